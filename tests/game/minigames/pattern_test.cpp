// Pattern tables: the board's set-up from its maps and the collect quota, the angle rules, the input gate,
// the click and drag rules with their sounds, busy and unpickable bricks, the victory one frame after the
// last slide, the tutorial arrows, the clock after a restart and the target glows as drawn.

#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/minigames/pattern_driver.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace
{

// Each test gets a fresh PatternDriver, so no board, sound count or host call from one test is
// seen by the next.
class PatternTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        // The driver is made after the base set-up and dropped before the base tear-down, the
        // reverse of the order they were built in.
        mDriver = std::make_unique<PatternDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    // Built, dealt, in place and walked in.
    game_field_pattern& Playing(const PatternFixture& fixture = PatternFixture())
    {
        // ASSERT macros can only be used in functions that return void, so this helper records
        // failures with EXPECT and the test goes on.
        game_field_pattern* field = mDriver->BuildPattern(fixture);
        EXPECT_NE(field, nullptr);
        EXPECT_TRUE(mDriver->Play());
        return *field;
    }
    [[nodiscard]] int Sounds(int id) const { return mDriver->host.SoundCount(id); }
    [[nodiscard]] std::vector<int> SoundsPlayed() const { return mDriver->host.Sounds(); }

    std::unique_ptr<PatternDriver> mDriver;
};

// A 6 x 10 board whose pixels are all value, but for the listed (index, pixel) pairs.
std::vector<std::uint32_t> Map(std::uint32_t value, std::initializer_list<std::pair<int, std::uint32_t>> pixels)
{
    // Indices must lie in 0..59, the default 6 x 10 board; for example Map(0, {{4, 0xFFFFFFFF}})
    // gives 59 zeros and white at index 4.
    std::vector<std::uint32_t> map(60, value);
    for (const auto& [index, pixel] : pixels)
        map[static_cast<std::size_t>(index)] = pixel;
    return map;
}

} // namespace

// ---- Set-up tables ---------------------------------------------------------------------------------------

TEST(PatternAngles, EachOrientationModeKeepsToItsGrid)
{
    struct Case
    {
        int mode;
        float first;
        float second;
        // For example, grid 60 allows 0, 60, ..., 300, which is six values.
        int grid; // every angle a multiple of this; 0: mode 5's wrapped range
    };
    const Case cases[] = {{1, 0, 0, 1}, {2, 0, 0, 90}, {3, 0, 0, 60}, {4, 0, 0, 30}, {5, 350, 370, 0}};
    for (const Case& c : cases)
    {
        // The generator is reseeded for each mode, so every case draws the same 2000 values
        // whatever case ran before it.
        EngineQ::SeedRand15(11);
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i)
        {
            const float angle = pattern_random_angle(c.mode, c.first, c.second);
            ASSERT_EQ(angle, std::floor(angle)) << c.mode;
            const int a = static_cast<int>(angle);
            ASSERT_GE(a, 0);
            ASSERT_LE(a, 359);
            // Mode 5 draws from 350 to 370; values past 359 wrap, so the allowed angles are
            // 350..359 and 0..10.
            if (c.grid > 0)
                ASSERT_EQ(a % c.grid, 0) << "mode " << c.mode;
            else
                ASSERT_TRUE(a >= 350 || a <= 10) << a;
            seen.insert(a);
        }
        // Mode 1 is left out of the coverage count, because all 360 values need not appear in 2000
        // draws; for grid 90 the count is 360 / 90 = 4.
        if (c.grid > 1)
        {
            EXPECT_EQ(static_cast<int>(seen.size()), 360 / c.grid) << "mode " << c.mode << " reaches every step";
        }
        if (c.grid == 0)
        {
            EXPECT_GT(*seen.rbegin(), 0) << "past 360 the angles wrap to 0..10";
            EXPECT_TRUE(seen.count(350) != 0);
        }
    }
    // Any other mode keeps the first angle as it is.
    EXPECT_EQ(pattern_random_angle(0, 12.5f, 40.0f), 12.5f);
    // Mode 6 lies outside 1..5, so even a negative, fractional first angle comes back unrounded.
    EXPECT_EQ(pattern_random_angle(6, -7.25f, 40.0f), -7.25f);
}

