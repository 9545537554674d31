// Push buttons under scripted mouse input (the opacity gate, clicks, double clicks, holds, the hover
// fade), their drawn looks on a memory image, and the scroll buttons' arrows.

#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace WidgetTest
{
namespace
{

using Strings = std::vector<std::string>;

// The fixture holds one button with id 7 at 100,100, sized 80 x 30, attached to the manager.
// Recorder logs each callback as a string such as "down 7 1", and Take returns the calls logged
// since the last Take.
class ButtonInputTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        button = std::make_unique<Kest::ButtonWidget>(7, &recorder);
        button->SetBounds(100, 100, 80, 30);
        // The widget default of 0.5 is below the input gate, so without this line the button would
        // receive no mouse input.
        button->opacity = 1.0f;
        manager->AddChild(button.get());
        // Discards anything logged while the button was added, so each test compares only its own
        // calls.
        recorder.Take();
    }
    void TearDown() override
    {
        // Detaches the button before the fixture's unique_ptr destroys it, so the manager keeps no
        // pointer to a dead child.
        manager->RemoveChild(button.get());
        InputTest::TearDown();
    }

    Recorder recorder;
    std::unique_ptr<Kest::ButtonWidget> button;
};

// The gate lies between 0.74 and 0.75. Below it the button gets nothing at all, not even enter or
// leave; at or above it, it gets the whole sequence. Move positions are local to the button:
// 110,105 is reported as "move 7 10 5".
TEST_F(ButtonInputTest, MouseReachesOnlyANearlyOpaqueButton)
{
    struct Case
    {
        float opacity;
        Strings calls;
    };
    // The last number of "down" is the click count; it becomes 2 when Press is given a count of 2,
    // as in the double-click case below.
    const Strings all = {"enter 7", "move 7 10 5", "down 7 1", "clicked 7", "move 7 12 5", "leave 7"};
    const Case cases[] = {
        {0.5f, {}}, // the widget default
        {0.74f, {}},
        {0.75f, all},
        {1.0f, all},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opacity);
        button->opacity = c.opacity;
        // Each case ends with the pointer out at 10,10, so the next case starts with a fresh
        // enter.
        MoveTo(110, 105);
        Press(110, 105);
        Release(110, 105);
        MoveTo(112, 105);
        MoveTo(10, 10);
        EXPECT_EQ(recorder.Take(), c.calls);
    }
}

// The opacity gate stops new input from arriving but does not stop a press already in progress.
// After a press at full opacity, lowering the opacity to 0.2 still gives one held per update.
TEST_F(ButtonInputTest, HeldIsReportedEvenWhenFaded)
{
    MoveTo(110, 105);
    Press(110, 105);
    button->opacity = 0.2f;
    // Drops the enter, move and down calls, so only the held calls are compared.
    recorder.Take();
    Updates(2);
    EXPECT_EQ(recorder.Take(), (Strings{"held 7", "held 7"}));
}

