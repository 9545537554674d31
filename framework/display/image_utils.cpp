/*
 * Runs 32-bit pixel operations on memory images, reached through dynamic_cast, and packs and
 * unpacks HSL values. Each in-place operation ends with OnPixelsChanged, and each new image comes
 * back as a DDImage owned by the caller. ComputeHsl and ComputeRgb are the single integer
 * conversion pair. The public converters clamp or limit their inputs around this pair, and the hue
 * rotation feeds the unlimited values straight back. Colorizer holds one colour's four factors and
 * is applied to either a palette or full pixels.
 */
#include "framework/display/image_utils.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

using Kest::Color;
using Kest::DDImage;
using Kest::Image;
using Kest::MemoryImage;
using Kest::Rect;

namespace
{

// Integer HSL of one pixel; ComputeHsl can leave h and s at 256 when its limits are off.
struct Hsl
{
    int h = 0; // 0..256 before the wrap
    int s = 0; // 0..256 before the limit
    int l = 0;
};

// limitSaturation and wrapHue are off for the hue rotation, which feeds the raw values back.
Hsl ComputeHsl(int r, int g, int b, bool limitSaturation, bool wrapHue)
{
    Hsl out;
    const int maxC = std::max({r, g, b});
    const int minC = std::min({r, g, b});
    const int d = maxC - minC;
    out.l = (maxC + minC) / 2;
    if (d == 0)
        return out;

    // The divisor follows the lightness half, so saturation is d relative to the nearer end of the
    // range; on the upper half it stays above 0 because maxC + minC is below 512 whenever d > 0.
    const int q = out.l <= 128 ? maxC + minC : 512 - maxC - minC;
    out.s = (d * 256) / q;
    if (limitSaturation)
        out.s = std::min(out.s, 255);

    // h6 is six times the hue on the 0..256 scale. Pure red (255,0,0) takes the first branch:
    // 255*256/255 + 1280 = 1536, so h is 256, and the wrap makes it 0. Green (0,255,0) gives 512,
    // so h is 85.
    int h6;
    if (r == maxC)
        h6 = g == minC ? ((maxC - b) * 256) / d + 1280 : ((g - maxC) * 256) / d + 256;
    else if (g == maxC)
        h6 = b == minC ? ((maxC - r) * 256) / d + 256 : ((b - maxC) * 256) / d + 768;
    else
        h6 = r == minC ? ((maxC - g) * 256) / d + 768 : ((r - maxC) * 256) / d + 1280;
    out.h = h6 / 6;
    if (wrapHue && out.h == 256)
        out.h = 0;
    return out;
}

// 0x00RRGGBB of a hue 0..255, any saturation the rotation produces (up to 256) and a lightness 0..255.
std::uint32_t ComputeRgb(int h, int s, int l)
{
    // q and p are the largest and smallest channel of the result. The sector picks which channel
    // is q and which is p. The third channel rises or falls between them with the position f
    // inside the sector.
    const int q = l < 128 ? ((s + 255) * l) / 255 : s + l - (s * l) / 255;
    const int p = 2 * l - q;
    // For h = 85: 6*85 = 510, shifted right by 8 gives sector 1. f = 6*(85 - 42) = 258, so the
    // falling channel goes just below 0 and is held at 0 by the max.
    const int sector = (6 * h) >> 8;
    const int f = 6 * (h - (sector * 256) / 6);
    const double t = f * (q - p) / 255.0;
    const int rise = std::min(255, static_cast<int>(p + t));
    const int fall = std::max(0, static_cast<int>(q - t));

    int r = 0;
    int g = 0;
    int b = 0;
    switch (sector)
    {
    case 0:
        r = q, g = rise, b = p;
        break;
    case 1:
        r = fall, g = q, b = p;
        break;
    case 2:
        r = p, g = q, b = rise;
        break;
    case 3:
        r = p, g = fall, b = q;
        break;
    case 4:
        r = rise, g = p, b = q;
        break;
    default:
        r = q, g = p, b = fall;
        break;
    }
    // Clamped once more because p can be negative when s is 256.
    auto channel = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// The colourise transform of one pixel; factors are already non-negative.
struct Colorizer
{
    // Factors are stored in pixel byte order. divide switches every channel to the /255 form as
    // soon as any one factor exceeds 255.
    explicit Colorizer(const Color& color)
        : factors{std::max(color.mBlue, 0), std::max(color.mGreen, 0), std::max(color.mRed, 0),
                  std::max(color.mAlpha, 0)},
          divide(std::any_of(std::begin(factors), std::end(factors), [](int f) { return f > 255; }))
    {
    }

    std::uint32_t operator()(std::uint32_t pixel) const
    {
        std::uint32_t out = 0;
        for (int i = 0; i < 4; ++i) // blue, green, red, alpha: the byte order of the pixel
        {
            const auto c = static_cast<std::int64_t>((pixel >> (8 * i)) & 0xFF);
            // Without divide, factor 255 on c = 255 gives (255*255) >> 8 = 254. With divide,
            // factor 510 on c = 100 gives 100*510/255 = 200. The 64-bit product keeps large
            // factors from overflowing.
            const std::int64_t v = divide ? std::min<std::int64_t>(255, c * factors[i] / 255) : (c * factors[i]) >> 8;
            out |= static_cast<std::uint32_t>(std::min<std::int64_t>(v, 255)) << (8 * i);
        }
        return out;
    }

    int factors[4];
    bool divide;
};

// The memory image behind an image pointer and its pixels, or null.
MemoryImage* AsMemoryImage(Image* image)
{
    return dynamic_cast<MemoryImage*>(image);
}

bool RectInside(const Rect& rect, const Image& image)
{
    // The sums are taken in long long, so a large mX plus mWidth cannot wrap around and pass the
    // bounds test.
    return rect.mX >= 0 && rect.mY >= 0 && rect.mWidth >= 0 && rect.mHeight >= 0 &&
           static_cast<long long>(rect.mX) + rect.mWidth <= image.GetWidth() &&
           static_cast<long long>(rect.mY) + rect.mHeight <= image.GetHeight();
}

std::size_t PixelCount(const Image& image)
{
    // A negative dimension counts as 0, which gives 0 pixels rather than a huge size_t.
    return static_cast<std::size_t>(std::max(image.GetWidth(), 0)) *
           static_cast<std::size_t>(std::max(image.GetHeight(), 0));
}

} // namespace

std::unique_ptr<DDImage> CopyImageRegion(Image* image, const Rect& rect)
{
    if (image == nullptr)
        return nullptr;
    auto copy = std::make_unique<DDImage>();
    // The rectangle is not checked against the source; the parts outside the source are whatever
    // the new image held before drawing.
    copy->Create(rect.mWidth, rect.mHeight);
    {
        const std::unique_ptr<Kest::Graphics> g = copy->CreateGraphics();
        // Drawing at the negated origin puts the rectangle's top-left corner at (0,0) of the copy.
        // The graphics object ends with this block, before the cel layout is copied.
        g->DrawImage(image, -rect.mX, -rect.mY);
    }
    copy->CopyCelLayout(*image);
    return copy;
}

std::unique_ptr<DDImage> CrossfadeImages(Image* imageA, const Rect& rectA, Image* imageB, const Rect& rectB,
                                         double fraction)
{
    MemoryImage* a = AsMemoryImage(imageA);
    MemoryImage* b = AsMemoryImage(imageB);
    if (a == nullptr || b == nullptr || !RectInside(rectA, *a) || !RectInside(rectB, *b))
        return nullptr;
    // Pixels of B are read over rectangle A's size: that area, not only rectangle B, must lie inside B.
    const int w = rectA.mWidth;
    const int h = rectA.mHeight;
    if (!RectInside(Rect(rectB.mX, rectB.mY, w, h), *b))
        return nullptr;
    const std::uint32_t* bitsA = a->GetBits();
    const std::uint32_t* bitsB = b->GetBits();
    if (bitsA == nullptr || bitsB == nullptr)
        return nullptr;

    // Weights out of 256; a fraction outside 0..1 (or NaN) would push channels past a byte.
    int k = 0;
    // NaN fails both comparisons and so counts as 0. For fraction 0.5, k = 128 and j = 128.
    if (fraction >= 1.0)
        k = 256;
    else if (fraction > 0.0)
        k = static_cast<int>(fraction * 256);
    const int j = 256 - k;

    auto out = std::make_unique<DDImage>();
    out->Create(w, h);
    std::uint32_t* dest = out->GetBits();
    if (dest == nullptr)
        return nullptr;
    // Source rows are taken as exactly GetWidth() pixels apart, and output rows as w pixels apart.
    const int pitchA = a->GetWidth();
    const int pitchB = b->GetWidth();
    for (int y = 0; y < h; ++y)
    {
        const std::uint32_t* rowA = bitsA + static_cast<std::size_t>(rectA.mY + y) * pitchA + rectA.mX;
        const std::uint32_t* rowB = bitsB + static_cast<std::size_t>(rectB.mY + y) * pitchB + rectB.mX;
        std::uint32_t* rowD = dest + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
        {
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                const auto ca = static_cast<int>((rowA[x] >> shift) & 0xFF);
                const auto cb = static_cast<int>((rowB[x] >> shift) & 0xFF);
                // Alpha is blended like the colour channels. For ca = 200, cb = 100 and k = 64:
                // (200*192 + 100*64) >> 8 = 175. Because j + k = 256, the result stays within a
                // byte.
                pixel |= static_cast<std::uint32_t>((ca * j + cb * k) >> 8) << shift;
            }
            rowD[x] = pixel;
        }
    }
    out->OnPixelsChanged();
    return out;
}

