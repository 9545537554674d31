/*
 * Runs the fontgen tool (at the PW_FONTGEN path) through the shell, loads its output with
 * ImageFont over a DiskHost, and checks that the fonts the build generates under PW_CONTENT_DIR
 * load whole. The tool's paths are relative, so its output and its log fontgen.out land in each
 * test's own temporary working folder. The first test draws a string and checks that the white ink
 * spans the width the font measured for it.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "tests/support/disk_font_host.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

using TestSupport::DiskHost;

// A system font path: the test that needs it is skipped on a machine without it, while the failure
// test below uses it only as a valid first argument.
const std::string kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

int RunFontgen(const std::string& arguments)
{
    // The tool's output and errors go to fontgen.out, which the first test prints when a run
    // fails; a nonzero std::system result counts as failure.
    return std::system((std::string(PW_FONTGEN) + " " + arguments + " > fontgen.out 2>&1").c_str());
}

TEST(Fontgen, GeneratedFontLoadsAndDrawsItsMeasuredWidth)
{
    if (!std::filesystem::exists(kFace))
        GTEST_SKIP() << "no DejaVu Sans Bold on this machine";
    std::filesystem::create_directories("content/font");
    // Arguments are the face, the pixel size 18, the output description file and the bold style;
    // the picture is expected beside the description under the same stem.
    ASSERT_EQ(RunFontgen(kFace + " 18 content/font/Test18Bold.txt bold"), 0) << TestSupport::ReadFile("fontgen.out");
    ASSERT_TRUE(TestSupport::FileExists("content/font/Test18Bold.png"));

    DiskHost host;
    Kest::ImageFont font(&host, "content/font/Test18Bold.txt");
    EXPECT_TRUE(font.GetData().IsLoaded());
    EXPECT_TRUE(host.reports.empty()) << testing::PrintToString(host.reports);
    // Three layers: the face, its outline and its shadow.
    ASSERT_EQ(font.GetActiveLayers().size(), 3U);
    EXPECT_GT(font.GetAscent(), 10);
    EXPECT_GT(font.GetHeight(), font.GetAscent());

    // Covers quotes, a backslash, a percent sign, a hash, a semicolon and the two-byte UTF-8
    // sequence C3 A9 at the end.
    const std::string text = "Score: 100% \"ok\", it's \\ #1; caf\xC3\xA9";
    const int measured = font.StringWidth(text);
    EXPECT_GT(measured, 200);

    // The face layer draws white, the outline and shadow black: the white ink spans the measured width.
    Kest::MemoryImage canvas(nullptr);
    // The 60-pixel margin leaves 20 pixels before the text, where it is drawn, and 40 after it for
    // outline and shadow spill.
    canvas.Create(measured + 60, 60);
    canvas.Clear();
    auto g = canvas.CreateGraphics();
    int drawn = -1;
    std::vector<Kest::Rect> rects;
    font.DrawStringLayered(g.get(), 20, 40, text, Kest::Color(255, 255, 255), Kest::Rect(), &rects, &drawn);
    EXPECT_EQ(drawn, measured);
    int first = -1;
    int last = -1;
    const std::uint32_t* bits = canvas.GetBits();
    for (int x = 0; x < canvas.GetWidth(); ++x)
    {
        for (int y = 0; y < canvas.GetHeight(); ++y)
        {
            // White ink of the face layer (the outline and shadow are black).
            const std::uint32_t p = bits[static_cast<std::size_t>(y) * canvas.GetWidth() + x];
            // Only bright, mostly opaque pixels count: alpha above 128 and low byte above 128.
            // That rejects the black outline and shadow.
            if ((p >> 24) > 128 && (p & 0xFF) > 128)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        }
    }
    // The ink must start within 4 pixels of the pen at x 20 and end within 4 pixels of 20 +
    // measured, which allows for the glyphs' side bearings.
    EXPECT_GE(first, 20);
    EXPECT_LE(first, 24);
    EXPECT_LE(last, 20 + measured);
    EXPECT_GE(last, 20 + measured - 4);
}

// The fonts the build generates for the game load whole and cover the characters its texts need.
TEST(Fontgen, TheGameFontsLoadWithoutAnErrorLine)
{
    // The fonts are loaded from the built content folder, not generated by this test.
    for (const char* name : {"ComicSansMS18Bold", "ComicSansMS14", "Arial8", "Title30Bold", "Logo40Bold"})
    {
        SCOPED_TRACE(name);
        // The editor's small font is plain: the face alone.
        const std::size_t layers = std::string(name) == "Arial8" ? 1U : 3U;
        DiskHost host;
        Kest::ImageFont font(&host, std::string(PW_CONTENT_DIR) + "/font/" + name + ".txt");
        EXPECT_TRUE(font.GetData().IsLoaded());
        EXPECT_TRUE(host.reports.empty()) << testing::PrintToString(host.reports);
        ASSERT_EQ(font.GetActiveLayers().size(), layers);
        // Progress ("%"), the welcome text (","), scores ("-" and digits), and every printable character.
        for (char c = ' '; c <= '~'; ++c)
            EXPECT_GT(font.CharWidth(static_cast<unsigned char>(c)), 0) << "character " << c;
    }
}

TEST(Fontgen, BadArgumentsFail)
{
    // Three failing calls: no arguments at all, a face file that does not exist, and a size of
    // zero.
    EXPECT_NE(RunFontgen(""), 0);
    EXPECT_NE(RunFontgen("/no/such/font.ttf 18 out.txt"), 0);
    EXPECT_NE(RunFontgen(kFace + " 0 out.txt"), 0);
}

} // namespace
