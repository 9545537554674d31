// The installed windowed backend and the calls that go to it only when it is there.

#include "platform/backend_local.hpp"
#include "platform/system_dialogs.hpp"

#include <atomic>

namespace Platform
{
namespace
{

// Read from any thread (the clipboard, the display's selection); written once at program start.
std::atomic<const WindowedBackend*> gWindowed{nullptr};

} // namespace

void InstallWindowedBackend(const WindowedBackend& backend)
{
    gWindowed.store(&backend, std::memory_order_release);
}

const WindowedBackend* GetWindowedBackend()
{
    return gWindowed.load(std::memory_order_acquire);
}

bool InstallSystemMessageBoxes()
{
    const WindowedBackend* windowed = GetWindowedBackend();
    return windowed != nullptr && windowed->installMessageBoxes();
}

void RemoveSystemMessageBoxes()
{
    if (const WindowedBackend* windowed = GetWindowedBackend())
        windowed->removeMessageBoxes();
}

} // namespace Platform
