// Rolling bricks in play: the chain creeps along the path only while the pusher pushes; marked bricks vanish,
// score, and let the bricks in front slide back over the gap; runs are searched only once nothing slides or
// grows, so a run formed where two parts of the chain meet vanishes in turn. A shot first shrinks the station's
// brick away, then flies in a straight line (only its particle trail shows) and is inserted where it first
// passes near the chain. Once the chain is empty the pusher walks to the path's end, the closing dialog (if
// any) has its turn and the frame's victory follows.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "game/minigames/game_field_kibu.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>

namespace
{

using minigame_draw::animation_finished;

// Equals the float machine epsilon; mouse_down treats click distances and shot speeds at or below
// it as zero.
constexpr float epsilon = 1.1920929e-7f;
constexpr float arrived = 0.00001f;  // walk progress at or below this: the character stands
constexpr float turned = 0.0001f;    // angle gap at or below this: facing its target
constexpr float path_end = 0.999f;   // the front this far along: the chain stands at the path's end
constexpr float on_path = 0.001f;    // the pusher nearer the start than this is not shown
constexpr float shot_ready = 0.995f; // station scale above which a shot may start
constexpr float facing_cone = 20.0f; // degrees
// The reach around a gap between two bricks is the path length times step divided by this, a
// little wider than the half step used at the chain's ends: with length 1000 and step 0.02 the
// ends reach 10 and a gap reaches about 11.4.
constexpr float hit_gap_divisor = 1.75f;
constexpr float far_away = 1024.0f; // pixels: the pusher's distance while it may not meet a dialog rule
using write_log_levels::log_error;

// Modes handed to frame_anim::set_mode by play_from_now and by the pusher steps.
enum anim_mode
{
    anim_loop = 1,
    anim_once = 2,
    anim_once_backwards = 3,
};

// Null for a null handle; otherwise the resource's animation pointer, which may itself be null.
frame_anim* animation_of(res_handle image)
{
    return image != nullptr ? image->value.animation.get() : nullptr;
}

// The mode is set before the restart, so the restart already runs in the new mode; a handle
// without an animation is ignored.
void play_from_now(res_handle image, int mode, float now)
{
    if (frame_anim* animation = animation_of(image))
    {
        animation->set_mode(mode);
        animation->restart(now);
    }
}

float distance(float ax, float ay, float bx, float by)
{
    return std::hypot(ax - bx, ay - by);
}

} // namespace

// Turns a place in 0..1 into a distance along the path, then moves the path point from centred,
// y-up coordinates to screen pixels: on an 800 by 600 screen the path point (0, 0) lands at (400,
// 300) and (100, 100) lands at (500, 200); z is ignored.
void game_field_kibu::path_point(float place, float& x, float& y) const
{
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    path->GetPointAt(px, py, pz, place * path->GetLength());
    const int half_w = host().screen_width() / 2;
    const int half_h = host().screen_height() / 2;
    x = px + static_cast<float>(half_w);
    y = static_cast<float>(host().screen_height()) - (py + static_cast<float>(half_h));
}

// Both components of the smooth direction are negated before the angle is taken, and y is not
// flipped as it is in path_point.
float game_field_kibu::path_angle(float place) const
{
    float dx = 0.0f;
    float dy = 0.0f;
    float dz = 0.0f;
    path->GetSmoothDirectionAt(dx, dy, dz, place * path->GetLength());
    return GetVectorAngle(-dx, -dy);
}

