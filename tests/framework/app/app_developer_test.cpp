// The developer keys and what they switch: the frame-rate, cursor-position and demo overlays and where
// they land on the screen, the speed and step keys, the profiler and tuning keys, the video statistics,
// screenshots with their numbering, and the image dump.

#include "engine/helpers.hpp"
#include "framework/app/developer_tools.hpp"
#include "framework/devtools/profiler.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/sys_font.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace AppTest
{
namespace
{

using namespace Platform;

// One message box as the code under test showed it. Only the text and caption are kept, because
// the tests check nothing else.
struct ShownBox
{
    std::string text;
    std::string caption;
};
// Filled by RecordBox and emptied in SetUp, so each test sees only the boxes its own key presses
// produced.
std::vector<ShownBox> gBoxes;

// Stands in for the real message box once SetUp installs it. It records the box and returns kIdOk
// at once, so the calling code goes on as if the user had clicked OK and no test blocks on a
// dialog.
int RecordBox(const std::string& text, const std::string& caption, unsigned /*type*/)
{
    gBoxes.push_back({text, caption});
    return kIdOk;
}

// Linear search, used to check the widget manager's call log for entries such as "key 121".
bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Lifts the protected overlay draw and place methods into public view, so tests can run them on
// their own without a whole frame.
class DeveloperApp : public TestApp
{
public:
    using KestAppBase::DrawDeveloperOverlay;
    using KestAppBase::PlaceDeveloperOverlay;

    // The key with exactly these modifiers held in the widget manager's key table.
    bool Press(int key, bool shift = false, bool control = false, bool alt = false)
    {
        // All three modifiers are written on every press, so a Shift or Alt held by an earlier
        // press never carries into the next one. The return value is whether HandleDebugKey took
        // the key, as opposed to passing it on to the widgets.
        mWidgetManager->key_down[VK_SHIFT] = shift;
        mWidgetManager->key_down[VK_CONTROL] = control;
        mWidgetManager->key_down[VK_MENU] = alt;
        return HandleDebugKey(key);
    }
};

class DeveloperTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Boxes from an earlier test are dropped before the recording handler goes in.
        gBoxes.clear();
        SetMessageBoxHandler(RecordBox);
    }
    void TearDown() override
    {
        // F2 tests start the profiler. Stopping it here means the next test starts with
        // IsProfiling false, which the F2 test asserts first thing.
        if (IsProfiling())
            ProfileStop();
        AppFixture::TearDown();
        // The handler is removed after the base teardown, so any box shown while the app shuts
        // down is still recorded rather than displayed.
        SetMessageBoxHandler(nullptr);
    }

    // Tests that write pictures of the whole screen use a small one.
    DeveloperApp& Started(int width = 640, int height = 480)
    {
        mApp = std::make_unique<DeveloperApp>();
        // The size must be set before Init, which builds the screen at that size; the screenshot
        // tests later read these dimensions back from the PNG.
        mApp->mWidth = width;
        mApp->mHeight = height;
        mApp->Init();
        mApp->Private().mLoopRunning = true;
        // The reference points into mApp, so it is valid only until the fixture replaces mApp or
        // tears it down.
        return static_cast<DeveloperApp&>(*mApp);
    }

    static std::string DataFolder() { return GetAppDataFolder(); }

    // Sets every pixel of the screen image (not through the fill kernels, which round the colour).
    static void PaintScreen(KestAppBase& app, std::uint32_t pixel)
    {
        // The cast assumes the screen image is a Kest::MemoryImage, as Init builds it here. The
        // ASSERTs end the helper early when there is no screen or no pixel buffer.
        auto* screen = static_cast<Kest::MemoryImage*>(app.GetWidgetManager()->screen_image);
        ASSERT_NE(screen, nullptr);
        std::uint32_t* bits = screen->GetBits();
        ASSERT_NE(bits, nullptr);
        // The width is widened to size_t before the multiply; at 640 x 480 that is 307,200 pixels
        // written.
        std::fill(bits, bits + static_cast<std::size_t>(screen->GetWidth()) * screen->GetHeight(), pixel);
        // The pixels were written behind the image's back through GetBits, so the image is told
        // they changed.
        screen->OnPixelsChanged();
    }

    static std::uint32_t ScreenPixel(KestAppBase& app, int x, int y)
    {
        auto* screen = static_cast<Kest::MemoryImage*>(app.GetWidgetManager()->screen_image);
        const std::uint32_t* bits = screen->GetBits();
        // Row-major index, so pixel (580, 10) on a 640-wide screen is bits[6980]. With no buffer
        // it returns 0, which never equals an expected colour, since every expected value has
        // alpha 0xFF.
        return bits ? bits[static_cast<std::size_t>(y) * screen->GetWidth() + x] : 0;
    }
};

// The height of an overlay image: the overlay font's height + 4.
int OverlayHeight()
{
    // The tests compare the overlay image's height and its placement on screen against this value
    // rather than a fixed number, so they hold whatever height the font reports.
    Kest::SysFont font("Tahoma", 8);
    return font.GetHeight() + 4;
}

