// The tornado field's costs with 30 tornadoes in play, each dragging its dust effect (a running particle
// manager with one looping copy per tornado), on the software renderer:
//  - one update: the field (tornadoes along their splines in all three motions, the hero, the brightness)
//    and the particle manager's step. Required: within 1 ms, without heap allocation once it runs.
//  - one draw of the field's frame into a 1024 x 768 picture: background, exit, hero, 30 funnels with their
//    glows and the HUD. Required: within 5 ms. The dust layer, which the game screen draws after the field,
//    is timed on its own beside it.

#include "bench/bench_alloc_count.hpp"
#include "bench/bench_field.hpp"
#include "bench/bench_scratch.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "effects/random_manager.hpp"
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/game_field_tornado.hpp"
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
constexpr int paths = 3;
constexpr int per_path = 10;
constexpr float particle_step = 0.01f; // seconds: one update of the game clock
const char* const pictures[] = {"pics/funnel.png", "pics/glow.png", "pics/npc.png", "pics/exit.png", "pics/bg.png"};

class bench_scene
{
public:
    bench_scene()
    {
        m_folder = std::filesystem::temp_directory_path() / "tornado_bench";
        std::filesystem::create_directories(m_folder / "pics");
        std::filesystem::create_directories(m_folder / "content");
        std::filesystem::current_path(m_folder);
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        SetCodingFlag(true);
        FileSystemSetWritable(true);
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        RandomQ::SetRandomSeed(0, 7);
        EngineQ::SeedRand15(7);

        write_bench_picture("pics/funnel.png", 8 * 96, 128, 0xC0A0A8B0);
        write_bench_picture("pics/glow.png", 128, 128, 0x80FFFFFF);
        write_bench_picture("pics/npc.png", 48, 48, 0xFFC04040);
        write_bench_picture("pics/exit.png", 64, 64, 0xFFFFFF00);
        write_bench_picture("pics/bg.png", screen_width, screen_height, 0xFF406080);
        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        for (std::size_t i = 0; i < std::size(pictures); ++i)
        {
            const bool funnel = i == 0;
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\" rows=\"1\" cols=\"" +
                         (funnel ? "8" : "1") + "\" anim_type=\"" + (funnel ? "1" : "0") + "\" anim_speed=\"0.15\"/>";
        }
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        // The dust of the shipped effect: a looping emitter whose puffs live about a second.
        m_texture = start_bench_dust("[ParticleSystemCommon]\nmaxParticles_=32\nlayer_=0\nblendFunc_=0\n"
                                     "updateSpeed_=0.01\nprogram_.size()=1\n[Program0]\nclassName_=ProgramHGE\n"
                                     "nEmission=28\nfParticleLifeMin=0.5\nfParticleLifeMax=0.9\nfSpread=6.283\n"
                                     "fSpeedMin=0.2\nfSpeedMax=0.7\nfSizeStart=0.6\nfSizeEnd=1.4\n");
        m_manager = ParticleQ::GetParticleManager();

        std::string splines;
        for (int p = 0; p < paths; ++p)
        {
            const std::string file = "path_" + std::to_string(p) + ".xml";
            const float y = 200.0f - 150.0f * static_cast<float>(p);
            SplineQ::WriteSplineFile(file,
                                     SplineQ::SplineLinear({-450, y, 0, -100, y + 60, 0, 200, y - 40, 0, 450, y, 0}));
            // A swing, a steady and an eased loop.
            splines += "<spline_" + std::to_string(p) + " filename=\"" + file + "\" move_mode=\"" + std::to_string(p) +
                       "\" move_speed=\"" + (p == 0 ? "0.004" : "900") + "\" move_speed_start_perc=\"0.3\" gen_qty=\"" +
                       std::to_string(per_path) + "\"/>";
        }
        std::ofstream("common.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\">"
                                    << "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_shift_speed=\"20\" "
                                       "gui_establish_npc_id=\"0\"><npc_objects npc_walk_speed=\"0.05\" "
                                       "npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\" npc_move_sound_id=\"116\">"
                                    << "<npc_0 image=\"pics/npc.png\" image_cast=\"pics/npc.png\"/></npc_objects>"
                                    << "</chain_match><time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" "
                                       "b=\"1\" lightmaps_alpha=\"0\"/></time_of_day></root>\n";
        std::ofstream("level.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"6\" "
                                      "lose_time=\"0\" bground_img=\"pics/bg.png\" current_time_of_day=\"0\">"
                                      "<chain_match gui_establish_sx=\"1024\" gui_establish_sy=\"0\"/>"
                                      "<tornado gui_npc_x=\"150\" gui_npc_y=\"640\" exit_point_x=\"900\" "
                                      "exit_point_y=\"620\" exit_point_image=\"pics/exit.png\" "
                                      "tornado_image=\"pics/funnel.png\" tornado_under_image=\"pics/glow.png\" "
                                      "tornado_ps=\"dust.ps\" tornado_catch_radius=\"60\" tornado_scores=\"10\" "
                                      "tornado_over_brightness=\"0.4\"><spline qty=\""
                                   << paths << "\">" << splines << "</spline></tornado></root>\n";

        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_tornado>(*host, false);
        // No previous level: in place in the first update; then a second of play fills the dust.
        for (int i = 0; i < 100; ++i)
            step();
    }
    ~bench_scene()
    {
        field.reset();
        host.reset();
        ParticleQ::DestroyParticleDriver();
        RandomQ::DestroyRandomDriver();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    bench_scene(const bench_scene&) = delete;
    bench_scene& operator=(const bench_scene&) = delete;

    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
        m_manager->Update(particle_step);
    }
    // The field's frame, or the dust layer alone.
    void draw(Kest::Graphics& g, bool frame)
    {
        if (frame)
        {
            field->draw(&g);
            return;
        }
        ParticleQ::SetParticleDriverGraphics(&g);
        m_manager->DrawLayer(0);
        ParticleQ::SetParticleDriverGraphics(nullptr);
    }
    [[nodiscard]] bool ready() const
    {
        return field->is_constructed() && field->tornadoes.size() == static_cast<std::size_t>(paths * per_path) &&
               m_manager->GetSystemCount() > paths * per_path;
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_tornado> field;

private:
    std::filesystem::path m_folder;
    ParticleQ::ParticleManager* m_manager = nullptr;
    std::unique_ptr<Kest::MemoryImage> m_texture;
};

void update_thirty_tornadoes(benchmark::State& state)
{
    bench_scene scene;
    if (!scene.ready())
    {
        state.SkipWithError("the field or its 30 dust copies did not start");
        return;
    }
    const long before = gAllocations;
    for (auto _ : state)
        scene.step();
    state.counters["allocations_per_update"] =
        static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// Arg 1: the field's frame, arg 0: the dust layer alone (the game screen draws the particle layers).
void draw_thirty_tornadoes(benchmark::State& state)
{
    bench_scene scene;
    if (!scene.ready())
    {
        state.SkipWithError("the field or its 30 dust copies did not start");
        return;
    }
    Kest::MemoryImage screen(nullptr);
    screen.Create(screen_width, screen_height);
    Kest::Graphics g(&screen);
    for (auto _ : state)
    {
        scene.draw(g, state.range(0) != 0);
        benchmark::DoNotOptimize(screen.GetBits());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(update_thirty_tornadoes)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_thirty_tornadoes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
