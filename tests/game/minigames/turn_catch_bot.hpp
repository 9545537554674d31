#pragma once
// A headless player of the turn-catch field. Each time it is the player's turn it tries every free playing
// cell as the obstacle, plays the creature's answer with the field's own escape search, and takes the cell
// that leaves the creature the longest shortest way out (a cell that leaves it none at all wins outright).
// It clicks cell centres through the driver, as a player's pointer would, and plays the game screen's cycle:
// the field's update, a draw (the draw step moves the walk-start states on) and the victory check.

#include "game/minigames/game_field_turn_catch.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <utility>
#include <vector>

namespace turn_catch_bot
{

// One cycle of the game screen: update, draw into a small picture, victory check.
void cycle(FieldDriver& driver, game_field_turn_catch& field);
// The creature's next cell from (x, y) on the board as it stands; false when it has no way out.
bool next_step(game_field_turn_catch& field, int x, int y, int& nx, int& ny);
// The cell the bot would put its next obstacle on; false when no cell is free.
bool choose_obstacle(game_field_turn_catch& field, int& x, int& y);
// Whether the field takes a click now: the player's turn, the creature standing, the hero in place.
bool takes_click(const game_field_turn_catch& field);

} // namespace turn_catch_bot

// Plays until the victory window (group 7, or 47 on the last level) shows; false when max_steps cycles pass
// first. clicks, when given, receives the cells clicked in order.
bool win_turn_catch(FieldDriver& driver, game_field_turn_catch& field, int max_steps,
                    std::vector<std::pair<int, int>>* clicks = nullptr);
