// Software rasterizer speed: a full-screen 800 x 600 textured quad (scaled only, and turned by 30 degrees),
// and 1000 rotated 32 x 32 sprites through TriRasterDrawStrip, per routine class and destination layout
// (ARGB, x888, RGB565, RGB555), against pixman's transformed composite of the same images (nearest and
// bilinear) onto a destination of the same layout in the same run; the tinted classes (modulated, vertex
// coloured) also against the same op through a solid mask of their alpha. Prints Mpix/s and, at the end, each
// case's ratio to the matching pixman case. Informational: machines differ, so nothing here fails a build.
// The mesh cases draw a chain level's water: a 32 x 24 grid of swaying cells over a 1024 x 768 x888 screen
// from a 256 x 256 opaque texture, each triangle its own call as the triangle blit makes them (time a triangle
// is the figure to watch: the cells are small).

#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_fill_local.hpp"
#include "framework/raster/visible_spans.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <pixman.h>
#include <string>
#include <vector>

namespace
{

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kQuadTexture = 512;
constexpr int kSpriteSize = 32;
constexpr int kSpriteCount = 1000;
constexpr double kSpriteAngle = 30.0 * 3.14159265358979 / 180.0;
// A square this big turned by 30 degrees covers the whole screen.
constexpr double kTurnedQuadSize = 1000.0;

enum class Shape
{
    Quad,       // the texture scaled onto the screen
    TurnedQuad, // the texture scaled and turned, covering the screen
    Sprites
};

// Destination layouts, with pixman's name for each.
enum class Target
{
    Argb,
    X888,
    Rgb565,
    Rgb555
};

struct TargetInfo
{
    const char* name;
    int format;
    int pixelSize;
    pixman_format_code_t pixman;
    std::uint32_t background; // one pixel of the layout, repeated to fill a 32-bit word where it is 16 bits
};

TargetInfo InfoOf(Target target)
{
    switch (target)
    {
    case Target::Argb:
        return {"argb", Kest::kRasterFormatARGB8888, 4, PIXMAN_a8r8g8b8, 0xFF203040u};
    case Target::X888:
        return {"x888", Kest::kRasterFormatX888, 4, PIXMAN_x8r8g8b8, 0xFF203040u};
    case Target::Rgb565:
        return {"rgb565", Kest::kRasterFormatRGB565, 2, PIXMAN_r5g6b5, 0x21882188u};
    case Target::Rgb555:
        return {"rgb555", Kest::kRasterFormatRGB555, 2, PIXMAN_x1r5g5b5, 0x10C810C8u};
    }
    return {"?", 0, 4, PIXMAN_a8r8g8b8, 0};
}

// Room for a screen of any layout, filled with the layout's background.
std::vector<std::uint32_t> MakeScreen(const TargetInfo& info)
{
    return std::vector<std::uint32_t>(static_cast<std::size_t>(kScreenWidth * kScreenHeight * info.pixelSize / 4),
                                      info.background);
}

double PixelsOf(Shape shape)
{
    return shape == Shape::Sprites ? double{kSpriteCount} * kSpriteSize * kSpriteSize
                                   : double{kScreenWidth} * kScreenHeight;
}

enum class Alpha
{
    Opaque, // every texel alpha 255
    Mixed,  // a third alpha 0, a third 255, a third partial
    Sprite  // a disc: opaque inside, transparent outside, a soft rim
};

std::vector<std::uint32_t> MakeTexture(int size, Alpha alpha)
{
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const std::uint32_t rgb = (static_cast<std::uint32_t>(x * 255 / size) << 16) |
                                      (static_cast<std::uint32_t>(y * 255 / size) << 8) |
                                      static_cast<std::uint32_t>((x ^ y) & 0xFF);
            std::uint32_t a = 255;
            if (alpha == Alpha::Mixed)
            {
                const int third = (x / 7 + y / 5) % 3;
                a = third == 0 ? 0u : third == 1 ? 255u : static_cast<std::uint32_t>(20 + (x * 13 + y * 7) % 200);
            }
            else if (alpha == Alpha::Sprite)
            {
                const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
                const double edge = size / 2.0 - std::sqrt(dx * dx + dy * dy);
                a = edge >= 2.0 ? 255u : edge <= 0.0 ? 0u : static_cast<std::uint32_t>(edge * 127.0);
            }
            // pixman wants premultiplied colour; the rasterizer straight colour. Keep both the same by
            // making colour no brighter than alpha.
            const std::uint32_t r = std::min((rgb >> 16) & 0xFF, a), g = std::min((rgb >> 8) & 0xFF, a),
                                b = std::min(rgb & 0xFF, a);
            texels[static_cast<std::size_t>(y * size + x)] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return texels;
}

// The routine classes of the matrix blit.
enum class Class
{
    Opaque,        // point sampled, texture without alpha
    Blend,         // point sampled, texture alpha
    Bilinear,      // filtered (texture alpha implied)
    Modulated,     // tinted draw colour over a texture with alpha
    VertexColoured // vertex colours on an opaque texture
};

struct ClassSetup
{
    const char* name;
    Alpha alpha;
    bool filter;
    bool vertexColors;
    Kest::Color color;
};

ClassSetup SetupOf(Class c, bool sprite)
{
    const Alpha withAlpha = sprite ? Alpha::Sprite : Alpha::Mixed;
    switch (c)
    {
    case Class::Opaque:
        return {"opaque", Alpha::Opaque, false, false, Kest::Color(255, 255, 255, 255)};
    case Class::Blend:
        return {"blend", withAlpha, false, false, Kest::Color(255, 255, 255, 255)};
    case Class::Bilinear:
        return {"bilinear", withAlpha, true, false, Kest::Color(255, 255, 255, 255)};
    case Class::Modulated:
        return {"modulated", withAlpha, false, false, Kest::Color(255, 200, 160, 220)};
    case Class::VertexColoured:
        return {"vertexcolour", Alpha::Opaque, false, true, Kest::Color(255, 255, 255, 255)};
    }
    return {"?", Alpha::Opaque, false, false, Kest::Color()};
}

// A matrix blit's strip: the image's corners rotated by angle about its centre, placed at (cx, cy) and
// moved by -0.5 (pixel centres sit on integer coordinates).
void SpriteStrip(Kest::TriangleVertex (&strip)[4], double cx, double cy, double w, double h, double angle,
                 std::uint32_t color)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][4] = {
        {-w / 2, -h / 2, 0, 0}, {w / 2, -h / 2, 1, 0}, {-w / 2, h / 2, 0, 1}, {w / 2, h / 2, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        strip[i].x = static_cast<float>(cx + c * corners[i][0] - s * corners[i][1] - 0.5);
        strip[i].y = static_cast<float>(cy + s * corners[i][0] + c * corners[i][1] - 0.5);
        strip[i].u = static_cast<float>(corners[i][2]);
        strip[i].v = static_cast<float>(corners[i][3]);
        strip[i].color = color;
    }
}

