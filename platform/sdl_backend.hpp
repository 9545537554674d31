#pragma once
// The windowed backend over SDL: real windows, input, presenting, the system clipboard and message boxes.
// It lives in a library of its own (platform_sdl) that only windowed programs link; they install it once
// at start, before choosing a display. Until then, and in programs without it, the null backend is all
// there is: UseSdlDisplay fails, the clipboard stays inside the process and boxes are answered headless.

namespace Platform
{

// Makes the SDL backend available to UseSdlDisplay, the clipboard and the system message boxes. Chooses
// nothing by itself; calling it again changes nothing.
void InstallSdlBackend();

} // namespace Platform
