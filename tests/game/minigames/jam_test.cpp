// The log jam driven headless on the small fixture board: the neighbour, placement and loading tables, the
// way to the exit, the triangle test, play with the pointer (limits, drags, snaps, glides, sounds, the
// trail, the hint, the victory and its score, the dialog rules), drawing probes and the two bots.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/point_in_triangle.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/jam_bot.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

const char* const kLevel = "jam_level.xml";
const char* const kCommon = "jam_common.xml";
const char* const kLayout = "jam_logs.xml";
constexpr std::uint32_t kLogBody = 0xFF8B4513;
constexpr std::uint32_t kLogAnchor = 0xFF00FF00; // the centre of a log picture's first cell
constexpr std::uint32_t kExit = 0xFF0000FF;
constexpr std::uint32_t kHero = 0xFFFF00FF;
constexpr int kAnchorHalf = 4; // the anchor mark is 7 x 7 pixels

// The jam with its dialog-rule narrowing in reach.
class ExposedJam : public game_field_jam
{
public:
    using game_field_jam::dialog_rule_allowed;
    using game_field_jam::game_field_jam;
};

void WritePng(const std::string& name, int w, int h, const std::function<std::uint32_t(int, int)>& pixel)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->GetBits()[y * w + x] = pixel(x, y);
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

struct Log
{
    int type;
    int x;
    int y;
    int angle;
};

std::string LogElements(const std::vector<Log>& logs)
{
    std::string text;
    for (std::size_t i = 0; i < logs.size(); ++i)
        text += "<log_" + std::to_string(i) + Attr("type", std::to_string(logs[i].type)) +
                Attr("cell_x", std::to_string(logs[i].x)) + Attr("cell_y", std::to_string(logs[i].y)) +
                Attr("angle_num", std::to_string(logs[i].angle)) + "/>";
    return text;
}

// The fixture board: 9 x 16 cells of 60 x 52 (steps 90 and 26) centred on the screen, the hero on (1, 8) and
// the exit on (7, 8), so the way runs along half row 8. Kind 0 covers two cells, kind 1 three.
struct JamLevel
{
    std::vector<Log> logs = {{0, 4, 6, 0}};
    std::vector<Log> solved = {{0, 4, 2, 0}};
    std::string brick_map; // a file name, or none
    int reverse_walk = 0;
    float trail_step = 40.0f;
    int npc_x = 1;
    int exit_x = 7;
    int score_n = 2;
    std::string rules; // inside dialogs/activates
    int rule_count = 0;
};

class JamTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<FieldDriver>();
        // A log picture: 44 wide, 52 high per cell, with a 4 x 4 anchor mark on its first cell's centre.
        for (const int length : {2, 3})
            WritePng("jam_log" + std::to_string(length) + ".png", 44, 52 * length,
                     [](int x, int y) {
                         return std::abs(x - 22) < kAnchorHalf && std::abs(y - 26) < kAnchorHalf ? kLogAnchor
                                                                                                 : kLogBody;
                     });
        // The cell: a flat-topped hexagon 60 x 52, opaque white inside.
        WritePng("jam_under.png", 60, 52,
                 [](int x, int y)
                 {
                     const double dx = std::abs(x + 0.5 - 30.0);
                     const double dy = std::abs(y + 0.5 - 26.0);
                     return dx < 30.0 - 15.0 * dy / 26.0 ? 0xFFFFFFFFu : 0x00000000u;
                 });
        WritePng("jam_exit.png", 32, 32, [](int, int) { return kExit; });
        WritePng("jam_hero.png", 12, 12, [](int, int) { return kHero; });
        mDriver->RegisterPictures(
            {"jam_log2.png", "jam_log3.png", "jam_under.png", "jam_exit.png", "jam_hero.png", "jam_closed.png"});
        mDriver->host.collections = {"trail.col", "erase.col"};
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    void WriteFiles(const JamLevel& j)
    {
        FieldDriver::WriteXml(
            kCommon, Attr("m_fs_img_time", "75"),
            "<chain_match" + Attr("kern_w", "60") + Attr("kern_h", "52") + Attr("gui_establish_shift_speed", "20") +
                Attr("gui_establish_npc_id", "0") + "><npc_objects" + Attr("npc_walk_speed", "0.05") +
                Attr("npc_angle_speed", "6") + Attr("npc_idle_rand_delay", "300") + "><npc_0" +
                Attr("image", "jam_hero.png") + "/></npc_objects><bricks" + Attr("under_image", "jam_under.png") +
                "/><target_fx" + Attr("target_fx_ps", "trail.col") +
                Attr("target_fx_step", std::to_string(j.trail_step)) + Attr("target_fx_delay", "100") +
                "/></chain_match><jam" + Attr("images_qty", "2") + Attr("log_image_0", "jam_log2.png") +
                Attr("log_length_0", "2") + Attr("log_image_1", "jam_log3.png") + Attr("log_length_1", "3") +
                Attr("smooth_log_move_speed", "3") + Attr("scores_coeff_n", std::to_string(j.score_n)) +
                Attr("log_erase_pscol", "erase.col") + "/><time_of_day" + Attr("qty", "1") + "><t_0" + Attr("r", "1") +
                Attr("g", "1") + Attr("b", "1") + "/></time_of_day>");
        FieldDriver::WriteXml(
            kLevel,
            Attr("m_class_type", "5") + Attr("m_next_level", "next.xml") + Attr("lose_time", "100000") +
                Attr("current_time_of_day", "0"),
            "<chain_match" + Attr("width", "9") + Attr("height", "16") + Attr("center_sx", "-405") +
                Attr("center_sy", "-208") + Attr("gui_establish_sx", "1024") +
                (j.brick_map.empty() ? "" : Attr("brick_map", j.brick_map)) + "><dialogs><activates" +
                Attr("qty", std::to_string(j.rule_count)) + ">" + j.rules + "</activates></dialogs></chain_match><jam" +
                Attr("gui_npc_cell_x", std::to_string(j.npc_x)) + Attr("gui_npc_cell_y", "8") +
                Attr("exit_point_cell_x", std::to_string(j.exit_x)) + Attr("exit_point_cell_y", "8") +
                Attr("npc_reverse_walk_cv", std::to_string(j.reverse_walk)) + Attr("exit_point_image", "jam_exit.png") +
                Attr("log_config_filename", kLayout) + "/>");
        FieldDriver::WriteXml(kLayout, Attr("logs_qty", std::to_string(j.logs.size())),
                              LogElements(j.logs) + "<victory" + Attr("logs_qty", std::to_string(j.solved.size())) +
                                  ">" + LogElements(j.solved) + "</victory>");
    }

    // Built, started and in place (no previous level: established in its first update).
    template <typename Field = game_field_jam> Field& Playing(const JamLevel& j = JamLevel())
    {
        WriteFiles(j);
        mDriver->Seed(7);
        Field* field = mDriver->BuildWith<Field>(kLevel, kCommon, false);
        mJam = field;
        EXPECT_NE(mJam, nullptr);
        mJam->start_level();
        mDriver->Step();
        EXPECT_TRUE(mJam->established);
        return *field;
    }

    [[nodiscard]] float CX(int x, int y) const { return mJam->cell_centre_x(x, y); }
    [[nodiscard]] float CY(int y) const { return mJam->cell_centre_y(y); }
    // Pointer at pixel (x, y): the half pixel keeps the field's truncation on that pixel.
    void Hover(float x, float y) { mDriver->MoveTo(x + 0.5f, y + 0.5f); }
    // Hover and press on a cell's centre, move by (dx, dy) in two steps (the first small), keep holding.
    void Grab(int cx, int cy, float dx, float dy)
    {
        Hover(CX(cx, cy), CY(cy));
        mDriver->Press(CX(cx, cy) + 0.5f, CY(cy) + 0.5f);
        Hover(CX(cx, cy) + dx / 10.0f, CY(cy) + dy / 10.0f);
        Hover(CX(cx, cy) + dx, CY(cy) + dy);
    }
    void Drop(int cx, int cy, float dx, float dy)
    {
        Grab(cx, cy, dx, dy);
        mDriver->Release(CX(cx, cy) + dx + 0.5f, CY(cy) + dy + 0.5f);
    }
    [[nodiscard]] bool Occupied(int x, int y) const { return mJam->occupied(x, y); }
    [[nodiscard]] int Calls(const std::string& call) const { return mDriver->host.Count(call); }

    std::unique_ptr<FieldDriver> mDriver;
    game_field_jam* mJam = nullptr;
};

// ---- Tables --------------------------------------------------------------------------------------------

TEST_F(JamTest, NeighboursFollowTheStaggeredRowsAndStopAtTheEdges)
{
    game_field_jam& jam = Playing();
    struct Case
    {
        int direction;
        int x;
        int y;
        bool ok;
        int nx;
        int ny;
    };
    const Case cases[] = {
        // Even half row 6.
        {0, 4, 6, true, 4, 4},
        {1, 4, 6, true, 4, 5},
        {2, 4, 6, true, 4, 7},
        {3, 4, 6, true, 4, 8},
        {4, 4, 6, true, 3, 7},
        {5, 4, 6, true, 3, 5},
        // Odd half row 7.
        {0, 4, 7, true, 4, 5},
        {1, 4, 7, true, 5, 6},
        {2, 4, 7, true, 5, 8},
        {3, 4, 7, true, 4, 9},
        {4, 4, 7, true, 4, 8},
        {5, 4, 7, true, 4, 6},
        // Edges, bad directions and cells off the board leave the cell as it was.
        {0, 4, 1, false, 4, 1},
        {3, 4, 14, false, 4, 14},
        {4, 0, 6, false, 0, 6},
        {1, 8, 7, false, 8, 7},
        {5, 0, 0, false, 0, 0},
        {6, 4, 6, false, 4, 6},
        {-1, 4, 6, false, 4, 6},
        {0, 9, 6, false, 9, 6},
        {3, 4, -2, false, 4, -2},
    };
    for (const Case& c : cases)
    {
        int nx = -99;
        int ny = -99;
        EXPECT_EQ(jam.neighbour_cell(c.direction, c.x, c.y, nx, ny), c.ok)
            << c.direction << " from " << c.x << "," << c.y;
        EXPECT_EQ(nx, c.nx) << c.direction << " from " << c.x << "," << c.y;
        EXPECT_EQ(ny, c.ny) << c.direction << " from " << c.x << "," << c.y;
    }
    // The free-cell test refuses an occupied neighbour: the log covers (4, 8).
    int nx = 0;
    int ny = 0;
    EXPECT_FALSE(jam.neighbour_cell(3, 4, 4, nx, ny, true)) << "(4, 6) holds the log";
    EXPECT_TRUE(jam.neighbour_cell(0, 4, 4, nx, ny, true));
}

