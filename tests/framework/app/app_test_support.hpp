#pragma once
// A test application on the null display with a fake tick clock, a scripted event source and a widget
// manager that records what reaches it. Sleeps of the loop advance the fake clock instead of waiting.

#include "framework/app/app_base.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/window.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The application's private state, for tests that set up or check what its operations do not show.
class KestAppBaseTestAccess
{
public:
    explicit KestAppBaseTestAccess(KestAppBase& app)
        : mCaptionPrefix(app.mCaptionPrefix), mProgramFolder(app.mProgramFolder), mPreferredX(app.mPreferredX),
          mPreferredY(app.mPreferredY), mMusicVolume(app.mMusicVolume), mSfxVolume(app.mSfxVolume), mMutex(app.mMutex),
          mEnforceSingleInstance(app.mEnforceSingleInstance), mAdd8BitMaxTable(app.mAdd8BitMaxTable),
          mShutdown(app.mShutdown), mFullScreenFailed(app.mFullScreenFailed), mInitDone(app.mInitDone),
          mScreenSaverMode(app.mScreenSaverMode), mMessageQueue(app.mMessageQueue), mSettingsRead(app.mSettingsRead),
          mWatchingUrl(app.mWatchingUrl), mMemoryImageSet(app.mMemoryImageSet), mDeleteLaterList(app.mDeleteLaterList),
          mMouseIn(app.mMouseIn), mMinimized(app.mMinimized), mHasFocus(app.mHasFocus), mCtrlDown(app.mCtrlDown),
          mAltDown(app.mAltDown), mLoadingHandedOver(app.mLoadingHandedOver),
          mShutdownFromOtherThread(app.mShutdownFromOtherThread), mForcePresent(app.mForcePresent),
          mMuteCount(app.mMuteCount), mAutoMuteCount(app.mAutoMuteCount), mWaitForVSync(app.mWaitForVSync),
          mLastRunEnded(app.mLastRunEnded), mProdName(app.mProdName), mTitle(app.mTitle), mRegKey(app.mRegKey),
          mProductVersion(app.mProductVersion), mIsWindowed(app.mIsWindowed), mIsPhysWindowed(app.mIsPhysWindowed),
          mFullScreenForced(app.mFullScreenForced), mDebugKeysEnabled(app.mDebugKeysEnabled),
          mCompanyName(app.mCompanyName), mLastMonitorPowerTime(app.mLastMonitorPowerTime), mExitLoop(app.mExitLoop),
          mLoopRunning(app.mLoopRunning), mIs3DChangedThisSession(app.mIs3DChangedThisSession),
          mLastDisplayChangeTime(app.mLastDisplayChangeTime), mSleepCount(app.mSleepCount),
          mPresentCount(app.mPresentCount), mDrawCount(app.mDrawCount), mUpdateCount(app.mUpdateCount),
          mStepMode(app.mStepMode), mFrameTime(app.mFrameTime), mDemoDialog(app.mDemoDialog)
    {
    }

