// The main window and its messages: creating the window for the current mode (or taking the existing one
// into or out of full screen) and starting the display on it, the window procedure that queues input, the
// handling of queued messages one per loop step, the focus bookkeeping, the screen modes and the idle poll.

#include "engine/log.hpp"
#include "framework/app/app_base.hpp"
#include "framework/app/window_place.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/system_dialogs.hpp"
#include "platform/ui.hpp"

#include <algorithm>

using namespace Platform;

namespace
{

bool IsQueuedMessage(std::uint32_t message)
{
    switch (message)
    {
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATEAPP:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
    }
}

bool IsDisplayChange(std::uint32_t message)
{
    return message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE;
}

// Where the window's input goes: the manager as the game extends it, or, while a playback control box is
// open, only the manager's own handling. The game's overrides of these hooks belong to the demo being
// played, which must not hear what is typed or clicked into the box.
class InputRoute
{
public:
    InputRoute(Kest::WidgetManager& manager, bool managerOnly) : mManager(manager), mOnly(managerOnly) {}

    void KeyDown(int key) { mOnly ? mManager.Kest::WidgetManager::HandleKeyDown(key) : mManager.HandleKeyDown(key); }
    void KeyUp(int key) { mOnly ? mManager.Kest::WidgetManager::HandleKeyUp(key) : mManager.HandleKeyUp(key); }
    void KeyChar(int c) { mOnly ? mManager.Kest::WidgetManager::HandleKeyChar(c) : mManager.HandleKeyChar(c); }
    void Wheel(int steps)
    {
        if (mOnly)
            mManager.Kest::WidgetManager::HandleMouseWheel(steps);
        else
            mManager.HandleMouseWheel(steps);
    }
    void MoveOrDrag(int x, int y)
    {
        mOnly ? mManager.Kest::WidgetManager::HandleMouseMoveOrDrag(x, y) : mManager.HandleMouseMoveOrDrag(x, y);
    }
    void Down(int x, int y, int code)
    {
        mOnly ? mManager.Kest::WidgetManager::HandleMouseDown(x, y, code) : mManager.HandleMouseDown(x, y, code);
    }
    void Up(int x, int y, int code)
    {
        mOnly ? mManager.Kest::WidgetManager::HandleMouseUp(x, y, code) : mManager.HandleMouseUp(x, y, code);
    }

private:
    Kest::WidgetManager& mManager;
    bool mOnly;
};

} // namespace

// --- The window ----------------------------------------------------------------------------------------------

namespace Kest
{

WindowPlace PlaceMainWindow(int preferredX, int preferredY, int outerWidth, int outerHeight, const DesktopRect& work)
{
    // Wide arithmetic: the remembered place comes from the settings file and may be any int.
    const long long workWidth = static_cast<long long>(work.right) - work.left;
    const long long workHeight = static_cast<long long>(work.bottom) - work.top;
    const bool workKnown = workWidth > 0 && workHeight > 0;
    if (preferredX == -1)
    {
        if (!workKnown)
            return WindowPlace{64, 64};
        return WindowPlace{static_cast<int>(work.left + (workWidth - outerWidth) / 2),
                           static_cast<int>(work.top + static_cast<long long>(0.382 * (workHeight - outerHeight)))};
    }
    if (!workKnown)
        return WindowPlace{preferredX, preferredY};
    long long x = std::max<long long>(preferredX, work.left + 4LL);
    long long y = std::max<long long>(preferredY, work.top + 4LL);
    if (x + outerWidth >= work.right - 4LL)
        x = work.right - 4LL - outerWidth;
    if (y + outerHeight >= work.bottom - 4LL)
        y = work.bottom - 4LL - outerHeight;
    return WindowPlace{static_cast<int>(x), static_cast<int>(y)};
}

} // namespace Kest

