/*
 * Exercises the display interface against a simulated display: pixel-format discovery at start,
 * the choice of full-screen depth and refresh rate, the result code and error text of each failing
 * start step, aspect correction, presenting, the drawn cursor, and the optional 3-D renderer and
 * capability tester. Display tests build a Host, take its DDInterface and call Init with a window
 * or nullptr and a windowed flag. Faults set with SetDisplayFaults make chosen platform calls fail
 * until ClearDisplayFaults. The renderer and tester come from globally held maker functions, so
 * fixtures install fakes that read their verdicts from file-level globals, and remove them
 * afterwards. The drawn-cursor fixture swaps in a blitter that copies opaque pixels, so the
 * composed cursor can be checked pixel by pixel against the fill pattern.
 */
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

using namespace Platform;
using DisplayTest::DisplayFixture;
using DisplayTest::Host;
using Kest::DDInterface;
using Kest::Rect;

// --- Value types and names ------------------------------------------------------------------------------

TEST(AspectRatio, IsHeldReduced)
{
    // The ratio is held in lowest terms: 640x480 shares 160 and becomes 4:3, 1280x720 shares 80
    // and becomes 16:9, 1920x1200 shares 240 and becomes 8:5.
    const struct
    {
        int w, h, num, den;
    } cases[] = {{640, 480, 4, 3}, {1280, 720, 16, 9}, {1920, 1200, 8, 5}, {800, 800, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Kest::AspectRatio ratio(c.w, c.h);
        EXPECT_EQ(ratio.Numerator, c.num);
        EXPECT_EQ(ratio.Denominator, c.den);
    }
    // A default-constructed ratio must equal 1:1.
    const Kest::AspectRatio standard;
    EXPECT_EQ(standard, Kest::AspectRatio(1, 1));
    Kest::AspectRatio kept(4, 3);
    // Zero by zero gives no usable divisor, so the earlier 4:3 must survive this call.
    kept.Set(0, 0);
    EXPECT_EQ(kept, Kest::AspectRatio(4, 3)) << "no divisor: the ratio stays";
}

TEST(AspectRatio, NarrowerCompares)
{
    const Kest::AspectRatio fourThree(4, 3);
    const Kest::AspectRatio wide(16, 9);
    // Narrower means less width per unit of height: 4:3 is about 1.33, 16:9 about 1.78.
    EXPECT_TRUE(fourThree.IsNarrowerThan(wide));
    EXPECT_FALSE(wide.IsNarrowerThan(fourThree));
    // 8:6 reduces to 4:3, so an equal ratio is not narrower; the comparison is strict.
    EXPECT_FALSE(fourThree.IsNarrowerThan(Kest::AspectRatio(8, 6)));
    // 5:4 is 1.25, just under 4:3's 1.33.
    EXPECT_TRUE(Kest::AspectRatio(5, 4).IsNarrowerThan(fourThree));
}

TEST(DisplayResult, Names)
{
    // The names run in result-code order, so index i is code i. The same order gives the numbers
    // used by the failure table below: 1 RESULT_FAIL, 2 device creation, 3 surface, 4 exclusive
    // mode, 5 display change.
    const char* names[] = {"RESULT_OK",
                           "RESULT_FAIL",
                           "RESULT_DD_CREATE_FAIL",
                           "RESULT_SURFACE_FAIL",
                           "RESULT_EXCLUSIVE_FAIL",
                           "RESULT_DISPCHANGE_FAIL",
                           "RESULT_INVALID_COLORDEPTH",
                           "RESULT_UNKNOWN"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Kest::DisplayResultToString(i), names[i]);
    // A code outside the list falls to RESULT_UNKNOWN.
    EXPECT_EQ(Kest::DisplayResultToString(-1), "RESULT_UNKNOWN");
}

// --- Starting ----------------------------------------------------------------------------------------------

struct FormatCase
{
    // Also the suffix of the instantiated test's name, through the lambda at the end of the
    // instantiation.
    const char* name;
    PixelLayout desktop;
    // The windowed layout forced after setup; kNone leaves the desktop's layout in charge.
    PixelLayout forced;
    int bits;
    // Masks, shifts and widths are given in red, green, blue order.
    std::uint32_t masks[3];
    int shifts[3];
    int widths[3];
    // Expected sizes of the red and green add tables.
    std::size_t redTableSize;
    std::size_t greenTableSize;
    // An index into the red add table and the value expected there, chosen above the channel
    // maximum to show clamping.
    int probe;
    int probeValue;
};

class DisplayFormat : public DisplayFixture, public testing::WithParamInterface<FormatCase>
{
protected:
    void SetUp() override
    {
        // The desktop layout goes into mConfig before the base SetUp, while the forced layout is
        // applied after it. Tests that change mConfig later must reapply it with UseNullDisplay.
        mConfig.desktopLayout = GetParam().desktop;
        DisplayFixture::SetUp();
        SetForcedWindowedLayout(GetParam().forced);
    }
};

TEST_P(DisplayFormat, WindowedStartReadsThePixelFormat)
{
    const FormatCase& c = GetParam();
    Host host;
    DDInterface& dd = host.Display();
    // A windowed start on a 640x480 window; on failure the error text is printed.
    ASSERT_EQ(dd.Init(Window(640, 480), true), DDInterface::RESULT_OK) << dd.ErrorText;
    EXPECT_TRUE(dd.Initialized);
    EXPECT_EQ(dd.InitCount, 1);
    EXPECT_TRUE(dd.ErrorText.empty());
    EXPECT_EQ(dd.BitsPerPixel, c.bits);
    EXPECT_EQ(dd.RedMask, c.masks[0]);
    EXPECT_EQ(dd.GreenMask, c.masks[1]);
    EXPECT_EQ(dd.BlueMask, c.masks[2]);
    EXPECT_EQ(dd.RedShift, c.shifts[0]);
    EXPECT_EQ(dd.GreenShift, c.shifts[1]);
    EXPECT_EQ(dd.BlueShift, c.shifts[2]);
    EXPECT_EQ(dd.RedBits, c.widths[0]);
    EXPECT_EQ(dd.GreenBits, c.widths[1]);
    EXPECT_EQ(dd.BlueBits, c.widths[2]);
    // Each add table has one entry per sum of two channel values, from 0 to twice the maximum:
    // 2*255+1 = 511 at 8 bits, 2*31+1 = 63 for a 5-bit red, 2*63+1 = 127 for a 6-bit green.
    // ASSERT, because the lines below index into the table.
    ASSERT_EQ(dd.RedAddTable.size(), c.redTableSize);
    EXPECT_EQ(dd.GreenAddTable.size(), c.greenTableSize);
    // Sums above the maximum clamp: index 300 gives 255 at 8 bits, and index 40 or 62 gives 31 at
    // 5 bits. Small sums such as 3 map to themselves.
    EXPECT_EQ(dd.RedAddTable[static_cast<std::size_t>(c.probe)], c.probeValue);
    EXPECT_EQ(dd.RedAddTable[3], 3);
    // A global that every layout here sets to true.
    EXPECT_TRUE(Kest::gDisplayRGBOrder);

    EXPECT_EQ(dd.PrimarySurface->GetWidth(), 640);
    // Windowed with no aspect change, the picture fills the window from the origin, and the host
    // is told the same rectangle.
    EXPECT_EQ(dd.PresentationRect, Rect(0, 0, 640, 480));
    EXPECT_EQ(host.mScreenRect, Rect(0, 0, 640, 480));
    ASSERT_NE(dd.GetScreenImage(), nullptr);
    // The screen image draws into DrawSurface, not into the primary.
    EXPECT_EQ(dd.GetScreenImage()->Surface, dd.DrawSurface);
    EXPECT_EQ(dd.GetScreenImage()->GetWidth(), 640);
    EXPECT_TRUE(dd.GetScreenImage()->SurfaceAdopted);
    EXPECT_NE(dd.SecondarySurface, nullptr) << "the windowed video-memory screen is made at every start";
    // The display here reports 60 Hz, and 1000 ms / 60 truncates to 16.
    EXPECT_EQ(dd.RefreshRate, 60u);
    EXPECT_EQ(dd.MillisPerRefresh.load(), 16u);
    EXPECT_EQ(dd.DDImageSet.size(), 3u) << "the screen image and the two cursor areas";
}

// The forced cases start from an XRGB8888 desktop yet expect 16 bits, so a forced windowed layout
// overrides what the desktop reports.
INSTANTIATE_TEST_SUITE_P(Layouts, DisplayFormat,
                         testing::Values(FormatCase{"XRGB8888",
                                                    PixelLayout::kXRGB8888,
                                                    PixelLayout::kNone,
                                                    32,
                                                    {0xFF0000, 0xFF00, 0xFF},
                                                    {16, 8, 0},
                                                    {8, 8, 8},
                                                    511,
                                                    511,
                                                    300,
                                                    255},
                                         FormatCase{"RGB565",
                                                    PixelLayout::kRGB565,
                                                    PixelLayout::kNone,
                                                    16,
                                                    {0xF800, 0x07E0, 0x001F},
                                                    {11, 5, 0},
                                                    {5, 6, 5},
                                                    63,
                                                    127,
                                                    40,
                                                    31},
                                         FormatCase{"RGB555",
                                                    PixelLayout::kRGB555,
                                                    PixelLayout::kNone,
                                                    16,
                                                    {0x7C00, 0x03E0, 0x001F},
                                                    {10, 5, 0},
                                                    {5, 5, 5},
                                                    63,
                                                    63,
                                                    40,
                                                    31},
                                         FormatCase{"Forced565",
                                                    PixelLayout::kXRGB8888,
                                                    PixelLayout::kRGB565,
                                                    16,
                                                    {0xF800, 0x07E0, 0x001F},
                                                    {11, 5, 0},
                                                    {5, 6, 5},
                                                    63,
                                                    127,
                                                    40,
                                                    31},
                                         FormatCase{"Forced555",
                                                    PixelLayout::kXRGB8888,
                                                    PixelLayout::kRGB555,
                                                    16,
                                                    {0x7C00, 0x03E0, 0x001F},
                                                    {10, 5, 0},
                                                    {5, 5, 5},
                                                    63,
                                                    63,
                                                    62,
                                                    31}),
                         [](const testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

using DisplayStart = DisplayFixture;

TEST_F(DisplayStart, FullScreenStartsAt16And32Bits)
{
    for (int bits : {16, 32})
    {
        SCOPED_TRACE(bits);
        Host host;
        // mFullscreenBits chooses the depth for a start with windowed set to false.
        host.mFullscreenBits = bits;
        DDInterface& dd = host.Display();
        ASSERT_EQ(dd.Init(Window(640, 480), false), DDInterface::RESULT_OK) << dd.ErrorText;
        EXPECT_EQ(dd.BitsPerPixel, bits);
        EXPECT_EQ(dd.PrimarySurface->GetWidth(), 640) << "the emulated mode is the logical size";
        ASSERT_NE(dd.SecondarySurface, nullptr);
        // Full screen builds a flip chain, whose attached back buffer becomes the secondary
        // surface.
        EXPECT_NE(dd.SecondarySurface->GetCaps() & DDSCAPS_BACKBUFFER, 0u);
        EXPECT_TRUE(dd.DirectDraw->IsFullScreen());
        // Cleanup clears Initialized and drops the device, so the next pass starts from nothing.
        dd.Cleanup();
        EXPECT_FALSE(dd.Initialized);
        EXPECT_EQ(dd.DirectDraw, nullptr);
    }
}

// A depth of -1 asks Init to choose full-screen bits from the reported video memory.
TEST_F(DisplayStart, NegativeDepthIsChosenByVideoMemory)
{
    const struct
    {
        std::uint32_t bytes;
        int bits;
    } cases[] = {{32u << 20, 16}, {64u << 20, 32}, {0x2300000u, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        NullDisplayConfig config;
        config.videoMemoryBytes = c.bytes;
        // Each pass replaces the simulated display with one that reports this amount.
        UseNullDisplay(config);
        Host host;
        host.mFullscreenBits = -1;
        DDInterface& dd = host.Display();
        ASSERT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK) << dd.ErrorText;
        // The chosen depth is written back to FullscreenBits and does not stay at -1.
        EXPECT_EQ(dd.FullscreenBits, c.bits);
        EXPECT_EQ(dd.BitsPerPixel, c.bits);
    }
}

TEST_F(DisplayStart, RefreshRateIsClamped)
{
    const struct
    {
        std::uint32_t hz;
        std::uint32_t rate;
        std::uint32_t millis;
        bool broken;
    } cases[] = {{0, 60, 16, true}, {120, 100, 10, true}, {75, 75, 13, false}, {50, 60, 16, true}, {60, 60, 16, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        NullDisplayConfig config;
        config.monitorHz = c.hz;
        UseNullDisplay(config);
        Host host;
        DDInterface& dd = host.Display();
        ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
        EXPECT_EQ(dd.RefreshRate, c.rate);
        EXPECT_EQ(dd.MillisPerRefresh.load(), c.millis);
        EXPECT_EQ(host.mVBlankBroken, c.broken);
    }
}

struct FailureCase
{
    const char* name;
    bool windowed;
    DisplayFaults faults;
    // Compared with Init's int return; the numbers follow the result-name order above.
    int result;
    // The full expected ErrorText: the failing step, a colon, then the code's name or hex value.
    const char* errorText;
};

// Fails the surface creation with this index with out-of-video-memory. In the table, index 1 is
// the draw surface and 2 and 3 are the old and new cursor areas.
DisplayFaults SurfaceAt(int index)
{
    DisplayFaults faults;
    faults.failCreateSurfaceAt = index;
    faults.createSurface = DDERR_OUTOFVIDEOMEMORY;
    return faults;
}

// Fails whichever surface creation asks for these caps; the primary is matched this way rather
// than by position.
DisplayFaults SurfaceWithCaps(std::uint32_t caps)
{
    DisplayFaults faults;
    faults.failCreateSurfaceCaps = caps;
    faults.createSurface = DDERR_OUTOFVIDEOMEMORY;
    return faults;
}

// Builds a fault set from a lambda, so one-off faults fit inline in the table.
template <typename Set> DisplayFaults With(Set set)
{
    DisplayFaults faults;
    set(faults);
    return faults;
}

TEST_F(DisplayStart, FailedStepsGiveTheirResultAndText)
{
    // A failed clipper gives RESULT_FAIL (1), not the surface result, and a failed back-buffer
    // lookup counts as a surface failure (3).
    const FailureCase cases[] = {
        {"device", true, With([](DisplayFaults& f) { f.createDevice = DDERR_NODIRECTDRAWHW; }), 2,
         "DirectDrawCreateEx: DDERR_NODIRECTDRAWHW"},
        {"older device", true,
         With(
             [](DisplayFaults& f)
             {
                 // Without the Ex entry point Init uses the older DirectDrawCreate. That step's
                 // text shows the code in hex rather than by name.
                 f.missingCreateEx = true;
                 f.createDevice = DDERR_GENERIC;
             }),
         2, "DirectDrawCreate: 80004005"},
        {"windowed primary", true, SurfaceWithCaps(DDSCAPS_PRIMARYSURFACE), 3,
         "CreateSurface Windowed Primary: DDERR_OUTOFVIDEOMEMORY"},
        {"windowed draw surface", true, SurfaceAt(1), 3, "CreateSurface Windowed DrawSurface: DDERR_OUTOFVIDEOMEMORY"},
        {"windowed clipper", true, With([](DisplayFaults& f) { f.createClipper = DDERR_OUTOFMEMORY; }), 1,
         "CreateClipper Windowed: E_OUTOFMEMORY"},
        {"old cursor area", true, SurfaceAt(2), 3, "CreateSurface OldCursorArea: DDERR_OUTOFVIDEOMEMORY"},
        {"new cursor area", true, SurfaceAt(3), 3, "CreateSurface NewCursorArea: DDERR_OUTOFVIDEOMEMORY"},
        {"exclusive", false, With([](DisplayFaults& f) { f.setCooperativeLevel = DDERR_NOEXCLUSIVEMODE; }), 4,
         "SetCooperativeLevel FullScreen: DDERR_NOEXCLUSIVEMODE"},
        {"mode", false, With([](DisplayFaults& f) { f.setDisplayMode = DDERR_UNSUPPORTEDMODE; }), 5,
         "SetDisplayMode FullScreen: DDERR_UNSUPPORTEDMODE"},
        {"full-screen primary", false, SurfaceWithCaps(DDSCAPS_PRIMARYSURFACE), 3,
         "CreateSurface FullScreen Primary: DDERR_OUTOFVIDEOMEMORY"},
        {"back buffer", false, With([](DisplayFaults& f) { f.getAttachedSurface = DDERR_NOTFOUND; }), 3,
         "GetAttachedSurface: DDERR_NOTFOUND"},
        {"full-screen draw surface", false, SurfaceAt(1), 3,
         "CreateSurface FullScreen DrawSurface: DDERR_OUTOFVIDEOMEMORY"},
        {"full-screen clipper", false, With([](DisplayFaults& f) { f.createClipper = DDERR_INVALIDPARAMS; }), 1,
         "CreateClipper FullScreen: DDERR_INVALIDPARAMS"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Faults are set before the Host exists, so they are active for the whole first Init.
        SetDisplayFaults(c.faults);
        Host host;
        DDInterface& dd = host.Display();
        EXPECT_EQ(dd.Init(nullptr, c.windowed), c.result);
        EXPECT_EQ(dd.ErrorText, c.errorText);
        // A failed start leaves the display uninitialised, and Redraw refuses to present.
        EXPECT_FALSE(dd.Initialized);
        EXPECT_FALSE(dd.Redraw());
        // Cleared before the retry on the same DDInterface, which must tear down whatever the
        // failed start left and then succeed.
        ClearDisplayFaults();
        EXPECT_EQ(dd.Init(nullptr, c.windowed), DDInterface::RESULT_OK) << "a new start cleans up and succeeds";
    }
}

TEST_F(DisplayStart, UnusableDesktopDepthGivesInvalidColorDepth)
{
    NullDisplayConfig config;
    // A desktop in RGB888 layout cannot back a windowed start.
    config.desktopLayout = PixelLayout::kRGB888;
    UseNullDisplay(config);
    Host host;
    DDInterface& dd = host.Display();
    EXPECT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_INVALID_COLORDEPTH);
    // The start is refused on the layout alone, with no failed platform call, so no error text is
    // written.
    EXPECT_TRUE(dd.ErrorText.empty());
    EXPECT_FALSE(dd.Redraw());
    // Full screen picks its own depth, so the desktop layout does not stop it.
    EXPECT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK) << "full screen picks its own depth";
}

// A renderer whose start succeeds or fails as the test says.
bool gRendererStarts = true;
// The error text the fake reports after a successful start; a test sets it to make a running
// renderer report an error.
std::string gRendererError;

class FakeRenderer : public Kest::DisplayRenderer
{
public:
    bool Init(DDInterface*) override
    {
        // Only a failed start stores "device lost", which Init reports behind the "3D init error:
        // " prefix.
        mError = gRendererStarts ? "" : "device lost";
        return gRendererStarts;
    }
    void Cleanup() override {}
    // While the renderer counts as started, the shared global is returned; after a failed start,
    // its own text is returned.
    const std::string& GetErrorText() const override { return gRendererStarts ? gRendererError : mError; }
    // Counts ended scenes, one per 3-D present.
    void EndOpenScene() override { ++mScenesEnded; }
    void DropTexture(Kest::MemoryImage*) override {}

    std::string mError;
    int mScenesEnded = 0;
};

class Display3D : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // The globals outlive each test, so they are reset here; the maker then hands each display
        // a fresh fake.
        gRendererStarts = true;
        gRendererError.clear();
        Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                      { return std::make_unique<FakeRenderer>(); });
    }
    void TearDown() override
    {
        // The maker is cleared so later suites get no fake renderer.
        Kest::SetDisplayRendererMaker(nullptr);
        DisplayFixture::TearDown();
    }
};

