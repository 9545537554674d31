// Gaps inside the board close by walking. A new brick falls in at once only on an edge cell; inside the board
// the bricks upstream of a gap (against fall_dir) walk into it one cell at a time, pulling the bricks behind
// them along, so that the gap rises to the board's edge, where its replacement falls in. The planner starts
// one walk per lowest gap while no brick walks; the walk step moves a brick once its previous step has been
// drawn.
//
// A walking brick's path holds the cells still to walk as x, y pairs, used from the back.

#include "effects/random_manager.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int walk_start_wait = 4;       // updates before a planned walk's first step (three are waited)
constexpr int longest_walk_numbers = 40; // a path of more than 20 cells is abandoned
constexpr float open_share = 0.75f;      // a gap is open while its replacement is above this share of the shift
// Start value for the gap length cap, so the first attempt at a walk follows the whole run of
// falling cells up to the first settled one.
constexpr int no_limit = 999999;

// Maps any direction number into 0..5, so one can add or subtract steps freely: -1 becomes 5, 7
// becomes 1, and fall_dir 4 plus 3 gives up direction 1.
int wrap_direction(int d)
{
    return ((d % 6) + 6) % 6;
}

} // namespace

// Example: with fall_shift 40 the cell counts as open while fall_y is above 30; once its
// replacement has fallen further than that, bricks no longer walk into it.
bool game_field_chain::is_open_cell(const brick_cm& cell) const
{
    return cell.fall_y > open_share * fall_shift;
}

// A brick may start or carry a walk only if it is a settled, movable brick of kind 2 or more that
// has no walk of its own; kind 1 cells are excluded.
bool game_field_chain::is_walkable(const brick_cm& cell) const
{
    return cell.disabled == 0 && cell.stone == 0 && cell.kind >= 2 &&
           (cell.chain_lock == 0 || chained_bricks_can_walk) && cell.falling == 0 &&
           (cell.path == nullptr || cell.path->count == 0);
}

// Plans only while the board is idle and no brick walks: the first pass returns as soon as any
// brick holds a path. Planning also waits until some gap's delay has run out. Each lowest gap then
// gets its own plan in the same call.
void game_field_chain::plan_brick_walks()
{
    if (ultimate_chain_active || wave_running || autoplay || input_lock != 0 || cells == nullptr)
        return;
    bool gap_ready = false;
    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone != 0 || cell.destroy_pending != 0 || cell.kind < 2)
            continue;
        if (cell.path != nullptr && cell.path->count > 0)
            return; // a walk is under way
        if (cell.falling != 0 && cell.delay <= 0.0f)
            gap_ready = true;
    }
    if (!gap_ready)
        return;
    // Walkers come from the side the bricks fall from, so the walk direction is the opposite of
    // fall_dir.
    const int up = wrap_direction(fall_dir + 3);
    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& g = cells->data[i];
        if (g.disabled != 0 || g.stone != 0 || g.destroy_pending != 0 || g.kind < 2 || g.falling == 0)
            continue;
        const int gx = i % width;
        const int gy = i / width;
        int dx = gx;
        int dy = gy;
        // A gap counts as lowest only when the cell below it exists and is settled; a gap with no
        // cell below it, or one resting on another gap, is skipped.
        if (!get_neighbour(fall_dir, gx, gy, &dx, &dy, false) || cell_at(dx, dy).falling != 0)
            continue; // not the lowest gap of its line
        plan_walk_into(gx, gy, up);
    }
}

