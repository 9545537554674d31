#pragma once
// One player of this computer: settings and progress, field for field as "user.xml" stores them. The
// profile manager makes, reads and writes players; the menu and the game fields change the fields of a
// player directly and then ask the manager to apply or save them. Main thread only.

#include "engine/avector.hpp"
#include "game/shell/kx_array.hpp"
#include "game/shell/kx_string.hpp"

#include <memory>

// Progress every player keeps, in entries of the two arrays.
constexpr int completed_level_count = 100;
constexpr int bonus_charge_count = 7;
// Below this a level would never end; a stored difficulty is raised to it.
constexpr float min_difficulty = 0.1f;
// The longest profile name in characters; the name entry's edit box holds no more.
constexpr int max_profile_name_length = 20;

struct player_profile
{
    player_profile();
    ~player_profile();
    // Players live in a list and move into it; a moved-from player owns nothing.
    player_profile(player_profile&& other) noexcept = default;
    player_profile& operator=(player_profile&&) = delete;
    player_profile(const player_profile&) = delete;
    player_profile& operator=(const player_profile&) = delete;

    void clear_completed_levels();
    void append_completed_level(bool completed);

    // Both texts are never null while the player is in a list.
    std::unique_ptr<kx::g_string> name;
    bool fullscreen = true;
    bool custom_cur = true;
    bool simple_cur = false;
    float sfx_volume = 1.0f; // 0 silent .. 1 full, parameter 0 of the effects program
    float mus_volume = 1.0f; // the same for the music program
    bool sound_muted = false;
    std::unique_ptr<kx::g_string> next_level; // a level file, "content/level/level_000.xml" and its successors
    int score = 0;
    // Index = level; the array's data is a counted block owned by this player.
    std::unique_ptr<kx::g_array<bool>> completed_levels;
    bool disable_tutorial = false;
    EngineQ::AVector<float> bonus_charges;
    float difficulty = 1.0f;
};

// One line of a score table.
struct record_player
{
    std::unique_ptr<kx::g_string> name; // never null
    int score = 0;
};

// Whether every character is a digit, an ASCII letter or a blank and the name is at most
// max_profile_name_length characters; false for null.
[[nodiscard]] bool is_allowed_profile_name(const char* name);
// The name with every character outside that set dropped and cut to the longest length.
void clean_profile_name(kx::g_string& name);
// Whether a next-level text can be stored: empty, or a level file of the game's level folder
// ("content/level/level_" + 3 or 4 digits + ".xml"). Anything else (another folder, "..", an absolute path)
// is refused, since the level switch opens the file and, through it, the files it names.
[[nodiscard]] bool is_allowed_next_level(const char* level);
