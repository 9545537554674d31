// The chain board's layers above the bricks: the characters standing on cells (shadow, charm and the picture
// of their animation state), the player character's effect picture, the special objects drawn over the
// characters, the additive lightmaps of long chains and of the time of day, and the links of the chain being
// dragged. The frame's origin, tint and clock come from the board's draw.

#include "game/chain/chain_draw_local.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>

using namespace chain_draw;

namespace
{

constexpr float charm_visible = 0.01f;
constexpr float glow_threshold = 0.00001f;
constexpr float lightmap_threshold = 0.01f;
constexpr int player_fx_glow_alpha = 128;

enum npc_animation
{
    idle_animation = 1,
    walk_animation = 2,
    cast_animation = 3,
    special_animation = 4,
};

// Cel `cel` of the picture turned by angle (radians) about its centre, which lies on (x, y).
void draw_cel_rotated(Kest::Graphics* g, Kest::Image* image, int cel, float x, float y, float angle)
{
    if (cel < 0 || cel >= cel_count(*image))
        return;
    const Kest::Rect source = image->GetCelRect(cel);
    g->DrawImageRotatedFloat(image, x - static_cast<float>(image->GetCelWidth() / 2),
                             y - static_cast<float>(image->GetCelHeight() / 2), angle, &source);
}

} // namespace

void game_field_chain::advance_charm(brick_cm& cell, float frame_time)
{
    if (cell.kind != 1 || cell.npc < 0 || cell.npc >= npc_kinds->count)
        return;
    const float step = frame_time * npc_charming_speed;
    if (cell.charming != 0)
    {
        if (cell.charm < 1.0f)
            cell.charm = std::min(1.0f, cell.charm + step);
        if (host().now() - cell.charm_time < npc_kinds->data[cell.npc].charmed_delay)
            cell.charm = 0.0f;
    }
    else if (cell.charm > 0.0f)
    {
        cell.charm = std::max(0.0f, cell.charm - step);
    }
}

// The picture a character shows in its animation state and its cel; a cast that has played out ends here.
res_handle game_field_chain::npc_picture(brick_cm& cell, const npc_info_cm& kind, const chain_draw_frame& f, int& cel)
{
    cel = 0;
    switch (cell.npc_anim)
    {
    case idle_animation:
    {
        if (cell.npc_idle_index < 0 || cell.npc_idle_index >= kind.idle_images.count)
            return nullptr;
        const res_handle idle = kind.idle_images.data[cell.npc_idle_index];
        if (idle != nullptr)
            cel = cel_at(idle, f.t);
        return idle;
    }
    case walk_animation:
    case cast_animation:
    {
        const res_handle moving = cell.npc_anim == walk_animation ? kind.image_walk : kind.image_cast;
        if (moving != nullptr && f.in_play)
            cel = cel_at(moving, f.t);
        return moving;
    }
    case special_animation:
    {
        if (kind.spec_anims == nullptr || kind.spec_anim_index < 0 || kind.spec_anim_index >= kind.spec_anims->count)
            return nullptr;
        const res_handle special = kind.spec_anims->data[kind.spec_anim_index].image;
        if (special == nullptr)
            return nullptr;
        // Out of play the animation waits at its first cel.
        if (frame_anim* animation = special->value.animation.get(); animation != nullptr && !f.in_play)
            animation->restart(f.t);
        cel = cel_at(special, f.t);
        return special;
    }
    default:
        if (kind.image != nullptr)
            cel = cel_at(kind.image, f.t);
        return kind.image;
    }
}

