// The path search over like bricks. find_path is the general walk: it records every path it tries in
// hint_chains (the chain selection reads them). find_possible_chains answers the board-wide question much
// more often (every update while bricks fall) and gives the same list without building the paths the
// general walk would prune anyway: scanning the start cells in order, the walk that first reaches three cells
// goes on along its first free direction at every depth until it is stuck, and each path it made on the way
// is a part of that last one, so the pruned list is that single path. The walk works in the field's search
// arrays, sized by the board, so the whole-board scan allocates only the path it keeps.

#include "game/chain/chain_hex.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cstring>

namespace
{

// A path needs three cells (six numbers) to be a chain.
constexpr int chain_numbers = 6;

// A new path list holding the count numbers of coords and then x, y.
int_list* make_path(const int* coords, int count, int x, int y)
{
    int_list* path = new_int_list();
    path->data = static_cast<int*>(counted_malloc(static_cast<int>(sizeof(int)) * (count + 2)));
    if (count > 0)
        std::memcpy(path->data, coords, sizeof(int) * static_cast<std::size_t>(count));
    path->data[count] = x;
    path->data[count + 1] = y;
    path->count = count + 2;
    return path;
}

} // namespace

bool game_field_chain::can_start_chain(int x, int y)
{
    if (!chain_hex::on_board(x, y, width, height) || cells == nullptr)
        return false;
    const brick_cm& cell = cells->data[x + width * y];
    return cell.bonus < 0 && cell.disabled == 0 && cell.partly_disabled == 0 && cell.kind != 0 && cell.kind != 1 &&
           cell.stone == 0 && is_cell_on_screen(x, y) && cell.scale_x >= 0.5f && cell.scale_y >= 0.5f;
}

bool game_field_chain::can_join_chain(int x, int y, int kind)
{
    if (!chain_hex::on_board(x, y, width, height) || cells == nullptr)
        return false;
    const brick_cm& cell = cells->data[x + width * y];
    if ((cell.kind != kind && cell.bonus < 0) || cell.disabled != 0 || cell.stone != 0 || cell.partly_disabled != 0)
        return false;
    // A bonus brick (type 7) joins nothing, nor does a bonus fired by clicking it.
    if (bonuses != nullptr && cell.bonus >= 0 && cell.bonus < bonuses->count)
    {
        const bonus_cm& bonus = bonuses->data[cell.bonus];
        if (bonus.type == 7 || bonus.realize_by_mouse != 0)
            return false;
    }
    return cell.scale_x > 0.5f && cell.scale_y > 0.5f && is_cell_on_screen(x, y);
}

void game_field_chain::clear_hint_chains()
{
    for (auto* node = hint_chains.head; node != nullptr; node = node->next)
        free_int_list(node->value);
    hint_chains.clear();
}

bool game_field_chain::has_long_hint_chain() const
{
    for (const auto* node = hint_chains.head; node != nullptr; node = node->next)
    {
        if (node->value != nullptr && node->value->count >= chain_numbers)
            return true;
    }
    return false;
}

namespace
{

// Marks a new path in the work arrays: a fresh stamp, so that no cell counts as on it.
unsigned next_stamp(std::vector<unsigned>& marks, unsigned& stamp)
{
    if (++stamp == 0)
    {
        std::fill(marks.begin(), marks.end(), 0u);
        stamp = 1;
    }
    return stamp;
}

} // namespace

void game_field_chain::find_path(int x, int y, bool clear_first, bool prune)
{
    if (!can_start_chain(x, y))
        return;
    const std::size_t cell_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    search_dir.resize(cell_count);
    search_cell.resize(cell_count);
    search_mark.resize(cell_count, 0u);
    search_lists.resize(cell_count);
    if (clear_first)
        clear_hint_chains();

    const int kind = cells->data[x + width * y].kind;
    const unsigned stamp = next_stamp(search_mark, search_stamp);
    const int start[] = {x, y};
    hint_chains.push_back(make_path(start, 0, x, y));
    bool long_found = has_long_hint_chain();
    int depth = 0;
    search_dir[0] = 0;
    search_cell[0] = x + width * y;
    search_lists[0] = hint_chains.tail->value;
    search_mark[static_cast<std::size_t>(search_cell[0])] = stamp;
    for (;;)
    {
        if (search_dir[depth] < chain_hex::direction_count)
        {
            const int cell = search_cell[depth];
            int nx = 0;
            int ny = 0;
            chain_hex::step(search_dir[depth], cell % width, cell / width, nx, ny);
            const int next = nx + width * ny;
            if (chain_hex::on_board(nx, ny, width, height) && search_mark[static_cast<std::size_t>(next)] != stamp &&
                can_join_chain(nx, ny, kind))
            {
                const int_list* parent = search_lists[depth];
                hint_chains.push_back(make_path(parent->data, parent->count, nx, ny));
                long_found = long_found || hint_chains.tail->value->count >= chain_numbers;
                ++depth;
                search_dir[depth] = 0;
                search_cell[depth] = next;
                search_lists[depth] = hint_chains.tail->value;
                search_mark[static_cast<std::size_t>(next)] = stamp;
                continue;
            }
            ++search_dir[depth];
            continue;
        }
        // A dead end: once any chain exists the walk is over, otherwise it backtracks.
        if (long_found || depth == 0)
            break;
        search_mark[static_cast<std::size_t>(search_cell[depth])] = 0;
        --depth;
        ++search_dir[depth];
    }
    if (prune)
        prune_hint_chains();
}

