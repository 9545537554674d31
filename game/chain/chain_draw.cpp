// The chain board's frame. The layers keep one fixed order, from the previous level's picture at the back to
// the HUD in front; each layer leaves the context tinted with the time of day in normal mode, so the next
// one starts from the same state (the base's effect layers end untinted, so the frame tints again after
// them). Positions are pixels of the logical screen, offset by the frame's origin; alphas are 0..255.
//
// The draw also moves a few purely visual values forward (the part dissolve, the water rocking, the charm of
// characters, the Greed vortex), because they change per frame rather than per board update. The transition
// picture is the same draw in snapshot mode: white light, origin (-1, -1), no bricks and no stones.

#include "engine/timer.hpp"
#include "game/chain/chain_draw_local.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cmath>

using namespace chain_draw;

namespace
{

// The rows of a brick's highlight: a refilled brick's white glow, a bonus target's green, the hover's faint
// white.
constexpr int bonus_target_alpha = 170;
constexpr int hover_alpha = 30;
constexpr float glow_threshold = 0.00001f;

} // namespace

void game_field_chain::draw(Kest::Graphics* g)
{
    // A field refused at construction has no board to draw.
    if (g == nullptr || cells == nullptr || brick_kinds == nullptr || spec_kinds == nullptr || npc_kinds == nullptr)
        return;
    chain_draw_frame f;
    f.t = host().now();
    f.ti = static_cast<int>(f.t);
    f.in_play = host().current_group() == play_group;
    if (!f.in_play)
        stop_bonus_cursors();
    if (!snapshot_mode)
    {
        // A clock set back (the solved state simulates ahead and restores it) gives no time.
        f.frame_time = last_draw_time >= 0.0f && f.t > last_draw_time ? f.t - last_draw_time : 0.0f;
        last_draw_time = f.t;
        update_greed_bricks(f.frame_time);
    }
    if (snapshot_mode)
    {
        f.ox = -1;
        f.oy = -1;
    }
    else
    {
        f.ox = static_cast<int>(static_cast<float>(host().shake_dx()) + gui_establish_sx);
        f.oy = static_cast<int>(static_cast<float>(host().shake_dy()) + gui_establish_sy);
        const time_of_day_info& light = get_time_of_day_state();
        f.tr = clamp_byte(light.r * 255.0f);
        f.tg = clamp_byte(light.g * 255.0f);
        f.tb = clamp_byte(light.b * 255.0f);
    }
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    g->SetTintImages(true);
    g->SetColor(tint);

    if (!established && m_transition_image != nullptr)
        draw_transition_picture(g, f, m_transition_image.get());
    if (water != nullptr)
    {
        if (Kest::Image* image = picture(get_background()))
            water->set_cover_position(background_left(image, f), background_top(image, f));
        water->draw(g, snapshot_mode);
        g->SetTintImages(true);
        g->SetColor(tint);
    }
    draw_background(g, f);
    g->SetColor(tint);
    g->SetTintImages(true);
    draw_path_overlay(g, f);
    if (!snapshot_mode)
    {
        draw_enviro_overlays(g, f.ox, f.oy, true);
        g->SetTintImages(true);
        g->SetColor(tint);
    }
    draw_hint_marks(g, f);
    if (!snapshot_mode)
        draw_stones(g, f);
    if (!f.in_play)
    {
        for (int i = 0; i < cells->count; ++i)
        {
            brick_cm& cell = cells->data[i];
            cell.x = cell.base_x;
            cell.y = cell.base_y;
            if (cell.kind == 1)
                cell.alpha = 1.0f;
        }
    }
    if (!snapshot_mode)
        draw_cell_pass(g, f);
    g->SetColor(tint);
    draw_solved_decorations(g, f);
    draw_npcs(g, f);
    draw_player_npc_fx(g, f);
    draw_overlay_objects(g, f);

    g->SetTintImages(false);
    draw_inventory_fireflies(g);
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    if (!snapshot_mode)
    {
        draw_greed_bricks(g);
        draw_long_chain_lightmaps(g, f);
        draw_tod_lightmaps(g, f);
        draw_enviro_lightmaps(g, f.ox, f.oy, false);
    }
    draw_chain_links(g, f);
    if (!snapshot_mode)
    {
        if (butterflies != nullptr)
            butterflies->draw(g);
        draw_flying_scores(g);
        draw_enviro_overlays(g, f.ox, f.oy, false);
        draw_enviro_lightmaps(g, f.ox, f.oy, true);
        draw_meteors(g);
        if (!established && m_transition_overlay_image != nullptr)
        {
            g->SetTintImages(true);
            g->SetColor(tint);
            draw_transition_picture(g, f, m_transition_overlay_image.get());
        }
        draw_hud(g);
    }
    g->SetDrawMode(normal_mode);
    g->SetTintImages(false);
    g->SetColor(Kest::Color(255, 255, 255, 255));
}