// Only F1, F10 and F12 are used by name; the other function keys are counted from F1, so F2 is
// VK_F1 + 1 and F11 is VK_F1 + 10.
constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;
constexpr int kF8 = VK_F1 + 7;
constexpr int kF11 = VK_F1 + 10;

TEST_F(DeveloperTest, EachKeyIsTakenOrPassedOnToTheWidgets)
{
    DeveloperApp& app = Started(160, 120);
    struct Case
    {
        const char* name;
        int key;
        bool shift, control, alt;
        bool taken;
    };
    // The presses run in order on one app, so state carries from case to case. For example, "F2
    // again" stops the profiler "F2" started, and its report lands in gBoxes. A key can act and
    // still not be taken: F2 and F3 do their work yet report false, so the widgets also get them.
    const Case cases[] = {
        {"Alt+R", 'R', false, false, true, false},      {"R", 'R', false, false, false, false},
        {"F2", kF2, false, false, false, false},        {"F2 again", kF2, false, false, false, false},
        {"F3", kF3, false, false, false, false},        {"Shift+F3", kF3, true, false, false, false},
        {"Shift+F8", kF8, true, false, false, true},    {"F8", kF8, false, false, false, true},
        {"Ctrl+F10", VK_F10, false, true, false, true}, {"Shift+F10", VK_F10, true, false, false, true},
        {"F10", VK_F10, false, false, false, true},     {"Shift+F11", kF11, true, false, false, true},
        {"F11", kF11, false, false, false, true},       {"F1", VK_F1, false, false, false, false},
        {"A", 'A', false, false, false, false},         {"F12", VK_F12, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The name of each failing case is shown by SCOPED_TRACE, since one loop covers the whole
        // table.
        EXPECT_EQ(app.Press(c.key, c.shift, c.control, c.alt), c.taken);
    }
}

TEST_F(DeveloperTest, F3SwitchesTheOverlayAndShiftF3StepsItsKind)
{
    DeveloperApp& app = Started();
    struct Step
    {
        bool shift;
        bool shown;
        int kind;
    };
    // Shift always shows the overlay and steps the kind: frame rate (0) and cursor position (1) in turn.
    const Step steps[] = {
        {false, true, 0}, {false, false, 0}, {true, true, 1}, {true, true, 0}, {true, true, 1}, {false, false, 1},
    };
    // Traced: F3 shows kind 0; F3 hides it; Shift+F3 shows it and steps to 1; then to 0; then to
    // 1; plain F3 hides it and keeps kind 1.
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        // Cleared before each press, so the dirty check proves that this press alone asked for a
        // redraw.
        app.Manager().dirty = false;
        app.Press(kF3, steps[i].shift);
        EXPECT_EQ(app.GetDeveloperTools().IsOverlayShown(), steps[i].shown);
        EXPECT_EQ(app.GetDeveloperTools().GetOverlayKind(), steps[i].kind);
        EXPECT_TRUE(app.Manager().dirty);
    }
}

TEST_F(DeveloperTest, FirstFrameRateAfterSwitchingOnIsZero)
{
    DeveloperApp& app = Started();
    // The clock gNow is never advanced in this test, so the rate stays "FPS: 0" throughout. The
    // first draw after switching on is not counted as a frame: 1 + 3 draws leave frames at 3, and
    // later 5 draws leave 4.
    app.Press(kF3);
    app.DrawDeveloperOverlay();
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay());
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->text, "FPS: 0");
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->lastRate, 0);
    for (int i = 0; i < 3; ++i)
        app.DrawDeveloperOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->frames, 3);

    // Switched off and on again: the frames counted before do not make the first rate.
    app.Press(kF3);
    app.Press(kF3);
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->frames, 0);
    for (int i = 0; i < 5; ++i)
        app.DrawDeveloperOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->text, "FPS: 0");
    // The frames after the restart are being counted for the next rate.
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->frames, 4);
}

TEST_F(DeveloperTest, CursorOverlayShowsThePointerPosition)
{
    DeveloperApp& app = Started();
    // On the first press, Shift shows the overlay with kind 1, the cursor position.
    app.Press(kF3, true);
    app.Manager().mouse_x = 123;
    // A negative coordinate is printed as it stands, so the text is "123,-4".
    app.Manager().mouse_y = -4;
    app.DrawDeveloperOverlay();
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay());
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->text, "123,-4");
    // Only x changes, and the next draw rebuilds the text from the current mouse position.
    app.Manager().mouse_x = 7;
    app.DrawDeveloperOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->text, "7,-4");
}

