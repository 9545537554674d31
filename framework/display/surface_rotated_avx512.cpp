// The rotated blit's rows in AVX-512's registers, sixteen pixels a round (declared in surface_rotated_local.hpp):
// each draws the same pixels as the SSE2 code of surface_rotated.cpp.
#include "framework/display/surface_rotated_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#if KEST_SURFACE_SSE2
#include <immintrin.h>

namespace Kest::SurfaceDetail
{

// ColumnRow8888Avx2 in AVX-512's registers, sixteen pixels a round: each 128-bit quarter works as a half of the
// AVX2 copy does, so the constants are its halves' repeated. Returns how many pixels it drew, a multiple of
// sixteen; sixteen pixels whose texels all have alpha 0 are left as they are.
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
ColumnRow8888Avx512(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    // colourBytes and oneAlpha replace each texel's alpha byte by 1. After widening, a pixel's
    // four 16-bit lanes are its three colour bytes and a 1, so term's product leaves the weight
    // itself in lane 3, where finish reads the summed weight.
    const __m512i colourBytes = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i oneAlpha = _mm512_set1_epi32(0x01000000);
    // Keeps lanes 0 to 2 of each pixel's four and clears lane 3, so every drawn pixel's alpha byte
    // comes out 0.
    const __m512i colourLanes = _mm512_set1_epi64(0x0000FFFFFFFFFFFFLL);
    const __m512i full = _mm512_set1_epi16(256);
    // Per 128-bit quarter, as in ColumnRow8888Avx2: the alpha bytes of the pixels each unpack takes, spread over
    // their pixel's four 16-bit lanes, and lane 3 of each pixel's four.
    const __m512i alphaLow = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7, -128, 7, -128));
    // Bytes 11 and 15 are the alpha bytes of a quarter's third and fourth pixels, the ones
    // unpackhi takes; -128 sets the shuffle's high bit, which writes a zero byte.
    const __m512i alphaHigh = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15, -128, 15, -128, 15, -128));
    // Copies each pixel's lane 3 (bytes 6 and 7, or 14 and 15, of a quarter), which holds the
    // summed weight, into all four of its lanes.
    const __m512i laneThree =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    // The full mask keeps every lane, so these are plain broadcasts of the SSE2 bases into each
    // quarter.
    const __m512i top4 = _mm512_maskz_broadcast_i32x4(0xFFFF, bases.top);
    const __m512i bottom4 = _mm512_maskz_broadcast_i32x4(0xFFFF, bases.bottom);
    // The low 64 bits of each quarter's bases, the left texel's four lanes, go into both halves of
    // the quarter, so the two pixels an unpack holds get the same bases.
    const __m512i leftTop = _mm512_maskz_unpacklo_epi64(0xFF, top4, top4);
    const __m512i leftBottom = _mm512_maskz_unpacklo_epi64(0xFF, bottom4, bottom4);
    const __m512i tintAlpha = _mm512_maskz_broadcast_i32x4(0xFFFF, lanes.tintAlpha);
    const __m512i tint = _mm512_maskz_broadcast_i32x4(0xFFFF, lanes.tint);
    // Weighs one texel for the pixels of one unpack. It computes w = base * alpha >> 16, scales w
    // by tintAlpha >> 8 when tinted, and multiplies it by the widened colours; lane 3 of the
    // product is w.
    const auto term = [&](__m512i texels, __m512i colours, __m512i spread, __m512i base)
        __attribute__((target("avx512f,avx512bw")))
    {
        // For a base of 32768 and alpha 255, w = 32768 * 255 >> 16 = 127.
        __m512i w = _mm512_mulhi_epu16(base, _mm512_shuffle_epi8(texels, spread));
        if constexpr (Tinted)
            w = _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(w, tintAlpha), 8);
        return _mm512_mullo_epi16(w, colours);
    };
    // Turns the summed terms into drawn pixels and a word mask of the pixels whose weight is 0.
    const auto finish = [&](__m512i sums, __m512i d) __attribute__((target("avx512f,avx512bw")))
    {
        const __m512i weight = _mm512_shuffle_epi8(sums, laneThree);
        __m512i channel = _mm512_maskz_srli_epi16(~__mmask32{0}, sums, 8);
        if constexpr (Tinted)
            channel = _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(channel, tint), 8);
        // The destination keeps 256 - weight parts in 256. Continuing the example with no bottom
        // weight, a blue of 200 gives 25400 >> 8 = 99; a destination blue of 100 adds 100 * 129 >>
        // 8 = 50, so the result is 149.
        const __m512i kept =
            _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(d, _mm512_sub_epi16(full, weight)), 8);
        // movm turns each zero-weight lane into a 0xFFFF word, which later packs to a 0xFF byte.
        return std::pair{_mm512_and_si512(_mm512_add_epi16(channel, kept), colourLanes),
                         _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(weight, zero))};
    };
    std::int64_t i = 0;
    // Only whole rounds of sixteen run. The pixels past the last whole round are not drawn here,
    // and the return value tells how many were.
    for (; i + 16 <= count; i += 16)
    {
        // A column sample reads only the left texels, so no load at +1 is made, unlike the
        // unturned row.
        const __m512i t = _mm512_loadu_si512(top + i);
        const __m512i b = _mm512_loadu_si512(bottom + i);
        // When every top and bottom texel of the sixteen has alpha 0, the round is skipped and the
        // destination is left as it is.
        if (_mm512_test_epi32_mask(_mm512_or_si512(t, b), alphaBytes) == 0)
            continue;
        const __m512i d = _mm512_loadu_si512(dst + i);
        const __m512i tc = _mm512_or_si512(_mm512_and_si512(t, colourBytes), oneAlpha);
        const __m512i bc = _mm512_or_si512(_mm512_and_si512(b, colourBytes), oneAlpha);
        // unpacklo takes each quarter's first two pixels and unpackhi its last two, matching
        // alphaLow and alphaHigh.
        const auto [low, keepLow] =
            finish(_mm512_add_epi16(term(t, _mm512_unpacklo_epi8(tc, zero), alphaLow, leftTop),
                                    term(b, _mm512_unpacklo_epi8(bc, zero), alphaLow, leftBottom)),
                   _mm512_unpacklo_epi8(d, zero));
        const auto [high, keepHigh] =
            finish(_mm512_add_epi16(term(t, _mm512_unpackhi_epi8(tc, zero), alphaHigh, leftTop),
                                    term(b, _mm512_unpackhi_epi8(bc, zero), alphaHigh, leftBottom)),
                   _mm512_unpackhi_epi8(d, zero));
        // packs turns each -1 word into a 0xFF byte and each 0 into 0. It works quarter by quarter
        // as packus does, so the mask lines up with the packed pixels in their restored order.
        const __m512i keep = _mm512_packs_epi16(keepLow, keepHigh);
        // Ternary logic 0xCA selects bit by bit keep ? d : drawn, so a pixel of no weight keeps
        // its whole destination value, alpha included.
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi32(keep, d, _mm512_packus_epi16(low, high), 0xCA));
    }
    return i;
}

