// Window messages: the translation of input events into Windows message records, the key table, the
// pump's order and timers, the system's default handling, and the application windows on the null and
// SDL backends.

#include "platform/clock.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/window.hpp"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Platform;

// An arbitrary non-null handle value for the window under test; the tests only pass it into events
// and messages and compare it afterwards, so it must simply differ from nullptr and from the
// second handle used in the pump tests.
WindowHandle const kWindow = reinterpret_cast<WindowHandle>(0x1000);

// Wraps the out-parameter form of TranslateInputEvent so that a case can compare the whole list of
// messages that one event produces, including an empty list for events that yield nothing.
std::vector<WindowMessage> Translate(const InputEvent& event)
{
    std::vector<WindowMessage> out;
    TranslateInputEvent(event, out);
    return out;
}

// Builds a key event on kWindow; the key goes down or up depending on down, and modifiers and
// repeat default to none, so a plain Key('A', true) is an unmodified first press.
InputEvent Key(int vk, bool down, unsigned modifiers = 0, bool repeat = false)
{
    InputEvent e;
    e.kind = down ? InputKind::kKeyDown : InputKind::kKeyUp;
    e.window = kWindow;
    e.virtualKey = vk;
    e.modifiers = modifiers;
    e.repeat = repeat;
    return e;
}

// Builds a text event carrying UTF-8 bytes; the translation splits it into one character message
// per character it can represent.
InputEvent Text(const char* utf8, unsigned modifiers = 0)
{
    InputEvent e;
    e.kind = InputKind::kText;
    e.window = kWindow;
    e.text = utf8;
    e.modifiers = modifiers;
    return e;
}

// Reduces each message to its code and wParam so that a table can state the expected output
// compactly; the window and lParam are checked separately by the tests that need them.
std::vector<std::pair<std::uint32_t, std::uintptr_t>> Summary(const std::vector<WindowMessage>& messages)
{
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> out;
    for (const WindowMessage& m : messages)
        out.emplace_back(m.message, m.wParam);
    return out;
}

using Summaries = std::vector<std::pair<std::uint32_t, std::uintptr_t>>;

// Each key press yields its key message, followed by the character message the system would derive
// from it, if there is one; with Alt the key and character messages become their SYS forms.
TEST(InputTranslation, KeysBringTheCharactersTheSystemMakesFromThem)
{
    struct Case
    {
        const char* name;
        InputEvent event;
        Summaries expected;
    };
    // Control with a letter gives the letter's control code, its position in the alphabet counted
    // from one: C gives 3 and Z gives 26, with Shift changing nothing. Control with a digit gives
    // no character. Control changes Enter from 13 to 10 and Backspace from 8 to 127, but Tab stays
    // 9. F10 alone, Alt+F4 and Control+Alt with a letter give only a SYS key message. Text the
    // byte set cannot hold is dropped character by character, and malformed bytes are skipped, so
    // the readable letters around them still come through.
    const Case cases[] = {
        {"letter", Key('A', true), {{WM_KEYDOWN, 'A'}}},
        {"letter up", Key('A', false), {{WM_KEYUP, 'A'}}},
        {"enter", Key(VK_RETURN, true), {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}}},
        {"control enter", Key(VK_RETURN, true, kModControl), {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 10}}},
        {"backspace", Key(VK_BACK, true), {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}}},
        {"control backspace", Key(VK_BACK, true, kModControl), {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 127}}},
        {"tab", Key(VK_TAB, true), {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}}},
        {"control tab", Key(VK_TAB, true, kModControl), {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}}},
        {"escape", Key(VK_ESCAPE, true), {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}}},
        {"escape repeat", Key(VK_ESCAPE, true, 0, true), {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}}},
        {"control c", Key('C', true, kModControl), {{WM_KEYDOWN, 'C'}, {WM_CHAR, 3}}},
        {"control z", Key('Z', true, kModControl | kModShift), {{WM_KEYDOWN, 'Z'}, {WM_CHAR, 26}}},
        {"control digit", Key('1', true, kModControl), {{WM_KEYDOWN, '1'}}},
        {"shift", Key(VK_SHIFT, true, kModShift), {{WM_KEYDOWN, VK_SHIFT}}},
        {"alt itself", Key(VK_MENU, true, kModAlt), {{WM_SYSKEYDOWN, VK_MENU}}},
        {"alt released", Key(VK_MENU, false), {{WM_SYSKEYUP, VK_MENU}}},
        {"alt enter", Key(VK_RETURN, true, kModAlt), {{WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSCHAR, 13}}},
        {"alt f4", Key(VK_F4, true, kModAlt), {{WM_SYSKEYDOWN, VK_F4}}},
        {"alt letter up", Key('X', false, kModAlt), {{WM_SYSKEYUP, 'X'}}},
        {"f10", Key(VK_F10, true), {{WM_SYSKEYDOWN, VK_F10}}},
        {"control alt c (AltGr)", Key('C', true, kModControl | kModAlt), {{WM_SYSKEYDOWN, 'C'}}},
        {"unmapped key", Key(0, true), {}},
        {"text", Text("hi"), {{WM_CHAR, 'h'}, {WM_CHAR, 'i'}}},
        {"latin-1 text", Text("\xC3\xA9\xC3\xBF"), {{WM_CHAR, 0xE9}, {WM_CHAR, 0xFF}}},
        {"windows-1252 signs", Text("\xE2\x82\xAC\xE2\x80\x9C"), {{WM_CHAR, 0x80}, {WM_CHAR, 0x93}}},
        {"beyond the byte set",
         Text("a\xC4\x80"
              "b\xF0\x9F\x98\x80\xC2\x80"),
         {{WM_CHAR, 'a'}, {WM_CHAR, 'b'}}},
        {"broken utf-8",
         Text("\xC3"
              "x\x80y"),
         {{WM_CHAR, 'x'}, {WM_CHAR, 'y'}}},
        {"alt text", Text("r", kModAlt), {{WM_SYSCHAR, 'r'}}},
    };
    for (const Case& c : cases)
    {
        // Names the failing case in gtest's output, because every case goes through the same two
        // expectations.
        SCOPED_TRACE(c.name);
        const std::vector<WindowMessage> out = Translate(c.event);
        EXPECT_EQ(Summary(out), c.expected);
        // Every message, including each character split out of a text event, must carry the window
        // of the event it came from.
        for (const WindowMessage& m : out)
            EXPECT_EQ(m.window, kWindow);
    }
}

