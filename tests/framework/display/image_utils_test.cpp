/*
 * Tests the image helpers: packed HSL conversion and its inverse, crossfades between two regions,
 * colorizing, mirroring, flipping, hue rotation and region copying. Each test builds small
 * MemoryImage objects from literal pixels with MakeImage and reads them back with PixelsOf. It
 * compares exact packed ARGB words, so integer rounding in the helpers shows. Several tests also
 * check that an in-place helper raises the image's change count, or that a copying helper leaves
 * its source as it was.
 */
#include "framework/display/dd_image.hpp"
#include "framework/display/image_utils.hpp"
#include "framework/graphics/memory_image.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using Kest::Color;
using Kest::MemoryImage;
using Kest::Rect;

namespace
{

// Pixels are row-major, and the vector must hold at least width * height words.
std::unique_ptr<MemoryImage> MakeImage(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetBits(pixels.data(), width, height, true);
    return image;
}

// The width is widened to size_t before multiplying. This lets a whole image be compared with one
// EXPECT_EQ.
std::vector<std::uint32_t> PixelsOf(MemoryImage& image)
{
    const std::uint32_t* bits = image.GetBits();
    return std::vector<std::uint32_t>(bits, bits + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
}

} // namespace

// Results pack as 0xAALLSSHH: alpha is always FF, lightness is in bits 16-23, saturation in 8-15
// and hue in 0-7, on a 256-step circle where each primary is 85 apart.
TEST(ImageUtils, RgbToHslPacksHueSaturationLightness)
{
    struct Case
    {
        int r, g, b;
        std::uint32_t hsl;
    };
    // Worked for orange 200,100,50: L = (200 + 50) / 2 = 125 (0x7D), saturation matches 150 * 256
    // / 250 = 153 (0x99), and hue is the H6 of 86 divided by 6 = 14 (0x0E).
    const Case cases[] = {
        {255, 0, 0, 0xFF7FFF00},     // pure red: H 0, S 255 (256 capped), L 127
        {0, 255, 0, 0xFF7FFF55},     // green: H 85
        {0, 0, 255, 0xFF7FFFAA},     // blue: H 170
        {255, 255, 0, 0xFF7FFF2A},   // yellow: H 42 (red wins the tie for the maximum)
        {0, 255, 255, 0xFF7FFF80},   // cyan: H 128
        {255, 0, 255, 0xFF7FFFD5},   // magenta: H 213
        {200, 100, 50, 0xFF7D990E},  // orange: H6 = (-100 * 256) / 150 + 256 truncates toward zero
        {255, 200, 200, 0xFFE3F700}, // light: q = 512 - M - m, and H 256 wraps to 0
        {0, 0, 0, 0xFF000000},       {128, 128, 128, 0xFF800000}, // grey: S 0, H 0
        {255, 255, 255, 0xFFFF0000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(RGBToHSL(c.r, c.g, c.b), c.hsl);
    }
}

TEST(ImageUtils, HslToRgbUsesIntegerSectors)
{
    struct Case
    {
        int h, s, l;
        std::uint32_t rgb;
    };
    // At s 255 and l 127 the top channel reaches only 254, so full primaries come back as 0xFE,
    // not 0xFF.
    const Case cases[] = {
        {0, 255, 127, 0xFFFE0000},   // q = (510 * 127) / 255 = 254
        {21, 255, 127, 0xFFFE7D00},  // rising green: trunc(126 * 254 / 255.0) = 125
        {85, 255, 127, 0xFF00FE00},  // sector 1 with f = 258: the falling red clamps at 0
        {170, 255, 127, 0xFF0002FE}, // sector 3: green falls from q by f (q - p) / 255
        {0, 255, 200, 0xFFFF9191},   // l >= 128: q = s + l - (s * l) / 255
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.l);
        EXPECT_EQ(HSLToRGB(c.h, c.s, c.l), c.rgb);
    }
}

TEST(ImageUtils, GreyRoundTripsUnchanged)
{
    // Steps of 17 land on both 0 and 255 (15 * 17).
    for (int v = 0; v < 256; v += 17)
    {
        SCOPED_TRACE(v);
        const std::uint32_t hsl = RGBToHSL(v, v, v);
        EXPECT_EQ(hsl & 0xFFFF, 0u);
        const auto l = static_cast<int>((hsl >> 16) & 0xFF);
        // Multiplying by 0x010101 copies v into red, green and blue.
        EXPECT_EQ(HSLToRGB(0, 0, l), 0xFF000000u | static_cast<std::uint32_t>(v * 0x010101));
    }
}

TEST(ImageUtils, ArrayConversionsKeepAlphaAndWorkInPlace)
{
    std::vector<std::uint32_t> values = {0x80FF0000, 0x00808080, 0x12C86432};
    // The same pointer is passed as source and destination, so the conversion runs in place; each
    // input's alpha byte (0x80, 0x00, 0x12) is carried over rather than forced to FF.
    RGBToHSLArray(values.data(), values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0x807FFF00, 0x00800000, 0x127D990E}));

    std::vector<std::uint32_t> back(values.size());
    HSLToRGBArray(values.data(), back.data(), static_cast<int>(values.size()));
    // Red does not return exact: S 255 and L 127 turn back into 0xFE.
    EXPECT_EQ(back[0], 0x80FE0000u);
    EXPECT_EQ(back[1], 0x00808080u);
    // Only the orange's alpha is checked; its colour need not survive the integer round trip.
    EXPECT_EQ(back[2] >> 24, 0x12u);
}

