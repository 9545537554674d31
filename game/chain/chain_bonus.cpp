#include "game/chain/game_field_chain.hpp"

void game_field_chain::load_bonuses(config_handle* /*level*/, const char* /*file_name*/) {}

void game_field_chain::update_bonuses(float /*dt*/) {}

void game_field_chain::apply_bonus_at_cursor() {}

void game_field_chain::apply_cursor_set() {}

void game_field_chain::stop_bonus_cursors() {}
