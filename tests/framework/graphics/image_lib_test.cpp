/*
 * Tests ImageLib's loaders and writers. Pictures come from the ImageFixtures encoders, from
 * ImageLib's own writers or from fixture files in the source tree. They are written under relative
 * names, loaded through LoadImage or a per-format loader, and compared as 32-bit ARGB words with
 * ExpectPixels or SamePixels. ImageLibTest gives each test a fresh log, loads the JPEG 2000 codec
 * and resets three ImageLib globals afterwards. Tests read the log back to count ERROR and WARNING
 * lines, often only those written after an offset recorded before a load.
 */
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "framework/graphics/image_lib.hpp"
#include "platform/j2k.hpp"
#include "tests/framework/graphics/image_lib_fixtures.hpp"
#include "tests/support/pak_builder.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using ImageLib::Image;
using namespace ImageFixtures;
using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::TestDir;
using TestSupport::WriteFile;

using PixelFn = std::function<std::uint32_t(int x, int y)>;

// Reads a file from the source tree's image data folder. An empty result is a non-fatal failure
// but is still returned, so the test goes on and fails where it uses the bytes.
std::string Fixture(const std::string& name)
{
    const std::string bytes = ReadFile(std::string(PW_SOURCE_DIR) + "/tests/data/images/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

// Packs the channels as alpha, red, green, blue from the top byte down: Argb(255, 1, 2, 3) is
// 0xFF010203. Each channel must be 0 to 255, or it spills into the next.
std::uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// Fills the pixels row-major at index y * width + x, the layout ExpectPixels and SamePixels read
// back.
std::unique_ptr<Image> MakeImage(int width, int height, const PixelFn& pixel)
{
    auto image = Image::Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->GetBits()[y * width + x] = pixel(x, y);
    return image;
}

// Every pixel within `tolerance` per channel; reports the first few differences.
void ExpectPixels(const Image* image, int width, int height, const PixelFn& expected, int tolerance = 0)
{
    // An ASSERT here ends only this helper on a null or wrongly sized picture, so no pixel is read
    // out of range; the calling test carries on.
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), width);
    ASSERT_EQ(image->GetHeight(), height);
    int reported = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t got = image->GetBits()[y * width + x];
            const std::uint32_t want = expected(x, y);
            bool close = true;
            // All four channels, alpha included, must lie within tolerance: with tolerance 2,
            // 0xFF1E1E1E passes against 0xFF202020 and 0xFF1D1D1D fails.
            for (int shift = 0; shift < 32; shift += 8)
                close = close && std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                          static_cast<int>((want >> shift) & 0xFF)) <= tolerance;
            // Only the first five differing pixels get a message; later ones add nothing, since
            // the test has already failed.
            if (!close && reported++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got 0x" << std::hex << got << ", want 0x" << want;
        }
}

bool SamePixels(const Image& a, const Image& b)
{
    // Sizes are compared first, so the exact comparison never runs past the shorter buffer.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * static_cast<std::size_t>(a.GetHeight());
    return std::equal(a.GetBits(), a.GetBits() + n, b.GetBits());
}

// Each test logs to its own folder, has the JPEG 2000 codec loaded, and leaves the settings as found.
class ImageLibTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log goes to TestDir()/logs, where ErrorLines and LogText read log_0.txt.
        CreateLog(TestDir() + "/logs", 1, false, 0, true);
        // Loaded for every test; Jpeg2000NeedsTheCodec frees it and loads it again itself.
        ImageLib::LoadJ2KCodecLibrary();
    }
    void TearDown() override
    {
        // Puts the globals back to these values so that a test that changes them does not affect
        // the next one. Companions are on, JPEG 2000 pictures are made opaque, and a
        // companion-only picture is white.
        DestroyLog();
        ImageLib::gLoadAlphaCompanions = true;
        ImageLib::gJ2KForceOpaque = true;
        ImageLib::gCompanionOnlyColor = 0x00FFFFFF;
    }

    static std::size_t ErrorLines()
    {
        // Counts occurrences of "ERROR" anywhere in the log, so a line holding it twice counts
        // twice; tests compare counts taken before and after a load.
        const std::string log = ReadFile(TestDir() + "/logs/log_0.txt");
        std::size_t count = 0;
        for (std::size_t at = log.find("ERROR"); at != std::string::npos; at = log.find("ERROR", at + 1))
            ++count;
        return count;
    }
    // Tests record its size before a load and search from that offset, so only what that load
    // wrote is checked.
    static std::string LogText() { return ReadFile(TestDir() + "/logs/log_0.txt"); }
};

// ---------------------------------------------------------------------------------------------------
// Names, search order and companions

std::string TinyTga(int width, int height, std::uint32_t colour)
{
    // Writes through ImageLib's own TGA writer to a temporary file and reads the bytes back, so
    // these helpers depend on the writers under test.
    auto image = MakeImage(width, height, [&](int, int) { return colour; });
    EXPECT_TRUE(ImageLib::WriteTGA("tmp.tga", *image));
    std::string bytes = ReadFile("tmp.tga");
    std::remove("tmp.tga");
    return bytes;
}

std::string TinyPng(int width, int height, const PixelFn& pixel)
{
    // The same round trip through WritePNG.
    auto image = MakeImage(width, height, pixel);
    EXPECT_TRUE(ImageLib::WritePNG("tmp.png", *image));
    std::string bytes = ReadFile("tmp.png");
    std::remove("tmp.png");
    return bytes;
}

std::string TinyGif(int width, int height)
{
    // Two-colour table with every index 1, so every pixel is (40, 50, 60); CompanionSuppliesAlpha
    // uses the blue 60 as alpha.
    GifSpec spec;
    spec.globalTable = {{10, 20, 30}, {40, 50, 60}};
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.indices.assign(static_cast<std::size_t>(width * height), 1);
    spec.frames = {frame};
    return MakeGif(spec);
}

// Each file has its own width, so the width of what loads shows which file the name reached:
// ball.jpg 3, ball.png 2, both.tga 4, both.png 5, data.old/ball.gif 6 and only.jp2 8.
TEST_F(ImageLibTest, NameChoosesFormatsInFixedOrder)
{
    // The folder name holds a dot, to check that it is not taken for an extension.
    std::filesystem::create_directories("data.old");
    WriteFile("ball.png", TinyPng(2, 2, [](int, int) { return 0xFF112233u; }));
    // A 3 × 3 grey JPEG with every sample 200.
    WriteFile("ball.jpg", MakeJpeg({3, 3, 1, false, std::vector<std::uint8_t>(9, 200)}));
    WriteFile("both.tga", TinyTga(4, 1, 0x80FF0000u));
    WriteFile("both.png", TinyPng(5, 1, [](int, int) { return 0xFF000000u; }));
    WriteFile("data.old/ball.gif", TinyGif(6, 2));
    WriteFile("only.jp2", Fixture("rgb.jp2"));

    struct Case
    {
        const char* name;
        int width; // 0: no picture
    } const cases[] = {
        {"ball", 3},                            // .jpg comes before .png
        {"ball.PNG", 2},                        // the extension ignores case; the file tried is "ball.png"
        {"ball.Jpg", 3},       {"ball.bmp", 0}, // no loader for it: nothing is tried
        {"ball.jpeg", 0},      {"both", 4},     // .tga first of all
        {"data.old/ball", 6},                   // the dot is in a folder name: no extension, every format is tried
        {"data.old\\ball", 6},                  // either separator
        {"only", 8},           {"only.j2k", 0}, {"missing", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second argument asks for alpha companions, which this test leaves off.
        auto image = ImageLib::LoadImage(c.name, false);
        if (c.width == 0)
        {
            EXPECT_EQ(image, nullptr);
        }
        else
        {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), c.width);
        }
    }
    // Probing for names that are not there is not an error.
    EXPECT_EQ(ErrorLines(), 0u);
}

// The companion's blue channel becomes the alpha of the main picture. It is found as "_<name>" or,
// failing that, "<name>_", and is ignored when its size differs.
TEST_F(ImageLibTest, CompanionSuppliesAlpha)
{
    std::filesystem::create_directories("img");
    const PixelFn colour = [](int x, int y) { return Argb(255, x * 40, y * 60, 7); };
    const PixelFn grey = [](int x, int y) { return Argb(255, 9, 9, x * 50 + y * 3); };
    WriteFile("img/ball.png", TinyPng(4, 3, colour));
    WriteFile("img/_ball.png", TinyPng(4, 3, grey));
    WriteFile("img/odd.png", TinyPng(4, 3, colour));
    WriteFile("img/_odd.tga", TinyTga(3, 3, 0xFF0000AAu));
    WriteFile("img/late.png", TinyPng(4, 3, colour));
    WriteFile("img/late_.gif", TinyGif(4, 3)); // blue 60 everywhere
    WriteFile("img/_alone.tga", TinyTga(2, 2, 0x12345699u));

    // The colour picture keeps its RGB and takes the companion's blue as alpha. At (1, 2) the
    // colour is (40, 120, 7) and the grey's blue is 50 + 6 = 56, giving 0x38287807.
    const PixelFn withGreyAlpha = [&](int x, int y) { return (colour(x, y) & 0xFFFFFF) | (grey(x, y) & 0xFF) << 24; };
    ExpectPixels(ImageLib::LoadImage("img/ball.png", true).get(), 4, 3, withGreyAlpha);
    // A backslash separator and no extension reach the same pair of files.
    ExpectPixels(ImageLib::LoadImage("img\\ball", true).get(), 4, 3, withGreyAlpha);
    // Another size: the main picture is untouched.
    ExpectPixels(ImageLib::LoadImage("img/odd", true).get(), 4, 3, colour);
    // "<name>_" when "_<file>" is missing; only a name without extension can reach a format that way.
    ExpectPixels(ImageLib::LoadImage("img/late", true).get(), 4, 3,
                 [&](int x, int y) { return (colour(x, y) & 0xFFFFFF) | 60u << 24; });
    // From a name with an extension, late_.gif is not found, so the picture stays opaque.
    ExpectPixels(ImageLib::LoadImage("img/late.png", true).get(), 4, 3, colour);
    // A companion alone: a white picture with the companion's blue as alpha.
    ExpectPixels(ImageLib::LoadImage("img/alone", true).get(), 2, 2, [](int, int) { return 0x99FFFFFFu; });
    // Sets the RGB of a companion-only picture; its alpha still comes from the companion's blue,
    // 0x99.
    ImageLib::gCompanionOnlyColor = 0x00102030;
    ExpectPixels(ImageLib::LoadImage("img/alone", true).get(), 2, 2, [](int, int) { return 0x99102030u; });
    // A lone companion gives nothing when companions are not asked for.
    EXPECT_EQ(ImageLib::LoadImage("img/alone", false), nullptr);

    // Not asked for, or switched off for the process: no lookup.
    ExpectPixels(ImageLib::LoadImage("img/ball.png", false).get(), 4, 3, colour);
    // The process-wide switch overrides the per-call request, for pairs and for lone companions
    // alike.
    ImageLib::gLoadAlphaCompanions = false;
    ExpectPixels(ImageLib::LoadImage("img/ball.png", true).get(), 4, 3, colour);
    EXPECT_EQ(ImageLib::LoadImage("img/alone", true), nullptr);
}

