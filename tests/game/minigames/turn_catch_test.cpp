// The turn-catch field driven headless: the board tables (rim, random obstacles, colours, the rim's glow),
// the escape search on hand-worked boards, the turns with the driver (obstacle, step, escape and restart, the
// dialog way, the catch), the walk-start states, tutorial 26's arrows and the last level's ending.
//
// The boards are 64 x 56 pixel flat-topped hexagons (step 96 across, 28 down a half row); cell (x, y) on an even
// half row sits at x * 96 + 24 from the board's left, on an odd one at x * 96 + 72. Boards are given as rows of
// characters, one per column: '#' closed, '.' playing, 'S' a stone.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/turn_catch_bot.hpp"
#include "tests/game/minigames/turn_catch_search_reference.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Cells = std::vector<std::pair<int, int>>;

const char* const kLevel = "tc_level.xml";
const char* const kCommon = "tc_common.xml";
constexpr int kShapeW = 64;
constexpr int kShapeH = 56;

std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

void WriteSolid(const std::string& name, int w, int h, std::uint32_t colour, int cels = 1)
{
    auto image = ImageLib::Image::Create(w * cels, h);
    for (int i = 0; i < w * cels * h; ++i)
        image->GetBits()[i] = colour;
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// A flat-topped hexagon filling the 64 x 56 box: corners at (0, 28), (16, 0), (48, 0), (64, 28) and below.
void WriteHexagon(const std::string& name)
{
    auto image = ImageLib::Image::Create(kShapeW, kShapeH);
    for (int y = 0; y < kShapeH; ++y)
        for (int x = 0; x < kShapeW; ++x)
        {
            const float dx = std::fabs(static_cast<float>(x) + 0.5f - 32.0f);
            const float dy = std::fabs(static_cast<float>(y) + 0.5f - 28.0f);
            image->GetBits()[y * kShapeW + x] = dx <= 32.0f - 16.0f * dy / 28.0f ? 0xFF808080u : 0u;
        }
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// The ring board most tests play on: 7 x 15 half rows, columns 0 and 6 and half rows 0, 1, 13, 14 closed.
std::vector<std::string> RingBoard()
{
    std::vector<std::string> rows;
    for (int y = 0; y < 15; ++y)
        rows.push_back(y <= 1 || y >= 13 ? "#######" : "#.....#");
    return rows;
}

struct TcLevel
{
    std::vector<std::string> rows = RingBoard();
    int catch_x = 3;
    int catch_y = 8;
    int deviation_x = 0;
    int deviation_y = 0;
    int catch_index = 1;
    int random_obstacles = 0;
    int restart_delay = 200;
    std::string restart_dialog = "-1"; // empty: the key is missing
    std::string under[4] = {"40", "30", "20", "200"};
    bool walk_start = false;
    bool last_level = false;
    int npc_count = 2; // record 0 the hero (kind 0), then kind 1 records
    std::string root_attributes;
    std::string root_children;        // more elements of the level's root
    std::string common_root_children; // more elements of the common file's root
    std::string dialogs;              // inside the level's chain_match/dialogs
    float edge_fx_speed = 0.0f;
    int npc_1_idles = 2;
};

class TurnCatchTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<FieldDriver>();
        std::filesystem::create_directories("tc");
        WriteHexagon("tc/shape.png");
        WriteSolid("tc/obstacle.png", 16, 16, 0xFF604020);
        WriteSolid("tc/stone.png", 16, 16, 0xFF808080);
        WriteSolid("tc/glow.png", 8, 8, 0xFFFFFFFF);
        WriteSolid("tc/body.png", 8, 8, 0xFFFF0000);
        WriteSolid("tc/walk.png", 8, 8, 0xFF00FF00, 2);
        WriteSolid("tc/walk_start.png", 8, 8, 0xFF00FFFF, 3);
        WriteSolid("tc/idle.png", 8, 8, 0xFF0000FF, 2);
        WriteSolid("tc/cast.png", 8, 8, 0xFFFF00FF);
        WriteSolid("tc/exit.png", 16, 16, 0xFFFFFF00);
        WriteSolid("tc/bg.png", 1024, 768, 0xFF000000);
        mPictures = {"tc/shape.png", "tc/obstacle.png",   "tc/stone.png", "tc/glow.png", "tc/body.png",
                     "tc/walk.png",  "tc/walk_start.png", "tc/idle.png",  "tc/cast.png", "tc/exit.png",
                     "tc/bg.png",    "tc/brick.png",      "tc/stones.png"};
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    void WriteFiles(const TcLevel& s)
    {
        const int w = static_cast<int>(s.rows.front().size());
        const int h = static_cast<int>(s.rows.size());
        auto bricks = ImageLib::Image::Create(w, h);
        auto stones = ImageLib::Image::Create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const char mark = s.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                bricks->GetBits()[y * w + x] = mark == '#' ? 0xFF000000u : 0xFFFFFF00u;
                stones->GetBits()[y * w + x] = mark == 'S' ? 0xFFFFFFFFu : 0xFF000000u;
            }
        ASSERT_TRUE(ImageLib::WritePNG("tc/brick.png", *bricks));
        ASSERT_TRUE(ImageLib::WritePNG("tc/stones.png", *stones));

        const auto kind = [&](bool walk_start, int idles)
        {
            std::string k = Attr("image", "tc/body.png") + Attr("image_walk", "tc/walk.png") +
                            Attr("image_cast", "tc/cast.png") + Attr("image_shadow", "tc/body.png") +
                            Attr("image_idle_qty", std::to_string(idles));
            for (int i = 0; i < idles; ++i)
                k += Attr("image_idle_" + std::to_string(i), "tc/idle.png") +
                     Attr("sound_idle_" + std::to_string(i), std::to_string(240 + i));
            if (walk_start)
                k += Attr("image_walk_start", "tc/walk_start.png");
            return k;
        };
        std::string under;
        const char* const channels[4] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i)
            if (!s.under[i].empty())
                under += Attr(std::string("obstacle_under_") + channels[i], s.under[i]);
        FieldDriver::WriteXml(
            kCommon, Attr("m_fs_img_time", "10"),
            "<chain_match" + Attr("kern_w", "64") + Attr("kern_h", "56") + Attr("gui_establish_shift_speed", "20") +
                Attr("gui_establish_npc_id", "0") + Attr("autohint_image", "tc/glow.png") + ">" + "<bricks" +
                Attr("under_image", "tc/shape.png") + Attr("stone_image", "tc/stone.png") + "/>" + "<whirlwind_fx" +
                Attr("spec_fx_whirlwind_flash_ps", "flash.ps") + "/>" + "<npc_objects" +
                Attr("npc_walk_speed", "0.05") + Attr("npc_angle_speed", "360") + Attr("npc_idle_rand_delay", "300") +
                Attr("npc_move_sound_id", "116") + ">" + "<npc_0" + kind(false, 2) + "/><npc_1" +
                kind(s.walk_start, s.npc_1_idles) + "/></npc_objects></chain_match>" + "<turn_catch" +
                Attr("edge_phase_shift_max", "0") + Attr("obstacle_image", "tc/obstacle.png") +
                Attr("obstacle_alpha_speed", "0.02") + Attr("edge_fx_alpha_speed", std::to_string(s.edge_fx_speed)) +
                under + "/>" + "<time_of_day" + Attr("qty", "1") + Attr("tod_speed", "0.01") + "><t_0" +
                Attr("r", "1") + Attr("g", "1") + Attr("b", "1") + Attr("lightmaps_alpha", "0") + "/></time_of_day>" +
                s.common_root_children);
        std::string npcs;
        for (int i = 0; i < s.npc_count; ++i)
            npcs += "<npc_" + std::to_string(i) + Attr("id", i == 0 ? "0" : "1") +
                    Attr("x", std::to_string(100 + 40 * i)) + Attr("y", "700") + "/>";
        std::string keys =
            Attr("npc_catch_x", std::to_string(s.catch_x)) + Attr("npc_catch_y", std::to_string(s.catch_y)) +
            Attr("npc_catch_x_deviation", std::to_string(s.deviation_x)) +
            Attr("npc_catch_y_deviation", std::to_string(s.deviation_y)) +
            Attr("npc_catch_index", std::to_string(s.catch_index)) +
            Attr("level_restart_delay", std::to_string(s.restart_delay)) +
            Attr("gen_random_obstacle_at_start_qty", std::to_string(s.random_obstacles)) +
            Attr("exit_point_image", "tc/exit.png") + Attr("exit_point_x", "900") + Attr("exit_point_y", "700");
        if (!s.restart_dialog.empty())
            keys += Attr("level_restart_dialog_id", s.restart_dialog);
        FieldDriver::WriteXml(kLevel,
                              Attr("m_class_type", "11") + Attr("m_next_level", "next.xml") +
                                  Attr("m_last_level", s.last_level ? "1" : "0") + Attr("m_perc_start", "0.25") +
                                  Attr("m_perc_end", "0.5") + Attr("bground_img", "tc/bg.png") +
                                  Attr("current_time_of_day", "0") + s.root_attributes,
                              "<chain_match" + Attr("width", std::to_string(w)) + Attr("height", std::to_string(h)) +
                                  Attr("center_sx", std::to_string(-w * 48)) +
                                  Attr("center_sy", std::to_string(-h * 14)) + Attr("brick_map", "tc/brick.png") +
                                  Attr("stone_map", "tc/stones.png") + "><npc" +
                                  Attr("qty", std::to_string(s.npc_count)) + ">" + npcs + "</npc><dialogs" +
                                  Attr("qty", s.dialogs.empty() ? "0" : "1") + ">" + s.dialogs +
                                  "</dialogs></chain_match><turn_catch" + keys + "/>" + s.root_children);
    }

    // Built, started and slid in (no previous level): established after its first update.
    game_field_turn_catch& Playing(const TcLevel& s = TcLevel())
    {
        Build(s);
        EXPECT_NE(mField, nullptr);
        mDriver->Step();
        EXPECT_TRUE(mField->established);
        // Every record in place and settled, so that clicks are taken.
        for (minigame_npc& npc : mField->npcs)
            npc.walk_progress = 0.0f;
        mDriver->host.group = 1;
        Cycles(20);
        return *mField;
    }
    game_field_turn_catch* Build(const TcLevel& s)
    {
        WriteFiles(s);
        mDriver->RegisterPictures(mPictures);
        mDriver->Seed(5);
        mDriver->host.prototypes["flash.ps"] = 3;
        mField = mDriver->BuildWith<game_field_turn_catch>(kLevel, kCommon, true);
        if (mField != nullptr)
            mField->start_level();
        return mField;
    }

    // The stored path whose rim cell is (x, y); null when the search found none.
    const std::vector<int>* PathTo(int x, int y) const
    {
        for (const std::vector<int>& path : mField->escape_paths)
            if (path.size() >= 2 && path[0] == x && path[1] == y)
                return &path;
        return nullptr;
    }
    static Cells Pairs(const std::vector<int>& path)
    {
        Cells cells;
        for (std::size_t i = 0; i + 1 < path.size(); i += 2)
            cells.emplace_back(path[i], path[i + 1]);
        return cells;
    }
    void Obstacles(const Cells& cells)
    {
        for (const auto& [x, y] : cells)
            mField->cell(x, y).obstacle = 1;
    }
    void Click(int x, int y, int button = 0)
    {
        const float px = mField->cell(x, y).centre_x;
        const float py = mField->cell(x, y).centre_y;
        mDriver->MoveTo(px, py);
        mDriver->Press(px, py, button);
        mDriver->Release(px, py, button);
    }
    void Cycles(int count)
    {
        for (int i = 0; i < count; ++i)
            turn_catch_bot::cycle(*mDriver, *mField);
    }
    // Cycles until the creature has stepped and the player has the turn again (or max cycles pass).
    bool UntilPlayersTurn(int max = 2000)
    {
        for (int i = 0; i < max; ++i)
        {
            if (mField->player_turn && turn_catch_bot::takes_click(*mField))
                return true;
            turn_catch_bot::cycle(*mDriver, *mField);
        }
        return false;
    }
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }

    std::unique_ptr<FieldDriver> mDriver;
    std::vector<std::string> mPictures;
    game_field_turn_catch* mField = nullptr;
};