void game_field_chain::render_snapshot(Kest::Image* image)
{
    if (image == nullptr)
        return;
    Kest::Graphics g(image);
    snapshot_mode = true;
    draw(&g);
    snapshot_mode = false;
}

void game_field_chain::render_snapshot_overlay(Kest::Image* image)
{
    draw_snapshot_overlays(image);
}

bool game_field_chain::is_on_path(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    for (std::size_t i = 0; i + 1 < path_cells.size(); i += 2)
    {
        if (path_cells[i] == x && path_cells[i + 1] == y)
            return true;
    }
    return false;
}

void game_field_chain::draw_transition_picture(Kest::Graphics* g, const chain_draw_frame& f, Kest::Image* picture)
{
    // A picture placed at a fraction of a pixel loses its left and right columns and its bottom row; the
    // strips repeat its second column, second-last column and second-last row over them, whole pixels each,
    // so no frame shows while it slides. The overlay takes the main picture's sizes.
    const Kest::Image& sizes = m_transition_image != nullptr ? *m_transition_image : *picture;
    const int w = sizes.GetWidth();
    const int h = sizes.GetHeight();
    const float left = static_cast<float>(f.ox) - establish_x;
    const float top = static_cast<float>(f.oy) - establish_y;
    const auto whole_left = static_cast<int>(left);
    const auto whole_top = static_cast<int>(top);
    // A whole-pixel position (the usual case) takes the plain blit, which is exact and much cheaper.
    if (static_cast<float>(whole_left) == left && static_cast<float>(whole_top) == top)
        g->DrawImage(picture, whole_left, whole_top);
    else
        g->DrawImageFloat(picture, left, top);
    g->DrawImageSub(picture, whole_left, whole_top, Kest::Rect(1, 0, 1, h));
    g->DrawImageSub(picture, static_cast<int>(static_cast<float>(f.ox + host().screen_width() - 1) - establish_x),
                    whole_top, Kest::Rect(w - 2, 0, 1, h));
    g->DrawImageSub(picture, whole_left,
                    static_cast<int>(static_cast<float>(f.oy + host().screen_height() - 1) - establish_y),
                    Kest::Rect(0, h - 2, w, 1));
}

int game_field_chain::background_left(const Kest::Image* image, const chain_draw_frame& f) const
{
    return host().screen_width() / 2 - image->GetCelWidth() / 2 + f.ox;
}

int game_field_chain::background_top(const Kest::Image* image, const chain_draw_frame& f) const
{
    return host().screen_height() / 2 - image->GetCelHeight() / 2 + f.oy;
}

void game_field_chain::draw_background(Kest::Graphics* g, const chain_draw_frame& f)
{
    const res_handle background = get_background();
    Kest::Image* image = picture(background);
    if (image == nullptr)
        return;
    const int cel = cel_at(background, f.t);
    const int left = background_left(image, f);
    const int top = background_top(image, f);
    g->DrawCelIndex(image, left, top, cel);
    // The picture made from this draw is later shown shifted by its origin: the second copy fills the
    // pixel that the shift would leave bare.
    if (snapshot_mode)
        g->DrawCelIndex(image, left + 1, top + 1, cel);
}

void game_field_chain::draw_path_steps(Kest::Graphics* g, const chain_draw_frame& f, const std::vector<int>& steps,
                                       const std::vector<int>& cels, const std::vector<float>& angles, float alpha)
{
    Kest::Image* image = picture(predef_path_image);
    const int shown = static_cast<int>(alpha * 254.0f) & 0xFF;
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, shown));
    const std::size_t count = std::min({steps.size() / 2, cels.size(), angles.size()});
    for (std::size_t i = 0; i < count; ++i)
    {
        const int x = steps[2 * i];
        const int y = steps[2 * i + 1];
        if (x < 0 || y < 0 || x >= width || y >= height)
            continue;
        const brick_cm& cell = cells->data[x + width * y];
        if (cell.disabled != 0 && !predef_path_render_on_disabled)
            continue;
        draw_cel_transformed(g, image, scaled_rotated(1.0f, 1.0f, radians(angles[i])), cels[i],
                             cell.base_x + static_cast<float>(f.ox), cell.base_y + static_cast<float>(f.oy));
    }
}