// Every format is stored in a pack and must load from it by name, with or without its extension
// and with either separator.
TEST_F(ImageLibTest, ImagesComeFromThePackThroughTheCodingTransform)
{
    // Installs this pack reader for the test; the previous one is put back at the end.
    PakInterface reader;
    PakInterface* previous = GetPakInterface();
    SetPakInterface(&reader);
    SetCodingFlag(false);

    // Each stored byte goes through CodingTransformInverse; the loads below expect the original
    // pictures back from the pack.
    auto coded = [](std::string bytes)
    {
        for (char& c : bytes)
            c = static_cast<char>(CodingTransformInverse(static_cast<std::uint8_t>(c)));
        return bytes;
    };
    const PixelFn colour = [](int x, int y) { return Argb(200, x * 70, y * 90, 33); };
    TestSupport::PakBuilder builder;
    // Pack entries use backslashes, while the loads below also use forward slashes.
    builder.Add("content\\images\\a.png", coded(TinyPng(3, 2, colour)))
        .Add("content\\images\\b.tga", coded(TinyTga(5, 4, 0xFF445566u)))
        .Add("content\\images\\c.gif", coded(TinyGif(7, 3)))
        .Add("content\\images\\d.jpg", coded(MakeJpeg({8, 8, 1, false, std::vector<std::uint8_t>(64, 128)})))
        .Add("content\\images\\e.j2k", coded(Fixture("rgb.j2k")))
        .Add("content\\images\\f.jp2", coded(Fixture("rgba.jp2")));
    builder.WriteTo("main.pak");
    ASSERT_TRUE(reader.OpenPack("main.pak"));

    // A name without extension finds the PNG inside the pack, as it does on disk.
    ExpectPixels(ImageLib::LoadImage("content/images/a", false).get(), 3, 2, colour);
    const struct
    {
        const char* name;
        int width, height;
    } cases[] = {{"content\\images\\b", 5, 4},
                 {"content/images/c.gif", 7, 3},
                 {"content/images/d", 8, 8},
                 {"content/images/e", 8, 6},
                 {"content/images/f.jp2", 8, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto image = ImageLib::LoadImage(c.name, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
    }
    // Restores the coding flag and the previous pack reader.
    SetCodingFlag(false);
    SetPakInterface(previous);
}

// ---------------------------------------------------------------------------------------------------
// PNG

struct PngCase
{
    const char* name;
    PngSpec spec;
    PixelFn expected;
};

// Each case is a 7 × 5 image. The odd width makes rows of sub-byte depths end mid-byte: 7 samples
// at depth 1 fill 7 bits of a single byte.
std::vector<PngCase> PngCases()
{
    constexpr int w = 7;
    constexpr int h = 5;
    // Builds a spec of the given type and depth, appending sample(x, y) for every pixel in
    // row-major order.
    auto spec = [](int colourType, int depth, bool interlaced, const std::function<std::vector<int>(int, int)>& sample)
    {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.colourType = colourType;
        s.bitDepth = depth;
        s.interlaced = interlaced;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int v : sample(x, y))
                    s.samples.push_back(static_cast<std::uint16_t>(v));
        return s;
    };
    // The channel functions stay within 0 to 255: r reaches at most 180, g 205, b 216 and a 215.
    auto r = [](int x, int) { return x * 30; };
    auto g = [](int, int y) { return y * 50 + 5; };
    auto b = [](int x, int y) { return x * y * 9; };
    auto a = [](int x, int y) { return (x + y) * 20 + 15; };
    // 16-bit samples carry a low byte that must be dropped.
    auto wide = [](int v8, int x) { return v8 * 256 + ((x * 37) & 255); };

    // Twelve palette entries, so 8-bit and 4-bit indices both reach every colour.
    std::vector<Rgb> palette;
    for (int i = 0; i < 12; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 20), static_cast<std::uint8_t>(255 - i * 20),
                           static_cast<std::uint8_t>(i * 7)});
    // Index pattern that covers all 12 entries: index(1, 0) is 1 and index(0, 1) is 7.
    auto index = [](int x, int y) { return (x + y * 7) % 12; };
    auto paletteColour = [palette](int i, int alpha)
    {
        return Argb(alpha, palette[static_cast<std::size_t>(i)].r, palette[static_cast<std::size_t>(i)].g,
                    palette[static_cast<std::size_t>(i)].b);
    };
    // Alphas for indices 0, 1 and 2; the expected colours treat every higher index as opaque.
    const int paletteAlpha[3] = {0, 128, 255};

    std::vector<PngCase> cases;
    cases.push_back({"rgba8",
                     spec(6, 8, false,
                          [&](int x, int y) {
                              return std::vector{r(x, y), g(x, y), b(x, y), a(x, y)};
                          }),
                     [&](int x, int y) { return Argb(a(x, y), r(x, y), g(x, y), b(x, y)); }});
    cases.push_back({"rgb8",
                     spec(2, 8, false,
                          [&](int x, int y) {
                              return std::vector{r(x, y), g(x, y), b(x, y)};
                          }),
                     [&](int x, int y) { return Argb(255, r(x, y), g(x, y), b(x, y)); }});
    // 8-bit grey: x * 30 + y * 7 reaches at most 208.
    cases.push_back({"grey8", spec(0, 8, false, [](int x, int y) { return std::vector{x * 30 + y * 7}; }),
                     [](int x, int y) { return Argb(255, x * 30 + y * 7, x * 30 + y * 7, x * 30 + y * 7); }});
    // 1-bit grey: 0 and 1 expand to black and white.
    cases.push_back({"grey1", spec(0, 1, false, [](int x, int y) { return std::vector{(x + y) & 1}; }),
                     [](int x, int y) { return (x + y) & 1 ? 0xFFFFFFFFu : 0xFF000000u; }});
    // 2-bit values scale by 85 (255 / 3), so 3 becomes 255.
    cases.push_back({"grey2", spec(0, 2, false, [](int x, int y) { return std::vector{(x + y) % 4}; }),
                     [](int x, int y) { return Argb(255, (x + y) % 4 * 85, (x + y) % 4 * 85, (x + y) % 4 * 85); }});
    // 4-bit values scale by 17, so 15 becomes 255.
    cases.push_back({"grey4", spec(0, 4, false, [](int x, int y) { return std::vector{(x * 3 + y) % 16}; }),
                     [](int x, int y)
                     {
                         const int v = (x * 3 + y) % 16 * 17;
                         return Argb(255, v, v, v);
                     }});
    {
        // Only v == 30 is transparent, and x * 30 + y * 7 equals 30 at (1, 0) alone within 7 × 5.
        PngCase c{"grey8 with tRNS", spec(0, 8, false, [](int x, int y) { return std::vector{x * 30 + y * 7}; }),
                  [](int x, int y)
                  {
                      const int v = x * 30 + y * 7;
                      return Argb(v == 30 ? 0 : 255, v, v, v);
                  }};
        c.spec.transparentGrey = 30;
        cases.push_back(c);
    }
    cases.push_back({"grey+alpha8",
                     spec(4, 8, false,
                          [&](int x, int y) {
                              return std::vector{g(x, y), a(x, y)};
                          }),
                     [&](int x, int y) { return Argb(a(x, y), g(x, y), g(x, y), g(x, y)); }});
    // The same palette case at depths 8 and 4; 12 indices fit in 4 bits.
    for (int depth : {8, 4})
    {
        PngCase c{depth == 8 ? "palette8 with tRNS" : "palette4 with tRNS",
                  spec(3, depth, false, [&](int x, int y) { return std::vector{index(x, y)}; }),
                  [=](int x, int y)
                  {
                      const int i = index(x, y);
                      return paletteColour(i, i < 3 ? paletteAlpha[i] : 255);
                  }};
        c.spec.palette = palette;
        c.spec.paletteAlpha = {0, 128, 255};
        cases.push_back(c);
    }
    // wide puts the 8-bit value in the high byte and noise in the low byte: r = 180 at x = 6
    // becomes 180 × 256 + 222 = 46302. The expected colour uses only the high byte.
    cases.push_back({"rgb16",
                     spec(2, 16, false,
                          [&](int x, int y) {
                              return std::vector{wide(r(x, y), x), wide(g(x, y), x + 1), wide(b(x, y), y)};
                          }),
                     [&](int x, int y) { return Argb(255, r(x, y), g(x, y), b(x, y)); }});
    cases.push_back(
        {"rgba16",
         spec(6, 16, false,
              [&](int x, int y) {
                  return std::vector{wide(r(x, y), x), wide(g(x, y), y), wide(b(x, y), 3), wide(a(x, y), x)};
              }),
         [&](int x, int y) { return Argb(a(x, y), r(x, y), g(x, y), b(x, y)); }});
    cases.push_back({"grey+alpha16",
                     spec(4, 16, false,
                          [&](int x, int y) {
                              return std::vector{wide(g(x, y), x), wide(a(x, y), y)};
                          }),
                     [&](int x, int y) { return Argb(a(x, y), g(x, y), g(x, y), g(x, y)); }});
    // The interlaced cases cover 8-bit RGB, 16-bit RGBA and an 8-bit palette.
    cases.push_back({"rgb8 interlaced",
                     spec(2, 8, true,
                          [&](int x, int y) {
                              return std::vector{r(x, y), g(x, y), b(x, y)};
                          }),
                     [&](int x, int y) { return Argb(255, r(x, y), g(x, y), b(x, y)); }});
    cases.push_back(
        {"rgba16 interlaced",
         spec(6, 16, true,
              [&](int x, int y) {
                  return std::vector{wide(r(x, y), x), wide(g(x, y), y), wide(b(x, y), 3), wide(a(x, y), x)};
              }),
         [&](int x, int y) { return Argb(a(x, y), r(x, y), g(x, y), b(x, y)); }});
    {
        PngCase c{"palette8 interlaced", spec(3, 8, true, [&](int x, int y) { return std::vector{index(x, y)}; }),
                  [=](int x, int y) { return paletteColour(index(x, y), 255); }};
        c.spec.palette = palette;
        cases.push_back(c);
    }
    return cases;
}

// Every PNG layout, through the reference encoder, must decode to the exact expected ARGB words
// without logging an error.
TEST_F(ImageLibTest, PngLayoutsDecodeToArgb)
{
    // Each case is written to the same file name and decoded with LoadPNG.
    for (const PngCase& c : PngCases())
    {
        SCOPED_TRACE(c.name);
        WriteFile("case.png", MakePng(c.spec));
        ExpectPixels(ImageLib::LoadPNG("case.png").get(), c.spec.width, c.spec.height, c.expected);
    }
    // A 1 x 1 interlaced picture: most passes are empty.
    PngSpec single;
    // The default spec is 1 × 1 RGBA at depth 8; samples 1, 2, 3 and 4 are red, green, blue and
    // alpha, read back as 0x04010203.
    single.interlaced = true;
    single.samples = {1, 2, 3, 4};
    WriteFile("one.png", MakePng(single));
    ExpectPixels(ImageLib::LoadPNG("one.png").get(), 1, 1, [](int, int) { return 0x04010203u; });
    EXPECT_EQ(ErrorLines(), 0u);
}

