// Application windows: the calls of platform/window.hpp go to the windows of the current display backend.

#include "platform/backend_local.hpp"
#include "platform/display.hpp"
#include "platform/window_local.hpp"

#include <map>
#include <utility>
#include <vector>

namespace Platform
{
namespace
{

// Process-wide window state. The systems map is the membership test that every per-window call
// below relies on. CreateAppWindow adds a window to both containers, and DestroyAppWindow removes
// it from both.
struct WindowRegistry
{
    // Every live application window with its owner's pointer, in creation order.
    std::vector<std::pair<WindowHandle, void*>> windows;
    // Which backend made each window: a backend switch leaves older windows with their own.
    std::map<WindowHandle, WindowSystem*> systems;
    // The cursor last given to SetCursor. It becomes null when DestroyCursor frees that cursor,
    // even though the arrow is then showing.
    CursorHandle cursor = nullptr;
    bool cursorShown = true;
};

WindowRegistry& Registry()
{
    // Built on first use, whichever function reaches it first.
    static WindowRegistry registry;
    return registry;
}

// Used only for calls that are not tied to an existing window. A window's own calls go through
// SystemOf, so they reach the backend that made it.
WindowSystem& Current()
{
    // The SDL display is only ever chosen through an installed windowed backend.
    if (IsSdlDisplay())
        return GetWindowedBackend()->windows();
    return HeadlessWindowSystem();
}

// Null for a handle never made here or already destroyed. Each per-window call then does nothing,
// returns false, or returns an empty value.
WindowSystem* SystemOf(WindowHandle window)
{
    auto& systems = Registry().systems;
    auto it = systems.find(window);
    return it == systems.end() ? nullptr : it->second;
}

} // namespace

WindowHandle CreateAppWindow(const AppWindowOptions& options, std::string* error)
{
    // A reference to the backend is kept so the map records the one that made the window, even if
    // Current later answers differently.
    WindowSystem& system = Current();
    WindowHandle window = system.Create(options, error);
    // A failed creation registers nothing.
    if (window == nullptr)
        return nullptr;
    // The window starts with no user data. It is appended at the back, so NewestAppWindow returns
    // it until a newer one exists.
    Registry().windows.emplace_back(window, nullptr);
    Registry().systems[window] = &system;
    return window;
}

void DestroyAppWindow(WindowHandle window)
{
    // A handle already destroyed is no longer in the map, so a second call with it returns here.
    WindowSystem* system = SystemOf(window);
    if (system == nullptr)
        return;
    // Queued messages and timers are dropped, and capture is released, while the handle is still
    // known. The backend destroys the window only after it leaves the registry.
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
    // The most recently created window still alive, or null when none remain.
    return windows.empty() ? nullptr : windows.back().first;
}

void SetWindowUserData(WindowHandle window, void* data)
{
    // An unknown handle stores nothing.
    for (auto& entry : Registry().windows)
        if (entry.first == window)
            entry.second = data;
}

void* GetWindowUserData(WindowHandle window)
{
    // Returns null both for an unknown handle and for a window whose data was never set.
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

FrameExtents GetWindowFrameExtents(WindowHandle window)
{
    WindowSystem* system = SystemOf(window);
    return system != nullptr ? system->GetFrame(window) : FrameExtents{};
}

// The client position minus the frame extents. For example, a client origin of (100, 130) with
// frame left 8 and top 30 gives (92, 100).
bool GetWindowFramePosition(WindowHandle window, int& x, int& y)
{
    WindowSystem* system = SystemOf(window);
    if (system == nullptr || !system->GetPosition(window, x, y))
        return false;
    const FrameExtents frame = system->GetFrame(window);
    x -= frame.left;
    y -= frame.top;
    return true;
}

void SetWindowFramePosition(WindowHandle window, int x, int y)
{
    if (WindowSystem* system = SystemOf(window))
        system->SetFramePosition(window, x, y);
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
    // Always false.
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
    // Null or empty bitmaps are refused before the backend sees them. The width must be a multiple
    // of 8: 16 passes, while 12 returns null.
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
    // When the active cursor is freed, the arrow is applied before FreeCursor, so the backend is
    // never left showing a freed cursor.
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
    // A null cursor is ignored, and the current cursor stays.
    if (cursor == nullptr)
        return;
    Registry().cursor = cursor;
    Current().ApplyCursor(cursor);
}

CursorHandle GetCurrentCursor()
{
    return Registry().cursor;
}

// The value is recorded before the backend applies it. IsCursorShown reports this recorded value,
// not a backend query.
void ShowCursor(bool show)
{
    Registry().cursorShown = show;
    Current().ApplyCursorShown(show);
}

bool IsCursorShown()
{
    return Registry().cursorShown;
}

} // namespace Platform
