#pragma once
// Drawing helpers the frame and the modes share: a resource's picture, current cel and animation, and a cel
// drawn through a transform or turned. A null resource or picture draws nothing.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/res_manager.hpp"

#include <algorithm>

namespace minigame_draw
{

constexpr int normal_mode = 0;
constexpr int additive_mode = 1;

inline int clamp_byte(float value)
{
    return std::clamp(trunc_to_int(value), 0, 255);
}

inline Kest::Image* picture(res_handle handle)
{
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

// The cel the resource's animation shows at the clock time; 0 without an animation.
inline int cel_at(res_handle handle, float now)
{
    frame_anim* animation = handle->value.animation.get();
    return animation != nullptr ? animation->get_frame(now) : 0;
}

inline bool animation_finished(res_handle handle, float now)
{
    return handle == nullptr || handle->value.animation == nullptr || handle->value.animation->is_finished(now);
}

// The resource's animation from its first cel at the clock time; nothing without an animation.
inline void restart_animation(res_handle handle, float now)
{
    if (handle != nullptr && handle->value.animation != nullptr)
        handle->value.animation->restart(now);
}

// The current cel of the resource through the transform, centred on (x, y).
inline void draw_cel_transformed(Kest::Graphics* g, res_handle handle, float now, const Transform2D& transform, float x,
                                 float y)
{
    Kest::Image* image = picture(handle);
    if (image == nullptr)
        return;
    g->DrawImageTransformFloatSub(image, transform, image->GetCelRect(cel_at(handle, now)), x, y);
}

// The current cel of the resource centred on (x, y), turned by the angle in radians.
inline void draw_cel_rotated(Kest::Graphics* g, res_handle handle, float now, float x, float y, float angle)
{
    Kest::Image* image = picture(handle);
    if (image == nullptr)
        return;
    const Kest::Rect source = image->GetCelRect(cel_at(handle, now));
    g->DrawImageRotatedFloat(image, x - static_cast<float>(image->GetCelWidth() / 2),
                             y - static_cast<float>(image->GetCelHeight() / 2), angle, &source);
}

} // namespace minigame_draw