void game_field_chain::draw_npcs(Kest::Graphics* g, const chain_draw_frame& f)
{
    g->SetTintImages(true);
    for (int i = 0; i < cells->count; ++i)
    {
        brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone != 0 || carries_bonus(bonuses, cell) || cell.kind != 1)
            continue;
        const Kest::Color own(f.tr, f.tg, f.tb, clamp_byte(cell.alpha * 255.0f));
        g->SetColor(own);
        // The next level shows the player's character walking in: the picture leaves it out.
        if ((snapshot_mode && cell.npc == player_npc_id) || cell.npc < 0 || cell.npc >= npc_kinds->count)
            continue;
        const npc_info_cm& kind = npc_kinds->data[cell.npc];
        advance_charm(cell, f.frame_time);
        const float angle = radians(cell.npc_angle + kind.add_angle);
        const float x = cell.x + static_cast<float>(f.ox) + cell.bounce_dx * cell.effect_level;
        const float y = cell.y + static_cast<float>(f.oy) + cell.bounce_dy * cell.effect_level;

        if (Kest::Image* shadow = picture(kind.image_shadow))
        {
            if (cell.charm_fades_shadow != 0 && cell.charm > charm_visible)
                g->SetColor(Kest::Color(f.tr, f.tg, f.tb, clamp_byte((1.0f - cell.charm) * 255.0f)));
            draw_cel_rotated(g, shadow, cel_at(kind.image_shadow, f.t), x, y, angle);
            g->SetColor(own);
        }

        if (cell.charm > charm_visible)
        {
            // The charmed picture fades in over the plain one, both shrinking; without both pictures the
            // character is not drawn while charmed.
            Kest::Image* plain = picture(kind.image);
            Kest::Image* charmed = picture(kind.image_charmed);
            if (plain != nullptr && charmed != nullptr)
            {
                const float scale = 1.0f - cell.charm * kind.charmed_scale;
                const Transform2D transform = scaled_rotated(scale, scale, angle);
                const auto px = static_cast<float>(static_cast<int>(x));
                const auto py = static_cast<float>(static_cast<int>(y));
                draw_cel_transformed(g, plain, transform, cel_at(kind.image, f.t), px, py);
                g->SetColor(Kest::Color(f.tr, f.tg, f.tb, clamp_byte(cell.charm * 255.0f)));
                draw_cel_transformed(g, charmed, transform, cel_at(kind.image_charmed, f.t), px, py);
                g->SetColor(own);
            }
        }
        else
        {
            int cel = 0;
            const res_handle shown = npc_picture(cell, kind, f, cel);
            if (Kest::Image* image = picture(shown))
                draw_cel_rotated(g, image, cel, x, y, angle);
            if (cell.npc_anim == cast_animation && shown != nullptr && shown->value.animation != nullptr &&
                shown->value.animation->is_finished(f.t))
                cell.npc_anim = 0;
        }
        g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    }
}

void game_field_chain::draw_player_npc_fx(Kest::Graphics* g, const chain_draw_frame& f)
{
    const res_handle fx = get_player_npc_fx_image();
    Kest::Image* image = picture(fx);
    if (image == nullptr || (fx->value.animation != nullptr && fx->value.animation->is_finished(f.t)))
        return;
    int px = 0;
    int py = 0;
    if (!get_npc_position(get_player_npc_id(), &px, &py))
        return;
    const int red = clamp_byte(get_player_npc_fx(0) * static_cast<float>(f.tr));
    const int green = clamp_byte(get_player_npc_fx(1) * static_cast<float>(f.tg));
    const int blue = clamp_byte(get_player_npc_fx(2) * static_cast<float>(f.tb));
    Transform2D identity;
    identity.Reset();
    const int cel = cel_at(fx, f.t);
    // Board position, without the frame's origin.
    g->SetDrawMode(normal_mode);
    g->SetColor(Kest::Color(red, green, blue, 255));
    draw_cel_transformed(g, image, identity, cel, static_cast<float>(px), static_cast<float>(py));
    g->SetDrawMode(additive_mode);
    g->SetColor(Kest::Color(red, green, blue, player_fx_glow_alpha));
    draw_cel_transformed(g, image, identity, cel, static_cast<float>(px), static_cast<float>(py));
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    g->SetDrawMode(normal_mode);
}