struct SpritePlace
{
    double x, y;
};

std::vector<SpritePlace> SpritePlaces()
{
    std::vector<SpritePlace> places;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kSpriteCount; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double x = 30 + (seed >> 8) % (kScreenWidth - 60);
        seed = seed * 1664525u + 1013904223u;
        const double y = 30 + (seed >> 8) % (kScreenHeight - 60);
        places.push_back({x, y});
    }
    return places;
}

void Rasterizer(benchmark::State& state, Shape shape, Target target, Class c)
{
    const TargetInfo info = InfoOf(target);
    const bool sprites = shape == Shape::Sprites;
    TriRasterInitTable();
    const ClassSetup setup = SetupOf(c, sprites);
    const int size = sprites ? kSpriteSize : kQuadTexture;
    const std::vector<std::uint32_t> texels = MakeTexture(size, setup.alpha);
    const Kest::RasterTexture texture{texels.data(), size, size, setup.alpha != Alpha::Opaque,
                                      setup.alpha != Alpha::Opaque};
    std::vector<std::uint32_t> screen = MakeScreen(info);
    const Kest::Rect clip(0, 0, kScreenWidth, kScreenHeight);
    const int format = info.format;
    const int pitch = kScreenWidth * info.pixelSize;
    const std::uint32_t vertexColor = setup.vertexColors ? 0xF0C0E0A0u : 0xFFFFFFFFu;
    const std::vector<SpritePlace> places = SpritePlaces();
    Kest::TriangleVertex strip[4];
    for (auto _ : state)
    {
        if (sprites)
        {
            for (const SpritePlace& p : places)
            {
                SpriteStrip(strip, p.x, p.y, kSpriteSize, kSpriteSize, kSpriteAngle, vertexColor);
                TriRasterDrawStrip(strip, 4, &texture, setup.color, 0, clip, screen.data(), pitch, format, setup.filter,
                                   setup.vertexColors);
            }
        }
        else
        {
            const bool turned = shape == Shape::TurnedQuad;
            SpriteStrip(strip, kScreenWidth / 2.0 + 0.5, kScreenHeight / 2.0 + 0.5,
                        turned ? kTurnedQuadSize : kScreenWidth, turned ? kTurnedQuadSize : kScreenHeight,
                        turned ? kSpriteAngle : 0.0, vertexColor);
            TriRasterDrawStrip(strip, 4, &texture, setup.color, 0, clip, screen.data(), pitch, format, setup.filter,
                               setup.vertexColors);
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * PixelsOf(shape)));
}

