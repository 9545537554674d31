/*
 * Checks the software drawing of MemoryImage: fills, lines, coverage spans and every blit kind.
 * Some tests compare one pixel with a hand-worked value. Others compare every pixel of random run
 * sprites with the blend kernels. The rest check that two paths agree: raw pixels against an
 * image, palette form against bits, coverage against ink pixels. Images are built without an
 * application from pixel vectors through SetBits, which also computes their alpha flags, and
 * pixels are read back by row-major index. Random inputs come from fixed-seed mt19937 generators,
 * so each run draws the same sprites. Matrix and triangle blits are checked at the rasterizer
 * boundary through a recording strip drawer that a scope-bound StripRecorder installs, and also
 * through the real rasterizer after TriRasterInitTable.
 */
#include "engine/matrix.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/memory_image.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Kest::Color;
using Kest::MemoryImage;
using Kest::Rect;

// Formats v as eight upper-case hex digits, zero-padded, for failure messages; 0xFF00 prints as
// "0000FF00". The 16-byte buffer holds the eight digits and the terminator with room to spare.
std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// An image without an application, its pixels set and its alpha flags computed from them.
std::unique_ptr<MemoryImage> MakeImage(int w, int h, const std::vector<std::uint32_t>& pixels)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetBits(pixels.data(), w, h, true);
    return image;
}

// A uniform w x h image. It goes through the vector overload, so its alpha flags are computed from
// the fill value like any other image's.
std::unique_ptr<MemoryImage> MakeImage(int w, int h, std::uint32_t fill)
{
    return MakeImage(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), fill));
}

// Indexes the bits row-major with the width as the row stride, so it assumes rows follow one
// another with no padding; x and y are not checked against the image size.
std::uint32_t PixelOf(MemoryImage& image, int x, int y)
{
    return image.GetBits()[y * image.GetWidth() + x];
}

// Opaque white, used throughout as the untinted colour.
const Color kWhite(255, 255, 255, 255);
// A clip rectangle far larger than any image in these tests, passed wherever a call needs a clip
// that should not cut anything.
const Rect kEverything(-1000, -1000, 100000, 100000);

// Draws on a 1 x 1 destination of pixel d from a 1 x 1 source of pixel s and gives the result.
std::uint32_t OnePixel(std::uint32_t d, std::uint32_t s, const std::function<void(MemoryImage&, MemoryImage&)>& draw)
{
    auto dst = MakeImage(1, 1, d);
    auto src = MakeImage(1, 1, s);
    draw(*dst, *src);
    return PixelOf(*dst, 0, 0);
}

// A 2 x 1 destination: the probed pixel d beside a pixel of alpha 128, so the image has partial alpha.
std::uint32_t OnePixelOnTranslucentImage(std::uint32_t d, std::uint32_t s,
                                         const std::function<void(MemoryImage&, MemoryImage&)>& draw)
{
    // The second pixel is drawn over by none of the callers, whose rectangles cover only (0, 0).
    // It exists only so that the alpha flags computed from the pixels report partial alpha for the
    // destination.
    auto dst = MakeImage(2, 1, std::vector<std::uint32_t>{d, 0x80000000u});
    auto src = MakeImage(1, 1, s);
    draw(*dst, *src);
    return PixelOf(*dst, 0, 0);
}

// Additive blit of pixel s from a 2 x 1 source whose other pixel decides whether it has partial alpha.
std::uint32_t AdditiveOf(std::uint32_t d, std::uint32_t s, std::uint32_t neighbour, const Color& c)
{
    auto dst = MakeImage(1, 1, d);
    auto src = MakeImage(2, 1, std::vector<std::uint32_t>{s, neighbour});
    // The source rectangle covers only (0, 0), so the neighbour never adds to the result. It can
    // change the outcome only through the source's alpha flags, which decide whether the
    // partial-alpha formula applies.
    dst->BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), c, 1);
    return PixelOf(*dst, 0, 0);
}

