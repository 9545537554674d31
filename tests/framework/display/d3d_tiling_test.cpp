/*
 * Exercises texture tiling and conversion: the piece-size table, how SetupPieces splits an image
 * into a grid of pieces under device limits held in globals, and the choice of texture size and
 * format. Further cases cover texel conversions in both directions, vertex list growth, polygon
 * clipping and piece lookup. Cases that depend on the limits use TextureLimits, which sets
 * generous limits before each test and restores the defaults afterwards.
 */
#include "framework/display/d3d_texture.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace Kest;
using Platform::D3DTLVertex;

// Sets the process-wide device limits for one test and puts the defaults back afterwards.
class TextureLimits : public testing::Test
{
protected:
    // Up to 1024 per side, a minimum of 1 and an aspect of up to 65536, so the image alone shapes
    // the pieces unless a test calls SetLimits.
    void SetUp() override { SetLimits(1024, 1024, 1, 1, 65536); }
    void TearDown() override
    {
        // Restores the limits and clears the supported-format mask, so later tests see the
        // defaults.
        ResetTextureLimits();
        gSupportedTextureFormats = 0;
    }

    // Writes the global limits that the layout, size and lookup tests depend on.
    static void SetLimits(int maxWidth, int maxHeight, int minWidth, int minHeight, int aspect)
    {
        gMaxTextureWidth = maxWidth;
        gMaxTextureHeight = maxHeight;
        gMinTextureWidth = minWidth;
        gMinTextureHeight = minHeight;
        gMaxTextureAspect = aspect;
    }
};

struct Size
{
    int width;
    int height;
};

