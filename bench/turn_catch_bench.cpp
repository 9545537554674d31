// The turn catch's costs through the software renderer:
//  - the escape search from the middle of a 30 x 60 board (every border cell closed, so about 170 rim cells)
//    with 200 obstacles dealt at random, and with an almost closed ring of obstacles round the creature, whose
//    single gap every line has to walk the ring's outside to find. Required: within 5 ms (once a turn);
//  - one update of a 20 x 40 board while the creature walks a step and 200 obstacles fade in. Required: within
//    0.5 ms;
//  - one draw of that board (stones, obstacles over their shapes, the rim's glow, a hovered cell, the
//    characters). Required: within 5 ms.
// On a loaded machine the times grow several fold (compare chain_draw_bench there).

#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr int random_obstacles = 200;

// A w x h board whose border cells are closed (two half rows at the top and bottom), a stone every 37th
// playing cell, the creature in the middle and 200 obstacles dealt by the field's own start; cells of
// kern_w x kern_h pixels.
class bench_board
{
    bench_scratch m_folder{"turn_catch_bench"}; // made first, gone last

public:
    bench_board(int w, int h, int kern_w, int kern_h)
    {
        write_bench_hexagon("content/pics/shape.png", kern_w, kern_h, 0xFFFFFFFF);
        write_bench_picture("content/pics/obstacle.png", kern_w - 4, kern_h - 4, 0xFF406020);
        write_bench_picture("content/pics/stone.png", kern_w - 4, kern_h - 4, 0xFF808080);
        write_bench_picture("content/pics/glow.png", kern_w, kern_h, 0x80FFFFFF);
        write_bench_picture("content/pics/body.png", 48, 48, 0xFFC04040);
        write_bench_picture("content/pics/exit.png", 48, 48, 0xFFFFFF00);
        write_bench_picture("content/pics/bg.png", screen_width, screen_height, 0xFF305040);
        auto bricks = ImageLib::Image::Create(w, h);
        auto stones = ImageLib::Image::Create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool closed = x == 0 || x == w - 1 || y <= 1 || y >= h - 2;
                bricks->GetBits()[y * w + x] = closed ? 0xFF000000u : 0xFFFFFFFFu;
                stones->GetBits()[y * w + x] = !closed && (x + w * y) % 37 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
            }
        ImageLib::WritePNG("content/pics/bricks.png", *bricks);
        ImageLib::WritePNG("content/pics/stones.png", *stones);
        const char* const pictures[] = {
            "content/pics/shape.png", "content/pics/obstacle.png", "content/pics/stone.png",
            "content/pics/glow.png",  "content/pics/body.png",     "content/pics/exit.png",
            "content/pics/bg.png",    "content/pics/bricks.png",   "content/pics/stones.png"};
        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        for (std::size_t i = 0; i < std::size(pictures); ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        std::ofstream("common.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\"><chain_match kern_w=\"" << kern_w
            << "\" kern_h=\"" << kern_h
            << "\" gui_establish_npc_id=\"0\" autohint_image=\"content/pics/glow.png\"><bricks "
               "under_image=\"content/pics/shape.png\" stone_image=\"content/pics/stone.png\"/><npc_objects "
               "npc_walk_speed=\"0.05\" npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\"><npc_0 "
               "image=\"content/pics/body.png\" image_shadow=\"content/pics/body.png\"/><npc_1 "
               "image=\"content/pics/body.png\" image_walk=\"content/pics/body.png\"/></npc_objects></chain_match>"
               "<turn_catch edge_phase_shift_max=\"3\" obstacle_image=\"content/pics/obstacle.png\" "
               "obstacle_alpha_speed=\"0.0001\" edge_fx_alpha_speed=\"0.05\" obstacle_under_r=\"40\" "
               "obstacle_under_g=\"30\" obstacle_under_b=\"20\" obstacle_under_a=\"200\"/><time_of_day qty=\"1\" "
               "tod_speed=\"0.01\"><t_0 r=\"1\" g=\"0.9\" b=\"0.8\" lightmaps_alpha=\"0\"/></time_of_day></root>\n";
        const float step_x = 1.5f * static_cast<float>(kern_w);
        const float step_y = 0.5f * static_cast<float>(kern_h);
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"11\" lose_time=\"0\" "
               "bground_img=\"content/pics/bg.png\" current_time_of_day=\"0\"><chain_match width=\""
            << w << "\" height=\"" << h << "\" center_sx=\"" << static_cast<int>(-step_x * static_cast<float>(w) / 2.0f)
            << "\" center_sy=\"" << static_cast<int>(-step_y * static_cast<float>(h) / 2.0f)
            << "\" brick_map=\"content/pics/bricks.png\" stone_map=\"content/pics/stones.png\"><npc qty=\"2\">"
               "<npc_0 id=\"0\" x=\"60\" y=\"700\"/><npc_1 id=\"1\" x=\"500\" y=\"400\"/></npc></chain_match>"
               "<turn_catch npc_catch_index=\"1\" npc_catch_x=\""
            << w / 2 << "\" npc_catch_y=\"" << h / 2 << "\" level_restart_delay=\"200\" "
            << "level_restart_dialog_id=\"-1\" gen_random_obstacle_at_start_qty=\"" << random_obstacles
            << "\" exit_point_image=\"content/pics/exit.png\" exit_point_x=\"960\" exit_point_y=\"700\"/></root>\n";

        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_turn_catch>(*host, true);
        for (int i = 0; i < 20; ++i)
            step();
        screen.Create(screen_width, screen_height);
        screen.ForceAlphaFlags(false, false); // opaque, as the display's screen image is
    }
    ~bench_board()
    {
        field.reset();
        host.reset();
    }
    bench_board(const bench_board&) = delete;
    bench_board& operator=(const bench_board&) = delete;

    [[nodiscard]] int obstacles() const
    {
        int count = 0;
        for (const brick_tc& c : field->cells)
            count += c.obstacle;
        return count;
    }
    [[nodiscard]] bool ready() const
    {
        return field->is_constructed() && field->established && obstacles() == random_obstacles &&
               field->catch_index_valid();
    }
    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_turn_catch> field;
    Kest::MemoryImage screen{nullptr};

private:
};

void search_thirty_by_sixty_with_random_obstacles(benchmark::State& state)
{
    bench_board board(30, 60, 22, 24);
    if (!board.ready())
    {
        state.SkipWithError("the board did not deal its 200 obstacles");
        return;
    }
    game_field_turn_catch& field = *board.field;
    for (auto _ : state)
        field.find_escape_paths(field.catch_x, field.catch_y);
    state.counters["paths"] = static_cast<double>(field.escape_paths.size());
}

void search_thirty_by_sixty_in_an_almost_closed_ring(benchmark::State& state)
{
    bench_board board(30, 60, 22, 24);
    if (!board.ready())
    {
        state.SkipWithError("the board did not deal its 200 obstacles");
        return;
    }
    game_field_turn_catch& field = *board.field;
    // A band of obstacles a cell and a half thick, eight cells out, with a gap one cell wide on the right.
    const brick_tc& middle = field.cell(field.catch_x, field.catch_y);
    const float radius = 8.0f * field.step_y * 2.0f;
    const float band = 1.6f * field.step_y * 2.0f;
    for (brick_tc& c : field.cells)
    {
        c.obstacle = 0;
        const float dx = c.centre_x - middle.centre_x;
        const float dy = c.centre_y - middle.centre_y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        const bool gap = dx > 0.0f && std::fabs(dy) < 1.5f * field.step_y;
        c.obstacle = !c.blocked() && std::fabs(distance - radius) < band / 2.0f && !gap ? 1 : 0;
    }
    for (auto _ : state)
        field.find_escape_paths(field.catch_x, field.catch_y);
    state.counters["paths"] = static_cast<double>(field.escape_paths.size());
}

// The creature walks one cell (after a click, the turn's search included in the set-up) and every obstacle
// fades in anew.
void update_twenty_by_forty_while_the_creature_walks(benchmark::State& state)
{
    bench_board board(20, 40, 32, 36);
    if (!board.ready())
    {
        state.SkipWithError("the board did not deal its 200 obstacles");
        return;
    }
    game_field_turn_catch& field = *board.field;
    minigame_npc& creature = field.npcs[static_cast<std::size_t>(field.catch_npc_index)];
    for (auto _ : state)
    {
        state.PauseTiming();
        if (creature.walk_progress < 0.01f)
        {
            field.place_catch_npc(field.catch_x, field.catch_y - 2, true);
            if (field.catch_y < 6)
                field.place_catch_npc(field.catch_x, field.height / 2, false);
            for (brick_tc& c : field.cells)
                c.obstacle_alpha = 0.0f;
        }
        state.ResumeTiming();
        board.step();
    }
}

void draw_twenty_by_forty(benchmark::State& state)
{
    bench_board board(20, 40, 32, 36);
    if (!board.ready())
    {
        state.SkipWithError("the board did not deal its 200 obstacles");
        return;
    }
    game_field_turn_catch& field = *board.field;
    const brick_tc& hovered = field.cell(field.catch_x - 2, field.catch_y);
    field.mouse_move(2.0f * (hovered.centre_x + field.board_x) / screen_width - 1.0f,
                     0.75f - 1.5f * (hovered.centre_y + field.board_y) / screen_height);
    Kest::Graphics g(&board.screen);
    for (auto _ : state)
        field.draw(&g);
}

} // namespace

BENCHMARK(search_thirty_by_sixty_with_random_obstacles)->Unit(benchmark::kMillisecond);
BENCHMARK(search_thirty_by_sixty_in_an_almost_closed_ring)->Unit(benchmark::kMillisecond);
BENCHMARK(update_twenty_by_forty_while_the_creature_walks)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_twenty_by_forty)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
