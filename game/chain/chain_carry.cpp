// The player's character between levels and its facing: where the game screen finds it on the old board, how
// it walks from there into its cell of the new one, its turn to the exit and after a dialog, and the
// characters' special animations that levels script through the character data. A special animation runs
// once per level: its run-time flags live in the record's spare word (started, done).

#include "engine/matrix.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/frame_anim.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// Characters are found with find_npc_cell and addressed as cells->data[x + width * y]. The
// position given to the game screen is the cell's place plus its bounce offset scaled by
// effect_level, and carry_over_player_npc writes that offset the other way so the character starts
// where the old board showed it. update_npc_actions does nothing while any enabled character cell
// (kind 1) still moves, bounces, turns or walks. Once all are still, it moves each kind's special
// animations from not started to started to done, and the finished one opens its follow-up dialog.
constexpr float at_rest = 0.00001f;
constexpr float aligned = 0.0001f;
constexpr float tutorial_closed = 0.1f;
constexpr int anim_walk = 2;
constexpr int anim_special = 4;
constexpr int anim_started = 1; // flags in npc_spec_animation_cm::unused
constexpr int anim_done = 2;
constexpr int starts_with_dialog = 0;
constexpr int starts_on_cell = 1;
constexpr int anywhere = -8192; // dialog position: the dialog's own place
// Time step for update_npcs before a cell-triggered animation is tested, so the characters' cells
// are recomputed while time barely moves.
constexpr float probe_step = 0.000001f;

bool animation_running(res_handle image, float now)
{
    return image != nullptr && image->value.animation != nullptr && !image->value.animation->is_finished(now);
}

void restart_animation(res_handle image, float now)
{
    if (image != nullptr && image->value.animation != nullptr)
        image->value.animation->restart(now);
}

} // namespace

bool game_field_chain::get_npc_position(int id, int* px, int* py) const
{
    if (px == nullptr || py == nullptr || npc_kinds == nullptr || id < 0 || id >= npc_kinds->count)
        return false;
    *px = 0;
    *py = 0;
    int x = 0;
    int y = 0;
    // A character with no cell returns false with both outputs at 0, while the earlier guard
    // leaves them untouched.
    if (!find_npc_cell(id, &x, &y))
        return false;
    // Truncated toward zero: x 300 with bounce_dx -40 at effect_level 0.5 gives 280.
    const brick_cm& cell = cells->data[x + width * y];
    *px = static_cast<int>(cell.x + cell.bounce_dx * cell.effect_level);
    *py = static_cast<int>(cell.y + cell.bounce_dy * cell.effect_level);
    return true;
}

bool game_field_chain::get_npc_angle(int id, float* angle) const
{
    if (angle == nullptr || npc_kinds == nullptr || id < 0 || id >= npc_kinds->count)
        return false;
    int x = 0;
    int y = 0;
    if (!find_npc_cell(id, &x, &y))
        return false;
    *angle = cells->data[x + width * y].npc_angle;
    return true;
}

void game_field_chain::carry_over_player_npc(int px, int py, float angle)
{
    int x = 0;
    int y = 0;
    if (!find_npc_cell(get_player_npc_id(), &x, &y))
        return;
    brick_cm& cell = (*cells)[x + width * y];
    // px includes the screen origin, so it is removed before taking the offset from the cell: px
    // 500, origin 100, cell.x 350 gives 50, which at effect_level 1 draws at 400, the old point
    // relative to the origin.
    cell.bounce_dx = (static_cast<float>(px) - gui_establish_sx) - cell.x;
    cell.bounce_dy = (static_cast<float>(py) - gui_establish_sy) - cell.y;
    cell.effect_level = 1.0f;
    // In cell steps; a board without geometry counts the step as zero.
    const float across = col_step > 0.0f ? std::abs(cell.bounce_dx) / (col_step * 0.5f) : 0.0f;
    const float down = row_step > 0.0f ? std::abs(cell.bounce_dy) / (row_step * 2.0f) : 0.0f;
    cell.move_len = std::max(across, down);
    // The character faces along its walk with dy negated to turn screen y upward, but starts from
    // the old board's facing, so it turns on arrival.
    cell.npc_target_angle = GetVectorAngle(cell.bounce_dx, -cell.bounce_dy);
    cell.npc_angle = angle;
}

void game_field_chain::turn_npc_to_exit()
{
    if (cells == nullptr)
        return;
    const int exit_cell = exit_y * width + exit_x;
    if (exit_x < 0 || exit_y < 0 || exit_cell < 0 || exit_cell >= cells->count)
        return;
    int x = 0;
    int y = 0;
    if (find_npc_cell(get_player_npc_id(), &x, &y))
        (*cells)[x + width * y].npc_target_angle = facing_angle(x + width * y, exit_cell);
    // The walk sound is muted even when the player character has no cell.
    m_walk_sound_muted = true;
}

