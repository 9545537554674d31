#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Graphics;
using Kest::Rect;

// Every byte of a text is kCharWidth pixels wide; draws are logged, not rendered.
class FixedFont : public Kest::Font
{
public:
    static constexpr int kCharWidth = 10;

    struct Draw
    {
        int x;
        int y;
        std::string text;
        Color color;
        Rect clip;
        Graphics* graphics;
    };

    FixedFont()
    {
        mAscent = 12;
        mAscentPadding = 2;
        mHeight = 16; // descent 4
        mLineSpacingOffset = 2;
    }

    int StringWidth(std::string_view text) override { return kCharWidth * static_cast<int>(text.size()); }
    int CharWidthAfter(char16_t ch, char16_t /*previous*/) override
    {
        const int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
        return kCharWidth * bytes;
    }
    void DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip) override
    {
        mDraws.push_back(Draw{x, y, std::string(text), color, clip, g});
        if (mRecolour)
            g->SetColor(Color(1, 2, 3)); // as a font drawing colour codes would
    }
    [[nodiscard]] std::unique_ptr<Font> Duplicate() const override { return std::make_unique<FixedFont>(*this); }

    [[nodiscard]] std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Draw& draw : mDraws)
            texts.push_back(draw.text);
        return texts;
    }

    std::vector<Draw> mDraws;
    bool mRecolour = false;
};

using Texts = std::vector<std::string>;

class SizedImage : public Kest::Image
{
public:
    SizedImage(int width, int height)
    {
        mWidth = width;
        mHeight = height;
    }
};

// Baselines of the font: the first line at 12 - 2 = 10, then every 16 + 2 = 18 pixels; one line measures
// 10 + 4 = 14 pixels and each further line 18 more.
constexpr int kFirstBaseline = 10;
constexpr int kLineSpacing = 18;

int Height(int lines)
{
    return kFirstBaseline + 4 + (lines - 1) * kLineSpacing;
}

class GraphicsText : public testing::Test
{
protected:
    void SetUp() override
    {
        mGraphics.SetFont(&mFont);
        mGraphics.SetColor(Color(200, 100, 50));
    }

    FixedFont mFont;
    SizedImage mDest{400, 300}; // draws nothing; the font's log is what is checked
    Graphics mGraphics{&mDest};
};

TEST_F(GraphicsText, DrawStringHandsTheWholeTextToTheFont)
{
    mGraphics.SetClipRect(1, 2, 3, 4);
    mGraphics.DrawString("he^llo", 5, 6);
    ASSERT_EQ(mFont.mDraws.size(), 1u);
    const FixedFont::Draw& draw = mFont.mDraws[0];
    EXPECT_EQ(draw.x, 5);
    EXPECT_EQ(draw.y, 6);
    EXPECT_EQ(draw.text, "he^llo");
    EXPECT_EQ(draw.color, Color(200, 100, 50));
    EXPECT_EQ(draw.clip, Rect(1, 2, 3, 4));
    EXPECT_EQ(draw.graphics, &mGraphics);
    EXPECT_EQ(mGraphics.StringWidth("abc"), 30);
}

TEST(GraphicsTextNoFont, OperationsWithoutAFontDrawAndMeasureNothing)
{
    Graphics graphics(nullptr);
    int widest = 99;
    int offset = 5;
    graphics.DrawString("abc", 0, 0);
    EXPECT_EQ(graphics.StringWidth("abc"), 0);
    EXPECT_EQ(graphics.DrawStringJustified("abc", 0, 0, 100, 0), 0);
    EXPECT_EQ(graphics.DrawStringWrapped(Rect(0, 0, 100, 0), "a b", -1, -1, &widest, -1, &offset), 0);
    EXPECT_EQ(widest, 0);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(graphics.MeasureStringWrapped2(100, "a b"), 0);
    EXPECT_EQ(graphics.DrawStringWrappedAt("a b", 0, 0, 100), 0);
}

