// The rotated blit's rows in AVX2's 256-bit registers, eight pixels a round (declared in
// surface_rotated_local.hpp): each draws the same pixels as the SSE2 code of surface_rotated.cpp.
#include "framework/display/surface_rotated_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if KEST_SURFACE_SSE2
#include <immintrin.h>

namespace Kest::SurfaceDetail
{

namespace
{

// UnturnedPair in 256-bit registers: two pixels in each 128-bit half, lane for lane the same arithmetic.
// The bases' registers hold the SSE2 bases in both halves.
struct UnturnedBasesAvx2
{
    __m256i leftTop, rightTop, leftBottom, rightBottom;
};

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedTermAvx2(__m256i texel, __m256i base, __m256i tintAlpha)
{
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i one = _mm256_set_epi16(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    __m256i w = _mm256_mulhi_epu16(base, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(texel, 0xFF), 0xFF));
    if constexpr (Tinted)
        w = _mm256_srli_epi16(_mm256_mullo_epi16(w, tintAlpha), 8);
    return _mm256_mullo_epi16(w, _mm256_or_si256(_mm256_and_si256(texel, colour), one));
}

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedFinishAvx2(__m256i sums, __m256i d, __m256i tint,
                                                                  __m256i& weight)
{
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    weight = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sums, 0xFF), 0xFF);
    __m256i channel = _mm256_srli_epi16(sums, 8);
    if constexpr (Tinted)
        channel = _mm256_srli_epi16(_mm256_mullo_epi16(channel, tint), 8);
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), weight)), 8);
    return _mm256_and_si256(_mm256_add_epi16(channel, kept), colour);
}

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedPairAvx2(__m256i tl, __m256i tr, __m256i bl, __m256i br,
                                                                __m256i d, const UnturnedBasesAvx2& bases,
                                                                __m256i tintAlpha, __m256i tint, __m256i& weight)
{
    const __m256i sums = _mm256_add_epi16(_mm256_add_epi16(UnturnedTermAvx2<Tinted>(tl, bases.leftTop, tintAlpha),
                                                           UnturnedTermAvx2<Tinted>(tr, bases.rightTop, tintAlpha)),
                                          _mm256_add_epi16(UnturnedTermAvx2<Tinted>(bl, bases.leftBottom, tintAlpha),
                                                           UnturnedTermAvx2<Tinted>(br, bases.rightBottom, tintAlpha)));
    return UnturnedFinishAvx2<Tinted>(sums, d, tint, weight);
}

// ColumnPair in 256-bit registers.
template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i ColumnPairAvx2(__m256i tl, __m256i bl, __m256i d,
                                                              const UnturnedBasesAvx2& bases, __m256i tintAlpha,
                                                              __m256i tint, __m256i& weight)
{
    const __m256i sums = _mm256_add_epi16(UnturnedTermAvx2<Tinted>(tl, bases.leftTop, tintAlpha),
                                          UnturnedTermAvx2<Tinted>(bl, bases.leftBottom, tintAlpha));
    return UnturnedFinishAvx2<Tinted>(sums, d, tint, weight);
}

// The SSE2 bases in both halves of each register.
__attribute__((target("avx2"))) inline UnturnedBasesAvx2 WideBases(const BilinearBasesSse2& bases)
{
    const __m256i top2 = _mm256_broadcastsi128_si256(bases.top);
    const __m256i bottom2 = _mm256_broadcastsi128_si256(bases.bottom);
    return {_mm256_unpacklo_epi64(top2, top2), _mm256_unpackhi_epi64(top2, top2),
            _mm256_unpacklo_epi64(bottom2, bottom2), _mm256_unpackhi_epi64(bottom2, bottom2)};
}

} // namespace

