/*
 * Tests the surface-backed DDImage against a test display at 16 and 32 bits per pixel. The areas
 * covered are how 0xAARRGGBB pixels convert into surface values, how a colour key is chosen for
 * transparent pixels, and how locks nest. They also cover how pixel copies move between memory and
 * surface on purge and read-back, and whether fills, lines and blits reach per-mode kernels or
 * software fallbacks. The SurfaceImage fixture installs a Host as the current memory image host
 * and initializes its display, forcing an RGB565 windowed layout for the 16-bit parameter.
 * RecordingImage replaces the kernels with loggers that lock and unlock the surface and return a
 * result the test chooses, so tests can see which kernel ran and what the image does with its
 * memory copy afterwards.
 */
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace Platform;
using DisplayTest::DisplayFixture;
using DisplayTest::Host;
using DisplayTest::ReadPixel;
using Kest::Color;
using Kest::DDImage;
using Kest::DDInterface;
using Kest::Rect;

// A surface image whose kernels record their calls and report "drew" as the test says.
class RecordingImage : public DDImage
{
public:
    using DDImage::DDImage;

    // Fills log their target rectangle unchanged, so tests can compare it with what FillRect or
    // DrawLine passed down.
    bool NormalFillRect(const Rect& rect, const Color&) override { return Record("NormalFillRect", rect); }
    bool AdditiveFillRect(const Rect& rect, const Color&) override { return Record("AdditiveFillRect", rect); }
    bool NormalBlit(Kest::Image*, int x, int y, const Rect& srcRect, const Color&) override
    {
        // Blits log the destination: position x,y with the source rectangle's size, so a 2x2
        // source drawn at 3,4 logs Rect(3, 4, 2, 2).
        return Record("NormalBlit", Rect(x, y, srcRect.mWidth, srcRect.mHeight));
    }
    bool AdditiveBlit(Kest::Image*, int x, int y, const Rect& srcRect, const Color&) override
    {
        return Record("AdditiveBlit", Rect(x, y, srcRect.mWidth, srcRect.mHeight));
    }
    // Lines log an empty rectangle; tests check only the kernel name for them.
    bool NormalDrawLine(double, double, double, double, const Color&) override { return Record("NormalDrawLine", {}); }
    bool NormalDrawLineAA(double, double, double, double, const Color&) override
    {
        return Record("NormalDrawLineAA", {});
    }

    // Like the real kernels: the surface is made and locked around the (pretended) drawing.
    bool Record(const char* kernel, const Rect& rect)
    {
        // The call is logged before the lock, so a kernel whose lock fails still shows up in
        // mCalls.
        mCalls.push_back(kernel);
        mRects.push_back(rect);
        // A failed lock reports "did not draw" whatever mDraws says.
        if (!LockSurface())
            return false;
        UnlockSurface();
        // The tests show what this result decides: true leaves the surface as the only copy
        // (HasBits false), false keeps the memory copies.
        return mDraws;
    }

    std::vector<std::string> mCalls;
    std::vector<Rect> mRects;
    bool mDraws = true;
};

// Parameterized by the bits per pixel the display must end up with, 16 or 32.
class SurfaceImage : public DisplayFixture, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // Only 16 forces a layout; the 32-bit case relies on the display's default, which the
        // BitsPerPixel assert below checks.
        if (GetParam() == 16)
            SetForcedWindowedLayout(PixelLayout::kRGB565);
        mHost = std::make_unique<Host>();
        // Registered before Init so that images made during the test find this host, including
        // default-constructed ones.
        Kest::MemoryImageHost::SetCurrent(mHost.get());
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK) << Display().ErrorText;
        ASSERT_EQ(Display().BitsPerPixel, GetParam());
    }

    void TearDown() override
    {
        // The current host is cleared before the Host is destroyed, so it never points at a freed
        // object.
        Kest::MemoryImageHost::SetCurrent(nullptr);
        mHost.reset();
        DisplayFixture::TearDown();
    }

    DDInterface& Display() { return mHost->Display(); }

    // The surface value of an 0xAARRGGBB pixel at this depth.
    [[nodiscard]] std::uint32_t Converted(std::uint32_t p) const
    {
        if (GetParam() == 16)
            return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
        // At 32 bits only the alpha byte is dropped.
        return p & 0xFFFFFF;
    }

    static void SetPixels(DDImage& image, int width, int height, const std::vector<std::uint32_t>& pixels)
    {
        // Pixels are row-major, width times height, as the index checks in the tests assume.
        image.SetBits(pixels.data(), width, height, true);
    }

    std::unique_ptr<Host> mHost;
};