// WritePNG output must read back unchanged and declare 8-bit RGBA without interlacing.
TEST_F(ImageLibTest, PngWriterWritesRgbaThatReadsBack)
{
    // The alpha varies per pixel (0 to 240), so the writer must keep it.
    auto image = MakeImage(5, 3, [](int x, int y) { return Argb(x * 60, y * 100, 255 - x * 50, x * y * 20); });
    ASSERT_TRUE(ImageLib::WritePNG("out.png", *image));
    // No temporary file named after the output is left behind.
    EXPECT_FALSE(FileExists("out.png.tmp"));
    auto back = ImageLib::LoadPNG("out.png");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(SamePixels(*image, *back));

    const std::string bytes = ReadFile("out.png");
    // 33 bytes cover the 8-byte signature and the IHDR chunk (length 4, type 4, data 13, CRC 4).
    // Its data starts at 16, so the depth is at 24, the colour type at 25 and the interlace method
    // at 28.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(bytes[24], 8); // bit depth
    EXPECT_EQ(bytes[25], 6); // RGB with alpha
    EXPECT_EQ(bytes[28], 0); // not interlaced
    // sBIT holds one significant-bit count per channel: four 8s for RGBA.
    const std::size_t sbit = bytes.find("sBIT");
    ASSERT_NE(sbit, std::string::npos);
    EXPECT_EQ(bytes.substr(sbit + 4, 4), std::string(4, '\x08'));
}

// ---------------------------------------------------------------------------------------------------
// JPEG

std::vector<std::uint8_t> Blocks(int width, int height, int components, const std::function<int(int, int, int)>& value)
{
    // Samples are row-major with components interleaved innermost, the layout JpegSpec expects.
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples.push_back(static_cast<std::uint8_t>(value(x, y, c)));
    return samples;
}

// Grey and colour JPEGs decode within a small tolerance, and a grey file gives exactly equal red,
// green and blue.
TEST_F(ImageLibTest, JpegGreyAndColourDecode)
{
    // Flat 8 x 8 blocks survive the encoder almost exactly.
    auto grey = [](int x, int y, int) { return 30 + (x / 8) * 70 + (y / 8) * 40; };
    // Values change only at the edges of 8 × 8 blocks: block (2, 1) is 30 + 140 + 40 = 210.
    WriteFile("grey.jpg", MakeJpeg({24, 16, 1, false, Blocks(24, 16, 1, grey)}));
    ExpectPixels(
        ImageLib::LoadJPEG("grey.jpg").get(), 24, 16,
        [&](int x, int y)
        {
            const int v = grey(x, y, 0);
            return Argb(255, v, v, v);
        },
        2);
    // Channels compared exactly equal: a grey file gives 0xFFgggggg.
    auto image = ImageLib::LoadJPEG("grey.jpg");
    ASSERT_NE(image, nullptr);
    // (p & 0xFF) × 0x010101 copies the blue byte into red and green, so the check demands R = G =
    // B and alpha 0xFF.
    for (int i = 0; i < 24 * 16; ++i)
    {
        const std::uint32_t p = image->GetBits()[i];
        ASSERT_EQ(p, 0xFF000000u | (p & 0xFF) * 0x010101u);
    }

    // Colour is checked on a flat picture: chroma is sub-sampled and smoothed across blocks.
    auto colour = [](int, int, int c) { return c == 0 ? 200 : c == 1 ? 50 : 120; };
    // Baseline and progressive encodings of the flat colour (200, 50, 120) must give 0xFFC83278
    // within 3 per channel.
    for (bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        WriteFile("colour.jpg", MakeJpeg({16, 16, 3, progressive, Blocks(16, 16, 3, colour)}));
        ExpectPixels(
            ImageLib::LoadJPEG("colour.jpg").get(), 16, 16, [](int, int) { return 0xFFC83278u; }, 3);
    }
    EXPECT_EQ(ErrorLines(), 0u);
}

// A CMYK file is refused, and the log names the component count.
TEST_F(ImageLibTest, JpegWithFourComponentsIsRefused)
{
    WriteFile("cmyk.jpg", MakeJpeg({8, 8, 4, false, Blocks(8, 8, 4, [](int, int, int c) { return c * 60; })}));
    EXPECT_EQ(ImageLib::LoadJPEG("cmyk.jpg"), nullptr);
    EXPECT_NE(LogText().find("4 components"), std::string::npos);
}

// Occurrences of `text` in the log from offset `from` on.
std::size_t CountFrom(const std::string& log, std::size_t from, const std::string& text)
{
    // Counts matches from offset from on, resuming one byte after each hit, so overlapping matches
    // count separately.
    std::size_t count = 0;
    for (std::size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// libjpeg patches what it can and warns: the picture loads, the warning is a log line.
TEST_F(ImageLibTest, JpegWithWarningsLoads)
{
    auto value = [](int x, int y, int c) { return 40 + (x / 8) * 50 + (y / 8) * 30 + c * 20; };
    const std::string clean = MakeJpeg({24, 16, 3, false, Blocks(24, 16, 3, value)});
    WriteFile("clean.jpg", clean);
    const auto reference = ImageLib::LoadJPEG("clean.jpg");
    ASSERT_NE(reference, nullptr);
    // Start of image, then the JFIF segment: FF E0, length 16, "JFIF\0", version 1.01, ...
    ASSERT_EQ(clean.substr(6, 7), std::string("JFIF\0\x01\x01", 7));
    // The start of image (2), the APP0 marker (2) and the 16 bytes its length counts, the length
    // field included: the next marker starts at offset 20.
    constexpr std::size_t afterJfif = 2 + 2 + 16;
    ASSERT_EQ(static_cast<unsigned char>(clean[afterJfif]), 0xFFu);
    std::string version2 = clean;
    // Byte 11 is the JFIF major version, so 1.01 becomes 2.01.
    version2[11] = 2;
    // Three bytes are inserted between the JFIF segment and the next marker.
    const std::string stray = clean.substr(0, afterJfif) + std::string("\x00\x12\x34", 3) + clean.substr(afterJfif);
    const struct
    {
        const char* file;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"jfif201.jpg", version2, "Warning: unknown JFIF revision number 2.01"},
        {"stray.jpg", stray, "Corrupt JPEG data: 3 extraneous bytes before marker"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, c.bytes);
        // The log size before the load; the counts below see only what this load wrote.
        const std::size_t logged = LogText().size();
        const auto image = ImageLib::LoadJPEG(c.file);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(SamePixels(*image, *reference));
        const std::string log = LogText();
        EXPECT_EQ(CountFrom(log, logged, "WARNING"), 1u);
        EXPECT_EQ(CountFrom(log, logged, std::string(c.file) + ": " + c.warning), 1u) << log.substr(logged);
    }
    EXPECT_EQ(ErrorLines(), 0u);
}

// A file that ends early gives the picture at its full size: the data that arrived, then flat grey where
// libjpeg had nothing left to decode.
TEST_F(ImageLibTest, TruncatedJpegKeepsItsFullSize)
{
    // A grey gradient over 64 × 48, several block rows tall, so a cut halfway leaves the bottom
    // undecoded.
    auto value = [](int x, int y, int) { return (x * 5 + y * 3) & 255; };
    for (const bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string whole = MakeJpeg({64, 48, 1, progressive, Blocks(64, 48, 1, value)});
        WriteFile("whole.jpg", whole);
        const auto intact = ImageLib::LoadJPEG("whole.jpg");
        ASSERT_NE(intact, nullptr);
        // The offset of the first scan header, from which the cut points are measured.
        const std::size_t scan = FindJpegMarker(whole, 0xDA, 0xDA);
        ASSERT_NE(scan, std::string::npos);
        // The cuts: 20 bytes into the first scan, halfway between it and the end, and just before
        // the two-byte end-of-image marker.
        for (const std::size_t length : {scan + 20, (scan + whole.size()) / 2, whole.size() - 2})
        {
            SCOPED_TRACE(length);
            WriteFile("cut.jpg", whole.substr(0, length));
            const std::size_t logged = LogText().size();
            const auto image = ImageLib::LoadJPEG("cut.jpg");
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 64);
            EXPECT_EQ(image->GetHeight(), 48);
            const std::string log = LogText();
            EXPECT_EQ(CountFrom(log, logged, "cut.jpg: Premature end of JPEG file"), 1u) << log.substr(logged);
            // A few warning lines at most, whatever the damage.
            EXPECT_LE(CountFrom(log, logged, "WARNING"), 4u);
            // At the halfway cut of a baseline file, the top row came from real data and the last
            // pixel is libjpeg's grey fill.
            if (!progressive && length == (scan + whole.size()) / 2)
            {
                // Baseline rows arrive top first: the first row is all there, the last one is grey.
                EXPECT_TRUE(std::equal(image->GetBits(), image->GetBits() + 64, intact->GetBits()));
                EXPECT_EQ(image->GetBits()[64 * 48 - 1], 0xFF808080u);
            }
        }
    }
    EXPECT_EQ(ErrorLines(), 0u);

    // Nothing at all, or a file cut before its first scan: no picture, and an error.
    const std::string whole = MakeJpeg({16, 16, 1, false, Blocks(16, 16, 1, value)});
    // The cuts: an empty file, the start of image alone, and the frame header's marker and length
    // without their contents.
    for (const std::size_t length : {std::size_t{0}, std::size_t{2}, FindJpegMarker(whole, 0xC0, 0xC0) + 4})
    {
        SCOPED_TRACE(length);
        WriteFile("cut.jpg", whole.substr(0, length));
        // Each failure adds exactly one ERROR.
        const std::size_t before = ErrorLines();
        EXPECT_EQ(ImageLib::LoadJPEG("cut.jpg"), nullptr);
        EXPECT_EQ(ErrorLines(), before + 1);
    }
}

