/*
 * Draws and runs the push button and its scroll-bar arrow and dialog kinds. Each mouse hook first
 * returns when MouseBlocked() holds, then repaints if the look changes and tells the listener.
 * Update() reports a hold and moves over_alpha one step of the hover fade. Draw() picks its target
 * (transform_graphics while rotated or scaled), makes a default font for a label, places the
 * label, draws the image look or the box look, and then puts the transformed picture on the real
 * context. Every face image goes through DrawFacePart, where a set source rectangle means a cut of
 * button_image.
 */
#include "framework/widgets/button_widget.hpp"

#include "engine/matrix.hpp"
#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cmath>

namespace Kest
{

namespace
{

// Used by the scroll-bar arrow for its outer bottom and right edges and for an enabled arrow.
const Color kOpaqueBlack(0, 0, 0, 255);
const char* const kDefaultFace = "Arial Unicode MS";

// Keeps an alpha or grey worked out from floats within a byte: a product such as 1.2 * 255 = 306
// becomes 255.
int ClampByte(int value)
{
    return std::clamp(value, 0, 255);
}

// With a source rectangle set, DrawFacePart cuts the face from button_image, so the image itself
// may be null.
bool HasFace(const Image* image, const Rect& source)
{
    return image != nullptr || source.mWidth != 0;
}

} // namespace

// --- ButtonWidget --------------------------------------------------------------------------------------------

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener) : id(buttonId), listener(buttonListener)
{
    has_alpha = true;
    // Rows follow the kColor indices: both label colours black, dark bevel black, light bevel
    // white, bevel shadow 132 grey, background 212 grey, label shadow black.
    static const int kColors[7][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 0}, {255, 255, 255},
                                      {132, 132, 132}, {212, 212, 212}, {0, 0, 0}};
    SetColorsRGB(kColors, 7);
}

ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::SetFont(const Font* newFont)
{
    // The button owns its copy through the unique_ptr; a new font releases the old copy, and null
    // leaves no font.
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
}

bool ButtonWidget::IsShownPressed() const
{
    // A press dragged off the button shows released, and shows pressed again on coming back.
    return is_down && is_over && !disabled;
}

void ButtonWidget::SetDisabled(bool disable)
{
    Widget::SetDisabled(disable);
    // Only a disabled face makes the look change on disabling, so nothing else needs a repaint.
    if (disabled_image != nullptr || disabled_rect.mWidth != 0)
        Invalidate();
}

bool ButtonWidget::HasOverFace() const
{
    return HasFace(over_image, over_rect);
}

bool ButtonWidget::HoverChangesLook() const
{
    // Hovering changes the look while pressed, because IsShownPressed depends on is_over.
    return is_down || HasOverFace() || !(GetColorAt(kColorLabel) == GetColorAt(kColorLabelHot));
}

void ButtonWidget::OnMouseEnter()
{
    // Every mouse hook does nothing while opacity is under kMinMouseOpacity, so a faded button
    // neither repaints nor reports.
    if (MouseBlocked())
        return;
    // Without a fade-in, a blend left over from a fade-out is dropped; otherwise the image look
    // would keep the partial blend while hovered, since Update never raises it at speed 0.
    if (over_alpha_fade_in_speed == 0.0 && over_alpha > 0.0)
        over_alpha = 0.0;
    if (HoverChangesLook())
        Invalidate();
    if (listener != nullptr)
        listener->OnButtonHoverEnter(id);
}

void ButtonWidget::OnMouseLeave()
{
    if (MouseBlocked())
        return;
    // A zero fade-out speed drops the blend at once.
    if (over_alpha_fade_out_speed == 0.0 && over_alpha > 0.0)
        over_alpha = 0.0;
    else if (over_alpha_fade_out_speed > 0.0 && over_alpha == 0.0)
        over_alpha = 1.0; // the hovered face fades out from full
    if (HoverChangesLook())
        Invalidate();
    if (listener != nullptr)
        listener->OnButtonHoverLeave(id);
}

void ButtonWidget::OnMouseMove(int mx, int my)
{
    if (MouseBlocked())
        return;
    if (listener != nullptr)
        listener->OnButtonHoverMove(id, mx, my);
}

void ButtonWidget::OnMouseButtonDown(int /*mx*/, int /*my*/, int /*button*/, int clicks)
{
    if (MouseBlocked())
        return;
    // The base listener turns the click count into a plain OnButtonDown.
    if (listener != nullptr)
        listener->OnButtonDownClicks(id, clicks);
    Invalidate();
}

