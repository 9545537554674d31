/*
 * Implements the root of the widget tree. The input handlers keep the shared pointer, button, key,
 * hover, press and focus state, and choose the widget that receives each event through the hit
 * search, the pressed-widget capture and the modal layer's flags. The handlers set or clear the
 * manager's own pointer before calling into a widget, so a callback that re-enters the manager
 * sees the new state. The draw pass redraws marked top-level widgets either straight onto the
 * screen image or, with redraw_changes_only, onto a DrawJournal whose differences from the
 * previous pass are replayed onto the screen. Overlays queued with DeferDraw are drawn after the
 * widgets, and ForgetWidget drops every stored reference to a widget that leaves the tree.
 */
#include "framework/widgets/widget_manager.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/draw_journal.hpp"
#include "framework/graphics/graphics.hpp"
#include "platform/clipboard.hpp"
#include "platform/display.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kest
{

WidgetManager::WidgetManager(KestAppBase* app) : application(app)
{
    // The manager is the root of its own tree, so it is also its own manager; SetFocus accepts
    // only widgets whose manager is this one.
    manager = this;
}

WidgetManager::~WidgetManager() = default;

int WidgetManager::ButtonBitOf(int clickCode)
{
    if (clickCode < 0)
        return 2;
    // Codes 1 and 2 (left click and left double click) give bit 1, code 3 gives bit 4, and -1 and
    // -2 give bit 2.
    return clickCode == 3 ? 4 : 1;
}

void WidgetManager::SetScaling(const Rect& appRect, const Rect& windowRect)
{
    app_rect = appRect;
    window_rect = windowRect;
    // The offset counts on both sides: an application rectangle of (10, 20, 800 x 600) makes the
    // manager 820 x 640.
    width = appRect.mWidth + 2 * appRect.mX;
    height = appRect.mHeight + 2 * appRect.mY;
}

void WidgetManager::MapWindowToApp(int& px, int& py) const
{
    if (window_rect.mWidth <= 0 || window_rect.mHeight <= 0)
        return;
    // Worked example: with a window rectangle of (0, 0, 1600 x 1200) and an application rectangle
    // of (0, 0, 800 x 600), window x 401 becomes 401 * 800 / 1600 = 200.
    px = (px - window_rect.mX) * app_rect.mWidth / window_rect.mWidth + app_rect.mX;
    py = (py - window_rect.mY) * app_rect.mHeight / window_rect.mHeight + app_rect.mY;
}

int WidgetManager::GetLayerBaseFlags() const
{
    // While the application is inactive, inactive_flags modifies the base word; while it is
    // active, default_flags is used unchanged.
    return app_active ? default_flags : inactive_flags.Apply(default_flags);
}

FlagsContext WidgetManager::MakeContext() const
{
    FlagsContext context;
    context.flags = GetLayerBaseFlags();
    context.flags_below_modal = below_modal_flags.Apply(context.flags);
    // With no modal layer, every widget already counts as above it; otherwise DrawChildrenTo sets
    // past_modal once it reaches the modal widget.
    context.past_modal = modal_widget == nullptr;
    return context;
}

Point WidgetManager::ToWidget(const Widget* widget, int px, int py)
{
    const Point origin = widget->GetAbsolutePosition();
    return Point{px - origin.mX, py - origin.mY};
}

Widget* WidgetManager::FindWidgetAt(int px, int py, int* outX, int* outY)
{
    bool found = false;
    // The root's own FlagsMod applies inside the search.
    return FindWidgetAtPoint(px, py, GetLayerBaseFlags(), found, outX, outY);
}

Widget* WidgetManager::FindEnabledWidgetAt(int px, int py, int* outX, int* outY)
{
    Widget* widget = FindWidgetAt(px, py, outX, outY);
    // A disabled hit yields null rather than the widget beneath it, so a disabled widget still
    // blocks the pointer.
    return widget != nullptr && widget->disabled ? nullptr : widget;
}

// --- Hover -----------------------------------------------------------------------------------------------

void WidgetManager::EnterWidget(Widget* widget)
{
    // is_over is set before OnMouseEnter, so the callback already sees the widget as hovered.
    widget->is_over = true;
    widget->OnMouseEnter();
    if (widget->wants_hand_cursor)
        widget->SetHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget)
{
    widget->is_over = false;
    widget->OnMouseLeave();
    if (widget->wants_hand_cursor)
        widget->SetHandCursor(false);
}

// The position is stored before the hit search, so the callbacks below read the new mouse_x and
// mouse_y.
void WidgetManager::MouseMoveTo(int px, int py)
{
    const int oldX = mouse_x;
    const int oldY = mouse_y;
    mouse_x = px;
    mouse_y = py;
    int localX = px;
    int localY = py;
    Widget* found = FindEnabledWidgetAt(px, py, &localX, &localY);
    if (found != hover_widget)
    {
        if (Widget* old = hover_widget)
        {
            hover_widget = nullptr;
            LeaveWidget(old);
        }
        hover_widget = found;
        // A newly entered widget always gets one OnMouseMove, even when the pointer did not move,
        // for example after RefreshHover.
        if (found != nullptr)
        {
            EnterWidget(found);
            found->OnMouseMove(localX, localY);
        }
    }
    else if (found != nullptr && (px != oldX || py != oldY))
        found->OnMouseMove(localX, localY);
}

void WidgetManager::RefreshHover()
{
    // While a widget holds buttons, the hover is only ever dropped here, never moved to another
    // widget; HandleMouseDrag gives it back to the pressed widget.
    if (pressed_widget != nullptr)
    {
        if (hover_widget != nullptr && FindEnabledWidgetAt(mouse_x, mouse_y, nullptr, nullptr) != pressed_widget)
        {
            Widget* old = hover_widget;
            hover_widget = nullptr;
            LeaveWidget(old);
        }
    }
    else if (mouse_in_window)
        MouseMoveTo(mouse_x, mouse_y);
}

// --- Mouse -----------------------------------------------------------------------------------------------

bool WidgetManager::HandleMouseMoveOrDrag(int px, int py)
{
    last_input_count = update_count;
    // pressed_buttons rather than held_buttons decides this: a button that went down over no
    // widget counts as a plain move.
    if (pressed_buttons != 0)
        HandleMouseDrag(px, py);
    else
    {
        mouse_in_window = true;
        MouseMoveTo(px, py);
    }
    return true;
}

void WidgetManager::HandleMouseDrag(int px, int py)
{
    mouse_in_window = true;
    mouse_x = px;
    mouse_y = py;
    if (hover_widget != nullptr && hover_widget != pressed_widget)
    {
        Widget* old = hover_widget;
        hover_widget = nullptr;
        LeaveWidget(old);
    }
    Widget* pressed = pressed_widget;
    if (pressed == nullptr)
        return;
    const Point local = ToWidget(pressed, px, py);
    pressed->OnMouseDrag(local.mX, local.mY);
    // OnMouseDrag may release the widget, for example through ReleasePressedWidget or
    // ForgetWidget; in that case it must not be entered again here.
    if (pressed_widget != pressed)
        return; // the drag released it
    Widget* under = FindEnabledWidgetAt(px, py, nullptr, nullptr);
    // During a drag only the pressed widget can be hovered: it is entered when the pointer comes
    // back over it and left when the pointer goes off it.
    if (under == pressed)
    {
        if (hover_widget == nullptr)
        {
            hover_widget = pressed;
            EnterWidget(pressed);
        }
    }
    else if (Widget* old = hover_widget)
    {
        hover_widget = nullptr;
        LeaveWidget(old);
    }
}

bool WidgetManager::HandleMouseDown(int px, int py, int clickCode)
{
    last_input_count = update_count;
    const int bit = ButtonBitOf(clickCode);
    held_buttons |= bit;
    // The hover is brought up to date first, so a press without a move before it still enters the
    // widget under it.
    MouseMoveTo(px, py);
    // The popup closes before the hit search, so the search no longer sees it.
    if (popup_widget != nullptr && !popup_widget->ContainsPoint(px, py))
        ClosePopup();
    int localX = px;
    int localY = py;
    Widget* target = FindEnabledWidgetAt(px, py, &localX, &localY);
    // Capture: while any button is held on a widget, further presses go to that widget wherever
    // they land.
    if (pressed_widget != nullptr)
        target = pressed_widget;
    pressed_buttons |= bit;
    // Example: a right press (code -1, bit 2) gives -1, and a middle press (code 3, bit 4) gives
    // 2.
    last_down_button = bit == 2 ? -1 : bit == 4 ? 2 : 1;
    pressed_widget = target;
    if (target != nullptr)
    {
        // The focus moves before OnMouseDown, so the widget handles its press already focused.
        if (target->AcceptsFocus())
            SetFocus(target);
        target->is_down = true;
        target->OnMouseDown(localX, localY, clickCode);
    }
    return true;
}

bool WidgetManager::HandleMouseUp(int px, int py, int clickCode)
{
    last_input_count = update_count;
    const int bit = ButtonBitOf(clickCode);
    held_buttons &= ~bit;
    // A release reaches the pressed widget only for a button it holds; releasing a button pressed
    // elsewhere only clears that bit.
    if (pressed_widget != nullptr && (pressed_buttons & bit) != 0)
    {
        Widget* widget = pressed_widget;
        pressed_buttons &= ~bit;
        // The capture ends with the last held button, and it is cleared before OnMouseUp so that
        // the callback may start a new press.
        if (pressed_buttons == 0)
            pressed_widget = nullptr;
        widget->is_down = false;
        const Point local = ToWidget(widget, px, py);
        widget->OnMouseUp(local.mX, local.mY, clickCode);
    }
    else
        pressed_buttons &= ~bit;
    // The hover is re-evaluated after the release, since during capture only the pressed widget
    // could be hovered.
    MouseMoveTo(px, py);
    return true;
}

void WidgetManager::ReleaseButtonsOn(Widget* widget, int mask)
{
    // Both tables are in the order left, right, middle. A mask of 5 sends OnMouseUp with code 1
    // and then with code 3.
    static constexpr int kBits[3] = {1, 2, 4};
    static constexpr int kCodes[3] = {1, -1, 3};
    for (int i = 0; i < 3; ++i)
    {
        if ((mask & kBits[i]) == 0)
            continue;
        widget->is_down = false;
        const Point local = ToWidget(widget, mouse_x, mouse_y);
        widget->OnMouseUp(local.mX, local.mY, kCodes[i]);
    }
}

void WidgetManager::ReleasePressedWidget()
{
    if (pressed_widget != nullptr && pressed_buttons != 0)
    {
        Widget* widget = pressed_widget;
        const int mask = pressed_buttons;
        // The state is cleared before the callbacks, so a release handler that calls back in finds
        // no pressed widget.
        pressed_buttons = 0;
        pressed_widget = nullptr;
        ReleaseButtonsOn(widget, mask);
    }
    // This also resets a pressed widget that holds no buttons.
    pressed_buttons = 0;
    pressed_widget = nullptr;
}

bool WidgetManager::HandleMouseExit()
{
    last_input_count = update_count;
    mouse_in_window = false;
    // The pressed widget keeps its capture: only the hover ends when the pointer leaves the
    // window.
    if (Widget* old = hover_widget)
    {
        hover_widget = nullptr;
        LeaveWidget(old);
    }
    return true;
}

void WidgetManager::HandleMouseWheel(int steps)
{
    last_input_count = update_count;
    if (focus_widget != nullptr)
        focus_widget->OnMouseWheel(steps);
}

// --- Keyboard and focus ----------------------------------------------------------------------------------

bool WidgetManager::HandleKeyDown(int key)
{
    last_input_count = update_count;
    // Codes outside 0..254 are not tracked, but they still reach the focus widget.
    if (key >= 0 && key < kKeyCount)
        key_down[static_cast<std::size_t>(key)] = true;
    if (focus_widget != nullptr)
        focus_widget->OnKeyPressed(key);
    return true;
}

bool WidgetManager::HandleKeyUp(int key)
{
    last_input_count = update_count;
    if (key >= 0 && key < kKeyCount)
        key_down[static_cast<std::size_t>(key)] = false;
    // A release of key 9 while key 17 is held is swallowed, matching HandleKeyChar, which sends
    // that combination to default_tab_widget instead of the focus widget.
    if (key == 9 && key_down[17])
        return true;
    if (focus_widget != nullptr)
        focus_widget->OnKeyReleased(key);
    return true;
}

bool WidgetManager::HandleKeyChar(int character)
{
    last_input_count = update_count;
    // Only the low byte is compared. When default_tab_widget is null, the character is dropped
    // rather than given to the focus widget.
    if ((character & 0xFF) == 9 && key_down[17])
    {
        if (default_tab_widget != nullptr)
            default_tab_widget->OnCharTyped(9);
    }
    else if (focus_widget != nullptr)
        focus_widget->OnCharTyped(character);
    return true;
}

void WidgetManager::SetFocus(Widget* widget)
{
    if (widget == focus_widget)
        return;
    if (Widget* old = focus_widget)
    {
        // The old widget is cleared before OnFocusLost, so the callback sees no focus widget.
        focus_widget = nullptr;
        old->OnFocusLost();
    }
    // A widget of another manager, or null, leaves nothing focused.
    if (widget != nullptr && widget->manager == this)
    {
        focus_widget = widget;
        // While the application is inactive the widget still becomes the focus widget, but
        // OnFocusGained is delayed until OnAppFocusGained.
        if (app_active)
            widget->OnFocusGained();
    }
    else
        focus_widget = nullptr;
}

void WidgetManager::OnAppFocusGained()
{
    if (app_active)
        return;
    app_active = true;
    if (focus_widget != nullptr)
        focus_widget->OnFocusGained();
}

void WidgetManager::OnAppFocusLost()
{
    if (!app_active)
        return;
    // Only held_buttons is cleared: a pressed widget keeps pressed_buttons and its capture.
    held_buttons = 0;
    for (int key = 0; key < kKeyCount; ++key)
        if (key_down[static_cast<std::size_t>(key)])
            HandleKeyUp(key);
    app_active = false;
    if (focus_widget != nullptr)
        focus_widget->OnFocusLost();
}

void WidgetManager::ForgetWidget(WidgetContainer* widget)
{
    if (widget == nullptr)
        return;
    if (widget == hover_widget)
    {
        hover_widget = nullptr;
        // Each reference is cleared and the matching end event (leave, release, focus lost) is
        // delivered, so the widget sees its state closed before it goes.
        LeaveWidget(widget->AsWidget());
    }
    if (widget == pressed_widget)
    {
        pressed_widget = nullptr;
        const int mask = pressed_buttons;
        pressed_buttons = 0;
        ReleaseButtonsOn(widget->AsWidget(), mask);
    }
    if (widget == focus_widget)
    {
        focus_widget = nullptr;
        widget->AsWidget()->OnFocusLost();
    }
    if (widget == modal_widget)
        modal_widget = nullptr;
    if (widget == default_tab_widget)
        default_tab_widget = nullptr;
    // Entries are nulled rather than erased, because FlushDeferredDraws walks the queue by index
    // and skips null entries.
    for (auto& entry : deferred_draws)
        if (entry.first == widget)
            entry.first = nullptr;
}

// --- Modal layers ----------------------------------------------------------------------------------------

void WidgetManager::SetModalLayer(Widget* widget, const FlagsMod& belowModal)
{
    modal_widget = widget;
    below_modal_flags = belowModal;
    // When the modifier takes mouse input away from the widgets below, a hovered or pressed widget
    // earlier in the tree than the modal widget is left or released at once instead of keeping the
    // pointer.
    if ((belowModal.remove_flags & WidgetFlags::ALLOW_MOUSE) != 0)
    {
        if (hover_widget != nullptr && IsEarlierInTree(hover_widget, widget))
        {
            Widget* old = hover_widget;
            hover_widget = nullptr;
            LeaveWidget(old);
        }
        if (pressed_widget != nullptr && IsEarlierInTree(pressed_widget, widget))
        {
            Widget* old = pressed_widget;
            const int mask = pressed_buttons;
            pressed_widget = nullptr;
            pressed_buttons = 0;
            ReleaseButtonsOn(old, mask);
        }
    }
    // The same holds for the focus when ALLOW_FOCUS is removed below the modal widget.
    if ((belowModal.remove_flags & WidgetFlags::ALLOW_FOCUS) != 0 && focus_widget != nullptr &&
        IsEarlierInTree(focus_widget, widget))
    {
        Widget* old = focus_widget;
        focus_widget = nullptr;
        old->OnFocusLost();
    }
}

void WidgetManager::PushModal(Widget* widget, const FlagsMod& belowModal)
{
    // The entry records what the new layer replaces, so PopModal can bring it back.
    modal_stack.push_back(ModalState{widget, modal_widget, focus_widget, below_modal_flags});
    SetModalLayer(widget, belowModal);
}

void WidgetManager::PushModalDefault(Widget* widget)
{
    PushModal(widget, default_below_modal_flags);
}

void WidgetManager::PopModal(Widget* widget)
{
    // Only the newest layer can be popped, and only by the widget it was pushed for.
    if (modal_stack.empty() || modal_stack.back().widget != widget)
        return;
    while (!modal_stack.empty())
    {
        const ModalState state = modal_stack.back();
        modal_stack.pop_back();
        SetModalLayer(state.previous_modal_widget, state.previous_below_modal_flags);
        if (focus_widget == nullptr && state.previous_focus_widget != nullptr)
        {
            focus_widget = state.previous_focus_widget;
            focus_widget->OnFocusGained();
        }
        // A restored null layer means either the bottom of the stack or a widget forgotten through
        // ForgetModalReferences. Example: with the stack [A, B] and A gone, popping B restores no
        // layer and continues to pop A's entry too.
        if (state.previous_modal_widget != nullptr)
            break;
    }
}

void WidgetManager::ForgetModalReferences(const WidgetContainer* widget)
{
    for (ModalState& state : modal_stack)
    {
        // Only the replaced widgets are cleared; the widget field of each entry is left for
        // PopModal's match.
        if (state.previous_modal_widget == widget)
            state.previous_modal_widget = nullptr;
        if (state.previous_focus_widget == widget)
            state.previous_focus_widget = nullptr;
    }
}

void WidgetManager::SetCursorKind(int kind)
{
    if (cursor_kind_handler)
        cursor_kind_handler(kind);
}

void WidgetManager::CopyToClipboard(const std::string& text)
{
    if (clipboard_copy)
        clipboard_copy(text);
    else
        Platform::SetClipboardText(text);
}

std::string WidgetManager::GetClipboardText()
{
    return clipboard_text ? clipboard_text() : Platform::GetClipboardText();
}

void WidgetManager::ShowPopup(Widget* widget)
{
    popup_widget = widget;
    // Only one popup is tracked; the widget joins the root's children, so ClosePopup removes it
    // from the tree.
    AddChild(widget);
}

void WidgetManager::ClosePopup()
{
    if (Widget* popup = popup_widget)
    {
        // The popup is cleared before RemoveChild, so the removal path no longer finds it as the
        // popup.
        popup_widget = nullptr;
        RemoveChild(popup);
    }
}

// --- Passes ----------------------------------------------------------------------------------------------

bool WidgetManager::UpdateFrame()
{
    // The context is built before the count advances. last_update_count and update_count are equal
    // after every frame pass, and last_input_count compares against them.
    FlagsContext context = MakeContext();
    ++update_count;
    last_update_count = update_count;
    UpdateTree(context);
    return dirty;
}

bool WidgetManager::UpdateCycle(float fraction)
{
    FlagsContext context = MakeContext();
    // Unlike UpdateFrame, this pass does not advance update_count.
    UpdateFTree(context, fraction);
    return dirty;
}

void WidgetManager::InvalidateTree()
{
    // Without a shown journal, the next changes-only pass treats the whole screen as changed.
    shown_journal.reset();
    WidgetContainer::InvalidateTree();
}

bool WidgetManager::DrawDirtyWidgets()
{
    if (screen_image == nullptr)
        return false;
    FlagsContext context = MakeContext();
    int dirtyCount = 0;
    bool shownMarked = false; // a hidden widget keeps its mark until it is shown
    for (WidgetContainer* child : children)
        if (child->dirty)
        {
            ++dirtyCount;
            shownMarked = shownMarked || child->IsVisible();
        }
    // Example: with three children where only a hidden one is marked and the root is not, nothing
    // is redrawn and the hidden child keeps its mark.
    if (redraw_all_when_dirty && (shownMarked || dirty))
    {
        for (WidgetContainer* child : children)
            child->dirty = true;
        dirtyCount = static_cast<int>(children.size());
    }
    // Overlays queued during an earlier pass are dropped; only the ones this pass queues get
    // drawn.
    deferred_draws.clear();
    min_deferred_priority = kNoDeferredPriority;
    // The root's mark is the application's "something to draw" (a stand-in root marks only itself); what is
    // marked from here on waits for the next pass.
    const bool rootMarked = dirty;
    dirty = false;

    // Turning redraw_changes_only off and on again is what lets a refused changes-only pass be
    // tried again.
    if (!redraw_changes_only)
        changes_only_refused = false;
    if (dirtyCount > 0 && redraw_all_when_dirty && redraw_changes_only && !changes_only_refused)
    {
        bool drew = false;
        if (DrawChangesOnly(context, drew))
            return drew;
        // The full draw starts from a fresh context, with past_modal as MakeContext gives it.
        context = MakeContext();
    }
    Graphics g(screen_image);
    draw_graphics = &g;
    auto* surface = dynamic_cast<DDImage*>(screen_image);
    // The surface stays locked for the whole draw and the overlay flush, and is unlocked only when
    // this lock succeeded.
    const bool locked = surface != nullptr && surface->LockSurface();
    bool drew = false;
    if (dirtyCount > 0)
    {
        // Drawn another way: the journal no longer tells what the screen shows.
        shown_journal.reset();
        const bool in3D = is_3d_query ? is_3d_query() : false;
        for (WidgetContainer* child : children)
            if (child->dirty && child->IsVisible())
                drew = true;
        DrawChildrenTo(context, g, in3D);
    }
    FlushDeferredDraws(kNoDeferredPriority);
    if (locked)
        surface->UnlockSurface();
    draw_graphics = nullptr;
    // A marked root reports a draw even when no child was drawn.
    return drew || rootMarked;
}

void WidgetManager::DrawChildrenTo(FlagsContext& context, Graphics& graphics, bool in3D)
{
    Graphics base(graphics);
    // Children are placed relative to the application rectangle's offset, which SetScaling adds
    // around it.
    base.Translate(-app_rect.mX, -app_rect.mY);
    for (WidgetContainer* child : children)
    {
        // This is set before the skip, so every child after the modal widget counts as above it
        // even when the modal widget itself is not drawn.
        if (child == modal_widget)
            context.past_modal = true;
        if (!child->dirty || !child->IsVisible())
            continue;
        Graphics copy(base);
        // In 2-D, stretches use nearest-pixel sampling; in 3-D, linear filtering is used instead.
        copy.SetNearestStretch(!in3D);
        copy.SetLinearFilter(in3D);
        copy.Translate(child->x, child->y);
        child->DrawTree(context, &copy);
        // Only children that were drawn lose their mark; hidden ones keep it for a later pass.
        child->dirty = false;
    }
}

namespace
{

bool IsWhole(const std::vector<Rect>& areas, int width, int height)
{
    return areas.size() == 1 && areas[0] == Rect(0, 0, width, height);
}

// The screen's pixels as it holds them (a surface's in its own layout), rows packed.
std::vector<std::uint8_t> ScreenPixels(Image* screen)
{
    std::vector<std::uint8_t> pixels;
    auto* surfaceImage = dynamic_cast<DDImage*>(screen);
    if (surfaceImage != nullptr && surfaceImage->Surface != nullptr)
    {
        Platform::SurfaceDesc desc;
        // A failed lock yields an empty vector, the same as an image of neither kind.
        if (surfaceImage->Surface->Lock(nullptr, desc, Platform::DDLOCK_WAIT | Platform::DDLOCK_READONLY) < 0)
            return pixels;
        // Bytes per row come from the width and the pixel size; for example, 800 pixels at 32 bits
        // give 3200. The pitch may be larger, so rows are copied one by one and the padding is
        // dropped.
        const std::size_t row = static_cast<std::size_t>(screen->GetWidth()) * (desc.pixelFormat.rgbBitCount / 8);
        for (int y = 0; y < screen->GetHeight(); ++y)
        {
            const auto* from =
                static_cast<const std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
            pixels.insert(pixels.end(), from, from + row);
        }
        surfaceImage->Surface->Unlock();
        return pixels;
    }
    if (auto* memory = dynamic_cast<MemoryImage*>(screen))
    {
        const auto* bits = reinterpret_cast<const std::uint8_t*>(memory->GetBits());
        if (bits != nullptr)
            pixels.assign(bits, bits + static_cast<std::size_t>(screen->GetWidth()) * screen->GetHeight() * 4);
    }
    return pixels;
}

void SetScreenPixels(Image* screen, const std::vector<std::uint8_t>& pixels)
{
    auto* surfaceImage = dynamic_cast<DDImage*>(screen);
    if (surfaceImage != nullptr && surfaceImage->Surface != nullptr)
    {
        Platform::SurfaceDesc desc;
        if (surfaceImage->Surface->Lock(nullptr, desc, Platform::DDLOCK_WAIT) < 0)
            return;
        const std::size_t row = static_cast<std::size_t>(screen->GetWidth()) * (desc.pixelFormat.rgbBitCount / 8);
        // Rows are written only while the vector holds a whole row, so an empty vector changes
        // nothing.
        for (int y = 0; y < screen->GetHeight() && (static_cast<std::size_t>(y) + 1) * row <= pixels.size(); ++y)
            std::memcpy(static_cast<std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch,
                        pixels.data() + static_cast<std::size_t>(y) * row, row);
        surfaceImage->Surface->Unlock();
        return;
    }
    if (auto* memory = dynamic_cast<MemoryImage*>(screen))
    {
        if (memory->GetBits() != nullptr && !pixels.empty())
        {
            std::memcpy(memory->GetBits(), pixels.data(), pixels.size());
            memory->OnPixelsChanged();
        }
    }
}

} // namespace

bool WidgetManager::DrawChangesOnly(FlagsContext& context, bool& drew)
{
    // The 3-D device draws its frames whole.
    if ((is_3d_query && is_3d_query()) || screen_image->DrawsIn3D())
        return false;
    const int screen_width = screen_image->GetWidth();
    const int screen_height = screen_image->GetHeight();
    // A different screen image, or a size change, means the recorded frame no longer describes the
    // screen.
    if (journal_screen != screen_image || (shown_journal != nullptr && (shown_journal->GetWidth() != screen_width ||
                                                                        shown_journal->GetHeight() != screen_height)))
        shown_journal.reset();
    journal_screen = screen_image;
    // The journal of the pass before last is reused when its size still fits, so a pass normally
    // allocates nothing.
    std::unique_ptr<DrawJournal> journal = std::move(spare_journal);
    if (journal == nullptr || journal->GetWidth() != screen_width || journal->GetHeight() != screen_height)
        journal = std::make_unique<DrawJournal>(screen_width, screen_height);
    journal->Clear();

    // The frame as it would be drawn, onto the journal: the widgets draw exactly once a pass, as they do when
    // drawn straight onto the screen. A drawing the journal can't write down sends the frame on to the screen.
    Graphics g(journal.get());
    draw_graphics = &g;
    // The fallback is cleared right after the pass, so later drawings never reach the screen
    // through this journal.
    journal->FallBackTo(screen_image);
    DrawChildrenTo(context, g, false);
    FlushDeferredDraws(kNoDeferredPriority);
    journal->FallBackTo(nullptr);
    draw_graphics = nullptr;

    if (!journal->Complete())
    {
        // Something went straight into pixels: this frame went to the screen in full, and the ones after it
        // are drawn there too until the owner asks anew.
        changes_only_refused = true;
        shown_journal.reset();
        // The journal is kept as the spare, but there is no shown frame now, so the next accepted
        // pass paints the whole screen.
        spare_journal = std::move(journal);
        drew = true;
        return true;
    }

    const std::vector<Rect> areas = shown_journal != nullptr
                                        ? DrawJournal::ChangedAreas(*shown_journal, *journal)
                                        : std::vector<Rect>{Rect(0, 0, screen_width, screen_height)};
    if (!areas.empty())
    {
        // Under the display's checks the screen is drawn a second time, whole, from the same pixels, and the
        // two pictures must agree: a drawing that paints differently when cut shows at once.
        const bool checked = Platform::PresentChecksOn() && !IsWhole(areas, screen_width, screen_height);
        std::vector<std::uint8_t> before;
        if (checked)
            before = ScreenPixels(screen_image);
        auto* surface = dynamic_cast<DDImage*>(screen_image);
        // The surface's write count before the replay lets NoteDrawnSince attribute the writes of
        // this replay to the areas.
        const std::uint64_t since = surface != nullptr ? surface->SurfaceWriteCount() : 0;
        bool locked = surface != nullptr && surface->LockSurface();
        for (const Rect& area : areas)
            journal->Replay(screen_image, area);
        if (locked)
            surface->UnlockSurface();
        if (checked)
        {
            const std::vector<std::uint8_t> cut = ScreenPixels(screen_image);
            // The screen is restored to its state before the replay, so the whole replay starts
            // from the same pixels as the cut one did.
            SetScreenPixels(screen_image, before);
            locked = surface != nullptr && surface->LockSurface();
            journal->Replay(screen_image, Rect(0, 0, screen_width, screen_height));
            if (locked)
                surface->UnlockSurface();
            const std::vector<std::uint8_t> whole = ScreenPixels(screen_image);
            if (whole != cut)
            {
                const std::size_t at = static_cast<std::size_t>(
                    std::mismatch(whole.begin(), whole.end(), cut.begin(), cut.end()).first - whole.begin());
                // Bytes per pixel follow from the snapshot size. Example: at 800 x 600 and
                // 1,920,000 bytes, that is 4; a first difference at byte 3208 is pixel 802, which
                // is (2, 1).
                const std::size_t pixel =
                    at /
                    std::max<std::size_t>(1, whole.size() / (static_cast<std::size_t>(screen_width) * screen_height));
                const int px = static_cast<int>(pixel % static_cast<std::size_t>(screen_width));
                const int py = static_cast<int>(pixel / static_cast<std::size_t>(screen_width));
                std::fprintf(stderr, "changes-only pass: first difference at pixel (%d, %d), drawn by: %s\n", px, py,
                             journal->DescribeAt(px, py).c_str());
                std::fprintf(stderr,
                             "changes-only pass: the screen painted in %zu area(s) differs from the whole "
                             "frame; the areas:",
                             areas.size());
                for (const Rect& area : areas)
                    std::fprintf(stderr, " (%d, %d, %d x %d)", area.mX, area.mY, area.mWidth, area.mHeight);
                std::fprintf(stderr, "\n");
                std::abort();
            }
        }
        // The screen changed only there: presenting it compares and copies only there too.
        if (surface != nullptr)
            surface->NoteDrawnSince(since, areas);
    }
    // The new frame becomes the shown one and the old one becomes the spare, so two journals
    // alternate between passes.
    spare_journal = std::move(shown_journal);
    shown_journal = std::move(journal);
    ++changes_only_passes;
    // A pass with no changed area still returns true, so the caller does not fall back to a full
    // draw.
    drew = !areas.empty();
    return true;
}

void WidgetManager::DrawTopLevelTo(Graphics* g)
{
    draw_graphics = g;
    FlagsContext context = MakeContext();
    for (WidgetContainer* child : children)
    {
        if (!child->IsVisible())
            continue;
        // Unlike DrawChildrenTo, there is no application-offset translation and no 3-D filtering,
        // and the marks are left as they are.
        Graphics copy(*g);
        copy.SetNearestStretch(true);
        copy.Translate(child->x, child->y);
        child->DrawTree(context, &copy);
    }
    draw_graphics = nullptr;
}

void WidgetManager::DeferDraw(Widget* widget, int overlayPriority)
{
    deferred_draws.emplace_back(widget, overlayPriority);
    // The running minimum lets FlushDeferredDraws start at the lowest queued priority without
    // sorting the queue.
    min_deferred_priority = std::min(min_deferred_priority, overlayPriority);
}

void WidgetManager::FlushDeferredDraws(int limit)
{
    // Outside a draw pass the queue is kept as it is.
    if (draw_graphics == nullptr)
        return;
    do
    {
        const int current = min_deferred_priority;
        // By index: an overlay may queue another while it draws.
        for (std::size_t i = 0; i < deferred_draws.size(); ++i)
        {
            Widget* widget = deferred_draws[i].first;
            if (widget == nullptr || deferred_draws[i].second != current)
                continue;
            // Entries are nulled before drawing, so an overlay that queues itself again is drawn
            // once more rather than looping within the same round.
            deferred_draws[i].first = nullptr;
            Graphics copy(*draw_graphics);
            copy.Translate(-app_rect.mX, -app_rect.mY);
            copy.Translate(widget->x, widget->y);
            copy.SetNearestStretch(!copy.mDrawsIn3D);
            copy.SetLinearFilter(copy.mDrawsIn3D);
            widget->DrawDeferredAtPriority(&copy, current);
        }
        // Example: with queued priorities 2, 7, 7 and a limit of 5, the round draws 2, the next
        // minimum becomes 7, and the loop stops with the 7s still queued.
        int next = kNoDeferredPriority;
        for (const auto& entry : deferred_draws)
            if (entry.first != nullptr)
                next = std::min(next, entry.second);
        min_deferred_priority = next;
        if (next == kNoDeferredPriority)
        {
            // Once nothing is left, the queue is emptied, and min_deferred_priority is already
            // reset.
            deferred_draws.clear();
            return;
        }
    } while (min_deferred_priority < limit);
}

} // namespace Kest