TEST_F(DeveloperTest, OverlayIsWhiteTextOnBlackTenPixelsFromTheCorner)
{
    DeveloperApp& app = Started();
    app.Press(kF3);
    app.DrawDeveloperOverlay();
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay() && app.GetDeveloperTools().GetOverlay()->image);
    Kest::DDImage& image = *app.GetDeveloperTools().GetOverlay()->image;
    const int h = OverlayHeight();
    // The width is fixed at 50 whatever the text; only the height follows the font.
    ASSERT_EQ(image.GetWidth(), 50);
    ASSERT_EQ(image.GetHeight(), h);

    const std::uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    int white = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const std::uint32_t p = bits[y * 50 + x];
            // Every pixel is fully opaque, including the black background.
            EXPECT_EQ(p >> 24, 0xFFu);
            if (x < 2)
            {
                EXPECT_EQ(p, 0xFF000000u) << x << "," << y; // the text starts at x 2
            }
            // Counts near-white pixels: all three channels above 200. More than 5 are required,
            // which shows text was actually drawn on the black background.
            if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200)
                ++white;
        }
    EXPECT_GT(white, 5);

    // Blue in the low byte, distinct from the overlay's black, so any pixel the overlay did not
    // cover reads back as 0xFF0000FF.
    PaintScreen(app, 0xFF0000FFu);
    app.PlaceDeveloperOverlay();
    // Bottom-right corner with a 10-pixel margin on the right and bottom: left = 640 - 50 - 10 =
    // 580.
    const int left = 640 - 50 - 10;
    const int top = 480 - h - 10;
    // The overlay's first and last pixels are black, while the pixels just beyond each edge keep
    // the painted blue. This pins the rectangle exactly.
    EXPECT_EQ(ScreenPixel(app, left, top), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(app, left + 49, top + h - 1), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(app, left - 1, top), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(app, left, top - 1), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(app, left + 50, top + h - 1), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(app, left + 49, top + h), 0xFF0000FFu);
}

TEST_F(DeveloperTest, DrawFrameDrawsTheOverlayOnlyWhileItIsOn)
{
    DeveloperApp& app = Started();
    const int h = OverlayHeight();
    const int left = 640 - 50 - 10;
    const int top = 480 - h - 10;
    PaintScreen(app, 0xFF0000FFu);
    // DrawFrame is asserted to return true, so each frame is forced to present.
    app.Private().mForcePresent = true;
    ASSERT_TRUE(app.DrawFrame());
    // With the overlay off, the corner pixel keeps its painted blue.
    EXPECT_EQ(ScreenPixel(app, left, top), 0xFF0000FFu);

    app.Press(kF3);
    PaintScreen(app, 0xFF0000FFu);
    app.Private().mForcePresent = true;
    ASSERT_TRUE(app.DrawFrame());
    // After F3, the same frame draws the overlay, so the corner pixel turns black.
    EXPECT_EQ(ScreenPixel(app, left, top), 0xFF000000u);
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay());
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->text, "FPS: 0");
}

TEST_F(DeveloperTest, DemoOverlayShowsTheTimeLeftAboveTheFirstImage)
{
    DeveloperApp& app = Started();
    app.Press(kF3);
    app.Demo().SetPlaying(true);
    app.Pacer().SetFrameTime(10);
    // Remaining time is (length - update count) x frame time: (372,350 - 50) x 10 ms = 3,723,000
    // ms = 3,723 s = 1 h 2 min 3 s, printed as "01:02:03".
    app.Demo().SetLength(372300 + 50);
    app.Private().mUpdateCount = 50;
    app.DrawDeveloperOverlay();
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay() && app.GetDeveloperTools().GetOverlay()->demoImage);
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "01:02:03");

    const int h = OverlayHeight();
    PaintScreen(app, 0xFF0000FFu);
    app.PlaceDeveloperOverlay();
    const int left = 640 - 50 - 10;
    // The demo image is one height above the first image plus a 5-row gap: 480 - h - 10 - 5 - h.
    const int demoTop = 480 - h - h - 15;
    EXPECT_EQ(ScreenPixel(app, left, demoTop), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(app, left, demoTop - 1), 0xFF0000FFu);
    // Five rows apart: the first image's top is 10 + its height from the bottom.
    for (int y = demoTop + h; y < 480 - h - 10; ++y)
    {
        EXPECT_EQ(ScreenPixel(app, left, y), 0xFF0000FFu) << y;
    }
    EXPECT_EQ(ScreenPixel(app, left, 480 - h - 10), 0xFF000000u);
    app.Demo().SetPlaying(false);
}

TEST_F(DeveloperTest, DemoOverlayAtDoubleSpeedIsRedrawnEvery500Ms)
{
    DeveloperApp& app = Started();
    app.Demo().SetPlaying(true);
    app.Pacer().SetFrameTime(10);
    // 100,000 updates x 10 ms = 1,000,000 ms, shown as "00:16:40".
    app.Demo().SetLength(100000); // 1000 s
    app.Private().mUpdateCount = 0;
    // At double speed the demo text is rebuilt every 1000 / 2 = 500 ms of gNow. In between, it
    // keeps showing the old value even though the update count has moved.
    app.Pacer().SetUpdateMultiplier(2.0);
    app.DrawDemoOverlay();
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay());
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "00:16:40");

    // The remaining time is now (100,000 - 100) x 10 ms = 999 s, i.e. "00:16:39", but it only
    // appears once 500 ms have passed.
    app.Private().mUpdateCount = 100;
    gNow += 499;
    app.DrawDemoOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "00:16:40");
    gNow += 1;
    app.DrawDemoOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "00:16:39");

    // Back at normal speed, the interval is 1000 ms. At update 300 the time is 99,700 x 10 ms =
    // 997 s, i.e. "00:16:37", shown only at the full second.
    app.Private().mUpdateCount = 300;
    app.Pacer().SetUpdateMultiplier(1.0);
    gNow += 999;
    app.DrawDemoOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "00:16:39");
    gNow += 1;
    app.DrawDemoOverlay();
    EXPECT_EQ(app.GetDeveloperTools().GetOverlay()->demoText, "00:16:37");
    app.Demo().SetPlaying(false);
}

