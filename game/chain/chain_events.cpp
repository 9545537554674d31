// The chain level's script: dialog rules that wait for characters, cells and times, the automatic tutorial
// events that wait for board states, the numbered hacks a level's dialogs and rules run, and the cheat keys.
// The hacks name fixed characters (1, 10, 14, 16), cells, points and files of the levels written for them;
// a hack whose character, cell, item or file is missing skips that step and does the rest.

#include "game/chain/game_field_chain.hpp"
#include "game/shell/counted_alloc.hpp"

#include <cmath>
#include <iterator>

namespace
{

using write_log_levels::log_error;
// Both limits are read by characters_at_rest and rule_character_settled: a character counts as
// standing only with effect_level at or below rest_level and its angle within facing_epsilon
// degrees of its target angle.
constexpr float rest_level = 0.00001f;    // effect_level at or below it: the character stands
constexpr float facing_epsilon = 0.0001f; // degrees
// The step rule_character_settled hands to update_npcs for every character before it reads the
// rule cell's effect_level and angles.
constexpr float probe_dt = 0.000001f;
constexpr int anim_walk = 2;
// update_tutorials shows nothing while the tutorial group's fade is at or above this.
constexpr float panel_gone_fade = 0.05f;
// fire_dialog_rule passes this as both coordinates to activate_dialog.
constexpr int own_position = -8192;

// Rule types.
constexpr int rule_play_time = 0;
// How update_dialog_activations reads a rule: param_0 is a time (play time or time left) or a
// character id, param_1 and param_2 a cell, and param_3 and param_4 path indices.
constexpr int rule_time_left = 1;
constexpr int rule_at_rest = 2;
// Fires when any character of id param_0 has npc_last_spec equal to param_1, wherever it stands.
constexpr int rule_last_object = 3;
constexpr int rule_at_rest_on_path = 4;
// Fires as soon as cell (param_1, param_2) holds character param_0, without waiting for the
// characters to stand still.
constexpr int rule_reached = 5;

// Tutorial events with a condition of their own.
constexpr int event_path_shown = 9;
// Needs a progress scale of at least 0.99 and the two stages of first_move_done.
constexpr int event_first_move = 10;
constexpr int event_progress = 11;
// Holds once the selected slot's charge reaches a quarter; the arrow then points at that slot's
// centre.
constexpr int event_slot_charged = 30;
constexpr int event_slot_full = 31;
constexpr float path_shown_scale = 0.5f;
constexpr float path_settled_scale = 0.99f;
constexpr float progress_quarter = 0.25f;
constexpr float charge_quarter = 0.25f;
// Events 17..23 point at the first slot showing a bonus of these type codes.
constexpr int first_slot_event = 17;
// Indexed by event - 17: event 19, for example, gives index 2 and looks for the first slot whose
// bonus type is 15.
constexpr int slot_event_types[] = {10, 11, 15, 7, 12, 14, 13};

// The hacks' fixed characters, object kind, files and sounds.
constexpr int npc_ghost = 1;
constexpr int npc_knight = 10;
constexpr int npc_second_knight = 14;
constexpr int npc_shadow = 16;
// Hack 17 opens the difficulty screen, which apply_solved_hacks leaves out.
constexpr int hack_difficulty = 17;
// Hack 1 appends this stage to the knight's action stages.
constexpr int spec_kind_hack_stage = 21;
constexpr float hack_walk_speed_factor = 0.65f;
constexpr int hack_dialog_index = 5;
constexpr float knight_ooze_angle = 180.0f;
constexpr const char* whirlsand_file = "content/particle/whirlsand.col";
constexpr const char* genie_cast_0_file = "content/particle/genie_cast_0.col";
constexpr const char* genie_cast_1_file = "content/particle/genie_cast_1.col";
constexpr const char* heal_file = "content/particle/heal.col";
constexpr const char* knight_steam_file = "content/particle/knight_steam.col";
constexpr const char* ice_dust_file = "content/particle/ice_dust.ps";
constexpr const char* ice_crack_file = "content/particle/ice_crack.ps";
constexpr const char* knight_ooze_image = "content/texture/game_field/characters/knight_charmed_ooze.png";
// charm_npc launches the cast collection at this x with y 0, whatever cell the character stands
// on.
constexpr float genie_cast_x = -1024.0f;
constexpr int sound_sand = 161;
constexpr int sound_cast_0 = 165;
constexpr int sound_cast_1 = 166;
constexpr int sound_heal = 167;
constexpr int sound_dissolve = 168;
constexpr int sound_ice = 186;
constexpr int sound_steam = 188;

// Cheat keys, as the window layer delivers them (the End and Delete keys' codes).
constexpr int key_jump_ahead = '#';
constexpr int key_ultimate_chain = '.';

} // namespace

