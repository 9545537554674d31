// Rolling bricks: the run search, the kind generator and the station's choice as tables; then the chain, the
// pusher, shots, the hint, the end stages, the aim line and the transition picture played on the driver's
// test clock over a straight path.

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "tests/game/minigames/kibu_bot.hpp"
#include "tests/game/minigames/kibu_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{

// Shorthand for the fixture's weighted kinds: 2 red, 3 green, 4 blue.
constexpr int A = 2;
constexpr int B = 3;
constexpr int C = 4;

// Bricks of the given kinds, with all other fields default; an index listed in marked starts with
// run_mark 1.
std::vector<brick_kibu> Bricks(const std::vector<int>& kinds, const std::set<int>& marked = {})
{
    std::vector<brick_kibu> bricks(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
    {
        bricks[i].kind = kinds[i];
        bricks[i].run_mark = marked.count(static_cast<int>(i)) != 0 ? 1 : 0;
    }
    return bricks;
}

std::vector<int> Marks(const std::vector<brick_kibu>& bricks)
{
    std::vector<int> marks;
    for (const brick_kibu& brick : bricks)
        marks.push_back(brick.run_mark);
    return marks;
}

std::vector<int> Kinds(const game_field_kibu& field)
{
    std::vector<int> kinds;
    for (const brick_kibu& brick : field.chain)
        kinds.push_back(brick.kind);
    return kinds;
}

// mark_runs is static and works on any brick vector, so the cases need no field. AAABBBB marks
// both the run of three and the run of four; AABAA has two pairs split by a B and marks nothing;
// an empty vector stays empty.
TEST(KibuTables, MarkRunsMarksRunsOfThreeCountedBackFromTheirEnd)
{
    struct Case
    {
        const char* name;
        std::vector<int> kinds;
        std::set<int> marked_before;
        std::vector<int> marks;
    };
    const std::vector<Case> cases = {
        {"AAABBBB", {A, A, A, B, B, B, B}, {}, {1, 1, 1, 1, 1, 1, 1}},
        {"AABAA", {A, A, B, A, A}, {}, {0, 0, 0, 0, 0}},
        // The marked third brick is passed over without ending the run; the marks count back from the end.
        {"AA[A]A", {A, A, A, A}, {2}, {0, 1, 1, 1}},
        {"ABBBC run in the middle", {A, B, B, B, C}, {}, {0, 1, 1, 1, 0}},
        {"AB pair and single", {A, B}, {}, {0, 0}},
        {"empty", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<brick_kibu> bricks = Bricks(c.kinds, c.marked_before);
        game_field_kibu::mark_runs(bricks);
        EXPECT_EQ(Marks(bricks), c.marks);
    }
}

class KibuTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<KibuDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }
    // When the field is null, EXPECT_NE records the failure and the throw ends the test, since no
    // reference can be returned; gtest reports the escaping exception as a failure.
    game_field_kibu& Build(const KibuLevel& level, std::uint32_t seed = 7)
    {
        game_field_kibu* field = mDriver->BuildKibu(level, seed);
        EXPECT_NE(field, nullptr);
        if (field == nullptr)
            throw std::runtime_error("the kibu fixture did not construct");
        return *field;
    }
    // Updates until the station's brick is ready for a shot.
    void WaitForStation(game_field_kibu& field)
    {
        // A fatal assertion here returns only from this helper, and the test goes on after it.
        // 0.995 is the same readiness level the bot waits for.
        ASSERT_TRUE(mDriver->RunUntil([&] { return field.station_scale > 0.995f; }, 200));
    }
    // A click at (x, y) and updates until the shot has landed.
    void Shoot(game_field_kibu& field, float x, float y)
    {
        WaitForStation(field);
        mDriver->Press(x, y);
        // Press must start the shot at once: the flag is read before any update.
        ASSERT_TRUE(field.flying);
        ASSERT_TRUE(mDriver->RunUntil([&] { return !field.flying; }, 500));
    }

    std::unique_ptr<KibuDriver> mDriver;
};

