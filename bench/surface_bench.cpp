// The surface kernels' main paths against pixman, at RGB565, RGB555 and XRGB8888. A 256 x 256 sprite (about
// 60 % opaque, 20 % soft edge, 20 % transparent; fully opaque for the copy) is drawn onto a 1024 x 768
// surface held in memory, by our kernels from its NativeAlpha and run data, and by pixman from the same
// sprite premultiplied once outside the timing. After the run each of ours is printed as a ratio of its
// pixel rate to pixman's: 1.0 is parity, above is faster.
//
// Pixman counterparts: opaque copy = SRC of x8r8g8b8; blended runs = OVER of a8r8g8b8; tinted and
// alpha-modulated runs = OVER with a solid 8-bit mask of the tint's alpha; additive runs = ADD of a8r8g8b8;
// translucent fill = OVER of a solid colour; opaque fill of the whole surface (as a screen is cleared) = SRC of
// the solid colour (pixman's plain fill); additive fill = ADD of a solid colour; nearest stretch (x1.5,
// destination pixels counted) = OVER through a nearest scale of x8r8g8b8 (opaque) or a8r8g8b8 (blended);
// tinted rotated blit = OVER through a bilinear rotation with the tint's solid mask; shifted blend (the
// rotated blit unturned and untinted at a fractional position, as the water's light bumps are drawn, and at a
// whole column and fractional row, as they scroll; XRGB8888, the screen's layout, only) = OVER through a
// bilinear translation; additive runs under a translucent white
// tint (as a hint's glow pulses) = ADD with a solid 8-bit mask of the tint's alpha.

#include "bench/pixman_compare.hpp"
#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"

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

using namespace PixmanCompare;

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
        pixSoft =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, pixSoftBits.data(), kSpriteSize * 4);
        pixSolid =
            pixman_image_create_bits(PIXMAN_x8r8g8b8, kSpriteSize, kSpriteSize, pixSolidBits.data(), kSpriteSize * 4);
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
const Color kOpaqueColour(40, 120, 220, 255);
const Color kColourTint(255, 200, 100, 160);
const Color kAlphaTint(255, 255, 255, 128);
constexpr int kStretched = kSpriteSize * 3 / 2;

enum class Path
{
    kCopy,
    kBlend,
    kAdd,
    kFill,
    kOpaqueFill,
    kAddFill,
    kTinted,
    kAlpha,
    kNearestOpaque,
    kNearestBlended,
    kTintedRotated,
    kShifted,
    kColumnShifted,
    kTintedAdd
};

// The fractional position of the shifted blend; the column-shifted one moves down only.
constexpr float kShiftX = 0.375f;
constexpr float kShiftY = 0.625f;

std::int64_t PixelsOf(Path path)
{
    if (path == Path::kOpaqueFill)
        return std::int64_t{kDestWidth} * kDestHeight;
    return path == Path::kNearestOpaque || path == Path::kNearestBlended ? std::int64_t{kStretched} * kStretched
                                                                         : kSpritePixels;
}

