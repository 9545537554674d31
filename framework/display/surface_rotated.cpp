// The bilinear rotated blit of surface_kernels.hpp: per pixel through any layout, and at XRGB8888 in SSE2's
// lanes, two pixels a register, with the AVX2 and AVX-512 copies of its rows (surface_rotated_local.hpp).
#include "framework/display/surface_kernels.hpp"
#include "framework/display/surface_kernels_local.hpp"
#include "framework/display/surface_pixels_local.hpp"
#include "framework/display/surface_rotated_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if KEST_SURFACE_SSE2
#include <emmintrin.h>
#endif

namespace Kest
{

namespace SurfaceDetail
{
namespace
{

// Texel i of a rotated blit's source: a word of its bits, or its palette entry.
inline std::uint32_t SourceTexel(const PixelSource& s, std::ptrdiff_t i)
{
    return s.bits ? s.bits[i] : s.palette[s.indices[i]];
}

#if KEST_SURFACE_SSE2

// The bilinear weights before alpha of two pixels, one a 64-bit half: of their top-left, top-right,
// bottom-left and bottom-right texels.
struct PairBases
{
    __m128i leftTop, rightTop, leftBottom, rightBottom;
};

// Both pixels of a pair sampled at the same fractions (an unturned blit).
inline PairBases SharedPairBases(const BilinearBasesSse2& bases)
{
    // The bases hold the left texel's weight in their low four lanes and the right one's in the high four.
    return {_mm_unpacklo_epi64(bases.top, bases.top), _mm_unpackhi_epi64(bases.top, bases.top),
            _mm_unpacklo_epi64(bases.bottom, bases.bottom), _mm_unpackhi_epi64(bases.bottom, bases.bottom)};
}

// Two pixels sampled at fractions of their own (a turned blit): the first pixel's weights in the low halves.
inline PairBases TwoPairBases(const BilinearBasesSse2& first, const BilinearBasesSse2& second)
{
    return {_mm_unpacklo_epi64(first.top, second.top), _mm_unpackhi_epi64(first.top, second.top),
            _mm_unpacklo_epi64(first.bottom, second.bottom), _mm_unpackhi_epi64(first.bottom, second.bottom)};
}

inline __m128i SpreadAlphas(__m128i x)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
}

// One texel's share of two pixels of the blend, widened to 16-bit lanes: its colour and (in the alpha
// lanes) its weight, each times the weight, the base times its alpha (and the colour's alpha).
template <bool Tinted> inline __m128i UnturnedTerm(__m128i texel, __m128i base, const UnturnedLanes& lanes)
{
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i one = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    __m128i w = _mm_mulhi_epu16(base, SpreadAlphas(texel));
    if constexpr (Tinted)
        w = _mm_srli_epi16(_mm_mullo_epi16(w, lanes.tintAlpha), 8);
    return _mm_mullo_epi16(w, _mm_or_si128(_mm_and_si128(texel, colour), one));
}

// Two pixels from their texels' summed terms over the destination pixels d; weight gets each pixel's total
// weight in all four of its lanes.
template <bool Tinted>
inline __m128i UnturnedFinish(__m128i sums, __m128i d, const UnturnedLanes& lanes, __m128i& weight)
{
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    weight = SpreadAlphas(sums);
    __m128i channel = _mm_srli_epi16(sums, 8);
    if constexpr (Tinted)
        channel = _mm_srli_epi16(_mm_mullo_epi16(channel, lanes.tint), 8);
    const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(256), weight)), 8);
    return _mm_and_si128(_mm_add_epi16(channel, kept), colour);
}

// Two pixels of the blend, each lane as in the one-pixel path: tl, tr, bl and br hold the two pixels'
// top-left, top-right, bottom-left and bottom-right texels, d the destination pixels, all widened to 16-bit
// lanes. weight gets each pixel's total weight in all four of its lanes.
template <bool Tinted>
inline __m128i UnturnedPair(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i d, const PairBases& bases,
                            const UnturnedLanes& lanes, __m128i& weight)
{
    const __m128i sums = _mm_add_epi16(
        _mm_add_epi16(UnturnedTerm<Tinted>(tl, bases.leftTop, lanes), UnturnedTerm<Tinted>(tr, bases.rightTop, lanes)),
        _mm_add_epi16(UnturnedTerm<Tinted>(bl, bases.leftBottom, lanes),
                      UnturnedTerm<Tinted>(br, bases.rightBottom, lanes)));
    return UnturnedFinish<Tinted>(sums, d, lanes, weight);
}

