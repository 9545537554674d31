// The application's developer tools (developer_tools.cpp): what the function keys of developer builds do to
// the application (mDebugKeysEnabled, and every key in demo playback), the overlays, reports and pictures,
// and the application's side of the crash report. Main thread only.

#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "framework/app/app_base.hpp"
#include "framework/app/developer_tools.hpp"
#include "framework/devtools/profiler.hpp"
#include "framework/devtools/tuning.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/events.hpp"

#include <mutex>
#include <vector>

// --- Keys ----------------------------------------------------------------------------------------------------

bool KestAppBase::HandleDebugKey(int key)
{
    // The key-state table is indexed by virtual key, and the modifiers are read from it at the
    // moment the key arrives.
    const auto& keys = mWidgetManager->key_down;
    const Kest::DebugKeyCommand command = Kest::DeveloperTools::DecodeKey(
        key, keys[Platform::VK_SHIFT], keys[Platform::VK_CONTROL], keys[Platform::VK_MENU]);

    switch (command.action)
    {
    case Kest::DebugKeyAction::kNone:
        break;
    case Kest::DebugKeyAction::kReloadTuning:
        // The reload's message boxes swallow the key releases: without a success the table is cleared.
        // The system's menu-command sound that marks a success has no counterpart here.
        if (!ReloadTuningValues())
            mWidgetManager->key_down.fill(false);
        break;
    case Kest::DebugKeyAction::kProfiler:
        // The profiler toggles. Timing is reset after the report box closes, and again before a
        // new run starts, so time spent outside normal frames is not caught up afterwards.
        if (IsProfiling())
        {
            ProfileStop();
            ShowMessageBox(ProfileReport(), "Perf Results", 0);
            ResetTiming(false);
        }
        else
        {
            ResetTiming(false);
            ProfileStart(false);
        }
        break;
    case Kest::DebugKeyAction::kSwitchOverlay:
    case Kest::DebugKeyAction::kNextOverlay:
        mDeveloperTools.SwitchOverlay(command.action == Kest::DebugKeyAction::kNextOverlay);
        mWidgetManager->InvalidateTree();
        break;
    case Kest::DebugKeyAction::kSwitch3D:
        SetHardwareAcceleration(!Is3DAccelerated(), true);
        // What the switch achieved: a 3-D start that failed leaves it off.
        ShowMessageBox(FormatString("3D-Mode: %s", Is3DAccelerated() ? "ON" : "OFF"), "Mode Switch", 0);
        mLastDisplayChangeTime = Platform::TickMs();
        break;
    case Kest::DebugKeyAction::kVideoStats:
        GetVideoStatsText();
        break;
    case Kest::DebugKeyAction::kSlowMotion:
        // Slow motion toggles between 0.25 and 1.0; any other multiplier, such as 2.0, goes to
        // 0.25.
        mUpdateMultiplier = mUpdateMultiplier == 0.25 ? 1.0 : 0.25;
        break;
    case Kest::DebugKeyAction::kRunFreely:
        // mStepMode 0 runs freely. 1 makes LoopStep run one update and draw and then set 2, which
        // pauses each cycle for one frame time.
        mStepMode = 0;
        ResetTiming(false);
        break;
    case Kest::DebugKeyAction::kStepOnce:
        mStepMode = 1;
        break;
    case Kest::DebugKeyAction::kDumpImages:
        DumpImages();
        break;
    case Kest::DebugKeyAction::kScreenshot:
        SaveScreenshot();
        break;
    }
    return command.taken;
}

bool KestAppBase::ReloadTuningValues()
{
    return TuningReloadValues();
}

// --- Overlays ------------------------------------------------------------------------------------------------

void KestAppBase::DrawDeveloperOverlay()
{
    // Overlay kind 0 shows the frame rate; every other kind shows the widget manager's mouse
    // position.
    if (mDeveloperTools.GetOverlayKind() == 0)
        DrawFpsOverlay();
    else
        DrawCursorPosOverlay(mWidgetManager->mouse_x, mWidgetManager->mouse_y);
    if (mPlayingDemo)
        DrawDemoOverlay();
}