void Ours(benchmark::State& state, int format, Path path)
{
    Fixture& f = Images(format);
    const Rect whole(0, 0, kSpriteSize, kSpriteSize);
    const Kest::SurfaceSource solid = f.Source(*f.solidImage, false);
    const Kest::SurfaceSource soft = f.Source(*f.softImage, false);
    const Kest::SurfaceSource additive = f.Source(*f.softImage, true);
    Kest::PixelSource softPixels;
    softPixels.bits = f.softImage->GetBits();
    softPixels.width = softPixels.height = softPixels.pitch = kSpriteSize;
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
        case Path::kOpaqueFill:
            Kest::SurfaceFillRect(f.target, Rect(0, 0, kDestWidth, kDestHeight), kOpaqueColour);
            break;
        case Path::kAddFill:
            Kest::SurfaceAdditiveFillRect(f.target, Rect(kSpriteX, kSpriteY, kSpriteSize, kSpriteSize), kFillColour);
            break;
        case Path::kTinted:
            Kest::SurfaceBlendBlit(f.target, kSpriteX, kSpriteY, soft, whole, kColourTint, false);
            break;
        case Path::kAlpha:
            Kest::SurfaceBlendBlit(f.target, kSpriteX, kSpriteY, soft, whole, kAlphaTint, false);
            break;
        case Path::kNearestOpaque:
        case Path::kNearestBlended:
            Kest::SurfaceStretchBlit(f.target, path == Path::kNearestOpaque ? solid : soft,
                                     Rect(kSpriteX / 2, kSpriteY / 2, kStretched, kStretched),
                                     Kest::DoubleRect(0, 0, kSpriteSize, kSpriteSize), kWhite, 0, false);
            break;
        case Path::kTintedRotated:
            Kest::SurfaceRotatedBlit(f.target, softPixels, kSpriteX, kSpriteY, whole,
                                     Rect(0, 0, kDestWidth, kDestHeight), kColourTint, 0, kRotation, kSpriteSize / 2.0f,
                                     kSpriteSize / 2.0f);
            break;
        case Path::kShifted:
        case Path::kColumnShifted:
            Kest::SurfaceRotatedBlit(f.target, softPixels, kSpriteX + (path == Path::kShifted ? kShiftX : 0.0f),
                                     kSpriteY + kShiftY, whole, Rect(0, 0, kDestWidth, kDestHeight), kWhite, 0, 0.0,
                                     0.0f, 0.0f);
            break;
        case Path::kTintedAdd:
            Kest::SurfaceAdditiveBlit(f.target, kSpriteX, kSpriteY, additive, whole, kAlphaTint, false);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PixelsOf(path));
}

void Pixman(benchmark::State& state, int format, Path path)
{
    Fixture& f = Images(format);
    const pixman_color_t colour = PixmanColour(kFillColour);
    const pixman_rectangle16_t rect = {kSpriteX, kSpriteY, kSpriteSize, kSpriteSize};
    const pixman_color_t opaque = PixmanColour(kOpaqueColour);
    const pixman_rectangle16_t screen = {0, 0, kDestWidth, kDestHeight};
    const int maskAlpha =
        path == Path::kTinted || path == Path::kTintedRotated ? kColourTint.mAlpha : kAlphaTint.mAlpha;
    const pixman_color_t maskColour = {0, 0, 0, static_cast<std::uint16_t>(maskAlpha * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&maskColour);
    const double scale = static_cast<double>(kStretched) / kSpriteSize;
    pixman_image_t* scaledSolid =
        ScaledView(f.pixSolidBits.data(), PIXMAN_x8r8g8b8, kSpriteSize, scale, PIXMAN_FILTER_NEAREST);
    pixman_image_t* scaledSoft =
        ScaledView(f.pixSoftBits.data(), PIXMAN_a8r8g8b8, kSpriteSize, scale, PIXMAN_FILTER_NEAREST);
    pixman_image_t* rotated = RotatedView(f.pixSoftBits.data(), PIXMAN_a8r8g8b8);
    pixman_image_t* shifted =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, f.pixSoftBits.data(), kSpriteSize * 4);
    pixman_transform_t shift;
    pixman_transform_init_translate(&shift, pixman_double_to_fixed(-kShiftX), pixman_double_to_fixed(-kShiftY));
    pixman_image_set_transform(shifted, &shift);
    pixman_image_set_filter(shifted, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_t* columnShifted =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, f.pixSoftBits.data(), kSpriteSize * 4);
    pixman_transform_t down;
    pixman_transform_init_translate(&down, 0, pixman_double_to_fixed(-kShiftY));
    pixman_image_set_transform(columnShifted, &down);
    pixman_image_set_filter(columnShifted, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const pixman_box32_t box = RotatedBox();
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
        case Path::kOpaqueFill:
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, f.pixDest, &opaque, 1, &screen);
            break;
        case Path::kAddFill:
            pixman_image_fill_rectangles(PIXMAN_OP_ADD, f.pixDest, &colour, 1, &rect);
            break;
        case Path::kTinted:
        case Path::kAlpha:
            pixman_image_composite32(PIXMAN_OP_OVER, f.pixSoft, mask, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY,
                                     kSpriteSize, kSpriteSize);
            break;
        case Path::kNearestOpaque:
        case Path::kNearestBlended:
            pixman_image_composite32(PIXMAN_OP_OVER, path == Path::kNearestOpaque ? scaledSolid : scaledSoft, nullptr,
                                     f.pixDest, 0, 0, 0, 0, kSpriteX / 2, kSpriteY / 2, kStretched, kStretched);
            break;
        case Path::kTintedRotated:
            pixman_image_composite32(PIXMAN_OP_OVER, rotated, mask, f.pixDest, box.x1, box.y1, 0, 0, box.x1, box.y1,
                                     box.x2 - box.x1, box.y2 - box.y1);
            break;
        case Path::kShifted:
        case Path::kColumnShifted:
            pixman_image_composite32(PIXMAN_OP_OVER, path == Path::kShifted ? shifted : columnShifted, nullptr,
                                     f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY, kSpriteSize, kSpriteSize);
            break;
        case Path::kTintedAdd:
            pixman_image_composite32(PIXMAN_OP_ADD, f.pixSoft, mask, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY,
                                     kSpriteSize, kSpriteSize);
            break;
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(scaledSolid);
    pixman_image_unref(scaledSoft);
    pixman_image_unref(rotated);
    pixman_image_unref(shifted);
    pixman_image_unref(columnShifted);
    state.SetItemsProcessed(state.iterations() * PixelsOf(path));
}

