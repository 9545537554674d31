/*
 * Keeps the save and log folder paths in function-local statics that start as "./save" and
 * "./log"; set_game_folders replaces both together.
 */
#include "game/shell/game_folders.hpp"

namespace
{

std::string& save_folder()
{
    static std::string folder = "./save";
    return folder;
}

std::string& log_folder()
{
    static std::string folder = "./log";
    return folder;
}

} // namespace

void set_game_folders(const std::string& save, const std::string& log)
{
    save_folder() = save;
    log_folder() = log;
}

// The returned pointer goes stale when set_game_folders next assigns the string.
const char* get_save_folder()
{
    return save_folder().c_str();
}

const char* get_log_folder()
{
    return log_folder().c_str();
}
