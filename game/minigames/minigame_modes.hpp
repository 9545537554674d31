#pragma once
// The mini-game modes the game ships, by level class type: the game's field factory, the field viewer and the
// level fuzz target build every mode from this one list, so a mode added here is played, viewed and fuzzed.

#include <memory>
#include <vector>

class config_handle;
class field_host;
class game_field;

namespace Kest
{
class app;
}

struct minigame_mode
{
    // (application, level file, common file, skip establishing, host: null for the application's).
    using creator = std::unique_ptr<game_field> (*)(Kest::app*, config_handle*, config_handle*, bool, field_host*);

    int class_type = 0;
    const char* name = ""; // the mode's key folder, as in root/<name>/
    creator create = nullptr;
};

[[nodiscard]] const std::vector<minigame_mode>& shipped_minigame_modes();
