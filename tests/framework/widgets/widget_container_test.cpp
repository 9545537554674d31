// The widget tree's container operations: z-ordered insertion and reordering, the update walk that
// survives removal and reordering, invalidation spreading among top-level widgets, the hit search, the
// tree order and the flag words of the passes.

#include "framework/widgets/widget_manager.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

using Kest::Rect;
using Kest::Widget;
using Kest::WidgetContainer;
using Kest::WidgetManager;

// A widget that counts its updates and may run an action inside its first one.
class Probe : public Widget
{
public:
    // The z order is set in the constructor, before the probe joins any container, because the
    // containers in these tests place a child by its z order when it is added.
    explicit Probe(std::string probeName, int z = 0) : name(std::move(probeName)) { z_order = z; }
    // The base Update runs first and the name is logged after it, so the shared log records the
    // order in which the walk visited the probes.
    void Update() override
    {
        Widget::Update();
        updates.push_back(name);
        if (onUpdate)
        {
            // The action is moved out and the member cleared before it runs. It therefore runs
            // only in the first Update, and an action that reorders or removes this probe cannot
            // run it again on a later pass. A moved-from std::function is left unspecified, hence
            // the explicit nullptr.
            auto action = std::move(onUpdate);
            onUpdate = nullptr;
            action();
        }
    }
    // Any point inside the bounds gets the same answer, so a probe with accepts_hits false stands
    // for a shaped widget that declines every hit.
    bool IsHitAt(int, int) override { return accepts_hits; }

    std::string name;
    std::function<void()> onUpdate;
    bool accepts_hits = true;
    // Every probe shares one log; each test clears it before the pass it checks.
    static std::vector<std::string> updates;
};

std::vector<std::string> Probe::updates;

// Concatenates the children's names front to back. Every child is cast to Probe, so it may only be
// used on containers that hold probes alone.
std::string Order(const WidgetContainer& container)
{
    std::string out;
    for (const WidgetContainer* child : container.children)
        out += static_cast<const Probe*>(child)->name;
    return out;
}

TEST(WidgetContainer, ChildrenStayOrderedByZOrder)
{
    struct Case
    {
        const char* what;
        std::function<void(WidgetContainer&, std::map<char, Probe*>&)> act;
        const char* order;
    };
    // E has z 5 and the rest z 0, so E stays last in every case. Raise, lower and place move a
    // widget only within its own z group, and a widget that is not a child leaves the order as it
    // was.
    const std::vector<Case> cases = {
        {"equal z keeps insertion order", [](WidgetContainer&, auto&) {}, "abcE"},
        {"raise goes to the top of its group", [](WidgetContainer& c, auto& w) { c.RaiseToTop(w['a']); }, "bcaE"},
        {"lower of the z 5 widget stays above the z 0 ones",
         [](WidgetContainer& c, auto& w) { c.LowerToBottom(w['E']); }, "abcE"},
        {"lower goes to the bottom of its group", [](WidgetContainer& c, auto& w) { c.LowerToBottom(w['c']); }, "cabE"},
        {"place below a sibling", [](WidgetContainer& c, auto& w) { c.PlaceBelow(w['c'], w['a']); }, "cabE"},
        {"place above a sibling", [](WidgetContainer& c, auto& w) { c.PlaceAbove(w['a'], w['b']); }, "bacE"},
        {"place above the last of the group", [](WidgetContainer& c, auto& w) { c.PlaceAbove(w['a'], w['c']); },
         "bcaE"},
        {"reference not a child: top of the group", [](WidgetContainer& c, auto& w) { c.PlaceBelow(w['a'], w['x']); },
         "bcaE"},
        {"place below a higher group stays in its own group",
         [](WidgetContainer& c, auto& w) { c.PlaceAbove(w['E'], w['a']); }, "abcE"},
        {"reordering a stranger does nothing", [](WidgetContainer& c, auto& w) { c.RaiseToTop(w['x']); }, "abcE"},
    };
    for (const Case& test : cases)
    {
        WidgetContainer container;
        Probe e("E", 5), a("a"), b("b"), c("c"), stranger("x");
        std::map<char, Probe*> w{{'a', &a}, {'b', &b}, {'c', &c}, {'E', &e}, {'x', &stranger}};
        container.AddChild(&e); // added first, yet stays last
        container.AddChild(&a);
        container.AddChild(&b);
        container.AddChild(&c);
        container.AddChild(&a); // already a child
        test.act(container, w);
        EXPECT_EQ(Order(container), test.order) << test.what;
    }
}

