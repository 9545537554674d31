#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/sys_font.hpp"
#include "platform/text_renderer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Pinned numbers are DejaVu Sans at 10 points (13 pixels), loaded from its file; see the text renderer's
// tests for where they come from.

namespace
{

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::unique_ptr<Kest::SysFont> DejaVu(int points = 10, bool bold = false, bool italic = false, bool underline = false)
{
    auto font = Kest::SysFont::FromFontFile(kDejaVuSans, points, bold, italic, underline);
    EXPECT_TRUE(font->HasFace());
    return font;
}

// A memory image of one colour, registered with no application.
std::unique_ptr<Kest::MemoryImage> Canvas(int width, int height, std::uint32_t fill)
{
    auto image = std::make_unique<Kest::MemoryImage>(nullptr);
    image->Create(width, height);
    std::uint32_t* bits = image->GetBits();
    std::fill_n(bits, static_cast<std::size_t>(width) * height, fill);
    image->OnPixelsChanged();
    return image;
}

std::uint32_t Pixel(Kest::MemoryImage& image, int x, int y)
{
    return image.GetBits()[static_cast<std::size_t>(y) * image.GetWidth() + x];
}

int Alpha(std::uint32_t p)
{
    return static_cast<int>(p >> 24);
}
int Red(std::uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
int Green(std::uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
int Blue(std::uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}

// Box of the pixels that differ from fill: left, top, right and bottom (exclusive); all 0 when none do.
std::array<int, 4> ChangedBox(Kest::MemoryImage& image, std::uint32_t fill)
{
    std::array<int, 4> box{image.GetWidth(), image.GetHeight(), 0, 0};
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (Pixel(image, x, y) != fill)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    return box[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : box;
}

void Draw(Kest::SysFont& font, Kest::Graphics& g, int x, int y, const std::string& text, const Kest::Color& color)
{
    font.DrawString(&g, x, y, text, color, g.GetClipRect());
}

} // namespace

TEST(SysFont, MetricsAreTheFacesWindowsMetrics)
{
    auto font = DejaVu();
    EXPECT_EQ(font->GetAscent(), 12);
    EXPECT_EQ(font->GetHeight(), 15);
    EXPECT_EQ(font->GetDescent(), 3);
    EXPECT_EQ(font->GetAscentPadding(), 0);
    EXPECT_EQ(font->GetLineSpacingOffset(), 0);
    EXPECT_EQ(font->GetLineSpacing(), 15);
    // 10 points at 96 pixels per inch is a character height of 13 pixels.
    EXPECT_EQ(font->GetFace()->GetMetrics().emPixels, 13);
}

TEST(SysFont, PinnedWidths)
{
    auto font = DejaVu();
    struct Case
    {
        std::string text;
        int width;
    };
    const Case cases[] = {
        {"Hello, World!", 79},
        {"AV", 17},
        {"", 0},
        {"W", 11},
        // The widest line of a text with breaks (CR, LF or CR LF).
        {"Hello\r\nHello, World!", 79},
        {"Hello, World!\nAV", 79},
        {"AV\rAV\r\n", 17},
        {"\n", 0},
        {"\r\n\r\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(font->StringWidth(c.text), c.width);
    }
    EXPECT_EQ(font->CharWidth(u'W'), 11);
    EXPECT_EQ(font->CharWidth(static_cast<char16_t>(0x0157)), 11); // only the low byte 0x57 counts
    EXPECT_EQ(font->CharWidthAfter(u'V', u'A'), font->CharWidth(u'V'));
}

TEST(SysFont, BytesAreWindows1252)
{
    auto font = DejaVu();
    Platform::TextFaceRequest request;
    request.pointSize = 10;
    auto face = Platform::TextFace::OpenFile(kDejaVuSans, request);
    ASSERT_NE(face, nullptr);
    const std::pair<std::string, std::u16string> cases[] = {
        {"\x80", u"\u20AC"},       // euro sign
        {"\x99", u"\u2122"},       // trade mark
        {"\x85", u"\u2026"},       // ellipsis
        {"caf\xE9", u"caf\u00E9"}, // Latin-1 half
        {"\xC6\xD8\xFF", u"\u00C6\u00D8\u00FF"},
    };
    for (const auto& [bytes, wide] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(font->StringWidth(bytes), face->TextWidth(std::u16string_view(wide)));
        EXPECT_GT(font->StringWidth(bytes), 0);
    }
}

TEST(SysFont, FacesResolveByName)
{
    // Neither face is installed; each resolves to some installed face at the asked size.
    Kest::SysFont overlay("Tahoma", 8);
    ASSERT_TRUE(overlay.HasFace());
    EXPECT_EQ(overlay.GetFace()->GetMetrics().emPixels, 11);
    EXPECT_TRUE(std::filesystem::is_regular_file(overlay.GetFace()->GetInfo().path));
    EXPECT_GT(overlay.GetHeight(), overlay.GetAscent());
    EXPECT_GT(overlay.StringWidth("FPS: 60"), 0);

    Kest::SysFont widget(nullptr, "Arial Unicode MS", 10, Kest::SysFont::kDefaultCharset, true, false, false);
    ASSERT_TRUE(widget.HasFace());
    EXPECT_EQ(widget.GetFace()->GetMetrics().emPixels, 13);
    EXPECT_EQ(widget.GetApp(), nullptr);
}

TEST(SysFont, FontWithoutFaceIsInert)
{
    auto font = Kest::SysFont::FromFontFile("no/such/font.ttf", 10);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->HasFace());
    EXPECT_EQ(font->GetAscent(), 0);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->StringWidth("text"), 0);
    auto image = Canvas(20, 20, 0);
    Kest::Graphics g(image.get());
    Draw(*font, g, 0, 10, "text", Kest::Color(255, 0, 0));
    EXPECT_EQ(ChangedBox(*image, 0)[2], 0);
    auto copy = font->Duplicate();
    EXPECT_EQ(copy->StringWidth("text"), 0);
    const Kest::SysFont::ByteStrip strip = font->RenderByteStrip();
    EXPECT_EQ(strip.image->GetWidth(), 0);
}

TEST(SysFont, DuplicatesAreIndependent)
{
    auto original = DejaVu(10, false, false, true);
    std::unique_ptr<Kest::Font> copy = original->Duplicate();
    EXPECT_EQ(copy->GetAscent(), original->GetAscent());
    EXPECT_EQ(copy->GetHeight(), original->GetHeight());
    EXPECT_EQ(copy->StringWidth("Hello, World!"), 79);

    // Deleting the copy leaves the first usable, and the other way round.
    auto second = original->Duplicate();
    second.reset();
    EXPECT_EQ(original->StringWidth("Hello, World!"), 79);
    auto image = Canvas(100, 20, 0);
    Kest::Graphics g(image.get());
    original.reset();
    copy->DrawString(&g, 0, 14, "Hi", Kest::Color(0, 0, 0), g.GetClipRect());
    EXPECT_NE(ChangedBox(*image, 0)[2], 0);
}

TEST(SysFont, DrawsInkOnTransparentPixels)
{
    auto font = DejaVu();
    auto image = Canvas(60, 30, 0);
    Kest::Graphics g(image.get());
    Draw(*font, g, 4, 16, "H", Kest::Color(255, 0, 0));
    // "H" stands on baseline 16 with its cap height above it, inside its advance from x = 4.
    const auto box = ChangedBox(*image, 0);
    EXPECT_EQ(box[3], 16);
    EXPECT_GE(box[1], 16 - font->GetAscent());
    EXPECT_GE(box[0], 4);
    EXPECT_LE(box[2], 4 + font->StringWidth("H"));
    // Fully inked pixels become opaque red (the blend's 256ths leave 254 of 255 over nothing), pixels
    // between the glyph's stems stay untouched.
    int opaqueRed = 0;
    for (int x = box[0]; x < box[2]; ++x)
    {
        const std::uint32_t p = Pixel(*image, x, 12);
        opaqueRed += Alpha(p) == 255 && Red(p) >= 254 && Green(p) == 0 && Blue(p) == 0;
    }
    EXPECT_GE(opaqueRed, 2);
    EXPECT_EQ(Pixel(*image, (box[0] + box[2]) / 2, box[1]), 0u);

    // A round letter has edge pixels: their alpha follows the ink and their colour leans to red.
    auto round = Canvas(30, 30, 0);
    Kest::Graphics roundG(round.get());
    Draw(*font, roundG, 4, 16, "o", Kest::Color(255, 0, 0));
    int partial = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const std::uint32_t p = Pixel(*round, x, y);
            if (Alpha(p) > 0 && Alpha(p) < 255)
            {
                ++partial;
                EXPECT_EQ(Green(p), 0);
                EXPECT_EQ(Blue(p), 0);
                EXPECT_GT(Red(p), 0);
            }
        }
    EXPECT_GT(partial, 0);
}

TEST(SysFont, EdgePixelsBlendWithAnOpaqueBackground)
{
    auto font = DejaVu();
    auto image = Canvas(30, 30, 0xFFFFFFFFu);
    Kest::Graphics g(image.get());
    Draw(*font, g, 4, 16, "o", Kest::Color(255, 0, 0));
    int partial = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const std::uint32_t p = Pixel(*image, x, y);
            EXPECT_EQ(Alpha(p), 255);
            EXPECT_EQ(Red(p), 255);
            EXPECT_EQ(Green(p), Blue(p));
            partial += Green(p) > 0 && Green(p) < 255;
        }
    EXPECT_GT(partial, 0);
    EXPECT_EQ(Pixel(*image, 0, 0), 0xFFFFFFFFu);
}