// UnturnedPair at a whole column: the right texels' bases are the fraction 1 x the vertical base / 65536,
// so 0, and their terms add nothing; the left texels alone give the same lanes.
template <bool Tinted>
inline __m128i ColumnPair(__m128i tl, __m128i bl, __m128i d, const PairBases& bases, const UnturnedLanes& lanes,
                          __m128i& weight)
{
    const __m128i sums = _mm_add_epi16(UnturnedTerm<Tinted>(tl, bases.leftTop, lanes),
                                       UnturnedTerm<Tinted>(bl, bases.leftBottom, lanes));
    return UnturnedFinish<Tinted>(sums, d, lanes, weight);
}

// The pixels of one row of an unturned blit at 32 bits (XRGB 8888), four at a time: every sample has the same
// fractions, so the same bilinear bases, and the four samples' texels are four consecutive words of each
// source row and the four after them. top points at the first pixel's top-left texel, bottom at the texel
// below it. Four pixels whose sixteen texels all have alpha 0 weigh nothing and are left as they are, and so
// is any single pixel of no weight (a rewrite would change its top byte). Returns how many pixels it drew
// (a multiple of four); the caller draws the rest.
template <bool Tinted>
std::int64_t UnturnedRow8888(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom,
                             std::int64_t count, const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const PairBases pairBases = SharedPairBases(bases);
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // The right neighbour of the fourth sample is inside the rectangle, so the loads at +1 stay in it.
        const __m128i t0 = load(top + i), t1 = load(top + i + 1);
        const __m128i b0 = load(bottom + i), b1 = load(bottom + i + 1);
        const __m128i alpha = _mm_and_si128(_mm_or_si128(_mm_or_si128(t0, t1), _mm_or_si128(b0, b1)), alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF)
            continue;
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(out);
        __m128i weightLow, weightHigh;
        const __m128i low =
            UnturnedPair<Tinted>(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b0, zero),
                                 _mm_unpacklo_epi8(b1, zero), _mm_unpacklo_epi8(d, zero), pairBases, lanes, weightLow);
        const __m128i high =
            UnturnedPair<Tinted>(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b0, zero),
                                 _mm_unpackhi_epi8(b1, zero), _mm_unpackhi_epi8(d, zero), pairBases, lanes, weightHigh);
        const __m128i keep = _mm_packs_epi16(_mm_cmpeq_epi16(weightLow, zero), _mm_cmpeq_epi16(weightHigh, zero));
        const __m128i drawn = _mm_packus_epi16(low, high);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, drawn)));
    }
    return i;
}

// UnturnedRow8888 for a row placed at a whole column (its samples' horizontal fraction 0): each pixel reads
// its top-left and bottom-left texels only (ColumnPair), four pixels a round. Four pixels whose eight texels
// all have alpha 0 are left as they are, and so is any single pixel of no weight. Returns how many pixels it
// drew (a multiple of four); the caller draws the rest.
template <bool Tinted>
std::int64_t ColumnRow8888(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom,
                           std::int64_t count, const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const PairBases pairBases = SharedPairBases(bases);
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i t = load(top + i);
        const __m128i b = load(bottom + i);
        const __m128i alpha = _mm_and_si128(_mm_or_si128(t, b), alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF)
            continue;
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(out);
        __m128i weightLow, weightHigh;
        const __m128i low = ColumnPair<Tinted>(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero),
                                               _mm_unpacklo_epi8(d, zero), pairBases, lanes, weightLow);
        const __m128i high = ColumnPair<Tinted>(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero),
                                                _mm_unpackhi_epi8(d, zero), pairBases, lanes, weightHigh);
        const __m128i keep = _mm_packs_epi16(_mm_cmpeq_epi16(weightLow, zero), _mm_cmpeq_epi16(weightHigh, zero));
        const __m128i drawn = _mm_packus_epi16(low, high);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, drawn)));
    }
    return i;
}

// Texels i and i + 1 of a source in the low 64 bits: read together from its bits, or looked up one by one
// through its palette.
inline __m128i SourcePair(const PixelSource& s, std::ptrdiff_t i)
{
    if (s.bits)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.bits + i));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(SourceTexel(s, i))),
                              _mm_cvtsi32_si128(static_cast<int>(SourceTexel(s, i + 1))));
}

