/*
 * Implements the container side of the widget tree: inserting children sorted by z_order, removing
 * and reordering them without breaking a running update walk, redraw marks that climb to the root
 * and, at the top level, spread to overlapping siblings, and the recursive update, draw and
 * hit-search passes. Every pass threads one FlagsContext by reference: each node applies its own
 * FlagsMod on entry and restores both words on exit, but past_modal is never restored, so once set
 * at the modal widget it holds for the rest of the walk. AddChild and OnAttachedToManager pass the
 * manager down; DetachFromManager removes it, deepest first.
 */
#include "framework/widgets/widget_container.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/widget.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>

namespace Kest
{

namespace
{

// Hints of Reinsert.
constexpr int kHintEnd = 0;
// Starts the search at the first child, so the widget lands at the bottom of its z_order group.
constexpr int kHintFirst = 1;
// Starts the search at the reference's node, so the widget goes just under it when their z_order
// allows.
constexpr int kHintBelow = 2;
// Starts the search at the node after the reference, so the widget goes just over it.
constexpr int kHintAbove = 3;

} // namespace

bool WidgetContainer::OverlapsWith(const WidgetContainer* other) const
{
    const Rect a = GetBounds();
    const Rect b = other->GetBounds();
    // Far edges in 64 bits: a widget placed at the int limits must not wrap around.
    const auto right = [](int start, int extent) { return static_cast<long long>(start) + extent; };
    // Strict comparisons: rectangles that only share an edge, or that have zero width or height,
    // do not overlap.
    return b.mX < right(a.mX, a.mWidth) && b.mY < right(a.mY, a.mHeight) && a.mX < right(b.mX, b.mWidth) &&
           a.mY < right(b.mY, b.mHeight);
}

// Example with sibling z_orders [0, 1, 1, 2] and a new z_order 1 from the end hint: the forward
// loop does nothing, the backward loop steps over the 2 and stops at the second 1, giving [0, 1,
// 1, new, 2]. From the begin hint it stops at the first 1 and inserts before it.
WidgetContainer::ChildList::iterator WidgetContainer::InsertByZOrder(ChildList::iterator hint, WidgetContainer* widget)
{
    const int z = widget->z_order;
    auto it = hint;
    while (it != children.end() && (*it)->z_order < z)
        ++it;
    // An equal z_order met going forward puts the widget at the bottom of that group; a node at
    // the front with a higher z_order takes the widget in front of it.
    if (it != children.end() && (it == children.begin() || (*it)->z_order == z))
        return children.insert(it, widget);
    // Otherwise it steps back over any higher z_orders before the hint, so a hint far to the right
    // still keeps the list sorted.
    while (it != children.begin() && (*std::prev(it))->z_order > z)
        --it;
    return children.insert(it, widget);
}

void WidgetContainer::AddChild(WidgetContainer* widget)
{
    // Refuses null, the container itself and a present child, so a widget never appears twice in
    // one list.
    if (widget == nullptr || widget == this || HasChild(widget))
        return;
    InsertByZOrder(children.end(), widget);
    // The manager is copied even when null; only an attached container runs the attach hook and
    // the redraws.
    widget->manager = manager;
    widget->parent = this;
    if (manager != nullptr)
    {
        widget->OnAttachedToManager(manager);
        widget->InvalidateFully();
        manager->RefreshHover();
    }
    Invalidate();
}

void WidgetContainer::UnlinkNode(ChildList::iterator node)
{
    // When the removed node is the one a running WalkChildrenForUpdate stands on, the cursor moves
    // to the next node before the erase invalidates it; cursor_advanced tells the walk not to step
    // a second time.
    if (node == update_cursor)
    {
        ++update_cursor;
        cursor_advanced = true;
    }
    children.erase(node);
}

void WidgetContainer::RemoveChild(WidgetContainer* widget)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it == children.end())
        return;
    // Detaches while parent is still set, so the full invalidation inside DetachFromManager can
    // still climb to the root.
    DetachFromManager(widget);
    widget->parent = nullptr;
    // Looked up again: a detach hook may have reordered the list.
    it = std::find(children.begin(), children.end(), widget);
    if (it != children.end())
        UnlinkNode(it);
}

bool WidgetContainer::HasChild(const WidgetContainer* widget) const
{
    return std::find(children.begin(), children.end(), widget) != children.end();
}

void WidgetContainer::RemoveAllChildren(bool deleteThem, bool recursive)
{
    while (!children.empty())
    {
        WidgetContainer* child = children.front();
        RemoveChild(child);
        // Compares with the front again because RemoveChild may have left the child in the list.
        if (!children.empty() && children.front() == child)
            children.pop_front(); // a child that refused to leave would loop forever
        // The child is emptied before it is deleted, so its own children are never reached through
        // a deleted node.
        if (recursive)
            child->RemoveAllChildren(deleteThem, recursive);
        if (deleteThem)
            delete child;
    }
}