TEST_F(KibuTest, RerollStopsAfterEightPasses)
{
    // Only red is weighted, so a run of reds can never be broken: every pass draws one kind per brick.
    KibuLevel level;
    level.weight_3 = 0;
    level.weight_4 = 0;
    game_field_kibu& field = Build(level);
    KibuDriver::LayChain(field, {A, A, A, A, A}, 0.5f);
    RandomQ::SetRandomSeed(field.generator_id, 1234);
    // Program 101 is a second generator of the same type, given the field's parameters, so it
    // replays the field's draws. It is advanced by 40 draws: eight passes of one draw per brick
    // over five bricks. The test then reads equal parameters as the reroll having drawn exactly 40
    // times.
    ASSERT_TRUE(RandomQ::CreateRandomProgram("RandomProgramPseudoWeight", 101));
    RandomQ::RandomProgramNull* reference = RandomQ::GetRandomManager()->GetGenerator(101);
    RandomQ::RandomProgramNull* program = RandomQ::GetRandomManager()->GetGenerator(field.generator_id);
    for (int i = 0; i < program->GetParameterCount(); ++i)
        reference->SetParameterByIndex(i, program->GetParameter(i).value);

    field.reroll_initial_runs();

    for (int draw = 0; draw < 8 * 5; ++draw)
        (void)RandomQ::RandomNext(101);
    EXPECT_EQ(program->GetParameter(0).value, reference->GetParameter(0).value);
    EXPECT_EQ(Kinds(field), (std::vector<int>{A, A, A, A, A}));
    RandomQ::ReleaseRandomProgram(101);
}

TEST_F(KibuTest, RerollBreaksStartRunsWhenKindsAllowIt)
{
    KibuLevel level;
    level.bricks = 40;
    // Forty bricks with three weighted kinds give the reroll room to break runs; seed 99 fixes the
    // draws.
    game_field_kibu& field = Build(level, 99);
    // A copy is searched, so the marks mark_runs sets do not touch the field's chain.
    std::vector<brick_kibu> copy = field.chain;
    // The first update removed the leftovers; what remains has no run.
    game_field_kibu::mark_runs(copy);
    for (const brick_kibu& brick : copy)
        EXPECT_EQ(brick.run_mark, 0);
}

