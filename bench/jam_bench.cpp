// The log jam's costs with 30 logs on a 15 x 30 board, software renderer at 1024 x 768:
//  - one update with every log gliding home. Required: within 0.5 ms.
//  - one draw of the whole field (background, glow, 30 turned logs, the exit). Required: within 5 ms.
//  - the hover test of one pointer move (two triangle tests per log), over 1,000 moves across the board.
//    Required: within 0.1 ms a move.

#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// The draw benchmark paints into a memory image of this size, and pics/bg.png is written at the
// same size.
constexpr int screen_width = 1024;
constexpr int screen_height = 768;
// The board size is written into level.xml, and the log loop steps x across this width two columns
// at a time.
constexpr int board_width = 15;
constexpr int board_height = 30;
// ready() demands exactly this many logs. The loop offers 8 columns (x = 0, 2, …, 14) of 4 rows,
// which is 32 slots, and it stops at 30. Column 14 therefore gets only rows 0 and 7.
constexpr int log_count = 30;

class bench_jam
{
public:
    // m_scratch is built first, so every picture and XML file below is written after it exists.
    // All of them use relative paths.
    bench_jam() : m_scratch("jam_bench")
    {
        // Each log picture is 36 pixels wide and 36 pixels per cell long. That gives 2 cells for
        // log2.png and 3 cells for log3.png, which match log_length_0 and log_length_1 in
        // common.xml.
        write_bench_picture("pics/log2.png", 36, 2 * 36, 0xFF8B4513);
        write_bench_picture("pics/log3.png", 36, 3 * 36, 0xFF7B3503);
        write_bench_hexagon("pics/under.png", 40, 36, 0xFFFFFFFF);
        write_bench_picture("pics/exit.png", 48, 48, 0xFFFFFF00);
        write_bench_picture("pics/bg.png", screen_width, screen_height, 0xFF305040);
        // The order of this array sets the resource names r0 to r4, and resource_qty="5" must
        // agree with the loop bound below.
        const char* pictures[] = {"pics/log2.png", "pics/log3.png", "pics/under.png", "pics/exit.png", "pics/bg.png"};
        std::string resources = "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"5\">";
        for (int i = 0; i < 5; ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the field reads it.
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";
        // Cells of 40 x 36 (steps 60 and 18): the 15 x 30 board fills most of the screen.
        std::ofstream("common.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\"><chain_match kern_w=\"40\" "
               "kern_h=\"36\" gui_establish_npc_id=\"0\"><npc_objects npc_walk_speed=\"0.05\" npc_angle_speed=\"3\"/>"
               "<bricks under_image=\"pics/under.png\"/><target_fx target_fx_step=\"40\" target_fx_delay=\"100\"/>"
               "</chain_match><jam images_qty=\"2\" log_image_0=\"pics/log2.png\" log_length_0=\"2\" "
               "log_image_1=\"pics/log3.png\" log_length_1=\"3\" smooth_log_move_speed=\"0.01\" scores_coeff_n=\"1\"/>"
               "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"0.9\" b=\"0.8\"/></time_of_day></root>\n";
        // log_config_filename points the level at logs.xml, which is written below with logs_qty
        // equal to the number actually placed.
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"5\" bground_img=\"pics/bg.png\" "
               "current_time_of_day=\"0\"><chain_match width=\""
            << board_width << "\" height=\"" << board_height
            << "\" center_sx=\"-450\" center_sy=\"-270\"/><jam gui_npc_cell_x=\"0\" gui_npc_cell_y=\"14\" "
               "exit_point_cell_x=\"14\" exit_point_cell_y=\"14\" exit_point_image=\"pics/exit.png\" "
               "log_config_filename=\"logs.xml\"/></root>\n";
        // Thirty logs in three directions, spread over the board without overlapping.
        std::string logs;
        // placed is both the log_N index and the running count. The type alternates with placed %
        // 2 and the direction cycles with placed % 3. For example, log 5 is type 1 (log3.png) with
        // angle_num 2, at x = 2 in row 7.
        int placed = 0;
        const int rows[] = {0, 7, 15, 22}; // clear of the character's and the exit's half row 14
        for (int x = 0; x < board_width && placed < log_count; x += 2)
            for (int r = 0; r < 4 && placed < log_count; ++r, ++placed)
                logs += "<log_" + std::to_string(placed) + " type=\"" + std::to_string(placed % 2) + "\" cell_x=\"" +
                        std::to_string(x) + "\" cell_y=\"" + std::to_string(rows[r]) + "\" angle_num=\"" +
                        std::to_string(placed % 3) + "\"/>";
        std::ofstream("logs.xml") << "<?xml version=\"1.0\"?>\n<root logs_qty=\"" << placed << "\">" << logs
                                  << "</root>\n";
        // The host clock starts at 1000, and step() advances it by one per update.
        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_jam>(*host, true);
        // One update runs before any benchmark uses the field.
        step();
    }
    // The field is released before the host it was started with. This is the same order the
    // reverse declaration order gives, spelled out.
    ~bench_jam()
    {
        field.reset();
        host.reset();
    }
    // One instance owns the scratch files, the host and the field, so copying is forbidden.
    bench_jam(const bench_jam&) = delete;
    bench_jam& operator=(const bench_jam&) = delete;

    // The clock and the field advance by the same 1.0 on each call.
    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }
    // This is false if the field failed to construct or if it holds other than 30 logs, for
    // example when an entry of logs.xml was not turned into a log.
    [[nodiscard]] bool ready() const { return field->is_constructed() && field->logs.size() == log_count; }

private:
    bench_scratch m_scratch; // first: outlives everything that reads its files

public:
    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_jam> field;

private:
};

void update_thirty_gliding_logs(benchmark::State& state)
{
    // Each benchmark builds its own scratch files, host and field.
    bench_jam jam;
    if (!jam.ready())
    {
        state.SkipWithError("the jam did not build its 30 logs");
        return;
    }
    for (auto _ : state)
    {
        // The offset is set again before every step, so each timed update starts with all 30
        // offsets at 40 rather than at whatever the previous update left.
        for (wooden_log& log : jam.field->logs)
            log.slide_offset = 40.0f;
        jam.step();
    }
    state.SetItemsProcessed(state.iterations());
}

void draw_thirty_logs(benchmark::State& state)
{
    bench_jam jam;
    if (!jam.ready())
    {
        state.SkipWithError("the jam did not build its 30 logs");
        return;
    }
    // A software image of screen size, wrapped by Graphics, is the draw target.
    Kest::MemoryImage screen(nullptr);
    screen.Create(screen_width, screen_height);
    Kest::Graphics g(&screen);
    // One highlighted log keeps the glow drawing in the timed path.
    jam.field->logs[3].highlighted = true;
    for (auto _ : state)
        jam.field->draw(&g);
    state.SetItemsProcessed(state.iterations());
}

void hover_thousand_moves(benchmark::State& state)
{
    bench_jam jam;
    if (!jam.ready())
    {
        state.SkipWithError("the jam did not build its 30 logs");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            // A walk over the board in field space (x -1..1, y 0.75..-0.75).
            const float x = -0.9f + 1.8f * static_cast<float>((i * 37) % 1000) / 1000.0f;
            const float y = 0.7f - 1.4f * static_cast<float>((i * 61) % 1000) / 1000.0f;
            jam.field->mouse_move(x, y);
        }
    // Items count pointer moves, so the reported time per item is the figure to hold against 0.1
    // ms.
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// Each benchmark gets the unit its budget is stated in.
BENCHMARK(update_thirty_gliding_logs)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_thirty_logs)->Unit(benchmark::kMillisecond);
BENCHMARK(hover_thousand_moves)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
