#include "framework/raster/tri_raster.hpp"
#include "tri_raster_reference.hpp"
#include "tri_raster_test_support.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace
{

using namespace RasterTest;
using Pixels = std::set<std::pair<int, int>>;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The pixels a triangle covers, drawn by the opaque shading member on an x888 canvas.
Pixels Covered(const std::array<TriRasterVertex, 3>& tri, int size = 24)
{
    Canvas canvas(size, size);
    CallMember(0x24, tri.data(), canvas);
    EXPECT_TRUE(canvas.GuardIntact());
    Pixels pixels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (canvas.At(x, y) != 0)
                pixels.insert({x, y});
    return pixels;
}

Pixels ReferenceCovered(const std::array<TriRasterVertex, 3>& tri)
{
    Pixels pixels;
    RasterReference::Cover(tri.data(), {},
                           [&](int x, int y, const std::vector<std::int32_t>&) {
                               pixels.insert({x, y});
                           });
    return pixels;
}

std::array<TriRasterVertex, 3> Tri(double x0, double y0, double x1, double y1, double x2, double y2)
{
    return {Record(x0, y0, 0, 0, kWhite), Record(x1, y1, 0, 0, kWhite), Record(x2, y2, 0, 0, kWhite)};
}

class TriRasterScan : public ::testing::Test
{
protected:
    void SetUp() override { TriRasterInitTable(); }
};

TEST_F(TriRasterScan, WorkedTriangleRows)
{
    const Pixels pixels = Covered(Tri(1, 1, 8, 2, 3, 7));
    EXPECT_EQ(pixels, ReferenceCovered(Tri(1, 1, 8, 2, 3, 7)));
    auto row = [&](int y)
    {
        std::vector<int> xs;
        for (const auto& [x, py] : pixels)
            if (py == y)
                xs.push_back(x);
        return xs;
    };
    EXPECT_TRUE(row(1).empty()); // the top vertex's row has no pixel
    EXPECT_EQ(row(2), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(row(6), (std::vector<int>{3}));
    EXPECT_TRUE(row(7).empty());
    for (int y = 2; y <= 6; ++y)
        EXPECT_FALSE(row(y).empty()) << y;
}

TEST_F(TriRasterScan, DegenerateTrianglesDrawNothing)
{
    const std::array<TriRasterVertex, 3> cases[] = {
        Tri(1, 3, 9, 3, 5, 3),            // all on one line
        Tri(1, 3.25, 9, 3.5, 5, 3.75),    // between two scan lines
        Tri(0, 0, 4, 4, 16, 16),          // middle vertex on the long edge
        Tri(0.5, 0.5, 2.5, 4.5, 4.5, 8.5) // the same with fractional corners
    };
    for (const auto& tri : cases)
        EXPECT_TRUE(Covered(tri).empty());
}

TEST_F(TriRasterScan, TopLeftEdgesInsideBottomRightOutside)
{
    // Left edge x = 2 and top edge y = 1 pass through sample points; the right edge meets (6, 1).
    const Pixels pixels = Covered(Tri(2, 1, 6, 1, 2, 5));
    EXPECT_TRUE(pixels.count({2, 1}));  // on the top and the left edge
    EXPECT_FALSE(pixels.count({6, 1})); // on the right edge
    EXPECT_TRUE(pixels.count({5, 1}));
    EXPECT_FALSE(pixels.count({2, 5})); // the bottom vertex's row
    EXPECT_TRUE(pixels.count({2, 4}));
    EXPECT_FALSE(pixels.count({3, 4})); // (3, 4) lies on the hypotenuse
    EXPECT_EQ(pixels, ReferenceCovered(Tri(2, 1, 6, 1, 2, 5)));
}

TEST_F(TriRasterScan, FlatTopAndFlatBottom)
{
    const Pixels flatTop = Covered(Tri(2, 2, 10, 2, 6, 8));
    EXPECT_EQ(flatTop, ReferenceCovered(Tri(2, 2, 10, 2, 6, 8)));
    EXPECT_TRUE(flatTop.count({2, 2}));
    EXPECT_FALSE(flatTop.count({10, 2}));
    const Pixels flatBottom = Covered(Tri(6, 2, 2, 8, 10, 8));
    EXPECT_EQ(flatBottom, ReferenceCovered(Tri(6, 2, 2, 8, 10, 8)));
    EXPECT_FALSE(flatBottom.count({4, 8}));
    EXPECT_TRUE(flatBottom.count({3, 7}));
}

TEST_F(TriRasterScan, OrderAndWindingDoNotChangeCoverage)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> coordinate(-2.0, 22.0);
    for (int n = 0; n < 40; ++n)
    {
        std::array<TriRasterVertex, 3> tri;
        for (TriRasterVertex& v : tri)
            v = Record(coordinate(random), coordinate(random), 0, 0, kWhite);
        const Pixels expected = Covered(tri);
        std::array<int, 3> order = {0, 1, 2};
        while (std::next_permutation(order.begin(), order.end()))
            EXPECT_EQ(Covered({tri[order[0]], tri[order[1]], tri[order[2]]}), expected);
    }
}

// Draws triangles with a half-transparent white over black on x888: a pixel drawn once reads 127, twice
// 190; any other non-zero value means more.
class CoverageCounter
{
public:
    explicit CoverageCounter(int size) : mCanvas(size, size), mTexels{0x80FFFFFFu}
    {
        mTexture = Descriptor(mTexels, 1, 1);
    }
    void Draw(std::array<TriRasterVertex, 3> tri)
    {
        for (TriRasterVertex& v : tri)
            v.u = v.v = 0x8000;
        CallMember(0x38, tri.data(), mCanvas, &mTexture);
    }
    int Count(int x, int y) const
    {
        switch (mCanvas.At(x, y) & 0xFF)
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
    Canvas mCanvas;

private:
    std::vector<std::uint32_t> mTexels;
    TriRasterTexture mTexture;
};

TEST_F(TriRasterScan, SharedEdgesCoverEachPixelOnce)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-3 * 65536, 27 * 65536);
    for (int n = 0; n < 60; ++n)
    {
        // A random quadrilateral split along one diagonal; its two halves share the diagonal exactly.
        TriRasterVertex q[4];
        for (TriRasterVertex& v : q)
        {
            v = Record(0, 0, 0, 0, kWhite);
            v.x = coordinate(random);
            v.y = coordinate(random);
        }
        CoverageCounter counter(24);
        counter.Draw({q[0], q[1], q[2]});
        counter.Draw({q[0], q[2], q[3]});
        Pixels union1 = Covered({q[0], q[1], q[2]});
        const Pixels second = Covered({q[0], q[2], q[3]});
        union1.insert(second.begin(), second.end());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const int count = counter.Count(x, y);
                // Overlapping halves (a non-convex or twisted quad) may cover twice; the shared diagonal
                // itself never does, which the convex cases below pin.
                EXPECT_EQ(count > 0, union1.count({x, y}) == 1) << x << "," << y;
            }
    }
    // Convex quads: exactly once everywhere inside, along the diagonal included.
    for (int n = 0; n < 60; ++n)
    {
        const double cx = 12, cy = 12;
        std::uniform_real_distribution<double> angle(0.0, 1.5);
        const double base = angle(random);
        TriRasterVertex q[4];
        for (int k = 0; k < 4; ++k)
        {
            const double a = base + k * 1.5707963 + angle(random) * 0.3;
            q[k] = Record(cx + 11.3 * std::cos(a), cy + 11.3 * std::sin(a), 0, 0, kWhite);
        }
        CoverageCounter counter(24);
        counter.Draw({q[0], q[1], q[2]});
        counter.Draw({q[2], q[3], q[0]});
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                EXPECT_LE(counter.Count(x, y), 1) << x << "," << y;
        EXPECT_EQ(counter.Count(12, 12), 1);
    }
}

