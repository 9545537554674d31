// The pattern board's drawing between the exit picture and the characters: stones, then per brick the
// selected brick's glow, its target's pulsing glow (green once it holds the collect kind, red before), the
// brick turned and scaled with its hover or selection highlight, and in a second pass every brick's
// lightmap. A transition picture shows only the stones of the board.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/shell/frame_anim.hpp"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr int selected_highlight = 75;
constexpr int hovered_highlight = 30;

Kest::Image* picture(res_handle handle)
{
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

Kest::Rect cel_at(res_handle handle, float now)
{
    frame_anim* animation = handle->value.animation.get();
    return handle->value.image->GetCelRect(animation != nullptr ? animation->get_frame(now) : 0);
}

} // namespace

void game_field_pattern::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_exit_image(g, f);
    const auto ox = static_cast<float>(f.ox);
    const auto oy = static_cast<float>(f.oy);
    if (Kest::Image* stone = picture(stone_image))
    {
        const int half_w = stone->GetCelWidth() / 2;
        const int half_h = stone->GetCelHeight() / 2;
        for (const brick_pattern& cell : cells)
            if (cell.stone && !cell.hole)
                g->DrawImageFloat(stone, cell.drawn_x - static_cast<float>(half_w) + ox,
                                  cell.drawn_y - static_cast<float>(half_h) + oy);
    }
    if (!snapshot_mode)
        draw_bricks(g, f);
}

void game_field_pattern::draw_bricks(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    const auto ox = static_cast<float>(f.ox);
    const auto oy = static_cast<float>(f.oy);
    Kest::Image* glow = picture(autohint_image);
    Transform2D identity;
    Transform2D turn;
    const auto additive = [&](int r, int gr, int b, int a)
    {
        g->SetDrawMode(additive_mode);
        g->SetColor(Kest::Color(r, gr, b, a));
    };
    const auto normal = [&]
    {
        g->SetColor(tint);
        g->SetDrawMode(normal_mode);
    };

    for (const brick_pattern& cell : cells)
    {
        if (cell.hole || cell.stone)
            continue;
        const float px = cell.drawn_x + ox;
        const float py = cell.drawn_y + oy;
        if (glow != nullptr && cell.selected)
        {
            additive(255, 255, 255, 255);
            g->DrawImageTransformFloat(glow, identity, px, py);
            normal();
        }
        if (glow != nullptr && cell.target_kind >= 0)
        {
            const float pulse = 0.5f * (std::sin(f.t * match_fx_speed + cell.glow_phase) + 1.25f);
            const int alpha =
                std::clamp(static_cast<int>(static_cast<float>(match_fx_alpha) * cell.calm_alpha * pulse), 0, 255);
            if (cell.kind == cell.target_kind)
                additive(0, 255, 0, alpha);
            else
                additive(255, 0, 0, alpha);
            g->DrawImageTransformFloat(glow, identity, px, py);
            normal();
        }
        if (cell.kind < 0 || cell.kind >= static_cast<int>(kinds.size()))
            continue;
        const res_handle image = kinds[static_cast<std::size_t>(cell.kind)].image;
        Kest::Image* brick = picture(image);
        if (brick == nullptr)
            continue;
        turn.Reset();
        turn.Scale(cell.scale, cell.scale);
        turn.RotateDeg(cell.angle);
        const Kest::Rect cel = cel_at(image, f.t);
        g->DrawImageTransformFloatSub(brick, turn, cel, px, py);
        if (cell.selected || cell.hovered)
        {
            additive(255, 255, 255, cell.selected ? selected_highlight : hovered_highlight);
            g->DrawImageTransformFloatSub(brick, turn, cel, px, py);
            normal();
        }
    }

    g->SetDrawMode(additive_mode);
    for (const brick_pattern& cell : cells)
    {
        if (cell.hole || cell.stone || cell.kind < 0 || cell.kind >= static_cast<int>(kinds.size()))
            continue;
        Kest::Image* lightmap = picture(kinds[static_cast<std::size_t>(cell.kind)].lightmap);
        if (lightmap == nullptr)
            continue;
        turn.Reset();
        turn.Scale(cell.scale, cell.scale);
        turn.RotateDeg(cell.angle);
        g->DrawImageTransformFloat(lightmap, turn, cell.drawn_x + ox, cell.drawn_y + oy);
    }
    g->SetDrawMode(normal_mode);
}
