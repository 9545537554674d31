#include "framework/widgets/widget.hpp"

#include "framework/widgets/widget_manager.hpp"

#include <algorithm>

namespace Kest
{

void WidgetContainer::AddChild(WidgetContainer* widget)
{
    if (widget == nullptr || HasChild(widget))
        return;
    children.push_back(widget);
    widget->manager = manager;
    widget->parent = this;
    if (manager != nullptr)
    {
        widget->OnAttachedToManager(manager);
        widget->Invalidate();
    }
    Invalidate();
}

void WidgetContainer::RemoveChild(WidgetContainer* widget)
{
    auto it = std::find(children.begin(), children.end(), widget);
    if (it == children.end())
        return;
    DetachFromManager(widget);
    widget->parent = nullptr;
    children.erase(it);
}

bool WidgetContainer::HasChild(const WidgetContainer* widget) const
{
    return std::find(children.begin(), children.end(), widget) != children.end();
}

void WidgetContainer::DetachFromManager(WidgetContainer* widget)
{
    WidgetManager* owner = widget->manager;
    if (owner == nullptr)
        return;
    for (WidgetContainer* child : widget->children)
        DetachFromManager(child);
    owner->ForgetWidget(widget);
    owner->ForgetModalReferences(widget);
    widget->OnDetachedFromManager(owner);
    // The parent is still set: the area the widget covered is redrawn.
    widget->Invalidate();
    widget->manager = nullptr;
}

void WidgetContainer::InvalidateTree()
{
    Invalidate();
    for (WidgetContainer* child : children)
    {
        child->dirty = true;
        child->InvalidateTree();
    }
}

void WidgetContainer::Invalidate()
{
    if (parent != nullptr)
        parent->InvalidateChild(this);
    else
        dirty = true;
}

void WidgetContainer::InvalidateChild(WidgetContainer* child)
{
    if (child->dirty)
        return;
    Invalidate();
    child->dirty = true;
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
}

void WidgetContainer::OnDisplayChangedTree()
{
    OnDisplayChanged();
    for (WidgetContainer* child : children)
        child->OnDisplayChangedTree();
}

void Widget::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    if (newX == x && newY == y && newWidth == width && newHeight == height)
        return;
    Invalidate();
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    Invalidate();
}

} // namespace Kest