TEST_F(PatternTest, MapPixelsMarkHolesStonesAndTargets)
{
    PatternFixture fixture;
    // Six kinds: target red values 1..6 mark, 7 does not; the value selects nothing.
    fixture.preset_map =
        Map(0xFF000000, {{0, 0xFF010000}, {1, 0xFF060000}, {2, 0xFF070000}, {3, 0xFFFF0000}, {4, 0x00030000}});
    // Only fully opaque white makes a stone; a single channel at 254 does not.
    fixture.stone_map = Map(0xFF000000, {{10, 0xFFFFFFFF}, {11, 0xFEFFFFFF}, {12, 0xFFFFFFFE}});
    // The default pixel is opaque red, which is no hole; index 20 shows that alpha 0 alone does
    // not make a hole while red is 255.
    fixture.brick_map = Map(0xFFFF0000, {{20, 0x00FF0000}, {21, 0xFF000000}, {22, 0xFF00FFFF}});
    game_field_pattern& field = *mDriver->BuildPattern(fixture);
    const auto cell = [&](int i) -> const brick_pattern& { return field.cells[static_cast<std::size_t>(i)]; };

    // The fixture's collect kind is 2, so every marked target wants kind 2.
    EXPECT_EQ(cell(0).target_kind, 2) << "red 1 wants the collect kind";
    EXPECT_EQ(cell(1).target_kind, 2) << "red qty";
    EXPECT_EQ(cell(2).target_kind, -1) << "red qty + 1";
    EXPECT_EQ(cell(3).target_kind, -1) << "red 255";
    EXPECT_EQ(cell(4).target_kind, 2) << "alpha does not matter";
    EXPECT_EQ(cell(5).target_kind, -1) << "red 0";

    EXPECT_TRUE(cell(10).stone);
    EXPECT_EQ(cell(10).scale, 1.0f) << "a stone is at full size at once";
    EXPECT_FALSE(cell(11).stone) << "white at alpha 254";
    EXPECT_FALSE(cell(12).stone);

    EXPECT_FALSE(cell(20).hole) << "red 255 at alpha 0";
    EXPECT_TRUE(cell(21).hole) << "opaque red 0";
    EXPECT_TRUE(cell(22).hole) << "green and blue without red";
    EXPECT_FALSE(cell(30).hole);
    // A brick starts at scale 0 and grows, while the stone at index 10 is at scale 1 from the
    // start.
    EXPECT_EQ(cell(30).scale, 0.0f) << "bricks grow in";
    for (const brick_pattern& c : field.cells)
    {
        // With kinds = 6 the kinds run 0..5; plates 0 and 1 are left out, so dealt bricks are
        // 2..5.
        EXPECT_GE(c.kind, 2) << "kinds 0 and 1 are never dealt";
        EXPECT_LE(c.kind, 5);
    }
}

TEST_F(PatternTest, MapsSmallerThanTheBoardLeaveTheRestAtDefaults)
{
    PatternFixture fixture;
    fixture.width = 8;
    // The 60 pixels form a 6 x 10 map; Cell(5,0) reads pixel 5, which is a hole, but columns 6 and
    // 7 have no pixel and keep their defaults.
    fixture.map_width = 6; // columns 6 and 7 are uncovered
    fixture.brick_map = std::vector<std::uint32_t>(60, 0xFF000000);
    game_field_pattern& field = *mDriver->BuildPattern(fixture);
    EXPECT_TRUE(mDriver->Cell(5, 0).hole);
    EXPECT_FALSE(mDriver->Cell(6, 0).hole);
    EXPECT_FALSE(mDriver->Cell(7, 9).hole);
    // 8 columns times 10 rows gives 80.
    EXPECT_EQ(field.cells.size(), 80u);
}

