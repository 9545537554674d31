#include "framework/display/surface_kernels.hpp"

#include "framework/graphics/blend_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// SSE2 is part of every x86-64 target, so no build flag is needed; elsewhere the plain loops run alone.
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define KEST_SURFACE_SSE2 1
#endif

namespace Kest
{

namespace
{

// ---- Layout facts, worked out once per call.

constexpr std::uint32_t kSpreadMask565 = 0x07E0F81Fu;
constexpr std::uint32_t kSpreadMask555 = 0x03E07C1Fu;

struct Layout
{
    int bytes = 0;              // 2 or 4
    std::ptrdiff_t rowStep = 0; // pixels from one row to the next
    // 16 bits with green mask 0x7E0 (565) or 0x3E0 (555): the spread-form paths apply.
    int spread = 0;
    std::uint32_t spreadMask = 0;
    // All three masks standard and the display's shifts and widths agree with them: the vector paths,
    // which work on the standard fields, give the mask formulas' bits.
    int standard = 0; // 565, 555, 8888 or 0
};

bool Describe(const SurfaceTarget& t, Layout& out)
{
    if (t.pixels == nullptr || t.width <= 0 || t.height <= 0)
        return false;
    if (t.bitsPerPixel == 16)
        out.bytes = 2;
    else if (t.bitsPerPixel == 32)
        out.bytes = 4;
    else
        return false;
    out.rowStep = t.pitch / out.bytes;
    if (out.rowStep < t.width && -out.rowStep < t.width)
        return false; // rows would overlap
    for (int c = 0; c < 3; ++c)
        if (t.shift[c] < 0 || t.shift[c] > 31 || t.bits[c] < 0 || t.bits[c] > 16)
            return false;
    if (out.bytes == 2 && (t.mask[1] == 0x7E0 || t.mask[1] == 0x3E0))
    {
        out.spread = t.mask[1] == 0x7E0 ? 565 : 555;
        out.spreadMask = out.spread == 565 ? kSpreadMask565 : kSpreadMask555;
    }
    auto agrees =
        [&t](std::uint32_t r, std::uint32_t g, std::uint32_t b, int sr, int sg, int sb, int nr, int ng, int nb)
    {
        return t.mask[0] == r && t.mask[1] == g && t.mask[2] == b && t.shift[0] == sr && t.shift[1] == sg &&
               t.shift[2] == sb && t.bits[0] == nr && t.bits[1] == ng && t.bits[2] == nb;
    };
    if (out.bytes == 2 && agrees(0xF800, 0x7E0, 0x1F, 11, 5, 0, 5, 6, 5))
        out.standard = 565;
    else if (out.bytes == 2 && agrees(0x7C00, 0x3E0, 0x1F, 10, 5, 0, 5, 5, 5))
        out.standard = 555;
    else if (out.bytes == 4 && agrees(0xFF0000, 0xFF00, 0xFF, 16, 8, 0, 8, 8, 8))
        out.standard = 8888;
    return true;
}

template <typename P> P* RowOf(const SurfaceTarget& t, const Layout& l, std::int64_t y)
{
    return static_cast<P*>(t.pixels) + static_cast<std::ptrdiff_t>(y) * l.rowStep;
}

inline std::uint32_t LoadPixel(const void* p, int bytes)
{
    return bytes == 2 ? *static_cast<const std::uint16_t*>(p) : *static_cast<const std::uint32_t*>(p);
}

inline void StorePixel(void* p, int bytes, std::uint32_t v)
{
    if (bytes == 2)
        *static_cast<std::uint16_t*>(p) = static_cast<std::uint16_t>(v);
    else
        *static_cast<std::uint32_t*>(p) = v;
}

inline void* PixelAt(const SurfaceTarget& t, const Layout& l, std::int64_t x, std::int64_t y)
{
    return static_cast<std::uint8_t*>(t.pixels) + (static_cast<std::ptrdiff_t>(y) * l.rowStep + x) * l.bytes;
}

inline std::uint32_t Spread(std::uint32_t p, std::uint32_t spreadMask)
{
    p &= 0xFFFFu; // a NativeAlpha word carries its alpha above the 16 colour bits
    return (p | (p << 16)) & spreadMask;
}

inline std::uint32_t Fold(std::uint32_t x)
{
    return (x | (x >> 16)) & 0xFFFFu;
}

inline int Component(int v)
{
    return v & 0xFF;
}

inline bool IsWhite(const Color& c)
{
    return Component(c.mRed) == 255 && Component(c.mGreen) == 255 && Component(c.mBlue) == 255 &&
           Component(c.mAlpha) == 255;
}

inline int ColorChannel(const Color& c, int i)
{
    return Component(i == 0 ? c.mRed : i == 1 ? c.mGreen : c.mBlue);
}

// ((m x v) >> 8) & m on unsigned 32-bit values.
inline std::uint32_t Scaled(std::uint32_t m, std::uint32_t v)
{
    return ((m * v) >> 8) & m;
}

// Truncation toward zero that saturates (NaN gives 0), for coordinates a caller may have sent far off.
inline std::int64_t Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

inline int TruncInt(double v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(Trunc(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Channel value v of an 8-bit quantity cut (or widened) to n bits.
inline std::uint32_t ToBits(std::uint32_t v, int n)
{
    return n <= 8 ? v >> (8 - n) : v << (n - 8);
}

// The rectangle cut to the surface as [x0, x1) x [y0, y1); false when empty.
bool CutRect(const Rect& r, const SurfaceTarget& t, int& x0, int& y0, int& x1, int& y1)
{
    if (r.mWidth <= 0 || r.mHeight <= 0)
        return false;
    const std::int64_t left = std::max<std::int64_t>(r.mX, 0);
    const std::int64_t top = std::max<std::int64_t>(r.mY, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{r.mX} + r.mWidth, t.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{r.mY} + r.mHeight, t.height);
    if (left >= right || top >= bottom)
        return false;
    x0 = static_cast<int>(left);
    y0 = static_cast<int>(top);
    x1 = static_cast<int>(right);
    y1 = static_cast<int>(bottom);
    return true;
}

// A blit cut to the source and to the surface.
struct BlitArea
{
    int dx = 0, dy = 0; // top-left of the destination block
    int sx = 0, sy = 0; // top-left of the source block
    int w = 0, h = 0;
};

// Cuts src (refused when it starts outside the source) to the source, then the placement at (x, y) to the
// surface. Mirrored, source column sx + i lands on dx + w - 1 - i, so a cut on the left of the destination
// comes off the right of the source and the other way round.
bool CutBlit(int x, int y, const Rect& src, int srcW, int srcH, int dstW, int dstH, bool mirror, BlitArea& out)
{
    if (src.mX < 0 || src.mY < 0 || src.mWidth <= 0 || src.mHeight <= 0 || src.mX >= srcW || src.mY >= srcH)
        return false;
    std::int64_t sx = src.mX, sy = src.mY;
    std::int64_t w = std::min<std::int64_t>(src.mWidth, std::int64_t{srcW} - sx);
    std::int64_t h = std::min<std::int64_t>(src.mHeight, std::int64_t{srcH} - sy);
    std::int64_t dx = x, dy = y;
    if (dx < 0)
    {
        if (!mirror)
            sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dx + w > dstW)
    {
        const std::int64_t cut = dx + w - dstW;
        if (mirror)
            sx += cut;
        w -= cut;
    }
    if (dy < 0)
    {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    h = std::min<std::int64_t>(h, std::int64_t{dstH} - dy);
    if (w <= 0 || h <= 0)
        return false;
    out = BlitArea{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(sx),
                   static_cast<int>(sy), static_cast<int>(w),  static_cast<int>(h)};
    return true;
}

// The NativeAlpha words of one row of a source area: the words themselves, or gathered through the palette
// indices.
class NativeRows
{
public:
    NativeRows(const SurfaceSource& s, int sx, int w) : mSource(s), mX(sx)
    {
        if (s.indices != nullptr)
            mGathered.resize(static_cast<std::size_t>(w));
    }

    // Row sy read pixel by pixel (At) or in stretches (Span), so that a palette picture gathers only the
    // pixels drawn: most of a glyph's cell is transparent.
    void Select(int sy)
    {
        mStart = static_cast<std::size_t>(sy) * static_cast<std::size_t>(mSource.width) + static_cast<std::size_t>(mX);
    }
    [[nodiscard]] std::uint32_t At(int i) const
    {
        const std::size_t at = mStart + static_cast<std::size_t>(i);
        return mSource.indices == nullptr ? mSource.native[at] : mSource.native[mSource.indices[at]];
    }
    // Words i to i + n - 1 of the selected row, one after another.
    const std::uint32_t* Span(int i, int n)
    {
        const std::size_t at = mStart + static_cast<std::size_t>(i);
        if (mSource.indices == nullptr)
            return mSource.native + at;
        std::uint32_t* out = mGathered.data() + i;
        for (int k = 0; k < n; ++k)
            out[k] = mSource.native[mSource.indices[at + static_cast<std::size_t>(k)]];
        return out;
    }

    const std::uint32_t* Row(int sy)
    {
        const std::size_t start =
            static_cast<std::size_t>(sy) * static_cast<std::size_t>(mSource.width) + static_cast<std::size_t>(mX);
        if (mSource.indices == nullptr)
            return mSource.native + start;
        const std::uint8_t* indices = mSource.indices + start;
        for (std::size_t i = 0; i < mGathered.size(); ++i)
            mGathered[i] = mSource.native[indices[i]];
        return mGathered.data();
    }

private:
    const SurfaceSource& mSource;
    int mX;
    std::size_t mStart = 0;
    std::vector<std::uint32_t> mGathered;
};

// Asks for the cache lines of the first bytes of a span (at most kPrefetchBytes): along a row the processor
// streams on its own once it has begun.
constexpr std::size_t kPrefetchLine = 64;
constexpr std::size_t kPrefetchBytes = 256;
// How many rows ahead of the one being drawn are asked for.
constexpr int kPrefetchRowsAhead = 8;

inline void PrefetchLine(const std::uint8_t* p)
{
#if defined(__x86_64__) || defined(__i386__)
    // GCC drops __builtin_prefetch once it is inlined into these loops; the instruction is kept as is.
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

inline void PrefetchSpan(const void* start, std::size_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(start);
    const std::size_t end = std::min(bytes, kPrefetchBytes);
    for (std::size_t at = 0; at < end; at += kPrefetchLine)
        PrefetchLine(p + at);
    PrefetchLine(p + end - 1);
}

// A glyph or a small sprite is a narrow block of a wide picture (a font's strip is thousands of pixels
// wide), so each of its rows lies on cache lines of its own that no prefetcher foresees, and the full-screen
// copies of every frame have pushed them out of the caches by the next one. Asking for the rows a few ahead
// of the one being drawn overlaps those misses instead of waiting for each in turn.
class RowPrefetch
{
public:
    RowPrefetch(const SurfaceTarget& t, const Layout& l, const BlitArea& area, const SurfaceSource& s)
        : mTarget(t), mLayout(l), mArea(area), mSource(s)
    {
        for (int j = 0; j < std::min(area.h, kPrefetchRowsAhead); ++j)
            Request(j);
    }

    // Called before row j is drawn.
    void Ahead(int j) const
    {
        if (j + kPrefetchRowsAhead < mArea.h)
            Request(j + kPrefetchRowsAhead);
    }

private:
    void Request(int j) const
    {
        const std::size_t w = static_cast<std::size_t>(mArea.w);
        const std::size_t at = static_cast<std::size_t>(mArea.sy + j) * static_cast<std::size_t>(mSource.width) +
                               static_cast<std::size_t>(mArea.sx);
        if (mSource.runs != nullptr)
            PrefetchSpan(mSource.runs + at, w);
        if (mSource.indices != nullptr)
            PrefetchSpan(mSource.indices + at, w);
        else
            PrefetchSpan(mSource.native + at, w * 4);
        PrefetchSpan(PixelAt(mTarget, mLayout, mArea.dx, mArea.dy + j), w * static_cast<std::size_t>(mLayout.bytes));
    }

    const SurfaceTarget& mTarget;
    const Layout& mLayout;
    const BlitArea& mArea;
    const SurfaceSource& mSource;
};

// ---- One-pixel formulas (the reference the row loops are held to).

// Over of a NativeAlpha word: the destination scaled by 256 - A added to the premultiplied colour.
inline std::uint32_t OverSpread(std::uint32_t d, std::uint32_t n, std::uint32_t spreadMask)
{
    const std::uint32_t w = (256 - (n >> 24)) >> 3;
    return (n + Fold(((Spread(d, spreadMask) * w) >> 5) & spreadMask)) & 0xFFFFu;
}

inline std::uint32_t Over32(std::uint32_t d, std::uint32_t n)
{
    const std::uint32_t k = 256 - (n >> 24);
    return n + ((((d & 0xFF00FFu) * k) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * k) >> 8) & 0xFF00u);
}

// The over row of other layouts: n plus each destination channel scaled by 256 - A.
inline std::uint32_t OverMasks(std::uint32_t d, std::uint32_t n, const std::uint32_t* m)
{
    const std::uint32_t k = 256 - (n >> 24);
    std::uint32_t out = n;
    for (int c = 0; c < 3; ++c)
        out += (((d & m[c]) * k) >> 8) & m[c];
    return out;
}

// Per-draw constants of the tinted blits.
struct Tint
{
    int a = 255;
    std::uint32_t t[3] = {255, 255, 255}; // a x component / 255
    bool grey = false;
    std::uint32_t greyFactor = 0; // tr >> 3
};

Tint MakeTint(const Color& c)
{
    Tint tint;
    tint.a = Component(c.mAlpha);
    for (int i = 0; i < 3; ++i)
        tint.t[i] = static_cast<std::uint32_t>(tint.a * ColorChannel(c, i) / 255);
    tint.grey = tint.t[0] == tint.t[1] && tint.t[1] == tint.t[2];
    tint.greyFactor = tint.t[0] >> 3;
    return tint;
}

inline std::uint32_t TintedSpread(std::uint32_t d, std::uint32_t n, const Tint& tint, std::uint32_t spreadMask)
{
    const std::uint32_t alpha = n >> 24;
    const std::uint32_t sn = Spread(n, spreadMask) * tint.greyFactor;
    if (alpha == 255 && tint.a == 255)
        return Fold((sn >> 5) & spreadMask);
    const std::uint32_t keep = (256 - alpha * static_cast<std::uint32_t>(tint.a) / 255) >> 3;
    return Fold(((sn + Spread(d, spreadMask) * keep) >> 5) & spreadMask);
}

// The tinted row for "other pixels": the destination scaled by 256 - A x a / 255 (the nearest stretch uses
// it for every pixel).
inline std::uint32_t TintedOtherMasks(std::uint32_t d, std::uint32_t n, const Tint& tint, const std::uint32_t* m)
{
    const std::uint32_t keep = 256 - (n >> 24) * static_cast<std::uint32_t>(tint.a) / 255;
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out += (((n & m[c]) * tint.t[c] + (d & m[c]) * keep) >> 8) & m[c];
    return out;
}

inline std::uint32_t TintedMasks(std::uint32_t d, std::uint32_t n, const Tint& tint, const std::uint32_t* m)
{
    if ((n >> 24) == 255 && tint.a == 255)
    {
        std::uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out += (((n & m[c]) * tint.t[c]) >> 8) & m[c];
        return out;
    }
    return TintedOtherMasks(d, n, tint, m);
}

// Saturating add through the display's tables.
struct AddTables
{
    const int* table[3];
    std::uint32_t mask[3];
    int shift[3];
};

// False when a table cannot take the largest index the kernel forms: the sum of two channel fields.
bool MakeAddTables(const SurfaceTarget& t, AddTables& out)
{
    for (int c = 0; c < 3; ++c)
    {
        if (t.addTable[c] == nullptr || t.shift[c] < 0 || t.shift[c] > 31)
            return false;
        const std::uint64_t largest = (std::uint64_t{t.mask[c]} * 2) >> t.shift[c];
        if (largest >= static_cast<std::uint64_t>(std::max(t.addTableSize[c], 0)))
            return false;
        out.table[c] = t.addTable[c];
        out.mask[c] = t.mask[c];
        out.shift[c] = t.shift[c];
    }
    return true;
}

inline std::uint32_t AddWhite(std::uint32_t d, std::uint32_t n, const AddTables& a)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= static_cast<std::uint32_t>(a.table[c][((d & a.mask[c]) + (n & a.mask[c])) >> a.shift[c]]) << a.shift[c];
    return out;
}

inline std::uint32_t AddTinted(std::uint32_t d, std::uint32_t n, const AddTables& a, const Tint& tint)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
    {
        const std::uint32_t index =
            ((d & a.mask[c]) >> a.shift[c]) + (tint.t[c] * ((n & a.mask[c]) >> a.shift[c])) / 256;
        out |= static_cast<std::uint32_t>(a.table[c][index]) << a.shift[c];
    }
    return out;
}

// ---- Row loops. Each has a plain loop that is the one-pixel formula, and an SSE2 body for the standard
// layouts that gives the same bits.

#if KEST_SURFACE_SSE2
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

void CopyRow16(std::uint16_t* dst, const std::uint32_t* native, int n)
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

template <int Spread16> void OverRowSpread(std::uint16_t* dst, const std::uint32_t* native, int n)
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

void OverRow32(std::uint32_t* dst, const std::uint32_t* native, int n)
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

#if KEST_SURFACE_SSE2
// OverStretch32's vector body in 256-bit registers, eight pixels a round, lane for lane OverRow32's arithmetic.
// Returns how many pixels it drew, a multiple of eight.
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
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1)
        {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i k = _mm256_sub_epi32(k256, _mm256_srli_epi32(s, 24));
        const __m256i kk = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(kk, kk)), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(kk, kk)), 8);
        _mm256_storeu_si256(out, _mm256_add_epi32(s, _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb)));
    }
    return i;
}
#endif

