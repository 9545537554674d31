/*
 * Tests TriRasterDrawStrip from its inputs to the routines it picks from TriRasterFillTable, and
 * down to the pixels they write. Most spy tests call Spies() to put a recording function in every
 * table entry, so each draw leaves one SpyCall per triangle handed on; SetUp and TearDown call
 * TriRasterInitTable so no spy outlives its test. These tests cover strip splitting and winding,
 * culling by visible spans, index choice, the conversion to 16.16 records and the texture
 * descriptor, and clip-made fans. The remaining tests draw real pixels into Canvas buffers. They
 * check the coverage rule at the clip's edges, pitch and destination limits, and that wild input
 * stays inside the guard.
 */
#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_fill_local.hpp"
#include "framework/raster/visible_spans.hpp"
#include "tri_raster_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <utility>

namespace
{

using namespace RasterTest;
using Kest::TriangleVertex;

// --- A spy in every table entry, recording what the entry hands to the routine ---------------------------

struct SpyCall
{
    // The table position of the entry that ran, compared with the index the draw was expected to
    // pick.
    unsigned index;
    // The three records are copied by value, so a test can read them after the draw has returned.
    TriRasterVertex v[3];
    TriRasterTexture texture;
    TriRasterColor color;
    TriRasterBounds bounds;
    std::int32_t pitch;
    void* bits;
};
// A global, because a spy must keep the table's plain function signature and so can carry no
// object; it is cleared in SetUp and before each draw whose calls a test counts.
std::vector<SpyCall> gCalls;

// Each instantiation records its own template index, which gives every table entry a distinct
// function that says where it sits.
template <unsigned Index>
void Spy(const TriRasterVertex* v, void* bits, std::int32_t pitch, const TriRasterTexture* texture,
         const TriRasterColor* color, const TriRasterBounds* bounds)
{
    // The spy reads texture, colour and bounds through their pointers, so the draw must hand every
    // entry non-null ones, even for an untextured draw.
    gCalls.push_back({Index, {v[0], v[1], v[2]}, *texture, *color, *bounds, pitch, bits});
}

// The fold expression assigns Spy<0> to Spy<count - 1> to entries 0 to count - 1, so every table
// entry is covered whatever the count is.
template <std::size_t... I> void InstallSpies(std::index_sequence<I...>)
{
    ((TriRasterFillTable[I] = &Spy<static_cast<unsigned>(I)>), ...);
}

class TriRasterStrip : public ::testing::Test
{
protected:
    // Reinitialising here undoes any table change an earlier test left, before this test's calls
    // are cleared.
    void SetUp() override
    {
        TriRasterInitTable();
        gCalls.clear();
    }
    // Puts the real routines back, so later tests that draw real pixels never reach a spy.
    void TearDown() override { TriRasterInitTable(); }
    // Optional per test: tests that check pixels leave this uncalled and run the real routines.
    static void Spies() { InstallSpies(std::make_index_sequence<kTriRasterFillCount>{}); }
};

const Kest::Color kOpaqueWhiteColor(255, 255, 255, 255);

// Five strip vertices give three triangles; every odd-numbered triangle has its last two corners
// swapped, so (1, 2, 3) reaches the routine as (1, 3, 2) and all triangles keep one winding.
TEST_F(TriRasterStrip, StripOrderAndWinding)
{
    Spies();
    // A 64 x 64 buffer of 32-bit pixels, so a row is 64 * 4 = 256 bytes, the pitch passed below.
    std::vector<std::uint32_t> pixels(64 * 64);
    const TriangleVertex quad[5] = {Vertex(1, 1), Vertex(9, 1), Vertex(1, 9), Vertex(9, 9), Vertex(1, 17)};
    // Three vertices form exactly one triangle.
    TriRasterDrawStrip(quad, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 64, 64), pixels.data(), 256, 0x8888,
                       false, false);
    ASSERT_EQ(gCalls.size(), 1u);
    gCalls.clear();
    TriRasterDrawStrip(quad, 5, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 64, 64), pixels.data(), 256, 0x8888,
                       false, false);
    ASSERT_EQ(gCalls.size(), 3u);
    // The records hold 16.16 fixed point, so shifting right by 16 gives back the whole pixel
    // corner, for example 9 << 16 gives 9.
    auto corners = [&](int call)
    {
        std::vector<std::pair<int, int>> out;
        for (const TriRasterVertex& v : gCalls[static_cast<std::size_t>(call)].v)
            out.push_back({v.x >> 16, v.y >> 16});
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(corners(0), (P{{1, 1}, {9, 1}, {1, 9}}));  // (0, 1, 2)
    EXPECT_EQ(corners(1), (P{{9, 1}, {9, 9}, {1, 9}}));  // (1, 3, 2)
    EXPECT_EQ(corners(2), (P{{1, 9}, {9, 9}, {1, 17}})); // (2, 3, 4)

    // Fewer than three vertices draw nothing.
    gCalls.clear();
    TriRasterDrawStrip(quad, 2, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 64, 64), pixels.data(), 256, 0x8888,
                       false, false);
    EXPECT_TRUE(gCalls.empty());
}

