// The program's entry: the game globals, then the game's application object, made, started and run until
// it shuts down, then deleted, then the globals' shutdown. Content is read relative to the folder that
// holds "content/": the program changes to it first, so the shell's current folder never matters.

#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "game/editor/field_modes.hpp"
#include "game/shell/app.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/game_globals.hpp"
#include "platform/clock.hpp"
#include "platform/command_line.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"
#include "platform/ui.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr const char* kMainConfig = "content/game_app.xml";
// Overrides where the content is looked for (a test's or a developer's own content).
constexpr const char* kDataFolderVariable = "PEBBLY_WAYFARE_DATA";

bool HoldsContent(const std::string& folder)
{
    return Platform::Exists(folder + "/" + kMainConfig);
}

// The folder whose "content/" the game reads: the one the environment names, else the program's own
// folder (a build or a portable copy), else the installed data folder "<prefix>/share/pebbly-wayfare"
// beside "<prefix>/bin". Empty when none holds the main configuration.
std::string FindDataFolder()
{
    if (const char* named = std::getenv(kDataFolderVariable); named != nullptr && *named != '\0')
        return named;
    std::string program = Platform::ProgramPath();
    const std::size_t slash = program.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    if (HoldsContent(folder))
        return folder;
    const std::string installed = folder + "/../share/pebbly-wayfare";
    if (HoldsContent(installed))
        return installed;
    return {};
}

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// A display the environment names, or a video driver asked for by name (the tests' offscreen one).
bool DisplayNamed()
{
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER");
}

// The desktop as the display backend sees it; nothing is known without a display.
Kest::display_facts QueryDisplay()
{
    Kest::display_facts facts;
    const Platform::DesktopInfo desktop = Platform::GetDesktopInfo();
    if (desktop.bitsPerPixel <= 0)
        return facts;
    facts.settings_known = true;
    facts.desktop_bits = desktop.bitsPerPixel;
    facts.screen_width = desktop.width;
    facts.screen_height = desktop.height;
    return facts;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t startTick = Platform::TickMs();
    // Before SDL starts, which then leaves them in place of its own (whose quit event no box and no window
    // before the first would ever see).
    Platform::InstallTerminationHandlers();
    // The application's windows are SDL windows.
    Platform::InstallSdlBackend();
    // A display that is not named or cannot be reached would leave SDL on a driver that shows nothing, and
    // the game would run unseen for ever; no box either, as no one could see it. With none named SDL is not
    // even asked: it could take over the console's screen from a remote shell.
    std::string displayError;
    if (!DisplayNamed())
        displayError = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (!Platform::UseSdlDisplay(&displayError) || !Platform::SdlDisplayShowsWindows(&displayError))
    {
        if (displayError.empty())
            displayError = "SDL's video can't start";
    }
    if (!displayError.empty())
    {
        std::fprintf(stderr,
                     "Pebbly Wayfare needs a display: %s (SDL_VIDEODRIVER names a video driver to use "
                     "instead)\n",
                     displayError.c_str());
        return 1;
    }
    Platform::SetProcessArguments(std::vector<std::string>(argv, argv + argc));

    const std::string dataFolder = FindDataFolder();
    if (dataFolder.empty())
        std::fprintf(stderr, "No readable %s beside the program; reading the current folder\n", kMainConfig);
    else if (!Platform::ChangeDirectory(dataFolder))
        std::fprintf(stderr, "Cannot change to the data folder %s\n", dataFolder.c_str());

    // Said once here and, once the window exists, once in a box: without it a player would only find out
    // that nothing was kept at the next start.
    const game_folder_result folders = start_game_globals(Platform::DataHome());
    if (!folders.problem.empty())
        std::fprintf(stderr, "%s\n", folders.problem.c_str());
    LogPlain("Pebbly Wayfare starting");
    // The process-wide reader, published before main for every file wrapper.
    if (PakInterface* pakReader = GetPakInterface())
        pakReader->OpenPack("main.pak");

    register_shipped_field_modes();
    auto game = std::make_unique<Kest::app>(QueryDisplay());
    game->check_start_files();
    // Without a main configuration it can use the game can load nothing, and a sound or text list read only in
    // part would give a game that lacks some of them: the fatal box has been shown, and a window would stay
    // black for ever or the game would play on without a word of what it lacks.
    if (!game->IsConfigRead() || game->HasStartFailed())
    {
        const bool configured = game->IsConfigRead();
        game.reset();
        LogPlain(configured ? "Pebbly Wayfare stopping: its content is incomplete"
                            : "Pebbly Wayfare stopping: no usable main configuration");
        shutdown_game_globals();
        return 1;
    }
    game->SetSplashClock(&Platform::TickMs);
    game->SetStartTick(startTick);
    game->Init();
    game->show_folder_problem(folders);
    game->Start();
    // Loading that found the content incomplete has said what is missing and shut down: a failed start.
    const bool startFailed = game->HasStartFailed();
    game.reset();

    LogPlain(startFailed ? "Pebbly Wayfare stopping: its content is incomplete" : "Pebbly Wayfare stopping");
    shutdown_game_globals();
    return startFailed ? 1 : 0;
}
