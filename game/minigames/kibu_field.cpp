// Rolling bricks: construction, the brick kinds and their weighted generator, the run search, the start
// chain's reroll, the station's choice of kind, and teardown. Keys are read in a fixed order, a missing one
// reading 0 or null; pictures are resource references given back at teardown, particle prototypes the particle
// manager's.

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "effects/spline_file.hpp"
#include "engine/log.hpp"
#include "game/minigames/game_field_kibu.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>

namespace
{

using write_log_levels::log_error;
// The level passed to the engine's Log when the generator cannot be created.
constexpr int engine_log_error = 1;
// A path length or speed not above this is treated as zero and left unconverted.
constexpr float epsilon = 1.1920929e-7f;
using RandomQ::general_random;
constexpr int max_bricks = 100000; // a level asking for more is broken data, not a longer level

// Weighted program parameters.
constexpr int param_seed = 0;
// Parameter slots of the weighted program. Kind k's weight goes in slot k + 2.
constexpr int param_default_weight = 1;
constexpr int param_min = 2;
constexpr int param_max = 3;
constexpr int default_weight = 10;

// Turns an empty string into null, so an empty key looks up no particle system or collection.
const char* text_or_null(const char* text)
{
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

} // namespace

// Built before the base constructor runs, because the base needs it in the initialiser list.
minigame_setup game_field_kibu::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "kibu";
    setup.hint_button = hint_button;
    setup.start = minigame_setup::npc_start::point;
    setup.exit = minigame_setup::exit_place::point;
    setup.turns_to_exit = false;
    setup.exit_spline_section = "kibu";
    setup.draws_player_npc_fx = false;
    return setup;
}

game_field_kibu::game_field_kibu(Kest::app* application, config_handle* level, config_handle* common,
                                 bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host)
{
    // A SplineNull is set before the early return, so path is never null even when no config was
    // given.
    path = std::make_unique<SplineQ::SplineNull>();
    if (level == nullptr || common == nullptr)
        return;
    // Without a lead character, home_x and home_y keep their defaults.
    if (const minigame_npc* npc = lead_npc())
    {
        home_x = npc->x;
        home_y = npc->y;
    }

    pusher_walk = find_image(common->get_string("root/kibu/pusher_walk_image"), "npc pusher_walk_image");
    pusher_walk_begin =
        find_image(common->get_string("root/kibu/pusher_walk_begin_image"), "npc pusher_walk_begin_image");
    pusher_walk_2 = find_image(common->get_string("root/kibu/pusher_walk_2_image"), "npc pusher_walk_2_image");
    pusher_shadow = find_image(common->get_string("root/chain_match/npc_objects/npc_11/image_shadow"),
                               "npc object npc_image_shadow");
    if (const char* name = text_or_null(common->get_string("root/kibu/pusher_dust_ps")))
        pusher_dust = this->host().find_particle_system(name);
    if (const char* name = text_or_null(common->get_string("root/kibu/brick_dust_ps")))
        brick_dust = this->host().find_particle_system(name);
    pusher_victory_speed = level->get_float("root/kibu/pusher_victory_speed");
    closing_dialog_id = level->get_int("root/kibu/last_victory_dialog_id");
    if (closing_dialog_id >= 0)
    {
        // The scan stops at the first dialog with a matching id. closing_dialog_awaited is true
        // only if such a dialog exists.
        for (int i = 0; i < m_dialogs.size() && !closing_dialog_awaited; ++i)
            closing_dialog_awaited = m_dialogs[i].id == closing_dialog_id;
        // Waiting for a dialog that can never show would leave the level unwinnable.
        if (!closing_dialog_awaited)
            write_log(log_error, "last_victory_dialog_id " + std::to_string(closing_dialog_id) +
                                     " names no dialog of the level in game_field_kibu: the victory does not wait\r\n");
    }

    // The kinds must be read first, because the generator takes its range and weight keys from
    // them.
    read_kinds(*level, *common);
    create_generator(*level);

    const char* path_file = level->get_string("root/kibu/spline");
    path = SplineQ::CreateSplineFromFile(path_file);
    if (!path)
        path = std::make_unique<SplineQ::SplineNull>();
    // A file that gives no points is as good as none: the bricks would gather at the screen centre.
    if (path->GetValueCount() <= 0)
        write_log(log_error, std::string("Can't find brick_path in game_field_kibu: ") +
                                 (path_file != nullptr ? path_file : "") + "\r\n");

    brick_speed = level->get_float("root/kibu/brick_speed");
    slide_speed = level->get_float("root/kibu/brick_perc_speed");
    step = common->get_float("root/kibu/brick_step");
    pulse_amplitude = common->get_float("root/kibu/brick_scale_amplitude");
    pulse_phase_shift = common->get_float("root/kibu/brick_scale_phase_shift");
    pulse_speed = common->get_float("root/kibu/brick_scale_speed");
    aim_radius = common->get_float("root/kibu/brick_select_radius");
    if (const char* name = text_or_null(common->get_string("root/kibu/brick_explosion_col")))
        explosion = this->host().find_particle_collection(name);
    brick_score = common->get_int("root/kibu/brick_score");
    // The multiplier only ever speeds the chain up.
    speed_multiplier = std::max(1.0f, level->get_float("root/kibu/brick_speed_multiplier"));
    multiplier_decay = level->get_float("root/kibu/brick_speed_multiplier_decreasing_speed");
    // The brick count is read with max_bricks as its bound, and the chain is resized to that many
    // default bricks.
    initial_bricks = level->get_count("root/kibu/bricks_qty", max_bricks);
    chain.resize(static_cast<std::size_t>(initial_bricks));
    station_x = level->get_int("root/kibu/teleport_brick_x");
    station_y = level->get_int("root/kibu/teleport_brick_y");
    teleport_speed = level->get_float("root/kibu/teleport_speed");
    if (const char* name = text_or_null(common->get_string("root/kibu/teleport_ps")))
        teleport = this->host().find_particle_collection(name);
    station_scale_speed = common->get_float("root/kibu/teleport_scale_speed");
    // These two bounds select the branch in choose_next_kind.
    correction_threshold_0 = common->get_int("root/kibu/teleport_correct_treshold_0");
    correction_threshold_1 = common->get_int("root/kibu/teleport_correct_treshold_1");

    // The level gives path pixels; play runs on fractions of the path.
    const float length = path->GetLength();
    // Converts path pixels into fractions of the path. Example: a 2000 px path and a brick_speed
    // of 100 give 0.05. Values that are zero or negative keep what was read.
    if (length > epsilon)
        for (float* value : {&brick_speed, &slide_speed, &step, &pusher_victory_speed})
            if (*value > epsilon)
                *value /= length;

    // Runs after every kibu key above, keeping the fixed read order. The aim and arrival pictures
    // are read after it.
    finish_construction(*level, *common);
    aim_image = find_image(common->get_string("root/kibu/laser_image"), "laser_image");
    arrival_image = find_image(common->get_string("root/kibu/brick_arrive_fx_image"), "brick_arrive_fx_image");
}

