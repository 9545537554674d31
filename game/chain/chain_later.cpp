#include "game/chain/game_field_chain.hpp"

void game_field_chain::load_bonuses(config_handle* /*level*/, const char* /*file_name*/) {}

void game_field_chain::update_greed_bricks(float /*dt*/) {}

void game_field_chain::draw_greed_bricks(Kest::Graphics* /*g*/) {}

void game_field_chain::draw_meteors(Kest::Graphics* /*g*/) {}

void game_field_chain::stop_bonus_cursors() {}
