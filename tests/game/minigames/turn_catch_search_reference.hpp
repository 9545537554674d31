#pragma once
// The escape search written plainly, kept as the yardstick for the field's own, which is tuned for speed: it
// samples every line afresh through the public hit test, walks detours with linear look-ups and builds every
// shortcut line in full. The two must give the same paths on every board.

#include "game/minigames/game_field_turn_catch.hpp"

#include <vector>

namespace turn_catch_reference
{

// The straight line of cells from a to b; false for an end off the board.
bool straight_line(const game_field_turn_catch& field, int ax, int ay, int bx, int by, std::vector<int>& line);
// The escape paths from (x0, y0), stored as the field stores them.
std::vector<std::vector<int>> escape_paths(const game_field_turn_catch& field, int x0, int y0);

} // namespace turn_catch_reference
