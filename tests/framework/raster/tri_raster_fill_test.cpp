/*
 * Checks the triangle fill members, chosen by an index, in three ways: against worked pixel
 * values, against RasterTest's reference filler, and for side effects such as a damaged canvas
 * guard or changed vertex records. Each group of 32 indexes pairs a destination format with
 * untextured or textured drawing: 0x00 and 0x10 write ARGB, 0x20 and 0x30 x888, 0x40 and 0x50
 * RGB565, 0x60 and 0x70 RGB555. Within a group, the examples show the low bits selecting
 * filtering, draw-colour modulation, vertex colours and texture alpha. Most tests build Example
 * records and pass them to RunExamples, which calls TriRasterInitTable and then DrawExample on
 * each record. Textured cases go through RunTextured, which expands each case into its ARGB and
 * x888 forms. The other tests set 16.16 attributes directly, search random triangles for negative
 * drift, check the blend division over its whole range, or call a member with an odd pitch.
 */
#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_fill_local.hpp"
#include "tri_raster_reference.hpp"
#include "tri_raster_test_support.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{

using namespace RasterTest;

// One worked example: a triangle covering a 4 x 4 destination with the same texture coordinates and vertex
// colour at every corner, so every pixel gets the same values. Colours are written (alpha, red, green, blue).
struct Example
{
    // Label pushed through SCOPED_TRACE, so a failing expectation names the example it came from.
    std::string what;
    // Member index handed to CallMember. Values from 0x40 up also make PixelSize give the canvas
    // 2-byte pixels.
    unsigned index;
    // Texels in row order, width * height of them, wrapped by Descriptor. Untextured examples pass
    // kNoTexels with a size of 0 x 0.
    std::vector<std::uint32_t> texels;
    int width, height;
    // Texture coordinates given at all three vertices alike, so every pixel samples the same spot.
    // For example, 0.5, 0.5 is the centre of the single texel of a 1 x 1 texture.
    double u, v;
    // Packed vertex colour for all three vertices. Textured examples that do not set the
    // vertex-colour bit leave it at 0.
    std::uint32_t vertexColor;
    // Draw colour passed to the member along with the records.
    TriRasterColor draw;
    // Value written to every canvas pixel before the draw. For the 16-bit indexes it is a packed
    // 16-bit pixel.
    std::uint32_t destination;
    // Value expected at pixel (1, 1). DrawExample has already checked that every other pixel
    // matches it.
    std::uint32_t expected;
};

// Draw colour for cases that do not study modulation. Where the modulation bit is set it still
// scales a channel of 255 down to 254, as the "modulation scales" cases show.
constexpr TriRasterColor kWhiteDraw{255, 255, 255, 255};
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Takes the arguments in the (alpha, red, green, blue) order of TriRasterColor's aggregate
// initializer.
TriRasterColor Draw(int a, int r, int g, int b)
{
    return {a, r, g, b};
}

// Indexes 0x40 and above write 16-bit pixels (RGB565 and RGB555). Every lower index writes 32-bit
// pixels.
int PixelSize(unsigned index)
{
    return index >= 0x40 ? 2 : 4;
}

// Draws one Example on a 4 x 4 canvas and returns its pixel (1, 1). Along the way it checks four
// things: the canvas guard, that the records are left unchanged, that all pixels are equal, and
// that the reference agrees.
std::uint32_t DrawExample(const Example& e)
{
    // The pixel size comes from the index, so one routine serves both the 32-bit and the 16-bit
    // groups.
    Canvas canvas(4, 4, PixelSize(e.index));
    canvas.Fill(e.destination);
    const TriRasterTexture texture = Descriptor(e.texels, e.width, e.height);
    // The triangle's long edge lies on x + y = 8. The farthest pixel centre, (3.5, 3.5), sums to
    // 7, so every pixel of the canvas lies inside the triangle.
    const TriRasterVertex tri[3] = {Record(-1, -1, e.u, e.v, e.vertexColor), Record(9, -1, e.u, e.v, e.vertexColor),
                                    Record(-1, 9, e.u, e.v, e.vertexColor)};
    // Copy of the records, compared bytewise after the call to prove that the member only reads
    // them.
    const TriRasterVertex before[3] = {tri[0], tri[1], tri[2]};
    CallMember(e.index, tri, canvas, &texture, e.draw);
    // The canvas keeps a guard outside the pixels; a member that writes past its bounds breaks it.
    EXPECT_TRUE(canvas.GuardIntact());
    EXPECT_EQ(std::memcmp(before, tri, sizeof tri), 0) << "the records are input only";
    // The attributes are equal at every vertex, so any pixel that differs from (0, 0) shows a
    // stepping or position error rather than a colour rule.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.At(x, y), canvas.At(0, 0)) << x << "," << y;

    // The reference agrees on the same input.
    Canvas reference(4, 4, PixelSize(e.index));
    reference.Fill(e.destination);
    // The reference fills its own canvas from the same records, texture, draw colour and bounds.
    // This ties each worked value to both implementations.
    RasterReference::Fill(e.index, tri, reference.Bits(), reference.Pitch(), texture, e.draw, reference.Bounds());
    EXPECT_EQ(reference.At(1, 1), canvas.At(1, 1)) << "reference";
    // Pixel (1, 1) stands for the whole canvas, because the loop above has already tied every
    // pixel to (0, 0).
    return canvas.At(1, 1);
}

// Runs each example and compares its pixel with the expected value. The index is printed in hex on
// failure.
void RunExamples(const std::vector<Example>& examples)
{
    // Every test here that draws calls TriRasterInitTable before its first member call.
    TriRasterInitTable();
    for (const Example& e : examples)
    {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(DrawExample(e), e.expected) << std::hex << "0x" << e.index;
    }
}

// Texel list for untextured examples; it is paired with a 0 x 0 size.
const std::vector<std::uint32_t> kNoTexels;

// Returns count copies of one texel. Multiples of 3 x 3 or 2 x 2 give textures whose filtered
// samples all see the same value.
std::vector<std::uint32_t> Solid(int count, std::uint32_t texel)
{
    return std::vector<std::uint32_t>(static_cast<std::size_t>(count), texel);
}

// A 2 x 2 texture: red, green in row 0; blue, white in row 1.
const std::vector<std::uint32_t> kQuad = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                                          Argb(255, 255, 255, 255)};

