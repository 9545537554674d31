#include "framework/graphics/blend_kernels.hpp"

#include "engine/matrix.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// SSE2 is part of every x86-64 target, so no build flag is needed; elsewhere the plain loops run alone.
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define KEST_BLEND_SSE2 1
#endif

namespace Kest
{

namespace
{

constexpr std::array<std::uint8_t, 512> MakeSaturationTable()
{
    std::array<std::uint8_t, 512> table{};
    for (int i = 0; i < 512; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 256 ? i : 255);
    return table;
}

} // namespace

constinit const std::array<std::uint8_t, 512> kSaturationTable = MakeSaturationTable();

namespace
{

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

inline int Red(std::uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int Green(std::uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int Blue(std::uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}
inline int Alpha(std::uint32_t p)
{
    return static_cast<int>(p >> 24);
}

inline std::uint32_t Pack(int a, int r, int g, int b)
{
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// The colour as a pixel, each component reduced to its byte.
inline std::uint32_t PackColor(const Color& c)
{
    return Pack(c.mAlpha & 0xFF, c.mRed & 0xFF, c.mGreen & 0xFF, c.mBlue & 0xFF);
}

inline bool IsWhite(const Color& c)
{
    return PackColor(c) == kWhite;
}

// Combined alpha A and colour weight f of the over blends, for weight a >= 1 onto destination alpha dA.
// A >= a >= 1, so f stays within 0..255.
inline void OverWeights(int dA, int a, int& outA, int& outF)
{
    outA = dA + (255 - dA) * a / 255;
    outF = a * 255 / outA;
}

// Line end points are kept within this distance of the origin so that every step fits 64-bit arithmetic
// and no walk is longer than needed; real lines are clipped long before.
constexpr double kLineCoordLimit = 1 << 28;

inline double ClampLineCoord(double v)
{
    return std::clamp(v, -kLineCoordLimit, kLineCoordLimit);
}

// Cuts a w x h block copied from (sx, sy) in the source to (dx, dy) in the destination so that both lie
// inside their images. false when nothing remains or a size is negative. (The blits refuse a source
// rectangle that starts outside the source before they get here; what reaches past its far edges is cut.)
bool ClampBlit(int& dx, int& dy, int& sx, int& sy, int& w, int& h, int dstW, int dstH, int srcW, int srcH)
{
    if (w <= 0 || h <= 0)
        return false;
    std::int64_t ldx = dx, ldy = dy, lsx = sx, lsy = sy, lw = w, lh = h;
    auto cutLow = [](std::int64_t& a, std::int64_t& b, std::int64_t& size)
    {
        // Moves both starts right until a >= 0.
        if (a < 0)
        {
            b -= a;
            size += a;
            a = 0;
        }
    };
    cutLow(lsx, ldx, lw);
    cutLow(ldx, lsx, lw);
    cutLow(lsy, ldy, lh);
    cutLow(ldy, lsy, lh);
    lw = std::min({lw, std::int64_t{srcW} - lsx, std::int64_t{dstW} - ldx});
    lh = std::min({lh, std::int64_t{srcH} - lsy, std::int64_t{dstH} - ldy});
    if (lw <= 0 || lh <= 0)
        return false;
    dx = static_cast<int>(ldx);
    dy = static_cast<int>(ldy);
    sx = static_cast<int>(lsx);
    sy = static_cast<int>(lsy);
    w = static_cast<int>(lw);
    h = static_cast<int>(lh);
    return true;
}

bool TargetValid(const PixelTarget& t)
{
    return t.bits != nullptr && t.width > 0 && t.height > 0 && t.pitch >= t.width;
}

// The rectangle cut to the target; false when empty.
bool ClampToTarget(const Rect& rect, const PixelTarget& t, Rect& out)
{
    if (!TargetValid(t))
        return false;
    out = rect.Intersection(Rect(0, 0, t.width, t.height));
    return out.mWidth > 0 && out.mHeight > 0;
}

// Source rows in the 32-bit form as the row kernels take them: the bits themselves, or a palette-form row
// expanded into a buffer owned by this object.
class SourceRows
{
public:
    SourceRows(const PixelSource& source, int x, int width) : mSource(source), mX(x), mWidth(width)
    {
        if (!source.bits)
            mRow.resize(static_cast<std::size_t>(width));
    }
    const std::uint32_t* Row(int y)
    {
        if (mSource.bits)
            return mSource.bits + static_cast<std::ptrdiff_t>(y) * mSource.pitch + mX;
        const std::uint8_t* indices = mSource.indices + static_cast<std::ptrdiff_t>(y) * mSource.pitch + mX;
        for (int i = 0; i < mWidth; ++i)
            mRow[static_cast<std::size_t>(i)] = mSource.palette[indices[i]];
        return mRow.data();
    }

private:
    const PixelSource& mSource;
    int mX;
    int mWidth;
    std::vector<std::uint32_t> mRow;
};

#if KEST_BLEND_SSE2

// Per 16-bit lane t <= 65535: t / 255, exact.
inline __m128i Div255Epu16(__m128i t)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Per 16-bit lane: (x * y) >> 8 for products whose result fits 16 bits.
inline __m128i MulShr8Epu16(__m128i x, __m128i y)
{
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(x, y), 8), _mm_srli_epi16(_mm_mullo_epi16(x, y), 8));
}

// A per-pixel value (32-bit lanes, below 65536) spread over the four 16-bit channel lanes of pixels 0-1
// (lo) and 2-3 (hi).
inline void SpreadLanes(__m128i v, __m128i& lo, __m128i& hi)
{
    const __m128i both = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    lo = _mm_unpacklo_epi32(both, both);
    hi = _mm_unpackhi_epi32(both, both);
}

inline __m128i SelectBits(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

inline __m128i BlueLanes()
{
    return _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
}
inline __m128i GreenLanes()
{
    return _mm_set_epi16(0, 0, -1, 0, 0, 0, -1, 0);
}
inline __m128i AlphaByte()
{
    return _mm_set1_epi32(static_cast<int>(0xFF000000u));
}

// Over weights for four pixels: A and f (32-bit lanes) from weights a and destination d. A weight of 0
// gives f = 0 and A = dA, which leaves the pixel as it was.
inline void OverWeights4(__m128i d, __m128i a, __m128i& outA, __m128i& outF)
{
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i dA = _mm_srli_epi32(d, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(dA, c255)) == 0xFFFF)
    {
        // Opaque destination: A = 255 and f = a.
        outA = c255;
        outF = a;
        return;
    }
    const __m128i t = _mm_mullo_epi16(_mm_sub_epi32(c255, dA), a);
    outA = _mm_add_epi32(dA, Div255Epu16(t));
    // a x 255 / A: both exact in float and the quotient is at most 255, so rounding cannot reach the next
    // integer before truncation.
    const __m128 num = _mm_cvtepi32_ps(_mm_mullo_epi16(a, c255));
    const __m128 den = _mm_cvtepi32_ps(_mm_max_epi16(outA, _mm_set1_epi32(1)));
    outF = _mm_cvttps_epi32(_mm_div_ps(num, den));
}

// Channel mix (s x f + d x (256 - f)) / 256 of four pixels, blue as the split sum when BlueSplit; fLo and
// fHi hold each pixel's weight in its four 16-bit lanes. The alpha byte of the result is undefined.
template <bool BlueSplit> inline __m128i MixChannels16(__m128i d, __m128i s, __m128i fLo, __m128i fHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    auto half = [&](__m128i s16, __m128i d16, __m128i f16)
    {
        const __m128i sf = _mm_mullo_epi16(s16, f16);
        const __m128i dk = _mm_mullo_epi16(d16, _mm_sub_epi16(c256, f16));
        const __m128i whole = _mm_srli_epi16(_mm_add_epi16(sf, dk), 8);
        if constexpr (BlueSplit)
        {
            const __m128i split = _mm_add_epi16(_mm_srli_epi16(sf, 8), _mm_srli_epi16(dk, 8));
            return SelectBits(BlueLanes(), split, whole);
        }
        return whole;
    };
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), fLo);
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), fHi);
    return _mm_packus_epi16(lo, hi);
}

// The same with one weight a pixel in 32-bit lanes.
template <bool BlueSplit> inline __m128i MixChannels(__m128i d, __m128i s, __m128i f)
{
    __m128i fLo, fHi;
    SpreadLanes(f, fLo, fHi);
    return MixChannels16<BlueSplit>(d, s, fLo, fHi);
}

// Each pixel's alpha over its four 16-bit lanes, from pixels unpacked to 16 bits.
inline __m128i AlphaLanes(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

inline __m128i WithAlpha(__m128i pixels, __m128i alpha32)
{
    return _mm_or_si128(_mm_andnot_si128(AlphaByte(), pixels), _mm_slli_epi32(alpha32, 24));
}

template <bool BlueSplit> inline __m128i Over4(__m128i d, __m128i s, __m128i a)
{
    __m128i A, f;
    OverWeights4(d, a, A, f);
    return WithAlpha(MixChannels<BlueSplit>(d, s, f), A);
}

// Over, blue split, of opaque s onto opaque d: A = 255 and f = 255, so red and green are
// (255 s + d) / 256 = s - (d < s ? 1 : 0) and blue is 255 s / 256 = s - (s > 0 ? 1 : 0); alpha 255.
inline bool BothOpaque4(__m128i d, __m128i s)
{
    const __m128i alphaByte = AlphaByte();
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(_mm_and_si128(d, s), alphaByte), alphaByte)) & 0x8888) ==
           0x8888;
}

inline __m128i OpaqueOverOpaque4(__m128i d, __m128i s)
{
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i notAbove = _mm_cmpeq_epi8(_mm_min_epu8(s, d), s); // s <= d, byte by byte
    const __m128i redGreen = _mm_sub_epi8(s, _mm_andnot_si128(notAbove, ones));
    const __m128i blue = _mm_subs_epu8(s, ones);
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(blue, _mm_set1_epi32(0xFF)), _mm_and_si128(redGreen, _mm_set1_epi32(0x00FFFF00))),
        AlphaByte());
}

inline bool AllZero(__m128i v)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
}

inline __m128i Load4(const std::uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(std::uint32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The four 16-bit channel sums in the low half of v, to an accumulator slot.
inline void StoreSlot(std::uint16_t* slot, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(slot), v);
}

// m = sA x cA / 255 of four source pixels.
inline __m128i TintWeight4(__m128i s, int cA)
{
    const __m128i sA = _mm_srli_epi32(s, 24);
    return Div255Epu16(_mm_mullo_epi16(sA, _mm_set1_epi32(cA)));
}

#endif // KEST_BLEND_SSE2

} // namespace

// ---- One-pixel formulas.

std::uint32_t BlendOverBlueSplit(std::uint32_t d, std::uint32_t s, int a)
{
    if (a <= 0)
        return d;
    a = std::min(a, 255);
    int A, f;
    OverWeights(Alpha(d), a, A, f);
    const int k = 256 - f;
    return Pack(A, (Red(s) * f + Red(d) * k) / 256, (Green(s) * f + Green(d) * k) / 256,
                Blue(s) * f / 256 + Blue(d) * k / 256);
}

std::uint32_t BlendOverSingle(std::uint32_t d, std::uint32_t s, int a)
{
    if (a <= 0)
        return d;
    a = std::min(a, 255);
    int A, f;
    OverWeights(Alpha(d), a, A, f);
    const int k = 256 - f;
    return Pack(A, (Red(s) * f + Red(d) * k) / 256, (Green(s) * f + Green(d) * k) / 256,
                (Blue(s) * f + Blue(d) * k) / 256);
}

