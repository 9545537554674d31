/*
 * Implements the slider: value stays in 0..1 and maps linearly onto the travel the thumb leaves in
 * the slider's length, so ThumbPosition, hit-testing, dragging and drawing all derive from value
 * and the current size. A press on the thumb records the grab offset and sets dragging;
 * OnMouseDrag then turns pointer positions into values and reports each change, and OnMouseUpAt
 * ends the drag and reports the value. The cursor kind is set through the manager whenever one is
 * attached.
 */
#include "framework/widgets/slider.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cmath>

namespace Kest
{

namespace
{

constexpr int kPointerCursor = 0;
constexpr int kDraggingCursor = 2;

} // namespace

Slider::Slider(Image* trackImage, Image* thumbImage, int sliderId, SliderListener* sliderListener)
    : listener(sliderListener), id(sliderId), track_image(trackImage), thumb_image(thumbImage)
{
}

void Slider::SetValue(double newValue)
{
    // std::clamp would return a NaN unchanged, so it is rejected first.
    if (std::isnan(newValue))
        return;
    value = std::clamp(newValue, 0.0, 1.0);
    InvalidateFully();
}

int Slider::ThumbWidth() const
{
    // A missing thumb counts as zero size, so the whole length becomes travel.
    return thumb_image != nullptr ? thumb_image->GetWidth() : 0;
}

int Slider::ThumbHeight() const
{
    return thumb_image != nullptr ? thumb_image->GetHeight() : 0;
}

int Slider::ThumbPosition() const
{
    // Example: width 200, thumb 20, value 0.5 put the thumb's left edge at 90.
    return horizontal ? static_cast<int>((width - ThumbWidth()) * value)
                      : static_cast<int>((height - ThumbHeight()) * value);
}

bool Slider::IsOverThumb(int mx, int my) const
{
    const int at = horizontal ? mx : my;
    const int thumb = ThumbPosition();
    // Half-open: the pixel just past the thumb's end is track.
    return at >= thumb && at < thumb + (horizontal ? ThumbWidth() : ThumbHeight());
}

void Slider::OnMouseDown(int mx, int my, int /*clickCode*/)
{
    if (IsOverThumb(mx, my))
    {
        if (manager != nullptr)
            manager->SetCursorKind(kDraggingCursor);
        // The grab offset keeps the thumb under the same point of the pointer instead of jumping
        // its edge there.
        if (horizontal)
            grab_dx = mx - ThumbPosition();
        else
            grab_dy = my - ThumbPosition();
        dragging = true;
        return;
    }
    // A press on the track jumps there; the listener hears it at the release.
    const int length = horizontal ? width : height;
    // Example: a press at x 50 on a 200-pixel slider sets 0.25; a thumb wider than the rest of the
    // length still draws clamped to 1.
    if (length > 0)
        SetValue(static_cast<double>(horizontal ? mx : my) / length);
}

void Slider::OnMouseMove(int mx, int my)
{
    if (manager != nullptr)
        manager->SetCursorKind(IsOverThumb(mx, my) ? kDraggingCursor : kPointerCursor);
}

void Slider::OnMouseDrag(int mx, int my)
{
    if (!dragging)
        return;
    const int travel = horizontal ? width - ThumbWidth() : height - ThumbHeight();
    if (travel <= 0)
        return;
    const int offset = horizontal ? mx - grab_dx : my - grab_dy;
    // Example: travel 180 and the thumb's edge dragged to 45 give 0.25; dragging past either end
    // holds at 0 or 1.
    const double v = std::clamp(static_cast<double>(offset) / travel, 0.0, 1.0);
    // An unchanged value is neither reported nor redrawn.
    if (v == value)
        return;
    value = v;
    if (listener != nullptr)
        listener->OnSliderMoved(id, value);
    InvalidateFully();
}

void Slider::OnMouseUpAt(int /*mx*/, int /*my*/)
{
    dragging = false;
    if (manager != nullptr)
        manager->SetCursorKind(kPointerCursor);
    if (listener != nullptr)
        listener->OnSliderMoved(id, value);
}

void Slider::OnMouseLeave()
{
    if (!dragging && manager != nullptr)
        manager->SetCursorKind(kPointerCursor);
}

void Slider::DrawTrackParts(Graphics* g, Image* parts)
{
    if (horizontal)
    {
        // The image is cut into three equal columns; the spare pixels of a width not divisible by
        // 3 are never drawn.
        const int cw = parts->GetWidth() / 3;
        const int ch = parts->GetHeight();
        if (cw <= 0)
            return;
        const int y0 = (height - ch) / 2;
        g->DrawImageSub(parts, 0, y0, Rect(0, 0, cw, ch));
        // Middle tiles go through a clipped copy of the context so the last tile cannot cover the
        // end cap.
        const std::unique_ptr<Graphics> middle = g->Create();
        middle->ClipRect(cw, y0, width - 2 * cw, ch);
        // Example: width 100, cap 10 give 8 tiles at 10, 20, ... 80, covering 10..90 up to the end
        // cap.
        for (int i = 0; i < (width - cw - 1) / cw; ++i)
            middle->DrawImageSub(parts, cw * (i + 1), y0, Rect(cw, 0, cw, ch));
        g->DrawImageSub(parts, width - cw, y0, Rect(2 * cw, 0, cw, ch));
        return;
    }
    const int cw = parts->GetWidth();
    const int ch = parts->GetHeight() / 3;
    if (ch <= 0)
        return;
    g->DrawImageSub(parts, 0, 0, Rect(0, 0, cw, ch));
    const std::unique_ptr<Graphics> middle = g->Create();
    middle->ClipRect(0, ch, cw, height - 2 * ch);
    for (int i = 0; i < (height - ch - 1) / ch; ++i)
        middle->DrawImageSub(parts, 0, ch * (i + 1), Rect(0, ch, cw, ch));
    g->DrawImageSub(parts, 0, height - ch, Rect(0, 2 * ch, cw, ch));
}

void Slider::Draw(Graphics* g)
{
    // Tinting lets the colour's alpha fade the images when the slider is not fully opaque.
    if (opacity < 0.999f)
        g->SetTintImages(true);
    const Color faded(255, 255, 255, static_cast<int>(opacity * 255.0f));
    g->SetColor(faded);
    if (track_image != nullptr)
    {
        DrawTrackParts(g, track_image);
        if (horizontal && fill_image != nullptr && fill_image->GetWidth() == track_image->GetWidth() &&
            fill_image->GetHeight() == track_image->GetHeight())
        {
            g->SetTintImages(true);
            // The fill fades with the value: opacity 1 and value 0.5 give alpha 127.
            g->SetColor(Color(255, 255, 255, static_cast<int>(opacity * 255.0f * value)));
            DrawTrackParts(g, fill_image);
            g->SetColor(faded);
        }
    }
    if (thumb_image != nullptr)
    {
        if (horizontal)
            g->DrawImage(thumb_image, ThumbPosition(), (height - ThumbHeight()) / 2);
        else
            g->DrawImage(thumb_image, (width - ThumbWidth()) / 2, ThumbPosition());
    }
    // Tinting is switched off afterwards so later drawing on the context is not faded.
    g->SetTintImages(false);
}

} // namespace Kest
