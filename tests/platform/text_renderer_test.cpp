#include "platform/text_renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Pinned numbers are those of DejaVu Sans 2.37 (2048 units per em) at 13 pixels: the OS/2 Windows ascent
// and descent and the kern table scaled and rounded, and the advances its TrueType hints give (they make
// "l" 3 pixels and "W" 11 where the unhinted widths would round to 4 and 13).

namespace
{

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

Platform::TextFaceRequest Request(int points, bool bold = false, bool italic = false, bool underline = false)
{
    Platform::TextFaceRequest request;
    request.pointSize = points;
    request.bold = bold;
    request.italic = italic;
    request.underline = underline;
    return request;
}

std::unique_ptr<Platform::TextFace> OpenDejaVu(const Platform::TextFaceRequest& request)
{
    std::string error;
    auto face = Platform::TextFace::OpenFile(kDejaVuSans, request, 0, &error);
    EXPECT_NE(face, nullptr) << error;
    return face;
}

// A coverage canvas with a margin of sentinel bytes around it, to catch writes outside the buffer.
struct Canvas
{
    static constexpr int kMargin = 16;
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    Canvas(int w, int h)
        : width(w), height(h), bytes(static_cast<std::size_t>(w + 2 * kMargin) * (h + 2 * kMargin), 0xAA)
    {
        for (int y = 0; y < h; ++y)
            std::fill_n(&bytes[Index(0, y)], w, 0);
    }
    [[nodiscard]] std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y + kMargin) * (width + 2 * kMargin) + (x + kMargin);
    }
    [[nodiscard]] Platform::CoverageBuffer Buffer()
    {
        return Platform::CoverageBuffer{&bytes[Index(0, 0)], width, height, width + 2 * kMargin};
    }
    [[nodiscard]] std::uint8_t At(int x, int y) const { return bytes[Index(x, y)]; }
    [[nodiscard]] bool MarginIntact() const
    {
        for (int y = -kMargin; y < height + kMargin; ++y)
            for (int x = -kMargin; x < width + kMargin; ++x)
                if ((x < 0 || y < 0 || x >= width || y >= height) && bytes[Index(x, y)] != 0xAA)
                    return false;
        return true;
    }
    // Bounding box of inked pixels: left, top, right (exclusive), bottom (exclusive); all 0 when blank.
    [[nodiscard]] std::array<int, 4> InkBox() const
    {
        std::array<int, 4> box{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y))
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        return box[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : box;
    }
};

} // namespace

TEST(TextRenderer, PointsBecomePixelsAt96Dpi)
{
    const std::pair<int, int> cases[] = {{8, 11}, {10, 13}, {12, 16}, {14, 19}, {18, 24}, {0, 0}, {-10, -13}, {1, 1}};
    for (const auto& [points, pixels] : cases)
    {
        SCOPED_TRACE(points);
        EXPECT_EQ(Platform::PointsToPixels(points), pixels);
    }
}

TEST(TextRenderer, PinnedMetricsOfDejaVuSans)
{
    auto face = OpenDejaVu(Request(10));
    ASSERT_NE(face, nullptr);
    const Platform::TextMetrics& m = face->GetMetrics();
    EXPECT_EQ(m.emPixels, 13);
    EXPECT_EQ(m.ascent, 12); // 1901 units
    EXPECT_EQ(m.descent, 3); // 483 units
    EXPECT_EQ(m.height, 15);
    EXPECT_EQ(m.internalLeading, 2);
    EXPECT_EQ(m.averageWidth, 7); // 1038 units
    EXPECT_GE(m.underlineTop, 1);
    EXPECT_GE(m.underlineThickness, 1);
    EXPECT_EQ(face->GetInfo().familyName, "DejaVu Sans");
    EXPECT_FALSE(face->GetInfo().syntheticBold);
    EXPECT_FALSE(face->GetInfo().syntheticItalic);
}

