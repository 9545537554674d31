#pragma once
// The kernels' row loops. Each has a plain loop that is the one-pixel formula (surface_pixels_local.hpp), and an
// SSE2 body for the standard layouts that gives the same bits; the blended stretches and the tinted rows at 32
// bits also have copies in AVX2's registers (surface_rows_avx2.cpp), which run where gBlendRowsAvx2 and
// gTintedRowsAvx2 say the kernels' instruction set reaches it.

#include "framework/display/surface_kernels.hpp"
#include "framework/display/surface_kernels_local.hpp"
#include "framework/display/surface_pixels_local.hpp"

#include <cstdint>

#if KEST_SURFACE_SSE2
#include <emmintrin.h>
#endif

namespace Kest::SurfaceDetail
{

#if KEST_SURFACE_SSE2
// OverStretch32's vector body in 256-bit registers, eight pixels a round, lane for lane OverRow32's arithmetic.
// Returns how many pixels it drew, a multiple of eight.
__attribute__((target("avx2"))) int OverStretch32Avx2(std::uint32_t* dst, const std::uint32_t* native, int n);
// TintedRow32's vector body in 256-bit registers, eight pixels a round, lane for lane the SSE2 body's
// arithmetic (each 128-bit half is one SSE2 round). Returns how many pixels it drew, a multiple of eight.
__attribute__((target("avx2"))) int TintedRow32Avx2(std::uint32_t* dst, const std::uint32_t* native, int n,
                                                    const Tint& tint, bool opaqueShortcut);

// The low 16 bits of eight words.
inline __m128i Low16(__m128i a, __m128i b)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// The alpha bytes of eight words, one a 16-bit lane.
inline __m128i Alpha16(__m128i a, __m128i b)
{
    return _mm_packs_epi32(_mm_srli_epi32(a, 24), _mm_srli_epi32(b, 24));
}

// Standard 16-bit field positions: red shift (11 or 10) and the green field's width mask.
template <int Layout16> struct Fields16
{
    static constexpr int kRedShift = Layout16 == 565 ? 11 : 10;
    static constexpr int kGreenMax = Layout16 == 565 ? 0x3F : 0x1F;
};

// Each standard field of eight 16-bit pixels becomes ((field x weight + add) >> Down) & maximum, with
// addRB for red and blue and addG for green. Every product fits a 16-bit lane (fields of at most 6 bits,
// weights of at most 256).
template <int Layout16, int Down> inline __m128i ScaleFields16(__m128i d, __m128i w, __m128i addRB, __m128i addG)
{
    using F = Fields16<Layout16>;
    const __m128i five = _mm_set1_epi16(0x1F);
    const __m128i r = _mm_and_si128(_mm_srli_epi16(d, F::kRedShift), five);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(F::kGreenMax));
    const __m128i b = _mm_and_si128(d, five);
    const __m128i rs = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r, w), addRB), Down), five);
    const __m128i gs =
        _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g, w), addG), Down), _mm_set1_epi16(F::kGreenMax));
    const __m128i bs = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b, w), addRB), Down), five);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(rs, F::kRedShift), _mm_slli_epi16(gs, 5)), bs);
}
#endif

inline void CopyRow16(std::uint16_t* dst, const std::uint32_t* native, int n)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    for (; i + 8 <= n; i += 8)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Low16(a, b));
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<std::uint16_t>(native[i]);
}

template <int Spread16> inline void OverRowSpread(std::uint16_t* dst, const std::uint32_t* native, int n)
{
    constexpr std::uint32_t kMask = Spread16 == 565 ? kSpreadMask565 : kSpreadMask555;
    int i = 0;
#if KEST_SURFACE_SSE2
    // The spread product keeps the three fields apart (each field x weight <= 32 stays below the next
    // field), so scaling field by field gives its bits.
    const __m128i k256 = _mm_set1_epi16(256);
    for (; i + 8 <= n; i += 8)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i + 4));
        const __m128i w = _mm_srli_epi16(_mm_sub_epi16(k256, Alpha16(a, b)), 3);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i scaled = ScaleFields16<Spread16, 5>(d, w, _mm_setzero_si128(), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(Low16(a, b), scaled));
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<std::uint16_t>(OverSpread(dst[i], native[i], kMask));
}

inline void OverRow32(std::uint32_t* dst, const std::uint32_t* native, int n)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    // Red and blue, then green, are scaled in one product each; lane by lane the same sums come out.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi32(256);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i k = _mm_sub_epi32(k256, _mm_srli_epi32(s, 24));
        const __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(kk, kk)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(kk, kk)), 8);
        const __m128i scaled = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(s, scaled));
    }
