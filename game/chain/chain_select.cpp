// The player's hand on the board. A drag starts on a brick and grows the chain by cells next to its last
// cell that the chain's kind admits; dragging back onto the chain cuts it there, and a pointer that skipped
// cells along a straight line fills them in when they all fit. Past the player's character the chain turns
// into a walk order: a brick of the chain's first kind may follow, and so may any brick from which three
// like bricks can be chained. The release accepts three cells or more (or any chain touching a cell already
// pending) and marks the bricks; the board update removes them.

#include "game/chain/game_field_chain.hpp"

#include <cmath>

namespace
{

// Sound ids handed to host().play_sound: the growth sound plays for each cell join_chain or
// fill_straight_line adds, and the other three on an accepted release.
constexpr int chain_grows_sound = 101;
constexpr int chain_taken_sound = 102;
constexpr int long_chain_sound = 222;
// mouse_up picks the release sound by cell count: 3 or 4 cells play chain_taken_sound, 5 to 7
// long_chain_sound, 8 and more grand_chain_sound plus a screen shake.
constexpr int grand_chain_sound = 223;
constexpr int long_chain_cells = 5;  // from here the chain sounds longer and its particles run
constexpr int grand_chain_cells = 8; // from here the screen shakes too
constexpr int code_any_kind = 7;     // a bonus brick of this code lets the next brick be of any kind
// A click bonus of this type destroys its own brick after the bonus's param_2 as delay and with no
// explosion.
constexpr int code_ring_blast = 8;
// Matches the default of brick_cm::link_dir, so cleared cells and the chain's last cell read as
// unlinked.
constexpr int no_link = 6;
// Compared per component between two unit vectors, so only a neighbour lying almost exactly along
// the pointer's line counts as straight.
constexpr float straight_tolerance = 0.05f;

struct unit_vector
{
    float x = 0.0f;
    float y = 0.0f;
};

// Normalised only when longer than 0.0001, so that a zero vector stays zero.
unit_vector direction_of(float dx, float dy)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0001f)
        return {dx / length, dy / length};
    return {dx, dy};
}

// The chain stores x, y pairs, so its cell count is half its numbers; a null chain counts 0.
int chain_cells(const int_list* chain)
{
    return chain != nullptr ? chain->count / 2 : 0;
}

} // namespace

// Tests the pointer against a box the size of under_mask centred on each cell's home centre, then
// against that mask pixel; the first cell in index order with a nonzero pixel wins. With a 64x56
// mask, a pointer 5 px right and 3 px above a centre reads pixel tx 37, ty 25. Holes, moving cells
// and object cells never answer.
int game_field_chain::find_cell_under_pointer() const
{
    if (under_mask == nullptr || under_mask_w <= 0 || under_mask_h <= 0)
        return -1;
    const int hw = under_mask_w / 2;
    const int hh = under_mask_h / 2;
    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || is_cell_moving(cell) || cell.kind == 0)
            continue;
        const float left = cell.base_x - static_cast<float>(hw);
        const float top = cell.base_y - static_cast<float>(hh);
        if (!(mouse_x > left && mouse_x < cell.base_x + static_cast<float>(hw) && mouse_y > top &&
              mouse_y < cell.base_y + static_cast<float>(hh)))
            continue;
        const int tx = static_cast<int>(mouse_x - left);
        const int ty = static_cast<int>(mouse_y - top);
        if (tx < 0 || ty < 0 || tx >= under_mask_w || ty >= under_mask_h)
            continue;
        const int at = ty * under_mask_w + tx;
        if (at < under_mask->count && under_mask->data[at] != 0)
            return i;
    }
    return -1;
}

