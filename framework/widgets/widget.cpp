/*
 * Implements the base Widget's state changes, input decoding and drawing helpers. Changes that
 * alter what is drawn call Invalidate or InvalidateFully, and changes to visibility or bounds also
 * ask the manager to refresh hover. The manager may be null, and every call into it is guarded.
 * Text helpers draw through the Graphics context's current font and colour. Layout turns layout
 * flags and a reference container into a rectangle through ComputeLayout, then applies it as the
 * new bounds.
 */
#include "framework/widgets/widget.hpp"

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cstdlib>

namespace Kest
{

namespace
{

// Fills new colour slots when the table grows, and is returned for any index outside the table.
const Color kOpaqueBlack(0, 0, 0, 255);

// Colour codes are read for one call and the caller's setting comes back afterwards.
class ColorCodesOn
{
public:
    // Saves the context's colour-code setting, turns colour codes on for this object's lifetime,
    // and restores the saved setting on destruction.
    explicit ColorCodesOn(Graphics* g) : mGraphics(g), mSaved(g->mColorCodes) { g->mColorCodes = true; }
    ~ColorCodesOn() { mGraphics->mColorCodes = mSaved; }
    ColorCodesOn(const ColorCodesOn&) = delete;
    ColorCodesOn& operator=(const ColorCodesOn&) = delete;

private:
    Graphics* mGraphics;
    bool mSaved;
};

} // namespace

void Widget::SetVisible(bool show)
{
    // Returns early when unchanged, so there is no redraw and no hover refresh.
    if (visible == show)
        return;
    visible = show;
    if (show)
        Invalidate();
    else
        InvalidateFully();
    if (manager != nullptr)
        manager->RefreshHover();
}

void Widget::SetColorsRGBA(const int rgba[][4], int count)
{
    // The table is rebuilt from index 0, so slots past count are dropped; count 0 leaves it empty.
    // Each SetColorAt invalidates, and so does the final call.
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColorAt(i, Color(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]));
    Invalidate();
}

void Widget::SetColorsRGB(const int rgb[][3], int count)
{
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColorAt(i, Color(rgb[i][0], rgb[i][1], rgb[i][2], 255));
    Invalidate();
}

void Widget::SetColorAt(int index, const Color& color)
{
    // Negative indices are ignored. A larger index pads the table: with size 2, index 4 fills
    // slots 2 and 3 with opaque black and then sets slot 4.
    if (index < 0)
        return;
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= colors.size())
        colors.resize(slot + 1, kOpaqueBlack);
    colors[slot] = color;
    Invalidate();
}

Color Widget::GetColorOr(int index, const Color& fallback) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= colors.size())
        return fallback;
    return colors[static_cast<std::size_t>(index)];
}

const Color& Widget::GetColorAt(int index) const
{
    // Returns a reference; out of range it refers to the shared black constant, not to a table
    // slot.
    if (index < 0 || static_cast<std::size_t>(index) >= colors.size())
        return kOpaqueBlack;
    return colors[static_cast<std::size_t>(index)];
}

void Widget::SetDisabled(bool disable)
{
    if (disabled == disable)
        return;
    disabled = disable;
    // Disabling makes the manager forget this widget before the redraw. Re-enabling while the
    // mouse is inside replays a move to the current mouse position, so hover picks the widget up
    // again.
    if (disable && manager != nullptr)
        manager->ForgetWidget(this);
    Invalidate();
    if (!disable && manager != nullptr && ContainsPoint(manager->mouse_x, manager->mouse_y))
        manager->MouseMoveTo(manager->mouse_x, manager->mouse_y);
}

int Widget::OverbrightGlow() const
{
    // Truncates, then clamps: 0.5 gives 127 (from 127.5), and 2.0 gives 255.
    return std::clamp(static_cast<int>(overbright_amount * 255.0f), 0, 255);
}

void Widget::SetHandCursor(bool hand)
{
    SetCursorKind(hand ? 1 : 0);
}

void Widget::SetCursorKind(int kind)
{
    if (manager != nullptr)
        manager->SetCursorKind(kind);
}

void Widget::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    if (newX == x && newY == y && newWidth == width && newHeight == height)
        return;
    // Invalidated before the fields change, so the old area is redrawn.
    InvalidateFully();
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    // The old area's redraw marked the widget already; cleared so that the new area spreads to the
    // siblings it now lies under.
    dirty = false;
    Invalidate();
    if (manager != nullptr)
        manager->RefreshHover();
}