// "WxH", so a failure shows both sides at once.
std::string Describe(const Size& s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// BuildPieceSizeTable fills gPieceSizeTable, indexed by side length. Entries are powers of two but
// not always the next one up: 400 gives 128 and 600 gives 64. The 800 -> 256 and 600 -> 64 entries
// reappear as the piece sizes of the Wide layout below.
TEST(TextureTiling, PieceSizeTableEntries)
{
    BuildPieceSizeTable();
    const struct
    {
        int n;
        int entry;
    } cases[] = {{0, 1},     {3, 4},     {60, 64},   {65, 128}, {100, 128}, {130, 128}, {192, 256},
                 {300, 256}, {400, 128}, {480, 512}, {600, 64}, {640, 512}, {800, 256}, {960, 1024}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(gPieceSizeTable[static_cast<std::size_t>(c.n)], c.entry);
    }
}

// One layout example: device limits (one minimum for both sides), image flags, image size, the
// expected grid, the sizes of ordinary, last-column, last-row and corner pieces, and MaxU and
// MaxV.
struct LayoutCase
{
    const char* name;
    int maxWidth, maxHeight, minSide, aspect;
    int flags;
    Size image;
    int columns, rows;
    Size ordinary, lastColumn, lastRow, corner;
    float maxU, maxV;
};

class TextureLayout : public TextureLimits, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P(TextureLayout, PiecesMatchTheLimits)
{
    const LayoutCase& c = GetParam();
    SetLimits(c.maxWidth, c.maxHeight, c.minSide, c.minSide, c.aspect);
    TextureData data;
    data.ImageFlags = c.flags;
    // Builds the piece grid from the current limits and ImageFlags.
    data.SetupPieces(c.image.width, c.image.height);

    ASSERT_EQ(data.Columns, c.columns);
    ASSERT_EQ(data.Rows, c.rows);
    ASSERT_EQ(data.Pieces.size(), static_cast<std::size_t>(c.columns * c.rows));
    EXPECT_EQ(data.PieceWidth, c.ordinary.width);
    EXPECT_EQ(data.PieceHeight, c.ordinary.height);
    // Image size over ordinary piece size; for Screen, 640 / 512 = 1.25 and 480 / 512 = 0.9375.
    EXPECT_FLOAT_EQ(data.MaxU, c.maxU);
    EXPECT_FLOAT_EQ(data.MaxV, c.maxV);
    for (int row = 0; row < c.rows; ++row)
    {
        for (int col = 0; col < c.columns; ++col)
        {
            const bool lastColumn = col == c.columns - 1;
            const bool lastRow = row == c.rows - 1;
            // The corner is tested first, then the last row, then the last column.
            const Size expected = lastColumn && lastRow ? c.corner
                                  : lastRow             ? c.lastRow
                                  : lastColumn          ? c.lastColumn
                                                        : c.ordinary;
            // Pieces are stored row by row.
            const TexturePiece& piece = data.Pieces[static_cast<std::size_t>(row * c.columns + col)];
            SCOPED_TRACE("piece " + std::to_string(col) + "," + std::to_string(row));
            EXPECT_EQ(Describe({piece.width, piece.height}), Describe(expected));
            // Laying out pieces creates no textures.
            EXPECT_EQ(piece.texture, nullptr);
        }
    }
}

// Wide: 800 = 3 * 256 + 32 gives 4 columns with a last one 32 wide, and 600 = 9 * 64 + 24 gives 10
// rows with the 24 left over rounded up to 32. Aspect8 widens 1000 to 1024 and raises the height
// to 1024 / 8 = 128. NoLimits and Flag64 give 64-sided pieces; FlagPowerOfTwo gives a single 512 x
// 256 piece.
INSTANTIATE_TEST_SUITE_P(
    Examples, TextureLayout,
    testing::Values(
        LayoutCase{"Small",
                   1024,
                   1024,
                   1,
                   65536,
                   0,
                   {100, 100},
                   1,
                   1,
                   {128, 128},
                   {128, 128},
                   {128, 128},
                   {128, 128},
                   0.78125f,
                   0.78125f},
        LayoutCase{"Screen",
                   1024,
                   1024,
                   1,
                   65536,
                   0,
                   {640, 480},
                   2,
                   1,
                   {512, 512},
                   {128, 512},
                   {512, 512},
                   {128, 512},
                   1.25f,
                   0.9375f},
        LayoutCase{"Wide",
                   1024,
                   1024,
                   1,
                   65536,
                   0,
                   {800, 600},
                   4,
                   10,
                   {256, 64},
                   {32, 64},
                   {256, 32},
                   {32, 32},
                   3.125f,
                   9.375f},
        LayoutCase{"Odd",
                   1024,
                   1024,
                   1,
                   65536,
                   0,
                   {300, 200},
                   2,
                   1,
                   {256, 256},
                   {64, 256},
                   {256, 256},
                   {64, 256},
                   300.0f / 256.0f,
                   200.0f / 256.0f},
        // The width divides evenly: the last column keeps ordinary pieces and the corner their width.
        LayoutCase{"EvenWidth",
                   1024,
                   1024,
                   1,
                   65536,
                   0,
                   {1024, 768},
                   1,
                   2,
                   {1024, 512},
                   {1024, 512},
                   {1024, 256},
                   {1024, 256},
                   1.0f,
                   1.5f},
        LayoutCase{"SmallDevice",
                   256,
                   256,
                   1,
                   65536,
                   0,
                   {640, 480},
                   3,
                   2,
                   {256, 256},
                   {128, 256},
                   {256, 256},
                   {128, 256},
                   2.5f,
                   1.875f},
        LayoutCase{"Aspect8",
                   1024,
                   1024,
                   1,
                   8,
                   0,
                   {1000, 10},
                   1,
                   1,
                   {1024, 128},
                   {1024, 128},
                   {1024, 128},
                   {1024, 128},
                   1000.0f / 1024.0f,
                   10.0f / 128.0f},
        LayoutCase{"NoLimits",
                   64,
                   64,
                   64,
                   1,
                   0,
                   {100, 100},
                   2,
                   2,
                   {64, 64},
                   {64, 64},
                   {64, 64},
                   {64, 64},
                   100.0f / 64.0f,
                   100.0f / 64.0f},
        LayoutCase{
            "NoLimitsScreen", 64, 64, 64, 1, 0, {640, 480}, 10, 8, {64, 64}, {64, 64}, {64, 64}, {64, 64}, 10.0f, 7.5f},
        LayoutCase{"Flag64",
                   1024,
                   1024,
                   1,
                   65536,
                   kTextureFlagPieces64,
                   {100, 100},
                   2,
                   2,
                   {64, 64},
                   {64, 64},
                   {64, 64},
                   {64, 64},
                   100.0f / 64.0f,
                   100.0f / 64.0f},
        LayoutCase{"FlagPowerOfTwo",
                   1024,
                   1024,
                   1,
                   65536,
                   kTextureFlagPowerOfTwo,
                   {300, 200},
                   1,
                   1,
                   {512, 256},
                   {512, 256},
                   {512, 256},
                   {512, 256},
                   300.0f / 512.0f,
                   200.0f / 256.0f}),
    [](const testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// The traces that follow: 3 x 3 is lifted to the minimums 16 x 8. 4 x 100 ends at 32 x 128, the
// width doubled until 128 / 32 = 4. 2000 x 1 is cut to 1024, lifted to 8 high, then the height
// doubles until 1024 / 256 = 4.
TEST_F(TextureLimits, ChooseTextureSizeRaisesToTheMinimumAndKeepsTheAspect)
{
    // Unequal minimums (16 wide, 8 high) and an aspect of 4.
    SetLimits(1024, 1024, 16, 8, 4);
    int width = 3;
    int height = 3;
    ChooseTextureSize(width, height, false, true, 0);
    EXPECT_EQ(Describe({width, height}), "16x8") << "raised to the minimum of each side";

    width = 4;
    height = 100;
    ChooseTextureSize(width, height, true, true, 0);
    EXPECT_EQ(Describe({width, height}), "32x128") << "width doubled until the aspect holds";

    width = 300;
    height = 300;
    ChooseTextureSize(width, height, false, false, 0);
    EXPECT_EQ(Describe({width, height}), "300x300") << "without adjusting the sizes stay";

    width = 2000;
    height = 1;
    ChooseTextureSize(width, height, true, true, 0);
    EXPECT_EQ(Describe({width, height}), "1024x256") << "the maximum, then the aspect";
}

// Each known code maps to a pixel format and back again. An unknown code, or a format that matches
// no code, gives 0.
TEST(TextureFormats, CodesAndDescriptionsRoundTrip)
{
    for (const int code :
         {kTextureFormatA8R8G8B8, kTextureFormatA4R4G4B4, kTextureFormatR5G6B5, kTextureFormatPalette8})
    {
        SCOPED_TRACE(code);
        const Platform::D3DPixelFormat format = TexturePixelFormat(code);
        // Every known format reports a size of 32.
        EXPECT_EQ(format.size, 32u);
        EXPECT_EQ(TextureFormatCode(format), code);
    }
    const Platform::D3DPixelFormat a4 = TexturePixelFormat(kTextureFormatA4R4G4B4);
    EXPECT_EQ(a4.alphaMask, 0xF000u);
    EXPECT_EQ(a4.redMask, 0x0F00u);
    EXPECT_EQ(TexturePixelFormat(kTextureFormatR5G6B5).flags, Platform::DDPF_RGB);

    // 3 is none of the four codes and yields a default-constructed format.
    const Platform::D3DPixelFormat unknown = TexturePixelFormat(3);
    EXPECT_EQ(unknown, Platform::D3DPixelFormat{});
    EXPECT_EQ(TextureFormatCode(unknown), 0);

    // Same flags and bit count as R5G6B5, but with 555 masks, so no code matches.
    Platform::D3DPixelFormat x1r5g5b5 = TexturePixelFormat(kTextureFormatR5G6B5);
    x1r5g5b5.redMask = 0x7C00;
    x1r5g5b5.greenMask = 0x03E0;
    EXPECT_EQ(TextureFormatCode(x1r5g5b5), 0) << "masks must match exactly";

    // Palette8 ignores the masks.
    Platform::D3DPixelFormat palette = TexturePixelFormat(kTextureFormatPalette8);
    palette.redMask = 0x12345678;
    EXPECT_EQ(TextureFormatCode(palette), kTextureFormatPalette8) << "only flags and bit count count for Palette8";
}

// The cases show the order: the palette when one was made and is supported. Opaque images get
// R5G6B5 unless kTextureFlagNo565 or no support, then A8R8G8B8. Images with alpha get A8R8G8B8, or
// A4R4G4B4 when the flag prefers it and it is supported, or when A8R8G8B8 is missing. With nothing
// supported the answer is A4R4G4B4.
TEST(TextureFormats, ChoiceFollowsImageAndDevice)
{
    const int all = kTextureFormatA8R8G8B8 | kTextureFormatA4R4G4B4 | kTextureFormatR5G6B5;
    const struct
    {
        const char* name;
        bool opaque;
        bool paletteMade;
        int flags;
        int supported;
        int expected;
    } cases[] = {
        {"opaque gets 565", true, false, 0, all, kTextureFormatR5G6B5},
        {"flag 8 refuses 565", true, false, kTextureFlagNo565, all, kTextureFormatA8R8G8B8},
        {"opaque without 565", true, false, 0, kTextureFormatA8R8G8B8, kTextureFormatA8R8G8B8},
        {"alpha gets 8888", false, false, 0, all, kTextureFormatA8R8G8B8},
        {"alpha without 8888", false, false, 0, kTextureFormatA4R4G4B4 | kTextureFormatR5G6B5, kTextureFormatA4R4G4B4},
        {"flag 4 prefers 4444", false, false, kTextureFlagPrefer4444, all, kTextureFormatA4R4G4B4},
        {"flag 4 without 4444", false, false, kTextureFlagPrefer4444, kTextureFormatA8R8G8B8, kTextureFormatA8R8G8B8},
        {"palette wins", true, true, 0, all | kTextureFormatPalette8, kTextureFormatPalette8},
        {"nothing offered", false, false, 0, 0, kTextureFormatA4R4G4B4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseTextureFormat(c.opaque, c.paletteMade, c.flags, c.supported), c.expected);
    }
}

// --- Pixel conversions -------------------------------------------------------------------------------------

constexpr std::uint32_t kUnwritten = 0xDEADBEEF;

// A 100 x 100 image goes into a 128 x 128 texture. Texels one beyond the right and bottom edges
// repeat the last column and row, and all others stay untouched.
TEST(TextureUpload, SmallImageRepeatsItsLastColumnAndRow)
{
    const int side = 100;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side * side));
    for (int i = 0; i < side * side; ++i)
        pixels[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 7919);
    TextureSource source;
    source.bits = pixels.data();
    source.width = side;
    source.height = side;

    const int texture = 128;
    // 528 bytes, 16 more than 128 texels need, so a converter that used the width for the pitch
    // would misplace rows.
    const int pitch = texture * 4 + 16; // rows further apart than their texels
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(pitch * texture));
    // Marker pattern in every texel, so unwritten texels show.
    for (std::size_t i = 0; i < texels.size(); i += 4)
        std::memcpy(&texels[i], &kUnwritten, 4);
    ConvertToTexels(source, 0, 0, texture, texture, kTextureFormatA8R8G8B8, texels.data(), pitch);

    const auto at = [&](int x, int y)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, &texels[static_cast<std::size_t>(y * pitch + x * 4)], 4);
        return v;
    };
    const auto pixel = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * side + x)]; };
    EXPECT_EQ(at(0, 0), pixel(0, 0));
    EXPECT_EQ(at(99, 99), pixel(99, 99));
    for (int i = 0; i < side; i += 33)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(100, i), pixel(99, i)) << "column 100 repeats column 99";
        EXPECT_EQ(at(i, 100), pixel(i, 99)) << "row 100 repeats row 99";
        EXPECT_EQ(at(101, i), kUnwritten);
        EXPECT_EQ(at(i, 101), kUnwritten);
    }
    // The corner just outside the image copies its last pixel.
    EXPECT_EQ(at(100, 100), pixel(99, 99));
    EXPECT_EQ(at(127, 127), kUnwritten);
    EXPECT_EQ(at(101, 100), kUnwritten);
}