void ColorizeImage(Image* image, const Color& color)
{
    MemoryImage* memory = AsMemoryImage(image);
    if (memory == nullptr)
        return;
    const Colorizer transform(color);
    if (memory->GetPalette() != nullptr)
    {
        // The palette is the image's own storage; it is read-only outside only so that nobody changes it
        // without the change bookkeeping that follows here.
        auto* palette = const_cast<std::uint32_t*>(memory->GetPalette());
        // All 256 palette entries are transformed, and the indices are left alone, so every pixel
        // that uses an entry changes with it.
        std::transform(palette, palette + 256, palette, transform);
    }
    else
    {
        std::uint32_t* bits = memory->GetBits();
        if (bits == nullptr)
            return;
        // Pixels are taken as packed rows with no padding, width times height of them.
        std::transform(bits, bits + PixelCount(*memory), bits, transform);
    }
    memory->OnPixelsChanged();
}

std::unique_ptr<DDImage> CreateColorizedImage(Image* image, const Color& color)
{
    MemoryImage* memory = AsMemoryImage(image);
    if (memory == nullptr)
        return nullptr;
    const Colorizer transform(color);
    const std::size_t count = PixelCount(*memory);
    std::vector<std::uint32_t> pixels(count);
    const std::uint32_t* palette = memory->GetPalette();
    const bool paletteForm = palette != nullptr;
    if (paletteForm)
    {
        // The colourised palette is expanded into full pixels through the source's indices, which
        // must hold count entries. The result is then turned back into palette form after SetBits.
        std::uint32_t newPalette[256];
        std::transform(palette, palette + 256, newPalette, transform);
        const std::uint8_t* indices = memory->GetPaletteIndices();
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] = newPalette[indices[i]];
    }
    else
    {
        const std::uint32_t* bits = memory->GetBits();
        if (bits == nullptr)
            return nullptr;
        std::transform(bits, bits + count, pixels.begin(), transform);
    }

    auto out = std::make_unique<DDImage>();
    // SetBits receives the pixels of the local vector.
    out->SetBits(pixels.data(), memory->GetWidth(), memory->GetHeight(), false);
    if (paletteForm)
        out->Palettize();
    out->OnPixelsChanged();
    return out;
}