TEST_F(JamTest, PlacementAcceptsATailOffTheBoardAndRefusesTakenCellsAndNoLength)
{
    game_field_jam& jam = Playing(); // one log on (4, 6), (4, 8); the hero on (1, 8), the exit on (7, 8)
    struct Case
    {
        int x;
        int y;
        int angle;
        int length;
        bool ok;
    };
    const Case cases[] = {
        {2, 2, 0, 2, true},   {4, 14, 0, 3, true},  // down off the bottom: (4, 16) is not the board's
        {8, 14, 1, 3, true},  {8, 1, 2, 2, true},   // lower right and upper right off the side
        {4, 4, 0, 2, false},  {4, 2, 0, 3, false},  // run into the log
        {4, 6, 0, 1, false},  {1, 8, 2, 1, false},  // on the log, on the hero
        {7, 8, 0, 1, false},  {6, 7, 1, 1, true},   // the exit; beside it
        {2, 2, 0, 0, false},  {2, 2, 0, -1, false}, // no length
        {-1, 2, 0, 1, false}, {2, 16, 0, 1, false}, // first cell off the board
        {3, 7, 1, 2, false},  {3, 9, 2, 2, false},  // (3,7) -> (4,8); (3,9) -> (4,8)
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(jam.can_place_log(c.x, c.y, c.angle, c.length), c.ok)
            << c.x << "," << c.y << " angle " << c.angle << " length " << c.length;
    }
    EXPECT_FALSE(jam.can_place_log(6, 7, 1, 2)) << "odd (6, 7) runs to the exit on (7, 8)";
}

TEST_F(JamTest, LoadingDropsUnknownKindsOverlapsAndTheHeroAndExitCells)
{
    JamLevel j;
    j.logs = {
        {0, 2, 2, 0},  // kept
        {5, 3, 3, 0},  // no such kind
        {-1, 3, 3, 0}, // no such kind
        {1, 2, 4, 0},  // overlaps the first on (2, 4)? (2, 2) covers (2, 2), (2, 4): dropped
        {0, 1, 8, 0},  // the hero's cell
        {0, 7, 8, 2},  // the exit's cell
        {1, 5, 3, 1},  // kept: (5, 3), (6, 4), (6, 5)
        {0, 6, 5, 0},  // overlaps the previous on (6, 5): dropped
        {0, 0, 0, 7},  // angle number 7 acts as 0: (0, 0), (0, 2)
    };
    game_field_jam& jam = Playing(j);
    ASSERT_EQ(jam.logs.size(), 3u);
    EXPECT_EQ(jam.logs[0].cell_x, 2);
    EXPECT_EQ(jam.logs[1].cell_x, 5);
    EXPECT_EQ(jam.logs[2].cell_x, 0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {2, 4}, {5, 3}, {6, 4}, {6, 5}, {0, 0}, {0, 2}})
        EXPECT_TRUE(Occupied(x, y)) << x << "," << y;
    EXPECT_FALSE(Occupied(2, 6));
    EXPECT_FALSE(Occupied(0, 4));
    EXPECT_TRUE(Occupied(1, 8)) << "the hero's cell";
    EXPECT_TRUE(Occupied(7, 8)) << "the exit's cell";
}

TEST_F(JamTest, AngleNumbersGiveTheLogsDirectionAndAngle)
{
    struct Case
    {
        int angle_num;
        float angle;
        int forward;
        int back;
    };
    const Case cases[] = {{0, 0.0f, 3, 0}, {1, 60.0f, 2, 5}, {2, 120.0f, 1, 4}, {3, 0.0f, 3, 0}, {-1, 0.0f, 3, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(game_field_jam::angle_of(c.angle_num), c.angle) << c.angle_num;
        EXPECT_EQ(game_field_jam::forward_direction(c.angle_num), c.forward) << c.angle_num;
        EXPECT_EQ(game_field_jam::back_direction(c.angle_num), c.back) << c.angle_num;
    }
}

TEST_F(JamTest, TheWayToTheExitCrossesHalfRowEightWithoutItsEnds)
{
    game_field_jam& jam = Playing();
    std::vector<std::pair<int, int>> cells;
    for (const auto& c : jam.target_cells)
        cells.emplace_back(c.x, c.y);
    for (int x = 2; x <= 6; ++x)
        EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(x, 8)), cells.end()) << x;
    EXPECT_EQ(std::find(cells.begin(), cells.end(), std::make_pair(1, 8)), cells.end()) << "the hero's cell";
    EXPECT_EQ(std::find(cells.begin(), cells.end(), std::make_pair(7, 8)), cells.end()) << "the exit's cell";
    for (std::size_t i = 1; i < cells.size(); ++i)
        EXPECT_NE(cells[i], cells[i - 1]) << "no cell twice in a row";
}