std::uint32_t BlendOntoOpaque(std::uint32_t d, std::uint32_t s)
{
    const int sA = Alpha(s);
    const int k = 256 - sA;
    return Pack(255, (Red(s) * sA + Red(d) * k) / 256, (Green(s) * sA + Green(d) * k) / 256,
                Blue(s) * sA / 256 + Blue(d) * k / 256);
}

std::uint32_t BlendTintedGrey(std::uint32_t d, std::uint32_t s, const Color& c)
{
    const int cR = c.mRed & 0xFF;
    const int m = Alpha(s) * (c.mAlpha & 0xFF) / 255;
    if (m == 0)
        return d;
    int A, f;
    OverWeights(Alpha(d), m, A, f);
    const int k = 256 - f;
    const int tR = Red(s) * cR / 256;
    const int tB = Blue(s) * cR / 256;
    return Pack(A, (tR * f + Red(d) * k) / 256, (Green(s) * f * cR / 256 + Green(d) * k) / 256,
                tB * f / 256 + Blue(d) * k / 256);
}

std::uint32_t BlendTinted(std::uint32_t d, std::uint32_t s, const Color& c)
{
    const int cR = c.mRed & 0xFF, cG = c.mGreen & 0xFF, cB = c.mBlue & 0xFF;
    const int m = Alpha(s) * (c.mAlpha & 0xFF) / 255;
    if (m == 0)
        return d;
    int A, f;
    OverWeights(Alpha(d), m, A, f);
    const int k = 256 - f;
    return Pack(A, (Red(s) * f * cR + Red(d) * k * 256) / 65536, (Green(s) * cG * f / 256 + Green(d) * k) / 256,
                Blue(s) * f * cB / 65536 + Blue(d) * k / 256);
}

std::uint32_t BlendSmooth(std::uint32_t d, std::uint32_t sample)
{
    const int m = Alpha(sample);
    if (m == 0)
        return d;
    const int dA = Alpha(d);
    const int A = dA + (255 - dA) * m / 255;
    const int k = 256 - m;
    return Pack(A, m * Red(sample) / 256 + Red(d) * k / 256, m * Green(sample) / 256 + Green(d) * k / 256,
                m * Blue(sample) / 256 + Blue(d) * k / 256);
}

std::uint32_t BlendAdditive(std::uint32_t d, std::uint32_t s, bool sourceHasAlpha, const Color& c)
{
    const int sA = Alpha(s);
    int add[3] = {Red(s), Green(s), Blue(s)};
    if (IsWhite(c))
    {
        if (sourceHasAlpha)
            for (int& v : add)
                v = v * sA / 256;
    }
    else
    {
        const int cA = c.mAlpha & 0xFF;
        const int t[3] = {cA * (c.mRed & 0xFF) / 255, cA * (c.mGreen & 0xFF) / 255, cA * (c.mBlue & 0xFF) / 255};
        if (sourceHasAlpha)
        {
            add[0] = add[0] * t[0] * sA / 65536;
            add[1] = add[1] * t[1] * sA / 65536;
            add[2] = (add[2] * t[2] / 256) * sA / 256;
        }
        else
        {
            for (int i = 0; i < 3; ++i)
                add[i] = add[i] * t[i] / 256;
        }
    }
    return Pack(Alpha(d), kSaturationTable[Red(d) + add[0]], kSaturationTable[Green(d) + add[1]],
                kSaturationTable[Blue(d) + add[2]]);
}

std::uint32_t BlendLine(std::uint32_t d, const Color& c)
{
    const int a = c.mAlpha & 0xFF;
    const int col[3] = {c.mRed & 0xFF, c.mGreen & 0xFF, c.mBlue & 0xFF};
    const int dc[3] = {Red(d), Green(d), Blue(d)};
    int out[3];
    for (int i = 0; i < 3; ++i)
    {
        if (a == 255)
            out[i] = (255 * col[i] + 127) / 256;
        else
            out[i] = ((a * col[i] + 128) / 256 * 255 + 127) / 256 + (dc[i] * (256 - a) + 127) / 256;
    }
    return Pack(255, out[0], out[1], out[2]);
}

std::uint32_t BlendAdditiveLine(std::uint32_t d, const Color& c)
{
    const int a = c.mAlpha & 0xFF;
    return Pack(255, kSaturationTable[Red(d) + (c.mRed & 0xFF) * a / 255],
                kSaturationTable[Green(d) + (c.mGreen & 0xFF) * a / 255],
                kSaturationTable[Blue(d) + (c.mBlue & 0xFF) * a / 255]);
}

// ---- Row kernels.

namespace
{

// Source words of a row: in order, or picked by column (the nearest stretch's samples).
struct RowWords
{
    const std::uint32_t* words;
    [[nodiscard]] std::uint32_t Word(int i) const { return words[i]; }
#if KEST_BLEND_SSE2
    [[nodiscard]] __m128i Four(int i) const
    {
        return Load4(words + i);
    }
#endif
};

struct PickedWords
{
    const std::uint32_t* words;
    const int* columns;
    [[nodiscard]] std::uint32_t Word(int i) const { return words[columns[i]]; }
#if KEST_BLEND_SSE2
    [[nodiscard]] __m128i Four(int i) const
    {
        return _mm_set_epi32(static_cast<int>(Word(i + 3)), static_cast<int>(Word(i + 2)),
                             static_cast<int>(Word(i + 1)), static_cast<int>(Word(i)));
    }
#endif
};

template <typename Words> void OverRowOf(std::uint32_t* dst, const Words& src, int n)
{
    int i = 0;
#if KEST_BLEND_SSE2
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = src.Four(i);
        const __m128i a = _mm_srli_epi32(s, 24);
        if (AllZero(a))
            continue;
        const __m128i d = Load4(dst + i);
        Store4(dst + i, BothOpaque4(d, s) ? OpaqueOverOpaque4(d, s) : Over4<true>(d, s, a));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendOverBlueSplit(dst[i], src.Word(i), Alpha(src.Word(i)));
}

} // namespace

void OverRow(std::uint32_t* dst, const std::uint32_t* src, int n)
{
    OverRowOf(dst, RowWords{src}, n);
}

void OntoOpaqueRow(std::uint32_t* dst, const std::uint32_t* src, int n)
{
    int i = 0;
#if KEST_BLEND_SSE2
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Load4(src + i);
        const __m128i zero = _mm_setzero_si128();
        const __m128i mixed = MixChannels16<true>(Load4(dst + i), s, AlphaLanes(_mm_unpacklo_epi8(s, zero)),
                                                  AlphaLanes(_mm_unpackhi_epi8(s, zero)));
        Store4(dst + i, _mm_or_si128(mixed, AlphaByte()));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendOntoOpaque(dst[i], src[i]);
}

void OpaqueDestinationRow(std::uint32_t* dst, const std::uint32_t* src, int n)
{
    int i = 0;
#if KEST_BLEND_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaByte = AlphaByte();
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Load4(src + i);
        const __m128i alpha = _mm_and_si128(s, alphaByte);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue;
        const __m128i opaque = _mm_cmpeq_epi32(alpha, alphaByte);
        const __m128i d = Load4(dst + i);
        __m128i out = s;
        if (_mm_movemask_epi8(opaque) != 0xFFFF)
        {
            const __m128i mixed = _mm_or_si128(MixChannels16<true>(d, s, AlphaLanes(_mm_unpacklo_epi8(s, zero)),
                                                                   AlphaLanes(_mm_unpackhi_epi8(s, zero))),
                                               alphaByte);
            out = SelectBits(opaque, s, SelectBits(clear, d, mixed));
        }
        Store4(dst + i, out);
    }
#endif
    for (; i < n; ++i)
    {
        const int a = Alpha(src[i]);
        if (a == 255)
            dst[i] = src[i];
        else if (a != 0)
            dst[i] = BlendOntoOpaque(dst[i], src[i]);
    }
}

void CoverageInkRow(std::uint32_t* dst, const std::uint8_t* coverage, int n, std::uint32_t rgb)
{
    rgb &= 0xFFFFFFu;
    int i = 0;
#if KEST_BLEND_SSE2
    // The ink's colour c is the same for every pixel, so with the weight k each channel of BlendOntoOpaque is
    // H + (L + d x (256 - k)) / 256 where c x k = H x 256 + L, L dropped for blue (its split sum). A
    // coverage of 0 gives d back; one of 255 stores the ink pixel instead.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(rgb)), zero);
    const __m128i lowLanes = _mm_set_epi16(0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0);
    const __m128i alphaByte = AlphaByte();
    const __m128i inkRgb = _mm_set1_epi32(static_cast<int>(rgb));
    auto half = [&](__m128i d16, __m128i k16)
    {
        const __m128i ck = _mm_mullo_epi16(colour, k16);
        const __m128i low = _mm_and_si128(ck, lowLanes);
        const __m128i dk = _mm_mullo_epi16(d16, _mm_sub_epi16(c256, k16));
        return _mm_add_epi16(_mm_srli_epi16(ck, 8), _mm_srli_epi16(_mm_add_epi16(low, dk), 8));
    };
    for (; i + 4 <= n; i += 4)
    {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        if (four == 0)
            continue;
        const __m128i k8 = _mm_cvtsi32_si128(static_cast<int>(four));
        const __m128i alpha = _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, k8)); // k << 24 per pixel
        const __m128i ink = _mm_or_si128(alpha, inkRgb);
        const __m128i full = _mm_cmpeq_epi32(alpha, alphaByte);
        __m128i out = ink;
        if (_mm_movemask_epi8(full) != 0xFFFF)
        {
            const __m128i pairs = _mm_unpacklo_epi16(_mm_unpacklo_epi8(k8, zero), _mm_unpacklo_epi8(k8, zero));
            const __m128i d = Load4(dst + i);
            const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs)),
                                                   half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs)));
            out = SelectBits(full, ink, _mm_or_si128(mixed, alphaByte));
        }
        Store4(dst + i, out);
    }
#endif
    for (; i < n; ++i)
    {
        const std::uint32_t k = coverage[i];
        if (k == 255)
            dst[i] = 0xFF000000u | rgb;
        else if (k != 0)
            dst[i] = BlendOntoOpaque(dst[i], k << 24 | rgb);
    }
}

#if KEST_BLEND_SSE2
// The four-pixel loop shared by the tinted blends: tint weight, over weights, then half(s, d, f) on the
// low and high two pixels. Returns how many pixels it did; the caller finishes the tail with its formula.
template <typename Half> int TintedOverRows4(std::uint32_t* dst, const std::uint32_t* src, int n, int cA, Half half)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Load4(src + i);
        const __m128i m = TintWeight4(s, cA);
        if (AllZero(m))
            continue;
        const __m128i d = Load4(dst + i);
        __m128i A, f;
        OverWeights4(d, m, A, f);
        __m128i fLo, fHi;
        SpreadLanes(f, fLo, fHi);
        const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), fLo);
        const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), fHi);
        Store4(dst + i, WithAlpha(_mm_packus_epi16(lo, hi), A));
    }
    return i;
}
#endif

void TintedGreyRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c)
{
    int i = 0;
#if KEST_BLEND_SSE2
    const int cR = c.mRed & 0xFF;
    const int cA = c.mAlpha & 0xFF;
    const __m128i c256 = _mm_set1_epi16(256);
    // Multipliers giving tR = sR x cR / 256, tB likewise and sG unchanged.
    const __m128i tintMul = _mm_set_epi16(0, static_cast<short>(cR), 256, static_cast<short>(cR), 0,
                                          static_cast<short>(cR), 256, static_cast<short>(cR));
    const __m128i cR16 = _mm_set1_epi16(static_cast<short>(cR));
    auto half = [&](__m128i s16, __m128i d16, __m128i f16)
    {
        const __m128i st = _mm_srli_epi16(_mm_mullo_epi16(s16, tintMul), 8);
        const __m128i p = _mm_mullo_epi16(st, f16);
        const __m128i dk = _mm_mullo_epi16(d16, _mm_sub_epi16(c256, f16));
        const __m128i red = _mm_srli_epi16(_mm_add_epi16(p, dk), 8);
        const __m128i blue = _mm_add_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(dk, 8));
        const __m128i green = _mm_srli_epi16(_mm_add_epi16(MulShr8Epu16(p, cR16), dk), 8);
        return SelectBits(BlueLanes(), blue, SelectBits(GreenLanes(), green, red));
    };
    i = TintedOverRows4(dst, src, n, cA, half);
#endif
    for (; i < n; ++i)
        dst[i] = BlendTintedGrey(dst[i], src[i], c);
}

void TintedRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c)
{
    int i = 0;
#if KEST_BLEND_SSE2
    const short cR = static_cast<short>(c.mRed & 0xFF);
    const short cG = static_cast<short>(c.mGreen & 0xFF);
    const short cB = static_cast<short>(c.mBlue & 0xFF);
    const int cA = c.mAlpha & 0xFF;
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i low8 = _mm_set1_epi16(0xFF);
    const __m128i tint = _mm_set_epi16(0, cR, cG, cB, 0, cR, cG, cB);
    auto half = [&](__m128i s16, __m128i d16, __m128i f16)
    {
        const __m128i p = _mm_mullo_epi16(s16, f16);
        const __m128i dk = _mm_mullo_epi16(d16, _mm_sub_epi16(c256, f16));
        const __m128i dkHigh = _mm_srli_epi16(dk, 8);
        // Red: (s f cR + d k 256) / 65536 = (q + d k) / 256 with q = s f cR / 256, summed without overflow.
        const __m128i q = MulShr8Epu16(p, tint);
        const __m128i lowSum = _mm_add_epi16(_mm_and_si128(q, low8), _mm_and_si128(dk, low8));
        const __m128i red = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(q, 8), dkHigh), _mm_srli_epi16(lowSum, 8));
        const __m128i green = _mm_srli_epi16(_mm_add_epi16(MulShr8Epu16(_mm_mullo_epi16(s16, tint), f16), dk), 8);
        const __m128i blue = _mm_add_epi16(_mm_mulhi_epu16(p, tint), dkHigh);
        return SelectBits(BlueLanes(), blue, SelectBits(GreenLanes(), green, red));
    };
    i = TintedOverRows4(dst, src, n, cA, half);
#endif
    for (; i < n; ++i)
        dst[i] = BlendTinted(dst[i], src[i], c);
}

namespace
{

#if KEST_BLEND_SSE2
// Walks a row of n source pixels by their alpha run lengths (from the row's first pixel) in groups of four,
// up to the last whole group: a transparent run is skipped whole, an opaque one goes to opaque(i) a whole
// group at a time, and a partial run, or the last pixels of an opaque one, go to any(i) four at a time on
// into what follows. Returns where the groups end; the caller finishes the tail.
template <typename Opaque, typename Any>
int WalkAlphaRuns(const std::uint32_t* src, int n, const std::uint8_t* runs, Opaque opaque, Any any)
{
    int i = 0;
    while (i + 4 <= n)
    {
        const int alpha = Alpha(src[i]);
        const int run = std::min(std::max(1, static_cast<int>(runs[i])), n - i);
        if (alpha == 0)
        {
            i += run;
            continue;
        }
        int end = i + run;
        if (alpha == 255)
        {
            for (const int whole = i + (run & ~3); i < whole; i += 4)
                opaque(i);
            end = i + ((run & 3) ? 4 : 0);
        }
        for (; i < end && i + 4 <= n; i += 4)
            any(i);
    }
    return i;
}

// Tinted blends of four pixels onto opaque destination pixels.
//
// Onto an opaque pixel A = 255 and f = m. Every channel then comes out as H + (L + d x k) / 256, where
// u x f = H x 65536 + L x 256 + (bits dropped) and u is the channel's tinted source scaled by 256:
//   coloured: u = s x c, so red and green are ((s c f / 256) + d k) / 256 and blue s c f / 65536 + d k / 256
//     (blue keeps no L);
//   grey: red and blue truncate their tint first, u = (s x c / 256) x 256 = s x c with the low byte
//     cleared; green is as coloured.
// L + d x k <= 255 + 255 x 256 fits 16 bits.
class TintOntoOpaque4
{
public:
    explicit TintOntoOpaque4(const Color& c)
    {
        mGrey = (c.mRed & 0xFF) == (c.mGreen & 0xFF) && (c.mGreen & 0xFF) == (c.mBlue & 0xFF);
        const int cR = c.mRed & 0xFF;
        const int cG = mGrey ? cR : c.mGreen & 0xFF;
        const int cB = mGrey ? cR : c.mBlue & 0xFF;
        const int cA = c.mAlpha & 0xFF;
        auto lanes = [](int r, int g, int b)
        {
            return _mm_set_epi16(0, static_cast<short>(r), static_cast<short>(g), static_cast<short>(b), 0,
                                 static_cast<short>(r), static_cast<short>(g), static_cast<short>(b));
        };
        mTint = lanes(cR, cG, cB);
        // An opaque source pixel has f = 255 x cA / 255 = cA; for a coloured tint u x f is then s x (c x cA),
        // with c x cA <= 65025 a 16-bit factor.
        mTintByAlpha = lanes(cR * cA, cG * cA, cB * cA);
        const short rb = mGrey ? static_cast<short>(0xFF00) : -1;
        mKeep = _mm_set_epi16(0, rb, -1, rb, 0, rb, -1, rb);
        mCA16 = _mm_set1_epi16(static_cast<short>(cA));
        mOpaqueK = _mm_sub_epi16(_mm_set1_epi16(256), mCA16);
    }

    // Four source pixels, all opaque.
    [[nodiscard]] __m128i Opaque(__m128i d, __m128i s) const
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i lo, hi;
        if (mGrey)
        {
            lo = Mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), mCA16, mOpaqueK);
            hi = Mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), mCA16, mOpaqueK);
        }
        else
        {
            lo = MixColouredOpaque(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
            hi = MixColouredOpaque(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        }
        return _mm_or_si128(_mm_packus_epi16(lo, hi), AlphaByte());
    }

    // Four source pixels of any alpha; m = 0 leaves the pixel, which the formula gives too.
    [[nodiscard]] __m128i Any(__m128i d, __m128i s) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i sA = _mm_and_si128(s, AlphaByte());
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sA, AlphaByte())) == 0xFFFF)
            return Opaque(d, s);
        return _mm_or_si128(_mm_packus_epi16(Weighted(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                             Weighted(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero))),
                            AlphaByte());
    }

private:
    [[nodiscard]] __m128i Mix(__m128i s16, __m128i d16, __m128i f, __m128i k) const
    {
        const __m128i u = _mm_and_si128(_mm_mullo_epi16(s16, mTint), mKeep);
        const __m128i high = _mm_mulhi_epu16(u, f);
        const __m128i low = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(u, f), 8), LowLanes());
        return _mm_add_epi16(high, _mm_srli_epi16(_mm_add_epi16(low, _mm_mullo_epi16(d16, k)), 8));
    }
    [[nodiscard]] __m128i MixColouredOpaque(__m128i s16, __m128i d16) const
    {
        const __m128i high = _mm_mulhi_epu16(s16, mTintByAlpha);
        const __m128i low = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(s16, mTintByAlpha), 8), LowLanes());
        return _mm_add_epi16(high, _mm_srli_epi16(_mm_add_epi16(low, _mm_mullo_epi16(d16, mOpaqueK)), 8));
    }
    [[nodiscard]] __m128i Weighted(__m128i s16, __m128i d16) const
    {
        const __m128i f = Div255Epu16(_mm_mullo_epi16(AlphaLanes(s16), mCA16));
        return Mix(s16, d16, f, _mm_sub_epi16(_mm_set1_epi16(256), f));
    }
    static __m128i LowLanes() { return _mm_set_epi16(0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0); }

    bool mGrey = false;
    __m128i mTint, mTintByAlpha, mKeep, mCA16, mOpaqueK;
};
#endif

} // namespace

void TintedOntoOpaqueRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c, const std::uint8_t* runs)
{
    const bool grey = (c.mRed & 0xFF) == (c.mGreen & 0xFF) && (c.mGreen & 0xFF) == (c.mBlue & 0xFF);
    int i = 0;
#if KEST_BLEND_SSE2
    const TintOntoOpaque4 tint(c);
    if (runs)
    {
        i = WalkAlphaRuns(
            src, n, runs, [&](int at) { Store4(dst + at, tint.Opaque(Load4(dst + at), Load4(src + at))); },
            [&](int at) { Store4(dst + at, tint.Any(Load4(dst + at), Load4(src + at))); });
    }
    else
    {
        for (; i + 4 <= n; i += 4)
        {
            const __m128i s = Load4(src + i);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, AlphaByte()), _mm_setzero_si128())) != 0xFFFF)
                Store4(dst + i, tint.Any(Load4(dst + i), s));
        }
    }
#else
    (void)runs;
#endif
    for (; i < n; ++i)
        dst[i] = grey ? BlendTintedGrey(dst[i], src[i], c) : BlendTinted(dst[i], src[i], c);
}

namespace
{

// Untinted additive of a source with partial alpha: each channel adds s x sA / 256, which is s - (s > 0 ?
// 1 : 0) for an opaque pixel and nothing for a transparent one. runs (the source's alpha run lengths from
// the row's first pixel, or null) let a transparent stretch be skipped and an opaque one added without
// looking at its alphas.
void AddWeightedRow(std::uint32_t* dst, const std::uint32_t* src, int n, const std::uint8_t* runs)
{
    int i = 0;
#if KEST_BLEND_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaByte = AlphaByte();
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    const __m128i opaqueStep = _mm_set1_epi32(static_cast<int>(0xFF010101u));
    // The weighted sum of four pixels, right for every alpha.
    auto weighted = [&](int at)
    {
        const __m128i s = Load4(src + at);
        const __m128i sLo = _mm_unpacklo_epi8(s, zero);
        const __m128i sHi = _mm_unpackhi_epi8(s, zero);
        const __m128i add = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, AlphaLanes(sLo)), 8),
                                             _mm_srli_epi16(_mm_mullo_epi16(sHi, AlphaLanes(sHi)), 8));
        Store4(dst + at, _mm_adds_epu8(Load4(dst + at), _mm_and_si128(add, colourBytes)));
    };
    if (runs)
    {
        // Subtracting 255 from the alpha byte leaves it adding nothing.
        i = WalkAlphaRuns(
            src, n, runs,
            [&](int at)
            { Store4(dst + at, _mm_adds_epu8(Load4(dst + at), _mm_subs_epu8(Load4(src + at), opaqueStep))); },
            weighted);
    }
    else
    {
        for (; i + 4 <= n; i += 4)
        {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(Load4(src + i), alphaByte), zero)) != 0xFFFF)
                weighted(i);
        }
    }
#endif
    const Color white(255, 255, 255, 255);
    for (; i < n; ++i)
        dst[i] = BlendAdditive(dst[i], src[i], true, white);
}

