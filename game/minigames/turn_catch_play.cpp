// Turn-catch play: the turn cycle (the player's obstacle, the creature's search and step, its arrival on the
// rim or inside), the escape with its restart effect and delayed restart, the pointer and the buttons, the
// victory and the last level's ending, and what this mode's characters do beyond the frame's rules: a walk
// starts and stops through its kind's walk-start picture (states 200 and 201), the hero faces the pointer,
// the bystanders watch the creature, records walk their path splines, and the creature has a walking loop
// of its own.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/kx_string.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// Levels passed to write_log in this file.
constexpr int log_info = 0;
constexpr int log_warning = 1;
using minigame_draw::additive_mode;
using minigame_draw::animation_finished;
using minigame_draw::cel_at;
using minigame_draw::draw_cel_rotated;
using minigame_draw::normal_mode;
using minigame_draw::picture;
using minigame_draw::restart_animation;
using RandomQ::general_random;

// At or under this walk_progress, the hero is at rest and turns to face the pointer.
constexpr float arrived = 0.00001f;
constexpr float aligned = 0.0001f;
// Above this walk_progress, a walking or starting record still starts its walk sounds.
constexpr float progress_gone = 0.0001f;
// Below this walk_progress, the creature's step counts as done.
constexpr float catch_arrived = 0.001f;
// A tutorial group fade above this counts as a dialog on screen, which holds walks and halts
// records.
constexpr float dialog_faded = 0.001f;
// Tutorial events are shown automatically only while the group's fade is below this.
constexpr float tutorial_faded = 0.05f;
constexpr float pointer_cone = 20.0f;  // degrees the hero lets the pointer stray before turning to it
constexpr float watching_cone = 10.0f; // degrees a bystander lets the creature stray
constexpr int own_position = -8192;
constexpr float never = 8640000.0f; // units: a restart that waits for the dialog's hack
// Indices into the restart collection; its parameters are set only when the collection has more
// systems and programs than these.
constexpr int restart_system = 7;
constexpr int restart_program = 1;
constexpr int arrow_offset = 60; // pixels above the bystander, below the rim cell
// Animation modes for the walk-start picture: forwards when a walk begins, backwards when it ends.
constexpr int play_once = 2;
constexpr int play_once_backwards = 3;
// The cheat buttons move the creature to (5,10) for the right button and (5,12) for the middle
// one.
constexpr int debug_target_x = 5;
constexpr int debug_target_right_y = 10;
constexpr int debug_target_middle_y = 12;

// Does nothing for a handle without an animation.
void set_animation_mode(res_handle image, int mode)
{
    if (image != nullptr && image->value.animation != nullptr)
        image->value.animation->set_mode(mode);
}

// Text for the restart effect's end parameters, which are float centres, while its start
// parameters are integer positions written with std::to_string.
std::string float_text(float value)
{
    kx::g_string text;
    text.append_float(value);
    return text.c_str();
}

} // namespace

// Maps pointer input from -1..1 across and -0.75..0.75 up into screen pixels with y growing
// downward. Example at 800 by 600: x 0 gives 400, y 0.75 gives 0, y 0 gives 300 and y -0.75 gives
// 600.
void game_field_turn_catch::store_pointer(float x, float y)
{
    const float w = static_cast<float>(host().screen_width());
    const float h = static_cast<float>(host().screen_height());
    pointer_x = trunc_to_int((x + 1.0f) * 0.5f * w);
    pointer_y = trunc_to_int(h - h * (y + 0.75f) / 1.5f);
}

// Every move clears all hover flags first, so at most one cell, the first hit, is hovered.
// mouse_down acts on that flag, not on where the click lands.
void game_field_turn_catch::mouse_move(float x, float y)
{
    store_pointer(x, y);
    if (!established)
        return;
    for (brick_tc& c : cells)
        c.hovered = 0;
    if (npcs.empty())
        return;
    // Input waits until the hero has walked its way onto the board.
    if (!lead_finished_paths())
        return;
    int cx = 0;
    int cy = 0;
    if (cell_at_point(static_cast<float>(pointer_x), static_cast<float>(pointer_y), true, cx, cy))
        cell(cx, cy).hovered = 1;
}

