#include "game/chain/game_field_chain.hpp"

void game_field_chain::update_meteors(float /*dt*/) {}

void game_field_chain::blast_area(int /*cell*/, int /*type*/, bool /*with_centre*/) {}

void game_field_chain::start_long_chain_effects() {}

void game_field_chain::update_long_chain_glow(float /*dt*/) {}

void game_field_chain::update_greed_bricks(float /*dt*/) {}

void game_field_chain::draw_greed_bricks(Kest::Graphics* /*g*/) {}

void game_field_chain::draw_meteors(Kest::Graphics* /*g*/) {}
