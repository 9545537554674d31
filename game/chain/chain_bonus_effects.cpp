/*
 * Bonus firing and the whirlwind do nothing here; delivery always reports success.
 */
#include "game/chain/game_field_chain.hpp"

void game_field_chain::fire_bonus(int /*bonus*/) {}

bool game_field_chain::deliver_bonus(int /*bonus*/, int /*cell*/)
{
    return true;
}

void game_field_chain::fire_whirlwind() {}