void game_field_chain::mouse_move(float fx, float fy)
{
    // Maps the host's normalised pointer into screen pixels with y growing downward: fx -1..1
    // becomes 0..w, and fy 0.75 gives 0 (top) while fy -0.75 gives h; for example fx 0, fy 0 on an
    // 800x600 screen gives (400, 300).
    const auto w = static_cast<float>(host().screen_width());
    const auto h = static_cast<float>(host().screen_height());
    mouse_x = (fx + 1.0f) * 0.5f * w;
    mouse_y = h - h * (fy + 0.75f) / 1.5f;
    // While input is locked the pointer position is still tracked, but hover marks and the chain
    // stay frozen; mouse_up sets this lock on a walk order.
    if (input_lock != 0)
        return;
    // Every move clears all hover marks before marking at most one cell, so first_hovered_cell
    // finds at most one.
    for (int i = 0; i < cell_count(); ++i)
    {
        cells->data[i].hovered = 0;
        cells->data[i].under_pointer = 0;
    }
    if (cell_count() == 0 || chain == nullptr)
        return;
    const int hit = find_cell_under_pointer();
    if (hit < 0)
        return;
    brick_cm& cell = cells->data[hit];
    cell.under_pointer = 1;
    if (cell.stone == 0)
        cell.hovered = 1;
    // A stone is marked under the pointer but never hovered, so a click ignores it and a drag over
    // it leaves the chain unchanged.
    if (!dragging || cell.stone != 0)
        return;
    const int x = hit % width;
    const int y = hit / width;
    // An empty chain takes only a plain or passive-bonus brick as its start; every later cell must
    // pass may_join_chain, which reads the chain's last cell and so needs at least one cell.
    if (chain->count == 0)
    {
        if (cell.kind >= 2 && !is_click_bonus(cell))
        {
            g_array_append(*chain, x);
            g_array_append(*chain, y);
        }
    }
    else if (may_join_chain(x, y))
        join_chain(x, y);
    refresh_chain_marks();
}

bool game_field_chain::is_click_bonus(const brick_cm& cell) const
{
    return bonuses != nullptr && cell.bonus >= 0 && cell.bonus < bonuses->count &&
           bonuses->data[cell.bonus].realize_by_mouse != 0;
}

int game_field_chain::bonus_code(const brick_cm& cell) const
{
    if (bonuses == nullptr || cell.bonus < 0 || cell.bonus >= bonuses->count)
        return -1;
    return bonuses->data[cell.bonus].type;
}

// Rules in order: a bonus brick joins whatever its kind unless it fires on click; the player's
// character joins only once three cells are chained; a brick after the character follows the
// walk-order rules; otherwise the kind must equal get_chain_kind or that kind must be the wildcard
// -1. A cell already in the chain passes here when it fits these rules, and join_chain then cuts
// the chain back to it.
bool game_field_chain::may_join_chain(int x, int y)
{
    brick_cm& cell = cell_at(x, y);
    if (cell.bonus >= 0)
        return !is_click_bonus(cell);
    const bool player = cell.kind == 1 && cell.npc == player_npc_id;
    if (player)
        return chain_cells(chain) >= 3;
    const int n = chain_cells(chain);
    brick_cm& last = cell_at((*chain)[2 * n - 2], (*chain)[2 * n - 1]);
    if (last.kind == 1 && last.npc == player_npc_id && cell.kind != 1)
    {
        // The first brick kind counted from the chain's start, skipping character cells; 0 when
        // the chain has none.
        int first_kind = 0;
        for (int k = 0; k < n; ++k)
        {
            const int kind = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]).kind;
            if (kind >= 2)
            {
                first_kind = kind;
                break;
            }
        }
        // Objects are never chained, even when the chain has no brick kind yet.
        if (cell.kind < 2)
            return false;
        if (cell.kind == first_kind)
            return true;
        return starts_like_chain(x, y);
    }
    // Other character cells (kind 1) end up here and are refused, as kind 1 is below 2.
    const int wanted = get_chain_kind();
    return cell.kind >= 2 && (wanted == cell.kind || wanted == -1);
}

bool game_field_chain::starts_like_chain(int x, int y)
{
    // The path search from the cell and from each like neighbour would walk until some path of three cells
    // exists; asking for such a path directly gives the same answer without walking the whole like region,
    // which on a board of one kind runs through every cell. Like the search, it leaves no hint chains.
    const int kind = cell_at(x, y).kind;
    // Succeeds from the cell itself or from any neighbour of its kind that is not a stone; the
    // loop stops at the first success.
    bool found = three_like_from(x, y);
    for (int d = 0; d < 6 && !found; ++d)
    {
        int nx = x;
        int ny = y;
        if (!get_neighbour(d, x, y, &nx, &ny, false))
            continue;
        const brick_cm& next = cell_at(nx, ny);
        if (next.kind > 1 && next.stone == 0 && next.kind == kind)
            found = three_like_from(nx, ny);
    }
    // The hint list is emptied even though three_like_from builds no paths, and chains_dirty is
    // raised with it.
    clear_hint_chains();
    chains_dirty = true;
    return found;
}

