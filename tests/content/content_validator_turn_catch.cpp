/*
 * Checks a turn-catch level against its brick and stone maps, loaded as images. It scans every
 * cell of the width × height board with the field's own six-way neighbour rule, collecting playing
 * cells on the border and counting rim cells. It then checks the rectangle of cells the catch
 * position and deviations span, and the catch index against the character count. All problems are
 * added through one lambda in this order: brick load, border, rim, deviation, catch area, index. A
 * map that does not load makes every cell read as open and stone-free.
 */
#include "tests/content/content_validator_turn_catch.hpp"

#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/minigames/game_field_turn_catch.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ContentCheck
{
namespace
{

// A missing key gives an empty string. An empty map name then skips loading altogether.
std::string Text(const EngineQ::ConfigNull& level, const std::string& key)
{
    const char* text = level.GetStringDef(key, nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

// Appends "x,y" to a space-separated list. For example, "" plus (0, 4) gives "0,4", and adding (4,
// 4) gives "0,4 4,4".
std::string Cells(const std::string& list, int x, int y)
{
    return list + (list.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
}

} // namespace

std::vector<std::string> CheckTurnCatchLevel(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& key, const std::string& what)
    { problems.push_back(file + ": " + key + ": " + what); };

    const int width = level.GetInt("root/chain_match/width");
    const int height = level.GetInt("root/chain_match/height");
    const std::string brick_name = Text(level, "root/chain_match/brick_map");
    const std::string stone_name = Text(level, "root/chain_match/stone_map");
    const std::unique_ptr<ImageLib::Image> brick =
        brick_name.empty() ? nullptr : ImageLib::LoadImage(brick_name, false);
    const std::unique_ptr<ImageLib::Image> stone =
        stone_name.empty() ? nullptr : ImageLib::LoadImage(stone_name, false);
    if (brick == nullptr)
        fail("root/chain_match/brick_map", "\"" + brick_name + "\" does not load: no cell is closed, no rim");
    // The field's reading: a cell outside the map keeps its default (open, no stone).
    const auto pixel = [](const std::unique_ptr<ImageLib::Image>& map, int x, int y, std::uint32_t fallback)
    {
        // Only the upper bounds are tested here. The catch loop tests x < 0 and y < 0 before
        // calling open or stony.
        if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight())
            return fallback;
        return map->GetBits()[x + map->GetWidth() * y];
    };
    // A cell is open when bits 16 to 23 of its pixel are not all zero. Without a brick map the
    // all-ones fallback makes every cell open.
    const auto open = [&](int x, int y) { return ((pixel(brick, x, y, 0xFFFFFFFFu) >> 16) & 0xFFu) != 0; };
    // A stone needs a pixel of exactly all ones. A missing stone map falls back to 0, which means
    // no stones.
    const auto stony = [&](int x, int y) { return pixel(stone, x, y, 0) == 0xFFFFFFFFu; };

    std::string on_border;
    int rim = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (!open(x, y))
                continue;
            bool border = false;
            bool next_to_closed = false;
            // board_neighbour moves nx, ny one step in direction d. When it returns false, that
            // direction leaves the board, which marks the cell as a border cell.
            for (int d = 0; d < 6; ++d)
            {
                int nx = x;
                int ny = y;
                if (!game_field_turn_catch::board_neighbour(d, nx, ny, width, height))
                    border = true;
                else if (!open(nx, ny))
                    next_to_closed = true;
            }
            if (border)
                on_border = Cells(on_border, x, y);
            // A rim cell is an open, non-stone cell with at least one closed neighbour.
            rim += next_to_closed && !stony(x, y) ? 1 : 0;
        }
    if (!on_border.empty())
        fail("root/chain_match/brick_map",
             "playing cells on the board's border, outside the ring of closed cells: " + on_border);
    // When the brick map is missing, its load line already explains the fault, so no rim line is
    // added.
    if (brick != nullptr && rim == 0)
        fail("root/chain_match/brick_map", "no rim cell (a playing cell next to a closed one): nothing to escape to");

    const int cx = level.GetInt("root/turn_catch/npc_catch_x");
    const int cy = level.GetInt("root/turn_catch/npc_catch_y");
    const int dx = level.GetInt("root/turn_catch/npc_catch_x_deviation");
    const int dy = level.GetInt("root/turn_catch/npc_catch_y_deviation");
    // A negative deviation is reported here. The loops below use its absolute value, so the catch
    // area is still checked.
    if (dx < 0 || dy < 0)
        fail("root/turn_catch/npc_catch_x_deviation", "a deviation below 0");
    std::string off;
    // Example: catch (2, 4) with x deviation 2 and y deviation 0 spans x from 0 to 4 on row 4. On
    // the ringed board, cells 0 and 4 are closed, so this gives "0,4 4,4".
    for (int y = cy - std::abs(dy); y <= cy + std::abs(dy); ++y)
        for (int x = cx - std::abs(dx); x <= cx + std::abs(dx); ++x)
            if (x < 0 || y < 0 || x >= width || y >= height || !open(x, y) || stony(x, y))
                off = Cells(off, x, y);
    if (!off.empty())
        fail("root/turn_catch/npc_catch_x", "the catch cell, with its deviations, reaches cells that are no playing "
                                            "cell: " +
                                                off);
    const int index = level.GetInt("root/turn_catch/npc_catch_index");
    const int characters = level.GetInt("root/chain_match/npc/qty");
    // Valid indices run from 0 to qty - 1. Index 2 with 2 characters fails.
    if (index < 0 || index >= characters)
        fail("root/turn_catch/npc_catch_index",
             std::to_string(index) + " names none of the level's " + std::to_string(characters) + " characters");
    return problems;
}

} // namespace ContentCheck
