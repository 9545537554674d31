/*
 * Tests TriRasterClipTriangle, which clips a triangle against a rectangle one line at a time,
 * lists the surviving vertices in a null-terminated array and returns their count. Vertices it
 * creates come from the global TriRasterClipPool, whose count starts again from zero for each
 * triangle, so records are reused from one call to the next. The TriRasterLerpAt helpers make
 * those vertices by interpolating position, texture coordinates and each colour byte. Tests drive
 * the whole clip through Clip, whose default rectangle runs from 0 to 99 across and 0 to 59 down,
 * or call a single pass such as TriRasterClipLeft by hand.
 */
#include "framework/raster/tri_raster.hpp"
#include "tri_raster_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

using Kest::TriangleVertex;
using RasterTest::Vertex;

// The output list holds kTriRasterClipListSize pointers, value-initialised to null.
struct Clipped
{
    int count = 0;
    const TriangleVertex* list[kTriRasterClipListSize] = {};
};

Clipped Clip(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, float left = 0,
             float right = 99, float top = 0, float bottom = 59)
{
    // The input list needs a null after the third vertex; the fourth slot is that terminator.
    const TriangleVertex* input[4] = {&a, &b, &c, nullptr};
    Clipped out;
    out.count = TriRasterClipTriangle(input, out.list, left, right, top, bottom);
    // Every call must end the output with a null right after the last vertex, even when nothing
    // survives.
    EXPECT_EQ(out.list[out.count], nullptr);
    return out;
}

bool InsideClip(const TriangleVertex& v, float left, float right, float top, float bottom)
{
    // Rounding can put interpolated points a hair outside a line, so the check allows a thousandth
    // of a unit.
    const float slack = 1e-3f;
    return v.x >= left - slack && v.x <= right + slack && v.y >= top - slack && v.y <= bottom + slack;
}

TEST(TriRasterClip, InsideTriangleKeepsTheCallersRecords)
{
    const TriangleVertex a = Vertex(1, 1), b = Vertex(50, 10), c = Vertex(20, 40);
    const Clipped out = Clip(a, b, c);
    ASSERT_EQ(out.count, 3);
    // A triangle wholly inside comes back as the caller's own three pointers, and no pool record
    // is used.
    EXPECT_EQ(out.list[0], &a);
    EXPECT_EQ(out.list[1], &b);
    EXPECT_EQ(out.list[2], &c);
    EXPECT_EQ(TriRasterClipPool.count, 0);

    // An edge lying on a clip line is inside too.
    const TriangleVertex d = Vertex(0, 5), e = Vertex(0, 30), f = Vertex(10, 20);
    // The edge from d to e runs along x = 0, exactly the left line.
    const Clipped onLine = Clip(d, e, f);
    ASSERT_EQ(onLine.count, 3);
    EXPECT_EQ(onLine.list[0], &d);
    EXPECT_EQ(TriRasterClipPool.count, 0);
}