TEST_F(JamTest, TheExitTrailIsQuietWithTheHeroOnTheExitAndNamesAMissingTrailStep)
{
    // The hero on the exit: no way to sample (a level starting so is named), and at the trail, as at every
    // win, nothing to show and nothing more to say.
    JamLevel on_exit;
    on_exit.exit_x = 1;
    game_field_jam& jam = Playing(on_exit);
    EXPECT_TRUE(jam.target_cells.empty());
    EXPECT_EQ(CountLogged("No way to the exit in game_field_jam"), 1);
    jam.show_exit_trail();
    jam.show_exit_trail();
    EXPECT_EQ(CountLogged("No exit trail in game_field_jam"), 0);
    EXPECT_EQ(Calls("play 103"), 2);
    for (const std::string& call : mDriver->host.calls)
        EXPECT_EQ(call.rfind("collection ", 0), std::string::npos) << call;

    // No trail step: a fault of the level files, named once however often the trail is asked for.
    JamLevel no_step;
    no_step.trail_step = 0.0f;
    game_field_jam& broken = Playing(no_step);
    broken.show_exit_trail();
    broken.show_exit_trail();
    EXPECT_EQ(CountLogged("No exit trail in game_field_jam"), 1) << "one line, however often";
}

TEST(PointInTriangle, CornersAndEdgesAreInsideAndAHairOutsideIsNot)
{
    const plane_point a{0.0f, 0.0f};
    const plane_point b{100.0f, 0.0f};
    const plane_point c{0.0f, 100.0f};
    struct Case
    {
        plane_point p;
        bool inside;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, true},    {{100.0f, 0.0f}, true},  {{0.0f, 100.0f}, true},  {{20.0f, 20.0f}, true},
        {{50.0f, 0.0f}, true},   {{50.0f, 49.9f}, true},  {{50.0f, -0.5f}, false}, {{50.5f, 50.5f}, false},
        {{-0.5f, 50.0f}, false}, {{150.0f, 0.0f}, false}, {{30.0f, 90.0f}, false},
    };
    for (const Case& t : cases)
    {
        EXPECT_EQ(is_point_in_triangle(t.p, a, b, c), t.inside) << t.p.x << "," << t.p.y;
        EXPECT_EQ(is_point_in_triangle(t.p, c, b, a), t.inside) << "either winding " << t.p.x << "," << t.p.y;
    }
    // The middle of a log's picture lies on the diagonal its two triangles share: it is in one of them.
    const plane_point top_left{370.0f, 258.0f};
    const plane_point top_right{414.0f, 258.0f};
    const plane_point bottom_right{414.0f, 426.0f};
    const plane_point bottom_left{370.0f, 426.0f};
    const plane_point middle{392.0f, 342.0f};
    EXPECT_TRUE(is_point_in_triangle(middle, top_left, top_right, bottom_left) ||
                is_point_in_triangle(middle, top_right, bottom_right, bottom_left));
}

// ---- Play ----------------------------------------------------------------------------------------------

TEST_F(JamTest, ABoxedInLogHasNoLimitsAndStaysOnItsCell)
{
    JamLevel j;
    j.logs = {{0, 4, 6, 0}, {0, 4, 2, 0}, {0, 4, 10, 0}}; // (4,2),(4,4) above; (4,10),(4,12) below
    game_field_jam& jam = Playing(j);
    Grab(4, 6, 0.0f, -80.0f);
    ASSERT_EQ(jam.grabbed_log, 0);
    EXPECT_EQ(jam.back_limit, 0.0f);
    EXPECT_EQ(jam.forward_limit, 0.0f);
    EXPECT_FLOAT_EQ(jam.logs[0].y, CY(6));
    mDriver->Release(CX(4, 6), CY(6) - 80.0f);
    EXPECT_EQ(jam.logs[0].cell_y, 6);
    EXPECT_EQ(jam.logs[0].slide_offset, 0.0f);
}