// Each case draws on tiny images and compares one pixel with a hand-worked ARGB value. The case
// name states the formula or path being exercised, and SCOPED_TRACE attaches that name to any
// failure.
TEST(MemoryImageDraw, WorkedBlendCases)
{
    // A named case: run builds its own images, draws, and returns the probed pixel, and expected
    // is the whole ARGB word it must equal.
    struct Case
    {
        const char* name;
        std::function<std::uint32_t()> run;
        std::uint32_t expected;
    };
    // The factories below return draw callbacks bound to a colour and, where relevant, a mode, so
    // a case only chooses the pixel pair and the callback. The fill, line and coverage callbacks
    // ignore the source image.
    auto fill = [](const Color& c)
    { return [c](MemoryImage& dst, MemoryImage&) { dst.FillRect(Rect(0, 0, 1, 1), c, 0); }; };
    auto blit = [](const Color& c, int mode)
    { return [c, mode](MemoryImage& dst, MemoryImage& src) { dst.BlitImage(&src, 0, 0, Rect(0, 0, 1, 1), c, mode); }; };
    // The segment from (0, 0) to (0.5, 0.7) stays inside pixel (0, 0) and is diagonal, so these
    // cases reach the general line path rather than the straight-line fill tested further down.
    auto line = [](const Color& c, int mode)
    { return [c, mode](MemoryImage& dst, MemoryImage&) { dst.DrawLine(0, 0, 0.5, 0.7, c, mode); }; };
    // Coverage k is applied to the single pixel (0, 0) through one span. By the formula in the
    // heading below, k = 127 at alpha 200 gives a weight of 200 x 128 / 256 = 100, and k = 255 at
    // alpha 255 gives 255 x 256 / 256 = 255.
    auto coverage = [](std::uint8_t k, const Color& c)
    {
        return [k, c](MemoryImage& dst, MemoryImage&)
        {
            const Kest::Span span{0, 0, 1};
            dst.FillSpansWithCoverage(&span, 1, c, 0, &k, 0, 0, 1, 1);
        };
    };
    // Both rectangles are 1 x 1, so no scaling takes place; the flag alone chooses between
    // nearest-pixel and smoothed sampling.
    auto stretch = [](const Color& c, bool nearest)
    {
        return [c, nearest](MemoryImage& dst, MemoryImage& src)
        { dst.BlitImageStretched(&src, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), kEverything, c, 0, nearest); };
    };
    // Each case needs fresh images, so every run lambda builds its own through OnePixel or its
    // variants; no state carries from one case to the next.
    const Case cases[] = {
        // Fills: over, blue split.
        {"fill (255, 0, 0, 128) onto an opaque pixel: f = 128",
         [&] { return OnePixel(0xFF204060u, 0, fill(Color(255, 0, 0, 128))); }, 0xFF8F2030u},
        {"fill alpha 128 onto a transparent pixel: A = 128, f = 255",
         [&] { return OnePixel(0x00000000u, 0, fill(Color(200, 100, 50, 128))); }, 0x80C76331u},
        {"the same onto transparent white: red and green (255 c + d) / 256, blue split",
         [&] { return OnePixel(0x00FFFFFFu, 0, fill(Color(200, 100, 50, 128))); }, 0x80C86431u},
        {"opaque fill stores the colour", [&] { return OnePixel(0x12345678u, 0, fill(Color(1, 2, 3, 255))); },
         0xFF010203u},
        {"fill of alpha 0 changes nothing", [&] { return OnePixel(0x12345678u, 0, fill(Color(1, 2, 3, 0))); },
         0x12345678u},
        // Lines.
        {"white opaque normal line writes 254", [&] { return OnePixel(0x00000000u, 0, line(kWhite, 0)); }, 0xFFFEFEFEu},
        {"translucent normal line", [&] { return OnePixel(0xFF204080u, 0, line(Color(200, 100, 0, 128), 0)); },
         0xFF745240u},
        {"additive line saturates, alpha 255",
         [&] { return OnePixel(0x10F00010u, 0, line(Color(100, 200, 50, 128), 1)); }, 0xFFFF6429u},
        {"diagonal line of mode 2 draws nothing", [&] { return OnePixel(0x12345678u, 0, line(kWhite, 2)); },
         0x12345678u},
        // Normal blits.
        {"opaque destination, partial source: onto-opaque formula",
         [&] { return OnePixel(0xFF204060u, 0x80FF8040u, blit(kWhite, 0)); }, 0xFF8F6050u},
        {"opaque destination, opaque source pixel is copied",
         [&] { return OnePixel(0xFF204060u, 0xFF112233u, blit(kWhite, 0)); }, 0xFF112233u},
        {"destination with alpha: an opaque source pixel is blended (f = 255)",
         [&] { return OnePixelOnTranslucentImage(0xFF204060u, 0xFF112233u, blit(kWhite, 0)); }, 0xFF112232u},
        {"destination flags as they stand: a cleared pixel of an image scanned opaque takes the run path",
         [&]
         {
             return OnePixel(0xFF204060u, 0xFF112233u,
                             [](MemoryImage& dst, MemoryImage& src)
                             {
                                 // MakeImage scanned the pixel as opaque, and ClearRect runs after
                                 // that scan. The blit then still takes the opaque-destination run
                                 // path, and the opaque source pixel is copied whole instead of
                                 // being blended with the cleared pixel.
                                 dst.ClearRect(Rect(0, 0, 1, 1));
                                 dst.BlitImage(&src, 0, 0, Rect(0, 0, 1, 1), kWhite, 0);
                             });
         },
         0xFF112233u},
        {"transparent source pixel leaves the destination",
         [&] { return OnePixelOnTranslucentImage(0x7F204060u, 0x00FFFFFFu, blit(kWhite, 0)); }, 0x7F204060u},
        {"grey tint (128, 128, 128)",
         [&] { return OnePixel(0xFF000000u, 0xFFC86432u, blit(Color(128, 128, 128, 255), 0)); }, 0xFF633118u},
        {"colour tint (255, 0, 128, 128)",
         [&] { return OnePixel(0xFF204060u, 0xFFC86432u, blit(Color(255, 0, 128, 128), 0)); }, 0xFF73203Cu},
        {"tint of alpha 0 draws nothing",
         [&] { return OnePixel(0xFF204060u, 0xFFC86432u, blit(Color(255, 0, 128, 0), 0)); }, 0xFF204060u},
        {"BlitImage with mode 2 draws nothing", [&] { return OnePixel(0xFF204060u, 0xFFC86432u, blit(kWhite, 2)); },
         0xFF204060u},
        // Additive blits: alpha unchanged, channels saturate.
        {"additive, no partial alpha: a transparent pixel still adds its colour",
         [&] { return AdditiveOf(0xFF0A0A0Au, 0x00102030u, 0xFF000000u, kWhite); }, 0xFF1A2A3Au},
        {"additive with partial alpha: s x sA / 256",
         [&] { return AdditiveOf(0x40F0F0F0u, 0x80402010u, 0xFF000000u, kWhite); }, 0x40FFFFF8u},
        {"additive tinted with partial alpha",
         [&] { return AdditiveOf(0xFF010203u, 0x80C86432u, 0xFF000000u, Color(255, 128, 64, 200)); }, 0xFF4F1507u},
        {"additive tinted, no partial alpha",
         [&] { return AdditiveOf(0xFF010203u, 0xFFC86432u, 0x00000000u, Color(255, 128, 64, 200)); }, 0xFF9D290Cu},
        // Coverage spans: a = cA x (k + 1) / 256, over single.
        {"coverage 255 at alpha 255 gives weight 255", [&] { return OnePixel(0xFF000000u, 0, coverage(255, kWhite)); },
         0xFFFEFEFEu},
        {"coverage 0 leaves the pixel", [&] { return OnePixel(0xFF123456u, 0, coverage(0, kWhite)); }, 0xFF123456u},
        {"coverage 127 at alpha 200",
         [&] { return OnePixel(0xFF000000u, 0, coverage(127, Color(255, 255, 255, 200))); }, 0xFF636363u},
        {"anti-aliased line start at full coverage, alpha 128",
         [&]
         {
             return OnePixel(0xFF000000u, 0,
                             [](MemoryImage& dst, MemoryImage&)
                             { dst.DrawLineAA(0, 0, 3, 1.5, Color(255, 255, 255, 128), 0); });
         },
         0xFF7F7F7Fu},
        // Stretches.
        {"smooth stretch blends the filtered sample by its alpha",
         [&] { return OnePixel(0xFF204060u, 0x80C86432u, stretch(Color(1, 2, 3, 4), false)); }, 0xFF745249u},
        {"nearest stretch blends untinted (over, blue split)",
         [&] { return OnePixel(0xFF204060u, 0x80FF8040u, stretch(kWhite, true)); }, 0xFF8F6050u},
        {"nearest stretch with a tint draws nothing",
         [&] { return OnePixel(0xFF204060u, 0x80FF8040u, stretch(Color(255, 255, 255, 254), true)); }, 0xFF204060u},
        // Rotated.
        {"float position blends four source pixels",
         [&]
         {
             // The lower-right 2 x 2 block of the 3 x 3 picture (pixels 4, 5, 7 and 8) is red,
             // green, blue and grey, each channel at 200, and the rest is opaque black. Drawn half
             // a pixel right and down, destination pixel (2, 2) falls between those four source
             // pixels, and the expected result has the same value in all three channels.
             std::vector<std::uint32_t> picture(9, 0xFF000000u);
             picture[4] = 0xFFC80000u;
             picture[5] = 0xFF00C800u;
             picture[7] = 0xFF0000C8u;
             picture[8] = 0xFFC8C8C8u;
             auto src = MakeImage(3, 3, picture);
             auto dst = MakeImage(4, 4, 0xFF000000u);
             dst->BlitImageFloat(src.get(), 0.5f, 0.5f, Rect(0, 0, 3, 3), kEverything, kWhite, 0);
             return PixelOf(*dst, 2, 2);
         },
         0xFF626262u},
    };
    // EXPECT_EQ does not abort, so one failing case still lets the remaining cases run and report.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint32_t got = c.run();
        EXPECT_EQ(got, c.expected) << Hex(got) << " instead of " << Hex(c.expected);
    }
}

