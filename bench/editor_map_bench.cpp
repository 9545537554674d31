// The level editor's chain map page on a 32 x 64 board: saving it (five cell maps written as PNG files
// through the staged writer, then the level file) and drawing it into a 1024 x 768 memory image with the
// small font, every kind of cell on the board. Pictures are the game's sizes (64 x 56 cells, a 3-cel lock);
// bricks unturned, as the game's are (locks on them unturned too, stones never turn).
// Required: the save within 50 ms, the draw within 5 ms.

#include "bench/bench_scratch.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/app.hpp"
#include "platform/display.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Builds, once, inside the folder bench_scratch makes before the constructor body runs, the
// pictures, resource list, bonus and common files and a 32 x 64 level with five maps. It then
// starts the app on the null display, opens level 0 in the editor's map page, and sets flags on
// each cell from its index modulo small primes, so every kind of cell appears. Both benchmarks
// share that page through Content() and skip when MapInit reported failure. The save benchmark
// writes the maps and the level file ten times; the draw benchmark renders the page into a 1024 x
// 768 canvas with the pointer at the screen's centre.
constexpr int kWidth = 32;
constexpr int kHeight = 64;
// Eight brick kinds, each with its own picture and a weight name k0 to k7, every weight 10.
constexpr int kKinds = 8;

void Write(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

// A content folder of its own in the temporary folder, made once; the program stays in it.
class MapContent
{
public:
    MapContent() : scratch("pw_editor_map_bench")
    {
        std::filesystem::create_directories("content/font");
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_CONTENT_DIR) + "/font/" + file,
                                       std::string("content/font/") + file,
                                       std::filesystem::copy_options::overwrite_existing);
        Write("content/game_app.xml", "<?xml version=\"1.0\"?>\n<root mProdName=\"Bench\" mRegKey=\"Bench\" "
                                      "mWidth=\"1024\" mHeight=\"768\"/>\n");
        std::vector<std::string> pictures;
        // Every picture is 56 pixels high, as a cell is; each name is recorded so the resource
        // list below covers it.
        const auto picture = [&](const std::string& name, int width, std::uint32_t colour)
        {
            write_bench_picture(name, width, 56, colour);
            pictures.push_back(name);
        };
        std::string bricks;
        std::string weights;
        for (int k = 0; k < kKinds; ++k)
        {
            const std::string name = "content/texture/bench/brick_" + std::to_string(k) + ".png";
            // The colour steps by kind: kind 0 gives 0xFF203040 and kind 1 gives 0xFF406080.
            picture(name, 64, 0xFF000000u | (0x203040u * static_cast<std::uint32_t>(k + 1)));
            bricks += "<brick_" + std::to_string(k) + " image=\"" + name + "\" weight_pname=\"k" + std::to_string(k) +
                      "\" orientation_mode=\"0\"/>";
            weights += " k" + std::to_string(k) + "=\"10\"";
        }
        for (const char* name : {"under", "stone", "bonus", "item", "npc"})
            picture(std::string("content/texture/bench/") + name + ".png", 64, 0xFFC0C0C0u);
        // 192 wide holds three 64-pixel cels; its resource entry gets cols="3" below.
        picture("content/texture/bench/lock.png", 192, 0xFF806040u);
        std::string maps;
        // Each map is a 32 x 64 picture of one colour, listed under the level's which_map
        // attribute, for example brick_map.
        for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        {
            const std::string name = std::string("content/level/maps/bench_") + which + ".png";
            write_bench_picture(name, kWidth, kHeight, 0xFFFFFF00u);
            pictures.push_back(name);
            maps += std::string(" ") + which + "_map=\"" + name + "\"";
        }
        std::string entries;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            entries += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"" +
                       (pictures[i].find("lock") != std::string::npos ? " cols=\"3\"" : "") + "/>";
        Write("content/resources.xml", "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" +
                                           std::to_string(pictures.size()) + "\">" + entries + "</on_demand></root>\n");
        const std::string b = "content/texture/bench/";
        Write("content/level/bonus.xml", "<?xml version=\"1.0\"?>\n<root qty=\"2\"><b0 image_0=\"" + b +
                                             "bonus.png\"/><b1 image_0=\"" + b + "bonus.png\"/></root>\n");
        Write("content/level/common.xml",
              "<?xml version=\"1.0\"?>\n<root><chain_match kern_w=\"64\" kern_h=\"56\" "
              "bonus_config=\"content/level/bonus.xml\"><bricks qty=\"" +
                  std::to_string(kKinds) + "\" under_image=\"" + b + "under.png\" stone_image=\"" + b +
                  "stone.png\" chained_image=\"" + b + "lock.png\">" + bricks +
                  "</bricks><spec_objects qty=\"1\"><spec_obj_0 image=\"" + b +
                  "item.png\" image_sx=\"0\" image_sy=\"-4\"/></spec_objects><npc_objects qty=\"1\"><npc_0 image=\"" +
                  b + "npc.png\"/></npc_objects></chain_match></root>\n");
        // The level's width and height come from the same constants as the maps, so the board and
        // the five map pictures match in size. Its single character stands at 15, 30 with a
        // two-point path to 15, 32.
        Write("content/level/level_000.xml",
              "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\" track=\"\" m_next_level=\"\" m_prev_level=\"\" "
              "m_last_level=\"0\" bground_img=\"\" current_time_of_day=\"0\" m_perc_start=\"0\" m_perc_end=\"0.1\">"
              "<chain_match width=\"" +
                  std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
                  "\" center_sx=\"-1536\" center_sy=\"-600\" gui_establish_sx=\"0\" gui_establish_sy=\"0\" "
                  "fall_dir=\"3\" core_whirlwind_switch_charge=\"50\"" +
                  maps + "><brick_weight" + weights +
                  "/><npc qty=\"1\"><npc_0 x=\"15\" y=\"30\" id=\"0\"><path qty=\"1\"><path_0 qty=\"2\" x0=\"15\" "
                  "y0=\"30\" x1=\"15\" y1=\"32\"/></path></npc_0></npc></chain_match></root>\n");

        Platform::UseNullDisplay();
        app = std::make_unique<Kest::app>(Kest::display_facts{});
        app->Init();
        app->LoadResourcesInMainThread();
        editor = std::make_unique<Editor>(app.get());
        editor_map_page& page = editor->MapPage();
        // The result of MapInit is kept; both benchmarks check it before touching the page.
        opened = page.MapInit(0);
        // Every kind of cell on the board, spread over it.
        for (std::size_t i = 0; i < page.map_cells.size(); ++i)
        {
            editor_fake_brick& cell = page.map_cells[i];
            cell.disabled = i % 17 == 0;
            cell.partly_disabled = i % 13 == 0;
            cell.stone = i % 11 == 0;
            cell.lock = static_cast<int>(i % 7 == 0 ? 1 + i % 3 : 0);
            cell.preset = i % 5 == 0;
            // -1 marks a cell without a bonus; 1 names the second entry of the two-entry bonus
            // file.
            cell.bonus = i % 19 == 0 ? 1 : -1;
            if (i % 23 == 0)
            {
                cell.kind = 0;
                cell.spec_item = 0;
            }
        }
        // The pointer sits at the centre of the 1024 x 768 screen, so hover drawing is part of
        // every timed draw.
        page.MapMouseMove(512, 384);
    }

    // Declared first, so the scratch folder exists before the other members and is removed after
    // the editor and app are destroyed.
    bench_scratch scratch;
    std::unique_ptr<Kest::app> app;
    std::unique_ptr<Editor> editor;
    bool opened = false;
};

