#pragma once
// The log jam's board rules on a bare occupancy grid, shared by the field, the content check and the tests'
// players: the six neighbour steps of the staggered hexagon grid, a log's cells and whether it may start on
// a cell, the cells a straight way crosses, and a search for the fewest drags that clear a way.
//
// Cells are (x, y) with y counting half rows (odd rows sit half a step right, -1 is odd); an occupancy grid
// holds width x height bytes, index x + width * y, non-zero taken. A log's direction number is 1 towards the
// lower right, 2 towards the upper right, anything else straight down.

#include <functional>
#include <optional>
#include <vector>

namespace jam_grid
{

inline constexpr int directions = 6;

struct cell
{
    int x = 0;
    int y = 0;
    friend bool operator==(const cell&, const cell&) = default;
};

struct grid
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> taken; // width * height

    [[nodiscard]] bool on_board(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Off the board counts as taken.
    [[nodiscard]] bool occupied(int x, int y) const;
};

// Direction numbers, clockwise from up: 0 up, 1 upper right, 2 lower right, 3 down, 4 lower left, 5 upper left.
[[nodiscard]] int forward_direction(int angle_num);
[[nodiscard]] int back_direction(int angle_num);
// Degrees the log's picture turns: 60, 120 or 0.
[[nodiscard]] float angle_of(int angle_num);

// The neighbour of (x, y); false, and (nx, ny) left at (x, y), for a bad direction or a cell or neighbour off
// the board. nx, ny may be x, y.
bool neighbour(const grid& g, int direction, int x, int y, int& nx, int& ny);
// The first cell on the board and free, each further cell free until the log leaves the board.
[[nodiscard]] bool can_place(const grid& g, int x, int y, int angle_num, int length);
// Every on-board cell of the log, first to last.
[[nodiscard]] std::vector<cell> log_cells(const grid& g, int x, int y, int angle_num, int length);
void mark(grid& g, int x, int y, int angle_num, int length, unsigned char value);
// The start cells the log may take in a row in one direction, nearest first (the log's own cells free).
[[nodiscard]] std::vector<cell> start_cells(const grid& g, int x, int y, int angle_num, int length, int direction);

// The cells the straight way from (fx, fy) to (tx, ty) crosses (screen pixels), sampled every step pixels
// (at most max_samples samples) through cell_at, without the cells in skip and without a cell twice in a row.
// Empty when step is not above 0 or the ends coincide.
using cell_finder = std::function<bool(int px, int py, int& x, int& y)>;
[[nodiscard]] std::vector<cell> way_cells(int fx, int fy, int tx, int ty, float step, const cell_finder& cell_at,
                                          const std::vector<cell>& skip, int max_samples);

struct placed_log
{
    int x = 0;
    int y = 0;
    int angle_num = 0;
    int length = 0;
};
struct move
{
    int log = 0; // index into the layout
    int x = 0;   // its new first cell
    int y = 0;
};
// The fewest drags (one log to another start cell along its axis) after which no way cell is taken, by a
// breadth-first search over whole layouts of at most max_layouts layouts; bare holds the board without logs.
// Nothing when none was found within the bound; an empty list when the way is clear already.
[[nodiscard]] std::optional<std::vector<move>> solve(const grid& bare, const std::vector<placed_log>& logs,
                                                     const std::vector<cell>& way, int max_layouts);

} // namespace jam_grid