// The over of a stretch of pixels none of which is transparent, opaque and partial ones mixed: Over32 of an
// opaque pixel keeps nothing of the destination (256 - 255 scales each byte to 0), so it is the word itself,
// and a block of opaque pixels is stored without reading the destination.
void OverStretch32(std::uint32_t* dst, const std::uint32_t* native, int n)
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
void AddRowStandard16(std::uint16_t* dst, const std::uint32_t* native, int n, const AddTables& tables)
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

void AddRowStandard32(std::uint32_t* dst, const std::uint32_t* native, int n, const AddTables& tables)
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
void AddTintedRow32(std::uint32_t* dst, const std::uint32_t* native, int n, const AddTables& tables, const Tint& tint)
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

#if KEST_SURFACE_SSE2
// TintedRow32's vector body in 256-bit registers, eight pixels a round, lane for lane the SSE2 body's
// arithmetic (each 128-bit half is one SSE2 round). Returns how many pixels it drew, a multiple of eight.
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
    const bool opaqueTint = opaqueShortcut && tint.a == 255;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(native + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i weighted = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(alpha, a32), by255), 7);
        __m256i keep = _mm256_sub_epi32(c256, weighted);
        if (opaqueTint)
            keep = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, c255), keep);
        const __m256i kk = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
        // (p + q) >> 8 = floor((p + q) / 2) >> 7, as in the SSE2 body.
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        const __m256i pLo = _mm256_mullo_epi16(sLo, t16), pHi = _mm256_mullo_epi16(sHi, t16);
        const __m256i qLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(kk, kk));
        const __m256i qHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(kk, kk));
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
            const __m256i leave = _mm256_cmpeq_epi32(alpha, zero);
            out = _mm256_blendv_epi8(out, d, leave);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}
#endif

// The tinted row at standard 32 bits. opaqueShortcut: the blended runs' TintedMasks, for pixels that are
// never transparent; otherwise the nearest stretch's TintedOtherMasks, pixels of alpha 0 left.
void TintedRow32(std::uint32_t* dst, const std::uint32_t* native, int n, const Tint& tint, const std::uint32_t* m,
                 bool opaqueShortcut)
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
template <int Standard16, typename Sample> void OverMasksRow16(std::uint16_t* dst, Sample native, int n)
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

template <typename Sample> void OverMasksRow32(std::uint32_t* dst, Sample native, int n)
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

} // namespace

// ---- Targets.

SurfaceTarget MakeSurfaceTarget(void* pixels, int pitch, int width, int height, int bitsPerPixel,
                                const std::uint32_t (&masks)[3], const int (&shifts)[3], const int (&widths)[3],
                                const std::vector<int>* const (&addTables)[3], bool rgbOrder)
{
    SurfaceTarget t;
    t.pixels = pixels;
    t.pitch = pitch;
    t.width = width;
    t.height = height;
    t.bitsPerPixel = bitsPerPixel;
    for (int c = 0; c < 3; ++c)
    {
        t.mask[c] = masks[c];
        t.shift[c] = shifts[c];
        t.bits[c] = widths[c];
        const std::vector<int>* table = addTables[c];
        t.addTable[c] = table != nullptr && !table->empty() ? table->data() : nullptr;
        t.addTableSize[c] = table != nullptr ? static_cast<int>(table->size()) : 0;
    }
    t.rgbOrder = rgbOrder;
    return t;
}

std::vector<int> SaturatingAddTable(int bits)
{
    const int max = (1 << bits) - 1;
    std::vector<int> table(static_cast<std::size_t>(2 * max + 1));
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        table[static_cast<std::size_t>(i)] = std::min(i, max);
    return table;
}

// ---- Fills.

namespace
{

// Per-fill constants of the translucent 16-bit fill: each pixel becomes the sum of its channels scaled
// by keep = 256 - a (with the mask added before the shift) plus term.
inline std::uint32_t FillTranslucent16(std::uint32_t d, std::uint32_t keep, std::uint32_t term, const std::uint32_t* m)
{
    std::uint32_t out = term;
    for (int c = 0; c < 3; ++c)
        out += ((((d & m[c]) * keep) + m[c]) >> 8) & m[c];
    return out & 0xFFFFu;
}

inline std::uint32_t FillTranslucent32(std::uint32_t d, std::uint32_t keep, std::uint32_t term, const std::uint32_t* m)
{
    std::uint32_t out = term;
    for (int c = 0; c < 3; ++c)
        out += (((d & m[c]) * keep) >> 8) & m[c];
    return out;
}

template <int Standard16>
void FillRow16(std::uint16_t* dst, int n, std::uint32_t keep, std::uint32_t term, const std::uint32_t* m)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    if constexpr (Standard16 != 0)
    {
        // Field by field: ((field x keep + field maximum) >> 8) is what the masked product with the mask
        // added before the shift gives.
        using F = Fields16<Standard16>;
        const __m128i w = _mm_set1_epi16(static_cast<short>(keep));
        const __m128i addRB = _mm_set1_epi16(0x1F);
        const __m128i addG = _mm_set1_epi16(F::kGreenMax);
        const __m128i t = _mm_set1_epi16(static_cast<short>(term));
        for (; i + 8 <= n; i += 8)
        {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            const __m128i scaled = ScaleFields16<Standard16, 8>(d, w, addRB, addG);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(scaled, t));
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = static_cast<std::uint16_t>(FillTranslucent16(dst[i], keep, term, m));
}

template <bool Standard>
void FillRow32(std::uint32_t* dst, int n, std::uint32_t keep, std::uint32_t term, const std::uint32_t* m)
{
    int i = 0;
#if KEST_SURFACE_SSE2
    if constexpr (Standard)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k = _mm_set1_epi16(static_cast<short>(keep));
        const __m128i t = _mm_set1_epi32(static_cast<int>(term));
        const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 4 <= n; i += 4)
        {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k), 8);
            const __m128i scaled = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(scaled, t));
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = FillTranslucent32(dst[i], keep, term, m);
}

} // namespace

