// Image font speed: glyphs per second through DrawStringLayered for 30-character strings with one to three
// layers (pool fill, order buckets, one image draw per glyph and layer), and the rebuild of the active layers
// after a point-size change (65,536 glyph records and a scaled strip per layer).
//
// System-font text on a memory image against a glyph-cache compositor over pixman: the same 30 characters
// of DejaVu Sans at 12 points drawn onto an opaque 1024 x 768 image, ours through the drawing context, and
// pixman's as OVER of a solid colour through each glyph's 8-bit coverage, taken once from our own drawing
// of the character and kept in pixman's glyph cache. After the run the ratio of the two rates is printed.

#include "bench/pixman_compare.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/sys_font.hpp"
#include "tests/support/one_image_font_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pixman.h>
#include <string>
#include <vector>

namespace
{

constexpr int kGlyphWidth = 10;
constexpr int kGlyphHeight = 14;
constexpr int kFirst = 32;
constexpr int kCount = 95; // printable ASCII

// Opaque and half-transparent pixels, so the glyph draws blend.
TestSupport::OneImageFontHost MakeHost()
{
    return TestSupport::OneImageFontHost(
        kGlyphWidth * kCount, kGlyphHeight, [](int i) { return (i % 3 == 0) ? 0xFFFFFFFFu : 0x80FFFFFFu; }, false);
}

// A descriptor of `layers` layers: the face, an outline one pixel around, a shadow two pixels down.
std::string WriteDescriptor(int layers)
{
    const std::string folder = std::filesystem::temp_directory_path() / "pw_font_bench";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/bench" + std::to_string(layers) + ".txt";
    std::ofstream out(path);
    out << "SetDefaultPointSize 20;\nCreateLayer Main;\nLayerSetImage Main 'glyphs.png';\n"
        << "LayerSetPointSize Main 20;\nLayerSetAscent Main 11;\nDefine Chars (";
    for (int c = kFirst; c < kFirst + kCount; ++c)
        out << (c == '\'' ? "\"'\"" : c == '\\' ? "'\\\\'" : "'" + std::string(1, static_cast<char>(c)) + "'") << ' ';
    out << ");\nCreateHorzSpanRectList Rects (0 0 0 " << kGlyphHeight << ") (";
    for (int c = 0; c < kCount; ++c)
        out << kGlyphWidth << ' ';
    out << ");\nLayerSetImageMap Main Chars Rects;\nLayerSetCharWidths Main Chars (";
    for (int c = 0; c < kCount; ++c)
        out << kGlyphWidth - 1 << ' ';
    out << ");\nLayerSetSpacing Main 1;\nLayerSetBaseOrder Main 2;\n";
    if (layers >= 2)
        out << "CreateLayerFrom Outline Main;\nLayerSetBaseOrder Outline 1;\nLayerSetOffset Outline (-1 -1);\n"
            << "LayerSetColorMult Outline (0 0 0 1);\n";
    if (layers >= 3)
        out << "CreateLayerFrom Shadow Main;\nLayerSetBaseOrder Shadow 0;\nLayerSetOffset Shadow (2 2);\n"
            << "LayerSetColorMult Shadow (0 0 0 0.5);\n";
    return path;
}

const std::string kText = "The quick brown fox jumps over"; // 30 characters

void DrawString(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    TestSupport::OneImageFontHost host = MakeHost();
    Kest::ImageFont font(&host, WriteDescriptor(layers));
    if (!font.GetData().IsLoaded())
    {
        state.SkipWithError("descriptor did not load");
        return;
    }
    Kest::MemoryImage canvas(nullptr);
    canvas.Create(400, 40);
    canvas.Clear();
    auto g = canvas.CreateGraphics();
    for (auto _ : state)
        font.DrawString(g.get(), 10, 25, kText, Kest::Color(255, 255, 255), Kest::Rect(0, 0, 400, 40));
    // Glyphs of the text, each drawn once per layer.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(kText.size()));
    state.counters["glyph_draws"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kText.size()) * layers,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(DrawString)->Arg(1)->Arg(2)->Arg(3);

void RebuildAfterPointSizeChange(benchmark::State& state)
{
    TestSupport::OneImageFontHost host = MakeHost();
    Kest::ImageFont font(&host, WriteDescriptor(static_cast<int>(state.range(0))));
    int size = 15;
    for (auto _ : state)
    {
        font.SetPointSize(size);
        font.EnsureActiveLayers();
        size = size == 15 ? 16 : 15;
    }
}
BENCHMARK(RebuildAfterPointSizeChange)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const Kest::Color kInk(250, 220, 120, 255);
constexpr int kBaselineX = 100, kBaselineY = 300;

std::vector<std::uint32_t> OpaqueCanvas()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(PixmanCompare::kDestWidth) * PixmanCompare::kDestHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8 & 0xFFFFFFu);
    return pixels;
}

