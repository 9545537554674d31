/*
 * Checks the image font from descriptor text to drawn pixels. A TestHost serves in-memory pictures
 * by file name and records every fatal report, and LoadFont writes a descriptor to fonts/test.txt
 * and builds an ImageFont over it, which reads the file while it is being constructed. The
 * descriptor tests check which commands load, which messages they report and the layer data they
 * set. The fixture tests add commands to the two-glyph kTwoGlyphs font and check measuring,
 * point-size scaling, the draw pool limit, draw order by base order, colours, layer selection by
 * range and tags, metrics, and how duplicated fonts share built layers. A last test checks an
 * image font made from a system font file.
 */
#include "engine/helpers.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "framework/widgets/sys_font.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// Pictures made in memory, found by file name; every report is kept.
class TestHost : public Kest::FontHost
{
public:
    void ReportFatalError(const std::string& text) override { reports.push_back(text); }
    // Records the full path asked for, which the loader builds next to the descriptor
    // (fonts/glyphs.png), but looks the picture up by bare file name, so AddImage names need no
    // directory. An unknown name returns an empty handle, which the tests expect to end as "Failed
    // to Load Image".
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string&, bool* isNew) override
    {
        askedPaths.push_back(fileName);
        Kest::SharedImageHandle handle;
        auto found = images.find(GetFileName(fileName, false));
        // The handle refers to the image still owned by images, so the host has to outlive any
        // font using it; each test declares the host or fixture before its fonts.
        if (found != images.end())
            handle = found->second.get();
        if (isNew != nullptr)
            *isNew = true;
        return handle;
    }

    // A picture of w x h pixels, all opaque white.
    void AddImage(const std::string& name, int w, int h)
    {
        auto image = std::make_unique<Kest::MemoryImage>(nullptr);
        image->Create(w, h);
        // The count is computed in size_t so w * h cannot overflow int; 0xFFFFFFFF is opaque white
        // in the layout that InkColumns and NearPixel read, alpha in the top byte.
        std::fill_n(image->GetBits(), static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
        image->OnPixelsChanged();
        images[name] = std::move(image);
    }

    // Only the message texts: the prefix and the line part cut off.
    [[nodiscard]] std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (std::string report : reports)
        {
            report = report.substr(report.find("\r\n") + 2);
            // Without " on Line " the whole remainder is kept.
            texts.push_back(report.substr(0, report.find(" on Line ")));
        }
        return texts;
    }

    // Owns the pictures that returned handles refer to.
    std::map<std::string, std::unique_ptr<Kest::MemoryImage>> images;
    std::vector<std::string> reports;
    std::vector<std::string> askedPaths;
};

// Loads a descriptor text written to fonts/test.txt.
std::unique_ptr<Kest::ImageFont> LoadFont(TestHost& host, const std::string& descriptor)
{
    // Paths are relative to the working directory; create_directories does nothing when fonts
    // already exists.
    std::filesystem::create_directories("fonts");
    TestSupport::WriteFile("fonts/test.txt", descriptor);
    // The descriptor is read during construction: tests check IsLoaded and the host's reports
    // right after this returns.
    return std::make_unique<Kest::ImageFont>(&host, "fonts/test.txt");
}

struct CommandCase
{
    const char* name;
    std::string descriptor;
    bool loaded;
    // Message texts expected in report order; empty means no report.
    std::vector<std::string> reports;
};