// A4R4G4B4 keeps the top nibble of each channel: 0x80FF8040 gives 8, F, 8, 4 = 0x8F84. R5G6B5
// keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF >> 3 = 0x1F, 0x80 >> 2 = 0x20, 0x40
// >> 3 = 8, packed as 0xFC08.
TEST(TextureUpload, FormatsConvertPixelsAndPaletteIndices)
{
    const std::uint32_t colours[2] = {0x80FF8040, 0xFF123456};
    TextureSource source;
    source.bits = colours;
    source.width = 2;
    source.height = 1;

    std::uint16_t texels16[2] = {0, 0};
    // A pitch of 4 bytes holds the two 16-bit texels of the row.
    ConvertToTexels(source, 0, 0, 2, 1, kTextureFormatA4R4G4B4, texels16, 4);
    EXPECT_EQ(texels16[0], 0x8F84);
    EXPECT_EQ(texels16[1], 0xF135);
    ConvertToTexels(source, 0, 0, 2, 1, kTextureFormatR5G6B5, texels16, 4);
    EXPECT_EQ(texels16[0], 0xFC08);
    EXPECT_EQ(texels16[1], 0x11AA);

    // A palette image takes its colours from the table, or hands over its indices.
    std::vector<std::uint32_t> table(256, 0);
    table[5] = 0xFF00FF00;
    const std::uint8_t indices[2] = {5, 7};
    TextureSource paletted;
    paletted.palette = table.data();
    paletted.indices = indices;
    paletted.width = 2;
    paletted.height = 1;
    // Both prefilled with 1, so the zero below proves a write.
    std::uint32_t texels32[2] = {1, 1};
    ConvertToTexels(paletted, 0, 0, 2, 1, kTextureFormatA8R8G8B8, texels32, 8);
    EXPECT_EQ(texels32[0], 0xFF00FF00u);
    // Index 7 reads table entry 7, which is 0.
    EXPECT_EQ(texels32[1], 0u);
    std::uint8_t bytes[2] = {0, 0};
    // A Palette8 target receives the indices unchanged.
    ConvertToTexels(paletted, 0, 0, 2, 1, kTextureFormatPalette8, bytes, 2);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], 7);
}

