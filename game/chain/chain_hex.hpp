#pragma once
// The chain board's hexagonal neighbour rule as plain functions, for the field and for the tools and checks
// that read a board without building one. Cells are (x, y) with y counting half rows; cells of odd y sit half
// a column to the right of cells of even y. Directions run clockwise from up: 0 up, 1 up right, 2 down
// right, 3 down, 4 down left, 5 up left; the opposite of d is (d + 3) mod 6.

namespace chain_hex
{

inline constexpr int direction_count = 6;

[[nodiscard]] constexpr int opposite(int direction)
{
    return (direction + 3) % direction_count;
}
// Any integer direction brought into 0..5.
[[nodiscard]] constexpr int wrap(int direction)
{
    return ((direction % direction_count) + direction_count) % direction_count;
}

// The neighbour of (x, y) in direction 0..5, whether or not it lies on a board; false for any other direction.
constexpr bool step(int direction, int x, int y, int& nx, int& ny)
{
    // Column change of the diagonal directions 1, 2 (right) and 4, 5 (left) by row parity.
    const bool odd = (y & 1) != 0;
    switch (direction)
    {
    case 0:
        nx = x, ny = y - 2;
        return true;
    case 1:
        nx = odd ? x + 1 : x, ny = y - 1;
        return true;
    case 2:
        nx = odd ? x + 1 : x, ny = y + 1;
        return true;
    case 3:
        nx = x, ny = y + 2;
        return true;
    case 4:
        nx = odd ? x : x - 1, ny = y + 1;
        return true;
    case 5:
        nx = odd ? x : x - 1, ny = y - 1;
        return true;
    default:
        return false;
    }
}

// The first direction from (x1, y1) to its neighbour (x2, y2); -1 when they do not touch.
[[nodiscard]] constexpr int direction_to(int x1, int y1, int x2, int y2)
{
    for (int d = 0; d < direction_count; ++d)
    {
        int nx = 0;
        int ny = 0;
        step(d, x1, y1, nx, ny);
        if (nx == x2 && ny == y2)
            return d;
    }
    return -1;
}

[[nodiscard]] constexpr bool on_board(int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && x < width && y < height;
}

// On the board, with at least one of its six neighbours off it.
[[nodiscard]] constexpr bool is_edge(int x, int y, int width, int height)
{
    if (!on_board(x, y, width, height))
        return false;
    for (int d = 0; d < direction_count; ++d)
    {
        int nx = 0;
        int ny = 0;
        step(d, x, y, nx, ny);
        if (!on_board(nx, ny, width, height))
            return true;
    }
    return false;
}

} // namespace chain_hex