TEST_F(JamTest, ADragHoldsAtItsLimitAndTheReleaseTakesTheLastFreeStartCell)
{
    game_field_jam& jam = Playing(); // the log on (4, 6): back to (4, 0), forwards to (4, 14)
    Grab(4, 6, 0.0f, -400.0f);
    EXPECT_FLOAT_EQ(jam.back_limit, 6 * 26.0f);
    EXPECT_FLOAT_EQ(jam.forward_limit, 8 * 26.0f);
    EXPECT_NEAR(jam.logs[0].y, CY(0), 0.01f) << "held at the limit";
    EXPECT_NEAR(jam.logs[0].x, CX(4, 6), 0.01f) << "along its axis only";
    Hover(CX(4, 6) + 300.0f, CY(6) + 500.0f); // pushed forwards and sideways
    EXPECT_NEAR(jam.logs[0].y, CY(14), 0.01f);
    EXPECT_NEAR(jam.logs[0].x, CX(4, 6), 0.01f);
    mDriver->Release(CX(4, 6) + 300.0f, CY(6) + 500.0f);
    EXPECT_EQ(jam.logs[0].cell_y, 14);
    EXPECT_TRUE(Occupied(4, 14));
    EXPECT_FALSE(Occupied(4, 6));

    // A slanted log keeps to its own axis: (3, 11) at 60 degrees runs down to the right.
    JamLevel j;
    j.logs = {{0, 3, 11, 1}};
    game_field_jam& slanted = Playing(j);
    Grab(3, 11, -45.0f, -26.0f); // one cell back along the axis (up and left)
    EXPECT_NEAR(slanted.logs[0].x, CX(3, 10), 0.6f);
    EXPECT_NEAR(slanted.logs[0].y, CY(10), 0.6f);
    mDriver->Release(CX(3, 11) - 45.0f, CY(11) - 26.0f);
    EXPECT_EQ(slanted.logs[0].cell_x, 3);
    EXPECT_EQ(slanted.logs[0].cell_y, 10);
}

TEST_F(JamTest, TheReleaseSnapsToTheStrictlyNearerCellAndGlidesHomeHoldingItsCells)
{
    struct Case
    {
        float up;     // pixels dragged up
        int cell_y;   // where the log ends
        float offset; // its glide still to go
    };
    // Cells (4, 6) and (4, 4) are 52 pixels apart: 26 is an exact tie, which keeps the current cell.
    const Case cases[] = {{26.0f, 6, 26.0f}, {27.0f, 4, 25.0f}, {40.0f, 4, 12.0f}, {0.0f, 6, 0.0f}};
    for (const Case& c : cases)
    {
        game_field_jam& jam = Playing();
        Drop(4, 6, 0.0f, -c.up);
        SCOPED_TRACE(c.up);
        EXPECT_EQ(jam.logs[0].cell_y, c.cell_y);
        EXPECT_NEAR(jam.logs[0].slide_offset, c.offset, 0.01f);
        EXPECT_FLOAT_EQ(jam.logs[0].y, CY(c.cell_y)) << "its point is home; the glide is drawn";
        EXPECT_TRUE(Occupied(4, c.cell_y));
        EXPECT_TRUE(Occupied(4, c.cell_y + 2));
        EXPECT_EQ(Occupied(4, 8), c.cell_y == 6);
        EXPECT_EQ(jam.npcs.front().state, minigame_npc::casting) << "the hero casts on every release";
        // 3 pixels a unit.
        const float start = jam.logs[0].slide_offset;
        mDriver->Step();
        EXPECT_NEAR(jam.logs[0].slide_offset, std::max(0.0f, start - 3.0f), 0.01f);
        mDriver->Step(10);
        EXPECT_EQ(jam.logs[0].slide_offset, 0.0f);
        EXPECT_EQ(jam.grabbed_log, -1);
    }
}

TEST_F(JamTest, TheDragSoundPlaysOncePerDragAndAPressWithoutALogOnlyHoldsTheVictory)
{
    game_field_jam& jam = Playing();
    Grab(4, 6, 0.0f, -20.0f);
    Hover(CX(4, 6), CY(6) - 30.0f);
    Hover(CX(4, 6), CY(6) - 10.0f);
    mDriver->Release(CX(4, 6), CY(6) - 10.0f);
    EXPECT_EQ(mDriver->host.SoundCount(115), 1);
    Drop(4, 6, 0.0f, -60.0f);
    EXPECT_EQ(mDriver->host.SoundCount(115), 2);
    ASSERT_EQ(jam.logs[0].cell_y, 4) << "the way is clear now";

    // Held anywhere, the button keeps the victory away.
    Hover(20.0f, 20.0f);
    mDriver->Press(20.0f, 20.0f);
    EXPECT_EQ(jam.grabbed_log, -1);
    EXPECT_TRUE(jam.dragging);
    for (int i = 0; i < 20; ++i)
    {
        mDriver->Step();
        jam.check_victory();
    }
    EXPECT_FALSE(jam.victory_started);
    mDriver->Release(20.0f, 20.0f);
    mDriver->Step();
    jam.check_victory();
    EXPECT_TRUE(jam.victory_started);
}

