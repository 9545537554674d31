// Building the pattern board: the brick kinds and their weighted random program, the cells and their
// geometry, the tuning keys and the pictures; start_level deals a new board (random kinds, the cell maps,
// no collect brick already on a target, and enough collect bricks for every target); teardown gives every
// picture back.

#include "effects/random_manager.hpp"
#include "engine/log.hpp"
#include "engine/random15.hpp"
#include "game/field/brick_program.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using write_log_levels::log_error;
// The level Log receives when the brick program cannot be created.
constexpr int engine_log_error = 1;
using RandomQ::general_random;
// random_kind raises any lower draw to this kind, so dealt kinds start here.
constexpr int first_random_kind = 2; // kinds 0 and 1 are never dealt

// Fills the settings for the base class's pattern mode. The constructor passes them to
// game_field_minigame.
minigame_setup make_setup()
{
    minigame_setup setup;
    setup.class_type = game_field_pattern::class_type_constant;
    setup.mode = "pattern";
    setup.board = true;
    setup.centre = true;
    setup.brick_map = true;
    setup.stone_map = true;
    setup.preset_map = true;
    setup.start = minigame_setup::npc_start::list;
    setup.exit = minigame_setup::exit_place::point;
    setup.idle_sounds = true;
    setup.record_paths = true;
    setup.lightmap_less_add_angle = true;
    setup.exit_spline_key = "root/pattern/gui_npc_exit_spline";
    return setup;
}

// rand() of the C library's range from the engine's 15-bit generator.
int rand15()
{
    // abs turns a negative draw positive, so the products the callers scale from it start at 0.
    return std::abs(EngineQ::Rand15());
}

} // namespace

// Modes 1 to 4 draw a whole angle from 0 to 359 and snap it down to a step of 1, 90, 60 or 30
// degrees. Mode 5 draws between first and second. Any other mode returns first unchanged.
float pattern_random_angle(int mode, float first, float second)
{
    if (mode < 1 || mode > 5)
        return first;
    if (mode == 5)
    {
        // The angle is first plus a random share of (second - first), truncated. For example,
        // first 300, second 420 and a share of one half give 360, which wraps to 0.
        int angle = static_cast<int>(first) + static_cast<int>(static_cast<float>(rand15()) * (second - first) /
                                                               static_cast<float>(EngineQ::kRand15Max));
        // In C++, % keeps the sign of the dividend, so -90 % 360 stays -90. The next step lifts it
        // to 270.
        angle %= 360;
        if (angle < 0)
            angle += 360;
        return static_cast<float>(angle);
    }
    // r reaches 359 only when the draw equals kRand15Max. Mode 4 with r = 47 gives 47 - 17 = 30.
    const int r = rand15() * 359 / EngineQ::kRand15Max;
    static constexpr int grid[] = {1, 90, 60, 30};
    const int step = grid[mode - 1];
    return static_cast<float>(r - r % step);
}

game_field_pattern::game_field_pattern(Kest::app* application, config_handle* level, config_handle* common,
                                       bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host),
      swaps(*this, hex_exchange::neighbour_distance(step_x, step_y))
{
    // With either config missing, the object keeps no kinds, no cells and no brick program.
    if (level == nullptr || common == nullptr)
        return;
    // Must come before create_brick_program, which sizes its weights by kinds and reads each
    // kind's weight_name.
    read_kinds(*common);
    create_brick_program(*level);

    match_fx_alpha = common->get_int("root/pattern/match_fx_alpha");
    match_fx_speed = common->get_float("root/pattern/match_fx_speed");
    match_fx_phase_max = common->get_float("root/pattern/match_fx_phase_max");
    brick_busy_alpha_speed = common->get_float("root/pattern/brick_busy_alpha_speed");
    collect_fx_time_mid = common->get_float("root/pattern/collect_fx_time_mid");
    brick_scale_speed = common->get_float("root/pattern/brick_scale_speed");

    // A board of one half row has no cell (0, 1) to measure from: the distance is the same formula's.
    cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Cells are stored row by row at x + width * y. Each cell gets its own glow phase in 0 ..
    // match_fx_phase_max.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            brick_pattern& cell = cells[static_cast<std::size_t>(x + width * y)];
            cell.x = cell_centre_x(x, y);
            cell.y = cell_centre_y(y);
            cell.drawn_x = cell.x;
            cell.drawn_y = cell.y;
            cell.glow_phase = RandomQ::RandomFloat(general_random, 0.0f, match_fx_phase_max);
        }
    exchange_speed = common->get_float("root/pattern/brick_exchange_speed");

    stone_image = find_image(common->get_string("root/chain_match/bricks/stone_image"), "stone_image");
    under_image = find_image(common->get_string("root/chain_match/bricks/under_image"), "brick_under_image");
    pick_mask = hex_pick_mask::from_image(under_image);
    autohint_image = find_image(common->get_string("root/chain_match/autohint_image"), "autohint_image");
    // The particle collection is looked up only when the key holds a non-empty name.
    if (const char* effect = common->get_string("root/pattern/autohint_ps"); effect != nullptr && effect[0] != '\0')
        autohint_effect = this->host().find_particle_collection(effect);
    for (int n = 0; n < 3; ++n)
    {
        const int id = common->get_int(("root/pattern/autohint_sound_id_" + std::to_string(n)).c_str());
        // Ids below 1 are stored as -1. A configured 0 becomes -1, while 7 stays 7.
        autohint_sounds[n] = id < 1 ? -1 : id;
    }
    // The kind every target asks for. start_level and place_collect_quota compare cells against
    // it.
    collect_kind = level->get_int("root/pattern/brick_collect_image_num");
    // Runs only after every field above has been read.
    finish_construction(*level, *common);
}