void game_field_kibu::read_kinds(config_handle& /*level*/, config_handle& common)
{
    // The count is bounded by most_list_entries. missing collects the indices whose brick image
    // was not found.
    const int count = common.get_count("root/chain_match/bricks/qty", most_list_entries);
    missing_list_log missing(common, "root/chain_match/bricks/qty");
    for (int i = 0; i < count; ++i)
    {
        const std::string prefix = "root/chain_match/bricks/brick_" + std::to_string(i);
        brick_info_kibu kind;
        kind.image = find_image(common.get_string((prefix + "/image").c_str()), "brick image", missing, i);
        kind.lightmap = find_image(common.get_string((prefix + "/lightmap_image").c_str()), nullptr);
        if (const char* name = common.get_string((prefix + "/weight_pname").c_str()))
            kind.weight_pname = name;
        kinds.push_back(std::move(kind));
    }
}

void game_field_kibu::create_generator(config_handle& level)
{
    // On failure generator_id is left unchanged, and the destructor releases it only if it is not
    // negative.
    if (!RandomQ::CreateRandomProgram("RandomProgramPseudoWeight", brick_generator))
    {
        Log("Can't create brick random generator in game_field_kibu", engine_log_error);
        return;
    }
    generator_id = brick_generator;
    RandomQ::RandomProgramNull* program =
        RandomQ::GetRandomManager() != nullptr ? RandomQ::GetRandomManager()->GetGenerator(generator_id) : nullptr;
    if (program == nullptr)
        return;
    const int count = static_cast<int>(kinds.size());
    // Seeded from the system tick, so the sequence differs from run to run.
    program->SetParameterByIndex(param_seed, RandomQ::SystemTickSeed());
    program->SetParameterByIndex(param_default_weight, default_weight);
    // Draws fall between first_drawn_kind and the last kind index.
    program->SetParameterByIndex(param_min, first_drawn_kind);
    program->SetParameterByIndex(param_max, count - 1);
    // A kind the level does not weigh reads 0 and never comes up.
    for (int k = first_drawn_kind; k < count; ++k)
    {
        const std::string key = "root/chain_match/brick_weight/" + kinds[static_cast<std::size_t>(k)].weight_pname;
        program->SetParameterByIndex(k + 2, level.get_int(key.c_str()));
    }
}