// Saturating byte adds of the shares. A transparent pixel's share is 0, so every pixel is added: reading
// only the shares and the destination costs less than finding the transparent stretches.
void AddSharesRow(std::uint32_t* dst, const std::uint32_t* shares, int n)
{
    int i = 0;
#if KEST_BLEND_SSE2
    for (; i + 4 <= n; i += 4)
        Store4(dst + i, _mm_adds_epu8(Load4(dst + i), Load4(shares + i)));
#endif
    for (; i < n; ++i)
    {
        const std::uint32_t d = dst[i], add = shares[i];
        dst[i] = Pack(Alpha(d), kSaturationTable[Red(d) + Red(add)], kSaturationTable[Green(d) + Green(add)],
                      kSaturationTable[Blue(d) + Blue(add)]);
    }
}

} // namespace

void AdditiveSharesRow(std::uint32_t* out, const std::uint32_t* src, int n)
{
    std::fill_n(out, std::max(n, 0), 0u);
    AddWeightedRow(out, src, n, nullptr);
}

void AdditiveRow(std::uint32_t* dst, const std::uint32_t* src, int n, bool sourceHasAlpha, const Color& c)
{
    int i = 0;
    if (sourceHasAlpha && IsWhite(c))
    {
        AddWeightedRow(dst, src, n, nullptr);
        return;
    }
#if KEST_BLEND_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    const bool white = IsWhite(c);
    const int cA = c.mAlpha & 0xFF;
    const short tR = static_cast<short>(cA * (c.mRed & 0xFF) / 255);
    const short tG = static_cast<short>(cA * (c.mGreen & 0xFF) / 255);
    const short tB = static_cast<short>(cA * (c.mBlue & 0xFF) / 255);
    const __m128i t16 = _mm_set_epi16(0, tR, tG, tB, 0, tR, tG, tB);
    // Tinted contribution of 8 channels (two pixels) given their source alpha spread over the lanes.
    auto contribution = [&](__m128i s16, __m128i a16)
    {
        const __m128i st = _mm_mullo_epi16(s16, t16);
        const __m128i redGreen = _mm_mulhi_epu16(st, a16);
        const __m128i blue = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(st, 8), a16), 8);
        return SelectBits(BlueLanes(), blue, redGreen);
    };
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Load4(src + i);
        __m128i add;
        if (white && !sourceHasAlpha)
        {
            add = _mm_and_si128(s, colourBytes);
        }
        else if (!sourceHasAlpha)
        {
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), t16), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), t16), 8);
            add = _mm_and_si128(_mm_packus_epi16(lo, hi), colourBytes);
        }
        else
        {
            // Weighted by alpha, a transparent pixel adds nothing.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s, AlphaByte()), zero)) == 0xFFFF)
                continue;
            const __m128i sLo = _mm_unpacklo_epi8(s, zero);
            const __m128i sHi = _mm_unpackhi_epi8(s, zero);
            const __m128i lo = contribution(sLo, AlphaLanes(sLo));
            const __m128i hi = contribution(sHi, AlphaLanes(sHi));
            add = _mm_and_si128(_mm_packus_epi16(lo, hi), colourBytes);
        }
        // Unsigned saturating byte add: the saturation table's entry for each channel sum.
        Store4(dst + i, _mm_adds_epu8(Load4(dst + i), add));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendAdditive(dst[i], src[i], sourceHasAlpha, c);
}

void FillOverRow(std::uint32_t* dst, int n, std::uint32_t colour, int alpha)
{
    if (alpha <= 0)
        return;
    alpha = std::min(alpha, 255);
    int i = 0;
#if KEST_BLEND_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i a = _mm_set1_epi32(alpha);
    // Onto an opaque pixel A = 255 and f = alpha, so s x f = H x 256 + L is the same for every pixel: red
    // and green are H + (L + d x k) / 256, blue H + (d x k) / 256 (its L dropped before the sum).
    const __m128i k16 = _mm_set1_epi16(static_cast<short>(256 - alpha));
    const __m128i sf = _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_set1_epi16(static_cast<short>(alpha)));
    const __m128i sfHigh = _mm_srli_epi16(sf, 8);
    const __m128i sfLow = _mm_andnot_si128(BlueLanes(), _mm_and_si128(sf, _mm_set1_epi16(0xFF)));
    const __m128i alphaByte = AlphaByte();
    for (; i + 4 <= n; i += 4)
    {
        const __m128i d = Load4(dst + i);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(d, alphaByte), alphaByte)) & 0x8888) != 0x8888)
        {
            Store4(dst + i, Over4<true>(d, s, a));
            continue;
        }
        auto half = [&](__m128i d16)
        { return _mm_add_epi16(sfHigh, _mm_srli_epi16(_mm_add_epi16(sfLow, _mm_mullo_epi16(d16, k16)), 8)); };
        const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
        Store4(dst + i, _mm_or_si128(mixed, alphaByte));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendOverBlueSplit(dst[i], colour, alpha);
}

void SmoothRow(std::uint32_t* dst, const std::uint32_t* samples, int n)
{
    int i = 0;
#if KEST_BLEND_SSE2
    // Channel by channel m x C / 256 + d x (256 - m) / 256, each product within 16 bits; the alpha lane
    // takes A = dA + (255 - dA) x m / 255 instead. A sample of alpha 0 leaves its pixel.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i c256 = _mm_set1_epi16(256);
    // An opaque sample (the inside of a stretched sprite) gives 255 x C / 256 + d / 256 = C - (C > 0 ? 1 : 0)
    // and A = 255, whatever the pixel was.
    const __m128i opaqueStep = _mm_set1_epi32(0x00010101);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i s = Load4(samples + i);
        const __m128i m = _mm_srli_epi32(s, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, c255)) == 0xFFFF)
        {
            Store4(dst + i, _mm_subs_epu8(s, opaqueStep));
            continue;
        }
        if (AllZero(m))
            continue;
        const __m128i d = Load4(dst + i);
        const __m128i dA = _mm_srli_epi32(d, 24);
        const __m128i A = _mm_add_epi32(dA, Div255Epu16(_mm_mullo_epi16(_mm_sub_epi32(c255, dA), m)));
        __m128i mLo, mHi;
        SpreadLanes(m, mLo, mHi);
        auto half = [&](__m128i s16, __m128i d16, __m128i m16)
        {
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(m16, s16), 8),
                                 _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(c256, m16)), 8));
        };
        const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), mLo),
                                               half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), mHi));
        const __m128i out = WithAlpha(mixed, A);
        const __m128i leave = _mm_cmpeq_epi32(m, zero);
        Store4(dst + i, _mm_or_si128(_mm_and_si128(leave, d), _mm_andnot_si128(leave, out)));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendSmooth(dst[i], samples[i]);
}

void CoverageRow(std::uint32_t* dst, const std::uint8_t* coverage, int n, const Color& c)
{
    const std::uint32_t colour = PackColor(c);
    const int cA = c.mAlpha & 0xFF;
    int i = 0;
#if KEST_BLEND_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i cA32 = _mm_set1_epi32(cA);
    for (; i + 4 <= n; i += 4)
    {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        const __m128i k = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
        // cA x (k + 1) <= 65280 fits the low 16-bit lane.
        const __m128i a = _mm_srli_epi32(_mm_mullo_epi16(_mm_add_epi32(k, one), cA32), 8);
        if (AllZero(a))
            continue;
        Store4(dst + i, Over4<false>(Load4(dst + i), s, a));
    }
#endif
    for (; i < n; ++i)
        dst[i] = BlendOverSingle(dst[i], colour, cA * (coverage[i] + 1) / 256);
}

// ---- Fills and blits.

namespace
{

#if KEST_BLEND_SSE2
// The stores of a row of n >= one register of pixels: the first register stored where the row starts, then
// whole registers from the first aligned address on (a store that straddles two cache lines costs about two),
// the last one ending where the row ends. The first and last may overlap the middle ones; all write the same
// pixels. A row not aligned to its own pixels is stored unaligned throughout.
template <typename P, std::size_t Bytes> inline std::size_t AlignedStart(const P* dst)
{
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    if (address % sizeof(P) != 0)
        return Bytes / sizeof(P);
    return ((Bytes - address % Bytes) % Bytes) / sizeof(P);
}

template <typename P> void StoreRowSse2(P* dst, std::size_t n, std::uint32_t word)
{
    constexpr std::size_t k = 16 / sizeof(P);
    const __m128i w = _mm_set1_epi32(static_cast<int>(word));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), w);
    std::size_t i = AlignedStart<P, 16>(dst);
    for (; i + 4 * k <= n; i += 4 * k)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + k), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 2 * k), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 3 * k), w);
    }
    for (; i + k <= n; i += k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - k), w);
}

template <typename P> __attribute__((target("avx2"))) void StoreRowAvx2(P* dst, std::size_t n, std::uint32_t word)
{
    constexpr std::size_t k = 32 / sizeof(P);
    const __m256i w = _mm256_set1_epi32(static_cast<int>(word));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), w);
    std::size_t i = AlignedStart<P, 32>(dst);
    for (; i + 4 * k <= n; i += 4 * k)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + k), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 2 * k), w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 3 * k), w);
    }
    for (; i + k <= n; i += k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - k), w);
}
#endif

// word: the pixel repeated over 32 bits.
template <typename P> void StoreRow(P* dst, std::size_t n, P value, std::uint32_t word)
{
#if KEST_BLEND_SSE2
    if (gStoreRowsAvx2 && n >= 32 / sizeof(P))
        return StoreRowAvx2(dst, n, word);
    if (n >= 16 / sizeof(P))
        return StoreRowSse2(dst, n, word);
#else
    (void)word;
#endif
    std::fill_n(dst, n, value);
}

} // namespace

void StoreRow32(std::uint32_t* dst, std::size_t n, std::uint32_t value)
{
    StoreRow(dst, n, value, value);
}

void StoreRow16(std::uint16_t* dst, std::size_t n, std::uint16_t value)
{
    StoreRow(dst, n, value, value * 0x10001u);
}

void FillRectPixels(const PixelTarget& dst, const Rect& rect, const Color& c)
{
    Rect r;
    if (!ClampToTarget(rect, dst, r))
        return;
    const std::uint32_t colour = PackColor(c);
    const int alpha = Alpha(colour);
    if (alpha == 0)
        return;
    if (alpha == 255 && r.mWidth == dst.pitch)
    {
        // Whole rows lie end to end: one store of them all.
        StoreRow32(dst.bits + static_cast<std::ptrdiff_t>(r.mY) * dst.pitch,
                   static_cast<std::size_t>(r.mWidth) * static_cast<std::size_t>(r.mHeight), colour);
        return;
    }
    for (int y = 0; y < r.mHeight; ++y)
    {
        std::uint32_t* row = dst.bits + static_cast<std::ptrdiff_t>(r.mY + y) * dst.pitch + r.mX;
        if (alpha == 255)
            StoreRow32(row, static_cast<std::size_t>(r.mWidth), colour);
        else
            FillOverRow(row, r.mWidth, colour, alpha);
    }
}

void ClearRectPixels(const PixelTarget& dst, const Rect& rect)
{
    Rect r;
    if (!ClampToTarget(rect, dst, r))
        return;
    for (int y = 0; y < r.mHeight; ++y)
        std::fill_n(dst.bits + static_cast<std::ptrdiff_t>(r.mY + y) * dst.pitch + r.mX, r.mWidth, 0u);
}

