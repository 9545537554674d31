// The creature's escape search. For every free rim cell, in index order, a path starts as the straight line of
// cells from the creature to it (the cells under samples taken every fifth of a cell height along the centres'
// line). Each blocked cell on it (never the first or the last) is walked around along the outside of its
// obstacle cluster, turning one way and then the other; a walk fails on a closed cell, on meeting itself, after
// six turns without a step or after 384 steps, and the shorter of the two (the clockwise one on a tie) replaces
// the blocked stretch. Loops are then cut out and straight shortcuts taken. A rim cell whose line meets a
// stretch that neither walk can pass gets no path at all.
//
// Paths are flat arrays of cell pairs (x, y). The stored path is reversed, so that its last pair is the
// creature's next step, and the creature's own cell is left out.
//
// The search runs once a creature's turn and must stay within a few milliseconds on the largest boards, where
// about 170 rim cells each get a path of up to a hundred cells and the shortcut pass tries lines between most
// pairs of its cells. So it works by cell index on tables kept from one search to the next (neighbours, blocked
// cells, and marks for "in the path" and "in the detour"), samples the lines through the lookup picture by whole
// pixels, and samples each shortcut line once a search and only up to its first blocked cell. None of this
// changes a path: tests/game/minigames/turn_catch_search_reference.cpp holds the plain form it must agree with.

#include "game/minigames/game_field_turn_catch.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

using write_log_levels::log_error;
constexpr int max_detour_steps = 384;
constexpr int max_detour_turns = 6;

int pairs(const std::vector<int>& path)
{
    return static_cast<int>(path.size() / 2);
}

void append_pair(std::vector<int>& path, int x, int y)
{
    path.push_back(x);
    path.push_back(y);
}

// Pairs [from, to) of the source appended.
void append_pairs(std::vector<int>& out, const std::vector<int>& source, int from, int to)
{
    if (from < to)
        out.insert(out.end(), source.begin() + 2 * from, source.begin() + 2 * to);
}

} // namespace

void game_field_turn_catch::build_pick_map() const
{
    m_pick_built = true;
    m_pick_map.clear();
    if (cells.empty() || cell_shape_mask.empty() || cells.size() > 32767)
        return;
    const int half_w = cell_shape_w / 2;
    const int half_h = cell_shape_h / 2;
    float left = cells.front().centre_x;
    float top = cells.front().centre_y;
    float right = left;
    float bottom = top;
    for (const brick_tc& c : cells)
    {
        left = std::min(left, c.centre_x);
        right = std::max(right, c.centre_x);
        top = std::min(top, c.centre_y);
        bottom = std::max(bottom, c.centre_y);
    }
    m_pick_left = static_cast<int>(std::floor(left)) - half_w - 1;
    m_pick_top = static_cast<int>(std::floor(top)) - half_h - 1;
    m_pick_w = static_cast<int>(std::ceil(right)) + half_w + 2 - m_pick_left;
    m_pick_h = static_cast<int>(std::ceil(bottom)) + half_h + 2 - m_pick_top;
    m_pick_map.assign(static_cast<std::size_t>(m_pick_w) * static_cast<std::size_t>(m_pick_h), -1);
    // Later cells first, so that the first cell in index order is left standing where shapes overlap.
    for (int index = static_cast<int>(cells.size()) - 1; index >= 0; --index)
    {
        const brick_tc& c = cells[static_cast<std::size_t>(index)];
        const int x0 = static_cast<int>(std::floor(c.centre_x)) - half_w - 1;
        const int y0 = static_cast<int>(std::floor(c.centre_y)) - half_h - 1;
        for (int py = y0; py <= y0 + 2 * half_h + 2; ++py)
            for (int px = x0; px <= x0 + 2 * half_w + 2; ++px)
            {
                const float fx = static_cast<float>(px);
                const float fy = static_cast<float>(py);
                const float cl = c.centre_x - static_cast<float>(half_w);
                const float ct = c.centre_y - static_cast<float>(half_h);
                if (!(cl < fx && fx < c.centre_x + static_cast<float>(half_w) && ct < fy &&
                      fy < c.centre_y + static_cast<float>(half_h)))
                    continue;
                const long long mask =
                    static_cast<long long>(cell_shape_w) * trunc_to_int(fy - ct) + trunc_to_int(fx - cl);
                if (mask < 0 || mask >= static_cast<long long>(cell_shape_mask.size()) ||
                    cell_shape_mask[static_cast<std::size_t>(mask)] != 1)
                    continue;
                m_pick_map[static_cast<std::size_t>(py - m_pick_top) * static_cast<std::size_t>(m_pick_w) +
                           static_cast<std::size_t>(px - m_pick_left)] = static_cast<std::int16_t>(index);
            }
    }
}

