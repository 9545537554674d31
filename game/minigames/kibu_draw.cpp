// Rolling bricks on the screen, in the frame's draw sequence: the exit, the chain, the pusher, the effects of
// particle layer 1 and the station's brick on the board; the glows, the aim line and the arrival effect after
// the characters; then the shared overlays. The aim line and the arrival effect belong to the station, which
// the screen shake and the slide-in do not move. A transition picture leaves out the bricks, the player's
// character, every glow and the aim line.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "game/minigames/game_field_kibu.hpp"
#include "game/minigames/minigame_draw_local.hpp"

#include <cmath>

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::clamp_byte;
using minigame_draw::draw_cel_transformed;
using minigame_draw::normal_mode;
using minigame_draw::picture;

// The frame's lightmap alpha must exceed this before any glow is drawn, whether on the character,
// the pusher or the bricks.
constexpr float lightmap_visible = 0.01f;
// Multiplied by last_step, so 100 units of step take the aim line from hidden to full, and the
// line fades in and out rather than appearing at once.
constexpr float aim_fade_rate = 0.01f; // visibility per unit
// A pointer vector no longer than this is left unnormalised.
constexpr float epsilon = 1.1920929e-7f;
// The particle layer drawn in draw_board, after the pusher and before the station's brick.
constexpr int particle_layer = 1;
constexpr int anim_once = 2;

// Builds a uniform scale, used for each brick's draw_scale and for station_scale.
Transform2D scaled(float scale)
{
    Transform2D transform;
    transform.Reset();
    transform.Scale(scale, scale);
    return transform;
}

} // namespace

// Returns the aim line's length as a fraction of its cel height. It is 1 when nothing blocks the
// line, otherwise the distance to the nearest chain brick within aim_radius of the line divided by
// cel_height. Example: cel_height 400 and a blocking brick 200 away give 0.5, so the line stops at
// that brick.
float game_field_kibu::aim_length_factor(float cel_height) const
{
    float ux = static_cast<float>(mouse_x - station_x);
    float uy = static_cast<float>(mouse_y - station_y);
    const float u_length = std::hypot(ux, uy);
    if (u_length > epsilon)
    {
        ux /= u_length;
        uy /= u_length;
    }
    float factor = 1.0f;
    for (const brick_kibu& brick : chain)
    {
        const float vx = brick.x - static_cast<float>(station_x);
        const float vy = brick.y - static_cast<float>(station_y);
        // Bricks 90 degrees or more off the aim lie behind the station and cannot block it; a NaN
        // angle also fails the test and is skipped.
        const float a = angle_between_deg(vx, vy, ux, uy);
        if (!(a < 90.0f))
            continue;
        const float v_length = std::hypot(vx, vy);
        // The brick's distance from the line is |v| sin(a).
        if (aim_radius > v_length * std::sin(DegreesToRadians(a)) && cel_height > 0.0f)
            factor = std::min(factor, v_length / cel_height);
    }
    return factor;
}

