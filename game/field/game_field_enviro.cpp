/*
 * Runs the field's environment effects (particle systems, looping sounds, lightmaps and overlays),
 * each of which switches on or swaps its image once when npc 0 comes within its range. The update
 * methods measure npc 0's distance to each armed item and disarm it as they fire, so an item fires
 * once until it is re-armed; only stop_enviro_particles re-arms, and only particles. The draw
 * methods tint pictures from m_tod_state and reset the graphics state afterwards.
 * hit_enviro_overlay tests the overlays' pixels under a point, and release_enviro stops everything
 * and frees the images.
 */
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/game_field.hpp"

#include <algorithm>
#include <cmath>

namespace
{

// Every proximity trigger measures its distance from this npc.
constexpr int player_npc = 0;
constexpr int normal_mode = 0;
constexpr int additive_mode = 1;
constexpr int menu_group = 2;
constexpr int settings_group = 5;
const Kest::Color opaque_white(255, 255, 255, 255);

// A 0..1 factor as a colour component, truncated and kept in 0..255.
int component(float factor)
{
    // Truncated, not rounded: 0.5 gives 127.5 and then 127, 1.2 gives 306 and then 255, and any
    // negative factor gives 0.
    return std::clamp(static_cast<int>(factor * 255.0f), 0, 255);
}

// Back to plain drawing after a tinted pass.
void plain_drawing(Kest::Graphics* g)
{
    // Undoes the draw mode, tint and colour that each tinted pass sets, so later drawing is
    // neither additive nor coloured.
    g->SetDrawMode(normal_mode);
    g->SetTintImages(false);
    g->SetColor(opaque_white);
}

} // namespace

bool game_field::npc_0_distance(float x, float y, float& distance) const
{
    int npc_x = 0;
    int npc_y = 0;
    if (!get_npc_position(player_npc, &npc_x, &npc_y))
        return false;
    // Whole-pixel differences, summed as integers: the trigger rule is d < range on this distance.
    const long long dx = static_cast<long long>(x - static_cast<float>(npc_x));
    const long long dy = static_cast<long long>(y - static_cast<float>(npc_y));
    // Example: npc 0 at (10,10) and a point at (13.9,14.2) give dx 3 and dy 4, so the distance is
    // 5.
    distance = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    return true;
}

void game_field::update_enviro_particles(float /*dt*/)
{
    for (enviro_ps& item : m_enviro_particles)
    {
        // Skips items that are disarmed or whose system still lives; switch_on disarms, so each
        // arming launches at most once.
        if (!item.switch_armed || host().is_particle_live(item.system))
            continue;
        float distance = 0.0f;
        if (npc_0_distance(static_cast<float>(item.x), static_cast<float>(item.y), distance) &&
            distance < item.switch_range)
            switch_on(item);
    }
}

void game_field::switch_on(enviro_ps& item)
{
    item.switch_armed = false;
    // Disarmed before launching, so later updates skip this item even after its system dies.
    item.system =
        host().launch_particle(item.prototype, static_cast<float>(item.x), static_cast<float>(item.y), &item.system);
}

void game_field::switch_on(enviro_snd& item)
{
    item.switch_armed = false;
    // The new instance is kept, and any end program on it is detached before the optional fade-in,
    // so the sound plays on.
    item.instance = host().play_sound(item.ref_sound, item.loop);
    host().detach_sound_program(environment_end_program, item.instance);
    if (item.fadein)
        host().attach_sound_program(fade_in_program, item.instance);
}

void game_field::start_environment_early(int overlay, int first_particle, int sound)
{
    // The overlay swap does not depend on the particles or the sound; swap_enviro_overlay disarms
    // itself, so calling this again does not swap back.
    swap_enviro_overlay(overlay);
    // Both particle items or neither: the pair is one effect.
    if (first_particle >= 0 && m_enviro_particles.size() >= first_particle + 2)
        for (int i = first_particle; i < first_particle + 2; ++i)
            if (m_enviro_particles[i].switch_armed && !host().is_particle_live(m_enviro_particles[i].system))
                switch_on(m_enviro_particles[i]);
    // An instance below zero means this sound has never started.
    if (sound >= 0 && sound < m_enviro_sounds.size() && m_enviro_sounds[sound].switch_armed &&
        m_enviro_sounds[sound].instance < 0)
        switch_on(m_enviro_sounds[sound]);
}