// The pixels whose sample points lie in a triangle's bounding box: columns ceil(min x) to ceil(max x) - 1
// and rows ceil(min y) to ceil(max y) - 1, the same half-open rule as the coverage.
struct PixelBox
{
    std::int64_t left, top, right, bottom;
};

std::int64_t CeilPixel(std::int32_t fixed)
{
    return (std::int64_t{fixed} + 0xFFFF) >> 16;
}

PixelBox BoxOf(const TriRasterVertex* tri)
{
    const auto [minX, maxX] = std::minmax({tri[0].x, tri[1].x, tri[2].x});
    const auto [minY, maxY] = std::minmax({tri[0].y, tri[1].y, tri[2].y});
    return {CeilPixel(minX), CeilPixel(minY), CeilPixel(maxX), CeilPixel(maxY)};
}

// A seeded thin triangle inside a size x size area, of one of four kinds: a sliver whose middle corner
// lies within a few 1/65536 of the long edge; an edge that drops a few units across a scan line while
// running many pixels sideways; a needle a few units wide; a triangle inside one or two pixels.
void ThinTriangle(std::mt19937& random, int kind, int size, TriRasterVertex (&tri)[3])
{
    auto fixed = [&](int low, int high)
    {
        return static_cast<std::int32_t>(
            low * 65536 + static_cast<std::int64_t>(random() % static_cast<std::uint32_t>((high - low) * 65536)));
    };
    auto jitter = [&](int range) { return static_cast<std::int32_t>(random() % (2u * range + 1u)) - range; };
    for (TriRasterVertex& v : tri)
        v = Record(0, 0, 0, 0, kWhite);
    switch (kind % 4)
    {
    case 0:
    {
        tri[0].x = fixed(1, size - 1), tri[0].y = fixed(1, size - 1);
        tri[2].x = fixed(1, size - 1), tri[2].y = fixed(1, size - 1);
        const std::int64_t t = random() % 4096;
        tri[1].x = static_cast<std::int32_t>(tri[0].x + (std::int64_t{tri[2].x} - tri[0].x) * t / 4096) + jitter(64);
        tri[1].y = static_cast<std::int32_t>(tri[0].y + (std::int64_t{tri[2].y} - tri[0].y) * t / 4096) + jitter(64);
        break;
    }
    case 1:
    {
        const std::int32_t row = static_cast<std::int32_t>(2 + random() % static_cast<std::uint32_t>(size - 4)) << 16;
        tri[0].x = fixed(1, size - 1), tri[0].y = row - static_cast<std::int32_t>(random() % 8);
        tri[1].x = fixed(1, size - 1), tri[1].y = row + static_cast<std::int32_t>(random() % 8);
        tri[2].x = fixed(1, size - 1), tri[2].y = tri[random() % 2].y + jitter(4096);
        break;
    }
    case 2:
    {
        const std::int32_t x = fixed(1, size - 1);
        tri[0].x = x + jitter(6), tri[0].y = fixed(1, size - 1);
        tri[1].x = x + jitter(6), tri[1].y = fixed(1, size - 1);
        tri[2].x = x + jitter(6), tri[2].y = fixed(1, size - 1);
        break;
    }
    default:
    {
        const std::int32_t x = fixed(1, size - 3), y = fixed(1, size - 3);
        for (TriRasterVertex& v : tri)
            v.x = x + static_cast<std::int32_t>(random() % 0x20000),
            v.y = y + static_cast<std::int32_t>(random() % 0x20000);
        break;
    }
    }
}