// Looks for a three-cell path start, b, c: b a joinable neighbour of the start, c a joinable
// neighbour of b other than the start. The start must pass can_start_chain, so a hole, stone,
// object, character or bonus brick never begins one.
bool game_field_chain::three_like_from(int x, int y)
{
    if (!can_start_chain(x, y))
        return false;
    const int kind = cell_at(x, y).kind;
    for (int d = 0; d < 6; ++d)
    {
        int bx = x;
        int by = y;
        if (!get_neighbour(d, x, y, &bx, &by, false) || !can_join_chain(bx, by, kind))
            continue;
        for (int e = 0; e < 6; ++e)
        {
            int cx = bx;
            int cy = by;
            if (get_neighbour(e, bx, by, &cx, &cy, false) && !(cx == x && cy == y) && can_join_chain(cx, cy, kind))
                return true;
        }
    }
    return false;
}

void game_field_chain::join_chain(int x, int y)
{
    const int n = chain_cells(chain);
    // A cell already chained at index k cuts the chain to k + 1 cells: pointing back at the 2nd
    // cell of 5 leaves count 4, two cells.
    for (int k = 0; k < n; ++k)
        if ((*chain)[2 * k] == x && (*chain)[2 * k + 1] == y)
        {
            chain->count = 2 * (k + 1); // stepped back: the chain ends here again
            return;
        }
    const int last_x = (*chain)[2 * n - 2];
    const int last_y = (*chain)[2 * n - 1];
    for (int d = 0; d < 6; ++d)
    {
        int nx = last_x;
        int ny = last_y;
        if (get_neighbour(d, last_x, last_y, &nx, &ny, false) && nx == x && ny == y)
        {
            g_array_append(*chain, x);
            g_array_append(*chain, y);
            host().play_sound(chain_grows_sound, false);
            return;
        }
    }
    fill_straight_line(last_x, last_y, x, y);
}

// Finds the neighbour of the last cell whose direction matches the direction to the target, then
// walks that way, inserting each cell in between. If no neighbour lines up, nothing is added.
void game_field_chain::fill_straight_line(int last_x, int last_y, int x, int y)
{
    const brick_cm& last = cell_at(last_x, last_y);
    const brick_cm& target = cell_at(x, y);
    const unit_vector v = direction_of(target.base_x - last.base_x, target.base_y - last.base_y);
    for (int d = 0; d < 6; ++d)
    {
        int nx = last_x;
        int ny = last_y;
        if (!get_neighbour(d, last_x, last_y, &nx, &ny, false))
            continue;
        const brick_cm& next = cell_at(nx, ny);
        const unit_vector u = direction_of(next.base_x - last.base_x, next.base_y - last.base_y);
        if (std::fabs(u.x - v.x) >= straight_tolerance || std::fabs(u.y - v.y) >= straight_tolerance)
            continue;
        // The target is appended first; each step removes the target pair, adds the cell in
        // between and re-adds the target, so the target always stays last. From last (2,2) with
        // two cells c1, c2 between, the chain ends (2,2), c1, c2, target.
        const int kept = chain->count;
        g_array_append(*chain, x);
        g_array_append(*chain, y);
        int cx = last_x;
        int cy = last_y;
        for (;;)
        {
            int ax = cx;
            int ay = cy;
            if (!get_neighbour(d, ax, ay, &cx, &cy, false) || (cx == x && cy == y))
                break;
            const brick_cm& between = cell_at(cx, cy);
            // The chain's end is the target at this point, so the cells in between must match the
            // target's kind, or any kind when the target reads as the wildcard.
            const int wanted = get_chain_kind();
            // Holes, stones, objects and characters never fill a gap, whatever the chain admits.
            const bool fits =
                between.disabled == 0 && between.stone == 0 && between.kind >= 2 &&
                (between.bonus >= 0 ? !is_click_bonus(between) : (wanted == between.kind || wanted == -1));
            if (!fits)
            {
                // One cell that does not fit drops the whole fill, target included, so the chain
                // is left as it was.
                chain->count = kept;
                return;
            }
            chain->count -= 2;
            g_array_append(*chain, cx);
            g_array_append(*chain, cy);
            g_array_append(*chain, x);
            g_array_append(*chain, y);
        }
        host().play_sound(chain_grows_sound, false);
        return;
    }
}

