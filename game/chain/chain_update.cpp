// The board's clock. One update slides the board in while the level opens; once it is in place, marked
// bricks wobble and go (scored, breaking stones next to chain bricks, cracking locks, realizing bonuses,
// collecting objects), each emptied cell gets a new random brick that falls in from above (at once on the
// board's edge, else once a walking brick has carried the gap there), the possible chains and the dead-board
// rule are kept up to date, the automatic hint is timed, and the other parts of the field are updated in a
// fixed order that their effects rely on.
//
// A gone brick is replaced in its own cell; bricks change cells only by walking (chain_walk.cpp).

#include "effects/random_manager.hpp"
#include "framework/graphics/image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// Sound and message ids passed to the host as they stand.
constexpr int lock_crack_sound = 104;
constexpr int hint_sound = 122;
constexpr int bonus_brick_sound = 121;
constexpr int level_start_sound = 117;
constexpr int rocking_water_sound = 185;
constexpr int no_moves_message = 14;
// Bonus type codes matched in realize_bonus_brick.
constexpr int code_bonus_brick = 7;
constexpr int code_ring_blast = 8;
// In host().now() units. Chains are searched at least this often, and after each dead-board check
// the next one waits for moves_check_interval.
constexpr float chain_search_interval = 200.0f;
constexpr float moves_check_interval = 500.0f;
// Effect level above which a cell counts as still moving, both for dropping the chain being built
// and for the settle checks.
constexpr float cell_moving_level = 0.001f;
// Written as the player's nearest-character distance when no other character is within
// npc_rotate_to_player_distance.
constexpr float player_alone_distance = 999999.875f;

// value moved towards target by step, never past it.
float approach(float value, float target, float step)
{
    if (value < target)
        return std::min(target, value + step);
    return std::max(target, value - step);
}

} // namespace

// Board effects run on every update. The board itself is stepped only once established; until then
// the slide-in runs. Order matters here: cells are stepped before characters, and the chain and
// dead-board checks run after every cell has moved.
void game_field_chain::update(float dt)
{
    const float now = host().now();
    update_board_effects(now, dt);
    if (established && cells != nullptr)
    {
        // These step counters drop by one per update and stop at 0.
        removal_steps = std::max(0, removal_steps - 1);
        input_lock = std::max(0, input_lock - 1);
        walk_active_steps = std::max(0, walk_active_steps - 1);
        // Cleared each step; unless something in this step sets walk_ordered again, walk_hold is
        // released below.
        walk_ordered = false;
        // Assumed true until update_player_proximity finds a character nearby.
        player_alone = true;

        // Column by column, each column from the bottom row up.
        for (int x = 0; x < width; ++x)
            for (int y = height - 1; y >= 0; --y)
                update_cell(x, y, now, dt);

        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                if (cell_at(x, y).kind == 1)
                    update_npcs(dt, x, y, false);
        // Cleared after all cells, so break_stones_around hits a stone at most once per step.
        for (int i = 0; i < cell_count(); ++i)
            cells->data[i].stone_hit = 0;

        update_player_proximity();
        plan_brick_walks();
        update_target_hints();
        mark_long_chain_cells();
        update_long_chain_glow(dt);

        if (!walk_ordered)
            walk_hold = false;
        // Busy and wave flags clear when no brick is falling or no cell has an action pending.
        if (!any_brick_falling() || !any_cell_flagged())
        {
            board_busy = false;
            wave_running = false;
        }
        update_board_checks(now, dt);
        if (clock_held)
            hold_time_limit(dt);

        update_inventory_fireflies(dt);
        update_flying_scores(dt);
        update_flying_sprites(dt);
        update_bonuses(dt);
        update_tutorials();
        update_npc_actions();
        update_dialog_activations(dt);
        update_meteors(dt);
        update_hud_slide(dt);
        update_enviro_overlays(dt);
        update_enviro_lightmaps(dt);
        update_enviro_particles(dt);

        cancel_broken_chain();
        update_path_overlay(dt);
        if (autoplay)
            update_autoplay();
    }
    // Board stepping starts on the update after update_establishing sets established.
    if (!established)
        update_establishing(now, dt);
    // Environment particles follow the slide-in offset, which is 0 once the board is in place.
    move_enviro_particles(trunc_to_int(gui_establish_sx), trunc_to_int(gui_establish_sy));
    update_time_of_day(dt);
    update_enviro_sounds(dt);
}

