/*
 * Drives a Kest::Graphics context against a destination image whose draw slots only log their
 * arguments, one text line per call, and compares that ordered log with expected strings; a few
 * cases draw into a real MemoryImage and check pixels instead. The fixture gives each case a 400 x
 * 300 recording destination, a 40 x 30 source named src and a context on the destination whose
 * colour is (10,20,30,200), printed as C80A141E. Graphics translates, clips and rejects, then
 * calls one or more slots, which the recorder turns into text through Format, R, C and Name, so
 * expected strings must match those helpers exactly. Translation, clip, draw mode, scale and
 * filter flags set earlier in a case carry into every later draw of that case.
 */
#include "engine/matrix.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Graphics;
using Kest::Image;
using Kest::Point;
using Kest::Rect;
using Kest::Span;
using Kest::TriangleVertex;

// Declared apart from the definition so the GCC/Clang format attribute can check each call's
// arguments against its printf-style string; the attribute cannot sit on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into a fixed 512-byte buffer and returns it as a std::string; vsnprintf cuts longer
// output to 511 characters, so each logged line must stay shorter than that.
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Prints a rectangle as (x,y,width,height), the form every expected rect in this file is written
// in.
std::string R(const Rect& r)
{
    return Format("(%d,%d,%d,%d)", r.mX, r.mY, r.mWidth, r.mHeight);
}

// Prints the packed colour as eight upper-case hex digits; the fixture colour (10,20,30,200) gives
// C80A141E, so alpha is the top byte, then red, green and blue. Untinted image draws show
// FFFFFFFF.
std::string C(const Color& c)
{
    return Format("%08X", c.ToInt());
}

// Blit slots print the source's mName, or null when none is passed, so a log line tells which
// image was drawn.
std::string Name(const Image* image)
{
    return image != nullptr ? image->mName : "null";
}

// A destination that draws nothing and logs each slot call with its arguments, one line a call.
class RecordingImage : public Image
{
public:
    // Position and source rect of each BlitImage call, kept apart from the text log so the
    // nine-slice case can count tiles and mark the pixels each one covers.
    struct Blit
    {
        int x;
        int y;
        Rect src;
    };
    // Everything one FillSpansWithCoverage call received, with the map bytes under each span
    // copied out, so cases compare coverage values without holding on to the caller's map.
    struct CoverageCall
    {
        std::vector<Span> spans;
        int mapX;
        int mapY;
        int pitch;
        int rows;
        std::vector<std::vector<int>> values; // per span, the map's bytes under its pixels
    };

    // Sets the size Graphics clips against and the name the log prints.
    RecordingImage(int width, int height, const char* name = "dest")
    {
        mWidth = width;
        mHeight = height;
        mName = name;
    }

    // Logs the offer and answers with mAcceptPolygons: true means the destination drew the
    // polygon, false makes Graphics fall back to its own span fill, as the polygon cases show.
    bool FillPolygonAccelerated(const Point*, int count, const Rect& clip, const Color& color, int drawMode, int tx,
                                int ty, bool convex) override
    {
        mCalls.push_back(Format("FillPolygonAccelerated %d %s %s %d %d %d %d", count, R(clip).c_str(), C(color).c_str(),
                                drawMode, tx, ty, convex ? 1 : 0));
        return mAcceptPolygons;
    }
    void FillRect(const Rect& rect, const Color& color, int drawMode) override
    {
        mCalls.push_back("FillRect " + R(rect) + " " + C(color) + Format(" %d", drawMode));
    }
    void DrawRect(const Rect& rect, const Color& color, int drawMode) override
    {
        mCalls.push_back("DrawRect " + R(rect) + " " + C(color) + Format(" %d", drawMode));
    }
    void ClearRect(const Rect& rect) override { mCalls.push_back("ClearRect " + R(rect)); }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override
    {
        mCalls.push_back(Format("DrawLine %g %g %g %g %s %d", x1, y1, x2, y2, C(color).c_str(), drawMode));
    }
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override
    {
        mCalls.push_back(Format("DrawLineAA %g %g %g %g %s %d", x1, y1, x2, y2, C(color).c_str(), drawMode));
    }
    // Logs only count, colour and mode; the spans themselves replace mSpans, so only the last
    // call's spans remain.
    void FillSpans(const Span* spans, int count, const Color& color, int drawMode) override
    {
        mCalls.push_back(Format("FillSpans %d %s %d", count, C(color).c_str(), drawMode));
        mSpans.assign(spans, spans + count);
    }
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows) override
    {
        mCalls.push_back(Format("FillSpansWithCoverage %d %s %d %d %d %d %d", count, C(color).c_str(), drawMode, mapX,
                                mapY, mapPitch, mapRows));
        CoverageCall call{std::vector<Span>(spans, spans + count), mapX, mapY, mapPitch, mapRows, {}};
        for (int i = 0; i < count; ++i)
        {
            std::vector<int> row;
            // Reads the map at row y - mapY and column x - mapX with mapPitch bytes a row, so its
            // first byte is pixel (mapX, mapY); with a map at (10,20) and pitch 256, pixel (12,21)
            // is byte 1 * 256 + 2 = 258.
            for (int x = spans[i].x; x < spans[i].x + spans[i].width; ++x)
                row.push_back(coverage[(spans[i].y - mapY) * mapPitch + (x - mapX)]);
            call.values.push_back(row);
        }
        // Overwrites the previous record, so a case sees only the last coverage call.
        mCoverage = call;
    }
    // Only BlitImage also records a Blit, so mBlits holds plain blits and none of the float,
    // stretched, mirrored or rotated ones.
    void BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override
    {
        mCalls.push_back(Format("BlitImage %s %d %d ", Name(source).c_str(), x, y) + R(srcRect) + " " + C(color) +
                         Format(" %d", drawMode));
        mBlits.push_back(Blit{x, y, srcRect});
    }
    void BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                        int drawMode) override
    {
        mCalls.push_back(Format("BlitImageFloat %s %g %g ", Name(source).c_str(), x, y) + R(srcRect) + " " + R(clip) +
                         " " + C(color) + Format(" %d", drawMode));
    }
    void BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode, double angle, float centerX, float centerY) override
    {
        mCalls.push_back(Format("BlitImageRotated %s %g %g ", Name(source).c_str(), x, y) + R(srcRect) + " " + R(clip) +
                         " " + C(color) + Format(" %d %g %g %g", drawMode, angle, centerX, centerY));
    }
    void BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, bool nearest) override
    {
        mCalls.push_back("BlitImageStretched " + Name(source) + " " + R(destRect) + " " + R(srcRect) + " " + R(clip) +
                         " " + C(color) + Format(" %d %d", drawMode, nearest ? 1 : 0));
    }
    void BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                         int drawMode, const Rect& srcRect, bool linearFilter) override
    {
        // Prints only the first two matrix rows; the third row is left out of the log.
        mCalls.push_back(
            Format("BlitImageMatrix %s %g %g [%g %g %g / %g %g %g] ", Name(source).c_str(), x, y, matrix.m[0][0],
                   matrix.m[0][1], matrix.m[0][2], matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]) +
            R(clip) + " " + C(color) + Format(" %d ", drawMode) + R(srcRect) + Format(" %d", linearFilter ? 1 : 0));
    }
    void BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                               const Color& color, int drawMode, float tx, float ty, bool linearFilter,
                               const Kest::VisibleSpans*) override
    {
        // The header is followed by every vertex, three per triangle, each as (x,y,u,v,colour).
        std::string text = Format("BlitTexturedTriangles %s %d ", Name(source).c_str(), triangleCount) + R(clip) + " " +
                           C(color) + Format(" %d %g %g %d", drawMode, tx, ty, linearFilter ? 1 : 0);
        for (int i = 0; i < triangleCount * 3; ++i)
            text += Format(" (%g,%g,%g,%g,%08X)", vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v,
                           vertices[i].color);
        mCalls.push_back(text);
    }
    void BlitImageMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override
    {
        mCalls.push_back(Format("BlitImageMirror %s %d %d ", Name(source).c_str(), x, y) + R(srcRect) + " " + C(color) +
                         Format(" %d", drawMode));
    }
    void BlitImageStretchedMirror(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, bool nearest) override
    {
        mCalls.push_back("BlitImageStretchedMirror " + Name(source) + " " + R(destRect) + " " + R(srcRect) + " " +
                         R(clip) + " " + C(color) + Format(" %d %d", drawMode, nearest ? 1 : 0));
    }

    // Every slot call as one text line in call order; cases clear it to check one step at a time.
    std::vector<std::string> mCalls;
    std::vector<Blit> mBlits;
    std::vector<Span> mSpans;
    CoverageCall mCoverage;
    // The answer FillPolygonAccelerated gives; false by default, so polygons reach the span fill
    // unless a case turns it on.
    bool mAcceptPolygons = false;
};

