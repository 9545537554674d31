// The tornado field's construction, level start and teardown. Construction reads the frame's keys, then the
// tornado keys in a fixed order, and starts the looped storm sound; a level start (also the restart button)
// generates the tornadoes afresh. Every tornado's particle copy is stopped, its particles dying out, whenever
// the tornado goes: caught, replaced by a restart, or left at teardown.

#include "effects/random_manager.hpp"
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "game/shell/config_handle.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

constexpr float slowest = 0.00001f;     // move_speed is never below this
constexpr float even_ends = 0.001f;     // an eased loop's end speed this close to 1 would divide by 0
constexpr float even_ends_used = 0.99f; // and is taken as this
using RandomQ::general_random;
constexpr int skip_draw_top = 100;   // rand_gen_skip draws 0..100
constexpr int skip_below = 50;       // and leaves the tornado out below this
constexpr int enviro_parked = -1024; // the environment particles start off the screen
// Each spline is a file read at once and each tornado its own effects: far above any level's few, low enough
// that a damaged count cannot make thousands.
constexpr int most_splines = 64;
constexpr int most_tornadoes_per_spline = 64;

} // namespace

minigame_setup game_field_tornado::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "tornado";
    setup.start = minigame_setup::npc_start::point;
    setup.exit = minigame_setup::exit_place::point;
    setup.turns_to_exit = false;
    setup.moves_enviro_particles = true;
    setup.exit_spline_section = "tornado";
    return setup;
}

game_field_tornado::game_field_tornado(Kest::app* application, config_handle* level, config_handle* common,
                                       bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host)
{
    if (level == nullptr || common == nullptr)
        return;
    if (const minigame_npc* npc = lead_npc())
    {
        home_x = npc->x;
        home_y = npc->y;
    }

    tornado_image = find_image(level->get_string("root/tornado/tornado_image"), "tornado_image");
    tornado_under_image = find_image(level->get_string("root/tornado/tornado_under_image"), "tornado_under_image");
    if (const char* name = level->get_string("root/tornado/tornado_ps"))
        tornado_ps = this->host().find_particle_system(name);
    if (const char* name = level->get_string("root/tornado/tornado_catch_ps"))
        tornado_catch_ps = this->host().find_particle_collection(name);
    catch_radius = level->get_float("root/tornado/tornado_catch_radius");
    scores_per_catch = level->get_int("root/tornado/tornado_scores");
    read_splines(*level);
    over_brightness = std::clamp(level->get_float("root/tornado/tornado_over_brightness"), 0.0f, 1.0f);

    // The arrows of the tutorial event that points at tornadoes, as the common file places them: arrows that
    // find no tornado go back there.
    if (m_tutor_events.size() > arrows_tutorial)
    {
        const tutor_event& event = m_tutor_events[arrows_tutorial];
        std::vector<std::pair<int, int>> arrows;
        for (const tutor_arrow& arrow : event.arrows)
            arrows.emplace_back(arrow.x, arrow.y);
        level_arrows = arrows;
    }

    storm_handle = this->host().play_ambient(storm_sound);
    finish_construction(*level, *common);
}

void game_field_tornado::read_splines(config_handle& level)
{
    const int count = level.get_count("root/tornado/spline/qty", most_splines);
    for (int i = 0; i < count; ++i)
    {
        const std::string folder = "root/tornado/spline/spline_" + std::to_string(i) + "/";
        const auto key = [&](const char* name) { return folder + name; };
        tornado_spline_info path;
        path.spline = SplineQ::CreateSplineFromFile(level.get_string(key("filename").c_str()));
        if (path.spline == nullptr)
            path.spline = std::make_unique<SplineQ::SplineNull>();
        path.move_mode = level.get_int(key("move_mode").c_str());
        path.move_speed = level.get_float(key("move_speed").c_str());
        path.move_speed_start_perc = level.get_float(key("move_speed_start_perc").c_str());
        path.gen_qty = level.get_count(key("gen_qty").c_str(), most_tornadoes_per_spline);
        path.rand_gen_skip = level.get_int(key("rand_gen_skip").c_str()) != 0;
        if (std::fabs(1.0f - path.move_speed_start_perc) < even_ends)
            path.move_speed_start_perc = even_ends_used;
        // A NaN speed is no speed either.
        if (!(std::fabs(path.move_speed) >= slowest))
            path.move_speed = slowest;
        splines.push_back(std::move(path));
    }
}

void game_field_tornado::start_level()
{
    if (victory_started)
        return;
    stop_tornado_particles();
    tornadoes.clear();
    for (std::size_t i = 0; i < splines.size(); ++i)
    {
        const tornado_spline_info& path = splines[i];
        for (int j = 0; j < path.gen_qty; ++j)
        {
            if (path.rand_gen_skip && host().random_int(general_random, 0, skip_draw_top) < skip_below)
                continue;
            auto record = std::make_unique<tornado>();
            record->spline = static_cast<int>(i);
            record->phase = static_cast<float>(j) / static_cast<float>(path.gen_qty);
            host().launch_particle(tornado_ps, static_cast<float>(record->x), static_cast<float>(record->y),
                                   &record->particles);
            tornadoes.push_back(std::move(record));
        }
    }
    initial_count = static_cast<int>(tornadoes.size());

    if (minigame_npc* npc = lead_npc())
    {
        npc->walk_progress = 0.0f;
        npc->x = home_x;
        npc->y = home_y;
        npc->walk_x = 0;
        npc->walk_y = 0;
        npc->on_path = false;
    }
    reset_score_and_clock();
    m_stats_start_time = host().now();
    raise_clock_hold();
    restart_enviro_particles();
    move_enviro_particles(enviro_parked, enviro_parked);
}

void game_field_tornado::stop_tornado_particles()
{
    for (const std::unique_ptr<tornado>& record : tornadoes)
        if (record->particles != nullptr)
            host().stop_particle(record->particles);
}

void game_field_tornado::apply_solved_state()
{
    if (victory_started)
        return;
    if (minigame_npc* npc = lead_npc())
    {
        npc->x = exit_x;
        npc->y = exit_y;
        npc->walk_x = 0;
        npc->walk_y = 0;
        npc->walk_progress = 0.0f;
        npc->on_path = false;
    }
}

game_field_tornado::~game_field_tornado()
{
    if (storm_handle != -1)
        host().attach_sound_program(loop_end_program, storm_handle);
    storm_handle = -1;
    stop_tornado_particles();
    tornadoes.clear();
    release_image(tornado_image);
    release_image(tornado_under_image);
    // The frame's destructor gives back the hero's and the exit's pictures.
}
