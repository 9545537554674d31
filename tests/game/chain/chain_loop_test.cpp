// The chain board played through the driver: selection, removal and scoring, refill and the brick walk, the
// dead board and the wave, on boards laid out by the tests and seeded generators.

#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "game/shell/counted_alloc.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <gtest/gtest.h>
#include <random>

namespace
{

// Each test gets a new field from the shared driver fixture. It reaches the driver through D(),
// and the field through Build's result or mDriver->chain().
class ChainLoopTest : public ChainDriverFixture
{
protected:
    // Asks the driver for a field built from the fixture's keys and records a failure when none
    // comes back. Tests that loop over cases call it once per case, so each case starts from its
    // own board.
    game_field_chain& Build(const ChainFixture& fixture = ChainFixture{})
    {
        game_field_chain* chain = mDriver->BuildChain(fixture);
        EXPECT_NE(chain, nullptr);
        return *chain;
    }

    ChainDriver& D() { return *mDriver; }
};

} // namespace

TEST_F(ChainLoopTest, ThreeLikeBricksGoTogetherAfterTheMatchDelay)
{
    game_field_chain& c = Build();
    // Each string is one half row from the top, and each character is one column's kind. Only
    // column 2 holds kind 3, at half rows 4, 6 and 8. Those cells lie two half rows apart in one
    // column, so the drag joins exactly these three like bricks.
    D().LayOut({"222222", "222222", "222222", "222222", "223222", "222222", "223222", "222222", "223222"});
    D().Drag({{2, 4}, {2, 6}, {2, 8}});
    // Sound 101 plays twice, once for each join after the first cell, and 102 plays at release.
    // The two-cell chain further down gives {101, 102} the same way.
    EXPECT_EQ(D().host.Sounds(), (std::vector<int>{101, 101, 102}));
    // The release marks the whole chain at the host's current time, so every cell's destroy_time
    // is compared with this one value.
    const float marked = D().host.clock;
    for (const auto& [x, y] : {std::pair{2, 4}, {2, 6}, {2, 8}})
    {
        EXPECT_TRUE(D().Cell(x, y).destroy_pending);
        EXPECT_FLOAT_EQ(D().Cell(x, y).destroy_time, marked) << "one clock time for the whole chain";
        EXPECT_TRUE(D().Cell(x, y).chain_destroyed);
    }
    // The selection list is emptied once the chain is handed over for removal, even though its
    // cells are still pending.
    EXPECT_EQ(c.chain->count, 0);
    // Each Step advances the host clock by one unit. After fifteen steps now - t is 15, still
    // inside the fixture's delay. The next step removes all three cells together.
    D().Step(15);
    EXPECT_TRUE(D().Cell(2, 6).destroy_pending) << "waits while now - t <= brick_match_delay";
    D().Step();
    EXPECT_FALSE(D().Cell(2, 4).destroy_pending);
    EXPECT_FALSE(D().Cell(2, 6).destroy_pending);
    EXPECT_FALSE(D().Cell(2, 8).destroy_pending);
    // Three bricks score 30 under this fixture.
    EXPECT_EQ(c.get_level_score(), 30);
    // Settle runs the board until it comes to rest. On failure the board's text dump is printed to
    // show where it stuck.
    EXPECT_TRUE(D().Settle()) << D().Board();
}

TEST_F(ChainLoopTest, MarkedBricksWobbleAndTheirReplacementsLandWithTheBounce)
{
    Build();
    D().LayOut({"222222", "222222", "222222", "222222", "223222", "222222", "223222", "222222", "223222"});
    D().Drag({{2, 4}, {2, 6}, {2, 8}});
    bool wobbled = false;
    // The middle cell is sampled once per step across the match delay. A single step drawn away
    // from its base position counts as a wobble.
    for (int i = 0; i < 15; ++i)
    {
        D().Step();
        wobbled = wobbled || D().Cell(2, 6).x != D().Cell(2, 6).base_x;
    }
    EXPECT_TRUE(wobbled);
    ASSERT_TRUE(D().Settle()) << D().Board();
    // The gap has risen to the top edge, where the new brick fell in and bounced.
    const brick_cm& top = D().Cell(2, 0);
    EXPECT_TRUE(top.effect_on);
    EXPECT_FLOAT_EQ(top.effect_value, 6.0f);
    EXPECT_FLOAT_EQ(top.scale_x, 1.0f);
    EXPECT_FLOAT_EQ(top.x, top.base_x);
}

TEST_F(ChainLoopTest, SteppingBackCutsTheChainAndShortChainsAreDropped)
{
    game_field_chain& c = Build();
    // The layout is left empty. The five cells of column 2 dragged below still join, so they are
    // of one kind.
    D().LayOut({});
    // The false keeps the pointer down, so the chain stays open for the hovers that follow. The
    // list holds x and y for each cell, so five cells make ten entries.
    D().Drag({{2, 2}, {2, 4}, {2, 6}, {2, 8}, {2, 10}}, false);
    EXPECT_EQ(c.chain->count, 10);
    // Hovering an earlier cell of the chain cuts everything after it.
    D().Hover(2, 6);
    EXPECT_EQ(c.chain->count, 6) << "back on the third cell of five leaves three";
    EXPECT_TRUE(D().Cell(2, 6).in_chain);
    EXPECT_FALSE(D().Cell(2, 8).in_chain);
    EXPECT_EQ(D().Cell(2, 4).link_dir, 3) << "each chain cell links down to the next";
    EXPECT_EQ(D().Cell(2, 6).link_dir, 6) << "the last links nowhere";
    // A second step back leaves two cells (four entries), too short to be kept on release.
    D().Hover(2, 4);
    const auto [x, y] = D().Centre(2, 4);
    // The recorded calls are cleared here, so the sound check below sees only what the release
    // played.
    D().host.calls.clear();
    D().Release(x, y);
    EXPECT_TRUE(D().host.Sounds().empty()) << "two cells are dropped without a sound";
    EXPECT_FALSE(D().Cell(2, 2).destroy_pending);
    EXPECT_EQ(c.chain->count, 0);
    EXPECT_FALSE(D().Cell(2, 2).in_chain);

    // With a cell already pending two cells are enough.
    c.destroy_brick(4, 4, true, 0.0f);
    D().Drag({{4, 2}, {4, 4}});
    EXPECT_EQ(D().host.Sounds(), (std::vector<int>{101, 102}));
    EXPECT_TRUE(D().Cell(4, 2).destroy_pending);
}