// w x h pixels in runs of transparent, opaque and partial pixels of 1 to maxRun pixels.
std::vector<std::uint32_t> RunSprite(std::mt19937& rng, int w, int h, std::uint32_t maxRun)
{
    std::vector<std::uint32_t> sprite;
    while (sprite.size() < static_cast<std::size_t>(w * h))
    {
        // Each run picks a kind (0 transparent, 1 opaque, 2 partial with alpha 1 to 254) and a
        // length from 1 to maxRun. The colour bits are random in every kind, so transparent pixels
        // still carry colour that a formula could wrongly use.
        const std::uint32_t kind = rng() % 3;
        const std::uint32_t length = 1 + rng() % maxRun;
        for (std::uint32_t k = 0; k < length; ++k)
        {
            const std::uint32_t alpha = kind == 0 ? 0u : kind == 1 ? 255u : 1 + rng() % 254;
            sprite.push_back(alpha << 24 | (rng() & 0xFFFFFFu));
        }
    }
    // The last run usually overshoots w x h, so the vector is cut back and that run ends early.
    sprite.resize(static_cast<std::size_t>(w * h));
    return sprite;
}

// Runs of transparent, opaque and partial pixels of every length (so whole runs, vector bodies and tails
// all occur), blitted additively untinted and tinted at an offset: each pixel as the one-pixel formula has it.
TEST(MemoryImageDraw, AdditiveBlitOfRunsGivesTheBitsOfTheFormula)
{
    // The fixed seed keeps the sprite and background identical from run to run.
    std::mt19937 rng(3);
    const int w = 61, h = 7;
    const std::vector<std::uint32_t> sprite = RunSprite(rng, w, h, 13);
    // The destination is four columns and two rows larger than the sprite. The blit covers columns
    // 3 to w + 1 and rows 1 to h, so columns 0 to 2, columns w + 2 and w + 3, and rows 0 and h + 1
    // must keep their background.
    std::vector<std::uint32_t> background(static_cast<std::size_t>((w + 4) * (h + 2)));
    for (std::uint32_t& p : background)
        p = rng();
    // White selects the untinted additive path and the second colour the tinted one; each gets
    // fresh images so the first blit cannot affect the second.
    for (const Color& c : {kWhite, Color(200, 90, 255, 180)})
    {
        auto src = MakeImage(w, h, sprite);
        auto dst = MakeImage(w + 4, h + 2, background);
        // The reference below passes true for the source's partial alpha, so it matches only if
        // the source really reports alpha. The partial-alpha runs make sure it does.
        ASSERT_TRUE(src->HasAlpha());
        dst->BlitImage(src.get(), 3, 1, Rect(1, 0, w - 1, h), c, 1);
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 4; ++x)
            {
                const std::uint32_t d = background[static_cast<std::size_t>(y * (w + 4) + x)];
                // Maps destination (x, y) back to source (i, j). Source column 1 lands on
                // destination column 3, so i = x - 2: x = 3 gives i = 1, and x = w + 1 gives i = w
                // - 1, the last column of the rectangle.
                const int i = x - 3 + 1, j = y - 1;
                const bool inside = x >= 3 && i < w && j >= 0 && j < h;
                const std::uint32_t want =
                    inside ? Kest::BlendAdditive(d, sprite[static_cast<std::size_t>(j * w + i)], true, c) : d;
                ASSERT_EQ(PixelOf(*dst, x, y), want) << x << "," << y << " colour " << Hex(c.ToInt());
            }
    }
}

// The additive shares an image keeps for its untinted additive blits follow its pixels: after a change the
// next blit adds the new pixels' shares, and a copy of the image adds its own.
TEST(MemoryImageDraw, AdditiveSharesFollowTheSourcesPixels)
{
    std::mt19937 rng(9);
    const int w = 300, h = 4;
    std::vector<std::uint32_t> first = RunSprite(rng, w, h, 13);
    // Runs up to the full width of 300 make the second pattern differ from the first in run
    // structure as well as in colour.
    std::vector<std::uint32_t> second = RunSprite(rng, w, h, 300);
    std::vector<std::uint32_t> background(static_cast<std::size_t>(w * h));
    for (std::uint32_t& p : background)
        p = rng();
    // One source image serves all three checks, so whatever it keeps for untinted additive blits
    // after the first check is still present when the pixels change.
    auto src = MakeImage(w, h, first);
    auto check = [&](MemoryImage& source, const std::vector<std::uint32_t>& pixels, const char* what)
    {
        SCOPED_TRACE(what);
        // Each check blits the whole source untinted at (0, 0) onto a fresh copy of the
        // background. Every pixel must equal the additive kernel with the partial-alpha flag set.
        auto dst = MakeImage(w, h, background);
        dst->BlitImage(&source, 0, 0, Rect(0, 0, w, h), kWhite, 1);
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(dst->GetBits()[i], Kest::BlendAdditive(background[static_cast<std::size_t>(i)],
                                                             pixels[static_cast<std::size_t>(i)], true, kWhite))
                << "pixel " << i;
    };
    check(*src, first, "first pixels");
    second[5] = 0x80FFFFFFu; // keeps partial alpha in the image
    // The write goes straight into the image's bits and bypasses its setters. OnPixelsChanged is
    // the call that tells the image its pixels moved, and the next check holds only if the blit
    // then adds the new pixels.
    std::copy(second.begin(), second.end(), src->GetBits());
    src->OnPixelsChanged();
    check(*src, second, "changed pixels");
    // The copy constructor must leave the copy adding its own pixels' shares, matching the changed
    // pixels of src.
    MemoryImage copy(*src);
    check(copy, second, "copy");
}

