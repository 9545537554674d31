#pragma once
// The process-wide services the game runs on, started before the application object is made and stopped
// after it is gone: the live-byte counter, the game clock, the pack-aware file system, the coding flag,
// the save and log folders, the log, the random programs, the sound library and the particle library.
// Main thread, outside the main loop.

#include <string>
#include <vector>

// Where the save and log folders go and what the folder step could not do.
struct game_folder_result
{
    std::string save = "./save";
    std::string log = "./log";
    // Lines for the log, which does not exist yet when the folders are settled.
    std::vector<std::string> messages;
    // For the player, when progress or the log cannot be written where they go: empty when all is well.
    std::string problem;
    // The save folder takes no file: the problem tells the player that his progress will not be saved.
    bool saves_lost = false;
};

// The maker's and the product's folder names under the user's data folder.
inline constexpr const char* kMakerFolderName = "Kelmo Interactive";
inline constexpr const char* kProductFolderName = "Pebbly Wayfare";

// True for an existing folder. Asks the file system about the path; the process's current folder is
// never touched (other threads resolve relative paths against it).
[[nodiscard]] bool directory_exists(const char* path);

// Makes <data_home>/<maker>/<product>/save and .../log (and the data folder itself) where missing; a save folder made
// now receives a copy of the template "./save/user.xml". A folder that cannot be made leaves "./save" or "./log" and a
// message. An empty data_home leaves both at their defaults. Both folders are then tried with a small file; one
// that takes none fills in the problem.
[[nodiscard]] game_folder_result settle_game_folders(const std::string& data_home);

// A file or folder as the player can find it: the fallback folders are relative to the game's data folder,
// which the program made current, and "./save" would send them to whatever folder their shell was in.
[[nodiscard]] std::string shown_path(const std::string& path);

// What the player is told when a save of his progress fails after the start: the save folder as he can find
// it and the system's reason, in the words of the start-up's folder problem.
[[nodiscard]] std::string save_problem_text(const std::string& folder, const std::string& reason);

// In this order: counter, clock, file system, coding-flag probe, folders, log (and the folder step's
// messages), random program 0, sound driver with "content/sound.xml", particle driver. data_home: the
// user's application-data folder. Returns the folders settled, with the problem for the player (empty when
// saves and the log can be written).
game_folder_result start_game_globals(const std::string& data_home);
// The reverse: particle, sound and random libraries; the leak line when counted blocks are still live;
// then file system, log and clock.
void shutdown_game_globals();