// Water and butterflies are drawn with the screen shake plus the slide-in offset; butterflies wait
// until the board is established.
void game_field_chain::update_board_effects(float now, float dt)
{
    const int offset_x = host().shake_dx() + trunc_to_int(gui_establish_sx);
    const int offset_y = host().shake_dy() + trunc_to_int(gui_establish_sy);
    if (water != nullptr)
    {
        const time_of_day_info& tod = get_time_of_day_state();
        water->set_offset(offset_x, offset_y);
        // Time-of-day colour fractions become 0 to 255, so 0.5 gives 127.
        water->set_color(trunc_to_int(tod.r * 255.0f), trunc_to_int(tod.g * 255.0f), trunc_to_int(tod.b * 255.0f), 255);
        water->set_fish_suppressed(tod.supress_fish);
        water->update(now / 100.0f, dt); // the sway counts seconds
    }
    if (butterflies != nullptr && established)
    {
        butterflies->set_draw_offset(offset_x, offset_y);
        butterflies->update(now, dt);
    }
}

// The scare radius is half a cell's width, so col_step 60 gives 20.
void game_field_chain::scare_butterflies(float x, float y)
{
    if (butterflies != nullptr)
        butterflies->scare(trunc_to_int(x), trunc_to_int(y), trunc_to_int(col_step / 1.5f * 0.5f));
}

// The first character cell with the player id is the player; if there is none, nothing changes.
// Any other character closer than npc_rotate_to_player_distance, measured between cell places,
// clears player_alone.
void game_field_chain::update_player_proximity()
{
    int player = -1;
    for (int i = 0; i < cell_count() && player < 0; ++i)
        if (cells->data[i].kind == 1 && cells->data[i].npc == player_npc_id)
            player = i;
    if (player < 0)
        return;
    const brick_cm& me = cells->data[player];
    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& other = cells->data[i];
        if (i == player || other.kind != 1)
            continue;
        const float dx = other.base_x - me.base_x;
        const float dy = other.base_y - me.base_y;
        if (std::sqrt(dx * dx + dy * dy) < npc_rotate_to_player_distance)
            player_alone = false;
    }
    if (player_alone)
        cells->data[player].nearest_npc_dist = player_alone_distance;
}

// Runs, in order, the chain search, the dead-board check, the reshuffle that follows a dead board,
// and the automatic hint timing.
void game_field_chain::update_board_checks(float now, float dt)
{
    const bool falling = any_brick_falling();
    // The search runs on every step while bricks fall, whenever it is marked dirty, and otherwise
    // once per chain_search_interval.
    if (falling || chains_dirty || now > next_chain_search)
    {
        find_possible_chains();
        moves_check_pending = true;
        chains_dirty = false;
        next_chain_search = now + chain_search_interval;
    }

    // The dead-board check waits for cell effects to settle and, while bricks fall, for
    // next_moves_check.
    if (moves_check_pending && !autoplay && !victory_started && !any_cell_effect_running() &&
        (!falling || now > next_moves_check))
    {
        moves_check_pending = false;
        next_moves_check = now + moves_check_interval;
        // No possible chain means a dead board. The message shows once, and the reshuffle is timed
        // nmm_action_activate_delay later.
        if (hint_chains.count == 0 && !no_moves)
        {
            no_moves = true;
            no_moves_action_time = trunc_to_int(now + static_cast<float>(nmm_action_activate_delay));
            host().show_jumpout_message(no_moves_message, true);
        }
    }
    // The reshuffle waits for its time and also for effects and pending actions to end;
    // start_board_wave(true, ...) then deals the board again.
    if (no_moves && !any_cell_effect_running() && !any_cell_flagged() && now > static_cast<float>(no_moves_action_time))
    {
        no_moves = false;
        start_board_wave(true, false);
    }

    autohint_show_after_timer.SetNow(now);
    autohint_show_timer.SetNow(now);
    // The hint alternates. When the wait timer elapses, the hint shows and its sound plays; when
    // the show timer elapses, it hides and the wait restarts. update_removal also restarts the
    // wait whenever a brick is scored or an object collected.
    if (!autohint_on && autohint_show_after_timer.IsElapsed())
    {
        autohint_show_timer.Restart();
        autohint_on = true;
        host().play_sound(hint_sound, false);
    }
    else if (autohint_on && autohint_show_timer.IsElapsed())
    {
        autohint_show_after_timer.Restart();
        autohint_on = false;
    }
    if (victory_started)
        autohint_alpha = 0.0f;
    else
        autohint_alpha =
            std::clamp(autohint_alpha + (autohint_on ? 1.0f : -1.0f) * autohint_fade_speed * dt, 0.0f, 1.0f);
}

