// Characters on the chain board. A character stands on a cell of kind 1; its walk list holds the cells still
// to walk as x, y pairs with the next cell last. Each update it turns towards its target angle at
// npc_angle_speed degrees a clock unit, finishes the step it is drawn in (effect_level 1 down to 0 at
// npc_walk_speed cell steps a unit) and, once the board is still, refills its walk list with the open cells
// ahead on its predefined path, steps into the next one or acts on the special objects next to it. The
// player's character also moves on from path to path and carries the walking loop.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "engine/random15.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/frame_anim.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{

constexpr float at_rest = 0.00001f;    // effect_level at or below this: the step is drawn
constexpr float aligned = 0.0001f;     // angle difference below this: facing the target
constexpr float walk_cone = 20.0f;     // degrees off the target within which a character walks
constexpr float overlay_shown = 0.85f; // path_alpha above which characters walk and turn
constexpr float open_height = 0.75f;   // a cell is open while its new brick is above this share of fall_shift
using RandomQ::general_random;
constexpr int anim_idle = 1;
constexpr int anim_walk = 2;
constexpr int anim_cast = 3;
constexpr int anim_special = 4;
constexpr int act_walk_onto = 0;
constexpr int act_blocks_path = 1;

void push_pair(int_list& list, int x, int y)
{
    g_array_append(list, x);
    g_array_append(list, y);
}

void restart_animation(res_handle image, float now)
{
    if (image != nullptr && image->value.animation != nullptr)
        image->value.animation->restart(now);
}

bool animation_finished(res_handle image, float now)
{
    return image != nullptr && image->value.animation != nullptr && image->value.animation->is_finished(now);
}

} // namespace

bool game_field_chain::find_npc_cell(int id, int* x, int* y) const
{
    if (x == nullptr || y == nullptr)
        return false;
    *x = 0;
    *y = 0;
    if (npc_kinds == nullptr || cells == nullptr || id < 0 || id >= npc_kinds->count)
        return false;
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.kind == 1 && cell.npc == id)
        {
            *x = i % width;
            *y = i / width;
            return true;
        }
    }
    return false;
}

bool game_field_chain::npc_accepts_spec(int cell, int spec, bool skip_disabled)
{
    if (cells == nullptr || spec_kinds == nullptr || cell < 0 || cell >= cells->count || spec < 0 ||
        spec >= spec_kinds->count)
        return false;
    brick_cm& c = (*cells)[cell];
    if (c.npc_action_mode != 1)
    {
        if (npc_kinds == nullptr || c.npc < 0 || c.npc >= npc_kinds->count)
            return false;
        const int_list* valid = (*npc_kinds)[c.npc].valid_spec_ids;
        for (int i = 0; valid != nullptr && i < valid->count; ++i)
        {
            if (valid->data[i] == spec)
                return true;
        }
        return false;
    }
    int_list* stages = c.npc_action_stages;
    if (stages == nullptr || c.npc_action_index < 0 || c.npc_action_index >= stages->count)
        return false;
    int stage = c.npc_action_index;
    if (skip_disabled)
    {
        while (stage < stages->count && (*spec_kinds)[stages->data[stage]].disable_effect)
            ++stage;
        if (stage >= stages->count)
            return false;
    }
    return stages->data[stage] == spec;
}

bool game_field_chain::cells_adjacent(int x1, int y1, int x2, int y2) const
{
    if (!chain_hex::on_board(x1, y1, width, height) || !chain_hex::on_board(x2, y2, width, height))
        return false;
    for (int d = 0; d < chain_hex::direction_count; ++d)
    {
        int nx = 0;
        int ny = 0;
        if (chain_hex::step(d, x1, y1, nx, ny) && chain_hex::on_board(nx, ny, width, height) && nx == x2 && ny == y2)
            return true;
    }
    return false;
}

bool game_field_chain::player_on_rule_cell()
{
    int x = 0;
    int y = 0;
    if (cells == nullptr || !find_npc_cell(get_player_npc_id(), &x, &y))
        return false;
    const brick_cm& cell = (*cells)[x + width * y];
    const auto& rules = get_dialog_activations();
    for (std::int64_t i = 0; i < rules.size(); ++i)
    {
        const dialog_acti_info& rule = rules[i];
        if (rule.done || rule.param_1 != x || rule.param_2 != y)
            continue;
        if (rule.type == 2 || rule.type == 5)
            return true;
        // A rule of type 4 waits for one character on one of its paths (either index negative: any path).
        const bool on_path = (rule.param_3 < 0 && rule.param_4 < 0) || cell.npc_path_index == rule.param_3 ||
                             cell.npc_path_index == rule.param_4;
        if (rule.type == 4 && cell.kind == 1 && cell.npc == rule.param_0 && on_path)
            return true;
    }
    return false;
}

