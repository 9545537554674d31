// ui_art's output as a player meets it: every picture the menus name is there at a size its widget can use,
// every group and widget id the game's code asks for exists with a type that works, every text and
// resource the menus name is declared, and the hero walks on the path the map shows.

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "tests/support/disk_font_host.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kButton = 1;
constexpr int kEdit = 2;
constexpr int kCheck = 3;
constexpr int kSlider = 4;
constexpr int kList = 5;
constexpr int kLabel = 7;
constexpr int kAny = 0;

struct Widget
{
    int group = 0;
    pugi::xml_node node;
    [[nodiscard]] int Type() const { return node.attribute("type").as_int(); }
    [[nodiscard]] int Id() const { return node.attribute("id").as_int(); }
    [[nodiscard]] std::string Image(int k) const
    {
        return node.attribute(("img_" + std::to_string(k)).c_str()).value();
    }
};

// ui_art runs once for the suite into a folder of its own; every test reads that folder.
class UiArtTest : public LogFileTest
{
protected:
    static void SetUpTestSuite()
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root = (std::filesystem::temp_directory_path() / ("pw_ui_art_" + std::to_string(stamp))).string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/content");
        const auto start = std::chrono::steady_clock::now();
        exitCode = std::system((std::string(PW_UI_ART) + " " + root + "/content > " + root + "/out.txt 2>&1").c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gui.load_file((root + "/content/gui.xml").c_str());
        for (pugi::xml_node group : gui.document_element().children())
        {
            const std::string name = group.name();
            if (name.rfind("group_", 0) != 0)
                continue;
            for (pugi::xml_node widget : group.children())
                widgets.push_back({std::stoi(name.substr(6)), widget});
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root); }

    static std::string Path(const std::string& name) { return root + "/" + name; }
    static const Widget* Find(int id)
    {
        for (const Widget& w : widgets)
            if (w.Id() == id)
                return &w;
        return nullptr;
    }
    static std::pair<int, int> SizeOf(const std::string& name)
    {
        auto image = ImageLib::LoadPNG(Path(name));
        return image ? std::make_pair(image->GetWidth(), image->GetHeight()) : std::make_pair(-1, -1);
    }

    static std::string root;
    static int exitCode;
    static double seconds;
    static pugi::xml_document gui;
    static std::vector<Widget> widgets;
};

std::string UiArtTest::root;
int UiArtTest::exitCode = -1;
double UiArtTest::seconds = 0.0;
pugi::xml_document UiArtTest::gui;
std::vector<Widget> UiArtTest::widgets;

// A map page draws its status line (the board centre and the hovered cell) in a box at x 320, y 0, 220 x 20,
// under the page's button row: a button over it would hide the numbers the developer moves the board by.
TEST_F(UiArtTest, EveryMenuPictureFitsItsWidget)
{
    ASSERT_EQ(exitCode, 0) << TestSupport::ReadFile(Path("out.txt"));
    // Generation time is reported, not judged: a loaded or instrumented machine says nothing about it.
    RecordProperty("ui_art_seconds", std::to_string(seconds));
    ASSERT_GT(widgets.size(), 200U);
    for (const Widget& w : widgets)
    {
        SCOPED_TRACE("widget " + std::to_string(w.Id()) + " of group " + std::to_string(w.group));
        std::map<int, std::pair<int, int>> sizes;
        for (int k = 0; k < 8; ++k)
        {
            if (w.Image(k).empty())
                continue;
            sizes[k] = SizeOf(w.Image(k));
            EXPECT_GT(sizes[k].first, 0) << w.Image(k) << " is missing or does not decode";
        }
        switch (w.Type())
        {
        case kButton:
            // A button is as large as its face; hover, pressed and disabled faces must cover the same box.
            if (sizes.count(2) != 0)
            {
                EXPECT_EQ(sizes[0], sizes[2]);
                EXPECT_EQ(sizes[1], sizes[2]);
                if (sizes.count(7) != 0)
                {
                    EXPECT_EQ(sizes[7], sizes[2]);
                }
            }
            break;
        case kCheck:
            ASSERT_EQ(sizes.count(0), 1U) << "a check box without its strip is never built";
            EXPECT_EQ(sizes[0].first % 2, 0) << "unchecked and checked halves must be equal";
            break;
        case kSlider:
            ASSERT_EQ(sizes.count(0) + sizes.count(1), 2U) << "a slider needs its track and thumb";
            EXPECT_EQ(sizes[0].first % 3, 0) << "the track is cut in three equal parts";
            if (sizes.count(2) != 0)
            {
                EXPECT_EQ(sizes[2], sizes[0]) << "a fill of another size is not drawn";
            }
            break;
        case kLabel:
            if (w.node.attribute("complex_background").as_int() != 0)
            {
                ASSERT_EQ(sizes.count(0), 1U);
                EXPECT_EQ(sizes[0].first % 3, 0);
                EXPECT_EQ(sizes[0].second % 3, 0);
                EXPECT_EQ(w.node.attribute("force_clip").as_int(), 1) << "a frame keeps the label's own size";
            }
            break;
        default:
            break;
        }
    }
}

