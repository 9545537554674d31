#pragma once
// The untextured members' pixels and their fill routines (Member picks FillShaded or FillNothing).

#include "framework/raster/tri_raster_layouts_local.hpp"
#include "framework/raster/tri_raster_scan_local.hpp"

#include <cstdint>

namespace TriRasterDetail
{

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

} // namespace TriRasterDetail