void KestAppBase::CreateMainWindow()
{
    AppWindowOptions options;
    options.title = mTitle;
    options.clientWidth = mWidth;
    options.clientHeight = mHeight;
    const bool windowed = mPlayingDemo || (mIsWindowed && !mDisplayModeChanged);
    // The remembered place is the frame's corner, and the window is kept inside the work area with its
    // frame. A window manager frames a window only when it first shows it, so a new window is placed
    // without the frame and placed again once the frame is known (PlaceFramedWindow).
    FrameExtents frame;
    Kest::WindowPlace place{0, 0};
    const auto placeWindowed = [&]
    {
        place = Kest::PlaceMainWindow(mPreferredX, mPreferredY, mWidth + frame.left + frame.right,
                                      mHeight + frame.top + frame.bottom, GetWorkArea());
    };
    if (windowed)
    {
        options.allowMaximize = mAllowMaximize;
        placeWindowed();
    }
    else
    {
        options.fullScreen = true;
    }
    // Not shown yet, the window's place is where the frame goes once it is framed.
    options.x = place.x;
    options.y = place.y;

    if (mHWnd != nullptr)
    {
        // A mode switch keeps the window and only takes it into or out of full screen: everything tied to
        // the window (its handle, its queued messages, what presents into it) stays valid. The display is
        // restarted on it below, as for a new window.
        mWidgetManager->screen_image = nullptr;
        // The display lets go of full screen first.
        if (mDDInterface)
            mDDInterface->Cleanup();
        if (!SetWindowFullscreen(mHWnd, !windowed))
        {
            const std::string change = windowed ? "leave" : "enter";
            Log("KestAppBase::CreateMainWindow The window could not " + change + " full screen", 0);
        }
        // A window back from full screen gets the placement of a new one (its preferred or centred place
        // and the logical size), with its frame when that is known again already.
        if (windowed)
        {
            frame = GetWindowFrameExtents(mHWnd);
            placeWindowed();
            MoveWindowClient(mHWnd, place.x + frame.left, place.y + frame.top, mWidth, mHeight);
            SetWindowFramePosition(mHWnd, place.x, place.y);
        }
    }
    else
    {
        std::string error;
        mHWnd = CreateAppWindow(options, &error);
        if (mHWnd == nullptr)
        {
            // The original system always made its window; here a refusal (no display) ends the program.
            ReportFatalError("Failed to create the main window: " + error);
            ExitProgram(1);
        }
    }
    mPlacePending = windowed && !frame.IsKnown();
    mPlaceX = place.x;
    mPlaceY = place.y;
    mIsPhysWindowed = windowed;
    SetWindowUserData(mHWnd, this);
    // Boxes a person answers only where one can see them; headless runs keep their automatic answers.
    Platform::InstallSystemMessageBoxes();
    if (mScreenSaverMode && !mSaverPointerKnown)
    {
        // The saver ends on pointer moves away from where the pointer was when it started.
        EventSource* source = GetEventSource();
        mSaverPointerKnown = source != nullptr && source->GetPointer(mHWnd, mSaverLastX, mSaverLastY);
    }

    if (!mDDInterface)
    {
        mDDInterface = std::make_unique<Kest::DDInterface>(this);
        bool is3D = false;
        if (ReadRegistryBool("Is3D", is3D))
        {
            if (mAutoEnable3D)
            {
                mAutoEnable3D = false;
                mIs3DDecided = true;
            }
            if (is3D)
                mIs3DDecided = true;
            mDDInterface->Is3D = is3D;
        }
    }

    const int result = InitDisplay();
    if (mDDInterface->Tester && mDDInterface->Tester->IsFirstTest())
        RegistryDeleteValue("Is3D");

    if (mIsPhysWindowed && result == Kest::DDInterface::RESULT_INVALID_COLORDEPTH)
    {
        if (mFullScreenFailed)
        {
            ReportFatalError(GetString(Kest::FrameworkText::kPleaseSetColorDepth));
            ExitProgram(1);
        }
        mFullScreenForced = true;
        SetWindowed(false);
        return;
    }
    if (!mIsPhysWindowed &&
        (result == Kest::DDInterface::RESULT_EXCLUSIVE_FAIL || result == Kest::DDInterface::RESULT_DISPCHANGE_FAIL))
    {
        mFullScreenFailed = true;
        SetWindowed(true);
    }
    else if (result == Kest::DDInterface::RESULT_3D_FAIL)
    {
        SetHardwareAcceleration(false, true);
        return;
    }
    else if (result != Kest::DDInterface::RESULT_OK)
    {
        if (Is3DAccelerated())
        {
            SetHardwareAcceleration(false, true);
            return;
        }
        ReportFatalError(GetString(Kest::FrameworkText::kFailedInitDirectDraw) + Kest::DisplayResultToString(result) +
                         " " + mDDInterface->ErrorText);
        ExitProgram(1);
    }

    mMinimizePending = false;
    const bool wasActive = mActive;
    mActive = IsWindowActive(mHWnd);
    if (mMinimized)
    {
        mMinimized = false;
        UpdateFocusState();
    }
    if (mActive != wasActive)
        UpdateFocusState();

    ReinitializeAllImages();
    mWidgetManager->screen_image = mDDInterface->GetScreenImage();
    mWidgetManager->InvalidateTree();
    SetWindowTimer(mHWnd, kWindowTimerId, static_cast<std::uint32_t>(mFrameTime));
    // The screen saver and monitor power saving may start only once loading is over, and only windowed.
    SetScreenSaverAllowed(mLoadingHandedOver && mIsPhysWindowed && mAllowMonitorPowerOff);
}