int game_field_turn_catch::sample_cell(float px, float py) const
{
    if (!m_pick_built)
        build_pick_map();
    if (!m_pick_map.empty())
    {
        const auto pick = [this](float fx, float fy)
        {
            const int ix = trunc_to_int(fx) - m_pick_left;
            const int iy = trunc_to_int(fy) - m_pick_top;
            if (ix < 0 || iy < 0 || ix >= m_pick_w || iy >= m_pick_h)
                return -1;
            return static_cast<int>(m_pick_map[static_cast<std::size_t>(iy) * static_cast<std::size_t>(m_pick_w) +
                                               static_cast<std::size_t>(ix)]);
        };
        int index = pick(px, py);
        if (index < 0)
            index = pick(px, py - 1.0f);
        if (index < 0)
            index = pick(px, py + 1.0f);
        return index;
    }
    // The cell shapes tile the board edge to edge and the hit test's box is open, so a sample exactly on a
    // straight edge between two half rows lies in no cell, and a line along such an edge would pass between two
    // obstacles as if they were not there. Such a sample is taken by the cell a pixel above it, else below it.
    int x = 0;
    int y = 0;
    if (cell_at_point(px, py, false, x, y) || cell_at_point(px, py - 1.0f, false, x, y) ||
        cell_at_point(px, py + 1.0f, false, x, y))
        return x + width * y;
    return -1;
}

template <class Visit> void game_field_turn_catch::walk_line(int ax, int ay, int bx, int by, Visit&& visit) const
{
    const brick_tc& a = cell(ax, ay);
    const brick_tc& b = cell(bx, by);
    const float vx = b.centre_x - a.centre_x;
    const float vy = b.centre_y - a.centre_y;
    const float step = (2.0f * step_y) / 5.0f;
    if (!(step > 0.0f))
    {
        // Without a cell height the line cannot be sampled: it holds its start alone.
        if (!m_line_step_logged)
            write_log(log_error, "Cell height kern_h not above 0: escape lines hold their start cell only in "
                                 "game_field_turn_catch\r\n");
        m_line_step_logged = true;
        return;
    }
    const float inc = step / std::sqrt(vx * vx + vy * vy);
    // A line of no length is sampled at its start alone.
    const bool one_sample = !std::isfinite(inc);
    const float end = 1.0f + inc / 2.0f;
    int last = ax + width * ay;
    if (!m_pick_built)
        build_pick_map();
    const std::int16_t* const map = m_pick_map.empty() ? nullptr : m_pick_map.data();
    // The lookup picture by whole pixels, without the round trip through float: exact while a pixel
    // coordinate is held exactly by a float, which any board's are.
    const auto pick = [&](int px, int py)
    {
        const int ix = px - m_pick_left;
        const int iy = py - m_pick_top;
        if (ix < 0 || iy < 0 || ix >= m_pick_w || iy >= m_pick_h)
            return -1;
        return static_cast<int>(
            map[static_cast<std::size_t>(iy) * static_cast<std::size_t>(m_pick_w) + static_cast<std::size_t>(ix)]);
    };
    constexpr int exact_in_float = 1 << 24;
    for (int k = 0;; ++k)
    {
        const float t = static_cast<float>(k) * inc;
        if (k > 0 && !(t < end))
            break;
        const int px = trunc_to_int(a.centre_x + t * vx);
        const int py = trunc_to_int(a.centre_y + t * vy);
        int index = -1;
        if (map != nullptr && px > -exact_in_float && px < exact_in_float && py > -exact_in_float &&
            py < exact_in_float)
        {
            index = pick(px, py);
            if (index < 0)
                index = pick(px, py - 1);
            if (index < 0)
                index = pick(px, py + 1);
        }
        else
            index = sample_cell(static_cast<float>(px), static_cast<float>(py));
        if (index >= 0 && index != last)
        {
            last = index;
            if (!visit(index))
                return;
        }
        if (one_sample)
            break;
    }
}

bool game_field_turn_catch::straight_line(int ax, int ay, int bx, int by, std::vector<int>& line) const
{
    line.clear();
    if (!on_board(ax, ay) || !on_board(bx, by))
        return false;
    append_pair(line, ax, ay);
    walk_line(ax, ay, bx, by,
              [this, &line](int index)
              {
                  append_pair(line, index % width, index / width);
                  return true;
              });
    return true;
}

