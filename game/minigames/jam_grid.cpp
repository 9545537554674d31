/*
 * Models the log jam's board as rows of cells, stored in half rows, with six neighbour directions;
 * each log lies along the forward direction of its angle from its first cell. A placement needs
 * the first cell on the board and free, and each further cell free until the log leaves the board;
 * the part off the board is neither checked nor marked. way_cells samples a straight line into the
 * cells it crosses. solve runs a breadth-first search over layouts, each move sliding one log
 * along its own line, until every cell of the way is free. It returns the fewest such moves, or
 * nothing within the layout limit.
 */
#include "game/minigames/jam_grid.hpp"

#include <cmath>
#include <deque>
#include <map>

namespace jam_grid
{

namespace
{

// Neighbour steps (dx, dy) by direction, on even and on odd half rows.
constexpr int step_dx[2][directions] = {{0, 0, 0, 0, -1, -1}, {0, 1, 1, 0, 0, 0}};
// Directions 0 and 3 move two half rows and keep the column. The others move one half row, with a
// column shift that depends on parity: from (3,4), direction 1 reaches (3,3); from (3,5) it
// reaches (4,4).
constexpr int step_dy[directions] = {-2, -1, 1, 2, 1, -1};

grid with_logs(const grid& bare, const std::vector<placed_log>& logs)
{
    grid g = bare;
    for (const placed_log& log : logs)
        mark(g, log.x, log.y, log.angle_num, log.length, 1);
    return g;
}

// An empty way counts as clear.
bool way_clear(const grid& g, const std::vector<cell>& way)
{
    for (const cell& c : way)
        if (g.occupied(c.x, c.y))
            return false;
    return true;
}

} // namespace

// Off-board cells count as occupied, so a placement can never start outside the board.
bool grid::occupied(int x, int y) const
{
    return !on_board(x, y) || taken[static_cast<std::size_t>(x + width * y)] != 0;
}

// Angle 1 (60 degrees) runs along direction 2, angle 2 (120 degrees) along direction 1, and any
// other value along direction 3. back_direction gives the opposite of each: 5, 4 and 0.
int forward_direction(int angle_num)
{
    return angle_num == 1 ? 2 : angle_num == 2 ? 1 : 3;
}

int back_direction(int angle_num)
{
    return angle_num == 1 ? 5 : angle_num == 2 ? 4 : 0;
}

float angle_of(int angle_num)
{
    return angle_num == 1 ? 60.0f : angle_num == 2 ? 120.0f : 0.0f;
}

bool neighbour(const grid& g, int direction, int x, int y, int& nx, int& ny)
{
    // The inputs are copied first because callers pass the same variables as both input and
    // output.
    const int cx = x;
    const int cy = y;
    nx = cx;
    ny = cy;
    if (direction < 0 || direction >= directions || !g.on_board(cx, cy))
        return false;
    const int parity = (cy % 2) != 0 ? 1 : 0;
    const int tx = cx + step_dx[parity][direction];
    const int ty = cy + step_dy[direction];
    if (!g.on_board(tx, ty))
        return false;
    nx = tx;
    ny = ty;
    return true;
}

// Returns true once the tail passes the board's edge, since the cells beyond it are not checked.
bool can_place(const grid& g, int x, int y, int angle_num, int length)
{
    if (length <= 0 || g.occupied(x, y))
        return false;
    const int direction = forward_direction(angle_num);
    for (int i = 1; i < length; ++i)
    {
        if (!neighbour(g, direction, x, y, x, y))
            return true; // the tail beyond the edge is not the board's
        if (g.occupied(x, y))
            return false;
    }
    return true;
}

std::vector<cell> log_cells(const grid& g, int x, int y, int angle_num, int length)
{
    std::vector<cell> cells;
    if (!g.on_board(x, y))
        return cells;
    for (int i = 0; i < length; ++i)
    {
        // Stops at the edge, so only the cells of the log that are on the board are returned.
        if (i > 0 && !neighbour(g, forward_direction(angle_num), x, y, x, y))
            break;
        cells.push_back({x, y});
    }
    return cells;
}

void mark(grid& g, int x, int y, int angle_num, int length, unsigned char value)
{
    for (const cell& c : log_cells(g, x, y, angle_num, length))
        g.taken[static_cast<std::size_t>(c.x + g.width * c.y)] = value;
}

// Collects each position, one step at a time in the given direction, where the whole log could be
// placed, stopping at the first one where it cannot. The log's own cells must already be cleared,
// as solve does.
std::vector<cell> start_cells(const grid& g, int x, int y, int angle_num, int length, int direction)
{
    std::vector<cell> cells;
    // A board of n cells holds at most n start cells in a row.
    for (std::size_t steps = 0; steps < g.taken.size(); ++steps)
    {
        int nx = 0;
        int ny = 0;
        if (!neighbour(g, direction, x, y, nx, ny) || !can_place(g, nx, ny, angle_num, length))
            break;
        x = nx;
        y = ny;
        cells.push_back({x, y});
    }
    return cells;
}

std::vector<cell> way_cells(int fx, int fy, int tx, int ty, float step, const cell_finder& cell_at,
                            const std::vector<cell>& skip, int max_samples)
{
    std::vector<cell> way;
    const float vx = static_cast<float>(tx - fx);
    const float vy = static_cast<float>(ty - fy);
    // u is the fraction of the line covered by one step. A zero-length line makes u infinite,
    // which returns an empty way.
    const float u = step / std::sqrt(vx * vx + vy * vy);
    if (!(u > 0.0f) || !std::isfinite(u))
        return way;
    for (int k = 0; k < max_samples; ++k)
    {
        const float t = static_cast<float>(k) * u;
        // The extra half step lets the endpoint be sampled despite rounding.
        if (!(t < 1.0f + u / 2.0f))
            break;
        int x = 0;
        int y = 0;
        // Truncated toward zero, as every screen point of the field is.
        if (!cell_at(static_cast<int>(static_cast<float>(fx) + t * vx),
                     static_cast<int>(static_cast<float>(fy) + t * vy), x, y))
            continue;
        const cell found{x, y};
        // Only a repeat of the last cell kept is dropped, together with any cell in the skip list.
        bool skipped = !way.empty() && way.back() == found;
        for (const cell& s : skip)
            skipped = skipped || s == found;
        if (!skipped)
            way.push_back(found);
    }
    return way;
}

std::optional<std::vector<move>> solve(const grid& bare, const std::vector<placed_log>& logs,
                                       const std::vector<cell>& way, int max_layouts)
{
    using layout = std::vector<placed_log>;
    // A layout's key is the first cell of each log, in order. Lengths and angles never change
    // during the search.
    const auto key_of = [](const layout& l)
    {
        std::vector<int> key;
        for (const placed_log& log : l)
            key.insert(key.end(), {log.x, log.y});
        return key;
    };
    std::map<std::vector<int>, std::pair<std::vector<int>, move>> came_from;
    std::deque<layout> queue{logs};
    // The start's parent key is empty, and that empty key is what ends the walk back along the
    // path.
    came_from[key_of(logs)] = {{}, {}};
    while (!queue.empty())
    {
        const layout current = queue.front();
        queue.pop_front();
        grid g = with_logs(bare, current);
        if (way_clear(g, way))
        {
            std::vector<move> moves;
            for (std::vector<int> at = key_of(current); !came_from[at].first.empty(); at = came_from[at].first)
                moves.insert(moves.begin(), came_from[at].second);
            return moves;
        }
        for (std::size_t i = 0; i < current.size(); ++i)
        {
            const placed_log& log = current[i];
            // The log is lifted so its own cells do not block its slide, then put back before the
            // next log is tried.
            mark(g, log.x, log.y, log.angle_num, log.length, 0);
            for (const int direction : {back_direction(log.angle_num), forward_direction(log.angle_num)})
                for (const cell& to : start_cells(g, log.x, log.y, log.angle_num, log.length, direction))
                {
                    layout next = current;
                    next[i].x = to.x;
                    next[i].y = to.y;
                    const std::vector<int> key = key_of(next);
                    // Once max_layouts layouts are recorded, no new ones are added, and the search
                    // can end without a solution.
                    if (came_from.count(key) != 0 || static_cast<int>(came_from.size()) >= max_layouts)
                        continue;
                    came_from[key] = {key_of(current), {static_cast<int>(i), to.x, to.y}};
                    queue.push_back(next);
                }
            mark(g, log.x, log.y, log.angle_num, log.length, 1);
        }
    }
    return std::nullopt;
}

} // namespace jam_grid