// The source pitch is in bytes and the output stride in pixels.
TEST(TextureReadBack, ConversionsGiveArgbPixels)
{
    const std::uint16_t a4[2] = {0x8F0A, 0x0123};
    std::uint32_t out[2] = {0, 0};
    // Each nibble moves to the top of its byte with a zero low nibble (A gives A0), and alpha is
    // forced to FF.
    ConvertFromTexels(a4, 4, kTextureFormatA4R4G4B4, nullptr, 2, 1, out, 2);
    EXPECT_EQ(out[0], 0xFFF000A0u) << "alpha comes back opaque";
    EXPECT_EQ(out[1], 0xFF102030u);

    const std::uint16_t r5[1] = {0xFFFF};
    ConvertFromTexels(r5, 2, kTextureFormatR5G6B5, nullptr, 1, 1, out, 1);
    // The 5- and 6-bit fields are shifted up with zero low bits: 0x1F gives 0xF8 and 0x3F gives
    // 0xFC.
    EXPECT_EQ(out[0], 0xFFF8FCF8u);

    const std::uint32_t a8[1] = {0x12345678};
    ConvertFromTexels(a8, 4, kTextureFormatA8R8G8B8, nullptr, 1, 1, out, 1);
    EXPECT_EQ(out[0], 0x12345678u);

    Platform::PaletteEntry entries[256] = {};
    // The first three fields become red, green and blue, and the fourth becomes alpha.
    entries[9] = Platform::PaletteEntry{0x11, 0x22, 0x33, 0x80};
    const std::uint8_t index[1] = {9};
    ConvertFromTexels(index, 1, kTextureFormatPalette8, entries, 1, 1, out, 1);
    EXPECT_EQ(out[0], 0x80112233u);

    // Rows a pitch apart in, a stride apart out.
    const std::uint16_t grid[2][3] = {{0xF00F, 0xF0F0, 0}, {0xFF00, 0xF000, 0}};
    std::uint32_t block[2][4] = {};
    // The 6-byte pitch skips the third texel of each row, and stride 4 leaves block columns 2 and
    // 3 alone.
    ConvertFromTexels(grid, 6, kTextureFormatA4R4G4B4, nullptr, 2, 2, &block[0][0], 4);
    EXPECT_EQ(block[0][0], 0xFF0000F0u);
    EXPECT_EQ(block[0][1], 0xFF00F000u);
    EXPECT_EQ(block[1][0], 0xFFF00000u);
    EXPECT_EQ(block[1][2], 0u);
}

