// The two bonus effects that outlive their firing. The Greed vortex drifts across the screen from the pointer,
// turning as it goes, and pulls copies of the bricks it took into itself; each copy scores as it arrives and
// the vortex grows, and once all are in it speeds off the screen. The drawing drives it, so it pulls only
// while the field is drawn. Meteors fall on single bricks along one slant from off the board and destroy them
// on impact; each carries its own tail, which the particle manager draws.

#include "framework/graphics/graphics.hpp"
#include "game/chain/chain_draw_local.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace chain_draw;

namespace
{

// A copy counts as arrived once its scale falls below this; since scale is distance /
// greed_brick_dissappear_distance, a disappear distance of 200 means arrival within 10 units of
// the centre.
constexpr float arrived_scale = 0.05f;
// At or below this distance the direction is not normalised, so a copy sitting on the centre never
// divides by a near-zero length.
constexpr float min_distance = 1.1920929e-7f;
// The additive lightmap pass of the copies is skipped when the time of day's lightmap alpha is at
// or below this.
constexpr float min_lightmap_alpha = 0.01f;

} // namespace

void game_field_chain::start_greed(res_handle image)
{
    // Without a vortex picture nothing starts, and any earlier vortex keeps its state.
    if (image == nullptr)
        return;
    greed_active = true;
    // Heading in degrees, converted by radians() in the update; greed_angle is both the vortex's
    // direction of travel and what greed_angle_speed turns.
    greed_angle = host().random_float(0, 0.0f, 360.0f);
    greed_x = mouse_x;
    greed_y = mouse_y;
    greed_image = image;
    // Scale and speed are reset, so a second start restarts a vortex in flight; the copies already
    // in greed_bricks are left as they are.
    greed_scale = greed_scale_start;
    greed_current_speed = greed_speed;
}

void game_field_chain::add_greed_brick(int index)
{
    // An index outside 0..cell_count() - 1, or a missing cell or kind table, adds no copy.
    if (cells == nullptr || brick_kinds == nullptr || index < 0 || index >= cell_count())
        return;
    const brick_cm& cell = cells->data[index];
    greed_brick_cm brick;
    // A kind outside the kind table leaves greed_brick_cm's own picture handles in the copy.
    if (cell.kind >= 0 && cell.kind < brick_kinds->count)
    {
        brick.image = brick_kinds->data[cell.kind].image;
        brick.lightmap_image = brick_kinds->data[cell.kind].lightmap_image;
    }
    // The copy starts at the cell's base position, with the cell's angle, at full size.
    brick.angle = cell.angle;
    brick.x = cell.base_x;
    brick.y = cell.base_y;
    brick.scale = 1.0f;
    greed_bricks.push_back(brick);
}

void game_field_chain::remove_greed_brick(int index)
{
    if (index >= 0 && index < greed_bricks.size())
        greed_bricks.erase(index);
}

void game_field_chain::clear_greed_bricks()
{
    greed_bricks.clear();
}

void game_field_chain::update_greed_bricks(float dt)
{
    if (!greed_active)
        return;
    const float heading = radians(greed_angle);
    const float travel = greed_current_speed * dt;
    greed_x += std::cos(heading) * travel;
    greed_y += std::sin(heading) * travel;
    greed_angle += dt * greed_angle_speed;

    // Erasing an arrived copy shifts the next one into slot i, so i advances only past copies that
    // stay.
    std::int64_t i = 0;
    while (i < greed_bricks.size())
    {
        greed_brick_cm& brick = greed_bricks[i];
        const float dx = brick.x - greed_x;
        const float dy = brick.y - greed_y;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float ux = d > min_distance ? dx / d : dx;
        const float uy = d > min_distance ? dy / d : dy;
        // A brick that would pass the centre lands beyond it at the distance left over.
        const float left = d - dt * greed_brick_speed;
        brick.x = greed_x + left * ux;
        brick.y = greed_y + left * uy;
        // Size follows distance: with a disappear distance of 200, a copy 50 away is drawn at
        // 0.25, and anything 200 or farther stays at 1.
        brick.scale = std::min(1.0f, d / greed_brick_dissappear_distance);
        if (brick.scale < arrived_scale)
        {
            // Each arrival grows the vortex by greed_scale_step, held within 0..1, and adds
            // brick_score.
            greed_scale = std::clamp(greed_scale + greed_scale_step, 0.0f, 1.0f);
            add_score(brick_score, true, 0);
            greed_bricks.erase(i);
            continue;
        }
        ++i;
    }
    // While copies remain the vortex keeps its speed; once the list is empty, including when no
    // copy was ever added, it accelerates by greed_accel.
    if (greed_bricks.size() > 0)
        return;
    greed_current_speed += dt * greed_accel;
    const int w = host().screen_width();
    const int h = host().screen_height();
    // The vortex ends when its centre is more than two screen sizes from the screen's middle: on
    // an 800-wide screen, once |x - 400| > 1600.
    if (std::abs(greed_x - static_cast<float>(w / 2)) > 2.0f * static_cast<float>(w) ||
        std::abs(greed_y - static_cast<float>(h / 2)) > 2.0f * static_cast<float>(h))
        greed_active = false;
}

