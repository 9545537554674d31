#pragma once
// How the textured members read their texture: a point sample or a bilinear one, the colour scaling of the
// modulated members, and the texels of a span pixel after pixel (OneRowTexels, TurnedTexels). These are the
// reference the row workers' lanes are held to; the two-pixel lanes of GCC's vector extensions (PairLanes) are
// shared by the pair loops of every processor.

#include "framework/raster/tri_raster_scan_local.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TriRasterDetail
{

struct Sample
{
    uint32_t rgb;   // colour in bits 0-23
    uint32_t alpha; // the sample's own alpha, 0 to 255
};

// A texel taken as it is: its colour and its own alpha.
inline Sample SampleOf(uint32_t texel)
{
    return {texel & 0xFFFFFFu, texel >> 24};
}

inline uint32_t Texel(const TriRasterTexture& texture, uint32_t index)
{
    return index < static_cast<uint32_t>(texture.texelCount) ? texture.texels[index] : 0u;
}

// The nearest texel: u and v taken unsigned, so a negative coordinate is a far column or row.
inline Sample PointSample(const TriRasterTexture& texture, uint32_t u, uint32_t v)
{
    return SampleOf(Texel(texture, (v >> 16) * static_cast<uint32_t>(texture.width) + (u >> 16)));
}

// Four taps around (u', v') = (u, v) - half a texel, weighted by area and by their own alpha; the colour
// comes out premultiplied by the summed alpha (at most 254). Taps are found in the flat texel array, so a
// row's neighbours wrap into the adjacent rows.
inline Sample BilinearTaps(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, uint32_t fx, uint32_t fy)
{
    const uint32_t w00 = ((((0x10000u - fx) * (0x10000u - fy)) >> 16) * (t00 >> 24)) >> 16;
    const uint32_t w01 = (((fx * (0x10000u - fy)) >> 16) * (t01 >> 24)) >> 16;
    const uint32_t w10 = ((((0x10000u - fx) * fy) >> 16) * (t10 >> 24)) >> 16;
    const uint32_t w11 = (((fx * fy) >> 16) * (t11 >> 24)) >> 16;
    // Red and blue share one product per tap; each lane's sum stays below 255 * 254.
    const uint32_t rb =
        (t00 & 0xFF00FFu) * w00 + (t01 & 0xFF00FFu) * w01 + (t10 & 0xFF00FFu) * w10 + (t11 & 0xFF00FFu) * w11;
    const uint32_t g = (t00 & 0xFF00u) * w00 + (t01 & 0xFF00u) * w01 + (t10 & 0xFF00u) * w10 + (t11 & 0xFF00u) * w11;
    return {((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0xFF00u), w00 + w01 + w10 + w11};
}

inline Sample BilinearSample(const TriRasterTexture& texture, uint32_t u, uint32_t v)
{
    const uint32_t us = u - 0x8000u;
    const uint32_t vs = v - 0x8000u;
    const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(us) >> 16);
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(vs) >> 16);
    const uint32_t width = static_cast<uint32_t>(texture.width);
    const uint32_t n = row * width + column;
    return BilinearTaps(Texel(texture, n), Texel(texture, n + 1u), Texel(texture, n + width),
                        Texel(texture, n + width + 1u), (us & 0xFFFEu) + 1u, (vs & 0xFFFEu) + 1u);
}

#if defined(__SSE2__)
// Lane-wise choice: where mask (all ones or zero per lane) is set, yes.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// BilinearTaps in 16-bit lanes: a row's left and right taps share a register, a tap's bytes one lane each.
// The area and alpha weights are the high halves of 16 x 16-bit products, as the shifts by 16 take them;
// every product of a colour byte and a weight (at most 255 x 254) and every sum of them fits a lane; the
// alpha lanes carry 256 instead of the tap's alpha, so their sum is 256 times the summed weights. top and
// bottom hold the left tap in the low word, the right one in the high word.
inline Sample TwoRowSample(std::uint64_t top, std::uint64_t bottom, uint32_t fx, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(top)), zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bottom)), zero);
    const auto left = static_cast<short>(0x10000u - fx);
    const auto right = static_cast<short>(fx);
    const __m128i across = _mm_set_epi16(right, right, right, right, left, left, left, left);
    const auto spreadAlpha = [](__m128i lanes) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xFF), 0xFF); };
    const __m128i upperWeights =
        _mm_mulhi_epu16(_mm_mulhi_epu16(across, _mm_set1_epi16(static_cast<short>(0x10000u - fy))), spreadAlpha(upper));
    const __m128i lowerWeights =
        _mm_mulhi_epu16(_mm_mulhi_epu16(across, _mm_set1_epi16(static_cast<short>(fy))), spreadAlpha(lower));
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLanes = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    const __m128i sums =
        _mm_add_epi16(_mm_mullo_epi16(_mm_or_si128(_mm_and_si128(upper, colourLanes), alphaLanes), upperWeights),
                      _mm_mullo_epi16(_mm_or_si128(_mm_and_si128(lower, colourLanes), alphaLanes), lowerWeights));
    const __m128i both = _mm_srli_epi16(_mm_add_epi16(sums, _mm_unpackhi_epi64(sums, sums)), 8);
    const auto packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(both, both)));
    return {packed & 0xFFFFFFu, packed >> 24};
}
#endif