const std::pair<Path, const char*> kPaths[] = {{Path::kCopy, "OpaqueCopy"},
                                               {Path::kBlend, "BlendedRuns"},
                                               {Path::kAdd, "AdditiveRuns"},
                                               {Path::kFill, "TranslucentFill"},
                                               {Path::kOpaqueFill, "OpaqueFill"},
                                               {Path::kAddFill, "AdditiveFill"},
                                               {Path::kTinted, "TintedRuns"},
                                               {Path::kAlpha, "AlphaRuns"},
                                               {Path::kNearestOpaque, "NearestOpaque"},
                                               {Path::kNearestBlended, "NearestBlended"},
                                               {Path::kTintedRotated, "TintedRotated"},
                                               {Path::kShifted, "ShiftedBlend"},
                                               {Path::kColumnShifted, "ColumnShiftedBlend"},
                                               {Path::kTintedAdd, "TintedAdditiveRuns"}};

// A chain level's path steps: 40 cels of 64 x 56, a soft stroke down the middle with the rest (86 %) transparent,
// each turned by 60 degrees and tinted as the path fades, at XRGB8888. "whole" walks every pixel of each turned
// cel, "runs" is given the cel's run lengths and walks only what can read the stroke (the pixels come out the
// same); pixels are counted as the cels' own.
void PathSteps(benchmark::State& state, bool withRuns)
{
    constexpr int kCelWidth = 64;
    constexpr int kCelHeight = 56;
    constexpr int kSteps = 40;
    Fixture& f = Images(2);
    static const std::unique_ptr<Kest::MemoryImage> cel = []
    {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kCelWidth * kCelHeight), 0x00FFFFFFu);
        for (int y = 0; y < kCelHeight; ++y)
            for (int x = 28; x < 37; ++x)
            {
                const std::uint32_t alpha = x == 28 || x == 36 ? 90u : 255u;
                pixels[static_cast<std::size_t>(y * kCelWidth + x)] = (alpha << 24) | 0xC08040u;
            }
        auto image = std::make_unique<Kest::MemoryImage>(nullptr);
        image->SetBits(pixels.data(), kCelWidth, kCelHeight, true);
        return image;
    }();
    Kest::PixelSource source;
    source.bits = cel->GetBits();
    source.width = source.pitch = kCelWidth;
    source.height = kCelHeight;
    source.runs = withRuns ? cel->GetRLAlphaData() : nullptr;
    const Rect whole(0, 0, kCelWidth, kCelHeight);
    const Rect screen(0, 0, kDestWidth, kDestHeight);
    const double angle = 1.0471975511965976;
    for (auto _ : state)
    {
        for (int i = 0; i < kSteps; ++i)
            Kest::SurfaceRotatedBlit(f.target, source, 100.0f + 20.25f * static_cast<float>(i),
                                     200.0f + 11.5f * static_cast<float>(i), whole, screen,
                                     Color(255, 255, 255, 255 - i * 5), 0, angle, kCelWidth / 2.0f, kCelHeight / 2.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSteps * kCelWidth * kCelHeight);
}

