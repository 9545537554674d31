#pragma once
// The base of every visible element: the state the standard widgets and the game's screens share
// (visibility, enablement, focus, pressed and hover marks, a colour table, hit insets, opacity), the input
// hooks the manager calls, a few drawing helpers for centred text, wrapped text and digit strips, and a
// flag-driven layout against a reference widget.
//
// Coordinates handed to the mouse hooks are local to the widget; ContainsPoint and GetInnerRect work in the
// parent's coordinates. Click codes: 1 left, 2 left double click, -1 right, -2 right double click, 3
// middle. Main thread only.

#include "framework/raster/value_types.hpp"
#include "framework/widgets/widget_container.hpp"

#include <string_view>
#include <vector>

namespace Kest
{

class Image;

class Widget : public WidgetContainer
{
public:
    // Layout bits: each applies its rule, lowest bit first, to the bounds being built.
    enum LayoutFlags : int
    {
        kLayoutSameWidth = 1,
        kLayoutSameHeight = 2,
        kLayoutSetLeft = 16,
        kLayoutSetTop = 32,
        kLayoutSetWidth = 64,
        kLayoutSetHeight = 128,
        kLayoutAbove = 256,
        kLayoutBelow = 512,
        kLayoutRight = 1024,
        kLayoutLeft = 2048,
        kLayoutSameLeft = 4096,
        kLayoutSameRight = 8192,
        kLayoutSameTop = 16384,
        kLayoutSameBottom = 32768,
        kLayoutGrowToRight = 65536,
        kLayoutGrowToLeft = 131072,
        kLayoutGrowToTop = 262144,
        kLayoutGrowToBottom = 524288,
        kLayoutCenterX = 1048576,
        kLayoutCenterY = 2097152,
    };

    Widget() = default;
    ~Widget() override = default;

    [[nodiscard]] bool IsVisible() const override { return visible; }
    [[nodiscard]] bool IsHitExcluded() const override { return hit_excluded; }
    [[nodiscard]] bool HasTransparencies() const override { return has_transparencies; }
    [[nodiscard]] Widget* AsWidget() override { return this; }

