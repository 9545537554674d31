#include "engine/random15.hpp"
#include "game/shell/shake_effect.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

// The game screen's shake: six bumps of 5 units, up to 10 px either way.
shake_effect GameShake()
{
    return shake_effect(5, 5.0f, 10.0f);
}

} // namespace

TEST(ShakeEffect, OffsetsStayInRangeAndTheShakeEndsAfterSixPasses)
{
    EngineQ::SeedRand15(77);
    shake_effect shake = GameShake();
    shake.start(0);
    int largest = 0;
    float end = -1;
    for (float now = 0.25f; now < 40; now += 0.25f)
    {
        shake.update(now);
        largest = std::max({largest, std::abs(shake.get_dx()), std::abs(shake.get_dy()), std::abs(shake.get_dz())});
        ASSERT_LE(std::abs(shake.get_dx()), 10);
        ASSERT_LE(std::abs(shake.get_dy()), 10);
        if (!shake.is_running())
        {
            end = now;
            break;
        }
    }
    EXPECT_GT(largest, 0);
    // Each pass ends on the first update past its 5 units: 6 x 5.25 units.
    EXPECT_FLOAT_EQ(end, 31.5f);
    EXPECT_EQ(shake.get_dx(), 0);
    EXPECT_EQ(shake.get_dy(), 0);
    shake.update(50);
    EXPECT_EQ(shake.get_dx(), 0);
}

TEST(ShakeEffect, PassCrossingsAreStillAndCurrentsHoldBetweenUpdates)
{
    EngineQ::SeedRand15(5);
    shake_effect shake = GameShake();
    shake.start(100);
    shake.update(102.5f);
    const int peak_x = shake.get_dx();
    const int peak_y = shake.get_dy();
    EXPECT_TRUE(peak_x != 0 || peak_y != 0);
    EXPECT_EQ(shake.get_dx(), peak_x) << "no update, no change";
    shake.update(105.5f);
    EXPECT_EQ(shake.get_dx(), 0);
    EXPECT_EQ(shake.get_dy(), 0);
    EXPECT_TRUE(shake.is_running());
}

TEST(ShakeEffect, NegativeOffsetsTruncateTowardZero)
{
    // A seed whose first draw is 980 of 1000: offset (0.5 - 0.98) x 20 = -9.6.
    unsigned seed = 0;
    for (;; ++seed)
    {
        EngineQ::SeedRand15(seed);
        if (EngineQ::Rand15() * 1000 / EngineQ::kRand15Max == 980)
            break;
    }
    EngineQ::SeedRand15(seed);
    shake_effect shake = GameShake();
    shake.start(0);
    shake.update(2.5f); // the top of the bump: weight 1
    EXPECT_EQ(shake.get_dx(), -9);
    shake.update(1.25f); // weight 0.5: -4.8
    EXPECT_EQ(shake.get_dx(), -4);
}

TEST(ShakeEffect, BlockedStartLeavesItIdleAndRestartBeginsAgain)
{
    shake_effect shake = GameShake();
    shake.set_blocked(true);
    shake.start(0);
    shake.update(2.5f);
    EXPECT_FALSE(shake.is_running());
    EXPECT_EQ(shake.get_dx(), 0);

    shake.set_blocked(false);
    shake.start(0);
    for (float now = 0.5f; now < 26; now += 0.5f)
        shake.update(now);
    ASSERT_TRUE(shake.is_running());
    // A start while running begins from the first pass: six more passes to go.
    shake.start(26);
    for (float now = 26.5f; now < 50; now += 0.5f)
        shake.update(now);
    EXPECT_TRUE(shake.is_running());
}
