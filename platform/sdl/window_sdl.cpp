// Application windows and input on SDL. A window is an SDL window that the SDL display backend presents
// into; closing goes through the backend, which drops its renderer first. The event source turns SDL's
// events into neutral input events with Windows virtual-key codes; positions arrive in the units of the
// window's picture, since the backend's renderer scales mouse events to its logical size.
//
// SDL reports no text for Enter, Tab, Backspace, Escape or Control+letter; those characters are made from
// the key events by TranslateInputEvent. Keys are mapped by their key code (the layout's meaning) and,
// when that has no Windows code (a letter of another alphabet, a shifted symbol), by the key's position.

#include "platform/sdl/sdl_local.hpp"
#include "platform/ui.hpp"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace Platform
{
namespace
{

// Windows whose picture is shown anew since the event source last read their pointer (NotePictureRemapped).
std::set<WindowHandle> gRemappedWindows; // main thread

// --- Keys ------------------------------------------------------------------------------------------------

int VirtualKeyFromScancode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    switch (scancode)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    default:
        return 0;
    }
}

// Keypad keys give digits with num lock on and the navigation keys printed beside them with it off.
int VirtualKeyOfKeypad(SDL_Keycode key, bool numLock)
{
    static constexpr std::array<int, 10> kNavigation = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                                        VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
    {
        const int digit = static_cast<int>(key - SDLK_KP_1) + 1;
        return numLock ? VK_NUMPAD0 + digit : kNavigation[static_cast<std::size_t>(digit)];
    }
    if (key == SDLK_KP_0)
        return numLock ? VK_NUMPAD0 : VK_INSERT;
    if (key == SDLK_KP_PERIOD)
        return numLock ? VK_DECIMAL : VK_DELETE;
    return 0;
}

int VirtualKeyFromKeycode(SDL_Keycode key, bool numLock)
{
    if (key >= 'a' && key <= 'z')
        return static_cast<int>(key - 'a') + 'A';
    if (key >= '0' && key <= '9')
        return static_cast<int>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<int>(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return VK_F1 + 12 + static_cast<int>(key - SDLK_F13);
    if (const int keypad = VirtualKeyOfKeypad(key, numLock); keypad != 0)
        return keypad;
    switch (key)
    {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_CLEAR:
        return VK_CLEAR;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_SELECT:
        return VK_SELECT;
    case SDLK_EXECUTE:
        return VK_EXECUTE;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_HELP:
        return VK_HELP;
    case SDLK_LGUI:
        return VK_LWIN;
    case SDLK_RGUI:
        return VK_RWIN;
    case SDLK_APPLICATION:
        return VK_APPS;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    default:
        return 0;
    }
}

int VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode, bool numLock)
{
    const int byKey = VirtualKeyFromKeycode(key, numLock);
    return byKey != 0 ? byKey : VirtualKeyFromScancode(scancode);
}

unsigned ModifiersOf(Uint16 mod)
{
    unsigned out = 0;
    if ((mod & KMOD_SHIFT) != 0)
        out |= kModShift;
    if ((mod & KMOD_CTRL) != 0)
        out |= kModControl;
    if ((mod & KMOD_ALT) != 0)
        out |= kModAlt;
    return out;
}

// --- Windows ---------------------------------------------------------------------------------------------

SDL_Window* Sdl(WindowHandle window)
{
    return static_cast<SDL_Window*>(window);
}