bool SurfaceFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c)
{
    Layout l;
    int x0, y0, x1, y1;
    if (!Describe(t, l) || !CutRect(rect, t, x0, y0, x1, y1))
        return false;
    const int a = Component(c.mAlpha);
    if (a == 0)
        return false;
    const int n = x1 - x0;
    const std::uint32_t* m = t.mask;
    std::uint32_t term = 0;
    if (a == 255)
    {
        // 16 bits scale by c + 1, so 255 fills the whole field; 32 bits by c (255 becomes 254).
        const int plus = l.bytes == 2 ? 1 : 0;
        for (int i = 0; i < 3; ++i)
            term |= Scaled(m[i], static_cast<std::uint32_t>(ColorChannel(c, i) + plus));
        if (l.rowStep == n)
        {
            // Whole rows lie end to end: one store of them all.
            const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(y1 - y0);
            if (l.bytes == 2)
                StoreRow16(RowOf<std::uint16_t>(t, l, y0), count, static_cast<std::uint16_t>(term));
            else
                StoreRow32(RowOf<std::uint32_t>(t, l, y0), count, term);
            return true;
        }
        for (int y = y0; y < y1; ++y)
        {
            if (l.bytes == 2)
                StoreRow16(RowOf<std::uint16_t>(t, l, y) + x0, static_cast<std::size_t>(n),
                           static_cast<std::uint16_t>(term));
            else
                StoreRow32(RowOf<std::uint32_t>(t, l, y) + x0, static_cast<std::size_t>(n), term);
        }
        return true;
    }
    const int round = l.bytes == 2 ? 128 : 127;
    for (int i = 0; i < 3; ++i)
        term += Scaled(m[i], static_cast<std::uint32_t>(((a * ColorChannel(c, i) + round) >> 8) + 1));
    const auto keep = static_cast<std::uint32_t>(256 - a);
    for (int y = y0; y < y1; ++y)
    {
        if (l.bytes == 2)
        {
            std::uint16_t* row = RowOf<std::uint16_t>(t, l, y) + x0;
            if (l.standard == 565)
                FillRow16<565>(row, n, keep, term & 0xFFFFu, m);
            else if (l.standard == 555)
                FillRow16<555>(row, n, keep, term & 0xFFFFu, m);
            else
                FillRow16<0>(row, n, keep, term, m);
        }
        else
        {
            std::uint32_t* row = RowOf<std::uint32_t>(t, l, y) + x0;
            if (l.standard == 8888)
                FillRow32<true>(row, n, keep, term, m);
            else
                FillRow32<false>(row, n, keep, term, m);
        }
    }
    return true;
}

namespace
{

// Per-channel amounts of the additive fill and line: (a x c / 255) cut to the channel's width. False when
// a table cannot take a full channel plus its amount.
bool AdditiveAmounts(const SurfaceTarget& t, const Color& c, AddTables& tables, std::uint32_t* amount)
{
    for (int i = 0; i < 3; ++i)
    {
        if (t.addTable[i] == nullptr || t.shift[i] < 0 || t.shift[i] > 31 || t.bits[i] < 0 || t.bits[i] > 24)
            return false;
        amount[i] = ToBits(static_cast<std::uint32_t>(Component(c.mAlpha) * ColorChannel(c, i) / 255), t.bits[i]);
        const std::uint64_t largest = (std::uint64_t{t.mask[i]} >> t.shift[i]) + amount[i];
        if (largest >= static_cast<std::uint64_t>(std::max(t.addTableSize[i], 0)))
            return false;
        tables.table[i] = t.addTable[i];
        tables.mask[i] = t.mask[i];
        tables.shift[i] = t.shift[i];
    }
    return true;
}

inline std::uint32_t AddAmount(std::uint32_t d, const AddTables& a, const std::uint32_t* amount)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= static_cast<std::uint32_t>(a.table[c][((d & a.mask[c]) >> a.shift[c]) + amount[c]]) << a.shift[c];
    return out;
}

} // namespace

bool SurfaceAdditiveFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c)
{
    Layout l;
    int x0, y0, x1, y1;
    AddTables tables{};
    std::uint32_t amount[3];
    if (!Describe(t, l) || !CutRect(rect, t, x0, y0, x1, y1) || !AdditiveAmounts(t, c, tables, amount))
        return false;
    // At the standard layouts the amounts, each within its field, form one constant pixel added with
    // saturation (AddFields16, or a byte add at 32 bits).
    const std::uint32_t packed = (amount[0] << t.shift[0]) | (amount[1] << t.shift[1]) | (amount[2] << t.shift[2]);
    for (int y = y0; y < y1; ++y)
    {
        int x = x0;
        if (l.bytes == 2)
        {
            std::uint16_t* row = RowOf<std::uint16_t>(t, l, y);
#if KEST_SURFACE_SSE2
            const __m128i s = _mm_set1_epi16(static_cast<short>(packed));
            if (l.standard == 565)
                for (; x + 8 <= x1; x += 8)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                                     AddFields16<565>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), s));
            else if (l.standard == 555)
                for (; x + 8 <= x1; x += 8)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                                     AddFields16<555>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), s));
#endif
            for (; x < x1; ++x)
                row[x] = static_cast<std::uint16_t>(AddAmount(row[x], tables, amount));
        }
        else
        {
            std::uint32_t* row = RowOf<std::uint32_t>(t, l, y);
#if KEST_SURFACE_SSE2
            if (l.standard == 8888)
            {
                const __m128i s = _mm_set1_epi32(static_cast<int>(packed));
                const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
                for (; x + 4 <= x1; x += 4)
                {
                    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(_mm_adds_epu8(d, s), rgb));
                }
            }
#endif
            for (; x < x1; ++x)
                row[x] = AddAmount(row[x], tables, amount);
        }
    }
    return true;
}

// ---- Lines.

namespace
{

// End points beyond this distance are pulled in, so every step fits 64-bit arithmetic; real lines are
// clipped long before.
constexpr double kLineCoordLimit = 1 << 28;

inline double LineCoord(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -kLineCoordLimit, kLineCoordLimit);
}

// The Bresenham walk along the major axis from the end with the smaller major coordinate. plot(x, y) gets
// every point, on the surface or not. The walk ends early once the major axis has left the surface
// (width x height), past which nothing more could be plotted.
template <typename Plot> void WalkLine(double x1, double y1, double x2, double y2, int width, int height, Plot plot)
{
    x1 = LineCoord(x1);
    y1 = LineCoord(y1);
    x2 = LineCoord(x2);
    y2 = LineCoord(y2);
    double dx = x2 - x1;
    double dy = y2 - y1;
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (std::fabs(dx) <= std::fabs(dy))
    {
        double sx = x1, sy = y1, ey = y2;
        if (dy < 0)
        {
            sx = x2;
            sy = y2;
            ey = y1;
            dx = -dx;
            dy = -dy;
        }
        const int step = dx >= 0 ? 1 : -1;
        const double adx = std::fabs(dx), ady = std::fabs(dy);
        std::int64_t x = Trunc(sx);
        std::int64_t row = Trunc(sy);
        const std::int64_t twoDx = Trunc(2 * adx);
        std::int64_t e = Trunc((sx - static_cast<double>(x)) * static_cast<double>(twoDx) +
                               static_cast<double>(Trunc(2 * adx - ady)));
        const std::int64_t diagonal = Trunc(2 * (adx - ady));
        std::int64_t counter = Trunc(sy + 1);
        plot(x, row);
        while (static_cast<double>(counter) <= ey && row < height)
        {
            if (e < 1)
                e += twoDx;
            else
            {
                x += step;
                const auto xd = static_cast<double>(x), yd = static_cast<double>(counter);
                if (xd < minX || yd < minY || xd > maxX || yd > maxY)
                    return;
                e += diagonal;
            }
            ++row;
            plot(x, row);
            ++counter;
        }
        return;
    }
    double sx = x1, sy = y1, ex = x2;
    if (dx < 0)
    {
        sx = x2;
        sy = y2;
        ex = x1;
        dx = -dx;
        dy = -dy;
    }
    const int step = dy >= 0 ? 1 : -1;
    const double adx = std::fabs(dx), ady = std::fabs(dy);
    std::int64_t y = Trunc(sy);
    std::int64_t column = Trunc(sx);
    const std::int64_t twoDy = Trunc(2 * ady);
    std::int64_t e =
        Trunc((sy - static_cast<double>(y)) * static_cast<double>(twoDy) + static_cast<double>(Trunc(2 * ady - adx)));
    const std::int64_t diagonal = Trunc(2 * (ady - adx));
    std::int64_t counter = Trunc(sx + 1);
    plot(column, y);
    while (static_cast<double>(counter) <= ex && column < width)
    {
        if (e < 1)
            e += twoDy;
        else
        {
            const auto xd = static_cast<double>(counter);
            if (xd < minX)
                return;
            y += step;
            const auto yd = static_cast<double>(y);
            if (yd < minY || xd > maxX || yd > maxY)
                return;
            e += diagonal;
        }
        ++column;
        plot(column, y);
        ++counter;
    }
}

} // namespace

bool SurfaceDrawLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c)
{
    Layout l;
    if (!Describe(t, l))
        return false;
    const int a = Component(c.mAlpha);
    const std::uint32_t* m = t.mask;
    std::uint32_t term = 0;
    std::uint32_t keep = 0;
    if (a == 255)
    {
        for (int i = 0; i < 3; ++i)
            term |= ((m[i] * static_cast<std::uint32_t>(ColorChannel(c, i)) + (m[i] >> 1)) >> 8) & m[i];
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            term +=
                ((m[i] * static_cast<std::uint32_t>((a * ColorChannel(c, i) + 128) >> 8) + (m[i] >> 1)) >> 8) & m[i];
        keep = static_cast<std::uint32_t>(256 - a);
    }
    WalkLine(x1, y1, x2, y2, t.width, t.height,
             [&](std::int64_t x, std::int64_t y)
             {
                 if (x < 0 || y < 0 || x >= t.width || y >= t.height)
                     return;
                 void* p = PixelAt(t, l, x, y);
                 std::uint32_t out = term;
                 if (a != 255)
                 {
                     const std::uint32_t d = LoadPixel(p, l.bytes);
                     for (int i = 0; i < 3; ++i)
                         out += (((d & m[i]) * keep + (m[i] >> 1)) >> 8) & m[i];
                 }
                 StorePixel(p, l.bytes, out);
             });
    return true;
}

bool SurfaceAdditiveDrawLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c)
{
    Layout l;
    AddTables tables{};
    std::uint32_t amount[3];
    if (!Describe(t, l) || !AdditiveAmounts(t, c, tables, amount))
        return false;
    WalkLine(x1, y1, x2, y2, t.width, t.height,
             [&](std::int64_t x, std::int64_t y)
             {
                 if (x < 0 || y < 0 || x >= t.width || y >= t.height)
                     return;
                 void* p = PixelAt(t, l, x, y);
                 StorePixel(p, l.bytes, AddAmount(LoadPixel(p, l.bytes), tables, amount));
             });
    return true;
}

