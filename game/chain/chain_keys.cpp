// The chain field's keys of effects, special objects and characters, read by the constructor's steps. A
// missing key is 0 and the clamps apply after reading; a missing picture is logged with its key's message
// and stays null, while a missing particle effect stays null silently (its users skip it).

#include "framework/display/dd_image.hpp"
#include "game/chain/chain_local.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using write_log_levels::log_error;
// The most entries read from one list of the files (kinds, characters, paths, the cells of a path): far
// above what a level holds, low enough that a damaged count cannot keep the field busy for minutes.
constexpr int most_entries = 4096;

// The autohint timers count in tenths of the key's value.
constexpr float autohint_interval_scale = 10.0f;
// Floor for greed_brick_dissappear_distance, the divisor of a copy's scale: a missing key (0)
// becomes 1, so copies stay full size until within 1 unit and arrive below 0.05.
constexpr float min_greed_disappear_distance = 1.0f;

// A component outside 0..255 becomes 0, not the nearest bound: 300 and -5 both read as 0, as does
// a missing key.
int colour_component(const config_handle& config, const char* path)
{
    const int value = config.get_int(path);
    return value < 0 || value > 255 ? 0 : value;
}

} // namespace

void game_field_chain::read_effect_keys(config_handle& common)
{
    brick_explode_pscol =
        host().find_particle_collection(config_text(common, "root/chain_match/bricks/brick_explode_pscol"));
    bonus_full_charge_ps =
        host().find_particle_collection(config_text(common, "root/chain_match/bonus_full_charge_fx/ps"));
    exit_point_ps = host().find_particle_collection(config_text(common, "root/chain_match/bricks/exit_point_ps"));
    // The exit point's flash speed and alpha are stored as read from the common file.
    exit_point_flash_speed = common.get_float("root/chain_match/bricks/exit_point_flash_speed");
    exit_point_flash_alpha = common.get_float("root/chain_match/bricks/exit_point_flash_alpha");
}

void game_field_chain::read_autohint_keys(config_handle& common)
{
    nmm_action_activate_delay = common.get_int("root/chain_match/nmm_action_activate_delay");
    // The timers start now; the interval is raised to 1 by the timer itself.
    const float now = host().now();
    // SetNow comes before Init for each timer; a key of 0.5 gives 10 × 0.5 = 5 as the interval.
    autohint_show_after_timer.SetNow(now);
    autohint_show_after_timer.Init(nullptr, autohint_interval_scale *
                                                common.get_float("root/chain_match/autohint_show_after_time"));
    autohint_show_timer.SetNow(now);
    autohint_show_timer.Init(nullptr,
                             autohint_interval_scale * common.get_float("root/chain_match/autohint_show_time"));
    autohint_speed = common.get_float("root/chain_match/autohint_speed");
    autohint_phase_shift = common.get_float("root/chain_match/autohint_phase_shift");
    autohint_image = find_image(common.get_string("root/chain_match/autohint_image"),
                                "Can't find autohint_image in game_field_chain: ");
    autohint_fade_speed = common.get_float("root/chain_match/autohint_fade_speed");
}

void game_field_chain::read_long_chain_keys(config_handle& common)
{
    long_chain_alpha_speed = common.get_float("root/chain_match/long_chain_alpha_speed");
    // Only the colour components go through colour_component; the alphas, speeds and counts beside
    // them are stored as read.
    long_chain_r = colour_component(common, "root/chain_match/long_chain_r");
    long_chain_g = colour_component(common, "root/chain_match/long_chain_g");
    long_chain_b = colour_component(common, "root/chain_match/long_chain_b");
    long_chain_alpha_max = common.get_float("root/chain_match/long_chain_alpha_max");
    long_chain_alpha_per_brick = common.get_float("root/chain_match/long_chain_alpha_per_brick");
    long_chain_lightmap_image = find_image(common.get_string("root/chain_match/long_chain_lightmap_image"),
                                           "Can't find long_chain_lightmap_image in game_field_chain: ");
    long_chain_lightmap_alpha = common.get_float("root/chain_match/long_chain_lightmap_alpha");
    long_chain_lightmap_rotation_speed = common.get_float("root/chain_match/long_chain_lightmap_rotation_speed");
    long_chain_treshold = common.get_int("root/chain_match/long_chain_treshold");
    long_chain_sound_loop_id_ref = common.get_int("root/chain_match/long_chain_sound_loop_id_ref");
    long_chain_sound_loop_2_id_ref = common.get_int("root/chain_match/long_chain_sound_loop_2_id_ref");
    long_chain_sound_loop_pitch_base = common.get_float("root/chain_match/long_chain_sound_loop_pitch_base");
    long_chain_sound_loop_pitch_multiply = common.get_float("root/chain_match/long_chain_sound_loop_pitch_multiply");
    long_chain_ps_0 = host().find_particle_collection(config_text(common, "root/chain_match/long_chain_ps_0"));
    long_chain_ps_1 = host().find_particle_collection(config_text(common, "root/chain_match/long_chain_ps_1"));
    long_chain_ps_inter_delay = common.get_int("root/chain_match/long_chain_ps_inter_delay");
}