// Collects the run of falling cells from (gx, gy) upwards and gives its cell list to one brick,
// which will walk down through it. If the run reaches the board's edge, it plans nothing, since
// the replacement falls in there. When no brick can be found, it retries with the run cut one cell
// shorter, until only the starting gap is left.
void game_field_chain::plan_walk_into(int gx, int gy, int up)
{
    std::vector<int> gap; // cell indexes from the gap upwards
    int limit = no_limit;
    for (;;)
    {
        gap.assign(1, gx + width * gy);
        int ux = 0;
        int uy = 0;
        bool blocked = false;
        for (;;)
        {
            const int last = gap.back();
            if (!get_neighbour(up, last % width, last / width, &ux, &uy, false))
                return;
            const brick_cm& u = cell_at(ux, uy);
            // The run ends at the first settled cell, or once it holds limit cells. In the second
            // case (ux, uy) is still falling, so it cannot be the walker, and only the side
            // neighbours are tried.
            if (u.falling == 0 || static_cast<int>(gap.size()) >= limit)
                break;
            // A falling cell that is disabled, stone or of kind 0 or 1 cannot be walked through,
            // so the whole plan is dropped.
            if (u.disabled != 0 || u.stone != 0 || u.kind == 0 || u.kind == 1)
            {
                blocked = true;
                break;
            }
            gap.push_back(ux + width * uy);
        }
        if (blocked)
            return;
        const int last = gap.back();
        const int lx = last % width;
        const int ly = last / width;
        int candidate = -1;
        if (is_walkable(cell_at(ux, uy)))
            candidate = ux + width * uy;
        else
        {
            // Picks at random which side is tried after straight up, so side walkers do not always
            // come from the same side.
            const bool left_first = RandomQ::RandomInt(0, 0, 100) < 50;
            const int order[3] = {up, wrap_direction(left_first ? up - 1 : up + 1),
                                  wrap_direction(left_first ? up + 1 : up - 1)};
            for (int d : order)
            {
                int cx = 0;
                int cy = 0;
                if (get_neighbour(d, lx, ly, &cx, &cy, false) && is_walkable(cell_at(cx, cy)))
                {
                    candidate = cx + width * cy;
                    break;
                }
            }
        }
        if (candidate >= 0)
        {
            // Clears the walker's old storage and sets its release flag. take_walk_step later
            // needs that flag to let the replacement fall in.
            reset_cell_state(candidate, true);
            brick_cm& walker = cells->data[candidate];
            // The pairs are stored from the lowest gap upwards and used from the back, so the
            // first step goes into the top gap cell and the last into (gx, gy).
            for (int cell_index : gap)
            {
                g_array_append(*walker.path, cell_index % width);
                g_array_append(*walker.path, cell_index / width);
            }
            walker.walk_wait = walk_start_wait;
            walker.walk_state = 0;
            walker.walk_from_x = lx;
            walker.walk_from_y = ly;
            walker.walk_dir = up;
            chain_play_random_sound();
            return;
        }
        // If a kind 1 cell's current path steps into the top gap cell, the gap is left to it.
        // Every kind 1 cell on the board is then added to path_recheck_steps.
        if (npc_steps_into(lx, ly))
        {
            for (int i = 0; i < cell_count(); ++i)
                path_recheck_steps += cells->data[i].kind == 1 ? 1 : 0;
            return;
        }
        if (gap.size() <= 1)
            return;
        // Example: a three-cell run with no walker is retried with limit 2, so it stops after two
        // cells and tries the neighbours of the second one.
        limit = static_cast<int>(gap.size()) - 1; // try again with a shorter gap
    }
}

