/*
 * Implements the toggle and the drawing of the checkbox. A press or SetChecked flips or sets the
 * state, may report the new state with the widget id to the listener, and invalidates so Draw
 * repaints. Draw picks its look from which image pointers are set and whether checked_rect has a
 * width.
 */
#include "framework/widgets/checkbox.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/widget_listeners.hpp"

namespace Kest
{

Checkbox::Checkbox(Image* uncheckedImage, Image* checkedImage, int checkboxId, CheckboxListener* checkboxListener)
    : listener(checkboxListener), id(checkboxId), unchecked_image(uncheckedImage), checked_image(checkedImage)
{
    wants_hand_cursor = true;
}

void Checkbox::SetChecked(bool check, bool notify)
{
    checked = check;
    if (notify && listener != nullptr)
        listener->OnCheckboxToggled(id, checked);
    Invalidate();
}

void Checkbox::OnMouseButtonDown(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/)
{
    // The state flips before the listener call, so the listener receives the new value.
    checked = !checked;
    if (listener != nullptr)
        listener->OnCheckboxToggled(id, checked);
    Invalidate();
}

void Checkbox::Draw(Graphics* g)
{
    // Tinting turns on only below near-full opacity, and the alpha follows the opacity; for
    // example, 0.5 gives alpha 127. Each image branch turns tinting off again after its draw.
    const auto imageColour = [this, g]()
    {
        if (opacity < 0.999f)
            g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(opacity * 255.0f)));
    };
    // Zero width selects the two-image look. The drawn box is reached here only when neither image
    // is set.
    if (checked_rect.mWidth == 0)
    {
        if (unchecked_image != nullptr && checked_image != nullptr)
        {
            imageColour();
            g->DrawImage(checked ? checked_image : unchecked_image, 0, 0);
            g->SetTintImages(false);
            return;
        }
        // One image of the pair alone draws nothing.
        if (unchecked_image != nullptr || checked_image != nullptr)
            return;
    }
    else if (unchecked_image != nullptr)
    {
        imageColour();
        g->DrawImageSub(unchecked_image, 0, 0, checked ? checked_rect : unchecked_rect);
        g->SetTintImages(false);
        return;
    }
    else if (checked_image != nullptr)
    {
        return;
    }

    // The outline is a full fill with the interior painted one pixel in, which leaves a one-pixel
    // frame. A 16x16 box gets a 14x14 interior at (1,1).
    g->SetColor(outline_color);
    g->FillRect(0, 0, width, height);
    g->SetColor(fill_color);
    g->FillRect(1, 1, width - 2, height - 2);
    if (checked)
    {
        g->SetColor(check_color);
        // The two diagonals of the interior form the cross.
        g->DrawLine(1, 1, width - 2, height - 2);
        g->DrawLine(width - 1, 1, 1, height - 2);
    }
}

} // namespace Kest