// A turned row at XRGB8888 in SSE2's registers: each pixel has fractions of its own, so each of a pair brings
// its own bases; four pixels a round, those whose sixteen texels all have alpha 0 left at once (a turned
// sprite's corners), and so any pixel of no weight. The first pixel samples (u, v) of the source area from
// origin on, each next one (du, dv) further. Returns how many pixels it drew, a multiple of four; the caller
// draws the rest.
template <bool Tinted>
std::int64_t TurnedRow8888(std::uint32_t* out, const PixelSource& s, std::ptrdiff_t origin, std::int64_t count,
                           std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const UnturnedLanes& lanes)
{
    const std::ptrdiff_t pitch = s.pitch;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::int64_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        std::int64_t us[4], vs[4];
        __m128i tops[4], bottoms[4];
        for (int q = 0; q < 4; ++q)
        {
            us[q] = u + (k + q) * du;
            vs[q] = v + (k + q) * dv;
            const std::ptrdiff_t at =
                origin + static_cast<std::ptrdiff_t>(vs[q] >> 16) * pitch + static_cast<std::ptrdiff_t>(us[q] >> 16);
            tops[q] = SourcePair(s, at);
            bottoms[q] = SourcePair(s, at + pitch);
        }
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(tops[0], tops[1]), _mm_or_si128(tops[2], tops[3])),
                         _mm_or_si128(_mm_or_si128(bottoms[0], bottoms[1]), _mm_or_si128(bottoms[2], bottoms[3])));
        // Only the low 64 bits of each pair hold texels.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBytes), zero)) & 0xFF) == 0xFF)
            continue;
        auto* at = reinterpret_cast<__m128i*>(out + k);
        const __m128i d = _mm_loadu_si128(at);
        // Pixels 0 and 1, then 2 and 3: their top rows interleaved as top-left, top-left,
        // top-right, top-right, and so their bottom rows.
        const auto drawPair = [&](int first, __m128i dPair, __m128i& weight)
        {
            const __m128i top = _mm_unpacklo_epi32(tops[first], tops[first + 1]);
            const __m128i bottom = _mm_unpacklo_epi32(bottoms[first], bottoms[first + 1]);
            const PairBases own = TwoPairBases(MakeBilinearBasesSse2(us[first], vs[first]),
                                               MakeBilinearBasesSse2(us[first + 1], vs[first + 1]));
            return UnturnedPair<Tinted>(_mm_unpacklo_epi8(top, zero), _mm_unpackhi_epi8(top, zero),
                                        _mm_unpacklo_epi8(bottom, zero), _mm_unpackhi_epi8(bottom, zero), dPair, own,
                                        lanes, weight);
        };
        __m128i weightLow, weightHigh;
        const __m128i low = drawPair(0, _mm_unpacklo_epi8(d, zero), weightLow);
        const __m128i high = drawPair(2, _mm_unpackhi_epi8(d, zero), weightHigh);
        const __m128i keep = _mm_packs_epi16(_mm_cmpeq_epi16(weightLow, zero), _mm_cmpeq_epi16(weightHigh, zero));
        const __m128i drawn = _mm_packus_epi16(low, high);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, drawn)));
    }
    return k;
}

#endif

// A rotated blit as its paths draw it, worked out once per call: the target, the source and the walk over the
// destination, the source area's first texel (origin), and the colour.
struct RotatedBlit
{
    const SurfaceTarget& t;
    const Layout& l;
    const PixelSource& s;
    const RotatedWalk& walk;
    std::ptrdiff_t origin;
    Tint tint;
    int comp[3]; // each colour component + 1
    bool tinted;
};