void KestAppBase::HideMainWindow()
{
    if (mHWnd != nullptr)
        HideAppWindow(mHWnd);
    mHidden = true;
    RefreshCursor();
}

bool KestAppBase::SwallowsSystemChar(int character)
{
    return character == '\r' || character == 'r' || character == 'R';
}

// --- The window procedure ------------------------------------------------------------------------------------

std::intptr_t KestAppBase::WindowProcedure(const WindowMessage& message)
{
    auto* app = static_cast<KestAppBase*>(GetWindowUserData(message.window));
    if (app == nullptr)
        return DefaultWindowProc(message);
    return app->WindowProc(message);
}

std::intptr_t KestAppBase::WindowProc(const WindowMessage& message)
{
    if (mScreenSaverMode)
    {
        std::intptr_t result = 0;
        if (ScreenSaverFilter(message, result))
            return result;
    }

    const std::uint32_t now = TickMs();
    switch (message.message)
    {
    case WM_ENABLE:
        mWindowDisabled = message.wParam == 0;
        return DefaultWindowProc(message);
    case WM_PAINT:
        if (!mInitDone || mHidden)
            return DefaultWindowProc(message);
        if (mLoopRunning)
            PresentFrame(nullptr);
        return 0;
    case WM_QUERYOPEN:
        return AllowRestore() ? 1 : 0;
    case WM_ENDSESSION:
        RequestShutdown();
        return DefaultWindowProc(message);
    case WM_SETCURSOR:
        if (!mHidden)
            RefreshCursor();
        return 1;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCLBUTTONDOWN:
    {
        // The user drags or sizes the window: the loop stood still meanwhile.
        const std::intptr_t result = DefaultWindowProc(message);
        ResetTiming(false);
        return result;
    }
    case WM_SYSCHAR:
        return SwallowsSystemChar(static_cast<int>(message.wParam)) ? 0 : DefaultWindowProc(message);
    case WM_SYSCOMMAND:
        switch (message.wParam & 0xFFF0)
        {
        case SC_MONITORPOWER:
            mLastMonitorPowerTime = now;
            return mAllowMonitorPowerOff && mLoadingHandedOver ? DefaultWindowProc(message) : 0;
        case SC_SCREENSAVE:
            return mLoadingHandedOver && mIsPhysWindowed ? DefaultWindowProc(message) : 0;
        default:
            return DefaultWindowProc(message);
        }
    default:
        break;
    }
    if (message.message == mNotifyMessage && mNotifyMessage != 0 && message.window == mHWnd)
    {
        OnOtherInstanceNotified(message.wParam, message.lParam);
        return 0;
    }
    if (!IsQueuedMessage(message.message))
        return DefaultWindowProc(message);

    if (message.message == WM_ACTIVATEAPP && !mPlayingDemo && message.window == mHWnd)
        mActive = message.wParam != 0;
    if (mInSystemDialog)
        return DefaultWindowProc(message);

    const auto key = static_cast<int>(message.wParam);
    switch (message.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (key == VK_CONTROL)
            mCtrlDown = true;
        else if (key == VK_MENU)
            mAltDown = true;
        if (InterceptKeyDown(key, mCtrlDown, mAltDown))
            return 0;
        // Escape closes a playback control box, as Cancel or the window's close button would.
        if (mDemoDialog != nullptr && key == VK_ESCAPE)
            mDemoDialog->result = Kest::DialogListener::kNoButtonId;
        else if (mPlayingDemo && mDemoDialog == nullptr)
            HandleDebugKey(key);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (key == VK_CONTROL)
            mCtrlDown = false;
        else if (key == VK_MENU)
            mAltDown = false;
        break;
    case WM_CHAR:
        // A playback control box takes the typing itself.
        if (mPlayingDemo && mDemoDialog == nullptr)
            HandleDemoPlaybackKey(key);
        break;
    default:
        break;
    }

    QueueMessage(message);

    switch (message.message)
    {
    case WM_SIZE:
        mMinimizePending = message.wParam == SIZE_MINIMIZED;
        return DefaultWindowProc(message);
    case WM_SYSKEYDOWN:
        // Alt+F4 goes on to the system, which closes the window; other system keys stop here.
        return key == VK_F4 ? DefaultWindowProc(message) : 0;
    case WM_CLOSE:
        OnCloseRequested();
        return 0;
    default:
        return DefaultWindowProc(message);
    }
}