TEST_F(ChainLoopTest, SkippedStraightLineIsFilledOnlyWhenEveryCellFits)
{
    game_field_chain& c = Build();
    // Column 2 holds kind 3 at half rows 2, 4, 6 and 8 and kind 4 at half row 10, so a straight
    // line from (2, 2) down to (2, 8) passes only kind 3.
    D().LayOut(
        {"222222", "222222", "223222", "222222", "223222", "222222", "223222", "222222", "223222", "222222", "224222"});
    const auto [x0, y0] = D().Centre(2, 2);
    D().Press(x0, y0);
    // The first hover starts the chain at (2, 2). The second jumps three steps down the column
    // without touching (2, 4) or (2, 6).
    D().Hover(2, 2);
    D().Hover(2, 8); // skips (2, 4) and (2, 6)
    ASSERT_EQ(c.chain->count, 8);
    // The two skipped cells are filled in, in walking order, as x/y pairs. Only one 101 plays, for
    // the whole extension.
    EXPECT_EQ((std::vector<int>(c.chain->data, c.chain->data + 8)), (std::vector<int>{2, 2, 2, 4, 2, 6, 2, 8}));
    EXPECT_EQ(D().host.SoundCount(101), 1);
    const auto [x1, y1] = D().Centre(2, 8);
    D().Release(x1, y1);

    // The board is laid out again with kind 4 at (2, 6), breaking the straight line while its ends
    // still match.
    D().LayOut({"222222", "222222", "223222", "222222", "223222", "222222", "224222", "222222", "223222"});
    D().host.calls.clear();
    D().Press(x0, y0);
    D().Hover(2, 2);
    D().Hover(2, 8); // (2, 6) is of another kind
    // Only the start cell's pair is left.
    EXPECT_EQ(c.chain->count, 2) << "the extension is taken back";
    EXPECT_EQ(D().host.SoundCount(101), 0);
    D().Release(x1, y1);
}

TEST_F(ChainLoopTest, ChainLengthChoosesTheSoundAndOnlyEightCellsShake)
{
    // Each case gives a chain length and the last sound, shake count and particle timers that
    // length should produce.
    const struct
    {
        int cells;
        int sound;
        int shakes;
        bool particle_0;
        bool particle_1;
    } cases[] = {
        {4, 102, 0, false, false}, {5, 222, 0, true, false}, {7, 222, 0, true, false}, {8, 223, 1, false, true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.cells);
        Build();
        D().LayOut({});
        std::vector<std::pair<int, int>> cells;
        for (int i = 0; i < k.cells; ++i)
            cells.push_back({i / 2, i % 2}); // zigzag along the top edge
        D().Drag(cells);
        ASSERT_FALSE(D().host.Sounds().empty());
        EXPECT_EQ(D().host.Sounds().back(), k.sound);
        EXPECT_EQ(D().host.SoundCount(k.sound), 1);
        EXPECT_EQ(D().host.shakes, k.shakes);
        // The particle times are whole clock units, so the clock is truncated once here.
        const int now = static_cast<int>(D().host.clock);
        for (int i = 0; i < k.cells; ++i)
        {
            const brick_cm& cell =
                D().Cell(cells[static_cast<std::size_t>(i)].first, cells[static_cast<std::size_t>(i)].second);
            EXPECT_TRUE(cell.destroy_pending);
            // The timers are staggered four units per chain position. In the eight-cell case the
            // last cell, i = 7, starts at now + 28.
            EXPECT_EQ(cell.long_chain_ps_0_time, k.particle_0 ? now + 4 * i : 0) << i;
            EXPECT_EQ(cell.long_chain_ps_1_time, k.particle_1 ? now + 4 * i : 0) << i;
        }
    }
}

TEST_F(ChainLoopTest, PointerHitsOnlyInsideTheBoxAndNeverAFallingBrick)
{
    game_field_chain& c = Build();
    D().LayOut({});
    const auto [x, y] = D().Centre(3, 5);
    // The box is half the under mask on each side. Integer division happens before the conversion
    // to float.
    const float hw = static_cast<float>(c.under_mask_w / 2);
    const float hh = static_cast<float>(c.under_mask_h / 2);
    // Half a pixel inside the right edge still hits, while the edge itself does not. The hit box
    // is therefore open at its right and top edges.
    D().MoveTo(x + hw - 0.5f, y);
    EXPECT_TRUE(D().Cell(3, 5).hovered);
    D().MoveTo(x + hw, y);
    EXPECT_FALSE(D().Cell(3, 5).hovered) << "the box edge hits nothing";
    D().MoveTo(x, y - hh);
    EXPECT_FALSE(D().Cell(3, 5).hovered);
    // Starting a fall at time 0 makes the cell a falling brick. Both the hover state and the chain
    // start must ignore it.
    c.start_brick_fall(3, 5, 0.0f, false);
    D().MoveTo(x, y);
    EXPECT_FALSE(D().Cell(3, 5).hovered) << "a falling brick is not hovered";
    EXPECT_FALSE(D().Cell(3, 5).under_pointer);
    D().Press(x, y);
    D().Hover(3, 5);
    EXPECT_EQ(c.chain->count, 0) << "nor started from";
}

TEST_F(ChainLoopTest, StonesAreHoveredButNeverChained)
{
    game_field_chain& c = Build();
    // 'S' puts a stone at (2, 2), directly below (2, 0) in column 2.
    D().LayOut({"222222", "222222", "22S222"});
    D().Hover(2, 2);
    // The pointer is registered over the stone, but the stone does not take the hovered look.
    EXPECT_TRUE(D().Cell(2, 2).under_pointer);
    EXPECT_FALSE(D().Cell(2, 2).hovered);
    // The drag passes from (2, 0) onto the stone without releasing. The two entries left are (2,
    // 0)'s own pair.
    D().Drag({{2, 0}, {2, 2}}, false);
    EXPECT_EQ(c.chain->count, 2) << "the stone did not join";
}

