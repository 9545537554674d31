/*
 * Loads small one-group gui files and steps the gui's per-update animation, checking the values it
 * writes into each widget. These values cover slide and scale offsets over time, opacity from
 * group fade, own fades and sine pulses, the overbright wave, and button rotation and scaling
 * under the pointer. They also cover the list scroll bar's opacity, label picture fields, redraw
 * marks and the clamping of huge offsets. Each test loads group 0 through GuiAnim::LoadWidgets,
 * sets ticks on the fixture's recording services, steps the gui with UpdateAt or UpdateF and reads
 * widgets back by id. Expected values follow linear interpolation between each effect's delay and
 * delay plus time.
 */
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{

class GuiAnim : public GuiTest
{
protected:
    // Group 0 (shown and entered) with the widgets; the group fade reaches 1 on the first update.
    gui& LoadWidgets(const std::vector<std::string>& widgets, const std::string& root = "")
    {
        // The caller's root attributes come after the fixed group count and start group, so
        // gui-wide settings such as the overbright speed can be added.
        return Load(Xml("groups_qty=\"1\" start_group=\"0\" " + root, Group(0, "", widgets)));
    }
};

} // namespace

TEST_F(GuiAnim, SlideInAndOut)
{
    gui& g = LoadWidgets({"type=\"7\" id=\"1\" x=\"500\" y=\"40\" w=\"10\" h=\"10\" sx=\"-400\" shift_delay=\"50\" "
                          "shift_time=\"100\"",
                          "type=\"1\" id=\"2\" x=\"500\" y=\"40\" w=\"10\" h=\"10\" sx=\"-400\" shift_delay=\"50\" "
                          "shift_time=\"100\" shift_out=\"1\" shift_out_delay=\"300\" shift_out_time=\"50\"",
                          "type=\"7\" id=\"3\" x=\"5\" y=\"6\" w=\"7\" h=\"8\""});
    struct Case
    {
        float elapsed;
        int in_x;  // slide in only
        int out_x; // with the slide out
    };
    // Widget 1 starts at 500 - 400 = 100 and holds through the 50-unit delay. At 100, half of the
    // 100-unit shift is done, giving 100 + 200 = 300, and at 150 it is home at 500. Widget 2 also
    // slides out after 300 over 50 units: 325 gives 500 - 200 = 300 and 350 gives 100 again.
    const Case cases[] = {{0, 100, 100},   {50, 100, 100},  {100, 300, 300}, {150, 500, 500}, {200, 500, 500},
                          {300, 500, 500}, {325, 500, 300}, {350, 500, 100}, {400, 500, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        UpdateAt(0, c.elapsed, 1.0f);
        EXPECT_EQ(g.get_widget(1)->x, c.in_x);
        EXPECT_EQ(g.get_widget(2)->x, c.out_x);
        EXPECT_EQ(g.get_widget(1)->y, 40);
    }
    UpdateAt(0, 1.0f);
    EXPECT_EQ(g.get_widget(3)->GetBounds(), Kest::Rect(5, 6, 7, 8)) << "no settings: at rest from the first unit";
    // At 1 unit, widget 1 is still inside its delay, and that already counts as shifting.
    EXPECT_TRUE(g.is_group_shifting(0));
    UpdateAt(0, 150.0f);
    EXPECT_FALSE(g.is_group_shifting(0)) << "slid in; the slide out does not count";
}

TEST_F(GuiAnim, GrowInAndOutAndTheRestRectangleOwnersWrite)
{
    gui& g = LoadWidgets({"type=\"7\" id=\"1\" x=\"0\" y=\"0\" w=\"100\" h=\"50\" scale_in_w=\"40\" "
                          "scale_in_h=\"-20\" scale_in_delay=\"10\" scale_in_time=\"20\" scale_out=\"1\" "
                          "scale_out_delay=\"100\" scale_out_time=\"10\""});
    const struct
    {
        float elapsed;
        int w;
        int h;
    } cases[] = {{0, 140, 30}, {20, 120, 40}, {30, 100, 50}, {100, 100, 50}, {105, 120, 40}, {200, 140, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        UpdateAt(0, c.elapsed);
        EXPECT_EQ(g.get_widget(1)->width, c.w);
        EXPECT_EQ(g.get_widget(1)->height, c.h);
    }
    // The record's x and y are the rest position the animation works from. At 50 every effect is
    // at rest, so the bounds equal the record exactly.
    gui_widget* record = g.get_widget_info(1);
    record->x = 33;
    record->y = 44;
    UpdateAt(0, 50.0f);
    EXPECT_EQ(g.get_widget(1)->GetBounds(), Kest::Rect(33, 44, 100, 50)) << "applied on the next update";
}

TEST_F(GuiAnim, OpacityFromGroupFadeOwnFadesScaleAndPulse)
{
    gui& g = LoadWidgets({"type=\"7\" id=\"1\" fade_override=\"1\" fade_delay=\"20\" fade_time=\"40\"",
                          "type=\"7\" id=\"2\" no_fade=\"1\" sin_alpha=\"1\" sin_alpha_speed=\"1\"",
                          "type=\"7\" id=\"3\" fadeout=\"1\" fadeout_delay=\"10\" fadeout_time=\"20\"",
                          "type=\"7\" id=\"4\" sin_alpha=\"1\" sin_alpha_phase=\"1.5707963\"",
                          "type=\"7\" id=\"5\" sin_alpha=\"1\"", "type=\"7\" id=\"6\""});
    // Widgets 4 and 5 pulse with speed 0, so a nonzero tick count must not move them.
    mServices.ticks = 12345;
    UpdateAt(0, 0.0f, 1.0f);
    ASSERT_FLOAT_EQ(g.get_group_fade(0), 1.0f);
    const struct
    {
        float elapsed;
        float own;
        float fadeout;
        bool fadeout_active;
    } cases[] = {{0, 0.0f, 1.0f, false}, {10, 0.0f, 1.0f, false}, {20, 0.0f, 0.5f, true},
                 {40, 0.5f, 0.0f, true}, {60, 1.0f, 0.0f, true},  {90, 1.0f, 0.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        UpdateAt(0, c.elapsed);
        EXPECT_NEAR(g.get_widget(1)->opacity, c.own, 1e-6);
        EXPECT_FLOAT_EQ(g.get_widget(2)->opacity, 1.0f) << "no_fade wins over the pulse";
        EXPECT_NEAR(g.get_widget(3)->opacity, c.fadeout, 1e-6);
        EXPECT_EQ(g.get_widget_info(3)->fadeout_active, c.fadeout_active);
        EXPECT_NEAR(g.get_widget(4)->opacity, 1.0f, 1e-6);
        EXPECT_NEAR(g.get_widget(5)->opacity, 0.0f, 1e-6) << "phase 0, speed 0: sin 0";
    }

    // alpha_scale multiplies the widget's opacity: 0.25 with a group fade of 1.
    g.get_widget_info(6)->alpha_scale = 0.25f;
    UpdateAt(0, 100.0f);
    EXPECT_FLOAT_EQ(g.get_widget(6)->opacity, 0.25f);

    // Fading out, the own fade gives way to the group's.
    g.show_group(0, false);
    // The group fades out, and the expected 0.7 is 1 minus the 0.3 given here. Widget 6 shows that
    // alpha_scale multiplies the group fade as well.
    UpdateAt(0, 100.0f, 0.3f);
    EXPECT_NEAR(g.get_widget(1)->opacity, 0.7f, 1e-6);
    EXPECT_NEAR(g.get_widget(6)->opacity, 0.7f * 0.25f, 1e-6);
}

TEST_F(GuiAnim, OverbrightWaveAfterItsDelayOnEnabledWidgets)
{
    gui& g = LoadWidgets({"type=\"1\" id=\"1\" overbright=\"1\"", "type=\"1\" id=\"2\""},
                         "overbright_sin_alpha_speed=\"0.001\" overbright_max_alpha=\"0.4\" overbright_delay=\"0.5\"");
    EXPECT_TRUE(static_cast<Kest::ButtonWidget*>(g.get_widget(1))->overbright);
    mServices.ticks = 20000; // T = 2000: sin(2) > 0
    UpdateAt(0, 1.0f);
    EXPECT_FLOAT_EQ(g.get_widget(1)->overbright_amount, 0.0f) << "the delay 0.5 reads as 1: not past yet";
    UpdateAt(0, 1.5f);
    // The amount is the maximum alpha times the sine: 20000 ticks / 10 * 0.001 = 2, giving 0.4 *
    // sin 2.
    EXPECT_NEAR(g.get_widget(1)->overbright_amount, 0.4f * std::sin(2.0f), 1e-5);
    EXPECT_NEAR(g.get_widget(2)->overbright_amount, 0.4f * std::sin(2.0f), 1e-5) << "computed for every widget";
    // sin 4 is negative, and the amount is left negative rather than clamped.
    mServices.ticks = 40000; // sin(4) < 0 stays negative
    UpdateAt(0, 1.5f);
    EXPECT_LT(g.get_widget(1)->overbright_amount, 0.0f);
    g.set_widget_disabled(1, true);
    UpdateAt(0, 1.5f);
    EXPECT_FLOAT_EQ(g.get_widget(1)->overbright_amount, 0.0f);
}

// The animation writes every widget's values every cycle; a redraw is asked only where the picture changes:
// a pulse that moves, a glow that grows or fades (not the wave's dark half, nor on a widget without glow),
// never on a hidden widget, and not while the game screen is paused.
TEST_F(GuiAnim, OnlyAWidgetWhoseDrawnValuesChangeIsMarkedForRedraw)
{
    gui& g = LoadWidgets({"type=\"1\" id=\"1\" x=\"0\" w=\"10\" h=\"10\" overbright=\"1\"",
                          "type=\"1\" id=\"2\" x=\"20\" w=\"10\" h=\"10\"",
                          "type=\"7\" id=\"3\" x=\"40\" w=\"10\" h=\"10\" sin_alpha=\"1\" sin_alpha_speed=\"0.001\"",
                          "type=\"7\" id=\"4\" x=\"60\" w=\"10\" h=\"10\"",
                          "type=\"7\" id=\"5\" x=\"80\" w=\"10\" h=\"10\" sin_alpha=\"1\" sin_alpha_speed=\"0.001\""},
                         "overbright_sin_alpha_speed=\"0.001\" overbright_max_alpha=\"0.4\" overbright_delay=\"1\"");
    g.set_widget_visible(5, false);
    struct Case
    {
        const char* what;
        std::uint32_t from_ticks;
        std::uint32_t to_ticks;
        bool paused;
        std::string marked; // widgets 1..5: # marked, . not
    };
    // Ticks / 10 is the wave's time: sin(2) > 0 glows, sin(4) < 0 does not.
    const Case cases[] = {
        {"nothing moved", 20000, 20000, false, "....."},
        {"the glowing half of the wave", 20000, 21000, false, "#.#.."},
        {"the dark half of the wave", 40000, 41000, false, "..#.."},
        {"paused", 20000, 21000, true, "....."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case's baseline update runs unpaused, so only the second update sees the case's
        // pause setting.
        mGame.paused = false;
        mServices.ticks = c.from_ticks;
        UpdateAt(0, 100.0f, 1.0f);
        // Marks are cleared after the baseline, so only the second update's marks are compared.
        for (int id = 1; id <= 5; ++id)
            g.get_widget(id)->dirty = false;
        const float opacity = g.get_widget(3)->opacity;
        mGame.paused = c.paused;
        mServices.ticks = c.to_ticks;
        UpdateAt(0, 100.0f, 1.0f);
        std::string marked;
        for (int id = 1; id <= 5; ++id)
            marked += g.get_widget(id)->dirty ? '#' : '.';
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(g.get_widget(3)->opacity != opacity, c.from_ticks != c.to_ticks) << "the values move all the same";
    }
}

TEST_F(GuiAnim, ButtonRotatesAndGrowsWhileHoveredAndReturns)
{
    gui& g = LoadWidgets({"type=\"1\" id=\"1\" button_rotate=\"1\" button_rotate_angle=\"15\" "
                          "button_rotate_speed=\"1\" button_scale=\"1\" button_scale_final=\"1.5\" "
                          "button_scale_speed=\"0.1\"",
                          "type=\"1\" id=\"2\" button_rotate=\"1\" button_rotate_angle=\"-10\" "
                          "button_rotate_speed=\"4\""});
    auto* a = static_cast<Kest::ButtonWidget*>(g.get_widget(1));
    auto* b = static_cast<Kest::ButtonWidget*>(g.get_widget(2));
    a->is_over = true;
    b->is_down = true;
    // Widget a turns 1 degree per update and reaches 15 in 15 updates; its scale reaches 1.5 after
    // 5 steps of 0.1. Widget b, pressed rather than hovered, turns 4 per update and stops at -10
    // after three updates.
    for (int i = 0; i < 15; ++i)
        g.UpdateF(1.0f);
    EXPECT_FLOAT_EQ(a->rotation, 15.0f);
    EXPECT_FLOAT_EQ(b->rotation, -10.0f);
    EXPECT_NEAR(a->scale, 1.5f, 1e-6);
    g.UpdateF(1.0f);
    EXPECT_FLOAT_EQ(a->rotation, 15.0f) << "held at its angle";

    a->is_over = false;
    b->is_down = false;
    // Returning also runs at 1 degree per update: 14 updates leave 15 - 14 = 1, and the fifteenth
    // reaches 0.
    for (int i = 0; i < 14; ++i)
        g.UpdateF(1.0f);
    EXPECT_FLOAT_EQ(a->rotation, 1.0f);
    g.UpdateF(1.0f);
    EXPECT_FLOAT_EQ(a->rotation, 0.0f) << "fifteen cycles back";
    EXPECT_FLOAT_EQ(b->rotation, 0.0f);
    EXPECT_FLOAT_EQ(a->scale, 1.0f);
}

TEST_F(GuiAnim, ListScrollBarFollowsTheGroupFade)
{
    MakeResources();
    gui& g = LoadWidgets({"type=\"5\" id=\"500\" w=\"100\" h=\"80\" sb_width=\"12\" no_fade=\"1\" "
                          "fnt=\"fonts/none.txt\""},
                         "group_fade_speed=\"0.25\"");
    // One update at fade speed 0.25 brings the group fade to 0.25. The list keeps opacity 1
    // through no_fade, while its scroll bar and arrows take the group's 0.25.
    g.UpdateF(1.0f);
    const gui_widget* record = g.get_widget_info(500);
    EXPECT_FLOAT_EQ(g.get_widget(500)->opacity, 1.0f);
    EXPECT_FLOAT_EQ(record->scroll_bar->opacity, 0.25f);
    ASSERT_NE(record->scroll_bar->up_button, nullptr);
    ASSERT_NE(record->scroll_bar->down_button, nullptr);
    EXPECT_FLOAT_EQ(record->scroll_bar->up_button->opacity, 0.25f);
    EXPECT_FLOAT_EQ(record->scroll_bar->down_button->opacity, 0.25f);
}

TEST_F(GuiAnim, LabelPictureAnimation)
{
    MakeResources();
    gui& g = LoadWidgets({"type=\"7\" id=\"1\" img_0=\"gui/panel.png\" m_fade_anim=\"1\"",
                          "type=\"7\" id=\"25006\" img_0=\"gui/panel.png\"", "type=\"7\" id=\"3\""});
    auto* animated = static_cast<Kest::LabelWidget*>(g.get_widget(1));
    auto* arrow = static_cast<Kest::LabelWidget*>(g.get_widget(25006));
    auto* bare = static_cast<Kest::LabelWidget*>(g.get_widget(3));
    animated->image_x = 77;
    arrow->image_x = 77;
    bare->image_cel = 5;
    bare->image_x = 77;
    // Only a label with a picture and m_fade_anim gets crossfade and its image_x reset. Id 25006
    // keeps what was written, and the label without a picture is not touched.
    g.UpdateF(1.0f);
    EXPECT_TRUE(animated->crossfade);
    EXPECT_EQ(animated->image_x, 0) << "the player's scroll (none here)";
    EXPECT_EQ(arrow->image_x, 77) << "the tutorial arrows keep what the play field wrote";
    EXPECT_FALSE(arrow->crossfade);
    EXPECT_EQ(bare->image_cel, 5) << "no picture, no player: untouched";
    EXPECT_EQ(bare->image_x, 77);
}

// Offsets and sizes far outside the int range, as a damaged file can give them, hold at its limits.
TEST_F(GuiAnim, HugeOffsetsHoldAtTheIntLimits)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    gui& g =
        LoadWidgets({"type=\"7\" id=\"1\" x=\"5\" y=\"6\" w=\"7\" h=\"8\" sx=\"1e30\" sy=\"-1e30\" shift_time=\"100\" "
                     "scale_in_w=\"3e9\" scale_in_time=\"100\""});
    // An offset of 1e30 clamps x to the int maximum and -1e30 clamps y to the minimum. 7 + 3e9
    // exceeds the int maximum, so the width holds there too.
    UpdateAt(0, 0.0f);
    EXPECT_EQ(g.get_widget(1)->x, most);
    EXPECT_EQ(g.get_widget(1)->y, least);
    EXPECT_EQ(g.get_widget(1)->width, most);
    UpdateAt(0, 200.0f);
    // At 200 both effects are past their 100-unit time, so the rest rectangle is back exactly.
    EXPECT_EQ(g.get_widget(1)->GetBounds(), Kest::Rect(5, 6, 7, 8));
}