TEST(TextRenderer, PinnedWidthsIncludeKerning)
{
    auto face = OpenDejaVu(Request(10));
    ASSERT_NE(face, nullptr);
    struct Case
    {
        const char* text;
        int width;
    };
    // Hinted advances sum to 80, 18, 97, 15 and 18; the kern table takes off "Wo" 1, "AV" 1, "Wa" 1,
    // "To" 2, "Ty" 2 and "y." 2 pixels ("Pe" and "re" round to 0).
    const Case cases[] = {
        {"Hello, World!", 79}, {"AV", 17}, {"Pebbly Wayfare", 96}, {"To", 13}, {"Ty.", 14}, {"", 0}, {"W", 11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_EQ(face->TextWidth(std::string_view(text)), c.width);
        const std::u16string wide(text.begin(), text.end());
        EXPECT_EQ(face->TextWidth(std::u16string_view(wide)), c.width);
        int sum = 0;
        char32_t previous = 0;
        for (char ch : text)
        {
            sum += face->Advance(static_cast<char32_t>(ch), previous);
            previous = static_cast<char32_t>(ch);
        }
        EXPECT_EQ(sum, c.width);
        std::vector<Platform::PlacedGlyph> placed;
        EXPECT_EQ(face->Layout(std::string_view(text), placed), c.width);
        EXPECT_EQ(placed.size(), text.size());
    }
}

TEST(TextRenderer, WidthScalesWithSize)
{
    auto small = OpenDejaVu(Request(10));
    auto large = OpenDejaVu(Request(20));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetMetrics().emPixels, 27);
    EXPECT_EQ(large->TextWidth(std::string_view("W")), 27); // 2025 units
    EXPECT_GT(large->TextWidth(std::string_view("Hello")), small->TextWidth(std::string_view("Hello")));
}

TEST(TextRenderer, IllFormedTextIsSkipped)
{
    auto face = OpenDejaVu(Request(10));
    ASSERT_NE(face, nullptr);
    const int ab = face->TextWidth(std::string_view("AB"));
    // Each case is "A", the bytes, "B".
    const std::string utf8Cases[] = {
        "\xFF",         // never a UTF-8 byte
        "\x80",         // stray continuation
        "\xC0\xC1",     // overlong leads (their continuation is missing too)
        "\xE2\x82",     // truncated three-byte sequence
        "\xED\xA0\x80", // encoded surrogate
        "\xF0\x9F",     // truncated four-byte sequence
    };
    for (const std::string& bytes : utf8Cases)
    {
        const std::string text = "A" + bytes + "B";
        SCOPED_TRACE(testing::PrintToString(text));
        // The skipped bytes leave no glyph; the continuation bytes that follow a bad lead are skipped too.
        EXPECT_EQ(face->TextWidth(std::string_view(text)), ab);
    }
    EXPECT_EQ(face->TextWidth(std::string_view("AB\xF0\x9F\x98")), ab); // cut off at the end
    const char16_t utf16Cases[][2] = {{0xD800, 0}, {0xDC00, 0}, {0xDBFF, 0xDBFF}};
    for (const auto& units : utf16Cases)
    {
        std::u16string text = u"A";
        for (char16_t unit : units)
            if (unit)
                text.push_back(unit);
        text.push_back(u'B');
        EXPECT_EQ(face->TextWidth(std::u16string_view(text)), ab);
    }
    // Well-formed multi-byte forms decode to the same character in both encodings.
    EXPECT_EQ(face->TextWidth(std::string_view("\xC3\xA9")), face->TextWidth(std::u16string_view(u"\u00E9")));
    EXPECT_EQ(face->TextWidth(std::string_view("\xE2\x82\xAC")), face->TextWidth(std::u16string_view(u"\u20AC")));
    EXPECT_GT(face->TextWidth(std::u16string_view(u"\u20AC")), 0);
}

TEST(TextRenderer, RendersCoverageOnTheBaseline)
{
    auto face = OpenDejaVu(Request(10));
    ASSERT_NE(face, nullptr);
    Canvas canvas(40, 20);
    const int baseline = 14;
    face->RenderCoverage(std::string_view("H"), 5, baseline, canvas.Buffer());
    ASSERT_TRUE(canvas.MarginIntact());
    const auto box = canvas.InkBox();
    // "H" stands on the baseline, reaches up by its cap height (9.3 px), and stays within its advance.
    EXPECT_EQ(box[3], baseline);
    EXPECT_NEAR(baseline - box[1], 9, 1);
    EXPECT_GE(box[0], 5);
    EXPECT_LE(box[2], 5 + face->Advance(U'H'));
    // The vertical stems are fully inked in the middle rows.
    int full = 0;
    for (int x = box[0]; x < box[2]; ++x)
        full += canvas.At(x, baseline - 2) == 255;
    EXPECT_GE(full, 2);
    // Anti-aliased: round letters have coverage strictly between nothing and full.
    Canvas round(20, 20);
    face->RenderCoverage(std::string_view("o"), 2, baseline, round.Buffer());
    bool partial = false;
    for (int y = 0; y < round.height; ++y)
        for (int x = 0; x < round.width; ++x)
            partial = partial || (round.At(x, y) > 0 && round.At(x, y) < 255);
    EXPECT_TRUE(partial);
}

