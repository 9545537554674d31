#include "game/chain/game_field_chain.hpp"

void game_field_chain::apply_solved_hacks() {}
