#pragma once
// Pixel arithmetic of the memory image's software drawing: fills, lines, coverage spans and blits of
// 32-bit 0xAARRGGBB pixels in normal (alpha blending) and additive mode, optionally tinted by a colour.
//
// Every blend is pinned to its integer formula: the one-pixel Blend* functions below are the reference,
// and the row kernels (SSE2 where it pays, plain C++ elsewhere) give exactly their bits. The image-level
// kernels clamp their rectangles against both images once on entry, so a bad rectangle from a caller
// draws less, never outside a buffer; inner loops then test no bounds.

#include "framework/graphics/image.hpp"
#include "framework/raster/tri_raster.hpp"
#include "framework/raster/value_types.hpp"
#include "platform/cpu_isa.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// SSE2 is part of every x86-64 target, so no build flag is needed; elsewhere the plain loops run alone.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class Matrix3;

namespace Kest
{

#if defined(__SSE2__)
// Whether the kernels that have a copy in AVX2's 256-bit registers run it, where the kernels' instruction set
// (Platform::KernelIsa) reaches AVX2. Each copy draws the same pixels as the SSE2 code it stands for; tests clear
// a flag to reach that on any processor. gStoreRowsAvx2: the opaque fill's rows (StoreRow32, StoreRow16).
inline bool gStoreRowsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
#endif

// Entry i is min(i, 255) for i in 0..511: additive kernels index it with the sum of two channels.
// Built at compile time, so it is valid before any constructor runs; the application uses it as its own.
extern const std::array<std::uint8_t, 512> kSaturationTable;

// A writable block of 32-bit pixels. pitch counts pixels from one row to the next.
struct PixelTarget
{
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// The pixels of a blit source in either form of a memory image: 32-bit bits, or one palette index a
// pixel with a 256-entry palette (bits null). pitch counts elements of bits or indices.
struct PixelSource
{
    const std::uint32_t* bits = nullptr;
    const std::uint8_t* indices = nullptr;
    const std::uint32_t* palette = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    // The image's RLAlpha run lengths (one byte a pixel, pitch a row), or null. With them a rotated blit finds
    // the texels of alpha above 0 and walks only the pixels that can read one.
    const std::uint8_t* runs = nullptr;