TEST_F(PatternTest, CollectQuotaCountsOnlyCellsThatCanReachATarget)
{
    PatternFixture fixture;
    fixture.collect_weight = 0; // the random kinds never give the collect kind: only the quota does
    // Targets: 0, 1, 2 free; 3 on a hole; 4 on a stone.
    fixture.preset_map = Map(0, {{0, 0xFF010000}, {1, 0xFF010000}, {2, 0xFF010000}, {3, 0xFF010000}, {4, 0xFF010000}});
    fixture.brick_map = Map(0xFFFF0000, {{3, 0xFF000000}, {40, 0xFF000000}});
    // The extra hole at 40 and stone at 41 are not targets; they check that quota bricks land on
    // no hole or stone anywhere.
    fixture.stone_map = Map(0, {{4, 0xFFFFFFFF}, {41, 0xFFFFFFFF}});
    // Several seeds show that the count of three does not depend on a lucky deal.
    for (const std::uint32_t seed : {1u, 2u, 3u, 99u})
    {
        // Each build replaces the driver's board, so field always refers to the newest one.
        game_field_pattern& field = *mDriver->BuildPattern(fixture, seed);
        int placed = 0;
        for (const brick_pattern& c : field.cells)
        {
            if (c.kind != 2)
                continue;
            ++placed;
            EXPECT_FALSE(c.hole || c.stone) << "the quota only fills playable cells";
            EXPECT_LT(c.target_kind, 0) << "no target starts solved";
        }
        EXPECT_EQ(placed, 3) << "three playable targets, three collect bricks; seed " << seed;
    }
}

TEST_F(PatternTest, NeighbourDistanceIsAnalyticAlsoOnOneHalfRow)
{
    PatternFixture fixture;
    fixture.height = 1;
    game_field_pattern& field = *mDriver->BuildPattern(fixture);
    // kern 64 x 56: step x 96, step y 28.
    EXPECT_FLOAT_EQ(field.neighbour_distance(), std::sqrt(48.0f * 48.0f + 28.0f * 28.0f));
    EXPECT_FALSE(field.neighbours(0, 1)) << "cells beside each other are a full step apart";
}

// ---- Input ---------------------------------------------------------------------------------------------

TEST_F(PatternTest, NothingIsHoveredBeforeTheLeadRecordHasWalkedItsPath)
{
    PatternFixture fixture;
    fixture.npc_path = true;
    game_field_pattern& field = *mDriver->BuildPattern(fixture);
    // Two steps put the board in place while record 0 is still walking its path.
    mDriver->Step(2);
    ASSERT_TRUE(field.established);
    mDriver->MoveToCell(mDriver->Index(2, 4));
    EXPECT_FALSE(field.input_gate_open());
    EXPECT_TRUE(std::none_of(field.cells.begin(), field.cells.end(), [](const brick_pattern& c) { return c.hovered; }));
    mDriver->ClickCell(mDriver->Index(2, 4));
    // A click while the gate is closed plays no select sound.
    EXPECT_EQ(Sounds(game_field_pattern::select_sound), 0);

    ASSERT_TRUE(mDriver->Play());
    EXPECT_EQ(field.npcs.front().path_index, 0);
    mDriver->MoveToCell(mDriver->Index(2, 4));
    EXPECT_TRUE(mDriver->Cell(2, 4).hovered);

    // A field without records never opens its gate.
    fixture.npcs = 0;
    game_field_pattern& empty = *mDriver->BuildPattern(fixture);
    mDriver->Step(200);
    mDriver->MoveToCell(mDriver->Index(2, 4));
    EXPECT_FALSE(empty.input_gate_open());
    EXPECT_FALSE(mDriver->Cell(2, 4).hovered);
}

TEST_F(PatternTest, PlatesStonesAndHolesAreNeverHovered)
{
    game_field_pattern& field = Playing();
    // The first string is half row 0 (indices 0..5), with plates 0 and 1 at indices 0 and 1; the
    // second covers 6..11, with the stone at 6 and the hole at 7.
    mDriver->LayOut({"012345", "S#2222"});
    struct Case
    {
        int index;
        bool hovered;
    };
    for (const Case c :
         {Case{0, false}, Case{1, false}, Case{2, true}, Case{5, true}, Case{6, false}, Case{7, false}, Case{8, true}})
    {
        mDriver->MoveToCell(c.index);
        EXPECT_EQ(field.cells[static_cast<std::size_t>(c.index)].hovered, c.hovered) << c.index;
    }
}

