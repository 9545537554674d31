// The chain field's end and its small answers to the game screen. The destructor gives back, in a fixed
// order, every loop it plays, every resource reference it took and every random id it holds, and frees its
// tables; it also ends a field whose constructor stopped early, so every member is tested before use.

#include "effects/random_manager.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/kx_string.hpp"

namespace
{

// Level passed to write_log for the start and end lines of the destructor.
constexpr int log_plain = 0;
// Sound programs that end a loop: the ambient loop fades out, the long-chain loops stop.
constexpr int loop_end_program = 204;
constexpr int long_chain_loop_end_program = 107;
// The amount that one debug tune call adds to or takes from the chosen geometry value.
constexpr float tune_step = 0.1f;

} // namespace

// Frees each cell's lists, then the lists of the table's dummy element, then the table itself. A
// null board returns at once, so a field that was refused before its board was built passes
// through here with no effect.
void game_field_chain::free_board(kx::g_array<brick_cm>*& board)
{
    if (board == nullptr)
        return;
    for (int i = 0; i < board->count; ++i)
        free_brick_lists(board->data[i]);
    free_brick_lists(board->dummy);
    free_table(board);
}

game_field_chain::~game_field_chain()
{
    write_log(log_plain, "game_field_chain::~game_field_chain() start\r\n");
    // The ambient loop gets loop_end_program and both long-chain loops get
    // long_chain_loop_end_program. A negative instance means nothing is playing, so no program is
    // attached. Each instance is set back to -1 either way.
    for (int* instance : {&ambient_sound_instance, &long_chain_sound_instance, &long_chain_sound_instance_2})
    {
        if (*instance >= 0)
            host().attach_sound_program(
                instance == &ambient_sound_instance ? loop_end_program : long_chain_loop_end_program, *instance);
        *instance = -1;
    }
    // First pass over the bonuses: it stops each cursor collection and any playing selection sound
    // before the tables they belong to are touched. A null table skips this, as it does for a
    // refused field.
    if (bonuses != nullptr)
        for (int i = 0; i < bonuses->count; ++i)
        {
            bonus_cm& bonus = bonuses->data[i];
            host().stop_collection(bonus.ps_cursor);
            if (bonus.select_sound_instance >= 0)
                host().stop_sound(bonus.select_sound_instance);
            bonus.select_sound_instance = -1;
        }

    // The butterflies are destroyed explicitly before their owner pointer is reset.
    if (butterflies)
        butterflies->destroy();
    butterflies.reset();
    water.reset();

    if (brick_kinds != nullptr)
        for (int i = 0; i < brick_kinds->count; ++i)
        {
            brick_info_cm& kind = brick_kinds->data[i];
            release_image(kind.image);
            release_image(kind.lightmap_image);
            // weight_pname was built by placement new in counted_malloc memory in
            // read_brick_kinds. It is therefore torn down by an explicit destructor call and
            // counted_free, not by delete.
            if (kind.weight_pname != nullptr)
            {
                kind.weight_pname->~g_string();
                counted_free(kind.weight_pname);
                kind.weight_pname = nullptr;
            }
            // Each kind may hold its own clone of the whirlwind prototype, made when the kind was
            // read.
            host().destroy_particle(kind.whirlwind_system);
            kind.whirlwind_system = nullptr;
        }
    // The kinds table is freed only after every entry's images, name and particle system have been
    // given back.
    free_table(brick_kinds);
    release_image(under_image);
    release_image(long_chain_lightmap_image);
    free_board(cells);
    free_table(under_mask);

    clear_hint_chains();

    release_image(link_image);
    free_int_list(chain);
    // These four particle pointers are only set to null. No stop or release call is made for them.
    brick_explode_pscol = nullptr;
    bonus_full_charge_ps = nullptr;
    exit_point_ps = nullptr;
    chained_crack_ps = nullptr;
    release_image(brick_map);
    release_image(autohint_image);
    // An id of -1 means no program is held. create_brick_random_program leaves the id unset when
    // there is no manager or creation fails.
    if (brick_random_id >= 0)
        RandomQ::ReleaseRandomProgram(brick_random_id);
    brick_random_id = -1;

    // Second pass over the bonuses: it releases their four images and stops both of their
    // collections, then frees the table.
    if (bonuses != nullptr)
        for (int i = 0; i < bonuses->count; ++i)
        {
            bonus_cm& bonus = bonuses->data[i];
            for (res_handle* image : {&bonus.image_0, &bonus.image_1, &bonus.image_2, &bonus.image_4})
                release_image(*image);
            host().stop_collection(bonus.ps);
            host().stop_collection(bonus.ps_cursor);
        }
    free_table(bonuses);
    if (bonus_random_id >= 0)
        RandomQ::ReleaseRandomProgram(bonus_random_id);
    bonus_random_id = -1;
    host().stop_collection(ultimate_fx_ps);
    ultimate_fx_ps = nullptr;

    release_image(water_img);
    release_image(water_bump_img);
    release_image(water_fish_img);

    if (spec_kinds != nullptr)
        for (int i = 0; i < spec_kinds->count; ++i)
        {
            release_image(spec_kinds->data[i].image);
            release_image(spec_kinds->data[i].image_act);
        }
    free_table(spec_kinds);

    if (npc_kinds != nullptr)
        for (int i = 0; i < npc_kinds->count; ++i)
        {
            npc_info_cm& kind = npc_kinds->data[i];
            release_image(kind.image);
            // idle_images is an array held inside the kind, so it is freed with g_array_free after
            // its images are released.
            for (int j = 0; j < kind.idle_images.count; ++j)
                release_image(kind.idle_images.data[j]);
            g_array_free(kind.idle_images);
            release_image(kind.image_walk);
            release_image(kind.image_cast);
            release_image(kind.image_shadow);
            if (kind.spec_anims != nullptr)
                for (int j = 0; j < kind.spec_anims->count; ++j)
                    release_image(kind.spec_anims->data[j].image);
            free_table(kind.spec_anims);
            release_image(kind.image_charmed);
            free_int_list(kind.valid_spec_ids);
            free_int_list(kind.idle_sounds);
        }
    free_table(npc_kinds);

    free_int_list(spec_counts);
    release_image(stone_image);
    release_image(stone_map);
    release_image(chained_image);
    release_image(chained_map);
    release_image(spec_item_map);

    // Each NPC owns its action stages and its list of paths. These are freed before the table that
    // holds them.
    if (npcs != nullptr)
        for (int i = 0; i < npcs->count; ++i)
        {
            free_int_list(npcs->data[i].action_stages);
            free_int_list_list(npcs->data[i].paths);
        }
    free_table(npcs);

    spec_fx_particle = nullptr;
    release_image(preset_map);
    free_board(solved_cells);
    release_image(predef_path_image);
    release_image(brick_soul_image);

    // Meteors and greed bricks are cleared last, after all tables and images.
    clear_meteors();
    clear_greed_bricks();
    write_log(log_plain, "game_field_chain::~game_field_chain() end\r\n");
    // The base's destructor runs next and saves the players.
}