void ButtonWidget::OnMouseButtonUp(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/)
{
    if (MouseBlocked())
        return;
    // A release away from the button, or while the application is inactive or the widget has no
    // manager, is no click.
    if (is_over && manager != nullptr && manager->app_active && listener != nullptr)
        listener->OnButtonClicked(id);
    Invalidate();
}

void ButtonWidget::Update()
{
    Widget::Update();
    // Held is reported whatever the opacity: a button that faded while pressed still ends its hold.
    if (is_down && is_over && listener != nullptr)
        listener->OnButtonHeld(id);

    // The fade-out waits while the button is still pressed, so a press dragged off keeps its
    // hovered face. With speed 0.25 from 1 it runs 0.75, 0.5, 0.25, 0, repainting each update.
    if (!is_down && !is_over && over_alpha > 0.0)
    {
        over_alpha = over_alpha_fade_out_speed > 0.0 ? std::max(0.0, over_alpha - over_alpha_fade_out_speed) : 0.0;
        Invalidate();
    }
    else if (is_over && over_alpha_fade_in_speed > 0.0 && over_alpha < 1.0)
    {
        // Capped at 1, the full hovered face.
        over_alpha = std::min(1.0, over_alpha + over_alpha_fade_in_speed);
        Invalidate();
    }
}

void ButtonWidget::EnsureDefaultFont(int pointSize)
{
    // A button with an existing font, or no label, gets none; the default is 10 points here and 12
    // for a dialog button.
    if (font || label.empty())
        return;
    font = std::make_unique<SysFont>(manager != nullptr ? manager->application : nullptr, kDefaultFace, pointSize,
                                     SysFont::kDefaultCharset, false, false, false);
}

void ButtonWidget::PlaceLabel(Graphics* g)
{
    if (!font)
        return;
    const int ascent = font->GetAscent();
    const int textWidth = font->StringWidth(label);
    // With width 100 and text 60: centred gives 20, right-aligned 40, any other justify 0.
    label_x = label_justify == 0 ? (width - textWidth) / 2 : label_justify == 1 ? width - textWidth : 0;
    // Centres the ascent in the height, less a sixth of the ascent: ascent 12 and height 30 give
    // (12 + 30 - 2 - 1) / 2 = 19.
    label_baseline = (ascent + height - ascent / 6 - 1) / 2;
    // Measured rather than drawn in a transparent colour: the system font ignores a colour's alpha.
    wrapped_height = label_single_line ? 0 : MeasureWrappedHeight(g, width, label, -1);
}

void ButtonWidget::DrawLabel(Graphics* g, int dx, int dy, const Color& color)
{
    if (!font)
        return;
    g->SetColor(color);
    if (label_single_line)
    {
        // A single line may run past the button: only the screen limits it.
        g->PushState();
        // Relative to the button's origin, so the clip starts at the screen's corner; PushState
        // and PopState put the button's own clip back.
        g->SetClipRect(-x, -y, 1024, 768);
        g->DrawString(label, label_x + dx, label_baseline + dy);
        g->PopState();
        return;
    }
    // Centres the wrapped block: height 40 and wrapped height 20 put its top at 10.
    DrawWrappedText(g, Rect(dx, (height - wrapped_height) / 2 + dy, width, height), label, -1, 0);
}

void ButtonWidget::Draw(Graphics* g)
{
    if (no_draw)
        return;
    // Rotation up to 0.001 degrees and a scale within 0.001 of 1 in size draw directly; so does a
    // scale of -1, since only its size is tested.
    const bool transformed = transform_image != nullptr && transform_graphics != nullptr &&
                             (std::fabs(rotation) > 0.001f || std::fabs(std::fabs(scale) - 1.0f) > 0.001f);
    Graphics* target = g;
    if (transformed)
    {
        target = transform_graphics;
        // The offscreen picture is cleared first because each look draws over what is there.
        target->ClearRect(0, 0, transform_image->GetWidth(), transform_image->GetHeight());
    }
    EnsureDefaultFont(10);
    // inverted flips the result: an inverted button shows pressed exactly when it is not.
    const bool pressed = IsShownPressed() != inverted;
    // The target gets the font before PlaceLabel measures wrapped text on it.
    target->SetFont(font.get());
    PlaceLabel(target);
    if (button_image != nullptr || down_image != nullptr)
        DrawImageLook(target, pressed);
    else
        DrawBoxLook(target, pressed);
    if (transformed)
        DrawTransformed(g);
}

