// Surface images drawing through their surface kernels on the null display, at RGB565, RGB555 and
// XRGB8888: which path a blit takes, that the surface ends up as the only copy, and the examples of the
// blit paths (opaque copy, hardware blit with colour key, volatile sources, stretches, mirror, lines).

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/draw_journal.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/raster/tri_raster.hpp"
#include "framework/raster/visible_spans.hpp"
#include "tests/framework/display/display_test_support.hpp"
#include "tests/framework/graphics/draw_journal_scene.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string_view>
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

    // A 0xAARRGGBB colour as the surface holds it; x888 writes 0xFF on top.
    [[nodiscard]] std::uint32_t Surface(std::uint32_t p) const { return Converted(p) | (Is16() ? 0u : 0xFF000000u); }

    // Every pixel of the surface against expected(x, y), at most five failures reported.
    template <class Expected> void ExpectSurface(DDImage& image, int width, int height, const Expected& expected)
    {
        int reported = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (ReadPixel(*image.Surface, x, y) != expected(x, y) && reported++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): got 0x" << std::hex
                                  << ReadPixel(*image.Surface, x, y) << ", want 0x" << expected(x, y);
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

// A layer of textured triangles under a picture drawn over it, handed the spans that the picture's opaque pixels
// leave visible: left undrawn under them, it makes the same frame, pixel for pixel, as drawn whole, for an
// untinted and a tinted picture (plain, modulated and filtered triangles). A memory image draws every pixel,
// since its blends keep a trace of what lay under an opaque one.
TEST_P(SurfaceDrawing, TrianglesLeftUndrawnUnderAnOpaquePictureMakeTheSameFrame)
{
    constexpr int kWidth = 48, kHeight = 40;
    std::vector<std::uint32_t> texels;
    for (int i = 0; i < 16 * 16; ++i)
        texels.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 0x0B0705));
    auto texture = Sprite(16, 16, texels);
    // The picture: an opaque frame with soft and clear pixels inside, placed at (5, 3).
    constexpr int kPictureWidth = 36, kPictureHeight = 30, kPictureX = 5, kPictureY = 3;
    std::vector<std::uint32_t> frame;
    std::vector<std::uint8_t> hidden;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            const bool border = x < 6 || x >= 30 || y < 5 || y >= 26;
            const std::uint32_t colour = static_cast<std::uint32_t>(0x402010 + x * 0x030201 + y * 0x010203);
            frame.push_back(border ? 0xFF000000u | colour : (x + y) % 5 == 0 ? 0x90000000u | colour : 0u);
            hidden.push_back(border ? 1 : 0);
        }
    auto picture = Sprite(kPictureWidth, kPictureHeight, frame);
    Kest::VisibleSpanList spans;
    spans.Reset(kPictureWidth);
    for (int y = 0; y < kPictureHeight; ++y)
        spans.AddRow(&hidden[static_cast<std::size_t>(y * kPictureWidth)]);
    const Kest::VisibleSpans visible = spans.At(kPictureX, kPictureY);
    // A swaying grid of 5 x 4 cells over the whole screen.
    std::vector<Kest::TriangleVertex> mesh;
    const auto point = [](int col, int row)
    {
        const bool inner = col > 0 && col < 5 && row > 0 && row < 4;
        return Kest::TriangleVertex{col * 9.6f + (inner ? static_cast<float>((col * 7 + row * 3) % 5) - 2.3f : 0.0f),
                                    row * 10.0f + (inner ? static_cast<float>((col * 3 + row * 5) % 4) - 1.6f : 0.0f),
                                    col / 5.0f, row / 4.0f, 0u};
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            for (const auto& [c, r] : {std::pair{col, row},
                                       {col, row + 1},
                                       {col + 1, row},
                                       {col + 1, row},
                                       {col, row + 1},
                                       {col + 1, row + 1}})
                mesh.push_back(point(c, r));

    const struct
    {
        Color layer;
        bool filter;
        Color tint;
    } cases[] = {{kWhite, false, kWhite},
                 {Color(200, 160, 90, 255), false, Color(200, 160, 90, 255)},
                 {kWhite, true, Color(255, 230, 180, 255)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layer.mBlue) + (c.filter ? " filtered" : ""));
        const auto draw = [&](Kest::Image& screen, const Kest::VisibleSpans* shown, bool withPicture)
        {
            Kest::Graphics g(&screen);
            g.SetTintImages(true);
            g.SetColor(c.layer);
            g.SetLinearFilter(c.filter);
            g.DrawTexturedTriangles(texture.get(), mesh.data(), static_cast<int>(mesh.size() / 3), shown);
            if (!withPicture)
                return;
            g.SetColor(c.tint);
            g.DrawImage(picture.get(), kPictureX, kPictureY);
        };
        auto covered = SurfaceOnly(kWidth, kHeight, 0xFF123456);
        auto whole = SurfaceOnly(kWidth, kHeight, 0xFF123456);
        auto alone = SurfaceOnly(kWidth, kHeight, 0xFF123456);
        auto layer = SurfaceOnly(kWidth, kHeight, 0xFF123456);
        draw(*covered, &visible, true);
        draw(*whole, nullptr, true);
        draw(*alone, &visible, false);
        draw(*layer, nullptr, false);
        ExpectSurface(*covered, kWidth, kHeight, [&](int x, int y) { return ReadPixel(*whole->Surface, x, y); });
        // Alone, the layer is left exactly where the picture hides it.
        const std::uint32_t untouched = ReadPixel(*SurfaceOnly(1, 1, 0xFF123456)->Surface, 0, 0);
        const auto isHidden = [&](int x, int y)
        {
            const int px = x - kPictureX, py = y - kPictureY;
            return px >= 0 && px < kPictureWidth && py >= 0 && py < kPictureHeight &&
                   hidden[static_cast<std::size_t>(py * kPictureWidth + px)] != 0;
        };
        ExpectSurface(*alone, kWidth, kHeight,
                      [&](int x, int y) { return isHidden(x, y) ? untouched : ReadPixel(*layer->Surface, x, y); });
        int left = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                left += isHidden(x, y) && ReadPixel(*layer->Surface, x, y) != untouched;
        EXPECT_GT(left, 400) << "the hidden pixels were left";

        MemoryImage memory(nullptr), memoryWhole(nullptr);
        for (MemoryImage* image : {&memory, &memoryWhole})
        {
            image->Create(kWidth, kHeight);
            std::fill(image->GetBits(), image->GetBits() + kWidth * kHeight, 0xFF123456u);
        }
        draw(memory, &visible, false);
        draw(memoryWhole, nullptr, false);
        EXPECT_TRUE(std::equal(memory.GetBits(), memory.GetBits() + kWidth * kHeight, memoryWhole.GetBits()));
    }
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

