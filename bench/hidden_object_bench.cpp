// The hidden-object scene's costs with 150 objects over a screen-sized meadow, two characters and the software
// renderer:
//  - one update in play while a third of the objects vanish. Required: within 1 ms.
//  - one frame drawn into a 1024 x 768 memory picture. Required: within 5 ms.
//  - the pixel hit test of 1,000 pointer events (hovers and clicks spread over the scene), reported per event.
//    Required: within 0.1 ms an event.

#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

constexpr int object_count = 150;
constexpr int events = 1000;
const char* const pictures[] = {"pics/a.png",  "pics/b.png",   "pics/c.png",    "pics/slot.png",
                                "pics/bg.png", "pics/npc.png", "pics/exit.png", "pics/soul.png"};

// A picture of one colour with a transparent ring inside, so hits test real alpha.
void write_picture(const std::string& name, int w, int h, std::uint32_t colour)
{
    // Each pixel gets the colour except a transparent ring (alpha 0) around the centre. Because dx
    // and dy are doubled offsets, d is four times the squared distance, so the ring spans
    // distances from w/4 to about 0.35w. Only w sets the radii, and h only moves the centre. For a
    // 48-pixel picture the ring runs from 12 to about 17 pixels out: the centre pixel (24, 24)
    // gives d = 0 and keeps the colour, while (38, 24) gives d = 28² = 784 and is transparent.
    auto image = ImageLib::Image::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int dx = 2 * x - w;
            const int dy = 2 * y - h;
            const int d = dx * dx + dy * dy;
            image->GetBits()[y * w + x] = (d > w * w / 4 && d < w * w / 2) ? 0u : colour;
        }
    ImageLib::WritePNG(name, *image);
}

