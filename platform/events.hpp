#pragma once
// Window messages of the main thread. The application handles input as Windows message records (window,
// message number, wParam, lParam), because its rules are written in them and demo files store their
// contents: the numbers, virtual-key codes, click messages and wheel units below are the Windows values.
//
// Input reaches the queue in two steps. An event source turns what the system reports into neutral input
// events (InputEvent: a key with its virtual-key code, typed text, a mouse button, a window change), and
// TranslateInputEvent turns each of those into the message records a Windows window would have received:
// key-down and key-up (the "system" forms while Alt is held, and for F10), one character message per typed
// character, click and double-click messages, wheel steps of 120. The SDL source serves real windows; the
// scripted source lets tests and tools feed the same path without a display.
//
// The pump (PeekWindowMessage) hands out posted messages and source messages in arrival order; window
// timers are only due when nothing else waits, and a timer that fell behind yields one message, as on
// Windows. Everything here belongs to the main thread.

#include "platform/display.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

// --- Message records -------------------------------------------------------------------------------------

struct WindowMessage
{
    WindowHandle window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;

    bool operator==(const WindowMessage& other) const = default;
};

// Message numbers.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ENABLE = 0x000A;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUERYOPEN = 0x0013;
inline constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t WM_SYSCOLORCHANGE = 0x0015;
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;
inline constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr std::uint32_t WM_SETCURSOR = 0x0020;
inline constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
// Numbers handed out by RegisterWindowMessage lie at or above this.
inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

// WM_SIZE wParam.
inline constexpr std::uintptr_t SIZE_RESTORED = 0;
inline constexpr std::uintptr_t SIZE_MINIMIZED = 1;
inline constexpr std::uintptr_t SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND wParam (the low four bits are the system's own).
inline constexpr std::uintptr_t SC_CLOSE = 0xF060;
inline constexpr std::uintptr_t SC_NEXTWINDOW = 0xF040;
inline constexpr std::uintptr_t SC_PREVWINDOW = 0xF050;
inline constexpr std::uintptr_t SC_SCREENSAVE = 0xF140;
inline constexpr std::uintptr_t SC_MONITORPOWER = 0xF170;

// Mouse-message wParam: buttons and modifiers held.
inline constexpr std::uintptr_t MK_LBUTTON = 0x01;
inline constexpr std::uintptr_t MK_RBUTTON = 0x02;
inline constexpr std::uintptr_t MK_SHIFT = 0x04;
inline constexpr std::uintptr_t MK_CONTROL = 0x08;
inline constexpr std::uintptr_t MK_MBUTTON = 0x10;

// One wheel notch in WM_MOUSEWHEEL units.
inline constexpr int WHEEL_DELTA = 120;

// Virtual-key codes. Letters and digits are their upper-case ASCII values ('A' 0x41, '0' 0x30).
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12; // Alt
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21; // Page Up
inline constexpr int VK_NEXT = 0x22;  // Page Down
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SELECT = 0x29;
inline constexpr int VK_PRINT = 0x2A;
inline constexpr int VK_EXECUTE = 0x2B;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60; // ... VK_NUMPAD9 = 0x69
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70; // ... VK_F24 = 0x87
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_OEM_1 = 0xBA;      // ";:" on a US keyboard
inline constexpr int VK_OEM_PLUS = 0xBB;   // "=+"
inline constexpr int VK_OEM_COMMA = 0xBC;  // ",<"
inline constexpr int VK_OEM_MINUS = 0xBD;  // "-_"
inline constexpr int VK_OEM_PERIOD = 0xBE; // ".>"
inline constexpr int VK_OEM_2 = 0xBF;      // "/?"
inline constexpr int VK_OEM_3 = 0xC0;      // "`~"
inline constexpr int VK_OEM_4 = 0xDB;      // "[{"
inline constexpr int VK_OEM_5 = 0xDC;      // "\|"
inline constexpr int VK_OEM_6 = 0xDD;      // "]}"
inline constexpr int VK_OEM_7 = 0xDE;      // "'\""
inline constexpr int VK_OEM_102 = 0xE2;    // the extra key beside left Shift

// lParam of mouse messages: the signed 16-bit x in the low word, y in the high word.
[[nodiscard]] constexpr std::intptr_t MakeMouseLParam(int x, int y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
}
[[nodiscard]] constexpr int SignedLowWord(std::intptr_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}
[[nodiscard]] constexpr int SignedHighWord(std::intptr_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFF));
}

// --- Neutral input events --------------------------------------------------------------------------------

enum class InputKind
{
    kKeyDown,
    kKeyUp,
    kText,        // text: typed characters, UTF-8
    kMouseMove,   // x, y
    kMouseDown,   // x, y, button, clicks
    kMouseUp,     // x, y, button
    kMouseWheel,  // wheel: notches, positive away from the user
    kFocusGained, // the window became the active one
    kFocusLost,   //
    kMinimized,   //
    kMaximized,   //
    kRestored,    // x, y: the client size
    kMoved,       // x, y: the client origin on the desktop
    kClose,       // the user or the system asks the window to close
    kExposed,     // the window must be repainted
    kDisplayChanged,
    kMouseEnter,
    kMouseLeave,
};