using Calls = std::vector<std::string>;

// The 400 x 300 destination gives the default clip (0,0,400,300) seen in every clipped slot.
// mGraphics is declared after both images, so they are built before the context that points at
// mDest.
class GraphicsDraw : public testing::Test
{
protected:
    // A translucent colour, so the log shows whether a call carries the context colour (C80A141E)
    // or white (FFFFFFFF).
    void SetUp() override { mGraphics.SetColor(Color(10, 20, 30, 200)); }

    RecordingImage mDest{400, 300};
    RecordingImage mSource{40, 30, "src"};
    Graphics mGraphics{&mDest};
};

// --- Shapes ---

TEST_F(GraphicsDraw, FillRectTranslatesTruncatesAndClips)
{
    // The fractional translation is added before truncation toward zero: FillRect(10,10) lands at
    // x 10.7 -> 10, y 9.5 -> 9, and the later FillRect(1,1) at 1.7 -> 1, 0.5 -> 0.
    mGraphics.TranslateFloat(0.7f, -0.5f);
    mGraphics.FillRect(10, 10, 5, 5);
    mGraphics.SetClipRect(0, 0, 100, 80);
    // The rect starts at (95, 69.5 -> 69) and is cut at the clip's right edge 100 and bottom 80,
    // leaving width 5 and height 11.
    mGraphics.FillRect(Rect(95, 70, 20, 20));
    // A rect wholly outside the clip still reaches FillRect, but as the empty (0,0,0,0).
    mGraphics.FillRect(200, 200, 5, 5);
    mGraphics.SetDrawMode(1);
    mGraphics.FillRect(1, 1, 2, 2);
    EXPECT_EQ(mDest.mCalls, (Calls{"FillRect (10,9,5,5) C80A141E 0", "FillRect (95,69,5,11) C80A141E 0",
                                   "FillRect (0,0,0,0) C80A141E 0", "FillRect (1,0,2,2) C80A141E 1"}));
}

TEST_F(GraphicsDraw, TransparentColourFillsAndOutlinesNothingButClearStillClears)
{
    // At alpha 0 FillRect and DrawRect make no call, while ClearRect ignores colour and is only
    // clipped: (5,5,500,10) becomes (5,5,395,10) and (-5,-5,10,10) becomes (0,0,5,5).
    mGraphics.SetColor(Color(255, 255, 255, 0));
    mGraphics.FillRect(0, 0, 10, 10);
    mGraphics.DrawRect(0, 0, 10, 10);
    mGraphics.ClearRect(5, 5, 500, 10);
    mGraphics.ClearRect(Rect(-5, -5, 10, 10));
    EXPECT_EQ(mDest.mCalls, (Calls{"ClearRect (5,5,395,10)", "ClearRect (0,0,5,5)"}));
}

TEST_F(GraphicsDraw, DrawRectInsideTheClipIsOneOutlineElseFourClippedFills)
{
    // Fits the full clip, so it is one DrawRect call; the outline covers columns 0..10 and rows
    // 0..5.
    mGraphics.DrawRect(0, 0, 10, 5);
    // An 8-wide clip cuts the outline into four FillRects: top (0,0,8,1), bottom (0,5,8,1), left
    // (0,1,1,4), and the right column at x 10, wholly outside, as the empty (0,0,0,0).
    mGraphics.SetClipRect(0, 0, 8, 100);
    mGraphics.DrawRect(Rect(0, 0, 10, 5));
    EXPECT_EQ(mDest.mCalls,
              (Calls{"DrawRect (0,0,10,5) C80A141E 0", "FillRect (0,0,8,1) C80A141E 0", "FillRect (0,5,8,1) C80A141E 0",
                     "FillRect (0,1,1,4) C80A141E 0", "FillRect (0,0,0,0) C80A141E 0"}));
}

TEST_F(GraphicsDraw, DrawRectTouchingTheClipEdgeStaysOneOutline)
{
    // (w + 1) x (h + 1) pixels must fit: 10 + 1 columns end exactly at the clip's right edge.
    mGraphics.SetClipRect(0, 0, 11, 6);
    // Needs 11 x 6 pixels, exactly the clip, so it stays one DrawRect.
    mGraphics.DrawRect(0, 0, 10, 5);
    // Width 11 needs 12 columns, one past the clip, so it splits into fills, the first being the
    // top row cut to 11.
    mGraphics.DrawRect(0, 0, 11, 5);
    ASSERT_EQ(mDest.mCalls.size(), 5u);
    EXPECT_EQ(mDest.mCalls[0], "DrawRect (0,0,10,5) C80A141E 0");
    EXPECT_EQ(mDest.mCalls[1], "FillRect (0,0,11,1) C80A141E 0");
}

TEST_F(GraphicsDraw, DrawRectWithNegativeSizeNeverReachesTheUnclippedOutline)
{
    // An outline of width -1 would fill the column left of x, outside the clip.
    mGraphics.DrawRect(0, 0, -1, 5);
    // Every call must be a FillRect, and the last, the right column, must come out with width 0
    // instead of reaching outside the clip.
    for (const std::string& call : mDest.mCalls)
        EXPECT_EQ(call.rfind("FillRect", 0), 0u) << call;
    EXPECT_EQ(mDest.mCalls.back(), "FillRect (0,1,0,4) C80A141E 0");
}