#endif
    for (; i < n; ++i)
        dst[i] = Over32(dst[i], native[i]);
}

// The over of a stretch of pixels none of which is transparent, opaque and partial ones mixed: Over32 of an
// opaque pixel keeps nothing of the destination (256 - 255 scales each byte to 0), so it is the word itself,
// and a block of opaque pixels is stored without reading the destination.
inline void OverStretch32(std::uint32_t* dst, const std::uint32_t* native, int n)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    if (gBlendRowsAvx2)
        i = OverStretch32Avx2(dst, native, n);
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi32(256);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xFFFF)
        {
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i k = _mm_sub_epi32(k256, _mm_srli_epi32(s, 24));
        const __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(kk, kk)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(kk, kk)), 8);
        _mm_storeu_si128(out, _mm_add_epi32(s, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb)));
    }
#endif
    for (; i < n; ++i)
        dst[i] = (native[i] >> 24) == 255 ? native[i] : Over32(dst[i], native[i]);
}

#if KEST_SURFACE_SSE2
// The saturating add of the standard fields of eight 16-bit pixels d and s. Each field moved to the top of
// its lane: an unsigned saturating add there is min(sum, maximum), which is what the display's tables hold.
template <int Standard16> inline __m128i AddFields16(__m128i d, __m128i s)
{
    constexpr int kRedUp = Standard16 == 565 ? 0 : 1;
    constexpr int kGreenUp = Standard16 == 565 ? 5 : 6;
    const __m128i redTop = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i greenTop = _mm_set1_epi16(static_cast<short>(Standard16 == 565 ? 0xFC00 : 0xF800));
    const __m128i r = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(d, kRedUp), redTop),
                                                   _mm_and_si128(_mm_slli_epi16(s, kRedUp), redTop)),
                                    redTop);
    const __m128i g = _mm_and_si128(_mm_adds_epu16(_mm_and_si128(_mm_slli_epi16(d, kGreenUp), greenTop),
                                                   _mm_and_si128(_mm_slli_epi16(s, kGreenUp), greenTop)),
                                    greenTop);
    const __m128i bl = _mm_adds_epu16(_mm_slli_epi16(d, 11), _mm_slli_epi16(s, 11));
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, kRedUp), _mm_srli_epi16(g, kGreenUp)), _mm_srli_epi16(bl, 11));
}
#endif

template <int Standard16>
inline void AddRowStandard16(std::uint16_t* dst, const std::uint32_t* native, int n, const AddTables& tables)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    for (; i + 8 <= n; i += 8)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i + 4));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), AddFields16<Standard16>(d, Low16(a, b)));
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<std::uint16_t>(AddWhite(dst[i], native[i], tables));
}

inline void AddRowStandard32(std::uint32_t* dst, const std::uint32_t* native, int n, const AddTables& tables)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(_mm_adds_epu8(d, s), rgb));
    }
#endif
    for (; i < n; ++i)
        dst[i] = AddWhite(dst[i], native[i], tables);
}

// The tinted additive row at standard 32 bits (AddTinted): each channel plus tint x channel / 256, which
// fits 16-bit lanes (at most 255 x 255), added with saturation; the byte above the colour is 0.
inline void AddTintedRow32(std::uint32_t* dst, const std::uint32_t* native, int n, const AddTables& tables,
                           const Tint& tint)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const auto r = static_cast<short>(tint.t[0]), g = static_cast<short>(tint.t[1]), b = static_cast<short>(tint.t[2]);
    const __m128i t16 = _mm_set_epi16(0, r, g, b, 0, r, g, b);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), t16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), t16), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_and_si128(_mm_adds_epu8(d, _mm_packus_epi16(lo, hi)), rgb));
    }
#endif
    for (; i < n; ++i)
        dst[i] = AddTinted(dst[i], native[i], tables, tint);
}