TEST_P(SurfaceImage, OpaquePixelsAreConvertedIntoTheSurface)
{
    DDImage image(&Display());
    const std::vector<std::uint32_t> pixels = {0xFFFFFFFF, 0xFF123456, 0xFF000000, 0xFF80C0F0};
    SetPixels(image, 2, 2, pixels);
    ASSERT_TRUE(image.CreateSurface());
    ASSERT_NE(image.Surface, nullptr);
    EXPECT_TRUE(image.WantsSurface);
    EXPECT_TRUE(image.HasBits()) << "both copies after creation";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadPixel(*image.Surface, i % 2, i / 2), Converted(pixels[static_cast<std::size_t>(i)])) << i;
    ColorKey key;
    // A negative result means no source colour key is set.
    EXPECT_LT(image.Surface->GetColorKey(DDCKEY_SRCBLT, key), 0) << "no transparency, no key";
    EXPECT_EQ(image.GetSurface(), image.Surface) << "an existing surface is kept";
}

TEST_P(SurfaceImage, ReadBackWidensChannelsWithZeroLowBits)
{
    DDImage image(&Display());
    SetPixels(image, 2, 1, {0xFFFFFFFF, 0xFF0A0B0C});
    ASSERT_TRUE(image.CreateSurface());
    // With the memory copies deleted, GetBits has to read the pixels back from the surface.
    image.DeleteAllBuffers();
    const std::uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    if (GetParam() == 16)
    {
        // RGB565 white is 31, 63, 31, which shifted left with zero low bits gives 248, 252, 248;
        // 0x0A0B0C keeps 1, 2, 1, which widen to 8, 8, 8.
        EXPECT_EQ(bits[0], 0xFFF8FCF8u) << "RGB565 white reads back as 248, 252, 248";
        EXPECT_EQ(bits[1], 0xFF080808u);
    }
    else
    {
        EXPECT_EQ(bits[0], 0xFFFFFFFFu);
        EXPECT_EQ(bits[1], 0xFF0A0B0Cu);
    }
    // The word after the last pixel holds MemoryImage's guard value.
    EXPECT_EQ(bits[2], Kest::MemoryImage::kGuardWord);
    EXPECT_NE(image.Surface, nullptr) << "the surface is kept";
}