namespace
{

// A shortcut line as the search needs it: clear (no blocked cell after its first) with its pairs at [offset,
// offset + 2 * size) of the scratch's store, or blocked (size 0: a clear line holds at least its first cell).
struct shortcut_line
{
    int offset = 0;
    int size = 0;
    [[nodiscard]] bool clear() const { return size > 0; }
};

} // namespace

// By cell index (x + width * y): the six neighbours (-1 off the board), which cells are blocked or closed, and
// two marks that answer "is this cell in the path / in the detour" at once; a mark is current when its stamp is
// the set's, so a set empties by a new stamp. And the shortcut lines of the search under way, by their two ends.
struct game_field_turn_catch::search_scratch
{
    int width = 0;
    int height = 0;
    std::vector<int> neighbours;
    std::vector<unsigned char> blocked;
    std::vector<unsigned char> disabled;
    std::vector<int> path_stamp;
    std::vector<int> path_first;
    int path_mark = 0;
    std::vector<int> detour_stamp;
    int detour_mark = 0;
    std::vector<int> copies; // each cell's count in the path under loop removal, 0 between removals

    struct slot
    {
        std::uint32_t key = 0;
        int stamp = 0; // the search that filled it
        shortcut_line line;
    };
    std::vector<slot> slots; // open addressing, a power of two long, at most half full, 16 bytes a slot
    int search_mark = 0;
    int filled = 0;
    std::vector<int> shortcut_pairs;

    std::vector<int> path;
    std::vector<int> left;
    std::vector<int> right;
    std::vector<int> spliced;