    [[nodiscard]] bool IsValid() const
    {
        return width > 0 && height > 0 && pitch >= width && (bits != nullptr || (indices && palette));
    }
    [[nodiscard]] std::uint32_t At(int x, int y) const
    {
        const int i = y * pitch + x;
        return bits ? bits[i] : palette[indices[i]];
    }
};

// ---- One-pixel reference formulas. d is the destination pixel, s a source pixel; each returns the new
// destination pixel. Colour components are taken modulo 256 (their byte), as a pixel would store them.

// Over, blue split: weight a (0..255; 0 leaves d) on s's colour. Fills, untinted blits, nearest stretch.
[[nodiscard]] std::uint32_t BlendOverBlueSplit(std::uint32_t d, std::uint32_t s, int a);
// Over with every channel alike: coverage fills and anti-aliased lines.
[[nodiscard]] std::uint32_t BlendOverSingle(std::uint32_t d, std::uint32_t s, int a);
// s over a destination known to be opaque, weighted by s's own alpha; the result is opaque.
[[nodiscard]] std::uint32_t BlendOntoOpaque(std::uint32_t d, std::uint32_t s);
// Tinted blit with cR = cG = cB (the grey tint uses cR for every channel).
[[nodiscard]] std::uint32_t BlendTintedGrey(std::uint32_t d, std::uint32_t s, const Color& c);
// Tinted blit with any colour.
[[nodiscard]] std::uint32_t BlendTinted(std::uint32_t d, std::uint32_t s, const Color& c);
// A filtered sample of the smooth stretch, weighted by its own alpha (0 leaves d).
[[nodiscard]] std::uint32_t BlendSmooth(std::uint32_t d, std::uint32_t sample);
// Additive blit; the alpha is unchanged. sourceHasAlpha: the source has partial alpha, so each pixel adds
// in proportion to its alpha; otherwise the colour adds whole (even where alpha is 0). Tinted unless c is
// opaque white.
[[nodiscard]] std::uint32_t BlendAdditive(std::uint32_t d, std::uint32_t s, bool sourceHasAlpha, const Color& c);
// One pixel of a plain (aliased) line; the result is opaque.
[[nodiscard]] std::uint32_t BlendLine(std::uint32_t d, const Color& c);
[[nodiscard]] std::uint32_t BlendAdditiveLine(std::uint32_t d, const Color& c);

// ---- Row kernels: n pixels of dst, with n source pixels where they take a source.

// BlendOverBlueSplit with a = each source pixel's alpha.
void OverRow(std::uint32_t* dst, const std::uint32_t* src, int n);
// BlendOntoOpaque of each pixel.
void OntoOpaqueRow(std::uint32_t* dst, const std::uint32_t* src, int n);
// What the run path onto an opaque destination does, pixel by pixel: alpha 0 leaves the pixel, alpha 255
// stores the source pixel, any other alpha BlendOntoOpaque.
void OpaqueDestinationRow(std::uint32_t* dst, const std::uint32_t* src, int n);
// OpaqueDestinationRow of the pixels k << 24 | rgb (0 where k is 0) for n coverage bytes k: drawn text.
void CoverageInkRow(std::uint32_t* dst, const std::uint8_t* coverage, int n, std::uint32_t rgb);
void TintedGreyRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c);
void TintedRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c);
// Onto a destination row known to be opaque: TintedGreyRow when c is grey (equal colour bytes), else
// TintedRow. runs: the source row's alpha run lengths (see NormalBlitPixels) to skip transparent runs and
// draw opaque ones whole, or null.
void TintedOntoOpaqueRow(std::uint32_t* dst, const std::uint32_t* src, int n, const Color& c,
                         const std::uint8_t* runs = nullptr);
void AdditiveRow(std::uint32_t* dst, const std::uint32_t* src, int n, bool sourceHasAlpha, const Color& c);
// What each source pixel adds in an untinted additive blit with partial alpha (channels s x sA / 256, alpha
// byte 0): a saturating byte add of it gives BlendAdditive.
void AdditiveSharesRow(std::uint32_t* out, const std::uint32_t* src, int n);
// n copies of value from dst on: a row of an opaque fill. The 16-bit form serves the 16-bit surfaces.
void StoreRow32(std::uint32_t* dst, std::size_t n, std::uint32_t value);
void StoreRow16(std::uint16_t* dst, std::size_t n, std::uint16_t value);
// BlendOverBlueSplit of one colour with weight alpha onto each pixel.
void FillOverRow(std::uint32_t* dst, int n, std::uint32_t colour, int alpha);
// BlendSmooth of each filtered sample.
void SmoothRow(std::uint32_t* dst, const std::uint32_t* samples, int n);
// BlendOverSingle of c with weight cA x (k + 1) / 256 for each coverage byte k.
void CoverageRow(std::uint32_t* dst, const std::uint8_t* coverage, int n, const Color& c);

// ---- Image kernels.

// Alpha 255 stores the colour, 0 changes nothing, anything else blends (over, blue split).
void FillRectPixels(const PixelTarget& dst, const Rect& rect, const Color& c);
void ClearRectPixels(const PixelTarget& dst, const Rect& rect);

// Destination pixel (x + i, y + j) takes source pixel (src.x + i, src.y + j). A source rectangle with a
// negative position or size draws nothing; the parts of it past the source's far edges or landing outside
// the destination are cut off. When the destination is known to be opaque and c is opaque white, each pixel
// is drawn by its alpha class (OpaqueDestinationRow); runs, the source's alpha run lengths (one byte a pixel,
// same pitch as the source; see the memory image), then let whole runs be copied or skipped, with the same
// result; tinted onto an opaque destination they let transparent runs be skipped. runs may be null.
void NormalBlitPixels(const PixelTarget& dst, int x, int y, const PixelSource& source, const Rect& src, const Color& c,
                      const std::uint8_t* runs, bool destinationOpaque);
