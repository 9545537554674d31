#pragma once
// A value between 0 and 1 set by dragging a thumb image along a track image, horizontally or vertically,
// or by pressing the track. The track image holds three equal parts: start cap, middle piece (tiled) and
// end cap; an optional fill layer over a horizontal track fades in with the value. Images are not owned;
// without a track or thumb image that part is not drawn and the slider still works.
//
// The listener hears OnSliderMoved while a drag changes the value and at every button release (also after a
// press that only jumped the value). A slider no wider (or higher) than its thumb has no travel: dragging
// leaves the value as it is.

#include "framework/widgets/widget.hpp"

namespace Kest
{

class Image;
class SliderListener;

class Slider : public Widget
{
public:
    Slider(Image* trackImage, Image* thumbImage, int sliderId, SliderListener* sliderListener);

    // Clamped into 0..1 (a value that is not a number is ignored); the listener is not told.
    virtual void SetValue(double newValue);
    [[nodiscard]] bool HasTransparencies() const override { return true; }

    void Draw(Graphics* g) override;
    void OnMouseLeave() override;
    void OnMouseMove(int mx, int my) override;
    // Every button acts: on the thumb it starts a drag, elsewhere on the track it jumps the value there.
    void OnMouseDown(int mx, int my, int clickCode) override;
    void OnMouseUpAt(int mx, int my) override;
    void OnMouseDrag(int mx, int my) override;

    // Left (horizontal) or top (vertical) edge of the thumb in the slider.
    [[nodiscard]] int ThumbPosition() const;

    SliderListener* listener; // not owned; may be null (nobody is told)
    double value = 0.0;       // 0..1
    int id;
    Image* track_image;
    Image* thumb_image;
    Image* fill_image = nullptr; // same size as the track, or it is not drawn
    bool dragging = false;
    int grab_dx = 0; // pointer offset inside the thumb when it was grabbed
    int grab_dy = 0;
    bool horizontal = true;

private:
    [[nodiscard]] bool IsOverThumb(int mx, int my) const;
    [[nodiscard]] int ThumbWidth() const;
    [[nodiscard]] int ThumbHeight() const;
    // The track image's three parts in the slider's length, in the current colour.
    void DrawTrackParts(Graphics* g, Image* parts);
};

} // namespace Kest
