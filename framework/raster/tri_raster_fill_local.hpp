#pragma once
// The fill-routine family as templates. A member is Member<Index>: its index bits and its destination
// layout are template parameters, so each instantiation's span loop is straight-line work on data; no
// flag reaches the per-pixel code. Review rule: nothing of type bool, and no format code, may be passed
// to ScanTriangle or to a pixel operation.
//
// Fixed point: positions, attributes, slopes and gradients are 16.16 values in 32 bits. Every addition
// that may wrap is done in uint32_t, and every 64-bit product in uint64_t, then converted back (defined
// modular conversions in C++20), so the sanitizer build sees no signed overflow.

#include "framework/raster/tri_raster.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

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

// --- Sampling ---------------------------------------------------------------------------------------------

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
// Whether the filtered quads (TexturedPixel::FilteredQuads) run in their copy built for AVX's three-operand
// encodings of the same 128-bit instructions, which spares the register copies that the two-operand forms
// need; both copies compute the same pixels. Tests clear it to reach the plain copy on any processor.
inline bool AvxAvailable()
{
    // Initialisers of other translation units may ask before the processor's features are read in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

inline bool gFilteredQuadsAvx = AvxAvailable();

// Whether the eight-pixel rounds in AVX2's 256-bit registers run, on processors that have it: the
// point-sampled opaque spans (TexturedPixel::OpaqueRowAvx2, which need AVX2's lane permutation), the
// point-sampled rounds over one texel row (RowQuadsAvx2, before the four-pixel RowQuads take the rest) and the
// filtered quads (FilteredOctets). Each draws the same pixels as the narrower code; tests clear the flags to
// reach that on any processor.
inline bool Avx2Available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

inline bool gOpaqueRowsAvx2 = Avx2Available();
// Whether the plain point-sampled spans (TexturedPixel::OpaqueSpanAvx2) draw eight texels a round.
inline bool gOpaqueSpansAvx2 = Avx2Available();

// Whether those spans, where gOpaqueSpansAvx2 is set, draw sixteen texels a round in AVX-512's registers
// instead (OpaqueSpanAvx512), on processors that have them; the same pixels. Tests clear it to reach the AVX2
// rounds.
inline bool Avx512Available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}
inline bool gOpaqueSpansAvx512 = Avx512Available();
inline bool gRowQuadsAvx2 = Avx2Available();
inline bool gFilteredQuadsAvx2 = Avx2Available();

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

// --- Destination layouts ----------------------------------------------------------------------------------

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

// --- Members ----------------------------------------------------------------------------------------------

// Untextured members: Gouraud shading by the interpolated vertex colour, or nothing without vertex colours.
// Alpha above 240.0 writes opaque, above 8.0 blends, else the pixel is left alone.
template <class Layout> struct ShadedPixel
{
    void operator()(typename Layout::Pixel* p, const uint32_t* at) const
    {
        const uint32_t alpha = ClampZero(at[0]);
        const uint32_t r = ClampZero(at[1]);
        const uint32_t g = ClampZero(at[2]);
        const uint32_t b = ClampZero(at[3]);
        if (alpha > 0xF00000u)
            Layout::Opaque(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | ((b >> 16) & 0xFFu));
        else if (alpha > 0x80000u)
            Layout::BlendShaded(p, alpha >> 16, r, g, b);
    }
};

template <class Layout, bool Modulate>
void FillShaded(const TriRasterVertex* vertices, void* bits, int32_t pitch, const TriRasterTexture*,
                const TriRasterColor* color, const TriRasterBounds* bounds)
{
    FrameVertex<4> corners[3];
    for (int i = 0; i < 3; ++i)
    {
        const TriRasterVertex& v = vertices[i];
        corners[i] = {v.x, v.y, {v.alpha, v.red, v.green, v.blue}};
        if constexpr (Modulate)
        {
            // The member's own copies are scaled, once per call: the caller's records stay as filled.
            const uint32_t factor[4] = {static_cast<uint32_t>(color->alpha), static_cast<uint32_t>(color->red),
                                        static_cast<uint32_t>(color->green), static_cast<uint32_t>(color->blue)};
            for (int k = 0; k < 4; ++k)
                corners[i].attr[k] = Wrap32((static_cast<uint32_t>(corners[i].attr[k]) * factor[k]) >> 8);
        }
    }
    ScanTriangle<4, typename Layout::Pixel>(corners, bits, pitch, *bounds, ShadedPixel<Layout>{});
}

inline void FillNothing(const TriRasterVertex*, void*, int32_t, const TriRasterTexture*, const TriRasterColor*,
                        const TriRasterBounds*)
{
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

#if defined(__SSE2__)
// --- Opaque rounds ----------------------------------------------------------------------------------------

// The plain point-sampled members' spans whose texels all lie inside the texture (TexturedPixel::SpanInside),
// drawn Lanes pixels a round in AVX2's registers (8) or AVX-512's (16): each texel written as it is under an
// alpha byte of 0xFF.
//
// Where a round of at most Lanes pixels reads its texels (PlaceRound): from the window of Lanes texels at
// first on, the one a texture row below (below; first again where that would pass the texture's end, as no
// lane then reads it) and, for the few rounds that need them, the windows two and three rows below. A round
// whose u moves at most a texel a pixel either way (narrow) has its columns within Lanes texels from the
// least, column; its v, rows + 1 texel rows from the least, row. Each lane's place in its window comes from u
// less column's start and v less row's, so it lies from 0 to Lanes - 1 and from 0 to rows. The first two
// windows are read whether the round needs the second or not: which it does changes from round to round with
// no pattern a branch could learn. Rounds that reach over more rows than the windows hold, or whose windows
// would pass the texture's end, and spans stepping u further, gather each lane's texel by its own index
// instead (windows false). Lanes past a span's end are masked off in the gather and the store, so nothing
// outside the span is read from there or written.
constexpr uint32_t kMostWindowRows = 3;

struct RoundPlace
{
    bool windows;
    uint32_t first;   // texel index of the upper window's first texel
    uint32_t below;   // texel index of the second window's first texel
    uint32_t rows;    // the windows below the upper one that the round reads
    uint32_t uOffset; // u less the start of the least column
    uint32_t vOffset; // v less the start of the least row
};

// The rounds of a row that are placed with it (OpaqueRowBatch): as many as draw a row of 32 pixels, which
// most of a swaying water's rows are not longer than.
template <int Lanes> constexpr int kPlacedRounds = 32 / Lanes;

// Where round r of a row of count pixels starts, r from 1 on, where the row reaches past r * Lanes: with
// sixteen lanes at r * 16, taking as many pixels as are left, at most sixteen; with eight, the eight from
// r * 8 on, or, where fewer are left, the eight that end the row, reaching back over pixels of the round
// before (as OpaqueRounds<8>::Span does).
template <int Lanes> constexpr int64_t RoundStart(int r, int64_t count)
{
    if constexpr (Lanes == 16)
        return 16 * r;
    else
        return std::min<int64_t>(8 * r, count - 8);
}

// The round of n lanes from (u, v) on, stepping (du, dv), every texel index below texelCount.
template <uint32_t Lanes>
inline RoundPlace PlaceRound(uint32_t width, uint32_t texelCount, bool narrow, uint32_t u, uint32_t v, uint32_t du,
                             uint32_t dv, uint32_t n)
{
    const uint32_t uLast = u + (n - 1u) * du;
    const uint32_t vLast = v + (n - 1u) * dv;
    const uint32_t column = std::min(u, uLast) >> 16;
    const uint32_t row = std::min(v, vLast) >> 16;
    const uint32_t rows = (std::max(v, vLast) >> 16) - row;
    // The lane on the lowest row reads at least that row's texel of the least column, which lies below
    // texelCount; so first + rows * width does, and no sum here wraps.
    const uint32_t first = row * width + column;
    const uint32_t next = first + width;
    return {narrow && rows <= kMostWindowRows && first + rows * width + Lanes <= texelCount,
            first,
            next + Lanes <= texelCount ? next : first,
            rows,
            u - (column << 16),
            v - (row << 16)};
}

// From minus one texel a pixel to one, as a signed step.
inline bool NarrowStep(uint32_t du)
{
    return du + 0x10000u <= 0x20000u;
}

template <int Lanes> struct OpaqueRounds;

template <> struct OpaqueRounds<8>
{
    const uint32_t* texels;
    uint32_t width;
    uint32_t texelCount;
    uint32_t du;
    uint32_t dv;
    bool narrow;
    __m256i uSteps;
    __m256i vSteps;

    __attribute__((target("avx2")))
    OpaqueRounds(const uint32_t* texels_, uint32_t width_, uint32_t texelCount_, uint32_t du_, uint32_t dv_)
        : texels(texels_), width(width_), texelCount(texelCount_), du(du_), dv(dv_), narrow(NarrowStep(du_)),
          uSteps(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du_)), Lanes())),
          vSteps(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(dv_)), Lanes()))
    {
    }

    __attribute__((target("avx2"))) static __m256i Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    __attribute__((target("avx2"))) static __m256i Keep(uint32_t n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), Lanes());
    }

    // The round's texels, n lanes from (u, v) on, their alpha bytes set.
    __attribute__((target("avx2"))) __m256i Round(const RoundPlace& place, uint32_t u, uint32_t v, uint32_t n) const
    {
        __m256i found;
        if (place.windows)
        {
            const __m256i columns =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(place.uOffset)), uSteps), 16);
            const __m256i rowOf =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(place.vOffset)), vSteps), 16);
            const auto window = [&](uint32_t at) __attribute__((target("avx2")))
            {
                return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + at)),
                                                   columns);
            };
            const auto onRow = [&](uint32_t r) __attribute__((target("avx2")))
            {
                return _mm256_cmpeq_epi32(rowOf, _mm256_set1_epi32(static_cast<int>(r)));
            };
            found = _mm256_blendv_epi8(window(place.first), window(place.below), onRow(1u));
            for (uint32_t r = 2; r <= place.rows; ++r)
                found = _mm256_blendv_epi8(found, window(place.first + r * width), onRow(r));
        }
        else
        {
            const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)), uSteps);
            const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v)), vSteps);
            const __m256i indices = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_srli_epi32(vs, 16), _mm256_set1_epi32(static_cast<int>(width))),
                _mm256_srli_epi32(us, 16));
            found = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texels), indices,
                                                Keep(n), 4);
        }
        return _mm256_or_si256(found, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    __attribute__((target("avx2"))) __m256i RoundAt(uint32_t u, uint32_t v, uint32_t n) const
    {
        return Round(PlaceRound<8>(width, texelCount, narrow, u, v, du, dv, n), u, v, n);
    }

    // The whole rounds from p on of a span of count pixels that stays on one texel row, as an unturned quad's
    // do, while their windows stay inside the texture: one window a round, no row to choose. Returns the pixels
    // drawn.
    __attribute__((target("avx2"))) int64_t OneRow(uint32_t* p, uint32_t u, uint32_t v, int64_t count) const
    {
        if (!narrow || count < 16 || v >> 16 != (v + static_cast<uint32_t>(count - 1) * dv) >> 16)
            return 0;
        const uint32_t start = (v >> 16) * width;
        int64_t done = 0;
        for (; done + 8 <= count; done += 8, u += 8u * du)
        {
            const uint32_t column = std::min(u, u + 7u * du) >> 16;
            if (start + column + 8u > texelCount)
                break;
            const __m256i columns = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u - (column << 16))), uSteps), 16);
            const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + start + column));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done),
                                _mm256_or_si256(_mm256_permutevar8x32_epi32(window, columns),
                                                _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        }
        return done;
    }

    // count pixels from p on, the first at (u, v). The back pixels before p belong to the same span and
    // were drawn just before: a span's end that leaves fewer than eight pixels is drawn as the whole round
    // that ends there, reaching back over pixels it writes again with the same values, where the span has
    // that many; else it is stored under a mask (a masked store is slow on some processors, an unaligned one
    // is not).
    __attribute__((target("avx2"))) void Span(uint32_t* p, uint32_t u, uint32_t v, int64_t count, int64_t back) const
    {
        int64_t done = OneRow(p, u, v, count);
        for (; done + 8 <= count; done += 8)
        {
            const uint32_t k = static_cast<uint32_t>(done);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done), RoundAt(u + k * du, v + k * dv, 8u));
        }
        if (done == count)
            return;
        if (done + back >= 8)
        {
            const uint32_t k = static_cast<uint32_t>(count - 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + count - 8), RoundAt(u + k * du, v + k * dv, 8u));
            return;
        }
        const uint32_t k = static_cast<uint32_t>(done);
        const uint32_t n = static_cast<uint32_t>(count - done);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p + done), Keep(n), RoundAt(u + k * du, v + k * dv, n));
    }

    // Row j of a batch, its first rounds placed already.
    template <class Batch>
    __attribute__((target("avx2"))) void Line(uint32_t* p, const Batch& batch, int j, uint32_t u, uint32_t v,
                                              int64_t count) const
    {
        if (count < 8)
        {
            const uint32_t n = static_cast<uint32_t>(count);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(p), Keep(n), Round(batch.rounds[0].Of(j), u, v, n));
            return;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), Round(batch.rounds[0].Of(j), u, v, 8u));
        for (int r = 1; r < kPlacedRounds<8>; ++r)
        {
            if (count <= 8 * r)
                return;
            const int64_t start = RoundStart<8>(r, count);
            const uint32_t k = static_cast<uint32_t>(start);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + start),
                                Round(batch.rounds[r].Of(j), u + k * du, v + k * dv, 8u));
        }
        constexpr int64_t kPlaced = 8 * kPlacedRounds<8>;
        if (count > kPlaced)
            Span(p + kPlaced, u + kPlaced * du, v + kPlaced * dv, count - kPlaced, kPlaced);
    }
};

