// Text effects, pixel for pixel: each case starts from a small source picture, applies effects in order
// and compares the whole result with values worked out by hand from the effect rules.
#include "game/shell/text_fx.hpp"

#include <climits>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Pixels = std::vector<std::uint32_t>;

// A w x h picture, transparent black except for the listed pixels.
Pixels Picture(int w, int h, std::vector<std::pair<int, std::uint32_t>> set = {})
{
    Pixels pixels(static_cast<std::size_t>(w * h), 0u);
    for (const auto& [at, value] : set)
        pixels[static_cast<std::size_t>(at)] = value;
    return pixels;
}

struct FxCase
{
    const char* name;
    int width;
    int height;
    Pixels source;
    std::function<void(TextFX&)> apply;
    Pixels expected;
};

// The two-pixel tile of the grid case: left half red, right half blue, both opaque.
const std::uint32_t tile_pair[2] = {0xFFFF0000u, 0xFF0000FFu};
// A 2 x 2 tile of four colours for the centred single tile.
const std::uint32_t tile_quad[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
const std::uint32_t tile_half_alpha[1] = {0x80FFFFFFu};

} // namespace

TEST(TextFx, EffectsGiveTheWorkedOutPixels)
{
    const std::vector<FxCase> cases = {
        {"fill packs the four values",
         2,
         1,
         Picture(2, 1),
         [](TextFX& fx) { fx.Fill(255, 0, 0, 0); },
         {0x00FF0000u, 0x00FF0000u}},
        {"fill does not clamp: 256 red spills into alpha",
         1,
         1,
         Picture(1, 1),
         [](TextFX& fx) { fx.Fill(256, 0, 0, 0); },
         {0x01000000u}},
        {"white tint copies opaque pixels, keeps transparent ones, scales half-transparent ones",
         3,
         1,
         {0xFF123456u, 0x00FFFFFFu, 0x80FF0000u},
         [](TextFX& fx) { fx.Tint(255, 255, 255, 255, 0, 0); },
         {0xFF123456u, 0u, 0x80800000u}},
        {"tint factors scale each channel",
         1,
         1,
         {0xFFC86432u},
         [](TextFX& fx) { fx.Tint(128, 64, 255, 128, 0, 0); },
         // alpha 255*128/255, red 200*128/255, green 100*64/255, blue 50; composited with weight 128 over 0
         {0x80320C19u}},
        {"alpha over: 200 + 100 saturates, colour weighted by the layer alpha",
         1,
         1,
         {0x64FF0000u},
         [](TextFX& fx)
         {
             fx.Fill(0, 0, 255, 200);
             fx.Tint(255, 255, 255, 255, 0, 0);
         },
         // red 0*155/255 + 255*100/255 = 100, blue 255*155/255 + 0 = 155
         {0xFF64009Bu}},
        {"tint offset moves the text and drops what leaves the picture",
         3,
         1,
         {0xFF0000FFu, 0u, 0xFF00FF00u},
         [](TextFX& fx) { fx.Tint(255, 255, 255, 255, 1, 0); },
         {0u, 0xFF0000FFu, 0u}},
        {"tint reads the source, not what earlier effects left",
         1,
         1,
         {0xFF0000FFu},
         [](TextFX& fx)
         {
             fx.Tint(255, 255, 255, 255, 0, 0);
             fx.Fill(0, 0, 0, 0);
             fx.Tint(255, 0, 255, 255, 0, 0);
         },
         {0xFF0000FFu}},
        {"one glow pass: the four diagonals get a quarter alpha and the mean colour", 3, 3,
         Picture(3, 3, {{4, 0xFFFFFFFFu}}), [](TextFX& fx) { fx.Glow(1, 100, 50, 0, 255, 0, 0); },
         // spread pixel (63, 100, 50, 0) averaged with the glow colour (100, 50, 0): colour unchanged;
         // composite with weight 63 over black: 100*63/255 = 24, 50*63/255 = 12
         Picture(3, 3, {{0, 0x3F180C00u}, {2, 0x3F180C00u}, {6, 0x3F180C00u}, {8, 0x3F180C00u}})},
        {"glow colour and scaled text average", 3, 3, Picture(3, 3, {{4, 0xFFC8C8C8u}}),
         [](TextFX& fx) { fx.Glow(1, 255, 0, 0, 255, 0, 0); },
         // scaled text (63, 200, 0, 0) with the glow buffer's (0, 255, 0, 0): red 227; 227*63/255 = 56
         Picture(3, 3, {{0, 0x3F380000u}, {2, 0x3F380000u}, {6, 0x3F380000u}, {8, 0x3F380000u}})},
        {"no glow without passes", 3, 3, Picture(3, 3, {{4, 0xFFFFFFFFu}}),
         [](TextFX& fx) { fx.Glow(0, 255, 255, 255, 255, 0, 0); }, Picture(3, 3)},
        {"tile as large as the picture lies at the origin",
         2,
         2,
         Picture(2, 2, {{0, ~0u}, {1, ~0u}, {2, ~0u}, {3, ~0u}}),
         [](TextFX& fx) { fx.BlendTiled(tile_quad, 2, 2, 255, 255, 255, 255); },
         {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u}},
        {"tile grid is centred: x0 = 5/2 - 2/2 = 1, then one tile further out on each side",
         5,
         1,
         Picture(5, 1, {{0, ~0u}, {1, ~0u}, {2, ~0u}, {3, ~0u}, {4, ~0u}}),
         [](TextFX& fx) { fx.BlendTiled(tile_pair, 2, 1, 255, 255, 255, 255); },
         {0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu}},
        {"tile shows only where the text is, weighted by text, tile and overall alpha",
         3,
         1,
         {0xFF000000u, 0u, 0x80000000u},
         [](TextFX& fx) { fx.BlendTiled(tile_half_alpha, 1, 1, 255, 128, 0, 255); },
         // weight 255*255*128/65025 = 128 at 0 and 128*128*255/65025 = 64 at 2; green 255*128/255 = 128
         {0x80804000u, 0u, 0x40402000u}},
        {"tile factors are clamped to 0..255",
         1,
         1,
         {0xFF000000u},
         [](TextFX& fx) { fx.BlendTiled(tile_quad, 1, 1, 999, -4, 255, 999); },
         {0xFF100030u}},
        {"no tile, no blend",
         1,
         1,
         {0xFF000000u},
         [](TextFX& fx)
         {
             fx.BlendTiled(nullptr, 1, 1, 255, 255, 255, 255);
             fx.BlendTiled(tile_quad, 0, 1, 255, 255, 255, 255);
         },
         {0u}},
        {"dark alpha: only pixels with all three channels below 128 take it",
         4,
         1,
         {0xFF7F7F7Fu, 0xFF800000u, 0xFF008000u, 0xFF000080u},
         [](TextFX& fx)
         {
             fx.Tint(255, 255, 255, 255, 0, 0);
             fx.SetDarkAlpha(-5);
         },
         {0x007F7F7Fu, 0xFF800000u, 0xFF008000u, 0xFF000080u}},
        {"dark alpha is clamped to 255",
         1,
         1,
         Picture(1, 1),
         [](TextFX& fx)
         {
             fx.Fill(10, 20, 30, 0);
             fx.SetDarkAlpha(300);
         },
         {0xFF0A141Eu}},
    };
    for (const FxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextFX fx(c.source.data(), c.width, c.height);
        c.apply(fx);
        EXPECT_EQ(fx.GetResult(), c.expected);
    }
}