TEST_F(PatternTest, ClicksSelectDeselectMoveAndExchangeWithTheirSounds)
{
    game_field_pattern& field = Playing();
    mDriver->LayOut({"234523", "452345", "234523", "452345", "234523"});
    // On the 6-wide board a = 14, near = 20 and far = 16.
    const int a = mDriver->Index(2, 2);
    const int near = mDriver->Index(2, 3); // the next half row: a neighbour
    const int far = mDriver->Index(4, 2);

    mDriver->ClickCell(a);
    EXPECT_TRUE(field.cells[a].selected);
    // Sound 157 is the select sound and 158 the exchange sound.
    EXPECT_EQ(Sounds(157), 1);
    mDriver->ClickCell(a);
    EXPECT_FALSE(field.cells[a].selected) << "a second click deselects";
    EXPECT_EQ(Sounds(157), 1) << "silently";

    mDriver->ClickCell(a);
    mDriver->ClickCell(far);
    EXPECT_FALSE(field.cells[a].selected);
    EXPECT_TRUE(field.cells[far].selected) << "a brick that is no neighbour takes the selection";
    // Three select sounds: the first click, the reselect of a, and far taking the selection; the
    // deselect was silent.
    EXPECT_EQ(Sounds(157), 3);

    mDriver->ClickCell(a);
    const int kind_a = field.cells[a].kind;
    const int kind_near = field.cells[near].kind;
    mDriver->ClickCell(near);
    EXPECT_EQ(Sounds(158), 1);
    // The click on a plays the fourth select sound, and the click on its neighbour plays the
    // exchange sound instead.
    EXPECT_EQ(Sounds(157), 4);
    EXPECT_EQ(field.cells[a].kind, kind_near);
    EXPECT_EQ(field.cells[near].kind, kind_a);
    EXPECT_TRUE(
        std::none_of(field.cells.begin(), field.cells.end(), [](const brick_pattern& c) { return c.selected; }));
    EXPECT_EQ(field.npcs.front().state, minigame_npc::casting) << "the player casts with every swap";
    EXPECT_GT(field.cells[a].slide, 0.0f);

    // Off the board or with another button nothing happens.
    field.select_cell(-1, 0);
    field.select_cell(0, 10);
    mDriver->Press(0.0f, 0.0f, 1);
    EXPECT_EQ(Sounds(157), 4);
}

TEST_F(PatternTest, BusyBricksAreNotExchangedAndTheSelectionGoesAllTheSame)
{
    game_field_pattern& field = Playing();
    mDriver->LayOut({"234523", "452345", "234523", "452345", "234523"});
    const int a = mDriver->Index(2, 2);
    const int b = mDriver->Index(2, 3);
    // A started exchange returns true and leaves both bricks sliding.
    ASSERT_TRUE(field.exchange(a, b));
    // Both still slide: neither takes part in another exchange.
    EXPECT_TRUE(field.is_cell_busy(2, 2));
    EXPECT_FALSE(field.exchange(a, mDriver->Index(1, 1)));
    EXPECT_FALSE(field.exchange(mDriver->Index(2, 4), b));
    EXPECT_TRUE(field.is_cell_busy(-1, 0)) << "off the board is busy";

    // A selected brick clicked next to a sliding neighbour: nothing moves, nothing stays selected.
    const int c = mDriver->Index(1, 1);
    field.select_cell(1, 1);
    ASSERT_TRUE(field.cells[c].selected);
    const int before = field.cells[a].kind;
    // (1,1) and (2,2) are neighbours, but a is still sliding, so the pick is dropped and no second
    // exchange sound follows.
    field.select_cell(2, 2);
    EXPECT_EQ(field.cells[a].kind, before);
    EXPECT_TRUE(
        std::none_of(field.cells.begin(), field.cells.end(), [](const brick_pattern& x) { return x.selected; }));
    EXPECT_EQ(Sounds(158), 1);
}