TEST_P(SurfaceImage, ForcedTransparencyStillGetsAnUnusedKey)
{
    // All opaque, none black: the key is 0.
    DDImage bright(&Display());
    SetPixels(bright, 2, 1, {0xFF102030, 0xFFFFFFFF});
    // Forcing the transparency flag makes the image take a colour key even though every pixel is
    // opaque.
    bright.ForceAlphaFlags(true, false);
    ASSERT_TRUE(bright.CreateSurface());
    ColorKey key;
    ASSERT_EQ(bright.Surface->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    EXPECT_EQ(key.low, 0u);
    EXPECT_EQ(key.high, 0u);

    // An opaque black pixel converts to 0: the lowest value no visible pixel uses.
    DDImage dark(&Display());
    SetPixels(dark, 3, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000001});
    dark.ForceAlphaFlags(true, false);
    ASSERT_TRUE(dark.CreateSurface());
    ASSERT_EQ(dark.Surface->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    // At 32 bits black and 0x000001 take 0 and 1, leaving 2 as the lowest free value; at 16 bits
    // both become 0, leaving 1.
    const std::uint32_t expected = GetParam() == 16 ? 1u : 2u; // 0x000001 converts to 0 at 16 bits
    EXPECT_EQ(key.low, expected);
    for (int x = 0; x < 3; ++x)
        EXPECT_NE(ReadPixel(*dark.Surface, x, 0), key.low);
}

TEST_P(SurfaceImage, ClashingTransparentPixelsGetTheLowestFreeKey)
{
    DDImage image(&Display());
    // The first transparent pixel converts to the value of an opaque one; 0 is used too.
    SetPixels(image, 4, 1, {0xFF000000, 0x00336699, 0xFF336699, 0x00FFFFFF});
    ASSERT_TRUE(image.HasTrans());
    ASSERT_TRUE(image.CreateSurface());
    ColorKey key;
    ASSERT_EQ(image.Surface->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    EXPECT_EQ(key.low, 1u);
    EXPECT_EQ(ReadPixel(*image.Surface, 1, 0), 1u);
    EXPECT_EQ(ReadPixel(*image.Surface, 3, 0), 1u);
    EXPECT_EQ(ReadPixel(*image.Surface, 2, 0), Converted(0xFF336699));

    // Without a clash the first transparent pixel's value is the key.
    DDImage plain(&Display());
    SetPixels(plain, 2, 1, {0xFFFFFFFF, 0x00336699});
    ASSERT_TRUE(plain.CreateSurface());
    ASSERT_EQ(plain.Surface->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    EXPECT_EQ(key.low, GetParam() == 16 ? Converted(0x00336699) : 0x00336699u);
}

TEST_P(SurfaceImage, PartialAlphaNeverGetsASurface)
{
    DDImage image(&Display());
    // Alpha 0x80 is neither fully opaque nor fully transparent, so this image gets no surface and
    // cannot be locked.
    SetPixels(image, 1, 1, {0x80FFFFFF});
    EXPECT_FALSE(image.CreateSurface());
    EXPECT_EQ(image.Surface, nullptr);
    EXPECT_FALSE(image.LockSurface());
    EXPECT_EQ(image.LockCount, 0);
}

TEST_P(SurfaceImage, LocksNest)
{
    DDImage image(&Display());
    SetPixels(image, 2, 2, std::vector<std::uint32_t>(4, 0xFF112233));
    // Locking an image without a surface creates the surface first.
    ASSERT_TRUE(image.LockSurface()) << "the first lock makes the surface";
    ASSERT_TRUE(image.LockSurface());
    EXPECT_EQ(image.LockCount, 2);
    EXPECT_NE(image.LockedDesc.surface, nullptr);
    image.UnlockSurface();
    // Locks are counted, so one unlock out of two leaves the surface locked.
    EXPECT_TRUE(image.Surface->IsLocked());
    image.UnlockSurface();
    EXPECT_FALSE(image.Surface->IsLocked());
    EXPECT_FALSE(image.UnlockSurface()) << "an unpaired unlock changes nothing";
    EXPECT_EQ(image.LockCount, 0);

    DisplayFaults faults;
    faults.lock = DDERR_SURFACELOST;
    // The surface already exists here, so the injected lock error is the only reason the lock
    // fails, and the count stays 0.
    SetDisplayFaults(faults);
    EXPECT_FALSE(image.LockSurface());
    EXPECT_EQ(image.LockCount, 0);
}

// An image whose pixels live only in derived form (after a purge without a surface) still fills its
// surface: the bits are rebuilt first.
TEST_P(SurfaceImage, SurfaceFromDerivedPixelsIsNotBlank)
{
    DDImage image(&Display());
    SetPixels(image, 2, 1, {0xFF204080, 0xFFFFFFFF});
    // The qualified call runs MemoryImage's version, leaving only the native alpha data and no
    // surface to hand the pixels to.
    image.MemoryImage::DropPixelBuffer();
    ASSERT_FALSE(image.HasBits());
    ASSERT_TRUE(image.HasNativeAlphaData());
    ASSERT_TRUE(image.CreateSurface());
    EXPECT_EQ(ReadPixel(*image.Surface, 0, 0), Converted(0xFF204080));
    EXPECT_EQ(ReadPixel(*image.Surface, 1, 0), Converted(0xFFFFFFFF));
}

TEST_P(SurfaceImage, PurgeHandsThePixelsToTheSurfaceAndReadBackKeepsHoles)
{
    DDImage image(&Display());
    SetPixels(image, 3, 1, {0xFF336699, 0x00000000, 0xFFFFFFFF});
    ASSERT_TRUE(image.CreateSurface());
    // With a surface present, DDImage's version drops the bits and marks a purge as requested.
    image.DropPixelBuffer();
    EXPECT_FALSE(image.HasBits());
    EXPECT_TRUE(image.IsPurgeRequested());
    ASSERT_NE(image.Surface, nullptr);

    // A display restart drops the native data: the pixels come back from the surface, with the hole
    // still transparent rather than an opaque box in the key colour.
    image.DropNativeData();
    EXPECT_EQ(image.Surface, nullptr);
    ASSERT_TRUE(image.HasBits());
    const std::uint32_t* bits = image.GetBits();
    EXPECT_EQ(bits[0] >> 24, 0xFFu);
    EXPECT_EQ(bits[1] >> 24, 0u);
    EXPECT_EQ(bits[2] >> 24, 0xFFu);
    // The alpha flags are recomputed from the read-back bits, so the hole counts as transparency
    // again.
    image.OnPixelsChanged();
    image.UpdateAlphaFlags();
    EXPECT_TRUE(image.HasTrans());
}

TEST_P(SurfaceImage, FillRectGoesToTheKernelOfItsMode)
{
    RecordingImage image(&Display());
    SetPixels(image, 8, 8, std::vector<std::uint32_t>(64, 0xFF000000));
    // Draw mode 0 picks the Normal kernel and mode 1 picks the Additive one; mode 2 is checked
    // below.
    image.FillRect(Rect(1, 2, 3, 4), Color(255, 0, 0), 0);
    ASSERT_EQ(image.mCalls.size(), 1u);
    EXPECT_EQ(image.mCalls[0], "NormalFillRect");
    EXPECT_EQ(image.mRects[0], Rect(1, 2, 3, 4));
    EXPECT_FALSE(image.HasBits()) << "the surface holds the only copy after a kernel drew";

    image.FillRect(Rect(0, 0, 1, 1), Color(255, 0, 0), 1);
    EXPECT_EQ(image.mCalls.back(), "AdditiveFillRect");

    const auto before = image.mCalls.size();
    image.FillRect(Rect(0, 0, 8, 8), Color(255, 0, 0), 2);
    EXPECT_EQ(image.mCalls.size(), before) << "draw mode 2 draws nothing";
    EXPECT_FALSE(image.HasBits());
    EXPECT_NE(image.Surface, nullptr);
}

TEST_P(SurfaceImage, KernelThatDrawsNothingKeepsTheMemoryCopies)
{
    RecordingImage image(&Display());
    // The kernel will report that it drew nothing.
    image.mDraws = false;
    SetPixels(image, 4, 4, std::vector<std::uint32_t>(16, 0xFF000000));
    image.FillRect(Rect(0, 0, 2, 2), Color(0, 255, 0), 0);
    EXPECT_EQ(image.mCalls.size(), 1u);
    // The memory copy is kept because the kernel returned false.
    EXPECT_TRUE(image.HasBits());
}

TEST_P(SurfaceImage, TransparentImagesDrawInSoftware)
{
    RecordingImage image(&Display());
    SetPixels(image, 4, 4, std::vector<std::uint32_t>(16, 0x00000000));
    ASSERT_TRUE(image.CreateSurface());
    // The image is fully transparent, so the kernels are skipped and the fill is done in software.
    image.FillRect(Rect(0, 0, 2, 2), Color(0, 0, 255), 0);
    EXPECT_TRUE(image.mCalls.empty());
    EXPECT_EQ(image.Surface, nullptr) << "software drawing releases the surface";
    // Pixel 0 lies inside the 2x2 fill and becomes opaque blue; pixel 3 (x = 3) lies outside and
    // stays 0.
    EXPECT_EQ(image.GetBits()[0], 0xFF0000FFu);
    EXPECT_EQ(image.GetBits()[3], 0u);

    RecordingImage lines(&Display());
    SetPixels(lines, 4, 4, std::vector<std::uint32_t>(16, 0x00000000));
    // An anti-aliased line on a transparent image falls back to the plain software line.
    lines.DrawLineAA(0.0, 0.0, 3.0, 2.0, Color(255, 255, 255), 0);
    EXPECT_TRUE(lines.mCalls.empty()) << "the plain software line is drawn instead";
    EXPECT_EQ(lines.GetBits()[0] >> 24, 0xFFu) << "the start pixel is drawn";
    EXPECT_EQ(lines.Surface, nullptr);
}

TEST_P(SurfaceImage, SoftwareDrawingOnASurfaceOnlyImageReadsItBack)
{
    DDImage image(&Display());
    SetPixels(image, 2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    ASSERT_TRUE(image.CreateSurface());
    image.DeleteAllBuffers();
    // ClearRect draws in software; the surface held the only copy, so it is read back into bits
    // before the surface is released.
    image.ClearRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(image.Surface, nullptr);
    const std::uint32_t* bits = image.GetBits();
    EXPECT_EQ(bits[0], 0u);
    // The untouched pixel shows the read-back value, which is lossy at 16 bits.
    EXPECT_EQ(bits[1], GetParam() == 16 ? 0xFFF8FCF8u : 0xFFFFFFFFu);
}

TEST_P(SurfaceImage, ThreeDModeDrawsInSoftware)
{
    RecordingImage image(&Display());
    SetPixels(image, 2, 2, std::vector<std::uint32_t>(4, 0xFF000000));
    Kest::MemoryImage source(nullptr);
    const std::uint32_t white = 0xFFFFFFFF;
    source.SetBits(&white, 1, 1, true);
    // In 3D mode both the fill and the blit are drawn in software.
    Display().Is3D = true;
    image.FillRect(Rect(0, 0, 1, 1), Color(255, 255, 255), 0);
    image.BlitImage(&source, 1, 1, Rect(0, 0, 1, 1), Kest::kOpaqueWhite, 0);
    EXPECT_TRUE(image.mCalls.empty());
    EXPECT_EQ(image.GetBits()[0], 0xFFFFFFFFu);
    // The blit at 1,1 lands on index 1 * 2 + 1 = 3.
    EXPECT_EQ(image.GetBits()[3], 0xFFFFFFFFu);
    Display().Is3D = false;
}

TEST_P(SurfaceImage, LinesBecomeFillsWhenStraight)
{
    RecordingImage image(&Display());
    SetPixels(image, 16, 16, std::vector<std::uint32_t>(256, 0xFF000000));
    // A vertical line at x = 10.5 truncates to column 10, and y from 3 to 9 inclusive gives a
    // height of 7.
    image.DrawLine(10.5, 3.0, 10.5, 9.0, Color(255, 255, 255), 0);
    ASSERT_EQ(image.mCalls.size(), 1u);
    EXPECT_EQ(image.mCalls[0], "NormalFillRect");
    EXPECT_EQ(image.mRects[0], Rect(10, 3, 1, 7));
    // Reversed end points are ordered: x runs from 1 (1.5 truncated) to 7 inclusive, so the width
    // is 7.
    image.DrawLine(7.0, 2.0, 1.5, 2.0, Color(255, 255, 255), 0);
    EXPECT_EQ(image.mRects.back(), Rect(1, 2, 7, 1));
    // A slanted line cannot become a fill and goes to the line kernel.
    image.DrawLine(1.0, 1.0, 5.0, 4.0, Color(255, 255, 255), 0);
    EXPECT_EQ(image.mCalls.back(), "NormalDrawLine");
    image.DrawLineAA(1.0, 1.0, 5.0, 4.0, Color(255, 255, 255), 0);
    EXPECT_EQ(image.mCalls.back(), "NormalDrawLineAA");
}

TEST_P(SurfaceImage, BlitsGoToTheKernelOfTheirMode)
{
    RecordingImage image(&Display());
    SetPixels(image, 8, 8, std::vector<std::uint32_t>(64, 0xFF000000));
    Kest::MemoryImage source(nullptr);
    std::vector<std::uint32_t> pixels(4, 0xFFFFFFFF);
    source.SetBits(pixels.data(), 2, 2, true);
    image.BlitImage(&source, 3, 4, Rect(0, 0, 2, 2), Kest::kOpaqueWhite, 0);
    // Blitting marks the source as drawn.
    EXPECT_TRUE(source.mDrawn);
    ASSERT_EQ(image.mCalls.size(), 1u);
    EXPECT_EQ(image.mCalls[0], "NormalBlit");
    EXPECT_EQ(image.mRects[0], Rect(3, 4, 2, 2));
    image.BlitImage(&source, 0, 0, Rect(0, 0, 2, 2), Kest::kOpaqueWhite, 1);
    EXPECT_EQ(image.mCalls.back(), "AdditiveBlit");
}

TEST_P(SurfaceImage, AdoptedSurfaceIsLeftAloneByThePurges)
{
    DDImage image(&Display());
    // SetSurface adopts an existing surface and takes the image's size from it.
    image.SetSurface(Display().DrawSurface);
    EXPECT_TRUE(image.SurfaceAdopted);
    EXPECT_EQ(image.GetWidth(), Display().DrawSurface->GetWidth());
    EXPECT_EQ(image.GetHeight(), Display().DrawSurface->GetHeight());
    image.DropPixelBuffer();
    image.DropExtraBuffers();
    image.DropNativeData();
    EXPECT_EQ(image.Surface, Display().DrawSurface);
    // None of the three purges releases the adopted surface or requests a purge.
    EXPECT_FALSE(image.IsPurgeRequested());
}

// Software drawing on the screen image lands in the surface the display shows.
TEST_P(SurfaceImage, AdoptedSurfaceKeepsSoftwareDrawing)
{
    Kest::DDImage* screen = Display().GetScreenImage();
    // The whole draw surface is filled with white converted to the current depth.
    Display().DrawSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, Converted(0xFFFFFFFF));
    // The cleared area covers x 2 to 5 and y 3 to 7, so pixel (6, 3) just outside it must stay
    // white.
    screen->ClearRect(Rect(2, 3, 4, 5));
    EXPECT_EQ(screen->Surface, Display().DrawSurface);
    // Software drawing writes straight into the adopted surface without making a memory copy.
    EXPECT_FALSE(screen->HasBits());
    EXPECT_EQ(ReadPixel(*Display().DrawSurface, 2, 3), 0u);
    EXPECT_EQ(ReadPixel(*Display().DrawSurface, 6, 3), Converted(0xFFFFFFFF));
}

TEST_P(SurfaceImage, VideoMemoryChoiceRemakesTheSurface)
{
    DDImage image(&Display());
    SetPixels(image, 2, 2, std::vector<std::uint32_t>(4, 0xFF445566));
    ASSERT_TRUE(image.CreateSurface());
    image.DeleteAllBuffers();
    // Choosing video memory releases the surface after bringing its pixels back into memory.
    image.ChooseVideoMemory(true);
    EXPECT_EQ(image.Surface, nullptr);
    ASSERT_TRUE(image.HasBits()) << "the pixels were brought into memory first";
    ASSERT_TRUE(image.CreateSurfaceFromPixels());
    EXPECT_NE(image.Surface->GetCaps() & DDSCAPS_VIDEOMEMORY, 0u);
    EXPECT_EQ(ReadPixel(*image.Surface, 1, 1), Converted(0xFF445566));
}

TEST_P(SurfaceImage, PalettizeAndReinitialize)
{
    DDImage image(&Display());
    SetPixels(image, 2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF});
    ASSERT_TRUE(image.CreateSurface());
    // Palettizing drops the surface.
    ASSERT_TRUE(image.Palettize());
    EXPECT_EQ(image.Surface, nullptr);
    // CreateSurface set WantsSurface, so Reinitialize rebuilds the surface from the pixels.
    image.Reinitialize();
    ASSERT_NE(image.Surface, nullptr) << "an image that wants a surface gets it back";
    EXPECT_EQ(ReadPixel(*image.Surface, 1, 0), Converted(0xFFFFFFFF));
}

TEST_P(SurfaceImage, DefaultConstructorUsesTheApplicationsDisplay)
{
    // Without an argument the image takes the display of the current host and is added to that
    // display's DDImageSet.
    DDImage image;
    EXPECT_EQ(image.Display, &Display());
    EXPECT_EQ(Display().DDImageSet.count(&image), 1u);
    image.Create(3, 2);
    EXPECT_EQ(image.GetWidth(), 3);
    // Create sizes the image but does not make a surface.
    EXPECT_EQ(image.Surface, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, SurfaceImage, testing::Values(16, 32),
                         [](const testing::TestParamInfo<int>& param) { return std::to_string(param.param) + "Bit"; });

TEST(SurfaceImageWithoutDisplay, DrawsInSoftware)
{
    // Without a display no surface can be made, so the fill is drawn in software.
    DDImage image(nullptr);
    std::vector<std::uint32_t> pixels(4, 0xFF000000);
    image.SetBits(pixels.data(), 2, 2, true);
    EXPECT_FALSE(image.CreateSurface());
    image.FillRect(Rect(0, 0, 1, 1), Color(255, 255, 255), 0);
    EXPECT_EQ(image.GetBits()[0], 0xFFFFFFFFu);
}

} // namespace