// A left click places an obstacle on the hovered cell and passes the turn to the creature: with
// player_turn false, update_mode runs npc_turn on the next frame. It is refused before
// establishment, after a catch, while a restart is pending, off turn, or with no valid creature
// record.
void game_field_turn_catch::mouse_down(float x, float y, int button, int /*clicks*/)
{
    store_pointer(x, y);
    if (!established || button != 0 || caught || restart_pending || !player_turn || !catch_index_valid())
        return;
    // A creature still walking or stopping blocks the click, so a move cannot begin before its
    // last step is over.
    const int state = npcs[static_cast<std::size_t>(catch_npc_index)].state;
    if (state == minigame_npc::walking || state == walk_stopping)
        return;
    // With pointer set, cell_at_point never hovers a disabled or stone cell, so the cell found is
    // a playing cell; one that already holds an obstacle refuses the click.
    const auto hovered = std::find_if(cells.begin(), cells.end(), [](const brick_tc& c) { return c.hovered != 0; });
    if (hovered == cells.end() || hovered->obstacle != 0)
        return;
    hovered->obstacle = 1;
    // Alpha 0 starts the fade-in that update_mode drives up by obstacle_alpha_speed each second of
    // dt.
    hovered->obstacle_alpha = 0.0f;
    const auto index = static_cast<int>(hovered - cells.begin());
    // One line a move: a scripted player waits on these instead of guessing the walks' times.
    write_log(log_info, "turn catch: obstacle on " + std::to_string(index % width) + "," +
                            std::to_string(index / width) + "\r\n");
    if (obstacle_flash != nullptr)
        host().launch_particle(obstacle_flash, hovered->centre_x, hovered->centre_y, nullptr);
    player_turn = false;
    host().play_sound(obstacle_sound, false);
    // After a restart the level clock runs again from the player's first move.
    lower_clock_hold();
    // The first record goes into casting once per move, and one already casting is not restarted.
    // The cast animation and the player effects start only when its kind has a cast picture.
    minigame_npc& lead = npcs.front();
    if (lead.state != minigame_npc::casting)
    {
        lead.state = minigame_npc::casting;
        const minigame_npc_kind* kind = npc_kind_of(lead);
        if (kind != nullptr && kind->image_cast != nullptr)
        {
            restart_animation(kind->image_cast, host().now());
            launch_player_npc_fx();
        }
    }
}

void game_field_turn_catch::mouse_up(float x, float y, int button, int /*clicks*/)
{
    store_pointer(x, y);
    // The right and middle buttons are a developer's way to move the creature: only with cheats on, only to a
    // playing cell.
    if (!established || (button != 1 && button != 2) || !host().cheats_active())
        return;
    // The cheat target must be a playing cell other than the creature's own; otherwise nothing
    // moves.
    const int tx = debug_target_x;
    const int ty = button == 1 ? debug_target_right_y : debug_target_middle_y;
    if (!on_board(tx, ty) || cell(tx, ty).disabled != 0 || cell(tx, ty).stone != 0 || (catch_x == tx && catch_y == ty))
        return;
    place_catch_npc(tx, ty, true);
}

// Each frame, obstacles fade in and a due restart fires before the early return, because
// restart_pending blocks everything after it. Then the turn machine runs: npc_turn picks and
// starts the creature's step, and once its walk_progress is under catch_arrived a rim cell means
// escape; otherwise the turn goes back to the player.
void game_field_turn_catch::update_mode(float dt)
{
    for (brick_tc& c : cells)
        if (c.obstacle_alpha < 1.0f)
            c.obstacle_alpha += obstacle_alpha_speed * dt;
    if (restart_pending && static_cast<float>(restart_time) < host().now())
    {
        start_level();
        // Cleared here as well, because start_level returns at once after victory has started, and
        // the restart would otherwise fire again on every frame.
        restart_pending = false;
    }
    if (caught || restart_pending || player_turn)
        return;
    if (!npc_moving)
    {
        npc_turn();
        return;
    }
    // walk_progress falls toward 0 as update_record walks the creature. Until it is under
    // catch_arrived, or while no valid creature record exists, the turn stays with the creature.
    if (!catch_index_valid() || !(npcs[static_cast<std::size_t>(catch_npc_index)].walk_progress < catch_arrived))
        return;
    if (on_board(catch_x, catch_y) && cell(catch_x, catch_y).edge != 0)
    {
        escape();
        return;
    }
    player_turn = true;
    npc_moving = false;
    write_log(log_info,
              "turn catch: the creature stands on " + std::to_string(catch_x) + "," + std::to_string(catch_y) + "\r\n");
}