float game_field_chain::facing_angle(int from, int to)
{
    const brick_cm& a = (*cells)[from];
    const brick_cm& b = (*cells)[to];
    return GetVectorAngle(a.base_x - b.base_x, b.base_y - a.base_y);
}

void game_field_chain::player_npc_cast()
{
    if (m_walk_sound_on)
        stop_walk_loop();
    int x = 0;
    int y = 0;
    if (!find_npc_cell(player_npc_id, &x, &y))
        return;
    brick_cm& cell = (*cells)[x + width * y];
    if (cell.npc_anim != anim_cast)
    {
        cell.npc_anim = anim_cast;
        if (npc_kinds != nullptr && cell.npc >= 0 && cell.npc < npc_kinds->count)
            restart_animation((*npc_kinds)[cell.npc].image_cast, host().now());
    }
    launch_player_npc_fx();
}

void game_field_chain::act_on_spec(int e, int nx, int ny)
{
    brick_cm& cell = (*cells)[e];
    reset_cell_state(e, true);
    const brick_cm& object = (*cells)[nx + width * ny];
    if (spec_kinds != nullptr && object.spec_item >= 0 && object.spec_item < spec_kinds->count &&
        (*spec_kinds)[object.spec_item].act_type == act_walk_onto)
        push_pair(*cell.path, nx, ny);
    cell.npc_stepping = 1;
    cell.npc_last_spec = object.spec_item;
    destroy_brick(nx, ny, false, 0.0f);
    ++cell.npc_action_index;
    walk_ordered = true;
}