    std::string& mCaptionPrefix;
    std::string& mProgramFolder;
    int& mPreferredX;
    int& mPreferredY;
    double& mMusicVolume;
    double& mSfxVolume;
    std::unique_ptr<Platform::InstanceLock>& mMutex;
    bool& mEnforceSingleInstance;
    std::array<std::uint8_t, 512>& mAdd8BitMaxTable;
    std::atomic<bool>& mShutdown;
    bool& mFullScreenFailed;
    bool& mInitDone;
    bool& mScreenSaverMode;
    std::list<Platform::WindowMessage>& mMessageQueue;
    bool& mSettingsRead;
    bool& mWatchingUrl;
    std::set<Kest::MemoryImage*>& mMemoryImageSet;
    std::list<std::pair<int, KestAppBase::LaterObject>>& mDeleteLaterList;
    bool& mMouseIn;
    bool& mMinimized;
    bool& mHasFocus;
    bool& mCtrlDown;
    bool& mAltDown;
    bool& mLoadingHandedOver;
    std::atomic<bool>& mShutdownFromOtherThread;
    bool& mForcePresent;
    int& mMuteCount;
    int& mAutoMuteCount;
    bool& mWaitForVSync;
    bool& mLastRunEnded;
    std::string& mProdName;
    std::string& mTitle;
    std::string& mRegKey;
    std::string& mProductVersion;
    bool& mIsWindowed;
    bool& mIsPhysWindowed;
    bool& mFullScreenForced;
    bool& mDebugKeysEnabled;
    std::string& mCompanyName;
    std::uint32_t& mLastMonitorPowerTime;
    bool& mExitLoop;
    bool& mLoopRunning;
    bool& mIs3DChangedThisSession;
    std::uint32_t& mLastDisplayChangeTime;
    int& mSleepCount;
    int& mPresentCount;
    std::atomic<int>& mDrawCount;
    int& mUpdateCount;
    int& mStepMode;
    int& mFrameTime;
    Kest::Dialog*& mDemoDialog;
};

namespace AppTest
{

inline std::uint32_t gNow = 0;
inline std::uint32_t FakeTick()
{
    return gNow;
}

// Every call that reaches the widget manager, as text ("down 10 20 1", "key 65", "char 97", ...).
class RecordingManager : public Kest::WidgetManager
{
public:
    using WidgetManager::WidgetManager;

    bool HandleMouseDown(int px, int py, int code) override
    {
        calls.push_back("down " + std::to_string(px) + " " + std::to_string(py) + " " + std::to_string(code));
        return WidgetManager::HandleMouseDown(px, py, code);
    }
    bool HandleMouseUp(int px, int py, int code) override
    {
        calls.push_back("up " + std::to_string(px) + " " + std::to_string(py) + " " + std::to_string(code));
        return WidgetManager::HandleMouseUp(px, py, code);
    }
    bool HandleMouseExit() override
    {
        calls.push_back("exit");
        return WidgetManager::HandleMouseExit();
    }
    void HandleMouseWheel(int steps) override
    {
        calls.push_back("wheel " + std::to_string(steps));
        WidgetManager::HandleMouseWheel(steps);
    }
    bool HandleKeyDown(int key) override
    {
        calls.push_back("key " + std::to_string(key));
        return WidgetManager::HandleKeyDown(key);
    }
    bool HandleKeyUp(int key) override
    {
        calls.push_back("keyup " + std::to_string(key));
        return WidgetManager::HandleKeyUp(key);
    }
    bool HandleKeyChar(int character) override
    {
        calls.push_back("char " + std::to_string(character));
        return WidgetManager::HandleKeyChar(character);
    }
    void OnAppFocusGained() override
    {
        calls.push_back("focus-gained");
        WidgetManager::OnAppFocusGained();
    }
    void OnAppFocusLost() override
    {
        calls.push_back("focus-lost");
        WidgetManager::OnAppFocusLost();
    }

    std::vector<std::string> calls;
};

class TestApp : public KestAppBase
{
public:
    explicit TestApp(const std::string& product = "TestProduct")
    {
        mProdName = product;
        mTitle = "Test Window";
        mWidgetManager = std::make_unique<RecordingManager>(this);
    }

    RecordingManager& Manager() { return static_cast<RecordingManager&>(*mWidgetManager); }
    KestAppBaseTestAccess Private() { return KestAppBaseTestAccess(*this); }

