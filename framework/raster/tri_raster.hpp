#pragma once
// The software triangle rasterizer: draws strips of textured or vertex-coloured triangles into a pixel
// buffer of one of four layouts, without any device. Each triangle is clipped to an inclusive clip
// rectangle, converted to 16.16 fixed point and filled, as a fan, by one of 128 fill routines chosen by
// what the triangle needs (texture, texture alpha, vertex colours, draw-colour modulation, filtering) and
// by the destination layout; one routine exists per combination, so no per-pixel loop tests a flag.
//
// Drawing runs on the main thread. The routine table fills itself on first use (safely from any thread)
// and is only read after; the clip pool is reused by every triangle and has no lock.

#include "framework/raster/value_types.hpp"
#include "framework/raster/visible_spans.hpp"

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

// One vertex in 16.16 fixed point (65536 = one pixel or one texel). Pixel (i, j) is sampled at the point
// (i, j). The colour fields hold a colour byte << 16 and are set only for vertex-coloured draws; u and v
// only for textured ones.
struct TriRasterVertex
{
    std::int32_t x;
    std::int32_t y;
    std::int32_t alpha;
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
    std::int32_t u;
    std::int32_t v;
};

// The texture as the fill routines see it. They read texels, width, height and texelCount only: coordinates
// are neither wrapped nor clamped, and a texel index at or past texelCount reads as 0 (transparent black).
// height tells which rows lie inside the texture whole where width * height <= texelCount; any other height
// only makes the fills slower.
struct TriRasterTexture
{
    const std::uint32_t* texels;
    std::int32_t shift;      // 16 - floor(log2(width)); 16 for widths below 2
    std::int32_t lastColumn; // (width - 1) << 16
    std::int32_t lastRow;    // (height - 1) << 16
    std::int32_t width;
    std::int32_t texelCount; // width * height; 0 for an unusable texture
    std::int32_t height;
};

// The draw colour, each 0 to 255 (note the order: alpha first).
struct TriRasterColor
{
    std::int32_t alpha;
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// Pixels a fill routine may write: columns left <= x < right of rows top <= y < bottom. Routines clamp
// their rows and spans to it, and to the triangle's own bounding box, once per row, so a triangle whose
// fixed-point edges misbehave (a slope that does not fit 16.16, rounding that drifts along a long edge, a
// clipped vertex that lost its precision) still writes nothing outside either. With visible set, a span
// is drawn only in its visible pieces, each pixel exactly as the whole span would draw it.
struct TriRasterBounds
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    const Kest::VisibleSpans* visible = nullptr; // not owned; null: every pixel shows
};

// A fill routine: draws the triangle of three consecutive records (any order, any winding) into the
// destination whose pixel (0, 0) is at bits, rows pitch bytes apart (rounded down to the pixel size).
// It reads the records, the texture and the colour, changes nothing but pixels inside the triangle and
// the bounds, and keeps no state.
using TriRasterFillFn = void (*)(const TriRasterVertex* vertices, void* bits, std::int32_t pitch,
                                 const TriRasterTexture* texture, const TriRasterColor* color,
                                 const TriRasterBounds* bounds);

// Fill-index bits; bits 5-6 are the destination layout (0x00 ARGB, 0x20 x888, 0x40 RGB565, 0x60 RGB555).
constexpr unsigned kTriRasterFilter = 0x01;
constexpr unsigned kTriRasterModulation = 0x02;
constexpr unsigned kTriRasterVertexColors = 0x04;
constexpr unsigned kTriRasterTextureAlpha = 0x08;
constexpr unsigned kTriRasterTextured = 0x10;
constexpr int kTriRasterFillCount = 128;

// Indexed by the fill index. Every member is stored in its entry the first time any of the table functions
// below runs (TriRasterInitTable included), so no start-up call is needed. An entry emptied by
// TriRasterRegisterFill draws nothing, and is logged as an error the first time a draw finds it empty.
extern TriRasterFillFn TriRasterFillTable[kTriRasterFillCount];

// The fill index of a draw; any pixel-format code other than 0x888, 0x565 and 0x555 selects ARGB.
[[nodiscard]] unsigned TriRasterFillIndex(bool textured, bool textureAlpha, bool vertexColors, bool modulation,
                                          int pixelFormat, bool filter);

// Member index of the routine family; null past the last entry.
[[nodiscard]] TriRasterFillFn TriRasterFillMember(unsigned index);

// Stores every member of the family in its entry, overwriting what was there. Drawing does not need it.
void TriRasterInitTable();

