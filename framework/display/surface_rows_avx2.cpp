// The row loops' copies in AVX2's 256-bit registers (declared in surface_rows_local.hpp), built for AVX2 with a
// target attribute and run only where the kernels' instruction set reaches it.
#include "framework/display/surface_pixels_local.hpp"
#include "framework/display/surface_rows_local.hpp"

#include <cstdint>

#if KEST_SURFACE_SSE2
#include <immintrin.h>

namespace Kest::SurfaceDetail
{

// Blends eight pixels a round and returns how many it drew; the caller finishes the rest. A block
// of eight fully opaque pixels is stored without reading the destination. Otherwise each
// destination byte is scaled by (256 - alpha) >> 8 and added to the source word.
__attribute__((target("avx2"))) int OverStretch32Avx2(std::uint32_t* dst, const std::uint32_t* native, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k256 = _mm256_set1_epi32(256);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(native + i));
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        // The byte mask of all 32 bytes is -1 only when all eight top bytes are 0xFF.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1)
        {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        // k runs from 1 to 256, and copying it into both 16-bit halves gives one factor per
        // channel after unpacking. For example, alpha 128 gives k 128, so a destination byte of
        // 200 becomes 200 x 128 >> 8 = 100. 255 x 256 still fits 16 bits.
        const __m256i k = _mm256_sub_epi32(k256, _mm256_srli_epi32(s, 24));
        const __m256i kk = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
        // The unpacks work inside each 128-bit half, pixels 0, 1 and 4, 5 here, so each pixel's
        // bytes meet its own k.
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(kk, kk)), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(kk, kk)), 8);
        // packus packs each half back in pixel order, and masking with rgb lets the source's alpha
        // byte pass through the add.
        _mm256_storeu_si256(out, _mm256_add_epi32(s, _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb)));
    }
    return i;
}

__attribute__((target("avx2"))) int TintedRow32Avx2(std::uint32_t* dst, const std::uint32_t* native, int n,
                                                    const Tint& tint, bool opaqueShortcut)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low8 = _mm256_set1_epi16(0xFF);
    const __m256i one = _mm256_set1_epi16(1);
    const auto r = static_cast<short>(tint.t[0]), g = static_cast<short>(tint.t[1]), b = static_cast<short>(tint.t[2]);
    const __m256i t16 = _mm256_set_epi16(0, r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b);
    const __m256i a32 = _mm256_set1_epi32(tint.a);
    const __m256i c256 = _mm256_set1_epi32(256);
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i by255 = _mm256_set1_epi16(static_cast<short>(0x8081));
    // Only with the shortcut and an alpha-255 tint do opaque source pixels keep nothing of the
    // destination.
    const bool opaqueTint = opaqueShortcut && tint.a == 255;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(native + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        // alpha x tint alpha is at most 65025, and a high product by 0x8081 then >> 7 divides it
        // by 255. For example, 255 x 255 gives 255, so keep is 1.
        const __m256i weighted = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(alpha, a32), by255), 7);
        __m256i keep = _mm256_sub_epi32(c256, weighted);
        if (opaqueTint)
            keep = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, c255), keep);
        const __m256i kk = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
        // (p + q) >> 8 = floor((p + q) / 2) >> 7, as in the SSE2 body.
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        // The tint's alpha slot is 0, so the alpha channel's p is 0.
        const __m256i pLo = _mm256_mullo_epi16(sLo, t16), pHi = _mm256_mullo_epi16(sHi, t16);
        const __m256i qLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(kk, kk));
        const __m256i qHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(kk, kk));
        // avg_epu16 gives (p + q + 1) >> 1, and taking off the xor's low bit floors it. For
        // example, p = 40000 and q = 30000 give 35000, and 35000 >> 7 = 273 = 70000 >> 8.
        const __m256i lo = _mm256_and_si256(
            _mm256_srli_epi16(
                _mm256_sub_epi16(_mm256_avg_epu16(pLo, qLo), _mm256_and_si256(_mm256_xor_si256(pLo, qLo), one)), 7),
            low8);
        const __m256i hi = _mm256_and_si256(
            _mm256_srli_epi16(
                _mm256_sub_epi16(_mm256_avg_epu16(pHi, qHi), _mm256_and_si256(_mm256_xor_si256(pHi, qHi), one)), 7),
            low8);
        __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb);
        if (!opaqueShortcut)
        {
            // Source pixels of alpha 0 keep the destination word whole.
            const __m256i leave = _mm256_cmpeq_epi32(alpha, zero);
            out = _mm256_blendv_epi8(out, d, leave);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}

} // namespace Kest::SurfaceDetail
#endif
