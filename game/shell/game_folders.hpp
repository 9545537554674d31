#pragma once
// The game's save and log folders: "./save" and "./log" beside the program until start-up settles them
// under the user's application-data folder. Set once at start-up, read until shutdown; main thread.

#include <string>

void set_game_folders(const std::string& save_folder, const std::string& log_folder);
[[nodiscard]] const char* get_save_folder();
[[nodiscard]] const char* get_log_folder();