TEST_F(DeveloperTest, F10SetsSpeedAndStepping)
{
    DeveloperApp& app = Started();
    // Ctrl+F10 pairs: from 1.0 it goes to 0.25, and from 0.25 back to 1.0. Any other multiplier,
    // such as 2.0 or 0.5, also goes to 0.25.
    const double speeds[][2] = {{1.0, 0.25}, {0.25, 1.0}, {2.0, 0.25}, {0.5, 0.25}};
    for (const auto& speed : speeds)
    {
        app.Pacer().SetUpdateMultiplier(speed[0]);
        app.Press(VK_F10, false, true);
        EXPECT_EQ(app.Pacer().UpdateMultiplier(), speed[1]) << "from " << speed[0];
    }
    // Control wins over Shift.
    app.Private().mStepMode = 2;
    // With Control held the press goes to the speed branch, so the step mode set just before stays
    // 2.
    app.Press(VK_F10, true, true);
    EXPECT_EQ(app.Private().mStepMode, 2);

    // Plain F10 enters step mode 1. Shift+F10 leaves stepping, back to 0, and zeroes the 150
    // backlog given just before.
    app.Press(VK_F10);
    EXPECT_EQ(app.Private().mStepMode, 1);
    app.GiveBacklog(150.0);
    app.Press(VK_F10, true);
    EXPECT_EQ(app.Private().mStepMode, 0);
    EXPECT_EQ(app.Pacer().Backlog(), 0.0);
}

TEST_F(DeveloperTest, StepKeyRunsOneUpdateThenFreezes)
{
    DeveloperApp& app = Started();
    mSource->PushKey(app.GetMainWindow(), VK_F10, true);
    // 121 is VK_F10 in decimal; its appearance in the call log shows the widgets received it.
    Drain(); // without debug keys F10 is only a key for the widgets
    EXPECT_EQ(app.Private().mStepMode, 0);
    EXPECT_TRUE(Contains(app.Manager().calls, "key 121"));

    app.Private().mDebugKeysEnabled = true;
    app.Manager().calls.clear();
    mSource->PushKey(app.GetMainWindow(), VK_F10, true);
    Drain();
    // With debug keys on, F10 is taken, so the widgets never see it.
    EXPECT_FALSE(Contains(app.Manager().calls, "key 121"));
    EXPECT_EQ(app.Private().mStepMode, 1);
    const int updates = app.Private().mUpdateCount;
    app.Pacer().SetLoopState(Kest::LoopState::UpdateDue);
    // Twenty steps with an update due run exactly one update. Step mode then moves from 1 to 2,
    // which stops further updates.
    for (int i = 0; i < 20; ++i)
        app.Step();
    EXPECT_EQ(app.Private().mUpdateCount, updates + 1);
    EXPECT_EQ(app.Private().mStepMode, 2);

    // Shift+F3 through the queue: Shift is read from the key table its own key-down filled.
    mSource->PushKey(app.GetMainWindow(), VK_SHIFT, true, kModShift);
    mSource->PushKey(app.GetMainWindow(), kF3, true, kModShift);
    Drain();
    EXPECT_TRUE(app.GetDeveloperTools().IsOverlayShown());
    EXPECT_EQ(app.GetDeveloperTools().GetOverlayKind(), 1);
    // 114 is VK_F3. F3 is not taken, so the widgets get it after the overlay changes.
    EXPECT_TRUE(Contains(app.Manager().calls, "key 114"));
}

TEST_F(DeveloperTest, AltRWithoutAChangedFileClearsTheKeyTable)
{
    DeveloperApp& app = Started();
    // 'W' is marked held. Without Alt, R is neither a reload nor a table clear, and no box
    // appears.
    app.Manager().key_down['W'] = true;
    EXPECT_FALSE(app.Press('R'));
    EXPECT_TRUE(app.Manager().key_down['W']);
    EXPECT_TRUE(gBoxes.empty());

    // Nothing is watched, so nothing changed: the reload fails and the released keys are forgotten.
    EXPECT_FALSE(app.ReloadTuningValues());
    // Any box the failed reload showed is dropped before the Alt+R press.
    gBoxes.clear();
    EXPECT_FALSE(app.Press('R', false, false, true));
    EXPECT_FALSE(app.Manager().key_down['W']);
    // The clear also removes Alt itself, though Press had just set it.
    EXPECT_FALSE(app.Manager().key_down[VK_MENU]);
}