void game_field_chain::read_spec_kinds(config_handle& common)
{
    // A fresh table on each call; entries follow the spec_obj_ index order, so a kind's position
    // in spec_kinds is the number its key carries.
    spec_kinds = new_table<spec_info_cm>();
    // get_count bounds the list by most_entries; keys spec_obj_0 up to spec_obj_(count - 1) are
    // read.
    const int spec_count = common.get_count("root/chain_match/spec_objects/qty", most_entries);
    // Missing pictures of this list are handed to this log with their index and reported against
    // the qty key.
    missing_list_log missing(common, "root/chain_match/spec_objects/qty");
    for (int i = 0; i < spec_count; ++i)
    {
        const std::string key = "root/chain_match/spec_objects/spec_obj_" + std::to_string(i);
        spec_info_cm kind;
        kind.type = common.get_int((key + "/type").c_str());
        kind.image = find_image(common.get_string((key + "/image").c_str()),
                                "Can't find spec object image in game_field_chain: ", missing, i);
        kind.image_act = find_image(common.get_string((key + "/image_act").c_str()),
                                    "Can't find spec object image_act in game_field_chain: ", missing, i);
        kind.act_type = common.get_int((key + "/act_type").c_str());
        kind.act_sound = common.get_int((key + "/act_sound").c_str());
        kind.act_ps = host().find_particle_collection(config_text(common, key + "/act_ps"));
        // Flags are ints in the file and read as true for any nonzero value.
        kind.disable_effect = common.get_int((key + "/disable_effect").c_str()) != 0;
        kind.image_sx = common.get_int((key + "/image_sx").c_str());
        kind.image_sy = common.get_int((key + "/image_sy").c_str());
        kind.overlay = common.get_int((key + "/overlay").c_str()) != 0;
        kind.earthquake = common.get_int((key + "/earthquake").c_str()) != 0;
        // Every index adds an entry, even one whose pictures were all missing, so positions never
        // shift.
        g_array_append(*spec_kinds, kind);
    }
}

