#include "framework/app/cursor_follower.hpp"

#include "framework/display/dd_interface.hpp"
#include "platform/clock.hpp"

namespace Kest
{

bool CursorFollower::Step(int x, int y, bool anythingDrawn, std::uint32_t now, std::uint32_t nextPresentTime)
{
    if (anythingDrawn)
    {
        mLastX = mDisplay.CursorDrawnX;
        mLastY = mDisplay.CursorDrawnY;
    }
    if (x == mLastX && y == mLastY)
        return false;
    // Unsigned on purpose: while the loading throttle puts the next present in the future the difference
    // wraps to a large value, and the cursor is drawn here.
    const std::uint32_t sincePresent = now - nextPresentTime;
    if (sincePresent > mDisplay.MillisPerRefresh + 5)
    {
        mDisplay.SetCursorPos(x, y);
        mLastX = x;
        mLastY = y;
        return true;
    }
    mDisplay.CursorX = x;
    mDisplay.CursorY = y;
    return false;
}

bool CursorThread::Start(DDInterface& display, Inputs inputs)
{
    if (mThread.joinable())
        return false;
    mStop = false;
    if (inputs.running != nullptr)
        *inputs.running = true;
    mThread = std::thread(
        [this, &display, in = std::move(inputs)]
        {
            // Raising the thread's priority needs privileges here; it runs at normal priority.
            CursorFollower follower(display);
            while (!mStop && (in.shutdown == nullptr || !*in.shutdown))
            {
                int x = 0;
                int y = 0;
                if (in.pointer && in.pointer(x, y))
                {
                    const bool drawn = in.drawCount != nullptr && *in.drawCount != 0;
                    const std::uint32_t next = in.nextPresentTime != nullptr ? in.nextPresentTime->load() : 0;
                    follower.Step(x, y, drawn, in.now ? in.now() : Platform::TickMs(), next);
                }
                Platform::SleepMs(in.periodMs);
            }
            if (in.running != nullptr)
                *in.running = false;
        });
    return true;
}

void CursorThread::Stop()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
}

} // namespace Kest