TEST_F(DeveloperTest, F2StartsTheProfilerAndThenReportsIt)
{
    DeveloperApp& app = Started();
    ASSERT_FALSE(IsProfiling());
    // A backlog is given before each F2 press; both starting and stopping the profiler must leave
    // it at zero.
    app.GiveBacklog(120.0);
    app.Press(kF2);
    EXPECT_TRUE(IsProfiling());
    EXPECT_EQ(app.Pacer().Backlog(), 0.0);
    EXPECT_TRUE(gBoxes.empty());

    // One profiled section, entered once, so the report must list "section (1 calls".
    ProfileBegin("section");
    ProfileEnd("section");
    app.GiveBacklog(120.0);
    app.Press(kF2);
    EXPECT_FALSE(IsProfiling());
    EXPECT_EQ(app.Pacer().Backlog(), 0.0);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].caption, "Perf Results");
    // rfind from position 0 checks that the text begins with "Total Time: ".
    EXPECT_EQ(gBoxes[0].text.rfind("Total Time: ", 0), 0u) << gBoxes[0].text;
    EXPECT_NE(gBoxes[0].text.find("section (1 calls"), std::string::npos) << gBoxes[0].text;
}

// An image with the 3-D renderer's record of its textures (no renderer runs here to own one).
class TexturedImage : public Kest::MemoryImage
{
public:
    // A 5 x 5 grey image whose texture record is filled in before it is attached. The image holds
    // a pointer to mData, a member of this same object.
    TexturedImage(KestAppBase& app, int bytes, int format) : Kest::MemoryImage(&app)
    {
        const std::vector<std::uint32_t> pixels(25, 0xFF808080u);
        SetBits(pixels.data(), 5, 5, true);
        mData.TextureBytes = bytes;
        mData.Format = format;
        SetTextureData(&mData);
    }
    // Detached in the destructor body, because mData is destroyed before the base destructor runs.
    // The base never keeps a pointer to a dead record.
    ~TexturedImage() override { SetTextureData(nullptr); }

private:
    Kest::TextureData mData;
};

TEST_F(DeveloperTest, F8ShowsTheVideoStatistics)
{
    DeveloperApp& app = Started();
    // Texture sizes: 24,576 + 2,048 + 5,120 = 31,744 bytes, and 31,744 >> 10 = 31 KB. The A8R8G8B8
    // row counts 2 images with 26,624 bytes = 26 KB, and Palette8 shows 5 KB. The zero-format,
    // zero-byte image adds nothing to any row.
    const TexturedImage argb(app, 24576, Kest::kTextureFormatA8R8G8B8);
    const TexturedImage argbToo(app, 2048, Kest::kTextureFormatA8R8G8B8);
    const TexturedImage palette(app, 5120, Kest::kTextureFormatPalette8);
    const TexturedImage invalid(app, 0, 0);
    // -1 makes the report say "depth autodetected"; 16 below makes it say "depth forced from
    // config".
    app.mFullscreenBits = -1;
    // Zeroed so the assertion shows that F8 stamps the current gNow.
    app.Private().mLastDisplayChangeTime = 0;
    EXPECT_TRUE(app.Press(kF8));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].caption, "Video Stats");
    EXPECT_EQ(app.Private().mLastDisplayChangeTime, gNow);

    std::uint32_t total = 0;
    std::uint32_t available = 0;
    // The display is asked for its memory figures directly, so the expected text holds whatever
    // the null display reports: used (total - available) KB out of total KB, with commas.
    ASSERT_EQ(app.mDDInterface->DirectDraw->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &available), DD_OK);
    const std::string expected = "3D-Mode is Off (3D is Unsupported on this system)\r\n\r\n"
                                 "Video mode is: 640x480x" +
                                 std::to_string(app.mDDInterface->BitsPerPixel) +
                                 " bit (depth autodetected)\r\n"
                                 "Num Images: " +
                                 std::to_string(app.Private().mMemoryImageSet.size()) +
                                 "\r\nVideo Memory: " + CommaSeparate((total - available) >> 10) + "/" +
                                 CommaSeparate(total >> 10) +
                                 " KB\r\n"
                                 "Texture Memory: 31 KB\r\n"
                                 "A8R8G8B8: 2 - 26 KB\r\n"
                                 "A4R4G4B4: 0 - 0 KB\r\n"
                                 "R5G6B5: 0 - 0 KB\r\n"
                                 "Palette8: 1 - 5 KB\r\n";
    EXPECT_EQ(gBoxes[0].text, expected);
    EXPECT_EQ(total >> 10, 262144u); // the null display's 256 MB

    app.mFullscreenBits = 16;
    app.Press(kF8);
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_NE(gBoxes[1].text.find(" bit (depth forced from config)\r\n"), std::string::npos) << gBoxes[1].text;
}

TEST_F(DeveloperTest, ShiftF8SwitchesHardwareAccelerationAndSaysHowItEnded)
{
    DeveloperApp& app = Started();
    // Starts in 2-D mode. The box then names whichever state the switch left, and the display
    // change time is stamped either way.
    ASSERT_FALSE(app.Is3DAccelerated());
    EXPECT_TRUE(app.Press(kF8, true));
    ASSERT_FALSE(gBoxes.empty());
    EXPECT_EQ(gBoxes.back().caption, "Mode Switch");
    // No 3-D renderer is installed here, so the switch cannot stay on.
    EXPECT_EQ(gBoxes.back().text, std::string("3D-Mode: ") + (app.Is3DAccelerated() ? "ON" : "OFF"));
    EXPECT_EQ(app.Private().mLastDisplayChangeTime, gNow);
}