void NormalBlitPixels(const PixelTarget& dst, int x, int y, const PixelSource& source, const Rect& src, const Color& c,
                      const std::uint8_t* runs, bool destinationOpaque)
{
    if (!TargetValid(dst) || !source.IsValid())
        return;
    int sx = src.mX, sy = src.mY, w = src.mWidth, h = src.mHeight;
    if (sx < 0 || sy < 0 || !ClampBlit(x, y, sx, sy, w, h, dst.width, dst.height, source.width, source.height))
        return;
    SourceRows rows(source, sx, w);
    const bool white = IsWhite(c);
    const bool grey = (c.mRed & 0xFF) == (c.mGreen & 0xFF) && (c.mGreen & 0xFF) == (c.mBlue & 0xFF);
    for (int j = 0; j < h; ++j)
    {
        std::uint32_t* d = dst.bits + static_cast<std::ptrdiff_t>(y + j) * dst.pitch + x;
        const std::uint32_t* s = rows.Row(sy + j);
        if (white && destinationOpaque && runs)
        {
            // Opaque runs are copied and transparent ones skipped whole; a run is cut to the row's end.
            const std::uint8_t* run = runs + static_cast<std::ptrdiff_t>(sy + j) * source.pitch + sx;
            int i = 0;
            while (i < w)
            {
                const int n = std::min(std::max(1, static_cast<int>(run[i])), w - i);
                const int a = Alpha(s[i]);
                if (a == 255)
                    std::memcpy(d + i, s + i, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
                else if (a != 0)
                    OntoOpaqueRow(d + i, s + i, n);
                i += n;
            }
        }
        else if (white && destinationOpaque)
        {
            OpaqueDestinationRow(d, s, w);
        }
        else if (white)
        {
            OverRow(d, s, w);
        }
        else if (destinationOpaque)
        {
            TintedOntoOpaqueRow(d, s, w, c,
                                runs ? runs + static_cast<std::ptrdiff_t>(sy + j) * source.pitch + sx : nullptr);
        }
        else if (grey)
        {
            TintedGreyRow(d, s, w, c);
        }
        else
        {
            TintedRow(d, s, w, c);
        }
    }
}

void AdditiveBlitPixels(const PixelTarget& dst, int x, int y, const PixelSource& source, const Rect& src,
                        const Color& c, bool sourceHasAlpha, const std::uint8_t* runs, const std::uint32_t* shares)
{
    if (!TargetValid(dst) || !source.IsValid())
        return;
    int sx = src.mX, sy = src.mY, w = src.mWidth, h = src.mHeight;
    if (sx < 0 || sy < 0 || !ClampBlit(x, y, sx, sy, w, h, dst.width, dst.height, source.width, source.height))
        return;
    const bool untintedWeighted = sourceHasAlpha && IsWhite(c);
    if (untintedWeighted && shares)
    {
        for (int j = 0; j < h; ++j)
            AddSharesRow(dst.bits + static_cast<std::ptrdiff_t>(y + j) * dst.pitch + x,
                         shares + static_cast<std::ptrdiff_t>(sy + j) * source.pitch + sx, w);
        return;
    }
    SourceRows rows(source, sx, w);
    const bool byRuns = runs != nullptr && untintedWeighted;
    for (int j = 0; j < h; ++j)
    {
        std::uint32_t* d = dst.bits + static_cast<std::ptrdiff_t>(y + j) * dst.pitch + x;
        const std::uint32_t* s = rows.Row(sy + j);
        if (!byRuns)
        {
            AdditiveRow(d, s, w, sourceHasAlpha, c);
            continue;
        }
        AddWeightedRow(d, s, w, runs + static_cast<std::ptrdiff_t>(sy + j) * source.pitch + sx);
    }
}

void FillSpansWithCoveragePixels(const PixelTarget& dst, const Span* spans, int count, const Color& c,
                                 const std::uint8_t* map, int mapX, int mapY, int mapPitch, int mapRows)
{
    if (!TargetValid(dst) || !spans || !map || mapPitch <= 0 || mapRows <= 0)
        return;
    const std::int64_t mapRight = std::int64_t{mapX} + mapPitch;
    const std::int64_t mapBottom = std::int64_t{mapY} + mapRows;
    for (int i = 0; i < count; ++i)
    {
        const Span& span = spans[i];
        if (span.y < 0 || span.y >= dst.height || span.y < mapY || span.y >= mapBottom || span.width <= 0)
            continue;
        const std::int64_t left = std::max<std::int64_t>({span.x, 0, mapX});
        const std::int64_t right = std::min<std::int64_t>({std::int64_t{span.x} + span.width, dst.width, mapRight});
        if (left >= right)
            continue;
        const std::uint8_t* coverage = map + (static_cast<std::int64_t>(span.y) - mapY) * mapPitch + (left - mapX);
        CoverageRow(dst.bits + static_cast<std::ptrdiff_t>(span.y) * dst.pitch + left, coverage,
                    static_cast<int>(right - left), c);
    }
}

// ---- Lines.

namespace
{

// Walks the midpoint line between the truncated end points, from the end with the smaller major
// coordinate, and calls plot for each pixel inside the target. The major range is cut to the target first
// (the minor position at the cut comes from the closed form of the decision steps).
template <typename Plot>
void WalkMidpointLine(const PixelTarget& dst, double x1, double y1, double x2, double y2, Plot plot)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return;
    std::int64_t ax = static_cast<std::int64_t>(ClampLineCoord(x1));
    std::int64_t ay = static_cast<std::int64_t>(ClampLineCoord(y1));
    std::int64_t bx = static_cast<std::int64_t>(ClampLineCoord(x2));
    std::int64_t by = static_cast<std::int64_t>(ClampLineCoord(y2));
    const bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
    // Work in (major, minor) coordinates.
    std::int64_t ma = xMajor ? ax : ay, na = xMajor ? ay : ax;
    std::int64_t mb = xMajor ? bx : by, nb = xMajor ? by : bx;
    if (ma > mb)
    {
        std::swap(ma, mb);
        std::swap(na, nb);
    }
    const std::int64_t majorExtent = mb - ma;
    const std::int64_t minorExtent = std::llabs(nb - na);
    const std::int64_t minorStep = nb >= na ? 1 : -1;
    const std::int64_t minorLow = std::min(na, nb), minorHigh = std::max(na, nb);
    const std::int64_t majorLimit = xMajor ? dst.width : dst.height;
    const std::int64_t minorLimit = xMajor ? dst.height : dst.width;
    std::int64_t first = std::max<std::int64_t>(0, -ma);
    const std::int64_t last = std::min(majorExtent, majorLimit - 1 - ma);
    if (first > last)
        return;
    // After n steps the minor coordinate has moved k(n) = (2 minor n + major - 1) / (2 major) times, and the
    // decision value is 2 minor (n + 1) - major - 2 major k(n).
    std::int64_t moved = majorExtent > 0 ? (2 * minorExtent * first + majorExtent - 1) / (2 * majorExtent) : 0;
    std::int64_t decision = 2 * minorExtent * (first + 1) - majorExtent - 2 * majorExtent * moved;
    std::int64_t minor = na + minorStep * moved;
    for (std::int64_t n = first; n <= last; ++n)
    {
        if (minor < minorLow || minor > minorHigh)
            break;
        if (minor >= 0 && minor < minorLimit)
        {
            const std::int64_t major = ma + n;
            if (xMajor)
                plot(static_cast<int>(major), static_cast<int>(minor));
            else
                plot(static_cast<int>(minor), static_cast<int>(major));
        }
        if (decision > 0)
        {
            minor += minorStep;
            decision += 2 * (minorExtent - majorExtent);
        }
        else
        {
            decision += 2 * minorExtent;
        }
    }
}

inline std::uint32_t& PixelAt(const PixelTarget& dst, int x, int y)
{
    return dst.bits[static_cast<std::ptrdiff_t>(y) * dst.pitch + x];
}

} // namespace

void NormalDrawLinePixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c)
{
    if (!TargetValid(dst))
        return;
    WalkMidpointLine(dst, x1, y1, x2, y2,
                     [&](int x, int y)
                     {
                         std::uint32_t& p = PixelAt(dst, x, y);
                         p = BlendLine(p, c);
                     });
}

void AdditiveDrawLinePixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c)
{
    if (!TargetValid(dst))
        return;
    WalkMidpointLine(dst, x1, y1, x2, y2,
                     [&](int x, int y)
                     {
                         std::uint32_t& p = PixelAt(dst, x, y);
                         p = BlendAdditiveLine(p, c);
                     });
}

void NormalDrawLineAAPixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c)
{
    if (!TargetValid(dst) || std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return;
    x1 = ClampLineCoord(x1);
    y1 = ClampLineCoord(y1);
    x2 = ClampLineCoord(x2);
    y2 = ClampLineCoord(y2);
    if (y2 < y1)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::uint32_t colour = PackColor(c);
    const int cA = Alpha(colour);
    auto plot = [&](std::int64_t x, std::int64_t y, int coverage)
    {
        if (x < 0 || y < 0 || x >= dst.width || y >= dst.height)
            return;
        const int a = cA == 255 ? coverage : (cA + 1) * coverage / 256;
        std::uint32_t& p = PixelAt(dst, static_cast<int>(x), static_cast<int>(y));
        p = BlendOverSingle(p, colour, a);
    };
    const std::int64_t gx = static_cast<std::int64_t>(x1), gy = static_cast<std::int64_t>(y1);
    const std::int64_t hx = static_cast<std::int64_t>(x2), hy = static_cast<std::int64_t>(y2);
    const std::int64_t dir = hx >= gx ? 1 : -1;
    // 16.16 product of the top end's two fractional parts.
    const std::int64_t error0 = static_cast<std::int64_t>(std::fabs(y1 - static_cast<double>(gy)) *
                                                          std::fabs(x1 - static_cast<double>(gx)) * 65536.0);
    plot(gx, gy, 255 - static_cast<int>(error0 / 256));
    const bool steep = std::llabs(hx - gx) < hy - gy;
    const std::int64_t between = steep ? hy - gy - 1 : std::llabs(hx - gx) - 1;
    std::int64_t step = 0;
    if (between > 0)
    {
        const double ratio = steep ? std::fabs(x2 - x1) / (y2 - y1) : (y2 - y1) / std::fabs(x2 - x1);
        step = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min(ratio * 65536.0, 4.0e9)), 0, 0xFFFFFFFF);
    }
    // The error after n steps keeps its low 16 bits; the minor position moves once per overflow, which for
    // a step above 0xFFFF is every step.
    auto errorAfter = [&](std::int64_t n) { return (error0 + n * step) & 0xFFFF; };
    auto movedAfter = [&](std::int64_t n) { return step > 0xFFFF ? n : (error0 + n * step) >> 16; };
    if (between > 0)
    {
        // Only the steps whose major position lies inside the image are visited.
        std::int64_t first = 1, last = between;
        if (steep)
        {
            first = std::max<std::int64_t>(first, -gy - 1);
            last = std::min<std::int64_t>(last, dst.height - gy);
        }
        else if (dir > 0)
        {
            first = std::max<std::int64_t>(first, -gx - 1);
            last = std::min<std::int64_t>(last, dst.width - gx);
        }
        else
        {
            first = std::max<std::int64_t>(first, gx - dst.width);
            last = std::min<std::int64_t>(last, gx + 1);
        }
        for (std::int64_t n = first; n <= last; ++n)
        {
            const int r = static_cast<int>(errorAfter(n) / 256);
            if (steep)
            {
                const std::int64_t x = gx + dir * movedAfter(n);
                plot(x, gy + n, 255 - r);
                plot(x + dir, gy + n, r);
            }
            else
            {
                const std::int64_t row = gy + movedAfter(n);
                plot(gx + dir * n, row, 255 - r);
                plot(gx + dir * n, row + 1, r);
            }
        }
    }
    plot(hx, hy, 255 - static_cast<int>(errorAfter(std::max<std::int64_t>(between, 0)) / 256));
}

