#pragma once
// A headless player of the turn-catch field. The creature's answer to a board is fixed (the field's own escape
// search, the fewest cells, the first on a tie), so the bot plans whole games: a beam search over obstacle
// sequences, each followed by the creature's answer, that keeps the boards holding the creature best (its
// shortest way out long, few ways of that length, few ways at all) until one leaves it no way out. The plan is
// kept while the creature does what it foretold and made anew when it does not.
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
// Whether the field takes a click now: the player's turn, the creature standing, the hero in place.
bool takes_click(const game_field_turn_catch& field);

// One planned move: the obstacle's cell and where the creature stands when it is set.
struct planned_move
{
    int cell = -1;     // x + width * y
    int creature = -1; // the same, of the creature's cell
};

// The search's widths. The defaults win the shipped level within a few seconds of planning.
struct plan_limits
{
    int beam = 8;       // boards kept after each move
    int max_moves = 30; // moves looked ahead
};

// From the board as it stands, with the creature on its catch cell: the moves of a won game when the search
// finds one (true), else the start of the line that holds the creature best (false; empty when no cell is
// free). The board is left as it was.
bool plan_game(game_field_turn_catch& field, std::vector<planned_move>& plan, const plan_limits& limits = {});

// The cell the bot would put its next obstacle on; false when no cell is free.
bool choose_obstacle(game_field_turn_catch& field, int& x, int& y);

} // namespace turn_catch_bot

// Plays until the victory window (group 7, or 47 on the last level) shows; false when max_steps cycles pass
// first. clicks, when given, receives the cells clicked in order.
bool win_turn_catch(FieldDriver& driver, game_field_turn_catch& field, int max_steps,
                    std::vector<std::pair<int, int>>* clicks = nullptr);
