#pragma once
// The four destination layouts a fill routine writes (LayoutOf picks one from the index's format bits): how a
// pixel is written opaque, and how the shaded and the textured members blend into it.

#include "framework/raster/tri_raster_scan_local.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TriRasterDetail
{

// 32-bit ARGB: blends are the over operator in steps of 1/256 with the destination's alpha as a weight,
// divided by the combined alpha, which is written back.
struct LayoutArgb
{
    using Pixel = uint32_t;

    static void Opaque(Pixel* p, uint32_t rgb) { *p = 0xFF000000u | rgb; }

    // Gouraud blend; sA is 8 to 240, R, G, B the interpolated 16.16 colours. L >= sA, so never 0.
    static void BlendShaded(Pixel* p, uint32_t sA, uint32_t r, uint32_t g, uint32_t b)
    {
        const uint32_t d = *p;
        const uint32_t da = d >> 24;
        const uint32_t inv = 256u - sA;
        const uint32_t l = 256u - (((256u - da) * inv) >> 8);
        const uint32_t blue = ((((d & 0xFFu) * da) >> 8) * inv + (((b >> 16) * sA) & 0xFF00u)) / l;
        const uint32_t green = (((((d & 0xFF00u) * da) >> 8) & 0xFF00u) * inv + (((g >> 8) * sA) & 0xFF0000u)) / l;
        const uint32_t red = (((((d & 0xFF0000u) * da) >> 8) & 0xFF0000u) * inv + ((r * sA) & 0xFF000000u)) / l;
        *p = ((l - 1u) << 24) | (std::min(red >> 16, 255u) << 16) | (std::min(green >> 8, 255u) << 8) |
             std::min(blue, 255u);
    }

    // Textured blend, a from 0 to 239. Premultiplied sources (the filtered members) are not scaled by a
    // again. A combined alpha of 0 (a = 0 over alpha 0) leaves the pixel alone; a quotient of 256 (a
    // premultiplied channel equal to a) is held at 255.
    template <bool Premultiplied> static void BlendTextured(Pixel* p, uint32_t s, uint32_t a)
    {
        const uint32_t d = *p;
        const uint32_t da = d >> 24;
        if (da == 255u && a != 0u)
        {
            // Over an opaque pixel the combined alpha is 256 (from a = 1 on): each quotient is the source
            // part plus (((c * 255) >> 8) * (256 - a)) >> 8, held at 255. Red and blue go through one product
            // in 16-bit lanes: no lane passes 255 * 255 before its shift, nor 510 in the sum, whose bit 8
            // then marks a lane to hold at 255.
            const uint32_t keep = 256u - a;
            const uint32_t sourceRb = Premultiplied ? s & 0xFF00FFu : (((s & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
            const uint32_t sourceG = Premultiplied ? (s >> 8) & 0xFFu : (((s >> 8) & 0xFFu) * a) >> 8;
            const uint32_t keptRb = (((((d & 0xFF00FFu) * 255u) >> 8) & 0xFF00FFu) * keep >> 8) & 0xFF00FFu;
            const uint32_t keptG = ((((d >> 8) & 0xFFu) * 255u) >> 8) * keep >> 8;
            uint32_t rb = sourceRb + keptRb;
            rb = (rb | (((rb >> 8) & 0x10001u) * 0xFFu)) & 0xFF00FFu;
            *p = 0xFF000000u | rb | (std::min(sourceG + keptG, 255u) << 8);
            return;
        }
        const uint32_t e = 256u - (((256u - da) * (256u - a)) >> 8);
        if (e == 0u)
            return;
        const uint32_t keep = 256u - a;
        auto channel = [&](int shift)
        {
            const uint32_t sc = (s >> shift) & 0xFFu;
            const uint32_t source = Premultiplied ? sc << 8 : ((sc * a) >> 8) << 8;
            const uint32_t x = source + ((((d >> shift) & 0xFFu) * da) >> 8) * keep;
            // Over an opaque pixel e is 256, whose exact quotient is a shift.
            const uint32_t quotient = e == 256u ? x >> 8 : DivideSmall(x, e);
            return std::min(quotient, 255u) << shift;
        };
        *p = ((e - 1u) << 24) | channel(16) | channel(8) | channel(0);
    }
};

// 32-bit x888: the top byte carries no colour; it is never read and written as 0xFF. Blends weigh the
// destination by 255 - a without a division, so every channel sum stays at most 254 and the two parts
// add as whole words.
struct LayoutX888
{
    using Pixel = uint32_t;

    static void Opaque(Pixel* p, uint32_t rgb) { *p = 0xFF000000u | rgb; }

    static uint32_t Destination(uint32_t d, uint32_t a)
    {
        const uint32_t keep = 255u - a;
        return ((((d & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu) | ((((d & 0xFF00u) * keep) >> 8) & 0xFF00u);
    }

    static void BlendShaded(Pixel* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        const uint32_t s1 = ((r & 0xFF0000u) | (b >> 16)) * a;
        const uint32_t s2 = (g & 0xFF0000u) * a;
        const uint32_t source = ((s1 >> 8) & 0xFF00FFu) | ((s2 >> 16) & 0xFF00u);
        *p = (Destination(*p, a) + source) | 0xFF000000u;
    }

    template <bool Premultiplied> static void BlendTextured(Pixel* p, uint32_t s, uint32_t a)
    {
        uint32_t source = s;
        if constexpr (!Premultiplied)
            source = ((((s & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) | ((((s & 0xFF00u) * a) >> 8) & 0xFF00u);
        *p = (Destination(*p, a) + source) | 0xFF000000u;
    }
};

// 16-bit layouts: blue in bits 0-4, green from bit 5 (GreenBits wide), red above it; no alpha. Colours are
// packed by keeping the top bits of each byte (truncation, no dithering). Blends weigh the destination by
// k/32 with k = (255 - a) >> 3 and the source by a/256, red and blue sharing one product. Each field's sum
// is held at the field's maximum: for colour bytes it never passes 30 (62 for a 6-bit green), but a
// colour attribute that stepping carried past 255 could otherwise spill into the neighbouring field, or
// into bit 15 of RGB555, which every write leaves 0.
template <unsigned GreenBits> struct Layout16
{
    using Pixel = std::uint16_t;

    static constexpr unsigned kGreenBits = GreenBits;
    static constexpr unsigned kRedShift = 5 + GreenBits;
    static constexpr uint32_t kRedMask = 0x1Fu << kRedShift;
    static constexpr uint32_t kGreenMask = ((1u << GreenBits) - 1u) << 5;
    static constexpr uint32_t kRedBlueMask = kRedMask | 0x1Fu;
    static constexpr uint32_t kRedBlueCarry = (0x20u << kRedShift) | 0x20u; // the bits above red and blue
    static constexpr uint32_t kGreenCarry = 0x20u << GreenBits;

    // The top bits of the red, green and blue bytes of a 24-bit colour.
    static uint32_t Pack(uint32_t rgb)
    {
        return ((rgb >> (24 - kRedShift - 5)) & kRedMask) | ((rgb >> (16 - 5 - GreenBits)) & kGreenMask) |
               ((rgb >> 3) & 0x1Fu);
    }

    static void Opaque(Pixel* p, uint32_t rgb) { *p = static_cast<Pixel>(Pack(rgb)); }

    // The destination's fields scaled by k/32 plus the packed source, each field held at its maximum. A
    // sum carries at most one bit (a scaled field stays below the maximum, the source is one field wide),
    // into a spare bit: above blue and above red in the red-blue word, above green in the green word. A
    // carry bit c turns into the field's full mask c - (c >> width).
    static Pixel Combine(uint32_t d, uint32_t k, uint32_t source)
    {
        uint32_t rb = ((((d & kRedBlueMask) * k) >> 5) & kRedBlueMask) + (source & kRedBlueMask);
        uint32_t g = ((((d & kGreenMask) * k) >> 5) & kGreenMask) + (source & kGreenMask);
        const uint32_t rbCarry = rb & kRedBlueCarry;
        const uint32_t gCarry = g & kGreenCarry;
        rb = (rb | (rbCarry - (rbCarry >> 5))) & kRedBlueMask;
        g = (g | (gCarry - (gCarry >> GreenBits))) & kGreenMask;
        return static_cast<Pixel>(rb | g);
    }

    // Gouraud blend; a is 8 to 240, r, g, b the interpolated 16.16 colours. Red and blue go through one
    // product of a word holding red's byte in bits 16-23 and blue's integer part below it.
    static void BlendShaded(Pixel* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        const uint32_t s1 = ((r & 0xFF0000u) | (b >> 16)) * a;
        const uint32_t s2 = (g & 0xFF0000u) * a;
        const uint32_t source =
            ((s1 >> (27 - kRedShift)) & kRedMask) | ((s1 >> 11) & 0x1Fu) | ((s2 >> (32 - GreenBits - 5)) & kGreenMask);
        *p = Combine(*p, (255u - a) >> 3, source);
    }

    // Textured blend, a from 0 to 239 (k 2 to 31). Straight sources are scaled by a/256 first; the
    // filtered members' premultiplied ones are packed as they are.
    template <bool Premultiplied> static void BlendTextured(Pixel* p, uint32_t s, uint32_t a)
    {
        uint32_t source = s;
        if constexpr (!Premultiplied)
            source = ((((s & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) | ((((s & 0xFF00u) * a) >> 8) & 0xFF00u);
        *p = Combine(*p, (255u - a) >> 3, Pack(source));
    }

#if defined(__SSE2__)
    // Combine for eight pixels, one 16-bit lane each: destination d, weights k (0 to 31) and the source's
    // fields already cut to their widths, from colour bytes of at most 255. Sums of those never pass a
    // field's maximum (for every k, field and byte), so nothing is held here; a field times k fits a lane.
    static __m128i CombineLanes(__m128i d, __m128i k, __m128i red, __m128i green, __m128i blue)
    {
        const __m128i fiveBits = _mm_set1_epi16(0x1F);
        const __m128i greenBits = _mm_set1_epi16(static_cast<short>((1u << GreenBits) - 1u));
        const auto kept = [k](__m128i field) { return _mm_srli_epi16(_mm_mullo_epi16(field, k), 5); };
        const __m128i r = _mm_add_epi16(kept(_mm_and_si128(_mm_srli_epi16(d, kRedShift), fiveBits)), red);
        const __m128i g = _mm_add_epi16(kept(_mm_and_si128(_mm_srli_epi16(d, 5), greenBits)), green);
        const __m128i b = _mm_add_epi16(kept(_mm_and_si128(d, fiveBits)), blue);
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, kRedShift), _mm_slli_epi16(g, 5)), b);
    }
#endif
};

using LayoutRgb565 = Layout16<6>;
using LayoutRgb555 = Layout16<5>;

template <unsigned Format> struct LayoutOf;
template <> struct LayoutOf<0>
{
    using Type = LayoutArgb;
};
template <> struct LayoutOf<1>
{
    using Type = LayoutX888;
};
template <> struct LayoutOf<2>
{
    using Type = LayoutRgb565;
};
template <> struct LayoutOf<3>
{
    using Type = LayoutRgb555;
};

} // namespace TriRasterDetail