void game_field_chain::draw_path_overlay(Kest::Graphics* g, const chain_draw_frame& f)
{
    if (autoplay || picture(predef_path_image) == nullptr)
        return;
    draw_path_steps(g, f, old_path_cells, old_path_cels, old_path_angles, old_path_alpha);
    draw_path_steps(g, f, path_cells, path_cels, path_angles, path_alpha);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
}

void game_field_chain::draw_hint_marks(Kest::Graphics* g, const chain_draw_frame& f)
{
    Kest::Image* image = picture(autohint_image);
    if (autoplay || image == nullptr || hint_chains.head == nullptr || hint_chains.head->value == nullptr)
        return;
    const int_list& hint = *hint_chains.head->value;
    g->SetDrawMode(additive_mode);
    g->SetTintImages(true);
    for (int k = 0; 2 * k + 1 < hint.count; ++k)
    {
        const int x = hint.data[2 * k];
        const int y = hint.data[2 * k + 1];
        if (x < 0 || y < 0 || x >= width || y >= height)
            continue;
        const brick_cm& cell = cells->data[x + width * y];
        const float pulse = std::fabs(std::sin(f.t * autohint_speed + static_cast<float>(k) * autohint_phase_shift));
        g->SetColor(Kest::Color(255, 255, 255, clamp_byte(autohint_alpha * 255.0f * pulse)));
        g->DrawCelIndex(image, static_cast<int>(cell.base_x + static_cast<float>(f.ox - image->GetCelWidth() / 2)),
                        static_cast<int>(cell.base_y + static_cast<float>(f.oy - image->GetCelHeight() / 2)), 0);
    }
    g->SetDrawMode(normal_mode);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
}

void game_field_chain::draw_stones(Kest::Graphics* g, const chain_draw_frame& f)
{
    Kest::Image* stone = picture(stone_image);
    Kest::Image* lock = picture(chained_image);
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    for (int i = 0; i < cells->count; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone == 0)
            continue;
        const float x = cell.x + static_cast<float>(f.ox);
        const float y = cell.y + static_cast<float>(f.oy);
        if (stone != nullptr)
        {
            g->SetColor(tint);
            draw_cel_centred(g, stone, cel_at(stone_image, f.t), x, y);
        }
        // The lock moves with the cell's bounce; the stone under it stays put.
        if (cell.chain_lock >= 1 && lock != nullptr)
            draw_cel_centred(g, lock, cell.chain_lock - 1, x + cell.bounce_dx * cell.effect_level,
                             y + cell.bounce_dy * cell.effect_level);
    }
}

void game_field_chain::draw_special_object(Kest::Graphics* g, const chain_draw_frame& f, const brick_cm& cell,
                                           const spec_info_cm& kind, bool flash)
{
    const res_handle handle = cell.spec_activated != 0 ? kind.image_act : kind.image;
    Kest::Image* image = picture(handle);
    if (image == nullptr)
        return;
    g->SetTintImages(true);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    const Transform2D transform = scaled_rotated(cell.scale_x, cell.scale_y, radians(cell.angle));
    const int cel = cel_at(handle, f.t);
    const float x = cell.x + static_cast<float>(f.ox + kind.image_sx);
    const float y = cell.y + static_cast<float>(f.oy + kind.image_sy);
    draw_cel_transformed(g, image, transform, cel, x, y);
    if (!flash)
        return;
    // The flash's alpha is the sine times the key as it stands (no factor 255): only its positive half shows.
    g->SetDrawMode(additive_mode);
    g->SetColor(
        Kest::Color(255, 255, 255, clamp_byte(std::sin(f.t * exit_point_flash_speed) * exit_point_flash_alpha)));
    draw_cel_transformed(g, image, transform, cel, x, y);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    g->SetDrawMode(normal_mode);
}

void game_field_chain::draw_brick(Kest::Graphics* g, const chain_draw_frame& f, const brick_cm& cell,
                                  Kest::Image* image, const Transform2D& transform, float x, float y)
{
    const int alpha = clamp_byte(cell.alpha * 255.0f);
    g->SetColor(Kest::Color(f.tr, f.tg, f.tb, alpha));
    draw_whole_transformed(g, image, transform, x, y);
    if (cell.long_chain_glow > glow_threshold)
    {
        g->SetDrawMode(additive_mode);
        g->SetColor(Kest::Color(long_chain_r, long_chain_g, long_chain_b, clamp_byte(cell.long_chain_glow * 255.0f)));
        draw_whole_transformed(g, image, transform, x, y);
        g->SetDrawMode(normal_mode);
        g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
    }
    if (cell.hovered == 0 && cell.overbright_on == 0 && cell.bonus_target == 0)
        return;
    g->SetDrawMode(additive_mode);
    Kest::Color highlight(255, 255, 255, hover_alpha);
    if (cell.overbright_on != 0)
        highlight = Kest::Color(255, 255, 255, clamp_byte(cell.alpha * cell.overbright * 255.0f));
    else if (cell.bonus_target != 0)
        highlight = Kest::Color(0, 255, 0, bonus_target_alpha);
    g->SetColor(highlight);
    draw_whole_transformed(g, image, transform, x, y);
    Kest::Image* mark = picture(autohint_image);
    if (cell.bonus_target != 0 && mark != nullptr)
        g->DrawImage(mark, static_cast<int>(cell.base_x) + f.ox - mark->GetWidth() / 2,
                     static_cast<int>(cell.base_y) + f.oy - mark->GetHeight() / 2);
    g->SetDrawMode(normal_mode);
}

