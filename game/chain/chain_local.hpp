#pragma once
// Helpers shared by the chain field's key readers.

#include "game/shell/config_handle.hpp"

#include <chrono>
#include <cstdint>
#include <string>

// The key's text; empty when the key is missing.
inline std::string config_text(const config_handle& config, const std::string& path)
{
    const char* text = config.get_string(path.c_str());
    return text != nullptr ? text : "";
}

// Milliseconds of the monotonic clock (time since boot on Linux), wrapped to 32 bits like a tick count: the
// seed of the field's random programs.
inline std::uint32_t tick_count()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