TEST(WidgetContainer, InsertByZOrderFromTheFirstChildLandsAtTheBottomOfTheGroup)
{
    WidgetContainer container;
    Probe a("a", 1), b("b", 1), low("l", 0), high("h", 2), mid("m", 1);
    container.AddChild(&low);
    container.AddChild(&a);
    container.AddChild(&b);
    container.AddChild(&high);
    // Searching from the first child, mid passes l (z 0) and stops before a, the first z 1 child,
    // giving l m a b h rather than a place after b.
    container.InsertByZOrder(container.children.begin(), &mid);
    EXPECT_EQ(Order(container), "lmabh");
}

// The update walk: whatever a widget does to itself or a sibling inside its Update, every widget still in
// the list is updated exactly once and the removed one not after its removal.
TEST(WidgetContainer, UpdateWalkSurvivesRemovalAndReordering)
{
    struct Case
    {
        const char* what;
        std::function<void(WidgetContainer&, std::map<char, Probe*>&)> act; // run inside b's Update
        std::vector<std::string> updates;
    };
    // Traced against a b c d, with the action run inside b's Update. Removing b or a leaves c and
    // d each updated once. Removing c drops it. Raising c moves it after d, so the log ends d c.
    const std::vector<Case> cases = {
        {"removes itself", [](WidgetContainer& c, auto& w) { c.RemoveChild(w['b']); }, {"a", "b", "c", "d"}},
        {"removes the next sibling", [](WidgetContainer& c, auto& w) { c.RemoveChild(w['c']); }, {"a", "b", "d"}},
        {"removes an earlier sibling",
         [](WidgetContainer& c, auto& w) { c.RemoveChild(w['a']); },
         {"a", "b", "c", "d"}},
        {"raises itself", [](WidgetContainer& c, auto& w) { c.RaiseToTop(w['b']); }, {"a", "b", "c", "d"}},
        {"lowers itself", [](WidgetContainer& c, auto& w) { c.LowerToBottom(w['b']); }, {"a", "b", "c", "d"}},
        {"raises the next sibling", [](WidgetContainer& c, auto& w) { c.RaiseToTop(w['c']); }, {"a", "b", "d", "c"}},
        {"removes every sibling", [](WidgetContainer& c, auto&) { c.RemoveAllChildren(false, false); }, {"a", "b"}},
    };
    for (const Case& test : cases)
    {
        WidgetManager manager(nullptr);
        Probe a("a"), b("b"), c("c"), d("d");
        std::map<char, Probe*> w{{'a', &a}, {'b', &b}, {'c', &c}, {'d', &d}};
        for (Probe* p : {&a, &b, &c, &d})
            manager.AddChild(p);
        // Captures the case and map by reference; they outlive both passes below.
        b.onUpdate = [&] { test.act(manager, w); };
        Probe::updates.clear();
        manager.UpdateFrame();
        EXPECT_EQ(Probe::updates, test.updates) << test.what;
        Probe::updates.clear();
        // The second pass has no action, so every child left in the manager must be updated
        // exactly once, whatever the first pass did to the list.
        manager.UpdateFrame();
        EXPECT_EQ(Probe::updates.size(), manager.children.size()) << test.what << ": the next pass";
    }
}

TEST(WidgetContainer, NestedWidgetsUpdateOncePerPassAndOnlyWhenAttached)
{
    WidgetManager manager(nullptr);
    Probe panel("p"), inner("i");
    panel.AddChild(&inner);
    Kest::FlagsContext context;
    // The panel is not attached to a manager yet, so its child is not updated.
    panel.UpdateTree(context);
    EXPECT_EQ(inner.update_count, 0) << "detached: no update";
    manager.AddChild(&panel);
    manager.UpdateFrame();
    // Repeating the walk in the same pass leaves every count at 1, so a widget already updated in
    // this frame is skipped.
    panel.UpdateTree(context); // the same pass again
    EXPECT_EQ(panel.update_count, 1);
    EXPECT_EQ(inner.update_count, 1);
    EXPECT_EQ(manager.update_count, 1) << "the manager counts passes, its own Update does not run";
}