// The water's grid: (columns + 1) x (rows + 1) points over the screen, the inner ones moved up to
// kMeshSway pixels each way at a phase of their own (the border stays put), as two triangles a cell in the
// order the water draws them.
constexpr int kMeshColumns = 32;
constexpr int kMeshRows = 24;
constexpr int kMeshWidth = 1024;
constexpr int kMeshHeight = 768;
constexpr int kMeshTexture = 256;
constexpr double kMeshSway = 7.0;

std::vector<Kest::TriangleVertex> MeshTriangles(double time)
{
    std::vector<Kest::TriangleVertex> points;
    std::uint32_t seed = 777;
    for (int row = 0; row <= kMeshRows; ++row)
        for (int col = 0; col <= kMeshColumns; ++col)
        {
            seed = seed * 1664525u + 1013904223u;
            const double phase = (seed >> 8) % 628 / 100.0;
            const bool border = row == 0 || row == kMeshRows || col == 0 || col == kMeshColumns;
            Kest::TriangleVertex p;
            p.x = static_cast<float>(col * kMeshWidth / kMeshColumns +
                                     (border ? 0.0 : kMeshSway * std::sin(1.4 * time + phase)));
            p.y = static_cast<float>(row * kMeshHeight / kMeshRows +
                                     (border ? 0.0 : kMeshSway * std::cos(1.4 * time + phase * 1.7)));
            p.u = static_cast<float>(col) / kMeshColumns;
            p.v = static_cast<float>(row) / kMeshRows;
            p.color = 0;
            points.push_back(p);
        }
    std::vector<Kest::TriangleVertex> triangles;
    const int stride = kMeshColumns + 1;
    for (int r = 0; r < kMeshRows; ++r)
        for (int c = 0; c < kMeshColumns; ++c)
        {
            const int top = r * stride + c;
            const int bottom = top + stride;
            for (int i : {top, bottom, top + 1, top + 1, bottom, bottom + 1})
                triangles.push_back(points[static_cast<std::size_t>(i)]);
        }
    return triangles;
}

// A level background's opaque frame round the water: 100 rows at the top, 150 at the bottom, 110 columns on
// the left and 140 on the right hidden, about 38 % of the screen, as a chain level's picture hides it.
Kest::VisibleSpanList FrameCover()
{
    Kest::VisibleSpanList cover;
    cover.Reset(kMeshWidth);
    std::vector<std::uint8_t> hidden(kMeshWidth);
    for (int y = 0; y < kMeshHeight; ++y)
    {
        for (int x = 0; x < kMeshWidth; ++x)
            hidden[static_cast<std::size_t>(x)] = y < 100 || y >= kMeshHeight - 150 || x < 110 || x >= kMeshWidth - 140;
        cover.AddRow(hidden.data());
    }
    return cover;
}

