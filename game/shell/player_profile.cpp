/*
 * Builds a player with new texts and completed_level_count false entries, keeps the
 * completed-level array in a counted block grown one entry at a time, and checks or cleans names
 * and next-level paths before they are stored.
 */
#include "game/shell/player_profile.hpp"

#include "game/shell/counted_alloc.hpp"

#include <cstring>

namespace
{

bool is_name_character(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
}

constexpr const char* level_prefix = "content/level/level_";
constexpr const char* level_extension = ".xml";

} // namespace

player_profile::player_profile()
    : name(std::make_unique<kx::g_string>()), next_level(std::make_unique<kx::g_string>()),
      completed_levels(std::make_unique<kx::g_array<bool>>()), bonus_charges(bonus_charge_count)
{
    for (int i = 0; i < completed_level_count; ++i)
        append_completed_level(false);
}

player_profile::~player_profile()
{
    // A moved-from player holds a null array pointer, so only a player that still owns its array
    // frees the block.
    if (completed_levels)
        clear_completed_levels();
}

void player_profile::clear_completed_levels()
{
    counted_free(completed_levels->data);
    completed_levels->data = nullptr;
    completed_levels->count = 0;
}

void player_profile::append_completed_level(bool completed)
{
    kx::g_array<bool>& levels = *completed_levels;
    // The block grows by one bool per call, so the constructor reallocates it once per level.
    levels.data = static_cast<bool*>(counted_realloc(levels.data, levels.count + 1));
    levels.data[levels.count] = completed;
    ++levels.count;
}

bool is_allowed_profile_name(const char* name)
{
    if (name == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    if (length > static_cast<std::size_t>(max_profile_name_length))
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!is_name_character(name[i]))
            return false;
    return true;
}

void clean_profile_name(kx::g_string& name)
{
    char kept[max_profile_name_length + 1] = {};
    int count = 0;
    // Characters are dropped, not replaced: "Al!ce" becomes "Alce"; copying stops after 20 kept
    // characters, and the zeroed buffer keeps the result terminated.
    for (const char* c = name.c_str(); *c != 0 && count < max_profile_name_length; ++c)
        if (is_name_character(*c))
            kept[count++] = *c;
    name.clear();
    name.append(kept);
}

bool is_allowed_next_level(const char* level)
{
    if (level == nullptr || level[0] == 0)
        return true;
    const std::size_t prefix = std::strlen(level_prefix);
    const std::size_t extension = std::strlen(level_extension);
    const std::size_t length = std::strlen(level);
    // Prefix 20 plus extension 4 allows lengths 27 or 28 only, that is 3 or 4 characters between
    // them, as in "content/level/level_012.xml".
    if (length < prefix + 3 + extension || length > prefix + 4 + extension)
        return false;
    if (std::strncmp(level, level_prefix, prefix) != 0 || std::strcmp(level + length - extension, level_extension) != 0)
        return false;
    for (std::size_t i = prefix; i < length - extension; ++i)
        if (level[i] < '0' || level[i] > '9')
            return false;
    return true;
}
