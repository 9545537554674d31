#pragma once
// A two-state box drawn from two images, from two source rectangles of one image (a checked_rect of
// non-zero width selects that mode), or, without images, as a framed box with a cross. Every press, with
// any button, toggles it and tells the listener. Images are not owned.

#include "framework/widgets/widget.hpp"

namespace Kest
{

class CheckboxListener;
class Image;

class Checkbox : public Widget
{
public:
    Checkbox(Image* uncheckedImage, Image* checkedImage, int checkboxId, CheckboxListener* checkboxListener);

    // Tells the listener only when notify is set.
    virtual void SetChecked(bool check, bool notify);
    [[nodiscard]] virtual bool IsChecked() const { return checked; }

    void Draw(Graphics* g) override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;

    CheckboxListener* listener; // not owned; may be null
    int id;
    bool checked = false;
    Image* unchecked_image; // also the one image of the rectangle mode
    Image* checked_image;
    Rect checked_rect;
    Rect unchecked_rect;
    // The box look; it ignores the opacity.
    Color outline_color{255, 255, 255, 255};
    Color fill_color{80, 80, 80, 255};
    Color check_color{255, 255, 0, 255};
};

} // namespace Kest