void MirrorImage(Image* image)
{
    MemoryImage* memory = AsMemoryImage(image);
    if (memory == nullptr)
        return;
    std::uint32_t* bits = memory->GetBits();
    if (bits == nullptr)
        return;
    const int w = memory->GetWidth();
    for (int y = 0; y < memory->GetHeight(); ++y)
    {
        std::uint32_t* row = bits + static_cast<std::size_t>(y) * w;
        // Reversing each row in turn mirrors the whole image left to right; rows are width pixels
        // apart.
        std::reverse(row, row + w);
    }
    memory->OnPixelsChanged();
}

void FlipImage(Image* image)
{
    MemoryImage* memory = AsMemoryImage(image);
    if (memory == nullptr)
        return;
    std::uint32_t* bits = memory->GetBits();
    if (bits == nullptr)
        return;
    const auto w = static_cast<std::size_t>(memory->GetWidth());
    const int h = memory->GetHeight();
    // Row j swaps with row h-1-j. For h = 5, rows 0-4 and 1-3 swap and the middle row 2 stays.
    for (int j = 0; j < h / 2; ++j)
    {
        std::uint32_t* top = bits + static_cast<std::size_t>(j) * w;
        std::uint32_t* bottom = bits + static_cast<std::size_t>(h - 1 - j) * w;
        std::swap_ranges(top, top + w, bottom);
    }
    memory->OnPixelsChanged();
}

