/*
 * Declares fourteen game_field_chain methods for bonuses, meteors, blasts, long-chain effects,
 * greed bricks and solved hacks. Every body is empty, and the parameters are unnamed and never
 * read. Each call therefore returns at once and changes no state.
 */
#include "game/chain/game_field_chain.hpp"

void game_field_chain::load_bonuses(config_handle* /*level*/, const char* /*file_name*/) {}

void game_field_chain::update_bonuses(float /*dt*/) {}

void game_field_chain::apply_bonus_at_cursor() {}

void game_field_chain::apply_cursor_set() {}

void game_field_chain::update_meteors(float /*dt*/) {}

void game_field_chain::blast_area(int /*cell*/, int /*type*/, bool /*with_centre*/) {}

void game_field_chain::start_long_chain_effects() {}

void game_field_chain::update_long_chain_glow(float /*dt*/) {}

void game_field_chain::update_greed_bricks(float /*dt*/) {}

void game_field_chain::draw_greed_bricks(Kest::Graphics* /*g*/) {}

void game_field_chain::draw_meteors(Kest::Graphics* /*g*/) {}

void game_field_chain::stop_bonus_cursors() {}

void game_field_chain::apply_solved_hacks() {}
