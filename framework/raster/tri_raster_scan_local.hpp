#pragma once
// The scan conversion every fill routine shares: the 16.16 arithmetic, a triangle's set-up (its reach, its
// edges and the x-gradients of its attributes) and the walk of its rows, each span handed to the member's
// pixel operation whole, in pairs or pixel by pixel (DrawSpan).
//
// Fixed point: positions, attributes, slopes and gradients are 16.16 values in 32 bits. Every addition
// that may wrap is done in uint32_t, and every 64-bit product in uint64_t, then converted back (defined
// modular conversions in C++20), so the sanitizer build sees no signed overflow.

#include "framework/raster/tri_raster.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace TriRasterDetail
{

using std::int32_t;
using std::int64_t;
using std::uint32_t;
using std::uint64_t;

inline int32_t Wrap32(uint32_t value)
{
    return static_cast<int32_t>(value);
}
inline int32_t Add32(int32_t a, int32_t b)
{
    return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b)
{
    return Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The smallest whole number not below a 16.16 value (the sum wraps in 32 bits).
inline int32_t Ceil16(int32_t a)
{
    return Wrap32(static_cast<uint32_t>(a) + 0xFFFFu) >> 16;
}
inline int32_t Shl16(int32_t a)
{
    return Wrap32(static_cast<uint32_t>(a) << 16);
}
// 2^48 / d for a non-zero difference d.
inline int64_t Reciprocal(int32_t d)
{
    return (int64_t{1} << 48) / d;
}
// The low 64 bits of a * b, shifted right arithmetically by k; the low 32 bits of that.
inline int32_t MulShift(int64_t a, int64_t b, int k)
{
    const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    return Wrap32(static_cast<uint32_t>(static_cast<uint64_t>(product >> k)));
}
// A colour attribute read by a pixel: fixed-point drift below 0 at an edge reads as 0.
inline uint32_t ClampZero(uint32_t value)
{
    return static_cast<int32_t>(value) < 0 ? 0u : value;
}

// The exact quotient floor(x / e) for x < 2^17 and e from 1 to 256, by a multiplication: the error of the
// rounded-up reciprocal ceil(2^32 / e) stays below 2^-15, less than the 1/e gap of any non-integral
// quotient. Entries are 64-bit because the one for e = 1 is 2^32 itself; x times any entry stays below 2^49.
struct ReciprocalTable
{
    uint64_t values[257];
    constexpr ReciprocalTable() : values()
    {
        values[0] = 0;
        for (uint64_t e = 1; e <= 256; ++e)
            values[e] = ((uint64_t{1} << 32) + e - 1) / e;
    }
};
inline constexpr ReciprocalTable kReciprocals{};
inline uint32_t DivideSmall(uint32_t x, uint32_t e)
{
    return static_cast<uint32_t>((uint64_t{x} * kReciprocals.values[e]) >> 32);
}

// A triangle corner as the scan frame walks it: position and NA attributes, all 16.16.
template <int NA> struct FrameVertex
{
    int32_t x;
    int32_t y;
    int32_t attr[NA];
};

// The smallest whole number not below a 16.16 value, without the 32-bit wrap of Ceil16.
inline int64_t CeilWide(int32_t a)
{
    return (int64_t{a} + 0xFFFF) >> 16;
}

// The pixels a triangle may write: its bounding box (columns ceil(min x) to ceil(max x) - 1, rows likewise,
// the coverage rule's own half-open form) cut to the caller's bounds. Stepped edges can leave the box: an
// edge at least 32768 times as wide as it is high has a slope that does not fit 16.16 and wraps, so on the
// one scan line it crosses its x is meaningless; and each slope is rounded down, up to one unit a row,
// so a long near-vertical edge drifts left across a column its corners never reach.
template <int NA> TriRasterBounds Reach(const FrameVertex<NA>* corners, const TriRasterBounds& bounds)
{
    const auto [minX, maxX] = std::minmax({corners[0].x, corners[1].x, corners[2].x});
    const auto [minY, maxY] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
    // Each result lies between two int32 values, so the narrowing is exact.
    return {static_cast<int32_t>(std::max<int64_t>(CeilWide(minX), bounds.left)),
            static_cast<int32_t>(std::max<int64_t>(CeilWide(minY), bounds.top)),
            static_cast<int32_t>(std::min<int64_t>(CeilWide(maxX), bounds.right)),
            static_cast<int32_t>(std::min<int64_t>(CeilWide(maxY), bounds.bottom)), bounds.visible};
}

// Asks for the destination rows of a small reach before any is drawn. The rows of a sprite-sized triangle
// lie a pitch apart, so the hardware sees no stream to fetch ahead and each row's first pixel would wait
// for memory in turn; asked for together, the waits overlap. Both ends of each row are asked for, as a
// row may cross a cache line. Larger triangles spend long enough on each row for the fetches to hide
// behind the drawing, and are left alone. Only addresses inside the reach are formed; nothing is written.
constexpr int32_t kPrefetchRows = 64;
template <class Pixel> void PrefetchRows(const std::uint8_t* base, uint32_t rowStep, const TriRasterBounds& reach)
{
    if (reach.bottom - reach.top > kPrefetchRows)
        return;
    const std::size_t first = static_cast<std::size_t>(reach.left) * sizeof(Pixel);
    const std::size_t last = static_cast<std::size_t>(reach.right - 1) * sizeof(Pixel);
    for (int32_t y = reach.top; y < reach.bottom; ++y)
    {
        const std::uint8_t* row = base + static_cast<std::size_t>(y) * rowStep;
        __builtin_prefetch(row + first, 1);
        __builtin_prefetch(row + last, 1);
        // The compiler counts a prefetch as no effect and drops a loop of nothing else; this empty
        // statement with an input keeps the loop.
        __asm__ volatile("" : : "r"(row));
    }
}

// A pixel operation that also draws a span two pixels at a time (Pairs), with the same result.
template <class Op>
concept SpansInPairs = requires
{
    requires Op::kPairs;
};

// A pixel operation that draws a whole span at once (Row) where what it reads stays on one texel row and
// inside the texture, with the same result; Row answers false, drawing nothing, where it does not.
template <class Op>
concept SpansInRows = requires
{
    requires Op::kRows;
};

// A pixel operation that draws a whole span at once (Turned) where Row does not, stepping u and v both, with the
// same result; Turned answers false, drawing nothing, where it does not.
template <class Op>
concept SpansTurned = requires
{
    requires Op::kTurned;
};

// One span of count pixels from p, its attributes a at the first pixel and stepping by g: whole where the
// operation can (Row, Turned), else in pairs and then pixel by pixel.
template <int NA, class Pixel, class Op>
inline void DrawSpan(const Op& pixel, Pixel* p, uint32_t (&a)[NA], const uint32_t (&g)[NA], int64_t count)
{
    if constexpr (SpansInRows<Op>)
    {
        if (pixel.Row(p, a, g, count))
            return;
    }
    if constexpr (SpansTurned<Op>)
    {
        if (pixel.Turned(p, a, g, count))
            return;
    }
    if constexpr (SpansInPairs<Op>)
    {
        const int64_t pairs = count / 2;
        pixel.Pairs(p, a, g, pairs);
        p += 2 * pairs;
        count -= 2 * pairs;
    }
    for (; count > 0; --count, ++p)
    {
        pixel(p, a);
        for (int k = 0; k < NA; ++k)
            a[k] += g[k];
    }
}

// A triangle set up for its scan (SetUpScan): its reach, the long edge's x and attributes at the first row
// and their steps a row, the x-gradients, and the two halves, upper then lower, each the rows ys to ye - 1
// with the short edge's x at ys and its step; a half without rows has ys == ye. The long edge runs through
// both halves, stepped once a row from the first row on, drawn or not.
template <int NA> struct ScanFrame
{
    struct Half
    {
        int32_t ys, ye, xS, dxS;
    };
    TriRasterBounds bounds;
    bool longLeft;
    int32_t xL, dxL;
    int32_t aL[NA], daL[NA];
    int32_t ga[NA];
    Half halves[2];
};

// The scan conversion's set-up shared by every member (see ScanTriangle); false where nothing is drawn.
template <int NA> bool SetUpScan(const FrameVertex<NA>* corners, const TriRasterBounds& clip, ScanFrame<NA>& frame)
{
    static_assert(NA > 0, "members without attributes draw nothing and never scan");
    frame.bounds = Reach(corners, clip);
    if (frame.bounds.left >= frame.bounds.right || frame.bounds.top >= frame.bounds.bottom)
        return false;
    const FrameVertex<NA>* top = &corners[0];
    const FrameVertex<NA>* mid = &corners[1];
    const FrameVertex<NA>* bottom = &corners[2];
    if (top->y > mid->y)
        std::swap(top, mid);
    if (mid->y > bottom->y)
        std::swap(mid, bottom);
    if (top->y > mid->y)
        std::swap(top, mid);

    const int32_t yT = Ceil16(top->y);
    const int32_t yM = Ceil16(mid->y);
    const int32_t yB = Ceil16(bottom->y);
    if (yT == yB)
        return false;

    // Long edge, top to bottom.
    const int64_t rl = Reciprocal(Sub32(bottom->y, top->y));
    const int32_t dxL = MulShift(Sub32(bottom->x, top->x), rl, 32);
    frame.dxL = dxL;
    for (int k = 0; k < NA; ++k)
        frame.daL[k] = MulShift(Sub32(bottom->attr[k], top->attr[k]), rl, 32);

    const int32_t dyTM = Sub32(mid->y, top->y);
    const int32_t xLM = Add32(top->x, MulShift(dxL, dyTM, 16));
    if (xLM == mid->x)
        return false;
    frame.longLeft = xLM < mid->x;

    const int32_t pre = Sub32(Shl16(yT), top->y);
    frame.xL = Add32(top->x, MulShift(dxL, pre, 16));
    for (int k = 0; k < NA; ++k)
        frame.aL[k] = Add32(top->attr[k], MulShift(frame.daL[k], pre, 16));

    // x-gradients, taken at the middle vertex's height.
    const int64_t rw = Reciprocal(Sub32(mid->x, xLM));
    for (int k = 0; k < NA; ++k)
    {
        const int64_t longChange =
            static_cast<int64_t>(static_cast<uint64_t>(int64_t{frame.daL[k]}) * static_cast<uint64_t>(int64_t{dyTM})) >>
            16;
        const int64_t n =
            static_cast<int64_t>(static_cast<uint64_t>(int64_t{mid->attr[k]}) -
                                 static_cast<uint64_t>(int64_t{top->attr[k]}) - static_cast<uint64_t>(longChange));
        frame.ga[k] = MulShift(n, rw, 32);
    }

    frame.halves[0] = {yT, yT, 0, 0};
    if (yM != yT)
    {
        const int64_t ru = Reciprocal(dyTM);
        const int32_t dxS = MulShift(Sub32(mid->x, top->x), ru, 32);
        frame.halves[0] = {yT, yM, Add32(top->x, MulShift(dxS, pre, 16)), dxS};
    }
    frame.halves[1] = {yM, yM, 0, 0};
    if (yB != yM)
    {
        const int64_t rd = Reciprocal(Sub32(bottom->y, mid->y));
        const int32_t dxS = MulShift(Sub32(bottom->x, mid->x), rd, 32);
        const int32_t preM = Sub32(Shl16(yM), mid->y);
        frame.halves[1] = {yM, yB, Add32(mid->x, MulShift(dxS, preM, 16)), dxS};
    }
    return true;
}

// The scan conversion shared by every member. Pixel (i, j) is drawn when yT <= j < yB and
// ceil(left_j) <= i < ceil(right_j), the edges being stepped from their upper ends in 16.16; rows and spans
// are then cut to the triangle's reach (Reach) once per row, and to the visible pieces of the row where the
// bounds carry visible spans. Attributes that a cut skips are stepped over by multiplication, which wraps
// exactly as the skipped additions would, so a cut changes no drawn pixel's values.
template <int NA, class Pixel, class Op>
void ScanTriangle(const FrameVertex<NA>* corners, void* bits, int32_t pitch, const TriRasterBounds& clip, const Op& op)
{
    ScanFrame<NA> frame;
    if (!SetUpScan(corners, clip, frame))
        return;
    const TriRasterBounds& bounds = frame.bounds;
    const bool longLeft = frame.longLeft;
    int32_t xL = frame.xL;
    const int32_t dxL = frame.dxL;
    int32_t aL[NA];
    int32_t daL[NA];
    int32_t ga[NA];
    for (int k = 0; k < NA; ++k)
    {
        aL[k] = frame.aL[k];
        daL[k] = frame.daL[k];
        ga[k] = frame.ga[k];
    }

    const uint32_t rowStep = static_cast<uint32_t>(pitch) / sizeof(Pixel) * sizeof(Pixel);
    auto* const base = static_cast<std::uint8_t*>(bits);
    PrefetchRows<Pixel>(base, rowStep, bounds);

    // Steps the long edge (and the short one) over rows that are not drawn.
    auto skipRows = [&](int64_t rows, int32_t& xS, int32_t dxS)
    {
        if (rows <= 0)
            return;
        const uint32_t r = static_cast<uint32_t>(rows);
        xL = Wrap32(static_cast<uint32_t>(xL) + r * static_cast<uint32_t>(dxL));
        xS = Wrap32(static_cast<uint32_t>(xS) + r * static_cast<uint32_t>(dxS));
        for (int k = 0; k < NA; ++k)
            aL[k] = Wrap32(static_cast<uint32_t>(aL[k]) + r * static_cast<uint32_t>(daL[k]));
    };

    auto drawRow = [&](int32_t y, int32_t xS)
    {
        const int32_t left = longLeft ? xL : xS;
        const int32_t right = longLeft ? xS : xL;
        const int32_t x0 = Ceil16(left);
        const int32_t n = Wrap32(((static_cast<uint32_t>(right) + 0xFFFFu) & 0xFFFF0000u) -
                                 ((static_cast<uint32_t>(left) + 0xFFFFu) & 0xFFFF0000u)) >>
                          16;
        if (n <= 0)
            return;
        const int64_t lo = std::max<int64_t>(x0, bounds.left);
        const int64_t hi = std::min<int64_t>(int64_t{x0} + n, bounds.right);
        if (lo >= hi)
            return;
        // Attributes start on pixel x0, measured from the long edge whichever side it is on.
        const int32_t fromLong = Sub32(Shl16(x0), xL);
        uint32_t atX0[NA];
        uint32_t g[NA];
        for (int k = 0; k < NA; ++k)
        {
            g[k] = static_cast<uint32_t>(ga[k]);
            atX0[k] = static_cast<uint32_t>(Add32(aL[k], MulShift(ga[k], fromLong, 16)));
        }
        // A copy of the pixel operation the writes cannot alias, so its fields stay in registers.
        const Op pixel = op;
        Pixel* const row = reinterpret_cast<Pixel*>(base + int64_t{y} * rowStep);
        ForEachVisiblePiece(bounds.visible, y, lo, hi,
                            [&](int64_t from, int64_t to)
                            {
                                const uint32_t skipped = static_cast<uint32_t>(from - x0);
                                uint32_t a[NA];
                                for (int k = 0; k < NA; ++k)
                                    a[k] = atX0[k] + skipped * g[k];
                                DrawSpan<NA>(pixel, row + from, a, g, to - from);
                            });
    };

    auto runHalf = [&](int32_t ys, int32_t ye, int32_t xS, int32_t dxS)
    {
        const int64_t first = std::max<int64_t>(ys, bounds.top);
        const int64_t end = std::min<int64_t>(ye, bounds.bottom);
        if (first >= end)
        {
            skipRows(int64_t{ye} - ys, xS, dxS);
            return;
        }
        skipRows(first - ys, xS, dxS);
        for (int64_t y = first; y < end; ++y)
        {
            drawRow(static_cast<int32_t>(y), xS);
            xL = Add32(xL, dxL);
            xS = Add32(xS, dxS);
            for (int k = 0; k < NA; ++k)
                aL[k] = Add32(aL[k], daL[k]);
        }
        skipRows(int64_t{ye} - end, xS, dxS);
    };

    for (const auto& half : frame.halves)
        if (half.ys != half.ye)
            runHalf(half.ys, half.ye, half.xS, half.dxS);
}

} // namespace TriRasterDetail
