// start_probe [--level] [--menu-frames N] [--level-frames N]: starts the game as pebbly-wayfare does, in
// the program folder's content, and prints what its start costs: the CPU time (user + system, every thread)
// of each start-up stage, the longest CPU time of one main-loop pass between the loading screen's "100 %"
// and the first frame of the menu (while it runs the loading screen shows nothing new), and the resident
// memory (VmRSS, and the peak VmHWM) at the menu and, with --level, in the saved player's next level,
// entered as Play enters it. Run it headless (SDL_VIDEODRIVER=offscreen) with XDG_DATA_HOME naming a
// folder whose saved player is on the wanted level; tools/start_probe.sh does both and compares builds.
//
// Stages: "init" from the process start to the first loading step (display, window, sound); "loading"
// from there to the pass in which loading ends ("100 %" shows); "to menu" from there to the end of the
// first drawn frame of the game screen; "level" from the Play to the end of the level's first drawn frame.
// Exit status 1, with the reason, when the start fails, the level is refused, or the menu or the level never
// comes.

#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "game/editor/field_modes.hpp"
#include "game/shell/app.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_globals.hpp"
#include "platform/clock.hpp"
#include "platform/command_line.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The process's CPU time, every thread's (the C library counts the whole process).
double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// A "VmXXX:" line of /proc/self/status in MiB, or -1.
double StatusMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::strtod(line.c_str() + length, nullptr) / 1024.0;
    return -1;
}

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

struct Options
{
    bool level = false;
    int menuFrames = 120;
    int levelFrames = 300;
};

// The game's application, watched at each main-loop pass and each drawn frame.
class ProbeApp : public Kest::app
{
public:
    ProbeApp(const Kest::display_facts& display, const Options& options) : Kest::app(display), mOptions(options) {}

    void LoadResourcesInMainThread() override
    {
        const double now = CpuSeconds();
        switch (mStage)
        {
        case Stage::Init:
            mInitEnd = now;
            mStage = Stage::Loading;
            break;
        case Stage::Loading:
            if (!IsLoadingPending())
                break;
            mLoadingPassStart = now;
            mLoadingPassRss = StatusMiB("VmRSS:");
            break;
        case Stage::ToMenu:
            mLongestPass = std::max(mLongestPass, now - mPassStart);
            break;
        case Stage::Menu:
            if (mFramesSinceStage >= mOptions.menuFrames)
                AtMenuSettled(now);
            break;
        case Stage::ToLevel:
            break;
        case Stage::Level:
            if (mFramesSinceStage >= mOptions.levelFrames)
                Finish(true);
            break;
        case Stage::Done:
            break;
        }
        mPassStart = now;
        Kest::app::LoadResourcesInMainThread();
        if (mStage == Stage::Loading && !IsLoadingPending() && GetGame() != nullptr)
        {
            // This pass found the group done: "100 %" was on screen since the pass began.
            mLoadingEnd = mLoadingPassStart;
            mRssAt100 = mLoadingPassRss;
            mStage = Stage::ToMenu;
        }
    }

    bool DrawFrame() override
    {
        const bool drawn = Kest::app::DrawFrame();
        // A still screen draws nothing new, so the frames of the loop are counted whether they drew or not:
        // the menu settles after that many frames even when it stands still.
        ++mFramesSinceStage;
        if (!drawn)
            return drawn;
        const double now = CpuSeconds();
        if (mStage == Stage::ToMenu)
        {
            mLongestPass = std::max(mLongestPass, now - mPassStart);
            mMenuEnd = now;
            Enter(Stage::Menu);
        }
        else if (mStage == Stage::ToLevel && mLevelAsked)
        {
            mLevelEnd = now;
            Enter(Stage::Level);
        }
        return drawn;
    }

    [[nodiscard]] bool Succeeded() const { return mSucceeded; }

private:
    enum class Stage
    {
        Init,
        Loading,
        ToMenu,
        Menu,
        ToLevel,
        Level,
        Done
    };

    void Enter(Stage stage)
    {
        mStage = stage;
        mFramesSinceStage = 0;
    }