TEST(GraphicsDrawMemory, DrawRectCoversWidthPlusOneByHeightPlusOne)
{
    // Create gives the image a 20 x 10 pixel buffer that GetBits exposes, 20 pixels a row.
    Kest::MemoryImage image(nullptr);
    image.Create(20, 10);
    Graphics graphics(&image);
    graphics.SetColor(Color(255, 0, 0));
    graphics.DrawRect(0, 0, 10, 5);
    int count = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // Opaque red reads back as 0xFFFF0000, the same alpha-first packing the log uses; the
            // lit pixels are 2 rows of 11 plus 2 columns of the 4 rows between them, 30 in all.
            const bool lit = image.GetBits()[y * 20 + x] == 0xFFFF0000u;
            const bool onOutline = x <= 10 && y <= 5 && (x == 0 || x == 10 || y == 0 || y == 5);
            EXPECT_EQ(lit, onOutline) << x << "," << y;
            count += lit ? 1 : 0;
        }
    EXPECT_EQ(count, 2 * 11 + 2 * 4);
}

TEST_F(GraphicsDraw, LinesAreTranslatedAsDoublesAndClipped)
{
    struct Case
    {
        int x1, y1, x2, y2;
        const char* expected; // empty: rejected
    };
    // Translation (0.5, 0.25) is added as doubles and not truncated. Clipping runs to the last
    // pixel, 399 and 299: (349,0)-(449,100) becomes (349.5,0.25)-(449.5,100.25), cut at x 399
    // where y is 0.25 + 49.5 = 49.75. (-11,0)-(9,20) is cut at x 0, y 0.25 + 10.5 = 10.75, and
    // given in either direction it comes back left end first.
    const Case cases[] = {
        {10, 20, 30, 40, "DrawLine 10.5 20.25 30.5 40.25"},
        {-11, 0, 9, 20, "DrawLine 0 10.75 9.5 20.25"}, // cut at the left edge
        {9, 20, -11, 0, "DrawLine 0 10.75 9.5 20.25"}, // ends come back ordered
        {349, 0, 449, 100, "DrawLine 349.5 0.25 399 49.75"},
        {10, -10, 10, 10, "DrawLine 10.5 0 10.5 10.25"},
        {10, 10, 10, 400, "DrawLine 10.5 10.25 10.5 299"},
        {-20, -20, -10, -5, ""},
        {500, 0, 600, 10, ""},
        {0, 300, 10, 310, ""},
    };
    mGraphics.TranslateFloat(0.5f, 0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Format("%d %d %d %d", c.x1, c.y1, c.x2, c.y2));
        // Cleared per case, so each comparison holds only that case's DrawLine.
        mDest.mCalls.clear();
        mGraphics.DrawLine(c.x1, c.y1, c.x2, c.y2);
        // An empty expected string marks a line wholly outside the clip, which must make no call.
        if (c.expected[0] == '\0')
            EXPECT_TRUE(mDest.mCalls.empty());
        else
            EXPECT_EQ(mDest.mCalls, (Calls{std::string(c.expected) + " C80A141E 0"}));
    }
}

TEST_F(GraphicsDraw, AntiAliasedLineUsesItsOwnSlot)
{
    // With a 50-wide clip the horizontal line is cut to x 0..49; the second line lies wholly
    // outside and makes no call.
    mGraphics.SetClipRect(0, 0, 50, 50);
    mGraphics.DrawLineAA(-10, 10, 60, 10);
    mGraphics.DrawLineAA(60, 60, 70, 70);
    EXPECT_EQ(mDest.mCalls, (Calls{"DrawLineAA 0 10 49 10 C80A141E 0"}));
}

TEST_F(GraphicsDraw, ClipLineKeepsALineInsideUnchanged)
{
    // Both ends are inside, so ClipLine returns true and leaves the values alone apart from
    // swapping the ends, which puts (1,2) first.
    double x1 = 3.25, y1 = 4.5, x2 = 1.0, y2 = 2.0;
    EXPECT_TRUE(mGraphics.ClipLine(x1, y1, x2, y2));
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(y1, 2.0);
    EXPECT_EQ(x2, 3.25);
    EXPECT_EQ(y2, 4.5);
}

// --- Polygons ---

TEST_F(GraphicsDraw, ConvexPolygonIsOfferedToTheDestinationFirst)
{
    // The translation (2,3) is not added to the points; it reaches the slot as tx 2 and ty 3.
    const Point square[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    mGraphics.Translate(2, 3);
    // When the destination accepts, convex FillPolygon and FillPolygonAA both stop after the
    // offer.
    mDest.mAcceptPolygons = true;
    mGraphics.FillPolygon(square, 4, true);
    mGraphics.FillPolygonAA(square, 4, true);
    EXPECT_EQ(mDest.mCalls, (Calls{"FillPolygonAccelerated 4 (0,0,400,300) C80A141E 0 2 3 1",
                                   "FillPolygonAccelerated 4 (0,0,400,300) C80A141E 0 2 3 1"}));

    mDest.mCalls.clear();
    // Refused, the convex fill falls back to three spans, one per row of the 3-high square; a
    // non-convex fill is never offered and goes straight to FillSpans.
    mDest.mAcceptPolygons = false;
    mGraphics.FillPolygon(square, 4, true);
    mGraphics.FillPolygon(square, 4, false);
    EXPECT_EQ(mDest.mCalls, (Calls{"FillPolygonAccelerated 4 (0,0,400,300) C80A141E 0 2 3 1", "FillSpans 3 C80A141E 0",
                                   "FillSpans 3 C80A141E 0"}));
}

// One scanline case: points, a float translation, the clip in destination pixels and the expected
// spans, each written {y, x, width} in Span's field order.
struct PolygonCase
{
    const char* name;
    std::vector<Point> points;
    float tx, ty;
    Rect clip;
    std::vector<Span> spans;
};

// Equal when both lists have the same length and each pair agrees on y, x and width, in order.
bool SameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].y != b[i].y || a[i].x != b[i].x || a[i].width != b[i].width)
            return false;
    return true;
}

// Prints spans as (y,x,width) so a failing case shows what was produced.
std::string SpansText(const std::vector<Span>& spans)
{
    std::string text;
    for (const Span& s : spans)
        text += Format("(%d,%d,%d)", s.y, s.x, s.width);
    return text;
}

