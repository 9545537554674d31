// Application windows: the calls of platform/window.hpp go to the windows of the current display backend.
// This file also holds the headless windows of the null backend: the backend's own window records, with
// the state a desktop would keep for them (shown, active, minimised, full screen, title) and cursors that
// are only recorded.

#include "platform/window_local.hpp"

#include "platform/display_local.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace Platform
{
namespace
{

struct HeadlessWindow
{
    std::string title;
    bool visible = false;
    bool minimized = false;
    bool active = false;
    // Full screen is the display backend's desktop-sized window state; the client rectangle to go back to
    // is kept here.
    bool fullScreen = false;
    int windowedX = 0;
    int windowedY = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
};

// Cursor records of the headless system: a system cursor's address is its kind's slot; a made cursor keeps
// its size and hot spot so tests can tell the cursors apart.
struct HeadlessCursor
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};

class HeadlessWindowSystem final : public WindowSystem
{
public:
    WindowHandle Create(const AppWindowOptions& options, std::string* error) override
    {
        WindowOptions display;
        display.title = options.title;
        display.clientWidth = options.clientWidth;
        display.clientHeight = options.clientHeight;
        display.x = options.x;
        display.y = options.y;
        display.visible = options.visible || options.fullScreen;
        WindowHandle window = OpenDisplayWindow(display, error);
        if (window == nullptr)
            return nullptr;
        HeadlessWindow& state = mWindows[window];
        state.title = options.title;
        state.visible = display.visible;
        if (options.fullScreen)
            SetFullscreen(window, true);
        if (state.visible)
            Activate(window, true);
        return window;
    }

    void Destroy(WindowHandle window) override
    {
        mWindows.erase(window);
        CloseDisplayWindow(window);
    }

    DesktopRect WorkArea() override
    {
        const DesktopInfo desktop = GetDesktopInfo();
        return DesktopRect{0, 0, desktop.width, desktop.height};
    }

    void SetPosition(WindowHandle window, int x, int y) override
    {
        int width = 0;
        int height = 0;
        if (GetWindowClientSize(window, width, height))
            MoveWindowClient(window, x, y, width, height);
    }

    bool GetPosition(WindowHandle window, int& x, int& y) override { return GetWindowClientOrigin(window, x, y); }

    void SetTitle(WindowHandle window, const std::string& title) override
    {
        auto it = mWindows.find(window);
        if (it != mWindows.end())
            it->second.title = title;
    }

    std::string GetTitle(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        return it == mWindows.end() ? std::string() : it->second.title;
    }

    bool SetFullscreen(WindowHandle window, bool fullScreen) override
    {
        auto it = mWindows.find(window);
        if (it == mWindows.end())
            return false;
        HeadlessWindow& state = it->second;
        if (fullScreen && !state.fullScreen)
        {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            if (GetWindowClientOrigin(window, x, y) && GetWindowClientSize(window, width, height))
            {
                state.windowedX = x;
                state.windowedY = y;
                state.windowedWidth = width;
                state.windowedHeight = height;
            }
        }
        // Also when the state already agrees: the display may have changed the backend's window meanwhile.
        if (CurrentDisplayBackend()->SetFullScreen(window, fullScreen) != DD_OK)
            return false;
        const bool wasFullScreen = state.fullScreen;
        state.fullScreen = fullScreen;
        if (!fullScreen && wasFullScreen && state.windowedWidth > 0 && state.windowedHeight > 0)
            MoveWindowClient(window, state.windowedX, state.windowedY, state.windowedWidth, state.windowedHeight);
        return true;
    }

    bool IsFullscreen(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        return it != mWindows.end() && it->second.fullScreen;
    }

    void Show(WindowHandle window, bool activate) override
    {
        auto it = mWindows.find(window);
        if (it == mWindows.end())
            return;
        it->second.visible = true;
        if (activate)
        {
            it->second.minimized = false;
            Activate(window, true);
        }
    }

    void Hide(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        if (it != mWindows.end())
        {
            it->second.visible = false;
            it->second.active = false;
        }
    }

    void Restore(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        if (it != mWindows.end())
            it->second.minimized = false;
    }

    bool IsVisible(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        return it != mWindows.end() && it->second.visible;
    }

    bool IsMinimized(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        return it != mWindows.end() && it->second.minimized;
    }

    bool IsActive(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        return it != mWindows.end() && it->second.active;
    }

    CursorHandle MakeSystemCursor(SystemCursor kind) override
    {
        return &mSystemCursors[static_cast<std::size_t>(kind)];
    }

    CursorHandle MakeMonoCursor(const std::uint8_t*, const std::uint8_t*, int width, int height, int hotX,
                                int hotY) override
    {
        mMadeCursors.push_back(std::make_unique<HeadlessCursor>(HeadlessCursor{width, height, hotX, hotY}));
        return mMadeCursors.back().get();
    }

    void FreeCursor(CursorHandle cursor) override
    {
        std::erase_if(mMadeCursors, [cursor](const std::unique_ptr<HeadlessCursor>& c) { return c.get() == cursor; });
    }

    bool DescribeCursor(CursorHandle cursor, CursorInfo& out) override
    {
        for (std::size_t kind = 0; kind < std::size(mSystemCursors); ++kind)
            if (cursor == &mSystemCursors[kind])
            {
                out = CursorInfo{};
                out.isSystem = true;
                out.systemKind = static_cast<SystemCursor>(kind);
                return true;
            }
        for (const auto& made : mMadeCursors)
            if (made.get() == cursor)
            {
                out = CursorInfo{};
                out.width = made->width;
                out.height = made->height;
                out.hotX = made->hotX;
                out.hotY = made->hotY;
                return true;
            }
        return false;
    }

    void ApplyCursor(CursorHandle) override {}
    void ApplyCursorShown(bool) override {}
    void ApplyScreenSaverAllowed(bool) override {}

    void Note(WindowHandle window, InputKind kind)
    {
        auto it = mWindows.find(window);
        if (it == mWindows.end())
            return;
        switch (kind)
        {
        case InputKind::kFocusGained:
            Activate(window, false);
            break;
        case InputKind::kFocusLost:
            it->second.active = false;
            break;
        case InputKind::kMinimized:
            it->second.minimized = true;
            break;
        case InputKind::kMaximized:
        case InputKind::kRestored:
            it->second.minimized = false;
            break;
        default:
            break;
        }
    }

private:
    // notify: tell both windows about the change, as a desktop does (a scripted focus event brings its
    // own message instead).
    void Activate(WindowHandle window, bool notify)
    {
        for (auto& entry : mWindows)
        {
            const bool active = entry.first == window;
            if (notify && active != entry.second.active)
                PostWindowMessage(WindowMessage{entry.first, WM_ACTIVATEAPP, active ? 1u : 0u, 0});
            entry.second.active = active;
        }
    }

    std::map<WindowHandle, HeadlessWindow> mWindows;
    HeadlessCursor mSystemCursors[static_cast<std::size_t>(SystemCursor::kWait) + 1];
    std::vector<std::unique_ptr<HeadlessCursor>> mMadeCursors;
};

HeadlessWindowSystem& Headless()
{
    static HeadlessWindowSystem system;
    return system;
}

struct WindowRegistry
{
    // Every live application window with its owner's pointer, in creation order.
    std::vector<std::pair<WindowHandle, void*>> windows;
    // Which backend made each window: a backend switch leaves older windows with their own.
    std::map<WindowHandle, WindowSystem*> systems;
    CursorHandle cursor = nullptr;
    bool cursorShown = true;
};

WindowRegistry& Registry()
{
    static WindowRegistry registry;
    return registry;
}

WindowSystem& Current()
{
    if (IsSdlDisplay())
        return SdlWindowSystem();
    return Headless();
}

WindowSystem* SystemOf(WindowHandle window)
{
    auto& systems = Registry().systems;
    auto it = systems.find(window);
    return it == systems.end() ? nullptr : it->second;
}

} // namespace

