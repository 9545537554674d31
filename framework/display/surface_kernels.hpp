#pragma once
// Pixel arithmetic of the surface images: fills, lines, coverage spans and blits written straight into a
// locked surface in its own 16- or 32-bit layout. Integer only. RGB565 and RGB555 (told apart by the green
// mask) scale all three channels with one multiplication in the spread form; other layouts go channel by
// channel through the surface's masks.
//
// Every kernel cuts its rectangles to the surface (and the source) once on entry, so a bad rectangle draws
// less, never outside a buffer; a line plots only the points that lie on the surface. Each returns true when
// it may have changed a pixel, false when it drew nothing (empty area, unsupported depth or layout, missing
// data): only then may its caller keep the memory copies of the image.
//
// The formulas of the one-pixel functions (surface_pixels_local.hpp) are the reference; the row loops (SSE2
// where it pays, plain C++ elsewhere, and their copies for AVX2 and AVX-512) give exactly their bits.

#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/image.hpp"
#include "framework/raster/value_types.hpp"
#include "platform/cpu_isa.hpp"

#include <cstdint>
#include <vector>

namespace Kest
{

#if defined(__SSE2__)
// Whether the kernels' copies in AVX2's 256-bit registers run, where the kernels' instruction set
// (Platform::KernelIsa) reaches AVX2: the tinted rows of the blended runs and the nearest stretch at XRGB8888
// (gTintedRowsAvx2), the unturned blended blit at XRGB8888, the water's shifted blend, and the turned blended blit
// at XRGB8888 (gUnturnedRowsAvx2), and the untinted blended runs at 32 bits (gBlendRowsAvx2). Each draws the same
// pixels as the SSE2 code; tests clear them to reach that.
inline bool gTintedRowsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
inline bool gUnturnedRowsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
inline bool gBlendRowsAvx2 = Platform::KernelIsaAllows(Platform::Isa::Avx2);
// The water's shifted blend at a whole column and the turned blended blit also have copies in AVX-512's
// registers (with its byte and word operations), where the kernels' instruction set reaches them; they too draw
// the same pixels, and tests clear the flag.
inline bool gUnturnedRowsAvx512 = Platform::KernelIsaAllows(Platform::Isa::Avx512);
#endif

// A locked surface as the kernels draw into it.
struct SurfaceTarget
{
    void* pixels = nullptr; // first pixel
    int pitch = 0;          // bytes from one row to the next (signed)
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;              // 16 or 32; any other depth draws nothing
    std::uint32_t mask[3] = {0, 0, 0}; // red, green, blue masks of the surface
    int shift[3] = {0, 0, 0};          // the display's channel shifts (lowest bit of each mask)
    int bits[3] = {0, 0, 0};           // the display's channel widths
    // The display's saturating tables of the additive kernels (entry i = min(i, 2^n - 1)) and their sizes;
    // additive kernels draw nothing when a table is missing or too short for its channel.
    const int* addTable[3] = {nullptr, nullptr, nullptr};
    int addTableSize[3] = {0, 0, 0};
    bool rgbOrder = false; // the display's masks run blue < green < red
};

// The kernels' view of locked surface memory (pitch in bytes). masks: the surface's red, green and blue
// masks; shifts and widths: the display's lowest bit and width of each channel; addTables: the display's
// saturating tables, red, green, blue (a missing or empty one is left out: additive kernels then draw
// nothing); rgbOrder: the display's masks run blue < green < red.
[[nodiscard]] SurfaceTarget MakeSurfaceTarget(void* pixels, int pitch, int width, int height, int bitsPerPixel,
                                              const std::uint32_t (&masks)[3], const int (&shifts)[3],
                                              const int (&widths)[3], const std::vector<int>* const (&addTables)[3],
                                              bool rgbOrder);
// The additive kernels' saturating table of an n-bit channel: entry i = min(i, 2^n - 1), 2^(n+1) - 1 entries.
[[nodiscard]] std::vector<int> SaturatingAddTable(int bits);

// A blit source in the display's pixel layout (the memory image's derived data).
struct SurfaceSource
{
    // NativeAlpha words: alpha in bits 24-31, the colour premultiplied below it in the display's layout.
    // One a pixel (width x height), or 256 palette entries when indices is set.
    const std::uint32_t* native = nullptr;
    const std::uint8_t* indices = nullptr; // palette indices, width x height, or null
    // Run lengths, one byte a pixel (RLAlpha for normal blits, RLAdditive for additive ones).
    const std::uint8_t* runs = nullptr;
    int width = 0;
    int height = 0;
    bool hasTrans = false; // some pixel has alpha 0 (the opaque copy skips those)
    // Null, or for normal blits each row's stretches of pixels not transparent (MemoryImage::AlphaStretches):
    // row y's are stretches[stretchRows[y]] up to stretches[stretchRows[y + 1]], [begin, end) pairs.
    const std::int32_t* stretchRows = nullptr;
    const std::int32_t* stretches = nullptr;

