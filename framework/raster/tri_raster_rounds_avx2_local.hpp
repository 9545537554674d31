#pragma once
// The opaque rounds in AVX2's 256-bit registers, eight pixels a round (see tri_raster_rounds_local.hpp): a
// round's texels from its windows by lane permutations, or gathered one by one; a span's end in one more round
// that reaches back over pixels already drawn, or under a mask.

#include "framework/raster/tri_raster_rounds_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace TriRasterDetail
{

template <> struct OpaqueRounds<8>
{
    const uint32_t* texels;
    uint32_t width;
    uint32_t texelCount;
    uint32_t du;
    uint32_t dv;
    bool narrow;
    __m256i uSteps;
    __m256i vSteps;

    __attribute__((target("avx2")))
    OpaqueRounds(const uint32_t* texels_, uint32_t width_, uint32_t texelCount_, uint32_t du_, uint32_t dv_)
        : texels(texels_), width(width_), texelCount(texelCount_), du(du_), dv(dv_), narrow(NarrowStep(du_)),
          uSteps(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du_)), Lanes())),
          vSteps(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(dv_)), Lanes()))
    {
    }

    __attribute__((target("avx2"))) static __m256i Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    __attribute__((target("avx2"))) static __m256i Keep(uint32_t n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), Lanes());
    }

    // The round's texels, n lanes from (u, v) on, their alpha bytes set.
    __attribute__((target("avx2"))) __m256i Round(const RoundPlace& place, uint32_t u, uint32_t v, uint32_t n) const
    {
        __m256i found;
        if (place.windows)
        {
            const __m256i columns =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(place.uOffset)), uSteps), 16);
            const __m256i rowOf =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(place.vOffset)), vSteps), 16);
            const auto window = [&](uint32_t at) __attribute__((target("avx2")))
            {
                return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + at)),
                                                   columns);
            };
            const auto onRow = [&](uint32_t r) __attribute__((target("avx2")))
            {
                return _mm256_cmpeq_epi32(rowOf, _mm256_set1_epi32(static_cast<int>(r)));
            };
            found = _mm256_blendv_epi8(window(place.first), window(place.below), onRow(1u));
            for (uint32_t r = 2; r <= place.rows; ++r)
                found = _mm256_blendv_epi8(found, window(place.first + r * width), onRow(r));
        }
        else
        {
            const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)), uSteps);
            const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), vSteps);
            const __m256i indices = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), _mm256_set1_epi32(static_cast<int>(width))),
                _mm256_srli_epi32(us, 16));
            found = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texels), indices,
                                                Keep(n), 4);
        }
        return _mm256_or_si256(found, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    __attribute__((target("avx2"))) __m256i RoundAt(uint32_t u, uint32_t v, uint32_t n) const
    {
        return Round(PlaceRound<8>(width, texelCount, narrow, u, v, du, dv, n), u, v, n);
    }

    // The whole rounds from p on of a span of count pixels that stays on one texel row, as an unturned quad's
    // do, while their windows stay inside the texture: one window a round, no row to choose. Returns the pixels
    // drawn.
    __attribute__((target("avx2"))) int64_t OneRow(uint32_t* p, uint32_t u, uint32_t v, int64_t count) const
    {
        if (!narrow || count < 16 || v >> 16 != (v + static_cast<uint32_t>(count - 1) * dv) >> 16)
            return 0;
        const uint32_t start = (v >> 16) * width;
        int64_t done = 0;
        for (; done + 8 <= count; done += 8, u += 8u * du)
        {
            const uint32_t column = std::min(u, u + 7u * du) >> 16;
            if (start + column + 8u > texelCount)
                break;
            const __m256i columns = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u - (column << 16))), uSteps), 16);
            const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + start + column));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done),
                                _mm256_or_si256(_mm256_permutevar8x32_epi32(window, columns),
                                                _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        }
        return done;
    }

    // count pixels from p on, the first at (u, v). The back pixels before p belong to the same span and
    // were drawn just before: a span's end that leaves fewer than eight pixels is drawn as the whole round
    // that ends there, reaching back over pixels it writes again with the same values, where the span has
    // that many; else it is stored under a mask (a masked store is slow on some processors, an unaligned one
    // is not).
    __attribute__((target("avx2"))) void Span(uint32_t* p, uint32_t u, uint32_t v, int64_t count, int64_t back) const
    {
        int64_t done = OneRow(p, u, v, count);
        for (; done + 8 <= count; done += 8)
        {
            const uint32_t k = static_cast<uint32_t>(done);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done), RoundAt(u + k * du, v + k * dv, 8u));
        }
        if (done == count)
            return;
        if (done + back >= 8)
        {
            const uint32_t k = static_cast<uint32_t>(count - 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + count - 8), RoundAt(u + k * du, v + k * dv, 8u));
            return;
        }
        const uint32_t k = static_cast<uint32_t>(done);
        const uint32_t n = static_cast<uint32_t>(count - done);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p + done), Keep(n), RoundAt(u + k * du, v + k * dv, n));
    }

    // Row j of a batch, its first rounds placed already.
    template <class Batch>
    __attribute__((target("avx2"))) void Line(uint32_t* p, const Batch& batch, int j, uint32_t u, uint32_t v,
                                              int64_t count) const
    {
        if (count < 8)
        {
            const uint32_t n = static_cast<uint32_t>(count);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(p), Keep(n), Round(batch.rounds[0].Of(j), u, v, n));
            return;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), Round(batch.rounds[0].Of(j), u, v, 8u));
        for (int r = 1; r < kPlacedRounds<8>; ++r)
        {
            if (count <= 8 * r)
                return;
            const int64_t start = RoundStart<8>(r, count);
            const uint32_t k = static_cast<uint32_t>(start);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + start),
                                Round(batch.rounds[r].Of(j), u + k * du, v + k * dv, 8u));
        }
        constexpr int64_t kPlaced = 8 * kPlacedRounds<8>;
        if (count > kPlaced)
            Span(p + kPlaced, u + kPlaced * du, v + kPlaced * dv, count - kPlaced, kPlaced);
    }
};

} // namespace TriRasterDetail
#endif