// Triangle k of a strip uses vertices k, k + 1 and k + 2. The NaN at vertex 1 therefore sinks
// triangles 0 and 1, but the swap still follows each triangle's position in the strip, not how
// many were drawn.
TEST_F(TriRasterStrip, SkippedTrianglesStillToggleTheWinding)
{
    Spies();
    std::vector<std::uint32_t> pixels(64 * 64);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Triangles 0 and 1 share the NaN vertex and are skipped; 2 is drawn unflipped and 3 flipped.
    const TriangleVertex strip[6] = {Vertex(1, 1), Vertex(nan, 5), Vertex(1, 9),
                                     Vertex(9, 9), Vertex(1, 17),  Vertex(9, 17)};
    TriRasterDrawStrip(strip, 6, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 64, 64), pixels.data(), 256, 0x8888,
                       false, false);
    // Only triangles 2 and 3 remain. Triangle 3 is odd, so its corners 3, 4, 5 arrive as 3, 5, 4.
    ASSERT_EQ(gCalls.size(), 2u);
    auto corners = [&](int call)
    {
        std::vector<std::pair<int, int>> out;
        for (const TriRasterVertex& v : gCalls[static_cast<std::size_t>(call)].v)
            out.push_back({v.x >> 16, v.y >> 16});
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(corners(0), (P{{1, 9}, {9, 9}, {1, 17}}));  // (2, 3, 4)
    EXPECT_EQ(corners(1), (P{{9, 9}, {9, 17}, {1, 17}})); // (3, 5, 4)
}

// A triangle whose pixel box (columns 11 to 20, rows 11 to 20) the visible spans hide whole never reaches the
// routine; one that shows through a single column or row of that box at any of its four edges does, and so
// does one reaching rows the spans leave whole, or columns left or right of the cover. Rows open in one piece
// and rows open in two are both asked.
TEST_F(TriRasterStrip, APolygonTheVisibleSpansHideWholeIsLeftOut)
{
    // The spies count calls, and a whole-hidden triangle must produce none.
    Spies();
    std::vector<std::uint32_t> pixels(32 * 32);
    // The half-pixel corners put the triangle's covered pixels in columns 11 to 20 and rows 11 to
    // 20, as the comment above the test states.
    const TriangleVertex tri[3] = {Vertex(10.5f, 10.5f), Vertex(20.5f, 10.5f), Vertex(10.5f, 20.5f)};
    struct Case
    {
        // Hidden is 1 everywhere except inside this window, so a case with left equal to right
        // opens no window at all.
        int left, top, right, bottom; // a window the cover leaves, in a 32 x 32 cover
        // With 20 rows the cover ends above row 20, which the triangle reaches, so that case is
        // drawn; with all 32 rows it is hidden.
        int rows;                     // rows the cover has
        bool drawn;
        // Moving the cover shifts which columns it spans: at -11 its last column is 20, at -12
        // column 20 lies outside it, and at 12 column 11 lies left of it.
        int at = 0;                          // the cover's left column
        int secondLeft = 0, secondRight = 0; // a second window in the same rows
    };
    const Case cases[] = {
        {11, 0, 12, 32, 32, true},
        {10, 0, 11, 32, 32, false},
        {20, 0, 21, 32, 32, true},
        {21, 0, 22, 32, 32, false},
        {0, 11, 32, 12, 32, true},
        {0, 10, 32, 11, 32, false},
        {0, 20, 32, 21, 32, true},
        {0, 21, 32, 22, 32, false},
        {0, 0, 0, 0, 20, true},
        {0, 0, 0, 0, 32, false},
        {2, 0, 4, 32, 32, true, 0, 20, 21},
        {2, 0, 4, 32, 32, false, 0, 21, 22},
        {2, 11, 4, 12, 32, true, 0, 11, 12},
        {0, 0, 0, 0, 32, true, -12},  // column 20 lies right of the cover
        {0, 0, 0, 0, 32, false, -11}, // the cover's last column is 20
        {0, 0, 0, 0, 32, true, 12},   // column 11 lies left of it
        {0, 0, 0, 0, 32, false, 11},
    };
    for (const Case& c : cases)
    {
        Kest::VisibleSpanList list;
        list.Reset(32);
        // Each row is built as a byte per column and then handed to AddRow; rows past c.rows are
        // never added.
        for (int y = 0; y < c.rows; ++y)
        {
            std::uint8_t hidden[32];
            for (int x = 0; x < 32; ++x)
            {
                // A pixel is open only when its row is inside the window's rows and its column is
                // inside either window; defaults of 0 make the second window empty.
                const bool rows = y >= c.top && y < c.bottom;
                const bool open = (x >= c.left && x < c.right) || (x >= c.secondLeft && x < c.secondRight);
                hidden[x] = rows && open ? 0 : 1;
            }
            list.AddRow(hidden);
        }
        // Places the cover with its left column at c.at and its top row at 0 in destination
        // coordinates.
        const Kest::VisibleSpans visible = list.At(c.at, 0);
        gCalls.clear();
        // The spans pointer is the extra last argument; pitch 128 is 32 pixels of 4 bytes.
        TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 32, 32), pixels.data(), 128, 0x8888,
                           false, false, &visible);
        EXPECT_EQ(gCalls.size(), c.drawn ? 1u : 0u)
            << "window " << c.left << "," << c.top << " to " << c.right << "," << c.bottom << ", " << c.rows
            << " rows, cover at " << c.at << ", second window " << c.secondLeft << " to " << c.secondRight;
    }
}

