// The hidden-object scene's drawing, in the frame's sequence: the objects and the upper overlays over the
// background (the overlays hide what lies under them from clicks too), then the characters with their
// lightmaps, and in front the environment lightmaps, the pointer's light, the flying sprites and the
// butterflies. A transition picture shows the scene without objects, overlays and characters.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"

namespace
{

constexpr float invisible_scale = 0.0001f;

} // namespace

void game_field_hidden_object::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_exit_image(g, f);
    if (snapshot_mode)
        return;
    for (const hidden_object_ho& object : m_objects)
    {
        Kest::DDImage* picture = object.image != nullptr ? object.image->value.image.get() : nullptr;
        const float scale = draw_scale(object.presence, object.ini_scale);
        if (picture == nullptr || !(scale > invisible_scale))
            continue;
        Transform2D transform;
        transform.Reset();
        transform.Scale(scale, scale);
        g->DrawImageTransformFloat(picture, transform, object.x + static_cast<float>(f.ox),
                                   object.y + static_cast<float>(f.oy));
    }
    draw_enviro_overlays(g, f.ox, f.oy, false);
}

void game_field_hidden_object::draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f)
{
    if (!snapshot_mode)
        game_field_minigame::draw_npcs(g, f);
}

void game_field_hidden_object::draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_enviro_lightmaps(g, f.ox, f.oy, false);
    draw_mouse_lightmap(g, static_cast<float>(mouse_px), static_cast<float>(mouse_py));
    draw_flying_sprites(g, f.tr, f.tg, f.tb);
    if (butterflies)
        butterflies->draw(g);
    draw_flying_scores(g);
    draw_enviro_lightmaps(g, f.ox, f.oy, true);
}