// Frames of the swaying water, one call a triangle; tinted draws the water under a time-of-day light, covered
// leaves out what the level's background hides, eight draws it in the AVX2 rounds where the processor has wider.
void Mesh(benchmark::State& state, bool tinted, bool covered = false, bool eight = false)
{
    TriRasterInitTable();
    const bool wide = TriRasterDetail::gOpaqueSpansAvx512;
    TriRasterDetail::gOpaqueSpansAvx512 = wide && !eight;
    const std::vector<std::uint32_t> texels = MakeTexture(kMeshTexture, Alpha::Opaque);
    const Kest::RasterTexture texture{texels.data(), kMeshTexture, kMeshTexture, false, false};
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(kMeshWidth * kMeshHeight), 0xFF203040u);
    const Kest::Rect clip(0, 0, kMeshWidth, kMeshHeight);
    const Kest::Color color = tinted ? Kest::Color(230, 210, 190, 255) : Kest::Color(255, 255, 255, 255);
    // A few frames of the sway, taken in turn, so no one pose's luck decides the figure.
    std::vector<std::vector<Kest::TriangleVertex>> frames;
    for (int f = 0; f < 8; ++f)
        frames.push_back(MeshTriangles(f * 0.37));
    const Kest::VisibleSpanList cover = FrameCover();
    const Kest::VisibleSpans visible = cover.At(0, 0);
    std::size_t frame = 0;
    for (auto _ : state)
    {
        const std::vector<Kest::TriangleVertex>& triangles = frames[frame++ % frames.size()];
        for (std::size_t i = 0; i + 3 <= triangles.size(); i += 3)
            TriRasterDrawStrip(&triangles[i], 3, &texture, color, 0, clip, screen.data(), kMeshWidth * 4,
                               Kest::kRasterFormatX888, false, false, covered ? &visible : nullptr);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    TriRasterDetail::gOpaqueSpansAvx512 = wide;
    const double triangles = 2.0 * kMeshColumns * kMeshRows;
    state.SetItemsProcessed(
        static_cast<std::int64_t>(static_cast<double>(state.iterations()) * kMeshWidth * kMeshHeight));
    state.counters["time_per_triangle"] = benchmark::Counter(static_cast<double>(state.iterations()) * triangles,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// pixman: OVER of the texture under the inverse transform, into the same screen.
void Pixman(benchmark::State& state, Shape shape, Target target, bool opaqueSource, bool bilinear, int tintAlpha = 255)
{
    const TargetInfo info = InfoOf(target);
    const bool sprites = shape == Shape::Sprites;
    const int size = sprites ? kSpriteSize : kQuadTexture;
    std::vector<std::uint32_t> texels = MakeTexture(size, opaqueSource ? Alpha::Opaque
                                                          : sprites    ? Alpha::Sprite
                                                                       : Alpha::Mixed);
    std::vector<std::uint32_t> screen = MakeScreen(info);
    pixman_image_t* source =
        pixman_image_create_bits(opaqueSource ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, size, size, texels.data(), size * 4);
    pixman_image_t* destination = pixman_image_create_bits(info.pixman, kScreenWidth, kScreenHeight, screen.data(),
                                                           kScreenWidth * info.pixelSize);
    // A tint is pixman's cheapest modulated over: a solid mask of the tint's alpha.
    const pixman_color_t tint = {0, 0, 0, static_cast<std::uint16_t>(tintAlpha * 257)};
    pixman_image_t* mask = tintAlpha < 255 ? pixman_image_create_solid_fill(&tint) : nullptr;
    pixman_image_set_filter(source, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
    const std::vector<SpritePlace> places = SpritePlaces();

    // Destination point (absolute) -> texel: the inverse of rotate-about-centre and scale.
    auto place = [&](double cx, double cy, double w, double h, double angle)
    {
        const double c = std::cos(angle), s = std::sin(angle);
        const double sx = size / w, sy = size / h;
        pixman_transform_t t;
        const double m[2][3] = {{c * sx, s * sx, size / 2.0 - (c * cx + s * cy) * sx},
                                {-s * sy, c * sy, size / 2.0 - (-s * cx + c * cy) * sy}};
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                t.matrix[r][k] = pixman_double_to_fixed(m[r][k]);
        t.matrix[2][0] = 0;
        t.matrix[2][1] = 0;
        t.matrix[2][2] = pixman_fixed_1;
        pixman_image_set_transform(source, &t);
        const double reach = (std::fabs(c) * w + std::fabs(s) * h) / 2.0 + 1.0;
        const double reachY = (std::fabs(s) * w + std::fabs(c) * h) / 2.0 + 1.0;
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - reachY)));
        const int x1 = std::min(kScreenWidth, static_cast<int>(std::ceil(cx + reach)));
        const int y1 = std::min(kScreenHeight, static_cast<int>(std::ceil(cy + reachY)));
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, destination, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
    };
    for (auto _ : state)
    {
        if (sprites)
            for (const SpritePlace& p : places)
                place(p.x, p.y, kSpriteSize, kSpriteSize, kSpriteAngle);
        else if (shape == Shape::TurnedQuad)
            place(kScreenWidth / 2.0, kScreenHeight / 2.0, kTurnedQuadSize, kTurnedQuadSize, kSpriteAngle);
        else
            place(kScreenWidth / 2.0, kScreenHeight / 2.0, kScreenWidth, kScreenHeight, 0.0);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * PixelsOf(shape)));
    pixman_image_unref(source);
    pixman_image_unref(destination);
    if (mask != nullptr)
        pixman_image_unref(mask);
}