// ---- Rotated blit.

bool GetRotatedBounds(float x, float y, const Rect& src, const Rect& clip, double angle, DoubleRect& out, float cx,
                      float cy)
{
    const float cosA = static_cast<float>(std::cos(angle));
    const float sinA = static_cast<float>(std::sin(angle));
    const float w = static_cast<float>(src.mWidth);
    const float h = static_cast<float>(src.mHeight);
    const float dxs[4] = {-cx, w - cx, w - cx, -cx};
    const float dys[4] = {-cy, -cy, h - cy, h - cy};
    float left = 10000000.0f, top = 10000000.0f, right = -10000000.0f, bottom = -10000000.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float px = x + cx + dxs[i] * cosA + dys[i] * sinA;
        const float py = y + cy - dxs[i] * sinA + dys[i] * cosA;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    const double l = std::max<double>(left, clip.mX);
    const double t = std::max<double>(top, clip.mY);
    const double r = std::min<double>(right, static_cast<double>(clip.mX) + clip.mWidth);
    const double b = std::min<double>(bottom, static_cast<double>(clip.mY) + clip.mHeight);
    out = DoubleRect(l, t, r - l, b - t);
    return out.mWidth > 0 && out.mHeight > 0;
}

bool StartRotatedWalk(float x, float y, const Rect& src, const Rect& clip, double angle, float cx, float cy,
                      RotatedWalk& out)
{
    if (!GetRotatedBounds(x, y, src, clip, angle, out.box, cx, cy))
        return false;
    // Far wider than any destination, and still exact in float.
    constexpr int kEverywhere = 1 << 28;
    if (!GetRotatedBounds(x, y, src, Rect(-kEverywhere, -kEverywhere, 2 * kEverywhere, 2 * kEverywhere), angle,
                          out.whole, cx, cy))
        return false;
    out.x = x;
    out.y = y;
    out.cx = cx;
    out.cy = cy;
    out.cosA = static_cast<float>(std::cos(angle));
    out.sinA = static_cast<float>(std::sin(angle));
    out.width = src.mWidth;
    out.height = src.mHeight;
    out.clipLeft = clip.mX;
    out.clipTop = clip.mY;
    out.clipRight = std::int64_t{clip.mX} + clip.mWidth;
    out.clipBottom = std::int64_t{clip.mY} + clip.mHeight;
    return true;
}

void ReachDrawnTexels(const PixelSource& s, const Rect& src, RotatedWalk& walk)
{
    if (s.runs == nullptr)
        return;
    // The box [left, right) x [top, bottom) of the texels of alpha above 0, relative to src: one step a run.
    int left = src.mWidth, right = 0, top = src.mHeight, bottom = 0;
    const int end = src.mX + src.mWidth;
    for (int y = 0; y < src.mHeight; ++y)
    {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(src.mY + y) * s.pitch;
        for (int x = src.mX; x < end;)
        {
            const int next = std::min(end, x + std::max<int>(1, s.runs[row + x]));
            if ((s.At(x, src.mY + y) >> 24) != 0)
            {
                left = std::min(left, x - src.mX);
                right = std::max(right, next - src.mX);
                top = std::min(top, y);
                bottom = y + 1;
            }
            x = next;
        }
    }
    // A sample reads the texels at its whole part and one past it, so it reaches the box from one texel
    // before it; the reach stays empty (low above high) when no texel has alpha.
    walk.reaching = true;
    walk.reachLeft = std::int64_t{left - 1} * 65536;
    walk.reachRight = std::int64_t{right} * 65536 - 1;
    walk.reachTop = std::int64_t{top - 1} * 65536;
    walk.reachBottom = std::int64_t{bottom} * 65536 - 1;
}

namespace
{

template <bool Palette, bool Additive, bool Tinted>
void RotatedRows(const PixelTarget& dst, const PixelSource& source, const Rect& src, const RotatedWalk& walk,
                 const Color& c)
{
    const int cA = c.mAlpha & 0xFF;
    const int tint[3] = {(c.mRed & 0xFF) + 1, (c.mGreen & 0xFF) + 1, (c.mBlue & 0xFF) + 1};
    const std::uint32_t* bits = source.bits;
    const std::uint8_t* indices = source.indices;
    const std::uint32_t* palette = source.palette;
    const std::ptrdiff_t pitch = source.pitch;
    const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(src.mY) * pitch + src.mX;
    auto texel = [&](std::ptrdiff_t i) -> std::uint32_t
    {
        if constexpr (Palette)
            return palette[indices[origin + i]];
        else
            return bits[origin + i];
    };
#if defined(KEST_BLEND_SSE2)
    const __m128i tintAlpha = _mm_set1_epi16(static_cast<std::int16_t>(cA));
    // Each colour sum x (tint + 1) / 256 (fits 16 bits: the sums stay below 65536 and the factor is at most
    // 256); the weight's lane x 256 / 256 keeps it.
    const auto tR = static_cast<std::int16_t>(tint[0]), tG = static_cast<std::int16_t>(tint[1]),
               tB = static_cast<std::int16_t>(tint[2]);
    const __m128i tintLanes = _mm_set_epi16(256, tR, tG, tB, 256, tR, tG, tB);
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i low8 = _mm_set1_epi16(0xFF);
    auto pair = [&](std::ptrdiff_t i)
    {
        if constexpr (Palette)
            return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(texel(i))),
                                      _mm_cvtsi32_si128(static_cast<int>(texel(i + 1))));
        else
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + origin + i));
    };
#endif
    WalkRotatedRows(
        walk,
        [&](std::int64_t row, std::int64_t column, std::int64_t u, std::int64_t v)
        {
            const std::ptrdiff_t at =
                static_cast<std::ptrdiff_t>(v >> 16) * pitch + static_cast<std::ptrdiff_t>(u >> 16);
            int a = 0;
            int sum[3] = {0, 0, 0};
            std::uint32_t& d = dst.bits[static_cast<std::ptrdiff_t>(row) * dst.pitch + column];
#if defined(KEST_BLEND_SSE2)
            __m128i sums = BilinearSumsSse2<Tinted>(pair(at), pair(at + pitch), u, v, tintAlpha);
            if constexpr (Tinted)
                sums = MulShr8Epu16(sums, tintLanes);
            a = _mm_extract_epi16(sums, 3);
            if constexpr (!Additive)
            {
                if (a == 0)
                    return;
                if (a >= 251)
                {
                    d = 0xFF000000u |
                        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sums, 8), zero)));
                    return;
                }
                if (Alpha(d) == 255)
                {
                    // The opaque-destination formula below, four channels at once: (s + dk) / 256 taken as
                    // s / 256 + dk / 256 + the carry of their low bytes, so every lane stays within 16 bits;
                    // the pack holds the result at 255.
                    const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(d)), zero);
                    const __m128i dk = _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(d16, c255), 8),
                                                       _mm_set1_epi16(static_cast<std::int16_t>(256 - a)));
                    const __m128i carry =
                        _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(sums, low8), _mm_and_si128(dk, low8)), 8);
                    const __m128i mixed =
                        _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(sums, 8), _mm_srli_epi16(dk, 8)), carry);
                    d = 0xFF000000u | static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
                    return;
                }
            }
            sum[0] = _mm_extract_epi16(sums, 2);
            sum[1] = _mm_extract_epi16(sums, 1);
            sum[2] = _mm_extract_epi16(sums, 0);
#else
            const std::uint32_t t[4] = {texel(at), texel(at + 1), texel(at + pitch), texel(at + pitch + 1)};
            const std::array<std::uint64_t, 4> bilinear = BilinearWeights(u, v);
            for (int i = 0; i < 4; ++i)
            {
                int w = static_cast<int>((bilinear[i] * static_cast<std::uint64_t>(Alpha(t[i]))) >> 16);
                if constexpr (Tinted)
                    w = cA * w / 256;
                a += w;
                sum[0] += w * Red(t[i]);
                sum[1] += w * Green(t[i]);
                sum[2] += w * Blue(t[i]);
            }
            if constexpr (Tinted)
            {
                for (int i = 0; i < 3; ++i)
                    sum[i] = sum[i] * tint[i] / 256;
            }
#endif
            if constexpr (Additive)
            {
                d = Pack(Alpha(d), kSaturationTable[Red(d) + sum[0] / 256], kSaturationTable[Green(d) + sum[1] / 256],
                         kSaturationTable[Blue(d) + sum[2] / 256]);
            }
            else
            {
                if (a == 0)
                    return;
                if (a >= 251)
                {
                    d = Pack(255, sum[0] / 256, sum[1] / 256, sum[2] / 256);
                    return;
                }
                const int dA = Alpha(d);
                const int keep = 256 - a;
                if (dA == 255)
                {
                    // Onto an opaque pixel the combined alpha below is 256 for every a >= 1: shifts, no division.
                    auto channel = [&](int s, int dc) { return std::min(255, (s + ((dc * 255) >> 8) * keep) >> 8); };
                    d = Pack(255, channel(sum[0], Red(d)), channel(sum[1], Green(d)), channel(sum[2], Blue(d)));
                    return;
                }
                const int outA = 256 - (256 - a) * (256 - dA) / 256;
                auto channel = [&](int s, int dc) { return std::min(255, (s + (dc * dA / 256) * keep) / outA); };
                d = Pack(outA - 1, channel(sum[0], Red(d)), channel(sum[1], Green(d)), channel(sum[2], Blue(d)));
            }
        });
}

} // namespace

void RotatedBlitPixels(const PixelTarget& dst, const PixelSource& source, float x, float y, const Rect& src,
                       const Rect& clip, const Color& c, int mode, double angle, float cx, float cy)
{
    if (!TargetValid(dst) || !source.IsValid() || (mode != 0 && mode != 1))
        return;
    // A source rectangle starting outside the image or with a negative size is refused; one reaching past
    // the right or bottom edge is cut there (its origin, and so the placement, stays).
    if (src.mX < 0 || src.mY < 0 || src.mWidth <= 0 || src.mHeight <= 0 || src.mX >= source.width ||
        src.mY >= source.height)
        return;
    Rect s = src;
    s.mWidth = std::min(s.mWidth, source.width - s.mX);
    s.mHeight = std::min(s.mHeight, source.height - s.mY);
    Rect cut;
    if (!ClampToTarget(clip, dst, cut))
        return;
    RotatedWalk walk;
    if (!StartRotatedWalk(x, y, s, cut, angle, cx, cy, walk))
        return;
    // One loop per source form, mode and tint, so the inner loops test none of them.
    using Rows = decltype(&RotatedRows<false, false, false>);
    static constexpr Rows kRows[2][2][2] = {
        {{RotatedRows<false, false, false>, RotatedRows<false, false, true>},
         {RotatedRows<false, true, false>, RotatedRows<false, true, true>}},
        {{RotatedRows<true, false, false>, RotatedRows<true, false, true>},
         {RotatedRows<true, true, false>, RotatedRows<true, true, true>}},
    };
    kRows[source.bits == nullptr][mode == 1][!IsWhite(c)](dst, source, s, walk, c);
}

// ---- Stretched blits.

