// The composition field driven headless: the deal and the cell maps as tables, play through the pointer
// (clicks, drags, the gate, the hint, the victory), the bot, and pixel probes of the draw.
//
// The fixture board is 3 cells across and 4 half rows down with kern 40 x 32 at the screen's centre: cell
// (x, y) is centred on (527 + 60x +- 15, 392 + 16y), neighbours are 34 pixels apart (the same column two half
// rows away, or the next half row), and the hit mask is the whole 40 x 32 box.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/composition_bot.hpp"
#include "tests/game/shell/shell_test_host.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Each piece picture, and the under picture, matches the kern of 40 x 32, so one piece fills one
// cell's box.
constexpr int kPieceW = 40;
constexpr int kPieceH = 32;
const char* const kLevel = "compo_level.xml";
const char* const kCommon = "compo_common.xml";

// The leading space lets attributes be concatenated straight onto a tag name.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// Piece m is one colour: red 40 + 15m, green 100, blue 60.
std::uint32_t PieceColour(int m)
{
    // For example m = 2 gives red 70, so 0xFF46643C.
    return 0xFF000000u | static_cast<std::uint32_t>(40 + 15 * m) << 16 | 100u << 8 | 60u;
}

// pixels must hold w * h entries, row by row.
void WriteMap(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = pixels[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Red r in an opaque pixel: the preset map's target r - 1.
std::uint32_t Red(int r)
{
    // Red(1) marks target 0; Red(0) gives no target.
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16;
}

struct CompoLevel
{
    int width = 3;
    int height = 4;
    // The piece count also bounds which preset reds become targets.
    int pieces = 12; // puzzle_pieces_qty; files 0..pieces-1 are written unless listed in missing
    std::vector<int> missing;
    std::string prefix = "content/pc/piece_";
    std::vector<std::uint32_t> brick; // width x height pixels; empty: no map
    std::vector<std::uint32_t> stone;
    // With the default, cell k's target is piece k.
    std::vector<std::uint32_t> preset; // empty: targets in index order (red k + 1 on cell k)
    int npcs = 1;
    // Only record 0 can have the spline; the others get an empty path.
    bool path = false; // record 0 walks a path spline first
    float walk_speed = 0.5f;
    float exchange_speed = 5.0f;
    float hint_speed = 0.1f;
    float hint_pause = 20.0f;
    std::string tutorials; // children of the common file's root
    std::string tutorial_flags;
    bool victory_effect = true;
};

class CompositionTest : public LogFileTest
{
protected:
    // Writes the pictures every level shares and a two-point walk spline for record 0.
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<FieldDriver>();
        WritePng("content/pc/under.png", kPieceW, kPieceH, 0xFFFFFFFF);
        WritePng("content/pc/stone.png", 20, 20, 0xFF808080);
        WritePng("content/pc/marker.png", 8, 8, 0xFF0000FF);
        WritePng("content/pc/body.png", 8, 8, 0xFFFF00FF);
        WritePng("content/pc/exit.png", 8, 8, 0xFFFFFF00);
        TestSupport::WriteFile("content/pc/walk.xml",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline><spline_params "
                               "type=\"points_array\"/><points><p x=\"-400\" y=\"-200\" z=\"0\"/><p x=\"-300\" "
                               "y=\"-200\" z=\"0\"/></points></spline></spline_editor>\n");
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    // start = false lets a test reseed before start_level. A prefix outside content/ writes one
    // dummy picture instead of files at that path.
    game_field_composition* Build(const CompoLevel& s, bool start = true)
    {
        const auto f = [](float v) { return std::to_string(v); };
        const auto n = [](int v) { return std::to_string(v); };
        for (int m = 0; m < s.pieces; ++m)
            if (std::find(s.missing.begin(), s.missing.end(), m) == s.missing.end())
                WritePng(s.prefix.rfind("content/", 0) == 0 ? s.prefix + n(m) + ".png" : "content/pc/x.png", kPieceW,
                         kPieceH, PieceColour(m));
        std::vector<std::string> pictures = {"content/pc/under.png", "content/pc/stone.png", "content/pc/marker.png",
                                             "content/pc/body.png", "content/pc/exit.png"};
        std::string maps;
        // Each non-empty map is written at the board's size, registered as a picture and named on
        // the level's chain_match; an empty one is left out.
        const auto map = [&](const char* key, const std::string& file, const std::vector<std::uint32_t>& pixels)
        {
            if (pixels.empty())
                return;
            WriteMap(file, s.width, s.height, pixels);
            pictures.push_back(file);
            maps += Attr(key, file);
        };
        std::vector<std::uint32_t> preset = s.preset;
        if (preset.empty())
            for (int i = 0; i < s.width * s.height; ++i)
                preset.push_back(Red(i + 1));
        map("brick_map", "content/pc/brick.png", s.brick);
        map("stone_map", "content/pc/stone_map.png", s.stone);
        map("preset_map", "content/pc/preset.png", preset);
        mDriver->RegisterPictures(pictures);
        if (s.victory_effect)
            mDriver->host.collections.insert("content/pc/victory.col");

        std::string records;
        // Record i stands at (100 + 50i, 600), so record 0 is at (100, 600) and record 1 at (150,
        // 600); the common file gives kinds for records 0 to 2.
        for (int i = 0; i < s.npcs; ++i)
            records += "<npc_" + n(i) + Attr("id", n(i)) + Attr("x", n(100 + 50 * i)) + Attr("y", "600") + ">" +
                       (i == 0 && s.path ? "<path qty=\"1\" spline_0=\"content/pc/walk.xml\"/>" : "<path qty=\"0\"/>") +
                       "</npc_" + n(i) + ">";
        const std::string kind = Attr("image", "content/pc/body.png") + Attr("image_cast", "content/pc/body.png");
        FieldDriver::WriteXml(
            kCommon, "",
            "<chain_match" + Attr("gui_establish_npc_id", "0") + Attr("autohint_image", "content/pc/marker.png") +
                "><npc_objects" + Attr("npc_walk_speed", f(s.walk_speed)) + Attr("npc_angle_speed", "360") +
                Attr("npc_idle_rand_delay", "300") + "><npc_0" + kind + "/><npc_1" + kind + "/><npc_2" + kind +
                "/></npc_objects><bricks" + Attr("under_image", "content/pc/under.png") +
                Attr("stone_image", "content/pc/stone.png") + "/></chain_match><pattern" +
                Attr("brick_exchange_speed", f(s.exchange_speed)) + "/><composition" +
                Attr("victory_ps", "content/pc/victory.col") + Attr("hint_perc_speed", f(s.hint_speed)) +
                Attr("hint_show_pause", f(s.hint_pause)) + "/><time_of_day" + Attr("qty", "1") +
                Attr("tod_speed", "0.01") + "><t_0" + Attr("r", "1") + Attr("g", "1") + Attr("b", "1") +
                Attr("lightmaps_alpha", "0") + "/></time_of_day>" + s.tutorials);
        FieldDriver::WriteXml(
            kLevel, Attr("m_class_type", "10") + Attr("m_next_level", "next.xml") + Attr("lose_time", "100000"),
            "<chain_match" + Attr("width", n(s.width)) + Attr("height", n(s.height)) + Attr("center_sx", "0") +
                Attr("center_sy", "0") + maps + "><npc" + Attr("qty", n(s.npcs)) + ">" + records +
                "</npc></chain_match><composition" + Attr("kern_w", n(kPieceW)) + Attr("kern_h", n(kPieceH)) +
                Attr("puzzle_pieces_qty", n(s.pieces)) + Attr("puzzle_piece_prefix", s.prefix) +
                Attr("exit_point_x", "900") + Attr("exit_point_y", "600") +
                Attr("exit_point_image", "content/pc/exit.png") + "/>" + s.tutorial_flags);
        // Seed 11 is set before the build, so a test that starts at once always gets the same
        // deal.
        mDriver->Seed(11);
        mField = mDriver->BuildWith<game_field_composition>(kLevel, kCommon, true);
        if (mField != nullptr && start)
            mField->start_level();
        return mField;
    }
    // Built, in place and past the gate: pieces can be touched.
    game_field_composition& Playing(const CompoLevel& s = CompoLevel())
    {
        Build(s);
        EXPECT_NE(mField, nullptr);
        // The gate needs the board established and the first record's path finished, within 500
        // steps.
        EXPECT_TRUE(mDriver->RunUntil([&] { return mField->established && mField->lead_finished_paths(); }, 500));
        return *mField;
    }
    // Odd half rows shift 30 pixels right: cell (1, 1) is at x 527 + 60 + 30 = 617.
    [[nodiscard]] static float CentreX(int x, int y) { return 527.0f + 60.0f * x + ((y % 2) != 0 ? 30.0f : 0.0f); }
    [[nodiscard]] static float CentreY(int y) { return 392.0f + 16.0f * y; }
    void Click(int x, int y)
    {
        mDriver->MoveTo(CentreX(x, y), CentreY(y));
        mDriver->Press(CentreX(x, y), CentreY(y));
        mDriver->Release(CentreX(x, y), CentreY(y));
    }
    [[nodiscard]] int Piece(int x, int y) const { return mField->cell(x, y).piece; }
    [[nodiscard]] int Sounds(int id) const { return mDriver->host.SoundCount(id); }
    // Until no piece slides (piece_moving only follows the next update).
    void Settle()
    {
        // Runs at most 200 steps, so a slide that never ends does not hang the test.
        mDriver->RunUntil(
            [&]
            {
                return std::none_of(mField->cells.begin(), mField->cells.end(),
                                    [](const brick_composition& c) { return c.slide > 0.0f; });
            },
            200);
    }
    // The drawn screen.
    std::unique_ptr<Kest::MemoryImage> Screen()
    {
        auto screen = std::make_unique<Kest::MemoryImage>(nullptr);
        screen->Create(1024, 768);
        Kest::Graphics g(screen.get());
        mField->draw(&g);
        return screen;
    }
    static std::uint32_t At(Kest::MemoryImage& image, float x, float y)
    {
        // Coordinates are truncated, and the alpha byte is dropped so only the colour is compared.
        return image.GetBits()[static_cast<int>(y) * 1024 + static_cast<int>(x)] & 0xFFFFFFu;
    }
    // Every channel within a few steps: the renderer's modulation by a white tint rounds down.
    static bool Near(std::uint32_t a, std::uint32_t b)
    {
        // Alpha is not compared; red, green and blue may each differ by up to 4.
        for (const int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4)
                return false;
        return true;
    }

    std::unique_ptr<FieldDriver> mDriver;
    game_field_composition* mField = nullptr;
};

// ---- Tables --------------------------------------------------------------------------------------------

TEST_F(CompositionTest, TheDealGivesTheKthPlayableCellPieceS0PlusKAndEmptiesTheSurplus)
{
    constexpr std::uint32_t open = 0xFFFFFF00u;
    // Only the red byte decides: red 0 makes the cell empty whatever the other bytes are.
    constexpr std::uint32_t hole = 0x0000FF00u; // red 0: empty, whatever the other bytes
    struct Case
    {
        const char* name;
        int pieces;
        std::vector<std::uint32_t> brick; // empty: every cell open
        std::vector<std::uint32_t> stone;
        int dealt; // cells holding a piece after the deal
    };
    std::vector<std::uint32_t> two_holes(12, open);
    two_holes[0] = hole;
    two_holes[5] = hole;
    // Only exact white marks a stone, so cell 3 alone is stone.
    std::vector<std::uint32_t> stones(12, 0xFFFFFFFEu); // one below white: no stone
    stones[3] = 0xFFFFFFFFu;
    // Two holes and one stone leave 12 - 3 = 9 playable cells for 9 pieces. With 14 pieces only 12
    // cells exist, and with 0 pieces every cell is empty.
    const std::vector<Case> cases = {
        {"as many cells as pieces", 12, {}, {}, 12},
        {"more cells than pieces: the surplus is empty", 8, {}, {}, 8},
        {"holes and a stone take no piece", 9, two_holes, stones, 9},
        {"fewer cells than pieces", 14, {}, {}, 12},
        {"one piece", 1, {}, {}, 1},
        {"no pieces", 0, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        for (const std::uint32_t seed : {1u, 2u, 3u})
        {
            CompoLevel s;
            s.pieces = c.pieces;
            s.brick = c.brick;
            s.stone = c.stone;
            ASSERT_NE(Build(s, false), nullptr) << c.name;
            mDriver->Seed(seed);
            mField->start_level();
            int k = 0;
            int s0 = -1;
            int stones_seen = 0;
            for (const brick_composition& cell : mField->cells)
            {
                stones_seen += cell.stone ? 1 : 0;
                if (cell.empty || cell.stone)
                    continue;
                if (s0 < 0)
                    s0 = cell.piece;
                // The k-th playable cell holds piece (s0 + k) mod n. With no pieces no cell is
                // playable, so this modulo is never reached.
                EXPECT_EQ(cell.piece, (s0 + k) % c.pieces) << c.name << " playable cell " << k;
                ++k;
            }
            EXPECT_EQ(k, c.dealt) << c.name;
            EXPECT_EQ(stones_seen, c.stone.empty() ? 0 : 1) << c.name;
            if (c.pieces > 1)
            {
                // For n > 1, s0 is from 1 to n - 1, so the k-th playable cell never gets piece k.
                EXPECT_TRUE(s0 >= 1 && s0 <= c.pieces - 1) << c.name << ": no piece starts in place, s0 " << s0;
            }
            if (c.pieces == 1)
            {
                EXPECT_EQ(s0, 0) << c.name;
            }
            if (!c.brick.empty())
            {
                // Holes at indices 0 and 5 are cells (0, 0) and (2, 1) on a board 3 wide.
                EXPECT_TRUE(mField->cell(0, 0).empty && mField->cell(2, 1).empty) << "0x0000FF00 is red 0";
            }
        }
    }
}

TEST_F(CompositionTest, TargetsAreRedMinusOneAndNoneOutsideOneToN)
{
    CompoLevel s;
    s.pieces = 4;
    s.preset = std::vector<std::uint32_t>(12, Red(0));
    s.preset[1] = Red(1);
    s.preset[2] = Red(4);
    // Red 5 is above the 4 pieces, so the cell gets no target; red 4 gives target 3 and red 1
    // gives target 0.
    s.preset[3] = Red(5);      // n + 1: no target
    // Alpha is ignored: red byte 3 still gives target 2.
    s.preset[4] = 0x0003FFFFu; // red 3 with alpha 0 still counts
    ASSERT_NE(Build(s), nullptr);
    const std::vector<int> expected = {-1, 0, 3, -1, 2, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(mField->cells[static_cast<std::size_t>(i)].target, expected[static_cast<std::size_t>(i)]) << i;
}

TEST_F(CompositionTest, AMissingPieceKeepsItsIndexIsLoggedAndIsNotDrawn)
{
    CompoLevel s;
    s.missing = {2};
    game_field_composition& field = Playing(s);
    ASSERT_EQ(field.piece_images.size(), 12u);
    EXPECT_EQ(field.piece_images[2], nullptr);
    EXPECT_NE(field.piece_images[3], nullptr);
    EXPECT_EQ(CountLogged("Can't load puzzle image 2 in game_field_composition"), 1);
    const std::vector<std::string>& loads = mDriver->host.display_image_loads;
    // The missing piece's load is still attempted, so all 12 loads are listed in index order.
    ASSERT_EQ(loads.size(), 12u);
    EXPECT_EQ(loads[5], "content/pc/piece_5.png");

    // Piece 2 still plays: it lies on its cell, which shows no piece colour.
    int cell_of_2 = -1;
    for (int i = 0; i < field.cell_count(); ++i)
        if (field.cells[static_cast<std::size_t>(i)].piece == 2)
            cell_of_2 = i;
    ASSERT_GE(cell_of_2, 0);
    const auto screen = Screen();
    const brick_composition& c = field.cells[static_cast<std::size_t>(cell_of_2)];
    // Nothing is drawn at the centre of the cell holding the unloaded piece.
    EXPECT_EQ(At(*screen, c.x, c.y), 0u);
    const brick_composition& other = field.cells[static_cast<std::size_t>((cell_of_2 + 1) % 12)];
    EXPECT_TRUE(Near(At(*screen, other.x, other.y), PieceColour(other.piece)));
}

TEST_F(CompositionTest, APiecePrefixOutsideContentLoadsNothingWithOneLine)
{
    // Absolute paths, a climb out of content/ with either slash, and a prefix without the content/
    // root are all refused.
    for (const std::string prefix : {"/tmp/piece_", "content/../piece_", "content/pc/..\\..\\piece_", "pc/piece_"})
    {
        CompoLevel s;
        s.prefix = prefix;
        mDriver->host.display_image_loads.clear();
        ASSERT_NE(Build(s), nullptr) << prefix;
        EXPECT_TRUE(mDriver->host.display_image_loads.empty()) << prefix;
        EXPECT_EQ(mField->piece_images.size(), 12u) << prefix << ": the indices stay, all empty";
        EXPECT_EQ(CountLogged("Puzzle piece prefix \"" + prefix + "\""), 1) << prefix;
    }
}

TEST_F(CompositionTest, APieceCountBeyondWhatAPresetMapCanPlaceIsCutWithOneLine)
{
    // A level asking for two billion pieces once tried to load every one of them.
    struct count_case
    {
        const char* attribute; // empty: no puzzle_pieces_qty
        int wanted;
        const char* line; // the count's one log line after its key, empty for none
    };
    // Each count line starts with the file name and the attribute's path.
    const std::string key = "count.xml: root/composition/puzzle_pieces_qty ";
    // The count is clamped to 0..255: no attribute gives 0 silently, and a value that is changed
    // logs exactly one line.
    for (const count_case c : {count_case{"", 0, ""},
                               {"-5", 0, "is -5; read as 0 (at most 255)"},
                               {"12", 12, ""},
                               {"255", 255, ""},
                               {"256", 255, "is 256; only the first 255 are read"},
                               {"2000000000", 255, "is 2000000000; only the first 255 are read"}})
    {
        TestSupport::WriteFile(
            "count.xml",
            std::string("<?xml version=\"1.0\"?>\n<root><composition") +
                (c.attribute[0] != '\0' ? std::string(" puzzle_pieces_qty=\"") + c.attribute + "\"" : std::string()) +
                "/></root>\n");
        config_handle level;
        level.open("count.xml");
        const int before = CountLogged(key);
        const int before_line = c.line[0] != '\0' ? CountLogged(key + c.line) : 0;
        EXPECT_EQ(game_field_composition::wanted_pieces(level), c.wanted) << c.attribute;
        EXPECT_EQ(CountLogged(key) - before, c.line[0] != '\0' ? 1 : 0) << c.attribute;
        if (c.line[0] != '\0')
        {
            EXPECT_EQ(CountLogged(key + c.line) - before_line, 1) << c.attribute;
        }
    }

    // The field loads pieces 0..254 only, and says so once.
    CompoLevel s;
    s.pieces = 256;
    const std::string bound = "root/composition/puzzle_pieces_qty is 256; only the first 255 are read";
    const int said = CountLogged(bound);
    ASSERT_NE(Build(s), nullptr);
    // With 256 asked, only pieces 0 to 254 are loaded.
    EXPECT_EQ(mField->piece_images.size(), 255u);
    EXPECT_EQ(mDriver->host.display_image_loads.size(), 255u);
    EXPECT_EQ(mDriver->host.display_image_loads.back(), "content/pc/piece_254.png");
    EXPECT_EQ(CountLogged(bound) - said, 1);
}

TEST_F(CompositionTest, StartLevelAfterTheVictoryHasStartedChangesNothing)
{
    game_field_composition& field = Playing();
    field.force_victory();
    field.check_victory();
    ASSERT_TRUE(field.victory_started);
    std::vector<int> before;
    for (const brick_composition& c : field.cells)
        before.push_back(c.piece);
    // A different seed would change the deal if start_level dealt again.
    mDriver->Seed(99);
    field.start_level();
    for (int i = 0; i < field.cell_count(); ++i)
        EXPECT_EQ(field.cells[static_cast<std::size_t>(i)].piece, before[static_cast<std::size_t>(i)]);
}

TEST_F(CompositionTest, NeighboursUseTheAnalyticDistanceAlsoOnOneHalfRow)
{
    CompoLevel s;
    s.height = 1;
    s.pieces = 3;
    s.preset = {Red(1), Red(2), Red(3)};
    ASSERT_NE(Build(s), nullptr);
    // The same column two half rows away is 32 pixels off, and the next half row is sqrt(30^2 +
    // 16^2) = 34 away; cells in one half row are 60 apart, so they are not neighbours.
    EXPECT_FLOAT_EQ(mField->exchanger.distance(), std::sqrt(30.0f * 30.0f + 16.0f * 16.0f));
    EXPECT_FALSE(mField->are_neighbours(0, 1)) << "60 pixels apart in one half row";
}

// ---- Play ------------------------------------------------------------------------------------------------

TEST_F(CompositionTest, ClicksSelectDeselectMoveTheSelectionAndExchangeNeighbours)
{
    game_field_composition& field = Playing();
    Click(0, 0);
    EXPECT_TRUE(field.cell(0, 0).selected);
    // Sound 157 is counted on each selection; a deselection adds none.
    EXPECT_EQ(Sounds(157), 1);
    Click(0, 0);
    EXPECT_FALSE(field.cell(0, 0).selected);
    EXPECT_EQ(Sounds(157), 1) << "a deselection is silent";

    Click(0, 0);
    Click(2, 2); // not a neighbour: the selection moves
    EXPECT_FALSE(field.cell(0, 0).selected);
    EXPECT_TRUE(field.cell(2, 2).selected);
    EXPECT_EQ(Sounds(157), 3);

    const int a = Piece(2, 2);
    const int b = Piece(1, 1);
    // (2, 2) is at (647, 424) and (1, 1) at (617, 408): 30 across and 16 down, 34 apart.
    Click(1, 1); // (1, 1) is the next half row: a neighbour
    EXPECT_EQ(Piece(2, 2), b);
    EXPECT_EQ(Piece(1, 1), a);
    EXPECT_EQ(Sounds(158), 1);
    for (const brick_composition& c : field.cells)
        EXPECT_FALSE(c.selected);
    // Cell (2, 2) is index 8, and the default preset makes that its target.
    EXPECT_EQ(field.cell(2, 2).target, 2 + 3 * 2) << "the target stays with its cell";
    EXPECT_GT(field.cell(2, 2).slide, 30.0f);

    // A click on a neighbour of the selection whose piece still slides: nothing moves, nothing stays selected.
    Settle();
    // Index 1 is (1, 0) at (587, 392) and index 3 is (0, 1) at (557, 408), 34 apart.
    field.exchange_pieces(1, field.width); // (1, 0) and (0, 1) are neighbours: both now slide
    ASSERT_TRUE(field.cell(0, 1).sliding());
    Click(0, 0);
    ASSERT_TRUE(field.cell(0, 0).selected);
    const int before = Piece(0, 1);
    field.click_piece(0, 1); // the pointer cannot hover it while it slides
    EXPECT_EQ(Piece(0, 1), before);
    for (const brick_composition& c : field.cells)
        EXPECT_FALSE(c.selected);
}

TEST_F(CompositionTest, ADragCarriesOnePieceOnOneNeighbourAtATime)
{
    Playing();
    const int carried = Piece(0, 0);
    mDriver->MoveTo(CentreX(0, 0), CentreY(0));
    mDriver->Press(CentreX(0, 0), CentreY(0));
    // (0, 1) is the next half row of (0, 0), so the move swaps the carried piece into it.
    mDriver->MoveTo(CentreX(0, 1), CentreY(1));
    EXPECT_EQ(Piece(0, 1), carried);
    // Still sliding: a move on exchanges nothing.
    mDriver->MoveTo(CentreX(0, 3), CentreY(3));
    EXPECT_EQ(Piece(0, 1), carried);
    Settle();
    // (0, 3) is two half rows below (0, 1), 32 pixels away, so once the slide ends the same move
    // carries the piece on.
    mDriver->MoveTo(CentreX(0, 3), CentreY(3));
    EXPECT_EQ(Piece(0, 3), carried);
    // One exchange sound (158) for each of the two steps of the drag.
    EXPECT_EQ(Sounds(158), 2);
    Settle();
    mDriver->Release(CentreX(0, 3), CentreY(3));
    mDriver->Step();
    mDriver->MoveTo(CentreX(0, 2), CentreY(2));
    EXPECT_EQ(Piece(0, 3), carried) << "after the release a move exchanges nothing";
}

TEST_F(CompositionTest, NothingIsHoveredBeforeTheFirstRecordHasWalkedItsPathNorWithoutRecords)
{
    CompoLevel s;
    s.path = true;
    // A slow walk keeps record 0 on its path long enough to test hovering before the gate.
    s.walk_speed = 0.05f;
    ASSERT_NE(Build(s), nullptr);
    mDriver->Step();
    ASSERT_TRUE(mField->established);
    mDriver->MoveTo(CentreX(1, 1), CentreY(1));
    EXPECT_FALSE(mField->cell(1, 1).hovered);
    ASSERT_TRUE(mDriver->RunUntil([&] { return mField->lead_finished_paths(); }, 3000));
    EXPECT_EQ(mField->npcs.front().path_index, 0);
    mDriver->MoveTo(CentreX(1, 1), CentreY(1));
    EXPECT_TRUE(mField->cell(1, 1).hovered);

    // With no records the gate never opens, so even after 50 steps nothing is hovered.
    s.npcs = 0;
    s.path = false;
    ASSERT_NE(Build(s), nullptr);
    mDriver->Step(50);
    mDriver->MoveTo(CentreX(1, 1), CentreY(1));
    EXPECT_FALSE(mField->cell(1, 1).hovered);
}

TEST_F(CompositionTest, TheHintRisesHoldsFadesIsRefusedWhileShownAndShowsAMissingPiece)
{
    game_field_composition& field = Playing();
    field.show_hint(0);
    EXPECT_EQ(Sounds(196), 1);
    ASSERT_GE(field.hint_cell, 0);
    const brick_composition& hinted = field.cells[static_cast<std::size_t>(field.hint_cell)];
    // The deal puts every piece out of place, so any chosen cell lacks its target piece.
    EXPECT_NE(hinted.piece, hinted.target) << "every piece is out of place after the deal";
    field.show_hint(0);
    EXPECT_EQ(Sounds(196), 1) << "refused while rising";

    // 0.1 a unit: above 1 after 11 updates, then 20 units at 1, then down again.
    mDriver->Step(11);
    EXPECT_EQ(field.hint_level, 1.0f);
    EXPECT_FALSE(field.hint_rising);
    mDriver->Step(19);
    EXPECT_EQ(field.hint_level, 1.0f);
    field.show_hint(0);
    EXPECT_EQ(Sounds(196), 1) << "refused while holding";
    mDriver->Step(3);
    EXPECT_LT(field.hint_level, 1.0f);
    mDriver->Step(12);
    EXPECT_EQ(field.hint_level, 0.0f);
    field.show_hint(0);
    EXPECT_EQ(Sounds(196), 2);
}

TEST_F(CompositionTest, VictoryStartsOneFrameAfterTheLastSlideWithTheCollectionOnEveryPieceAnd182)
{
    CompoLevel s;
    s.pieces = 2;
    // Red 255 opens only cells 0 and 3, and the preset gives them targets 0 and 1.
    s.brick = std::vector<std::uint32_t>(12, Red(0));
    s.brick[0] = Red(255);
    s.brick[3] = Red(255);
    s.preset = std::vector<std::uint32_t>(12, Red(0));
    s.preset[0] = Red(1);
    s.preset[3] = Red(2); // (0, 0) and (0, 1): neighbours
    game_field_composition& field = Playing(s);
    // With two pieces s0 must be 1, so cell 0 gets piece 1 and cell 3 gets piece 0.
    ASSERT_EQ(Piece(0, 0), 1);
    ASSERT_EQ(Piece(0, 1), 0);
    Click(0, 0);
    Click(0, 1);
    ASSERT_TRUE(field.picture_whole());
    bool slid_last = true;
    // Steps until piece_moving turns false; the victory must not start while any piece still
    // slides.
    while (slid_last)
    {
        mDriver->Step();
        field.check_victory();
        slid_last = field.piece_moving;
        if (slid_last)
        {
            EXPECT_FALSE(field.victory_started);
        }
    }
    EXPECT_TRUE(field.victory_started) << "in the frame after the last slide ended";
    EXPECT_EQ(Sounds(182), 1);
    // One collection at each piece's centre, (527, 392) and (557, 408).
    EXPECT_EQ(mDriver->host.Count("collection " + std::to_string(static_cast<int>(CentreX(0, 0))) + "," +
                                  std::to_string(static_cast<int>(CentreY(0)))),
              1);
    EXPECT_EQ(mDriver->host.Count("collection " + std::to_string(static_cast<int>(CentreX(0, 1))) + "," +
                                  std::to_string(static_cast<int>(CentreY(1)))),
              1);
    field.show_hint(0);
    EXPECT_EQ(Sounds(196), 0) << "no hint once the victory started";
}

TEST_F(CompositionTest, ARestartHoldsTheClockUntilTheFirstExchange)
{
    game_field_composition& field = Playing();
    mDriver->Step(10);
    // After the restart the clock must stand still until the first exchange.
    field.start_level();
    const float left = field.get_time_to_fail();
    mDriver->Step(30);
    EXPECT_EQ(field.get_time_to_fail(), left);
    Click(0, 0);
    Click(0, 1);
    mDriver->Step(30);
    EXPECT_LT(field.get_time_to_fail(), left);
}

TEST_F(CompositionTest, TutorialTwentyFiveWaitsForTheGateWhileLaterEventsShow)
{
    CompoLevel s;
    s.path = true;
    s.walk_speed = 0.02f;
    // The common file declares 27 events; only 25 and 26 activate on their own, with no delay.
    s.tutorials = "<tutorial" + Attr("event_qty", "27") + ">" + "<t25" + Attr("auto_activate", "1") +
                  Attr("auto_delay", "0") + "/><t26" + Attr("auto_activate", "1") + Attr("auto_delay", "0") +
                  "/></tutorial>";
    s.tutorial_flags = "<tutorial_flags" + Attr("t25", "1") + Attr("t26", "1") + "/>";
    ASSERT_NE(Build(s), nullptr);
    mDriver->Step(3);
    ASSERT_FALSE(mField->lead_finished_paths());
    const auto& events = mField->get_tutor_events();
    ASSERT_EQ(events.size(), 27);
    EXPECT_TRUE(events[25].auto_activate) << "held back";
    // An event that has shown has its auto_activate flag cleared, so 26 has shown while 25 waits.
    EXPECT_FALSE(events[26].auto_activate) << "a later event shows meanwhile";
    ASSERT_TRUE(mDriver->RunUntil([&] { return mField->lead_finished_paths(); }, 3000));
    mDriver->Step(2);
    EXPECT_FALSE(events[25].auto_activate);
}

TEST_F(CompositionTest, TheMiddleButtonTogglesTheDebugViewOnlyWithCheatsAndTheRightButtonDoesNothing)
{
    game_field_composition& field = Playing();
    const float x = mDriver->FieldX(CentreX(0, 0));
    const float y = mDriver->FieldY(CentreY(0));
    field.mouse_move(x, y);
    // Button 2 toggles the debug view only with cheats on; button 1 selects nothing and holds
    // nothing.
    field.mouse_down(x, y, 2, 1);
    EXPECT_FALSE(field.debug_view);
    mDriver->host.cheats = true;
    field.mouse_down(x, y, 2, 1);
    EXPECT_TRUE(field.debug_view);
    field.mouse_down(x, y, 1, 1);
    EXPECT_FALSE(field.cell(0, 0).selected);
    EXPECT_FALSE(field.left_held);
    EXPECT_EQ(Sounds(157), 0);
    (void)Screen(); // the numbers need the level's font; without one the view draws the pieces only
}

TEST_F(CompositionTest, TheBotWinsWithNeighbourSwaps)
{
    for (const std::uint32_t seed : {1u, 5u})
    {
        CompoLevel s;
        // Cell 7, (1, 2), is a stone. The 11 other cells get targets 0 to 10 in index order.
        s.stone = std::vector<std::uint32_t>(12, 0);
        s.stone[7] = 0xFFFFFFFFu;
        s.pieces = 11;
        s.preset = std::vector<std::uint32_t>(12, Red(0));
        for (int i = 0, k = 0; i < 12; ++i)
            if (i != 7)
                s.preset[static_cast<std::size_t>(i)] = Red(++k);
        ASSERT_NE(Build(s), nullptr);
        mDriver->Seed(seed);
        mField->start_level();
        // Both seeds must be won within 20000 steps.
        ASSERT_TRUE(win_composition(*mDriver, *mField, 20000)) << seed;
        EXPECT_TRUE(mField->victory_started);
        EXPECT_EQ(mField->cell(1, 2).piece, 0) << "the stone cell keeps no piece";
    }
}

// ---- Drawing ---------------------------------------------------------------------------------------------

TEST_F(CompositionTest, HoverAndSelectionLightThePieceOnceEachAndTheMarkerShows)
{
    game_field_composition& field = Playing();
    const auto plain = Screen();
    const std::uint32_t base = At(*plain, CentreX(1, 1), CentreY(1));
    ASSERT_TRUE(Near(base, PieceColour(Piece(1, 1))));
    const auto red = [](std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); };
    const auto green = [](std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); };

    mDriver->MoveTo(CentreX(1, 1) + 10, CentreY(1));
    ASSERT_TRUE(field.cell(1, 1).hovered);
    const int hovered = green(At(*Screen(), CentreX(1, 1), CentreY(1)));
    // Hovering brightens the piece by 30/255.
    EXPECT_NEAR(hovered, green(base) * (255 + 30) / 255, 2);

    mDriver->Press(CentreX(1, 1) + 10, CentreY(1));
    ASSERT_TRUE(field.cell(1, 1).selected && field.cell(1, 1).hovered);
    const auto selected = Screen();
    // The reading is 10 pixels right of the centre, away from the 8 x 8 marker.
    EXPECT_NEAR(green(At(*selected, CentreX(1, 1) + 10, CentreY(1))), green(base) * (255 + 75) / 255, 2)
        << "a hovered and selected piece gets the selection's light only";
    // The marker (blue, 8 x 8) drawn additively at the centre.
    EXPECT_GT(static_cast<int>(At(*selected, CentreX(1, 1), CentreY(1)) & 0xFF), 200);
    // Cell (0, 0), neither hovered nor selected, is drawn as before.
    EXPECT_EQ(red(At(*selected, CentreX(0, 0), CentreY(0))), red(At(*plain, CentreX(0, 0), CentreY(0))));
}

TEST_F(CompositionTest, TheHintDimsTheScreenAndShowsTheMissingPieceOpaque)
{
    game_field_composition& field = Playing();
    field.show_hint(0);
    // 12 updates at 0.1 each bring the hint to its full level.
    mDriver->Step(12);
    ASSERT_EQ(field.hint_level, 1.0f);
    const brick_composition& hinted = field.cells[static_cast<std::size_t>(field.hint_cell)];
    const auto screen = Screen();
    EXPECT_TRUE(Near(At(*screen, hinted.x, hinted.y), PieceColour(hinted.target))) << "the wanted piece, opaque";
    // Another piece dimmed by black at alpha 200: 55/255 of its colour is left.
    const brick_composition& other = field.cells[static_cast<std::size_t>((field.hint_cell + 1) % 12)];
    const int green = static_cast<int>((At(*screen, other.x, other.y) >> 8) & 0xFF);
    // Green 100 dimmed by black at alpha 200 leaves 100 * 55 / 255, about 21.
    EXPECT_NEAR(green, 100 * 55 / 255, 2);
}

TEST_F(CompositionTest, ASnapshotLeavesOutThePlayerAndTheHint)
{
    CompoLevel s;
    s.npcs = 2;
    game_field_composition& field = Playing(s);
    field.show_hint(0);
    mDriver->Step(12);
    Kest::MemoryImage target(nullptr);
    target.Create(1024, 768);
    field.render_snapshot(&target);
    const brick_composition& c = field.cell(1, 1);
    EXPECT_TRUE(Near(At(target, c.x, c.y), PieceColour(c.piece))) << "pieces undimmed";
    // Record 0 stands at (100, 600) and record 1 at (150, 600), drawn in the body picture's
    // magenta.
    EXPECT_EQ(At(target, 100, 600), 0u) << "no player record";
    EXPECT_TRUE(Near(At(target, 150, 600), 0xFF00FFu)) << "the other record";
}

} // namespace
