// The pattern, composition and turn-catch map pages on the game screen's test fixture: boards read from
// written level files and cell maps, the tools, keys and saves, and round trips: a board edited and saved,
// then the mode's field built from the saved files.
//
// Every level uses kern 40 x 32, so the board's cell (x, y) is centred on (542 + 60x -+ 15, 392 + 16y) with
// the centre offset 0, and the 40 x 32 cell shape is hit only at its own cell's centre.

#include "effects/random_manager.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "platform/ui.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/shell/game_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{

// Virtual key codes for Alt, Ctrl and Shift as the editor's KeyDown and KeyUp take them. The map
// tools pick their action from the modifiers held during a mouse-up.
constexpr int kAlt = 18;
constexpr int kCtrl = 17;
constexpr int kShift = 16;
// Brick kinds 0..5 in the common file. The pattern page's random program deals only kinds 2..5,
// and a selected_brick equal to this count means "Random".
constexpr int kKinds = 6;
// Puzzle pieces piece_0 .. piece_8 that the composition section names through its prefix and
// count.
constexpr int kPieces = 9;
// Brick-map pixel values: kOpen is a playable cell, kHole a disabled cell and kPartly an open cell
// flagged partly_disabled. The stone map uses kStone and kNoStone.
constexpr std::uint32_t kOpen = 0xFFFFFF00u;
constexpr std::uint32_t kHole = 0xFF00FF00u;
constexpr std::uint32_t kPartly = 0xFFFF0000u; // open, partly disabled
constexpr std::uint32_t kStone = 0xFFFFFFFFu;
constexpr std::uint32_t kNoStone = 0xFF000000u;

// Returns ` name="value"` with a leading space so that calls can be chained straight onto a tag
// name; for example, Attr("qty", "2") gives ` qty="2"`.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// A preset-map value with red byte r and green and blue zero. Both pages read the red byte as kind
// + 1. Red(4) = 0xFF040000 is kind 3 on the pattern page and victory piece 3 on the composition
// page. A red byte of 0 means no preset.
std::uint32_t Red(int r)
{
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16;
}

// Piece m is one colour: red 40 + 20m, green 100, blue 60.
std::uint32_t PieceColour(int m)
{
    // For example, m = 5 gives red 140, so the value is 0xFF8C643C. Pieces are 20 red steps apart,
    // which is far more than Near's tolerance, so a drawn pixel can name its piece.
    return 0xFF000000u | static_cast<std::uint32_t>(40 + 20 * m) << 16 | 100u << 8 | 60u;
}

// Every channel within a few steps: drawing with a white tint rounds down.
bool Near(std::uint32_t a, std::uint32_t b)
{
    // Compares the blue, green and red bytes (shifts 0, 8 and 16) and ignores alpha. Any channel
    // more than 4 apart makes the colours differ.
    for (const int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

// Writes a w x h PNG from pixels in row order (index x + w * y); pixels must hold at least w * h
// entries. A failed write fails the test and returns from this helper only.
void WritePixels(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = pixels[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ImageLib::WritePNG(name, *image)) << name;
}

void WriteSolid(const std::string& name, int w, int h, std::uint32_t colour)
{
    WritePixels(name, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), colour));
}

// Loads through ImageLib::LoadImage without the second option and returns the pixels row by row,
// or an empty vector when the file does not load. Width and height are written only when asked
// for.
std::vector<std::uint32_t> ReadPixels(const std::string& name, int* w = nullptr, int* h = nullptr)
{
    const auto image = ImageLib::LoadImage(name, false);
    if (!image)
        return {};
    if (w != nullptr)
        *w = image->GetWidth();
    if (h != nullptr)
        *h = image->GetHeight();
    return {image->GetBits(), image->GetBits() + image->GetWidth() * image->GetHeight()};
}

// Maps of a board, one entry per cell; index x + w * y.
struct Board
{
    int w = 7;
    int h = 12;
    // One pixel per cell for each map: the brick map starts all kOpen, the stone map all kNoStone,
    // and the preset map all 0 (no preset), so a board only needs its exceptions set.
    std::vector<std::uint32_t> brick, stone, preset;
    Board(int width, int height)
        : w(width), h(height), brick(static_cast<std::size_t>(width * height), kOpen),
          stone(static_cast<std::size_t>(width * height), kNoStone),
          preset(static_cast<std::size_t>(width * height), 0u)
    {
    }
    // Gives a writable reference into the chosen map at index x + w * y, so (4, 4) on a 7-wide
    // board is entry 32.
    std::uint32_t& at(std::vector<std::uint32_t>& map, int x, int y)
    {
        return map[static_cast<std::size_t>(x + w * y)];
    }
};

// A 7 x 12 board with one hole, one partly disabled cell, one stone, two presets and one
// out-of-range preset, which the pattern tests check one by one.
Board PatternBoard()
{
    Board b(7, 12);
    b.at(b.brick, 1, 1) = kHole;
    b.at(b.brick, 2, 2) = kPartly;
    b.at(b.stone, 3, 3) = kStone;
    b.at(b.preset, 4, 4) = Red(4); // kind 3
    b.at(b.preset, 5, 5) = Red(3); // kind 2
    b.at(b.preset, 0, 6) = Red(7); // no kind 6 of 6: not a preset
    return b;
}

// Pictures registered for both the editor and the field builds. Each test appends its level's map
// names to this list.
const std::vector<std::string> kPictures = {
    "content/mp/under.png",   "content/mp/stone.png",    "content/mp/npc.png",     "content/mp/exit.png",
    "content/mp/glow.png",    "content/mp/obstacle.png", "content/mp/brick_0.png", "content/mp/brick_1.png",
    "content/mp/brick_2.png", "content/mp/brick_3.png",  "content/mp/brick_4.png", "content/mp/brick_5.png"};

// For example, MapName(0, "brick_map") gives content/mp/l0_brick_map.png.
std::string MapName(int level, const char* map)
{
    return "content/mp/l" + std::to_string(level) + "_" + map + ".png";
}

