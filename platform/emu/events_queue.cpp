// The message pump of the main thread, the translation of neutral input events into Windows message
// records, and the scripted event source. Nothing here talks to a system; the SDL source feeds the same
// translation from platform/sdl/window_sdl.cpp.

#include "platform/charset.hpp"
#include "platform/clock.hpp"
#include "platform/display_local.hpp"
#include "platform/events.hpp"
#include "platform/window_local.hpp"

#include <algorithm>
#include <map>

namespace Platform
{
namespace
{

// Key messages' lParam: repeat count 1, the Alt context bit, the previous-state bit (held before: a
// repeat, or any key-up) and the transition bit (key-up).
constexpr std::intptr_t kKeyAltContext = std::intptr_t{1} << 29;
constexpr std::intptr_t kKeyWasDown = std::intptr_t{1} << 30;
constexpr std::intptr_t kKeyReleased = std::intptr_t{1} << 31;

// A timer is identified by its window and id together; lastMs is the tick when it was set or last
// fired, and the next message is due once periodMs have passed since then.
struct WindowTimer
{
    WindowHandle window = nullptr;
    std::uintptr_t id = 0;
    std::uint32_t periodMs = 0;
    std::uint32_t lastMs = 0;
};

// The one shared pump state: queue holds messages posted directly or collected from the source,
// timers are consulted only when the queue is empty, and registered maps message names to ids.
struct Pump
{
    std::shared_ptr<EventSource> source;
    std::deque<WindowMessage> queue;
    std::vector<WindowTimer> timers;
    std::map<std::string, std::uint32_t> registered;
};

Pump& ThePump()
{
    // A function-local static, so the pump is built on first use rather than at
    // static-initialization time.
    static Pump pump;
    return pump;
}

// Keeps only the three button bits of buttonsHeld and adds Shift and Control; Alt has no bit here.
// For example, left button held with Shift gives MK_LBUTTON | MK_SHIFT.
std::uintptr_t MouseKeyFlags(const InputEvent& event)
{
    std::uintptr_t flags = event.buttonsHeld & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    if ((event.modifiers & kModShift) != 0)
        flags |= MK_SHIFT;
    if ((event.modifiers & kModControl) != 0)
        flags |= MK_CONTROL;
    return flags;
}

// The character a key-down makes by itself (no text event carries it); -1 for none.
int ControlCharacterOf(int virtualKey, unsigned modifiers)
{
    const bool control = (modifiers & kModControl) != 0;
    switch (virtualKey)
    {
    case VK_RETURN:
        // Control turns Return into a line feed (10) instead of a carriage return (13), and
        // Backspace into 127 instead of 8.
        return control ? 10 : 13;
    case VK_BACK:
        return control ? 127 : 8;
    case VK_TAB:
        return 9;
    case VK_ESCAPE:
        return 27;
    default:
        break;
    }
    // Control with a letter gives its control code: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (control && virtualKey >= 'A' && virtualKey <= 'Z')
        return virtualKey - 'A' + 1;
    return -1;
}

} // namespace

// --- Translation -----------------------------------------------------------------------------------------

void TranslateInputEvent(const InputEvent& event, std::vector<WindowMessage>& out)
{
    WindowMessage m;
    m.window = event.window;
    const bool alt = (event.modifiers & kModAlt) != 0;
    switch (event.kind)
    {
    case InputKind::kKeyDown:
    case InputKind::kKeyUp:
    {
        // Virtual keys outside 1..0xFE produce no message at all, not even the key message.
        if (event.virtualKey <= 0 || event.virtualKey > 0xFE)
            return;
        const bool down = event.kind == InputKind::kKeyDown;
        // Alt itself, keys pressed with it, and F10 (the menu key) come as system keys.
        const bool system = alt || event.virtualKey == VK_MENU || event.virtualKey == VK_F10;
        m.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        m.wParam = static_cast<std::uintptr_t>(event.virtualKey);
        // For a key-down repeat without Alt this is 1 | kKeyWasDown; for a key-up with Alt it is 1
        // with bits 29, 30 and 31 all set.
        m.lParam =
            1 | (alt ? kKeyAltContext : 0) | (down ? (event.repeat ? kKeyWasDown : 0) : kKeyWasDown | kKeyReleased);
        out.push_back(m);
        // Key-ups never produce a character message.
        if (!down)
            return;
        const int ch = ControlCharacterOf(event.virtualKey, event.modifiers & ~kModAlt);
        // Keys with no control character stop after the key message, and so does any key with both
        // Alt and Control. Plain letters get their character from the separate text event instead.
        if (ch < 0 || (alt && (event.modifiers & kModControl) != 0))
            return;
        // The character message copies the key message's window and lParam, so it keeps the repeat
        // and Alt bits.
        WindowMessage c = m;
        c.message = alt ? WM_SYSCHAR : WM_CHAR;
        c.wParam = static_cast<std::uintptr_t>(ch);
        out.push_back(c);
        return;
    }
    case InputKind::kText:
        // The loop has no increment step; it relies on NextUtf8CodePoint to move i past each
        // sequence.
        for (std::size_t i = 0; i < event.text.size();)
        {
            // The program's texts are single bytes of its character set; other characters cannot be typed,
            // and broken sequences type nothing.
            const std::int32_t code = NextUtf8CodePoint(event.text, i);
            // A negative code is a broken sequence; a negative byte is a character the single-byte
            // set cannot hold. Either is skipped.
            const int byte = code < 0 ? -1 : UnicodeToCp1252(static_cast<std::uint32_t>(code));
            if (byte < 0)
                continue;
            m.message = alt ? WM_SYSCHAR : WM_CHAR;
            m.wParam = static_cast<std::uintptr_t>(byte);
            m.lParam = 1 | (alt ? kKeyAltContext : 0);
            out.push_back(m);
        }
        return;
    case InputKind::kMouseMove:
        m.message = WM_MOUSEMOVE;
        m.wParam = MouseKeyFlags(event);
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    case InputKind::kMouseDown:
    case InputKind::kMouseUp:
    {
        const bool down = event.kind == InputKind::kMouseDown;
        // Only even click counts of 2 or more make a double-click: 2 and 4 do, while 1 and 3 give
        // a plain button-down.
        const bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0;
        switch (event.button)
        {
        case MouseButton::kLeft:
            m.message = down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            break;
        case MouseButton::kRight:
            m.message = down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            break;
        case MouseButton::kMiddle:
            m.message = down ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
            break;
        }
        m.wParam = MouseKeyFlags(event);
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    }
    case InputKind::kMouseWheel:
    {
        if (event.wheel == 0)
            return;
        m.message = WM_MOUSEWHEEL;
        // The notch count comes from scripts and drivers unchecked: clamp it before scaling so the product
        // cannot overflow, then clamp the product to the 16-bit word that carries it.
        const int notches = std::clamp(event.wheel, -32768 / WHEEL_DELTA - 1, 32767 / WHEEL_DELTA + 1);
        const int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
        // The delta is stored as its 16-bit two's-complement pattern in the high word: -120
        // becomes 0xFF88 above the button and modifier flags.
        m.wParam = (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) | MouseKeyFlags(event);
        // Unlike Windows' screen position, the pointer's client position (nothing reads it).
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    }
    case InputKind::kFocusGained:
    case InputKind::kFocusLost:
        m.message = WM_ACTIVATEAPP;
        // wParam is 1 when focus is gained and 0 when it is lost.
        m.wParam = event.kind == InputKind::kFocusGained ? 1 : 0;
        out.push_back(m);
        return;
    case InputKind::kMinimized:
        // A minimized window reports no size, so lParam stays at its default; maximized and
        // restored pack x and y as the new size.
        m.message = WM_SIZE;
        m.wParam = SIZE_MINIMIZED;
        out.push_back(m);
        return;
    case InputKind::kMaximized:
        m.message = WM_SIZE;
        m.wParam = SIZE_MAXIMIZED;
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    case InputKind::kRestored:
        m.message = WM_SIZE;
        m.wParam = SIZE_RESTORED;
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    case InputKind::kMoved:
        m.message = WM_MOVE;
        m.lParam = MakeMouseLParam(event.x, event.y);
        out.push_back(m);
        return;
    case InputKind::kClose:
        m.message = WM_CLOSE;
        out.push_back(m);
        return;
    case InputKind::kExposed:
        // The repaint request is made before WM_PAINT is queued, so the painting code sees the
        // window already marked for repaint.
        RequestWindowRepaint();
        m.message = WM_PAINT;
        out.push_back(m);
        return;
    case InputKind::kDisplayChanged:
        m.message = WM_DISPLAYCHANGE;
        out.push_back(m);
        return;
    case InputKind::kMouseEnter:
    case InputKind::kMouseLeave:
        // No message: the application polls the pointer on its timer.
        return;
    }
}

// --- Scripted source -------------------------------------------------------------------------------------

void ScriptedEventSource::Push(const InputEvent& event)
{
    // Events are only stored here; pointer tracking and translation wait until Collect.
    Item item;
    item.event = event;
    mPending.push_back(std::move(item));
}

void ScriptedEventSource::PushMessage(const WindowMessage& message)
{
    Item item;
    // Raw messages skip translation and pointer and button tracking, and reach the queue exactly
    // as given.
    item.raw = true;
    item.message = message;
    mPending.push_back(std::move(item));
}

void ScriptedEventSource::PushKey(WindowHandle window, int virtualKey, bool down, unsigned modifiers)
{
    InputEvent event;
    event.kind = down ? InputKind::kKeyDown : InputKind::kKeyUp;
    event.window = window;
    event.virtualKey = virtualKey;
    event.modifiers = modifiers;
    Push(event);
}

void ScriptedEventSource::PushKeyPress(WindowHandle window, int virtualKey, unsigned modifiers)
{
    // A press is a down followed by an up with the same modifiers. It has no repeat flag and no
    // text event, so letters type no character.
    PushKey(window, virtualKey, true, modifiers);
    PushKey(window, virtualKey, false, modifiers);
}

void ScriptedEventSource::PushText(WindowHandle window, std::string_view utf8)
{
    InputEvent event;
    event.kind = InputKind::kText;
    event.window = window;
    event.text = std::string(utf8);
    Push(event);
}

void ScriptedEventSource::PushMouseMove(WindowHandle window, int x, int y)
{
    InputEvent event;
    event.kind = InputKind::kMouseMove;
    event.window = window;
    event.x = x;
    event.y = y;
    Push(event);
}

void ScriptedEventSource::PushMouseButton(WindowHandle window, MouseButton button, bool down, int x, int y, int clicks)
{
    InputEvent event;
    event.kind = down ? InputKind::kMouseDown : InputKind::kMouseUp;
    event.window = window;
    event.button = button;
    event.x = x;
    event.y = y;
    event.clicks = clicks;
    Push(event);
}

void ScriptedEventSource::PushWindowEvent(WindowHandle window, InputKind kind, int x, int y)
{
    InputEvent event;
    event.kind = kind;
    event.window = window;
    event.x = x;
    event.y = y;
    Push(event);
}

void ScriptedEventSource::SetPointer(WindowHandle window, int x, int y)
{
    mPointerWindow = window;
    mPointerX = x;
    mPointerY = y;
}

// Drains every pending item in push order. Pointer and button state are updated before each event
// is translated, so a left button-up already has MK_LBUTTON cleared in its wParam, while a left
// button-down has it set.
void ScriptedEventSource::Collect(std::vector<WindowMessage>& out)
{
    while (!mPending.empty())
    {
        Item item = std::move(mPending.front());
        mPending.pop_front();
        if (item.raw)
        {
            out.push_back(item.message);
            continue;
        }
        // A reference into the local copy, so the buttonsHeld write below changes only what is
        // translated, not anything still pending.
        InputEvent& event = item.event;
        switch (event.kind)
        {
        case InputKind::kMouseMove:
            SetPointer(event.window, event.x, event.y);
            break;
        case InputKind::kMouseDown:
        case InputKind::kMouseUp:
        {
            const unsigned bit = event.button == MouseButton::kLeft    ? MK_LBUTTON
                                 : event.button == MouseButton::kRight ? MK_RBUTTON
                                                                       : MK_MBUTTON;
            // Other buttons stay as they were; for example, a right button-down while left is held
            // leaves MK_LBUTTON | MK_RBUTTON.
            mButtons = event.kind == InputKind::kMouseDown ? (mButtons | bit) : (mButtons & ~bit);
            SetPointer(event.window, event.x, event.y);
            break;
        }
        case InputKind::kMouseEnter:
            SetPointer(event.window, event.x, event.y);
            break;
        case InputKind::kMouseLeave:
            // Leaving clears the pointer only if this window held it, so a leave arriving after
            // another window's enter keeps the newer window.
            if (mPointerWindow == event.window)
                mPointerWindow = nullptr;
            break;
        case InputKind::kFocusGained:
        case InputKind::kFocusLost:
        case InputKind::kMinimized:
        case InputKind::kMaximized:
        case InputKind::kRestored:
            // Window-state events are noted for the headless window and are still translated below
            // into their messages.
            NoteHeadlessWindowEvent(event.window, event.kind);
            break;
        default:
            break;
        }
        // Mouse messages carry the tracked button state, overwriting whatever buttonsHeld the
        // event was pushed with; key and window events keep their own value.
        if (event.kind == InputKind::kMouseMove || event.kind == InputKind::kMouseDown ||
            event.kind == InputKind::kMouseUp || event.kind == InputKind::kMouseWheel)
            event.buttonsHeld = mButtons;
        TranslateInputEvent(event, out);
    }
}

bool ScriptedEventSource::GetPointer(WindowHandle window, int& x, int& y)
{
    // On failure x and y are left untouched, and a null window never matches even when no window
    // holds the pointer.
    if (window == nullptr || window != mPointerWindow)
        return false;
    x = mPointerX;
    y = mPointerY;
    return true;
}

void ScriptedEventSource::SetCapture(WindowHandle window, bool on)
{
    // Release only clears capture when the releasing window is the one holding it.
    if (on)
        mCapture = window;
    else if (mCapture == window)
        mCapture = nullptr;
}

// --- Pump ------------------------------------------------------------------------------------------------

void SetEventSource(std::shared_ptr<EventSource> source)
{
    // Replacing the source leaves messages already in the queue in place; they are still returned
    // first.
    ThePump().source = std::move(source);
}

EventSource* GetEventSource()
{
    return ThePump().source.get();
}

bool PeekWindowMessage(WindowMessage& out)
{
    Pump& pump = ThePump();
    // The source is drained only when the queue is empty, so directly posted messages are returned
    // before any new input is collected.
    if (pump.queue.empty() && pump.source)
    {
        std::vector<WindowMessage> fresh;
        pump.source->Collect(fresh);
        pump.queue.insert(pump.queue.end(), fresh.begin(), fresh.end());
    }
    if (!pump.queue.empty())
    {
        out = pump.queue.front();
        pump.queue.pop_front();
        return true;
    }
    // A timer that missed several periods still gives one message, and the period restarts now.
    const std::uint32_t now = TickMs();
    for (WindowTimer& timer : pump.timers)
    {
        // Unsigned subtraction survives tick wraparound: with lastMs at 0xFFFFFF00 and now at
        // 0x40, the difference is 0x140, which is 320 ms.
        if (now - timer.lastMs < timer.periodMs)
            continue;
        timer.lastMs = now;
        // Only the first due timer in vector order fires on a call; others that are due fire on
        // later calls.
        out = WindowMessage{timer.window, WM_TIMER, timer.id, 0};
        return true;
    }
    return false;
}

void PostWindowMessage(const WindowMessage& message)
{
    ThePump().queue.push_back(message);
}

void DiscardWindowMessages(WindowHandle window)
{
    Pump& pump = ThePump();
    // Removes the window's queued messages and its timers; events still pending in the source are
    // not touched.
    std::erase_if(pump.queue, [window](const WindowMessage& m) { return m.window == window; });
    std::erase_if(pump.timers, [window](const WindowTimer& t) { return t.window == window; });
}

void SetWindowTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs)
{
    // Setting an existing window and id replaces that timer. A period of 0 becomes 1, and the
    // first message is due one period after this call.
    KillWindowTimer(window, id);
    ThePump().timers.push_back(WindowTimer{window, id, std::max<std::uint32_t>(periodMs, 1), TickMs()});
}