template <> struct OpaqueRounds<16>
{
    const uint32_t* texels;
    uint32_t width;
    uint32_t texelCount;
    uint32_t du;
    uint32_t dv;
    bool narrow;
    __m512i uSteps;
    __m512i vSteps;

    // Every lane: the unmasked forms of the shift and the permutation leave their other lanes undefined,
    // which GCC 12 reports as a use of an uninitialised value.
    static constexpr __mmask16 kAll = 0xFFFF;

    __attribute__((target("avx512f")))
    OpaqueRounds(const uint32_t* texels_, uint32_t width_, uint32_t texelCount_, uint32_t du_, uint32_t dv_)
        : texels(texels_), width(width_), texelCount(texelCount_), du(du_), dv(dv_), narrow(NarrowStep(du_)),
          uSteps(_mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(du_)), Lanes())),
          vSteps(_mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(dv_)), Lanes()))
    {
    }

    __attribute__((target("avx512f"))) static __m512i Lanes()
    {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    static __mmask16 Keep(uint32_t n) { return static_cast<__mmask16>((1u << n) - 1u); }

    __attribute__((target("avx512f"))) __m512i Round(const RoundPlace& place, uint32_t u, uint32_t v, uint32_t n) const
    {
        __m512i found;
        if (place.windows)
        {
            const __m512i columns = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(place.uOffset)), uSteps), 16);
            const __m512i rowOf = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(place.vOffset)), vSteps), 16);
            const auto onRow = [&](uint32_t r) __attribute__((target("avx512f")))
            {
                return _mm512_cmpeq_epi32_mask(rowOf, _mm512_set1_epi32(static_cast<int>(r)));
            };
            found = _mm512_mask_permutexvar_epi32(
                _mm512_maskz_permutexvar_epi32(kAll, columns, _mm512_loadu_si512(texels + place.first)), onRow(1u),
                columns, _mm512_loadu_si512(texels + place.below));
            for (uint32_t r = 2; r <= place.rows; ++r)
                found = _mm512_mask_permutexvar_epi32(found, onRow(r), columns,
                                                      _mm512_loadu_si512(texels + place.first + r * width));
        }
        else
        {
            const __m512i us = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u)), uSteps);
            const __m512i vs = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(v)), vSteps);
            const __m512i indices = _mm512_add_epi32(
                _mm512_mullo_epi32(_mm512_maskz_srli_epi32(kAll, vs, 16), _mm512_set1_epi32(static_cast<int>(width))),
                _mm512_maskz_srli_epi32(kAll, us, 16));
            found = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), Keep(n), indices, texels, 4);
        }
        return _mm512_or_si512(found, _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
    }

    // As OpaqueRounds<8>::OneRow.
    __attribute__((target("avx512f"))) int64_t OneRow(uint32_t* p, uint32_t u, uint32_t v, int64_t count) const
    {
        if (!narrow || count < 32 || v >> 16 != (v + static_cast<uint32_t>(count - 1) * dv) >> 16)
            return 0;
        const uint32_t start = (v >> 16) * width;
        int64_t done = 0;
        for (; done + 16 <= count; done += 16, u += 16u * du)
        {
            const uint32_t column = std::min(u, u + 15u * du) >> 16;
            if (start + column + 16u > texelCount)
                break;
            const __m512i columns = _mm512_maskz_srli_epi32(
                kAll, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(u - (column << 16))), uSteps), 16);
            _mm512_storeu_si512(
                p + done, _mm512_or_si512(_mm512_maskz_permutexvar_epi32(kAll, columns,
                                                                         _mm512_loadu_si512(texels + start + column)),
                                          _mm512_set1_epi32(static_cast<int>(0xFF000000u))));
        }
        return done;
    }

    // count pixels from p on, the first at (u, v), every round's last lanes masked off where the span ends.
    __attribute__((target("avx512f"))) void Span(uint32_t* p, uint32_t u, uint32_t v, int64_t count, int64_t) const
    {
        const int64_t done = OneRow(p, u, v, count);
        p += done;
        u += static_cast<uint32_t>(done) * du;
        v += static_cast<uint32_t>(done) * dv;
        count -= done;
        for (; count > 0; count -= 16, p += 16, u += 16u * du, v += 16u * dv)
        {
            const uint32_t n = count < 16 ? static_cast<uint32_t>(count) : 16u;
            _mm512_mask_storeu_epi32(p, Keep(n),
                                     Round(PlaceRound<16>(width, texelCount, narrow, u, v, du, dv, n), u, v, n));
        }
    }

    // Row j of a batch, its first rounds placed already.
    template <class Batch>
    __attribute__((target("avx512f"))) void Line(uint32_t* p, const Batch& batch, int j, uint32_t u, uint32_t v,
                                                 int64_t count) const
    {
        const uint32_t n = count < 16 ? static_cast<uint32_t>(count) : 16u;
        _mm512_mask_storeu_epi32(p, Keep(n), Round(batch.rounds[0].Of(j), u, v, n));
        if (count <= 16)
            return;
        const uint32_t m = count < 32 ? static_cast<uint32_t>(count - 16) : 16u;
        _mm512_mask_storeu_epi32(p + 16, Keep(m), Round(batch.rounds[1].Of(j), u + 16u * du, v + 16u * dv, m));
        static_assert(kPlacedRounds<16> == 2);
        if (count > 32)
            Span(p + 32, u + 32u * du, v + 32u * dv, count - 32, 32);
    }
};
#endif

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

    // count pairs from p on, their texels in turn from next(), scaled by m (each part 0 to 255) where the
    // member has a factor. next is taken by value and steps its own copies of the coordinates: state that
    // lives behind a reference could alias the destination, and every write would then send it through
    // memory.
    template <class Next> void PairsOf(typename Layout::Pixel* p, int64_t count, const auto& m, Next next) const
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

#if defined(__SSE2__)
    __attribute__((target("avx2"))) static void SpanAvx2(uint32_t* p, const uint32_t* texels, uint32_t width,
                                                         uint32_t texelCount, uint32_t u, uint32_t v, uint32_t du,
                                                         uint32_t dv, int64_t count)
    {
        OpaqueRounds<8>(texels, width, texelCount, du, dv).Span(p, u, v, count, 0);
    }
#endif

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

#if defined(__SSE2__)
    // Row's opaque copy on the 32-bit layouts, eight pixels a round: where u steps forward by at most a texel
    // a pixel, a round's eight columns lie within the eight texels from its first column on, so one load of
    // those and a lane permutation by each pixel's column less the first give the round's texels. The load
    // reaches up to seven texels past the columns used, so rounds stop where it would pass the texture's
    // end. Returns the pixels drawn, from p on.
    __attribute__((target("avx2"))) static int64_t OpaqueRowAvx2(uint32_t* p, const uint32_t* row, const uint32_t* end,
                                                                 uint32_t u, uint32_t du, int64_t count)
    {
        if (du > 0x10000u)
            return 0;
        // Each pixel's distance from the round's first, then its column less the first: the fraction of u
        // plus that distance, a texel a whole 0x10000, at most 0xFFFF + 7 * 0x10000.
        const __m256i distances =
            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i solid = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        int64_t done = 0;
        for (; count - done >= 8; done += 8, u += 8u * du)
        {
            const uint32_t* first = row + (u >> 16);
            if (end - first < 8)
                break;
            const __m256i lanes =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u & 0xFFFFu)), distances), 16);
            const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done),
                                _mm256_or_si256(_mm256_permutevar8x32_epi32(texels, lanes), solid));
        }
        return done;
    }