TEST(SysFont, TranslationAndClipApply)
{
    auto font = DejaVu();
    const std::string text = "Hello, World!";
    const int width = font->StringWidth(text);

    auto plain = Canvas(120, 40, 0);
    Kest::Graphics g(plain.get());
    Draw(*font, g, 10, 20, text, Kest::Color(0, 0, 255));
    const auto plainBox = ChangedBox(*plain, 0);
    ASSERT_NE(plainBox[2], 0);
    EXPECT_GE(plainBox[0], 10);
    EXPECT_LE(plainBox[2], 10 + width);
    EXPECT_GE(plainBox[1], 20 - font->GetAscent());
    EXPECT_LE(plainBox[3], 20 - font->GetAscent() + font->GetHeight());

    // The same text through a translated context lands shifted by the translation (truncated).
    auto moved = Canvas(120, 40, 0);
    Kest::Graphics movedG(moved.get());
    movedG.TranslateFloat(7.9f, 3.2f);
    Draw(*font, movedG, 10, 20, text, Kest::Color(0, 0, 255));
    const auto movedBox = ChangedBox(*moved, 0);
    EXPECT_EQ(movedBox[0], plainBox[0] + 7);
    EXPECT_EQ(movedBox[1], plainBox[1] + 3);
    for (int y = plainBox[1]; y < plainBox[3]; ++y)
        for (int x = plainBox[0]; x < plainBox[2]; ++x)
            ASSERT_EQ(Pixel(*plain, x, y), Pixel(*moved, x + 7, y + 3)) << x << "," << y;

    // A clip keeps every pixel outside it untouched.
    auto clipped = Canvas(120, 40, 0);
    Kest::Graphics clippedG(clipped.get());
    clippedG.SetClipRect(20, 12, 30, 5);
    Draw(*font, clippedG, 10, 20, text, Kest::Color(0, 0, 255));
    const auto clippedBox = ChangedBox(*clipped, 0);
    ASSERT_NE(clippedBox[2], 0);
    EXPECT_GE(clippedBox[0], 20);
    EXPECT_GE(clippedBox[1], 12);
    EXPECT_LE(clippedBox[2], 50);
    EXPECT_LE(clippedBox[3], 17);
    for (int y = 12; y < 17; ++y)
        for (int x = 20; x < 50; ++x)
            ASSERT_EQ(Pixel(*clipped, x, y), Pixel(*plain, x, y)) << x << "," << y;

    // Text off the image, or clipped away entirely, draws nothing.
    auto untouched = Canvas(40, 40, 0);
    Kest::Graphics offG(untouched.get());
    Draw(*font, offG, -500, 20, text, Kest::Color(0, 0, 255));
    Draw(*font, offG, 10, 500, text, Kest::Color(0, 0, 255));
    offG.SetClipRect(0, 0, 0, 0);
    Draw(*font, offG, 10, 20, text, Kest::Color(0, 0, 255));
    EXPECT_EQ(ChangedBox(*untouched, 0)[2], 0);
}

