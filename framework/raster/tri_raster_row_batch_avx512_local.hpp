/*
 * Works out a batch of sixteen triangle rows in AVX-512 registers, with row j of the batch in lane
 * j. RowsInList first narrows each row's horizontal reach using the visible-span list, clamped to
 * the bounds. SetRowSteps and SetShortEdgeSteps fill per-lane edge and attribute steps from the
 * scan frame. WorkOutRows combines these to store each row's first pixel, pixel count, starting u
 * and v, an inside flag, and the placement of its first two rounds for OpaqueRounds<16>::Line. The
 * reach must be set before WorkOutRows reads reach.left and reach.right.
 */
#pragma once
// A batch's rows worked out in AVX-512's sixteen lanes, all sixteen rows at once (WorkOutRows), with the one
// visible piece of its sixteen rows of the list taken at once (OpaqueRowReach::RowsInList).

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

// Lane j holds row j's offset from the batch's first row: xL, xS, aU and aV are j times the
// per-row steps, and the rest are broadcasts of one value.
template <> struct OpaqueRowSteps<16>
{
    __m512i xL, xS, aU, aV;
    __m512i du, dv;
    __m512i uMax, vMax;
    // A broadcast of limits.fits; WorkOutRows only tests it against zero.
    __m512i fits;
    __m512i width, texelCount;
    bool longLeft;
};

__attribute__((target("avx512f"))) inline void OpaqueRowReach::RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                                          std::integral_constant<int, 16>)
{
    const Kest::VisibleSpans& visible = *bounds.visible;
    const int64_t row = y - visible.y;
    // Batches not wholly within the list's rows are handed to Rows.
    if (row < 0 || row + OpaqueRowBatch::kRows > visible.rowCount)
    {
        Rows(bounds, y);
        return;
    }
    // List entries are relative to visible.x; adding it gives screen columns.
    const __m512i x = _mm512_set1_epi32(visible.x);
    const __m512i boundsLeft = _mm512_set1_epi32(bounds.left);
    const __m512i boundsRight = _mm512_set1_epi32(bounds.right);
    const __m512i from = _mm512_loadu_si512(visible.onlyFrom + row);
    const __m512i to = _mm512_loadu_si512(visible.onlyTo + row);
    // Rows whose entry is kSeveral keep the full bounds here and get their bit set in walk.
    const __mmask16 several = _mm512_cmpeq_epi32_mask(from, _mm512_set1_epi32(Kest::VisibleSpans::kSeveral));
    // Other rows take their visible piece clamped to the bounds; left and right must be 64-byte
    // aligned for these aligned stores.
    _mm512_store_si512(
        left, _mm512_mask_blend_epi32(several, _mm512_maskz_max_epi32(0xFFFF, boundsLeft, _mm512_add_epi32(from, x)),
                                      boundsLeft));
    _mm512_store_si512(
        right, _mm512_mask_blend_epi32(several, _mm512_maskz_min_epi32(0xFFFF, boundsRight, _mm512_add_epi32(to, x)),
                                       boundsRight));
    // Bit j is set for each row j marked kSeveral.
    walk = several;
}

// The same for AVX-512's sixteen lanes: all sixteen rows of a batch at once. The unmasked forms of several
// operations leave lanes undefined, which GCC 12 reports as uninitialised values; these take every lane.
constexpr __mmask16 kEveryLane = 0xFFFF;
// Covers the eight 64-bit lanes of the 64-bit multiplies and shifts.
constexpr __mmask8 kEveryPair = 0xFF;

__attribute__((target("avx512f"))) inline __m512i Every16(uint32_t value)
{
    return _mm512_set1_epi32(static_cast<int>(value));
}

__attribute__((target("avx512f"))) inline __m512i StepLanes16(uint32_t step)
{
    // Lane k gets k * step, wrapping mod 2^32: a step of 0x8000 puts 0x18000 in lane 3.
    return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), Every16(step));
}

__attribute__((target("avx512f"))) inline __m512i MulShift16(__m512i ga, __m512i x)
{
    // The even lanes' products come straight from the low signed halves; the odd lanes are first
    // shifted down. Even products shift right 16 to land bits 16 to 47 in the low half, odd ones
    // shift left 16 to land them in the high half, and the 0xAAAA blend takes the odd lanes from
    // the latter.
    const __m512i even = _mm512_maskz_mul_epi32(kEveryPair, x, ga);
    const __m512i odd = _mm512_maskz_mul_epi32(kEveryPair, _mm512_maskz_srli_epi64(kEveryPair, x, 32), ga);
    return _mm512_mask_blend_epi32(0xAAAA, _mm512_maskz_srli_epi64(kEveryPair, even, 16),
                                   _mm512_maskz_slli_epi64(kEveryPair, odd, 16));
}