bool WidgetContainer::WalkEarlier(const WidgetContainer* a, const WidgetContainer* b, int& result) const
{
    // Depth first: each child is checked before its subtree, and the container itself is never
    // compared. When a and b are the same widget, the result is 1.
    for (const WidgetContainer* child : children)
    {
        if (child == a)
        {
            result = 1;
            return true;
        }
        if (child == b)
        {
            result = 0;
            return true;
        }
        if (child->WalkEarlier(a, b, result))
            return true;
    }
    return false;
}

bool WidgetContainer::IsEarlierInTree(const WidgetContainer* a, const WidgetContainer* b) const
{
    int result = 0;
    return WalkEarlier(a, b, result) && result == 1;
}

void WidgetContainer::InvalidateTree()
{
    Invalidate();
    for (WidgetContainer* child : children)
    {
        // Marking the child first makes its own Invalidate stop at once in InvalidateChild, so the
        // whole subtree costs one climb and no spreading to siblings.
        child->dirty = true;
        child->InvalidateTree();
    }
}

void WidgetContainer::Reinsert(WidgetContainer* widget, ChildList::iterator node, int hintKind,
                               WidgetContainer* reference)
{
    UnlinkNode(node);
    auto hint = children.end();
    if (hintKind == kHintFirst)
        hint = children.begin();
    else if (hintKind == kHintBelow || hintKind == kHintAbove)
    {
        // The reference is looked up after the widget's node is gone, so a missing reference keeps
        // the end hint.
        auto ref = std::find(children.begin(), children.end(), reference);
        if (ref != children.end())
            hint = hintKind == kHintBelow ? ref : std::next(ref);
    }
    InsertByZOrder(hint, widget);
    if (Widget* asWidget = widget->AsWidget())
        asWidget->OnZOrderChanged();
}

void WidgetContainer::RaiseToTop(WidgetContainer* widget)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it != children.end())
        Reinsert(widget, it, kHintEnd, nullptr);
}

void WidgetContainer::LowerToBottom(WidgetContainer* widget)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it != children.end())
        Reinsert(widget, it, kHintFirst, nullptr);
}

void WidgetContainer::PlaceBelow(WidgetContainer* widget, WidgetContainer* reference)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it != children.end() && reference != widget)
        Reinsert(widget, it, kHintBelow, reference);
}

void WidgetContainer::PlaceAbove(WidgetContainer* widget, WidgetContainer* reference)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it != children.end() && reference != widget)
        Reinsert(widget, it, kHintAbove, reference);
}

Point WidgetContainer::GetAbsolutePosition() const
{
    Point p{x, y};
    // Adds up every ancestor's x and y, including the root's.
    if (parent != nullptr)
    {
        const Point base = parent->GetAbsolutePosition();
        p.mX += base.mX;
        p.mY += base.mY;
    }
    return p;
}

void WidgetContainer::Invalidate()
{
    // Only the root stores the mark straight away; every other node goes through its parent, which
    // climbs and spreads.
    if (parent != nullptr)
        parent->InvalidateChild(this);
    else
        dirty = true;
}

void WidgetContainer::InvalidateFully()
{
    if (parent != nullptr)
        parent->InvalidateChildFully(this);
    else
        dirty = true;
}

void WidgetContainer::InvalidateChild(WidgetContainer* child)
{
    // An already marked child stops the climb, so repeated invalidations in one frame cost nothing
    // and the recursion between overlapping siblings ends.
    if (child->dirty)
        return;
    Invalidate();
    child->dirty = true;
    // Only top-level siblings are spread to; deeper containers redraw inside their parent anyway.
    if (parent != nullptr)
        return;
    // A child that is not opaque needs what lies under it redrawn too, so it goes the full way.
    if (child->has_alpha)
    {
        InvalidateChildFully(child);
        return;
    }
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    // Starts after the child: only siblings drawn above it can be overdrawn by its redraw.
    for (++it; it != children.end(); ++it)
    {
        WidgetContainer* sibling = *it;
        if (sibling->IsVisible() && sibling->OverlapsWith(child))
            InvalidateChild(sibling);
    }
}

