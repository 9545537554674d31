#pragma once
// The rotated blit's lanes shared by its SSE2 code (surface_rotated.cpp) and its copies in AVX2's and AVX-512's
// registers (surface_rotated_avx2.cpp, surface_rotated_avx512.cpp), which draw the same pixels and run where
// gUnturnedRowsAvx2 and gUnturnedRowsAvx512 say the processor has them.

#include "framework/display/surface_kernels.hpp"
#include "framework/display/surface_kernels_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <cstddef>
#include <cstdint>

#if KEST_SURFACE_SSE2
#include <emmintrin.h>

namespace Kest::SurfaceDetail
{

// What every pixel of a blended 32-bit turned blit shares, in 16-bit lanes of two pixels (blue, green, red,
// alpha each).
struct UnturnedLanes
{
    __m128i tintAlpha; // the colour's alpha in every lane
    __m128i tint;      // each colour component + 1, 0 in the alpha lanes
};

inline UnturnedLanes MakeUnturnedLanes(int tintAlpha, const int (&comp)[3])
{
    const auto r = static_cast<std::int16_t>(comp[0]);
    const auto g = static_cast<std::int16_t>(comp[1]);
    const auto b = static_cast<std::int16_t>(comp[2]);
    return {_mm_set1_epi16(static_cast<std::int16_t>(tintAlpha)), _mm_set_epi16(0, r, g, b, 0, r, g, b)};
}

// The turned blended blit at 32 bits in wider registers: each pixel has a 32-bit lane of its own, all the way
// through, where the SSE2 code spreads a pixel over four 16-bit lanes and builds its bases one pixel at a time.
// Its texels come in by gathers of 64-bit words, a left texel and the right one beside it, and are sorted into
// one register a corner; its bilinear bases, weights and sums stay in the lane's low 16 bits, with blue and red
// side by side in the lane's two halves. Each lane gets the very numbers UnturnedPair's four 16-bit lanes get
// for that pixel (its products and sums stay below 65536, and no sum carries out of its half), so the same
// pixels come out, with the alpha byte written 0. The sample positions run relative to the run's first texel,
// in 32 bits: kTurnedRunLimit pixels at most a call, whose steps of at most 65536 stay far inside them.
constexpr std::int64_t kTurnedRunLimit = 16384;

// The colour of a turned blit as TurnedRow8888Avx2 and its AVX-512 copy take it.
struct TurnedTint
{
    int alpha;   // the colour's alpha, 0..255
    int blueRed; // blue + 1 in the low 16 bits, red + 1 in the high ones
    int green;   // green + 1
};

inline TurnedTint MakeTurnedTint(const UnturnedLanes& lanes)
{
    const int blue = _mm_extract_epi16(lanes.tint, 0);
    const int green = _mm_extract_epi16(lanes.tint, 1);
    const int red = _mm_extract_epi16(lanes.tint, 2);
    return {_mm_extract_epi16(lanes.tintAlpha, 0), blue | (red << 16), green};
}

// The rows of an unturned blit (UnturnedRow8888Avx2), of one at a whole column (ColumnRow8888Avx2 and
// ColumnRow8888Avx512) and of a turned one (TurnedRow8888Avx2 and TurnedRow8888Avx512), defined and
// instantiated for both Tinted in surface_rotated_avx2.cpp and surface_rotated_avx512.cpp.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
UnturnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes);
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
ColumnRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                  const BilinearBasesSse2& bases, const UnturnedLanes& lanes);
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
ColumnRow8888Avx512(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes);
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
TurnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                  std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint);
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
TurnedRow8888Avx512(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                    std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint);

} // namespace Kest::SurfaceDetail
#endif
