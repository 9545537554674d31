#include "game/chain/game_field_chain.hpp"

void game_field_chain::update(float /*dt*/) {}
void game_field_chain::start_brick_fall(int /*x*/, int /*y*/, float /*delay*/, bool /*overbright*/) {}
int game_field_chain::random_brick_kind()
{
    return 2;
}
void game_field_chain::swap_cells(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {}
void game_field_chain::start_cell_effect(int /*index*/, float /*value*/) {}
void game_field_chain::realize_bonus_brick(int /*x*/, int /*y*/) {}
bool game_field_chain::has_pending_removal() const
{
    return false;
}
bool game_field_chain::any_brick_falling() const
{
    return false;
}
bool game_field_chain::any_cell_flagged() const
{
    return false;
}
bool game_field_chain::any_cell_effect_running() const
{
    return false;
}
void game_field_chain::update_cell(int /*x*/, int /*y*/, float /*now*/, float /*dt*/) {}
void game_field_chain::update_removal(int /*x*/, int /*y*/, float /*now*/, float& /*wobble*/) {}
void game_field_chain::update_fall(int /*x*/, int /*y*/, float /*dt*/) {}
void game_field_chain::break_stones_around(int /*x*/, int /*y*/) {}
void game_field_chain::update_board_checks(float /*now*/, float /*dt*/) {}
void game_field_chain::update_establishing(float /*now*/, float /*dt*/) {}
