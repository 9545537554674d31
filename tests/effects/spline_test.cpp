// The spline library: lengths, lookups along the polyline, the Bezier sampling and the edits.

#include "effects/spline.hpp"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

using SplineQ::SplineBezier;
using SplineQ::SplineLinear;
using SplineQ::SplineNull;

namespace
{

using Vec = std::array<float, 3>;

// Selects which of the three lookups Ask calls, so one case table can cover them all.
enum class Lookup
{
    Point,
    Direction,
    Smooth
};

Vec Ask(const SplineNull& spline, Lookup lookup, float distance)
{
    // The -1 fill exposes any component a lookup failed to write.
    Vec v{-1.0f, -1.0f, -1.0f}; // every lookup writes all three
    if (lookup == Lookup::Point)
        spline.GetPointAt(v[0], v[1], v[2], distance);
    else if (lookup == Lookup::Direction)
        spline.GetDirectionAt(v[0], v[1], v[2], distance);
    else
        spline.GetSmoothDirectionAt(v[0], v[1], v[2], distance);
    return v;
}

// Off the path, or on a spline too short to have one, every lookup answers the zero vector.
void ExpectAllZero(const SplineNull& spline, float distance)
{
    for (const Lookup lookup : {Lookup::Point, Lookup::Direction, Lookup::Smooth})
        EXPECT_EQ(Ask(spline, lookup, distance), (Vec{0.0f, 0.0f, 0.0f})) << "at " << distance;
}

TEST(Spline, LinearLookupsAlongTheLength17Path)
{
    // The steps are 5 (3-4-5) and 12, so the length is 17.
    const SplineLinear spline({0, 0, 0, 3, 4, 0, 3, 4, 12});
    EXPECT_EQ(spline.GetLength(), 17.0f);
    EXPECT_EQ(spline.GetValueCount(), 9);

    struct Case
    {
        Lookup lookup;
        float distance;
        Vec expected;
    };
    // At 2.5 the point is halfway along the first step, (1.5,2,0); at 11 it is 6 into the second,
    // (3,4,6). Direction gives the raw step vector, and distance 5 still counts as the first step.
    // Smooth at 2.5 blends the two step vectors half and half: (1.5,2,6).
    const Case cases[] = {
        {Lookup::Point, 0.0f, {0, 0, 0}},     {Lookup::Point, 2.5f, {1.5f, 2.0f, 0.0f}},
        {Lookup::Point, 5.0f, {3, 4, 0}},     {Lookup::Point, 11.0f, {3, 4, 6}},
        {Lookup::Point, 17.0f, {3, 4, 12}},   {Lookup::Direction, 2.0f, {3, 4, 0}},
        {Lookup::Direction, 5.0f, {3, 4, 0}}, {Lookup::Direction, 6.0f, {0, 0, 12}},
        {Lookup::Smooth, 0.0f, {3, 4, 0}},    {Lookup::Smooth, 2.5f, {1.5f, 2.0f, 6.0f}},
        {Lookup::Smooth, 10.0f, {0, 0, 12}},  {Lookup::Smooth, 17.0f, {0, 0, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "lookup " << static_cast<int>(c.lookup) << " at " << c.distance);
        const Vec got = Ask(spline, c.lookup, c.distance);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(got[axis], c.expected[axis], 1e-5f) << "axis " << axis;
    }
    // Both just before 0 and past 17 count as off the path.
    ExpectAllZero(spline, -0.001f);
    ExpectAllZero(spline, 18.0f);
}

TEST(Spline, RepeatedPointsCountAsAShortStep)
{
    // The third point repeats the second, yet that step is stored as 0.0001, not 0. The length
    // grows to 17.0001, and a lookup inside the short step stays finite.
    const SplineLinear spline({0, 0, 0, 3, 4, 0, 3, 4, 0, 3, 4, 12});
    ASSERT_EQ(spline.GetStepLengths().size(), 3u);
    EXPECT_EQ(spline.GetStepLengths()[1], 0.0001f);
    EXPECT_NEAR(spline.GetLength(), 17.0001f, 1e-5f);
    const Vec inside = Ask(spline, Lookup::Smooth, 5.00005f);
    for (const float value : inside)
        EXPECT_TRUE(std::isfinite(value));
}

TEST(Spline, StraightBezierIsSampledIn16EasedSteps)
{
    // Control points on their points: the straight segment from P to Q.
    const SplineBezier spline({0, 0, 0, 0, 0, 0, 8, 6, 0, 8, 6, 0});
    ASSERT_EQ(spline.GetSamples().size(), 17u * 3u);
    ASSERT_EQ(spline.GetStepLengths().size(), 16u);
    EXPECT_NEAR(spline.GetLength(), 10.0f, 1e-5f);
    EXPECT_EQ(spline.GetSamples()[0], 0.0f);
    EXPECT_NEAR(spline.GetSamples()[16 * 3], 8.0f, 1e-6f);
    EXPECT_NEAR(spline.GetSamples()[16 * 3 + 1], 6.0f, 1e-6f);
    const std::vector<float>& steps = spline.GetStepLengths();
    EXPECT_LT(steps.front(), steps[7]) << "the weights ease in";
    EXPECT_LT(steps.back(), steps[8]) << "and out";
    EXPECT_NEAR(steps.front(), steps.back(), 1e-5f);

    const Vec end = Ask(spline, Lookup::Point, spline.GetLength());
    EXPECT_NEAR(end[0], 8.0f, 1e-5f);
    EXPECT_NEAR(end[1], 6.0f, 1e-5f);
    // Because the steps are symmetric, half the length, 5, lands at the geometric middle (4,3).
    const Vec middle = Ask(spline, Lookup::Point, 5.0f);
    EXPECT_NEAR(middle[0], 4.0f, 1e-4f);
    EXPECT_NEAR(middle[1], 3.0f, 1e-4f);
}

TEST(Spline, ControlPointsBendTheCurveThroughTheMirroredHandle)
{
    // P's handle points up, Q's handle points up too, so Q's incoming handle points down: an S-curve.
    const SplineBezier spline({0, 0, 0, 0, 10, 0, 10, 0, 0, 10, 10, 0});
    ASSERT_EQ(spline.GetSamples().size(), 17u * 3u);
    EXPECT_GT(spline.GetSamples()[4 * 3 + 1], 0.0f) << "the first quarter rises";
    EXPECT_LT(spline.GetSamples()[12 * 3 + 1], 0.0f) << "the last quarter dips";
    EXPECT_GT(spline.GetLength(), 10.0f);
}

TEST(Spline, TooFewPointsAnswerZeros)
{
    const SplineNull null;
    EXPECT_EQ(null.GetValueCount(), 0);
    EXPECT_EQ(null.GetLength(), 0.0f);
    ExpectAllZero(null, 0.0f);

    // One linear point or one bezier pair gives no step, so the length is 0 and every lookup
    // answers zeros.
    const SplineLinear linear({1, 2, 3});
    const SplineBezier bezier({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(linear.GetValueCount(), 3);
    EXPECT_EQ(bezier.GetValueCount(), 6);
    for (const SplineNull* spline : {static_cast<const SplineNull*>(&linear), static_cast<const SplineNull*>(&bezier)})
    {
        EXPECT_EQ(spline->GetLength(), 0.0f);
        ExpectAllZero(*spline, 0.0f);
    }
}

TEST(Spline, EditsRebuildAndNeverLeaveStaleLengths)
{
    SplineLinear linear({0, 0, 0, 3, 4, 0, 3, 4, 12});
    // Index 3 is one past the three points, and -1 is below them, so neither removal changes
    // anything.
    linear.RemovePoint(3); // outside: nothing
    linear.RemovePoint(-1);
    EXPECT_EQ(linear.GetLength(), 17.0f);
    // Removing the last point leaves (0,0,0) and (3,4,0), length 5. Then removing index 0 leaves a
    // single point with no steps.
    linear.RemovePoint(2);
    EXPECT_EQ(linear.GetLength(), 5.0f);
    linear.RemovePoint(0);
    EXPECT_EQ(linear.GetValueCount(), 3);
    EXPECT_TRUE(linear.GetStepLengths().empty());
    EXPECT_EQ(linear.GetLength(), 0.0f);
    ExpectAllZero(linear, 0.0f);

    // The new point is the origin, 5 back from (3,4,0). Setting its z to 12 gives sqrt(9 + 16 +
    // 144) = 13.
    linear.AddPoint();
    EXPECT_EQ(linear.GetLength(), 5.0f) << "(3, 4, 0) back to the origin";
    linear.SetPointValue(1, 2, 12.0f);
    EXPECT_NEAR(linear.GetLength(), 13.0f, 1e-5f);
    linear.SetPointValue(1, 3, 99.0f); // no such component
    linear.SetPointValue(2, 0, 99.0f); // no such point
    EXPECT_NEAR(linear.GetLength(), 13.0f, 1e-5f);
    linear.Clear();
    EXPECT_EQ(linear.GetValueCount(), 0);
    EXPECT_EQ(linear.GetLength(), 0.0f);

    SplineBezier bezier({0, 0, 0, 0, 0, 0, 8, 6, 0, 8, 6, 0});
    // Four samples still trace the straight segment, so the length stays 10.
    bezier.SetSegmentSamples(4);
    EXPECT_EQ(bezier.GetStepLengths().size(), 4u);
    EXPECT_NEAR(bezier.GetLength(), 10.0f, 1e-5f);
    // A negative count is stored as 0, which leaves no samples and a zero length.
    bezier.SetSegmentSamples(-3);
    EXPECT_EQ(bezier.GetSegmentSamples(), 0);
    EXPECT_TRUE(bezier.GetSamples().empty());
    EXPECT_EQ(bezier.GetLength(), 0.0f);
    ExpectAllZero(bezier, 0.0f);
    bezier.SetSegmentSamples(16);
    // A bezier point has six values; value 4 is the control's y. Moving it from 6 to 0 bends the
    // curve, so the length grows past 10.
    bezier.SetPointValue(1, 4, 0.0f); // Q's handle off the line
    EXPECT_GT(bezier.GetLength(), 10.0f);
    // One remaining point has no segment, so the samples are cleared and the length drops to 0.
    bezier.RemovePoint(1);
    EXPECT_TRUE(bezier.GetSamples().empty());
    EXPECT_EQ(bezier.GetLength(), 0.0f);
}

} // namespace
