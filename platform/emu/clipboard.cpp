// The clipboard as callers see it: Windows-1252 texts, held in UTF-8 by the installed windowed backend while
// its video system runs, else by a store inside the process.

#include "platform/clipboard.hpp"

#include "platform/backend_local.hpp"
#include "platform/charset.hpp"

#include <mutex>

namespace Platform
{
namespace
{

std::mutex gLocalLock;
std::string gLocalText; // UTF-8; the clipboard while no system clipboard is available

const WindowedBackend* SystemClipboard()
{
    const WindowedBackend* windowed = GetWindowedBackend();
    return windowed != nullptr && windowed->clipboardAvailable() ? windowed : nullptr;
}

} // namespace

bool SetClipboardText(const std::string& text)
{
    const std::string utf8 = Cp1252ToUtf8(text);
    if (const WindowedBackend* system = SystemClipboard())
        return system->setClipboard(utf8);
    std::lock_guard<std::mutex> guard(gLocalLock);
    gLocalText = utf8;
    return true;
}

std::string GetClipboardText()
{
    if (const WindowedBackend* system = SystemClipboard())
        return Utf8ToCp1252(system->getClipboard());
    std::lock_guard<std::mutex> guard(gLocalLock);
    return Utf8ToCp1252(gLocalText);
}

} // namespace Platform
