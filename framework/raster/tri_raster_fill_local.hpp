#pragma once
// The fill-routine family as templates. A member is Member<Index>: its index bits and its destination
// layout are template parameters, so each instantiation's span loop is straight-line work on data; no
// flag reaches the per-pixel code. Review rule: nothing of type bool, and no format code, may be passed
// to ScanTriangle or to a pixel operation.
//
// The family's parts, each in a file of its own: the scan conversion every member shares
// (tri_raster_scan_local.hpp), the sampling (tri_raster_sample_local.hpp) and the destination layouts
// (tri_raster_layouts_local.hpp); the untextured members (tri_raster_shaded_local.hpp) and the textured
// members' pixel operation (tri_raster_textured_local.hpp), whose row workers are written once per
// instruction set: pairs in portable vector lanes (tri_raster_textured_pairs_local.hpp), SSE2
// (tri_raster_textured_sse2_local.hpp) and AVX2 (tri_raster_textured_avx2_local.hpp); the plain members'
// opaque rounds (tri_raster_rounds_*) and their triangles in batches of rows (tri_raster_row_batch_*,
// tri_raster_opaque_lines_local.hpp). The copies for wider registers are built with target attributes and
// chosen at run time by the switches of tri_raster_cpu_local.hpp; every copy draws the same pixels.

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_cpu_local.hpp"
#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_opaque_lines_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"
#include "framework/raster/tri_raster_shaded_local.hpp"
#include "framework/raster/tri_raster_textured_avx2_local.hpp"
#include "framework/raster/tri_raster_textured_local.hpp"
#include "framework/raster/tri_raster_textured_pairs_local.hpp"
#include "framework/raster/tri_raster_textured_sse2_local.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace TriRasterDetail
{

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