// The lParam follows the Windows key layout: a repeat count of 1 in the low word. A repeat sets
// bit 30, the previous key state. A release sets both bit 30 and bit 31, the transition state. Alt
// sets bit 29, the context code.
TEST(InputTranslation, KeyMessageParameters)
{
    const std::vector<WindowMessage> down = Translate(Key('A', true));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].lParam, 1);
    const std::vector<WindowMessage> repeat = Translate(Key('A', true, 0, true));
    EXPECT_EQ(repeat[0].lParam, 1 | (1 << 30));
    const std::vector<WindowMessage> up = Translate(Key('A', false));
    // This uses std::intptr_t shifts, because 1 << 31 would overflow a plain int.
    EXPECT_EQ(up[0].lParam, 1 | (std::intptr_t{1} << 30) | (std::intptr_t{1} << 31));
    const std::vector<WindowMessage> alt = Translate(Key(VK_F4, true, kModAlt));
    EXPECT_EQ(alt[0].lParam, 1 | (1 << 29));
}

// Mouse button messages pack the position into lParam as signed 16-bit words, and pack the held
// buttons and modifiers into wParam. Wheel, focus and window-state events each map to a single
// message, or to none.
TEST(InputTranslation, MouseAndWindowEvents)
{
    InputEvent e;
    e.window = kWindow;
    struct Case
    {
        const char* name;
        InputKind kind;
        MouseButton button;
        int clicks;
        std::uint32_t expected;
    };
    // The click count chooses the message by its parity. One or three clicks give a plain
    // button-down message, and two or four give the double-click message, so a triple click starts
    // a new pair.
    const Case clicks[] = {
        {"left", InputKind::kMouseDown, MouseButton::kLeft, 1, WM_LBUTTONDOWN},
        {"left double", InputKind::kMouseDown, MouseButton::kLeft, 2, WM_LBUTTONDBLCLK},
        {"left third", InputKind::kMouseDown, MouseButton::kLeft, 3, WM_LBUTTONDOWN},
        {"left fourth", InputKind::kMouseDown, MouseButton::kLeft, 4, WM_LBUTTONDBLCLK},
        {"left up", InputKind::kMouseUp, MouseButton::kLeft, 2, WM_LBUTTONUP},
        {"right", InputKind::kMouseDown, MouseButton::kRight, 1, WM_RBUTTONDOWN},
        {"right double", InputKind::kMouseDown, MouseButton::kRight, 2, WM_RBUTTONDBLCLK},
        {"right up", InputKind::kMouseUp, MouseButton::kRight, 1, WM_RBUTTONUP},
        {"middle", InputKind::kMouseDown, MouseButton::kMiddle, 1, WM_MBUTTONDOWN},
        {"middle double", InputKind::kMouseDown, MouseButton::kMiddle, 2, WM_MBUTTONDBLCLK},
        {"middle up", InputKind::kMouseUp, MouseButton::kMiddle, 1, WM_MBUTTONUP},
    };
    for (const Case& c : clicks)
    {
        SCOPED_TRACE(c.name);
        e.kind = c.kind;
        e.button = c.button;
        e.clicks = c.clicks;
        // A negative x and a y above 255 check that the low and high words of lParam each keep
        // their sign and their full 16-bit value.
        e.x = -5;
        e.y = 700;
        // wParam comes from the held buttons and the modifiers, not from the event's own button.
        // So the right and middle cases also expect MK_LBUTTON | MK_SHIFT.
        e.buttonsHeld = MK_LBUTTON;
        e.modifiers = kModShift;
        const std::vector<WindowMessage> out = Translate(e);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, c.expected);
        EXPECT_EQ(SignedLowWord(out[0].lParam), -5);
        EXPECT_EQ(SignedHighWord(out[0].lParam), 700);
        EXPECT_EQ(out[0].wParam, MK_LBUTTON | MK_SHIFT);
    }

    e = InputEvent{};
    e.window = kWindow;
    e.kind = InputKind::kMouseWheel;
    for (int notches : {1, -1, 3, -2})
    {
        e.wheel = notches;
        const std::vector<WindowMessage> out = Translate(e);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, WM_MOUSEWHEEL);
        // The wheel delta sits in wParam's high word as notches times WHEEL_DELTA. For example, -2
        // notches give -240.
        EXPECT_EQ(SignedHighWord(static_cast<std::intptr_t>(out[0].wParam)), notches * WHEEL_DELTA);
    }
    // Far more notches than the 16-bit word holds saturate instead of wrapping around.
    for (const auto& [notches, delta] :
         {std::pair{273, 32760}, std::pair{274, 32767}, std::pair{-274, -32768}, std::pair{INT_MAX, 32767},
          std::pair{INT_MIN, -32768}, std::pair{INT_MAX / 100, 32767}, std::pair{INT_MIN / 60, -32768}})
    {
        SCOPED_TRACE(notches);
        e.wheel = notches;
        const std::vector<WindowMessage> out = Translate(e);
        ASSERT_EQ(out.size(), 1u);
        // The clamp happens before the result goes into the 16-bit word. 273 notches give 32760,
        // which fits. 274 notches would be 32880, so they clamp to 32767, and -274 clamps to
        // -32768. INT_MAX / 100 times 120 would overflow an int, yet it still clamps to 32767.
        EXPECT_EQ(SignedHighWord(static_cast<std::intptr_t>(out[0].wParam)), delta);
    }
    e.wheel = 0;
    // A wheel event with no movement produces no message at all.
    EXPECT_TRUE(Translate(e).empty());

    // Focus changes become WM_ACTIVATEAPP with wParam 1 or 0. Minimize, maximize and restore
    // become WM_SIZE with the matching SIZE_ code. The pointer entering or leaving the window
    // yields no message.
    const std::pair<InputKind, Summaries> windowCases[] = {
        {InputKind::kFocusGained, {{WM_ACTIVATEAPP, 1}}},
        {InputKind::kFocusLost, {{WM_ACTIVATEAPP, 0}}},
        {InputKind::kMinimized, {{WM_SIZE, SIZE_MINIMIZED}}},
        {InputKind::kMaximized, {{WM_SIZE, SIZE_MAXIMIZED}}},
        {InputKind::kRestored, {{WM_SIZE, SIZE_RESTORED}}},
        {InputKind::kMoved, {{WM_MOVE, 0}}},
        {InputKind::kClose, {{WM_CLOSE, 0}}},
        {InputKind::kExposed, {{WM_PAINT, 0}}},
        {InputKind::kDisplayChanged, {{WM_DISPLAYCHANGE, 0}}},
        {InputKind::kMouseEnter, {}},
        {InputKind::kMouseLeave, {}},
    };
    for (const auto& [kind, expected] : windowCases)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        e = InputEvent{};
        e.kind = kind;
        e.window = kWindow;
        EXPECT_EQ(Summary(Translate(e)), expected);
    }
}

