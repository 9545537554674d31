// The editor's pattern, composition and turn-catch map pages: the composition page with 60 pieces drawn into
// a 1024 x 768 memory image with the small font, and a save of each page (the level file and its two or
// three cell maps, staged). Required: the draw within 5 ms, each save within 50 ms.

#include "bench/bench_scratch.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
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

// Number of puzzle pieces. It sets the composition level's puzzle_pieces_qty and the count of
// piece pictures p0 to p59, so 4 of the 64 cells on the 8 x 8 board stay empty.
constexpr int kPieces = 60;
// Number of brick kinds. It sets the bricks qty in common.xml and the count of brick_k pictures
// written.
constexpr int kKinds = 6;

// Creates the parent folders first so nested content paths can be written. Binary mode keeps "\n"
// as written, and the unnamed stream flushes and closes at the end of the statement.
void Write(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

// Builds one XML attribute with a leading space so calls can be chained after an element name; for
// example, Attr("width", "15") gives ` width="15"`.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// Level i of the class type on a w x h board: every cell open, no stones, no presets.
void WriteLevel(int i, int class_type, int w, int h, const std::string& section, std::vector<std::string>& pictures)
{
    std::string maps;
    // Each level gets its own three map pictures, sized to the board (w x h pixels), and each is
    // listed on the element and registered for on-demand loading.
    for (const char* map : {"brick_map", "stone_map", "preset_map"})
    {
        const std::string name = "content/maps/l" + std::to_string(i) + "_" + map + ".png";
        // The brick map is filled with a different colour from the stone and preset maps.
        write_bench_picture(name, w, h, std::string(map) == "brick_map" ? 0xFFFFFF00u : 0xFF000000u);
        maps += Attr(map, name);
        pictures.push_back(name);
    }
    // For example, i = 2 gives content/level/level_002.xml. The section element follows
    // chain_match as a second child of root.
    Write("content/level/level_00" + std::to_string(i) + ".xml",
          "<?xml version=\"1.0\"?>\n<root" + Attr("m_class_type", std::to_string(class_type)) +
              Attr("bground_img", "content/pics/background.png") + "><chain_match" + Attr("width", std::to_string(w)) +
              Attr("height", std::to_string(h)) + Attr("center_sx", "-240") + Attr("center_sy", "-300") + maps + "/>" +
              section + "</root>\n");
}

// A content folder of its own (the scratch folder), the application with every picture on demand, and the
// editor.
class PagesContent
{
public:
    // scratch is the first member, so it is constructed before any of the relative content/...
    // paths below are written.
    PagesContent() : scratch("pw_map_pages_bench")
    {
        std::filesystem::create_directories("content/font");
        // std::filesystem::copy_file with default options throws if the destination already
        // exists.
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_CONTENT_DIR) + "/font/" + file,
                                       std::string("content/font/") + file);
        Write("content/game_app.xml", "<?xml version=\"1.0\"?>\n<root mProdName=\"Bench\" mRegKey=\"Bench\" "
                                      "mWidth=\"1024\" mHeight=\"768\"/>\n");
        // Starts the on-demand list with the shared pictures; brick and map pictures are appended
        // later. The piece pictures are not listed; the composition level names them through
        // puzzle_piece_prefix.
        std::vector<std::string> pictures = {"content/pics/background.png", "content/pics/under.png",
                                             "content/pics/stone.png", "content/pics/npc.png", "content/pics/exit.png"};
        write_bench_picture("content/pics/background.png", 1024, 768, 0xFF406030u);
        write_bench_picture("content/pics/under.png", 40, 32, 0xFFFFFFFFu);
        write_bench_picture("content/pics/stone.png", 36, 30, 0xFF806040u);
        write_bench_picture("content/pics/npc.png", 32, 32, 0xFFFF00FFu);
        write_bench_picture("content/pics/exit.png", 32, 32, 0xFFFFFF00u);
        std::string bricks;
        for (int k = 0; k < kKinds; ++k)
        {
            const std::string name = "content/pics/brick_" + std::to_string(k) + ".png";
            // Each kind gets a distinct opaque colour; for example, k = 1 gives 0xFF405030 and k =
            // 5 gives 0xFFC11070, and the alpha byte never changes.
            write_bench_picture(name, 36, 30, 0xFF202020u + 0x203010u * static_cast<std::uint32_t>(k));
            pictures.push_back(name);
            bricks += "<brick_" + std::to_string(k) + Attr("image", name) + Attr("orientation_mode", "1") + "/>";
        }
        for (int m = 0; m < kPieces; ++m)
            write_bench_picture("content/pieces/p" + std::to_string(m) + ".png", 40, 32,
                                0xFF000000u | static_cast<std::uint32_t>(m * 4) << 16 | 0x8040u);
        // The kern size of 40 x 32 matches under.png and the piece pictures.
        Write("content/level/common.xml",
              "<?xml version=\"1.0\"?>\n<root><chain_match" + Attr("kern_w", "40") + Attr("kern_h", "32") + "><bricks" +
                  Attr("qty", std::to_string(kKinds)) + Attr("under_image", "content/pics/under.png") +
                  Attr("stone_image", "content/pics/stone.png") + ">" + bricks + "</bricks><npc_objects qty=\"1\">" +
                  "<npc_0 image=\"content/pics/npc.png\"/></npc_objects></chain_match></root>\n");
        // The NPC and exit points are shared by the pattern and composition sections; the turn
        // catch section gets none.
        const std::string points = Attr("gui_npc_x", "100") + Attr("gui_npc_y", "700") + Attr("exit_point_x", "900") +
                                   Attr("exit_point_y", "700") + Attr("exit_point_image", "content/pics/exit.png");
        // Pattern 15 x 30; composition 8 x 8 for 60 pieces (the rest empty); turn catch 20 x 40.
        WriteLevel(0, 8, 15, 30, "<pattern" + points + Attr("brick_collect_image_num", "2") + "/>", pictures);
        WriteLevel(1, 10, 8, 8,
                   "<composition" + points + Attr("kern_w", "40") + Attr("kern_h", "32") +
                       Attr("puzzle_pieces_qty", std::to_string(kPieces)) +
                       Attr("puzzle_piece_prefix", "content/pieces/p") + "/>",
                   pictures);
        // Level 2 has class type 11, so the board has 800 cells.
        WriteLevel(2, 11, 20, 40, "<turn_catch/>", pictures);
        std::string entries;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            entries += "<r" + std::to_string(i) + Attr("name", pictures[i]) + " type=\"1\" cols=\"1\"/>";
        Write("content/resources.xml", "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" +
                                           std::to_string(pictures.size()) + "\">" + entries + "</on_demand></root>\n");
        // The display, flag and file system are set up before the app is constructed.
        Platform::UseNullDisplay();
        SetCodingFlag(true);
        CreateFileSystem(2)->SetWritable(true);
        app = std::make_unique<Kest::app>(Kest::display_facts{});
        // Init runs before the resources are loaded, and both run before the editor is given the
        // raw app pointer.
        app->Init();
        app->LoadResourcesInMainThread();
        editor = std::make_unique<Editor>(app.get());
    }

    bench_scratch scratch;
    std::unique_ptr<Kest::app> app;
    // editor is declared after app, so it is destroyed first while the app it points to still
    // exists.
    std::unique_ptr<Editor> editor;
};