namespace
{

bool ClipStretchCommon(const Rect& src, const Rect& clip, const Rect& dst, DoubleRect& outSrc, Rect& outDst,
                       bool mirrored)
{
    if (dst.mWidth <= 0 || dst.mHeight <= 0 || src.mX < 0 || src.mY < 0 || src.mWidth <= 0 || src.mHeight <= 0)
        return false;
    const Rect clipped = dst.Intersection(clip);
    if (clipped.mWidth <= 0 || clipped.mHeight <= 0)
        return false;
    const double rx = static_cast<double>(src.mWidth) / dst.mWidth;
    const double ry = static_cast<double>(src.mHeight) / dst.mHeight;
    const double cutLeft = mirrored ? (static_cast<double>(dst.mX) + dst.mWidth - clipped.mX - clipped.mWidth)
                                    : static_cast<double>(clipped.mX) - dst.mX;
    outSrc = DoubleRect(src.mX + rx * cutLeft, src.mY + ry * (static_cast<double>(clipped.mY) - dst.mY),
                        src.mWidth + rx * (static_cast<double>(clipped.mWidth) - dst.mWidth),
                        src.mHeight + ry * (static_cast<double>(clipped.mHeight) - dst.mHeight));
    outDst = clipped;
    return outSrc.mWidth > 0 && outSrc.mHeight > 0;
}

// The part of dstRect inside the target, as index ranges [i0, i1) and [j0, j1) relative to dstRect.
bool DestinationRange(const PixelTarget& dst, const Rect& dstRect, int& i0, int& i1, int& j0, int& j1)
{
    if (!TargetValid(dst) || dstRect.mWidth <= 0 || dstRect.mHeight <= 0)
        return false;
    i0 = static_cast<int>(std::max<std::int64_t>(0, -std::int64_t{dstRect.mX}));
    j0 = static_cast<int>(std::max<std::int64_t>(0, -std::int64_t{dstRect.mY}));
    i1 = static_cast<int>(std::min<std::int64_t>(dstRect.mWidth, std::int64_t{dst.width} - dstRect.mX));
    j1 = static_cast<int>(std::min<std::int64_t>(dstRect.mHeight, std::int64_t{dst.height} - dstRect.mY));
    return i0 < i1 && j0 < j1;
}

} // namespace

bool ClipStretchRects(const Rect& src, const Rect& clip, const Rect& dst, DoubleRect& outSrc, Rect& outDst)
{
    return ClipStretchCommon(src, clip, dst, outSrc, outDst, false);
}

bool ClipStretchRectsMirrored(const Rect& src, const Rect& clip, const Rect& dst, DoubleRect& outSrc, Rect& outDst)
{
    return ClipStretchCommon(src, clip, dst, outSrc, outDst, true);
}

void StretchBlitNearestPixels(const PixelTarget& dst, const PixelSource& source, const Rect& dstRect,
                              const DoubleRect& src, const Color& c)
{
    int i0, i1, j0, j1;
    if (!IsWhite(c) || !source.IsValid() || !DestinationRange(dst, dstRect, i0, i1, j0, j1))
        return;
    if (!(src.mWidth > 0 && src.mHeight > 0))
        return;
    // Source columns of the visible destination columns, clamped to the image once.
    std::vector<int> columns(static_cast<std::size_t>(i1 - i0));
    for (int i = i0; i < i1; ++i)
        columns[static_cast<std::size_t>(i - i0)] =
            std::clamp(SaturatingTrunc(src.mX + i * src.mWidth / dstRect.mWidth), 0, source.width - 1);
    std::vector<std::uint32_t> row(columns.size());
    const int n = i1 - i0;
    const int* at = columns.data();
    for (int j = j0; j < j1; ++j)
    {
        const int sy = std::clamp(SaturatingTrunc(src.mY + j * src.mHeight / dstRect.mHeight), 0, source.height - 1);
        std::uint32_t* out = dst.bits + static_cast<std::ptrdiff_t>(dstRect.mY + j) * dst.pitch + dstRect.mX + i0;
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(sy) * source.pitch;
        if (source.bits)
        {
            // Gathered straight into the blend, without a row buffer.
            OverRowOf(out, PickedWords{source.bits + start, at}, n);
            continue;
        }
        const std::uint8_t* indices = source.indices + start;
        for (int i = 0; i < n; ++i)
            row[static_cast<std::size_t>(i)] = source.palette[indices[at[i]]];
        OverRow(out, row.data(), n);
    }
}

namespace
{

// One source pixel's share in an accumulator slot.
struct StretchTap
{
    int slot = 0;
    int weight = 0;
};

// Shrinking along one axis: each of count source pixels spreads weight g x full over the destination
// interval [h, h + g) it covers, into at most two slots. Slot s is destination index s - 1.
void ShrinkTaps(double dstSize, double srcStart, double srcSize, int regionStart, int count, int full, int slots,
                std::vector<StretchTap>& first, std::vector<StretchTap>& second)
{
    const double g = dstSize / srcSize;
    first.assign(static_cast<std::size_t>(count), {});
    second.assign(static_cast<std::size_t>(count), {});
    for (int i = 0; i < count; ++i)
    {
        const double h = g * (regionStart - srcStart) + 1 + g * i;
        const double end = h + g;
        const int t = SaturatingTrunc(h);
        const int tEnd = SaturatingTrunc(end);
        StretchTap a, b;
        a.slot = std::clamp(t, 0, slots - 2);
        b.slot = a.slot + 1;
        if (t == tEnd)
        {
            a.weight = SaturatingTrunc(g * full);
        }
        else
        {
            a.weight = SaturatingTrunc((tEnd - h) * full);
            b.weight = SaturatingTrunc((end - tEnd) * full);
        }
        first[static_cast<std::size_t>(i)] = a;
        second[static_cast<std::size_t>(i)] = b;
    }
}

// Enlarging along one axis: destination index i samples between region pixels p and p + 1 (the second
// clamped to the region's last pixel) with weights (1 - frac) x full and the rest.
void EnlargeTaps(int dstSize, double origin, double srcSize, int count, int full, std::vector<int>& near,
                 std::vector<int>& far, std::vector<int>& nearWeight)
{
    const double e = dstSize == 1 ? srcSize / dstSize : (srcSize - 1) / (dstSize - 1);
    near.resize(static_cast<std::size_t>(dstSize));
    far.resize(static_cast<std::size_t>(dstSize));
    nearWeight.resize(static_cast<std::size_t>(dstSize));
    for (int i = 0; i < dstSize; ++i)
    {
        const double o = origin + e * i;
        const int p = SaturatingTrunc(o);
        const double frac = o - p;
        const int n = std::clamp(p, 0, count - 1);
        near[static_cast<std::size_t>(i)] = n;
        far[static_cast<std::size_t>(i)] = std::min(n + 1, count - 1);
        nearWeight[static_cast<std::size_t>(i)] = std::clamp(SaturatingTrunc((1 - frac) * full), 0, full);
    }
}

} // namespace

void StretchBlitSmoothPixels(const PixelTarget& dst, const PixelSource& source, const Rect& dstRect,
                             const DoubleRect& src)
{
    int i0, i1, j0, j1;
    if (!source.IsValid() || !DestinationRange(dst, dstRect, i0, i1, j0, j1))
        return;
    const double sx = src.mX, sy = src.mY, sw = src.mWidth, sh = src.mHeight;
    if (!(sw > 0 && sh > 0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh))
        return;
    // The source region: whole pixels covering src, cut to the image.
    const double fx0 = std::max(0.0, std::floor(sx));
    const double fy0 = std::max(0.0, std::floor(sy));
    if (fx0 >= source.width || fy0 >= source.height)
        return;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const int cols = std::min(SaturatingTrunc(std::ceil(sx - x0 + sw)), source.width - x0);
    const int rows = std::min(SaturatingTrunc(std::ceil(sy - y0 + sh)), source.height - y0);
    if (cols <= 0 || rows <= 0)
        return;
    const int DW = dstRect.mWidth, DH = dstRect.mHeight;
    const int slots = DW + 4;
    constexpr int kFullH = 257, kFullV = 256;

    // Horizontal pass of one region row into slots x 4 accumulators (blue, green, red, alpha). Each slot
    // takes at most a full weight in all, so an accumulator is at most 257 x 255: 16 bits.
    const bool shrinkX = DW <= sw;
    std::vector<StretchTap> tapA, tapB;
    std::vector<int> nearX, farX, nearWX;
    if (shrinkX)
        ShrinkTaps(DW, sx, sw, x0, cols, kFullH, slots, tapA, tapB);
    else
        EnlargeTaps(DW, sx - x0, sw, cols, kFullH, nearX, farX, nearWX);
#if KEST_BLEND_SSE2
    // Each column's two tap weights over the lanes of its current slot (low half) and the next (high half).
    // Enlarging, each destination column's near and far weights over the lanes of the two pixels.
    std::vector<std::uint16_t> tapWeights;
    if (shrinkX)
    {
        tapWeights.resize(static_cast<std::size_t>(cols) * 8);
        for (int i = 0; i < cols; ++i)
        {
            std::uint16_t* w = &tapWeights[static_cast<std::size_t>(i) * 8];
            std::fill_n(w, 4, static_cast<std::uint16_t>(tapA[static_cast<std::size_t>(i)].weight));
            std::fill_n(w + 4, 4, static_cast<std::uint16_t>(tapB[static_cast<std::size_t>(i)].weight));
        }
    }
    else
    {
        tapWeights.resize(static_cast<std::size_t>(DW) * 8);
        for (int i = 0; i < DW; ++i)
        {
            std::uint16_t* w = &tapWeights[static_cast<std::size_t>(i) * 8];
            std::fill_n(w, 4, static_cast<std::uint16_t>(nearWX[static_cast<std::size_t>(i)]));
            std::fill_n(w + 4, 4, static_cast<std::uint16_t>(kFullH - nearWX[static_cast<std::size_t>(i)]));
        }
    }
#endif
    std::vector<std::uint32_t> rowBuffer(source.bits ? 0 : static_cast<std::size_t>(cols));
    auto horizontal = [&](int regionRow, std::vector<std::uint16_t>& acc)
    {
        acc.assign(static_cast<std::size_t>(slots) * 4, 0);
        const std::uint32_t* rowPixels = rowBuffer.data();
        if (source.bits)
            rowPixels = source.bits + static_cast<std::ptrdiff_t>(y0 + regionRow) * source.pitch + x0;
        else
            for (int i = 0; i < cols; ++i)
                rowBuffer[static_cast<std::size_t>(i)] = source.At(x0 + i, y0 + regionRow);
#if !KEST_BLEND_SSE2
        auto add = [&](int slot, int weight, std::uint32_t p)
        {
            std::uint16_t* a = &acc[static_cast<std::size_t>(slot) * 4];
            const std::uint32_t w = static_cast<std::uint32_t>(weight);
            for (int c = 0; c < 4; ++c)
                a[c] = static_cast<std::uint16_t>(a[c] + w * ((p >> (8 * c)) & 0xFF));
        };
#endif
        if (shrinkX)
        {
#if KEST_BLEND_SSE2
            // The slots only move right as the source columns go, each taking at most a full weight times 255
            // (16 bits). The current slot and the next are kept in one register, eight 16-bit sums, and each
            // slot is written out once, when the columns have left it.
            const __m128i zero = _mm_setzero_si128();
            int slot = tapA[0].slot;
            __m128i sums = zero;
            for (int i = 0; i < cols; ++i)
            {
                const int to = tapA[static_cast<std::size_t>(i)].slot;
                while (to > slot)
                {
                    StoreSlot(&acc[static_cast<std::size_t>(slot) * 4], sums);
                    sums = _mm_srli_si128(sums, 8);
                    ++slot;
                }
                const __m128i twice =
                    _mm_unpacklo_epi8(_mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(rowPixels[i])), 0), zero);
                const __m128i weights =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tapWeights[static_cast<std::size_t>(i) * 8]));
                sums = _mm_add_epi16(sums, _mm_mullo_epi16(twice, weights));
            }
            StoreSlot(&acc[static_cast<std::size_t>(slot) * 4], sums);
            StoreSlot(&acc[static_cast<std::size_t>(slot + 1) * 4], _mm_srli_si128(sums, 8));