void ButtonWidget::DrawImageLook(Graphics* g, bool pressed)
{
    // Below full opacity, tinting lets the face colour's alpha fade the faces.
    if (opacity < 0.999f)
        g->SetTintImages(true);
    const Color face(255, 255, 255, static_cast<int>(255.0f * opacity));
    int offset = 0;
    int labelColor = kColorLabel;
    if (pressed)
    {
        g->SetColor(face);
        // Pressed without a down face, the hovered or normal face is drawn one pixel down and
        // right to look pushed in.
        if (HasFace(down_image, down_rect))
            DrawFacePart(g, down_image, down_rect, 0, 0);
        else if (HasOverFace())
            DrawFacePart(g, over_image, over_rect, 1, 1);
        else
            DrawFacePart(g, button_image, normal_rect, 1, 1);
        // Only the label takes pressed_label_offset; the down face stays at 0, 0.
        offset = pressed_label_offset;
        labelColor = kColorLabelHot;
    }
    else
    {
        g->SetColor(face);
        // Reached while disabled only through inverted, since IsShownPressed is false for a
        // disabled button.
        if (disabled && HasFace(disabled_image, disabled_rect))
            DrawFacePart(g, disabled_image, disabled_rect, 0, 0);
        else if (over_alpha != 0.0 && HasOverFace())
        {
            // At full over_alpha the hovered face covers the normal one, so the normal face is
            // only drawn beneath a partial blend.
            if (HasFace(button_image, normal_rect) && over_alpha < 1.0)
                DrawFacePart(g, button_image, normal_rect, 0, 0);
            // Tinted even at full opacity, or the fade would not show.
            const bool tinted = g->mTintImages;
            g->SetTintImages(true);
            // over_alpha 0.5 at opacity 1 gives alpha 127.
            g->SetColor(Color(255, 255, 255, static_cast<int>(255.0 * over_alpha * opacity)));
            DrawFacePart(g, over_image, over_rect, 0, 0);
            g->SetTintImages(tinted);
        }
        else if ((is_over || is_down) && HasOverFace())
            DrawFacePart(g, over_image, over_rect, 0, 0);
        else if (HasFace(button_image, normal_rect))
            DrawFacePart(g, button_image, normal_rect, 0, 0);
        labelColor = is_over ? kColorLabelHot : kColorLabel;
    }

    if (font)
    {
        // The shadow sits one pixel down and right of the label.
        if (label_shadow)
            DrawLabel(g, offset + 1, offset + 1, GetColorAt(kColorLabelShadow));
        DrawLabel(g, offset, offset, Faded(GetColorAt(labelColor)));
    }

    // The extra layers go over faces and label in the order tinted, overlay, flash, each with
    // alpha scaled by opacity and cut with normal_rect.
    const int alpha = ClampByte(static_cast<int>(255.0f * opacity));
    g->SetTintImages(true);
    if (tinted_image != nullptr)
    {
        // tint_level 0.5 draws in grey 127.
        const int grey = ClampByte(static_cast<int>(255.0f * tint_level));
        g->SetColor(Color(grey, grey, grey, alpha));
        DrawFacePart(g, tinted_image, normal_rect, 0, 0);
    }
    if (overlay_image != nullptr)
    {
        g->SetColor(Color(255, 255, 255, alpha));
        DrawFacePart(g, overlay_image, normal_rect, 0, 0);
    }
    if (flash_image != nullptr && flash_alpha > 0.0001f)
    {
        g->SetColor(Color(255, 255, 255, ClampByte(static_cast<int>(flash_alpha * 255.0f * opacity))));
        DrawFacePart(g, flash_image, normal_rect, 0, 0);
    }
    g->SetTintImages(false);
}