// Stores routine (null empties the entry) in the entry that the flags and the code select.
void TriRasterRegisterFill(bool textured, bool textureAlpha, bool vertexColors, bool modulation, int pixelFormat,
                           bool filter, TriRasterFillFn routine);

// Calls the routine that the flags and the code select; an empty entry draws nothing (logged once).
void TriRasterCallFill(bool textured, bool textureAlpha, bool vertexColors, bool modulation,
                       const TriRasterVertex* vertices, void* bits, std::int32_t pitch, const TriRasterTexture* texture,
                       const TriRasterColor* color, int pixelFormat, bool filter, const TriRasterBounds* bounds);

// --- Clipping ---------------------------------------------------------------------------------------------
// Polygons are null-terminated lists of vertex pointers with room for kTriRasterClipListSize entries.
// Surviving vertices are the caller's own records; vertices made on a clip line come from TriRasterClipPool
// and stay valid until the next TriRasterClipTriangle.

constexpr int kTriRasterClipListSize = 64;
constexpr int kTriRasterClipPoolSize = 64;

struct TriRasterClipPoolState
{
    Kest::TriangleVertex records[kTriRasterClipPoolSize];
    int count = 0;
};
extern TriRasterClipPoolState TriRasterClipPool;

// Clips a triangle to left <= x <= right, top <= y <= bottom (points on a line are inside), in the order
// left, right, top, bottom. Returns the vertex count in output: 0, or at least 3.
int TriRasterClipTriangle(const Kest::TriangleVertex* const* input, const Kest::TriangleVertex** output, float left,
                          float right, float top, float bottom);

// One Sutherland-Hodgman pass each; outside is x < c, x > c, y < c and y > c respectively.
int TriRasterClipLeft(const Kest::TriangleVertex** output, const Kest::TriangleVertex* const* input, float c);
int TriRasterClipRight(const Kest::TriangleVertex** output, const Kest::TriangleVertex* const* input, float c);
int TriRasterClipTop(const Kest::TriangleVertex** output, const Kest::TriangleVertex* const* input, float c);
int TriRasterClipBottom(const Kest::TriangleVertex** output, const Kest::TriangleVertex* const* input, float c);

// The point of segment a (outside) to b (inside) on the line x = c (Left, Right) or y = c (Top, Bottom),
// in single precision; colour bytes are interpolated and rounded down.
void TriRasterLerpAtLeft(const Kest::TriangleVertex& a, const Kest::TriangleVertex& b, Kest::TriangleVertex& out,
                         float c);
void TriRasterLerpAtRight(const Kest::TriangleVertex& a, const Kest::TriangleVertex& b, Kest::TriangleVertex& out,
                          float c);
void TriRasterLerpAtTop(const Kest::TriangleVertex& a, const Kest::TriangleVertex& b, Kest::TriangleVertex& out,
                        float c);
void TriRasterLerpAtBottom(const Kest::TriangleVertex& a, const Kest::TriangleVertex& b, Kest::TriangleVertex& out,
                           float c);

// --- Drawing ----------------------------------------------------------------------------------------------

// A destination buffer: pixel (0, 0) at bits, rows pitch bytes apart, width x height pixels of the layout
// that format names (4 bytes a pixel, 2 for 0x565 and 0x555). Pixels that visible hides (something opaque
// is drawn over them later) may be left as they are.
struct TriRasterDestination
{
    void* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int format = Kest::kRasterFormatARGB8888;
    const Kest::VisibleSpans* visible = nullptr; // not owned; null: every pixel shows
};

// Draws vertices (0, 1, 2), (1, 3, 2), (2, 3, 4), ... (the winding alternates) clipped to clip, whose
// right and bottom lines x + width - 1 and y + height - 1 are inclusive. Fewer than three vertices draw
// nothing. texture may be null (untextured). drawMode is not used. filter selects bilinear sampling,
// vertexColors the vertices' packed colours. Triangles with a non-finite x or y are skipped. The clip is
// trusted to lie inside the destination; a pitch below (clip x + clip width) pixels draws nothing. Pixels
// that visible hides may be left as they are (see TriRasterDestination).
void TriRasterDrawStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                        const Kest::Color& color, int drawMode, const Kest::Rect& clip, void* destination, int pitch,
                        int format, bool filter, bool vertexColors, const Kest::VisibleSpans* visible = nullptr);

// The same with the destination's size known: the clip is cut to the destination, and a pitch below the
// destination's width in bytes draws nothing.
void TriRasterDrawStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                        const Kest::Color& color, int drawMode, const Kest::Rect& clip,
                        const TriRasterDestination& destination, bool filter, bool vertexColors);