bool SurfaceDrawLineAA(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c)
{
    Layout l;
    if (!Describe(t, l) || (l.bytes == 2 && l.spread == 0))
        return false;
    std::uint32_t colour = 0;
    for (int i = 0; i < 3; ++i)
        colour |= Scaled(t.mask[i], static_cast<std::uint32_t>(ColorChannel(c, i)));
    const int alpha = Component(c.mAlpha);
    const std::uint32_t spreadColour = l.bytes == 2 ? Spread(colour, l.spreadMask) : 0;

    auto blend = [&](std::int64_t x, std::int64_t y, std::uint32_t w)
    {
        if (x < 0 || y < 0 || x >= t.width || y >= t.height)
            return;
        if (alpha != 255)
            w = ((static_cast<std::uint32_t>(alpha) + 1) * w) >> 8;
        void* p = PixelAt(t, l, x, y);
        const std::uint32_t d = LoadPixel(p, l.bytes);
        if (l.bytes == 4)
        {
            const std::uint32_t rb = (((colour & 0xFF00FFu) * w + (d & 0xFF00FFu) * (256 - w)) >> 8) & 0xFF00FFu;
            const std::uint32_t g = (((colour & 0xFF00u) * w + (d & 0xFF00u) * (256 - w)) >> 8) & 0xFF00u;
            StorePixel(p, 4, rb | g);
            return;
        }
        const std::uint32_t source = Fold((((w >> 3) * spreadColour) >> 5) & l.spreadMask);
        const std::uint32_t dest = Fold(((Spread(d, l.spreadMask) * ((256 - w) >> 3)) >> 5) & l.spreadMask);
        StorePixel(p, 2, source + dest);
    };

    x1 = LineCoord(x1);
    y1 = LineCoord(y1);
    x2 = LineCoord(x2);
    y2 = LineCoord(y2);
    std::int64_t x1i = Trunc(x1), y1i = Trunc(y1), x2i = Trunc(x2), y2i = Trunc(y2);
    if (y2i < y1i)
    {
        std::swap(x1i, x2i);
        std::swap(y1i, y2i);
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const std::int64_t dyi = y2i - y1i;
    const std::int64_t dxi = x2i - x1i;
    const int step = dxi >= 0 ? 1 : -1;
    const std::int64_t adx = dxi >= 0 ? dxi : -dxi;
    // The 16.16 accumulator wraps as an unsigned 32-bit value (a negative increment carries at once).
    auto acc = static_cast<std::uint32_t>(
        Trunc(std::fabs(y1 - static_cast<double>(y1i)) * std::fabs(x1 - static_cast<double>(x1i)) * 65536.0));
    auto fraction = [&acc]() { return (acc >> 8) & 0xFFu; };
    blend(x1i, y1i, 255 - fraction());
    std::int64_t x = x1i, y = y1i;
    if (adx < dyi)
    {
        const auto increment = static_cast<std::uint32_t>(Trunc(step * (x2 - x1) / (y2 - y1) * 65536.0));
        // Rows past the bottom can take nothing more.
        for (std::int64_t i = 1; i < dyi && y < t.height; ++i)
        {
            acc += increment;
            if (acc >= 65536u)
            {
                acc &= 0xFFFFu;
                x += step;
            }
            ++y;
            const std::uint32_t f = fraction();
            blend(x, y, 255 - f);
            if (x + step >= 0 && x + step < t.width)
                blend(x + step, y, f);
        }
    }
    else if (adx > 1)
    {
        const auto increment = static_cast<std::uint32_t>(Trunc((y2 - y1) / (step * (x2 - x1)) * 65536.0));
        // Columns past the surface's side the line moves towards can take nothing more.
        for (std::int64_t i = 1; i < adx && (step > 0 ? x < t.width : x >= 0); ++i)
        {
            acc += increment;
            if (acc >= 65536u)
            {
                acc &= 0xFFFFu;
                ++y;
            }
            x += step;
            const std::uint32_t f = fraction();
            blend(x, y, 255 - f);
            if (y < t.height - 1)
                blend(x, y + 1, f);
        }
    }
    blend(x2i, y2i, 255 - fraction());
    return true;
}

bool SurfaceFillSpansWithCoverage(const SurfaceTarget& t, const Span* spans, int count, const Color& c,
                                  const std::uint8_t* map, int mapX, int mapY, int mapPitch, int mapRows)
{
    Layout l;
    if (!Describe(t, l) || spans == nullptr || count <= 0 || map == nullptr || mapPitch <= 0 || mapRows <= 0)
        return false;
    const std::uint32_t* m = t.mask;
    std::uint32_t colour = 0;
    for (int i = 0; i < 3; ++i)
        colour |= Scaled(m[i], static_cast<std::uint32_t>(ColorChannel(c, i)));
    const auto alpha = static_cast<std::uint32_t>(Component(c.mAlpha));
    bool drew = false;
    for (int s = 0; s < count; ++s)
    {
        const Span& span = spans[s];
        const std::int64_t mapRow = std::int64_t{span.y} - mapY;
        if (span.y < 0 || span.y >= t.height || mapRow < 0 || mapRow >= mapRows || span.width <= 0)
            continue;
        const std::int64_t first = std::max<std::int64_t>({span.x, 0, mapX});
        const std::int64_t last = std::min<std::int64_t>(
            {std::int64_t{span.x} + span.width, t.width, std::int64_t{mapX} + mapPitch}); // exclusive
        if (first >= last)
            continue;
        const std::uint8_t* coverage = map + mapRow * mapPitch + (first - mapX);
        void* rowStart = PixelAt(t, l, first, span.y);
        drew = true;
        for (std::int64_t i = 0; i < last - first; ++i)
        {
            const std::uint32_t a = ((coverage[i] + 1u) * alpha) >> 8;
            void* p = static_cast<std::uint8_t*>(rowStart) + i * l.bytes;
            const std::uint32_t d = LoadPixel(p, l.bytes);
            std::uint32_t out = 0;
            for (int k = 0; k < 3; ++k)
                out |= (((d & m[k]) * (256 - a) + (colour & m[k]) * a) >> 8) & m[k];
            StorePixel(p, l.bytes, out);
        }
    }
    return drew;
}

// ---- Blits.

bool SurfaceCopyBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src)
{
    Layout l;
    BlitArea area;
    if (!Describe(t, l) || !s.IsValid() || (s.hasTrans && s.runs == nullptr) ||
        !CutBlit(x, y, src, s.width, s.height, t.width, t.height, false, area))
        return false;
    NativeRows rows(s, area.sx, area.w);
    const RowPrefetch prefetch(t, l, area, s);
    for (int j = 0; j < area.h; ++j)
    {
        prefetch.Ahead(j);
        const std::uint32_t* native = rows.Row(area.sy + j);
        auto copy = [&](int i, int n)
        {
            if (l.bytes == 2)
                CopyRow16(RowOf<std::uint16_t>(t, l, area.dy + j) + area.dx + i, native + i, n);
            else
                std::memcpy(RowOf<std::uint32_t>(t, l, area.dy + j) + area.dx + i, native + i,
                            static_cast<std::size_t>(n) * 4);
        };
        if (!s.hasTrans)
        {
            copy(0, area.w);
            continue;
        }
        // Without partial alpha every run is transparent (left) or opaque (copied).
        const std::uint8_t* runs =
            s.runs + static_cast<std::size_t>(area.sy + j) * static_cast<std::size_t>(s.width) + area.sx;
        for (int i = 0; i < area.w;)
        {
            // Alpha 0 is a run class of its own: skipping those runs leaves exactly the pixels of alpha 0.
            const int n = std::min<int>(std::max<int>(runs[i], 1), area.w - i);
            if ((native[i] >> 24) != 0)
                copy(i, n);
            i += n;
        }
    }
    return true;
}

namespace
{

// One pixel of the blended-run blit in its layout: untinted over, or tinted.
struct BlendPixel
{
    const Layout* l;
    const std::uint32_t* m;
    Tint tint;
    bool tinted;

    [[nodiscard]] std::uint32_t Over(std::uint32_t d, std::uint32_t n) const
    {
        if (l->spread != 0)
            return OverSpread(d, n, l->spreadMask);
        if (l->bytes == 4)
            return Over32(d, n);
        return OverMasks(d, n, m) & 0xFFFFu;
    }
    [[nodiscard]] std::uint32_t Tinted(std::uint32_t d, std::uint32_t n) const
    {
        if (tint.grey && l->spread != 0)
            return TintedSpread(d, n, tint, l->spreadMask);
        const std::uint32_t out = TintedMasks(d, n, tint, m);
        return l->bytes == 2 ? out & 0xFFFFu : out;
    }
};

// A forward run of pixels over the destination (the vector rows where they apply).
template <typename P> void OverRun(P* dst, const std::uint32_t* native, int n, const BlendPixel& px)
{
    if constexpr (sizeof(P) == 2)
    {
        if (px.l->spread == 565)
            return OverRowSpread<565>(dst, native, n);
        if (px.l->spread == 555)
            return OverRowSpread<555>(dst, native, n);
    }
    else
    {
        return OverRow32(dst, native, n);
    }
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<P>(px.Over(dst[i], native[i]));
}

template <typename P>
void BlendRows(const SurfaceTarget& t, const Layout& l, const BlitArea& area, const SurfaceSource& s, bool mirror,
               const BlendPixel& px)
{
    NativeRows rows(s, area.sx, area.w);
    const RowPrefetch prefetch(t, l, area, s);
    for (int j = 0; j < area.h; ++j)
    {
        prefetch.Ahead(j);
        rows.Select(area.sy + j);
        const std::uint8_t* runs =
            s.runs + static_cast<std::size_t>(area.sy + j) * static_cast<std::size_t>(s.width) + area.sx;
        P* row = RowOf<P>(t, l, area.dy + j) + area.dx;
        if constexpr (sizeof(P) == 4)
        {
            if (!mirror && !px.tinted && s.stretches != nullptr)
            {
                // The stretches the blit below finds by walking the runs, listed: an opaque sprite's row is
                // one call, not a walk through its soft edges' runs.
                const std::int32_t* stretch = s.stretches + s.stretchRows[area.sy + j];
                const std::int32_t* const last = s.stretches + s.stretchRows[area.sy + j + 1];
                for (; stretch != last; stretch += 2)
                {
                    const int begin = std::max(stretch[0] - area.sx, 0);
                    const int end = std::min(stretch[1] - area.sx, area.w);
                    if (begin >= area.w)
                        break;
                    if (begin < end)
                        OverStretch32(row + begin, rows.Span(begin, end - begin), end - begin);
                }
                continue;
            }
        }
        // The end of the stretch of pixels that are not transparent from run end onwards.
        const auto stretchEnd = [&](int end)
        {
            while (end < area.w && (rows.At(end) >> 24) != 0)
                end += std::min<int>(std::max<int>(runs[end], 1), area.w - end);
            return end;
        };
        for (int i = 0; i < area.w;)
        {
            const int n = std::min<int>(std::max<int>(runs[i], 1), area.w - i);
            const std::uint32_t alpha = rows.At(i) >> 24;
            if (alpha == 0)
            {
                i += n;
                continue;
            }
            if constexpr (sizeof(P) == 4)
            {
                if (!mirror && !px.tinted)
                {
                    // The over formula leaves an opaque pixel's word as it is, so opaque and partial runs go
                    // through it alike, the whole stretch up to the next transparent run at once: a sprite's
                    // soft edge is a string of short runs, each too short for the vector loop and a copy call
                    // of its own. (At 16 bits the run by run copy of opaque runs stays faster.)
                    const int end = stretchEnd(i + n);
                    OverStretch32(row + i, rows.Span(i, end - i), end - i);
                    i = end;
                    continue;
                }
            }
            if (mirror)
            {
                P* out = row + (area.w - 1 - i);
                const std::uint32_t* native = rows.Span(i, n);
                for (int k = 0; k < n; ++k)
                {
                    const std::uint32_t d = out[-k];
                    const std::uint32_t v = native[k];
                    out[-k] = static_cast<P>(px.tinted      ? px.Tinted(d, v)
                                             : alpha == 255 ? (sizeof(P) == 2 ? v & 0xFFFFu : v)
                                                            : px.Over(d, v));
                }
            }
            else if (px.tinted)
            {
                if constexpr (sizeof(P) == 4)
                {
                    if (l.standard == 8888)
                    {
                        // One formula takes opaque and partial pixels alike, so the whole stretch up to the
                        // next transparent run goes at once: a glyph's edge is a string of runs of one or two
                        // pixels, each too short for the vector loop on its own.
                        const int end = stretchEnd(i + n);
                        TintedRow32(row + i, rows.Span(i, end - i), end - i, px.tint, px.m, true);
                        i = end;
                        continue;
                    }
                }
                const std::uint32_t* native = rows.Span(i, n);
                for (int k = 0; k < n; ++k)
                    row[i + k] = static_cast<P>(px.Tinted(row[i + k], native[k]));
            }
            else if (alpha == 255)
            {
                if constexpr (sizeof(P) == 2)
                    CopyRow16(row + i, rows.Span(i, n), n);
                else
                    std::memcpy(row + i, rows.Span(i, n), static_cast<std::size_t>(n) * 4);
            }
            else
            {
                OverRun(row + i, rows.Span(i, n), n, px);
            }
            i += n;
        }
    }
}

template <typename P>
void AddRows(const SurfaceTarget& t, const Layout& l, const BlitArea& area, const SurfaceSource& s, bool mirror,
             const AddTables& tables, const Tint& tint, bool tinted)
{
    NativeRows rows(s, area.sx, area.w);
    const RowPrefetch prefetch(t, l, area, s);
    for (int j = 0; j < area.h; ++j)
    {
        prefetch.Ahead(j);
        const std::uint32_t* native = rows.Row(area.sy + j);
        const std::uint8_t* runs =
            s.runs + static_cast<std::size_t>(area.sy + j) * static_cast<std::size_t>(s.width) + area.sx;
        P* row = RowOf<P>(t, l, area.dy + j) + area.dx;
        for (int i = 0; i < area.w;)
        {
            const int n = std::min<int>(std::max<int>(runs[i], 1), area.w - i);
            if ((native[i] & 0x00FFFFFFu) == 0)
            {
                i += n;
                continue;
            }
            if constexpr (sizeof(P) == 4)
            {
                if (!mirror && tinted && l.standard == 8888)
                {
                    AddTintedRow32(row + i, native + i, n, tables, tint);
                    i += n;
                    continue;
                }
            }
            if (mirror || tinted)
            {
                for (int k = 0; k < n; ++k)
                {
                    P& d = mirror ? row[area.w - 1 - i - k] : row[i + k];
                    d = static_cast<P>(tinted ? AddTinted(d, native[i + k], tables, tint)
                                              : AddWhite(d, native[i + k], tables));
                }
            }
            else if constexpr (sizeof(P) == 2)
            {
                if (l.standard == 565)
                    AddRowStandard16<565>(row + i, native + i, n, tables);
                else if (l.standard == 555)
                    AddRowStandard16<555>(row + i, native + i, n, tables);
                else
                    for (int k = 0; k < n; ++k)
                        row[i + k] = static_cast<P>(AddWhite(row[i + k], native[i + k], tables));
            }
            else
            {
                if (l.standard == 8888)
                    AddRowStandard32(row + i, native + i, n, tables);
                else
                    for (int k = 0; k < n; ++k)
                        row[i + k] = AddWhite(row[i + k], native[i + k], tables);
            }
            i += n;
        }
    }
}

} // namespace