// ARGB destinations without a texture, indexes 0x00 to 0x0F.
TEST(TriRasterFill, UntexturedArgbExamples)
{
    std::vector<Example> examples;
    // Indexes without bit 2 leave the pixel as it was, even with a draw colour that is not white.
    // This is why the destination doubles as the expected value.
    for (unsigned index : {0x00u, 0x01u, 0x02u, 0x03u, 0x08u, 0x09u, 0x0Au, 0x0Bu})
        examples.push_back({"no vertex colours draws nothing", index, kNoTexels, 0, 0, 0, 0, kWhite,
                            Draw(10, 20, 30, 40), Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)});
    // Worked numbers for these cases. Alpha 100 over opaque black gives 50 * 100 / 256 = 19.5,
    // truncated to 19, and the black adds nothing. Modulation by 128 gives 255 * 128 / 256 =
    // 127.5, truncated to 127, and by 255 gives 254. Alpha 255 writes the vertex colour whatever
    // the destination holds.
    const std::vector<Example> fixed = {
        {"alpha 255 writes opaque over anything", 0x04, kNoTexels, 0, 0, 0, 0, Argb(255, 10, 20, 30), kWhiteDraw,
         Argb(0, 99, 99, 99), Argb(255, 10, 20, 30)},
        {"opaque red", 0x04, kNoTexels, 0, 0, 0, 0, Argb(255, 255, 0, 0), kWhiteDraw, Argb(7, 1, 2, 3),
         Argb(255, 255, 0, 0)},
        {"alpha 100 onto transparent", 0x04, kNoTexels, 0, 0, 0, 0, Argb(100, 50, 50, 50), kWhiteDraw, 0,
         Argb(99, 48, 48, 48)},
        {"alpha 100 onto opaque black", 0x04, kNoTexels, 0, 0, 0, 0, Argb(100, 50, 50, 50), kWhiteDraw,
         Argb(255, 0, 0, 0), Argb(255, 19, 19, 19)},
        {"bits 0 and 3 change nothing", 0x0D, kNoTexels, 0, 0, 0, 0, Argb(100, 50, 50, 50), kWhiteDraw,
         Argb(255, 0, 0, 0), Argb(255, 19, 19, 19)},
        {"modulation scales by c * m / 256", 0x06, kNoTexels, 0, 0, 0, 0, kWhite, Draw(255, 128, 255, 255),
         Argb(0, 1, 1, 1), Argb(255, 127, 254, 254)},
        {"modulation, filter bit", 0x0F, kNoTexels, 0, 0, 0, 0, kWhite, Draw(255, 128, 255, 255), Argb(0, 1, 1, 1),
         Argb(255, 127, 254, 254)},
    };
    // The loop's cases come first and the fixed ones follow, each keeping its own label.
    examples.insert(examples.end(), fixed.begin(), fixed.end());
    RunExamples(examples);
}

// Alpha thresholds need exact 16.16 alphas, which a packed colour cannot give.
TEST(TriRasterFill, ShadingAlphaThresholds)
{
    // These cases call CallMember directly rather than through RunExamples, so the table is set up
    // here.
    TriRasterInitTable();
    // Each case sets the 16.16 alpha of all three vertices, so every pixel sees exactly that
    // value.
    struct Case
    {
        unsigned index;
        std::int32_t alpha;
        std::uint32_t destination;
        std::uint32_t expected;
    };
    // 0xF00000 is 240.0 and 0x80000 is 8.0 in 16.16. Each threshold case sits on the boundary and
    // one unit above it. In one case, 9.0 over black gives 255 * 9 / 256 = 8.96, truncated to 8.
    const Case cases[] = {
        {0x04, 0xF00000, Argb(255, 0, 0, 0), Argb(255, 239, 239, 239)}, // exactly 240.0 blends
        {0x04, 0xF00001, Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)},
        {0x04, 0x80000, Argb(255, 0, 0, 0), Argb(255, 0, 0, 0)}, // exactly 8.0 is left alone
        {0x04, 0x80001, Argb(255, 0, 0, 0), Argb(255, 7, 7, 7)}, // sA = 8
        {0x24, 0xF00000, Argb(0, 0, 0, 0), Argb(255, 239, 239, 239)},
        {0x24, 0xF00001, Argb(0, 0, 0, 0), Argb(255, 255, 255, 255)},
        {0x24, 0x80000, Argb(0, 0, 0, 0), Argb(0, 0, 0, 0)},
        {0x24, 0x90000, Argb(0, 0, 0, 0), Argb(255, 8, 8, 8)},
        // An alpha below zero reads as 0: left alone rather than written opaque.
        {0x04, -0x10000, Argb(12, 34, 56, 78), Argb(12, 34, 56, 78)},
        {0x24, -1, Argb(12, 34, 56, 78), Argb(12, 34, 56, 78)},
    };
    // Each case uses a fresh 4 x 4 canvas, so one case cannot leave pixels that another reads.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alpha);
        Canvas canvas(4, 4);
        canvas.Fill(c.destination);
        TriRasterVertex tri[3] = {Record(-1, -1, 0, 0, kWhite), Record(9, -1, 0, 0, kWhite),
                                  Record(-1, 9, 0, 0, kWhite)};
        // Overwrites the alpha that Record built from the packed white. The other channels stay at
        // 255.
        for (TriRasterVertex& v : tri)
            v.alpha = c.alpha;
        CallMember(c.index, tri, canvas);
        // (2, 1) is an inner pixel. Every pixel gets the same alpha, so one pixel is enough.
        EXPECT_EQ(canvas.At(2, 1), c.expected);
    }
}

// x888 destinations without a texture, indexes 0x20 to 0x2F. The destination's top byte is ignored
// and is written as 255.
TEST(TriRasterFill, UntexturedX888Examples)
{
    std::vector<Example> examples;
    // Same no-vertex-colour rule as for ARGB, here on the x888 indexes.
    for (unsigned index : {0x20u, 0x21u, 0x22u, 0x23u, 0x28u, 0x29u, 0x2Au, 0x2Bu})
        examples.push_back({"no vertex colours draws nothing", index, kNoTexels, 0, 0, 0, 0, kWhite,
                            Draw(10, 20, 30, 40), Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)});
    // The blended values follow src * a / 256 + dst * (255 - a) / 256, with each product
    // truncated. Red 200 over blue gives 255 * 200 / 256 = 199.2, so 199, and blue 255 * 55 / 256
    // = 54.8, so 54. White 128 over white gives 127 + 126 = 253. With modulation bit 1 and draw
    // alpha 128, the alpha becomes 255 * 128 / 256 = 127 and the colour 254. Over black, 254 * 127
    // / 256 gives 126.
    const std::vector<Example> fixed = {
        {"alpha 255", 0x24, kNoTexels, 0, 0, 0, 0, Argb(255, 255, 128, 64), kWhiteDraw, Argb(3, 9, 9, 9),
         Argb(255, 255, 128, 64)},
        {"alpha 241 is opaque", 0x24, kNoTexels, 0, 0, 0, 0, Argb(241, 10, 20, 30), kWhiteDraw, Argb(3, 9, 9, 9),
         Argb(255, 10, 20, 30)},
        {"alpha 240, white over black", 0x24, kNoTexels, 0, 0, 0, 0, Argb(240, 255, 255, 255), kWhiteDraw, 0,
         Argb(255, 239, 239, 239)},
        {"alpha 240, black over white", 0x24, kNoTexels, 0, 0, 0, 0, Argb(240, 0, 0, 0), kWhiteDraw,
         Argb(0, 255, 255, 255), Argb(255, 14, 14, 14)},
        {"alpha 8 writes nothing", 0x24, kNoTexels, 0, 0, 0, 0, Argb(8, 255, 255, 255), kWhiteDraw, Argb(7, 1, 2, 3),
         Argb(7, 1, 2, 3)},
        {"alpha 9", 0x24, kNoTexels, 0, 0, 0, 0, Argb(9, 255, 255, 255), kWhiteDraw, 0, Argb(255, 8, 8, 8)},
        {"white 128 over white", 0x24, kNoTexels, 0, 0, 0, 0, Argb(128, 255, 255, 255), kWhiteDraw,
         Argb(0, 255, 255, 255), Argb(255, 253, 253, 253)},
        {"white 128 over opaque white", 0x24, kNoTexels, 0, 0, 0, 0, Argb(128, 255, 255, 255), kWhiteDraw, kWhite,
         Argb(255, 253, 253, 253)},
        {"black 128 over white", 0x24, kNoTexels, 0, 0, 0, 0, Argb(128, 0, 0, 0), kWhiteDraw, kWhite,
         Argb(255, 126, 126, 126)},
        {"red 200 over blue", 0x24, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, Argb(0, 0, 0, 255),
         Argb(255, 199, 0, 54)},
        {"bits 0 and 3 change nothing", 0x2D, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw,
         Argb(0, 0, 0, 255), Argb(255, 199, 0, 54)},
        {"modulation 255, 255, 128", 0x26, kNoTexels, 0, 0, 0, 0, kWhite, Draw(255, 255, 255, 128), 0,
         Argb(255, 254, 254, 127)},
        {"modulation alpha 128 over black", 0x27, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), 0,
         Argb(255, 126, 126, 126)},
        {"modulation alpha 128 over white", 0x2E, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), kWhite,
         Argb(255, 253, 253, 253)},
    };
    // Appended after the loop's cases so both kinds share one RunExamples call.
    examples.insert(examples.end(), fixed.begin(), fixed.end());
    RunExamples(examples);
}

