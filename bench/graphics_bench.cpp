// Software blending against pixman. The same 256 x 256 sprite (about 60 % opaque, 20 % soft edge, 20 %
// transparent) is drawn onto a 1024 x 768 opaque 32-bit image by the memory image's kernels and by pixman's
// nearest operation (its source premultiplied once, outside the timing). After the run each of ours is
// printed as a ratio of its pixel rate to pixman's: 1.0 is parity, above is faster.
//
// Pixman counterparts: normal blit = OVER; additive = ADD; tinted and alpha-modulated blits = OVER with a
// solid 8-bit mask of the tint's alpha (pixman's cheapest modulated over); translucent fill = OVER of a solid
// colour; opaque fill of the whole 1024 x 768 image (as a screen is cleared) = SRC of the solid colour (pixman's
// plain fill); smooth stretch x0.5 = OVER through pixman's area average (a separable convolution of box
// reconstruction with box sampling, as our exact area filter computes; a bilinear scale for reference);
// smooth stretch x2 = OVER through a bilinear scale; nearest stretch (x1.5) = OVER through a nearest scale, of an
// x8r8g8b8 copy of the opaque sprite (pixman's copy) or of the soft sprite; tinted rotated blit = OVER through a
// bilinear rotation with the solid mask. Stretches count destination pixels, the rotated blit the sprite's.

#include "bench/pixman_compare.hpp"
#include "framework/graphics/memory_image.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <pixman.h>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::MemoryImage;
using Kest::Rect;

using namespace PixmanCompare;

std::vector<std::uint32_t> MakeBackground()
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(kDestWidth) * kDestHeight);
    for (int y = 0; y < kDestHeight; ++y)
        for (int x = 0; x < kDestWidth; ++x)
            pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                             (static_cast<std::uint32_t>(y & 0xFF) << 8) | 0x40u);
    return pixels;
}

// Both sides' images, built once per process.
struct Fixture
{
    Fixture()
    {
        const std::vector<std::uint32_t> sprite = MakeSprite();
        const std::vector<std::uint32_t> background = MakeBackground();
        ourSprite = std::make_unique<MemoryImage>(nullptr);
        ourSprite->SetBits(sprite.data(), kSpriteSize, kSpriteSize, true);
        ourDest = std::make_unique<MemoryImage>(nullptr);
        ourDest->SetBits(background.data(), kDestWidth, kDestHeight, true);
        ourSprite->GetRLAlphaData();
        const std::vector<std::uint32_t> solid = MakeSprite(true);
        ourSolid = std::make_unique<MemoryImage>(nullptr);
        ourSolid->SetBits(solid.data(), kSpriteSize, kSpriteSize, true);
        ourSolid->GetRLAlphaData();
        pixSolidBits = solid;

        pixSpriteBits.resize(sprite.size());
        for (std::size_t i = 0; i < sprite.size(); ++i)
            pixSpriteBits[i] = Premultiply(sprite[i]);
        pixDestBits = background;
        pixSprite =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteSize, kSpriteSize, pixSpriteBits.data(), kSpriteSize * 4);
        pixDest =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kDestWidth, kDestHeight, pixDestBits.data(), kDestWidth * 4);
    }
    ~Fixture()
    {
        pixman_image_unref(pixSprite);
        pixman_image_unref(pixDest);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    std::unique_ptr<MemoryImage> ourSprite;
    std::unique_ptr<MemoryImage> ourDest;
    std::unique_ptr<MemoryImage> ourSolid;
    std::vector<std::uint32_t> pixSpriteBits;
    std::vector<std::uint32_t> pixSolidBits;
    std::vector<std::uint32_t> pixDestBits;
    pixman_image_t* pixSprite = nullptr;
    pixman_image_t* pixDest = nullptr;
};

Fixture& Images()
{
    static Fixture fixture;
    return fixture;
}

const Color kWhite(255, 255, 255, 255);
const Color kColourTint(255, 200, 100, 160);
const Color kGreyTint(180, 180, 180, 160);
const Color kAlphaTint(255, 255, 255, 128);
const Color kFill(40, 120, 220, 128);
const Color kOpaqueFill(40, 120, 220, 255);
constexpr std::int64_t kScreenPixels = std::int64_t{kDestWidth} * kDestHeight;

