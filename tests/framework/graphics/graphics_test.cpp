/*
 * Checks the Graphics drawing context against a 100 by 80 image that has a size but no pixels,
 * reading its public fields and getters after each call. The clip rectangle is always intersected
 * with the destination image's bounds, and translation shifts clips set afterwards. Push and pop
 * save and restore the whole drawing state on a stack. Copies take the current state but start
 * with an empty stack. A separate check validates source rectangles against an image's bounds.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"

#include <gtest/gtest.h>

namespace
{

using Kest::Color;
using Kest::Graphics;
using Kest::Image;
using Kest::Rect;

// Sets the inherited width and height directly, so tests get a destination of known size without
// loading pixel data.
class SizedImage : public Image
{
public:
    SizedImage(int width, int height)
    {
        mWidth = width;
        mHeight = height;
    }
};

class GraphicsTest : public testing::Test
{
protected:
    // mImage must be declared before mGraphics, because members are built in declaration order and
    // Graphics is handed its address.
    SizedImage mImage{100, 80};
    Graphics mGraphics{&mImage};
};

TEST_F(GraphicsTest, ContextOnAnImageStartsWithDefaults)
{
    EXPECT_EQ(mGraphics.mDestImage, &mImage);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 100, 80));
    EXPECT_EQ(mGraphics.mTransX, 0.0f);
    EXPECT_EQ(mGraphics.mTransY, 0.0f);
    EXPECT_EQ(mGraphics.mScaleX, 1.0f);
    EXPECT_EQ(mGraphics.mScaleY, 1.0f);
    EXPECT_EQ(mGraphics.mScaleOrigX, 0.0f);
    EXPECT_EQ(mGraphics.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(mGraphics.GetFont(), nullptr);
    EXPECT_EQ(mGraphics.GetDrawMode(), 0);
    EXPECT_FALSE(mGraphics.GetTintImages());
    EXPECT_FALSE(mGraphics.GetNearestStretch());
    EXPECT_TRUE(mGraphics.mColorCodes);
    EXPECT_FALSE(mGraphics.GetLinearFilter());
    EXPECT_FALSE(mGraphics.mDrawsIn3D);
}

TEST(Graphics, ContextWithoutImageDrawsIntoTheEmptyImage)
{
    // A null image makes the context target the shared empty image, whose 0 by 0 bounds leave
    // every clip empty.
    Graphics graphics(nullptr);
    EXPECT_EQ(graphics.mDestImage, &Kest::GetEmptyImage());
    EXPECT_EQ(graphics.GetClipRect(), Rect(0, 0, 0, 0));
    EXPECT_FALSE(graphics.mDrawsIn3D);
    // Even a larger request cannot widen the clip beyond the 0 by 0 bounds.
    graphics.SetClipRect(0, 0, 50, 50);
    EXPECT_EQ(graphics.GetClipRect(), Rect(0, 0, 0, 0));
}

TEST_F(GraphicsTest, SetClipRectKeepsThePartInsideAndCanWiden)
{
    // The rectangle spans x -10..40 and y 70..120; intersected with 100x80 it becomes x 0..40, y
    // 70..80, giving (0, 70, 40, 10).
    mGraphics.SetClipRect(-10, 70, 50, 50);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 70, 40, 10));
    mGraphics.SetClipRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(10, 10, 20, 20));
    // SetClipRect replaces the previous clip instead of intersecting with it, so it can grow back
    // to the full image.
    mGraphics.SetClipRect(0, 0, 1000, 1000);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 100, 80));
}

TEST_F(GraphicsTest, ClipRectOnlyShrinks)
{
    mGraphics.SetClipRect(10, 10, 50, 50);
    // ClipRect intersects with the current clip: (10,10)-(60,60) with (30,40)-(130,45) gives (30,
    // 40, 30, 5).
    mGraphics.ClipRect(0, 0, 1000, 1000);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(10, 10, 50, 50));
    mGraphics.ClipRect(Rect(30, 40, 100, 5));
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(30, 40, 30, 5));
    // A disjoint intersection collapses to an all-zero rectangle, not just a zero size at the
    // requested spot.
    mGraphics.ClipRect(200, 200, 5, 5);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 0, 0));
    mGraphics.ClearClipRect();
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 100, 80));
}

TEST_F(GraphicsTest, TranslatedPositionsTruncateTowardZero)
{
    struct Case
    {
        float tx, ty;
        Rect expected;
    };
    // Example: x 10 + 0.7 = 10.7 truncates to 10, and y 10 - 0.5 = 9.5 truncates to 9; the last
    // case lands at -0.5, which becomes 0.
    const Case cases[] = {
        {0.7f, -0.5f, Rect(10, 9, 5, 5)},
        {-0.5f, 0.0f, Rect(9, 10, 5, 5)},
        {2.9f, 0.0f, Rect(12, 10, 5, 5)},
        {-10.5f, -10.5f, Rect(0, 0, 5, 5)}, // -0.5 truncates to 0, not -1; the size is kept
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tx << ", " << c.ty);
        // A fresh context per case keeps translations from piling up across cases.
        Graphics graphics(&mImage);
        graphics.TranslateFloat(c.tx, c.ty);
        graphics.SetClipRect(10, 10, 5, 5);
        EXPECT_EQ(graphics.GetClipRect(), c.expected);
    }
    // -0.5 truncates to 0, not -1, and 2.9 truncates to 2.
    mGraphics.TranslateFloat(-0.5f, 2.9f);
    EXPECT_EQ(mGraphics.TranslatedX(0.0f), 0);
    EXPECT_EQ(mGraphics.TranslatedY(0.0f), 2);
}

TEST_F(GraphicsTest, TranslationsAccumulateAndMoveClips)
{
    mGraphics.Translate(5, 6);
    mGraphics.Translate(-2, 1);
    mGraphics.TranslateFloat(0.25f, 0.5f);
    // 5 - 2 + 0.25 = 3.25 and 6 + 1 + 0.5 = 7.5, so the next clip's origin truncates to (3, 7).
    EXPECT_FLOAT_EQ(mGraphics.mTransX, 3.25f);
    EXPECT_FLOAT_EQ(mGraphics.mTransY, 7.5f);
    mGraphics.ClipRect(0, 0, 10, 10);
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(3, 7, 10, 10));
    // ClearClipRect ignores the translation.
    mGraphics.ClearClipRect();
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 100, 80));
}

TEST_F(GraphicsTest, ScaleOriginIsStoredInDestinationCoordinates)
{
    mGraphics.Translate(5, 0);
    // The origin is stored with the current translation added: 10 + 5 = 15 for x, 10 + 0 = 10 for
    // y.
    mGraphics.SetScale(2.0f, 2.0f, 10.0f, 10.0f);
    EXPECT_EQ(mGraphics.mScaleX, 2.0f);
    EXPECT_EQ(mGraphics.mScaleY, 2.0f);
    EXPECT_EQ(mGraphics.mScaleOrigX, 15.0f);
    EXPECT_EQ(mGraphics.mScaleOrigY, 10.0f);
}

TEST_F(GraphicsTest, PopRestoresPushedStateAndIgnoresAnEmptyStack)
{
    mGraphics.SetColor(Color(1, 2, 3, 4));
    mGraphics.SetClipRect(10, 10, 20, 20);
    mGraphics.PushState();
    mGraphics.SetColor(Color(9, 9, 9));
    // This narrowing, the translation and the draw mode all belong to the pushed level and are
    // undone by the second pop.
    mGraphics.ClipRect(15, 15, 100, 100);
    mGraphics.Translate(3, 3);
    mGraphics.SetDrawMode(1);
    mGraphics.PushState();
    mGraphics.SetTintImages(true);

    mGraphics.PopState();
    EXPECT_FALSE(mGraphics.GetTintImages());
    EXPECT_EQ(mGraphics.GetDrawMode(), 1);
    mGraphics.PopState();
    EXPECT_EQ(mGraphics.GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(10, 10, 20, 20));
    EXPECT_EQ(mGraphics.mTransX, 0.0f);
    EXPECT_EQ(mGraphics.GetDrawMode(), 0);

    mGraphics.SetColor(Color(7, 7, 7));
    // A third pop finds the stack empty and changes nothing, so the colour set just before stays.
    mGraphics.PopState();
    EXPECT_EQ(mGraphics.GetColor(), Color(7, 7, 7));
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(10, 10, 20, 20));
}

TEST_F(GraphicsTest, CopiesTakeTheCurrentStateButNoStack)
{
    mGraphics.SetColor(Color(10, 20, 30));
    mGraphics.PushState();
    mGraphics.SetColor(Color(40, 50, 60));
    mGraphics.Translate(4, 5);
    mGraphics.mColorCodes = false;

    // Both the copy constructor and Create copy the current fields, including mColorCodes, but not
    // the pushed state, which remains only in mGraphics.
    Graphics copy(mGraphics);
    const std::unique_ptr<Graphics> heapCopy = mGraphics.Create();
    for (Graphics* g : {&copy, heapCopy.get()})
    {
        EXPECT_EQ(g->mDestImage, &mImage);
        EXPECT_EQ(g->GetColor(), Color(40, 50, 60));
        EXPECT_EQ(g->mTransX, 4.0f);
        EXPECT_FALSE(g->mColorCodes);
        g->PopState(); // empty stack: nothing
        EXPECT_EQ(g->GetColor(), Color(40, 50, 60));
    }
    mGraphics.PopState();
    EXPECT_EQ(mGraphics.GetColor(), Color(10, 20, 30));
}

TEST_F(GraphicsTest, SettersStoreTheirField)
{
    int fontStandIn = 0;
    // The font pointer is only stored and compared, never dereferenced, so any address serves.
    auto* font = reinterpret_cast<Kest::Font*>(&fontStandIn);
    mGraphics.SetFont(font);
    mGraphics.SetDrawMode(1);
    mGraphics.SetNearestStretch(true);
    mGraphics.SetLinearFilter(true);
    EXPECT_EQ(mGraphics.GetFont(), font);
    EXPECT_EQ(mGraphics.GetDrawMode(), 1);
    EXPECT_TRUE(mGraphics.GetNearestStretch());
    EXPECT_TRUE(mGraphics.GetLinearFilter());
}

TEST_F(GraphicsTest, ImageColourIsWhiteUnlessTinting)
{
    mGraphics.SetColor(Color(10, 20, 30, 40));
    // While tinting is off, images are drawn in opaque white whatever the drawing colour.
    EXPECT_EQ(mGraphics.GetImageColor(), Color(255, 255, 255, 255));
    mGraphics.SetTintImages(true);
    EXPECT_EQ(mGraphics.GetImageColor(), Color(10, 20, 30, 40));
}

TEST_F(GraphicsTest, SourceRectMustLieInsideTheImage)
{
    struct Case
    {
        Rect src;
        bool valid;
    };
    // A rectangle is valid when x and y are non-negative, the size is non-negative, x + width ≤
    // 100 and y + height ≤ 80. For example, (99, 79, 1, 1) ends exactly at the edge, and a zero
    // size passes.
    const Case cases[] = {
        {{0, 0, 100, 80}, true},  {{99, 79, 1, 1}, true},   {{10, 10, 0, 0}, true},
        {{1, 0, 100, 80}, false}, {{0, 1, 100, 80}, false}, {{-1, 0, 10, 10}, false},
        {{0, -1, 10, 10}, false}, {{20, 0, -5, 10}, false}, {{0, 20, 5, -10}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.src.mX << "," << c.src.mY << "," << c.src.mWidth << "," << c.src.mHeight);
        EXPECT_EQ(Graphics::IsSourceRectValid(mImage, c.src), c.valid);
    }
}

} // namespace
