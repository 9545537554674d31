// The main loop and its pacing. Logical time runs in steps of T = mFrameTime ms (100 a second at 10 ms);
// the loop handles queued messages one per step, then runs pacing steps that update when a step is due,
// draw when updates have happened, and sleep otherwise. Real time that has passed and not been used by
// updates is the backlog (at most 200 ms, so a stall is never caught up by more than 20 steps). With
// mPaceByRefresh a cycle follows the display's refresh rate R and runs 1000 / (T x R) steps (1.667 at
// 60 Hz), the fraction carried over; full-screen play may also lean on the refresh for its timing until
// the vertical-blank check finds that presents do not really wait for it.
//
// All clocks are the tick clock (Platform::TickMs, milliseconds, wrapping at 2^32; differences are taken
// as unsigned 32-bit values). Tests inject that clock and override PauseMs.

#include "framework/app/app_base.hpp"
#include "framework/graphics/d3d_interface.hpp"
#include "framework/graphics/dd_image.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

std::uint32_t Now()
{
    return Platform::TickMs();
}

// Whether a is earlier than b on the wrapping clock.
bool Before(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) < 0;
}

} // namespace

// --- Start and the loop --------------------------------------------------------------------------------------

void KestAppBase::Start()
{
    if (mShutdown)
        return;
    if (!mCursor.IsThreadRunning())
        StartCursorThread();
    if (mUseLoadingThread)
        StartLoadingThread();
    if (mHWnd != nullptr)
        Platform::ShowAppWindow(mHWnd, true);

    const std::uint32_t start = Now();
    mLoopRunning = true;
    mLastTimerTick = start;
    mLastInputTime = start;
    mLastDisplayChangeTime = start;
    mNextPresentTime = start;

    MainLoop();
    ProcessDeleteLaterList();
    mLoopRunning = false;
    WaitForLoadingThread();

    const std::uint32_t elapsed = Now() - start;
    Platform::DebugOutput(FormatString("Seconds       = %g\r\n", elapsed / 1000.0));
    Platform::DebugOutput(FormatString("Sleep Count   = %d\r\n", mSleepCount));
    Platform::DebugOutput(FormatString("Update Count  = %d\r\n", mUpdateCount));
    Platform::DebugOutput(FormatString("Draw Count    = %d\r\n", mDrawCount.load()));
    Platform::DebugOutput(FormatString("Draw Time     = %d\r\n", mTotalDrawTime));
    Platform::DebugOutput(FormatString("Screen Blt    = %d\r\n", mLastPresentDuration));
    if (mTotalDrawTime + mLastPresentDuration > 0)
        Platform::DebugOutput(
            FormatString("Avg FPS       = %d\r\n", mDrawCount * 1000 / (mTotalDrawTime + mLastPresentDuration)));

    OnMainLoopExited();
    WriteSettings();
}

void KestAppBase::MainLoop()
{
    while (!mShutdown)
    {
        LoadResourcesInMainThread();
        mExitLoop = false;
        RunUntilUpdated();
    }
}

