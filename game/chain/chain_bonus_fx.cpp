// What the bonuses do to the board. Some act the moment their slot fires (a ring blast around the player, a
// new board, a meteor shower, a jump ahead on the path); the others are delivered by a click on a brick (a
// bonus put on it, the hammer, the Greed vortex, a connected group). The score gauge's whirlwind is a ring
// blast around the player too, and the whirlwind picture shows the area effects: one copy of the brick kind's
// whirlwind per taken brick, whose programs at fixed places get its orbit, spin and tint.

#include "engine/matrix.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/chain/chain_local.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace
{

constexpr int code_bonus_brick = 7;
constexpr int code_ring_blast = 8;
constexpr int code_hammer = 10;
constexpr int code_new_board = 11;
constexpr int code_meteors = 12;
constexpr int code_jump = 13;
constexpr int code_greed = 14;
constexpr int code_group = 15;

constexpr int hammer_sound = 113;
constexpr int greed_sound = 125;
constexpr int group_sound = 126;
constexpr int whirlwind_sound = 219;

// A ring count above this is cut to it.
constexpr int max_rings = 6;
constexpr int min_group = 3;
constexpr int jump_reach = 2; // path steps ahead

// The whirlwind copies' programs set from here, with their parameter indexes.
constexpr int spin_program = 4;  // parameters 0, 1: the copy's own turn, degrees
constexpr int orbit_program = 5; // 0, 1: start and end angle, 2: radius
constexpr int tint_program = 6;  // 2..4 and 6..8: the time-of-day colour, 5 and 9: full alpha

// Area cells of a whirlwind picture: the six neighbours, the centre, then the second ring clockwise from the
// cell two steps up (the direction to walk after each of its six corners).
constexpr int first_ring = 6;
constexpr int centre_place = 6;
constexpr int area_one = 7;
// Type 1 covers 7 places: the six neighbours and the centre. Type 2 adds the 12 cells of the
// second ring.
constexpr int area_two = 19;

// Area place k's cell around (x, y), whether or not it is on the board.
std::pair<int, int> area_cell(int x, int y, int k)
{
    int nx = x;
    int ny = y;
    if (k < first_ring)
    {
        chain_hex::step(k, x, y, nx, ny);
        return {nx, ny};
    }
    if (k == centre_place)
        return {x, y};
    // Two steps up, then along the ring: two steps in each of the directions 2, 3, 4, 5, 0, 1.
    chain_hex::step(0, x, y, nx, ny);
    chain_hex::step(0, nx, ny, nx, ny);
    for (int s = 0; s < k - area_one; ++s)
    {
        // s / 2 gives two steps in each direction before turning.
        const int direction = chain_hex::wrap(2 + s / 2);
        chain_hex::step(direction, nx, ny, nx, ny);
    }
    return {nx, ny};
}

// The place's angle on the picture's circle, degrees.
float area_angle(int k)
{
    // The neighbours lie at 360, 300 ... 60 degrees for k = 0 to 5, and the centre at 0. The
    // second ring goes from 360 at k = 7 down by 30 to 30 at k = 18.
    if (k <= centre_place)
        return static_cast<float>((6 - k) * 60);
    return static_cast<float>((12 - (k - area_one)) * 30);
}

} // namespace

// Ring by ring outward from (x, y), at most max_rings rings, bricks next to the frontier are
// destroyed with the given delay. The centre cell itself is never destroyed. Its delay is the only
// one kept after the reset.
void game_field_chain::blast_rings(int x, int y, int rings, float delay, bool spare_partly_disabled, bool by_bonus)
{
    if (cells == nullptr || !on_board(x, y))
        return;
    reset_all_cells(true);
    for (int i = 0; i < cell_count(); ++i)
        if (i != x + width * y)
            cells->data[i].delay = 0.0f;
    // Ring by ring: the cells reached last are the next frontier. A cell is hit by every frontier cell next
    // to it; destroy_brick takes it once.
    std::vector<unsigned char> reached(static_cast<std::size_t>(cell_count()), 0);
    reached[static_cast<std::size_t>(x + width * y)] = 1;
    std::vector<int> frontier{x + width * y};
    for (int ring = 0; ring < rings && ring < max_rings; ++ring)
    {
        std::vector<int> next;
        for (const int from : frontier)
            for (int d = 0; d < chain_hex::direction_count; ++d)
            {
                int nx = 0;
                int ny = 0;
                if (!get_neighbour(d, from % width, from / width, &nx, &ny, false))
                    continue;
                const int n = nx + width * ny;
                // A cell is marked reached before the skip check. Disabled and kind 0 or 1 cells
                // therefore still carry the wave outward to the next ring.
                if (reached[static_cast<std::size_t>(n)] == 0)
                {
                    reached[static_cast<std::size_t>(n)] = 1;
                    next.push_back(n);
                }
                brick_cm& cell = cells->data[n];
                if (cell.disabled != 0 || cell.kind == 0 || cell.kind == 1 ||
                    (spare_partly_disabled && cell.partly_disabled != 0))
                    continue;
                destroy_brick(nx, ny, false, delay);
                if (by_bonus)
                    cell.by_bonus = 1;
                // Only a brick without a bonus is told to skip its explosion.
                if (cell.bonus < 0)
                    cell.no_explosion = 1;
            }
        frontier = std::move(next);
    }
}

