#pragma once
// TexturedPixel's row workers in SSE2's 128-bit registers, which every x86-64 processor has: the filtered
// members' four pixels a round (FilteredQuads, also built for AVX's encodings as FilteredQuadsAvx), the rounds
// of four pixels of the members that may blend (RowQuads), and the 16-bit layouts' eight pixels a round
// (RowLanes16). Each gives the per-pixel path's pixels (TexturedPixel::Finish).

#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_sample_local.hpp"
#include "framework/raster/tri_raster_textured_local.hpp"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace TriRasterDetail
{

// FilteredQuads built for AVX (see gFilteredQuadsAvx).
template <class Layout, unsigned Bits>
template <bool Steady>
__attribute__((target("avx"))) inline void
TexturedPixel<Layout, Bits>::FilteredQuadsAvx(typename Layout::Pixel*& p, const uint32_t* upper, const uint32_t* lower,
                                              uint32_t& u, uint32_t du, uint32_t& vs, uint32_t dv, int64_t& count,
                                              const Factor& m) const
{
    FilteredQuads<Steady>(p, upper, lower, u, du, vs, dv, count, m);
}

// Four pixels of FilteredRow's span at a time from p on while four are left; advances p, u, vs and count
// past them. Steady: every pixel of the span has the same vertical weight.
template <class Layout, unsigned Bits>
template <bool Steady>
__attribute__((always_inline)) inline void
TexturedPixel<Layout, Bits>::FilteredQuads(typename Layout::Pixel*& p, const uint32_t* upper, const uint32_t* lower,
                                           uint32_t& u, uint32_t du, uint32_t& vs, uint32_t dv, int64_t& count,
                                           const Factor& m) const
{
    constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
    const int64_t quads = count / 4;
    if (quads == 0)
        return;
    // A row's taps are read into 32-bit lanes by column: the left taps of the four pixels in one register,
    // the right ones in another. Their weights are computed eight at a time, the left taps' in the low
    // half. A right or lower tap's area factor (u & 0xFFFE) + 1 is u's low word with bit 0 set; a left or
    // upper one's, 0x10000 less that, is the complement's low word with bit 0 set. The lanes hold the low
    // words of u or v, or of their complements, which step the other way.
    const auto low = [](uint32_t value) { return static_cast<short>(value & 0xFFFFu); };
    const auto fourOf = [](uint32_t first, uint32_t step, uint32_t flip)
    {
        uint32_t values[4];
        for (uint32_t i = 0; i < 4; ++i)
            values[i] = (first + i * step) ^ flip;
        return _mm_setr_epi32(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                              static_cast<int>(values[3]));
    };
    // Low words of the four values then of their complements (or the other way round), from 32-bit lanes.
    const auto lowWords = [](__m128i first, __m128i second)
    {
        // Shifting each lane's low word up and back down keeps the sign, which packing then keeps exact.
        const auto signedLow = [](__m128i lanes) { return _mm_srai_epi32(_mm_slli_epi32(lanes, 16), 16); };
        return _mm_packs_epi32(signedLow(first), signedLow(second));
    };
    __m128i across = lowWords(fourOf(u, du, 0xFFFFu), fourOf(u, du, 0u));
    __m128i down = lowWords(fourOf(vs, dv, 0u), fourOf(vs, dv, 0u));
    const short uStep = low(4u * du);
    const short uBack = static_cast<short>(-uStep);
    const __m128i acrossStep = _mm_setr_epi16(uBack, uBack, uBack, uBack, uStep, uStep, uStep, uStep);
    const __m128i downStep = _mm_set1_epi16(low(4u * dv));
    const __m128i zero = _mm_setzero_si128();
    const __m128i bitZero = _mm_set1_epi16(1);
    const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
    const __m128i alphaByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto load = [](const uint32_t* from) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)); };
    // A row's taps of the four pixels: the left ones, then the right ones. Two pixels' pairs of taps are
    // read into one register's halves, so one shuffle of two such registers takes either tap of all four.
    const auto pairs = [&](const uint32_t* first, const uint32_t* second)
    { return _mm_loadh_pi(_mm_castsi128_ps(load(first)), reinterpret_cast<const __m64*>(second)); };
    const auto taps =
        [&](const uint32_t* row, int64_t c0, int64_t c1, int64_t c2, int64_t c3, __m128i& left, __m128i& right)
    {
        const __m128 first = pairs(row + c0, row + c1);
        const __m128 second = pairs(row + c2, row + c3);
        left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // Red and blue of a register of taps, and green (beside the taps' alpha, whose sums are of no use),
    // each times its tap's weight; the products and their sums fit a lane as in TwoRowSample.
    const auto weighed = [&](__m128i lanes, __m128i weights, __m128i& rb, __m128i& g)
    {
        rb = _mm_add_epi16(rb, _mm_mullo_epi16(_mm_and_si128(lanes, redBlue), weights));
        g = _mm_add_epi16(g, _mm_mullo_epi16(_mm_srli_epi16(lanes, 8), weights));
    };

    // Local copies, which the writes cannot alias. position is u less half a texel taken signed, which
    // FilteredRow found not to wrap along the span.
    typename Layout::Pixel* at = p;
    int64_t position = static_cast<int32_t>(u);
    const int64_t step = static_cast<int32_t>(du);
    for (int64_t n = 0; n < quads; ++n, at += 4, position += 4 * step)
    {
        const int64_t c0 = position >> 16;
        const int64_t c1 = (position + step) >> 16;
        const int64_t c2 = (position + 2 * step) >> 16;
        const int64_t c3 = (position + 3 * step) >> 16;
        __m128i upperLeft, upperRight, lowerLeft, lowerRight;
        taps(upper, c0, c1, c2, c3, upperLeft, upperRight);
        taps(lower, c0, c1, c2, c3, lowerLeft, lowerRight);
        const __m128i upperAlphas = _mm_packs_epi32(_mm_srli_epi32(upperLeft, 24), _mm_srli_epi32(upperRight, 24));
        const __m128i lowerAlphas = _mm_packs_epi32(_mm_srli_epi32(lowerLeft, 24), _mm_srli_epi32(lowerRight, 24));
        const __m128i acrossFactors = _mm_or_si128(across, bitZero);
        across = _mm_add_epi16(across, acrossStep);
        // The upper row's factor, 0x10000 less the lower row's, is its negation in 16 bits.
        const __m128i downFactors = _mm_or_si128(down, bitZero);
        const __m128i upFactors = _mm_sub_epi16(zero, downFactors);
        if constexpr (!Steady)
        {
            down = _mm_add_epi16(down, downStep);
        }
        // Sixteen clear taps: four samples of alpha 0, which texture alpha skips. Sprites and their
        // sheets have runs of them.
        if (kTextureAlpha && _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(upperAlphas, lowerAlphas), zero)) == 0xFFFF)
            continue;
        const __m128i upperWeights = _mm_mulhi_epu16(_mm_mulhi_epu16(acrossFactors, upFactors), upperAlphas);
        const __m128i lowerWeights = _mm_mulhi_epu16(_mm_mulhi_epu16(acrossFactors, downFactors), lowerAlphas);
        // Each weight in both halves of its tap's lane.
        const __m128i w00 = _mm_unpacklo_epi16(upperWeights, upperWeights);
        const __m128i w01 = _mm_unpackhi_epi16(upperWeights, upperWeights);
        const __m128i w10 = _mm_unpacklo_epi16(lowerWeights, lowerWeights);
        const __m128i w11 = _mm_unpackhi_epi16(lowerWeights, lowerWeights);
        __m128i rbSums = zero;
        __m128i gSums = zero;
        weighed(upperLeft, w00, rbSums, gSums);
        weighed(upperRight, w01, rbSums, gSums);
        weighed(lowerLeft, w10, rbSums, gSums);
        weighed(lowerRight, w11, rbSums, gSums);
        // Each pixel in a 32-bit lane: the colour sums >> 8 (red and blue, green), and the sample alpha a
        // in both halves.
        const __m128i rb = _mm_srli_epi16(rbSums, 8);
        const __m128i g = _mm_srli_epi16(gSums, 8);
        const __m128i alpha = _mm_add_epi16(_mm_add_epi16(w00, w01), _mm_add_epi16(w10, w11));
        const __m128i colour = _mm_or_si128(_mm_or_si128(rb, _mm_slli_epi16(g, 8)), alphaByte);
        if constexpr (!kTextureAlpha)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), colour);
            continue;
        }
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // a is at most 254, so the signed comparisons are exact. From 240 on the sample is written as it
        // is, which the blends below give where the destination's weight is made 0; up to 8 the pixel is
        // left alone.
        const __m128i full = _mm_cmpgt_epi16(alpha, _mm_set1_epi16(239));
        const __m128i skip = _mm_cmpgt_epi16(_mm_set1_epi16(9), alpha);
        __m128i blendedRb;
        __m128i blendedG;
        if constexpr (kArgb)
        {
            // The lanes hold the blend over an opaque pixel only; other destinations go through Finish.
            if ((_mm_movemask_epi8(_mm_cmpeq_epi8(destination, _mm_set1_epi8(-1))) & 0x8888) != 0x8888)
            {
                alignas(16) uint32_t colours[4];
                alignas(16) std::uint16_t alphas[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(colours), colour);
                _mm_store_si128(reinterpret_cast<__m128i*>(alphas), alpha);
                for (int i = 0; i < 4; ++i)
                    FinishAlone(at + i, Sample{colours[i] & 0xFFFFFFu, alphas[2 * i]}, m);
                continue;
            }
            // As LayoutArgb::BlendTextured over alpha 255: the destination's (c * 255) >> 8, which is
            // c - 1 from 1 on and 0 at 0, weighed by 256 - a, plus the source. Its hold at 255 never acts
            // here: the source part is at most (255 * a) >> 8, the weights summing to a, and the kept part
            // at most (254 * (256 - a)) >> 8, so the two add up to at most (65024 + a) >> 8 = 254.
            const __m128i kept = _mm_subs_epu8(destination, _mm_set1_epi8(1));
            const __m128i keep = _mm_andnot_si128(full, _mm_sub_epi16(_mm_set1_epi16(256), alpha));
            blendedRb = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(kept, redBlue), keep), 8), rb);
            blendedG = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(kept, 8), keep), 8), g);
        }
        else
        {
            // As LayoutX888::BlendTextured: the destination weighed by 255 - a (a ^ 255, a being a byte)
            // plus the source, whose sum stays at most 254 in the colour lanes.
            const __m128i keep = _mm_andnot_si128(full, _mm_xor_si128(alpha, _mm_set1_epi16(255)));
            blendedRb =
                _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(destination, redBlue), keep), 8), rb);
            blendedG = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(destination, 8), keep), 8), g);
        }
        // Green's upper lane (the destination's alpha) is cut off by the shift or covered by the alpha byte.
        const __m128i blended = _mm_or_si128(_mm_or_si128(blendedRb, _mm_slli_epi16(blendedG, 8)), alphaByte);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Select(skip, destination, blended));
    }
    p = at;
    u += 4u * static_cast<uint32_t>(quads) * du;
    count -= 4 * quads;
    vs += 4u * static_cast<uint32_t>(quads) * dv;
}

