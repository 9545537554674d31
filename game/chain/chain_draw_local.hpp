#pragma once
// What the two files of the chain board's drawing share: the frame's origin, tint and clock, and the small
// steps every layer repeats (alphas, current cels, cell transforms). Only game/chain/chain_draw*.cpp include
// this.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/chain/chain_records.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/res_manager.hpp"

// The values every layer of one frame uses.
struct chain_draw_frame
{
    int ox = 0; // origin, pixels: the shake and the sliding-in board; (-1, -1) in the transition picture
    int oy = 0;
    int tr = 255; // the time-of-day tint, 0..255; white in the transition picture
    int tg = 255;
    int tb = 255;
    float t = 0.0f;          // the game clock, units
    int ti = 0;              // the clock truncated
    bool in_play = false;    // the gui shows the play group
    float frame_time = 0.0f; // clock units since the previous frame
};

namespace chain_draw
{

constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr float pi = 3.1415927f;

// A colour component or alpha from a value: truncated and kept in 0..255 (NaN gives 0).
[[nodiscard]] inline int clamp_byte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<int>(value);
}

[[nodiscard]] inline float radians(float degrees)
{
    return degrees * pi / 180.0f;
}

// The picture of an image resource; null for a missing resource or one that did not load.
[[nodiscard]] inline Kest::Image* picture(res_handle handle)
{
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

// The cel the resource's animation shows at the time; 0 without an animation.
[[nodiscard]] inline int cel_at(res_handle handle, float now)
{
    frame_anim* animation = handle->value.animation.get();
    return animation != nullptr ? animation->get_frame(now) : 0;
}

// Cels of the picture's grid (rows and columns below 1 count as 1).
[[nodiscard]] inline int cel_count(const Kest::Image& image)
{
    return (image.mNumRows < 1 ? 1 : image.mNumRows) * (image.mNumCols < 1 ? 1 : image.mNumCols);
}

// Whether the cell carries a bonus of the table (null: a level without bonuses).
[[nodiscard]] inline bool carries_bonus(const kx::g_array<bonus_cm>* bonuses, const brick_cm& cell)
{
    return bonuses != nullptr && cell.bonus >= 0 && cell.bonus < bonuses->count;
}

// A transform scaled by (sx, sy), then rotated by the angle in radians. A unit scale and a zero angle are
// left out: they change nothing, and the simpler transform takes the cheaper blits.
[[nodiscard]] inline Transform2D scaled_rotated(float sx, float sy, float angle)
{
    Transform2D transform;
    transform.Reset();
    if (sx != 1.0f || sy != 1.0f)
        transform.Scale(sx, sy);
    if (angle != 0.0f)
        transform.RotateRad(angle);
    return transform;
}

[[nodiscard]] inline bool is_whole(float value)
{
    return value == static_cast<float>(static_cast<int>(value));
}

// The source rectangle through the transform with its centre on (x, y). An unturned, unscaled picture at a
// whole-pixel position (a brick at rest) takes the plain blit, which places it exactly where the filtering
// blit of fractional positions would and costs a fraction of it; the board draws over a hundred of these a
// frame.
inline void draw_transformed(Kest::Graphics* g, Kest::Image* image, const Transform2D& transform,
                             const Kest::Rect& source, float x, float y)
{
    if (!transform.mComplex && !transform.mRotated && !transform.mScaled && is_whole(x) && is_whole(y))
        g->DrawImageTransformSub(image, transform, source, x, y);
    else
        g->DrawImageTransformFloatSub(image, transform, source, x, y);
}

// The whole picture through the transform with its centre on (x, y).
inline void draw_whole_transformed(Kest::Graphics* g, Kest::Image* image, const Transform2D& transform, float x,
                                   float y)
{
    draw_transformed(g, image, transform, Kest::Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

// Cel `cel` of the picture through the transform with its centre on (x, y); a cel outside the grid draws
// nothing.
inline void draw_cel_transformed(Kest::Graphics* g, Kest::Image* image, const Transform2D& transform, int cel, float x,
                                 float y)
{
    if (cel < 0 || cel >= cel_count(*image))
        return;
    draw_transformed(g, image, transform, image->GetCelRect(cel), x, y);
}

// Cel `cel` with its centre on (x, y), unturned: the top-left corner is (x, y) less the halved cel size
// (halves in whole pixels).
inline void draw_cel_centred(Kest::Graphics* g, Kest::Image* image, int cel, float x, float y)
{
    if (cel < 0 || cel >= cel_count(*image))
        return;
    const float left = x - static_cast<float>(image->GetCelWidth() / 2);
    const float top = y - static_cast<float>(image->GetCelHeight() / 2);
    if (is_whole(left) && is_whole(top))
        g->DrawImageSub(image, static_cast<int>(left), static_cast<int>(top), image->GetCelRect(cel));
    else
        g->DrawImageFloatSub(image, left, top, image->GetCelRect(cel));
}

} // namespace chain_draw
