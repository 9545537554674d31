// Long chains. While a chain long enough is held its bricks glow in the level's colour and two looped sounds
// rise in pitch with the glow; on release the chain's plain bricks decide its size class, the praise message
// and, from twenty on, the ultimate chain, which clears every brick ahead of the player on character 0's path.

#include "game/chain/chain_local.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <string>

namespace
{

// Sound program ids for the two loops. The stop program is attached to each loop instance still
// held when the glow ends; the other two are attached when a loop starts.
constexpr int loop_stop_program = 107;
constexpr int loop_shape_program = 108;
constexpr int loop_pitch_program = 109;
constexpr int ultimate_sound = 232;
constexpr const char* ultimate_wide_effect = "content/particle/ultimate_chain_2.col";
// The ultimate effect's two systems start one step later for every brick further along the path, seconds.
constexpr float ultimate_delay_step_0 = 0.075f;
constexpr float ultimate_delay_step_1 = 0.15f;

// One row of the size table: the fewest plain bricks for the row, the jumpout message queued on
// release and the class written into every chain cell.
struct size_class
{
    int min_bricks;
    int message; // -1 none
    int chain_class;
};
// By the number of plain bricks, largest first.
constexpr size_class size_classes[] = {{20, 18, 4}, {15, 17, 4}, {10, 16, 3}, {7, 15, 2}, {0, -1, 1}};
// Plain bricks from which a released chain also starts the ultimate chain; the same as the top
// row's minimum.
constexpr int ultimate_bricks = 20;

} // namespace

// The chain list holds x, y pairs, so n is its cell count.
void game_field_chain::update_long_chain_glow(float dt)
{
    const int threshold = long_chain_treshold;
    const int before = long_chain_before;
    const int after = long_chain_after;
    const int n = chain != nullptr ? chain->count / 2 : 0;
    // The chain glows when the bricks before the character reach the threshold, or when at least
    // three are before it and before plus after reach it. E.g. threshold 6, before 4, after 3: 4 +
    // 3 = 7, so it glows. Otherwise, or with no chain held, both loops are stopped and their ids
    // reset to -1.
    if (n == 0 || (before < threshold && (before < 3 || before + after < threshold)))
    {
        for (int* instance : {&long_chain_sound_instance, &long_chain_sound_instance_2})
        {
            if (*instance >= 0)
                host().attach_sound_program(loop_stop_program, *instance);
            *instance = -1;
        }
        return;
    }
    // Bricks past the threshold, plus one, where the after bricks count only from three on. With
    // the example above: 3 + 4 - 6 + 1 = 2, so the target is min(1, 2 * alpha_per_brick *
    // alpha_max).
    const int counted = after > 2 ? after + before - threshold + 1 : before - threshold + 1;
    const float target =
        std::min(1.0f, static_cast<float>(counted) * long_chain_alpha_per_brick * long_chain_alpha_max);
    // The marks follow the same walk: every brick up to the character, past it only when the chain goes on.
    for (int k = 0; k < n; ++k)
    {
        brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        // The character's cell gets no glow. The walk stops there unless same_after is set or at
        // least three bricks follow.
        if (cell.kind == 1)
        {
            if (!long_chain_same_after && after < 3)
                break;
            continue;
        }
        cell.long_chain_marked = 1;
        // Glow only rises here, at twice alpha_speed a unit, and never past the target; a lower
        // target leaves brighter cells as they are.
        if (cell.long_chain_glow < target)
            cell.long_chain_glow = std::min(target, cell.long_chain_glow + 2.0f * long_chain_alpha_speed * dt);
    }
    // A loop is restarted whenever its instance is not playing, so a -1 id left by the stop branch
    // starts a fresh one. Only the first loop gets the pitch program.
    if (!host().is_sound_playing(long_chain_sound_instance))
    {
        long_chain_sound_instance = host().play_sound_copy_looped(long_chain_sound_loop_id_ref);
        if (long_chain_sound_instance >= 0)
        {
            host().attach_sound_program(loop_shape_program, long_chain_sound_instance);
            host().attach_sound_program(loop_pitch_program, long_chain_sound_instance);
        }
    }
    if (!host().is_sound_playing(long_chain_sound_instance_2))
    {
        long_chain_sound_instance_2 = host().play_sound_copy_looped(long_chain_sound_loop_2_id_ref);
        if (long_chain_sound_instance_2 >= 0)
            host().attach_sound_program(loop_shape_program, long_chain_sound_instance_2);
    }
    // The pitch follows the glow of the chain's first cell, which exists since n > 0.
    const float first_glow = cell_at((*chain)[0], (*chain)[1]).long_chain_glow;
    host().set_sound_program_parameter(
        loop_pitch_program, 0, first_glow * long_chain_sound_loop_pitch_multiply + long_chain_sound_loop_pitch_base);
}

