// Screen-mode switches: the window stays the same one while it goes into and out of full screen, and every
// registered image keeps its pixels across windowed / full screen and 16 / 32 bits, whether they sat in
// memory or only in a display surface.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/framework/app/app_test_support.hpp"

#include <ostream>
#include <vector>

namespace AppTest
{
namespace
{

// Pixels a 16-bit surface holds exactly (channels 0 or the top 5 / 6 bits set), so any change is a fault.
std::vector<std::uint32_t> Pattern(int width, int height, int seed)
{
    // One entry per pixel, in row order.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        // k runs through 0..7 by (i*5+seed)%8, and its bits switch on the top red, green and blue
        // bits. For example, i=1 with seed=1 gives k=6, which is green plus blue: 0xFF00FCF8.
        const auto k = static_cast<std::uint32_t>((i * 5 + static_cast<std::size_t>(seed)) % 8);
        pixels[i] = 0xFF000000u | ((k & 1) ? 0xF80000u : 0) | ((k & 2) ? 0xFC00u : 0) | ((k & 4) ? 0xF8u : 0);
    }
    return pixels;
}

// Copies the image's current pixels. A null GetBits gives an empty vector, so any comparison with
// a pattern fails.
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
    // The forced windowed layout is reset only after the application is torn down, so later tests
    // do not run with the RGB565 layout.
    void TearDown() override
    {
        AppFixture::TearDown();
        Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
    }
};

