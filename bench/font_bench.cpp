// Image font speed: glyphs per second through DrawStringLayered for 30-character strings with one to three
// layers (pool fill, order buckets, one image draw per glyph and layer), and the rebuild of the active layers
// after a point-size change (65,536 glyph records and a scaled strip per layer).

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "tests/support/one_image_font_host.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