void game_field_chain::prune_hint_chains()
{
    using node_type = kx::list<int_list*>::node;
    for (node_type* node = hint_chains.head; node != nullptr;)
    {
        if (node->value == nullptr || node->value->count < chain_numbers)
        {
            free_int_list(node->value);
            node = hint_chains.erase(node);
        }
        else
            node = node->next;
    }

    std::vector<node_type*> paths;
    for (node_type* node = hint_chains.head; node != nullptr; node = node->next)
        paths.push_back(node);
    // Candidates that may hold a path, longest first: most paths are parts of the longest one.
    std::vector<std::size_t> by_length(paths.size());
    for (std::size_t i = 0; i < by_length.size(); ++i)
        by_length[i] = i;
    std::stable_sort(by_length.begin(), by_length.end(),
                     [&paths](std::size_t a, std::size_t b)
                     { return paths[a]->value->count > paths[b]->value->count; });
    std::vector<bool> removed(paths.size(), false);
    const std::size_t cell_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    search_mark.resize(cell_count, 0u);
    const auto contains = [&](const int_list& outer, const int_list& inner)
    {
        const unsigned stamp = next_stamp(search_mark, search_stamp);
        for (int i = 0; i + 1 < outer.count; i += 2)
        {
            if (chain_hex::on_board(outer.data[i], outer.data[i + 1], width, height))
                search_mark[static_cast<std::size_t>(outer.data[i] + width * outer.data[i + 1])] = stamp;
        }
        for (int i = 0; i + 1 < inner.count; i += 2)
        {
            if (!chain_hex::on_board(inner.data[i], inner.data[i + 1], width, height) ||
                search_mark[static_cast<std::size_t>(inner.data[i] + width * inner.data[i + 1])] != stamp)
                return false;
        }
        return true;
    };
    for (std::size_t a = 0; a < paths.size(); ++a)
    {
        for (const std::size_t b : by_length)
        {
            if (paths[b]->value->count < paths[a]->value->count)
                break;
            if (b == a || removed[b] || !contains(*paths[b]->value, *paths[a]->value))
                continue;
            removed[a] = true;
            break;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (removed[i])
        {
            free_int_list(paths[i]->value);
            hint_chains.erase(paths[i]);
        }
    }
}

void game_field_chain::find_possible_chains()
{
    clear_hint_chains();
    if (cells == nullptr || width <= 0 || height <= 0)
        return;
    const std::size_t cell_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    search_cell.resize(cell_count);
    search_mark.resize(cell_count, 0u);
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            const int start = x + width * y;
            if (cells->data[start].disabled != 0 || !can_start_chain(x, y))
                continue;
            const int kind = cells->data[start].kind;
            const unsigned stamp = next_stamp(search_mark, search_stamp);
            search_mark[static_cast<std::size_t>(start)] = stamp;
            // Every path of one or two cells is tried until one reaches three.
            for (int d1 = 0; d1 < chain_hex::direction_count; ++d1)
            {
                int x1 = 0;
                int y1 = 0;
                chain_hex::step(d1, x, y, x1, y1);
                if (!can_join_chain(x1, y1, kind))
                    continue;
                const int second = x1 + width * y1;
                search_mark[static_cast<std::size_t>(second)] = stamp;
                for (int d2 = 0; d2 < chain_hex::direction_count; ++d2)
                {
                    int x2 = 0;
                    int y2 = 0;
                    chain_hex::step(d2, x1, y1, x2, y2);
                    if (!chain_hex::on_board(x2, y2, width, height) ||
                        search_mark[static_cast<std::size_t>(x2 + width * y2)] == stamp ||
                        !can_join_chain(x2, y2, kind))
                        continue;
                    search_cell[0] = start;
                    search_cell[1] = second;
                    search_cell[2] = x2 + width * y2;
                    search_mark[static_cast<std::size_t>(search_cell[2])] = stamp;
                    extend_and_keep_chain(3, kind, stamp);
                    return;
                }
                search_mark[static_cast<std::size_t>(second)] = 0;
            }
        }
    }
}

void game_field_chain::extend_and_keep_chain(int length, int kind, unsigned stamp)
{
    for (bool extended = true; extended;)
    {
        extended = false;
        const int last = search_cell[static_cast<std::size_t>(length - 1)];
        for (int d = 0; d < chain_hex::direction_count && !extended; ++d)
        {
            int nx = 0;
            int ny = 0;
            chain_hex::step(d, last % width, last / width, nx, ny);
            if (chain_hex::on_board(nx, ny, width, height) &&
                search_mark[static_cast<std::size_t>(nx + width * ny)] != stamp && can_join_chain(nx, ny, kind))
            {
                search_cell[static_cast<std::size_t>(length++)] = nx + width * ny;
                search_mark[static_cast<std::size_t>(nx + width * ny)] = stamp;
                extended = true;
            }
        }
    }
    int_list* path = new_int_list();
    path->data = static_cast<int*>(counted_malloc(static_cast<int>(sizeof(int)) * 2 * length));
    path->count = 2 * length;
    for (int i = 0; i < length; ++i)
    {
        path->data[2 * i] = search_cell[static_cast<std::size_t>(i)] % width;
        path->data[2 * i + 1] = search_cell[static_cast<std::size_t>(i)] / width;
    }
    hint_chains.push_back(path);
}