TEST_F(UiArtTest, EveryGroupAndIdTheCodeAsksForExistsWithAUsableType)
{
    const pugi::xml_node r = gui.document_element();
    EXPECT_EQ(r.attribute("groups_qty").as_int(), 61);
    EXPECT_EQ(r.attribute("start_group").as_int(), 0);
    EXPECT_EQ(r.attribute("mb_group_one_button").as_int(), 31);
    EXPECT_EQ(r.attribute("mb_group_two_button").as_int(), 34);

    struct Row
    {
        int group;
        std::vector<int> ids;
        std::set<int> types; // kAny: any type that builds
    };
    std::vector<Row> rows = {
        {0, {1, 2, 3, 4, 5, 6}, {kButton}},
        {0, {65535, 88803}, {kLabel}},
        {1, {7, 1003, 1004, 1012, 1013, 1005, 1006, 1007, 1008, 1009, 1010, 1011}, {kButton}},
        {1, {1001}, {kLabel}},
        {1, {1002}, {kAny}},
        {2, {10, 11, 12, 13, 14}, {kButton}},
        {3, {17, 18}, {kButton}},
        {4, {4001, 4002, 4003}, {kButton}},
        {51, {51001, 51002, 51003}, {kButton}},
        {52, {52001, 52002, 52003}, {kButton}},
        {53, {53001, 53002, 53003}, {kButton}},
        {54, {54001, 54002, 54003}, {kButton}},
        {55, {55001, 55003}, {kButton}},
        {5, {24, 73002, 80001, 80003, 5026}, {kCheck}},
        {5, {25, 26, 5091}, {kSlider}},
        {5, {511, 524, 525, 526}, {kButton}},
        {40, {40001}, {kButton}},
        {6, {6002, 6003}, {kButton}},
        {7, {7002, 7003}, {kButton}},
        {7, {7000, 7006}, {kAny}},
        {7, {7005}, {kButton, kLabel}},
        {7, {7007, 7008, 7009}, {kLabel}},
        {8, {52}, {kList}},
        {8, {51, 53, 54, 55, 56}, {kButton}},
        {9, {63}, {kEdit}},
        {9, {61, 62}, {kButton}},
        {11, {11008, 11409}, {kButton}},
        {13, {13010, 13409}, {kButton}},
        {22, {22010, 22409}, {kButton}},
        {41, {41010}, {kButton}},
        {43, {43010, 43409}, {kButton}},
        {45, {45010, 45409}, {kButton}},
        {47, {47010, 47409}, {kButton}},
        {58, {58010, 58409}, {kButton}},
        {16, {16020, 16030, 16870}, {kButton}},
        {19, {19000}, {kAny}},
        {19, {19005}, {kButton, kLabel}},
        {19, {19007, 19008, 19009}, {kLabel}},
        {20, {20000}, {kAny}},
        {20, {20005}, {kButton, kLabel}},
        {20, {20007, 20008, 20009}, {kLabel}},
        {21, {21001}, {kButton}},
        {25, {25002}, {kButton}},
        {25, {25001, 25003, 25005, 25006, 25007, 25008}, {kLabel}},
        {31, {72011}, {kButton}},
        {31, {72012}, {kLabel}},
        {34, {34011, 34013}, {kButton}},
        {34, {34012}, {kLabel}},
        {49, {49002, 49003}, {kButton}},
        {49, {49000}, {kAny}},
        {50, {50000}, {kAny}},
        {56, {56008}, {kSlider}},
        {56, {56001}, {kButton}},
        {56, {56002, 56003, 56004, 56005, 56006, 56007}, {kAny}},
        {57, {57001, 57003, 57005}, {kLabel}},
        {60, {60001}, {kButton}},
    };
    for (int i = 0; i < 10; ++i)
    {
        rows.push_back({16, {16050 + 10 * i, 16150 + 10 * i}, {kLabel}});
        rows.push_back({17, {17050 + 10 * i, 17150 + 10 * i}, {kLabel}});
    }
    for (const Row& row : rows)
        for (int id : row.ids)
        {
            const Widget* w = Find(id);
            ASSERT_NE(w, nullptr) << "no widget " << id;
            EXPECT_EQ(w->group, row.group) << "widget " << id;
            const bool builds = w->Type() >= 1 && w->Type() <= 7 && w->Type() != 6;
            EXPECT_TRUE(row.types.count(kAny) != 0 ? builds : row.types.count(w->Type()) != 0)
                << "widget " << id << " has type " << w->Type();
        }

    std::set<int> ids;
    for (const Widget& w : widgets)
    {
        EXPECT_TRUE(ids.insert(w.Id()).second) << "id " << w.Id() << " twice";
        // Colours default to transparent: a widget that draws text must say how opaque its text is (the
        // text colour is c0 of buttons and labels, c1 of an edit box, c2 of a list's lines).
        const std::map<int, const char*> textColour = {
            {kButton, "c0_a"}, {kLabel, "c0_a"}, {kEdit, "c1_a"}, {kList, "c2_a"}};
        if (!std::string(w.node.attribute("fnt").value()).empty() && textColour.count(w.Type()) != 0)
        {
            EXPECT_GT(w.node.attribute(textColour.at(w.Type())).as_int(), 0) << "invisible text on widget " << w.Id();
        }
        if (w.Type() == kButton)
        {
            EXPECT_GT(w.node.attribute("sample_id_0").as_int(), 0) << "silent click on " << w.Id();
            EXPECT_GT(w.node.attribute("sample_id_1").as_int(), 0) << "silent hover on " << w.Id();
        }
    }
    // Play on a fresh profile opens the story (group 11), which must lead into the play group by itself.
    const pugi::xml_node story = r.child("group_11");
    EXPECT_TRUE(story.attribute("auto_action_type").as_int() == 2 || story.attribute("auto_action_type").as_int() == 5);
    EXPECT_EQ(story.attribute("auto_action_param_0").as_int(), 1);
    EXPECT_STREQ(r.child("group_0").attribute("track").value(), "content/music/menu.ogg");
    EXPECT_STREQ(r.child("group_49").attribute("track").value(), "content/music/map.ogg");
    for (const char* overlay : {"group_1", "group_2", "group_5", "group_25", "group_31", "group_34", "group_57"})
        EXPECT_STREQ(r.child(overlay).attribute("track").value(), "") << overlay;
}