    virtual void OnZOrderChanged() {}
    // Shown: the new area is redrawn; hidden: what lies under it too. The hover follows at once.
    virtual void SetVisible(bool show);
    // rgba: count quadruples of red, green, blue, alpha; rgb: count triples, opaque.
    virtual void SetColorsRGBA(const int rgba[][4], int count);
    virtual void SetColorsRGB(const int rgb[][3], int count);
    // Grows the table with opaque black up to the index.
    virtual void SetColorAt(int index, const Color& color);
    [[nodiscard]] virtual Color GetColorOr(int index, const Color& fallback) const;
    // Opaque black past the table.
    [[nodiscard]] virtual const Color& GetColorAt(int index) const;
    virtual void SetDisabled(bool disable);
    virtual void SetHandCursor(bool hand);
    virtual void SetBoundsFromRect(const Rect& rect) { SetBounds(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
    // Nothing when unchanged; else the old and the new area are redrawn and the hover follows.
    virtual void SetBounds(int newX, int newY, int newWidth, int newHeight);
    virtual void MoveTo(int newX, int newY) { SetBounds(newX, newY, width, height); }
    [[nodiscard]] virtual bool AcceptsFocus() { return accepts_focus; }
    virtual void DrawDeferredAtPriority(Graphics* g, int /*priority*/) { DrawDeferred(g); }
    virtual void DrawDeferred(Graphics* /*g*/) {}
    virtual void OnFocusGained() { has_focus = true; }
    virtual void OnFocusLost() { has_focus = false; }
    virtual void OnCharTyped(int /*character*/) {}
    // Tab moves the focus to tab_next, Shift+Tab to tab_prev.
    virtual void OnKeyPressed(int key);
    virtual void OnKeyReleased(int /*key*/) {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnMouseMove(int /*mx*/, int /*my*/) {}
    // button: 0 left, 1 right, 2 middle.
    virtual void OnMouseButtonDown(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/) {}
    // Decodes the click code into OnMouseButtonDown.
    virtual void OnMouseDown(int mx, int my, int clickCode);
    virtual void OnMouseButtonUp(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/) {}
    // OnMouseUpAt, then the decoded OnMouseButtonUp.
    virtual void OnMouseUp(int mx, int my, int clickCode);
    virtual void OnMouseUpAt(int /*mx*/, int /*my*/) {}
    virtual void OnMouseDrag(int /*mx*/, int /*my*/) {}
    virtual void OnMouseWheel(int /*steps*/) {}
    // A widget of irregular shape declines the local points outside it.
    [[nodiscard]] virtual bool IsHitAt(int /*mx*/, int /*my*/) { return true; }
    // Its drawing sets every pixel of its bounds opaquely as it stands, so nothing below shows through
    // there. Answered only where that is sure.
    [[nodiscard]] virtual bool CoversBounds() const { return false; }
    // Centred in the widget's width on the baseline y; the face colour stays set. Returns the covered area.
    virtual Rect DrawCenteredShadowLine(Graphics* g, int baselineY, std::string_view text, const Color& face,
                                        const Color& shadow, const Point& shadowOffset);
    virtual Rect DrawCenteredLine(Graphics* g, int baselineY, std::string_view text);
    // Justified text with colour codes on for the call.
    virtual int DrawTextSpan(Graphics* g, std::string_view text, int x, int y, int spanWidth, int justification,
                             bool draw, int offset, int length);
    virtual int DrawWrappedText(Graphics* g, const Rect& rect, std::string_view text, int lineSpacing,
                                int justification);
    [[nodiscard]] virtual int MeasureWrappedHeight(Graphics* g, int wrapWidth, std::string_view text, int lineSpacing);
    // Decimal digits of a non-negative n (1 for 0).
    [[nodiscard]] virtual int CountDecimalDigits(int n) const;
    // strip: ten equal cells holding 0..9 from left to right; spacing: pixels between drawn cells.
    virtual void DrawNumberFromDigitStrip(Graphics* g, int n, int drawX, int drawY, Image* strip, int spacing);
    // px, py in the parent's coordinates.
    [[nodiscard]] virtual bool ContainsPoint(int px, int py) const
    {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    // The bounds shrunk by hit_insets, in the parent's coordinates.
    [[nodiscard]] virtual Rect GetInnerRect() const
    {
        return Rect(x + hit_insets.left, y + hit_insets.top, width - hit_insets.left - hit_insets.right,
                    height - hit_insets.top - hit_insets.bottom);
    }

    // The colour with its alpha scaled by this widget's opacity (truncated), as the standard widgets draw.
    [[nodiscard]] Color Faded(const Color& color) const
    {
        return Color(color.mRed, color.mGreen, color.mBlue,
                     static_cast<int>(static_cast<float>(color.mAlpha) * opacity));
    }
    // Stores a value the drawing reads. Only a different value marks the widget for redraw, and only while it
    // is shown: an animation that writes every cycle costs no redraw while it stands still.
    template <typename T> void SetDrawn(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        if (visible)
            Invalidate();
    }
    // The additive glow the overbright pass draws with (0..255); 0 draws nothing brighter.
    [[nodiscard]] int OverbrightGlow() const;
    // The pointer's shape through the manager's owner: 0 arrow, 1 hand, 2 dragging, 3 text beam.
    void SetCursorKind(int kind);
    // Queues DrawDeferredAtPriority in the manager's overlay pass.
    void DeferOverlay(int overlayPriority);
    // New bounds from the reference's rectangle by the LayoutFlags bits; one SetBounds.
    void Layout(int flags, const WidgetContainer* reference, int dx, int dy, int dw, int dh);
    // The bounds Layout would set.
    [[nodiscard]] Rect ComputeLayout(int flags, const WidgetContainer* reference, int dx, int dy, int dw, int dh) const;

    bool visible = true;
    bool mouse_visible = true; // the widget itself can be hit; its children are searched either way
    bool disabled = false;     // the manager routes no mouse to it
    bool has_focus = false;
    bool is_down = false; // a button went down on it and is held (the manager's)
    bool is_over = false; // the pointer is over it (the manager's)
    bool has_transparencies = false;
    std::vector<Color> colors; // meaning per index belongs to each widget kind
    Margins hit_insets;
    bool wants_hand_cursor = false;
    bool accepts_focus = false; // a press gives it the focus
    float opacity = 0.5f;       // multiplied into the standard widgets' drawing
    bool overbright = false;
    float overbright_amount = 0.0f; // 0..1
    bool hit_excluded = false;      // the hit search skips it and its subtree
    Widget* tab_prev = nullptr;
    Widget* tab_next = nullptr;

private:
    static void DecodeClick(int clickCode, int& button, int& clicks);
};

} // namespace Kest
