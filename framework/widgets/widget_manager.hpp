#pragma once
// The root of the widget tree as the application drives it: every mouse and keyboard event, every change of
// the window's activation, the update passes and the redraw of the screen image go through it. It decides
// which widget receives each event: the hit search finds the widget under the pointer, a pressed widget
// captures the mouse until all its buttons are released, hover enter and leave follow the pointer, keys go
// to the focus widget, a modal widget cuts off mouse and focus for everything below it, and a popup closes
// when a press lands outside it.
//
// A modal layer is a widget (a modal dialog) above which input goes on and below which the layer's flags
// modifier applies. Layers stack: popping one restores the one beneath it and the focus it took.
//
// Click codes: 1 left, 2 left double click, 3 middle, -1 right, -2 right double click. Button bits of
// held_buttons and pressed_buttons: 1 left, 2 right, 4 middle. Main thread only.

#include "framework/raster/value_types.hpp"
#include "framework/widgets/widget.hpp"

#include <array>
#include <climits>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KestAppBase;

namespace Kest
{

class DrawJournal;

class Image;

class WidgetManager : public WidgetContainer
{
public:
    static constexpr int kKeyCount = 255; // key codes 0..254
    static constexpr int kNoDeferredPriority = INT_MAX;

    // One pushed modal layer: the widget it was pushed for and what it replaced.
    struct ModalState
    {
        Widget* widget = nullptr;
        Widget* previous_modal_widget = nullptr;
        Widget* previous_focus_widget = nullptr;
        FlagsMod previous_below_modal_flags;
    };

    explicit WidgetManager(KestAppBase* app);
    ~WidgetManager() override;

    // Stores both rectangles; the manager's size becomes the application rectangle's size plus twice its
    // offset.
    virtual void SetScaling(const Rect& appRect, const Rect& windowRect);
    // A window point into application coordinates (integer arithmetic, truncating toward zero). An empty
    // window rectangle (minimised, or no display yet) leaves the point unchanged.
    void MapWindowToApp(int& px, int& py) const;

    // A pointer position in application coordinates; a drag while the pressed widget holds buttons.
    virtual bool HandleMouseMoveOrDrag(int px, int py);
    virtual bool HandleMouseDown(int px, int py, int clickCode);
    virtual bool HandleMouseUp(int px, int py, int clickCode);
    virtual bool HandleMouseExit();
    // Signed wheel notches, to the focus widget.
    virtual void HandleMouseWheel(int steps);
    virtual bool HandleKeyDown(int key);
    virtual bool HandleKeyUp(int key);
    virtual bool HandleKeyChar(int character);
    virtual void OnAppFocusGained();
    // Every held key gets its key-up first, then the focus widget loses the focus (it gets it back on
    // OnAppFocusGained).
    virtual void OnAppFocusLost();
    // The pressed widget gets the release of every button it holds.
    virtual void ReleasePressedWidget();

    // One update pass; true while something is marked for redraw.
    virtual bool UpdateFrame();
    // The per-cycle pass with the share of a logical step.
    virtual bool UpdateCycle(float fraction);
    // Redraws the dirty top-level widgets into the screen image, then the queued overlays; true when
    // anything was drawn.
    virtual bool DrawDirtyWidgets();
    // How many passes, since the manager was made, painted only the places that changed (for tests).
    [[nodiscard]] int GetChangesOnlyPasses() const { return changes_only_passes; }
    // Every visible top-level widget into g, dirty or not; marks and overlays are left alone.
    void DrawTopLevelTo(Graphics* g);

    // Makes the widget the modal layer with the flags modifier for everything below it.
    void PushModal(Widget* widget, const FlagsMod& belowModal);
    // The same with mouse and focus cut off below (default_below_modal_flags).
    void PushModalDefault(Widget* widget);
    // Removes the newest layer when it is the widget's, restores the layer it replaced and, when nothing
    // has the focus, the focus it replaced; a replaced layer whose widget has left the tree is unwound with
    // it. Nothing for another widget.
    void PopModal(Widget* widget);

    void ForgetWidget(WidgetContainer* widget) override;
    // Everything is drawn again, whole: the screen's pixels may have been lost (a new display, a mode change).
    void InvalidateTree() override;
    // The layers stop naming a widget that leaves the tree as the one they replaced.
    void ForgetModalReferences(const WidgetContainer* widget);
    void SetFocus(Widget* widget) override;
    // After a change of the tree, visibility or bounds: the hover follows the widget under the pointer.
    void RefreshHover();
    void MouseMoveTo(int px, int py);

    // Queues a widget's overlay for this draw pass.
    void DeferDraw(Widget* widget, int overlayPriority);
    // Draws the queued overlays, lowest priority first, while their priority is below the limit.
    void FlushDeferredDraws(int limit);

    // Asks the owner for a cursor kind; nothing without one.
    void SetCursorKind(int kind);
    // The clipboard through the owner's hooks, else the system's.
    void CopyToClipboard(const std::string& text);
    [[nodiscard]] std::string GetClipboardText();

    void ShowPopup(Widget* widget);
    void ClosePopup();

