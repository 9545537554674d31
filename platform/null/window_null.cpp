// Application windows: the calls of platform/window.hpp go to the windows of the current display backend.
// This file also holds the headless windows of the null backend: the backend's own window records, with
// the state a desktop would keep for them (shown, active, minimised) and a cursor that is only recorded.

#include "platform/window_local.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace Platform
{
namespace
{

struct HeadlessWindow
{
    bool visible = false;
    bool minimized = false;
    bool active = false;
};

// Cursor records of the headless system: a system cursor's address is its kind's slot.
struct HeadlessCursor
{
    int kind = -1; // SystemCursor value, or -1 for a made cursor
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
        state.visible = display.visible;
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
    void SetTitle(WindowHandle, const std::string&) override {}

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

    CursorHandle MakeMonoCursor(const std::uint8_t*, const std::uint8_t*, int, int, int, int) override
    {
        mMadeCursors.push_back(std::make_unique<HeadlessCursor>());
        return mMadeCursors.back().get();
    }

    void FreeCursor(CursorHandle cursor) override
    {
        std::erase_if(mMadeCursors, [cursor](const std::unique_ptr<HeadlessCursor>& c) { return c.get() == cursor; });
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
