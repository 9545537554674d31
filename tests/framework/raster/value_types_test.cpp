/*
 * Tests Kest::Color, Kest::Rect and Kest::TriangleVertex against tables of cases and direct
 * expectations. The Color tests cover construction from packed integers, separate components and
 * byte arrays, the packed and byte forms written back, and indexed access with its out-of-range
 * fallback. The Rect test covers intersection for touching, separate, contained, partly
 * overlapping, zero-height and overflowing rectangles. The vertex test fixes the default colour
 * and the struct's size.
 */
#include "framework/raster/value_types.hpp"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

namespace
{

using Kest::Color;
using Kest::Rect;

struct PackedCase
{
    std::uint32_t packed;
    int red, green, blue, alpha;
};

TEST(Color, PackedValueBelowAlphaByteIsOpaque)
{
    // The top byte is alpha and the next three are red, green and blue, so 0x80123456 splits into
    // alpha 0x80, red 0x12, green 0x34 and blue 0x56. A top byte of zero reads as 255, which makes
    // 0x00000000 opaque black.
    const PackedCase cases[] = {
        {0x00FF0000u, 255, 0, 0, 255}, // no alpha byte: opaque
        {0x01FF0000u, 255, 0, 0, 1},   // alpha byte 1 is kept
        {0xFFFF0000u, 255, 0, 0, 255},         {0x00FFFFFFu, 255, 255, 255, 255}, {0x01000000u, 0, 0, 0, 1},
        {0x80123456u, 0x12, 0x34, 0x56, 0x80}, {0x00000000u, 0, 0, 0, 255},
    };
    for (const PackedCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        const Color color(c.packed);
        EXPECT_EQ(color.GetRed(), c.red);
        EXPECT_EQ(color.GetGreen(), c.green);
        EXPECT_EQ(color.GetBlue(), c.blue);
        EXPECT_EQ(color.GetAlpha(), c.alpha);
    }
}

TEST(Color, ConstructorsAndPackedForm)
{
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color(1, 2, 3), Color(1, 2, 3, 255));
    // This form takes a 24-bit RGB value plus a separate alpha, so 0x123456 with 7 gives red 0x12,
    // green 0x34, blue 0x56 and alpha 7.
    EXPECT_EQ(Color(0x123456, 7), Color(0x12, 0x34, 0x56, 7));
    EXPECT_EQ(Color(Color(9, 8, 7, 6), Color::Opaque{}), Color(9, 8, 7, 255));
    // ToInt packs alpha, red, green and blue from the top byte down, so 0x78, 0x12, 0x34, 0x56
    // becomes 0x78123456.
    EXPECT_EQ(Color(0x12, 0x34, 0x56, 0x78).ToInt(), 0x78123456u);
    // The packed form shifts the values as they stand: out-of-range components spill into their neighbours.
    EXPECT_EQ(Color(256, 0, 0, 0).ToInt(), 0x01000000u);
    EXPECT_NE(Color(1, 2, 3, 4), Color(1, 2, 3, 5));
}

TEST(Color, PixelBytesAreBlueGreenRedAlpha)
{
    // In memory the order is blue, green, red, alpha, so these bytes give red 0x30 and blue 0x10,
    // and ToPixelBytes writes them back in the same order.
    const std::uint8_t bytes[4] = {0x10, 0x20, 0x30, 0x40};
    const Color color = Color::FromPixelBytes(bytes);
    EXPECT_EQ(color, Color(0x30, 0x20, 0x10, 0x40));
    std::uint8_t out[4] = {};
    color.ToPixelBytes(out);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 0x20);
    EXPECT_EQ(out[2], 0x30);
    EXPECT_EQ(out[3], 0x40);

    // Three bytes are read as red, green and blue in that order, and alpha is set to full.
    const std::uint8_t rgb[3] = {1, 2, 3};
    EXPECT_EQ(Color::FromRGBBytes(rgb), Color(1, 2, 3, 255));
}

TEST(Color, ComponentsByIndex)
{
    Color color(10, 20, 30, 40);
    EXPECT_EQ(color[0], 10);
    EXPECT_EQ(color[3], 40);
    // Indices 0 to 3 are red, green, blue and alpha; any other index reads 0.
    EXPECT_EQ(color[4], 0);
    EXPECT_EQ(color[-1], 0);

    color.ComponentRef(1) = 99;
    EXPECT_EQ(color.GetGreen(), 99);
    // A bad index writes a scratch integer, never the colour.
    color.ComponentRef(7) = 5;
    EXPECT_EQ(color, Color(10, 99, 30, 40));
    // Every bad index, on any colour, returns the same scratch integer, so writes through bad
    // indices all land in one shared place.
    EXPECT_EQ(&color.ComponentRef(7), &Color(1, 1, 1).ComponentRef(-3));
}

TEST(Rect, Intersection)
{
    struct Case
    {
        Rect a, b, expected;
    };
    // Worked case: {5,5,10,10} with {0,0,8,7} gives left max(5,0)=5, right min(15,8)=8 and bottom
    // min(15,7)=7, so the result is 5,5 with size 3 x 2.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}}, // touching: zero width keeps the position
        {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},  // apart: all zero
        {{0, 0, 10, 10}, {0, 12, 5, 5}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}}, // contained
        {{0, 0, 10, 10}, {-5, -5, 10, 20}, {0, 0, 5, 10}},
        {{5, 5, 10, 10}, {0, 0, 8, 7}, {5, 5, 3, 2}},
        {{0, 0, 10, 10}, {3, 4, 5, 0}, {3, 4, 5, 0}},
        // Edges past the int range do not wrap.
        {{INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX},
         {100, 100, INT_MAX, INT_MAX},
         {100, 100, INT_MAX / 2 - 100, INT_MAX / 2 - 100}},
    };
    for (const Case& c : cases)
    {
        // Only b is traced, because a is {0,0,10,10} in most cases.
        SCOPED_TRACE(testing::Message() << c.b.mX << "," << c.b.mY << "," << c.b.mWidth << "," << c.b.mHeight);
        // In the last case a's right edge, INT_MIN/2 + INT_MAX, equals INT_MAX/2, while b's right
        // edge would pass INT_MAX. The result therefore ends at a's edge with width INT_MAX/2 -
        // 100.
        const Rect result = c.a.Intersection(c.b);
        EXPECT_EQ(result.mX, c.expected.mX);
        EXPECT_EQ(result.mY, c.expected.mY);
        EXPECT_EQ(result.mWidth, c.expected.mWidth);
        EXPECT_EQ(result.mHeight, c.expected.mHeight);
    }
}

TEST(TriangleVertex, DefaultHasNoColourOfItsOwn)
{
    const Kest::TriangleVertex vertex;
    // A default vertex is transparent black, unlike the test helper Vertex, which defaults to
    // 0xFFFFFFFF.
    EXPECT_EQ(vertex.color, 0u);
    // The size is pinned at 20 bytes, so any added or widened member fails here.
    EXPECT_EQ(sizeof(Kest::TriangleVertex), 20u);
}

} // namespace