// npc_moving is set first, so even when no step starts, update_mode waits on the creature's
// walk_progress instead of calling npc_turn again. With no path every way out is closed and the
// creature is caught. A short path, or a next cell equal to the current one, starts no walk.
void game_field_turn_catch::npc_turn()
{
    npc_moving = true;
    find_escape_paths(catch_x, catch_y);
    // From off the board the creature has no move, which is not a catch.
    if (!on_board(catch_x, catch_y))
        return;
    const std::vector<int>* path = shortest_escape_path();
    if (path == nullptr)
    {
        write_log(log_info, "turn catch: the creature is caught\r\n");
        caught = true;
        return;
    }
    if (path->size() < 2)
        return;
    // The path is a flat list of x, y pairs, and its last pair is the cell the creature steps to.
    const int x = (*path)[path->size() - 2];
    const int y = (*path)[path->size() - 1];
    if (x != catch_x || y != catch_y)
        place_catch_npc(x, y, true);
}

// Schedules a restart level_restart_delay from now. With no dialog id, or an id the level lacks,
// the restart hack runs at once. With a known dialog, the time is pushed out by never, so the
// restart waits until the dialog's hack resets the time from now.
void game_field_turn_catch::escape()
{
    write_log(log_info, "turn catch: the creature escaped\r\n");
    restart_pending = true;
    restart_time = trunc_to_int(static_cast<float>(level_restart_delay) + host().now());
    if (level_restart_dialog_id < 0)
    {
        activate_hack(restart_hack);
        return;
    }
    const auto& dialogs = get_dialogs();
    bool known = false;
    for (int i = 0; i < dialogs.size() && !known; ++i)
        known = dialogs[i].id == level_restart_dialog_id;
    if (!known)
    {
        // No dialog would ever bring the restart: it comes by itself.
        write_log(log_warning, "Restart dialog " + std::to_string(level_restart_dialog_id) +
                                   " is not a dialog of the level in game_field_turn_catch; restarting without it\r\n");
        activate_hack(restart_hack);
        return;
    }
    restart_time = trunc_to_int(static_cast<float>(restart_time) + never);
    activate_dialog(level_restart_dialog_id, own_position, own_position);
}

// Only restart_hack is handled; it sets the restart to level_restart_delay from now. On a board
// cell it launches the restart collection at the creature's cell and plays the restart sound; off
// the board, neither happens. When the collection has the needed system and program and a second
// record exists, that record's position and the cell's centre become the effect's start and end,
// and the record goes idle.
void game_field_turn_catch::activate_hack(int hack)
{
    if (hack != restart_hack)
        return;
    restart_time = trunc_to_int(host().now() + static_cast<float>(level_restart_delay));
    const int index = catch_x + width * catch_y;
    if (index < 0 || index >= static_cast<int>(cells.size()) || !on_board(catch_x, catch_y))
        return;
    ParticleQ::ParticleCollection* collection = host().find_particle_collection(restart_collection);
    if (collection == nullptr)
        return;
    const brick_tc& target = cells[static_cast<std::size_t>(index)];
    if (host().collection_system_count(collection) > restart_system &&
        host().collection_program_count(collection, restart_system) > restart_program && npcs.size() > 1)
    {
        minigame_npc& helper = npcs[1];
        host().set_collection_parameter_by_name(collection, restart_system, restart_program, "startX_",
                                                std::to_string(helper.x));
        host().set_collection_parameter_by_name(collection, restart_system, restart_program, "startY_",
                                                std::to_string(helper.y));
        host().set_collection_parameter_by_name(collection, restart_system, restart_program, "endX_",
                                                float_text(target.centre_x));
        host().set_collection_parameter_by_name(collection, restart_system, restart_program, "endY_",
                                                float_text(target.centre_y));
        helper.state = minigame_npc::idle;
        helper.idle_index = 0;
        const int d = npc_idle_delay;
        // Gives a delay between d and 2d, truncated. Example: d 100 with Rand15 at half its
        // maximum gives 150.
        helper.idle_countdown = static_cast<float>(d + d * std::abs(EngineQ::Rand15()) / EngineQ::kRand15Max);
        if (const minigame_npc_kind* kind = npc_kind_of(helper); kind != nullptr && !kind->idle_images.empty())
            restart_animation(kind->idle_images.front(), host().now());
        helper.target_angle = helper.angle;
    }
    host().launch_collection(collection, target.centre_x, target.centre_y);
    host().play_sound(restart_sound, false);
}