void KestAppBase::QueueMessage(const WindowMessage& message)
{
    const auto isClose = [](const WindowMessage& m) { return m.message == WM_CLOSE; };
    if (std::any_of(mMessageQueue.begin(), mMessageQueue.end(), isClose))
        return;
    if (message.message == WM_TIMER && !mMessageQueue.empty() && mMessageQueue.back().message == WM_TIMER)
        return;
    if (IsDisplayChange(message.message) &&
        std::any_of(mMessageQueue.begin(), mMessageQueue.end(),
                    [](const WindowMessage& m) { return IsDisplayChange(m.message); }))
        return;
    mMessageQueue.push_back(message);
}

void KestAppBase::PumpWindowMessages()
{
    if (mMutex && mMutex->TakeNotification() && mHWnd != nullptr)
        WindowProc(WindowMessage{mHWnd, mNotifyMessage, 0, 0});
    WindowMessage message;
    while (!mShutdown && PeekWindowMessage(message))
        WindowProcedure(message);
    NotePointerForCursorThread();
}

bool KestAppBase::ScreenSaverFilter(const WindowMessage& message, std::intptr_t& result)
{
    if (mSaverFilterBusy)
        return false;
    const std::uint32_t m = message.message;
    bool check = false;
    // (De)activation and pointer moves right after a monitor-power command come from the monitor waking.
    bool wakeSensitive = false;
    if (m == WM_ACTIVATEAPP)
    {
        if (message.wParam != 0)
            return false;
        check = true;
        wakeSensitive = true;
    }
    else if (m == WM_CLOSE || m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN ||
             m == WM_MBUTTONDOWN)
    {
        check = true;
        wakeSensitive = m == WM_CLOSE;
    }
    else if (m == WM_SYSCOMMAND)
    {
        const std::uintptr_t command = message.wParam & 0xFFF0;
        if (command == SC_CLOSE || command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_SCREENSAVE)
        {
            result = 0;
            return true;
        }
        return false;
    }
    else if (m == WM_MOUSEMOVE)
    {
        const int x = SignedLowWord(message.lParam);
        const int y = SignedHighWord(message.lParam);
        if (!mSaverPointerKnown || x != mSaverLastX || y != mSaverLastY)
        {
            mSaverPointerKnown = true;
            mSaverLastX = x;
            mSaverLastY = y;
            ++mSaverMoveCount;
        }
        if (mSaverMoveCount <= 3)
        {
            result = 0;
            return true;
        }
        check = true;
        wakeSensitive = true;
    }
    if (!check || message.window != mHWnd)
        return false;
    if (wakeSensitive && TickMs() - mLastMonitorPowerTime < 1000)
        return false;
    // No password check exists here: the saver ends at once.
    mSaverFilterBusy = true;
    PostWindowMessage(WindowMessage{message.window, WM_CLOSE, 0, 0});
    return false;
}

// --- Queued messages -----------------------------------------------------------------------------------------

bool KestAppBase::HandleQueuedMessages(bool onlyOne)
{
    do
    {
        if (mMessageQueue.empty())
            break;
        const WindowMessage message = mMessageQueue.front();
        mMessageQueue.pop_front();
        if (mRecordingDemo && !mShutdown)
            RecordDemoMessage(message);
        // In playback the demo player feeds the same handling from its records; only a playback control box
        // hears the window itself.
        if (!mPlayingDemo || mDemoDialog != nullptr)
            HandleMessage(message);
        if (message.message == WM_CLOSE &&
            (message.window == mHWnd || (mInvisHWnd != nullptr && message.window == mInvisHWnd)))
        {
            RecordDemoClose();
            RequestShutdown();
        }
    } while (!onlyOne);
    return !mMessageQueue.empty();
}