// UnturnedRow8888 eight pixels a round: the texels of pixels 0, 1, 4 and 5 widen into the low halves' lanes
// and those of 2, 3, 6 and 7 into the high ones, which the final pack puts back in order. Eight pixels whose
// texels all have alpha 0 are left as they are. Returns how many pixels it drew, a multiple of eight.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
UnturnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const UnturnedBasesAvx2 wide = WideBases(bases);
    const __m256i tintAlpha = _mm256_broadcastsi128_si256(lanes.tintAlpha);
    const __m256i tint = _mm256_broadcastsi128_si256(lanes.tint);
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // The right neighbour of the eighth sample is inside the rectangle, so the loads at +1 stay in it.
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i + 1));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i + 1));
        const __m256i alpha =
            _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(t0, t1), _mm256_or_si256(b0, b1)), alphaBytes);
        if (_mm256_testz_si256(alpha, alpha))
            continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        __m256i weightLow, weightHigh;
        const __m256i low = UnturnedPairAvx2<Tinted>(_mm256_unpacklo_epi8(t0, zero), _mm256_unpacklo_epi8(t1, zero),
                                                     _mm256_unpacklo_epi8(b0, zero), _mm256_unpacklo_epi8(b1, zero),
                                                     _mm256_unpacklo_epi8(d, zero), wide, tintAlpha, tint, weightLow);
        const __m256i high = UnturnedPairAvx2<Tinted>(_mm256_unpackhi_epi8(t0, zero), _mm256_unpackhi_epi8(t1, zero),
                                                      _mm256_unpackhi_epi8(b0, zero), _mm256_unpackhi_epi8(b1, zero),
                                                      _mm256_unpackhi_epi8(d, zero), wide, tintAlpha, tint, weightHigh);
        const __m256i keep =
            _mm256_packs_epi16(_mm256_cmpeq_epi16(weightLow, zero), _mm256_cmpeq_epi16(weightHigh, zero));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_packus_epi16(low, high), d, keep));
    }
    return i;
}