void game_field_turn_catch::start_victory_walk()
{
    // The last level ends where the hero stands.
    if (!is_last_level())
        game_field_minigame::start_victory_walk();
}

// On the last level, the play group is hidden, the final group is shown, and the ambient and
// environment sounds are ended; other levels use the frame's victory screen.
void game_field_turn_catch::show_victory_screen()
{
    if (!is_last_level())
    {
        game_field_minigame::show_victory_screen();
        return;
    }
    host().show_group(play_group, false);
    host().activate_group(play_group, true);
    host().show_group(final_group, true);
    host().activate_group(final_group, false);
    end_ambient_sound();
    stop_enviro_sounds();
}

// Puts the lead record on the exit point with no walk offset and clears placed. Nothing happens
// after victory has started or when there are no records.
void game_field_turn_catch::apply_solved_state()
{
    if (victory_started || npcs.empty())
        return;
    minigame_npc& lead = npcs.front();
    lead.x = exit_x;
    lead.y = exit_y;
    lead.walk_x = 0;
    lead.walk_y = 0;
    lead.placed = false;
}

// True when any record whose id equals param_0 is drawn within step_y of the point (param_1,
// param_2). Example: step_y 40, a record drawn at (100,100) and the point (130,120) give a
// distance of about 36, so it is true.
bool game_field_turn_catch::dialog_rule_near(const dialog_acti_info& rule)
{
    for (std::size_t i = 0; i < npcs.size(); ++i)
    {
        if (npcs[i].id != rule.param_0)
            continue;
        const float dx = npcs[i].drawn_x() - static_cast<float>(rule.param_1);
        const float dy = npcs[i].drawn_y() - static_cast<float>(rule.param_2);
        if (std::sqrt(dx * dx + dy * dy) < step_y)
            return true;
    }
    return false;
}

// Runs only while the tutorial group is faded below tutorial_faded. It shows the first pending
// automatic event whose delay has passed since the tutorial clock, at most one per call, and
// clears its automatic flag so it fires only once.
void game_field_turn_catch::update_tutorials()
{
    if (host().group_fade(tutorial_group) >= tutorial_faded)
        return;
    const float elapsed = host().now() - static_cast<float>(get_tutorial_clock());
    for (int i = 0; i < m_tutor_events.size(); ++i)
    {
        tutor_event& e = m_tutor_events[i];
        if (!e.pending || !e.auto_activate || !(e.auto_delay < elapsed))
            continue;
        e.auto_activate = false;
        if (i == tutorial_event && npcs.size() > 2)
        {
            // One arrow over the third character, one under the first free rim cell.
            e.arrows[0].x = trunc_to_int(npcs[2].drawn_x() - static_cast<float>(e.x));
            e.arrows[0].y = trunc_to_int(npcs[2].drawn_y() - static_cast<float>(e.y) - arrow_offset);
            const auto rim =
                std::find_if(cells.begin(), cells.end(), [](const brick_tc& c) { return c.edge != 0 && !c.blocked(); });
            // With no free rim cell, the second arrow keeps its earlier place.
            if (rim != cells.end())
            {
                e.arrows[1].x = trunc_to_int(rim->centre_x - static_cast<float>(e.x));
                e.arrows[1].y = trunc_to_int(rim->centre_y - static_cast<float>(e.y) + arrow_offset);
            }
        }
        show_tutorial(i, false);
        return;
    }
}