    [[nodiscard]] bool IsValid() const { return native != nullptr && width > 0 && height > 0; }
};

// ---- Fills and lines.

// Normal fill of the rectangle (alpha 255 stores the colour, 0 changes nothing, others blend).
bool SurfaceFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c);
// Each channel adds the colour scaled by its alpha, saturating through the display's tables.
bool SurfaceAdditiveFillRect(const SurfaceTarget& t, const Rect& rect, const Color& c);
// Bresenham line from (x1, y1) to (x2, y2); the minor axis never leaves the line's bounding box.
bool SurfaceDrawLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c);
bool SurfaceAdditiveDrawLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c);
// Anti-aliased line in 16.16 fixed point; 32 bits, RGB565 and RGB555 only.
bool SurfaceDrawLineAA(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& c);
// The coverage byte of (x, y) is map[(y - mapY) x mapPitch + (x - mapX)]; spans are cut to the surface and
// to the map's mapPitch x mapRows bytes.
bool SurfaceFillSpansWithCoverage(const SurfaceTarget& t, const Span* spans, int count, const Color& c,
                                  const std::uint8_t* map, int mapX, int mapY, int mapPitch, int mapRows);

// ---- Blits. Destination pixel (x + i, y + j) takes source pixel (src.x + i, src.y + j); a mirrored blit
// writes source column src.x + i to x + src.width - 1 - i. A source rectangle starting outside the source
// draws nothing; what reaches past the source or the surface is cut.

// Opaque copy of a source without partial alpha: the NativeAlpha words stored as they are (their low 16
// bits at 16 bits); with hasTrans, pixels of alpha 0 are left.
bool SurfaceCopyBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src);
// Blended runs (RLAlpha): transparent runs skipped, opaque runs copied, partial pixels blended over the
// destination; with a tint every visible pixel is tinted.
bool SurfaceBlendBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src, const Color& c,
                      bool mirror);
// Additive runs (RLAdditive): black runs skipped, the rest added channel by channel through the tables.
bool SurfaceAdditiveBlit(const SurfaceTarget& t, int x, int y, const SurfaceSource& s, const Rect& src, const Color& c,
                         bool mirror);
// Untinted blit straight from 0xAARRGGBB pixels (a volatile source), not premultiplied.
bool SurfaceDirectBlit(const SurfaceTarget& t, int x, int y, const PixelSource& s, const Rect& src);

// Bilinear rotated blit of pixels (palette or bits, not premultiplied) about (cx, cy) of src, drawn at
// (x, y) within the clip; mode 0 blends, 1 adds, others draw nothing.
bool SurfaceRotatedBlit(const SurfaceTarget& t, const PixelSource& s, float x, float y, const Rect& src,
                        const Rect& clip, const Color& c, int mode, double angle, float cx, float cy);
// Nearest stretch of src (fractional, from ClipStretchRects) onto the clipped destination rectangle;
// mirrored, each row is written from its right end leftwards. Mode 0 blends, 1 adds, others draw nothing.
bool SurfaceStretchBlit(const SurfaceTarget& t, const SurfaceSource& s, const Rect& dst, const DoubleRect& src,
                        const Color& c, int mode, bool mirror);

// The raster format code (0x888, 0x565, 0x555) the triangle rasterizer draws this surface with; 0 when it
// cannot draw into it.
[[nodiscard]] int SurfaceRasterFormat(const SurfaceTarget& t);

} // namespace Kest
