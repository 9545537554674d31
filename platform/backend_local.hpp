#pragma once
// The windowed backend as the core sees it: a table of entry points the SDL library fills in when a program
// installs it (platform/sdl_backend.hpp). The core never names the backend's code, so a program that opens
// no window links none of it; without the table the null backend, the in-process clipboard and the
// headless message boxes are all there is. Only the platform's own sources include this.

#include <memory>
#include <string>

namespace Platform
{

class DisplayBackend;
class WindowSystem;

struct WindowedBackend
{
    // The display backend over the system's video; nullptr (with the reason) when it cannot start.
    std::shared_ptr<DisplayBackend> (*makeDisplay)(std::string* error) = nullptr;
    // The windows of that display backend.
    WindowSystem& (*windows)() = nullptr;
    // The system clipboard, in UTF-8; used while clipboardAvailable() holds (the video system runs).
    bool (*clipboardAvailable)() = nullptr;
    bool (*setClipboard)(const std::string& utf8) = nullptr;
    std::string (*getClipboard)() = nullptr;
    // The message boxes of platform/system_dialogs.hpp.
    bool (*installMessageBoxes)() = nullptr;
    void (*removeMessageBoxes)() = nullptr;
};

// Installed once, at program start, before any window or display is made; the table lives for the process.
void InstallWindowedBackend(const WindowedBackend& backend);
// nullptr while none was installed.
[[nodiscard]] const WindowedBackend* GetWindowedBackend();

} // namespace Platform