// Runs one brick's walk for one update. It first lets the previous step's drawing run down, then
// counts down walk_wait, checks that the next target is still open, and on the first step may pull
// a follower behind it before moving. Whenever the walk can't go on, the brick's walk state is
// cleared.
void game_field_chain::walk_brick(float dt, int x, int y)
{
    if (!on_board(x, y))
        return;
    const int index = x + width * y;
    brick_cm& w = cells->data[index];
    if (w.disabled != 0 || w.stone != 0 || (w.chain_lock > 0 && !chained_bricks_can_walk) || w.kind < 2 ||
        removal_steps > 0)
        return;
    if (w.path->count > longest_walk_numbers)
        reset_cell_state(index, true);
    // A zero-length step has nothing to draw: it is done at once.
    w.effect_level = w.move_len > 0.0f ? std::max(0.0f, w.effect_level - brick_walk_speed / w.move_len * dt) : 0.0f;
    if (w.path->count == 0 || input_lock != 0)
        return;
    // Set on every update in which some brick still has a walk, even while that brick waits.
    walk_active_steps = 2;
    if (w.effect_level > 0.00001f || (w.falling != 0 && is_edge_cell(x, y)) || w.destroy_pending != 0)
        return;
    if (!walk_hold)
        --w.walk_wait;
    if (w.walk_wait >= 2)
        return;
    const int lx = (*w.path)[w.path->count - 2];
    const int ly = (*w.path)[w.path->count - 1];
    if (!on_board(lx, ly))
    {
        reset_cell_state(index, true);
        return;
    }
    // If the target has refilled past the open share, the walk ends; while a removal is pending,
    // the brick waits instead.
    if (!is_open_cell(cell_at(lx, ly)))
    {
        if (!has_pending_removal())
            reset_cell_state(index, true);
        return;
    }
    bool step = true;
    int fx = 0;
    int fy = 0;
    // Only on the walk's first step: a brick behind the walker that has not already been pulled is
    // set to walk after it, so the bricks upstream move down together.
    if (w.walk_state == 0 && w.walk_from_x >= 0 && w.walk_from_y >= 0 &&
        find_walk_follower(w.walk_dir, x, y, &fx, &fy) && cell_at(fx, fy).walk_pulled == 0 &&
        (cell_at(fx, fy).chain_lock == 0 || chained_bricks_can_walk))
    {
        pull_follower(index, fx + width * fy);
        if (is_open_cell(w))
        {
            reset_cell_state(index, true);
            return;
        }
        chain_play_random_sound();
        ++w.walk_state;
    }
    else if (is_open_cell(w) && !is_edge_cell(x, y))
        step = false;
    if (!step)
    {
        reset_cell_state(index, true);
        return;
    }
    take_walk_step(x, y, lx, ly);
}

// The follower gets a copy of the walker's remaining path plus the walker's own cell as its first
// target, so it steps into the cell the walker leaves and then follows the same route. Example: a
// walker at (3,4) with pairs (3,2),(3,3) gives the follower (3,2),(3,3),(3,4).
void game_field_chain::pull_follower(int walker, int follower)
{
    brick_cm& w = cells->data[walker];
    reset_cell_state(follower, true);
    brick_cm& n = cells->data[follower];
    const int wx = walker % width;
    const int wy = walker / width;
    const int nx = follower % width;
    const int ny = follower / width;
    for (int k = 0; k < w.path->count; ++k)
        g_array_append(*n.path, (*w.path)[k]);
    const int count = n.path->count;
    const bool ends_here = count >= 2 && (((*n.path)[count - 2] == wx && (*n.path)[count - 1] == wy) ||
                                          ((*n.path)[count - 2] == nx && (*n.path)[count - 1] == ny));
    if (!ends_here)
    {
        g_array_append(*n.path, wx);
        g_array_append(*n.path, wy);
    }
    n.delay = 0.0f;
    n.walk_wait = walk_start_wait;
    n.walk_state = 0;
    n.walk_from_x = nx;
    n.walk_from_y = ny;
    n.walk_dir = w.walk_dir;
    // Marks the walker as having pulled a follower. take_walk_step then won't release the gap,
    // because the follower's walk goes on behind it.
    w.walk_state = 2;
    w.walk_pulled = 1;
}

// The moved brick is the one found at (lx, ly) after the swap. bounce_dx/dy hold its old position
// relative to its new base, with effect_level 1, so it is drawn from where it was and slides to
// the new base as effect_level runs down to 0.
void game_field_chain::take_walk_step(int x, int y, int lx, int ly)
{
    const brick_cm& from = cell_at(x, y);
    const brick_cm& to = cell_at(lx, ly);
    const float dx = to.base_x - from.base_x;
    const float dy = to.base_y - from.base_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // The step length is measured in neighbour distances: a straight step is 1, and the drawing
    // time scales with it.
    const float move_len = neighbour_distance > 0.0f ? distance / neighbour_distance : 0.0f;
    const float from_x = from.base_x;
    const float from_y = from.base_y;
    swap_cells(x, y, lx, ly);
    chains_dirty = true;
    moves_check_pending = true;
    brick_cm& brick = cell_at(lx, ly);
    brick.move_len = move_len;
    // Drops the target just reached; the storage is freed when the path is empty, matching
    // reset_cell_state.
    brick.path->count -= 2;
    if (brick.path->count == 0)
        g_array_free(*brick.path);
    brick.bounce_dx = from_x - brick.base_x;
    brick.bounce_dy = from_y - brick.base_y;
    brick.effect_level = move_len > 0.0f ? 1.0f : 0.0f;
    brick_cm& gap = cell_at(x, y);
    if (is_open_cell(gap) && brick.walk_release != 0 && brick.walk_pulled == 0 && is_edge_cell(x, y))
    {
        gap.action_pending = 1; // the gap has reached the edge: its replacement may fall in now
        brick.walk_release = 0;
    }
}

