// The characters of a mini-game: a walk runs from a start point to the resting point in cell steps, the
// character first turns towards its goal (the shorter way, snapping once the rest is below one unit's turn)
// and moves only while it faces it within walk_cone degrees; standing, it plays an idle animation every d to
// 2d units. The record list of the modes with several characters differs in three ways: an idle animation
// brings its kind's sound, only the player's record carries the walking loop (started a frame after the
// walk), and while the dialog window shows or a next dialog waits every record stands still.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "engine/random15.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr float arrived = 0.00001f; // walk progress at or below this: arrived
constexpr float aligned = 0.0001f;  // angle gap below this: facing the goal
constexpr float dialog_faded = 0.001f;
constexpr float walk_sound_progress = 0.0001f;
using RandomQ::general_random;

using minigame_draw::restart_animation;

} // namespace

void game_field_minigame::start_npc_walk(minigame_npc& npc, int sx, int sy, int dx, int dy) const
{
    npc.walk_x = sx - dx;
    npc.walk_y = sy - dy;
    npc.x = dx;
    npc.y = dy;
    npc.walk_progress = 1.0f;
    const float across = std::abs(static_cast<float>(npc.walk_x)) / (step_x / 2.0f);
    const float down = std::abs(static_cast<float>(npc.walk_y)) / (2.0f * step_y);
    npc.walk_duration = std::max(across, down);
    npc.target_angle = GetVectorAngle(static_cast<float>(npc.walk_x), -static_cast<float>(npc.walk_y));
    // A walk of no length, or over a board without a pitch, has nothing to show.
    if (!std::isfinite(npc.walk_duration) || !(npc.walk_duration > 0.0f))
        npc.walk_progress = 0.0f;
}

void game_field_minigame::face_point(minigame_npc& npc, float px, float py) const
{
    npc.target_angle = GetVectorAngle(static_cast<float>(npc.x) - px, -(static_cast<float>(npc.y) - py));
}

bool game_field_minigame::npc_stands(const minigame_npc& npc)
{
    return npc.walk_progress <= arrived && std::abs(npc.target_angle - npc.angle) < aligned;
}

bool game_field_minigame::is_player(const minigame_npc& npc) const
{
    return !list_mode() || npc.id == player_npc_id;
}

const minigame_npc_kind* game_field_minigame::npc_kind_of(const minigame_npc& npc) const
{
    if (npc.kind < 0 || npc.kind >= static_cast<int>(npc_kinds.size()))
        return nullptr;
    return &npc_kinds[static_cast<std::size_t>(npc.kind)];
}

minigame_npc* game_field_minigame::find_npc(int id)
{
    if (!list_mode())
        return lead_npc();
    for (minigame_npc& npc : npcs)
        if (npc.id == id)
            return &npc;
    return nullptr;
}

const minigame_npc* game_field_minigame::find_npc(int id) const
{
    if (!list_mode())
        return lead_npc();
    for (const minigame_npc& npc : npcs)
        if (npc.id == id)
            return &npc;
    return nullptr;
}

void game_field_minigame::update_npc(minigame_npc& npc, float dt)
{
    const float now = host().now();
    const minigame_npc_kind* kind = npc_kind_of(npc);
    const bool player = is_player(npc);
    const bool halted = list_mode() && (host().group_fade(tutorial_group) > dialog_faded || has_next_dialog());

    if (npc_stands(npc))
    {
        npc.idle_countdown -= dt;
        if (npc.state == minigame_npc::walking)
        {
            npc.state = minigame_npc::standing;
            if (player)
                stop_walk_loop();
        }
        else if (npc.state == minigame_npc::standing && npc.idle_countdown < 0.0f)
        {
            npc.state = minigame_npc::idle;
            const int d = npc_idle_delay;
            npc.idle_countdown = static_cast<float>(d + (std::abs(EngineQ::Rand15()) * d) / EngineQ::kRand15Max);
            const int idles = kind != nullptr ? static_cast<int>(kind->idle_images.size()) : 0;
            npc.idle_index = RandomQ::RandomInt(general_random, 0, idles - 1);
            if (kind != nullptr && npc.idle_index >= 0 && npc.idle_index < idles)
            {
                const auto index = static_cast<std::size_t>(npc.idle_index);
                restart_animation(kind->idle_images[index], now);
                if (list_mode() && setup.idle_sounds && kind->idle_sounds[index] > 0)
                    host().play_sound(kind->idle_sounds[index], false);
            }
        }
        if (player)
            m_walk_sound_muted = false;
    }
    else if (npc.state != minigame_npc::walking)
    {
        if (!npc_walk_state_held)
        {
            if (kind != nullptr)
                restart_animation(kind->image_walk, now);
            npc.state = minigame_npc::walking;
            // A cast in mid-walk comes back here with the loop still playing.
            if (!list_mode() && !m_walk_sound_muted && !m_walk_sound_on)
                start_walk_loop(get_npc_move_sound_id());
        }
    }
    else if (list_mode() && player && npc.walk_progress > walk_sound_progress && !m_walk_sound_muted &&
             !m_walk_sound_on)
    {
        start_walk_loop(get_npc_move_sound_id());
    }

    turn_npc(npc, dt);

    if (!halted && std::abs(npc.target_angle - npc.angle) < walk_cone)
        npc.walk_progress = std::max(0.0f, npc.walk_progress - dt * npc_walk_speed / npc.walk_duration);

    if (halted)
    {
        npc.state = minigame_npc::standing;
        if (player)
            stop_walk_loop();
    }
}

