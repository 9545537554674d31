#pragma once
// TexturedPixel's row workers in AVX2's 256-bit registers, eight pixels a round: the plain members' opaque spans,
// the filtered members' rounds (FilteredOctets, FilteredQuads' arithmetic in both halves) and the rounds of the
// members that may blend (RowQuadsAvx2, RowQuads' arithmetic in both halves). Each runs where gOpaqueSpansAvx2,
// gOpaqueRowsAvx2, gFilteredQuadsAvx2 or gRowQuadsAvx2 say the processor has AVX2, and draws the same pixels as
// the SSE2 code.

#include "framework/raster/tri_raster_cpu_local.hpp"
#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_rounds_avx2_local.hpp"
#include "framework/raster/tri_raster_sample_local.hpp"
#include "framework/raster/tri_raster_textured_local.hpp"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>

namespace TriRasterDetail
{

// OpaqueSpanInside's pixels eight a round (OpaqueRounds<8>).
template <class Layout, unsigned Bits>
__attribute__((target("avx2"))) inline void
TexturedPixel<Layout, Bits>::SpanAvx2(uint32_t* p, const uint32_t* texels, uint32_t width, uint32_t texelCount,
                                      uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int64_t count)
{
    OpaqueRounds<8>(texels, width, texelCount, du, dv).Span(p, u, v, count, 0);
}

// Row's opaque copy on the 32-bit layouts, eight pixels a round: where u steps forward by at most a texel
// a pixel, a round's eight columns lie within the eight texels from its first column on, so one load of
// those and a lane permutation by each pixel's column less the first give the round's texels. The load
// reaches up to seven texels past the columns used, so rounds stop where it would pass the texture's
// end. Returns the pixels drawn, from p on.
template <class Layout, unsigned Bits>
__attribute__((target("avx2"))) inline int64_t
TexturedPixel<Layout, Bits>::OpaqueRowAvx2(uint32_t* p, const uint32_t* row, const uint32_t* end, uint32_t u,
                                           uint32_t du, int64_t count)
{
    if (du > 0x10000u)
        return 0;
    // Each pixel's distance from the round's first, then its column less the first: the fraction of u
    // plus that distance, a texel a whole 0x10000, at most 0xFFFF + 7 * 0x10000.
    const __m256i distances =
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int64_t done = 0;
    for (; count - done >= 8; done += 8, u += 8u * du)
    {
        const uint32_t* first = row + (u >> 16);
        if (end - first < 8)
            break;
        const __m256i lanes =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u & 0xFFFFu)), distances), 16);
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(texels, lanes), solid));
    }
    return done;
}