// Checks the table index the draw derives from texture flags, colour, pixel format, the filter
// flag and the vertex-colour flag, and that colour and clip reach the routine unchanged.
TEST_F(TriRasterStrip, IndexFromTheDraw)
{
    Spies();
    std::vector<std::uint32_t> pixels(32 * 32);
    std::vector<std::uint32_t> texels(16, 0xFFFFFFFFu);
    // The three textures share texels and size and differ only in the two trailing flags, so any
    // index change comes from those flags.
    Kest::RasterTexture opaque{texels.data(), 4, 4, false, false};
    Kest::RasterTexture withAlpha{texels.data(), 4, 4, true, false};
    Kest::RasterTexture withTrans{texels.data(), 4, 4, false, true};
    const TriangleVertex tri[3] = {Vertex(1, 1, 0, 0), Vertex(9, 1, 1, 0), Vertex(1, 9, 0, 1)};
    struct Case
    {
        const Kest::RasterTexture* texture;
        Kest::Color color;
        int format;
        bool filter;
        bool vertexColors;
        unsigned expected;
    };
    // An unknown format such as 12345 expects the same index as 0x8888. An alpha of 254 instead of
    // 255 moves the expected index from 0x10 to 0x12.
    const Case cases[] = {
        {&opaque, kOpaqueWhiteColor, 0x8888, false, false, 0x10},
        {&opaque, kOpaqueWhiteColor, 0x888, false, false, 0x30},
        {&opaque, kOpaqueWhiteColor, 0x565, false, false, 0x50},
        {&opaque, kOpaqueWhiteColor, 0x555, false, false, 0x70},
        {&opaque, kOpaqueWhiteColor, 12345, false, false, 0x10},
        {&opaque, Kest::Color(255, 255, 255, 254), 0x8888, false, false, 0x12},
        {&opaque, Kest::Color(0, 255, 255, 255), 0x888, false, false, 0x32},
        {&opaque, kOpaqueWhiteColor, 0x8888, true, false, 0x19}, // filtering adds texture alpha
        {&withAlpha, kOpaqueWhiteColor, 0x8888, false, false, 0x18},
        {&withTrans, kOpaqueWhiteColor, 0x888, false, true, 0x3C},
        {nullptr, kOpaqueWhiteColor, 0x8888, true, true, 0x05},
        {nullptr, Kest::Color(1, 2, 3, 4), 0x888, false, true, 0x26},
        {nullptr, kOpaqueWhiteColor, 0x565, false, true, 0x44},
        {nullptr, Kest::Color(1, 2, 3, 4), 0x555, true, true, 0x67},
        {&withAlpha, Kest::Color(1, 2, 3, 4), 0x565, true, true, 0x5F},
        {&opaque, kOpaqueWhiteColor, 0x555, true, false, 0x79},
    };
    // SCOPED_TRACE tags any failure with the expected index, which is the quickest way to find the
    // failing row.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        gCalls.clear();
        // The clip is 16 wide starting at column 0, so the bounds checked below must end at 16.
        TriRasterDrawStrip(tri, 3, c.texture, c.color, 77, Kest::Rect(0, 0, 16, 16), pixels.data(), 128, c.format,
                           c.filter, c.vertexColors);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].index, c.expected);
        // The colour handed to the routine keeps each channel of the Kest::Color as given.
        EXPECT_EQ(gCalls[0].color.alpha, c.color.mAlpha);
        EXPECT_EQ(gCalls[0].color.red, c.color.mRed);
        EXPECT_EQ(gCalls[0].color.blue, c.color.mBlue);
        EXPECT_EQ(gCalls[0].bounds.right, 16);
    }
}

// Checks how a vertex becomes a 16.16 record and how a texture becomes its descriptor.
TEST_F(TriRasterStrip, RecordsAndTextureDescriptor)
{
    Spies();
    std::vector<std::uint32_t> pixels(32 * 32);
    std::vector<std::uint32_t> texels(48 * 3);
    const Kest::RasterTexture texture{texels.data(), 48, 3, false, false};
    // The first vertex's colour splits into bytes 0x80 alpha, 0xFF red, 0x40 green and 0x20 blue.
    const TriangleVertex tri[3] = {Vertex(2.99999f, 1.5f, 0.5f, 0.25f, 0x80FF4020u),
                                   Vertex(9, 1, 1.0f, 0.0f, 0x01020304u), Vertex(1, 9, 0, 1.0f, 0)};
    TriRasterDrawStrip(tri, 3, &texture, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 16, 16), pixels.data(), 128, 0x8888,
                       false, true);
    ASSERT_EQ(gCalls.size(), 1u);
    const SpyCall& call = gCalls[0];
    // 2.99999 * 65536 is about 196607.3, which truncates to 196607, that is 3 * 65536 - 1, and not
    // the rounded 196608.
    EXPECT_EQ(call.v[0].x, 3 * 65536 - 1); // truncation toward zero
    EXPECT_EQ(call.v[0].y, 98304);
    // Texture coordinates are scaled by the texture's size: u 0.5 times width 48 gives 24 texels,
    // and v 0.25 times height 3 gives 0.75, which is 49152 in 16.16.
    EXPECT_EQ(call.v[0].u, 24 * 65536);
    EXPECT_EQ(call.v[0].v, 49152);
    // Each colour byte becomes a 16.16 value with the byte as its whole part, so 0x80 becomes 0x80
    // << 16.
    EXPECT_EQ(call.v[0].alpha, 0x80 << 16);
    EXPECT_EQ(call.v[0].red, 0xFF << 16);
    EXPECT_EQ(call.v[0].green, 0x40 << 16);
    EXPECT_EQ(call.v[0].blue, 0x20 << 16);
    EXPECT_EQ(call.v[1].u, 48 * 65536);
    EXPECT_EQ(call.v[2].v, 3 * 65536);
    EXPECT_EQ(call.texture.texels, texels.data());
    EXPECT_EQ(call.texture.width, 48);
    EXPECT_EQ(call.texture.height, 3);
    // 48 * 3 texels give a texelCount of 144. The last column and row, 47 and 2, are stored in
    // 16.16.
    EXPECT_EQ(call.texture.texelCount, 144);
    // A 48-texel width expects a shift of 11, and the one-texel width below expects 16.
    EXPECT_EQ(call.texture.shift, 11);
    EXPECT_EQ(call.texture.lastColumn, 47 << 16);
    EXPECT_EQ(call.texture.lastRow, 2 << 16);
    EXPECT_EQ(call.pitch, 128);
    EXPECT_EQ(call.bits, pixels.data());

    gCalls.clear();
    const Kest::RasterTexture narrow{texels.data(), 1, 3, false, false};
    TriRasterDrawStrip(tri, 3, &narrow, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 16, 16), pixels.data(), 128, 0x8888,
                       false, false);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].texture.shift, 16);
}

