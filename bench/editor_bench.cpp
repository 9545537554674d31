// The level editor's table page with 100 levels of 30 rows in wide columns, drawn into a 1024 x 768 memory
// image with the small font (every visible cell measures its text), and the saving of those 100 level
// files through the staged writer. Required: the draw within 2 ms, the save within 1 s.

#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/editor/editor.hpp"
#include "game/shell/app.hpp"
#include "platform/display.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// Builds a content folder once per process with 100 level files, a common file and the small font,
// starts the app on the null display over it, and opens the editor in wide columns. Both
// benchmarks share that editor through Content(). The draw benchmark first checks the level and
// row counts, so content that loaded differently is skipped rather than timed, then scrolls half
// way and hovers a cell before timing DrawTable. The save benchmark rewrites the same 100 files
// five times through SaveLevelFiles.
constexpr int kLevels = 100;
// 9 named bricks give 30 rows with the 21 fixed ones.
constexpr int kNamedBricks = 9;

// Creates the parent folder first because an ofstream does not create folders; if the open fails,
// nothing is written and nothing is reported.
void Write(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

// A content folder of its own in the temporary folder, made once; the program stays in it.
class EditorContent
{
public:
    // remove_all clears any earlier run, so the copies below do not meet existing files.
    // current_path moves the whole process into the folder, and every relative content path after
    // it resolves there.
    EditorContent()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pw_editor_bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "content/font");
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_CONTENT_DIR) + "/font/" + file, folder / "content/font" / file);
        std::filesystem::current_path(folder);
        Write("content/game_app.xml", "<?xml version=\"1.0\"?>\n<root mProdName=\"Bench\" mRegKey=\"Bench\" "
                                      "mWidth=\"1024\" mHeight=\"768\"/>\n");
        Write("content/resources.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
        // brick_0 and brick_1 have no weight name; with the 9 named ones the qty attribute below
        // is 11.
        std::string bricks = "<brick_0/><brick_1/>";
        std::string weights;
        for (int i = 0; i < kNamedBricks; ++i)
        {
            const std::string name = "kind_" + std::to_string(i);
            bricks += "<brick_" + std::to_string(i + 2) + " weight_pname=\"" + name + "\"/>";
            // Weights run 0, 10, ..., 80, so kind_0 carries a weight of 0.
            weights += " " + name + "=\"" + std::to_string(10 * i) + "\"";
        }
        Write("content/level/common.xml", "<?xml version=\"1.0\"?>\n<root><chain_match><bricks qty=\"" +
                                              std::to_string(kNamedBricks + 2) + "\">" + bricks +
                                              "</bricks></chain_match></root>\n");
        for (int i = 0; i < kLevels; ++i)
        {
            char name[64];
            // Files are named level_000.xml to level_099.xml; each level's m_next_level text uses
            // the unpadded number i + 1.
            std::snprintf(name, sizeof name, "content/level/level_%03d.xml", i);
            Write(name, "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\" track=\"content/music/level_a.ogg\" "
                        "m_next_level=\"content/level/level_" +
                            std::to_string(i + 1) +
                            ".xml\" m_prev_level=\"content/level/level_prev.xml\" m_last_level=\"0\" "
                            "bground_img=\"content/texture/level/background_of_a_level.png\" "
                            "current_time_of_day=\"1\" m_perc_start=\"0.25\" m_perc_end=\"0.3333\">"
                            "<chain_match width=\"9\" height=\"16\" gui_establish_sx=\"1024\" gui_establish_sy=\"0\" "
                            "fall_dir=\"3\" core_whirlwind_switch_charge=\"500\"><brick_weight" +
                            weights +
                            "/><bonus_dont_gen_override b0=\"0\" b1=\"1\" b2=\"0\" b3=\"1\" b4=\"0\" b5=\"1\" "
                            "b6=\"0\"/></chain_match></root>\n");
        }
        Platform::UseNullDisplay();
        SetCodingFlag(true);
        // The file system is made writable before the app starts, and the save benchmark writes
        // through it.
        CreateFileSystem(2)->SetWritable(true);
        app = std::make_unique<Kest::app>(Kest::display_facts{});
        app->Init();
        app->LoadResourcesInMainThread();
        editor = std::make_unique<Editor>(app.get());
        editor->OnButton(-32010); // wide columns
    }

    std::unique_ptr<Kest::app> app;
    std::unique_ptr<Editor> editor;
};

EditorContent& Content()
{
    // A function-local static: built on the first call, then shared by both benchmarks for the
    // rest of the run.
    static EditorContent content;
    return content;
}

void BM_EditorTableDraw(benchmark::State& state)
{
    Editor& editor = *Content().editor;
    // 30 rows are the 21 fixed rows plus the 9 named bricks.
    if (editor.GetLevelCount() != kLevels || editor.GetRows().size() != 30)
    {
        state.SkipWithError("the bench's levels did not load");
        return;
    }
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    // Half-way through the table, the mouse over a cell.
    editor.SetScroll(editor.GetViewState().min_scroll_x * 0.5f, 0.0f);
    editor.MouseMove(500, 300);
    for (auto _ : state)
    {
        // A new Graphics is made in each iteration, so its construction is part of the timed draw.
        Kest::Graphics g(&canvas);
        editor.DrawTable(&g);
        // Keeps the canvas pixels observable, so the draw cannot be optimised away.
        benchmark::DoNotOptimize(canvas.GetBits());
    }
    state.counters["columns"] = editor.GetViewState().column_width;
}
BENCHMARK(BM_EditorTableDraw)->Unit(benchmark::kMillisecond);

void BM_EditorSaveLevels(benchmark::State& state)
{
    Editor& editor = *Content().editor;
    for (auto _ : state)
        if (!editor.SaveLevelFiles())
            state.SkipWithError("a level file was not written");
}
// The count is fixed at five because every iteration writes all 100 level files.
BENCHMARK(BM_EditorSaveLevels)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