TEST_F(UiArtTest, TheEditorMapPageButtonsLeaveItsStatusLineClear)
{
    // The map page writes its status line (centre, hovered cell, a page's own words) along the top edge,
    // 20 pixels high from x 320 as far as its text goes: a button over that band hides it.
    constexpr int kMapGroup = 33;
    constexpr int kStatusBand = 20;
    int buttons = 0;
    for (const Widget& w : widgets)
        if (w.group == kMapGroup)
        {
            ++buttons;
            EXPECT_GE(w.node.attribute("y").as_int(), kStatusBand) << "widget " << w.Id();
            EXPECT_LE(w.node.attribute("x").as_int() + w.node.attribute("w").as_int(), 1024) << "widget " << w.Id();
        }
    EXPECT_EQ(buttons, 5);
}

TEST_F(UiArtTest, TextsAndResourcesCoverEverythingTheMenusName)
{
    pugi::xml_document texts, resources, app, title;
    ASSERT_TRUE(texts.load_file(PW_SOURCE_DIR "/content/text.xml"));
    ASSERT_TRUE(resources.load_file(PW_SOURCE_DIR "/content/resources.xml"));
    ASSERT_TRUE(app.load_file(PW_SOURCE_DIR "/content/game_app.xml"));
    ASSERT_TRUE(title.load_file(PW_SOURCE_DIR "/content/title.xml"));

    std::map<std::string, std::string> text;
    for (pugi::xml_node entry : texts.document_element().children())
    {
        const std::string value = entry.attribute("text").value();
        text.emplace(entry.name(), value);
        // The image fonts hold printable ASCII and Latin-1; the texts keep to ASCII.
        for (char ch : value)
            EXPECT_TRUE(ch >= 32 && ch <= 126) << entry.name() << " holds a character no font draws";
    }
    std::vector<std::string> keys = {"ID_WELCOME",
                                     "ID_TXT_ARE_YOU_SURE_EXIT",
                                     "ID_TXT_ARE_YOU_SURE_EXIT_MENU",
                                     "ID_CONFIRM_PROFILE_DELETE",
                                     "ID_MAX_PLAYERS_REACHED",
                                     "ID_TXT_DEPR_NAME_SYMBOLS",
                                     "ID_TXT_NAME_UNIQUE",
                                     "ID_ONLY_SPACES",
                                     "ID_TXT_FULLSCREEN_UNAVAIL",
                                     "ID_TXT_CHEATS",
                                     "ID_LEVEL_STATS_TIME",
                                     "ID_LEVEL_STATS_LEVEL_SCORE",
                                     "ID_LEVEL_STATS_LEVEL_TOTAL_SCORE",
                                     title.document_element().attribute("text").value()};
    for (const Widget& w : widgets)
        if (!std::string(w.node.attribute("text").value()).empty())
            keys.emplace_back(w.node.attribute("text").value());
    for (const std::string& key : keys)
        EXPECT_FALSE(text[key].empty()) << "no text for " << key;

    // Resource groups by name: what each lists, and how.
    std::map<std::string, std::map<std::string, pugi::xml_node>> listed;
    for (pugi::xml_node group : resources.document_element().children())
        for (pugi::xml_node entry : group.children())
            listed[group.name()][entry.attribute("name").value()] = entry;
    const auto inGame = [&](const std::string& name) { return listed["game"].count(name) != 0; };
    for (const Widget& w : widgets)
    {
        for (int k = 0; k < 8; ++k)
        {
            if (!w.Image(k).empty())
            {
                EXPECT_TRUE(inGame(w.Image(k))) << w.Image(k) << " is not a game resource";
            }
        }
        const std::string font = w.node.attribute("fnt").value();
        if (!font.empty())
        {
            EXPECT_TRUE(inGame(font)) << font << " is not a game resource";
        }
        if (w.node.attribute("complex_background").as_int() != 0)
        {
            const pugi::xml_node entry = listed["game"][w.Image(0)];
            EXPECT_EQ(entry.attribute("rows").as_int(), 3) << w.Image(0);
            EXPECT_EQ(entry.attribute("cols").as_int(), 3) << w.Image(0);
        }
    }
    for (const char* name : {"content/texture/tutorial/checkpoint_0.png", "content/texture/tutorial/checkpoint_1.png",
                             "content/texture/hero.png"})
    {
        EXPECT_TRUE(inGame(name)) << name;
        EXPECT_GT(SizeOf(name).first, 0) << name;
    }
    int cursors = 0;
    for (pugi::xml_attribute a : app.document_element().attributes())
    {
        if (std::string(a.name()).rfind("custom_", 0) != 0)
            continue;
        ++cursors;
        EXPECT_EQ(listed["init"].count(a.value()), 1U) << a.value() << " is not loaded before the first frame";
        // The display centres a cursor on the pointer: the hot spot is the picture's middle, where every
        // cursor must show something.
        auto cursor = ImageLib::LoadPNG(Path(a.value()));
        ASSERT_TRUE(cursor) << a.value();
        const int w = cursor->GetWidth();
        const int h = cursor->GetHeight();
        EXPECT_LE(std::max(w, h), 128) << a.value() << " is larger than the cursor area";
        int opaque = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                opaque += (cursor->GetBits()[(h / 2 + dy) * w + w / 2 + dx] >> 24) > 128 ? 1 : 0;
        EXPECT_GT(opaque, 0) << a.value() << " shows nothing at its hot spot";
    }
    EXPECT_EQ(cursors, 8);
    EXPECT_EQ(app.document_element().attribute("mWidth").as_int(), 1024);
    EXPECT_EQ(app.document_element().attribute("mHeight").as_int(), 768);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(
            listed["title"].count(title.document_element().attribute(("img_" + std::to_string(k)).c_str()).value()), 1U)
            << "title picture " << k;
}