// The area type is the ring radius given by the callers. Only radius 1 or 2 draws the picture,
// with 7 or 19 places, and any other value draws nothing.
void game_field_chain::blast_area(int centre, int type, bool with_centre)
{
    const int places = type == 1 ? area_one : type == 2 ? area_two : 0;
    if (cells == nullptr || brick_kinds == nullptr || centre < 0 || centre >= cell_count() || places == 0)
        return;
    const brick_cm& middle = cells->data[centre];
    const time_of_day_info& light = get_time_of_day_state();
    // Time-of-day colours in 0..1 become 0..255 texts for the tint program.
    const std::string tint[3] = {particle_parameter_text(light.r * 255.0f), particle_parameter_text(light.g * 255.0f),
                                 particle_parameter_text(light.b * 255.0f)};
    for (int k = 0; k < places; ++k)
    {
        if (k == centre_place && !with_centre)
            continue;
        const auto [ux, uy] = area_cell(centre % width, centre / width, k);
        if (!on_board(ux, uy))
            continue;
        const brick_cm& cell = cell_at(ux, uy);
        // Only free, settled bricks get a whirlwind copy: not disabled, stone, chain-locked,
        // carrying a bonus, partly disabled, falling or on a path.
        if (cell.disabled != 0 || cell.stone != 0 || cell.chain_lock > 0 || cell.kind < 2 || cell.bonus >= 0 ||
            cell.partly_disabled != 0 || cell.falling != 0 || (cell.path != nullptr && cell.path->count > 0))
            continue;
        if (cell.kind >= brick_kinds->count)
            continue;
        ParticleQ::ParticleSystem* whirl = brick_kinds->data[cell.kind].whirlwind_system;
        if (whirl == nullptr)
            continue;
        const float a = area_angle(k);
        // All copies of one brick kind share the kind's system, so its parameters are set again
        // before each launch.
        for (int c = 0; c < 3; ++c)
        {
            host().set_system_parameter(whirl, tint_program, 2 + c, tint[c]);
            host().set_system_parameter(whirl, tint_program, 6 + c, tint[c]);
        }
        host().set_system_parameter(whirl, tint_program, 5, "255");
        host().set_system_parameter(whirl, tint_program, 9, "255");
        const float dx = cell.base_x - middle.base_x;
        const float dy = cell.base_y - middle.base_y;
        // The orbit starts at -(a + 90) degrees. For place 0 (a = 360) that is -450, and the copy
        // travels a further spec_fx_whirlwind_full_angle at the cell's distance from the centre.
        host().set_system_parameter(whirl, orbit_program, 0, particle_parameter_text(-(a + 90.0f)));
        host().set_system_parameter(whirl, orbit_program, 1,
                                    particle_parameter_text(-(spec_fx_whirlwind_full_angle + 90.0f + a)));
        host().set_system_parameter(whirl, orbit_program, 2, particle_parameter_text(std::sqrt(dx * dx + dy * dy)));
        Transform2D turn;
        turn.Reset();
        turn.RotateDeg(a + 90.0f);
        Vector2f pointer;
        turn.GetMatrix().TransformPoint(pointer, Vector2f{0.0f, 100.0f});
        // The copy's own turn comes from the brick's angle plus the angle of (0, 100) turned by a
        // + 90.
        const std::string spin = particle_parameter_text(-(cell.angle + GetVectorAngle(pointer.x, pointer.y) + 270.0f));
        host().set_system_parameter(whirl, spin_program, 0, spin);
        host().set_system_parameter(whirl, spin_program, 1, spin);
        // Each copy is launched at the centre brick; the orbit program places it on the circle.
        host().launch_particle(whirl, middle.base_x, middle.base_y, nullptr);
    }
}