class SdlWindows final : public WindowSystem
{
public:
    WindowHandle Create(const AppWindowOptions& options, std::string* error) override
    {
        // Always an ordinary window, also for full screen: SDL cannot turn a window created full screen
        // (borderless) back into a normal one, and mode switches keep the window.
        Uint32 flags = options.visible || options.fullScreen ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (options.allowMaximize)
            flags |= SDL_WINDOW_RESIZABLE;
        SDL_Window* window = CreateWindowForPresenting(options.title.c_str(), options.x, options.y, options.clientWidth,
                                                       options.clientHeight, flags);
        if (window == nullptr)
        {
            if (error != nullptr)
                *error = SDL_GetError();
            return nullptr;
        }
        ++mWindowCount;
        if (options.fullScreen)
        {
            mWindowed[window] = Geometry{options.x, options.y, options.clientWidth, options.clientHeight, true};
            // A refusal leaves a normal window; the display's start then reports full screen as refused. A
            // desktop that would not grant it keeps the window as made (see SetFullscreen).
            if (DesktopGrantsFullScreen(window))
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        if (GetEventSource() == nullptr)
            SetEventSource(MakeSdlEventSource());
        return window;
    }

    void Destroy(WindowHandle window) override
    {
        mWindowed.erase(window);
        gRemappedWindows.erase(window);
        // The display backend drops its renderer for the window before SDL destroys it.
        CloseDisplayWindow(window);
        if (--mWindowCount <= 0)
        {
            // Cursors die with the video subsystem a backend switch may end next.
            mWindowCount = 0;
            for (SDL_Cursor*& cursor : mSystemCursors)
                if (cursor != nullptr)
                {
                    SDL_FreeCursor(cursor);
                    cursor = nullptr;
                }
        }
    }

    DesktopRect WorkArea() override
    {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0)
            return DesktopRect{};
        return DesktopRect{r.x, r.y, r.x + r.w, r.y + r.h};
    }

    void SetPosition(WindowHandle window, int x, int y) override { SDL_SetWindowPosition(Sdl(window), x, y); }

    bool GetPosition(WindowHandle window, int& x, int& y) override
    {
        SDL_GetWindowPosition(Sdl(window), &x, &y);
        return true;
    }