    bool SkipChangeDirectory(const std::string&) override { return true; }
    void PauseMs(std::uint32_t ms) override
    {
        gNow += ms;
        sleptMs += ms;
    }
    void DoUpdate() override
    {
        KestAppBase::DoUpdate();
        // A game that animates: every update leaves something to draw.
        if (animate)
            mWidgetManager->InvalidateTree();
    }
    void DoUpdateF(float steps) override
    {
        cycles.push_back(steps);
        KestAppBase::DoUpdateF(steps);
    }
    void PresentFrame(const Kest::Rect* rect) override
    {
        gNow += presentCostMs;
        KestAppBase::PresentFrame(rect);
    }
    void OnShutdownRequested() override { events.push_back("shutdown-requested"); }
    void OnMainLoopExited() override { events.push_back("main-loop-exited"); }
    void WriteSettings() override { events.push_back("write-settings"); }
    void OnBecameActive() override { events.push_back("active"); }
    void OnBecameInactive() override { events.push_back("inactive"); }
    void OnCloseRequested() override { events.push_back("close-requested"); }
    void OnButtonDown(int id) override { events.push_back("button-down " + std::to_string(id)); }
    void OnButtonClicked(int id) override { events.push_back("button-clicked " + std::to_string(id)); }

    // What Start does before its loop: the threads. The base loading work ends at once; waiting for it
    // keeps the hand-over at the first guarded update on the fake clock, whatever the scheduler does.
    void StartThreads()
    {
        StartCursorThread();
        StartLoadingThread();
        WaitForLoadingThread();
    }

    // One loop step. A real loop that waits less than a millisecond spins until the clock moves on; on the
    // fake clock a run of steps that leaves it still costs one millisecond.
    void Step()
    {
        const std::uint32_t before = gNow;
        LoopStep();
        mStillSteps = gNow == before ? mStillSteps + 1 : 0;
        if (mStillSteps >= 16)
        {
            ++gNow;
            mStillSteps = 0;
        }
    }

    // Leaves ms of backlog (at most 200) in the pacer, measured up to a millisecond before now.
    void GiveBacklog(double ms)
    {
        const std::uint32_t measured = gNow - 1;
        Pacer().ResetTiming(measured - static_cast<std::uint32_t>(ms), false);
        Pacer().UpdateBacklog(measured);
    }

    // Runs loop steps until the fake clock has advanced by ms (or a step limit is hit).
    void RunFor(std::uint32_t ms, int maxSteps = 2000000)
    {
        const std::uint32_t end = gNow + ms;
        for (int i = 0; i < maxSteps && static_cast<std::int32_t>(gNow - end) < 0 && !Private().mShutdown; ++i)
            Step();
    }

    bool animate = true;
    std::uint32_t presentCostMs = 0;
    std::uint32_t sleptMs = 0;
    std::vector<float> cycles;
    std::vector<std::string> events;

private:
    int mStillSteps = 0;
};

class AppFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 100000;
        Platform::SetTickSource(FakeTick);
        Platform::ClearDisplayFaults();
        Platform::UseNullDisplay(mDisplay);
        mSource = std::make_shared<Platform::ScriptedEventSource>();
        Platform::SetEventSource(mSource);
    }

    void TearDown() override
    {
        mApp.reset();
        Platform::SetEventSource(nullptr);
        Platform::ClearDisplayFaults();
        Platform::UseNullDisplay();
        Platform::SetTickSource(nullptr);
    }

    // A display config must be set before SetUp runs: change mDisplay in the fixture's constructor.
    TestApp& MakeApp(bool windowed = true)
    {
        mApp = std::make_unique<TestApp>();
        mApp->Private().mIsWindowed = windowed;
        return *mApp;
    }

    TestApp& StartedApp(bool windowed = true)
    {
        TestApp& app = MakeApp(windowed);
        app.Init();
        app.Private().mLoopRunning = true;
        return app;
    }

    // Message steps of the loop: each pumps what the source and the pump hold and handles one queued
    // message.
    void Drain(int steps = 30)
    {
        for (int i = 0; i < steps && !mApp->Private().mShutdown; ++i)
        {
            mApp->Pacer().SetLoopState(Kest::LoopState::Messages);
            mApp->LoopStep();
        }
    }

    Platform::NullDisplayConfig mDisplay;
    std::shared_ptr<Platform::ScriptedEventSource> mSource;
    std::unique_ptr<TestApp> mApp;
};

} // namespace AppTest