    void AtMenuSettled(double now)
    {
        std::printf("stage init (start to first loading step)  %7.3f s CPU\n", mInitEnd);
        std::printf("stage loading (to \"100 %%\")               %7.3f s CPU\n", mLoadingEnd - mInitEnd);
        std::printf("stage to menu (\"100 %%\" to first menu frame) %7.3f s CPU\n", mMenuEnd - mLoadingEnd);
        std::printf("start to menu                              %7.3f s CPU\n", mMenuEnd);
        std::printf("longest pass from \"100 %%\" to menu         %7.3f s CPU\n", mLongestPass);
        std::printf("RSS at \"100 %%\"                            %7.1f MiB\n", mRssAt100);
        std::printf("RSS at menu (after %d frames)             %7.1f MiB\n", mOptions.menuFrames, StatusMiB("VmRSS:"));
        std::printf("peak RSS to menu (VmHWM)                   %7.1f MiB\n", StatusMiB("VmHWM:"));
        std::fflush(stdout);
        if (!mOptions.level)
        {
            Finish(true);
            return;
        }
        auto* screen = dynamic_cast<Kest::game*>(GetGame());
        if (screen == nullptr)
        {
            std::printf("no game screen\n");
            Finish(false);
            return;
        }
        mLevelStart = now;
        Enter(Stage::ToLevel);
        // A refused level has no figures: the menu it goes back to would be measured as the level.
        if (!screen->LoadCurrentPlayerLevel())
        {
            std::printf("the level was refused: %s\n", screen->GetLevelRefusal().c_str());
            Finish(false);
            return;
        }
        mLevelAsked = true;
    }

    void Finish(bool succeeded)
    {
        if (mStage == Stage::Level)
        {
            std::printf("level load (Play to first level frame)     %7.3f s CPU\n", mLevelEnd - mLevelStart);
            std::printf("RSS in level (after %d frames)            %7.1f MiB\n", mOptions.levelFrames,
                        StatusMiB("VmRSS:"));
            std::printf("peak RSS to level (VmHWM)                  %7.1f MiB\n", StatusMiB("VmHWM:"));
            std::fflush(stdout);
        }
        mSucceeded = succeeded;
        mStage = Stage::Done;
        RequestShutdown();
    }

    Options mOptions;
    Stage mStage = Stage::Init;
    int mFramesSinceStage = 0;
    bool mLevelAsked = false;
    bool mSucceeded = false;
    double mInitEnd = 0;
    double mLoadingPassStart = 0;
    double mLoadingEnd = 0;
    double mMenuEnd = 0;
    double mPassStart = 0;
    double mLongestPass = 0;
    double mLevelStart = 0;
    double mLevelEnd = 0;
    double mLoadingPassRss = 0;
    double mRssAt100 = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: start_probe [--level] [--menu-frames N] [--level-frames N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--level")
            options.level = true;
        else if (argument == "--menu-frames" && i + 1 < argc)
            options.menuFrames = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--level-frames" && i + 1 < argc)
            options.levelFrames = std::max(1, std::atoi(argv[++i]));
        else
            return Usage();
    }

    Platform::InstallSdlBackend();
    std::string displayError;
    if (!Platform::UseSdlDisplay(&displayError))
        std::fprintf(stderr, "SDL video: %s\n", displayError.c_str());
    Platform::SetProcessArguments({argv[0]});
    std::string program = Platform::ProgramPath();
    const std::size_t slash = program.find_last_of('/');
    if (slash != std::string::npos && !Platform::ChangeDirectory(program.substr(0, slash)))
        std::fprintf(stderr, "Cannot change to the program's folder\n");

    start_game_globals(Platform::DataHome());
    if (PakInterface* pakReader = GetPakInterface())
        pakReader->OpenPack("main.pak");
    register_shipped_field_modes();
    auto game = std::make_unique<ProbeApp>(QueryDisplay(), options);
    game->check_start_files();
    // As the game's entry: a start that fails before loading runs no main loop, which would wait for ever.
    if (!game->IsConfigRead() || game->HasStartFailed())
    {
        std::printf("the start failed: %s\n", game->GetStartFailure().c_str());
        game.reset();
        shutdown_game_globals();
        return 1;
    }
    game->Init();
    game->Start();
    const bool succeeded = game->Succeeded();
    if (game->HasStartFailed())
        std::printf("the start failed: %s\n", game->GetStartFailure().c_str());
    game.reset();
    shutdown_game_globals();
    if (!succeeded)
        std::printf("the probe did not reach its end\n");
    return succeeded ? 0 : 1;
}