TEST(TextRenderer, RenderingIsClippedToTheBuffer)
{
    auto face = OpenDejaVu(Request(20, false, false, true));
    ASSERT_NE(face, nullptr);
    const std::pair<int, int> pens[] = {{-30, 10}, {-5, 3}, {30, 40}, {5, -3}, {10, 60}, {-500, -500}, {500, 500}};
    for (const auto& [x, y] : pens)
    {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        Canvas canvas(40, 30);
        face->RenderCoverage(std::string_view("Wg|jy"), x, y, canvas.Buffer());
        EXPECT_TRUE(canvas.MarginIntact());
    }
    // No buffer at all is not drawn into.
    face->RenderCoverage(std::string_view("W"), 0, 10, Platform::CoverageBuffer{});
}

TEST(TextRenderer, UnderlineRunsUnderTheWholeText)
{
    auto face = OpenDejaVu(Request(10, false, false, true));
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->GetInfo().underline);
    Canvas canvas(80, 20);
    const int baseline = 13;
    face->RenderCoverage(std::string_view("a b"), 2, baseline, canvas.Buffer());
    const int width = face->TextWidth(std::string_view("a b"));
    const Platform::TextMetrics& m = face->GetMetrics();
    for (int row = 0; row < m.underlineThickness; ++row)
        for (int x = 2; x < 2 + width; ++x)
            ASSERT_EQ(canvas.At(x, baseline + m.underlineTop + row), 255) << x;
    EXPECT_EQ(canvas.At(2 + width, baseline + m.underlineTop), 0);
    EXPECT_EQ(canvas.At(1, baseline + m.underlineTop), 0);
}

TEST(TextRenderer, GlyphsAreRasterisedOncePerFace)
{
    auto face = OpenDejaVu(Request(10));
    ASSERT_NE(face, nullptr);
    Canvas first(80, 20);
    face->RenderCoverage(std::string_view("Hello, World!"), 0, 14, first.Buffer());
    const std::size_t afterFirst = face->GetRasterizedGlyphCount();
    EXPECT_EQ(afterFirst, 10u); // distinct characters of the text
    Canvas second(80, 20);
    face->RenderCoverage(std::u16string_view(u"Hello, World!"), 0, 14, second.Buffer());
    EXPECT_EQ(face->GetRasterizedGlyphCount(), afterFirst);
    EXPECT_EQ(first.bytes, second.bytes);
    // Measuring never rasterises; a clone shares the cache and outlives its original.
    (void)face->TextWidth(std::string_view("xyz"));
    EXPECT_EQ(face->GetRasterizedGlyphCount(), afterFirst);
    auto clone = face->Clone();
    face.reset();
    (void)clone->Glyph(U'H');
    EXPECT_EQ(clone->GetRasterizedGlyphCount(), afterFirst);
    (void)clone->Glyph(U'Q');
    EXPECT_EQ(clone->GetRasterizedGlyphCount(), afterFirst + 1);
}

TEST(TextRenderer, LongTextKeepsItsGlyphsWithinOneCall)
{
    // More distinct characters than the cache keeps: every glyph handed out by one call stays readable.
    auto face = OpenDejaVu(Request(8));
    ASSERT_NE(face, nullptr);
    std::u16string text;
    for (char16_t ch = 0x100; ch < 0x100 + 5000; ++ch)
        text.push_back(ch);
    std::vector<Platform::PlacedGlyph> placed;
    face->Layout(std::u16string_view(text), placed);
    ASSERT_EQ(placed.size(), text.size());
    std::size_t inked = 0;
    for (const Platform::PlacedGlyph& item : placed)
        inked +=
            std::count_if(item.glyph->coverage.begin(), item.glyph->coverage.end(), [](std::uint8_t c) { return c; });
    EXPECT_GT(inked, 0u);
    Canvas canvas(100, 20);
    face->RenderCoverage(std::string_view("after"), 0, 12, canvas.Buffer());
    EXPECT_NE(canvas.InkBox()[2], 0);
}

