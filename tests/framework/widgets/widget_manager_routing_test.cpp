// Where the manager sends input: hover, capture, focus, keys, modal layers and popups; and what its draw
// pass redraws, with queued overlays by priority.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Kest::Widget;
using Kest::WidgetManager;

// One log shared by every Logged widget, so a test can check the order of calls across several
// widgets. Routing::SetUp clears it, and Take empties it.
std::vector<std::string> gLog;

// Logs every hook the manager calls, with its name.
class Logged : public Widget
{
public:
    // Bounds default to zero size. Widgets built without bounds, like the probes further down, set
    // them later.
    explicit Logged(std::string widgetName, int bx = 0, int by = 0, int bw = 0, int bh = 0)
        : name(std::move(widgetName))
    {
        SetBounds(bx, by, bw, bh);
    }
    void Say(const std::string& what) { gLog.push_back(name + " " + what); }
    void OnMouseEnter() override { Say("enter"); }
    void OnMouseLeave() override { Say("leave"); }
    void OnMouseMove(int mx, int my) override { Say("move " + std::to_string(mx) + "," + std::to_string(my)); }
    void OnMouseDown(int mx, int my, int code) override
    {
        Say("down " + std::to_string(mx) + "," + std::to_string(my) + " " + std::to_string(code));
    }
    // is_over at this point is whatever the manager left. When the manager sends "leave" before
    // "up", as after a drag off the widget, no click is logged.
    void OnMouseUp(int mx, int my, int code) override
    {
        // A button reports a click only when released over itself.
        Say("up " + std::to_string(mx) + "," + std::to_string(my) + " " + std::to_string(code) +
            (is_over ? " click" : ""));
    }
    void OnMouseDrag(int mx, int my) override { Say("drag " + std::to_string(mx) + "," + std::to_string(my)); }
    void OnMouseWheel(int steps) override { Say("wheel " + std::to_string(steps)); }
    // The key is logged first and then passed to Widget::OnKeyPressed, so any handling the base
    // class does still happens.
    void OnKeyPressed(int key) override
    {
        Say("key " + std::to_string(key));
        Widget::OnKeyPressed(key);
    }
    void OnKeyReleased(int key) override { Say("release " + std::to_string(key)); }
    void OnCharTyped(int character) override { Say("char " + std::to_string(character)); }
    // The base handler runs before the log entry. The has_focus checks in the tests depend on the
    // base handler, not on this log.
    void OnFocusGained() override
    {
        Widget::OnFocusGained();
        Say("focus");
    }
    void OnFocusLost() override
    {
        Widget::OnFocusLost();
        Say("blur");
    }
    void Draw(Kest::Graphics*) override { Say("draw"); }
    void DrawDeferredAtPriority(Kest::Graphics*, int overlayPriority) override
    {
        Say("overlay " + std::to_string(overlayPriority));
    }

    std::string name;
};

class Routing : public testing::Test
{
protected:
    // The screen and the manager's area are both 200 by 200, so manager coordinates equal screen
    // coordinates. button is added after back, so it sits above it. At (60,55) the tests see
    // button hit, not back. The second clear drops anything logged while the children were added.
    void SetUp() override
    {
        gLog.clear();
        manager.SetScaling(Kest::Rect(0, 0, 200, 200), Kest::Rect(0, 0, 200, 200));
        manager.AddChild(&back);
        manager.AddChild(&button);
        gLog.clear();
    }
    // Detaches back and button, so the manager keeps no pointers to fixture members once the test
    // ends.
    void TearDown() override { manager.RemoveAllChildren(false, false); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(gLog);
        return out;
    }

    WidgetManager manager{nullptr};
    Logged back{"back", 0, 0, 200, 200};
    Logged button{"btn", 50, 50, 40, 20};
};

