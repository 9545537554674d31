// Whether the SDL display shows anything. SDL's own choice of video driver tries the desktop drivers in
// turn and ends on ones that draw into memory; that is right for a test that asks for them and wrong for a
// player whose display could not be opened.

#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <SDL.h>
#include <cstring>

namespace Platform
{
namespace
{

// SDL's drivers that make windows no one can see.
bool ShowsNothing(const char* driver)
{
    for (const char* hidden : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, hidden) == 0)
            return true;
    return false;
}

// The display variables that are set, each as "NAME=value can't be opened": SDL tried them and none gave
// a window.
std::string UnreachableDisplays()
{
    std::string reason;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const std::string value = GetEnv(variable);
        if (value.empty())
            continue;
        if (!reason.empty())
            reason += "; ";
        reason += std::string(variable) + "=" + value + " can't be opened";
    }
    return reason.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : reason;
}

} // namespace

bool SdlDisplayShowsWindows(std::string* reason)
{
    if (!IsSdlDisplay() || SDL_WasInit(SDL_INIT_VIDEO) == 0 || !GetEnv("SDL_VIDEODRIVER").empty())
        return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && !ShowsNothing(driver))
        return true;
    if (reason != nullptr)
        *reason = UnreachableDisplays();
    return false;
}

} // namespace Platform
