#pragma once
// Inside the window module: what each display backend's windows offer. The SDL backend implements it over
// SDL windows; the headless one keeps the state of the null backend's windows. Only the window and event
// sources and the backends include this.

#include "platform/events.hpp"
#include "platform/window.hpp"

namespace Platform
{

class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    virtual WindowHandle Create(const AppWindowOptions& options, std::string* error) = 0;
    virtual void Destroy(WindowHandle window) = 0;
    virtual DesktopRect WorkArea() = 0;
    virtual void SetPosition(WindowHandle window, int x, int y) = 0;
    virtual bool GetPosition(WindowHandle window, int& x, int& y) = 0;
    virtual FrameExtents GetFrame(WindowHandle window) = 0;
    virtual void SetFramePosition(WindowHandle window, int x, int y) = 0;
    virtual void SetTitle(WindowHandle window, const std::string& title) = 0;
    virtual std::string GetTitle(WindowHandle window) = 0;
    virtual bool SetFullscreen(WindowHandle window, bool fullScreen) = 0;
    virtual bool IsFullscreen(WindowHandle window) = 0;
    virtual void Show(WindowHandle window, bool activate) = 0;
    virtual void Hide(WindowHandle window) = 0;
    virtual void Restore(WindowHandle window) = 0;
    virtual bool IsVisible(WindowHandle window) = 0;
    virtual bool IsMinimized(WindowHandle window) = 0;
    virtual bool IsActive(WindowHandle window) = 0;

    virtual CursorHandle MakeSystemCursor(SystemCursor kind) = 0;
    virtual CursorHandle MakeMonoCursor(const std::uint8_t* data, const std::uint8_t* mask, int width, int height,
                                        int hotX, int hotY) = 0;
    virtual void FreeCursor(CursorHandle cursor) = 0;
    virtual bool DescribeCursor(CursorHandle cursor, CursorInfo& out) = 0;
    virtual void ApplyCursor(CursorHandle cursor) = 0;
    virtual void ApplyCursorShown(bool shown) = 0;
    virtual void ApplyScreenSaverAllowed(bool allowed) = 0;
};

// The null backend's windows (platform/null/window_null.cpp); the windowed backend's come with it
// (backend_local.hpp).
[[nodiscard]] WindowSystem& HeadlessWindowSystem();
// The newest application window that still exists, for events that name no window (a quit request).
[[nodiscard]] WindowHandle NewestAppWindow();

// A scripted focus, minimise or restore event also changes the headless window's state, as the system
// would have.
void NoteHeadlessWindowEvent(WindowHandle window, InputKind kind);

} // namespace Platform