TEST_F(ButtonInputTest, ClickHoldAndDoubleClickSequences)
{
    struct Step
    {
        char what; // m move, p press, d double-click press, r release, u one update
        int x, y;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Strings calls;
    };
    // The cases pin these rules. Held is reported once per update, and only while the pointer is
    // over the pressed button. A release off the button gives no click. Moving back over the
    // button resumes held, and a release there clicks. A second press with a count of 2 logs "down
    // 7 2" and then clicks again.
    const Case cases[] = {
        {"click",
         {{'m', 110, 105}, {'p', 110, 105}, {'r', 110, 105}},
         {"enter 7", "move 7 10 5", "down 7 1", "clicked 7"}},
        {"held for three updates, then released over it",
         {{'m', 110, 105}, {'p', 110, 105}, {'u', 0, 0}, {'u', 0, 0}, {'u', 0, 0}, {'r', 110, 105}},
         {"enter 7", "move 7 10 5", "down 7 1", "held 7", "held 7", "held 7", "clicked 7"}},
        {"dragged off: no hold, no click",
         {{'m', 110, 105}, {'p', 110, 105}, {'u', 0, 0}, {'m', 10, 10}, {'u', 0, 0}, {'r', 10, 10}},
         {"enter 7", "move 7 10 5", "down 7 1", "held 7", "leave 7"}},
        {"dragged off and back: held again, then a click",
         {{'m', 110, 105}, {'p', 110, 105}, {'m', 10, 10}, {'m', 111, 106}, {'u', 0, 0}, {'r', 111, 106}},
         {"enter 7", "move 7 10 5", "down 7 1", "leave 7", "enter 7", "held 7", "clicked 7"}},
        {"double click",
         {{'m', 110, 105}, {'p', 110, 105}, {'r', 110, 105}, {'d', 110, 105}, {'r', 110, 105}},
         {"enter 7", "move 7 10 5", "down 7 1", "clicked 7", "down 7 2", "clicked 7"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const Step& s : c.steps)
        {
            // The letter picks the input, and any letter not listed, here 'u', runs one update.
            switch (s.what)
            {
            case 'm':
                MoveTo(s.x, s.y);
                break;
            case 'p':
                Press(s.x, s.y);
                break;
            case 'd':
                Press(s.x, s.y, 2);
                break;
            case 'r':
                Release(s.x, s.y);
                break;
            default:
                Updates(1);
                break;
            }
        }
        EXPECT_EQ(recorder.Take(), c.calls);
        // Moving out and discarding the leave resets the hover, so every case starts from "enter
        // 7".
        MoveTo(10, 10);
        recorder.Take();
    }
}

// Releasing while the application is inactive records the down but no click.
TEST_F(ButtonInputTest, ReleaseWhileTheApplicationIsInactiveIsNoClick)
{
    MoveTo(110, 105);
    Press(110, 105);
    manager->app_active = false;
    Release(110, 105);
    manager->app_active = true;
    EXPECT_EQ(recorder.Take(), (Strings{"enter 7", "move 7 10 5", "down 7 1"}));
}

// Entering leaves over_alpha as it is. Each update while hovered adds the fade-in speed, capped at
// 1.0, and each update after leaving subtracts the fade-out speed, floored at 0. In the first case
// the steps are 0.25, 0.5, 0.75, 1.0 and 1.0, then 0.5 and 0 after leaving.
TEST_F(ButtonInputTest, HoverFadesInAndOutAtItsSpeeds)
{
    struct Case
    {
        double in, out;
        double afterEnter;
        std::vector<double> resting; // over_alpha after each update while hovered
        double afterLeave;
        std::vector<double> leaving; // after each update once the pointer has left
    };
    // In the third case the steps 0.3, 0.6 and 0.9 reach 1.0 rather than 1.2 because of the cap.
    // In the last case the fade-in speed is 0, so leaving first sets over_alpha to 1.0 and then
    // fades it by 0.4 per update to 0.6, 0.2 and 0.
    const Case cases[] = {
        {0.25, 0.5, 0.0, {0.25, 0.5, 0.75, 1.0, 1.0}, 1.0, {0.5, 0.0, 0.0}},
        // No fade-in speed: the hovered face never fades in; no fade-out speed: it drops at once.
        {0.0, 0.0, 0.0, {0.0, 0.0}, 0.0, {0.0}},
        {0.3, 0.0, 0.0, {0.3, 0.6, 0.9, 1.0}, 0.0, {0.0}},
        // Leaving an unfaded button with a fade-out speed starts the fade-out from full.
        {0.0, 0.4, 0.0, {0.0}, 1.0, {0.6, 0.2, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);
        // Each case starts from zero so that its traced values do not depend on the case before
        // it.
        button->over_alpha = 0.0;
        button->over_alpha_fade_in_speed = c.in;
        button->over_alpha_fade_out_speed = c.out;
        MoveTo(110, 105);
        EXPECT_DOUBLE_EQ(button->over_alpha, c.afterEnter);
        for (double expected : c.resting)
        {
            Updates(1);
            // A tolerance is used because repeatedly adding 0.3 is not exact in binary floating
            // point.
            EXPECT_NEAR(button->over_alpha, expected, 1e-9);
        }
        MoveTo(10, 10);
        EXPECT_DOUBLE_EQ(button->over_alpha, c.afterLeave);
        for (double expected : c.leaving)
        {
            Updates(1);
            EXPECT_NEAR(button->over_alpha, expected, 1e-9);
        }
    }
}

// --- Drawn looks -----------------------------------------------------------------------------------------

constexpr std::uint32_t kFill = 0x102030;

// A button of 100 x 30 drawn alone onto a canvas of its size.
struct DrawnButton
{
    DrawnButton() : button(1, &recorder)
    {
        button.SetBounds(0, 0, 100, 30);
        button.opacity = 1.0f;
    }
    Canvas& Draw()
    {
        button.Draw(canvas.graphics.get());
        return canvas;
    }
    Recorder recorder;
    Kest::ButtonWidget button;
    // The canvas starts filled with opaque kFill, so any pixel the button leaves alone reads back
    // as kFill in the RGB probes, which drop the alpha byte.
    Canvas canvas{100, 30, 0xFF000000u | kFill};
};

// The idle look has a white outer and 0xD4D4D4 inner top-left edge, and a black outer and 0x848484
// inner bottom-right edge. The pressed look swaps light and dark. It needs both is_down and
// is_over, and inverted shows whichever look would otherwise not show.
TEST(ButtonLook, FramedBoxBevelsOutIdleAndInPressed)
{
    struct Case
    {
        const char* name;
        bool down, over, inverted;
        std::uint32_t topLeft, inner, bottomRight, innerBottomRight, middle;
    };
    const Case cases[] = {
        {"idle", false, false, false, 0xFFFFFF, 0xD4D4D4, 0x000000, 0x848484, 0xD4D4D4},
        {"pressed and hovered", true, true, false, 0x000000, 0x848484, 0xFFFFFF, 0xD4D4D4, 0xD4D4D4},
        {"pressed but pointer off: idle look", true, false, false, 0xFFFFFF, 0xD4D4D4, 0x000000, 0x848484, 0xD4D4D4},
        {"inverted idle: pressed look", false, false, true, 0x000000, 0x848484, 0xFFFFFF, 0xD4D4D4, 0xD4D4D4},
        {"inverted pressed: idle look", true, true, true, 0xFFFFFF, 0xD4D4D4, 0x000000, 0x848484, 0xD4D4D4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawnButton drawn;
        drawn.button.is_down = c.down;
        drawn.button.is_over = c.over;
        drawn.button.inverted = c.inverted;
        Canvas& canvas = drawn.Draw();
        EXPECT_EQ(canvas.RGB(0, 0), c.topLeft);
        EXPECT_EQ(canvas.RGB(1, 1), c.inner);
        EXPECT_EQ(canvas.RGB(99, 29), c.bottomRight);
        EXPECT_EQ(canvas.RGB(98, 28), c.innerBottomRight);
        EXPECT_EQ(canvas.RGB(50, 15), c.middle) << "an empty label draws nothing";
    }
}

// With no_frame, only the label is drawn. More than 10 pixels that differ from kFill show that the
// label is drawn, while the corners and a pixel near the left edge must keep kFill.
TEST(ButtonLook, NoFrameDrawsOnlyTheLabel)
{
    DrawnButton drawn;
    drawn.button.no_frame = true;
    drawn.button.label = "Go";
    drawn.button.SetFont(Kest::SysFont::FromFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10).get());
    Canvas& canvas = drawn.Draw();
    int ink = 0;
    for (int py = 0; py < 30; ++py)
    {
        for (int px = 0; px < 100; ++px)
            ink += canvas.RGB(px, py) != kFill ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << "the label is drawn";
    EXPECT_EQ(canvas.RGB(0, 0), kFill) << "no bevel";
    EXPECT_EQ(canvas.RGB(99, 29), kFill);
    EXPECT_EQ(canvas.RGB(5, 15), kFill) << "no background";
}

// Justify 1 on a single line aligns right: the ink must end in columns 96 to 99 and begin past the
// middle of the 100-pixel width.
TEST(ButtonLook, RightJustifiedSingleLineEndsAtTheRightEdge)
{
    DrawnButton drawn;
    drawn.button.no_frame = true;
    drawn.button.label = "MMM";
    drawn.button.label_single_line = true;
    drawn.button.label_justify = 1;
    drawn.button.SetFont(Kest::SysFont::FromFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10).get());
    Canvas& canvas = drawn.Draw();
    int rightmost = -1;
    int leftmost = 100;
    for (int py = 0; py < 30; ++py)
    {
        for (int px = 0; px < 100; ++px)
        {
            if (canvas.RGB(px, py) != kFill)
            {
                rightmost = std::max(rightmost, px);
                leftmost = std::min(leftmost, px);
            }
        }
    }
    EXPECT_GE(rightmost, 96);
    EXPECT_LE(rightmost, 99);
    EXPECT_GT(leftmost, 50);
}

// A face image of one colour.
std::unique_ptr<Kest::MemoryImage> Face(std::uint32_t argb)
{
    // Only the image is returned; the canvas and its graphics are destroyed when the function
    // returns.
    Canvas canvas(100, 30, argb);
    return std::move(canvas.image);
}

// Within a step of rounding of the smooth stretch, per channel.
bool Near(std::uint32_t rgb, std::uint32_t expected)
{
    // Compares the blue, green and red bytes (shifts 0, 8 and 16), ignores alpha and allows 2 per
    // channel, so 0xFD0201 counts as near 0xFF0000.
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int a = static_cast<int>((rgb >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > 2)
            return false;
    }
    return true;
}

// Memory images stretch faces without tinting, so these probes pin which face and layer is drawn; the
// tint strengths are the context's business.
TEST(ButtonLook, ImageFacesFollowTheStateAndTheLayers)
{
    // Each face has its own colour, so the middle pixel shows which face was drawn last.
    auto normal = Face(0xFFFF0000u);
    auto over = Face(0xFF00FF00u);
    auto down = Face(0xFF0000FFu);
    auto disabledFace = Face(0xFF808080u);
    auto flash = Face(0xFFFFFFFFu);
    struct Case
    {
        const char* name;
        bool down, over, disabled, inverted;
        double overAlpha;
        float flashAlpha;
        std::uint32_t middle;
    };
    // A pressed button with the pointer off shows the hovered face, not the normal face. An
    // over_alpha of 1.0 alone shows the hovered face in full. Inverted swaps the idle and pressed
    // faces. A full flash covers everything, while a flash_alpha of 0.00005 draws nothing and
    // leaves the normal red face.
    const Case cases[] = {
        {"idle", false, false, false, false, 0.0, 0.0f, 0xFF0000},
        {"hovered", false, true, false, false, 0.0, 0.0f, 0x00FF00},
        {"pressed", true, true, false, false, 0.0, 0.0f, 0x0000FF},
        {"pressed, pointer off", true, false, false, false, 0.0, 0.0f, 0x00FF00},
        {"disabled", false, false, true, false, 0.0, 0.0f, 0x808080},
        {"faded in", false, false, false, false, 1.0, 0.0f, 0x00FF00},
        {"inverted idle shows pressed", false, false, false, true, 0.0, 0.0f, 0x0000FF},
        {"inverted pressed shows the hovered face", true, true, false, true, 0.0, 0.0f, 0x00FF00},
        {"flash on top", false, false, false, false, 0.0, 1.0f, 0xFFFFFF},
        {"flash too weak to draw", false, false, false, false, 0.0, 0.00005f, 0xFF0000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawnButton drawn;
        drawn.button.button_image = normal.get();
        drawn.button.over_image = over.get();
        drawn.button.down_image = down.get();
        drawn.button.disabled_image = disabledFace.get();
        drawn.button.flash_image = flash.get();
        drawn.button.is_down = c.down;
        drawn.button.is_over = c.over;
        drawn.button.disabled = c.disabled;
        drawn.button.inverted = c.inverted;
        drawn.button.over_alpha = c.overAlpha;
        drawn.button.flash_alpha = c.flashAlpha;
        const std::uint32_t middle = drawn.Draw().RGB(50, 15);
        EXPECT_TRUE(Near(middle, c.middle)) << std::hex << middle;
    }
}

// normal_rect and over_rect pick the left and right halves of one 200 x 30 image, and the state
// decides which half is stretched over the button.
TEST(ButtonLook, SourceRectanglesCutTheFacesFromOneImage)
{
    // One strip: red normal face on the left, green hovered face on the right, 100 x 30 each.
    Canvas strip(200, 30, 0xFFFF0000u);
    for (int py = 0; py < 30; ++py)
        std::fill_n(strip.image->GetBits() + py * 200 + 100, 100, 0xFF00FF00u);
    strip.image->OnPixelsChanged();
    DrawnButton drawn;
    drawn.button.button_image = strip.image.get();
    drawn.button.normal_rect = Kest::Rect(0, 0, 100, 30);
    drawn.button.over_rect = Kest::Rect(100, 0, 100, 30);
    EXPECT_TRUE(Near(drawn.Draw().RGB(50, 15), 0xFF0000));
    drawn.button.is_over = true;
    EXPECT_TRUE(Near(drawn.Draw().RGB(50, 15), 0x00FF00));
}

// Unrotated, the button draws straight onto the target and leaves the off-screen image black. At
// 180 degrees it draws the plain box off-screen, with a white top-left and a 0xD4D4D4 face, and
// the turned result on the target puts the 0x848484 inner bottom-right edge at 1,1.
TEST(ButtonLook, RotatedButtonDrawsThroughItsTransformImage)
{
    Canvas offscreen(100, 30, 0x00000000u);
    DrawnButton drawn;
    drawn.button.transform_image = offscreen.image.get();
    drawn.button.transform_graphics = offscreen.graphics.get();

    // Neither rotated nor scaled: straight onto the screen, the off-screen image untouched.
    Canvas& straight = drawn.Draw();
    EXPECT_EQ(straight.RGB(0, 0), 0xFFFFFFu) << "light edge at the top left";
    EXPECT_EQ(offscreen.RGB(50, 15), 0x000000u);

    // Half a turn: the box is drawn off-screen, and its dark bottom-right corner lands at the top left.
    drawn.button.rotation = 180.0f;
    // A fresh canvas keeps the pixels from the unrotated draw from showing through the turned one.
    Canvas turned(100, 30, 0xFF000000u | kFill);
    drawn.button.Draw(turned.graphics.get());
    EXPECT_EQ(offscreen.RGB(50, 15), 0xD4D4D4u);
    EXPECT_EQ(offscreen.RGB(0, 0), 0xFFFFFFu);
    EXPECT_TRUE(Near(turned.RGB(50, 15), 0xD4D4D4));
    EXPECT_TRUE(Near(turned.RGB(1, 1), 0x848484)) << std::hex << turned.RGB(1, 1);
}

// With no component image, the dialog button draws the same bevelled box as a plain button. With a
// 9 x 9 component image, the frame is stretched around the centre, so 50,15 is blue and 1,1 is
// red. Pressed and hovered, the face is offset enough to leave 0,0 at 0x102030 while 1,1 stays
// red.
TEST(DialogButtonLook, BoxLookInTheDialogColoursOrANineSlice)
{
    Recorder recorder;
    Kest::DialogButton box(nullptr, 1000, &recorder);
    box.opacity = 1.0f;
    box.SetBounds(0, 0, 100, 30);
    EXPECT_TRUE(box.wants_hand_cursor);
    Canvas canvas(100, 30, kBackdrop);
    box.Draw(canvas.graphics.get());
    EXPECT_EQ(canvas.RGB(50, 15), 0xD4D4D4u);
    EXPECT_EQ(canvas.RGB(0, 0), 0xFFFFFFu);

    // A 9 x 9 component: a blue centre in a red frame of 3, stretched over the button.
    Canvas component(9, 9, 0xFFFF0000u);
    // Rows 3 to 5 and columns 3 to 5 become blue, and the other pixels stay red.
    for (int py = 3; py < 6; ++py)
        std::fill_n(component.image->GetBits() + py * 9 + 3, 3, 0xFF0000FFu);
    component.image->OnPixelsChanged();
    Kest::DialogButton sliced(component.image.get(), 1001, &recorder);
    sliced.SetBounds(0, 0, 100, 30);
    Canvas slicedCanvas(100, 30, kBackdrop);
    sliced.Draw(slicedCanvas.graphics.get());
    EXPECT_TRUE(Near(slicedCanvas.RGB(50, 15), 0x0000FF));
    EXPECT_TRUE(Near(slicedCanvas.RGB(1, 1), 0xFF0000));
    // Pressed, the whole face moves by the pressed offset.
    sliced.is_down = sliced.is_over = true;
    Canvas pressedCanvas(100, 30, kBackdrop);
    sliced.Draw(pressedCanvas.graphics.get());
    EXPECT_EQ(pressedCanvas.RGB(0, 0), 0x102030u);
    EXPECT_TRUE(Near(pressedCanvas.RGB(1, 1), 0xFF0000));
}

// With kind 0, id 0 points up or left and id 1 points down or right, depending on horizontal. Kind
// 1 points up even with id 1, kind 3 points left and kind 4 points right, even when horizontal is
// false.
TEST(ScrollbuttonLook, ArrowsPointByIdAndKind)
{
    // 16 x 16: the arrow's rows of widths 1, 3, 5, 7 lie in rows 6..9 (columns 7, 6..8, 5..9, 4..10).
    struct Case
    {
        const char* name;
        int id, kind;
        bool horizontal;
        int tipX, tipY, baseX, baseY; // the tip's only pixel and one base pixel beside the tip's line
    };
    const Case cases[] = {
        {"up", 0, 0, false, 7, 6, 4, 9},
        {"down", 1, 0, false, 7, 9, 4, 6},
        {"kind 1 is up", 1, 1, false, 7, 6, 4, 9},
        {"left", 0, 0, true, 6, 7, 9, 4},
        {"right", 1, 0, true, 9, 7, 6, 4},
        {"kind 3 is left", 1, 3, false, 6, 7, 9, 4},
        {"kind 4 is across", 1, 4, false, 9, 7, 6, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Kest::ScrollbuttonWidget button(c.id, &recorder, c.kind);
        button.horizontal = c.horizontal;
        button.opacity = 1.0f;
        button.SetBounds(0, 0, 16, 16);
        Canvas canvas(16, 16, kBackdrop);
        button.Draw(canvas.graphics.get());
        EXPECT_EQ(canvas.RGB(c.tipX, c.tipY), 0x000000u);
        EXPECT_EQ(canvas.RGB(c.baseX, c.baseY), 0x000000u);
        // Beside the tip the face shows.
        const int besideX = c.horizontal || c.kind >= 3 ? c.tipX : c.tipX - 1;
        const int besideY = c.horizontal || c.kind >= 3 ? c.tipY - 1 : c.tipY;
        EXPECT_EQ(canvas.RGB(besideX, besideY), 0xD4D4D4u);
        // The bevel is checked at both corners: black at the outer bottom-right and white just
        // inside the top-left.
        EXPECT_EQ(canvas.RGB(15, 15), 0x000000u) << "dark outer edge";
        EXPECT_EQ(canvas.RGB(1, 1), 0xFFFFFFu) << "light inner edge";
    }
}

} // namespace
} // namespace WidgetTest
