// The headless windows of the null backend: the backend's own window records, with the state a desktop
// would keep for them (shown, active, minimised, full screen, title) and cursors that are only recorded.

#include "platform/display_local.hpp"
#include "platform/window_local.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace Platform
{
namespace
{

// Implements the window system on top of the display backend. Create opens a display window and
// then keeps a HeadlessWindow record in a map keyed by its handle: position and size are read from
// and written to the display window, while title, visibility, activity and minimisation live only
// in the record. Entering full screen saves the windowed client rectangle before switching the
// current backend, and leaving it restores that rectangle. A frame set with SetHeadlessWindowFrame
// is attached at a window's first Show and shifts the window by the frame's extents. A single
// static instance, reached through HeadlessWindowSystem and NoteHeadlessWindowEvent, serves every
// caller, and scripted input events update its records through Note.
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
    // The frame the simulated window manager drew when the window was first shown.
    bool framed = false;
    FrameExtents frame;
};

// The frame the simulated window manager draws (SetHeadlessWindowFrame); none by default.
FrameExtents gHeadlessFrame;

// Cursor records of the headless system: a system cursor's address is its kind's slot; a made cursor keeps
// its size and hot spot so tests can tell the cursors apart.
struct HeadlessCursor
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};

class HeadlessWindows final : public WindowSystem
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
        // A full-screen window is opened visible even when options.visible is false.
        display.visible = options.visible || options.fullScreen;
        WindowHandle window = OpenDisplayWindow(display, error);
        if (window == nullptr)
            return nullptr;
        // operator[] creates the record here, which must happen before SetFullscreen and Activate
        // because both look it up.
        HeadlessWindow& state = mWindows[window];
        state.title = options.title;
        state.visible = display.visible;
        if (options.fullScreen)
            SetFullscreen(window, true);
        // Activating with notify posts WM_ACTIVATEAPP to this window and to any window that loses
        // activation.
        if (state.visible)
            Activate(window, true);
        return window;
    }

    void Destroy(WindowHandle window) override
    {
        // The record is dropped first, and the display window is closed whether or not a record
        // existed.
        mWindows.erase(window);
        CloseDisplayWindow(window);
    }

    DesktopRect WorkArea() override
    {
        const DesktopInfo desktop = GetDesktopInfo();
        // The work area is the whole desktop, with no space reserved for anything else.
        return DesktopRect{0, 0, desktop.width, desktop.height};
    }

    void SetPosition(WindowHandle window, int x, int y) override
    {
        int width = 0;
        int height = 0;
        // The current size is kept; when it cannot be read, for example for an unknown window,
        // nothing moves.
        if (GetWindowClientSize(window, width, height))
            MoveWindowClient(window, x, y, width, height);
    }

    bool GetPosition(WindowHandle window, int& x, int& y) override { return GetWindowClientOrigin(window, x, y); }

    FrameExtents GetFrame(WindowHandle window) override
    {
        // A full-screen window shows no frame.
        auto it = mWindows.find(window);
        // A missing record, a window not yet framed and a full-screen window all give zero
        // extents.
        return it == mWindows.end() || !it->second.framed || it->second.fullScreen ? FrameExtents{} : it->second.frame;
    }

    void SetFramePosition(WindowHandle window, int x, int y) override
    {
        const FrameExtents frame = GetFrame(window);
        // The given point is the frame's outer corner. With left 4 and top 24, a frame placed at
        // (100, 100) puts the client at (104, 124).
        SetPosition(window, x + frame.left, y + frame.top);
    }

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
        // The rectangle is saved only on entering full screen. While full screen, the size read
        // back is the full-screen one and would overwrite the windowed rectangle.
        if (fullScreen && !state.fullScreen)
        {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            // If either read fails, any earlier saved rectangle is kept.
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
        // A saved width or height of 0 means nothing was saved, so the window is left where the
        // backend puts it.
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
        // Extents are attached only once, at the first Show after a frame is known, so a later
        // SetHeadlessWindowFrame does not change windows that already have a frame.
        if (!it->second.framed && gHeadlessFrame.IsKnown())
        {
            // As a window manager does: the frame goes where the window was asked to be, around it.
            it->second.framed = true;
            it->second.frame = gHeadlessFrame;
            int x = 0;
            int y = 0;
            // A full-screen window is marked as framed but not moved; GetFrame hides its frame
            // until it leaves full screen.
            if (!it->second.fullScreen && GetWindowClientOrigin(window, x, y))
            {
                // A client at (100, 50) with left 4 and top 24 moves to (104, 74), so the frame's
                // outer corner sits where the client was asked to be.
                SetPosition(window, x + gHeadlessFrame.left, y + gHeadlessFrame.top);
                PostWindowMessage(WindowMessage{window, WM_MOVE, 0, 0});
            }
        }
        if (activate)
        {
            // Activating a window also clears its minimised state.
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
            // Hiding a window drops its activity without posting a message and without activating
            // another window.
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
        // A system cursor's handle is the address of its kind's slot, so asking twice for the same
        // kind gives the same handle. The mask arguments of MakeMonoCursor are ignored.
        return &mSystemCursors[static_cast<std::size_t>(kind)];
    }

    CursorHandle MakeMonoCursor(const std::uint8_t*, const std::uint8_t*, int width, int height, int hotX,
                                int hotY) override
    {
        // Each made cursor is held through a unique_ptr, so its address, which is its handle,
        // stays valid when the vector grows.
        mMadeCursors.push_back(std::make_unique<HeadlessCursor>(HeadlessCursor{width, height, hotX, hotY}));
        return mMadeCursors.back().get();
    }

    void FreeCursor(CursorHandle cursor) override
    {
        // Freeing a system cursor or an unknown handle removes nothing.
        std::erase_if(mMadeCursors, [cursor](const std::unique_ptr<HeadlessCursor>& c) { return c.get() == cursor; });
    }

    bool DescribeCursor(CursorHandle cursor, CursorInfo& out) override
    {
        // The fixed slots are checked before the made cursors, and a system cursor reports only
        // its kind.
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
        // Events for windows without a record are ignored.
        auto it = mWindows.find(window);
        if (it == mWindows.end())
            return;
        switch (kind)
        {
        case InputKind::kFocusGained:
            // A gained focus activates without posting, because the scripted event brings its own
            // message.
            Activate(window, false);
            break;
        case InputKind::kFocusLost:
            it->second.active = false;
            break;
        case InputKind::kMinimized:
            it->second.minimized = true;
            break;
        // Maximising and restoring both end minimisation.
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
        // Afterwards exactly the given window is active. If A was active and B is activated with
        // notify, A gets WM_ACTIVATEAPP 0 and B gets 1; windows whose state does not change get
        // nothing.
        for (auto& entry : mWindows)
        {
            const bool active = entry.first == window;
            if (notify && active != entry.second.active)
                PostWindowMessage(WindowMessage{entry.first, WM_ACTIVATEAPP, active ? 1u : 0u, 0});
            entry.second.active = active;
        }
    }

    std::map<WindowHandle, HeadlessWindow> mWindows;
    // There is one slot per SystemCursor kind from 0 through kWait.
    HeadlessCursor mSystemCursors[static_cast<std::size_t>(SystemCursor::kWait) + 1];
    std::vector<std::unique_ptr<HeadlessCursor>> mMadeCursors;
};

HeadlessWindows& Headless()
{
    // A function-local static is built at first use and shared by every caller.
    static HeadlessWindows system;
    return system;
}

} // namespace

WindowSystem& HeadlessWindowSystem()
{
    return Headless();
}

void SetHeadlessWindowFrame(const FrameExtents& frame)
{
    // This affects only windows shown for the first time afterwards.
    gHeadlessFrame = frame;
}

void NoteHeadlessWindowEvent(WindowHandle window, InputKind kind)
{
    Headless().Note(window, kind);
}

} // namespace Platform
