// Surface images drawing through their surface kernels on the null display, at RGB565, RGB555 and
// XRGB8888: which path a blit takes, that the surface ends up as the only copy, and the examples of the
// blit paths (opaque copy, hardware blit with colour key, volatile sources, stretches, mirror, lines).

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/raster/tri_raster.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace Platform;
using DisplayTest::DisplayFixture;
using DisplayTest::Host;
using DisplayTest::ReadPixel;
using DisplayTest::WritePixel;
using Kest::Color;
using Kest::DDImage;
using Kest::DDInterface;
using Kest::MemoryImage;
using Kest::Rect;

const Color kWhite(255, 255, 255, 255);

class SurfaceDrawing : public DisplayFixture, public testing::WithParamInterface<PixelLayout>
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (GetParam() != PixelLayout::kXRGB8888)
            SetForcedWindowedLayout(GetParam());
        mHost = std::make_unique<Host>();
        Kest::MemoryImageHost::SetCurrent(mHost.get());
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK) << Display().ErrorText;
        ASSERT_EQ(Display().BitsPerPixel, Is16() ? 16 : 32);
    }

    void TearDown() override
    {
        Kest::MemoryImageHost::SetCurrent(nullptr);
        mHost.reset();
        DisplayFixture::TearDown();
    }

    DDInterface& Display() { return mHost->Display(); }
    [[nodiscard]] bool Is16() const { return GetParam() != PixelLayout::kXRGB8888; }

    // An 0xAARRGGBB colour in the surface layout (top bits of each channel).
    [[nodiscard]] std::uint32_t Converted(std::uint32_t p) const
    {
        if (GetParam() == PixelLayout::kRGB565)
            return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
        if (GetParam() == PixelLayout::kRGB555)
            return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
        return p & 0xFFFFFF;
    }

    // An opaque surface image of one colour, standing on its surface only.
    std::unique_ptr<DDImage> SurfaceOnly(int width, int height, std::uint32_t argb)
    {
        auto image = std::make_unique<DDImage>(&Display());
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), argb);
        image->SetBits(pixels.data(), width, height, true);
        EXPECT_TRUE(image->CreateSurface());
        image->DeleteAllBuffers();
        return image;
    }

    static std::unique_ptr<MemoryImage> Sprite(int width, int height, const std::vector<std::uint32_t>& pixels)
    {
        auto image = std::make_unique<MemoryImage>(nullptr);
        image->SetBits(pixels.data(), width, height, true);
        return image;
    }

    std::unique_ptr<Host> mHost;
};

TEST_P(SurfaceDrawing, FillRectDrawsIntoTheSurfaceWhichBecomesTheOnlyCopy)
{
    DDImage image(&Display());
    std::vector<std::uint32_t> pixels(16, 0xFF000000);
    image.SetBits(pixels.data(), 4, 4, true);
    image.FillRect(Rect(1, 1, 2, 2), Color(255, 255, 255, 255), 0);
    ASSERT_NE(image.Surface, nullptr);
    EXPECT_FALSE(image.HasBits()) << "the memory copies are freed once the kernel drew";
    EXPECT_EQ(ReadPixel(*image.Surface, 1, 1),
              Is16() ? (GetParam() == PixelLayout::kRGB565 ? 0xFFFFu : 0x7FFFu) : 0xFEFEFEu);
    EXPECT_EQ(ReadPixel(*image.Surface, 0, 0), 0u);
    image.FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0, 255), 2);
    EXPECT_EQ(ReadPixel(*image.Surface, 0, 0), 0u) << "mode 2 draws nothing";
}