// ---- Characters ------------------------------------------------------------------------------------------

void game_field_turn_catch::stop_catch_sound()
{
    if (catch_sound != -1)
        host().stop_sound(catch_sound);
    // The handle and the flag are reset together, so update_record starts the creature's walk
    // sound again on its next walk.
    catch_sound = -1;
    catch_sound_playing = false;
}

// Only the hero's walk loop and the creature's walk sound are tied to records, so other records
// have no sound to stop.
void game_field_turn_catch::stop_record_sound(std::size_t index)
{
    if (npcs[index].id == player_npc_id)
        stop_walk_loop();
    if (static_cast<int>(index) == catch_npc_index)
        stop_catch_sound();
}

// With a walk-start picture for its kind, the record plays it backwards, and draw_npcs makes it
// stand when that ends; without one it stands at once.
void game_field_turn_catch::halt_record(std::size_t index)
{
    minigame_npc& npc = npcs[index];
    const res_handle walk_start =
        npc.kind >= 0 && npc.kind < static_cast<int>(walk_start_images.size()) ? walk_start_images[npc.kind] : nullptr;
    if (walk_start != nullptr)
    {
        npc.state = walk_stopping;
        set_animation_mode(walk_start, play_once_backwards);
        restart_animation(walk_start, host().now());
    }
    else
    {
        npc.state = minigame_npc::standing;
    }
    stop_record_sound(index);
}

// Records already standing or stopping are left alone, but both walk sounds are stopped
// regardless.
void game_field_turn_catch::halt_npcs()
{
    for (std::size_t i = 0; i < npcs.size(); ++i)
        if (npcs[i].state != minigame_npc::standing && npcs[i].state != walk_stopping)
            halt_record(i);
    stop_walk_loop();
    stop_catch_sound();
}

void game_field_turn_catch::update_npcs(float dt)
{
    for (std::size_t i = 0; i < npcs.size(); ++i)
        update_record(i, dt);
}

