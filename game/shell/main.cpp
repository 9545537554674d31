// The program's entry. Until the application object and its window exist, it runs the start-up of the
// game globals that is built so far: the pack-aware file system, the coding-flag probe, the save and log
// folders, the log, the pack file, the main configuration and the texts, and reports what it found.

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "engine/text_registry.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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

} // namespace

int main()
{
    // The application's windows, once it opens them, are SDL windows.
    Platform::InstallSdlBackend();
    CreateFileSystem(2);
    ProbeCodingFlag();
    const Folders folders = SettleFolders();
    CreateLog(folders.log, 1, true, 1, false);
    LogPlain("Pebbly Wayfare starting");

    // The process-wide reader, published before main for every file wrapper.
    if (PakInterface* pakReader = GetPakInterface())
        pakReader->OpenPack("main.pak");

    auto config = CreateConfig(kMainConfig);
    if (!config->IsLoaded())
    {
        Log("Can't open main config: " + std::string(kMainConfig), 1);
        std::fprintf(stderr, "Can't open main config: %s (run from the folder that holds content/)\n", kMainConfig);
        DestroyLog();
        DestroyFileSystem();
        return 1;
    }
    const std::string product = config->GetStringDef("root/mProdName", "Product");
    const std::string version = config->GetStringDef("root/mProductVersion", "");
    const int width = config->GetIntDef("root/mWidth", 640);
    const int height = config->GetIntDef("root/mHeight", 480);

    TextRegistry texts;
    texts.Load("content/text.xml");

    std::printf("%s %s: %dx%d, title text \"%s\"\n", product.c_str(), version.c_str(), width, height,
                texts.GetText("ID_TXT_TITLE"));
    std::printf("save folder: %s\nlog: %s/log_0.html\n", folders.save.c_str(), folders.log.c_str());
    LogPlain("Pebbly Wayfare stopping");

    config.reset();
    DestroyLog();
    DestroyFileSystem();
    return 0;
}