TEST_F(Display3D, RendererFailureGivesResult7)
{
    gRendererStarts = false;
    Host host;
    DDInterface& dd = host.Display();
    // Is3D is set before Init, so Init asks the maker for a renderer.
    dd.Is3D = true;
    EXPECT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_3D_FAIL);
    EXPECT_EQ(dd.ErrorText, "3D init error: device lost");

    // With no maker there is no renderer at all, and Init reports that in its text.
    Kest::SetDisplayRendererMaker(nullptr);
    Host bare;
    bare.Display().Is3D = true;
    EXPECT_EQ(bare.Display().Init(nullptr, true), DDInterface::RESULT_3D_FAIL);
    EXPECT_EQ(bare.Display().ErrorText, "3D init error: no 3-D renderer");
}

// The letterbox's geometry alone, on the fake renderer: it needs no GL context and runs everywhere. The GL
// stretch into it is checked by the platform's D3D7Test and the application's WideDesktopTest, which skip
// without GL and run in the X lane too.
TEST_F(Display3D, WideDesktopLetterboxesTheFullScreenPicture)
{
    // A 1280x800 desktop is 8:5, wider than the 4:3 picture.
    mConfig.desktopWidth = 1280;
    mConfig.desktopHeight = 800;
    // mConfig is changed after SetUp, so it must be applied again.
    UseNullDisplay(mConfig);
    Host host;
    DDInterface& dd = host.Display();
    dd.Is3D = true;
    ASSERT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK) << dd.ErrorText;
    EXPECT_TRUE(dd.AspectCorrected);
    EXPECT_EQ(dd.DisplayWidth, 1280);
    EXPECT_EQ(dd.DisplayHeight, 800);
    // The picture keeps 4:3 at full height: 800*4/3 = 1066 after truncation, centred with
    // (1280-1066)/2 = 107 pixels of bar on the left.
    EXPECT_EQ(dd.PresentationRect, Rect(107, 0, 1066, 800));
    EXPECT_EQ(dd.PrimarySurface->GetWidth(), 1280);
    // The draw buffer keeps the logical 640 width while the primary has the desktop's 1280.
    EXPECT_EQ(dd.Width, 640);

    host.mWidenDrawBuffer = true;
    // A second Init on the same display, now with a widened draw buffer.
    ASSERT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK);
    // The draw buffer takes the desktop's 8:5 shape: 480*8/5 = 768, so no bars remain.
    EXPECT_EQ(dd.Width, 768);
    EXPECT_EQ(dd.DrawAspect, Kest::AspectRatio(8, 5));
    EXPECT_EQ(dd.PresentationRect, Rect(0, 0, 1280, 800));
}