// The chain being built is a flat list of x, y pairs. It is dropped whole while a character's
// special animation plays, or once any of its cells walks or still has an effect running.
void game_field_chain::cancel_broken_chain()
{
    if (chain == nullptr || chain->count == 0)
        return;
    if (npc_spec_anim_running)
    {
        g_array_free(*chain);
        return;
    }
    for (int k = 0; k + 1 < chain->count; k += 2)
    {
        const brick_cm& cell = cell_at((*chain)[k], (*chain)[k + 1]);
        if ((cell.path != nullptr && cell.path->count > 0) || cell.effect_level > cell_moving_level)
        {
            g_array_free(*chain);
            return;
        }
    }
}

// In autoplay, every brick cell drops again and every non-character cell is scaled to nothing.
// path_recheck_steps is set to 2 once the tutorial group has faded out and input is unlocked.
void game_field_chain::update_autoplay()
{
    if (host().group_fade(tutorial_group) < 0.001f && input_lock == 0)
        path_recheck_steps = 2;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            brick_cm& cell = cell_at(x, y);
            if (cell.kind >= 2)
                start_brick_fall(x, y, 0.0f, false);
            if (cell.kind != 1)
            {
                cell.scale_x = 0.0f;
                cell.scale_y = 0.0f;
            }
        }
}

// Moves the board offset towards zero by gui_establish_shift_speed × dt, so an offset of 300 at
// speed 0.5 and dt 20 becomes 290. Characters keep animating meanwhile. When both offsets are
// within 0.01, or at once when there is no transition image, the board is marked established and
// play starts.
void game_field_chain::update_establishing(float now, float dt)
{
    const float shift = gui_establish_shift_speed * dt;
    gui_establish_sx = approach(gui_establish_sx, 0.0f, shift);
    gui_establish_sy = approach(gui_establish_sy, 0.0f, shift);
    if (cells != nullptr)
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                if (cell_at(x, y).kind == 1)
                    update_npcs(dt, x, y, false);
    // The time limit starts only once the board is in place.
    hold_time_limit(get_time_limit() - get_time_to_fail());
    const bool in_place = std::fabs(gui_establish_sx) < 0.01f && std::fabs(gui_establish_sy) < 0.01f;
    if (!in_place && m_transition_image != nullptr)
        return;
    gui_establish_sx = 0.0f;
    gui_establish_sy = 0.0f;
    established = true;
    host().show_group(play_group, true);
    reset_score_and_clock();
    reset_tutorial_clock();
    m_transition_image.reset();
    // The HUD slides in again with play: whatever the victory screen of the previous level left in its
    // offset is overwritten by the slide.
    stamp_hud_clock();
    turn_npc_to_exit();
    launch_player_npc_fx();
    if (!autoplay)
        host().play_sound(level_start_sound, false);
    if (water_rocking)
        ambient_sound_instance = host().play_ambient(rocking_water_sound);
    // Gives the first dead-board check a full interval after play starts.
    next_moves_check = now + moves_check_interval;
}

