#pragma once
// The software triangle rasterizer's entry points. It draws strips of textured or vertex-coloured
// triangles into a pixel buffer of one of four layouts, without any device.

#include "framework/raster/value_types.hpp"

#include <cstdint>

namespace Kest
{

// What the rasterizer reads of a texture: width x height 32-bit ARGB words, row after row without gaps,
// and the texture's alpha flags, which the caller has brought up to date (the memory image fills this in).
struct RasterTexture
{
    const std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    bool hasAlpha = false; // some alpha strictly between 0 and 255
    bool hasTrans = false; // some alpha of 0
};

// Destination pixel-format codes.
constexpr int kRasterFormatX888 = 0x888;
constexpr int kRasterFormatRGB565 = 0x565;
constexpr int kRasterFormatRGB555 = 0x555;
constexpr int kRasterFormatARGB8888 = 0x8888; // any code other than the three above is ARGB

} // namespace Kest

// Fills the table of fill routines; called once before any drawing.
void TriRasterInitTable();

// Draws vertices 0-1-2, 1-2-3, ... as triangles (fewer than three draw nothing), each clipped to clip
// (right and bottom edges x + width - 1 and y + height - 1 inclusive). texture may be null. drawMode is
// not used. pitch is in bytes. filter selects bilinear sampling; vertexColors uses the vertex colours.
void TriRasterDrawStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                        const Kest::Color& color, int drawMode, const Kest::Rect& clip, void* destination,
                        int pitch, int format, bool filter, bool vertexColors);