// Looks at the cells on the upstream side of (x, y), straight on first and then the two diagonals,
// and returns the first settled, idle brick. Nothing is pulled from an edge cell, and nothing is
// pulled while both side neighbours of (x, y) are blocked.
bool game_field_chain::find_walk_follower(int dir, int x, int y, int* out_x, int* out_y)
{
    if (out_x == nullptr || out_y == nullptr || !on_board(x, y) || is_edge_cell(x, y))
        return false;
    for (int d : {dir, dir + 1, dir - 1})
    {
        const int direction = wrap_direction(d);
        int nx = 0;
        int ny = 0;
        if (!get_neighbour(direction, x, y, &nx, &ny, false))
            continue;
        const brick_cm& n = cell_at(nx, ny);
        if (n.disabled != 0 || n.path->count > 0 || n.kind < 2 || n.stone != 0 || n.falling != 0 ||
            is_squeezed(direction, x, y))
            continue;
        *out_x = nx;
        *out_y = ny;
        return true;
    }
    return false;
}

// True only when both cells beside (x, y), across dir, exist and are stone, disabled or of kind 0
// or 1; a side off the board counts as not squeezed.
bool game_field_chain::is_squeezed(int dir, int x, int y)
{
    if (!on_board(x, y))
        return false;
    int blocked = 0;
    for (int d : {dir - 1, dir + 1})
    {
        int nx = 0;
        int ny = 0;
        if (!get_neighbour(wrap_direction(d), x, y, &nx, &ny, false))
            return false;
        const brick_cm& n = cell_at(nx, ny);
        if (n.stone != 0 || n.disabled != 0 || n.kind == 0 || n.kind == 1)
            ++blocked;
    }
    return blocked == 2;
}

// Checks the current path of each kind 1 neighbour for a consecutive pair of steps leading from
// that neighbour into (x, y).
bool game_field_chain::npc_steps_into(int x, int y)
{
    for (int d = 0; d < 6; ++d)
    {
        int nx = 0;
        int ny = 0;
        if (!get_neighbour(d, x, y, &nx, &ny, false))
            continue;
        brick_cm& c = cell_at(nx, ny);
        if (c.kind != 1 || c.npc_paths == nullptr || c.npc_path_index < 0 || c.npc_path_index >= c.npc_paths->count)
            continue;
        const int_list* path = c.npc_paths->data[c.npc_path_index];
        if (path == nullptr)
            continue;
        for (int k = 0; k + 3 < path->count; k += 2)
            if (path->data[k] == nx && path->data[k + 1] == ny && path->data[k + 2] == x && path->data[k + 3] == y)
                return true;
    }
    return false;
}

void game_field_chain::reset_cell_state(int index, bool release)
{
    if (index < 0 || index >= cell_count())
        return;
    brick_cm& cell = cells->data[index];
    g_array_free(*cell.path); // an idle board holds no walk storage
    // 1.0 is one neighbour distance, the length of a plain step.
    cell.move_len = 1.0f;
    cell.walk_release = release ? 1 : 0;
    cell.walk_pulled = 0;
    cell.npc_stepping = 0;
}

void game_field_chain::reset_all_cells(bool release)
{
    // Kind 1 cells keep their state.
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].kind != 1)
            reset_cell_state(i, release);
}