// The pointer aims into the board's cell storage, so writes through it change the board; null when
// no cell holds the id.
brick_cm* game_field_chain::find_npc(int id)
{
    int x = 0;
    int y = 0;
    return find_npc_cell(id, &x, &y) ? &cell_at(x, y) : nullptr;
}

// True only if every enabled, uncharmed character has no path steps left, an effect_level at rest,
// a facing within facing_epsilon of its target and is not walking; a board without characters is
// at rest.
bool game_field_chain::characters_at_rest() const
{
    for (int i = 0; i < cell_count(); ++i)
    {
        const brick_cm& c = cells->data[i];
        if (c.kind != 1 || c.disabled != 0 || c.charming != 0)
            continue;
        if ((c.path != nullptr && c.path->count > 0) || c.effect_level > rest_level ||
            std::fabs(c.npc_target_angle - c.npc_angle) > facing_epsilon || c.npc_anim == anim_walk)
            return false;
    }
    return true;
}

// Marking the rule done before the three calls means any re-entry into update_dialog_activations
// from them sees it as done, so it fires once.
void game_field_chain::fire_dialog_rule(dialog_acti_info& rule)
{
    // Copied first: the dialog and the hack may reach code that reads the rules.
    const dialog_acti_info fired = rule;
    rule.done = true;
    activate_dialog(fired.dial_id, own_position, own_position);
    show_inventory_item(fired.inventory_id);
    activate_hack(fired.hack_activate);
}

// Probes every enabled character with update_npcs so their state is current, then reads the rule's
// cell; index i is cell (i % width, i / width), e.g. width 9 and index 20 give (2, 2).
bool game_field_chain::rule_character_settled(const dialog_acti_info& rule)
{
    if (!on_board(rule.param_1, rule.param_2))
        return false;
    for (int i = 0; i < cell_count(); ++i)
        if (cells->data[i].kind == 1 && cells->data[i].disabled == 0)
            update_npcs(probe_dt, i % width, i / width, true);
    const brick_cm& c = cell_at(rule.param_1, rule.param_2);
    return c.effect_level <= rest_level && std::fabs(c.npc_target_angle - c.npc_angle) < facing_epsilon;
}

// Nothing runs before the board is established, while it has no cells or until the HUD is in
// place; the frame time is not used.
void game_field_chain::update_dialog_activations(float /*dt*/)
{
    if (!established || cells == nullptr || !is_hud_in_place())
        return;
    const auto holds_character = [this](const dialog_acti_info& rule)
    {
        if (!on_board(rule.param_1, rule.param_2))
            return false;
        const brick_cm& c = cell_at(rule.param_1, rule.param_2);
        return c.kind == 1 && c.npc == rule.param_0;
    };

    // Reached rules are checked first and regardless of the characters' rest state.
    for (int i = 0; i < m_dialog_activations.size(); ++i)
        if (!m_dialog_activations[i].done && m_dialog_activations[i].type == rule_reached &&
            holds_character(m_dialog_activations[i]))
            fire_dialog_rule(m_dialog_activations[i]);

    // Every other rule type waits until all characters stand still.
    if (!characters_at_rest())
        return;
    // Play time is the time limit less the time left: a limit of 120 with 45 left gives 75.
    const float play_time = get_time_limit() - get_time_to_fail();
    for (int i = 0; i < m_dialog_activations.size(); ++i)
    {
        // The checks read a copy, while fire_dialog_rule gets the list's element so that its done
        // flag is set there.
        const dialog_acti_info rule = m_dialog_activations[i];
        if (rule.done)
            continue;
        bool fires = false;
        switch (rule.type)
        {
        case rule_play_time:
            // Also waits until no brick is falling.
            fires = play_time >= static_cast<float>(rule.param_0) && !any_brick_falling();
            break;
        case rule_time_left:
            fires = get_time_to_fail() < static_cast<float>(rule.param_0);
            break;
        case rule_at_rest:
            fires = holds_character(rule) && rule_character_settled(rule);
            break;
        case rule_last_object:
            // Stops at the first matching character.
            for (int c = 0; c < cell_count() && !fires; ++c)
                fires = cells->data[c].kind == 1 && cells->data[c].npc == rule.param_0 &&
                        cells->data[c].npc_last_spec == rule.param_1;
            break;
        case rule_at_rest_on_path:
            if (holds_character(rule))
            {
                const int index = cell_at(rule.param_1, rule.param_2).npc_path_index;
                // With both params negative any path index is accepted; otherwise the index must
                // equal one of them.
                const bool on_path =
                    index == rule.param_3 || index == rule.param_4 || (rule.param_3 < 0 && rule.param_4 < 0);
                fires = on_path && rule_character_settled(rule);
            }
            break;
        default:
            break;
        }
        if (fires)
            fire_dialog_rule(m_dialog_activations[i]);
    }
}