TEST(InputTranslation, KeyTableGivesWindowsCodes)
{
    // Key names map to Windows virtual-key codes. Lower-case "a" gives the same code as "A", and
    // left and right modifier keys collapse into the generic VK_SHIFT, VK_CONTROL and VK_MENU.
    // Keypad Enter shares VK_RETURN, and an unknown name gives 0, the same value the translation
    // test treats as an unmapped key.
    const std::pair<const char*, int> cases[] = {
        {"A", 'A'},
        {"a", 'A'},
        {"Z", 'Z'},
        {"0", '0'},
        {"9", '9'},
        {"Return", VK_RETURN},
        {"Escape", VK_ESCAPE},
        {"Backspace", VK_BACK},
        {"Tab", VK_TAB},
        {"Space", VK_SPACE},
        {"Left Shift", VK_SHIFT},
        {"Right Shift", VK_SHIFT},
        {"Left Ctrl", VK_CONTROL},
        {"Right Ctrl", VK_CONTROL},
        {"Left Alt", VK_MENU},
        {"Right Alt", VK_MENU},
        {"F1", VK_F1},
        {"F4", VK_F4},
        {"F10", VK_F10},
        {"F12", VK_F12},
        {"Left", VK_LEFT},
        {"Up", VK_UP},
        {"Right", VK_RIGHT},
        {"Down", VK_DOWN},
        {"Home", VK_HOME},
        {"End", VK_END},
        {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},
        {"Insert", VK_INSERT},
        {"Delete", VK_DELETE},
        {"CapsLock", VK_CAPITAL},
        {"Pause", VK_PAUSE},
        {"Keypad 0", VK_NUMPAD0},
        {"Keypad 5", VK_NUMPAD0 + 5},
        {"Keypad Enter", VK_RETURN},
        {"Keypad +", VK_ADD},
        {"Keypad -", VK_SUBTRACT},
        {"Keypad *", VK_MULTIPLY},
        {"Keypad /", VK_DIVIDE},
        {";", VK_OEM_1},
        {"=", VK_OEM_PLUS},
        {",", VK_OEM_COMMA},
        {"-", VK_OEM_MINUS},
        {".", VK_OEM_PERIOD},
        {"/", VK_OEM_2},
        {"`", VK_OEM_3},
        {"[", VK_OEM_4},
        {"\\", VK_OEM_5},
        {"]", VK_OEM_6},
        {"'", VK_OEM_7},
        {"no such key", 0},
    };
    for (const auto& [name, vk] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(VirtualKeyFromKeyName(name), vk);
    }
}