TEST_F(PatternTest, ADragCarriesTheSameBrickOnFromCellToCell)
{
    game_field_pattern& field = Playing();
    mDriver->LayOut({"334433", "443344", "335433", "443344", "334433", "443344"});
    const int start = mDriver->Index(2, 2);
    // In row "335433" column 2 holds the 5.
    ASSERT_EQ(field.cells[start].kind, 5);
    // Down a column of neighbours: (2,2) -> (2,3) -> (2,4) -> (2,5) (alternate half rows share the column).
    mDriver->DragAlong({start, mDriver->Index(2, 3), mDriver->Index(2, 4), mDriver->Index(2, 5)});
    // There are three steps, so three exchanges; (2,2) ends with the 3 that came from (2,3) in row
    // "443344".
    EXPECT_EQ(mDriver->Cell(2, 5).kind, 5);
    EXPECT_EQ(Sounds(158), 3);
    EXPECT_EQ(mDriver->Cell(2, 2).kind, 3) << "each step moved the neighbour one cell back";

    // After the release the next move over a neighbour exchanges nothing.
    mDriver->Step();
    mDriver->MoveToCell(mDriver->Index(2, 6));
    mDriver->MoveToCell(mDriver->Index(2, 7));
    EXPECT_EQ(Sounds(158), 3);
    EXPECT_TRUE(std::none_of(field.cells.begin(), field.cells.end(), [](const brick_pattern& c) { return c.pressed; }));
}

// ---- Per frame and victory -------------------------------------------------------------------------------

TEST_F(PatternTest, VictoryComesOneFrameAfterTheLastSlideAndIgnoresTargetsOnHolesAndStones)
{
    game_field_pattern& field = Playing();
    mDriver->host.game_screen = true;
    // The kind 2 brick sits at (2,1) = index 8; (0,3) is a hole and (1,3) a stone.
    mDriver->LayOut({"333333", "332333", "333333", "#S3333"});
    // Targets: (2,2) wants the red brick at (2,1); the targets on the hole and the stone do not count.
    mDriver->SetTargets({mDriver->Index(2, 2), mDriver->Index(0, 3), mDriver->Index(1, 3)});
    field.check_victory();
    EXPECT_FALSE(field.victory_started);

    ASSERT_TRUE(field.exchange(mDriver->Index(2, 1), mDriver->Index(2, 2)));
    int frames = 0;
    // The loop checks victory after every step and requires that it has not started while the
    // target's brick still slides.
    while (field.cells[mDriver->Index(2, 2)].slide > 0.0f && frames < 1000)
    {
        mDriver->Step();
        field.check_victory();
        ++frames;
        if (field.cells[mDriver->Index(2, 2)].slide > 0.0f)
        {
            EXPECT_FALSE(field.victory_started);
        }
    }
    EXPECT_FALSE(field.victory_started) << "not in the frame in which the last slide ends";
    // Victory comes only on the step after the slide reaches 0.
    mDriver->Step();
    field.check_victory();
    EXPECT_TRUE(field.victory_started);
    EXPECT_TRUE(field.pattern_complete());

    // The bricks shrink away, the glows go with the next update, no wink starts any more; the level ends in
    // group 7.
    mDriver->Step();
    EXPECT_EQ(mDriver->Cell(3, 3).calm_alpha, 0.0f);
    EXPECT_LT(mDriver->Cell(3, 3).scale, 1.0f);
    // Victory is checked on every step, for up to 5000 steps, until the host shows the victory
    // group.
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return mDriver->host.GroupShown(game_field_minigame::victory_group);
        },
        5000));
    EXPECT_EQ(mDriver->Cell(3, 3).scale, 0.0f);
    EXPECT_EQ(mDriver->Cell(1, 3).scale, 1.0f) << "stones stay";
    // The pattern has no points of its own: exchanges and the win add nothing, so its victory reads 0.
    EXPECT_EQ(field.get_level_score(), 0);
}

