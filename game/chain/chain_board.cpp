/*
 * Supplies the chain board's small helpers: counted allocation of the int lists and lists of lists
 * that cells hold, emptying a spare cell while keeping its list objects, random angles chosen by
 * an orientation mode, screen centres of cells on staggered rows, and a random step sound. Lists
 * are built by placement new in counted_malloc memory, so they must go back through the free_
 * functions, which empty, destroy, release and null them. update_cell_positions writes the centres
 * into every cell's base_x and base_y.
 */
#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "game/chain/game_field_chain.hpp"

#include <cmath>
#include <cstdlib>
#include <new>

namespace
{

constexpr int first_step_sound = 300;
constexpr int last_step_sound = 304;

// A whole degree 0..359 from one rand(), snapped down to a multiple of step unless it is one already.
int snapped_angle(int step)
{
    // std::abs folds a negative draw to its magnitude before the draw is scaled into 0..359. With
    // step 30, r = 137 becomes 137 - 17 = 120.
    const int r = std::abs(EngineQ::Rand15()) * 359 / EngineQ::kRand15Max;
    return r - r % step;
}

} // namespace

int_list* new_int_list()
{
    // The object is constructed in place in counted memory, so only free_int_list may release it.
    // That function runs the destructor and then counted_free.
    return new (counted_malloc(sizeof(int_list))) int_list();
}

void free_int_list(int_list*& list)
{
    if (list == nullptr)
        return;
    // The element storage goes first, then the destructor, then counted_free. Nulling the caller's
    // pointer makes a second call return at the check above.
    g_array_free(*list);
    list->~int_list();
    counted_free(list);
    list = nullptr;
}

int_list_list* new_int_list_list()
{
    return new (counted_malloc(sizeof(int_list_list))) int_list_list();
}

void free_int_list_list(int_list_list*& lists)
{
    if (lists == nullptr)
        return;
    // Each inner list, and then the dummy list, is released and nulled before the outer array's
    // own storage.
    for (int i = 0; i < lists->count; ++i)
        free_int_list(lists->data[i]);
    free_int_list(lists->dummy);
    g_array_free(*lists);
    lists->~int_list_list();
    counted_free(lists);
    lists = nullptr;
}

void free_brick_lists(brick_cm& cell)
{
    free_int_list(cell.path);
    free_int_list(cell.npc_action_stages);
    free_int_list_list(cell.npc_paths);
}

void reset_spare(brick_cm& spare)
{
    // The lists stay where they are, emptied, so that a pointer taken from the spare before stays valid.
    int_list* path = spare.path != nullptr ? spare.path : new_int_list();
    int_list* stages = spare.npc_action_stages != nullptr ? spare.npc_action_stages : new_int_list();
    int_list_list* paths = spare.npc_paths != nullptr ? spare.npc_paths : new_int_list_list();
    g_array_free(*path);
    g_array_free(*stages);
    // Inner lists are released before the outer array is emptied; emptying the array alone would
    // drop the pointers to them.
    for (int i = 0; i < paths->count; ++i)
        free_int_list(paths->data[i]);
    g_array_free(*paths);
    // Every other field goes back to its default. The three list pointers are then put back, and
    // any that were null are now fresh empty lists.
    spare = brick_cm{};
    spare.path = path;
    spare.npc_action_stages = stages;
    spare.npc_paths = paths;
}

float chain_random_angle(int mode, float a, float b)
{
    switch (mode)
    {
    // Modes 1 to 4 draw a whole degree snapped to steps of 1, 90, 60 and 30 degrees.
    case 1:
        return static_cast<float>(snapped_angle(1));
    case 2:
        return static_cast<float>(snapped_angle(90));
    case 3:
        return static_cast<float>(snapped_angle(60));
    case 4:
        return static_cast<float>(snapped_angle(30));
    case 5:
    {
        const double spread = static_cast<double>(b - a);
        // Mode 5 adds to a the span b - a, scaled by the draw over 32767 and truncated. With a =
        // 350, b = 370 and a draw of 16384, trunc(10.0003) = 10 gives 360, which wraps to 0.
        int c = static_cast<int>(a + static_cast<float>(std::trunc(std::abs(EngineQ::Rand15()) * spread / 32767.0)));
        c %= 360;
        // % keeps the sign of a negative sum, so -30 is lifted to 330.
        if (c < 0)
            c += 360;
        return static_cast<float>(c);
    }
    default:
        // Any mode other than 1 to 5 returns a unchanged.
        return a;
    }
}

float game_field_chain::random_kind_angle(int kind)
{
    // A missing kind table or an out-of-range kind gives angle 0 rather than reading past the
    // table.
    if (brick_kinds == nullptr || kind < 0 || kind >= brick_kinds->count)
        return 0.0f;
    const brick_info_cm& info = (*brick_kinds)[kind];
    return chain_random_angle(info.orientation_mode, info.ini_angle, info.sec2_angle);
}

float game_field_chain::cell_centre_x(int x, int y) const
{
    // Odd rows sit a quarter column right and even rows a quarter column left, so neighbouring
    // rows are half a column apart. With col_step 40, column 0 lies 30 px past the row origin on
    // an odd row and 10 px on an even row.
    const float shift = (y % 2 != 0) ? col_step / 4.0f : -col_step / 4.0f;
    return static_cast<float>(host().screen_width()) / 2.0f + center_sx + static_cast<float>(x) * col_step +
           col_step / 2.0f + shift;
}

float game_field_chain::cell_centre_y(int y) const
{
    return static_cast<float>(host().screen_height()) / 2.0f + center_sy + static_cast<float>(y) * row_step +
           row_step / 2.0f;
}

void game_field_chain::update_cell_positions()
{
    if (cells == nullptr)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Cells are stored row by row, so cell (x, y) is at index x + width * y.
            brick_cm& cell = (*cells)[x + width * y];
            cell.base_x = cell_centre_x(x, y);
            cell.base_y = cell_centre_y(y);
        }
}

void game_field_chain::chain_play_random_sound()
{
    // RandomInt is given an upper argument of 4, and the result is added to 300 to pick a step
    // sound.
    host().play_sound(first_step_sound + RandomQ::RandomInt(0, 0, last_step_sound - first_step_sound), false);
}
