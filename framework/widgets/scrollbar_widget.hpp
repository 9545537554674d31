#pragma once
// A vertical or horizontal scroll bar: an arrow button at each end, a track, and a thumb whose length is
// the visible share of the range (never shorter than 8 pixels). The value runs from 0 to
// max_value - page_size. An arrow steps by 1 on press and, held, once more on every update after 25;
// pressing the track pages toward the pointer and, held, pages again after 25 updates and then every 5,
// for as long as the pointer stays on that side of the thumb; the thumb can be dragged.
//
// With nothing to scroll (max_value <= page_size) the bar and its buttons are disabled, and with auto_hide
// also hidden; every change of the range, page or value decides this again. The listener hears every
// SetValue, even one that changes nothing, and once more when clamping changed the value. Main thread only.

#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/widget.hpp"

#include <memory>

namespace Kest
{

class Graphics;
class ScrollbuttonWidget;
class ScrollListener;

class ScrollbarWidget : public Widget, public ButtonListener
{
public:
    // Colour table indices.
    static constexpr int kColorPaged = 0; // the track part being paged
    static constexpr int kColorTrack = 1;
    static constexpr int kColorThumb = 2; // also the buttons' background
    static constexpr int kColorThumbLight = 3;
    static constexpr int kColorThumbShadow = 4;
    static constexpr int kMinThumbLength = 8;
    // Held updates before an arrow or the track repeats, and the updates between page repeats.
    static constexpr int kRepeatDelay = 25;
    static constexpr int kPageRepeatEvery = 5;

    // scrollListener: must outlive the bar.
    ScrollbarWidget(int barId, ScrollListener* scrollListener);
    ~ScrollbarWidget() override;

    // Hiding happens at once; turning auto-hide off shows nothing until the next clamp decides.
    virtual void SetAutoHide(bool hide);
    virtual void SetMaxValue(double newMax);
    virtual void SetPageSize(double newPageSize);
    virtual void SetValue(double newValue);
    virtual void SetHorizontal(bool isHorizontal);
    // The bar's bounds, with square buttons at both ends of its length.
    virtual void SetBoundsWithButtons(int newX, int newY, int newWidth, int newHeight);
    // Within one unit of the end.
    [[nodiscard]] virtual bool IsAtEnd() const;
    virtual void GoToEnd();
    virtual void DrawBevelBox(Graphics* g, int boxX, int boxY, int boxWidth, int boxHeight);
    // Track and thumb in pixels along the bar; the thumb position counts from the bar's start.
    [[nodiscard]] virtual int GetTrackLength() const;
    [[nodiscard]] virtual int GetThumbLength() const;
    [[nodiscard]] virtual int GetThumbPosition() const;
    virtual void ClampValue();
    // The value that puts the thumb at a pixel position along the bar.
    virtual void SetValueFromThumb(int thumbPosition);
    // -1 before the thumb, 0 on it, 1 after it (local coordinates).
    [[nodiscard]] virtual int HitTestThumb(int px, int py) const;

    void Update() override;
    void Draw(Graphics* g) override;
    // Colours 2, 3 and 4 also reach both buttons as their background, light edge and shadow.
    void SetColorAt(int index, const Color& color) override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;
    void OnMouseButtonUp(int mx, int my, int button, int clicks) override;
    void OnMouseDrag(int mx, int my) override;
    void OnMouseUpAt(int /*mx*/, int /*my*/) override {}

    void OnButtonDown(int buttonId) override;
    void OnButtonClicked(int /*buttonId*/) override {}
    void OnButtonHeld(int buttonId) override;

    std::unique_ptr<ScrollbuttonWidget> up_button;   // id 0, at the start
    std::unique_ptr<ScrollbuttonWidget> down_button; // id 1, at the end
    bool auto_hide = false;
    int id = 0;
    double value = 0.0;
    double max_value = 0.0;
    double page_size = 0.0;
    bool horizontal = false;
    bool dragging = false;
    int drag_thumb_start = 0;
    int drag_start_x = 0;
    int drag_start_y = 0;
    int paging = 0; // 0 none, 1 toward the start, 2 toward the end
    int page_repeat_count = 0;
    int arrow_repeat_count = 0;
    int last_mouse_x = 0;
    int last_mouse_y = 0;
    ScrollListener* listener = nullptr;

private:
    [[nodiscard]] int ButtonLength() const;
    // +1 for the end button (id 1), -1 for the start button.
    void StepForButton(int buttonId);
};

} // namespace Kest