void Widget::OnKeyPressed(int key)
{
    // Only key 9 moves focus: to tab_prev while key_down[16] is set, otherwise to tab_next. With a
    // null target nothing happens.
    if (key != 9 || manager == nullptr)
        return;
    Widget* target = manager->key_down[16] ? tab_prev : tab_next;
    if (target != nullptr)
        manager->SetFocus(target);
}

void Widget::DecodeClick(int clickCode, int& button, int& clicks)
{
    // Code 3 means button 2 with one click. Any other code of 0 or more means button 0 with that
    // many clicks, so 2 is a double click and 0 gives zero clicks. A negative code means button 1,
    // so -2 is a double click with it.
    if (clickCode == 3)
    {
        button = 2;
        clicks = 1;
    }
    else if (clickCode >= 0)
    {
        button = 0;
        clicks = clickCode;
    }
    else
    {
        button = 1;
        clicks = -clickCode;
    }
}

void Widget::OnMouseDown(int mx, int my, int clickCode)
{
    int button = 0;
    int clicks = 0;
    DecodeClick(clickCode, button, clicks);
    OnMouseButtonDown(mx, my, button, clicks);
}

void Widget::OnMouseUp(int mx, int my, int clickCode)
{
    // The position-only handler runs before the decoded button handler.
    OnMouseUpAt(mx, my);
    int button = 0;
    int clicks = 0;
    DecodeClick(clickCode, button, clicks);
    OnMouseButtonUp(mx, my, button, clicks);
}

Rect Widget::DrawCenteredLine(Graphics* g, int baselineY, std::string_view text)
{
    Font* font = g->GetFont();
    const int w = g->StringWidth(text);
    // Centred in the widget's width with truncating division: a width of 100 and text 40 wide give
    // left 30. Text wider than the widget gives a negative left. The rectangle's height is 0 with
    // no font.
    const int left = (width - w) / 2;
    g->DrawString(text, left, baselineY);
    const int ascent = font != nullptr ? font->GetAscent() : 0;
    const int lineHeight = font != nullptr ? font->GetHeight() : 0;
    return Rect(left, baselineY - ascent, w, lineHeight);
}

Rect Widget::DrawCenteredShadowLine(Graphics* g, int baselineY, std::string_view text, const Color& face,
                                    const Color& shadow, const Point& shadowOffset)
{
    Font* font = g->GetFont();
    const int w = g->StringWidth(text);
    const int left = (width - w) / 2;
    // The shadow is drawn first so that the face overdraws it.
    g->SetColor(shadow);
    g->DrawString(text, left + shadowOffset.mX, baselineY + shadowOffset.mY);
    g->SetColor(face);
    g->DrawString(text, left, baselineY);
    const int ascent = font != nullptr ? font->GetAscent() : 0;
    const int lineHeight = font != nullptr ? font->GetHeight() : 0;
    // The rectangle covers both copies. An offset of (2, -1) keeps left, moves the top up by one
    // row, and adds 2 to the width and 1 to the height.
    return Rect(left + std::min(shadowOffset.mX, 0), baselineY + std::min(shadowOffset.mY, 0) - ascent,
                w + std::abs(shadowOffset.mX), lineHeight + std::abs(shadowOffset.mY));
}

int Widget::DrawTextSpan(Graphics* g, std::string_view text, int x0, int y0, int spanWidth, int justification,
                         bool draw, int offset, int length)
{
    const ColorCodesOn codes(g);
    return g->DrawStringJustified(text, x0, y0, spanWidth, justification, draw, offset, length);
}

int Widget::DrawWrappedText(Graphics* g, const Rect& rect, std::string_view text, int lineSpacing, int justification)
{
    const ColorCodesOn codes(g);
    return g->DrawStringWrapped(rect, text, lineSpacing, justification, nullptr, -1, nullptr);
}

int Widget::MeasureWrappedHeight(Graphics* g, int wrapWidth, std::string_view text, int lineSpacing)
{
    return g->MeasureStringWrapped(wrapWidth, text, lineSpacing, nullptr);
}

int Widget::CountDecimalDigits(int n) const
{
    // Powers in 64 bits: ten times 1,000,000,000 does not fit an int.
    int digits = 1;
    // Gives 1 for 0 and for any negative n; 1000 gives 4.
    for (long long power = 10; power <= n; power *= 10)
        ++digits;
    return digits;
}