TEST_F(PatternTest, BricksGrowInCalmDownAfterASlideAndCollectBricksOffTargetWink)
{
    PatternFixture fixture;
    fixture.collect_fx_time_mid = 50.0f;
    game_field_pattern& field = Playing(fixture);
    // By now every cell, including the ones laid out later, is at scale 1.
    mDriver->Step(5);
    for (const brick_pattern& c : field.cells)
        ASSERT_EQ(c.scale, 1.0f) << "grown in by the time the hero walked in";
    mDriver->LayOut({"333333", "332333", "333333"});
    // The kind 3 brick at (0,0) is the only target, so the kind 2 brick at (2,1) is off its
    // target.
    mDriver->SetTargets({mDriver->Index(0, 0)});
    // Clearing the host's calls means only launches after the layout are counted.
    mDriver->host.calls.clear();
    mDriver->Step(200);
    // The red brick at (2,1) is off its target: its wink launches the collection at its centre with a sound.
    const brick_pattern& red = mDriver->Cell(2, 1);
    // The call names the brick's centre truncated to whole pixels, for example "collection
    // 312,180".
    const std::string launch =
        "collection " + std::to_string(static_cast<int>(red.x)) + "," + std::to_string(static_cast<int>(red.y));
    EXPECT_GE(mDriver->host.Count(launch), 1);
    EXPECT_GE(Sounds(159), 1);

    ASSERT_TRUE(field.exchange(mDriver->Index(2, 1), mDriver->Index(2, 2)));
    mDriver->Step();
    // While the brick slides its calm_alpha stays at 0.
    EXPECT_EQ(mDriver->Cell(2, 2).calm_alpha, 0.0f) << "no glow while it slides";
    ASSERT_TRUE(mDriver->Settle());
    // After the slides stop, 40 steps bring calm_alpha back to 1.
    mDriver->Step(40);
    EXPECT_EQ(mDriver->Cell(2, 2).calm_alpha, 1.0f);
}

TEST_F(PatternTest, ARestartHoldsTheClockUntilTheFirstExchange)
{
    game_field_pattern& field = Playing();
    EXPECT_FALSE(field.clock_hold);
    // A restart puts the records back to path index -1 and holds the clock.
    field.start_level();
    EXPECT_TRUE(field.clock_hold);
    EXPECT_EQ(field.npcs.front().path_index, -1) << "the records are back at their start";
    ASSERT_TRUE(mDriver->Play());
    const float left = field.get_time_to_fail();
    mDriver->Step(50);
    // While the hold lasts, 50 steps leave the time to fail unchanged.
    EXPECT_EQ(field.get_time_to_fail(), left) << "the level clock stands";
    mDriver->LayOut({"234523", "452345", "234523"});
    ASSERT_TRUE(field.exchange(mDriver->Index(2, 1), mDriver->Index(2, 2)));
    // The first exchange releases the hold.
    EXPECT_FALSE(field.clock_hold);
}

TEST_F(PatternTest, TutorialFifteenWaitsForTheGateAndPointsAtTheBoard)
{
    PatternFixture fixture;
    fixture.npc_path = true;
    // Event 15 starts on its own with no delay, in a window at (100, 50) sized 200 x 80; the
    // level's flag switches it on.
    fixture.common_root_children = "<tutorial m_tutor_group=\"25\" event_qty=\"16\"><t15 auto_activate=\"1\" "
                                   "auto_delay=\"0\" x=\"100\" y=\"50\" w=\"200\" h=\"80\"/></tutorial>";
    fixture.level_root_children = "<tutorial_flags t15=\"1\"/>";
    game_field_pattern& field = *mDriver->BuildPattern(fixture);
    mDriver->Step(3);
    ASSERT_FALSE(field.input_gate_open());
    // The event is still waiting, because the gate stays closed while the hero walks in.
    EXPECT_TRUE(field.get_tutor_events()[15].auto_activate) << "held back while the hero walks in";
    ASSERT_TRUE(mDriver->Play());
    mDriver->Step();
    const game_field::tutor_event& event = field.get_tutor_events()[15];
    EXPECT_FALSE(event.auto_activate);
    const auto first = [&](auto&& wanted) { return *std::find_if(field.cells.begin(), field.cells.end(), wanted); };
    const brick_pattern& collect = first([](const brick_pattern& c) { return c.kind == 2; });
    // Arrow 0 points at the first collect brick: its x is centre x minus 100 minus 48, and its y
    // is centre y minus 50; a centre at (300, 200) gives (152, 150).
    EXPECT_EQ(event.arrows[0].x, static_cast<int>(collect.x - 100.0f - 48.0f));
    EXPECT_EQ(event.arrows[0].y, static_cast<int>(collect.y - 50.0f));
    // The fixture has no targets: arrow 1 stays where the table put it.
    EXPECT_EQ(event.arrows[1].x, 0);
}