TEST(TriRasterClip, TriangleOutsideOneLineIsDropped)
{
    struct Case
    {
        TriangleVertex a, b, c;
    };
    // Each triangle lies beyond one line only, with its nearest vertex just past it: -0.5 left of
    // 0, 99.5 right of 99, -0.01 above 0 and 59.01 below 59.
    const Case cases[] = {
        {Vertex(-5, 1), Vertex(-1, 10), Vertex(-0.5f, 30)},
        {Vertex(100, 1), Vertex(120, 10), Vertex(99.5f, 30)},
        {Vertex(5, -1), Vertex(10, -10), Vertex(30, -0.01f)},
        {Vertex(5, 60), Vertex(10, 70), Vertex(30, 59.01f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clip(c.a, c.b, c.c).count, 0);
    // Left of the left line: the later passes never run and no pool record is taken.
    EXPECT_EQ(Clip(cases[0].a, cases[0].b, cases[0].c).count, 0);
    EXPECT_EQ(TriRasterClipPool.count, 0);
}

TEST(TriRasterClip, VertexOnTheLineWithTheOthersOutside)
{
    // With one vertex on x = 0 and two left of it, three copies of (0, 10) survive, a triangle of
    // zero area.
    const TriangleVertex a = Vertex(0, 10), b = Vertex(-5, 5), c = Vertex(-5, 15);
    const Clipped out = Clip(a, b, c);
    ASSERT_EQ(out.count, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(out.list[i]->x, 0.0f);
        EXPECT_FLOAT_EQ(out.list[i]->y, 10.0f);
    }
}

TEST(TriRasterClip, CrossingTheLeftLineInterpolates)
{
    // a is outside; the segment a-b crosses x = 0 halfway.
    const TriangleVertex a = Vertex(-10, 0, 0.0f, 1.0f, 0xFF00FF00u);
    const TriangleVertex b = Vertex(10, 20, 1.0f, 0.0f, 0x00FF00FFu);
    TriangleVertex out;
    // t = (0 - -10) / (10 - -10) = 0.5, so y, u and v land halfway.
    TriRasterLerpAtLeft(a, b, out, 0.0f);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(out.y, 10.0f);
    EXPECT_FLOAT_EQ(out.u, 0.5f);
    EXPECT_FLOAT_EQ(out.v, 0.5f);
    // Each byte goes 255 -> 0 or 0 -> 255: 127.5, rounded down.
    EXPECT_EQ(out.color, 0x7F7F7F7Fu);

    TriangleVertex vertical;
    // For the top line t = (0 - -4) / (12 - -4) = 0.25, so x is 8 * 0.25 = 2 and alpha is 255 *
    // 0.75.
    TriRasterLerpAtTop(Vertex(0, -4, 0, 0, 0xFF000000u), Vertex(8, 12, 0, 0, 0x00000000u), vertical, 0.0f);
    EXPECT_FLOAT_EQ(vertical.x, 2.0f);
    EXPECT_NEAR(vertical.y, 0.0f, 1e-5f);
    EXPECT_EQ(vertical.color, 0xBF000000u); // 255 * 3/4 = 191.25

    // Through the whole clip: the triangle keeps one vertex and gains two on the line.
    const TriangleVertex c = Vertex(10, 0);
    // With the top moved to -50 only the left line cuts. The edges from a to b and from c to a
    // each cross x = 0 and add a pool record.
    const Clipped clipped = Clip(a, b, c, 0, 99, -50, 59);
    ASSERT_EQ(clipped.count, 4);
    EXPECT_EQ(TriRasterClipPool.count, 2);
    for (int i = 0; i < clipped.count; ++i)
        EXPECT_GE(clipped.list[i]->x, -1e-5f);
}

TEST(TriRasterClip, LargeTriangleUsesAtMostEightPoolRecords)
{
    int mostVertices = 0;
    int mostRecords = 0;
    for (int k = 0; k < 360; ++k)
    {
        // Equilateral triangles around the rectangle's centre, turned in steps of one degree.
        const double turn = k * 3.14159265358979 / 180.0;
        TriangleVertex corners[3];
        for (int i = 0; i < 3; ++i)
        {
            // 2.0943951 is a third of a turn in radians, so the three corners are evenly spaced.
            const double angle = turn + i * 2.0943951;
            corners[i] =
                Vertex(static_cast<float>(50 + 80 * std::cos(angle)), static_cast<float>(30 + 80 * std::sin(angle)));
        }
        const Clipped out = Clip(corners[0], corners[1], corners[2]);
        ASSERT_GE(out.count, 3);
        // Across all 360 turns the clip must stay within seven vertices and eight pool records;
        // the maxima checked after the loop show these bounds are nearly reached.
        EXPECT_LE(out.count, 7);
        EXPECT_LE(TriRasterClipPool.count, 8);
        for (int i = 0; i < out.count; ++i)
            EXPECT_TRUE(InsideClip(*out.list[i], 0, 99, 0, 59)) << out.list[i]->x << "," << out.list[i]->y;
        mostVertices = std::max(mostVertices, out.count);
        mostRecords = std::max(mostRecords, TriRasterClipPool.count);
    }
    EXPECT_GE(mostVertices, 6);
    EXPECT_GE(mostRecords, 7);
}

TEST(TriRasterClip, EachTriangleReusesThePoolFromTheStart)
{
    const TriangleVertex a = Vertex(-10, 10), b = Vertex(20, 10), c = Vertex(20, 30);
    // Only a is left of x = 0, so the first clip makes two records, the first of them at
    // records[0].
    const Clipped first = Clip(a, b, c);
    ASSERT_EQ(first.count, 4);
    const TriangleVertex* firstNew = nullptr;
    for (int i = 0; i < first.count; ++i)
        if (first.list[i] == &TriRasterClipPool.records[0])
            firstNew = first.list[i];
    EXPECT_NE(firstNew, nullptr);
    const TriangleVertex d = Vertex(30, -10), e = Vertex(40, 10), f = Vertex(20, 10);
    // d lies above y = 0. Because the pool starts over, the second clip's new vertices again begin
    // at records[0].
    const Clipped second = Clip(d, e, f);
    ASSERT_GE(second.count, 3);
    bool usesFirstRecord = false;
    for (int i = 0; i < second.count; ++i)
        usesFirstRecord |= second.list[i] == &TriRasterClipPool.records[0];
    EXPECT_TRUE(usesFirstRecord);
}

TEST(TriRasterClip, PassOnAnEmptyListTouchesNothing)
{
    // A nonzero starting count shows that an empty input takes no records; the pass still writes
    // the null terminator over out[0].
    TriRasterClipPool.count = 5;
    const TriangleVertex* empty[1] = {nullptr};
    const TriangleVertex* out[kTriRasterClipListSize];
    out[0] = &TriRasterClipPool.records[0];
    EXPECT_EQ(TriRasterClipLeft(out, empty, 0.0f), 0);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(TriRasterClipPool.count, 5);
}

// Driving the passes by hand cannot overrun the pool or the lists: a pass that runs out of records
// drops the vertex.
TEST(TriRasterClip, PassesNeverOverrunThePool)
{
    TriangleVertex ring[40];
    const TriangleVertex* input[41];
    for (int i = 0; i < 40; ++i)
    {
        // A zig-zag across x = 0: every edge crosses the line.
        ring[i] = Vertex(i % 2 == 0 ? -1.0f : 1.0f, static_cast<float>(i));
        input[i] = &ring[i];
    }
    // Every edge of these 40 vertices crosses x = 0, so they need far more new points than the
    // pool holds.
    input[40] = nullptr;
    const TriangleVertex* out[kTriRasterClipListSize];
    TriRasterClipPool.count = 0;
    // The pool is reset only before the first pass, so the second pass starts with whatever
    // records the first one left taken.
    const int first = TriRasterClipLeft(out, input, 0.0f);
    EXPECT_LE(first, kTriRasterClipListSize - 1);
    EXPECT_LE(TriRasterClipPool.count, kTriRasterClipPoolSize);
    const int second = TriRasterClipLeft(out, input, 0.0f);
    EXPECT_LE(second, kTriRasterClipListSize - 1);
    // The second pass ends with the pool full, and its list still ends in a null.
    EXPECT_EQ(TriRasterClipPool.count, kTriRasterClipPoolSize);
    EXPECT_EQ(out[second], nullptr);
}

} // namespace
