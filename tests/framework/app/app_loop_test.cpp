// The main loop's pacing on a fake clock: logical steps per second, the refresh-rate cycles, the backlog
// cap after a stall, the vertical-blank check, the single-step mode, stopped logical time, shutdown from
// another thread and deferred deletion by loop depth.

#include "tests/framework/app/app_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace AppTest
{
namespace
{

class PacingTest : public AppFixture
{
protected:
    // A started application whose display runs at the given refresh rate; loading is handed over by the
    // first updates.
    TestApp& Paced(std::uint32_t hz, bool paceByRefresh, bool windowed = true, std::uint32_t presentCostMs = 0)
    {
        TestApp& app = Unpaced(hz, paceByRefresh, windowed);
        app.presentCostMs = presentCostMs;
        // Past the start-up: the hand-over happened and the first frame is out.
        app.RunFor(500);
        EXPECT_TRUE(app.Private().mLoadingHandedOver);
        app.cycles.clear();
        return app;
    }

    TestApp& Unpaced(std::uint32_t hz, bool paceByRefresh, bool windowed)
    {
        mDisplay.monitorHz = hz;
        Platform::UseNullDisplay(mDisplay);
        TestApp& app = MakeApp(windowed);
        app.Pacer().SetPaceByRefresh(paceByRefresh);
        app.Init();
        app.StartThreads();
        app.Private().mLoopRunning = true;
        return app;
    }
};

TEST_F(PacingTest, HundredStepsASecondWithoutRefreshPacing)
{
    TestApp& app = Paced(60, false);
    const int before = app.Private().mUpdateCount;
    app.RunFor(10000);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 1000, 2);
    EXPECT_GT(app.Private().mSleepCount, 0);
    // Logical time runs on even with nothing dirty to draw.
    app.animate = false;
    const int quiet = app.Private().mUpdateCount;
    app.RunFor(1000);
    EXPECT_NEAR(app.Private().mUpdateCount - quiet, 100, 2);
}

TEST_F(PacingTest, RefreshOfHundredHertzRunsOneStepPerCycle)
{
    TestApp& app = Paced(100, true);
    const int before = app.Private().mUpdateCount;
    app.RunFor(2000);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 200, 2);
    ASSERT_FALSE(app.cycles.empty());
    EXPECT_EQ(static_cast<int>(app.cycles.size()), app.Private().mUpdateCount - before);
    for (float steps : app.cycles)
        EXPECT_EQ(steps, 1.0f);
}

TEST_F(PacingTest, SixtyHertzCyclesAlternateOneAndTwoSteps)
{
    TestApp& app = Paced(60, true);
    EXPECT_EQ(app.Pacer().RefreshRate(), 60);
    const int before = app.Private().mUpdateCount;
    std::vector<int> perCycle;
    int last = app.Private().mUpdateCount;
    std::size_t seen = 0;
    const std::uint32_t end = gNow + 6000;
    while (static_cast<std::int32_t>(gNow - end) < 0)
    {
        app.Step();
        if (app.cycles.size() != seen)
        {
            seen = app.cycles.size();
            perCycle.push_back(app.Private().mUpdateCount - last);
            last = app.Private().mUpdateCount;
        }
    }
    // 100 steps a second whatever the refresh; 60 cycles a second of 1.667 steps each.
    EXPECT_NEAR(app.Private().mUpdateCount - before, 600, 3);
    EXPECT_NEAR(static_cast<double>(perCycle.size()), 360.0, 3.0);
    for (float steps : app.cycles)
        EXPECT_FLOAT_EQ(steps, static_cast<float>(1000.0 / (10.0 * 60)));
    EXPECT_TRUE(std::all_of(perCycle.begin(), perCycle.end(), [](int n) { return n == 1 || n == 2; }));
    EXPECT_GT(std::count(perCycle.begin(), perCycle.end(), 1), 100);
    EXPECT_GT(std::count(perCycle.begin(), perCycle.end(), 2), 100);
}