bool game_field::swap_enviro_overlay(int item)
{
    // Returns false, changing nothing, for an index out of range, a disarmed overlay or one
    // without a second image.
    if (item < 0 || item >= m_enviro_overlays.size())
        return false;
    enviro_lm& overlay = m_enviro_overlays[item];
    if (!overlay.swap_armed || overlay.image_1 == nullptr)
        return false;
    overlay.swap_armed = false;
    std::swap(overlay.image_0, overlay.image_1);
    return true;
}

void game_field::stop_enviro_particles()
{
    for (enviro_ps& item : m_enviro_particles)
    {
        if (host().is_particle_live(item.system))
            host().stop_particle(item.system);
        item.system = nullptr;
        // Items with a range of at least 1 wait for npc 0 again; those with a smaller range stay
        // disarmed.
        item.switch_armed = item.switch_range >= 1.0f;
    }
}

void game_field::restart_enviro_particles()
{
    stop_enviro_particles();
    for (enviro_ps& item : m_enviro_particles)
    {
        // After the stop, only the disarmed items, those with a range below 1, launch at once; the
        // armed ones wait for npc 0.
        if (item.switch_armed || host().is_particle_live(item.system))
            continue;
        item.system = host().launch_particle(item.prototype, static_cast<float>(item.x), static_cast<float>(item.y),
                                             &item.system);
    }
}

void game_field::move_enviro_particles(int dx, int dy)
{
    for (enviro_ps& item : m_enviro_particles)
    {
        // The position is the item's own plus (dx,dy), and item.x and item.y are left unchanged,
        // so offsets do not add up across calls.
        if (host().is_particle_live(item.system))
            host().move_particle(item.system, static_cast<float>(item.x + dx), static_cast<float>(item.y + dy));
    }
}

void game_field::swap_by_distance(EngineQ::AVector<enviro_lm>& items)
{
    for (enviro_lm& item : items)
    {
        if (!item.swap_armed || item.image_1 == nullptr)
            continue;
        float distance = 0.0f;
        // Each item swaps once; an earthquake item also starts a shake at the current time.
        if (!npc_0_distance(item.x, item.y, distance) || !(distance < item.swap_range))
            continue;
        item.swap_armed = false;
        std::swap(item.image_0, item.image_1);
        if (item.earthquake)
            host().start_shake(host().now());
    }
}

void game_field::update_enviro_lightmaps(float /*dt*/)
{
    swap_by_distance(m_enviro_lightmaps);
}

void game_field::update_enviro_overlays(float /*dt*/)
{
    swap_by_distance(m_enviro_overlays);
}

int game_field::current_cel(res_handle image) const
{
    // A picture without animation always shows cel 0.
    frame_anim* animation = image->value.animation.get();
    return animation != nullptr ? animation->get_frame(host().now()) : 0;
}

void game_field::draw_centred_cel(Kest::Graphics* g, res_handle image, float x, float y, int ox, int oy) const
{
    Kest::Image* picture = image->value.image.get();
    if (picture == nullptr)
        return;
    // Example: cel width 64, x 100 and ox 5 give a left edge of 100 - (32 - 5) = 73; an odd width
    // of 65 also halves to 32.
    const int left = static_cast<int>(x - static_cast<float>(picture->GetCelWidth() / 2 - ox));
    const int top = static_cast<int>(y - static_cast<float>(picture->GetCelHeight() / 2 - oy));
    g->DrawCelIndex(picture, left, top, current_cel(image));
}

void game_field::draw_enviro_lightmaps(Kest::Graphics* g, int ox, int oy, bool overlay_pass)
{
    if (g == nullptr)
        return;
    // The light alpha follows the time of day; items marked tod_independent are drawn at full
    // white, and the tinted colour is set again after each one.
    const Kest::Color light(255, 255, 255, component(m_tod_state.lightmaps_alpha));
    g->SetTintImages(true);
    g->SetDrawMode(additive_mode);
    g->SetColor(light);
    for (const enviro_lm& item : m_enviro_lightmaps)
    {
        // overlay_pass splits the lightmaps so that each one is drawn in only one of the two
        // passes.
        if (item.image_0 == nullptr || item.overlay != overlay_pass)
            continue;
        if (item.tod_independent)
            g->SetColor(opaque_white);
        draw_centred_cel(g, item.image_0, item.x, item.y, ox, oy);
        if (item.tod_independent)
            g->SetColor(light);
    }
    plain_drawing(g);
}

