#include "game/chain/game_field_chain.hpp"

void game_field_chain::load_greed_settings(config_handle* /*config*/) {}

void game_field_chain::load_meteor_settings(config_handle* /*config*/) {}
