// System-font text drawn into display surfaces (surface images on the null display backend).

#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/sys_font.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using DisplayTest::ReadPixel;
using Kest::Rect;

// The fixture asserts that this font loads, so the tests fail on a machine that lacks this file.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class SysFontOnSurface : public DisplayTest::DisplayFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // The 16-bit layout is forced before the display is initialized, so the surfaces are then
        // created in RGB565.
        if (GetParam() == 16)
            Platform::SetForcedWindowedLayout(Platform::PixelLayout::kRGB565);
        mHost = std::make_unique<DisplayTest::Host>();
        mHost->mWidth = 120;
        mHost->mHeight = 60;
        ASSERT_EQ(mHost->Display().Init(nullptr, true), Kest::DDInterface::RESULT_OK);
        mFont = Kest::SysFont::FromFontFile(kDejaVuSans, 10);
        ASSERT_TRUE(mFont->HasFace());
        mScreen = mHost->Display().GetScreenImage();
        // A colour-fill blit of 0 clears the draw surface to black, so any non-black pixel that
        // Inked finds comes from the text.
        mHost->Display().DrawSurface->Blt(nullptr, nullptr, nullptr, Platform::DDBLT_COLORFILL, 0);
    }

    void TearDown() override
    {
        mFont.reset();
        mHost.reset();
        DisplayFixture::TearDown();
    }

    // Full white in each format: all 16 bits of an RGB565 pixel, or the 24 colour bits of a 32-bit
    // pixel.
    [[nodiscard]] std::uint32_t White() const { return GetParam() == 16 ? 0xFFFFu : 0xFFFFFFu; }

    // The bounding box {left, top, right, bottom} (exclusive) of non-black pixels; all -1 when none.
    std::array<int, 4> Inked()
    {
        std::array<int, 4> box{-1, -1, -1, -1};
        Platform::Surface& surface = *mHost->Display().DrawSurface;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                if (ReadPixel(surface, x, y) != 0)
                {
                    // Rows are scanned from the top, so the first hit fixes the top edge and each
                    // later hit moves the bottom edge down; the left and right edges take the
                    // minimum and maximum.
                    box[0] = box[0] < 0 ? x : std::min(box[0], x);
                    box[1] = box[1] < 0 ? y : box[1];
                    box[2] = std::max(box[2], x + 1);
                    box[3] = y + 1;
                }
        return box;
    }

    std::unique_ptr<DisplayTest::Host> mHost;
    std::unique_ptr<Kest::SysFont> mFont;
    Kest::DDImage* mScreen = nullptr;
};

TEST_P(SysFontOnSurface, TextIsDrawnIntoTheSurface)
{
    Kest::Graphics g(mScreen);
    mFont->DrawString(&g, 10, 30, "Hg", Kest::Color(255, 255, 255), g.GetClipRect());
    const auto box = Inked();
    ASSERT_GE(box[0], 0) << "some ink reached the surface";
    EXPECT_GE(box[0], 10);
    EXPECT_LE(box[2], 10 + mFont->StringWidth("Hg"));
    // 30 is the baseline y passed to DrawString; the ink must stay within one line height starting
    // one row below baseline minus ascent.
    EXPECT_GE(box[1], 30 - mFont->GetAscent() + 1) << "the line's top is one row below y - ascent";
    EXPECT_LE(box[3], 30 - mFont->GetAscent() + 1 + mFont->GetHeight());
    int full = 0;
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x)
            full += ReadPixel(*mHost->Display().DrawSurface, x, y) == White() ? 1 : 0;
    EXPECT_GT(full, 4) << "fully inked pixels take the text colour exactly";
    // The text went straight into the surface, without the image making a memory copy of its
    // pixels.
    EXPECT_FALSE(mScreen->HasBits()) << "the surface holds the pixels";
}

TEST_P(SysFontOnSurface, ClipRectangleLimitsTheInk)
{
    Kest::Graphics g(mScreen);
    // The clip covers columns 12 through 15, so the four-letter string's ink must fit inside those
    // 4 columns.
    mFont->DrawString(&g, 10, 30, "HHHH", Kest::Color(255, 255, 255), Rect(12, 0, 4, 60));
    const auto box = Inked();
    ASSERT_GE(box[0], 0);
    EXPECT_GE(box[0], 12);
    EXPECT_LE(box[2], 16);
}

TEST_P(SysFontOnSurface, ALockedImageStaysLocked)
{
    // The image is locked before drawing, and drawing must leave it exactly as it was: one lock,
    // still held.
    ASSERT_TRUE(mScreen->LockSurface());
    Kest::Graphics g(mScreen);
    mFont->DrawString(&g, 10, 30, "H", Kest::Color(255, 255, 255), g.GetClipRect());
    EXPECT_EQ(mScreen->LockCount, 1);
    EXPECT_TRUE(mScreen->Surface->IsLocked());
    mScreen->UnlockSurface();
    // The surface is unlocked again before Inked reads its pixels.
    EXPECT_GE(Inked()[0], 10);
}

// An image with partial alpha never gets a surface: its text is drawn as on a memory image.
TEST_P(SysFontOnSurface, ImageWithoutSurfaceStillGetsItsText)
{
    Kest::DDImage image(&mHost->Display());
    // Each pixel holds an alpha of 0x80 and no colour; the test counts the pixels the text changed
    // from that value.
    std::vector<std::uint32_t> pixels(40 * 20, 0x80000000u);
    image.SetBits(pixels.data(), 40, 20, true);
    Kest::Graphics g(&image);
    mFont->DrawString(&g, 2, 14, "H", Kest::Color(255, 255, 255), g.GetClipRect());
    EXPECT_EQ(image.Surface, nullptr);
    int changed = 0;
    for (std::uint32_t p : std::vector<std::uint32_t>(image.GetBits(), image.GetBits() + 40 * 20))
        changed += p != 0x80000000u ? 1 : 0;
    EXPECT_GT(changed, 0);
}

// Runs every test at 16 and 32 bits, named "16Bit" and "32Bit".
INSTANTIATE_TEST_SUITE_P(Depths, SysFontOnSurface, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& param) { return std::to_string(param.param) + "Bit"; });

} // namespace
