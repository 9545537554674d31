// The chain board's per-step costs on the largest board a level may have (32 x 64 = 2048 cells, fitted to
// the 1024 x 768 screen):
//  - one board update while a full board wave and a refill cascade run: every cell falling in, gaps walking
//    up, the possible chains searched in every update. Required: within 2 ms (a fifth of the 10 ms step).
//  - one pointer move while a chain through the player's character is dragged: the move onto a brick of
//    another kind asks the path search whether a chain of three starts there (up to seven searches), the
//    move back onto the character cuts the chain again. Required: within 0.2 ms per move.

#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace
{

constexpr int board_width = 32;
constexpr int board_height = 64;

// The board in a temporary folder, placed and at rest, with a hit mask filling each cell's box.
class bench_board
{
public:
    bench_board()
    {
        m_folder = std::filesystem::temp_directory_path() / "chain_loop_bench";
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        SetCodingFlag(true);
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        // kern 20 x 22: columns 30 pixels apart, half rows 11.
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"3\"><chain_match width=\""
            << board_width << "\" height=\"" << board_height
            << "\" center_sx=\"-480\" center_sy=\"-352\" fall_dir=\"3\"><brick_weight k2=\"10\" k3=\"10\" k4=\"10\" "
               "k5=\"10\" k6=\"10\"/></chain_match></root>\n";
        std::ofstream("common.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><chain_match kern_w=\"20\" kern_h=\"22\" "
               "gui_establish_npc_id=\"0\" nmm_action_activate_delay=\"150\" autohint_show_after_time=\"80\" "
               "autohint_show_time=\"30\" long_chain_treshold=\"5\"><bricks qty=\"7\" fall_speed=\"4\" "
               "fall_shift=\"22\" brick_match_delay=\"15\" brick_score=\"10\" brick_walk_speed=\"0.2\">"
               "<brick_2 weight_pname=\"k2\"/><brick_3 weight_pname=\"k3\"/><brick_4 weight_pname=\"k4\"/>"
               "<brick_5 weight_pname=\"k5\"/><brick_6 weight_pname=\"k6\"/></bricks>"
               "<refill_fx brick_time=\"30\" wave_interval=\"4\" stage_interval=\"10\" overbright=\"0.8\" "
               "overbright_start_perc=\"0.5\" overscale=\"1.15\" outscale=\"0.2\"/></chain_match></root>\n";
        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        m_level.open("level.xml");
        m_common.open("common.xml");
        field = std::make_unique<game_field_chain>(nullptr, &m_level, &m_common, true, host.get());
        if (field->cells == nullptr)
            return;
        field->under_mask = new (counted_malloc(sizeof(kx::g_array<unsigned char>))) kx::g_array<unsigned char>();
        field->under_mask_w = 16;
        field->under_mask_h = 10;
        for (int i = 0; i < field->under_mask_w * field->under_mask_h; ++i)
            g_array_append(*field->under_mask, static_cast<unsigned char>(1));
        std::mt19937 random(7);
        for (int i = 0; i < field->cells->count; ++i)
        {
            brick_cm& cell = field->cells->data[i];
            cell.kind = 2 + static_cast<int>(random() % 5);
            cell.scale_x = cell.scale_y = 1.0f;
        }
        field->established = true;
    }
    ~bench_board()
    {
        field.reset();
        host.reset();
        RandomQ::DestroyRandomDriver();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    bench_board(const bench_board&) = delete;
    bench_board& operator=(const bench_board&) = delete;

    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }
    [[nodiscard]] bool busy() const
    {
        for (int i = 0; i < field->cells->count; ++i)
        {
            const brick_cm& cell = field->cells->data[i];
            if (cell.falling != 0 || cell.destroy_pending != 0 || cell.path->count > 0)
                return true;
        }
        return false;
    }
    // The pointer over a cell's centre, in field space.
    void hover(int x, int y)
    {
        const brick_cm& cell = field->cell_at(x, y);
        field->mouse_move(2.0f * cell.base_x / 1024.0f - 1.0f, 0.75f - 1.5f * cell.base_y / 768.0f);
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_chain> field;

private:
    std::filesystem::path m_folder;
    config_handle m_level;
    config_handle m_common;
};

// A wave over the whole board, then inner bricks knocked out every few updates so that walks keep running;
// a fresh wave whenever the board has come to rest.
void update_during_wave_and_refill(benchmark::State& state)
{
    bench_board board;
    if (board.field->cells == nullptr)
    {
        state.SkipWithError("the board was refused");
        return;
    }
    std::mt19937 random(11);
    long updates = 0;
    for (auto _ : state)
    {
        if (!board.busy())
        {
            state.PauseTiming();
            board.field->start_board_wave(true, false);
            state.ResumeTiming();
        }
        if (updates % 8 == 0)
            for (int k = 0; k < 6; ++k)
                board.field->destroy_brick(1 + static_cast<int>(random() % (board_width - 2)),
                                           2 + static_cast<int>(random() % (board_height - 4)), false, 0.0f);
        board.step();
        ++updates;
    }
    state.SetItemsProcessed(state.iterations());
}

// A chain of three bricks of kind 2 led onto the player's character; the rest of the board is one other kind,
// so every move onto it asks the path search, which finds like bricks all around.
void pointer_move_past_the_character(benchmark::State& state)
{
    bench_board board;
    game_field_chain& field = *board.field;
    if (field.cells == nullptr)
    {
        state.SkipWithError("the board was refused");
        return;
    }
    for (int i = 0; i < field.cells->count; ++i)
        field.cells->data[i].kind = 3;
    // (10, 20) -> (10, 22) -> (10, 24) bricks of kind 2, the character on (10, 26), a candidate below it.
    for (int y : {20, 22, 24})
        field.cell_at(10, y).kind = 2;
    brick_cm& player = field.cell_at(10, 26);
    player.kind = 1;
    player.npc = field.player_npc_id;
    const float press_x = 2.0f * field.cell_at(10, 20).base_x / 1024.0f - 1.0f;
    const float press_y = 0.75f - 1.5f * field.cell_at(10, 20).base_y / 768.0f;
    field.mouse_down(press_x, press_y, 0, 1);
    for (int y : {20, 22, 24, 26})
        board.hover(10, y);
    if (field.chain->count != 8)
    {
        state.SkipWithError("the chain did not reach the character");
        return;
    }
    for (auto _ : state)
    {
        board.hover(10, 28); // another kind: joins only after the search
        board.hover(10, 26); // back onto the character: the chain is cut there
    }
    state.SetItemsProcessed(2 * state.iterations());
    state.counters["us_per_move"] = benchmark::Counter(static_cast<double>(2 * state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(update_during_wave_and_refill)->Unit(benchmark::kMicrosecond);
BENCHMARK(pointer_move_past_the_character)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