TEST_F(PacingTest, SlowMotionStretchesTheStep)
{
    TestApp& app = Paced(100, true);
    app.Pacer().SetUpdateMultiplier(0.25);
    const int before = app.Private().mUpdateCount;
    const int checked = app.Pacer().StepsSinceCheck();
    app.RunFor(4000);
    // P = 1000 / 100 / 0.25 = 40 ms per cycle of one step.
    EXPECT_NEAR(app.Private().mUpdateCount - before, 100, 2);
    // The vertical-blank check only runs at normal speed.
    EXPECT_EQ(app.Pacer().StepsSinceCheck(), checked);
}

TEST_F(PacingTest, LongStallAddsAtMostTwoHundredMillisecondsOfBacklog)
{
    TestApp& app = Paced(60, false);
    app.RunFor(300);
    // Step until the loop sleeps, so the stall starts from a quiet loop.
    const int sleeps = app.Private().mSleepCount;
    while (app.Private().mSleepCount == sleeps)
        app.LoopStep();

    gNow += 5000;
    const int before = app.Private().mUpdateCount;
    const int draws = app.Private().mDrawCount;
    const int sleepsBefore = app.Private().mSleepCount;
    for (int i = 0; i < 100000 && app.Private().mSleepCount == sleepsBefore; ++i)
        app.LoopStep();
    EXPECT_EQ(app.Private().mUpdateCount - before, 20);
    // After ten updates without a draw the loop draws once.
    EXPECT_GE(app.Private().mDrawCount - draws, 2);
    EXPECT_LE(app.Pacer().Backlog(), 10.0);
}

TEST_F(PacingTest, HeldResetDropsTheBacklogOfEveryCycle)
{
    TestApp& app = Paced(60, false);
    app.ResetTiming(true);
    EXPECT_EQ(app.Pacer().BacklogHoldMs(), 1000);
    gNow += 150;
    const int before = app.Private().mUpdateCount;
    app.RunFor(100);
    // Without the hold the stall would be caught up: 15 extra steps.
    EXPECT_LE(app.Private().mUpdateCount - before, 11);
    app.RunFor(1200);
    EXPECT_EQ(app.Pacer().BacklogHoldMs(), 0);
}

TEST_F(PacingTest, FastPresentsEndVerticalBlankPacing)
{
    // Full screen: presents would pace the loop if they waited for the refresh. These return at once.
    TestApp& app = Unpaced(60, true, false);
    ASSERT_FALSE(app.Private().mIsPhysWindowed);
    ASSERT_FALSE(app.mVBlankBroken);
    const std::uint32_t start = gNow;
    for (int i = 0; i < 200000 && !app.mVBlankBroken; ++i)
        app.Step();
    EXPECT_TRUE(app.mVBlankBroken);
    // Four checkpoints: the first starts the count, three in a row within 800 ms each end it.
    EXPECT_LT(gNow - start, 2400u);
    EXPECT_GE(app.Private().mUpdateCount, 400);
    // From then on the backlog paces the loop: 100 steps a second again.
    const int before = app.Private().mUpdateCount;
    app.RunFor(2000);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 200, 3);
}

TEST_F(PacingTest, PresentsThatWaitForTheRefreshKeepVerticalBlankPacing)
{
    TestApp& app = Paced(60, true, false, 17);
    const int before = app.Private().mUpdateCount;
    app.RunFor(5000);
    EXPECT_FALSE(app.mVBlankBroken);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 500, 25);
}

TEST_F(PacingTest, WindowedPlayIsNeverPacedByTheRefresh)
{
    TestApp& app = Paced(60, true, true);
    app.Private().mWaitForVSync = true; // nothing clears mNoWindowedVSync, so this changes nothing
    app.presentCostMs = 17;
    const int before = app.Private().mUpdateCount;
    app.RunFor(3000);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 300, 3);
}