// A game-screen fixture with its own content folder content/mp. It writes solid pictures, a common
// file that serves all three modes, and level files built from Board maps. The editor comes from
// the game factory, and mouse-ups are sent to the page at computed cell centres.
class MapPagesTest : public GameScreenTest
{
protected:
    // The order matters: the base setup runs first, then the folders, font copy, pictures and
    // common file are written before any test starts the editor, which reads them. The random
    // program and the message capture come last.
    void SetUp() override
    {
        GameScreenTest::SetUp();
        std::filesystem::create_directories("content/font");
        std::filesystem::create_directories("content/mp");
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_BINARY_DIR) + "/bin/content/font/" + file,
                                       std::string("content/font/") + file,
                                       std::filesystem::copy_options::overwrite_existing);
        // One solid 20 x 20 colour for each brick kind.
        const std::uint32_t kinds[kKinds] = {0xFF606060, 0xFF303030, 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020};
        for (int k = 0; k < kKinds; ++k)
            WriteSolid("content/mp/brick_" + std::to_string(k) + ".png", 20, 20, kinds[k]);
        // The cell shape fills the whole 40 x 32 kern with opaque white, so a click hits a cell
        // only inside its own shape.
        WriteSolid("content/mp/under.png", 40, 32, 0xFFFFFFFF);
        WriteSolid("content/mp/stone.png", 20, 20, 0xFF806040);
        for (const char* small : {"npc", "exit", "glow", "obstacle"})
            WriteSolid(std::string("content/mp/") + small + ".png", 8, 8, 0xFFFF00FF);
        // 40 x 32 pieces named by the composition section's prefix content/mp/piece_ and numbered
        // 0..8.
        for (int m = 0; m < kPieces; ++m)
            WriteSolid("content/mp/piece_" + std::to_string(m) + ".png", 40, 32, PieceColour(m));
        WriteCommonFile();
        // The game's generators: program 0 for the composition's deal and the brick angles.
        if (RandomQ::GetRandomManager() == nullptr)
        {
            // Only a driver made here is destroyed in TearDown; a driver that already existed is
            // left alone.
            RandomQ::InitRandomDriver();
            mOwnRandom = true;
        }
        // Created on every SetUp whether or not the driver was made here, so program 0 exists
        // before the editor deals bricks or pieces.
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        Messages().clear();
        // Records every message box's text and answers OK, so a message never waits on a dialog
        // and tests can count and read what was reported.
        Platform::SetMessageBoxHandler(
            [](const std::string& text, const std::string&, unsigned) -> int
            {
                Messages().push_back(text);
                return Platform::kIdOk;
            });
    }
    void TearDown() override
    {
        // Only the pointer is dropped: the editor was handed to the game's factory as a
        // unique_ptr, so the base teardown ends it.
        mEditor = nullptr;
        GameScreenTest::TearDown();
        // The random driver is destroyed after the base teardown, so the game and editor are gone
        // before the generators they drew from.
        if (mOwnRandom)
            RandomQ::DestroyRandomDriver();
    }
    static std::vector<std::string>& Messages()
    {
        // A function-local static, so the captureless message-box lambda can reach the same vector
        // the tests read.
        static std::vector<std::string> shown;
        return shown;
    }

    // What the three pages and the three fields read from common.xml.
    static void WriteCommonFile()
    {
        std::string bricks = "<bricks" + Attr("qty", std::to_string(kKinds)) +
                             Attr("under_image", "content/mp/under.png") + Attr("stone_image", "content/mp/stone.png") +
                             ">";
        // Each kind's weight key w<k> matches the brick_weight attributes in the level files. The
        // start angle 30.75 is read back on the pattern page as 30, the whole part.
        for (int k = 0; k < kKinds; ++k)
            bricks += "<brick_" + std::to_string(k) + Attr("image", "content/mp/brick_" + std::to_string(k) + ".png") +
                      Attr("weight_pname", "w" + std::to_string(k)) + Attr("orientation_mode", "0") +
                      Attr("ini_angle", "30.75") + "/>";
        bricks += "</bricks>";
        // Both character kinds share one small picture for the stand and cast images.
        const std::string kind = Attr("image", "content/mp/npc.png") + Attr("image_cast", "content/mp/npc.png");
        // The chain_match kern is 40 x 32, which the cell geometry in CentreX and CentreY follows.
        // The time_of_day table has a single white entry.
        FieldDriver::WriteXml(
            "content/level/common.xml", "",
            "<chain_match" + Attr("kern_w", "40") + Attr("kern_h", "32") + Attr("gui_establish_npc_id", "0") +
                Attr("autohint_image", "content/mp/glow.png") + ">" + bricks + "<npc_objects" + Attr("qty", "2") +
                Attr("npc_walk_speed", "0.5") + Attr("npc_angle_speed", "360") + Attr("npc_idle_rand_delay", "300") +
                "><npc_0" + kind + "/><npc_1" + kind + "/></npc_objects></chain_match><pattern" +
                Attr("brick_exchange_speed", "5") + Attr("brick_scale_speed", "0.05") +
                Attr("brick_busy_alpha_speed", "0.05") + "/><composition" + Attr("hint_perc_speed", "0.1") +
                Attr("hint_show_pause", "20") + "/><turn_catch" + Attr("obstacle_image", "content/mp/obstacle.png") +
                Attr("obstacle_alpha_speed", "0.02") + "/><time_of_day" + Attr("qty", "1") + Attr("tod_speed", "0.01") +
                "><t_0" + Attr("r", "1") + Attr("g", "1") + Attr("b", "1") + "/></time_of_day>");
    }

    // A level file content/level/level_00<level>.xml of the class type with the board's maps, its NPC list
    // and the mode's section.
    static void WriteLevelFile(int level, int class_type, const Board& board, const std::string& mode_section,
                               const std::string& chain_extra = "")
    {
        std::string maps;
        // Writes the board's pixels to l<level>_<key>.png and names that file under the same key
        // in the chain_match tag.
        const auto map = [&](const char* key, const std::vector<std::uint32_t>& pixels)
        {
            WritePixels(MapName(level, key), board.w, board.h, pixels);
            maps += Attr(key, MapName(level, key));
        };
        map("brick_map", board.brick);
        map("stone_map", board.stone);
        // Class type 11 (the turn-catch levels here) gets no preset map, and its round trip
        // registers only the brick and stone maps.
        if (class_type != 11)
            map("preset_map", board.preset);
        std::string weights = "<brick_weight";
        // Every kind gets weight 10, with keys matching the common file's weight_pname values.
        for (int k = 0; k < kKinds; ++k)
            weights += Attr("w" + std::to_string(k), "10");
        weights += "/>";
        // The path is built as level_00 plus the number, which gives the editor's level_NNN names
        // only for levels 0..9. Both characters stand at y 700 with empty walk paths.
        FieldDriver::WriteXml(
            "content/level/level_00" + std::to_string(level) + ".xml",
            Attr("m_class_type", std::to_string(class_type)) + Attr("m_next_level", "content/level/level_000.xml") +
                Attr("bground_img", "") + Attr("lose_time", "100000"),
            "<chain_match" + Attr("width", std::to_string(board.w)) + Attr("height", std::to_string(board.h)) +
                Attr("center_sx", "0") + Attr("center_sy", "0") + maps + chain_extra + ">" + weights +
                "<npc qty=\"2\"><npc_0 id=\"0\" x=\"100\" y=\"700\"><path qty=\"0\"/></npc_0>"
                "<npc_1 id=\"1\" x=\"140\" y=\"700\"><path qty=\"0\"/></npc_1></npc></chain_match>" +
                mode_section);
    }

    static std::string PatternSection(int collect = 3)
    {
        // The GUI character point (100, 650) and exit point (900, 650) are what the pattern page
        // reports as npc_point_x and exit_point_y. collect sets brick_collect_image_num.
        return "<pattern" + Attr("gui_npc_x", "100") + Attr("gui_npc_y", "650") + Attr("exit_point_x", "900") +
               Attr("exit_point_y", "650") + Attr("exit_point_image", "content/mp/exit.png") +
               Attr("brick_collect_image_num", std::to_string(collect)) + "/>";
    }
    static std::string CompositionSection(int pieces = kPieces)
    {
        // The section repeats the common kern of 40 x 32, and puzzle_pieces_qty defaults to all
        // nine pieces written in SetUp.
        return "<composition" + Attr("kern_w", "40") + Attr("kern_h", "32") +
               Attr("puzzle_pieces_qty", std::to_string(pieces)) + Attr("puzzle_piece_prefix", "content/mp/piece_") +
               Attr("gui_npc_x", "100") + Attr("gui_npc_y", "650") + Attr("exit_point_x", "900") +
               Attr("exit_point_y", "650") + Attr("exit_point_image", "content/mp/exit.png") + "/>";
    }
    static std::string TurnCatchSection(int catch_x, int catch_y)
    {
        // The catch point and index 1 are set, and no random obstacles are made at the start.
        return "<turn_catch" + Attr("npc_catch_x", std::to_string(catch_x)) +
               Attr("npc_catch_y", std::to_string(catch_y)) + Attr("npc_catch_index", "1") +
               Attr("level_restart_delay", "200") + Attr("level_restart_dialog_id", "-1") +
               Attr("gen_random_obstacle_at_start_qty", "0") + Attr("exit_point_image", "content/mp/exit.png") +
               Attr("exit_point_x", "900") + Attr("exit_point_y", "700") + "/>";
    }

    // The game screen in developer mode, every picture and map registered on demand, the editor made by the
    // factory.
    // Level files missing below `levels` become pattern levels: the editor finds levels up to the first gap.
    Editor& StartEditor(int levels)
    {
        // Fills every missing level below `levels` with a pattern level (class 8). For example,
        // StartEditor(2) after writing only level 1 also writes level 0, so the editor's scan
        // reaches level 1.
        for (int level = 0; level < levels; ++level)
            if (!std::filesystem::exists("content/level/level_00" + std::to_string(level) + ".xml"))
                WriteLevelFile(level, 8, PatternBoard(), PatternSection());
        std::vector<std::string> pictures = kPictures;
        // Each level gets all three map names, even when the level writes no preset map; on-demand
        // registration only names a picture.
        for (int level = 0; level < levels; ++level)
            for (const char* map : {"brick_map", "stone_map", "preset_map"})
                pictures.push_back(MapName(level, map));
        std::string entries;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            entries += "<r" + std::to_string(i) + Attr("name", pictures[i]) + " type=\"1\" cols=\"1\"/>";
        WriteGui("<group_1 widgets_qty=\"0\"/><group_32 widgets_qty=\"0\"/><group_33 widgets_qty=\"0\"/>");
        WriteGameSettings("cheats=\"1\"");
        // The factory makes the editor and keeps ownership. The fixture keeps only a raw pointer,
        // which StartGame is expected to fill.
        mFactory.set_editor_creator(
            [this](Kest::app* application)
            {
                auto made = std::make_unique<Editor>(application);
                mEditor = made.get();
                return made;
            });
        StartApp("<on_demand resource_qty=\"" + std::to_string(pictures.size()) + "\">" + entries + "</on_demand>");
        Kest::game& game = StartGame();
        EXPECT_NE(mEditor, nullptr);
        // The editor is tied to the running game screen before the first page is opened.
        mEditor->SetGameScreen(&game);
        Enter(1);
        return *mEditor;
    }

    editor_map_page& OpenPage(int level)
    {
        editor_map_page& page = mEditor->MapPage();
        // Returns the page even when MapInit fails. The failure is recorded with the level number,
        // so the test goes on to its next checks.
        EXPECT_TRUE(page.MapInit(level)) << level;
        return page;
    }

    // Odd rows lie 15 pixels right of the column centre and even rows 15 left, with rows 16 pixels
    // apart. For example, cell (3, 5) is centred on (542 + 180 + 15, 392 + 80) = (737, 472).
    static int CentreX(int x, int y) { return 542 + 60 * x + ((y % 2) != 0 ? 15 : -15); }
    static int CentreY(int y) { return 392 + 16 * y; }
    // A mouse-up on cell (x, y) with the keys held meanwhile.
    void Click(int x, int y, int button, const std::vector<int>& keys = {})
    {
        // Each key is held through the editor before the mouse-up and released after it, so the
        // page sees the modifiers only for this click. No mouse move is sent first.
        for (const int key : keys)
            mEditor->KeyDown(key);
        mEditor->MapPage().MapMouseUp(CentreX(x, y), CentreY(y), button, 1);
        for (const int key : keys)
            mEditor->KeyUp(key);
    }
    // Dereferences cell_at directly, so (x, y) must lie on the open page's board.
    editor_fake_brick& Cell(int x, int y) { return *mEditor->MapPage().cell_at(x, y); }
    void Save()
    {
        // Clearing first leaves Messages holding only what this save reported, which is why an
        // empty list means the save went through.
        Messages().clear();
        mEditor->MapPage().MapSave();
    }
    // The page drawn on a fresh screen.
    Kest::MemoryImage& Draw()
    {
        // The 1024 x 768 canvas is made anew on each call, so nothing from an earlier draw is left
        // behind.
        mCanvas.Create(1024, 768);
        Kest::Graphics g(&mCanvas);
        mEditor->MapPage().MapDraw(&g);
        return mCanvas;
    }
    // Returns RGB only, with alpha masked off, from a canvas row stride of 1024.
    std::uint32_t Pixel(int x, int y) { return mCanvas.GetBits()[y * 1024 + x] & 0xFFFFFFu; }

    Editor* mEditor = nullptr;
    Kest::MemoryImage mCanvas{nullptr};
    bool mOwnRandom = false;
};