TEST(SysFont, NothingIsDrawnWithoutADestination)
{
    auto font = DejaVu();
    Kest::Graphics measuring; // the empty image
    Draw(*font, measuring, 0, 10, "text", Kest::Color(255, 0, 0));
    font->DrawString(nullptr, 0, 10, "text", Kest::Color(255, 0, 0), Kest::Rect(0, 0, 10, 10));
    // A destination that is not a memory image (a display surface) is not drawn on yet.
    Kest::Image plainImage;
    Kest::Graphics onPlain(&plainImage);
    Draw(*font, onPlain, 0, 10, "text", Kest::Color(255, 0, 0));
}

TEST(SysFont, LineBreaksAreDrawnInOneLineWithinTheMeasuredBox)
{
    auto font = DejaVu();
    auto image = Canvas(200, 40, 0);
    Kest::Graphics g(image.get());
    Draw(*font, g, 0, 20, "AV\nHello, World!", Kest::Color(0, 0, 0));
    const auto box = ChangedBox(*image, 0);
    EXPECT_LE(box[2], font->StringWidth("AV\nHello, World!"));
    EXPECT_LE(box[3], 20 - font->GetAscent() + font->GetHeight());
}

TEST(SysFont, TintAndAdditiveModeFollowTheContext)
{
    auto font = DejaVu();
    // With tinting on, the context's colour modulates the text as it does images: half alpha here.
    auto tinted = Canvas(30, 30, 0xFFFFFFFFu);
    Kest::Graphics g(tinted.get());
    g.SetTintImages(true);
    g.SetColor(Kest::Color(255, 255, 255, 128));
    Draw(*font, g, 4, 16, "H", Kest::Color(255, 0, 0));
    bool sawHalf = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const std::uint32_t p = Pixel(*tinted, x, y);
            EXPECT_GE(Red(p), 254);
            EXPECT_GE(Green(p), 126); // never below half way to red
            sawHalf = sawHalf || Green(p) <= 129;
        }
    EXPECT_TRUE(sawHalf);

    // Additive mode adds the colour to what is there.
    auto added = Canvas(30, 30, 0xFF404040u);
    Kest::Graphics addG(added.get());
    addG.SetDrawMode(1);
    Draw(*font, addG, 4, 16, "H", Kest::Color(100, 0, 0));
    int brightened = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const std::uint32_t p = Pixel(*added, x, y);
            EXPECT_EQ(Alpha(p), 255);
            EXPECT_EQ(Green(p), 0x40);
            EXPECT_EQ(Blue(p), 0x40);
            EXPECT_GE(Red(p), 0x40);
            EXPECT_LE(Red(p), 0x40 + 100);
            brightened += Red(p) >= 0x40 + 98;
        }
    EXPECT_GT(brightened, 4);
}