#else
            for (int i = 0; i < cols; ++i)
            {
                const std::uint32_t p = rowPixels[static_cast<std::size_t>(i)];
                add(tapA[static_cast<std::size_t>(i)].slot, tapA[static_cast<std::size_t>(i)].weight, p);
                if (tapB[static_cast<std::size_t>(i)].weight)
                    add(tapB[static_cast<std::size_t>(i)].slot, tapB[static_cast<std::size_t>(i)].weight, p);
            }
#endif
        }
        else
        {
            for (int i = 0; i < DW; ++i)
            {
                const std::uint32_t nearPixel = rowPixels[static_cast<std::size_t>(nearX[static_cast<std::size_t>(i)])];
                const std::uint32_t farPixel = rowPixels[static_cast<std::size_t>(farX[static_cast<std::size_t>(i)])];
#if KEST_BLEND_SSE2
                // Each slot takes exactly these two taps, whose weights add up to a full weight: the sum of the
                // two products is at most 257 x 255, within 16 bits. Near and far go side by side in one
                // register, their products summed across its halves.
                const __m128i both =
                    _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(nearPixel)),
                                                         _mm_cvtsi32_si128(static_cast<int>(farPixel))),
                                      _mm_setzero_si128());
                const __m128i products = _mm_mullo_epi16(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                                   &tapWeights[static_cast<std::size_t>(i) * 8])));
                StoreSlot(&acc[static_cast<std::size_t>(i + 1) * 4],
                          _mm_add_epi16(products, _mm_srli_si128(products, 8)));
#else
                const int w = nearWX[static_cast<std::size_t>(i)];
                add(i + 1, w, nearPixel);
                add(i + 1, kFullH - w, farPixel);
#endif
            }
        }
    };

    // Blends one finished accumulator row (slot row s = destination row s - 1).
    std::vector<std::uint32_t> sampleRow(static_cast<std::size_t>(i1 - i0));
    auto emit = [&](int slotRow, const std::vector<std::uint32_t>& acc)
    {
        const int j = slotRow - 1;
        if (j < j0 || j >= j1)
            return;
        std::uint32_t* out = dst.bits + static_cast<std::ptrdiff_t>(dstRect.mY + j) * dst.pitch + dstRect.mX;
        int i = i0;
#if KEST_BLEND_SSE2
        // Every accumulator is at most a full weight times 255, so its upper 16 bits are a byte.
        for (; i + 4 <= i1; i += 4)
        {
            const std::uint32_t* a = &acc[static_cast<std::size_t>(i + 1) * 4];
            const __m128i p01 = _mm_packs_epi32(_mm_srli_epi32(Load4(a), 16), _mm_srli_epi32(Load4(a + 4), 16));
            const __m128i p23 = _mm_packs_epi32(_mm_srli_epi32(Load4(a + 8), 16), _mm_srli_epi32(Load4(a + 12), 16));
            Store4(&sampleRow[static_cast<std::size_t>(i - i0)], _mm_packus_epi16(p01, p23));
        }
#endif
        for (; i < i1; ++i)
        {
            const std::uint32_t* a = &acc[static_cast<std::size_t>(i + 1) * 4];
            sampleRow[static_cast<std::size_t>(i - i0)] =
                Pack(static_cast<int>(a[3] >> 16), static_cast<int>(a[2] >> 16), static_cast<int>(a[1] >> 16),
                     static_cast<int>(a[0] >> 16));
        }
        SmoothRow(out + i0, sampleRow.data(), i1 - i0);
    };
    // to += weight x from over the accumulators of slots [first, last); weight <= 256, so each product
    // fits 24 bits.
    auto addScaled =
        [](std::vector<std::uint32_t>& to, const std::vector<std::uint16_t>& from, int weight, int first, int last)
    {
        const std::uint32_t w = static_cast<std::uint32_t>(weight);
        auto i = static_cast<std::size_t>(first) * 4;
        const auto end = static_cast<std::size_t>(last) * 4;
#if KEST_BLEND_SSE2
        const __m128i w16 = _mm_set1_epi16(static_cast<short>(weight));
        for (; i + 8 <= end; i += 8)
        {
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[i]));
            const __m128i low = _mm_mullo_epi16(f, w16);
            const __m128i high = _mm_mulhi_epu16(f, w16);
            Store4(&to[i], _mm_add_epi32(Load4(&to[i]), _mm_unpacklo_epi16(low, high)));
            Store4(&to[i + 4], _mm_add_epi32(Load4(&to[i + 4]), _mm_unpackhi_epi16(low, high)));
        }
#endif
        for (; i < end; ++i)
            to[i] += w * from[i];
    };

    std::vector<std::uint16_t> line;
    const std::size_t accSize = static_cast<std::size_t>(slots) * 4;
    if (DH <= sh)
    {
        // Shrinking: region rows arrive in order and their slots never go back, so two accumulator rows
        // suffice; a row is finished once no later region row can reach it.
        std::vector<StretchTap> rowA, rowB;
        ShrinkTaps(DH, sy, sh, y0, rows, kFullV, DH + 4, rowA, rowB);
        std::vector<std::uint32_t> acc0(accSize, 0), acc1(accSize, 0);
        int base = rowA[0].slot;
        for (int r = 0; r < rows; ++r)
        {
            const StretchTap& a = rowA[static_cast<std::size_t>(r)];
            const StretchTap& b = rowB[static_cast<std::size_t>(r)];
            while (a.slot > base)
            {
                emit(base, acc0);
                acc0.swap(acc1);
                std::fill(acc1.begin(), acc1.end(), 0u);
                ++base;
            }
            if (a.slot - 1 > j1 && b.slot - 1 > j1)
                break;
            horizontal(r, line);
            addScaled(acc0, line, a.weight, 0, slots);
            if (b.weight)
                addScaled(acc1, line, b.weight, 0, slots);
        }
        emit(base, acc0);
        emit(base + 1, acc1);
    }
    else
    {
        // Enlarging: destination row i mixes two region rows; the last two filtered rows are kept.
        std::vector<int> nearY, farY, nearWY;
        EnlargeTaps(DH, sy - y0, sh, rows, kFullV, nearY, farY, nearWY);
        int cachedIndex[2] = {-1, -1};
        std::vector<std::uint16_t> cached[2];
        auto filtered = [&](int regionRow) -> const std::vector<std::uint16_t>&
        {
            for (int k = 0; k < 2; ++k)
                if (cachedIndex[k] == regionRow)
                    return cached[k];
            const int k = cachedIndex[0] < cachedIndex[1] ? 0 : 1;
            cachedIndex[k] = regionRow;
            horizontal(regionRow, cached[k]);
            return cached[k];
        };
        for (int j = j0; j < j1; ++j)
        {
            // Only the drawn slots are mixed: each channel of a sample is (w x near + (256 - w) x far) / 65536.
            const int w = nearWY[static_cast<std::size_t>(j)];
            const std::uint16_t* nearRow = filtered(nearY[static_cast<std::size_t>(j)]).data();
            const std::uint16_t* farRow = filtered(farY[static_cast<std::size_t>(j)]).data();
            int i = i0;
#if KEST_BLEND_SSE2
            // Both products split into 16-bit halves: the sum's upper half is the two upper halves plus the
            // carry out of the lower ones (a carry shows as the saturating sum differing from the wrapped one).
            const __m128i wNear = _mm_set1_epi16(static_cast<short>(w));
            const __m128i wFar = _mm_set1_epi16(static_cast<short>(kFullV - w));
            const __m128i one = _mm_set1_epi16(1);
            auto mix = [&](std::size_t at)
            {
                const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearRow + at));
                const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farRow + at));
                const __m128i lowNear = _mm_mullo_epi16(n, wNear);
                const __m128i lowFar = _mm_mullo_epi16(f, wFar);
                const __m128i noCarry =
                    _mm_cmpeq_epi16(_mm_add_epi16(lowNear, lowFar), _mm_adds_epu16(lowNear, lowFar));
                return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(n, wNear), _mm_mulhi_epu16(f, wFar)),
                                     _mm_andnot_si128(noCarry, one));
            };
            for (; i + 4 <= i1; i += 4)
            {
                const auto at = static_cast<std::size_t>(i + 1) * 4;
                Store4(&sampleRow[static_cast<std::size_t>(i - i0)], _mm_packus_epi16(mix(at), mix(at + 8)));
            }
#endif
            for (; i < i1; ++i)
            {
                const auto at = static_cast<std::size_t>(i + 1) * 4;
                int channel[4];
                for (int c = 0; c < 4; ++c)
                    channel[c] = static_cast<int>((static_cast<std::uint32_t>(w) * nearRow[at + c] +
                                                   static_cast<std::uint32_t>(kFullV - w) * farRow[at + c]) >>
                                                  16);
                sampleRow[static_cast<std::size_t>(i - i0)] = Pack(channel[3], channel[2], channel[1], channel[0]);
            }
            SmoothRow(dst.bits + static_cast<std::ptrdiff_t>(dstRect.mY + j) * dst.pitch + dstRect.mX + i0,
                      sampleRow.data(), i1 - i0);
        }
    }
}

// ---- Matrix and triangle blits.

std::array<TriangleVertex, 4> MatrixBlitStrip(const Rect& src, int textureWidth, int textureHeight,
                                              const Matrix3& matrix, float x, float y)
{
    const float w = static_cast<float>(src.mWidth);
    const float h = static_cast<float>(src.mHeight);
    const float tw = static_cast<float>(textureWidth);
    const float th = static_cast<float>(textureHeight);
    const float u0 = static_cast<float>(src.mX) / tw;
    const float v0 = static_cast<float>(src.mY) / th;
    const float u1 = (static_cast<float>(src.mX) + w) / tw;
    const float v1 = (static_cast<float>(src.mY) + h) / th;
    const float corners[4][4] = {
        {-w / 2, -h / 2, u0, v0}, {w / 2, -h / 2, u1, v0}, {-w / 2, h / 2, u0, v1}, {w / 2, h / 2, u1, v1}};
    std::array<TriangleVertex, 4> strip{};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f out;
        matrix.TransformVector3(out, Vector3f{corners[i][0], corners[i][1], 1.0f});
        strip[static_cast<std::size_t>(i)] =
            TriangleVertex{out.x + (x - 0.5f), out.y + (y - 0.5f), corners[i][2], corners[i][3], kWhite};
    }
    return strip;
}

namespace
{
std::atomic<StripDrawer> gStripDrawer{nullptr};
}

StripDrawer SetStripDrawer(StripDrawer drawer)
{
    return gStripDrawer.exchange(drawer);
}

void DrawStrip(const TriangleVertex* vertices, int count, const RasterTexture* texture, const Color& color,
               int drawMode, const Rect& clip, void* destination, int pitch, int format, bool filter, bool vertexColors,
               const VisibleSpans* visible)
{
    if (StripDrawer drawer = gStripDrawer.load(std::memory_order_relaxed))
    {
        drawer(vertices, count, texture, color, drawMode, clip, destination, pitch, format, filter, vertexColors,
               visible);
        return;
    }
    TriRasterDrawStrip(vertices, count, texture, color, drawMode, clip, destination, pitch, format, filter,
                       vertexColors, visible);
}

} // namespace Kest
