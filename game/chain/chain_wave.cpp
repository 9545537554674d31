// The board wave replaces every brick in a sweep: each cell's old brick flies out in place while a new one
// of a fresh kind falls in after a delay that grows along one of six sweep orders (rows from the top or the
// bottom, or diagonals either way). The level start runs it silently, a dead board runs it, and victory runs
// it forced, which empties the board instead. The solved state is the finished look of a level that the
// game paints as the next level's transition picture.

#include "engine/random15.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/game_math.hpp"

#include <cstdlib>

namespace
{

constexpr int wave_sound = 117;
constexpr int wave_orders = 6;
constexpr float forced_fall_delay = 1000000.0f; // a forced wave's cells stay empty for the rest of the level
constexpr int solved_steps = 32;
constexpr float solved_step = 100.0f;

enum : int
{
    dir_up_right = 1,
    dir_down_right = 2,
    dir_down_left = 4,
    dir_up_left = 5
};

} // namespace

void game_field_chain::start_board_wave(bool show_fx, bool forced)
{
    if (cells == nullptr)
        return;
    wave_running = true;
    wave_lightmaps.clear();
    int order = std::abs(EngineQ::Rand15()) * wave_orders / EngineQ::kRand15Max;
    order = order < 0 ? 0 : (order > wave_orders - 1 ? wave_orders - 1 : order);
    const int interval = refill_wave_interval;
    int walk = 0;
    // A diagonal from its start cell until the board ends, every cell at the walk's delay.
    auto sweep = [&](int x, int y, int direction)
    {
        const int delay = walk * interval;
        for (;;)
        {
            wave_cell(x, y, delay, show_fx, forced);
            int nx = x;
            int ny = y;
            if (!get_neighbour(direction, x, y, &nx, &ny, false))
                break;
            x = nx;
            y = ny;
        }
        ++walk;
    };
    const auto from_top = wave_rows(false);
    const auto from_bottom = wave_rows(true);
    switch (order)
    {
    case 0:
    case 1:
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                wave_cell(x, y, (order == 0 ? y : height - y) * interval, show_fx, forced);
        break;
    case 2:
        for (int r : from_top)
            sweep(0, r, dir_up_right);
        for (int r : from_top)
            sweep(width - 1, r, dir_down_left);
        break;
    case 3:
        for (int r : from_bottom)
            sweep(width - 1, r, dir_down_left);
        for (int r : from_bottom)
            sweep(0, r, dir_up_right);
        break;
    case 4:
        for (int r : from_top)
            sweep(width - 1, r, dir_up_left);
        for (int r : from_top)
            sweep(0, r, dir_down_right);
        break;
    default:
        for (int r : from_bottom)
            sweep(0, r, dir_down_right);
        for (int r : from_bottom)
            sweep(width - 1, r, dir_up_left);
        break;
    }
    // The cells no walk reached. A forced wave takes falling cells too (those it emptied already it leaves).
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (forced || cell_at(x, y).falling == 0)
                wave_cell(x, y, interval, show_fx, forced);
    start_wave_lightmaps();
    if (!forced)
        find_possible_chains();
    moves_check_pending = true;
    board_busy = true;
    if (!autoplay)
        host().play_sound(wave_sound, false);
}

std::vector<int> game_field_chain::wave_rows(bool from_bottom) const
{
    // Every second half row, so each diagonal starts once; the last row is always included.
    std::vector<int> rows;
    if (height <= 0)
        return rows;
    if (!from_bottom)
    {
        for (int r = 0; r < height; r += 2)
            rows.push_back(r);
        if (height % 2 == 0)
            rows.push_back(height - 1);
    }
    else
    {
        int r = height - 1;
        for (; r >= 0; r -= 2)
            rows.push_back(r);
        if (r == -1)
            rows.push_back(0);
    }
    return rows;
}

void game_field_chain::wave_cell(int x, int y, int delay, bool show_fx, bool forced)
{
    if (!on_board(x, y) || brick_kinds == nullptr)
        return;
    brick_cm& cell = cell_at(x, y);
    // A refill leaves a brick that is still falling in to land. The victory's forced wave is there to empty
    // the board, so a falling brick goes too, flying out from the size it has grown to; only a cell that a
    // forced wave has emptied already keeps its place.
    const bool falling = cell.falling != 0;
    if (cell.disabled != 0 || (falling && (!forced || cell.delay >= forced_fall_delay)) || cell.kind < 0 ||
        cell.kind >= brick_kinds->count)
        return;
    if ((cell.kind == 0 && !forced) || cell.kind == 1 || cell.stone != 0 ||
        (cell.chain_lock >= 1 && show_fx && !forced) || (cell.bonus >= 0 && !forced))
        return;
    if (show_fx && (!falling || cell.scale_x > 0.0f))
        start_wave_fly_out(cell, delay, falling ? cell.scale_x : 1.0f);
    cell.falling = 0; // its fall starts anew below
    cell.kind = random_brick_kind();
    cell.angle = random_kind_angle(cell.kind);
    const float fall_delay = forced ? static_cast<float>(delay) + forced_fall_delay
                                    : static_cast<float>(refill_stage_interval + refill_brick_time + delay);
    start_brick_fall(x, y, fall_delay, true);
    cell.scale_x = 0.0f;
    cell.scale_y = 0.0f;
    cell.action_pending = 1;
}

