#pragma once
// A batch's rows worked out in AVX2's eight lanes, eight rows at a time (WorkOutRows), with the one visible piece
// of eight rows of the list taken at once (OpaqueRowReach::RowsInList).

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_rounds_local.hpp"
#include "framework/raster/tri_raster_row_batch_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>

namespace TriRasterDetail
{

template <> struct OpaqueRowSteps<8>
{
    __m256i xL, xS, aU, aV; // steps
    __m256i du, dv;         // the x-gradients
    __m256i uMax, vMax;
    __m256i fits; // all ones or 0
    __m256i width, texelCount;
    bool longLeft;
};

__attribute__((target("avx2"))) inline void OpaqueRowReach::RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                                       std::integral_constant<int, 8>)
{
    const Kest::VisibleSpans& visible = *bounds.visible;
    const int64_t row = y - visible.y;
    if (row < 0 || row + OpaqueRowBatch::kRows > visible.rowCount)
    {
        Rows(bounds, y);
        return;
    }
    const __m256i x = _mm256_set1_epi32(visible.x);
    const __m256i boundsLeft = _mm256_set1_epi32(bounds.left);
    const __m256i boundsRight = _mm256_set1_epi32(bounds.right);
    walk = 0;
    for (int at = 0; at < OpaqueRowBatch::kRows; at += 8)
    {
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(visible.onlyFrom + row + at));
        const __m256i to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(visible.onlyTo + row + at));
        const __m256i several = _mm256_cmpeq_epi32(from, _mm256_set1_epi32(Kest::VisibleSpans::kSeveral));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(left + at),
            _mm256_blendv_epi8(_mm256_max_epi32(boundsLeft, _mm256_add_epi32(from, x)), boundsLeft, several));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(right + at),
            _mm256_blendv_epi8(_mm256_min_epi32(boundsRight, _mm256_add_epi32(to, x)), boundsRight, several));
        walk |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(several))) << at;
    }
}

// x >= y as unsigned 32-bit numbers, lane by lane.
__attribute__((target("avx2"))) inline __m256i AtLeast(__m256i x, __m256i y)
{
    return _mm256_cmpeq_epi32(_mm256_max_epu32(x, y), x);
}

// MulShift(ga, x, 16) lane by lane: bits 16 to 47 of the 64-bit products of ga and each lane, both signed.
__attribute__((target("avx2"))) inline __m256i MulShift16(__m256i ga, __m256i x)
{
    const __m256i even = _mm256_mul_epi32(x, ga);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), ga);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

__attribute__((target("avx2"))) inline __m256i Every(uint32_t value)
{
    return _mm256_set1_epi32(static_cast<int>(value));
}

__attribute__((target("avx2"))) inline __m256i StepLanes(uint32_t step)
{
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
}

__attribute__((target("avx2"))) inline void SetRowSteps(OpaqueRowSteps<8>& s, const ScanFrame<2>& frame,
                                                        const TriRasterTexture& texture)
{
    const OpaqueRowLimits limits = RowLimits(frame, texture);
    s.xL = StepLanes(static_cast<uint32_t>(frame.dxL));
    s.aU = StepLanes(static_cast<uint32_t>(frame.daL[0]));
    s.aV = StepLanes(static_cast<uint32_t>(frame.daL[1]));
    s.du = _mm256_set1_epi32(frame.ga[0]);
    s.dv = _mm256_set1_epi32(frame.ga[1]);
    s.uMax = Every(limits.uMax);
    s.vMax = Every(limits.vMax);
    s.fits = _mm256_set1_epi32(limits.fits);
    s.width = _mm256_set1_epi32(texture.width);
    s.texelCount = _mm256_set1_epi32(texture.texelCount);
    s.longLeft = frame.longLeft;
}

__attribute__((target("avx2"))) inline void SetShortEdgeSteps(OpaqueRowSteps<8>& s, uint32_t dxS)
{
    s.xS = StepLanes(dxS);
}