// With the default thresholds 3 and 10, the 3-brick chains take the random-brick branch. The
// 8-brick chains take the branch that looks for the front-most brick outside a run. The 11-brick
// and empty chains take the weighted draw. Forty calls per case let each kind a random branch can
// answer appear.
TEST_F(KibuTest, ChooseNextKindFollowsTheThresholds)
{
    // Weighted draws give only red; the chains hold green and blue, so the source of each answer shows.
    KibuLevel level;
    level.weight_3 = 0;
    level.weight_4 = 0;
    game_field_kibu& field = Build(level);
    struct Case
    {
        const char* name;
        std::vector<int> kinds;
        std::set<int> allowed;
    };
    // In the first 8-brick case the front BBB is a run, so index 3, blue, is the front-most brick
    // outside it; in the second case the front brick is already a blue outside any run.
    const std::vector<Case> cases = {
        {"3 bricks: a random brick's kind", {B, C, C}, {B, C}},
        {"3 bricks all in a run: the walk ends where it began", {B, B, B}, {B}},
        {"8 bricks: the front-most brick not in a run", {B, B, B, C, A, C, B, C}, {C}},
        {"8 bricks, the front not in a run", {C, B, B, B, A, C, B, C}, {C}},
        {"11 bricks: weighted", {B, C, B, C, B, C, B, C, B, C, B}, {A}},
        {"0 bricks: weighted", {}, {A}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KibuDriver::LayChain(field, c.kinds, 0.9f);
        std::set<int> seen;
        for (int i = 0; i < 40; ++i)
            seen.insert(field.choose_next_kind());
        EXPECT_EQ(seen, c.allowed);
        // The search's marks are undone.
        for (const brick_kibu& brick : field.chain)
            EXPECT_EQ(brick.run_mark, 0);
    }
}

// Each case builds its own field, since the weights are read from the level. Besides the 300
// direct draws, the 30 laid bricks and the station's next kind must also come only from the
// weighted kinds.
TEST_F(KibuTest, WeightsDecideWhichKindsAreDrawn)
{
    struct Case
    {
        int red;
        int green;
        int blue;
        std::set<int> kinds;
    };
    const std::vector<Case> cases = {
        {0, 10, 0, {B}}, {10, 0, 10, {A, C}}, {0, 0, 0, {A}}, // nothing weighted: the lowest kind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.red) + "/" + std::to_string(c.green) + "/" + std::to_string(c.blue));
        KibuLevel level;
        level.weight_2 = c.red;
        level.weight_3 = c.green;
        level.weight_4 = c.blue;
        level.bricks = 30;
        game_field_kibu& field = Build(level);
        std::set<int> seen;
        for (int i = 0; i < 300; ++i)
            seen.insert(field.random_kind());
        EXPECT_EQ(seen, c.kinds);
        for (const brick_kibu& brick : field.chain)
            EXPECT_EQ(c.kinds.count(brick.kind), 1U);
        EXPECT_EQ(c.kinds.count(field.next_kind), 1U);
    }
}

// Pixel values from the level are divided by the path's length: 8 px a unit is 0.01 on the 800-px
// path and 0.02 on the 400-px vertical one. An empty path counts as length 1, so the values come
// through unchanged.
TEST_F(KibuTest, SettingsComeInPathFractions)
{
    struct Case
    {
        std::vector<std::pair<int, int>> path;
        float length;
    };
    const std::vector<Case> cases = {
        {{{100, 400}, {900, 400}}, 800.0f},
        {{{100, 100}, {100, 500}}, 400.0f},
        // Without points the values stay as the level gives them.
        {{}, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        KibuLevel level;
        level.path = c.path;
        level.brick_speed = 8.0f;
        level.slide_speed = 4.0f;
        level.step = 40.0f;
        level.victory_speed = 2.0f;
        game_field_kibu& field = Build(level);
        EXPECT_FLOAT_EQ(field.brick_speed, 8.0f / c.length);
        EXPECT_FLOAT_EQ(field.slide_speed, 4.0f / c.length);
        EXPECT_FLOAT_EQ(field.step, 40.0f / c.length);
        EXPECT_FLOAT_EQ(field.pusher_victory_speed, 2.0f / c.length);
    }
}

// The level value is raised to at least 1. One update then lowers it by the 0.01 the fixture
// writes as the decreasing speed, never below 1: 2.5 gives 2.49, while 0.5 and 0 stay at 1.
TEST_F(KibuTest, MultiplierBelowOneIsReadAsOne)
{
    for (const float value : {0.5f, 0.0f, 1.0f, 2.5f})
    {
        SCOPED_TRACE(value);
        KibuLevel level;
        level.multiplier = value;
        game_field_kibu& field = Build(level);
        EXPECT_FLOAT_EQ(field.speed_multiplier, std::max(1.0f, value));
        // In play it falls back to 1 at 0.01 a unit.
        mDriver->Step();
        EXPECT_NEAR(field.speed_multiplier, std::max(1.0f, value - 0.01f), 1e-5f);
    }
}

// path_point undoes the centring and y flip that KibuSplineXml applies. On the upward path from
// (300, 600) to (300, 100), which is 500 px long, place 0.25 is 125 px along, at y 600 - 125 =
// 475.
TEST_F(KibuTest, StraightPathPinsTheSplineConventions)
{
    // From (100, 400) to (900, 400) on the screen: the file holds it centred, y up.
    KibuLevel level;
    level.path = {{100, 400}, {900, 400}};
    game_field_kibu& field = Build(level);
    struct Case
    {
        float place;
        float x;
        float y;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 100.0f, 400.0f}, {0.5f, 500.0f, 400.0f}, {1.0f, 900.0f, 400.0f}})
    {
        SCOPED_TRACE(c.place);
        float x = 0.0f;
        float y = 0.0f;
        field.path_point(c.place, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
    // Angles point back along the way: moving right on the screen is 180, moving up the screen 270.
    EXPECT_FLOAT_EQ(field.path_angle(0.5f), 180.0f);
    level.path = {{300, 600}, {300, 100}};
    // Build writes the fixture anew for the changed level and returns a second field; the first
    // one is not used after this.
    game_field_kibu& upward = Build(level);
    EXPECT_FLOAT_EQ(upward.path_angle(0.5f), 270.0f);
    float x = 0.0f;
    float y = 0.0f;
    upward.path_point(0.25f, x, y);
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_FLOAT_EQ(y, 475.0f);
}

TEST_F(KibuTest, ChainEntersOneStepAfterAnother)
{
    KibuLevel level;
    level.bricks = 6;
    level.brick_speed = 2.0f;
    game_field_kibu& field = Build(level);
    // Starting the level again lays a fresh chain of six: the front at place 0 and each next brick
    // one more step behind the path's start.
    field.start_level();
    ASSERT_EQ(field.chain.size(), 6U);
    for (std::size_t i = 0; i < field.chain.size(); ++i)
        EXPECT_FLOAT_EQ(field.chain[i].place, -static_cast<float>(i) * field.step) << i;
    // Bricks before the path's start are parked off screen.
    mDriver->Step();
    // Brick 3 sits three steps back, at -0.15 of the path, so it is still before the start after
    // one update.
    EXPECT_FLOAT_EQ(field.chain[3].x, -1024.0f);
    // At 2 px a unit, 200 updates cover 400 px, half the path. The rear brick starts 5 steps (200
    // px) behind the start, so it has entered if the chain moves at brick_speed.
    mDriver->Step(200);
    for (std::size_t i = 1; i < field.chain.size(); ++i)
        EXPECT_NEAR(field.chain[i - 1].place - field.chain[i].place, field.step, 1e-5f) << i;
    EXPECT_GT(field.chain.back().place, 0.0f);
}

TEST_F(KibuTest, ThreeVanishingMidChainSlideTheFrontBackThreeSteps)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    // Front place 0.8 and step 0.05 put the seven bricks at 0.8 down to 0.5. The three blues at
    // indices 2 to 4 are marked by hand, and the next update removes them.
    KibuDriver::LayChain(field, {A, B, C, C, C, B, A}, 0.8f);
    const std::vector<brick_kibu> before = field.chain;
    for (int i = 2; i <= 4; ++i)
        field.chain[static_cast<std::size_t>(i)].run_mark = 1;
    const int score = field.get_level_score();
    mDriver->host.calls.clear();
    mDriver->Step();

    ASSERT_EQ(Kinds(field), (std::vector<int>{A, B, B, A}));
    for (std::size_t i = 0; i < 2; ++i)
    {
        // The two bricks ahead of the gap pull back by the three missing steps and record that
        // distance as their slide.
        EXPECT_NEAR(field.chain[i].place, before[i].place - 3.0f * field.step, 1e-5f) << i;
        EXPECT_NEAR(field.chain[i].slide, 3.0f * field.step, 1e-5f) << i;
    }
    // Nothing behind the gap moves.
    EXPECT_NEAR(field.chain[2].place, before[5].place, 1e-5f);
    EXPECT_NEAR(field.chain[3].place, before[6].place, 1e-5f);
    EXPECT_EQ(field.get_level_score() - score, 3 * level.brick_score);
    // calls was cleared just before the update, so only this removal's sounds are counted.
    EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::vanish_sound), 1);
    // The slide decays at the slide speed.
    mDriver->Step();
    // One update lowers the slide by slide_speed: 4 px over 800, which is 0.005.
    EXPECT_NEAR(field.chain[0].slide, 3.0f * field.step - field.slide_speed, 1e-5f);
}