// For each record on each frame, this sets its facing, then moves its state by whether npc_stands,
// then handles walk sounds, turning and walk progress. It then halts the record for dialogs and
// walks its path splines. Progress drops only while walking, with no dialog up and the facing
// within walk_cone of the target.
void game_field_turn_catch::update_record(std::size_t index, float dt)
{
    minigame_npc& npc = npcs[index];
    const float now = host().now();
    const minigame_npc_kind* kind = npc_kind_of(npc);
    const res_handle walk_start =
        npc.kind >= 0 && npc.kind < static_cast<int>(walk_start_images.size()) ? walk_start_images[npc.kind] : nullptr;
    const bool player = npc.id == player_npc_id;
    const bool catcher = static_cast<int>(index) == catch_npc_index;
    const bool dialog_up = host().group_fade(tutorial_group) > dialog_faded;

    // The hero, once at rest, turns to the pointer only when the pointer strays more than
    // pointer_cone degrees from its target, so small moves do not make it jitter.
    if (player && !victory_started && established && npc.walk_progress <= arrived)
    {
        const float a = GetVectorAngle(npc.drawn_x() - static_cast<float>(pointer_x),
                                       static_cast<float>(pointer_y) - npc.drawn_y());
        if (std::abs(npc.target_angle - a) > pointer_cone)
            npc.target_angle = a;
    }
    // Bystanders that are not idling keep facing the creature, turning only past watching_cone.
    if (!player && npc.state != minigame_npc::idle && !catcher && catch_index_valid())
    {
        const minigame_npc& watched = npcs[static_cast<std::size_t>(catch_npc_index)];
        const float a = GetVectorAngle(npc.drawn_x() - watched.drawn_x(), -(npc.drawn_y() - watched.drawn_y()));
        if (std::abs(a - npc.target_angle) > watching_cone)
            npc.target_angle = a;
    }

    // A walking record begins stopping, as halt_record does. A standing record whose picture has
    // finished either starts an idle, once idle_countdown has run out, or replays its standing
    // picture.
    if (npc_stands(npc))
    {
        npc.idle_countdown -= dt;
        if (npc.state == minigame_npc::walking)
        {
            if (walk_start != nullptr)
            {
                npc.state = walk_stopping;
                set_animation_mode(walk_start, play_once_backwards);
                restart_animation(walk_start, now);
            }
            else
            {
                npc.state = minigame_npc::standing;
            }
            stop_record_sound(index);
        }
        else if (npc.state == minigame_npc::standing && kind != nullptr && kind->image != nullptr &&
                 animation_finished(kind->image, now))
        {
            if (npc.idle_countdown < 0.0f)
            {
                npc.state = minigame_npc::idle;
                const int d = npc_idle_delay;
                npc.idle_countdown = static_cast<float>(d + d * std::abs(EngineQ::Rand15()) / EngineQ::kRand15Max);
                const int idles = static_cast<int>(kind->idle_images.size());
                npc.idle_index = RandomQ::RandomInt(general_random, 0, idles - 1);
                // The second record always plays its second idle; with fewer than two it plays the first.
                if (index == 1 && idles >= 2)
                    npc.idle_index = 1;
                // The range check skips the animation and the sound when the drawn index is not a
                // valid one.
                if (npc.idle_index >= 0 && npc.idle_index < idles)
                {
                    const auto i = static_cast<std::size_t>(npc.idle_index);
                    restart_animation(kind->idle_images[i], now);
                    if (kind->idle_sounds[i] > 0)
                        host().play_sound(kind->idle_sounds[i], false);
                }
            }
            else
            {
                restart_animation(kind->image, now);
            }
        }
        // The mute is lifted whenever the hero stands, so its next walk may start the loop.
        if (player)
            m_walk_sound_muted = false;
    }
    else if (npc.state != minigame_npc::walking && npc.state != walk_starting)
    {
        if (kind != nullptr)
            restart_animation(kind->image_walk, now);
        // A record that is not standing and not yet walking restarts its walk picture and then
        // begins the walk through the forward walk-start picture, or walks at once without one.
        if (walk_start != nullptr)
        {
            npc.state = walk_starting;
            set_animation_mode(walk_start, play_once);
            restart_animation(walk_start, now);
        }
        else
        {
            npc.state = minigame_npc::walking;
        }
    }
    // While it is still turning, a starting record keeps its walk-start picture at the beginning,
    // so it only walks off once it faces its target.
    if (npc.state == walk_starting && std::abs(npc.target_angle - npc.angle) > aligned)
        restart_animation(walk_start, now);

    // Each sound starts once per walk: the hero's loop unless it is muted or already on, and the
    // creature's looped walk sound, guarded by catch_sound_playing.
    if ((npc.state == minigame_npc::walking || npc.state == walk_starting) && npc.walk_progress > progress_gone)
    {
        if (player && !m_walk_sound_muted && !m_walk_sound_on)
            start_walk_loop(get_npc_move_sound_id());
        if (catcher && established && !catch_sound_playing)
        {
            catch_sound = host().play_sound(catch_walk_sound, true);
            catch_sound_playing = true;
        }
    }

    turn_npc(npc, dt);
    // Example: npc_walk_speed 1, walk_duration 2 and dt 0.5 take progress from 1 to 0.75; it never
    // goes below 0.
    if (npc.state == minigame_npc::walking && !dialog_up && std::abs(npc.target_angle - npc.angle) < walk_cone)
        npc.walk_progress = std::max(0.0f, npc.walk_progress - dt * npc_walk_speed / npc.walk_duration);

    // A dialog on screen or waiting halts every moving record each frame until it is gone.
    if (npc.state != minigame_npc::standing && npc.state != walk_stopping && (dialog_up || has_next_dialog()))
        halt_record(index);

    walk_record_splines(npc);
}