TEST_F(DeveloperTest, ScreenshotTakesTheNumberAfterTheHighest)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> present;
        std::string next;
    };
    // The next name is one past the largest N among files named exactly "image<N>.png". "image07"
    // counts as 7, "image12b" reads its leading 12, and case, extension and prefix must match. Per
    // the last case, the name holding 2147483647 (INT_MAX) does not count, so 5 leads to 6.
    const Case cases[] = {
        {"empty folder", {}, "image1.png"},
        {"gaps and two digits", {"image3.png", "image10.png"}, "image11.png"},
        {"leading zero", {"image07.png"}, "image8.png"},
        {"other names",
         {"shot9.png", "image.png", "imageX.png", "Image5.png", "image6.jpg", "image4.pngx"},
         "image1.png"},
        {"digits before other text", {"image12b.png"}, "image13.png"},
        {"negative", {"image-4.png", "image2.png"}, "image3.png"},
        {"no number after the largest", {"image2147483647.png", "image5.png"}, "image6.png"},
    };
    DeveloperApp& app = Started(160, 120);
    const std::string folder = DataFolder() + "_screenshots/";
    PaintScreen(app, 0xFF336699u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case, so one case's screenshot never becomes the next
        // case's highest number.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const std::string& name : c.present)
            TestSupport::WriteFile(folder + name, "keep");
        // F11 must also leave the backlog at zero.
        app.GiveBacklog(100.0);
        EXPECT_TRUE(app.Press(kF11));
        EXPECT_EQ(app.Pacer().Backlog(), 0.0);
        for (const std::string& name : c.present)
            EXPECT_EQ(TestSupport::ReadFile(folder + name), "keep") << name;
        const std::unique_ptr<ImageLib::Image> shot = ImageLib::LoadPNG(folder + c.next);
        ASSERT_TRUE(shot) << c.next;
        EXPECT_EQ(shot->GetWidth(), 160);
        EXPECT_EQ(shot->GetHeight(), 120);
        EXPECT_EQ(shot->GetBits()[0], 0xFF336699u);
        // Last pixel of 160 x 120, index 19,199. It and the first pixel must both carry the
        // painted colour.
        EXPECT_EQ(shot->GetBits()[160 * 120 - 1], 0xFF336699u);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++files;
        // Exactly one new file appears: the screenshot, with nothing overwritten.
        EXPECT_EQ(files, c.present.size() + 1);
    }
}

TEST_F(DeveloperTest, ScreenshotFolderIsMadeInTheDataFolder)
{
    DeveloperApp& app = Started(160, 120);
    ASSERT_FALSE(DataFolder().empty());
    // The data folder lies under DataHome, and the check that follows shows nothing lands in the
    // test directory.
    EXPECT_EQ(DataFolder().rfind(Platform::DataHome() + "/", 0), 0u) << DataFolder();
    app.Press(kF11);
    EXPECT_TRUE(TestSupport::FileExists(DataFolder() + "_screenshots/image1.png"));
    app.Press(kF11);
    EXPECT_TRUE(TestSupport::FileExists(DataFolder() + "_screenshots/image2.png"));
    EXPECT_FALSE(std::filesystem::exists(TestSupport::TestDir() + "/_screenshots"));
}

TEST_F(DeveloperTest, NoScreenshotWithoutADisplay)
{
    // Init is never called, so there is no screen. F11 is still taken, but no folder is made even
    // in a data folder pointed at the test directory. The saved folder is restored afterwards.
    mApp = std::make_unique<DeveloperApp>();
    auto& app = static_cast<DeveloperApp&>(*mApp);
    const std::string saved = GetAppDataFolder();
    SetAppDataFolder(TestSupport::TestDir() + "/data");
    EXPECT_TRUE(app.Press(kF11));
    EXPECT_FALSE(std::filesystem::exists(TestSupport::TestDir() + "/data/_screenshots"));
    SetAppDataFolder(saved);
}

// The cells after the picture cell of the dump's row for an image of that size.
std::string DumpRowCells(const std::string& html, const std::string& size, int* number)
{
    // Captures the 4-digit row number, which the thumbnail name must repeat through backreference
    // 1. Group 2 is the rest of the row, starting at the size cell. The size text goes into the
    // pattern as it is, so it must hold no regex special characters, as "10 x 10" does not.
    const std::regex row("<TR>\n<TD><A HREF=img([0-9]{4})\\.png><IMG SRC=thumb\\1\\.jpg WIDTH=64 HEIGHT=64></A></TD>"
                         "(<TD ALIGN=RIGHT>" +
                         size + "<BR>[^\n]*)\n</TR>");
    std::smatch match;
    // On no match, the result is an empty string and *number keeps its value.
    if (!std::regex_search(html, match, row))
        return {};
    if (number != nullptr)
        *number = std::stoi(match[1].str());
    return match[2].str();
}