TEST_F(ChainLoopTest, ALockOfTwoCracksTwiceWithItsSoundAndThenGoes)
{
    game_field_chain& c = Build();
    // 'L' lays out a locked brick at (2, 2). The checks below show the lock starts at two.
    D().LayOut({"222222", "222222", "22L222"});
    // Each removal request followed by one step takes one off chain_lock (2 to 1, then 1 to 0) and
    // plays 104 once, leaving the brick in place.
    for (int hit = 0; hit < 2; ++hit)
    {
        SCOPED_TRACE(hit);
        D().host.calls.clear();
        c.destroy_brick(2, 2, true, 0.0f);
        D().Step();
        EXPECT_EQ(D().host.SoundCount(104), 1);
        EXPECT_EQ(D().Cell(2, 2).chain_lock, 1 - hit);
        EXPECT_FALSE(D().Cell(2, 2).destroy_pending);
        EXPECT_FALSE(D().Cell(2, 2).falling) << "the brick stays";
    }
    // With the lock at 0 the third request goes through. Sixteen steps clear the match delay,
    // after which the cell is falling, walking or still moving.
    c.destroy_brick(2, 2, true, 0.0f);
    D().Step(16);
    EXPECT_TRUE(D().Cell(2, 2).falling || D().Cell(2, 2).path->count > 0 || !D().AtRest()) << D().Board();
    // Only the final removal scores; the two cracks added nothing.
    EXPECT_EQ(c.get_level_score(), 10);
}

TEST_F(ChainLoopTest, StonesNextToChainBricksBreakOnceWithoutScore)
{
    game_field_chain& c = Build();
    // The stone at (2, 5) touches (2, 4) and (2, 6), both chain bricks.
    D().LayOut({"222222", "222222", "222222", "222222", "223222", "22S222", "223222", "222222", "223222"});
    D().Drag({{2, 4}, {2, 6}, {2, 8}});
    // Sixteen steps pass the match delay, as in the first test.
    D().Step(16);
    EXPECT_FALSE(D().Cell(2, 5).stone) << "broken and gone";
    EXPECT_FALSE(D().Cell(2, 5).destroy_pending);
    // 30 is what the three bricks alone score, so the stone added nothing, and it broke once
    // although it touches two chain cells.
    EXPECT_EQ(c.get_level_score(), 30) << "the stone scores nothing";
    ASSERT_TRUE(D().Settle()) << D().Board();
    EXPECT_FALSE(D().Cell(2, 5).stone) << "a plain cell now";
}

TEST_F(ChainLoopTest, RandomBrickKindIsNeverAnObjectOrCharacter)
{
    // With three kinds only kind 2 can come out, since 0 and 1 are never drawn. With six kinds, 2
    // to 5 can.
    for (int kinds : {3, 6})
    {
        ChainFixture fixture;
        fixture.kinds = kinds;
        game_field_chain& c = Build(fixture);
        std::vector<int> seen(static_cast<std::size_t>(kinds), 0);
        // Two thousand draws are enough to expect each allowed kind at least once and to catch any
        // out-of-range value.
        for (int i = 0; i < 2000; ++i)
        {
            const int kind = c.random_brick_kind();
            ASSERT_GE(kind, 2);
            ASSERT_LT(kind, kinds);
            ++seen[static_cast<std::size_t>(kind)];
        }
        for (int k = 2; k < kinds; ++k)
            EXPECT_GT(seen[static_cast<std::size_t>(k)], 0) << "kind " << k << " of " << kinds;
    }
}

TEST_F(ChainLoopTest, TheClockIsHeldUntilTheFirstRemoval)
{
    ChainFixture fixture;
    // The level gets no extra attributes, so the time limit comes only from the two calls below.
    fixture.level_attributes = "";
    game_field_chain& c = Build(fixture);
    D().LayOut({});
    c.set_time_limit(10000.0f);
    // The reset after setting the limit holds the clock again, so it waits for the next removal.
    c.reset_score_and_clock();
    D().Step(50);
    EXPECT_FLOAT_EQ(c.get_time_to_fail(), 10000.0f) << "no time counts before the first removal";
    // This removal is not counted as part of a chain.
    c.destroy_brick(1, 1, false, 0.0f);
    D().Step(1);
    EXPECT_FALSE(c.clock_held);
    D().Step(20);
    // The removal's update counts one unit and the twenty steps after it count twenty, so 21 units
    // have gone.
    EXPECT_FLOAT_EQ(c.get_time_to_fail(), 10000.0f - 21.0f) << "counted from the update of the removal";
}

TEST_F(ChainLoopTest, InnerGapIsFilledFromAboveAndRisesToTheTopEdge)
{
    ChainFixture fixture;
    fixture.kinds = 10;
    game_field_chain& c = Build(fixture);
    // Column 2 from the top: kinds 3, 4, 5, 6 on the even half rows; the gap opens at (2, 8).
    D().LayOut({"222222", "222222", "224222", "222222", "225222", "222222", "226222", "222222", "227222"});
    D().Cell(2, 0).kind = 3;
    c.destroy_brick(2, 8, false, 0.0f);
    D().Step();
    EXPECT_TRUE(D().Cell(2, 8).falling);
    // One step later the brick two half rows above has been given a path into the gap.
    D().Step();
    EXPECT_GT(D().Cell(2, 6).path->count, 0) << "the brick above walks into the gap";
    ASSERT_TRUE(D().Settle()) << D().Board();
    // Each brick moved down one place in the column, two half rows. The gap ended at the top edge
    // and was refilled there.
    EXPECT_EQ(D().Cell(2, 8).kind, 6);
    EXPECT_EQ(D().Cell(2, 6).kind, 5);
    EXPECT_EQ(D().Cell(2, 4).kind, 4);
    EXPECT_EQ(D().Cell(2, 2).kind, 3);
    EXPECT_TRUE(D().Cell(2, 0).effect_on) << "the new brick fell in at the edge";
    // Any one of sounds 300 to 304 may play, so their total is checked rather than a single sound.
    EXPECT_GE(D().host.SoundCount(300) + D().host.SoundCount(301) + D().host.SoundCount(302) +
                  D().host.SoundCount(303) + D().host.SoundCount(304),
              1);
}