// Reads from the chain's end backwards: character cells and bonus bricks of other types are passed
// over, a plain brick gives its kind, and an any-kind bonus (type 7) met first gives -1. With kind
// 3 followed by an any-kind bonus, the next brick may be any kind; once a brick follows, its kind
// rules.
int game_field_chain::get_chain_kind()
{
    for (int k = chain_cells(chain) - 1; k >= 0; --k)
    {
        const brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        if (cell.kind == 1)
            continue;
        if (bonuses == nullptr || cell.bonus < 0 || cell.bonus >= bonuses->count)
            return cell.kind;
        if (bonus_code(cell) == code_any_kind)
            return -1;
    }
    return -1;
}

// Rebuilds the marks from scratch on every move, so a cut-back chain leaves no stale links; each
// cell links toward its successor and the last gets no_link.
void game_field_chain::refresh_chain_marks()
{
    for (int i = 0; i < cell_count(); ++i)
    {
        cells->data[i].in_chain = 0;
        cells->data[i].link_dir = no_link;
    }
    const int n = chain_cells(chain);
    for (int k = 0; k < n; ++k)
    {
        const int x = (*chain)[2 * k];
        const int y = (*chain)[2 * k + 1];
        brick_cm& cell = cell_at(x, y);
        cell.in_chain = 1;
        cell.link_dir = k + 1 < n ? get_direction(x, y, (*chain)[2 * k + 2], (*chain)[2 * k + 3]) : no_link;
    }
}

// With a threshold of 5, a chain of three kind-4 bricks, the character and two kind-6 bricks gives
// n_before 3 and n_after 2. The sum reaches 5, so marking runs, but it stops at the character
// because n_after is below 3 and no kind-4 brick follows. Marks are only set here, never cleared.
void game_field_chain::mark_long_chain_cells()
{
    // Cells before the player's character always count; past it only once the chain is long enough to
    // glow. The glow and its sounds build on these counts.
    const int n = chain_cells(chain);
    int n_before = 0;
    int n_after = 0;
    bool passed = false;
    bool same_after = false;
    int first_kind = -1;
    for (int k = 0; k < n; ++k)
    {
        brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        if (cell.kind == 1)
            passed = true;
        else if (passed)
        {
            if (cell.kind == first_kind)
            {
                ++n_before;
                same_after = true;
            }
            else
                ++n_after;
        }
        else
        {
            ++n_before;
            if (first_kind == -1 && cell.kind >= 2)
                first_kind = cell.kind;
            cell.long_chain_marked = 1;
        }
    }
    long_chain_before = n_before;
    long_chain_after = n_after;
    long_chain_same_after = same_after;
    const int threshold = long_chain_treshold;
    if (n_before < threshold && (n_before < 3 || n_before + n_after < threshold))
        return;
    for (int k = 0; k < n; ++k)
    {
        brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        if (cell.kind != 1)
            cell.long_chain_marked = 1;
        else if (!same_after && n_after < 3)
            break;
    }
}

void game_field_chain::mouse_down(float fx, float fy, int button, int /*clicks*/)
{
    // This runs before dragging is set, so the pressed brick enters the chain on the next pointer
    // move; until then in_chain shows it.
    mouse_move(fx, fy);
    scare_butterflies(mouse_x, mouse_y);
    if (cells == nullptr)
        return;
    const bool armed = bonuses != nullptr && armed_bonus >= 0 && armed_bonus < bonuses->count;
    if (button == 0)
    {
        dragging = true;
        for (int i = 0; i < cell_count(); ++i)
            cells->data[i].in_chain = 0;
        // An armed bonus takes the click in place of a chain, and the drag ends at once.
        if (armed)
        {
            apply_bonus_at_cursor();
            dragging = false;
            return;
        }
        const int hit = first_hovered_cell();
        if (hit < 0)
            return;
        brick_cm& cell = cells->data[hit];
        const int x = hit % width;
        const int y = hit / width;
        if (is_click_bonus(cell))
        {
            if (bonus_code(cell) == code_ring_blast)
            {
                destroy_brick(x, y, false, static_cast<float>(bonuses->data[cell.bonus].param_2));
                cell.no_explosion = 1;
            }
            else
                destroy_brick(x, y, false, 0.0f);
        }
        else if (bonus_code(cell) < 0)
            cell.in_chain = 1;
        return;
    }
    if (button == 1 && armed)
    {
        armed_bonus = -1;
        apply_cursor_set();
        return;
    }
    // Right and middle buttons edit the board only with cheats on: the right button sets a bonus,
    // the middle one a kind, and the hint chains are then rescanned.
    if ((button != 1 && button != 2) || !host().cheats_active())
        return;
    const int hit = first_hovered_cell();
    if (hit < 0)
        return;
    brick_cm& cell = cells->data[hit];
    if (button == 1)
    {
        cell.bonus = get_debug_bonus_index();
        if (bonuses != nullptr && cell.bonus >= 0 && cell.bonus < bonuses->count)
            cell.bonus_angle = chain_random_angle(bonuses->data[cell.bonus].bonus_angle_mode, 0.0f, 0.0f);
    }
    else
    {
        cell.kind = get_debug_color_index();
        moves_check_pending = true;
    }
    find_possible_chains();
}

