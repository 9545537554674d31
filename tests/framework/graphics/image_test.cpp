/*
 * Tests for the animation timing description and for the base image class. `SetParams` turns a
 * kind, a common delay, an optional frame map and optional per-frame delays into a frame count, a
 * delay table and a total time, and `GetCel` maps a time onto that. The image tests cover cel
 * rectangle geometry, copy rules and the base drawing slots. Two small derived images make the
 * base testable: one only sets the size, and the other captures the `FillRect` calls that
 * `DrawRect` and `FillSpans` produce.
 */
#include "engine/matrix.hpp"
#include "framework/graphics/image.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using Kest::AnimInfo;
using Kest::Color;
using Kest::Image;
using Kest::Rect;

// A plain image of a given size; the base class keeps the size for the derived images.
class SizedImage : public Image
{
public:
    SizedImage(int width, int height)
    {
        // Assigned in the body because these members belong to the base and cannot go in this
        // constructor's initializer list.
        mWidth = width;
        mHeight = height;
    }
};

// Records the fills that the base's composite slots make.
class FillRecorder : public SizedImage
{
public:
    FillRecorder() : SizedImage(100, 100) {}
    // Each call appends to all three vectors, so index i in each describes the same call, in call
    // order.
    void FillRect(const Rect& rect, const Color& color, int drawMode) override
    {
        fills.push_back(rect);
        colors.push_back(color);
        modes.push_back(drawMode);
    }
    std::vector<Rect> fills;
    std::vector<Color> colors;
    std::vector<int> modes;
};

// One expectation: a time and the cel `GetCel` must return for it.
struct TimeCase
{
    int time;
    int cel;
};

void ExpectCels(const AnimInfo& anim, const std::vector<TimeCase>& cases)
{
    for (const TimeCase& c : cases)
    {
        // Tags any failure with the time being checked, since one loop covers many cases.
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        EXPECT_EQ(anim.GetCel(c.time), c.cel);
    }
}