TEST_F(GraphicsDraw, PolygonFillCoversPixelCentresInside)
{
    // Spans cover the pixels whose centres lie inside. The 4 x 3 square gives rows 0..2 of width
    // 4; the U gives two spans in rows 0 and 1, at x 0 and x 4, and one span of 6 in rows 2 and 3;
    // the clipped square yields only the 3 x 2 clip.
    const PolygonCase cases[] = {
        {"square", {{0, 0}, {4, 0}, {4, 3}, {0, 3}}, 0, 0, Rect(0, 0, 400, 300), {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}}},
        {"translated", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, 10, 20, Rect(0, 0, 400, 300), {{20, 10, 4}, {21, 10, 4}}},
        // Vertices on row centres count as above them: the top row is full, the apex row empty.
        {"vertex on a row centre",
         {{0, 0}, {8, 0}, {4, 4}},
         0,
         0.5f,
         Rect(0, 0, 400, 300),
         {{0, 0, 8}, {1, 1, 6}, {2, 2, 4}, {3, 3, 2}}},
        {"concave U",
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 0}, {6, 0}, {6, 4}, {0, 4}},
         0,
         0,
         Rect(0, 0, 400, 300),
         {{0, 0, 2}, {0, 4, 2}, {1, 0, 2}, {1, 4, 2}, {2, 0, 6}, {3, 0, 6}}},
        {"clipped", {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, 0, 0, Rect(0, 0, 3, 2), {{0, 0, 3}, {1, 0, 3}}},
        // Centres exactly on an edge: the span ends are ceil(left - 0.5) and floor(right - 0.5).
        {"half-pixel translation",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}},
         0.5f,
         0,
         Rect(0, 0, 400, 300),
         {{0, 0, 3}, {1, 0, 3}}},
        {"wholly outside", {{500, 0}, {510, 0}, {510, 5}}, 0, 0, Rect(0, 0, 400, 300), {}},
    };
    for (const PolygonCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh context per case, so one case's translation and clip do not carry into the next.
        Graphics graphics(&mDest);
        graphics.TranslateFloat(c.tx, c.ty);
        // Shifted back by the whole part of the translation so that, once the context applies it,
        // the clip lands on c.clip; for the half-pixel case static_cast<int>(0.5f) is 0 and the
        // clip is used as given.
        graphics.SetClipRect(Rect(c.clip.mX - static_cast<int>(c.tx), c.clip.mY - static_cast<int>(c.ty), c.clip.mWidth,
                                  c.clip.mHeight));
        // Cleared first because a polygon wholly outside makes no FillSpans call, and the previous
        // case's spans would otherwise be compared.
        mDest.mSpans.clear();
        graphics.FillPolygon(c.points.data(), static_cast<int>(c.points.size()), false);
        EXPECT_TRUE(SameSpans(mDest.mSpans, c.spans)) << SpansText(mDest.mSpans);
    }
}

TEST_F(GraphicsDraw, PolygonFillDropsSpansBeyondTheLimit)
{
    // A strip 10000 rows tall needs a span per row; the fill keeps the first kMaxPolygonSpans rows
    // and drops the rest, so the last span kept sits at y kMaxPolygonSpans - 1.
    RecordingImage tall(4, 10000);
    Graphics graphics(&tall);
    const Point strip[] = {{0, 0}, {2, 0}, {2, 10000}, {0, 10000}};
    graphics.FillPolygon(strip, 4, false);
    ASSERT_EQ(tall.mSpans.size(), static_cast<std::size_t>(Graphics::kMaxPolygonSpans));
    EXPECT_EQ(tall.mSpans.back().y, Graphics::kMaxPolygonSpans - 1);
}

TEST_F(GraphicsDraw, PolygonWithoutPointsDrawsNothing)
{
    // A null point list with count 0 makes no call on either path, not even the accelerated offer.
    mGraphics.FillPolygon(nullptr, 0, false);
    mGraphics.FillPolygonAA(nullptr, 0, false);
    EXPECT_TRUE(mDest.mCalls.empty());
}

TEST_F(GraphicsDraw, AntiAliasedPolygonUsesTheSharedMapForSmallBoxes)
{
    // The map starts at the box's top-left (10,20) and matches the box: pitch 256 and 256 rows,
    // one span per row.
    const Point small[] = {{10, 20}, {266, 20}, {266, 276}, {10, 276}}; // 256 x 256
    mGraphics.FillPolygonAA(small, 4, false);
    ASSERT_EQ(mDest.mCalls.size(), 1u);
    EXPECT_EQ(mDest.mCalls[0], "FillSpansWithCoverage 256 C80A141E 0 10 20 256 256");

    // One column more than 256 still gives a map of the box's own size, pitch 257 by 10 rows.
    const Point wide[] = {{10, 20}, {267, 20}, {267, 30}, {10, 30}}; // 257 x 10
    mDest.mCalls.clear();
    mGraphics.FillPolygonAA(wide, 4, false);
    ASSERT_EQ(mDest.mCalls.size(), 1u);
    EXPECT_EQ(mDest.mCalls[0], "FillSpansWithCoverage 10 C80A141E 0 10 20 257 10");

    const Point tall[] = {{0, 0}, {3, 0}, {3, 257}, {0, 257}};
    mDest.mCalls.clear();
    mGraphics.FillPolygonAA(tall, 4, false);
    ASSERT_EQ(mDest.mCalls.size(), 1u);
    EXPECT_EQ(mDest.mCalls[0], "FillSpansWithCoverage 257 C80A141E 0 0 0 3 257");
}

TEST_F(GraphicsDraw, AntiAliasedPolygonFarOffScreenAllocatesOnlyTheVisiblePart)
{
    // The box is cut to the clip first: rows 0 and 1, since the bottom edge is at y 2, by all 400
    // columns, so the map is 400 x 2 at (0,0).
    const Point huge[] = {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 2}, {-1000000, 2}};
    mGraphics.FillPolygonAA(huge, 4, false);
    ASSERT_EQ(mDest.mCalls.size(), 1u);
    EXPECT_EQ(mDest.mCalls[0], "FillSpansWithCoverage 2 C80A141E 0 0 0 400 2");
    EXPECT_EQ(mDest.mCoverage.values[0].size(), 400u);
}