// Draws each record's shadow, then the picture for its state, falling back to its standing
// picture. It also ends the states that close with an animation: idle and casting go back to
// standing, walk_starting becomes walking, and walk_stopping goes to standing. These changes
// happen only while drawing, so the hero skipped in snapshot mode keeps its state.
void game_field_turn_catch::draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f)
{
    for (minigame_npc& npc : npcs)
    {
        const minigame_npc_kind* kind = npc_kind_of(npc);
        if (kind == nullptr || (snapshot_mode && npc.id == player_npc_id))
            continue;
        const res_handle walk_start =
            npc.kind < static_cast<int>(walk_start_images.size()) ? walk_start_images[npc.kind] : nullptr;
        const float x = npc.drawn_x() + static_cast<float>(f.ox);
        const float y = npc.drawn_y() + static_cast<float>(f.oy);
        const float angle = DegreesToRadians(npc.angle + kind->add_angle);
        draw_cel_rotated(g, kind->image_shadow, f.t, x, y, angle);
        res_handle shown = kind->image;
        switch (npc.state)
        {
        case minigame_npc::idle:
            shown = npc.idle_index >= 0 && npc.idle_index < static_cast<int>(kind->idle_images.size())
                        ? kind->idle_images[static_cast<std::size_t>(npc.idle_index)]
                        : nullptr;
            break;
        case minigame_npc::walking:
            shown = kind->image_walk;
            break;
        case minigame_npc::casting:
            shown = kind->image_cast;
            break;
        case walk_starting:
        case walk_stopping:
            shown = walk_start;
            break;
        default:
            break;
        }
        draw_cel_rotated(g, picture(shown) != nullptr ? shown : kind->image, f.t, x, y, angle);
        if ((npc.state == minigame_npc::idle || npc.state == minigame_npc::casting) && animation_finished(shown, f.t))
            npc.state = minigame_npc::standing;
        else if (npc.state == walk_starting && animation_finished(walk_start, f.t))
        {
            npc.state = minigame_npc::walking;
            restart_animation(kind->image_walk, f.t);
        }
        else if (npc.state == walk_stopping && animation_finished(walk_start, f.t))
            npc.state = minigame_npc::standing;
    }
}

// Nothing is drawn in snapshot mode, not even the environment lightmaps. When the time-of-day
// alpha is above 0.01, each record gets the lightmap cel for the frame time, turned by its angle
// minus its kind's add_angle. The record at index player_npc_id is scaled while the switch is on.
void game_field_turn_catch::draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f)
{
    if (snapshot_mode)
        return;
    const float alpha = get_time_of_day_state().lightmaps_alpha;
    if (alpha > 0.01f && picture(npc_lightmap) != nullptr)
    {
        Kest::Image* image = picture(npc_lightmap);
        g->SetDrawMode(additive_mode);
        g->SetColor(Kest::Color(255, 255, 255, std::clamp(trunc_to_int(alpha * 255.0f), 0, 255)));
        for (std::size_t i = 0; i < npcs.size(); ++i)
        {
            const minigame_npc_kind* kind = npc_kind_of(npcs[i]);
            Transform2D transform;
            transform.Reset();
            if (is_npc_0_lm_switched() && static_cast<int>(i) == player_npc_id)
                transform.Scale(get_npc_0_switch_lm_size(), get_npc_0_switch_lm_size());
            transform.RotateRad(DegreesToRadians(npcs[i].angle - (kind != nullptr ? kind->add_angle : 0.0f)));
            g->DrawImageTransformFloatSub(image, transform, image->GetCelRect(cel_at(npc_lightmap, f.t)),
                                          npcs[i].drawn_x() + static_cast<float>(f.ox),
                                          npcs[i].drawn_y() + static_cast<float>(f.oy));
        }
        g->SetDrawMode(normal_mode);
    }
    draw_enviro_lightmaps(g, f.ox, f.oy, false);
}

// Draws, in order, flying sprites, environment overlays, the second environment lightmap pass and
// butterflies if any; flying scores come last and so sit on top.
void game_field_turn_catch::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    draw_enviro_overlays(g, f.ox, f.oy, false);
    draw_enviro_lightmaps(g, f.ox, f.oy, true);
    if (butterflies)
        butterflies->draw(g);
    draw_flying_scores(g);
}
