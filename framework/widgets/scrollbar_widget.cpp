/*
 * Implements the scroll bar around a value kept in 0..max_value - page_size. Every change of
 * range, page or value passes through ClampValue, which bounds the value, decides whether the bar
 * and its two arrow buttons are enabled (and, with auto_hide, visible), and reports a value that
 * clamping moved. Track length, thumb length and thumb position are recomputed from the value,
 * range, page and bar size on each call, so hit-testing, dragging and drawing always agree. A
 * press starts either a thumb drag or paging, and Update keeps repeating pages until the release
 * or until the thumb reaches the pointer.
 */
#include "framework/widgets/scrollbar_widget.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/widget_listeners.hpp"

#include <algorithm>

namespace Kest
{

namespace
{

const Color kOpaqueBlack(0, 0, 0, 255);

} // namespace

ScrollbarWidget::ScrollbarWidget(int barId, ScrollListener* scrollListener)
    : up_button(std::make_unique<ScrollbuttonWidget>(0, this, 0)),
      down_button(std::make_unique<ScrollbuttonWidget>(1, this, 0)), id(barId), listener(scrollListener)
{
    // The bar starts disabled with an empty range; the first clamp enables it once max_value
    // exceeds page_size.
    disabled = true;
    up_button->disabled = true;
    down_button->disabled = true;
    AddChild(up_button.get());
    AddChild(down_button.get());
    // Straight into the table: the buttons' own defaults are the same shades already.
    colors = {Color(48, 48, 48, 255), Color(232, 232, 232, 255), Color(212, 212, 212, 255), Color(255, 255, 255, 255),
              Color(132, 132, 132, 255)};
}

ScrollbarWidget::~ScrollbarWidget()
{
    // The buttons belong to up_button and down_button; they leave the child list here, before
    // those members release them.
    RemoveAllChildren(false, false);
}

int ScrollbarWidget::ButtonLength() const
{
    // The buttons are square, so the up button's width is the button length along either
    // orientation.
    return up_button->width;
}

void ScrollbarWidget::SetAutoHide(bool hide)
{
    auto_hide = hide;
    if (!hide)
        return;
    SetVisible(false);
    down_button->SetVisible(false);
    up_button->SetVisible(false);
}

void ScrollbarWidget::SetMaxValue(double newMax)
{
    max_value = newMax;
    ClampValue();
    Invalidate();
}

void ScrollbarWidget::SetPageSize(double newPageSize)
{
    page_size = newPageSize;
    ClampValue();
    Invalidate();
}

void ScrollbarWidget::SetValue(double newValue)
{
    value = newValue;
    ClampValue();
    if (listener != nullptr)
        listener->OnScrollPositionChanged(id, value);
    Invalidate();
}

void ScrollbarWidget::SetHorizontal(bool isHorizontal)
{
    horizontal = isHorizontal;
    up_button->horizontal = isHorizontal;
    down_button->horizontal = isHorizontal;
}

void ScrollbarWidget::SetBoundsWithButtons(int newX, int newY, int newWidth, int newHeight)
{
    SetBounds(newX, newY, newWidth, newHeight);
    if (horizontal)
    {
        up_button->SetBounds(0, 0, newHeight, newHeight);
        down_button->SetBounds(newWidth - newHeight, 0, newHeight, newHeight);
    }
    else
    {
        up_button->SetBounds(0, 0, newWidth, newWidth);
        down_button->SetBounds(0, newHeight - newWidth, newWidth, newWidth);
    }
}

bool ScrollbarWidget::IsAtEnd() const
{
    // Example: max 100, page 20 and value 79 give 1, so the bar counts as at the end.
    return max_value - page_size - value <= 1.0;
}

void ScrollbarWidget::GoToEnd()
{
    // This aims at the last full page; ClampValue lifts a negative target (a range shorter than a
    // page) to 0, and SetValue then notifies even if nothing moved.
    value = max_value - page_size;
    ClampValue();
    SetValue(value);
}

void ScrollbarWidget::ClampValue()
{
    const double old = value;
    // The upper bound is applied first, so when the range is shorter than the page the lower bound
    // still leaves the value at 0.
    if (value > max_value - page_size)
        value = max_value - page_size;
    if (value < 0.0)
        value = 0.0;
    // An equal range and page also count as idle, since there is nothing left to scroll.
    const bool idle = !(max_value > page_size);
    SetDisabled(idle);
    up_button->SetDisabled(idle);
    down_button->SetDisabled(idle);
    if (auto_hide)
    {
        SetVisible(!idle);
        down_button->SetVisible(!idle);
        up_button->SetVisible(!idle);
    }
    // Only a change made by clamping is reported here; SetValue reports its own call separately.
    if (value != old && listener != nullptr)
        listener->OnScrollPositionChanged(id, value);
}

int ScrollbarWidget::GetTrackLength() const
{
    return (horizontal ? width : height) - 2 * ButtonLength();
}

int ScrollbarWidget::GetThumbLength() const
{
    // A range shorter than the page draws no thumb at all.
    if (max_value < page_size)
        return 0;
    // Example: track 100, page 20, max 100 give 20.5, so 20 pixels; with max 1000 the 2 pixels are
    // raised to kMinThumbLength.
    const double share = static_cast<double>(GetTrackLength()) * page_size / max_value + 0.5;
    return std::max(kMinThumbLength, static_cast<int>(share));
}

int ScrollbarWidget::GetThumbPosition() const
{
    // An exactly full page has no room to move: the thumb stays at the start of the track.
    if (max_value <= page_size)
        return ButtonLength();
    const double room = static_cast<double>(GetTrackLength() - GetThumbLength());
    // Example: track 100, thumb 20, max 100, page 20, value 40 give 80 * 40 / 80 = 40 pixels past
    // the start button.
    return static_cast<int>(room * value / (max_value - page_size) + 0.5) + ButtonLength();
}

int ScrollbarWidget::HitTestThumb(int px, int py) const
{
    const int p = horizontal ? px : py;
    const int start = GetThumbPosition();
    if (p < start)
        return -1;
    if (p >= start + GetThumbLength())
        return 1;
    return 0;
}

void ScrollbarWidget::SetValueFromThumb(int thumbPosition)
{
    const int room = GetTrackLength() - GetThumbLength();
    // A track the thumb fills leaves no room, and returning here avoids dividing by zero.
    if (room == 0)
        return;
    // A thumb at the end of the start button maps to 0, and one at the end of the room maps to
    // max_value - page_size.
    SetValue((max_value - page_size) * static_cast<double>(thumbPosition - ButtonLength()) / room);
}

void ScrollbarWidget::OnMouseButtonDown(int mx, int my, int /*button*/, int /*clicks*/)
{
    if (disabled)
        return;
    switch (HitTestThumb(mx, my))
    {
    // A press before the thumb pages back one page_size; paging records the side so Update can
    // repeat it.
    case -1:
        SetValue(value - page_size);
        paging = 1;
        page_repeat_count = 0;
        break;
    case 1:
        SetValue(value + page_size);
        paging = 2;
        page_repeat_count = 0;
        break;
    default:
        // The thumb and pointer start positions are kept so OnMouseDrag moves the thumb by the
        // pointer's distance from its first press.
        dragging = true;
        drag_thumb_start = GetThumbPosition();
        drag_start_x = mx;
        drag_start_y = my;
        break;
    }
    last_mouse_x = mx;
    last_mouse_y = my;
}

void ScrollbarWidget::OnMouseDrag(int mx, int my)
{
    if (dragging)
        SetValueFromThumb(drag_thumb_start + (horizontal ? mx - drag_start_x : my - drag_start_y));
    last_mouse_x = mx;
    last_mouse_y = my;
}

void ScrollbarWidget::OnMouseButtonUp(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/)
{
    // Releasing ends both a drag and paging, and redraws to remove the paged colour.
    paging = 0;
    dragging = false;
    Invalidate();
}

void ScrollbarWidget::Update()
{
    Widget::Update();
    if (paging == 0)
        return;
    const int side = HitTestThumb(last_mouse_x, last_mouse_y);
    // Paging repeats only while the pointer stays on the side it was pressed on.
    if ((paging == 1 && side == -1) || (paging == 2 && side == 1))
    {
        if (++page_repeat_count >= kRepeatDelay)
        {
            SetValue(paging == 1 ? value - page_size : value + page_size);
            // Resetting the count to 20 makes the next page come 5 updates later: 25 held updates
            // for the first repeat, then one every 5.
            page_repeat_count = kRepeatDelay - kPageRepeatEvery;
        }
        return;
    }
    // The thumb has reached the pointer.
    paging = 0;
    Invalidate();
}

void ScrollbarWidget::StepForButton(int buttonId)
{
    if (buttonId == 1)
        SetValue(value + 1.0);
    else if (buttonId == 0)
        SetValue(value - 1.0);
}

void ScrollbarWidget::OnButtonDown(int buttonId)
{
    // The press steps once at once and restarts the hold count.
    arrow_repeat_count = 0;
    StepForButton(buttonId);
}

void ScrollbarWidget::OnButtonHeld(int buttonId)
{
    if (++arrow_repeat_count >= kRepeatDelay)
    {
        StepForButton(buttonId);
        // The count stays one short of the delay, so every further held update steps again.
        arrow_repeat_count = kRepeatDelay - 1;
    }
}

void ScrollbarWidget::SetColorAt(int index, const Color& color)
{
    Widget::SetColorAt(index, color);
    // Whichever index changed, the three thumb colours are copied into both buttons again.
    for (ScrollbuttonWidget* button : {down_button.get(), up_button.get()})
    {
        button->SetColorAt(ButtonWidget::kColorBevelLight, GetColorAt(kColorThumbLight));
        button->SetColorAt(ButtonWidget::kColorBevelShadow, GetColorAt(kColorThumbShadow));
        button->SetColorAt(ButtonWidget::kColorBackground, GetColorAt(kColorThumb));
    }
}

void ScrollbarWidget::DrawBevelBox(Graphics* g, int boxX, int boxY, int boxWidth, int boxHeight)
{
    // The box is a thumb-coloured fill with a light line inset along the top and left, a black
    // outer line along the bottom and right, and a shadow line just inside it.
    g->SetColor(Faded(GetColorAt(kColorThumb)));
    g->FillRect(boxX, boxY, boxWidth, boxHeight);
    g->SetColor(Faded(GetColorAt(kColorThumbLight)));
    g->FillRect(boxX + 1, boxY + 1, boxWidth - 2, 1);
    g->FillRect(boxX + 1, boxY + 1, 1, boxHeight - 2);
    g->SetColor(Faded(kOpaqueBlack));
    g->FillRect(boxX, boxY + boxHeight - 1, boxWidth, 1);
    g->FillRect(boxX + boxWidth - 1, boxY, 1, boxHeight);
    g->SetColor(Faded(GetColorAt(kColorThumbShadow)));
    g->FillRect(boxX + 1, boxY + boxHeight - 2, boxWidth - 2, 1);
    g->FillRect(boxX + boxWidth - 2, boxY + 1, 1, boxHeight - 2);
}

void ScrollbarWidget::Draw(Graphics* g)
{
    // Only the side being paged takes kColorPaged; both sides are track-coloured otherwise.
    const Color before = Faded(GetColorAt(paging == 1 ? kColorPaged : kColorTrack));
    const Color after = Faded(GetColorAt(paging == 2 ? kColorPaged : kColorTrack));
    const int thumbStart = GetThumbPosition();
    const int thumbLength = GetThumbLength();
    const int thumbEnd = thumbStart + thumbLength;
    if (horizontal)
    {
        g->SetColor(before);
        // Horizontal: the track fills from the bar's left edge to the thumb, then from the thumb's
        // end to the right edge.
        g->FillRect(0, 0, thumbStart, height);
        if (thumbLength > 0)
            DrawBevelBox(g, thumbStart, 0, thumbLength, height);
        g->SetColor(after);
        g->FillRect(thumbEnd, 0, width - thumbEnd, height);
        return;
    }
    g->SetColor(before);
    // Vertical: the same three spans, laid from top to bottom.
    g->FillRect(0, 0, width, thumbStart);
    if (thumbLength > 0)
        DrawBevelBox(g, 0, thumbStart, width, thumbLength);
    g->SetColor(after);
    g->FillRect(0, thumbEnd, width, height - thumbEnd);
}

} // namespace Kest