std::string Name(Shape shape, Target target, const char* what)
{
    const char* prefix = shape == Shape::Sprites ? "sprites/" : shape == Shape::TurnedQuad ? "turned/" : "quad/";
    return std::string(prefix) + InfoOf(target).name + "/" + what;
}

// Collects every case's Mpix/s while printing as usual; with --benchmark_repetitions, the median's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto found = run.counters.find("items_per_second");
            if (run.error_occurred || found == run.counters.end())
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                mMpix[name] = found->second.value / 1e6;
                mMedians[name] = true;
            }
            else if (run.run_type == Run::RT_Iteration && !mMedians[name])
                mMpix[name] = found->second.value / 1e6;
        }
    }
    std::map<std::string, double> mMpix;
    std::map<std::string, bool> mMedians;
};

} // namespace

int main(int argc, char** argv)
{
    const Class classes[] = {Class::Opaque, Class::Blend, Class::Bilinear, Class::Modulated, Class::VertexColoured};
    struct Pair
    {
        std::string ours, pixman;
    };
    std::vector<Pair> pairs;
    for (Shape shape : {Shape::Quad, Shape::TurnedQuad, Shape::Sprites})
        for (Target target : {Target::Argb, Target::X888, Target::Rgb565, Target::Rgb555})
        {
            for (bool opaqueSource : {true, false})
                for (bool bilinear : {false, true})
                {
                    const std::string name = "pixman/" + Name(shape, target, opaqueSource ? "opaque" : "alpha") +
                                             (bilinear ? "/bilinear" : "/nearest");
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s)
                                                 { Pixman(s, shape, target, opaqueSource, bilinear); })
                        ->Unit(benchmark::kMillisecond);
                }
            // The tinted classes beside the same op through a solid mask of their alpha: the draw colour's
            // for the modulated class, the vertex colour's (0xF0) for the vertex-coloured one.
            if (shape != Shape::Sprites)
                for (const auto& [opaqueSource, alpha] : {std::pair{false, 255}, std::pair{true, 0xF0}})
                {
                    const std::string name =
                        "pixman/" + Name(shape, target, opaqueSource ? "opaque" : "alpha") + "/nearest/tinted";
                    const int tintAlpha = opaqueSource ? alpha : SetupOf(Class::Modulated, false).color.mAlpha;
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s)
                                                 { Pixman(s, shape, target, opaqueSource, false, tintAlpha); })
                        ->Unit(benchmark::kMillisecond);
                }
            for (Class c : classes)
            {
                if (shape == Shape::Sprites && (c == Class::Modulated || c == Class::VertexColoured))
                    continue;
                const ClassSetup setup = SetupOf(c, shape == Shape::Sprites);
                const std::string name = Name(shape, target, setup.name);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [=](benchmark::State& s) { Rasterizer(s, shape, target, c); })
                    ->Unit(benchmark::kMillisecond);
                const bool opaqueSource = setup.alpha == Alpha::Opaque;
                pairs.push_back({name, "pixman/" + Name(shape, target, opaqueSource ? "opaque" : "alpha") +
                                           (setup.filter ? "/bilinear" : "/nearest")});
                if (c == Class::Modulated || c == Class::VertexColoured)
                    pairs.push_back(
                        {name, "pixman/" + Name(shape, target, opaqueSource ? "opaque" : "alpha") + "/nearest/tinted"});
            }
        }

    benchmark::RegisterBenchmark("mesh/x888/water", [](benchmark::State& s) { Mesh(s, false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mesh/x888/water/tinted", [](benchmark::State& s) { Mesh(s, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mesh/x888/water/covered", [](benchmark::State& s) { Mesh(s, false, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mesh/x888/water/eight", [](benchmark::State& s) { Mesh(s, false, false, true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mesh/x888/water/covered/eight",
                                 [](benchmark::State& s) { Mesh(s, false, true, true); })
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-30s %10s  %-40s %10s  %6s\n", "case", "Mpix/s", "pixman case", "Mpix/s", "ratio");
    for (const Pair& pair : pairs)
    {
        const auto ours = reporter.mMpix.find(pair.ours);
        const auto theirs = reporter.mMpix.find(pair.pixman);
        if (ours == reporter.mMpix.end() || theirs == reporter.mMpix.end())
            continue;
        std::printf("%-30s %10.1f  %-40s %10.1f  %6.2f\n", pair.ours.c_str(), ours->second, pair.pixman.c_str(),
                    theirs->second, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