TEST(WidgetContainer, ModalWidgetSplitsTheWordsOfTheUpdatePass)
{
    WidgetManager manager(nullptr);
    Probe below("b"), belowChild("c"), dialog("d"), dialogChild("e"), above("a");
    below.AddChild(&belowChild);
    dialog.AddChild(&dialogChild);
    manager.AddChild(&below);
    manager.AddChild(&dialog);
    manager.AddChild(&above);
    // The modifier takes UPDATE away from the layers below the dialog. The panel below and its
    // child are skipped, while the dialog, its child and the widget above it are updated.
    manager.PushModal(&dialog, Kest::FlagsMod{0, Kest::WidgetFlags::UPDATE});
    Probe::updates.clear();
    manager.UpdateFrame();
    EXPECT_EQ(Probe::updates, (std::vector<std::string>{"d", "e", "a"}));

    // A widget's own modifier reaches its subtree.
    dialog.remove_flags = Kest::WidgetFlags::UPDATE;
    Probe::updates.clear();
    manager.UpdateFrame();
    EXPECT_EQ(Probe::updates, (std::vector<std::string>{"a"}));
    dialog.remove_flags = 0;
    // With the modal popped and the flags restored, all five probes are updated again.
    manager.PopModal(&dialog);
    Probe::updates.clear();
    manager.UpdateFrame();
    EXPECT_EQ(Probe::updates.size(), 5u);
}

// Top-level invalidation: the manager redraws only marked top-level widgets, so a change must mark the
// siblings above that overlap it, and a vanishing or translucent widget those below it down to an opaque
// cover.
TEST(WidgetContainer, InvalidationSpreadsAmongTopLevelSiblings)
{
    struct Case
    {
        const char* what;
        std::function<void(std::map<char, Probe*>&)> act;
        const char* marked; // in drawing order
    };
    // Bounds: l spans everything, C is 0..50, t is 10..30, o is 25..45, d is 60..80 and f is
    // 85..95. A change marks t and the later siblings that overlap it. Hiding it or making it
    // translucent also marks earlier siblings down to the opaque C. Once l, which spans the whole
    // area, is marked, d and f above it are marked too.
    const std::vector<Case> cases = {
        {"hiding stops at the opaque cover", [](auto& w) { w['t']->SetVisible(false); }, "Cto"},
        {"a plain change marks only what lies above", [](auto& w) { w['t']->Invalidate(); }, "to"},
        {"a translucent widget redraws down to the cover",
         [](auto& w)
         {
             w['t']->has_alpha = true;
             w['t']->Invalidate();
         },
         "Cto"},
        {"a cover with transparencies is no cover",
         [](auto& w)
         {
             w['C']->has_transparencies = true;
             w['t']->SetVisible(false);
         },
         "lCtodf"},
        {"a hidden cover is skipped",
         [](auto& w)
         {
             w['C']->visible = false;
             w['t']->SetVisible(false);
         },
         "ltodf"},
        {"moving redraws the old place and the new", [](auto& w) { w['t']->MoveTo(70, 70); }, "Ctodf"},
        {"unchanged bounds redraw nothing", [](auto& w) { w['t']->MoveTo(10, 10); }, ""},
    };
    for (const Case& test : cases)
    {
        WidgetManager manager(nullptr);
        // An identity scaling over the same 100 by 100 area, so widget bounds and screen
        // rectangles coincide.
        manager.SetScaling(Rect(0, 0, 100, 100), Rect(0, 0, 100, 100));
        Probe low("l"), cover("C"), target("t"), overlap("o"), disjoint("d"), far("f");
        low.SetBounds(0, 0, 100, 100);
        cover.SetBounds(0, 0, 50, 50);
        target.SetBounds(10, 10, 20, 20);
        overlap.SetBounds(25, 25, 20, 20);
        disjoint.SetBounds(60, 60, 20, 20);
        far.SetBounds(85, 85, 10, 10);
        std::map<char, Probe*> w{{'l', &low},     {'C', &cover},    {'t', &target},
                                 {'o', &overlap}, {'d', &disjoint}, {'f', &far}};
        for (Probe* p : {&low, &cover, &target, &overlap, &disjoint, &far})
            manager.AddChild(p);
        // The flags are cleared after the tree is built, so the marks compared are only those set
        // by the case's action.
        for (WidgetContainer* child : manager.children)
            child->dirty = false;
        manager.dirty = false;
        test.act(w);
        std::string marked;
        for (const WidgetContainer* child : manager.children)
            if (child->dirty)
                marked += static_cast<const Probe*>(child)->name;
        EXPECT_EQ(marked, test.marked) << test.what;
        // The manager is marked exactly when some top-level child is, and stays clear for a move
        // that keeps the bounds.
        EXPECT_EQ(manager.dirty, !marked.empty()) << test.what;
    }
}