// Mean saturation (0..1, as HSV's) of a picture's opaque pixels.
double MeanSaturation(const std::string& path)
{
    auto image = ImageLib::LoadPNG(path);
    if (!image)
        return -1.0;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i)
    {
        const std::uint32_t pixel = image->GetBits()[i];
        if ((pixel >> 24) < 200)
            continue;
        const int r = static_cast<int>(pixel >> 16 & 0xFF);
        const int g = static_cast<int>(pixel >> 8 & 0xFF);
        const int b = static_cast<int>(pixel & 0xFF);
        const int high = std::max({r, g, b});
        sum += high > 0 ? static_cast<double>(high - std::min({r, g, b})) / high : 0.0;
        ++count;
    }
    return count > 0 ? sum / count : -1.0;
}

// The buttons the menus turn off while their screen is up (More... of the settings opened from a level, Play
// of the map until a level is picked) have a disabled face that looks off: pale and grey where the others
// are warm orange, so that the light label barely stands out on it.
TEST_F(UiArtTest, ButtonsTheMenusTurnOffLookOff)
{
    for (const int id : {526, 49002})
    {
        SCOPED_TRACE("button " + std::to_string(id));
        const Widget* button = Find(id);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->Image(7).empty()) << "no disabled face";
        const double on = MeanSaturation(Path(button->Image(2)));
        const double off = MeanSaturation(Path(button->Image(7)));
        ASSERT_GE(off, 0.0) << button->Image(7) << " is missing or shows nothing";
        EXPECT_LT(off, on / 3) << "the disabled face is about as colourful as the normal one";
    }
}