void game_field_chain::draw_overlay_objects(Kest::Graphics* g, const chain_draw_frame& f)
{
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone != 0 || carries_bonus(bonuses, cell) || cell.kind != 0 ||
            cell.spec_item < 0 || cell.spec_item >= spec_kinds->count)
            continue;
        const spec_info_cm& kind = spec_kinds->data[cell.spec_item];
        if (kind.overlay)
            draw_special_object(g, f, cell, kind, false);
    }
}

void game_field_chain::draw_long_chain_lightmaps(Kest::Graphics* g, const chain_draw_frame& f)
{
    Kest::Image* image = picture(long_chain_lightmap_image);
    if (image == nullptr)
        return;
    g->SetTintImages(true);
    g->SetDrawMode(additive_mode);
    const float spin = long_chain_lightmap_rotation_speed * static_cast<float>(f.ti);
    // Every cell, disabled ones too: a glow fades out where its brick has gone.
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.long_chain_glow < glow_threshold || cell.bonus >= 0)
            continue;
        g->SetColor(Kest::Color(long_chain_r, long_chain_g, long_chain_b,
                                clamp_byte(cell.long_chain_glow * 255.0f * long_chain_lightmap_alpha)));
        draw_whole_transformed(g, image, scaled_rotated(cell.scale_x, cell.scale_y, radians(cell.angle) + spin),
                               cell.x + static_cast<float>(f.ox) + cell.bounce_dx * cell.effect_level,
                               cell.y + static_cast<float>(f.oy) + cell.bounce_dy * cell.effect_level);
    }
    g->SetDrawMode(normal_mode);
    g->SetTintImages(false);
}

void game_field_chain::draw_tod_lightmaps(Kest::Graphics* g, const chain_draw_frame& f)
{
    const float strength = get_time_of_day_state().lightmaps_alpha;
    if (!(strength > lightmap_threshold))
        return;
    g->SetTintImages(true);
    g->SetDrawMode(additive_mode);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    const Kest::Color light(255, 255, 255, clamp_byte(strength * 255.0f));
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone != 0 || cell.bonus >= 0 || cell.kind < 0 ||
            cell.kind >= brick_kinds->count)
            continue;
        Kest::Image* image = picture(brick_kinds->data[cell.kind].lightmap_image);
        if (image == nullptr)
            continue;
        g->SetColor(light);
        Transform2D transform = scaled_rotated(cell.scale_x, cell.scale_y, radians(cell.angle));
        // The player's character may carry a larger light (switched at the level's start or at victory).
        if (cell.kind == 1 && cell.npc == player_npc_id && is_npc_0_lm_switched())
            transform.Scale(get_npc_0_switch_lm_size(), get_npc_0_switch_lm_size());
        draw_whole_transformed(g, image, transform,
                               cell.x + static_cast<float>(f.ox) + cell.bounce_dx * cell.effect_level,
                               cell.y + static_cast<float>(f.oy) + cell.bounce_dy * cell.effect_level);
    }
    g->SetDrawMode(normal_mode);
    g->SetTintImages(false);
}

void game_field_chain::draw_chain_links(Kest::Graphics* g, const chain_draw_frame& f)
{
    Kest::Image* image = picture(link_image);
    if (image == nullptr)
        return;
    // Untinted: links keep their own colours. Cel d points towards direction d; a last cell (direction 6)
    // gets a link only from a picture with a seventh cel.
    g->SetTintImages(false);
    const int links = cel_count(*image);
    const int half_w = image->GetCelWidth() / 2;
    const int half_h = image->GetCelHeight() / 2;
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.in_chain == 0 || cell.link_dir < 0 || cell.link_dir >= links)
            continue;
        g->DrawCelIndex(image, static_cast<int>(cell.base_x - static_cast<float>(half_w - f.ox)),
                        static_cast<int>(cell.base_y - static_cast<float>(half_h - f.oy)), cell.link_dir);
    }
}