// ---- Board tables ----------------------------------------------------------------------------------------

// A kind without a walk-start picture (the hero's) walks off without one: nothing to report, whether the
// other kinds have theirs or not.
TEST_F(TurnCatchTest, KindsWithoutAWalkStartPictureAreNotReported)
{
    for (const bool bystander_has_one : {false, true})
    {
        TcLevel level;
        level.walk_start = bystander_has_one;
        ASSERT_NE(Build(level), nullptr);
        const auto& pictures = mField->walk_start_images;
        EXPECT_EQ(std::any_of(pictures.begin(), pictures.end(), [](res_handle h) { return h != nullptr; }),
                  bystander_has_one);
    }
    EXPECT_EQ(CountLogged("image_walk_start"), 0);
}

TEST_F(TurnCatchTest, NeighboursFollowTheStaggeredRowsAndFailOffTheBoard)
{
    game_field_turn_catch& tc = *Build(TcLevel());
    struct Case
    {
        int x, y, direction;
        bool skip;
        bool found;
        int nx, ny;
    };
    const Case cases[] = {
        {3, 8, 0, false, true, 3, 6},  {3, 8, 1, false, true, 3, 7},  {3, 8, 2, false, true, 3, 9},
        {3, 8, 3, false, true, 3, 10}, {3, 8, 4, false, true, 2, 9},  {3, 8, 5, false, true, 2, 7},
        {3, 7, 1, false, true, 4, 6},  {3, 7, 2, false, true, 4, 8},  {3, 7, 4, false, true, 3, 8},
        {3, 7, 5, false, true, 3, 6},  {3, 8, 6, false, false, 3, 8}, {3, 8, -1, false, false, 3, 8},
        {0, 0, 0, false, false, 0, 0}, {0, 2, 5, false, false, 0, 2}, {6, 3, 1, false, false, 6, 3},
        {1, 4, 4, false, true, 0, 5},  {1, 4, 4, true, false, 1, 4},  {1, 4, 3, true, true, 1, 6},
    };
    for (const Case& c : cases)
    {
        int x = c.x;
        int y = c.y;
        EXPECT_EQ(tc.neighbour(c.direction, x, y, c.skip), c.found) << c.x << "," << c.y << " d" << c.direction;
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.nx, c.ny)) << c.x << "," << c.y << " d" << c.direction;
    }
}