void ButtonWidget::DrawBoxLook(Graphics* g, bool pressed)
{
    // Without a frame neither the background nor the bevel is drawn, but the label still moves a
    // pixel when pressed.
    if (!no_frame)
    {
        g->SetColor(GetColorAt(kColorBackground));
        g->FillRect(0, 0, width, height);
    }
    const int offset = pressed ? 1 : 0;
    if (!no_frame)
    {
        // Pressed, the light and dark edges swap and the inner shadow moves to the top left.
        const Color& topLeft = GetColorAt(pressed ? kColorBevelDark : kColorBevelLight);
        const Color& bottomRight = GetColorAt(pressed ? kColorBevelLight : kColorBevelDark);
        g->SetColor(topLeft);
        // The top and left edges stop one pixel short, so the bottom-right colour, drawn after,
        // owns the top-right and bottom-left corners.
        g->FillRect(0, 0, width - 1, 1);
        g->FillRect(0, 0, 1, height - 1);
        g->SetColor(bottomRight);
        g->FillRect(0, height - 1, width, 1);
        g->FillRect(width - 1, 0, 1, height);
        g->SetColor(GetColorAt(kColorBevelShadow));
        if (pressed)
        {
            g->FillRect(1, 1, width - 3, 1);
            g->FillRect(1, 1, 1, height - 3);
        }
        else
        {
            g->FillRect(1, height - 2, width - 2, 1);
            g->FillRect(width - 2, 1, 1, height - 2);
        }
    }
    if (!font)
        return;
    if (label_shadow)
        DrawLabel(g, offset + 1, offset + 1, GetColorAt(kColorLabelShadow));
    DrawLabel(g, offset, offset, GetColorAt(is_over ? kColorLabelHot : kColorLabel));
}

void ButtonWidget::DrawTransformed(Graphics* g)
{
    // The clip reaches 200 pixels past each side so a turned or grown picture is not cut at the
    // button's edge; the button's own clip comes back at the end.
    g->ClearClipRect();
    g->SetClipRect(-200, -200, width + 400, height + 400);
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, ClampByte(static_cast<int>(255.0f * opacity))));
    Transform2D transform;
    transform.Reset();
    transform.RotateDeg(rotation);
    transform.Scale(scale, scale);
    // The centre is halved in integers before the float cast: a 101-pixel width gives 50.
    g->DrawImageTransformFloat(transform_image, transform, static_cast<float>(transform_image->GetWidth() / 2),
                               static_cast<float>(transform_image->GetHeight() / 2));
    g->SetTintImages(false);
    g->ClearClipRect();
    g->SetClipRect(0, 0, width, height);
}

void ButtonWidget::DrawFacePart(Graphics* g, Image* image, const Rect& source, int faceX, int faceY)
{
    // A set rectangle draws button_image whatever image is passed, so every face can share one
    // sheet.
    const bool fromSource = source.mWidth != 0;
    Image* drawn = fromSource ? button_image : image;
    // Nothing to draw means no overbright pass either.
    if (drawn == nullptr)
        return;
    const Rect destination(faceX, faceY, width, height);
    if (fromSource)
        g->DrawImageStretched(drawn, destination, source);
    else
        g->DrawImageSized(drawn, faceX, faceY, width, height);
    if (!overbright)
        return;

    const int glow = OverbrightGlow();
    // The face's own tint comes back afterwards, so a later face keeps the button's opacity.
    const bool tinted = g->mTintImages;
    const Color color = g->mColor;
    g->SetTintImages(true);
    // The second pass draws white at the glow alpha in draw mode 1, then returns to mode 0.
    g->SetDrawMode(1);
    g->SetColor(Color(255, 255, 255, glow));
    // overbright_image takes the face's place in the second pass, at the same rectangle or size.
    Image* bright = overbright_image != nullptr ? overbright_image : drawn;
    if (fromSource)
        g->DrawImageStretched(bright, destination, source);
    else
        g->DrawImageSized(bright, faceX, faceY, width, height);
    g->SetDrawMode(0);
    g->SetTintImages(tinted);
    g->SetColor(color);
}

// --- ScrollbuttonWidget --------------------------------------------------------------------------------------

ScrollbuttonWidget::ScrollbuttonWidget(int buttonId, ButtonListener* buttonListener, int arrowKind)
    : ButtonWidget(buttonId, buttonListener), arrow_kind(arrowKind)
{
}