// Tinted blits onto an opaque image go by the source's alpha runs: runs of every length, some past the
// 255 a run length holds, at an offset, each pixel as the one-pixel formula has it (grey and coloured tints).
TEST(MemoryImageDraw, TintedBlitOfRunsOntoAnOpaqueImageGivesTheBitsOfTheFormula)
{
    std::mt19937 rng(5);
    const int w = 300, h = 9;
    std::vector<std::uint32_t> sprite = RunSprite(rng, w, h, 13);
    // Row 2 opaque and row 5 transparent from end to end, longer than one run length.
    std::fill_n(sprite.begin() + 2 * w, w, 0xFF8040C0u);
    std::fill_n(sprite.begin() + 5 * w, w, 0x00FFFFFFu);
    std::vector<std::uint32_t> background(static_cast<std::size_t>((w + 4) * (h + 2)));
    for (std::uint32_t& p : background)
        p = rng() | 0xFF000000u;
    // The three tints are one coloured colour, one grey at full alpha and white at half alpha. The
    // last two count as grey, since all three channels are equal.
    for (const Color& c : {Color(200, 90, 255, 180), Color(128, 128, 128, 255), Color(255, 255, 255, 128)})
    {
        // Grey tints are checked against the grey kernel and coloured tints against the general
        // one, so each kernel is the reference for its own case.
        const bool grey = c.mRed == c.mGreen && c.mGreen == c.mBlue;
        auto src = MakeImage(w, h, sprite);
        auto dst = MakeImage(w + 4, h + 2, background);
        dst->BlitImage(src.get(), 3, 1, Rect(1, 0, w - 1, h), c, 0);
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 4; ++x)
            {
                const std::uint32_t d = background[static_cast<std::size_t>(y * (w + 4) + x)];
                const int i = x - 3 + 1, j = y - 1;
                const bool inside = x >= 3 && i < w && j >= 0 && j < h;
                // Outside the rectangle s stays 0 and is never used, because want is then the
                // background pixel.
                const std::uint32_t s = inside ? sprite[static_cast<std::size_t>(j * w + i)] : 0;
                const std::uint32_t want = !inside ? d
                                           : grey  ? Kest::BlendTintedGrey(d, s, c)
                                                   : Kest::BlendTinted(d, s, c);
                ASSERT_EQ(PixelOf(*dst, x, y), want) << x << "," << y << " colour " << Hex(c.ToInt());
            }
    }
}

// Pixels of no image draw as an image holding them would: every mode, untinted and tinted, onto an opaque
// destination (the run path) and a translucent one, from a partial-alpha source and an opaque-or-clear one.
TEST(MemoryImageDraw, BlitPixelsDrawsAsBlitImage)
{
    // The loops cover 2 x 2 x 3 x 3 = 36 combinations, all drawing from one generator, so each
    // gets different pixels.
    std::mt19937 rng(8);
    const int w = 23, h = 5;
    for (const bool soft : {true, false})
        for (const bool opaqueDestination : {true, false})
            for (int mode : {0, 1, 2})
                for (const Color& c : {kWhite, Color(128, 128, 128, 200), Color(200, 90, 255, 180)})
                {
                    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
                    for (std::uint32_t& p : pixels)
                    {
                        const std::uint32_t pick = rng() % 3;
                        // With soft false, alpha is only 0 or 255, so the source scans as
                        // opaque-or-clear rather than partial.
                        const std::uint32_t alpha = pick == 0 ? 0u : pick == 1 || !soft ? 255u : 1 + rng() % 254;
                        p = alpha << 24 | (rng() & 0xFFFFFFu);
                    }
                    std::vector<std::uint32_t> background(static_cast<std::size_t>((w + 6) * (h + 4)));
                    for (std::uint32_t& p : background)
                        p = opaqueDestination ? (rng() | 0xFF000000u) : rng();
                    auto byImage = MakeImage(w + 6, h + 4, background);
                    auto byPixels = MakeImage(w + 6, h + 4, background);
                    auto source = MakeImage(w, h, pixels);
                    // The reference blit from the image and the BlitPixels call below use the same
                    // position (4, 3) and source rectangle (1, 0, w - 1, h). Every pixel, inside
                    // or outside, must then match.
                    byImage->BlitImage(source.get(), 4, 3, Rect(1, 0, w - 1, h), c, mode);
                    Kest::PixelSource view;
                    view.bits = pixels.data();
                    // The view describes the raw vector with the pitch equal to the width, that
                    // is, rows packed end to end.
                    view.width = view.pitch = w;
                    view.height = h;
                    // It passes the source image's own alpha flag, so both paths see the same
                    // source properties.
                    byPixels->BlitPixels(view, 4, 3, Rect(1, 0, w - 1, h), c, mode, source->HasAlpha());
                    for (int i = 0; i < (w + 6) * (h + 4); ++i)
                        ASSERT_EQ(byPixels->GetBits()[i], byImage->GetBits()[i])
                            << "pixel " << i << " mode " << mode << " colour " << Hex(c.ToInt()) << " soft " << soft
                            << " opaque destination " << opaqueDestination;
                }
}

// Coverage drawn straight into the image lands as BlitPixels of its ink pixels; where it cannot (a tint, a
// mode other than normal, a translucent image) it refuses and leaves the image alone. The box reaches past
// the image's corner.
TEST(MemoryImageDraw, BlitCoverageDrawsAsBlitPixelsOfItsInk)
{
    std::mt19937 rng(12);
    const int w = 19, h = 6;
    const std::uint32_t rgb = 0x40C0E0u;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(w * h));
    std::vector<std::uint32_t> ink(coverage.size());
    for (std::size_t i = 0; i < coverage.size(); ++i)
    {
        const std::uint32_t pick = rng() % 3;
        // Coverage is 0, 255 or a random byte, each about a third of the time, so empty, full and
        // partial pixels all occur.
        coverage[i] = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : rng());
        // Ink is the colour rgb with the coverage as alpha, and an all-zero pixel wherever
        // coverage is 0; it is the pixel form that BlitCoverage is expected to draw.
        ink[i] = coverage[i] ? static_cast<std::uint32_t>(coverage[i]) << 24 | rgb : 0u;
    }
    Kest::PixelSource view;
    view.bits = ink.data();
    view.width = view.pitch = w;
    view.height = h;
    struct Case
    {
        const char* name;
        bool opaqueImage;
        Color color;
        int mode;
        // direct is the expected return of BlitCoverage: true where it draws itself, false where
        // it must refuse and leave the image unchanged.
        bool direct;
    };
    const Case cases[] = {
        {"untinted onto an opaque image", true, kWhite, 0, true},
        {"tinted", true, Color(255, 255, 255, 254), 0, false},
        {"additive", true, kWhite, 1, false},
        {"onto a translucent image", false, kWhite, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The 16 x 10 destination holds 160 pixels. The 19 x 6 box placed at (3, 5) reaches column
        // 21 and row 10, past both the right and bottom edges.
        std::vector<std::uint32_t> background(16 * 10);
        for (std::uint32_t& p : background)
            p = c.opaqueImage ? (rng() | 0xFF000000u) : rng();
        auto byCoverage = MakeImage(16, 10, background);
        auto byPixels = MakeImage(16, 10, background);
        // Only an untinted normal draw onto an opaque image returns true. A tint, an additive mode
        // or a translucent image returns false.
        ASSERT_EQ(byCoverage->BlitCoverage(coverage.data(), w, 3, 5, w, h, rgb, c.color, c.mode), c.direct);
        if (!c.direct)
        {
            EXPECT_EQ(std::vector<std::uint32_t>(byCoverage->GetBits(), byCoverage->GetBits() + 160), background);
            continue;
        }
        // The reference draws the ink pixels at the same place with the source flagged as having
        // alpha, clipped to the whole box.
        byPixels->BlitPixels(view, 3, 5, Rect(0, 0, w, h), c.color, c.mode, true);
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(byCoverage->GetBits()[i], byPixels->GetBits()[i]) << "pixel " << i;
    }
}