// --- Vertex lists and clipping ------------------------------------------------------------------------------

D3DTLVertex V(float x, float y, float tu = 0.0f, float tv = 0.0f, std::uint32_t diffuse = 0xFFFFFFFF)
{
    D3DTLVertex v;
    v.x = x;
    v.y = y;
    v.tu = tu;
    v.tv = tv;
    v.diffuse = diffuse;
    return v;
}

TEST(VertexList, GrowsPastItsPlaceAndKeepsTheVertices)
{
    VertexList list;
    // Starts with room for 100 vertices.
    EXPECT_EQ(list.Capacity(), 100);
    for (int i = 0; i < 250; ++i)
        list.Add(V(static_cast<float>(i), 0.0f));
    EXPECT_EQ(list.Size(), 250);
    // Capacity doubles as needed: 100, 200, then 400 for 250 vertices.
    EXPECT_EQ(list.Capacity(), 400);
    for (int i = 0; i < 250; i += 49)
        EXPECT_EQ(list[i].x, static_cast<float>(i));
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
}

// Min keeps coordinates equal to the bound; Max treats them as outside. Each call refills the
// output list, so sizes do not add up.
TEST(PolygonClip, MinKeepsTheBoundAndMaxDropsIt)
{
    VertexList square;
    square.Add(V(0, 0));
    square.Add(V(0, 10));
    square.Add(V(10, 10));
    square.Add(V(10, 0));
    VertexList out;
    ClipPolygonMin(square, out, VertexComponent::X, 0.0f);
    EXPECT_EQ(out.Size(), 4) << "vertices on a minimum bound are inside";

    // The two vertices at x = 10 are replaced by crossings at the bound, so the polygon still has
    // 4 vertices.
    ClipPolygonMax(square, out, VertexComponent::X, 10.0f);
    ASSERT_EQ(out.Size(), 4) << "vertices on a maximum bound are outside and replaced by crossings";
    for (int i = 0; i < out.Size(); ++i)
        EXPECT_LE(out[i].x, 10.0f);

    // Cut at half height, the square keeps 4 vertices and its top at 5.
    ClipPolygonMax(square, out, VertexComponent::Y, 5.0f);
    ASSERT_EQ(out.Size(), 4);
    float maxY = 0.0f;
    for (int i = 0; i < out.Size(); ++i)
        maxY = std::max(maxY, out[i].y);
    EXPECT_FLOAT_EQ(maxY, 5.0f);

    VertexList single;
    single.Add(V(0, 0));
    // A single vertex, even inside the bound, gives no polygon.
    ClipPolygonMin(single, out, VertexComponent::X, -5.0f);
    EXPECT_EQ(out.Size(), 0) << "fewer than two vertices give nothing";

    // Every x is below 20, so everything is cut.
    ClipPolygonMin(square, out, VertexComponent::X, 20.0f);
    EXPECT_EQ(out.Size(), 0);
}