// WriteJPEG writes a baseline file that drops alpha and reads back with a small mean error.
TEST_F(ImageLibTest, JpegWriterDropsAlphaAndReadsBack)
{
    // Alpha is 0x40 everywhere, which JPEG cannot store; it must read back as 0xFF.
    auto image = MakeImage(32, 16, [](int x, int y) { return Argb(0x40, 40 + x * 5, 60 + y * 8, 180 - x * 2); });
    ASSERT_TRUE(ImageLib::WriteJPEG("out.jpg", *image));
    const std::string bytes = ReadFile("out.jpg");
    ASSERT_GT(bytes.size(), 4u);
    // The start-of-image marker.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos); // baseline frame
    auto back = ImageLib::LoadJPEG("out.jpg");
    ASSERT_NE(back, nullptr);
    // Sums the absolute differences over red, green and blue; the mean per channel must stay under
    // 3.
    double error = 0;
    for (int i = 0; i < 32 * 16; ++i)
    {
        const std::uint32_t a = image->GetBits()[i];
        const std::uint32_t b = back->GetBits()[i];
        EXPECT_EQ(b >> 24, 0xFFu);
        for (int shift = 0; shift < 24; shift += 8)
            error += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    EXPECT_LT(error / (32 * 16 * 3), 3.0);
}

// ---------------------------------------------------------------------------------------------------
// GIF

std::vector<Rgb> GifTable(int entries)
{
    // Entry i is (30i, 255 - 30i, 11i), wrapped modulo 256 from i = 9 on (entry 9 has red 14).
    // Tests compare against the same table, so the wrap does not affect them.
    std::vector<Rgb> table;
    for (int i = 0; i < entries; ++i)
        table.push_back({static_cast<std::uint8_t>(i * 30), static_cast<std::uint8_t>(255 - i * 30),
                         static_cast<std::uint8_t>(i * 11)});
    return table;
}

std::uint32_t TableColour(const std::vector<Rgb>& table, int i)
{
    // The opaque colour of entry i; callers keep i inside the table.
    const Rgb& c = table[static_cast<std::size_t>(i)];
    return Argb(255, c.r, c.g, c.b);
}

GifFrame Frame(int width, int height, const std::function<int(int, int)>& index)
{
    // Row-major indices cast to bytes, the layout GifFrame expects.
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.indices.push_back(static_cast<std::uint8_t>(index(x, y)));
    return frame;
}

// Where the first image's code size byte lies: after the screen descriptor, the colour tables and the
// extensions before the image.
std::size_t GifCodeSizeOffset(const std::string& gif)
{
    // A colour table's size from its flags byte: bit 7 marks it present and the low three bits n
    // give 2^(n+1) entries of 3 bytes each, so flags 0x82 give 24 bytes. at() throws on a file too
    // short rather than reading past it.
    auto tableBytes = [&](std::size_t flagsAt)
    {
        const auto flags = static_cast<unsigned char>(gif.at(flagsAt));
        return (flags & 0x80) ? 3 * (std::size_t{2} << (flags & 7)) : 0;
    };
    // The screen flags lie at offset 10 of the 13-byte header, and the global table follows the
    // header.
    std::size_t at = 13 + tableBytes(10);
    // Skips extensions: introducer and label, then sub-blocks until a zero length.
    while (gif.at(at) == '\x21')
    {
        at += 2; // introducer and label
        while (gif.at(at) != 0)
            at += 1 + static_cast<unsigned char>(gif[at]);
        ++at;
    }
    // The image descriptor: its flags byte is at +9, and the code size byte follows the descriptor
    // and any local table.
    EXPECT_EQ(gif.at(at), ',');
    return at + 10 + tableBytes(at + 9);
}

struct GifCase
{
    std::string name;
    GifSpec spec;
    int width, height;
    PixelFn expected;
};

// Unless a case replaces them, every case uses an 8-colour global table and index (x * 3 + y) % 8
// on a 6 × 4 frame.
std::vector<GifCase> GifCases()
{
    const std::vector<Rgb> table = GifTable(8);
    const auto index = [](int x, int y) { return (x * 3 + y) % 8; };
    const PixelFn fromTable = [table, index](int x, int y) { return TableColour(table, index(x, y)); };
    std::vector<GifCase> cases;
    // The expected size is the first frame's, since only the first image is decoded.
    auto add = [&](const std::string& name, GifSpec spec, PixelFn expected)
    {
        const int w = spec.frames[0].width;
        const int h = spec.frames[0].height;
        cases.push_back({name, std::move(spec), w, h, std::move(expected)});
    };
    GifSpec base;
    base.globalTable = table;
    base.frames = {Frame(6, 4, index)};
    add("plain", base, fromTable);

    {
        GifSpec s = base;
        s.signature = "GIF87a";
        add("GIF87a", s, fromTable);
        s.signature = "GIF89x"; // the sixth byte is not examined
        add("sixth byte", s, fromTable);
    }
    {
        GifSpec s = base;
        // A 16-entry local table in reverse order, so its colours sit at other indices than in the
        // global table.
        s.frames[0].localTable = GifTable(16);
        std::reverse(s.frames[0].localTable.begin(), s.frames[0].localTable.end());
        const auto local = s.frames[0].localTable;
        add("local table wins", s, [local, index](int x, int y) { return TableColour(local, index(x, y)); });
    }
    {
        GifSpec s = base;
        // Pixels of index 3 decode as 0, transparent black; with the flag bit clear, the index
        // counts as an ordinary colour.
        s.frames[0].transparentIndex = 3;
        add("transparent index", s, [=](int x, int y) { return index(x, y) == 3 ? 0u : fromTable(x, y); });
        s.frames[0].transparencyFlag = false;
        add("transparency flag clear", s, fromTable);
    }
    {
        GifSpec s = base;
        s.globalTable = GifTable(4);
        // Only 4 colours, but code size 3 lets indices 4 to 7 be coded; those pixels decode as 0.
        s.frames[0].minCodeSize = 3;
        const auto small = s.globalTable;
        add("index past the table", s,
            [=](int x, int y) { return index(x, y) < 4 ? TableColour(small, index(x, y)) : 0u; });
        // With no table at all, every pixel is 0.
        s.globalTable.clear();
        add("no colour table", s, [](int, int) { return 0u; });
    }
    // Heights around the pass steps of 8, 4 and 2, including some that leave passes empty: height
    // 1 has a row in the first pass only.
    for (int height : {1, 2, 3, 5, 8, 9, 17})
    {
        GifSpec s = base;
        s.frames = {Frame(3, height, [](int x, int y) { return (x + y * 3) % 8; })};
        s.frames[0].interlaced = true;
        add("interlaced height " + std::to_string(height), s,
            [table](int x, int y) { return TableColour(table, (x + y * 3) % 8); });
    }
    {
        GifSpec s = base;
        // A comment extension holding "hello".
        const std::string comment("\x21\xFE\x05hello\x00", 9);
        const std::string netscape("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        const std::string plainText("\x21\x01\x02xy\x01z\x00", 8);
        // Two bytes that are neither an extension nor an image, which the loader has to get past.
        const std::string junk("\x00\x7F", 2);
        s.beforeFirstFrame = comment + netscape + plainText + junk;
        add("extensions and junk before the image", s, fromTable);
    }
    {
        GifSpec s = base;
        // A larger screen and a second frame; the result is still the first frame at 6 × 4.
        s.screenWidth = 20;
        s.screenHeight = 20;
        s.frames.push_back(Frame(9, 9, [](int, int) { return 1; }));
        add("first frame only, at its own size", s, fromTable);
    }
    {
        // Random pixels fill the 4096-entry code table several times over.
        std::vector<Rgb> big;
        // 256 entries with distinct red values, so any wrong index shows.
        for (int i = 0; i < 256; ++i)
            big.push_back(
                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i)});
        std::mt19937 random(7);
        // 8192 random indices: with few repeats to match, nearly every index adds a table entry,
        // so the 4096 codes fill more than once.
        std::vector<int> noise(128 * 64);
        for (int& v : noise)
            v = static_cast<int>(random() % 256);
        GifSpec s;
        s.globalTable = big;
        s.frames = {Frame(128, 64, [&](int x, int y) { return noise[static_cast<std::size_t>(y * 128 + x)]; })};
        const PixelFn expected = [big, noise](int x, int y)
        { return TableColour(big, noise[static_cast<std::size_t>(y * 128 + x)]); };
        add("full code table, cleared", s, expected);
        // The same pixels with the full table kept instead of cleared.
        s.frames[0].deferClear = true;
        add("full code table, clear deferred", s, expected);
    }
    return cases;
}

// Every case built by GifCases must decode exactly, with no ERROR logged.
TEST_F(ImageLibTest, GifFirstImageDecodes)
{
    // Each case is written to the same file name and decoded with LoadGIF.
    for (const GifCase& c : GifCases())
    {
        SCOPED_TRACE(c.name);
        WriteFile("case.gif", MakeGif(c.spec));
        ExpectPixels(ImageLib::LoadGIF("case.gif").get(), c.width, c.height, c.expected);
    }
    EXPECT_EQ(ErrorLines(), 0u);
}

// Files made by another encoder (ImageMagick), see tests/data/images/make-fixtures.sh.
TEST_F(ImageLibTest, GifFromAnotherEncoderDecodes)
{
    // The expected colour of pixel (x, y) in both fixture files.
    const PixelFn pal = [](int x, int y) { return Argb(255, (x * 60) & 255, (y * 23) & 255, (x + y) % 4 * 80); };
    WriteFile("interlaced.gif", Fixture("interlaced.gif"));
    ExpectPixels(ImageLib::LoadGIF("interlaced.gif").get(), 5, 11, pal);
    WriteFile("frames.gif", Fixture("frames.gif"));
    // In frames.gif, pixels (1, 1) and (3, 0) decode as transparent black.
    ExpectPixels(ImageLib::LoadGIF("frames.gif").get(), 4, 3,
                 [&](int x, int y) { return (x == 1 && y == 1) || (x == 3 && y == 0) ? 0u : pal(x, y); });
}

// Each malformed GIF must give no picture and exactly one ERROR line holding the case's message.
TEST_F(ImageLibTest, BrokenGifGivesNoPictureAndLogs)
{
    // A 4-colour table, so the code size byte is 2.
    const std::vector<Rgb> table = GifTable(4);
    GifSpec base;
    base.globalTable = table;
    base.frames = {Frame(4, 4, [](int x, int y) { return (x + y) % 4; })};
    const std::string good = MakeGif(base);
    // Header (13) + table (12) + descriptor (10): the image data starts with its code size byte.
    const std::size_t data = 13 + 12 + 10;
    ASSERT_EQ(good[data], 2);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    {
        std::string s = good;
        // Code size bytes 12 and 1 both lie outside what the loader accepts.
        s[data] = 12;
        cases.push_back({"code size 12", s, "code size"});
        // Below 2 the first codes would already need a wider code than the table allows for.
        s[data] = 1;
        cases.push_back({"code size 1", s, "code size"});
    }
    {
        GifSpec spec = base;
        // With no frames, MakeGif writes only the header, the table and the trailer; without the
        // trailer the file ends after the table.
        spec.frames.clear();
        cases.push_back({"trailer only", MakeGif(spec), "no image"});
        spec.trailer = false;
        cases.push_back({"no image at all", MakeGif(spec), "no image"});
    }
    {
        std::string s = good;
        // The descriptor starts at data - 10: width at -5 and -4, height at -3 and -2, flags at
        // -1. A zero low byte under the zero high byte makes the width 0.
        s[data - 5] = 0; // width low byte
        cases.push_back({"width 0", s, "bad image size"});
    }
    // A signature version that is neither 87a nor 89a.
    cases.push_back({"not a GIF", "GIF88a" + good.substr(6), "not a GIF"});
    {
        // 8192 x 4096 claimed by a few bytes of data: refused before anything is allocated.
        std::string s = good;
        // Width 0x2000 = 8192 and height 0x1000 = 4096 over the same 16 pixels of data.
        s[data - 5] = 0x00;
        s[data - 4] = 0x20;
        s[data - 3] = 0x00;
        s[data - 2] = 0x10;
        cases.push_back({"huge for its data", s, "larger than its data"});
    }
    {
        std::string s = good;
        // High byte 0x41 over low byte 4: 0x4104 = 16644, beyond the side limit.
        s[data - 4] = 0x41; // width 16644
        cases.push_back({"too wide", s, "image size 16644x4 is over the limit"});
    }
    // The table runs from offset 13 to 25, so 20 bytes cut it off.
    cases.push_back({"truncated colour table", good.substr(0, 20), "colour table"});
    // The header and table, then a graphic control extension that stops after its flags byte.
    cases.push_back({"truncated extension", good.substr(0, 25) + "\x21\xF9\x04\x01", "extension"});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile("bad.gif", c.bytes);
        // Exactly one ERROR per refused file, and it holds the expected message.
        const std::size_t before = ErrorLines();
        EXPECT_EQ(ImageLib::LoadGIF("bad.gif"), nullptr);
        EXPECT_EQ(ErrorLines(), before + 1);
        EXPECT_NE(LogText().find(c.message), std::string::npos);
    }
}