TEST_F(JamTest, TheTrailShowsTheWayEverySevenSecondsUntilTheHeroArrives)
{
    game_field_jam& jam = Playing();
    // The hero at 219, the exit at 759: 540 pixels, 13 steps of 40, so 12 effects.
    mDriver->host.calls.clear();
    mDriver->Step(698);
    EXPECT_EQ(Calls("play 103"), 0);
    mDriver->Step(3);
    EXPECT_EQ(Calls("play 103"), 1);
    std::vector<std::string> launches;
    std::vector<std::string> params;
    for (const std::string& call : mDriver->host.calls)
    {
        if (call.rfind("collection ", 0) == 0)
            launches.push_back(call);
        if (call.rfind("param ", 0) == 0)
            params.push_back(call);
    }
    ASSERT_EQ(launches.size(), 12u);
    EXPECT_EQ(launches.front(), "collection " + std::to_string(219 + 540 / 13) + ",397");
    ASSERT_EQ(params.size(), 48u);
    EXPECT_EQ(params[0], "param 0.0.0 0.000000000");
    EXPECT_EQ(params[1], "param 1.0.0 0.100000001");
    EXPECT_EQ(params[2], "param 1.3.0 90.000000000") << "the way points along +x";
    EXPECT_EQ(params[3], "param 1.3.1 90.000000000");
    EXPECT_EQ(params[4], "param 0.0.0 0.100000001");
    mDriver->Step(700);
    EXPECT_EQ(Calls("play 103"), 2);

    // Once the hero has arrived no trail is shown.
    jam.force_victory();
    jam.check_victory();
    ASSERT_TRUE(jam.npc_arrived);
    mDriver->Step(1400);
    EXPECT_EQ(Calls("play 103"), 2);
}

TEST_F(JamTest, TheHintErasesARandomLogWithItsEffectOnEachCell)
{
    JamLevel j;
    j.logs = {{1, 2, 2, 0}, {0, 4, 6, 0}};
    game_field_jam& jam = Playing(j);
    mDriver->host.calls.clear();
    mDriver->Seed(3);
    jam.show_hint(0);
    ASSERT_EQ(jam.logs.size(), 1u);
    EXPECT_EQ(Calls("play 195"), 1);
    int effects = 0;
    for (const std::string& call : mDriver->host.calls)
        effects += call.rfind("collection ", 0) == 0 ? 1 : 0;
    const bool long_one_gone = jam.logs[0].type == 0;
    EXPECT_EQ(effects, long_one_gone ? 3 : 2);
    EXPECT_EQ(Occupied(2, 4), !long_one_gone);
    EXPECT_EQ(Occupied(4, 8), long_one_gone);
    jam.show_hint(0);
    jam.show_hint(0);
    EXPECT_TRUE(jam.logs.empty());
    EXPECT_EQ(Calls("play 195"), 2) << "no log, no hint";
    mDriver->Step();
    jam.check_victory();
    EXPECT_TRUE(jam.victory_started);
}

TEST_F(JamTest, TheScoreIsTheElapsedTimeTimesTheFactorAndASolvedPictureNeverScores)
{
    game_field_jam& jam = Playing();
    mDriver->Step(250);
    Drop(4, 6, 0.0f, -52.0f);
    mDriver->Step(1);
    const float elapsed = jam.get_time_limit() - jam.get_time_to_fail();
    jam.check_victory();
    ASSERT_TRUE(jam.victory_started);
    EXPECT_EQ(jam.get_level_score(), static_cast<int>(elapsed * 2.0f));
    EXPECT_GT(jam.get_level_score(), 500);

    // A field made for the previous level's picture.
    WriteFiles(JamLevel());
    game_field_jam* picture = mDriver->BuildWith<game_field_jam>(kLevel, kCommon, true);
    ASSERT_NE(picture, nullptr);
    picture->start_level();
    picture->apply_solved_state();
    mDriver->Step(300);
    picture->check_victory();
    ASSERT_TRUE(picture->victory_started);
    EXPECT_EQ(picture->get_level_score(), 0);
    EXPECT_EQ(picture->npcs.front().x, 759) << "the hero at the exit";
}