// Image map bounds, worked against the 64 x 16 glyphs.png: (60 0 4 16) ends exactly at x 64 and
// row 16 and loads, while x 61 reaches 65 and y 1 reaches 17, both out of bounds, as are a
// negative position or width. Layer names match without regard to case, so "CreateLayer a"
// collides with A, and that report does not stop the load. Some failures give two reports, the
// lookup failure then the type failure.
TEST(FontDescriptor, CommandChecksAndMessages)
{
    const std::string layer = "CreateLayer A;\n";
    const std::string withImage = layer + "LayerSetImage A 'glyphs.png';\n";
    const std::vector<CommandCase> cases = {
        {"command words in any case", layer + "layersetheight a 5; LAYERSETASCENT A 3;", true, {}},
        {"ignored commands take anything", "LayerSetKerningPairs; LayerSetCharOrders 1 (2) x 'y';", true, {}},
        {"unknown command", "Bogus 1;", false, {"Unknown Command"}},
        {"parameter count", "CreateLayer;", false, {"Invalid Number of Parameters"}},
        {"parameter count too high", layer + "LayerSetAscent A 1 2;", false, {"Invalid Number of Parameters"}},
        {"draw mode 2", layer + "LayerSetDrawMode A 2;", false, {"Invalid Paramater Type"}},
        {"draw mode 1", layer + "LayerSetDrawMode A 1;", true, {}},
        {"undefined layer", "LayerSetAscent Nope 3;", false, {"Undefined Layer", "Invalid Paramater Type"}},
        {"undefined source layer", "CreateLayerFrom B Nope;", false, {"Undefined Layer", "Invalid Paramater Type"}},
        {"layer given as a list", layer + "LayerSetAscent (A) 3;", false, {"Invalid Paramater Type"}},
        {"colour of three numbers", layer + "LayerSetColorMult A (1 0.5 0);", false, {"Invalid Paramater Type"}},
        {"colour with a bad fifth item",
         layer + "LayerSetColorMult A (1 1 1 1 'x');",
         false,
         {"Invalid Paramater Type"}},
        {"colour items after the fifth unused", layer + "LayerSetColorMult A (1 1 1 1 1 'x');", true, {}},
        {"taken layer name goes on", layer + "CreateLayer a; SetDefaultPointSize 3;", true, {"Layer Already Exists"}},
        {"integer by a define name", "Define N 5;" + layer + "LayerSetAscent A N;", false, {"Invalid Paramater Type"}},
        {"integer quoted", layer + "LayerSetAscent A '5';", false, {"Invalid Paramater Type"}},
        {"integer in hexadecimal", layer + "LayerSetAscent A 0x1F;", true, {}},
        {"define under an immediate name", "Define 5x 1;", false, {"Invalid Paramater Type"}},
        {"define of an undefined name in a list", "Define L ('a' Nope);", false, {"Unable to Dereference \"Nope\""}},
        {"string list by an undefined name",
         layer + "LayerRequireTags A Chars;",
         false,
         {"Unable to Dereference \"Chars\"", "Invalid Paramater Type"}},
        {"char map with a two-byte target",
         "SetCharMap ('a' 'b') ('\xC3\xA9' 'y');",
         false,
         {"Invalid Paramater Type"}},
        {"char map lengths", "SetCharMap ('a' 'b') ('x');", false, {"List Size Mismatch"}},
        {"image map without image", layer + "LayerSetImageMap A ('a') ((0 0 1 1));", false, {"Layer image not set"}},
        {"image map lengths", withImage + "LayerSetImageMap A ('a' 'b') ((0 0 1 1));", false, {"List Size Mismatch"}},
        {"image map to the right edge", withImage + "LayerSetImageMap A ('a') ((60 0 4 16));", true, {}},
        {"image map one pixel right",
         withImage + "LayerSetImageMap A ('a') ((61 0 4 16));",
         false,
         {"Image rectangle out of bounds"}},
        {"image map one pixel down",
         withImage + "LayerSetImageMap A ('a') ((0 1 4 16));",
         false,
         {"Image rectangle out of bounds"}},
        {"image map negative position",
         withImage + "LayerSetImageMap A ('a') ((-1 0 4 16));",
         false,
         {"Image rectangle out of bounds"}},
        {"image map negative size",
         withImage + "LayerSetImageMap A ('a') ((4 0 -4 16));",
         false,
         {"Image rectangle out of bounds"}},
        {"image map rectangle of three",
         withImage + "LayerSetImageMap A ('a' 'b') ((0 0 1) (0 0 1 1));",
         false,
         {"Invalid Paramater Type"}},
        {"missing image", layer + "LayerSetImage A 'missing.png';", false, {"Failed to Load Image"}},
        {"offset of three", layer + "LayerSetOffset A (1 2 3);", false, {"Invalid Paramater Type"}},
        {"char widths lengths", layer + "LayerSetCharWidths A ('a' 'b') (1);", false, {"List Size Mismatch"}},
        {"char widths not numbers", layer + "LayerSetCharWidths A ('a') ('x');", false, {"Invalid Paramater Type"}},
        {"char offsets of three", layer + "LayerSetCharOffsets A ('a') ((1 2 3));", false, {"Invalid Paramater Type"}},
        {"point range not numbers", layer + "LayerPointRange A x 3;", false, {"Invalid Paramater Type"}},
        {"span rectangle of three", "CreateHorzSpanRectList R (0 0 1) (1 2);", false, {"Invalid Paramater Type"}},
        {"span name as a list", "CreateHorzSpanRectList (R) (0 0 1 1) (1 2);", false, {"Invalid Paramater Type"}},
    };
    // Each case gets a new host with glyphs.png, so image commands can succeed and the report list
    // starts empty.
    for (const CommandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.AddImage("glyphs.png", 64, 16);
        auto font = LoadFont(host, c.descriptor);
        EXPECT_EQ(font->GetData().IsLoaded(), c.loaded);
        EXPECT_EQ(host.Texts(), c.reports);
    }
}

TEST(FontDescriptor, ReportCarriesFileLineAndCommand)
{
    TestHost host;
    auto font = LoadFont(host, "SetDefaultPointSize 12;\n\n  Bogus 1\n  (2 3);\nSetDefaultPointSize 14;");
    ASSERT_EQ(host.reports.size(), 1U);
    EXPECT_EQ(host.reports[0],
              "Font Descriptor Error in fonts/test.txt\r\nUnknown Command on Line 3:\r\n\r\nBogus 1\n(2 3)");
    // The load stopped at the failed command.
    EXPECT_EQ(font->GetDefaultPointSize(), 12);
}

// An application-like type: the adapter forwards both operations to it.
struct FakeApp
{
    void ReportFatalError(const std::string& text) { reports.push_back(text); }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string&, bool* isNew)
    {
        asked.push_back(fileName);
        *isNew = true;
        // An empty handle makes LayerSetImage fail, which gives the single report checked below.
        return {};
    }
    std::vector<std::string> reports;
    std::vector<std::string> asked;
};

