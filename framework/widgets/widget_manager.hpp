#pragma once
// The root of the widget tree as the application drives it: every mouse and keyboard event, every change
// of the window's activation, the update passes and the redraw of the screen image go through it. This
// first form keeps the manager's own bookkeeping (the key table, the held and pressed buttons, the last
// pointer position, the scaling between window and application coordinates, the screen image and the
// redraw mark), the top-level widgets as its children and the stack of modal layers; it routes nothing yet:
// the hit search, hover and focus grow on top of it. Its operations are virtual so that a stand-in root can
// take the events meanwhile.
//
// A modal layer is a widget (a modal dialog) above which input goes on and below which the layer's flags
// modifier takes mouse and focus away. Layers stack: popping one restores the one beneath it.
//
// Click codes: 1 left, 2 left double click, 3 middle, -1 right, -2 right double click. Button bits of
// held_buttons and pressed_buttons: 1 left, 2 right, 4 middle. Main thread only.

#include "framework/raster/value_types.hpp"
#include "framework/widgets/widget.hpp"

#include <array>
#include <list>

class KestAppBase;

namespace Kest
{

class Image;

class WidgetManager : public WidgetContainer
{
public:
    static constexpr int kKeyCount = 255; // key codes 0..254

    // One pushed modal layer: the widget it was pushed for and what it replaced.
    struct ModalState
    {
        Widget* widget = nullptr;
        Widget* previous_modal_widget = nullptr;
        FlagsMod previous_below_modal_flags;
    };

    explicit WidgetManager(KestAppBase* app);
    ~WidgetManager() override;

    // Stores both rectangles; the manager's size becomes the application rectangle's size plus twice its
    // offset.
    virtual void SetScaling(const Rect& appRect, const Rect& windowRect);
    // A window point into application coordinates (integer arithmetic, truncating toward zero).
    void MapWindowToApp(int& x, int& y) const;

    // A pointer position in application coordinates; a drag while the pressed widget holds buttons.
    virtual bool HandleMouseMoveOrDrag(int x, int y);
    virtual bool HandleMouseDown(int x, int y, int clickCode);
    virtual bool HandleMouseUp(int x, int y, int clickCode);
    virtual bool HandleMouseExit();
    // Signed wheel notches.
    virtual void HandleMouseWheel(int steps);
    virtual bool HandleKeyDown(int key);
    virtual bool HandleKeyUp(int key);
    virtual bool HandleKeyChar(int character);
    virtual void OnAppFocusGained();
    // Every held key gets its key-up first.
    virtual void OnAppFocusLost();
    virtual void ReleasePressedWidget();

    // One update pass; true while something is marked for redraw.
    virtual bool UpdateFrame();
    // The per-cycle pass with the cycle's number of logical steps.
    virtual bool UpdateCycle(float steps);
    // Redraws what is marked into the screen image; true when anything was drawn.
    virtual bool DrawDirtyWidgets();

    // Makes the widget the modal layer with the flags modifier for everything below it.
    void PushModal(Widget* widget, const FlagsMod& belowModal);
    // The same with mouse and focus cut off below (default_below_modal_flags).
    void PushModalDefault(Widget* widget);
    // Removes the newest layer when it is the widget's and restores the layer it replaced; a replaced
    // layer whose widget has left the tree is unwound with it. Nothing for another widget.
    void PopModal(Widget* widget);
    void ForgetWidget(WidgetContainer* widget) override;
    // The layers stop naming a widget that leaves the tree as the one they replaced.
    void ForgetModalReferences(const WidgetContainer* widget);

    [[nodiscard]] bool IsLeftButtonDown() const { return (held_buttons & 1) != 0; }
    [[nodiscard]] bool IsRightButtonDown() const { return (held_buttons & 2) != 0; }
    [[nodiscard]] bool IsMiddleButtonDown() const { return (held_buttons & 4) != 0; }

    KestAppBase* application = nullptr; // the owner
    Image* screen_image = nullptr;      // the display's screen image; null while no display runs
    Rect app_rect;
    Rect window_rect;
    bool app_active = true;
    bool mouse_in_window = false;
    int mouse_x = 0;
    int mouse_y = 0;
    int pressed_buttons = 0;  // buttons held on the pressed widget
    int held_buttons = 0;     // all buttons held
    int last_down_button = 0; // 1 left, -1 right, 2 middle
    int last_input_count = 0; // update_count (passes run) at the last input
    std::array<bool, kKeyCount> key_down{};
    Widget* modal_widget = nullptr;
    FlagsMod below_modal_flags; // for the widgets below modal_widget
    FlagsMod default_below_modal_flags{0, WidgetFlags::ALLOW_MOUSE | WidgetFlags::ALLOW_FOCUS};
    std::list<ModalState> modal_stack; // newest last

protected:
    void SetModalLayer(Widget* widget, const FlagsMod& belowModal);

    // The button bit of a click code: negative codes are the right button, 3 the middle, else the left.
    [[nodiscard]] static int ButtonBitOf(int clickCode);
};

} // namespace Kest
