// The end of a chain level. There is no defeat: once every counted object is gone and the player's character
// is on its last path the exit opens; when the character stands on it (or a dialog wins the level, or the
// cheat forces it) the board empties in a forced wave, and once the last flying sprite and message are gone
// the win is written to the player's record, saved at once so that a crash cannot lose it, and the victory
// screen shows. The three states only advance: playing, exit open, closing.

#include "game/chain/game_field_chain.hpp"

#include <algorithm>

namespace
{

constexpr float arrived = 0.00001f;
constexpr int exit_reached_message = 0;
constexpr int victory_group = 7;
constexpr int last_victory_group = 21;
constexpr int victory_sound = 175;
constexpr int loop_end_program = 204;
constexpr int log_info = 0;

} // namespace

void game_field_chain::check_victory()
{
    if (!host().has_game_screen() || !host().has_gui() || cells == nullptr)
        return;

    int px = 0;
    int py = 0;
    const bool has_player = find_npc_cell(player_npc_id, &px, &py);
    const int player_cell = px + width * py;

    bool targets_done = true;
    for (int i = 0; spec_counts != nullptr && i < spec_counts->count; ++i)
        targets_done = targets_done && spec_counts->data[i] <= 0;
    bool path_done = false;
    if (has_player)
    {
        const brick_cm& c = (*cells)[player_cell];
        const int paths = c.npc_paths != nullptr ? c.npc_paths->count : 0;
        path_done = c.npc_path_index >= paths - 1;
    }

    const bool exit_valid = spec_kinds != nullptr && exit_spec >= 0 && exit_spec < spec_kinds->count;
    if (!exit_open && ((targets_done && path_done) || m_force_win))
    {
        if (exit_valid)
        {
            if (butterflies != nullptr)
                butterflies->fly_out();
            if (has_player)
            {
                brick_cm& c = (*cells)[player_cell];
                if (c.npc_action_mode == 1)
                {
                    // The exit becomes the character's only goal.
                    c.npc_action_stages->count = 0;
                    g_array_append(*c.npc_action_stages, exit_spec);
                    c.npc_action_index = 0;
                }
                if (m_force_win && c.npc_paths != nullptr)
                {
                    c.npc_path_index = c.npc_paths->count - 1;
                    if (c.npc_path_index >= 0)
                    {
                        const int_list* path = (*c.npc_paths)[c.npc_path_index];
                        set_path_overlay(path);
                        const int n = path != nullptr ? path->count : 0;
                        const int g = 2 * std::max(n / 2 - 2, 0);
                        if (g + 1 < n)
                            swap_cells(px, py, path->data[g], path->data[g + 1]);
                    }
                }
            }
        }
        exit_open = true;
        if (get_npc_0_switch_lm_size_mode() == 2)
            toggle_npc_0_lm_switched();
    }

    if (!victory_started)
    {
        const int e = exit_y * width + exit_x;
        bool start = false;
        if (exit_x < 0 || exit_y < 0 || e < 0 || e >= cells->count)
        {
            start = dialog_activated;
            if (start)
                host().show_jumpout_message(exit_reached_message, true);
        }
        else if (exit_open)
        {
            const brick_cm& exit_cell = (*cells)[e];
            start = (exit_cell.kind == 1 && exit_cell.npc == player_npc_id && exit_cell.effect_level <= arrived) ||
                    !exit_valid || dialog_activated || m_force_win;
            if (start)
            {
                int fx = 0;
                int fy = 0;
                if (m_force_win && find_npc_cell(player_npc_id, &fx, &fy))
                    swap_cells(fx, fy, exit_x, exit_y);
                if (!autoplay)
                    host().show_jumpout_message(exit_reached_message, true);
            }
        }
        if (start)
        {
            if (ambient_sound_instance >= 0)
                host().attach_sound_program(loop_end_program, ambient_sound_instance);
            ambient_sound_instance = -1;
            start_board_wave(true, true);
            victory_started = true;
            write_log(log_info, "game_field_chain::check_victory() the level closes\r\n");
            stop_enviro_particles();
        }
        if (!victory_started)
            return;
    }

    if (count_flying_sprites() > 0 || host().has_jumpout_messages())
        return;

    m_force_win = false;
    if (autoplay)
    {
        // A level that plays itself leaves the player's record as it was: the players are saved once, as the
        // field goes at the switch to the next level (or back to the menu when that one can't be played).
        m_level_finished = true;
        return;
    }
    if (host().record_victory(get_next_level_name(), get_level_score(), find_level_index()))
        write_log(log_info, "game_field_zq::check_victory() set next level\r\n");
    if (host().has_players())
        host().save_players();

    host().activate_group(play_group, true);
    if (is_last_level())
    {
        host().show_group(play_group, false);
        host().show_group(last_victory_group, true);
        host().activate_group(last_victory_group, false);
    }
    else
    {
        host().show_group(victory_group, true);
        host().activate_group(victory_group, false);
        host().start_counter_blend(get_perc_start(), get_perc_end());
        host().play_sound(victory_sound, false);
    }
    fill_level_stats();
    host().set_victory_flag(true);
}