// runs: the source's alpha run lengths as for NormalBlitPixels, or null; used untinted with sourceHasAlpha,
// where transparent runs add nothing. shares: the source's AdditiveSharesRow words (same pitch as the
// source), added instead of computed when untinted with sourceHasAlpha, or null.
void AdditiveBlitPixels(const PixelTarget& dst, int x, int y, const PixelSource& source, const Rect& src,
                        const Color& c, bool sourceHasAlpha, const std::uint8_t* runs = nullptr,
                        const std::uint32_t* shares = nullptr);

// Coverage byte of pixel (x, y) is map[(y - mapY) x mapPitch + (x - mapX)]; spans are cut to the image
// and to the map's mapPitch x mapRows bytes.
void FillSpansWithCoveragePixels(const PixelTarget& dst, const Span* spans, int count, const Color& c,
                                 const std::uint8_t* map, int mapX, int mapY, int mapPitch, int mapRows);

// Midpoint lines between truncated end points; pixels outside the image are skipped.
void NormalDrawLinePixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c);
void AdditiveDrawLinePixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c);
// Anti-aliased line with 16.16 error stepping; pixels outside the image are skipped.
void NormalDrawLineAAPixels(const PixelTarget& dst, double x1, double y1, double x2, double y2, const Color& c);

// Bounding box of src rotated by angle (radians) about (cx, cy), relative to src's top-left, and placed
// at (x, y), cut by the clip; false when nothing remains.
[[nodiscard]] bool GetRotatedBounds(float x, float y, const Rect& src, const Rect& clip, double angle, DoubleRect& out,
                                    float cx, float cy);
// Bilinear rotated blit; mode 0 blends, 1 adds, anything else draws nothing. The clip is cut to the image.
void RotatedBlitPixels(const PixelTarget& dst, const PixelSource& source, float x, float y, const Rect& src,
                       const Rect& clip, const Color& c, int mode, double angle, float cx, float cy);

// Cuts a stretch from src to dst by the clip and gives the matching part of src in fractional source
// pixels; false when nothing remains (also for an empty dst or a negative src size).
[[nodiscard]] bool ClipStretchRects(const Rect& src, const Rect& clip, const Rect& dst, DoubleRect& outSrc,
                                    Rect& outDst);
// The same for a stretch mirrored left to right: the cut on the right of dst comes off the left of src.
[[nodiscard]] bool ClipStretchRectsMirrored(const Rect& src, const Rect& clip, const Rect& dst, DoubleRect& outSrc,
                                            Rect& outDst);
// dst is the clipped destination, src the matching source part from ClipStretchRects. The nearest stretch
// draws nothing with a tint; the smooth stretch ignores the colour.
void StretchBlitNearestPixels(const PixelTarget& dst, const PixelSource& source, const Rect& dstRect,
                              const DoubleRect& src, const Color& c);
void StretchBlitSmoothPixels(const PixelTarget& dst, const PixelSource& source, const Rect& dstRect,
                             const DoubleRect& src);

// The strip of a matrix blit: src's corners about its centre, through the matrix, moved by (x - 0.5,
// y - 0.5); texture coordinates normalised to a texture of textureWidth x textureHeight; colour white.
[[nodiscard]] std::array<TriangleVertex, 4> MatrixBlitStrip(const Rect& src, int textureWidth, int textureHeight,
                                                            const Matrix3& matrix, float x, float y);

// The triangle rasterizer's entry point as the blits call it. Tests swap it to see what the blits hand
// over; nullptr puts TriRasterDrawStrip back. Returns the previous one. visible (null: everything) is in
// destination pixels.
using StripDrawer = void (*)(const TriangleVertex* vertices, int count, const RasterTexture* texture,
                             const Color& color, int drawMode, const Rect& clip, void* destination, int pitch,
                             int format, bool filter, bool vertexColors, const VisibleSpans* visible);
StripDrawer SetStripDrawer(StripDrawer drawer);
void DrawStrip(const TriangleVertex* vertices, int count, const RasterTexture* texture, const Color& color,
               int drawMode, const Rect& clip, void* destination, int pitch, int format, bool filter, bool vertexColors,
               const VisibleSpans* visible = nullptr);