void WidgetContainer::InvalidateChildFully(WidgetContainer* child)
{
    InvalidateFully();
    child->dirty = true;
    if (parent != nullptr)
        return;
    const auto node = std::find(children.begin(), children.end(), child);
    if (node == children.end())
        return;
    // Clips the child's bounds to this container, so an opaque cover only needs to hold the
    // visible part.
    const Rect area = child->GetBounds().Intersection(Rect(0, 0, width, height));
    // Walks down through the siblings drawn under the child. The first visible, fully opaque
    // widget whose bounds contain both corners of the area hides everything below it, so it is
    // marked and the walk stops there.
    for (auto it = node; it != children.begin();)
    {
        WidgetContainer* sibling = *--it;
        if (!sibling->IsVisible())
            continue;
        if (!sibling->HasTransparencies() && !sibling->has_alpha)
        {
            Widget* cover = sibling->AsWidget();
            if (cover != nullptr && cover->ContainsPoint(area.mX, area.mY) &&
                cover->ContainsPoint(area.mX + area.mWidth - 1, area.mY + area.mHeight - 1))
            {
                sibling->Invalidate();
                break;
            }
        }
        if (sibling->OverlapsWith(child))
            InvalidateChild(sibling);
    }
    // Starts at the child itself, which is already marked and returns at once, then marks the
    // overlapping siblings drawn above it.
    for (auto it = node; it != children.end(); ++it)
    {
        WidgetContainer* sibling = *it;
        if (sibling->IsVisible() && sibling->OverlapsWith(child))
            InvalidateChild(sibling);
    }
}

void WidgetContainer::OnAttachedToManager(WidgetManager* newManager)
{
    for (WidgetContainer* child : children)
    {
        child->manager = newManager;
        child->OnAttachedToManager(newManager);
        Invalidate();
    }
}

void WidgetContainer::OnDetachedFromManager(WidgetManager* oldManager)
{
    for (WidgetContainer* child : children)
    {
        oldManager->ForgetWidget(child);
        child->OnDetachedFromManager(oldManager);
        child->manager = nullptr;
    }
    // Drops the manager's popup_widget only when it names this container.
    if (oldManager->popup_widget == this)
        oldManager->popup_widget = nullptr;
}

void WidgetContainer::DetachFromManager(WidgetContainer* widget)
{
    WidgetManager* owner = widget->manager;
    // A widget without a manager is already detached; its whole subtree is skipped.
    if (owner == nullptr)
        return;
    // Children first, so each hook sees its subtree already gone from the manager.
    for (WidgetContainer* child : widget->children)
        DetachFromManager(child);
    owner->ForgetWidget(widget);
    owner->ForgetModalReferences(widget);
    widget->OnDetachedFromManager(owner);
    widget->InvalidateFully();
    widget->manager = nullptr;
}

template <typename Visit> void WidgetContainer::WalkChildrenForUpdate(FlagsContext& context, Visit visit)
{
    // Each step reads update_cursor again rather than a local iterator, because the visit may
    // unlink or reorder children through UnlinkNode and Reinsert, which move the cursor on.
    const WidgetManager* root = manager;
    update_cursor = children.begin();
    while (update_cursor != children.end())
    {
        cursor_advanced = false;
        WidgetContainer* child = *update_cursor;
        // Reaching the modal widget switches the rest of the traversal, in this list and beyond,
        // to context.flags; the nodes before it used flags_below_modal.
        if (root != nullptr && child == root->modal_widget)
            context.past_modal = true;
        visit(child);
        if (!cursor_advanced)
            ++update_cursor;
    }
    cursor_advanced = true;
}

void WidgetContainer::UpdateTree(FlagsContext& context)
{
    const int savedFlags = context.flags;
    const int savedBelow = context.flags_below_modal;
    // The container's own modifier changes both words for itself and its subtree; the saved values
    // are put back on return.
    context.flags = OwnMod().Apply(context.flags);
    context.flags_below_modal = OwnMod().Apply(context.flags_below_modal);
    if ((context.InEffect() & WidgetFlags::MARK_DIRTY) != 0)
        Invalidate();
    if (manager != nullptr)
    {
        // Comparing with the manager's pass count lets Update run at most once per update pass,
        // even when a widget is reached twice.
        if ((context.InEffect() & WidgetFlags::UPDATE) != 0 && manager->update_count != last_update_count)
        {
            last_update_count = manager->update_count;
            Update();
        }
        WalkChildrenForUpdate(context, [&context](WidgetContainer* child) { child->UpdateTree(context); });
    }
    context.flags = savedFlags;
    context.flags_below_modal = savedBelow;
}