__attribute__((target("avx512f"))) inline void SetRowSteps(OpaqueRowSteps<16>& s, const ScanFrame<2>& frame,
                                                           const TriRasterTexture& texture)
{
    const OpaqueRowLimits limits = RowLimits(frame, texture);
    s.xL = StepLanes16(static_cast<uint32_t>(frame.dxL));
    s.aU = StepLanes16(static_cast<uint32_t>(frame.daL[0]));
    s.aV = StepLanes16(static_cast<uint32_t>(frame.daL[1]));
    s.du = _mm512_set1_epi32(frame.ga[0]);
    s.dv = _mm512_set1_epi32(frame.ga[1]);
    s.uMax = Every16(limits.uMax);
    s.vMax = Every16(limits.vMax);
    s.fits = _mm512_set1_epi32(limits.fits);
    s.width = _mm512_set1_epi32(texture.width);
    s.texelCount = _mm512_set1_epi32(texture.texelCount);
    s.longLeft = frame.longLeft;
}

__attribute__((target("avx512f"))) inline void SetShortEdgeSteps(OpaqueRowSteps<16>& s, uint32_t dxS)
{
    s.xS = StepLanes16(dxS);
}

__attribute__((target("avx512f"))) inline void WorkOutRows(OpaqueRowBatch& batch, uint32_t xL, uint32_t xS, uint32_t aU,
                                                           uint32_t aV, const OpaqueRowSteps<16>& s,
                                                           const OpaqueRowReach& reach)
{
    constexpr __mmask16 kAll = kEveryLane;
    // Each lane's long- and short-edge x in 16.16 for row j: the first row's x plus j steps.
    const __m512i longEdge = _mm512_add_epi32(Every16(xL), s.xL);
    const __m512i shortEdge = _mm512_add_epi32(Every16(xS), s.xS);
    // Adding 0xFFFF before dropping the fraction rounds up: left 0x28000 gives x0 = 3, right
    // 0x58000 gives 6, so span = 3 and the row covers pixels 3, 4 and 5.
    const __m512i left = _mm512_add_epi32(s.longLeft ? longEdge : shortEdge, Every16(0xFFFFu));
    const __m512i right = _mm512_add_epi32(s.longLeft ? shortEdge : longEdge, Every16(0xFFFFu));
    const __m512i x0 = _mm512_maskz_srai_epi32(kAll, left, 16);
    const __m512i span = _mm512_maskz_srai_epi32(
        kAll,
        _mm512_sub_epi32(_mm512_and_si512(right, Every16(0xFFFF0000u)), _mm512_and_si512(left, Every16(0xFFFF0000u))),
        16);
    // Where span is 0 or below, hi lies at or before x0 and so before lo.
    const __m512i lo = _mm512_maskz_max_epi32(kAll, x0, _mm512_load_si512(reach.left));
    // The row is cut to its reach: it begins at the later of x0 and reach.left and ends at the
    // earlier of its own end and reach.right, so count may be 0 or negative.
    const __m512i hi = _mm512_maskz_min_epi32(kAll, _mm512_add_epi32(x0, span), _mm512_load_si512(reach.right));
    const __m512i count = _mm512_sub_epi32(hi, lo);
    // How far pixel x0 lies right of the long edge, in 16.16; MulShift16 scales it by the
    // x-gradient to carry the long edge's attributes over to x0.
    const __m512i fromLong = _mm512_sub_epi32(_mm512_maskz_slli_epi32(kAll, x0, 16), longEdge);
    // Pixels cut off by reach.left advance u and v by whole gradient steps.
    const __m512i skipped = _mm512_sub_epi32(lo, x0);
    const __m512i u =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(Every16(aU), s.aU), MulShift16(s.du, fromLong)),
                         _mm512_mullo_epi32(skipped, s.du));
    const __m512i v =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(Every16(aV), s.aV), MulShift16(s.dv, fromLong)),
                         _mm512_mullo_epi32(skipped, s.dv));
    // uEnd and vEnd are the coordinates of the row's last drawn pixel.
    const __m512i last = _mm512_sub_epi32(count, Every16(1u));
    const __m512i uEnd = _mm512_add_epi32(u, _mm512_mullo_epi32(last, s.du));
    const __m512i vEnd = _mm512_add_epi32(v, _mm512_mullo_epi32(last, s.dv));
    // A row is inside only where fits is nonzero and u and v at both ends lie at or below uMax and
    // vMax as unsigned numbers, so a coordinate that went below zero wraps high and fails.
    const __mmask16 inside = _mm512_test_epi32_mask(s.fits, s.fits) & _mm512_cmple_epu32_mask(u, s.uMax) &
                             _mm512_cmple_epu32_mask(uEnd, s.uMax) & _mm512_cmple_epu32_mask(v, s.vMax) &
                             _mm512_cmple_epu32_mask(vEnd, s.vMax);

    _mm512_store_si512(batch.from, lo);
    _mm512_store_si512(batch.count, count);
    _mm512_store_si512(batch.u, u);
    _mm512_store_si512(batch.v, v);
    // The mask is stored as all-ones or zero lanes.
    _mm512_store_si512(batch.inside, _mm512_maskz_set1_epi32(inside, -1));

    // The placed rounds, as PlaceRound places them: sixteen pixels from the row's start and from RoundStart
    // on, each as many of them as the row has.
    const auto place = [&](OpaqueRowBatch::Places & places, uint32_t start) __attribute__((target("avx512f")))
    {
        // start is 0 for round 0 and 16 for round 1, the same for every row.
        const __m512i uStart = _mm512_add_epi32(u, _mm512_mullo_epi32(Every16(start), s.du));
        const __m512i vStart = _mm512_add_epi32(v, _mm512_mullo_epi32(Every16(start), s.dv));
        // A row of 20 pixels gives n = 16, then 4; on rows too short for a round n is 0 or below,
        // but Line draws round 1 only when count exceeds 16.
        const __m512i n = _mm512_maskz_min_epi32(kAll, _mm512_sub_epi32(count, Every16(start)), Every16(16u));
        const __m512i roundLast = _mm512_sub_epi32(n, Every16(1u));
        const __m512i uLast = _mm512_add_epi32(uStart, _mm512_mullo_epi32(roundLast, s.du));
        const __m512i vLast = _mm512_add_epi32(vStart, _mm512_mullo_epi32(roundLast, s.dv));
        // As in PlaceRound: the least column and row the round touches, and how many rows below
        // the least it reaches.
        const __m512i column = _mm512_maskz_srli_epi32(kAll, _mm512_maskz_min_epu32(kAll, uStart, uLast), 16);
        const __m512i row = _mm512_maskz_srli_epi32(kAll, _mm512_maskz_min_epu32(kAll, vStart, vLast), 16);
        const __m512i rows =
            _mm512_sub_epi32(_mm512_maskz_srli_epi32(kAll, _mm512_maskz_max_epu32(kAll, vStart, vLast), 16), row);
        const __m512i first = _mm512_add_epi32(_mm512_mullo_epi32(row, s.width), column);
        const __m512i next = _mm512_add_epi32(first, s.width);
        // Windows only where the round reaches at most kMostWindowRows rows down and the lowest
        // window ends within texelCount, compared unsigned.
        const __mmask16 windows =
            _mm512_cmple_epu32_mask(rows, Every16(kMostWindowRows)) &
            _mm512_cmple_epu32_mask(
                _mm512_add_epi32(_mm512_add_epi32(first, _mm512_mullo_epi32(rows, s.width)), Every16(16u)),
                s.texelCount);
        _mm512_store_si512(places.windows, _mm512_maskz_set1_epi32(windows, -1));
        _mm512_store_si512(places.first, first);
        // The next row's window, or first where that window would pass the texture's end.
        _mm512_store_si512(
            places.below,
            _mm512_mask_blend_epi32(_mm512_cmple_epu32_mask(_mm512_add_epi32(next, Every16(16u)), s.texelCount), first,
                                    next));
        _mm512_store_si512(places.rows, rows);
        // u and v less the starts of the least column and row, to which Round adds the lane steps.
        _mm512_store_si512(places.uOffset, _mm512_sub_epi32(uStart, _mm512_maskz_slli_epi32(kAll, column, 16)));
        _mm512_store_si512(places.vOffset, _mm512_sub_epi32(vStart, _mm512_maskz_slli_epi32(kAll, row, 16)));
    };
    // RoundStart<16> ignores count, so round r starts at 16 * r.
    for (int r = 0; r < kPlacedRounds<16>; ++r)
        place(batch.rounds[r], static_cast<uint32_t>(RoundStart<16>(r, 0)));
}

} // namespace TriRasterDetail
#endif