TEST_F(JamTest, ARestartKeepsTheLogsPicturesAndItsFirstGrabStartsTheClock)
{
    JamLevel j;
    j.logs = {{0, 2, 2, 0}, {1, 4, 6, 0}, {0, 6, 2, 2}};
    game_field_jam& jam = Playing(j);
    for (std::size_t i = 0; i < jam.logs.size(); ++i)
        jam.logs[i].variant = static_cast<int>(3 - i);
    mDriver->Step(10);
    jam.start_level(); // the restart button: the level clock starts from now, and stands
    const float before = jam.get_time_to_fail();
    EXPECT_FLOAT_EQ(before, 100000.0f);
    ASSERT_EQ(jam.logs.size(), 3u);
    for (std::size_t i = 0; i < jam.logs.size(); ++i)
        EXPECT_EQ(jam.logs[i].variant, static_cast<int>(3 - i));
    mDriver->Step(100);
    EXPECT_FLOAT_EQ(jam.get_time_to_fail(), before) << "held";
    Drop(2, 2, 0.0f, 0.0f);
    mDriver->Step(100);
    EXPECT_FLOAT_EQ(jam.get_time_to_fail(), before - 100.0f);
    // Each kind's four pictures: copy, left-right, top-bottom and both mirrors.
    const auto& variants = jam.log_kinds[0].variants;
    ASSERT_EQ(variants.size(), 4u);
    const auto anchor_row = [&](int v)
    {
        Kest::DDImage& image = *variants[static_cast<std::size_t>(v)];
        for (int y = 0; y < image.GetHeight(); ++y)
            if (image.GetBits()[y * image.GetWidth() + 22] == kLogAnchor)
                return y;
        return -1;
    };
    EXPECT_EQ(anchor_row(0), 26 - kAnchorHalf + 1);
    EXPECT_EQ(anchor_row(1), 26 - kAnchorHalf + 1);
    EXPECT_EQ(anchor_row(2), 104 - 1 - (26 + kAnchorHalf - 1));
    EXPECT_EQ(anchor_row(3), 104 - 1 - (26 + kAnchorHalf - 1));
}

TEST_F(JamTest, TimeRulesWaitForTheHeroToStandAndTheReverseWalkBringsHimHome)
{
    JamLevel j;
    j.reverse_walk = 1;
    j.rules = "<acti_0" + Attr("dial_id", "-1") + Attr("type", "0") + Attr("param_0", "0") + "/>";
    j.rule_count = 1;
    ExposedJam& jam = Playing<ExposedJam>(j);
    minigame_npc& hero = jam.npcs.front();
    mDriver->Step();
    hero.walk_progress = 0.5f; // walking
    const game_field::dialog_acti_info rule{};
    EXPECT_FALSE(jam.dialog_rule_allowed(rule));
    hero.walk_progress = 0.0f;
    hero.state = minigame_npc::standing;
    hero.angle = hero.target_angle;
    EXPECT_TRUE(jam.dialog_rule_allowed(rule));
    game_field::dialog_acti_info near{};
    near.type = 2;
    hero.walk_progress = 0.5f;
    EXPECT_TRUE(jam.dialog_rule_allowed(near)) << "type 2 does not wait";

    // Forced win: at the exit at once, then straight back home, and won once he is there.
    mDriver->host.players = true;
    mDriver->host.player_score = 0;
    hero.walk_progress = 0.0f;
    jam.force_victory();
    jam.check_victory();
    ASSERT_TRUE(jam.npc_arrived);
    EXPECT_EQ(hero.x, static_cast<int>(CX(1, 8)));
    EXPECT_EQ(hero.walk_progress, 0.0f) << "a forced win walks back at once too";
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            jam.check_victory();
            return jam.victory_done;
        },
        2000));
}

// ---- Drawing -------------------------------------------------------------------------------------------

class JamDrawTest : public JamTest
{
protected:
    // An opaque black screen.
    std::unique_ptr<Kest::MemoryImage> Screen()
    {
        auto screen = std::make_unique<Kest::MemoryImage>(nullptr);
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(1024) * 768, 0xFF000000u);
        screen->SetBits(black.data(), 1024, 768, true);
        return screen;
    }
    static std::uint32_t At(Kest::MemoryImage& image, float x, float y)
    {
        return image.GetBits()[static_cast<int>(y) * 1024 + static_cast<int>(x)] & 0xFFFFFFu;
    }
    // Within the blit's rounding, each channel.
    static bool Near(std::uint32_t got, std::uint32_t want)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 3)
                return false;
        return true;
    }
    // Every log shows its first picture, its anchor mark on top.
    void PlainPictures()
    {
        for (wooden_log& log : mJam->logs)
            log.variant = 0;
    }
};

TEST_F(JamDrawTest, TheGlowLightsOnlyFreeCellsOfTheWay)
{
    game_field_jam& jam = Playing();
    auto screen = Screen();
    Kest::Graphics g(screen.get());
    jam.draw(&g);
    // Black ground: the glow is white at alpha 25 added once, about 25 per channel.
    const std::uint32_t free_cell = At(*screen, CX(3, 8), CY(8));
    EXPECT_NEAR(static_cast<int>(free_cell & 0xFF), 25, 2);
    EXPECT_EQ(At(*screen, CX(4, 8) + 25.0f, CY(8)), 0u) << "covered by the log: no glow beside it";
    EXPECT_EQ(At(*screen, CX(3, 6), CY(6)), 0u) << "not on the way";
    Drop(4, 6, 0.0f, -52.0f);
    mDriver->Step(30);
    auto after = Screen();
    Kest::Graphics g2(after.get());
    jam.draw(&g2);
    EXPECT_NEAR(static_cast<int>(At(*after, CX(4, 8) + 25.0f, CY(8)) & 0xFF), 25, 2) << "cleared: it glows";
}