TEST_F(TurnCatchTest, RimCellsArePlayingCellsNextToAClosedOneNeverStonesOrOpenBorderCells)
{
    TcLevel s;
    // Column 6 open for half rows 4 to 8: those border cells have no closed neighbour on the board's side.
    for (int y = 4; y <= 8; ++y)
        s.rows[static_cast<std::size_t>(y)] = "#......";
    s.rows[2] = "#.S...#";
    game_field_turn_catch& tc = *Build(s);
    struct Case
    {
        int x, y;
        bool edge;
    };
    const Case cases[] = {
        {1, 4, true},  // even, left: its lower-left neighbour is closed
        {1, 5, false}, // odd, left: sits a quarter step right, every neighbour plays
        {5, 3, true},  // odd, right: its upper-right neighbour (6, 2) is closed
        {5, 5, false}, // odd, right, but column 6 is open beside it
        {3, 2, true},  // top: half row 0 closed
        {3, 3, true},  // its upper neighbour (3, 1) is closed
        {3, 4, false}, {3, 12, true}, {3, 11, true}, {2, 2, false}, // a stone is never a rim cell
        {6, 6, false}, // on the board's border, no closed neighbour on the board
        {6, 4, true},  // its upper neighbour (6, 2) is closed
        {0, 6, false}, // closed cells are never rim cells
    };
    for (const Case& c : cases)
        EXPECT_EQ(tc.cell(c.x, c.y).edge != 0, c.edge) << c.x << "," << c.y;
}

TEST_F(TurnCatchTest, RandomObstaclesSkipBlockedAndCatchCellsAndDropWhatDoesNotFit)
{
    TcLevel s;
    // Three playing cells in all: (2, 2) a stone, so two may take obstacles and one of them is the creature's.
    s.rows = {"####", "####", "#.S#", "#..#", "####", "####"};
    s.rows[3] = "#.##";
    s.catch_x = 1;
    s.catch_y = 2;
    s.random_obstacles = 5;
    game_field_turn_catch& tc = *Build(s);
    int obstacles = 0;
    for (const brick_tc& c : tc.cells)
        obstacles += c.obstacle;
    EXPECT_EQ(obstacles, 1) << "four of five find no cell";
    EXPECT_EQ(tc.cell(1, 3).obstacle, 1);
    EXPECT_EQ(tc.cell(1, 2).obstacle, 0) << "the creature's cell";
    EXPECT_EQ(tc.cell(2, 2).obstacle, 0) << "a stone";
    EXPECT_FLOAT_EQ(tc.cell(1, 3).obstacle_alpha, 1.0f) << "dealt obstacles show at once";
}