TEST(WidgetContainer, MarksBelowTheTopLevelOnlyClimb)
{
    WidgetManager manager(nullptr);
    Probe panel("p"), a("a"), b("b");
    panel.SetBounds(0, 0, 50, 50);
    a.SetBounds(0, 0, 50, 50);
    b.SetBounds(0, 0, 50, 50);
    panel.AddChild(&a);
    panel.AddChild(&b);
    manager.AddChild(&panel);
    panel.dirty = a.dirty = b.dirty = manager.dirty = false;
    // a and b overlap fully, yet only a and the chain of its ancestors up to the manager are
    // marked.
    a.Invalidate();
    EXPECT_TRUE(a.dirty && panel.dirty && manager.dirty);
    EXPECT_FALSE(b.dirty) << "siblings inside a panel are redrawn with it";
}

TEST(Rect, IntersectionKeepsTouchingEdges)
{
    struct Case
    {
        Rect a, b, expected;
    };
    // Touching edges keep a zero-width strip at its place: {0,0,10,10} with {10,0,5,5} gives left
    // 10 and right 10, hence {10,0,0,5}. A gap of one pixel, as with x 11, collapses the result to
    // all zeros.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}}, {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}}, {{5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},   {{0, 0, 10, 10}, {0, 12, 10, 10}, {0, 0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        const Rect a = test.a;
        EXPECT_EQ(test.a.Intersection(test.b), test.expected);
        // Intersection returns a new rectangle and leaves both operands as they were.
        EXPECT_EQ(test.a, a) << "operands are unchanged";
    }
}

TEST(WidgetContainer, HitSearchFindsTheFrontmostAcceptingWidget)
{
    WidgetManager manager(nullptr);
    Probe base("B"), panel("P"), button("b"), shaped("s");
    base.SetBounds(0, 0, 200, 200);
    panel.SetBounds(50, 50, 100, 100);
    button.SetBounds(10, 10, 30, 30);
    shaped.SetBounds(60, 10, 30, 30);
    shaped.accepts_hits = false;
    // The insets shrink the part of the panel that takes hits from 50..150 to 55..145 on each
    // axis. A point in the margin falls through to whatever lies below.
    panel.hit_insets = Kest::Margins(5, 5, 5, 5);
    panel.AddChild(&button);
    panel.AddChild(&shaped);
    manager.AddChild(&base);
    manager.AddChild(&panel);

    struct Case
    {
        int x, y;
        const char* found;
        int localX, localY;
    };
    // Button sits at 60..90 on each axis in screen terms; shaped at 110..140 across and 60..90
    // down. So 65,65 is 5,5 inside the button, and 115,65 is 65,15 inside the panel once shaped
    // declines.
    const Case cases[] = {
        {65, 65, "b", 5, 5},                             // nested: the child before its panel, coordinates local to it
        {56, 56, "P", 6, 6},                             // just inside the inset margin
        {90, 90, "P", 40, 40},                           // the panel itself
        {52, 120, "B", 52, 120},                         // inside the panel's bounds but in its inset: what lies below
        {145, 60, "B", 145, 60},                         // inside the right inset margin
        {115, 65, "P", 65, 15},                          // the shaped child declines: the panel below takes it
        {199, 199, "B", 199, 199}, {200, 200, "", 0, 0}, // right and bottom edges are outside
    };
    for (const Case& test : cases)
    {
        // Seeded with -1 so that a search which leaves the outputs unwritten fails the checks.
        int lx = -1;
        int ly = -1;
        Widget* found = manager.FindWidgetAt(test.x, test.y, &lx, &ly);
        const std::string name = found != nullptr ? static_cast<Probe*>(found)->name : "";
        EXPECT_EQ(name, test.found) << test.x << "," << test.y;
        if (found != nullptr)
        {
            EXPECT_EQ(lx, test.localX) << test.x << "," << test.y;
            EXPECT_EQ(ly, test.localY) << test.x << "," << test.y;
        }
    }

    struct Exclusion
    {
        const char* what;
        std::function<void()> set;
        const char* found; // at 65, 65
    };
    const std::vector<Exclusion> exclusions = {
        {"hit_excluded skips the subtree", [&] { panel.hit_excluded = true; }, "B"},
        {"a hidden panel hides its children", [&] { panel.visible = false; }, "B"},
        {"a panel without mouse flag", [&] { panel.remove_flags = Kest::WidgetFlags::ALLOW_MOUSE; }, "B"},
        {"a panel not itself hittable still passes its children", [&] { panel.mouse_visible = false; }, "b"},
        {"the hidden child lets the panel take it", [&] { button.visible = false; }, "P"},
    };
    for (const Exclusion& test : exclusions)
    {
        test.set();
        Widget* found = manager.FindWidgetAt(65, 65, nullptr, nullptr);
        EXPECT_EQ(found != nullptr ? static_cast<Probe*>(found)->name : "", test.found) << test.what;
        // Every setting is restored after each case, so each exclusion is tried alone on the same
        // tree.
        panel.hit_excluded = false;
        panel.visible = true;
        panel.remove_flags = 0;
        panel.mouse_visible = true;
        button.visible = true;
    }
}