TEST_F(Display3D, RendererErrorStopsThePresentAndLeaves3D)
{
    Host host;
    DDInterface& dd = host.Display();
    dd.Is3D = true;
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(dd.Redraw());
    EXPECT_EQ(static_cast<FakeRenderer*>(dd.Renderer.get())->mScenesEnded, 1);
    gRendererError = "DrawPrimitive: D3DERR_INBEGIN";
    EXPECT_FALSE(dd.Redraw());
    EXPECT_FALSE(dd.Is3D);
}

// 640x512 is 5:4, narrower than 4:3, so enforcing the aspect widens the display.
TEST_F(DisplayStart, EnforcedAspectWidensTheWindow)
{
    for (bool widen : {false, true})
    {
        SCOPED_TRACE(widen);
        Host host;
        host.mWidth = 640;
        host.mHeight = 512;
        host.mEnforceAspect = true;
        host.mWidenDrawBuffer = widen;
        DDInterface& dd = host.Display();
        WindowHandle window = Window(640, 512);
        ASSERT_EQ(dd.Init(window, true), DDInterface::RESULT_OK) << dd.ErrorText;
        EXPECT_TRUE(dd.AspectCorrected);
        // 512*4/3 = 682 after truncation.
        EXPECT_EQ(dd.DisplayWidth, 682);
        EXPECT_EQ(dd.DisplayHeight, 512);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(GetWindowClientOrigin(window, x, y));
        // The client area grows by 42 pixels and moves left by half of that, 21, so it stays
        // centred on its earlier place.
        EXPECT_EQ(x, 100 - 21);
        EXPECT_EQ(y, 100);
        EXPECT_EQ(dd.PrimarySurface->GetWidth(), 682);
        if (widen)
        {
            EXPECT_EQ(dd.Width, 682);
            EXPECT_EQ(dd.PresentationRect, Rect(0, 0, 682, 512));
        }
        else
        {
            // Without widening, the 640 picture sits in the 682 display with 21-pixel bars.
            EXPECT_EQ(dd.Width, 640);
            EXPECT_EQ(dd.PresentationRect, Rect(21, 0, 640, 512));
        }
        CloseDisplayWindow(window);
        // The window was closed here, so the fixture must not keep its handle.
        mWindow = nullptr;
    }
}

