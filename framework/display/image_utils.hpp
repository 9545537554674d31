#pragma once
// Pixel operations on memory images: copy a region, cross-fade two regions, colourise, mirror, flip, rotate
// the hue, and RGB <-> HSL. Pixels are 0xAARRGGBB; arithmetic is 8-bit integer throughout, so results are
// exact and the same on every build (demo playback depends on that).
//
// Packed HSL: bits 0-7 hue (0..255 is the full circle: 0 red, 42 yellow, 85 green, 128 cyan, 170 blue,
// 213 magenta), bits 8-15 saturation, bits 16-23 lightness, bits 24-31 alpha.
//
// New images are surface images of the process's display (plain memory images while there is none). The
// in-place operations end with the image's change bookkeeping. Operations that need a memory image do
// nothing, or return null, for any other kind of image.

#include "framework/raster/value_types.hpp"

#include <cstdint>
#include <memory>

namespace Kest
{
class DDImage;
class Image;
} // namespace Kest

// The rectangle of the image drawn into a new image of the rectangle's size, with the source's cel layout.
// Null without an image.
[[nodiscard]] std::unique_ptr<Kest::DDImage> CopyImageRegion(Kest::Image* image, const Kest::Rect& rect);
// rectA of imageA blended towards the same-sized area at rectB of imageB: fraction 0 is A, 1 is B (values
// outside are taken as 0 or 1). Null unless both are memory images and both areas lie inside their images.
[[nodiscard]] std::unique_ptr<Kest::DDImage> CrossfadeImages(Kest::Image* imageA, const Kest::Rect& rectA,
                                                             Kest::Image* imageB, const Kest::Rect& rectB,
                                                             double fraction);
// Scales each channel by its factor (255 is about unchanged): (c * f) >> 8, or min(255, c * f / 255) when
// any factor is above 255. Works on the palette of a palette-form image.
void ColorizeImage(Kest::Image* image, const Kest::Color& color);
// The same into a new image of the same size (a palette-form source gives a palette-form copy).
[[nodiscard]] std::unique_ptr<Kest::DDImage> CreateColorizedImage(Kest::Image* image, const Kest::Color& color);
// Left-right, in place.
void MirrorImage(Kest::Image* image);
// Top-bottom, in place.
void FlipImage(Kest::Image* image);
// Turns every pixel's hue by shift (256 is a full turn; negative turns back); alpha stays.
void RotateImageHue(Kest::Image* image, int shift);

// Inputs are taken as 0..255. The result is opaque (alpha 255).
[[nodiscard]] std::uint32_t HSLToRGB(int h, int s, int l);
[[nodiscard]] std::uint32_t RGBToHSL(int r, int g, int b);
// count values; each keeps its own bits 24-31 (source and destination may be the same array).
void HSLToRGBArray(const std::uint32_t* source, std::uint32_t* destination, int count);
void RGBToHSLArray(const std::uint32_t* source, std::uint32_t* destination, int count);