TEST(FontDescriptor, AppFontHostForwardsToTheApplication)
{
    FakeApp app;
    Kest::AppFontHost<FakeApp> host(&app);
    std::filesystem::create_directories("fonts");
    TestSupport::WriteFile("fonts/app.txt", "CreateLayer A; LayerSetImage A 'x.png';");
    Kest::ImageFont font(&host, "fonts/app.txt");
    // The image name is resolved next to the descriptor, so 'x.png' is asked for as "fonts/x.png".
    EXPECT_EQ(app.asked, std::vector<std::string>{"fonts/x.png"});
    ASSERT_EQ(app.reports.size(), 1U);
    EXPECT_NE(app.reports[0].find("Failed to Load Image"), std::string::npos);
}

TEST(FontDescriptor, SecondLoadDoesNothing)
{
    TestHost host;
    auto font = LoadFont(host, "SetDefaultPointSize 12;");
    ASSERT_TRUE(font->GetData().IsLoaded());
    TestSupport::WriteFile("fonts/other.txt", "SetDefaultPointSize 20;");
    // Load on data that is already loaded returns false and leaves the first descriptor's values
    // in place.
    EXPECT_FALSE(font->GetData().Load(&host, "fonts/other.txt"));
    EXPECT_EQ(font->GetDefaultPointSize(), 12);
}

TEST(FontDescriptor, CommandsSetTheLayerData)
{
    TestHost host;
    host.AddImage("glyphs.png", 64, 16);
    // Span lists, worked: Rects starts at x 0 and y 10 with height 20, and widths 5, 6, 7 place
    // rectangles at x 0, 5 and 11; Glyphs does the same with height 12 and widths 4, 6, 8, giving
    // 'b' (4, 0, 6, 12) and '"' (10, 0, 8, 12). The offset list (3, -4) is accepted with a comma.
    // A multiplier of 0.5 turns into 127, not 128.
    auto font = LoadFont(host, R"(# every setter once
SetDefaultPointSize 18;
Define Chars ('a' 'b' '"');
CreateHorzSpanRectList Rects (0 10 99 20) (5 6 7);
CreateHorzSpanRectList Glyphs (0 0 99 12) (4 6 8);
SetCharMap ('x' 'y') ('a' 'b');
CreateLayer Main;
LayerSetImage Main "glyphs.png";
LayerRequireTags Main ('bold' 'Big');
LayerExcludeTags Main ('thin');
LayerPointRange Main 10 20;
LayerSetPointSize Main 20;
LayerSetHeight Main 0;
LayerSetDrawMode Main 0;
LayerSetColorMult Main (1 0.5 0 1);
LayerSetColorAdd Main 0xFF0000;
LayerSetAscent Main 9;
LayerSetAscentPadding Main 2;
LayerSetLineSpacingOffset Main -1;
LayerSetOffset Main (3, -4);
LayerSetCharOffsets Main Chars ((1 2) (0 -3) (0 1));
LayerSetImageMap Main Chars Glyphs;
LayerSetCharWidths Main Chars (5 7 9);
LayerSetSpacing Main 1;
LayerSetBaseOrder Main -2;
CreateLayerFrom Shadow Main;
LayerSetBaseOrder Shadow -3;
)");
    // PrintToString puts the host's reports into the failure message.
    ASSERT_TRUE(font->GetData().IsLoaded()) << testing::PrintToString(host.reports);
    EXPECT_EQ(host.askedPaths, std::vector<std::string>{"fonts/glyphs.png"});
    EXPECT_EQ(font->GetDefineText("rects"), "((0, 10, 5, 20), (5, 10, 6, 20), (11, 10, 7, 20))");
    EXPECT_EQ(font->GetDefineText("CHARS"), "(a, b, \")");
    EXPECT_EQ(font->GetDefineText("none"), "");

    const Kest::FontData& data = font->GetData();
    // An unmapped character maps to itself, as 'a' does here.
    EXPECT_EQ(data.MapChar('x'), 'a');
    EXPECT_EQ(data.MapChar('y'), 'b');
    EXPECT_EQ(data.MapChar('a'), 'a');
    ASSERT_EQ(data.GetLayers().size(), 2U);
    // Layers keep descriptor order, Main first and Shadow second; FindLayer and GetDefineText
    // match names without regard to case, and an unknown define gives "".
    const Kest::FontLayer& main = *data.GetLayers()[0];
    EXPECT_EQ(data.FindLayer("main"), &main);
    EXPECT_EQ(main.mRequiredTags, (std::vector<std::string>{"BOLD", "BIG"}));
    EXPECT_EQ(main.mExcludedTags, std::vector<std::string>{"THIN"});
    EXPECT_EQ(main.mMinPointSize, 10);
    EXPECT_EQ(main.mMaxPointSize, 20);
    EXPECT_EQ(main.mPointSize, 20);
    EXPECT_EQ(main.mDrawMode, 0);
    EXPECT_EQ(main.mColorMult, Kest::Color(255, 127, 0, 255));
    EXPECT_EQ(main.mColorAdd, Kest::Color(255, 0, 0, 255));
    EXPECT_EQ(main.mAscent, 9);
    EXPECT_EQ(main.mAscentPadding, 2);
    EXPECT_EQ(main.mLineSpacingOffset, -1);
    EXPECT_EQ(main.mOffsetX, 3);
    EXPECT_EQ(main.mOffsetY, -4);
    EXPECT_EQ(main.mSpacing, 1);
    EXPECT_EQ(main.mBaseOrder, -2);
    const Kest::CharData& b = main.mGlyphs['b'];
    EXPECT_EQ(b.mImageRect, Kest::Rect(4, 0, 6, 12));
    EXPECT_EQ(b.mAdvanceWidth, 7);
    EXPECT_EQ(b.mOffsetX, 0);
    EXPECT_EQ(b.mOffsetY, -3);
    EXPECT_EQ(main.mGlyphs['"'].mImageRect, Kest::Rect(10, 0, 8, 12));
    // Offsets set before the image map count: 12 + 2 for "a".
    EXPECT_EQ(main.mDefaultHeight, 14);
    // CreateLayerFrom copies the glyph rectangles and the same image; the base order set
    // afterwards applies to Shadow alone.
    const Kest::FontLayer& shadow = *data.GetLayers()[1];
    EXPECT_EQ(shadow.mBaseOrder, -3);
    EXPECT_EQ(shadow.mGlyphs['b'].mImageRect, b.mImageRect);
    EXPECT_EQ(shadow.mImage.GetImage(), main.mImage.GetImage());
}