// UnturnedRow8888Avx2 at a whole column (ColumnPairAvx2's arithmetic), eight pixels a round; eight pixels whose
// texels all have alpha 0 are left as they are. Returns how many pixels it drew, a multiple of eight. The water's
// light bumps, drawn over most of a level's water every frame, come here. Each pixel keeps a 32-bit lane of its
// own, as in TurnedRow8888Avx2: blue and red side by side in the lane's two 16-bit halves, green in a lane of
// its own, and each texel's weight made once in both halves, so that one product takes two channels and no
// pixel is spread over four lanes and packed back. The weights add up to at most 255 (BilinearSumsSse2), so
// every product and sum stays below 65536 and each channel's result below 256: lane for lane the numbers
// ColumnPairAvx2 makes.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
ColumnRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                  const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i blueRedBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i full = _mm256_set1_epi16(256);
    constexpr char kNone = -128;
    // Each lane's alpha byte in both its halves; its green byte alone in its low byte.
    const __m256i alphaBoth =
        _mm256_setr_epi8(3, kNone, 3, kNone, 7, kNone, 7, kNone, 11, kNone, 11, kNone, 15, kNone, 15, kNone, 3, kNone,
                         3, kNone, 7, kNone, 7, kNone, 11, kNone, 11, kNone, 15, kNone, 15, kNone);
    const __m256i greenByte = _mm256_setr_epi8(1, kNone, kNone, kNone, 5, kNone, kNone, kNone, 9, kNone, kNone, kNone,
                                               13, kNone, kNone, kNone, 1, kNone, kNone, kNone, 5, kNone, kNone, kNone,
                                               9, kNone, kNone, kNone, 13, kNone, kNone, kNone);
    // The left texels' bases (lanes 0 to 3 of the SSE2 bases), in every 16-bit lane.
    const __m256i baseTop = _mm256_set1_epi16(static_cast<std::int16_t>(_mm_extract_epi16(bases.top, 0)));
    const __m256i baseBottom = _mm256_set1_epi16(static_cast<std::int16_t>(_mm_extract_epi16(bases.bottom, 0)));
    const TurnedTint turnedTint = MakeTurnedTint(lanes);
    const __m256i tintAlpha = _mm256_set1_epi16(static_cast<std::int16_t>(turnedTint.alpha));
    const __m256i tintBlueRed = _mm256_set1_epi32(turnedTint.blueRed);
    const __m256i tintGreen = _mm256_set1_epi32(turnedTint.green);
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        if (_mm256_testz_si256(_mm256_or_si256(t, b), alphaBytes))
            continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        __m256i wt = _mm256_mulhi_epu16(baseTop, _mm256_shuffle_epi8(t, alphaBoth));
        __m256i wb = _mm256_mulhi_epu16(baseBottom, _mm256_shuffle_epi8(b, alphaBoth));
        if constexpr (Tinted)
        {
            wt = _mm256_srli_epi16(_mm256_mullo_epi16(wt, tintAlpha), 8);
            wb = _mm256_srli_epi16(_mm256_mullo_epi16(wb, tintAlpha), 8);
        }
        const __m256i blueRed = _mm256_add_epi16(_mm256_mullo_epi16(wt, _mm256_and_si256(t, blueRedBytes)),
                                                 _mm256_mullo_epi16(wb, _mm256_and_si256(b, blueRedBytes)));
        const __m256i green = _mm256_add_epi16(_mm256_mullo_epi16(wt, _mm256_shuffle_epi8(t, greenByte)),
                                               _mm256_mullo_epi16(wb, _mm256_shuffle_epi8(b, greenByte)));
        const __m256i weight = _mm256_add_epi16(wt, wb); // in both halves
        __m256i channelBlueRed = _mm256_srli_epi16(blueRed, 8);
        __m256i channelGreen = _mm256_srli_epi16(green, 8);
        if constexpr (Tinted)
        {
            channelBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(channelBlueRed, tintBlueRed), 8);
            channelGreen = _mm256_srli_epi16(_mm256_mullo_epi16(channelGreen, tintGreen), 8);
        }
        const __m256i rest = _mm256_sub_epi16(full, weight);
        const __m256i keptBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, blueRedBytes), rest), 8);
        const __m256i keptGreen = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(d, greenByte), rest), 8);
        const __m256i drawn = _mm256_or_si256(_mm256_add_epi16(channelBlueRed, keptBlueRed),
                                              _mm256_slli_epi32(_mm256_add_epi16(channelGreen, keptGreen), 8));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(drawn, d, _mm256_cmpeq_epi32(weight, zero)));
    }
    return i;
}

