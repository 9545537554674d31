// Screen-mode switches: every registered image keeps its pixels across windowed / full screen and 16 / 32
// bits, whether they sat in memory or only in a display surface.

#include "tests/framework/app/app_test_support.hpp"

#include "framework/graphics/dd_image.hpp"
#include "framework/graphics/memory_image.hpp"

#include <vector>

namespace AppTest
{
namespace
{

// Pixels a 16-bit surface holds exactly (channels 0 or the top 5 / 6 bits set), so any change is a fault.
std::vector<std::uint32_t> Pattern(int width, int height, int seed)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        const auto k = static_cast<std::uint32_t>((i * 5 + static_cast<std::size_t>(seed)) % 8);
        pixels[i] = 0xFF000000u | ((k & 1) ? 0xF80000u : 0) | ((k & 2) ? 0xFC00u : 0) | ((k & 4) ? 0xF8u : 0);
    }
    return pixels;
}

std::vector<std::uint32_t> Pixels(Kest::MemoryImage& image)
{
    const std::uint32_t* bits = image.GetBits();
    if (bits == nullptr)
        return {};
    return std::vector<std::uint32_t>(bits, bits + image.GetWidth() * image.GetHeight());
}

class ScreenModeTest : public AppFixture
{
protected:
    void TearDown() override
    {
        AppFixture::TearDown();
        Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
    }
};

TEST_F(ScreenModeTest, SwitchesKeepEveryRegisteredImagesPixels)
{
    TestApp& app = StartedApp(true);
    ASSERT_TRUE(app.mIsPhysWindowed);
    ASSERT_TRUE(app.mDDInterface);

    const int w = 13;
    const int h = 7;
    Kest::MemoryImage memoryImage;
    memoryImage.SetBits(Pattern(w, h, 1).data(), w, h, true);
    Kest::DDImage bothCopies(app.mDDInterface.get());
    bothCopies.SetBits(Pattern(w, h, 2).data(), w, h, true);
    ASSERT_TRUE(bothCopies.CreateSurface());
    Kest::DDImage surfaceOnly(app.mDDInterface.get());
    surfaceOnly.SetBits(Pattern(w, h, 3).data(), w, h, true);
    ASSERT_TRUE(surfaceOnly.CreateSurface());
    surfaceOnly.DeleteAllBuffers(); // the surface alone holds the pixels now
    ASSERT_FALSE(surfaceOnly.HasBits());

    struct Step
    {
        const char* what;
        bool windowed;
        int bits;
    };
    const Step steps[] = {
        {"to full screen, 16 bits", false, 16},
        {"back to windowed", true, 32},
        {"to full screen, 32 bits", false, 32},
        {"windowed, 16 bits", true, 16},
        {"windowed, 32 bits", true, 32},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        app.mFullscreenBits = step.bits;
        Platform::SetForcedWindowedLayout(step.bits == 16 ? Platform::PixelLayout::kRGB565
                                                          : Platform::PixelLayout::kNone);
        if (step.windowed == app.mIsWindowed)
            app.ResetScreenMode();
        else
            app.SetWindowed(step.windowed);
        ASSERT_EQ(app.mIsPhysWindowed, step.windowed);
        EXPECT_EQ(app.mDDInterface->BitsPerPixel, step.bits);
        EXPECT_EQ(Pixels(memoryImage), Pattern(w, h, 1));
        EXPECT_EQ(Pixels(bothCopies), Pattern(w, h, 2));
        EXPECT_EQ(Pixels(surfaceOnly), Pattern(w, h, 3));
        // Back into surfaces for the next switch, so each one also has to carry surface-held pixels.
        EXPECT_TRUE(bothCopies.CreateSurface());
        EXPECT_TRUE(surfaceOnly.CreateSurface());
        surfaceOnly.DeleteAllBuffers();
    }
}

TEST_F(ScreenModeTest, SameModeWithoutForceKeepsTheWindow)
{
    TestApp& app = StartedApp(true);
    const Platform::WindowHandle window = app.GetMainWindow();
    app.SetScreenMode(true, false, false);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_TRUE(app.mIsPhysWindowed);
}

TEST_F(ScreenModeTest, ForcedFullScreenIgnoresAWindowedRequest)
{
    TestApp& app = StartedApp(false);
    ASSERT_FALSE(app.mIsPhysWindowed);
    app.mFullScreenForced = true;
    const Platform::WindowHandle window = app.GetMainWindow();
    app.SetWindowed(true);
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_FALSE(app.mIsPhysWindowed);
    EXPECT_EQ(app.GetMainWindow(), window) << "only the 3-D switch is re-applied";
}

} // namespace
} // namespace AppTest