#endif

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

    // FilteredQuads built for AVX (see gFilteredQuadsAvx).
    template <bool Steady>
    __attribute__((target("avx"))) void FilteredQuadsAvx(typename Layout::Pixel*& p, const uint32_t* upper,
                                                         const uint32_t* lower, uint32_t& u, uint32_t du, uint32_t& vs,
                                                         uint32_t dv, int64_t& count, const Factor& m) const
    {
        FilteredQuads<Steady>(p, upper, lower, u, du, vs, dv, count, m);
    }

    // FilteredQuads' rounds eight pixels at a time in 256-bit registers, for processors with AVX2 (see
    // gFilteredQuadsAvx2): each 128-bit half holds what FilteredQuads' registers hold for four pixels, the low
    // half for the first four, and computes the same. Draws while eight pixels are left and advances p, u, vs
    // and count past those drawn. end is where the texture's texels end.
    template <bool Steady>
    __attribute__((target("avx2"))) void
    FilteredOctets(typename Layout::Pixel*& p, const uint32_t* upper, const uint32_t* lower, const uint32_t* end,
                   uint32_t& u, uint32_t du, uint32_t& vs, uint32_t dv, int64_t& count, const Factor& m) const
    {
        // A lambda does not take its enclosing function's target, so each here is given it. Those that capture
        // nothing still capture by reference: a lambda without captures also converts to a plain function,
        // which would pass 256-bit values without AVX.
#define PW_AVX2 __attribute__((target("avx2"), always_inline))
        constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
        const int64_t rounds = count / 8;
        if (rounds == 0)
            return;
        const auto low = [](uint32_t value) { return static_cast<short>(value & 0xFFFFu); };
        const auto eightOf = [&](uint32_t first, uint32_t step, uint32_t flip) PW_AVX2
        {
            uint32_t values[8];
            for (uint32_t i = 0; i < 8; ++i)
                values[i] = (first + i * step) ^ flip;
            return _mm256_setr_epi32(static_cast<int>(values[0]), static_cast<int>(values[1]),
                                     static_cast<int>(values[2]), static_cast<int>(values[3]),
                                     static_cast<int>(values[4]), static_cast<int>(values[5]),
                                     static_cast<int>(values[6]), static_cast<int>(values[7]));
        };
        const auto lowWords = [&](__m256i first, __m256i second) PW_AVX2
        {
            const auto signedLow = [&](__m256i lanes) PW_AVX2
            { return _mm256_srai_epi32(_mm256_slli_epi32(lanes, 16), 16); };
            return _mm256_packs_epi32(signedLow(first), signedLow(second));
        };
        __m256i across = lowWords(eightOf(u, du, 0xFFFFu), eightOf(u, du, 0u));
        __m256i down = lowWords(eightOf(vs, dv, 0u), eightOf(vs, dv, 0u));
        const short uStep = low(8u * du);
        const short uBack = static_cast<short>(-uStep);
        const __m256i acrossStep = _mm256_setr_epi16(uBack, uBack, uBack, uBack, uStep, uStep, uStep, uStep, uBack,
                                                     uBack, uBack, uBack, uStep, uStep, uStep, uStep);
        const __m256i downStep = _mm256_set1_epi16(low(8u * dv));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i bitZero = _mm256_set1_epi16(1);
        const __m256i redBlue = _mm256_set1_epi32(0x00FF00FF);
        const __m256i alphaByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        // A value the compiler cannot see into, which it then keeps instead of building it anew in every round
        // from a scalar; that pays where the blend over opaque ARGB leaves registers to spare for it.
        const auto hidden = [&](__m256i value) PW_AVX2
        {
            __asm__("" : "+x"(value));
            return value;
        };
        const __m256i opaqueFrom = _mm256_set1_epi16(239);
        const __m256i drawnFrom = kArgb ? hidden(_mm256_set1_epi16(9)) : _mm256_set1_epi16(9);
        const __m256i allOnes = _mm256_set1_epi8(-1);
        const __m256i byteOne = _mm256_set1_epi8(1);
        const __m256i wordWhole = hidden(_mm256_set1_epi16(256));
        const __m256i wordByte = _mm256_set1_epi16(255);
        const auto weighed = [&](__m256i lanes, __m256i weights, __m256i& rb, __m256i& g) PW_AVX2
        {
            rb = _mm256_add_epi16(rb, _mm256_mullo_epi16(_mm256_and_si256(lanes, redBlue), weights));
            g = _mm256_add_epi16(g, _mm256_mullo_epi16(_mm256_srli_epi16(lanes, 8), weights));
        };
        // One round from the taps of its eight pixels, as FilteredQuads' loop body does for four.
        const auto round = [&](typename Layout::Pixel* at, __m256i upperLeft, __m256i upperRight, __m256i lowerLeft,
                               __m256i lowerRight) PW_AVX2
        {
            const __m256i upperAlphas =
                _mm256_packs_epi32(_mm256_srli_epi32(upperLeft, 24), _mm256_srli_epi32(upperRight, 24));
            const __m256i lowerAlphas =
                _mm256_packs_epi32(_mm256_srli_epi32(lowerLeft, 24), _mm256_srli_epi32(lowerRight, 24));
            const __m256i acrossFactors = _mm256_or_si256(across, bitZero);
            across = _mm256_add_epi16(across, acrossStep);
            const __m256i downFactors = _mm256_or_si256(down, bitZero);
            const __m256i upFactors = _mm256_sub_epi16(zero, downFactors);
            if constexpr (!Steady)
            {
                down = _mm256_add_epi16(down, downStep);
            }
            if (kTextureAlpha &&
                _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_or_si256(upperAlphas, lowerAlphas), zero)) == -1)
                return;
            const __m256i upperWeights = _mm256_mulhi_epu16(_mm256_mulhi_epu16(acrossFactors, upFactors), upperAlphas);
            const __m256i lowerWeights =
                _mm256_mulhi_epu16(_mm256_mulhi_epu16(acrossFactors, downFactors), lowerAlphas);
            const __m256i w00 = _mm256_unpacklo_epi16(upperWeights, upperWeights);
            const __m256i w01 = _mm256_unpackhi_epi16(upperWeights, upperWeights);
            const __m256i w10 = _mm256_unpacklo_epi16(lowerWeights, lowerWeights);
            const __m256i w11 = _mm256_unpackhi_epi16(lowerWeights, lowerWeights);
            __m256i rbSums = zero;
            __m256i gSums = zero;
            weighed(upperLeft, w00, rbSums, gSums);
            weighed(upperRight, w01, rbSums, gSums);
            weighed(lowerLeft, w10, rbSums, gSums);
            weighed(lowerRight, w11, rbSums, gSums);
            const __m256i rb = _mm256_srli_epi16(rbSums, 8);
            const __m256i g = _mm256_srli_epi16(gSums, 8);
            const __m256i alpha = _mm256_add_epi16(_mm256_add_epi16(w00, w01), _mm256_add_epi16(w10, w11));
            const __m256i colour = _mm256_or_si256(_mm256_or_si256(rb, _mm256_slli_epi16(g, 8)), alphaByte);
            if constexpr (!kTextureAlpha)
            {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colour);
                return;
            }
            const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i full = _mm256_cmpgt_epi16(alpha, opaqueFrom);
            const __m256i skip = _mm256_cmpgt_epi16(drawnFrom, alpha);
            __m256i blendedRb;
            __m256i blendedG;
            if constexpr (kArgb)
            {
                const auto opaque =
                    static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(destination, allOnes)));
                if ((opaque & 0x88888888u) != 0x88888888u)
                {
                    alignas(32) uint32_t colours[8];
                    alignas(32) std::uint16_t alphas[16];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(colours), colour);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(alphas), alpha);
                    for (int i = 0; i < 8; ++i)
                        FinishAlone(at + i, Sample{colours[i] & 0xFFFFFFu, alphas[2 * i]}, m);
                    return;
                }
                const __m256i kept = _mm256_subs_epu8(destination, byteOne);
                const __m256i keep = _mm256_andnot_si256(full, _mm256_sub_epi16(wordWhole, alpha));
                blendedRb = _mm256_add_epi16(
                    _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(kept, redBlue), keep), 8), rb);
                blendedG =
                    _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(kept, 8), keep), 8), g);
            }
            else
            {
                const __m256i keep = _mm256_andnot_si256(full, _mm256_xor_si256(alpha, wordByte));
                blendedRb = _mm256_add_epi16(
                    _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(destination, redBlue), keep), 8), rb);
                blendedG = _mm256_add_epi16(
                    _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(destination, 8), keep), 8), g);
            }
            const __m256i blended =
                _mm256_or_si256(_mm256_or_si256(blendedRb, _mm256_slli_epi16(blendedG, 8)), alphaByte);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blendv_epi8(blended, destination, skip));
        };

        typename Layout::Pixel* at = p;
        int64_t position = static_cast<int32_t>(u);
        const int64_t step = static_cast<int32_t>(du);
        int64_t n = 0;
        // Where u steps forward by at most 6/7 texel a pixel, a round's right taps lie at most seven columns
        // past its first left tap c0: one read of eight texels from c0 holds all taps of a row, and two
        // permutations by each pixel's column less c0 (and one more) give its left and right taps. The read
        // goes up to six texels past the last tap used, so it is taken only while it ends inside the
        // texels; the lower row's is the later one.
        constexpr int64_t kMostSpread = (int64_t{6} << 16) / 7;
        if (step >= 0 && step <= kMostSpread)
        {
            const int64_t lastFirstColumn = (end - lower) - 8;
            __m256i positions = eightOf(u, du, 0u);
            const __m256i positionStep = _mm256_set1_epi32(static_cast<int>(8u * du));
            for (; n < rounds; ++n, at += 8, position += 8 * step)
            {
                const int64_t c0 = position >> 16;
                if (c0 > lastFirstColumn)
                    break;
                const __m256i left =
                    _mm256_sub_epi32(_mm256_srai_epi32(positions, 16), _mm256_set1_epi32(static_cast<int>(c0)));
                const __m256i right = _mm256_sub_epi32(left, _mm256_set1_epi32(-1));
                positions = _mm256_add_epi32(positions, positionStep);
                const __m256i upperTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + c0));
                const __m256i lowerTexels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + c0));
                round(at, _mm256_permutevar8x32_epi32(upperTexels, left),
                      _mm256_permutevar8x32_epi32(upperTexels, right), _mm256_permutevar8x32_epi32(lowerTexels, left),
                      _mm256_permutevar8x32_epi32(lowerTexels, right));
            }
        }
        // Otherwise, and in the rounds whose read would pass the end, each pixel's two taps of a row are read
        // as a pair, four pixels' into one register as FilteredQuads reads them.
        const auto load = [](const uint32_t* from) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)); };
        const auto pairs = [&](const uint32_t* first, const uint32_t* second)
        { return _mm_loadh_pi(_mm_castsi128_ps(load(first)), reinterpret_cast<const __m64*>(second)); };
        const auto taps = [&](const uint32_t* row, const int64_t* c, __m256i& left, __m256i& right) PW_AVX2
        {
            const __m256 first = _mm256_set_m128(pairs(row + c[4], row + c[5]), pairs(row + c[0], row + c[1]));
            const __m256 second = _mm256_set_m128(pairs(row + c[6], row + c[7]), pairs(row + c[2], row + c[3]));
            left = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            right = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        for (; n < rounds; ++n, at += 8, position += 8 * step)
        {
            int64_t c[8];
            for (int i = 0; i < 8; ++i)
                c[i] = (position + i * step) >> 16;
            __m256i upperLeft, upperRight, lowerLeft, lowerRight;
            taps(upper, c, upperLeft, upperRight);
            taps(lower, c, lowerLeft, lowerRight);
            round(at, upperLeft, upperRight, lowerLeft, lowerRight);
        }
#undef PW_AVX2
        p = at;
        u += 8u * static_cast<uint32_t>(rounds) * du;
        count -= 8 * rounds;
        vs += 8u * static_cast<uint32_t>(rounds) * dv;
    }

    // Four pixels of FilteredRow's span at a time from p on while four are left; advances p, u, vs and count
    // past them. Steady: every pixel of the span has the same vertical weight.
    template <bool Steady>
    __attribute__((always_inline)) void FilteredQuads(typename Layout::Pixel*& p, const uint32_t* upper,
                                                      const uint32_t* lower, uint32_t& u, uint32_t du, uint32_t& vs,
                                                      uint32_t dv, int64_t& count, const Factor& m) const
    {
        constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
        const int64_t quads = count / 4;
        if (quads == 0)
            return;
        // A row's taps are read into 32-bit lanes by column: the left taps of the four pixels in one register,
        // the right ones in another. Their weights are computed eight at a time, the left taps' in the low
        // half. A right or lower tap's area factor (u & 0xFFFE) + 1 is u's low word with bit 0 set; a left or
        // upper one's, 0x10000 less that, is the complement's low word with bit 0 set. The lanes hold the low
        // words of u or v, or of their complements, which step the other way.
        const auto low = [](uint32_t value) { return static_cast<short>(value & 0xFFFFu); };
        const auto fourOf = [](uint32_t first, uint32_t step, uint32_t flip)
        {
            uint32_t values[4];
            for (uint32_t i = 0; i < 4; ++i)
                values[i] = (first + i * step) ^ flip;
            return _mm_setr_epi32(static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                                  static_cast<int>(values[3]));
        };
        // Low words of the four values then of their complements (or the other way round), from 32-bit lanes.
        const auto lowWords = [](__m128i first, __m128i second)
        {
            // Shifting each lane's low word up and back down keeps the sign, which packing then keeps exact.
            const auto signedLow = [](__m128i lanes) { return _mm_srai_epi32(_mm_slli_epi32(lanes, 16), 16); };
            return _mm_packs_epi32(signedLow(first), signedLow(second));
        };
        __m128i across = lowWords(fourOf(u, du, 0xFFFFu), fourOf(u, du, 0u));
        __m128i down = lowWords(fourOf(vs, dv, 0u), fourOf(vs, dv, 0u));
        const short uStep = low(4u * du);
        const short uBack = static_cast<short>(-uStep);
        const __m128i acrossStep = _mm_setr_epi16(uBack, uBack, uBack, uBack, uStep, uStep, uStep, uStep);
        const __m128i downStep = _mm_set1_epi16(low(4u * dv));
        const __m128i zero = _mm_setzero_si128();
        const __m128i bitZero = _mm_set1_epi16(1);
        const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
        const __m128i alphaByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const auto load = [](const uint32_t* from) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)); };
        // A row's taps of the four pixels: the left ones, then the right ones. Two pixels' pairs of taps are
        // read into one register's halves, so one shuffle of two such registers takes either tap of all four.
        const auto pairs = [&](const uint32_t* first, const uint32_t* second)
        { return _mm_loadh_pi(_mm_castsi128_ps(load(first)), reinterpret_cast<const __m64*>(second)); };
        const auto taps =
            [&](const uint32_t* row, int64_t c0, int64_t c1, int64_t c2, int64_t c3, __m128i& left, __m128i& right)
        {
            const __m128 first = pairs(row + c0, row + c1);
            const __m128 second = pairs(row + c2, row + c3);
            left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        };
        // Red and blue of a register of taps, and green (beside the taps' alpha, whose sums are of no use),
        // each times its tap's weight; the products and their sums fit a lane as in TwoRowSample.
        const auto weighed = [&](__m128i lanes, __m128i weights, __m128i& rb, __m128i& g)
        {
            rb = _mm_add_epi16(rb, _mm_mullo_epi16(_mm_and_si128(lanes, redBlue), weights));
            g = _mm_add_epi16(g, _mm_mullo_epi16(_mm_srli_epi16(lanes, 8), weights));
        };

        // Local copies, which the writes cannot alias. position is u less half a texel taken signed, which
        // FilteredRow found not to wrap along the span.
        typename Layout::Pixel* at = p;
        int64_t position = static_cast<int32_t>(u);
        const int64_t step = static_cast<int32_t>(du);
        for (int64_t n = 0; n < quads; ++n, at += 4, position += 4 * step)
        {
            const int64_t c0 = position >> 16;
            const int64_t c1 = (position + step) >> 16;
            const int64_t c2 = (position + 2 * step) >> 16;
            const int64_t c3 = (position + 3 * step) >> 16;
            __m128i upperLeft, upperRight, lowerLeft, lowerRight;
            taps(upper, c0, c1, c2, c3, upperLeft, upperRight);
            taps(lower, c0, c1, c2, c3, lowerLeft, lowerRight);
            const __m128i upperAlphas = _mm_packs_epi32(_mm_srli_epi32(upperLeft, 24), _mm_srli_epi32(upperRight, 24));
            const __m128i lowerAlphas = _mm_packs_epi32(_mm_srli_epi32(lowerLeft, 24), _mm_srli_epi32(lowerRight, 24));
            const __m128i acrossFactors = _mm_or_si128(across, bitZero);
            across = _mm_add_epi16(across, acrossStep);
            // The upper row's factor, 0x10000 less the lower row's, is its negation in 16 bits.
            const __m128i downFactors = _mm_or_si128(down, bitZero);
            const __m128i upFactors = _mm_sub_epi16(zero, downFactors);
            if constexpr (!Steady)
            {
                down = _mm_add_epi16(down, downStep);
            }
            // Sixteen clear taps: four samples of alpha 0, which texture alpha skips. Sprites and their
            // sheets have runs of them.
            if (kTextureAlpha &&
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(upperAlphas, lowerAlphas), zero)) == 0xFFFF)
                continue;
            const __m128i upperWeights = _mm_mulhi_epu16(_mm_mulhi_epu16(acrossFactors, upFactors), upperAlphas);
            const __m128i lowerWeights = _mm_mulhi_epu16(_mm_mulhi_epu16(acrossFactors, downFactors), lowerAlphas);
            // Each weight in both halves of its tap's lane.
            const __m128i w00 = _mm_unpacklo_epi16(upperWeights, upperWeights);
            const __m128i w01 = _mm_unpackhi_epi16(upperWeights, upperWeights);
            const __m128i w10 = _mm_unpacklo_epi16(lowerWeights, lowerWeights);
            const __m128i w11 = _mm_unpackhi_epi16(lowerWeights, lowerWeights);
            __m128i rbSums = zero;
            __m128i gSums = zero;
            weighed(upperLeft, w00, rbSums, gSums);
            weighed(upperRight, w01, rbSums, gSums);
            weighed(lowerLeft, w10, rbSums, gSums);
            weighed(lowerRight, w11, rbSums, gSums);
            // Each pixel in a 32-bit lane: the colour sums >> 8 (red and blue, green), and the sample alpha a
            // in both halves.
            const __m128i rb = _mm_srli_epi16(rbSums, 8);
            const __m128i g = _mm_srli_epi16(gSums, 8);
            const __m128i alpha = _mm_add_epi16(_mm_add_epi16(w00, w01), _mm_add_epi16(w10, w11));
            const __m128i colour = _mm_or_si128(_mm_or_si128(rb, _mm_slli_epi16(g, 8)), alphaByte);
            if constexpr (!kTextureAlpha)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), colour);
                continue;
            }
            const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // a is at most 254, so the signed comparisons are exact. From 240 on the sample is written as it
            // is, which the blends below give where the destination's weight is made 0; up to 8 the pixel is
            // left alone.
            const __m128i full = _mm_cmpgt_epi16(alpha, _mm_set1_epi16(239));
            const __m128i skip = _mm_cmpgt_epi16(_mm_set1_epi16(9), alpha);
            __m128i blendedRb;
            __m128i blendedG;
            if constexpr (kArgb)
            {
                // The lanes hold the blend over an opaque pixel only; other destinations go through Finish.
                if ((_mm_movemask_epi8(_mm_cmpeq_epi8(destination, _mm_set1_epi8(-1))) & 0x8888) != 0x8888)
                {
                    alignas(16) uint32_t colours[4];
                    alignas(16) std::uint16_t alphas[8];
                    _mm_store_si128(reinterpret_cast<__m128i*>(colours), colour);
                    _mm_store_si128(reinterpret_cast<__m128i*>(alphas), alpha);
                    for (int i = 0; i < 4; ++i)
                        FinishAlone(at + i, Sample{colours[i] & 0xFFFFFFu, alphas[2 * i]}, m);
                    continue;
                }
                // As LayoutArgb::BlendTextured over alpha 255: the destination's (c * 255) >> 8, which is
                // c - 1 from 1 on and 0 at 0, weighed by 256 - a, plus the source. Its hold at 255 never acts
                // here: the source part is at most (255 * a) >> 8, the weights summing to a, and the kept part
                // at most (254 * (256 - a)) >> 8, so the two add up to at most (65024 + a) >> 8 = 254.
                const __m128i kept = _mm_subs_epu8(destination, _mm_set1_epi8(1));
                const __m128i keep = _mm_andnot_si128(full, _mm_sub_epi16(_mm_set1_epi16(256), alpha));
                blendedRb = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(kept, redBlue), keep), 8), rb);
                blendedG = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(kept, 8), keep), 8), g);
            }
            else
            {
                // As LayoutX888::BlendTextured: the destination weighed by 255 - a (a ^ 255, a being a byte)
                // plus the source, whose sum stays at most 254 in the colour lanes.
                const __m128i keep = _mm_andnot_si128(full, _mm_xor_si128(alpha, _mm_set1_epi16(255)));
                blendedRb =
                    _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(destination, redBlue), keep), 8), rb);
                blendedG = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(destination, 8), keep), 8), g);
            }
            // Green's upper lane (the destination's alpha) is cut off by the shift or covered by the alpha byte.
            const __m128i blended = _mm_or_si128(_mm_or_si128(blendedRb, _mm_slli_epi16(blendedG, 8)), alphaByte);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Select(skip, destination, blended));
        }
        p = at;
        u += 4u * static_cast<uint32_t>(quads) * du;
        count -= 4 * quads;
        vs += 4u * static_cast<uint32_t>(quads) * dv;
    }

    // Rounds of four pixels for the members with texture alpha, in SSE2 registers, their texels from source
    // (over one texel row, or through the texture's bounds for turned spans, which read them one by one). The
    // texel alphas give one mask a round: a round left alone or (without a factor) written whole as its
    // texels goes no further; any other computes the blend of all four pixels, then takes per pixel the
    // destination (skipped), the scaled texel (opaque) or the blend, as Finish does. Products are the high
    // halves of 16 x 16-bit ones against factors moved up a byte: (c * f) >> 8 is the high half of
    // c * (f << 8) for f up to 255. ARGB rounds go through Finish where a drawn blend meets a destination
    // alpha other than 255; ARGB spans whose blends may have a = 0, which the lanes' blend does not hold
    // (see PairsOf), are left to the pairs. Returns the pixels drawn: count rounded down to a multiple of
    // four.
    template <class Source>
    int64_t RowQuads(typename Layout::Pixel* p, Source source, int64_t count, const Factor& m) const
    {
        constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
        // A factor alpha below 29 lets a drawn texel blend with a = 0 (see PairsOf), which the ARGB lanes
        // do not hold: such faint draws are left to the pairs.
        if (kArgb && kFactor && ((m.a * 9u) >> 8) == 0u)
            return 0;
        const int64_t rounds = count / 4;
        const __m128i zero = _mm_setzero_si128();
        const __m128i solid = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i alphaByte = _mm_set1_epi32(0xFF00);
        const __m128i byteHigh = _mm_set1_epi16(static_cast<short>(0xFF00));
        const auto high = [](uint32_t part) { return static_cast<short>(part << 8); };
        const __m128i lowBytes = _mm_set1_epi16(0xFF);
        const __m128i factorRedBlue =
            _mm_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.r))) << 16 | uint16_t(high(m.b))));
        const __m128i factorGreenAlpha =
            _mm_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.a))) << 16 | uint16_t(high(m.g))));
        const __m128i alphaFactor = _mm_set1_epi32(static_cast<int>(m.a));
        // With a factor alpha of 240 or less no texel reaches a = 240: such spans only skip or blend.
        const auto draw = [&](auto mayBeFull, auto opaqueScreen)
        {
            constexpr bool kMayBeFull = decltype(mayBeFull)::value;
            constexpr bool kOpaqueScreen = decltype(opaqueScreen)::value;
            for (int64_t left = rounds; left > 0; --left, p += 4)
            {
                const auto texelAt = [&](uint32_t i) { return _mm_cvtsi32_si128(static_cast<int>(source.Ahead(i))); };
                const __m128i texels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(texelAt(0), texelAt(1)),
                                                          _mm_unpacklo_epi32(texelAt(2), texelAt(3)));
                source.Skip(4);
                // Per pixel: a << 8 (the source alpha a a byte up, as the products below want it), and the
                // masks of the drawn (not skipped) and the opaque pixels.
                __m128i alpha;
                __m128i drawn;
                if constexpr (kFactor)
                {
                    const __m128i texelAlpha = _mm_srli_epi32(texels, 24);
                    alpha = _mm_and_si128(_mm_mullo_epi16(texelAlpha, alphaFactor), alphaByte);
                    drawn = _mm_cmpgt_epi32(texelAlpha, _mm_set1_epi32(8));
                }
                else
                {
                    alpha = _mm_and_si128(_mm_srli_epi32(texels, 16), alphaByte);
                    drawn = _mm_cmpgt_epi32(alpha, _mm_set1_epi32(0x8FF));
                }
                const __m128i full = kMayBeFull ? _mm_cmpgt_epi32(alpha, _mm_set1_epi32(0xEFFF)) : zero;
                // The shortcuts below mispredict where the texels change kind, but selecting in every round
                // (with or without the skip), or testing eight pixels at once before the rounds' own tests,
                // measured slower.
                int kinds;
                if constexpr (kMayBeFull)
                {
                    kinds = _mm_movemask_ps(_mm_castsi128_ps(drawn)) | _mm_movemask_ps(_mm_castsi128_ps(full)) << 4;
                    if (kinds == 0)
                        continue;
                    if (!kFactor && kinds == 0xFF)
                    {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(texels, solid));
                        continue;
                    }
                }
                else
                {
                    kinds = _mm_movemask_ps(_mm_castsi128_ps(drawn));
                    if (kinds == 0)
                        continue;
                }
                const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if constexpr (kArgb && !kOpaqueScreen)
                {
                    // Bytes of 255 compared one by one: the alpha byte's result is each pixel's top bit, which
                    // is all the mask test reads.
                    const __m128i fits = _mm_cmpeq_epi8(destination, _mm_set1_epi32(-1));
                    const __m128i kept = kMayBeFull ? _mm_or_si128(fits, full) : fits;
                    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(kept, drawn))) != 0)
                    {
                        alignas(16) uint32_t t[4];
                        _mm_store_si128(reinterpret_cast<__m128i*>(t), texels);
                        for (int i = 0; i < 4; ++i)
                            FinishAlone(p + i, SampleOf(t[i]), m);
                        continue;
                    }
                }
                // Each pixel's channels in two words of 16-bit lanes, blue and red in one, green and alpha in the
                // other, so no lane needs moving: a << 8 is then wanted in both lanes of its pixel.
                // (The top half of each pixel's word in alpha is 0; the low half is copied up.)
                const __m128i spread = _mm_shufflehi_epi16(_mm_shufflelo_epi16(alpha, 0xA0), 0xA0);
                // Over alpha 255 the ARGB blend weighs (d * 255) >> 8, which is d - 1 from d = 1 on, by 256 - a
                // (a >= 1); x888 weighs d by 255 - a.
                const __m128i under = kArgb ? _mm_subs_epu8(destination, _mm_set1_epi8(1)) : destination;
                const __m128i keep = kArgb ? _mm_sub_epi16(zero, spread) : _mm_xor_si128(spread, byteHigh);
                __m128i redBlue = _mm_and_si128(texels, lowBytes);
                __m128i greenAlpha = _mm_srli_epi16(texels, 8);
                if constexpr (kFactor)
                {
                    redBlue = _mm_mulhi_epu16(redBlue, factorRedBlue);
                    greenAlpha = _mm_mulhi_epu16(greenAlpha, factorGreenAlpha);
                }
                // Every colour sum stays below 256 (see PairsOf), so green moves up a byte within its lane; the
                // alpha lane's sum is covered by the solid alpha.
                __m128i written = _mm_or_si128(
                    _mm_or_si128(_mm_add_epi16(_mm_mulhi_epu16(redBlue, spread),
                                               _mm_mulhi_epu16(_mm_and_si128(under, lowBytes), keep)),
                                 _mm_slli_epi16(_mm_add_epi16(_mm_mulhi_epu16(greenAlpha, spread),
                                                              _mm_mulhi_epu16(_mm_srli_epi16(under, 8), keep)),
                                                8)),
                    solid);
                if (kinds == 0xF)
                {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), written);
                    continue;
                }
                if constexpr (kMayBeFull)
                {
                    const __m128i opaque =
                        _mm_or_si128(kFactor ? _mm_or_si128(redBlue, _mm_slli_epi16(greenAlpha, 8)) : texels, solid);
                    written = Select(full, opaque, written);
                }
                written = Select(drawn, written, destination);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), written);
            }
        };
        // An ARGB screen whose every alpha along the span is 255 keeps it so under these rounds (each pixel is
        // read before its own write only), so one pass over the span up front stands for every round's test.
        bool opaqueScreen = !kArgb;
        if constexpr (kArgb)
        {
            const auto at = [p](int64_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
            __m128i all = _mm_set1_epi32(-1);
            int64_t i = 0;
            for (; i + 16 <= 4 * rounds; i += 16)
                all = _mm_and_si128(
                    all, _mm_and_si128(_mm_and_si128(at(i), at(i + 4)), _mm_and_si128(at(i + 8), at(i + 12))));
            for (; i < 4 * rounds; i += 4)
                all = _mm_and_si128(all, at(i));
            opaqueScreen = (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(all, solid), solid)) & 0x8888) == 0x8888;
        }
        const bool mayBeFull = !kFactor || ((255u * m.a) >> 8) >= 240u;
        if (opaqueScreen)
        {
            if (mayBeFull)
                draw(std::true_type{}, std::true_type{});
            else
                draw(std::false_type{}, std::true_type{});
        }
        else if constexpr (kArgb)
        {
            if (mayBeFull)
                draw(std::true_type{}, std::false_type{});
            else
                draw(std::false_type{}, std::false_type{});
        }
        return 4 * rounds;
    }

    // RowQuads' rounds built for AVX2, eight pixels a round: the same arithmetic lane for lane, so the same
    // pixels. Members without texture alpha take them for spans that blend throughout: every pixel then blends
    // with the one source alpha of PairsOf's lanes. Where u moves at most a texel a pixel either way, a round's
    // eight texels lie within eight neighbouring columns, so one read of those columns and a permutation by
    // each pixel's column give all eight. That read reaches up to seven texels past the round's last column:
    // it is made only while it stays inside the texture's buffer, and the rounds past that point, like the
    // rounds of spans that shrink the texture, read their texels one by one. Returns the pixels drawn: count
    // rounded down to a multiple of eight.
    //
    // Spans that step v as well (TurnedTexels) find their eight texels' places in the lanes, v's row times the
    // width plus u's column, and gather them, lanes whose place lies past the texture reading nothing and
    // holding 0, as PointSample's read does.
    template <class Source>
    __attribute__((target("avx2"))) int64_t RowQuadsAvx2(typename Layout::Pixel* p, Source source, int64_t count,
                                                         const Factor& m) const
    {
        constexpr bool kArgb = std::is_same_v<Layout, LayoutArgb>;
        const uint32_t* row = nullptr;
        uint32_t u = 0;
        uint32_t du = 0;
        if constexpr (Source::kOneRow)
        {
            row = source.row;
            u = source.u;
            du = source.du;
        }
        if (kArgb && kFactor && ((m.a * 9u) >> 8) == 0u)
            return 0;
        const int64_t rounds = count / 8;
        if (rounds == 0)
            return 0;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i solid = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        const __m256i alphaByte = _mm256_set1_epi32(0xFF00);
        const __m256i byteHigh = _mm256_set1_epi16(static_cast<short>(0xFF00));
        const auto high = [](uint32_t part) { return static_cast<short>(part << 8); };
        const __m256i lowBytes = _mm256_set1_epi16(0xFF);
        const __m256i factorRedBlue =
            _mm256_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.r))) << 16 | uint16_t(high(m.b))));
        const __m256i factorGreenAlpha =
            _mm256_set1_epi32(static_cast<int>(uint32_t(uint16_t(high(m.a))) << 16 | uint16_t(high(m.g))));
        const __m256i alphaFactor = _mm256_set1_epi32(static_cast<int>(m.a));
        const __m256i spanAlpha = _mm256_set1_epi32(static_cast<int>(((255u * m.a) >> 8) << 8));
        // u of the eight pixels less u of the first, and the readable columns from row on.
        const __m256i steps =
            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(du)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const int64_t columns = texture.texels + texture.texelCount - row;
        // The round's leftmost column is the first pixel's, or the last one's where u steps back.
        const uint32_t leftmost = static_cast<int32_t>(du) < 0 ? 7u * du : 0u;
        const bool withinATexel =
            Source::kOneRow && static_cast<int32_t>(du) >= -0x10000 && static_cast<int32_t>(du) <= 0x10000;
        int64_t left = rounds;
        const auto draw = [&](auto mayBeFull, auto opaqueScreen, auto neighbours) __attribute__((target("avx2")))
        {
            constexpr bool kMayBeFull = decltype(mayBeFull)::value;
            constexpr bool kOpaqueScreen = decltype(opaqueScreen)::value;
            // u of the round's pixels, stepped beside u.
            __m256i next = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u)), steps);
            const __m256i round = _mm256_set1_epi32(static_cast<int>(8u * du));
            // The turned span's u and v of the round's pixels, and what the gather's places need.
            __m256i turnedU = zero;
            __m256i turnedV = zero;
            __m256i turnedURound = zero;
            __m256i turnedVRound = zero;
            __m256i width = zero;
            __m256i lastPlace = zero;
            if constexpr (!Source::kOneRow)
            {
                const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
                turnedU = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(source.u)),
                                           _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(source.du)), lanes));
                turnedV = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(source.v)),
                                           _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(source.dv)), lanes));
                turnedURound = _mm256_set1_epi32(static_cast<int>(8u * source.du));
                turnedVRound = _mm256_set1_epi32(static_cast<int>(8u * source.dv));
                width = _mm256_set1_epi32(static_cast<int>(source.width));
                lastPlace = _mm256_set1_epi32(static_cast<int>(source.count - 1u));
            }
            for (; left > 0; --left, p += 8)
            {
                const __m256i at = next;
                __m256i texels;
                if constexpr (decltype(neighbours)::value)
                {
                    const uint32_t first = (u + leftmost) >> 16;
                    if (int64_t{first} + 8 > columns)
                        break;
                    const __m256i read = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
                    texels = _mm256_permutevar8x32_epi32(
                        read, _mm256_sub_epi32(_mm256_srli_epi32(at, 16), _mm256_set1_epi32(static_cast<int>(first))));
                }
                else if constexpr (Source::kOneRow)
                {
                    // Eight reads measured faster than a gather of them.
                    const auto texel = [&](uint32_t i) { return static_cast<int>(row[(u + i * du) >> 16]); };
                    texels = _mm256_setr_epi32(texel(0), texel(1), texel(2), texel(3), texel(4), texel(5), texel(6),
                                               texel(7));
                }
                else
                {
                    // The place wraps in 32 bits as PointSample's does; places past the last are not read.
                    const __m256i place = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(turnedV, 16), width),
                                                           _mm256_srli_epi32(turnedU, 16));
                    const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(place, lastPlace), place);
                    texels = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(source.texels), place,
                                                         inside, 4);
                    turnedU = _mm256_add_epi32(turnedU, turnedURound);
                    turnedV = _mm256_add_epi32(turnedV, turnedVRound);
                }
                u += 8u * du;
                next = _mm256_add_epi32(next, round);
                __m256i alpha;
                __m256i drawn;
                if constexpr (!kTextureAlpha)
                {
                    // The texels' own alpha bytes reach no result: the blend's alpha byte is solid.
                    alpha = spanAlpha;
                    drawn = _mm256_set1_epi32(-1);
                }
                else if constexpr (kFactor)
                {
                    const __m256i texelAlpha = _mm256_srli_epi32(texels, 24);
                    alpha = _mm256_and_si256(_mm256_mullo_epi16(texelAlpha, alphaFactor), alphaByte);
                    drawn = _mm256_cmpgt_epi32(texelAlpha, _mm256_set1_epi32(8));
                }
                else
                {
                    alpha = _mm256_and_si256(_mm256_srli_epi32(texels, 16), alphaByte);
                    drawn = _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(0x8FF));
                }
                const __m256i full = kMayBeFull ? _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(0xEFFF)) : zero;
                int kinds;
                if constexpr (!kTextureAlpha)
                    kinds = 0xFF;
                else if constexpr (kMayBeFull)
                {
                    kinds = _mm256_movemask_ps(_mm256_castsi256_ps(drawn)) |
                            _mm256_movemask_ps(_mm256_castsi256_ps(full)) << 8;
                    if (kinds == 0)
                        continue;
                    if (!kFactor && kinds == 0xFFFF)
                    {
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_or_si256(texels, solid));
                        continue;
                    }
                }
                else
                {
                    kinds = _mm256_movemask_ps(_mm256_castsi256_ps(drawn));
                    if (kinds == 0)
                        continue;
                }
                const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                if constexpr (kArgb && !kOpaqueScreen)
                {
                    const __m256i fits = _mm256_cmpeq_epi8(destination, _mm256_set1_epi32(-1));
                    const __m256i kept = kMayBeFull ? _mm256_or_si256(fits, full) : fits;
                    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(kept, drawn))) != 0)
                    {
                        alignas(32) uint32_t t[8];
                        _mm256_store_si256(reinterpret_cast<__m256i*>(t), texels);
                        for (int i = 0; i < 8; ++i)
                            FinishAlone(p + i, SampleOf(t[i]), m);
                        continue;
                    }
                }
                const __m256i spread = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(alpha, 0xA0), 0xA0);
                const __m256i under = kArgb ? _mm256_subs_epu8(destination, _mm256_set1_epi8(1)) : destination;
                const __m256i keep = kArgb ? _mm256_sub_epi16(zero, spread) : _mm256_xor_si256(spread, byteHigh);
                __m256i redBlue = _mm256_and_si256(texels, lowBytes);
                __m256i greenAlpha = _mm256_srli_epi16(texels, 8);
                if constexpr (kFactor)
                {
                    redBlue = _mm256_mulhi_epu16(redBlue, factorRedBlue);
                    greenAlpha = _mm256_mulhi_epu16(greenAlpha, factorGreenAlpha);
                }
                __m256i written = _mm256_or_si256(
                    _mm256_or_si256(
                        _mm256_add_epi16(_mm256_mulhi_epu16(redBlue, spread),
                                         _mm256_mulhi_epu16(_mm256_and_si256(under, lowBytes), keep)),
                        _mm256_slli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(greenAlpha, spread),
                                                           _mm256_mulhi_epu16(_mm256_srli_epi16(under, 8), keep)),
                                          8)),
                    solid);
                if (kinds == 0xFF)
                {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), written);
                    continue;
                }
                if constexpr (kMayBeFull)
                {
                    const __m256i opaque = _mm256_or_si256(
                        kFactor ? _mm256_or_si256(redBlue, _mm256_slli_epi16(greenAlpha, 8)) : texels, solid);
                    written = _mm256_blendv_epi8(written, opaque, full);
                }
                written = _mm256_blendv_epi8(destination, written, drawn);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), written);
            }
        };
        // Rounds over neighbouring columns while their reads stay in the buffer, then texel by texel.
        const auto rows = [&](auto mayBeFull, auto opaqueScreen) __attribute__((target("avx2")))
        {
            if (withinATexel)
                draw(mayBeFull, opaqueScreen, std::true_type{});
            draw(mayBeFull, opaqueScreen, std::false_type{});
        };
        // One pass over the rounds' pixels tells an opaque ARGB screen, as in RowQuads.
        bool opaqueScreen = !kArgb;
        if constexpr (kArgb)
        {
            const auto at = [p](int64_t i) __attribute__((target("avx2")))
            {
                return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            };
            __m256i all = _mm256_set1_epi32(-1);
            int64_t i = 0;
            for (; i + 32 <= 8 * rounds; i += 32)
                all = _mm256_and_si256(all, _mm256_and_si256(_mm256_and_si256(at(i), at(i + 8)),
                                                             _mm256_and_si256(at(i + 16), at(i + 24))));
            for (; i < 8 * rounds; i += 8)
                all = _mm256_and_si256(all, at(i));
            opaqueScreen =
                (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(all, solid), solid))) &
                 0x88888888u) == 0x88888888u;
        }
        const bool mayBeFull = !kFactor || ((255u * m.a) >> 8) >= 240u;
        if (opaqueScreen)
        {
            if (kTextureAlpha && mayBeFull)
                rows(std::true_type{}, std::true_type{});
            else
                rows(std::false_type{}, std::true_type{});
        }
        else if constexpr (kArgb)
        {
            if (kTextureAlpha && mayBeFull)
                rows(std::true_type{}, std::false_type{});
            else
                rows(std::false_type{}, std::false_type{});
        }
        return 8 * rounds;
    }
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

