#include "framework/graphics/font.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A font that only records what it is asked to measure; every width is 7 pixels a byte.
class RecordingFont : public Kest::Font
{
public:
    RecordingFont() = default;
    RecordingFont(int ascent, int padding, int height, int offset)
    {
        mAscent = ascent;
        mAscentPadding = padding;
        mHeight = height;
        mLineSpacingOffset = offset;
    }

    int StringWidth(std::string_view text) override
    {
        measured.emplace_back(text);
        return 7 * static_cast<int>(text.size());
    }
    [[nodiscard]] std::unique_ptr<Kest::Font> Duplicate() const override
    {
        return std::unique_ptr<Kest::Font>(new RecordingFont(*this));
    }

    std::vector<std::string> measured;

private:
    RecordingFont(const RecordingFont& other) = default;
};

// A font that adds nothing to the base.
class BareFont : public Kest::Font
{
public:
    [[nodiscard]] std::unique_ptr<Kest::Font> Duplicate() const override { return std::make_unique<BareFont>(); }
};

} // namespace

TEST(Font, MetricsDeriveFromTheFourFields)
{
    BareFont bare;
    EXPECT_EQ(bare.GetAscent(), 0);
    EXPECT_EQ(bare.GetAscentPadding(), 0);
    EXPECT_EQ(bare.GetHeight(), 0);
    EXPECT_EQ(bare.GetDescent(), 0);
    EXPECT_EQ(bare.GetLineSpacingOffset(), 0);
    EXPECT_EQ(bare.GetLineSpacing(), 0);

    RecordingFont font(12, 2, 15, -3);
    EXPECT_EQ(font.GetAscent(), 12);
    EXPECT_EQ(font.GetAscentPadding(), 2);
    EXPECT_EQ(font.GetHeight(), 15);
    EXPECT_EQ(font.GetDescent(), 3);
    EXPECT_EQ(font.GetLineSpacingOffset(), -3);
    EXPECT_EQ(font.GetLineSpacing(), 12);

    // A copy carries all four.
    std::unique_ptr<Kest::Font> copy = font.Duplicate();
    EXPECT_EQ(copy->GetAscent(), 12);
    EXPECT_EQ(copy->GetAscentPadding(), 2);
    EXPECT_EQ(copy->GetHeight(), 15);
    EXPECT_EQ(copy->GetLineSpacing(), 12);
}

TEST(Font, CharacterWidthsMeasureTheLowByte)
{
    RecordingFont font;
    EXPECT_EQ(font.CharWidth(u'A'), 7);
    EXPECT_EQ(font.CharWidth(static_cast<char16_t>(0x0141)), 7); // L-stroke: only its low byte 0x41 is measured
    EXPECT_EQ(font.CharWidth(static_cast<char16_t>(0x00E9)), 7);
    // The previous character plays no part in the base advance.
    EXPECT_EQ(font.CharWidthAfter(u'V', u'A'), 7);
    EXPECT_EQ(font.CharWidthAfter(u'V', 0), 7);
    // A zero character is still a one-byte text.
    EXPECT_EQ(font.CharWidth(0), 7);
    const std::vector<std::string> expected = {"A", "A", "\xE9", "V", "V", std::string(1, '\0')};
    EXPECT_EQ(font.measured, expected);
}

TEST(Font, BaseMeasuresNothingAndDrawsNothing)
{
    BareFont font;
    EXPECT_EQ(font.StringWidth("anything"), 0);
    EXPECT_EQ(font.CharWidth(u'W'), 0);
    EXPECT_EQ(font.CharWidthAfter(u'W', u'A'), 0);
    font.DrawString(nullptr, 0, 0, "text", Kest::Color(), Kest::Rect(0, 0, 10, 10));
}