// Each colour byte of rgb times its factor, >> 8, low 8 bits kept: the channel masked in place times the
// factor leaves the result byte one byte up, whatever the factor (the product wraps beyond it).
inline uint32_t ScaleChannels(uint32_t rgb, uint32_t mr, uint32_t mg, uint32_t mb)
{
    return (((rgb & 0xFF0000u) * mr & 0xFF000000u) | ((rgb & 0xFF00u) * mg & 0xFF0000u) |
            ((rgb & 0xFFu) * mb & 0xFF00u)) >>
           8;
}

// Two pixels of 32 bits in 16-bit lanes, byte k of pixel i in lane 4i + k (blue, green, red, alpha).
using PairLanes = std::uint16_t __attribute__((vector_size(16)));
using SignedLanes = std::int16_t __attribute__((vector_size(16)));
using PairBytes = std::uint8_t __attribute__((vector_size(16)));
using PackedBytes = std::uint8_t __attribute__((vector_size(8)));

// The eight bytes of two pixels, each followed by a zero byte: the lanes of PairLanes.
static_assert(std::endian::native == std::endian::little, "pixel bytes are read in little-endian order");
inline PairLanes Widen(std::uint64_t pixels)
{
    using Words = std::uint64_t __attribute__((vector_size(16)));
    const auto bytes = reinterpret_cast<PairBytes>(Words{pixels, 0});
    return reinterpret_cast<PairLanes>(
        __builtin_shufflevector(bytes, PairBytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

inline PairLanes LoadPair(const uint32_t* p)
{
    std::uint64_t pixels;
    std::memcpy(&pixels, p, sizeof pixels);
    return Widen(pixels);
}

inline void StorePair(uint32_t* p, PairLanes lanes)
{
    const PackedBytes bytes = __builtin_convertvector(lanes, PackedBytes);
    std::memcpy(p, &bytes, sizeof bytes);
}

inline PairLanes LanesOf(uint32_t first, uint32_t second)
{
    return Widen(std::uint64_t{first} | std::uint64_t{second} << 32);
}

// Each pixel's alpha lane copied to its four lanes.
inline PairLanes SpreadAlpha(PairLanes lanes)
{
    return __builtin_shufflevector(lanes, lanes, 3, 3, 3, 3, 7, 7, 7, 7);
}

// Lane-wise choice: where mask (all ones or zero per lane) is set, yes.
inline PairLanes Choose(PairLanes mask, PairLanes yes, PairLanes no)
{
    return (mask & yes) | (~mask & no);
}

// Where a span's point-sampled texels come from, pixel after pixel. A span on one texel row steps u alone over
// that row, inside the texture (Row's check); any other span steps u and v both, so its texels lie on several
// rows, and each is read through the texture's bounds as PointSample reads it (0 past them).
struct OneRowTexels
{
    static constexpr bool kOneRow = true;
    const uint32_t* row;
    uint32_t u, du;

    // The texel i pixels on, and the source moved n pixels on.
    uint32_t Ahead(uint32_t i) const { return row[(u + i * du) >> 16]; }
    void Skip(uint32_t n) { u += n * du; }
};

struct TurnedTexels
{
    static constexpr bool kOneRow = false;
    const uint32_t* texels;
    uint32_t width, count;
    uint32_t u, v, du, dv;

    uint32_t Ahead(uint32_t i) const
    {
        const uint32_t index = ((v + i * dv) >> 16) * width + ((u + i * du) >> 16);
        return index < count ? texels[index] : 0u;
    }
    void Skip(uint32_t n)
    {
        u += n * du;
        v += n * dv;
    }
};

} // namespace TriRasterDetail
