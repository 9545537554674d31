#include "game/shell/game_globals.hpp"

#include "effects/particle_driver.hpp"
#include "effects/random_manager.hpp"
#include "effects/spline_file.hpp"
#include "engine/file_system.hpp"
#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "engine/timer.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_folders.hpp"
#include "sound/sound_driver.hpp"

#include <filesystem>

namespace
{

constexpr const char* kMainConfig = "content/game_app.xml";
constexpr const char* kSoundConfig = "content/sound.xml";
constexpr const char* kProfileTemplate = "./save/user.xml";

// Content may be stored plain or coded: a main configuration that does not parse means the other way.
// The application's constructor reads the file again with the same retry.
void probe_coding_flag()
{
    config_handle probe;
    probe.open(kMainConfig);
    if (!probe.is_valid())
        SetCodingFlag(!GetCodingFlag());
    probe.close();
}

// Makes the folder (one level, private to its owner: saves and logs are) when it is missing; false (with a
// message) when it could not be made.
bool ensure_folder(const std::string& path, std::vector<std::string>& messages)
{
    EnsureDirectory(path.c_str());
    if (directory_exists(path.c_str()))
        return true;
    messages.push_back("Can't create directory '" + path + "'\r\n");
    return false;
}

// Copies the template unless the target exists already: a player file is never replaced here.
// Written beside the target and renamed over it, so a crash never leaves a short player file. Read and written
// through the loose-file opener, which never waits at a named pipe planted under either name.
void copy_profile_template(const std::string& target)
{
    std::error_code error;
    if (std::filesystem::exists(target, error))
        return;
    PakFileHandle* in = EngineQ::LooseFileOpen(kProfileTemplate, "rb");
    if (in == nullptr)
        return;
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = EngineQ::LooseFileRead(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.append(chunk, got);
    EngineQ::LooseFileClose(in);
    const std::string partial = target + ".tmp";
    PakFileHandle* out = EngineQ::LooseFileOpen(partial.c_str(), "wb");
    if (out == nullptr)
        return;
    bool written = EngineQ::LooseFileWrite(bytes.data(), 1, static_cast<int>(bytes.size()), out) == bytes.size();
    written = EngineQ::LooseFileSync(out) && written;
    written = EngineQ::LooseFileClose(out) == 0 && written;
    if (written)
        std::filesystem::rename(partial, target, error);
    if (!written || error)
        std::filesystem::remove(partial, error);
}

// Whether a file can be made in the folder: a folder may exist and still refuse writes (read-only media,
// another owner).
bool can_write_in(const std::string& folder)
{
    const std::string probe = folder + "/.write_probe";
    bool written = false;
    if (PakFileHandle* out = EngineQ::LooseFileOpen(probe.c_str(), "wb"))
    {
        written = EngineQ::LooseFileWrite(".", 1, 1, out) == 1;
        written = EngineQ::LooseFileClose(out) == 0 && written;
    }
    std::error_code error;
    std::filesystem::remove(probe, error);
    return written;
}

// What the player is told when saves or the log cannot be written (the folder meant: the product's folder
// under the data folder, else the fallbacks; and what is lost), into result.problem and result.saves_lost.
void find_folder_problem(game_folder_result& result, const std::string& product)
{
    const bool save_ok = can_write_in(result.save);
    const bool log_ok = can_write_in(result.log);
    const bool fell_back = !product.empty() && !result.messages.empty();
    result.saves_lost = !save_ok;
    if (save_ok && log_ok && !fell_back)
        return;
    const std::string& folder = fell_back ? product : (save_ok ? result.log : result.save);
    std::string text = "Pebbly Wayfare can't write its data folder '" + shown_path(folder) + "': ";
    text += save_ok ? "progress is saved in '" + shown_path(result.save) + "'" : "your progress will not be saved";
    text += log_ok ? "." : ", and no log is kept.";
    result.problem = text;
}

} // namespace

std::string shown_path(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string save_problem_text(const std::string& folder, const std::string& reason)
{
    // On lines of their own: a system box does not wrap, and a folder's path is long.
    return "Pebbly Wayfare can't save your progress in '" + shown_path(folder) + "':\n" + reason +
           ".\nWhat was saved there before is kept.";
}

bool directory_exists(const char* path)
{
    std::error_code error;
    return path != nullptr && std::filesystem::is_directory(path, error);
}

game_folder_result settle_game_folders(const std::string& data_home)
{
    game_folder_result result;
    if (data_home.empty())
    {
        find_folder_problem(result, "");
        return result;
    }
    // A new account may not have its data folder yet (freedesktop programs make it on first use).
    if (!directory_exists(data_home.c_str()))
        MakeDirectories(data_home);
    const std::string maker = data_home + "/" + kMakerFolderName;
    const std::string product = maker + "/" + kProductFolderName;
    const std::string save = product + "/save";
    const std::string log = product + "/log";
    ensure_folder(maker, result.messages);
    ensure_folder(product, result.messages);
    // Only a save folder made now takes the template.
    if (!directory_exists(save.c_str()) && ensure_folder(save, result.messages))
        copy_profile_template(save + "/user.xml");
    ensure_folder(log, result.messages);
    if (directory_exists(save.c_str()))
        result.save = save;
    if (directory_exists(log.c_str()))
        result.log = log;
    find_folder_problem(result, product);
    return result;
}

game_folder_result start_game_globals(const std::string& data_home)
{
    set_counted_live_bytes(0);
    CreateTimer();
    CreateFileSystem(2);
    probe_coding_flag();

    game_folder_result folders = settle_game_folders(data_home);
    set_game_folders(folders.save, folders.log);
    CreateLog(folders.log, 1, true, 1, false);
    for (const std::string& message : folders.messages)
        write_log(2, message);
    if (!folders.problem.empty())
        write_log(2, folders.problem + "\r\n");

    RandomQ::InitRandomDriver();
    RandomQ::CreateRandomProgram("RandomProgramStd", 0);
    InitSoundDriver(kSoundConfig);
    ParticleQ::InitParticleDriver();
    SplineQ::InitSplineDriver();
    return folders;
}

void shutdown_game_globals()
{
    set_game_folders("./save", "./log");
    // The application normally took the particle manager with it; this catches a run that never made one.
    ParticleQ::DestroyParticleDriver();
    DestroySoundDriver();
    RandomQ::DestroyRandomDriver();
    if (const std::int32_t live = counted_live_bytes(); live != 0)
    {
        write_log(2, "Detected unreleased memory " + std::to_string(live) + " bytes");
        write_log(0, "\r\n");
    }
    DestroyFileSystem();
    DestroyLog();
    DestroyTimer();
}