// Rotated blits, on memory images and on surfaces alike: narrows [first, last] to the columns whose 16.16
// sample and its right and lower neighbours lie inside a source of size w along one axis; false when the
// row has none. With a negative vertical step the last column is the last one still at or above 0.
inline bool NarrowAxis(std::int64_t u, std::int64_t du, std::int64_t w, bool vertical, std::int64_t& first,
                       std::int64_t& last)
{
    if (du >= 1)
    {
        if ((u >> 16) >= w - 1)
            return false;
        first = std::max(first, (0x10000 - u) / du);
        last = std::min(last, (w * 65536 - u - 0x17FFF) / du);
    }
    else if (du <= -1)
    {
        if ((u >> 16) < 0)
            return false;
        first = std::max(first, (w * 65536 - u - 0x27FFF) / du);
        last = std::min(last, vertical ? -(u / du) : (0x7FFF - u) / du);
    }
    else if (!(u >= 0 && u < (w - 1) * 65536))
    {
        return false;
    }
    return first <= last;
}

inline bool SampleInside(std::int64_t u, std::int64_t w)
{
    return u >= 0 && (u >> 16) <= w - 2;
}

// Narrows [first, last] to the k with lo <= u + k du <= hi, exactly; false when none is left.
inline bool NarrowToReach(std::int64_t u, std::int64_t du, std::int64_t lo, std::int64_t hi, std::int64_t& first,
                          std::int64_t& last)
{
    // Rounded down and up for a positive divisor.
    const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); };
    const auto ceilDiv = [&](std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); };
    if (du > 0)
    {
        first = std::max(first, ceilDiv(lo - u, du));
        last = std::min(last, floorDiv(hi - u, du));
    }
    else if (du < 0)
    {
        first = std::max(first, ceilDiv(u - hi, -du));
        last = std::min(last, floorDiv(u - lo, -du));
    }
    else if (u < lo || u > hi)
    {
        return false;
    }
    return first <= last;
}

// Truncation toward zero that saturates at the int range (NaN gives 0), for positions and ratios that a
// caller may have sent far off.
inline int SaturatingTrunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// One rotated blit as both kernel families walk it: a source rectangle of width x height turned by the
// angle (its cosine and sine) about (cx, cy), relative to its top-left corner, and placed at (x, y); box is
// the bounding box from GetRotatedBounds, and [clipLeft, clipRight) x [clipTop, clipBottom) the clip
// already cut to the destination.
struct RotatedWalk
{
    float x = 0.0f, y = 0.0f, cx = 0.0f, cy = 0.0f;
    float cosA = 1.0f, sinA = 0.0f;
    std::int64_t width = 0, height = 0;
    DoubleRect box;   // the turned picture's bounds cut to the clip
    DoubleRect whole; // the same, uncut: the walk counts its rows and columns from here
    std::int64_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    // With reaching set, only the pixels whose 16.16 sample lies in [reachLeft, reachRight] x [reachTop,
    // reachBottom] are walked (ReachDrawnTexels): the others read only texels of alpha 0. Which texels a
    // walked pixel reads does not change.
    bool reaching = false;
    std::int64_t reachLeft = 0, reachTop = 0, reachRight = 0, reachBottom = 0;
};

// Sets the walk up for src turned by angle (radians) about (cx, cy) and placed at (x, y), within a clip
// already cut to the destination; false when nothing of it lands inside the clip.
[[nodiscard]] bool StartRotatedWalk(float x, float y, const Rect& src, const Rect& clip, double angle, float cx,
                                    float cy, RotatedWalk& out);

// Limits the walk of src (the rectangle StartRotatedWalk was given) to the pixels whose bilinear taps reach a
// texel of alpha above 0, found from the source's run lengths; nothing changes without them. Only for kernels
// that leave a pixel of weight 0 as it is.
void ReachDrawnTexels(const PixelSource& s, const Rect& src, RotatedWalk& walk);