void game_field_pattern::read_kinds(config_handle& common)
{
    // Kinds are read from brick_0 up to brick_(count - 1). Their indices in kinds match the
    // numbers of their folders.
    const int kind_count = common.get_count("root/chain_match/bricks/qty", most_list_entries);
    missing_list_log missing(common, "root/chain_match/bricks/qty");
    for (int i = 0; i < kind_count; ++i)
    {
        const std::string folder = "root/chain_match/bricks/brick_" + std::to_string(i) + "/";
        const auto text = [&](const char* item) { return common.get_string((folder + item).c_str()); };
        brick_info_pattern kind;
        kind.image = find_image(text("image"), "brick image", missing, i);
        const char* lightmap = text("lightmap_image");
        // An empty name leaves the lightmap unset. Without a resource manager it stays null.
        if (lightmap != nullptr && lightmap[0] != '\0')
            kind.lightmap = this->host().resources() != nullptr ? this->host().resources()->get(lightmap) : nullptr;
        const char* weight = text("weight_pname");
        // A missing weight name is kept as an empty string, so later key building never reads a
        // null pointer.
        kind.weight_name = weight != nullptr ? weight : "";
        kind.orientation_mode = common.get_int((folder + "orientation_mode").c_str());
        kind.ini_angle = common.get_float((folder + "ini_angle").c_str());
        kind.sec2_angle = common.get_float((folder + "sec2_angle").c_str());
        kinds.push_back(std::move(kind));
    }
}

// Without a random manager this returns before brick_program is assigned. Otherwise the program is
// seeded from the system tick. Each kind index is weighted by the level's
// root/chain_match/brick_weight/<weight_name>.
void game_field_pattern::create_brick_program(config_handle& level)
{
    if (RandomQ::GetRandomManager() == nullptr)
        return;
    brick_program = brick_program_id;
    if (!RandomQ::CreateRandomProgram("RandomProgramPseudoWeight", brick_program_id))
    {
        Log("Can't create brick random generator in game_field_pattern", engine_log_error);
        return;
    }
    set_brick_kind_weights(brick_program_id, RandomQ::SystemTickSeed(), static_cast<int>(kinds.size()),
                           [&](int kind)
                           {
                               const auto& name = kinds[static_cast<std::size_t>(kind)].weight_name;
                               return level.get_int(("root/chain_match/brick_weight/" + name).c_str());
                           });
}

int game_field_pattern::random_kind() const
{
    const int drawn = RandomQ::RandomNext(brick_program);
    // The draw is clamped to first_random_kind .. kinds.size() - 1. With 6 kinds, a draw of 0
    // gives 2 and a draw of 9 gives 5.
    return std::min(std::max(drawn, first_random_kind), static_cast<int>(kinds.size()) - 1);
}