void KestAppBase::PlaceFramedWindow()
{
    const FrameExtents frame = GetWindowFrameExtents(mHWnd);
    if (!frame.IsKnown())
        return; // not framed yet, or no window manager: the place asked for is the place
    mPlacePending = false;
    // Only a frame where it was asked to be is moved: one elsewhere was put there by the window manager's
    // own rules or already by the player.
    int x = 0;
    int y = 0;
    if (!GetWindowFramePosition(mHWnd, x, y) || x != mPlaceX || y != mPlaceY)
        return;
    const Kest::WindowPlace place = Kest::PlaceMainWindow(mPreferredX, mPreferredY, mWidth + frame.left + frame.right,
                                                          mHeight + frame.top + frame.bottom, GetWorkArea());
    if (place.x != x || place.y != y)
        SetWindowFramePosition(mHWnd, place.x, place.y);
}

void KestAppBase::HandleMessage(const WindowMessage& message)
{
    const auto key = static_cast<int>(message.wParam);
    switch (message.message)
    {
    case WM_MOVE:
        if (message.window == mHWnd && mIsPhysWindowed && !IsWindowMinimized(mHWnd))
        {
            if (mPlacePending)
                PlaceFramedWindow();
            // The place to come back to is the frame's corner, where the window is put at the next start.
            int x = 0;
            int y = 0;
            if (GetWindowFramePosition(mHWnd, x, y))
            {
                mPreferredX = x;
                mPreferredY = y;
            }
        }
        return;
    case WM_SIZE:
    {
        const bool minimized = message.wParam == SIZE_MINIMIZED;
        if (message.window == mHWnd && !mShutdown)
        {
            if (minimized != mMinimized)
            {
                mMinimized = minimized;
                if (!minimized)
                    mWidgetManager->InvalidateTree();
            }
            UpdateFocusState();
        }
        // Maximising switches to full screen.
        if (message.wParam == SIZE_MAXIMIZED)
            SetWindowed(false);
        return;
    }
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        mWidgetManager->OnDisplayChangedTree();
        mWidgetManager->InvalidateTree();
        return;
    case WM_ACTIVATEAPP:
        if (message.window == mHWnd && !mHidden && !mShutdown)
        {
            UpdateFocusState();
            if (mActive && !mIsPhysWindowed)
                mWidgetManager->InvalidateTree();
            if (mWatchingUrl && !mActive)
                OnUrlOpened(mWatchedUrl);
        }
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        mLastInputTime = mLastTimerTick;
        if (message.message == WM_SYSKEYDOWN && key == VK_RETURN && !mFullScreenForced && !mFullScreenFailed)
        {
            if (!mAltEnterBlocked)
                SetWindowed(!mIsWindowed);
            ClearKeyStates();
            return;
        }
        if (mDebugKeysEnabled && HandleDebugKey(key))
            return;
        InputRoute(*mWidgetManager, mDemoDialog != nullptr).KeyDown(key);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mLastInputTime = mLastTimerTick;
        InputRoute(*mWidgetManager, mDemoDialog != nullptr).KeyUp(key);
        return;
    case WM_CHAR:
        mLastInputTime = mLastTimerTick;
        InputRoute(*mWidgetManager, mDemoDialog != nullptr).KeyChar(key & 0xFF);
        return;
    case WM_TIMER:
        if (!mHidden && mLoopRunning)
            HandleTimerMessage();
        return;
    case WM_MOUSEWHEEL:
        InputRoute(*mWidgetManager, mDemoDialog != nullptr)
            .Wheel(SignedHighWord(static_cast<std::intptr_t>(message.wParam)) / WHEEL_DELTA);
        return;
    default:
        if (message.message >= WM_MOUSEMOVE && message.message <= WM_MBUTTONDBLCLK && !mHidden)
            HandleMouseMessage(message);
        return;
    }
}

void KestAppBase::HandleTimerMessage()
{
    const std::uint32_t now = TickMs();
    if (now - mLastTimerTick > 500)
        mTimerRunStart = now;
    mLastTimerTick = now;

    if (mWatchingUrl && now - mTimerRunStart > 5000)
    {
        if (now - mUrlOpenTime > 8000 && !mActive)
            OnUrlOpened(mWatchedUrl);
        else if (now - mUrlOpenTime > 12000 && mActive)
            OnUrlOpenIgnored(mWatchedUrl);
    }

    int x = 0;
    int y = 0;
    bool inside = false;
    EventSource* source = GetEventSource();
    if (source != nullptr && mHWnd != nullptr && source->GetPointer(mHWnd, x, y) && mDDInterface)
        inside = x >= 0 && y >= 0 && x < mDDInterface->DisplayWidth && y < mDDInterface->DisplayHeight;
    if (inside == mMouseIn)
        return;
    if (mRecordingDemo)
        RecordDemoMouseInside(inside);
    if (!inside)
        mWidgetManager->HandleMouseExit();
    mMouseIn = inside;
    RefreshCursor();
}

