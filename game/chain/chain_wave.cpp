#include "game/chain/game_field_chain.hpp"

void game_field_chain::start_board_wave(bool /*show_fx*/, bool /*forced*/) {}
void game_field_chain::wave_cell(int /*x*/, int /*y*/, int /*delay*/, bool /*show_fx*/, bool /*forced*/) {}
void game_field_chain::apply_solved_state() {}
