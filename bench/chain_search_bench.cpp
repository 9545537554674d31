// The chain board's whole-board path search (find_possible_chains), which the board update runs 100 times a
// second while bricks fall. Boards of 8 x 16, 16 x 32 and 32 x 64 cells (the largest a level may have), each
// fitted to the 1024 x 768 screen, filled three ways: five random kinds (a chain is found early), no possible
// chain (every start cell searched to the end; like pairs allowed, no three), and a single kind (the longest
// walk). Reported per call: time, and heap allocations counted at malloc. Required: within 50 us on 8 x 16
// and 1 ms on 2048 cells in every case.

#include "bench/bench_alloc_count.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

enum class fill
{
    five_kinds,
    no_chain,
    one_kind,
};

// A board of the size on the screen, filled as asked; the files are written to a temporary folder.
class bench_board
{
public:
    bench_board(int width, int height, fill how)
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("chain_search_bench_" + std::to_string(width) + "x" + std::to_string(height));
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        SetCodingFlag(true);
        // kern_w, kern_h: the board fits 960 x 704 pixels.
        const int kern_w = 960 * 2 / (3 * width);
        const int kern_h = 704 * 2 / height;
        std::ofstream("level.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"3\">"
                                   << "<chain_match width=\"" << width << "\" height=\"" << height
                                   << "\" center_sx=\"-480\" center_sy=\"-352\"/></root>\n";
        std::ofstream("common.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><chain_match kern_w=\""
                                    << kern_w << "\" kern_h=\"" << kern_h << "\"><bricks qty=\"7\"/></chain_match>"
                                    << "</root>\n";
        m_host = std::make_unique<chain_board::headless_host>();
        m_level.open("level.xml");
        m_common.open("common.xml");
        field = std::make_unique<game_field_chain>(nullptr, &m_level, &m_common, true, m_host.get());
        if (field->cells == nullptr)
            return;
        std::mt19937 random(static_cast<unsigned>(width * 1000 + height));
        for (int i = 0; i < field->cells->count; ++i)
        {
            brick_cm& cell = field->cells->data[i];
            cell.kind = how == fill::one_kind ? 2 : 2 + static_cast<int>(random() % 5);
            cell.scale_x = cell.scale_y = 1.0f;
        }
        if (how == fill::no_chain)
            break_chains(random);
    }
    ~bench_board()
    {
        field.reset();
        m_host.reset();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    bench_board(const bench_board&) = delete;
    bench_board& operator=(const bench_board&) = delete;

    std::unique_ptr<game_field_chain> field;

private:
    // Kinds again, cell by cell, so that no group of like neighbours grows past two: pairs stay, chains of
    // three cannot exist.
    void break_chains(std::mt19937& random)
    {
        const int w = field->width;
        const int h = field->height;
        std::vector<int> kind(static_cast<std::size_t>(w * h), 0);
        for (int i = 0; i < w * h; ++i)
        {
            const int x = i % w;
            const int y = i / w;
            for (int attempt = 0; attempt < 50; ++attempt)
            {
                const int k = 2 + static_cast<int>(random() % 5);
                int like = 0;
                bool grows = false;
                for (int d = 0; d < 6; ++d)
                {
                    int nx = 0;
                    int ny = 0;
                    if (!field->get_neighbour(d, x, y, &nx, &ny, false) || kind[nx + w * ny] != k)
                        continue;
                    ++like;
                    // A like neighbour that already has a like neighbour of its own would make three.
                    for (int e = 0; e < 6; ++e)
                    {
                        int mx = 0;
                        int my = 0;
                        if (field->get_neighbour(e, nx, ny, &mx, &my, false) && (mx != x || my != y) &&
                            kind[mx + w * my] == k)
                            grows = true;
                    }
                }
                if (like <= 1 && !grows)
                {
                    kind[static_cast<std::size_t>(i)] = k;
                    break;
                }
            }
            if (kind[static_cast<std::size_t>(i)] == 0)
                kind[static_cast<std::size_t>(i)] = 100 + i; // a kind of its own
        }
        for (int i = 0; i < w * h; ++i)
            field->cells->data[i].kind = kind[static_cast<std::size_t>(i)];
    }

    std::filesystem::path m_folder;
    std::unique_ptr<chain_board::headless_host> m_host;
    config_handle m_level;
    config_handle m_common;
};

void find_possible_chains(benchmark::State& state, int width, int height, fill how)
{
    bench_board board(width, height, how);
    if (!board.field || board.field->cells == nullptr)
    {
        state.SkipWithError("the board was refused");
        return;
    }
    game_field_chain& field = *board.field;
    field.find_possible_chains();
    const int found = field.hint_chains.count;
    const int cells = field.hint_chains.count > 0 ? field.hint_chains.head->value->count / 2 : 0;
    const long before = gAllocations;
    for (auto _ : state)
        field.find_possible_chains();
    state.counters["allocs_per_call"] = static_cast<double>(gAllocations - before) /
                                        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["chains"] = found;
    state.counters["chain_cells"] = cells;
}

} // namespace

BENCHMARK_CAPTURE(find_possible_chains, board_8x16_five_kinds, 8, 16, fill::five_kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_8x16_no_chain, 8, 16, fill::no_chain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_8x16_one_kind, 8, 16, fill::one_kind)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_16x32_five_kinds, 16, 32, fill::five_kinds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_16x32_no_chain, 16, 32, fill::no_chain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_16x32_one_kind, 16, 32, fill::one_kind)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_32x64_five_kinds, 32, 64, fill::five_kinds)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_32x64_no_chain, 32, 64, fill::no_chain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(find_possible_chains, board_32x64_one_kind, 32, 64, fill::one_kind)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