TEST(PolygonClip, CrossingsInterpolateCoordinatesAndTruncateColours)
{
    const D3DTLVertex p = []
    {
        D3DTLVertex v = V(0, 0, 0.0f, 0.0f, 0xFF000000);
        v.z = 0.25f;
        v.specular = 7;
        return v;
    }();
    const D3DTLVertex c = V(10, 20, 1.0f, 0.5f, 0x00FF0A01);
    // Moves x, y, tu and tv from the first vertex toward the second by the fraction; z and
    // specular are copied from the first, and each colour byte is interpolated and truncated.
    const D3DTLVertex m = LerpVertex(p, c, 0.3f);
    EXPECT_FLOAT_EQ(m.x, 3.0f);
    EXPECT_FLOAT_EQ(m.y, 6.0f);
    EXPECT_FLOAT_EQ(m.tu, 0.3f);
    EXPECT_FLOAT_EQ(m.tv, 0.15f);
    EXPECT_EQ(m.z, 0.25f) << "z comes from the first vertex";
    EXPECT_EQ(m.specular, 7u);
    // alpha 255 -> 0: 255 - 76.5 = 178.5 -> 178; red 0 -> 255: 76.5 -> 76; green 10 * 0.3 = 3; blue 0.3 -> 0.
    EXPECT_EQ(m.diffuse, 0xB24C0300u);

    // Equal colours come out unchanged, with no drift from truncation.
    const D3DTLVertex same = LerpVertex(V(0, 0, 0, 0, 0x80402010), V(4, 0, 0, 0, 0x80402010), 0.5f);
    EXPECT_EQ(same.diffuse, 0x80402010u);
}