// --- Presenting --------------------------------------------------------------------------------------------

TEST_F(DisplayStart, RedrawCopiesTheDrawSurfaceToTheWindow)
{
    Host host;
    DDInterface& dd = host.Display();
    // Redraw refuses before any start.
    EXPECT_FALSE(dd.Redraw()) << "not started";
    ASSERT_EQ(dd.Init(Window(640, 480), true), DDInterface::RESULT_OK);
    DisplayTest::FillPattern(*dd.DrawSurface);
    // The global present count rises each time a picture reaches the window.
    const std::uint64_t presents = GetPresentCount();
    ASSERT_TRUE(dd.Redraw());
    EXPECT_GT(GetPresentCount(), presents);
    // Two opposite corners and an inner point of the pattern.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 479}, std::pair{123, 45}})
        EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, x, y), DisplayTest::PatternAt(x, y, 32));

    dd.DrawSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x777777);
    // Rect here is x, y, width, height. (12,22) lies inside and takes the new fill, while (9,22),
    // one column to the left, keeps the old pattern: only the given part is copied.
    const Rect part(10, 20, 5, 5);
    ASSERT_TRUE(dd.Redraw(&part));
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 12, 22), 0x777777u);
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 9, 22), DisplayTest::PatternAt(9, 22, 32));

    DisplayFaults faults;
    // A lost primary makes the windowed copy fail.
    faults.bltToPrimary = DDERR_SURFACELOST;
    SetDisplayFaults(faults);
    EXPECT_FALSE(dd.Redraw());
    EXPECT_EQ(dd.ErrorText, "Redraw Windowed: DDERR_SURFACELOST");
    // InRedraw is reset on the failure path as well.
    EXPECT_FALSE(dd.InRedraw);
}

