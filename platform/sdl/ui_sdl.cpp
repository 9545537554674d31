// Message boxes through SDL. The button ids are the Windows answer numbers the callers expect.

#include "platform/fs.hpp"
#include "platform/sdl/sdl_local.hpp"
#include "platform/ui.hpp"

#include <SDL2/SDL.h>
#include <cstring>
#include <vector>

namespace Platform
{
namespace
{

bool gInstalled = false;

struct Buttons
{
    std::vector<SDL_MessageBoxButtonData> list;
    int escapeAnswer = kIdCancel; // closing the box without a button
};

Buttons ButtonsFor(unsigned type)
{
    Buttons b;
    const auto add = [&b](int id, const char* text, Uint32 flags) { b.list.push_back({flags, id, text}); };
    switch (type & 0x0F)
    {
    case kMbOkCancel:
        add(kIdOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(kIdCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        b.escapeAnswer = kIdCancel;
        break;
    case kMbYesNo:
        add(kIdYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(kIdNo, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        b.escapeAnswer = kIdNo;
        break;
    case kMbRetryCancel:
        add(kIdRetry, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(kIdCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        b.escapeAnswer = kIdCancel;
        break;
    default:
        add(kIdOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        b.escapeAnswer = kIdOk;
        break;
    }
    return b;
}

Uint32 IconFlags(unsigned type)
{
    switch (type & 0xF0)
    {
    case kMbIconError:
        return SDL_MESSAGEBOX_ERROR;
    case kMbIconWarning:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

int SdlBox(const std::string& text, const std::string& caption, unsigned type);

// The headless answer, for a box the video system could not show. Boxes are shown on the main thread only,
// so swapping the handler around the call is safe.
int HeadlessAnswer(const std::string& text, const std::string& caption, unsigned type)
{
    SetMessageBoxHandler(nullptr);
    const int answer = ShowMessageBox(text, caption, type);
    SetMessageBoxHandler(&SdlBox);
    return answer;
}

// SDL's own box shows each line whole, as wide as it is: a long line would run off the screen.
constexpr std::size_t kBoxColumns = 80;

int SdlBox(const std::string& text, const std::string& caption, unsigned type)
{
    const Buttons buttons = ButtonsFor(type);
    const std::string wrapped = WrapMessageBoxText(text, kBoxColumns);
    SDL_MessageBoxData data{};
    data.flags = IconFlags(type);
    data.window = SDL_GetKeyboardFocus(); // the program's window when it has the focus
    data.title = caption.c_str();
    data.message = wrapped.c_str();
    data.numbuttons = static_cast<int>(buttons.list.size());
    data.buttons = buttons.list.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return HeadlessAnswer(text, caption, type);
    return pressed < 0 ? buttons.escapeAnswer : pressed;
}

bool SomeoneCanSee()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        return false;
    return GetEnv("PEBBLY_MSGBOX_ANSWER").empty();
}

} // namespace

bool SdlInstallMessageBoxes()
{
    if (!SomeoneCanSee())
        return false;
    SetMessageBoxHandler(&SdlBox);
    gInstalled = true;
    return true;
}

void SdlRemoveMessageBoxes()
{
    if (!gInstalled)
        return;
    SetMessageBoxHandler(nullptr);
    gInstalled = false;
}

} // namespace Platform