// Decoding that stops before the last pixel keeps the picture at its full size; the pixels it did not
// reach are transparent black.
TEST_F(ImageLibTest, GifThatStopsEarlyKeepsItsFullSize)
{
    // 12 × 10 = 120 pixels over 8 colours, so the code size is 3.
    const std::vector<Rgb> table = GifTable(8);
    GifSpec spec;
    spec.globalTable = table;
    spec.frames = {Frame(12, 10, [](int x, int y) { return (x * 5 + y * 3) % 8; })};
    const std::vector<std::uint8_t>& indices = spec.frames[0].indices;
    const std::string whole = MakeGif(spec);
    // Everything before this offset is kept, and the cases replace or cut what follows.
    const std::size_t data = GifCodeSizeOffset(whole);
    ASSERT_EQ(whole[data], 3);

    const struct
    {
        const char* name;
        std::string bytes;
        int decoded; // pixels that come out, -1: some, not all (the file is cut inside its data)
    } cases[] = {
        {"end code after 100 of 120 pixels",
         whole.substr(0, data) + GifImageData({indices.begin(), indices.begin() + 100}, 3, false) + ";", 100},
        // After the clear code (8) comes 15, beyond the next free code (10).
        {"code beyond the table", whole.substr(0, data) + std::string("\x03\x01\xF8\x00;", 5), 0},
        {"file cut inside the data", whole.substr(0, (data + whole.size()) / 2), -1},
        {"file cut after the first sub-block length", whole.substr(0, data + 2), 0},
    };
    // Every case must keep the full 12 × 10 size, log a single WARNING naming the row where the
    // data ended, and log no ERROR.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile("short.gif", c.bytes);
        const std::size_t logged = LogText().size();
        const auto image = ImageLib::LoadGIF("short.gif");
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetWidth(), 12);
        ASSERT_EQ(image->GetHeight(), 10);
        const std::uint32_t* bits = image->GetBits();
        int arrived = 0;
        // Counts the leading pixels that match the picture. Table colours are opaque, so a pixel
        // left at 0 ends the count.
        while (arrived < 120 && bits[arrived] == TableColour(table, indices[static_cast<std::size_t>(arrived)]))
            ++arrived;
        // Every pixel after those must be transparent black.
        EXPECT_TRUE(std::all_of(bits + arrived, bits + 120, [](std::uint32_t p) { return p == 0; }));
        if (c.decoded >= 0)
        {
            EXPECT_EQ(arrived, c.decoded);
        }
        else
        {
            EXPECT_GT(arrived, 0);
            EXPECT_LT(arrived, 120);
        }
        const std::string log = LogText();
        EXPECT_EQ(CountFrom(log, logged, "WARNING"), 1u);
        EXPECT_NE(log.find("short.gif: image data ends at row", logged), std::string::npos);
    }
    EXPECT_EQ(ErrorLines(), 0u);
}

// ---------------------------------------------------------------------------------------------------
// TGA and BMP