MapContent& Content()
{
    // Built on the first call and shared by both benchmarks; the content is made only once.
    static MapContent content;
    return content;
}

void BM_ChainMapPageSave(benchmark::State& state)
{
    editor_map_page& page = Content().editor->MapPage();
    if (!Content().opened)
    {
        state.SkipWithError("the bench's level did not open");
        return;
    }
    // Each iteration overwrites the same five map files and the level file.
    for (auto _ : state)
        page.MapSave();
    // The reported count comes from the page itself: 2048 when it holds one cell per square of the
    // 32 x 64 board.
    state.counters["cells"] = static_cast<double>(page.map_cells.size());
}
BENCHMARK(BM_ChainMapPageSave)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ChainMapPageDraw(benchmark::State& state)
{
    editor_map_page& page = Content().editor->MapPage();
    if (!Content().opened)
    {
        state.SkipWithError("the bench's level did not open");
        return;
    }
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    for (auto _ : state)
    {
        // A new Graphics is made in each iteration, so its construction is part of the timed draw.
        Kest::Graphics g(&canvas);
        page.MapDraw(&g);
        // Keeps the canvas pixels observable, so the draw cannot be optimised away.
        benchmark::DoNotOptimize(canvas.GetBits());
    }
}
BENCHMARK(BM_ChainMapPageDraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