// ---- pattern page

// ---- pattern page

TEST_F(MapPagesTest, PatternPageReadsItsBoardFromTheFileAndSavesTheThreeMaps)
{
    WriteLevelFile(0, 8, PatternBoard(), PatternSection());
    Editor& editor = StartEditor(1);
    // The table is given 9 x 3, yet the checks below expect 7 x 12: the page takes its size from
    // the map pictures, not from these values.
    editor.SetValue(0, editor.FindRow("root/chain_match/width"), "9");
    editor.SetValue(0, editor.FindRow("root/chain_match/height"), "3");
    editor_map_page& page = OpenPage(0);
    ASSERT_EQ(page.map_width, 7);
    ASSERT_EQ(page.map_height, 12);
    // 84 = 7 x 12 cells, one for each map pixel.
    ASSERT_EQ(page.map_cells.size(), 84u);
    EXPECT_EQ(Cell(3, 5).x, CentreX(3, 5));
    EXPECT_EQ(Cell(3, 5).y, CentreY(5));
    // Each map exception from PatternBoard comes back as a cell flag. Red(4) and Red(3) become
    // kinds 3 and 2, and Red(7) names a kind past the six, so the page treats it as no preset.
    EXPECT_TRUE(Cell(1, 1).disabled);
    EXPECT_TRUE(Cell(2, 2).partly_disabled);
    EXPECT_FALSE(Cell(2, 2).disabled);
    EXPECT_TRUE(Cell(3, 3).stone);
    EXPECT_TRUE(Cell(4, 4).preset);
    EXPECT_EQ(Cell(4, 4).kind, 3);
    EXPECT_TRUE(Cell(5, 5).preset);
    EXPECT_EQ(Cell(5, 5).kind, 2);
    EXPECT_FALSE(Cell(0, 6).preset);
    for (const editor_fake_brick& cell : page.map_cells)
    {
        EXPECT_GE(cell.kind, 2) << "the random program deals kinds 2 .. 5";
        EXPECT_LT(cell.kind, kKinds);
        EXPECT_EQ(cell.angle, 30.0f) << "a fixed kind keeps the whole part of its start angle";
    }
    EXPECT_EQ(page.npc_point_x, 100);
    EXPECT_EQ(page.exit_point_y, 650);

    // A save with no edits writes the three maps back. Each pixel must come out as it went in,
    // except presets, which are written as kind + 1.
    Save();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    int w = 0;
    int h = 0;
    const std::vector<std::uint32_t> bricks = ReadPixels(MapName(0, "brick_map"), &w, &h);
    ASSERT_EQ(w, 7);
    ASSERT_EQ(h, 12);
    const std::vector<std::uint32_t> stones = ReadPixels(MapName(0, "stone_map"));
    const std::vector<std::uint32_t> presets = ReadPixels(MapName(0, "preset_map"));
    struct Expected
    {
        int x, y;
        std::uint32_t brick, stone, preset;
    };
    // (4, 4) and (5, 5) keep red 4 and 3 (kinds 3 and 2 plus one), and (0, 6) is written with no
    // preset.
    for (const Expected& e : std::vector<Expected>{{0, 0, kOpen, kNoStone, 0u},
                                                   {1, 1, 0xFF00FF00u, kNoStone, 0u},
                                                   {2, 2, 0xFFFF0000u, kNoStone, 0u},
                                                   {3, 3, kOpen, kStone, 0u},
                                                   {4, 4, kOpen, kNoStone, 0xFF040000u},
                                                   {5, 5, kOpen, kNoStone, 0xFF030000u},
                                                   {0, 6, kOpen, kNoStone, 0u}})
    {
        // Rows are 7 wide, so (4, 4) is entry 32.
        const auto i = static_cast<std::size_t>(e.x + 7 * e.y);
        EXPECT_EQ(bricks[i], e.brick) << e.x << "," << e.y;
        EXPECT_EQ(stones[i], e.stone) << e.x << "," << e.y;
        EXPECT_EQ(presets[i], e.preset) << e.x << "," << e.y;
    }
}

