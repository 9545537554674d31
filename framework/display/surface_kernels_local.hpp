#pragma once
// What every surface kernel shares (the kernels of surface_kernels.hpp are written in surface_kernels.cpp, the
// blits in surface_blits.cpp, the rotated blit in surface_rotated.cpp): the target's layout facts, worked out
// once per call; the cutting of rectangles and blits to the surface and the source; a source area's rows; and
// the prefetch of the rows a blit is about to draw. The one-pixel formulas are in surface_pixels_local.hpp,
// the row loops in surface_rows_local.hpp.

#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// SSE2 is part of every x86-64 target, so no build flag is needed; elsewhere the plain loops run alone.
#if defined(__SSE2__)
#define KEST_SURFACE_SSE2 1
#endif

namespace Kest::SurfaceDetail
{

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

// The layout facts of a target; false when the kernels cannot draw into it (no pixels, a depth other than 16
// or 32 bits, overlapping rows, a shift or width out of range).
bool Describe(const SurfaceTarget& t, Layout& out);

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
bool CutRect(const Rect& r, const SurfaceTarget& t, int& x0, int& y0, int& x1, int& y1);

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
bool CutBlit(int x, int y, const Rect& src, int srcW, int srcH, int dstW, int dstH, bool mirror, BlitArea& out);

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

} // namespace Kest::SurfaceDetail
