// The board's neighbour rule for the field: the table of chain_hex.hpp bounded by the board, and the tests
// the search, the walk and the overlay share (edge cells, cells on screen).

#include "game/chain/chain_hex.hpp"

#include "game/chain/game_field_chain.hpp"

bool game_field_chain::get_neighbour(int direction, int x, int y, int* out_x, int* out_y, bool enabled_only)
{
    // A bad direction, an off-board start or a null output returns false without writing either
    // output.
    if (direction < 0 || direction >= chain_hex::direction_count || !chain_hex::on_board(x, y, width, height) ||
        out_x == nullptr || out_y == nullptr)
        return false;
    int nx = 0;
    int ny = 0;
    chain_hex::step(direction, x, y, nx, ny);
    // With enabled_only, a disabled neighbour or a missing cell table blocks the step; a blocked
    // or off-board step writes the start cell back and returns false.
    if (!chain_hex::on_board(nx, ny, width, height) ||
        (enabled_only && (cells == nullptr || (*cells)[nx + width * ny].disabled != 0)))
    {
        *out_x = x;
        *out_y = y;
        return false;
    }
    *out_x = nx;
    *out_y = ny;
    return true;
}

int game_field_chain::get_direction(int x1, int y1, int x2, int y2) const
{
    const int direction = chain_hex::direction_to(x1, y1, x2, y2);
    // Cells that do not touch give 0, the same as up; find_direction returns -1 for them instead.
    return direction < 0 ? 0 : direction;
}

int game_field_chain::find_direction(int x1, int y1, int x2, int y2)
{
    // Either cell off the board also gives -1.
    if (!chain_hex::on_board(x1, y1, width, height) || !chain_hex::on_board(x2, y2, width, height))
        return -1;
    return chain_hex::direction_to(x1, y1, x2, y2);
}

bool game_field_chain::is_edge_cell(int x, int y) const
{
    return chain_hex::is_edge(x, y, width, height);
}

bool game_field_chain::is_cell_on_screen(int x, int y)
{
    if (!chain_hex::on_board(x, y, width, height) || cells == nullptr)
        return false;
    const brick_cm& cell = (*cells)[x + width * y];
    // Tests the cell's base position against [0, width) × [0, height) of the screen, without shake
    // or establishing shift.
    return cell.base_x >= 0.0f && cell.base_x < static_cast<float>(host().screen_width()) && cell.base_y >= 0.0f &&
           cell.base_y < static_cast<float>(host().screen_height());
}