// Steps one cell through walking, removal, falling, fading, long-chain glow and timed particles.
// Its drawn position is its place plus any wobble. Disabled cells are only pinned to their place.
void game_field_chain::update_cell(int x, int y, float now, float dt)
{
    brick_cm& cell = cell_at(x, y);
    if (cell.disabled != 0)
    {
        cell.x = cell.base_x;
        cell.y = cell.base_y;
        return;
    }
    // Bricks walk before their removal and fall are handled.
    if (cell.kind >= 2)
        walk_brick(dt, x, y);
    // Busy cells and every character cell scare nearby butterflies.
    if (cell.destroy_pending != 0 || cell.effect_level > 0.01f || cell.falling != 0 || cell.kind == 1)
        scare_butterflies(cell.base_x, cell.base_y);
    float wobble = 0.0f;
    // Per-step marks are cleared before the passes that may set them again this step.
    cell.bonus_target = 0;
    cell.long_chain_marked = 0;
    cell.alpha = 1.0f;
    if (cell.destroy_pending != 0)
        update_removal(x, y, now, wobble);
    if (cell.falling != 0)
        update_fall(x, y, dt);

    // Partly disabled cells fade down to brick_part_dis_alpha and others back up to 1. With fade
    // 1, a floor of 0.4, speed 0.001 and dt 100, the fade becomes 0.9.
    if (cell.partly_disabled != 0)
    {
        if (cell.fade > brick_part_dis_alpha)
            cell.fade = std::max(brick_part_dis_alpha, cell.fade - brick_part_dis_alpha_speed * dt);
    }
    else
        cell.fade = std::min(1.0f, cell.fade + brick_part_dis_alpha_speed * dt);
    cell.alpha *= cell.fade;

    // The glow decays at long_chain_alpha_speed and adds a sideways wobble scaled by what remains
    // of it.
    if (cell.long_chain_glow > 0.00001f)
    {
        cell.long_chain_glow = std::max(0.0f, cell.long_chain_glow - long_chain_alpha_speed * dt);
        wobble += std::sin(brick_match_delay_fx_freq * now + cell.phase) * brick_match_delay_fx_amplitude *
                  cell.long_chain_glow;
    }
    // Each timed particle fires once, because its time is cleared when it launches.
    if (cell.long_chain_ps_0_time > 0 && now > static_cast<float>(cell.long_chain_ps_0_time))
    {
        cell.long_chain_ps_0_time = 0;
        if (long_chain_ps_0 != nullptr)
            host().launch_collection(long_chain_ps_0, cell.base_x, cell.base_y);
    }
    if (cell.long_chain_ps_1_time > 0 && now > static_cast<float>(cell.long_chain_ps_1_time))
    {
        cell.long_chain_ps_1_time = 0;
        if (long_chain_ps_1 != nullptr)
            host().launch_collection(long_chain_ps_1, cell.base_x, cell.base_y);
    }
    cell.x = cell.base_x + wobble;
    cell.y = cell.base_y;
    if (cell.spec_fx_time >= 0 && now > static_cast<float>(cell.spec_fx_time))
    {
        cell.spec_fx_time = -1;
        if (spec_fx_particle != nullptr)
            host().launch_collection(spec_fx_particle, cell.base_x, cell.base_y);
    }
}

// Handles a cell marked for removal. A lock absorbs the hit; otherwise the brick wobbles for
// brick_match_delay, then goes, is scored or collected, and is refilled in its own cell.
void game_field_chain::update_removal(int x, int y, float now, float& wobble)
{
    brick_cm& cell = cell_at(x, y);
    if (cell.chain_lock >= 1)
    {
        // A lock takes the hit instead of the brick.
        --cell.chain_lock;
        cell.destroy_pending = 0;
        cell.by_bonus = 0;
        if (chained_crack_ps != nullptr)
            host().launch_collection(chained_crack_ps, cell.base_x, cell.base_y);
        host().play_sound(lock_crack_sound, false);
        // A plain brick removed by a chain still breaks its neighbouring stones when its lock
        // takes the hit.
        if (cell.kind >= 2 && cell.stone == 0 && cell.chain_destroyed != 0)
            break_stones_around(x, y);
        return;
    }
    if (now - cell.destroy_time <= brick_match_delay)
    {
        wobble = brick_match_delay_fx_amplitude * std::sin(brick_match_delay_fx_freq * now + cell.phase);
        return;
    }
    // Read before realize_bonus_brick, which clears cell.bonus.
    const bool had_bonus = cell.bonus >= 0;
    removal_steps = 2;
    realize_bonus_brick(x, y);
    bool refill = true;
    // unscored is cleared here, so the explosion, scoring and collection happen only once.
    if (cell.unscored != 0)
    {
        cell.unscored = 0;
        if (cell.kind != 0)
        {
            if (cell.no_explosion == 0 && brick_explode_pscol != nullptr)
                host().launch_collection(brick_explode_pscol, cell.base_x, cell.base_y);
            // A brick that carried a bonus or was a stone adds no brick score. Otherwise,
            // chain_class 3 with brick_score 10 adds 30.
            if (!had_bonus && cell.stone == 0)
            {
                if (cell.no_score == 0)
                {
                    last_score_x = trunc_to_int(cell.base_x);
                    last_score_y = trunc_to_int(cell.base_y);
                    add_score(cell.chain_class * brick_score, cell.by_bonus != 0, cell.kind);
                }
                else
                    cell.no_score = 0;
            }
            if (cell.stone == 0 && cell.chain_destroyed != 0)
                break_stones_around(x, y);
            cell.stone = 0; // a broken stone leaves a plain cell
        }
        else if (!autoplay)
            refill = collect_spec_object(x, y, now);
        // Any removal that scores or collects restarts the hint wait and hides the hint.
        autohint_show_after_timer.SetNow(now);
        autohint_show_after_timer.Restart();
        autohint_alpha = 0.0f;
        autohint_on = false;
    }
    if (refill)
    {
        // The new brick falls in after the cell's own delay.
        cell.kind = random_brick_kind();
        cell.angle = random_kind_angle(cell.kind);
        start_brick_fall(x, y, cell.delay, false);
    }
    cell.destroy_pending = 0;
    cell.chain_destroyed = 0;
    cell.by_bonus = 0;
    cell.no_explosion = 0;
    // Reset to 1, so the next removal scores at the base rate unless a chain sets it again.
    cell.chain_class = 1;
    // Releases the time limit held since the level started.
    clock_held = false;
    chains_dirty = true;
}