TEST_F(GraphicsText, JustificationPlacesTheSubRange)
{
    struct Case
    {
        int justification;
        bool draw;
        int offset;
        int length;
        int expectedX; // -1: nothing drawn
        const char* expectedText;
        int expectedWidth;
    };
    const Case cases[] = {
        {0, true, 0, -1, 101, "abcdefg", 70}, // 3 pixels to spare: (73 - 70) / 2 = 1
        {1, true, 0, -1, 103, "abcdefg", 70},
        {-1, true, 0, -1, 100, "abcdefg", 70},
        {7, true, 0, -1, 100, "abcdefg", 70},
        {0, false, 0, -1, -1, "", 70},
        {-1, true, 2, 3, 100, "cde", 30},
        {0, true, 2, 3, 121, "cde", 30}, // centred on the sub-range's own width
        {-1, true, 5, 100, 100, "fg", 20},
        {-1, true, 7, 1, 100, "", 0},
        // Offsets outside the text select from its nearer end instead of reading outside it.
        {-1, true, -2, 4, 100, "ab", 20},
        {-1, true, 50, 2, 100, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.justification << " " << c.offset << " " << c.length);
        mFont.mDraws.clear();
        const int width =
            mGraphics.DrawStringJustified("abcdefg", 100, 7, 73, c.justification, c.draw, c.offset, c.length);
        EXPECT_EQ(width, c.expectedWidth);
        if (c.expectedX < 0)
        {
            EXPECT_TRUE(mFont.mDraws.empty());
            continue;
        }
        ASSERT_EQ(mFont.mDraws.size(), 1u);
        EXPECT_EQ(mFont.mDraws[0].x, c.expectedX);
        EXPECT_EQ(mFont.mDraws[0].y, 7);
        EXPECT_EQ(mFont.mDraws[0].text, c.expectedText);
    }
}

TEST_F(GraphicsText, RangesCountCharactersNotBytes)
{
    // "é" is two bytes but one character; the font measures bytes.
    EXPECT_EQ(mGraphics.DrawStringJustified("a\xC3\xA9"
                                            "b",
                                            0, 0, 0, -1, true, 1, 1),
              20);
    EXPECT_EQ(mFont.Texts(), (Texts{"\xC3\xA9"}));
}

TEST_F(GraphicsText, MalformedUtf8BytesAreDropped)
{
    struct Case
    {
        std::string input;
        std::string handedToFont;
    };
    const Case cases[] = {
        {"a\xC3\xA9z", "a\xC3\xA9z"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // three bytes
        {"x\xF0\x9F\x98\x80y", "xy"},     // a 4-byte sequence vanishes whole
        {"a\x80\xBF"
         "b",
         "ab"},           // lone continuation bytes
        {"ab\xC3", "ab"}, // lead cut off by the end
        {"a\xE2\x82", "a"},
        {"\xC3\x41", "\xC3\x81"},              // the byte after a lead is taken as it is
        {"\xF8\x80\x80\x80\x80z", "z"},        // five-byte lead
        {std::string("\xE0\x81\x81", 3), "A"}, // an overlong form decodes to its value
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.handedToFont);
        mFont.mDraws.clear();
        EXPECT_EQ(mGraphics.DrawStringAt(c.input, 3, 4),
                  FixedFont::kCharWidth * static_cast<int>(c.handedToFont.size()));
        EXPECT_EQ(mFont.Texts(), (Texts{c.handedToFont}));
    }
}

TEST_F(GraphicsText, SpanLimitedCutsTheRangeAtTheLimit)
{
    EXPECT_EQ(mGraphics.DrawStringSpanLimited(5, 2, "abcdefg", 0, 0, 0, -1, true, 4), 20);
    EXPECT_EQ(mGraphics.DrawStringSpanLimited(3, 4, "abcdefg", 0, 0, 0, -1, true, 4), -1);
    EXPECT_EQ(mGraphics.DrawStringSpanLimited(3, 5, "abcdefg", 0, 0, 0, -1, true, 4), -1);
    EXPECT_EQ(mGraphics.DrawStringSpanLimited(2, 1, "abcdefg", 0, 0, 0, -1, true, 4), 20);
    // Within the limit a negative length still means "to the end".
    EXPECT_EQ(mGraphics.DrawStringSpanLimited(-1, 5, "abcdefg", 0, 0, 0, -1, true, 100), 20);
    EXPECT_EQ(mFont.Texts(), (Texts{"cd", "bc", "fg"}));
}

struct WrapCase
{
    const char* name;
    std::string text;
    int width;
    int maxChars;
    Texts lines;
    int height; // in lines
};