#if KEST_SURFACE_SSE2
// The blended rotated blit at XRGB8888, in SSE2's lanes, with the AVX2 and AVX-512 copies of its rows where the
// processor has them. Each channel's byte lands in its own field as it is (below 255 even tinted), and the kept
// part of the pixel is each channel x (256 - weight) / 256: the colour sums stay below 256 x the weight, so no
// channel carries into the next and 16-bit lanes give the packed formula's bytes. The alpha byte is written 0.
// The weights before alpha are taken again only when the sample's fractions change, which an unturned blit
// never does.
void BlendRotated8888(const RotatedBlit& blit)
{
    const SurfaceTarget& t = blit.t;
    const Layout& l = blit.l;
    const PixelSource& s = blit.s;
    const RotatedWalk& walk = blit.walk;
    const std::ptrdiff_t origin = blit.origin;
    const std::ptrdiff_t pitch = s.pitch;
    const Tint& tint = blit.tint;
    const int(&comp)[3] = blit.comp;
    const bool tinted = blit.tinted;
    const __m128i tintAlpha = _mm_set1_epi16(static_cast<std::int16_t>(tint.a));
    const auto pair = [&s](std::ptrdiff_t i) { return SourcePair(s, i); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i tintLanes = _mm_set_epi16(0, 0, 0, 0, 0, static_cast<std::int16_t>(comp[0]),
                                            static_cast<std::int16_t>(comp[1]), static_cast<std::int16_t>(comp[2]));
    const __m128i colourLanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    std::int64_t lastFractions = -1;
    BilinearBasesSse2 bases{};
    const auto draw = [&](std::int64_t row, std::int64_t column, std::int64_t u, std::int64_t v, auto tintedTag)
    {
        constexpr bool Tinted = decltype(tintedTag)::value;
        const std::ptrdiff_t at =
            origin + static_cast<std::ptrdiff_t>(v >> 16) * pitch + static_cast<std::ptrdiff_t>(u >> 16);
        const std::int64_t fractions = ((u & 0xFFFE) << 16) | (v & 0xFFFE);
        if (fractions != lastFractions)
        {
            bases = MakeBilinearBasesSse2(u, v);
            lastFractions = fractions;
        }
        const __m128i sums = BilinearSumsSse2<Tinted>(pair(at), pair(at + pitch), bases, tintAlpha);
        const int weight = _mm_extract_epi16(sums, 3);
        if (weight == 0)
            return;
        __m128i channel = _mm_srli_epi16(sums, 8);
        if constexpr (Tinted)
            channel = _mm_srli_epi16(_mm_mullo_epi16(channel, tintLanes), 8);
        void* p = PixelAt(t, l, column, row);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(LoadPixel(p, 4))), zero);
        const __m128i kept =
            _mm_srli_epi16(_mm_mullo_epi16(d, _mm_set1_epi16(static_cast<std::int16_t>(256 - weight))), 8);
        const __m128i out = _mm_and_si128(_mm_add_epi16(channel, kept), colourLanes);
        StorePixel(p, 4, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, zero))));
    };
    const auto walkRows = [&](auto tintedTag)
    {
        constexpr bool Tinted = decltype(tintedTag)::value;
        if (s.bits != nullptr && RotatedStepU(walk) == 65536 && RotatedStepV(walk) == 0)
        {
            // Unturned: each row reads two source rows straight along, four pixels at a time; the few
            // pixels left at a row's end go one by one.
            const UnturnedLanes lanes = MakeUnturnedLanes(tint.a, comp);
            WalkRotatedSpans(
                walk,
                [&](std::int64_t row, std::int64_t column, std::int64_t count, std::int64_t u, std::int64_t v)
                {
                    const std::uint32_t* top = s.bits + origin + static_cast<std::ptrdiff_t>(v >> 16) * pitch +
                                               static_cast<std::ptrdiff_t>(u >> 16);
                    std::uint32_t* const out = RowOf<std::uint32_t>(t, l, row) + column;
                    const BilinearBasesSse2 rowBases = MakeBilinearBasesSse2(u, v);
                    std::int64_t done = 0;
                    // At a whole column (a fraction of 0, or 1/65536, which the weights take alike) the
                    // right texels weigh nothing: two texels a pixel instead of four.
                    if ((u & 0xFFFE) == 0)
                    {
                        done = gUnturnedRowsAvx512
                                   ? ColumnRow8888Avx512<Tinted>(out, top, top + pitch, count, rowBases, lanes)
                                   : 0;
                        done += gUnturnedRowsAvx2
                                    ? ColumnRow8888Avx2<Tinted>(out + done, top + done, top + pitch + done,
                                                                count - done, rowBases, lanes)
                                    : 0;
                        done += ColumnRow8888<Tinted>(out + done, top + done, top + pitch + done, count - done,
                                                      rowBases, lanes);
                    }
                    else
                    {
                        done = gUnturnedRowsAvx2
                                   ? UnturnedRow8888Avx2<Tinted>(out, top, top + pitch, count, rowBases, lanes)
                                   : 0;
                        done += UnturnedRow8888<Tinted>(out + done, top + done, top + pitch + done, count - done,
                                                        rowBases, lanes);
                    }
                    for (std::int64_t k = done; k < count; ++k)
                        draw(row, column + k, u + k * 65536, v, tintedTag);
                });
            return;
        }
        // Turned: four pixels a round, each with bases of its own (TurnedRow8888). From bits, the copy in
        // AVX-512's or AVX2's registers takes the row first (TurnedRow8888Avx2).
        const UnturnedLanes lanes = MakeUnturnedLanes(tint.a, comp);
        const std::int64_t du = RotatedStepU(walk);
        const std::int64_t dv = RotatedStepV(walk);
        const TurnedTint turnedTint = MakeTurnedTint(lanes);
        WalkRotatedSpans(
            walk,
            [&](std::int64_t row, std::int64_t column, std::int64_t count, std::int64_t u, std::int64_t v)
            {
                std::uint32_t* const out = RowOf<std::uint32_t>(t, l, row) + column;
                std::int64_t k = 0;
                if (s.bits != nullptr)
                {
                    // A wider copy draws the row, or the first kTurnedRunLimit pixels of a longer one and the
                    // next copy goes on from there; what is left goes four a round.
                    const auto wide = [&](auto kernel)
                    {
                        const std::int64_t uk = u + k * du;
                        const std::int64_t vk = v + k * dv;
                        const std::uint32_t* first = s.bits + origin + static_cast<std::ptrdiff_t>(vk >> 16) * pitch +
                                                     static_cast<std::ptrdiff_t>(uk >> 16);
                        k += kernel(out + k, first, pitch, count - k, uk, vk, du, dv, turnedTint);
                    };
                    if (gUnturnedRowsAvx512)
                        wide(TurnedRow8888Avx512<Tinted>);
                    if (gUnturnedRowsAvx2)
                        wide(TurnedRow8888Avx2<Tinted>);
                }
                k += TurnedRow8888<Tinted>(out + k, s, origin, count - k, u + k * du, v + k * dv, du, dv, lanes);
                for (; k < count; ++k)
                    draw(row, column + k, u + k * du, v + k * dv, tintedTag);
            });
    };
    if (tinted)
        walkRows(std::true_type{});
    else
        walkRows(std::false_type{});
}
#endif

