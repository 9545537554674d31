#include "framework/app/frame_pacer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kest
{

PaceStep FramePacer::ComputeStep() const
{
    PaceStep step;
    step.speed = mUpdateMultiplier;
    const int rate = mRefreshRate > 0 ? mRefreshRate : 60;
    const int frameTime = std::max(mFrameTime, 1);
    if (step.speed > 0.0)
    {
        if (mPaceByRefresh)
        {
            step.stepMs = static_cast<float>(1000.0 / rate / step.speed);
            step.cycleSteps = static_cast<float>(1000.0 / (static_cast<double>(frameTime) * rate));
        }
        else
            step.stepMs = static_cast<float>(frameTime / step.speed);
    }
    return step;
}

bool FramePacer::Advance(PacerHost& host, const PaceStep& step, const PaceConditions& conditions, bool maySleep)
{
    const double speed = step.speed;
    const float stepMs = step.stepMs;
    if (conditions.paused || !(speed > 0.0))
        return StandStill(host, maySleep);

    const bool vblank = conditions.vblank;
    const std::uint32_t f = host.Now();
    if (!vblank)
        UpdateBacklog(host.Now());

    std::uint32_t slept = 0;
    bool noUpdate = false;
    if (mLoopState == LoopState::UpdateDue)
    {
        ++mStepsSinceDraw;
        bool update = true;
        // After ceil(10 S) updates without a draw the loop draws once, but only once loading is over:
        // before, the catch-up may run any number of updates.
        if (mStepsSinceDraw >= static_cast<int>(std::ceil(speed * 10.0)) && conditions.loadingHandedOver)
            update = false;
        else if (!(vblank && !mUpdatedSinceDraw))
        {
            const double due = vblank ? std::trunc(0.75 * stepMs) : static_cast<double>(stepMs);
            update = !(due > mBacklog);
        }
        if (update)
        {
            if (!conditions.playingDemo && speed == 1.0 && VBlankCheck(f))
                host.OnRefreshUnreliable();
            if (host.Update())
                mLoopState = LoopState::FinishCycle;
            mUpdatedSinceDraw = true;
        }
        else
            noUpdate = true;
    }
    else if (mLoopState == LoopState::FinishCycle)
    {
        mLoopState = LoopState::CycleOver;
        FinishCycle(host, step.cycleSteps, true);
        mBacklog -= stepMs;
        if (vblank)
            mBacklog = std::max(0.0, mBacklog - 0.2);
        if (mBacklogHoldMs > 0)
            mBacklog = 0.0;
    }
    else
        noUpdate = true;

    if (noUpdate)
    {
        mLoopState = LoopState::CycleOver;
        mStepsSinceDraw = 0;
        if (mUpdatedSinceDraw)
            host.Draw();
        else
        {
            const double remaining = stepMs - mBacklog;
            double sleep = std::trunc(remaining);
            // The backlog grows by whole ticks: a step due in less than a millisecond comes with the next
            // tick, which one millisecond of sleep reaches as well as spinning on the clock would, without
            // polling the window's messages thousands of times a second.
            if (sleep < 1.0 && remaining > 0.0 && !vblank && maySleep)
                sleep = 1.0;
            if (sleep >= 1.0)
            {
                if (!maySleep)
                    return false;
                slept = static_cast<std::uint32_t>(sleep);
                host.Sleep(slept, true);
            }
        }
    }

    // While the loading thread works, the main thread leaves it about two thirds of the time.
    if (host.LoadingThrottled())
    {
        const std::int64_t worked = static_cast<std::int64_t>(host.Now() - f) - slept;
        std::int64_t throttle = 2 * worked - slept;
        throttle = std::min<std::int64_t>(throttle, 250);
        if (throttle >= 0)
        {
            if (!maySleep)
                return false;
            host.Sleep(static_cast<std::uint32_t>(throttle), false);
        }
    }
    return true;
}

bool FramePacer::StandStill(PacerHost& host, bool maySleep)
{
    // The cycle ends here, so the loop's next step pumps the window's messages (the key that resumes, a
    // close request) as in the developer's single-step mode. Time standing still is not owed afterwards.
    mLoopState = LoopState::CycleOver;
    ResetTiming(host.Now(), false);
    mStepsSinceDraw = 0;
    if (mUpdatedSinceDraw)
    {
        host.Draw();
        return true;
    }
    if (!maySleep)
        return false;
    host.Sleep(static_cast<std::uint32_t>(std::max(mFrameTime, 1)), true);
    return true;
}

void FramePacer::FinishCycle(PacerHost& host, float cycleSteps, bool countSteps)
{
    mUpdateFraction += cycleSteps - 1.0;
    host.ProcessDeferred();
    while (mUpdateFraction >= 1.0)
    {
        host.PlaybackStep();
        if (countSteps)
            ++mStepsSinceDraw;
        if (!host.Update())
            break;
        host.ProcessDeferred();
        mUpdateFraction -= 1.0;
    }
    host.UpdateCycle(cycleSteps);
    host.ProcessDeferred();
}

void FramePacer::UpdateBacklog(std::uint32_t now)
{
    if (mLastBacklogTime == 0)
    {
        mLastBacklogTime = now;
        return;
    }
    const std::uint32_t elapsed = now - mLastBacklogTime;
    mBacklog = std::min(200.0, mBacklog + elapsed);
    mLastBacklogTime = now;
    if (mBacklogHoldMs > 0)
        mBacklogHoldMs = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{mBacklogHoldMs} - elapsed));
}

void FramePacer::ResetTiming(std::uint32_t now, bool hold)
{
    mBacklog = 0.0;
    mLastBacklogTime = now;
    if (hold)
        mBacklogHoldMs = 1000;
}

bool FramePacer::VBlankCheck(std::uint32_t now)
{
    const int frameTime = std::max(mFrameTime, 1);
    const int checkpointSteps = (frameTime + 999) / frameTime;
    if (++mStepsSinceCheck < checkpointSteps)
        return false;
    // Three checkpoints in a row of that many updates within 800 ms each: updates run more than 25 % fast,
    // so presents do not wait for the refresh.
    bool unreliable = false;
    if (now - mVBlankCheckTime > 800)
        mVBlankCheckCount = 0;
    else if (++mVBlankCheckCount >= 3)
        unreliable = true;
    mVBlankCheckTime = now;
    mStepsSinceCheck = 0;
    return unreliable;
}

} // namespace Kest