// Eight rows of a batch from entry at on, as ScanTriangle's drawRow works each out (the sums in 32 bits
// where the scan's are in 64, as every value lies between -2^17 and 2^17), the long and short edges' x and
// the long edge's attributes given at the first of them, each row cut to its reach (OpaqueRowReach).
__attribute__((target("avx2"))) inline void WorkOutRows(OpaqueRowBatch& batch, int at, uint32_t xL, uint32_t xS,
                                                        uint32_t aU, uint32_t aV, const OpaqueRowSteps<8>& s,
                                                        const OpaqueRowReach& reach)
{
    const __m256i longEdge = _mm256_add_epi32(Every(xL), s.xL);
    const __m256i shortEdge = _mm256_add_epi32(Every(xS), s.xS);
    const __m256i left = _mm256_add_epi32(s.longLeft ? longEdge : shortEdge, Every(0xFFFFu));
    const __m256i right = _mm256_add_epi32(s.longLeft ? shortEdge : longEdge, Every(0xFFFFu));
    const __m256i x0 = _mm256_srai_epi32(left, 16);
    const __m256i span = _mm256_srai_epi32(
        _mm256_sub_epi32(_mm256_and_si256(right, Every(0xFFFF0000u)), _mm256_and_si256(left, Every(0xFFFF0000u))), 16);
    // Where span is 0 or below, hi lies at or before x0 and so before lo.
    const __m256i lo = _mm256_max_epi32(x0, _mm256_load_si256(reinterpret_cast<const __m256i*>(reach.left + at)));
    const __m256i hi = _mm256_min_epi32(_mm256_add_epi32(x0, span),
                                        _mm256_load_si256(reinterpret_cast<const __m256i*>(reach.right + at)));
    const __m256i count = _mm256_sub_epi32(hi, lo);
    const __m256i fromLong = _mm256_sub_epi32(_mm256_slli_epi32(x0, 16), longEdge);
    const __m256i skipped = _mm256_sub_epi32(lo, x0);
    const __m256i u = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(Every(aU), s.aU), MulShift16(s.du, fromLong)),
                                       _mm256_mullo_epi32(skipped, s.du));
    const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(Every(aV), s.aV), MulShift16(s.dv, fromLong)),
                                       _mm256_mullo_epi32(skipped, s.dv));
    const __m256i last = _mm256_sub_epi32(count, Every(1u));
    const __m256i uEnd = _mm256_add_epi32(u, _mm256_mullo_epi32(last, s.du));
    const __m256i vEnd = _mm256_add_epi32(v, _mm256_mullo_epi32(last, s.dv));
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(s.fits, _mm256_and_si256(AtLeast(s.uMax, u), AtLeast(s.uMax, uEnd))),
                         _mm256_and_si256(AtLeast(s.vMax, v), AtLeast(s.vMax, vEnd)));

    const auto store = [at](auto* to, __m256i value) __attribute__((target("avx2")))
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + at), value);
    };
    store(batch.from, lo);
    store(batch.count, count);
    store(batch.u, u);
    store(batch.v, v);
    store(batch.inside, inside);

    // The placed rounds, as PlaceRound places them: eight pixels from the row's start, and eight from each
    // RoundStart on.
    const auto place = [&](OpaqueRowBatch::Places & places, __m256i start, __m256i n) __attribute__((target("avx2")))
    {
        const __m256i uStart = _mm256_add_epi32(u, _mm256_mullo_epi32(start, s.du));
        const __m256i vStart = _mm256_add_epi32(v, _mm256_mullo_epi32(start, s.dv));
        const __m256i roundLast = _mm256_sub_epi32(n, Every(1u));
        const __m256i uLast = _mm256_add_epi32(uStart, _mm256_mullo_epi32(roundLast, s.du));
        const __m256i vLast = _mm256_add_epi32(vStart, _mm256_mullo_epi32(roundLast, s.dv));
        const __m256i column = _mm256_srli_epi32(_mm256_min_epu32(uStart, uLast), 16);
        const __m256i row = _mm256_srli_epi32(_mm256_min_epu32(vStart, vLast), 16);
        const __m256i rows = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_max_epu32(vStart, vLast), 16), row);
        const __m256i first = _mm256_add_epi32(_mm256_mullo_epi32(row, s.width), column);
        const __m256i next = _mm256_add_epi32(first, s.width);
        store(places.windows,
              _mm256_and_si256(
                  AtLeast(Every(kMostWindowRows), rows),
                  AtLeast(s.texelCount,
                          _mm256_add_epi32(_mm256_add_epi32(first, _mm256_mullo_epi32(rows, s.width)), Every(8u)))));
        store(places.first, first);
        store(places.below, _mm256_blendv_epi8(first, next, AtLeast(s.texelCount, _mm256_add_epi32(next, Every(8u)))));
        store(places.rows, rows);
        store(places.uOffset, _mm256_sub_epi32(uStart, _mm256_slli_epi32(column, 16)));
        store(places.vOffset, _mm256_sub_epi32(vStart, _mm256_slli_epi32(row, 16)));
    };
    place(batch.rounds[0], _mm256_setzero_si256(), _mm256_min_epi32(count, Every(8u)));
    // RoundStart<8>: r * 8, at most the row's pixels past eight (0 where it has no more than eight).
    const __m256i lastStart = _mm256_max_epi32(_mm256_sub_epi32(count, Every(8u)), _mm256_setzero_si256());
    for (int r = 1; r < kPlacedRounds<8>; ++r)
        place(batch.rounds[r], _mm256_min_epi32(lastStart, Every(8u * static_cast<uint32_t>(r))), Every(8u));
}

} // namespace TriRasterDetail
#endif