#if defined(__SSE2__)
    // Pixels over one texel row (see Row), eight at a time while eight are left, then one at a time, with the
    // span's factor m (each part 0 to 255). One 16-bit lane a pixel, each channel in a register of its own,
    // so that the destination's fields line up with the source's. An opaque pixel (a from 240 on) is a
    // blend whose colour weighs 256/256 and whose destination weighs nothing: each field is then its byte's
    // top bits, as Pack keeps them. A colour byte times a factor part or times that weight is at most
    // 255 x 256 and fits a lane. Kept out of line, called once a span: folded into Row it grows the scan's
    // row routine, and spans off one texel row then pay about one instruction a pixel more.
    [[gnu::noinline]] void RowLanes16(typename Layout::Pixel* p, const uint32_t* row, uint32_t u, uint32_t du,
                                      int64_t count, const Factor& m) const
    {
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        const auto lanes = [](uint32_t part) { return _mm_set1_epi16(static_cast<short>(part)); };
        const __m128i factorR = lanes(m.r);
        const __m128i factorG = lanes(m.g);
        const __m128i factorB = lanes(m.b);
        const __m128i factorA = lanes(m.a);
        int64_t drawn = 0;
        for (; count - drawn >= 8; drawn += 8, u += 8u * du)
        {
            const auto texel = [row, u, du](uint32_t i) { return static_cast<int>(row[(u + i * du) >> 16]); };
            const __m128i low = _mm_setr_epi32(texel(0), texel(1), texel(2), texel(3));
            const __m128i high = _mm_setr_epi32(texel(4), texel(5), texel(6), texel(7));
            // Byte `shift / 8` of each texel, one lane a pixel.
            const auto channel = [&](auto shift)
            {
                constexpr int kShift = decltype(shift)::value;
                if constexpr (kShift == 24)
                    return _mm_packs_epi32(_mm_srli_epi32(low, 24), _mm_srli_epi32(high, 24));
                else
                    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, kShift), byteMask),
                                           _mm_and_si128(_mm_srli_epi32(high, kShift), byteMask));
            };
            // Without texture alpha the sample counts as opaque: alpha 255, never skipped.
            __m128i alpha = kTextureAlpha ? channel(std::integral_constant<int, 24>{}) : _mm_set1_epi16(255);
            __m128i skip = _mm_setzero_si128();
            if constexpr (kTextureAlpha)
            {
                skip = _mm_cmplt_epi16(alpha, _mm_set1_epi16(9));
                if (_mm_movemask_epi8(skip) == 0xFFFF)
                    continue;
            }
            __m128i red = channel(std::integral_constant<int, 16>{});
            __m128i green = channel(std::integral_constant<int, 8>{});
            __m128i blue = channel(std::integral_constant<int, 0>{});
            if constexpr (kFactor)
            {
                red = _mm_srli_epi16(_mm_mullo_epi16(red, factorR), 8);
                green = _mm_srli_epi16(_mm_mullo_epi16(green, factorG), 8);
                blue = _mm_srli_epi16(_mm_mullo_epi16(blue, factorB), 8);
                alpha = _mm_srli_epi16(_mm_mullo_epi16(alpha, factorA), 8);
            }
            const __m128i opaque = _mm_cmpgt_epi16(alpha, _mm_set1_epi16(239));
            const __m128i weight = Select(opaque, _mm_set1_epi16(256), alpha);
            const __m128i keep = _mm_andnot_si128(opaque, _mm_srli_epi16(_mm_sub_epi16(_mm_set1_epi16(255), alpha), 3));
            // ((c * a) >> 8) cut to a field of `bits` bits.
            const auto field = [weight](__m128i c, auto bits)
            { return _mm_srli_epi16(_mm_mullo_epi16(c, weight), 16 - decltype(bits)::value); };
            auto* const at = reinterpret_cast<__m128i*>(p + drawn);
            const __m128i d = _mm_loadu_si128(at);
            __m128i result = Layout::CombineLanes(d, keep, field(red, std::integral_constant<int, 5>{}),
                                                  field(green, std::integral_constant<int, Layout::kGreenBits>{}),
                                                  field(blue, std::integral_constant<int, 5>{}));
            if constexpr (kTextureAlpha)
                result = Select(skip, d, result);
            _mm_storeu_si128(at, result);
        }
        for (; drawn < count; ++drawn, u += du)
            FinishAlone(p + drawn, SampleOf(row[u >> 16]), m);
    }