// The rotated blit in any layout and mode, pixel by pixel: each sample's bilinear sums, then the pixel blended
// or added through the target's masks and shifts.
void DrawRotatedPixels(const RotatedBlit& blit, int mode, const AddTables& tables)
{
    const SurfaceTarget& t = blit.t;
    const Layout& l = blit.l;
    const PixelSource& s = blit.s;
    const RotatedWalk& walk = blit.walk;
    const std::ptrdiff_t origin = blit.origin;
    const std::ptrdiff_t pitch = s.pitch;
    const Tint& tint = blit.tint;
    const int(&comp)[3] = blit.comp;
    const bool tinted = blit.tinted;
    const std::uint32_t* m = t.mask;
    const bool spread = !tinted && l.spread != 0 && t.rgbOrder;
    const bool fixed32 = !tinted && l.bytes == 4 && t.rgbOrder;
#if defined(KEST_SURFACE_SSE2)
    const __m128i tintAlpha = _mm_set1_epi16(static_cast<std::int16_t>(tint.a));
    const auto pair = [&s](std::ptrdiff_t i) { return SourcePair(s, i); };
#else
    const auto texel = [&s](std::ptrdiff_t i) { return SourceTexel(s, i); };
#endif
    WalkRotatedRows(
        walk,
        [&](std::int64_t row, std::int64_t column, std::int64_t u, std::int64_t v)
        {
            const std::ptrdiff_t at =
                origin + static_cast<std::ptrdiff_t>(v >> 16) * pitch + static_cast<std::ptrdiff_t>(u >> 16);
            std::uint32_t weight = 0;
            std::uint32_t sum[3] = {0, 0, 0};
#if defined(KEST_SURFACE_SSE2)
            const __m128i top = pair(at), bottom = pair(at + pitch);
            const __m128i sums = tinted ? BilinearSumsSse2<true>(top, bottom, u, v, tintAlpha)
                                        : BilinearSumsSse2<false>(top, bottom, u, v, tintAlpha);
            sum[0] = static_cast<std::uint32_t>(_mm_extract_epi16(sums, 2));
            sum[1] = static_cast<std::uint32_t>(_mm_extract_epi16(sums, 1));
            sum[2] = static_cast<std::uint32_t>(_mm_extract_epi16(sums, 0));
            weight = static_cast<std::uint32_t>(_mm_extract_epi16(sums, 3));
#else
            const std::uint32_t tx[4] = {texel(at), texel(at + 1), texel(at + pitch), texel(at + pitch + 1)};
            const std::array<std::uint64_t, 4> bilinear = BilinearWeights(u, v);
            for (int i = 0; i < 4; ++i)
            {
                auto w = static_cast<std::uint32_t>(((bilinear[i] & 0xFFFF) * (tx[i] >> 24)) >> 16);
                if (tinted)
                    w = (static_cast<std::uint32_t>(tint.a) * w) >> 8;
                weight += w;
                sum[0] += w * ((tx[i] >> 16) & 0xFFu);
                sum[1] += w * ((tx[i] >> 8) & 0xFFu);
                sum[2] += w * (tx[i] & 0xFFu);
            }
#endif
            // No weight, nothing to draw: leave the pixel, which a rewrite would change at 32 bits (its top
            // byte).
            if (weight == 0)
                return;
            void* p = PixelAt(t, l, column, row);
            const std::uint32_t d = LoadPixel(p, l.bytes);
            std::uint32_t out = 0;
            if (mode == 1)
            {
                for (int k = 0; k < 3; ++k)
                {
                    const std::uint32_t amount = ((sum[k] >> (16 - t.bits[k])) * (tinted ? tint.t[k] : 255u)) >> 8;
                    out |= static_cast<std::uint32_t>(tables.table[k][((d & m[k]) >> t.shift[k]) + amount])
                           << t.shift[k];
                }
            }
            else
            {
                for (int k = 0; k < 3; ++k)
                {
                    std::uint32_t channel = sum[k] >> 8;
                    if (tinted)
                        channel = (channel * static_cast<std::uint32_t>(comp[k])) >> 8;
                    out += (ToBits(channel, t.bits[k]) << t.shift[k]) & m[k];
                }
                const std::uint32_t keep = 256 - weight;
                if (spread)
                    out += Fold(((Spread(d, l.spreadMask) * (keep >> 3)) >> 5) & l.spreadMask);
                else if (fixed32)
                    out += ((((d & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * keep) >> 8) & 0xFF00u);
                else
                    for (int k = 0; k < 3; ++k)
                        out += (((d & m[k]) * keep) >> 8) & m[k];
            }
            StorePixel(p, l.bytes, out);
        });
}

} // namespace
} // namespace SurfaceDetail

