#pragma once
// Headless players of the log jam. win_jam searches the start cells every log may take (breadth first over
// whole layouts, one log moved per step) for the fewest drags that clear the way, then plays them with
// pointer events: hover on the log's middle, press, a small first move, a move to the new place, release,
// and waits for the glide and the victory. win_jam_by_hints presses the hint button until the way is clear.
// Both step the field through the driver and check the victory each step; true once the level is won
// (victory stage 3) within max_steps updates.

#include "game/minigames/game_field_jam.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <utility>
#include <vector>

// One drag of the plan: the log's index and its new first cell.
struct jam_move
{
    int log = 0;
    int cell_x = 0;
    int cell_y = 0;
};

// The fewest drags that free every target cell, searched over at most max_layouts layouts; empty when the
// way is clear already, nullopt-like false in found when there is none within the bound.
[[nodiscard]] std::vector<jam_move> plan_jam(game_field_jam& field, bool& found, int max_layouts = 200000);

bool win_jam(FieldDriver& driver, game_field_jam& field, int max_steps);
bool win_jam_by_hints(FieldDriver& driver, game_field_jam& field, int max_steps);
