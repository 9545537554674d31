// Message boxes through SDL. The button ids are the Windows answer numbers the callers expect.
// On X SDL shows its box from a child it forks without exec: a copy of the program that holds every descriptor the
// program had (its X connection, so its window stays up, and its files) until someone answers the box. That copy
// must end with the program however the program ends (a signal, a crash, SIGKILL): it asks the kernel, as it
// starts, to be killed when the program is gone.

#include "platform/fs.hpp"
#include "platform/sdl/sdl_local.hpp"
#include "platform/ui.hpp"

#include <SDL2/SDL.h>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{

bool gInstalled = false;

// The process whose box this thread is showing (0 when none). A child forked meanwhile by the same thread is the
// box's; the copy a fork makes holds the forking thread's value alone.
thread_local pid_t tBoxOwner = 0;
std::once_flag gForkHandlerOnce;

// In the child, before SDL's code runs there. The kernel's signal comes when the thread that forked ends, which is
// the main thread, the one that shows boxes, and so the program. A program gone before the request took effect
// left the child to another parent: it ends at once.
void TieBoxChildToOwner()
{
    const pid_t owner = tBoxOwner;
    if (owner == 0)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != owner)
        ::_exit(1);
}

// Marks the box being shown for the children forked meanwhile.
class ShownBox
{
public:
    ShownBox()
    {
        std::call_once(gForkHandlerOnce, [] { ::pthread_atfork(nullptr, nullptr, &TieBoxChildToOwner); });
        tBoxOwner = ::getpid();
    }
    ~ShownBox() { tBoxOwner = 0; }
    ShownBox(const ShownBox&) = delete;
    ShownBox& operator=(const ShownBox&) = delete;
};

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
    int shown = 0;
    {
        const ShownBox box;
        shown = SDL_ShowMessageBox(&data, &pressed);
    }
    if (shown != 0)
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