// Rounds of four pixels for the members with texture alpha, in SSE2 registers, their texels from source
// (over one texel row, or through the texture's bounds for turned spans, which read them one by one). The
// texel alphas give one mask a round: a round left alone or (without a factor) written whole as its
// texels goes no further; any other computes the blend of all four pixels, then takes per pixel the
// destination (skipped), the scaled texel (opaque) or the blend, as Finish does. Products are the high
// halves of 16 x 16-bit ones against factors moved up a byte: (c * f) >> 8 is the high half of
// c * (f << 8) for f up to 255. ARGB rounds go through Finish where a drawn blend meets a destination
// alpha other than 255; ARGB spans whose blends may have a = 0, which the lanes' blend does not hold
// (see PairsOf), are left to the pairs. Returns the pixels drawn: count rounded down to a multiple of
// four.
template <class Layout, unsigned Bits>
template <class Source>
inline int64_t TexturedPixel<Layout, Bits>::RowQuads(typename Layout::Pixel* p, Source source, int64_t count,
                                                     const Factor& m) const
{
    constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
    // A factor alpha below 29 lets a drawn texel blend with a = 0 (see PairsOf), which the ARGB lanes
    // do not hold: such faint draws are left to the pairs.
    if (kArgb && kFactor && ((m.a * 9u) >> 8) == 0u)
        return 0;
    const int64_t rounds = count / 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i solid = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i alphaByte = _mm_set1_epi32(0xFF00);
    const __m128i byteHigh = _mm_set1_epi16(static_cast<short>(0xFF00));
    const auto high = [](uint32_t part) { return static_cast<short>(part << 8); };
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    const __m128i factorRedBlue =
        _mm_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.r))) << 16 | uint16_t(high(m.b))));
    const __m128i factorGreenAlpha =
        _mm_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.a))) << 16 | uint16_t(high(m.g))));
    const __m128i alphaFactor = _mm_set1_epi32(static_cast<int>(m.a));
    // With a factor alpha of 240 or less no texel reaches a = 240: such spans only skip or blend.
    const auto draw = [&](auto mayBeFull, auto opaqueScreen)
    {
        constexpr bool kMayBeFull = decltype(mayBeFull)::value;
        constexpr bool kOpaqueScreen = decltype(opaqueScreen)::value;
        for (int64_t left = rounds; left > 0; --left, p += 4)
        {
            const auto texelAt = [&](uint32_t i) { return _mm_cvtsi32_si128(static_cast<int>(source.Ahead(i))); };
            const __m128i texels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(texelAt(0), texelAt(1)),
                                                      _mm_unpacklo_epi32(texelAt(2), texelAt(3)));
            source.Skip(4);
            // Per pixel: a << 8 (the source alpha a a byte up, as the products below want it), and the
            // masks of the drawn (not skipped) and the opaque pixels.
            __m128i alpha;
            __m128i drawn;
            if constexpr (kFactor)
            {
                const __m128i texelAlpha = _mm_srli_epi32(texels, 24);
                alpha = _mm_and_si128(_mm_mullo_epi16(texelAlpha, alphaFactor), alphaByte);
                drawn = _mm_cmpgt_epi32(texelAlpha, _mm_set1_epi32(8));
            }
            else
            {
                alpha = _mm_and_si128(_mm_srli_epi32(texels, 16), alphaByte);
                drawn = _mm_cmpgt_epi32(alpha, _mm_set1_epi32(0x8FF));
            }
            const __m128i full = kMayBeFull ? _mm_cmpgt_epi32(alpha, _mm_set1_epi32(0xEFFF)) : zero;
            // The shortcuts below mispredict where the texels change kind, but selecting in every round
            // (with or without the skip), or testing eight pixels at once before the rounds' own tests,
            // measured slower.
            int kinds;
            if constexpr (kMayBeFull)
            {
                kinds = _mm_movemask_ps(_mm_castsi128_ps(drawn)) | _mm_movemask_ps(_mm_castsi128_ps(full)) << 4;
                if (kinds == 0)
                    continue;
                if (!kFactor && kinds == 0xFF)
                {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(texels, solid));
                    continue;
                }
            }
            else
            {
                kinds = _mm_movemask_ps(_mm_castsi128_ps(drawn));
                if (kinds == 0)
                    continue;
            }
            const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if constexpr (kArgb && !kOpaqueScreen)
            {
                // Bytes of 255 compared one by one: the alpha byte's result is each pixel's top bit, which
                // is all the mask test reads.
                const __m128i fits = _mm_cmpeq_epi8(destination, _mm_set1_epi32(-1));
                const __m128i kept = kMayBeFull ? _mm_or_si128(fits, full) : fits;
                if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(kept, drawn))) != 0)
                {
                    alignas(16) uint32_t t[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(t), texels);
                    for (int i = 0; i < 4; ++i)
                        FinishAlone(p + i, SampleOf(t[i]), m);
                    continue;
                }
            }
            // Each pixel's channels in two words of 16-bit lanes, blue and red in one, green and alpha in the
            // other, so no lane needs moving: a << 8 is then wanted in both lanes of its pixel.
            // (The top half of each pixel's word in alpha is 0; the low half is copied up.)
            const __m128i spread = _mm_shufflehi_epi16(_mm_shufflelo_epi16(alpha, 0xA0), 0xA0);
            // Over alpha 255 the ARGB blend weighs (d * 255) >> 8, which is d - 1 from d = 1 on, by 256 - a
            // (a >= 1); x888 weighs d by 255 - a.
            const __m128i under = kArgb ? _mm_subs_epu8(destination, _mm_set1_epi8(1)) : destination;
            const __m128i keep = kArgb ? _mm_sub_epi16(zero, spread) : _mm_xor_si128(spread, byteHigh);
            __m128i redBlue = _mm_and_si128(texels, lowBytes);
            __m128i greenAlpha = _mm_srli_epi16(texels, 8);
            if constexpr (kFactor)
            {
                redBlue = _mm_mulhi_epu16(redBlue, factorRedBlue);
                greenAlpha = _mm_mulhi_epu16(greenAlpha, factorGreenAlpha);
            }
            // Every colour sum stays below 256 (see PairsOf), so green moves up a byte within its lane; the
            // alpha lane's sum is covered by the solid alpha.
            __m128i written =
                _mm_or_si128(_mm_or_si128(_mm_add_epi16(_mm_mulhi_epu16(redBlue, spread),
                                                        _mm_mulhi_epu16(_mm_and_si128(under, lowBytes), keep)),
                                          _mm_slli_epi16(_mm_add_epi16(_mm_mulhi_epu16(greenAlpha, spread),
                                                                       _mm_mulhi_epu16(_mm_srli_epi16(under, 8), keep)),
                                                         8)),
                             solid);
            if (kinds == 0xF)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), written);
                continue;
            }
            if constexpr (kMayBeFull)
            {
                const __m128i opaque =
                    _mm_or_si128(kFactor ? _mm_or_si128(redBlue, _mm_slli_epi16(greenAlpha, 8)) : texels, solid);
                written = Select(full, opaque, written);
            }
            written = Select(drawn, written, destination);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), written);
        }
    };
    // An ARGB screen whose every alpha along the span is 255 keeps it so under these rounds (each pixel is
    // read before its own write only), so one pass over the span up front stands for every round's test.
    bool opaqueScreen = !kArgb;
    if constexpr (kArgb)
    {
        const auto at = [p](int64_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
        __m128i all = _mm_set1_epi32(-1);
        int64_t i = 0;
        for (; i + 16 <= 4 * rounds; i += 16)
            all = _mm_and_si128(all,
                                _mm_and_si128(_mm_and_si128(at(i), at(i + 4)), _mm_and_si128(at(i + 8), at(i + 12))));
        for (; i < 4 * rounds; i += 4)
            all = _mm_and_si128(all, at(i));
        opaqueScreen = (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(all, solid), solid)) & 0x8888) == 0x8888;
    }
    const bool mayBeFull = !kFactor || ((255u * m.a) >> 8) >= 240u;
    if (opaqueScreen)
    {
        if (mayBeFull)
            draw(std::true_type{}, std::true_type{});
        else
            draw(std::false_type{}, std::true_type{});
    }
    else if constexpr (kArgb)
    {
        if (mayBeFull)
            draw(std::true_type{}, std::false_type{});
        else
            draw(std::false_type{}, std::false_type{});
    }
    return 4 * rounds;
}