int game_field_chain::read_npc_kinds(config_handle& level, config_handle& common)
{
    npc_kinds = new_table<npc_info_cm>();
    // Kinds come from the common file and the characters placed on the level from the level file;
    // the level's count is read here so special animations can be matched to kinds.
    const int kind_count = common.get_count("root/chain_match/npc_objects/qty", most_entries);
    const int npc_count = level.get_count("root/chain_match/npc/qty", most_entries);
    missing_list_log missing(common, "root/chain_match/npc_objects/qty");
    for (int i = 0; i < kind_count; ++i)
    {
        const std::string key = "root/chain_match/npc_objects/npc_" + std::to_string(i);
        // Shorthand for the kind's string keys, used for the picture names.
        const auto text = [&](const char* suffix) { return common.get_string((key + suffix).c_str()); };
        npc_info_cm kind;
        kind.image = find_image(text("/image"), "Can't find npc object image in game_field_chain: ", missing, i);
        kind.idle_sounds = new_int_list();
        const std::string idle_count_key = key + "/image_idle_qty";
        // One count drives both idle lists, so image_idle_j and sound_idle_j stay paired at the
        // same index.
        const int idle_count = common.get_count(idle_count_key.c_str(), most_entries);
        {
            // The idle pictures' log is nested in the kind's log under index i, and its block ends
            // before the sounds are read.
            missing_list_log missing_idle(common, idle_count_key, missing, i);
            for (int j = 0; j < idle_count; ++j)
            {
                const std::string idle = key + "/image_idle_" + std::to_string(j);
                const std::string message =
                    "Can't find npc object image_idle_" + std::to_string(j) + " in game_field_chain: ";
                g_array_append(kind.idle_images, find_image(common.get_string(idle.c_str()), message, missing_idle, j));
            }
        }
        for (int j = 0; j < idle_count; ++j)
            g_array_append(*kind.idle_sounds, common.get_int((key + "/sound_idle_" + std::to_string(j)).c_str()));

        // Special animations come from the level's first character of this kind.
        kind.spec_anims = new_table<npc_spec_animation_cm>();
        // Only the first level character whose id equals this kind's index supplies special
        // animations; a kind with no such character keeps an empty table.
        for (int n = 0; n < npc_count; ++n)
        {
            const std::string npc = "root/chain_match/npc/npc_" + std::to_string(n);
            if (level.get_int((npc + "/id").c_str()) != i)
                continue;
            const std::string anim_count_key = npc + "/spec_anim/qty";
            const int anim_count = level.get_count(anim_count_key.c_str(), most_entries);
            // Missing animation pictures are logged against the level's qty key, nested under the
            // kind.
            missing_list_log missing_anim(level, anim_count_key, missing, i);
            for (int k = 0; k < anim_count; ++k)
            {
                const std::string anim = npc + "/spec_anim/sa_" + std::to_string(k);
                const auto number = [&](const char* suffix) { return level.get_int((anim + suffix).c_str()); };
                const std::string message = "Can't find for npc " + std::to_string(i) + " spec anim image " +
                                            std::to_string(k) + " in game_field_chain: ";
                npc_spec_animation_cm animation;
                // Animation pictures and values are read from the level file, not the common one.
                animation.image = find_image(level.get_string((anim + "/image").c_str()), message, missing_anim, k);
                animation.keep_last_frame = number("/keep_last_frame") != 0;
                animation.angle = level.get_float((anim + "/angle").c_str());
                animation.act_type = number("/act_type");
                animation.act_param_0 = number("/act_param_0");
                animation.act_param_1 = number("/act_param_1");
                animation.act_param_2 = number("/act_param_2");
                animation.act_param_3 = number("/act_param_3");
                animation.act_param_4 = number("/act_param_4");
                animation.act_dialog_after = number("/act_dialog_after");
                g_array_append(*kind.spec_anims, animation);
            }
            // Stops at the first match; later characters of the same kind add no animations.
            break;
        }

        kind.image_walk =
            find_image(text("/image_walk"), "Can't find npc object image_walk in game_field_chain: ", missing, i);
        kind.image_cast =
            find_image(text("/image_cast"), "Can't find npc object image_cast in game_field_chain: ", missing, i);
        kind.image_shadow =
            find_image(text("/image_shadow"), "Can't find npc object image_shadow in game_field_chain: ", missing, i);
        kind.valid_spec_ids = new_int_list();
        // Reads valid_spec_id_0 up to valid_spec_id_(count - 1), capped by most_entries, with each
        // id stored as read.
        const int valid_count = common.get_count((key + "/valid_spec_id_qty").c_str(), most_entries);
        for (int j = 0; j < valid_count; ++j)
            g_array_append(*kind.valid_spec_ids, common.get_int((key + "/valid_spec_id_" + std::to_string(j)).c_str()));
        kind.rotate_to_player = common.get_int((key + "/rotate_to_player").c_str()) != 0;
        kind.add_angle = common.get_float((key + "/add_angle").c_str());
        kind.radnom_angle = common.get_float((key + "/radnom_angle").c_str());
        kind.charmed_scale = common.get_float((key + "/charmed_scale").c_str());
        kind.image_charmed =
            find_image(text("/image_charmed"), "Can't find npc object image_charmed in game_field_chain: ", missing, i);
        kind.charmed_delay = common.get_float((key + "/charmed_delay").c_str());
        // Read as a float and true for any nonzero value, unlike the int flags above it.
        kind.dont_anim_rotation = common.get_float((key + "/dont_anim_rotation").c_str()) != 0.0f;
        // Appended in index order, so npc_kinds[i] is kind i, the id the level's characters are
        // matched by.
        g_array_append(*npc_kinds, kind);
    }
    // Returned so the level's characters can be read with the same capped count.
    return npc_count;
}