// Draws, in order, the exit, the bricks, the pusher's shadow and body, particle layer 1, and the
// station's next brick. Later draws cover earlier ones.
void game_field_kibu::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    if (host().current_group() != play_group)
    {
        // A menu over the field freezes the pusher on its first cels and silences it.
        for (res_handle walk : {pusher_walk, pusher_walk_2})
            if (frame_anim* animation = walk != nullptr ? walk->value.animation.get() : nullptr)
            {
                animation->set_mode(anim_once);
                animation->restart(f.t);
            }
        stop_push_sound();
    }
    const float ox = static_cast<float>(f.ox);
    const float oy = static_cast<float>(f.oy);
    draw_exit_image(g, f);

    if (!snapshot_mode)
        for (const brick_kibu& brick : chain)
        {
            // A brick whose kind lies outside kinds is skipped rather than read out of range.
            if (brick.kind < 0 || brick.kind >= static_cast<int>(kinds.size()))
                continue;
            draw_cel_transformed(g, kinds[static_cast<std::size_t>(brick.kind)].image, f.t, scaled(brick.draw_scale),
                                 brick.x + ox, brick.y + oy);
        }

    // The pusher is drawn only when all three walk pictures were found. Its shadow goes first, so
    // the body covers it.
    if (picture(pusher_walk) != nullptr && picture(pusher_walk_begin) != nullptr && picture(pusher_walk_2) != nullptr)
    {
        Transform2D turn;
        turn.Reset();
        turn.RotateDeg(pusher_angle);
        draw_cel_transformed(g, pusher_shadow, f.t, turn, pusher_x + ox, pusher_y + oy);
        res_handle body = pusher_walk;
        // The stopping and starting states show the begin picture, victory_walk shows the second
        // walk, and every other state shows the plain walk.
        if (pusher == stopping || pusher == starting)
            body = pusher_walk_begin;
        else if (pusher == victory_walk)
            body = pusher_walk_2;
        draw_cel_transformed(g, body, f.t, turn, pusher_x + ox, pusher_y + oy);
    }

    // The particle driver needs this frame's graphics before the layer is drawn.
    ParticleQ::SetParticleDriverGraphics(g);
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->DrawLayer(particle_layer);

    // The station's brick takes the frame's tint at full alpha. Tinting stays on for the draws
    // that follow.
    g->SetTintImages(true);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    // A next_kind of -1, or any other value out of range, shows no brick on the station.
    if (next_kind >= 0 && next_kind < static_cast<int>(kinds.size()))
        draw_cel_transformed(g, kinds[static_cast<std::size_t>(next_kind)].image, f.t, scaled(station_scale),
                             static_cast<float>(station_x) + ox, static_cast<float>(station_y) + oy);
}