// Horizontal and vertical lines, plain or anti-aliased, must come out as rectangle fills blended
// over. The one anti-aliased diagonal, drawn additively, must leave the image untouched.
TEST(MemoryImageDraw, StraightLinesAreRectangleFills)
{
    using Pixels = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* name;
        bool antiAliased;
        double x1, y1, x2, y2;
        int mode;
        Pixels lit;
    };
    // For example, the horizontal line from x 2.7 to 0.3 at y 1.2 lights row 1 at columns 0 to 2.
    // The vertical line at x 3.1 from y 2.9 to 0.5 lights column 3 at rows 0 to 2.
    const Case cases[] = {
        {"horizontal, ends in any order", false, 2.7, 1.2, 0.3, 1.2, 0, {{0, 1}, {1, 1}, {2, 1}}},
        {"vertical", false, 3.1, 2.9, 3.1, 0.5, 0, {{3, 0}, {3, 1}, {3, 2}}},
        {"horizontal in additive mode is still a fill", false, 1, 3, 2, 3, 1, {{1, 3}, {2, 3}}},
        {"horizontal in mode 2 is still a fill", false, 1, 3, 2, 3, 2, {{1, 3}, {2, 3}}},
        {"anti-aliased horizontal", true, 0, 0, 1.5, 0, 1, {{0, 0}, {1, 0}}},
        {"anti-aliased diagonal in additive mode draws nothing", true, 0, 0, 3, 2, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from an opaque black 4 x 4 image, so any changed pixel counts as lit.
        auto image = MakeImage(4, 4, 0xFF000000u);
        const Color colour(255, 255, 255, 200);
        if (c.antiAliased)
            image->DrawLineAA(c.x1, c.y1, c.x2, c.y2, colour, c.mode);
        else
            image->DrawLine(c.x1, c.y1, c.x2, c.y2, colour, c.mode);
        Pixels lit;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (PixelOf(*image, x, y) != 0xFF000000u)
                {
                    lit.emplace_back(x, y);
                    // The over blend of the fill, never an additive sum.
                    EXPECT_EQ(PixelOf(*image, x, y), Kest::BlendOverBlueSplit(0xFF000000u, 0xFFFFFFFFu, 200));
                }
        // The scan goes row by row, y outer and x inner, so the expected pixels are listed in that
        // order.
        EXPECT_EQ(lit, c.lit);
    }
}

// A fixed pattern: alpha 0 where (x + y) % 4 == 0, opaque where x * y % 3 == 0, otherwise 40 +
// 30y. Row 0 is never partial because x * 0 is 0, so for 6 x 5 the partial alphas run from 70 to
// 160. Red grows by 0x1F per column, reaching 0x9B at x = 5, green by 0x23 per row, and blue is
// (7x + 13y) % 256.
std::vector<std::uint32_t> Sprite(int w, int h)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t alpha = (x + y) % 4 == 0   ? 0u
                                        : (x * y) % 3 == 0 ? 255u
                                                           : 40u + 30u * static_cast<std::uint32_t>(y);
            pixels.push_back((alpha << 24) | (static_cast<std::uint32_t>(x) * 0x1F0000u) |
                             (static_cast<std::uint32_t>(y) * 0x2300u) |
                             static_cast<std::uint32_t>((x * 7 + y * 13) % 256));
        }
    return pixels;
}