void game_field_chain::read_npc_speed_keys(config_handle& level, config_handle& common)
{
    npc_walk_speed = common.get_float("root/chain_match/npc_objects/npc_walk_speed");
    npc_angle_speed = common.get_float("root/chain_match/npc_objects/npc_angle_speed");
    npc_idle_rand_delay = common.get_int("root/chain_match/npc_objects/npc_idle_rand_delay");
    npc_rotate_to_player_distance = common.get_float("root/chain_match/npc_objects/npc_rotate_to_player_distance");
    // Only this key comes from the level file; the speeds, delay and distance come from the common
    // file.
    npc_rotate_to_player_always = level.get_int("root/chain_match/npc/npc_rotate_to_player_always") != 0;
    npc_charming_speed = common.get_float("root/chain_match/npc_objects/npc_charming_speed");
}

void game_field_chain::read_refill_keys(config_handle& common)
{
    // Times and intervals are ints, the overbright and scale factors floats; all are stored as
    // read.
    refill_brick_time = common.get_int("root/chain_match/refill_fx/brick_time");
    refill_wave_interval = common.get_int("root/chain_match/refill_fx/wave_interval");
    refill_stage_interval = common.get_int("root/chain_match/refill_fx/stage_interval");
    refill_overbright = common.get_float("root/chain_match/refill_fx/overbright");
    refill_overbright_start_perc = common.get_float("root/chain_match/refill_fx/overbright_start_perc");
    refill_overscale = common.get_float("root/chain_match/refill_fx/overscale");
    refill_outscale = common.get_float("root/chain_match/refill_fx/outscale");
}

void game_field_chain::read_map_images(config_handle& level, config_handle& common)
{
    // The pictures come from the common file, the maps beside them from the level file.
    stone_image = find_image(common.get_string("root/chain_match/bricks/stone_image"),
                             "Can't find stone_image in game_field_chain: ");
    stone_map =
        find_image(level.get_string("root/chain_match/stone_map"), "Can't find stone_map in game_field_chain: ");
    chained_image = find_image(common.get_string("root/chain_match/bricks/chained_image"),
                               "Can't find chained_image in game_field_chain: ");
    chained_map =
        find_image(level.get_string("root/chain_match/chained_map"), "Can't find chained_map in game_field_chain: ");
    chained_crack_ps = host().find_particle_collection(config_text(common, "root/chain_match/bricks/chained_crack_ps"));
    spec_item_map = find_image(level.get_string("root/chain_match/spec_item_map"),
                               "Can't find spec_item_map in game_field_chain: ");
}

void game_field_chain::read_level_npcs(config_handle& level, int npc_count)
{
    // A fresh table, read in order npc_0 up to npc_(npc_count - 1) of the level file.
    npcs = new_table<npc_cm>();
    for (int n = 0; n < npc_count; ++n)
    {
        const std::string key = "root/chain_match/npc/npc_" + std::to_string(n);
        // number and count prefix the character's own key; count caps each list at most_entries.
        const auto number = [&](const std::string& suffix) { return level.get_int((key + suffix).c_str()); };
        const auto count = [&](const std::string& suffix)
        { return level.get_count((key + suffix).c_str(), most_entries); };
        npc_cm npc;
        npc.id = number("/id");
        npc.x = number("/x");
        npc.y = number("/y");
        npc.action_mode = number("/action_mode");
        npc.action_stages = new_int_list();
        const int stage_count = count("/action_stage/qty");
        for (int j = 0; j < stage_count; ++j)
            g_array_append(*npc.action_stages, number("/action_stage/i" + std::to_string(j)));
        npc.paths = new_int_list_list();
        const int path_count = count("/path/qty");
        for (int k = 0; k < path_count; ++k)
        {
            const std::string path = "/path/path_" + std::to_string(k);
            // Each path is one flat list of x and y pairs: a qty of 3 gives x0, y0, x1, y1, x2,
            // y2, six ints.
            int_list* cells_of_path = new_int_list();
            const int cell_count = count(path + "/qty");
            for (int j = 0; j < cell_count; ++j)
            {
                g_array_append(*cells_of_path, number(path + "/x" + std::to_string(j)));
                g_array_append(*cells_of_path, number(path + "/y" + std::to_string(j)));
            }
            // The path's list is appended by pointer; npc.paths holds the lists of all paths in
            // index order.
            g_array_append(*npc.paths, cells_of_path);
        }
        g_array_append(*npcs, npc);
    }
}