WindowHandle CreateAppWindow(const AppWindowOptions& options, std::string* error)
{
    WindowSystem& system = Current();
    WindowHandle window = system.Create(options, error);
    if (window == nullptr)
        return nullptr;
    Registry().windows.emplace_back(window, nullptr);
    Registry().systems[window] = &system;
    return window;
}

void DestroyAppWindow(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    if (system == nullptr)
        return;
    DiscardWindowMessages(window);
    if (EventSource* source = GetEventSource())
        source->SetCapture(window, false);
    WindowRegistry& registry = Registry();
    std::erase_if(registry.windows, [window](const auto& entry) { return entry.first == window; });
    registry.systems.erase(window);
    system->Destroy(window);
}

bool IsAppWindow(WindowHandle window)
{
    return SystemOf(window) != nullptr;
}

WindowHandle NewestAppWindow()
{
    const auto& windows = Registry().windows;
    return windows.empty() ? nullptr : windows.back().first;
}

void SetWindowUserData(WindowHandle window, void* data)
{
    for (auto& entry : Registry().windows)
        if (entry.first == window)
            entry.second = data;
}

void* GetWindowUserData(WindowHandle window)
{
    for (const auto& entry : Registry().windows)
        if (entry.first == window)
            return entry.second;
    return nullptr;
}