void game_field_minigame::turn_npc(minigame_npc& npc, float dt) const
{
    if (!(std::abs(npc.target_angle - npc.angle) > aligned))
        return;
    if (IsTurnPositive(npc.angle, npc.target_angle))
    {
        npc.angle += dt * npc_angle_speed;
        if (npc.angle > 360.0f)
            npc.angle = 0.0f;
    }
    else
    {
        npc.angle -= dt * npc_angle_speed;
        if (npc.angle < 0.0f)
            npc.angle = 360.0f;
    }
    if (npc_angle_speed > std::abs(npc.target_angle - npc.angle))
        npc.angle = npc.target_angle;
}

void game_field_minigame::halt_npcs()
{
    for (minigame_npc& npc : npcs)
        npc.state = minigame_npc::standing;
    stop_walk_loop();
}

void game_field_minigame::npc_cast(minigame_npc& npc)
{
    npc.state = minigame_npc::casting;
    if (const minigame_npc_kind* kind = npc_kind_of(npc))
        restart_animation(kind->image_cast, host().now());
}

bool game_field_minigame::get_npc_position(int id, int* x, int* y) const
{
    const minigame_npc* npc = find_npc(id);
    if (npc == nullptr || x == nullptr || y == nullptr)
        return false;
    // The scripted walks' modes give where the record is drawn; the others its resting point.
    *x = setup.record_paths ? trunc_to_int(npc->drawn_x()) : npc->x;
    *y = setup.record_paths ? trunc_to_int(npc->drawn_y()) : npc->y;
    return true;
}

bool game_field_minigame::get_npc_angle(int id, float* angle) const
{
    const minigame_npc* npc = find_npc(id);
    if (npc == nullptr || angle == nullptr)
        return false;
    *angle = npc->angle;
    return true;
}

void game_field_minigame::carry_over_player_npc(int x, int y, float angle)
{
    minigame_npc* npc = lead_npc();
    if (npc == nullptr)
        return;
    npc->angle = angle;
    start_npc_walk(*npc, trunc_to_int(static_cast<float>(x) - board_x), trunc_to_int(static_cast<float>(y) - board_y),
                   npc->x, npc->y);
}

void game_field_minigame::turn_npc_to_exit()
{
    if (!setup.turns_to_exit)
        return;
    if (minigame_npc* npc = lead_npc())
        face_point(*npc, static_cast<float>(exit_x), static_cast<float>(exit_y));
    m_walk_sound_muted = true;
}

void game_field_minigame::follow_exit_spline(minigame_npc& npc) const
{
    npc.on_path = victory_started && exit_spline && exit_spline->GetValueCount() > 0;
    if (!npc.on_path)
        return;
    const float length = exit_spline->GetLength();
    const float distance = length * (1.0f - npc.walk_progress);
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    exit_spline->GetPointAt(px, py, pz, distance);
    // Spline files are centred on the screen with y up.
    npc.path_x = static_cast<float>(host().screen_width() / 2) + px;
    npc.path_y = static_cast<float>(host().screen_height()) - (py + static_cast<float>(host().screen_height() / 2));
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    exit_spline->GetDirectionAt(vx, vy, vz, distance);
    npc.target_angle = GetVectorAngle(-vx, -vy);
    const float duration = std::max(std::abs(length) / (step_x / 2.0f), std::abs(length) / (2.0f * step_y));
    // A level without a cell pitch has no walking speed either: the walk ends at once.
    const bool walks = std::isfinite(duration) && duration > 0.0f;
    npc.walk_duration = walks ? duration : 1.0f;
    if (!walks)
        npc.walk_progress = 0.0f;
}

void game_field_minigame::face_pointer(minigame_npc& npc, int px, int py)
{
    const float a = GetVectorAngle(npc.drawn_x() - static_cast<float>(px), static_cast<float>(py) - npc.drawn_y());
    if (std::abs(npc.target_angle - a) > walk_cone)
        npc.target_angle = a;
}
