/*
 * Draws a span's opaque pixels sixteen at a time, with every pixel's alpha byte forced to 0xFF.
 * Each round either permutes texels out of texture-row windows loaded at a placed position, or
 * gathers each lane's texel by its own index. Span first tries OneRow, which covers runs of at
 * least 32 pixels that stay on one texture row with one load and one permutation per sixteen
 * pixels, then finishes the rest in masked rounds placed by PlaceRound. Line draws a batch row
 * whose first two rounds were placed ahead of time and hands anything past 32 pixels to Span. u
 * and v are 16.16 fixed-point texel coordinates, and du and dv are their per-pixel steps.
 */
#pragma once
// The opaque rounds in AVX-512's registers, sixteen pixels a round (see tri_raster_rounds_local.hpp), every
// round's lanes past a span's end masked off.

#include "framework/raster/tri_raster_rounds_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace TriRasterDetail
{

template <> struct OpaqueRounds<16>
{
    // A row-major texture of width texels a row; texelCount bounds the window loads and indices
    // checked here.
    const uint32_t* texels;
    uint32_t width;
    uint32_t texelCount;
    uint32_t du;
    uint32_t dv;
    // Set where du lies within one texel a pixel either way, as NarrowStep decides; only then can
    // sixteen pixels' columns fit one sixteen-texel window.
    bool narrow;
    // Lane k holds k * du (k * dv below), wrapping mod 2^32, so adding a broadcast start gives
    // each lane its own coordinate.
    __m512i uSteps;
    __m512i vSteps;

    // Every lane: the unmasked forms of the shift and the permutation leave their other lanes undefined,
    // which GCC 12 reports as a use of an uninitialised value.
    static constexpr __mmask16 kAll = 0xFFFF;

    __attribute__((target("avx512f")))
    OpaqueRounds(const uint32_t* texels_, uint32_t width_, uint32_t texelCount_, uint32_t du_, uint32_t dv_)
        : texels(texels_), width(width_), texelCount(texelCount_), du(du_), dv(dv_), narrow(NarrowStep(du_)),
          uSteps(_mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(du_)), Lanes())),
          vSteps(_mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(dv_)), Lanes()))
    {
    }

    __attribute__((target("avx512f"))) static __m512i Lanes()
    {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    // Low n bits set: n = 5 gives 0x1F, and n = 16 gives 0xFFFF, since 1u << 16 still fits in 32
    // bits.
    static __mmask16 Keep(uint32_t n) { return static_cast<__mmask16>((1u << n) - 1u); }

    __attribute__((target("avx512f"))) __m512i Round(const RoundPlace& place, uint32_t u, uint32_t v, uint32_t n) const
    {
        __m512i found;
        if (place.windows)
        {
            // Each lane's column within the window is its u less the least column's start, in
            // whole texels; on a narrow round it lies from 0 to 15 and serves as the permutation's
            // lane index.
            const __m512i columns = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(place.uOffset)), uSteps), 16);
            // Each lane's row, counted from the upper window, from 0 to place.rows.
            const __m512i rowOf = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(place.vOffset)), vSteps), 16);
            const auto onRow = [&](uint32_t r) __attribute__((target("avx512f")))
            {
                return _mm512_cmpeq_epi32_mask(rowOf, _mm512_set1_epi32(static_cast<int>(r)));
            };
            // Every lane starts from the upper window, then lanes on row 1 take the window below;
            // when windows is true and below equals first, rows is 0, so no lane is on row 1.
            found = _mm512_mask_permutexvar_epi32(
                _mm512_maskz_permutexvar_epi32(kAll, columns, _mm512_loadu_si512(texels + place.first)), onRow(1u),
                columns, _mm512_loadu_si512(texels + place.below));
            // Rows 2 and 3 are loaded only when the round reaches them; PlaceRound sets windows
            // only where first + rows * width + 16 stays within texelCount.
            for (uint32_t r = 2; r <= place.rows; ++r)
                found = _mm512_mask_permutexvar_epi32(found, onRow(r), columns,
                                                      _mm512_loadu_si512(texels + place.first + r * width));
        }
        else
        {
            // The gather path: each lane's index is (v >> 16) * width + (u >> 16); lanes past n
            // stay zero and read nothing.
            const __m512i us = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u)), uSteps);
            const __m512i vs = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(v)), vSteps);
            const __m512i indices = _mm512_add_epi32(
                _mm512_mullo_epi32(_mm512_maskz_srli_epi32(kAll, vs, 16), _mm512_set1_epi32(static_cast<int>(width))),
                _mm512_maskz_srli_epi32(kAll, us, 16));
            found = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), Keep(n), indices, texels, 4);
        }
        return _mm512_or_si512(found, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    // As OpaqueRounds<8>::OneRow.
    __attribute__((target("avx512f"))) int64_t OneRow(uint32_t* p, uint32_t u, uint32_t v, int64_t count) const
    {
        // Taken only for narrow steps, at least 32 pixels, and a span whose first and last pixels
        // share one texture row; otherwise it returns 0 and Span draws everything in rounds.
        if (!narrow || count < 32 || v >> 16 != (v + static_cast<uint32_t>(count - 1) * dv) >> 16)
            return 0;
        const uint32_t start = (v >> 16) * width;
        int64_t done = 0;
        // Whole rounds of sixteen only; whatever is left over is returned to Span.
        for (; done + 16 <= count; done += 16, u += 16u * du)
        {
            // The least column of these sixteen pixels, first or last by du's sign: u = 0xA0000
            // and du = -0x8000 put the last at 0x28000, column 2.
            const uint32_t column = std::min(u, u + 15u * du) >> 16;
            // Stops where this window would read past the texture's end, leaving the remaining
            // pixels to Span's placed rounds.
            if (start + column + 16u > texelCount)
                break;
            const __m512i columns = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u - (column << 16))), uSteps), 16);
            _mm512_storeu_si512(
                p + done, _mm512_or_si512(_mm512_maskz_permutexvar_epi32(kAll, columns,
                                                                         _mm512_loadu_si512(texels + start + column)),
                                          _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
        }
        // A multiple of 16, at most count.
        return done;
    }

    // count pixels from p on, the first at (u, v), every round's last lanes masked off where the span ends.
    __attribute__((target("avx512f"))) void Span(uint32_t* p, uint32_t u, uint32_t v, int64_t count, int64_t) const
    {
        const int64_t done = OneRow(p, u, v, count);
        p += done;
        u += static_cast<uint32_t>(done) * du;
        v += static_cast<uint32_t>(done) * dv;
        count -= done;
        // Each pass draws up to sixteen pixels: with count 37 the rounds take 16, 16 and 5, and
        // Keep(5) stops the store at the span's end.
        for (; count > 0; count -= 16, p += 16, u += 16u * du, v += 16u * dv)
        {
            const uint32_t n = count < 16 ? static_cast<uint32_t>(count) : 16u;
            _mm512_mask_storeu_epi32(p, Keep(n),
                                     Round(PlaceRound<16>(width, texelCount, narrow, u, v, du, dv, n), u, v, n));
        }
    }

    // Row j of a batch, its first rounds placed already.
    template <class Batch>
    __attribute__((target("avx512f"))) void Line(uint32_t* p, const Batch& batch, int j, uint32_t u, uint32_t v,
                                                 int64_t count) const
    {
        const uint32_t n = count < 16 ? static_cast<uint32_t>(count) : 16u;
        // Round 0 uses the placement made for row j when the batch was worked out.
        _mm512_mask_storeu_epi32(p, Keep(n), Round(batch.rounds[0].Of(j), u, v, n));
        if (count <= 16)
            return;
        // Round 1 covers pixels 16 to 31: a count of 20 gives m = 4, and a count of 40 gives 16
        // and leaves 8 for Span.
        const uint32_t m = count < 32 ? static_cast<uint32_t>(count - 16) : 16u;
        _mm512_mask_storeu_epi32(p + 16, Keep(m), Round(batch.rounds[1].Of(j), u + 16u * du, v + 16u * dv, m));
        static_assert(kPlacedRounds<16> == 2);
        // Pixels past the two placed rounds go to Span, which may take its OneRow path for them.
        if (count > 32)
            Span(p + 32, u + 32u * du, v + 32u * dv, count - 32, 32);
    }
};

} // namespace TriRasterDetail
#endif
