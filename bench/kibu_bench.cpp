// The rolling-bricks field's costs on the software renderer, with a running particle manager:
//  - one update with a 100-brick chain rolling along a winding path, each brick puffing dust once a pulse
//    (the manager's step included). Required: within 1 ms.
//  - one draw of the frame with that chain, the pusher, the station, the aim line and the dust layer the
//    field draws itself. Required: within 5 ms.
//  - one update while a shot flies past a 200-brick chain at rest, every candidate point tested each frame.
//    Required: within 1 ms.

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
#include "game/minigames/game_field_kibu.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr float particle_step = 0.01f; // seconds: one update of the game clock
constexpr float brick_step = 20.0f;    // path pixels
const char* const pictures[] = {"pics/red.png",   "pics/green.png", "pics/blue.png",   "pics/pusher.png",
                                "pics/begin.png", "pics/walk2.png", "pics/shadow.png", "pics/npc.png",
                                "pics/exit.png",  "pics/bg.png",    "pics/aim.png",    "pics/arrive.png"};

class bench_scene
{
    bench_scratch m_scratch{"kibu_bench"}; // first: outlives everything that reads its files

public:
    explicit bench_scene(int bricks)
    {
        FileSystemSetWritable(true);

        write_bench_picture("pics/red.png", 24, 24, 0xFFE04040);
        write_bench_picture("pics/green.png", 24, 24, 0xFF40E040);
        write_bench_picture("pics/blue.png", 24, 24, 0xFF4040E0);
        write_bench_picture("pics/pusher.png", 8 * 64, 64, 0xFF807870);
        write_bench_picture("pics/begin.png", 4 * 64, 64, 0xFF807870);
        write_bench_picture("pics/walk2.png", 8 * 64, 64, 0xFF807870);
        write_bench_picture("pics/shadow.png", 64, 64, 0x40000000);
        write_bench_picture("pics/npc.png", 48, 48, 0xFFC04040);
        write_bench_picture("pics/exit.png", 64, 64, 0xFFFFFF00);
        write_bench_picture("pics/bg.png", screen_width, screen_height, 0xFF406080);
        write_bench_picture("pics/aim.png", 4 * 24, 480, 0x80C0E0FF);
        write_bench_picture("pics/arrive.png", 6 * 96, 96, 0x80FFFFFF);
        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        const std::vector<int> cels = {1, 1, 1, 8, 4, 8, 1, 1, 1, 1, 4, 6};
        for (std::size_t i = 0; i < std::size(pictures); ++i)
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\" rows=\"1\" cols=\"" +
                         std::to_string(cels[i]) + "\" anim_type=\"" + (cels[i] > 1 ? "1" : "0") +
                         "\" anim_speed=\"0.2\"/>";
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        // The shipped dust's shape: a short puff under a brick, on the field's layer.
        m_texture = start_bench_dust("[ParticleSystemCommon]\nmaxParticles_=12\nlayer_=1\nblendFunc_=0\n"
                                     "updateSpeed_=0.01\nprogram_.size()=1\n[Program0]\nclassName_=ProgramHGE\n"
                                     "fLifetime=0.05\nnEmission=120\nfParticleLifeMin=0.3\nfParticleLifeMax=0.6\n"
                                     "fSpread=6.283\nfSpeedMin=0.1\nfSpeedMax=0.4\nfSizeStart=0.4\nfSizeEnd=1.1\n");
        m_manager = ParticleQ::GetParticleManager();

        // Five rows across the screen, joined at alternate ends: about 4,600 path pixels.
        std::vector<float> points;
        for (int row = 0; row < 5; ++row)
        {
            const float y = 300.0f - 120.0f * static_cast<float>(row);
            const float left = -470.0f;
            const float right = 470.0f;
            points.insert(points.end(), {row % 2 == 0 ? left : right, y, 0.0f, row % 2 == 0 ? right : left, y, 0.0f});
        }
        SplineQ::WriteSplineFile("path.xml", SplineQ::SplineLinear(points));

        std::ofstream("common.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\">"
            << "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_shift_speed=\"20\" gui_establish_npc_id=\"0\">"
               "<npc_objects npc_walk_speed=\"0.05\" npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\">"
               "<npc_0 image=\"pics/npc.png\" image_cast=\"pics/npc.png\"/>"
               "<npc_11 image_shadow=\"pics/shadow.png\"/></npc_objects>"
               "<bricks qty=\"5\"><brick_0 image=\"pics/red.png\"/><brick_1 image=\"pics/red.png\"/>"
               "<brick_2 image=\"pics/red.png\" weight_pname=\"red\"/>"
               "<brick_3 image=\"pics/green.png\" weight_pname=\"green\"/>"
               "<brick_4 image=\"pics/blue.png\" weight_pname=\"blue\"/></bricks></chain_match>"
            << "<kibu brick_step=\"" << brick_step
            << "\" brick_scale_amplitude=\"0.05\" brick_scale_phase_shift=\"0.7\" brick_scale_speed=\"0.06\" "
               "brick_select_radius=\"20\" brick_score=\"10\" pusher_walk_image=\"pics/pusher.png\" "
               "pusher_walk_begin_image=\"pics/begin.png\" pusher_walk_2_image=\"pics/walk2.png\" "
               "brick_dust_ps=\"dust.ps\" teleport_scale_speed=\"0.05\" teleport_correct_treshold_0=\"0\" "
               "teleport_correct_treshold_1=\"0\" laser_image=\"pics/aim.png\" "
               "brick_arrive_fx_image=\"pics/arrive.png\"/>"
            << "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" b=\"1\" lightmaps_alpha=\"0\"/>"
               "</time_of_day></root>\n";
        std::ofstream("level.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"7\" lose_time=\"0\" "
               "bground_img=\"pics/bg.png\" current_time_of_day=\"0\">"
               "<chain_match gui_establish_sx=\"1024\" gui_establish_sy=\"0\">"
               "<brick_weight red=\"10\" green=\"10\" blue=\"10\"/></chain_match>"
               "<kibu spline=\"path.xml\" brick_speed=\"0.3\" brick_perc_speed=\"4\" bricks_qty=\""
            << bricks
            << "\" teleport_brick_x=\"512\" teleport_brick_y=\"740\" teleport_speed=\"8\" "
               "pusher_victory_speed=\"2\" last_victory_dialog_id=\"-1\" gui_npc_x=\"150\" gui_npc_y=\"700\" "
               "exit_point_x=\"900\" exit_point_y=\"700\" exit_point_image=\"pics/exit.png\"/></root>\n";

        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
        field = start_bench_field<game_field_kibu>(*host, false);
        lay_chain();
        field->mouse_x = 512; // the aim line points up the screen through the chain
        field->mouse_y = 100;
        for (int i = 0; i < 100; ++i)
            step();
    }
    ~bench_scene()
    {
        field.reset();
        host.reset();
        ParticleQ::DestroyParticleDriver();
    }
    bench_scene(const bench_scene&) = delete;
    bench_scene& operator=(const bench_scene&) = delete;

    // The whole chain on the path, its front a little way along, no runs (kinds in turn).
    void lay_chain()
    {
        const float front = static_cast<float>(field->chain.size()) * field->step + 0.02f;
        for (std::size_t i = 0; i < field->chain.size(); ++i)
        {
            brick_kibu& brick = field->chain[i];
            brick.kind = 2 + static_cast<int>(i % 3);
            brick.place = front - static_cast<float>(i) * field->step;
            brick.slide = 0.0f;
            brick.grow_scale = 1.0f;
            brick.run_mark = 0;
        }
        field->run_check_pending = false;
    }
    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
        m_manager->Update(particle_step);
        // The chain rolls on for ever: near the end it starts over.
        if (!field->chain.empty() && field->chain.front().place > 0.95f)
            lay_chain();
    }
    // A shot that flies along the bottom of the screen, away from the chain, tested against it every frame.
    void keep_a_shot_flying()
    {
        if (field->flying)
            return;
        field->flying = true;
        field->flight_progress = 0.0f;
        field->station_scale = 0.0f;
        field->target_x = 512 + 2 * screen_width;
        field->target_y = 740;
        field->flight_rate = 8.0f / (2.0f * screen_width);
    }
    [[nodiscard]] std::size_t live_systems() const { return static_cast<std::size_t>(m_manager->GetSystemCount()); }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_kibu> field;

private:
    ParticleQ::ParticleManager* m_manager = nullptr;
    std::unique_ptr<Kest::MemoryImage> m_texture;
};

void update_rolling_chain(benchmark::State& state)
{
    bench_scene scene(100);
    if (!scene.field->is_constructed() || scene.field->chain.size() != 100)
    {
        state.SkipWithError("the field did not construct with its 100 bricks");
        return;
    }
    for (auto _ : state)
        scene.step();
    state.counters["live_systems"] = static_cast<double>(scene.live_systems());
    state.SetItemsProcessed(state.iterations());
}

void draw_rolling_chain(benchmark::State& state)
{
    bench_scene scene(100);
    if (!scene.field->is_constructed() || scene.field->aim_image == nullptr)
    {
        state.SkipWithError("the field or its aim line did not load");
        return;
    }
    Kest::MemoryImage screen(nullptr);
    screen.Create(screen_width, screen_height);
    Kest::Graphics g(&screen);
    for (auto _ : state)
    {
        // The headless host shows no gui group, which fades the aim line out: keep it at full strength.
        scene.field->aim_visibility = 1.0f;
        scene.field->draw(&g);
        benchmark::DoNotOptimize(screen.GetBits());
    }
    state.counters["aim_visibility"] = scene.field->aim_visibility;
    state.SetItemsProcessed(state.iterations());
}

void update_shot_past_200_bricks(benchmark::State& state)
{
    bench_scene scene(200);
    if (!scene.field->is_constructed() || scene.field->chain.size() != 200)
    {
        state.SkipWithError("the field did not construct with its 200 bricks");
        return;
    }
    scene.field->brick_speed = 0.0f; // at rest: the shot's test is the work
    for (auto _ : state)
    {
        scene.keep_a_shot_flying();
        scene.step();
    }
    if (scene.field->chain.size() != 200)
        state.SkipWithError("the shot met the chain");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(update_rolling_chain)->Unit(benchmark::kMicrosecond);
BENCHMARK(draw_rolling_chain)->Unit(benchmark::kMillisecond);
BENCHMARK(update_shot_past_200_bricks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