TEST_F(TurnCatchTest, UnderColoursOutOfRangeReadFullAndMissingAlphaIsInvisible)
{
    struct Case
    {
        std::string r, g, b, a;
        int expected[4];
    };
    const Case cases[] = {
        {"-1", "300", "12", "255", {255, 255, 12, 255}},
        {"0", "256", "-300", "", {0, 255, 255, 0}},
    };
    for (const Case& c : cases)
    {
        TcLevel s;
        s.under[0] = c.r;
        s.under[1] = c.g;
        s.under[2] = c.b;
        s.under[3] = c.a;
        game_field_turn_catch& tc = *Build(s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(tc.under_colour[i], c.expected[i]) << c.r << " " << c.g << " " << c.b << " " << c.a << " " << i;
    }
}

TEST_F(TurnCatchTest, CatchCellOffThePlayingAreaMovesToTheNearestPlayingCellWithALine)
{
    struct Case
    {
        int x, y;
        int ex, ey;
    };
    const Case cases[] = {
        {0, 8, 1, 8},   // closed, beside the ring
        {3, 40, 3, 12}, // off the board below
        {3, 8, 3, 8},   // a playing cell stays
    };
    for (const Case& c : cases)
    {
        TcLevel s;
        s.catch_x = c.x;
        s.catch_y = c.y;
        game_field_turn_catch& tc = *Build(s);
        EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(c.ex, c.ey)) << c.x << "," << c.y;
        const minigame_npc& creature = tc.npcs[1];
        EXPECT_EQ(creature.x, static_cast<int>(tc.cell(c.ex, c.ey).centre_x));
        EXPECT_EQ(creature.y, static_cast<int>(tc.cell(c.ex, c.ey).centre_y));
    }
    EXPECT_EQ(CountLogged("is not a playing cell in game_field_turn_catch"), 2);
}

TEST_F(TurnCatchTest, TheRimGlowsOnThePositiveHalfOfItsWaveAndIsDarkOnTheNegativeHalf)
{
    TcLevel s;
    s.edge_fx_speed = 3.14159265f / 200.0f; // a period of 400 units
    game_field_turn_catch& tc = Playing(s);
    Kest::MemoryImage frame(nullptr);
    frame.Create(1024, 768);
    const auto rim_pixel = [&](float clock)
    {
        mDriver->host.clock = clock;
        Kest::Graphics g(&frame);
        tc.draw(&g);
        const brick_tc& rim = tc.cell(3, 2);
        return frame.GetBits()[static_cast<int>(rim.centre_y) * 1024 + static_cast<int>(rim.centre_x)] & 0xFFu;
    };
    EXPECT_GE(rim_pixel(100.0f), 0xF0u) << "sin 1: the glow at full";
    EXPECT_EQ(rim_pixel(300.0f), 0u) << "sin -1: dark, not negative";
    EXPECT_GE(rim_pixel(500.0f), 0xF0u);
    const brick_tc& inner = tc.cell(2, 6);
    EXPECT_EQ(frame.GetBits()[static_cast<int>(inner.centre_y) * 1024 + static_cast<int>(inner.centre_x)] & 0xFFu, 0u)
        << "inner cells have no glow";
}

// ---- Escape search ---------------------------------------------------------------------------------------

TEST_F(TurnCatchTest, AStraightLineRunsThroughTheCellsUnderItsSamples)
{
    game_field_turn_catch& tc = *Build(TcLevel());
    std::vector<int> line;
    ASSERT_TRUE(tc.straight_line(3, 8, 3, 2, line));
    EXPECT_EQ(Pairs(line), (Cells{{3, 8}, {3, 6}, {3, 4}, {3, 2}})) << "straight up: the odd cells lie beside it";
    // Along the edge between two half rows a sample lies in no shape: the cell above it takes it.
    ASSERT_TRUE(tc.straight_line(3, 8, 2, 8, line));
    EXPECT_EQ(Pairs(line), (Cells{{3, 8}, {2, 7}, {2, 8}}));
    ASSERT_TRUE(tc.straight_line(3, 8, 3, 8, line));
    EXPECT_EQ(Pairs(line), (Cells{{3, 8}})) << "a line of no length";
    EXPECT_FALSE(tc.straight_line(3, 8, 3, 20, line)) << "an end off the board";

    tc.find_escape_paths(3, 8);
    const std::vector<int>* up = PathTo(3, 2);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(Pairs(*up), (Cells{{3, 2}, {3, 4}, {3, 6}})) << "stored from the rim back, without the creature's cell";
}