void KestAppBase::HandleMouseMessage(const WindowMessage& message)
{
    int x = SignedLowWord(message.lParam);
    int y = SignedHighWord(message.lParam);
    mWidgetManager->MapWindowToApp(x, y);
    mLastInputTime = mLastTimerTick;
    InputRoute route(*mWidgetManager, mDemoDialog != nullptr);
    route.MoveOrDrag(x, y);
    if (!mMouseIn)
    {
        if (mRecordingDemo)
            RecordDemoMouseInside(true);
        mMouseIn = true;
        RefreshCursor();
    }

    int downCode = 0;
    int upCode = 0;
    switch (message.message)
    {
    case WM_LBUTTONDOWN:
        downCode = kClickLeft;
        break;
    case WM_LBUTTONDBLCLK:
        downCode = kClickLeftDouble;
        break;
    case WM_RBUTTONDOWN:
        downCode = kClickRight;
        break;
    case WM_RBUTTONDBLCLK:
        downCode = kClickRightDouble;
        break;
    case WM_MBUTTONDOWN:
        downCode = kClickMiddle;
        break;
    case WM_LBUTTONUP:
        upCode = kClickLeft;
        break;
    case WM_RBUTTONUP:
        upCode = kClickRight;
        break;
    case WM_MBUTTONUP:
        upCode = kClickMiddle;
        break;
    default:
        return;
    }
    if (downCode != 0)
    {
        SetMouseCapture(mHWnd, true);
        route.Down(x, y, downCode);
        mMousePressedFlag = true;
        return;
    }
    const int bit = upCode == kClickLeft ? 1 : upCode == kClickRight ? 2 : 4;
    if ((mWidgetManager->held_buttons & ~bit) == 0)
        SetMouseCapture(mHWnd, false);
    route.Up(x, y, upCode);
    mMouseReleasedFlag = true;
}

// --- Focus and keys ------------------------------------------------------------------------------------------

void KestAppBase::UpdateFocusState()
{
    const bool focus = mActive && !mMinimized;
    if (focus == mHasFocus)
        return;
    mHasFocus = focus;
    if (focus)
    {
        mWidgetManager->OnAppFocusGained();
        OnBecameActive();
        return;
    }
    mWidgetManager->OnAppFocusLost();
    OnBecameInactive();
    SetMouseCapture(mHWnd, false);
    mWidgetManager->ReleasePressedWidget();
}

void KestAppBase::ClearKeyStates()
{
    mWidgetManager->key_down.fill(false);
    mCtrlDown = false;
    mAltDown = false;
}

bool KestAppBase::TakeMousePressedFlag()
{
    const bool flag = mMousePressedFlag;
    mMousePressedFlag = false;
    return flag;
}

bool KestAppBase::TakeMouseReleasedFlag()
{
    const bool flag = mMouseReleasedFlag;
    mMouseReleasedFlag = false;
    return flag;
}

// --- Screen modes --------------------------------------------------------------------------------------------

void KestAppBase::SetScreenMode(bool windowed, bool is3D, bool force)
{
    if (mFullScreenForced)
        windowed = false;
    if (windowed == mIsWindowed && !force)
    {
        SetHardwareAcceleration(is3D, true);
        return;
    }
    if (mDDInterface && is3D != mDDInterface->Is3D)
    {
        mIs3DChangedThisSession = true;
        mDDInterface->Is3D = is3D;
    }
    mIsWindowed = windowed;
    CreateMainWindow();
    if (mHWnd != nullptr)
        ShowAppWindow(mHWnd, !mWatchingUrl);
    mLastDisplayChangeTime = TickMs();
}

void KestAppBase::SetWindowed(bool windowed)
{
    SetScreenMode(windowed, Is3DAccelerated(), false);
}

void KestAppBase::ResetScreenMode()
{
    SetScreenMode(mIsWindowed, Is3DAccelerated(), true);
}