TEST_F(DeveloperTest, ImageDumpListsEveryImageLargestFirst)
{
    DeveloperApp& app = Started(160, 120);
    const std::string dump = DataFolder() + "_dump/";
    std::filesystem::create_directories(dump);
    TestSupport::WriteFile(dump + "old.txt", "from the last dump");
    // A link in the old dump goes with it; what it points at stays.
    std::filesystem::create_directories(TestSupport::TestDir() + "/outside");
    TestSupport::WriteFile(TestSupport::TestDir() + "/outside/keep.txt", "keep");
    std::filesystem::create_directory_symlink(TestSupport::TestDir() + "/outside", dump + "link");

    std::vector<std::uint32_t> pattern(100);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x020305);
    Kest::MemoryImage big(&app);
    // 10 x 10 x 4 bytes = 400, the mBits figure in its row.
    big.SetBits(pattern.data(), 10, 10, true);
    big.mName = "content\\images\\big.png";

    const std::uint32_t fewColours[4 * 2] = {0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFFFF0000,
                                             0xFF00FF00, 0xFF00FF00, 0x00000000, 0xFFFF0000};
    Kest::MemoryImage small(&app);
    small.SetBits(fewColours, 4, 2, true);
    // The characters <, > and & must come out escaped in the name cell.
    small.mName = "a<b>&c.png";
    small.SetVolatile(true);
    // The forced alpha flags give it RLAlpha data, 8 bytes for 4 x 2 pixels. With 32 bytes of
    // mBits, the row shows 40 bytes.
    small.ForceAlphaFlags(true, false);
    ASSERT_NE(small.GetRLAlphaData(), nullptr);

    std::vector<std::uint32_t> twoColours(64, 0xFF0000FFu);
    std::fill(twoColours.begin(), twoColours.begin() + 20, 0xFFFFFF00u);
    Kest::MemoryImage palette(&app);
    palette.SetBits(twoColours.data(), 8, 8, true);
    ASSERT_TRUE(palette.Palettize());

    const std::uint32_t opaque[9] = {0xFF112233, 0xFF112233, 0xFF112233, 0xFF445566, 0xFF445566,
                                     0xFF445566, 0xFF778899, 0xFF778899, 0xFF778899};
    Kest::DDImage surfaceOnly(app.mDDInterface.get());
    surfaceOnly.SetBits(opaque, 3, 3, true);
    ASSERT_TRUE(surfaceOnly.CreateSurface());
    // Only the surface keeps the pixels, so the row shows DDSurface 36 = 3 x 3 x 4 and no mBits.
    // The PNG is read back from the surface.
    surfaceOnly.DeleteAllBuffers();

    // 100 bytes of mBits plus 24,576 bytes of texture make the 24,676 in its row.
    const TexturedImage textured(app, 24576, Kest::kTextureFormatR5G6B5);

    EXPECT_TRUE(app.Press(kF11, true));

    EXPECT_FALSE(TestSupport::FileExists(dump + "old.txt"));
    // The link is removed, but the file it pointed at is kept, as the next check shows.
    EXPECT_FALSE(std::filesystem::exists(dump + "link"));
    EXPECT_EQ(TestSupport::ReadFile(TestSupport::TestDir() + "/outside/keep.txt"), "keep");

    const std::string html = TestSupport::ReadFile(dump + "imagelist.html");
    ASSERT_EQ(html.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u) << html.substr(0, 200);
    const std::string ending = "<TD>&nbsp;</TD></TABLE></CENTER></BODY></HTML>";
    ASSERT_GE(html.size(), ending.size());
    EXPECT_EQ(html.substr(html.size() - ending.size()), ending);

    int bigNumber = -1;
    int smallNumber = -1;
    int paletteNumber = -1;
    int surfaceNumber = -1;
    EXPECT_EQ(DumpRowCells(html, "10 x 10", &bigNumber),
              "<TD ALIGN=RIGHT>10 x 10<BR>400 bytes</TD><TD>mBits<BR>400</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>content\\images\\big.png</TD>");
    EXPECT_EQ(DumpRowCells(html, "4 x 2", &smallNumber),
              "<TD ALIGN=RIGHT>4 x 2<BR>40 bytes</TD><TD>mBits<BR>32</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>Volatile</TD><TD>Forced</TD><TD>&nbsp;</TD><TD>HasTrans</TD><TD>&nbsp;</TD>"
              "<TD>RLAlpha<BR>8</TD><TD>&nbsp;</TD><TD>a&lt;b&gt;&amp;c.png</TD>");
    EXPECT_EQ(DumpRowCells(html, "8 x 8", &paletteNumber),
              "<TD ALIGN=RIGHT>8 x 8<BR>1,088 bytes</TD><TD>&nbsp;</TD><TD>Palletized<BR>1,088</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>");
    EXPECT_EQ(DumpRowCells(html, "3 x 3", &surfaceNumber),
              "<TD ALIGN=RIGHT>3 x 3<BR>36 bytes</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>DDSurface<BR>36</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>");
    int texturedNumber = -1;
    EXPECT_EQ(DumpRowCells(html, "5 x 5", &texturedNumber),
              "<TD ALIGN=RIGHT>5 x 5<BR>24,676 bytes</TD><TD>mBits<BR>100</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>Texture<BR>R5G6B5<BR>24,576</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
              "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>");
    // Largest first.
    EXPECT_LT(texturedNumber, paletteNumber);
    EXPECT_LT(paletteNumber, bigNumber);
    EXPECT_LT(bigNumber, smallNumber);
    EXPECT_LT(smallNumber, surfaceNumber);

    // One row per registered image, numbered from 0; the grand total heads the table and the totals row.
    const std::regex rows("<TR>\n");
    const auto rowCount = std::distance(std::sregex_iterator(html.begin(), html.end(), rows), std::sregex_iterator());
    EXPECT_EQ(static_cast<std::size_t>(rowCount), app.Private().mMemoryImageSet.size());
    std::smatch total;
    // The total keeps its thousands commas and must reappear word for word in the totals row.
    ASSERT_TRUE(std::regex_search(html, total, std::regex("Total Image Allocation: ([0-9,]+) bytes<BR>")));
    EXPECT_NE(html.find("<TD>Totals</TD><TD>" + total[1].str() + "</TD>"), std::string::npos);

    // The whole image as PNG, a 64 x 64 JPEG thumbnail, for each row.
    const std::unique_ptr<ImageLib::Image> bigFile = ImageLib::LoadPNG(dump + FormatString("img%04d.png", bigNumber));
    ASSERT_TRUE(bigFile);
    // PNG is lossless, so the dump must hold exactly the 100 pattern pixels.
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), bigFile->GetBits()));
    const std::unique_ptr<ImageLib::Image> surfaceFile =
        ImageLib::LoadPNG(dump + FormatString("img%04d.png", surfaceNumber));
    ASSERT_TRUE(surfaceFile);
    EXPECT_TRUE(std::equal(std::begin(opaque), std::end(opaque), surfaceFile->GetBits()));
    // Thumbnails are numbered 0 to rowCount - 1, one for every row, and each is 64 x 64 whatever
    // the image size.
    for (int i = 0; i < rowCount; ++i)
    {
        const std::unique_ptr<ImageLib::Image> thumb = ImageLib::LoadJPEG(dump + FormatString("thumb%04d.jpg", i));
        ASSERT_TRUE(thumb) << i;
        EXPECT_EQ(thumb->GetWidth(), 64);
        EXPECT_EQ(thumb->GetHeight(), 64);
    }
}