// No member writes a pixel outside its triangle's bounding box, however thin the triangle: everything
// around the box holds a canary. Opaque textured members at every layout and opaque shading at two, so every
// covered pixel changes; the reference draws the same pixels.
TEST_F(TriRasterScan, ThinTrianglesStayInsideTheirBoundingBox)
{
    constexpr int kSize = 40;
    constexpr std::uint32_t kCanaryPixel = 0x5A5Au;
    const std::vector<std::uint32_t> texels(1, 0xFFFFFFFFu);
    const TriRasterTexture texture = Descriptor(texels, 1, 1);
    const unsigned members[] = {0x10, 0x30, 0x50, 0x70, 0x24, 0x44};
    int outside = 0;
    auto check = [&](const TriRasterVertex(&tri)[3], const std::string& what)
    {
        const PixelBox box = BoxOf(tri);
        for (const unsigned index : members)
        {
            Canvas canvas(kSize, kSize, index >= 0x40 ? 2 : 4, 4);
            canvas.Fill(kCanaryPixel);
            Canvas reference = canvas;
            CallMember(index, tri, canvas, &texture);
            ASSERT_TRUE(canvas.GuardIntact()) << what;
            RasterReference::Fill(index, tri, reference.Bits(), reference.Pitch(), texture, {255, 255, 255, 255},
                                  reference.Bounds());
            EXPECT_TRUE(canvas.Bytes() == reference.Bytes()) << what << " member 0x" << std::hex << index;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    const bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    if (!inBox && canvas.At(x, y) != kCanaryPixel && outside++ < 8)
                        ADD_FAILURE() << what << " member 0x" << std::hex << index << std::dec << " wrote (" << x
                                      << ", " << y << ") outside columns " << box.left << ".." << box.right - 1
                                      << " rows " << box.top << ".." << box.bottom - 1 << ": {" << tri[0].x << ","
                                      << tri[0].y << "} {" << tri[1].x << "," << tri[1].y << "} {" << tri[2].x << ","
                                      << tri[2].y << "}";
                }
        }
    };

    // Edge M-B is 12 units high and 20 pixels wide: its slope wraps, and on row 16 its x is garbage.
    TriRasterVertex wrapped[3] = {Record(0, 0, 0, 0, kWhite), Record(0, 0, 0, 0, kWhite), Record(0, 0, 0, 0, kWhite)};
    wrapped[0].x = 2092554, wrapped[0].y = 1048569;
    wrapped[1].x = 761402, wrapped[1].y = 1048581;
    wrapped[2].x = 1503308, wrapped[2].y = 1045057;
    check(wrapped, "wrapped slope");
    // A needle between x = 11.0003 and 11.0004 covers no sample point; its 32-pixel long edge moves 4 units,
    // but the rounded-down slope moves it one unit a row, so by row 29 it has crossed x = 11.
    TriRasterVertex drifting[3] = {Record(0, 0, 0, 0, kWhite), Record(0, 0, 0, 0, kWhite), Record(0, 0, 0, 0, kWhite)};
    drifting[0].x = 720915, drifting[0].y = 2523129;
    drifting[1].x = 720919, drifting[1].y = 432692;
    drifting[2].x = 720919, drifting[2].y = 478362;
    check(drifting, "rounding drift");

    std::mt19937 random(0x7A1);
    for (int n = 0; n < 4000 && outside < 8; ++n)
    {
        TriRasterVertex tri[3];
        ThinTriangle(random, n, kSize, tri);
        check(tri, "case " + std::to_string(n));
    }
}

TEST_F(TriRasterScan, PitchIsRoundedDownToThePixelSize)
{
    // 5 pixels a row, pitch 4 * 5 + 2: rows start every 20 bytes.
    std::vector<std::uint32_t> buffer(5 * 4 + 8, 0);
    const TriRasterVertex tri[3] = {Record(0, 0, 0, 0, kWhite), Record(10, 0, 0, 0, kWhite),
                                    Record(0, 10, 0, 0, kWhite)};
    const TriRasterBounds bounds{0, 0, 5, 3};
    const TriRasterColor color{255, 255, 255, 255};
    TriRasterFillMember(0x24)(tri, buffer.data(), 22, nullptr, &color, &bounds);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], kWhite) << i;
    for (std::size_t i = 15; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0u) << i;
}

} // namespace
