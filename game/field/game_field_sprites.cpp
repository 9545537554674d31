// Flying sprites: pictures that wait out a delay, then scale, fade, turn and (charge sprites) fly to a target
// over their duration. A charge sprite drags a copy of the common trail behind it and charges its bonus when
// it arrives; the victory tests of the modes wait until the list is empty. Times are clock units, positions
// screen pixels.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr float hidden_progress = 0.00001f;

bool has_picture(res_handle image)
{
    return image != nullptr && image->value.image != nullptr;
}

} // namespace

void game_field::init_flying_sprites(config_handle* common)
{
    if (common == nullptr)
        return;
    m_fs_img_time = common->get_int("root/m_fs_img_time");
    const char* tail = common->get_string("root/fsi_tail_ps");
    m_fsi_tail_ps = tail != nullptr ? m_host->find_particle_system(tail) : nullptr;
}

void game_field::init_screen_flash(config_handle* common)
{
    if (common != nullptr)
        m_scr_flash_time = common->get_int("root/m_scr_flash_time");
}

void game_field::start_flying_sprite(res_handle image, int x, int y, float start_scale, float end_scale,
                                     float start_alpha, float end_alpha, int duration, int delay, float angle,
                                     bool additive, bool hide_until_moving)
{
    if (image == nullptr)
        return;
    flying_sprite& sprite = m_flying_sprites.emplace_back();
    sprite.image = image;
    sprite.end_x = x;
    sprite.end_y = y;
    sprite.start_time = static_cast<int>(m_host->now() + static_cast<float>(delay));
    sprite.duration = duration < 0 ? m_fs_img_time : duration;
    sprite.start_scale = start_scale;
    sprite.end_scale = end_scale;
    sprite.start_alpha = start_alpha;
    sprite.end_alpha = end_alpha;
    sprite.angle = angle;
    sprite.additive = additive;
    sprite.hide_until_moving = hide_until_moving;
}

void game_field::start_charge_sprite(res_handle image, int end_x, int end_y, int start_x, int start_y,
                                     float start_scale, float end_scale, float start_alpha, float end_alpha, int speed,
                                     int delay, float angle, bool additive, bool hide_until_moving, float charge,
                                     int bonus)
{
    if (image == nullptr)
    {
        // Nothing to fly: the charge arrives at once rather than being lost.
        if (charge >= 0.0f && bonus >= 0)
            charge_bonus(charge, bonus);
        return;
    }
    int duration = speed;
    if (start_x >= 0 && start_y >= 0)
    {
        const double dx = end_x - start_x;
        const double dy = end_y - start_y;
        duration = speed > 0 ? static_cast<int>(std::sqrt(dx * dx + dy * dy) / speed) : 1;
    }
    start_flying_sprite(image, end_x, end_y, start_scale, end_scale, start_alpha, end_alpha, duration, delay, angle,
                        additive, hide_until_moving);
    flying_sprite& sprite = m_flying_sprites.back();
    sprite.start_x = start_x;
    sprite.start_y = start_y;
    sprite.charge = charge;
    sprite.bonus = bonus;
    // The trail starts where its sprite is first drawn: the start point, or the target of a sprite that stays.
    const bool moves = start_x >= 0 && start_y >= 0;
    sprite.tail = m_host->launch_particle(m_fsi_tail_ps, static_cast<float>(moves ? start_x : end_x),
                                          static_cast<float>(moves ? start_y : end_y), &sprite.tail);
}

void game_field::update_flying_sprites(float /*dt*/)
{
    const float now = m_host->now();
    for (auto it = m_flying_sprites.begin(); it != m_flying_sprites.end();)
    {
        flying_sprite& sprite = *it;
        const float elapsed = now - static_cast<float>(sprite.start_time);
        // A zero duration has no middle: the sprite is either waiting or there.
        sprite.progress = sprite.duration > 0 ? std::clamp(elapsed / static_cast<float>(sprite.duration), 0.0f, 1.0f)
                                              : (elapsed > 0.0f ? 1.0f : 0.0f);
        if (!(elapsed > static_cast<float>(sprite.duration)))
        {
            ++it;
            continue;
        }
        if (sprite.charge >= 0.0f && sprite.bonus >= 0)
            charge_bonus(sprite.charge, sprite.bonus);
        if (sprite.tail != nullptr)
            m_host->stop_particle(sprite.tail);
        it = m_flying_sprites.erase(it);
    }
}

void game_field::draw_flying_sprites(Kest::Graphics* g, int red, int green, int blue)
{
    if (g == nullptr)
        return;
    g->SetTintImages(true);
    for (flying_sprite& sprite : m_flying_sprites)
    {
        if (!has_picture(sprite.image) || (sprite.hide_until_moving && sprite.progress <= hidden_progress))
            continue;
        const float p = sprite.progress;
        const int alpha = std::clamp(
            static_cast<int>((sprite.start_alpha + p * (sprite.end_alpha - sprite.start_alpha)) * 255.0f), 0, 255);
        if (sprite.additive)
        {
            g->SetDrawMode(additive_mode);
            g->SetColor(Kest::Color(255, 255, 255, alpha));
        }
        else
        {
            g->SetColor(Kest::Color(red, green, blue, alpha));
        }
        const float scale = sprite.start_scale + (sprite.end_scale - sprite.start_scale) * p;
        // The stretched blits draw without colour, so a scaled or turned sprite takes the matrix blit, which
        // fades and tints; an unscaled, unturned one stays a plain blit.
        Transform2D transform;
        if (scale != 1.0f || sprite.angle != 0.0f)
        {
            transform.MakeComplex();
            transform.Scale(scale, scale);
            transform.RotateRad(sprite.angle * std::numbers::pi_v<float> / 180.0f);
        }

        float x = static_cast<float>(sprite.end_x);
        float y = static_cast<float>(sprite.end_y);
        if (sprite.start_x >= 0 && sprite.start_y >= 0)
        {
            x = static_cast<float>(static_cast<int>(static_cast<float>(sprite.end_x) * p +
                                                    static_cast<float>(sprite.start_x) * (1.0f - p)));
            y = static_cast<float>(static_cast<int>(static_cast<float>(sprite.end_y) * p +
                                                    static_cast<float>(sprite.start_y) * (1.0f - p)));
        }
        Kest::Image* picture = sprite.image->value.image.get();
        g->DrawImageTransformSub(picture, transform, picture->GetCelRect(current_cel(sprite.image)), x, y);
        if (sprite.additive)
            g->SetDrawMode(normal_mode);
        if (sprite.tail != nullptr)
            m_host->move_particle_source(sprite.tail, x, y);
    }
    g->SetTintImages(false);
}

void game_field::clear_flying_sprites()
{
    for (flying_sprite& sprite : m_flying_sprites)
    {
        if (sprite.tail != nullptr)
            m_host->stop_particle(sprite.tail);
    }
    m_flying_sprites.clear();
}

void game_field::release_flying_sprites()
{
    clear_flying_sprites();
    m_fsi_tail_ps = nullptr;
}
