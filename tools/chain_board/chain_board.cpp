// chain_board LEVEL [--seed N]: builds the chain field of a level file, starts its board with the generators
// seeded by N (default 1), lets the opening wave's bricks land and prints the board as a hex grid
// (board_text.hpp) with its possible chains. LEVEL is a path ending in content/level/<file>.xml; the program
// folder (the part before content/) is where the names inside the files are looked up. Exit status 1 when
// the level cannot be read or is refused.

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

namespace
{

constexpr int settle_steps = 6000; // one minute of clock units

} // namespace

int main(int argc, char** argv)
{
    std::string level_path;
    std::uint32_t seed = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (level_path.empty() && arg.rfind("--", 0) != 0)
            level_path = arg;
        else
        {
            std::fprintf(stderr, "usage: chain_board LEVEL [--seed N]\n");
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
                // The opening wave drops every brick in; the board is printed once they have landed.
                const auto falling = [&field]
                {
                    for (int i = 0; i < field->cells->count; ++i)
                    {
                        if (field->cells->data[i].falling != 0)
                            return true;
                    }
                    return false;
                };
                for (int step = 0; step < settle_steps && falling(); ++step)
                {
                    host.clock += 1.0f;
                    field->update(1.0f);
                }
                field->find_possible_chains();
                std::printf("%s: %d x %d half rows, fall direction %d, seed %u\n", level_name.c_str(), field->width,
                            field->height, field->fall_dir, seed);
                std::printf("%s%s", chain_board::board_text(*field).c_str(), chain_board::chains_text(*field).c_str());
            }
        }
    }
    RandomQ::DestroyRandomDriver();
    DestroyFileSystem();
    return status;
}
