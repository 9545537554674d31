// The main window and its queued messages: placement, coalescing in the queue, Alt+Enter and Alt+F4,
// input reaching the widget manager, focus changes, maximising; the cursor of each kind.

#include "framework/app/window_place.hpp"
#include "framework/graphics/memory_image.hpp"
#include "platform/d3d7.hpp"
#include "platform/ui.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/gl_required.hpp"

#include <algorithm>
#include <limits>

namespace Kest
{
void PrintTo(const WindowPlace& place, std::ostream* out)
{
    *out << place.x << "," << place.y;
}
} // namespace Kest

namespace AppTest
{
namespace
{

using namespace Platform;

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class WindowTest : public AppFixture
{
protected:
    WindowMessage Message(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
    {
        return WindowMessage{mApp->GetMainWindow(), message, wParam, lParam};
    }
};

TEST_F(WindowTest, WindowedWindowIsCentredInTheWorkArea)
{
    TestApp& app = StartedApp();
    int x = 0;
    int y = 0;
    ASSERT_TRUE(GetWindowPosition(app.GetMainWindow(), x, y));
    // 1280 x 1024 desktop: x = (1280 - 640) / 2, y = trunc(0.382 x (1024 - 480)).
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 207);
    EXPECT_TRUE(app.Private().mIsPhysWindowed);
    EXPECT_FALSE(app.Private().mFullScreenForced);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetWindowClientSize(app.GetMainWindow(), width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(WindowTest, RememberedPositionIsKeptInsideTheWorkArea)
{
    struct Case
    {
        int preferredX, preferredY, x, y;
    };
    const Case cases[] = {
        {100, 50, 100, 50},    // inside: kept
        {-300, -20, 4, 4},     // left of or above the work area: its edge + 4
        {2000, 900, 636, 540}, // would reach right/bottom - 4: moved back by that margin
        {636, 540, 636, 540},  // ends exactly at right/bottom - 4: the same place
        {635, 539, 635, 539},  // one pixel further in
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.preferredX << "," << c.preferredY);
        TestApp& app = MakeApp();
        app.Private().mPreferredX = c.preferredX;
        app.Private().mPreferredY = c.preferredY;
        app.Init();
        int x = 0;
        int y = 0;
        ASSERT_TRUE(GetWindowPosition(app.GetMainWindow(), x, y));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        mApp.reset();
    }
}

// Where the frame of a 640 x 480 window goes: 642 x 501 with a window manager's frame (1 px edges and a 20 px
// title bar). The remembered place is the frame's corner.
TEST(MainWindowPlaceTest, KeptInsideTheWorkAreaWithItsFrame)
{
    struct Case
    {
        const char* what;
        int preferredX, preferredY, width, height;
        DesktopRect work;
        Kest::WindowPlace place;
    };
    const DesktopRect screen{0, 0, 1280, 1024};
    const DesktopRect panels{0, 30, 1280, 994}; // a panel above and one below
    const DesktopRect right{1280, 0, 2560, 1024};
    const DesktopRect none{};
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    const Case cases[] = {
        {"inside: where it was left", 449, 119, 642, 501, screen, {449, 119}},
        {"its frame would reach right/bottom - 4: moved in", 636, 540, 642, 501, screen, {634, 519}},
        {"without a frame the same place fits", 636, 540, 640, 480, screen, {636, 540}},
        {"left of and above: the edges + 4", -300, -20, 642, 501, screen, {4, 4}},
        {"under the top panel", 100, 10, 642, 501, panels, {100, 34}},
        {"over the bottom panel", 100, 600, 642, 501, panels, {100, 489}},
        {"on a work area right of the origin", 100, 100, 642, 501, right, {1284, 100}},
        {"off the screen right and below", 5000, 4000, 642, 501, screen, {634, 519}},
        {"off the screen left and above", -5000, -4000, 642, 501, screen, {4, 4}},
        {"the largest settings value", most, most, 642, 501, screen, {634, 519}},
        {"the smallest settings value", least, least, 642, 501, screen, {4, 4}},
        {"no place: centred with its frame, 38.2 % above", -1, -1, 642, 501, screen, {319, 199}},
        {"no place (only X says so)", -1, 700, 642, 501, screen, {319, 199}},
        {"no place on the panels' work area", -1, -1, 640, 480, panels, {320, 214}},
        {"no work area known: where it was left", 5000, -40, 642, 501, none, {5000, -40}},
        {"no work area known and no place", -1, -1, 642, 501, none, {64, 64}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Kest::PlaceMainWindow(c.preferredX, c.preferredY, c.width, c.height, c.work), c.place);
    }
}

// A window manager that frames each window when it first shows it (1 px edges, a 20 px title bar), putting the
// frame's corner where the window was asked to be.
class FramedWindowTest : public WindowTest
{
protected:
    FramedWindowTest() { SetHeadlessWindowFrame(FrameExtents{1, 20, 1, 1}); }
    ~FramedWindowTest() override { SetHeadlessWindowFrame(FrameExtents{}); }

    // A start with this remembered place, up to the window shown and its messages handled.
    TestApp& StartAt(int preferredX, int preferredY)
    {
        mApp.reset();
        TestApp& app = MakeApp();
        app.Private().mPreferredX = preferredX;
        app.Private().mPreferredY = preferredY;
        app.Init();
        app.Private().mLoopRunning = true;
        ShowAppWindow(app.GetMainWindow(), true);
        Drain();
        return app;
    }

    static Kest::WindowPlace FrameOf(WindowHandle window)
    {
        Kest::WindowPlace place{-999, -999};
        EXPECT_TRUE(GetWindowFramePosition(window, place.x, place.y));
        return place;
    }
};

// Five starts, the window moved by the player after the second: each opens exactly where the last one left it,
// its client area inside the frame, and remembers the frame's corner, not the client's.
TEST_F(FramedWindowTest, EachStartOpensWhereTheLastOneLeftIt)
{
    Kest::WindowPlace left{449, 119};
    for (int start = 0; start < 5; ++start)
    {
        SCOPED_TRACE(testing::Message() << "start " << start);
        TestApp& app = StartAt(left.x, left.y);
        const WindowHandle window = app.GetMainWindow();
        EXPECT_EQ(FrameOf(window), left);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(GetWindowPosition(window, x, y));
        EXPECT_EQ(x, left.x + 1);
        EXPECT_EQ(y, left.y + 20);
        EXPECT_EQ((Kest::WindowPlace{app.Private().mPreferredX, app.Private().mPreferredY}), left);
        if (start == 1)
        {
            SetWindowFramePosition(window, 300, 250);
            mSource->PushWindowEvent(window, InputKind::kMoved, 301, 270);
            Drain();
            left = Kest::WindowPlace{300, 250};
        }
        left = Kest::WindowPlace{app.Private().mPreferredX, app.Private().mPreferredY};
    }
    EXPECT_EQ(left, (Kest::WindowPlace{300, 250}));
}

// Once the frame is known its size counts: a place off the screen, or none, puts the whole frame inside the work
// area, or in its middle; a frame the window manager put elsewhere than asked (by its own rules) stays there.
TEST_F(FramedWindowTest, TheFrameIsPlacedAgainOnceItsSizeIsKnown)
{
    struct Case
    {
        const char* what;
        int preferredX, preferredY;
        Kest::WindowPlace frame;
    };
    const Case cases[] = {
        {"off the screen", 5000, 4000, {634, 519}},
        {"reaching the bottom edge with its frame", 100, 540, {100, 519}},
        {"centred", -1, -1, {319, 199}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestApp& app = StartAt(c.preferredX, c.preferredY);
        EXPECT_EQ(FrameOf(app.GetMainWindow()), c.frame);
        EXPECT_EQ((Kest::WindowPlace{app.Private().mPreferredX, app.Private().mPreferredY}), c.frame);
    }

    TestApp& app = MakeApp();
    app.Private().mPreferredX = 100;
    app.Private().mPreferredY = 540;
    app.Init();
    app.Private().mLoopRunning = true;
    SetWindowPosition(app.GetMainWindow(), 20, 30); // where the window manager's rules put it
    ShowAppWindow(app.GetMainWindow(), true);
    Drain();
    EXPECT_EQ(FrameOf(app.GetMainWindow()), (Kest::WindowPlace{20, 30}));
    EXPECT_EQ((Kest::WindowPlace{app.Private().mPreferredX, app.Private().mPreferredY}), (Kest::WindowPlace{20, 30}));
}

// Back from full screen the frame goes back to the remembered place.
TEST_F(FramedWindowTest, BackFromFullScreenTheFrameIsWhereItWasLeft)
{
    TestApp& app = StartAt(449, 119);
    app.SetWindowed(false);
    Drain();
    app.SetWindowed(true);
    Drain();
    EXPECT_EQ(FrameOf(app.GetMainWindow()), (Kest::WindowPlace{449, 119}));
    EXPECT_EQ((Kest::WindowPlace{app.Private().mPreferredX, app.Private().mPreferredY}), (Kest::WindowPlace{449, 119}));
}

class ExactDesktopTest : public WindowTest
{
public:
    ExactDesktopTest()
    {
        mDisplay.desktopWidth = 800;
        mDisplay.desktopHeight = 600;
    }
};

TEST_F(ExactDesktopTest, LogicalSizeOfTheWholeDesktopStartsFullScreen)
{
    TestApp& app = MakeApp();
    app.mWidth = 800;
    app.mHeight = 600;
    app.Init();
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
    EXPECT_TRUE(app.Private().mFullScreenForced);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(GetWindowPosition(app.GetMainWindow(), x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Forced full screen: Alt+Enter cannot leave it and the key goes on to the widgets.
    app.BlockAltEnterToggle(false);
    mSource->PushKey(app.GetMainWindow(), VK_MENU, true, kModAlt);
    mSource->PushKey(app.GetMainWindow(), VK_RETURN, true, kModAlt);
    Drain();
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_TRUE(Contains(app.Manager().calls, "key 13"));
}

TEST_F(WindowTest, FullScreenStartCoversTheScreenAtTheOrigin)
{
    TestApp& app = StartedApp(false);
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
    EXPECT_FALSE(app.Private().mFullScreenForced);
    ASSERT_NE(app.mDDInterface, nullptr);
    EXPECT_FALSE(app.mDDInterface->IsWindowed);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(GetWindowPosition(app.GetMainWindow(), x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_NE(app.Manager().screen_image, nullptr);
}

// A 4:3 game on a 16:9 desktop, where the display scales the picture into a wider area: the widgets draw
// into the draw buffer with the logical screen centred in it (its size less the draw buffer's, halved),
// and a click on the picture reaches the point of the picture under it.
class WideDesktopTest : public WindowTest
{
public:
    WideDesktopTest()
    {
        mDisplay.desktopWidth = 1280;
        mDisplay.desktopHeight = 720;
    }
};

TEST_F(WideDesktopTest, WidgetsFillThePictureAndClicksLandWhereTheyPoint)
{
    struct Click
    {
        int windowX, windowY, appX, appY;
    };
    struct Case
    {
        const char* name;
        bool windowed;
        bool threeD;
        bool widen;
        Kest::Rect presentation; // where the draw buffer lands in the window
        Kest::Rect screen;       // the application's screen rectangle in the draw buffer
        std::vector<Click> clicks;
    };
    const Case cases[] = {
        // The window widened to 16:9 around the picture, shown at its own size (first: where no GL context
        // can be made the test is reported skipped at the 3-D cases).
        {"windowed, aspect enforced",
         true,
         false,
         false,
         Kest::Rect(106, 0, 640, 480),
         Kest::Rect(0, 0, 640, 480),
         {{106, 0, 0, 0}, {426, 240, 320, 240}, {745, 479, 639, 479}}},
        // Scaled to the screen height (960 x 720) and centred between black bars.
        {"full screen, 3-D",
         false,
         true,
         false,
         Kest::Rect(160, 0, 960, 720),
         Kest::Rect(0, 0, 640, 480),
         {{160, 0, 0, 0}, {640, 360, 320, 240}, {1119, 719, 639, 479}}},
        // The draw buffer widened to 16:9 (853 x 480) fills the screen; the logical screen is its middle.
        {"full screen, 3-D, widened draw buffer",
         false,
         true,
         true,
         Kest::Rect(0, 0, 1280, 720),
         Kest::Rect(-106, 0, 853, 480),
         {{0, 0, -106, 0}, {640, 360, 320, 240}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestApp& app = MakeApp(c.windowed);
        app.mEnforceAspect = c.windowed;
        app.mTargetAspect = Kest::AspectRatio(16, 9);
        app.mWidenDrawBuffer = c.widen;
        app.Init();
        app.Private().mLoopRunning = true;
        if (c.threeD)
        {
            Platform::DeviceIdentifier adapter;
            PW_SKIP_WITHOUT_GL(Platform::GetGLAdapterIdentity(adapter),
                               "no GL context can be made here, so no 3-D display: the 3-D cases are left out");
            // Where GL works the display starts in 3-D; a fall back to 2-D here is a fault, not a skip.
            app.SetHardwareAcceleration(true, true);
            ASSERT_TRUE(app.Is3DAccelerated()) << app.mDDInterface->ErrorText;
        }
        ASSERT_NE(app.mDDInterface, nullptr);
        EXPECT_EQ(app.mDDInterface->PresentationRect, c.presentation);
        EXPECT_EQ(app.mScreenRect, c.screen);
        EXPECT_EQ(app.Manager().app_rect, c.screen);
        const WindowHandle window = app.GetMainWindow();
        std::vector<std::string> expected;
        for (const Click& click : c.clicks)
        {
            mSource->PushMouseButton(window, MouseButton::kLeft, true, click.windowX, click.windowY);
            mSource->PushMouseButton(window, MouseButton::kLeft, false, click.windowX, click.windowY);
            expected.push_back("down " + std::to_string(click.appX) + " " + std::to_string(click.appY) + " 1");
        }
        Drain();
        std::vector<std::string> downs;
        for (const std::string& call : app.Manager().calls)
            if (call.rfind("down", 0) == 0)
                downs.push_back(call);
        EXPECT_EQ(downs, expected);
        mApp.reset();
    }
}

TEST_F(WindowTest, TimerMessagesCoalesceWhileTheLoopIsBusy)
{
    TestApp& app = StartedApp();
    app.Private().mMessageQueue.clear();
    for (int i = 0; i < 5; ++i)
        app.WindowProc(Message(WM_TIMER, KestAppBase::kWindowTimerId));
    EXPECT_EQ(app.Private().mMessageQueue.size(), 1u);
    // A timer behind another message is queued again.
    app.WindowProc(Message(WM_KEYDOWN, 'A'));
    app.WindowProc(Message(WM_TIMER, KestAppBase::kWindowTimerId));
    app.WindowProc(Message(WM_TIMER, KestAppBase::kWindowTimerId));
    EXPECT_EQ(app.Private().mMessageQueue.size(), 3u);
}

TEST_F(WindowTest, OneDisplayChangeOfEitherKindIsQueued)
{
    TestApp& app = StartedApp();
    app.Private().mMessageQueue.clear();
    app.WindowProc(Message(WM_DISPLAYCHANGE));
    app.WindowProc(Message(WM_KEYDOWN, 'A'));
    app.WindowProc(Message(WM_SYSCOLORCHANGE));
    app.WindowProc(Message(WM_DISPLAYCHANGE));
    EXPECT_EQ(app.Private().mMessageQueue.size(), 2u);
}

TEST_F(WindowTest, NothingIsQueuedAfterClose)
{
    TestApp& app = StartedApp();
    app.Private().mMessageQueue.clear();
    app.WindowProc(Message(WM_KEYDOWN, 'A'));
    EXPECT_EQ(app.WindowProc(Message(WM_CLOSE)), 0);
    EXPECT_TRUE(Contains(app.events, "close-requested"));
    app.WindowProc(Message(WM_KEYDOWN, 'B'));
    app.WindowProc(Message(WM_TIMER, KestAppBase::kWindowTimerId));
    app.WindowProc(Message(WM_CLOSE));
    ASSERT_EQ(app.Private().mMessageQueue.size(), 2u);
    EXPECT_EQ(app.Private().mMessageQueue.back().message, WM_CLOSE);
    // The window stays until the close is handled; then the loop ends and the key never arrives.
    EXPECT_NE(app.GetMainWindow(), nullptr);
    app.HandleQueuedMessages(false);
    EXPECT_TRUE(app.Private().mShutdown);
    EXPECT_TRUE(Contains(app.Manager().calls, "key 65"));
    EXPECT_FALSE(Contains(app.Manager().calls, "key 66"));
    EXPECT_FALSE(app.LoopStep());
}

TEST_F(WindowTest, AltEnterTogglesFullScreenUnlessBlocked)
{
    TestApp& app = StartedApp();
    const WindowHandle windowed = app.GetMainWindow();

    // Blocked (the default until the game's screen exists): the keys are cleared and go no further.
    mSource->PushKey(windowed, VK_MENU, true, kModAlt);
    mSource->PushKey(windowed, VK_RETURN, true, kModAlt);
    Drain();
    EXPECT_TRUE(app.Private().mIsWindowed);
    EXPECT_FALSE(Contains(app.Manager().calls, "key 13"));
    EXPECT_FALSE(app.Manager().key_down[VK_MENU]);
    EXPECT_FALSE(app.Private().mAltDown);

    app.BlockAltEnterToggle(false);
    mSource->PushKey(windowed, VK_MENU, true, kModAlt);
    mSource->PushKey(windowed, VK_RETURN, true, kModAlt);
    Drain();
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
    EXPECT_FALSE(app.mDDInterface->IsWindowed);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(GetWindowPosition(app.GetMainWindow(), x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_NE(app.Manager().screen_image, nullptr);
    EXPECT_FALSE(Contains(app.Manager().calls, "key 13"));

    mSource->PushKey(app.GetMainWindow(), VK_RETURN, true, kModAlt);
    Drain();
    EXPECT_TRUE(app.Private().mIsWindowed);
    EXPECT_TRUE(app.Private().mIsPhysWindowed);
    EXPECT_TRUE(app.mDDInterface->IsWindowed);
}

TEST_F(WindowTest, AltF4ClosesThroughTheSystemAndOtherSystemKeysStop)
{
    TestApp& app = StartedApp();
    const WindowHandle window = app.GetMainWindow();
    mSource->PushKey(window, VK_MENU, true, kModAlt);
    mSource->PushKey(window, 'X', true, kModAlt);
    Drain();
    EXPECT_FALSE(app.Private().mShutdown);
    EXPECT_TRUE(Contains(app.Manager().calls, "key 88"));

    mSource->PushKey(window, VK_F4, true, kModAlt);
    Drain();
    EXPECT_TRUE(Contains(app.events, "close-requested"));
    EXPECT_TRUE(app.Private().mShutdown);
}

TEST_F(WindowTest, KeysAndCharactersReachTheWidgetManager)
{
    TestApp& app = StartedApp();
    const WindowHandle window = app.GetMainWindow();
    mSource->PushKeyPress(window, 'A');
    mSource->PushText(window, "a\xC3\xA9");
    mSource->PushKeyPress(window, VK_RETURN);
    mSource->PushKey(window, VK_CONTROL, true, kModControl);
    mSource->PushKey(window, 'C', true, kModControl);
    Drain();
    const std::vector<std::string> expected = {"key 65",  "keyup 65", "char 97", "char 233", "key 13",
                                               "char 13", "keyup 13", "key 17",  "key 67",   "char 3"};
    std::vector<std::string> keys;
    for (const std::string& call : app.Manager().calls)
        if (call.rfind("key", 0) == 0 || call.rfind("char", 0) == 0)
            keys.push_back(call);
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(app.Private().mCtrlDown);
    EXPECT_TRUE(app.Manager().key_down[VK_CONTROL]);
    app.ClearKeyStates();
    EXPECT_FALSE(app.Private().mCtrlDown);
    EXPECT_FALSE(app.Manager().key_down[VK_CONTROL]);
}

TEST_F(WindowTest, MouseClicksBecomeClickCodesWithCaptureAndFlags)
{
    TestApp& app = StartedApp();
    const WindowHandle window = app.GetMainWindow();
    mSource->PushMouseMove(window, 30, 40);
    mSource->PushMouseButton(window, MouseButton::kLeft, true, 30, 40);
    Drain();
    EXPECT_EQ(mSource->GetCaptureWindow(), window);
    EXPECT_TRUE(app.TakeMousePressedFlag());
    EXPECT_FALSE(app.TakeMousePressedFlag());
    EXPECT_TRUE(app.Private().mMouseIn);

    mSource->PushMouseButton(window, MouseButton::kRight, true, 31, 41);
    mSource->PushMouseButton(window, MouseButton::kLeft, false, 32, 42);
    Drain();
    // The right button still holds the mouse.
    EXPECT_EQ(mSource->GetCaptureWindow(), window);
    mSource->PushMouseButton(window, MouseButton::kRight, false, 33, 43);
    mSource->PushMouseButton(window, MouseButton::kRight, true, 33, 43, 2);
    mSource->PushMouseButton(window, MouseButton::kRight, false, 33, 43);
    mSource->PushMouseButton(window, MouseButton::kLeft, true, 5, 6, 2);
    mSource->PushMouseButton(window, MouseButton::kMiddle, true, 7, 8);
    mSource->Push(InputEvent{InputKind::kMouseWheel, window, 0, false, 0, "", 7, 8, MouseButton::kLeft, 1, -2, 0});
    Drain();
    EXPECT_TRUE(app.TakeMouseReleasedFlag());

    std::vector<std::string> mouse;
    for (const std::string& call : app.Manager().calls)
        if (call.rfind("down", 0) == 0 || call.rfind("up", 0) == 0 || call.rfind("wheel", 0) == 0)
            mouse.push_back(call);
    const std::vector<std::string> expected = {"down 30 40 1", "down 31 41 -1", "up 32 42 1",
                                               "up 33 43 -1",  "down 33 43 -2", "up 33 43 -1",
                                               "down 5 6 2",   "down 7 8 3",    "wheel -2"};
    EXPECT_EQ(mouse, expected);
    EXPECT_EQ(app.Manager().held_buttons, 1 | 4);
}

TEST_F(WindowTest, PointerLeavingIsNoticedOnTheTimer)
{
    TestApp& app = StartedApp();
    const WindowHandle window = app.GetMainWindow();
    mSource->PushMouseMove(window, 10, 10);
    Drain();
    ASSERT_TRUE(app.Private().mMouseIn);
    mSource->PushWindowEvent(window, InputKind::kMouseLeave);
    gNow += 20;
    Drain();
    EXPECT_FALSE(app.Private().mMouseIn);
    EXPECT_TRUE(Contains(app.Manager().calls, "exit"));
}

TEST_F(WindowTest, FocusAndMinimiseReachTheGameAndTheWidgets)
{
    TestApp& app = StartedApp();
    const WindowHandle window = app.GetMainWindow();
    ShowAppWindow(window, true);
    Drain();
    ASSERT_TRUE(app.Private().mHasFocus);
    app.events.clear();
    app.Manager().calls.clear();

    mSource->PushKey(window, 'Q', true);
    mSource->PushWindowEvent(window, InputKind::kFocusLost);
    Drain();
    EXPECT_FALSE(app.Private().mHasFocus);
    EXPECT_EQ(app.events, std::vector<std::string>{"inactive"});
    // Losing the focus releases the held key towards the widgets.
    EXPECT_TRUE(Contains(app.Manager().calls, "keyup 81"));

    mSource->PushWindowEvent(window, InputKind::kFocusGained);
    Drain();
    EXPECT_TRUE(app.Private().mHasFocus);
    mSource->PushWindowEvent(window, InputKind::kMinimized);
    Drain();
    EXPECT_TRUE(app.Private().mMinimized);
    EXPECT_FALSE(app.Private().mHasFocus);
    // Minimised: no update pass reaches the widgets.
    const int passes = app.Manager().update_count;
    app.DoUpdate();
    EXPECT_EQ(app.Manager().update_count, passes);
    mSource->PushWindowEvent(window, InputKind::kRestored, 640, 480);
    Drain();
    EXPECT_FALSE(app.Private().mMinimized);
    EXPECT_TRUE(app.Private().mHasFocus);
    EXPECT_EQ(app.events, (std::vector<std::string>{"inactive", "active", "inactive", "active"}));
}

TEST_F(WindowTest, MaximisingSwitchesToFullScreen)
{
    TestApp& app = StartedApp();
    mSource->PushWindowEvent(app.GetMainWindow(), InputKind::kMaximized, 1280, 1000);
    Drain();
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
}

TEST_F(WindowTest, DraggingTheFrameResetsTheBacklog)
{
    TestApp& app = StartedApp();
    app.GiveBacklog(150.0);
    app.WindowProc(Message(WM_NCLBUTTONDOWN));
    EXPECT_EQ(app.Pacer().Backlog(), 0.0);
    EXPECT_EQ(app.Pacer().LastBacklogTime(), gNow);
}

// What each present hands the backend: whether it went whole (the window lost its picture) and whether it
// told the changes since the last one.
class StillScreenTest : public AppFixture
{
protected:
    struct Seen
    {
        bool whole;
        bool told;
        bool operator==(const Seen&) const = default;
    };

    StillScreenTest()
    {
        mDisplay.watchPresents = [this](const PresentedFrame& frame) {
            presents.push_back({frame.whole, frame.changes != nullptr});
        };
    }

    static int AnswerOk(const std::string&, const std::string&, unsigned) { return kIdOk; }

    std::vector<Seen> presents;
};

// A still screen presents nothing. Uncovered, its window is presented again at once and whole, without a frame
// being drawn, told where the frame changed (nowhere) so that nothing searches it; after a box of the program's shown
// over it, the next present goes whole too. In both window modes.
TEST_F(StillScreenTest, AWindowThatLostItsPictureIsPresentedWholeWithoutDrawing)
{
    for (const bool windowed : {true, false})
    {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        TestApp& app = StartedApp(windowed);
        app.animate = false;
        app.RunFor(3000);
        presents.clear();
        app.RunFor(2500);
        EXPECT_TRUE(presents.empty()) << "a still screen";

        const int draws = app.Private().mDrawCount.load();
        mSource->PushWindowEvent(app.GetMainWindow(), InputKind::kExposed);
        Drain();
        EXPECT_EQ(presents, (std::vector<Seen>{{true, true}})) << "uncovered";
        EXPECT_EQ(app.Private().mDrawCount.load(), draws) << "presented as it was, not drawn again";

        presents.clear();
        SetMessageBoxHandler(&AnswerOk);
        EXPECT_EQ(app.ShowMessageBox("The level can't be played.", "Test Window", 0x30), kIdOk);
        SetMessageBoxHandler(nullptr);
        app.RunFor(2500);
        EXPECT_EQ(presents, (std::vector<Seen>{{true, true}})) << "a box closed over it";
        mApp.reset();
    }
}

TEST_F(WindowTest, SystemCharactersAndCommands)
{
    TestApp& app = StartedApp();
    EXPECT_TRUE(app.SwallowsSystemChar('\r'));
    EXPECT_TRUE(app.SwallowsSystemChar('r'));
    EXPECT_TRUE(app.SwallowsSystemChar('R'));
    EXPECT_FALSE(app.SwallowsSystemChar('x'));
    // Before the loading hand-over the monitor may not power down nor the screen saver start.
    app.Private().mLoadingHandedOver = false;
    EXPECT_EQ(app.WindowProc(Message(WM_SYSCOMMAND, SC_MONITORPOWER)), 0);
    EXPECT_EQ(app.Private().mLastMonitorPowerTime, gNow);
    // A queued message is refused while a system box is up.
    app.Private().mMessageQueue.clear();
    app.mInSystemDialog = true;
    app.WindowProc(Message(WM_KEYDOWN, 'A'));
    EXPECT_TRUE(app.Private().mMessageQueue.empty());
}

TEST_F(WindowTest, ScreenSaverModeClosesOnInput)
{
    TestApp& app = MakeApp();
    app.Private().mScreenSaverMode = true;
    app.Init();
    app.Private().mLoopRunning = true;
    EXPECT_EQ(app.GetCursorKind(), 11);
    const WindowHandle window = app.GetMainWindow();
    // The first few pointer moves are the pointer settling; they are swallowed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app.WindowProc(WindowMessage{window, WM_MOUSEMOVE, 0, MakeMouseLParam(i, i)}), 0);
    EXPECT_FALSE(app.Private().mShutdown);
    app.WindowProc(WindowMessage{window, WM_KEYDOWN, 'A', 0});
    Drain();
    EXPECT_TRUE(app.Private().mShutdown);
}

// --- Cursors ---------------------------------------------------------------------------------------------

class CursorTest : public WindowTest
{
protected:
    // The app with the pointer over its window, as the first mouse message leaves it.
    TestApp& PointerInApp()
    {
        TestApp& app = StartedApp();
        app.Private().mMouseIn = true;
        return app;
    }

    static bool ShowsSystemCursor(SystemCursor kind)
    {
        return IsCursorShown() && GetCurrentCursor() == GetSystemCursor(kind);
    }
};

TEST_F(CursorTest, EachKindShowsItsSystemCursor)
{
    TestApp& app = PointerInApp();
    const SystemCursor table[] = {
        SystemCursor::kArrow,
        SystemCursor::kArrow /* hand */,
        SystemCursor::kArrow /* drag */,
        SystemCursor::kIBeam,
        SystemCursor::kNo,
        SystemCursor::kSizeAll,
        SystemCursor::kSizeNESW,
        SystemCursor::kSizeNS,
        SystemCursor::kSizeNWSE,
        SystemCursor::kSizeWE,
        SystemCursor::kWait,
    };
    for (int kind : {0, 3, 4, 5, 6, 7, 8, 9, 10, 13, -1, 100})
    {
        SCOPED_TRACE(kind);
        SetCursor(GetSystemCursor(SystemCursor::kWait));
        app.SetCursorKind(kind);
        EXPECT_EQ(app.GetCursorKind(), kind);
        const SystemCursor expected = kind >= 0 && kind <= 10 ? table[kind] : SystemCursor::kArrow;
        EXPECT_TRUE(ShowsSystemCursor(expected));
        EXPECT_TRUE(app.GetCursorState().IsSystemCursorShown());
    }

    // The two built-in cursors, 32 x 32 with their hot spots.
    struct Made
    {
        int kind, hotX, hotY;
    };
    for (const Made& made : {Made{1, 11, 4}, Made{2, 15, 10}})
    {
        SCOPED_TRACE(made.kind);
        app.SetCursorKind(made.kind);
        EXPECT_TRUE(IsCursorShown());
        CursorInfo info;
        ASSERT_TRUE(GetCursorInfo(GetCurrentCursor(), info));
        EXPECT_FALSE(info.isSystem);
        EXPECT_EQ(info.width, 32);
        EXPECT_EQ(info.height, 32);
        EXPECT_EQ(info.hotX, made.hotX);
        EXPECT_EQ(info.hotY, made.hotY);
    }

    // 11 and 12 without an image: no cursor at all, still a system (not drawn) one.
    for (int kind : {11, 12})
    {
        SCOPED_TRACE(kind);
        app.SetCursorKind(kind);
        EXPECT_FALSE(IsCursorShown());
        EXPECT_TRUE(app.GetCursorState().IsSystemCursorShown());
    }
}

TEST_F(CursorTest, CustomImagesAreDrawnWhenEnabledOrForKind12)
{
    TestApp& app = PointerInApp();
    Kest::MemoryImage hand;
    Kest::MemoryImage blank;
    hand.Create(16, 16);
    blank.Create(8, 8);
    app.SetCursorImage(1, &hand);
    app.SetCursorImage(12, &blank);
    app.SetCursorImage(13, &blank); // past the last kind: ignored
    app.SetCursorImage(-1, &blank); // before the first: ignored too, nothing is written outside the table
    EXPECT_EQ(app.GetCursorState().GetImage(1), &hand);
    EXPECT_EQ(app.GetCursorState().GetImage(0), nullptr);

    // Custom cursors off: kind 1 keeps the built-in hand.
    app.SetCursorKind(1);
    EXPECT_EQ(GetCurrentCursor(), app.GetCursorState().GetHandCursor());
    EXPECT_TRUE(IsCursorShown());
    EXPECT_EQ(app.mDDInterface->CursorImage, nullptr);

    // On: the display draws the image and the system cursor hides.
    app.Private().mForcePresent = false;
    app.EnableCustomCursors(true);
    EXPECT_EQ(app.mDDInterface->CursorImage, &hand);
    EXPECT_FALSE(IsCursorShown());
    EXPECT_FALSE(app.GetCursorState().IsSystemCursorShown());
    EXPECT_TRUE(app.Private().mForcePresent) << "a changed drawn cursor must be presented";

    // A kind without an image goes back to its system cursor and takes the image away.
    app.Private().mForcePresent = false;
    app.SetCursorKind(3);
    EXPECT_EQ(app.mDDInterface->CursorImage, nullptr);
    EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kIBeam));
    EXPECT_TRUE(app.GetCursorState().IsSystemCursorShown());
    EXPECT_TRUE(app.Private().mForcePresent);

    // Kind 12's image is drawn even with custom cursors off.
    app.EnableCustomCursors(false);
    app.SetCursorKind(12);
    EXPECT_EQ(app.mDDInterface->CursorImage, &blank);
    EXPECT_FALSE(IsCursorShown());
    EXPECT_FALSE(app.GetCursorState().IsSystemCursorShown());

    // A custom system cursor stands in for every kind that draws no image.
    CursorHandle custom = GetSystemCursor(SystemCursor::kSizeAll);
    app.GetCursorState().SetCustomCursor(custom);
    for (int kind : {0, 1, 4, 11})
    {
        SCOPED_TRACE(kind);
        app.SetCursorKind(kind);
        EXPECT_EQ(GetCurrentCursor(), custom);
        EXPECT_TRUE(IsCursorShown());
    }
    app.GetCursorState().SetCustomCursor(nullptr);
    app.GetCursorState().ClearImages(); // the images go before the application
}

TEST_F(CursorTest, HiddenWindowOrPointerOutsideShowTheArrow)
{
    TestApp& app = PointerInApp();
    Kest::MemoryImage image;
    image.Create(8, 8);
    app.SetCursorImage(4, &image);
    app.EnableCustomCursors(true);
    app.SetCursorKind(4);
    ASSERT_EQ(app.mDDInterface->CursorImage, &image);

    app.Private().mMouseIn = false;
    app.RefreshCursor();
    EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kArrow));
    EXPECT_TRUE(app.GetCursorState().IsSystemCursorShown());
    EXPECT_EQ(app.mDDInterface->CursorImage, nullptr) << "no drawn cursor left behind at the edge";

    app.Private().mMouseIn = true;
    app.SetCursorKind(10);
    ASSERT_TRUE(ShowsSystemCursor(SystemCursor::kWait));
    app.HideMainWindow();
    EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kArrow));
    app.GetCursorState().ClearImages();
}

// A system box is a window of its own, answered with the pointer off the picture while the loop waits: the drawn
// cursor leaves the screen before the box comes up, in both window modes, and comes back with the pointer.
TEST_F(CursorTest, ABoxTakesTheDrawnCursorOffTheScreenUntilThePointerComesBack)
{
    static TestApp* boxed = nullptr;
    static bool drawnAtTheBox = true;
    static int presentsBeforeTheBox = 0;
    for (const bool windowed : {true, false})
    {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        TestApp& app = StartedApp(windowed);
        // Registered with the application, the image goes first.
        auto image = std::make_unique<Kest::MemoryImage>();
        image->Create(8, 8);
        app.Private().mMouseIn = true;
        app.SetCursorImage(0, image.get());
        app.EnableCustomCursors(true);
        app.SetCursorKind(0);
        ASSERT_EQ(app.mDDInterface->CursorImage, image.get());

        boxed = &app;
        const int presents = app.Private().mPresentCount;
        SetMessageBoxHandler(
            [](const std::string&, const std::string&, unsigned)
            {
                drawnAtTheBox = boxed->mDDInterface->CursorImage != nullptr || boxed->Private().mMouseIn;
                presentsBeforeTheBox = boxed->Private().mPresentCount;
                return static_cast<int>(kIdOk);
            });
        EXPECT_EQ(app.ShowMessageBox("The level can't be played.", "Test Window", 0x30), kIdOk);
        SetMessageBoxHandler(nullptr);
        EXPECT_FALSE(drawnAtTheBox) << "the drawn cursor stays under the box";
        EXPECT_GT(presentsBeforeTheBox, presents) << "the screen without the cursor is shown before the box";
        EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kArrow));

        mSource->PushMouseMove(app.GetMainWindow(), 20, 30);
        Drain();
        EXPECT_EQ(app.mDDInterface->CursorImage, image.get()) << "back with the pointer";
        app.GetCursorState().ClearImages();
        image.reset();
        mApp.reset();
    }
}

TEST_F(CursorTest, DemoPlaybackForbidsThePointerOverThePicture)
{
    TestApp& app = PointerInApp();
    Kest::MemoryImage image;
    image.Create(8, 8);
    app.SetCursorImage(0, &image);
    app.Demo().SetPlaying(true);

    mSource->PushMouseMove(app.GetMainWindow(), 20, 30);
    std::vector<WindowMessage> ignored;
    mSource->Collect(ignored);
    app.RefreshCursor();
    EXPECT_EQ(app.mDDInterface->CursorImage, &image) << "playback draws the recorded cursor";
    EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kNo));
    EXPECT_FALSE(app.GetCursorState().IsSystemCursorShown());

    mSource->PushWindowEvent(app.GetMainWindow(), InputKind::kMouseLeave);
    mSource->Collect(ignored);
    app.RefreshCursor();
    EXPECT_TRUE(ShowsSystemCursor(SystemCursor::kArrow));
    app.Demo().SetPlaying(false);
    app.SetCursorImage(0, nullptr);
    EXPECT_EQ(app.mDDInterface->CursorImage, nullptr);
}

TEST_F(CursorTest, NothingHappensWithoutADisplay)
{
    TestApp& app = MakeApp();
    app.Private().mMouseIn = true;
    SetCursor(GetSystemCursor(SystemCursor::kWait));
    app.SetCursorKind(3);
    EXPECT_EQ(app.GetCursorKind(), 3);
    EXPECT_EQ(GetCurrentCursor(), GetSystemCursor(SystemCursor::kWait));
}

} // namespace
} // namespace AppTest