// ---- Drawing -------------------------------------------------------------------------------------------

TEST_F(PatternTest, TargetGlowsAreGreenWhenSatisfiedAndRedBefore)
{
    game_field_pattern& field = Playing();
    // Kind 2 (red) sits at (2,1) and kind 3 (green) fills the rest.
    mDriver->LayOut({"333333", "332333", "333333", "333333"});
    mDriver->SetTargets({mDriver->Index(2, 1), mDriver->Index(3, 3)});
    // Setting calm_alpha to 1 draws the glows at full strength without waiting for them to fade
    // in.
    for (brick_pattern& c : field.cells)
        c.calm_alpha = 1.0f;
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    // A black screen makes any pixel that was not drawn read 0 in its colour bits.
    g.SetColor(Kest::Color(0, 0, 0, 255));
    g.FillRect(0, 0, 1024, 768);
    field.draw(&g);
    // The glow (56 pixels) shows around the brick (40 pixels): probe 24 pixels left of the centre.
    const auto probe = [&](int index)
    {
        const brick_pattern& c = field.cells[static_cast<std::size_t>(index)];
        // 24 pixels from the centre lies past the brick's half width of 20 and inside the glow's
        // half width of 28.
        return screen.GetBits()[static_cast<int>(c.y) * 1024 + static_cast<int>(c.x) - 24];
    };
    const std::uint32_t satisfied = probe(mDriver->Index(2, 1));
    const std::uint32_t wanting = probe(mDriver->Index(3, 3));
    // Bits 16..23 hold red and bits 8..15 green, the same layout as the fixture's colours.
    EXPECT_GT((satisfied >> 8) & 0xFFu, 0x40u);
    EXPECT_LT((satisfied >> 16) & 0xFFu, 0x10u);
    EXPECT_GT((wanting >> 16) & 0xFFu, 0x40u);
    EXPECT_LT((wanting >> 8) & 0xFFu, 0x10u);
    const std::uint32_t plain = probe(mDriver->Index(0, 2));
    EXPECT_EQ(plain & 0xFFFFFFu, 0u) << "no glow off the targets";
    // The glow lies over the brick, not under it: a target's brick takes its colour, a plain brick keeps its own.
    const auto centre = [&](int index)
    {
        const brick_pattern& c = field.cells[static_cast<std::size_t>(index)];
        return screen.GetBits()[static_cast<int>(c.y) * 1024 + static_cast<int>(c.x)];
    };
    EXPECT_GT((centre(mDriver->Index(2, 1)) >> 8) & 0xFFu, 0x40u) << "green over the red brick that is home";
    EXPECT_GT((centre(mDriver->Index(3, 3)) >> 16) & 0xFFu, 0x40u) << "red over the green brick that is not";
    // Kind 3's red is 0x20, which stays below 0x30 when no glow covers it.
    EXPECT_LT((centre(mDriver->Index(0, 2)) >> 16) & 0xFFu, 0x30u) << "a green brick off the targets stays green";

    // In a transition picture the bricks and glows are left out.
    Kest::MemoryImage picture(nullptr);
    picture.Create(1024, 768);
    // A snapshot of the field leaves out bricks and glows, so the brick's centre stays black.
    field.render_snapshot(&picture);
    const brick_pattern& c = mDriver->Cell(2, 1);
    EXPECT_EQ(picture.GetBits()[static_cast<int>(c.y) * 1024 + static_cast<int>(c.x)] & 0xFFFFFFu, 0u);
}