// The pair with the two-byte target is rejected and fails the load, yet the pairs after it still
// apply: 'a' maps to itself while 'b' and 'c' are mapped.
TEST(FontDescriptor, CharMapAppliesTheGoodPairs)
{
    TestHost host;
    auto font = LoadFont(host, "SetCharMap ('a' 'b' 'c') ('\xC3\xA9' 'y' 'z');");
    EXPECT_FALSE(font->GetData().IsLoaded());
    EXPECT_EQ(font->GetData().MapChar('a'), 'a');
    EXPECT_EQ(font->GetData().MapChar('b'), 'y');
    EXPECT_EQ(font->GetData().MapChar('c'), 'z');
}

TEST(FontDescriptor, Utf8ToCharCode)
{
    // Only the first code point counts, so the trailing "x" is ignored; a cut sequence, a lone
    // continuation byte or an empty string give 0.
    EXPECT_EQ(Kest::Utf8ToCharCode("A"), 'A');
    EXPECT_EQ(Kest::Utf8ToCharCode("\xC3\xA9x"), 0xE9);
    EXPECT_EQ(Kest::Utf8ToCharCode("\xE2\x82\xAC"), 0x20AC);
    EXPECT_EQ(Kest::Utf8ToCharCode("\xE2\x82"), 0);
    EXPECT_EQ(Kest::Utf8ToCharCode("\xC3"), 0);
    EXPECT_EQ(Kest::Utf8ToCharCode("\x80"), 0);
    EXPECT_EQ(Kest::Utf8ToCharCode(""), 0);
}

// The tint of image drawing rounds a little: channels within 3 count as equal.
bool NearPixel(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3)
            return false;
    }
    return true;
}

// A font over a 64 x 16 white picture: "A" and "B" with advances 8 and 12, spacing 2, ascent 8, made for 20
// points and shown at 20.
const std::string kTwoGlyphs = "SetDefaultPointSize 20;\n"
                               "CreateLayer Main;\n"
                               "LayerSetImage Main 'glyphs.png';\n"
                               "LayerSetPointSize Main 20;\n"
                               "LayerSetAscent Main 8;\n"
                               "Define Chars ('A' 'B' '\xC3\xA9');\n"
                               "LayerSetImageMap Main Chars ((0 0 8 10) (8 0 12 10) (20 0 4 4));\n"
                               "LayerSetCharWidths Main Chars (8 12 4);\n"
                               "LayerSetSpacing Main 2;\n";

class ImageFontTest : public ::testing::Test
{
protected:
    // The fixture is built anew for each test, so each test gets a host with a fresh white
    // glyphs.png.
    void SetUp() override { host.AddImage("glyphs.png", 64, 16); }

    // EXPECT rather than ASSERT, so the font is returned and the test goes on even if the extra
    // commands broke the load.
    std::unique_ptr<Kest::ImageFont> Font(const std::string& extra = {})
    {
        auto font = LoadFont(host, kTwoGlyphs + extra);
        EXPECT_TRUE(font->GetData().IsLoaded()) << testing::PrintToString(host.reports);
        return font;
    }

    // A transparent canvas.
    static std::unique_ptr<Kest::MemoryImage> Canvas(int w, int h)
    {
        auto image = std::make_unique<Kest::MemoryImage>(nullptr);
        image->Create(w, h);
        image->Clear();
        return image;
    }

    // Columns [first, last] holding any pixel with alpha; {-1, -1} when none.
    static std::pair<int, int> InkColumns(Kest::MemoryImage& image)
    {
        // Columns are scanned left to right: first is set once, at the leftmost inked column, and
        // second follows every inked pixel to the rightmost.
        std::pair<int, int> span{-1, -1};
        const std::uint32_t* bits = image.GetBits();
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            for (int y = 0; y < image.GetHeight(); ++y)
            {
                // Any nonzero alpha byte counts as ink.
                if ((bits[static_cast<std::size_t>(y) * image.GetWidth() + x] >> 24) != 0)
                {
                    span.first = span.first < 0 ? x : span.first;
                    span.second = x;
                }
            }
        }
        return span;
    }

    TestHost host;
};

