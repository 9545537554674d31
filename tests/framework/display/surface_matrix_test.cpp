// Surface images drawn through the software triangle rasterizer at 16 bits (DDImage::BlitImageMatrix ->
// DDImage::SurfaceBlitMatrix -> MemoryImage::BlitMatrixCore on the locked surface), and the raster format
// code a surface is drawn with (Kest::SurfaceRasterFormat).

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "platform/display.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using DisplayTest::ReadPixel;
using Kest::Color;
using Kest::DDImage;
using Kest::DDInterface;
using Kest::MemoryImage;
using Kest::Rect;
using Platform::PixelLayout;

const Color kWhite(255, 255, 255, 255);

// A null display forced to one layout, with surface-only images drawn into through the rasterizer.
class SurfaceMatrix : public DisplayTest::DisplayFixture, public testing::WithParamInterface<PixelLayout>
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (GetParam() != PixelLayout::kXRGB8888)
            Platform::SetForcedWindowedLayout(GetParam());
        mHost = std::make_unique<DisplayTest::Host>();
        Kest::MemoryImageHost::SetCurrent(mHost.get());
        ASSERT_EQ(mHost->Display().Init(nullptr, true), DDInterface::RESULT_OK) << mHost->Display().ErrorText;
    }

    void TearDown() override
    {
        Kest::MemoryImageHost::SetCurrent(nullptr);
        mHost.reset();
        DisplayFixture::TearDown();
    }

    [[nodiscard]] bool Is16() const { return GetParam() != PixelLayout::kXRGB8888; }

    // A 0xAARRGGBB colour as the surface holds it: the top bits of each channel; x888 writes 0xFF on top.
    [[nodiscard]] std::uint32_t Surface(std::uint32_t p) const
    {
        if (GetParam() == PixelLayout::kRGB565)
            return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
        if (GetParam() == PixelLayout::kRGB555)
            return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
        return p | 0xFF000000u;
    }

    std::unique_ptr<DDImage> SurfaceOnly(int width, int height, std::uint32_t argb)
    {
        auto image = std::make_unique<DDImage>(&mHost->Display());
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

    std::unique_ptr<DisplayTest::Host> mHost;
};

// Through the identity a 2 x 2 sprite centred on (4, 4) spans 2.5 to 4.5: pixels 3 and 4 of rows 3 and 4,
// each one texel, packed by keeping the top bits of each channel.
TEST_P(SurfaceMatrix, OpaqueSpriteLandsTexelForTexel)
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
TEST_P(SurfaceMatrix, TintScalesTheChannelsBeforePacking)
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
TEST_P(SurfaceMatrix, HalfAlphaTexelBlendsInTheSurfaceFields)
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
TEST_P(SurfaceMatrix, QuarterTurnLandsEachTexelInItsTurnedCell)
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
TEST_P(SurfaceMatrix, ClipPastTheSurfaceIsCutToIt)
{
    auto image = SurfaceOnly(8, 8, 0xFF000000);
    auto sprite = Sprite(4, 4, std::vector<std::uint32_t>(16, 0xFF40A0E0u));
    const Matrix3 identity;
    // Centred on (1, 1): the sprite spans -1.5 to 2.5, pixels -1 to 2.
    image->BlitImageMatrix(sprite.get(), 1.0f, 1.0f, identity, Rect(-20, -20, 60, 60), kWhite, 0, Rect(0, 0, 4, 4),
                           false);
    ExpectSurface(*image, 8, 8, [&](int x, int y) { return x <= 2 && y <= 2 ? Surface(0xFF40A0E0u) : 0u; });
}

INSTANTIATE_TEST_SUITE_P(Layouts, SurfaceMatrix,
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