void RotateImageHue(Image* image, int shift)
{
    MemoryImage* memory = AsMemoryImage(image);
    if (memory == nullptr)
        return;
    std::uint32_t* bits = memory->GetBits();
    if (bits == nullptr)
        return;
    // The shift is brought into 0..255: -1 becomes 255 and 300 becomes 44.
    shift %= 256;
    if (shift < 0)
        shift += 256;
    const std::size_t count = PixelCount(*memory);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t pixel = bits[i];
        const Hsl hsl = ComputeHsl(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                                   static_cast<int>(pixel & 0xFF), false, false);
        // The raw hue is at most 256 and the shift at most 255, so one subtraction brings any sum
        // back into 0..255. For pure red with shift 0, the raw hue 256 becomes 0.
        int h = hsl.h + shift;
        if (h >= 256)
            h -= 256;
        // The unlimited saturation goes straight to ComputeRgb, which accepts up to 256. Only the
        // top byte of the old pixel survives.
        bits[i] = (pixel & 0xFF000000u) | ComputeRgb(h, hsl.s, hsl.l);
    }
    memory->OnPixelsChanged();
}

std::uint32_t HSLToRGB(int h, int s, int l)
{
    return 0xFF000000u | ComputeRgb(std::clamp(h, 0, 255), std::clamp(s, 0, 255), std::clamp(l, 0, 255));
}

std::uint32_t RGBToHSL(int r, int g, int b)
{
    const Hsl hsl = ComputeHsl(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), true, true);
    // The limits keep hue and saturation at or below 255, so the additions never carry into the
    // next field.
    return 0xFF000000u + static_cast<std::uint32_t>(hsl.l) * 65536u + static_cast<std::uint32_t>(hsl.s) * 256u +
           static_cast<std::uint32_t>(hsl.h);
}

void HSLToRGBArray(const std::uint32_t* source, std::uint32_t* destination, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t v = source[i];
        // Hue comes from the low byte, saturation from bits 8-15 and lightness from bits 16-23.
        // Each value is read before its slot is written, so in-place use works.
        destination[i] = (v & 0xFF000000u) | ComputeRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                                                        static_cast<int>((v >> 16) & 0xFF));
    }
}

void RGBToHSLArray(const std::uint32_t* source, std::uint32_t* destination, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t v = source[i];
        const Hsl hsl = ComputeHsl(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                                   static_cast<int>(v & 0xFF), true, true);
        // Packed with the same layout HSLToRGBArray reads.
        destination[i] = (v & 0xFF000000u) | static_cast<std::uint32_t>(hsl.l << 16 | hsl.s << 8 | hsl.h);
    }
}
