#pragma once
// The plain point-sampled members' triangles on processors with AVX2 or AVX-512 (FillOpaqueAvx2,
// FillOpaqueAvx512): the scan of ScanTriangle, its rows taken a batch at a time, worked out in vector lanes and
// drawn by the wide opaque rounds; and the prefetch of a small triangle's texels.

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_rounds_avx2_local.hpp"
#include "framework/raster/tri_raster_rounds_avx512_local.hpp"
#include "framework/raster/tri_raster_row_batch_avx2_local.hpp"
#include "framework/raster/tri_raster_row_batch_avx512_local.hpp"
#include "framework/raster/tri_raster_row_batch_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"
#include "framework/raster/tri_raster_textured_local.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace TriRasterDetail
{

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

} // namespace TriRasterDetail