// The 16.16 source steps of one destination column to the right.
inline std::int64_t RotatedStepU(const RotatedWalk& w)
{
    return static_cast<std::int64_t>(static_cast<double>(w.cosA) * 65536.0);
}
inline std::int64_t RotatedStepV(const RotatedWalk& w)
{
    return static_cast<std::int64_t>(static_cast<double>(w.sinA) * 65536.0);
}

// Calls span(row, column, count, u, v) for each row of the walk with the run of count destination pixels
// from column on whose bilinear sample and its right and lower neighbours lie inside the source rectangle,
// rows from the top; u and v are the 16.16 source position of the run's first pixel relative to the
// rectangle's top-left corner, and each pixel to the right adds RotatedStepU and RotatedStepV.
//
// Rows and columns are counted from the uncut bounds, and the clip only leaves pixels out: a picture cut by one
// clip paints each pixel it paints exactly as under another clip, or none.
template <class Span> void WalkRotatedSpans(const RotatedWalk& w, Span&& span)
{
    const std::int64_t du = RotatedStepU(w);
    const std::int64_t dv = RotatedStepV(w);
    const std::int64_t col0 = SaturatingTrunc(w.whole.mX);
    const std::int64_t row0 = SaturatingTrunc(w.whole.mY);
    const std::int64_t maxCol = SaturatingTrunc(w.whole.mWidth - 1);
    for (std::int64_t done = std::max<std::int64_t>(0, w.clipTop - row0); static_cast<double>(done) < w.whole.mHeight;
         ++done)
    {
        const std::int64_t row = row0 + done;
        if (row >= w.clipBottom)
            break;
        if (row < w.clipTop)
            continue;
        const double rx = static_cast<double>(col0) - w.x - w.cx;
        const double ry = static_cast<double>(row) - w.y - w.cy;
        const double uf = (static_cast<double>(w.cosA) * rx - static_cast<double>(w.sinA) * ry + w.cx) * 65536.0;
        const double vf = (static_cast<double>(w.sinA) * rx + static_cast<double>(w.cosA) * ry + w.cy) * 65536.0;
        if (!(std::fabs(uf) < 1.0e15 && std::fabs(vf) < 1.0e15))
            continue;
        const auto u0 = static_cast<std::int64_t>(uf);
        const auto v0 = static_cast<std::int64_t>(vf);
        std::int64_t first = std::max<std::int64_t>(0, w.clipLeft - col0);
        std::int64_t last = std::min<std::int64_t>(maxCol, w.clipRight - 1 - col0);
        if (!NarrowAxis(u0, du, w.width, false, first, last) || !NarrowAxis(v0, dv, w.height, true, first, last))
            continue;
        // The samples move linearly along the row, so both ends inside means every column inside.
        while (first <= last && !(SampleInside(u0 + first * du, w.width) && SampleInside(v0 + first * dv, w.height)))
            ++first;
        while (first <= last && !(SampleInside(u0 + last * du, w.width) && SampleInside(v0 + last * dv, w.height)))
            --last;
        if (w.reaching && !(NarrowToReach(u0, du, w.reachLeft, w.reachRight, first, last) &&
                            NarrowToReach(v0, dv, w.reachTop, w.reachBottom, first, last)))
            continue;
        if (first <= last)
            span(row, col0 + first, last - first + 1, u0 + first * du, v0 + first * dv);
    }
}

// Calls pixel(row, column, u, v) for each destination pixel of the walk whose bilinear sample and its right
// and lower neighbours lie inside the source rectangle, row by row from the top, left to right; u and v are
// the 16.16 source position relative to the rectangle's top-left corner.
template <class Pixel> void WalkRotatedRows(const RotatedWalk& w, Pixel&& pixel)
{
    const std::int64_t du = RotatedStepU(w);
    const std::int64_t dv = RotatedStepV(w);
    WalkRotatedSpans(w,
                     [&](std::int64_t row, std::int64_t column, std::int64_t count, std::int64_t u, std::int64_t v)
                     {
                         for (std::int64_t k = 0; k < count; ++k, u += du, v += dv)
                             pixel(row, column + k, u, v);
                     });
}