// Pixels over one texel row (see Row), eight at a time while eight are left, then one at a time, with the
// span's factor m (each part 0 to 255). One 16-bit lane a pixel, each channel in a register of its own,
// so that the destination's fields line up with the source's. An opaque pixel (a from 240 on) is a
// blend whose colour weighs 256/256 and whose destination weighs nothing: each field is then its byte's
// top bits, as Pack keeps them. A colour byte times a factor part or times that weight is at most
// 255 x 256 and fits a lane. Kept out of line, called once a span: folded into Row it grows the scan's
// row routine, and spans off one texel row then pay about one instruction a pixel more.
template <class Layout, unsigned Bits>
[[gnu::noinline]] void TexturedPixel<Layout, Bits>::RowLanes16(typename Layout::Pixel* p, const uint32_t* row,
                                                               uint32_t u, uint32_t du, int64_t count,
                                                               const Factor& m) const
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const auto lanes = [](uint32_t part) { return _mm_set1_epi16(static_cast<short>(part)); };
    const __m128i factorR = lanes(m.r);
    const __m128i factorG = lanes(m.g);
    const __m128i factorB = lanes(m.b);
    const __m128i factorA = lanes(m.a);
    int64_t drawn = 0;
    for (; count - drawn >= 8; drawn += 8, u += 8u * du)
    {
        const auto texel = [row, u, du](uint32_t i) { return static_cast<int>(row[(u + i * du) >> 16]); };
        const __m128i low = _mm_setr_epi32(texel(0), texel(1), texel(2), texel(3));
        const __m128i high = _mm_setr_epi32(texel(4), texel(5), texel(6), texel(7));
        // Byte `shift / 8` of each texel, one lane a pixel.
        const auto channel = [&](auto shift)
        {
            constexpr int kShift = decltype(shift)::value;
            if constexpr (kShift == 24)
                return _mm_packs_epi32(_mm_srli_epi32(low, 24), _mm_srli_epi32(high, 24));
            else
                return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, kShift), byteMask),
                                       _mm_and_si128(_mm_srli_epi32(high, kShift), byteMask));
        };
        // Without texture alpha the sample counts as opaque: alpha 255, never skipped.
        __m128i alpha = kTextureAlpha ? channel(std::integral_constant<int, 24>{}) : _mm_set1_epi16(255);
        __m128i skip = _mm_setzero_si128();
        if constexpr (kTextureAlpha)
        {
            skip = _mm_cmplt_epi16(alpha, _mm_set1_epi16(9));
            if (_mm_movemask_epi8(skip) == 0xFFFF)
                continue;
        }
        __m128i red = channel(std::integral_constant<int, 16>{});
        __m128i green = channel(std::integral_constant<int, 8>{});
        __m128i blue = channel(std::integral_constant<int, 0>{});
        if constexpr (kFactor)
        {
            red = _mm_srli_epi16(_mm_mullo_epi16(red, factorR), 8);
            green = _mm_srli_epi16(_mm_mullo_epi16(green, factorG), 8);
            blue = _mm_srli_epi16(_mm_mullo_epi16(blue, factorB), 8);
            alpha = _mm_srli_epi16(_mm_mullo_epi16(alpha, factorA), 8);
        }
        const __m128i opaque = _mm_cmpgt_epi16(alpha, _mm_set1_epi16(239));
        const __m128i weight = Select(opaque, _mm_set1_epi16(256), alpha);
        const __m128i keep = _mm_andnot_si128(opaque, _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(255), alpha), 3));
        // ((c * a) >> 8) cut to a field of `bits` bits.
        const auto field = [weight](__m128i c, auto bits)
        { return _mm_srli_epi16(_mm_mullo_epi16(c, weight), 16 - decltype(bits)::value); };
        auto* const at = reinterpret_cast<__m128i*>(p + drawn);
        const __m128i d = _mm_loadu_si128(at);
        __m128i result = Layout::CombineLanes(d, keep, field(red, std::integral_constant<int, 5>{}),
                                              field(green, std::integral_constant<int, Layout::kGreenBits>{}),
                                              field(blue, std::integral_constant<int, 5>{}));
        if constexpr (kTextureAlpha)
            result = Select(skip, d, result);
        _mm_storeu_si128(at, result);
    }
    for (; drawn < count; ++drawn, u += du)
        FinishAlone(p + drawn, SampleOf(row[u >> 16]), m);
}

} // namespace TriRasterDetail
#endif