// Done rules count too: a cell stays a rule cell after its rule has fired.
bool game_field_chain::is_dialog_rule_cell(int x, int y) const
{
    for (const dialog_acti_info& rule : m_dialog_activations)
        if ((rule.type == rule_at_rest || rule.type == rule_at_rest_on_path || rule.type == rule_reached) &&
            rule.param_1 == x && rule.param_2 == y)
            return true;
    return false;
}

// With either pointer null nothing is written.
void game_field_chain::get_selected_slot_centre(int* x, int* y)
{
    if (x != nullptr && y != nullptr)
        hud_slot_centre(get_selected_hud_slot(), x, y);
}

float game_field_chain::get_selected_slot_charge()
{
    return get_hud_slot_charge(get_selected_hud_slot());
}

// Scans slots from 0 until get_hud_slot_bonus gives a negative index; the first slot whose bonus
// has the type yields its centre and hud_slot_centre's result, and the outputs stay 0 otherwise.
bool game_field_chain::find_hud_slot_of_type(int type, int* x, int* y)
{
    if (x == nullptr || y == nullptr)
        return false;
    *x = 0;
    *y = 0;
    for (int slot = 0;; ++slot)
    {
        const int bonus = get_hud_slot_bonus(slot);
        if (bonus < 0)
            return false;
        if (bonuses->data[bonus].type == type)
            return hud_slot_centre(slot, x, y);
    }
}

// A stage machine kept in first_move_stage: 0 becomes 1 once removal_steps is nonzero, 1 becomes 2
// once no removal is pending; both steps may happen in one call, and stage 2 persists.
bool game_field_chain::first_move_done()
{
    if (first_move_stage == 0 && removal_steps != 0)
        first_move_stage = 1;
    if (first_move_stage == 1 && !has_pending_removal())
        first_move_stage = 2;
    return first_move_stage >= 2;
}

// Moves the event's panel so its y lies half a column step above the point and aims arrow 0 at it:
// col_step 40, sy 300 and sx 500 with e.x 100 give e.y 280 and an arrow at (380, 20).
void game_field_chain::place_tutorial_arrow(int event, int sx, int sy)
{
    tutor_event& e = m_tutor_events[event];
    const float half_step = 0.5f * col_step;
    e.y = static_cast<int>(static_cast<float>(sy) - half_step);
    e.arrows[0].x = static_cast<int>(static_cast<float>(sx - e.x) - half_step);
    e.arrows[0].y = sy - e.y;
}

// Events without a condition here and outside 17..23 hold at once; a slot event with no matching
// slot does not hold.
bool game_field_chain::tutorial_condition_holds(int event)
{
    int sx = 0;
    int sy = 0;
    switch (event)
    {
    case event_path_shown:
        return get_progress_scale() >= path_shown_scale;
    case event_first_move:
        return get_progress_scale() >= path_settled_scale && first_move_done();
    case event_progress:
        return get_level_progress() >= progress_quarter;
    case event_slot_charged:
        if (get_selected_slot_charge() < charge_quarter)
            return false;
        get_selected_slot_centre(&sx, &sy);
        place_tutorial_arrow(event, sx, sy);
        return true;
    case event_slot_full:
        if (!hud_bonus_full)
            return false;
        hud_slot_centre(full_bonus_slot, &sx, &sy);
        place_tutorial_arrow(event, sx, sy);
        return true;
    default:
        break;
    }
    const int slot_event = event - first_slot_event;
    if (slot_event < 0 || slot_event >= static_cast<int>(std::size(slot_event_types)))
        return true;
    if (!find_hud_slot_of_type(slot_event_types[slot_event], &sx, &sy))
        return false;
    place_tutorial_arrow(event, sx, sy);
    return true;
}