void game_field::draw_enviro_overlays(Kest::Graphics* g, int ox, int oy, bool under_layer)
{
    if (g == nullptr)
        return;
    g->SetTintImages(true);
    g->SetDrawMode(normal_mode);
    // Overlays take the time-of-day colour at full alpha, in normal mode.
    g->SetColor(Kest::Color(component(m_tod_state.r), component(m_tod_state.g), component(m_tod_state.b), 255));
    for (const enviro_lm& item : m_enviro_overlays)
    {
        if (item.image_0 != nullptr && item.under_layer == under_layer)
            draw_centred_cel(g, item.image_0, item.x, item.y, ox, oy);
    }
    plain_drawing(g);
}

bool game_field::hit_enviro_overlay(int px, int py, int ox, int oy)
{
    for (const enviro_lm& item : m_enviro_overlays)
    {
        Kest::DDImage* picture = item.image_0 != nullptr ? item.image_0->value.image.get() : nullptr;
        if (picture == nullptr)
            continue;
        const int cel_w = picture->GetCelWidth();
        const int cel_h = picture->GetCelHeight();
        // The box includes the screen shake and the offset. Example: x 100 and cel width 40 with
        // no shake give x0 80, and since the tests are strict only px 81 to 119 can hit.
        const int x0 = static_cast<int>(item.x - static_cast<float>(cel_w / 2) + static_cast<float>(host().shake_dx()) +
                                        static_cast<float>(ox));
        const int y0 = static_cast<int>(item.y - static_cast<float>(cel_h / 2) + static_cast<float>(host().shake_dy()) +
                                        static_cast<float>(oy));
        if (!(x0 < px && px < x0 + cel_w && y0 < py && py < y0 + cel_h))
            continue;
        // The first cel's box, but rows of the whole picture: the pixel is looked up in the first cel.
        const std::uint32_t* bits = picture->GetBits();
        const long long index = static_cast<long long>(py - y0) * picture->GetWidth() + (px - x0);
        const long long size = static_cast<long long>(picture->GetWidth()) * picture->GetHeight();
        // A pixel whose alpha byte is above 128 counts as a hit; the first overlay in list order
        // that is hit ends the search.
        if (bits != nullptr && index >= 0 && index < size && (bits[index] >> 24) > 128)
            return true;
    }
    return false;
}

void game_field::update_enviro_sounds(float /*dt*/)
{
    for (enviro_snd& item : m_enviro_sounds)
    {
        // An instance of zero or more is never reset here, so each sound starts at most once.
        if (!item.switch_armed || item.instance >= 0)
            continue;
        float distance = 0.0f;
        if (!npc_0_distance(static_cast<float>(item.x), static_cast<float>(item.y), distance) ||
            !(distance < item.switch_range))
            continue;
        switch_on(item);
    }
}

void game_field::stop_enviro_sounds()
{
    // The end program stops the sound; the item keeps its instance and stays disarmed, so it never restarts.
    for (const enviro_snd& item : m_enviro_sounds)
    {
        if (item.instance >= 0)
            host().attach_sound_program(environment_end_program, item.instance);
    }
}

void game_field::draw_mouse_lightmap(Kest::Graphics* g, float x, float y)
{
    if (g == nullptr || m_mouse_lightmap == nullptr)
        return;
    // Each open group dims the mouse light by its fade: a tutorial fade of 0.5 with the others at
    // 0 halves the alpha.
    const float fade = (1.0f - host().group_fade(tutorial_group)) * (1.0f - host().group_fade(menu_group)) *
                       (1.0f - host().group_fade(settings_group));
    g->SetTintImages(true);
    g->SetDrawMode(additive_mode);
    g->SetColor(Kest::Color(255, 255, 255, component(m_tod_state.lightmaps_alpha * fade)));
    draw_centred_cel(g, m_mouse_lightmap, x, y, 0, 0);
    plain_drawing(g);
}

void game_field::release_enviro()
{
    stop_enviro_particles();
    // Stopped before clearing, so live systems are ended while the list still holds their handles.
    m_enviro_particles.clear();
    stop_enviro_sounds();
    m_enviro_sounds.clear();
    for (EngineQ::AVector<enviro_lm>* list : {&m_enviro_lightmaps, &m_enviro_overlays})
    {
        for (enviro_lm& item : *list)
        {
            // Both images are released because a swap may have put either one in image_0.
            release_resource(item.image_0);
            release_resource(item.image_1);
        }
        list->clear();
    }
}
