#pragma once
// The parts of the SDL backend that its installer (sdl_backend.cpp) hands to the core. Only the SDL
// backend's own sources include this.

#include "platform/display_local.hpp"
#include "platform/window_local.hpp"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace Platform
{

// nullptr (with the reason) when SDL's video subsystem cannot start.
[[nodiscard]] std::shared_ptr<DisplayBackend> MakeSdlDisplayBackend(std::string* error);
[[nodiscard]] WindowSystem& SdlWindowSystem();
// An SDL window (flags as SDL_CreateWindow takes them) that the GL presenter can show frames in where the
// driver offers GL; else a plain one.
[[nodiscard]] SDL_Window* CreateWindowForPresenting(const char* title, int x, int y, int width, int height,
                                                    std::uint32_t flags);

// Has the program end as a quit does, rather than at once, when the X connection of the window is lost
// (x11_session_sdl.cpp); nothing on another video driver.
void WatchForLostDisplay(SDL_Window* window);

// Whether asking for the desktop-sized full screen makes the window the desktop's size: false on X with no
// window manager that does full screen, where the window would keep its size while SDL took it for the
// desktop's. Such a window stays a normal one, and its picture is made for the size it has.
[[nodiscard]] bool DesktopGrantsFullScreen(SDL_Window* window);
// The pointer's position relative to the window's top-left, in the window's own pixels, asked of the system
// now; false when it cannot tell.
[[nodiscard]] bool PointerInWindow(SDL_Window* window, int& x, int& y);

// The display shows the window's picture at another place or scale than before (a new renderer, or its picture
// handed between SDL and GL): pointer positions taken before no longer fall where the pointer is in it.
void NotePictureRemapped(SDL_Window* window);

// The clipboard in UTF-8; available while SDL's video subsystem runs.
[[nodiscard]] bool SdlClipboardAvailable();
bool SdlSetClipboard(const std::string& utf8);
[[nodiscard]] std::string SdlGetClipboard();

// Boxes a person answers, where someone can see them (see platform/system_dialogs.hpp).
bool SdlInstallMessageBoxes();
void SdlRemoveMessageBoxes();

} // namespace Platform