TEST(TextFx, GlowPassesWidenAndThickenTheHalo)
{
    // Alpha only (black glow of a white dot at the centre of 7 x 7): after two passes the first ring keeps
    // its 63, the second ring's corners get 63, its edge middles two overlaps and the dot itself four.
    const Pixels source = Picture(7, 7, {{24, 0xFFFFFFFFu}});
    TextFX fx(source.data(), 7, 7);
    fx.Glow(2, 0, 0, 0, 255, 0, 0);
    Pixels alpha;
    for (std::uint32_t p : fx.GetResult())
        alpha.push_back(p >> 24);
    const Pixels expected = {
        0, 0,   0,  0,   0,  0,   0, //
        0, 63,  0,  126, 0,  63,  0, //
        0, 0,   63, 0,   63, 0,   0, //
        0, 126, 0,  252, 0,  126, 0, //
        0, 0,   63, 0,   63, 0,   0, //
        0, 63,  0,  126, 0,  63,  0, //
        0, 0,   0,  0,   0,  0,   0, //
    };
    EXPECT_EQ(alpha, expected);
}

TEST(TextFx, DegenerateInputsGiveAnEmptyOrTransparentPicture)
{
    TextFX empty(nullptr, -3, 4);
    empty.Fill(1, 2, 3, 4);
    empty.Tint(255, 255, 255, 255, 1, 1);
    empty.Glow(3, 255, 255, 255, 255, 0, 0);
    empty.BlendTiled(tile_quad, 2, 2, 255, 255, 255, 255);
    EXPECT_TRUE(empty.GetResult().empty());

    TextFX blank(nullptr, 2, 2);
    blank.Tint(255, 255, 255, 255, 0, 0);
    blank.BlendTiled(tile_quad, 2, 2, 255, 255, 255, 255);
    EXPECT_EQ(blank.GetResult(), Picture(2, 2)) << "a missing source is transparent: nothing to tint or tile";
}

TEST(TextFx, ShiftsPastTheEdgeLeaveThePictureAsItWas)
{
    // A message file may give any shift; one at the edge of the int range must neither wrap round nor land.
    const Pixels source = Picture(3, 2, {{1, 0xFFFFFFFFu}, {4, 0xFFFFFFFFu}});
    const int shifts[][2] = {{INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN}, {3, 0}, {0, -2}};
    for (const auto& [dx, dy] : shifts)
    {
        TextFX fx(source.data(), 3, 2);
        fx.Tint(255, 0, 0, 255, dx, dy);
        fx.Glow(1, 0, 0, 255, 255, dx, dy);
        EXPECT_EQ(fx.GetResult(), Picture(3, 2)) << dx << ", " << dy;
    }
    TextFX inside(source.data(), 3, 2);
    inside.Tint(255, 0, 0, 255, 1, 1);
    EXPECT_EQ(inside.GetResult(), Picture(3, 2, {{5, 0xFFFF0000u}})) << "a shift of one still lands";
}