TEST_F(ImageFontTest, MeasuresAdvancesAndSpacing)
{
    auto font = Font();
    // Worked: "AB" is 8 + 12 plus spacing 2 once, between the two; a lone "A" gets no spacing, and
    // CharWidthAfter adds it for a B after an A, 12 + 2 = 14. The stray bytes add nothing, keeping
    // 22; the two-byte character uses its own 4-pixel advance. Height 10 is the height of the
    // glyph rectangles.
    EXPECT_EQ(font->StringWidth(""), 0);
    EXPECT_EQ(font->StringWidth("A"), 8);
    EXPECT_EQ(font->StringWidth("AB"), 8 + 12 + 2);
    EXPECT_EQ(font->CharWidth('B'), 12);
    EXPECT_EQ(font->CharWidthAfter('B', 'A'), 14);
    // Stray bytes are skipped: a continuation byte, a four-byte lead, a cut sequence.
    EXPECT_EQ(font->StringWidth("A\x80\xF0"
                                "B\xC3"),
              22);
    EXPECT_EQ(font->StringWidth("\xC3\xA9"), 4);
    EXPECT_EQ(font->GetAscent(), 8);
    EXPECT_EQ(font->GetHeight(), 10);
}

TEST_F(ImageFontTest, ScalesByPointSizeWithTruncation)
{
    // Worked scaling at 15 of 20 points, a factor of 0.75 with truncation: advances 8 and 12
    // become 6 and 9, the third glyph's 4 becomes 3, height 10 becomes 7 (7.5 cut), ascent 8
    // becomes 6. The scaled glyphs are packed side by side in an owned strip: A at 0, B at 6, the
    // third at 15, 18 wide and 7 high.
    auto font = Font();
    font->SetPointSize(15);
    // Metrics stay until the next measure or draw.
    EXPECT_EQ(font->GetHeight(), 10);
    EXPECT_EQ(font->StringWidth("AB"), 6 + 9 + 2);
    EXPECT_EQ(font->GetHeight(), 7);
    EXPECT_EQ(font->GetAscent(), 6);
    const Kest::ActiveFontLayer& layer = font->GetActiveLayers().at(0);
    ASSERT_NE(layer.mOwnedStrip, nullptr);
    EXPECT_EQ(layer.GlyphRect('A'), Kest::Rect(0, 0, 6, 7));
    EXPECT_EQ(layer.GlyphRect('B'), Kest::Rect(6, 0, 9, 7));
    EXPECT_EQ(layer.GlyphRect(0xE9), Kest::Rect(15, 0, 3, 3));
    EXPECT_EQ(layer.mImage->GetWidth(), 18);
    EXPECT_EQ(layer.mImage->GetHeight(), 7);

    auto canvas = Canvas(64, 20);
    auto g = canvas->CreateGraphics();
    int width = 0;
    std::vector<Kest::Rect> rects;
    // With baseline y 12 each rectangle's top is 12 - 6 = 6; A starts at x 2 and B at 2 + 6 + 2 =
    // 10, so the ink runs from column 2 to 10 + 9 - 1 = 18.
    font->DrawStringLayered(g.get(), 2, 12, "AB", Kest::Color(255, 255, 255), Kest::Rect(), &rects, &width);
    EXPECT_EQ(width, font->StringWidth("AB"));
    EXPECT_EQ(rects, (std::vector<Kest::Rect>{{2, 6, 6, 7}, {10, 6, 9, 7}}));
    EXPECT_EQ(InkColumns(*canvas), std::make_pair(2, 18));

    // Scale multiplies on top of the point size: 8 × 0.75 × 2 = 12.
    font->SetScale(2.0);
    EXPECT_EQ(font->StringWidth("A"), 12);
}

TEST_F(ImageFontTest, DrawnInkMatchesMeasuredWidth)
{
    // With spacing 0 and an all-white picture every column of "ABA" is inked, 8 + 12 + 8 = 28 from
    // x 5, so the ink must span columns 5..32, exactly the measured width.
    auto font = Font("LayerSetSpacing Main 0;");
    auto canvas = Canvas(64, 20);
    auto g = canvas->CreateGraphics();
    int width = -1;
    font->DrawStringLayered(g.get(), 5, 12, "ABA", Kest::Color(255, 255, 255), Kest::Rect(), nullptr, &width);
    EXPECT_EQ(width, font->StringWidth("ABA"));
    EXPECT_EQ(InkColumns(*canvas), std::make_pair(5, 5 + width - 1));
}

TEST_F(ImageFontTest, EmptyTextAndUnloadedFontDrawNothing)
{
    auto font = Font();
    auto canvas = Canvas(32, 20);
    auto g = canvas->CreateGraphics();
    // The list starts non-empty to show the draw clears it.
    std::vector<Kest::Rect> rects{{1, 1, 1, 1}};
    int width = -1;
    font->DrawStringLayered(g.get(), 0, 10, "", Kest::Color(255, 255, 255), Kest::Rect(), &rects, &width);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(rects.empty());

    // "Bogus;" fails to load; the unloaded font measures 0, reports width 0 and draws nothing, so
    // the ink stays {-1, -1} after both draws.
    auto broken = LoadFont(host, "Bogus;");
    EXPECT_EQ(broken->StringWidth("AB"), 0);
    EXPECT_EQ(broken->GetHeight(), 0);
    broken->DrawStringLayered(g.get(), 0, 10, "AB", Kest::Color(255, 255, 255), Kest::Rect(), &rects, &width);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(InkColumns(*canvas), std::make_pair(-1, -1));
}