// The triangle crosses the clip's left line at x = 0, so the clipped polygon has four corners and
// is drawn as two fan triangles.
TEST_F(TriRasterStrip, ClippedPolygonIsDrawnAsAFan)
{
    Spies();
    std::vector<std::uint32_t> pixels(32 * 32);
    // Cut by the left line into a quadrilateral: two fan triangles sharing vertex 0 and the diagonal 0-2.
    const TriangleVertex tri[3] = {Vertex(-8, 2, 0, 0, 0xFF102030u), Vertex(12, 2, 0, 0, 0xFF102030u),
                                   Vertex(12, 14, 0, 0, 0xFF102030u)};
    // The vertex-colour flag is set, so the records must carry the vertex colours rather than the
    // Kest::Color passed here.
    TriRasterDrawStrip(tri, 3, nullptr, Kest::Color(10, 20, 30, 40), 0, Kest::Rect(0, 0, 16, 16), pixels.data(), 128,
                       0x8888, false, true);
    ASSERT_EQ(gCalls.size(), 2u);
    // Both fan triangles start from the same first vertex.
    EXPECT_EQ(std::memcmp(&gCalls[0].v[0], &gCalls[1].v[0], sizeof(TriRasterVertex)), 0);
    // The first triangle's last corner is the second triangle's middle one, so the two share the
    // diagonal.
    EXPECT_EQ(std::memcmp(&gCalls[0].v[2], &gCalls[1].v[1], sizeof(TriRasterVertex)), 0);
    // Every call sees the colours as the entry filled them.
    for (const SpyCall& call : gCalls)
        for (const TriRasterVertex& v : call.v)
            EXPECT_EQ(v.red, 0x10 << 16);
}

// A half-transparent white over black on x888 reads 127 where drawn once and 190 where drawn twice.
int Count(std::uint32_t pixel)
{
    // Only the low byte is read, and the undrawn background is taken as 0. Any value other than 0,
    // 127 or 190 returns 3, which fails both the equality check and the at-most-one check.
    switch (pixel & 0xFF)
    {
    case 0:
        return 0;
    case 127:
        return 1;
    case 190:
        return 2;
    default:
        return 3;
    }
}

