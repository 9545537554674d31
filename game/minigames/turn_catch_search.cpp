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

#include "game/minigames/game_field_turn_catch.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int log_error = 2;
constexpr int max_detour_steps = 384;
constexpr int max_detour_turns = 6;

int pairs(const std::vector<int>& path)
{
    return static_cast<int>(path.size() / 2);
}

bool pair_is(const std::vector<int>& path, int i, int x, int y)
{
    return path[static_cast<std::size_t>(2 * i)] == x && path[static_cast<std::size_t>(2 * i + 1)] == y;
}

// The first pair equal to (x, y); -1 when none.
int find_pair(const std::vector<int>& path, int x, int y)
{
    for (int i = 0; i < pairs(path); ++i)
        if (pair_is(path, i, x, y))
            return i;
    return -1;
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

bool game_field_turn_catch::sample_cell(float px, float py, int& x, int& y) const
{
    if (!m_pick_built)
        build_pick_map();
    if (!m_pick_map.empty())
    {
        const auto pick = [&](float fx, float fy)
        {
            const int ix = trunc_to_int(fx) - m_pick_left;
            const int iy = trunc_to_int(fy) - m_pick_top;
            if (ix < 0 || iy < 0 || ix >= m_pick_w || iy >= m_pick_h)
                return false;
            const int index = m_pick_map[static_cast<std::size_t>(iy) * static_cast<std::size_t>(m_pick_w) +
                                         static_cast<std::size_t>(ix)];
            if (index < 0)
                return false;
            x = index % width;
            y = index / width;
            return true;
        };
        return pick(px, py) || pick(px, py - 1.0f) || pick(px, py + 1.0f);
    }
    // The cell shapes tile the board edge to edge and the hit test's box is open, so a sample exactly on a
    // straight edge between two half rows lies in no cell, and a line along such an edge would pass between two
    // obstacles as if they were not there. Such a sample is taken by the cell a pixel above it, else below it.
    return cell_at_point(px, py, false, x, y) || cell_at_point(px, py - 1.0f, false, x, y) ||
           cell_at_point(px, py + 1.0f, false, x, y);
}

bool game_field_turn_catch::straight_line(int ax, int ay, int bx, int by, std::vector<int>& line) const
{
    line.clear();
    if (!on_board(ax, ay) || !on_board(bx, by))
        return false;
    append_pair(line, ax, ay);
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
        return true;
    }
    const float inc = step / std::sqrt(vx * vx + vy * vy);
    for (int k = 0;; ++k)
    {
        const float t = static_cast<float>(k) * inc;
        if (k > 0 && !(t < 1.0f + inc / 2.0f))
            break;
        int x = 0;
        int y = 0;
        const float px = static_cast<float>(trunc_to_int(a.centre_x + t * vx));
        const float py = static_cast<float>(trunc_to_int(a.centre_y + t * vy));
        if (sample_cell(px, py, x, y) && !pair_is(line, pairs(line) - 1, x, y))
            append_pair(line, x, y);
        if (!std::isfinite(inc))
            break;
    }
    return true;
}

bool game_field_turn_catch::detour(const std::vector<int>& path, int w, int rotation, std::vector<int>& out,
                                   int& rejoin) const
{
    out.clear();
    const int bx = path[static_cast<std::size_t>(2 * (w - 1))];
    const int by = path[static_cast<std::size_t>(2 * (w - 1) + 1)];
    append_pair(out, bx, by);
    int sx = path[static_cast<std::size_t>(2 * w)];
    int sy = path[static_cast<std::size_t>(2 * w + 1)];
    // The direction in which (tx, ty) lies seen from (sx, sy); -1 when it is no neighbour.
    const auto direction_to = [this](int fx, int fy, int tx, int ty)
    {
        for (int d = 0; d < 6; ++d)
        {
            int nx = fx;
            int ny = fy;
            if (neighbour(d, nx, ny, false) && nx == tx && ny == ty)
                return d;
        }
        return -1;
    };
    int d = direction_to(sx, sy, bx, by);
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
        int nx = sx;
        int ny = sy;
        if (!neighbour(d, nx, ny, false))
            continue;
        if (cell(nx, ny).blocked())
        {
            if (cell(nx, ny).disabled != 0 || find_pair(out, nx, ny) >= 0)
                return false;
            sx = nx;
            sy = ny;
            d = direction_to(sx, sy, out[out.size() - 2], out[out.size() - 1]);
            turns = 0;
        }
        else
        {
            if (find_pair(out, nx, ny) >= 0)
                return false;
            append_pair(out, nx, ny);
            const int r = find_pair(path, nx, ny);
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

namespace
{

// Cuts every stretch that comes back to a cell it left.
void remove_loops(std::vector<int>& path)
{
    for (int i = 0; i < pairs(path); ++i)
        for (int j = i + 1; j < pairs(path); ++j)
            if (path[static_cast<std::size_t>(2 * j)] == path[static_cast<std::size_t>(2 * i)] &&
                path[static_cast<std::size_t>(2 * j + 1)] == path[static_cast<std::size_t>(2 * i + 1)])
                path.erase(path.begin() + 2 * i, path.begin() + 2 * j);
}

} // namespace

void game_field_turn_catch::find_escape_paths(int x0, int y0)
{
    escape_paths.clear();
    if (!on_board(x0, y0))
        return;
    std::vector<int> path;
    std::vector<int> left;
    std::vector<int> right;
    std::vector<int> spliced;
    std::vector<int> line;
    for (int cy = 0; cy < height; ++cy)
        for (int cx = 0; cx < width; ++cx)
        {
            if (cell(cx, cy).edge == 0 || cell(cx, cy).obstacle != 0)
                continue;
            straight_line(x0, y0, cx, cy, path);
            bool reachable = true;
            for (int w = 1; w < pairs(path) - 1; ++w)
            {
                if (!cell(path[static_cast<std::size_t>(2 * w)], path[static_cast<std::size_t>(2 * w + 1)]).blocked())
                    continue;
                int rejoin_a = 0;
                int rejoin_b = 0;
                const bool a = detour(path, w, -1, left, rejoin_a);
                const bool b = detour(path, w, +1, right, rejoin_b);
                if (!a && !b)
                {
                    reachable = false;
                    break;
                }
                const bool take_a = a && (!b || left.size() < right.size());
                const std::vector<int>& chosen = take_a ? left : right;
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

            remove_loops(path);
            for (int i = 0; i < pairs(path) - 2; ++i)
                for (int j = i + 2; j < pairs(path); ++j)
                {
                    const int ix = path[static_cast<std::size_t>(2 * i)];
                    const int iy = path[static_cast<std::size_t>(2 * i + 1)];
                    if (!straight_line(ix, iy, path[static_cast<std::size_t>(2 * j)],
                                       path[static_cast<std::size_t>(2 * j + 1)], line))
                        break;
                    bool clear = true;
                    for (int k = 1; k < pairs(line) && clear; ++k)
                        clear = !cell(line[static_cast<std::size_t>(2 * k)], line[static_cast<std::size_t>(2 * k + 1)])
                                     .blocked();
                    if (!clear)
                        break;
                    if (j - i + 1 > pairs(line))
                    {
                        spliced.clear();
                        append_pairs(spliced, path, 0, i);
                        spliced.insert(spliced.end(), line.begin(), line.end());
                        append_pairs(spliced, path, j + 1, pairs(path));
                        path.swap(spliced);
                        j = pairs(line) + i - 1;
                    }
                }
            remove_loops(path);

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