TEST_F(TurnCatchTest, DetoursAroundABlockedStretchKeepTheShorterSideAndTheClockwiseOneOnATie)
{
    struct Case
    {
        const char* name;
        Cells obstacles;
        Cells path; // to (3, 2), as stored
    };
    const Case cases[] = {
        // (3, 6) alone: (3,7) (3,5) one way, (2,7) (2,5) the other, both four cells: +1 (clockwise) wins.
        {"equal", {{3, 6}}, {{3, 2}, {3, 4}, {2, 5}, {2, 7}}},
        // With (2, 7) blocked the clockwise walk goes round it (six cells): the other side wins.
        {"left", {{3, 6}, {2, 7}}, {{3, 2}, {3, 4}, {3, 5}, {3, 7}}},
        // With (3, 7) blocked the other walk goes round it: the clockwise side wins.
        {"right", {{3, 6}, {3, 7}}, {{3, 2}, {3, 4}, {2, 5}, {2, 7}}},
        // Both walks six cells: the clockwise one, (3,8) (2,9) (2,8) (2,6) (2,5) (3,4); its repeated first cell is
        // cut as a loop, and every straight shortcut across it runs into (2, 7) or (3, 6).
        {"both round", {{3, 6}, {2, 7}, {3, 7}}, {{3, 2}, {3, 4}, {2, 5}, {2, 6}, {2, 8}, {2, 9}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(TcLevel());
        Obstacles(c.obstacles);
        mField->find_escape_paths(3, 8);
        const std::vector<int>* path = PathTo(3, 2);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(Pairs(*path), c.path);
        for (const std::vector<int>& p : mField->escape_paths)
            for (const auto& [x, y] : Pairs(p))
                EXPECT_FALSE(mField->cell(x, y).blocked()) << "no path runs through a blocked cell";
    }
}

TEST_F(TurnCatchTest, ALineIntoTheClosedOutsideHasNoWayRound)
{
    TcLevel s;
    // A closed wall down column 3 from the top ring to half row 9: the right half's top rim is behind it.
    for (int y = 2; y <= 9; ++y)
        s.rows[static_cast<std::size_t>(y)] = "#..#..#";
    s.catch_x = 2;
    s.catch_y = 6;
    game_field_turn_catch& tc = *Build(s);
    tc.find_escape_paths(2, 6);
    EXPECT_EQ(PathTo(4, 2), nullptr);
    EXPECT_EQ(PathTo(4, 3), nullptr);
    EXPECT_NE(PathTo(2, 2), nullptr) << "its own side's rim";
}

TEST_F(TurnCatchTest, AnEnclosedCreatureHasNoPathAndIsCaught)
{
    game_field_turn_catch& tc = Playing();
    Obstacles({{3, 6}, {3, 7}, {3, 9}, {3, 10}, {2, 9}, {2, 7}});
    tc.find_escape_paths(3, 8);
    EXPECT_TRUE(tc.escape_paths.empty());

    // Its turn: no path left is the catch, and the victory follows.
    tc.player_turn = false;
    Cycles(1);
    EXPECT_TRUE(tc.caught);
    EXPECT_TRUE(tc.victory_started);
    EXPECT_TRUE(mDriver->host.GroupShown(7) || !tc.victory_done);
}

TEST_F(TurnCatchTest, ACreatureOnItsRimCellHasAnEmptyPathAndEscapes)
{
    TcLevel s;
    s.catch_x = 3;
    s.catch_y = 2;
    game_field_turn_catch& tc = Playing(s);
    tc.find_escape_paths(3, 2);
    const auto own = std::find_if(tc.escape_paths.begin(), tc.escape_paths.end(),
                                  [](const std::vector<int>& p) { return p.empty(); });
    EXPECT_NE(own, tc.escape_paths.end()) << "the path to its own cell, once its cell is dropped";
    EXPECT_TRUE(tc.shortest_escape_path()->empty());
    Click(3, 6);
    Cycles(2);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(3, 2)) << "no step";
    EXPECT_TRUE(tc.restart_pending) << "standing on the rim is an escape";
}

TEST_F(TurnCatchTest, AStartOffTheBoardEmptiesTheListAndIsNoCatch)
{
    game_field_turn_catch& tc = Playing();
    tc.find_escape_paths(3, 8);
    ASSERT_FALSE(tc.escape_paths.empty());
    tc.find_escape_paths(-1, 8);
    EXPECT_TRUE(tc.escape_paths.empty());
    tc.catch_x = 3;
    tc.catch_y = 40;
    tc.player_turn = false;
    Cycles(3);
    EXPECT_FALSE(tc.caught);
    EXPECT_TRUE(tc.player_turn) << "no move, and the player's turn again";
}

// The field's search is tuned for speed (a cell lookup picture, line samples shared between the shortcuts of a
// search, detour look-ups by table). Boards of every kind, dealt at random on one 13 x 31 field, must give
// exactly the paths of the plain search: scattered obstacles from none to half the board, stones, closed holes
// inside, rings round the creature with one gap, the creature's own cell blocked or on the rim.
TEST_F(TurnCatchTest, TheSearchGivesThePlainSearchsPathsOnRandomBoards)
{
    TcLevel s;
    s.rows.clear();
    for (int y = 0; y < 31; ++y)
        s.rows.push_back(y <= 1 || y >= 29 ? std::string(13, '#') : "#" + std::string(11, '.') + "#");
    s.catch_x = 6;
    s.catch_y = 15;
    game_field_turn_catch& tc = *Build(s);
    std::vector<unsigned char> border;
    for (const brick_tc& c : tc.cells)
        border.push_back(c.disabled);
    std::mt19937 rng(20261215);
    const auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    int compared_paths = 0;
    for (int round = 0; round < 400; ++round)
    {
        const double obstacles = std::uniform_real_distribution<double>(0.0, 0.5)(rng);
        const bool ring = round % 4 == 3;
        const int cx = std::uniform_int_distribution<int>(1, tc.width - 2)(rng);
        const int cy = std::uniform_int_distribution<int>(2, tc.height - 3)(rng);
        const brick_tc& centre = tc.cell(cx, cy);
        const float radius = std::uniform_real_distribution<float>(2.0f, 7.0f)(rng) * 56.0f;
        const float gap_angle = std::uniform_real_distribution<float>(-3.14159f, 3.14159f)(rng);
        for (std::size_t i = 0; i < tc.cells.size(); ++i)
        {
            brick_tc& c = tc.cells[i];
            c.disabled = border[i] != 0 || (round % 5 == 1 && chance(0.04)) ? 1 : 0;
            c.stone = c.disabled == 0 && chance(0.03) ? 1 : 0;
            if (ring)
            {
                const float dx = c.centre_x - centre.centre_x;
                const float dy = c.centre_y - centre.centre_y;
                const float off_gap = std::fabs(std::remainder(std::atan2(dy, dx) - gap_angle, 6.2831853f));
                c.obstacle = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) < 45.0f && off_gap > 0.15f ? 1 : 0;
            }
            else
                c.obstacle = chance(obstacles) ? 1 : 0;
        }
        for (int y = 0; y < tc.height; ++y)
            for (int x = 0; x < tc.width; ++x)
            {
                brick_tc& c = tc.cell(x, y);
                bool next_to_closed = false;
                for (int d = 0; d < 6; ++d)
                {
                    int nx = x;
                    int ny = y;
                    next_to_closed =
                        next_to_closed || (tc.neighbour(d, nx, ny, false) && tc.cell(nx, ny).disabled != 0);
                }
                c.edge = c.disabled == 0 && c.stone == 0 && next_to_closed ? 1 : 0;
            }
        // Mostly from a free cell, now and then from a blocked one or the rim.
        int x0 = cx;
        int y0 = cy;
        if (round % 7 != 0)
            for (int tries = 0; tries < 50 && tc.cell(x0, y0).blocked(); ++tries)
            {
                x0 = std::uniform_int_distribution<int>(1, tc.width - 2)(rng);
                y0 = std::uniform_int_distribution<int>(2, tc.height - 3)(rng);
            }
        SCOPED_TRACE("round " + std::to_string(round) + ", creature on " + std::to_string(x0) + "," +
                     std::to_string(y0));
        tc.find_escape_paths(x0, y0);
        const std::vector<std::vector<int>> expected = turn_catch_reference::escape_paths(tc, x0, y0);
        ASSERT_EQ(tc.escape_paths, expected);
        compared_paths += static_cast<int>(expected.size());
    }
    EXPECT_GT(compared_paths, 4000) << "the boards leave the creature ways out to compare";
}

