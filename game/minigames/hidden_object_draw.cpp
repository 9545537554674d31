// The hidden-object scene's drawing, in the frame's sequence: the objects and the upper overlays over the
// background (the overlays hide what lies under them from clicks too), then the characters with their
// lightmaps turned against their pictures' own angle, and in front the environment lightmaps, the pointer's
// light, the flying sprites and the butterflies. A transition picture shows the scene without objects,
// overlays and characters.

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>

namespace
{

constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr float lightmap_visible = 0.01f;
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

void game_field_hidden_object::draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f)
{
    const float alpha = get_time_of_day_state().lightmaps_alpha;
    Kest::Image* picture = npc_lightmap != nullptr ? npc_lightmap->value.image.get() : nullptr;
    if (snapshot_mode || !(alpha > lightmap_visible) || picture == nullptr)
        return;
    const int cel = npc_lightmap->value.animation != nullptr ? npc_lightmap->value.animation->get_frame(f.t) : 0;
    g->SetDrawMode(additive_mode);
    g->SetTintImages(true);
    g->SetColor(Kest::Color(255, 255, 255, std::clamp(trunc_to_int(alpha * 255.0f), 0, 255)));
    for (std::size_t i = 0; i < npcs.size(); ++i)
    {
        const minigame_npc& npc = npcs[i];
        const minigame_npc_kind* kind = npc_kind_of(npc);
        const float add_angle = kind != nullptr ? kind->add_angle : 0.0f;
        Transform2D transform;
        transform.Reset();
        // The switch belongs to the record at the player's id taken as a list index.
        if (is_npc_0_lm_switched() && static_cast<int>(i) == player_npc_id)
            transform.Scale(get_npc_0_switch_lm_size(), get_npc_0_switch_lm_size());
        transform.RotateRad(DegreesToRadians(npc.angle - add_angle));
        g->DrawImageTransformFloatSub(picture, transform, picture->GetCelRect(cel),
                                      npc.drawn_x() + static_cast<float>(f.ox),
                                      npc.drawn_y() + static_cast<float>(f.oy));
    }
    g->SetDrawMode(normal_mode);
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
