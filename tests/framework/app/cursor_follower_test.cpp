/*
 * Checks when CursorFollower draws the pointer at once and when it leaves it to the next present,
 * then runs CursorThread against shared atomics until a shutdown flag stops it. Step takes the
 * pointer position, whether the first frame is past, the current tick and the tick of the due
 * present, and returns true only when it draws. The fixture's display is never started, so a draw
 * shows only in the follower's last position.
 */
#include "framework/app/cursor_follower.hpp"
#include "framework/display/dd_interface.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// A display that is made but not started: SetCursorPos then only stores the pending position, which tells
// "drawn at once" (pending and last position move) from "left to the present" (only pending moves).
class CursorFollowing : public DisplayTest::DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        mHost = std::make_unique<DisplayTest::Host>();
        // A 10 ms refresh puts the stall threshold at 15 ms past the due present, and the cases
        // below sit on either side of it.
        Display().MillisPerRefresh = 10;
    }
    Kest::DDInterface& Display() { return mHost->Display(); }
    std::unique_ptr<DisplayTest::Host> mHost;
};

TEST_F(CursorFollowing, RegularPresentsOnlySetThePendingPosition)
{
    Kest::CursorFollower follower(Display());
    // 15 ms since the due present is within refresh period + 5 ms.
    EXPECT_FALSE(follower.Step(40, 30, false, 1015, 1000));
    // The pending position moved anyway, so the next present will draw it.
    EXPECT_EQ(Display().CursorX, 40);
    EXPECT_EQ(Display().CursorY, 30);
    EXPECT_EQ(follower.GetLastX(), 0) << "not drawn: the next present draws it";
}

TEST_F(CursorFollowing, StalledLoopGetsTheCursorDrawnAtOnce)
{
    struct Case
    {
        const char* what;
        std::uint32_t now;
        std::uint32_t nextPresent;
    };
    // Each case is a stall: 1016 is 16 ms past 1000, a due present ahead of now counts as
    // throttled, and 20 minus 0xFFFFFFF0 wraps in unsigned arithmetic to 36 ms.
    const Case cases[] = {
        {"over a refresh period + 5 ms", 1016, 1000},
        {"throttled: next present in the future", 1000, 1050},
        {"across the tick counter's wrap", 20, 0xFFFFFFF0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Kest::CursorFollower follower(Display());
        EXPECT_TRUE(follower.Step(7, 9, false, c.now, c.nextPresent));
        EXPECT_EQ(Display().CursorX, 7);
        EXPECT_EQ(follower.GetLastX(), 7);
        EXPECT_EQ(follower.GetLastY(), 9);
        EXPECT_FALSE(follower.Step(7, 9, false, c.now, c.nextPresent)) << "an unmoved pointer draws nothing";
    }
}

TEST_F(CursorFollowing, AfterTheFirstFrameTheDrawnPositionIsTheReference)
{
    Kest::CursorFollower follower(Display());
    // After the first frame the position the display last drew is the reference, not the
    // follower's own last position.
    Display().CursorDrawnX = 12;
    Display().CursorDrawnY = 5;
    EXPECT_FALSE(follower.Step(12, 5, true, 5000, 0)) << "already drawn there";
    // (0,0) differs from the drawn (12,5), and 5000 ms past a due present of 0 is a stall, so it
    // draws.
    EXPECT_TRUE(follower.Step(0, 0, true, 5000, 0)) << "the start position no longer counts";
}

TEST_F(CursorFollowing, ThreadFollowsThePointerAndEndsOnShutdown)
{
    std::atomic<int> pointerX{0};
    std::atomic<int> drawCount{0};
    std::atomic<std::uint32_t> nextPresent{0};
    std::atomic<bool> shutdown{false};
    std::atomic<bool> running{false};
    Kest::CursorThread thread;
    Kest::CursorThread::Inputs inputs;
    // The callback reads the atomic on each poll, so changing pointerX changes what the thread
    // sees.
    inputs.pointer = [&pointerX](int& x, int& y)
    {
        x = pointerX;
        y = 3;
        return true;
    };
    inputs.drawCount = &drawCount;
    inputs.nextPresentTime = &nextPresent;
    inputs.shutdown = &shutdown;
    inputs.running = &running;
    // A fixed now far past nextPresent 0 makes every step a stall, so each move is drawn at once.
    inputs.now = [] { return std::uint32_t{100000}; };
    inputs.periodMs = 1;
    ASSERT_TRUE(thread.Start(Display(), inputs));
    EXPECT_TRUE(running);
    // A second Start while the thread runs is refused.
    EXPECT_FALSE(thread.Start(Display(), inputs));
    pointerX = 25;
    // Polls for up to about a second for the thread to pick up the move.
    for (int i = 0; i < 1000 && Display().CursorX != 25; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Display().CursorX, 25);
    EXPECT_EQ(Display().CursorY, 3);
    // Setting shutdown lets the thread leave its loop and clear running; Stop afterwards must
    // still leave it not running.
    shutdown = true;
    for (int i = 0; i < 1000 && running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(running);
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

} // namespace
