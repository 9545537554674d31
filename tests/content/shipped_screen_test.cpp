// Where the shipped content puts things on the 1024 x 768 screen: the HUD's progress disc clear of the top
// bar, every mini-game's exit picture whole on the screen and clear of the HUD, level_001's gift drawn as
// what its dialog calls it, the level map's markers and hero clear of the victory panels, no landing drawn
// into level_011's pond at a cell the layout never named, level_008 telling the player what to do through its
// opening dialog and the pattern tutorial, the first two boards' windows clear of their hero, and each
// mini-game's opening dialog clear of its hero and of what it speaks of; the tutorials' arrows each stay on the
// one cell they mark through their whole swing, and every lesson panel that asks for a move lets the board
// take it.

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "tests/support/disk_font_host.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

struct Box
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    [[nodiscard]] std::string Text() const
    {
        std::ostringstream out;
        out << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
        return out.str();
    }
};

class ShippedScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = PW_PROGRAM_FOLDER;
        if (!std::filesystem::exists(mFolder + "/content/gui.xml"))
            GTEST_SKIP() << mFolder << "/content/gui.xml does not exist yet: the menu content has not been built";
    }

    [[nodiscard]] std::string Read(const std::string& name) const
    {
        std::ifstream in(mFolder + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The value of attribute name in the first element whose opening tag matches element (a regex).
    static std::optional<std::string> Attribute(const std::string& text, const std::string& element,
                                                const std::string& name)
    {
        std::smatch tag;
        if (!std::regex_search(text, tag, std::regex("<" + element + "\\b[^>]*>")))
            return std::nullopt;
        const std::string opening = tag.str();
        std::smatch value;
        if (!std::regex_search(opening, value, std::regex("\\s" + name + "=\"([^\"]*)\"")))
            return std::nullopt;
        return value[1].str();
    }
    static double Number(const std::string& text, const std::string& element, const std::string& name)
    {
        const std::optional<std::string> value = Attribute(text, element, name);
        EXPECT_TRUE(value.has_value()) << element << " has no " << name;
        return value ? std::atof(value->c_str()) : 0.0;
    }
    // A widget's box in gui.xml.
    [[nodiscard]] Box Widget(int id) const
    {
        const std::string gui = Read("content/gui.xml");
        const std::string element = "widget_[0-9]+(?=[^>]*\\sid=\"" + std::to_string(id) + "\")";
        const double x = Number(gui, element, "x");
        const double y = Number(gui, element, "y");
        return {x, y, x + Number(gui, element, "w"), y + Number(gui, element, "h")};
    }
    // A picture's size, (0, 0) when it cannot be read.
    [[nodiscard]] std::pair<int, int> Size(const std::string& name) const
    {
        const auto image = ImageLib::LoadImage(mFolder + "/" + name, false);
        EXPECT_TRUE(image) << name;
        return image ? std::pair{image->GetWidth(), image->GetHeight()} : std::pair{0, 0};
    }
    // The pixels of a picture with an alpha of at least min_alpha, as (column, row); none when it cannot be read.
    [[nodiscard]] std::vector<std::pair<int, int>> Opaque(const std::string& name, unsigned min_alpha = 128) const
    {
        const auto image = ImageLib::LoadImage(mFolder + "/" + name, false);
        EXPECT_TRUE(image) << name;
        std::vector<std::pair<int, int>> pixels;
        for (int y = 0; image && y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                if ((image->GetBits()[y * image->GetWidth() + x] >> 24) >= min_alpha)
                    pixels.emplace_back(x, y);
        return pixels;
    }
    // Where a lesson arrow lies on the cell it marks through its whole swing, its picture's top-left corner at
    // (x, y) from the cell's centre, unturned (side 1) or turned half round about that corner (side -1), and
    // moved along its axis by every whole pixel of the swing (the arrows' amplitude each way): the steps at
    // which some pixel of it that shows at all (its shadow too) reaches out of the cell's hexagon (flat at
    // the top and bottom, pointed left and right, a cell as the common file's kerns size it), onto a
    // neighbour or past the board. Zero when the arrow stays on its one cell from one end of the swing to
    // the other.
    [[nodiscard]] int StepsOffTheCell(const std::string& picture, double side, double x, double y) const
    {
        const std::string common = Read("content/level/common.xml");
        const double half_w = 0.5 * Number(common, "chain_match", "kern_w");
        const double half_h = 0.5 * Number(common, "chain_match", "kern_h");
        const int amplitude = static_cast<int>(Number(Read("content/game.xml"), "root", "tutorial_arrow_amplitude"));
        // A point on the hexagon or inside it, relative to the cell's centre.
        const auto on_cell = [&](double px, double py)
        { return std::fabs(py) <= half_h && std::fabs(px) <= half_w - std::fabs(py) * half_w / (2.0 * half_h); };
        const std::vector<std::pair<int, int>> pixels = Opaque(picture, 1);
        EXPECT_FALSE(pixels.empty()) << picture;
        int off = 0;
        for (int swing = -amplitude; swing <= amplitude; ++swing)
        {
            bool outside = false;
            for (const auto& [u, v] : pixels)
                for (const int cu : {u, u + 1})
                    for (const int cv : {v, v + 1})
                        outside = outside || !on_cell(x + side * cu, y + side * cv + swing);
            off += outside ? 1 : 0;
        }
        return off;
    }
    // The tip of an arrow picture that points up: the middle of its topmost opaque row (between pixels when
    // the row has an even count) and that row's top, in the picture's coordinates; (0, 0) without pixels.
    [[nodiscard]] std::pair<double, double> UpTip(const std::string& name) const
    {
        const std::vector<std::pair<int, int>> pixels = Opaque(name);
        if (pixels.empty())
            return {0.0, 0.0};
        const int top = pixels.front().second;
        int left = pixels.front().first;
        int right = left;
        for (const auto& [x, y] : pixels)
            if (y == top)
                right = x;
        return {(left + right + 1) / 2.0, top};
    }
    [[nodiscard]] std::vector<std::string> Levels() const
    {
        std::vector<std::string> levels;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder + "/content/level"))
            if (std::regex_match(entry.path().filename().string(), std::regex("level_[0-9]{3}\\.xml")))
                levels.push_back("content/level/" + entry.path().filename().string());
        std::sort(levels.begin(), levels.end());
        return levels;
    }

    std::string mFolder;
};

