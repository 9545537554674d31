/*
 * Tests the section profiler against a fake counter. SetProfileClock installs FakeStamp at 1000
 * ticks per second, and the helpers set gNow before each call, so every Begin, End and Stop is
 * stamped at a chosen tick. Between ProfileStart and ProfileStop, sections are matched by name
 * regardless of case. ProfileReport gives the total time and, per section, calls, share, sum,
 * average and longest. The last two tests use the real counters instead.
 */
#include "framework/devtools/profiler.hpp"
#include "platform/clock.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace
{

std::uint64_t gNow = 0;  // fake time-stamp counter
std::uint64_t gStep = 0; // added after every read, to make flushing cost time

// Returns the current fake time and then moves it on by gStep, so with gStep 0 each stamp is
// exactly the time a test set.
std::uint64_t FakeStamp()
{
    const std::uint64_t now = gNow;
    gNow += gStep;
    return now;
}

// One fake tick is one millisecond.
class Profiler : public testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 0;
        gStep = 0;
        SetProfileClock(&FakeStamp, 1000);
    }
    void TearDown() override
    {
        // Stops any run a failed test left open before the real clock comes back.
        ProfileStop();
        SetProfileClock(nullptr, 0);
    }

    static void At(std::uint64_t time) { gNow = time; }
    static void BeginAt(std::uint64_t time, const char* name)
    {
        gNow = time;
        ProfileBegin(name);
    }
    static void EndAt(std::uint64_t time, const char* name)
    {
        gNow = time;
        ProfileEnd(name);
    }
    static void StopAt(std::uint64_t time)
    {
        gNow = time;
        ProfileStop();
    }
};

} // namespace

// Draw runs 12–15 and 16–20, so 3 + 4 = 7 ticks over 2 calls: average 3.5, longest 4, and 7 of the
// 100 ticks from start to stop gives 7%. Frame covers 20 + 5 = 25.
TEST_F(Profiler, NestedSectionsReport)
{
    ProfileStart(false);
    EXPECT_TRUE(IsProfiling());
    BeginAt(10, "Frame");
    BeginAt(12, "Draw");
    EndAt(15, "Draw");
    BeginAt(16, "draw"); // the same section
    EndAt(20, "DRAW");
    EndAt(30, "Frame");
    BeginAt(40, "Frame");
    EndAt(45, "Frame");
    StopAt(100);
    EXPECT_FALSE(IsProfiling());

    EXPECT_EQ(ProfileReport(), "Total Time: 100.00\n"
                               "Draw (2 calls, %7.00 time): 7.00 (3.50 avg, 4.00 longest)\n"
                               "Frame (2 calls, %25.00 time): 25.00 (12.50 avg, 20.00 longest)\n");
}

// Every Begin of an open section counts as a call, but only the outermost span is timed. 10 to 30
// gives 20 and 50 to 53 gives 3, so 23 ticks over 4 calls averages 5.75 and is 11.5% of 200.
TEST_F(Profiler, RecursiveSectionTimesOnlyTheOutermostSpan)
{
    ProfileStart(false);
    BeginAt(10, "Solve");
    BeginAt(12, "solve");
    BeginAt(14, "SOLVE");
    EndAt(20, "Solve");
    EndAt(22, "Solve");
    EndAt(30, "Solve");
    BeginAt(50, "Solve");
    EndAt(53, "Solve");
    StopAt(200);

    EXPECT_EQ(ProfileReport(), "Total Time: 200.00\n"
                               "Solve (4 calls, %11.50 time): 23.00 (5.75 avg, 20.00 longest)\n");
}

// Ends with no open section are ignored, leaving Work with 4 + 2 = 6 ticks, 12% of 50.
TEST_F(Profiler, UnmatchedEndChangesNothing)
{
    ProfileStart(false);
    EndAt(1, "Ghost"); // never begun
    BeginAt(2, "Work");
    EndAt(6, "Work");
    EndAt(7, "Work"); // already closed
    BeginAt(8, "Work");
    EndAt(10, "Work");
    StopAt(50);

    EXPECT_EQ(ProfileReport(), "Total Time: 50.00\n"
                               "Work (2 calls, %12.00 time): 6.00 (3.00 avg, 4.00 longest)\n");
}

TEST_F(Profiler, FlushTimeIsSubtractedAsOverhead)
{
    gStep = 5;           // every read of the counter costs 5 ticks
    ProfileStart(false); // start 0
    ProfileBegin("A");   // 5
    ProfileEnd("A");     // 10, then a flush reads 15 and 20: overhead 5
    ProfileStop();       // stop 25, its flush reads 30 and 35: overhead 10

    // A's 5 ticks are 33.33% of the 15-tick total left once the overhead is taken out.
    EXPECT_EQ(ProfileReport(), "Total Time: 15.00\n"
                               "A (1 calls, %33.33 time): 5.00 (5.00 avg, 5.00 longest)\n");
}

// ProfileStart(true) empties the table and moves the start to tick 10 without turning profiling
// on. The sections after it are dropped, Old from the earlier run is gone, and the total is 20 −
// 10.
TEST_F(Profiler, ResetOnlyDoesNotRecordAndStartEmptiesTheTable)
{
    ProfileStart(false);
    BeginAt(1, "Old");
    EndAt(2, "Old");
    ProfileStop();

    At(10);
    ProfileStart(true);
    EXPECT_FALSE(IsProfiling());
    BeginAt(11, "Ignored");
    EndAt(12, "Ignored");
    StopAt(20);
    EXPECT_EQ(ProfileReport(), "Total Time: 10.00\n");
}

TEST(PerfTimer, MeasuresUntilStopThenHolds)
{
    PerfTimer timer;
    EXPECT_EQ(timer.GetElapsedMs(), 0.0);
    timer.Start();
    // PerfFrequency counts per second, so a five-hundredth of it is 2 ms; the loop busy-waits
    // until then.
    const std::uint64_t until = Platform::PerfCounter() + Platform::PerfFrequency() / 500; // 2 ms
    while (Platform::PerfCounter() < until)
    {
    }
    const double running = timer.GetElapsedMs();
    EXPECT_GE(running, 2.0);
    timer.Stop();
    const double stopped = timer.GetElapsedMs();
    EXPECT_GE(stopped, running);
    // A second Stop keeps the elapsed time measured at the first.
    timer.Stop(); // not running: no new measurement
    EXPECT_EQ(timer.GetElapsedMs(), stopped);
}

// The first call measures the rate and later calls return the same value; the per-microsecond rate
// is that value divided by one million, rounded down.
TEST(CpuClock, RateIsMeasuredOnceAndCached)
{
    const std::int64_t rate = GetCpuTicksPerSecond();
    EXPECT_GT(rate, 0);
    EXPECT_EQ(GetCpuTicksPerSecond(), rate);
    EXPECT_EQ(GetCpuTicksPerMicrosecond(), rate / 1000000);
}
