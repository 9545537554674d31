#pragma once
// Arithmetic shared by the particle programs.

#include "effects/particle_system.hpp"

#include <cstdint>

namespace ParticleQ
{

// numerator / denominator, where a zero denominator (a zero duration read from a file) gives the limit
// the quotient runs toward: past any end for a positive numerator, before any start for a negative one,
// and exactly 1, the end, for 0 / 0. So a zero duration means "already done", never NaN.
[[nodiscard]] inline float Quotient(float numerator, float denominator)
{
    if (denominator != 0.0f)
        return numerator / denominator;
    if (numerator > 0.0f)
        return 3.0e38f;
    return numerator < 0.0f ? -3.0e38f : 1.0f;
}

// The share of a duration that has passed, 0..1.
[[nodiscard]] inline float Progress(float elapsed, float duration)
{
    const float share = Quotient(elapsed, duration);
    return share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
}

// A colour byte from a float: truncated toward zero, then its low 8 bits. Values beyond the int range and
// NaN give 0 instead of an undefined conversion.
[[nodiscard]] inline std::uint8_t LowByte(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) & 0xFFu);
}

// A float truncated toward zero and held to 0..255 (NaN gives 0).
[[nodiscard]] inline std::uint8_t ClampedByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(value);
}

} // namespace ParticleQ