// Covers the clip with a strip mesh and, separately, with a fan; through half-transparent texels a
// pixel drawn twice or missed shows in its value.
TEST_F(TriRasterStrip, FanAndMeshCoverEveryPixelOnce)
{
    const std::vector<std::uint32_t> texels = {0x80FFFFFFu};
    // One texel with alpha 0x80 and the texture's alpha flag set gives the half-transparent white
    // that Count decodes.
    const Kest::RasterTexture texture{texels.data(), 1, 1, true, false};
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr int kSize = 40;
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        // A mesh of jittered points reaching past the clip on every side, drawn as one strip per row.
        Canvas mesh(kSize, kSize, 4);
        // 8 x 8 points spaced 7.3 apart from -5 run to -5 + 7 * 7.3 = 46.1, so the mesh passes the
        // 40-pixel canvas on every side.
        const int n = 7;
        std::vector<TriangleVertex> grid((n + 1) * (n + 1));
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
            {
                // Border points are not jittered, so the outline stays straight; inner points move
                // up to 1.25 each way, which stays well under the 7.3 spacing, so no cell folds
                // over.
                const float jitter = (x > 0 && x < n && y > 0 && y < n) ? 2.5f : 0.0f;
                grid[static_cast<std::size_t>(y * (n + 1) + x)] =
                    Vertex(-5.0f + x * 7.3f + jitter * (unit(random) - 0.5f),
                           -5.0f + y * 7.3f + jitter * (unit(random) - 0.5f), 0.5f, 0.5f);
            }
        for (int y = 0; y < n; ++y)
        {
            std::vector<TriangleVertex> strip;
            // Alternating points from rows y and y + 1 zigzag down the row, so strips of
            // neighbouring rows share their edges and a shared edge must be drawn by exactly one
            // side.
            for (int x = 0; x <= n; ++x)
            {
                strip.push_back(grid[static_cast<std::size_t>(y * (n + 1) + x)]);
                strip.push_back(grid[static_cast<std::size_t>((y + 1) * (n + 1) + x)]);
            }
            TriRasterDrawStrip(strip.data(), static_cast<int>(strip.size()), &texture, kOpaqueWhiteColor, 0,
                               mesh.Clip(), mesh.Bits(), mesh.Pitch(), 0x888, false, false);
        }
        // A fan around a polygon that contains the whole clip, one triangle per call.
        Canvas fan(kSize, kSize, 4);
        // Five to ten sides, cycling with the round.
        const int sides = 5 + round % 6;
        const float turn = unit(random) * 6.28f;
        std::vector<TriangleVertex> ring;
        // The ring has radius 70 around (20, 20); even with 5 sides its inner radius is 70 *
        // cos(36°), about 56.6, which is more than 28.3, the distance from the centre to a canvas
        // corner, so the polygon contains the whole clip.
        for (int k = 0; k < sides; ++k)
            ring.push_back(
                Vertex(20.0f + 70.0f * std::cos(turn + 6.2831853f * static_cast<float>(k) / static_cast<float>(sides)),
                       20.0f + 70.0f * std::sin(turn + 6.2831853f * static_cast<float>(k) / static_cast<float>(sides)),
                       0.5f, 0.5f));
        // Fan triangle k is (0, k - 1, k), so neighbours share the edge from vertex 0 to vertex k.
        for (int k = 2; k < sides; ++k)
        {
            const TriangleVertex tri[3] = {ring[0], ring[static_cast<std::size_t>(k - 1)],
                                           ring[static_cast<std::size_t>(k)]};
            TriRasterDrawStrip(tri, 3, &texture, kOpaqueWhiteColor, 0, fan.Clip(), fan.Bits(), fan.Pitch(), 0x888,
                               false, false);
        }
        for (Canvas* canvas : {&mesh, &fan})
        {
            EXPECT_TRUE(canvas->GuardIntact());
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    // Interior pixels must be drawn exactly once. The last column and row may hold
                    // 0 because their samples lie on the clip lines.
                    const int count = Count(canvas->At(x, y));
                    // The inclusive clip lines pass through the last column's and row's sample points,
                    // which the coverage rule leaves out.
                    if (x < kSize - 1 && y < kSize - 1)
                        EXPECT_EQ(count, 1) << x << "," << y;
                    else
                        EXPECT_LE(count, 1) << x << "," << y;
                }
        }
    }
}

// A triangle far larger than the canvas must fill everything except the clip's last column and
// row.
TEST_F(TriRasterStrip, InclusiveClipLeavesTheLastColumnAndRow)
{
    Canvas canvas(640, 480, 4, 2);
    // A background that no white draw can produce shows which pixels were left.
    canvas.Fill(0x12345678u);
    const TriangleVertex tri[3] = {Vertex(-100, -100, 0, 0, 0xFFFFFFFFu), Vertex(2000, -100, 0, 0, 0xFFFFFFFFu),
                                   Vertex(-100, 2000, 0, 0, 0xFFFFFFFFu)};
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, canvas.Clip(), canvas.Bits(), canvas.Pitch(), 0x8888,
                       false, true);
    EXPECT_TRUE(canvas.GuardIntact());
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    // 638, 478 is the last pixel inside both limits, so it must be drawn.
    EXPECT_EQ(canvas.At(638, 478), 0xFFFFFFFFu);
    // Column 639 and row 479 lie on the clip's right and bottom lines and keep the background.
    for (int y = 0; y < 480; ++y)
        EXPECT_EQ(canvas.At(639, y), 0x12345678u) << y;
    for (int x = 0; x < 640; ++x)
        EXPECT_EQ(canvas.At(x, 479), 0x12345678u) << x;
}

