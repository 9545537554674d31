// The three stages that end every mini-game level, each once: the condition (or the cheat) sends the lead
// character to the exit; its arrival swells the exit picture away with sound 203; once no message and no
// flying sprite is left the win is written to the player's record and saved at once, so that a crash before
// the next level cannot lose it, and the victory window shows.

#include "game/minigames/game_field_minigame.hpp"

#include <cmath>

namespace
{

constexpr float settled = 0.000001f;
constexpr int exit_message = 0;
constexpr float exit_swell_to = 2.0f;

} // namespace

void game_field_minigame::start_victory_walk()
{
    minigame_npc* npc = lead_npc();
    if (npc == nullptr)
        return;
    start_npc_walk(*npc, npc->x, npc->y, exit_x, exit_y);
}

void game_field_minigame::on_lead_arrived()
{
    host().play_sound(arrival_sound, false);
}

void game_field_minigame::show_victory_screen()
{
    host().activate_group(play_group, true);
    host().show_group(victory_group, true);
    host().activate_group(victory_group, false);
    host().start_counter_blend(get_perc_start(), get_perc_end());
    host().play_sound(victory_sound, false);
}

void game_field_minigame::check_victory()
{
    if (!host().has_game_screen() || !host().has_gui())
        return;

    if (!victory_started && (m_force_win || victory_condition()))
    {
        victory_started = true;
        if (butterflies)
            butterflies->fly_out();
        on_victory_start();
        start_victory_walk();
        if (m_force_win)
            if (minigame_npc* npc = lead_npc())
            {
                // The cheat puts the character at the exit, already facing its way.
                npc->walk_progress = 0.0f;
                npc->angle = npc->target_angle;
            }
        host().show_jumpout_message(exit_message, true);
        if (get_npc_0_switch_lm_size_mode() == 2)
            toggle_npc_0_lm_switched();
    }

    const minigame_npc* lead = lead_npc();
    const bool lead_settled = lead == nullptr || (std::abs(lead->walk_progress) <= settled &&
                                                  std::abs(lead->target_angle - lead->angle) <= settled);
    if (victory_started && !npc_arrived && lead_settled)
    {
        npc_arrived = true;
        on_lead_arrived();
        start_flying_sprite(exit_image, exit_x, exit_y, 1.0f, exit_swell_to, 1.0f, 0.0f, -1, 0, 0.0f, false, false);
    }

    if (victory_done || !npc_arrived || !victory_walk_done() || host().has_jumpout_messages() ||
        count_flying_sprites() >= 1)
        return;
    victory_done = true;
    last_win_forced = m_force_win;
    m_force_win = false;
    host().record_victory(get_next_level_name() != nullptr ? get_next_level_name() : "", get_level_score(),
                          find_level_index());
    if (host().has_players())
        host().save_players();
    show_victory_screen();
    fill_level_stats();
    host().set_victory_flag(true);
}