void game_field_chain::apply_solved_state()
{
    if (cells == nullptr)
        return;
    for (int i = 0; i < cell_count(); ++i)
    {
        brick_cm& cell = cells->data[i];
        if (cell.kind != 1 || cell.npc != player_npc_id)
            continue;
        cell.npc_path_index = cell.npc_paths != nullptr ? cell.npc_paths->count - 1 : -1;
        if (cell.npc_path_index >= 0)
            set_path_overlay(cell.npc_paths->data[cell.npc_path_index]);
        break;
    }
    apply_solved_hacks();

    const float saved = host().now();
    for (int step = 0; step < solved_steps; ++step)
    {
        host().set_now(host().now() + solved_step);
        update(solved_step);
        for (int i = 0; i < cell_count(); ++i)
            if (cells->data[i].kind == 1)
                advance_charm(cells->data[i], solved_step);
    }
    host().set_now(saved);

    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.kind == 1 && cell.npc == get_player_npc_id())
        {
            swap_cells(i % width, i / width, exit_x, exit_y);
            break;
        }
    }
    for (int i = 0; i < cell_count(); ++i)
    {
        brick_cm& cell = cells->data[i];
        if (cell.kind == 0 && spec_kinds != nullptr && cell.spec_item >= 0 && cell.spec_item < spec_kinds->count)
        {
            const spec_info_cm& object = spec_kinds->data[cell.spec_item];
            if (object.act_type == 0)
                hide_cell(cell);
            else if (object.act_type == 1)
                cell.spec_activated = 1;
            else if (object.act_type == 2)
            {
                add_solved_decoration(object.image_act, cell.base_x + static_cast<float>(object.image_sx),
                                      cell.base_y + static_cast<float>(object.image_sy));
                hide_cell(cell);
            }
        }
        if (cell.kind >= 2)
            hide_cell(cell);
    }
}

void game_field_chain::start_wave_fly_out(const brick_cm& cell, int delay, float start_scale)
{
    res_handle image = nullptr;
    float angle = cell.angle;
    if (bonuses != nullptr && cell.bonus >= 0 && cell.bonus < bonuses->count)
    {
        image = bonuses->data[cell.bonus].image_0;
        angle = 0.0f;
    }
    else if (cell.kind >= 2)
        image = (*brick_kinds)[cell.kind].image;
    else if (spec_kinds != nullptr && cell.spec_item >= 0 && cell.spec_item < spec_kinds->count)
    {
        const spec_info_cm& object = spec_kinds->data[cell.spec_item];
        image = cell.spec_activated != 0 ? object.image_act : object.image;
    }
    fall_lightmap_fsi old_brick;
    old_brick.image = image;
    old_brick.x = trunc_to_int(cell.base_x);
    old_brick.y = trunc_to_int(cell.base_y);
    old_brick.start_scale = start_scale;
    old_brick.end_scale = refill_outscale;
    old_brick.start_alpha = cell.alpha;
    old_brick.duration = refill_brick_time;
    old_brick.delay = delay;
    old_brick.angle = angle;
    start_wave_sprite(old_brick);
    fall_lightmap_fsi light = old_brick;
    light.image = (*brick_kinds)[cell.kind].lightmap_image;
    light.start_alpha = get_time_of_day_state().lightmaps_alpha;
    light.angle = cell.angle;
    light.additive = true;
    wave_lightmaps.push_back(light);
}

void game_field_chain::start_wave_lightmaps()
{
    for (int i = 0; i < wave_lightmaps.size(); ++i)
        start_wave_sprite(wave_lightmaps[i]);
}

void game_field_chain::start_wave_sprite(const fall_lightmap_fsi& sprite)
{
    start_flying_sprite(sprite.image, sprite.x, sprite.y, sprite.start_scale, sprite.end_scale, sprite.start_alpha,
                        sprite.end_alpha, sprite.duration, sprite.delay, sprite.angle, sprite.additive,
                        sprite.hide_until_moving);
}

void game_field_chain::add_solved_decoration(res_handle image, float x, float y)
{
    enviro_lm decoration;
    decoration.image_0 = image;
    decoration.x = x;
    decoration.y = y;
    solved_decorations.push_back(decoration);
}

void game_field_chain::hide_cell(brick_cm& cell)
{
    cell.scale_x = 0.0f;
    cell.scale_y = 0.0f;
}