void game_field_chain::update_npcs(float dt, int x, int y, bool probe)
{
    if (cells == nullptr || !chain_hex::on_board(x, y, width, height))
        return;
    int e = x + width * y;
    const float now = host().now();
    const bool is_player = (*cells)[e].npc == player_npc_id;
    const bool kind_valid = npc_kinds != nullptr && (*cells)[e].npc >= 0 && (*cells)[e].npc < npc_kinds->count;
    npc_info_cm no_kind;
    const npc_info_cm& kind = kind_valid ? (*npc_kinds)[(*cells)[e].npc] : no_kind;
    const bool may_move = path_alpha > overlay_shown || !established || autoplay;
    auto angle_gap = [&]() { return std::abs((*cells)[e].npc_target_angle - (*cells)[e].npc_angle); };

    // 1. The blocked flag is the last update's answer unless a move holds the board.
    if (!walk_hold)
        (*cells)[e].npc_blocked = 0;

    // 2. The player's character moves on to its next path at the end of this one, or before a blocked cell.
    {
        brick_cm& c = (*cells)[e];
        if (is_player && c.npc_paths != nullptr && c.npc_path_index >= 0 && c.npc_path_index < c.npc_paths->count &&
            c.path->count == 0 && c.effect_level <= at_rest && angle_gap() < aligned)
        {
            const int_list* p = (*c.npc_paths)[c.npc_path_index];
            bool next = false;
            const int pairs = p != nullptr ? p->count / 2 : 0;
            if (pairs >= 1 && p->count >= 2 && p->data[2 * pairs - 2] == x && p->data[2 * pairs - 1] == y)
                next = true;
            for (int i = 0; !next && i + 1 < pairs; ++i)
            {
                if (p->data[2 * i] != x || p->data[2 * i + 1] != y)
                    continue;
                const int qx = p->data[2 * i + 2];
                const int qy = p->data[2 * i + 3];
                if (chain_hex::on_board(qx, qy, width, height))
                {
                    const brick_cm& q = (*cells)[qx + width * qy];
                    const bool activated_blocker =
                        q.kind == 0 && spec_kinds != nullptr && q.spec_item >= 0 && q.spec_item < spec_kinds->count &&
                        (*spec_kinds)[q.spec_item].act_type == act_blocks_path && q.spec_activated != 0;
                    const bool other_npc = q.kind == 1 && q.npc != player_npc_id;
                    next = activated_blocker || other_npc || q.disabled != 0 || q.partly_disabled != 0;
                }
                break;
            }
            if (next)
            {
                ultimate_chain_active = false;
                ++c.npc_path_index;
                if (c.npc_path_index < c.npc_paths->count)
                    set_path_overlay((*c.npc_paths)[c.npc_path_index]);
            }
        }
    }

    // 3. Standing, idling, or walking with its animation and the walking loop.
    {
        brick_cm& c = (*cells)[e];
        const bool facing = angle_gap() < aligned || kind.dont_anim_rotation;
        if (c.path->count == 0 && c.effect_level <= at_rest && facing && c.charming == 0)
        {
            c.idle_timer -= dt;
            if (c.npc_anim == 0)
            {
                if (kind_valid && kind.image != nullptr && animation_finished(kind.image, now))
                {
                    if (c.idle_timer >= 0.0f)
                    {
                        restart_animation(kind.image, now);
                    }
                    else
                    {
                        c.npc_anim = anim_idle;
                        const int d = npc_idle_rand_delay;
                        c.idle_timer = static_cast<float>(d + (std::abs(EngineQ::Rand15()) * d) / 32767);
                        c.npc_idle_index = RandomQ::RandomInt(general_random, 0, kind.idle_images.count - 1);
                        if (c.npc_idle_index >= 0 && c.npc_idle_index < kind.idle_images.count &&
                            kind.idle_images.data[c.npc_idle_index] != nullptr)
                        {
                            restart_animation(kind.idle_images.data[c.npc_idle_index], now);
                            if (kind.idle_sounds != nullptr && c.npc_idle_index < kind.idle_sounds->count)
                                host().play_sound(kind.idle_sounds->data[c.npc_idle_index], false);
                        }
                    }
                }
            }
            else if (c.npc_anim == anim_idle)
            {
                const bool has_idle = c.npc_idle_index >= 0 && c.npc_idle_index < kind.idle_images.count &&
                                      kind.idle_images.data[c.npc_idle_index] != nullptr;
                if (!has_idle)
                {
                    c.npc_anim = 0;
                }
                else if (animation_finished(kind.idle_images.data[c.npc_idle_index], now))
                {
                    c.npc_anim = 0;
                    const float r = kind.radnom_angle;
                    c.npc_target_angle += r - RandomQ::RandomFloat(general_random, 0.0f, 2.0f * r);
                    while (c.npc_target_angle > 360.0f)
                        c.npc_target_angle -= 360.0f;
                    while (c.npc_target_angle < 0.0f)
                        c.npc_target_angle += 360.0f;
                }
            }
            else if (c.npc_anim == anim_walk)
            {
                c.npc_anim = 0;
                if (is_player)
                    stop_walk_loop();
            }
            if (is_player)
                m_walk_sound_muted = false;
        }
        else if (may_move && c.npc_anim != anim_special && c.npc_anim != anim_walk)
        {
            restart_animation(kind.image_walk, now);
            c.npc_anim = anim_walk;
            if (is_player && !m_walk_sound_muted && !m_walk_sound_on)
            {
                start_walk_loop(get_npc_move_sound_id());
            }
        }
    }

    // 4. Other characters turn to face the player's, which turns to the nearest of them while it idles.
    if (!is_player && (*cells)[e].npc_anim != anim_special && kind.rotate_to_player && (*cells)[e].charm < 0.1f)
    {
        int px = 0;
        int py = 0;
        if (find_npc_cell(player_npc_id, &px, &py))
        {
            const int p = px + width * py;
            brick_cm& c = (*cells)[e];
            brick_cm& pc = (*cells)[p];
            const float dx = c.base_x - pc.base_x;
            const float dy = c.base_y - pc.base_y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < npc_rotate_to_player_distance || npc_rotate_to_player_always)
                c.npc_target_angle = facing_angle(e, p);
            const bool player_idle = pc.path->count == 0 && pc.effect_level <= at_rest &&
                                     std::abs(pc.npc_target_angle - pc.npc_angle) < aligned && pc.npc_anim == 0;
            if (player_idle && d <= npc_rotate_to_player_distance && d < pc.nearest_npc_dist)
            {
                pc.npc_target_angle = facing_angle(p, e);
                pc.nearest_npc_dist = d;
            }
        }
    }

    // 5. Turning the shorter way; the angle snaps once the rest is below one unit's turn.
    if (may_move && angle_gap() > aligned)
    {
        brick_cm& c = (*cells)[e];
        if (IsTurnPositive(c.npc_angle, c.npc_target_angle))
        {
            c.npc_angle += dt * npc_angle_speed;
            if (c.npc_angle > 360.0f)
                c.npc_angle = 0.0f;
        }
        else
        {
            c.npc_angle -= dt * npc_angle_speed;
            if (c.npc_angle < 0.0f)
                c.npc_angle = 360.0f;
        }
        if (angle_gap() < npc_angle_speed)
            c.npc_angle = c.npc_target_angle;
        if (is_player)
        {
            input_lock = 2;
            walk_hold = true;
        }
    }

    // 6. The step being drawn runs out, only while facing within the cone. A step already drawn holds nothing
    // up, whatever the walking speed.
    if (angle_gap() < walk_cone && (*cells)[e].effect_level > 0.0f)
    {
        brick_cm& c = (*cells)[e];
        // A zero-length step (a character carried over onto its own cell) has nothing left to draw.
        c.effect_level =
            c.move_len > 0.0f ? c.effect_level - dt * c.walk_speed_factor * (npc_walk_speed / c.move_len) : -1.0f;
        if (c.effect_level >= 0.0f)
        {
            input_lock = 2;
            walk_hold = true;
        }
        else
        {
            c.effect_level = 0.0f;
        }
    }

    // 7. No step while the board is busy.
    if (board_busy)
        return;

    // 8. The walk list takes the open stretch of the path ahead.
    const bool waits_for_dialog = is_player && player_on_rule_cell();
    if (!waits_for_dialog && !dialog_pending() && (host().group_fade(tutorial_group) < 0.05f || tutorial_modal()) &&
        (*cells)[e].npc_stepping == 0 && input_lock == 0 && (removal_steps > 0 || path_recheck_steps > 0 || walk_hold))
    {
        path_recheck_steps = std::max(path_recheck_steps - 1, 0);
        reset_cell_state(e, true);
        brick_cm& c = (*cells)[e];
        if (c.npc_paths != nullptr && c.npc_path_index >= 0 && c.npc_path_index < c.npc_paths->count)
        {
            const int_list* p = (*c.npc_paths)[c.npc_path_index];
            const int pairs = p != nullptr ? p->count / 2 : 0;
            int i = 0;
            while (i < pairs && (p->data[2 * i] != x || p->data[2 * i + 1] != y))
                ++i;
            int end = i + 1;
            while (end < pairs)
            {
                const int qx = p->data[2 * end];
                const int qy = p->data[2 * end + 1];
                if (!chain_hex::on_board(qx, qy, width, height) ||
                    (*cells)[qx + width * qy].fall_y <= open_height * fall_shift)
                    break;
                ++end;
            }
            for (int k = end - 1; k > i; --k)
                push_pair(*c.path, p->data[2 * k], p->data[2 * k + 1]);
            if (c.path->count > 0)
                reset_all_cells(true);
        }
    }

    // 9. A probe only looks.
    if (probe)
        return;

    if ((*cells)[e].path->count > 0)
    {
        // 10. Taking steps: act on the objects around, else step into the next cell of the walk list.
        input_lock = 2;
        walk_hold = true;
        autohint_show_after_timer.SetNow(now);
        autohint_show_after_timer.Restart();
        autohint_alpha = 0.0f;
        autohint_on = false;
        const brick_cm& c = (*cells)[e];
        if (c.effect_level <= at_rest && angle_gap() < aligned && c.npc_anim == anim_walk)
        {
            bool acted = false;
            for (int d = 0; d < chain_hex::direction_count; ++d)
            {
                int nx = 0;
                int ny = 0;
                if (!get_neighbour(d, x, y, &nx, &ny, false))
                    continue;
                const brick_cm& n = (*cells)[nx + width * ny];
                if (n.kind == 0 && npc_accepts_spec(e, n.spec_item, false) && n.disabled == 0 && n.spec_activated == 0)
                {
                    act_on_spec(e, nx, ny);
                    acted = true;
                }
            }
            brick_cm& w = (*cells)[e];
            if (!acted && w.path->count >= 2)
            {
                const int tx = w.path->data[w.path->count - 2];
                const int ty = w.path->data[w.path->count - 1];
                const bool open = chain_hex::on_board(tx, ty, width, height) &&
                                  (*cells)[tx + width * ty].fall_y > open_height * fall_shift;
                if (!cells_adjacent(x, y, tx, ty) || !open)
                {
                    reset_cell_state(e, true);
                }
                else
                {
                    const int t = tx + width * ty;
                    swap_cells(x, y, tx, ty);
                    moves_check_pending = true;
                    chains_dirty = true;
                    brick_cm& s = (*cells)[t];
                    s.path->count -= 2;
                    s.bounce_dx = (*cells)[e].base_x - s.base_x;
                    s.bounce_dy = (*cells)[e].base_y - s.base_y;
                    s.effect_level = 1.0f;
                    s.npc_target_angle = facing_angle(e, t);
                    e = t;
                }
            }
        }
    }
    else
    {
        // 11. Acting while standing: the first acceptable object around, in direction order.
        const brick_cm& c = (*cells)[e];
        if (c.effect_level <= 0.0f && angle_gap() < aligned)
        {
            for (int d = 0; d < chain_hex::direction_count; ++d)
            {
                int nx = 0;
                int ny = 0;
                if (!get_neighbour(d, x, y, &nx, &ny, false))
                    continue;
                const brick_cm& n = (*cells)[nx + width * ny];
                if (n.kind == 0 && npc_accepts_spec(e, n.spec_item, false) && n.spec_activated == 0 &&
                    n.fall_y <= open_height * fall_shift)
                {
                    act_on_spec(e, nx, ny);
                    return;
                }
            }
            (*cells)[e].npc_blocked = 1;
            (*cells)[e].npc_stepping = 0;
        }
    }

    // 12. A character with something to do keeps the board's walk order.
    if ((*cells)[e].npc_blocked == 0)
        walk_ordered = true;
}