void game_field_chain::fire_whirlwind()
{
    int px = 0;
    int py = 0;
    if (cells != nullptr && find_npc_cell(get_player_npc_id(), &px, &py))
    {
        // The gauge's blast also hits partly disabled bricks, unlike the ring-blast bonus, and it
        // marks them by_bonus.
        blast_rings(px, py, core_whirlwind_radius, static_cast<float>(core_whirlwind_bd_delay), false, true);
        blast_area(px + width * py, core_whirlwind_radius, false);
    }
    if (core_whirlwind_pscol != nullptr)
        host().launch_collection(core_whirlwind_pscol, static_cast<float>(core_whirlwind_pscol_x),
                                 static_cast<float>(core_whirlwind_pscol_y));
    host().play_sound(whirlwind_sound, false);
}

void game_field_chain::fire_bonus(int index)
{
    if (cells == nullptr || bonuses == nullptr || index < 0 || index >= bonuses->count)
        return;
    const bonus_cm& bonus = bonuses->data[index];
    switch (bonus.type)
    {
    case code_ring_blast:
    {
        int px = 0;
        int py = 0;
        if (!find_npc_cell(get_player_npc_id(), &px, &py))
            return;
        // The ring blast uses param_1 for the rings and param_2 for the delay, and it spares
        // partly disabled bricks.
        blast_rings(px, py, bonus.param_1, static_cast<float>(bonus.param_2), true, true);
        blast_area(px + width * py, bonus.param_1, false);
        return;
    }
    case code_new_board:
        // no_moves is raised here; this method does not build the new board itself.
        no_moves = true;
        return;
    case code_meteors:
        // param_0 meteors are sent. Meteor 0 goes to the player's next path cell, the rest to
        // random bricks, and an unusable target is skipped.
        for (int j = 0; j < bonus.param_0; ++j)
        {
            const int target = meteor_target(j);
            if (target < 0)
                continue;
            const int tx = target % width;
            const brick_cm& cell = cells->data[target];
            if (cell.disabled != 0 || cell.destroy_pending != 0 || cell.kind < 2)
                continue;
            const int extra = host().random_int(0, 0, bonus.param_1);
            spawn_meteor(tx, target / width, static_cast<float>(extra + host().screen_width() - tx));
        }
        return;
    case code_jump:
        jump_along_path(bonus);
        return;
    default:
        return;
    }
}

int game_field_chain::meteor_target(int meteor)
{
    if (cells == nullptr || cell_count() == 0)
        return -1;
    if (meteor == 0)
    {
        // The cell after character 0 on its current path, found through the shown path.
        int cx = 0;
        int cy = 0;
        const int_list* path = nullptr;
        const int k = npc0_path_step(path, cx, cy);
        if (k < 0)
            return -1;
        // l is the next pair, capped at the path's last one. With 5 pairs, step 3 gives 4. The
        // last step, 4, also gives 4, which is not past k, so there is no target.
        const int l = std::min(k + 1, path->count / 2 - 1);
        if (l <= k)
            return -1;
        const int tx = path->data[2 * l];
        const int ty = path->data[2 * l + 1];
        return on_board(tx, ty) ? tx + width * ty : -1;
    }
    // From a random place on, once around the board.
    const int count = cell_count();
    // The clamp keeps the start inside the board whatever random_int returns.
    const int start = std::clamp(host().random_int(0, 0, count - 1), 0, count - 1);
    for (int step = 0; step < count; ++step)
    {
        const int i = (start + step) % count;
        const brick_cm& cell = cells->data[i];
        if (cell.disabled == 0 && cell.partly_disabled == 0 && cell.destroy_pending == 0 && cell.kind >= 2)
            return i;
    }
    return -1;
}