// Matrix blits through the software rasterizer into the locked surface, at every layout.
// Through the identity a 2 x 2 sprite centred on (4, 4) spans 2.5 to 4.5: pixels 3 and 4 of rows 3 and 4,
// each one texel, packed by keeping the top bits of each channel.
TEST_P(SurfaceDrawing, OpaqueSpriteLandsTexelForTexel)
{
    auto image = SurfaceOnly(8, 8, 0xFF000000);
    const std::vector<std::uint32_t> texels = {0xFFFF8040u, 0xFF20C0E0u, 0xFF0810F8u, 0xFFFFFFFFu};
    auto sprite = Sprite(2, 2, texels);
    const Matrix3 identity;
    image->BlitImageMatrix(sprite.get(), 4.0f, 4.0f, identity, Rect(0, 0, 8, 8), kWhite, 0, Rect(0, 0, 2, 2), false);
    EXPECT_EQ(image->LockCount, 0);
    ExpectSurface(*image, 8, 8,
                  [&](int x, int y)
                  {
                      const bool inside = x >= 3 && x <= 4 && y >= 3 && y <= 4;
                      return inside ? Surface(texels[static_cast<std::size_t>((y - 3) * 2 + (x - 3))]) : 0u;
                  });
}

// The draw colour scales each channel (c * m >> 8) before packing: white tinted (255, 128, 0) is
// (254, 127, 0), at alpha 254, which writes opaque.
TEST_P(SurfaceDrawing, TintScalesTheChannelsBeforePacking)
{
    auto image = SurfaceOnly(8, 8, 0xFF000000);
    auto sprite = Sprite(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu));
    const Matrix3 identity;
    image->BlitImageMatrix(sprite.get(), 4.0f, 4.0f, identity, Rect(0, 0, 8, 8), Color(255, 128, 0, 255), 0,
                           Rect(0, 0, 2, 2), false);
    EXPECT_EQ(ReadPixel(*image->Surface, 3, 3), Surface(0xFFFE7F00u));
    EXPECT_EQ(ReadPixel(*image->Surface, 4, 4), Surface(0xFFFE7F00u));
    EXPECT_EQ(ReadPixel(*image->Surface, 2, 3), 0u);
}