TEST_F(ChainLoopTest, BlockedAboveTheGapTheCoinPicksASideBrick)
{
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        SCOPED_TRACE(seed);
        ChainFixture fixture;
        fixture.kinds = 10;
        Build(fixture);
        // The stone at (2, 4) blocks the column above (2, 6). Kind 8 at (2, 5) and kind 7 at (1,
        // 5) are the two bricks that can walk down into the gap.
        D().LayOut({"222222", "222222", "222222", "222222", "22S222", "228222", "222222", "229222"});
        D().Cell(1, 5).kind = 7; // up-left of (2, 6); (2, 5) is up-right
        D().Cell(2, 6).kind = 3;
        // The generator is seeded, the same 50-out-of-100 draw the field makes is taken here, and
        // then the generator is seeded again. The field's draw therefore repeats the value just
        // read.
        D().Seed(seed);
        const bool left_first = RandomQ::RandomInt(0, 0, 100) < 50;
        D().Seed(seed);
        mDriver->chain().destroy_brick(2, 6, false, 0.0f);
        D().Step(2);
        const brick_cm& left = D().Cell(1, 5);
        const brick_cm& right = D().Cell(2, 5);
        EXPECT_EQ(left.path->count > 0, left_first);
        EXPECT_EQ(right.path->count > 0, !left_first);
        EXPECT_TRUE(D().Cell(2, 4).stone) << "the stone stays";
        ASSERT_TRUE(D().Settle()) << D().Board();
        // The walker ends in the gap, so its kind, 7 for the left brick or 8 for the right, shows
        // which side the draw chose.
        EXPECT_EQ(D().Cell(2, 6).kind, left_first ? 7 : 8);
    }
}

TEST_F(ChainLoopTest, ChainedBricksWalkOnlyWithTheKey)
{
    for (bool can_walk : {false, true})
    {
        SCOPED_TRACE(can_walk);
        ChainFixture fixture;
        fixture.kinds = 10;
        fixture.chained_bricks_can_walk = can_walk;
        Build(fixture);
        // 'L' puts a locked brick directly above the gap at (2, 6). Only the fixture key decides
        // whether that brick takes the path down.
        D().LayOut({"222222", "222222", "222222", "222222", "22L222", "228222", "222222", "229222"});
        D().Cell(1, 5).kind = 7;
        mDriver->chain().destroy_brick(2, 6, false, 0.0f);
        D().Step(2);
        EXPECT_EQ(D().Cell(2, 4).path->count > 0, can_walk);
    }
}

TEST_F(ChainLoopTest, NoBrickWalksDuringARemovalOrAPointerLock)
{
    game_field_chain& c = Build();
    // In the empty layout, column 2 is kind 2, as the check on (2, 4) below confirms.
    D().LayOut({});
    c.destroy_brick(2, 6, false, 0.0f);
    D().Step(2);
    ASSERT_GT(D().Cell(2, 4).path->count, 0);
    // walk_wait is read after the walk has begun, so any change in it would mean the walk
    // advanced.
    const int before = D().Cell(2, 4).walk_wait;
    // Setting removal_steps by hand pretends a removal is under way for one step.
    c.removal_steps = 5;
    D().Step();
    EXPECT_EQ(D().Cell(2, 4).walk_wait, before) << "a removal holds the walk";
    EXPECT_TRUE(D().Cell(2, 6).falling);
    c.removal_steps = 0;
    // The lock is set to 3, more than one step needs, so the next step runs entirely under it.
    c.input_lock = 3;
    D().Step();
    EXPECT_EQ(D().Cell(2, 4).walk_wait, before) << "so does the pointer lock";
    EXPECT_EQ(D().Cell(2, 4).kind, 2);
    // Settle must still reach rest once the removal counter and the lock have been set by hand.
    ASSERT_TRUE(D().Settle());
}

TEST_F(ChainLoopTest, WaveStartRowsAndSweepDelays)
{
    ChainFixture fixture;
    fixture.width = 10;
    fixture.height = 10;
    game_field_chain& c = Build(fixture);
    // From the top the start rows step by two and then add the last row if it was not reached: 0,
    // 2, 4, 6, 8, then 9. From the bottom they run 9, 7, 5, 3, 1, then 0.
    EXPECT_EQ(c.wave_rows(false), (std::vector<int>{0, 2, 4, 6, 8, 9}));
    EXPECT_EQ(c.wave_rows(true), (std::vector<int>{9, 7, 5, 3, 1, 0}));
    // With nine rows the last row is 8, already in the even list, so nothing is added either way.
    c.height = 9;
    EXPECT_EQ(c.wave_rows(false), (std::vector<int>{0, 2, 4, 6, 8}));
    EXPECT_EQ(c.wave_rows(true), (std::vector<int>{8, 6, 4, 2, 0}));
    c.height = 10;

    // Order 2: diagonals up-right from the left column, then down-left from the right one; delays grow by
    // the interval per diagonal, and cells no diagonal reached wave after one interval.
    std::uint32_t seed = 1;
    // The loop finds the first seed whose first Rand15 draw, scaled by 6 / 32767, gives order 2.
    // The generator is then reseeded so the wave draws that same value.
    for (;; ++seed)
    {
        EngineQ::SeedRand15(seed);
        if (EngineQ::Rand15() * 6 / 32767 == 2)
            break;
    }
    D().LayOut({});
    EngineQ::SeedRand15(seed);
    c.start_board_wave(false, false);
    const float base = 10.0f + 10.0f; // stage_interval + brick_time
    // The delay is base plus four units per diagonal index. (0, 0) is index 0, and (0, 1), (0, 2)
    // and (1, 0) are index 1.
    EXPECT_FLOAT_EQ(D().Cell(0, 0).delay, base + 0.0f * 4);
    EXPECT_FLOAT_EQ(D().Cell(0, 2).delay, base + 1.0f * 4);
    EXPECT_FLOAT_EQ(D().Cell(0, 1).delay, base + 1.0f * 4);
    EXPECT_FLOAT_EQ(D().Cell(1, 0).delay, base + 1.0f * 4);
    // Row 9 is the sixth start row in {0, 2, 4, 6, 8, 9}, so its diagonal has index 5 and its
    // delay is base + 20.
    EXPECT_FLOAT_EQ(D().Cell(0, 9).delay, base + 5.0f * 4) << "row 9 replaces row 10";
    // The left column's six start rows use indices 0 to 5, so the first diagonal from the right
    // column is index 6.
    EXPECT_FLOAT_EQ(D().Cell(9, 0).delay, base + 6.0f * 4) << "then down-left from the right column";
    // At the wave's start every cell is falling, lit and waiting for its action, with its brick
    // not yet grown.
    for (int i = 0; i < c.cell_count(); ++i)
    {
        const brick_cm& cell = c.cells->data[i];
        EXPECT_TRUE(cell.falling && cell.overbright_on && cell.action_pending) << i;
        EXPECT_FLOAT_EQ(cell.scale_x, 0.0f);
    }
    EXPECT_TRUE(c.wave_running);
    EXPECT_EQ(D().host.SoundCount(117), 1);
    ASSERT_TRUE(D().Settle()) << D().Board();
    EXPECT_FALSE(c.wave_running);
    EXPECT_FLOAT_EQ(D().Cell(5, 5).scale_x, 1.0f);
}