enum class MouseButton
{
    kLeft = 1,
    kMiddle = 2,
    kRight = 3,
};

// Modifier state at the time of the event.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModControl = 2;
inline constexpr unsigned kModAlt = 4;

struct InputEvent
{
    InputKind kind = InputKind::kKeyDown;
    WindowHandle window = nullptr;
    int virtualKey = 0;     // key events; 0: a key without a Windows code (dropped)
    bool repeat = false;    // a key-down of a key already held
    unsigned modifiers = 0; // kMod*
    std::string text;       // kText
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::kLeft;
    int clicks = 1; // presses in a row: even counts are double clicks
    int wheel = 0;
    unsigned buttonsHeld = 0; // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON held after the event
};

// The message records an event stands for, appended to out. Key-downs bring the character messages that
// the system makes from keys rather than text: Enter 13 (10 with Control), Backspace 8 (127 with Control),
// Tab 9, Escape 27 and Control+letter 1..26. Text brings one character message per character of the
// program's byte character set (as that byte, platform/charset.hpp); other characters are dropped. With
// Alt held, keys and characters take the system forms, which the application does not queue. Shift and
// Control report their generic codes.
void TranslateInputEvent(const InputEvent& event, std::vector<WindowMessage>& out);

// The Windows virtual-key code of a key named as the system's keyboard layer names it ("A", "Return",
// "Left Shift", "Keypad 5", "F12"...), with num lock on; 0 for an unknown or unmapped key. For tests and
// tools: it runs the same table as real key events.
[[nodiscard]] int VirtualKeyFromKeyName(std::string_view name);

// --- Event sources ---------------------------------------------------------------------------------------

class EventSource
{
public:
    virtual ~EventSource() = default;
    // Appends the messages waiting now; never blocks.
    virtual void Collect(std::vector<WindowMessage>& out) = 0;
    // Whether the pointer is over the window's client area, with its last position there (client
    // coordinates, in the units of the window's picture).
    virtual bool GetPointer(WindowHandle window, int& x, int& y) = 0;
    // The window holds the mouse while buttons are down, even outside it.
    virtual void SetCapture(WindowHandle window, bool on) = 0;
};

// Input fed by a test or a tool. Events go through TranslateInputEvent when collected; raw messages pass
// unchanged. Focus and minimise events also update the headless windows' state.
class ScriptedEventSource : public EventSource
{
public:
    void Push(const InputEvent& event);
    void PushMessage(const WindowMessage& message);

    // Shorthands for the common events.
    void PushKey(WindowHandle window, int virtualKey, bool down, unsigned modifiers = 0);
    // Key-down then key-up of the key.
    void PushKeyPress(WindowHandle window, int virtualKey, unsigned modifiers = 0);
    void PushText(WindowHandle window, std::string_view utf8);
    void PushMouseMove(WindowHandle window, int x, int y);
    void PushMouseButton(WindowHandle window, MouseButton button, bool down, int x, int y, int clicks = 1);
    void PushWindowEvent(WindowHandle window, InputKind kind, int x = 0, int y = 0);

    // The pointer as the events left it; a move over a window puts it there until a leave.
    void SetPointer(WindowHandle window, int x, int y);

    void Collect(std::vector<WindowMessage>& out) override;
    bool GetPointer(WindowHandle window, int& x, int& y) override;
    void SetCapture(WindowHandle window, bool on) override;

    [[nodiscard]] WindowHandle GetCaptureWindow() const { return mCapture; }
    [[nodiscard]] bool HasPending() const { return !mPending.empty(); }

private:
    struct Item
    {
        bool raw = false;
        InputEvent event;
        WindowMessage message;
    };
    std::deque<Item> mPending;
    WindowHandle mPointerWindow = nullptr;
    int mPointerX = 0;
    int mPointerY = 0;
    unsigned mButtons = 0; // MK_* held
    WindowHandle mCapture = nullptr;
};

// The source of the SDL display backend: real windows' keyboard, mouse and window events. Installed by the
// first application window made on that backend when no source is set.
[[nodiscard]] std::shared_ptr<EventSource> MakeSdlEventSource();

// --- The pump --------------------------------------------------------------------------------------------

// The process's source; null: only posted messages and timers.
void SetEventSource(std::shared_ptr<EventSource> source);
[[nodiscard]] EventSource* GetEventSource();

// Takes the next message: posted and source messages first, in order; then a due window timer.
[[nodiscard]] bool PeekWindowMessage(WindowMessage& out);
// Appends a message to the queue of the pump.
void PostWindowMessage(const WindowMessage& message);
// Drops everything queued for a window (it is being destroyed), and its timers.
void DiscardWindowMessages(WindowHandle window);

// A WM_TIMER with wParam id, due every periodMs of the tick clock (TickMs). Setting an existing id
// restarts it.
void SetWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
void KillWindowTimer(WindowHandle window, std::uintptr_t id);

// What the system does with a message the window procedure passes on: a system key-down of F4 with Alt
// held and the close system command post WM_CLOSE; everything else is 0 and nothing happens.
std::intptr_t DefaultWindowProc(const WindowMessage& message);

// A process-wide message number for a name (the same name gives the same number).
[[nodiscard]] std::uint32_t RegisterWindowMessage(const std::string& name);

} // namespace Platform