void Widget::DrawNumberFromDigitStrip(Graphics* g, int n, int drawX, int drawY, Image* strip, int spacing)
{
    if (strip == nullptr || n < 0)
        return;
    const int digits = CountDecimalDigits(n);
    long long power = 1;
    for (int i = 0; i < digits; ++i)
        power *= 10;
    // The strip holds ten equal cells, with digit d at d * cell.
    const int cell = strip->GetWidth() / 10;
    int offset = 0;
    for (int i = 0; i < digits; ++i)
    {
        power /= 10;
        // For 407, power starts at 1000, and the loop yields 4, 0 and 7.
        const int digit = static_cast<int>((n / power) % 10);
        // Each digit gets its own Graphics copy, so one digit's clip does not narrow the next.
        const std::unique_ptr<Graphics> copy = g->Create();
        copy->ClipRect(drawX + offset, drawY, cell, strip->GetHeight());
        // The whole strip is shifted left by cell * digit, so only that digit's cell shows through
        // the clip.
        copy->DrawImage(strip, drawX + offset - cell * digit, drawY);
        offset += cell + spacing;
    }
}

void Widget::DeferOverlay(int overlayPriority)
{
    if (manager != nullptr)
        manager->DeferDraw(this, overlayPriority);
}

Rect Widget::ComputeLayout(int flags, const WidgetContainer* reference, int dx, int dy, int dw, int dh) const
{
    int nx = x;
    int ny = y;
    int nw = width;
    int nh = height;
    int rx = 0;
    int ry = 0;
    int rw = 0;
    int rh = 0;
    if (reference != nullptr)
    {
        // The parent's origin counts as (0, 0); any other reference uses its x and y. A null
        // reference makes every reference value 0.
        if (reference != parent)
        {
            rx = reference->x;
            ry = reference->y;
        }
        rw = reference->width;
        rh = reference->height;
    }
    // Flags apply from the lowest bit up to kLayoutCenterY, and each sees the nx, ny, nw and nh
    // left by lower bits. Higher bits are ignored, and bit > 0 ends the loop if the shift reaches
    // the sign bit.
    for (int bit = 1; bit <= kLayoutCenterY && bit > 0; bit <<= 1)
    {
        if ((flags & bit) == 0)
            continue;
        switch (bit)
        {
        case kLayoutSameWidth:
            nw = rw + dw;
            break;
        case kLayoutSameHeight:
            nh = rh + dh;
            break;
        case kLayoutSetLeft:
            nx = dx;
            break;
        case kLayoutSetTop:
            ny = dy;
            break;
        case kLayoutSetWidth:
            nw = dw;
            break;
        case kLayoutSetHeight:
            nh = dh;
            break;
        case kLayoutAbove:
            ny = ry - nh + dy;
            break;
        case kLayoutBelow:
            ny = ry + rh + dy;
            break;
        case kLayoutRight:
            nx = rx + rw + dx;
            break;
        case kLayoutLeft:
            nx = rx - nw + dx;
            break;
        case kLayoutSameLeft:
            nx = rx + dx;
            break;
        case kLayoutSameRight:
            nx = rx + rw - nw + dx;
            break;
        case kLayoutSameTop:
            ny = ry + dy;
            break;
        case kLayoutSameBottom:
            ny = ry + rh - nh + dy;
            break;
        case kLayoutGrowToRight:
            // Stretches the right edge to the reference's right edge plus dw: rx 0, rw 200, nx 50
            // and dw -10 give nw 140.
            nw = rx + rw - nx + dw;
            break;
        case kLayoutGrowToLeft:
            nw = rx - nx + dw;
            break;
        case kLayoutGrowToTop:
            nh = ry - ny + dh;
            break;
        case kLayoutGrowToBottom:
            nh = ry + rh - ny + dh;
            break;
        case kLayoutCenterX:
            // rw 200, nw 50 and dx 0 give nx 75; an odd remainder is truncated.
            nx = rx + dx + (rw - nw) / 2;
            break;
        case kLayoutCenterY:
            ny = ry + dy + (rh - nh) / 2;
            break;
        default:
            break;
        }
    }
    return Rect(nx, ny, nw, nh);
}

void Widget::Layout(int flags, const WidgetContainer* reference, int dx, int dy, int dw, int dh)
{
    SetBoundsFromRect(ComputeLayout(flags, reference, dx, dy, dw, dh));
}

} // namespace Kest
