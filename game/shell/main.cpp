// The program's entry: the start-up of the game globals that is built so far (the pack-aware file system,
// the coding-flag probe, the save and log folders, the log, the pack file), then the game's application
// object, made, started and run until it shuts down, then deleted.

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "game/shell/app.hpp"
#include "game/shell/game_folders.hpp"
#include "platform/command_line.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr const char* kMakerFolder = "Kelmo Interactive";
constexpr const char* kProductFolder = "Pebbly Wayfare";
constexpr const char* kMainConfig = "content/game_app.xml";

// Content may be stored plain or coded; a main configuration that does not parse means the other way.
void ProbeCodingFlag()
{
    auto probe = CreateConfig(kMainConfig);
    if (!probe->IsLoaded())
        SetCodingFlag(!GetCodingFlag());
}

struct Folders
{
    std::string save = "./save";
    std::string log = "./log";
};

Folders SettleFolders()
{
    Folders folders;
    const std::string product = Platform::DataHome() + "/" + kMakerFolder + "/" + kProductFolder;
    MakeDirectories(product);
    const std::string save = product + "/save";
    if (!Platform::IsDirectory(save) && Platform::MakeDirectory(save))
    {
        // A save folder made for the first time takes over a player file left beside the program.
        std::ifstream old("./save/user.xml", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (old && !bytes.empty())
            Platform::WriteFileAtomic(save + "/user.xml", bytes.data(), bytes.size());
    }
    if (Platform::IsDirectory(save))
        folders.save = save;
    const std::string log = product + "/log";
    EnsureDirectory(log.c_str());
    if (Platform::IsDirectory(log))
        folders.log = log;
    return folders;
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
    // The application's windows are SDL windows.
    Platform::InstallSdlBackend();
    std::string displayError;
    if (!Platform::UseSdlDisplay(&displayError))
        std::fprintf(stderr, "SDL video: %s\n", displayError.c_str());
    Platform::SetProcessArguments(std::vector<std::string>(argv, argv + argc));

    CreateFileSystem(2);
    ProbeCodingFlag();
    const Folders folders = SettleFolders();
    set_game_folders(folders.save, folders.log);
    CreateLog(folders.log, 1, true, 1, false);
    LogPlain("Pebbly Wayfare starting");

    // The process-wide reader, published before main for every file wrapper.
    if (PakInterface* pakReader = GetPakInterface())
        pakReader->OpenPack("main.pak");

    auto game = std::make_unique<Kest::app>(QueryDisplay());
    game->Init();
    game->Start();
    game.reset();

    LogPlain("Pebbly Wayfare stopping");
    DestroyLog();
    DestroyFileSystem();
    return 0;
}