std::string TgaHeader(int idLength, int type, int width, int height, int depth, int descriptor)
{
    // The 18-byte TGA header: id length at 0, image type at 2, width and height little-endian at
    // 12 and 14, bits per pixel at 16 and descriptor at 17. The other bytes stay zero.
    std::string h(18, '\0');
    h[0] = static_cast<char>(idLength);
    h[2] = static_cast<char>(type);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

// WriteTGA writes an uncompressed, top-left, 32-bit file that reads back unchanged, with or
// without an identification field.
TEST_F(ImageLibTest, TgaWriterOutputReadsBackUnchanged)
{
    // 2 × 2 pixels with distinct channels: (0, 0) is A 0x10, R 0x20, G 0x30, B 0x40.
    auto image = MakeImage(2, 2, [](int x, int y) { return Argb(0x10 * (x + 1), 0x20 + y, 0x30, 0x40 + x); });
    ASSERT_TRUE(ImageLib::WriteTGA("two.tga", *image));
    const std::string bytes = ReadFile("two.tga");
    // 18 header bytes plus 4 pixels of 4 bytes each.
    ASSERT_EQ(bytes.size(), 34u);
    // Type 2 (uncompressed true colour), 32 bits, descriptor 0x28 (top-left origin, 8 alpha bits).
    EXPECT_EQ(bytes.substr(0, 18), TgaHeader(0, 2, 2, 2, 32, 0x28));
    // Top row first, each pixel blue, green, red, alpha.
    EXPECT_EQ(bytes.substr(18, 4), std::string("\x40\x30\x20\x10", 4));
    // Offset 26 is the third pixel, (0, 1), whose red is 0x21.
    EXPECT_EQ(bytes.substr(26, 4), std::string("\x40\x30\x21\x10", 4));
    auto back = ImageLib::LoadTGA("two.tga");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(SamePixels(*image, *back));

    // An identification field lies between the header and the pixels.
    WriteFile("id.tga", TgaHeader(5, 2, 2, 2, 32, 0x28) + "hello" + bytes.substr(18));
    // The 5-byte field "hello" is skipped by its length in byte 0.
    auto withId = ImageLib::LoadTGA("id.tga");
    ASSERT_NE(withId, nullptr);
    EXPECT_TRUE(SamePixels(*image, *withId));
}

// Every TGA layout the loader does not handle, and every cut or inconsistent file, gives no
// picture and one ERROR.
TEST_F(ImageLibTest, TgaOtherThanUncompressed32BitTopLeftIsRefused)
{
    // 16 bytes of pixels, enough for 2 × 2 at 32 bits.
    const std::string pixels(2 * 2 * 4, '\x55');
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bottom-left origin", TgaHeader(0, 2, 2, 2, 32, 0x08) + pixels},
        {"24 bits", TgaHeader(0, 2, 2, 2, 24, 0x28) + pixels},
        {"run-length", TgaHeader(0, 10, 2, 2, 32, 0x28) + pixels},
        {"width 0", TgaHeader(0, 2, 0, 2, 32, 0x28) + pixels},
        {"pixels cut short", TgaHeader(0, 2, 2, 2, 32, 0x28) + pixels.substr(1)},
        {"id field past the end", TgaHeader(200, 2, 2, 2, 32, 0x28) + pixels},
        {"header cut short", TgaHeader(0, 2, 2, 2, 32, 0x28).substr(0, 17)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile("bad.tga", c.bytes);
        // Exactly one ERROR per refused file.
        const std::size_t before = ErrorLines();
        EXPECT_EQ(ImageLib::LoadTGA("bad.tga"), nullptr);
        EXPECT_EQ(ErrorLines(), before + 1);
    }
}

// WriteBMP writes a 54-byte header and 32-bit pixels, bottom row first, keeping the alpha byte.
TEST_F(ImageLibTest, BmpWriterStoresRowsBottomUp)
{
    // Pixel (0, 1) is A 0xA0, R 0x10, G 0x22, B 0x33.
    auto image = MakeImage(2, 2, [](int x, int y) { return Argb(0xA0 + x, 0x10 * y, 0x22, 0x33 + x); });
    ASSERT_TRUE(ImageLib::WriteBMP("two.bmp", *image));
    const std::string bytes = ReadFile("two.bmp");
    // A 14-byte file header, a 40-byte info header and 16 bytes of pixels.
    ASSERT_EQ(bytes.size(), 70u);
    // Reads a little-endian 32-bit value at an offset.
    auto le32 = [&](std::size_t at)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The file size, reserved 0, pixel offset 54, info header size 40, width 2, and a positive
    // height of 2, which means bottom-up rows.
    EXPECT_EQ(le32(2), 70u);
    EXPECT_EQ(le32(6), 0u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 2u);
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(le32(26), 1u | 32u << 16); // planes 1, 32 bits per pixel
    // Compression, image size, resolution and palette counts are all 0.
    for (std::size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(le32(at), 0u) << at;
    // The bottom row (y = 1) first.
    EXPECT_EQ(bytes.substr(54, 4), std::string("\x33\x22\x10\xA0", 4));
    // Offset 62 starts the top row (y = 0), whose red is 0.
    EXPECT_EQ(bytes.substr(62, 4), std::string("\x33\x22\x00\xA0", 4));

    // A wider picture reads back pixel for pixel the way BMP readers take it.
    auto wide = MakeImage(5, 3, [](int x, int y) { return Argb(x * 50, y * 80, x * 7, 200 - x * y); });
    ASSERT_TRUE(ImageLib::WriteBMP("wide.bmp", *wide));
    const std::string wideBytes = ReadFile("wide.bmp");
    // Rows of 5 × 4 = 20 bytes are already a multiple of 4, so there is no row padding.
    ASSERT_EQ(wideBytes.size(), 54u + 5 * 3 * 4);
    auto back = Image::Create(5, 3);
    for (int y = 0; y < 3; ++y)
        std::memcpy(back->GetBits() + y * 5, wideBytes.data() + 54 + (2 - y) * 5 * 4, 5 * 4);
    EXPECT_TRUE(SamePixels(*wide, *back));
}

// Every writer refuses an empty picture and a missing folder, and replaces an existing file whole
// on success.
TEST_F(ImageLibTest, WritersRefuseEmptyPicturesAndMissingFolders)
{
    // A default Image has no pixels; each writer must refuse it without creating the file.
    const Image empty;
    auto image = MakeImage(2, 2, [](int, int) { return 0xFF000000u; });
    using Writer = bool (*)(const std::string&, const Image&);
    const struct
    {
        const char* name;
        Writer write;
    } writers[] = {{"png", &ImageLib::WritePNG},
                   {"jpg", &ImageLib::WriteJPEG},
                   {"tga", &ImageLib::WriteTGA},
                   {"bmp", &ImageLib::WriteBMP}};
    for (const auto& w : writers)
    {
        SCOPED_TRACE(w.name);
        const std::string name = std::string("out.") + w.name;
        EXPECT_FALSE(w.write(name, empty));
        EXPECT_FALSE(FileExists(name));
        // A path through a folder that does not exist must fail.
        EXPECT_FALSE(w.write(std::string("no/such/folder/") + name, *image));
        // A picture replaces an older file whole.
        WriteFile(name, "old");
        // The old 3-byte file must be replaced, and no temporary file named after it may remain.
        ASSERT_TRUE(w.write(name, *image));
        EXPECT_NE(ReadFile(name), "old");
        EXPECT_FALSE(FileExists(name + ".tmp"));
    }
}

// ---------------------------------------------------------------------------------------------------
// JPEG 2000

int Rgb8R(int x, int y)
{
    // Red, green and blue expected at (x, y) in the 8 × 6 colour fixtures.
    return (x * 37 + y * 11) & 255;
}
int Rgb8G(int, int y)
{
    return (y * 45 + 7) & 255;
}
int Rgb8B(int x, int y)
{
    return (x * y * 13 + 60) & 255;
}
int Rgb8A(int x, int y)
{
    // The alpha expected in rgba.jp2, at most (7 + 5) × 18 + 30 = 246.
    return (x + y) * 18 + 30;
}

std::uint32_t FixtureRgb(int x, int y)
{
    return Argb(255, Rgb8R(x, y), Rgb8G(x, y), Rgb8B(x, y));
}

int Clamp255(double v)
{
    // Rounds to nearest and clamps to 0 to 255: 254.6 gives 255 and -3 gives 0.
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v + 0.5);
}

// Every JPEG 2000 fixture, in both container forms and several sample layouts, decodes to the
// expected ARGB words without logging an error.
TEST_F(ImageLibTest, Jpeg2000FixturesDecode)
{
    const struct
    {
        const char* file;
        int width, height;
        PixelFn expected;
        int tolerance;
    } cases[] = {
        {"rgb.jp2", 8, 6, &FixtureRgb, 0},
        {"rgb.j2k", 8, 6, &FixtureRgb, 0},
        {"rgba.jp2", 8, 6, &FixtureRgb, 0}, // made opaque
        {"grey12.j2k", 8, 6,
         [](int x, int y)
         {
             // 12-bit samples rescaled to 8 bits with rounding: (1, 1) holds 537 and gives (537 ×
             // 255 + 2047) / 4095 = 33.
             const int v = ((x * 500 + y * 37) * 255 + 2047) / 4095;
             return Argb(255, v, v, v);
         },
         0},
        {"signed8.j2k", 8, 6,
         [](int x, int y)
         {
             // Signed samples x * 30 - 120 + y shifted up by 128: (0, 0) holds -120 and gives 8.
             const int v = x * 30 - 120 + y + 128;
             return Argb(255, v, v, v);
         },
         0},
        {"yuv420.j2k", 8, 6,
         [](int x, int y)
         {
             // YCbCr with chroma halved in both directions, converted with the full-range BT.601
             // equations JPEG uses, within 2 per channel.
             const double luma = 40 + x * 25 + y * 7;
             const double cb = 100 + (x / 2) * 20 - 128.0;
             const double cr = 90 + (y / 2) * 30 - 128.0;
             return Argb(255, Clamp255(luma + 1.402 * cr), Clamp255(luma - 0.344136 * cb - 0.714136 * cr),
                         Clamp255(luma + 1.772 * cb));
         },
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, Fixture(c.file));
        ExpectPixels(ImageLib::LoadJ2K(c.file).get(), c.width, c.height, c.expected, c.tolerance);
    }
    // The codec keeps alpha; the loader makes the picture opaque only while the setting asks for it.
    ImageLib::gJ2KForceOpaque = false;
    // The file's alpha now reaches the picture.
    ExpectPixels(ImageLib::LoadJ2K("rgba.jp2").get(), 8, 6,
                 [](int x, int y)
                 { return (FixtureRgb(x, y) & 0xFFFFFF) | static_cast<std::uint32_t>(Rgb8A(x, y)) << 24; });
    // The format comes from the content, not the name.
    WriteFile("named.j2k", Fixture("rgb.jp2"));
    // A JP2 file under a .j2k name still decodes.
    ExpectPixels(ImageLib::LoadJ2K("named.j2k").get(), 8, 6, &FixtureRgb);
    EXPECT_EQ(ErrorLines(), 0u);
}

// Without the codec, JPEG 2000 files give nothing and log no error, while other formats still
// load; loading the codec again restores them.
TEST_F(ImageLibTest, Jpeg2000NeedsTheCodec)
{
    WriteFile("pic.j2k", Fixture("rgb.j2k"));
    WriteFile("pic.jp2", Fixture("rgb.jp2"));
    // LoadImage("pic") then has no JPEG 2000 candidate and finds nothing else.
    ImageLib::FreeJ2KCodecLibrary();
    EXPECT_EQ(ImageLib::LoadJ2K("pic.j2k"), nullptr);
    EXPECT_EQ(ImageLib::LoadImage("pic", false), nullptr);
    EXPECT_EQ(ErrorLines(), 0u);
    // Other formats are unaffected.
    WriteFile("other.tga", TinyTga(1, 1, 0xFF000000u));
    EXPECT_NE(ImageLib::LoadImage("other", false), nullptr);

    // Loading the codec again makes the same name load.
    ImageLib::LoadJ2KCodecLibrary();
    EXPECT_NE(ImageLib::LoadImage("pic", false), nullptr);
}

// The platform codec on its own, through its stream callbacks.
struct MemoryStream
{
    // The whole stream. position may pass the end after a seek, where reads return 0, and closes
    // counts the close callbacks.
    std::string bytes;
    long position = 0;
    int closes = 0;

    Platform::J2KStream Callbacks()
    {
        Platform::J2KStream s;
        s.user = this;
        // Copies up to count bytes from position and advances it, returning 0 at or past the end.
        s.read = [](void* buffer, long count, void* user) -> long
        {
            auto* m = static_cast<MemoryStream*>(user);
            const long n = std::min<long>(count, static_cast<long>(m->bytes.size()) - m->position);
            if (n <= 0)
                return 0;
            std::memcpy(buffer, m->bytes.data() + m->position, static_cast<std::size_t>(n));
            m->position += n;
            return n;
        };
        // SEEK_SET and SEEK_CUR are handled, and any other origin counts from the end. A negative
        // target returns -1 and leaves position unchanged.
        s.seek = [](void* user, long offset, int origin)
        {
            auto* m = static_cast<MemoryStream*>(user);
            const long base = origin == SEEK_SET   ? 0
                              : origin == SEEK_CUR ? m->position
                                                   : static_cast<long>(m->bytes.size());
            if (base + offset < 0)
                return -1;
            m->position = base + offset;
            return 0;
        };
        s.tell = [](void* user) { return static_cast<MemoryStream*>(user)->position; };
        // Counts calls, so a test can check that the codec closes the stream once.
        s.close = [](void* user) { ++static_cast<MemoryStream*>(user)->closes; };
        return s;
    }
};

// The raw codec reports size, components and resolution levels, checks its option string and
// buffer size, and respects the row pitch.
TEST(J2KCodec, SizesLevelsAndOptions)
{
    EXPECT_GE(Platform::J2KGetVersion(), 0x120000u);
    // The 8 × 6 three-component fixture.
    MemoryStream stream{Fixture("rgb.jp2")};
    Platform::J2KHandle handle = Platform::J2KOpenCustom(stream.Callbacks());
    ASSERT_NE(handle, nullptr);
    int width = 0, height = 0, components = 0;
    EXPECT_EQ(Platform::J2KGetInfo(handle, &width, &height, &components), 0);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(components, 3);
    // Resolution level 1 halves each side, so 8 × 6 becomes 4 × 3.
    EXPECT_EQ(Platform::J2KGetResolutionDimensions(handle, 1, &width, &height), 0);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    // Made with three resolutions: levels 0 to 2.
    EXPECT_EQ(Platform::J2KGetResolutionDimensions(handle, 3, &width, &height), Platform::kJ2KBadArgument);

    // 16 pixels: three rows of 4 at a pitch of 5 need 5 + 5 + 4 = 14, plus spare.
    std::vector<std::uint32_t> pixels(4 * 3 + 4);
    auto* buffer = reinterpret_cast<unsigned char*>(pixels.data());
    int size = 4 * 3 * 4;
    int pitch = 4 * 4;
    // bpp=3 is refused as unsupported. At full resolution, 48 bytes are too small for 8 × 6 × 4 =
    // 192.
    EXPECT_EQ(Platform::J2KDecode(handle, &buffer, &size, "bpp=3", &pitch), Platform::kJ2KUnsupported);
    EXPECT_EQ(Platform::J2KDecode(handle, &buffer, &size, "bpp=4,rl=0", &pitch), Platform::kJ2KBufferTooSmall);
    EXPECT_EQ(Platform::J2KGetLastError(), Platform::kJ2KBufferTooSmall);
    // Half size, with rows padded to 5 pixels.
    pitch = 5 * 4;
    // 64 bytes now, enough for the half-size picture at a pitch of 20 bytes.
    size = static_cast<int>(pixels.size() * 4);
    pixels.assign(pixels.size(), 0xDEADBEEF);
    ASSERT_EQ(Platform::J2KDecode(handle, &buffer, &size, "bpp=4,rl=1", &pitch), 0);
    // pixels[4] is the padding slot of the first row, past its 4 decoded pixels.
    EXPECT_EQ(pixels[4], 0xDEADBEEF); // padding untouched
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 5 + x)] >> 24, 0xFFu);
    // A second decode on the same handle is refused with kJ2KBadArgument.
    EXPECT_EQ(Platform::J2KDecode(handle, &buffer, &size, "bpp=4,rl=1", &pitch), Platform::kJ2KBadArgument);
    EXPECT_EQ(Platform::J2KClose(handle), 0);
    // Closing calls the stream's close exactly once.
    EXPECT_EQ(stream.closes, 1);
}