void game_field_chain::draw_greed_bricks(Kest::Graphics* g)
{
    if (g == nullptr || !greed_active)
        return;
    // Shake and the establishing shift are added to every position and cut to whole pixels, so the
    // vortex and its copies move together.
    const float ox = std::trunc(static_cast<float>(host().shake_dx()) + gui_establish_sx);
    const float oy = std::trunc(static_cast<float>(host().shake_dy()) + gui_establish_sy);
    const time_of_day_info& light = get_time_of_day_state();
    // The time-of-day colour, turned into bytes, tints both the vortex and the copies.
    const Kest::Color tint(clamp_byte(light.r * 255.0f), clamp_byte(light.g * 255.0f), clamp_byte(light.b * 255.0f),
                           255);
    g->SetTintImages(true);
    g->SetColor(tint);
    if (Kest::Image* vortex = picture(greed_image))
        draw_whole_transformed(g, vortex, scaled_rotated(greed_scale, greed_scale, 0.0f), greed_x + ox, greed_y + oy);
    for (std::int64_t i = 0; i < greed_bricks.size(); ++i)
    {
        const greed_brick_cm& brick = greed_bricks[i];
        if (Kest::Image* image = picture(brick.image))
            draw_whole_transformed(g, image, scaled_rotated(brick.scale, brick.scale, radians(brick.angle)),
                                   brick.x + ox, brick.y + oy);
    }
    if (light.lightmaps_alpha > min_lightmap_alpha)
    {
        g->SetDrawMode(additive_mode);
        for (std::int64_t i = 0; i < greed_bricks.size(); ++i)
        {
            const greed_brick_cm& brick = greed_bricks[i];
            Kest::Image* lightmap = picture(brick.lightmap_image);
            if (lightmap == nullptr)
                continue;
            // Lightmap alpha fades with the copy: scale 0.5 and lightmap alpha 0.8 give 0.5 × 0.8
            // × 255 = 102.
            g->SetColor(Kest::Color(255, 255, 255, clamp_byte(brick.scale * light.lightmaps_alpha * 255.0f)));
            draw_whole_transformed(g, lightmap, scaled_rotated(brick.scale, brick.scale, radians(brick.angle)),
                                   brick.x + ox, brick.y + oy);
        }
        // Tint and draw mode are put back before tinting is switched off, so later drawing starts
        // from the normal state.
        g->SetColor(tint);
        g->SetDrawMode(normal_mode);
    }
    g->SetTintImages(false);
}

void game_field_chain::spawn_meteor(int x, int y, float distance)
{
    // A cell off the board or a missing cell table starts no meteor.
    if (cells == nullptr || !on_board(x, y))
        return;
    meteor_cm meteor;
    meteor.cell_x = x;
    meteor.cell_y = y;
    // Distance along the slant from the target cell's base position to the meteor; it counts down
    // to 0 at impact.
    meteor.distance = distance;
    // Launched off the screen to the left; the first update brings it onto its slant.
    meteor.tail = host().launch_collection_copy(meteor_tail, -static_cast<float>(host().screen_width()), 0.0f);
    meteors.push_back(meteor);
}

void game_field_chain::remove_meteor(int index)
{
    if (index < 0 || index >= meteors.size())
        return;
    // The tail collection is deleted with its meteor, so no tail is left behind without one.
    host().delete_collection(meteors[index].tail);
    meteors[index].tail = nullptr;
    meteors.erase(index);
}

void game_field_chain::clear_meteors()
{
    // Removing from the back never shifts the entries still to be removed.
    while (meteors.size() > 0)
        remove_meteor(static_cast<int>(meteors.size() - 1));
}

void game_field_chain::update_meteors(float dt)
{
    const float slant = radians(meteor_dev_angle);
    std::int64_t i = 0;
    while (i < meteors.size())
    {
        meteor_cm& meteor = meteors[i];
        // Distance shrinks by meteor_speed × dt each update; the position is then rebuilt from the
        // target cell, so a moving base position carries the meteor with it.
        meteor.distance -= meteor_speed * dt;
        const brick_cm& target = cell_at(meteor.cell_x, meteor.cell_y);
        if (meteor.distance > 0.0f)
        {
            meteor.x = target.base_x + meteor.distance * std::cos(slant);
            meteor.y = target.base_y + meteor.distance * std::sin(slant);
            ++i;
            continue;
        }
        meteor.distance = 0.0f;
        // The impact shows at the last position computed, from the update before distance reached
        // 0; a missing impact effect is skipped.
        if (meteor_impact != nullptr)
            host().launch_collection(meteor_impact, meteor.x, meteor.y);
        brick_cm& hit = cell_at(meteor.cell_x, meteor.cell_y);
        // Only a live brick of kind 2 or above that is not already being destroyed is destroyed
        // and marked as taken by a bonus; the shake follows every impact either way.
        if (hit.disabled == 0 && hit.destroy_pending == 0 && hit.kind >= 2)
        {
            destroy_brick(meteor.cell_x, meteor.cell_y, false, 0.0f);
            hit.by_bonus = 1;
        }
        host().start_shake(host().now());
        // remove_meteor erases slot i, so i is not advanced.
        remove_meteor(static_cast<int>(i));
    }
}

void game_field_chain::draw_meteors(Kest::Graphics* g)
{
    if (g == nullptr)
        return;
    for (std::int64_t i = 0; i < meteors.size(); ++i)
        if (meteors[i].tail != nullptr)
            host().move_collection_source(meteors[i].tail, meteors[i].x, meteors[i].y);
}