// FilteredQuads' rounds eight pixels at a time in 256-bit registers, for processors with AVX2 (see
// gFilteredQuadsAvx2): each 128-bit half holds what FilteredQuads' registers hold for four pixels, the low
// half for the first four, and computes the same. Draws while eight pixels are left and advances p, u, vs
// and count past those drawn. end is where the texture's texels end.
template <class Layout, unsigned Bits>
template <bool Steady>
__attribute__((target("avx2"))) inline void
TexturedPixel<Layout, Bits>::FilteredOctets(typename Layout::Pixel*& p, const uint32_t* upper, const uint32_t* lower,
                                            const uint32_t* end, uint32_t& u, uint32_t du, uint32_t& vs, uint32_t dv,
                                            int64_t& count, const Factor& m) const
{
    // A lambda does not take its enclosing function's target, so each here is given it. Those that capture
    // nothing still capture by reference: a lambda without captures also converts to a plain function,
    // which would pass 256-bit values without AVX.
#define PW_AVX2 __attribute__((target("avx2"), always_inline))
    constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
    const int64_t rounds = count / 8;
    if (rounds == 0)
        return;
    const auto low = [](uint32_t value) { return static_cast<short>(value & 0xFFFFu); };
    const auto eightOf = [&](uint32_t first, uint32_t step, uint32_t flip) PW_AVX2
    {
        uint32_t values[8];
        for (uint32_t i = 0; i < 8; ++i)
            values[i] = (first + i * step) ^ flip;
        return _mm256_setr_epi32(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                                 static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]),
                                 static_cast<int>(values[6]), static_cast<int>(values[7]));
    };
    const auto lowWords = [&](__m256i first, __m256i second) PW_AVX2
    {
        const auto signedLow = [&](__m256i lanes) PW_AVX2
        { return _mm256_srai_epi32(_mm256_slli_epi32(lanes, 16), 16); };
        return _mm256_packs_epi32(signedLow(first), signedLow(second));
    };
    __m256i across = lowWords(eightOf(u, du, 0xFFFFu), eightOf(u, du, 0u));
    __m256i down = lowWords(eightOf(vs, dv, 0u), eightOf(vs, dv, 0u));
    const short uStep = low(8u * du);
    const short uBack = static_cast<short>(-uStep);
    const __m256i acrossStep = _mm256_setr_epi16(uBack, uBack, uBack, uBack, uStep, uStep, uStep, uStep, uBack, uBack,
                                                 uBack, uBack, uStep, uStep, uStep, uStep);
    const __m256i downStep = _mm256_set1_epi16(low(8u * dv));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bitZero = _mm256_set1_epi16(1);
    const __m256i redBlue = _mm256_set1_epi32(0x00FF00FF);
    const __m256i alphaByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // A value the compiler cannot see into, which it then keeps instead of building it anew in every round
    // from a scalar; that pays where the blend over opaque ARGB leaves registers to spare for it.
    const auto hidden = [&](__m256i value) PW_AVX2
    {
        __asm__("" : "+x"(value));
        return value;
    };
    const __m256i opaqueFrom = _mm256_set1_epi16(239);
    const __m256i drawnFrom = kArgb ? hidden(_mm256_set1_epi16(9)) : _mm256_set1_epi16(9);
    const __m256i allOnes = _mm256_set1_epi8(-1);
    const __m256i byteOne = _mm256_set1_epi8(1);
    const __m256i wordWhole = hidden(_mm256_set1_epi16(256));
    const __m256i wordByte = _mm256_set1_epi16(255);
    const auto weighed = [&](__m256i lanes, __m256i weights, __m256i& rb, __m256i& g) PW_AVX2
    {
        rb = _mm256_add_epi16(rb, _mm256_mullo_epi16(_mm256_and_si256(lanes, redBlue), weights));
        g = _mm256_add_epi16(g, _mm256_mullo_epi16(_mm256_srli_epi16(lanes, 8), weights));
    };
    // One round from the taps of its eight pixels, as FilteredQuads' loop body does for four.
    const auto round = [&](typename Layout::Pixel* at, __m256i upperLeft, __m256i upperRight, __m256i lowerLeft,
                           __m256i lowerRight) PW_AVX2
    {
        const __m256i upperAlphas =
            _mm256_packs_epi32(_mm256_srli_epi32(upperLeft, 24), _mm256_srli_epi32(upperRight, 24));
        const __m256i lowerAlphas =
            _mm256_packs_epi32(_mm256_srli_epi32(lowerLeft, 24), _mm256_srli_epi32(lowerRight, 24));
        const __m256i acrossFactors = _mm256_or_si256(across, bitZero);
        across = _mm256_add_epi16(across, acrossStep);
        const __m256i downFactors = _mm256_or_si256(down, bitZero);
        const __m256i upFactors = _mm256_sub_epi16(zero, downFactors);
        if constexpr (!Steady)
        {
            down = _mm256_add_epi16(down, downStep);
        }
        if (kTextureAlpha &&
            _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_or_si256(upperAlphas, lowerAlphas), zero)) == -1)
            return;
        const __m256i upperWeights = _mm256_mulhi_epu16(_mm256_mulhi_epu16(acrossFactors, upFactors), upperAlphas);
        const __m256i lowerWeights = _mm256_mulhi_epu16(_mm256_mulhi_epu16(acrossFactors, downFactors), lowerAlphas);
        const __m256i w00 = _mm256_unpacklo_epi16(upperWeights, upperWeights);
        const __m256i w01 = _mm256_unpackhi_epi16(upperWeights, upperWeights);
        const __m256i w10 = _mm256_unpacklo_epi16(lowerWeights, lowerWeights);
        const __m256i w11 = _mm256_unpackhi_epi16(lowerWeights, lowerWeights);
        __m256i rbSums = zero;
        __m256i gSums = zero;
        weighed(upperLeft, w00, rbSums, gSums);
        weighed(upperRight, w01, rbSums, gSums);
        weighed(lowerLeft, w10, rbSums, gSums);
        weighed(lowerRight, w11, rbSums, gSums);
        const __m256i rb = _mm256_srli_epi16(rbSums, 8);
        const __m256i g = _mm256_srli_epi16(gSums, 8);
        const __m256i alpha = _mm256_add_epi16(_mm256_add_epi16(w00, w01), _mm256_add_epi16(w10, w11));
        const __m256i colour = _mm256_or_si256(_mm256_or_si256(rb, _mm256_slli_epi16(g, 8)), alphaByte);
        if constexpr (!kTextureAlpha)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
            return;
        }
        const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i full = _mm256_cmpgt_epi16(alpha, opaqueFrom);
        const __m256i skip = _mm256_cmpgt_epi16(drawnFrom, alpha);
        __m256i blendedRb;
        __m256i blendedG;
        if constexpr (kArgb)
        {
            const auto opaque = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(destination, allOnes)));
            if ((opaque & 0x88888888u) != 0x88888888u)
            {
                alignas(32) uint32_t colours[8];
                alignas(32) std::uint16_t alphas[16];
                _mm256_store_si256(reinterpret_cast<__m256i*>(colours), colour);
                _mm256_store_si256(reinterpret_cast<__m256i*>(alphas), alpha);
                for (int i = 0; i < 8; ++i)
                    FinishAlone(at + i, Sample{colours[i] & 0xFFFFFFu, alphas[2 * i]}, m);
                return;
            }
            const __m256i kept = _mm256_subs_epu8(destination, byteOne);
            const __m256i keep = _mm256_andnot_si256(full, _mm256_sub_epi16(wordWhole, alpha));
            blendedRb =
                _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(kept, redBlue), keep), 8), rb);
            blendedG = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(kept, 8), keep), 8), g);
        }
        else
        {
            const __m256i keep = _mm256_andnot_si256(full, _mm256_xor_si256(alpha, wordByte));
            blendedRb = _mm256_add_epi16(
                _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(destination, redBlue), keep), 8), rb);
            blendedG =
                _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(destination, 8), keep), 8), g);
        }
        const __m256i blended = _mm256_or_si256(_mm256_or_si256(blendedRb, _mm256_slli_epi16(blendedG, 8)), alphaByte);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(blended, destination, skip));
    };

    typename Layout::Pixel* at = p;
    int64_t position = static_cast<int32_t>(u);
    const int64_t step = static_cast<int32_t>(du);
    int64_t n = 0;
    // Where u steps forward by at most 6/7 texel a pixel, a round's right taps lie at most seven columns
    // past its first left tap c0: one read of eight texels from c0 holds all taps of a row, and two
    // permutations by each pixel's column less c0 (and one more) give its left and right taps. The read
    // goes up to six texels past the last tap used, so it is taken only while it ends inside the
    // texels; the lower row's is the later one.
    constexpr int64_t kMostSpread = (int64_t{6} << 16) / 7;
    if (step >= 0 && step <= kMostSpread)
    {
        const int64_t lastFirstColumn = (end - lower) - 8;
        __m256i positions = eightOf(u, du, 0u);
        const __m256i positionStep = _mm256_set1_epi32(static_cast<int>(8u * du));
        for (; n < rounds; ++n, at += 8, position += 8 * step)
        {
            const int64_t c0 = position >> 16;
            if (c0 > lastFirstColumn)
                break;
            const __m256i left =
                _mm256_sub_epi32(_mm256_srai_epi32(positions, 16), _mm256_set1_epi32(static_cast<int>(c0)));
            const __m256i right = _mm256_sub_epi32(left, _mm256_set1_epi32(-1));
            positions = _mm256_add_epi32(positions, positionStep);
            const __m256i upperTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + c0));
            const __m256i lowerTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + c0));
            round(at, _mm256_permutevar8x32_epi32(upperTexels, left), _mm256_permutevar8x32_epi32(upperTexels, right),
                  _mm256_permutevar8x32_epi32(lowerTexels, left), _mm256_permutevar8x32_epi32(lowerTexels, right));
        }
    }
    // Otherwise, and in the rounds whose read would pass the end, each pixel's two taps of a row are read
    // as a pair, four pixels' into one register as FilteredQuads reads them.
    const auto load = [](const uint32_t* from) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)); };
    const auto pairs = [&](const uint32_t* first, const uint32_t* second)
    { return _mm_loadh_pi(_mm_castsi128_ps(load(first)), reinterpret_cast<const __m64*>(second)); };
    const auto taps = [&](const uint32_t* row, const int64_t* c, __m256i& left, __m256i& right) PW_AVX2
    {
        const __m256 first = _mm256_set_m128(pairs(row + c[4], row + c[5]), pairs(row + c[0], row + c[1]));
        const __m256 second = _mm256_set_m128(pairs(row + c[6], row + c[7]), pairs(row + c[2], row + c[3]));
        left = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        right = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    for (; n < rounds; ++n, at += 8, position += 8 * step)
    {
        int64_t c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = (position + i * step) >> 16;
        __m256i upperLeft, upperRight, lowerLeft, lowerRight;
        taps(upper, c, upperLeft, upperRight);
        taps(lower, c, lowerLeft, lowerRight);
        round(at, upperLeft, upperRight, lowerLeft, lowerRight);
    }
#undef PW_AVX2
    p = at;
    u += 8u * static_cast<uint32_t>(rounds) * du;
    count -= 8 * rounds;
    vs += 8u * static_cast<uint32_t>(rounds) * dv;
}