bool SurfaceRotatedBlit(const SurfaceTarget& t, const PixelSource& s, float x, float y, const Rect& src,
                        const Rect& clip, const Color& c, int mode, double angle, float cx, float cy)
{
    using namespace SurfaceDetail;
    Layout l;
    if (!Describe(t, l) || !s.IsValid() || (mode != 0 && mode != 1))
        return false;
    if (src.mX < 0 || src.mY < 0 || src.mWidth <= 0 || src.mHeight <= 0 || src.mX >= s.width || src.mY >= s.height)
        return false;
    Rect area = src;
    area.mWidth = std::min(area.mWidth, s.width - area.mX);
    area.mHeight = std::min(area.mHeight, s.height - area.mY);
    int cx0, cy0, cx1, cy1;
    if (!CutRect(clip, t, cx0, cy0, cx1, cy1))
        return false;
    RotatedWalk walk;
    if (!StartRotatedWalk(x, y, area, Rect(cx0, cy0, cx1 - cx0, cy1 - cy0), angle, cx, cy, walk))
        return false;
    // Every path below leaves a pixel of weight 0 as it is.
    ReachDrawnTexels(s, area, walk);
    AddTables tables{};
    if (mode == 1 && !MakeAddTables(t, tables))
        return false;

    const bool tinted = !IsWhite(c);
    const Tint tint = MakeTint(c);
    // A colour of alpha 0 weighs every texel 0 (the weights are scaled by it), and a pixel of no weight is
    // left: nothing would be drawn.
    if (tinted && tint.a == 0)
        return false;
    const int comp[3] = {ColorChannel(c, 0) + 1, ColorChannel(c, 1) + 1, ColorChannel(c, 2) + 1};
    const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(area.mY) * s.pitch + area.mX;
    const RotatedBlit blit{t, l, s, walk, origin, tint, {comp[0], comp[1], comp[2]}, tinted};
#if defined(KEST_SURFACE_SSE2)
    if (mode == 0 && l.standard == 8888)
    {
        BlendRotated8888(blit);
        return true;
    }
#endif
    DrawRotatedPixels(blit, mode, tables);
    return true;
}

} // namespace Kest