TEST_P(SurfaceDrawing, OpaqueSpriteIsCopiedAndItsHolesLeft)
{
    auto dest = SurfaceOnly(4, 1, 0xFF204060);
    const std::uint32_t background = ReadPixel(*dest->Surface, 0, 0);
    auto sprite = Sprite(4, 1, {0xFF102030, 0x00FFFFFF, 0xFFFFFFFF, 0x00000000});
    dest->BlitImage(sprite.get(), 0, 0, Rect(0, 0, 4, 1), kWhite, 0);
    EXPECT_TRUE(sprite->mDrawn);
    EXPECT_TRUE(sprite->HasNativeAlphaData()) << "drawn from the derived data, not the bits";
    EXPECT_EQ(ReadPixel(*dest->Surface, 0, 0), Converted(0xFF102030) | (Is16() ? 0u : 0xFF000000u));
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 0), background);
    EXPECT_EQ(ReadPixel(*dest->Surface, 2, 0), Is16() ? Converted(0xFFFFFFFF) : 0xFFFFFFFFu)
        << "the alpha byte goes into the surface's top byte";
    EXPECT_EQ(ReadPixel(*dest->Surface, 3, 0), background);
}

TEST_P(SurfaceDrawing, SurfaceSourceIsBlittedByTheDeviceWithItsColourKey)
{
    auto dest = SurfaceOnly(3, 2, 0xFF0000FF);
    const std::uint32_t background = ReadPixel(*dest->Surface, 0, 0);
    DDImage source(&Display());
    const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0x00000000, 0xFF00FF00, 0x00123456};
    source.SetBits(pixels.data(), 2, 2, true);
    ASSERT_TRUE(source.CreateSurface());

    // Locked by an outer caller: the blit gives the lock up and takes it again.
    ASSERT_TRUE(dest->LockSurface());
    dest->BlitImage(&source, 1, 0, Rect(0, 0, 2, 2), kWhite, 0);
    EXPECT_EQ(dest->LockCount, 1);
    EXPECT_TRUE(dest->Surface->IsLocked());
    ASSERT_NE(dest->LockedDesc.surface, nullptr);
    const auto* row = static_cast<const std::uint8_t*>(dest->LockedDesc.surface);
    std::uint32_t first = 0;
    std::memcpy(&first, row + (Is16() ? 2 : 4), Is16() ? 2 : 4);
    EXPECT_EQ(first, Converted(0xFFFF0000)) << "the outer caller's description is valid again";
    EXPECT_TRUE(dest->UnlockSurface());

    EXPECT_EQ(ReadPixel(*dest->Surface, 0, 0), background);
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 0), Converted(0xFFFF0000));
    EXPECT_EQ(ReadPixel(*dest->Surface, 2, 0), background) << "the keyed pixel is not copied";
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 1), Converted(0xFF00FF00));
    EXPECT_FALSE(source.HasNativeAlphaData()) << "the device blit needs no derived data";
}

TEST_P(SurfaceDrawing, VolatileSourceIsBlendedStraightFromItsPixels)
{
    auto dest = SurfaceOnly(2, 1, 0xFF000000);
    auto sprite = Sprite(2, 1, {0x80FFFFFF, 0xFF00FF00});
    sprite->SetVolatile(true);
    dest->BlitImage(sprite.get(), 0, 0, Rect(0, 0, 2, 1), kWhite, 0);
    EXPECT_FALSE(sprite->HasNativeAlphaData());
    // Over black each channel is c x A >> 8, with 5-bit weights (A >> 3 of 32) at 16 bits: white at half
    // alpha gives half, and even alpha 255 takes a little off.
    const std::uint32_t half = GetParam() == PixelLayout::kRGB565   ? (15u << 11) | (31u << 5) | 15u
                               : GetParam() == PixelLayout::kRGB555 ? (15u << 10) | (15u << 5) | 15u
                                                                    : 0x7F7F7Fu;
    const std::uint32_t green = GetParam() == PixelLayout::kRGB565   ? (63u * 31 >> 5) << 5
                                : GetParam() == PixelLayout::kRGB555 ? (31u * 31 >> 5) << 5
                                                                     : (255u * 255 >> 8) << 8;
    EXPECT_EQ(ReadPixel(*dest->Surface, 0, 0), half);
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 0), green);
}