// Non-JPEG 2000 data, impossible sizes, cut data and missing files each fail with their own error
// code.
TEST(J2KCodec, BadStreamsReportErrors)
{
    // Plain text is refused as an unknown format, and the error has a non-empty description.
    MemoryStream text{"this is not a picture at all"};
    EXPECT_EQ(Platform::J2KOpenCustom(text.Callbacks()), nullptr);
    EXPECT_EQ(Platform::J2KGetLastError(), Platform::kJ2KUnknownFormat);
    EXPECT_STRNE(Platform::J2KGetErrorStr(Platform::kJ2KUnknownFormat), "");

    // Size fields are checked before OpenJPEG sets anything up for them.
    const std::string good = Fixture("rgb.j2k");
    // Writes a big-endian 32-bit value at an offset into a copy of the codestream: offset 8 is the
    // width and 24 the tile width.
    auto withSiz = [&](std::size_t at, std::uint32_t value)
    {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
        return bytes;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        int error;
    } sizes[] = {
        {"width 16711688", withSiz(8, 0x00FF0008), Platform::kJ2KTooLarge},
        {"width 16385", withSiz(8, 16385), Platform::kJ2KTooLarge},
        {"one-pixel-wide tiles", withSiz(24, 1), Platform::kJ2KOk}, // 8 tiles: the header still opens
        {"tile width 0", withSiz(24, 0), Platform::kJ2KBadHeader},
    };
    // Each edit either opens (kJ2KOk expected) or fails with the listed error.
    for (const auto& c : sizes)
    {
        SCOPED_TRACE(c.name);
        MemoryStream stream{c.bytes};
        Platform::J2KHandle handle = Platform::J2KOpenCustom(stream.Callbacks());
        if (c.error == Platform::kJ2KOk)
        {
            EXPECT_NE(handle, nullptr);
            Platform::J2KClose(handle);
        }
        else
        {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(Platform::J2KGetLastError(), c.error);
        }
    }
    {
        // 16384 x 6 pixels in tiles of one pixel: more tiles than a codestream can number.
        std::string bytes = withSiz(8, 16384);
        // Tile width and height both 1: 16384 × 6 = 98304 tiles.
        bytes = bytes.substr(0, 24) + std::string("\0\0\0\x01\0\0\0\x01", 8) + bytes.substr(32);
        MemoryStream stream{bytes};
        EXPECT_EQ(Platform::J2KOpenCustom(stream.Callbacks()), nullptr);
        EXPECT_EQ(Platform::J2KGetLastError(), Platform::kJ2KBadHeader);
    }
    {
        // 16384 x 6 pixels in tiles of 4 x 1: 24576 tiles, which OpenJPEG would set up at about 11 KB each.
        std::string bytes = withSiz(8, 16384);
        // Tiles of 4 × 1 over 16384 × 6 pixels.
        bytes = bytes.substr(0, 24) + std::string("\0\0\0\x04\0\0\0\x01", 8) + bytes.substr(32);
        MemoryStream stream{bytes};
        EXPECT_EQ(Platform::J2KOpenCustom(stream.Callbacks()), nullptr);
        EXPECT_EQ(Platform::J2KGetLastError(), Platform::kJ2KTooLarge);
    }

    // Cut inside the tile data: the header opens, the decode fails with OpenJPEG's reason.
    MemoryStream cut{good.substr(0, good.size() * 2 / 3)};
    // Two thirds of the file still holds the whole header, so opening succeeds.
    Platform::J2KHandle handle = Platform::J2KOpenCustom(cut.Callbacks());
    ASSERT_NE(handle, nullptr);
    std::vector<std::uint32_t> pixels(8 * 6);
    auto* buffer = reinterpret_cast<unsigned char*>(pixels.data());
    int size = 8 * 6 * 4;
    int pitch = 8 * 4;
    EXPECT_EQ(Platform::J2KDecode(handle, &buffer, &size, "bpp=4,rl=0", &pitch), Platform::kJ2KDecodeFailed);
    const std::string message = Platform::J2KGetErrorStr(Platform::J2KGetLastError());
    // The message has a ": " before the codec's own reason.
    EXPECT_NE(message.find(": "), std::string::npos) << message;
    Platform::J2KClose(handle);

    // A missing path fails with kJ2KCannotOpen, while the real fixture opens by path and closes
    // with 0.
    EXPECT_EQ(Platform::J2KOpenFile("no-such-file.j2k"), nullptr);
    EXPECT_EQ(Platform::J2KGetLastError(), Platform::kJ2KCannotOpen);
    handle = Platform::J2KOpenFile((std::string(PW_SOURCE_DIR) + "/tests/data/images/rgb.j2k").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Platform::J2KClose(handle), 0);
}

// ---------------------------------------------------------------------------------------------------
// Hostile files: a few kilobytes that claim a huge picture, or the largest accepted one with its data cut
// short. A claim over the limit is refused by its size alone, before anything is allocated for it (a
// 16384 x 16384 picture would be 1 GB).

std::string GreyPng(int width, int height)
{
    // Claims width × height but writes a single row of grey 90, so the file stays small whatever
    // size it claims.
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = 0;
    spec.rowsWritten = 1;
    spec.samples.assign(static_cast<std::size_t>(width), 90);
    return MakePng(spec);
}

// A GIF whose one image claims width x height; its data is that of `frame`.
std::string GifClaiming(int width, int height, GifFrame frame, std::vector<Rgb> table)
{
    // Encodes frame at its real size, then rewrites only the size fields in its descriptor.
    GifSpec spec;
    spec.globalTable = std::move(table);
    spec.frames = {std::move(frame)};
    std::string bytes = MakeGif(spec);
    // With no extension before the image, the first ',' after the header and global table is the
    // descriptor; its width and height are little-endian at +5 and +7.
    const std::size_t descriptor = bytes.find(',', 13 + spec.globalTable.size() * 3);
    bytes[descriptor + 5] = static_cast<char>(width & 0xFF);
    bytes[descriptor + 6] = static_cast<char>(width >> 8);
    bytes[descriptor + 7] = static_cast<char>(height & 0xFF);
    bytes[descriptor + 8] = static_cast<char>(height >> 8);
    return bytes;
}

