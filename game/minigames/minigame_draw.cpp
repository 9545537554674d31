// The frame's draw: the previous level's picture sliding out, water, background, the mode's board, the
// characters, the player's effect and the lightmaps, then the shared overlays and the HUD in front. Every
// step leaves the context in normal mode; steps that change the tint set it back. A transition picture is
// the same draw in white light, without the player's body, ending after the lightmaps.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::animation_finished;
using minigame_draw::cel_at;
using minigame_draw::clamp_byte;
using minigame_draw::draw_cel_rotated;
using minigame_draw::draw_cel_transformed;
using minigame_draw::normal_mode;
using minigame_draw::picture;

// Lightmap alpha at or below this skips the character lightmaps.
constexpr float lightmap_visible = 0.01f;
const Kest::Color white(255, 255, 255, 255);

} // namespace

void game_field_minigame::draw(Kest::Graphics* g)
{
    // A null context draws nothing.
    if (g == nullptr)
        return;
    minigame_draw_frame f;
    f.t = host().now();
    // Outside the play group the characters are halted for this frame.
    if (host().current_group() != play_group)
        halt_npcs();
    // Shake and board offset together shift the background, board and characters.
    f.ox = trunc_to_int(static_cast<float>(host().shake_dx()) + board_x);
    f.oy = trunc_to_int(static_cast<float>(host().shake_dy()) + board_y);
    // In snapshot mode the frame keeps its own initial tint instead of the time-of-day light.
    if (!snapshot_mode)
    {
        const time_of_day_info& light = get_time_of_day_state();
        f.tr = clamp_byte(light.r * 255.0f);
        f.tg = clamp_byte(light.g * 255.0f);
        f.tb = clamp_byte(light.b * 255.0f);
    }
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    g->SetTintImages(true);
    g->SetColor(tint);

    // The background is centred on the screen, shifted with the board; it covers the water.
    Kest::Image* background = picture(get_background());
    // Centred by its size, then shifted: an 800-wide screen with a 1024-wide background puts it at
    // -112 plus the offset.
    const int background_x = background != nullptr ? (host().screen_width() - background->GetWidth()) / 2 + f.ox : 0;
    const int background_y = background != nullptr ? (host().screen_height() - background->GetHeight()) / 2 + f.oy : 0;
    // Before establishing, the transition picture is drawn first, under everything else.
    if (!established && m_transition_image != nullptr)
        draw_transition(g, m_transition_image.get());
    if (water)
    {
        // The transition picture shows the water in white light too.
        if (snapshot_mode)
            water->set_color(255, 255, 255, 255);
        // The water's cover follows the background's corner.
        water->set_cover_position(background_x, background_y);
        water->draw(g, snapshot_mode);
        if (snapshot_mode)
        {
            // After a snapshot draw the water gets the time-of-day colour back for the normal
            // frames.
            const time_of_day_info& light = get_time_of_day_state();
            water->set_color(clamp_byte(light.r * 255.0f), clamp_byte(light.g * 255.0f), clamp_byte(light.b * 255.0f),
                             255);
        }
        // The water draw may change the tint, so it is set again.
        g->SetTintImages(true);
        g->SetColor(tint);
    }
    if (background != nullptr)
        g->DrawImage(background, background_x, background_y);
    draw_board(g, f);
    // The board may leave any mode or tint; the characters are drawn in normal mode with the
    // frame's tint.
    g->SetDrawMode(normal_mode);
    g->SetTintImages(true);
    g->SetColor(tint);
    draw_npcs(g, f);
    if (setup.draws_player_npc_fx)
        draw_npc_fx(g, f);
    draw_npc_lightmaps(g, f);
    g->SetDrawMode(normal_mode);
    // A snapshot leaves out the overlays, the transition overlay and the HUD.
    if (!snapshot_mode)
    {
        draw_overlays(g, f);
        if (!established && m_transition_overlay_image != nullptr)
        {
            g->SetTintImages(true);
            g->SetColor(tint);
            draw_transition(g, m_transition_overlay_image.get());
        }
        g->SetDrawMode(normal_mode);
        g->SetTintImages(false);
        g->SetColor(white);
        // The HUD is drawn untinted, in white.
        draw_hud(g);
    }
    g->SetDrawMode(normal_mode);
    g->SetTintImages(false);
    g->SetColor(white);
}