TEST_F(KibuTest, RearRunHoldsTheChainAndThePusherStopsAndStartsAgain)
{
    KibuLevel level;
    level.brick_speed = 1.0f;
    game_field_kibu& field = Build(level);
    // The marked run is the rear three, with nothing behind it. The loop records the front's place
    // on the first held update and each change of pusher state.
    KibuDriver::LayChain(field, {A, B, C, C, C}, 0.8f);
    for (int i = 2; i <= 4; ++i)
        field.chain[static_cast<std::size_t>(i)].run_mark = 1;
    std::vector<int> states = {field.pusher};
    bool held = false;
    float front_while_held = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        mDriver->Step();
        if (field.hold && !held)
        {
            held = true;
            front_while_held = field.chain.front().place;
        }
        if (field.hold)
        {
            EXPECT_FLOAT_EQ(field.chain.front().place, front_while_held) << "the chain waits while held";
        }
        if (states.back() != field.pusher)
            states.push_back(field.pusher);
    }
    EXPECT_TRUE(held);
    // Each entry is a change of state, so the equality also rules out any extra state or a second
    // hold cycle within the 400 updates.
    EXPECT_EQ(states, (std::vector<int>{game_field_kibu::pushing, game_field_kibu::stopping, game_field_kibu::starting,
                                        game_field_kibu::pushing}));
}

