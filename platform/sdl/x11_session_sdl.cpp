// The X server lost (it ended, or the connection to it broke: a logout, a remote session dropped). Xlib's own
// answer ends the process with status 1 from inside whichever call noticed it, which skips the save a quit makes
// and leaves the instance lock's socket behind. The connection SDL draws our windows on gets an exit handler that
// returns instead: Xlib has marked the connection dead by then, and every later call on it returns at once
// without writing, so the program ends as a quit does (Platform::ReportDisplayLost) on a display that is no
// longer there. Only the main thread makes X calls (all SDL calls stay there).
//
// Returning at once is not waiting for an answer: SDL waits for the server's word that a window is shown or
// hidden (also when it restores or destroys one), which a dead connection never brings, so those calls are left
// out once the display is lost. SDL also keeps a second connection of its own, to wake a waiting event loop,
// which the program never uses; closing it would be the one call to notice the loss again, so SDL's video is not
// shut down then either (the process is ending, and the system closes what it leaves open).

#include "platform/sdl/sdl_local.hpp"
#include "platform/ui.hpp"

#include <SDL.h>
#include <SDL_syswm.h> // with Xlib's own header where SDL has its X11 driver
#include <cstdio>
#include <unistd.h>

namespace Platform
{
namespace
{

#if defined(SDL_VIDEO_DRIVER_X11)
// The connection of our windows (the one SDL draws on), once one was made; main thread.
Display* gWatched = nullptr;

// Xlib calls this first, on any connection, and ends the process in its own version. For our windows' connection
// it returns, handing over to the exit handler below. Any other connection ends the process at once as Xlib would,
// but without the exit handlers it would run from inside an X call: one before our first window (the start holds
// nothing of the player's yet), or the one a message box's copy of the program opens, whose exit handlers are the
// program's.
int OnBrokenConnection(Display* display)
{
    const char* name = XDisplayString(display);
    if (display != gWatched)
    {
        std::fprintf(stderr, "X connection to %s broken\n", name != nullptr ? name : "");
        ::_exit(1);
    }
    std::fprintf(stderr, "The X display %s is gone: ending as a quit does\n", name != nullptr ? name : "");
    return 0;
}

void OnConnectionLost(Display*, void*)
{
    ReportDisplayLost();
}
#endif

} // namespace

void WatchForLostDisplay(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (window == nullptr)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return;
    // Every window of one video subsystem is on the same connection, and a subsystem started again opens a new
    // one (maybe at the same address): set at every window, which costs no round trip.
    gWatched = info.info.x11.display;
    XSetIOErrorHandler(&OnBrokenConnection);
    XSetIOErrorExitHandler(gWatched, &OnConnectionLost, nullptr);
#else
    (void)window;
#endif
}

} // namespace Platform
