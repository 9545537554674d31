// The system clipboard through SDL, in UTF-8; platform/emu/clipboard.cpp converts and falls back to its own
// store while SDL's video system is not running.

#include "platform/sdl/sdl_local.hpp"

#include <SDL2/SDL.h>

namespace Platform
{

bool SdlClipboardAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool SdlSetClipboard(const std::string& utf8)
{
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string SdlGetClipboard()
{
    char* text = SDL_GetClipboardText(); // an empty string, never null, when there is none
    std::string utf8 = text != nullptr ? text : "";
    SDL_free(text);
    return utf8;
}

} // namespace Platform
