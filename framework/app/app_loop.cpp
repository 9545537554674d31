// The main loop, its updates and draws. The loop handles queued messages one per step, then runs pacing
// steps (the pacer, frame_pacer.hpp) that update when a step is due, draw when updates have happened, and
// sleep otherwise; full-screen play may lean on the refresh for its timing until the vertical-blank check
// finds that presents do not really wait for it. During demo playback a jump runs updates back to back, each
// after the player's step; paused playback ends every cycle at once, as the single-step mode does.
//
// All clocks are the tick clock (Platform::TickMs, milliseconds, wrapping at 2^32; differences are taken
// as unsigned 32-bit values). Tests inject that clock and override PauseMs.

#include "framework/app/app_base.hpp"
#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cstdint>

namespace
{

std::uint32_t Now()
{
    return Platform::TickMs();
}

// Longest run of fast-forwarded updates between two message pumps, ms.
constexpr std::uint32_t kFastForwardSliceMs = 50;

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
    // From here a termination signal ends the game as a quit does, at the next frame; before, by the signal.
    Platform::SetLoopAsksForTermination();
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
    if (mPacer.GetLoopState() == Kest::LoopState::CycleOver)
        mPacer.SetLoopState(Kest::LoopState::Messages);

    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    } guard(mLoopDepth);

    if (mPacer.GetLoopState() == Kest::LoopState::Messages)
    {
        PumpWindowMessages();
        DemoPlaybackStep();
        HandleQueuedMessages(true);
        if (mMessageQueue.empty())
            mPacer.SetLoopState(Kest::LoopState::UpdateDue);
        return true;
    }
    if (mStepMode == 2)
    {
        PauseMs(static_cast<std::uint32_t>(std::max(mFrameTime, 0)));
        mPacer.SetLoopState(Kest::LoopState::CycleOver);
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

class KestAppBase::PacerLink final : public Kest::PacerHost
{
public:
    explicit PacerLink(KestAppBase& app) : mApp(app) {}

    std::uint32_t Now() override { return ::Now(); }
    bool Update() override { return mApp.DoUpdateChecked(); }
    void UpdateCycle(float steps) override { mApp.DoUpdateF(steps); }
    void Draw() override { mApp.DrawFrame(); }
    void Sleep(std::uint32_t ms, bool idle) override
    {
        if (idle)
            ++mApp.mSleepCount;
        mApp.PauseMs(ms);
    }
    void ProcessDeferred() override { mApp.ProcessDeleteLaterList(); }
    void PlaybackStep() override { mApp.DemoPlaybackStep(); }
    bool LoadingThrottled() override { return mApp.mLoadingThrottle; }
    void OnRefreshUnreliable() override { mApp.mVBlankBroken = true; }

private:
    KestAppBase& mApp;
};

bool KestAppBase::AdvanceFrame(bool maySleep)
{
    // A termination signal ends the program as a quit does, whatever screen or dialog is up.
    if (mShutdownFromOtherThread || Platform::TerminationRequested())
        RequestShutdown();

    const bool vblank = !mPlayingDemo && mPaceByRefresh && !mLastDrawSkipped && !mVBlankBroken &&
                        (!mIsPhysWindowed || (mWaitForVSync && !mNoWindowedVSync));
    const Kest::PaceStep step = mPacer.ComputeStep();
    PacerLink link(*this);

    if (mDemoSession.FastForwardDue(mUpdateCount))
    {
        // The cycle ends at every frame shown and after each slice, so that the window's messages (more
        // playback keys, a close request) are heard during a long jump.
        mDemoSession.BeginFastForward(Now());
        const std::uint32_t sliceStart = Now();
        while (!mShutdown && mDemoSession.FastForwardDue(mUpdateCount))
        {
            mPacer.ResetTiming(Now(), false);
            // The records due at this update are replayed before it, or the player holds it. A replayed
            // close ends the run here, as the recording ended.
            DemoPlaybackStep();
            if (mShutdown)
                break;
            const int before = mUpdateCount;
            if (DoUpdateChecked())
                mPacer.FinishCycle(link, step.cycleSteps, false);
            // Held (the end of the demo, a hand-over still to come): paced below like any held update.
            if (mUpdateCount == before)
                break;
            if (mDemoSession.FastForwardDrawDue(Now()))
            {
                DrawFrame();
                mPacer.SetLoopState(Kest::LoopState::CycleOver);
                return true;
            }
            if (Now() - sliceStart >= kFastForwardSliceMs)
            {
                mPacer.SetLoopState(Kest::LoopState::CycleOver);
                return true;
            }
        }
        mDemoSession.EndFastForward();
        if (mShutdown)
            return true;
    }

    Kest::PaceConditions conditions;
    conditions.vblank = vblank;
    conditions.playingDemo = mPlayingDemo;
    conditions.paused = mDemoSession.IsPaused();
    conditions.loadingHandedOver = mLoadingHandedOver;
    if (!mPacer.Advance(link, step, conditions, maySleep))
        return false;

    ProcessDeleteLaterList();
    return true;
}

void KestAppBase::ResetTiming(bool hold)
{
    mPacer.ResetTiming(Now(), hold);
}

// --- Updates -------------------------------------------------------------------------------------------------

bool KestAppBase::DoUpdateChecked()
{
    if (mSuspended)
        return false;
    if (mPlayingDemo)
    {
        if (mLoadingThreadDone && !mLoadingHandedOver && mDemoSession.RecordedHandOver())
            DoHandOver();
        if (mLoadingHandedOver != mDemoSession.RecordedHandOver() || DemoHoldsUpdate())
        {
            // An exhausted or damaged stream holds for good: give the processor back instead of spinning
            // through refused updates between the draws. A record still due is replayed at once.
            if (mDemoSession.IsExhausted())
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
        mPacer.OnDrawPass();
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
    mPacer.UpdateBacklog(Now());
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
    mPacer.OnDrawPass();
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