// Meshes of jittered cells, like the water's, reaching past each edge of a clip inside the destination, at 32 and
// 16 bits, through the plain textured members (at 32 bits their batched rows, in every copy the processor has),
// the tinted ones and the vertex-coloured ones. The clip's right and bottom lines pass through the sample points
// of its last column and row, which the coverage rule leaves out, as it leaves out the right and bottom edges of
// every triangle; the left and top lines are drawn. A mesh whose edge lies on those lines ends there alike, and
// one beyond them draws nothing.
TEST_F(TriRasterStrip, MeshesAtTheClipsEdgesLeaveItsLastColumnAndRow)
{
    // Clip columns 4 to 17 and rows 3 to 12 of a 24 x 18 destination: its lines are x = 4, x = 17, y = 3, y = 12.
    const Kest::Rect clip(4, 3, 14, 10);
    // Each mesh is a rectangle outline split into jittered cells; only the outline decides the
    // expected pixels.
    struct Mesh
    {
        const char* name;
        float x0, y0, x1, y1; // the mesh's outline
    };
    // For the mesh past the right line, x0 = 17.5 gives a first column of 18, beyond the clip's
    // limit of 17, so nothing should be drawn; the case past the bottom line works the same way.
    const Mesh meshes[] = {
        {"over the whole clip", -2.5f, -1.5f, 26.5f, 20.5f},
        {"across the left line", -2.5f, 5.5f, 9.5f, 9.5f},
        {"across the right line", 11.5f, 5.5f, 26.5f, 9.5f},
        {"across the top line", 6.5f, -1.5f, 13.5f, 7.5f},
        {"across the bottom line", 6.5f, 7.5f, 13.5f, 20.5f},
        {"ending on the right and bottom lines", 8.0f, 6.0f, 17.0f, 12.0f},
        {"starting on the left and top lines", 4.0f, 3.0f, 9.0f, 8.0f},
        {"past the right line", 17.5f, 5.5f, 26.5f, 9.5f},
        {"past the bottom line", 6.5f, 12.5f, 13.5f, 20.5f},
    };
    struct Format
    {
        int code;
        int pixelSize;
        std::uint32_t background;
    };
    // The backgrounds differ from the white and tinted output, so any change to a pixel counts as
    // drawn.
    const Format formats[] = {
        {0x888, 4, 0x00123456u}, {0x8888, 4, 0x00123456u}, {0x565, 2, 0x1234u}, {0x555, 2, 0x1234u}};
    enum class Member
    {
        kTextured,
        kTinted,
        kVertexColoured
    };
    const std::vector<std::uint32_t> texels(4, 0xFFFFFFFFu);
    const Kest::RasterTexture texture{texels.data(), 2, 2, false, false};
    const Kest::Color tint(255, 128, 64, 255);
    // The plain textured members at 32 bits draw their rows in batches in AVX-512's or AVX2's lanes where the
    // processor has them: each copy is held to the same pixels.
    struct Copy
    {
        bool avx2, avx512;
    };
    // On a processor without AVX2 or AVX-512 these flags are false, and the later copies repeat
    // the plain one.
    const Copy copies[] = {{false, false},
                           {TriRasterDetail::gOpaqueSpansAvx2, false},
                           {TriRasterDetail::gOpaqueSpansAvx2, TriRasterDetail::gOpaqueSpansAvx512}};
    // The flags as found at start, restored after every draw.
    const Copy chosen{TriRasterDetail::gOpaqueSpansAvx2, TriRasterDetail::gOpaqueSpansAvx512};
    // Columns are sampled at whole coordinates, with left and top edges included, so the first
    // covered column of an edge at 4.0 is 4 and of one at -2.5 is -2.
    const auto firstCovered = [](float edge) { return static_cast<int>(std::ceil(edge)); };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    for (const Mesh& mesh : meshes)
    {
        SCOPED_TRACE(mesh.name);
        // Seven by five cells, the inner points moved a little; the outline stays where the mesh says.
        constexpr int kColumns = 7;
        constexpr int kRows = 5;
        // Points are stored row by row, (kColumns + 1) to a row, with u and v running from 0 to 1
        // across the outline.
        std::vector<TriangleVertex> grid;
        for (int y = 0; y <= kRows; ++y)
            for (int x = 0; x <= kColumns; ++x)
            {
                // Only inner points move, so the border lines stay exactly at x0, x1, y0 and y1,
                // and the expected rectangle follows from the outline.
                const bool inner = x > 0 && x < kColumns && y > 0 && y < kRows;
                const float u = static_cast<float>(x) / kColumns;
                const float v = static_cast<float>(y) / kRows;
                grid.push_back(Vertex(mesh.x0 + (mesh.x1 - mesh.x0) * u + (inner ? jitter(random) : 0.0f),
                                      mesh.y0 + (mesh.y1 - mesh.y0) * v + (inner ? jitter(random) : 0.0f), u, v));
            }
        // Every mesh runs through every format, every member kind and every copy of the batched
        // rows.
        for (const Format& format : formats)
            for (Member member : {Member::kTextured, Member::kTinted, Member::kVertexColoured})
                for (const Copy& copy : copies)
                {
                    // Only plain textured members have batched copies, so the tinted and
                    // vertex-coloured ones run once with the chosen flags.
                    if (member != Member::kTextured && (copy.avx2 != chosen.avx2 || copy.avx512 != chosen.avx512))
                        continue;
                    SCOPED_TRACE(::testing::Message()
                                 << "format " << std::hex << format.code << std::dec << ", member "
                                 << static_cast<int>(member) << ", copy " << copy.avx2 << copy.avx512);
                    // These globals select which batched copy the next draws use, so they must be
                    // set before the strips are drawn.
                    TriRasterDetail::gOpaqueSpansAvx2 = copy.avx2;
                    TriRasterDetail::gOpaqueSpansAvx512 = copy.avx512;
                    Canvas canvas(24, 18, format.pixelSize);
                    canvas.Fill(format.background);
                    for (int y = 0; y < kRows; ++y)
                    {
                        std::vector<TriangleVertex> strip;
                        for (int x = 0; x <= kColumns; ++x)
                        {
                            strip.push_back(grid[static_cast<std::size_t>(y * (kColumns + 1) + x)]);
                            strip.push_back(grid[static_cast<std::size_t>((y + 1) * (kColumns + 1) + x)]);
                        }
                        TriRasterDrawStrip(strip.data(), static_cast<int>(strip.size()),
                                           member == Member::kVertexColoured ? nullptr : &texture,
                                           member == Member::kTinted ? tint : kOpaqueWhiteColor, 0, clip, canvas.Bits(),
                                           canvas.Pitch(), format.code, false, member == Member::kVertexColoured);
                    }
                    // Restored straight after drawing, before any check, so a failure never leaves
                    // a forced copy for later draws.
                    TriRasterDetail::gOpaqueSpansAvx2 = chosen.avx2;
                    TriRasterDetail::gOpaqueSpansAvx512 = chosen.avx512;
                    EXPECT_TRUE(canvas.GuardIntact());
                    // Pixel (i, j) is drawn where the mesh covers it and it lies left of the clip's right line
                    // and above its bottom line.
                    const int left = std::max(firstCovered(mesh.x0), clip.mX);
                    // Limit 17 is the clip's right line, 4 + 14 - 1, so column 17 stays undrawn
                    // even when the mesh runs past it; for the mesh over the whole clip,
                    // ceil(26.5) = 27 is cut to 17.
                    const int right = std::min(firstCovered(mesh.x1), clip.mX + clip.mWidth - 1);
                    const int top = std::max(firstCovered(mesh.y0), clip.mY);
                    const int bottom = std::min(firstCovered(mesh.y1), clip.mY + clip.mHeight - 1);
                    // Only the first four wrong pixels are reported, to keep the output short, but
                    // all of them are counted.
                    int wrong = 0;
                    for (int y = 0; y < canvas.Height(); ++y)
                        for (int x = 0; x < canvas.Width(); ++x)
                        {
                            // Right and bottom are exclusive, so the mesh ending on the lines at
                            // 17 and 12 draws up to column 16 and row 11.
                            const bool expected = x >= left && x < right && y >= top && y < bottom;
                            const bool drawn = canvas.At(x, y) != format.background;
                            if (drawn != expected && ++wrong <= 4)
                                ADD_FAILURE() << "pixel " << x << "," << y << (drawn ? " drawn" : " left");
                        }
                    EXPECT_EQ(wrong, 0);
                }
    }
}