TEST_F(GraphicsDraw, AntiAliasedPolygonCoverage)
{
    struct Case
    {
        const char* name;
        std::vector<Point> points;
        Rect clip;
        std::vector<Span> spans;
        std::vector<std::vector<int>> values;
    };
    const std::vector<Case> cases = {
        // Steep ends take the distance of the edge from the pixel's left side.
        {"square", {{0, 0}, {4, 0}, {4, 1}, {0, 1}}, Rect(0, 0, 400, 300), {{0, 0, 4}}, {{127, 255, 255, 127}}},
        {"one pixel", {{0, 0}, {1, 0}, {1, 2}, {0, 2}}, Rect(0, 0, 400, 300), {{0, 0, 1}, {1, 0, 1}}, {{63}, {63}}},
        // A shallow edge (4 columns a row) spreads its coverage over the columns it passes.
        {"shallow edge",
         {{0, 0}, {8, 0}, {8, 2}},
         Rect(0, 0, 400, 300),
         {{0, 2, 6}, {1, 6, 2}},
         {{0, 63, 127, 191, 255, 127}, {0, 190}}},
        // An end moved to the clip's left is fully covered.
        {"clipped left",
         {{-5, 0}, {5, 0}, {5, 1}, {-5, 1}},
         Rect(0, 0, 400, 300),
         {{0, 0, 5}},
         {{255, 255, 255, 255, 127}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases use the full clip; mCoverage then holds the call just made.
        mGraphics.SetClipRect(c.clip);
        mGraphics.FillPolygonAA(c.points.data(), static_cast<int>(c.points.size()), false);
        EXPECT_TRUE(SameSpans(mDest.mCoverage.spans, c.spans)) << SpansText(mDest.mCoverage.spans);
        EXPECT_EQ(mDest.mCoverage.values, c.values);
    }
}

TEST_F(GraphicsDraw, AntiAliasedPolygonClearsTheSharedMapBetweenCalls)
{
    // The same square twice must give the same bytes; coverage left over in the map from the first
    // call would change the second.
    const Point square[] = {{0, 0}, {4, 0}, {4, 1}, {0, 1}};
    mGraphics.FillPolygonAA(square, 4, false);
    mGraphics.FillPolygonAA(square, 4, false);
    EXPECT_EQ(mDest.mCoverage.values, (std::vector<std::vector<int>>{{127, 255, 255, 127}}));
}

// --- Images ---

TEST_F(GraphicsDraw, DrawImageBlitsTheVisiblePartFromTheMatchingSourceOffset)
{
    // Off the left edge by 10, the blit starts at x 0 and takes source columns 10..39, so position
    // and source offset move together.
    mGraphics.DrawImage(&mSource, -10, 5);
    // Near the bottom-right corner only 10 x 10 remains visible.
    mGraphics.DrawImage(&mSource, 390, 290);
    mGraphics.DrawImage(&mSource, 400, 0); // nothing visible
    mGraphics.DrawImage(&mSource, -40, 0); // nothing visible
    mGraphics.DrawImage(nullptr, 0, 0);
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage src 0 5 (10,0,30,30) FFFFFFFF 0", "BlitImage src 390 290 (0,0,10,10) FFFFFFFF 0"}));
}

TEST_F(GraphicsDraw, ImagesAreTintedOnlyWhenTintingIsOn)
{
    // Draw mode reaches the slot as given; the colour stays FFFFFFFF until tinting is on, then
    // becomes the context colour C80A141E.
    mGraphics.SetDrawMode(1);
    mGraphics.DrawImage(&mSource, 0, 0);
    mGraphics.SetTintImages(true);
    mGraphics.DrawImage(&mSource, 0, 0);
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage src 0 0 (0,0,40,30) FFFFFFFF 1", "BlitImage src 0 0 (0,0,40,30) C80A141E 1"}));
}

TEST_F(GraphicsDraw, DrawImageSubRejectsSourcesOutsideTheImage)
{
    // Each rect leaves the 40 x 30 source or has a negative size: 30 + 11 = 41 columns, 25 + 6 =
    // 31 rows, a negative origin, or width or height -2. Every listed draw form must reject it
    // before any slot call.
    const Rect bad[] = {Rect(30, 0, 11, 10), Rect(0, 25, 10, 6), Rect(-1, 0, 5, 5),
                        Rect(0, -1, 5, 5),   Rect(5, 5, -2, 3),  Rect(5, 5, 3, -2)};
    for (const Rect& src : bad)
    {
        SCOPED_TRACE(R(src));
        mGraphics.DrawImageSub(&mSource, 0, 0, src);
        mGraphics.DrawImageFloatSub(&mSource, 0, 0, src);
        mGraphics.DrawImageStretched(&mSource, Rect(0, 0, 10, 10), src);
        mGraphics.DrawImageMirrorSub(&mSource, 0, 0, src, true);
        mGraphics.DrawImageMirrorStretched(&mSource, Rect(0, 0, 10, 10), src, true);
        mGraphics.DrawImageRotatedAbout(&mSource, 0.0f, 0.0f, 1.0, 0.0f, 0.0f, &src);
        mGraphics.DrawImageMatrix(&mSource, Matrix3(), src, 0, 0);
        Transform2D transform;
        mGraphics.DrawImageTransformSub(&mSource, transform, src, 0, 0);
        mGraphics.DrawImageTransformFloatSub(&mSource, transform, src, 0, 0);
        mGraphics.DrawNineSlice(src, Rect(0, 0, 50, 50), &mSource);
    }
    EXPECT_TRUE(mDest.mCalls.empty());
}

TEST_F(GraphicsDraw, DrawImageSubCutsTheSourceWithTheDestination)
{
    // At (-3,-4) the first 3 columns and 4 rows fall off, so the source becomes (13,14,17,11)
    // drawn at (0,0); at x 390 only 10 columns fit, and width 0 draws nothing.
    mGraphics.DrawImageSub(&mSource, -3, -4, Rect(10, 10, 20, 15));
    mGraphics.DrawImageSub(&mSource, 390, 5, Rect(10, 10, 20, 15));
    mGraphics.DrawImageSub(&mSource, 5, 5, Rect(10, 10, 0, 15));
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage src 0 0 (13,14,17,11) FFFFFFFF 0", "BlitImage src 390 5 (10,10,10,15) FFFFFFFF 0"}));
}

TEST_F(GraphicsDraw, ScaledPlainDrawsStretchAboutTheScaleOrigin)
{
    mGraphics.SetNearestStretch(true);
    // Scale 2 about (10,10) puts the image at (20,20) at 10 + 2 * (20 - 10) = 30 on both axes,
    // size 80 x 60; the trailing 1 is nearest sampling.
    mGraphics.SetScale(2.0f, 2.0f, 10.0f, 10.0f);
    mGraphics.DrawImage(&mSource, 20, 20);
    // Scale (1.5, 0.5) about the origin: a 5 x 5 part at (3,7) spans x 4.5..12 and y 3.5..6, and
    // both ends are floored, giving (4,3,8,3). At (-3,-3) the spans -4.5..3 and -1.5..1 floor to
    // (-5,-2,8,3).
    mGraphics.SetScale(1.5f, 0.5f, 0.0f, 0.0f);
    mGraphics.DrawImageSub(&mSource, 3, 7, Rect(0, 0, 5, 5));
    // The destination is not clipped here: the stretch clips itself with the clip it is given.
    mGraphics.DrawImageSub(&mSource, -3, -3, Rect(0, 0, 5, 5));
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageStretched src (30,30,80,60) (0,0,40,30) (0,0,400,300) FFFFFFFF 0 1",
                                   "BlitImageStretched src (4,3,8,3) (0,0,5,5) (0,0,400,300) FFFFFFFF 0 1",
                                   "BlitImageStretched src (-5,-2,8,3) (0,0,5,5) (0,0,400,300) FFFFFFFF 0 1"}));
}

TEST_F(GraphicsDraw, FloatSizedAndStretchedDraws)
{
    // Float draws add the translation exactly: 10.5 + 0.75 = 11.25, -1 + 2.5 = 1.5. Integer-placed
    // ones truncate toward zero: DrawImageSized y 22.5 -> 22, and the stretched rect's x -0.25 ->
    // 0 and y 3.5 -> 3. Nearest stays 0, as it was never set.
    mGraphics.TranslateFloat(0.75f, 2.5f);
    mGraphics.DrawImageFloat(&mSource, 10.5f, -1.0f);
    mGraphics.DrawImageFloatSub(&mSource, 1.0f, 2.0f, Rect(1, 2, 3, 4));
    mGraphics.DrawImageSized(&mSource, 10, 20, 7, 9);
    mGraphics.DrawImageStretched(&mSource, Rect(-1, 1, 100, 50), Rect(0, 0, 20, 10));
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageFloat src 11.25 1.5 (0,0,40,30) (0,0,400,300) FFFFFFFF 0",
                                   "BlitImageFloat src 1.75 4.5 (1,2,3,4) (0,0,400,300) FFFFFFFF 0",
                                   "BlitImageStretched src (10,22,7,9) (0,0,40,30) (0,0,400,300) FFFFFFFF 0 0",
                                   "BlitImageStretched src (0,3,100,50) (0,0,20,10) (0,0,400,300) FFFFFFFF 0 0"}));
}