DesktopRect GetWorkArea()
{
    return Current().WorkArea();
}

void SetWindowPosition(WindowHandle window, int x, int y)
{
    if (WindowSystem* system = SystemOf(window))
        system->SetPosition(window, x, y);
}

bool GetWindowPosition(WindowHandle window, int& x, int& y)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->GetPosition(window, x, y);
}

void SetWindowTitle(WindowHandle window, const std::string& title)
{
    if (WindowSystem* system = SystemOf(window))
        system->SetTitle(window, title);
}

std::string GetWindowTitle(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr ? system->GetTitle(window) : std::string();
}

bool SetWindowFullscreen(WindowHandle window, bool fullScreen)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->SetFullscreen(window, fullScreen);
}

bool IsWindowFullscreen(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->IsFullscreen(window);
}

void ShowAppWindow(WindowHandle window, bool activate)
{
    if (WindowSystem* system = SystemOf(window))
        system->Show(window, activate);
}

void HideAppWindow(WindowHandle window)
{
    if (WindowSystem* system = SystemOf(window))
        system->Hide(window);
}

void RestoreAppWindow(WindowHandle window)
{
    if (WindowSystem* system = SystemOf(window))
        system->Restore(window);
}

bool IsWindowVisible(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->IsVisible(window);
}

bool IsWindowMinimized(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->IsMinimized(window);
}

bool IsWindowActive(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr && system->IsActive(window);
}

void SetMouseCapture(WindowHandle window, bool on)
{
    if (EventSource* source = GetEventSource())
        source->SetCapture(window, on);
}

bool IsTabletPC()
{
    return false;
}

void SetScreenSaverAllowed(bool allowed)
{
    Current().ApplyScreenSaverAllowed(allowed);
}

CursorHandle GetSystemCursor(SystemCursor kind)
{
    return Current().MakeSystemCursor(kind);
}

CursorHandle CreateMonoCursor(const std::uint8_t* data, const std::uint8_t* mask, int width, int height, int hotX,
                              int hotY)
{
    if (data == nullptr || mask == nullptr || width <= 0 || height <= 0 || width % 8 != 0)
        return nullptr;
    return Current().MakeMonoCursor(data, mask, width, height, hotX, hotY);
}

bool GetCursorInfo(CursorHandle cursor, CursorInfo& out)
{
    return cursor != nullptr && Current().DescribeCursor(cursor, out);
}

void DestroyCursor(CursorHandle cursor)
{
    if (cursor == nullptr)
        return;
    WindowRegistry& registry = Registry();
    if (registry.cursor == cursor)
    {
        registry.cursor = nullptr;
        Current().ApplyCursor(GetSystemCursor(SystemCursor::kArrow));
    }
    Current().FreeCursor(cursor);
}

void SetCursor(CursorHandle cursor)
{
    if (cursor == nullptr)
        return;
    Registry().cursor = cursor;
    Current().ApplyCursor(cursor);
}

CursorHandle GetCurrentCursor()
{
    return Registry().cursor;
}

void ShowCursor(bool show)
{
    Registry().cursorShown = show;
    Current().ApplyCursorShown(show);
}

bool IsCursorShown()
{
    return Registry().cursorShown;
}

void NoteHeadlessWindowEvent(WindowHandle window, InputKind kind)
{
    Headless().Note(window, kind);
}

} // namespace Platform