// --- The pump --------------------------------------------------------------------------------------------

std::uint32_t gNow = 0;
// The pump reads time through this function, so the tests move time only by changing gNow, and a
// timer can never fire from real time passing during a test.
std::uint32_t FakeTick()
{
    return gNow;
}

class PumpTest : public testing::Test
{
protected:
    // Each test starts at tick 5000, with the fake clock and a fresh scripted event source
    // installed, so that timers and input are fully driven by the test.
    void SetUp() override
    {
        gNow = 5000;
        SetTickSource(FakeTick);
        mSource = std::make_shared<ScriptedEventSource>();
        SetEventSource(mSource);
    }
    void TearDown() override
    {
        // The message queue and the timers are reached through free functions and outlive the
        // fixture. Anything still pending for kWindow is dropped here, so it cannot show up in the
        // next test.
        DiscardWindowMessages(kWindow);
        SetEventSource(nullptr);
        SetTickSource(nullptr);
    }

    // Empties the queue and keeps only the message codes, in the order the pump delivers them.
    std::vector<std::uint32_t> TakeAll()
    {
        std::vector<std::uint32_t> out;
        WindowMessage m;
        while (PeekWindowMessage(m))
            out.push_back(m.message);
        return out;
    }

    std::shared_ptr<ScriptedEventSource> mSource;
};

TEST_F(PumpTest, PostedAndInputMessagesComeBeforeTimers)
{
    // Timer id 100 with a period of 10 ticks, armed at tick 5000.
    SetWindowTimer(kWindow, 100, 10);
    gNow += 35; // three periods late: still one message
    PostWindowMessage(WindowMessage{kWindow, WM_CLOSE, 0, 0});
    mSource->PushKey(kWindow, 'A', true);
    // Posted messages come first, then collected input, then timers. A timer 35 ticks after arming
    // is overdue by three periods, but it still yields only one WM_TIMER.
    EXPECT_EQ(TakeAll(), (std::vector<std::uint32_t>{WM_CLOSE, WM_KEYDOWN, WM_TIMER}));
    EXPECT_TRUE(TakeAll().empty());
    // The next firing is counted from the tick at which the timer fired, 5035, not from the arming
    // tick. So at 5044 nothing is due, and at 5045 the timer fires again.
    gNow += 9;
    EXPECT_TRUE(TakeAll().empty());
    gNow += 1;
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m));
    EXPECT_EQ(m, (WindowMessage{kWindow, WM_TIMER, 100, 0}));
    // Once the timer is killed, even 100 ticks, ten periods, produce nothing.
    KillWindowTimer(kWindow, 100);
    gNow += 100;
    EXPECT_TRUE(TakeAll().empty());
}

