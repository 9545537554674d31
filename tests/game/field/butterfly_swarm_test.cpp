/*
 * Checks the butterfly swarm decoration on a 1024 x 768 screen through its public calls. The
 * fixture loads the wing picture and two screen-sized masks, configures the swarm with fixed
 * speeds, and drives it with a clock that only Step advances. Each Step adds one unit of time and
 * calls update once. Tests can also bypass the random spawner by placing butterflies by hand and
 * setting their fields. They then check spawning, mask probing, turning, scaring, culling at the
 * border, the fly-out fade and drawing.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/butterfly_swarm.hpp"
#include "tests/game/field/decoration_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Spawns start this many pixels outside the screen edges. A butterfly that is not entering is
// removed once it goes past this line.
constexpr int kBorder = 50;
// The wandering step. It also multiplies the way back when a butterfly turns back over a
// transparent mask, and half of it is how far ahead a scare sends a butterfly.
constexpr int kStep = 40; // next_point_diff

// Fixture around a single swarm whose picture references come from the DecorationTest host. Time
// moves only through mNow, which Step advances.
class ButterflySwarmTest : public DecorationTest
{
protected:
    void SetUp() override
    {
        DecorationTest::SetUp();
        // The wing picture is 32 x 16 in one colour, and the tests below treat its cels as 16
        // pixels wide. The two masks cover the whole screen: one fully opaque, one fully
        // transparent.
        AddPictures({{"wings.png", 32, 16, 0xFFE04010u, 2, 1, 0.1f},
                     {"opaque_mask.png", 1024, 768, 0xFF000000u},
                     {"clear_mask.png", 1024, 768, 0x00000000u}});
    }
    void TearDown() override
    {
        // Destroyed before the base teardown so the pictures the swarm holds are handed back while
        // the host still exists.
        mSwarm.destroy();
        DecorationTest::TearDown();
    }
    // A swarm on the 1024 x 768 screen: turns of 5 degrees and flights of 4 pixels a step.
    void Init(const char* mask, int qty = 10, int gen_delay = 0, float min_scale = 1.0f)
    {
        // The arguments 5 and 4 give the turn and flight per step, and 100 is the fly-out time:
        // flyout_end is the fly-out's start plus 100.
        mSwarm.init(&mHost, min_scale, 5.0f, 4.0f, 0.2f, 0.1f, qty, gen_delay, kStep, kBorder, 100.0f);
        // The swarm reads the fixture's clock, so spawn delays and the fly-out count in Step
        // units.
        mSwarm.set_clock(Clock());
        mSwarm.add_image(Get("wings.png"));
        // A null mask leaves the swarm without one, and then nothing spawns.
        mSwarm.set_mask(mask != nullptr ? Get(mask) : nullptr);
    }
    // A butterfly placed by hand, turning and already facing its target, so the next update lets it fly; its
    // index. (References into the list do not survive the next placement.)
    std::size_t Place(float x, float y)
    {
        EXPECT_TRUE(mSwarm.spawn(x, y));
        // Clearing entering makes the border check below apply to this butterfly at once.
        mSwarm.butterflies().back().entering = false;
        return mSwarm.butterflies().size() - 1;
    }
    // The reference is invalidated by the next Place, since spawn appends to the list.
    butterfly_info& B(std::size_t index) { return mSwarm.butterflies()[index]; }
    void Step(int updates = 1)
    {
        for (int i = 0; i < updates; ++i)
        {
            // The clock moves before the update, so the first Step already runs at one unit past
            // the start.
            mNow += 1.0f;
            mSwarm.update(0.0f, 1.0f);
        }
    }

    butterfly_swarm mSwarm;
};

// Wanted only when on is 1, time_of_day is not 1 and graphics are rich. Times 0 and 2 both count
// as day.
TEST_F(ButterflySwarmTest, SwarmIsWantedOnlyWhenAskedForByDayOnRichGraphics)
{
    const struct
    {
        int on, time_of_day;
        bool rich, wanted;
    } cases[] = {
        {1, 0, true, true}, {1, 2, true, true}, {0, 0, true, false}, {1, 1, true, false}, {1, 0, false, false}};
    for (const auto& c : cases)
        EXPECT_EQ(butterfly_swarm::is_wanted(c.on, c.time_of_day, c.rich), c.wanted)
            << c.on << " " << c.time_of_day << " " << c.rich;
}

TEST_F(ButterflySwarmTest, CreatedFromTheKeysItHoldsItsPicturesUntilDestroyed)
{
    WriteLevel("", "<butterfly butterfly_on=\"1\" butterfly_qty=\"3\" mask_img=\"opaque_mask.png\"/>");
    WriteCommon("", "<butterfly img_qty=\"2\" img_0=\"wings.png\" img_1=\"missing.png\" min_scale=\"2\" "
                    "gen_delay=\"0\" outer_border=\"50\" next_point_diff=\"40\" move_speed=\"4\" rot_speed=\"5\"/>");
    config_handle level;
    config_handle common;
    level.open("level.xml");
    common.open("common.xml");
    // Time of day 1 and poor graphics each give no swarm, and no picture is loaded for them.
    EXPECT_EQ(butterfly_swarm::create(&mHost, &level, &common, 1, true), nullptr);
    EXPECT_EQ(butterfly_swarm::create(&mHost, &level, &common, 0, false), nullptr);
    EXPECT_EQ(LoadedPictures(), 0);

    std::unique_ptr<butterfly_swarm> swarm = butterfly_swarm::create(&mHost, &level, &common, 0, true);
    ASSERT_NE(swarm, nullptr);
    // missing.png fails to load, so only one of the two named images is kept.
    EXPECT_EQ(swarm->image_count(), 1);
    EXPECT_TRUE(swarm->has_mask());
    // The wing picture and the mask.
    EXPECT_EQ(LoadedPictures(), 2);
    swarm->set_clock(Clock());
    // With gen_delay 0 one butterfly spawns per update, so ten updates more than reach
    // butterfly_qty 3.
    for (int i = 0; i < 10; ++i)
    {
        mNow += 1.0f;
        swarm->update(0.0f, 1.0f);
    }
    ASSERT_EQ(swarm->butterflies().size(), 3u);
    // min_scale 2 is stored as 1: every scale is 1.
    for (const butterfly_info& b : swarm->butterflies())
        EXPECT_FLOAT_EQ(b.scale, 1.0f);
    swarm->destroy();
    // destroy gives back both pictures and empties the list.
    EXPECT_EQ(LoadedPictures(), 0);
    EXPECT_TRUE(swarm->butterflies().empty());
}

TEST_F(ButterflySwarmTest, WithoutMaskOrImagesNothingSpawns)
{
    Init(nullptr);
    Step(5);
    EXPECT_TRUE(mSwarm.butterflies().empty());

    // This init is not followed by add_image, so the swarm has a mask but no image.
    mSwarm.init(&mHost, 1.0f, 5.0f, 4.0f, 0.2f, 0.1f, 10, 0, kStep, kBorder, 100.0f);
    mSwarm.set_clock(Clock());
    mSwarm.set_mask(Get("opaque_mask.png"));
    Step(5);
    EXPECT_TRUE(mSwarm.butterflies().empty());
    // A second mask is refused and its reference given back at once.
    mSwarm.set_mask(Get("clear_mask.png"));
    // Only the first mask stays loaded.
    EXPECT_EQ(LoadedPictures(), 1);
}

TEST_F(ButterflySwarmTest, NoGenerationDelaySpawnsOnePerUpdateUpToTheCount)
{
    Init("opaque_mask.png", 4, 0);
    // One spawn per update until the count of 4 is reached, then none.
    for (std::size_t expected : {1u, 2u, 3u, 4u, 4u, 4u})
    {
        Step();
        EXPECT_EQ(mSwarm.butterflies().size(), expected);
    }
    // With a delay of 30 units the next spawn waits until the clock has passed it.
    Init("opaque_mask.png", 4, 30);
    // The first spawn of a fresh init is immediate even with a delay.
    Step();
    ASSERT_EQ(mSwarm.butterflies().size(), 1u);
    // Thirty more units leave exactly 30 since that spawn, which is not yet past the delay. The
    // thirty-first unit lets the second one spawn.
    Step(30);
    EXPECT_EQ(mSwarm.butterflies().size(), 1u);
    Step();
    EXPECT_EQ(mSwarm.butterflies().size(), 2u);
}

TEST_F(ButterflySwarmTest, SpawnsComeFromTheEdgesTwoFifthsFromTheTop)
{
    Init("opaque_mask.png", 1, 0);
    int top = 0, bottom = 0, left = 0, right = 0;
    const int spawns = 1000;
    for (int i = 0; i < spawns; ++i)
    {
        // Clearing the list each round keeps the count at 1 below qty, so every Step spawns anew.
        mSwarm.butterflies().clear();
        Step();
        ASSERT_EQ(mSwarm.butterflies().size(), 1u);
        const butterfly_info& b = mSwarm.butterflies().back();
        EXPECT_TRUE(b.entering);
        if (b.start_y == -kBorder)
            ++top;
        else if (b.start_y == 768 + kBorder)
            ++bottom;
        else if (b.start_x == -kBorder)
            ++left;
        else if (b.start_x == 1024 + kBorder)
            ++right;
        else
            ADD_FAILURE() << "spawned off every edge at " << b.start_x << "," << b.start_y;
        // Its first target lies 100 pixels or more inside the screen.
        EXPECT_GE(b.target_x, 100.0f);
        // The targets lie within a 100-pixel inset: 1024 - 100 = 924 across and 768 - 100 = 668
        // down.
        EXPECT_LE(b.target_x, 924.0f);
        EXPECT_GE(b.target_y, 100.0f);
        EXPECT_LE(b.target_y, 668.0f);
    }
    // Of 1000 spawns about 400 come from the top and about 200 from each other edge.
    EXPECT_NEAR(top, spawns * 2 / 5, 60);
    for (int side : {bottom, left, right})
        EXPECT_NEAR(side, spawns / 5, 50);
}

TEST_F(ButterflySwarmTest, MinimumScaleHalfGivesFullScaleTwoThirdsOfTheTime)
{
    // qty 0 turns off automatic spawning, so spawn is called directly.
    Init("opaque_mask.png", 0, 0, 0.5f);
    int full = 0;
    const int spawns = 900;
    for (int i = 0; i < spawns; ++i)
    {
        ASSERT_TRUE(mSwarm.spawn(500.0f, 400.0f));
        const float scale = mSwarm.butterflies().back().scale;
        EXPECT_GE(scale, 0.5f);
        EXPECT_LE(scale, 1.0f);
        full += scale == 1.0f ? 1 : 0;
    }
    // About 600 of the 900 scales come out exactly 1, and the rest lie between 0.5 and 1.
    EXPECT_NEAR(full, spawns * 2 / 3, 60);
}

TEST_F(ButterflySwarmTest, FiveProbeMaskTestCountsOnlyTransparentPixelsInsideTheMask)
{
    // The hole mask listed here is overwritten by the PNG written below before Init loads it.
    AddPictures({{"wings.png", 32, 16, 0xFFE04010u, 2}, {"hole_mask.png", 100, 100, 0xFF000000u}});
    // One transparent pixel at (50, 50) of an opaque 100 x 100 mask.
    auto mask = ImageLib::Image::Create(100, 100);
    for (int i = 0; i < 100 * 100; ++i)
        mask->GetBits()[i] = i == 50 * 100 + 50 ? 0x00FFFFFFu : 0xFF000000u;
    ASSERT_TRUE(ImageLib::WritePNG("hole_mask.png", *mask));
    Init("hole_mask.png");
    const struct
    {
        float x, y;
        int diagonal;
        bool hit;
    } cases[] = {
        {50.0f, 50.0f, 10, true},   // centre
        {50.9f, 50.9f, 10, true},   // truncated onto the hole
        {60.0f, 60.0f, 10, true},   // corner up-left
        {40.0f, 60.0f, 10, true},   // corner up-right
        {40.0f, 40.0f, 10, true},   // corner down-right
        {60.0f, 40.0f, 10, true},   // corner down-left
        {55.0f, 50.0f, 10, false},  // beside, no probe on it
        {60.0f, 60.0f, 11, false},  // the corners miss
        {-500.0f, 50.0f, 5, false}, // outside the mask: no hit
        {50.0f, 5000.0f, 5, false},
    };
    // The probes sit at the centre and at (x ± diagonal, y ± diagonal) after truncation. For
    // example, from (60, 60) with diagonal 10 one probe lands on (50, 50), the hole, while
    // diagonal 11 lands on (49, 49). From (55, 50) no probe lands on (50, 50).
    for (const auto& c : cases)
        EXPECT_EQ(mSwarm.hits_mask_edge(c.x, c.y, c.diagonal), c.hit) << c.x << "," << c.y << " d " << c.diagonal;
}

TEST_F(ButterflySwarmTest, OnATransparentMaskAFlyingButterflyTurnsBackAtOnce)
{
    Init("clear_mask.png", 0);
    // qty 0 keeps this the only butterfly.
    butterfly_info& b = B(Place(300.5f, 200.7f));
    butterfly_swarm::set_target(b, 400.0f, 200.7f);
    b.angle = b.target_angle;
    // With the angle already on target, this update only ends the turn.
    Step(); // the turn is done: flying from now on
    ASSERT_EQ(b.state, butterfly_info::state_flying);
    // This update flies 4 pixels to x 304.5 over a transparent mask.
    Step();
    // Barely away from the start: aimed well past it, next_point_diff times the way back.
    EXPECT_EQ(b.state, butterfly_info::state_turning);
    EXPECT_TRUE(b.turned_back);
    EXPECT_FALSE(b.entering);
    EXPECT_FLOAT_EQ(b.travelled, 0.0f);
    // Worked: 304.5 + 40 * (300.5 - 304.5) = 144.5, truncated to 144.
    EXPECT_FLOAT_EQ(b.target_x, static_cast<float>(static_cast<int>(304.5f + kStep * (300.5f - 304.5f))));
    EXPECT_NEAR(b.target_angle, 180.0f, 1.0f);

    // Turned back over a mask that stays transparent, it flies to its target and hovers there, flying.
    const float back_x = b.target_x;
    b.angle = b.target_angle;
    // 500 steps of 4 pixels more than cover the 160 pixels back. Once it has turned back, the
    // transparent mask triggers no further turn.
    Step(500);
    EXPECT_EQ(b.state, butterfly_info::state_flying);
    EXPECT_TRUE(b.turned_back);
    EXPECT_FLOAT_EQ(b.x, back_x);

    // Far enough from its start, it aims at the start, truncated.
    butterfly_info& far = B(Place(600.6f, 300.3f));
    butterfly_swarm::set_target(far, 600.6f, 100.0f);
    far.angle = far.target_angle;
    far.state = butterfly_info::state_flying;
    // Marks it as having gone 20 pixels, enough that the turn-back aims at the start instead of
    // past it.
    far.travelled = 20.0f;
    Step();
    EXPECT_TRUE(far.turned_back);
    EXPECT_FLOAT_EQ(far.target_x, 600.0f);
    EXPECT_FLOAT_EQ(far.target_y, 300.0f);
}

TEST_F(ButterflySwarmTest, OnAnOpaqueMaskAButterflyWandersInStepsOfAboutHalfTheWanderingStep)
{
    Init("opaque_mask.png", 0);
    butterfly_info& b = B(Place(500.0f, 400.0f));
    int hops = 0;
    // Stops after 40 new targets, or 3000 updates if fewer come.
    for (int i = 0; i < 3000 && hops < 40; ++i)
    {
        const bool was_flying = b.state == butterfly_info::state_flying;
        Step();
        // A switch from flying to turning marks the moment a new wander target was chosen.
        if (was_flying && b.state == butterfly_info::state_turning)
        {
            ++hops;
            EXPECT_FALSE(b.turned_back);
            const float ox = b.target_x - b.x;
            const float oy = b.target_y - b.y;
            EXPECT_LE(std::fabs(ox), kStep / 2.0f);
            EXPECT_LE(std::fabs(oy), kStep / 2.0f);
            // kStep / 8 is integer division, 5. At least one axis of each hop is that long, and
            // neither axis exceeds 20.
            EXPECT_TRUE(std::fabs(ox) >= kStep / 8 || std::fabs(oy) >= kStep / 8) << ox << "," << oy;
        }
        // Wandering over an opaque mask never takes the butterfly out of the list.
        ASSERT_EQ(mSwarm.butterflies().size(), 1u);
    }
    EXPECT_EQ(hops, 40);
}

TEST_F(ButterflySwarmTest, TurnGoesTheShortWayWrapsAtTheCircleAndSnapsOntoItsTarget)
{
    Init("opaque_mask.png", 0); // 5 degrees a step
    const struct
    {
        float from, to;
        std::vector<float> angles; // after each update until the turn is done
    } cases[] = {
        // Past 360 the angle starts again at 0, losing what lay beyond.
        {350.0f, 10.0f, {355.0f, 360.0f, 0.0f, 5.0f, 10.0f}},
        {10.0f, 350.0f, {5.0f, 0.0f, 360.0f, 355.0f, 350.0f}},
        // Closer than one step: snapped at once.
        {100.0f, 103.0f, {103.0f}},
        {100.0f, 88.5f, {95.0f, 88.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Clearing the list makes the new butterfly index 0 each round.
        mSwarm.butterflies().clear();
        butterfly_info& b = B(Place(500.0f, 400.0f));
        b.angle = c.from;
        b.target_angle = c.to;
        for (const float expected : c.angles)
        {
            Step();
            EXPECT_FLOAT_EQ(b.angle, expected);
            EXPECT_EQ(b.state, butterfly_info::state_turning);
        }
        // One update after reaching the target angle switches it to flying.
        Step();
        EXPECT_EQ(b.state, butterfly_info::state_flying);
    }
}

TEST_F(ButterflySwarmTest, ScareLaunchesTurningButterfliesStraightAhead)
{
    Init("opaque_mask.png", 0);
    // Butterflies 1 to 3 get no angle here. Each keeps the target equal to its position until the
    // scare.
    Place(100.0f, 100.0f); // cel width 16
    Place(200.0f, 100.0f);
    Place(105.0f, 100.0f);
    Place(95.0f, 100.0f);
    butterfly_info& near = B(0);
    near.angle = near.target_angle = 90.0f;
    butterfly_info& far = B(1);
    butterfly_info& flying = B(2);
    flying.state = butterfly_info::state_flying;
    butterfly_info& returning = B(3);
    returning.turned_back = true;

    // Radius 0 still reaches a butterfly nearer than its cel width.
    mSwarm.scare(110, 105, 0);
    EXPECT_NEAR(near.target_x, 100.0f, 0.001f);
    // Angle 90 points toward smaller y, so the new target is 20 pixels straight up.
    EXPECT_NEAR(near.target_y, 100.0f - kStep * 0.5f, 0.001f);
    EXPECT_NEAR(near.target_angle, 90.0f, 0.01f);
    EXPECT_EQ(near.state, butterfly_info::state_turning);
    for (const butterfly_info* untouched : {&far, &flying, &returning})
    {
        EXPECT_FLOAT_EQ(untouched->target_x, untouched->x);
        EXPECT_FLOAT_EQ(untouched->target_y, untouched->y);
    }
    // The next update takes off: no turn is needed.
    near.angle = near.target_angle;
    Step();
    EXPECT_EQ(near.state, butterfly_info::state_flying);
}

// Kept from -50 to 1074 across and from -50 to 818 down, ends included. One unit, or half a unit,
// beyond is removed.
TEST_F(ButterflySwarmTest, BorderLineCountsAsInside)
{
    Init("opaque_mask.png", 0);
    const struct
    {
        float x, y;
        bool entering;
        bool kept;
    } cases[] = {
        {1024.0f + kBorder, 300.0f, false, true}, {1025.0f + kBorder, 300.0f, false, false},
        {-kBorder, 300.0f, false, true},          {-kBorder - 1.0f, 300.0f, false, false},
        {400.0f, 768.0f + kBorder, false, true},  {400.0f, 769.0f + kBorder, false, false},
        {400.0f, -kBorder, false, true},          {400.0f, -kBorder - 0.5f, false, false},
        {1100.0f + kBorder, 300.0f, true, true}, // entering: may still be outside
    };
    for (const auto& c : cases)
    {
        // The swarm is initialised again with qty 0 for each case, so only the placed butterfly is
        // counted.
        mSwarm.init(&mHost, 1.0f, 5.0f, 4.0f, 0.2f, 0.1f, 0, 0, kStep, kBorder, 100.0f);
        mSwarm.set_clock(Clock());
        mSwarm.add_image(Get("wings.png"));
        mSwarm.set_mask(Get("opaque_mask.png"));
        B(Place(c.x, c.y)).entering = c.entering;
        Step();
        EXPECT_EQ(mSwarm.butterflies().size(), c.kept ? 1u : 0u) << c.x << "," << c.y;
    }
    // During the fly-out even an entering butterfly goes once outside.
    ASSERT_EQ(mSwarm.butterflies().size(), 1u); // the last case's entering one
    // After fly_out the entering flag no longer shields a butterfly outside the border.
    mSwarm.fly_out();
    B(0).entering = true;
    Step();
    EXPECT_TRUE(mSwarm.butterflies().empty());
}

TEST_F(ButterflySwarmTest, FlyOutHeadsForAnEdgeStopsSpawningAndFades)
{
    Init("opaque_mask.png", 5, 0);
    Place(10.0f, 300.0f);   // near the left edge
    Place(1000.0f, 300.0f); // near the right edge
    mNow = 2000.0f;
    mSwarm.fly_out();
    EXPECT_TRUE(mSwarm.is_flying_out());
    EXPECT_FLOAT_EQ(mSwarm.flyout_end(), 2100.0f);
    const butterfly_info& left = mSwarm.butterflies()[0];
    const butterfly_info& right = mSwarm.butterflies()[1];
    // Each butterfly heads for the nearer side edge: x 10 goes to -50, x 1000 to 1074.
    EXPECT_FLOAT_EQ(left.target_x, -kBorder);
    EXPECT_FLOAT_EQ(right.target_x, 1024.0f + kBorder);
    for (const butterfly_info& b : mSwarm.butterflies())
    {
        EXPECT_EQ(b.state, butterfly_info::state_turning);
        EXPECT_FALSE(b.entering);
    }
    Step(3);
    // No spawns during the fly-out, although qty is 5 and the delay is 0.
    EXPECT_EQ(mSwarm.butterflies().size(), 2u);

    const struct
    {
        float now;
        int alpha;
    } ramp[] = {{2000.0f, 255}, {2100.0f, 255}, {2150.0f, 127}, {2175.0f, 63}, {2200.0f, 0}, {2500.0f, 0}};
    for (const auto& r : ramp)
        EXPECT_EQ(mSwarm.flyout_alpha(r.now), r.alpha) << r.now;
}

TEST_F(ButterflySwarmTest, FlyOutOfNoTimeEndsAtOnce)
{
    // A fly-out time of 0 puts flyout_end at the current time.
    mSwarm.init(&mHost, 1.0f, 5.0f, 4.0f, 0.2f, 0.1f, 0, 0, kStep, kBorder, 0.0f);
    mSwarm.set_clock(Clock());
    mSwarm.fly_out();
    EXPECT_EQ(mSwarm.flyout_alpha(mNow), 255);
    EXPECT_EQ(mSwarm.flyout_alpha(mNow + 0.01f), 0);
}

TEST_F(ButterflySwarmTest, ButterflyIsDrawnWhereItIsAndFadesAfterTheFlyOut)
{
    Init("opaque_mask.png", 0);
    Place(32.0f, 24.0f);
    // The offset moves the drawing: (32, 24) plus (10, 4) gives (42, 28).
    mSwarm.set_draw_offset(10, 4);
    Kest::MemoryImage screen(nullptr);
    screen.Create(80, 60);
    const auto pixel = [&](int x, int y) { return screen.GetBits()[y * 80 + x]; };
    {
        Kest::Graphics g(&screen);
        mSwarm.draw(&g);
    }
    // A 16 x 16 cel centred on (42, 28).
    EXPECT_EQ(pixel(42, 28) & 0xFFFFFFu, 0xE04010u);
    // The 16 x 16 cel centred on (42, 28) covers x 34 to 49 and y 20 to 35. (36, 22) is inside it,
    // while (32, 24) and (60, 28) are outside.
    EXPECT_EQ(pixel(36, 22) & 0xFFFFFFu, 0xE04010u);
    EXPECT_EQ(pixel(32, 24), 0u);
    EXPECT_EQ(pixel(60, 28), 0u);

    // The screen is recreated so the first drawing does not remain for the check after the fade.
    screen.Create(80, 60);
    mSwarm.fly_out();
    // 300 units is past both flyout_end (+100) and the end of the fade (+200), so alpha is 0.
    mNow += 300.0f; // past the fade
    Kest::Graphics g(&screen);
    mSwarm.draw(&g);
    EXPECT_EQ(pixel(42, 28), 0u);
    // Drawing at alpha 0 leaves the graphics with image tinting off.
    EXPECT_FALSE(g.GetTintImages());
}

} // namespace