TEST_F(ImageFontTest, PoolCutOffKeepsThePen)
{
    auto font = Font("CreateLayerFrom Shadow Main;");
    std::vector<Kest::Rect> rects;
    int width = 0;
    auto canvas = Canvas(8, 8);
    auto g = canvas->CreateGraphics();
    // Two layers: 2,048 characters fill the pool; the rest are neither queued nor measured.
    font->DrawStringLayered(g.get(), 0, 10, std::string(3000, 'A'), Kest::Color(255, 255, 255), Kest::Rect(), &rects,
                            &width);
    // 2,048 queued characters on two layers give 4,096 rectangles, and the width counts only
    // queued characters at 8 + 2 each.
    EXPECT_EQ(rects.size(), 4096U);
    EXPECT_EQ(width, 2048 * (8 + 2));

    // One layer, 4,097 characters: the last one is cut; the one before still had a follower.
    auto single = Font();
    single->DrawStringLayered(g.get(), 0, 10, std::string(4097, 'A'), Kest::Color(255, 255, 255), Kest::Rect(), &rects,
                              &width);
    EXPECT_EQ(rects.size(), 4096U);
    // 4,096 queued characters at 8 + 2 each.
    EXPECT_EQ(width, 4096 * 10);
}

TEST_F(ImageFontTest, BucketsDecideTheDrawingOrder)
{
    // Each character's "Under" glyph lands 8 pixels left, on the "Top" glyph of the character before. Top is
    // green, Under red.
    struct Case
    {
        int top;
        int under;
        bool greenOnTop;
    };
    // The cases show a bucket with a higher base order is drawn later and so ends on top, and
    // orders far outside the range clamp to the lowest or highest bucket. Within one bucket the
    // first A's Top and Under come before the second A's, so the second's red Under covers the
    // first's green Top.
    const std::vector<Case> cases = {
        {1, -1, true},       // Under's bucket first: every Under glyph lies beneath
        {-1, 1, false},      // Top's bucket first
        {0, 0, false},       // one bucket: queue order, character by character
        {-150, -200, false}, // both clamp into bucket 0
        {500, 130, false},   // both clamp into bucket 255
        {128, -128, true},   // 255 and 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.top) + " over " + std::to_string(c.under));
        auto font = Font("LayerSetSpacing Main 0; LayerSetColorMult Main (0 1 0 1); CreateLayerFrom Under Main;"
                         "LayerSetOffset Under (-8 0); LayerSetColorMult Under (1 0 0 1);"
                         "LayerSetBaseOrder Main " +
                         std::to_string(c.top) + "; LayerSetBaseOrder Under " + std::to_string(c.under) + ";");
        auto canvas = Canvas(32, 20);
        auto g = canvas->CreateGraphics();
        font->DrawString(g.get(), 8, 12, "AA", Kest::Color(255, 255, 255), Kest::Rect());
        // The first A is drawn at x 8 and the second at x 16 with spacing 0; the second's Under
        // glyph, moved 8 left, covers columns 8..15, which is the first's Top glyph. Pixel (10, 5)
        // lies in both, since glyph rows start at 12 - 8 = 4.
        const std::uint32_t pixel = canvas->GetBits()[5 * 32 + 10];
        EXPECT_PRED2(NearPixel, pixel, c.greenOnTop ? 0xFF00FF00u : 0xFFFF0000u);
    }
}

TEST_F(ImageFontTest, ColourMultipliedAddedAndClamped)
{
    struct Case
    {
        std::string layerColours;
        std::uint32_t pixel;
    };
    // Worked: 0.503 × 255 is about 128.3, giving green 0x80 where 0.5 gave 127 in the descriptor
    // test; adding 1 to green then clamps it at 0xFF. The probe at (3, 5) lies inside A, whose
    // rows start at 10 - 8 = 2.
    const std::vector<Case> cases = {
        {"LayerSetColorMult Main (1 0.503 0 1);", 0xFFFF8000u},
        {"LayerSetColorMult Main (1 0.503 0 1); LayerSetColorAdd Main (0 1 0 0);", 0xFFFFFF00u},
        {"LayerSetColorMult Main 0xFF0000FF;", 0xFF0000FFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layerColours);
        auto font = Font(c.layerColours);
        auto canvas = Canvas(16, 16);
        auto g = canvas->CreateGraphics();
        // A distinctive colour set beforehand shows that drawing puts the context's colour back.
        g->SetColor(Kest::Color(1, 2, 3, 4));
        font->DrawString(g.get(), 0, 10, "A", Kest::Color(255, 255, 255, 255), Kest::Rect());
        EXPECT_PRED2(NearPixel, canvas->GetBits()[5 * 16 + 3], c.pixel);
        // The context's colour and tint flag come back.
        EXPECT_EQ(g->GetColor(), Kest::Color(1, 2, 3, 4));
        EXPECT_FALSE(g->GetTintImages());
    }
}

