#include "game/chain/game_field_chain.hpp"

game_field_chain::~game_field_chain() = default;

float game_field_chain::get_hud_slot_charge(int /*slot*/)
{
    return 0.0f;
}

int game_field_chain::get_hud_slot_bonus(int /*slot*/) const
{
    return -1;
}

float game_field_chain::get_level_progress()
{
    return 0.0f;
}

void game_field_chain::debug_hotkey_b() {}

void game_field_chain::debug_hotkey_c() {}

void game_field_chain::debug_hotkey_i() {}

void game_field_chain::debug_tune_up(int /*which*/) {}

void game_field_chain::debug_tune_down(int /*which*/) {}
