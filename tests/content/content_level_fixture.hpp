#pragma once

// Small mini-game levels for the content checks' tests, written by the game's own level writer from a
// layout text into the current folder.

#include "tools/minigame_levels/minigame_layout.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ContentFixture
{

// The board geometry the small levels are written for: cells of 64 x 56 pixels.
[[nodiscard]] minigame_levels::common_facts Facts();

// On a new writable file system: parses the layout (a parse error fails the test) and writes its level file,
// cell maps and splines under the current folder. Returns the layout for the case to write more from it.
minigame_levels::minigame_layout WriteLayout(const std::string& layoutText,
                                             const minigame_levels::common_facts& facts = Facts());

// WriteLayout, then "level.xml" from the level's tree after `change` edited it.
void WriteLevel(const std::string& layoutText, const std::function<void(level_text::xml_element&)>& change = {},
                const minigame_levels::common_facts& facts = Facts());

// Whether one of a check's lines holds `text`.
[[nodiscard]] bool HasLineWith(const std::vector<std::string>& lines, const std::string& text);

} // namespace ContentFixture