TEST_F(MapPagesTest, PatternToolsActByButtonAndModifier)
{
    WriteLevelFile(0, 8, PatternBoard(), PatternSection());
    StartEditor(1);
    editor_map_page& page = OpenPage(0);
    // Left: Alt toggles the cell off and on; Shift moves the exit point; plain moves the NPC point.
    Click(0, 0, 0, {kAlt});
    EXPECT_TRUE(Cell(0, 0).disabled);
    Click(0, 0, 0, {kAlt});
    EXPECT_FALSE(Cell(0, 0).disabled);
    Click(2, 3, 0, {kShift});
    EXPECT_EQ(page.exit_point_x, CentreX(2, 3));
    EXPECT_EQ(page.exit_point_y, CentreY(3));
    // A plain left click moves the GUI character point to the cell's centre and leaves the cell's
    // flags unchanged.
    Click(1, 4, 0);
    EXPECT_EQ(page.npc_point_x, CentreX(1, 4));
    EXPECT_EQ(page.npc_point_y, CentreY(4));
    EXPECT_FALSE(Cell(1, 4).disabled);
    // The points stay where they were put when the board moves.
    page.MapKeyDown('d');
    EXPECT_EQ(page.npc_point_x, CentreX(1, 4));

    page.MapKeyDown('a');
    // Right: Ctrl toggles a stone and clears the preset; plain clears the preset and keeps the kind.
    Click(4, 4, 1);
    EXPECT_FALSE(Cell(4, 4).preset);
    EXPECT_EQ(Cell(4, 4).kind, 3);
    EXPECT_FALSE(Cell(4, 4).stone);
    // Ctrl with the right button puts a stone on (5, 5) and drops its preset at the same time.
    Click(5, 5, 1, {kCtrl});
    EXPECT_TRUE(Cell(5, 5).stone);
    EXPECT_FALSE(Cell(5, 5).preset);
    // Middle: the chosen kind as a preset; "Random" (the kind count) a random kind without preset.
    page.selected_brick = 4;
    Click(6, 7, 2);
    EXPECT_TRUE(Cell(6, 7).preset);
    EXPECT_EQ(Cell(6, 7).kind, 4);
    page.selected_brick = kKinds;
    Click(6, 7, 2);
    EXPECT_FALSE(Cell(6, 7).preset);
    EXPECT_GE(Cell(6, 7).kind, 2);
    // Off the board nothing changes.
    const std::vector<editor_fake_brick> before = page.map_cells;
    // Pixel (5, 5) lies far left of the first cell centre (527, 392), so the mouse-up hits no cell
    // and every preset flag stays as it was.
    page.MapMouseUp(5, 5, 1, 1);
    EXPECT_EQ(page.map_cells.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(page.map_cells[i].preset, before[i].preset);
}

TEST_F(MapPagesTest, PatternCRecoloursThePresetsAndTheSaveWritesTheFirstPresetKind)
{
    WriteLevelFile(0, 8, PatternBoard(), PatternSection(5));
    StartEditor(1);
    editor_map_page& page = OpenPage(0);
    // 'c' advances selected_brick and gives every preset that kind. Starting from 3, the steps
    // give 4, 5, then 6 (= kKinds, "Random"), which leaves the presets at 5, and then wrap to 2,
    // skipping kinds 0 and 1.
    page.selected_brick = 3;
    struct Step
    {
        int selected;
        int preset_kind;
    };
    for (const Step& step : std::vector<Step>{{4, 4}, {5, 5}, {6, 5}, {2, 2}})
    {
        page.MapKeyDown('c');
        EXPECT_EQ(page.selected_brick, step.selected);
        EXPECT_EQ(Cell(4, 4).kind, step.preset_kind) << step.selected;
        EXPECT_EQ(Cell(5, 5).kind, step.preset_kind) << step.selected;
    }
    // Presets of kinds 4 and 2 in index order: the first gives the collect kind.
    Cell(4, 4).kind = 4;
    Save();
    config_handle level;
    level.open("content/level/level_000.xml");
    EXPECT_EQ(level.get_int("root/pattern/brick_collect_image_num"), 4);
    level.close();
    // Without presets the key keeps its value.
    Cell(4, 4).preset = false;
    Cell(5, 5).preset = false;
    Cell(4, 4).kind = 2;
    Save();
    level.open("content/level/level_000.xml");
    EXPECT_EQ(level.get_int("root/pattern/brick_collect_image_num"), 4);
}

TEST_F(MapPagesTest, PatternRoundTripGivesTheFieldTheSameHolesStonesAndTargets)
{
    WriteLevelFile(0, 8, PatternBoard(), PatternSection());
    StartEditor(1);
    editor_map_page& page = OpenPage(0);
    Click(6, 0, 0, {kAlt});  // a new hole
    Click(1, 1, 0, {kAlt});  // an old hole back
    Click(0, 2, 1, {kCtrl}); // a new stone
    Click(3, 3, 1, {kCtrl}); // the old stone gone
    page.selected_brick = 3;
    Click(2, 8, 2); // a new target
    Click(5, 5, 1); // an old target cleared
    page.MapKeyDown('s');
    Save();
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    std::vector<editor_fake_brick> edited = page.map_cells;
    // Freeing the page must release every picture it took, before the field build loads the same
    // files.
    page.MapFree();
    EXPECT_EQ(page.taken_image_count(), 0);

    // The field is built from the files just saved, with the same pictures registered and
    // generator seed 3. Its cells are then compared with the page's cells one to one.
    FieldDriver driver;
    std::vector<std::string> pictures = kPictures;
    for (const char* map : {"brick_map", "stone_map", "preset_map"})
        pictures.push_back(MapName(0, map));
    driver.RegisterPictures(pictures);
    driver.Seed(3);
    auto* field = driver.BuildWith<game_field_pattern>("content/level/level_000.xml", "content/level/common.xml", true);
    ASSERT_NE(field, nullptr);
    field->start_level();
    // The presets left are (4, 4) kind 3 (entry 32) and the new (2, 8) kind 3 (entry 58), so the
    // first in index order gives collect kind 3 and two targets.
    EXPECT_EQ(field->collect_kind, 3);
    EXPECT_EQ(field->centre_y, 1.0f);
    ASSERT_EQ(field->cells.size(), edited.size());
    int targets = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
    {
        EXPECT_EQ(field->cells[i].hole, edited[i].disabled) << i;
        EXPECT_EQ(field->cells[i].stone, edited[i].stone) << i;
        // A field cell has a target (target_kind of 0 or more) exactly where the page had a
        // preset.
        EXPECT_EQ(field->cells[i].target_kind >= 0, edited[i].preset) << i;
        targets += edited[i].preset ? 1 : 0;
    }
    EXPECT_EQ(targets, 2);
}

// ---- composition page

// 3 x 4 cells, a hole at (0, 0) and a stone at (2, 3): ten playable cells for nine pieces, so the deal
// leaves one cell empty. Victory pieces: cell k of the playable ones wants piece k - 1 (the first none).
Board CompositionBoard()
{
    // Entry 0 is a hole, entry 1 is open but partly disabled, and entry 11 (2, 3) is a stone,
    // which leaves entries 1..10 playable. Entries 2..10 get red 1..9, meaning victory pieces
    // 0..8.
    Board b(3, 4);
    b.at(b.brick, 0, 0) = kHole;
    b.at(b.brick, 1, 0) = kPartly;
    b.at(b.stone, 2, 3) = kStone;
    for (int i = 2; i < 11; ++i)
        b.preset[static_cast<std::size_t>(i)] = Red(i - 1);
    return b;
}

TEST_F(MapPagesTest, CompositionSampleDealsDifferAndTheSurplusIsSavedAsAHole)
{
    WriteLevelFile(1, 10, CompositionBoard(), CompositionSection());
    StartEditor(2);
    // With generator 0 seeded once, two openings in a row still draw different deals.
    RandomQ::SetRandomSeed(0, 5);
    std::vector<int> first;
    std::vector<int> second;
    for (std::vector<int>* deal : {&first, &second})
    {
        editor_map_page& page = OpenPage(1);
        ASSERT_EQ(page.map_cells.size(), 12u);
        for (const editor_fake_brick& cell : page.map_cells)
            deal->push_back(cell.disabled || cell.stone ? -1 : cell.kind);
        page.MapFree();
    }
    EXPECT_NE(first, second);
    // Index order: hole, then nine cells in a row from s0, then the surplus cell, then the stone.
    EXPECT_EQ(first[0], -1);
    EXPECT_EQ(first[10], -1) << "the tenth playable cell has no piece: it is marked empty";
    EXPECT_EQ(first[11], -1);
    // The nine pieces run in a row mod 9 from entry 1. For example, if first[1] is 4, entries 2..9
    // hold 5, 6, 7, 8, 0, 1, 2, 3, and the start is never piece 0.
    for (int k = 1; k < 9; ++k)
        EXPECT_EQ(first[static_cast<std::size_t>(k + 1)], (first[1] + k) % kPieces);
    EXPECT_NE(first[1], 0);

    editor_map_page& page = OpenPage(1);
    EXPECT_TRUE(Cell(1, 0).partly_disabled);
    // Victory pieces come from the preset's red byte minus one: (2, 0) has red 1 and gets piece 0,
    // and (1, 3), entry 10, has red 9 and gets piece 8.
    EXPECT_EQ(Cell(2, 0).victory_kind, 0);
    EXPECT_EQ(Cell(0, 0).victory_kind, 0) << "no preset value: piece 0";
    EXPECT_EQ(Cell(1, 3).victory_kind, 8);
    Save();
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    const std::vector<std::uint32_t> bricks = ReadPixels(MapName(1, "brick_map"));
    const std::vector<std::uint32_t> presets = ReadPixels(MapName(1, "preset_map"));
    ASSERT_EQ(bricks.size(), 12u);
    EXPECT_EQ(bricks[0], kHole);
    EXPECT_EQ(bricks[1], kPartly);
    // The playable cell that got no piece is written as a hole, while its victory piece 8 is still
    // saved as red 9.
    EXPECT_EQ(bricks[10], kHole) << "the surplus cell";
    EXPECT_EQ(presets[0], 0xFF010000u) << "red 1 for a cell that had no victory piece";
    EXPECT_EQ(presets[2], 0xFF010000u);
    EXPECT_EQ(presets[10], 0xFF090000u);
    (void)page;
}

TEST_F(MapPagesTest, CompositionSolveModeSwapsAnyTwoCellsAndBothWantTheirNewPieces)
{
    WriteLevelFile(1, 10, CompositionBoard(), CompositionSection());
    StartEditor(2);
    editor_map_page& page = OpenPage(1);
    // Both flags are cleared by hand, so the single 'x' below is known to turn the solve mode on.
    page.puzzle_solve_mode = false;
    page.view_solved_combo = false;
    page.MapKeyDown('x');
    ASSERT_TRUE(page.puzzle_solve_mode);
    // Copies are taken before the clicks, so the swap can be checked against each cell's old kind
    // and centre.
    const editor_fake_brick a = Cell(1, 1);
    const editor_fake_brick b = Cell(2, 2); // not a neighbour of (1, 1)
    Click(1, 1, 0);
    EXPECT_TRUE(Cell(1, 1).selected);
    Click(1, 1, 0);
    EXPECT_FALSE(Cell(1, 1).selected) << "a second click drops the selection";
    Click(1, 1, 0);
    // A click on the stone at (2, 3) neither swaps nor drops the selection on (1, 1).
    Click(2, 3, 0); // a stone: nothing
    EXPECT_TRUE(Cell(1, 1).selected);
    // (2, 2) is not a neighbour of (1, 1), yet the pair swaps pieces. Both victory pieces become
    // the new pieces while the centres and the GUI character point stay put.
    Click(2, 2, 0);
    EXPECT_EQ(Cell(1, 1).kind, b.kind);
    EXPECT_EQ(Cell(2, 2).kind, a.kind);
    EXPECT_EQ(Cell(1, 1).victory_kind, b.kind);
    EXPECT_EQ(Cell(2, 2).victory_kind, a.kind);
    EXPECT_EQ(Cell(1, 1).x, a.x) << "each cell keeps its own centre";
    EXPECT_EQ(Cell(2, 2).y, b.y);
    EXPECT_FALSE(Cell(1, 1).selected || Cell(2, 2).selected);
    // (0, 1) is entry 3 with red 2, so its victory piece is still 1.
    EXPECT_EQ(Cell(0, 1).victory_kind, 1) << "a cell never swapped keeps its map value";
    EXPECT_EQ(page.npc_point_x, 100) << "solve-mode clicks leave the NPC point";

    // Shown pieces: X then C shows the victory pieces; X alone keeps showing them.
    Cell(0, 1).kind = 5;
    // The comma operator draws the page first and then returns the RGB at the centre of (0, 1).
    const auto shown = [&] { return Draw(), Pixel(CentreX(0, 1), CentreY(1)); };
    // In the solve mode without the solved view, the cell shows its own piece, 5.
    EXPECT_TRUE(Near(shown(), PieceColour(5)));
    page.MapKeyDown('c');
    EXPECT_TRUE(page.view_solved_combo);
    EXPECT_TRUE(Near(shown(), PieceColour(1)));
    // Leaving the solve mode with 'x' keeps view_solved_combo set, so the victory piece 1 is still
    // shown.
    page.MapKeyDown('x');
    EXPECT_FALSE(page.puzzle_solve_mode);
    EXPECT_TRUE(Near(shown(), PieceColour(1)));
    page.MapKeyDown('c');
    EXPECT_TRUE(page.view_solved_combo) << "C does nothing outside the solve mode";
    // Random: every cell piece 0, empty cells and stones cleared, victory pieces kept.
    page.MapRandomize();
    for (const editor_fake_brick& cell : page.map_cells)
    {
        EXPECT_EQ(cell.kind, 0);
        EXPECT_FALSE(cell.disabled || cell.stone);
    }
    EXPECT_EQ(Cell(1, 1).victory_kind, b.kind);
    EXPECT_EQ(Cell(0, 1).victory_kind, 1);
    page.view_solved_combo = false;
}

TEST_F(MapPagesTest, CompositionVictoryPieceOverTheRedByteKeepsTheOldPresetMapAndSaysWhy)
{
    WriteLevelFile(1, 10, CompositionBoard(), CompositionSection());
    StartEditor(2);
    OpenPage(1);
    const std::string old_preset = TestSupport::ReadFile(MapName(1, "preset_map"));
    // Victory piece 255 would need red byte 256, which a pixel cannot hold. The save reports the
    // value once, leaves the preset file unchanged byte for byte, and still writes the brick map
    // with (1, 1), entry 4, as a hole.
    Cell(1, 2).victory_kind = 255;
    Cell(1, 1).disabled = true;
    Save();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("255"), std::string::npos) << Messages()[0];
    EXPECT_EQ(TestSupport::ReadFile(MapName(1, "preset_map")), old_preset);
    EXPECT_EQ(ReadPixels(MapName(1, "brick_map"))[4], kHole) << "the rest of the page is saved";
}