// A 10-pixel clip at 4 bytes needs 40 bytes a row; pitches of 36 and -40 must draw nothing.
TEST_F(TriRasterStrip, PitchShorterThanARowIsRefused)
{
    // 100 zeroed pixels hold the 10 x 10 clip, so any write shows as a non-zero entry.
    std::vector<std::uint32_t> pixels(100, 0);
    const TriangleVertex tri[3] = {Vertex(0, 0, 0, 0, 0xFFFFFFFFu), Vertex(20, 0, 0, 0, 0xFFFFFFFFu),
                                   Vertex(0, 20, 0, 0, 0xFFFFFFFFu)};
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 10, 10), pixels.data(), 36, 0x8888,
                       false, true);
    // A negative pitch is refused, even though its size equals a full row.
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 10, 10), pixels.data(), -40, 0x8888,
                       false, true);
    // The destination overload applies the same rule, checking pitch against its own width of 10.
    TriRasterDestination destination;
    destination.bits = pixels.data();
    destination.pitch = 36;
    destination.width = 10;
    destination.height = 2;
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 9, 2), destination, false, true);
    for (std::uint32_t pixel : pixels)
        EXPECT_EQ(pixel, 0u);
    // The same with a whole row's pitch draws.
    destination.pitch = 40;
    // At pitch 40 the same destination draws, so the earlier refusals came from the pitch alone.
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(0, 0, 9, 2), destination, false, true);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
}

// A clip larger than the destination must be cut to it, with no writes outside.
TEST_F(TriRasterStrip, ClipIsCutToTheDestination)
{
    Canvas canvas(20, 10);
    TriRasterDestination destination;
    destination.bits = canvas.Bits();
    destination.pitch = canvas.Pitch();
    destination.width = 20;
    destination.height = 10;
    const TriangleVertex tri[3] = {Vertex(-50, -50, 0, 0, 0xFFFFFFFFu), Vertex(90, -50, 0, 0, 0xFFFFFFFFu),
                                   Vertex(-50, 90, 0, 0, 0xFFFFFFFFu)};
    // The clip reaches from -30 to 70, but only the 20 x 10 destination may be written.
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(-30, -30, 100, 100), destination, false, true);
    EXPECT_TRUE(canvas.GuardIntact());
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    // Pixel 18, 8 is the last one inside the destination's inclusive right and bottom lines.
    EXPECT_EQ(canvas.At(18, 8), 0xFFFFFFFFu);
    // The 11-argument entry takes the clip's own corner as the destination's start: a negative corner is cut.
    Canvas other(20, 10);
    // The clip spans -30 to 20 and -30 to 10, so after the negative part is cut it ends at the
    // canvas edges.
    TriRasterDrawStrip(tri, 3, nullptr, kOpaqueWhiteColor, 0, Kest::Rect(-30, -30, 50, 40), other.Bits(), other.Pitch(),
                       0x888, false, true);
    EXPECT_TRUE(other.GuardIntact());
    EXPECT_EQ(other.At(0, 0), 0xFFFFFFFFu);
}