TEST_F(DeveloperTest, DumpThumbnailSamplesTheCentreOfEachCell)
{
    DeveloperApp& app = Started(160, 120);
    // Two columns: thumbnail columns 0..31 sample the left one, 32..63 the right one.
    const std::uint32_t columns[2] = {0xFFFF0000, 0xFF0000FF};
    Kest::MemoryImage image(&app);
    // A 2 x 1 image, so each source pixel spreads over 32 thumbnail columns.
    image.SetBits(columns, 2, 1, true);
    app.DumpImages();
    const std::string dump = DataFolder() + "_dump/";
    int number = -1;
    ASSERT_FALSE(DumpRowCells(TestSupport::ReadFile(dump + "imagelist.html"), "2 x 1", &number).empty());
    const std::unique_ptr<ImageLib::Image> thumb = ImageLib::LoadJPEG(dump + FormatString("thumb%04d.jpg", number));
    ASSERT_TRUE(thumb);
    // Alpha is ignored, and each colour channel may be off by up to 40, since JPEG is lossy.
    const auto near = [](std::uint32_t pixel, std::uint32_t want)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 40)
                return false;
        return true;
    };
    // Sampled at columns 8 and 27 (left) and 37 and 56 (right), a few columns clear of the 31/32
    // boundary where JPEG blurs the edge. Rows near the top, middle and bottom are used.
    for (const int y : {2, 32, 61})
    {
        EXPECT_TRUE(near(thumb->GetBits()[y * 64 + 8], 0xFF0000)) << std::hex << thumb->GetBits()[y * 64 + 8];
        EXPECT_TRUE(near(thumb->GetBits()[y * 64 + 27], 0xFF0000)) << std::hex << thumb->GetBits()[y * 64 + 27];
        EXPECT_TRUE(near(thumb->GetBits()[y * 64 + 37], 0x0000FF)) << std::hex << thumb->GetBits()[y * 64 + 37];
        EXPECT_TRUE(near(thumb->GetBits()[y * 64 + 56], 0x0000FF)) << std::hex << thumb->GetBits()[y * 64 + 56];
    }
}

TEST_F(DeveloperTest, OverlayImagesGoWithTheApplication)
{
    DeveloperApp& app = Started();
    app.Press(kF3);
    app.Demo().SetPlaying(true);
    app.DrawDeveloperOverlay();
    app.Demo().SetPlaying(false);
    ASSERT_TRUE(app.GetDeveloperTools().GetOverlay() && app.GetDeveloperTools().GetOverlay()->image &&
                app.GetDeveloperTools().GetOverlay()->demoImage);
    // The overlay's text image and demo image are both registered with the app. Releasing the
    // overlay must unregister exactly these two.
    const std::size_t withOverlay = app.Private().mMemoryImageSet.size();
    app.GetDeveloperTools().ReleaseOverlay();
    EXPECT_EQ(app.Private().mMemoryImageSet.size(), withOverlay - 2);
    // A new frame makes them again.
    app.Press(kF3);
    app.Press(kF3);
    app.DrawDeveloperOverlay();
    EXPECT_TRUE(app.GetDeveloperTools().GetOverlay() && app.GetDeveloperTools().GetOverlay()->image);
}

} // namespace
} // namespace AppTest
