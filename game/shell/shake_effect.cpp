/*
 * Drives a shake made of passes. start picks random peak offsets. Each update scales those offsets
 * by a triangle weight of the time into the current pass and truncates them to whole pixels. The
 * call that finds a pass overrun counts it, draws new offsets and leaves the weight at 0. The
 * shake stops after passes + 1 passes.
 */
#include "game/shell/shake_effect.hpp"

#include "engine/random15.hpp"
#include "game/shell/game_math.hpp"

#include <cstdlib>

namespace
{

// A displacement in -amplitude/2 .. amplitude/2, from a 0..1000 draw of the 15-bit generator.
float random_offset(float amplitude)
{
    const int r = std::abs(EngineQ::Rand15()) * 1000 / EngineQ::kRand15Max;
    return (0.5f - static_cast<float>(r) / 1000.0f) * amplitude;
}

} // namespace

// Doubled to peak-to-peak, so random_offset's half span gives displacements of up to amplitude
// either way.
shake_effect::shake_effect(int passes, float period, float amplitude)
    : m_amplitude(amplitude * 2), m_period(period), m_passes(passes)
{
}

void shake_effect::start(float now)
{
    if (m_blocked)
        return;
    m_running = true;
    m_phase_start = now;
    m_passes_done = 0;
    new_offsets();
}

void shake_effect::new_offsets()
{
    m_offset_x = random_offset(m_amplitude);
    m_offset_y = random_offset(m_amplitude);
    m_offset_z = random_offset(m_amplitude);
}

void shake_effect::update(float now)
{
    if (!m_running)
    {
        m_current_x = 0;
        m_current_y = 0;
        m_current_z = 0;
        return;
    }
    const float phase = (now - m_phase_start) / m_period;
    float weight = 0;
    if (phase > 1)
    {
        ++m_passes_done;
        if (m_passes_done > m_passes)
            m_running = false;
        m_phase_start = now;
        new_offsets();
    }
    else
        weight = phase < 0.5f ? 2 * phase : 2 * (1 - phase);
    m_current_x = trunc_to_int(m_offset_x * weight);
    m_current_y = trunc_to_int(m_offset_y * weight);
    m_current_z = trunc_to_int(m_offset_z * weight);
}
