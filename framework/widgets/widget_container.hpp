#pragma once
// The base of the widget tree. A container keeps its children in drawing order (the first drawn first, at
// the bottom, ordered by z_order), its bounds in its parent's coordinates, its redraw mark and its flag
// modifier; it implements adding, removing and reordering children, invalidation that climbs to the root
// and spreads to overlapping top-level siblings, the update, fractional-update and draw traversals with
// flag inheritance and modal layering, and the front-to-back hit search.
//
// Nothing here owns a widget: containers point at their children, and the owner of each widget deletes it
// after taking it out of the tree (RemoveAllChildren with delete_them is the one exception). Main thread
// only.

#include "framework/raster/value_types.hpp"

#include <list>

namespace Kest
{

class Graphics;
class Widget;
class WidgetManager;

// The bits of a WidgetFlags word (an int): what reaches a widget in a pass.
struct WidgetFlags
{
    static constexpr int UPDATE = 1;       // Update and UpdateF run
    static constexpr int MARK_DIRTY = 2;   // marked for redraw on every update pass
    static constexpr int DRAW = 4;         // its own Draw runs (children are traversed either way)
    static constexpr int CLIP = 8;         // drawing is clipped to its bounds when it clips
    static constexpr int ALLOW_MOUSE = 16; // the hit search may find it or anything inside it
    static constexpr int ALLOW_FOCUS = 32; // it may keep the focus below a modal widget
    static constexpr int DEFAULT = UPDATE | DRAW | CLIP | ALLOW_MOUSE | ALLOW_FOCUS;
};

// Applied to a word: (word | add_flags) & ~remove_flags.
struct FlagsMod
{
    int add_flags = 0;
    int remove_flags = 0;

    [[nodiscard]] int Apply(int word) const { return (word | add_flags) & ~remove_flags; }
};

// Handed down a traversal: the word above and at the modal widget, the word below it, and whether the walk
// has reached the modal widget yet (true from the start when there is none).
struct FlagsContext
{
    int flags = WidgetFlags::DEFAULT;
    int flags_below_modal = WidgetFlags::DEFAULT;
    bool past_modal = true;

    [[nodiscard]] int InEffect() const { return past_modal ? flags : flags_below_modal; }
};

// Left, top, right, bottom.
struct Margins
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    Margins() = default;
    Margins(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
};

class WidgetContainer
{
public:
    using ChildList = std::list<WidgetContainer*>;

    WidgetContainer() : update_cursor(children.end()) {}
    // The children are neither detached nor deleted.
    virtual ~WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    [[nodiscard]] virtual Rect GetBounds() const { return Rect(x, y, width, height); }
    // A non-empty common area.
    [[nodiscard]] virtual bool OverlapsWith(const WidgetContainer* other) const;

    // Inserts the widget by z_order (top of its group) and attaches it to this container's manager;
    // nothing when it is a child already.
    virtual void AddChild(WidgetContainer* widget);
    // Detaches a child from the manager and unlinks it; nothing for a widget that is not a child.
    virtual void RemoveChild(WidgetContainer* widget);
    [[nodiscard]] virtual bool HasChild(const WidgetContainer* widget) const;
    // The manager drops what it holds of a widget that leaves the tree or is disabled.
    virtual void ForgetWidget(WidgetContainer* /*widget*/) {}
    // Removes the children one by one, first to last; recursive empties each removed child too, and
    // deleteThem deletes it.
    virtual void RemoveAllChildren(bool deleteThem, bool recursive);
    virtual void SetFocus(Widget* /*widget*/) {}
    // In this subtree's depth-first drawing order, whether a is met before b (false when neither is).
    [[nodiscard]] virtual bool IsEarlierInTree(const WidgetContainer* a, const WidgetContainer* b) const;
    // Marks this container and its whole subtree for redraw.
    virtual void InvalidateTree();

    // Reordering within the widget's z_order group; nothing for a widget that is not a child. None of
    // these invalidates anything.
    virtual void RaiseToTop(WidgetContainer* widget);
    virtual void LowerToBottom(WidgetContainer* widget);
    // A reference that is not a child places the widget at the top of its group.
    virtual void PlaceBelow(WidgetContainer* widget, WidgetContainer* reference);
    virtual void PlaceAbove(WidgetContainer* widget, WidgetContainer* reference);