bool SurfaceBlendBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src, const Color& c,
                      bool mirror)
{
    Layout l;
    BlitArea area;
    if (!Describe(t, l) || !s.IsValid() || s.runs == nullptr ||
        !CutBlit(x, y, src, s.width, s.height, t.width, t.height, mirror, area))
        return false;
    const BlendPixel px{&l, t.mask, MakeTint(c), !IsWhite(c)};
    if (l.bytes == 2)
        BlendRows<std::uint16_t>(t, l, area, s, mirror, px);
    else
        BlendRows<std::uint32_t>(t, l, area, s, mirror, px);
    return true;
}

bool SurfaceAdditiveBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src, const Color& c,
                         bool mirror)
{
    Layout l;
    BlitArea area;
    AddTables tables{};
    if (!Describe(t, l) || !s.IsValid() || s.runs == nullptr || !MakeAddTables(t, tables) ||
        !CutBlit(x, y, src, s.width, s.height, t.width, t.height, mirror, area))
        return false;
    const Tint tint = MakeTint(c);
    const bool tinted = !IsWhite(c);
    if (l.bytes == 2)
        AddRows<std::uint16_t>(t, l, area, s, mirror, tables, tint, tinted);
    else
        AddRows<std::uint32_t>(t, l, area, s, mirror, tables, tint, tinted);
    return true;
}

bool SurfaceDirectBlit(const SurfaceTarget& t, int x, int y, const PixelSource& s, const Rect& src)
{
    Layout l;
    BlitArea area;
    if (!Describe(t, l) || !s.IsValid() || !CutBlit(x, y, src, s.width, s.height, t.width, t.height, false, area))
        return false;
    const std::uint32_t* m = t.mask;
    const bool spread = l.spread != 0 && t.rgbOrder;
    const bool fixed32 = l.bytes == 4 && t.rgbOrder;
    auto pack16 = [&l](std::uint32_t p)
    {
        if (l.spread == 565)
            return ((p >> 8) & 0xF800u) | ((p >> 5) & 0x7E0u) | ((p >> 3) & 0x1Fu);
        return ((p >> 9) & 0x7C00u) | ((p >> 6) & 0x3E0u) | ((p >> 3) & 0x1Fu);
    };
    for (int j = 0; j < area.h; ++j)
    {
        std::uint8_t* row = static_cast<std::uint8_t*>(PixelAt(t, l, area.dx, area.dy + j));
        for (int i = 0; i < area.w; ++i)
        {
            const std::uint32_t p = s.At(area.sx + i, area.sy + j);
            const std::uint32_t alpha = p >> 24;
            void* at = row + static_cast<std::ptrdiff_t>(i) * l.bytes;
            const std::uint32_t d = LoadPixel(at, l.bytes);
            std::uint32_t out;
            if (spread)
            {
                const std::uint32_t sd = Spread(d, l.spreadMask);
                out = Fold((sd + (((Spread(pack16(p), l.spreadMask) - sd) * (alpha >> 3)) >> 5)) & l.spreadMask);
            }
            else if (fixed32)
            {
                const std::uint32_t rb =
                    (((((p & 0xFF00FFu) - (d & 0xFF00FFu)) * alpha) >> 8) + (d & 0xFF00FFu)) & 0xFF00FFu;
                const std::uint32_t g = (((((p & 0xFF00u) - (d & 0xFF00u)) * alpha) >> 8) + (d & 0xFF00u)) & 0xFF00u;
                out = rb | g;
            }
            else
            {
                // 64-bit products: the mask x channel x alpha term passes 32 bits for 32-bit masks.
                std::uint64_t sum = 0;
                for (int k = 0; k < 3; ++k)
                {
                    const std::uint64_t mk = m[k];
                    const std::uint64_t channel = (p >> (16 - 8 * k)) & 0xFFu;
                    sum += (((d & m[k]) * std::uint64_t{256 - alpha} + (mk * channel * alpha) / 256 + (mk >> 1)) >> 8) &
                           mk;
                }
                out = static_cast<std::uint32_t>(sum);
            }
            StorePixel(at, l.bytes, out);
        }
    }
    return true;
}

// ---- Rotated blit.

#if defined(KEST_SURFACE_SSE2)
// What every pixel of a blended 32-bit turned blit shares, in 16-bit lanes of two pixels (blue, green, red,
// alpha each).
struct UnturnedLanes
{
    __m128i tintAlpha; // the colour's alpha in every lane
    __m128i tint;      // each colour component + 1, 0 in the alpha lanes
};

inline UnturnedLanes MakeUnturnedLanes(int tintAlpha, const int (&comp)[3])
{
    const auto r = static_cast<std::int16_t>(comp[0]);
    const auto g = static_cast<std::int16_t>(comp[1]);
    const auto b = static_cast<std::int16_t>(comp[2]);
    return {_mm_set1_epi16(static_cast<std::int16_t>(tintAlpha)), _mm_set_epi16(0, r, g, b, 0, r, g, b)};
}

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

// UnturnedPair in 256-bit registers: two pixels in each 128-bit half, lane for lane the same arithmetic.
// The bases' registers hold the SSE2 bases in both halves.
struct UnturnedBasesAvx2
{
    __m256i leftTop, rightTop, leftBottom, rightBottom;
};

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedTermAvx2(__m256i texel, __m256i base, __m256i tintAlpha)
{
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i one = _mm256_set_epi16(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    __m256i w = _mm256_mulhi_epu16(base, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(texel, 0xFF), 0xFF));
    if constexpr (Tinted)
        w = _mm256_srli_epi16(_mm256_mullo_epi16(w, tintAlpha), 8);
    return _mm256_mullo_epi16(w, _mm256_or_si256(_mm256_and_si256(texel, colour), one));
}

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedFinishAvx2(__m256i sums, __m256i d, __m256i tint,
                                                                  __m256i& weight)
{
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    weight = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sums, 0xFF), 0xFF);
    __m256i channel = _mm256_srli_epi16(sums, 8);
    if constexpr (Tinted)
        channel = _mm256_srli_epi16(_mm256_mullo_epi16(channel, tint), 8);
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), weight)), 8);
    return _mm256_and_si256(_mm256_add_epi16(channel, kept), colour);
}

template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i UnturnedPairAvx2(__m256i tl, __m256i tr, __m256i bl, __m256i br,
                                                                __m256i d, const UnturnedBasesAvx2& bases,
                                                                __m256i tintAlpha, __m256i tint, __m256i& weight)
{
    const __m256i sums = _mm256_add_epi16(_mm256_add_epi16(UnturnedTermAvx2<Tinted>(tl, bases.leftTop, tintAlpha),
                                                           UnturnedTermAvx2<Tinted>(tr, bases.rightTop, tintAlpha)),
                                          _mm256_add_epi16(UnturnedTermAvx2<Tinted>(bl, bases.leftBottom, tintAlpha),
                                                           UnturnedTermAvx2<Tinted>(br, bases.rightBottom, tintAlpha)));
    return UnturnedFinishAvx2<Tinted>(sums, d, tint, weight);
}

// ColumnPair in 256-bit registers.
template <bool Tinted>
__attribute__((target("avx2"))) inline __m256i ColumnPairAvx2(__m256i tl, __m256i bl, __m256i d,
                                                              const UnturnedBasesAvx2& bases, __m256i tintAlpha,
                                                              __m256i tint, __m256i& weight)
{
    const __m256i sums = _mm256_add_epi16(UnturnedTermAvx2<Tinted>(tl, bases.leftTop, tintAlpha),
                                          UnturnedTermAvx2<Tinted>(bl, bases.leftBottom, tintAlpha));
    return UnturnedFinishAvx2<Tinted>(sums, d, tint, weight);
}

// The SSE2 bases in both halves of each register.
__attribute__((target("avx2"))) inline UnturnedBasesAvx2 WideBases(const BilinearBasesSse2& bases)
{
    const __m256i top2 = _mm256_broadcastsi128_si256(bases.top);
    const __m256i bottom2 = _mm256_broadcastsi128_si256(bases.bottom);
    return {_mm256_unpacklo_epi64(top2, top2), _mm256_unpackhi_epi64(top2, top2),
            _mm256_unpacklo_epi64(bottom2, bottom2), _mm256_unpackhi_epi64(bottom2, bottom2)};
}

// UnturnedRow8888 eight pixels a round: the texels of pixels 0, 1, 4 and 5 widen into the low halves' lanes
// and those of 2, 3, 6 and 7 into the high ones, which the final pack puts back in order. Eight pixels whose
// texels all have alpha 0 are left as they are. Returns how many pixels it drew, a multiple of eight.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
UnturnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const UnturnedBasesAvx2 wide = WideBases(bases);
    const __m256i tintAlpha = _mm256_broadcastsi128_si256(lanes.tintAlpha);
    const __m256i tint = _mm256_broadcastsi128_si256(lanes.tint);
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // The right neighbour of the eighth sample is inside the rectangle, so the loads at +1 stay in it.
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i + 1));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i + 1));
        const __m256i alpha =
            _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(t0, t1), _mm256_or_si256(b0, b1)), alphaBytes);
        if (_mm256_testz_si256(alpha, alpha))
            continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        __m256i weightLow, weightHigh;
        const __m256i low = UnturnedPairAvx2<Tinted>(_mm256_unpacklo_epi8(t0, zero), _mm256_unpacklo_epi8(t1, zero),
                                                     _mm256_unpacklo_epi8(b0, zero), _mm256_unpacklo_epi8(b1, zero),
                                                     _mm256_unpacklo_epi8(d, zero), wide, tintAlpha, tint, weightLow);
        const __m256i high = UnturnedPairAvx2<Tinted>(_mm256_unpackhi_epi8(t0, zero), _mm256_unpackhi_epi8(t1, zero),
                                                      _mm256_unpackhi_epi8(b0, zero), _mm256_unpackhi_epi8(b1, zero),
                                                      _mm256_unpackhi_epi8(d, zero), wide, tintAlpha, tint, weightHigh);
        const __m256i keep =
            _mm256_packs_epi16(_mm256_cmpeq_epi16(weightLow, zero), _mm256_cmpeq_epi16(weightHigh, zero));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_packus_epi16(low, high), d, keep));
    }
    return i;
}

// ColumnRow8888Avx2's term of one texel row: the texels' colours with alpha 1 (colours, widened), times their
// weight, the base times the alpha that `spread` picks out of the packed texels for each pixel's lanes.
template <bool Tinted>
__attribute__((target("avx2"), always_inline)) inline __m256i
ColumnTermAvx2(__m256i texels, __m256i colours, __m256i spread, __m256i base, __m256i tintAlpha)
{
    __m256i w = _mm256_mulhi_epu16(base, _mm256_shuffle_epi8(texels, spread));
    if constexpr (Tinted)
        w = _mm256_srli_epi16(_mm256_mullo_epi16(w, tintAlpha), 8);
    return _mm256_mullo_epi16(w, colours);
}