TEST(SysFont, RedrawingReusesRasterisedGlyphsAndMarksTheImageChanged)
{
    auto font = DejaVu();
    auto image = Canvas(120, 30, 0);
    Kest::Graphics g(image.get());
    const int changesBefore = image->GetChangeCount();
    Draw(*font, g, 0, 16, "Hello, World!", Kest::Color(0, 0, 0));
    EXPECT_GT(image->GetChangeCount(), changesBefore);
    const std::size_t rasterised = font->GetFace()->GetRasterizedGlyphCount();
    for (int frame = 0; frame < 5; ++frame)
        Draw(*font, g, 0, 16, "Hello, World!", Kest::Color(0, 0, 0));
    EXPECT_EQ(font->GetFace()->GetRasterizedGlyphCount(), rasterised);
    // A duplicate shares what is already rasterised.
    auto copy = font->Duplicate();
    copy->DrawString(&g, 0, 16, "World", Kest::Color(0, 0, 0), g.GetClipRect());
    EXPECT_EQ(font->GetFace()->GetRasterizedGlyphCount(), rasterised);
}

TEST(SysFont, ByteStripHoldsEveryCodeInItsCell)
{
    auto font = DejaVu();
    const Kest::SysFont::ByteStrip strip = font->RenderByteStrip();
    const int w = font->CharWidth(u'W');
    const int h = font->GetHeight();
    ASSERT_NE(strip.image, nullptr);
    EXPECT_EQ(strip.cellWidth, 2 * w);
    EXPECT_EQ(strip.glyphOffsetX, 2 * w / 4);
    EXPECT_EQ(strip.glyphOffsetY, h / 2);
    EXPECT_EQ(strip.image->GetWidth(), 257 * 2 * w);
    EXPECT_EQ(strip.image->GetHeight(), 2 * h);
    EXPECT_EQ(strip.advances['W'], w);
    EXPECT_EQ(strip.advances[0xE9], font->CharWidth(0xE9));

    // Every pixel is white; the ink is in the alpha.
    const int stripWidth = strip.image->GetWidth();
    const std::uint32_t* bits = strip.image->GetBits();
    for (int i = 0; i < stripWidth * strip.image->GetHeight(); ++i)
        ASSERT_EQ(bits[i] & 0xFFFFFFu, 0xFFFFFFu) << i;

    // Codes below and above 128 alike: the ink of each lies in its own cell, and drawing the cell from
    // (pen - offset) reproduces the font's own rendering of the character.
    for (int code : {0x41, 0x67, 0x80, 0xC9, 0xE9, 0xFF})
    {
        SCOPED_TRACE(code);
        int inked = 0;
        for (int y = 0; y < strip.image->GetHeight(); ++y)
            for (int x = 0; x < stripWidth; ++x)
            {
                const bool inCell = x >= code * strip.cellWidth && x < (code + 1) * strip.cellWidth;
                if (inCell && (bits[static_cast<std::size_t>(y) * stripWidth + x] >> 24) != 0)
                    ++inked;
            }
        EXPECT_GT(inked, 0);

        auto direct = Canvas(40, 40, 0);
        Kest::Graphics g(direct.get());
        const std::string text(1, static_cast<char>(code));
        Draw(*font, g, 10, 25, text, Kest::Color(255, 255, 255));
        // Within the box the font draws in (its advance by its height), each pixel is the cell's pixel
        // when the cell is drawn at (10 - offsetX, 25 - ascent - offsetY).
        for (int y = 25 - font->GetAscent(); y < 25 - font->GetAscent() + h; ++y)
            for (int x = 10; x < 10 + strip.advances[static_cast<std::size_t>(code)]; ++x)
            {
                const int sx = x - (10 - strip.glyphOffsetX) + code * strip.cellWidth;
                const int sy = y - (25 - font->GetAscent() - strip.glyphOffsetY);
                const bool inside = sx >= code * strip.cellWidth && sx < (code + 1) * strip.cellWidth && sy >= 0 &&
                                    sy < strip.image->GetHeight();
                const int stripAlpha =
                    inside ? static_cast<int>(bits[static_cast<std::size_t>(sy) * stripWidth + sx] >> 24) : 0;
                ASSERT_EQ(Alpha(Pixel(*direct, x, y)), stripAlpha) << x << "," << y;
            }
    }
}