TEST_F(GraphicsText, WordWrapBreaksLines)
{
    const WrapCase cases[] = {
        // The space at the break is not drawn; the next line starts at the next word.
        {"two words", "ab cd", 30, -1, {"ab", "cd"}, 2},
        {"fits", "ab cd", 50, -1, {"ab cd"}, 1},
        // A word wider than the line breaks before the first character that overflows.
        {"long word", "abcdef", 35, -1, {"abc", "def"}, 2},
        {"narrower than a character", "ab", 5, -1, {"a", "b"}, 2},
        // Spaces after a break at a space are skipped, those after a line feed kept.
        {"spaces after a space break", "ab   cd", 30, -1, {"ab ", "cd"}, 2},
        {"spaces after a line feed", "a\n  b", 100, -1, {"a", "  b"}, 2},
        {"line feeds", "a\nb", 100, -1, {"a", "b"}, 2},
        {"empty line", "a\n\nb", 100, -1, {"a", "", "b"}, 3},
        {"ends in a line feed", "ab\n", 100, -1, {"ab"}, 2},
        {"empty text", "", 100, -1, {}, 0}, // no line counted: ascent - padding + descent - spacing
        {"only a line feed", "\n", 100, -1, {""}, 2},
        // The last space of the line is the break, not the first.
        {"last space", "a b cd", 40, -1, {"a b", "cd"}, 2},
        {"overflowing space", "a b c d", 50, -1, {"a b c", "d"}, 2},
        {"maximum inside a line", "abc def ghi", 30, 5, {"abc", "d"}, 2},
        {"maximum inside a long word", "abcdef", 35, 2, {"ab"}, 1},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mFont.mDraws.clear();
        const int height = mGraphics.DrawStringWrapped2(Rect(0, 0, c.width, 0), c.text, -1, -1, nullptr, c.maxChars);
        EXPECT_EQ(mFont.Texts(), c.lines);
        EXPECT_EQ(height, Height(c.height));
    }
}

TEST_F(GraphicsText, WrappedLinesAreDrawnOneLineSpacingApart)
{
    mGraphics.Translate(1000, 0); // the font gets caller coordinates
    const int height = mGraphics.DrawStringWrapped2(Rect(5, 7, 30, 0), "aa bb cc", 25, 0);
    EXPECT_EQ(height, kFirstBaseline + 2 * 25 + 4);
    ASSERT_EQ(mFont.mDraws.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mFont.mDraws[i].x, 5 + 5); // centred: (30 - 20) / 2
        EXPECT_EQ(mFont.mDraws[i].y, 7 + kFirstBaseline + 25 * i);
    }
}

TEST_F(GraphicsText, WrappedAtPutsTheFirstBaselineAtY)
{
    mGraphics.SetClipRect(0, 0, 0, 0);
    const int height = mGraphics.DrawStringWrappedAt("ab", 40, 50, 100);
    EXPECT_EQ(height, Height(1));
    ASSERT_EQ(mFont.mDraws.size(), 1u);
    EXPECT_EQ(mFont.mDraws[0].x, 40);
    EXPECT_EQ(mFont.mDraws[0].y, 50);
}

TEST_F(GraphicsText, ColourCodesMeasureNothingWhenEnabled)
{
    // "^" and seven more characters add no width; "^^" adds one "^". The font gets every byte.
    int widest = 0;
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 20, 0), "^FF0000Fab", -1, -1, &widest), Height(1));
    EXPECT_EQ(mFont.Texts(), (Texts{"^FF0000Fab"}));

    mFont.mDraws.clear();
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 30, 0), "a^^b", -1, -1, &widest), Height(1));
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 30, 0), "a^^bc", -1, -1, &widest), Height(2));
    EXPECT_EQ(mFont.Texts(), (Texts{"a^^b", "a^^b", "c"}));

    // A "^" as the last character is an ordinary one.
    mFont.mDraws.clear();
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 20, 0), "ab^", -1, -1, &widest), Height(2));
    EXPECT_EQ(mFont.Texts(), (Texts{"ab", "^"}));

    mFont.mDraws.clear();
    mGraphics.mColorCodes = false;
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 20, 0), "^FF0000Fab", -1, -1, &widest), Height(5));
    EXPECT_EQ(mFont.Texts(), (Texts{"^F", "F0", "00", "0F", "ab"}));
}

TEST_F(GraphicsText, TheTwoWritersReportDifferentWidestLines)
{
    // Broken at a space, the first writer records the width up to the overflowing character (40, with
    // "ab " and the "c"); the second the drawn width of "ab" (20).
    int widest1 = -7;
    int widest2 = -7;
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 30, 0), "ab cd", -1, -1, &widest1), Height(2));
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 30, 0), "ab cd", -1, -1, &widest2), Height(2));
    EXPECT_EQ(widest1, 40);
    EXPECT_EQ(widest2, 20);

    // Lines broken inside a word report their drawn width in both.
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 35, 0), "abcdef", -1, -1, &widest1), Height(2));
    EXPECT_EQ(widest1, 30);
}

