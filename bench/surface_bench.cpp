// The surface kernels' main paths against pixman, at RGB565, RGB555 and XRGB8888. A 256 x 256 sprite (about
// 60 % opaque, 20 % soft edge, 20 % transparent; fully opaque for the copy) is drawn onto a 1024 x 768
// surface held in memory, by our kernels from its NativeAlpha and run data, and by pixman from the same
// sprite premultiplied once outside the timing. After the run each of ours is printed as a ratio of its
// pixel rate to pixman's: 1.0 is parity, above is faster.
//
// Pixman counterparts: opaque copy = SRC of x8r8g8b8; blended runs = OVER of a8r8g8b8; additive runs = ADD
// of a8r8g8b8; translucent fill = OVER of a solid colour.

#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"
#include "framework/display/surface_kernels.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <pixman.h>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Rect;

constexpr int kSpriteSize = 256;
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;
constexpr int kSpriteX = 384;
constexpr int kSpriteY = 256;
constexpr std::int64_t kSpritePixels = std::int64_t{kSpriteSize} * kSpriteSize;

struct Format
{
    const char* name;
    int bits;
    std::uint32_t mask[3];
    int shift[3];
    int width[3];
    pixman_format_code_t pixman;
};

const Format kFormats[] = {
    {"565", 16, {0xF800, 0x7E0, 0x1F}, {11, 5, 0}, {5, 6, 5}, PIXMAN_r5g6b5},
    {"555", 16, {0x7C00, 0x3E0, 0x1F}, {10, 5, 0}, {5, 5, 5}, PIXMAN_x1r5g5b5},
    {"8888", 32, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}, PIXMAN_x8r8g8b8},
};

// A superellipse |x|^4 + |y|^4 <= r^4: opaque inside r = 103, a linear alpha ramp out to 119 and
// transparent beyond; opaque everywhere when solid.
std::vector<std::uint32_t> MakeSprite(bool solid)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x)
        {
            const double dx = x - 127.5, dy = y - 127.5;
            const double r = std::pow(dx * dx * dx * dx + dy * dy * dy * dy, 0.25);
            const double t = (119.0 - r) / (119.0 - 103.0);
            int alpha = t >= 1.0 ? 255 : t <= 0.0 ? 0 : std::clamp(static_cast<int>(t * 255.0), 1, 254);
            if (solid)
                alpha = 255;
            const std::uint32_t rgb = (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) |
                                      static_cast<std::uint32_t>((x ^ y) & 0xFF);
            pixels.push_back((static_cast<std::uint32_t>(alpha) << 24) | rgb);
        }
    return pixels;
}

std::uint32_t Premultiply(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

// One format's surface, sprites and pixman images, built once per process.
struct Fixture
{
    explicit Fixture(const Format& f) : format(f)
    {
        display.SetFormat(f.bits, f.mask[0], f.mask[1], f.mask[2]);

        const int bytes = f.bits / 8;
        const int pitch = kDestWidth * bytes;
        ourPixels.assign(static_cast<std::size_t>(pitch * kDestHeight), 0);
        pixPixels.assign(ourPixels.size(), 0);
        for (int y = 0; y < kDestHeight; ++y)
            for (int x = 0; x < kDestWidth; ++x)
            {
                const std::uint32_t v = bytes == 2 ? static_cast<std::uint32_t>(x * 37 + y * 11) & 0xFFFF
                                                   : (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                                                         (static_cast<std::uint32_t>(y & 0xFF) << 8) | 0x40u;
                std::memcpy(ourPixels.data() + y * pitch + x * bytes, &v, static_cast<std::size_t>(bytes));
            }
        pixPixels = ourPixels;

        for (int c = 0; c < 3; ++c)
            tables[c] = Kest::SaturatingAddTable(f.width[c]);
        target = Kest::MakeSurfaceTarget(ourPixels.data(), pitch, kDestWidth, kDestHeight, f.bits, f.mask, f.shift,
                                         f.width, {&tables[0], &tables[1], &tables[2]}, true);

        const std::vector<std::uint32_t> soft = MakeSprite(false);
        const std::vector<std::uint32_t> solid = MakeSprite(true);
        softImage = std::make_unique<Kest::MemoryImage>(nullptr);
        softImage->SetBits(soft.data(), kSpriteSize, kSpriteSize, true);
        solidImage = std::make_unique<Kest::MemoryImage>(nullptr);
        solidImage->SetBits(solid.data(), kSpriteSize, kSpriteSize, true);

        pixSoftBits.resize(soft.size());
        for (std::size_t i = 0; i < soft.size(); ++i)
            pixSoftBits[i] = Premultiply(soft[i]);
        pixSolidBits = solid;
        pixSoft = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, pixSoftBits.data(),
                                           kSpriteSize * 4);
        pixSolid = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSpriteSize, kSpriteSize, pixSolidBits.data(),
                                            kSpriteSize * 4);
        pixDest = pixman_image_create_bits(f.pixman, kDestWidth, kDestHeight,
                                           reinterpret_cast<std::uint32_t*>(pixPixels.data()), pitch);
    }
    ~Fixture()
    {
        pixman_image_unref(pixSoft);
        pixman_image_unref(pixSolid);
        pixman_image_unref(pixDest);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    Kest::SurfaceSource Source(Kest::MemoryImage& image, bool additive)
    {
        Kest::SurfaceSource s;
        s.native = image.GetNativeAlphaData(&display);
        s.runs = additive ? image.GetRLAdditiveData(&display) : image.GetRLAlphaData();
        s.width = image.GetWidth();
        s.height = image.GetHeight();
        s.hasTrans = image.HasTrans();
        return s;
    }

    const Format& format;
    Kest::NativeDisplay display;
    std::vector<std::uint8_t> ourPixels;
    std::vector<std::uint8_t> pixPixels;
    std::vector<int> tables[3];
    Kest::SurfaceTarget target;
    std::unique_ptr<Kest::MemoryImage> softImage;
    std::unique_ptr<Kest::MemoryImage> solidImage;
    std::vector<std::uint32_t> pixSoftBits;
    std::vector<std::uint32_t> pixSolidBits;
    pixman_image_t* pixSoft = nullptr;
    pixman_image_t* pixSolid = nullptr;
    pixman_image_t* pixDest = nullptr;
};

Fixture& Images(int format)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[format];
    if (!slot)
        slot = std::make_unique<Fixture>(kFormats[format]);
    return *slot;
}