TEST_F(DisplayStart, FullScreenRedrawFlipsOrBlits)
{
    Host host;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK);
    DisplayTest::FillPattern(*dd.DrawSurface);
    ASSERT_TRUE(dd.Redraw());
    // The pattern is read at 16 bits, the depth this host starts full screen with.
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 33, 44), DisplayTest::PatternAt(33, 44, 16));

    DisplayFaults faults;
    faults.flip = DDERR_SURFACELOST;
    SetDisplayFaults(faults);
    EXPECT_FALSE(dd.Redraw());
    EXPECT_EQ(dd.ErrorText, "Redraw FullScreen Flip: DDERR_SURFACELOST");
    // With flipping turned off, the flip fault that is still set is never reached, so Redraw
    // succeeds by blitting. A blit fault then shows the blit path's own text.
    host.mAllowFlip = false;
    EXPECT_TRUE(dd.Redraw()) << "without flipping the draw surface is blitted";
    faults.bltToPrimary = DDERR_SURFACEBUSY;
    SetDisplayFaults(faults);
    EXPECT_FALSE(dd.Redraw());
    EXPECT_EQ(dd.ErrorText, "Redraw FullScreen Blt: DDERR_SURFACEBUSY");
}

// Full screen, a still picture is copied into the back buffer and flipped every frame like a moving one:
// only a frame that shows something new is presented.
TEST_F(DisplayStart, StillFullScreenFramesAreNotPresentedAgain)
{
    Host host;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, false), DDInterface::RESULT_OK);
    DisplayTest::FillPattern(*dd.DrawSurface);
    const std::uint64_t presents = GetPresentCount();
    ASSERT_TRUE(dd.Redraw());
    // Exactly one present for the first picture.
    EXPECT_EQ(GetPresentCount(), presents + 1) << "the first picture";
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents + 1) << "the same picture three times";

    // Filling with a new colour counts as a new picture.
    dd.DrawSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x1234);
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents + 2) << "a new picture";
    ASSERT_TRUE(dd.Redraw());
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents + 2) << "still again";
    // The new picture reached the primary.
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 33, 44), 0x1234u);
}

TEST_F(DisplayStart, TearFreePresentFallsBackWithoutABeam)
{
    Host host;
    // A tear-free present is asked for, but the simulated display reports no scan line.
    host.mWaitForVSync = true;
    host.mNoWindowedVSync = false;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(Window(640, 480), true), DDInterface::RESULT_OK);
    DisplayTest::FillPattern(*dd.DrawSurface);
    for (int i = 1; i <= 4; ++i)
    {
        ASSERT_TRUE(dd.Redraw());
        // Each present counts a failed scan-line query until there are three; after that no more
        // queries are made.
        EXPECT_EQ(dd.ScanLineFailures, std::min(i, 3)) << "no scan line is known; after three tries it stops asking";
    }
    // Row 400, low on the screen, still arrives, so the fallback presents the whole picture.
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 320, 400), DisplayTest::PatternAt(320, 400, 32));
}