// Does nothing once victory has started. The order matters: kinds are dealt first, then the maps
// mark holes, stones and targets, then targets holding collect bricks are redrawn, and last the
// quota is topped up.
void game_field_pattern::start_level()
{
    if (victory_started)
        return;
    const float now = host().now();
    for (brick_pattern& cell : cells)
    {
        cell.kind = random_kind();
        cell.scale = 0.0f;
        cell.hovered = cell.selected = cell.pressed = cell.stone = cell.hole = false;
        // With fewer than 3 kinds the clamp can yield a kind outside kinds. Such a cell gets angle
        // 0.
        const bool known = cell.kind >= 0 && cell.kind < static_cast<int>(kinds.size());
        const brick_info_pattern* kind = known ? &kinds[static_cast<std::size_t>(cell.kind)] : nullptr;
        cell.angle =
            kind != nullptr ? pattern_random_angle(kind->orientation_mode, kind->ini_angle, kind->sec2_angle) : 0.0f;
        cell.target_kind = -1;
        cell.slide = cell.slide_dx = cell.slide_dy = 0.0f;
        cell.drawn_x = cell.x;
        cell.drawn_y = cell.y;
        cell.calm_alpha = 0.0f;
        // The first autohint falls between collect_fx_time_mid and twice that after now. For a mid
        // of 3, that is 3 to 6.
        cell.autohint_due = now + collect_fx_time_mid + RandomQ::RandomFloat(general_random, 0.0f, collect_fx_time_mid);
    }

    // Targets are marked by red 1 .. number of kinds; the value itself selects nothing.
    std::fill(cell_preset.begin(), cell_preset.end(), -1);
    // With no kinds the maps are not decoded, so cell_preset stays -1 throughout and no cell
    // becomes a target.
    if (!kinds.empty())
        decode_cell_maps(static_cast<int>(kinds.size()));
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        brick_pattern& cell = cells[i];
        // A hole is a cell whose open map entry is 0. Stones show at full scale at once, while the
        // other cells start at scale 0.
        cell.hole = cell_open[i] == 0;
        if (cell_stone[i] != 0)
        {
            cell.stone = true;
            cell.scale = 1.0f;
        }
        if (cell_preset[i] >= 0)
            cell.target_kind = collect_kind;
    }
    // No target starts solved.
    for (brick_pattern& cell : cells)
        if (cell.target_kind >= 0 && cell.kind == collect_kind)
            cell.kind = random_kind();
    // Must follow the redraw above, since that redraw can remove collect bricks from the board.
    place_collect_quota();

    reset_npc_records();
    reset_score_and_clock();
    // The stats clock starts at the same moment the cells' autohint times were measured from.
    m_stats_start_time = now;
    raise_clock_hold();
}

void game_field_pattern::place_collect_quota()
{
    // Only cells that are neither hole nor stone can ever bring a brick to a target, so only they count:
    // otherwise a board can start with fewer movable collect bricks than targets.
    int need = 0;
    // need is the number of movable targets minus the number of movable collect bricks. With 3
    // targets and 1 collect brick, need is 2. A negative need places nothing.
    for (const brick_pattern& cell : cells)
    {
        if (cell.hole || cell.stone)
            continue;
        need += cell.target_kind >= 0 ? 1 : 0;
        need -= cell.kind == collect_kind ? 1 : 0;
    }
    const int count = static_cast<int>(cells.size());
    for (int n = 0; n < need && count > 0; ++n)
    {
        // Each placement starts at a random cell and scans on, wrapping around. With 20 cells and
        // a start of 18, the order is 18, 19, 0, 1 and so on. If no cell qualifies, that placement
        // is skipped.
        const int start = RandomQ::RandomInt(general_random, 0, count - 1);
        for (int k = 0; k < count; ++k)
        {
            brick_pattern& cell = cells[static_cast<std::size_t>((start + k) % count)];
            // Target cells are passed over, so that placing a collect brick never solves a target
            // at the start.
            if (cell.hole || cell.stone || cell.target_kind >= 0 || cell.kind == collect_kind)
                continue;
            cell.kind = collect_kind;
            break;
        }
    }
}

game_field_pattern::~game_field_pattern()
{
    // A sound still playing is handed the loop_end program before its handle is dropped.
    if (level_sound >= 0)
        host().attach_sound_program(loop_end_program, level_sound);
    level_sound = -1;
    // Only a program id of 0 or more is released.
    if (brick_program >= 0)
        RandomQ::ReleaseRandomProgram(brick_program);
    for (brick_info_pattern& kind : kinds)
    {
        release_image(kind.image);
        release_image(kind.lightmap);
    }
    release_image(stone_image);
    release_image(under_image);
    release_image(autohint_image);
}