TEST_F(ImageFontTest, LayersSelectedByPointRangeAndTags)
{
    // Worked selection at the default 20 points: Main's range 10..20 holds 20, Bold lacks its tag,
    // and Any's range from 12 holds 20 with no thin tag set, giving "MA". The checks at 9, 21 and
    // 1000 show ranges are inclusive and that -1 leaves Any without an upper limit.
    auto font = Font("LayerPointRange Main 10 20; CreateLayer Bold; LayerRequireTags Bold ('bold');"
                     "CreateLayer Any; LayerPointRange Any 12 -1; LayerExcludeTags Any ('thin');");
    const auto active = [&]
    {
        // Active layers are rebuilt on demand, so each query ensures them after the latest change;
        // letters come in descriptor order.
        font->EnsureActiveLayers();
        std::string names;
        for (const Kest::ActiveFontLayer& layer : font->GetActiveLayers())
            names += layer.mBaseLayer == font->GetData().FindLayer("Main")   ? "M"
                     : layer.mBaseLayer == font->GetData().FindLayer("Bold") ? "B"
                                                                             : "A";
        return names;
    };
    EXPECT_EQ(active(), "MA");
    font->SetPointSize(10);
    EXPECT_EQ(active(), "M");
    font->SetPointSize(21);
    EXPECT_EQ(active(), "A");
    font->SetPointSize(9);
    EXPECT_EQ(active(), "");
    font->SetPointSize(1000);
    EXPECT_EQ(active(), "A");

    font->SetPointSize(20);
    // Tags compare without regard to case: adding "BOLD" after "bold" returns false, and removing
    // "BoLd" removes it. Adding Thin drops Any, which excludes that tag.
    EXPECT_TRUE(font->AddTag("bold"));
    EXPECT_FALSE(font->AddTag("BOLD"));
    EXPECT_TRUE(font->HasTag("Bold"));
    EXPECT_EQ(active(), "MBA");
    EXPECT_TRUE(font->AddTag("Thin"));
    EXPECT_EQ(active(), "MB");
    EXPECT_TRUE(font->RemoveTag("BoLd"));
    EXPECT_FALSE(font->RemoveTag("bold"));
    EXPECT_EQ(active(), "M");
}

TEST_F(ImageFontTest, MetricsTakeMaximaAndFirstThenMinOrMax)
{
    auto font = Font("LayerSetAscentPadding Main 3; LayerSetLineSpacingOffset Main -2;"
                     "CreateLayer Second; LayerSetAscent Second 12; LayerSetHeight Second 5;"
                     "LayerSetAscentPadding Second 4; LayerSetLineSpacingOffset Second -1;"
                     "CreateLayer Third; LayerSetAscentPadding Third 1; LayerSetLineSpacingOffset Third -5;");
    // Ascent and height are the largest over the layers: Second's ascent 12 over Main's 8, and
    // Main's height 10 over Second's 5. Padding takes Main's 3, then min with 4 and 1 gives 1;
    // offsets -2, -1 and -5 give -1.
    EXPECT_EQ(font->GetAscent(), 12);
    EXPECT_EQ(font->GetHeight(), 10);
    // The first layer's value, then the smallest padding and the largest line spacing offset.
    EXPECT_EQ(font->GetAscentPadding(), 1);
    EXPECT_EQ(font->GetLineSpacingOffset(), -1);
}

// The pixels "AB" draws at point size 15 (a scaled strip) or 20 (the layer's image), white on a clear canvas.
std::vector<std::uint32_t> DrawnPixels(Kest::ImageFont& font)
{
    auto canvas = std::make_unique<Kest::MemoryImage>(nullptr);
    canvas->Create(48, 20);
    canvas->Clear();
    font.DrawString(canvas->CreateGraphics().get(), 1, 12, "AB", Kest::Color(255, 255, 255), Kest::Rect());
    const std::uint32_t* bits = canvas->GetBits();
    return {bits, bits + 48 * 20};
}

// Glyph pixels that differ from column to column and row to row, so a wrong strip or rectangle shows.
void PatternGlyphs(Kest::MemoryImage& glyphs)
{
    // Red holds 4x, green 16y and blue x XOR y, each within a byte for the 64 x 16 picture (at
    // most 252 and 240), so no two pixels match and a wrong source rectangle changes the drawn
    // pixels.
    for (int y = 0; y < glyphs.GetHeight(); ++y)
        for (int x = 0; x < glyphs.GetWidth(); ++x)
            glyphs.GetBits()[y * glyphs.GetWidth() + x] = 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
                                                          static_cast<std::uint32_t>(y * 16) << 8 |
                                                          static_cast<std::uint32_t>(x ^ y);
    glyphs.OnPixelsChanged();
}