TEST_F(GraphicsDraw, MirroredDrawTakesTheCutFromTheOtherSideOfTheSource)
{
    mGraphics.SetScale(2.0f, 2.0f, 0.0f, 0.0f); // not applied to mirrored draws
    // At x 380 only 20 columns are visible; mirrored, they show the source's right half, so the
    // source rect is (20,0,20,30).
    mGraphics.DrawImageMirror(&mSource, 380, 0, true);
    // Cut by 10 columns on the left and 5 rows on top: the columns come off the source's right
    // side, leaving x 0 width 30, while the rows still come off the top, giving y 5.
    mGraphics.DrawImageMirrorSub(&mSource, -10, -5, Rect(0, 0, 40, 30), true);
    mGraphics.DrawImageMirrorSub(&mSource, 500, 0, Rect(0, 0, 40, 30), true);
    mGraphics.DrawImageMirrorStretched(&mSource, Rect(5, 6, 7, 8), Rect(1, 1, 2, 2), true);
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageMirror src 380 0 (20,0,20,30) FFFFFFFF 0",
                                   "BlitImageMirror src 0 0 (0,5,30,25) FFFFFFFF 0",
                                   "BlitImageStretchedMirror src (5,6,7,8) (1,1,2,2) (0,0,400,300) FFFFFFFF 0 0"}));
}

TEST_F(GraphicsDraw, UnmirroredFormsAreThePlainDraws)
{
    // Mirror false takes the plain BlitImage and BlitImageStretched slots with the same arguments.
    mGraphics.DrawImageMirror(&mSource, 1, 2, false);
    mGraphics.DrawImageMirrorStretched(&mSource, Rect(5, 6, 7, 8), Rect(1, 1, 2, 2), false);
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImage src 1 2 (0,0,40,30) FFFFFFFF 0",
                                   "BlitImageStretched src (5,6,7,8) (1,1,2,2) (0,0,400,300) FFFFFFFF 0 0"}));
}

TEST_F(GraphicsDraw, RotatedDrawsPassPositionAngleAndCentre)
{
    // Odd sizes show how the default centre is halved: DrawImageRotated uses integer halves, 41/2
    // = 20 and 31/2 = 15 (4 and 2 for the 9 x 5 part), DrawImageRotatedFloat uses 20.5 and 15.5
    // (4.5 and 2.5).
    RecordingImage odd(41, 31, "odd");
    const Rect part(2, 4, 9, 5);
    // The translation (0.5, 1) is added to the position as floats, even in the integer overloads;
    // an explicit centre passes through unchanged.
    mGraphics.TranslateFloat(0.5f, 1.0f);
    mGraphics.DrawImageRotatedAbout(&odd, 10.25f, 20.0f, 0.5, 3.5f, 4.5f);
    mGraphics.DrawImageRotatedAbout(&odd, 10, 20, 0.25, 3, 4, &part);
    mGraphics.DrawImageRotated(&odd, 1, 2, 1.5);
    mGraphics.DrawImageRotated(&odd, 1, 2, 1.5, &part);
    mGraphics.DrawImageRotatedFloat(&odd, 1.0f, 2.0f, -1.0);
    mGraphics.DrawImageRotatedFloat(&odd, 1.0f, 2.0f, -1.0, &part);
    const std::string tail = " (0,0,400,300) FFFFFFFF 0 ";
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageRotated odd 10.75 21 (0,0,41,31)" + tail + "0.5 3.5 4.5",
                                   "BlitImageRotated odd 10.5 21 (2,4,9,5)" + tail + "0.25 3 4",
                                   "BlitImageRotated odd 1.5 3 (0,0,41,31)" + tail + "1.5 20 15",
                                   "BlitImageRotated odd 1.5 3 (2,4,9,5)" + tail + "1.5 4 2",
                                   "BlitImageRotated odd 1.5 3 (0,0,41,31)" + tail + "-1 20.5 15.5",
                                   "BlitImageRotated odd 1.5 3 (2,4,9,5)" + tail + "-1 4.5 2.5"}));
}

TEST_F(GraphicsDraw, MatrixAndTriangleDrawsPassTheFilterFlag)
{
    Matrix3 matrix;
    // Only the position gets the context translation, 10 + 1.5 and 20 + 2; the matrix reaches the
    // slot as built, with 7 and 8 in its third column.
    matrix.Translate(7.0f, 8.0f);
    mGraphics.TranslateFloat(1.5f, 2.0f);
    mGraphics.SetLinearFilter(true);
    mGraphics.DrawImageMatrix(&mSource, matrix, Rect(1, 2, 3, 4), 10.0f, 20.0f);
    mGraphics.SetLinearFilter(false);
    // The whole-image form passes the full source rect (0,0,40,30).
    mGraphics.DrawImageMatrixWhole(&mSource, matrix, 0.0f, 0.0f);
    const TriangleVertex a{1, 2, 0, 0, 0}, b{3, 4, 1, 0, 0xFF00FF00u}, c{5, 6, 0, 1, 0};
    // Vertices pass unchanged; the translation goes as tx and ty, and the filter flag as set at
    // the time of the call.
    mGraphics.DrawTexturedTriangle(&mSource, a, b, c);
    const TriangleVertex two[] = {a, b, c, c, b, a};
    mGraphics.SetLinearFilter(true);
    mGraphics.DrawTexturedTriangles(&mSource, two, 2);
    // A triangle count of 0 makes no call.
    mGraphics.DrawTexturedTriangles(&mSource, two, 0);
    const std::string abc = " (1,2,0,0,00000000) (3,4,1,0,FF00FF00) (5,6,0,1,00000000)";
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageMatrix src 11.5 22 [1 0 7 / 0 1 8] (0,0,400,300) FFFFFFFF 0 (1,2,3,4) 1",
                                   "BlitImageMatrix src 1.5 2 [1 0 7 / 0 1 8] (0,0,400,300) FFFFFFFF 0 (0,0,40,30) 0",
                                   "BlitTexturedTriangles src 1 (0,0,400,300) FFFFFFFF 0 1.5 2 0" + abc,
                                   "BlitTexturedTriangles src 2 (0,0,400,300) FFFFFFFF 0 1.5 2 1" + abc +
                                       " (5,6,0,1,00000000) (3,4,1,0,FF00FF00) (1,2,0,0,00000000)"}));
}

