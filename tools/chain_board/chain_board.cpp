// chain_board LEVEL [--seed N] [--drag x,y x,y ...]: builds the chain field of a level file, starts its board
// with the generators seeded by N (default 1) and prints it as a hex grid (board_text.hpp) with its possible
// chains once the opening wave has settled. With --drag the pointer then drags over the listed cells (pressed
// on the first, released on the last) and the board is printed again once it has settled. LEVEL is a path
// ending in content/level/<file>.xml; the program folder (the part before content/) is where the names inside
// the files are looked up. Exit status 1 when the level cannot be read or is refused, 2 on a bad argument.

#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "tools/chain_board/board_text.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int settle_limit = 6000; // updates: a minute of game time

// "x,y" as a cell; false for anything else.
bool parse_cell(const std::string& text, std::pair<int, int>& cell)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= text.size())
        return false;
    char* end = nullptr;
    const long x = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + comma)
        return false;
    const long y = std::strtol(text.c_str() + comma + 1, &end, 10);
    if (*end != '\0')
        return false;
    cell = {static_cast<int>(x), static_cast<int>(y)};
    return true;
}

// No brick moving and the pointer free (a turning or walking character locks it).
bool at_rest(game_field_chain& field)
{
    if (field.input_lock != 0)
        return false;
    for (int i = 0; i < field.cell_count(); ++i)
    {
        const brick_cm& cell = field.cells->data[i];
        if (cell.disabled == 0 && (cell.falling != 0 || cell.destroy_pending != 0 || cell.action_pending != 0 ||
                                   cell.path->count > 0 || cell.effect_level > 0.001f))
            return false;
    }
    return true;
}

// Updates of one clock unit until the board rests; the number of updates run.
int settle(game_field_chain& field, chain_board::headless_host& host)
{
    int steps = 0;
    while (steps < settle_limit && (!field.established || !at_rest(field)))
    {
        host.clock += 1.0f;
        field.update(1.0f);
        ++steps;
    }
    field.find_possible_chains(); // the chains of the board as it rests now
    return steps;
}

// The pointer in field space at a cell's centre.
std::pair<float, float> field_point(game_field_chain& field, int x, int y)
{
    const brick_cm& cell = field.cell_at(x, y);
    return {2.0f * cell.base_x / 1024.0f - 1.0f, 0.75f - 1.5f * cell.base_y / 768.0f};
}

void drag(game_field_chain& field, const std::vector<std::pair<int, int>>& cells)
{
    const auto [fx0, fy0] = field_point(field, cells.front().first, cells.front().second);
    field.mouse_down(fx0, fy0, 0, 1);
    for (const auto& [x, y] : cells)
    {
        const auto [fx, fy] = field_point(field, x, y);
        field.mouse_move(fx, fy);
    }
    const auto [fx1, fy1] = field_point(field, cells.back().first, cells.back().second);
    field.mouse_up(fx1, fy1, 0, 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string level_path;
    std::uint32_t seed = 1;
    bool dragging = false;
    std::vector<std::pair<int, int>> drag_cells;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        std::pair<int, int> cell;
        if (arg == "--seed" && i + 1 < argc)
        {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            dragging = false;
        }
        else if (arg == "--drag")
            dragging = true;
        else if (dragging && parse_cell(arg, cell))
            drag_cells.push_back(cell);
        else if (level_path.empty() && arg.rfind("--", 0) != 0)
            level_path = arg;
        else
        {
            std::fprintf(stderr, "usage: chain_board LEVEL [--seed N] [--drag x,y x,y ...]\n");
            return 2;
        }
    }
    const std::string absolute = std::filesystem::absolute(level_path).lexically_normal().generic_string();
    const std::size_t content = absolute.rfind("/content/");
    if (level_path.empty() || content == std::string::npos)
    {
        std::fprintf(stderr, "chain_board: %s is not a file under a content/ folder\n", level_path.c_str());
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(absolute.substr(0, content), error);
    if (error)
    {
        std::fprintf(stderr, "chain_board: cannot enter %s\n", absolute.substr(0, content).c_str());
        return 1;
    }
    const std::string level_name = absolute.substr(content + 1);

    CreateFileSystem(1);
    SetCodingFlag(true); // the content's plain files
    RandomQ::InitRandomDriver();
    EngineQ::SeedRand15(seed);
    RandomQ::SetRandomSeed(0, static_cast<std::int32_t>(seed & 0x7FFFFFFF));
    int status = 0;
    {
        chain_board::headless_host host;
        config_handle level;
        config_handle common;
        level.open(level_name.c_str());
        common.open("content/level/common.xml");
        if (!level.is_valid() || !common.is_valid())
        {
            std::fprintf(stderr, "chain_board: cannot read %s or content/level/common.xml\n", level_name.c_str());
            status = 1;
        }
        else
        {
            auto field = std::make_unique<game_field_chain>(nullptr, &level, &common, true, &host);
            if (!field->is_constructed() || field->cells == nullptr)
            {
                std::fprintf(stderr, "chain_board: %s is refused as a chain level\n", level_name.c_str());
                status = 1;
            }
            else
            {
                RandomQ::SetRandomSeed(field->brick_random_id, static_cast<std::int32_t>(seed & 0x7FFFFFFF));
                field->start_level();
                std::printf("%s: %d x %d half rows, fall direction %d, seed %u\n", level_name.c_str(), field->width,
                            field->height, field->fall_dir, seed);
                // The opening wave drops every brick in: chains exist only once the board rests.
                const int opening = settle(*field, host);
                std::printf("at rest after %d updates:\n", opening);
                std::printf("%s%s", chain_board::board_text(*field).c_str(), chain_board::chains_text(*field).c_str());
                if (!drag_cells.empty())
                {
                    for (const auto& [x, y] : drag_cells)
                        if (!field->on_board(x, y))
                        {
                            std::fprintf(stderr, "chain_board: cell %d,%d is not on the board\n", x, y);
                            status = 2;
                        }
                    if (status == 0)
                    {
                        drag(*field, drag_cells);
                        const int steps = settle(*field, host);
                        std::printf("after the drag, at rest after %d updates, score %d:\n", steps,
                                    field->get_level_score());
                        std::printf("%s%s", chain_board::board_text(*field).c_str(),
                                    chain_board::chains_text(*field).c_str());
                    }
                }
            }
        }
    }
    RandomQ::DestroyRandomDriver();
    DestroyFileSystem();
    return status;
}
