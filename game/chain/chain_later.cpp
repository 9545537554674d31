#include "game/chain/game_field_chain.hpp"

void game_field_chain::load_bonuses(config_handle* /*level*/, const char* /*file_name*/) {}