TEST_F(GraphicsDraw, CelsOutsideTheGridDrawNothing)
{
    // 4 columns by 3 rows of a 40 x 30 source gives 10 x 10 cels, and cel (col, row) reads from
    // (10 * col, 10 * row). Index i is column i % 4, row i / 4, so 7 reads (30,10); a column, row
    // or index outside the grid, such as 4, 3, 12 or -1, makes no call.
    mSource.mNumCols = 4;
    mSource.mNumRows = 3; // cels of 10 x 10
    mGraphics.DrawCel(&mSource, 0, 0, 3, 2);
    mGraphics.DrawCel(&mSource, 0, 0, 4, 0);
    mGraphics.DrawCel(&mSource, 0, 0, -1, 0);
    mGraphics.DrawCel(&mSource, 0, 0, 0, 3);
    mGraphics.DrawCel(&mSource, 0, 0, 0, -1);
    mGraphics.DrawCelIndex(&mSource, 5, 6, 7);
    mGraphics.DrawCelIndex(&mSource, 5, 6, 12);
    mGraphics.DrawCelIndex(&mSource, 5, 6, -1);
    mGraphics.DrawCelStretched(&mSource, Rect(1, 2, 30, 40), 1, 1);
    mGraphics.DrawCelStretched(&mSource, Rect(1, 2, 30, 40), 4, 1);
    mGraphics.DrawCelIndexStretched(&mSource, Rect(1, 2, 30, 40), 2);
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage src 0 0 (30,20,10,10) FFFFFFFF 0", "BlitImage src 5 6 (30,10,10,10) FFFFFFFF 0",
                     "BlitImageStretched src (1,2,30,40) (10,10,10,10) (0,0,400,300) FFFFFFFF 0 0",
                     "BlitImageStretched src (1,2,30,40) (20,0,10,10) (0,0,400,300) FFFFFFFF 0 0"}));
}

TEST_F(GraphicsDraw, AnimFrameDrawsTheCelOfTheTime)
{
    mSource.mNumCols = 4;
    mSource.mNumRows = 3;
    mSource.mAnimInfo = std::make_unique<Kest::AnimInfo>();
    mSource.mAnimInfo->mFrameDelay = 10;
    // With a frame delay of 10, time 25 gives frame 2, cel (20,0), and time 55 frame 5, column 1
    // of row 1, cel (10,10).
    mSource.mAnimInfo->SetParams(12, 0, 0);
    mGraphics.DrawAnimFrame(&mSource, 0, 0, 25);
    mGraphics.DrawAnimFrame(&mSource, 0, 0, 55);
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage src 0 0 (20,0,10,10) FFFFFFFF 0", "BlitImage src 0 0 (10,10,10,10) FFFFFFFF 0"}));
}

TEST_F(GraphicsDraw, NineSliceTilesEdgesAndCentreAndCutsTheLastTiles)
{
    // The 30 x 30 source splits into 10-pixel thirds. The 95 x 45 box leaves a middle 75 wide and
    // 25 tall, tiled with 7 whole tiles and one of 5 across, 2 whole and one of 5 down, the short
    // tile taken from the start of its source piece.
    RecordingImage frame(30, 30, "frame");
    mGraphics.DrawNineSliceWhole(Rect(0, 0, 95, 45), &frame);

    // 4 corners, 8 tiles on the top and bottom edges, 3 on each side, 8 x 3 in the centre.
    EXPECT_EQ(mDest.mBlits.size(), 4u + 2 * 8 + 2 * 3 + 8 * 3);
    // Every destination pixel is drawn exactly once.
    std::vector<int> hits(95 * 45, 0);
    // Each blit must stay inside the box; the count loop then shows no pixel is drawn twice or
    // missed.
    for (const RecordingImage::Blit& blit : mDest.mBlits)
    {
        ASSERT_GE(blit.x, 0);
        ASSERT_GE(blit.y, 0);
        ASSERT_LE(blit.x + blit.src.mWidth, 95);
        ASSERT_LE(blit.y + blit.src.mHeight, 45);
        for (int y = blit.y; y < blit.y + blit.src.mHeight; ++y)
            for (int x = blit.x; x < blit.x + blit.src.mWidth; ++x)
                ++hits[y * 95 + x];
    }
    for (int i = 0; i < 95 * 45; ++i)
        ASSERT_EQ(hits[i], 1) << i % 95 << "," << i / 95;

    // Checks only that these calls appear, not their order.
    const auto has = [this](const std::string& call)
    { return std::find(mDest.mCalls.begin(), mDest.mCalls.end(), call) != mDest.mCalls.end(); };
    EXPECT_TRUE(has("BlitImage frame 0 0 (0,0,10,10) FFFFFFFF 0"));
    EXPECT_TRUE(has("BlitImage frame 85 35 (20,20,10,10) FFFFFFFF 0"));
    EXPECT_TRUE(has("BlitImage frame 80 0 (10,0,5,10) FFFFFFFF 0"));   // eighth top tile, 5 columns
    EXPECT_TRUE(has("BlitImage frame 80 35 (10,20,5,10) FFFFFFFF 0")); // eighth bottom tile
    EXPECT_TRUE(has("BlitImage frame 0 30 (0,10,10,5) FFFFFFFF 0"));   // third left tile, 5 rows
    EXPECT_TRUE(has("BlitImage frame 85 30 (20,10,10,5) FFFFFFFF 0")); // third right tile
    EXPECT_TRUE(has("BlitImage frame 80 30 (10,10,5,5) FFFFFFFF 0"));  // last centre tile
}

TEST_F(GraphicsDraw, NineSliceOfPartOfAnImageLeavesTheContextAlone)
{
    // The 9 x 9 part at (30,10) splits into 3 x 3 pieces, and a 9 x 9 box needs one of each,
    // offset by Translate(100,50). They come corners first, then top and bottom edges, left and
    // right edges, then the centre.
    RecordingImage sheet(60, 40, "sheet");
    mGraphics.Translate(100, 50);
    mGraphics.DrawNineSlice(Rect(30, 10, 9, 9), Rect(0, 0, 9, 9), &sheet);
    // The clip reads (0,0,400,300) afterwards, the same as before the call.
    EXPECT_EQ(mGraphics.GetClipRect(), Rect(0, 0, 400, 300));
    // A box the size of the source: every piece once, straight from the source.
    EXPECT_EQ(mDest.mCalls,
              (Calls{"BlitImage sheet 100 50 (30,10,3,3) FFFFFFFF 0", "BlitImage sheet 106 50 (36,10,3,3) FFFFFFFF 0",
                     "BlitImage sheet 100 56 (30,16,3,3) FFFFFFFF 0", "BlitImage sheet 106 56 (36,16,3,3) FFFFFFFF 0",
                     "BlitImage sheet 103 50 (33,10,3,3) FFFFFFFF 0", "BlitImage sheet 103 56 (33,16,3,3) FFFFFFFF 0",
                     "BlitImage sheet 100 53 (30,13,3,3) FFFFFFFF 0", "BlitImage sheet 106 53 (36,13,3,3) FFFFFFFF 0",
                     "BlitImage sheet 103 53 (33,13,3,3) FFFFFFFF 0"}));
}