// Scans column by column; callers have already checked that cells is not null.
int game_field_chain::first_hovered_cell() const
{
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (cells->data[x + width * y].hovered != 0)
                return x + width * y;
    return -1;
}

// Accepts three cells or more, or any chain touching a pending cell, and marks the bricks for
// removal. A chain through the character becomes a walk order and locks input. Accepted or not,
// the chain block is freed at the end, so the next drag starts from count 0.
void game_field_chain::mouse_up(float fx, float fy, int button, int /*clicks*/)
{
    mouse_move(fx, fy);
    if (button != 0 || cells == nullptr || chain == nullptr)
        return;
    dragging = false;
    update(0.00001f); // the long-chain marks of the final chain
    const int n = chain_cells(chain);
    bool pending = false;
    bool through_character = false;
    for (int k = 0; k < n; ++k)
    {
        const brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        pending = pending || cell.destroy_pending != 0;
        through_character = through_character || cell.kind == 1;
    }
    if (n >= 3 || pending)
    {
        player_npc_cast();
        if (n >= grand_chain_cells)
        {
            host().play_sound(grand_chain_sound, false);
            host().start_shake(host().now());
        }
        else
            host().play_sound(n >= long_chain_cells ? long_chain_sound : chain_taken_sound, false);
        const float now = host().now();
        for (int k = 0; k < n; ++k)
        {
            const int x = (*chain)[2 * k];
            const int y = (*chain)[2 * k + 1];
            brick_cm& cell = cell_at(x, y);
            // Unmarked cells stay, and in a walk order the character cells are skipped.
            if (cell.long_chain_marked == 0 || (through_character && cell.kind == 1))
                continue;
            if (through_character)
            {
                // A walk order: the bricks go at once and their cells stay open for the character.
                if (cell.chain_lock > 0)
                    destroy_brick(x, y, true, 0.0f);
                else
                {
                    destroy_brick(x, y, false, 0.0f);
                    start_brick_fall(x, y, 0.0f, false);
                }
            }
            else
            {
                if (cell.in_chain == 0)
                    continue;
                destroy_brick(x, y, true, 0.0f);
                cell.chain_destroyed = 1;
            }
            // Particles start one after another along the chain: cell k fires at now + k *
            // long_chain_ps_inter_delay.
            const int particle_time = static_cast<int>(now + static_cast<float>(long_chain_ps_inter_delay * k));
            if (n >= grand_chain_cells)
                cell.long_chain_ps_1_time = particle_time;
            else if (n >= long_chain_cells)
                cell.long_chain_ps_0_time = particle_time;
        }
        start_long_chain_effects();
        if (through_character)
        {
            walk_hold = true;
            input_lock = 2;
            walk_ordered = true;
        }
        reset_all_cells(false);
    }
    for (int i = 0; i < cell_count(); ++i)
    {
        cells->data[i].in_chain = 0;
        cells->data[i].link_dir = no_link;
    }
    g_array_free(*chain);
}

// Holes, cells already pending, characters and stones are ignored, so destroying a cell twice
// changes nothing. A timed removal stamps the current clock; an untimed one sets destroy_time to
// 0.
void game_field_chain::destroy_brick(int x, int y, bool timed, float delay)
{
    if (!on_board(x, y))
        return;
    brick_cm& cell = cell_at(x, y);
    if (cell.disabled != 0 || cell.destroy_pending != 0 || cell.kind == 1 || cell.stone != 0)
        return;
    cell.destroy_pending = 1;
    cell.unscored = 1;
    cell.destroy_time = timed ? host().now() : 0.0f;
    cell.delay = delay;
}
