#pragma once
// The application's top-level window: creation in its windowed or full-screen form, placement on the
// desktop, showing, activation, the mouse capture, cursors and the screen saver. The window is the one
// the display device presents into (a WindowHandle of the current display backend), so a display starts
// on it directly. On the SDL backend it is an SDL window; on the null backend it is the backend's record,
// and the state a desktop would keep (shown, active, minimised, cursor) is kept here, so tests run the
// application's window code without a display.
//
// Coordinates are desktop pixels. A window's position is its client area's top-left; a window manager may
// draw a frame around the client area (title bar, borders), whose top-left is the frame position. Main
// thread only.

#include "platform/display.hpp"

#include <cstdint>
#include <string>

namespace Platform
{

struct AppWindowOptions
{
    std::string title;
    int x = 0; // client area's top-left on the desktop
    int y = 0;
    int clientWidth = 640;
    int clientHeight = 480;
    // Shown at once in the desktop-sized full screen. The window is an ordinary one underneath, so it can
    // leave full screen later (SetWindowFullscreen); x, y and the client size are where it goes then.
    bool fullScreen = false;
    // Windowed: the window may be maximised (and resized) by the user.
    bool allowMaximize = false;
    bool visible = false;
};

// A new window on the current display backend; null (with the reason) when it cannot be made. On the SDL
// backend the first window also installs the SDL event source when none is set.
[[nodiscard]] WindowHandle CreateAppWindow(const AppWindowOptions& options, std::string* error = nullptr);
// Destroys the window, its timers and queued messages. The display presenting into it must be gone first.
void DestroyAppWindow(WindowHandle window);
[[nodiscard]] bool IsAppWindow(WindowHandle window);

// A pointer kept with the window for its owner (the window procedure finds its application by it).
void SetWindowUserData(WindowHandle window, void* data);
[[nodiscard]] void* GetWindowUserData(WindowHandle window);

// The desktop area not taken by panels, as left, top, right, bottom (right and bottom exclusive).
struct DesktopRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
[[nodiscard]] DesktopRect GetWorkArea();

void SetWindowPosition(WindowHandle window, int x, int y);
// The client area's top-left on the desktop.
[[nodiscard]] bool GetWindowPosition(WindowHandle window, int& x, int& y);

// The widths of the frame's left, top, right and bottom edges around the client area. All 0 without a
// window manager, and also until one has framed the window: a window manager frames a window only when
// it first shows it, so a window not shown yet has no known frame.
struct FrameExtents
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] bool IsKnown() const { return left != 0 || top != 0 || right != 0 || bottom != 0; }
};
[[nodiscard]] FrameExtents GetWindowFrameExtents(WindowHandle window);
// The frame's top-left: the client area's, less the frame's left and top edges.
[[nodiscard]] bool GetWindowFramePosition(WindowHandle window, int& x, int& y);
// Puts the frame's top-left at (x, y), whether or not the frame is known yet: a window not shown yet has
// its frame put there when a window manager frames it, and without one its client area goes there.
void SetWindowFramePosition(WindowHandle window, int x, int y);
// Test switch: the null backend's windows get this frame when they are first shown, as a window manager
// frames a window it shows: its frame goes where the window was (its client area moves in by the frame's
// left and top edges, with a move message). None by default; process-wide.
void SetHeadlessWindowFrame(const FrameExtents& frame);
void SetWindowTitle(WindowHandle window, const std::string& title);
[[nodiscard]] std::string GetWindowTitle(WindowHandle window);

// Takes the same window to the desktop-sized full screen (on) or back to a normal window (off); the window
// is not re-created, so its handle, user data, title and queued messages stay. Leaving full screen puts
// back the client size and position the window had before it entered it (for a window created full
// screen, those of its options). The display presenting into the window follows on its next start.
// False when the system refused.
bool SetWindowFullscreen(WindowHandle window, bool fullScreen);
[[nodiscard]] bool IsWindowFullscreen(WindowHandle window);

// Shows the window; activate also raises it and gives it the keyboard focus.
void ShowAppWindow(WindowHandle window, bool activate);
void HideAppWindow(WindowHandle window);
// Brings a minimised window back to its normal size.
void RestoreAppWindow(WindowHandle window);
[[nodiscard]] bool IsWindowVisible(WindowHandle window);
[[nodiscard]] bool IsWindowMinimized(WindowHandle window);
// The window has the keyboard focus (it is the active window).
[[nodiscard]] bool IsWindowActive(WindowHandle window);

// The current event source's capture (see EventSource::SetCapture).
void SetMouseCapture(WindowHandle window, bool on);

// Whether the system would show the pen input panel; never on this platform.
[[nodiscard]] bool IsTabletPC();
// Allows or blocks the screen saver and monitor power saving while the program runs.
void SetScreenSaverAllowed(bool allowed);

// --- Cursors ---------------------------------------------------------------------------------------------

using CursorHandle = void*;

enum class SystemCursor
{
    kArrow,
    kIBeam,
    kNo,
    kSizeAll,
    kSizeNESW,
    kSizeNS,
    kSizeNWSE,
    kSizeWE,
    kWait,
};

// A shared cursor of the system; never destroyed by callers.
[[nodiscard]] CursorHandle GetSystemCursor(SystemCursor kind);
// A two-colour cursor: rows of width / 8 bytes, most significant bit leftmost. Per pixel, the data and
// mask bits give: 1,1 black; 0,1 white; 0,0 transparent. Width must be a multiple of 8.
[[nodiscard]] CursorHandle CreateMonoCursor(const std::uint8_t* data, const std::uint8_t* mask, int width, int height,
                                            int hotX, int hotY);
void DestroyCursor(CursorHandle cursor);

// What a cursor handle stands for: a system cursor's kind, or a made cursor's size and hot spot.
struct CursorInfo
{
    bool isSystem = false;
    SystemCursor systemKind = SystemCursor::kArrow; // when isSystem
    int width = 0;                                  // of a made cursor
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};
// False for a handle this module did not hand out (or null).
[[nodiscard]] bool GetCursorInfo(CursorHandle cursor, CursorInfo& out);
// The pointer's shape over the application's windows; null keeps the current one.
void SetCursor(CursorHandle cursor);
[[nodiscard]] CursorHandle GetCurrentCursor();
void ShowCursor(bool show);
[[nodiscard]] bool IsCursorShown();

} // namespace Platform
