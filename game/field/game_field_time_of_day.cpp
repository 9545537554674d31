/*
 * Holds the level's light: a table of times of day read from the common file, the level's current
 * index into it, and m_tod_state, the light in use. set_previous_time_of_day snaps that state to
 * an earlier entry. While m_tod_blending is set, update_time_of_day moves m_tod_blend by tod_speed
 * each step and mixes the previous entry into the current one. Every update then scales the base
 * colour by the clamped light factor into r, g and b.
 */
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"

#include <algorithm>

namespace
{

// The light a level gets when its time of day names no entry of the table: plain daylight.
time_of_day_info neutral_light()
{
    // Shadow offsets keep their defaults; only the colours and the lightmap alpha are set.
    time_of_day_info light;
    light.r = light.g = light.b = 1.0f;
    light.base_r = light.base_g = light.base_b = 1.0f;
    light.lightmaps_alpha = 1.0f;
    return light;
}

// Blend 0 gives previous and 1 gives current: current 0.4, previous 1.0 and blend 0.25 give 0.1 +
// 0.75 = 0.85.
float mix(float current, float previous, float blend)
{
    return current * blend + previous * (1.0f - blend);
}

} // namespace

void game_field::load_times_of_day(config_handle* level, config_handle* common)
{
    if (level == nullptr || common == nullptr)
        return;
    const int count = common->get_count("root/time_of_day/qty", most_list_entries);
    for (int n = 0; n < count; ++n)
    {
        const std::string key = "root/time_of_day/t_" + std::to_string(n) + "/";
        const auto number = [&](const char* name) { return common->get_float((key + name).c_str()); };
        const auto text = [&](const char* name)
        {
            const char* value = common->get_string((key + name).c_str());
            return std::string(value != nullptr ? value : "");
        };
        time_of_day_info entry;
        entry.name = host().text(text("name"));
        // base_r keeps the table colour; r is overwritten each update with base_r times the light
        // factor.
        entry.r = entry.base_r = number("r");
        entry.g = entry.base_g = number("g");
        entry.b = entry.base_b = number("b");
        entry.shadow_sx = number("shadow_sx");
        entry.shadow_sy = number("shadow_sy");
        entry.supress_fish = common->get_int((key + "supress_fish").c_str()) != 0;
        entry.show_lightmaps = common->get_int((key + "show_lightmaps").c_str()) != 0;
        entry.sky_mirror_texture = text("sky_mirror_texture");
        entry.lightmaps_alpha = number("lightmaps_alpha");
        m_times_of_day.push_back(entry);
    }
    m_current_time_of_day = level->get_int("root/current_time_of_day");
    // A bad index is logged by the table; the level then plays in neutral light rather than in the table's
    // unset spare entry.
    const time_of_day_info& current = m_times_of_day[m_current_time_of_day];
    const bool known = m_current_time_of_day >= 0 && m_current_time_of_day < m_times_of_day.size();
    m_tod_state = known ? current : neutral_light();
    m_tod_speed = common->get_float("root/time_of_day/tod_speed");
}

void game_field::set_previous_time_of_day(int index)
{
    m_previous_time_of_day = index;
    // An out-of-range index is still stored but leaves the state untouched, and the blend then
    // never changes colours because from_known is false.
    if (index < 0 || index >= m_times_of_day.size())
        return;
    const time_of_day_info& previous = m_times_of_day[index];
    m_tod_state.r = m_tod_state.base_r = previous.r;
    m_tod_state.g = m_tod_state.base_g = previous.g;
    m_tod_state.b = m_tod_state.base_b = previous.b;
    m_tod_state.shadow_sx = previous.shadow_sx;
    m_tod_state.shadow_sy = previous.shadow_sy;
    m_tod_state.lightmaps_alpha = previous.lightmaps_alpha;
}

void game_field::update_time_of_day(float dt)
{
    if (m_tod_blending)
    {
        // With a speed of 0.5 and dt = 0.5, blend gains 0.25 per call. An overshoot is clamped and
        // ends blending, and that last call still mixes at the clamped value.
        m_tod_blend += m_tod_speed * dt;
        if (m_tod_blend > 1.0f || m_tod_blend < 0.0f)
        {
            m_tod_blend = std::clamp(m_tod_blend, 0.0f, 1.0f);
            m_tod_blending = false;
        }
        const bool from_known = m_previous_time_of_day >= 0 && m_previous_time_of_day < m_times_of_day.size();
        const bool to_known = m_current_time_of_day >= 0 && m_current_time_of_day < m_times_of_day.size();
        if (from_known)
        {
            const time_of_day_info& previous = m_times_of_day[m_previous_time_of_day];
            // Copied by value because neutral_light returns a temporary.
            const time_of_day_info current = to_known ? m_times_of_day[m_current_time_of_day] : neutral_light();
            m_tod_state.base_r = mix(current.r, previous.r, m_tod_blend);
            m_tod_state.base_g = mix(current.g, previous.g, m_tod_blend);
            m_tod_state.base_b = mix(current.b, previous.b, m_tod_blend);
            m_tod_state.shadow_sx = mix(current.shadow_sx, previous.shadow_sx, m_tod_blend);
            m_tod_state.shadow_sy = mix(current.shadow_sy, previous.shadow_sy, m_tod_blend);
            m_tod_state.lightmaps_alpha = mix(current.lightmaps_alpha, previous.lightmaps_alpha, m_tod_blend);
        }
    }
    // Runs even when not blending, so a new light factor takes effect on the next update.
    m_tod_state.r = m_tod_state.base_r * m_light_factor;
    m_tod_state.g = m_tod_state.base_g * m_light_factor;
    m_tod_state.b = m_tod_state.base_b * m_light_factor;
}

void game_field::set_light_factor(float factor)
{
    // A factor of 1.5 becomes 1.0 and -0.2 becomes 0.0.
    m_light_factor = std::clamp(factor, 0.0f, 1.0f);
}