    void prepare(const game_field_turn_catch& field)
    {
        const std::size_t count = field.cells.size();
        if (field.width != width || field.height != height || neighbours.size() != 6 * count)
        {
            width = field.width;
            height = field.height;
            neighbours.assign(6 * count, -1);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int d = 0; d < 6; ++d)
                    {
                        int nx = x;
                        int ny = y;
                        if (field.neighbour(d, nx, ny, false))
                            neighbours[static_cast<std::size_t>(6 * index(x, y) + d)] = index(nx, ny);
                    }
            path_stamp.assign(count, 0);
            path_first.assign(count, 0);
            detour_stamp.assign(count, 0);
            copies.assign(count, 0);
            path_mark = 0;
            detour_mark = 0;
        }
        blocked.resize(count);
        disabled.resize(count);
        for (std::size_t c = 0; c < count; ++c)
        {
            blocked[c] = field.cells[c].blocked() ? 1 : 0;
            disabled[c] = field.cells[c].disabled != 0 ? 1 : 0;
        }
        // The marks never wrap: near the end of the int range every stamp starts again from 0.
        if (path_mark > 1 << 30 || detour_mark > 1 << 30 || search_mark > 1 << 30)
        {
            std::fill(path_stamp.begin(), path_stamp.end(), 0);
            std::fill(detour_stamp.begin(), detour_stamp.end(), 0);
            for (slot& s : slots)
                s.stamp = 0;
            path_mark = 0;
            detour_mark = 0;
            search_mark = 0;
        }
        ++search_mark;
        filled = 0;
        shortcut_pairs.clear();
        if (slots.empty())
            slots.resize(1 << 12);
    }

    [[nodiscard]] int index(int x, int y) const { return x + width * y; }
    [[nodiscard]] int index_of_pair(const std::vector<int>& p, int i) const
    {
        return index(p[static_cast<std::size_t>(2 * i)], p[static_cast<std::size_t>(2 * i + 1)]);
    }
    [[nodiscard]] int neighbour(int c, int d) const { return neighbours[static_cast<std::size_t>(6 * c + d)]; }
    [[nodiscard]] bool is_blocked(int c) const { return blocked[static_cast<std::size_t>(c)] != 0; }
    [[nodiscard]] bool is_disabled(int c) const { return disabled[static_cast<std::size_t>(c)] != 0; }
    // The direction in which cell t lies seen from cell f; -1 when it is no neighbour.
    [[nodiscard]] int direction_to(int f, int t) const
    {
        for (int d = 0; d < 6; ++d)
            if (neighbour(f, d) == t)
                return d;
        return -1;
    }

    // The index of each cell's first pair in the path.
    void mark_path(const std::vector<int>& p)
    {
        ++path_mark;
        for (int i = 0; i < pairs(p); ++i)
        {
            const auto c = static_cast<std::size_t>(index_of_pair(p, i));
            if (path_stamp[c] != path_mark)
            {
                path_stamp[c] = path_mark;
                path_first[c] = i;
            }
        }
    }
    // The first pair of the marked path on cell c; -1 when none.
    [[nodiscard]] int first_in_path(int c) const
    {
        return path_stamp[static_cast<std::size_t>(c)] == path_mark ? path_first[static_cast<std::size_t>(c)] : -1;
    }
    // Cuts every stretch that comes back to a cell it left. A cell held once in the path cannot close a loop, so
    // only cells counted more than once are scanned for.
    void remove_loops(std::vector<int>& p)
    {
        for (int i = 0; i < pairs(p); ++i)
            ++copies[static_cast<std::size_t>(index_of_pair(p, i))];
        for (int i = 0; i < pairs(p); ++i)
        {
            if (copies[static_cast<std::size_t>(index_of_pair(p, i))] < 2)
                continue;
            for (int j = i + 1; j < pairs(p); ++j)
                if (p[static_cast<std::size_t>(2 * j)] == p[static_cast<std::size_t>(2 * i)] &&
                    p[static_cast<std::size_t>(2 * j + 1)] == p[static_cast<std::size_t>(2 * i + 1)])
                {
                    for (int k = i; k < j; ++k)
                        --copies[static_cast<std::size_t>(index_of_pair(p, k))];
                    p.erase(p.begin() + 2 * i, p.begin() + 2 * j);
                }
        }
        for (int i = 0; i < pairs(p); ++i)
            copies[static_cast<std::size_t>(index_of_pair(p, i))] = 0;
    }

    void new_detour() { ++detour_mark; }
    void mark_detour(int c) { detour_stamp[static_cast<std::size_t>(c)] = detour_mark; }
    [[nodiscard]] bool in_detour(int c) const { return detour_stamp[static_cast<std::size_t>(c)] == detour_mark; }

    [[nodiscard]] std::size_t home(std::uint32_t key) const
    {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> 32) & (slots.size() - 1);
    }
    // The slot holding the key in this search, or the empty one where it would go.
    [[nodiscard]] slot& find(std::uint32_t key)
    {
        for (std::size_t i = home(key);; i = (i + 1) & (slots.size() - 1))
            if (slots[i].stamp != search_mark || slots[i].key == key)
                return slots[i];
    }
    void insert(std::uint32_t key, const shortcut_line& line)
    {
        if (2 * (filled + 1) > static_cast<int>(slots.size()))
        {
            std::vector<slot> old;
            old.swap(slots);
            slots.resize(2 * old.size());
            for (const slot& s : old)
                if (s.stamp == search_mark)
                    find(s.key) = s;
        }
        slot& s = find(key);
        s.key = key;
        s.stamp = search_mark;
        s.line = line;
        ++filled;
    }

    // The walk round the blocked pair w of the path (marked) turning by rotation (-1 or +1): it starts with the
    // pair before, stands on the blocked cell and turns towards the next free neighbour, moving onto each blocked
    // neighbour it meets, until a free cell it collects lies further along the path (the rejoin index). It fails
    // on a closed cell, on meeting itself, after six turns without a step or after 384 steps.
    bool detour(const std::vector<int>& p, int w, int rotation, std::vector<int>& out, int& rejoin)
    {
        out.clear();
        new_detour();
        const int before = index_of_pair(p, w - 1);
        append_pair(out, before % width, before / width);
        mark_detour(before);
        int last = before;
        int standing = index_of_pair(p, w);
        int d = direction_to(standing, before);
        int turns = 0;
        for (int n = 1;; ++n)
        {
            if (n > max_detour_steps)
                return false;
            d += rotation;
            if (d > 5)
                d = 0;
            else if (d < 0)
                d = 5;
            const int next = neighbour(standing, d);
            if (next < 0)
                continue;
            if (is_blocked(next))
            {
                if (is_disabled(next) || in_detour(next))
                    return false;
                standing = next;
                d = direction_to(standing, last);
                turns = 0;
            }
            else
            {
                if (in_detour(next))
                    return false;
                append_pair(out, next % width, next / width);
                mark_detour(next);
                last = next;
                const int r = first_in_path(next);
                if (r > w)
                {
                    rejoin = r;
                    return true;
                }
            }
            if (++turns >= max_detour_turns)
                return false;
        }
    }

    // The shortcut line from cell a to cell b, sampled at its first asking in a search.
    shortcut_line shortcut(const game_field_turn_catch& field, int a, int b)
    {
        // Both ends' indices make the key; a board of more than 65535 cells (none is near that) samples every
        // line afresh.
        const std::size_t count = field.cells.size();
        const bool keyed = count <= 0xFFFF;
        const auto key =
            static_cast<std::uint32_t>(keyed ? static_cast<std::size_t>(a) * count + static_cast<std::size_t>(b) : 0);
        if (keyed)
            if (const slot& known = find(key); known.stamp == search_mark)
                return known.line;
        shortcut_line line;
        line.offset = static_cast<int>(shortcut_pairs.size());
        append_pair(shortcut_pairs, a % width, a / width);
        bool clear = true;
        field.walk_line(a % width, a / width, b % width, b / width,
                        [&](int c)
                        {
                            if (is_blocked(c))
                            {
                                clear = false;
                                return false;
                            }
                            append_pair(shortcut_pairs, c % width, c / width);
                            return true;
                        });
        if (clear)
            line.size = pairs(shortcut_pairs) - line.offset / 2;
        else
            shortcut_pairs.resize(static_cast<std::size_t>(line.offset));
        if (keyed)
            insert(key, line);
        return line;
    }
};