// Hover coordinates are local to the widget. Button sits at (50,50), so (60,55) arrives as 10,5. A
// repeated position logs nothing. HandleMouseExit sends a leave and clears hover_widget.
TEST_F(Routing, HoverFollowsThePointer)
{
    manager.HandleMouseMoveOrDrag(10, 10);
    manager.HandleMouseMoveOrDrag(60, 55);
    manager.HandleMouseMoveOrDrag(61, 55);
    manager.HandleMouseMoveOrDrag(61, 55); // no move: nothing
    manager.HandleMouseExit();
    EXPECT_EQ(Take(), (std::vector<std::string>{"back enter", "back move 10,10", "back leave", "btn enter",
                                                "btn move 10,5", "btn move 11,5", "btn leave"}));
    EXPECT_EQ(manager.hover_widget, nullptr);
    EXPECT_FALSE(button.is_over);
}

// While the button holds the press, a drag to (150,150) reaches it at 100,100 even outside its
// bounds. It gets "leave" before "up", so no click is logged. Hover passes to back only after the
// release.
TEST_F(Routing, DragOffAndReleaseGivesNoClick)
{
    manager.HandleMouseMoveOrDrag(60, 55);
    manager.HandleMouseDown(60, 55, 1);
    EXPECT_TRUE(button.is_down);
    Take();
    manager.HandleMouseMoveOrDrag(150, 150);
    manager.HandleMouseUp(150, 150, 1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn drag 100,100", "btn leave", "btn up 100,100 1", "back enter",
                                                "back move 150,150"}));
    EXPECT_FALSE(button.is_down);
    EXPECT_EQ(manager.pressed_widget, nullptr);

    // Released over itself after coming back: a click.
    manager.HandleMouseDown(60, 55, 1);
    manager.HandleMouseMoveOrDrag(150, 150);
    manager.HandleMouseMoveOrDrag(61, 56);
    Take();
    manager.HandleMouseUp(61, 56, 1);
    EXPECT_EQ(Take().front(), "btn up 11,6 1 click");
}

// Code 1 is the left button and -1 the right. pressed_buttons acts as a mask: left 1 plus right 2
// gives 3. Capture lasts until it reaches 0. Releasing the left button leaves 2, and the drag
// still goes to button.
TEST_F(Routing, LeftAndRightCaptureUntilBothAreReleased)
{
    manager.HandleMouseDown(60, 55, 1);
    manager.HandleMouseDown(150, 150, -1); // lands elsewhere: the captured widget takes it
    EXPECT_EQ(manager.pressed_widget, &button);
    EXPECT_EQ(manager.pressed_buttons, 3);
    manager.HandleMouseUp(150, 150, 1);
    EXPECT_EQ(manager.pressed_widget, &button);
    EXPECT_EQ(manager.pressed_buttons, 2);
    Take();
    manager.HandleMouseMoveOrDrag(70, 60);
    EXPECT_EQ(Take(), (std::vector<std::string>{"back leave", "btn drag 20,10", "btn enter"})) << "still captured";
    manager.HandleMouseUp(70, 60, -1);
    EXPECT_EQ(manager.pressed_widget, nullptr);
    EXPECT_EQ(manager.pressed_buttons, 0);
    EXPECT_EQ(Take().front(), "btn up 20,10 -1 click");
}

// inner at (10,5) inside button at (50,50) starts at (60,55). The press at (62,57) is 2,2 locally
// and the drag to (64,58) is 4,3. Only the innermost widget under the pointer is pressed.
TEST_F(Routing, NestedWidgetsGetDragAndReleaseInTheirOwnCoordinates)
{
    Logged inner("inner", 10, 5, 10, 10);
    button.AddChild(&inner);
    manager.HandleMouseDown(62, 57, 1);
    EXPECT_EQ(manager.pressed_widget, &inner);
    manager.HandleMouseMoveOrDrag(64, 58);
    manager.HandleMouseUp(64, 58, 1);
    const std::vector<std::string> log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "inner down 2,2 1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "inner drag 4,3"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "inner up 4,3 1 click"), log.end());

    // The release of a forgotten pressed widget uses the same coordinates.
    manager.HandleMouseDown(62, 57, 1);
    Take();
    button.RemoveChild(&inner);
    EXPECT_EQ(Take(), (std::vector<std::string>{"inner leave", "inner up 2,2 1"}));
}