#endif
};

// Asks for the texels a small triangle reads before its rows are drawn: the rectangle of texture rows and
// columns between its corners' coordinates, cut to the texture. A swaying mesh's cells each read a patch of a
// few texel rows, a texture row apart, and the screen drawn between them pushes the texture out of the nearer
// caches, so the first read of each row would wait for memory in turn; asked for together, the waits overlap.
// Triangles that reach over more than kPrefetchRows texture rows (or none of it) are left alone. Only
// addresses inside the texture are formed; nothing is read.
inline void PrefetchTexels(const FrameVertex<2>* corners, const TriRasterTexture& texture)
{
    if (texture.texelCount <= 0 || texture.width <= 0)
        return;
    const auto [minU, maxU] = std::minmax({corners[0].attr[0], corners[1].attr[0], corners[2].attr[0]});
    const auto [minV, maxV] = std::minmax({corners[0].attr[1], corners[1].attr[1], corners[2].attr[1]});
    // The texture's whole rows; height tells them without a division where it agrees with the texel count.
    const int32_t rows = int64_t{texture.width} * texture.height <= texture.texelCount && texture.height > 0
                             ? texture.height
                             : texture.texelCount / texture.width;
    const int32_t firstRow = std::max(minV >> 16, 0);
    const int32_t lastRow = std::min(maxV >> 16, rows - 1);
    const int32_t firstColumn = std::max(minU >> 16, 0);
    const int32_t lastColumn = std::min(maxU >> 16, texture.width - 1);
    if (firstRow > lastRow || firstColumn > lastColumn || lastRow - firstRow >= kPrefetchRows)
        return;
    for (int32_t row = firstRow; row <= lastRow; ++row)
    {
        const uint32_t* line = texture.texels + static_cast<std::size_t>(row) * static_cast<std::size_t>(texture.width);
        __builtin_prefetch(line + firstColumn, 0);
        __builtin_prefetch(line + lastColumn, 0);
        // As in PrefetchRows: keeps the loop of prefetches alone.
        __asm__ volatile("" : : "r"(line));
    }
}