class bench_scene
{
    bench_scratch m_scratch{"hidden_object_bench"}; // first: outlives everything that reads its files

public:
    bench_scene()
    {
        write_picture("pics/a.png", 48, 48, 0xFFC08040);
        write_picture("pics/b.png", 48, 48, 0xFFD04040);
        write_picture("pics/c.png", 48, 48, 0xFF4080D0);
        write_picture("pics/slot.png", 64, 64, 0xFF806040);
        write_picture("pics/bg.png", 1024, 768, 0xFF508040);
        write_picture("pics/npc.png", 64, 64, 0xFF202020);
        write_picture("pics/exit.png", 64, 64, 0xFFFFFF00);
        write_picture("pics/soul.png", 24, 24, 0xFFFFFFA0);
        // Every name in pictures is registered as an on-demand resource r0 to r7. The quantity is
        // taken from the array, so adding a picture there keeps the count right.
        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        for (std::size_t i = 0; i < std::size(pictures); ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        // One picture serves as all four of a character's images, and both characters use the same
        // set.
        const std::string kind = "image=\"pics/npc.png\" image_walk=\"pics/npc.png\" image_cast=\"pics/npc.png\" "
                                 "image_shadow=\"pics/npc.png\"";
        std::ofstream("common.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\">"
                                    << "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_npc_id=\"0\" "
                                       "brick_soul_fly_time=\"12\"><npc_objects npc_walk_speed=\"0.05\" "
                                       "npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\" "
                                       "npc_rotate_to_player_distance=\"150\"><npc_0 "
                                    << kind << "/><npc_1 " << kind << "/></npc_objects></chain_match>"
                                    << "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"0.9\" b=\"0.8\" "
                                       "lightmaps_alpha=\"0.4\"/></time_of_day></root>\n";
        std::string objects;
        // Type and picture both come from i % 3, so each object's picture matches its type's
        // index. Positions are spread by coprime steps: for i = 10, x = 40 + 970 % 940 = 70 and y
        // = 40 + 530 = 570. x stays within 40..979 and y within 40..719, and odd objects are
        // scaled 0.8, even ones 1.1.
        for (int i = 0; i < object_count; ++i)
            objects += "<hobj_" + std::to_string(i) + " type=\"" + std::to_string(i % 3) + "\" image=\"" +
                       pictures[i % 3] + "\" x=\"" + std::to_string(40 + (i * 97) % 940) + "\" y=\"" +
                       std::to_string(40 + (i * 53) % 680) + "\" ini_scale=\"" + (i % 2 != 0 ? "0.8" : "1.1") + "\"/>";
        std::string types;
        for (int t = 0; t < 3; ++t)
            types += "<ht_" + std::to_string(t) + " image_place=\"pics/slot.png\" image_complete=\"pics/slot.png\"/>";
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"9\" "
               "lose_time=\"0\" bground_img=\"pics/bg.png\" current_time_of_day=\"0\" "
               "skip_gui_establishing=\"1\"><chain_match brick_soul_image=\"pics/soul.png\">"
               "<npc qty=\"2\"><npc_0 id=\"0\" x=\"100\" y=\"650\"/><npc_1 id=\"1\" x=\"700\" "
               "y=\"690\"/></npc></chain_match><hidden_object exit_point_image=\"pics/exit.png\" "
               "exit_point_x=\"980\" exit_point_y=\"720\"><types qty=\"3\">"
            << types << "</types><objects qty=\"" << object_count << "\">" << objects
            << "</objects></hidden_object></root>\n";
        // The clock starts above zero. The scene is stepped 100 times before any benchmark
        // measures it, so timings start from a scene that has already run.
        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_hidden_object>(*host, true);
        for (int i = 0; i < 100; ++i)
            step();
    }
    ~bench_scene()
    {
        // The field was started with a reference to the host, so it is released before the host.
        field.reset();
        host.reset();
    }
    bench_scene(const bench_scene&) = delete;
    bench_scene& operator=(const bench_scene&) = delete;

    void step()
    {
        // The host clock moves by the same 1.0 that update is given, keeping the two in step.
        host->clock += 1.0f;
        field->update(1.0f);
    }
    [[nodiscard]] bool ready() const
    {
        // A benchmark runs only when the field has finished constructing and holds all 150
        // objects. Otherwise it skips with an error.
        return field->is_constructed() && field->objects().size() == static_cast<std::size_t>(object_count);
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_hidden_object> field;

private:
};

// Field coordinates of a screen pixel.
float field_x(int x)
{
    // Maps screen x 0..1024 to field -1..1. For example, pixel 512 gives 0 and pixel 0 gives -1.
    return 2.0f * static_cast<float>(x) / 1024.0f - 1.0f;
}
float field_y(int y)
{
    // y is flipped and scaled by 1.5 / 768, which equals 2 / 1024, so pixels stay square. Pixel 0
    // gives 0.75 and pixel 768 gives -0.75.
    return 0.75f - 1.5f * static_cast<float>(y) / 768.0f;
}

void update_with_150_objects(benchmark::State& state)
{
    bench_scene scene;
    if (!scene.ready())
    {
        state.SkipWithError("the scene did not construct with its objects");
        return;
    }
    // Every third object found: their presence falls while the rest wait.
    for (int i = 0; i < object_count; i += 3)
    {
        const hidden_object_ho& o = scene.field->objects()[static_cast<std::size_t>(i)];
        // Clicks land on objects 0, 3, ..., 147, which is 50 in all. They happen before the timing
        // loop, so only the updates that follow are measured.
        scene.field->mouse_down(field_x(static_cast<int>(o.x)), field_y(static_cast<int>(o.y)), 0, 1);
    }
    for (auto _ : state)
        scene.step();
    state.SetItemsProcessed(state.iterations());
}

void software_draw_with_150_objects(benchmark::State& state)
{
    bench_scene scene;
    if (!scene.ready())
    {
        state.SkipWithError("the scene did not construct with its objects");
        return;
    }
    // The picture is created once outside the timing and is not cleared between frames. Each
    // iteration therefore times the scene's own draw onto the previous frame.
    Kest::MemoryImage screen(nullptr);
    screen.Create(1024, 768);
    Kest::Graphics g(&screen);
    for (auto _ : state)
    {
        scene.field->draw(&g);
        benchmark::DoNotOptimize(screen.GetBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// 1,000 pointer events on a grid over the whole scene: each a hover (the pointer's position) and the hit test a
// click runs.
void hit_test_1000_events(benchmark::State& state)
{
    bench_scene scene;
    if (!scene.ready())
    {
        state.SkipWithError("the scene did not construct with its objects");
        return;
    }
    // Counting hits and passing the total to DoNotOptimize keeps the object_at calls from being
    // discarded.
    int hits = 0;
    for (auto _ : state)
    {
        for (int e = 0; e < events; ++e)
        {
            // The steps 37 and 91 scatter the events over the screen. For example, e = 30 gives
            // (1110 % 1024, 2730 % 768) = (86, 426). The hover takes field coordinates, but
            // object_at takes the screen pixel itself.
            const int x = (e * 37) % 1024;
            const int y = (e * 91) % 768;
            scene.field->mouse_move(field_x(x), field_y(y));
            hits += scene.field->object_at(x, y, 0, 0) >= 0 ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * events);
    // The count is 1,000 events an iteration. As an inverted rate it reports seconds per event,
    // which is the figure held against the 0.1 ms requirement.
    state.counters["seconds_per_event"] = benchmark::Counter(static_cast<double>(state.iterations() * events),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(update_with_150_objects)->Unit(benchmark::kMicrosecond);
// Drawing is reported in milliseconds to match its 5 ms requirement, while the update and the hit
// tests use microseconds.
BENCHMARK(software_draw_with_150_objects)->Unit(benchmark::kMillisecond);
BENCHMARK(hit_test_1000_events)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