// Text on an opaque memory image is drawn glyph by glyph from the face's cache where no two glyphs ink one
// pixel. Each case must give the pixels of the line's combined coverage (a face of its own renders the
// measured box, which is cut to the clip and blitted whole): plain and kerned text, glyphs that overlap
// (bold italic), an underline, and boxes cut by the clip and by the image's edges.
TEST(SysFont, TextOnAnOpaqueImageMatchesTheLinesCombinedCoverage)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool bold, italic, underline;
        int x, y;
        Kest::Rect clip;
    };
    const Kest::Rect everything(0, 0, 160, 40);
    const Case cases[] = {
        {"plain", "The quick brown fox jumps over", false, false, false, 3, 20, everything},
        {"kerned pairs", "AVAWAY To Ty LT", false, false, false, 5, 18, everything},
        {"overlapping glyphs", "ffjjfy/AV//", true, true, false, 4, 22, everything},
        {"underlined", "under line", false, false, true, 6, 20, everything},
        {"clip through glyphs", "Hello, World!", false, false, false, 2, 20, Kest::Rect(13, 11, 37, 6)},
        {"past the left and top edges", "jumps Wg", false, true, false, -7, 4, everything},
        {"past the right and bottom edges", "Wide text past the edge", true, false, false, 95, 37, everything},
    };
    const Kest::Color ink(40, 200, 120);
    const std::uint32_t rgb = 0x28C878u;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto font = DejaVu(11, c.bold, c.italic, c.underline);
        std::vector<std::uint32_t> background(160 * 40);
        for (std::size_t i = 0; i < background.size(); ++i)
            background[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 7 & 0xFFFFFFu);
        auto drawn = std::make_unique<Kest::MemoryImage>(nullptr);
        drawn->SetBits(background.data(), 160, 40, true);
        auto expected = std::make_unique<Kest::MemoryImage>(nullptr);
        expected->SetBits(background.data(), 160, 40, true);

        Kest::Graphics g(drawn.get());
        g.SetClipRect(c.clip.mX, c.clip.mY, c.clip.mWidth, c.clip.mHeight);
        Draw(*font, g, c.x, c.y, c.text, ink);

        Platform::TextFaceRequest request;
        request.pointSize = 11;
        request.bold = c.bold;
        request.italic = c.italic;
        request.underline = c.underline;
        auto face = Platform::TextFace::OpenFile(kDejaVuSans, request);
        ASSERT_TRUE(face);
        const int width = font->StringWidth(c.text);
        const int height = font->GetHeight();
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
        face->RenderCoverage(std::string_view(c.text), 0, font->GetAscent(),
                             Platform::CoverageBuffer{coverage.data(), width, height, width});
        const int left = c.x, top = c.y - font->GetAscent();
        const Kest::Rect box = Kest::Rect(left, top, width, height).Intersection(c.clip);
        if (box.mWidth > 0 && box.mHeight > 0)
        {
            ASSERT_TRUE(expected->BlitCoverage(
                coverage.data() + static_cast<std::size_t>(box.mY - top) * width + (box.mX - left), width, box.mX,
                box.mY, box.mWidth, box.mHeight, rgb, Kest::Color(255, 255, 255, 255), 0));
        }
        int changed = 0;
        for (int i = 0; i < 160 * 40; ++i)
        {
            ASSERT_EQ(drawn->GetBits()[i], expected->GetBits()[i]) << "pixel " << i % 160 << "," << i / 160;
            changed += drawn->GetBits()[i] != background[static_cast<std::size_t>(i)];
        }
        EXPECT_GT(changed, 0);
    }
}

