#pragma once
// The plain point-sampled members' spans whose texels all lie inside the texture (TexturedPixel::SpanInside),
// drawn Lanes pixels a round in AVX2's registers (8) or AVX-512's (16): each texel written as it is under an
// alpha byte of 0xFF.
//
// Where a round of at most Lanes pixels reads its texels (PlaceRound): from the window of Lanes texels at
// first on, the one a texture row below (below; first again where that would pass the texture's end, as no
// lane then reads it) and, for the few rounds that need them, the windows two and three rows below. A round
// whose u moves at most a texel a pixel either way (narrow) has its columns within Lanes texels from the
// least, column; its v, rows + 1 texel rows from the least, row. Each lane's place in its window comes from u
// less column's start and v less row's, so it lies from 0 to Lanes - 1 and from 0 to rows. The first two
// windows are read whether the round needs the second or not: which it does changes from round to round with
// no pattern a branch could learn. Rounds that reach over more rows than the windows hold, or whose windows
// would pass the texture's end, and spans stepping u further, gather each lane's texel by its own index
// instead (windows false). Lanes past a span's end are masked off in the gather and the store, so nothing
// outside the span is read from there or written.
//
// This file places the rounds; OpaqueRounds<8> (tri_raster_rounds_avx2_local.hpp) and OpaqueRounds<16>
// (tri_raster_rounds_avx512_local.hpp) draw them.

#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
namespace TriRasterDetail
{

constexpr uint32_t kMostWindowRows = 3;

struct RoundPlace
{
    bool windows;
    uint32_t first;   // texel index of the upper window's first texel
    uint32_t below;   // texel index of the second window's first texel
    uint32_t rows;    // the windows below the upper one that the round reads
    uint32_t uOffset; // u less the start of the least column
    uint32_t vOffset; // v less the start of the least row
};

// The rounds of a row that are placed with it (OpaqueRowBatch): as many as draw a row of 32 pixels, which
// most of a swaying water's rows are not longer than.
template <int Lanes> constexpr int kPlacedRounds = 32 / Lanes;

// Where round r of a row of count pixels starts, r from 1 on, where the row reaches past r * Lanes: with
// sixteen lanes at r * 16, taking as many pixels as are left, at most sixteen; with eight, the eight from
// r * 8 on, or, where fewer are left, the eight that end the row, reaching back over pixels of the round
// before (as OpaqueRounds<8>::Span does).
template <int Lanes> constexpr int64_t RoundStart(int r, int64_t count)
{
    if constexpr (Lanes == 16)
        return 16 * r;
    else
        return std::min<int64_t>(8 * r, count - 8);
}

// The round of n lanes from (u, v) on, stepping (du, dv), every texel index below texelCount.
template <uint32_t Lanes>
inline RoundPlace PlaceRound(uint32_t width, uint32_t texelCount, bool narrow, uint32_t u, uint32_t v, uint32_t du,
                             uint32_t dv, uint32_t n)
{
    const uint32_t uLast = u + (n - 1u) * du;
    const uint32_t vLast = v + (n - 1u) * dv;
    const uint32_t column = std::min(u, uLast) >> 16;
    const uint32_t row = std::min(v, vLast) >> 16;
    const uint32_t rows = (std::max(v, vLast) >> 16) - row;
    // The lane on the lowest row reads at least that row's texel of the least column, which lies below
    // texelCount; so first + rows * width does, and no sum here wraps.
    const uint32_t first = row * width + column;
    const uint32_t next = first + width;
    return {narrow && rows <= kMostWindowRows && first + rows * width + Lanes <= texelCount,
            first,
            next + Lanes <= texelCount ? next : first,
            rows,
            u - (column << 16),
            v - (row << 16)};
}

// From minus one texel a pixel to one, as a signed step.
inline bool NarrowStep(uint32_t du)
{
    return du + 0x10000u <= 0x20000u;
}

template <int Lanes> struct OpaqueRounds;

} // namespace TriRasterDetail
#endif