// A texel of alpha 128 blends without a division. At 16 bits in the surface's own fields: field * k / 32
// with k = 127 >> 3 = 15, plus the packed (255 * 128) >> 8 = 127; over white that is 29 in each 5-bit field
// and 60 in the 6-bit green. At x888: 127 plus d * 127 >> 8, so 253 over white.
TEST_P(SurfaceDrawing, HalfAlphaTexelBlendsInTheSurfaceFields)
{
    const std::uint32_t overBlack[] = {0x7BEFu, 0x3DEFu, 0xFF7F7F7Fu};
    const std::uint32_t overWhite[] = {(29u << 11) | (60u << 5) | 29u, (29u << 10) | (29u << 5) | 29u, 0xFFFDFDFDu};
    const std::size_t layout = GetParam() == PixelLayout::kRGB565 ? 0 : GetParam() == PixelLayout::kRGB555 ? 1 : 2;
    const Matrix3 identity;
    auto sprite = Sprite(2, 2, std::vector<std::uint32_t>(4, 0x80FFFFFFu));

    auto black = SurfaceOnly(8, 8, 0xFF000000);
    black->BlitImageMatrix(sprite.get(), 4.0f, 4.0f, identity, Rect(0, 0, 8, 8), kWhite, 0, Rect(0, 0, 2, 2), false);
    EXPECT_EQ(ReadPixel(*black->Surface, 3, 3), overBlack[layout]);
    EXPECT_EQ(ReadPixel(*black->Surface, 5, 5), 0u);

    auto white = SurfaceOnly(8, 8, 0xFFFFFFFF);
    const std::uint32_t untouched = ReadPixel(*white->Surface, 5, 5);
    white->BlitImageMatrix(sprite.get(), 4.0f, 4.0f, identity, Rect(0, 0, 8, 8), kWhite, 0, Rect(0, 0, 2, 2), false);
    EXPECT_EQ(ReadPixel(*white->Surface, 4, 4), overWhite[layout]);
    EXPECT_EQ(ReadPixel(*white->Surface, 5, 5), untouched);
}

// RotateDeg(90) maps (1, 0) to (0, -1): a 4 x 2 sprite centred on (8, 8) becomes 2 wide and 4 high,
// columns 7 and 8 of rows 6 to 9, its top-right texel at the top left and its top-left texel at the bottom
// left (a counter-clockwise turn on the downward-y surface).
TEST_P(SurfaceDrawing, QuarterTurnLandsEachTexelInItsTurnedCell)
{
    auto image = SurfaceOnly(16, 16, 0xFF000000);
    std::vector<std::uint32_t> texels;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            texels.push_back(0xFF000000u | (static_cast<std::uint32_t>(i * 64 + 32) << 16) |
                             (static_cast<std::uint32_t>(j * 128 + 64) << 8) | 0x80u);
    auto sprite = Sprite(4, 2, texels);
    Matrix3 turn;
    turn.RotateDeg(90.0f);
    image->BlitImageMatrix(sprite.get(), 8.0f, 8.0f, turn, Rect(0, 0, 16, 16), kWhite, 0, Rect(0, 0, 4, 2), false);
    ExpectSurface(*image, 16, 16,
                  [&](int x, int y)
                  {
                      if (x < 7 || x > 8 || y < 6 || y > 9)
                          return 0u;
                      // Destination (x, y) is the source point (sx, sy) with (sy, -sx) = (x, y) - 7.5.
                      const int i = 9 - y; // floor(sx + 2)
                      const int j = x - 7; // floor(sy + 1)
                      return Surface(texels[static_cast<std::size_t>(j * 4 + i)]);
                  });
}

