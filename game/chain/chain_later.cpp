#include "effects/random_manager.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>

void game_field_chain::load_bonuses(config_handle* /*level*/, const char* /*file_name*/) {}

int game_field_chain::random_brick_kind()
{
    const int last = brick_kinds != nullptr ? brick_kinds->count - 1 : 0;
    const int kind = std::max(2, static_cast<int>(RandomQ::RandomNext(brick_random_id)));
    return std::min(kind, last);
}

void game_field_chain::set_path_overlay(int_list* /*path*/) {}