TEST_F(PacingTest, SingleStepModeFreezesLogicalTimeButHandlesMessages)
{
    TestApp& app = Paced(100, true);
    app.Private().mStepMode = 1;
    const int before = app.Private().mUpdateCount;
    for (int i = 0; i < 50; ++i)
        app.LoopStep();
    EXPECT_EQ(app.Private().mUpdateCount - before, 1);
    EXPECT_EQ(app.Private().mStepMode, 2);
    mSource->PushKeyPress(app.GetMainWindow(), 'K');
    for (int i = 0; i < 20; ++i)
        app.LoopStep();
    EXPECT_EQ(app.Private().mUpdateCount - before, 1);
    const auto& calls = app.Manager().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "key 75"), calls.end());
}

// Logical time at a standstill: the loop keeps ending its cycles, sleeping a step at a time and handling
// what the window sends, and draws what the last update left.
TEST_F(PacingTest, StoppedLogicalTimeSleepsAndHandlesMessages)
{
    TestApp& app = Paced(60, true);
    app.Pacer().SetUpdateMultiplier(0.0);
    const int before = app.Private().mUpdateCount;
    const int draws = app.Private().mDrawCount;
    const std::uint32_t slept = app.sleptMs;
    app.RunFor(1000);
    EXPECT_EQ(app.Private().mUpdateCount, before);
    EXPECT_GE(app.sleptMs - slept, 950u);
    EXPECT_LE(app.Private().mDrawCount - draws, 1);
    mSource->PushKeyPress(app.GetMainWindow(), 'K');
    app.RunFor(50);
    const auto& calls = app.Manager().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "key 75"), calls.end());
    // Time that stood still is not caught up.
    app.Pacer().SetUpdateMultiplier(1.0);
    app.RunFor(1000);
    EXPECT_NEAR(app.Private().mUpdateCount - before, 100, 3);
}

// A still screen: a step lasts 1000 / (R x S) ms (16.67 at 60 Hz), so the loop is often less than a
// millisecond away from the next one. It sleeps that last part of a millisecond too: the clock moves on only
// in the loop's own sleeps (Step moves it by itself only for a run of passes that leaves it still, as
// spinning would), and every update still comes on time (100 x S a second).
TEST_F(PacingTest, StillScreenSleepsTheLastPartOfAMillisecond)
{
    struct Case
    {
        std::uint32_t hz;
        double speed;
    };
    for (const Case c : {Case{60, 1.0}, Case{75, 1.0}, Case{100, 0.75}})
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at speed " << c.speed);
        TestApp& app = Paced(c.hz, true);
        app.Pacer().SetUpdateMultiplier(c.speed);
        app.animate = false;
        app.RunFor(200);
        const std::uint32_t start = gNow;
        const std::uint32_t slept = app.sleptMs;
        const int before = app.Private().mUpdateCount;
        app.RunFor(3000);
        EXPECT_EQ(app.sleptMs - slept, gNow - start) << "the loop spun on the clock instead of sleeping";
        EXPECT_NEAR(app.Private().mUpdateCount - before, 300 * c.speed, 2);
    }
}

TEST_F(PacingTest, ShutdownFromAnotherThreadWaitsForTheNextPacingStep)
{
    TestApp& app = Paced(60, false);
    std::thread other([&app]() { app.RequestShutdown(); });
    other.join();
    EXPECT_FALSE(app.Private().mShutdown);
    EXPECT_TRUE(app.Private().mShutdownFromOtherThread);
    app.Pacer().SetLoopState(Kest::LoopState::UpdateDue);
    app.AdvanceFrame(true);
    EXPECT_TRUE(app.Private().mShutdown);
}