// A clip reaching past the surface is cut to it: a sprite over the top-left corner draws the part that is
// on the surface and nothing else.
TEST_P(SurfaceDrawing, ClipPastTheSurfaceIsCutToIt)
{
    auto image = SurfaceOnly(8, 8, 0xFF000000);
    auto sprite = Sprite(4, 4, std::vector<std::uint32_t>(16, 0xFF40A0E0u));
    const Matrix3 identity;
    // Centred on (1, 1): the sprite spans -1.5 to 2.5, pixels -1 to 2.
    image->BlitImageMatrix(sprite.get(), 1.0f, 1.0f, identity, Rect(-20, -20, 60, 60), kWhite, 0, Rect(0, 0, 4, 4),
                           false);
    ExpectSurface(*image, 8, 8, [&](int x, int y) { return x <= 2 && y <= 2 ? Surface(0xFF40A0E0u) : 0u; });
}

// Every pixel of a surface image, in the surface's layout.
std::vector<std::uint32_t> SurfacePixels(DDImage& image)
{
    Platform::SurfaceDesc desc;
    std::vector<std::uint32_t> pixels;
    if (image.Surface->Lock(nullptr, desc, Platform::DDLOCK_WAIT | Platform::DDLOCK_READONLY) < 0)
        return pixels;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, static_cast<const std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                        static_cast<std::size_t>(bytes));
            pixels.push_back(value);
        }
    image.Surface->Unlock();
    return pixels;
}

// A frame written on a draw journal and played onto a surface cut to areas paints there what drawing it whole
// on the surface paints: each drawing that can be cut, alone, cut at odd places through it; and the frame after
// a sprite moved, a picture turned and a sprite moved over a stretched picture, played only where the two
// frames differ.
TEST_P(SurfaceDrawing, AJournalPlayedInPiecesPaintsWhatTheWholeFramePaints)
{
    auto sheet = std::make_unique<MemoryImage>(nullptr);
    DrawJournalScene::MakeSheet(*sheet);
    const auto whole = [&](const DrawJournalScene::Scene& scene, int only, DDImage* onto = nullptr)
    {
        std::unique_ptr<DDImage> made = onto == nullptr ? SurfaceOnly(640, 480, 0xFF102030u) : nullptr;
        DDImage* image = onto != nullptr ? onto : made.get();
        Kest::Graphics g(image);
        DrawJournalScene::Draw(g, *sheet, scene, only);
        return SurfacePixels(*image);
    };
    const auto written = [&](const DrawJournalScene::Scene& scene, int only)
    {
        auto journal = std::make_unique<Kest::DrawJournal>(640, 480);
        Kest::Graphics g(journal.get());
        DrawJournalScene::Draw(g, *sheet, scene, only);
        return journal;
    };

    DrawJournalScene::Scene scene;
    scene.with_lines = false;
    const int xs[] = {0, 77, 201, 263, 333, 470, 517, 640};
    const int ys[] = {0, 59, 210, 257, 377, 401, 480};
    for (int step = 0; step < static_cast<int>(std::size(DrawJournalScene::kSteps)); ++step)
    {
        const std::string_view name = DrawJournalScene::kSteps[step];
        if (name == "lines" || name == "matrix" || name == "stretched" || name == "mirrored stretch")
            continue; // played whole
        const std::unique_ptr<Kest::DrawJournal> journal = written(scene, step);
        std::unique_ptr<DDImage> pieces = SurfaceOnly(640, 480, 0xFF102030u);
        for (std::size_t i = 0; i + 1 < std::size(xs); ++i)
            for (std::size_t j = 0; j + 1 < std::size(ys); ++j)
                journal->Replay(pieces.get(), Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]));
        EXPECT_TRUE(SurfacePixels(*pieces) == whole(scene, step)) << name;
    }

    DrawJournalScene::Scene after = scene;
    after.stone_x += 3.5f;
    after.angle += 0.3;
    after.over_x += 7.0f;
    std::unique_ptr<DDImage> shown = SurfaceOnly(640, 480, 0xFF102030u);
    whole(scene, -1, shown.get());
    const std::unique_ptr<Kest::DrawJournal> next = written(after, -1);
    for (const Rect& area : Kest::DrawJournal::ChangedAreas(*written(scene, -1), *next))
        next->Replay(shown.get(), area);
    EXPECT_TRUE(SurfacePixels(*shown) == whole(after, -1));
}

