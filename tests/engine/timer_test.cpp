/*
 * Checks EngineQ::TimerGeneric, TimerInterval and the global game-clock functions, with the
 * platform tick source replaced by FakeTick so each test sets milliseconds by hand. A clock takes
 * its starting tick when constructed and moves only on Update. Update adds the unsigned tick
 * difference, times the speed, to game time and returns the raw tick. A TimerInterval measures
 * progress from its start on a bound clock, or on a hand-set now when it has none. It counts as
 * elapsed only once progress passes its length. The fixture restores the tick source and destroys
 * any game clock after each test.
 */
#include "engine/timer.hpp"
#include "platform/clock.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace
{

// Reset to 1000 in SetUp, so a clock made at 1000 and updated at 1016 steps 16.
std::uint32_t gFakeTick = 0;

std::uint32_t FakeTick()
{
    return gFakeTick;
}

// Drives every clock from a tick counter the test sets by hand.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gFakeTick = 1000;
        // Installed before any clock is built, because a clock reads its starting tick at
        // construction.
        Platform::SetTickSource(&FakeTick);
    }
    void TearDown() override
    {
        // Removes any game clock a test created, so each test starts with GetTimer() returning
        // null, as the no-clock test asserts.
        DestroyTimer();
        Platform::SetTickSource(nullptr);
    }

    // Moves the tick first, then updates, so one call steps the clock by ms times its speed.
    static void Advance(EngineQ::TimerGeneric& clock, std::uint32_t ms)
    {
        gFakeTick += ms;
        clock.Update();
    }
};

TEST_F(TimerTest, UpdateAddsTickProgressAndReturnsTick)
{
    EngineQ::TimerGeneric clock;
    EXPECT_EQ(clock.GetTime(), 0.0f);

    gFakeTick = 1016;
    // Update returns the raw tick rather than game time: started at 1000, tick 1016 gives time 16.
    EXPECT_EQ(clock.Update(), 1016u);
    EXPECT_EQ(clock.GetTime(), 16.0f);
    EXPECT_EQ(clock.GetDelta(), 16.0f);

    // Time stands still between updates, whatever the ticks do.
    gFakeTick = 5000;
    EXPECT_EQ(clock.GetTime(), 16.0f);
    EXPECT_EQ(clock.Update(), 5000u);
    EXPECT_EQ(clock.GetTime(), 4000.0f);
    EXPECT_EQ(clock.GetDelta(), 3984.0f);
}

TEST_F(TimerTest, SpeedScalesStepsButNotRawDelta)
{
    EngineQ::TimerGeneric clock;
    clock.SetSpeed(2.0f);
    Advance(clock, 30);
    EXPECT_EQ(clock.GetTime(), 60.0f);
    EXPECT_EQ(clock.GetDelta(), 60.0f);
    EXPECT_EQ(clock.GetUnscaledDelta(), 30.0f);

    clock.SetSpeed(0.5f);
    Advance(clock, 10);
    EXPECT_EQ(clock.GetTime(), 65.0f);
    EXPECT_EQ(clock.GetDelta(), 5.0f);
}

// The tick count wraps after 2^32 ms of uptime; a float difference made that step hugely negative and
// ran game time backwards.
TEST_F(TimerTest, TickWrapGivesSmallPositiveStep)
{
    // Starts 16 ms below the wrap. A 32 ms step ends at tick 0x10, and the unsigned difference
    // 0x10 - 0xFFFFFFF0 wraps to 32.
    gFakeTick = 0xFFFFFFF0u;
    EngineQ::TimerGeneric clock;
    Advance(clock, 0x20); // crosses 2^32
    EXPECT_EQ(gFakeTick, 0x10u);
    EXPECT_EQ(clock.GetDelta(), 32.0f);
    EXPECT_EQ(clock.GetTime(), 32.0f);
}

// Past 2^24 ms of uptime a float tick count only holds even values; 1 ms frames came out as 0 or 2 ms.
TEST_F(TimerTest, OneMillisecondStepsSurviveLongUptime)
{
    // Odd starts past 2^24, plus one start 256 below 2^32 that the 1000 steps carry across the
    // wrap.
    const std::uint32_t starts[] = {(1u << 24) + 1, (1u << 25) + 3, 0x80000001u, 0xFFFFFF00u};
    for (std::uint32_t start : starts)
    {
        SCOPED_TRACE(start);
        gFakeTick = start;
        EngineQ::TimerGeneric clock;
        for (int i = 1; i <= 1000; ++i)
        {
            Advance(clock, 1);
            ASSERT_EQ(clock.GetDelta(), 1.0f) << "step " << i;
        }
        EXPECT_EQ(clock.GetTime(), 1000.0f);
    }
}

// Game time itself past 2^24 ms (4.7 hours of play) must still resolve single milliseconds.
TEST_F(TimerTest, LongGameTimeKeepsMillisecondSteps)
{
    EngineQ::TimerGeneric clock;
    for (int i = 0; i < 4; ++i)
        Advance(clock, 1u << 23); // steps exact in float; 2^25 ms in all
    Advance(clock, 1);
    // 2^25 + 1 is not representable in float, where spacing at 2^25 is 4, so this reads the double
    // time.
    EXPECT_EQ(clock.GetPreciseTime(), static_cast<double>((1u << 25) + 1));
    for (int i = 0; i < 8; ++i)
        Advance(clock, 1);
    EXPECT_EQ(clock.GetPreciseTime(), static_cast<double>((1u << 25) + 9));

    // A 1 ms interval started at 2^25 + 9. After 1 ms its progress is 1 but it has not elapsed,
    // and it elapses after the second millisecond.
    EngineQ::TimerInterval interval;
    interval.Init(&clock, 1.0f);
    Advance(clock, 1);
    EXPECT_FALSE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 1.0f);
    Advance(clock, 1);
    EXPECT_TRUE(interval.IsElapsed());
}