// The 8 x 6 codestream fixture claiming width x height in one tile.
std::string J2kClaiming(int width, int height)
{
    // Overwrites the image size and the tile size with the same values, so the claim is one tile.
    std::string bytes = Fixture("rgb.j2k");
    auto put = [&](std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    put(8, static_cast<std::uint32_t>(width)); // Xsiz and Ysiz in the size marker
    put(12, static_cast<std::uint32_t>(height));
    put(24, static_cast<std::uint32_t>(width)); // XTsiz and YTsiz: one tile
    put(28, static_cast<std::uint32_t>(height));
    return bytes;
}

struct HostileCase
{
    const char* file;
    std::string bytes;
    int width; // 0: refused
    int height;
    const char* refusal; // follows the file name in the log line; null: not checked
};

// Adds a loop that loads and times the cases, and builders for small inputs that later claim large
// sizes.
class HostileImageTest : public ImageLibTest
{
protected:
    // Loads each file by name and checks the outcome; returns the time spent inside the loader.
    static std::chrono::steady_clock::duration LoadAll(const std::vector<HostileCase>& cases)
    {
        // Loads each case by name through LoadImage, so the extension picks the format, and times
        // only the loader calls. Every file must stay under 8000 bytes, so no claim is backed by
        // its own data.
        std::chrono::steady_clock::duration spent{};
        for (const HostileCase& c : cases)
        {
            SCOPED_TRACE(c.file);
            EXPECT_LT(c.bytes.size(), 8000u);
            WriteFile(c.file, c.bytes);
            // The log size before the load, so the refusal is searched for only in what this load
            // wrote.
            const std::size_t logged = LogText().size();
            const auto start = std::chrono::steady_clock::now();
            const auto image = ImageLib::LoadImage(c.file, false);
            spent += std::chrono::steady_clock::now() - start;
            if (c.width == 0)
            {
                EXPECT_EQ(image, nullptr);
                if (c.refusal)
                {
                    const std::string log = LogText();
                    EXPECT_NE(log.find(std::string(c.file) + ": " + c.refusal, logged), std::string::npos)
                        << log.substr(logged);
                }
            }
            else if (image)
            {
                EXPECT_EQ(image->GetWidth(), c.width);
                EXPECT_EQ(image->GetHeight(), c.height);
            }
            else
            {
                ADD_FAILURE() << "no picture";
            }
        }
        return spent;
    }

    // A 16 × 16 colour JPEG, baseline or progressive, optionally 4:4:4; WithJpegSize then rewrites
    // its claimed size.
    static std::string Colour16(bool progressive, bool fullChroma = false)
    {
        JpegSpec spec{16, 16, 3, progressive,
                      Blocks(16, 16, 3, [](int x, int y, int c) { return (x * 9 + y * 5 + c * 70) & 255; })};
        spec.fullChroma = fullChroma;
        return MakeJpeg(spec);
    }

    // 64 x 64 noise in 256 colours: about 5 KB of codes, enough for any accepted size to pass the check of
    // pixels against data.
    static GifFrame Noise()
    {
        // A fixed seed, so the data is the same on every run.
        std::mt19937 random(3);
        return Frame(64, 64, [&](int, int) { return static_cast<int>(random() % 256); });
    }
    // A 256-entry grey ramp, which gives the noise a code size of 8.
    static std::vector<Rgb> Grey256()
    {
        std::vector<Rgb> table;
        for (int i = 0; i < 256; ++i)
            table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
        return table;
    }
};

// Every claim over the limit, in every format, is refused by its header; so are the cheap-to-spot lies
// at the largest accepted size. Nothing here allocates the picture, so the whole table takes
// milliseconds: clearing the 1 GB of the largest claim alone would take longer than the limit.
TEST_F(HostileImageTest, OversizedClaimsAreRefusedBeforeAllocating)
{
    // These cases probe the size limits: a side over 8192 is refused, and so is 8192 × 4097 by
    // area, while 8192 × 4096 passes the size check and meets the other checks.
    const std::string jpeg = Colour16(false);
    const std::string progressive = Colour16(true);
    const std::vector<Rgb> table = GifTable(8);
    const GifFrame small = Frame(16, 16, [](int x, int y) { return (x + y) % 8; });
    // The cut files at 16 × 16 must still load at full size; huge.bmp gives nothing and its log is
    // not checked.
    const std::vector<HostileCase> cases = {
        {"huge.png", GreyPng(16384, 16384), 0, 0, "image size 16384x16384 is over the limit"},
        {"wide.png", GreyPng(8193, 1), 0, 0, "image size 8193x1 is over the limit"},
        {"tall.png", GreyPng(1, 8193), 0, 0, "image size 1x8193 is over the limit"},
        {"area.png", GreyPng(8192, 4097), 0, 0, "image size 8192x4097 is over the limit"},
        {"huge.jpg", WithJpegSize(jpeg, 16384, 16384), 0, 0, "image size 16384x16384 is over the limit"},
        {"huge-progressive.jpg", WithJpegSize(progressive, 16384, 16384), 0, 0,
         "image size 16384x16384 is over the limit"},
        {"area-progressive.jpg", WithJpegSize(progressive, 8192, 4097), 0, 0, "image size 8192x4097 is over the limit"},
        // Accepted size, but every coefficient of 4:4:4 colour would be 192 MB on top of the picture.
        {"largest-progressive-444.jpg", WithJpegSize(Colour16(true, true), 8192, 4096), 0, 0,
         "needs more than 100 MB to decode"},
        {"cut.jpg", jpeg.substr(0, FindJpegMarker(jpeg, 0xDA, 0xDA) + 20), 16, 16, nullptr},
        {"huge.gif", GifClaiming(16384, 16384, small, table), 0, 0, "image size 16384x16384 is over the limit"},
        {"area.gif", GifClaiming(8192, 4097, Noise(), Grey256()), 0, 0, "image size 8192x4097 is over the limit"},
        {"largest-few-bytes.gif", GifClaiming(8192, 4096, small, table), 0, 0, "the image is larger than its data"},
        {"cut.gif", GifClaiming(16, 16, small, table).substr(0, 60), 16, 16, nullptr},
        {"huge.tga", TgaHeader(0, 2, 65535, 65535, 32, 0x28) + std::string(64, '\0'), 0, 0,
         "image size 65535x65535 is over the limit"},
        {"largest-few-bytes.tga", TgaHeader(0, 2, 8192, 4096, 32, 0x28) + std::string(64, '\0'), 0, 0, "truncated"},
        {"huge.j2k", J2kClaiming(16384, 16384), 0, 0, "image size 16384x16384 is over the limit"},
        {"area.j2k", J2kClaiming(8192, 4097), 0, 0, "image size 8192x4097 is over the limit"},
        // No loader reads BMP: the name tries nothing.
        {"huge.bmp", "BM" + std::string(52, '\x7F'), 0, 0, nullptr},
    };
    // The whole table must load in under 2 seconds.
    EXPECT_LT(LoadAll(cases), std::chrono::seconds(2));
}

// The largest accepted size with almost no data: the picture (128 MB) is made and filled with what the
// data gives. The progressive JPEG is the worst case for memory: libjpeg holds its coefficients (96 MB
// for 4:2:0 colour) beside the picture. Not timed: the cost is clearing the picture's pages, which
// depends on the machine.
TEST_F(HostileImageTest, LargestAcceptedSizeLoadsFromCutData)
{
    // Both files must load as full 8192 × 4096 pictures from a few kilobytes of data.
    const std::vector<HostileCase> cases = {
        {"largest-progressive.jpg", WithJpegSize(Colour16(true), 8192, 4096), 8192, 4096, nullptr},
        {"largest.gif", GifClaiming(8192, 4096, Noise(), Grey256()), 8192, 4096, nullptr},
    };
    LoadAll(cases);
}

// ---------------------------------------------------------------------------------------------------
// Damaged files: every truncation and every flipped byte of a good file of each format gives either no
// picture (with a logged error) or a sane one, and never reads or writes out of bounds (run this under
// the sanitizers). JPEG and GIF cut inside their image data give the full-size picture with what arrived;
// the other formats refuse every truncated file.

struct DamageCase
{
    const char* name;
    const char* extension;
    std::string bytes;
    std::size_t mustFailBelow;         // every truncation shorter than this gives no picture
    std::size_t fullSizeFrom;          // every truncation at least this long gives a full-size picture
    std::vector<std::size_t> badFlips; // offsets whose flipped byte gives no picture
};

// One good file per format, with the truncation lengths that must fail or must load and the
// offsets whose flipped byte must fail.
std::vector<DamageCase> DamageCases()
{
    std::vector<DamageCase> cases;
    PngSpec png;
    png.width = 6;
    png.height = 4;
    png.interlaced = true;
    for (int i = 0; i < 6 * 4; ++i)
        png.samples.insert(png.samples.end(), {static_cast<std::uint16_t>(i * 9), 40, 200, 255});
    std::string bytes = MakePng(png);
    // PNG refuses every truncation: fullSizeFrom equals the size, so no shorter file has to load.
    // Offsets 0 and 1 lie in the signature, 12 in the chunk type, 17 in the width (which becomes
    // 0x00FF0006 = 16711686) and 24 is the bit depth.
    cases.push_back({"png", ".png", bytes, bytes.size(), bytes.size(), {0, 1, 12, 17, 24}});

    // Cut before the first scan: no picture. Cut inside the data of the last scan: libjpeg ends the data
    // there. (A cut inside a table between two progressive scans may be a libjpeg error.) Coded data never
    // holds FF DA: an FF there is followed by 00.
    auto scanData = [](const std::string& jpeg)
    {
        // The last scan header, found from the end; the returned offset is where its coded data
        // starts, past the marker and the length it gives.
        const std::size_t scan = jpeg.rfind("\xFF\xDA");
        EXPECT_NE(scan, std::string::npos);
        return scan + 2 +
               (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[scan + 2])) << 8 |
                static_cast<unsigned char>(jpeg[scan + 3]));
    };
    // A cut before the first scan must fail, and from the start of the last scan's data on the
    // full size must load; flipping byte 0 or 1 breaks the start of image.
    bytes = MakeJpeg({16, 16, 3, false, Blocks(16, 16, 3, [](int x, int y, int c) { return x * 10 + y * c; })});
    // A flipped FF of a marker is a stray byte, which libjpeg skips with a warning.
    cases.push_back({"jpeg", ".jpg", bytes, FindJpegMarker(bytes, 0xDA, 0xDA), scanData(bytes), {0, 1}});
    // The same bounds for a progressive grey file, whose last scan comes after several others.
    bytes = MakeJpeg({16, 16, 1, true, Blocks(16, 16, 1, [](int x, int y, int) { return x * 10 + y; })});
    cases.push_back({"progressive jpeg", ".jpg", bytes, FindJpegMarker(bytes, 0xDA, 0xDA), scanData(bytes), {0, 1}});

    GifSpec gif;
    gif.globalTable = GifTable(8);
    gif.frames = {Frame(9, 7, [](int x, int y) { return (x * y + x) % 8; })};
    gif.frames[0].transparentIndex = 2;
    bytes = MakeGif(gif);
    // Header 13, table 24, graphic control 8, descriptor 10: then the code size byte, which must be there.
    constexpr std::size_t gifData = 13 + 24 + 8 + 10;
    // Files shorter than 56 bytes, cut before the code size byte at offset 55, must fail, and from
    // 57 bytes on a full-size picture must load. Offsets 0, 1, 2 and 4 lie in the signature; at
    // gifData the code size 3 becomes 252.
    cases.push_back({"gif", ".gif", bytes, gifData + 1, gifData + 2, {0, 1, 2, 4, gifData}});
    bytes = Fixture("interlaced.gif");
    const std::size_t interlacedData = GifCodeSizeOffset(bytes);
    // The same bounds for the fixture from another encoder, with its code size offset found by
    // parsing.
    cases.push_back({"interlaced gif", ".gif", bytes, interlacedData + 1, interlacedData + 2, {0, 1, 2, 4}});

    auto tga = MakeImage(3, 5, [](int x, int y) { return Argb(x * 80, y * 50, 7, 9); });
    EXPECT_TRUE(ImageLib::WriteTGA("damage.tga", *tga));
    bytes = ReadFile("damage.tga");
    // 3 × 5 from WriteTGA. Flips at 2 (image type), 13 and 15 (the width and height high bytes,
    // giving 65283 and 65285), 16 (depth) and 17 (descriptor) must fail.
    cases.push_back({"tga", ".tga", bytes, bytes.size(), bytes.size(), {2, 13, 15, 16, 17}});

    bytes = Fixture("rgb.j2k");
    // For both JPEG 2000 files, the listed flips near the start of the file must fail.
    cases.push_back({"j2k", ".j2k", bytes, bytes.size(), bytes.size(), {0, 1, 2, 3}});
    bytes = Fixture("rgba.jp2");
    cases.push_back({"jp2", ".jp2", bytes, bytes.size(), bytes.size(), {3, 4, 5, 6, 7}});
    return cases;
}

// The integer parameter indexes DamageCases().
class DamagedImageTest : public ImageLibTest, public testing::WithParamInterface<int>
{
};

// Tries every truncation and every single-byte flip of one good file, and checks each result
// against that case's bounds.
TEST_P(DamagedImageTest, NeverCrashesAndGivesNothingOrTheFullSize)
{
    const std::vector<DamageCase> all = DamageCases();
    const DamageCase& c = all.at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(c.name);
    const std::string name = std::string("damaged") + c.extension;
    WriteFile(name, c.bytes);
    // The undamaged file must load; its size and pixels are the reference.
    const auto intact = ImageLib::LoadImage(name, false);
    ASSERT_NE(intact, nullptr);

    std::size_t failures = 0;
    const std::size_t errorsBefore = ErrorLines();
    // Every prefix shorter than the whole file, from empty up.
    for (std::size_t length = 0; length < c.bytes.size(); ++length)
    {
        WriteFile(name, c.bytes.substr(0, length));
        const auto image = ImageLib::LoadImage(name, false);
        if (!image)
            ++failures;
        else if (c.fullSizeFrom < c.bytes.size())
        {
            // A format that keeps partial data must give the intact file's size.
            EXPECT_EQ(image->GetWidth(), intact->GetWidth()) << length << " bytes";
            EXPECT_EQ(image->GetHeight(), intact->GetHeight()) << length << " bytes";
        }
        else
        {
            // Any other format may only give the intact picture itself; its mustFailBelow demands
            // no picture at all.
            EXPECT_TRUE(SamePixels(*image, *intact)) << "a partial picture from " << length << " bytes";
        }
        if (length < c.mustFailBelow)
        {
            EXPECT_EQ(image, nullptr) << "a picture from " << length << " bytes";
        }
        if (length >= c.fullSizeFrom)
        {
            EXPECT_NE(image, nullptr) << "no picture from " << length << " bytes";
        }
    }
    // Each byte in turn is XORed with 0xFF.
    for (std::size_t at = 0; at < c.bytes.size(); ++at)
    {
        std::string flipped = c.bytes;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        WriteFile(name, flipped);
        const auto image = ImageLib::LoadImage(name, false);
        const bool mustFail = std::find(c.badFlips.begin(), c.badFlips.end(), at) != c.badFlips.end();
        if (!image)
            ++failures;
        else
        {
            // A picture from a damaged file must be non-empty and within kMaxImageSide on each
            // side.
            EXPECT_FALSE(mustFail) << "a picture with byte " << at << " flipped";
            EXPECT_GT(image->GetWidth(), 0);
            EXPECT_GT(image->GetHeight(), 0);
            EXPECT_LE(image->GetWidth(), ImageLib::kMaxImageSide);
            EXPECT_LE(image->GetHeight(), ImageLib::kMaxImageSide);
        }
    }
    // Each failed load logged at least one error.
    EXPECT_GE(ErrorLines() - errorsBefore, failures);
}

std::string DamageCaseName(const testing::TestParamInfo<int>& param)
{
    // The names follow the order of DamageCases(), and Range(0, 8) below must match its 8 entries.
    static const char* const kNames[] = {"Png", "Jpeg", "ProgressiveJpeg", "Gif", "InterlacedGif", "Tga", "J2k", "Jp2"};
    return kNames[param.param];
}

// One instance per entry of DamageCases().
INSTANTIATE_TEST_SUITE_P(EveryFormat, DamagedImageTest, testing::Range(0, 8), &DamageCaseName);

} // namespace