void game_field_chain::read_spec_effect_keys(config_handle& common)
{
    spec_fx_particle =
        host().find_particle_collection(config_text(common, "root/chain_match/spec_objects/spec_fx_particle"));
    spec_fx_activate_delay = common.get_int("root/chain_match/spec_objects/spec_fx_activate_delay");
    target_fx_ps = host().find_particle_collection(config_text(common, "root/chain_match/target_fx/target_fx_ps"));
    target_fx_delay = common.get_float("root/chain_match/target_fx/target_fx_delay");
    // The whirlwind flash is looked up as a particle system, not as a collection like the other
    // effects here.
    spec_fx_whirlwind_flash_ps =
        host().find_particle_system(config_text(common, "root/chain_match/whirlwind_fx/spec_fx_whirlwind_flash_ps"));
}

void game_field_chain::read_establishing_keys(config_handle& level, config_handle& common, bool skip_establishing)
{
    // The water's pictures are kept for the whole level; they give no message when missing.
    water_img = find_image(level.get_string("root/chain_match/water/water_img"), nullptr);
    water_bump_img = find_image(level.get_string("root/chain_match/water/water_bump_img"), nullptr);
    water_fish_img = find_image(level.get_string("root/chain_match/water/water_fish_img"), nullptr);
    // When establishing is skipped, the shift fields and establish_x/y keep their earlier values;
    // the player's character id is read either way.
    if (!skip_establishing)
    {
        gui_establish_shift_speed = common.get_float("root/chain_match/gui_establish_shift_speed");
        gui_establish_sx = level.get_float("root/chain_match/gui_establish_sx");
        gui_establish_sy = level.get_float("root/chain_match/gui_establish_sy");
        // The establishing position starts at the level's shift.
        establish_x = gui_establish_sx;
        establish_y = gui_establish_sy;
    }
    player_npc_id = common.get_int("root/chain_match/gui_establish_npc_id");
}

void game_field_chain::create_water(config_handle& level)
{
    // The fish mask is only passed to create_level_water and released right after; the other three
    // water pictures stay held in their fields.
    res_handle fish_mask = find_image(level.get_string("root/chain_match/water/water_fish_gen_mask_img"), nullptr);
    // The water is placed with the establishing shift truncated to ints, so with establishing
    // skipped it takes whatever shift was already set.
    water = create_level_water(level, water_img, water_bump_img, water_fish_img, fish_mask,
                               static_cast<int>(gui_establish_sx), static_cast<int>(gui_establish_sy));
    release_image(fish_mask);
}

void game_field_chain::read_grid_keys(config_handle& common)
{
    // The two flags are true for any nonzero value; the colour and alpha ints are stored as read.
    grid_on = common.get_int("root/chain_match/grid_on") != 0;
    grid_r = common.get_int("root/chain_match/grid_r");
    grid_g = common.get_int("root/chain_match/grid_g");
    grid_b = common.get_int("root/chain_match/grid_b");
    grid_a = common.get_int("root/chain_match/grid_a");
    grid_additive = common.get_int("root/chain_match/grid_additive") != 0;
}

void game_field_chain::create_butterflies(config_handle& level, config_handle& common)
{
    // The swarm is built from both files with the time of day in force now and whether the host
    // draws rich graphics.
    butterflies = butterfly_swarm::create(&host(), &level, &common, get_current_time_of_day(), host().rich_graphics());
}