// Characters and sprites drawn at an angle, at XRGB8888: 12 sprites of 96 x 96, an opaque body with a soft rim and
// transparent corners, each turned by its own angle (some near a quarter turn, some near none) and placed at its
// own fraction of a pixel; untinted, or tinted as a fading sprite is. Pixels are counted as the sprites' own.
void TurnedSprites(benchmark::State& state, bool tinted)
{
    constexpr int kSize = 96;
    constexpr int kSprites = 12;
    Fixture& f = Images(2);
    static const std::vector<std::uint32_t> pixels = []
    {
        std::vector<std::uint32_t> p(static_cast<std::size_t>(kSize * kSize));
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const double dx = x - (kSize - 1) / 2.0;
                const double dy = y - (kSize - 1) / 2.0;
                const double edge = kSize / 2.0 - std::sqrt(dx * dx + dy * dy);
                const auto alpha = static_cast<std::uint32_t>(std::clamp(edge * 64.0, 0.0, 255.0));
                const auto colour = static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFFu;
                p[static_cast<std::size_t>(y * kSize + x)] = (alpha << 24) | colour;
            }
        return p;
    }();
    Kest::PixelSource source;
    source.bits = pixels.data();
    source.width = source.height = source.pitch = kSize;
    const Rect whole(0, 0, kSize, kSize);
    const Rect screen(0, 0, kDestWidth, kDestHeight);
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            const double angle = 0.05 + 0.61 * i;
            const Color c = tinted ? Color(255, 220 - i * 9, 160, 250 - i * 11) : Color(255, 255, 255, 255);
            Kest::SurfaceRotatedBlit(f.target, source, 50.0f + 72.3f * static_cast<float>(i),
                                     150.0f + 31.7f * static_cast<float>(i % 5), whole, screen, c, 0, angle,
                                     kSize / 2.0f, kSize / 2.0f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSprites * kSize * kSize);
}

// Whether format i (of kFormats) measures the path.
bool Measures(int i, Path path)
{
    return (path != Path::kShifted && path != Path::kColumnShifted) || kFormats[i].bits == 32;
}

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
            if (!Measures(i, path))
                continue;
            const Path p = path;
            benchmark::RegisterBenchmark(OurName(name, kFormats[i]).c_str(),
                                         [i, p](benchmark::State& state) { Ours(state, i, p); });
            benchmark::RegisterBenchmark(PixmanName(name, kFormats[i]).c_str(),
                                         [i, p](benchmark::State& state) { Pixman(state, i, p); });
        }
    benchmark::RegisterBenchmark("BM_SurfacePathSteps/8888/whole",
                                 [](benchmark::State& state) { PathSteps(state, false); });
    benchmark::RegisterBenchmark("BM_SurfacePathSteps/8888/runs",
                                 [](benchmark::State& state) { PathSteps(state, true); });
    benchmark::RegisterBenchmark("BM_SurfaceTurnedSprites/8888/plain",
                                 [](benchmark::State& state) { TurnedSprites(state, false); });
    benchmark::RegisterBenchmark("BM_SurfaceTurnedSprites/8888/tinted",
                                 [](benchmark::State& state) { TurnedSprites(state, true); });
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 3; ++i)
        for (const auto& [path, name] : kPaths)
            if (Measures(i, path))
                pairs.emplace_back(OurName(name, kFormats[i]), PixmanName(name, kFormats[i]));
    return RunAndPrintRatios(argc, argv, std::move(pairs));
}