// A picture drawn on its own surface (a kernel, not the memory copies) shows new pixels: a journal that names it
// takes the next frame drawing it for a different one.
TEST_P(SurfaceDrawing, AJournalSeesAPictureDrawnOnItsSurfaceChange)
{
    std::unique_ptr<DDImage> picture = SurfaceOnly(32, 32, 0xFF405060u);
    const auto written = [&]
    {
        auto journal = std::make_unique<Kest::DrawJournal>(64, 64);
        Kest::Graphics g(journal.get());
        g.DrawImage(picture.get(), 10, 10);
        return journal;
    };
    const std::unique_ptr<Kest::DrawJournal> before = written();
    EXPECT_TRUE(Kest::DrawJournal::ChangedAreas(*before, *written()).empty());
    picture->FillRect(Rect(3, 3, 5, 5), kWhite, 0);
    ASSERT_FALSE(picture->HasBits()) << "drawn by the surface kernel";
    EXPECT_EQ(Kest::DrawJournal::ChangedAreas(*before, *written()), std::vector<Rect>{Rect(10, 10, 32, 32)});
}

INSTANTIATE_TEST_SUITE_P(Layouts, SurfaceDrawing,
                         testing::Values(PixelLayout::kRGB565, PixelLayout::kRGB555, PixelLayout::kXRGB8888),
                         [](const testing::TestParamInfo<PixelLayout>& param)
                         {
                             return param.param == PixelLayout::kRGB565   ? std::string("RGB565")
                                    : param.param == PixelLayout::kRGB555 ? std::string("RGB555")
                                                                          : std::string("XRGB8888");
                         });

// Every 32-bit surface is drawn as x888 whatever its masks; a 16-bit one only with exactly the RGB565 or
// RGB555 masks (in that channel order); any other depth or layout not at all (0).
TEST(SurfaceRasterFormat, CodeFromDepthAndMasks)
{
    struct Case
    {
        const char* what;
        int bitsPerPixel;
        std::uint32_t red, green, blue;
        int code;
    };
    const Case cases[] = {
        {"xrgb8888", 32, 0xFF0000, 0xFF00, 0xFF, Kest::kRasterFormatX888},
        {"xbgr8888", 32, 0xFF, 0xFF00, 0xFF0000, Kest::kRasterFormatX888},
        {"32 bits without masks", 32, 0, 0, 0, Kest::kRasterFormatX888},
        {"rgb565", 16, 0xF800, 0x7E0, 0x1F, Kest::kRasterFormatRGB565},
        {"rgb555", 16, 0x7C00, 0x3E0, 0x1F, Kest::kRasterFormatRGB555},
        {"bgr565", 16, 0x1F, 0x7E0, 0xF800, 0},
        {"bgr555", 16, 0x1F, 0x3E0, 0x7C00, 0},
        {"rgb444", 16, 0xF00, 0xF0, 0xF, 0},
        {"rgb556", 16, 0xF800, 0x7C0, 0x3F, 0},
        {"16 bits without masks", 16, 0, 0, 0, 0},
        {"rgb888 packed", 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {"565 masks at 15 bits", 15, 0xF800, 0x7E0, 0x1F, 0},
        {"555 masks at 8 bits", 8, 0x7C00, 0x3E0, 0x1F, 0},
        {"no depth", 0, 0xF800, 0x7E0, 0x1F, 0},
    };
    for (const Case& c : cases)
    {
        Kest::SurfaceTarget target;
        target.bitsPerPixel = c.bitsPerPixel;
        target.mask[0] = c.red;
        target.mask[1] = c.green;
        target.mask[2] = c.blue;
        EXPECT_EQ(Kest::SurfaceRasterFormat(target), c.code) << c.what;
    }
}

} // namespace