    FrameExtents GetFrame(WindowHandle window) override
    {
        // On X11 SDL reads the frame from the window manager's _NET_FRAME_EXTENTS, which it sets once it
        // has framed the window; all 0 before and without one.
        FrameExtents frame;
        if (SDL_GetWindowBordersSize(Sdl(window), &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
            return FrameExtents{};
        return frame;
    }

    void SetFramePosition(WindowHandle window, int x, int y) override
    {
        // SDL places the client area: it asks the system for (x, y) less the frame it knows, and a window
        // manager puts the frame's corner at the place asked (for a window it has not framed yet, too, when
        // it first shows it). Adding the same frame SDL takes off asks for the frame at (x, y) in both cases,
        // whether or not the frame is known yet.
        const FrameExtents frame = GetFrame(window);
        SDL_SetWindowPosition(Sdl(window), x + frame.left, y + frame.top);
    }

    void SetTitle(WindowHandle window, const std::string& title) override
    {
        SDL_SetWindowTitle(Sdl(window), title.c_str());
    }

    std::string GetTitle(WindowHandle window) override
    {
        const char* title = SDL_GetWindowTitle(Sdl(window));
        return title != nullptr ? std::string(title) : std::string();
    }

    bool SetFullscreen(WindowHandle window, bool fullScreen) override
    {
        SDL_Window* w = Sdl(window);
        const auto entered = mWindowed.find(window);
        if (fullScreen && !IsFullscreen(window) && (entered == mWindowed.end() || !entered->second.restore))
        {
            Geometry& g = mWindowed[window];
            SDL_GetWindowPosition(w, &g.x, &g.y);
            SDL_GetWindowSize(w, &g.width, &g.height);
            g.restore = true;
            // Full screen starts at the display's top-left corner. A window manager puts it there anyway;
            // without one the window keeps its place and size, and the corner is the best it can do.
            SDL_Rect display{};
            const int index = SDL_GetWindowDisplayIndex(w);
            if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0)
                SDL_SetWindowPosition(w, display.x, display.y);
        }
        // Where the desktop would not grant full screen the window stays a normal one of the size it has, so
        // that SDL makes its picture and maps the pointer for that size; the game still plays full screen in
        // it, its picture shown whole.
        const bool granted = !fullScreen || DesktopGrantsFullScreen(w);
        if (SDL_SetWindowFullscreen(w, fullScreen && granted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            return false;
        // The display may have taken the window out of full screen already (its own start does), so the
        // restore is owed from entering, not from the current flags. SDL restores the last normal size
        // itself, but not for a window created full screen, and window managers differ on the position.
        auto it = mWindowed.find(window);
        if (!fullScreen && it != mWindowed.end() && it->second.restore)
        {
            it->second.restore = false;
            if (it->second.width > 0 && it->second.height > 0)
            {
                SDL_SetWindowSize(w, it->second.width, it->second.height);
                SDL_SetWindowPosition(w, it->second.x, it->second.y);
            }
        }
        return true;
    }

    bool IsFullscreen(WindowHandle window) override
    {
        return (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    // On X SDL waits in both for the server to say it is done, which a lost server never says (see
    // x11_session_sdl.cpp).
    void Show(WindowHandle window, bool activate) override
    {
        if (DisplayLost())
            return;
        SDL_ShowWindow(Sdl(window));
        if (activate)
            SDL_RaiseWindow(Sdl(window));
    }

    void Hide(WindowHandle window) override
    {
        if (!DisplayLost())
            SDL_HideWindow(Sdl(window));
    }
    void Restore(WindowHandle window) override
    {
        if (!DisplayLost())
            SDL_RestoreWindow(Sdl(window)); // shows the window, waiting as Show does
    }

    bool IsVisible(WindowHandle window) override { return (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_SHOWN) != 0; }

    bool IsMinimized(WindowHandle window) override
    {
        return (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_MINIMIZED) != 0;
    }

    bool IsActive(WindowHandle window) override { return SDL_GetKeyboardFocus() == Sdl(window); }

    CursorHandle MakeSystemCursor(SystemCursor kind) override
    {
        static constexpr SDL_SystemCursor kSdlKinds[] = {
            SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_NO,
            SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
            SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_WAIT,
        };
        const auto index = static_cast<std::size_t>(kind);
        if (mSystemCursors[index] == nullptr)
            mSystemCursors[index] = SDL_CreateSystemCursor(kSdlKinds[index]);
        return mSystemCursors[index];
    }

    CursorHandle MakeMonoCursor(const std::uint8_t* data, const std::uint8_t* mask, int width, int height, int hotX,
                                int hotY) override
    {
        SDL_Cursor* cursor = SDL_CreateCursor(data, mask, width, height, hotX, hotY);
        if (cursor != nullptr)
        {
            CursorInfo& info = mMadeCursors[cursor];
            info.width = width;
            info.height = height;
            info.hotX = hotX;
            info.hotY = hotY;
        }
        return cursor;
    }

    void FreeCursor(CursorHandle cursor) override
    {
        for (SDL_Cursor* system : mSystemCursors)
            if (system == cursor)
                return;
        mMadeCursors.erase(cursor);
        SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
    }

    bool DescribeCursor(CursorHandle cursor, CursorInfo& out) override
    {
        for (std::size_t kind = 0; kind < mSystemCursors.size(); ++kind)
            if (mSystemCursors[kind] != nullptr && mSystemCursors[kind] == cursor)
            {
                out = CursorInfo{};
                out.isSystem = true;
                out.systemKind = static_cast<SystemCursor>(kind);
                return true;
            }
        auto it = mMadeCursors.find(cursor);
        if (it == mMadeCursors.end())
            return false;
        out = it->second;
        return true;
    }

    void ApplyCursor(CursorHandle cursor) override
    {
        if (cursor != nullptr)
            SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    }

    void ApplyCursorShown(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

    void ApplyScreenSaverAllowed(bool allowed) override
    {
        if (allowed)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

private:
    // A window's normal client rectangle, to go back to when it leaves full screen.
    struct Geometry
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool restore = false; // entered full screen through this layer and not back yet
    };

    int mWindowCount = 0;
    std::array<SDL_Cursor*, static_cast<std::size_t>(SystemCursor::kWait) + 1> mSystemCursors{};
    std::map<WindowHandle, Geometry> mWindowed;
    std::map<CursorHandle, CursorInfo> mMadeCursors;
};

// --- Events ----------------------------------------------------------------------------------------------

class SdlEventSource final : public EventSource
{
public:
    void Collect(std::vector<WindowMessage>& out) override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0)
        {
            InputEvent event;
            if (Convert(e, event))
                TranslateInputEvent(event, out);
        }
    }

    bool GetPointer(WindowHandle window, int& x, int& y) override
    {
        if (window == nullptr || SDL_GetMouseFocus() != Sdl(window))
            return false;
        if (gRemappedWindows.erase(window) != 0)
            MarkPointerStale(window);
        auto it = mPointers.find(window);
        if (it == mPointers.end() || !SDL_TICKS_PASSED(SDL_GetTicks(), it->second.rereadUntil))
        {
            // The pointer came in, or the window or its picture moved under a pointer that may not move (a
            // switch between window and full screen): the last motion's position is not where the pointer is
            // in the picture now, and SDL reports no motion for it.
            int nowX = 0;
            int nowY = 0;
            if (PointerInPicture(Sdl(window), nowX, nowY))
            {
                it = mPointers.try_emplace(window).first;
                it->second.x = nowX;
                it->second.y = nowY;
            }
            else if (it == mPointers.end())
                return false;
        }
        x = it->second.x;
        y = it->second.y;
        return true;
    }

    void SetCapture(WindowHandle, bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

private:
    static WindowHandle WindowOf(Uint32 id)
    {
        SDL_Window* window = SDL_GetWindowFromID(id);
        return window != nullptr ? window : NewestAppWindow();
    }

    unsigned ButtonsHeld() const { return mButtons; }

    // Where the pointer is now in the window's picture, asked of the system: mapped as SDL maps the
    // window's mouse events, through the logical size the display gave the window's renderer (a window
    // without one shows its picture at 1:1).
    static bool PointerInPicture(SDL_Window* window, int& x, int& y)
    {
        int windowX = 0;
        int windowY = 0;
        if (!PointerInWindow(window, windowX, windowY))
            return false;
        SDL_Renderer* renderer = SDL_GetRenderer(window);
        if (renderer == nullptr)
        {
            x = windowX;
            y = windowY;
            return true;
        }
        float logicalX = 0.0f;
        float logicalY = 0.0f;
        SDL_RenderWindowToLogical(renderer, windowX, windowY, &logicalX, &logicalY);
        // Cut toward 0 as SDL cuts the positions of the window's mouse events.
        x = static_cast<int>(logicalX);
        y = static_cast<int>(logicalY);
        return true;
    }

    bool Convert(const SDL_Event& e, InputEvent& event)
    {
        switch (e.type)
        {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event.kind = e.type == SDL_KEYDOWN ? InputKind::kKeyDown : InputKind::kKeyUp;
            event.window = WindowOf(e.key.windowID);
            event.virtualKey =
                VirtualKeyOf(e.key.keysym.sym, e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0);
            event.repeat = e.key.repeat != 0;
            event.modifiers = ModifiersOf(e.key.keysym.mod);
            return event.virtualKey != 0;
        case SDL_TEXTINPUT:
            event.kind = InputKind::kText;
            event.window = WindowOf(e.text.windowID);
            event.text = e.text.text;
            event.modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
            return true;
        case SDL_MOUSEMOTION:
            event.kind = InputKind::kMouseMove;
            event.window = WindowOf(e.motion.windowID);
            event.x = e.motion.x;
            event.y = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            unsigned bit = 0;
            switch (e.button.button)
            {
            case SDL_BUTTON_LEFT:
                event.button = MouseButton::kLeft;
                bit = MK_LBUTTON;
                break;
            case SDL_BUTTON_RIGHT:
                event.button = MouseButton::kRight;
                bit = MK_RBUTTON;
                break;
            case SDL_BUTTON_MIDDLE:
                event.button = MouseButton::kMiddle;
                bit = MK_MBUTTON;
                break;
            default:
                return false;
            }
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            mButtons = down ? (mButtons | bit) : (mButtons & ~bit);
            event.kind = down ? InputKind::kMouseDown : InputKind::kMouseUp;
            event.window = WindowOf(e.button.windowID);
            event.x = e.button.x;
            event.y = e.button.y;
            event.clicks = e.button.clicks;
            break;
        }
        case SDL_MOUSEWHEEL:
        {
            event.kind = InputKind::kMouseWheel;
            event.window = WindowOf(e.wheel.windowID);
            event.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            const auto it = mPointers.find(event.window);
            if (it != mPointers.end())
            {
                event.x = it->second.x;
                event.y = it->second.y;
            }
            event.buttonsHeld = mButtons;
            event.modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
            return true;
        }
        case SDL_WINDOWEVENT:
            return ConvertWindowEvent(e.window, event);
        case SDL_DISPLAYEVENT:
            event.kind = InputKind::kDisplayChanged;
            event.window = NewestAppWindow();
            return event.window != nullptr;
        case SDL_QUIT:
            // The system asks the program to end (a signal, the session closing): close the main window.
            event.kind = InputKind::kClose;
            event.window = NewestAppWindow();
            return event.window != nullptr;
        default:
            return false;
        }
        // The mouse events that carry a position.
        Pointer& pointer = mPointers[event.window];
        pointer.x = event.x;
        pointer.y = event.y;
        event.buttonsHeld = mButtons;
        event.modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
        return true;
    }

    bool ConvertWindowEvent(const SDL_WindowEvent& w, InputEvent& event)
    {
        event.window = WindowOf(w.windowID);
        switch (w.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event.kind = InputKind::kFocusGained;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.kind = InputKind::kFocusLost;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = InputKind::kMinimized;
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
            event.kind = InputKind::kMaximized;
            SDL_GetWindowSize(Sdl(event.window), &event.x, &event.y);
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = InputKind::kRestored;
            SDL_GetWindowSize(Sdl(event.window), &event.x, &event.y);
            return true;
        case SDL_WINDOWEVENT_MOVED:
            MarkPointerStale(event.window);
            event.kind = InputKind::kMoved;
            event.x = w.data1;
            event.y = w.data2;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            MarkPointerStale(event.window);
            return false;
        case SDL_WINDOWEVENT_SHOWN:
            // A window shown tells where it is, as a move: without a window manager nothing moves it, so
            // its place (kept inside the screen) would otherwise never be noted.
            event.kind = InputKind::kMoved;
            SDL_GetWindowPosition(Sdl(event.window), &event.x, &event.y);
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = InputKind::kClose;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = InputKind::kExposed;
            return true;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            event.kind = InputKind::kDisplayChanged;
            return true;
        case SDL_WINDOWEVENT_ENTER:
            // The position comes with the next motion; until then it is read from the screen.
            MarkPointerStale(event.window);
            event.kind = InputKind::kMouseEnter;
            return false;
        case SDL_WINDOWEVENT_LEAVE:
            event.kind = InputKind::kMouseLeave;
            return false;
        default:
            return false;
        }
    }

    // The window's place or its picture's changed: its pointer is read from the system for a while, since a
    // window manager may move the window only some time after SDL told its new place and size (and SDL tells
    // nothing when what it expected comes).
    void MarkPointerStale(WindowHandle window)
    {
        constexpr Uint32 kSettleMs = 1000;
        mPointers[window].rereadUntil = SDL_GetTicks() + kSettleMs;
    }

    // A window's pointer in its picture: the last motion's position, or the one read from the system while
    // the window settles after a change.
    struct Pointer
    {
        int x = 0;
        int y = 0;
        Uint32 rereadUntil = 0; // tick count
    };

    std::map<WindowHandle, Pointer> mPointers; // per window
    unsigned mButtons = 0;                     // MK_* held
};

} // namespace

void NotePictureRemapped(SDL_Window* window)
{
    gRemappedWindows.insert(window);
}

WindowSystem& SdlWindowSystem()
{
    static SdlWindows system;
    return system;
}

std::shared_ptr<EventSource> MakeSdlEventSource()
{
    return std::make_shared<SdlEventSource>();
}

int VirtualKeyFromKeyName(std::string_view name)
{
    const std::string text(name);
    const SDL_Scancode scancode = SDL_GetScancodeFromName(text.c_str());
    const SDL_Keycode key = SDL_GetKeyFromName(text.c_str());
    return VirtualKeyOf(key, scancode, true);
}

} // namespace Platform