TEST_F(KibuTest, ShotsInsertWhereTheyMeetTheChain)
{
    // The chain lies at rest on the straight path; the station (500, 650) shoots straight up at a point of it.
    struct Case
    {
        const char* name;
        float aim_place; // where the click goes, as a path place; < 0: a click that never meets the path
        int new_index;   // -1: nothing inserted
    };
    // With step 0.05 and the front at 0.6, the bricks lie at places 0.6, 0.55, 0.5 and 0.45, which
    // is x 580, 540, 500 and 460 on y 400. The aims fall at 0.625 (x 600), 0.525 (x 520) and 0.425
    // (x 440), so the new blue lands at index 0, 2 or 4.
    const std::vector<Case> cases = {
        {"ahead of the front", 0.6f + 0.05f / 2.0f, 0},
        {"between bricks 1 and 2", 0.6f - 1.5f * 0.05f, 2},
        {"behind the rear", 0.6f - 3.5f * 0.05f, 4},
        {"a miss", -1.0f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KibuLevel level;
        level.step = 40.0f; // 0.05 of the 800-pixel path
        game_field_kibu& field = Build(level);
        KibuDriver::LayChain(field, {B, A, B, A}, 0.6f);
        field.next_kind = C; // no run can form
        const std::vector<brick_kibu> before = field.chain;
        // The miss aims from the station at (500, 650) level to (1000, 650), a line that never
        // reaches the path at y 400.
        float x = 1000.0f;
        float y = 650.0f;
        if (c.aim_place >= 0.0f)
            field.path_point(c.aim_place, x, y);
        mDriver->host.calls.clear();
        Shoot(field, x, y);
        // The shot sound plays once even when the shot misses.
        EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::shot_sound), 1);
        if (c.new_index < 0)
        {
            EXPECT_EQ(field.chain.size(), before.size());
            EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::insert_sound), 0);
            continue;
        }
        ASSERT_EQ(field.chain.size(), before.size() + 1);
        EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::insert_sound), 1);
        const auto index = static_cast<std::size_t>(c.new_index);
        EXPECT_EQ(field.chain[index].kind, C);
        EXPECT_LT(field.chain[index].grow_scale, 1.0f) << "the new brick grows from nothing";
        // The bricks behind it went back one step each.
        for (std::size_t i = index + 1; i < field.chain.size(); ++i)
            EXPECT_NEAR(field.chain[i].place, before[i - 1].place - field.step, 1e-5f) << i;
        // Bricks ahead of the new one keep their places exactly.
        for (std::size_t i = 0; i < index; ++i)
            EXPECT_FLOAT_EQ(field.chain[i].place, before[i].place) << i;
    }
}

// A slide of 0.05 drains at 0.005 a unit, so it lasts ten updates. sliding is read before each
// update, so marks are checked only after updates that began with the chain still moving; at_rest
// is the first update that began with no slide.
TEST_F(KibuTest, RunsAreSearchedOnlyAtRest)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    KibuDriver::LayChain(field, {A, B, B, B, A}, 0.8f);
    field.chain[1].slide = 0.05f; // 10 units of slide at 4 px a unit over 800
    field.run_check_pending = true;
    int updates = 0;
    int at_rest = -1; // the first update that moved nothing
    while (field.chain.size() == 5 && updates < 100)
    {
        const bool sliding = field.chain[1].slide > 0.0f;
        mDriver->Step();
        ++updates;
        if (!sliding && at_rest < 0)
            at_rest = updates;
        if (!sliding)
            continue;
        for (const brick_kibu& brick : field.chain)
            EXPECT_EQ(brick.run_mark, 0) << "update " << updates;
    }
    EXPECT_EQ(Kinds(field), (std::vector<int>{A, A}));
    EXPECT_GT(at_rest, 9) << "ten units of slide";
    // The update at rest finds the run, the next removes it.
    EXPECT_EQ(updates, at_rest + 1);
}