TEST_F(GraphicsDraw, NineSliceOfAnEmptySourceDrawsNothing)
{
    // A zero-width source or a null image makes no call.
    RecordingImage empty(0, 5, "empty");
    mGraphics.DrawNineSliceWhole(Rect(0, 0, 50, 50), &empty);
    mGraphics.DrawNineSliceWhole(Rect(0, 0, 50, 50), nullptr);
    EXPECT_TRUE(mDest.mCalls.empty());
}

TEST_F(GraphicsDraw, TransformWithOnlyATranslationDrawsLikeDrawImage)
{
    Transform2D transform;
    // A pure translation takes the plain slots, centring the image on position plus translation:
    // 100 + 5 - 20 = 85 and 50 + 7 - 15 = 42. The float form lands at 85.5 and 42.5, and the sub
    // form centres the 9 x 9 part with 9/2 = 4, giving 101 and 53.
    transform.Translate(5.0f, 7.0f);
    mGraphics.DrawImageTransform(&mSource, transform, 100.0f, 50.0f);
    mGraphics.DrawImageTransformFloat(&mSource, transform, 100.0f, 50.0f);
    mGraphics.DrawImageTransformSub(&mSource, transform, Rect(0, 0, 9, 9), 100.0f, 50.0f);
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImage src 85 42 (0,0,40,30) FFFFFFFF 0",
                                   "BlitImageFloat src 85.5 42.5 (0,0,40,30) (0,0,400,300) FFFFFFFF 0",
                                   "BlitImage src 101 53 (0,0,9,9) FFFFFFFF 0"}));
}

TEST_F(GraphicsDraw, RotatedTransformTurnsAboutTheCentre)
{
    Transform2D transform;
    transform.Translate(2.0f, 1.0f); // first translation: moves the centre of the turn
    transform.RotateRad(0.5f);
    transform.Translate(3.0f, 4.0f);
    mGraphics.DrawImageTransformFloat(&mSource, transform, 100.0f, 50.0f);
    // The integer form passes the same angle 0.5 and centre (18,14) but drops the half pixel,
    // landing at 85 and 40.
    mGraphics.DrawImageTransform(&mSource, transform, 100.0f, 50.0f);
    // d = (20 - 2, 15 - 1); position = (100 + 3 - 18 + 0.5, 50 + 4 - 14 + 0.5).
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageRotated src 85.5 40.5 (0,0,40,30) (0,0,400,300) FFFFFFFF 0 0.5 18 14",
                                   "BlitImageRotated src 85 40 (0,0,40,30) (0,0,400,300) FFFFFFFF 0 0.5 18 14"}));
}

TEST_F(GraphicsDraw, ScaledTransformsMirrorOrStretch)
{
    Transform2D mirror;
    // A scale of -1 on x alone mirrors: BlitImageMirror at the centred position 100 - 20 = 80, 50
    // - 15 = 35.
    mirror.Scale(-1.0f, 1.0f);
    mGraphics.DrawImageTransformFloat(&mSource, mirror, 100.0f, 50.0f);
    Transform2D scale;
    scale.Scale(2.0f, 0.5f);
    // Scale (2, 0.5) then a translation stretches to 80 x 15 centred on (101, 52): x 101 - 40 =
    // 61, y 52 - 7.5 = 44.5 -> 44.
    scale.Translate(1.0f, 2.0f);
    mGraphics.DrawImageTransform(&mSource, scale, 100.0f, 50.0f);
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageMirror src 80 35 (0,0,40,30) FFFFFFFF 0",
                                   "BlitImageStretched src (61,44,80,15) (0,0,40,30) (0,0,400,300) FFFFFFFF 0 0"}));
}

TEST_F(GraphicsDraw, ComplexTransformsAndExactPlacementIn3DUseTheMatrix)
{
    Transform2D complex;
    complex.Scale(2.0f, 3.0f);
    complex.Scale(-1.0f, 1.0f); // a mirror of a non-unit scale needs the matrix
    ASSERT_TRUE(complex.mComplex);
    mGraphics.DrawImageTransform(&mSource, complex, 10.0f, 20.0f);

    Transform2D moved;
    moved.Translate(4.0f, 5.0f);
    // With mDrawsIn3D set, the float form goes to the matrix slot with the translation (4,5)
    // inside the matrix and the position left at (10,20); the integer form still uses BlitImage,
    // cut at the left edge.
    mGraphics.mDrawsIn3D = true;
    mGraphics.DrawImageTransformFloat(&mSource, moved, 10.0f, 20.0f);
    mGraphics.DrawImageTransform(&mSource, moved, 10.0f, 20.0f); // whole pixels never need the matrix
    EXPECT_EQ(mDest.mCalls, (Calls{"BlitImageMatrix src 10 20 [-2 0 0 / 0 3 0] (0,0,400,300) FFFFFFFF 0 (0,0,40,30) 0",
                                   "BlitImageMatrix src 10 20 [1 0 4 / 0 1 5] (0,0,400,300) FFFFFFFF 0 (0,0,40,30) 0",
                                   "BlitImage src 0 10 (5,0,35,30) FFFFFFFF 0"}));
    EXPECT_TRUE(moved.mDirty); // the caller's transform is read, not rebuilt
}

TEST(GraphicsDrawMemory, ContextWithoutImageLeavesImagesUntouched)
{
    Kest::MemoryImage source(nullptr);
    source.Create(4, 4);
    std::fill_n(source.GetBits(), 16, 0xFF123456u);
    // A context with no image; no draw form changes anything, so the source keeps its 0xFF123456
    // fill.
    Graphics graphics(nullptr);
    graphics.SetColor(Color(255, 0, 0));
    const Point triangle[] = {{0, 0}, {4, 0}, {0, 4}};
    graphics.FillRect(0, 0, 4, 4);
    graphics.FillPolygon(triangle, 3, false);
    graphics.FillPolygonAA(triangle, 3, true);
    graphics.DrawImage(&source, 0, 0);
    graphics.DrawNineSliceWhole(Rect(0, 0, 10, 10), &source);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(source.GetBits()[i], 0xFF123456u);
}

TEST(GraphicsDrawMemory, PolygonFillLightsPixelCentresInside)
{
    Kest::MemoryImage image(nullptr);
    image.Create(8, 5);
    Graphics graphics(&image);
    graphics.SetColor(Color(0, 0, 255));
    // Moving down half a pixel puts the vertex rows on pixel centres: row 0 fills all 8 columns,
    // each later row loses a column at each side, and row 4, the apex, stays empty.
    graphics.TranslateFloat(0.0f, 0.5f);
    const Point triangle[] = {{0, 0}, {8, 0}, {4, 4}};
    graphics.FillPolygon(triangle, 3, false);
    const char* expected[] = {"########", ".######.", "..####..", "...##...", "........"};
    for (int y = 0; y < 5; ++y)
    {
        std::string row;
        for (int x = 0; x < 8; ++x)
            row += image.GetBits()[y * 8 + x] == 0xFF0000FFu ? '#' : '.';
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
}

} // namespace
