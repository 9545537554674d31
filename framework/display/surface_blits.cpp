// The blits of surface_kernels.hpp that copy a source straight or scaled: the opaque copy, the blended and
// additive runs, the direct blit of a volatile source and the nearest stretch.
#include "framework/display/surface_kernels.hpp"
#include "framework/display/surface_kernels_local.hpp"
#include "framework/display/surface_pixels_local.hpp"
#include "framework/display/surface_rows_local.hpp"
#include "framework/graphics/blend_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Kest
{

// ---- Blits.

bool SurfaceCopyBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src)
{
    using namespace SurfaceDetail;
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

namespace SurfaceDetail
{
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
} // namespace SurfaceDetail

bool SurfaceBlendBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src, const Color& c,
                      bool mirror)
{
    using namespace SurfaceDetail;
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
    using namespace SurfaceDetail;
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
    using namespace SurfaceDetail;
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

// ---- Nearest stretch.

bool SurfaceStretchBlit(const SurfaceTarget& t, const SurfaceSource& s, const Rect& dst, const DoubleRect& src,
                        const Color& c, int mode, bool mirror)
{
    using namespace SurfaceDetail;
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
    // Plain variables, not a structured binding: the prefetch lambda below captures the left one, which
    // clang takes only from version 16, and the fuzz build uses the distribution's clang.
    const auto extremes = std::minmax_element(columns.begin(), columns.end());
    const int leftColumn = *extremes.first;
    const std::size_t sourceBytes =
        static_cast<std::size_t>(*extremes.second - leftColumn + 1) * (s.indices != nullptr ? 1 : 4);
    const auto ask = [&](int y)
    {
        const std::size_t at = static_cast<std::size_t>(sourceRowOf(y)) * static_cast<std::size_t>(s.width) +
                               static_cast<std::size_t>(leftColumn);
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

} // namespace Kest
