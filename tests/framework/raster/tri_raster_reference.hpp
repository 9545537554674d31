#pragma once
// A slow reference for the fill routines, written separately from the production code: every scan line's
// edges and every pixel's attributes are computed in closed form from the triangle's set-up (not stepped),
// pixel rules are worked channel by channel with plain divisions, and the bounds are tested per pixel.
// It shares nothing with the production code but the record types.

#include "framework/raster/tri_raster.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace RasterReference
{

// Calls visit(x, y, attributes) for every pixel the scan conversion covers inside the corners' bounding
// box, in row order, ignoring any bounds. attributes holds the interpolated values of the given record
// fields (offsets into the record's eight fields: 0 x, 1 y, 2 alpha, 3 red, 4 green, 5 blue, 6 u, 7 v).
void Cover(const TriRasterVertex* vertices, const std::vector<int>& fields,
           const std::function<void(int x, int y, const std::vector<std::int32_t>& attributes)>& visit);

// Draws the triangle as fill member `index` (0x00-0x7f) would.
void Fill(unsigned index, const TriRasterVertex* vertices, void* bits, std::int32_t pitch,
          const TriRasterTexture& texture, const TriRasterColor& color, const TriRasterBounds& bounds);

// The strip entry: the production clip (tested on its own), an independent conversion to fixed point and
// fan, and Fill for the index the draw selects. Clip inside the destination, as the entry expects.
void DrawStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
               const Kest::Color& color, const Kest::Rect& clip, void* bits, int pitch, int format, bool filter,
               bool vertexColors);

} // namespace RasterReference