void KestAppBase::SetHardwareAcceleration(bool on, bool reinitialize)
{
    if (!mDDInterface || on == mDDInterface->Is3D)
        return;
    mIs3DChangedThisSession = true;
    mDDInterface->Is3D = on;
    if (!reinitialize)
        return;
    const int result = InitDisplay();
    if (result != Kest::DDInterface::RESULT_OK)
    {
        if (on)
        {
            SetHardwareAcceleration(false, reinitialize);
            return;
        }
        ReportFatalError(GetString(Kest::FrameworkText::kFailedInitDirectDraw) + Kest::DisplayResultToString(result) +
                         " " + mDDInterface->ErrorText);
        ExitProgram(1);
    }
    ReinitializeAllImages();
    mWidgetManager->screen_image = mDDInterface->GetScreenImage();
    mWidgetManager->InvalidateTree();
}

int KestAppBase::InitDisplay()
{
    OnBeforeDisplayInit();
    DropAllNativeData();
    const int result = mDDInterface->Init(mHWnd, mIsPhysWindowed);
    RecordDisplayMode();
    if (result != Kest::DDInterface::RESULT_OK)
        return result;
    // The screen image is the display's draw buffer: the logical screen lies centred in it (a draw buffer
    // widened to the desktop's shape gives the offset its negative sign). The display area around a picture
    // scaled into it (full screen in 3-D on a wider desktop) is not part of it; the presentation rectangle
    // maps window points onto it.
    const int drawWidth = mDDInterface->Width;
    const int drawHeight = mDDInterface->Height;
    mScreenRect = Kest::Rect((mWidth - drawWidth) / 2, (mHeight - drawHeight) / 2, drawWidth, drawHeight);
    mWidgetManager->SetScaling(mScreenRect, mDDInterface->PresentationRect);
    OnAfterDisplayInit();
    return Kest::DDInterface::RESULT_OK;
}

void KestAppBase::RecordDisplayMode()
{
    if (mDDInterface)
        mRefreshRate = static_cast<int>(mDDInterface->RefreshRate);
    RecordDemoDisplayMode();
}

void KestAppBase::SetOffscreenDrawing(bool on)
{
    if (on == mOffscreenDrawing)
        return;
    mOffscreenDrawing = on;
    if (!mDDInterface)
        return;
    mDDInterface->UseVideoMemoryScreen(on);
    mWidgetManager->screen_image = mDDInterface->GetScreenImage();
    mWidgetManager->InvalidateTree();
}

// --- Idle poll -----------------------------------------------------------------------------------------------

void KestAppBase::IdlePoll()
{
    if (!mIsPhysWindowed || mScreenSaverMode)
        return;
    const std::uint32_t now = TickMs();
    if (now - mLastIdleSettingsRead > 10000)
    {
        mLastIdleSettingsRead = now;
        // The system offers no screen-saver timeout or state here: it counts as no screen saver, so
        // updates are never suspended for idleness.
        const int timeoutSeconds = 0;
        mIdleLimitMs = static_cast<std::uint32_t>(std::max(1, timeoutSeconds - 2)) * 1000u;
        mScreenSaverActive = false;
        mSuspended = false;
    }
    if (!mScreenSaverActive)
        return;
    const std::uint32_t idle = now - mLastInputTime;
    if (mSuspended)
    {
        if (idle < mIdleLimitMs)
        {
            mSuspended = false;
            mWidgetManager->InvalidateTree();
        }
    }
    else if (idle > mIdleLimitMs)
        mSuspended = true;
}

void KestAppBase::SetRendererFlag(bool flag)
{
    if (mDDInterface && mDDInterface->Renderer)
        mDDInterface->Renderer->SetClearOnBeginScene(flag);
}

bool KestAppBase::Is3DRendererReady() const
{
    const Kest::DisplayTester* tester = mDDInterface ? mDDInterface->Tester.get() : nullptr;
    return tester != nullptr && !tester->HasFailureReason();
}

bool KestAppBase::Is3DRendererFullyReady() const
{
    return Is3DRendererReady() && !mDDInterface->Tester->HasWarning();
}

int KestAppBase::GetVideoMemory() const
{
    if (!mDDInterface || !mDDInterface->DirectDraw)
        return 0;
    std::uint32_t total = 0;
    std::uint32_t available = 0;
    if (mDDInterface->DirectDraw->GetAvailableVidMem(Platform::DDSCAPS_VIDEOMEMORY, &total, &available) < 0)
        return 0;
    return static_cast<int>(total);
}