void Blit(benchmark::State& state, const Color& colour, int mode)
{
    Fixture& f = Images();
    for (auto _ : state)
    {
        f.ourDest->BlitImage(f.ourSprite.get(), kSpriteX, kSpriteY, Rect(0, 0, kSpriteSize, kSpriteSize), colour, mode);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

void PixmanComposite(benchmark::State& state, pixman_op_t op, int maskAlpha)
{
    Fixture& f = Images();
    pixman_image_t* mask = nullptr;
    if (maskAlpha >= 0)
    {
        const pixman_color_t c = {0, 0, 0, static_cast<std::uint16_t>(maskAlpha * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    for (auto _ : state)
    {
        pixman_image_composite32(op, f.pixSprite, mask, f.pixDest, 0, 0, 0, 0, kSpriteX, kSpriteY, kSpriteSize,
                                 kSpriteSize);
        benchmark::ClobberMemory();
    }
    if (mask)
        pixman_image_unref(mask);
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

void BM_NormalBlit(benchmark::State& state)
{
    Blit(state, kWhite, 0);
}
void BM_PixmanOver(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_OVER, -1);
}
void BM_AdditiveBlit(benchmark::State& state)
{
    Blit(state, kWhite, 1);
}
void BM_PixmanAdd(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_ADD, -1);
}
void BM_TintedBlit(benchmark::State& state)
{
    Blit(state, kColourTint, 0);
}
void BM_GreyTintedBlit(benchmark::State& state)
{
    Blit(state, kGreyTint, 0);
}
void BM_PixmanOverSolidMask(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_OVER, kColourTint.mAlpha);
}

void BM_TranslucentFillRect(benchmark::State& state)
{
    Fixture& f = Images();
    for (auto _ : state)
    {
        f.ourDest->FillRect(Rect(kSpriteX, kSpriteY, kSpriteSize, kSpriteSize), kFill, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

void BM_PixmanFill(benchmark::State& state)
{
    Fixture& f = Images();
    const pixman_color_t colour = PixmanColour(kFill);
    const pixman_rectangle16_t rect = {kSpriteX, kSpriteY, kSpriteSize, kSpriteSize};
    for (auto _ : state)
    {
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, f.pixDest, &colour, 1, &rect);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

void BM_OpaqueFillRect(benchmark::State& state)
{
    Fixture& f = Images();
    for (auto _ : state)
    {
        f.ourDest->FillRect(Rect(0, 0, kDestWidth, kDestHeight), kOpaqueFill, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenPixels);
}

void BM_PixmanOpaqueFill(benchmark::State& state)
{
    Fixture& f = Images();
    const pixman_color_t colour = PixmanColour(kOpaqueFill);
    const pixman_rectangle16_t rect = {0, 0, kDestWidth, kDestHeight};
    for (auto _ : state)
    {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, f.pixDest, &colour, 1, &rect);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenPixels);
}

void BM_AlphaBlit(benchmark::State& state)
{
    Blit(state, kAlphaTint, 0);
}
void BM_PixmanOverHalfMask(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_OVER, kAlphaTint.mAlpha);
}

// Destination sizes of the stretches: a half and a double (smooth), one and a half (nearest).
constexpr int kHalf = kSpriteSize / 2;
constexpr int kDouble = kSpriteSize * 2;
constexpr int kOneAndHalf = kSpriteSize * 3 / 2;

void Stretch(benchmark::State& state, MemoryImage* source, int size, bool nearest)
{
    Fixture& f = Images();
    const Rect clip(0, 0, kDestWidth, kDestHeight);
    for (auto _ : state)
    {
        f.ourDest->BlitImageStretched(source, Rect(kSpriteX / 2, kSpriteY / 2, size, size),
                                      Rect(0, 0, kSpriteSize, kSpriteSize), clip, kWhite, 0, nearest);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

// params: the filter's parameters, when it takes any.
void PixmanStretch(benchmark::State& state, std::uint32_t* bits, pixman_format_code_t format, int size,
                   pixman_filter_t filter, const std::vector<pixman_fixed_t>& params = {})
{
    Fixture& f = Images();
    pixman_image_t* source = ScaledView(bits, format, kSpriteSize, static_cast<double>(size) / kSpriteSize,
                                        params.empty() ? filter : PIXMAN_FILTER_NEAREST);
    if (!params.empty())
        pixman_image_set_filter(source, filter, params.data(), static_cast<int>(params.size()));
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, f.pixDest, 0, 0, 0, 0, kSpriteX / 2, kSpriteY / 2,
                                 size, size);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    state.SetItemsProcessed(state.iterations() * size * size);
}

void BM_SmoothStretchHalf(benchmark::State& state)
{
    Stretch(state, Images().ourSprite.get(), kHalf, false);
}
void BM_PixmanBilinearHalf(benchmark::State& state)
{
    PixmanStretch(state, Images().pixSpriteBits.data(), PIXMAN_a8r8g8b8, kHalf, PIXMAN_FILTER_BILINEAR);
}
// pixman's area average for the shrink, the like of our exact area filter: a separable convolution of box
// reconstruction (each source pixel a unit square) with box sampling over the destination pixel's footprint.
void BM_PixmanBoxHalf(benchmark::State& state)
{
    const pixman_fixed_t footprint = pixman_double_to_fixed(static_cast<double>(kSpriteSize) / kHalf);
    int count = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &count, footprint, footprint, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    const std::vector<pixman_fixed_t> kept(params, params + count);
    std::free(params);
    PixmanStretch(state, Images().pixSpriteBits.data(), PIXMAN_a8r8g8b8, kHalf, PIXMAN_FILTER_SEPARABLE_CONVOLUTION,
                  kept);
}
void BM_SmoothStretchDouble(benchmark::State& state)
{
    Stretch(state, Images().ourSprite.get(), kDouble, false);
}
void BM_PixmanBilinearDouble(benchmark::State& state)
{
    PixmanStretch(state, Images().pixSpriteBits.data(), PIXMAN_a8r8g8b8, kDouble, PIXMAN_FILTER_BILINEAR);
}
void BM_NearestStretchOpaque(benchmark::State& state)
{
    Stretch(state, Images().ourSolid.get(), kOneAndHalf, true);
}
void BM_PixmanNearestOpaque(benchmark::State& state)
{
    PixmanStretch(state, Images().pixSolidBits.data(), PIXMAN_x8r8g8b8, kOneAndHalf, PIXMAN_FILTER_NEAREST);
}
void BM_NearestStretchBlended(benchmark::State& state)
{
    Stretch(state, Images().ourSprite.get(), kOneAndHalf, true);
}
void BM_PixmanNearestBlended(benchmark::State& state)
{
    PixmanStretch(state, Images().pixSpriteBits.data(), PIXMAN_a8r8g8b8, kOneAndHalf, PIXMAN_FILTER_NEAREST);
}

void BM_TintedRotatedBlit(benchmark::State& state)
{
    Fixture& f = Images();
    const Rect clip(0, 0, kDestWidth, kDestHeight);
    const float half = kSpriteSize / 2.0f;
    for (auto _ : state)
    {
        f.ourDest->BlitImageRotated(f.ourSprite.get(), kSpriteX, kSpriteY, Rect(0, 0, kSpriteSize, kSpriteSize), clip,
                                    kColourTint, 0, kRotation, half, half);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}
void BM_PixmanRotatedSolidMask(benchmark::State& state)
{
    Fixture& f = Images();
    pixman_image_t* source = RotatedView(f.pixSpriteBits.data(), PIXMAN_a8r8g8b8);
    const pixman_color_t c = {0, 0, 0, static_cast<std::uint16_t>(kColourTint.mAlpha * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&c);
    const pixman_box32_t box = RotatedBox();
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, f.pixDest, box.x1, box.y1, 0, 0, box.x1, box.y1,
                                 box.x2 - box.x1, box.y2 - box.y1);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(source);
    state.SetItemsProcessed(state.iterations() * kSpritePixels);
}

BENCHMARK(BM_NormalBlit);
BENCHMARK(BM_PixmanOver);
BENCHMARK(BM_AdditiveBlit);
BENCHMARK(BM_PixmanAdd);
BENCHMARK(BM_TintedBlit);
BENCHMARK(BM_GreyTintedBlit);
BENCHMARK(BM_PixmanOverSolidMask);
BENCHMARK(BM_TranslucentFillRect);
BENCHMARK(BM_PixmanFill);
BENCHMARK(BM_OpaqueFillRect);
BENCHMARK(BM_PixmanOpaqueFill);
BENCHMARK(BM_AlphaBlit);
BENCHMARK(BM_PixmanOverHalfMask);
BENCHMARK(BM_SmoothStretchHalf);
BENCHMARK(BM_PixmanBilinearHalf);
BENCHMARK(BM_PixmanBoxHalf);
BENCHMARK(BM_SmoothStretchDouble);
BENCHMARK(BM_PixmanBilinearDouble);
BENCHMARK(BM_NearestStretchOpaque);
BENCHMARK(BM_PixmanNearestOpaque);
BENCHMARK(BM_NearestStretchBlended);
BENCHMARK(BM_PixmanNearestBlended);
BENCHMARK(BM_TintedRotatedBlit);
BENCHMARK(BM_PixmanRotatedSolidMask);

} // namespace

int main(int argc, char** argv)
{
    return RunAndPrintRatios(argc, argv,
                             {{"BM_NormalBlit", "BM_PixmanOver"},
                              {"BM_AdditiveBlit", "BM_PixmanAdd"},
                              {"BM_TintedBlit", "BM_PixmanOverSolidMask"},
                              {"BM_GreyTintedBlit", "BM_PixmanOverSolidMask"},
                              {"BM_AlphaBlit", "BM_PixmanOverHalfMask"},
                              {"BM_TranslucentFillRect", "BM_PixmanFill"},
                              {"BM_OpaqueFillRect", "BM_PixmanOpaqueFill"},
                              {"BM_SmoothStretchHalf", "BM_PixmanBoxHalf"},
                              {"BM_SmoothStretchHalf", "BM_PixmanBilinearHalf"},
                              {"BM_SmoothStretchDouble", "BM_PixmanBilinearDouble"},
                              {"BM_NearestStretchOpaque", "BM_PixmanNearestOpaque"},
                              {"BM_NearestStretchBlended", "BM_PixmanNearestBlended"},
                              {"BM_TintedRotatedBlit", "BM_PixmanRotatedSolidMask"}});
}