#if defined(__SSE2__)
// --- Opaque rows in batches -------------------------------------------------------------------------------

// A batch of a triangle's rows as ScanOpaqueLines works them out, row j in entry j: where its pixels start
// and how many there are inside the reach (none where count is 0 or below), u and v at the first of them,
// whether every texel of the row lies inside the texture, and where its first rounds read (PlaceRound,
// meaningful where inside and the row reaches the round; see RoundStart).
struct OpaqueRowBatch
{
    static constexpr int kRows = 16;
    struct Places
    {
        alignas(64) int32_t windows[kRows]; // all ones or 0
        alignas(64) uint32_t first[kRows];
        alignas(64) uint32_t below[kRows];
        alignas(64) uint32_t rows[kRows];
        alignas(64) uint32_t uOffset[kRows];
        alignas(64) uint32_t vOffset[kRows];

        RoundPlace Of(int j) const { return {windows[j] != 0, first[j], below[j], rows[j], uOffset[j], vOffset[j]}; }
    };
    alignas(64) int32_t from[kRows];
    alignas(64) int32_t count[kRows];
    alignas(64) uint32_t u[kRows];
    alignas(64) uint32_t v[kRows];
    alignas(64) int32_t inside[kRows]; // all ones or 0
    Places rounds[kPlacedRounds<8>];
};

// The columns [left[j], right[j]) that row j of a batch may draw: the bounds, cut where the visible spans let
// the row show in one piece within them (or in none) to that piece. The rows with bit j of walk set show in
// several pieces, which their drawing walks.
struct OpaqueRowReach
{
    alignas(64) int32_t left[OpaqueRowBatch::kRows];
    alignas(64) int32_t right[OpaqueRowBatch::kRows];
    uint32_t walk = 0;

    // Every row the bounds, walked through the visible spans where there are any.
    void Whole(const TriRasterBounds& bounds)
    {
        for (int j = 0; j < OpaqueRowBatch::kRows; ++j)
        {
            left[j] = bounds.left;
            right[j] = bounds.right;
        }
        walk = bounds.visible != nullptr ? ~0u : 0u;
    }

    // Rows y to y + kRows - 1 under the visible spans, whose one pieces within the picture's columns hold within
    // the bounds (Cut tells where they do). Rows beyond the list show whole.
    void Rows(const TriRasterBounds& bounds, int64_t y)
    {
        const Kest::VisibleSpans& visible = *bounds.visible;
        walk = 0;
        for (int j = 0; j < OpaqueRowBatch::kRows; ++j)
        {
            const int64_t row = y + j - visible.y;
            left[j] = bounds.left;
            right[j] = bounds.right;
            if (row < 0 || row >= visible.rowCount)
                continue;
            const int32_t from = visible.onlyFrom[row];
            if (from == Kest::VisibleSpans::kSeveral)
            {
                walk |= 1u << j;
                continue;
            }
            left[j] = static_cast<int32_t>(std::max<int64_t>(bounds.left, int64_t{from} + visible.x));
            right[j] = static_cast<int32_t>(std::min<int64_t>(bounds.right, int64_t{visible.onlyTo[row]} + visible.x));
        }
    }

    // Whether Rows may stand for the walk: the bounds lie within the picture's own columns (whose ends are
    // ints, so that the lanes of RowsInList add a piece's ends to x without overflow).
    static bool Cut(const TriRasterBounds& bounds)
    {
        const Kest::VisibleSpans* visible = bounds.visible;
        return visible != nullptr && visible->onlyFrom != nullptr && bounds.left >= visible->x &&
               int64_t{bounds.right} <= int64_t{visible->x} + visible->width &&
               int64_t{visible->x} + visible->width <= INT32_MAX;
    }

    // Rows, eight or sixteen rows of the list at once where every one of the batch lies in it.
    __attribute__((target("avx2"))) void RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                    std::integral_constant<int, 8>)
    {
        const Kest::VisibleSpans& visible = *bounds.visible;
        const int64_t row = y - visible.y;
        if (row < 0 || row + OpaqueRowBatch::kRows > visible.rowCount)
        {
            Rows(bounds, y);
            return;
        }
        const __m256i x = _mm256_set1_epi32(visible.x);
        const __m256i boundsLeft = _mm256_set1_epi32(bounds.left);
        const __m256i boundsRight = _mm256_set1_epi32(bounds.right);
        walk = 0;
        for (int at = 0; at < OpaqueRowBatch::kRows; at += 8)
        {
            const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(visible.onlyFrom + row + at));
            const __m256i to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(visible.onlyTo + row + at));
            const __m256i several = _mm256_cmpeq_epi32(from, _mm256_set1_epi32(Kest::VisibleSpans::kSeveral));
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(left + at),
                _mm256_blendv_epi8(_mm256_max_epi32(boundsLeft, _mm256_add_epi32(from, x)), boundsLeft, several));
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(right + at),
                _mm256_blendv_epi8(_mm256_min_epi32(boundsRight, _mm256_add_epi32(to, x)), boundsRight, several));
            walk |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(several))) << at;
        }
    }

    __attribute__((target("avx512f"))) void RowsInList(const TriRasterBounds& bounds, int64_t y,
                                                       std::integral_constant<int, 16>)
    {
        const Kest::VisibleSpans& visible = *bounds.visible;
        const int64_t row = y - visible.y;
        if (row < 0 || row + OpaqueRowBatch::kRows > visible.rowCount)
        {
            Rows(bounds, y);
            return;
        }
        const __m512i x = _mm512_set1_epi32(visible.x);
        const __m512i boundsLeft = _mm512_set1_epi32(bounds.left);
        const __m512i boundsRight = _mm512_set1_epi32(bounds.right);
        const __m512i from = _mm512_loadu_si512(visible.onlyFrom + row);
        const __m512i to = _mm512_loadu_si512(visible.onlyTo + row);
        const __mmask16 several = _mm512_cmpeq_epi32_mask(from, _mm512_set1_epi32(Kest::VisibleSpans::kSeveral));
        _mm512_store_si512(
            left, _mm512_mask_blend_epi32(
                      several, _mm512_maskz_max_epi32(0xFFFF, boundsLeft, _mm512_add_epi32(from, x)), boundsLeft));
        _mm512_store_si512(
            right, _mm512_mask_blend_epi32(
                       several, _mm512_maskz_min_epi32(0xFFFF, boundsRight, _mm512_add_epi32(to, x)), boundsRight));
        walk = several;
    }
};

// Where a triangle's rows lie inside the texture (WorkOutRows): where u and v at both a row's ends lie inside
// the texture's whole columns and rows, 0 to uMax and 0 to vMax (below 2^31). A row's last u is its first plus
// (count - 1) du in 32 bits, which gives the whole number where fits holds: then du and dv are at most a texel
// a pixel either way and a row at most 32768 pixels long, so the product lies within a signed 32-bit word, the
// whole number from -2^31 to 2^32 - 1, and a whole number below 0 wraps to above 2^31, so above uMax. The
// values between the ends lie between them, and every texel index, row times width plus column, is below
// width times the whole rows.
struct OpaqueRowLimits
{
    int32_t fits; // all ones or 0
    uint32_t uMax, vMax;
};

inline OpaqueRowLimits RowLimits(const ScanFrame<2>& frame, const TriRasterTexture& texture)
{
    const int64_t width = texture.width;
    const int64_t height = texture.height;
    const bool fits = NarrowStep(static_cast<uint32_t>(frame.ga[0])) &&
                      NarrowStep(static_cast<uint32_t>(frame.ga[1])) &&
                      int64_t{frame.bounds.right} - frame.bounds.left <= 32768 && width >= 1 && width <= 32767 &&
                      height >= 1 && height <= 32767 && width * height <= texture.texelCount;
    if (!fits)
        return {0, 0, 0};
    return {-1, static_cast<uint32_t>(width * 65536 - 1), static_cast<uint32_t>(height * 65536 - 1)};
}

// What the rows of a triangle share as WorkOutRows takes them, each in every lane, but for the steps, which
// hold lane j's row distance from the first times the step a row; AVX2's eight lanes or AVX-512's sixteen.
template <int Lanes> struct OpaqueRowSteps;

template <> struct OpaqueRowSteps<8>
{
    __m256i xL, xS, aU, aV; // steps
    __m256i du, dv;         // the x-gradients
    __m256i uMax, vMax;
    __m256i fits; // all ones or 0
    __m256i width, texelCount;
    bool longLeft;
};

template <> struct OpaqueRowSteps<16>
{
    __m512i xL, xS, aU, aV;
    __m512i du, dv;
    __m512i uMax, vMax;
    __m512i fits;
    __m512i width, texelCount;
    bool longLeft;
};

// x >= y as unsigned 32-bit numbers, lane by lane.
__attribute__((target("avx2"))) inline __m256i AtLeast(__m256i x, __m256i y)
{
    return _mm256_cmpeq_epi32(_mm256_max_epu32(x, y), x);
}

// MulShift(ga, x, 16) lane by lane: bits 16 to 47 of the 64-bit products of ga and each lane, both signed.
__attribute__((target("avx2"))) inline __m256i MulShift16(__m256i ga, __m256i x)
{
    const __m256i even = _mm256_mul_epi32(x, ga);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), ga);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