TEST(PolygonClip, RectangleAndUnitSquare)
{
    VertexList polygon;
    VertexList scratch;
    polygon.Add(V(-5, -5));
    polygon.Add(V(-5, 15));
    polygon.Add(V(15, 15));
    polygon.Add(V(15, -5));
    // Clips in place and uses the scratch list; the 20-wide square is cut to 10 x 10.
    ClipPolygonToRect(polygon, scratch, Kest::Rect(0, 0, 10, 10));
    ASSERT_EQ(polygon.Size(), 4);
    for (int i = 0; i < polygon.Size(); ++i)
    {
        EXPECT_GE(polygon[i].x, 0.0f);
        EXPECT_GE(polygon[i].y, 0.0f);
        EXPECT_LE(polygon[i].x, 10.0f);
        EXPECT_LE(polygon[i].y, 10.0f);
    }

    // A triangle whose texture coordinates run from 0.5 to 1.5 across: the part in the first piece.
    polygon.Clear();
    polygon.Add(V(0, 0, 0.5f, 0.0f));
    polygon.Add(V(10, 0, 1.5f, 0.0f));
    polygon.Add(V(0, 10, 0.5f, 0.9f));
    // Keeps the part whose texture coordinates lie in the unit square, here cutting tu at 1.
    ClipToUnitSquare(polygon, scratch);
    ASSERT_GT(polygon.Size(), 2);
    for (int i = 0; i < polygon.Size(); ++i)
    {
        EXPECT_GE(polygon[i].tu, 0.5f);
        EXPECT_LE(polygon[i].tu, 1.0f);
    }

    polygon.Clear();
    polygon.Add(V(0, 0, 1.0f, 0.0f));
    polygon.Add(V(1, 0, 2.0f, 0.0f));
    polygon.Add(V(0, 1, 1.0f, 0.5f));
    // tu = 1 is on the upper bound, which counts as outside, so nothing is left.
    ClipToUnitSquare(polygon, scratch);
    EXPECT_EQ(polygon.Size(), 0) << "tu = 1 lies outside the unit square";
}

// --- Piece look-up -------------------------------------------------------------------------------------------

TEST_F(TextureLimits, PieceLookUpCutsAtThePieceEdge)
{
    TextureData data;
    // With the default limits, 640 x 480 gives a 512-wide and a 128-wide column, each one 512-high
    // piece.
    data.SetupPieces(640, 480);

    int width = 100;
    int height = 50;
    // Returns the piece that holds the point and its texture coordinates, cutting the size to the
    // piece edge: 500 + 100 passes 512, leaving width 12; vb = (10 + 50) / 512.
    PieceArea area = data.GetPiece(500, 10, width, height);
    ASSERT_EQ(area.piece, &data.Pieces[0]);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 50);
    EXPECT_FLOAT_EQ(area.ua, 500.0f / 512.0f);
    EXPECT_FLOAT_EQ(area.ub, 1.0f);
    EXPECT_FLOAT_EQ(area.va, 10.0f / 512.0f);
    EXPECT_FLOAT_EQ(area.vb, 60.0f / 512.0f);

    width = 200;
    height = 480;
    // x = 600 lies 88 into the second piece, so 128 - 88 = 40.
    area = data.GetPiece(600, 0, width, height);
    ASSERT_EQ(area.piece, &data.Pieces[1]);
    EXPECT_EQ(width, 40) << "the last column is 128 texels wide";
    EXPECT_FLOAT_EQ(area.ua, 88.0f / 128.0f);
    EXPECT_FLOAT_EQ(area.ub, 1.0f);
    EXPECT_FLOAT_EQ(area.vb, 480.0f / 512.0f);

    // Reset, since GetPiece changes the size in place.
    width = 10;
    height = 10;
    // x = 1100 lies past the 512 + 128 = 640 columns of the grid.
    EXPECT_EQ(data.GetPiece(1100, 0, width, height).piece, nullptr) << "outside the grid";
    width = 10;
    height = 10;
    EXPECT_EQ(data.GetPiece(-1, 0, width, height).piece, nullptr);

    float fw = 20.0f;
    float fh = 5.0f;
    // The float overload cuts the same way: 512 - 510.5 = 1.5.
    const PieceArea floatArea = data.GetPiece(510.5f, 0.0f, fw, fh);
    ASSERT_EQ(floatArea.piece, &data.Pieces[0]);
    EXPECT_FLOAT_EQ(fw, 1.5f);
}

} // namespace
