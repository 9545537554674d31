// The pattern board's drawing between the exit picture and the characters: stones, then per brick the
// selected brick's glow and the brick turned and scaled with its hover or selection highlight; over all
// bricks each target's pulsing glow (green once it holds the collect kind, red before); and in a last pass
// every brick's lightmap. A transition picture shows only the stones of the board.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/frame_anim.hpp"

#include <algorithm>
#include <cmath>

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::normal_mode;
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

// Scale, then turn by the brick's angle. A step that changes nothing is left out, so that a brick at rest
// at full size draws as a plain blit and only a growing, turned brick needs the matrix blit.
void set_turn(Transform2D& turn, const brick_pattern& cell)
{
    turn.Reset();
    if (cell.scale != 1.0f)
        turn.Scale(cell.scale, cell.scale);
    if (cell.angle != 0.0f)
        turn.RotateDeg(cell.angle);
}

// The cel centred on (x, y). Without a scale or a turn it goes to the whole pixel as a plain blit: the
// sub-pixel blit costs a resampled row per row and shows the same picture for a brick at rest.
void draw_centred(Kest::Graphics* g, Kest::Image* image, const Transform2D& turn, const Kest::Rect& cel, float x,
                  float y)
{
    if (turn.mScaled || turn.mRotated || turn.mComplex)
    {
        g->DrawImageTransformFloatSub(image, turn, cel, x, y);
        return;
    }
    g->DrawImageSub(image, static_cast<int>(std::floor(x + 0.5f)) - cel.mWidth / 2,
                    static_cast<int>(std::floor(y + 0.5f)) - cel.mHeight / 2, cel);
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
    const Kest::Rect whole_glow =
        glow != nullptr ? Kest::Rect(0, 0, glow->GetWidth(), glow->GetHeight()) : Kest::Rect();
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
            draw_centred(g, glow, identity, whole_glow, px, py);
            normal();
        }
        if (cell.kind < 0 || cell.kind >= static_cast<int>(kinds.size()))
            continue;
        const res_handle image = kinds[static_cast<std::size_t>(cell.kind)].image;
        Kest::Image* brick = picture(image);
        if (brick == nullptr)
            continue;
        set_turn(turn, cell);
        const Kest::Rect cel = cel_at(image, f.t);
        draw_centred(g, brick, turn, cel, px, py);
        if (cell.selected || cell.hovered)
        {
            additive(255, 255, 255, cell.selected ? selected_highlight : hovered_highlight);
            draw_centred(g, brick, turn, cel, px, py);
            normal();
        }
    }

    // The target glows over every brick: under its own brick the glow showed only in the seam around it,
    // and the bricks of later cells covered most of that, so the targets could not be told at a glance.
    // The glow fades within a few pixels inside the cell, so the brick's mark stays readable under it.
    for (const brick_pattern& cell : cells)
    {
        if (glow == nullptr || cell.hole || cell.stone || cell.target_kind < 0)
            continue;
        const float pulse = 0.5f * (std::sin(f.t * match_fx_speed + cell.glow_phase) + 1.25f);
        const int alpha =
            std::clamp(static_cast<int>(static_cast<float>(match_fx_alpha) * cell.calm_alpha * pulse), 0, 255);
        if (cell.kind == cell.target_kind)
            additive(0, 255, 0, alpha);
        else
            additive(255, 0, 0, alpha);
        draw_centred(g, glow, identity, whole_glow, cell.drawn_x + ox, cell.drawn_y + oy);
        normal();
    }

    g->SetDrawMode(additive_mode);
    for (const brick_pattern& cell : cells)
    {
        if (cell.hole || cell.stone || cell.kind < 0 || cell.kind >= static_cast<int>(kinds.size()))
            continue;
        Kest::Image* lightmap = picture(kinds[static_cast<std::size_t>(cell.kind)].lightmap);
        if (lightmap == nullptr)
            continue;
        set_turn(turn, cell);
        draw_centred(g, lightmap, turn, Kest::Rect(0, 0, lightmap->GetWidth(), lightmap->GetHeight()),
                     cell.drawn_x + ox, cell.drawn_y + oy);
    }
    g->SetDrawMode(normal_mode);
}