    // The hit search from the root with the base word; out coordinates local to the found widget.
    Widget* FindWidgetAt(int px, int py, int* outX, int* outY);
    // The same, null for a disabled widget.
    Widget* FindEnabledWidgetAt(int px, int py, int* outX, int* outY);
    [[nodiscard]] int GetLayerBaseFlags() const;

    [[nodiscard]] bool IsLeftButtonDown() const { return (held_buttons & 1) != 0; }
    [[nodiscard]] bool IsRightButtonDown() const { return (held_buttons & 2) != 0; }
    [[nodiscard]] bool IsMiddleButtonDown() const { return (held_buttons & 4) != 0; }

    Widget* default_tab_widget = nullptr; // receives a typed Tab while Control is held
    Graphics* draw_graphics = nullptr;    // the context of the draw pass in progress
    KestAppBase* application = nullptr;   // the owner
    // Set by the owner: the pointer's shape (0 arrow, 1 hand, 2 dragging, 3 text I-beam) and whether
    // drawing goes through 3-D.
    std::function<void(int)> cursor_kind_handler;
    std::function<bool()> is_3d_query;
    // Set by the owner for a dialog that waits for its answer: one step of the application's main loop
    // (false once the loop is ending), and the removal of a dialog from the application's table by id.
    std::function<bool()> loop_step_handler;
    std::function<void(int)> remove_dialog_handler;
    // Set by the owner: the application's clipboard (Windows-1252 texts), which knows about demo playback.
    // Without them the widgets use the system clipboard directly.
    std::function<void(const std::string&)> clipboard_copy;
    std::function<std::string()> clipboard_text;
    // Typed characters 128..255 are accepted (the application's high-character flag); off: up to 127.
    bool high_characters = true;
    Image* screen_image = nullptr; // the display's screen image; null while no display runs
    Widget* popup_widget = nullptr;
    std::vector<std::pair<Widget*, int>> deferred_draws; // overlays queued in this draw pass
    int min_deferred_priority = kNoDeferredPriority;
    bool app_active = true;
    Widget* focus_widget = nullptr;
    Widget* pressed_widget = nullptr;
    Widget* hover_widget = nullptr;
    Widget* modal_widget = nullptr;
    FlagsMod inactive_flags;    // applied to default_flags while the application is inactive
    FlagsMod below_modal_flags; // for the widgets below modal_widget
    FlagsMod default_below_modal_flags{0, WidgetFlags::ALLOW_MOUSE | WidgetFlags::ALLOW_FOCUS};
    std::list<ModalState> modal_stack; // newest last
    Rect app_rect;
    Rect window_rect;
    bool mouse_in_window = false;
    int mouse_x = 0;
    int mouse_y = 0;
    int pressed_buttons = 0;  // buttons held on the pressed widget
    int held_buttons = 0;     // all buttons held
    int last_input_count = 0; // update passes run at the last input
    std::array<bool, kKeyCount> key_down{};
    int last_down_button = 0; // 1 left, -1 right, 2 middle
    int default_flags = WidgetFlags::DEFAULT;
    // Set by an owner whose widgets may draw outside their bounds or see-through: once anything is marked,
    // the draw pass redraws every visible top-level widget, bottom up, and a pass with nothing marked draws
    // nothing. Off: only the marked widgets are redrawn.
    bool redraw_all_when_dirty = false;
    // Set by an owner whose picture mostly stands still for a while (a scene held under a dialog): with
    // redraw_all_when_dirty, a pass draws every widget onto a journal first and paints the screen only where
    // that differs from the pass before, exactly as a whole redraw would paint it there. Only in 2-D.
    bool redraw_changes_only = false;

protected:
    void SetModalLayer(Widget* widget, const FlagsMod& belowModal);
    [[nodiscard]] FlagsContext MakeContext() const;
    void HandleMouseDrag(int px, int py);
    // Each button of the mask, left, right, middle, is released on the widget at the last pointer position.
    void ReleaseButtonsOn(Widget* widget, int mask);
    void EnterWidget(Widget* widget);
    void LeaveWidget(Widget* widget);
    // The point relative to the widget's absolute position.
    [[nodiscard]] static Point ToWidget(const Widget* widget, int px, int py);

    // The button bit of a click code: negative codes are the right button, 3 the middle, else the left.
    [[nodiscard]] static int ButtonBitOf(int clickCode);

private:
    // The pass of redraw_changes_only: true when it painted anything, false when it could not be taken (the
    // caller then draws in full).
    bool DrawChangesOnly(FlagsContext& context, bool& drew);
    void DrawChildrenTo(FlagsContext& context, Graphics& graphics, bool in3D);

    // What the screen shows now, drawing by drawing, while changes-only passes follow one another; null when
    // a pass drew the screen another way since.
    std::unique_ptr<DrawJournal> shown_journal;
    std::unique_ptr<DrawJournal> spare_journal;
    const Image* journal_screen = nullptr;
    // A frame drew something no journal can write down: changes-only passes wait until they are asked again.
    bool changes_only_refused = false;
    int changes_only_passes = 0;
};

} // namespace Kest