TEST_F(DisplayStart, BitmapsCopyOrStretchOntoASurface)
{
    Host host;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    Kest::MemoryImage bitmap(nullptr);
    const std::uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    bitmap.SetBits(pixels, 2, 2, false);
    // A null surface or a null bitmap makes the copy fail.
    EXPECT_FALSE(dd.CopyBitmapToSurface(nullptr, &bitmap, 0, 0, 0, 0));
    EXPECT_FALSE(dd.CopyBitmapToSurface(dd.OldCursorArea.get(), nullptr, 0, 0, 0, 0));

    std::shared_ptr<Surface> same;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = 2;
    // A 2x2 surface made through the display, the same size as the bitmap.
    ASSERT_EQ(dd.CreateSurface(desc, same), DD_OK);
    ASSERT_TRUE(dd.CopyBitmapToSurface(same.get(), &bitmap, 0, 0, 0, 0));
    // Same size: copied pixel for pixel, and the alpha byte is dropped.
    EXPECT_EQ(DisplayTest::ReadPixel(*same, 1, 1), 0xA0B0C0u);

    ASSERT_TRUE(dd.CopyBitmapToSurface(dd.OldCursorArea.get(), &bitmap, 0, 0, 0, 0));
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.OldCursorArea, 0, 0), 0x102030u);
    // The cursor area is 128x132, so its last pixel holds the bitmap's last pixel.
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.OldCursorArea, 127, 131), 0xA0B0C0u) << "stretched over the whole surface";
}

TEST_F(DisplayStart, VideoMemoryScreenStandsOnTheSecondarySurface)
{
    Host host;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    // The screen image moves onto the secondary surface.
    dd.UseVideoMemoryScreen(true);
    Kest::DDImage* screen = dd.GetScreenImage();
    EXPECT_EQ(screen->Surface, dd.SecondarySurface);
    EXPECT_TRUE(screen->VideoMemoryScreen);
    EXPECT_EQ(screen->GetBits(), nullptr) << "a video-memory screen is never read back";
    dd.SecondarySurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x123456);
    // The present now takes its picture from the secondary surface.
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 5, 5), 0x123456u);
    dd.UseVideoMemoryScreen(false);
    // Turning it off puts the screen image back on DrawSurface.
    EXPECT_EQ(dd.GetScreenImage()->Surface, dd.DrawSurface);
}

