// The frame's update: water and butterflies follow the board offset and the light, the characters move in
// either phase, and then either the new board slides in (the level clock standing) or the mode and the
// base's shared services run in their fixed order. The dialog rules start their dialogs once each.

#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float in_place = 0.01f; // pixels: the slide-in has ended
constexpr int own_position = -8192;

enum rule_type
{
    time_elapsed = 0,
    time_left = 1,
    npc_near = 2,
};

// value moved towards 0 by step, never past it.
float towards_zero(float value, float step)
{
    if (value > 0.0f)
        return std::max(0.0f, value - step);
    return std::min(0.0f, value + step);
}

} // namespace

void game_field_minigame::update(float dt)
{
    const float now = host().now();
    const int offset_x = host().shake_dx() + trunc_to_int(board_x);
    const int offset_y = host().shake_dy() + trunc_to_int(board_y);
    if (water)
    {
        const time_of_day_info& light = get_time_of_day_state();
        water->set_offset(offset_x, offset_y);
        water->set_color(trunc_to_int(light.r * 255.0f), trunc_to_int(light.g * 255.0f), trunc_to_int(light.b * 255.0f),
                         255);
        water->set_fish_suppressed(light.supress_fish);
        water->update(now / 100.0f, dt); // the sway counts seconds
    }
    if (butterflies && established)
    {
        butterflies->set_draw_offset(offset_x, offset_y);
        butterflies->update(now, dt);
    }
    update_npcs(dt);
    update_after_npcs(dt);

    if (established)
    {
        update_mode(dt);
        update_flying_sprites(dt);
        update_flying_scores(dt);
        update_tutorials();
        update_dialog_activations(dt);
        update_enviro_overlays(dt);
        update_enviro_lightmaps(dt);
        update_enviro_particles(dt);
        update_hud_slide(dt);
        if (clock_hold)
            hold_time_limit(dt);
    }
    else
    {
        update_establishing(dt);
    }

    if (setup.moves_enviro_particles)
        move_enviro_particles(trunc_to_int(board_x), trunc_to_int(board_y));
    update_time_of_day(dt);
    update_enviro_sounds(dt);
}

void game_field_minigame::update_npcs(float dt)
{
    for (minigame_npc& npc : npcs)
    {
        if (setup.record_paths)
            face_pointer(npc);
        update_npc(npc, dt);
        if (setup.record_paths)
            walk_record_paths(npc);
    }
}

void game_field_minigame::update_establishing(float dt)
{
    // The level clock does not run before the board is in place.
    hold_time_limit(get_time_limit() - get_time_to_fail());
    board_x = towards_zero(board_x, dt * shift_speed);
    board_y = towards_zero(board_y, dt * shift_speed);
    const bool arrived = std::fabs(board_x) < in_place && std::fabs(board_y) < in_place;
    if (arrived || m_transition_image == nullptr)
        end_establishing();
}

void game_field_minigame::end_establishing()
{
    board_x = 0.0f;
    board_y = 0.0f;
    established = true;
    host().show_group(play_group, true);
    reset_score_and_clock();
    reset_tutorial_clock();
    m_transition_image.reset();
    stamp_hud_clock();
    turn_npc_to_exit();
    clock_hold = false;
    on_established();
}

bool game_field_minigame::dialog_rule_near(const dialog_acti_info& rule)
{
    const minigame_npc* npc = find_npc(player_npc_id);
    if (npc == nullptr)
        return false;
    const float dx = npc->drawn_x() - static_cast<float>(rule.param_1);
    const float dy = npc->drawn_y() - static_cast<float>(rule.param_2);
    return std::sqrt(dx * dx + dy * dy) < step_y;
}

void game_field_minigame::update_dialog_activations(float /*dt*/)
{
    if (!established || !is_hud_in_place())
        return;
    const float elapsed = get_time_limit() - get_time_to_fail(); // game time less the level's start
    for (std::int64_t i = 0; i < m_dialog_activations.size(); ++i)
    {
        dialog_acti_info& rule = m_dialog_activations[i];
        if (rule.done || !dialog_rule_allowed(rule))
            continue;
        bool fires = false;
        switch (rule.type)
        {
        case time_elapsed:
            fires = elapsed >= static_cast<float>(rule.param_0);
            break;
        case time_left:
            fires = static_cast<float>(rule.param_0) > get_time_to_fail();
            break;
        case npc_near:
            fires = dialog_rule_near(rule);
            break;
        default:
            break;
        }
        if (!fires)
            continue;
        rule.done = true;
        activate_dialog(rule.dial_id, own_position, own_position);
        show_inventory_item(rule.inventory_id);
        activate_hack(rule.hack_activate);
        if (list_mode())
            halt_npcs();
    }
}