TEST_F(TurnCatchTest, StraightLinesAreThePlainSamplesOfTheCentresLine)
{
    TcLevel s;
    s.rows.clear();
    for (int y = 0; y < 25; ++y)
        s.rows.push_back(y <= 1 || y >= 23 ? std::string(9, '#') : "#" + std::string(7, '.') + "#");
    game_field_turn_catch& tc = *Build(s);
    std::vector<int> line;
    std::vector<int> expected;
    int checked = 0;
    // Every pair of cells, the closed ones included, and ends just off the board.
    for (int ay = -1; ay <= tc.height; ++ay)
        for (int ax = -1; ax <= tc.width; ax += (ay % 3 == 0 ? 1 : 2))
            for (int by = -1; by <= tc.height; ++by)
                for (int bx = -1; bx <= tc.width; ++bx)
                {
                    const bool on = tc.straight_line(ax, ay, bx, by, line);
                    ASSERT_EQ(on, turn_catch_reference::straight_line(tc, ax, ay, bx, by, expected));
                    ASSERT_EQ(line, expected) << ax << "," << ay << " to " << bx << "," << by;
                    checked += on ? 1 : 0;
                }
    EXPECT_GT(checked, 10000);
}

// ---- Turns -----------------------------------------------------------------------------------------------

TEST_F(TurnCatchTest, AClickPlacesAFadingObstacleWithItsSoundFlashAndTheHerosCast)
{
    game_field_turn_catch& tc = Playing();
    Click(2, 4);
    const brick_tc& placed = tc.cell(2, 4);
    EXPECT_EQ(placed.obstacle, 1);
    EXPECT_FLOAT_EQ(placed.obstacle_alpha, 0.0f);
    EXPECT_FALSE(tc.player_turn);
    EXPECT_EQ(Calls("play 164"), 1);
    ASSERT_EQ(mDriver->host.launches.size(), 1u) << "the flash";
    EXPECT_EQ(tc.npcs[0].state, minigame_npc::casting);
    mDriver->Step(10);
    EXPECT_NEAR(placed.obstacle_alpha, 0.2f, 1e-4f) << "0.02 a unit";

    // A second click before the creature has stepped does nothing.
    Click(4, 4);
    EXPECT_EQ(tc.cell(4, 4).obstacle, 0);
    // Clicks on closed cells, stones or obstacles keep the player's turn.
    ASSERT_TRUE(UntilPlayersTurn());
    for (const auto& [x, y] : Cells{{2, 4}, {0, 6}})
    {
        Click(x, y);
        EXPECT_TRUE(tc.player_turn) << x << "," << y;
    }
    EXPECT_EQ(Calls("play 164"), 1);
}

// A press the board does not take (here the hero still walking in; under the game screen, a press that went to
// a button lying over the board) is not kept for later: once the board takes clicks nothing appears by itself,
// and the next click goes where that click's pointer is.
TEST_F(TurnCatchTest, APressBeforeTheBoardTakesClicksIsNotKeptForLater)
{
    game_field_turn_catch& tc = Playing();
    minigame_npc& hero = tc.npcs.front();
    hero.walk_progress = 0.5f;
    const brick_tc& early = tc.cell(2, 12);
    mDriver->MoveTo(early.centre_x, early.centre_y);
    mDriver->Press(early.centre_x, early.centre_y, 0);
    mDriver->Release(early.centre_x, early.centre_y, 0);
    EXPECT_EQ(early.obstacle, 0) << "the hero still walks";

    hero.walk_progress = 0.0f;
    Cycles(30);
    for (const brick_tc& c : tc.cells)
        EXPECT_EQ(c.obstacle, 0) << "no obstacle without a click";
    EXPECT_TRUE(tc.player_turn);
    Click(4, 4);
    EXPECT_EQ(tc.cell(4, 4).obstacle, 1);
    EXPECT_EQ(early.obstacle, 0);
}