TEST_P(SurfaceDrawing, TintedAndAdditiveBlitsUseTheRuns)
{
    auto dest = SurfaceOnly(3, 1, 0xFF808080);
    const std::uint32_t grey = ReadPixel(*dest->Surface, 0, 0);
    auto sprite = Sprite(3, 1, {0xFFFFFFFF, 0x00FFFFFF, 0xFF000000});
    dest->BlitImage(sprite.get(), 0, 0, Rect(0, 0, 3, 1), Color(255, 255, 255, 0), 0);
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 0), grey) << "a transparent run is skipped";
    EXPECT_EQ(ReadPixel(*dest->Surface, 0, 0), grey) << "a tint of alpha 0 keeps the destination whole";

    dest->BlitImage(sprite.get(), 0, 0, Rect(0, 0, 3, 1), kWhite, 1);
    EXPECT_EQ(ReadPixel(*dest->Surface, 0, 0), Converted(0xFFFFFFFF)) << "additive white saturates";
    EXPECT_EQ(ReadPixel(*dest->Surface, 2, 0), grey) << "a black run adds nothing";
    EXPECT_TRUE(sprite->mDrawn);
}

TEST_P(SurfaceDrawing, NearestStretchDrawsATintedSource)
{
    auto dest = SurfaceOnly(4, 4, 0xFF000000);
    auto sprite = Sprite(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    dest->BlitImageStretched(sprite.get(), Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4),
                             Color(128, 128, 128, 255), 0, true);
    // The tinted row: (N x 128 + D x 1) >> 8 per channel field.
    std::uint32_t want = 0;
    for (std::uint32_t m : {Display().RedMask, Display().GreenMask, Display().BlueMask})
        want += ((m * 128) >> 8) & m;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ReadPixel(*dest->Surface, x, y), want) << x << "," << y;
}

TEST_P(SurfaceDrawing, SmoothStretchDrawsTheFilteredCopyWithTheColour)
{
    auto dest = SurfaceOnly(8, 8, 0xFF000000);
    auto sprite = Sprite(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    dest->BlitImageStretched(sprite.get(), Rect(2, 2, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8),
                             Color(255, 255, 255, 128), 0, false);
    const std::uint32_t* bits = dest->GetBits();
    ASSERT_NE(bits, nullptr);
    const std::uint32_t red = (bits[3 * 8 + 3] >> 16) & 0xFF;
    EXPECT_GE(red, 112u) << "about half of white";
    EXPECT_LE(red, 136u);
    EXPECT_EQ(bits[0], 0xFF000000u) << "outside the destination rectangle";
}

TEST_P(SurfaceDrawing, FloatBlitDrawsLikeARotationByZero)
{
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 36; ++i)
        pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 0x070503));
    auto sprite = Sprite(6, 6, pixels);
    auto a = SurfaceOnly(10, 10, 0xFF204080);
    auto b = SurfaceOnly(10, 10, 0xFF204080);
    a->BlitImageFloat(sprite.get(), 1.5f, 2.25f, Rect(0, 0, 6, 6), Rect(0, 0, 10, 10), kWhite, 0);
    b->BlitImageRotated(sprite.get(), 1.5f, 2.25f, Rect(0, 0, 6, 6), Rect(0, 0, 10, 10), kWhite, 0, 0.0, 0.0f, 0.0f);
    int changed = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
        {
            EXPECT_EQ(ReadPixel(*a->Surface, x, y), ReadPixel(*b->Surface, x, y)) << x << "," << y;
            changed += ReadPixel(*a->Surface, x, y) != Converted(0xFF204080);
        }
    EXPECT_GT(changed, 16) << "the bilinear samples were drawn";
}

