#include "game/chain/game_field_chain.hpp"

void game_field_chain::plan_brick_walks() {}
void game_field_chain::walk_brick(float /*dt*/, int /*x*/, int /*y*/) {}
bool game_field_chain::find_walk_follower(int /*dir*/, int /*x*/, int /*y*/, int* /*out_x*/, int* /*out_y*/)
{
    return false;
}
bool game_field_chain::is_squeezed(int /*dir*/, int /*x*/, int /*y*/)
{
    return false;
}
bool game_field_chain::npc_steps_into(int /*x*/, int /*y*/)
{
    return false;
}
void game_field_chain::reset_cell_state(int /*index*/, bool /*release*/) {}
void game_field_chain::reset_all_cells(bool /*release*/) {}
