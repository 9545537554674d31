// The composition field's costs on a 60-piece board (6 cells across, 10 half rows) with the hint overlay
// held on screen, through the software renderer:
//  - one update in play (slides, hint, the characters). Required: within 0.5 ms;
//  - one draw of the whole screen (pieces, the dimming and the hinted piece, the HUD). Required: within 5 ms;
//  - one pointer move over the board (the hover scan under the hit mask), 1000 of them over every cell in
//    turn. Required: within 0.1 ms each.
// Allocations per update and per hover are reported too (counted at malloc). On a loaded machine the times
// grow several fold (compare chain_draw_bench there).

#include "bench/bench_alloc_count.hpp"
#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr int board_w = 6;
constexpr int board_h = 10;
constexpr int pieces = board_w * board_h;
constexpr int hovers = 1000;

// The level, its common file, 60 pieces and the maps in a temporary folder; the field built, in place, past
// its gate and showing a hint that holds.
class bench_board
{
    bench_scratch m_folder{"composition_bench"}; // made first, gone last

public:
    bench_board()
    {
        for (int m = 0; m < pieces; ++m)
            write_bench_picture("content/pieces/p_" + std::to_string(m) + ".png", 64, 56,
                                0xFF000000u | static_cast<std::uint32_t>(m * 4) << 16 | 0x8060u);
        write_bench_picture("content/pics/under.png", 64, 56, 0xFFFFFFFF);
        write_bench_picture("content/pics/body.png", 48, 48, 0xFFC04040);
        write_bench_picture("content/pics/marker.png", 64, 56, 0x40FFFFFF);
        write_bench_picture("content/pics/bg.png", screen_width, screen_height, 0xFF406080);
        auto preset = ImageLib::Image::Create(board_w, board_h);
        for (int i = 0; i < pieces; ++i)
            preset->GetBits()[i] = 0xFF000000u | static_cast<std::uint32_t>(i + 1) << 16;
        ImageLib::WritePNG("content/pics/preset.png", *preset);
        const char* const pictures[] = {"content/pics/under.png", "content/pics/body.png", "content/pics/marker.png",
                                        "content/pics/bg.png", "content/pics/preset.png"};
        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        for (std::size_t i = 0; i < std::size(pictures); ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        std::ofstream("common.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\"><chain_match "
               "gui_establish_npc_id=\"0\" autohint_image=\"content/pics/marker.png\"><npc_objects "
               "npc_walk_speed=\"0.5\" npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\"><npc_0 "
               "image=\"content/pics/body.png\"/></npc_objects><bricks under_image=\"content/pics/under.png\"/>"
               "</chain_match><pattern brick_exchange_speed=\"6\"/><composition hint_perc_speed=\"0.02\" "
               "hint_show_pause=\"100000000\"/><time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"0.9\" "
               "b=\"0.8\" lightmaps_alpha=\"0\"/></time_of_day></root>\n";
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"10\" lose_time=\"0\" "
               "bground_img=\"content/pics/bg.png\" current_time_of_day=\"0\"><chain_match width=\""
            << board_w << "\" height=\"" << board_h
            << "\" center_sx=\"-300\" center_sy=\"-200\" preset_map=\"content/pics/preset.png\"><npc qty=\"1\">"
               "<npc_0 id=\"0\" x=\"100\" y=\"600\"/></npc></chain_match><composition kern_w=\"64\" kern_h=\"56\" "
               "puzzle_pieces_qty=\""
            << pieces
            << "\" puzzle_piece_prefix=\"content/pieces/p_\" exit_point_x=\"900\" exit_point_y=\"600\"/></root>\n";

        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_composition>(*host, true);
        for (int i = 0; i < 50 && !(field->established && field->lead_finished_paths()); ++i)
            step();
        field->show_hint(0);
        for (int i = 0; i < 100; ++i)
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

    [[nodiscard]] bool ready() const
    {
        return field->is_constructed() && field->lead_finished_paths() && field->hint_level >= 1.0f &&
               field->piece_images.size() == static_cast<std::size_t>(pieces) && field->piece_images.back() != nullptr;
    }
    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_composition> field;
    Kest::MemoryImage screen{nullptr};

private:
};

// Field space of a screen pixel, as the game hands the pointer over.
float field_x(float x)
{
    return 2.0f * x / screen_width - 1.0f;
}
float field_y(float y)
{
    return 0.75f - 1.5f * y / screen_height;
}

void update_sixty_pieces_with_the_hint(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come up with its pieces and the hint");
        return;
    }
    // Keep two pieces sliding so the slide pass runs too.
    long turn = 0;
    const long before = gAllocations;
    for (auto _ : state)
    {
        if (!board.field->piece_moving)
        {
            const int a = static_cast<int>(turn++ % (pieces - board_w));
            board.field->exchange_pieces(a, a + board_w);
        }
        board.step();
    }
    state.counters["allocations_per_update"] =
        static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations());
}

void draw_sixty_pieces_with_the_hint(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come up with its pieces and the hint");
        return;
    }
    Kest::Graphics g(&board.screen);
    for (auto _ : state)
        board.field->draw(&g);
}

void thousand_hovers(benchmark::State& state)
{
    bench_board board;
    if (!board.ready())
    {
        state.SkipWithError("the board did not come up with its pieces and the hint");
        return;
    }
    const long before = gAllocations;
    for (auto _ : state)
        for (int i = 0; i < hovers; ++i)
        {
            // The last cell in index order is the worst case of the scan.
            const brick_composition& c = board.field->cells[static_cast<std::size_t>(pieces - 1 - i % pieces)];
            board.field->mouse_move(field_x(c.x + 3.0f), field_y(c.y));
        }
    state.counters["allocations_per_hover"] =
        static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations() * hovers);
    state.counters["seconds_per_hover"] = benchmark::Counter(static_cast<double>(state.iterations() * hovers),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(update_sixty_pieces_with_the_hint)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_sixty_pieces_with_the_hint)->Unit(benchmark::kMillisecond);
BENCHMARK(thousand_hovers)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