// A scaled context draws the text as it draws an image of it: the measured box in the text's colour with
// the ink as alpha, scaled about the scale origin, then translated and clipped, on any background.
TEST(SysFont, ScaledContextDrawsTheTextAsAScaledImage)
{
    struct Case
    {
        const char* name;
        float sx, sy, ox, oy;
        int tx, ty;
        std::uint32_t background;
        Kest::Rect clip;
    };
    const Kest::Rect everything(0, 0, 200, 80);
    const Case cases[] = {
        {"twice on transparent", 2.0f, 2.0f, 0.0f, 0.0f, 0, 0, 0u, everything},
        {"twice on opaque", 2.0f, 2.0f, 0.0f, 0.0f, 0, 0, 0xFF203040u, everything},
        {"half about a point", 0.5f, 0.5f, 40.0f, 20.0f, 0, 0, 0xFF203040u, everything},
        {"wide, translated and clipped", 3.0f, 1.5f, 10.0f, 5.0f, 4, 3, 0xFF000000u, Kest::Rect(30, 10, 90, 30)},
    };
    const std::string text = "Hello, World!";
    const Kest::Color ink(230, 40, 10);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto font = DejaVu();
        auto drawn = Canvas(200, 80, c.background);
        Kest::Graphics g(drawn.get());
        g.Translate(c.tx, c.ty);
        g.SetScale(c.sx, c.sy, c.ox, c.oy);
        g.SetClipRect(c.clip);
        Draw(*font, g, 6, 18, text, ink);

        // The text's own image: its colour with the unscaled ink as alpha.
        const int width = font->StringWidth(text);
        const int height = font->GetHeight();
        Platform::TextFaceRequest request;
        request.pointSize = 10;
        auto face = Platform::TextFace::OpenFile(kDejaVuSans, request);
        ASSERT_TRUE(face);
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height, 0);
        face->RenderCoverage(std::string_view(text), 0, font->GetAscent(),
                             Platform::CoverageBuffer{coverage.data(), width, height, width});
        auto image = Canvas(width, height, 0);
        for (std::size_t i = 0; i < coverage.size(); ++i)
            image->GetBits()[i] = coverage[i] != 0 ? static_cast<std::uint32_t>(coverage[i]) << 24 | 0xE6280Au : 0;
        image->OnPixelsChanged();
        auto expected = Canvas(200, 80, c.background);
        Kest::Graphics expectedG(expected.get());
        expectedG.Translate(c.tx, c.ty);
        expectedG.SetScale(c.sx, c.sy, c.ox, c.oy);
        expectedG.SetClipRect(c.clip);
        expectedG.DrawImage(image.get(), 6, 18 - font->GetAscent());

        int changed = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x)
            {
                ASSERT_EQ(Pixel(*drawn, x, y), Pixel(*expected, x, y)) << x << "," << y;
                changed += Pixel(*drawn, x, y) != c.background;
            }
        EXPECT_GT(changed, 0);
    }

    // Twice the scale covers about twice the unscaled text's box on each axis.
    auto font = DejaVu();
    auto plain = Canvas(200, 80, 0);
    Kest::Graphics plainG(plain.get());
    Draw(*font, plainG, 6, 18, text, ink);
    auto twice = Canvas(200, 80, 0);
    Kest::Graphics twiceG(twice.get());
    twiceG.SetScale(2.0f, 2.0f, 0.0f, 0.0f);
    Draw(*font, twiceG, 6, 18, text, ink);
    const auto a = ChangedBox(*plain, 0);
    const auto b = ChangedBox(*twice, 0);
    EXPECT_NEAR(b[2] - b[0], 2 * (a[2] - a[0]), 3);
    EXPECT_NEAR(b[3] - b[1], 2 * (a[3] - a[1]), 3);
    EXPECT_NEAR(b[0], 2 * a[0], 2);
}
