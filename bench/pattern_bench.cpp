// The pattern board's costs on a 15 x 30 board with target glows and brick lightmaps, software renderer:
//  - one update in play while pairs of bricks keep sliding. Required: within 1 ms.
//  - one draw of the whole field into a screen-sized picture. Required: within 5 ms.
//  - a hover (the pick-mask hit test over the board) at a brick's centre, and a click there. Required:
//    within 0.1 ms each; the benchmark runs them 1,000 times a round.

#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr int board_w = 15;
constexpr int board_h = 30;

// A 15 x 30 level (kern 40 x 36: the board fills most of the screen), six kinds with lightmaps, every third
// cell a target, its common file and pictures in a temporary folder.
class bench_board
{
    bench_scratch m_scratch{"pattern_bench"}; // first: outlives everything that reads its files

public:
    bench_board()
    {

        std::vector<std::string> pictures;
        const auto picture = [&](const std::string& name, int w, int h, std::uint32_t colour)
        {
            write_bench_picture(name, w, h, colour);
            pictures.push_back(name);
        };
        const std::uint32_t colours[] = {0xFF606060, 0xFF303030, 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020};
        std::string bricks = "<bricks qty=\"6\" under_image=\"pics/under.png\" stone_image=\"pics/stone.png\">";
        for (int k = 0; k < 6; ++k)
        {
            const std::string n = std::to_string(k);
            picture("pics/brick_" + n + ".png", 36, 36, colours[k]);
            picture("pics/light_" + n + ".png", 48, 48, 0x60FFFFFF);
            bricks += "<brick_" + n + " image=\"pics/brick_" + n + ".png\" lightmap_image=\"pics/light_" + n +
                      ".png\" weight_pname=\"w" + n + "\" orientation_mode=\"0\"/>";
        }
        bricks += "</bricks>";
        picture("pics/under.png", 40, 36, 0xFFFFFFFF);
        picture("pics/stone.png", 36, 36, 0xFF806040);
        picture("pics/glow.png", 48, 48, 0xC0FFFFFF);
        picture("pics/exit.png", 64, 64, 0xFFFFFF00);
        picture("pics/npc.png", 48, 48, 0xFFC04040);
        picture("pics/bg.png", screen_width, screen_height, 0xFF406080);
        std::vector<std::uint32_t> preset(board_w * board_h, 0xFF000000);
        for (std::size_t i = 0; i < preset.size(); i += 3)
            preset[i] = 0xFF030000;
        auto map = ImageLib::Image::Create(board_w, board_h);
        for (std::size_t i = 0; i < preset.size(); ++i)
            map->GetBits()[i] = preset[i];
        ImageLib::WritePNG("pics/preset.png", *map);
        pictures.push_back("pics/preset.png");

        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(pictures.size()) + "\">";
        for (std::size_t i = 0; i < pictures.size(); ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\" rows=\"1\" cols=\"1\"/>";
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        const std::string kind = "image=\"pics/npc.png\" image_cast=\"pics/npc.png\"";
        std::ofstream("common.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                                    << "<chain_match kern_w=\"40\" kern_h=\"36\" gui_establish_npc_id=\"0\" "
                                       "autohint_image=\"pics/glow.png\">"
                                    << bricks
                                    << "<npc_objects npc_walk_speed=\"1\" npc_angle_speed=\"30\" "
                                       "npc_idle_rand_delay=\"300\"><npc_0 "
                                    << kind
                                    << "/></npc_objects></chain_match>"
                                       "<pattern brick_exchange_speed=\"2\" brick_scale_speed=\"0.05\" "
                                       "brick_busy_alpha_speed=\"0.03\" match_fx_alpha=\"160\" match_fx_speed=\"0.05\" "
                                       "match_fx_phase_max=\"6.28\" collect_fx_time_mid=\"400\"/>"
                                       "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" b=\"1\" "
                                       "lightmaps_alpha=\"0\"/></time_of_day></root>\n";
        std::ofstream("level.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"8\" "
                                      "lose_time=\"0\" bground_img=\"pics/bg.png\" current_time_of_day=\"0\">"
                                      "<chain_match width=\"15\" height=\"30\" center_sx=\"-450\" center_sy=\"-280\" "
                                      "preset_map=\"pics/preset.png\"><brick_weight w2=\"10\" w3=\"10\" w4=\"10\" "
                                      "w5=\"10\"/><npc qty=\"1\"><npc_0 id=\"0\" x=\"40\" y=\"700\"/></npc>"
                                      "</chain_match><pattern brick_collect_image_num=\"2\" exit_point_x=\"40\" "
                                      "exit_point_y=\"60\" exit_point_image=\"pics/exit.png\"/></root>\n";
        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_pattern>(*host, true);
        // In place, grown in and the hero walked in.
        for (int i = 0; i < 200; ++i)
            step();
    }
    ~bench_board()
    {
        field.reset();
        host.reset();
    }
    bench_board(const bench_board&) = delete;
    bench_board& operator=(const bench_board&) = delete;

    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }
    [[nodiscard]] bool ready() const
    {
        return field->is_constructed() && field->established && field->input_gate_open() &&
               field->cells.size() == static_cast<std::size_t>(board_w * board_h);
    }
    // The cell's centre in field space, as the game passes the pointer.
    [[nodiscard]] float field_x(int index) const
    {
        return 2.0f * std::round(field->cells[static_cast<std::size_t>(index)].x) / screen_width - 1.0f;
    }
    [[nodiscard]] float field_y(int index) const
    {
        return 0.75f - 1.5f * std::round(field->cells[static_cast<std::size_t>(index)].y) / screen_height;
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_pattern> field;

private:
};

// Each round starts one more exchange of two neighbours somewhere on the board, so that a few pairs slide.
void update_board_with_slides(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come into play");
        return;
    }
    const int count = board_w * board_h;
    int next = 0;
    for (auto _ : state)
    {
        const int a = next % (count - board_w);
        board.field->exchange(a, a + board_w);
        next += 37;
        board.step();
    }
    state.SetItemsProcessed(state.iterations());
}

void draw_board_software(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come into play");
        return;
    }
    Kest::MemoryImage screen(nullptr);
    screen.Create(screen_width, screen_height);
    Kest::Graphics g(&screen);
    board.field->exchange(100, 115);
    board.field->select_cell(3, 12);
    for (auto _ : state)
    {
        board.field->draw(&g);
        benchmark::DoNotOptimize(screen.GetBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// 1,000 hovers and clicks a round over cells spread across the board; the time per item is one hover with
// one click.
void hover_and_click(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come into play");
        return;
    }
    const int count = board_w * board_h;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const int cell = (i * 97) % count;
            const float x = board.field_x(cell);
            const float y = board.field_y(cell);
            board.field->mouse_move(x, y);
            board.field->mouse_down(x, y, 0, 1);
            board.field->mouse_up(x, y, 0, 1);
        }
        // The exchanges the clicks made slide home before the next round.
        for (int i = 0; i < 60; ++i)
            board.step();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

BENCHMARK(update_board_with_slides)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_board_software)->Unit(benchmark::kMillisecond);
BENCHMARK(hover_and_click)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