// Three images are kept across the switches: one only in memory, one in memory and in a surface,
// and one only in a surface. Each must still read back its own pattern after every switch.
TEST_F(ScreenModeTest, SwitchesKeepEveryRegisteredImagesPixels)
{
    TestApp& app = StartedApp(true);
    ASSERT_TRUE(app.Private().mIsPhysWindowed);
    ASSERT_TRUE(app.mDDInterface);
    const Platform::WindowHandle window = app.GetMainWindow();
    Platform::SetWindowTitle(window, "the first window");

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
    // This drops the memory copy, so the pixels can only come back from the surface.
    surfaceOnly.DeleteAllBuffers(); // the surface alone holds the pixels now
    ASSERT_FALSE(surfaceOnly.HasBits());

    struct Step
    {
        const char* what;
        bool windowed;
        int bits;
    };
    // The steps move into and out of full screen at both depths. The last two change only the
    // depth while staying windowed.
    const Step steps[] = {
        {"to full screen, 16 bits", false, 16}, {"back to windowed", true, 32},  {"to full screen, 32 bits", false, 32},
        {"windowed, 16 bits", true, 16},        {"windowed, 32 bits", true, 32},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        app.mFullscreenBits = step.bits;
        // A 16-bit step also forces the windowed layout to RGB565, so windowed mode runs at 16
        // bits as well.
        Platform::SetForcedWindowedLayout(step.bits == 16 ? Platform::PixelLayout::kRGB565
                                                          : Platform::PixelLayout::kNone);
        // When the windowed state already matches, ResetScreenMode re-applies the mode at the new
        // depth; otherwise SetWindowed does the switch.
        if (step.windowed == app.Private().mIsWindowed)
            app.ResetScreenMode();
        else
            app.SetWindowed(step.windowed);
        ASSERT_EQ(app.Private().mIsPhysWindowed, step.windowed);
        EXPECT_EQ(app.GetMainWindow(), window);
        EXPECT_EQ(Platform::GetWindowTitle(window), "the first window");
        EXPECT_EQ(Platform::IsWindowFullscreen(window), !step.windowed);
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

// Window position and client size. The defaulted == and the printer below let gtest compare
// placements and show them when a check fails.
struct Placement
{
    int x, y, width, height;
    bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << p.x << "," << p.y << " " << p.width << "x" << p.height;
}

Placement PlacementOf(Platform::WindowHandle window)
{
    // The -1 start values make a failed position query show up in the comparison.
    Placement p{-1, -1, 0, 0};
    EXPECT_TRUE(Platform::GetWindowPosition(window, p.x, p.y));
    EXPECT_TRUE(Platform::GetWindowClientSize(window, p.width, p.height));
    return p;
}

TEST_F(ScreenModeTest, FullScreenSwitchesToggleTheSameWindow)
{
    TestApp& app = StartedApp(true);
    const Platform::WindowHandle window = app.GetMainWindow();
    Platform::SetWindowTitle(window, "kept");
    // The paint queued here is looked for after the switches, to prove the window was never
    // replaced.
    Platform::PostWindowMessage(Platform::WindowMessage{window, Platform::WM_PAINT, 0, 0});
    // 1280 x 1024 desktop, 640 x 480 logical: centred, a little above the middle.
    EXPECT_EQ(PlacementOf(window), (Placement{320, 207, 640, 480}));

    app.SetWindowed(false);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_TRUE(Platform::IsWindowFullscreen(window));
    EXPECT_EQ(PlacementOf(window), (Placement{0, 0, 1280, 1024}));
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
    EXPECT_FALSE(app.mDDInterface->IsWindowed);
    // The manager's screen image must follow the display's own screen image through the switch.
    EXPECT_EQ(app.Manager().screen_image, app.mDDInterface->GetScreenImage());
    EXPECT_NE(app.Manager().screen_image, nullptr);
    // The window's user data still points at the app after the switch.
    EXPECT_EQ(Platform::GetWindowUserData(window), &app);

    app.SetWindowed(true);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_FALSE(Platform::IsWindowFullscreen(window));
    EXPECT_EQ(PlacementOf(window), (Placement{320, 207, 640, 480}));
    EXPECT_TRUE(app.Private().mIsPhysWindowed);
    EXPECT_TRUE(app.mDDInterface->IsWindowed);
    EXPECT_NE(app.Manager().screen_image, nullptr);
    EXPECT_EQ(Platform::GetWindowTitle(window), "kept");
    // A re-created window would have lost the messages queued for the old one.
    Platform::WindowMessage message;
    bool painted = false;
    // Drains the whole queue, noting whether a paint for this window was in it.
    while (Platform::PeekWindowMessage(message))
        painted = painted || (message.window == window && message.message == Platform::WM_PAINT);
    EXPECT_TRUE(painted);

    // A window the user moved comes back where it was moved to.
    app.Private().mPreferredX = 100;
    app.Private().mPreferredY = 90;
    app.SetWindowed(false);
    app.SetWindowed(true);
    EXPECT_EQ(PlacementOf(window), (Placement{100, 90, 640, 480}));
}

TEST_F(ScreenModeTest, FullScreenStartLeavesFullScreenOnTheSameWindow)
{
    TestApp& app = StartedApp(false);
    const Platform::WindowHandle window = app.GetMainWindow();
    ASSERT_TRUE(Platform::IsWindowFullscreen(window));
    EXPECT_EQ(PlacementOf(window), (Placement{0, 0, 1280, 1024}));
    app.SetWindowed(true);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_FALSE(Platform::IsWindowFullscreen(window));
    EXPECT_EQ(PlacementOf(window), (Placement{320, 207, 640, 480}));
    EXPECT_TRUE(app.mDDInterface->IsWindowed);
}

// An injected cooperative-level error refuses full screen. The app records the failure and stays
// windowed, on the same window at the centred placement.
TEST_F(ScreenModeTest, RefusedFullScreenFallsBackToTheWindowedWindow)
{
    TestApp& app = StartedApp(true);
    const Platform::WindowHandle window = app.GetMainWindow();
    Platform::DisplayFaults faults;
    faults.setCooperativeLevel = Platform::DDERR_NOEXCLUSIVEMODE;
    Platform::SetDisplayFaults(faults);
    app.SetWindowed(false);
    EXPECT_TRUE(app.Private().mFullScreenFailed);
    EXPECT_TRUE(app.Private().mIsWindowed);
    EXPECT_TRUE(app.Private().mIsPhysWindowed);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_FALSE(Platform::IsWindowFullscreen(window));
    EXPECT_EQ(PlacementOf(window), (Placement{320, 207, 640, 480}));
    EXPECT_TRUE(app.mDDInterface->IsWindowed);
    EXPECT_NE(app.Manager().screen_image, nullptr);
}

TEST_F(ScreenModeTest, SameModeWithoutForceKeepsTheWindow)
{
    TestApp& app = StartedApp(true);
    const Platform::WindowHandle window = app.GetMainWindow();
    // Asking, without force, for the windowed mode already in effect leaves the window and its
    // state as they were.
    app.SetScreenMode(true, false, false);
    EXPECT_EQ(app.GetMainWindow(), window);
    EXPECT_TRUE(app.Private().mIsPhysWindowed);
}

TEST_F(ScreenModeTest, ForcedFullScreenIgnoresAWindowedRequest)
{
    TestApp& app = StartedApp(false);
    ASSERT_FALSE(app.Private().mIsPhysWindowed);
    // Forced full screen is turned on after start, so the later windowed request has to be
    // refused.
    app.Private().mFullScreenForced = true;
    const Platform::WindowHandle window = app.GetMainWindow();
    app.SetWindowed(true);
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_FALSE(app.Private().mIsPhysWindowed);
    EXPECT_EQ(app.GetMainWindow(), window) << "only the 3-D switch is re-applied";
}

// A capability verdict set by the test instead of a run on the device.
class FixedTester : public Kest::DisplayTester
{
public:
    // The verdict is fixed when the tester is made; the methods that would run on the device do
    // nothing.
    FixedTester(bool failure, bool warning) : mFailure(failure), mWarning(warning) {}
    void SetVidMemoryLimits(int, int) override {}
    void TestD3D(Platform::WindowHandle, Platform::DisplayDevice*) override {}
    [[nodiscard]] bool IsFirstTest() const override { return false; }
    [[nodiscard]] bool HasFailureReason() const override { return mFailure; }
    [[nodiscard]] bool HasWarning() const override { return mWarning; }

private:
    bool mFailure;
    bool mWarning;
};

// Readiness needs a display and a tester. With a tester, a failure makes the renderer neither
// ready nor fully ready, and a warning alone makes it ready but not fully ready.
TEST_F(ScreenModeTest, RendererReadinessFollowsTheCapabilityVerdict)
{
    TestApp& app = MakeApp();
    EXPECT_FALSE(app.Is3DRendererReady()); // no display yet
    EXPECT_FALSE(app.Is3DRendererFullyReady());
    app.Init();
    ASSERT_TRUE(app.mDDInterface);
    // Removing the tester stands for a display that was never tested.
    app.mDDInterface->Tester.reset();
    EXPECT_FALSE(app.Is3DRendererReady()); // never tested
    EXPECT_FALSE(app.Is3DRendererFullyReady());

    struct Case
    {
        bool failure;
        bool warning;
        bool ready;
        bool fullyReady;
    };
    const Case cases[] = {{false, false, true, true},
                          {false, true, true, false},
                          {true, false, false, false},
                          {true, true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "failure " << c.failure << ", warning " << c.warning);
        app.mDDInterface->Tester = std::make_unique<FixedTester>(c.failure, c.warning);
        EXPECT_EQ(app.Is3DRendererReady(), c.ready);
        EXPECT_EQ(app.Is3DRendererFullyReady(), c.fullyReady);
    }
}

// GetVideoMemory reports the display's total, not what is free. It gives 0 with no display, or
// when the video memory query fails.
TEST_F(ScreenModeTest, VideoMemoryIsTheDisplaysTotalOrZero)
{
    TestApp& app = MakeApp();
    EXPECT_EQ(app.GetVideoMemory(), 0); // no display yet
    app.Init();
    ASSERT_TRUE(app.mDDInterface);
    EXPECT_EQ(app.GetVideoMemory(), static_cast<int>(mDisplay.videoMemoryBytes));

    // What is in use does not count: the total stays.
    Kest::DDImage surfaceImage(app.mDDInterface.get());
    // Making a 64x64 surface image uses video memory, but the reported total must stay the same.
    surfaceImage.SetBits(Pattern(64, 64, 3).data(), 64, 64, true);
    EXPECT_EQ(app.GetVideoMemory(), static_cast<int>(mDisplay.videoMemoryBytes));

    Platform::DisplayFaults faults;
    faults.getAvailableVidMem = Platform::DDERR_INVALIDPARAMS;
    Platform::SetDisplayFaults(faults);
    EXPECT_EQ(app.GetVideoMemory(), 0);
}

TEST_F(ScreenModeTest, DuplicateImageIsAnIndependentCopyOfTheWholeImage)
{
    TestApp& app = StartedApp(true);
    // A null source gives no copy.
    EXPECT_EQ(app.DuplicateImage(nullptr), nullptr);
    const int w = 11;
    const int h = 5;
    const std::vector<std::uint32_t> pattern = Pattern(w, h, 4);
    Kest::MemoryImage source;
    source.SetBits(pattern.data(), w, h, true);
    // The copy is the image drawn with normal blending onto a new, transparent one: opaque channels come
    // out as c * 255 / 256.
    std::vector<std::uint32_t> drawn = pattern;
    // Expected copy: alpha becomes 255 and each colour channel c becomes c*255/256. For example,
    // 0xF8 (248) becomes 247 and 0xFC (252) becomes 251.
    for (std::uint32_t& pixel : drawn)
    {
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (((pixel >> shift) & 0xFFu) * 255u / 256u) << shift;
        pixel = out;
    }

    std::unique_ptr<Kest::DDImage> copy = app.DuplicateImage(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), w);
    EXPECT_EQ(copy->GetHeight(), h);
    EXPECT_EQ(Pixels(*copy), drawn);
    // The copy is in the app's image set, so the screen-mode switches carry it like any other
    // image.
    EXPECT_EQ(app.Private().mMemoryImageSet.count(copy.get()), 1u); // registered like every image

    // Blacking out the source must leave the copy as it was, so the copy shares no pixels with the
    // source.
    source.FillRect(Kest::Rect(0, 0, w, h), Kest::Color(0, 0, 0), 0);
    EXPECT_EQ(Pixels(*copy), drawn);

    // A surface image's pixels come along too.
    Kest::DDImage surfaceSource(app.mDDInterface.get());
    surfaceSource.SetBits(pattern.data(), w, h, true);
    std::unique_ptr<Kest::DDImage> surfaceCopy = app.DuplicateImage(&surfaceSource);
    ASSERT_NE(surfaceCopy, nullptr);
    EXPECT_EQ(Pixels(*surfaceCopy), drawn);
}

} // namespace
} // namespace AppTest