TEST(MemoryImageDraw, PaletteFormSourceDrawsLikeItsBits)
{
    const std::vector<std::uint32_t> sprite = Sprite(6, 5);
    auto bitsSource = MakeImage(6, 5, sprite);
    auto paletteSource = MakeImage(6, 5, sprite);
    // Palettize must succeed and drop the bits, so the draws below read the source through its
    // palette form.
    ASSERT_TRUE(paletteSource->Palettize());
    ASSERT_FALSE(paletteSource->HasBits());
    Matrix3 none;
    struct Case
    {
        const char* name;
        std::uint32_t background;
        std::function<void(MemoryImage&, MemoryImage&)> draw;
    };
    // The background chooses the path: opaque destinations take the run path and tinted runs, and
    // half-alpha ones take the over blends. The calls add tints, additive modes, rotation and both
    // stretch kinds.
    const Case cases[] = {
        {"run path", 0xFF405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 1, 1, Rect(0, 0, 6, 5), kWhite, 0); }},
        {"over", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 2, 0, Rect(1, 1, 5, 4), kWhite, 0); }},
        {"grey tint", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 0, 0, Rect(0, 0, 6, 5), Color(90, 90, 90, 200), 0); }},
        {"tint", 0xFF405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 0, 0, Rect(0, 0, 6, 5), Color(90, 20, 240, 200), 0); }},
        {"additive", 0xFF405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 3, 2, Rect(0, 0, 6, 5), Color(90, 20, 240, 200), 1); }},
        {"additive untinted (by the source's shares)", 0xFF405060u,
         [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 3, 2, Rect(0, 0, 6, 5), kWhite, 1); }},
        {"rotated", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s)
         { d.BlitImageRotated(&s, 4.5f, 3.25f, Rect(0, 0, 6, 5), kEverything, kWhite, 0, 0.6, 3, 2.5f); }},
        {"rotated additive tinted", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s) {
             d.BlitImageRotated(&s, 4.5f, 3.25f, Rect(0, 0, 6, 5), kEverything, Color(9, 99, 199, 99), 1, -0.6, 3,
                                2.5f);
         }},
        {"nearest", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s)
         { d.BlitImageStretched(&s, Rect(0, 0, 11, 9), Rect(0, 0, 6, 5), kEverything, kWhite, 0, true); }},
        {"smooth", 0x80405060u,
         [](MemoryImage& d, MemoryImage& s)
         { d.BlitImageStretched(&s, Rect(1, 0, 11, 9), Rect(0, 0, 6, 5), kEverything, kWhite, 0, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two identical 12 x 10 destinations, 120 pixels each, one drawn from the bits source and
        // one from the palette source.
        auto a = MakeImage(12, 10, c.background);
        auto b = MakeImage(12, 10, c.background);
        c.draw(*a, *bitsSource);
        c.draw(*b, *paletteSource);
        EXPECT_EQ(std::vector<std::uint32_t>(a->GetBits(), a->GetBits() + 120),
                  std::vector<std::uint32_t>(b->GetBits(), b->GetBits() + 120));
        // Without this check, two draws that both did nothing would also pass the comparison.
        EXPECT_NE(std::vector<std::uint32_t>(a->GetBits(), a->GetBits() + 120),
                  std::vector<std::uint32_t>(120, c.background));
    }
    EXPECT_FALSE(paletteSource->HasBits()); // drawing from the palette form leaves it in that form
}

TEST(MemoryImageDraw, BlitsTakeOnlyMemoryImagesAndMarkTheirSources)
{
    auto dst = MakeImage(4, 4, 0xFF000000u);
    // A plain Image is not a MemoryImage. These blits, and the one given nullptr, must all leave
    // the destination unchanged.
    Kest::Image plain;
    dst->BlitImage(&plain, 0, 0, Rect(0, 0, 1, 1), kWhite, 0);
    dst->BlitImageRotated(&plain, 0, 0, Rect(0, 0, 1, 1), kEverything, kWhite, 0, 0.5, 0, 0);
    dst->BlitImageStretched(&plain, Rect(0, 0, 4, 4), Rect(0, 0, 1, 1), kEverything, kWhite, 0, false);
    dst->BlitImage(nullptr, 0, 0, Rect(0, 0, 1, 1), kWhite, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(dst->GetBits(), dst->GetBits() + 16),
              std::vector<std::uint32_t>(16, 0xFF000000u));

    // Every blit marks its source drawn and ends with the change bookkeeping of the destination.
    Matrix3 identity;
    // Each vertex is given as x, y, u, v and colour. The triangle has corners (0, 0), (3, 0) and
    // (0, 3), with texture coordinates running from 0 to 1 along each leg.
    const Kest::TriangleVertex triangle[3] = {{0, 0, 0, 0, 0}, {3, 0, 1, 0, 0}, {0, 3, 0, 1, 0}};
    const std::function<void(MemoryImage&, MemoryImage&)> blits[] = {
        [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 0, 0, Rect(0, 0, 2, 2), kWhite, 0); },
        [](MemoryImage& d, MemoryImage& s) { d.BlitImage(&s, 0, 0, Rect(0, 0, 2, 2), kWhite, 1); },
        [](MemoryImage& d, MemoryImage& s) { d.BlitImageFloat(&s, 0.5f, 0, Rect(0, 0, 2, 2), kEverything, kWhite, 0); },
        [](MemoryImage& d, MemoryImage& s)
        { d.BlitImageStretched(&s, Rect(0, 0, 3, 3), Rect(0, 0, 2, 2), kEverything, kWhite, 0, true); },
        [](MemoryImage& d, MemoryImage& s)
        { d.BlitImageStretched(&s, Rect(0, 0, 3, 3), Rect(0, 0, 2, 2), kEverything, kWhite, 0, false); },
        [&](MemoryImage& d, MemoryImage& s)
        { d.BlitImageMatrix(&s, 1, 1, identity, kEverything, kWhite, 0, Rect(0, 0, 2, 2), false); },
        [&](MemoryImage& d, MemoryImage& s)
        { d.BlitTexturedTriangles(&s, triangle, 1, kEverything, kWhite, 0, 0, 0, false); },
    };
    for (std::size_t i = 0; i < std::size(blits); ++i)
    {
        SCOPED_TRACE(i);
        // Fresh images for each blit, so mDrawn and the change count of one blit cannot carry over
        // into the next.
        auto src = MakeImage(2, 2, 0xFF808080u);
        auto target = MakeImage(4, 4, 0xFF000000u);
        // The change count is taken before the draw; afterwards it must have grown, and the alpha
        // flags must be marked stale.
        const int count = target->GetChangeCount();
        blits[i](*target, *src);
        EXPECT_TRUE(src->mDrawn);
        EXPECT_GT(target->GetChangeCount(), count);
        EXPECT_TRUE(target->AlphaFlagsStale());
    }
}

TEST(MemoryImageDraw, NegativeSourceRectanglesDrawNothing)
{
    // A source rectangle starting left of or above the image, or with a negative size, is refused by every
    // blit; it never reads before the source's pixels.
    Matrix3 identity;
    // The rectangles start left of the image, start above it, have a negative width, or have a
    // negative height, in that order.
    const Rect bad[] = {Rect(-1, 0, 3, 3), Rect(0, -2, 3, 3), Rect(0, 0, -3, 3), Rect(1, 1, 2, -1)};
    const std::function<void(MemoryImage&, MemoryImage&, const Rect&)> blits[] = {
        [](MemoryImage& d, MemoryImage& s, const Rect& r) { d.BlitImage(&s, 2, 2, r, kWhite, 0); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r) { d.BlitImage(&s, 2, 2, r, Color(9, 9, 99, 200), 0); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r) { d.BlitImage(&s, 2, 2, r, kWhite, 1); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r)
        { d.BlitImageFloat(&s, 2.5f, 2.5f, r, kEverything, kWhite, 0); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r)
        { d.BlitImageRotated(&s, 3, 3, r, kEverything, kWhite, 1, 0.5, 1, 1); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r)
        { d.BlitImageStretched(&s, Rect(0, 0, 8, 8), r, kEverything, kWhite, 0, true); },
        [](MemoryImage& d, MemoryImage& s, const Rect& r)
        { d.BlitImageStretched(&s, Rect(0, 0, 8, 8), r, kEverything, kWhite, 0, false); },
        [&](MemoryImage& d, MemoryImage& s, const Rect& r)
        { d.BlitImageMatrix(&s, 4, 4, identity, kEverything, kWhite, 0, r, false); },
    };
    // The table is set up once before all the blits, as in the other tests that draw through the
    // rasterizer.
    TriRasterInitTable();
    for (std::size_t i = 0; i < std::size(blits); ++i)
    {
        for (const Rect& r : bad)
        {
            SCOPED_TRACE(testing::Message()
                         << "blit " << i << ", source " << r.mX << "," << r.mY << " " << r.mWidth << "x" << r.mHeight);
            // A white source over a black destination, so any pixel read through a bad rectangle
            // would show in the 64-pixel comparison.
            auto src = MakeImage(4, 4, 0xFFFFFFFFu);
            auto dst = MakeImage(8, 8, 0xFF000000u);
            blits[i](*dst, *src, r);
            EXPECT_EQ(std::vector<std::uint32_t>(dst->GetBits(), dst->GetBits() + 64),
                      std::vector<std::uint32_t>(64, 0xFF000000u));
        }
    }
}