TEST_F(DisplayStart, ConversionsAndErrorTexts)
{
    SetForcedWindowedLayout(PixelLayout::kRGB565);
    Host host;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    // RGB565 keeps each channel's top 5, 6 and 5 bits, so pure red fills only the red field:
    // 0xF800.
    EXPECT_EQ(dd.ColorToSurfacePixel(0xFFFFFF), 0xFFFFu);
    EXPECT_EQ(dd.ColorToSurfacePixel(0xFF0000), 0xF800u);
    EXPECT_EQ(dd.ColorToSurfacePixel(0x000000), 0u);

    // The result is true when the code is a failure, and then ErrorText is the step and the code's
    // name.
    EXPECT_FALSE(dd.CheckDXResult(DD_OK, "Step"));
    EXPECT_TRUE(dd.CheckDXResult(DDERR_SURFACELOST, "Step"));
    EXPECT_EQ(dd.ErrorText, "Step: DDERR_SURFACELOST");

    // The picture is drawn at x 100 and is 1280x960 over a 640x480 buffer.
    dd.PresentationRect = Rect(100, 0, 1280, 960);
    int x = 740;
    int y = 480;
    // (740-100)*640/1280 = 320 and 480*480/960 = 240.
    dd.WindowToBufferCoords(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

TEST_F(DisplayStart, SurfaceImagesRegisterWithTheirDisplay)
{
    Host host;
    DDInterface& dd = host.Display();
    const std::size_t before = dd.DDImageSet.size();
    {
        // Construction registers the image with both its display and the host.
        Kest::DDImage image(&dd);
        EXPECT_EQ(dd.DDImageSet.count(&image), 1u);
        EXPECT_EQ(host.mImages.count(&image), 1u);
        EXPECT_EQ(image.Display, &dd);
    }
    // Destruction removes it again.
    EXPECT_EQ(dd.DDImageSet.size(), before);
    // SetCursorImage returns true only when the image actually changes: clearing an unset cursor
    // and setting the same one twice both give false.
    EXPECT_TRUE(dd.SetCursorImage(nullptr) == false) << "no cursor was set";
    Kest::MemoryImage cursor(nullptr);
    EXPECT_TRUE(dd.SetCursorImage(&cursor));
    EXPECT_FALSE(dd.SetCursorImage(&cursor));
}

// A tester that reports what the test says, counting the application's notifications.
struct TesterVerdict
{
    // The fake tester's answers, set by the test before each Init.
    bool first = true;
    bool failure = false;
    bool warning = false;
};
TesterVerdict gVerdict;

class FakeTester : public Kest::DisplayTester
{
public:
    void SetVidMemoryLimits(int, int) override {}
    // Does nothing; the verdict comes only from the flags.
    void TestD3D(WindowHandle, DisplayDevice*) override {}
    bool IsFirstTest() const override { return gVerdict.first; }
    bool HasFailureReason() const override { return gVerdict.failure; }
    bool HasWarning() const override { return gVerdict.warning; }
};

class CountingHost : public Host
{
public:
    // Counts how often the display reports a new 3-D test result.
    void OnNew3DTestResult() override { ++mNewResults; }
    int mNewResults = 0;
};

TEST_F(Display3D, CapabilityTestRunsOncePerDisplay)
{
    // The tester maker is installed for this test alone and removed at its end.
    Kest::SetDisplayTesterMaker([]() -> std::unique_ptr<Kest::DisplayTester>
                                { return std::make_unique<FakeTester>(); });
    gVerdict = TesterVerdict{};
    CountingHost host;
    // Lets the tester's verdict switch 3-D on by itself.
    host.mAutoEnable3D = true;
    DDInterface& dd = host.Display();
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(dd.Is3D);
    EXPECT_EQ(host.mNewResults, 1);
    gVerdict.failure = true;
    // A second Init on the same display keeps its tester and earlier verdict: the failure flag now
    // set is ignored, and there is no new notification.
    ASSERT_EQ(dd.Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(dd.Is3D) << "the tester is kept: the test does not run again";
    EXPECT_EQ(host.mNewResults, 1);

    CountingHost failing;
    // A new display, with gVerdict.failure still true from above; its own test runs and the
    // failure turns 3-D off.
    failing.mIs3DDecided = true;
    failing.Display().Is3D = true;
    ASSERT_EQ(failing.Display().Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_FALSE(failing.Display().Is3D);
    Kest::SetDisplayTesterMaker(nullptr);
}

// --- The drawn cursor --------------------------------------------------------------------------------------

// A surface image whose normal blit copies opaque source pixels into its surface (32 bits), standing in
// for the blit kernels so that the composed cursor shows.
class CopyingImage : public Kest::DDImage
{
public:
    using DDImage::DDImage;
    // Only memory-image sources are handled, and the colour argument is ignored.
    bool NormalBlit(Kest::Image* source, int x, int y, const Rect& srcRect, const Kest::Color&) override
    {
        auto* memory = dynamic_cast<Kest::MemoryImage*>(source);
        // Anything else, or a surface that will not lock, makes the blit fail.
        if (memory == nullptr || !LockSurface())
            return false;
        const std::uint32_t* bits = memory->GetBits();
        for (int row = 0; row < srcRect.mHeight; ++row)
            for (int col = 0; col < srcRect.mWidth; ++col)
            {
                // Source pixels are read row by row, with the image width as the stride.
                const std::uint32_t p = bits[(srcRect.mY + row) * memory->GetWidth() + srcRect.mX + col];
                // A zero alpha byte means transparent, and that pixel is skipped.
                if ((p >> 24) == 0)
                    continue;
                // The pitch is in bytes, so the row offset is taken on a byte pointer before the
                // cast to 32-bit pixels.
                auto* out = static_cast<std::uint8_t*>(LockedDesc.surface) + (y + row) * LockedDesc.pitch;
                reinterpret_cast<std::uint32_t*>(out)[x + col] = p & 0xFFFFFF;
            }
        // Every successful lock is paired with this unlock before returning.
        UnlockSurface();
        return true;
    }
};

class DrawnCursor : public DisplayFixture
{
protected:
    static constexpr std::uint32_t kCursorColor = 0xFF00FF; // not in the background pattern's range
    static constexpr int kSize = 16;

    void SetUp() override
    {
        DisplayFixture::SetUp();
        mHost = std::make_unique<Host>();
        DDInterface& dd = mHost->Display();
        // A 32-bit windowed start on 640x480, so pixels compare directly with PatternAt(x, y, 32).
        ASSERT_EQ(dd.Init(Window(640, 480), true), DDInterface::RESULT_OK);
        // Both cursor-area image slots get a copying image bound to the matching surface, so
        // saving and restoring the background copies real pixels.
        for (auto* slot : {&dd.OldCursorAreaImage, &dd.NewCursorAreaImage})
        {
            const auto& surface = slot == &dd.OldCursorAreaImage ? dd.OldCursorArea : dd.NewCursorArea;
            *slot = std::make_unique<CopyingImage>(&dd);
            (*slot)->SetSurface(surface);
            (*slot)->ForceAlphaFlags(false, false);
        }
        mCursor = std::make_unique<Kest::MemoryImage>(nullptr);
        // A fully opaque square of the cursor colour, so every pixel shows.
        std::vector<std::uint32_t> pixels(kSize * kSize, 0xFF000000u | kCursorColor);
        mCursor->SetBits(pixels.data(), kSize, kSize, true);
        dd.SetCursorImage(mCursor.get());
        // The primary starts as the pattern, which every check compares against.
        DisplayTest::FillPattern(*dd.PrimarySurface);
    }

    void TearDown() override
    {
        mHost.reset();
        DisplayFixture::TearDown();
    }

    // The cursor image's pixels on the primary when the cursor is at (cx, cy).
    static bool UnderCursor(int x, int y, int cx, int cy)
    {
        // The area is 128x132 with its corner at (cx-64, cy-66), and the cursor sits centred
        // inside it: left = cx-64+56 = cx-8, top = cy-66+58 = cy-8. A cursor at (200,200) covers
        // 192 to 207 in both directions.
        const int left = cx - 64 + (128 - kSize) / 2;
        const int top = cy - 66 + (132 - kSize) / 2;
        return x >= left && x < left + kSize && y >= top && y < top + kSize;
    }

    // Every pixel of the primary is the background, or the cursor colour where the cursor is.
    void ExpectPrimary(int cx, int cy, bool cursorShown)
    {
        Surface& primary = *mHost->Display().PrimarySurface;
        int wrong = 0;
        for (int y = 0; y < 480; y += 1)
            for (int x = 0; x < 640; x += 1)
            {
                const std::uint32_t expected =
                    cursorShown && UnderCursor(x, y, cx, cy) ? kCursorColor : DisplayTest::PatternAt(x, y, 32);
                // Mismatches are counted rather than asserted one by one, so a failure gives one
                // number.
                wrong += DisplayTest::ReadPixel(primary, x, y) != expected ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }

    // The kept save-under holds the true background of the area at (cx, cy), where it lies on the screen.
    void ExpectSaveUnder(int cx, int cy)
    {
        Surface& area = *mHost->Display().OldCursorArea;
        int wrong = 0;
        for (int y = 0; y < 132; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // Area pixel (x, y) maps to screen point (cx-64+x, cy-66+y).
                const int sx = cx - 64 + x;
                const int sy = cy - 66 + y;
                // Parts off the screen hold no saved background and are not checked.
                if (sx < 0 || sy < 0 || sx >= 640 || sy >= 480)
                    continue;
                wrong += DisplayTest::ReadPixel(area, x, y) != DisplayTest::PatternAt(sx, sy, 32) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0);
    }

    // Reset in TearDown before the base TearDown, so the display goes away first.
    std::unique_ptr<Host> mHost;
    std::unique_ptr<Kest::MemoryImage> mCursor;
};

TEST_F(DrawnCursor, MovesWithoutDamagingTheBackground)
{
    DDInterface& dd = mHost->Display();
    // Moving the cursor draws it straight onto the primary.
    dd.SetCursorPos(200, 200);
    EXPECT_TRUE(dd.CursorDrawn);
    ExpectPrimary(200, 200, true);
    ExpectSaveUnder(200, 200);

    // The old and new areas overlap, so the restore and the save must not spoil each other.
    dd.SetCursorPos(210, 205); // overlapping move
    EXPECT_EQ(dd.CursorDrawnX.load(), 210);
    ExpectPrimary(210, 205, true);
    ExpectSaveUnder(210, 205);

    dd.SetCursorPos(450, 100); // far move
    ExpectPrimary(450, 100, true);
    ExpectSaveUnder(450, 100);

    // EraseCursor is called with the display's lock held; the lock is a recursive mutex.
    std::lock_guard<std::recursive_mutex> guard(dd.GetLock());
    dd.EraseCursor(dd.PrimarySurface.get(), true);
    EXPECT_FALSE(dd.CursorDrawn);
    // After the erase the whole primary is the pattern again.
    ExpectPrimary(0, 0, false);
}

TEST_F(DrawnCursor, AtTheCornerOnlyTheVisiblePartIsSaved)
{
    DDInterface& dd = mHost->Display();
    // The area is prefilled, so any pixel left unsaved keeps this colour.
    dd.OldCursorArea->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0xABCDEF);
    dd.SetCursorPos(0, 0);
    EXPECT_TRUE(dd.CursorDrawn);
    ExpectSaveUnder(0, 0);
    // Area pixel (0,0) maps to screen (-64,-66), which is off screen, so it is left alone.
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.OldCursorArea, 0, 0), 0xABCDEFu) << "off-screen part untouched";
    dd.SetCursorPos(5, 3);
    ExpectPrimary(5, 3, true);
    std::lock_guard<std::recursive_mutex> guard(dd.GetLock());
    dd.EraseCursor(dd.PrimarySurface.get(), true);
    ExpectPrimary(0, 0, false);
}

TEST_F(DrawnCursor, PresentShowsTheCursorAndKeepsTheDrawSurface)
{
    DDInterface& dd = mHost->Display();
    // The screen image copies too, so the cursor composed onto the draw surface shows.
    dd.ScreenImage = std::make_unique<CopyingImage>(&dd);
    dd.ScreenImage->SetSurface(dd.DrawSurface);
    dd.ScreenImage->ForceAlphaFlags(false, false);
    DisplayTest::FillPattern(*dd.DrawSurface);
    // The position is set directly, without drawing; the present draws it.
    dd.CursorX = 300;
    dd.CursorY = 240;
    ASSERT_TRUE(dd.Redraw());
    EXPECT_TRUE(dd.CursorDrawn);
    ExpectPrimary(300, 240, true);
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.DrawSurface, 300, 240), DisplayTest::PatternAt(300, 240, 32))
        << "the cursor is taken off the draw surface after the present";

    // The cursor thread then moves it on the primary alone; the next present shows it.
    dd.SetCursorPos(320, 250);
    ExpectPrimary(320, 250, true);
    // The pending flag is reported once and cleared, so the second call gives false.
    EXPECT_TRUE(dd.PresentPending());
    EXPECT_FALSE(dd.PresentPending());

    // With the cursor image removed, a later move draws nothing.
    dd.SetCursorImage(nullptr);
    dd.SetCursorPos(100, 100);
    EXPECT_FALSE(dd.CursorDrawn) << "without an image nothing is drawn";
}