TEST_F(MapPagesTest, CompositionPieceThatDoesNotLoadIsReportedOnceAndShowsNoPiece)
{
    WriteLevelFile(1, 10, CompositionBoard(), CompositionSection());
    // The piece file is removed after the level is written but before the editor starts, so piece
    // 4 stays registered by name while its file is missing.
    std::filesystem::remove("content/mp/piece_4.png");
    StartEditor(2);
    // Start-up messages are cleared first, so exactly one report must come from opening the page.
    Messages().clear();
    OpenPage(1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Can't load puzzle image 4 in Editor_t::CompositionMapInit");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            if (!Cell(x, y).disabled && !Cell(x, y).stone)
            {
                // Each playable cell is drawn anew. A kind-4 cell must not look like piece 4, and
                // every other cell must show its own piece's colour.
                Draw();
                const std::uint32_t at = Pixel(CentreX(x, y), CentreY(y));
                if (Cell(x, y).kind == 4)
                {
                    EXPECT_FALSE(Near(at, PieceColour(4)));
                }
                else
                {
                    EXPECT_TRUE(Near(at, PieceColour(Cell(x, y).kind))) << x << "," << y;
                }
            }
}

TEST_F(MapPagesTest, CompositionRoundTripGivesTheFieldThePageVictoryPieces)
{
    WriteLevelFile(1, 10, CompositionBoard(), CompositionSection());
    StartEditor(2);
    editor_map_page& page = OpenPage(1);
    // The solve mode is set directly. In it, Alt with the left button toggles holes, and plain
    // clicks select and swap pieces.
    page.puzzle_solve_mode = true;
    // Undo the deal's surplus hole and make a new one elsewhere, then swap two pairs.
    Click(0, 3, 0, {kAlt});
    Click(2, 0, 0, {kAlt});
    // Two swaps in turn: (0, 1) with (2, 1), then (1, 2) with (0, 2).
    Click(0, 1, 0);
    Click(2, 1, 0);
    Click(1, 2, 0);
    Click(0, 2, 0);
    Save();
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    // The cells are copied before MapFree, so the field built from the saved files can be compared
    // with them.
    const std::vector<editor_fake_brick> edited = page.map_cells;
    page.MapFree();
    page.puzzle_solve_mode = false;

    FieldDriver driver;
    std::vector<std::string> pictures = kPictures;
    for (const char* map : {"brick_map", "stone_map", "preset_map"})
        pictures.push_back(MapName(1, map));
    driver.RegisterPictures(pictures);
    driver.Seed(4);
    auto* field =
        driver.BuildWith<game_field_composition>("content/level/level_001.xml", "content/level/common.xml", true);
    ASSERT_NE(field, nullptr);
    field->start_level();
    ASSERT_EQ(field->cells.size(), edited.size());
    for (std::size_t i = 0; i < edited.size(); ++i)
    {
        // The field's empty cells must match the page's disabled cells. Only playable cells are
        // compared for their target against the page's victory piece.
        EXPECT_EQ(field->cells[i].empty, edited[i].disabled) << i;
        EXPECT_EQ(field->cells[i].stone, edited[i].stone) << i;
        if (!edited[i].disabled && !edited[i].stone)
        {
            EXPECT_EQ(field->cells[i].target, edited[i].victory_kind) << i;
        }
    }
}

// ---- turn-catch page

// 7 x 12 with a ring of disabled cells, a stone, and a partly disabled cell inside.
Board TurnCatchBoard()
{
    // The ring is column 0, column 6, rows 0..1 and rows 10..11, all holes.
    Board b(7, 12);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (x == 0 || y < 2 || x == b.w - 1 || y >= b.h - 2)
                b.at(b.brick, x, y) = kHole;
    b.at(b.brick, 3, 4) = kPartly;
    b.at(b.stone, 4, 6) = kStone;
    return b;
}

TEST_F(MapPagesTest, TurnCatchToolsNeedTheirModifiers)
{
    WriteLevelFile(2, 11, TurnCatchBoard(), TurnCatchSection(3, 6), "");
    Editor& editor = StartEditor(3);
    // The table's height of 20 does not change the board, which stays at the maps' 84 cells.
    editor.SetValue(2, editor.FindRow("root/chain_match/height"), "20");
    editor_map_page& page = OpenPage(2);
    ASSERT_EQ(page.map_cells.size(), 84u);
    EXPECT_TRUE(Cell(0, 0).disabled);
    EXPECT_TRUE(Cell(3, 4).partly_disabled);
    EXPECT_TRUE(Cell(4, 6).stone);
    struct Case
    {
        int button;
        std::vector<int> keys;
        bool disabled, stone;
    };
    // Only Alt with the left button disables the cell, and only Ctrl with the right button adds a
    // stone. The middle button with Alt and Ctrl does neither, and every right click clears the
    // preset.
    const std::vector<Case> cases = {
        {0, {}, false, false},     {0, {kCtrl}, false, false}, {0, {kAlt}, true, false},         {1, {}, false, false},
        {1, {kAlt}, false, false}, {1, {kCtrl}, false, true},  {2, {kAlt, kCtrl}, false, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh cell that keeps only its centre (the first two members, x
        // and y) and is then given a preset.
        Cell(2, 5) = editor_fake_brick{Cell(2, 5).x, Cell(2, 5).y};
        Cell(2, 5).preset = true;
        Click(2, 5, c.button, c.keys);
        EXPECT_EQ(Cell(2, 5).disabled, c.disabled) << c.button << " " << c.keys.size();
        EXPECT_EQ(Cell(2, 5).stone, c.stone) << c.button << " " << c.keys.size();
        EXPECT_EQ(Cell(2, 5).preset, c.button != 1) << "a right click clears the preset";
    }
    // A disabled cell with a stone is drawn only as disabled: red over white, no stone colour.
    Cell(4, 6).disabled = true;
    Draw();
    // Sampled 5 right and 2 below the centre of (4, 6): the pixel must not be the stone picture's
    // colour 0x806040, and its red byte must exceed its blue byte.
    const std::uint32_t at = Pixel(CentreX(4, 6) + 5, CentreY(6) + 2);
    EXPECT_NE(at, 0x806040u);
    EXPECT_GT((at >> 16) & 0xFF, at & 0xFF) << std::hex << at;
}

TEST_F(MapPagesTest, TurnCatchSaveWithoutEditsRewritesBothMapsAndTheLevelFile)
{
    Board board = TurnCatchBoard();
    WriteLevelFile(2, 11, board, TurnCatchSection(3, 6), "");
    // Maps larger than the board and a level file in a layout of its own: a save makes them the page's.
    WritePixels(MapName(2, "brick_map"), 8, 13, std::vector<std::uint32_t>(8 * 13, kOpen));
    WritePixels(MapName(2, "stone_map"), 8, 13, std::vector<std::uint32_t>(8 * 13, kNoStone));
    std::string text = TestSupport::ReadFile("content/level/level_002.xml");
    // Extra white space before chain_match gives the file a layout of its own, so a save that
    // rewrites the file must change its text.
    text.insert(text.find("<chain_match"), "\n\n    ");
    TestSupport::WriteFile("content/level/level_002.xml", text);
    StartEditor(3);
    OpenPage(2);
    Save();
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    int w = 0;
    int h = 0;
    EXPECT_EQ(ReadPixels(MapName(2, "brick_map"), &w, &h).size(), 84u);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(ReadPixels(MapName(2, "stone_map")).size(), 84u);
    EXPECT_NE(TestSupport::ReadFile("content/level/level_002.xml"), text);
}

TEST_F(MapPagesTest, TurnCatchRoundTripGivesTheFieldTheSameClosedCellsStonesAndRim)
{
    WriteLevelFile(2, 11, TurnCatchBoard(), TurnCatchSection(3, 6), "");
    StartEditor(3);
    editor_map_page& page = OpenPage(2);
    // Alt with the left button toggles disabled: (1, 5) opens a cell in the ring's left column,
    // and (3, 8) closes a cell inside.
    Click(1, 5, 0, {kAlt}); // opens a notch in the ring's playing edge
    Click(3, 8, 0, {kAlt}); // a closed cell inside
    // Ctrl with the right button removes the stone at (4, 6) and adds one at (2, 9).
    Click(4, 6, 1, {kCtrl});
    Click(2, 9, 1, {kCtrl});
    Save();
    ASSERT_TRUE(Messages().empty()) << Messages().front();
    const std::vector<editor_fake_brick> edited = page.map_cells;
    // The rim: playing cells (not closed, no stone) with a closed neighbour on the board.
    std::vector<bool> rim(edited.size(), false);
    for (int y = 0; y < page.map_height; ++y)
        for (int x = 0; x < page.map_width; ++x)
        {
            const editor_fake_brick& cell = edited[static_cast<std::size_t>(x + 7 * y)];
            if (cell.disabled || cell.stone)
                continue;
            for (int d = 0; d < 6; ++d)
            {
                int nx = 0;
                int ny = 0;
                // MapCellNeighbour gives the on-board neighbour in direction d and returns false
                // when that neighbour would lie off the board.
                if (page.MapCellNeighbour(d, x, y, &nx, &ny) && edited[static_cast<std::size_t>(nx + 7 * ny)].disabled)
                    rim[static_cast<std::size_t>(x + 7 * y)] = true;
            }
        }
    page.MapFree();

    FieldDriver driver;
    std::vector<std::string> pictures = kPictures;
    // Class 11 writes no preset map, so only the brick and stone maps are registered for the field
    // build.
    for (const char* map : {"brick_map", "stone_map"})
        pictures.push_back(MapName(2, map));
    driver.RegisterPictures(pictures);
    driver.Seed(2);
    auto* field =
        driver.BuildWith<game_field_turn_catch>("content/level/level_002.xml", "content/level/common.xml", true);
    ASSERT_NE(field, nullptr);
    field->start_level();
    ASSERT_EQ(field->cells.size(), edited.size());
    int rim_cells = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
    {
        EXPECT_EQ(field->cells[i].disabled != 0, edited[i].disabled) << i;
        EXPECT_EQ(field->cells[i].stone != 0, edited[i].stone) << i;
        // The field's edge flag must match the rim worked out from the page's cells, and more than
        // ten such cells must exist.
        EXPECT_EQ(field->cells[i].edge != 0, rim[i]) << i;
        rim_cells += rim[i] ? 1 : 0;
    }
    EXPECT_GT(rim_cells, 10);
}

} // namespace