TEST(MemoryImageDraw, BlitOfAnImageOntoItself)
{
    // The destination's bits are taken first, so a palette-form image blitting onto itself reads the
    // bits built from its palette.
    auto image = MakeImage(6, 5, Sprite(6, 5));
    ASSERT_TRUE(image->Palettize());
    auto reference = MakeImage(6, 5, Sprite(6, 5));
    auto copy = MakeImage(6, 5, Sprite(6, 5));
    // The source block (columns 0 to 2, rows 0 to 1) and the target (columns 3 to 5, rows 2 to 3)
    // do not overlap. The result must therefore equal a blit from a separate image holding the
    // same pixels.
    image->BlitImage(image.get(), 3, 2, Rect(0, 0, 3, 2), kWhite, 0);
    reference->BlitImage(copy.get(), 3, 2, Rect(0, 0, 3, 2), kWhite, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(image->GetBits(), image->GetBits() + 30),
              std::vector<std::uint32_t>(reference->GetBits(), reference->GetBits() + 30));
}

// ---- The rasterizer's side of the matrix and triangle blits, seen through the strip drawer.

struct StripCall
{
    // The fields mirror RecordStrip's parameters. The texture is copied by value only when one is
    // passed, and hasTexture records whether it was.
    std::vector<Kest::TriangleVertex> vertices;
    Kest::RasterTexture texture;
    bool hasTexture = false;
    Color color;
    int drawMode = 0;
    Rect clip;
    void* destination = nullptr;
    int pitch = 0;
    int format = 0;
    bool filter = false;
    bool vertexColors = false;
};

// Shared by all the tests through RecordStrip; each StripRecorder clears it when constructed.
std::vector<StripCall> gStripCalls;

// Records each call as a StripCall instead of drawing; the visible-spans argument is ignored.
void RecordStrip(const Kest::TriangleVertex* vertices, int count, const Kest::RasterTexture* texture,
                 const Color& color, int drawMode, const Rect& clip, void* destination, int pitch, int format,
                 bool filter, bool vertexColors, const Kest::VisibleSpans*)
{
    StripCall call;
    call.vertices.assign(vertices, vertices + count);
    call.hasTexture = texture != nullptr;
    if (texture)
        call.texture = *texture;
    call.color = color;
    call.drawMode = drawMode;
    call.clip = clip;
    call.destination = destination;
    call.pitch = pitch;
    call.format = format;
    call.filter = filter;
    call.vertexColors = vertexColors;
    gStripCalls.push_back(call);
}

class StripRecorder
{
public:
    // Clears the log and installs the recorder. The destructor restores the previous drawer, so
    // later tests draw through the real rasterizer again; copying is deleted so the drawer is
    // restored only once.
    StripRecorder()
    {
        gStripCalls.clear();
        mPrevious = Kest::SetStripDrawer(RecordStrip);
    }
    ~StripRecorder() { Kest::SetStripDrawer(mPrevious); }
    StripRecorder(const StripRecorder&) = delete;
    StripRecorder& operator=(const StripRecorder&) = delete;

private:
    Kest::StripDrawer mPrevious;
};

