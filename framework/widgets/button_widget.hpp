#pragma once
// The push button and its two kinds: the arrow button at each end of a scroll bar and the button of a
// message dialog.
//
// A button shows one of four looks, normal, hovered, pressed and disabled, either from four face images or
// from four source rectangles of button_image (a rectangle counts as set when its width is not 0); with
// neither button_image nor down_image it draws a bevelled box from its colour table. A hover fade blends
// the normal face into the hovered one over a few updates, and four extra layers (tinted, overlay, flash,
// and an additive overbright pass) let the game's gui animate a button without touching its faces. While
// rotated or scaled it draws into transform_image and puts that on the screen turned and grown.
//
// The mouse reaches a button only while its opacity is at least 0.75, so a faded-out button cannot be
// pressed; a held button is reported on every update even then. A click is a release over the button
// while the application is active. Images are not owned; the font is. Main thread only.

#include "framework/raster/value_types.hpp"
#include "framework/widgets/widget.hpp"

#include <memory>
#include <string>

namespace Kest
{

class ButtonListener;
class Font;
class Graphics;
class Image;

class ButtonWidget : public Widget
{
public:
    // Colour table indices.
    static constexpr int kColorLabel = 0;
    static constexpr int kColorLabelHot = 1; // hovered or pressed
    static constexpr int kColorBevelDark = 2;
    static constexpr int kColorBevelLight = 3;
    static constexpr int kColorBevelShadow = 4;
    static constexpr int kColorBackground = 5;
    static constexpr int kColorLabelShadow = 6;
    // Below this opacity the mouse hooks do nothing.
    static constexpr float kMinMouseOpacity = 0.75f;

    // listener: must outlive the button.
    ButtonWidget(int buttonId, ButtonListener* buttonListener);
    ~ButtonWidget() override;

    // Draws one face at (faceX, faceY) in the button's size: the source rectangle of button_image when
    // the rectangle is set, else the whole image; then the overbright pass when overbright is on.
    virtual void DrawFacePart(Graphics* g, Image* image, const Rect& source, int faceX, int faceY);
    // Keeps a copy of the font; null leaves the button without one.
    virtual void SetFont(const Font* newFont);
    // Pressed and hovered at once, and enabled.
    [[nodiscard]] virtual bool IsShownPressed() const;

    void Update() override;
    void Draw(Graphics* g) override;
    void SetDisabled(bool disable) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseMove(int mx, int my) override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;
    void OnMouseButtonUp(int mx, int my, int button, int clicks) override;
    void OnMouseUpAt(int /*mx*/, int /*my*/) override {}

    int id = 0;
    std::string label;
    int label_justify = 0; // single line: 0 centred, 1 right-aligned, else at the left edge
    std::unique_ptr<Font> font;
    Image* button_image = nullptr; // also the image the source rectangles cut from
    Image* over_image = nullptr;
    Image* down_image = nullptr;
    Image* disabled_image = nullptr;
    Rect normal_rect;
    Rect over_rect;
    Rect down_rect;
    Rect disabled_rect;
    bool inverted = false; // shows pressed exactly when it otherwise would not
    bool no_draw = false;
    bool no_frame = false; // the box look draws its label only
    ButtonListener* listener = nullptr;
    double over_alpha = 0.0;                // 0 normal face .. 1 hovered face
    double over_alpha_fade_out_speed = 0.0; // per update; 0 drops at once
    double over_alpha_fade_in_speed = 0.0;  // per update; 0 does not fade in
    Image* flash_image = nullptr;
    float flash_alpha = 0.0f; // drawn above 0.0001
    Image* tinted_image = nullptr;
    Image* overlay_image = nullptr;
    float tint_level = 1.0f; // grey level 0..1 of tinted_image
    bool label_single_line = false;
    Image* overbright_image = nullptr; // drawn additively instead of the face
    bool label_shadow = false;
    Image* transform_image = nullptr;       // owned by whoever made it, as is its context
    Graphics* transform_graphics = nullptr; // draws into transform_image
    float rotation = 0.0f;                  // degrees
    float scale = 1.0f;
    int pressed_label_offset = 1; // image looks only

protected:
    // The font, made the first time a label needs one.
    void EnsureDefaultFont(int pointSize);
    // Computes label_x, label_baseline and wrapped_height for the current font and label.
    void PlaceLabel(Graphics* g);
    // The label at the look's offset in one colour, single-line or wrapped.
    void DrawLabel(Graphics* g, int dx, int dy, const Color& color);
    [[nodiscard]] bool HasOverFace() const;
    [[nodiscard]] bool MouseBlocked() const { return opacity < kMinMouseOpacity; }

    int label_x = 0;
    int label_baseline = 0;
    int wrapped_height = 0;

private:
    [[nodiscard]] bool HoverChangesLook() const;
    void DrawImageLook(Graphics* g, bool pressed);
    void DrawBoxLook(Graphics* g, bool pressed);
    void DrawTransformed(Graphics* g);
};

// The arrow button of a scroll bar: id 0 sits at the start of the bar and points up (left when
// horizontal), id 1 at the end and points down (right). arrow_kind 1 and 3 force the up and left arrows;
// 3 and 4 make the arrow horizontal.
class ScrollbuttonWidget : public ButtonWidget
{
public:
    ScrollbuttonWidget(int buttonId, ButtonListener* buttonListener, int arrowKind);
    ~ScrollbuttonWidget() override = default;

    void Draw(Graphics* g) override;

    bool horizontal = false;
    int arrow_kind = 0;
};

// The button of a message dialog: a nine-slice of component_image (whole, or from the four source
// rectangles), or without an image the box look in the dialog's colours. The face moves by the pressed
// offset while pressed.
class DialogButton : public ButtonWidget
{
public:
    // componentImage: not owned, may be null.
    DialogButton(Image* componentImage, int buttonId, ButtonListener* buttonListener);
    ~DialogButton() override = default;

    void Draw(Graphics* g) override;

    Image* component_image = nullptr;
    int pressed_offset_x = 1;
    int pressed_offset_y = 1;
    int label_offset_x = 0;
    int label_offset_y = 0;
};

} // namespace Kest