// Does nothing once the victory has started.
void game_field_kibu::start_level()
{
    if (victory_started)
        return;
    // Minus the screen width on both axes parks the pusher off the screen until step_pusher places
    // it.
    const float off_screen = -static_cast<float>(host().screen_width());
    // A restart lays out the level's own chain again, whatever shots and runs made of it.
    chain.assign(static_cast<std::size_t>(initial_bricks), brick_kibu{});
    // Brick i starts at place -i times step, so only the front brick stands at the path's start
    // and the rest queue behind it off the path: with step 0.02 the places are 0, -0.02, -0.04 and
    // so on.
    for (std::size_t i = 0; i < chain.size(); ++i)
    {
        brick_kibu& brick = chain[i];
        brick.kind = random_kind();
        brick.place = -static_cast<float>(i) * step;
        brick.grow_scale = 1.0f;
    }
    pusher_place = 0.0f;
    pusher_x = off_screen;
    pusher_y = off_screen;
    pusher = pushing;
    end_stage = -1;
    hold = false;
    flying = false;
    previous_index = -1;
    insert_index = -1;
    // The reroll comes first, so mark_runs only flags runs the reroll left; flagged bricks vanish
    // on the first chain step.
    reroll_initial_runs();
    mark_runs(chain);
    // The next shot's kind is chosen only after the new chain is laid out.
    next_kind = choose_next_kind();

    // The lead character is put back at its home point, standing, with no walk in progress.
    if (minigame_npc* npc = lead_npc())
    {
        npc->walk_progress = 0.0f;
        npc->x = home_x;
        npc->y = home_y;
        npc->walk_x = 0;
        npc->walk_y = 0;
    }
    reset_score_and_clock();
    m_stats_start_time = host().now();
    // The level clock starts held; mouse_down lowers the hold on the first shot.
    raise_clock_hold();
}

void game_field_kibu::update_after_npcs(float dt)
{
    // The frame's time step is kept in last_step.
    last_step = dt;
    minigame_npc* npc = lead_npc();
    if (npc == nullptr)
        return;
    follow_exit_spline(*npc);
    // The character faces the pointer only once established, before the victory, while standing,
    // and while the pusher is not on its walk to the path's end.
    if (established && !victory_started && npc->walk_progress <= arrived && pusher != victory_walk)
        face_pointer(*npc, mouse_x, mouse_y);
    // On the pusher's walk to the path's end the character only turns to watch it (from the next update on).
    npc_walk_state_held = pusher == victory_walk && !victory_started;
}

void game_field_kibu::on_victory_start()
{
    // The victory ends the hold, so the character's own walk state runs again.
    npc_walk_state_held = false;
}

void game_field_kibu::on_established()
{
    // Each establishing restarts the arrival animation.
    restart_arrival();
}

void game_field_kibu::update_mode(float dt)
{
    // The chain step runs first, so the pusher step sees whether any brick is still growing.
    const chain_report report = step_chain(dt);
    if (!chain.empty())
        step_pusher(dt, report.grew);
    else
        step_pusher_empty(dt);
    turn_pusher(dt);
    if (report.vanished)
        host().play_sound(vanish_sound, false);
    // Runs are checked only on a frame in which no brick grows or slides: after a vanish or an
    // insertion the slides run to zero first, and only the following still frame marks the runs
    // the closing gap formed.
    if (run_check_pending && !report.grew && !report.changed)
    {
        mark_runs(chain);
        run_check_pending = false;
    }
    // land_shot may clear flying inside step_shot, and the block below then runs in the same
    // frame.
    if (flying)
        step_shot(dt);
    if (!flying)
    {
        step_station(dt);
        // Clearing the indices after a landing means the next shot starts without a leftover
        // insertion point.
        insert_index = -1;
        previous_index = -1;
    }
}