void game_field_chain::on_dialog_closed()
{
    // A closed dialog that leads to another, or that keeps the character's facing, turns nobody.
    if (dialog_pending() || get_current_dialog_flag() || !established || cells == nullptr)
        return;
    int x = 0;
    int y = 0;
    find_npc_cell(0, &x, &y);
    if (!chain_hex::on_board(x, y, width, height))
        return;
    // path_cells holds x, y pairs, and the last pair has no successor to face. Every match sets
    // the angle, so the last occurrence of the cell wins: on path (2,3), (3,3), (4,2), a character
    // at (3,3) faces (4,2).
    const int pairs = static_cast<int>(path_cells.size()) / 2;
    for (int i = 0; i + 1 < pairs; ++i)
    {
        if (path_cells[2 * i] != x || path_cells[2 * i + 1] != y)
            continue;
        const int nx = path_cells[2 * i + 2];
        const int ny = path_cells[2 * i + 3];
        if (chain_hex::on_board(nx, ny, width, height))
            (*cells)[x + width * y].npc_target_angle = facing_angle(x + width * y, nx + width * ny);
    }
}

void game_field_chain::update_npc_actions()
{
    if (!established || !is_hud_in_place() || host().group_fade(tutorial_group) > tutorial_closed || cells == nullptr ||
        npc_kinds == nullptr)
        return;
    // Cleared before the stillness check, so it reads false while any character is still moving.
    npc_spec_anim_running = false;
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& c = cells->data[i];
        if (c.kind != 1 || c.disabled != 0)
            continue;
        if (c.path->count > 0 || c.effect_level > at_rest || std::abs(c.npc_target_angle - c.npc_angle) > aligned ||
            c.npc_anim == anim_walk)
            return;
    }
    const float now = host().now();
    for (int i = 0; i < npc_kinds->count; ++i)
    {
        npc_info_cm& kind = (*npc_kinds)[i];
        for (int j = 0; kind.spec_anims != nullptr && j < kind.spec_anims->count; ++j)
        {
            npc_spec_animation_cm& anim = kind.spec_anims->data[j];
            int x = 0;
            int y = 0;
            // Looked up before the flag checks, because both the started and the starting branches
            // need the cell.
            const bool has_npc = find_npc_cell(i, &x, &y);
            if ((anim.unused & anim_done) != 0)
                continue;
            if ((anim.unused & anim_started) != 0)
            {
                npc_spec_anim_running = true;
                if (has_npc)
                {
                    brick_cm& c = (*cells)[x + width * y];
                    // The facing is rewritten each call, so the animation's angle holds for as
                    // long as it runs.
                    c.npc_target_angle = anim.angle;
                    // The animation starts over until the character has turned.
                    if (std::abs(c.npc_target_angle - c.npc_angle) > aligned && anim.image != nullptr)
                        restart_animation(anim.image, now);
                }
                // A running animation is waited on; only when it ends is it marked done and its
                // dialog opened, once.
                if (animation_running(anim.image, now))
                    continue;
                if (!anim.keep_last_frame && has_npc)
                    (*cells)[x + width * y].npc_anim = 0;
                anim.unused |= anim_done;
                activate_dialog(anim.act_dialog_after, anywhere, anywhere);
                continue;
            }
            bool start = false;
            if (anim.act_type == starts_with_dialog)
            {
                // The dialog it names is the last one shown (it plays once that dialog's window has closed).
                const int shown = get_current_dialog();
                start = shown >= 0 && shown < get_dialogs().size() && get_dialogs()[shown].id == anim.act_param_0;
            }
            else if (anim.act_type == starts_on_cell &&
                     chain_hex::on_board(anim.act_param_1, anim.act_param_2, width, height))
            {
                for (int k = 0; k < cells->count; ++k)
                {
                    if (cells->data[k].kind == 1 && cells->data[k].disabled == 0)
                        update_npcs(probe_step, k % width, k / width, true);
                }
                const brick_cm& t = (*cells)[anim.act_param_1 + width * anim.act_param_2];
                // Either path index matches, and both negative means any path.
                const bool path_matches = t.npc_path_index == anim.act_param_3 ||
                                          t.npc_path_index == anim.act_param_4 ||
                                          (anim.act_param_3 < 0 && anim.act_param_4 < 0);
                // The character must stand still and face its target on that cell, with its kind
                // matching act_param_0.
                start = t.kind == 1 && t.npc == anim.act_param_0 && path_matches && t.effect_level <= at_rest &&
                        std::abs(t.npc_target_angle - t.npc_angle) < aligned;
            }
            if (!start)
                continue;
            if (has_npc)
                (*cells)[x + width * y].npc_anim = anim_special;
            anim.unused |= anim_started;
            kind.spec_anim_index = j;
            restart_animation(anim.image, now);
            // Starting an animation keeps the charge two below core_whirlwind_switch_charge.
            if (progress_charge >= core_whirlwind_switch_charge)
                progress_charge = core_whirlwind_switch_charge - 2;
        }
    }
}