void game_field_chain::read_dressing_keys(config_handle& level, config_handle& common)
{
    // The level's path picture first, the common one as the fallback; only the common name is reported.
    predef_path_image = find_image(level.get_string("root/chain_match/predef_path_image"), nullptr);
    if (predef_path_image == nullptr)
        predef_path_image = find_image(common.get_string("root/chain_match/predef_path_image"),
                                       "Can't find predef_path_image in game_field_chain: ");
    predef_path_alpha_speed = common.get_float("root/chain_match/predef_path_alpha_speed");
    predef_path_render_on_disabled = level.get_int("root/chain_match/predef_path_render_on_disabled") != 0;
    fall_dir = level.get_int("root/chain_match/fall_dir");

    const float multiplier = common.get_float("root/chain_match/core_whirlwind_switch_charge_mltplr");
    // The threshold is the level's charge times the common multiplier, cut toward zero: 50 × 1.5
    // gives 75 and 7 × 0.5 gives 3. The bound 2147483648 is exactly 2^31 as a float, so the lower
    // end is included and the upper excluded, matching the int range.
    const float charge =
        std::trunc(static_cast<float>(level.get_int("root/chain_match/core_whirlwind_switch_charge")) * multiplier);
    // A damaged multiplier ("nan", "inf", a huge number) gives no threshold an int can hold: the gauge is then
    // left without one, as when the keys are missing.
    if (std::isfinite(charge) && charge >= -2147483648.0f && charge < 2147483648.0f)
        core_whirlwind_switch_charge = static_cast<int>(charge);
    else
    {
        core_whirlwind_switch_charge = 0;
        write_log(log_error,
                  "The whirlwind's charge threshold is out of range in game_field_chain; the gauge is off\r\n");
    }
    core_whirlwind_pscol =
        host().find_particle_collection(config_text(common, "root/chain_match/whirlwind_fx/core_whirlwind_pscol"));
    core_whirlwind_pscol_x = common.get_int("root/chain_match/whirlwind_fx/core_whirlwind_pscol_x");
    core_whirlwind_pscol_y = common.get_int("root/chain_match/whirlwind_fx/core_whirlwind_pscol_y");
    core_whirlwind_radius = common.get_int("root/chain_match/whirlwind_fx/core_whirlwind_radius");
    core_whirlwind_bd_delay = common.get_int("root/chain_match/whirlwind_fx/core_whirlwind_bd_delay");
    // Autoplay is read from the file's root, outside root/chain_match.
    autoplay = level.get_int("root/autoplay") != 0;

    brick_soul_image = find_image(level.get_string("root/chain_match/brick_soul_image"),
                                  "Can't find brick_soul_image in game_field_chain: ");
    brick_soul_fly_time = common.get_float("root/chain_match/brick_soul_fly_time");
}

void game_field_chain::load_greed_settings(config_handle* config)
{
    // A null config leaves every greed value as it was.
    if (config == nullptr)
        return;
    greed_speed = config->get_float("root/chain_match/greed/greed_speed");
    greed_accel = config->get_float("root/chain_match/greed/greed_accel");
    greed_brick_speed = config->get_float("root/chain_match/greed/greed_brick_speed");
    // Clamped here because the greed update divides by it.
    greed_brick_dissappear_distance = std::max(
        min_greed_disappear_distance, config->get_float("root/chain_match/greed/greed_brick_dissappear_distance"));
    greed_scale_step = config->get_float("root/chain_match/greed/greed_scale_step");
    // Starting size of the vortex, copied into greed_scale by start_greed; it is not clamped here,
    // while each growth step is held within 0..1.
    greed_scale_start = config->get_float("root/chain_match/greed/greed_scale_start");
    // Degrees added to the vortex's heading per unit of dt.
    greed_angle_speed = config->get_float("root/chain_match/greed/greed_angle_speed");
}

void game_field_chain::load_meteor_settings(config_handle* config)
{
    if (config == nullptr)
        return;
    // Distance each meteor covers per unit of dt along its slant.
    meteor_speed = config->get_float("root/chain_match/meteor/meteor_speed");
    // The slant in degrees, shared by every meteor; radians() converts it in update_meteors.
    meteor_dev_angle = config->get_float("root/chain_match/meteor/meteor_dev_angle");
    meteor_tail = host().find_particle_collection(config_text(*config, "root/chain_match/meteor/meteor_tail"));
    // A null impact effect is skipped at impact, while the tail is launched by spawn_meteor as
    // found.
    meteor_impact = host().find_particle_collection(config_text(*config, "root/chain_match/meteor/meteor_impact"));
}