// show_hint(0) marks only the front brick, and the usual removal on the next update takes it away;
// on an empty chain no hint sound plays.
TEST_F(KibuTest, HintRemovesTheFrontBrick)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    KibuDriver::LayChain(field, {C, A, B}, 0.8f);
    mDriver->host.calls.clear();
    field.show_hint(0);
    EXPECT_EQ(field.chain.front().run_mark, 1);
    EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::hint_sound), 1);
    mDriver->Step();
    EXPECT_EQ(Kinds(field), (std::vector<int>{A, B}));

    field.chain.clear();
    mDriver->host.calls.clear();
    field.show_hint(0);
    EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::hint_sound), 0);
}

TEST_F(KibuTest, EndStagesRunFromTheLastBrickToTheClosingDialog)
{
    struct Case
    {
        const char* name;
        int closing;
        std::vector<int> dialogs;
        bool waits;
    };
    // Only a closing id that is one of the level's own dialog ids holds the end at stage 2; -1, 0
    // and an id missing from the dialogs let stage 3 follow.
    const std::vector<Case> cases = {
        {"none awaited", -1, {}, false},
        {"0 names no dialog", 0, {}, false},
        {"5 names no dialog", 5, {4}, false},
        {"4 is the level's dialog", 4, {4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KibuLevel level;
        level.closing_dialog = c.closing;
        level.dialog_ids = c.dialogs;
        game_field_kibu& field = Build(level);
        KibuDriver::LayChain(field, {A}, 0.5f);
        field.chain.front().run_mark = 1;
        std::vector<int> stages = {field.end_stage};
        // check_victory runs after each update, as the game screen does. The loop stops at the
        // first update where the victory has started, or after 600 updates.
        for (int i = 0; i < 600 && !field.victory_started; ++i)
        {
            mDriver->Step();
            field.check_victory();
            if (stages.back() != field.end_stage)
                stages.push_back(field.end_stage);
        }
        if (!c.waits)
        {
            // Stage 2 (the pusher at the path's end) turns into 3 in the same update.
            EXPECT_EQ(stages, (std::vector<int>{-1, 1, 3}));
            EXPECT_TRUE(field.victory_started);
            continue;
        }
        EXPECT_EQ(stages, (std::vector<int>{-1, 1, 2}));
        EXPECT_FALSE(field.victory_started);
        // Activating the closing dialog releases stage 2, so one more update and check reach stage
        // 3.
        field.activate_dialog(c.closing, -8192, -8192);
        mDriver->Step();
        field.check_victory();
        EXPECT_EQ(field.end_stage, 3);
        EXPECT_TRUE(field.victory_started);
    }
}

// Awaiting the closing dialog stops the end at stage 2, so the pusher stays at the path's end
// while the checks run.
TEST_F(KibuTest, PusherWalksToThePathEndAndFacesTheCharacter)
{
    KibuLevel level;
    level.closing_dialog = 4;
    level.dialog_ids = {4};
    game_field_kibu& field = Build(level);
    // Clearing the chain lets the end stages begin without any shot.
    field.chain.clear();
    mDriver->host.calls.clear();
    ASSERT_TRUE(mDriver->RunUntil([&] { return field.end_stage == 2; }, 600));
    EXPECT_GE(mDriver->host.SoundCount(game_field_kibu::victory_walk_sound), 1);
    EXPECT_FLOAT_EQ(field.pusher_x, 900.0f);
    mDriver->Step(100);
    // The two face each other: the character at (200, 600) is left of and below the pusher at (900, 400).
    const minigame_npc& npc = *field.lead_npc();
    // For the pusher, x is the pusher minus the character and y is the character minus the pusher;
    // the character's target reverses both differences.
    EXPECT_FLOAT_EQ(field.pusher_target, GetVectorAngle(900.0f - npc.drawn_x(), npc.drawn_y() - 400.0f));
    EXPECT_FLOAT_EQ(npc.target_angle, GetVectorAngle(npc.drawn_x() - 900.0f, 400.0f - npc.drawn_y()));
    // The walking loop does not start again and again at the end.
    mDriver->host.calls.clear();
    mDriver->Step(20);
    EXPECT_EQ(mDriver->host.SoundCount(game_field_kibu::victory_walk_sound), 0);
}

// The exit spline runs 400 px right and then 100 px up, 500 px in all, so the first stretch ends
// at progress 0.8; progress below 0.7 is still on it.
TEST_F(KibuTest, VictoryWalkFollowsTheExitSpline)
{
    // From the character's point (200, 600) right to (600, 600), then up to (600, 500).
    KibuLevel level;
    level.exit_path = {{200, 600}, {600, 600}, {600, 500}};
    level.exit_x = 600;
    level.exit_y = 500;
    game_field_kibu& field = Build(level);
    field.chain.clear();
    minigame_npc& npc = *field.lead_npc();
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return field.victory_started && npc.walk_progress < 0.7f;
        },
        3000));
    // On the first stretch: on the spline's line, facing the way back along it (moving right is 180).
    EXPECT_TRUE(npc.on_path);
    EXPECT_FLOAT_EQ(npc.drawn_y(), 600.0f);
    EXPECT_GT(npc.drawn_x(), 200.0f);
    EXPECT_LT(npc.drawn_x(), 600.0f);
    EXPECT_FLOAT_EQ(npc.target_angle, 180.0f);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(field.get_npc_position(0, &x, &y));
    // get_npc_position yields ints, so the drawn float is truncated before the comparison.
    EXPECT_EQ(x, static_cast<int>(npc.drawn_x())) << "the player's position is the point drawn";
    ASSERT_TRUE(mDriver->RunUntil(
        [&]
        {
            field.check_victory();
            return field.npc_arrived;
        },
        3000));
    EXPECT_FLOAT_EQ(npc.drawn_x(), 600.0f);
    EXPECT_FLOAT_EQ(npc.drawn_y(), 500.0f);
    EXPECT_FLOAT_EQ(npc.target_angle, 270.0f) << "moving up the screen";
}