// Applies an object's collection. It returns false only for act type 1, where the object stays on
// its cell, activated, instead of the cell refilling. An invalid object index returns true with
// nothing done.
bool game_field_chain::collect_spec_object(int x, int y, float now)
{
    brick_cm& cell = cell_at(x, y);
    if (spec_kinds == nullptr || cell.spec_item < 0 || cell.spec_item >= spec_kinds->count)
        return true;
    const spec_info_cm& object = spec_kinds->data[cell.spec_item];
    // The object's image offset is added and the result truncated to whole pixels.
    const float px = static_cast<float>(trunc_to_int(cell.base_x + static_cast<float>(object.image_sx)));
    const float py = static_cast<float>(trunc_to_int(cell.base_y + static_cast<float>(object.image_sy)));
    bool refill = true;
    if (object.act_type == 0)
    {
        // Collected away: the object swells to twice its size and fades out where it stood.
        start_flying_sprite(object.image, static_cast<int>(px), static_cast<int>(py), 1.0f, 2.0f, 1.0f, 0.0f, -1, 0,
                            cell.angle, false, false);
    }
    else if (object.act_type == 1)
    {
        refill = false;
        cell.spec_activated = 1;
    }
    else if (object.act_type == 2)
    {
        // Collected into the finished picture: it shows there, animated from now.
        add_solved_decoration(object.image_act, px, py);
        if (object.image_act != nullptr && object.image_act->value.animation != nullptr)
            object.image_act->value.animation->restart(now);
    }
    // Counts down from the totals set by count_targets.
    if (spec_counts != nullptr)
        --(*spec_counts)[cell.spec_item];
    if (object.act_ps != nullptr)
        host().launch_collection(object.act_ps, px, py);
    host().play_sound(object.act_sound, false);
    if (object.earthquake)
        host().start_shake(now);
    return refill;
}

// Hits each of the six neighbours that is a stone and has not been hit this step; neighbours off
// the board are skipped.
void game_field_chain::break_stones_around(int x, int y)
{
    for (int d = 0; d < 6; ++d)
    {
        int nx = x;
        int ny = y;
        if (!get_neighbour(d, x, y, &nx, &ny, false))
            continue;
        brick_cm& next = cell_at(nx, ny);
        if (next.stone == 0 || next.stone_hit != 0)
            continue;
        // Marked as a plain brick, the stone goes at its own cell step and is a stone again until then.
        next.stone_hit = 1;
        next.stone = 0;
        destroy_brick(nx, ny, false, 0.0f);
        next.stone = 1;
    }
}

