#include "game/chain/game_field_chain.hpp"

void game_field_chain::mouse_move(float /*fx*/, float /*fy*/) {}
void game_field_chain::mouse_down(float /*fx*/, float /*fy*/, int /*button*/, int /*clicks*/) {}
void game_field_chain::mouse_up(float /*fx*/, float /*fy*/, int /*button*/, int /*clicks*/) {}
int game_field_chain::get_chain_kind()
{
    return -1;
}
void game_field_chain::destroy_brick(int /*x*/, int /*y*/, bool /*timed*/, float /*delay*/) {}
void game_field_chain::mark_long_chain_cells() {}
int game_field_chain::find_cell_under_pointer() const
{
    return -1;
}
void game_field_chain::refresh_chain_marks() {}