__attribute__((target("avx2"))) inline __m256i Every(uint32_t value)
{
    return _mm256_set1_epi32(static_cast<int>(value));
}

__attribute__((target("avx2"))) inline __m256i StepLanes(uint32_t step)
{
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
}

__attribute__((target("avx2"))) inline void SetRowSteps(OpaqueRowSteps<8>& s, const ScanFrame<2>& frame,
                                                        const TriRasterTexture& texture)
{
    const OpaqueRowLimits limits = RowLimits(frame, texture);
    s.xL = StepLanes(static_cast<uint32_t>(frame.dxL));
    s.aU = StepLanes(static_cast<uint32_t>(frame.daL[0]));
    s.aV = StepLanes(static_cast<uint32_t>(frame.daL[1]));
    s.du = _mm256_set1_epi32(frame.ga[0]);
    s.dv = _mm256_set1_epi32(frame.ga[1]);
    s.uMax = Every(limits.uMax);
    s.vMax = Every(limits.vMax);
    s.fits = _mm256_set1_epi32(limits.fits);
    s.width = _mm256_set1_epi32(texture.width);
    s.texelCount = _mm256_set1_epi32(texture.texelCount);
    s.longLeft = frame.longLeft;
}

__attribute__((target("avx2"))) inline void SetShortEdgeSteps(OpaqueRowSteps<8>& s, uint32_t dxS)
{
    s.xS = StepLanes(dxS);
}

// Eight rows of a batch from entry at on, as ScanTriangle's drawRow works each out (the sums in 32 bits
// where the scan's are in 64, as every value lies between -2^17 and 2^17), the long and short edges' x and
// the long edge's attributes given at the first of them, each row cut to its reach (OpaqueRowReach).
__attribute__((target("avx2"))) inline void WorkOutRows(OpaqueRowBatch& batch, int at, uint32_t xL, uint32_t xS,
                                                        uint32_t aU, uint32_t aV, const OpaqueRowSteps<8>& s,
                                                        const OpaqueRowReach& reach)
{
    const __m256i longEdge = _mm256_add_epi32(Every(xL), s.xL);
    const __m256i shortEdge = _mm256_add_epi32(Every(xS), s.xS);
    const __m256i left = _mm256_add_epi32(s.longLeft ? longEdge : shortEdge, Every(0xFFFFu));
    const __m256i right = _mm256_add_epi32(s.longLeft ? shortEdge : longEdge, Every(0xFFFFu));
    const __m256i x0 = _mm256_srai_epi32(left, 16);
    const __m256i span = _mm256_srai_epi32(
        _mm256_sub_epi32(_mm256_and_si256(right, Every(0xFFFF0000u)), _mm256_and_si256(left, Every(0xFFFF0000u))), 16);
    // Where span is 0 or below, hi lies at or before x0 and so before lo.
    const __m256i lo = _mm256_max_epi32(x0, _mm256_load_si256(reinterpret_cast<const __m256i*>(reach.left + at)));
    const __m256i hi = _mm256_min_epi32(_mm256_add_epi32(x0, span),
                                        _mm256_load_si256(reinterpret_cast<const __m256i*>(reach.right + at)));
    const __m256i count = _mm256_sub_epi32(hi, lo);
    const __m256i fromLong = _mm256_sub_epi32(_mm256_slli_epi32(x0, 16), longEdge);
    const __m256i skipped = _mm256_sub_epi32(lo, x0);
    const __m256i u = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(Every(aU), s.aU), MulShift16(s.du, fromLong)),
                                       _mm256_mullo_epi32(skipped, s.du));
    const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(Every(aV), s.aV), MulShift16(s.dv, fromLong)),
                                       _mm256_mullo_epi32(skipped, s.dv));
    const __m256i last = _mm256_sub_epi32(count, Every(1u));
    const __m256i uEnd = _mm256_add_epi32(u, _mm256_mullo_epi32(last, s.du));
    const __m256i vEnd = _mm256_add_epi32(v, _mm256_mullo_epi32(last, s.dv));
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(s.fits, _mm256_and_si256(AtLeast(s.uMax, u), AtLeast(s.uMax, uEnd))),
                         _mm256_and_si256(AtLeast(s.vMax, v), AtLeast(s.vMax, vEnd)));

    const auto store = [at](auto* to, __m256i value) __attribute__((target("avx2")))
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to + at), value);
    };
    store(batch.from, lo);
    store(batch.count, count);
    store(batch.u, u);
    store(batch.v, v);
    store(batch.inside, inside);

    // The placed rounds, as PlaceRound places them: eight pixels from the row's start, and eight from each
    // RoundStart on.
    const auto place = [&](OpaqueRowBatch::Places & places, __m256i start, __m256i n) __attribute__((target("avx2")))
    {
        const __m256i uStart = _mm256_add_epi32(u, _mm256_mullo_epi32(start, s.du));
        const __m256i vStart = _mm256_add_epi32(v, _mm256_mullo_epi32(start, s.dv));
        const __m256i roundLast = _mm256_sub_epi32(n, Every(1u));
        const __m256i uLast = _mm256_add_epi32(uStart, _mm256_mullo_epi32(roundLast, s.du));
        const __m256i vLast = _mm256_add_epi32(vStart, _mm256_mullo_epi32(roundLast, s.dv));
        const __m256i column = _mm256_srli_epi32(_mm256_min_epu32(uStart, uLast), 16);
        const __m256i row = _mm256_srli_epi32(_mm256_min_epu32(vStart, vLast), 16);
        const __m256i rows = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_max_epu32(vStart, vLast), 16), row);
        const __m256i first = _mm256_add_epi32(_mm256_mullo_epi32(row, s.width), column);
        const __m256i next = _mm256_add_epi32(first, s.width);
        store(places.windows,
              _mm256_and_si256(
                  AtLeast(Every(kMostWindowRows), rows),
                  AtLeast(s.texelCount,
                          _mm256_add_epi32(_mm256_add_epi32(first, _mm256_mullo_epi32(rows, s.width)), Every(8u)))));
        store(places.first, first);
        store(places.below, _mm256_blendv_epi8(first, next, AtLeast(s.texelCount, _mm256_add_epi32(next, Every(8u)))));
        store(places.rows, rows);
        store(places.uOffset, _mm256_sub_epi32(uStart, _mm256_slli_epi32(column, 16)));
        store(places.vOffset, _mm256_sub_epi32(vStart, _mm256_slli_epi32(row, 16)));
    };
    place(batch.rounds[0], _mm256_setzero_si256(), _mm256_min_epi32(count, Every(8u)));
    // RoundStart<8>: r * 8, at most the row's pixels past eight (0 where it has no more than eight).
    const __m256i lastStart = _mm256_max_epi32(_mm256_sub_epi32(count, Every(8u)), _mm256_setzero_si256());
    for (int r = 1; r < kPlacedRounds<8>; ++r)
        place(batch.rounds[r], _mm256_min_epi32(lastStart, Every(8u * static_cast<uint32_t>(r))), Every(8u));
}

// The same for AVX-512's sixteen lanes: all sixteen rows of a batch at once. The unmasked forms of several
// operations leave lanes undefined, which GCC 12 reports as uninitialised values; these take every lane.
constexpr __mmask16 kEveryLane = 0xFFFF;
constexpr __mmask8 kEveryPair = 0xFF;

__attribute__((target("avx512f"))) inline __m512i Every16(uint32_t value)
{
    return _mm512_set1_epi32(static_cast<int>(value));
}

__attribute__((target("avx512f"))) inline __m512i StepLanes16(uint32_t step)
{
    return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), Every16(step));
}

__attribute__((target("avx512f"))) inline __m512i MulShift16(__m512i ga, __m512i x)
{
    const __m512i even = _mm512_maskz_mul_epi32(kEveryPair, x, ga);
    const __m512i odd = _mm512_maskz_mul_epi32(kEveryPair, _mm512_maskz_srli_epi64(kEveryPair, x, 32), ga);
    return _mm512_mask_blend_epi32(0xAAAA, _mm512_maskz_srli_epi64(kEveryPair, even, 16),
                                   _mm512_maskz_slli_epi64(kEveryPair, odd, 16));
}

__attribute__((target("avx512f"))) inline void SetRowSteps(OpaqueRowSteps<16>& s, const ScanFrame<2>& frame,
                                                           const TriRasterTexture& texture)
{
    const OpaqueRowLimits limits = RowLimits(frame, texture);
    s.xL = StepLanes16(static_cast<uint32_t>(frame.dxL));
    s.aU = StepLanes16(static_cast<uint32_t>(frame.daL[0]));
    s.aV = StepLanes16(static_cast<uint32_t>(frame.daL[1]));
    s.du = _mm512_set1_epi32(frame.ga[0]);
    s.dv = _mm512_set1_epi32(frame.ga[1]);
    s.uMax = Every16(limits.uMax);
    s.vMax = Every16(limits.vMax);
    s.fits = _mm512_set1_epi32(limits.fits);
    s.width = _mm512_set1_epi32(texture.width);
    s.texelCount = _mm512_set1_epi32(texture.texelCount);
    s.longLeft = frame.longLeft;
}

__attribute__((target("avx512f"))) inline void SetShortEdgeSteps(OpaqueRowSteps<16>& s, uint32_t dxS)
{
    s.xS = StepLanes16(dxS);
}

__attribute__((target("avx512f"))) inline void WorkOutRows(OpaqueRowBatch& batch, uint32_t xL, uint32_t xS, uint32_t aU,
                                                           uint32_t aV, const OpaqueRowSteps<16>& s,
                                                           const OpaqueRowReach& reach)
{
    constexpr __mmask16 kAll = kEveryLane;
    const __m512i longEdge = _mm512_add_epi32(Every16(xL), s.xL);
    const __m512i shortEdge = _mm512_add_epi32(Every16(xS), s.xS);
    const __m512i left = _mm512_add_epi32(s.longLeft ? longEdge : shortEdge, Every16(0xFFFFu));
    const __m512i right = _mm512_add_epi32(s.longLeft ? shortEdge : longEdge, Every16(0xFFFFu));
    const __m512i x0 = _mm512_maskz_srai_epi32(kAll, left, 16);
    const __m512i span = _mm512_maskz_srai_epi32(
        kAll,
        _mm512_sub_epi32(_mm512_and_si512(right, Every16(0xFFFF0000u)), _mm512_and_si512(left, Every16(0xFFFF0000u))),
        16);
    // Where span is 0 or below, hi lies at or before x0 and so before lo.
    const __m512i lo = _mm512_maskz_max_epi32(kAll, x0, _mm512_load_si512(reach.left));
    const __m512i hi = _mm512_maskz_min_epi32(kAll, _mm512_add_epi32(x0, span), _mm512_load_si512(reach.right));
    const __m512i count = _mm512_sub_epi32(hi, lo);
    const __m512i fromLong = _mm512_sub_epi32(_mm512_maskz_slli_epi32(kAll, x0, 16), longEdge);
    const __m512i skipped = _mm512_sub_epi32(lo, x0);
    const __m512i u =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(Every16(aU), s.aU), MulShift16(s.du, fromLong)),
                         _mm512_mullo_epi32(skipped, s.du));
    const __m512i v =
        _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(Every16(aV), s.aV), MulShift16(s.dv, fromLong)),
                         _mm512_mullo_epi32(skipped, s.dv));
    const __m512i last = _mm512_sub_epi32(count, Every16(1u));
    const __m512i uEnd = _mm512_add_epi32(u, _mm512_mullo_epi32(last, s.du));
    const __m512i vEnd = _mm512_add_epi32(v, _mm512_mullo_epi32(last, s.dv));
    const __mmask16 inside = _mm512_test_epi32_mask(s.fits, s.fits) & _mm512_cmple_epu32_mask(u, s.uMax) &
                             _mm512_cmple_epu32_mask(uEnd, s.uMax) & _mm512_cmple_epu32_mask(v, s.vMax) &
                             _mm512_cmple_epu32_mask(vEnd, s.vMax);

    _mm512_store_si512(batch.from, lo);
    _mm512_store_si512(batch.count, count);
    _mm512_store_si512(batch.u, u);
    _mm512_store_si512(batch.v, v);
    _mm512_store_si512(batch.inside, _mm512_maskz_set1_epi32(inside, -1));

    // The placed rounds, as PlaceRound places them: sixteen pixels from the row's start and from RoundStart
    // on, each as many of them as the row has.
    const auto place = [&](OpaqueRowBatch::Places & places, uint32_t start) __attribute__((target("avx512f")))
    {
        const __m512i uStart = _mm512_add_epi32(u, _mm512_mullo_epi32(Every16(start), s.du));
        const __m512i vStart = _mm512_add_epi32(v, _mm512_mullo_epi32(Every16(start), s.dv));
        const __m512i n = _mm512_maskz_min_epi32(kAll, _mm512_sub_epi32(count, Every16(start)), Every16(16u));
        const __m512i roundLast = _mm512_sub_epi32(n, Every16(1u));
        const __m512i uLast = _mm512_add_epi32(uStart, _mm512_mullo_epi32(roundLast, s.du));
        const __m512i vLast = _mm512_add_epi32(vStart, _mm512_mullo_epi32(roundLast, s.dv));
        const __m512i column = _mm512_maskz_srli_epi32(kAll, _mm512_maskz_min_epu32(kAll, uStart, uLast), 16);
        const __m512i row = _mm512_maskz_srli_epi32(kAll, _mm512_maskz_min_epu32(kAll, vStart, vLast), 16);
        const __m512i rows =
            _mm512_sub_epi32(_mm512_maskz_srli_epi32(kAll, _mm512_maskz_max_epu32(kAll, vStart, vLast), 16), row);
        const __m512i first = _mm512_add_epi32(_mm512_mullo_epi32(row, s.width), column);
        const __m512i next = _mm512_add_epi32(first, s.width);
        const __mmask16 windows =
            _mm512_cmple_epu32_mask(rows, Every16(kMostWindowRows)) &
            _mm512_cmple_epu32_mask(
                _mm512_add_epi32(_mm512_add_epi32(first, _mm512_mullo_epi32(rows, s.width)), Every16(16u)),
                s.texelCount);
        _mm512_store_si512(places.windows, _mm512_maskz_set1_epi32(windows, -1));
        _mm512_store_si512(places.first, first);
        _mm512_store_si512(
            places.below,
            _mm512_mask_blend_epi32(_mm512_cmple_epu32_mask(_mm512_add_epi32(next, Every16(16u)), s.texelCount), first,
                                    next));
        _mm512_store_si512(places.rows, rows);
        _mm512_store_si512(places.uOffset, _mm512_sub_epi32(uStart, _mm512_maskz_slli_epi32(kAll, column, 16)));
        _mm512_store_si512(places.vOffset, _mm512_sub_epi32(vStart, _mm512_maskz_slli_epi32(kAll, row, 16)));
    };
    for (int r = 0; r < kPlacedRounds<16>; ++r)
        place(batch.rounds[r], static_cast<uint32_t>(RoundStart<16>(r, 0)));
}