TEST(ImageUtils, CrossfadeBlendsRegions)
{
    // A: 3x2, B: 2x2; the regions are 2x1 at different places.
    auto a = MakeImage(3, 2, {0xFF000000, 0xFF102030, 0xFFFFFFFF, 0x00000000, 0xFF808080, 0x80FF0000});
    auto b = MakeImage(2, 2, {0xFFFFFFFF, 0x00000000, 0xFF204060, 0x80000000});
    const Rect rectA(1, 0, 2, 1);
    const Rect rectB(0, 1, 2, 1);
    struct Case
    {
        double fraction;
        std::vector<std::uint32_t> expected;
    };
    // Worked at 0.5 for the second pixel: alpha (255 * 128 + 128 * 128) >> 8 = 191 (0xBF), and
    // each colour (255 * 128 + 0) >> 8 = 127 (0x7F). Fractions outside 0..1 match the nearer end.
    const Case cases[] = {
        {0.0, {0xFF102030, 0xFFFFFFFF}},  // region A
        {1.0, {0xFF204060, 0x80000000}},  // region B
        {0.5, {0xFF183048, 0xBF7F7F7F}},  // (a * 128 + b * 128) >> 8 per channel
        {2.0, {0xFF204060, 0x80000000}},  // past 1 stays at B
        {-1.0, {0xFF102030, 0xFFFFFFFF}}, // below 0 stays at A
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fraction);
        // The output takes rectA's size, 2x1. The expected values stay the same across cases, so a
        // and b are only read.
        auto out = CrossfadeImages(a.get(), rectA, b.get(), rectB, c.fraction);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetWidth(), 2);
        EXPECT_EQ(out->GetHeight(), 1);
        EXPECT_EQ(PixelsOf(*out), c.expected);
    }
}

TEST(ImageUtils, CrossfadeRefusesAreasOutsideTheImages)
{
    auto a = MakeImage(2, 2, {1, 2, 3, 4});
    auto b = MakeImage(2, 2, {5, 6, 7, 8});
    Kest::Image plain;
    // This region ends at x = 3, past a's width of 2. Each of the calls below breaks one bound or
    // passes an unusable image.
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(1, 0, 2, 1), b.get(), Rect(0, 0, 1, 1), 0.5), nullptr);
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(-1, 0, 1, 1), b.get(), Rect(0, 0, 1, 1), 0.5), nullptr);
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(0, 0, 1, 1), b.get(), Rect(2, 0, 1, 1), 0.5), nullptr);
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(0, 0, -1, 1), b.get(), Rect(0, 0, 1, 1), 0.5), nullptr);
    // Rectangle B fits, but the area read (rectangle A's size) does not.
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(0, 0, 2, 2), b.get(), Rect(1, 1, 1, 1), 0.5), nullptr);
    // A plain Image is not a MemoryImage, so even an empty rectangle gives nullptr.
    EXPECT_EQ(CrossfadeImages(&plain, Rect(0, 0, 0, 0), b.get(), Rect(0, 0, 0, 0), 0.5), nullptr);
    EXPECT_EQ(CrossfadeImages(a.get(), Rect(0, 0, 0, 0), nullptr, Rect(0, 0, 0, 0), 0.5), nullptr);
}

