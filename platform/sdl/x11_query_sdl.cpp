// What SDL does not tell on X, asked of the X server directly.
//
// Whether the desktop grants an SDL window full screen. SDL's desktop-sized full screen on X asks the window
// manager for it (_NET_WM_STATE_FULLSCREEN) and from then on takes the window to be the desktop's size. With no
// window manager, or one that does not do full screen, nobody answers: the window keeps its size and place,
// while SDL would make its picture and map the pointer for the desktop's size, of which the window shows only
// a corner. The answer comes from the window manager's own announcement on the root window (EWMH), so it does
// not depend on how fast the window manager acts.
//
// Where the pointer is in a window now. SDL knows it from the window's last mouse event and keeps the screen's
// pointer position from the last motion XInput reported; neither follows a window that moved or changed size
// under a pointer that held still.
//
// Compiled alone: Xlib's macros (None, Bool, Status...) must not meet the rest of the backend.

#include "platform/sdl/sdl_local.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <vector>

namespace Platform
{
namespace
{

// A window named by a stale announcement (a window manager that has ended) is gone: the query fails with an
// X error, which is expected here and must not reach the default handler, which would end the program.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The 32-bit items of a property (windows or atoms); empty when it is missing or of another type.
std::vector<unsigned long> ReadProperty(Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &actualFormat, &count, &left,
                           &data) == Success &&
        data != nullptr && actualType == type && actualFormat == 32)
    {
        // Xlib hands 32-bit items as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

bool WindowManagerDoesFullScreen(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == 0 || supported == 0 || fullScreen == 0)
        return false;
    const Window root = DefaultRootWindow(display);
    const std::vector<unsigned long> announced = ReadProperty(display, root, check, XA_WINDOW);
    if (announced.empty())
        return false;
    // The window manager's check window names itself: one that does not is left from an ended one.
    const Window wm = announced.front();
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    const std::vector<unsigned long> confirmed = ReadProperty(display, wm, check, XA_WINDOW);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (confirmed.empty() || confirmed.front() != wm)
        return false;
    for (const unsigned long atom : ReadProperty(display, root, supported, XA_ATOM))
        if (atom == fullScreen)
            return true;
    return false;
}

} // namespace

bool DesktopGrantsFullScreen(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return true;
    if (info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return true; // other systems do full screen themselves
    return WindowManagerDoesFullScreen(info.info.x11.display);
}

bool PointerInWindow(SDL_Window* window, int& x, int& y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return false;
    if (info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
    {
        // Elsewhere SDL's own answer, from the screen's pointer and the window's place.
        int windowX = 0;
        int windowY = 0;
        SDL_GetGlobalMouseState(&x, &y);
        SDL_GetWindowPosition(window, &windowX, &windowY);
        x -= windowX;
        y -= windowY;
        return true;
    }
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int buttons = 0;
    // False when the pointer is on another screen of the display.
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y,
                         &buttons) == True;
}

} // namespace Platform