void game_field_minigame::draw_transition(Kest::Graphics* g, Kest::Image* picture)
{
    // Placed at a fraction of a pixel the picture loses its edge columns and its bottom row; one-pixel strips
    // of its second, second-last column and second-last row cover them. The overlay takes the main
    // picture's sizes and place.
    const Kest::Image& sizes = m_transition_image != nullptr ? *m_transition_image : *picture;
    const int w = sizes.GetWidth();
    const int h = sizes.GetHeight();
    // Centred on the screen, shifted by the board offset and the shake, minus the establishing
    // shift: an 800-wide screen and an 801-wide picture give a left edge at -0.5 plus the offsets,
    // which takes the float draw.
    const float left = static_cast<float>(host().screen_width() - w) / 2.0f + board_x - establish_sx +
                       static_cast<float>(host().shake_dx());
    const float top = static_cast<float>(host().screen_height() - h) / 2.0f + board_y - establish_sy +
                      static_cast<float>(host().shake_dy());
    const int whole_left = trunc_to_int(left);
    const int whole_top = trunc_to_int(top);
    if (static_cast<float>(whole_left) == left && static_cast<float>(whole_top) == top)
        g->DrawImage(picture, whole_left, whole_top);
    else
        g->DrawImageFloat(picture, left, top);
    // The strips are drawn at the whole-pixel corner whichever draw was used.
    g->DrawImageSub(picture, whole_left, whole_top, Kest::Rect(1, 0, 1, h));
    g->DrawImageSub(picture, whole_left + w - 1, whole_top, Kest::Rect(w - 2, 0, 1, h));
    g->DrawImageSub(picture, whole_left, whole_top + h - 1, Kest::Rect(0, h - 2, w, 1));
}

void game_field_minigame::draw_exit_image(Kest::Graphics* g, const minigame_draw_frame& f)
{
    // Once the character has arrived the exit image is no longer drawn.
    if (npc_arrived)
        return;
    Kest::Image* image = picture(exit_image);
    if (image == nullptr)
        return;
    const Kest::Rect source = image->GetCelRect(cel_at(exit_image, f.t));
    // The current cel is centred on the exit point using the cel's size, not the whole image's.
    g->DrawImageFloatSub(image, static_cast<float>(exit_x + f.ox - image->GetCelWidth() / 2),
                         static_cast<float>(exit_y + f.oy - image->GetCelHeight() / 2), source);
}

void game_field_minigame::draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f)
{
    for (minigame_npc& npc : npcs)
    {
        const minigame_npc_kind* kind = npc_kind_of(npc);
        // The next level shows the player's character walking in: the picture leaves its body out.
        if (kind == nullptr || (snapshot_mode && (!list_mode() || is_player(npc))))
            continue;
        const float x = npc.drawn_x() + static_cast<float>(f.ox);
        const float y = npc.drawn_y() + static_cast<float>(f.oy);
        const float angle = DegreesToRadians(npc.angle + kind->add_angle);
        // The shadow goes under the body at the same point and angle.
        draw_cel_rotated(g, kind->image_shadow, f.t, x, y, angle);
        res_handle shown = kind->image;
        switch (npc.state)
        {
        case minigame_npc::idle:
            // An idle index outside the kind's idle pictures leaves no picture, and the standing
            // one is drawn instead.
            if (npc.idle_index >= 0 && npc.idle_index < static_cast<int>(kind->idle_images.size()))
                shown = kind->idle_images[static_cast<std::size_t>(npc.idle_index)];
            else
                shown = nullptr;
            break;
        case minigame_npc::walking:
            shown = kind->image_walk;
            break;
        case minigame_npc::casting:
            shown = kind->image_cast;
            break;
        default:
            break;
        }
        // A state without its picture shows the standing one.
        draw_cel_rotated(g, picture(shown) != nullptr ? shown : kind->image, f.t, x, y, angle);
        // Idling and casting end with their animation.
        if ((npc.state == minigame_npc::idle || npc.state == minigame_npc::casting) && animation_finished(shown, f.t))
            npc.state = minigame_npc::standing;
    }
}