// UnturnedFinishAvx2 with the weight spread over its pixel's lanes by the byte shuffle laneThree.
template <bool Tinted>
__attribute__((target("avx2"), always_inline)) inline __m256i
ColumnFinishAvx2(__m256i sums, __m256i d, __m256i laneThree, __m256i tint, __m256i& weight)
{
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    weight = _mm256_shuffle_epi8(sums, laneThree);
    __m256i channel = _mm256_srli_epi16(sums, 8);
    if constexpr (Tinted)
        channel = _mm256_srli_epi16(_mm256_mullo_epi16(channel, tint), 8);
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(256), weight)), 8);
    return _mm256_and_si256(_mm256_add_epi16(channel, kept), colour);
}

// UnturnedRow8888Avx2 at a whole column (ColumnPairAvx2's arithmetic), eight pixels a round; eight pixels whose
// texels all have alpha 0 are left as they are. Returns how many pixels it drew, a multiple of eight. The water's
// light bumps, drawn over most of a level's water every frame, come here: each texel's colour with an alpha of 1
// is made once in bytes before it widens, and each alpha and each sum's weight spread over their pixel's lanes
// by one byte shuffle each, for fewer steps than the shared terms take.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
ColumnRow8888Avx2(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                  const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i colourBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i oneAlpha = _mm256_set1_epi32(0x01000000);
    // Per 128-bit half: the alpha bytes of the two pixels the low unpack takes (bytes 3 and 7) and of the two the
    // high one takes (11 and 15), each into its pixel's four 16-bit lanes; and lane 3 of each pixel's four.
    constexpr char kNone = -128;
    const __m256i alphaLow =
        _mm256_setr_epi8(3, kNone, 3, kNone, 3, kNone, 3, kNone, 7, kNone, 7, kNone, 7, kNone, 7, kNone, 3, kNone, 3,
                         kNone, 3, kNone, 3, kNone, 7, kNone, 7, kNone, 7, kNone, 7, kNone);
    const __m256i alphaHigh =
        _mm256_setr_epi8(11, kNone, 11, kNone, 11, kNone, 11, kNone, 15, kNone, 15, kNone, 15, kNone, 15, kNone, 11,
                         kNone, 11, kNone, 11, kNone, 11, kNone, 15, kNone, 15, kNone, 15, kNone, 15, kNone);
    const __m256i laneThree = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                               6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const UnturnedBasesAvx2 wide = WideBases(bases);
    const __m256i tintAlpha = _mm256_broadcastsi128_si256(lanes.tintAlpha);
    const __m256i tint = _mm256_broadcastsi128_si256(lanes.tint);
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        const __m256i alpha = _mm256_and_si256(_mm256_or_si256(t, b), alphaBytes);
        if (_mm256_testz_si256(alpha, alpha))
            continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i tc = _mm256_or_si256(_mm256_and_si256(t, colourBytes), oneAlpha);
        const __m256i bc = _mm256_or_si256(_mm256_and_si256(b, colourBytes), oneAlpha);
        __m256i weightLow, weightHigh;
        const __m256i low = ColumnFinishAvx2<Tinted>(
            _mm256_add_epi16(
                ColumnTermAvx2<Tinted>(t, _mm256_unpacklo_epi8(tc, zero), alphaLow, wide.leftTop, tintAlpha),
                ColumnTermAvx2<Tinted>(b, _mm256_unpacklo_epi8(bc, zero), alphaLow, wide.leftBottom, tintAlpha)),
            _mm256_unpacklo_epi8(d, zero), laneThree, tint, weightLow);
        const __m256i high = ColumnFinishAvx2<Tinted>(
            _mm256_add_epi16(
                ColumnTermAvx2<Tinted>(t, _mm256_unpackhi_epi8(tc, zero), alphaHigh, wide.leftTop, tintAlpha),
                ColumnTermAvx2<Tinted>(b, _mm256_unpackhi_epi8(bc, zero), alphaHigh, wide.leftBottom, tintAlpha)),
            _mm256_unpackhi_epi8(d, zero), laneThree, tint, weightHigh);
        const __m256i keep =
            _mm256_packs_epi16(_mm256_cmpeq_epi16(weightLow, zero), _mm256_cmpeq_epi16(weightHigh, zero));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_packus_epi16(low, high), d, keep));
    }
    return i;
}

// ColumnRow8888Avx2 in AVX-512's registers, sixteen pixels a round: each 128-bit quarter works as a half of the
// AVX2 copy does, so the constants are its halves' repeated. Returns how many pixels it drew, a multiple of
// sixteen; sixteen pixels whose texels all have alpha 0 are left as they are.
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
ColumnRow8888Avx512(std::uint32_t* dst, const std::uint32_t* top, const std::uint32_t* bottom, std::int64_t count,
                    const BilinearBasesSse2& bases, const UnturnedLanes& lanes)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i colourBytes = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i oneAlpha = _mm512_set1_epi32(0x01000000);
    const __m512i colourLanes = _mm512_set1_epi64(0x0000FFFFFFFFFFFFLL);
    const __m512i full = _mm512_set1_epi16(256);
    // Per 128-bit quarter, as in ColumnRow8888Avx2: the alpha bytes of the pixels each unpack takes, spread over
    // their pixel's four 16-bit lanes, and lane 3 of each pixel's four.
    const __m512i alphaLow = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7, -128, 7, -128));
    const __m512i alphaHigh = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15, -128, 15, -128, 15, -128));
    const __m512i laneThree =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    const __m512i top4 = _mm512_maskz_broadcast_i32x4(0xFFFF, bases.top);
    const __m512i bottom4 = _mm512_maskz_broadcast_i32x4(0xFFFF, bases.bottom);
    const __m512i leftTop = _mm512_maskz_unpacklo_epi64(0xFF, top4, top4);
    const __m512i leftBottom = _mm512_maskz_unpacklo_epi64(0xFF, bottom4, bottom4);
    const __m512i tintAlpha = _mm512_maskz_broadcast_i32x4(0xFFFF, lanes.tintAlpha);
    const __m512i tint = _mm512_maskz_broadcast_i32x4(0xFFFF, lanes.tint);
    const auto term = [&](__m512i texels, __m512i colours, __m512i spread, __m512i base)
        __attribute__((target("avx512f,avx512bw")))
    {
        __m512i w = _mm512_mulhi_epu16(base, _mm512_shuffle_epi8(texels, spread));
        if constexpr (Tinted)
            w = _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(w, tintAlpha), 8);
        return _mm512_mullo_epi16(w, colours);
    };
    const auto finish = [&](__m512i sums, __m512i d) __attribute__((target("avx512f,avx512bw")))
    {
        const __m512i weight = _mm512_shuffle_epi8(sums, laneThree);
        __m512i channel = _mm512_maskz_srli_epi16(~__mmask32{0}, sums, 8);
        if constexpr (Tinted)
            channel = _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(channel, tint), 8);
        const __m512i kept =
            _mm512_maskz_srli_epi16(~__mmask32{0}, _mm512_mullo_epi16(d, _mm512_sub_epi16(full, weight)), 8);
        return std::pair{_mm512_and_si512(_mm512_add_epi16(channel, kept), colourLanes),
                         _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(weight, zero))};
    };
    std::int64_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512i t = _mm512_loadu_si512(top + i);
        const __m512i b = _mm512_loadu_si512(bottom + i);
        if (_mm512_test_epi32_mask(_mm512_or_si512(t, b), alphaBytes) == 0)
            continue;
        const __m512i d = _mm512_loadu_si512(dst + i);
        const __m512i tc = _mm512_or_si512(_mm512_and_si512(t, colourBytes), oneAlpha);
        const __m512i bc = _mm512_or_si512(_mm512_and_si512(b, colourBytes), oneAlpha);
        const auto [low, keepLow] =
            finish(_mm512_add_epi16(term(t, _mm512_unpacklo_epi8(tc, zero), alphaLow, leftTop),
                                    term(b, _mm512_unpacklo_epi8(bc, zero), alphaLow, leftBottom)),
                   _mm512_unpacklo_epi8(d, zero));
        const auto [high, keepHigh] =
            finish(_mm512_add_epi16(term(t, _mm512_unpackhi_epi8(tc, zero), alphaHigh, leftTop),
                                    term(b, _mm512_unpackhi_epi8(bc, zero), alphaHigh, leftBottom)),
                   _mm512_unpackhi_epi8(d, zero));
        const __m512i keep = _mm512_packs_epi16(keepLow, keepHigh);
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi32(keep, d, _mm512_packus_epi16(low, high), 0xCA));
    }
    return i;
}

// The turned blended blit at 32 bits in wider registers: each pixel has a 32-bit lane of its own, all the way
// through, where the SSE2 code spreads a pixel over four 16-bit lanes and builds its bases one pixel at a time.
// Its texels come in by gathers of 64-bit words, a left texel and the right one beside it, and are sorted into
// one register a corner; its bilinear bases, weights and sums stay in the lane's low 16 bits, with blue and red
// side by side in the lane's two halves. Each lane gets the very numbers UnturnedPair's four 16-bit lanes get
// for that pixel (its products and sums stay below 65536, and no sum carries out of its half), so the same
// pixels come out, with the alpha byte written 0. The sample positions run relative to the run's first texel,
// in 32 bits: kTurnedRunLimit pixels at most a call, whose steps of at most 65536 stay far inside them.
constexpr std::int64_t kTurnedRunLimit = 16384;

// The colour of a turned blit as TurnedRow8888Avx2 and its AVX-512 copy take it.
struct TurnedTint
{
    int alpha;   // the colour's alpha, 0..255
    int blueRed; // blue + 1 in the low 16 bits, red + 1 in the high ones
    int green;   // green + 1
};

inline TurnedTint MakeTurnedTint(const UnturnedLanes& lanes)
{
    const int blue = _mm_extract_epi16(lanes.tint, 0);
    const int green = _mm_extract_epi16(lanes.tint, 1);
    const int red = _mm_extract_epi16(lanes.tint, 2);
    return {_mm_extract_epi16(lanes.tintAlpha, 0), blue | (red << 16), green};
}