void ScrollbuttonWidget::Draw(Graphics* g)
{
    // The arrow button ignores face images and always draws its own box, each colour passed
    // through Faded.
    g->SetColor(Faded(GetColorAt(kColorBackground)));
    g->FillRect(0, 0, width, height);
    int d = 0;
    // Pressed, the bevel becomes one shadow outline and the arrow moves one pixel down and right.
    if (IsShownPressed())
    {
        g->SetColor(Faded(GetColorAt(kColorBevelShadow)));
        g->DrawRect(0, 0, width - 1, height - 1);
        d = 1;
    }
    else
    {
        g->SetColor(Faded(GetColorAt(kColorBevelLight)));
        g->FillRect(1, 1, width - 2, 1);
        g->FillRect(1, 1, 1, height - 2);
        g->SetColor(Faded(kOpaqueBlack));
        g->FillRect(0, height - 1, width, 1);
        g->FillRect(width - 1, 0, 1, height);
        g->SetColor(Faded(GetColorAt(kColorBevelShadow)));
        g->FillRect(1, height - 2, width - 2, 1);
        g->FillRect(width - 2, 1, 1, height - 2);
    }

    g->SetColor(Faded(disabled ? GetColorAt(kColorBevelShadow) : kOpaqueBlack));
    const bool across = horizontal || arrow_kind == 3 || arrow_kind == 4;
    // Four strokes of length 1, 3, 5 and 7 make the arrow; across, each is a column centred on
    // height / 2 - 1 + d. With width 16 a right arrow has its tip at column 9 and its base at 6.
    for (int m = 0; m < 4; ++m)
    {
        const int span = 2 * m + 1;
        if (across)
        {
            // Only a non-zero id points right, and arrow_kind 3 keeps even that pointing left.
            const bool right = id != 0 && arrow_kind != 3;
            const int col = right ? (width - 4) / 2 + d - m + 3 : (width - 4) / 2 + d + m;
            g->FillRect(col, height / 2 + d - m - 1, 1, span);
        }
        else
        {
            // Only a non-zero id points down, and arrow_kind 1 keeps even that pointing up.
            const bool down = id != 0 && arrow_kind != 1;
            const int row = down ? (height - 4) / 2 + d - m + 3 : (height - 4) / 2 + d + m;
            g->FillRect(width / 2 + d - m - 1, row, span, 1);
        }
    }
}

// --- DialogButton --------------------------------------------------------------------------------------------

DialogButton::DialogButton(Image* componentImage, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), component_image(componentImage)
{
    wants_hand_cursor = true;
    static const int kColors[6][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                      {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
    // Sets the first six colour entries by index: both label colours white, dark bevel black,
    // light bevel white, shadow 132, background 212.
    for (int i = 0; i < 6; ++i)
        colors[static_cast<std::size_t>(i)] = Color(kColors[i][0], kColors[i][1], kColors[i][2], 255);
}

void DialogButton::Draw(Graphics* g)
{
    if (no_draw)
        return;
    if (component_image == nullptr)
    {
        // Without an image, the dialog button draws exactly as a plain button.
        ButtonWidget::Draw(g);
        return;
    }
    EnsureDefaultFont(12);
    const bool pressed = IsShownPressed();
    const Rect destination(0, 0, width, height);
    // With the whole image, the shift comes before the face so face and label move; with source
    // rectangles it comes after the face, so only the label moves.
    if (normal_rect.mWidth == 0)
    {
        if (pressed)
            g->Translate(pressed_offset_x, pressed_offset_y);
        g->DrawNineSliceWhole(destination, component_image);
    }
    else
    {
        // A disabled rectangle counts only with both sides positive.
        if (disabled && disabled_rect.mWidth > 0 && disabled_rect.mHeight > 0)
            g->DrawNineSlice(disabled_rect, destination, component_image);
        else if (pressed)
            g->DrawNineSlice(down_rect, destination, component_image);
        else if (over_alpha != 0.0)
        {
            if (over_alpha < 1.0)
                g->DrawNineSlice(normal_rect, destination, component_image);
            const bool tinted = g->mTintImages;
            g->SetTintImages(true);
            // Here the blend's alpha comes from over_alpha alone, not scaled by opacity: 0.5 gives
            // 127.
            g->SetColor(Color(255, 255, 255, static_cast<int>(over_alpha * 255.0)));
            g->DrawNineSlice(over_rect, destination, component_image);
            g->SetTintImages(tinted);
        }
        else if (is_over)
            g->DrawNineSlice(over_rect, destination, component_image);
        else
            g->DrawNineSlice(normal_rect, destination, component_image);
        if (pressed)
            g->Translate(pressed_offset_x, pressed_offset_y);
    }

    if (font)
    {
        g->SetFont(font.get());
        g->SetColor(GetColorAt(is_over ? kColorLabelHot : kColorLabel));
        const int ascent = font->GetAscent();
        const int labelLeft = (width - font->StringWidth(label)) / 2;
        // Also takes off the font's ascent padding: ascent 12, padding 2 and height 30 give (30 -
        // 2 - 2 - 1 + 12) / 2 = 18.
        const int baseline = (height - ascent / 6 - font->GetAscentPadding() - 1 + ascent) / 2;
        g->DrawString(label, labelLeft + label_offset_x, baseline + label_offset_y);
    }
    // Undoes whichever earlier shift was made, so later drawing is not displaced.
    if (pressed)
        g->Translate(-pressed_offset_x, -pressed_offset_y);
}

} // namespace Kest