const Color kWhite(255, 255, 255, 255);
const Color kFillColour(40, 120, 220, 128);

enum class Path
{
    kCopy,
    kBlend,
    kAdd,
    kFill
};

void Ours(benchmark::State& state, int format, Path path)
{
    Fixture& f = Images(format);
    const Rect whole(0, 0, kSpriteSize, kSpriteSize);
    const Kest::SurfaceSource solid = f.Source(*f.solidImage, false);
    const Kest::SurfaceSource soft = f.Source(*f.softImage, false);
    const Kest::SurfaceSource additive = f.Source(*f.softImage, true);
    for (auto _ : state)
    {
        switch (path)
        {
        case Path::kCopy:
            Kest::SurfaceCopyBlit(f.target, kSpriteX, kSpriteY, solid, whole);
            break;
        case Path::kBlend:
            Kest::SurfaceBlendBlit(f.target, kSpriteX, kSpriteY, soft, whole, kWhite, false);
            break;
        case Path::kAdd:
            Kest::SurfaceAdditiveBlit(f.target, kSpriteX, kSpriteY, additive, whole, kWhite, false);
            break;
        case Path::kFill:
            Kest::SurfaceFillRect(f.target, Rect(kSpriteX, kSpriteY, kSpriteSize, kSpriteSize), kFillColour);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

void Pixman(benchmark::State& state, int format, Path path)
{
    Fixture& f = Images(format);
    // pixman colours are premultiplied, 16 bits a channel.
    const int a = kFillColour.mAlpha;
    const pixman_color_t colour = {static_cast<std::uint16_t>(kFillColour.mRed * a / 255 * 257),
                                   static_cast<std::uint16_t>(kFillColour.mGreen * a / 255 * 257),
                                   static_cast<std::uint16_t>(kFillColour.mBlue * a / 255 * 257),
                                   static_cast<std::uint16_t>(a * 257)};
    const pixman_rectangle16_t rect = {kSpriteX, kSpriteY, kSpriteSize, kSpriteSize};
    for (auto _ : state)
    {
        switch (path)
        {
        case Path::kCopy:
            pixman_image_composite32(PIXMAN_OP_SRC, f.pixSolid, nullptr, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY,
                                     kSpriteSize, kSpriteSize);
            break;
        case Path::kBlend:
            pixman_image_composite32(PIXMAN_OP_OVER, f.pixSoft, nullptr, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY,
                                     kSpriteSize, kSpriteSize);
            break;
        case Path::kAdd:
            pixman_image_composite32(PIXMAN_OP_ADD, f.pixSoft, nullptr, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY,
                                     kSpriteSize, kSpriteSize);
            break;
        case Path::kFill:
            pixman_image_fill_rectangles(PIXMAN_OP_OVER, f.pixDest, &colour, 1, &rect);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

const std::pair<Path, const char*> kPaths[] = {
    {Path::kCopy, "OpaqueCopy"}, {Path::kBlend, "BlendedRuns"}, {Path::kAdd, "AdditiveRuns"}, {Path::kFill, "TranslucentFill"}};

std::string OurName(const char* path, const Format& f)
{
    return std::string("BM_Surface") + path + "/" + f.name;
}

std::string PixmanName(const char* path, const Format& f)
{
    return std::string("BM_Pixman") + path + "/" + f.name;
}

void RegisterAll()
{
    for (int i = 0; i < 3; ++i)
        for (const auto& [path, name] : kPaths)
        {
            const Path p = path;
            benchmark::RegisterBenchmark(OurName(name, kFormats[i]).c_str(),
                                         [i, p](benchmark::State& state) { Ours(state, i, p); });
            benchmark::RegisterBenchmark(PixmanName(name, kFormats[i]).c_str(),
                                         [i, p](benchmark::State& state) { Pixman(state, i, p); });
        }
}

// The console output plus each benchmark's time per iteration, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void PrintRatios() const
    {
        std::printf("\nRate relative to pixman (1.00 = parity, higher is faster):\n");
        for (const Format& f : kFormats)
            for (const auto& [path, name] : kPaths)
            {
                const auto a = mTimes.find(OurName(name, f));
                const auto b = mTimes.find(PixmanName(name, f));
                if (a == mTimes.end() || b == mTimes.end() || a->second <= 0)
                    continue;
                std::printf("  %-32s %6.2f\n", OurName(name, f).c_str(), b->second / a->second);
            }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