// A press on back, which does not accept focus, leaves focus_widget null. A press on button gives
// it the focus. From then on, wheel, key and char input all go to the focused widget whatever the
// pointer position.
TEST_F(Routing, PressGivesFocusToAWidgetThatAcceptsIt)
{
    button.accepts_focus = true;
    manager.HandleMouseDown(10, 10, 1);
    EXPECT_EQ(manager.focus_widget, nullptr);
    manager.HandleMouseUp(10, 10, 1);
    manager.HandleMouseDown(60, 55, 1);
    EXPECT_EQ(manager.focus_widget, &button);
    EXPECT_TRUE(button.has_focus);
    Take();
    manager.HandleMouseWheel(-2);
    manager.HandleKeyDown(65);
    manager.HandleKeyChar(97);
    manager.HandleKeyUp(65);
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn wheel -2", "btn key 65", "btn char 97", "btn release 65"}));
}

// 17 and 9 are the Windows virtual-key codes for Control and Tab. While Control is held, the Tab
// character goes to default_tab_widget instead of the focus. The Tab key-up reaches neither
// widget. After Control is released, a Tab character goes to the focused button again.
TEST_F(Routing, CtrlTabGoesToTheDefaultTabWidget)
{
    manager.SetFocus(&button);
    manager.default_tab_widget = &back;
    Take();
    manager.HandleKeyDown(17);
    manager.HandleKeyDown(9);
    manager.HandleKeyChar(9);
    manager.HandleKeyUp(9);
    manager.HandleKeyUp(17);
    manager.HandleKeyChar(9);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"btn key 17", "btn key 9", "back char 9", "btn release 17", "btn char 9"}));
}

// The lost focus sends releases for the held keys and a blur, but focus_widget is kept. The same
// widget gets "focus" when the application is active again.
TEST_F(Routing, FocusLossReleasesHeldKeysAndComesBackToTheSameWidget)
{
    manager.SetFocus(&button);
    manager.HandleKeyDown(17);
    manager.HandleKeyDown(9);
    manager.HandleKeyDown(65);
    Take();
    manager.OnAppFocusLost();
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn release 17", "btn release 65", "btn blur"}))
        << "Control is released before Tab, so Tab's release goes through as well";
    EXPECT_EQ(manager.focus_widget, &button);
    manager.OnAppFocusGained();
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn focus"}));
}

// Pushing the modal sends "leave" and "blur" to the hovered and focused button below and clears
// the focus. Hit tests then find only the dialog's layer. PopModal gives the focus back to the
// widget that held it before the push.
TEST_F(Routing, ModalLayerCutsOffMouseAndFocusBelowAndGivesTheFocusBack)
{
    Logged dialog("dlg", 100, 100, 50, 50);
    manager.SetFocus(&button);
    manager.HandleMouseMoveOrDrag(60, 55);
    manager.AddChild(&dialog);
    Take();
    manager.PushModalDefault(&dialog);
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn leave", "btn blur"}));
    EXPECT_EQ(manager.focus_widget, nullptr);
    manager.HandleMouseDown(60, 55, 1);
    EXPECT_EQ(manager.pressed_widget, nullptr) << "nothing below the dialog is found";
    manager.HandleMouseUp(60, 55, 1);
    manager.SetFocus(&button); // a widget below may still be given the focus by the game
    manager.SetFocus(nullptr);
    manager.HandleMouseDown(110, 110, 1);
    EXPECT_EQ(manager.pressed_widget, &dialog);
    manager.HandleMouseUp(110, 110, 1);
    Take();
    manager.PopModal(&dialog);
    EXPECT_EQ(manager.focus_widget, &button);
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn focus"}));
    manager.RemoveChild(&dialog);
}

