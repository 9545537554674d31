#pragma once
// The base of the widget tree. A container keeps its children in drawing order (the first drawn first, at
// the bottom), the manager of the tree it is attached to and its redraw mark; the widget adds its position
// and visibility. The root of every tree is the widget manager, which is its own manager.
//
// This form holds what the application's dialog table relies on: adding and removing top-level widgets,
// attaching to and detaching from the manager, the redraw marks and the display-change notice. Ordering by
// z-order, the flag-driven traversals and the hit search belong to the tree built on top of it.
//
// Nothing here owns a widget: containers point at their children, the owner of each widget deletes it
// after taking it out of the tree. Main thread only.

#include "framework/raster/value_types.hpp"

#include <list>

namespace Kest
{

class WidgetManager;

// The bits of a WidgetFlags word (an int): what reaches a widget in a pass.
struct WidgetFlags
{
    static constexpr int UPDATE = 1;       // Update and UpdateF run
    static constexpr int MARK_DIRTY = 2;   // marked for redraw on every update pass
    static constexpr int DRAW = 4;         // its own Draw runs
    static constexpr int CLIP = 8;         // drawing is clipped to its bounds
    static constexpr int ALLOW_MOUSE = 16; // the hit search may find it or anything inside it
    static constexpr int ALLOW_FOCUS = 32; // it may keep the focus below a modal widget
};

// Applied to a word: (word | add_flags) & ~remove_flags.
struct FlagsMod
{
    int add_flags = 0;
    int remove_flags = 0;

    [[nodiscard]] int Apply(int word) const { return (word | add_flags) & ~remove_flags; }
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
    WidgetContainer() = default;
    // The children are neither detached nor deleted.
    virtual ~WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    // Puts the widget on top of the children and attaches it to this container's manager; nothing when it
    // is a child already.
    virtual void AddChild(WidgetContainer* widget);
    // Detaches a child from the manager and takes it out; nothing for a widget that is not a child.
    virtual void RemoveChild(WidgetContainer* widget);
    [[nodiscard]] virtual bool HasChild(const WidgetContainer* widget) const;
    // The manager drops what it holds of a widget that leaves the tree.
    virtual void ForgetWidget(WidgetContainer* /*widget*/) {}
    // Marks this container and its whole subtree for redraw.
    virtual void InvalidateTree();
    // With a parent: the parent's InvalidateChild; without: the own mark.
    virtual void Invalidate();
    // Nothing when the child is marked already; else this container climbs, then the child is marked.
    virtual void InvalidateChild(WidgetContainer* child);
    // The subtree under this container was attached to / detached from the manager.
    virtual void OnAttachedToManager(WidgetManager* newManager);
    virtual void OnDetachedFromManager(WidgetManager* oldManager);
    // System colours or the display mode changed: OnDisplayChanged of the whole subtree.
    virtual void OnDisplayChangedTree();
    virtual void OnDisplayChanged() {}

    std::list<WidgetContainer*> children; // drawing order; not owned
    WidgetManager* manager = nullptr;     // null while detached; the manager points to itself
    WidgetContainer* parent = nullptr;    // null for the manager and for detached widgets
    int update_count = 0;
    bool dirty = false; // marked for redraw
    int width = 0;
    int height = 0;

protected:
    // Detaches the widget's subtree, deepest first: the manager forgets each widget and the modal layers
    // stop naming it, then its OnDetachedFromManager; the widget is marked and loses its manager.
    void DetachFromManager(WidgetContainer* widget);
};

class Widget : public WidgetContainer
{
public:
    // Nothing when all four are unchanged; else the new bounds are stored and marked for redraw.
    virtual void SetBounds(int newX, int newY, int newWidth, int newHeight);
    void MoveTo(int newX, int newY) { SetBounds(newX, newY, width, height); }
    [[nodiscard]] Rect GetBounds() const { return Rect(x, y, width, height); }

    // Position in the parent's coordinates; the manager sits at 0, 0.
    int x = 0;
    int y = 0;
    bool visible = true;
};

} // namespace Kest