// Shows at most one event per call, the first pending auto event whose delay since the tutorial
// clock has passed and whose condition holds; clearing auto_activate keeps it from being shown
// automatically again.
void game_field_chain::update_tutorials()
{
    if (host().group_fade(tutorial_group) >= panel_gone_fade)
        return;
    const float elapsed = host().now() - static_cast<float>(get_tutorial_clock());
    for (int i = 0; i < m_tutor_events.size(); ++i)
    {
        const tutor_event& e = m_tutor_events[i];
        if (!e.pending || !e.auto_activate || !(e.auto_delay < elapsed) || !tutorial_condition_holds(i))
            continue;
        m_tutor_events[i].auto_activate = false;
        show_tutorial(i, false);
        return;
    }
}

// A collection that is not found is skipped.
void game_field_chain::launch_collection_at(const char* file, float x, float y)
{
    if (ParticleQ::ParticleCollection* collection = host().find_particle_collection(file))
        host().launch_collection(collection, x, y);
}

// A cell off the board launches nothing.
void game_field_chain::launch_collection_at_cell(const char* file, int x, int y)
{
    if (on_board(x, y))
        launch_collection_at(file, cell_at(x, y).base_x, cell_at(x, y).base_y);
}

// With charm_time set to now, advance_charm keeps charm at 0 until the kind's charmed_delay has
// passed, and only then lets it grow.
void game_field_chain::charm_npc(int id, const char* cast_file, int sound)
{
    brick_cm* c = find_npc(id);
    if (c == nullptr)
        return;
    c->charming = 1;
    c->charm_time = host().now();
    c->npc_anim = 0;
    launch_collection_at(cast_file, genie_cast_x, 0.0f);
    host().play_sound(sound, false);
}

// With charming cleared, advance_charm lets charm fall back to 0 by npc_charming_speed per clock
// unit.
void game_field_chain::heal_npc(int id)
{
    brick_cm* c = find_npc(id);
    if (c == nullptr)
        return;
    c->charming = 0;
    c->npc_anim = 0;
    launch_collection_at(heal_file, c->base_x, c->base_y);
    host().play_sound(sound_heal, false);
}

void game_field_chain::hack_sand(int x, int y, int overlay)
{
    disable_area(x, y);
    launch_collection_at_cell(whirlsand_file, x, y);
    swap_enviro_overlay(overlay);
    host().play_sound(sound_sand, false);
    host().start_shake(host().now());
}

// The particles go to the pixel point (px, py), not to the centre of the disabled cell.
void game_field_chain::hack_ice(int x, int y, float px, float py, int overlay)
{
    disable_cell(x, y);
    for (const char* file : {ice_dust_file, ice_crack_file})
        if (const ParticleQ::ParticleSystem* prototype = host().find_particle_system(file))
            host().launch_particle(prototype, px, py, nullptr);
    swap_enviro_overlay(overlay);
    host().play_sound(sound_ice, false);
    host().start_shake(host().now());
}

// Replaces the charmed picture of the knight's kind, so every character of that kind shows it,
// then sets the knight fully charmed at once; charm_fades_shadow makes draw_npcs fade the shadow
// by 1 - charm, which is fully gone at charm 1.
void game_field_chain::hack_knight_ooze()
{
    if (npc_kinds != nullptr && npc_knight < npc_kinds->count)
    {
        npc_info_cm& kind = npc_kinds->data[npc_knight];
        release_image(kind.image_charmed);
        kind.image_charmed = find_image(knight_ooze_image, nullptr);
        if (kind.image_charmed == nullptr)
            write_log(log_error, "Can't find image game_field_chain in HACK 16\r\n");
    }
    if (brick_cm* c = find_npc(npc_knight))
    {
        c->charming = 1;
        c->charm_time = 0.0f;
        c->charm = 1.0f;
        c->charm_fades_shadow = 1;
        c->npc_anim = 0;
        c->npc_angle = knight_ooze_angle;
        c->npc_target_angle = knight_ooze_angle;
    }
}