TEST(ImageUtils, ColorizeScalesChannels)
{
    struct Case
    {
        const char* name;
        Color color;
        std::uint32_t expected;
    };
    // On 0xFFC86440 (A 255, R 200, G 100, B 64), factors up to 255 give c * f >> 8, for example
    // 200 * 255 >> 8 = 199 (0xC7). In the two cases with a factor above 255, every channel matches
    // c * f / 255 instead: 100 * 512 / 255 = 200, and the 255s leave the channels unchanged.
    const Case cases[] = {
        {"all 255 darken slightly", Color(255, 255, 255, 255), 0xFEC7633F},
        {"256 switches to division", Color(256, 255, 255, 255), 0xFFC86440},
        {"halving", Color(128, 128, 128, 128), 0x7F643220},
        {"large factor saturates", Color(255, 512, 255, 255), 0xFFC8C840},
        {"negative factor is zero", Color(-5, 255, 255, 255), 0xFE00633F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto image = MakeImage(1, 1, {0xFFC86440});
        const int changes = image->GetChangeCount();
        ColorizeImage(image.get(), c.color);
        EXPECT_EQ(PixelsOf(*image)[0], c.expected);
        // The in-place call must raise the change count.
        EXPECT_GT(image->GetChangeCount(), changes);

        auto source = MakeImage(1, 1, {0xFFC86440});
        auto copy = CreateColorizedImage(source.get(), c.color);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(PixelsOf(*copy)[0], c.expected);
        // CreateColorizedImage must leave its source as it was.
        EXPECT_EQ(PixelsOf(*source)[0], 0xFFC86440u);
    }
}

TEST(ImageUtils, ColorizeWorksOnThePaletteForm)
{
    auto image = MakeImage(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF});
    // The palette's first entry is asserted to be red, so the in-place result below can be checked
    // through it.
    ASSERT_TRUE(image->Palettize());
    const std::uint32_t red = image->GetPalette()[0];
    ASSERT_EQ(red, 0xFFFF0000u);

    auto copy = CreateColorizedImage(image.get(), Color(128, 128, 128, 255));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetPalette(), nullptr);
    // 255 * 128 >> 8 = 127 (0x7F), and the alpha factor of 255 gives 254 (0xFE). The copy also
    // keeps the palette form.
    EXPECT_EQ(PixelsOf(*copy), (std::vector<std::uint32_t>{0xFE7F0000, 0xFE007F00, 0xFE7F0000, 0xFE00007F}));

    ColorizeImage(image.get(), Color(128, 128, 128, 255));
    ASSERT_NE(image->GetPalette(), nullptr); // still in palette form
    EXPECT_EQ(image->GetPalette()[0], 0xFE7F0000u);
    // Colorizing through the palette must give the same pixels as the copy.
    EXPECT_EQ(PixelsOf(*image), PixelsOf(*copy));
}

TEST(ImageUtils, MirrorAndFlipSwapPixels)
{
    auto image = MakeImage(3, 2, {1, 2, 3, 4, 5, 6});
    const int changes = image->GetChangeCount();
    MirrorImage(image.get());
    EXPECT_EQ(PixelsOf(*image), (std::vector<std::uint32_t>{3, 2, 1, 6, 5, 4}));
    FlipImage(image.get());
    EXPECT_EQ(PixelsOf(*image), (std::vector<std::uint32_t>{6, 5, 4, 3, 2, 1}));
    // Each call adds exactly one change.
    EXPECT_EQ(image->GetChangeCount(), changes + 2);

    auto column = MakeImage(1, 3, {7, 8, 9});
    MirrorImage(column.get());
    EXPECT_EQ(PixelsOf(*column), (std::vector<std::uint32_t>{7, 8, 9}));
    FlipImage(column.get());
    EXPECT_EQ(PixelsOf(*column), (std::vector<std::uint32_t>{9, 8, 7}));

    Kest::Image plain; // not a memory image: nothing happens
    MirrorImage(&plain);
    FlipImage(&plain);
    // A null image is accepted as well.
    MirrorImage(nullptr);
}

TEST(ImageUtils, RotateHueTurnsAroundTheCircleAndKeepsAlpha)
{
    struct Case
    {
        int shift;
        std::uint32_t expected;
    };
    // Red with its saturation unlimited (256) turned to green: q = 254, the falling red clamps at 0.
    const Case cases[] = {
        {85, 0x8000FE00}, {85 + 256, 0x8000FE00}, {85 - 256, 0x8000FE00}, {0, 0x80FE0000}, // hue 256 wraps back to red
    };
    // Shifts of 85, 85 + 256 and 85 - 256 all give green, so the shift wraps on the 256-step
    // circle, negative shifts included. The grey pixel has no saturation and stays unchanged.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift);
        auto image = MakeImage(2, 1, {0x80FF0000, 0x40646464});
        RotateImageHue(image.get(), c.shift);
        EXPECT_EQ(PixelsOf(*image), (std::vector<std::uint32_t>{c.expected, 0x40646464}));
    }
}

TEST(ImageUtils, CopyImageRegionCopiesPixelsAndCels)
{
    auto source = MakeImage(4, 2,
                            {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, //
                             0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFF0000FF});
    // The cel grid set here must carry over to the copy.
    source->mNumCols = 2;
    source->mNumRows = 1;
    // Rect(1, 0, 2, 2) covers columns 1 and 2 of both rows; for example 0x80 becomes 128 * 255 /
    // 256 = 127 (0x7F).
    auto copy = CopyImageRegion(source.get(), Rect(1, 0, 2, 2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetHeight(), 2);
    // Drawn with normal blending onto the new, transparent image: opaque channels come out as c * 255 / 256.
    EXPECT_EQ(PixelsOf(*copy), (std::vector<std::uint32_t>{0xFF00FE00, 0xFFFE0000, 0xFF7F7F7F, 0xFF000000}));
    EXPECT_EQ(copy->mNumCols, 2);
    EXPECT_EQ(copy->mNumRows, 1);
    // A null source gives nullptr.
    EXPECT_EQ(CopyImageRegion(nullptr, Rect(0, 0, 1, 1)), nullptr);
}