PagesContent& Content()
{
    // A function-local static is built once on first use and shared by both benchmarks, so the
    // content setup is never inside a timed loop.
    static PagesContent content;
    return content;
}

void BM_CompositionPageDraw(benchmark::State& state)
{
    editor_map_page& page = Content().editor->MapPage();
    // 64 cells means the 8 x 8 composition board opened.
    if (!page.MapInit(1) || page.map_cells.size() != 64)
    {
        state.SkipWithError("the composition level did not open");
        return;
    }
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    // The hover is set once before the loop, so every timed draw sees the same hovered cell.
    page.MapHoverCell(page.map_cells[20].x, page.map_cells[20].y);
    for (auto _ : state)
    {
        // The Graphics context is constructed on each iteration, so its setup is part of the timed
        // draw.
        Kest::Graphics g(&canvas);
        page.MapDraw(&g);
        benchmark::DoNotOptimize(canvas.GetBits());
    }
    // Freeing the map leaves the shared page closed for the next benchmark's MapInit.
    page.MapFree();
}
BENCHMARK(BM_CompositionPageDraw)->Unit(benchmark::kMillisecond);

// Argument: the level (0 pattern 15 x 30, 1 composition 8 x 8, 2 turn catch 20 x 40).
void BM_MapPageSave(benchmark::State& state)
{
    editor_map_page& page = Content().editor->MapPage();
    if (!page.MapInit(static_cast<int>(state.range(0))))
    {
        state.SkipWithError("the level did not open");
        return;
    }
    for (auto _ : state)
        page.MapSave();
    // Reports 450, 64 or 800 cells for levels 0, 1 and 2.
    state.counters["cells"] = static_cast<double>(page.map_cells.size());
    page.MapFree();
}
// The iteration count is fixed at 10.
BENCHMARK(BM_MapPageSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