// TurnedRow8888Avx2 in AVX-512's registers, sixteen pixels a round, the row's last few in a masked round too; a
// pixel of no weight is not stored. Returns how many pixels it drew: the whole row, or kTurnedRunLimit of a longer
// one.
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
TurnedRow8888Avx512(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                    std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint)
{
    constexpr __mmask32 kAll = ~__mmask32{0};
    constexpr __mmask16 kLanes = 0xFFFF;
    // The row is cut at kTurnedRunLimit, and the returned count is this cut one.
    count = std::min(count, kTurnedRunLimit);
    const std::uint32_t* bottomLeft = first + pitch;
    // Lane k of the permuted offsets holds pixel order[k]; the first eight lanes feed one pair of
    // gathers and the last eight the other.
    const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Only the fraction of u and v is kept, because first already points at the sample's top-left
    // texel, so ru >> 16 is a lane's texel offset from first. For u = 0x28000 and du = 0x18000,
    // pixel 1 has ru = 0x20000: two texels right, fraction 0.
    __m512i ru = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u & 0xFFFF)),
                                  _mm512_mullo_epi32(steps, _mm512_set1_epi32(static_cast<int>(du))));
    __m512i rv = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(v & 0xFFFF)),
                                  _mm512_mullo_epi32(steps, _mm512_set1_epi32(static_cast<int>(dv))));
    // Each round moves every lane sixteen pixel steps on.
    const __m512i roundU = _mm512_set1_epi32(static_cast<int>(du * 16));
    const __m512i roundV = _mm512_set1_epi32(static_cast<int>(dv * 16));
    const __m512i rowPitch = _mm512_set1_epi32(static_cast<int>(pitch));
    const __m512i zero = _mm512_setzero_si512();
    // fu = (ru & 0xFFFE) + 1 is odd and between 1 and 65535, so fu and 65536 - fu both fit a
    // 16-bit lane. mulhi_epu16 on the low halves then makes the bilinear bases, and the high
    // halves stay 0.
    const __m512i fraction = _mm512_set1_epi32(0xFFFE);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i whole = _mm512_set1_epi32(65536);
    const __m512i full = _mm512_set1_epi32(256);
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i blueRedBytes = _mm512_set1_epi32(0x00FF00FF);
    // As in TurnedRow8888Avx2, a 128-bit quarter at a time.
    const __m512i greenByte = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(1, -128, -128, -128, 5, -128, -128, -128, 9, -128, -128, -128, 13, -128, -128, -128));
    // byteBoth copies w's low byte into both halves of its lane, so one multiply weighs blue and
    // red; wordBoth does the same for 256 - weight.
    const __m512i byteBoth = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128));
    const __m512i wordBoth =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
    const __m512i tintAlpha = _mm512_set1_epi16(static_cast<std::int16_t>(tint.alpha));
    const __m512i tintBlueRed = _mm512_set1_epi32(tint.blueRed);
    const __m512i tintGreen = _mm512_set1_epi32(tint.green);
    std::int64_t i = 0;
    // Runs while any pixel is left; the last, shorter round is masked rather than handled apart.
    for (; i < count; i += 16, ru = _mm512_add_epi32(ru, roundU), rv = _mm512_add_epi32(rv, roundV))
    {
        // The pixels of the round inside the row, in pixel order and in the gathers' order; the others' texels
        // and destination pixels are not read (they read as 0, so weigh nothing) and not written.
        const __m512i remaining = _mm512_set1_epi32(static_cast<int>(std::min<std::int64_t>(count - i, 16)));
        const __mmask16 inside = _mm512_cmplt_epi32_mask(steps, remaining);
        // A gather lane holding pixel order[k] is inside when order[k] is below the remaining
        // count. With 5 pixels left, insideA covers pixels 0, 1 and 4, and insideB pixels 2 and 3.
        const __mmask16 insideSplit = _mm512_cmplt_epi32_mask(order, remaining);
        const auto insideA = static_cast<__mmask8>(insideSplit);
        const auto insideB = static_cast<__mmask8>(insideSplit >> 8);
        // Each pixel's top-left texel offset from first: its row times pitch plus its column.
        const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_maskz_srai_epi32(kLanes, rv, 16), rowPitch),
                                            _mm512_maskz_srai_epi32(kLanes, ru, 16));
        // As in TurnedRow8888Avx2: pixels 0, 1, 4, 5, 8, 9, 12 and 13 gathered as pairs into one register, the
        // others into another.
        const __m512i split = _mm512_maskz_permutexvar_epi32(kLanes, order, at);
        const __m256i atA = _mm512_maskz_extracti64x4_epi64(0xF, split, 0);
        const __m256i atB = _mm512_maskz_extracti64x4_epi64(0xF, split, 1);
        // Each 64-bit gather reads the texel at the offset and the one after it, the pixel's left
        // and right texels; masked-off lanes read no memory and hold 0.
        const __m512i topA = _mm512_mask_i32gather_epi64(zero, insideA, atA, first, 4);
        const __m512i topB = _mm512_mask_i32gather_epi64(zero, insideB, atB, first, 4);
        const __m512i bottomA = _mm512_mask_i32gather_epi64(zero, insideA, atA, bottomLeft, 4);
        const __m512i bottomB = _mm512_mask_i32gather_epi64(zero, insideB, atB, bottomLeft, 4);
        // Any alpha byte of the sixteen pixels' texels above 0.
        if (_mm512_test_epi32_mask(_mm512_ternarylogic_epi32(_mm512_or_si512(topA, topB), bottomA, bottomB, 0xFE),
                                   alphaBytes) == 0)
            continue;
        const __m512 topAs = _mm512_castsi512_ps(topA), topBs = _mm512_castsi512_ps(topB);
        const __m512 bottomAs = _mm512_castsi512_ps(bottomA), bottomBs = _mm512_castsi512_ps(bottomB);
        // Shuffle 0x88 takes the even 32-bit elements of both sources quarter by quarter, the left
        // texels, and 0xDD takes the odd ones, the right texels. Per quarter, A holds two pixels'
        // pairs and B the next two, so each result quarter holds four consecutive pixels.
        const __m512i tl = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, topAs, topBs, 0x88));
        const __m512i tr = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, topAs, topBs, 0xDD));
        const __m512i bl = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, bottomAs, bottomBs, 0x88));
        const __m512i br = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, bottomAs, bottomBs, 0xDD));
        const __m512i fu = _mm512_add_epi32(_mm512_and_si512(ru, fraction), one);
        const __m512i fv = _mm512_add_epi32(_mm512_and_si512(rv, fraction), one);
        const __m512i nfu = _mm512_sub_epi32(whole, fu);
        const __m512i nfv = _mm512_sub_epi32(whole, fv);
        __m512i blueRed = zero, green = zero, weight = zero;
        // Adds one texel's weighted blue and red, green and weight to the round's sums. A base is
        // below 65536, so w is at most 254, and the four bases sum to at most 65536. The untinted
        // weight therefore stays at most 255, and every product and sum stays below 65536.
        const auto term = [&](__m512i texel, __m512i base) __attribute__((target("avx512f,avx512bw")))
        {
            // The alpha is shifted down to the lane's low half, and mulhi multiplies the halves
            // separately; the high halves are 0 in both, so the high half of w is 0.
            __m512i w = _mm512_mulhi_epu16(base, _mm512_maskz_srli_epi32(kLanes, texel, 24));
            if constexpr (Tinted)
                w = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(w, tintAlpha), 8);
            blueRed = _mm512_add_epi16(
                blueRed, _mm512_mullo_epi16(_mm512_shuffle_epi8(w, byteBoth), _mm512_and_si512(texel, blueRedBytes)));
            // The green byte sits alone in the lane's low half, as w does, so green's product
            // lands in the low half.
            green = _mm512_add_epi16(green, _mm512_mullo_epi16(w, _mm512_shuffle_epi8(texel, greenByte)));
            weight = _mm512_add_epi16(weight, w);
        };
        // With fu = fv = 0x8001, nfu and nfv are 0x7FFF, and this base is 32767 * 32767 >> 16 =
        // 16383.
        term(tl, _mm512_mulhi_epu16(nfu, nfv));
        term(tr, _mm512_mulhi_epu16(fu, nfv));
        term(bl, _mm512_mulhi_epu16(nfu, fv));
        term(br, _mm512_mulhi_epu16(fu, fv));
        __m512i channelBlueRed = _mm512_maskz_srli_epi16(kAll, blueRed, 8);
        __m512i channelGreen = _mm512_maskz_srli_epi16(kAll, green, 8);
        if constexpr (Tinted)
        {
            channelBlueRed = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(channelBlueRed, tintBlueRed), 8);
            channelGreen = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(channelGreen, tintGreen), 8);
        }
        // Lanes outside the row read 0 and touch no memory.
        const __m512i d = _mm512_maskz_loadu_epi32(inside, dst + i);
        // weight sits in each lane's low half, so 256 - weight does too, and wordBoth copies it
        // into both halves.
        const __m512i rest = _mm512_shuffle_epi8(_mm512_sub_epi32(full, weight), wordBoth);
        const __m512i keptBlueRed =
            _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(_mm512_and_si512(d, blueRedBytes), rest), 8);
        const __m512i keptGreen =
            _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(_mm512_shuffle_epi8(d, greenByte), rest), 8);
        // Blue and red land in bytes 0 and 2, green is shifted into byte 1, and byte 3, the alpha,
        // stays 0.
        const __m512i drawn =
            _mm512_or_si512(_mm512_add_epi16(channelBlueRed, keptBlueRed),
                            _mm512_maskz_slli_epi32(kLanes, _mm512_add_epi16(channelGreen, keptGreen), 8));
        // Stores only the pixels inside the row whose weight is not 0; the others keep their
        // destination value.
        _mm512_mask_storeu_epi32(dst + i, _mm512_mask_test_epi32_mask(inside, weight, weight), drawn);
    }
    return count;
}

// The untinted and tinted copies are instantiated here, where the AVX-512 targets apply, for
// callers that see only the header's declarations.
template std::int64_t ColumnRow8888Avx512<false>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                                 std::int64_t, const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t ColumnRow8888Avx512<true>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                                std::int64_t, const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t TurnedRow8888Avx512<false>(std::uint32_t*, const std::uint32_t*, std::ptrdiff_t, std::int64_t,
                                                 std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                                 const TurnedTint&);
template std::int64_t TurnedRow8888Avx512<true>(std::uint32_t*, const std::uint32_t*, std::ptrdiff_t, std::int64_t,
                                                std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                                const TurnedTint&);

} // namespace Kest::SurfaceDetail
#endif