TEST_F(PumpTest, DiscardingAWindowDropsItsMessagesAndTimers)
{
    WindowHandle other = reinterpret_cast<WindowHandle>(0x2000);
    SetWindowTimer(kWindow, 1, 10);
    PostWindowMessage(WindowMessage{kWindow, WM_CLOSE, 0, 0});
    PostWindowMessage(WindowMessage{other, WM_PAINT, 0, 0});
    // Discarding removes kWindow's posted message and its timer, even though the timer would be
    // due by tick 5050. The other window's WM_PAINT stays queued.
    DiscardWindowMessages(kWindow);
    gNow += 50;
    EXPECT_EQ(TakeAll(), std::vector<std::uint32_t>{WM_PAINT});
}

TEST_F(PumpTest, DefaultHandlingClosesOnAltF4Only)
{
    std::vector<WindowMessage> keys;
    TranslateInputEvent(Key(VK_F4, true, kModAlt), keys);
    // Only the Alt+F4 system key closes the window: it returns 0 and queues one WM_CLOSE. Plain F4
    // and Alt+X queue nothing.
    EXPECT_EQ(DefaultWindowProc(keys[0]), 0);
    keys.clear();
    TranslateInputEvent(Key(VK_F4, true), keys);
    DefaultWindowProc(keys[0]);
    DefaultWindowProc(WindowMessage{kWindow, WM_SYSKEYDOWN, 'X', 1 << 29});
    // A close system command with its low bits set still counts as SC_CLOSE and queues the second
    // WM_CLOSE.
    DefaultWindowProc(WindowMessage{kWindow, WM_SYSCOMMAND, SC_CLOSE | 2, 0});
    EXPECT_EQ(TakeAll(), (std::vector<std::uint32_t>{WM_CLOSE, WM_CLOSE}));
}

TEST_F(PumpTest, RegisteredMessagesAreStablePerName)
{
    // Registration gives each name an id at or above kFirstRegisteredMessage. A different name
    // gets a different id, and registering the same name again returns the same id.
    const std::uint32_t a = RegisterWindowMessage("ProductNotify");
    const std::uint32_t b = RegisterWindowMessage("OtherNotify");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("ProductNotify"), a);
}

