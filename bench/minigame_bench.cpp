// The mini-game frame's costs, on its stub mode with the software renderer:
//  - the level switch between two stub levels: the outgoing field paints its two screen-sized transition
//    pictures, is destroyed, and the incoming one is built (keys, characters' pictures, the three cell maps
//    decoded from PNG files loaded on demand, water), started and handed the pictures and the character.
//    Required: within 200 ms.
//  - one update of a level with eight characters walking to and fro in play. Required: within 0.5 ms, and
//    no heap allocation once it runs (reported per update, counted at malloc).

#include "bench/bench_alloc_count.hpp"
#include "bench/bench_pictures.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/minigames/minigame_stub.hpp"
#include "game/shell/config_handle.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// The transition pictures are created at this size, and pics/bg.png is written to match it.
constexpr int screen_width = 1024;
constexpr int screen_height = 768;
// Each level file gets this many character records, and the update benchmark requires the field to
// hold exactly this many.
constexpr int npc_count = 8;
// The array order sets the resource names r0 to r9. resource_qty is taken from
// std::size(pictures), so an added entry keeps the count right.
const char* const pictures[] = {"pics/body.png",  "pics/walk.png",  "pics/idle.png",  "pics/shadow.png",
                                "pics/exit.png",  "pics/bg.png",    "pics/water.png", "pics/brick.png",
                                "pics/stone.png", "pics/preset.png"};