TEST_F(TurnCatchTest, TheCreatureStepsAlongTheFewestCellsTheFirstOnATieWithItsWalkingLoop)
{
    TcLevel s;
    s.catch_x = 3;
    s.catch_y = 6;
    game_field_turn_catch& tc = Playing(s);
    // From (3, 6): (3, 2) two cells up and (3, 3) beside it tie with (2, 3) and others; (3, 2) comes first in
    // index order among the four-int paths.
    tc.find_escape_paths(3, 6);
    const std::vector<int>* shortest = tc.shortest_escape_path();
    ASSERT_NE(shortest, nullptr);
    for (const std::vector<int>& path : tc.escape_paths)
    {
        EXPECT_GE(path.size(), shortest->size());
        if (path.size() == shortest->size())
        {
            EXPECT_EQ(&path, shortest) << "the first of the shortest";
            break;
        }
    }
    const int nx = (*shortest)[shortest->size() - 2];
    const int ny = (*shortest)[shortest->size() - 1];
    Click(5, 12);
    Cycles(1);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(nx, ny));
    EXPECT_TRUE(tc.npc_moving);
    Cycles(3);
    EXPECT_EQ(Calls("play 162 loop"), 1);
    ASSERT_TRUE(UntilPlayersTurn());
    EXPECT_EQ(tc.npcs[1].x, static_cast<int>(tc.cell(nx, ny).centre_x));
    EXPECT_FALSE(tc.catch_sound_playing) << "the loop stops with the walk";
}

TEST_F(TurnCatchTest, AnEscapeRestartsAfterTheDelayWithTheCharactersKept)
{
    TcLevel s;
    s.catch_x = 3;
    s.catch_y = 4;
    game_field_turn_catch& tc = Playing(s);
    mDriver->host.collections.insert(game_field_turn_catch::restart_collection);
    mDriver->host.collection_systems = 8;
    Click(5, 10);
    ASSERT_TRUE(mDriver->RunUntil([&] { return tc.restart_pending; }, 1000) || (Cycles(1), tc.restart_pending));
    // The way: nothing between (3, 4) and the top rim.
    const float escaped_at = mDriver->host.clock;
    EXPECT_EQ(Calls("play 163"), 1);
    EXPECT_EQ(Calls("param 7.1 startX_=" + std::to_string(tc.npcs[1].x)), 1);
    EXPECT_EQ(tc.npcs[1].state, minigame_npc::idle) << "record 1 plays its idle while the effect flies";
    const int hero_x = tc.npcs[0].x;
    tc.npcs[0].x += 7; // the hero moved: a restart leaves it there
    mDriver->RunUntil([&] { return !tc.restart_pending; }, 400);
    EXPECT_FALSE(tc.restart_pending);
    EXPECT_NEAR(mDriver->host.clock - escaped_at, 200.0f, 2.0f) << "the delay in units";
    EXPECT_EQ(tc.npcs[0].x, hero_x + 7);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(3, 4)) << "the creature back at its start";
    EXPECT_EQ(tc.cell(5, 10).obstacle, 0) << "the board dealt anew";
    EXPECT_TRUE(tc.player_turn);
    EXPECT_TRUE(tc.clock_hold) << "the level clock stands until the first obstacle";
    Click(5, 10);
    EXPECT_FALSE(tc.clock_hold);
}

TEST_F(TurnCatchTest, TheRestartDialogWaitsForItsHackAndAnUnknownDialogRestartsAtOnce)
{
    struct Case
    {
        std::string dialog;
        bool waits;
    };
    const std::string dialog = "<dial_0" + Attr("id", "300") + Attr("next_dialog_id", "-1") + "/>";
    const Case cases[] = {{"300", true}, {"301", false}, {"", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("dialog '" + c.dialog + "'");
        TcLevel s;
        s.catch_x = 3;
        s.catch_y = 4;
        s.restart_dialog = c.dialog;
        s.dialogs = dialog;
        game_field_turn_catch& tc = Playing(s);
        Click(5, 10);
        mDriver->RunUntil([&] { return tc.restart_pending; }, 1000);
        ASSERT_TRUE(tc.restart_pending);
        const float now = mDriver->host.clock;
        if (c.waits)
        {
            EXPECT_GT(static_cast<float>(tc.restart_time), now + 8000000.0f);
            tc.activate_hack(game_field_turn_catch::restart_hack);
        }
        EXPECT_NEAR(static_cast<float>(tc.restart_time), now + 200.0f, 1.0f);
        mDriver->RunUntil([&] { return !tc.restart_pending; }, 400);
        EXPECT_FALSE(tc.restart_pending);
    }
    EXPECT_EQ(CountLogged("is not a dialog of the level in game_field_turn_catch"), 2);
}

TEST_F(TurnCatchTest, RightAndMiddleButtonsMoveTheCreatureOnlyWithCheatsAndOnlyToPlayingCells)
{
    TcLevel s;
    game_field_turn_catch& tc = Playing(s);
    tc.mouse_up(0.0f, 0.0f, 1, 1);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(3, 8)) << "no cheats";
    mDriver->host.cheats = true;
    tc.mouse_up(0.0f, 0.0f, 1, 1);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(5, 10));
    tc.mouse_up(0.0f, 0.0f, 2, 1);
    EXPECT_EQ(std::make_pair(tc.catch_x, tc.catch_y), std::make_pair(5, 12));
    EXPECT_TRUE(tc.player_turn) << "the turn does not change";

    TcLevel small;
    small.rows.resize(9, "#######");
    small.rows[8] = "#######";
    small.catch_y = 4;
    game_field_turn_catch& tiny = Playing(small);
    mDriver->host.cheats = true;
    tiny.mouse_up(0.0f, 0.0f, 1, 1);
    tiny.mouse_up(0.0f, 0.0f, 2, 1);
    EXPECT_EQ(std::make_pair(tiny.catch_x, tiny.catch_y), std::make_pair(3, 4)) << "(5, 10) is off this board";
}