void BM_SysFontOnMemoryImage(benchmark::State& state)
{
    auto font = Kest::SysFont::FromFontFile(kFontFile, 12);
    if (!font)
    {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    const std::vector<std::uint32_t> pixels = OpaqueCanvas();
    Kest::MemoryImage canvas(nullptr);
    canvas.SetBits(pixels.data(), PixmanCompare::kDestWidth, PixmanCompare::kDestHeight, true);
    auto g = canvas.CreateGraphics();
    g->SetFont(font.get());
    g->SetColor(kInk);
    for (auto _ : state)
    {
        g->DrawString(kText, kBaselineX, kBaselineY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(kText.size()));
}
BENCHMARK(BM_SysFontOnMemoryImage);

void BM_PixmanGlyphCache(benchmark::State& state)
{
    auto font = Kest::SysFont::FromFontFile(kFontFile, 12);
    if (!font)
    {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    // Each character's coverage: the alpha of its drawing in white onto a transparent image.
    const int height = font->GetHeight();
    const int ascent = font->GetAscent();
    pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
    std::map<char, std::vector<std::uint8_t>> coverage;
    pixman_glyph_cache_freeze(cache);
    for (char ch : kText)
    {
        if (coverage.count(ch))
            continue;
        const int width = std::max(1, font->CharWidth(static_cast<char16_t>(ch)));
        Kest::MemoryImage cell(nullptr);
        cell.Create(width, height);
        auto g = cell.CreateGraphics();
        g->SetFont(font.get());
        g->SetColor(Kest::Color(255, 255, 255, 255));
        g->DrawString(std::string(1, ch), 0, ascent);
        const int stride = (width + 3) & ~3;
        std::vector<std::uint8_t>& bytes = coverage[ch];
        bytes.assign(static_cast<std::size_t>(stride) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes[static_cast<std::size_t>(y * stride + x)] =
                    static_cast<std::uint8_t>(cell.GetBits()[y * width + x] >> 24);
        pixman_image_t* glyph =
            pixman_image_create_bits(PIXMAN_a8, width, height, reinterpret_cast<std::uint32_t*>(bytes.data()), stride);
        pixman_glyph_cache_insert(cache, font.get(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(ch)), 0,
                                  ascent, glyph);
        pixman_image_unref(glyph);
    }
    pixman_glyph_cache_thaw(cache);
    std::vector<pixman_glyph_t> glyphs;
    int pen = kBaselineX;
    for (char ch : kText)
    {
        glyphs.push_back(
            {pen, kBaselineY,
             pixman_glyph_cache_lookup(cache, font.get(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(ch)))});
        pen += font->CharWidth(static_cast<char16_t>(ch));
    }

    std::vector<std::uint32_t> pixels = OpaqueCanvas();
    pixman_image_t* dest =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, PixmanCompare::kDestWidth, PixmanCompare::kDestHeight, pixels.data(),
                                 PixmanCompare::kDestWidth * 4);
    const pixman_color_t colour = PixmanCompare::PixmanColour(kInk);
    pixman_image_t* ink = pixman_image_create_solid_fill(&colour);
    for (auto _ : state)
    {
        pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, ink, dest, 0, 0, 0, 0, cache, static_cast<int>(glyphs.size()),
                                        glyphs.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(ink);
    pixman_image_unref(dest);
    pixman_glyph_cache_destroy(cache);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(kText.size()));
}
BENCHMARK(BM_PixmanGlyphCache);

} // namespace

int main(int argc, char** argv)
{
    return PixmanCompare::RunAndPrintRatios(argc, argv, {{"BM_SysFontOnMemoryImage", "BM_PixmanGlyphCache"}});
}