TEST_F(ChainLoopTest, ForcedWaveEmptiesEvenObjectsAndBonusBricks)
{
    game_field_chain& c = Build();
    // The layout holds an object 'O' at (0, 0), a stone at (3, 0), a character 'P' at (1, 1) and a
    // locked brick at (2, 2). Setting bonus 0 on (4, 0) makes it a bonus brick.
    D().LayOut({"O22S22", "2P2222", "22L222"});
    D().Cell(4, 0).bonus = 0;
    // The first argument shows the old bricks flying out and the second forces the wave. This
    // first call is not forced.
    c.start_board_wave(true, false);
    EXPECT_EQ(D().Cell(0, 0).kind, 0) << "an unforced wave leaves the object";
    EXPECT_TRUE(D().Cell(3, 0).stone);
    EXPECT_FALSE(D().Cell(2, 2).falling) << "and a locked brick when it shows its effects";
    EXPECT_FALSE(D().Cell(4, 0).falling) << "and a bonus brick";
    EXPECT_EQ(D().Cell(1, 1).kind, 1);
    D().LayOut({"O22S22", "2P2222", "22L222"});
    D().Cell(4, 0).bonus = 0;
    // This time the wave is forced and nothing flies.
    c.start_board_wave(false, true);
    EXPECT_GE(D().Cell(0, 0).kind, 2) << "a forced wave replaces the object";
    EXPECT_TRUE(D().Cell(4, 0).falling);
    EXPECT_TRUE(D().Cell(2, 2).falling);
    EXPECT_EQ(D().Cell(1, 1).kind, 1) << "characters stay";
    EXPECT_FALSE(D().Cell(3, 0).falling) << "stones stay";
    // A forced wave pushes the new bricks' delay past a million units, so they do not fall in
    // within the run.
    EXPECT_GE(D().Cell(5, 5).delay, 1000000.0f);
    D().Step(500);
    EXPECT_FLOAT_EQ(D().Cell(5, 5).scale_x, 0.0f) << "the board stays empty";

    // Bricks still falling in when the victory comes go too: one half grown, one still waiting for its turn.
    // The grown one flies out from its size (with its light), the waiting one shows nothing; neither lands.
    res_manager& res = *D().host.res;
    // Every brick kind gets a picture and kind 2 also a light, so each shown brick can produce two
    // sprites.
    for (int k = 2; k < c.brick_kinds->count; ++k)
        (*c.brick_kinds)[k].image = res.get("chain_under.png");
    (*c.brick_kinds)[2].lightmap_image = res.get("chain_under.png");
    D().LayOut({"222222", "222222", "222222"});
    // The brick at (2, 4) starts falling at once and is set half grown, at scale 0.5.
    c.start_brick_fall(2, 4, 0.0f, true);
    D().Cell(2, 4).scale_x = D().Cell(2, 4).scale_y = 0.5f;
    // The brick at (3, 6) is given 300 units of wait and scale 0, so it has not yet appeared.
    c.start_brick_fall(3, 6, 300.0f, false);
    D().Cell(3, 6).scale_x = D().Cell(3, 6).scale_y = 0.0f;
    // Earlier sprites are cleared, so the count below covers only this wave.
    c.clear_flying_sprites();
    c.start_board_wave(true, true);
    for (const auto& [x, y] : {std::pair{2, 4}, std::pair{3, 6}})
        EXPECT_GE(D().Cell(x, y).delay, 1000000.0f) << x << "," << y << " is emptied for good";
    // Every cell except the waiting (3, 6) shows a kind 2 brick with its light, which gives two
    // sprites each.
    EXPECT_EQ(c.count_flying_sprites(), 2 * (c.cell_count() - 1)) << "every shown brick and its light fly out";
    int half = 0;
    for (const flying_sprite& s : c.get_flying_sprites())
        half += s.start_scale == 0.5f && !s.additive ? 1 : 0;
    EXPECT_EQ(half, 1);
    D().Step(500);
    for (int i = 0; i < c.cell_count(); ++i)
        EXPECT_FLOAT_EQ(c.cells->data[i].scale_x, 0.0f) << "cell " << i << " shows a brick after the victory's wave";
}