// Decides each step whether a falling brick waits, counts down its delay, stays above its cell, or
// moves. In a plain fall, fall_shift 40, fall_speed 0.1 and dt 20 move the brick 2 per step, so it
// lands after 20 steps.
void game_field_chain::update_fall(int x, int y, float dt)
{
    brick_cm& cell = cell_at(x, y);
    const bool walker_or_released = (cell.path != nullptr && cell.path->count > 0) || cell.action_pending != 0;
    // While walking is held or still running, only a walking or released brick may fall.
    if (walk_hold || (walk_active_steps > 0 && !walker_or_released))
        cell.fall_y = fall_shift;
    else if (cell.delay > 0.0f)
        cell.delay -= dt;
    else if (!is_edge_cell(x, y) && cell.action_pending == 0)
        cell.fall_y = fall_shift; // inside the board a brick must walk in first
    else if (cell.overbright_on == 0)
    {
        cell.fall_y -= fall_speed * dt;
        if (cell.fall_y <= 0.0f)
            land_brick(x, y);
    }
    else
        update_overbright_fall(x, y, dt);
    // Scale grows as the brick drops, so fall_y 30 of 40 gives 0.25. A negative fall_y during an
    // overshoot gives more than 1: -4 gives 1.1.
    if (std::fabs(fall_shift) > 0.0001f)
    {
        const float scale = std::max(0.0f, 1.0f - cell.fall_y / fall_shift);
        cell.scale_x = scale;
        cell.scale_y = scale;
    }
}

// The fall covers fall_shift in refill_brick_time, dips past the cell by the overshoot, then rises
// back to land. Overbright peaks at the bottom of the dip and fades on both sides of it.
void game_field_chain::update_overbright_fall(int x, int y, float dt)
{
    brick_cm& cell = cell_at(x, y);
    if (refill_brick_time <= 0)
    {
        land_brick(x, y); // no time to fly: the brick is there
        return;
    }
    const float speed = fall_shift / static_cast<float>(refill_brick_time);
    // Without an overscale above 1 the brick does not overshoot its cell.
    const float overshoot = refill_overscale > 1.0f ? (refill_overscale - 1.0f) * fall_shift : 0.0f;
    float progress = 0.0f;
    if (cell.overbright_peaked == 0)
    {
        cell.fall_y -= speed * dt;
        // Going down, progress falls from 1 to 0 over this span. With a start fraction of 0.5 the
        // span is 28, so fall_y 20 gives 1 and fall_y -8 gives 0.
        const float span = fall_shift * (refill_overscale - refill_overbright_start_perc);
        progress = std::fabs(span) > 0.0001f ? (cell.fall_y + overshoot) / span : 0.0f;
        if (cell.fall_y < -overshoot)
        {
            cell.overbright_peaked = 1;
            if (overshoot <= 0.0f)
            {
                land_brick(x, y);
                return;
            }
        }
    }
    else
    {
        cell.fall_y += speed * dt;
        if (cell.fall_y > 0.0f)
        {
            land_brick(x, y);
            return;
        }
        // Coming back up from -8 to 0, progress rises from 0 to 1.
        progress = (cell.fall_y + overshoot) / overshoot;
    }
    progress = std::clamp(progress, 0.0f, 1.0f);
    // Full refill_overbright at progress 0, none at 1.
    cell.overbright = std::clamp((1.0f - progress) * refill_overbright, 0.0f, 1.0f);
}

// Ends the fall and starts the landing bounce at bouncing_max_amplitude; a cell whose effect is
// already running keeps it.
void game_field_chain::land_brick(int x, int y)
{
    brick_cm& cell = cell_at(x, y);
    start_cell_effect(x + width * y, bouncing_max_amplitude);
    cell.falling = 0;
    cell.overbright_on = 0;
    cell.fall_y = 0.0f;
    cell.action_pending = 0;
}

// Applies the cell's bonus once, then clears it; off-board cells and invalid bonus indices do
// nothing. A brick bonus adds chain_class × param_0, so class 2 with param_0 50 adds 100.
void game_field_chain::realize_bonus_brick(int x, int y)
{
    if (!on_board(x, y))
        return;
    brick_cm& cell = cell_at(x, y);
    if (bonuses == nullptr || cell.bonus < 0 || cell.bonus >= bonuses->count)
        return;
    const bonus_cm& bonus = bonuses->data[cell.bonus];
    if (bonus.type == code_bonus_brick)
    {
        add_score(cell.chain_class * bonus.param_0, false, -1);
        host().play_sound(bonus_brick_sound, false);
    }
    else if (bonus.type == code_ring_blast)
        ring_blast(x, y, bonus);
    cell.bonus = -1;
}

