#pragma once
// The windowed backend over SDL: real windows, input, presenting, the system clipboard and message boxes.
// It lives in a library of its own (platform_sdl) that only windowed programs link; they install it once
// at start, before choosing a display. Until then, and in programs without it, the null backend is all
// there is: UseSdlDisplay fails, the clipboard stays inside the process and boxes are answered headless.

#include <functional>
#include <string>

namespace Platform
{

// Makes the SDL backend available to UseSdlDisplay, the clipboard and the system message boxes. Chooses
// nothing by itself; calling it again changes nothing.
void InstallSdlBackend();

// After UseSdlDisplay: whether the video driver SDL settled on shows windows to someone. Where the display
// the environment names cannot be reached (a stale DISPLAY, WAYLAND_DISPLAY naming no compositor, an X
// server refusing the connection) SDL falls back on drivers that show nothing, and a program would run
// unseen for ever. False then, with the reason ("DISPLAY=:377 can't be opened"). A driver asked for by name
// (SDL_VIDEODRIVER, as headless tests do) is taken as meant; without the SDL display this is true.
[[nodiscard]] bool SdlDisplayShowsWindows(std::string* reason = nullptr);

// What one present of a frame from memory handed the window system: the rectangle of the window sent (the
// whole window when `whole`), and whether the frame had to be compared with the window's picture to find
// where it changed (the display did not say).
struct SdlWindowWrite
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool whole = false;
    bool searched = false;
};
// Calls the watcher at every such present, for tests; an empty one stops watching. Main thread.
void WatchSdlWindowWrites(std::function<void(const SdlWindowWrite&)> watcher);

} // namespace Platform