// The bilinear weights of a 16.16 sample for its top-left, top-right, bottom-left and bottom-right texels;
// each below 65536.
inline std::array<std::uint64_t, 4> BilinearWeights(std::int64_t u, std::int64_t v)
{
    const std::uint64_t fu = (static_cast<std::uint64_t>(u) & 0xFFFE) + 1;
    const std::uint64_t fv = (static_cast<std::uint64_t>(v) & 0xFFFE) + 1;
    return {((65536 - fu) * (65536 - fv)) >> 16, (fu * (65536 - fv)) >> 16, ((65536 - fu) * fv) >> 16, (fu * fv) >> 16};
}

#if defined(__SSE2__)
// The sums of one bilinear sample of the rotated blits, in 16-bit lanes 0 to 3: blue, green and red each
// weighted by w, then the total weight, where each texel's w is BilinearWeights x its alpha >> 16, and with
// Tinted then tintAlpha x w >> 8 (tintAlpha: 0..255 in every 16-bit lane). top holds the top-left and
// top-right texels in its low 64 bits, bottom the lower pair. The weights add up to at most 255, so every
// sum stays below 65536 and the 16-bit lanes give the same numbers as wide arithmetic.
// The bilinear weights of a sample before its texels' alpha: top-left and top-right in `top` (four lanes
// each), bottom-left and bottom-right in `bottom`. They depend only on the sample's fractions, so a walk whose
// fractions repeat (an unturned blit at a fractional position) takes them once.
struct BilinearBasesSse2
{
    __m128i top;
    __m128i bottom;
};

inline BilinearBasesSse2 MakeBilinearBasesSse2(std::int64_t u, std::int64_t v)
{
    // 65536 - f is 1..65535, the same 16 bits as -f.
    const auto fu = static_cast<std::int16_t>((u & 0xFFFE) + 1);
    const auto fv = static_cast<std::int16_t>((v & 0xFFFE) + 1);
    const auto nfu = static_cast<std::int16_t>(-fu);
    const __m128i across = _mm_set_epi16(fu, fu, fu, fu, nfu, nfu, nfu, nfu);
    return {_mm_mulhi_epu16(across, _mm_set1_epi16(static_cast<std::int16_t>(-fv))),
            _mm_mulhi_epu16(across, _mm_set1_epi16(fv))};
}

template <bool Tinted>
inline __m128i BilinearSumsSse2(__m128i top, __m128i bottom, const BilinearBasesSse2& bases, __m128i tintAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i t01 = _mm_unpacklo_epi8(top, zero); // B G R A of the top-left texel, then of the top-right
    const __m128i t23 = _mm_unpacklo_epi8(bottom, zero);
    const __m128i b01 = bases.top;
    const __m128i b23 = bases.bottom;
    __m128i w01 = _mm_mulhi_epu16(b01, _mm_shufflehi_epi16(_mm_shufflelo_epi16(t01, 0xFF), 0xFF));
    __m128i w23 = _mm_mulhi_epu16(b23, _mm_shufflehi_epi16(_mm_shufflelo_epi16(t23, 0xFF), 0xFF));
    if constexpr (Tinted)
    {
        w01 = _mm_srli_epi16(_mm_mullo_epi16(w01, tintAlpha), 8);
        w23 = _mm_srli_epi16(_mm_mullo_epi16(w23, tintAlpha), 8);
    }
    // Alpha lanes become 1, so the products there are the weights themselves.
    const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i one = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(w01, _mm_or_si128(_mm_and_si128(t01, colour), one)),
                                    _mm_mullo_epi16(w23, _mm_or_si128(_mm_and_si128(t23, colour), one)));
    return _mm_add_epi16(p, _mm_srli_si128(p, 8));
}

template <bool Tinted>
inline __m128i BilinearSumsSse2(__m128i top, __m128i bottom, std::int64_t u, std::int64_t v, __m128i tintAlpha)
{
    return BilinearSumsSse2<Tinted>(top, bottom, MakeBilinearBasesSse2(u, v), tintAlpha);
}
#endif

} // namespace Kest