TEST_P(SurfaceDrawing, MirroredBlitReversesEachRow)
{
    auto dest = SurfaceOnly(4, 1, 0xFF000000);
    auto sprite = Sprite(3, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    dest->BlitImageMirror(sprite.get(), 1, 0, Rect(0, 0, 3, 1), kWhite, 0);
    // Opaque runs are copied as NativeAlpha words: at 32 bits with their alpha byte.
    const std::uint32_t top = Is16() ? 0u : 0xFF000000u;
    EXPECT_EQ(ReadPixel(*dest->Surface, 1, 0), Converted(0xFF0000FF) | top);
    EXPECT_EQ(ReadPixel(*dest->Surface, 2, 0), Converted(0xFF00FF00) | top);
    EXPECT_EQ(ReadPixel(*dest->Surface, 3, 0), Converted(0xFFFF0000) | top);
    EXPECT_TRUE(sprite->mDrawn);
}

TEST_P(SurfaceDrawing, StraightLineIsAFillAndAdditiveAntiAliasedLineDrawsNothing)
{
    auto image = SurfaceOnly(16, 12, 0xFF000000);
    image->DrawLine(10.5, 3.0, 10.5, 9.0, kWhite, 0);
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(ReadPixel(*image->Surface, 10, y) != 0, y >= 3 && y <= 9) << y;
    EXPECT_EQ(ReadPixel(*image->Surface, 11, 5), 0u);

    image->DrawLineAA(1.2, 1.3, 7.8, 2.9, kWhite, 1);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(ReadPixel(*image->Surface, x, 2), 0u) << x;
    image->DrawLineAA(1.2, 1.3, 7.8, 2.9, kWhite, 0);
    EXPECT_NE(ReadPixel(*image->Surface, 4, 2), 0u);
}

TEST_P(SurfaceDrawing, CoverageSpansBlendIntoTheSurface)
{
    auto image = SurfaceOnly(4, 2, 0xFF000000);
    const std::uint8_t coverage[4] = {0, 255, 255, 0};
    const Kest::Span span{1, 0, 4};
    image->FillSpansWithCoverage(&span, 1, Color(255, 255, 255, 255), 0, coverage, 0, 1, 4, 1);
    EXPECT_EQ(ReadPixel(*image->Surface, 0, 1), 0u);
    EXPECT_NE(ReadPixel(*image->Surface, 1, 1), 0u);
    EXPECT_EQ(ReadPixel(*image->Surface, 1, 0), 0u);
}

TEST_P(SurfaceDrawing, MatrixBlitDrawsIntoTheLockedSurface)
{
    TriRasterInitTable();
    auto image = SurfaceOnly(8, 8, 0xFF000000);
    auto sprite = Sprite(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    Matrix3 identity;
    image->BlitImageMatrix(sprite.get(), 4.0f, 4.0f, identity, Rect(0, 0, 8, 8), kWhite, 0, Rect(0, 0, 2, 2), false);
    EXPECT_TRUE(sprite->mDrawn);
    EXPECT_EQ(image->LockCount, 0);
    // The 2 x 2 sprite covers (3, 3) to (4, 4); x888 writes the top byte as 0xFF.
    EXPECT_EQ(ReadPixel(*image->Surface, 3, 3), Is16() ? Converted(0xFFFFFFFF) : 0xFFFFFFFFu);
    EXPECT_EQ(ReadPixel(*image->Surface, 4, 4), Is16() ? Converted(0xFFFFFFFF) : 0xFFFFFFFFu);
    EXPECT_EQ(ReadPixel(*image->Surface, 5, 4), 0u);
    EXPECT_EQ(ReadPixel(*image->Surface, 0, 0), 0u);
}

TEST_P(SurfaceDrawing, VideoMemoryScreenTakesNoKernel)
{
    auto image = SurfaceOnly(4, 4, 0xFF000000);
    image->VideoMemoryScreen = true;
    image->FillRect(Rect(0, 0, 4, 4), kWhite, 0);
    image->DrawLine(0, 0, 3, 2, kWhite, 0);
    auto sprite = Sprite(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    image->BlitImage(sprite.get(), 0, 0, Rect(0, 0, 2, 2), kWhite, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ReadPixel(*image->Surface, x, y), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SurfaceDrawing,
                         testing::Values(PixelLayout::kRGB565, PixelLayout::kRGB555, PixelLayout::kXRGB8888),
                         [](const testing::TestParamInfo<PixelLayout>& param)
                         {
                             return param.param == PixelLayout::kRGB565   ? std::string("RGB565")
                                    : param.param == PixelLayout::kRGB555 ? std::string("RGB555")
                                                                          : std::string("XRGB8888");
                         });

} // namespace