TEST_F(PumpTest, ScriptedSourceKeepsThePointerAndCapture)
{
    int x = 0;
    int y = 0;
    // The scripted source knows no pointer position until a move event has been collected.
    EXPECT_FALSE(mSource->GetPointer(kWindow, x, y));
    mSource->PushMouseMove(kWindow, 12, 34);
    mSource->PushMouseButton(kWindow, MouseButton::kRight, true, 12, 34);
    std::vector<WindowMessage> out;
    // Collect turns the pushed move and button press into two messages. The press's wParam reports
    // the right button as held.
    mSource->Collect(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].wParam, MK_RBUTTON);
    ASSERT_TRUE(mSource->GetPointer(kWindow, x, y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    mSource->PushWindowEvent(kWindow, InputKind::kMouseLeave);
    // Collecting a mouse-leave event makes the pointer position unknown again.
    mSource->Collect(out);
    EXPECT_FALSE(mSource->GetPointer(kWindow, x, y));
    // SetMouseCapture passes through to the installed event source, which reports the capturing
    // window, or nullptr once the capture is released.
    SetMouseCapture(kWindow, true);
    EXPECT_EQ(mSource->GetCaptureWindow(), kWindow);
    SetMouseCapture(kWindow, false);
    EXPECT_EQ(mSource->GetCaptureWindow(), nullptr);
}

// --- Application windows ---------------------------------------------------------------------------------

class AppWindowTest : public PumpTest
{
protected:
    // The headless null display is selected on top of the pump fixture's fake clock and scripted
    // source, so that windows can be created without a real screen.
    void SetUp() override
    {
        PumpTest::SetUp();
        UseNullDisplay();
    }
    void TearDown() override
    {
        // Destroys every window a test has not destroyed and removed itself, then resets to the
        // null display, leaving a clean display for the next test.
        for (WindowHandle w : mWindows)
            DestroyAppWindow(w);
        UseNullDisplay();
        PumpTest::TearDown();
    }
    // Creates a window with the given place and full-screen flag, and records it for TearDown. The
    // size is left at its default, 640 by 480 in the tests below.
    WindowHandle Make(bool fullScreen, int x = 64, int y = 64)
    {
        AppWindowOptions options;
        options.title = "test";
        options.x = x;
        options.y = y;
        options.fullScreen = fullScreen;
        WindowHandle w = CreateAppWindow(options);
        mWindows.push_back(w);
        return w;
    }
    std::vector<WindowHandle> mWindows;
};

TEST_F(AppWindowTest, HeadlessWindowsKeepTheDesktopsState)
{
    // A new headless window that is not full screen starts hidden and inactive. It keeps the
    // position it was given, and it reports a 1280 by 1024 work area.
    WindowHandle w = Make(false, 100, 50);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsAppWindow(w));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(IsWindowActive(w));
    int x = 0;
    int y = 0;
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    SetWindowPosition(w, 7, 9);
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    const DesktopRect work = GetWorkArea();
    EXPECT_EQ(work.right, 1280);
    EXPECT_EQ(work.bottom, 1024);

    int marker = 0;
    // The user data pointer is stored and returned as it is; the window does not own the marker.
    SetWindowUserData(w, &marker);
    EXPECT_EQ(GetWindowUserData(w), &marker);

    // Showing the window also activates it, which queues WM_ACTIVATEAPP with wParam 1 for that
    // window.
    ShowAppWindow(w, true);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindowActive(w));
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m));
    EXPECT_EQ(m, (WindowMessage{w, WM_ACTIVATEAPP, 1, 0}));

    // A full-screen window shows at once and takes the activation from the other.
    WindowHandle full = Make(true, 0, 0);
    EXPECT_TRUE(IsWindowVisible(full));
    EXPECT_TRUE(IsWindowActive(full));
    EXPECT_FALSE(IsWindowActive(w));
    // Only the two message codes are compared here, not which window each message names or its
    // wParam.
    EXPECT_EQ(TakeAll(), (std::vector<std::uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATEAPP}));

    // The minimized state changes only when the scripted event is collected, not when it is
    // pushed.
    mSource->PushWindowEvent(full, InputKind::kMinimized);
    std::vector<WindowMessage> out;
    mSource->Collect(out);
    EXPECT_TRUE(IsWindowMinimized(full));
    RestoreAppWindow(full);
    EXPECT_FALSE(IsWindowMinimized(full));
    HideAppWindow(full);
    EXPECT_FALSE(IsWindowVisible(full));

    DestroyAppWindow(w);
    // The destroyed handle is removed from mWindows, so TearDown does not destroy it a second
    // time.
    mWindows.erase(mWindows.begin());
    EXPECT_FALSE(IsAppWindow(w));
    // A handle that has been destroyed no longer counts as an app window, and its user data reads
    // as nullptr.
    EXPECT_EQ(GetWindowUserData(w), nullptr);
}

TEST_F(AppWindowTest, FullScreenTogglesTheSameWindowAndPutsItBack)
{
    WindowHandle w = Make(false, 100, 50);
    ASSERT_NE(w, nullptr);
    SetWindowTitle(w, "kept");
    int marker = 0;
    SetWindowUserData(w, &marker);
    // A message queued before the toggle shows that the handle, and everything attached to it,
    // survive the switch to full screen and back.
    PostWindowMessage(WindowMessage{w, WM_PAINT, 0, 0});
    EXPECT_FALSE(IsWindowFullscreen(w));

    ASSERT_TRUE(SetWindowFullscreen(w, true));
    EXPECT_TRUE(IsWindowFullscreen(w));
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    ASSERT_TRUE(GetWindowClientSize(w, width, height));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    // Asking for full screen while already in full screen still reports success.
    EXPECT_TRUE(SetWindowFullscreen(w, true)) << "already full screen";

    ASSERT_TRUE(SetWindowFullscreen(w, false));
    EXPECT_FALSE(IsWindowFullscreen(w));
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    ASSERT_TRUE(GetWindowClientSize(w, width, height));
    // Leaving full screen restores the place and size the window had before: 100,50 and 640 by
    // 480.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The same window throughout: what was kept with it is still there.
    EXPECT_TRUE(IsAppWindow(w));
    EXPECT_EQ(GetWindowTitle(w), "kept");
    EXPECT_EQ(GetWindowUserData(w), &marker);
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m));
    EXPECT_EQ(m, (WindowMessage{w, WM_PAINT, 0, 0}));

    // A window made full screen goes back to the place and size of its options; leaving twice is harmless.
    WindowHandle full = Make(true, 30, 40);
    EXPECT_TRUE(IsWindowFullscreen(full));
    ASSERT_TRUE(SetWindowFullscreen(full, false));
    ASSERT_TRUE(SetWindowFullscreen(full, false));
    ASSERT_TRUE(GetWindowPosition(full, x, y));
    ASSERT_TRUE(GetWindowClientSize(full, width, height));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // A null handle makes the call fail and reads as not full screen.
    EXPECT_FALSE(SetWindowFullscreen(nullptr, true));
    EXPECT_FALSE(IsWindowFullscreen(nullptr));
}

