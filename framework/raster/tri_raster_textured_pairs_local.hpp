#pragma once
// TexturedPixel's pairs: two pixels at a time in 16-bit lanes of GCC's vector extensions, which every processor
// has (SSE2 on x86-64), for the members sprites draw with and for what the wider rounds leave of a span.

#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_sample_local.hpp"
#include "framework/raster/tri_raster_textured_local.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace TriRasterDetail
{

// count pairs from p on, their texels in turn from next(), scaled by m (each part 0 to 255) where the
// member has a factor. next is taken by value and steps its own copies of the coordinates: state that
// lives behind a reference could alias the destination, and every write would then send it through
// memory.
template <class Layout, unsigned Bits>
template <class Next>
inline void TexturedPixel<Layout, Bits>::PairsOf(typename Layout::Pixel* p, int64_t count, const auto& m,
                                                 Next next) const
{
    constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
    const PairLanes factor = kFactor ? PairLanes{static_cast<std::uint16_t>(m.b), static_cast<std::uint16_t>(m.g),
                                                 static_cast<std::uint16_t>(m.r), static_cast<std::uint16_t>(m.a),
                                                 static_cast<std::uint16_t>(m.b), static_cast<std::uint16_t>(m.g),
                                                 static_cast<std::uint16_t>(m.r), static_cast<std::uint16_t>(m.a)}
                                     : PairLanes{};
    const PairLanes alphaLanes = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    // What a pair's lanes may hold: any mix of skipped, opaque and blended pixels, or blends only.
    constexpr int kMixed = 0;
    constexpr int kAllBlended = 1;
    // Without texture alpha the sample counts as opaque: its alpha lane holds 255, which never skips.
    constexpr uint32_t kForcedAlpha = kTextureAlpha ? 0u : 0xFF000000u;
    // The source alpha a of a texel (its alpha forced as above).
    const auto sourceAlpha = [&](uint32_t texel) { return kFactor ? (m.a * (texel >> 24)) >> 8 : texel >> 24; };
    // Two pixels as Finish draws them, from their texels and the destination's eight bytes.
    const auto lanes = [&](auto kind, uint32_t first, uint32_t second, std::uint64_t packed)
    {
        const PairLanes texels = LanesOf(first, second);
        // Colour bytes scaled by the factor and alpha by the factor's alpha (ScaleChannels and the
        // factor of Finish), or the texel itself.
        const PairLanes scaled = kFactor ? (texels * factor) >> 8 : texels;
        const PairLanes alpha = SpreadAlpha(scaled);
        const PairLanes destination = Widen(packed);
        PairLanes blended;
        if constexpr (kArgb)
        {
            // Over alpha 255 (the caller's condition, with a from 1 on) the combined alpha is 256 and the
            // quotient a shift: the destination's colour weighs (c * 255) >> 8, and the quotient of the
            // source part (a multiple of 256) plus the destination part splits into two shifts. The sum
            // stays below 255 * a / 256 + 254 * (256 - a) / 256, so below 255.
            const PairLanes kept = (destination * 255) >> 8;
            blended = (((scaled * alpha) >> 8) + ((kept * (PairLanes{} + 256 - alpha)) >> 8)) | alphaLanes;
        }
        else
            blended = (((scaled * alpha) >> 8) + ((destination * (PairLanes{} + 255 - alpha)) >> 8)) | alphaLanes;
        if constexpr (decltype(kind)::value == kAllBlended)
            return blended;
        const PairLanes opaque = scaled | alphaLanes;
        // Lanes hold at most 255 where they are compared, so the signed comparisons are exact.
        const auto full = reinterpret_cast<PairLanes>(reinterpret_cast<SignedLanes>(alpha) > 239);
        const PairLanes written = Choose(full, opaque, blended);
        if constexpr (!kTextureAlpha)
            return written;
        const auto skip = reinterpret_cast<PairLanes>(reinterpret_cast<SignedLanes>(SpreadAlpha(texels)) < 9);
        return Choose(skip, destination, written);
    };
    // Whether a texel would blend with a = 0, which the lanes' ARGB blend does not hold (its combined
    // alpha is 256 from a = 1 on). A skipped texel never blends, so without a factor (a is the texel's
    // alpha, above 8 where it is not skipped) none does, and with one only where the factor's alpha is
    // below 29: a grows with the texel's alpha, and 9 is the least alpha that is not skipped.
    const bool zeroBlends = kFactor && ((m.a * 9u) >> 8) == 0u;
    const auto blendsAtZero = [&](uint32_t texel)
    { return zeroBlends && (!kTextureAlpha || (texel >> 24) > 8u) && sourceAlpha(texel) == 0u; };
    // Pixels one at a time, for the ARGB destinations the lanes do not hold.
    const auto each = [&](typename Layout::Pixel* at, const uint32_t* texels, int n)
    {
        for (int i = 0; i < n; ++i)
            FinishAlone(at + i, SampleOf(texels[i]), m);
    };
    if constexpr (!kTextureAlpha)
    {
        // Every source alpha is then the factor's alpha times 255, the same for the whole span: an opaque
        // write for all of it, or a blend for all of it.
        const uint32_t a = sourceAlpha(0xFF000000u);
        if (a >= 240u)
        {
            for (int64_t i = 0; i < 2 * count; ++i)
                p[i] = 0xFF000000u | ScaleChannels(next(), m.r, m.g, m.b);
            return;
        }
        if (!kArgb || a != 0u)
        {
            for (; count > 0; --count, p += 2)
            {
                const uint32_t first = next() | kForcedAlpha;
                const uint32_t second = next() | kForcedAlpha;
                std::uint64_t packed;
                std::memcpy(&packed, p, sizeof packed);
                if (kArgb && (packed & 0xFF000000FF000000u) != 0xFF000000FF000000u)
                {
                    const uint32_t t[2] = {first, second};
                    each(p, t, 2);
                    continue;
                }
                StorePair(p, lanes(std::integral_constant<int, kAllBlended>{}, first, second, packed));
            }
            return;
        }
    }
    // Four pixels a round: runs of clear or solid texels, as sprites have around and inside their shapes,
    // give the lanes' result without computing it (all left alone, or all written as their texels), and
    // the two pairs of a mixed round are independent work.
    for (; count >= 2; count -= 2, p += 4)
    {
        uint32_t t[4];
        for (uint32_t& texel : t)
            texel = next() | kForcedAlpha;
        if constexpr (kTextureAlpha)
        {
            if ((t[0] >> 24) < 9u && (t[1] >> 24) < 9u && (t[2] >> 24) < 9u && (t[3] >> 24) < 9u)
                continue;
        }
        if constexpr (!kFactor)
        {
            if ((t[0] >> 24) > 239u && (t[1] >> 24) > 239u && (t[2] >> 24) > 239u && (t[3] >> 24) > 239u)
            {
                for (int i = 0; i < 4; ++i)
                    p[i] = t[i] | 0xFF000000u;
                continue;
            }
        }
        std::uint64_t packed[2];
        std::memcpy(packed, p, sizeof packed);
        if constexpr (kArgb)
        {
            if ((packed[0] & packed[1] & 0xFF000000FF000000u) != 0xFF000000FF000000u || blendsAtZero(t[0]) ||
                blendsAtZero(t[1]) || blendsAtZero(t[2]) || blendsAtZero(t[3]))
            {
                each(p, t, 4);
                continue;
            }
        }
        StorePair(p, lanes(std::integral_constant<int, kMixed>{}, t[0], t[1], packed[0]));
        StorePair(p + 2, lanes(std::integral_constant<int, kMixed>{}, t[2], t[3], packed[1]));
    }
    if (count > 0)
    {
        uint32_t t[2];
        t[0] = next() | kForcedAlpha;
        t[1] = next() | kForcedAlpha;
        std::uint64_t packed;
        std::memcpy(&packed, p, sizeof packed);
        if constexpr (kArgb)
        {
            if ((packed & 0xFF000000FF000000u) != 0xFF000000FF000000u || blendsAtZero(t[0]) || blendsAtZero(t[1]))
            {
                each(p, t, 2);
                return;
            }
        }
        StorePair(p, lanes(std::integral_constant<int, kMixed>{}, t[0], t[1], packed));
    }
}

} // namespace TriRasterDetail
