#include "framework/widgets/widget_manager.hpp"

namespace Kest
{

WidgetManager::WidgetManager(KestAppBase* app) : application(app)
{
    manager = this;
}

WidgetManager::~WidgetManager() = default;

int WidgetManager::ButtonBitOf(int clickCode)
{
    if (clickCode < 0)
        return 2;
    return clickCode == 3 ? 4 : 1;
}

void WidgetManager::SetScaling(const Rect& appRect, const Rect& windowRect)
{
    app_rect = appRect;
    window_rect = windowRect;
    width = appRect.mWidth + 2 * appRect.mX;
    height = appRect.mHeight + 2 * appRect.mY;
}

void WidgetManager::MapWindowToApp(int& x, int& y) const
{
    // An empty window rectangle (no display yet) maps nothing.
    if (window_rect.mWidth == 0 || window_rect.mHeight == 0)
        return;
    x = (x - window_rect.mX) * app_rect.mWidth / window_rect.mWidth + app_rect.mX;
    y = (y - window_rect.mY) * app_rect.mHeight / window_rect.mHeight + app_rect.mY;
}

bool WidgetManager::HandleMouseMoveOrDrag(int x, int y)
{
    last_input_count = update_count;
    mouse_in_window = true;
    mouse_x = x;
    mouse_y = y;
    return true;
}

bool WidgetManager::HandleMouseDown(int x, int y, int clickCode)
{
    last_input_count = update_count;
    const int bit = ButtonBitOf(clickCode);
    held_buttons |= bit;
    mouse_x = x;
    mouse_y = y;
    pressed_buttons |= bit;
    last_down_button = bit == 2 ? -1 : bit == 4 ? 2 : 1;
    return true;
}

bool WidgetManager::HandleMouseUp(int x, int y, int clickCode)
{
    last_input_count = update_count;
    const int bit = ButtonBitOf(clickCode);
    held_buttons &= ~bit;
    pressed_buttons &= ~bit;
    mouse_x = x;
    mouse_y = y;
    return true;
}

bool WidgetManager::HandleMouseExit()
{
    last_input_count = update_count;
    mouse_in_window = false;
    return true;
}

void WidgetManager::HandleMouseWheel(int)
{
    last_input_count = update_count;
}

bool WidgetManager::HandleKeyDown(int key)
{
    last_input_count = update_count;
    if (key >= 0 && key < kKeyCount)
        key_down[static_cast<std::size_t>(key)] = true;
    return true;
}

bool WidgetManager::HandleKeyUp(int key)
{
    last_input_count = update_count;
    if (key >= 0 && key < kKeyCount)
        key_down[static_cast<std::size_t>(key)] = false;
    return true;
}

bool WidgetManager::HandleKeyChar(int)
{
    last_input_count = update_count;
    return true;
}

void WidgetManager::OnAppFocusGained()
{
    app_active = true;
}

void WidgetManager::OnAppFocusLost()
{
    if (!app_active)
        return;
    held_buttons = 0;
    for (int key = 0; key < kKeyCount; ++key)
        if (key_down[static_cast<std::size_t>(key)])
            HandleKeyUp(key);
    app_active = false;
}

void WidgetManager::ReleasePressedWidget()
{
    pressed_buttons = 0;
}

bool WidgetManager::UpdateFrame()
{
    ++update_count;
    return dirty;
}

bool WidgetManager::UpdateCycle(float)
{
    return dirty;
}

bool WidgetManager::DrawDirtyWidgets()
{
    if (!dirty || screen_image == nullptr)
        return false;
    dirty = false;
    // Drawn: a widget marks itself (and the root) again on its next change only once its mark is clear.
    for (WidgetContainer* child : children)
        child->dirty = false;
    return true;
}

void WidgetManager::SetModalLayer(Widget* widget, const FlagsMod& belowModal)
{
    modal_widget = widget;
    below_modal_flags = belowModal;
}

void WidgetManager::PushModal(Widget* widget, const FlagsMod& belowModal)
{
    modal_stack.push_back(ModalState{widget, modal_widget, below_modal_flags});
    SetModalLayer(widget, belowModal);
}

void WidgetManager::PushModalDefault(Widget* widget)
{
    PushModal(widget, default_below_modal_flags);
}

void WidgetManager::PopModal(Widget* widget)
{
    if (modal_stack.empty() || modal_stack.back().widget != widget)
        return;
    while (!modal_stack.empty())
    {
        const ModalState state = modal_stack.back();
        modal_stack.pop_back();
        SetModalLayer(state.previous_modal_widget, state.previous_below_modal_flags);
        if (state.previous_modal_widget != nullptr)
            break;
    }
}

void WidgetManager::ForgetWidget(WidgetContainer* widget)
{
    if (widget != nullptr && widget == modal_widget)
        modal_widget = nullptr;
}

void WidgetManager::ForgetModalReferences(const WidgetContainer* widget)
{
    for (ModalState& state : modal_stack)
        if (state.previous_modal_widget == widget)
            state.previous_modal_widget = nullptr;
}

} // namespace Kest