void KestAppBase::DrawFpsOverlay()
{
    mDeveloperTools.DrawFpsOverlay(mDDInterface.get());
}

void KestAppBase::DrawCursorPosOverlay(int x, int y)
{
    mDeveloperTools.DrawCursorPosOverlay(mDDInterface.get(), x, y);
}

void KestAppBase::DrawDemoOverlay()
{
    // Remaining play time in ms is (demo length − update count) × frame time, computed as long
    // long. For example, (6000 − 1000) × 10 = 50000.
    const long long remaining =
        static_cast<long long>(mDemoSession.Length() - static_cast<long long>(mUpdateCount)) * mFrameTime;
    mDeveloperTools.DrawDemoOverlay(mDDInterface.get(), mUpdateMultiplier, remaining);
}

void KestAppBase::PlaceDeveloperOverlay()
{
    // The overlay is placed only while a screen image exists; PresentFrame clears it when the
    // display is lost.
    if (Kest::Image* screen = mWidgetManager->screen_image)
        mDeveloperTools.PlaceOverlay(*screen, mWidth, mHeight, mPlayingDemo);
}

// --- Reports -------------------------------------------------------------------------------------------------

void KestAppBase::GetVideoStatsText()
{
    std::vector<Kest::MemoryImage*> images;
    {
        // The set is copied under the lock, so the lock is not held while the text is built or the
        // message box is shown.
        std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
        images.assign(mMemoryImageSet.begin(), mMemoryImageSet.end());
    }
    const std::string text = Kest::DeveloperTools::VideoStatsText(mDDInterface.get(), images, Is3DAccelerated(), mWidth,
                                                                  mHeight, mFullscreenBits);
    ShowMessageBox(text, "Video Stats", 0);
    mLastDisplayChangeTime = Platform::TickMs();
}

void KestAppBase::SaveScreenshot()
{
    // Timing is reset only when a screenshot was saved.
    if (Kest::DeveloperTools::SaveScreenshot(mDDInterface.get()))
        ResetTiming(false);
}

void KestAppBase::DumpImages()
{
    Kest::DeveloperTools::DumpImages(mDDInterface.get(), mMemoryImageSet, mImageSetLock);
}

// --- Crash report --------------------------------------------------------------------------------------------

void KestAppBase::RegisterWithCrashCatcher(bool registered)
{
    // Unregistering clears the catcher's hooks; the log folder is set only when registering and
    // only if it is not empty.
    if (Kest::CrashCatcher* catcher = Kest::CrashCatcher::Current())
        catcher->SetAppHooks(registered ? this : nullptr);
    if (!registered)
        return;
    // The crash file goes with the logs once they exist; the working folder may not be writable.
    const std::string folder = GetLogFolder();
    if (!folder.empty())
        Kest::CrashCatcher::SetLogFolder(folder);
}

std::string KestAppBase::GetCrashInfoText()
{
    // The running time passed here is the milliseconds since the application was constructed.
    return Kest::FormatCrashInfoText(mProdName, mProductVersion, Platform::TickMs() - mConstructTick, mIsWindowed,
                                     mMainKernelThreadId);
}

std::string KestAppBase::SaveRecordedDemo()
{
    // With no recording running, the empty name means nothing was saved.
    if (!mRecordingDemo)
        return {};
    // A filler header at the current update is written to the stream before the file is written.
    mDemoSession.Stream().WriteLongHeader(mUpdateCount, Kest::kDemoFiller);
    WriteDemoFile();
    return mDemoSession.FileName();
}

void KestAppBase::StopDemos()
{
    // Only the flags are cleared; the session and its stream are left as they are.
    mRecordingDemo = false;
    mPlayingDemo = false;
}