// The textured examples hold for both 32-bit groups where the destination's alpha does not matter; `argb`
// and `x888` give the results where it does.
struct TexturedExample
{
    // Label; RunTextured adds " (ARGB)" or " (x888)".
    std::string what;
    // Added to 0x10 for ARGB and 0x30 for x888, so 0x8 becomes 0x18 and 0x38.
    unsigned bits; // index within the group
    std::vector<std::uint32_t> texels;
    int width, height;
    double u, v;
    std::uint32_t vertexColor;
    TriRasterColor draw;
    std::uint32_t destination;
    // Expected pixel in the ARGB group, where the destination alpha takes part in the blend.
    std::uint32_t argb;
    // Expected pixel in the x888 group, whose result alpha is always written as 255 in these
    // cases.
    std::uint32_t x888;
};

// Turns each textured case into two Example records and runs them all with RunExamples, so both
// groups share one call to TriRasterInitTable.
void RunTextured(const std::vector<TexturedExample>& examples)
{
    std::vector<Example> flat;
    for (const TexturedExample& e : examples)
    {
        flat.push_back({e.what + " (ARGB)", 0x10 + e.bits, e.texels, e.width, e.height, e.u, e.v, e.vertexColor, e.draw,
                        e.destination, e.argb});
        flat.push_back({e.what + " (x888)", 0x30 + e.bits, e.texels, e.width, e.height, e.u, e.v, e.vertexColor, e.draw,
                        e.destination, e.x888});
    }
    RunExamples(flat);
}

// Point sampling, and how a texel index past the row end, past the texture end, or below zero is
// read.
TEST(TriRasterFill, PointSampling)
{
    // Eight texels whose channels are i, 2i and 3i, so the result shows which texel was read. As a
    // 4 x 2 texture, texels 4 to 7 form row 1.
    std::vector<std::uint32_t> row4(8);
    for (std::uint32_t i = 0; i < 8; ++i)
        row4[i] = Argb(255, i, 2 * i, 3 * i);
    // A 256 x 256 texture in which only the last texel differs, so reaching it is visible.
    std::vector<std::uint32_t> big(256 * 256, Argb(255, 1, 1, 1));
    big.back() = Argb(255, 9, 8, 7);
    // One 16.16 unit below zero.
    const double minusOne = -1.0 / 65536.0;
    // u = 4.0 on the 4-wide texture is column 4 of row 0, which reads row4[4], the first texel of
    // row 1. The row end is not clamped. u = -1/65536 reaches texel 65535 of the 256 x 256
    // texture, which is its last one, but on a 16 x 16 texture it is outside and writes opaque
    // black. With texture alpha (bit 3), a sample outside the texture leaves the pixel unchanged
    // instead.
    RunTextured({
        {"texel alpha is dropped",
         0x0,
         {Argb(128, 18, 52, 86)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0,
         Argb(255, 18, 52, 86),
         Argb(255, 18, 52, 86)},
        {"past a 1 x 1 texture",
         0x0,
         {Argb(255, 9, 9, 9)},
         1,
         1,
         1.0,
         0.0,
         0,
         kWhiteDraw,
         Argb(9, 9, 9, 9),
         Argb(255, 0, 0, 0),
         Argb(255, 0, 0, 0)},
        {"past the last column reads the next row", 0x0, row4, 4, 2, 4.0, 0.0, 0, kWhiteDraw, 0, row4[4], row4[4]},
        {"u = -1/65536 wraps to the last texel", 0x0, big, 256, 256, minusOne, 0.0, 0, kWhiteDraw, 0,
         Argb(255, 9, 8, 7), Argb(255, 9, 8, 7)},
        {"u = -1/65536 on a small texture is outside", 0x0, Solid(256, kWhite), 16, 16, minusOne, 0.0, 0, kWhiteDraw,
         Argb(1, 2, 3, 4), Argb(255, 0, 0, 0), Argb(255, 0, 0, 0)},
        {"outside with texture alpha is left alone", 0x8, Solid(4, kWhite), 2, 2, 5.0, 5.0, 0, kWhiteDraw,
         Argb(1, 2, 3, 4), Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)},
    });
}

