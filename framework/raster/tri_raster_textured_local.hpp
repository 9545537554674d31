#pragma once
// The textured members' pixel operation, TexturedPixel: the per-pixel path that is the reference (sample,
// factor, skip test, opaque write or blend), and the paths that draw a whole span at once where its texels allow
// (Row, Turned, OpaqueSpan, FilteredRow). Those hand their spans to row workers that do the same work a pair, a
// round of four, eight or sixteen pixels at a time; each worker is defined in the file of its instruction set
// and gives exactly the per-pixel path's pixels. Include tri_raster_fill_local.hpp, which brings them all.

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_cpu_local.hpp"
#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_sample_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TriRasterDetail
{

// Textured members. Per pixel: sample (nearest or bilinear), then, by the index bits, the factor m (draw
// colour, interpolated vertex colour or both), the skip test on the sample's own alpha, the source colour S
// and alpha a, and an opaque write from a = 240 or a blend below it.
template <class Layout, unsigned Bits> struct TexturedPixel
{
    static constexpr bool kFilter = (Bits & kTriRasterFilter) != 0;
    static constexpr bool kModulate = (Bits & kTriRasterModulation) != 0;
    static constexpr bool kVertexColors = (Bits & kTriRasterVertexColors) != 0;
    static constexpr bool kTextureAlpha = (Bits & kTriRasterTextureAlpha) != 0;
    static constexpr bool kFactor = kModulate || kVertexColors;

    static constexpr bool kCacheScaled = kFactor && !kVertexColors;

    TriRasterTexture texture;
    uint32_t drawA, drawR, drawG, drawB;
    // With the factor fixed for the whole draw, the scaled colour depends on the sample's colour alone, and
    // sprites are mostly one colour (a white shape tinted per draw): the last result is kept for the next
    // pixel. No sample colour has bits above 23, so the first pixel always computes.
    mutable uint32_t lastRgb = 0xFFFFFFFFu;
    mutable uint32_t lastScaled = 0;

    // The members sprites draw with (x888 screen, point-sampled texture with alpha, no vertex colours) also
    // draw two pixels at a time. Every product of two bytes fits a 16-bit lane, so each lane computes what
    // operator() does for its byte; a pixel that operator() would leave alone is written back as read.
    static constexpr bool kPairs = std::is_same_v<Layout, LayoutX888> && kTextureAlpha && !kFilter && !kVertexColors;

    // Spans on one texel row (Row) go two pixels at a time on both 32-bit layouts for every point-sampled
    // member that may blend: the factor is the same for the whole span there, vertex colours included.
    static constexpr bool kRowPairs = sizeof(typename Layout::Pixel) == 4 && !kFilter && (kTextureAlpha || kFactor);

    // On 16-bit layouts the same members draw such spans eight pixels at a time (RowLanes16).
    static constexpr bool kRowLanes16 = sizeof(typename Layout::Pixel) == 2 && !kFilter && (kTextureAlpha || kFactor);

    // count pairs from p on; at holds u and v of the first pixel, step their change per pixel. Advances at.
    void Pairs(typename Layout::Pixel* p, uint32_t* at, const uint32_t* step, int64_t count) const
    {
        PairsOf(p, count, FactorAt(nullptr),
                [source = texture, u = at[0], v = at[1], du = step[0], dv = step[1]]() mutable
                {
                    const uint32_t texel = Texel(source, (v >> 16) * static_cast<uint32_t>(source.width) + (u >> 16));
                    u += du;
                    v += dv;
                    return texel;
                });
        at[0] += 2u * static_cast<uint32_t>(count) * step[0];
        at[1] += 2u * static_cast<uint32_t>(count) * step[1];
    }

    // The texel of operator()'s point sample, 0 past the texture.
    uint32_t PointTexel(uint32_t u, uint32_t v) const
    {
        return Texel(texture, (v >> 16) * static_cast<uint32_t>(texture.width) + (u >> 16));
    }

    // The factor m of the pixel whose attributes are at.
    struct Factor
    {
        uint32_t a, r, g, b;
    };
    Factor FactorAt(const uint32_t* at) const
    {
        if constexpr (kModulate && kVertexColors)
            return {(drawA * ClampZero(at[2])) >> 24, (drawR * ClampZero(at[3])) >> 24,
                    (drawG * ClampZero(at[4])) >> 24, (drawB * ClampZero(at[5])) >> 24};
        else if constexpr (kVertexColors)
            return {ClampZero(at[2]) >> 16, ClampZero(at[3]) >> 16, ClampZero(at[4]) >> 16, ClampZero(at[5]) >> 16};
        else
            return {drawA, drawR, drawG, drawB};
    }

    // Everything after sampling. The scaled colour of the last sample is kept in lastRgb and lastScaled
    // where the factor is the same from pixel to pixel (Cache).
    template <bool Cache>
    void Finish(typename Layout::Pixel* p, Sample sample, const Factor& m, uint32_t& lastRgbOf,
                uint32_t& lastScaledOf) const
    {
        if constexpr (!kFactor && !kTextureAlpha)
        {
            Layout::Opaque(p, sample.rgb);
            return;
        }
        else
        {
            if constexpr (kTextureAlpha)
            {
                if (sample.alpha <= 8u)
                    return;
            }
            uint32_t s = sample.rgb;
            uint32_t a = kTextureAlpha ? sample.alpha : 255u;
            if constexpr (kFactor)
            {
                if constexpr (Cache)
                {
                    if (s != lastRgbOf)
                    {
                        lastRgbOf = s;
                        lastScaledOf = ScaleChannels(s, m.r, m.g, m.b);
                        if constexpr (kFilter)
                            lastScaledOf = ScaleChannels(lastScaledOf, m.a, m.a, m.a);
                    }
                    s = lastScaledOf;
                }
                else
                {
                    s = ScaleChannels(s, m.r, m.g, m.b);
                    if constexpr (kFilter)
                        s = ScaleChannels(s, m.a, m.a, m.a);
                }
                a = (m.a * a) >> 8;
            }
            if (a >= 240u)
                Layout::Opaque(p, s);
            else
                Layout::template BlendTextured<kFilter>(p, s, a);
        }
    }

    // Finish for a pixel on its own: no scaled colour is kept from the pixel before.
    void FinishAlone(typename Layout::Pixel* p, Sample sample, const Factor& m) const
    {
        uint32_t unusedRgb = 0xFFFFFFFFu;
        uint32_t unusedScaled = 0;
        Finish<false>(p, sample, m, unusedRgb, unusedScaled);
    }

    void operator()(typename Layout::Pixel* p, const uint32_t* at) const
    {
        Sample sample;
        if constexpr (kFilter)
            sample = BilinearSample(texture, at[0], at[1]);
        else
            sample = PointSample(texture, at[0], at[1]);
        Finish<kCacheScaled>(p, sample, FactorAt(at), lastRgb, lastScaled);
    }

    // Point-sampled members draw a span whose texels all lie on one texture row, inside the texture, in a
    // loop that steps u alone over that row: the scaled, unturned quad's case, where every pixel otherwise
    // pays for the row's multiplication, the range test and the stepping of v and the vertex colours. The
    // vertex colours must not change along the span; the factor is then the same for all of it. Filtered
    // members do the like over their two rows (FilteredRow).
    static constexpr bool kRows = true;

    bool Row(typename Layout::Pixel* p, const uint32_t* at, const uint32_t* step, int64_t count) const
    {
        if (count <= 0)
            return true;
        if constexpr (kFilter)
            return FilteredRow(p, at, step, count);
        // Long spans on one texel row (a large unturned quad's) keep the one-window rounds below, which are
        // cheaper there; short ones pay less for OpaqueSpan's single set-up.
        // The last pixel's u and v as whole numbers: where both ends lie in 0 to 2^32 - 1 the values between
        // never wrapped, so they lie between the ends as well.
        const int64_t last = count - 1;
        const int64_t u0 = at[0];
        const int64_t v0 = at[1];
        const int64_t u1 = u0 + last * int64_t{static_cast<int32_t>(step[0])};
        const int64_t v1 = v0 + last * int64_t{static_cast<int32_t>(step[1])};
        if constexpr (kOpaqueSpans)
        {
            if (count < kOpaqueRowLeast || (v0 >> 16) != (v1 >> 16))
                return OpaqueSpan(p, at, step, count, u0, v0, u1, v1);
        }
        constexpr int64_t kTop = int64_t{0xFFFFFFFF};
        if (u1 < 0 || u1 > kTop || v1 < 0 || v1 > kTop || (v0 >> 16) != (v1 >> 16))
            return false;
        if constexpr (kVertexColors)
        {
            if ((step[2] | step[3] | step[4] | step[5]) != 0u)
                return false;
        }
        const uint64_t rowStart = static_cast<uint64_t>(v0 >> 16) * static_cast<uint64_t>(texture.width);
        const uint64_t lastColumn = static_cast<uint64_t>(std::max(u0, u1) >> 16);
        if (rowStart + lastColumn >= static_cast<uint64_t>(texture.texelCount))
            return false;

        const uint32_t* row = texture.texels + rowStart;
        uint32_t u = at[0];
        const uint32_t du = step[0];
        if constexpr (!kFactor && !kTextureAlpha)
        {
            if constexpr (sizeof(typename Layout::Pixel) == 4)
            {
#if defined(__SSE2__)
                if (gOpaqueRowsAvx2)
                {
                    const int64_t done = OpaqueRowAvx2(p, row, texture.texels + texture.texelCount, u, du, count);
                    p += done;
                    u += static_cast<uint32_t>(done) * du;
                    count -= done;
                }
#endif
                // Four texels at a time, their loads independent of each other's stepping; both 32-bit
                // layouts write an opaque texel as its colour under an alpha byte of 0xFF.
                for (; count >= 4; count -= 4, p += 4, u += 4u * du)
                {
                    const uint32_t t0 = row[u >> 16];
                    const uint32_t t1 = row[(u + du) >> 16];
                    const uint32_t t2 = row[(u + 2u * du) >> 16];
                    const uint32_t t3 = row[(u + 3u * du) >> 16];
                    p[0] = t0 | 0xFF000000u;
                    p[1] = t1 | 0xFF000000u;
                    p[2] = t2 | 0xFF000000u;
                    p[3] = t3 | 0xFF000000u;
                }
            }
            for (; count > 0; --count, ++p, u += du)
                Layout::Opaque(p, row[u >> 16] & 0xFFFFFFu);
        }
        else
        {
            const Factor m = FactorAt(at);
            if constexpr (kRowPairs)
            {
                // A factor part past 255 (a vertex colour stepped beyond its byte) would overflow a lane.
                if ((m.a | m.r | m.g | m.b) <= 255u)
                {
                    RowPairs(p, OneRowTexels{row, u, du}, count, m);
                    return true;
                }
            }
#if defined(__SSE2__)
            if constexpr (kRowLanes16)
            {
                if ((m.a | m.r | m.g | m.b) <= 255u)
                {
                    RowLanes16(p, row, u, du, count, m);
                    return true;
                }
            }
#endif
            // The factor holds for the whole span, so the scaled colour is kept from pixel to pixel.
            uint32_t rowLastRgb = kCacheScaled ? lastRgb : 0xFFFFFFFFu;
            uint32_t rowLastScaled = kCacheScaled ? lastScaled : 0u;
            for (; count > 0; --count, ++p, u += du)
            {
                const uint32_t texel = row[u >> 16];
                Finish<kFactor>(p, SampleOf(texel), m, rowLastRgb, rowLastScaled);
            }
            if constexpr (kCacheScaled)
            {
                lastRgb = rowLastRgb;
                lastScaled = rowLastScaled;
            }
        }
        return true;
    }

    // The plain point-sampled members on the 32-bit layouts (no texture alpha, no factor: every texel is
    // written as it is, under an alpha byte of 0xFF) draw any span whose texels all lie inside the texture in
    // one go, wherever its rows run: a swaying mesh's cells are small and a little turned, so most of their
    // spans cross a texel row, and the pixel-by-pixel walk with its range test per texel, not the pixels,
    // set what they cost. Where both ends of u and v lie in 0 to 2^32 - 1 the values between never wrapped,
    // so every pixel's row and column lie between the ends' and its texel index, row times width plus column,
    // is at most the farthest row's times width plus the farthest column: below the texel count, no index
    // wraps or passes the end either. Spans reaching outside are left to the pixels one by one.
    static constexpr int64_t kOpaqueRowLeast = 64;
    static constexpr bool kOpaqueSpans = sizeof(typename Layout::Pixel) == 4 && !kFilter && !kFactor && !kTextureAlpha;

    // Whether every texel of a span whose first and last u and v, as whole numbers, are u0, v0, u1 and v1 lies
    // inside the texture (see above).
    static bool SpanInside(const TriRasterTexture& texture, int64_t u0, int64_t v0, int64_t u1, int64_t v1)
    {
        constexpr int64_t kTop = int64_t{0xFFFFFFFF};
        if (u1 < 0 || u1 > kTop || v1 < 0 || v1 > kTop)
            return false;
        const uint64_t farthest = static_cast<uint64_t>(std::max(v0, v1) >> 16) * static_cast<uint64_t>(texture.width) +
                                  static_cast<uint64_t>(std::max(u0, u1) >> 16);
        return farthest < static_cast<uint64_t>(texture.texelCount);
    }

    // u0, v0, u1, v1: the span's first and last u and v as whole numbers, as Row works them out.
    bool OpaqueSpan(uint32_t* p, const uint32_t* at, const uint32_t* step, int64_t count, int64_t u0, int64_t v0,
                    int64_t u1, int64_t v1) const
    {
        if (!SpanInside(texture, u0, v0, u1, v1))
            return false;
        OpaqueSpanInside(p, at[0], at[1], step[0], step[1], count);
        return true;
    }

    // OpaqueSpan's pixels once SpanInside has held for them.
    void OpaqueSpanInside(uint32_t* p, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int64_t count) const
    {
        const uint32_t width = static_cast<uint32_t>(texture.width);
#if defined(__SSE2__)
        if (gOpaqueSpansAvx2)
        {
            SpanAvx2(p, texture.texels, width, static_cast<uint32_t>(texture.texelCount), u, v, du, dv, count);
            return;
        }
#endif
        const uint32_t* texels = texture.texels;
        for (; count >= 4; count -= 4, p += 4, u += 4u * du, v += 4u * dv)
        {
            const uint32_t t0 = texels[(v >> 16) * width + (u >> 16)];
            const uint32_t t1 = texels[((v + dv) >> 16) * width + ((u + du) >> 16)];
            const uint32_t t2 = texels[((v + 2u * dv) >> 16) * width + ((u + 2u * du) >> 16)];
            const uint32_t t3 = texels[((v + 3u * dv) >> 16) * width + ((u + 3u * du) >> 16)];
            p[0] = t0 | 0xFF000000u;
            p[1] = t1 | 0xFF000000u;
            p[2] = t2 | 0xFF000000u;
            p[3] = t3 | 0xFF000000u;
        }
        for (; count > 0; --count, ++p, u += du, v += dv)
            p[0] = texels[(v >> 16) * width + (u >> 16)] | 0xFF000000u;
    }

    // Spans that Row leaves, whose texels lie on several rows (turned quads and sprites), go through the same
    // rounds as Row's spans on the 32-bit layouts for every point-sampled member that may blend, their texels
    // read through the texture's bounds (TurnedTexels). The factor must hold for the whole span: vertex
    // colours that change along it, or a part past 255 (a vertex colour stepped beyond its byte), are left to
    // the pixels one by one. So are spans shorter than kTurnedLeast, as a small rotated sprite's are: there the
    // rounds' set-up and their tails of four, two and one pixels measured slower than the pixels one by one
    // (ARGB) or the pairs (x888).
    static constexpr bool kTurned = kRowPairs;
    static constexpr int64_t kTurnedLeast = 32;

    bool Turned(typename Layout::Pixel* p, const uint32_t* at, const uint32_t* step, int64_t count) const
    {
        if (count < kTurnedLeast)
            return false;
        if constexpr (kVertexColors)
        {
            if ((step[2] | step[3] | step[4] | step[5]) != 0u)
                return false;
        }
        const Factor m = FactorAt(at);
        if ((m.a | m.r | m.g | m.b) > 255u || texture.texelCount <= 0)
            return false;
        RowPairs(p,
                 TurnedTexels{texture.texels, static_cast<uint32_t>(texture.width),
                              static_cast<uint32_t>(texture.texelCount), at[0], at[1], step[0], step[1]},
                 count, m);
        return true;
    }

    // The filtered members' span over two texel rows that stay the same for all of it, with every tap inside
    // the texture: the taps are read without a range test, each row's two in one read. Columns come from u less half a
    // texel taken signed, so both ends must lie in the signed range for the values between to lie between them.
    bool FilteredRow(typename Layout::Pixel* p, const uint32_t* at, const uint32_t* step, int64_t count) const
    {
        if constexpr (kVertexColors)
        {
            if ((step[2] | step[3] | step[4] | step[5]) != 0u)
                return false;
        }
        const uint32_t us = at[0] - 0x8000u;
        const uint32_t du = step[0];
        const int64_t first = static_cast<int32_t>(us);
        const int64_t last = first + (count - 1) * int64_t{static_cast<int32_t>(du)};
        // v may still change a little along the span (its gradient rounded), within one texel row.
        uint32_t vs = at[1] - 0x8000u;
        const uint32_t dv = step[1];
        const int64_t firstV = static_cast<int32_t>(vs);
        const int64_t lastV = firstV + (count - 1) * int64_t{static_cast<int32_t>(dv)};
        constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
        constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
        if (last < kLowest || last > kHighest || lastV < kLowest || lastV > kHighest || (firstV >> 16) != (lastV >> 16))
            return false;
        const int64_t width = texture.width;
        const int64_t rowStart = (firstV >> 16) * width;
        // The lowest tap is the left one on the upper row, the highest the right one on the lower row.
        if (rowStart + (std::min(first, last) >> 16) < 0 ||
            rowStart + width + (std::max(first, last) >> 16) + 1 >= int64_t{texture.texelCount})
            return false;
        const uint32_t* upper = texture.texels + rowStart;
        const uint32_t* lower = upper + width;
        const Factor m = FactorAt(at);
        uint32_t rowLastRgb = 0xFFFFFFFFu;
        uint32_t rowLastScaled = 0u;
        // Where v's vertical weight is the same at both ends it is the same throughout (v moves one way), as
        // on every span of an unturned quad: the loop then keeps that weight's vectors out of the pixel work.
        const auto draw = [&](auto steady)
        {
            const uint32_t steadyFy = (vs & 0xFFFEu) + 1u;
            uint32_t u = us;
#if defined(__SSE2__)
            if constexpr (kFilteredQuads)
            {
                if (gFilteredQuadsAvx2)
                    FilteredOctets<decltype(steady)::value>(p, upper, lower, texture.texels + texture.texelCount, u, du,
                                                            vs, dv, count, m);
                if (gFilteredQuadsAvx)
                    FilteredQuadsAvx<decltype(steady)::value>(p, upper, lower, u, du, vs, dv, count, m);
                else
                    FilteredQuads<decltype(steady)::value>(p, upper, lower, u, du, vs, dv, count, m);
            }
#endif
            for (; count > 0; --count, ++p, u += du, vs += dv)
            {
                const int32_t column = static_cast<int32_t>(u) >> 16;
                // Each row's two taps are neighbours in memory.
                std::uint64_t top;
                std::uint64_t bottom;
                std::memcpy(&top, upper + column, sizeof top);
                std::memcpy(&bottom, lower + column, sizeof bottom);
                // Four clear taps weigh nothing: a sample of alpha 0, which texture alpha skips.
                if (kTextureAlpha && ((top | bottom) & 0xFF000000FF000000u) == 0u)
                    continue;
                const uint32_t fx = (u & 0xFFFEu) + 1u;
                const uint32_t fy = decltype(steady)::value ? steadyFy : (vs & 0xFFFEu) + 1u;
#if defined(__SSE2__)
                const Sample sample = TwoRowSample(top, bottom, fx, fy);
#else
                const Sample sample =
                    BilinearTaps(static_cast<uint32_t>(top), static_cast<uint32_t>(top >> 32),
                                 static_cast<uint32_t>(bottom), static_cast<uint32_t>(bottom >> 32), fx, fy);
#endif
                Finish<kFactor>(p, sample, m, rowLastRgb, rowLastScaled);
            }
        };
        if ((firstV >> 1) == (lastV >> 1))
            draw(std::true_type{});
        else
            draw(std::false_type{});
        return true;
    }

#if defined(__SSE2__)
    // The plain filtered members on the 32-bit layouts also sample and write four pixels at a time, the
    // taps, weights and colour sums of the four sharing registers, and blend in 16-bit lanes. The lanes
    // compute what TwoRowSample and Finish do, byte for byte.
    static constexpr bool kFilteredQuads = sizeof(typename Layout::Pixel) == 4 && kFilter && !kFactor;
#endif

    // A span's rounds and pairs, then the odd pixel, with the span's factor m, the texels from source: over one
    // texel row (Row) or through the texture's bounds (Turned).
    template <class Source>
    void RowPairs(typename Layout::Pixel* p, Source source, int64_t count, const Factor& m) const
    {
#if defined(__SSE2__)
        const auto advance = [&](int64_t done)
        {
            p += done;
            source.Skip(static_cast<uint32_t>(done));
            count -= done;
        };
        if constexpr (kTextureAlpha)
        {
            if (gRowQuadsAvx2)
                advance(RowQuadsAvx2(p, source, count, m));
            advance(RowQuads(p, source, count, m));
        }
        else if (gRowQuadsAvx2 && ((255u * m.a) >> 8) < 240u)
        {
            // Without texture alpha the span either blends throughout or is written opaque throughout
            // (PairsOf); the blends go eight pixels at a time.
            advance(RowQuadsAvx2(p, source, count, m));
        }
#endif
        PairsOf(p, count / 2, m,
                [source]() mutable
                {
                    const uint32_t texel = source.Ahead(0);
                    source.Skip(1);
                    return texel;
                });
        if ((count & 1) != 0)
            FinishAlone(p + (count - 1), SampleOf(source.Ahead(static_cast<uint32_t>(count - 1))), m);
    }

    // The row workers, each defined in the file of its instruction set.

    // Pairs in GCC's vector lanes (tri_raster_textured_pairs_local.hpp): count pairs from p on, their texels in
    // turn from next(), scaled by m where the member has a factor.
    template <class Next> void PairsOf(typename Layout::Pixel* p, int64_t count, const auto& m, Next next) const;

#if defined(__SSE2__)
    // SSE2 (tri_raster_textured_sse2_local.hpp): FilteredRow's four pixels a round, and that in AVX's encodings;
    // the rounds of four pixels of the members with texture alpha; Row's eight pixels a round on 16-bit layouts.
    template <bool Steady>
    __attribute__((always_inline)) void FilteredQuads(typename Layout::Pixel*& p, const uint32_t* upper,
                                                      const uint32_t* lower, uint32_t& u, uint32_t du, uint32_t& vs,
                                                      uint32_t dv, int64_t& count, const Factor& m) const;
    template <bool Steady>
    __attribute__((target("avx"))) void FilteredQuadsAvx(typename Layout::Pixel*& p, const uint32_t* upper,
                                                         const uint32_t* lower, uint32_t& u, uint32_t du, uint32_t& vs,
                                                         uint32_t dv, int64_t& count, const Factor& m) const;
    template <class Source>
    int64_t RowQuads(typename Layout::Pixel* p, Source source, int64_t count, const Factor& m) const;
    [[gnu::noinline]] void RowLanes16(typename Layout::Pixel* p, const uint32_t* row, uint32_t u, uint32_t du,
                                      int64_t count, const Factor& m) const;

    // AVX2 (tri_raster_textured_avx2_local.hpp): OpaqueSpanInside's and Row's opaque spans eight pixels a
    // round, FilteredQuads' rounds eight pixels wide, and RowQuads' rounds eight pixels wide.
    __attribute__((target("avx2"))) static void SpanAvx2(uint32_t* p, const uint32_t* texels, uint32_t width,
                                                         uint32_t texelCount, uint32_t u, uint32_t v, uint32_t du,
                                                         uint32_t dv, int64_t count);
    __attribute__((target("avx2"))) static int64_t OpaqueRowAvx2(uint32_t* p, const uint32_t* row, const uint32_t* end,
                                                                 uint32_t u, uint32_t du, int64_t count);
    template <bool Steady>
    __attribute__((target("avx2"))) void
    FilteredOctets(typename Layout::Pixel*& p, const uint32_t* upper, const uint32_t* lower, const uint32_t* end,
                   uint32_t& u, uint32_t du, uint32_t& vs, uint32_t dv, int64_t& count, const Factor& m) const;
    template <class Source>
    __attribute__((target("avx2"))) int64_t RowQuadsAvx2(typename Layout::Pixel* p, Source source, int64_t count,
                                                         const Factor& m) const;
#endif
};

} // namespace TriRasterDetail