// Eight pixels of a turned row a round from first, the top-left texel of the first pixel's sample (u, v),
// each next pixel (du, dv) further on, and the row's last few in a round of their own with the lanes past its
// end masked off (one round costs less than the narrower code's steps for them); eight pixels whose 32 texels
// all have alpha 0 are left as they are, and so is any pixel of no weight. Returns how many pixels it drew: the
// whole row, or kTurnedRunLimit of a longer one.
template <bool Tinted>
__attribute__((target("avx2"))) std::int64_t
TurnedRow8888Avx2(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                  std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint)
{
    count = std::min(count, kTurnedRunLimit);
    const auto* topPairs = reinterpret_cast<const long long*>(first);
    const auto* bottomPairs = reinterpret_cast<const long long*>(first + pitch);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i ru = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u & 0xFFFF)),
                                  _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(du))));
    __m256i rv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v & 0xFFFF)),
                                  _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int>(dv))));
    const __m256i roundU = _mm256_set1_epi32(static_cast<int>(du * 8));
    const __m256i roundV = _mm256_set1_epi32(static_cast<int>(dv * 8));
    const __m256i rowPitch = _mm256_set1_epi32(static_cast<int>(pitch));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fraction = _mm256_set1_epi32(0xFFFE);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i whole = _mm256_set1_epi32(65536);
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i blueRedBytes = _mm256_set1_epi32(0x00FF00FF);
    constexpr char kNone = -128;
    // Each lane's green byte alone in its low byte; its low byte in both halves; its low two bytes in both.
    const __m256i greenByte = _mm256_setr_epi8(1, kNone, kNone, kNone, 5, kNone, kNone, kNone, 9, kNone, kNone, kNone,
                                               13, kNone, kNone, kNone, 1, kNone, kNone, kNone, 5, kNone, kNone, kNone,
                                               9, kNone, kNone, kNone, 13, kNone, kNone, kNone);
    const __m256i byteBoth =
        _mm256_setr_epi8(0, kNone, 0, kNone, 4, kNone, 4, kNone, 8, kNone, 8, kNone, 12, kNone, 12, kNone, 0, kNone, 0,
                         kNone, 4, kNone, 4, kNone, 8, kNone, 8, kNone, 12, kNone, 12, kNone);
    const __m256i wordBoth = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                              5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i tintAlpha = _mm256_set1_epi16(static_cast<std::int16_t>(tint.alpha));
    const __m256i tintBlueRed = _mm256_set1_epi32(tint.blueRed);
    const __m256i tintGreen = _mm256_set1_epi32(tint.green);
    const __m256i all = _mm256_set1_epi32(-1);
    // One round at i; with Last, the row's last pixels, fewer than eight: the lanes past its end read no texel
    // (they read as 0, so weigh nothing) and no destination pixel, and write nothing.
    std::int64_t i = 0;
    const auto drawRound = [&](auto lastTag) __attribute__((target("avx2")))
    {
        constexpr bool Last = decltype(lastTag)::value;
        __m256i inside = all, insideA = all, insideB = all;
        if constexpr (Last)
        {
            inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), steps);
            const __m256i split = _mm256_permutevar8x32_epi32(inside, order);
            insideA = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(split));
            insideB = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(split, 1));
        }
        const __m256i at =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(rv, 16), rowPitch), _mm256_srai_epi32(ru, 16));
        // Each pixel's left and right texels are one 64-bit word: pixels 0, 1, 4 and 5 gathered into one
        // register and 2, 3, 6 and 7 into another, so that taking every other word of the two, half by half,
        // gives the eight left texels (or right ones) in order.
        const __m256i split = _mm256_permutevar8x32_epi32(at, order);
        const __m128i atA = _mm256_castsi256_si128(split);
        const __m128i atB = _mm256_extracti128_si256(split, 1);
        const __m256i topA = _mm256_mask_i32gather_epi64(zero, topPairs, atA, insideA, 4);
        const __m256i topB = _mm256_mask_i32gather_epi64(zero, topPairs, atB, insideB, 4);
        const __m256i bottomA = _mm256_mask_i32gather_epi64(zero, bottomPairs, atA, insideA, 4);
        const __m256i bottomB = _mm256_mask_i32gather_epi64(zero, bottomPairs, atB, insideB, 4);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(topA, topB), _mm256_or_si256(bottomA, bottomB));
        if (_mm256_testz_si256(any, alphaBytes))
            return;
        const __m256 topAs = _mm256_castsi256_ps(topA), topBs = _mm256_castsi256_ps(topB);
        const __m256 bottomAs = _mm256_castsi256_ps(bottomA), bottomBs = _mm256_castsi256_ps(bottomB);
        const __m256i tl = _mm256_castps_si256(_mm256_shuffle_ps(topAs, topBs, 0x88));
        const __m256i tr = _mm256_castps_si256(_mm256_shuffle_ps(topAs, topBs, 0xDD));
        const __m256i bl = _mm256_castps_si256(_mm256_shuffle_ps(bottomAs, bottomBs, 0x88));
        const __m256i br = _mm256_castps_si256(_mm256_shuffle_ps(bottomAs, bottomBs, 0xDD));
        // MakeBilinearBasesSse2's products, one lane a pixel.
        const __m256i fu = _mm256_add_epi32(_mm256_and_si256(ru, fraction), one);
        const __m256i fv = _mm256_add_epi32(_mm256_and_si256(rv, fraction), one);
        const __m256i nfu = _mm256_sub_epi32(whole, fu);
        const __m256i nfv = _mm256_sub_epi32(whole, fv);
        __m256i blueRed = zero, green = zero, weight = zero;
        const auto term = [&](__m256i texel, __m256i base) __attribute__((target("avx2")))
        {
            __m256i w = _mm256_mulhi_epu16(base, _mm256_srli_epi32(texel, 24));
            if constexpr (Tinted)
                w = _mm256_srli_epi16(_mm256_mullo_epi16(w, tintAlpha), 8);
            blueRed = _mm256_add_epi16(
                blueRed, _mm256_mullo_epi16(_mm256_shuffle_epi8(w, byteBoth), _mm256_and_si256(texel, blueRedBytes)));
            green = _mm256_add_epi16(green, _mm256_mullo_epi16(w, _mm256_shuffle_epi8(texel, greenByte)));
            weight = _mm256_add_epi16(weight, w);
        };
        term(tl, _mm256_mulhi_epu16(nfu, nfv));
        term(tr, _mm256_mulhi_epu16(fu, nfv));
        term(bl, _mm256_mulhi_epu16(nfu, fv));
        term(br, _mm256_mulhi_epu16(fu, fv));
        __m256i channelBlueRed = _mm256_srli_epi16(blueRed, 8);
        __m256i channelGreen = _mm256_srli_epi16(green, 8);
        if constexpr (Tinted)
        {
            channelBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(channelBlueRed, tintBlueRed), 8);
            channelGreen = _mm256_srli_epi16(_mm256_mullo_epi16(channelGreen, tintGreen), 8);
        }
        auto* out = reinterpret_cast<__m256i*>(dst + i);
        auto* outInts = reinterpret_cast<int*>(dst + i);
        const __m256i d = Last ? _mm256_maskload_epi32(outInts, inside) : _mm256_loadu_si256(out);
        const __m256i rest = _mm256_shuffle_epi8(_mm256_sub_epi32(full, weight), wordBoth);
        const __m256i keptBlueRed = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, blueRedBytes), rest), 8);
        const __m256i keptGreen = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(d, greenByte), rest), 8);
        const __m256i drawn = _mm256_or_si256(_mm256_add_epi16(channelBlueRed, keptBlueRed),
                                              _mm256_slli_epi32(_mm256_add_epi16(channelGreen, keptGreen), 8));
        if constexpr (Last)
            _mm256_maskstore_epi32(outInts, _mm256_andnot_si256(_mm256_cmpeq_epi32(weight, zero), inside), drawn);
        else
            _mm256_storeu_si256(out, _mm256_blendv_epi8(drawn, d, _mm256_cmpeq_epi32(weight, zero)));
    };
    for (; i + 8 <= count; i += 8, ru = _mm256_add_epi32(ru, roundU), rv = _mm256_add_epi32(rv, roundV))
        drawRound(std::false_type{});
    if (i < count)
        drawRound(std::true_type{});
    return count;
}

// TurnedRow8888Avx2 in AVX-512's registers, sixteen pixels a round, the row's last few in a masked round too; a
// pixel of no weight is not stored. Returns how many pixels it drew: the whole row, or kTurnedRunLimit of a longer
// one.
template <bool Tinted>
__attribute__((target("avx512f,avx512bw"))) std::int64_t
TurnedRow8888Avx512(std::uint32_t* dst, const std::uint32_t* first, std::ptrdiff_t pitch, std::int64_t count,
                    std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv, const TurnedTint& tint)
{
    constexpr __mmask32 kAll = ~__mmask32{0};
    constexpr __mmask16 kLanes = 0xFFFF;
    count = std::min(count, kTurnedRunLimit);
    const std::uint32_t* bottomLeft = first + pitch;
    const __m512i order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i ru = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u & 0xFFFF)),
                                  _mm512_mullo_epi32(steps, _mm512_set1_epi32(static_cast<int>(du))));
    __m512i rv = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(v & 0xFFFF)),
                                  _mm512_mullo_epi32(steps, _mm512_set1_epi32(static_cast<int>(dv))));
    const __m512i roundU = _mm512_set1_epi32(static_cast<int>(du * 16));
    const __m512i roundV = _mm512_set1_epi32(static_cast<int>(dv * 16));
    const __m512i rowPitch = _mm512_set1_epi32(static_cast<int>(pitch));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i fraction = _mm512_set1_epi32(0xFFFE);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i whole = _mm512_set1_epi32(65536);
    const __m512i full = _mm512_set1_epi32(256);
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i blueRedBytes = _mm512_set1_epi32(0x00FF00FF);
    // As in TurnedRow8888Avx2, a 128-bit quarter at a time.
    const __m512i greenByte = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(1, -128, -128, -128, 5, -128, -128, -128, 9, -128, -128, -128, 13, -128, -128, -128));
    const __m512i byteBoth = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128));
    const __m512i wordBoth =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
    const __m512i tintAlpha = _mm512_set1_epi16(static_cast<std::int16_t>(tint.alpha));
    const __m512i tintBlueRed = _mm512_set1_epi32(tint.blueRed);
    const __m512i tintGreen = _mm512_set1_epi32(tint.green);
    std::int64_t i = 0;
    for (; i < count; i += 16, ru = _mm512_add_epi32(ru, roundU), rv = _mm512_add_epi32(rv, roundV))
    {
        // The pixels of the round inside the row, in pixel order and in the gathers' order; the others' texels
        // and destination pixels are not read (they read as 0, so weigh nothing) and not written.
        const __m512i remaining = _mm512_set1_epi32(static_cast<int>(std::min<std::int64_t>(count - i, 16)));
        const __mmask16 inside = _mm512_cmplt_epi32_mask(steps, remaining);
        const __mmask16 insideSplit = _mm512_cmplt_epi32_mask(order, remaining);
        const auto insideA = static_cast<__mmask8>(insideSplit);
        const auto insideB = static_cast<__mmask8>(insideSplit >> 8);
        const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_maskz_srai_epi32(kLanes, rv, 16), rowPitch),
                                            _mm512_maskz_srai_epi32(kLanes, ru, 16));
        // As in TurnedRow8888Avx2: pixels 0, 1, 4, 5, 8, 9, 12 and 13 gathered as pairs into one register, the
        // others into another.
        const __m512i split = _mm512_maskz_permutexvar_epi32(kLanes, order, at);
        const __m256i atA = _mm512_maskz_extracti64x4_epi64(0xF, split, 0);
        const __m256i atB = _mm512_maskz_extracti64x4_epi64(0xF, split, 1);
        const __m512i topA = _mm512_mask_i32gather_epi64(zero, insideA, atA, first, 4);
        const __m512i topB = _mm512_mask_i32gather_epi64(zero, insideB, atB, first, 4);
        const __m512i bottomA = _mm512_mask_i32gather_epi64(zero, insideA, atA, bottomLeft, 4);
        const __m512i bottomB = _mm512_mask_i32gather_epi64(zero, insideB, atB, bottomLeft, 4);
        // Any alpha byte of the sixteen pixels' texels above 0.
        if (_mm512_test_epi32_mask(_mm512_ternarylogic_epi32(_mm512_or_si512(topA, topB), bottomA, bottomB, 0xFE),
                                   alphaBytes) == 0)
            continue;
        const __m512 topAs = _mm512_castsi512_ps(topA), topBs = _mm512_castsi512_ps(topB);
        const __m512 bottomAs = _mm512_castsi512_ps(bottomA), bottomBs = _mm512_castsi512_ps(bottomB);
        const __m512i tl = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, topAs, topBs, 0x88));
        const __m512i tr = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, topAs, topBs, 0xDD));
        const __m512i bl = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, bottomAs, bottomBs, 0x88));
        const __m512i br = _mm512_castps_si512(_mm512_maskz_shuffle_ps(kLanes, bottomAs, bottomBs, 0xDD));
        const __m512i fu = _mm512_add_epi32(_mm512_and_si512(ru, fraction), one);
        const __m512i fv = _mm512_add_epi32(_mm512_and_si512(rv, fraction), one);
        const __m512i nfu = _mm512_sub_epi32(whole, fu);
        const __m512i nfv = _mm512_sub_epi32(whole, fv);
        __m512i blueRed = zero, green = zero, weight = zero;
        const auto term = [&](__m512i texel, __m512i base) __attribute__((target("avx512f,avx512bw")))
        {
            __m512i w = _mm512_mulhi_epu16(base, _mm512_maskz_srli_epi32(kLanes, texel, 24));
            if constexpr (Tinted)
                w = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(w, tintAlpha), 8);
            blueRed = _mm512_add_epi16(
                blueRed, _mm512_mullo_epi16(_mm512_shuffle_epi8(w, byteBoth), _mm512_and_si512(texel, blueRedBytes)));
            green = _mm512_add_epi16(green, _mm512_mullo_epi16(w, _mm512_shuffle_epi8(texel, greenByte)));
            weight = _mm512_add_epi16(weight, w);
        };
        term(tl, _mm512_mulhi_epu16(nfu, nfv));
        term(tr, _mm512_mulhi_epu16(fu, nfv));
        term(bl, _mm512_mulhi_epu16(nfu, fv));
        term(br, _mm512_mulhi_epu16(fu, fv));
        __m512i channelBlueRed = _mm512_maskz_srli_epi16(kAll, blueRed, 8);
        __m512i channelGreen = _mm512_maskz_srli_epi16(kAll, green, 8);
        if constexpr (Tinted)
        {
            channelBlueRed = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(channelBlueRed, tintBlueRed), 8);
            channelGreen = _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(channelGreen, tintGreen), 8);
        }
        const __m512i d = _mm512_maskz_loadu_epi32(inside, dst + i);
        const __m512i rest = _mm512_shuffle_epi8(_mm512_sub_epi32(full, weight), wordBoth);
        const __m512i keptBlueRed =
            _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(_mm512_and_si512(d, blueRedBytes), rest), 8);
        const __m512i keptGreen =
            _mm512_maskz_srli_epi16(kAll, _mm512_mullo_epi16(_mm512_shuffle_epi8(d, greenByte), rest), 8);
        const __m512i drawn =
            _mm512_or_si512(_mm512_add_epi16(channelBlueRed, keptBlueRed),
                            _mm512_maskz_slli_epi32(kLanes, _mm512_add_epi16(channelGreen, keptGreen), 8));
        _mm512_mask_storeu_epi32(dst + i, _mm512_mask_test_epi32_mask(inside, weight, weight), drawn);
    }
    return count;
}
#endif