TEST_F(TurnCatchTest, AWalkStartsAndStopsThroughTheWalkStartStates)
{
    TcLevel s;
    s.walk_start = true;
    game_field_turn_catch& tc = Playing(s);
    minigame_npc& creature = tc.npcs[1];
    tc.place_catch_npc(3, 6, true);
    mDriver->Step(1);
    EXPECT_EQ(creature.state, game_field_turn_catch::walk_starting);
    const float progress = creature.walk_progress;
    mDriver->Step(3);
    EXPECT_FLOAT_EQ(creature.walk_progress, progress) << "no way is made while the walk starts";
    // The draw moves 200 on to walking once its picture has played.
    for (int i = 0; i < 100 && creature.state == game_field_turn_catch::walk_starting; ++i)
        Cycles(1);
    EXPECT_EQ(creature.state, minigame_npc::walking);
    mDriver->RunUntil([&] { return creature.walk_progress <= 0.0f; }, 1000);
    mDriver->Step(1);
    EXPECT_EQ(creature.state, game_field_turn_catch::walk_stopping);
    // The draw moves 201 on once the picture has played backwards.
    for (int i = 0; i < 100 && creature.state == game_field_turn_catch::walk_stopping; ++i)
        Cycles(1);
    EXPECT_EQ(creature.state, minigame_npc::standing);
}

TEST_F(TurnCatchTest, TheSecondRecordIdlesWithItsSecondAnimationOrItsFirstWhenItHasOne)
{
    for (const int idles : {2, 1})
    {
        SCOPED_TRACE(idles);
        TcLevel s;
        s.npc_count = 3;
        s.catch_index = 2;
        s.npc_1_idles = idles;
        game_field_turn_catch& tc = Playing(s);
        ASSERT_TRUE(game_field_minigame::npc_stands(tc.npcs[1]));
        // Idling waits for the standing picture to have played: a picture played once.
        tc.npc_kinds[static_cast<std::size_t>(tc.npcs[1].kind)].image->value.animation->set_mode(2);
        tc.npcs[1].idle_countdown = -1.0f;
        tc.npcs[1].state = minigame_npc::standing;
        mDriver->Step(1);
        EXPECT_EQ(tc.npcs[1].state, minigame_npc::idle);
        EXPECT_EQ(tc.npcs[1].idle_index, idles == 2 ? 1 : 0);
    }
}

TEST_F(TurnCatchTest, TutorialTwentySixPointsAtTheThirdRecordAndTheFirstFreeRimCell)
{
    TcLevel s;
    s.npc_count = 3;
    s.catch_index = 1;
    s.common_root_children = "<tutorial" + Attr("event_qty", "27") + "><t26" + Attr("auto_activate", "1") +
                             Attr("auto_delay", "100") + Attr("x", "100") + Attr("y", "50") + "/></tutorial>";
    s.root_children = "<tutorial_flags" + Attr("t26", "1") + "/>";
    game_field_turn_catch& tc = Playing(s);
    tc.cell(1, 2).obstacle = 1; // the first rim cell in index order is taken: the arrow goes to (2, 2)
    EXPECT_TRUE(tc.get_tutor_events()[26].auto_activate);
    mDriver->Step(100);
    const auto& event = tc.get_tutor_events()[26];
    EXPECT_FALSE(event.auto_activate);
    EXPECT_EQ(event.arrows[0].x, static_cast<int>(tc.npcs[2].drawn_x() - 100.0f));
    EXPECT_EQ(event.arrows[0].y, static_cast<int>(tc.npcs[2].drawn_y() - 50.0f - 60.0f));
    EXPECT_EQ(event.arrows[1].x, static_cast<int>(tc.cell(2, 2).centre_x - 100.0f));
    EXPECT_EQ(event.arrows[1].y, static_cast<int>(tc.cell(2, 2).centre_y - 50.0f + 60.0f));
}

// ---- Victory ---------------------------------------------------------------------------------------------

TEST_F(TurnCatchTest, TheLastLevelEndsOnGroup47WithTheAmbientLoopEndedAndNoCounterOrFanfare)
{
    for (const bool last : {false, true})
    {
        SCOPED_TRACE(last ? "last level" : "inner level");
        mDriver.reset(); // the old driver takes its file system down with it
        mDriver = std::make_unique<FieldDriver>();
        TcLevel s;
        s.last_level = last;
        s.root_attributes = Attr("m_ambient_sound", "330");
        s.root_children = "<enviro_sound" + Attr("qty", "1") + "><snd_0" + Attr("ref_sound", "331") +
                          Attr("loop", "1") + Attr("x", "100") + Attr("y", "700") + Attr("switch_range", "4000") +
                          "/></enviro_sound>";
        game_field_turn_catch& tc = Playing(s);
        mDriver->host.players = true;
        mDriver->host.player_score = 0;
        Obstacles({{3, 6}, {3, 7}, {3, 9}, {3, 10}, {2, 9}, {2, 7}});
        tc.player_turn = false;
        ASSERT_TRUE(win_turn_catch(*mDriver, tc, 3000));
        EXPECT_EQ(mDriver->host.GroupShown(47), last);
        EXPECT_EQ(mDriver->host.GroupShown(7), !last);
        EXPECT_EQ(Calls("play 175"), last ? 0 : 1);
        EXPECT_EQ(Calls("play 203"), 0) << "the exit swells without the arrival sound";
        const bool blended = std::any_of(mDriver->host.calls.begin(), mDriver->host.calls.end(),
                                         [](const std::string& call) { return call.rfind("counter", 0) == 0; });
        EXPECT_EQ(blended, !last);
        EXPECT_EQ(Calls("hide 1"), last ? 1 : 0);
        int attached_end = 0;
        int attached_stop = 0;
        for (const std::string& call : mDriver->host.calls)
        {
            attached_end += call.rfind("attach 204 to", 0) == 0 ? 1 : 0;
            attached_stop += call.rfind("attach 105 to", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(attached_end, last ? 1 : 0) << "the ambient loop ends";
        EXPECT_EQ(attached_stop, last ? 1 : 0) << "the environment sounds stop";
        if (last)
        {
            EXPECT_EQ(tc.npcs[0].x, 100) << "no walk to the exit on the last level";
        }
        mDriver->DropField();
    }
}

} // namespace