void KillWindowTimer(WindowHandle window, std::uintptr_t id)
{
    std::erase_if(ThePump().timers, [window, id](const WindowTimer& t) { return t.window == window && t.id == id; });
}

std::intptr_t DefaultWindowProc(const WindowMessage& message)
{
    // Alt+F4 counts only as a system key-down with the Alt context bit, which TranslateInputEvent
    // sets whenever Alt is held.
    const bool altF4 = message.message == WM_SYSKEYDOWN && message.wParam == static_cast<std::uintptr_t>(VK_F4) &&
                       (message.lParam & kKeyAltContext) != 0;
    // The low four bits of the command are masked off before comparing with SC_CLOSE.
    const bool closeCommand = message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE;
    if (altF4 || closeCommand)
        PostWindowMessage(WindowMessage{message.window, WM_CLOSE, 0, 0});
    return 0;
}

std::uint32_t RegisterWindowMessage(const std::string& name)
{
    Pump& pump = ThePump();
    auto it = pump.registered.find(name);
    if (it != pump.registered.end())
        return it->second;
    // Ids are handed out in order of first registration: "a" then "b" get kFirstRegisteredMessage
    // and the next id, and registering "a" again returns the first one.
    const auto id = kFirstRegisteredMessage + static_cast<std::uint32_t>(pump.registered.size());
    pump.registered.emplace(name, id);
    return id;
}

} // namespace Platform
