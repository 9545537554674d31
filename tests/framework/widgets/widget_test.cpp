// The widget base: colour table, click decoding, digit counts and digit strips, the layout bits and the
// redraw of a moved widget or a changed drawn value.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Rect;
using Kest::Widget;

// A fresh widget is shown, visible to the mouse and clipping. It is not disabled, focused,
// pressed, hovered or hit-excluded, and has opacity 0.5, no colours and no manager.
TEST(Widget, StartsVisibleAtHalfOpacityWithAnEmptyColourTable)
{
    const Widget widget;
    EXPECT_TRUE(widget.visible && widget.mouse_visible && widget.clips);
    EXPECT_FALSE(widget.disabled || widget.has_focus || widget.is_down || widget.is_over || widget.hit_excluded);
    EXPECT_FLOAT_EQ(widget.opacity, 0.5f);
    EXPECT_TRUE(widget.colors.empty());
    EXPECT_EQ(widget.manager, nullptr);
}

// Setting index 3 on an empty table pads indices 0 to 2 with opaque black. Reads past either end
// give opaque black, while GetColorOr gives its fallback instead.
TEST(Widget, ColourTableGrowsWithOpaqueBlackAndAnswersPastItsEnd)
{
    Widget widget;
    const Color red(255, 0, 0, 128);
    widget.SetColorAt(3, red);
    ASSERT_EQ(widget.colors.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(widget.colors[static_cast<std::size_t>(i)], Color(0, 0, 0, 255));
    EXPECT_EQ(widget.GetColorAt(3), red);
    EXPECT_EQ(widget.GetColorAt(4), Color(0, 0, 0, 255));
    EXPECT_EQ(widget.GetColorAt(-1), Color(0, 0, 0, 255));
    EXPECT_EQ(widget.GetColorOr(9, red), red);

    const int rgb[][3] = {{1, 2, 3}, {4, 5, 6}};
    // Replaces the whole table, adding alpha 255 to each RGB triple.
    widget.SetColorsRGB(rgb, 2);
    EXPECT_EQ(widget.colors, (std::vector<Color>{Color(1, 2, 3, 255), Color(4, 5, 6, 255)}));
    const int rgba[][4] = {{9, 8, 7, 6}};
    // The RGBA form keeps the given alpha and shrinks the table to one entry.
    widget.SetColorsRGBA(rgba, 1);
    EXPECT_EQ(widget.colors, (std::vector<Color>{Color(9, 8, 7, 6)}));
}

// Records what the default decoding hands on.
class ClickLog : public Widget
{
public:
    // Logs the decoded position, button and click count.
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override
    {
        log.push_back("down " + std::to_string(mx) + "," + std::to_string(my) + " b" + std::to_string(button) + " x" +
                      std::to_string(clicks));
    }
    void OnMouseButtonUp(int, int, int button, int clicks) override
    {
        log.push_back("up b" + std::to_string(button) + " x" + std::to_string(clicks));
    }
    // Logs the release position, which is handed on before the button-up call.
    void OnMouseUpAt(int mx, int my) override { log.push_back("at " + std::to_string(mx) + "," + std::to_string(my)); }
    std::vector<std::string> log;
};

TEST(Widget, ClickCodesDecodeIntoButtonAndClickCount)
{
    struct Case
    {
        int code;
        const char* decoded;
    };
    // Positive codes are button 0 with that many clicks, and negative ones are button 1 with the
    // magnitude. Code 3 is button 2 with one click, and 0 gives button 0 with no clicks.
    const Case cases[] = {{1, "b0 x1"}, {2, "b0 x2"}, {-1, "b1 x1"}, {-2, "b1 x2"}, {3, "b2 x1"}, {0, "b0 x0"}};
    for (const Case& test : cases)
    {
        ClickLog widget;
        widget.OnMouseDown(4, 5, test.code);
        widget.OnMouseUp(6, 7, test.code);
        // On release, OnMouseUp hands on the position first and then the decoded button.
        EXPECT_EQ(widget.log, (std::vector<std::string>{std::string("down 4,5 ") + test.decoded, "at 6,7",
                                                        std::string("up ") + test.decoded}))
            << test.code;
    }
}

// Zero counts as one digit. INT_MAX - 1 and INT_MAX sit where the next power of ten no longer fits
// in int, and -5 gives 1.
TEST(Widget, CountsDecimalDigitsUpToIntMax)
{
    struct Case
    {
        int n;
        int digits;
    };
    const Case cases[] = {
        {0, 1},         {9, 1},           {10, 2},          {99, 2},           {100, 3},      {999999, 6}, {1000000, 7},
        {999999999, 9}, {1000000000, 10}, {1999999999, 10}, {INT_MAX - 1, 10}, {INT_MAX, 10}, {-5, 1}};
    const Widget widget;
    for (const Case& test : cases)
        EXPECT_EQ(widget.CountDecimalDigits(test.n), test.digits) << test.n;
}

// A strip of ten 10-pixel cells, each filled with its digit's own shade (20 apart, so blending's rounding
// cannot blur them), drawn into a one-row image.
std::string DrawDigits(int n, int spacing)
{
    Kest::MemoryImage strip(nullptr);
    strip.Create(100, 1);
    for (int px = 0; px < 100; ++px)
        strip.GetBits()[px] = 0xFF000000u | static_cast<std::uint32_t>((px / 10 + 1) * 20);
    Kest::MemoryImage target(nullptr);
    target.Create(60, 1);
    Kest::Graphics g(&target);
    Widget widget;
    // Draws n with its left edge at x 3, y 0, taking each digit's cell from the strip and putting
    // spacing pixels between cells.
    widget.DrawNumberFromDigitStrip(&g, n, 3, 0, &strip, spacing);
    std::string row;
    for (int px = 0; px < 60; ++px)
    {
        const std::uint32_t pixel = target.GetBits()[px];
        // Pixels with alpha 0 show as '.'. Others round the blue channel to the nearest cell
        // shade, so 118 gives (118 + 10) / 20 - 1 = 5.
        row += (pixel >> 24) == 0 ? '.' : static_cast<char>('0' + ((pixel & 0xFF) + 10) / 20 - 1);
    }
    return row;
}

TEST(Widget, DigitStripShowsOneCellPerDigit)
{
    // For 105 with spacing 2, '1' fills x 3 to 12, then comes a 2-pixel gap, '0' at 15 to 24,
    // another gap and '5' at 27 to 36. Zero draws one cell, and spacing 0 puts cells edge to edge.
    EXPECT_EQ(DrawDigits(105, 2), "...1111111111..0000000000..5555555555.......................");
    EXPECT_EQ(DrawDigits(0, 2), "...0000000000...............................................");
    EXPECT_EQ(DrawDigits(42, 0), "...44444444442222222222.....................................");
}

// Layout: each bit alone against a reference sibling at (100, 50, 40, 20), with this widget at
// (10, 20, 30, 8) and dx 1, dy 2, dw 3, dh 4.
TEST(Widget, LayoutBitsPlaceAgainstTheReference)
{
    struct Case
    {
        int flags;
        Rect expected;
    };
    // Worked values: SameWidth gives 40 + 3 = 43, and Above puts y at 50 - 8 + 2 = 44. SameRight
    // puts x at 140 - 30 + 1 = 111, GrowToRight makes the width 140 - 10 + 3 = 133, and CenterX
    // puts x at 100 + (40 - 30) / 2 + 1 = 106. Bits 4, 8 and 4194304 change nothing.
    const Case cases[] = {
        {0, {10, 20, 30, 8}},
        {Widget::kLayoutSameWidth, {10, 20, 43, 8}},
        {Widget::kLayoutSameHeight, {10, 20, 30, 24}},
        {4, {10, 20, 30, 8}},
        {8, {10, 20, 30, 8}},
        {Widget::kLayoutSetLeft, {1, 20, 30, 8}},
        {Widget::kLayoutSetTop, {10, 2, 30, 8}},
        {Widget::kLayoutSetWidth, {10, 20, 3, 8}},
        {Widget::kLayoutSetHeight, {10, 20, 30, 4}},
        {Widget::kLayoutAbove, {10, 44, 30, 8}},
        {Widget::kLayoutBelow, {10, 72, 30, 8}},
        {Widget::kLayoutRight, {141, 20, 30, 8}},
        {Widget::kLayoutLeft, {71, 20, 30, 8}},
        {Widget::kLayoutSameLeft, {101, 20, 30, 8}},
        {Widget::kLayoutSameRight, {111, 20, 30, 8}},
        {Widget::kLayoutSameTop, {10, 52, 30, 8}},
        {Widget::kLayoutSameBottom, {10, 64, 30, 8}},
        {Widget::kLayoutGrowToRight, {10, 20, 133, 8}},
        {Widget::kLayoutGrowToLeft, {10, 20, 93, 8}},
        {Widget::kLayoutGrowToTop, {10, 20, 30, 34}},
        {Widget::kLayoutGrowToBottom, {10, 20, 30, 54}},
        {Widget::kLayoutCenterX, {106, 20, 30, 8}},
        {Widget::kLayoutCenterY, {10, 58, 30, 8}},
        {4194304, {10, 20, 30, 8}},
        // Later bits see the earlier ones: the width first, then the right edges aligned.
        {Widget::kLayoutSetWidth | Widget::kLayoutSameRight, {138, 20, 3, 8}},
        // Centred with the reference's size; a negative half difference truncates toward zero.
        {Widget::kLayoutSameWidth | Widget::kLayoutSameHeight | Widget::kLayoutCenterX | Widget::kLayoutCenterY,
         {100, 50, 43, 24}},
        // Odd differences truncate toward zero.
        {Widget::kLayoutSetWidth | Widget::kLayoutCenterX, {119, 20, 3, 8}},
    };
    Kest::WidgetContainer parent;
    Widget reference;
    Widget widget;
    parent.AddChild(&reference);
    parent.AddChild(&widget);
    reference.SetBounds(100, 50, 40, 20);
    for (const Case& test : cases)
    {
        // Each case starts from the same bounds, since Layout changes them.
        widget.SetBounds(10, 20, 30, 8);
        widget.Layout(test.flags, &reference, 1, 2, 3, 4);
        EXPECT_EQ(widget.GetBounds(), test.expected) << "flags " << test.flags;
    }

    // The parent as reference starts at 0, 0 in the widget's coordinates.
    parent.width = 200;
    parent.height = 100;
    parent.x = 500;
    widget.SetBounds(10, 20, 30, 8);
    // SameRight gives x = 200 - 30 = 170 and SameBottom gives y = 100 - 8 = 92; the parent's x of
    // 500 plays no part.
    widget.Layout(Widget::kLayoutSameRight | Widget::kLayoutSameBottom, &parent, 0, 0, 0, 0);
    EXPECT_EQ(widget.GetBounds(), Rect(170, 92, 30, 8));
}

// Tab (key 9) moves focus along tab_next and clears has_focus on the old widget.
TEST(Widget, TabMovesTheFocusAlongTheChain)
{
    Kest::WidgetManager manager(nullptr);
    Widget first;
    Widget second;
    manager.AddChild(&first);
    manager.AddChild(&second);
    first.tab_next = &second;
    second.tab_prev = &first;
    manager.SetFocus(&first);
    manager.HandleKeyDown(9);
    EXPECT_EQ(manager.focus_widget, &second);
    EXPECT_TRUE(second.has_focus);
    EXPECT_FALSE(first.has_focus);
    manager.HandleKeyDown(9); // no tab_next: stays
    EXPECT_EQ(manager.focus_widget, &second);
    // Key 16 is never released, so the next Tab goes back along tab_prev.
    manager.HandleKeyDown(16);
    manager.HandleKeyDown(9);
    EXPECT_EQ(manager.focus_widget, &first) << "Shift+Tab";
}

// An animation stores its values every cycle: only a value that differs on a shown widget asks for a redraw.
TEST(Widget, SetDrawnMarksAShownWidgetOnlyForADifferentValue)
{
    struct Case
    {
        const char* what;
        bool shown;
        float value;
        bool marked;
    };
    const Case cases[] = {
        {"the same value", true, 0.5f, false},
        {"another value", true, 0.75f, true},
        {"another value while hidden", false, 0.75f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Kest::Widget widget;
        widget.visible = c.shown;
        // The target is the widget's own opacity of 0.5. SetDrawn stores the value in every case,
        // but marks only a shown widget whose value changed.
        widget.SetDrawn(widget.opacity, c.value);
        EXPECT_EQ(widget.opacity, c.value);
        EXPECT_EQ(widget.dirty, c.marked);
    }
}

// The base edit listener allows any key, character and text.
TEST(WidgetListeners, BasesAcceptEverything)
{
    Kest::EditListener edit;
    EXPECT_TRUE(edit.AllowEditKey(1, 65) && edit.AllowEditChar(1, 'a') && edit.AllowEditText(1, "x"));
}

} // namespace