bool SurfaceRotatedBlit(const SurfaceTarget& t, const PixelSource& s, float x, float y, const Rect& src,
                        const Rect& clip, const Color& c, int mode, double angle, float cx, float cy)
{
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
    const std::uint32_t* m = t.mask;
    const bool spread = !tinted && l.spread != 0 && t.rgbOrder;
    const bool fixed32 = !tinted && l.bytes == 4 && t.rgbOrder;
    const std::ptrdiff_t pitch = s.pitch;
    const std::ptrdiff_t origin = static_cast<std::ptrdiff_t>(area.mY) * pitch + area.mX;
    auto texel = [&s](std::ptrdiff_t i) { return s.bits ? s.bits[i] : s.palette[s.indices[i]]; };
#if defined(KEST_SURFACE_SSE2)
    const __m128i tintAlpha = _mm_set1_epi16(static_cast<std::int16_t>(tint.a));
    auto pair = [&](std::ptrdiff_t i)
    {
        if (s.bits)
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.bits + i));
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(texel(i))),
                                  _mm_cvtsi32_si128(static_cast<int>(texel(i + 1))));
    };
    if (mode == 0 && l.standard == 8888)
    {
        // Each channel's byte lands in its own field as it is (below 255 even tinted), and the kept part of
        // the pixel is each channel x (256 - weight) / 256: the colour sums stay below 256 x the weight, so
        // no channel carries into the next and 16-bit lanes give the packed formula's bytes. The alpha byte
        // is written 0. The weights before alpha are taken again only when the sample's fractions change,
        // which an unturned blit never does.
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
            // Turned: each pixel has fractions of its own, so each of a pair brings its own bases; four pixels
            // a round, those whose sixteen texels all have alpha 0 left at once (a turned sprite's corners). From
            // bits, the copy in AVX-512's or AVX2's registers takes the row first (TurnedRow8888Avx2).
            const UnturnedLanes lanes = MakeUnturnedLanes(tint.a, comp);
            const std::int64_t du = RotatedStepU(walk);
            const std::int64_t dv = RotatedStepV(walk);
            const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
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
                            const std::uint32_t* first = s.bits + origin +
                                                         static_cast<std::ptrdiff_t>(vk >> 16) * pitch +
                                                         static_cast<std::ptrdiff_t>(uk >> 16);
                            k += kernel(out + k, first, pitch, count - k, uk, vk, du, dv, turnedTint);
                        };
                        if (gUnturnedRowsAvx512)
                            wide(TurnedRow8888Avx512<Tinted>);
                        if (gUnturnedRowsAvx2)
                            wide(TurnedRow8888Avx2<Tinted>);
                    }
                    for (; k + 4 <= count; k += 4)
                    {
                        std::int64_t us[4], vs[4];
                        __m128i tops[4], bottoms[4];
                        for (int q = 0; q < 4; ++q)
                        {
                            us[q] = u + (k + q) * du;
                            vs[q] = v + (k + q) * dv;
                            const std::ptrdiff_t at = origin + static_cast<std::ptrdiff_t>(vs[q] >> 16) * pitch +
                                                      static_cast<std::ptrdiff_t>(us[q] >> 16);
                            tops[q] = pair(at);
                            bottoms[q] = pair(at + pitch);
                        }
                        const __m128i any = _mm_or_si128(
                            _mm_or_si128(_mm_or_si128(tops[0], tops[1]), _mm_or_si128(tops[2], tops[3])),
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
                                                        _mm_unpacklo_epi8(bottom, zero),
                                                        _mm_unpackhi_epi8(bottom, zero), dPair, own, lanes, weight);
                        };
                        __m128i weightLow, weightHigh;
                        const __m128i low = drawPair(0, _mm_unpacklo_epi8(d, zero), weightLow);
                        const __m128i high = drawPair(2, _mm_unpackhi_epi8(d, zero), weightHigh);
                        const __m128i keep =
                            _mm_packs_epi16(_mm_cmpeq_epi16(weightLow, zero), _mm_cmpeq_epi16(weightHigh, zero));
                        const __m128i drawn = _mm_packus_epi16(low, high);
                        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, drawn)));
                    }
                    for (; k < count; ++k)
                        draw(row, column + k, u + k * du, v + k * dv, tintedTag);
                });
        };
        if (tinted)
            walkRows(std::true_type{});
        else
            walkRows(std::false_type{});
        return true;
    }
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
    return true;
}

// ---- Nearest stretch.

bool SurfaceStretchBlit(const SurfaceTarget& t, const SurfaceSource& s, const Rect& dst, const DoubleRect& src,
                        const Color& c, int mode, bool mirror)
{
    Layout l;
    int x0, y0, x1, y1;
    if (!Describe(t, l) || !s.IsValid() || (mode != 0 && mode != 1) || !CutRect(dst, t, x0, y0, x1, y1))
        return false;
    if (!(src.mWidth > 0 && src.mHeight > 0) || !std::isfinite(src.mX) || !std::isfinite(src.mY))
        return false;
    AddTables tables{};
    if (mode == 1 && !MakeAddTables(t, tables))
        return false;
    const std::int64_t xStep = Trunc(src.mWidth * 65536.0 / dst.mWidth);
    const std::int64_t yStep = Trunc(src.mHeight * 65536.0 / dst.mHeight);
    const std::int64_t xStart = Trunc(src.mX * 65536.0);
    const std::int64_t yStart = Trunc(src.mY * 65536.0);
    // Source columns of the destination columns drawn, in the order they are taken; samples that a bad
    // rectangle would put outside the source are held at its edge.
    std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
    for (int i = x0; i < x1; ++i)
    {
        const std::int64_t k = mirror ? std::int64_t{dst.mX} + dst.mWidth - 1 - i : i - std::int64_t{dst.mX};
        columns[static_cast<std::size_t>(i - x0)] =
            static_cast<int>(std::clamp<std::int64_t>((xStart + k * xStep) >> 16, 0, s.width - 1));
    }
    const Tint tint = MakeTint(c);
    const bool tinted = !IsWhite(c);
    const std::uint32_t* m = t.mask;
    const std::uint32_t low = l.bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // Each destination row gathers its samples first, then blends them as one row.
    std::vector<std::uint32_t> samples(columns.size());
    const int n = x1 - x0;
    const auto sourceRowOf = [&](int y)
    { return std::clamp<std::int64_t>((yStart + (y - std::int64_t{dst.mY}) * yStep) >> 16, 0, s.height - 1); };
    // The rows a few ahead are asked for, as in the plain blits: a button's face is stretched from a small
    // picture, but onto rows of the frame that the caches no longer hold.
    const auto [leftColumn, rightColumn] = std::minmax_element(columns.begin(), columns.end());
    const std::size_t sourceBytes =
        static_cast<std::size_t>(*rightColumn - *leftColumn + 1) * (s.indices != nullptr ? 1 : 4);
    const auto ask = [&](int y)
    {
        const std::size_t at = static_cast<std::size_t>(sourceRowOf(y)) * static_cast<std::size_t>(s.width) +
                               static_cast<std::size_t>(*leftColumn);
        PrefetchSpan(s.indices != nullptr ? static_cast<const void*>(s.indices + at) : s.native + at, sourceBytes);
        PrefetchSpan(PixelAt(t, l, x0, y), static_cast<std::size_t>(n) * static_cast<std::size_t>(l.bytes));
    };
    for (int y = y0; y < std::min(y1, y0 + kPrefetchRowsAhead); ++y)
        ask(y);
    for (int y = y0; y < y1; ++y)
    {
        if (y + kPrefetchRowsAhead < y1)
            ask(y + kPrefetchRowsAhead);
        const std::int64_t sourceRow = sourceRowOf(y);
        const std::size_t rowStart = static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(s.width);
        void* start = PixelAt(t, l, x0, y);
        auto overRow = [&](auto sample)
        {
            if (l.standard == 565)
                OverMasksRow16<565>(static_cast<std::uint16_t*>(start), sample, n);
            else if (l.standard == 555)
                OverMasksRow16<555>(static_cast<std::uint16_t*>(start), sample, n);
            else
                OverMasksRow32(static_cast<std::uint32_t*>(start), sample, n);
        };
        if (mode == 0 && !tinted && l.standard != 0 && s.indices == nullptr)
        {
            // Straight from the source row, without the gathering pass.
            const std::uint32_t* from = s.native + rowStart;
            const int* at = columns.data();
            overRow([from, at](int i) { return from[at[i]]; });
            continue;
        }
        if (s.indices)
            for (int i = 0; i < n; ++i)
                samples[static_cast<std::size_t>(i)] =
                    s.native[s.indices[rowStart + static_cast<std::size_t>(columns[static_cast<std::size_t>(i)])]];
        else
            for (int i = 0; i < n; ++i)
                samples[static_cast<std::size_t>(i)] =
                    s.native[rowStart + static_cast<std::size_t>(columns[static_cast<std::size_t>(i)])];
        if (mode == 0 && !tinted && l.standard != 0)
        {
            const std::uint32_t* gathered = samples.data();
            overRow([gathered](int i) { return gathered[i]; });
            continue;
        }
        if (mode == 0 && tinted && l.standard == 8888)
        {
            TintedRow32(static_cast<std::uint32_t*>(start), samples.data(), n, tint, m, false);
            continue;
        }
        auto* row = static_cast<std::uint8_t*>(start);
        for (int i = 0; i < n; ++i)
        {
            const std::uint32_t sample = samples[static_cast<std::size_t>(i)];
            void* p = row + static_cast<std::ptrdiff_t>(i) * l.bytes;
            if (mode == 1)
            {
                if (sample == 0)
                    continue;
                const std::uint32_t d = LoadPixel(p, l.bytes);
                StorePixel(p, l.bytes, tinted ? AddTinted(d, sample, tables, tint) : AddWhite(d, sample, tables));
                continue;
            }
            if ((sample >> 24) == 0)
                continue;
            const std::uint32_t d = LoadPixel(p, l.bytes);
            StorePixel(p, l.bytes, tinted ? TintedOtherMasks(d, sample, tint, m) : OverMasks(d, sample, m) & low);
        }
    }
    return true;
}

int SurfaceRasterFormat(const SurfaceTarget& t)
{
    if (t.bitsPerPixel == 32)
        return kRasterFormatX888;
    if (t.bitsPerPixel != 16)
        return 0;
    if (t.mask[0] == 0xF800 && t.mask[1] == 0x7E0 && t.mask[2] == 0x1F)
        return kRasterFormatRGB565;
    if (t.mask[0] == 0x7C00 && t.mask[1] == 0x3E0 && t.mask[2] == 0x1F)
        return kRasterFormatRGB555;
    return 0;
}

} // namespace Kest