void WidgetContainer::UpdateFTree(FlagsContext& context, float fraction)
{
    const int savedFlags = context.flags;
    const int savedBelow = context.flags_below_modal;
    context.flags = OwnMod().Apply(context.flags);
    context.flags_below_modal = OwnMod().Apply(context.flags_below_modal);
    // Unlike UpdateTree there is no per-pass guard and no check for a manager: UpdateF runs on
    // every call that has the UPDATE bit.
    if ((context.InEffect() & WidgetFlags::UPDATE) != 0)
        UpdateF(fraction);
    WalkChildrenForUpdate(context,
                          [&context, fraction](WidgetContainer* child) { child->UpdateFTree(context, fraction); });
    context.flags = savedFlags;
    context.flags_below_modal = savedBelow;
}

void WidgetContainer::DrawTree(FlagsContext& context, Graphics* g)
{
    // Queued overlays are flushed up to this container's priority before any of it is drawn, once
    // that priority is higher than the lowest one queued.
    if (manager != nullptr && priority > manager->min_deferred_priority)
        manager->FlushDeferredDraws(priority);
    const int savedFlags = context.flags;
    const int savedBelow = context.flags_below_modal;
    context.flags = OwnMod().Apply(context.flags);
    context.flags_below_modal = OwnMod().Apply(context.flags_below_modal);
    const int word = context.InEffect();
    if (clips && (word & WidgetFlags::CLIP) != 0)
        g->ClipRect(0, 0, width, height);
    // A leaf draws without saving state; with children, PushState and PopState keep Draw's changes
    // out of the graphics copies the children get.
    if (children.empty())
    {
        if ((word & WidgetFlags::DRAW) != 0)
            Draw(g);
    }
    else
    {
        if ((word & WidgetFlags::DRAW) != 0)
        {
            g->PushState();
            Draw(g);
            g->PopState();
        }
        const WidgetContainer* modal = manager != nullptr ? manager->modal_widget : nullptr;
        for (WidgetContainer* child : children)
        {
            // Hidden children are skipped and keep their dirty mark.
            if (!child->IsVisible())
                continue;
            // The modal widget itself is drawn with context.flags, not with the words below the
            // modal.
            if (child == modal)
                context.past_modal = true;
            // Each child gets its own translated copy, so one child's offset never carries over to
            // the next.
            Graphics copy(*g);
            copy.Translate(child->x, child->y);
            child->DrawTree(context, &copy);
            // Cleared after the subtree is drawn, even when the DRAW bit kept the child's own Draw
            // from running.
            child->dirty = false;
        }
    }
    context.flags = savedFlags;
    context.flags_below_modal = savedBelow;
}

void WidgetContainer::OnDisplayChangedTree()
{
    OnDisplayChanged();
    for (WidgetContainer* child : children)
        child->OnDisplayChangedTree();
}

Widget* WidgetContainer::FindWidgetAtPoint(int px, int py, int flags, bool& found, int* outX, int* outY)
{
    flags = OwnMod().Apply(flags);
    bool belowModal = false;
    const WidgetContainer* modal = manager != nullptr ? manager->modal_widget : nullptr;
    // Back to front: the last child is drawn on top, so it is tried first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        WidgetContainer* child = *it;
        int word = child->OwnMod().Apply(flags);
        // Children after the modal in this backward walk are drawn under it, so the manager's
        // below_modal_flags apply to them.
        if (belowModal && manager != nullptr)
            word = manager->below_modal_flags.Apply(word);
        // A child without ALLOW_MOUSE, hidden or hit-excluded hides its whole subtree from the
        // search.
        if ((word & WidgetFlags::ALLOW_MOUSE) != 0 && child->IsVisible() && !child->IsHitExcluded())
        {
            const int localX = px - child->x;
            const int localY = py - child->y;
            bool innerFound = false;
            // Its children are searched before the child itself, because they are drawn over it.
            if (Widget* inner = child->FindWidgetAtPoint(localX, localY, word, innerFound, outX, outY))
            {
                found = true;
                return inner;
            }
            Widget* asWidget = child->AsWidget();
            // A mouse_visible of false skips only the widget itself; its children were already
            // searched.
            if (asWidget != nullptr && asWidget->mouse_visible)
            {
                const Rect inner = asWidget->GetInnerRect();
                // The test uses this container's coordinates, the ones GetInnerRect returns, while
                // IsHitAt gets the child's local point.
                if (px >= inner.mX && px < inner.mX + inner.mWidth && py >= inner.mY && py < inner.mY + inner.mHeight)
                {
                    found = true;
                    if (asWidget->IsHitAt(localX, localY))
                    {
                        if (outX != nullptr)
                            *outX = localX;
                        if (outY != nullptr)
                            *outY = localY;
                        return asWidget;
                    }
                }
            }
        }
        // Marked after the modal child has been tried, so the modal widget itself is searched with
        // the unmodified word.
        if (child == modal)
            belowModal = true;
    }
    found = false;
    return nullptr;
}

} // namespace Kest