TEST_F(AppWindowTest, CursorsOfTheHeadlessDesktop)
{
    // A 32 by 32 monochrome cursor uses 4 bytes per row for 32 rows, 128 bytes in each buffer.
    std::vector<std::uint8_t> data(32 * 4, 0xF0);
    std::vector<std::uint8_t> mask(32 * 4, 0xFF);
    CursorHandle made = CreateMonoCursor(data.data(), mask.data(), 32, 32, 11, 4);
    ASSERT_NE(made, nullptr);
    // The same buffers with a width of 30 make creation fail.
    EXPECT_EQ(CreateMonoCursor(data.data(), mask.data(), 30, 32, 0, 0), nullptr);
    SetCursor(made);
    EXPECT_EQ(GetCurrentCursor(), made);
    CursorInfo info;
    ASSERT_TRUE(GetCursorInfo(made, info));
    EXPECT_FALSE(info.isSystem);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.hotX, 11);
    EXPECT_EQ(info.hotY, 4);
    // Destroying the current cursor also clears the current cursor, and the destroyed handle no
    // longer gives any information.
    DestroyCursor(made);
    EXPECT_EQ(GetCurrentCursor(), nullptr);
    EXPECT_FALSE(GetCursorInfo(made, info)) << "destroyed";
    EXPECT_FALSE(GetCursorInfo(nullptr, info));
    // Each kind of system cursor has one handle that is returned every time it is asked for.
    // Different kinds get different handles, and their info records which kind they are.
    CursorHandle arrow = GetSystemCursor(SystemCursor::kArrow);
    EXPECT_EQ(GetSystemCursor(SystemCursor::kArrow), arrow);
    EXPECT_NE(GetSystemCursor(SystemCursor::kWait), arrow);
    ASSERT_TRUE(GetCursorInfo(GetSystemCursor(SystemCursor::kSizeNESW), info));
    EXPECT_TRUE(info.isSystem);
    EXPECT_EQ(info.systemKind, SystemCursor::kSizeNESW);
    ShowCursor(false);
    EXPECT_FALSE(IsCursorShown());
    ShowCursor(true);
    EXPECT_TRUE(IsCursorShown());
}