TEST(AnimInfo, PingPongMapsFramesForwardThenBack)
{
    AnimInfo anim;
    anim.mKind = AnimInfo::kPingPong;
    anim.mFrameDelay = 10;
    anim.SetParams(4, 0, 0);
    // Forward 0..3, then back through 2 and 1 without repeating either end, so the loop has no
    // doubled frame: 6 entries, 6 × 10 = 60 time units.
    EXPECT_EQ(anim.mFrameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(anim.mFrameCount, 6);
    EXPECT_EQ(anim.mTotalTime, 60);
    // Time 35 gives index 3, map entry 3; 45 gives index 4, entry 2; 95 wraps to 95 mod 60 = 35,
    // entry 3.
    ExpectCels(anim, {{0, 0}, {9, 0}, {10, 1}, {35, 3}, {45, 2}, {55, 1}, {59, 1}, {60, 0}, {95, 3}});
}

TEST(AnimInfo, PingPongOfOneFrameHasNoMap)
{
    AnimInfo anim;
    anim.mKind = AnimInfo::kPingPong;
    anim.mFrameDelay = 10;
    anim.SetParams(1, 0, 0);
    // A single frame has nothing to bounce between, so no map is built; total is 1 × 10 and time
    // 25 wraps to cel 0.
    EXPECT_TRUE(anim.mFrameMap.empty());
    EXPECT_EQ(anim.mTotalTime, 10);
    ExpectCels(anim, {{0, 0}, {25, 0}});
}

TEST(AnimInfo, PlayedOnceHoldsTheLastFrame)
{
    AnimInfo anim;
    anim.mKind = AnimInfo::kOnce;
    anim.mFrameDelay = 5;
    anim.SetParams(3, 0, 0);
    // Total is 3 × 5 = 15; from time 15 on, a once-only animation stays on cel 2 instead of
    // wrapping.
    ExpectCels(anim, {{0, 0}, {4, 0}, {5, 1}, {14, 2}, {15, 2}, {1000, 2}});
}

TEST(AnimInfo, PlayedOnceWithMapHoldsTheLastMapEntry)
{
    AnimInfo anim;
    anim.mKind = AnimInfo::kOnce;
    anim.mFrameDelay = 5;
    anim.mFrameMap = {7, 3, 9};
    anim.SetParams(10, 0, 0); // the map's length wins over the count
    EXPECT_EQ(anim.mFrameCount, 3);
    // Times 0–4 give map entry 7, 5–9 give 3, 10–14 give 9; past 15 the last entry is held.
    ExpectCels(anim, {{0, 7}, {5, 3}, {14, 9}, {15, 9}, {99, 9}});
}

TEST(AnimInfo, PerFrameDelays)
{
    AnimInfo anim;
    anim.mFrameDelay = 1;
    anim.SetPerFrameDelay(0, 5);
    anim.SetPerFrameDelay(1, 10);
    anim.SetPerFrameDelay(2, 5);
    anim.SetParams(3, 0, 0);
    EXPECT_EQ(anim.mTotalTime, 20);
    // Delays 5 + 10 + 5 = 20, so frame 1 spans times 5–14; this default kind wraps, and 26 mod 20
    // = 6 falls in frame 1.
    ExpectCels(anim, {{0, 0}, {4, 0}, {5, 1}, {14, 1}, {15, 2}, {19, 2}, {20, 0}, {26, 1}});
}

TEST(AnimInfo, FirstAndLastDelaysFillTheTable)
{
    AnimInfo anim;
    anim.mFrameDelay = 4;
    anim.SetParams(4, 10, 20);
    // Frames without a delay of their own take the common one.
    EXPECT_EQ(anim.mPerFrameDelay, (std::vector<int>{10, 4, 4, 20}));
    // The first frame takes 10, the middle two take the common 4, and the last takes 20: 10 + 4 +
    // 4 + 20 = 38.
    EXPECT_EQ(anim.mTotalTime, 38);
    // Frame 2 covers 14–17 and frame 3 covers 18–37, so 17 and 18 sit on either side of a
    // boundary.
    ExpectCels(anim, {{9, 0}, {10, 1}, {17, 2}, {18, 3}, {37, 3}, {38, 0}});
}

TEST(AnimInfo, SetParamsRepairsNonPositiveValues)
{
    AnimInfo anim;
    anim.mFrameDelay = 0;
    anim.SetPerFrameDelay(1, -3);
    anim.SetParams(0, 0, 0);
    // A count of 0, a delay of 0 and the delay of -3 are each raised to 1, and the table is cut to
    // the single frame.
    EXPECT_EQ(anim.mFrameCount, 1);
    EXPECT_EQ(anim.mFrameDelay, 1);
    EXPECT_EQ(anim.mPerFrameDelay, (std::vector<int>{1}));
    EXPECT_EQ(anim.mTotalTime, 1);
}

TEST(AnimInfo, FindCelByDelaysPastTheEndGivesTheLastFrame)
{
    AnimInfo anim;
    // Fields are set by hand, so this calls the lookup directly without `SetParams`.
    anim.mPerFrameDelay = {2, 2};
    anim.mFrameCount = 2;
    EXPECT_EQ(anim.FindCelByDelays(0), 0);
    EXPECT_EQ(anim.FindCelByDelays(2), 1);
    // Frames cover times 0–1 and 2–3; time 50 is past the total of 4 and yields the last frame
    // rather than an index past the table.
    EXPECT_EQ(anim.FindCelByDelays(50), 1);
}

TEST(AnimInfo, UnfinishedOrMisusedDescriptionStaysInBounds)
{
    // Before SetParams the total time is 0: no division by zero.
    AnimInfo fresh;
    EXPECT_EQ(fresh.GetCel(123), 0);

    // A negative time (a caller error) must not index outside the frame map.
    AnimInfo anim;
    anim.mKind = AnimInfo::kPingPong;
    anim.mFrameDelay = 10;
    anim.SetParams(4, 0, 0);
    // Only the range is checked, because no particular cel is expected for a negative time.
    const int cel = anim.GetCel(-35);
    EXPECT_GE(cel, 0);
    EXPECT_LE(cel, 3);
}

TEST(Image, CelRectangles)
{
    SizedImage image(64, 32);
    image.mNumCols = 4;
    image.mNumRows = 2;
    // Cels are 64 / 4 = 16 wide and 32 / 2 = 16 high; cel 5 is column 5 mod 4 = 1, row 5 / 4 = 1,
    // so it sits at (16, 16).
    EXPECT_EQ(image.GetCelWidth(), 16);
    EXPECT_EQ(image.GetCelHeight(), 16);
    EXPECT_EQ(image.GetCelRect(5), Rect(16, 16, 16, 16));
    EXPECT_EQ(image.GetCelRect(3), Rect(48, 0, 16, 16));
    // The two-argument form takes column then row: column 2, row 1 gives (32, 16).
    EXPECT_EQ(image.GetCelRect(2, 1), Rect(32, 16, 16, 16));
}

TEST(Image, AnimCelRectAssumesOneRowOrOneColumn)
{
    SizedImage grid(64, 32);
    grid.mNumCols = 4;
    grid.mNumRows = 2;
    EXPECT_EQ(grid.GetAnimCel(1000), 0); // no animation description
    grid.mAnimInfo = std::make_unique<AnimInfo>();
    grid.mAnimInfo->mFrameMap = {5};
    grid.mAnimInfo->SetParams(1, 0, 0);
    EXPECT_EQ(grid.GetAnimCel(0), 5);
    // Cel 5 is placed as if the grid were one row, giving x = 5 × 16 = 80, with the full image
    // height of 32.
    EXPECT_EQ(grid.GetAnimCelRect(0), Rect(80, 0, 16, 32));

    SizedImage strip(20, 90);
    strip.mNumRows = 3;
    strip.mAnimInfo = std::make_unique<AnimInfo>();
    strip.mAnimInfo->mFrameDelay = 10;
    strip.mAnimInfo->SetParams(3, 0, 0);
    // Three rows of 90 / 3 = 30; time 25 gives cel 2, laid down the column at y = 2 × 30 = 60.
    EXPECT_EQ(strip.GetAnimCelRect(25), Rect(0, 60, 20, 30));
}

TEST(Image, EmptyCelGridDoesNotDivideByZero)
{
    SizedImage image(64, 32);
    image.mNumCols = 0;
    image.mNumRows = -1;
    // Column and row counts below one act as one, so a cel is the whole image.
    EXPECT_EQ(image.GetCelWidth(), 64);
    EXPECT_EQ(image.GetCelHeight(), 32);
    // With one column, cel 3 falls in row 3, so y = 3 × 32 = 96.
    EXPECT_EQ(image.GetCelRect(3), Rect(0, 96, 64, 32));
}

TEST(Image, CopyTakesLayoutAndDeepAnimationButNotNameOrDrawnFlag)
{
    SizedImage original(40, 20);
    original.mNumCols = 2;
    original.mName = "images/x.png";
    original.mDrawn = true;
    original.mAnimInfo = std::make_unique<AnimInfo>();
    original.mAnimInfo->SetPerFrameDelay(1, 7);

    // Copy construction: size, grid and animation carry over, but name and drawn flag do not.
    const SizedImage copy(original);
    EXPECT_EQ(copy.GetWidth(), 40);
    EXPECT_EQ(copy.GetHeight(), 20);
    EXPECT_EQ(copy.mNumCols, 2);
    EXPECT_TRUE(copy.mName.empty());
    EXPECT_FALSE(copy.mDrawn);
    ASSERT_NE(copy.mAnimInfo, nullptr);
    EXPECT_NE(copy.mAnimInfo.get(), original.mAnimInfo.get());
    // Changing the original after the copy shows the copy holds its own animation object.
    original.mAnimInfo->mPerFrameDelay[1] = 99;
    EXPECT_EQ(copy.mAnimInfo->mPerFrameDelay[1], 7);
}

TEST(Image, CopyCelLayoutReplacesTheAnimation)
{
    SizedImage source(8, 8);
    source.mNumRows = 3;
    source.mNumCols = 5;
    SizedImage target(8, 8);
    target.mAnimInfo = std::make_unique<AnimInfo>();
    // The source has no animation, so the target's animation is dropped, not kept.
    target.CopyCelLayout(source);
    EXPECT_EQ(target.mNumRows, 3);
    EXPECT_EQ(target.mNumCols, 5);
    EXPECT_EQ(target.mAnimInfo, nullptr);

    source.mAnimInfo = std::make_unique<AnimInfo>();
    source.mAnimInfo->mKind = AnimInfo::kOnce;
    // The source now has an animation, so the target gets a separate copy of it.
    target.CopyCelLayout(source);
    ASSERT_NE(target.mAnimInfo, nullptr);
    EXPECT_NE(target.mAnimInfo.get(), source.mAnimInfo.get());
    EXPECT_EQ(target.mAnimInfo->mKind, AnimInfo::kOnce);
}

TEST(Image, DrawRectIsFourFills)
{
    FillRecorder image;
    const Color color(1, 2, 3, 4);
    image.DrawRect(Rect(0, 0, 10, 5), color, 1);
    // A 10 × 5 outline covers 11 × 6 pixels inclusive; top and bottom rows are 11 wide, and the
    // sides cover rows 1–4 only, so no corner is filled twice.
    const std::vector<Rect> expected = {Rect(0, 0, 11, 1), Rect(0, 5, 11, 1), Rect(0, 1, 1, 4), Rect(10, 1, 1, 4)};
    EXPECT_EQ(image.fills, expected);
    for (std::size_t i = 0; i < image.fills.size(); ++i)
    {
        EXPECT_EQ(image.colors[i], color);
        EXPECT_EQ(image.modes[i], 1);
    }
}

TEST(Image, FillSpansFillsOneRowPerSpan)
{
    FillRecorder image;
    // Span fields are y, x and width, as the expected rects show; the zero-width span is still
    // passed on.
    const Kest::Span spans[] = {{3, 10, 4}, {4, 9, 0}, {5, 8, 6}};
    image.FillSpans(spans, 3, Color(), 0);
    EXPECT_EQ(image.fills, (std::vector<Rect>{Rect(10, 3, 4, 1), Rect(9, 4, 0, 1), Rect(8, 5, 6, 1)}));
}

TEST(Image, PlainImageDrawsNothing)
{
    SizedImage destination(16, 16);
    SizedImage source(4, 4);
    const Color color(255, 0, 0, 255);
    const Rect all(0, 0, 16, 16);
    const Kest::Point points[3] = {{0, 0}, {5, 0}, {0, 5}};
    const Kest::Span spans[1] = {{1, 1, 3}};
    const std::uint8_t coverage[16] = {};
    const Kest::TriangleVertex vertices[3] = {};
    const Matrix3 matrix;

    // The base reports that it has no accelerated polygon fill; every other call below must return
    // with no effect.
    EXPECT_FALSE(destination.FillPolygonAccelerated(points, 3, all, color, 0, 0, 0, true));
    destination.FillRect(all, color, 0);
    destination.DrawRect(all, color, 0);
    destination.ClearRect(all);
    destination.DrawLine(0, 0, 10, 10, color, 0);
    destination.DrawLineAA(0, 0, 10, 10, color, 0);
    destination.FillSpans(spans, 1, color, 0);
    destination.FillSpansWithCoverage(spans, 1, color, 0, coverage, 0, 0, 4, 4);
    destination.BlitImage(&source, 0, 0, Rect(0, 0, 4, 4), color, 0);
    destination.BlitImageFloat(&source, 0.5f, 0.5f, Rect(0, 0, 4, 4), all, color, 0);
    destination.BlitImageRotated(&source, 1, 1, Rect(0, 0, 4, 4), all, color, 0, 0.5, 2, 2);
    destination.BlitImageStretched(&source, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), all, color, 0, false);
    destination.BlitImageMatrix(&source, 0, 0, matrix, all, color, 0, Rect(0, 0, 4, 4), false);
    destination.BlitTexturedTriangles(&source, vertices, 1, all, color, 0, 0, 0, false);
    destination.BlitImageMirror(&source, 0, 0, Rect(0, 0, 4, 4), color, 0);
    destination.BlitImageStretchedMirror(&source, Rect(0, 0, 8, 8), Rect(0, 0, 4, 4), all, color, 0, true);
    // Nothing was marked or changed on either image.
    EXPECT_FALSE(source.mDrawn);
    EXPECT_EQ(destination.GetWidth(), 16);
}

TEST(Image, EmptyImageIsProcessWideAndZeroSized)
{
    // Each call returns the same object.
    Image& empty = Kest::GetEmptyImage();
    EXPECT_EQ(&empty, &Kest::GetEmptyImage());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_FALSE(empty.DrawsIn3D());
}

} // namespace
