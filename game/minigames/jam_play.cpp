// Playing the log jam: the pointer hovers a log (a test against its turned picture), grabs it, drags it along
// its own axis between the limits the free cells leave, and lets go; the log then takes the start cell
// nearest to where it was dropped and glides there, its cells already taken. The hint erases a random log,
// the trail shows the way every 7 seconds, and the level is won once no button is held and every cell of
// the way is free.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/point_in_triangle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"

#include <cmath>
#include <cstdio>

namespace
{

using RandomQ::general_random;
using write_log_levels::log_error;
constexpr float no_length = 1.1920929e-7f; // float epsilon: a shorter vector has no direction
constexpr float no_slide = 0.00001f;
constexpr float stands_progress = 0.00001f;
constexpr float stands_angle = 0.0001f;
constexpr float settled = 0.000001f;
constexpr float right_angle = 90.0f;

enum rule_type
{
    time_elapsed = 0,
    time_left = 1,
};

// A particle parameter as text, nine decimals.
std::string parameter_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0.9f", static_cast<double>(value));
    return text;
}

float length_of(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

bool game_field_jam::log_hit(const wooden_log& log, float px, float py) const
{
    const Kest::DDImage* image = picture_of(log);
    const wooden_log_info* kind = kind_of(log);
    if (image == nullptr || kind == nullptr || kind->length <= 0)
        return false;
    return is_point_on_turned_log({px, py}, {log.x, log.y}, log.angle, image->GetWidth(), image->GetHeight(),
                                  kind->length);
}

void game_field_jam::mouse_move(float x, float y)
{
    const int px = trunc_to_int((x + 1.0f) * 0.5f * static_cast<float>(host().screen_width()));
    const float h = static_cast<float>(host().screen_height());
    const int py = trunc_to_int(h - h * (y + 0.75f) / 1.5f);
    if (victory_started)
        return;
    if (dragging)
    {
        if (valid_log(grabbed_log))
            drag_to(px, py);
        return;
    }
    for (wooden_log& log : logs)
        log.highlighted = false;
    for (wooden_log& log : logs)
        if (log_hit(log, static_cast<float>(px), static_cast<float>(py)))
        {
            log.highlighted = true;
            break;
        }
}

float game_field_jam::walk_limit(const wooden_log& log, int direction, std::vector<cell>* cells) const
{
    const wooden_log_info* kind = kind_of(log);
    const std::vector<cell> starts = jam_grid::start_cells(board_cells, log.cell_x, log.cell_y, log.angle_num,
                                                           kind != nullptr ? kind->length : 0, direction);
    if (cells != nullptr)
        cells->insert(cells->end(), starts.begin(), starts.end());
    if (starts.empty())
        return 0.0f;
    const cell last = starts.back();
    return length_of(centre_x(last) - cell_centre_x(log.cell_x, log.cell_y),
                     centre_y(last) - cell_centre_y(log.cell_y));
}

void game_field_jam::mouse_down(float x, float y, int /*button*/, int /*clicks*/)
{
    press_x = trunc_to_int((x + 1.0f) * 0.5f * static_cast<float>(host().screen_width()));
    const float h = static_cast<float>(host().screen_height());
    press_y = trunc_to_int(h - h * (y + 0.75f) / 1.5f);
    // Until the button comes up there is no hover test and no victory test, log or not.
    dragging = true;
    grabbed_log = -1;
    for (std::size_t i = 0; i < logs.size(); ++i)
        if (logs[i].highlighted)
        {
            grabbed_log = static_cast<int>(i);
            break;
        }
    if (!valid_log(grabbed_log))
        return;
    // The first grab after a restart starts the level clock again.
    if (established)
        lower_clock_hold();
    const wooden_log& log = logs[static_cast<std::size_t>(grabbed_log)];
    mark_log_cells(grabbed_log, 0);
    back_limit = walk_limit(log, back_direction(log.angle_num), nullptr);
    forward_limit = walk_limit(log, forward_direction(log.angle_num), nullptr);
    mark_log_cells(grabbed_log, 1);
}

void game_field_jam::drag_to(int px, int py)
{
    wooden_log& log = logs[static_cast<std::size_t>(grabbed_log)];
    const float dx = static_cast<float>(px - press_x);
    const float dy = static_cast<float>(py - press_y);
    const float d = length_of(dx, dy);
    if (!(d > no_length))
        return;
    // The axis points from the first cell away from the log's body: its way back.
    const float theta = DegreesToRadians(-log.angle - right_angle);
    const float ax = std::cos(theta);
    const float ay = std::sin(theta);
    const float cosine = std::clamp((dx * ax + dy * ay) / d, -1.0f, 1.0f);
    const float phi = std::acos(cosine) * 180.0f / 3.14159265f;
    float along = d * cosine; // signed: positive backwards
    if (phi < right_angle)
        along = std::min(along, back_limit);
    else
        along = std::max(along, -forward_limit);
    log.x = cell_centre_x(log.cell_x, log.cell_y) + ax * along;
    log.y = cell_centre_y(log.cell_y) + ay * along;
    if (!drag_sound_started)
    {
        drag_sound_started = true;
        host().play_sound(drag_sound, false);
    }
}

void game_field_jam::mouse_up(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/)
{
    dragging = false;
    drag_sound_started = false;
    if (!valid_log(grabbed_log))
        return;
    start_npc_cast();
    release_grab();
}

void game_field_jam::release_grab()
{
    wooden_log& log = logs[static_cast<std::size_t>(grabbed_log)];
    mark_log_cells(grabbed_log, 0);
    // Candidates: the current cell, then the start cells backwards and forwards, nearest first; only a
    // strictly nearer one wins, so a tie keeps the earlier.
    std::vector<cell> candidates{{log.cell_x, log.cell_y}};
    walk_limit(log, back_direction(log.angle_num), &candidates);
    walk_limit(log, forward_direction(log.angle_num), &candidates);
    cell best = candidates.front();
    float best_distance = length_of(centre_x(best) - log.x, centre_y(best) - log.y);
    for (std::size_t i = 1; i < candidates.size(); ++i)
    {
        const float distance = length_of(centre_x(candidates[i]) - log.x, centre_y(candidates[i]) - log.y);
        if (distance < best_distance)
        {
            best = candidates[i];
            best_distance = distance;
        }
    }
    log.cell_x = best.x;
    log.cell_y = best.y;
    mark_log_cells(grabbed_log, 1);
    // Drawn where it was dropped, it glides home from there.
    const float drop_x = log.x;
    const float drop_y = log.y;
    log.x = centre_x(best);
    log.y = centre_y(best);
    const float sx = drop_x - log.x;
    const float sy = drop_y - log.y;
    log.slide_offset = length_of(sx, sy);
    if (log.slide_offset > no_slide)
    {
        log.slide_dx = sx / log.slide_offset;
        log.slide_dy = sy / log.slide_offset;
    }
    grabbed_log = -1;
}

void game_field_jam::start_npc_cast()
{
    minigame_npc& home = npc();
    if (home.state == minigame_npc::casting)
        return;
    npc_cast(home);
    const minigame_npc_kind* kind = npc_kind_of(home);
    if (kind != nullptr && kind->image_cast != nullptr)
        launch_player_npc_fx();
}

void game_field_jam::show_hint(int /*kind*/)
{
    const int k = RandomQ::RandomInt(general_random, 0, static_cast<int>(logs.size()) - 1);
    if (!valid_log(k))
        return;
    const wooden_log& log = logs[static_cast<std::size_t>(k)];
    const wooden_log_info* kind = kind_of(log);
    if (erase_fx != nullptr)
        for (const cell& c : jam_grid::log_cells(board_cells, log.cell_x, log.cell_y, log.angle_num,
                                                 kind != nullptr ? kind->length : 1))
            host().launch_collection(erase_fx, centre_x(c), centre_y(c));
    host().play_sound(erase_sound, false);
    mark_log_cells(k, 0);
    logs.erase(logs.begin() + k);
    // The grab follows its log down the list, or ends with it.
    if (grabbed_log == k)
        grabbed_log = -1;
    else if (grabbed_log > k)
        --grabbed_log;
}

void game_field_jam::show_exit_trail()
{
    if (victory_started && npc_arrived)
        return;
    const minigame_npc& home = npc();
    const float vx = static_cast<float>(exit_x - home.x);
    const float vy = static_cast<float>(exit_y - home.y);
    const float l = length_of(vx, vy);
    const float ux = l > no_length ? vx / l : vx;
    const float uy = l > no_length ? vy / l : vy;
    const float trail_angle = GetVectorAngle(vx, vy) + 90.0f;
    // A way of no length (the character has reached the exit, as at every win) has nothing to show; a step
    // of 0 would divide by zero, and is a fault of the level files.
    if (!(l > no_length))
    {
    }
    else if (!(trail_step > 0.0f))
    {
        if (!trail_error_logged)
            write_log(log_error, "No exit trail in game_field_jam: target_fx_step is not above 0\r\n");
        trail_error_logged = true;
    }
    else if (trail_fx != nullptr)
    {
        const int n = trunc_to_int(l / trail_step);
        for (int k = 1; k < n; ++k)
        {
            const float kf = static_cast<float>(k);
            host().set_collection_parameter(trail_fx, 0, 0, 0, parameter_text((kf - 1.0f) * trail_delay / 1000.0f));
            host().set_collection_parameter(trail_fx, 1, 0, 0, parameter_text(kf * trail_delay / 1000.0f));
            host().set_collection_parameter(trail_fx, 1, 3, 0, parameter_text(trail_angle));
            host().set_collection_parameter(trail_fx, 1, 3, 1, parameter_text(trail_angle));
            const float at = l * kf / static_cast<float>(n);
            host().launch_collection(trail_fx, static_cast<float>(home.x) + ux * at,
                                     static_cast<float>(home.y) + uy * at);
        }
    }
    host().play_sound(trail_sound, false);
}

void game_field_jam::update_mode(float dt)
{
    const float glide = dt * smooth_speed;
    for (wooden_log& log : logs)
    {
        if (log.slide_offset > 0.0f)
            log.slide_offset = std::max(0.0f, log.slide_offset - glide);
        else if (log.slide_offset < 0.0f)
            log.slide_offset = std::min(0.0f, log.slide_offset + glide);
    }
    const float now = host().now();
    if (now > next_trail_time)
    {
        next_trail_time = static_cast<float>(trunc_to_int(now + trail_period));
        show_exit_trail();
    }
}

bool game_field_jam::victory_condition()
{
    if (dragging)
        return false;
    for (const cell& c : target_cells)
        if (occupied(c.x, c.y))
            return false;
    return true;
}

void game_field_jam::on_victory_start()
{
    for (wooden_log& log : logs)
        log.highlighted = false;
    if (!no_score)
    {
        const float elapsed = get_time_limit() - get_time_to_fail();
        add_score(trunc_to_int(elapsed * static_cast<float>(score_factor)), false, -1);
    }
    stop_enviro_particles();
    stop_enviro_sounds();
}

void game_field_jam::on_lead_arrived()
{
    game_field_minigame::on_lead_arrived();
    if (!reverse_walk)
        return;
    minigame_npc& home = npc();
    start_npc_walk(home, exit_x, exit_y, trunc_to_int(cell_centre_x(home.cell_x, home.cell_y)),
                   trunc_to_int(cell_centre_y(home.cell_y)));
    if (is_force_win())
    {
        home.walk_progress = 0.0f;
        home.angle = home.target_angle;
    }
}

bool game_field_jam::victory_walk_done()
{
    if (!reverse_walk)
        return true;
    const minigame_npc& home = npc();
    return std::abs(home.walk_progress) <= settled && std::abs(home.target_angle - home.angle) <= settled;
}

bool game_field_jam::dialog_rule_allowed(const dialog_acti_info& rule)
{
    if (rule.type != time_elapsed && rule.type != time_left)
        return true;
    const minigame_npc& home = npc();
    return home.walk_progress <= stands_progress && std::abs(home.target_angle - home.angle) <= stands_angle &&
           home.state != minigame_npc::walking;
}