// The map centres a marker on its level's point and picks a cleared level within 10 pixels of that point:
// the reached marker's stone lies there, all of it within that reach, with its flag above it.
TEST_F(UiArtTest, TheReachedMarkersStoneLiesOnItsPoint)
{
    auto marker = ImageLib::LoadPNG(Path("content/texture/tutorial/checkpoint_0.png"));
    ASSERT_TRUE(marker);
    const int w = marker->GetWidth();
    const int h = marker->GetHeight();
    // The map's centring halves the cel size by integer division.
    const double cx = w / 2;
    const double cy = h / 2;
    double sx = 0.0;
    double sy = 0.0;
    double farthest = 0.0;
    int stone = 0;
    int flag_above = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t pixel = marker->GetBits()[y * w + x];
            if ((pixel >> 24) < 160)
                continue;
            const int r = static_cast<int>(pixel >> 16 & 0xFF);
            const int g = static_cast<int>(pixel >> 8 & 0xFF);
            const int b = static_cast<int>(pixel & 0xFF);
            // The pebble's light grey body; below the flag, all that shows (its rim too) is the pebble.
            if (std::max({r, g, b}) - std::min({r, g, b}) < 40 && r > 140)
            {
                ++stone;
                sx += x + 0.5;
                sy += y + 0.5;
            }
            if (y >= cy - 8)
                farthest = std::max(farthest, std::hypot(x + 0.5 - cx, y + 0.5 - cy));
            else if (r > 200 && g > 150 && b < 120)
                ++flag_above;
        }
    ASSERT_GT(stone, 100) << "no stone drawn";
    EXPECT_NEAR(sx / stone, cx, 1.5);
    EXPECT_NEAR(sy / stone, cy, 1.5);
    EXPECT_LE(farthest, 10.5) << "part of the stone lies beyond the reach of a click";
    EXPECT_GT(flag_above, 20) << "no gold flag above the stone";
}