void game_field_minigame::draw_npc_fx(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const res_handle effect = get_player_npc_fx_image();
    int x = 0;
    int y = 0;
    // Nothing is drawn without an effect picture, after its animation has finished, or when the
    // player's position is unknown.
    if (effect == nullptr || picture(effect) == nullptr || animation_finished(effect, f.t) ||
        !get_npc_position(get_player_npc_id(), &x, &y))
        return;
    g->SetDrawMode(additive_mode);
    // The effect's first three factors scale the frame's tint and the fourth scales full alpha.
    g->SetColor(Kest::Color(clamp_byte(get_player_npc_fx(0) * static_cast<float>(f.tr)),
                            clamp_byte(get_player_npc_fx(1) * static_cast<float>(f.tg)),
                            clamp_byte(get_player_npc_fx(2) * static_cast<float>(f.tb)),
                            clamp_byte(get_player_npc_fx(3) * 255.0f)));
    Transform2D identity;
    identity.Reset();
    // The double effect draws the same cel twice in additive mode, adding its light twice.
    const int passes = is_player_npc_fx_double() ? 2 : 1;
    for (int i = 0; i < passes; ++i)
        draw_cel_transformed(g, effect, f.t, identity, static_cast<float>(x), static_cast<float>(y));
    g->SetDrawMode(normal_mode);
    // The frame's tint is restored for the drawing that follows.
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
}

void game_field_minigame::draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const float alpha = get_time_of_day_state().lightmaps_alpha;
    // Skipped when the light is faint, without a lightmap picture, or in a list-mode snapshot.
    if (!(alpha > lightmap_visible) || picture(npc_lightmap) == nullptr || (list_mode() && snapshot_mode))
        return;
    g->SetDrawMode(additive_mode);
    g->SetColor(Kest::Color(255, 255, 255, clamp_byte(alpha * 255.0f)));
    for (std::size_t i = 0; i < npcs.size(); ++i)
    {
        const minigame_npc& npc = npcs[i];
        // The single character's switch is its own; in a list it belongs to the record at the player's index.
        const bool switched = is_npc_0_lm_switched() && (!list_mode() || static_cast<int>(i) == player_npc_id);
        Transform2D transform;
        transform.Reset();
        if (switched)
            transform.Scale(get_npc_0_switch_lm_size(), get_npc_0_switch_lm_size());
        const minigame_npc_kind* kind = npc_kind_of(npc);
        // With lightmap_less_add_angle set, the kind's added angle is taken off the character's
        // angle.
        const float turn = setup.lightmap_less_add_angle && kind != nullptr ? kind->add_angle : 0.0f;
        transform.RotateRad(DegreesToRadians(npc.angle - turn));
        draw_cel_transformed(g, npc_lightmap, f.t, transform, npc.drawn_x() + static_cast<float>(f.ox),
                             npc.drawn_y() + static_cast<float>(f.oy));
    }
    g->SetDrawMode(normal_mode);
}

void game_field_minigame::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    if (butterflies)
        butterflies->draw(g);
    // The environment lightmaps are drawn twice: with false before the scores and overlays, and
    // with true after them.
    draw_enviro_lightmaps(g, f.ox, f.oy, false);
    draw_flying_scores(g);
    draw_enviro_overlays(g, f.ox, f.oy, false);
    draw_enviro_lightmaps(g, f.ox, f.oy, true);
}

void game_field_minigame::render_snapshot(Kest::Image* image)
{
    if (image == nullptr)
        return;
    Kest::Graphics g(image);
    // The clip rectangle covers the whole image only when setup asks for it.
    if (setup.snapshot_clip)
        g.SetClipRect(0, 0, image->GetWidth(), image->GetHeight());
    // snapshot_mode is on only for this one draw into the image.
    snapshot_mode = true;
    draw(&g);
    snapshot_mode = false;
}

void game_field_minigame::render_snapshot_overlay(Kest::Image* image)
{
    // The overlay picture is left entirely to draw_snapshot_overlays.
    draw_snapshot_overlays(image);
}