// Two stub levels, their common file and pictures in a temporary folder, with the resource list the headless
// host reads.
class bench_content
{
public:
    // The folder lives under the system temp directory and becomes the current directory, so every
    // relative path below lands in it. Both random generators are seeded with 7, which keeps walks
    // and idles repeatable.
    bench_content()
    {
        m_folder = std::filesystem::temp_directory_path() / "minigame_bench";
        std::filesystem::create_directories(m_folder / "pics");
        std::filesystem::create_directories(m_folder / "content");
        std::filesystem::current_path(m_folder);
        // A file system is created only when none exists, so a second benchmark in the same run
        // reuses it.
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        SetCodingFlag(true);
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        RandomQ::SetRandomSeed(0, 7);
        EngineQ::SeedRand15(7);

        // The walk and idle strips are four 48-pixel cells wide, matching cols="4" in the resource
        // list.
        write_picture("pics/body.png", 48, 48, 0xFFC04040);
        write_picture("pics/walk.png", 4 * 48, 48, 0xFF40C040);
        write_picture("pics/idle.png", 4 * 48, 48, 0xFF4040C0);
        write_picture("pics/shadow.png", 48, 48, 0x80000000);
        write_picture("pics/exit.png", 64, 64, 0xFFFFFF00);
        write_picture("pics/bg.png", screen_width, screen_height, 0x80406080);
        write_picture("pics/water.png", 256, 256, 0xFF10C0A0);
        // Maps of a 15 x 30 board.
        write_picture("pics/brick.png", 15, 30, 0xFFFF0000);
        write_picture("pics/stone.png", 15, 30, 0xFF000000);
        write_picture("pics/preset.png", 15, 30, 0xFF030000);

        std::string resources =
            "<?xml version=\"1.0\"?>\n<root><on_demand resource_qty=\"" + std::to_string(std::size(pictures)) + "\">";
        // A picture whose name contains walk or idle gets cols 4 and anim_type 1. For example,
        // pics/walk.png becomes a 4-cell animation, and pics/body.png stays a single cell.
        for (std::size_t i = 0; i < std::size(pictures); ++i)
        {
            const bool animated = std::string(pictures[i]).find("walk") != std::string::npos ||
                                  std::string(pictures[i]).find("idle") != std::string::npos;
            resources += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\" rows=\"1\" cols=\"" +
                         (animated ? "4" : "1") + "\" anim_type=\"" + (animated ? "1" : "0") +
                         "\" anim_speed=\"0.2\"/>";
        }
        std::ofstream("content/resources.xml") << resources << "</on_demand></root>\n";

        // One attribute set is shared by both character kinds, npc_0 and npc_1.
        std::string kind = "image=\"pics/body.png\" image_walk=\"pics/walk.png\" image_cast=\"pics/walk.png\" "
                           "image_shadow=\"pics/shadow.png\" image_idle_qty=\"2\" image_idle_0=\"pics/idle.png\" "
                           "image_idle_1=\"pics/idle.png\" sound_idle_0=\"240\" sound_idle_1=\"241\"";
        std::ofstream("common.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_fs_img_time=\"75\">"
                                    << "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_shift_speed=\"20\" "
                                       "gui_establish_npc_id=\"0\"><npc_objects npc_walk_speed=\"0.05\" "
                                       "npc_angle_speed=\"3\" npc_idle_rand_delay=\"300\" npc_move_sound_id=\"116\">"
                                    << "<npc_0 " << kind << "/><npc_1 " << kind << "/></npc_objects></chain_match>"
                                    << "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"0.9\" b=\"0.8\" "
                                       "lightmaps_alpha=\"0\"/></time_of_day></root>\n";
        // The two levels point at each other through m_next_level (level_0 → level_1.xml, level_1
        // → level_0.xml). Record 0 uses kind 0 and the rest use kind 1, placed at x = 150 + 90i
        // and y = 300 + 20i. Record 7, for example, sits at (780, 440).
        for (int level = 0; level < 2; ++level)
        {
            std::string records;
            for (int i = 0; i < npc_count; ++i)
                records += "<npc_" + std::to_string(i) + " id=\"" + std::to_string(i == 0 ? 0 : 1) + "\" x=\"" +
                           std::to_string(150 + 90 * i) + "\" y=\"" + std::to_string(300 + 20 * i) + "\"/>";
            std::ofstream("level_" + std::to_string(level) + ".xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"90\" lose_time=\"0\" "
                   "bground_img=\"pics/bg.png\" current_time_of_day=\"0\" m_next_level=\"level_"
                << 1 - level
                << ".xml\"><chain_match width=\"15\" height=\"30\" center_sx=\"-480\" center_sy=\"-400\" "
                   "gui_establish_sx=\"1024\" gui_establish_sy=\"0\" brick_map=\"pics/brick.png\" "
                   "stone_map=\"pics/stone.png\" preset_map=\"pics/preset.png\">"
                   "<water water_on=\"1\" water_img=\"pics/water.png\" cells_w=\"32\" cells_h=\"24\" cells_x0=\"0\" "
                   "cells_y0=\"0\" cells_x1=\"1024\" cells_y1=\"768\" amplitude_x=\"4\" amplitude_y=\"4\" "
                   "refraction_speed=\"1\"/><npc qty=\""
                << npc_count << "\">" << records
                << "</npc></chain_match><stub gui_npc_x=\"150\" gui_npc_y=\"300\" exit_point_x=\"900\" "
                   "exit_point_y=\"400\" exit_point_image=\"pics/exit.png\" npc_list=\""
                << level << "\"/></root>\n";
        }
        host = std::make_unique<chain_board::headless_host>();
        host->clock = 1000.0f;
    }
    // The field goes before the host and the random driver. The current directory leaves the
    // folder before the folder is removed, and the error_code overloads keep any failure from
    // throwing here.
    ~bench_content()
    {
        field.reset();
        host.reset();
        RandomQ::DestroyRandomDriver();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    bench_content(const bench_content&) = delete;
    bench_content& operator=(const bench_content&) = delete;

    // The level switch of the game screen, from the current field (if any) to the level file.
    void switch_to(const std::string& file)
    {
        // When no field exists yet, both pictures stay null and carried stays false, so the first
        // level starts with no transition and no carried character.
        std::unique_ptr<Kest::Image> picture;
        std::unique_ptr<Kest::Image> overlay;
        int x = 0;
        int y = 0;
        float angle = 0.0f;
        bool carried = false;
        // The outgoing field paints both transition pictures while it is still alive. carried is
        // true only if position and angle are both read; && skips the angle when the position
        // fails.
        if (field)
        {
            auto image = std::make_unique<Kest::MemoryImage>(nullptr);
            image->Create(screen_width, screen_height);
            auto over = std::make_unique<Kest::MemoryImage>(nullptr);
            over->Create(screen_width, screen_height);
            field->render_snapshot(image.get());
            field->render_snapshot_overlay(over.get());
            picture = std::move(image);
            overlay = std::move(over);
            const int id = field->get_player_npc_id();
            carried = field->get_npc_position(id, &x, &y) && field->get_npc_angle(id, &angle);
            // The old field is destroyed before the new one is built, so two fields never coexist.
            field.reset();
        }
        // The config handles stay open only for the constructor and are reused on every switch.
        m_level.open(file.c_str());
        m_common.open("common.xml");
        field = std::make_unique<game_field_minigame_stub>(nullptr, &m_level, &m_common, false, host.get());
        m_level.close();
        m_common.close();
        // The new level is started, then handed the pictures, then the character if there is one.
        field->start_level();
        field->set_transition_images(std::move(picture), std::move(overlay));
        if (carried)
            field->carry_over_player_npc(x, y, angle);
    }
    void step()
    {
        host->clock += 1.0f;
        field->update(1.0f);
    }

    std::unique_ptr<chain_board::headless_host> host;
    std::unique_ptr<game_field_minigame_stub> field;

private:
    std::filesystem::path m_folder;
    config_handle m_level;
    config_handle m_common;
};

// The first switch happens outside timing, so every timed switch has an outgoing field to snapshot
// and destroy. next alternates 1, 0, 1, …
void switch_between_two_stub_levels(benchmark::State& state)
{
    bench_content content;
    content.switch_to("level_0.xml");
    int next = 1;
    for (auto _ : state)
    {
        content.switch_to("level_" + std::to_string(next) + ".xml");
        next = 1 - next;
    }
    // Only the field built by the last switch is checked.
    if (!content.field->is_constructed())
        state.SkipWithError("the stub did not construct");
    state.SetItemsProcessed(state.iterations());
}

// Eight records in play; a record that has arrived sets out again to the next of four points, so that the
// walks, turns, idles and the walking loop keep running.
void update_eight_walking_characters(benchmark::State& state)
{
    bench_content content;
    content.switch_to("level_1.xml");
    game_field_minigame_stub& field = *content.field;
    if (!field.is_constructed() || field.npcs.size() != static_cast<std::size_t>(npc_count))
    {
        state.SkipWithError("the stub did not construct with its eight characters");
        return;
    }
    content.step(); // no previous level: in place at once
    // turn is shared by all characters, so each one that stands takes the next corner in rotation.
    // For example, turn 5 sends it to points[1], (800, 250).
    const int points[4][2] = {{200, 200}, {800, 250}, {750, 600}, {250, 550}};
    long turn = 0;
    const auto keep_walking = [&]
    {
        for (minigame_npc& npc : field.npcs)
            if (game_field_minigame::npc_stands(npc))
            {
                const int* to = points[turn++ % 4];
                field.start_npc_walk(npc, npc.x, npc.y, to[0], to[1]);
            }
    };
    // Two hundred untimed updates run first, and before is read only after them. Allocations made
    // while the walks start up are therefore not counted.
    for (int i = 0; i < 200; ++i)
    {
        keep_walking();
        content.step();
    }
    // gAllocations is the count kept at malloc, and the difference over the timed loop is what
    // gets reported.
    const long before = gAllocations;
    for (auto _ : state)
    {
        keep_walking();
        content.step();
    }
    // This is the number of allocations per timed update; zero meets the requirement.
    state.counters["allocations_per_update"] =
        static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Milliseconds suit the 200 ms switch budget and microseconds suit the 0.5 ms update budget.
BENCHMARK(switch_between_two_stub_levels)->Unit(benchmark::kMillisecond);
BENCHMARK(update_eight_walking_characters)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
