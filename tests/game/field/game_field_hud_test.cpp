/*
 * Checks the field's HUD: how it slides in and out, moves and parks host widgets, and draws the
 * progress pie, charge slots, slot selector, frame flash and score background. HudCanvas serves as
 * the draw target, recording every picture blit and textured triangle instead of drawing it; Draw
 * translates the graphics context down by kDown so parts drawn above the screen stay on the
 * canvas, and Of and TrianglesOf report them in HUD coordinates again. HudTest writes and
 * registers the HUD pictures before each test, holds extra slot picture handles through Hold and
 * releases them in TearDown after the field is gone. Time comes from mHost.clock and layout from
 * the hud element written by WriteHud.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace
{

// One picture draw as it reached the destination, in canvas pixels.
struct Blit
{
    const Kest::Image* source = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    Kest::Color color;
    int mode = 0;
    // angle and rotated are set only by BlitImageRotated.
    double angle = 0.0;
    bool rotated = false;
};

// One textured triangle as recorded by BlitTexturedTriangles, its corners already moved by the
// call's tx, ty and back up by kDown.
struct Triangle
{
    const Kest::Image* source = nullptr;
    std::array<Kest::TriangleVertex, 3> corners{};
    Kest::Color color;
    int mode = 0;
};

// Draws nothing; records every picture and triangle draw. Tall enough for a HUD drawn one screen higher
// once the context is moved down by kDown.
class HudCanvas : public Kest::Image
{
public:
    // The 4000 height is twice kDown, so a HUD drawn up to a screen higher after the downward
    // translation still falls within it.
    HudCanvas()
    {
        mWidth = 1024;
        mHeight = 4000;
    }
    // Integer positions are stored as floats so every kind of blit compares alike; the source
    // rectangle is ignored.
    void BlitImage(Kest::Image* source, int x, int y, const Kest::Rect&, const Kest::Color& color, int mode) override
    {
        blits.push_back({source, static_cast<float>(x), static_cast<float>(y), color, mode, 0.0, false});
    }
    void BlitImageFloat(Kest::Image* source, float x, float y, const Kest::Rect&, const Kest::Rect&,
                        const Kest::Color& color, int mode) override
    {
        blits.push_back({source, x, y, color, mode, 0.0, false});
    }
    void BlitImageRotated(Kest::Image* source, float x, float y, const Kest::Rect&, const Kest::Rect&,
                          const Kest::Color& color, int mode, double angle, float, float) override
    {
        blits.push_back({source, x, y, color, mode, angle, true});
    }
    void BlitImageStretched(Kest::Image* source, const Kest::Rect& dest, const Kest::Rect&, const Kest::Rect&,
                            const Kest::Color& color, int mode, bool) override
    {
        // A stretched draw is logged both as a blit at its destination corner and, raw and still
        // kDown lower, in stretched.
        blits.push_back({source, static_cast<float>(dest.mX), static_cast<float>(dest.mY), color, mode, 0.0, false});
        stretched.push_back(dest);
    }
    void BlitTexturedTriangles(Kest::Image* source, const Kest::TriangleVertex* vertices, int count, const Kest::Rect&,
                               const Kest::Color& color, int mode, float tx, float ty, bool,
                               const Kest::VisibleSpans*) override
    {
        // Vertices come three per triangle; each corner is moved by tx, ty and then up by kDown,
        // so triangles are stored in HUD coordinates, unlike blits, which Of adjusts when read.
        for (int t = 0; t < count; ++t)
        {
            Triangle triangle{source, {}, color, mode};
            for (int k = 0; k < 3; ++k)
            {
                triangle.corners[static_cast<std::size_t>(k)] = vertices[t * 3 + k];
                triangle.corners[static_cast<std::size_t>(k)].x += tx;
                triangle.corners[static_cast<std::size_t>(k)].y += ty - kDown;
            }
            triangles.push_back(triangle);
        }
    }

    [[nodiscard]] std::vector<Blit> Of(const Kest::Image* source) const
    {
        std::vector<Blit> found;
        // b is a copy, so shifting it by kDown leaves the recorded blit unchanged for later
        // queries.
        for (Blit b : blits)
            if (b.source == source)
            {
                b.y -= kDown;
                found.push_back(b);
            }
        return found;
    }
    [[nodiscard]] std::vector<Triangle> TrianglesOf(const Kest::Image* source) const
    {
        std::vector<Triangle> found;
        for (const Triangle& t : triangles)
            if (t.source == source)
                found.push_back(t);
        return found;
    }

    // The offset Draw applies through Translate and that Of and BlitTexturedTriangles take off
    // again.
    static constexpr float kDown = 2000.0f;
    std::vector<Blit> blits;
    std::vector<Triangle> triangles;
    // Destination rectangles of stretched draws in canvas pixels, kDown included.
    std::vector<Kest::Rect> stretched;
};

class HudTest : public FieldTest
{
protected:
    void SetUp() override
    {
        // Each picture is registered with its cel count; score.png's 3 gives three 10 x 20 cels.
        FieldTest::SetUp();
        WritePng("hud/disc.png", 100, 100, 0xFFFFFFFF);
        WritePng("hud/base.png", 8, 8, 0xFFFFFFFF);
        WritePng("hud/slot_empty.png", 40, 40, 0xFF202020);
        WritePng("hud/slot_full.png", 40, 40, 0xFFFFFFFF);
        WritePng("hud/frame.png", 60, 200, 0xFFFFFFFF);
        WritePng("hud/selector.png", 48, 48, 0xFFFFFFFF);
        WritePng("hud/glow.png", 64, 64, 0xFFFFFFFF);
        WritePng("hud/score.png", 30, 20, 0xFFFFFFFF);
        RegisterPictures({{"hud/disc.png", 1},
                          {"hud/base.png", 1},
                          {"hud/slot_empty.png", 1},
                          {"hud/slot_full.png", 1},
                          {"hud/frame.png", 1},
                          {"hud/selector.png", 1},
                          {"hud/glow.png", 1},
                          {"hud/score.png", 3}});
        // The clock starts at 1000, so tests express times as 1000 plus the elapsed amount.
        mHost.clock = 1000.0f;
        WriteLevel("");
    }
    void TearDown() override
    {
        // The field goes first so it lets go of its own HUD pictures before the held handles and
        // the base fixture are released.
        mField.reset();
        for (res_handle handle : mHeld)
            mResources->release(handle);
        FieldTest::TearDown();
    }

    // A common file with the HUD element's attributes.
    static void WriteHud(const std::string& attributes) { WriteCommon("", "<hud " + attributes + "/>"); }

    // The field with n slots of 40-pixel pictures.
    TestField& BuildWithSlots(int n)
    {
        TestField& field = Build();
        for (int i = 0; i < n; ++i)
        {
            // Each slot takes an empty then a full handle, so mHeld alternates empty and full, and
            // tests read the shared pictures through mHeld[0] and mHeld[1].
            const res_handle empty = Hold("hud/slot_empty.png");
            field.AddHudSlot(empty, Hold("hud/slot_full.png"));
        }
        return field;
    }
    res_handle Hold(const char* name)
    {
        // Every handle taken here is recorded for release in TearDown.
        mHeld.push_back(mResources->get(name));
        return mHeld.back();
    }
    static const Kest::Image* Picture(res_handle handle) { return hud_picture(handle); }

    void Draw(TestField& field)
    {
        mCanvas.blits.clear();
        mCanvas.triangles.clear();
        mCanvas.stretched.clear();
        Kest::Graphics g(&mCanvas);
        // Moving the origin down kDown keeps draws at negative y, such as a hidden HUD 768 higher,
        // inside the canvas.
        g.Translate(0, static_cast<int>(HudCanvas::kDown));
        field.draw_hud(&g);
        // The HUD must leave the draw mode at 0 and tinting off.
        EXPECT_EQ(g.GetDrawMode(), 0);
        EXPECT_FALSE(g.GetTintImages());
    }

    HudCanvas mCanvas;
    std::vector<res_handle> mHeld;
};

} // namespace

TEST_F(HudTest, SlideInRunsFromTheShiftToZeroAndLetsGoAfterTwiceItsTime)
{
    // With shift 100 over 50 the offset falls linearly, so after 45 it is 100 * (1 - 45 / 50) =
    // 10; it is held at 0 until twice the time, 100, after which 777 stays. A negative shift
    // mirrors this, and a time of 0 never slides.
    const struct
    {
        int shift;
        float duration;
        float elapsed;
        int offset; // -1000: left as set
    } cases[] = {
        {100, 50.0f, 0.0f, 100},  {100, 50.0f, 25.0f, 50},     {100, 50.0f, 45.0f, 10},   {100, 50.0f, 50.0f, 0},
        {100, 50.0f, 99.0f, 0},   {100, 50.0f, 100.0f, -1000}, {-100, 50.0f, 25.0f, -50}, {-100, 50.0f, 75.0f, 0},
        {100, 0.0f, 0.0f, -1000}, {100, 0.0f, 10.0f, -1000},
    };
    mHost.widgets[7] = {10, 20, 50, 30};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + " time " + std::to_string(c.duration) + " at " +
                     std::to_string(c.elapsed));
        // Widget 7 and the clock are reset per case because the slide moves the widget and the
        // previous case advanced the clock.
        mHost.widgets[7] = {10, 20, 50, 30};
        mHost.clock = 1000.0f;
        WriteHud("hud_out_shift_y=\"" + std::to_string(c.shift) + "\" hud_out_shift_time=\"" +
                 std::to_string(c.duration) + "\"");
        TestField& field = Build();
        // 777 marks an offset the slide did not write.
        field.set_hud_offset(0, 777);
        mHost.clock = 1000.0f + c.elapsed;
        // The argument is 0, so the offset follows from mHost.clock alone.
        field.update_hud_slide(0.0f);
        const int expected = c.offset == -1000 ? 777 : c.offset;
        EXPECT_EQ(field.get_hud_offset_y(), expected);
        EXPECT_EQ(mHost.widgets[7][1], 20 + expected) << "widget 7 moves with the HUD";
        EXPECT_EQ(field.is_hud_in_place(), expected == 0);
    }
}

TEST_F(HudTest, ReleaseReturnsTheWidgetsHomeAndParksUnusedOnes)
{
    // Widgets 7 and 1001 follow the HUD, 1003 and 1004 are mode widgets of which only 1004 is
    // shown, and 1005 and 1006 are slot buttons.
    mHost.widgets = {{7, {10, 20, 50, 30}},    {1001, {100, 10, 80, 30}}, {1003, {300, 5, 20, 20}},
                     {1004, {400, 5, 20, 20}}, {1005, {0, 0, 40, 40}},    {1006, {0, 0, 40, 40}}};
    WriteHud("hud_bonus_x=\"900\" hud_bonus_y=\"100\" hud_bonus_kern_y=\"4\"");
    TestField& field = Build();
    field.SetShowWidget1004(true);
    // With offset (5, 7), widget 1001 moves to x 105, shown 1004 to y 12, the first slot button to
    // hud_bonus_y 100 plus 7, and the next one 40 wide plus kern 4 further, at 151.
    field.set_hud_offset(5, 7);
    field.update_hud_slide(0.0f);
    EXPECT_EQ(mHost.widgets[1001][0], 105);
    EXPECT_EQ(mHost.widgets[1004][1], 12) << "a shown mode widget follows the HUD";
    EXPECT_EQ(mHost.widgets[1003][1], 5 - 1024) << "an unused one is parked above the screen";
    EXPECT_EQ(mHost.widgets[1005][1], 107);
    EXPECT_EQ(mHost.widgets[1006][1], 107 + 44) << "slot buttons step by their width and the kern";
    EXPECT_TRUE(mHost.visible[7]);
    EXPECT_TRUE(mHost.visible[1001]);
    EXPECT_FLOAT_EQ(mHost.widget_alpha[1003], 1.0f);
    // Destroying the field restores each widget's original position, drops 1003's alpha to 0 and
    // releases every HUD picture.
    mField.reset();
    EXPECT_EQ(mHost.widgets[1001][0], 100);
    EXPECT_EQ(mHost.widgets[1003][1], 5);
    EXPECT_FLOAT_EQ(mHost.widget_alpha[1003], 0.0f);
    EXPECT_EQ(LoadedPictures(), 0) << "every HUD picture goes back";
}

TEST_F(HudTest, ProgressPieGrowsClockwiseFromTwelve)
{
    // The 100 x 100 disc at (200, 300) has centre (250, 350) and radius 50.
    WriteHud("hud_timer=\"hud/disc.png\" hud_timer_x=\"200\" hud_timer_y=\"300\"");
    constexpr float pi = std::numbers::pi_v<float>;
    // The pie is cut at every eighth of a turn, so progress 0.25 gives 2 triangles and 1 gives 8;
    // a quarter starts at 1.5 pi, which is 3 o'clock, and runs on to 2 pi at 12, covering the
    // quarter clockwise from 12.
    const struct
    {
        float progress;
        int triangles;
        float first_angle; // where the pie starts, counter-clockwise from 12 o'clock
    } cases[] = {{0.0f, 0, 0.0f}, {0.25f, 2, 1.5f * pi}, {1.0f, 8, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("progress " + std::to_string(c.progress));
        TestField& field = Build();
        field.progress = c.progress;
        Draw(field);
        const auto triangles = mCanvas.TrianglesOf(Picture(field.get_hud_layout().hud_timer));
        ASSERT_EQ(static_cast<int>(triangles.size()), c.triangles);
        if (triangles.empty())
            continue;
        float angle = c.first_angle;
        for (const Triangle& t : triangles)
        {
            // Corner 0 of each triangle is the centre, with texture u 0.5 and white color.
            EXPECT_FLOAT_EQ(t.corners[0].x, 250.0f);
            EXPECT_FLOAT_EQ(t.corners[0].y, 350.0f);
            EXPECT_FLOAT_EQ(t.corners[0].u, 0.5f);
            EXPECT_EQ(t.corners[0].color, 0xFFFFFFFFu);
            // Corner 1 is on the rim at angle a: x = 250 - 50 sin a and y = 350 - 50 cos a, so a =
            // 1.5 pi gives (300, 350).
            EXPECT_NEAR(t.corners[1].x, 250.0f - std::sin(angle) * 50.0f, 0.01f);
            EXPECT_NEAR(t.corners[1].y, 350.0f - std::cos(angle) * 50.0f, 0.01f);
            // u follows the screen x across the 100-pixel disc.
            EXPECT_NEAR(t.corners[1].u, (t.corners[1].x - 200.0f) / 100.0f, 1e-5f);
            // Steps to the next multiple of pi/4; the 1e-4 keeps an angle computed just under a
            // boundary from landing on that same boundary.
            angle = std::floor(angle / (pi / 4.0f) + 1.0f + 1e-4f) * (pi / 4.0f);
            EXPECT_NEAR(t.corners[2].x, 250.0f - std::sin(angle) * 50.0f, 0.01f);
            EXPECT_NEAR(t.corners[2].y, 350.0f - std::cos(angle) * 50.0f, 0.01f);
        }
        if (c.progress == 0.25f)
        {
            EXPECT_NEAR(triangles[0].corners[1].x, 300.0f, 0.01f) << "a quarter starts at 3 o'clock";
            EXPECT_NEAR(triangles[1].corners[2].y, 300.0f, 0.01f) << "and ends at 12";
        }
    }
}

// A mode with no level progress (every mini-game) leaves the whole disc out, plate included, rather than show
// one that never fills; the rest of the HUD is drawn alike.
TEST_F(HudTest, TheDiscShowsOnlyWhereTheModeHasProgress)
{
    mHost.widgets = {{1001, {100, 10, 80, 30}}};
    WriteHud("hud_base_texture=\"hud/base.png\" hud_timer=\"hud/disc.png\" hud_timer_smooth=\"hud/glow.png\" "
             "hud_timer_glare=\"hud/selector.png\" hud_decor_frame=\"hud/frame.png\" "
             "hud_score_bg_texture=\"hud/score.png\"");
    for (const bool hide : {false, true})
    {
        SCOPED_TRACE(hide ? "no progress" : "progress");
        TestField& field = Build();
        // Half progress gives 4 pie triangles; the marker is drawn twice and the score background
        // in its three pieces whether or not the disc is shown.
        field.progress = 0.5f;
        field.SetHideHudProgress(hide);
        Draw(field);
        const hud_layout& l = field.get_hud_layout();
        const std::size_t shown = hide ? 0u : 1u;
        EXPECT_EQ(mCanvas.Of(Picture(l.hud_base_texture)).size(), shown) << "plate";
        EXPECT_EQ(mCanvas.TrianglesOf(Picture(l.hud_timer)).size(), hide ? 0u : 4u) << "pie";
        EXPECT_EQ(mCanvas.Of(Picture(l.hud_timer_smooth)).size(), 2 * shown) << "marker";
        EXPECT_EQ(mCanvas.Of(Picture(l.hud_timer_glare)).size(), shown) << "glare";
        EXPECT_EQ(mCanvas.Of(Picture(l.hud_decor_frame)).size(), shown) << "frame";
        EXPECT_EQ(mCanvas.Of(Picture(l.hud_score_bg_texture)).size(), 3u) << "the score keeps its background";
    }
}

TEST_F(HudTest, SlotsFillFromTheBottomAndFullOnesBlink)
{
    // Slots start at y 100 and step 40 plus kern 4; the blink peaks at alpha 300 and advances by
    // 0.01 radians per clock unit.
    WriteHud("hud_bonus_x=\"900\" hud_bonus_y=\"100\" hud_bonus_kern_y=\"4\" hud_fullcharge_alpha=\"300\" "
             "hud_fullcharge_speed=\"0.01\"");
    TestField& field = BuildWithSlots(3);
    field.charges = {1.2f, -0.5f, 0.25f};
    // At clock 0 the blink's sine is 0.
    mHost.clock = 0.0f;
    Draw(field);
    const Kest::Image* empty = Picture(mHeld[0]);
    const Kest::Image* full = Picture(mHeld[1]);
    const auto empties = mCanvas.TrianglesOf(empty);
    const auto fulls = mCanvas.TrianglesOf(full);
    // Slot 0 (clamped to 1): the charged picture twice, plain and blinking; slot 1 (clamped to 0): the empty
    // picture only; slot 2: three quarters empty above a charged quarter.
    ASSERT_EQ(empties.size(), 4u);
    ASSERT_EQ(fulls.size(), 6u);
    // Slot 1 spans 144 to 184; slot 2 starts at 188, its empty three quarters end at 188 + 30 =
    // 218, and the charged quarter begins there at texture v 0.75.
    EXPECT_FLOAT_EQ(empties[0].corners[0].y, 144.0f) << "slot 1 starts one picture and a kern lower";
    EXPECT_FLOAT_EQ(empties[1].corners[2].y, 184.0f);
    EXPECT_FLOAT_EQ(empties[2].corners[0].y, 188.0f);
    EXPECT_FLOAT_EQ(empties[3].corners[2].y, 218.0f);
    EXPECT_FLOAT_EQ(empties[3].corners[2].v, 0.75f);
    EXPECT_EQ(fulls[0].mode, 0);
    EXPECT_EQ(fulls[2].mode, 1) << "the full slot blinks additively";
    EXPECT_EQ(fulls[2].color.mAlpha, 1) << "sin 0 is held at 1, not 0";
    EXPECT_FLOAT_EQ(fulls[4].corners[0].y, 218.0f);
    EXPECT_FLOAT_EQ(fulls[4].corners[0].v, 0.75f);
    EXPECT_EQ(fulls[4].mode, 0) << "a slot below full does not blink";
}

TEST_F(HudTest, BlinkAlphaStaysWithinOneTo254AndSlotsAreOutOfPhase)
{
    // An alpha of 300.9 exceeds 254, so peaks are clamped.
    WriteHud("hud_bonus_x=\"900\" hud_bonus_y=\"100\" hud_fullcharge_alpha=\"300.9\" hud_fullcharge_speed=\"0.01\"");
    TestField& field = BuildWithSlots(3);
    field.charges = {1.0f, 1.0f, 1.0f};
    // Slot i's blink is shifted by i times this phase.
    const float phase = 0.44879896f;
    for (const float now : {0.0f, 157.07963f, 40.0f})
    {
        SCOPED_TRACE("at " + std::to_string(now));
        mHost.clock = now;
        Draw(field);
        std::vector<int> alphas;
        // Only mode 1 triangles are blinking copies; each slot adds two, so alphas[2 i] is slot
        // i's first.
        for (const Triangle& t : mCanvas.TrianglesOf(Picture(mHeld[1])))
            if (t.mode == 1)
                alphas.push_back(t.color.mAlpha);
        ASSERT_EQ(alphas.size(), 6u);
        for (int i = 0; i < 3; ++i)
        {
            // Expected alpha: |sin(clock * speed + i * phase)| * 300, clamped to 1..254.
            const int expected = std::clamp(
                static_cast<int>(std::fabs(std::sin(now * 0.01f + static_cast<float>(i) * phase)) * 300.0f), 1, 254);
            EXPECT_EQ(alphas[static_cast<std::size_t>(i) * 2], expected) << "slot " << i;
        }
    }
}

TEST_F(HudTest, SelectingASlotKeepsTheSelectorInPlaceThenGlidesIt)
{
    // The selector is drawn 4 pixels up and left of its slot and glides 2 pixels per time unit.
    WriteHud("hud_bonus_x=\"900\" hud_bonus_y=\"100\" hud_bonus_kern_y=\"4\" hud_charge_shift_speed=\"2\" "
             "hud_bonus_charge_selector=\"hud/selector.png\" hud_bonus_charge_selector_lightmap=\"hud/glow.png\" "
             "hud_bonus_charge_selector_sx=\"-4\" hud_bonus_charge_selector_sy=\"-4\"");
    TestField& field = BuildWithSlots(3);
    // Moving from slot 0 to slot 2 sets the shift to -(2 * (40 + 4)) = -88, so the selector starts
    // where it was and glides down.
    field.select_hud_slot(2);
    EXPECT_FLOAT_EQ(field.get_selector_shift(), -88.0f);
    EXPECT_EQ(mHost.Count("play 118"), 1);
    Draw(field);
    const Kest::Image* selector = Picture(field.get_hud_layout().hud_bonus_charge_selector);
    const Kest::Image* glow = Picture(field.get_hud_layout().hud_bonus_charge_selector_lightmap);
    ASSERT_EQ(mCanvas.Of(selector).size(), 1u);
    EXPECT_FLOAT_EQ(mCanvas.Of(selector)[0].y, 96.0f) << "still over slot 0";
    ASSERT_EQ(mCanvas.Of(glow).size(), 1u);
    EXPECT_EQ(mCanvas.Of(glow)[0].color.mAlpha, 255) << "88 pixels to go is more than a selector's height";

    // Each update moves the shift toward 0 by speed times time: 10 units give 20 pixels, to -68;
    // 30 more give 60, to -8.
    field.update_hud_slide(10.0f);
    EXPECT_FLOAT_EQ(field.get_selector_shift(), -68.0f);
    field.update_hud_slide(30.0f);
    EXPECT_FLOAT_EQ(field.get_selector_shift(), -8.0f);
    Draw(field);
    // Slot 2's 188, minus the remaining 8 and the sy of 4, is 176, written as 96 + 80.
    EXPECT_FLOAT_EQ(mCanvas.Of(selector)[0].y, 96.0f + 80.0f);
    // The glow scales with the distance left over the selector's 48-pixel height: 8 * 255 / 48 =
    // 42.
    EXPECT_EQ(mCanvas.Of(glow)[0].color.mAlpha, static_cast<int>(8.0f * 255.0f / 48.0f)) << "the glow fades";
    // Another 60 pixels' worth ends at 0 rather than overshooting.
    field.update_hud_slide(30.0f);
    EXPECT_FLOAT_EQ(field.get_selector_shift(), 0.0f) << "stops at the slot";
    Draw(field);
    EXPECT_EQ(mCanvas.Of(glow)[0].color.mAlpha, 0) << "nothing at rest";

    field.select_hud_slot(2);
    field.select_hud_slot(3);
    // Only slots 0 to 2 exist, so 3 and -1 are out of range.
    field.select_hud_slot(-1);
    EXPECT_EQ(mHost.Count("play 118"), 1) << "the same slot and slots out of range are silent";
    EXPECT_FLOAT_EQ(field.get_selector_shift(), 0.0f);
    // A locked selector ignores selection.
    field.SetSelectorLocked(true);
    field.select_hud_slot(0);
    EXPECT_EQ(field.get_selected_hud_slot(), 2);
}

TEST_F(HudTest, OneSpinAFrameWithSound214)
{
    WriteHud("hud_bonus_charge_selector_angle_speed=\"6\" hud_bonus_charge_selector=\"hud/selector.png\" "
             "hud_bonus_charge_selector_lightmap=\"hud/glow.png\"");
    TestField& field = BuildWithSlots(1);
    // Two spins in the same frame count once: 360 degrees and one sound.
    field.spin_bonus_selector();
    field.spin_bonus_selector();
    EXPECT_FLOAT_EQ(field.get_selector_spin_angle(), 360.0f);
    EXPECT_EQ(mHost.Count("play 214"), 1);
    // An update starts a new frame, after which a spin adds another full turn.
    field.update_hud_slide(0.0f);
    field.spin_bonus_selector();
    EXPECT_FLOAT_EQ(field.get_selector_spin_angle(), 720.0f);
    EXPECT_EQ(mHost.Count("play 214"), 2);
    Draw(field);
    const Kest::Image* glow = Picture(field.get_hud_layout().hud_bonus_charge_selector_lightmap);
    EXPECT_EQ(mCanvas.Of(glow)[0].color.mAlpha, 255) << "full glow while more than a turn remains";
    EXPECT_TRUE(mCanvas.Of(glow)[0].rotated);

    // At speed 6, ten time units take 60 off the angle while more than half a turn remains.
    field.update_hud_slide(10.0f);
    EXPECT_FLOAT_EQ(field.get_selector_spin_angle(), 660.0f) << "full speed above half a turn";
    field.set_hud_offset(0, 0);
    // The loop is bounded so an angle that never reaches 0 fails the test instead of hanging.
    for (int i = 0; i < 1000 && field.get_selector_spin_angle() > 0.0f; ++i)
        field.update_hud_slide(1.0f);
    EXPECT_FLOAT_EQ(field.get_selector_spin_angle(), 0.0f) << "the turn ends at 0, never below";
}

TEST_F(HudTest, FrameFlashRisesFastThenFades)
{
    WriteHud("hud_bonus_frame_texture=\"hud/frame.png\" hud_frame_ob_length=\"100\" hud_frame_ob_r=\"10\" "
             "hud_frame_ob_g=\"20\" hud_frame_ob_b=\"30\" hud_frame_ob_a=\"200\"");
    TestField& field = Build();
    const Kest::Image* frame = Picture(field.get_hud_layout().hud_bonus_frame_texture);
    // The frame is drawn twice, the plain frame first and the flash last, additive with the
    // configured color.
    const auto flash_alpha = [&]
    {
        Draw(field);
        const auto draws = mCanvas.Of(frame);
        EXPECT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws.back().mode, 1);
        EXPECT_EQ(draws.back().color.mRed, 10);
        return draws.back().color.mAlpha;
    };
    EXPECT_EQ(flash_alpha(), 0) << "no flash before the first restart";
    field.restart_blink_clock();
    // With length 100 and peak 200 the flash rises to its peak in 20 and falls to 0 by 100: at 60
    // it is 200 * (100 - 60) / 80 = 100.
    const struct
    {
        float after;
        int alpha;
    } cases[] = {{0.0f, 0}, {10.0f, 100}, {20.0f, 200}, {60.0f, 100}, {100.0f, 0}, {150.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("after " + std::to_string(c.after));
        mHost.clock = 1000.0f + c.after;
        EXPECT_NEAR(flash_alpha(), c.alpha, 1);
    }
    // A restart 50 into the flash is ignored, so at 60 it still reads 100; after it ends at 100, a
    // restart at 1100 begins anew and gives 100 ten units later.
    mHost.clock = 1050.0f;
    field.restart_blink_clock();
    mHost.clock = 1060.0f;
    EXPECT_NEAR(flash_alpha(), 100, 1) << "a running flash is not restarted";
    mHost.clock = 1100.0f;
    field.restart_blink_clock();
    mHost.clock = 1110.0f;
    EXPECT_NEAR(flash_alpha(), 100, 1) << "an ended one is";
}

TEST_F(HudTest, HiddenHudDrawsOneScreenHigher)
{
    // Widgets 7 and 1001 move with the HUD; 1003 is unused and parked.
    mHost.widgets = {{7, {10, 20, 50, 30}}, {1001, {100, 10, 80, 30}}, {1003, {300, 5, 20, 20}}};
    WriteHud("hud_base_texture=\"hud/base.png\" hud_base_x=\"30\" hud_base_y=\"40\" "
             "hud_score_bg_texture=\"hud/score.png\" hud_score_bg_sx=\"-2\"");
    TestField& field = Build();
    const Kest::Image* base = Picture(field.get_hud_layout().hud_base_texture);
    Draw(field);
    ASSERT_EQ(mCanvas.Of(base).size(), 1u);
    EXPECT_FLOAT_EQ(mCanvas.Of(base)[0].y, 40.0f);
    // A hidden HUD moves its widgets and its drawing 768 pixels higher.
    field.SetHudHidden(true);
    field.update_hud_slide(0.0f);
    EXPECT_EQ(mHost.widgets[7][1], 20 - 768);
    EXPECT_EQ(mHost.widgets[1001][1], 10 - 768);
    EXPECT_EQ(mHost.widgets[1003][1], 5 - 1024) << "other widgets keep their own place";
    Draw(field);
    EXPECT_FLOAT_EQ(mCanvas.Of(base)[0].y, 40.0f - 768.0f);
    EXPECT_EQ(field.get_hud_offset_y(), 0) << "the offset comes back after drawing";
}

TEST_F(HudTest, ScoreBackgroundStretchesLeftWithTheText)
{
    mHost.widgets = {{1001, {100, 10, 80, 30}}};
    // Each character measures 12 pixels, so 12345 is 60 wide.
    mHost.text_width = 12;
    WriteHud("hud_score_bg_texture=\"hud/score.png\" hud_score_bg_sx=\"-2\"");
    TestField& field = Build();
    field.SetLevelScore(12345); // 60 pixels of text
    Draw(field);
    EXPECT_EQ(mHost.labels[1001], "12345");
    const auto draws = mCanvas.Of(Picture(field.get_hud_layout().hud_score_bg_texture));
    ASSERT_EQ(draws.size(), 3u);
    // Cels of 10 x 20; label box (100, 10, 80, 30): top 10 + 15 - 10; width 60 - 2.
    EXPECT_FLOAT_EQ(draws[0].x, 178.0f);
    EXPECT_FLOAT_EQ(draws[0].y, 15.0f);
    ASSERT_EQ(mCanvas.stretched.size(), 1u);
    // The middle piece starts 58 left of the box's right edge 180 and is 56 wide, ending at the
    // right cap's x of 178; stretched keeps canvas coordinates, hence the added kDown.
    EXPECT_EQ(mCanvas.stretched[0], Kest::Rect(180 - 58, 15 + static_cast<int>(HudCanvas::kDown), 56, 20));
    EXPECT_FLOAT_EQ(draws[2].x, 180.0f - 58.0f - 10.0f) << "the caps join the middle without gaps";
}

TEST_F(HudTest, MissingPicturesAreLoggedAndSkipped)
{
    // hud_timer names an unregistered picture, hud_base_texture a registered one.
    WriteHud("hud_timer=\"hud/none.png\" hud_base_texture=\"hud/base.png\"");
    TestField& field = Build();
    EXPECT_TRUE(Logged("Can't find hud_timer in game_field: hud/none.png"));
    EXPECT_FALSE(Logged("Can't find hud_base_texture"));
    field.progress = 0.5f;
    Draw(field);
    // With the timer picture absent the pie draws no triangles even at half progress.
    EXPECT_TRUE(mCanvas.triangles.empty());
    EXPECT_EQ(mCanvas.blits.size(), 1u) << "only the base";
}