void game_field_chain::start_long_chain_effects()
{
    if (cells == nullptr || chain == nullptr)
        return;
    const int n = chain->count / 2;
    // Plain bricks have no bonus and are not the character's cell.
    int plain = 0;
    for (int k = 0; k < n; ++k)
    {
        const brick_cm& cell = cell_at((*chain)[2 * k], (*chain)[2 * k + 1]);
        if (cell.bonus < 0 && cell.kind != 1)
            ++plain;
    }
    // The queue is cleared first so the call at the end shows only this release's message.
    host().clear_jumpout_queue();
    const size_class* found = &size_classes[0];
    // The table's last row needs 0 bricks, so the search always stops. E.g. 12 plain bricks skip
    // the rows for 20 and 15 and stop at 10: message 16, class 3.
    while (plain < found->min_bricks)
        ++found;
    if (found->message >= 0)
        host().queue_jumpout_message(found->message);
    if (plain >= ultimate_bricks)
        start_ultimate_chain();
    // Every chain cell, the character's included, takes the class.
    for (int k = 0; k < n; ++k)
        cell_at((*chain)[2 * k], (*chain)[2 * k + 1]).chain_class = found->chain_class;
    host().show_queued_jumpout_messages();
}

// ultimate_chain_active is cleared again when the player's character moves on to its next path.
void game_field_chain::start_ultimate_chain()
{
    int cx = 0;
    int cy = 0;
    const int_list* path = nullptr;
    if (cells != nullptr && find_npc_cell(0, &cx, &cy))
    {
        const brick_cm& npc = cell_at(cx, cy);
        if (npc.npc_paths != nullptr && npc.npc_path_index >= 0 && npc.npc_path_index < npc.npc_paths->count)
            path = npc.npc_paths->data[npc.npc_path_index];
    }
    if (path != nullptr)
    {
        // Bounded by both the character's path and the shown overlay path.
        const int steps = std::min(path->count / 2, static_cast<int>(path_cells.size() / 2));
        bool started = false;
        int count = 0;
        for (int i = 0; i < steps; ++i)
        {
            const int x = path->data[2 * i];
            const int y = path->data[2 * i + 1];
            if (!on_board(x, y))
                continue;
            brick_cm& cell = cell_at(x, y);
            // Cells before the player's character on the path are left alone. From its cell on,
            // every cell of kind 2 or more is destroyed.
            if (cell.kind == 1 && cell.npc == player_npc_id)
                started = true;
            if (!started || cell.kind < 2)
                continue;
            cell.chain_lock = 0;
            cell.stone = 0;
            destroy_brick(x, y, false, 0.0f);
            if (ultimate_fx_ps != nullptr)
            {
                // count rises only for destroyed bricks, so the third one (count 2) starts its
                // systems 0.15 s and 0.3 s late.
                const float step = static_cast<float>(count);
                host().set_collection_parameter(ultimate_fx_ps, 0, 0, 0,
                                                particle_parameter_text(step * ultimate_delay_step_0));
                host().set_collection_parameter(ultimate_fx_ps, 1, 0, 0,
                                                particle_parameter_text(step * ultimate_delay_step_1));
                host().launch_collection(ultimate_fx_ps, cell.base_x, cell.base_y);
                // Both delays go back to "0" after each launch, so later launches of the shared
                // collection start at once.
                host().set_collection_parameter(ultimate_fx_ps, 0, 0, 0, "0");
                host().set_collection_parameter(ultimate_fx_ps, 1, 0, 0, "0");
            }
            ++count;
        }
    }
    // The wide effect, the sound and the active flag come even when no path was found.
    if (ParticleQ::ParticleCollection* wide = host().find_particle_collection(ultimate_wide_effect))
        host().launch_collection(wide, 0.0f, 0.0f);
    host().play_sound(ultimate_sound, false);
    ultimate_chain_active = true;
}