// Progress is the ratio of the charge gathered to the charge that switches the core whirlwind. For
// example, 30 of 120 gives 0.25. A switch charge below 0.00001, including zero or a negative
// value, returns 0 instead of dividing. The result is not clamped, so it passes 1 when the charge
// runs past the switch value.
float game_field_chain::get_level_progress()
{
    if (static_cast<float>(core_whirlwind_switch_charge) < 0.00001f)
        return 0.0f;
    return static_cast<float>(progress_charge) / static_cast<float>(core_whirlwind_switch_charge);
}

// HUD slots count only bonuses whose dont_gen is 0. With dont_gen flags 0, 1, 0, slot 0 maps to
// bonus 0 and slot 1 to bonus 2. A missing table, a negative slot or a slot past the last shown
// bonus gives -1.
int game_field_chain::get_hud_slot_bonus(int slot) const
{
    if (bonuses == nullptr || slot < 0)
        return -1;
    int shown = 0;
    for (int i = 0; i < bonuses->count; ++i)
    {
        if (bonuses->data[i].dont_gen != 0)
            continue;
        if (shown == slot)
            return i;
        ++shown;
    }
    return -1;
}

// The charge is 0 when the slot maps to no bonus or when the host reports no charge for the
// current player.
float game_field_chain::get_hud_slot_charge(int slot)
{
    const int bonus = get_hud_slot_bonus(slot);
    float charge = 0.0f;
    if (bonus < 0 || !host().current_player_bonus_charge(bonus, charge))
        return 0.0f;
    return charge;
}

// Cycles the debug bonus index through 0 to kinds − 1. With no bonus table it stays at 0.
void game_field_chain::debug_hotkey_b()
{
    const int kinds = bonuses != nullptr ? bonuses->count : 0;
    ++m_debug_bonus_index;
    if (m_debug_bonus_index >= kinds)
        m_debug_bonus_index = 0;
}

// Launches the player NPC effect on every press. The colour index then cycles from 1 up to kinds −
// 1 and never returns to 0: with four kinds it runs 1, 2, 3, 1.
void game_field_chain::debug_hotkey_c()
{
    launch_player_npc_fx();
    const int kinds = brick_kinds != nullptr ? brick_kinds->count : 0;
    ++m_debug_color_index;
    if (m_debug_color_index > kinds - 1)
        m_debug_color_index = 1;
}

// Cycles the debug index through the hint chains, wrapping to 0 after the last one.
void game_field_chain::debug_hotkey_i()
{
    ++debug_list_index;
    if (debug_list_index > hint_chains.count - 1)
        debug_list_index = 0;
}

// Index 0 is col_step, 1 is row_step, 2 is center_sx and 3 is center_sy. Any other index changes
// nothing, but the cell positions are still recomputed.
void game_field_chain::debug_tune_up(int which)
{
    float* values[] = {&col_step, &row_step, &center_sx, &center_sy};
    if (which >= 0 && which < 4)
        *values[which] += tune_step;
    update_cell_positions();
}

// Mirror of debug_tune_up: the same four values, stepped down by tune_step, followed by a
// recompute of the cell positions.
void game_field_chain::debug_tune_down(int which)
{
    float* values[] = {&col_step, &row_step, &center_sx, &center_sy};
    if (which >= 0 && which < 4)
        *values[which] -= tune_step;
    update_cell_positions();
}