void game_field_turn_catch::find_escape_paths(int x0, int y0)
{
    escape_paths.clear();
    if (!on_board(x0, y0))
        return;
    if (!m_pick_built)
        build_pick_map();
    if (m_search == nullptr)
        m_search = std::make_shared<search_scratch>();
    search_scratch& s = *m_search;
    s.prepare(*this);
    std::vector<int>& path = s.path;
    std::vector<int>& spliced = s.spliced;
    for (int cy = 0; cy < height; ++cy)
        for (int cx = 0; cx < width; ++cx)
        {
            if (cell(cx, cy).edge == 0 || cell(cx, cy).obstacle != 0)
                continue;
            straight_line(x0, y0, cx, cy, path);
            bool reachable = true;
            for (int w = 1; w < pairs(path) - 1; ++w)
            {
                if (!s.is_blocked(s.index_of_pair(path, w)))
                    continue;
                s.mark_path(path);
                int rejoin_a = 0;
                int rejoin_b = 0;
                const bool a = s.detour(path, w, -1, s.left, rejoin_a);
                const bool b = s.detour(path, w, +1, s.right, rejoin_b);
                if (!a && !b)
                {
                    reachable = false;
                    break;
                }
                const bool take_a = a && (!b || s.left.size() < s.right.size());
                const std::vector<int>& chosen = take_a ? s.left : s.right;
                const int rejoin = take_a ? rejoin_a : rejoin_b;
                spliced.clear();
                append_pairs(spliced, path, 0, w);
                spliced.insert(spliced.end(), chosen.begin(), chosen.end());
                append_pairs(spliced, path, rejoin + 1, pairs(path));
                path.swap(spliced);
                w += pairs(chosen) - 1;
            }
            if (!reachable)
                continue;

            // The paths to neighbouring rim cells run through the same cells, so their shortcut passes try the
            // same lines again and again: each is sampled once a search (the board does not change during one),
            // and only as far as its first blocked cell, which is all a blocked line tells.
            s.remove_loops(path);
            for (int i = 0; i < pairs(path) - 2; ++i)
                for (int j = i + 2; j < pairs(path); ++j)
                {
                    if (!on_board(path[static_cast<std::size_t>(2 * i)], path[static_cast<std::size_t>(2 * i + 1)]) ||
                        !on_board(path[static_cast<std::size_t>(2 * j)], path[static_cast<std::size_t>(2 * j + 1)]))
                        break;
                    const shortcut_line line = s.shortcut(*this, s.index_of_pair(path, i), s.index_of_pair(path, j));
                    if (!line.clear())
                        break;
                    if (j - i + 1 > line.size)
                    {
                        spliced.clear();
                        append_pairs(spliced, path, 0, i);
                        spliced.insert(spliced.end(), s.shortcut_pairs.begin() + line.offset,
                                       s.shortcut_pairs.begin() + line.offset + 2 * line.size);
                        append_pairs(spliced, path, j + 1, pairs(path));
                        path.swap(spliced);
                        j = line.size + i - 1;
                    }
                }
            s.remove_loops(path);

            std::vector<int> stored;
            stored.reserve(path.size());
            for (int i = pairs(path) - 1; i >= 0; --i)
                append_pair(stored, path[static_cast<std::size_t>(2 * i)], path[static_cast<std::size_t>(2 * i + 1)]);
            while (stored.size() >= 2 && stored[stored.size() - 2] == x0 && stored[stored.size() - 1] == y0)
                stored.resize(stored.size() - 2);
            escape_paths.push_back(std::move(stored));
        }
}

const std::vector<int>* game_field_turn_catch::shortest_escape_path() const
{
    const std::vector<int>* best = nullptr;
    for (const std::vector<int>& path : escape_paths)
        if (best == nullptr || path.size() < best->size())
            best = &path;
    return best;
}