void game_field_chain::draw_cell_pass(Kest::Graphics* g, const chain_draw_frame& f)
{
    Kest::Image* lock = picture(chained_image);
    const float rock_time = water_rocking_speed * static_cast<float>(f.ti);
    // Milliseconds of the engine timer's last step, in clock units.
    const float dissolve_step = GetTimeDelta() / 10.0f * brick_part_dis_alpha_speed;
    for (int i = 0; i < cells->count; ++i)
    {
        brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.stone != 0 || f.ti < cell.show_from)
            continue;
        // The update rewrites x and y every frame, so the rocking offset never adds up.
        if (water_rocking && cell.kind >= 2 && !is_on_path(i % width, i / width))
        {
            cell.x += std::sin(cell.rock_phase_x + rock_time) * cell.rock_dx;
            cell.y += std::cos(cell.rock_phase_y + rock_time) * cell.rock_dy;
        }
        if (cell.part_dissolve != 0 && cell.part_dissolve_alpha > 0.0f)
            cell.part_dissolve_alpha = std::max(0.0f, cell.part_dissolve_alpha - dissolve_step);
        else if (cell.part_dissolve == 0 && cell.part_dissolve_alpha < 1.0f)
            cell.part_dissolve_alpha = std::min(1.0f, cell.part_dissolve_alpha + dissolve_step);
        cell.alpha *= cell.part_dissolve_alpha;

        const float x = cell.x + static_cast<float>(f.ox) + cell.bounce_dx * cell.effect_level;
        const float y = cell.y + static_cast<float>(f.oy) + cell.bounce_dy * cell.effect_level;
        Transform2D transform;
        transform.Reset();
        if (carries_bonus(bonuses, cell))
        {
            // A bonus brick shows the bonus's picture instead of its own.
            const res_handle handle = bonuses->data[cell.bonus].image_2;
            g->SetColor(Kest::Color(f.tr, f.tg, f.tb, clamp_byte(cell.alpha * 255.0f)));
            transform = scaled_rotated(cell.scale_x, cell.scale_y, radians(cell.bonus_angle));
            if (Kest::Image* image = picture(handle))
                draw_cel_transformed(g, image, transform, cel_at(handle, f.t), x, y);
        }
        else
        {
            if (cell.kind == 0 && cell.spec_item >= 0 && cell.spec_item < spec_kinds->count &&
                !spec_kinds->data[cell.spec_item].overlay)
            {
                const spec_info_cm& kind = spec_kinds->data[cell.spec_item];
                const bool flash = exit_open && kind.type == 1 && i == exit_x + width * exit_y;
                draw_special_object(g, f, cell, kind, flash);
            }
            else if (cell.kind >= 2 && cell.kind < brick_kinds->count)
            {
                if (Kest::Image* image = picture(brick_kinds->data[cell.kind].image))
                {
                    transform = scaled_rotated(cell.scale_x, cell.scale_y, radians(cell.angle));
                    draw_brick(g, f, cell, image, transform, x, y);
                }
            }
            g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
        }
        if (cell.chain_lock >= 1 && lock != nullptr)
        {
            g->SetColor(Kest::Color(f.tr, f.tg, f.tb, clamp_byte(cell.alpha * 255.0f)));
            draw_cel_transformed(g, lock, transform, cell.chain_lock - 1, x, y);
            g->SetColor(Kest::Color(f.tr, f.tg, f.tb, 255));
        }
    }
}

void game_field_chain::draw_solved_decorations(Kest::Graphics* g, const chain_draw_frame& f)
{
    for (const enviro_lm& decoration : solved_decorations)
    {
        if (Kest::Image* image = picture(decoration.image_0))
            draw_cel_centred(g, image, cel_at(decoration.image_0, f.t), decoration.x + static_cast<float>(f.ox),
                             decoration.y + static_cast<float>(f.oy));
    }
}