TEST_F(ImageFontTest, CopiesShareBuiltLayersAndDrawAlike)
{
    // The fixture's picture is patterned in place before any font loads it.
    PatternGlyphs(*host.images["glyphs.png"]);

    for (const int pointSize : {15, 20})
    {
        SCOPED_TRACE(pointSize);
        auto font = Font();
        font->SetPointSize(pointSize);
        // Active layers are built before duplicating so the copy can share them.
        font->EnsureActiveLayers();
        const std::vector<std::uint32_t> alone = DrawnPixels(*font);

        auto copy = font->Duplicate();
        // Duplicate returns the base font type; the object behind it is an ImageFont.
        auto& imageCopy = static_cast<Kest::ImageFont&>(*copy);
        EXPECT_EQ(&imageCopy.GetData(), &font->GetData());
        ASSERT_EQ(imageCopy.GetActiveLayers().size(), 1U);
        const Kest::ActiveFontLayer& mine = font->GetActiveLayers()[0];
        const Kest::ActiveFontLayer& theirs = imageCopy.GetActiveLayers()[0];
        // One strip and one rectangle table for both, or none for an unscaled layer.
        EXPECT_EQ(theirs.mImage, mine.mImage);
        EXPECT_EQ(theirs.mOwnedStrip, mine.mOwnedStrip);
        EXPECT_EQ(theirs.mRects, mine.mRects);
        // At 15 points the layer draws from a scaled strip with its own rectangle table; at 20 it
        // draws from the layer's picture and both pointers are null.
        EXPECT_EQ(mine.mOwnedStrip != nullptr, pointSize == 15);
        EXPECT_EQ(mine.mRects != nullptr, pointSize == 15);
        EXPECT_EQ(imageCopy.GetHeight(), font->GetHeight());
        EXPECT_EQ(copy->StringWidth("AB"), font->StringWidth("AB"));
        EXPECT_EQ(DrawnPixels(imageCopy), alone);
        EXPECT_EQ(DrawnPixels(*font), alone);

        // The copy outlives its original: the shared strip goes with the last font holding it.
        font.reset();
        EXPECT_EQ(DrawnPixels(imageCopy), alone);
    }
}

TEST_F(ImageFontTest, ChangesOfACopyStayInTheCopy)
{
    struct Change
    {
        const char* name;
        void (*apply)(Kest::ImageFont&);
    };
    // Each change makes the copy draw differently: a new point size or scale rescales the glyphs,
    // the bold tag adds a layer offset 4 to the right, and dropping thin removes the layer offset
    // 4 down.
    const Change changes[] = {
        {"point size", [](Kest::ImageFont& font) { font.SetPointSize(30); }},
        {"scale", [](Kest::ImageFont& font) { font.SetScale(2.0); }},
        {"tag", [](Kest::ImageFont& font) { font.AddTag("bold"); }},
        {"tag removed", [](Kest::ImageFont& font) { font.RemoveTag("thin"); }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        // Patterned again each round; writing the same pattern into the same picture yields the
        // same pixels.
        PatternGlyphs(*host.images["glyphs.png"]);
        auto font = Font("CreateLayerFrom Bold Main; LayerRequireTags Bold ('bold'); LayerSetOffset Bold (4 0);"
                         "CreateLayerFrom Thin Main; LayerRequireTags Thin ('thin'); LayerSetOffset Thin (0 4);");
        font->AddTag("thin");
        font->SetPointSize(15);
        font->EnsureActiveLayers();
        const int width = font->StringWidth("AB");
        const int height = font->GetHeight();
        const std::vector<std::uint32_t> before = DrawnPixels(*font);
        // Copied by value so the original's strip and table pointers can be compared after the
        // copy changes.
        const std::vector<Kest::ActiveFontLayer> layers = font->GetActiveLayers();

        auto copy = font->Duplicate();
        auto& imageCopy = static_cast<Kest::ImageFont&>(*copy);
        change.apply(imageCopy);
        imageCopy.EnsureActiveLayers();
        EXPECT_NE(DrawnPixels(imageCopy), before);

        // The original keeps its settings, its layers (the very same strips) and its drawing.
        EXPECT_EQ(font->GetPointSize(), 15);
        EXPECT_TRUE(font->HasTag("thin"));
        EXPECT_FALSE(font->HasTag("bold"));
        ASSERT_EQ(font->GetActiveLayers().size(), layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i)
        {
            EXPECT_EQ(font->GetActiveLayers()[i].mBaseLayer, layers[i].mBaseLayer);
            EXPECT_EQ(font->GetActiveLayers()[i].mOwnedStrip, layers[i].mOwnedStrip);
            EXPECT_EQ(font->GetActiveLayers()[i].mRects, layers[i].mRects);
        }
        EXPECT_EQ(font->StringWidth("AB"), width);
        EXPECT_EQ(font->GetHeight(), height);
        EXPECT_EQ(DrawnPixels(*font), before);

        // And a copy of the changed copy draws as it does.
        auto second = imageCopy.Duplicate();
        EXPECT_EQ(DrawnPixels(static_cast<Kest::ImageFont&>(*second)), DrawnPixels(imageCopy));
    }
}

TEST(ImageFontFromSystemFont, MeasuresAndPlacesByteCodesLikeTheSystemFont)
{
    // Depends on that font file existing on the machine; HasFace stops the test early when it
    // cannot be read.
    auto sysFont = Kest::SysFont::FromFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10);
    ASSERT_TRUE(sysFont->HasFace());
    auto font = sysFont->CreateImageFont();
    const int w = sysFont->CharWidth(u'W');
    EXPECT_EQ(font->StringWidth("W"), w);
    EXPECT_EQ(font->GetAscent(), sysFont->GetAscent());
    EXPECT_EQ(font->GetHeight(), sysFont->GetHeight());
    const Kest::FontLayer& layer = *font->GetData().GetLayers().front();
    // Glyphs sit in cells twice W's width, placed by byte code, each shifted left by a quarter
    // cell: with w = 6, code 65 lies at x 780 with offset -3.
    EXPECT_EQ(layer.mGlyphs[200].mImageRect.mX, 200 * 2 * w);
    EXPECT_EQ(layer.mGlyphs[65].mImageRect.mX, 65 * 2 * w);
    EXPECT_EQ(layer.mGlyphs[65].mOffsetX, -(2 * w / 4));
}

} // namespace