    [[nodiscard]] virtual Point GetAbsolutePosition() const;
    // Climbs to the root; at the top level also marks the siblings drawn above the child that overlap it.
    virtual void InvalidateChild(WidgetContainer* child);
    virtual void Invalidate();
    // As InvalidateChild, but also redraws what shows through the child, down to an opaque cover.
    virtual void InvalidateChildFully(WidgetContainer* child);
    virtual void InvalidateFully();

    // The subtree under this container was attached to / detached from the manager.
    virtual void OnAttachedToManager(WidgetManager* newManager);
    virtual void OnDetachedFromManager(WidgetManager* oldManager);

    virtual void Update() { ++update_count; }
    virtual void UpdateTree(FlagsContext& context);
    // fraction: the share of a logical step handed down from the application.
    virtual void UpdateF(float /*fraction*/) {}
    virtual void UpdateFTree(FlagsContext& context, float fraction);
    virtual void Draw(Graphics* /*g*/) {}
    // g is already translated to this container's top-left corner.
    virtual void DrawTree(FlagsContext& context, Graphics* g);
    // System colours or the display mode changed: OnDisplayChanged of the whole subtree.
    virtual void OnDisplayChangedTree();
    virtual void OnDisplayChanged() {}

    // What a Widget adds; the plain container answers as an always visible, opaque, hit-less node.
    [[nodiscard]] virtual bool IsVisible() const { return true; }
    [[nodiscard]] virtual bool IsHitExcluded() const { return false; }
    [[nodiscard]] virtual bool HasTransparencies() const { return false; }
    [[nodiscard]] virtual Widget* AsWidget() { return nullptr; }

    // x, y in this container's coordinates; flags: the word in effect for its parent. outX, outY (may be
    // null) receive the point in the found widget's coordinates. found is set when a widget's inner area
    // took the point, even when its IsHitAt declined it.
    Widget* FindWidgetAtPoint(int px, int py, int flags, bool& found, int* outX, int* outY);
    // Places the widget so that z_order stays non-decreasing: from the end, at the top of its group; from
    // the first child, at the bottom of it. Returns the widget's node.
    ChildList::iterator InsertByZOrder(ChildList::iterator hint, WidgetContainer* widget);

    ChildList children;                // drawing order; not owned
    WidgetManager* manager = nullptr;  // null while detached; the manager points to itself
    WidgetContainer* parent = nullptr; // null for the manager and for detached widgets
    bool cursor_advanced = false;      // a removal or reorder already stepped update_cursor
    ChildList::iterator update_cursor; // the child the running update walk is at
    int last_update_count = 0;         // the manager's pass count at this widget's last Update
    int update_count = 0;              // Update calls (the manager: update passes)
    bool dirty = false;                // marked for redraw
    int x = 0;                         // bounds in the parent's coordinates
    int y = 0;
    int width = 0;
    int height = 0;
    bool has_alpha = false; // does not cover its rectangle opaquely
    bool clips = true;      // clipped to its bounds under WidgetFlags::CLIP
    int add_flags = 0;      // this container's FlagsMod, for itself and its subtree
    int remove_flags = 0;
    int priority = 0; // draw priority against queued overlays
    int z_order = 0;  // ordering among siblings

protected:
    // Detaches the widget's subtree, deepest first, from its manager: the manager forgets each widget and
    // the modal layers stop naming it, then OnDetachedFromManager; the widget is redrawn (its parent is
    // still set) and loses its manager.
    static void DetachFromManager(WidgetContainer* widget);

private:
    [[nodiscard]] FlagsMod OwnMod() const { return FlagsMod{add_flags, remove_flags}; }
    // Takes the child's node out, keeping a running update walk on the next node.
    void UnlinkNode(ChildList::iterator node);
    void Reinsert(WidgetContainer* widget, ChildList::iterator node, int hintKind, WidgetContainer* reference);
    // The removal-safe walk of the update passes.
    template <typename Visit> void WalkChildrenForUpdate(FlagsContext& context, Visit visit);
    [[nodiscard]] bool WalkEarlier(const WidgetContainer* a, const WidgetContainer* b, int& result) const;
};

} // namespace Kest