// Every brick a wave replaces leaves as a picture of itself that shrinks and fades where it stood, starting
// when the sweep reaches its cell, and the lit kinds' lights go with them; the new brick falls in after it.
TEST_F(ChainLoopTest, WaveFliesEveryOldBrickOutWhereItStood)
{
    ChainFixture fixture;
    // refill_brick_time 30 becomes each sprite's duration below.
    fixture.refill_brick_time = 30;
    game_field_chain& c = Build(fixture);
    res_manager& res = *D().host.res;
    for (int k = 2; k < c.brick_kinds->count; ++k)
        (*c.brick_kinds)[k].image = res.get("chain_under.png");
    (*c.brick_kinds)[3].lightmap_image = res.get("chain_under.png");
    (*c.spec_kinds)[0].image = res.get("chain_under.png");
    const std::vector<std::string> layout{"O22S22", "2P3222", "22L322"};
    D().LayOut(layout);
    for (int i = 0; i < c.cell_count(); ++i)
        c.cells->data[i].angle = static_cast<float>(i % 7) * 10.0f;
    // Cell 20 is given half alpha, which its sprite must start from.
    c.cells->data[20].alpha = 0.5f;
    c.start_board_wave(true, false);

    // The object, the stone, the character and the locked brick stay: 68 bricks fly, then the two lights.
    const std::list<flying_sprite>& sprites = c.get_flying_sprites();
    // Of the 72 cells, the object, the stone, the character and the locked brick stay, leaving 68.
    // Brick sprites come first, then the two lights.
    ASSERT_EQ(sprites.size(), 68u + 2u);
    const float now = D().host.clock;
    int index = 0;
    for (const flying_sprite& s : sprites)
    {
        SCOPED_TRACE("sprite " + std::to_string(index));
        const bool light = index++ >= 68;
        int cell = -1;
        // The cell is found by matching the sprite's end point to a cell's base position,
        // truncated to whole pixels.
        for (int i = 0; i < c.cell_count() && cell < 0; ++i)
            if (static_cast<int>(c.cells->data[i].base_x) == s.end_x &&
                static_cast<int>(c.cells->data[i].base_y) == s.end_y)
                cell = i;
        ASSERT_GE(cell, 0) << "at a cell's centre";
        const brick_cm& b = c.cells->data[cell];
        EXPECT_TRUE(b.falling) << "only replaced cells";
        EXPECT_EQ(s.additive, light);
        if (light)
        {
            // Every light must come from a cell laid out as kind 3.
            EXPECT_EQ(layout[static_cast<std::size_t>(cell / 6)][static_cast<std::size_t>(cell % 6)], '3');
        }
        EXPECT_EQ(s.start_x, -1) << "it stays where the brick stood";
        EXPECT_FLOAT_EQ(s.start_scale, 1.0f);
        EXPECT_FLOAT_EQ(s.end_scale, 0.2f);
        // A light starts at the time of day's lightmap alpha. A brick starts at its own alpha,
        // which is 0.5 for cell 20.
        EXPECT_FLOAT_EQ(s.start_alpha, light ? c.get_time_of_day_state().lightmaps_alpha : (cell == 20 ? 0.5f : 1.0f));
        EXPECT_FLOAT_EQ(s.end_alpha, 0.0f);
        EXPECT_EQ(s.duration, 30);
        EXPECT_FLOAT_EQ(s.angle, static_cast<float>(cell % 7) * 10.0f) << "the old brick's turn";
        // The new brick falls once its old one has flown out and the stage's wait has passed.
        EXPECT_EQ(s.start_time, static_cast<int>(now + b.delay - 10.0f - 30.0f));
    }

    // They are gone once the last diagonal has flown out, while the new bricks still fall in.
    int steps = 0;
    // Steps until the last sprite is gone, bounded at 1000 so that a sprite that never expires
    // cannot hang the test.
    while (c.count_flying_sprites() > 0 && steps < 1000)
    {
        D().Step();
        ++steps;
    }
    // At least one full 30-unit flight must pass, and the later diagonals must all finish within
    // the range allowed here.
    EXPECT_GE(steps, 30);
    EXPECT_LT(steps, 30 + 4 * 30);
    // The new bricks are still falling, so the wave outlasts its sprites.
    EXPECT_TRUE(c.wave_running);

    // A silent wave (the level's start) shows nothing; the victory's forced wave flies the object out as well.
    D().LayOut(layout);
    // With neither flag set the wave shows nothing.
    c.start_board_wave(false, false);
    EXPECT_EQ(c.count_flying_sprites(), 0);
    D().LayOut(layout);
    // The forced, shown wave also flies the object: 72 cells minus the stone and the character
    // give 70 bricks, plus the two lights.
    c.start_board_wave(true, true);
    EXPECT_EQ(c.count_flying_sprites(), 70 + 2);
}

// An object that is collected away (act type 0, the exit) swells to twice its size and fades out at its
// picture's place over the common sprite time; one that stays activated (act type 1) flies nowhere.
TEST_F(ChainLoopTest, CollectedObjectSwellsAndFadesWhereItStood)
{
    ChainFixture fixture;
    // The common root key m_fs_img_time sets the 60-unit duration checked below.
    fixture.common_root_attributes = "m_fs_img_time=\"60\"";
    game_field_chain& c = Build(fixture);
    spec_info_cm& object = (*c.spec_kinds)[0];
    object.image = D().host.res->get("chain_under.png");
    object.image_sx = 5;
    // The picture's offsets (5, -7) move the sprite's end point away from the cell's base
    // position.
    object.image_sy = -7;
    D().LayOut({"222222", "22O222"});
    brick_cm& cell = D().Cell(2, 1);
    cell.angle = 30.0f;
    D().host.calls.clear();
    c.destroy_brick(2, 1, true, 0.0f);
    // Steps at most 100 times until the object's removal completes.
    ASSERT_TRUE(D().RunUntil([&] { return cell.destroy_pending == 0; }, 100));
    EXPECT_EQ(D().host.SoundCount(150), 1) << "the object's sound";
    ASSERT_EQ(c.count_flying_sprites(), 1);
    const flying_sprite& s = c.get_flying_sprites().front();
    EXPECT_EQ(s.image, object.image);
    // The sprite ends at the cell's base plus the picture's offsets, truncated to whole pixels.
    EXPECT_EQ(s.end_x, static_cast<int>(cell.base_x + 5.0f));
    EXPECT_EQ(s.end_y, static_cast<int>(cell.base_y - 7.0f));
    EXPECT_EQ(s.start_x, -1);
    EXPECT_FLOAT_EQ(s.start_scale, 1.0f);
    EXPECT_FLOAT_EQ(s.end_scale, 2.0f);
    EXPECT_FLOAT_EQ(s.start_alpha, 1.0f);
    EXPECT_FLOAT_EQ(s.end_alpha, 0.0f);
    EXPECT_EQ(s.duration, 60) << "the common sprite time";
    EXPECT_EQ(s.start_time, static_cast<int>(D().host.clock));
    EXPECT_FLOAT_EQ(s.angle, 30.0f);
    EXPECT_FALSE(s.additive);
    EXPECT_FALSE(s.hide_until_moving);
    EXPECT_GE(cell.kind, 2) << "a new brick takes its place";

    // act_type 1 is the kind that stays activated, so the second removal should leave the cell as
    // an object.
    object.act_type = 1;
    D().LayOut({"222222", "22O222"});
    c.destroy_brick(2, 1, true, 0.0f);
    D().Step(100);
    // 100 steps cover the first sprite's 60, so no sprite is left.
    EXPECT_EQ(c.count_flying_sprites(), 0) << "the first one has flown, and an activated object stays";
    EXPECT_EQ(cell.kind, 0);
    EXPECT_TRUE(cell.spec_activated);
}

