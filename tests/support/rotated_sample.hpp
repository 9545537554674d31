#pragma once
// The weighted sums of one sample of the rotated blits, taken in 64 bits from the one-texel formula, for
// the tests that hold both kernel families to it.

#include "framework/graphics/blend_kernels.hpp"

#include <array>
#include <cstdint>

namespace TestSupport
{

struct RotatedSample
{
    std::uint64_t weight = 0;
    std::uint64_t sum[3] = {0, 0, 0}; // red, green, blue, each weighted
};

// The sample at 16.16 position (u, v) from source texel (x0, y0): each of the four texels weighs its bilinear
// weight x its alpha >> 16, then, when tinted, x tintAlpha / 256.
inline RotatedSample SampleRotated(const Kest::PixelSource& source, int x0, int y0, std::int64_t u, std::int64_t v,
                                   bool tinted, int tintAlpha)
{
    const std::array<std::uint64_t, 4> bilinear = Kest::BilinearWeights(u, v);
    const int x = x0 + static_cast<int>(u >> 16), y = y0 + static_cast<int>(v >> 16);
    const std::uint32_t t[4] = {source.At(x, y), source.At(x + 1, y), source.At(x, y + 1), source.At(x + 1, y + 1)};
    RotatedSample out;
    for (int i = 0; i < 4; ++i)
    {
        std::uint64_t w = (bilinear[static_cast<std::size_t>(i)] * (t[i] >> 24)) >> 16;
        if (tinted)
            w = w * static_cast<std::uint64_t>(tintAlpha) / 256;
        out.weight += w;
        for (int k = 0; k < 3; ++k)
            out.sum[k] += w * ((t[i] >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

} // namespace TestSupport