void game_field_kibu::draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const float ox = static_cast<float>(f.ox);
    const float oy = static_cast<float>(f.oy);
    const float light = get_time_of_day_state().lightmaps_alpha;
    // One test serves both the character glows and the brick glows below.
    const bool glows = light > lightmap_visible;
    const minigame_npc* npc = lead_npc();

    if (!snapshot_mode && glows && picture(npc_lightmap) != nullptr && npc != nullptr)
    {
        g->SetDrawMode(additive_mode);
        g->SetColor(Kest::Color(255, 255, 255, clamp_byte(light * 255.0f)));
        Transform2D transform;
        transform.Reset();
        transform.RotateRad(DegreesToRadians(npc->angle));
        // The switched size scales the glow on both the character and the pusher, since they share
        // one transform.
        if (is_npc_0_lm_switched())
            transform.Scale(get_npc_0_switch_lm_size(), get_npc_0_switch_lm_size());
        draw_cel_transformed(g, npc_lightmap, f.t, transform, npc->drawn_x() + ox, npc->drawn_y() + oy);
        if (pusher_walk != nullptr)
            draw_cel_transformed(g, npc_lightmap, f.t, transform, pusher_x + ox, pusher_y + oy);
        g->SetDrawMode(normal_mode);
    }

    // The line is drawn whenever its picture exists, even while fading out, so that aim_visibility
    // can fall back to 0 smoothly.
    if (!snapshot_mode && picture(aim_image) != nullptr)
    {
        const bool aiming =
            established && host().current_group() == play_group && !victory_started && !npc_arrived && end_stage <= 0;
        // Visibility is clamped to 0..1. It rises while the player may aim and falls at the same
        // rate otherwise.
        const float change = last_step * aim_fade_rate;
        aim_visibility = aiming ? std::min(1.0f, aim_visibility + change) : std::max(0.0f, aim_visibility - change);
        g->SetDrawMode(additive_mode);
        Kest::Image* image = picture(aim_image);
        const auto cel_height = static_cast<float>(image->GetCelHeight());
        const float ux = static_cast<float>(mouse_x - station_x);
        const float uy = static_cast<float>(mouse_y - station_y);
        // The pulse swings between 0.45 and 1, so alpha peaks at 165.75, which is 65% of 255,
        // times visibility.
        const float pulse = 0.45f + 0.55f * std::abs(std::sin(f.t * 0.005f));
        g->SetColor(Kest::Color(255, 255, 255, clamp_byte(aim_visibility * 165.75f * pulse)));
        Transform2D transform;
        transform.Reset();
        // The line's foot sits on the station and it reaches towards the pointer.
        transform.Translate(0.0f, -static_cast<float>(image->GetCelHeight() / 2));
        // Stretches the line along its length by the blocking factor, so it reaches no further
        // than the first brick in the way.
        transform.Scale(1.0f, aim_length_factor(cel_height));
        transform.RotateDeg(GetVectorAngle(ux, -uy) - 90.0f);
        draw_cel_transformed(g, aim_image, f.t, transform, static_cast<float>(station_x),
                             static_cast<float>(station_y));
        g->SetDrawMode(normal_mode);
    }

    // The arrival effect plays until its animation ends and ignores snapshot_mode. Its colour is
    // the frame tint scaled channel by channel by the player effect values.
    if (picture(arrival_image) != nullptr && !minigame_draw::animation_finished(arrival_image, f.t))
    {
        g->SetColor(Kest::Color(clamp_byte(get_player_npc_fx(0) * static_cast<float>(f.tr)),
                                clamp_byte(get_player_npc_fx(1) * static_cast<float>(f.tg)),
                                clamp_byte(get_player_npc_fx(2) * static_cast<float>(f.tb)),
                                clamp_byte(get_player_npc_fx(3) * 255.0f)));
        g->SetDrawMode(additive_mode);
        Transform2D identity;
        identity.Reset();
        // Under additive mode a second pass doubles the effect's brightness.
        const int passes = is_player_npc_fx_double() ? 2 : 1;
        for (int i = 0; i < passes; ++i)
            draw_cel_transformed(g, arrival_image, f.t, identity, static_cast<float>(station_x),
                                 static_cast<float>(station_y));
        // Restores the plain tint and normal mode for the draws that follow.
        g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
        g->SetDrawMode(normal_mode);
    }

    // The brick glows apply the same kind range checks as the bricks themselves. The station
    // brick's glow is included.
    if (!snapshot_mode && glows)
    {
        g->SetTintImages(true);
        g->SetDrawMode(additive_mode);
        g->SetColor(Kest::Color(255, 255, 255, clamp_byte(light * 255.0f)));
        for (const brick_kibu& brick : chain)
            if (brick.kind >= 0 && brick.kind < static_cast<int>(kinds.size()))
                draw_cel_transformed(g, kinds[static_cast<std::size_t>(brick.kind)].lightmap, f.t,
                                     scaled(brick.draw_scale), brick.x + ox, brick.y + oy);
        if (next_kind >= 0 && next_kind < static_cast<int>(kinds.size()))
            draw_cel_transformed(g, kinds[static_cast<std::size_t>(next_kind)].lightmap, f.t, scaled(station_scale),
                                 static_cast<float>(station_x) + ox, static_cast<float>(station_y) + oy);
        g->SetDrawMode(normal_mode);
        // Tinting ends here, leaving the graphics untinted for later draws.
        g->SetTintImages(false);
    }
}

// The environment lightmaps are drawn twice, once with false and once with true. The flying
// sprites, butterflies, scores and environment overlays fall between the two passes.
void game_field_kibu::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_enviro_lightmaps(g, f.ox, f.oy, false);
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    if (butterflies)
        butterflies->draw(g);
    draw_flying_scores(g);
    draw_enviro_overlays(g, f.ox, f.oy, false);
    draw_enviro_lightmaps(g, f.ox, f.oy, true);
}