// The tinted row at standard 32 bits. opaqueShortcut: the blended runs' TintedMasks, for pixels that are
// never transparent; otherwise the nearest stretch's TintedOtherMasks, pixels of alpha 0 left.
inline void TintedRow32(std::uint32_t* dst, const std::uint32_t* native, int n, const Tint& tint,
                        const std::uint32_t* m, bool opaqueShortcut)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    // Per channel p = N x t and q = D x keep each fit 16 bits, their sum may not. An opaque pixel under an
    // opaque tint keeps nothing of D.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low8 = _mm_set1_epi16(0xFF);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i t16 =
        _mm_set_epi16(0, static_cast<short>(tint.t[0]), static_cast<short>(tint.t[1]), static_cast<short>(tint.t[2]), 0,
                      static_cast<short>(tint.t[0]), static_cast<short>(tint.t[1]), static_cast<short>(tint.t[2]));
    const __m128i a32 = _mm_set1_epi32(tint.a);
    const __m128i c256 = _mm_set1_epi32(256);
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const bool opaqueTint = opaqueShortcut && tint.a == 255;
    if (gTintedRowsAvx2)
        i = TintedRow32Avx2(dst, native, n, tint, opaqueShortcut);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(native + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i weighted =
            _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(alpha, a32), _mm_set1_epi16(static_cast<short>(0x8081))), 7);
        __m128i keep = _mm_sub_epi32(c256, weighted);
        if (opaqueTint)
            keep = _mm_andnot_si128(_mm_cmpeq_epi32(alpha, c255), keep);
        const __m128i kk = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
        auto half = [&](__m128i s16, __m128i d16, __m128i k16)
        {
            // (p + q) >> 8 = floor((p + q) / 2) >> 7, the halved sum being the rounded-up average less the
            // carry it rounded up by.
            const __m128i p = _mm_mullo_epi16(s16, t16);
            const __m128i q = _mm_mullo_epi16(d16, k16);
            const __m128i halved = _mm_sub_epi16(_mm_avg_epu16(p, q), _mm_and_si128(_mm_xor_si128(p, q), one));
            return _mm_and_si128(_mm_srli_epi16(halved, 7), low8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(kk, kk));
        const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(kk, kk));
        __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
        if (!opaqueShortcut) // the stretch's samples may be transparent; the runs' never are
        {
            const __m128i leave = _mm_cmpeq_epi32(alpha, zero);
            out = _mm_or_si128(_mm_and_si128(leave, d), _mm_andnot_si128(leave, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < n; ++i)
        if ((native[i] >> 24) != 0)
            dst[i] =
                opaqueShortcut ? TintedMasks(dst[i], native[i], tint, m) : TintedOtherMasks(dst[i], native[i], tint, m);
}

#if KEST_SURFACE_SSE2
// Words i to i + 3 of a row given by a function of the index (the nearest stretch's samples).
template <typename Sample> inline __m128i Gather4(Sample sample, int i)
{
    return _mm_set_epi32(static_cast<int>(sample(i + 3)), static_cast<int>(sample(i + 2)),
                         static_cast<int>(sample(i + 1)), static_cast<int>(sample(i)));
}
#endif

// The over row of other layouts (OverMasks) at the standard layouts, for the nearest stretch (sample(i) is
// the i-th word): pixels of
// alpha 0 are left, opaque ones stored as they are.
template <int Standard16, typename Sample> inline void OverMasksRow16(std::uint16_t* dst, Sample native, int n)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
    {
        const __m128i a = Gather4(native, i);
        const __m128i b = Gather4(native, i + 4);
        const __m128i alpha = Alpha16(a, b);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i scaled = ScaleFields16<Standard16, 8>(d, _mm_sub_epi16(k256, alpha), zero, zero);
        const __m128i out = _mm_add_epi16(Low16(a, b), scaled);
        const __m128i leave = _mm_cmpeq_epi16(alpha, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_and_si128(leave, d), _mm_andnot_si128(leave, out)));
    }
#endif
    static constexpr std::uint32_t kMasks[3] = {Standard16 == 565 ? 0xF800u : 0x7C00u,
                                                Standard16 == 565 ? 0x7E0u : 0x3E0u, 0x1Fu};
    for (; i < n; ++i)
        if (const std::uint32_t v = native(i); (v >> 24) != 0)
            dst[i] = static_cast<std::uint16_t>(OverMasks(dst[i], v, kMasks));
}

template <typename Sample> inline void OverMasksRow32(std::uint32_t* dst, Sample native, int n)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    // At the standard masks the three channel products are the red-and-blue and green products of Over32.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = _mm_set1_epi32(256);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Gather4(native, i);
        const __m128i top = _mm_and_si128(s, opaque);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(top, opaque)) == 0xFFFF)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i k = _mm_sub_epi32(k256, _mm_srli_epi32(s, 24));
        const __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(kk, kk)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(kk, kk)), 8);
        const __m128i out = _mm_add_epi32(s, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
        const __m128i leave = _mm_cmpeq_epi32(top, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_and_si128(leave, d), _mm_andnot_si128(leave, out)));
    }
#endif
    for (; i < n; ++i)
        if (const std::uint32_t v = native(i); (v >> 24) != 0)
            dst[i] = Over32(dst[i], v);
}

} // namespace Kest::SurfaceDetail