// The focus moved to the dialog while the modal was up. PopModal does not move it back to button.
TEST_F(Routing, PopModalLeavesAFocusTakenMeanwhile)
{
    Logged dialog("dlg", 100, 100, 50, 50);
    manager.AddChild(&dialog);
    manager.SetFocus(&button);
    manager.PushModalDefault(&dialog);
    manager.SetFocus(&dialog);
    manager.PopModal(&dialog);
    EXPECT_EQ(manager.focus_widget, &dialog);
    manager.RemoveChild(&dialog);
}

// A press inside the popup keeps it open. A press outside removes the popup, and that same press
// still reaches the button beneath.
TEST_F(Routing, APressOutsideThePopupClosesItFirst)
{
    Logged popup("pop", 120, 120, 30, 30);
    manager.ShowPopup(&popup);
    manager.HandleMouseDown(125, 125, 1);
    manager.HandleMouseUp(125, 125, 1);
    EXPECT_TRUE(manager.HasChild(&popup));
    Take();
    manager.HandleMouseDown(60, 55, 1);
    EXPECT_FALSE(manager.HasChild(&popup));
    EXPECT_EQ(manager.popup_widget, nullptr);
    EXPECT_EQ(manager.pressed_widget, &button);
}

// Disabling the hovered and pressed button sends "leave", then "up" without a click, and clears
// both pointers. Re-enabling it while the pointer is still at (60,55) makes it the hover widget
// with no new move.
TEST_F(Routing, DisablingForgetsTheWidgetAndEnablingUnderThePointerHoversIt)
{
    manager.HandleMouseMoveOrDrag(60, 55);
    manager.HandleMouseDown(60, 55, 1);
    Take();
    button.SetDisabled(true);
    EXPECT_EQ(manager.hover_widget, nullptr);
    EXPECT_EQ(manager.pressed_widget, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"btn leave", "btn up 10,5 1"}));
    manager.HandleMouseUp(60, 55, 1);
    Take();
    button.SetDisabled(false);
    EXPECT_EQ(manager.hover_widget, &button);
}

// An overlay widget that queues itself while it draws.
class Queuer : public Logged
{
public:
    // Every Queuer is 10 by 10. The overlays are queued in the listed order, so the draw pass has
    // to sort them itself.
    Queuer(std::string widgetName, int bx, int by, std::vector<int> overlays)
        : Logged(std::move(widgetName), bx, by, 10, 10), mOverlays(std::move(overlays))
    {
    }
    void Draw(Kest::Graphics* g) override
    {
        Logged::Draw(g);
        for (int overlay : mOverlays)
            DeferOverlay(overlay);
    }

private:
    std::vector<int> mOverlays;
};

// New children draw on the first pass. Widgets at the default priority draw first. Then queued
// overlays and the priority-4 widget interleave by priority: overlays 1 and 3, then high, then 5.
// A pass with nothing invalidated returns false. Invalidating high redraws only high, and first's
// overlays are not queued again.
TEST_F(Routing, DrawPassRedrawsDirtyWidgetsAndOverlaysByPriority)
{
    Kest::MemoryImage screen(nullptr);
    screen.Create(200, 200);
    manager.screen_image = &screen;
    Queuer first("first", 0, 0, {5, 1});
    Queuer second("second", 20, 0, {3});
    Logged high("high", 40, 0, 10, 10);
    high.priority = 4;
    manager.AddChild(&first);
    manager.AddChild(&second);
    manager.AddChild(&high);
    EXPECT_TRUE(manager.DrawDirtyWidgets());
    // The high-priority widget draws over the overlays queued below its priority.
    EXPECT_EQ(Take(), (std::vector<std::string>{"back draw", "btn draw", "first draw", "second draw", "first overlay 1",
                                                "second overlay 3", "high draw", "first overlay 5"}));
    EXPECT_FALSE(manager.DrawDirtyWidgets()) << "nothing marked";
    EXPECT_TRUE(Take().empty());
    high.Invalidate();
    EXPECT_TRUE(manager.DrawDirtyWidgets());
    EXPECT_EQ(Take(), (std::vector<std::string>{"high draw"}));
    manager.RemoveChild(&first);
    manager.RemoveChild(&second);
    manager.RemoveChild(&high);
}

