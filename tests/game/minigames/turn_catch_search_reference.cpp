/*
 * Computes escape paths for the creature from (x0, y0) to every rim cell without an obstacle. For
 * each rim cell it samples a straight line of cells, and replaces each blocked cell on it with the
 * shorter of two walks around the obstacles. It then removes revisits and shortens stretches
 * wherever a clear straight line is shorter. Each path is stored from the rim back toward the
 * start, with the start itself dropped, and rim cells it cannot reach get no entry.
 */
#include "tests/game/minigames/turn_catch_search_reference.hpp"

#include "game/shell/game_math.hpp"

#include <cmath>

namespace turn_catch_reference
{
namespace
{

// Bounds on one detour: at most 384 rotations in all, and at most 6 free cells added in a row
// around the same blocked cell before the walk gives up.
constexpr int max_detour_steps = 384;
constexpr int max_detour_turns = 6;

int pairs(const std::vector<int>& path)
{
    return static_cast<int>(path.size() / 2);
}

bool pair_is(const std::vector<int>& path, int i, int x, int y)
{
    // Paths are flat (x, y) int pairs, so pair i sits at ints 2i and 2i+1.
    return path[static_cast<std::size_t>(2 * i)] == x && path[static_cast<std::size_t>(2 * i + 1)] == y;
}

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

// Copies pairs [from, to) and does nothing when the range is empty or reversed.
void append_pairs(std::vector<int>& out, const std::vector<int>& source, int from, int to)
{
    if (from < to)
        out.insert(out.end(), source.begin() + 2 * from, source.begin() + 2 * to);
}

// A sample on the straight edge between two half rows is taken by the cell a pixel above it, else below it.
bool sample_cell(const game_field_turn_catch& field, float px, float py, int& x, int& y)
{
    return field.cell_at_point(px, py, false, x, y) || field.cell_at_point(px, py - 1.0f, false, x, y) ||
           field.cell_at_point(px, py + 1.0f, false, x, y);
}

// Walks around the blocked cell at pair w, starting from the free pair w-1 and turning by
// `rotation` (+1 or -1) each time. It pivots on blocked cells and records the free cells it
// passes. It succeeds, setting `rejoin`, at the first free cell that lies on `path` after w.
bool detour(const game_field_turn_catch& field, const std::vector<int>& path, int w, int rotation,
            std::vector<int>& out, int& rejoin)
{
    out.clear();
    const int bx = path[static_cast<std::size_t>(2 * (w - 1))];
    const int by = path[static_cast<std::size_t>(2 * (w - 1) + 1)];
    append_pair(out, bx, by);
    int sx = path[static_cast<std::size_t>(2 * w)];
    int sy = path[static_cast<std::size_t>(2 * w + 1)];
    const auto direction_to = [&field](int fx, int fy, int tx, int ty)
    {
        for (int d = 0; d < 6; ++d)
        {
            int nx = fx;
            int ny = fy;
            if (field.neighbour(d, nx, ny, false) && nx == tx && ny == ty)
                return d;
        }
        return -1;
    };
    // Starts from the direction back toward the cell it came from. When no neighbour matches, this
    // is -1, which the wrap below moves to a valid direction.
    int d = direction_to(sx, sy, bx, by);
    int turns = 0;
    for (int n = 1;; ++n)
    {
        if (n > max_detour_steps)
            return false;
        // Wraps within 0..5; this works only because `rotation` is +1 or -1.
        d += rotation;
        if (d > 5)
            d = 0;
        else if (d < 0)
            d = 5;
        int nx = sx;
        int ny = sy;
        // Off-board directions are skipped without counting a turn.
        if (!field.neighbour(d, nx, ny, false))
            continue;
        if (field.cell(nx, ny).blocked())
        {
            // A disabled cell, or one already in `out`, ends the walk with no detour, since going
            // on would loop.
            if (field.cell(nx, ny).disabled != 0 || find_pair(out, nx, ny) >= 0)
                return false;
            sx = nx;
            sy = ny;
            // The walk turns to pivot on the new blocked cell and aims back at the last free cell
            // it recorded.
            d = direction_to(sx, sy, out[out.size() - 2], out[out.size() - 1]);
            turns = 0;
        }
        else
        {
            // Meeting a free cell already in `out` means the walk has circled back, so it stops
            // with no detour.
            if (find_pair(out, nx, ny) >= 0)
                return false;
            append_pair(out, nx, ny);
            const int r = find_pair(path, nx, ny);
            // Only a cell further along the path counts as rejoining it; cells at or before w
            // would make the path go back on itself.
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

void remove_loops(std::vector<int>& path)
{
    // Keeps the later copy of a repeated cell and drops the pairs from the first copy up to it.
    // For example, A B C B D becomes A B D.
    for (int i = 0; i < pairs(path); ++i)
        for (int j = i + 1; j < pairs(path); ++j)
            if (pair_is(path, j, path[static_cast<std::size_t>(2 * i)], path[static_cast<std::size_t>(2 * i + 1)]))
                path.erase(path.begin() + 2 * i, path.begin() + 2 * j);
}

} // namespace

bool straight_line(const game_field_turn_catch& field, int ax, int ay, int bx, int by, std::vector<int>& line)
{
    line.clear();
    // Returns false with an empty line when either end is off the board.
    if (!field.on_board(ax, ay) || !field.on_board(bx, by))
        return false;
    append_pair(line, ax, ay);
    const brick_tc& a = field.cell(ax, ay);
    const brick_tc& b = field.cell(bx, by);
    const float vx = b.centre_x - a.centre_x;
    const float vy = b.centre_y - a.centre_y;
    // Samples every two fifths of a row step. A non-positive step leaves the line as just the
    // start cell.
    const float step = (2.0f * field.step_y) / 5.0f;
    if (!(step > 0.0f))
        return true;
    // The increment in t along the centre-to-centre vector. Equal ends give a zero length and an
    // infinite increment, which the check below uses to stop after the first sample.
    const float inc = step / std::sqrt(vx * vx + vy * vy);
    for (int k = 0;; ++k)
    {
        const float t = static_cast<float>(k) * inc;
        // Runs to just past t = 1 so that the end centre is sampled. For example, a step of 8 px
        // over 80 px gives an increment of 0.1, so k runs from 0 to 10.
        if (k > 0 && !(t < 1.0f + inc / 2.0f))
            break;
        int x = 0;
        int y = 0;
        const float px = static_cast<float>(trunc_to_int(a.centre_x + t * vx));
        const float py = static_cast<float>(trunc_to_int(a.centre_y + t * vy));
        // Only a repeat of the previous cell is dropped. A point that falls on no cell adds
        // nothing.
        if (sample_cell(field, px, py, x, y) && !pair_is(line, pairs(line) - 1, x, y))
            append_pair(line, x, y);
        if (!std::isfinite(inc))
            break;
    }
    return true;
}

std::vector<std::vector<int>> escape_paths(const game_field_turn_catch& field, int x0, int y0)
{
    std::vector<std::vector<int>> result;
    if (!field.on_board(x0, y0))
        return result;
    std::vector<int> path;
    std::vector<int> left;
    std::vector<int> right;
    std::vector<int> spliced;
    std::vector<int> line;
    for (int cy = 0; cy < field.height; ++cy)
        for (int cx = 0; cx < field.width; ++cx)
        {
            // Rim cells with an obstacle are skipped here. Other blocked rim cells are still
            // traced.
            if (field.cell(cx, cy).edge == 0 || field.cell(cx, cy).obstacle != 0)
                continue;
            straight_line(field, x0, y0, cx, cy, path);
            bool reachable = true;
            // The start and end pairs are never detoured; only the cells in between are checked.
            for (int w = 1; w < pairs(path) - 1; ++w)
            {
                if (!field.cell(path[static_cast<std::size_t>(2 * w)], path[static_cast<std::size_t>(2 * w + 1)])
                         .blocked())
                    continue;
                int rejoin_a = 0;
                int rejoin_b = 0;
                const bool a = detour(field, path, w, -1, left, rejoin_a);
                const bool b = detour(field, path, w, +1, right, rejoin_b);
                if (!a && !b)
                {
                    reachable = false;
                    break;
                }
                // The left walk wins only when the right one failed or is strictly longer, so a
                // tie goes right.
                const bool take_a = a && (!b || left.size() < right.size());
                const std::vector<int>& chosen = take_a ? left : right;
                const int rejoin = take_a ? rejoin_a : rejoin_b;
                spliced.clear();
                // Pair w-1 is copied here and again as the detour's first pair; `remove_loops`
                // later drops the repeat.
                append_pairs(spliced, path, 0, w);
                spliced.insert(spliced.end(), chosen.begin(), chosen.end());
                append_pairs(spliced, path, rejoin + 1, pairs(path));
                path.swap(spliced);
                // Moves w to the rejoin cell's new place, so the loop's ++w resumes checking just
                // after it.
                w += pairs(chosen) - 1;
            }
            if (!reachable)
                continue;

            remove_loops(path);
            for (int i = 0; i < pairs(path) - 2; ++i)
                for (int j = i + 2; j < pairs(path); ++j)
                {
                    if (!straight_line(field, path[static_cast<std::size_t>(2 * i)],
                                       path[static_cast<std::size_t>(2 * i + 1)], path[static_cast<std::size_t>(2 * j)],
                                       path[static_cast<std::size_t>(2 * j + 1)], line))
                        break;
                    // The line's first cell is pair i of the path itself, so only the cells after
                    // it are checked.
                    bool clear = true;
                    for (int k = 1; k < pairs(line) && clear; ++k)
                        clear =
                            !field
                                 .cell(line[static_cast<std::size_t>(2 * k)], line[static_cast<std::size_t>(2 * k + 1)])
                                 .blocked();
                    if (!clear)
                        break;
                    // Splices only when the line has fewer cells than the stretch it replaces.
                    // Then j is set to the line's last cell, so the scan goes on from there.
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
            // Reversed, so the rim cell comes first and the creature's first step comes last.
            // Trailing start pairs are then trimmed, leaving a start on the rim with an empty
            // path.
            for (int i = pairs(path) - 1; i >= 0; --i)
                append_pair(stored, path[static_cast<std::size_t>(2 * i)], path[static_cast<std::size_t>(2 * i + 1)]);
            while (stored.size() >= 2 && stored[stored.size() - 2] == x0 && stored[stored.size() - 1] == y0)
                stored.resize(stored.size() - 2);
            result.push_back(std::move(stored));
        }
    return result;
}

} // namespace turn_catch_reference