TEST_F(JamDrawTest, EachLogsFirstSegmentSitsOnItsCellAtEveryAngleAndTheHoverBrightens)
{
    JamLevel j;
    j.logs = {{0, 2, 2, 0}, {1, 4, 11, 1}, {0, 6, 13, 2}};
    game_field_jam& jam = Playing(j);
    PlainPictures();
    auto screen = Screen();
    Kest::Graphics g(screen.get());
    jam.draw(&g);
    for (const wooden_log& log : jam.logs)
        EXPECT_PRED2(Near, At(*screen, log.x, log.y), kLogAnchor) << log.cell_x << "," << log.cell_y;
    // The second cell of each: the body, one step along the log's direction.
    EXPECT_PRED2(Near, At(*screen, CX(2, 4), CY(4)), kLogBody);
    EXPECT_PRED2(Near, At(*screen, CX(5, 12), CY(12)), kLogBody);
    EXPECT_PRED2(Near, At(*screen, CX(7, 12), CY(12)), kLogBody);

    Hover(CX(2, 4), CY(4));
    ASSERT_TRUE(jam.logs[0].highlighted);
    EXPECT_FALSE(jam.logs[1].highlighted);
    auto lit = Screen();
    Kest::Graphics g2(lit.get());
    jam.draw(&g2);
    const std::uint32_t body = At(*lit, CX(2, 4), CY(4));
    // The picture added once more at alpha 25: 0x8B4513 plus a tenth of itself.
    EXPECT_NEAR(static_cast<int>(body >> 16 & 0xFF), 0x8B + 0x8B * 25 / 255, 2);
    EXPECT_NEAR(static_cast<int>(body >> 8 & 0xFF), 0x45 + 0x45 * 25 / 255, 2);
    EXPECT_PRED2(Near, At(*lit, CX(5, 12), CY(12)), kLogBody) << "only the hovered log";
    // Off the log's picture nothing is hovered.
    Hover(CX(2, 4) + 40.0f, CY(4));
    EXPECT_FALSE(jam.logs[0].highlighted);
}

TEST_F(JamDrawTest, TheExitPictureGoesAtArrivalAndTheSnapshotShowsTheSolvedLayoutWithoutTheHero)
{
    game_field_jam& jam = Playing();
    auto screen = Screen();
    {
        Kest::Graphics g(screen.get());
        jam.draw(&g);
    }
    // Beside the hero, who will stand on the exit: 13 pixels right of its centre.
    EXPECT_PRED2(Near, At(*screen, 772, 397), kExit);
    EXPECT_PRED2(Near, At(*screen, CX(1, 8), CY(8)), kHero);
    jam.force_victory();
    jam.check_victory();
    ASSERT_TRUE(jam.npc_arrived);
    EXPECT_EQ(jam.count_flying_sprites(), 1);
    // From the arrival on the exit shows only as the swelling sprite: once it has swollen and faded nothing
    // of the picture is left there.
    mDriver->Step(70);
    auto arrived = Screen();
    {
        Kest::Graphics g(arrived.get());
        jam.draw(&g);
    }
    EXPECT_LT(At(*arrived, 772, 397) & 0xFF, 0x40u);

    WriteFiles(JamLevel());
    game_field_jam* picture = mDriver->BuildWith<game_field_jam>(kLevel, kCommon, true);
    ASSERT_NE(picture, nullptr);
    mJam = picture;
    picture->start_level();
    picture->apply_solved_state();
    PlainPictures();
    auto snapshot = Screen();
    picture->render_snapshot(snapshot.get());
    EXPECT_PRED2(Near, At(*snapshot, CX(4, 2), CY(2)), kLogAnchor) << "the solved layout";
    EXPECT_EQ(At(*snapshot, CX(4, 6), CY(6)), 0u) << "not the start layout";
    EXPECT_PRED2(Near, At(*snapshot, 759, 397), kExit) << "no hero body over the exit";
    EXPECT_NE(At(*snapshot, CX(1, 8), CY(8)), kHero & 0xFFFFFFu);
}

// ---- Bots ----------------------------------------------------------------------------------------------

TEST_F(JamTest, TheSearchBotWinsTheFixtureWithRealDrags)
{
    JamLevel j;
    // The long log on the way can only go down once the log below it has moved aside.
    j.logs = {{1, 4, 4, 0}, {0, 4, 10, 2}, {0, 4, 0, 0}, {0, 5, 7, 1}};
    game_field_jam& jam = Playing(j);
    ASSERT_EQ(jam.logs.size(), 4u);
    bool found = false;
    const std::vector<jam_move> plan = plan_jam(jam, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(plan.size(), 3u);
    EXPECT_TRUE(win_jam(*mDriver, jam, 60000));
    EXPECT_GE(mDriver->host.SoundCount(115), 3);
}

TEST_F(JamTest, TheHintBotWinsTheFixture)
{
    JamLevel j;
    j.logs = {{1, 4, 4, 0}, {0, 4, 10, 2}, {0, 4, 0, 0}, {0, 5, 7, 1}};
    game_field_jam& jam = Playing(j);
    EXPECT_TRUE(win_jam_by_hints(*mDriver, jam, 60000));
}

} // namespace