TEST_F(TimerTest, IntervalBelowOneBecomesOne)
{
    // 0, negative and fractional values below 1 become 1, while 1.5 is kept unrounded.
    const float cases[] = {0.0f, 0.5f, -3.0f, 0.999f};
    for (float value : cases)
    {
        SCOPED_TRACE(value);
        EngineQ::TimerInterval interval;
        interval.Init(nullptr, value);
        EXPECT_EQ(interval.GetInterval(), 1.0f);
    }
    EngineQ::TimerInterval interval;
    interval.Init(nullptr, 1.5f);
    EXPECT_EQ(interval.GetInterval(), 1.5f);
}

// Interval of 40 starting at time 100. +10 gives 0.25, and +30 reaches exactly 1.0 without
// elapsing. +1 elapses, and progress stays capped at 1. Restart begins again at 141, and +20 gives
// 0.5.
TEST_F(TimerTest, IntervalOnClockElapsesStrictlyAfterItsLength)
{
    EngineQ::TimerGeneric clock;
    Advance(clock, 100);
    EngineQ::TimerInterval interval;
    interval.Init(&clock, 40.0f);
    EXPECT_FALSE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 0.0f);

    Advance(clock, 10);
    EXPECT_FALSE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 0.25f);

    Advance(clock, 30); // exactly the interval
    EXPECT_FALSE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 1.0f);

    Advance(clock, 1);
    EXPECT_TRUE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 1.0f);

    Advance(clock, 1000);
    EXPECT_EQ(interval.GetProgress(), 1.0f);

    interval.Restart();
    EXPECT_FALSE(interval.IsElapsed());
    EXPECT_EQ(interval.GetProgress(), 0.0f);
    Advance(clock, 20);
    EXPECT_EQ(interval.GetProgress(), 0.5f);
}

TEST_F(TimerTest, IntervalWithoutClockUsesHandSetNow)
{
    EngineQ::TimerInterval interval;
    interval.SetNow(500.0f);
    // Init takes its start from the now already stored, so SetNow has to come before Init.
    interval.Init(nullptr, 100.0f); // starts at the stored now

    struct Case
    {
        float now;
        bool elapsed;
        float progress;
    };
    const Case cases[] = {
        {500.0f, false, 0.0f}, {525.0f, false, 0.25f}, {600.0f, false, 1.0f},
        {600.5f, true, 1.0f},  {9000.0f, true, 1.0f},  {400.0f, false, 0.0f}, // earlier than the start
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        interval.SetNow(c.now);
        EXPECT_EQ(interval.IsElapsed(), c.elapsed);
        EXPECT_EQ(interval.GetProgress(), c.progress);
    }

    interval.SetNow(700.0f);
    // Restart starts from the current now, 700, so 750 is 50 of 100, or 0.5.
    interval.Restart();
    interval.SetNow(750.0f);
    EXPECT_EQ(interval.GetProgress(), 0.5f);
}

TEST_F(TimerTest, GameClockFunctionsAnswerZeroWithoutClock)
{
    ASSERT_EQ(GetTimer(), nullptr);
    gFakeTick = 2000;
    // Without a game clock, UpdateTimer answers 0 instead of the tick of 2000.
    EXPECT_EQ(UpdateTimer(), 0u);
    EXPECT_EQ(GetTime(), 0.0f);
    EXPECT_EQ(GetTimeDelta(), 0.0f);
    DestroyTimer(); // harmless without a clock
    EXPECT_EQ(GetTimer(), nullptr);
}

// Created at tick 1000. +25 gives time 25. At speed 2, +5 gives delta 10 and time 35. After
// DestroyTimer, GetTime answers 0.
TEST_F(TimerTest, GameClockLifecycle)
{
    EngineQ::TimerGeneric* clock = CreateTimer();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(GetTimer(), clock);

    gFakeTick += 25;
    EXPECT_EQ(UpdateTimer(), gFakeTick);
    EXPECT_EQ(GetTime(), 25.0f);
    EXPECT_EQ(GetTimeDelta(), 25.0f);

    clock->SetSpeed(2.0f);
    gFakeTick += 5;
    UpdateTimer();
    EXPECT_EQ(GetTime(), 35.0f);
    EXPECT_EQ(GetTimeDelta(), 10.0f);

    DestroyTimer();
    EXPECT_EQ(GetTimer(), nullptr);
    EXPECT_EQ(GetTime(), 0.0f);
}

// A second CreateTimer replaces the game clock, but intervals bound to the first one still read it.
TEST_F(TimerTest, RecreatedGameClockKeepsOldOneAlive)
{
    EngineQ::TimerGeneric* first = CreateTimer();
    ASSERT_NE(first, nullptr);
    EngineQ::TimerInterval interval;
    // Bound to the first clock's pointer, which the second CreateTimer leaves usable.
    interval.Init(GetTimer(), 10.0f);

    EngineQ::TimerGeneric* second = CreateTimer();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetTimer(), second);

    gFakeTick += 20;
    UpdateTimer(); // moves only the new clock
    EXPECT_EQ(GetTime(), 20.0f);
    EXPECT_FALSE(interval.IsElapsed());
    // The first clock last read tick 1000, so this update steps it 20, past the interval's length
    // of 10.
    first->Update();
    EXPECT_TRUE(interval.IsElapsed());
}

} // namespace
