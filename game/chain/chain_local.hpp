#pragma once
// Helpers shared by the chain field's key readers.

#include "game/shell/config_handle.hpp"

#include <string>

// The key's text; empty when the key is missing.
inline std::string config_text(const config_handle& config, const std::string& path)
{
    const char* text = config.get_string(path.c_str());
    return text != nullptr ? text : "";
}