// Index 0 is the front; places fall towards the rear. Marked bricks are erased in the same pass.
game_field_kibu::chain_report game_field_kibu::step_chain(float dt)
{
    chain_report report;
    // The multiplier decays towards 1 by multiplier_decay per unit of dt: 2.0 with decay 0.5 and
    // dt 0.1 gives 1.95.
    if (speed_multiplier > 1.0f)
        speed_multiplier = std::max(1.0f, speed_multiplier - multiplier_decay * dt);
    const float w = static_cast<float>(host().screen_width());
    const float h = static_cast<float>(host().screen_height());
    const float now = host().now();
    std::size_t i = 0;
    // A while loop, because an erased brick must not advance i.
    while (i < chain.size())
    {
        brick_kibu& brick = chain[i];
        if (brick.run_mark != 0)
        {
            if (explosion != nullptr)
                host().launch_collection(explosion, brick.x, brick.y);
            add_score(brick_score, false, -1);
            // The bricks in front close the gap at once and slide back into it from where they were shown.
            for (std::size_t j = 0; j < i; ++j)
            {
                // Place drops by step and slide rises by step, so the shown place stays where it
                // was: place 0.5, slide 0 becomes place 0.48, slide 0.02, still shown at 0.5, and
                // the slide then shrinks to zero.
                chain[j].place -= step;
                chain[j].slide += step;
            }
            report.changed = true;
            report.vanished = true;
            // A vanished rear brick holds the chain; the hold lasts until a step with no vanish
            // and no slide clears it below.
            if (i + 1 == chain.size())
                hold = true;
            chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A brick advances only while its shown place is short of the end, the chain is not held
        // and the pusher pushes.
        if (brick.place + brick.slide < 1.0f && !hold && pusher == pushing)
            brick.place += brick_speed * dt * speed_multiplier;
        if (i == 0)
        {
            // The front never passes the path's end.
            brick.place = std::min(brick.place, 1.0f);
        }
        else
        {
            const float previous = chain[i - 1].place;
            // A brick nearer than step to the one ahead, on either side, is put exactly one step
            // behind it: with step 0.02, a previous place of 0.50 and a brick at 0.495, the brick
            // moves to 0.48.
            if (std::abs(brick.place - previous) < step)
                brick.place = previous - step;
        }
        // Either sign of slide shrinks towards zero at slide_speed; any slide counts as a change
        // and asks for a run check.
        if (brick.slide > 0.0f)
        {
            brick.slide = std::max(0.0f, brick.slide - slide_speed * dt);
            report.changed = true;
            run_check_pending = true;
        }
        else if (brick.slide < 0.0f)
        {
            brick.slide = std::min(0.0f, brick.slide + slide_speed * dt);
            report.changed = true;
            run_check_pending = true;
        }
        const float shown = brick.place + brick.slide;
        // A brick not yet on the path is parked at minus the screen width on both axes.
        if (shown < 0.0f)
        {
            brick.x = -w;
            brick.y = -w;
        }
        else
        {
            path_point(std::min(shown, 1.0f), brick.x, brick.y);
        }
        // A growing brick reports grew, which stops the pusher in step_pusher and delays the run
        // check.
        if (brick.grow_scale < 1.0f)
        {
            brick.grow_scale = std::min(1.0f, brick.grow_scale + station_scale_speed * dt);
            report.grew = true;
            run_check_pending = true;
        }
        // The phase shift per index makes neighbouring bricks pulse out of step; the pulse is
        // added to the grow scale.
        const float s = std::sin(pulse_phase_shift * static_cast<float>(i) + pulse_speed * now);
        brick.draw_scale = pulse_amplitude * s + brick.grow_scale;
        // dust_armed is set again each time the sine is positive, so each pulse cycle gives at
        // most one puff, when the sine turns negative. It only happens while the brick is on the
        // screen and the front is short of the path's end.
        if (s < 0.0f && brick.dust_armed != 0)
        {
            const brick_kibu& front = chain.front();
            const bool inside = brick.x > 0.0f && brick.x < w && brick.y > 0.0f && brick.y < h;
            if (front.place + front.slide < path_end && inside && brick_dust != nullptr)
                host().launch_particle(brick_dust, brick.x, brick.y, nullptr);
            brick.dust_armed = 0;
        }
        else if (s > 0.0f)
        {
            brick.dust_armed = 1;
        }
        ++i;
    }
    // The hold ends on a step with no vanish or slide, or when the path has no values.
    if (!report.changed || path->GetValueCount() <= 0)
        hold = false;
    return report;
}

void game_field_kibu::step_pusher(float /*dt*/, bool grew)
{
    const float now = host().now();
    const brick_kibu& rear = chain.back();
    const brick_kibu& front = chain.front();
    // The chain rolls when nothing grows in it and its front has room ahead.
    const bool rolling = !grew && front.place + front.slide <= path_end;
    if (!hold)
    {
        if (pusher == pushing)
        {
            // A pushing pusher stands one step behind the rear brick's shown place; in any other
            // state its place stays where it was.
            pusher_place = rear.place + rear.slide - step;
        }
        else if (pusher == stopping && animation_finished(pusher_walk_begin, now))
        {
            pusher = starting;
            play_from_now(pusher_walk_begin, anim_once, now);
        }
    }
    switch (pusher)
    {
    case stopping:
        stop_push_sound();
        break;
    case starting:
        stop_push_sound();
        if (animation_finished(pusher_walk_begin, now))
            pusher = pushing;
        break;
    default:
        // Started only while the chain rolls: a standing chain would start and stop the loop every frame.
        if (push_sound_instance < 0 && rolling && !hold)
            push_sound_instance = host().play_sound(push_sound, true);
        // A hold sends the pusher into stopping.
        if (hold && pusher != stopping)
        {
            pusher = stopping;
            play_from_now(pusher_walk_begin, anim_once_backwards, now);
        }
        break;
    }
    // Until the pusher reaches on_path it is parked off the screen.
    if (pusher_place < on_path)
    {
        pusher_x = -static_cast<float>(host().screen_width());
        pusher_y = pusher_x;
    }
    else
    {
        path_point(pusher_place, pusher_x, pusher_y);
    }
    pusher_target = path_angle(pusher_place);
    // With bricks on the path the pusher takes the path's angle at once, so turn_pusher finds no
    // gap to turn.
    pusher_angle = pusher_target;

    if (pusher_walk == nullptr)
        return;
    // A rolling chain loops the walk animation and stops the dust.
    if (rolling)
    {
        if (frame_anim* animation = animation_of(pusher_walk))
            animation->set_mode(anim_loop);
        stop_dust();
        return;
    }
    // Each frame the chain stands, the walk animation is restarted and the push loop stopped; dust
    // follows the pusher only while a brick grows.
    play_from_now(pusher_walk, anim_once, now);
    stop_push_sound();
    if (pusher_dust == nullptr)
        return;
    if (grew)
        dust_follows_pusher();
    else
        stop_dust();
}

void game_field_kibu::step_pusher_empty(float dt)
{
    const float now = host().now();
    // The first frame without bricks moves end_stage from -1 to 1, which from then on refuses
    // shots in mouse_down.
    if (end_stage == -1)
        end_stage = 1;
    // A pushing pusher is sent to stopping with the begin animation backwards; when that ends it
    // walks to the path's end. A starting pusher first finishes, becomes pushing and then stops in
    // the same way.
    switch (pusher)
    {
    case stopping:
        stop_push_sound();
        if (animation_finished(pusher_walk_begin, now))
            pusher = victory_walk;
        break;
    case starting:
        stop_push_sound();
        if (animation_finished(pusher_walk_begin, now))
            pusher = pushing;
        break;
    case victory_walk:
        // Only while there is way left: at the end the loop would start and stop every frame.
        if (push_sound_instance < 0 && pusher_place < 1.0f)
            push_sound_instance = host().play_sound(victory_walk_sound, true);
        if (frame_anim* animation = animation_of(pusher_walk_2);
            animation != nullptr && animation->get_mode() != anim_loop)
            animation->set_mode(anim_loop);
        // The walk advances at pusher_victory_speed per unit of dt.
        pusher_place += pusher_victory_speed * dt;
        if (pusher_dust != nullptr)
            dust_follows_pusher();
        break;
    default:
        stop_push_sound();
        pusher = stopping;
        play_from_now(pusher_walk_begin, anim_once_backwards, now);
        break;
    }

    minigame_npc* npc = lead_npc();
    const float npc_x = npc != nullptr ? npc->drawn_x() : 0.0f;
    const float npc_y = npc != nullptr ? npc->drawn_y() : 0.0f;
    // At the path's end the place is clamped to 1, end_stage becomes at least 2 and the walk_2
    // animation is played once, restarted each frame.
    if (pusher_place >= 1.0f)
    {
        stop_push_sound();
        pusher_place = 1.0f;
        end_stage = std::max(end_stage, 2);
        play_from_now(pusher_walk_2, anim_once, now);
        // The two face each other.
        const float a = GetVectorAngle(pusher_x - npc_x, npc_y - pusher_y);
        // From end_stage 3 on, the target is changed only when it differs from the angle towards
        // the character by more than facing_cone degrees.
        if (end_stage < 3 || std::abs(pusher_target - a) > facing_cone)
            pusher_target = a;
        if (!victory_started && npc != nullptr)
            npc->target_angle = GetVectorAngle(npc_x - pusher_x, pusher_y - npc_y);
        stop_dust();
        // Reaching the closing dialog, or not awaiting one, sets end_stage 3, which with the empty
        // chain meets victory_condition.
        if (closing_dialog_current())
            end_stage = 3;
    }
    else
    {
        pusher_target = path_angle(pusher_place);
        pusher_angle = pusher_target;
        if (!victory_started && npc != nullptr)
            face_pointer(*npc, trunc_to_int(pusher_x), trunc_to_int(pusher_y));
    }
    // A negative place is clamped to 0 and the pusher parked off the screen.
    if (pusher_place < 0.0f)
    {
        pusher_x = -static_cast<float>(host().screen_width());
        pusher_y = pusher_x;
        pusher_place = 0.0f;
    }
    else
    {
        path_point(pusher_place, pusher_x, pusher_y);
    }
}

void game_field_kibu::turn_pusher(float dt)
{
    // The pusher turns at npc_angle_speed per unit of dt, in the direction IsTurnPositive picks,
    // wrapping 360 to 0 and 0 to 360.
    if (std::abs(pusher_target - pusher_angle) <= turned)
        return;
    if (IsTurnPositive(pusher_angle, pusher_target))
    {
        pusher_angle += npc_angle_speed * dt;
        if (pusher_angle > 360.0f)
            pusher_angle = 0.0f;
    }
    else
    {
        pusher_angle -= npc_angle_speed * dt;
        if (pusher_angle < 0.0f)
            pusher_angle = 360.0f;
    }
    // The angle snaps to the target once the gap is below npc_angle_speed itself, not scaled by
    // dt.
    if (std::abs(pusher_target - pusher_angle) < npc_angle_speed)
        pusher_angle = pusher_target;
}

bool game_field_kibu::closing_dialog_current() const
{
    // With no closing dialog awaited the end stage may advance at once.
    if (!closing_dialog_awaited)
        return true;
    const int current = get_current_dialog();
    // The current dialog must be a valid index whose id matches closing_dialog_id.
    return current >= 0 && current < m_dialogs.size() && m_dialogs[current].id == closing_dialog_id;
}

bool game_field_kibu::on_overlay(float x, float y)
{
    // The board offset is passed along with the truncated point.
    return hit_enviro_overlay(trunc_to_int(x), trunc_to_int(y), trunc_to_int(board_x), trunc_to_int(board_y));
}

void game_field_kibu::mouse_move(float x, float y)
{
    const auto w = static_cast<float>(host().screen_width());
    const auto h = static_cast<float>(host().screen_height());
    // x runs from -1..1 to 0..w and y from -0.75..0.75 to h..0: on 800 by 600, x 0 gives 400, y
    // 0.75 gives 0 and y -0.75 gives 600.
    mouse_x = trunc_to_int((x + 1.0f) * 0.5f * w);
    mouse_y = trunc_to_int(h - h * ((y + 0.75f) / 1.5f));
}

void game_field_kibu::mouse_down(float x, float y, int button, int /*clicks*/)
{
    mouse_move(x, y);
    // A shot needs the first button, a point off the overlays, an established and unfinished
    // level, an unemptied chain, a path with values, no shot in flight and a fully grown station.
    if (button != 0 || on_overlay(static_cast<float>(mouse_x), static_cast<float>(mouse_y)) || !established ||
        victory_started || end_stage >= 0 || path->GetValueCount() <= 0 || flying || !(station_scale > shot_ready))
        return;
    const float dx = static_cast<float>(mouse_x - station_x);
    const float dy = static_cast<float>(mouse_y - station_y);
    const float d = std::hypot(dx, dy);
    // A click on the station's own point gives no direction and is ignored.
    if (!(d > epsilon))
        return;
    // The shot's line runs twice the screen's width, off the screen in every direction.
    const float reach = 2.0f * static_cast<float>(host().screen_width());
    // The target lies reach pixels along the unit direction: station (400, 500), click (400, 300),
    // reach 1600 gives target (400, -1100).
    target_x = trunc_to_int(static_cast<float>(station_x) + dx / d * reach);
    target_y = trunc_to_int(static_cast<float>(station_y) + dy / d * reach);
    flight_progress = 0.0f;
    flying = true;
    shot_x = static_cast<float>(station_x);
    shot_y = static_cast<float>(station_y);
    // The character casts unless it already is casting.
    if (minigame_npc* npc = lead_npc(); npc != nullptr && npc->state != minigame_npc::casting)
        npc_cast(*npc);
    host().play_sound(shot_sound, false);
    if (teleport != nullptr)
    {
        // The teleport collection restarts at the station; step_shot later moves its source along
        // the shot.
        host().stop_collection(teleport);
        host().launch_collection(teleport, static_cast<float>(station_x), static_cast<float>(station_y));
    }
    // flight_progress crosses the whole line in reach divided by teleport_speed: speed 3200 and
    // reach 1600 give a rate of 2, which takes 0.5. A zero speed leaves the previous rate.
    if (std::abs(teleport_speed) > epsilon && std::abs(reach / teleport_speed) > epsilon)
        flight_rate = teleport_speed / reach;
    // After a restart the level clock stands until the player's first shot.
    lower_clock_hold();
}

bool game_field_kibu::is_flight_on_screen() const
{
    // With no shot in flight this counts as on the screen.
    return !flying || (shot_x >= 0.0f && shot_x < static_cast<float>(host().screen_width()) && shot_y >= 0.0f &&
                       shot_y < static_cast<float>(host().screen_height()));
}

void game_field_kibu::step_shot(float dt)
{
    // The station's brick shrinks first; the shot does not move until its scale reaches zero.
    station_scale -= station_scale_speed * dt;
    if (station_scale > 0.0f)
        return;
    station_scale = 0.0f;
    // The shot lies on the line from the station to the target at the fraction flight_progress.
    shot_x = static_cast<float>(station_x) + flight_progress * static_cast<float>(target_x - station_x);
    shot_y = static_cast<float>(station_y) + flight_progress * static_cast<float>(target_y - station_y);
    if (teleport != nullptr)
        host().move_collection_source(teleport, shot_x, shot_y);

    // No hit is tested over an overlay or with an empty chain.
    if (!on_overlay(shot_x, shot_y) && !chain.empty())
    {
        const float length = path_length();
        const float reach_end = length * step / 2.0f;
        const float reach_gap = length * step / hit_gap_divisor;
        const auto near = [&](float px, float py, float reach)
        { return distance(px, py, shot_x, shot_y) < reach && !on_overlay(px, py); };
        bool hit = false;
        const brick_kibu& front = chain.front();
        // The front test uses a point half a step ahead of the front's shown place, and only once
        // the front has entered the path; a hit inserts at index 0. Tests go front, gaps, rear,
        // and the first hit wins.
        if (front.place > 0.0f)
        {
            float px = 0.0f;
            float py = 0.0f;
            path_point(std::min(front.place + front.slide + step / 2.0f, 1.0f), px, py);
            if (near(px, py, reach_end))
            {
                previous_index = -1;
                insert_index = 0;
                hit = true;
            }
        }
        for (std::size_t i = 1; !hit && i < chain.size(); ++i)
        {
            const brick_kibu& ahead = chain[i - 1];
            const brick_kibu& behind = chain[i];
            // Only gaps whose bricks both stand on the path are tested; a hit inserts between
            // them, at i.
            if (!(ahead.place > 0.0f) || !(behind.place > 0.0f))
                continue;
            // Both bricks' points were placed on the path by this frame's chain step.
            if (near((ahead.x + behind.x) / 2.0f, (ahead.y + behind.y) / 2.0f, reach_gap))
            {
                previous_index = static_cast<int>(i) - 1;
                insert_index = static_cast<int>(i);
                hit = true;
            }
        }
        const brick_kibu& rear = chain.back();
        // The rear test uses a point half a step behind the rear's shown place; a hit appends the
        // brick.
        if (!hit && rear.place > 0.0f)
        {
            const float q = std::min(rear.place + rear.slide - step / 2.0f, 1.0f);
            float px = 0.0f;
            float py = 0.0f;
            if (q > 0.0f)
            {
                path_point(q, px, py);
                if (near(px, py, reach_end))
                {
                    previous_index = static_cast<int>(chain.size()) - 1;
                    insert_index = -1;
                    hit = true;
                }
            }
        }
        if (hit)
            flight_progress = 2.0f;
    }
    flight_progress += flight_rate * dt;
    // A miss lands when the line ends or leaves the screen; with both indices at -1 nothing is
    // inserted.
    if (flight_progress >= 1.0f || !is_flight_on_screen())
        land_shot();
}

void game_field_kibu::land_shot()
{
    flight_progress = 1.0f;
    flying = false;
    brick_kibu brick;
    brick.kind = next_kind;
    const int count = static_cast<int>(chain.size());
    // An inserted brick takes over the place of the brick at the insertion index; an appended
    // brick goes one step behind the rear.
    if (insert_index >= 0 && insert_index < count)
        brick.place = chain[static_cast<std::size_t>(insert_index)].place;
    else if (count > 0)
        brick.place = chain.back().place - step;
    // The new brick is shown half a step ahead of its place and slides back into it.
    brick.slide = step / 2.0f;
    if (insert_index >= 0 && insert_index < count)
    {
        chain.insert(chain.begin() + insert_index, brick);
        for (std::size_t j = static_cast<std::size_t>(insert_index) + 1; j < chain.size(); ++j)
        {
            // Each brick behind moves back one step with a slide of one step, so it is shown where
            // it stood and then slides back; this overwrites any slide it had.
            chain[j].place -= step;
            chain[j].slide = step;
        }
        host().play_sound(insert_sound, false);
    }
    else if (previous_index >= 0 && previous_index < count)
    {
        chain.push_back(brick);
        host().play_sound(insert_sound, false);
    }
    // Every landing chooses the next kind, hit or miss.
    next_kind = choose_next_kind();
    if (teleport != nullptr)
        host().stop_collection(teleport);
    restart_arrival();
}

void game_field_kibu::step_station(float dt)
{
    // The station regrows while play goes on and shrinks after the victory or once the chain is
    // empty.
    if (!victory_started && !chain.empty())
        station_scale = std::min(1.0f, station_scale + station_scale_speed * dt);
    else
        station_scale = std::max(0.0f, station_scale - station_scale_speed * dt);
}

void game_field_kibu::show_hint(int /*kind*/)
{
    if (chain.empty())
        return;
    // Marks the front brick, which vanishes and scores on the next chain step; the kind is
    // ignored.
    chain.front().run_mark = 1;
    host().play_sound(hint_sound, false);
}

bool game_field_kibu::victory_condition()
{
    return chain.empty() && end_stage >= 3;
}

bool game_field_kibu::dialog_rule_near(const dialog_acti_info& rule)
{
    // A rule with param_0 zero uses the base test.
    if (rule.param_0 == 0)
        return game_field_minigame::dialog_rule_near(rule);
    // Until the pusher stands at the path's end and faces its target, the distance is about 1448,
    // so only a step_y above that counts as near.
    float dx = far_away;
    float dy = far_away;
    if (end_stage >= 2 && std::abs(pusher_target - pusher_angle) <= turned)
    {
        dx = pusher_x - static_cast<float>(rule.param_1);
        dy = pusher_y - static_cast<float>(rule.param_2);
    }
    return step_y > std::hypot(dx, dy);
}

bool game_field_kibu::get_npc_position(int id, int* x, int* y) const
{
    if (x == nullptr || y == nullptr)
        return false;
    // Any nonzero id gives the pusher's point; id 0 gives the lead character's drawn point.
    if (id != 0)
    {
        *x = trunc_to_int(pusher_x);
        *y = trunc_to_int(pusher_y);
        return true;
    }
    const minigame_npc* npc = lead_npc();
    if (npc == nullptr)
        return false;
    *x = trunc_to_int(npc->drawn_x());
    *y = trunc_to_int(npc->drawn_y());
    return true;
}

void game_field_kibu::apply_solved_state()
{
    // Once the victory has started the character is left where it is; otherwise it is put standing
    // at the exit point.
    if (victory_started)
        return;
    if (minigame_npc* npc = lead_npc())
    {
        npc->x = exit_x;
        npc->y = exit_y;
        npc->walk_x = 0;
        npc->walk_y = 0;
        npc->walk_progress = 0.0f;
    }
}

void game_field_kibu::stop_push_sound()
{
    if (push_sound_instance < 0)
        return;
    host().stop_sound(push_sound_instance);
    // -1 marks no playing loop, which lets the play branches start it again.
    push_sound_instance = -1;
}

void game_field_kibu::dust_follows_pusher()
{
    // The manager deletes a finished copy and clears the handle: then a new one starts.
    if (!host().is_particle_live(dust_live))
        host().launch_particle(pusher_dust, pusher_x, pusher_y, &dust_live);
    else
        host().move_particle_source(dust_live, pusher_x, pusher_y);
}

void game_field_kibu::stop_dust()
{
    if (dust_live == nullptr)
        return;
    if (host().is_particle_live(dust_live))
        host().stop_particle(dust_live);
    // The handle is cleared whether the particle was live or not.
    dust_live = nullptr;
}

void game_field_kibu::restart_arrival()
{
    play_from_now(arrival_image, anim_once, host().now());
}
