/*
 * Fills a windowed-backend table with the SDL functions for display, windows, clipboard and
 * message boxes, and hands it to the core's installer.
 */
#include "platform/sdl_backend.hpp"

#include "platform/backend_local.hpp"
#include "platform/sdl/sdl_local.hpp"

namespace Platform
{

void InstallSdlBackend()
{
    // Built once, on the first call; later calls install the same table.
    static const WindowedBackend kSdl = []
    {
        WindowedBackend sdl;
        sdl.makeDisplay = &MakeSdlDisplayBackend;
        sdl.windows = &SdlWindowSystem;
        sdl.clipboardAvailable = &SdlClipboardAvailable;
        sdl.setClipboard = &SdlSetClipboard;
        sdl.getClipboard = &SdlGetClipboard;
        sdl.installMessageBoxes = &SdlInstallMessageBoxes;
        sdl.removeMessageBoxes = &SdlRemoveMessageBoxes;
        return sdl;
    }();
    InstallWindowedBackend(kSdl);
}

} // namespace Platform