TEST(TextRenderer, MissingStylesAreSynthesized)
{
    auto regular = OpenDejaVu(Request(10));
    auto bold = OpenDejaVu(Request(10, true));
    auto italic = OpenDejaVu(Request(10, false, true));
    ASSERT_TRUE(regular && bold && italic);
    EXPECT_TRUE(bold->GetInfo().syntheticBold);
    EXPECT_FALSE(bold->GetInfo().syntheticItalic);
    EXPECT_TRUE(italic->GetInfo().syntheticItalic);
    // Emboldening widens every glyph by a whole pixel at this size; slanting changes no advance.
    EXPECT_EQ(bold->TextWidth(std::string_view("Hello")), regular->TextWidth(std::string_view("Hello")) + 5);
    EXPECT_EQ(italic->TextWidth(std::string_view("Hello")), regular->TextWidth(std::string_view("Hello")));
    EXPECT_EQ(bold->GetMetrics().height, regular->GetMetrics().height);

    auto inkOf = [](Platform::TextFace& face)
    {
        Canvas canvas(30, 20);
        face.RenderCoverage(std::string_view("l"), 5, 15, canvas.Buffer());
        int total = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                total += canvas.At(x, y);
        return std::make_pair(total, canvas);
    };
    auto [regularInk, regularCanvas] = inkOf(*regular);
    auto [boldInk, boldCanvas] = inkOf(*bold);
    auto [italicInk, italicCanvas] = inkOf(*italic);
    EXPECT_GT(boldInk, regularInk * 5 / 4);
    // The slanted stem leans right: its top row starts further right than its bottom row.
    auto firstInked = [](const Canvas& canvas, int y)
    {
        for (int x = 0; x < canvas.width; ++x)
            if (canvas.At(x, y) > 128)
                return x;
        return -1;
    };
    const auto box = italicCanvas.InkBox();
    EXPECT_GT(firstInked(italicCanvas, box[1] + 1), firstInked(italicCanvas, box[3] - 1));
    EXPECT_EQ(firstInked(regularCanvas, regularCanvas.InkBox()[1] + 1),
              firstInked(regularCanvas, regularCanvas.InkBox()[3] - 1));

    // A face that is bold itself is not emboldened again.
    auto realBold = Platform::TextFace::OpenFile(kDejaVuSansBold, Request(10, true));
    ASSERT_NE(realBold, nullptr);
    EXPECT_FALSE(realBold->GetInfo().syntheticBold);
}

TEST(TextRenderer, OpeningFailuresAreReported)
{
    std::string error;
    EXPECT_EQ(Platform::TextFace::OpenFile("missing/none.ttf", Request(10), 0, &error), nullptr);
    EXPECT_NE(error.find("missing/none.ttf"), std::string::npos);

    const std::string notAFont = std::filesystem::current_path() / "garbage.ttf";
    FILE* file = std::fopen(notAFont.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a font at all", file);
    std::fclose(file);
    error.clear();
    EXPECT_EQ(Platform::TextFace::OpenFile(notAFont, Request(10), 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Errors are optional to collect.
    EXPECT_EQ(Platform::TextFace::OpenFile(notAFont, Request(10)), nullptr);
}

TEST(TextRenderer, ExtremeSizesStayUsable)
{
    const int sizes[] = {0, 1, -20, 100000, -100000};
    for (int size : sizes)
    {
        SCOPED_TRACE(size);
        auto face = OpenDejaVu(Request(size));
        ASSERT_NE(face, nullptr);
        const Platform::TextMetrics& m = face->GetMetrics();
        EXPECT_GE(m.emPixels, 1);
        EXPECT_LE(m.emPixels, 1000);
        EXPECT_GT(m.height, 0);
    }
    // A negative size asks for a cell height: ascent plus descent come to about that many pixels.
    auto cell = OpenDejaVu(Request(-12)); // 16-pixel cell
    ASSERT_NE(cell, nullptr);
    EXPECT_NEAR(cell->GetMetrics().height, 16, 1);
}

TEST(TextRenderer, CatalogueFindsInstalledFonts)
{
    // Which file answers depends on the installed packages; only that one does, and that it opens.
    const char* families[] = {"Tahoma", "Arial Unicode MS", "Arial", "sans-serif", "No Such Family 1234"};
    for (const char* family : families)
    {
        SCOPED_TRACE(family);
        const auto match = Platform::FindFontFile(family, false, false);
        ASSERT_TRUE(match.has_value());
        EXPECT_TRUE(std::filesystem::is_regular_file(match->path)) << match->path;
        EXPECT_EQ(Platform::FindFontFile(family, false, false)->path, match->path);
    }
    Platform::TextFaceRequest request = Request(10, true, true);
    request.family = "Tahoma";
    std::string error;
    auto face = Platform::TextFace::Open(request, &error);
    ASSERT_NE(face, nullptr) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(face->GetInfo().path));
    EXPECT_EQ(face->GetMetrics().emPixels, 13);
    EXPECT_GT(face->GetMetrics().ascent, 0);
    EXPECT_GT(face->TextWidth(std::string_view("Tahoma")), 0);
}