bool KestAppBase::RunUntilUpdated()
{
    for (;;)
    {
        bool updated = false;
        if (!LoopStep(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool KestAppBase::LoopStep(bool* updated)
{
    if (updated != nullptr)
        *updated = false;
    if (mExitLoop)
        return false;
    if (mLoopState == 3)
        mLoopState = 0;

    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    } guard(mLoopDepth);

    if (mLoopState == 0)
    {
        PumpWindowMessages();
        DemoPlaybackStep();
        HandleQueuedMessages(true);
        if (mMessageQueue.empty())
            mLoopState = 1;
        return true;
    }
    if (mStepMode == 2)
    {
        PauseMs(static_cast<std::uint32_t>(std::max(mFrameTime, 0)));
        mLoopState = 3;
        return true;
    }
    if (mStepMode == 1)
    {
        mStepMode = 2;
        DoUpdateChecked();
        DoUpdateF(1.0f);
        DrawFrame();
        return true;
    }
    const int before = mUpdateCount;
    AdvanceFrame(true);
    if (updated != nullptr && mUpdateCount != before)
        *updated = true;
    return true;
}

// --- Pacing --------------------------------------------------------------------------------------------------

bool KestAppBase::AdvanceFrame(bool maySleep)
{
    if (mShutdownFromOtherThread)
        RequestShutdown();

    const bool vblank = !mPlayingDemo && mPaceByRefresh && !mLastDrawSkipped && !mVBlankBroken &&
                        (!mIsPhysWindowed || (mWaitForVSync && !mNoWindowedVSync));
    const double speed = mUpdateMultiplier;
    // A rate of 0 (only a damaged demo can bring one) would make a step infinitely long.
    const int rate = mRefreshRate > 0 ? mRefreshRate : 60;
    const int frameTime = std::max(mFrameTime, 1);
    float stepMs = 0.0f;     // P
    float cycleSteps = 1.0f; // U
    if (speed > 0.0)
    {
        if (mPaceByRefresh)
        {
            stepMs = static_cast<float>(1000.0 / rate / speed);
            cycleSteps = static_cast<float>(1000.0 / (static_cast<double>(frameTime) * rate));
        }
        else
            stepMs = static_cast<float>(frameTime / speed);
    }

    if (mPlayingDemo && (mUpdateCount < mDemoJumpUpdate || mDemoRunToEnd))
    {
        if (!mDemoFastForward && !mDemoStepDrawPending)
            mDemoFastForward = true;
        if (!mFastForwardClockTaken)
        {
            mFastForwardClockTaken = true;
            mLastFastForwardDraw = Now();
        }
        while (mPlayingDemo && (mUpdateCount < mDemoJumpUpdate || mDemoRunToEnd))
        {
            mBacklog = 0.0;
            mLastBacklogTime = Now();
            const int before = mUpdateCount;
            if (DoUpdateChecked())
                FinishCycle(cycleSteps, false);
            if (mUpdateCount == before)
                return true;
            const std::uint32_t now = Now();
            if (now - mLastFastForwardDraw >= 1000 || mDemoStepDrawPending)
            {
                mDemoStepDrawPending = false;
                mLastFastForwardDraw = now;
                DrawFrame();
                return true;
            }
        }
        mDemoFastForward = false;
    }

    if (!mPaused && speed > 0.0)
    {
        const std::uint32_t f = Now();
        if (!vblank)
            UpdateBacklog();

        std::uint32_t slept = 0;
        bool noUpdate = false;
        if (mLoopState == 1)
        {
            ++mStepsSinceDraw;
            bool update = true;
            if (mStepsSinceDraw >= static_cast<int>(std::ceil(speed * 10.0)) && mLoadingHandedOver)
                update = false;
            else if (!(vblank && !mUpdatedSinceDraw))
            {
                const double due = vblank ? std::trunc(0.75 * stepMs) : static_cast<double>(stepMs);
                update = !(due > mBacklog);
            }
            if (update)
            {
                if (!mPlayingDemo && speed == 1.0)
                    VBlankCheck(f);
                if (DoUpdateChecked())
                    mLoopState = 2;
                mUpdatedSinceDraw = true;
            }
            else
                noUpdate = true;
        }
        else if (mLoopState == 2)
        {
            mLoopState = 3;
            FinishCycle(cycleSteps, true);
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
            mLoopState = 3;
            mStepsSinceDraw = 0;
            if (mUpdatedSinceDraw)
                DrawFrame();
            else
            {
                const double sleep = std::trunc(stepMs - mBacklog);
                if (sleep >= 1.0)
                {
                    if (!maySleep)
                        return false;
                    ++mSleepCount;
                    slept = static_cast<std::uint32_t>(sleep);
                    PauseMs(slept);
                }
            }
        }

        // While the loading thread works, the main thread leaves it about two thirds of the time.
        if (mLoadingThrottle)
        {
            const std::int64_t worked = static_cast<std::int64_t>(Now() - f) - slept;
            std::int64_t throttle = 2 * worked - slept;
            throttle = std::min<std::int64_t>(throttle, 250);
            if (throttle >= 0)
            {
                if (!maySleep)
                    return false;
                PauseMs(static_cast<std::uint32_t>(throttle));
            }
        }
    }

    ProcessDeleteLaterList();
    return true;
}

void KestAppBase::FinishCycle(float cycleSteps, bool countSteps)
{
    mUpdateFraction += cycleSteps - 1.0;
    ProcessDeleteLaterList();
    while (mUpdateFraction >= 1.0)
    {
        DemoPlaybackStep();
        if (countSteps)
            ++mStepsSinceDraw;
        if (!DoUpdateChecked())
            break;
        ProcessDeleteLaterList();
        mUpdateFraction -= 1.0;
    }
    DoUpdateF(cycleSteps);
    ProcessDeleteLaterList();
}

void KestAppBase::UpdateBacklog()
{
    const std::uint32_t now = Now();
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

void KestAppBase::ResetTiming(bool hold)
{
    mBacklog = 0.0;
    mLastBacklogTime = Now();
    if (hold)
        mBacklogHoldMs = 1000;
}

void KestAppBase::VBlankCheck(std::uint32_t now)
{
    const int frameTime = std::max(mFrameTime, 1);
    const int checkpointSteps = (frameTime + 999) / frameTime;
    if (++mStepsSinceCheck < checkpointSteps)
        return;
    // Three checkpoints in a row of that many updates within 800 ms each: updates run more than 25 % fast,
    // so presents do not wait for the refresh.
    if (now - mVBlankCheckTime > 800)
        mVBlankCheckCount = 0;
    else if (++mVBlankCheckCount >= 3)
        mVBlankBroken = true;
    mVBlankCheckTime = now;
    mStepsSinceCheck = 0;
}

// --- Updates -------------------------------------------------------------------------------------------------

bool KestAppBase::DoUpdateChecked()
{
    if (mSuspended)
        return false;
    if (mPlayingDemo)
    {
        if (mLoadingThreadDone && !mLoadingHandedOver && mDemoLoadingHandedOver)
            DoHandOver();
        if (mLoadingHandedOver != mDemoLoadingHandedOver || DemoHoldsUpdate())
        {
            // An exhausted or damaged stream holds for good: give the processor back instead of spinning
            // through refused updates between the draws. A record still due is replayed at once.
            if (mDemo.IsDamaged() || mDemo.AtStreamEnd())
                PauseMs(1);
            return false;
        }
    }
    else if (mLoadingThreadDone && !mLoadingHandedOver)
    {
        DoHandOver();
        if (mRecordingDemo)
            RecordDemoHandOver();
    }
    DoUpdate();
    return true;
}

void KestAppBase::DoHandOver()
{
    mLoadingHandedOver = true;
    mLoadingThrottle = false;
    OnLoadingComplete();
    if (mHWnd != nullptr)
        Platform::SetScreenSaverAllowed(mIsPhysWindowed && mAllowMonitorPowerOff);
}

void KestAppBase::DoUpdate()
{
    ++mUpdateCount;
    if (!mMinimized && mWidgetManager->UpdateFrame())
        ++mDirtyUpdateCount;
    SweepSharedImages();
}

void KestAppBase::DoUpdateF(float steps)
{
    if (mPaceByRefresh && !mMinimized)
        mWidgetManager->UpdateCycle(steps);
}

// --- Drawing and presenting ----------------------------------------------------------------------------------

bool KestAppBase::DrawFrame()
{
    const auto notDrawn = [this]()
    {
        mLastDrawSkipped = true;
        mUpdatedSinceDraw = false;
        return false;
    };

    if (mDisplayLost)
    {
        PresentFrame(nullptr);
        return notDrawn();
    }
    if (mDeveloperTools.IsOverlayShown())
        DrawDeveloperOverlay();
    const std::uint32_t now = Now();
    if (now - mLastIdlePoll > 1000)
    {
        mLastIdlePoll = now;
        IdlePoll();
    }
    if (mSuspended)
        return notDrawn();

    mDrawing = true;
    const bool drew = mWidgetManager->DrawDirtyWidgets();
    mDrawing = false;
    if (!drew && now - mLastPresentTime < 1000 && !mForcePresent)
        return notDrawn();
    if (Before(now, mNextPresentTime))
        return notDrawn();

    ++mDrawCount;
    mLastDrawSkipped = false;
    const int drawTime = static_cast<int>(Now() - now);
    mTotalDrawTime += drawTime;
    mFpsDrawTime += drawTime;
    ++mFpsDrawCount;
    if (mDeveloperTools.IsOverlayShown())
        PlaceDeveloperOverlay();

    if (mWaitForVSync && mIsPhysWindowed && mNoWindowedVSync)
    {
        const std::uint32_t period = mDDInterface ? mDDInterface->MillisPerRefresh.load() : 16;
        const std::uint32_t since = Now() - mLastPresentTime;
        if (since < period)
            PauseMs(period - since);
    }

    mLastPresentTime = now;
    const std::uint32_t presentStart = Now();
    PresentFrame(nullptr);
    UpdateBacklog();
    mLastPresentDuration = static_cast<int>(Now() - presentStart);

    if (mLoadingThreadStarted && !mLoadingThreadDone)
    {
        const std::uint32_t spent = std::max<std::uint32_t>(15, Now() - now);
        std::uint32_t next = mNextPresentTime + spent + 35;
        if (!Before(Now(), next))
            next = mLastPresentTime;
        mNextPresentTime = next;
    }
    else
        mNextPresentTime = mLastPresentTime;

    mForcePresent = false;
    mUpdatedSinceDraw = false;
    return true;
}

void KestAppBase::PresentFrame(const Kest::Rect* rect)
{
    if (mDrawing || mShutdown || mSuspended)
        return;
    if (mDDInterface && mDDInterface->Redraw(rect))
    {
        if (mDisplayLost)
        {
            mDisplayLost = false;
            mLastRecoveryAttempt = 0;
        }
        ++mPresentCount;
        return;
    }

    Kest::gD3DTrouble = false;
    mDisplayLost = true;
    const std::uint32_t now = Now();
    const bool minimized = mHWnd != nullptr && Platform::IsWindowMinimized(mHWnd);
    const bool attempt = !minimized && (mActive || (mIsPhysWindowed && now - mLastRecoveryAttempt > 1000));
    if (!attempt)
    {
        ++mPresentCount;
        return;
    }
    mLastRecoveryAttempt = now;
    mWidgetManager->screen_image = nullptr;

    const Platform::DesktopInfo desktop = Platform::GetDesktopInfo();
    if ((mWidth >= desktop.width || mHeight >= desktop.height) && mIsWindowed)
    {
        if (mFullScreenFailed)
        {
            ReportFatalError(GetString(Kest::FrameworkText::kPleaseSetColorDepth));
            RequestShutdown();
        }
        else
        {
            mFullScreenForced = true;
            SetWindowed(false);
        }
        return;
    }
    if (!mDDInterface)
        return;
    const int result = InitDisplay();
    if (result == Kest::DDInterface::RESULT_OK)
    {
        ReinitializeAllImages();
        mWidgetManager->screen_image = mDDInterface->GetScreenImage();
        mWidgetManager->InvalidateTree();
        mLastDisplayChangeTime = now;
        ++mPresentCount;
        return;
    }
    if (result == Kest::DDInterface::RESULT_INVALID_COLORDEPTH && mIsPhysWindowed && mActive)
    {
        mFullScreenForced = true;
        SetWindowed(false);
    }
    else if (result == Kest::DDInterface::RESULT_3D_FAIL)
        SetHardwareAcceleration(false, true);
    // Any other failure leaves the display lost for the next attempt.
}

void KestAppBase::RecoverFromSystemDialog()
{
    if (!mIsPhysWindowed)
        mInSystemDialog = false;
    ResetTiming(false);
    ClearKeyStates();
    if (mWidgetManager->held_buttons != 0 || mWidgetManager->pressed_buttons != 0)
    {
        mWidgetManager->ReleasePressedWidget();
        Platform::SetMouseCapture(mHWnd, false);
    }
}