TEST_F(AppWindowTest, SdlWindowsOnTheDummyDriver)
{
    // Clears the scripted source, so that the check below can see that creating the first SDL
    // window installs SDL's own source.
    SetEventSource(nullptr);
    // Saves the video driver variable and forces SDL's dummy driver only while SDL starts. The old
    // value is put back before any result is checked, so a skip or a failure does not leave the
    // environment changed.
    const std::string driver = GetEnv("SDL_VIDEODRIVER");
    SetEnv("SDL_VIDEODRIVER", "dummy");
    std::string error;
    const bool started = UseSdlDisplay(&error);
    SetEnv("SDL_VIDEODRIVER", driver);
    if (!started)
        GTEST_SKIP() << "no SDL video: " << error;
    WindowHandle w = Make(false, 30, 40);
    ASSERT_NE(w, nullptr);
    // The first SDL window brings SDL's event source.
    EXPECT_NE(GetEventSource(), nullptr);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    ShowAppWindow(w, true);
    EXPECT_TRUE(IsWindowVisible(w));
    const DesktopRect work = GetWorkArea();
    EXPECT_GT(work.right, work.left);
    // Into full screen and back on the same window, which gets its place and size back.
    SetWindowTitle(w, "kept");
    ASSERT_TRUE(SetWindowFullscreen(w, true));
    EXPECT_TRUE(IsWindowFullscreen(w));
    ASSERT_TRUE(SetWindowFullscreen(w, false));
    EXPECT_FALSE(IsWindowFullscreen(w));
    EXPECT_EQ(GetWindowTitle(w), "kept");
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetWindowClientSize(w, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_TRUE(GetWindowPosition(w, x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    WindowMessage m;
    // Drains what SDL queued, with a limit of 100 messages, so that a source that keeps producing
    // messages cannot hang the test.
    for (int i = 0; i < 100 && PeekWindowMessage(m); ++i)
    {
    }
    CursorHandle arrow = GetSystemCursor(SystemCursor::kArrow);
    SetCursor(arrow);
    DestroyAppWindow(w);
    // The window was destroyed above, so the list is cleared to keep TearDown from destroying it
    // again.
    mWindows.clear();
    // Removes SDL's event source before the fixture's TearDown switches back to the null display.
    SetEventSource(nullptr);
}

// A real window under a virtual X server with no window manager (tests/platform/run_x11_window_check.sh runs
// it there): full screen, which nothing there grants, leaves the same window a normal one of its size in the
// screen's corner, so that SDL takes it for the size it has, and it goes back to its place; SDL makes the
// system cursors and a two-colour cursor with its hot spot.
TEST(X11Window, FullScreenTogglesTheSameWindowAndCursorsExist)
{
    // Only runs when the environment variable is set; otherwise the test is skipped.
    if (GetEnv("PW_X11_WINDOW_CHECK").empty())
        GTEST_SKIP() << "runs under a virtual X server only";
    std::string error;
    ASSERT_TRUE(UseSdlDisplay(&error)) << error;
    AppWindowOptions options;
    options.title = "x11 check";
    options.x = 100;
    options.y = 80;
    options.visible = true;
    // The window is created visible at 100,80 with the default 640 by 480 client size.
    WindowHandle w = CreateAppWindow(options, &error);
    ASSERT_NE(w, nullptr) << error;
    // X answers a change some time later; the events are drained meanwhile.
    const auto settles = [](const auto& condition)
    {
        for (int i = 0; i < 300 && !condition(); ++i)
        {
            WindowMessage m;
            while (PeekWindowMessage(m))
            {
            }
            SleepMs(10);
        }
        return condition();
    };
    // True only when both queries succeed and the position and client size match exactly.
    const auto placedAt = [w](int x, int y, int width, int height)
    {
        int px = 0;
        int py = 0;
        int pw = 0;
        int ph = 0;
        return GetWindowPosition(w, px, py) && GetWindowClientSize(w, pw, ph) && px == x && py == y && pw == width &&
               ph == height;
    };
    EXPECT_TRUE(settles([&] { return placedAt(100, 80, 640, 480); }));

    ASSERT_TRUE(SetWindowFullscreen(w, true));
    // The request succeeds, but nothing grants full screen here, so the window reports it is not
    // full screen. It settles in the corner at 0,0 and keeps its 640 by 480 size.
    EXPECT_FALSE(IsWindowFullscreen(w));
    EXPECT_TRUE(settles([&] { return placedAt(0, 0, 640, 480); }));
    ASSERT_TRUE(SetWindowFullscreen(w, false));
    EXPECT_FALSE(IsWindowFullscreen(w));
    // Leaving full screen puts the window back at 100,80, and the title is unchanged.
    EXPECT_TRUE(settles([&] { return placedAt(100, 80, 640, 480); }));
    EXPECT_EQ(GetWindowTitle(w), "x11 check");

    // Walks every system cursor kind from 0 through kWait. Each kind must give a handle whose info
    // marks it as a system cursor of that same kind.
    for (int kind = 0; kind <= static_cast<int>(SystemCursor::kWait); ++kind)
    {
        SCOPED_TRACE(kind);
        CursorHandle cursor = GetSystemCursor(static_cast<SystemCursor>(kind));
        ASSERT_NE(cursor, nullptr);
        CursorInfo info;
        ASSERT_TRUE(GetCursorInfo(cursor, info));
        EXPECT_TRUE(info.isSystem);
        EXPECT_EQ(static_cast<int>(info.systemKind), kind);
    }
    std::vector<std::uint8_t> data(32 * 4, 0x0F);
    std::vector<std::uint8_t> mask(32 * 4, 0xFF);
    // A 32 by 32 two-colour cursor, 4 bytes per row, whose hot spot must be reported back exactly
    // as it was given.
    CursorHandle made = CreateMonoCursor(data.data(), mask.data(), 32, 32, 15, 10);
    ASSERT_NE(made, nullptr);
    CursorInfo info;
    ASSERT_TRUE(GetCursorInfo(made, info));
    EXPECT_FALSE(info.isSystem);
    EXPECT_EQ(info.hotX, 15);
    EXPECT_EQ(info.hotY, 10);
    SetCursor(made);
    EXPECT_EQ(GetCurrentCursor(), made);
    DestroyCursor(made);

    // Destroys the window, removes the SDL source and returns to the null display, because this
    // test has no fixture to do it.
    DestroyAppWindow(w);
    SetEventSource(nullptr);
    UseNullDisplay();
}

} // namespace