// Texture alpha thresholds and blends. A texel alpha of 8 or less is skipped, 240 or more is
// opaque, and values in between blend: 9 gives 255 * 9 / 256 = 8, and 239 gives 238.
TEST(TriRasterFill, TextureAlphaThresholdsAndBlends)
{
    // Opaque black destination, so the ARGB and x888 results match in most of these cases.
    const std::uint32_t black = Argb(255, 0, 0, 0);
    // In the cases over a transparent or half-transparent destination, ARGB keeps a result alpha
    // below 255 and rescales the colour by it. x888 blends as though over an opaque pixel, as the
    // "x888 ignores the destination alpha" case shows.
    RunTextured({
        {"alpha 8 is skipped", 0x8, {Argb(8, 255, 255, 255)}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, black, black, black},
        {"alpha 9",
         0x8,
         {Argb(9, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Argb(255, 8, 8, 8),
         Argb(255, 8, 8, 8)},
        {"alpha 239",
         0x8,
         {Argb(239, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Argb(255, 238, 238, 238),
         Argb(255, 238, 238, 238)},
        {"alpha 240 is opaque", 0x8, {Argb(240, 255, 255, 255)}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, black, kWhite, kWhite},
        {"x888 ignores the destination alpha",
         0x8,
         {Argb(9, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0,
         Argb(8, 227, 227, 227),
         Argb(255, 8, 8, 8)},
        {"half white over black",
         0x8,
         {Argb(128, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Argb(255, 127, 127, 127),
         Argb(255, 127, 127, 127)},
        {"half white over transparent",
         0x8,
         {Argb(128, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0,
         Argb(127, 254, 254, 254),
         Argb(255, 127, 127, 127)},
        {"half white over transparent white",
         0x8,
         {Argb(128, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         Argb(0, 255, 255, 255),
         Argb(127, 254, 254, 254),
         Argb(255, 253, 253, 253)},
        {"coloured over half blue",
         0x8,
         {Argb(128, 255, 128, 64)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         Argb(128, 0, 0, 255),
         Argb(191, 169, 85, 127),
         Argb(255, 127, 64, 158)},
        {"coloured over transparent blue",
         0x8,
         {Argb(128, 255, 128, 64)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         Argb(0, 0, 0, 255),
         Argb(127, 254, 128, 64),
         Argb(255, 127, 64, 158)},
    });
}

// Draw-colour modulation (bit 1), vertex colours (bit 2) and how the two combine with texture
// alpha.
TEST(TriRasterFill, ModulationAndVertexColours)
{
    const std::uint32_t black = Argb(255, 0, 0, 0);
    // Draw alpha 0 over grey 128 gives 128 * 255 / 256 = 127.5, truncated to 127; in ARGB the
    // alpha becomes 255 * 255 / 256 = 254. A blue of 1 drops to 0 the same way. With bits 1 and 2
    // both set, the factors count once each: green 255 scaled twice by 255 gives 253.
    RunTextured({
        {"draw alpha 240 blends",
         0x2,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(240, 255, 255, 255),
         black,
         Argb(255, 237, 237, 237),
         Argb(255, 237, 237, 237)},
        {"draw alpha 241 is opaque",
         0x2,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(241, 255, 255, 255),
         black,
         Argb(255, 254, 254, 254),
         Argb(255, 254, 254, 254)},
        {"draw alpha 0 darkens by one step",
         0x2,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         Argb(255, 128, 128, 128),
         Argb(254, 127, 127, 127),
         Argb(255, 127, 127, 127)},
        {"draw alpha 0, a blue of 1",
         0x2,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         Argb(255, 0, 0, 1),
         Argb(254, 0, 0, 0),
         Argb(255, 0, 0, 0)},
        {"draw alpha 255 outside the texture",
         0x2,
         {kWhite},
         1,
         1,
         3.0,
         0.5,
         0,
         Draw(255, 9, 9, 9),
         Argb(3, 3, 3, 3),
         black,
         black},
        {"vertex colour factor",
         0x4,
         {Argb(255, 128, 128, 128)},
         1,
         1,
         0.5,
         0.5,
         Argb(255, 255, 128, 0),
         kWhiteDraw,
         Argb(9, 9, 9, 9),
         Argb(255, 127, 64, 0),
         Argb(255, 127, 64, 0)},
        {"draw alpha times texel alpha",
         0xA,
         {Argb(192, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(128, 255, 255, 255),
         black,
         Argb(255, 95, 95, 95),
         Argb(255, 95, 95, 95)},
        {"both factors count once each",
         0x6,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         kWhite,
         Draw(255, 128, 255, 255),
         Argb(1, 1, 1, 1),
         Argb(255, 126, 253, 253),
         Argb(255, 126, 253, 253)},
        {"both factors with texture alpha",
         0xE,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         kWhite,
         Draw(255, 128, 255, 255),
         Argb(1, 1, 1, 1),
         Argb(255, 126, 253, 253),
         Argb(255, 126, 253, 253)},
    });
    // x888 only: draw alpha 0 over a pixel whose top byte is 0 still rewrites it one step darker.
    RunExamples({{"x888 draw alpha 0 over top byte 0",
                  0x32,
                  {kWhite},
                  1,
                  1,
                  0.5,
                  0.5,
                  0,
                  Draw(0, 255, 255, 255),
                  Argb(0, 128, 128, 128),
                  Argb(255, 127, 127, 127)}});
}

// Bilinear filtering (bit 0). Here a sample at a texel centre still loses up to two steps to the
// fixed-point weights, as the expected 253s show.
TEST(TriRasterFill, BilinearFiltering)
{
    // Column 0 is black and column 1 is white in both rows, so u = 1.0 sits halfway between them.
    const std::vector<std::uint32_t> blackWhite = {Argb(255, 0, 0, 0), kWhite, Argb(255, 0, 0, 0), kWhite};
    const std::vector<std::uint32_t> blue = {Argb(255, 0, 0, 255), Argb(255, 0, 0, 255), Argb(255, 0, 0, 255),
                                             Argb(255, 0, 0, 255)};
    // Half-transparent white, used to show the opaque result without texture alpha and the
    // premultiplied blend with it.
    const std::vector<std::uint32_t> halfWhite = Solid(4, Argb(128, 255, 255, 255));
    // At u = 2.0 on the 2-wide kQuad, the right tap is column 2 of row 0, which reads the blue
    // that starts row 1. It is mixed half and half with green. At u = 0.25, v = 1.5, the left tap
    // is column -1 of row 1, the green that ends row 0, with weight 0.25, against blue with weight
    // 0.75. That gives green 62 and blue 190.
    RunTextured({
        {"texel centre", 0x9, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, kWhiteDraw, 0, Argb(255, 253, 253, 253),
         Argb(255, 253, 253, 253)},
        {"halfway between black and white", 0x9, blackWhite, 2, 2, 1.0, 0.5, 0, kWhiteDraw, 0, Argb(255, 126, 126, 126),
         Argb(255, 126, 126, 126)},
        {"centre of texel (0, 0)", 0x9, blue, 2, 2, 0.5, 0.5, 0, kWhiteDraw, 0, Argb(255, 0, 0, 253),
         Argb(255, 0, 0, 253)},
        {"right tap wraps to the next row", 0x9, kQuad, 2, 2, 2.0, 0.5, 0, kWhiteDraw, 0, Argb(255, 0, 126, 126),
         Argb(255, 0, 126, 126)},
        {"left tap wraps to the previous row", 0x9, kQuad, 2, 2, 0.25, 1.5, 0, kWhiteDraw, 0, Argb(255, 0, 62, 190),
         Argb(255, 0, 62, 190)},
        {"three quarters blue", 0x9, kQuad, 2, 2, 0.75, 1.5, 0, kWhiteDraw, 0, Argb(255, 62, 62, 253),
         Argb(255, 62, 62, 253)},
        {"filtered without texture alpha is opaque", 0x1, halfWhite, 2, 2, 1.0, 1.0, 0, kWhiteDraw,
         Argb(9, 200, 200, 200), Argb(255, 124, 124, 124), Argb(255, 124, 124, 124)},
        {"premultiplied blend over transparent", 0x9, halfWhite, 2, 2, 1.0, 1.0, 0, kWhiteDraw, 0,
         Argb(124, 253, 253, 253), Argb(255, 124, 124, 124)},
    });
    // The x888 form only: ARGB over this transparent white is already covered by "premultiplied
    // blend over transparent".
    RunExamples({{"premultiplied blend over white", 0x39, halfWhite, 2, 2, 1.0, 1.0, 0, kWhiteDraw,
                  Argb(0, 255, 255, 255), Argb(255, 253, 253, 253)}});
}

// Where the over operator on ARGB has no value or overflows a channel.
TEST(TriRasterFill, ArgbBlendFaults)
{
    // ARGB only (0x12, 0x1A, 0x1B), because these cases turn on a destination alpha of 0.
    RunExamples({
        // a = 0 over alpha 0: the combined alpha is 0, nothing to divide by; the pixel is left alone.
        {"draw alpha 0 over transparent",
         0x12,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         Argb(0, 80, 90, 100),
         Argb(0, 80, 90, 100)},
        {"draw alpha 1 over transparent",
         0x1A,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(1, 255, 255, 255),
         Argb(0, 80, 90, 100),
         Argb(0, 80, 90, 100)},
        // Filtered and scaled: S = a = 49 over alpha 0 gives a quotient of 256, held at 255.
        {"quotient 256 is held at 255", 0x1B, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, Draw(50, 255, 255, 255), 0,
         Argb(48, 255, 255, 255)},
        // Scaled to a = 1 over alpha 0, E is 1: the quotient is X itself (S = 1 gives 256, held at 255).
        {"a = 1 over transparent divides by 1", 0x1B, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, Draw(2, 255, 255, 255), 0,
         Argb(0, 255, 255, 255)},
    });
}

// The ARGB blend divides by multiplying with a table of reciprocals: the quotient must be the exact one for
// every numerator the blend can form (below 2^17) and every divisor E from 1 to 256.
TEST(TriRasterFill, BlendQuotientIsExactForEveryNumeratorAndDivisor)
{
    // 256 divisors times 131072 numerators, about 33.5 million calls. FAIL() ends the test at the
    // first wrong quotient, so one fault prints only one line.
    for (std::uint32_t e = 1; e <= 256; ++e)
        for (std::uint32_t x = 0; x < (1u << 17); ++x)
            if (TriRasterDetail::DivideSmall(x, e) != x / e)
                FAIL() << x << " / " << e << " gives " << TriRasterDetail::DivideSmall(x, e);
}

// A colour channel that fixed-point stepping carries below zero reads as 0 where a pixel uses it.
TEST(TriRasterFill, NegativeDriftReadsAsZero)
{
    // Set up before the members run inside the search loop below.
    TriRasterInitTable();
    // A fixed seed gives the same triangles on every run, so a failure can be repeated.
    std::mt19937 random(99);
    std::uniform_real_distribution<double> coordinate(0.0, 32.0);
    // Counts the triangles that produced a negative pixel. The loop stops after 5 of them or 4000
    // attempts.
    int found = 0;
    for (int attempt = 0; attempt < 4000 && found < 5; ++attempt)
    {
        // Two vertices have colour 0 and one is opaque white, so the alpha slopes up from zero
        // across the triangle. Rounding in the fixed-point steps can then carry it just below zero
        // near the zero vertices.
        TriRasterVertex tri[3] = {Record(coordinate(random), coordinate(random), 0, 0, 0),
                                  Record(coordinate(random), coordinate(random), 0, 0, 0),
                                  Record(coordinate(random), coordinate(random), 0, 0, Argb(255, 255, 255, 255))};
        // Find a pixel whose interpolated alpha steps below zero.
        int px = -1, py = -1;
        // The reference walks the covered pixels and passes the stepped values for the listed
        // attribute. The callback keeps the last negative pixel inside the 32 x 32 canvas and
        // discards pixels outside it.
        RasterReference::Cover(tri, {2},
                               [&](int x, int y, const std::vector<std::int32_t>& at)
                               {
                                   if (at[0] < 0 && x >= 0 && y >= 0 && x < 32 && y < 32)
                                   {
                                       px = x;
                                       py = y;
                                   }
                               });
        // Triangles with no such pixel are skipped and do not count towards found.
        if (px < 0)
            continue;
        ++found;
        // The shading member of each of the four destination formats.
        for (unsigned index : {0x04u, 0x24u, 0x44u, 0x64u})
        {
            // The 16-bit canvases keep the low half, bit 15 set included.
            const std::uint32_t before = index >= 0x40 ? 0xCD37u : Argb(77, 66, 55, 44);
            Canvas canvas(32, 32, PixelSize(index));
            canvas.Fill(before);
            CallMember(index, tri, canvas);
            // A negative alpha that read as a large value would have written or blended this
            // pixel. Equality shows it was left alone.
            EXPECT_EQ(canvas.At(px, py), before) << index << " at " << px << "," << py;
        }
    }
    // Makes sure the search met at least one negative pixel, so the test is not passing without
    // checking anything.
    EXPECT_GT(found, 0);
}

// --- 16-bit destinations ------------------------------------------------------------------------------------
// Pixels are written as their fields: Rgb565(red 0-31, green 0-63, blue 0-31), Rgb555(red, green, blue 0-31).

std::uint32_t Rgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Fields are shifted without masking: the arguments must fit in 5, 6 and 5 bits, or they spill
    // into the neighbouring field.
    return (r << 11) | (g << 5) | b;
}
std::uint32_t Rgb555(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // Same as Rgb565 with a 5-bit green and bit 15 left clear; arguments above 31 spill into the
    // next field.
    return (r << 10) | (g << 5) | b;
}

// RGB565 with all fields at their maximum, 0xFFFF.
constexpr std::uint32_t kWhite565 = 0xFFFFu;
// RGB555 white; bit 15 is clear.
constexpr std::uint32_t kWhite555 = 0x7FFFu;
// The spare top bit of RGB555, used to show when a write clears it or leaves it.
constexpr std::uint32_t kBit15 = 0x8000u;

// RGB565 destinations without a texture, indexes 0x40 to 0x4F.
TEST(TriRasterFill, UntexturedRgb565Examples)
{
    std::vector<Example> examples;
    for (unsigned index : {0x40u, 0x41u, 0x42u, 0x43u, 0x48u, 0x49u, 0x4Au, 0x4Bu})
        examples.push_back({"no vertex colours draws nothing", index, kNoTexels, 0, 0, 0, 0, kWhite,
                            Draw(10, 20, 30, 40), 0x1234, 0x1234});
    // An opaque colour keeps each channel's top bits: 255 >> 3 = 31, 128 >> 2 = 32, 64 >> 3 = 8,
    // and in the alpha 241 case 10, 20, 30 pack to 1, 5, 3. Bits 0 and 3 do not change the
    // untextured result.
    const std::vector<Example> fixed = {
        {"white packs to 0xFFFF", 0x44, kNoTexels, 0, 0, 0, 0, kWhite, kWhiteDraw, 0x1234, kWhite565},
        {"opaque colour keeps the top bits", 0x44, kNoTexels, 0, 0, 0, 0, Argb(255, 255, 128, 64), kWhiteDraw, 0x1234,
         Rgb565(31, 32, 8)},
        {"alpha 241 is opaque", 0x44, kNoTexels, 0, 0, 0, 0, Argb(241, 10, 20, 30), kWhiteDraw, kWhite565,
         Rgb565(1, 5, 3)},
        {"alpha 240, black over white", 0x44, kNoTexels, 0, 0, 0, 0, Argb(240, 0, 0, 0), kWhiteDraw, kWhite565, 0x0020},
        {"alpha 8 writes nothing", 0x44, kNoTexels, 0, 0, 0, 0, Argb(8, 255, 255, 255), kWhiteDraw, 0x1234, 0x1234},
        {"alpha 9, white over black", 0x44, kNoTexels, 0, 0, 0, 0, Argb(9, 255, 255, 255), kWhiteDraw, 0, 0x0841},
        {"white 128 over white", 0x44, kNoTexels, 0, 0, 0, 0, Argb(128, 255, 255, 255), kWhiteDraw, kWhite565,
         Rgb565(29, 60, 29)},
        {"white 240 over white", 0x44, kNoTexels, 0, 0, 0, 0, Argb(240, 255, 255, 255), kWhiteDraw, kWhite565,
         Rgb565(29, 60, 29)},
        {"black 128 over white", 0x44, kNoTexels, 0, 0, 0, 0, Argb(128, 0, 0, 0), kWhiteDraw, kWhite565,
         Rgb565(14, 29, 14)},
        {"red 200 over blue", 0x44, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, 0x001F, Rgb565(24, 0, 5)},
        {"filter bit changes nothing", 0x45, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, 0x001F,
         Rgb565(24, 0, 5)},
        {"texture-alpha bit changes nothing", 0x4C, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, 0x001F,
         Rgb565(24, 0, 5)},
        {"both bits change nothing", 0x4D, kNoTexels, 0, 0, 0, 0, Argb(128, 0, 0, 0), kWhiteDraw, kWhite565,
         Rgb565(14, 29, 14)},
        // 255 * 128 / 256 = 127.5: a = 127, k = 16; the colour is 254.0039.
        {"draw alpha 128 over white", 0x46, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), kWhite565,
         Rgb565(30, 62, 30)},
        {"draw alpha 128 over black", 0x47, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), 0,
         Rgb565(15, 31, 15)},
        {"draw alpha 128, bit 3", 0x4E, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), 0, Rgb565(15, 31, 15)},
        {"draw colour scales each channel", 0x46, kNoTexels, 0, 0, 0, 0, kWhite, Draw(255, 128, 64, 255), 0,
         Rgb565(15, 15, 31)},
    };
    examples.insert(examples.end(), fixed.begin(), fixed.end());
    // With bit 1 set, a draw alpha of 0 leaves the pixel alone, whether or not bits 0 and 3 are
    // also set.
    for (unsigned index : {0x46u, 0x47u, 0x4Eu, 0x4Fu})
        examples.push_back({"draw alpha 0 writes nothing", index, kNoTexels, 0, 0, 0, 0, kWhite, Draw(0, 255, 255, 255),
                            0x1234, 0x1234});
    RunExamples(examples);
}

// RGB555 destinations without a texture, indexes 0x60 to 0x6F. An opaque or blended write clears
// bit 15, and a skipped one keeps it.
TEST(TriRasterFill, UntexturedRgb555Examples)
{
    std::vector<Example> examples;
    for (unsigned index : {0x60u, 0x61u, 0x62u, 0x63u, 0x68u, 0x69u, 0x6Au, 0x6Bu})
        examples.push_back({"no vertex colours draws nothing", index, kNoTexels, 0, 0, 0, 0, kWhite,
                            Draw(10, 20, 30, 40), 0xABCD, 0xABCD});
    // 255, 128, 64 pack to 31, 16, 8 by keeping the top five bits of each channel. Destinations
    // with bit 15 set show that opaque and blended writes clear it.
    const std::vector<Example> fixed = {
        {"white writes 0x7FFF", 0x64, kNoTexels, 0, 0, 0, 0, kWhite, kWhiteDraw, 0x1234, kWhite555},
        {"bit 15 is cleared by an opaque write", 0x64, kNoTexels, 0, 0, 0, 0, kWhite, kWhiteDraw, 0xFFFF, kWhite555},
        {"opaque colour keeps the top bits", 0x64, kNoTexels, 0, 0, 0, 0, Argb(255, 255, 128, 64), kWhiteDraw, kBit15,
         Rgb555(31, 16, 8)},
        {"alpha 240, white over anything", 0x64, kNoTexels, 0, 0, 0, 0, Argb(240, 255, 255, 255), kWhiteDraw, 0xFFFF,
         Rgb555(29, 29, 29)},
        {"alpha 240, white over black", 0x64, kNoTexels, 0, 0, 0, 0, Argb(240, 255, 255, 255), kWhiteDraw, 0,
         Rgb555(29, 29, 29)},
        {"alpha 8 keeps the pixel and its bit 15", 0x64, kNoTexels, 0, 0, 0, 0, Argb(8, 255, 255, 255), kWhiteDraw,
         0xFFFF, 0xFFFF},
        {"alpha 9, white over black", 0x64, kNoTexels, 0, 0, 0, 0, Argb(9, 255, 255, 255), kWhiteDraw, kBit15,
         Rgb555(1, 1, 1)},
        {"black 128 over white", 0x64, kNoTexels, 0, 0, 0, 0, Argb(128, 0, 0, 0), kWhiteDraw, kWhite555,
         Rgb555(14, 14, 14)},
        {"red 200 over blue", 0x64, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, 0x001F, Rgb555(24, 0, 5)},
        {"bits 0 and 3 change nothing", 0x6D, kNoTexels, 0, 0, 0, 0, Argb(200, 255, 0, 0), kWhiteDraw, 0x001F,
         Rgb555(24, 0, 5)},
        {"draw alpha 128, white over white", 0x66, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), kWhite555,
         Rgb555(30, 30, 30)},
        {"draw alpha 128, filter bit", 0x67, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), kWhite555,
         Rgb555(30, 30, 30)},
        {"draw alpha 128, bit 3", 0x6F, kNoTexels, 0, 0, 0, 0, kWhite, Draw(128, 255, 255, 255), 0xFFFF,
         Rgb555(30, 30, 30)},
        // Scaling by 255 gives 254 + 1/256, which still packs to 31.
        {"a factor of 255 still packs to 31", 0x66, kNoTexels, 0, 0, 0, 0, kWhite, kWhiteDraw, 0, kWhite555},
    };
    examples.insert(examples.end(), fixed.begin(), fixed.end());
    // Same draw-alpha-0 rule as for RGB565, on the matching RGB555 indexes.
    for (unsigned index : {0x66u, 0x67u, 0x6Eu, 0x6Fu})
        examples.push_back({"draw alpha 0 writes nothing", index, kNoTexels, 0, 0, 0, 0, kWhite, Draw(0, 255, 255, 255),
                            0xABCD, 0xABCD});
    RunExamples(examples);
}

// The thresholds need exact 16.16 alphas; the vertex colour is white.
TEST(TriRasterFill, SixteenBitShadingThresholds)
{
    // These cases call CallMember directly, so the table is set up here.
    TriRasterInitTable();
    struct Case
    {
        unsigned index;
        std::int32_t alpha;
        std::uint32_t destination;
        std::uint32_t expected;
    };
    // The RGB555 cases give the same blended result over 0xFFFF and over 0. Bit 15 of the
    // destination takes no part in the blend and ends up clear.
    const Case cases[] = {
        {0x44, 0xF00000, 0, Rgb565(29, 59, 29)}, // exactly 240.0 blends
        {0x44, 0xF00001, 0x1234, kWhite565},
        {0x44, 0x80000, 0x1234, 0x1234}, // exactly 8.0 is left alone
        {0x44, 0x80001, kWhite565, Rgb565(29, 60, 29)},
        {0x64, 0xF00000, 0xFFFF, Rgb555(29, 29, 29)},
        {0x64, 0xF00000, 0, Rgb555(29, 29, 29)},
        {0x64, 0xF00001, 0xFFFF, kWhite555},
        {0x64, 0x80000, 0xFFFF, 0xFFFF},
        // Just above 8.0 (a = 8, k = 30) the source adds nothing: 31 becomes 29 and 1 becomes 0.
        {0x64, 0x80001, kWhite555, Rgb555(29, 29, 29)},
        {0x64, 0x80001, kBit15 | Rgb555(1, 1, 1), 0},
        // An alpha below zero reads as 0: left alone rather than written opaque.
        {0x44, -0x10000, 0x1234, 0x1234},
        {0x64, -1, 0xABCD, 0xABCD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        SCOPED_TRACE(c.alpha);
        // The third argument gives the canvas 2-byte pixels, as PixelSize would for these indexes.
        Canvas canvas(4, 4, 2);
        canvas.Fill(c.destination);
        TriRasterVertex tri[3] = {Record(-1, -1, 0, 0, kWhite), Record(9, -1, 0, 0, kWhite),
                                  Record(-1, 9, 0, 0, kWhite)};
        // Replaces the alpha built from the packed white with the exact 16.16 value of the case.
        for (TriRasterVertex& v : tri)
            v.alpha = c.alpha;
        CallMember(c.index, tri, canvas);
        EXPECT_EQ(canvas.At(2, 1), c.expected);
        // Checked per case, because each case writes a fresh 16-bit canvas.
        EXPECT_TRUE(canvas.GuardIntact());
    }
}

// Textured RGB565 destinations, indexes 0x50 to 0x5F. Texel alpha is dropped unless bit 3 is set,
// and a sample outside the texture writes black.
TEST(TriRasterFill, TexturedRgb565Examples)
{
    std::vector<std::uint32_t> big(256 * 256, Argb(255, 1, 1, 1));
    big.back() = Argb(255, 255, 128, 64);
    const double minusOne = -1.0 / 65536.0;
    const std::uint32_t black = 0;
    // A 2 x 1 texture: fully transparent red, then opaque white. Filtering at u = 1.0 takes half
    // of each, and the transparent red adds no colour.
    const std::vector<std::uint32_t> redWhite = {Argb(0, 255, 0, 0), kWhite};
    // 255 x 257 is 65535 texels, so index -1 reaches 65535, one past the last texel, and counts as
    // outside. On the 256 x 256 texture the same u lands on the last texel. Filtering on row 0 at
    // u = 0.0 reads a left tap that counts as outside, so white comes out half strength.
    RunExamples({
        {"texel alpha is dropped",
         0x50,
         {Argb(7, 255, 128, 64)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0x1234,
         Rgb565(31, 32, 8)},
        {"outside the texture writes black", 0x50, {kWhite}, 1, 1, 3.0, 0.5, 0, kWhiteDraw, 0x1234, black},
        {"u = -1/65536 wraps to the last texel", 0x50, big, 256, 256, minusOne, 0.0, 0, kWhiteDraw, 0,
         Rgb565(31, 32, 8)},
        {"u = -1/65536 on 65535 texels is outside", 0x50, Solid(65535, kWhite), 255, 257, minusOne, 0.0, 0, kWhiteDraw,
         0x1234, black},
        // Texture alpha.
        {"alpha 8 is skipped", 0x58, {Argb(8, 255, 255, 255)}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, 0x1234, 0x1234},
        {"alpha 9, white over black",
         0x58,
         {Argb(9, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Rgb565(1, 2, 1)},
        {"alpha 128, white over black",
         0x58,
         {Argb(128, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Rgb565(15, 31, 15)},
        {"alpha 128, black over white",
         0x58,
         {Argb(128, 0, 0, 0)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         kWhite565,
         Rgb565(14, 29, 14)},
        {"alpha 239, white over white",
         0x58,
         {Argb(239, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         kWhite565,
         Rgb565(30, 62, 30)},
        {"alpha 240 is opaque",
         0x58,
         {Argb(240, 18, 52, 86)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         kWhite565,
         Rgb565(2, 13, 10)},
        // The draw-alpha series on an opaque white texel.
        {"draw alpha 241 is opaque",
         0x52,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(241, 255, 255, 255),
         black,
         Rgb565(31, 63, 31)},
        {"draw alpha 240 blends",
         0x52,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(240, 255, 255, 255),
         black,
         Rgb565(29, 59, 29)},
        {"draw alpha 128", 0x52, {kWhite}, 1, 1, 0.5, 0.5, 0, Draw(128, 255, 255, 255), black, Rgb565(15, 31, 15)},
        {"draw alpha 0 darkens by one step",
         0x52,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         kWhite565,
         Rgb565(30, 61, 30)},
        {"draw colour tints", 0x52, {kWhite}, 1, 1, 0.5, 0.5, 0, Draw(255, 255, 128, 0), 0x1234, Rgb565(31, 31, 0)},
        // Vertex colours, alone and with the draw colour.
        {"vertex alpha 241 is opaque",
         0x54,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         Argb(241, 255, 255, 255),
         kWhiteDraw,
         black,
         Rgb565(31, 63, 31)},
        {"vertex alpha 240 blends",
         0x54,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         Argb(240, 255, 255, 255),
         kWhiteDraw,
         black,
         Rgb565(29, 59, 29)},
        {"draw and vertex alpha 255 give 253",
         0x56,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         kWhite,
         kWhiteDraw,
         black,
         Rgb565(31, 63, 31)},
        {"draw 255, vertex alpha 241 give 239",
         0x56,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         Argb(241, 255, 255, 255),
         kWhiteDraw,
         black,
         Rgb565(29, 59, 29)},
        // Filtering.
        {"centre of texel (0, 0)", 0x51, kQuad, 2, 2, 0.5, 0.5, 0, kWhiteDraw, 0x1234, Rgb565(31, 0, 0)},
        {"centre of texel (0, 0), texture alpha", 0x59, kQuad, 2, 2, 0.5, 0.5, 0, kWhiteDraw, 0x1234, Rgb565(31, 0, 0)},
        {"white at a texel centre", 0x59, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, kWhiteDraw, black, Rgb565(31, 63, 31)},
        {"white between four centres", 0x59, Solid(9, kWhite), 3, 3, 1.0, 1.0, 0, kWhiteDraw, black,
         Rgb565(31, 62, 31)},
        {"transparent red beside white, over black", 0x59, redWhite, 2, 1, 1.0, 0.5, 0, kWhiteDraw, black,
         Rgb565(15, 31, 15)},
        {"transparent red beside white, over white", 0x59, redWhite, 2, 1, 1.0, 0.5, 0, kWhiteDraw, kWhite565,
         Rgb565(30, 62, 30)},
        {"left edge of row 0 is half transparent", 0x59, Solid(4, kWhite), 2, 2, 0.0, 0.5, 0, kWhiteDraw, black,
         Rgb565(15, 31, 15)},
        {"left tap is the last texel of the row above", 0x59, kQuad, 2, 2, 0.0, 1.5, 0, kWhiteDraw, 0x1234,
         Rgb565(0, 31, 15)},
        {"transparent texels filter to black", 0x51, Solid(4, Argb(0, 255, 255, 255)), 2, 2, 1.0, 1.0, 0, kWhiteDraw,
         kWhite565, black},
        {"filtered, scaled by the draw alpha twice", 0x53, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0,
         Draw(128, 255, 255, 255), kWhite565, Rgb565(30, 62, 30)},
    });
}

// Textured RGB555 destinations, indexes 0x70 to 0x7F. The same sampling rules apply, and bit 15 is
// cleared by every write except a skipped one.
TEST(TriRasterFill, TexturedRgb555Examples)
{
    std::vector<std::uint32_t> big(256 * 256, Argb(255, 1, 1, 1));
    big.back() = Argb(255, 255, 128, 64);
    const double minusOne = -1.0 / 65536.0;
    const std::uint32_t black = 0;
    // Alpha 9 over white gives 30 and over black 1. Draw alpha 0 still rewrites the pixel, turning
    // 31 into 30 and 1 into 0 and clearing bit 15. Draw grey 128 is opaque and gives 255 * 128 /
    // 256 = 127, which packs to 15.
    RunExamples({
        {"opaque white, bit 15 cleared", 0x70, {kWhite}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, 0xFFFF, kWhite555},
        {"texel alpha is dropped",
         0x70,
         {Argb(3, 255, 128, 64)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         kBit15,
         Rgb555(31, 16, 8)},
        {"outside the texture writes black", 0x70, {kWhite}, 1, 1, 0.5, 7.0, 0, kWhiteDraw, 0xFFFF, black},
        {"u = -1/65536 wraps to the last texel", 0x70, big, 256, 256, minusOne, 0.0, 0, kWhiteDraw, 0,
         Rgb555(31, 16, 8)},
        {"alpha 8 keeps the pixel and its bit 15",
         0x78,
         {Argb(8, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0xFFFF,
         0xFFFF},
        {"alpha 9 over black", 0x78, {Argb(9, 255, 255, 255)}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, black, Rgb555(1, 1, 1)},
        {"alpha 9 over white",
         0x78,
         {Argb(9, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         0xFFFF,
         Rgb555(30, 30, 30)},
        {"alpha 239 over black",
         0x78,
         {Argb(239, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         black,
         Rgb555(29, 29, 29)},
        {"alpha 239 over white",
         0x78,
         {Argb(239, 255, 255, 255)},
         1,
         1,
         0.5,
         0.5,
         0,
         kWhiteDraw,
         kWhite555,
         Rgb555(30, 30, 30)},
        {"alpha 240 is opaque", 0x78, {Argb(240, 255, 255, 255)}, 1, 1, 0.5, 0.5, 0, kWhiteDraw, black, kWhite555},
        // The draw-alpha series on an opaque white texel.
        {"draw alpha 241 is opaque", 0x72, {kWhite}, 1, 1, 0.5, 0.5, 0, Draw(241, 255, 255, 255), 0xFFFF, kWhite555},
        {"draw alpha 240 blends",
         0x72,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(240, 255, 255, 255),
         black,
         Rgb555(29, 29, 29)},
        {"draw alpha 0 darkens white by one step",
         0x72,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         0xFFFF,
         Rgb555(30, 30, 30)},
        {"draw alpha 0 turns 1 into 0",
         0x72,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(0, 255, 255, 255),
         kBit15 | Rgb555(1, 1, 1),
         black},
        {"draw grey 128 is opaque",
         0x72,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         0,
         Draw(255, 128, 128, 128),
         0x1234,
         Rgb555(15, 15, 15)},
        {"draw times vertex",
         0x76,
         {kWhite},
         1,
         1,
         0.5,
         0.5,
         kWhite,
         Draw(255, 128, 255, 128),
         black,
         Rgb555(15, 31, 15)},
        // Filtering.
        {"white at a texel centre", 0x79, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, kWhiteDraw, black, kWhite555},
        {"white at a texel centre, no texture alpha", 0x71, Solid(9, kWhite), 3, 3, 1.5, 1.5, 0, kWhiteDraw, black,
         kWhite555},
        {"half white over white", 0x79, Solid(9, Argb(128, 255, 255, 255)), 3, 3, 1.5, 1.5, 0, kWhiteDraw, 0xFFFF,
         Rgb555(30, 30, 30)},
        {"transparent texels filter to black", 0x71, Solid(4, Argb(0, 255, 255, 255)), 2, 2, 1.0, 1.0, 0, kWhiteDraw,
         0xFFFF, black},
        {"centre of texel (0, 0)", 0x79, kQuad, 2, 2, 0.5, 0.5, 0, kWhiteDraw, 0x1234, Rgb555(31, 0, 0)},
    });
}

// The field sums stay within their fields when a colour attribute reaches past 255 (here records filled
// directly with 300 and 400, as fixed-point overshoot can produce): held at the field's maximum rather
// than carried into the neighbouring field or bit 15.
TEST(TriRasterFill, SixteenBitFieldSumsAreHeldAtTheirMaximum)
{
    // Set up before the direct member calls in the loop.
    TriRasterInitTable();
    struct Case
    {
        std::string what;
        unsigned index;
        // Whole units, shifted into 16.16 below. 300 and 400 lie outside the range that a packed
        // colour can give.
        std::int32_t alpha, red, green, blue; // whole units
        std::uint32_t destination;
        std::uint32_t expected;
    };
    // Half-white texels sampled at a centre: F has alpha 127 and colour 126; a factor of 300 makes
    // a = 148 (k = 13) and a premultiplied colour of 172, so each field sum passes its maximum.
    const std::vector<std::uint32_t> halfWhite = Solid(9, Argb(128, 255, 255, 255));
    // One descriptor for every case. Untextured indexes such as 0x44 receive it too, and the
    // examples show it makes no difference to them.
    const TriRasterTexture texture = Descriptor(halfWhite, 3, 3);
    // Both the member and the reference must give the held result, so neither may carry a field
    // sum into its neighbour or into bit 15.
    const Case cases[] = {
        {"RGB555, filtered, vertex factor over 255", 0x7D, 300, 300, 300, 300, 0xFFFF, kWhite555},
        {"RGB565, filtered, vertex factor over 255", 0x5D, 300, 300, 300, 300, 0xFFFF, kWhite565},
        {"RGB555, only the blue sum passes", 0x7D, 300, 0, 0, 300, Rgb555(3, 3, 31), Rgb555(1, 1, 31)},
        // Blue's whole integer part (400) takes part in the shared product: 25 plus 14 kept.
        {"RGB565, shaded blue past 255", 0x44, 128, 0, 0, 400, kWhite565, Rgb565(14, 29, 31)},
        {"RGB555, shaded blue past 255", 0x64, 128, 0, 0, 400, 0xFFFF, Rgb555(14, 14, 31)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // These records carry no colour argument; all four channels are set in the loop below.
        TriRasterVertex tri[3] = {Record(-1, -1, 1.5, 1.5), Record(9, -1, 1.5, 1.5), Record(-1, 9, 1.5, 1.5)};
        for (TriRasterVertex& v : tri)
        {
            // Shifting by 16 turns whole units into 16.16; 400 << 16 still fits in 32 bits.
            v.alpha = c.alpha << 16;
            v.red = c.red << 16;
            v.green = c.green << 16;
            v.blue = c.blue << 16;
        }
        Canvas canvas(4, 4, 2);
        canvas.Fill(c.destination);
        CallMember(c.index, tri, canvas, &texture);
        // Printed in hex on failure, since the fields are easier to read that way.
        EXPECT_EQ(canvas.At(1, 2), c.expected) << std::hex << canvas.At(1, 2);
        Canvas reference(4, 4, 2);
        reference.Fill(c.destination);
        // The reference is checked against the same expected value, not against the member's
        // result, so a fault shared by both still fails.
        RasterReference::Fill(c.index, tri, reference.Bits(), reference.Pitch(), texture, kWhiteDraw,
                              reference.Bounds());
        EXPECT_EQ(reference.At(1, 2), c.expected) << "reference";
    }
}

// Rows of a 16-bit destination lie 2 * (pitch / 2) bytes apart: an odd pitch counts as one byte less.
TEST(TriRasterFill, SixteenBitRowsRoundAnOddPitchDown)
{
    // Set up before the members are called directly.
    TriRasterInitTable();
    // One opaque white texel; the textured indexes sample it at its centre.
    const std::vector<std::uint32_t> texels = {kWhite};
    const TriRasterTexture texture = Descriptor(texels, 1, 1);
    // One shading member and one textured member for each 16-bit format.
    for (unsigned index : {0x44u, 0x50u, 0x64u, 0x70u})
    {
        SCOPED_TRACE(index);
        // 5 pixels a row, pitch 11: rows start every 10 bytes.
        std::vector<std::uint16_t> buffer(5 * 3 + 8, 0x8001);
        // The long edge lies on x + y = 10. The pixel centres reach (4.5, 2.5), which sums to 7,
        // so every pixel inside the bounds is covered.
        const TriRasterVertex tri[3] = {Record(0, 0, 0.5, 0.5, kWhite), Record(10, 0, 0.5, 0.5, kWhite),
                                        Record(0, 10, 0.5, 0.5, kWhite)};
        // Bounds spanning 5 pixels across and 3 rows down.
        const TriRasterBounds bounds{0, 0, 5, 3};
        // The member is called directly rather than through Canvas, so the odd pitch of 11 bytes
        // reaches it unchanged.
        TriRasterFillMember(index)(tri, buffer.data(), 11, &texture, &kWhiteDraw, &bounds);
        // The white that each format packs: 0x7FFF for RGB555 and 0xFFFF for RGB565.
        const std::uint16_t white = index >= 0x60 ? kWhite555 : kWhite565;
        // Rows 10 bytes apart leave the 15 pixels back to back. If rows were 11 bytes apart, the
        // second row would start halfway through a pixel.
        for (std::size_t i = 0; i < 15; ++i)
            EXPECT_EQ(buffer[i], white) << i;
        // The entries past the three rows must stay untouched, so no row was placed further out
        // than 10 bytes apart.
        for (std::size_t i = 15; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0x8001) << i;
    }
}

} // namespace