// The plain point-sampled members' triangles in the wide rounds (OpaqueRounds): the scan of ScanTriangle, its
// rows taken sixteen at a time, first all worked out in vector lanes (WorkOutRows; AVX-512's with the sixteen-
// pixel rounds, else AVX2's) and then drawn. A swaying mesh's small cells have about as many rows as they have
// pixels over sixteen, so the rows' own work decides much of what the water costs: worked out together, the
// rows pay no branch and share their instructions, and the drawing loop keeps few values live besides the
// rounds'. A row inside the texture has the places of the rounds that draw its first 32 pixels worked out with
// it, and each of its visible pieces drawn by the rounds at once (a piece's ends lie between the row's, so its
// texels lie inside as well); the others go piece by piece through DrawSpan. Every pixel comes out as
// ScanTriangle draws it.
template <class Layout, unsigned Bits, int Lanes>
void ScanOpaqueLines(const FrameVertex<2>* corners, void* bits, int32_t pitch, const TriRasterBounds& clip,
                     const TexturedPixel<Layout, Bits>& op)
{
    using Pixel = typename Layout::Pixel;
    static_assert(TexturedPixel<Layout, Bits>::kOpaqueSpans);
    ScanFrame<2> frame;
    if (!SetUpScan(corners, clip, frame))
        return;
    const TriRasterBounds& bounds = frame.bounds;
    const TexturedPixel<Layout, Bits> pixel = op;
    const TriRasterTexture& texture = pixel.texture;
    const uint32_t rowStep = static_cast<uint32_t>(pitch) / sizeof(Pixel) * sizeof(Pixel);
    // No PrefetchRows: the rows' stores wait in the store queue while their lines come in, and asking for the
    // lines first measured slower here.
    auto* const base = static_cast<std::uint8_t*>(bits);

    const uint32_t g[2] = {static_cast<uint32_t>(frame.ga[0]), static_cast<uint32_t>(frame.ga[1])};
    const uint32_t du = g[0];
    const uint32_t dv = g[1];
    const uint32_t dxL = static_cast<uint32_t>(frame.dxL);
    const uint32_t daU = static_cast<uint32_t>(frame.daL[0]);
    const uint32_t daV = static_cast<uint32_t>(frame.daL[1]);
    uint32_t xL = static_cast<uint32_t>(frame.xL);
    uint32_t aU = static_cast<uint32_t>(frame.aL[0]);
    uint32_t aV = static_cast<uint32_t>(frame.aL[1]);
    const OpaqueRounds<Lanes> rounds(texture.texels, static_cast<uint32_t>(texture.width),
                                     static_cast<uint32_t>(texture.texelCount), du, dv);
    OpaqueRowSteps<Lanes> steps;
    SetRowSteps(steps, frame, texture);
    OpaqueRowBatch batch;
    // Under a picture's visible spans, a row within the picture's columns shows in one piece, or none, but where
    // the picture has several side by side; that piece is the row's reach, worked out with it, and only rows of
    // several pieces walk the spans.
    const bool cut = OpaqueRowReach::Cut(bounds);
    OpaqueRowReach reach;
    reach.Whole(bounds);

    for (const auto& half : frame.halves)
    {
        if (half.ys == half.ye)
            continue;
        uint32_t xS = static_cast<uint32_t>(half.xS);
        const uint32_t dxS = static_cast<uint32_t>(half.dxS);
        SetShortEdgeSteps(steps, dxS);
        const auto skipRows = [&](int64_t rows)
        {
            const uint32_t r = static_cast<uint32_t>(rows);
            xL += r * dxL;
            xS += r * dxS;
            aU += r * daU;
            aV += r * daV;
        };
        const int64_t first = std::max<int64_t>(half.ys, bounds.top);
        const int64_t end = std::min<int64_t>(half.ye, bounds.bottom);
        if (first >= end)
        {
            skipRows(int64_t{half.ye} - half.ys);
            continue;
        }
        skipRows(first - half.ys);
        for (int64_t y = first; y < end; y += OpaqueRowBatch::kRows)
        {
            const int rows = static_cast<int>(std::min<int64_t>(OpaqueRowBatch::kRows, end - y));
            if (cut)
                reach.RowsInList(bounds, y, std::integral_constant<int, Lanes>());
            if constexpr (Lanes == 16)
                WorkOutRows(batch, xL, xS, aU, aV, steps, reach);
            else
            {
                WorkOutRows(batch, 0, xL, xS, aU, aV, steps, reach);
                if (rows > 8)
                    WorkOutRows(batch, 8, xL + 8u * dxL, xS + 8u * dxS, aU + 8u * daU, aV + 8u * daV, steps, reach);
            }
            skipRows(rows);
            for (int j = 0; j < rows; ++j)
            {
                const int64_t count = batch.count[j];
                if (count <= 0)
                    continue;
                const int64_t from = batch.from[j];
                const int64_t stop = from + count;
                const int64_t at = y + j;
                const uint32_t u = batch.u[j];
                const uint32_t v = batch.v[j];
                Pixel* const row = reinterpret_cast<Pixel*>(base + at * int64_t{rowStep});
                if ((reach.walk >> j & 1u) == 0)
                {
                    if (batch.inside[j] == 0)
                    {
                        uint32_t attributes[2] = {u, v};
                        DrawSpan<2>(pixel, row + from, attributes, g, count);
                    }
                    else
                        rounds.Line(row + from, batch, j, u, v, count);
                    continue;
                }
                if (batch.inside[j] == 0)
                {
                    ForEachVisiblePiece(bounds.visible, at, from, stop,
                                        [&](int64_t a, int64_t b)
                                        {
                                            const uint32_t k = static_cast<uint32_t>(a - from);
                                            uint32_t attributes[2] = {u + k * du, v + k * dv};
                                            DrawSpan<2>(pixel, row + a, attributes, g, b - a);
                                        });
                    continue;
                }
                ForEachVisiblePiece(bounds.visible, at, from, stop,
                                    [&](int64_t a, int64_t b)
                                    {
                                        if (a == from && b == stop)
                                        {
                                            rounds.Line(row + from, batch, j, u, v, count);
                                            return;
                                        }
                                        const uint32_t k = static_cast<uint32_t>(a - from);
                                        rounds.Span(row + a, u + k * du, v + k * dv, b - a, 0);
                                    });
            }
        }
        skipRows(int64_t{half.ye} - end);
    }
}

// The plain point-sampled members' triangles on processors with AVX2 (Lanes 8) or AVX-512 (Lanes 16): the
// scan with every call inside it, the rows' rounds included, built into one function for those units. A
// small triangle's rows then pay no call, no register set-up and no return from the wide code a span.
template <class Layout, unsigned Bits, int Lanes>
void FillOpaqueLines(const TriRasterVertex* vertices, void* bits, int32_t pitch, const TriRasterTexture* texture,
                     const TriRasterBounds* bounds)
{
    const TexturedPixel<Layout, Bits> op{*texture, 0, 0, 0, 0};
    FrameVertex<2> corners[3];
    for (int i = 0; i < 3; ++i)
        corners[i] = {vertices[i].x, vertices[i].y, {vertices[i].u, vertices[i].v}};
    PrefetchTexels(corners, *texture);
    ScanOpaqueLines<Layout, Bits, Lanes>(corners, bits, pitch, *bounds, op);
}

template <class Layout, unsigned Bits>
__attribute__((target("avx2"), flatten)) void FillOpaqueAvx2(const TriRasterVertex* vertices, void* bits, int32_t pitch,
                                                             const TriRasterTexture* texture,
                                                             const TriRasterBounds* bounds)
{
    FillOpaqueLines<Layout, Bits, 8>(vertices, bits, pitch, texture, bounds);
}

template <class Layout, unsigned Bits>
__attribute__((target("avx2,avx512f"), flatten)) void FillOpaqueAvx512(const TriRasterVertex* vertices, void* bits,
                                                                       int32_t pitch, const TriRasterTexture* texture,
                                                                       const TriRasterBounds* bounds)
{
    FillOpaqueLines<Layout, Bits, 16>(vertices, bits, pitch, texture, bounds);
}
#endif

template <class Layout, unsigned Bits>
void FillTextured(const TriRasterVertex* vertices, void* bits, int32_t pitch, const TriRasterTexture* texture,
                  const TriRasterColor* color, const TriRasterBounds* bounds)
{
#if defined(__SSE2__)
    if constexpr (TexturedPixel<Layout, Bits>::kOpaqueSpans)
    {
        if (gOpaqueSpansAvx2)
        {
            if (gOpaqueSpansAvx512)
                FillOpaqueAvx512<Layout, Bits>(vertices, bits, pitch, texture, bounds);
            else
                FillOpaqueAvx2<Layout, Bits>(vertices, bits, pitch, texture, bounds);
            return;
        }
    }
#endif
    TexturedPixel<Layout, Bits> op{*texture, 0, 0, 0, 0};
    if constexpr ((Bits & kTriRasterModulation) != 0)
    {
        op.drawA = static_cast<uint32_t>(color->alpha);
        op.drawR = static_cast<uint32_t>(color->red);
        op.drawG = static_cast<uint32_t>(color->green);
        op.drawB = static_cast<uint32_t>(color->blue);
    }
    if constexpr ((Bits & kTriRasterVertexColors) != 0)
    {
        FrameVertex<6> corners[3];
        for (int i = 0; i < 3; ++i)
        {
            const TriRasterVertex& v = vertices[i];
            corners[i] = {v.x, v.y, {v.u, v.v, v.alpha, v.red, v.green, v.blue}};
        }
        ScanTriangle<6, typename Layout::Pixel>(corners, bits, pitch, *bounds, op);
    }
    else
    {
        FrameVertex<2> corners[3];
        for (int i = 0; i < 3; ++i)
            corners[i] = {vertices[i].x, vertices[i].y, {vertices[i].u, vertices[i].v}};
        ScanTriangle<2, typename Layout::Pixel>(corners, bits, pitch, *bounds, op);
    }
}

// Member `Index` of the family. Untextured members ignore the filter and texture-alpha bits, so they share
// one instantiation per behaviour; the textured members are all distinct.
template <unsigned Index> constexpr TriRasterFillFn Member()
{
    using Layout = typename LayoutOf<(Index >> 5) & 3u>::Type;
    constexpr unsigned bits = Index & 0x1Fu;
    if constexpr ((bits & kTriRasterTextured) != 0)
        return &FillTextured<Layout, bits & 0x0Fu>;
    else if constexpr ((bits & kTriRasterVertexColors) == 0)
        return &FillNothing;
    else
        return &FillShaded<Layout, (bits & kTriRasterModulation) != 0>;
}

// Members First to First + 31 (one destination layout), in index order.
template <unsigned First, std::size_t... I>
constexpr std::array<TriRasterFillFn, sizeof...(I)> MemberRange(std::index_sequence<I...>)
{
    return {Member<First + static_cast<unsigned>(I)>()...};
}

const std::array<TriRasterFillFn, 32>& MembersArgb();
const std::array<TriRasterFillFn, 32>& MembersX888();
const std::array<TriRasterFillFn, 32>& MembersRgb565();
const std::array<TriRasterFillFn, 32>& MembersRgb555();

} // namespace TriRasterDetail
