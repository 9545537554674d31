// The widget manager's own bookkeeping: scaling, held buttons and keys, focus loss; its top-level widgets
// and the stack of modal layers.

#include "framework/graphics/draw_journal.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <vector>

namespace
{

using Kest::Rect;
using Kest::WidgetManager;

TEST(WidgetManager, MapsWindowPointsThroughTheScalingRectangles)
{
    WidgetManager manager(nullptr);
    // The app rectangle (-80, 0, 800, 600) is mapped onto the window rectangle (100, 50, 400,
    // 300). A window point becomes appX + (x - windowX) * appWidth / windowWidth, and likewise on
    // y, so (300, 200) gives -80 + 200 * 800 / 400 = 320 and 0 + 150 * 600 / 300 = 300.
    manager.SetScaling(Rect(-80, 0, 800, 600), Rect(100, 50, 400, 300));
    // The expected width is the app rectangle's 800 less twice its 80-pixel left offset; the
    // height, with no vertical offset, stays 600.
    EXPECT_EQ(manager.width, 800 - 160);
    EXPECT_EQ(manager.height, 600);
    struct Case
    {
        int x, y, mappedX, mappedY;
    };
    // The window's corners map to the app's corners, (100, 50) to (-80, 0) and (500, 350) to (720,
    // 600). One window pixel either side of the origin moves two app pixels, the scale being 2 on
    // each axis.
    const Case cases[] = {
        {100, 50, -80, 0},    {300, 200, 320, 300},
        {101, 51, -78, 2},    {99, 49, -82, -2}, // truncation toward zero: (-1 x 800) / 400 = -2
        {500, 350, 720, 600},
    };
    for (const Case& c : cases)
    {
        // Names the window point of a failing case, since every case shares one test.
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = c.x;
        int y = c.y;
        // The point is rewritten in place through its references.
        manager.MapWindowToApp(x, y);
        EXPECT_EQ(x, c.mappedX);
        EXPECT_EQ(y, c.mappedY);
    }
    // Without a window rectangle nothing is mapped.
    WidgetManager fresh(nullptr);
    // A manager that never had SetScaling leaves the point as it is.
    int x = 7;
    int y = 8;
    fresh.MapWindowToApp(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // With a zero window width the point is again left untouched.
    fresh.SetScaling(Rect(0, 0, 800, 600), Rect(0, 0, 0, 300)); // minimised: no width
    fresh.MapWindowToApp(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // With a ratio of 2 from the origin, the last window pixel (399, 299) lands on (798, 598), not
    // on the app's last pixel.
    fresh.SetScaling(Rect(0, 0, 800, 600), Rect(0, 0, 400, 300));
    x = 399;
    y = 299;
    fresh.MapWindowToApp(x, y);
    EXPECT_EQ(x, 798);
    EXPECT_EQ(y, 598);
}

// Click code 2 sets held bit 1, -2 sets bit 2 and 3 sets bit 4, while last_down_button records 1,
// -1 and 2. That value is the button, not the click count, since code 2 still gives 1.
TEST(WidgetManager, ButtonsFollowTheClickCodes)
{
    WidgetManager manager(nullptr);
    manager.HandleMouseDown(1, 2, 2);
    EXPECT_EQ(manager.held_buttons, 1);
    EXPECT_EQ(manager.last_down_button, 1);
    manager.HandleMouseDown(1, 2, -2);
    EXPECT_EQ(manager.held_buttons, 3);
    EXPECT_EQ(manager.last_down_button, -1);
    manager.HandleMouseDown(1, 2, 3);
    EXPECT_EQ(manager.held_buttons, 7);
    EXPECT_EQ(manager.last_down_button, 2);
    EXPECT_TRUE(manager.IsLeftButtonDown() && manager.IsRightButtonDown() && manager.IsMiddleButtonDown());
    // Releasing with code -1 clears only bit 2 (7 to 5) and stores the release point as the mouse
    // position.
    manager.HandleMouseUp(5, 6, -1);
    EXPECT_EQ(manager.held_buttons, 5);
    EXPECT_EQ(manager.mouse_x, 5);
    EXPECT_EQ(manager.mouse_y, 6);
    // pressed_buttons is cleared separately from held_buttons, which keeps the buttons still down.
    manager.ReleasePressedWidget();
    EXPECT_EQ(manager.pressed_buttons, 0);
    EXPECT_EQ(manager.held_buttons, 5);
}

// Records each key the manager releases through HandleKeyUp, so the releases made on focus loss
// can be checked.
class KeyLog : public WidgetManager
{
public:
    KeyLog() : WidgetManager(nullptr) {}
    bool HandleKeyUp(int key) override
    {
        released.push_back(key);
        // Forwarding keeps the base class's handling of the released key.
        return WidgetManager::HandleKeyUp(key);
    }
    std::vector<int> released;
};

// Keys 17 and 65 land in the key_down table, while 300 lies past it. Focus loss releases each
// recorded key through HandleKeyUp, drops the held buttons and marks the app inactive.
TEST(WidgetManager, FocusLossReleasesHeldKeysOnce)
{
    KeyLog manager;
    manager.HandleKeyDown(17);
    manager.HandleKeyDown(65);
    manager.HandleKeyDown(300); // out of the table: forwarded, not recorded
    manager.HandleMouseDown(0, 0, 1);
    manager.OnAppFocusLost();
    // Only the two recorded keys come back, in the order 17, 65; key 300 is never released.
    EXPECT_EQ(manager.released, (std::vector<int>{17, 65}));
    EXPECT_FALSE(manager.key_down[17]);
    EXPECT_EQ(manager.held_buttons, 0);
    EXPECT_FALSE(manager.app_active);
    // The first loss cleared the table, so a second loss releases nothing more.
    manager.OnAppFocusLost();
    EXPECT_EQ(manager.released.size(), 2u);
    manager.OnAppFocusGained();
    EXPECT_TRUE(manager.app_active);
}

// UpdateFrame reports whether anything was marked and counts its passes either way.
// DrawDirtyWidgets draws only once a screen image is set.
TEST(WidgetManager, RedrawNeedsAMarkAndAScreen)
{
    WidgetManager manager(nullptr);
    EXPECT_FALSE(manager.UpdateFrame());
    EXPECT_EQ(manager.update_count, 1);
    manager.InvalidateTree();
    EXPECT_TRUE(manager.UpdateFrame());
    EXPECT_FALSE(manager.DrawDirtyWidgets()); // no screen image yet
    // The mark survives the pass that could not draw, so the first pass with a screen still draws.
    EXPECT_TRUE(manager.dirty);

    // A drawn top-level widget's next change reaches the root again.
    Kest::Image screen;
    Kest::Widget widget;
    manager.AddChild(&widget);
    manager.screen_image = &screen;
    // The pass clears the marks on both the root and its child.
    EXPECT_TRUE(manager.DrawDirtyWidgets());
    EXPECT_FALSE(manager.dirty);
    EXPECT_FALSE(widget.dirty);
    // Moving the widget marks it and carries the mark up to the manager, so the next pass finds it
    // from the root.
    widget.MoveTo(4, 5);
    EXPECT_TRUE(widget.dirty);
    EXPECT_TRUE(manager.dirty);
    // The widget is destroyed before the manager, whose children list holds raw pointers, so it is
    // removed first.
    manager.RemoveChild(&widget);
}

// A widget that logs its draws by name.
class DrawLogged : public Kest::Widget
{
public:
    // The log is held by reference and must outlive the widget.
    DrawLogged(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    void Draw(Kest::Graphics* /*g*/) override { mLog.push_back(mName); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// For an owner whose widgets draw see-through and past their bounds: a mark on anything shown repaints every
// shown widget bottom up, and nothing shown marked draws nothing.
TEST(WidgetManager, RedrawAllWhenDirtyRepaintsEveryShownWidgetOrNothing)
{
    // Each case acts on a freshly built tree after its first pass. It then lists the names the
    // next pass draws, in draw order.
    struct Case
    {
        const char* what;
        void (*act)(WidgetManager& manager, Kest::Widget& small, Kest::Widget& hidden);
        std::vector<std::string> drawn;
    };
    // Child order base, hidden, small is also draw order. A mark on a hidden widget triggers
    // nothing, while showing it draws it in its place between base and small.
    const Case cases[] = {
        {"nothing changed", [](WidgetManager&, Kest::Widget&, Kest::Widget&) {}, {}},
        {"a small widget on top changed",
         [](WidgetManager&, Kest::Widget& small, Kest::Widget&) { small.Invalidate(); },
         {"base", "small"}},
        {"the root alone was marked",
         [](WidgetManager& manager, Kest::Widget&, Kest::Widget&) { manager.Invalidate(); },
         {"base", "small"}},
        {"a hidden widget keeps its old mark",
         [](WidgetManager&, Kest::Widget&, Kest::Widget& hidden) { hidden.dirty = true; },
         {}},
        {"a hidden widget is shown",
         [](WidgetManager&, Kest::Widget&, Kest::Widget& hidden) { hidden.SetVisible(true); },
         {"base", "hidden", "small"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        WidgetManager manager(nullptr);
        // Any shown mark repaints all shown widgets, not just the marked one.
        manager.redraw_all_when_dirty = true;
        Kest::Image screen;
        manager.screen_image = &screen;
        DrawLogged base(log, "base");
        DrawLogged hidden(log, "hidden");
        DrawLogged small(log, "small");
        base.SetBounds(0, 0, 100, 100);
        hidden.SetBounds(50, 50, 10, 10);
        small.SetBounds(10, 10, 5, 5);
        manager.AddChild(&base);
        manager.AddChild(&hidden);
        manager.AddChild(&small);
        // The widget is hidden only after AddChild has marked it. The pass below draws base and
        // small and clears those marks.
        hidden.SetVisible(false);
        manager.DrawDirtyWidgets();
        // Clearing the log leaves only what the case's action causes.
        log.clear();

        c.act(manager, small, hidden);
        // DrawDirtyWidgets returns true exactly when the case expects drawing.
        EXPECT_EQ(manager.DrawDirtyWidgets(), !c.drawn.empty());
        EXPECT_EQ(log, c.drawn);
        // Detaches the stack-allocated widgets before they go out of scope.
        manager.RemoveAllChildren(false, false);
    }
}

// A widget that draws, between two plain drawings, a mark that goes straight into the destination's pixels, as
// the system's text does: a draw journal can't write it down.
class StraightIntoPixels : public Kest::Widget
{
public:
    // Draws red, then a single pixel written into the image's bits behind the graphics context,
    // then a translucent green square. Under a draw journal it first flags the journal and writes
    // into the image the journal passes to.
    void Draw(Kest::Graphics* g) override
    {
        // Counted before drawing. The green square's x is 4 + draws, so each frame's picture
        // differs from the last.
        ++draws;
        g->SetColor(Kest::Color(200, 10, 10, 255));
        g->FillRect(0, 0, 40, 30);
        Kest::Image* into = g->mDestImage;
        if (auto* journal = dynamic_cast<Kest::DrawJournal*>(into))
        {
            journal->MarkUnrecorded();
            into = journal->PassingTo();
        }
        if (auto* memory = dynamic_cast<Kest::MemoryImage*>(into))
        {
            // Row 5, column 7 of the row-major bits, indexed through the image width.
            memory->GetBits()[5 * memory->GetWidth() + 7] = 0xFF0000FFu;
            // Tells the image its bits were changed outside the graphics calls.
            memory->OnPixelsChanged();
        }
        g->SetColor(Kest::Color(10, 200, 10, 128));
        g->FillRect(4 + draws, 4, 20, 20);
    }

    // The number of Draw calls so far; the test relies on exactly one per pass.
    int draws = 0;
};

// A changes-only pass meets a drawing no journal can write down: what was written so far and everything after
// goes to the screen, the widgets drawing once as in any pass, and the picture is the one drawing it straight
// there paints. The passes after it draw straight onto the screen.
TEST(WidgetManager, AFrameNoJournalCanWriteDownIsDrawnOnceAndWhole)
{
    // Both flags together ask for changes-only passes over a tree whose only widget writes a pixel
    // directly.
    WidgetManager manager(nullptr);
    manager.redraw_all_when_dirty = true;
    manager.redraw_changes_only = true;
    Kest::MemoryImage screen;
    screen.Create(64, 48);
    manager.screen_image = &screen;
    StraightIntoPixels widget;
    widget.SetBounds(0, 0, 64, 48);
    manager.AddChild(&widget);
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // Each frame marks the widget anew, so the pass has something to draw.
        widget.Invalidate();
        EXPECT_TRUE(manager.DrawDirtyWidgets());
        // One draw per pass, even in the frame where the journal could not record.
        EXPECT_EQ(widget.draws, frame);
        Kest::MemoryImage straight;
        straight.Create(64, 48);
        Kest::Graphics g(&straight);
        // Draw increments first, so stepping back one makes the replay use the same green offset
        // as the pass; the count ends at frame again.
        --widget.draws;
        widget.Draw(&g);
        // The screen must match a direct drawing pixel for pixel, including the pixel written by
        // hand.
        EXPECT_TRUE(std::equal(screen.GetBits(), screen.GetBits() + 64 * 48, straight.GetBits()));
    }
    // After the frame the journal could not record, no pass counts as changes-only.
    EXPECT_EQ(manager.GetChangesOnlyPasses(), 0);
    manager.RemoveChild(&widget);
}

// A widget that logs when it joins or leaves a tree and hears of a display change.
class LoggedWidget : public Kest::Widget
{
public:
    LoggedWidget(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    // Logs the attach, then forwards so the base class still handles it.
    void OnAttachedToManager(WidgetManager* newManager) override
    {
        mLog.push_back(mName + " attached");
        Widget::OnAttachedToManager(newManager);
    }
    void OnDetachedFromManager(WidgetManager* oldManager) override
    {
        mLog.push_back(mName + " detached");
        Widget::OnDetachedFromManager(oldManager);
    }
    // Logs without forwarding to the base.
    void OnDisplayChanged() override { mLog.push_back(mName + " display"); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// The root is its own manager. A subtree built outside a tree gets parents but no manager and no
// attach calls until its top joins the manager.
TEST(WidgetManager, TopLevelWidgetsJoinAndLeaveTheTree)
{
    std::vector<std::string> log;
    WidgetManager manager(nullptr);
    EXPECT_EQ(manager.manager, &manager);
    LoggedWidget panel(log, "panel");
    LoggedWidget inner(log, "inner");
    LoggedWidget other(log, "other");
    panel.AddChild(&inner);
    EXPECT_EQ(inner.parent, &panel);
    EXPECT_EQ(inner.manager, nullptr) << "the panel is not in a tree yet";
    EXPECT_TRUE(log.empty());

    manager.AddChild(&panel);
    manager.AddChild(&other);
    manager.AddChild(&panel); // already there
    // The duplicate AddChild leaves both the list and its order unchanged.
    EXPECT_EQ(manager.children, (std::list<Kest::WidgetContainer*>{&panel, &other}));
    EXPECT_EQ(panel.parent, &manager);
    EXPECT_EQ(inner.manager, &manager);
    EXPECT_TRUE(manager.dirty);
    EXPECT_TRUE(panel.dirty);
    // Attaching reaches the nested inner widget right after its panel, and it marks both the root
    // and the new child.
    EXPECT_EQ(log, (std::vector<std::string>{"panel attached", "inner attached", "other attached"}));

    // Display changes reach every level; inner and other come last, in tree order.
    manager.OnDisplayChangedTree();
    EXPECT_EQ(log.back(), "other display");
    EXPECT_EQ(log[log.size() - 2], "inner display");

    log.clear();
    // Every mark is cleared by hand, so InvalidateTree alone must set them at each depth.
    manager.dirty = panel.dirty = inner.dirty = other.dirty = false;
    manager.InvalidateTree();
    EXPECT_TRUE(manager.dirty && panel.dirty && inner.dirty && other.dirty);

    // Removing the panel detaches its whole subtree from the manager, inner first, but leaves
    // inner's parent as the panel.
    manager.RemoveChild(&panel);
    manager.RemoveChild(&inner); // not a direct child: nothing
    EXPECT_EQ(manager.children, (std::list<Kest::WidgetContainer*>{&other}));
    EXPECT_EQ(panel.parent, nullptr);
    EXPECT_EQ(panel.manager, nullptr);
    EXPECT_EQ(inner.manager, nullptr);
    EXPECT_EQ(inner.parent, &panel) << "the panel keeps its own children";
    EXPECT_EQ(log.front(), "inner detached");
    EXPECT_NE(std::find(log.begin(), log.end(), "panel detached"), log.end());
    EXPECT_FALSE(manager.HasChild(&panel));
    EXPECT_TRUE(manager.HasChild(&other));
}

// The second field of FlagsMod holds the flags taken away from widgets beneath the modal layer.
// Each layer keeps its own set, and popping restores the set of the layer beneath.
TEST(WidgetManager, ModalLayersStackAndRestoreTheOneBeneath)
{
    WidgetManager manager(nullptr);
    Kest::Widget first;
    Kest::Widget second;
    manager.AddChild(&first);
    manager.AddChild(&second);
    const Kest::FlagsMod custom{0, Kest::WidgetFlags::ALLOW_MOUSE};

    // The first layer removes only ALLOW_MOUSE. The default layer on top removes 48, which the
    // message describes as mouse and focus.
    manager.PushModal(&first, custom);
    manager.PushModalDefault(&second);
    EXPECT_EQ(manager.modal_widget, &second);
    EXPECT_EQ(manager.below_modal_flags.remove_flags, 48) << "mouse and focus off below";
    EXPECT_EQ(manager.modal_stack.size(), 2u);

    manager.PopModal(&first); // not the newest layer
    // Only the top layer can be popped, so the call above changed nothing.
    EXPECT_EQ(manager.modal_widget, &second);
    EXPECT_EQ(manager.modal_stack.size(), 2u);

    // Popping restores first as the modal widget, along with its own custom flags.
    manager.PopModal(&second);
    EXPECT_EQ(manager.modal_widget, &first);
    EXPECT_EQ(manager.below_modal_flags.remove_flags, Kest::WidgetFlags::ALLOW_MOUSE);
    // The last pop clears the modal widget, and nothing below is restricted any more.
    manager.PopModal(&first);
    EXPECT_EQ(manager.modal_widget, nullptr);
    EXPECT_EQ(manager.below_modal_flags.remove_flags, 0);
    EXPECT_TRUE(manager.modal_stack.empty());
    manager.PopModal(&first); // empty stack: nothing
    // Apply on 6 takes away bit 4 and sets bit 1: 6 without 4 is 2, and with 1 it is 3.
    EXPECT_EQ(Kest::FlagsMod({1, 4}).Apply(6), 3);
}

// Removing the lower dialog's widget clears its pointer in the upper layer's record. Popping the
// upper layer then unwinds both layers, leaving no modal widget.
TEST(WidgetManager, ALayerWhoseWidgetLeftIsUnwoundWithTheOneAbove)
{
    WidgetManager manager(nullptr);
    Kest::Widget first;
    Kest::Widget second;
    manager.AddChild(&first);
    manager.AddChild(&second);
    manager.PushModalDefault(&first);
    manager.PushModalDefault(&second);

    // The lower dialog goes first: its own layer stays until the upper one is popped.
    manager.RemoveChild(&first);
    // This is not the top layer, so nothing is popped.
    manager.PopModal(&first);
    EXPECT_EQ(manager.modal_widget, &second);
    // The upper layer's record of what lay beneath no longer points at the removed widget.
    EXPECT_EQ(manager.modal_stack.back().previous_modal_widget, nullptr);
    manager.PopModal(&second);
    EXPECT_EQ(manager.modal_widget, nullptr) << "nothing points at the widget that left";
    EXPECT_TRUE(manager.modal_stack.empty());
}

} // namespace