// Character 0's cell and current path are found. The result is its pair index in path_cells, or -1
// with path possibly still null.
int game_field_chain::npc0_path_step(const int_list*& path, int& cx, int& cy)
{
    path = nullptr;
    if (cells == nullptr || !find_npc_cell(0, &cx, &cy) || path_cells.size() < 2)
        return -1;
    const brick_cm& npc = cell_at(cx, cy);
    if (npc.npc_paths == nullptr || npc.npc_path_index < 0 || npc.npc_path_index >= npc.npc_paths->count)
        return -1;
    path = npc.npc_paths->data[npc.npc_path_index];
    for (std::size_t p = 0; p + 1 < path_cells.size() && path != nullptr; p += 2)
        if (path_cells[p] == cx && path_cells[p + 1] == cy)
            return static_cast<int>(p / 2);
    return -1;
}

void game_field_chain::jump_along_path(const bonus_cm& bonus)
{
    int cx = 0;
    int cy = 0;
    const int_list* path = nullptr;
    const int j = npc0_path_step(path, cx, cy);
    if (j < 0)
        return;
    const int pairs = path->count / 2;
    const auto step_cell = [&](int n) -> brick_cm& { return cell_at(path->data[2 * n], path->data[2 * n + 1]); };
    // The target is up to jump_reach steps ahead. It is then pulled back over empty cells (kind 1
    // or less), cut short before a disabled cell, and cut at a dialog rule cell. For example, from
    // step 3 the target 5 is tried; if 5 is empty the target is 4, and if 4 is disabled the result
    // is 3, so there is no jump.
    int n = std::min(j + jump_reach, pairs - 1);
    while (n > j && step_cell(n).kind <= 1)
        --n;
    for (int p = j + 1; p <= n; ++p)
        if (step_cell(p).disabled != 0)
        {
            n = p - 1;
            break;
        }
    for (int p = j + 1; p <= n; ++p)
        if (is_dialog_rule_cell(path->data[2 * p], path->data[2 * p + 1]))
        {
            n = p;
            break;
        }
    if (n <= j)
        return;
    const int tx = path->data[2 * n];
    const int ty = path->data[2 * n + 1];
    // The old centre is read before swap_cells changes the cells, so the effect can play where the
    // character was.
    const brick_cm& old_cell = cell_at(cx, cy);
    const float old_x = old_cell.base_x;
    const float old_y = old_cell.base_y;
    swap_cells(cx, cy, tx, ty);
    const int t = tx + width * ty;
    brick_cm& landed = cells->data[t];
    for (std::size_t p = 0; p + 3 < path_cells.size(); p += 2)
        if (path_cells[p] == tx && path_cells[p + 1] == ty)
        {
            const int next = path_cells[p + 2] + width * path_cells[p + 3];
            if (on_board(path_cells[p + 2], path_cells[p + 3]))
                landed.npc_target_angle = landed.npc_angle = facing_angle(t, next);
            break;
        }
    // A neighbouring kind-1 cell overrides the path facing, because it is checked last.
    for (int d = 0; d < chain_hex::direction_count; ++d)
    {
        int nx = 0;
        int ny = 0;
        if (get_neighbour(d, tx, ty, &nx, &ny, false) && cell_at(nx, ny).kind == 1)
        {
            landed.npc_target_angle = landed.npc_angle = facing_angle(t, nx + width * ny);
            break;
        }
    }
    if (bonus.ps != nullptr)
    {
        host().launch_collection(bonus.ps, old_x, old_y);
        host().launch_collection(bonus.ps, landed.base_x, landed.base_y);
    }
}