TEST_F(PacingTest, StartRunsUntilCloseAndShutsDownInOrder)
{
    TestApp& app = MakeApp();
    app.Private().mSettingsRead = true;
    app.Init();
    mSource->PushWindowEvent(app.GetMainWindow(), Platform::InputKind::kClose);
    app.Start();
    EXPECT_TRUE(app.Private().mShutdown);
    EXPECT_FALSE(app.Private().mLoopRunning);
    EXPECT_FALSE(Platform::IsWindowVisible(app.GetMainWindow()));
    const std::vector<std::string> expected = {"close-requested", "shutdown-requested", "write-settings",
                                               "main-loop-exited", "write-settings"};
    std::vector<std::string> shutdown;
    for (const std::string& e : app.events)
        if (e != "active" && e != "inactive")
            shutdown.push_back(e);
    EXPECT_EQ(shutdown, expected);
}

// --- Deferred deletion ------------------------------------------------------------------------------------------

struct Tracked
{
    explicit Tracked(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
    ~Tracked() { mLog.push_back(mName); }
    std::vector<std::string>& mLog;
    std::string mName;
};

// An application whose update runs a nested loop once, as a modal wait does.
class NestingApp : public TestApp
{
public:
    void DoUpdate() override
    {
        TestApp::DoUpdate();
        if (mNested)
            return;
        mNested = true;
        DeleteLaterObject(new Tracked(deleted, "outer"));
        outerDepth = GetLoopDepth();
        innerDepth = -1;
        for (int i = 0; i < 40; ++i)
        {
            mInnerStep = true;
            LoopStep();
            mInnerStep = false;
        }
        deletedWhenNestedEnded = deleted;
    }
    void LoadResourcesInMainThread() override {}
    bool DoUpdateChecked() override
    {
        if (mInnerStep && innerDepth < 0)
        {
            innerDepth = GetLoopDepth();
            DeleteLaterObject(new Tracked(deleted, "inner"));
        }
        return TestApp::DoUpdateChecked();
    }

    std::vector<std::string> deleted;
    std::vector<std::string> deletedWhenNestedEnded;
    int outerDepth = -1;
    int innerDepth = -1;

private:
    bool mNested = false;
    bool mInnerStep = false;
};

TEST_F(PacingTest, DeferredDeletionRunsAtTheDepthWhereItWasQueued)
{
    auto app = std::make_unique<NestingApp>();
    app->Init();
    app->Private().mLoopRunning = true;
    NestingApp& a = *app;
    for (int i = 0; i < 2000 && a.outerDepth < 0; ++i)
        a.LoopStep();
    ASSERT_EQ(a.outerDepth, 1);
    EXPECT_EQ(a.innerDepth, 2);
    // The nested level deleted its own object and left the outer one alone.
    EXPECT_EQ(a.deletedWhenNestedEnded, std::vector<std::string>{"inner"});
    // The outer level deletes its object at its next pass of the list.
    for (int i = 0; i < 10; ++i)
        a.LoopStep();
    EXPECT_EQ(a.deleted, (std::vector<std::string>{"inner", "outer"}));
    app.reset();
}

TEST_F(PacingTest, DeferredDeletionOfNothingAndFromDestructors)
{
    TestApp& app = StartedApp();
    std::vector<std::string> log;
    struct Chain
    {
        Chain(KestAppBase& owner, std::vector<std::string>& l) : app(owner), log(l) {}
        ~Chain()
        {
            log.push_back("chain");
            app.DeleteLaterObject(new Tracked(log, "queued by a destructor"));
        }
        KestAppBase& app;
        std::vector<std::string>& log;
    };
    app.DeleteLater(KestAppBase::LaterObject(nullptr, [](void*) {}));
    app.DeleteLaterObject(new Chain(app, log));
    app.ProcessDeleteLaterList();
    EXPECT_EQ(log, std::vector<std::string>{"chain"});
    app.ProcessDeleteLaterList();
    EXPECT_EQ(log, (std::vector<std::string>{"chain", "queued by a destructor"}));
    EXPECT_TRUE(app.Private().mDeleteLaterList.empty());
}

} // namespace
} // namespace AppTest