TEST_F(ShippedScreen, TheProgressDiscShowsWholeBesideTheTopBar)
{
    const std::string common = Read("content/level/common.xml");
    const Box bar = Widget(1002);
    const auto [plate_w, plate_h] = Size(*Attribute(common, "hud", "hud_base_texture"));
    const auto [frame_w, frame_h] = Size(*Attribute(common, "hud", "hud_decor_frame"));
    const double px = Number(common, "hud", "hud_base_x");
    const double py = Number(common, "hud", "hud_base_y");
    const double fx = Number(common, "hud", "hud_decor_frame_x");
    const double fy = Number(common, "hud", "hud_decor_frame_y");
    const Box plate{px, py, px + plate_w, py + plate_h};
    const Box frame{fx, fy, fx + frame_w, fy + frame_h};
    EXPECT_FALSE(plate.Overlaps(bar)) << "plate " << plate.Text() << " under the bar " << bar.Text();
    EXPECT_FALSE(frame.Overlaps(bar)) << "disc " << frame.Text() << " under the bar " << bar.Text();
}

TEST_F(ShippedScreen, EveryExitPictureLiesWholeOnTheScreen)
{
    int exits = 0;
    for (const std::string& level : Levels())
    {
        const std::string text = Read(level);
        std::smatch mode;
        if (!std::regex_search(text, mode, std::regex("<([a-z_]+)\\b[^>]*\\sexit_point_image=\"")))
            continue;
        const std::string element = mode[1].str();
        if (!Attribute(text, element, "exit_point_x").has_value())
            continue; // the log jam's exit is a cell of its board
        SCOPED_TRACE(level);
        const auto [w, h] = Size(*Attribute(text, element, "exit_point_image"));
        const double x = Number(text, element, "exit_point_x");
        const double y = Number(text, element, "exit_point_y");
        const Box exit{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
        EXPECT_TRUE(exit.x0 >= 0 && exit.y0 >= 0 && exit.x1 <= kScreenW && exit.y1 <= kScreenH)
            << "the exit " << exit.Text() << " is cut off by the screen's edge";
        ++exits;
    }
    EXPECT_GE(exits, 6) << "every mini-game level but the log jam's places its exit at a point";
}

// The HUD of each mini-game as its mode arranges it (the top bar, the menu button, the mode's hint button, the
// bonus column where the mode keeps one, the inventory box at its place for that arrangement) hides no part of
// the level's exit.
TEST_F(ShippedScreen, NoHudPartCoversAMiniGamesExit)
{
    const struct
    {
        const char* mode;
        bool bonus_column;
        int hint_button; // 0: none
    } modes[] = {{"jam", false, 1003},    {"kibu", false, 1013},         {"tornado", false, 0},
                 {"pattern", false, 0},   {"hidden_object", true, 1004}, {"composition", false, 1012},
                 {"turn_catch", false, 0}};
    const std::string common = Read("content/level/common.xml");
    const std::string gui = Read("content/gui.xml");
    // A widget's box; a button sized by its pictures takes its picture's size.
    const auto widget = [&](int id)
    {
        Box box = Widget(id);
        if (box.x1 <= box.x0 || box.y1 <= box.y0)
        {
            const std::string element = "widget_[0-9]+(?=[^>]*\\sid=\"" + std::to_string(id) + "\")";
            const auto [w, h] = Size(*Attribute(gui, element, "img_0"));
            box.x1 = box.x0 + w;
            box.y1 = box.y0 + h;
        }
        return box;
    };
    const auto picture_at = [&](const std::string& key_x, const std::string& key_y, const std::string& picture)
    {
        const double x = Number(common, "hud", key_x);
        const double y = Number(common, "hud", key_y);
        const auto [w, h] = Size(*Attribute(common, "hud", picture));
        return Box{x, y, x + w, y + h};
    };
    int exits = 0;
    for (const std::string& level : Levels())
    {
        const std::string text = Read(level);
        std::smatch found;
        if (!std::regex_search(text, found, std::regex("<([a-z_]+)\\b[^>]*\\sexit_point_image=\"")))
            continue;
        const std::string mode = found[1].str();
        if (!Attribute(text, mode, "exit_point_x").has_value())
            continue; // the log jam's exit is a cell of its board
        SCOPED_TRACE(level + " (" + mode + ")");
        const auto* hud =
            std::find_if(std::begin(modes), std::end(modes), [&](const auto& m) { return mode == m.mode; });
        ASSERT_NE(hud, std::end(modes)) << "a mode this check does not know";
        std::vector<std::pair<std::string, Box>> parts = {{"top bar", widget(1002)}, {"menu button", widget(7)}};
        if (hud->hint_button != 0)
            parts.emplace_back("hint button", widget(hud->hint_button));
        if (hud->bonus_column)
            parts.emplace_back("bonus column",
                               picture_at("hud_bonus_base_x", "hud_bonus_base_y", "hud_bonus_base_texture"));
        // The inventory box keeps to the right edge, at the height of the HUD's arrangement.
        const auto [box_w, box_h] = Size(*Attribute(common, "hud", "hud_inventory_base"));
        const std::string dy = hud->bonus_column
                                   ? (hud->hint_button == 1004 ? "hud_inventory_dy_3" : "hud_inventory_dy_0")
                                   : (hud->hint_button != 0 ? "hud_inventory_dy_2" : "hud_inventory_dy_1");
        const double box_y = Number(common, "hud", dy);
        parts.emplace_back("inventory box", Box{double(kScreenW - box_w), box_y, double(kScreenW), box_y + box_h});

        const auto [w, h] = Size(*Attribute(text, mode, "exit_point_image"));
        const double x = Number(text, mode, "exit_point_x");
        const double y = Number(text, mode, "exit_point_y");
        const Box exit{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
        for (const auto& [name, part] : parts)
            EXPECT_FALSE(exit.Overlaps(part))
                << "the " << name << " " << part.Text() << " covers the exit " << exit.Text();
        ++exits;
    }
    EXPECT_GE(exits, 6);
}

// level_001's gift is named in its dialog and drawn in the inventory: the dialog that hands an item over calls
// it a seed, and the item's picture shows the seed the hero lifts on that level (its brown, its green leaves),
// not a golden key.
TEST_F(ShippedScreen, TheFirstGiftLooksLikeWhatItsDialogCallsIt)
{
    const std::string level = Read("content/level/level_001.xml");
    std::smatch dialog;
    ASSERT_TRUE(std::regex_search(level, dialog, std::regex("<dial_[0-9]+\\b[^>]*\\sinventory_id=\"[1-9][^>]*>")))
        << "level_001 hands no item over";
    const std::string item = *Attribute(dialog.str(), "dial_[0-9]+", "inventory_id");
    const std::string said = *Attribute(dialog.str(), "dial_[0-9]+", "text");
    const std::string texts = Read("content/text.xml");
    std::smatch words;
    ASSERT_TRUE(std::regex_search(texts, words, std::regex("<" + said + " text=\"([^\"]*)\"")));
    EXPECT_NE(words[1].str().find("seed"), std::string::npos) << words[1].str();

    const std::string name = *Attribute(Read("content/level/common.xml"), "inventory_items", "item_" + item);
    const auto image = ImageLib::LoadImage(mFolder + "/" + name, false);
    ASSERT_TRUE(image) << name;
    int seed = 0;
    int leaf = 0;
    int gold = 0;
    const std::uint32_t* bits = image->GetBits();
    for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i)
    {
        const int a = static_cast<int>(bits[i] >> 24);
        const int r = static_cast<int>((bits[i] >> 16) & 0xFFu);
        const int g = static_cast<int>((bits[i] >> 8) & 0xFFu);
        const int b = static_cast<int>(bits[i] & 0xFFu);
        if (a < 200)
            continue; // the glow around it
        seed += r >= 110 && r <= 215 && r > g && g > b && r - b >= 60 ? 1 : 0;
        leaf += g >= r + 40 && g >= b + 40 ? 1 : 0;
        gold += r >= 225 && g >= 130 && b <= 140 ? 1 : 0;
    }
    EXPECT_GE(seed, 150) << "the brown seed";
    EXPECT_GE(leaf, 30) << "its green leaves";
    EXPECT_EQ(gold, 0) << "no golden key";
}

TEST_F(ShippedScreen, TheMapsMarkersAndHeroKeepClearOfTheVictoryPanels)
{
    // The hero's walk as the game reads it: points centred on the screen with y up, taken as straight
    // stretches, each level's marker at its start fraction of the whole length.
    const std::string spline = Read("content/spline/hero_path.xml");
    std::vector<std::pair<double, double>> points;
    const std::regex point("<p x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(spline.begin(), spline.end(), point); it != std::sregex_iterator(); ++it)
        points.emplace_back(512.0 + std::atof((*it)[1].str().c_str()), 384.0 - std::atof((*it)[2].str().c_str()));
    ASSERT_GE(points.size(), 2u);
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
    const auto at = [&](double fraction)
    {
        double left = length * fraction;
        for (std::size_t i = 1; i < points.size(); ++i)
        {
            const double step =
                std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
            if (left <= step && step > 0.0)
            {
                const double t = left / step;
                return std::pair{points[i - 1].first + (points[i].first - points[i - 1].first) * t,
                                 points[i - 1].second + (points[i].second - points[i - 1].second) * t};
            }
            left -= step;
        }
        return points.back();
    };
    // The reached marker (a pebble on the marker's point, its flag rising 30 pixels above) and the hero (40 x 56,
    // drawn 24 pixels up: its feet on the point) around a marker's point, with a few pixels to spare.
    const auto figure = [](const std::pair<double, double>& p) {
        return Box{p.first - 24, p.second - 56, p.first + 24, p.second + 26};
    };
    const std::vector<std::pair<const char*, Box>> panels = {{"victory panel", Widget(7900)},
                                                             {"victory star", Widget(7901)},
                                                             {"onward panel", Widget(19900)},
                                                             {"homeward panel", Widget(20900)}};
    for (const std::string& level : Levels())
    {
        const std::string text = Read(level);
        for (const char* key : {"m_perc_start", "m_perc_end"})
        {
            const std::optional<std::string> fraction = Attribute(text, "root", key);
            ASSERT_TRUE(fraction.has_value()) << level << " " << key;
            const Box box = figure(at(std::atof(fraction->c_str())));
            for (const auto& [name, panel] : panels)
                EXPECT_FALSE(box.Overlaps(panel)) << level << " " << key << ": the hero and marker " << box.Text()
                                                  << " overlap the " << name << " " << panel.Text();
        }
    }
}

TEST_F(ShippedScreen, TheTurnCatchPondHasNoLandingAtACellTheLayoutNeverNamed)
{
    // level_011 places its hero and exit at screen points: cell (0, 0) is a closed rock like its neighbours,
    // not the sandy landing a jam level's hero cell gets.
    const std::string level = Read("content/level/level_011.xml");
    const std::string common = Read("content/level/common.xml");
    const double step_x = 1.5 * Number(common, "chain_match", "kern_w");
    const double step_y = 0.5 * Number(common, "chain_match", "kern_h");
    const double cx = kScreenW / 2.0 + Number(level, "chain_match", "center_sx") + step_x / 2 - step_x / 4;
    const double cy = kScreenH / 2.0 + Number(level, "chain_match", "center_sy") + step_y / 2;
    const auto image = ImageLib::LoadImage(mFolder + "/" + *Attribute(level, "root", "bground_img"), false);
    ASSERT_TRUE(image);
    const auto x = static_cast<int>(std::max(cx, 0.0));
    const auto y = static_cast<int>(cy);
    const std::uint32_t pixel = image->GetBits()[x + image->GetWidth() * y];
    const int r = static_cast<int>((pixel >> 16) & 0xFFu);
    const int b = static_cast<int>(pixel & 0xFFu);
    EXPECT_LT(r - b, 64) << "sand (red well above blue) at (" << x << ", " << y << "): " << std::hex << pixel;
}

TEST_F(ShippedScreen, ThePatternLevelSaysWhatToDo)
{
    const std::string level = Read("content/level/level_008.xml");
    const std::string common = Read("content/level/common.xml");
    const std::string texts = Read("content/text.xml");
    const auto has_text = [&](const std::string& id)
    { return std::regex_search(texts, std::regex("<" + id + " text=\"[^\"]{20,}\"")); };

    // A rule that fires as soon as play starts opens a dialog of the level that has its text.
    const std::string rule = "acti_0";
    ASSERT_TRUE(Attribute(level, rule, "type").has_value()) << "no dialog rule";
    EXPECT_EQ(Number(level, rule, "type"), 0.0) << "time elapsed";
    EXPECT_EQ(Number(level, rule, "param_0"), 0.0) << "from the start";
    const std::string id = *Attribute(level, rule, "dial_id");
    std::smatch dialog;
    ASSERT_TRUE(std::regex_search(level, dialog, std::regex("<dial_[0-9]+\\b[^>]*\\sid=\"" + id + "\"[^>]*>")))
        << "no dialog " << id;
    const std::optional<std::string> said = Attribute(dialog.str(), "dial_[0-9]+", "text");
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(has_text(*said)) << *said;

    // The pattern tutorial is on for the level and shows by itself, with its text and both arrows.
    EXPECT_EQ(Number(level, "tutorial_flags", "t15"), 1.0);
    EXPECT_EQ(Number(common, "t15", "auto_activate"), 1.0);
    EXPECT_TRUE(has_text(*Attribute(common, "t15", "text")));
    for (const char* arrow : {"arrow_image_name_0", "arrow_image_name_1"})
    {
        const std::optional<std::string> picture = Attribute(common, "t15", arrow);
        ASSERT_TRUE(picture.has_value()) << arrow;
        EXPECT_NE(Size(*picture).first, 0) << *picture;
    }
}

// The pattern board marks a brick of the collect kind and a target with its tutorial's arrows: arrow 0's
// picture unturned, its top-left corner half a column left of the brick's centre on the centre's row, arrow 1's
// turned half round about its top-left corner, half a column right of the target's centre; both swing along
// their axis by the arrows' amplitude. Whatever cells they are, each arrow stays on its one cell through its
// whole swing, at both ends of it: no pixel of it ever lies on a second cell, so no one can take it for
// pointing at a neighbour. Its tip stands on the cell's middle line, pointing at the centre.
TEST_F(ShippedScreen, ThePatternArrowsStayOnTheCellsTheyMarkThroughTheirWholeSwing)
{
    const std::string common = Read("content/level/common.xml");
    const double half_step = 0.75 * Number(common, "chain_match", "kern_w");
    const struct
    {
        const char* arrow;
        double angle;
        double side; // 1: the picture as drawn, on the brick's lower half; -1: turned half round, on the target's upper
                     // half
    } arrows[] = {{"0", 0.0, 1.0}, {"1", 180.0, -1.0}};
    for (const auto& a : arrows)
    {
        SCOPED_TRACE(std::string("arrow ") + a.arrow);
        EXPECT_EQ(Number(common, "t15", std::string("arrow_angle_") + a.arrow), a.angle);
        const std::string picture = *Attribute(common, "t15", std::string("arrow_image_name_") + a.arrow);
        EXPECT_EQ(StepsOffTheCell(picture, a.side, -a.side * half_step, 0.0), 0)
            << "steps of the swing at which the arrow reaches off its cell";
        const double tip_x = UpTip(picture).first;
        EXPECT_LE(std::fabs(a.side * (tip_x - half_step)), 1.0)
            << "the tip is beside the cell's centre: it points between the cell and a neighbour";
    }
}

// The level windows as the field lays them out on the first boards: the dialogs a level's rules open and the
// ones they lead to, each beside its speaker's portrait, and the tutorial panels the level switches on, each
// fitted to its text with the tutorial label's font as the field fits it; a level's cells on the screen.
class ShippedFirstBoards : public ShippedScreen
{
protected:
    void SetUp() override
    {
        ShippedScreen::SetUp();
        if (IsSkipped())
            return;
        // The content's names are relative to the program folder.
        std::filesystem::create_directory_symlink(mFolder + "/content", "content");
        const std::string common = Read("content/level/common.xml");
        mDialogs = Section(common, "dialog");
        mTutorials = Section(common, "tutorial");
        mTexts = Read("content/text.xml");
        mResources = Read("content/resources.xml");
        mStepX = 1.5 * Number(common, "chain_match", "kern_w");
        mStepY = 0.5 * Number(common, "chain_match", "kern_h");
        const std::string gui = Read("content/gui.xml");
        mFont = std::make_unique<Kest::ImageFont>(&mFontHost,
                                                  *Attribute(gui, "widget_[0-9]+(?=[^>]*\\sid=\"25003\")", "fnt"));
        ASSERT_TRUE(mFontHost.reports.empty() && mFont->GetData().IsLoaded()) << "the tutorial label's font";
        mMeasure.SetFont(mFont.get());
    }

    // The windows the level opens, named "dialog <id>" and "panel <n>", with their places on the screen. A
    // dialog stands at its own place, or, in a mode that opens dialogs at a character, once at each of the
    // places given for that character; either way moved by its window's offsets.
    [[nodiscard]] std::vector<std::pair<std::string, Box>>
    Windows(const std::string& level, const std::vector<std::pair<double, double>>& characterPlaces = {}) const
    {
        std::vector<std::pair<std::string, Box>> windows;
        std::set<std::string> seen;
        // The dialogs the level's rules open, and the one a turn-catch level opens at an escape.
        const std::regex rule("<acti_[0-9]+\\b[^>]*\\sdial_id=\"([0-9]+)\"|\\slevel_restart_dialog_id=\"([0-9]+)\"");
        for (auto it = std::sregex_iterator(level.begin(), level.end(), rule); it != std::sregex_iterator(); ++it)
        {
            // A rule's dialog and the chain it leads: shared dialogs first, as the field finds them.
            for (std::string id = (*it)[(*it)[1].matched ? 1 : 2].str(); seen.insert(id).second;)
            {
                const std::regex tag("<dial_[0-9]+\\b[^>]*\\sid=\"" + id + "\"[^>]*>");
                std::smatch found;
                if (!std::regex_search(mDialogs, found, tag) && !std::regex_search(level, found, tag))
                    break;
                const std::string dialog = found.str();
                const std::string speaker = "npc_" + *Attribute(dialog, kDialog, "npc_id");
                double w = Number(dialog, kDialog, "w");
                double h = Number(dialog, kDialog, "h");
                if (Number(dialog, kDialog, "autoexpand_height") != 0.0)
                    Fit(Event(*Attribute(dialog, kDialog, "tut_num")), *Attribute(dialog, kDialog, "text"),
                        Number(mDialogs, speaker, "text_x"), Number(mDialogs, speaker, "text_y"), w, h);
                const std::string event = Event(*Attribute(dialog, kDialog, "tut_num"));
                const double sx = std::atof(Attribute(event, kEvent, "sx").value_or("0").c_str());
                const double sy = std::atof(Attribute(event, kEvent, "sy").value_or("0").c_str());
                std::vector<std::pair<double, double>> places = characterPlaces;
                if (places.empty())
                    places.emplace_back(Number(dialog, kDialog, "def_x"), Number(dialog, kDialog, "def_y"));
                for (const auto& [x, y] : places)
                    windows.emplace_back("dialog " + id, Box{x + sx, y + sy, x + sx + w, y + sy + h});
                id = *Attribute(dialog, kDialog, "next_dialog_id");
            }
        }
        std::smatch flags;
        if (!std::regex_search(level, flags, std::regex("<tutorial_flags\\b[^>]*>")))
            return windows;
        const std::string tag = flags.str();
        const std::regex flag("\\st([0-9]+)=\"1\"");
        for (auto it = std::sregex_iterator(tag.begin(), tag.end(), flag); it != std::sregex_iterator(); ++it)
        {
            const std::string panel = Event((*it)[1].str());
            double w = Number(panel, kEvent, "w");
            double h = Number(panel, kEvent, "h");
            if (Number(panel, kEvent, "preautoexpand_height") != 0.0)
                Fit(panel, *Attribute(panel, kEvent, "text"), Number(panel, kEvent, "itx"),
                    Number(panel, kEvent, "ity"), w, h);
            const auto [x, y] = PanelPlace(panel);
            windows.emplace_back("panel " + (*it)[1].str(), Box{x, y, x + w, y + h});
        }
        return windows;
    }

    // The words of text id in the text file; empty when it has none.
    [[nodiscard]] std::string Words(const std::string& id) const
    {
        std::smatch text;
        return std::regex_search(mTexts, text, std::regex("<" + id + " text=\"([^\"]*)\"")) ? text[1].str() : "";
    }

    // The tutorial event t<n> of the common file's table.
    [[nodiscard]] std::string Event(const std::string& n) const
    {
        std::smatch found;
        EXPECT_TRUE(std::regex_search(mTutorials, found, std::regex("<t" + n + "\\b[^>]*>"))) << "event " << n;
        return found.str();
    }

    // The centre of cell (x, y) of the level's board on the screen: the board's box is centred on the screen
    // and shifted by the level's centre keys, its first column a quarter step in.
    [[nodiscard]] std::pair<double, double> Centre(const std::string& level, int x, int y) const
    {
        const auto [step_x, step_y] = Steps(level);
        return {kScreenW / 2.0 + Number(level, "chain_match", "center_sx") + step_x / 4 + step_x * x +
                    (y % 2) * step_x / 2,
                kScreenH / 2.0 + Number(level, "chain_match", "center_sy") + step_y / 2 + step_y * y};
    }
    // The box of the cell's hexagon (pointed left and right).
    [[nodiscard]] Box CellBox(const std::string& level, int x, int y) const
    {
        const auto [cx, cy] = Centre(level, x, y);
        const auto [step_x, step_y] = Steps(level);
        return {cx - step_x / 3, cy - step_y, cx + step_x / 3, cy + step_y};
    }

    double mStepX = 0.0; // pixels from a column to the next
    double mStepY = 0.0; // pixels from a half row to the next, half a cell's height

    // The pixels from a column to the next and from a half row to the next: the composition cuts its picture
    // by a pitch of its own, every other board has the common file's.
    [[nodiscard]] std::pair<double, double> Steps(const std::string& level) const
    {
        if (!Attribute(level, "composition", "kern_w").has_value())
            return {mStepX, mStepY};
        return {1.5 * Number(level, "composition", "kern_w"), 0.5 * Number(level, "composition", "kern_h")};
    }
    // The box of every open cell of the level's board (a red byte above 0 in its brick map).
    [[nodiscard]] std::vector<Box> OpenCells(const std::string& level) const
    {
        std::vector<Box> cells;
        const auto map = ImageLib::LoadImage(*Attribute(level, "chain_match", "brick_map"), false);
        EXPECT_TRUE(map) << "the brick map";
        for (int row = 0; map && row < map->GetHeight(); ++row)
            for (int column = 0; column < map->GetWidth(); ++column)
                if (((map->GetBits()[row * map->GetWidth() + column] >> 16) & 0xFFu) != 0)
                    cells.push_back(CellBox(level, column, row));
        return cells;
    }

    // How far from its place the hero's picture and its light ring reach: half the picture and a margin.
    [[nodiscard]] double HeroReach() const
    {
        const auto [w, h] = Size(*Attribute(Read("content/level/common.xml"), "npc_0", "image"));
        return std::max(w, h) / 2.0 + 8.0;
    }

    // Where the hero of a mini-game level stands, with the reach of its picture and its light ring: its place
    // (the log jam's is a cell), and the walk in along its paths that the NPC-list modes give it.
    [[nodiscard]] std::vector<Box> HeroPlaces(const EngineQ::ConfigNull& level, const std::string& text,
                                              const std::string& mode) const
    {
        const double reach = HeroReach();
        std::vector<Box> places;
        if (mode == "jam")
            return {CellBox(text, level.GetInt("root/jam/gui_npc_cell_x"), level.GetInt("root/jam/gui_npc_cell_y"))};
        if (mode == "tornado" || mode == "kibu")
            return {Around(level.GetFloat("root/" + mode + "/gui_npc_x"), level.GetFloat("root/" + mode + "/gui_npc_y"),
                           reach)};
        const std::string hero = "root/chain_match/npc/npc_0/";
        places.push_back(Around(level.GetFloat(hero + "x"), level.GetFloat(hero + "y"), reach));
        for (int i = 0; i < level.GetInt(hero + "path/qty"); ++i)
            for (const Box& step : Track(level.GetStringDef(hero + "path/spline_" + std::to_string(i), ""), reach))
                places.push_back(step);
        return places;
    }

    // What the opening dialog of a mode speaks of, as boxes on the screen: the river's or the board's cells,
    // the rolling path with its station, the tornadoes' tracks with their funnels, the hidden objects with
    // their slots, the creature of the turn catch.
    [[nodiscard]] std::vector<std::pair<std::string, Box>>
    Subjects(const EngineQ::ConfigNull& level, const std::string& text, const std::string& mode) const
    {
        std::vector<std::pair<std::string, Box>> subjects;
        const auto add = [&](const std::string& what, const std::vector<Box>& boxes)
        {
            for (const Box& box : boxes)
                subjects.emplace_back(what, box);
        };
        const std::string common = Read("content/level/common.xml");
        // The goal: the exit picture, centred on the exit point (the log jam's on its exit cell).
        const minigame_levels::mode_info* info = minigame_levels::find_mode(level.GetInt("root/m_class_type"));
        const std::string keys = "root/" + std::string(info != nullptr ? info->section : mode.c_str()) + "/";
        const std::string exit_picture = level.GetStringDef(keys + "exit_point_image", "");
        EXPECT_FALSE(exit_picture.empty()) << "the level has no exit picture";
        if (!exit_picture.empty())
        {
            const auto [w, h] = Size(exit_picture);
            const auto [x, y] =
                info != nullptr && info->exit_cell
                    ? Centre(text, level.GetInt(keys + "exit_point_cell_x"), level.GetInt(keys + "exit_point_cell_y"))
                    : std::pair<double, double>{level.GetFloat(keys + "exit_point_x"),
                                                level.GetFloat(keys + "exit_point_y")};
            add("the exit picture", {Box{x - w / 2.0, y - h / 2.0, x + w / 2.0, y + h / 2.0}});
        }
        if (mode == "jam" || mode == "pattern" || mode == "composition")
            add("a cell of the board", OpenCells(text));
        else if (mode == "kibu")
        {
            const double reach = Number(common, "kibu", "brick_step") / 2;
            add("the rolling path", Track(level.GetStringDef("root/kibu/spline", ""), reach));
            add("the station", {Around(level.GetFloat("root/kibu/teleport_brick_x"),
                                       level.GetFloat("root/kibu/teleport_brick_y"), 2 * reach)});
        }
        else if (mode == "tornado")
        {
            // A funnel is drawn centred on its place on the track, its glow under it.
            const auto [cw, ch] = Cel(level.GetStringDef("root/tornado/tornado_image", ""));
            const auto [gw, gh] = Cel(level.GetStringDef("root/tornado/tornado_under_image", ""));
            const double reach = std::max({cw, ch, gw, gh}) / 2.0;
            for (int i = 0; i < level.GetInt("root/tornado/spline/qty"); ++i)
                add("a tornado's track",
                    Track(level.GetStringDef("root/tornado/spline/spline_" + std::to_string(i) + "/filename", ""),
                          reach));
        }
        else if (mode == "hidden_object")
        {
            for (int i = 0; i < level.GetInt("root/hidden_object/objects/qty"); ++i)
            {
                const std::string o = "root/hidden_object/objects/hobj_" + std::to_string(i) + "/";
                const auto [w, h] = Size(level.GetStringDef(o + "image", ""));
                const double scale = level.GetFloat(o + "ini_scale");
                const double x = level.GetFloat(o + "x");
                const double y = level.GetFloat(o + "y");
                add("a hidden object", {{x - w * scale / 2, y - h * scale / 2, x + w * scale / 2, y + h * scale / 2}});
            }
            const auto [w, h] = Size(*Attribute(common, "hud", "hud_bonus_base_texture"));
            const double x = Number(common, "hud", "hud_bonus_base_x");
            const double y = Number(common, "hud", "hud_bonus_base_y");
            add("the slots", {{x, y, x + w, y + h}});
        }
        else if (mode == "turn_catch")
        {
            // The pond: every cell the creature may hop over and the player may set a lily pad on.
            add("a cell of the pond", OpenCells(text));
            add("the creature's cell", {CellBox(text, level.GetInt("root/turn_catch/npc_catch_x"),
                                                level.GetInt("root/turn_catch/npc_catch_y"))});
            // The stones already in the pond: with the lily pads they hem the creature in.
            const auto map = ImageLib::LoadImage(level.GetStringDef("root/chain_match/stone_map", ""), false);
            EXPECT_TRUE(map) << "the stone map";
            for (int row = 0; map && row < map->GetHeight(); ++row)
                for (int column = 0; column < map->GetWidth(); ++column)
                    if (map->GetBits()[row * map->GetWidth() + column] == 0xFFFFFFFFu)
                        add("a stone in the pond", {CellBox(text, column, row)});
        }
        return subjects;
    }

    static Box Around(double x, double y, double reach) { return {x - reach, y - reach, x + reach, y + reach}; }

    // A mini-game level's hero place and exit point on the screen (the log jam's are cells, their centres
    // truncated as the field truncates them); nothing for a level of another class.
    [[nodiscard]] std::optional<std::pair<double, double>> HeroHome(const std::string& file) const
    {
        return Point(file, "gui_npc_cell_", "gui_npc_", "root/chain_match/npc/npc_0/");
    }
    [[nodiscard]] std::optional<std::pair<double, double>> ExitPoint(const std::string& file) const
    {
        return Point(file, "exit_point_cell_", "exit_point_", "");
    }

    // Where the field puts a dialog of the level's opening rule when its mode opens dialogs at the hero: the
    // log jam at the hero's resting place; the tornado and the rolling bricks where the hero is drawn, which a
    // rule of type 2 at the hero's place catches as the hero comes within a half row of it on its walk in
    // (from where the previous level left its hero, at its exit after a win or at its place when the game
    // built it, less the board's slide-in), or at the place itself when the level starts without the slide.
    // Empty for the modes that keep a dialog at its own place.
    [[nodiscard]] std::vector<std::pair<double, double>>
    CharacterPlaces(const EngineQ::ConfigNull& level, const std::string& file, const std::string& mode) const
    {
        const std::optional<std::pair<double, double>> home = HeroHome(file);
        if (mode == "jam" && home)
            return {*home};
        if ((mode != "tornado" && mode != "kibu") || !home)
            return {};
        const std::string rule = "root/chain_match/dialogs/activates/acti_0/";
        EXPECT_EQ(level.GetInt(rule + "type"), 2)
            << "the hero may still be walking in when a rule of another type opens the dialog at it";
        std::vector<std::pair<double, double>> places = {*home};
        const std::string previous = level.GetStringDef("root/m_prev_level", "");
        for (const auto& from : {HeroHome(previous), ExitPoint(previous)})
        {
            if (!from)
                continue;
            const double dx = from->first - level.GetFloat("root/chain_match/gui_establish_sx") - home->first;
            const double dy = from->second - level.GetFloat("root/chain_match/gui_establish_sy") - home->second;
            const double length = std::hypot(dx, dy);
            if (length > mStepY)
                places.emplace_back(std::trunc(home->first + mStepY * dx / length),
                                    std::trunc(home->second + mStepY * dy / length));
        }
        return places;
    }

    // A spline file's course on the screen (its points have their origin at the screen's centre and y up), as
    // boxes of the reach around points every 8 pixels along it. Read through the current file system.
    static std::vector<Box> Track(const std::string& file, double reach)
    {
        std::vector<Box> boxes;
        const std::unique_ptr<SplineQ::SplineNull> spline = SplineQ::CreateSplineFromFile(file.c_str());
        EXPECT_GE(spline->GetLength(), 1.0f) << file;
        for (float along = 0.0f; along <= spline->GetLength(); along += 8.0f)
        {
            float x = 0.0f;
            float y = 0.0f;
            float z = 0.0f;
            spline->GetPointAt(x, y, z, along);
            boxes.push_back(Around(kScreenW / 2.0 + x, kScreenH / 2.0 - y, reach));
        }
        return boxes;
    }

    // The size of one cel of a listed picture.
    [[nodiscard]] std::pair<double, double> Cel(const std::string& picture) const
    {
        const std::string entry = "r[0-9]+(?=[^>]*\\sname=\"" + picture + "\")";
        const auto [w, h] = Size(picture);
        const double cols = std::max(1.0, std::atof(Attribute(mResources, entry, "cols").value_or("1").c_str()));
        const double rows = std::max(1.0, std::atof(Attribute(mResources, entry, "rows").value_or("1").c_str()));
        return {w / cols, h / rows};
    }

    static constexpr const char* kDialog = "dial_[0-9]+";
    static constexpr const char* kEvent = "t[0-9]+";

    // The panel's place: its x, y and the further offsets sx, sy (0 when the event has none).
    static std::pair<double, double> PanelPlace(const std::string& panel)
    {
        return {Number(panel, kEvent, "x") + std::atof(Attribute(panel, kEvent, "sx").value_or("0").c_str()),
                Number(panel, kEvent, "y") + std::atof(Attribute(panel, kEvent, "sy").value_or("0").c_str())};
    }

private:
    // A point of a mini-game level by its keys in the mode's folder: a cell of the log jam (its centre,
    // truncated), a screen point of the others; an NPC-list mode's hero is its first record.
    [[nodiscard]] std::optional<std::pair<double, double>> Point(const std::string& file, const std::string& cellKey,
                                                                 const std::string& pointKey,
                                                                 const std::string& listKey) const
    {
        if (file.empty() || !std::filesystem::exists(file))
            return std::nullopt;
        const auto level = CreateConfig(file);
        const minigame_levels::mode_info* mode = minigame_levels::find_mode(level->GetInt("root/m_class_type"));
        if (mode == nullptr)
            return std::nullopt;
        const std::string keys = "root/" + std::string(mode->section) + "/";
        if (mode->exit_cell)
        {
            const auto [x, y] =
                Centre(Read(file), level->GetInt(keys + cellKey + "x"), level->GetInt(keys + cellKey + "y"));
            return std::pair{std::trunc(x), std::trunc(y)};
        }
        if (mode->npc_list && !listKey.empty())
            return std::pair{level->GetFloat(listKey + "x"), level->GetFloat(listKey + "y")};
        return std::pair{level->GetFloat(keys + pointKey + "x"), level->GetFloat(keys + pointKey + "y")};
    }

    static std::string Section(const std::string& text, const std::string& element)
    {
        std::size_t from = text.find("<" + element + ">");
        if (from == std::string::npos)
            from = text.find("<" + element + " ");
        const std::size_t to = text.find("</" + element + ">");
        EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << element;
        return from != std::string::npos && to != std::string::npos ? text.substr(from, to - from) : "";
    }

    // A window's size after the fitting: the text box (from the margins) is measured word-wrapped, kept at
    // least twice the window picture's cel less the margin each way, and the window changes as the box does.
    void Fit(const std::string& event, const std::string& text_id, double margin_x, double margin_y, double& w,
             double& h) const
    {
        const std::string picture = *Attribute(event, kEvent, "image_name");
        const std::string entry = "r[0-9]+(?=[^>]*\\sname=\"" + picture + "\")";
        const auto [pw, ph] = Size(picture);
        const double cw = pw / Number(mResources, entry, "cols");
        const double ch = ph / Number(mResources, entry, "rows");
        const double text_w = w - margin_x - Number(event, kEvent, "itx");
        const double text_h = h - margin_y - Number(event, kEvent, "ity");
        std::smatch text;
        EXPECT_TRUE(std::regex_search(mTexts, text, std::regex("<" + text_id + " text=\"([^\"]*)\""))) << text_id;
        int widest = 0;
        const int height = mMeasure.MeasureStringWrapped2(static_cast<int>(text_w), text[1].str(), -1, &widest);
        w += std::max<double>(widest, 2 * (cw - margin_x)) - text_w;
        h += std::max<double>(height, 2 * (ch - margin_y)) - text_h;
    }

    TestSupport::DiskHost mFontHost; // before the font: it outlives it
    std::unique_ptr<Kest::ImageFont> mFont;
    mutable Kest::Graphics mMeasure{nullptr};
    std::string mDialogs;   // the common file's speakers and shared dialogs
    std::string mTutorials; // the common file's tutorial events
    std::string mTexts;
    std::string mResources;
};

// Every window the first two boards open lies whole on the screen and clear of the hero's start cell, and each
// panel's arrow marks a cell of what the panel speaks of (level_000's first-chain panel a brick of its preset
// first chain, level_001's path panel a cell of the hero's path): it stays on that one cell through its whole
// swing, at both ends of it, its tip on the cell's middle line, and never lies on a second cell.
TEST_F(ShippedFirstBoards, WindowsShowTheHeroAndArrowsPointAtItsWay)
{
    const struct
    {
        const char* level;
        const char* panel; // the tutorial event whose arrow is checked
        bool path;         // it points at the hero's path; else at a brick of the level's preset first chain
    } cases[] = {{"level_000", "8", false}, {"level_001", "9", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        const std::string level = Read(std::string("content/level/") + c.level + ".xml");
        const Box hero = CellBox(level, static_cast<int>(Number(level, "npc_0", "x")),
                                 static_cast<int>(Number(level, "npc_0", "y")));
        const std::vector<std::pair<std::string, Box>> windows = Windows(level);
        EXPECT_NE(std::find_if(windows.begin(), windows.end(),
                               [](const auto& w) { return w.first.rfind("dialog ", 0) == 0; }),
                  windows.end())
            << "the level opens no dialog";
        for (const auto& [what, box] : windows)
        {
            EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= kScreenW && box.y1 <= kScreenH)
                << what << " " << box.Text() << " is cut off by the screen's edge";
            EXPECT_FALSE(box.Overlaps(hero)) << what << " " << box.Text() << " covers the hero's start " << hero.Text();
        }
        EXPECT_NE(std::find_if(windows.begin(), windows.end(),
                               [&](const auto& w) { return w.first == std::string("panel ") + c.panel; }),
                  windows.end())
            << "panel " << c.panel << " is not switched on";

        std::vector<std::pair<int, int>> targets;
        if (c.path)
        {
            for (int i = 1; i < static_cast<int>(Number(level, "path_0", "qty")); ++i)
                targets.emplace_back(static_cast<int>(Number(level, "path_0", "x" + std::to_string(i))),
                                     static_cast<int>(Number(level, "path_0", "y" + std::to_string(i))));
        }
        else
        {
            // The preset map: a brick kind k in the red channel as k + 1 (kinds 2 and up are bricks).
            const auto map = ImageLib::LoadImage(*Attribute(level, "chain_match", "preset_map"), false);
            ASSERT_TRUE(map);
            for (int row = 0; row < map->GetHeight(); ++row)
                for (int column = 0; column < map->GetWidth(); ++column)
                    if (((map->GetBits()[row * map->GetWidth() + column] >> 16) & 0xFFu) >= 3)
                        targets.emplace_back(column, row);
        }
        // The arrow's picture, unturned, its top-left corner at the panel's place moved by the arrow's offset.
        const std::string panel = Event(c.panel);
        EXPECT_EQ(std::atof(Attribute(panel, kEvent, "arrow_angle_0").value_or("0").c_str()), 0.0);
        const std::string picture = *Attribute(panel, kEvent, "arrow_image_name_0");
        const auto [px, py] = PanelPlace(panel);
        const double ax = px + Number(panel, kEvent, "arrow_x_0");
        const double ay = py + Number(panel, kEvent, "arrow_y_0");
        const double tip_x = ax + UpTip(picture).first;
        const auto marks = [&](const std::pair<int, int>& cell)
        {
            const auto [cx, cy] = Centre(level, cell.first, cell.second);
            return std::fabs(tip_x - cx) <= 1.0 && StepsOffTheCell(picture, 1.0, ax - cx, ay - cy) == 0;
        };
        EXPECT_NE(std::find_if(targets.begin(), targets.end(), marks), targets.end())
            << "panel " << c.panel << ": the arrow with its corner at (" << ax << ", " << ay
            << ") stays on none of the " << targets.size() << " cells it should show through its whole swing";
    }
}

// Every lesson panel a shipped level switches on whose text asks for a move on the board (a sentence that
// starts with such a verb) is a dynamic one, under which the board takes that move: a panel that holds play
// would swallow the very move it asks for until the player found its close button. Every switched-on panel
// with an arrow is one whose arrows the checks above hold to the one cell they point at.
TEST_F(ShippedFirstBoards, EveryPanelThatAsksForAMoveLetsTheBoardTakeIt)
{
    const std::regex move_verb("(^|[.!?:]\\s+)(drag|swap|clear|click|tap|press|move|bring|put|set)\\b",
                               std::regex::icase);
    const std::set<std::string> arrows_checked = {"8", "9", "15"};
    std::set<std::string> asking;
    for (const std::string& name : Levels())
    {
        const std::string level = Read(name);
        std::smatch flags;
        if (!std::regex_search(level, flags, std::regex("<tutorial_flags\\b[^>]*>")))
            continue;
        const std::string tag = flags.str();
        const std::regex flag("\\st([0-9]+)=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(tag.begin(), tag.end(), flag); it != std::sregex_iterator(); ++it)
        {
            if (std::atof((*it)[2].str().c_str()) == 0.0)
                continue;
            const std::string n = (*it)[1].str();
            SCOPED_TRACE(name + ": panel " + n);
            const std::string panel = Event(n);
            const std::optional<std::string> id = Attribute(panel, "t" + n, "text");
            ASSERT_TRUE(id.has_value()) << "a lesson panel without a text";
            const std::string words = Words(*id);
            ASSERT_FALSE(words.empty()) << *id;
            if (std::regex_search(words, move_verb))
            {
                asking.insert(n);
                EXPECT_EQ(Attribute(panel, "t" + n, "dynamic").value_or("0"), "1")
                    << "\"" << words << "\" asks for a move, but the panel holds play: the board ignores the move "
                    << "until the panel is closed";
            }
            for (const char* arrow : {"arrow_image_name_0", "arrow_image_name_1", "arrow_image_name_2"})
            {
                const bool has_arrow = !Attribute(panel, "t" + n, arrow).value_or("").empty();
                EXPECT_TRUE(!has_arrow || arrows_checked.count(n) == 1)
                    << arrow << ": no check holds this arrow to the one cell it points at";
            }
        }
    }
    // The first chain, the path and the pattern board's swap: the verbs above find what the lessons ask for.
    for (const char* n : {"8", "9", "15"})
        EXPECT_EQ(asking.count(n), 1U) << "panel " << n << " asks for a move the check did not see";
}

// Each mini-game mode's first level opens with a dialog that says what to do, and every mini-game level's
// dialogs are read beside what they speak of: every dialog its rules open, fitted to its text as the field fits
// it, lies whole on the screen with its close button, and the window and its button stand clear of the hero's
// place (and the hero's walk in), of the mode's subject and of the level's goal, the exit picture the hero
// walks to once the level is won.
TEST_F(ShippedFirstBoards, EachMiniGameOpensWithADialogBesideWhatItSpeaksOf)
{
    CreateFileSystem(1); // the levels' keys and splines are read through it
    const auto [button_w, button_h] =
        Size(*Attribute(Read("content/gui.xml"), "widget_[0-9]+(?=[^>]*\\sid=\"25002\")", "img_0"));
    std::set<int> seen;
    for (const std::string& name : Levels())
    {
        const std::string text = Read(name);
        const auto level = CreateConfig(name);
        const int type = level->GetInt("root/m_class_type");
        const auto mode = std::find_if(shipped_minigame_modes().begin(), shipped_minigame_modes().end(),
                                       [&](const minigame_mode& m) { return m.class_type == type; });
        if (mode == shipped_minigame_modes().end())
            continue;
        const bool first_of_mode = seen.insert(type).second;
        SCOPED_TRACE(name);
        const std::vector<Box> hero = HeroPlaces(*level, text, mode->name);
        const std::vector<std::pair<std::string, Box>> subjects = Subjects(*level, text, mode->name);
        EXPECT_FALSE(subjects.empty()) << "nothing to keep clear";
        // A dialog opened at the hero is checked against the hero where it then stands; one at its own place
        // against every place of the hero's and its walk in.
        std::vector<std::pair<std::vector<std::pair<double, double>>, std::vector<Box>>> cases;
        for (const auto& [x, y] : CharacterPlaces(*level, name, mode->name))
            cases.push_back({{{x, y}}, {Around(x, y, HeroReach())}});
        if (cases.empty())
            cases.push_back({{}, hero});
        int dialogs = 0;
        for (const auto& [place, heroes] : cases)
            for (const auto& [what, box] : Windows(text, place))
            {
                if (what.rfind("dialog ", 0) != 0)
                    continue;
                ++dialogs;
                // The close button sits on the window's top right corner, three quarters of it on the window.
                const Box button{box.x1 - button_w * 3 / 4, box.y0 - button_h / 4, box.x1 + button_w / 4,
                                 box.y0 + button_h * 3 / 4};
                EXPECT_TRUE(box.x0 >= 0 && button.y0 >= 0 && button.x1 <= kScreenW && box.y1 <= kScreenH)
                    << what << " " << box.Text() << " or its close button " << button.Text() << " is cut off";
                for (const auto& [part, area] : {std::pair{"", box}, std::pair{"'s close button", button}})
                {
                    for (const Box& at : heroes)
                        EXPECT_FALSE(area.Overlaps(at))
                            << what << part << " " << area.Text() << " covers the hero at " << at.Text();
                    const auto covered =
                        std::find_if(subjects.begin(), subjects.end(),
                                     [&](const auto& subject) { return area.Overlaps(subject.second); });
                    EXPECT_TRUE(covered == subjects.end()) << what << part << " " << area.Text() << " covers "
                                                           << covered->first << " at " << covered->second.Text();
                }
            }
        if (first_of_mode)
        {
            EXPECT_GE(dialogs, 1) << "the level opens no dialog";
        }
    }
    EXPECT_EQ(seen.size(), shipped_minigame_modes().size()) << "a mode has no level";
    DestroyFileSystem();
}

} // namespace