// From the station (500, 650) to the mouse (500, 300) the aim is straight up. The factor is the
// straight distance to the chosen brick over the 200-px picture, or 1 when none is chosen. (500,
// 550) is 100 px away, giving 0.5. A brick 15 px off the line counts and one 30 px off does not.
// (500, 700) lies below the station, and (500, 300) is 350 px away, past the picture's end.
TEST_F(KibuTest, AimLineStopsAtTheNearestBrickNearIt)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    field.mouse_x = 500; // straight up from the station at (500, 650)
    field.mouse_y = 300;
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> bricks;
        float factor; // of a 200-pixel picture
    };
    const std::vector<Case> cases = {
        {"no brick", {}, 1.0f},
        {"two on the line: the nearer", {{500, 400}, {500, 550}}, 100.0f / 200.0f},
        {"within the aim radius beside the line", {{515, 500}}, std::hypot(15.0f, 150.0f) / 200.0f},
        {"beyond the aim radius", {{530, 500}}, 1.0f},
        {"behind the station", {{500, 700}}, 1.0f},
        {"farther than the picture reaches", {{500, 300}}, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case replaces the chain with bricks that have only their screen points set.
        field.chain.assign(c.bricks.size(), brick_kibu{});
        for (std::size_t i = 0; i < c.bricks.size(); ++i)
        {
            field.chain[i].x = c.bricks[i].first;
            field.chain[i].y = c.bricks[i].second;
        }
        EXPECT_NEAR(field.aim_length_factor(200.0f), c.factor, 1e-5f);
    }
}