TEST(WidgetContainer, HitSearchBelowAModalLayerFindsNothing)
{
    WidgetManager manager(nullptr);
    Probe below("B"), dialog("D");
    below.SetBounds(0, 0, 100, 100);
    dialog.SetBounds(60, 60, 20, 20);
    manager.AddChild(&below);
    manager.AddChild(&dialog);
    // While the dialog is modal, a point on the widget below returns null instead of that widget,
    // and points on the dialog still find it.
    manager.PushModalDefault(&dialog);
    EXPECT_EQ(manager.FindWidgetAt(10, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager.FindWidgetAt(65, 65, nullptr, nullptr), &dialog);
    manager.PopModal(&dialog);
    EXPECT_EQ(manager.FindWidgetAt(10, 10, nullptr, nullptr), &below);
}

TEST(WidgetContainer, IsEarlierInTreeFollowsTheDepthFirstDrawingOrder)
{
    WidgetManager manager(nullptr);
    Probe a("a"), a1("a1"), a2("a2"), b("b"), b1("b1"), loose("x");
    a.AddChild(&a1);
    a.AddChild(&a2);
    b.AddChild(&b1);
    manager.AddChild(&a);
    manager.AddChild(&b);
    struct Case
    {
        const WidgetContainer* first;
        const WidgetContainer* second;
        bool expected;
    };
    // The depth-first order is a, a1, a2, b, b1, with each parent before its children. A widget
    // outside the tree is never earlier than anything, everything in the tree is earlier than it,
    // and no widget is earlier than itself.
    const Case cases[] = {
        {&a, &b, true},      {&b, &a, false},    {&a, &a1, true},         {&a1, &a, false},
        {&a2, &b, true},     {&a2, &b1, true},   {&b1, &a2, false},       {&a1, &a2, true},
        {&loose, &a, false}, {&a, &loose, true}, {&loose, &loose, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(manager.IsEarlierInTree(test.first, test.second), test.expected)
            << static_cast<const Probe*>(test.first)->name << " before "
            << static_cast<const Probe*>(test.second)->name;
}

TEST(WidgetContainer, RemoveAllChildrenEmptiesRecursivelyAndDeletesWhenAsked)
{
    WidgetManager manager(nullptr);
    Probe panel("p");
    // Child and grandchild are on the heap because the removal below deletes them; the panel is on
    // the stack, since its own call removes only its descendants.
    auto* child = new Probe("c");
    auto* grandchild = new Probe("g");
    child->AddChild(grandchild);
    panel.AddChild(child);
    manager.AddChild(&panel);
    // The manager reaches the grandchild even though it was linked before the panel was attached,
    // so attaching spreads the manager down the whole subtree.
    EXPECT_EQ(grandchild->manager, &manager);
    panel.RemoveAllChildren(true, true); // deletes both; a leak or double delete shows under the sanitizer
    EXPECT_TRUE(panel.children.empty());
}

} // namespace