// UpdateCycle passes each fraction to UpdateF: 0.25 + 0.5 = 0.75. Once UPDATE is in remove_flags,
// the widget gets no further updates and the total stays at 0.75.
TEST_F(Routing, UpdateCycleHandsTheFractionDown)
{
    struct Fraction : Widget
    {
        void UpdateF(float fraction) override { total += fraction; }
        float total = 0.0f;
    } widget;
    manager.AddChild(&widget);
    manager.UpdateCycle(0.25f);
    manager.UpdateCycle(0.5f);
    EXPECT_FLOAT_EQ(widget.total, 0.75f);
    widget.remove_flags = Kest::WidgetFlags::UPDATE;
    manager.UpdateCycle(1.0f);
    EXPECT_FLOAT_EQ(widget.total, 0.75f);
    manager.RemoveChild(&widget);
}

// Records the filtering a draw pass hands it.
class FilterProbe : public Widget
{
public:
    // Stores what the draw pass handed over: the stretch and filter settings and the clip
    // rectangle.
    void Draw(Kest::Graphics* g) override
    {
        nearest = g->GetNearestStretch();
        linear = g->GetLinearFilter();
        clip = g->GetClipRect();
    }
    bool nearest = false;
    bool linear = false;
    Kest::Rect clip;
};

// The probe spans x 190 to 220 on a 200-wide screen, so the clip is cut to 190,10,10,30. Outside
// 3D, nearest stretch is on and linear filtering off. In 3D it is the reverse.
TEST_F(Routing, DrawPassFiltersByTheThreeDModeAndClipsToTheWidget)
{
    Kest::MemoryImage screen(nullptr);
    screen.Create(200, 200);
    manager.screen_image = &screen;
    FilterProbe probe;
    probe.SetBounds(190, 10, 30, 30);
    manager.AddChild(&probe);
    for (const bool in3D : {false, true})
    {
        manager.is_3d_query = [in3D] { return in3D; };
        probe.Invalidate();
        manager.DrawDirtyWidgets();
        EXPECT_EQ(probe.nearest, !in3D);
        EXPECT_EQ(probe.linear, in3D);
        EXPECT_EQ(probe.clip, Kest::Rect(190, 10, 10, 30)) << "the widget's bounds within the screen";
    }
    manager.RemoveChild(&probe);
}

// With DRAW in the second field of the FlagsMod, back and button, which lie below the dialog, are
// skipped by the draw pass. The dialog, its child and top, which was added after the dialog, still
// draw.
TEST_F(Routing, WidgetsBelowTheModalWidgetGetTheBelowWordInTheDrawPass)
{
    Kest::MemoryImage screen(nullptr);
    screen.Create(200, 200);
    manager.screen_image = &screen;
    Logged dialog("dlg", 100, 100, 50, 50);
    Logged inner("inner", 5, 5, 10, 10);
    Logged top("top", 0, 150, 20, 20);
    dialog.AddChild(&inner);
    manager.AddChild(&dialog);
    manager.AddChild(&top);
    manager.PushModal(&dialog, Kest::FlagsMod{0, Kest::WidgetFlags::DRAW});
    manager.InvalidateTree();
    Take();
    manager.DrawDirtyWidgets();
    EXPECT_EQ(Take(), (std::vector<std::string>{"dlg draw", "inner draw", "top draw"}));
    manager.PopModal(&dialog);
    manager.RemoveChild(&dialog);
    manager.RemoveChild(&top);
}

} // namespace