// param_1 goes to both blast_rings and blast_area, and param_2 to blast_rings. The centre's
// walk_release is cleared before the area blast, and the score added is chain_class × param_0.
void game_field_chain::ring_blast(int x, int y, const bonus_cm& bonus)
{
    const int centre = x + width * y;
    blast_rings(x, y, bonus.param_1, static_cast<float>(bonus.param_2), true, false);
    cells->data[centre].walk_release = 0;
    blast_area(centre, bonus.param_1, false);
    add_score(cells->data[centre].chain_class * bonus.param_0, false, -1);
}

// Starts a fall from fall_shift above the cell. Off-board, disabled or moving cells are left
// alone, and a negative delay becomes 0.
void game_field_chain::start_brick_fall(int x, int y, float delay, bool overbright)
{
    if (!on_board(x, y))
        return;
    brick_cm& cell = cell_at(x, y);
    if (cell.disabled != 0 || is_cell_moving(cell))
        return;
    cell.falling = 1;
    cell.delay = std::max(0.0f, delay);
    cell.overbright_on = overbright ? 1 : 0;
    cell.overbright_peaked = 0;
    cell.overbright = 0.0f;
    cell.fall_y = fall_shift;
    cell.fall_start_y = fall_shift;
}

// The draw is capped at the last kind and raised to at least 2: with 5 kinds, a draw of 7 gives 4
// and a draw of 0 gives 2.
int game_field_chain::random_brick_kind()
{
    const int kinds = brick_kinds != nullptr ? brick_kinds->count : 0;
    int kind = RandomQ::RandomNext(brick_random_id);
    if (kind > kinds - 1)
        kind = kinds - 1;
    return std::max(2, kind); // a level of fewer than three kinds still never gets object or character cells
}

// Swaps two cells' contents, while their places, drawn positions, partial disabling and pending
// bonus fields stay with each position. Does nothing if either cell is off the board.
void game_field_chain::swap_cells(int x1, int y1, int x2, int y2)
{
    if (!on_board(x1, y1) || !on_board(x2, y2))
        return;
    brick_cm& a = cell_at(x1, y1);
    brick_cm& b = cell_at(x2, y2);
    std::swap(a, b);
    // What belongs to the place goes back.
    std::swap(a.base_x, b.base_x);
    std::swap(a.base_y, b.base_y);
    std::swap(a.x, b.x);
    std::swap(a.y, b.y);
    std::swap(a.partly_disabled, b.partly_disabled);
    std::swap(a.bonus_pending, b.bonus_pending);
    std::swap(a.pending_bonus, b.pending_bonus);
}

// Starts the cell effect at the current time. An index out of range, a disabled cell or an effect
// already on is ignored, so a running effect is never restarted.
void game_field_chain::start_cell_effect(int index, float value)
{
    if (index < 0 || index >= cell_count())
        return;
    brick_cm& cell = cells->data[index];
    if (cell.disabled != 0 || cell.effect_on != 0)
        return;
    cell.effect_on = 1;
    cell.effect_time = host().now();
    cell.effect_value = value;
}

// True if any enabled cell is marked for removal; disabled cells never count, here or in the three
// scans below.
bool game_field_chain::has_pending_removal() const
{
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].disabled == 0 && cells->data[i].destroy_pending != 0)
            return true;
    return false;
}

// True while any enabled brick is still falling.
bool game_field_chain::any_brick_falling() const
{
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].disabled == 0 && cells->data[i].falling != 0)
            return true;
    return false;
}

// True while any enabled cell has an action pending.
bool game_field_chain::any_cell_flagged() const
{
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].disabled == 0 && cells->data[i].action_pending != 0)
            return true;
    return false;
}

// True while any enabled cell's effect is above the moving level.
bool game_field_chain::any_cell_effect_running() const
{
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].disabled == 0 && cells->data[i].effect_level > cell_moving_level)
            return true;
    return false;
}