// render_snapshot paints the scene without the chain and the character, while draw paints them:
// red at (500, 400), green at (460, 400) and the character at (200, 600). The station brick shows
// blue because next_kind is C and station_scale is 1.
TEST_F(KibuTest, TransitionPictureShowsOnlyTheStillParts)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    KibuDriver::LayChain(field, {A, B}, 0.5f); // red at (500, 400), green at (460, 400)
    mDriver->Step();                           // the bricks take their drawn scale
    field.next_kind = C;
    field.station_scale = 1.0f;
    field.pusher_x = 300.0f;
    field.pusher_y = 400.0f;
    // Pictures keep their colour within the blit's rounding.
    const auto shows = [](Kest::MemoryImage& image, int x, int y, std::uint32_t colour)
    {
        // The pixel is read at y * 1024 + x of a 1024-wide image; the blue, green and red bytes
        // may each differ by up to 8, and alpha is not compared.
        const std::uint32_t got = image.GetBits()[y * 1024 + x];
        for (const int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((got >> shift) & 0xFFu) - static_cast<int>((colour >> shift) & 0xFFu)) > 8)
                return false;
        return true;
    };

    Kest::MemoryImage picture(nullptr);
    picture.Create(1024, 768);
    field.render_snapshot(&picture);
    EXPECT_TRUE(shows(picture, 500, 400, kibu_colours::background)) << "no bricks";
    // Beside the arrival flash, which shows in the picture too.
    EXPECT_TRUE(shows(picture, 506, 650, kibu_colours::blue)) << "the station's brick";
    EXPECT_FALSE(shows(picture, 500, 650, kibu_colours::blue)) << "the arrival flash";
    EXPECT_TRUE(shows(picture, 300, 400, kibu_colours::pusher));
    EXPECT_TRUE(shows(picture, 200, 600, kibu_colours::background)) << "no character";

    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    field.draw(&g);
    EXPECT_TRUE(shows(screen, 500, 400, kibu_colours::red));
    EXPECT_TRUE(shows(screen, 460, 400, kibu_colours::green));
    EXPECT_TRUE(shows(screen, 200, 600, kibu_colours::npc));
}

// start_level on a field that is already running sets clock_hold, so 50 updates leave the time
// unchanged. The first press, straight up at (500, 100), releases the hold, and 10 updates later
// less time remains.
TEST_F(KibuTest, FirstShotAfterARestartStartsTheClock)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    ASSERT_FALSE(field.clock_hold);
    field.start_level();
    EXPECT_TRUE(field.clock_hold);
    const float left = field.get_time_to_fail();
    mDriver->Step(50);
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), left) << "the level clock stands";
    WaitForStation(field);
    mDriver->Press(500.0f, 100.0f);
    EXPECT_FALSE(field.clock_hold);
    mDriver->Step(10);
    EXPECT_LT(field.get_time_to_fail(), left);
}

TEST_F(KibuTest, ClicksAreIgnoredUntilTheStationIsReady)
{
    KibuLevel level;
    game_field_kibu& field = Build(level);
    struct Case
    {
        const char* name;
        int button;
        float station_scale;
        bool victory;
        bool starts;
    };
    // Press takes the button as a third argument. Each case resets flying and sets the scale and
    // the victory flag directly, so only the condition the case names differs from the first case.
    for (const Case& c : std::vector<Case>{{"left, ready", 0, 1.0f, false, true},
                                           {"right button", 1, 1.0f, false, false},
                                           {"station still growing", 0, 0.99f, false, false},
                                           {"after the victory started", 0, 1.0f, true, false}})
    {
        SCOPED_TRACE(c.name);
        field.flying = false;
        field.station_scale = c.station_scale;
        field.victory_started = c.victory;
        mDriver->Press(500.0f, 100.0f, c.button);
        EXPECT_EQ(field.flying, c.starts);
    }
}

// The mode list must hold an entry with the field's class type.
TEST(KibuRegistration, IsAShippedMode)
{
    const auto& modes = shipped_minigame_modes();
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(),
                            [](const minigame_mode& mode)
                            { return mode.class_type == game_field_kibu::class_type_constant; }));
}

// The path runs right along y 150 and then down to (500, 450), 200 px above the station at (500,
// 650). Thresholds 0 and 100 put the 12-brick chain between them, in the branch that offers the
// kind of the front-most brick outside a run.
TEST_F(KibuTest, BotWinsTheFixtureLevel)
{
    // A path that ends pointing at the station, as the shipped levels do.
    KibuLevel level;
    level.path = {{100, 150}, {500, 150}, {500, 450}};
    level.bricks = 12;
    level.brick_speed = 2.0f;
    level.threshold_0 = 0;
    level.threshold_1 = 100;
    game_field_kibu& field = Build(level);
    // Sixty thousand updates of one unit each, the same limit the shipped-level test uses.
    EXPECT_TRUE(win_kibu(*mDriver, field, 60000));
    EXPECT_TRUE(field.chain.empty());
}

} // namespace