// Any number without a case, 0 and negatives included, does nothing; a missing character only
// skips its step.
void game_field_chain::activate_hack(int hack)
{
    switch (hack)
    {
    case 1:
        if (brick_cm* c = find_npc(npc_knight))
        {
            c->charming = 0;
            c->npc_anim = 0;
            if (c->npc_action_stages != nullptr)
                g_array_append(*c->npc_action_stages, spec_kind_hack_stage);
            c->walk_speed_factor = hack_walk_speed_factor;
        }
        // Hack 1 also moves the current dialog to index 5.
        m_current_dialog = hack_dialog_index;
        break;
    case 2:
        start_environment_early(0, 0, 0);
        break;
    case 3:
        hack_sand(2, 13, 0);
        break;
    case 4:
        hack_sand(5, 11, 1);
        break;
    case 5:
        if (brick_cm* c = find_npc(npc_ghost))
        {
            c->part_dissolve = 1;
            host().play_sound(sound_dissolve, false);
        }
        break;
    case 6:
        if (brick_cm* c = find_npc(npc_shadow))
        {
            c->part_dissolve = 1;
            host().play_sound(sound_dissolve, false);
        }
        // Hack 6 hands the dissolve from the ghost to the shadow.
        if (brick_cm* c = find_npc(npc_ghost))
            c->part_dissolve = 0;
        break;
    case 7:
        charm_npc(npc_knight, genie_cast_0_file, sound_cast_0);
        break;
    case 8:
        charm_npc(npc_second_knight, genie_cast_1_file, sound_cast_1);
        break;
    case 9:
        heal_npc(npc_knight);
        break;
    case 10:
        heal_npc(npc_second_knight);
        break;
    case 11:
        for (const int id : {npc_knight, npc_second_knight})
            if (brick_cm* c = find_npc(id))
            {
                c->charming = 1;
                c->charm_time = 0.0f;
                c->charm = 1.0f;
                c->npc_anim = 0;
            }
        break;
    case 12:
        if (brick_cm* c = find_npc(npc_knight))
        {
            launch_collection_at(knight_steam_file, c->base_x, c->base_y);
            host().play_sound(sound_steam, false);
        }
        break;
    case 13:
        // Hack 13 hides the ghost at once by zeroing both alphas rather than letting it dissolve.
        if (brick_cm* c = find_npc(npc_ghost))
        {
            c->part_dissolve = 1;
            c->part_dissolve_alpha = 0.0f;
            c->alpha = 0.0f;
        }
        break;
    case 14:
        hack_ice(7, 15, 733.0f, 420.0f, 2);
        break;
    case 15:
        hack_ice(6, 12, 565.0f, 317.0f, 3);
        break;
    case 16:
        hack_knight_ooze();
        break;
    case hack_difficulty:
        host().show_difficulty_screen();
        break;
    default:
        break;
    }
}

// Moves the player's character (id 0) along its current path: e is its position in path_cells, n
// the last path cell beyond it that is on the board and not kind 0 or 1, cut back before the first
// off-board or disabled cell after e. With e 1, pair 4 of kind 3 and pair 3 disabled, n ends at 2
// and the character swaps with pair 2.
void game_field_chain::jump_player_ahead()
{
    int x = 0;
    int y = 0;
    if (!find_npc_cell(0, &x, &y) || !on_board(x, y))
        return;
    const brick_cm& player = cell_at(x, y);
    if (player.npc_paths == nullptr || player.npc_path_index < 0 || player.npc_path_index >= player.npc_paths->count)
        return;
    int e = -1;
    for (std::size_t p = 0; p + 1 < path_cells.size() && e < 0; p += 2)
        if (path_cells[p] == x && path_cells[p + 1] == y)
            e = static_cast<int>(p / 2);
    const int_list* path = player.npc_paths->data[player.npc_path_index];
    if (e < 0 || path == nullptr)
        return;
    const auto pair_cell = [&](int k) -> const brick_cm*
    {
        const int px = path->data[2 * k];
        const int py = path->data[2 * k + 1];
        return on_board(px, py) ? &cell_at(px, py) : nullptr;
    };
    int n = path->count / 2 - 1;
    while (n > e && (pair_cell(n) == nullptr || pair_cell(n)->kind <= 1))
        --n;
    for (int k = e + 1; k <= n; ++k)
        if (pair_cell(k) == nullptr || pair_cell(k)->disabled != 0)
        {
            n = k - 1;
            break;
        }
    if (n <= e)
        return;
    swap_cells(x, y, path->data[2 * n], path->data[2 * n + 1]);
}

void game_field_chain::key_down(int key)
{
    if (key == key_jump_ahead)
        jump_player_ahead();
    else if (key == key_ultimate_chain)
        start_ultimate_chain();
}

// Runs the hack of every rule that has not fired and of every dialog, so the board takes the look
// those steps leave; a rule already done is skipped because its hack has run.
void game_field_chain::apply_solved_hacks()
{
    // Hack 17 opens a screen; the finished look is drawn without one.
    for (int i = 0; i < m_dialog_activations.size(); ++i)
    {
        const dialog_acti_info rule = m_dialog_activations[i];
        if (!rule.done && rule.hack_activate != hack_difficulty)
            activate_hack(rule.hack_activate);
    }
    for (int i = 0; i < m_dialogs.size(); ++i)
    {
        const int hack = m_dialogs[i].hack_activate;
        if (hack != hack_difficulty)
            activate_hack(hack);
    }
}