// Eight pixels of a turned row a round from first, the top-left texel of the first pixel's sample (u, v),
// each next pixel (du, dv) further on, and the row's last few in a round of their own with the lanes past its
// end masked off (one round costs less than the narrower code's steps for them); eight pixels whose 32 texels
// all have alpha 0 are left as they are, and so is any pixel of no weight. Returns how many pixels it drew: the
// whole row, or kTurnedRunLimit of a longer one.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
TurnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                  std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint)
{
    count = std::min(count, kTurnedRunLimit);
    const auto* topPairs = reinterpret_cast<const long long*>(first);
    const auto* bottomPairs = reinterpret_cast<const long long*>(first + pitch);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i ru = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u & 0xFFFF)),
                                  _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(du))));
    __m256i rv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v & 0xFFFF)),
                                  _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(dv))));
    const __m256i roundU = _mm256_set1_epi32(static_cast<int>(du * 8));
    const __m256i roundV = _mm256_set1_epi32(static_cast<int>(dv * 8));
    const __m256i rowPitch = _mm256_set1_epi32(static_cast<int>(pitch));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fraction = _mm256_set1_epi32(0xFFFE);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i whole = _mm256_set1_epi32(65536);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i blueRedBytes = _mm256_set1_epi32(0x00FF00FF);
    constexpr char kNone = -128;
    // Each lane's green byte alone in its low byte; its low byte in both halves; its low two bytes in both.
    const __m256i greenByte = _mm256_setr_epi8(1, kNone, kNone, kNone, 5, kNone, kNone, kNone, 9, kNone, kNone, kNone,
                                               13, kNone, kNone, kNone, 1, kNone, kNone, kNone, 5, kNone, kNone, kNone,
                                               9, kNone, kNone, kNone, 13, kNone, kNone, kNone);
    const __m256i byteBoth =
        _mm256_setr_epi8(0, kNone, 0, kNone, 4, kNone, 4, kNone, 8, kNone, 8, kNone, 12, kNone, 12, kNone, 0, kNone, 0,
                         kNone, 4, kNone, 4, kNone, 8, kNone, 8, kNone, 12, kNone, 12, kNone);
    const __m256i wordBoth = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                              5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i tintAlpha = _mm256_set1_epi16(static_cast<std::int16_t>(tint.alpha));
    const __m256i tintBlueRed = _mm256_set1_epi32(tint.blueRed);
    const __m256i tintGreen = _mm256_set1_epi32(tint.green);
    const __m256i all = _mm256_set1_epi32(-1);
    // One round at i; with Last, the row's last pixels, fewer than eight: the lanes past its end read no texel
    // (they read as 0, so weigh nothing) and no destination pixel, and write nothing.
    std::int64_t i = 0;
    const auto drawRound = [&](auto lastTag) __attribute__((target("avx2")))
    {
        constexpr bool Last = decltype(lastTag)::value;
        __m256i inside = all, insideA = all, insideB = all;
        if constexpr (Last)
        {
            inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), steps);
            const __m256i split = _mm256_permutevar8x32_epi32(inside, order);
            insideA = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(split));
            insideB = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(split, 1));
        }
        const __m256i at =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(rv, 16), rowPitch), _mm256_srai_epi32(ru, 16));
        // Each pixel's left and right texels are one 64-bit word: pixels 0, 1, 4 and 5 gathered into one
        // register and 2, 3, 6 and 7 into another, so that taking every other word of the two, half by half,
        // gives the eight left texels (or right ones) in order.
        const __m256i split = _mm256_permutevar8x32_epi32(at, order);
        const __m128i atA = _mm256_castsi256_si128(split);
        const __m128i atB = _mm256_extracti128_si256(split, 1);
        const __m256i topA = _mm256_mask_i32gather_epi64(zero, topPairs, atA, insideA, 4);
        const __m256i topB = _mm256_mask_i32gather_epi64(zero, topPairs, atB, insideB, 4);
        const __m256i bottomA = _mm256_mask_i32gather_epi64(zero, bottomPairs, atA, insideA, 4);
        const __m256i bottomB = _mm256_mask_i32gather_epi64(zero, bottomPairs, atB, insideB, 4);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(topA, topB), _mm256_or_si256(bottomA, bottomB));
        if (_mm256_testz_si256(any, alphaBytes))
            return;
        const __m256 topAs = _mm256_castsi256_ps(topA), topBs = _mm256_castsi256_ps(topB);
        const __m256 bottomAs = _mm256_castsi256_ps(bottomA), bottomBs = _mm256_castsi256_ps(bottomB);
        const __m256i tl = _mm256_castps_si256(_mm256_shuffle_ps(topAs, topBs, 0x88));
        const __m256i tr = _mm256_castps_si256(_mm256_shuffle_ps(topAs, topBs, 0xDD));
        const __m256i bl = _mm256_castps_si256(_mm256_shuffle_ps(bottomAs, bottomBs, 0x88));
        const __m256i br = _mm256_castps_si256(_mm256_shuffle_ps(bottomAs, bottomBs, 0xDD));
        // MakeBilinearBasesSse2's products, one lane a pixel.
        const __m256i fu = _mm256_add_epi32(_mm256_and_si256(ru, fraction), one);
        const __m256i fv = _mm256_add_epi32(_mm256_and_si256(rv, fraction), one);
        const __m256i nfu = _mm256_sub_epi32(whole, fu);
        const __m256i nfv = _mm256_sub_epi32(whole, fv);
        __m256i blueRed = zero, green = zero, weight = zero;
        const auto term = [&](__m256i texel, __m256i base) __attribute__((target("avx2")))
        {
            __m256i w = _mm256_mulhi_epu16(base, _mm256_srli_epi32(texel, 24));
            if constexpr (Tinted)
                w = _mm256_srli_epi16(_mm256_mullo_epi16(w, tintAlpha), 8);
            blueRed = _mm256_add_epi16(
                blueRed, _mm256_mullo_epi16(_mm256_shuffle_epi8(w, byteBoth), _mm256_and_si256(texel, blueRedBytes)));
            green = _mm256_add_epi16(green, _mm256_mullo_epi16(w, _mm256_shuffle_epi8(texel, greenByte)));
            weight = _mm256_add_epi16(weight, w);
        };
        term(tl, _mm256_mulhi_epu16(nfu, nfv));
        term(tr, _mm256_mulhi_epu16(fu, nfv));
        term(bl, _mm256_mulhi_epu16(nfu, fv));
        term(br, _mm256_mulhi_epu16(fu, fv));
        __m256i channelBlueRed = _mm256_srli_epi16(blueRed, 8);
        __m256i channelGreen = _mm256_srli_epi16(green, 8);
        if constexpr (Tinted)
        {
            channelBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(channelBlueRed, tintBlueRed), 8);
            channelGreen = _mm256_srli_epi16(_mm256_mullo_epi16(channelGreen, tintGreen), 8);
        }
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        auto* outInts = reinterpret_cast<int*>(dst + i);
        const __m256i d = Last ? _mm256_maskload_epi32(outInts, inside) : _mm256_loadu_si256(out);
        const __m256i rest = _mm256_shuffle_epi8(_mm256_sub_epi32(full, weight), wordBoth);
        const __m256i keptBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, blueRedBytes), rest), 8);
        const __m256i keptGreen = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(d, greenByte), rest), 8);
        const __m256i drawn = _mm256_or_si256(_mm256_add_epi16(channelBlueRed, keptBlueRed),
                                              _mm256_slli_epi32(_mm256_add_epi16(channelGreen, keptGreen), 8));
        if constexpr (Last)
            _mm256_maskstore_epi32(outInts, _mm256_andnot_si256(_mm256_cmpeq_epi32(weight, zero), inside), drawn);
        else
            _mm256_storeu_si256(out, _mm256_blendv_epi8(drawn, d, _mm256_cmpeq_epi32(weight, zero)));
    };
    for (; i + 8 <= count; i += 8, ru = _mm256_add_epi32(ru, roundU), rv = _mm256_add_epi32(rv, roundV))
        drawRound(std::false_type{});
    if (i < count)
        drawRound(std::true_type{});
    return count;
}

template std::int64_t UnturnedRow8888Avx2<false>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                                 std::int64_t, const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t UnturnedRow8888Avx2<true>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                                std::int64_t, const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t ColumnRow8888Avx2<false>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int64_t,
                                               const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t ColumnRow8888Avx2<true>(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int64_t,
                                              const BilinearBasesSse2&, const UnturnedLanes&);
template std::int64_t TurnedRow8888Avx2<false>(std::uint32_t*, const std::uint32_t*, std::ptrdiff_t, std::int64_t,
                                               std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                               const TurnedTint&);
template std::int64_t TurnedRow8888Avx2<true>(std::uint32_t*, const std::uint32_t*, std::ptrdiff_t, std::int64_t,
                                              std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                              const TurnedTint&);

} // namespace Kest::SurfaceDetail
#endif