TEST_F(UiArtTest, EveryTextFitsItsButtonOrLabel)
{
    pugi::xml_document texts;
    ASSERT_TRUE(texts.load_file(PW_SOURCE_DIR "/content/text.xml"));
    TestSupport::DiskHost host;
    std::map<std::string, std::unique_ptr<Kest::ImageFont>> fonts;
    // The fonts the build made for the game: "content/font/x.txt" lives in the built content folder.
    const auto font = [&](const std::string& name) -> Kest::ImageFont&
    {
        auto& f = fonts[name];
        if (!f)
            f = std::make_unique<Kest::ImageFont>(&host, std::string(PW_CONTENT_DIR) + name.substr(name.find('/')));
        return *f;
    };
    int checked = 0;
    for (const Widget& w : widgets)
    {
        const std::string key = w.node.attribute("text").value();
        const std::string fontName = w.node.attribute("fnt").value();
        if (key.empty() || fontName.empty())
            continue;
        const std::string text = texts.document_element().child(key.c_str()).attribute("text").value();
        Kest::ImageFont& f = font(fontName);
        ASSERT_TRUE(f.GetData().IsLoaded()) << fontName;
        SCOPED_TRACE(key + " on widget " + std::to_string(w.Id()));
        int width = w.node.attribute("w").as_int();
        int height = w.node.attribute("h").as_int();
        if (w.Type() == kButton)
        {
            const auto face = SizeOf(w.Image(2));
            width = face.first - 24; // the rounded ends
            height = face.second;
        }
        if (w.node.attribute("text_wrap").as_int() != 0)
        {
            Kest::Graphics measure(nullptr);
            measure.SetFont(&f);
            EXPECT_LE(measure.MeasureStringWrapped(width, text), height) << "the text runs out of its label";
        }
        else
        {
            EXPECT_LE(f.StringWidth(text), width) << "\"" << text << "\" is wider than its place";
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

class HeroPathTest : public UiArtTest
{
protected:
    void SetUp() override
    {
        UiArtTest::SetUp();
        CreateFileSystem(1);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        UiArtTest::TearDown();
    }
};

TEST_F(HeroPathTest, TheHeroWalksOnThePathTheMapShows)
{
    const std::unique_ptr<SplineQ::SplineNull> path =
        SplineQ::CreateSplineFromFile(Path("content/spline/hero_path.xml").c_str());
    ASSERT_GT(path->GetLength(), 1000.0f);
    auto map = ImageLib::LoadPNG(Path("content/gui/bg_map.png"));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->GetWidth(), 1024);
    ASSERT_EQ(map->GetHeight(), 768);
    // Each level's marker sits at i / 12 of the walk; on the map a stepping stone (light grey, unlike the
    // warm parchment, the meadows and the water) must lie within a stone's spacing of that point.
    const auto stone = [&](int x, int y)
    {
        if (x < 0 || x >= 1024 || y < 0 || y >= 768)
            return false;
        const std::uint32_t pixel = map->GetBits()[y * 1024 + x];
        const int r = static_cast<int>(pixel >> 16 & 0xFF);
        const int g = static_cast<int>(pixel >> 8 & 0xFF);
        const int b = static_cast<int>(pixel & 0xFF);
        return std::max({r, g, b}) - std::min({r, g, b}) < 30 && r + g + b > 420;
    };
    for (int i = 0; i <= 12; ++i)
    {
        float x = 0, y = 0, z = 0;
        path->GetPointAt(x, y, z, path->GetLength() * static_cast<float>(i) / 12.0f);
        const int px = static_cast<int>(std::lround(x + 512.0f));
        const int py = static_cast<int>(std::lround(768.0f - (y + 384.0f)));
        ASSERT_TRUE(px >= 0 && px < 1024 && py >= 0 && py < 768) << "marker " << i << " off the map";
        bool found = false;
        for (int dy = -9; dy <= 9 && !found; ++dy)
            for (int dx = -9; dx <= 9 && !found; ++dx)
                found = stone(px + dx, py + dy);
        EXPECT_TRUE(found) << "marker " << i << " at " << px << "," << py << " is off the drawn trail";
    }
    // And a point well away from the walk shows no stone: the test tells the trail from the rest.
    EXPECT_FALSE(stone(512, 700));
}

} // namespace