// A present of the same picture with the cursor where it was shows nothing new and reaches no window; a
// moved cursor or a changed pixel of the drawn frame does.
TEST_F(DrawnCursor, UnchangedFramesAreNotPresentedAgain)
{
    DDInterface& dd = mHost->Display();
    dd.ScreenImage = std::make_unique<CopyingImage>(&dd);
    dd.ScreenImage->SetSurface(dd.DrawSurface);
    dd.ScreenImage->ForceAlphaFlags(false, false);
    DisplayTest::FillPattern(*dd.DrawSurface);
    dd.CursorX = 300;
    dd.CursorY = 240;
    ASSERT_TRUE(dd.Redraw());
    // The count is taken after the first present, so only later presents are measured.
    const std::uint64_t presents = GetPresentCount();
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents) << "the same frame, the cursor in place";

    dd.SetCursorPos(320, 250);
    // A move by the cursor path leaves a present pending.
    EXPECT_TRUE(dd.PresentPending()) << "the cursor moved";
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents + 1) << "the frame shows the cursor where it already is";
    ExpectPrimary(320, 250, true);

    // SurfaceRect here is left, top, right, bottom: one pixel at (20,30).
    const SurfaceRect spot{20, 30, 21, 31};
    ASSERT_EQ(dd.DrawSurface->Blt(&spot, nullptr, nullptr, DDBLT_COLORFILL, 0x123456), DD_OK);
    ASSERT_TRUE(dd.Redraw());
    EXPECT_EQ(GetPresentCount(), presents + 2) << "one pixel of the frame changed";
    EXPECT_EQ(DisplayTest::ReadPixel(*dd.PrimarySurface, 20, 30), 0x123456u);
}

} // namespace