// RowQuads' rounds built for AVX2, eight pixels a round: the same arithmetic lane for lane, so the same
// pixels. Members without texture alpha take them for spans that blend throughout: every pixel then blends
// with the one source alpha of PairsOf's lanes. Where u moves at most a texel a pixel either way, a round's
// eight texels lie within eight neighbouring columns, so one read of those columns and a permutation by
// each pixel's column give all eight. That read reaches up to seven texels past the round's last column:
// it is made only while it stays inside the texture's buffer, and the rounds past that point, like the
// rounds of spans that shrink the texture, read their texels one by one. Returns the pixels drawn: count
// rounded down to a multiple of eight.
//
// Spans that step v as well (TurnedTexels) find their eight texels' places in the lanes, v's row times the
// width plus u's column, and gather them, lanes whose place lies past the texture reading nothing and
// holding 0, as PointSample's read does.
template <class Layout, unsigned Bits>
template <class Source>
__attribute__((target("avx2"))) inline int64_t TexturedPixel<Layout, Bits>::RowQuadsAvx2(typename Layout::Pixel* p,
                                                                                         Source source, int64_t count,
                                                                                         const Factor& m) const
{
    constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
    const uint32_t* row = nullptr;
    uint32_t u = 0;
    uint32_t du = 0;
    if constexpr (Source::kOneRow)
    {
        row = source.row;
        u = source.u;
        du = source.du;
    }
    if (kArgb && kFactor && ((m.a * 9u) >> 8) == 0u)
        return 0;
    const int64_t rounds = count / 8;
    if (rounds == 0)
        return 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphaByte = _mm256_set1_epi32(0xFF00);
    const __m256i byteHigh = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const auto high = [](uint32_t part) { return static_cast<short>(part << 8); };
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i factorRedBlue =
        _mm256_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.r))) << 16 | uint16_t(high(m.b))));
    const __m256i factorGreenAlpha =
        _mm256_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.a))) << 16 | uint16_t(high(m.g))));
    const __m256i alphaFactor = _mm256_set1_epi32(static_cast<int>(m.a));
    const __m256i spanAlpha = _mm256_set1_epi32(static_cast<int>(((255u * m.a) >> 8) << 8));
    // u of the eight pixels less u of the first, and the readable columns from row on.
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const int64_t columns = texture.texels + texture.texelCount - row;
    // The round's leftmost column is the first pixel's, or the last one's where u steps back.
    const uint32_t leftmost = static_cast<int32_t>(du) < 0 ? 7u * du : 0u;
    const bool withinATexel =
        Source::kOneRow && static_cast<int32_t>(du) >= -0x10000 && static_cast<int32_t>(du) <= 0x10000;
    int64_t left = rounds;
    const auto draw = [&](auto mayBeFull, auto opaqueScreen, auto neighbours) __attribute__((target("avx2")))
    {
        constexpr bool kMayBeFull = decltype(mayBeFull)::value;
        constexpr bool kOpaqueScreen = decltype(opaqueScreen)::value;
        // u of the round's pixels, stepped beside u.
        __m256i next = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)), steps);
        const __m256i round = _mm256_set1_epi32(static_cast<int>(8u * du));
        // The turned span's u and v of the round's pixels, and what the gather's places need.
        __m256i turnedU = zero;
        __m256i turnedV = zero;
        __m256i turnedURound = zero;
        __m256i turnedVRound = zero;
        __m256i width = zero;
        __m256i lastPlace = zero;
        if constexpr (!Source::kOneRow)
        {
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            turnedU = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(source.u)),
                                       _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(source.du)), lanes));
            turnedV = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(source.v)),
                                       _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(source.dv)), lanes));
            turnedURound = _mm256_set1_epi32(static_cast<int>(8u * source.du));
            turnedVRound = _mm256_set1_epi32(static_cast<int>(8u * source.dv));
            width = _mm256_set1_epi32(static_cast<int>(source.width));
            lastPlace = _mm256_set1_epi32(static_cast<int>(source.count - 1u));
        }
        for (; left > 0; --left, p += 8)
        {
            const __m256i at = next;
            __m256i texels;
            if constexpr (decltype(neighbours)::value)
            {
                const uint32_t first = (u + leftmost) >> 16;
                if (int64_t{first} + 8 > columns)
                    break;
                const __m256i read = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
                texels = _mm256_permutevar8x32_epi32(
                    read, _mm256_sub_epi32(_mm256_srli_epi32(at, 16), _mm256_set1_epi32(static_cast<int>(first))));
            }
            else if constexpr (Source::kOneRow)
            {
                // Eight reads measured faster than a gather of them.
                const auto texel = [&](uint32_t i) { return static_cast<int>(row[(u + i * du) >> 16]); };
                texels =
                    _mm256_setr_epi32(texel(0), texel(1), texel(2), texel(3), texel(4), texel(5), texel(6), texel(7));
            }
            else
            {
                // The place wraps in 32 bits as PointSample's does; places past the last are not read.
                const __m256i place = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(turnedV, 16), width),
                                                       _mm256_srli_epi32(turnedU, 16));
                const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(place, lastPlace), place);
                texels =
                    _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(source.texels), place, inside, 4);
                turnedU = _mm256_add_epi32(turnedU, turnedURound);
                turnedV = _mm256_add_epi32(turnedV, turnedVRound);
            }
            u += 8u * du;
            next = _mm256_add_epi32(next, round);
            __m256i alpha;
            __m256i drawn;
            if constexpr (!kTextureAlpha)
            {
                // The texels' own alpha bytes reach no result: the blend's alpha byte is solid.
                alpha = spanAlpha;
                drawn = _mm256_set1_epi32(-1);
            }
            else if constexpr (kFactor)
            {
                const __m256i texelAlpha = _mm256_srli_epi32(texels, 24);
                alpha = _mm256_and_si256(_mm256_mullo_epi16(texelAlpha, alphaFactor), alphaByte);
                drawn = _mm256_cmpgt_epi32(texelAlpha, _mm256_set1_epi32(8));
            }
            else
            {
                alpha = _mm256_and_si256(_mm256_srli_epi32(texels, 16), alphaByte);
                drawn = _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(0x8FF));
            }
            const __m256i full = kMayBeFull ? _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(0xEFFF)) : zero;
            int kinds;
            if constexpr (!kTextureAlpha)
                kinds = 0xFF;
            else if constexpr (kMayBeFull)
            {
                kinds = _mm256_movemask_ps(_mm256_castsi256_ps(drawn)) | _mm256_movemask_ps(_mm256_castsi256_ps(full))
                                                                             << 8;
                if (kinds == 0)
                    continue;
                if (!kFactor && kinds == 0xFFFF)
                {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_or_si256(texels, solid));
                    continue;
                }
            }
            else
            {
                kinds = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
                if (kinds == 0)
                    continue;
            }
            const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if constexpr (kArgb && !kOpaqueScreen)
            {
                const __m256i fits = _mm256_cmpeq_epi8(destination, _mm256_set1_epi32(-1));
                const __m256i kept = kMayBeFull ? _mm256_or_si256(fits, full) : fits;
                if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(kept, drawn))) != 0)
                {
                    alignas(32) uint32_t t[8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(t), texels);
                    for (int i = 0; i < 8; ++i)
                        FinishAlone(p + i, SampleOf(t[i]), m);
                    continue;
                }
            }
            const __m256i spread = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(alpha, 0xA0), 0xA0);
            const __m256i under = kArgb ? _mm256_subs_epu8(destination, _mm256_set1_epi8(1)) : destination;
            const __m256i keep = kArgb ? _mm256_sub_epi16(zero, spread) : _mm256_xor_si256(spread, byteHigh);
            __m256i redBlue = _mm256_and_si256(texels, lowBytes);
            __m256i greenAlpha = _mm256_srli_epi16(texels, 8);
            if constexpr (kFactor)
            {
                redBlue = _mm256_mulhi_epu16(redBlue, factorRedBlue);
                greenAlpha = _mm256_mulhi_epu16(greenAlpha, factorGreenAlpha);
            }
            __m256i written = _mm256_or_si256(
                _mm256_or_si256(
                    _mm256_add_epi16(_mm256_mulhi_epu16(redBlue, spread),
                                     _mm256_mulhi_epu16(_mm256_and_si256(under, lowBytes), keep)),
                    _mm256_slli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(greenAlpha, spread),
                                                       _mm256_mulhi_epu16(_mm256_srli_epi16(under, 8), keep)),
                                      8)),
                solid);
            if (kinds == 0xFF)
            {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), written);
                continue;
            }
            if constexpr (kMayBeFull)
            {
                const __m256i opaque = _mm256_or_si256(
                    kFactor ? _mm256_or_si256(redBlue, _mm256_slli_epi16(greenAlpha, 8)) : texels, solid);
                written = _mm256_blendv_epi8(written, opaque, full);
            }
            written = _mm256_blendv_epi8(destination, written, drawn);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), written);
        }
    };
    // Rounds over neighbouring columns while their reads stay in the buffer, then texel by texel.
    const auto rows = [&](auto mayBeFull, auto opaqueScreen) __attribute__((target("avx2")))
    {
        if (withinATexel)
            draw(mayBeFull, opaqueScreen, std::true_type{});
        draw(mayBeFull, opaqueScreen, std::false_type{});
    };
    // One pass over the rounds' pixels tells an opaque ARGB screen, as in RowQuads.
    bool opaqueScreen = !kArgb;
    if constexpr (kArgb)
    {
        const auto at = [p](int64_t i) __attribute__((target("avx2")))
        {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        };
        __m256i all = _mm256_set1_epi32(-1);
        int64_t i = 0;
        for (; i + 32 <= 8 * rounds; i += 32)
            all = _mm256_and_si256(
                all, _mm256_and_si256(_mm256_and_si256(at(i), at(i + 8)), _mm256_and_si256(at(i + 16), at(i + 24))));
        for (; i < 8 * rounds; i += 8)
            all = _mm256_and_si256(all, at(i));
        opaqueScreen =
            (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(all, solid), solid))) &
             0x88888888u) == 0x88888888u;
    }
    const bool mayBeFull = !kFactor || ((255u * m.a) >> 8) >= 240u;
    if (opaqueScreen)
    {
        if (kTextureAlpha && mayBeFull)
            rows(std::true_type{}, std::true_type{});
        else
            rows(std::false_type{}, std::true_type{});
    }
    else if constexpr (kArgb)
    {
        if (kTextureAlpha && mayBeFull)
            rows(std::true_type{}, std::false_type{});
        else
            rows(std::false_type{}, std::false_type{});
    }
    return 8 * rounds;
}

} // namespace TriRasterDetail
#endif