TEST_F(ChainLoopTest, WalkOrderThroughTheCharacterLocksThePointerForTwoUpdates)
{
    game_field_chain& c = Build();
    // The character stands at (2, 4), in the middle of the column the drag follows.
    D().LayOut({"222222", "222222", "222222", "222222", "22P222"});
    // The chain runs through the character. On release input_lock becomes 2 and walk_hold is set.
    D().Drag({{2, 0}, {2, 1}, {2, 3}, {2, 4}, {2, 6}});
    EXPECT_EQ(c.input_lock, 2);
    EXPECT_TRUE(c.walk_hold);
    EXPECT_TRUE(D().Cell(2, 0).destroy_pending);
    EXPECT_TRUE(D().Cell(2, 0).falling) << "the bricks go at once and their cells stay open";
    EXPECT_FALSE(D().Cell(2, 4).destroy_pending) << "the character is not removed";
    // While the lock lasts, hovers are ignored. Each step takes one off, so the hover works only
    // after the second step.
    D().Hover(4, 4);
    EXPECT_FALSE(D().Cell(4, 4).hovered);
    D().Step();
    D().Hover(4, 4);
    EXPECT_FALSE(D().Cell(4, 4).hovered);
    D().Step();
    D().Hover(4, 4);
    EXPECT_TRUE(D().Cell(4, 4).hovered);
}

TEST_F(ChainLoopTest, AThousandRemovalsLeaveTheCountedBytesWhereTheyWere)
{
    ChainFixture fixture;
    // A zero match delay makes each removal complete within the Settle that follows.
    fixture.brick_match_delay = 0.0f;
    game_field_chain& c = Build(fixture);
    D().LayOut({});
    ASSERT_TRUE(D().Settle());
    // Hint chains are cleared before the byte count is taken, so the baseline does not include
    // lists that the loop might free or rebuild.
    c.clear_hint_chains();
    const std::int32_t before = counted_live_bytes();
    int removed = 0;
    for (int round = 0; removed < 1000; ++round)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The four cells of a round spread over the board. Round 0 hits (0, 0), (1, 5), (2,
            // 10) and (3, 3).
            c.destroy_brick((round + k) % 6, (round * 3 + k * 5) % 12, false, 0.0f);
            ++removed;
        }
        ASSERT_TRUE(D().Settle()) << D().Board();
    }
    // The hints are cleared again after the last round, so the comparison covers only what the
    // removals left behind.
    c.clear_hint_chains();
    EXPECT_EQ(counted_live_bytes(), before);
}

TEST_F(ChainLoopTest, DeadBoardShowsItsMessageOnceAndWavesOnceAtRestAfterTheDelay)
{
    game_field_chain& c = Build();
    // Every half row one kind: neighbours are never alike, so no chain can be made.
    D().LayOut({"222222", "333333", "444444", "222222", "333333", "444444", "222222", "333333", "444444", "222222",
                "333333", "444444"});
    // The stone at (0, 11) is used below to hold the board off rest.
    D().Cell(0, 11).stone = 1;
    // Two steps are enough for the field to find no move and show message 14 once.
    D().Step(2);
    EXPECT_TRUE(c.no_moves);
    EXPECT_EQ(D().host.JumpoutCount(14), 1);
    D().Cell(0, 11).effect_level = 1.0f; // a step still drawn on a stone: the board is not at rest
    D().Step(300);
    EXPECT_EQ(D().host.JumpoutCount(14), 1) << "once per dead board";
    EXPECT_EQ(D().host.SoundCount(117), 0) << "no wave while a cell still moves";
    D().Cell(0, 11).effect_level = 0.0f;
    // The first step at rest starts the wave with sound 117 and clears no_moves.
    D().Step();
    EXPECT_EQ(D().host.SoundCount(117), 1);
    EXPECT_TRUE(c.wave_running);
    EXPECT_FALSE(c.no_moves);
    EXPECT_TRUE(D().Cell(3, 3).falling);
}

TEST_F(ChainLoopTest, DeadBoardWavesOnlyAfterTheDelay)
{
    ChainFixture fixture;
    // The wave may start only once 40 units have passed since the message.
    fixture.nmm_action_activate_delay = 40;
    Build(fixture);
    D().LayOut({"222222", "333333", "444444", "222222", "333333", "444444", "222222", "333333", "444444", "222222",
                "333333", "444444"});
    D().Step();
    ASSERT_EQ(D().host.JumpoutCount(14), 1);
    const float shown = D().host.clock;
    ASSERT_TRUE(D().RunUntil([this] { return D().host.SoundCount(117) > 0; }, 100));
    // Steps run one unit each, so the first update past 40 units comes at shown + 41.
    EXPECT_FLOAT_EQ(D().host.clock, shown + 41.0f) << "the first update past the delay";
}