TEST_F(GraphicsText, FirstLineOffsetIndentsTheFirstLineAndReceivesTheLastWidth)
{
    int offset = 15;
    int widest = 0;
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(100, 0, 40, 0), "ab cd", -1, -1, &widest, -1, &offset), Height(2));
    ASSERT_EQ(mFont.mDraws.size(), 2u);
    EXPECT_EQ(mFont.mDraws[0].x, 115);
    EXPECT_EQ(mFont.mDraws[1].x, 100);
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(widest, 45 + 15); // measured width (which holds the indent) plus the indent again

    offset = 15;
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(100, 0, 40, 0), "ab cd", -1, -1, &widest, -1, &offset), Height(2));
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(widest, 20);

    // A text ending in a line feed leaves the next text at the start of a line.
    offset = 15;
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(100, 0, 40, 0), "ab\n", -1, -1, nullptr, -1, &offset), Height(2));
    EXPECT_EQ(offset, 0);

    // A line broken inside a word reports its drawn width at once.
    offset = 0;
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 35, 0), "abcdef", -1, -1, nullptr, 4, &offset), Height(2));
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(mFont.Texts().back(), "d");
}

TEST_F(GraphicsText, FirstWriterDrawsSpaceBrokenLinesOnlyNearTheClip)
{
    // Baselines at 10, 28, 46, 64; lines drawn when the baseline lies in [clip y, clip y + h + spacing).
    mGraphics.SetClipRect(0, 0, 100, 20);
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 20, 0), "aa bb cc dd"), Height(4));
    // The last line is drawn wherever it falls.
    EXPECT_EQ(mFont.Texts(), (Texts{"aa", "bb", "dd"}));

    mFont.mDraws.clear();
    mGraphics.SetClipRect(0, 30, 100, 20);
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 20, 0), "aa bb cc dd"), Height(4));
    EXPECT_EQ(mFont.Texts(), (Texts{"cc", "dd"}));

    mFont.mDraws.clear();
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 20, 0), "aa bb cc dd"), Height(4));
    EXPECT_EQ(mFont.Texts(), (Texts{"aa", "bb", "cc", "dd"}));
}

TEST_F(GraphicsText, MaximumReachedBeforeTheSpaceStopsOnlyTheSecondWriter)
{
    // The second line "def" would be cut to nothing by the maximum of 4 characters.
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 30, 0), "abc def ghi", -1, -1, nullptr, 4), Height(2));
    EXPECT_EQ(mFont.Texts(), (Texts{"abc"}));
    mFont.mDraws.clear();
    EXPECT_EQ(mGraphics.DrawStringWrapped2(Rect(0, 0, 30, 0), "abc def ghi", -1, -1, nullptr, 4), Height(1));
    EXPECT_EQ(mFont.Texts(), (Texts{"abc"}));
}

TEST_F(GraphicsText, WrappingPutsTheColourBack)
{
    mFont.mRecolour = true;
    mGraphics.DrawStringWrapped(Rect(0, 0, 30, 0), "ab cd ef");
    EXPECT_EQ(mGraphics.GetColor(), Color(200, 100, 50));
    mGraphics.DrawStringWrapped2(Rect(0, 0, 30, 0), "ab cd ef");
    EXPECT_EQ(mGraphics.GetColor(), Color(200, 100, 50));
    ASSERT_EQ(mFont.mDraws.size(), 6u);
    EXPECT_EQ(mFont.mDraws[0].color, Color(200, 100, 50));
    EXPECT_EQ(mFont.mDraws[1].color, Color(1, 2, 3)); // within a call the font's change stands
}

TEST_F(GraphicsText, MeasuringDrawsNothingAndMatchesTheWriters)
{
    // "one" breaks at the space with "t" overflowing (measured 50), "two" at the line feed (56).
    const std::string text = "one two\nfour";
    int measuredWidest = 0;
    const int measured = mGraphics.MeasureStringWrapped(45, text, -1, &measuredWidest);
    for (const FixedFont::Draw& draw : mFont.mDraws)
        EXPECT_EQ(draw.graphics->mDestImage, &Kest::GetEmptyImage());

    int drawnWidest = 0;
    EXPECT_EQ(mGraphics.DrawStringWrapped(Rect(0, 0, 45, 0), text, -1, -1, &drawnWidest), measured);
    EXPECT_EQ(measuredWidest, drawnWidest);
    EXPECT_EQ(measured, Height(3));
    EXPECT_EQ(measuredWidest, 56);

    int measuredWidest2 = 0;
    EXPECT_EQ(mGraphics.MeasureStringWrapped2(45, text, 30, &measuredWidest2), kFirstBaseline + 2 * 30 + 4);
    EXPECT_EQ(measuredWidest2, 40); // "four"
}

} // namespace