TEST(MemoryImageDraw, MatrixBlitHandsTheCentredStripToTheRasterizer)
{
    StripRecorder recorder;
    std::vector<std::uint32_t> pixels(20 * 16, 0xFF336699u);
    // One partial-alpha pixel and no alpha-0 pixel make the texture report alpha but not
    // transparency.
    pixels[5] = 0x80FFFFFFu;
    auto src = MakeImage(20, 16, pixels);
    auto dst = MakeImage(32, 24, 0xFF000000u);
    Matrix3 matrix;
    matrix.Scale(2.0f, 3.0f);
    const Color colour(10, 20, 30, 40);
    dst->BlitImageMatrix(src.get(), 100.0f, 50.0f, matrix, Rect(-10, 4, 1000, 1000), colour, 1, Rect(4, 8, 10, 6),
                         true);

    ASSERT_EQ(gStripCalls.size(), 1u);
    const StripCall& call = gStripCalls[0];
    ASSERT_EQ(call.vertices.size(), 4u);
    // Worked numbers: the source rectangle (4, 8, 10, 6) of the 20 x 16 image gives u from 4 / 20
    // = 0.2 to 14 / 20 = 0.7 and v from 8 / 16 = 0.5 to 14 / 16 = 0.875. Scaled by 2 and 3 it is
    // 20 x 18, centred on (100, 50): x from 90 to 110 and y from 41 to 59, each 0.5 lower.
    const float expected[4][4] = {{89.5f, 40.5f, 0.2f, 0.5f},
                                  {109.5f, 40.5f, 0.7f, 0.5f},
                                  {89.5f, 58.5f, 0.2f, 0.875f},
                                  {109.5f, 58.5f, 0.7f, 0.875f}};
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(call.vertices[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(call.vertices[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(call.vertices[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(call.vertices[i].v, expected[i][3]);
        EXPECT_EQ(call.vertices[i].color, 0xFFFFFFFFu);
    }
    ASSERT_TRUE(call.hasTexture);
    EXPECT_EQ(call.texture.bits, src->GetBits());
    EXPECT_EQ(call.texture.width, 20);
    EXPECT_EQ(call.texture.height, 16);
    EXPECT_TRUE(call.texture.hasAlpha);
    EXPECT_FALSE(call.texture.hasTrans);
    EXPECT_EQ(call.color, colour);
    EXPECT_EQ(call.drawMode, 1);
    // The clip (-10, 4, 1000, 1000) cut to the 32 x 24 destination gives x 0 to 32 and y 4 to 24,
    // which is (0, 4, 32, 20).
    EXPECT_EQ(call.clip, Rect(0, 4, 32, 20)); // cut to the destination, which the rasterizer trusts
    EXPECT_EQ(call.destination, static_cast<void*>(dst->GetBits()));
    // The pitch is in bytes: 32 pixels of 4 bytes each.
    EXPECT_EQ(call.pitch, 32 * 4);
    EXPECT_EQ(call.format, Kest::kRasterFormatARGB8888);
    EXPECT_TRUE(call.filter);
    EXPECT_FALSE(call.vertexColors);

    // A destination whose alpha flags are forced off is drawn as 32 bits without alpha.
    dst->ForceAlphaFlags(false, false);
    dst->BlitImageMatrix(src.get(), 0, 0, matrix, kEverything, kWhite, 0, Rect(0, 0, 20, 16), false);
    ASSERT_EQ(gStripCalls.size(), 2u);
    EXPECT_EQ(gStripCalls[1].format, Kest::kRasterFormatX888);

    // Refused: a source rectangle outside the image, a clip outside the destination.
    dst->BlitImageMatrix(src.get(), 0, 0, matrix, kEverything, kWhite, 0, Rect(-1, 0, 5, 5), false);
    // The clip (40, 0, 10, 10) starts right of the 32-pixel-wide destination. Like the source
    // rectangle starting at x -1, it must reach no strip drawer, so the count stays 2.
    dst->BlitImageMatrix(src.get(), 0, 0, matrix, Rect(40, 0, 10, 10), kWhite, 0, Rect(0, 0, 5, 5), false);
    EXPECT_EQ(gStripCalls.size(), 2u);
}

TEST(MemoryImageDraw, TexturedTrianglesGoOneByOneMovedByTheOffset)
{
    StripRecorder recorder;
    auto src = MakeImage(8, 8, 0xFF808080u);
    auto dst = MakeImage(16, 16, 0xFF000000u);
    // Only the second triangle's middle vertex carries a colour (0x80FF0000); every other vertex
    // has colour 0.
    const Kest::TriangleVertex vertices[6] = {
        {1, 2, 0, 0, 0},  {9, 2, 1, 0, 0}, {1, 10, 0, 1, 0}, {2, 2, 0, 0, 0}, {12, 3, 1, 0, 0x80FF0000u},
        {4, 11, 0, 1, 0},
    };
    // The offset (1.5, -2) must be added to each vertex position, while u, v and colour pass
    // through unchanged, one strip call per triangle.
    dst->BlitTexturedTriangles(src.get(), vertices, 2, Rect(2, 2, 8, 8), kWhite, 0, 1.5f, -2.0f, true);
    ASSERT_EQ(gStripCalls.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t)
    {
        SCOPED_TRACE(t);
        const StripCall& call = gStripCalls[t];
        ASSERT_EQ(call.vertices.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k)
        {
            const Kest::TriangleVertex& v = vertices[t * 3 + k];
            EXPECT_FLOAT_EQ(call.vertices[k].x, v.x + 1.5f);
            EXPECT_FLOAT_EQ(call.vertices[k].y, v.y - 2.0f);
            EXPECT_FLOAT_EQ(call.vertices[k].u, v.u);
            EXPECT_FLOAT_EQ(call.vertices[k].v, v.v);
            EXPECT_EQ(call.vertices[k].color, v.color);
        }
        EXPECT_EQ(call.clip, Rect(2, 2, 8, 8));
        // The 16-pixel-wide destination gives a pitch of 16 x 4 bytes.
        EXPECT_EQ(call.pitch, 64);
        EXPECT_TRUE(call.filter);
        EXPECT_EQ(call.vertexColors, t == 1); // on when any of the three has a colour
    }
}

TEST(MemoryImageDraw, MatrixBlitDrawsThroughTheRasterizer)
{
    // With the real rasterizer: an opaque source through the identity matrix lands centred on (x, y).
    auto src = MakeImage(4, 4, 0xFFFF0000u);
    auto dst = MakeImage(16, 16, 0xFF000000u);
    TriRasterInitTable();
    Matrix3 identity;
    // The 4 x 4 source centred on (8, 8) covers columns and rows 6 to 9. Pixel (7, 7) lies inside
    // it; (0, 0) and (12, 12) lie outside.
    dst->BlitImageMatrix(src.get(), 8.0f, 8.0f, identity, kEverything, kWhite, 0, Rect(0, 0, 4, 4), false);
    EXPECT_EQ(PixelOf(*dst, 7, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(*dst, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelOf(*dst, 12, 12), 0xFF000000u);
}

TEST(MemoryImageDraw, RotatedMatrixBlitTurnsThePictureEndToEnd)
{
    // Quadrants red, green / blue, white turned a quarter about (8, 8). RotateDeg(90) maps (1, 0) to (0, -1),
    // so on the downward-y destination the picture turns counter-clockwise: red (top left) ends bottom left,
    // green top left, white top right, blue bottom right, with nothing left unfilled.
    constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhitePx = 0xFFFFFFFFu;
    std::vector<std::uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[static_cast<std::size_t>(y * 4 + x)] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhitePx);
    auto src = MakeImage(4, 4, pixels);
    auto dst = MakeImage(16, 16, 0xFF000000u);
    TriRasterInitTable();
    Matrix3 turn;
    turn.RotateDeg(90.0f);
    dst->BlitImageMatrix(src.get(), 8.0f, 8.0f, turn, kEverything, kWhite, 0, Rect(0, 0, 4, 4), false);

    // Around the centre in the order top-left, top-right, bottom-right, bottom-left.
    const std::uint32_t original[4] = {kRed, kGreen, kWhitePx, kBlue};
    const std::uint32_t turned[4] = {PixelOf(*dst, 6, 6), PixelOf(*dst, 9, 6), PixelOf(*dst, 9, 9),
                                     PixelOf(*dst, 6, 9)};
    // shiftedBy(k) holds when each probe shows the colour k steps further clockwise in the
    // original. For k = 1, the top left shows green and the bottom left shows red.
    auto shiftedBy = [&](int k)
    {
        for (int i = 0; i < 4; ++i)
            if (turned[i] != original[(i + k) % 4])
                return false;
        return true;
    };
    EXPECT_TRUE(shiftedBy(1)) << std::hex << turned[0] << " " << turned[1] << " " << turned[2] << " " << turned[3];
    // The corners lie outside the turned 4 x 4 footprint and must stay black.
    EXPECT_EQ(PixelOf(*dst, 1, 1), 0xFF000000u);
    EXPECT_EQ(PixelOf(*dst, 14, 14), 0xFF000000u);
}

} // namespace