TEST_F(ChainLoopTest, IdleBoardPulsesTheHintWithItsSound)
{
    ChainFixture fixture;
    fixture.autohint_show_after_time = 5.0f; // 50 clock units
    // 2.0 becomes 20 clock units of showing, after the same times-ten scaling.
    fixture.autohint_show_time = 2.0f;
    game_field_chain& c = Build(fixture);
    D().LayOut({});
    // The idle timer is restarted at the host's current clock, so the 50 units count from here.
    c.autohint_show_after_timer.SetNow(D().host.clock);
    c.autohint_show_after_timer.Restart();
    D().Step(50);
    EXPECT_EQ(D().host.SoundCount(122), 0);
    // The 51st step passes the 50-unit wait, so the hint shows with sound 122.
    D().Step();
    EXPECT_EQ(D().host.SoundCount(122), 1);
    EXPECT_TRUE(c.autohint_on);
    D().Step(10);
    EXPECT_GT(c.autohint_alpha, 0.0f);
    // Ten plus twenty steps pass the 20 units of showing.
    D().Step(20);
    EXPECT_FALSE(c.autohint_on) << "shown for 20 units";
    c.destroy_brick(2, 2, false, 0.0f);
    D().Step();
    EXPECT_FLOAT_EQ(c.autohint_alpha, 0.0f) << "a removal hides the hint";
}

TEST_F(ChainLoopTest, TheBoardSlidesInAndOpensThePlay)
{
    ChainFixture fixture;
    fixture.level_attributes = "gui_establish_sx=\"-100\"";
    // Without the common children the board has no transition picture to play.
    fixture.common_children = "";
    game_field_chain& c = Build(fixture);
    c.established = false;
    // The board is put back to unestablished with a -100 offset and speed 10, to see what one
    // update does.
    c.gui_establish_sx = -100.0f;
    c.gui_establish_shift_speed = 10.0f;
    D().Step();
    EXPECT_TRUE(c.established) << "without a transition picture the board is in place at once";
    EXPECT_TRUE(D().host.GroupShown(1));
    EXPECT_EQ(D().host.SoundCount(117), 1);
    EXPECT_FLOAT_EQ(c.gui_establish_sx, 0.0f);
}

TEST_F(ChainLoopTest, PlaySlidesTheHudInAgainWhateverTheVictoryScreenLeft)
{
    ChainFixture fixture;
    // The HUD slides over 60 units from a shift of -140.
    fixture.common_root_children = "<hud hud_out_shift_y=\"-140\" hud_out_shift_time=\"60\"/>";
    game_field_chain& c = Build(fixture);
    // The previous level's victory screen ties the HUD to its panel while the new board is built and slides
    // in; the board's first HUD slide is long over when play begins.
    D().Step(200);
    c.established = false;
    // Ties the HUD to a panel, and the board is set to establish again, as it does when play
    // begins.
    c.set_gui_anchor(0, -70);
    D().Step();
    ASSERT_TRUE(c.established);
    EXPECT_FALSE(c.is_hud_in_place()) << "the slide starts again from its top";
    // After 130 more steps the restarted slide must have finished.
    D().Step(130);
    EXPECT_TRUE(c.is_hud_in_place()) << "dialog rules wait for the HUD in place";
}

TEST_F(ChainLoopTest, TheCharacterJoinsFourthAndThenOnlyLikeChainsFollow)
{
    game_field_chain& c = Build();
    // The character on (2, 4); below it (2, 5), (2, 6), (2, 7) are kind 4, and (1, 5) is of the chain's kind.
    D().LayOut({"222222", "222222", "222222", "223222", "22P222", "224222", "224222", "224222"});
    D().Drag({{2, 0}, {2, 2}}, false);
    // The chain has two cells, so the character would be its third cell and is not taken.
    D().Hover(2, 4);
    EXPECT_EQ(c.chain->count, 4) << "the character is never the chain's third cell";
    // (1, 3) joins as the third cell, so the character can then join as the fourth.
    D().Hover(1, 3);
    D().Hover(2, 4);
    ASSERT_EQ(c.chain->count, 8) << "fourth is fine";
    D().Hover(2, 3);
    EXPECT_EQ(c.chain->count, 8) << "kind 3 with no like bricks around";
    // (2, 5) joins because it forms three with (2, 6) and (2, 7), which are kind 4 as well.
    D().Hover(2, 5);
    EXPECT_EQ(c.chain->count, 10) << "kind 4 joins: a chain of three starts there";
    D().Hover(2, 4);
    ASSERT_EQ(c.chain->count, 8) << "back on the character";
    D().Hover(1, 5);
    EXPECT_EQ(c.chain->count, 10) << "the chain's first kind joins";
}

TEST_F(ChainLoopTest, LikeChainTestPastTheCharacterAgreesWithThePathSearch)
{
    ChainFixture fixture;
    // Five kinds, of which the boards below use kinds 2 to 4.
    fixture.kinds = 5;
    game_field_chain& c = Build(fixture);
    std::mt19937 random(5);
    for (int board = 0; board < 40; ++board)
    {
        for (int i = 0; i < c.cell_count(); ++i)
        {
            brick_cm& cell = c.cells->data[i];
            // Each board is random but seeded with 5. About one cell in nine is a stone, one in
            // thirteen is disabled and one in eleven is shrunk to 0.3. This covers the cases the
            // two searches must treat alike.
            cell.kind = 2 + static_cast<int>(random() % 3);
            cell.stone = random() % 9 == 0 ? 1 : 0;
            cell.disabled = random() % 13 == 0 ? 1 : 0;
            cell.scale_x = cell.scale_y = random() % 11 == 0 ? 0.3f : 1.0f;
        }
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // The search as the selection first used it: from the cell and each like neighbour.
                const int kind = c.cell_at(x, y).kind;
                // The path search is run from the cell and then from each like, non-stone
                // neighbour. Whether it found a long chain is the expected answer.
                c.find_path(x, y, true, true);
                for (int d = 0; d < 6; ++d)
                {
                    int nx = x;
                    int ny = y;
                    if (!c.get_neighbour(d, x, y, &nx, &ny, false))
                        continue;
                    const brick_cm& next = c.cell_at(nx, ny);
                    if (next.kind > 1 && next.stone == 0 && next.kind == kind)
                        c.find_path(nx, ny, false, true);
                }
                const bool expected = c.has_long_hint_chain();
                // The hints are cleared before the direct test is called. The check after it shows
                // that starts_like_chain leaves no hint chains behind.
                c.clear_hint_chains();
                ASSERT_EQ(c.starts_like_chain(x, y), expected) << "board " << board << " cell " << x << "," << y << "\n"
                                                               << D().Board();
                EXPECT_EQ(c.hint_chains.count, 0);
            }
    }
}