int game_field_kibu::random_kind()
{
    // Clamps the draw into [first_drawn_kind, kinds.size() - 1]. With no kinds at all the result
    // is -1, which the drawing code skips.
    const int drawn = std::max(first_drawn_kind, static_cast<int>(RandomQ::RandomNext(generator_id)));
    return std::min(drawn, static_cast<int>(kinds.size()) - 1);
}

// Sets run_mark to 1 on every brick that lies in three or more consecutive same-kind bricks among
// those not yet marked. Already marked bricks neither extend nor break a run. Example: kinds A B B
// B mark indices 1 to 3, where the last-brick check closes the trailing run.
void game_field_kibu::mark_runs(std::vector<brick_kibu>& bricks)
{
    int current = -1;
    int run = 0;
    const int count = static_cast<int>(bricks.size());
    const auto mark = [&](int from, int to)
    {
        // Clamps the marked range to the vector's bounds.
        for (int i = std::max(0, from); i <= to && i < count; ++i)
            bricks[static_cast<std::size_t>(i)].run_mark = 1;
    };
    for (int i = 0; i < count; ++i)
    {
        brick_kibu& brick = bricks[static_cast<std::size_t>(i)];
        if (brick.run_mark == 0)
        {
            if (current >= 0 && brick.kind == current)
            {
                ++run;
            }
            else
            {
                if (current >= 0 && run >= 3)
                    mark(i - run, i - 1);
                current = brick.kind;
                run = 1;
            }
        }
        if (i == count - 1 && current >= 0 && run >= 3)
            mark(i - run + 1, i);
    }
}

// Each pass marks runs, rerolls the marked bricks and clears their marks. Passes stop once one
// finds nothing or after max_reroll_passes, so a run can survive the cap.
void game_field_kibu::reroll_initial_runs()
{
    for (int pass = 0; pass < max_reroll_passes; ++pass)
    {
        mark_runs(chain);
        bool marked = false;
        for (brick_kibu& brick : chain)
        {
            if (brick.run_mark == 0)
                continue;
            marked = true;
            brick.run_mark = 0;
            brick.kind = random_kind();
        }
        if (!marked)
            return;
    }
}

int game_field_kibu::choose_next_kind()
{
    // mark_runs writes into chain, so the copy is put back on every return path and the marks
    // never persist.
    const std::vector<brick_kibu> saved = chain;
    mark_runs(chain);
    const int n = static_cast<int>(chain.size());
    int start = 0;
    // A short chain starts the walk at a random brick, a medium one at its head. An empty chain,
    // or one longer than correction_threshold_1, draws a random kind. Example: thresholds 5 and 20
    // with 12 bricks start at 0.
    if (n > 0 && n <= correction_threshold_0)
    {
        start = RandomQ::RandomInt(general_random, 0, n - 1);
    }
    else if (n > 0 && n > correction_threshold_0 && n <= correction_threshold_1)
    {
        start = 0;
    }
    else
    {
        chain = saved;
        return random_kind();
    }
    // Keeps the start inside the chain whatever RandomInt returned.
    start = std::clamp(start, 0, n - 1);
    // Bricks about to vanish are passed over, so the station offers only kinds that stay.
    int index = start;
    // If every brick is marked, the walk goes round n times and ends back at start.
    for (int walked = 0; walked < n && chain[static_cast<std::size_t>(index)].run_mark != 0; ++walked)
        index = (index + 1) % n;
    chain = saved;
    // Restoring the copy leaves indices and kinds as they were, so the kind read here is the one
    // found unmarked.
    return chain[static_cast<std::size_t>(index)].kind;
}

game_field_kibu::~game_field_kibu()
{
    release_image(pusher_walk);
    release_image(pusher_walk_begin);
    release_image(pusher_walk_2);
    release_image(pusher_shadow);
    // The generator is released only if it was created, and the id is then cleared.
    if (generator_id >= 0)
        RandomQ::ReleaseRandomProgram(generator_id);
    generator_id = -1;
    for (brick_info_kibu& kind : kinds)
    {
        release_image(kind.image);
        release_image(kind.lightmap);
    }
    kinds.clear();
    // The station's collection is stopped only if it was found.
    if (teleport != nullptr)
        host().stop_collection(teleport);
    stop_dust();
    stop_push_sound();
    release_image(aim_image);
    release_image(arrival_image);
    // The frame's destructor gives back the character's pictures, the exit, the water and the butterflies.
}