// Hostile input never writes outside the destination, whatever the routine.
TEST_F(TriRasterStrip, HostileInputStaysInsideTheDestination)
{
    // The values mix NaN, infinities, numbers beyond float-to-16.16 range and values just around
    // whole and half pixels.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan,      inf,  -inf, 1e30f,   -1e30f, 3e38f,    -3e38f,   1e9f, -1e9f,  32767.9f,
                            -32768.f, 0.0f, 0.5f, 15.999f, 16.0f,  16.0001f, -0.0001f, 8.0f, 1e-30f, 65536.0f};
    std::vector<std::uint32_t> texels(7 * 5);
    // The texels get varied bit patterns taken from their index.
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint32_t>(i * 0x9E3779B9u);
    // Both trailing texture flags are set, so those routines are exercised too.
    const Kest::RasterTexture texture{texels.data(), 7, 5, true, true};
    std::mt19937 random(31);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
    std::uniform_real_distribution<float> near(-4.0f, 20.0f);
    const int formats[] = {0x8888, 0x888, 0x565, 0x555};
    // Each round draws a five-vertex strip, which is three triangles.
    for (int round = 0; round < 6000; ++round)
    {
        TriangleVertex strip[5];
        for (TriangleVertex& v : strip)
        {
            // A third of coordinates come from the extreme list, and the rest fall between -4 and
            // 20, around and just past the 16 x 16 canvas.
            v.x = random() % 3 == 0 ? values[pick(random)] : near(random);
            v.y = random() % 3 == 0 ? values[pick(random)] : near(random);
            v.u = random() % 2 == 0 ? values[pick(random)] : near(random) / 8.0f;
            v.v = random() % 2 == 0 ? values[pick(random)] : near(random) / 8.0f;
            v.color = static_cast<std::uint32_t>(random());
        }
        // Huge slivers: nearly collinear corners far apart.
        if (round % 7 == 0)
        {
            // The first three vertices make a sliver millions of pixels wide but only microns
            // tall, with extreme texture coordinates.
            strip[0] = Vertex(-1e6f, 3.0f, 0, 0, 0x80FFFFFFu);
            strip[1] = Vertex(1e6f, 3.00001f, 1e5f, 0, 0x00FFFFFFu);
            strip[2] = Vertex(0.3f, 3.000005f + static_cast<float>(round % 5) * 1e-6f, -1e5f, 1, 0xFFFFFFFFu);
        }
        // The format changes every five rounds and cycles through all four; 0x565 and 0x555 use
        // 2-byte pixels.
        const int format = formats[(round / 5) % 4];
        const int pixelSize = format == 0x565 || format == 0x555 ? 2 : 4;
        Canvas canvas(16, 16, pixelSize, 4, pixelSize * (round % 3));
        // Every fifth round clips to the single pixel 15, 15, whose right and bottom lines are the
        // ones the coverage rule leaves out.
        const Kest::Rect clip = round % 5 == 0 ? Kest::Rect(15, 15, 1, 1) : Kest::Rect(0, 0, 16, 16);
        const Kest::Color color(static_cast<int>(random() % 256), 255, 0, static_cast<int>(random() % 256));
        // Round parity varies the texture (none every fourth round), the filter flag (even rounds)
        // and vertex colours (every third round), so many members are reached.
        TriRasterDrawStrip(strip, 5, round % 4 == 3 ? nullptr : &texture, color, 0, clip, canvas.Bits(), canvas.Pitch(),
                           format, round % 2 == 0, round % 3 == 0);
        // ASSERT stops at the first round that writes outside, and reports that round.
        ASSERT_TRUE(canvas.GuardIntact()) << round;
    }
}

// Every routine called with wild records (far vertices, slopes that overflow 16.16, garbage
// attributes) writes only inside its bounds.
TEST_F(TriRasterStrip, WildRecordsStayInsideTheBounds)
{
    // Skips TriRasterDrawStrip and calls each table member directly, so the routines meet records
    // that the draw's own checks never pass on.
    std::vector<std::uint32_t> texels(3 * 3, 0x80FF8040u);
    // One 3 x 3 texture whose texels all hold 0x80FF8040.
    const TriRasterTexture texture = Descriptor(texels, 3, 3);
    std::mt19937 random(41);
    // The extreme values include both int32 limits, values near ±0x7FFF in whole pixels, and
    // values around one whole unit in 16.16.
    const std::int32_t extremes[] = {std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(),
                                     -1,
                                     0,
                                     1,
                                     0x7FFF0000,
                                     -0x7FFF0000,
                                     0x10000,
                                     0xFFFF,
                                     0x80000};
    // The round modulo the table size picks the member, so 4000 rounds call every member many
    // times.
    for (int round = 0; round < 4000; ++round)
    {
        TriRasterVertex tri[3];
        for (TriRasterVertex& v : tri)
        {
            std::int32_t* fields[8] = {&v.x, &v.y, &v.alpha, &v.red, &v.green, &v.blue, &v.u, &v.v};
            // One field in four takes an extreme; the rest fall in -12 to 28 whole pixels around
            // the 16 x 16 canvas.
            for (std::int32_t* f : fields)
                *f = random() % 4 == 0 ? extremes[random() % std::size(extremes)]
                                       : static_cast<std::int32_t>(random() % (40 << 16)) - (12 << 16);
        }
        const unsigned index = static_cast<unsigned>(round % kTriRasterFillCount);
        // Members from 0x40 up get a canvas of 2-byte pixels and the others one of 4-byte pixels.
        Canvas canvas(16, 16, index >= 0x40 ? 2 : 4, 4);
        // The colour's first channel is random and its last is 300.
        CallMember(index, tri, canvas, &texture, {static_cast<std::int32_t>(random() % 256), 255, 7, 300});
        // Any write outside the bounds shows as a broken guard and stops the loop at that round.
        ASSERT_TRUE(canvas.GuardIntact()) << round;
    }
}

} // namespace
