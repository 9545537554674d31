/*
 * The shared target checks, clipping and colour helpers of the surface kernels, and the fills,
 * lines and coverage spans drawn with them. Each entry point first calls Describe to turn the
 * target's depth and channel masks into a Layout: pixel size, row step in pixels, an optional
 * spread form and an optional standard layout. It then clips with CutRect or CutBlit and picks a
 * row routine, with SSE2 loops for the standard 565, 555 and 8888 layouts in an SSE2 build and
 * scalar mask arithmetic for row tails and all other layouts. Additive drawing looks up saturating
 * tables that MakeSurfaceTarget borrows from the caller's vectors, and MakeAddTables and
 * AdditiveAmounts check their lengths before any lookup. A false result from any drawing entry
 * point means no pixel was written.
 */
#include "framework/display/surface_kernels.hpp"

#include "framework/display/surface_kernels_local.hpp"
#include "framework/display/surface_pixels_local.hpp"
#include "framework/display/surface_rows_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if KEST_SURFACE_SSE2
#include <emmintrin.h>
#endif

namespace Kest
{

namespace SurfaceDetail
{

// Rejects any target the kernels cannot address: no pixels, an empty size, a depth other than 16
// or 32 bits, rows closer together than the width, or a shift or channel width out of range.
// spread and standard are written only when their masks match, and otherwise stay as the caller's
// Layout holds them.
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
    // The pitch becomes a step in pixels by integer division, so a pitch that is not a multiple of
    // the pixel size loses its remainder: pitch 642 at 2 bytes gives 321.
    out.rowStep = t.pitch / out.bytes;
    // Both signs are accepted, so bottom-up surfaces pass: at width 100 a step of 100 or more, or
    // of -100 or less, is fine, and anything in between is rejected.
    if (out.rowStep < t.width && -out.rowStep < t.width)
        return false; // rows would overlap
    for (int c = 0; c < 3; ++c)
        if (t.shift[c] < 0 || t.shift[c] > 31 || t.bits[c] < 0 || t.bits[c] > 16)
            return false;
    // The spread form is chosen from the green mask alone, while standard below needs every mask,
    // shift and width to agree. A 565 target with red and blue masks swapped keeps spread 565 but
    // gets no standard layout.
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

// Clips r to the target in 64-bit arithmetic, so mX + mWidth cannot overflow, and gives half-open
// bounds [x0, x1) by [y0, y1). Example: r (-5, 10, 20, 5) on a 100-wide target gives x 0 to 15 and
// y 10 to 15. The outputs stay untouched when it returns false.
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

// Clips a blit of src, placed with its top left at (x, y), to both the source size and the dstW by
// dstH target. The result holds matching destination and source origins and their common size. src
// must start inside the source, and its size is first cut to what the source holds.
bool CutBlit(int x, int y, const Rect& src, int srcW, int srcH, int dstW, int dstH, bool mirror, BlitArea& out)
{
    if (src.mX < 0 || src.mY < 0 || src.mWidth <= 0 || src.mHeight <= 0 || src.mX >= srcW || src.mY >= srcH)
        return false;
    std::int64_t sx = src.mX, sy = src.mY;
    std::int64_t w = std::min<std::int64_t>(src.mWidth, std::int64_t{srcW} - sx);
    std::int64_t h = std::min<std::int64_t>(src.mHeight, std::int64_t{srcH} - sy);
    std::int64_t dx = x, dy = y;
    // Columns cut off on the left are the source's first columns when unmirrored, so sx moves
    // right. Mirrored, they show the source's last columns, so only the width shrinks. Example: x
    // -3 with src x 0 and width 10 gives sx 3 and w 7 unmirrored, or sx 0 and w 7 mirrored.
    if (dx < 0)
    {
        if (!mirror)
            sx -= dx;
        w += dx;
        dx = 0;
    }
    // This is the mirror image of the left cut: mirrored, the columns cut on the right come from
    // the source's left end, so sx advances by the cut. Example: dx 95, w 10 and dstW 100 cut 5.
    if (dx + w > dstW)
    {
        const std::int64_t cut = dx + w - dstW;
        if (mirror)
            sx += cut;
        w -= cut;
    }
    // Rows are never mirrored, so a top cut always advances sy.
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

// Premultiplies the colour by a, giving t[i] = a x channel / 255 truncated. At a 128, channels 255
// and 128 become 128 and 64. grey marks the three as equal, which the blended blit needs for its
// spread path, and greyFactor is t[0] >> 3, so 128 gives 16.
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

// Each channel's table must take the sum of two full fields. (mask x 2) >> shift is twice the
// field's maximum when the field starts at the shift. For mask F800 at shift 11 that is 62, so the
// table needs at least 63 entries, which is exactly what SaturatingAddTable(5) makes.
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

} // namespace SurfaceDetail

// ---- Targets.

SurfaceTarget MakeSurfaceTarget(void* pixels, int pitch, int width, int height, int bitsPerPixel,
                                const std::uint32_t (&masks)[3], const int (&shifts)[3], const int (&widths)[3],
                                const std::vector<int>* const (&addTables)[3], bool rgbOrder)
{
    // The addition tables are borrowed, not copied: t points into the caller's vectors, which must
    // outlive it and not reallocate while it is in use. An absent or empty vector leaves a null
    // table of size 0. MakeAddTables and AdditiveAmounts then refuse, so additive drawing fails
    // while the kernels that need no table still draw.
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

// Maps each sum of two fields of the given width to that sum capped at the field maximum. For 5
// bits the table has 63 entries, for sums 0 to 62, and entry 40 reads 31. 1 << bits must fit an
// int.
std::vector<int> SaturatingAddTable(int bits)
{
    const int max = (1 << bits) - 1;
    std::vector<int> table(static_cast<std::size_t>(2 * max + 1));
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        table[static_cast<std::size_t>(i)] = std::min(i, max);
    return table;
}

// ---- Fills.

namespace SurfaceDetail
{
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

// Unlike the 16-bit form, no mask is added before the shift, so each channel rounds down. This is
// also what the SSE2 loop of FillRow32 computes, which keeps its lanes and the scalar tail in
// agreement.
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
    // Eight pixels go per SSE2 step for a standard layout. The scalar formula finishes the row,
    // and does all of it when Standard16 is 0, so any row length works.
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
        // Each byte of four pixels widens to 16 bits, is multiplied by keep and shifted back, then
        // packs to bytes. The and clears the fourth byte before term is added, as the masked
        // scalar formula does. keep lies between 2 and 255 here, because a is neither 0 nor 255,
        // so 255 x 255 fits a 16-bit lane.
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
} // namespace SurfaceDetail

// Fills the clipped rectangle with c. Alpha 255 stores one packed pixel. Any other nonzero alpha
// scales each pixel by keep = 256 - a and adds the premultiplied colour term. Alpha 0 returns
// false without drawing.
bool SurfaceFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c)
{
    using namespace SurfaceDetail;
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
        // n can equal rowStep only when the clip runs from x 0 across the full width and the rows
        // carry no padding, since n is at most the width and a positive step at least that. The
        // rectangle is then one block starting at row y0's first pixel, and a negative step never
        // matches.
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
    // The colour is premultiplied by a with rounding, plus one. Example at 16 bits: a 128 and
    // channel 255 give (32640 + 128) >> 8 = 128, then 129, and keep 128 halves the destination.
    const int round = l.bytes == 2 ? 128 : 127;
    for (int i = 0; i < 3; ++i)
        term += Scaled(m[i], static_cast<std::uint32_t>(((a * ColorChannel(c, i) + round) >> 8) + 1));
    const auto keep = static_cast<std::uint32_t>(256 - a);
    for (int y = y0; y < y1; ++y)
    {
        if (l.bytes == 2)
        {
            std::uint16_t* row = RowOf<std::uint16_t>(t, l, y) + x0;
            // term is cut to 16 bits here because the vector loop adds it as a 16-bit lane; the
            // scalar formula masks its own result.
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

namespace SurfaceDetail
{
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
        // Example: mask F800 at shift 11 gives 31, and with an amount of 10 the lookup can reach
        // 41, so the table needs at least 42 entries. This is less than MakeAddTables demands,
        // because the amount here is fixed.
        const std::uint64_t largest = (std::uint64_t{t.mask[i]} >> t.shift[i]) + amount[i];
        if (largest >= static_cast<std::uint64_t>(std::max(t.addTableSize[i], 0)))
            return false;
        tables.table[i] = t.addTable[i];
        tables.mask[i] = t.mask[i];
        tables.shift[i] = t.shift[i];
    }
    return true;
}

// Adds the fixed amount to each field through that channel's table, so saturation is whatever the
// table holds. Bits outside the three fields are not carried over from d. Each index stays inside
// its table only because AdditiveAmounts checked the bound first.
inline std::uint32_t AddAmount(std::uint32_t d, const AddTables& a, const std::uint32_t* amount)
{
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= static_cast<std::uint32_t>(a.table[c][((d & a.mask[c]) >> a.shift[c]) + amount[c]]) << a.shift[c];
    return out;
}

} // namespace
} // namespace SurfaceDetail

// Adds c, premultiplied by its alpha, to every pixel of the clipped rectangle with saturation per
// channel. Each row is taken from x 0 and indexed by x, so the vector loops and the table tail
// share one index.
bool SurfaceAdditiveFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c)
{
    using namespace SurfaceDetail;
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
            // Eight 16-bit pixels go per step for the standard layouts. A non-standard 16-bit
            // layout skips both loops and takes the table loop for the whole row.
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
                    // _mm_adds_epu8 caps each byte at 255, the cap SaturatingAddTable(8) gives,
                    // and the and clears the fourth byte, as the table path does when its tables
                    // cap at 255.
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

namespace SurfaceDetail
{
namespace
{

// End points beyond this distance are pulled in, so every step fits 64-bit arithmetic; real lines are
// clipped long before.
constexpr double kLineCoordLimit = 1 << 28;

// NaN becomes 0, and infinities and far values clamp to plus or minus 2^28. Trunc and the doubled
// differences in WalkLine then stay far inside 64 bits.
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
    // A steep line (|dx| ≤ |dy|) steps one row at a time from its upper end and moves x by step
    // when the error allows. The other branch is the same with the axes swapped. Example: (0, 0)
    // to (2, 4) gives twoDx 4, e 0 and diagonal -4, and plots (0,0), (0,1), (1,2), (1,3), (2,4).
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
        // counter is the next point's row as an integer, compared with the far end as a double. A
        // line from y 0 ending at y 3.9 therefore plots row 3 and stops.
        std::int64_t counter = Trunc(sy + 1);
        plot(x, row);
        // row < height ends the walk below the bottom. Rows above the top are still walked and
        // handed to plot, which must skip them.
        while (static_cast<double>(counter) <= ey && row < height)
        {
            if (e < 1)
                e += twoDx;
            else
            {
                x += step;
                const auto xd = static_cast<double>(x), yd = static_cast<double>(counter);
                // A diagonal step that would put the point outside the box spanned by the two end
                // points ends the line.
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
    // The shallow walk always runs rightwards, from the end with the smaller x, so column < width
    // stops it past the right edge.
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
} // namespace SurfaceDetail

// Plots the walked points in c. An opaque colour stores term directly. Otherwise each pixel
// becomes term plus the destination scaled by keep = 256 - a, both rounded by half the mask.
// Points off the surface are dropped in the callback, not by WalkLine.
bool SurfaceDrawLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c)
{
    using namespace SurfaceDetail;
    Layout l;
    if (!Describe(t, l))
        return false;
    const int a = Component(c.mAlpha);
    const std::uint32_t* m = t.mask;
    std::uint32_t term = 0;
    std::uint32_t keep = 0;
    if (a == 255)
    {
        // Each channel scales its mask by c / 256 with rounding: mask FF and channel 255 give
        // (65025 + 127) >> 8 = 254.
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
                 // WalkLine hands over points on every side of the surface, so this bounds check
                 // is what keeps PixelAt inside the pixels.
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
    using namespace SurfaceDetail;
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

// An antialiased line: each step along the major axis lights the pixel on the line with weight 255
// - f and its neighbour across the line with f. f is the top byte of a 16.16 fractional position.
bool SurfaceDrawLineAA(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c)
{
    using namespace SurfaceDetail;
    Layout l;
    // A 16-bit target without the spread form is refused, because blend's 16-bit path works only
    // in that form.
    if (!Describe(t, l) || (l.bytes == 2 && l.spread == 0))
        return false;
    std::uint32_t colour = 0;
    for (int i = 0; i < 3; ++i)
        colour |= Scaled(t.mask[i], static_cast<std::uint32_t>(ColorChannel(c, i)));
    const int alpha = Component(c.mAlpha);
    const std::uint32_t spreadColour = l.bytes == 2 ? Spread(colour, l.spreadMask) : 0;

    // w is a coverage from 0 to 255. A translucent colour scales it by (alpha + 1) / 256, so alpha
    // 127 halves it. At 32 bits, red and blue blend together at fixed byte positions and green on
    // its own. At 16 bits both weights drop to 5 bits before the spread multiply.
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
    // Only the truncated end points steer the walk; the fractions live on in the increment and the
    // starting accumulator. The swap below makes y grow along the walk.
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
    // Bits 8 to 15 of the accumulator are its fraction scaled to 0 to 255.
    auto fraction = [&acc]() { return (acc >> 8) & 0xFFu; };
    blend(x1i, y1i, 255 - fraction());
    std::int64_t x = x1i, y = y1i;
    // A line is steep when its horizontal run is shorter than its vertical one. A line that is not
    // steep and has adx at most 1 draws only its two end pixels. Example: (0, 0) to (1, 4) has
    // increment 16384, so rows 1 to 3 split f 64, 128 and 192 between x 0 and x 1, and the far end
    // gets 255 - 192 = 63.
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
    // The far end is weighted by the last fraction reached, not by one of its own.
    blend(x2i, y2i, 255 - fraction());
    return true;
}

// Blends c into each span by a coverage byte map. The span uses map row span.y - mapY, the map's
// columns start at mapX, and mapPitch is both the map's row stride and its width. Each span is cut
// to the target and to the map's rows and columns. Returns true only when some span wrote pixels.
bool SurfaceFillSpansWithCoverage(const SurfaceTarget& t, const Span* spans, int count, const Color& c,
                                  const std::uint8_t* map, int mapX, int mapY, int mapPitch, int mapRows)
{
    using namespace SurfaceDetail;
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
            // The weight joins coverage and alpha: coverage 255 at alpha 255 gives (256 x 255) >>
            // 8 = 255, and coverage 0 gives 0.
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

// Any 32-bit target maps to X888 whatever its masks. A 16-bit target is told apart by its masks
// alone, with shifts and widths unchecked. Anything else gives 0.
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