bool game_field_chain::deliver_bonus(int index, int target)
{
    if (cells == nullptr || bonuses == nullptr || index < 0 || index >= bonuses->count || target < 0 ||
        target >= cell_count())
        return false;
    bonus_cm& bonus = bonuses->data[index];
    brick_cm& cell = cells->data[target];
    const int x = target % width;
    const int y = target / width;
    // A stone refuses every bonus except the hammer.
    if (cell.stone != 0 && bonus.type != code_hammer)
        return false;
    switch (bonus.type)
    {
    case code_bonus_brick:
        player_npc_cast();
        // The bonus brick is only queued. install_pending_bonuses puts it on once removals and
        // effects have finished.
        cell.chain_lock = 0;
        cell.bonus_pending = 1;
        cell.pending_bonus = index;
        if (bonus.ps != nullptr)
            host().launch_collection(bonus.ps, cell.base_x, cell.base_y);
        return true;
    case code_hammer:
        player_npc_cast();
        cell.chain_lock = 0;
        // The hammer clears the stone and lock first, so destroy_brick can take the brick.
        cell.stone = 0;
        destroy_brick(x, y, false, 0.0f);
        cell.by_bonus = 1;
        if (bonus.ps != nullptr)
            host().launch_collection(bonus.ps, cell.base_x, cell.base_y);
        host().play_sound(hammer_sound, false);
        host().start_shake(host().now());
        return true;
    case code_greed:
    {
        // Without its vortex picture the bricks would go unscored: refused like a second Greed.
        if (greed_active || bonus.image_2 == nullptr)
            return false;
        player_npc_cast();
        start_greed(bonus.image_2);
        const int kind = cell.kind;
        // Greed takes every free brick of the target's kind, not only the target. They are
        // destroyed unscored and without explosion, and each is handed to add_greed_brick.
        for (int i = 0; i < cell_count(); ++i)
        {
            brick_cm& taken = cells->data[i];
            if (taken.stone != 0 || taken.disabled != 0 || taken.kind < 2 || taken.kind != kind)
                continue;
            taken.chain_lock = 0;
            destroy_brick(i % width, i / width, false, 0.0f);
            taken.by_bonus = 1;
            taken.no_explosion = 1;
            taken.no_score = 1;
            add_greed_brick(i);
        }
        host().play_sound(greed_sound, false);
        return true;
    }
    case code_group:
    {
        player_npc_cast();
        std::vector<int> group;
        std::vector<int> depths;
        find_bonus_group(target, group, depths);
        // A group smaller than min_group is refused. The charge stays, and apply_bonus_at_cursor
        // keeps the bonus armed.
        if (static_cast<int>(group.size()) < min_group)
            return false;
        for (std::size_t g = 0; g < group.size(); ++g)
        {
            brick_cm& member = cells->data[group[g]];
            const int depth = depths[g];
            member.chain_lock = 0;
            destroy_brick(group[g] % width, group[g] / width, true, 0.0f);
            // Removal is staggered by depth. With param_0 20, depth 3 adds 60 to destroy_time and
            // delays the effect by 0.6.
            member.destroy_time += static_cast<float>(depth * bonus.param_0);
            member.by_bonus = 1;
            if (bonus.ps != nullptr)
            {
                // The effect starts with the brick's own removal, in seconds.
                host().set_collection_parameter(
                    bonus.ps, 0, 0, 0, particle_parameter_text(static_cast<float>(bonus.param_0 * depth) / 100.0f));
                host().launch_collection(bonus.ps, member.base_x, member.base_y);
                // The delay parameter is reset after each launch, so later uses of the collection
                // start at once.
                host().set_collection_parameter(bonus.ps, 0, 0, 0, "0");
            }
        }
        host().play_sound(group_sound, false);
        // A successful group delivery stops the cursor particles and the looping selection sound
        // that update_armed_bonus started.
        host().stop_collection(bonus.ps_cursor);
        if (bonus.select_sound_instance >= 0)
        {
            if (host().is_sound_playing(bonus.select_sound_instance))
                host().stop_sound(bonus.select_sound_instance);
            bonus.select_sound_instance = -1;
        }
        return true;
    }
    default:
        return false;
    }
}

// The whirlwind picture of the 7 nearest places, centre included, is drawn first. Then the cell
// and its on-board neighbours are taken off the board.
void game_field_chain::disable_area(int x, int y)
{
    if (cells == nullptr || !on_board(x, y))
        return;
    reset_all_cells(false);
    blast_area(x + width * y, 1, true);
    take_off_board(x, y);
    for (int d = 0; d < chain_hex::direction_count; ++d)
    {
        int nx = 0;
        int ny = 0;
        if (get_neighbour(d, x, y, &nx, &ny, false))
            take_off_board(nx, ny);
    }
}

void game_field_chain::disable_cell(int x, int y)
{
    if (cells == nullptr || !on_board(x, y))
        return;
    reset_all_cells(false);
    take_off_board(x, y);
}

// A cell taken off is disabled, and its fall, overbright and pending action are cleared, so it
// neither drops nor acts.
void game_field_chain::take_off_board(int x, int y)
{
    brick_cm& cell = cell_at(x, y);
    cell.disabled = 1;
    cell.fall_y = 0.0f;
    cell.falling = 0;
    cell.overbright_on = 0;
    cell.action_pending = 0;
}
