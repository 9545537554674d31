#pragma once
// A line or a word-wrapped block of text, optionally over a picture. The game's gui builds every text and
// picture element of its screens as a label and animates its public fields (picture cel, rotation,
// cross-fade, opacity); a label can also darken the whole screen behind itself for modal panels. It has no
// listener and takes no input beyond the widget's.
//
// Colour 0 is the text, colour 1 its shadow; the owner sets both before the label is drawn. Every field is
// set directly and takes effect at the next draw (the owner invalidates). Alphas scaled by the opacity are
// truncated. The picture is not owned; the font is (a duplicate of the one handed in, or the system font
// made at the first draw).

#include "framework/widgets/widget.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Kest
{

class Font;
class Image;

class LabelWidget : public Widget
{
public:
    // Placement of a single-line text: where x and the baseline go (a = ascent, sw = text width).
    enum TextAlign : int
    {
        kAlignTopLeft = 0,     // 0, a + a / 4
        kAlignBottomLeft = 1,  // 0, height - a / 4
        kAlignTopRight = 2,    // width - sw, a + a / 4
        kAlignBottomRight = 3, // width - sw, height - a / 4
        kAlignCenter = 4,      // (width - sw) / 2, (a + height - a / 6 - 1) / 2
        kAlignBelow = 5,       // (width - sw) / 2, a + height + 10: under the label's bottom edge
    };

    explicit LabelWidget(int labelId);
    ~LabelWidget() override;

    // Keeps a duplicate of the font (none for null).
    virtual void SetFont(const Font* newFont);
    // A null text leaves the current one; a different one is redrawn.
    void SetText(const char* text);

    void Draw(Graphics* g) override;
    void SetDisabled(bool disable) override;
    // Shown with a picture without see-through pixels, stretched plainly over the whole label at full
    // opacity.
    [[nodiscard]] bool CoversBounds() const override;

    [[nodiscard]] Font* GetFont() const { return font.get(); }

    int id;
    std::string label;
    int text_align = kAlignTopLeft;
    Image* image = nullptr; // not owned
    int image_cel = 0;      // cels counted row by row; clamped into the grid (and stored) at each draw
    int image_x = 0;
    int image_y = 0;
    bool image_tiled = false;    // the cel nine times in a 3 x 3 block around the position
    float image_angle = 0.0f;    // radians
    float image_center_x = 0.0f; // rotation centre relative to the picture
    float image_center_y = 0.0f;
    bool rotate_about_middle = false; // centre and position refer to the picture's middle
    bool image_additive = false;
    bool text_wrapped = false;
    bool text_center_vertically = false; // for a wrapped text
    int wrap_justify = 0;
    bool dim_screen = false; // the whole screen behind the label is darkened first
    bool dim_custom_color = false;
    std::uint8_t dim_red = 0;
    std::uint8_t dim_green = 0;
    std::uint8_t dim_blue = 0;
    std::uint8_t dim_alpha = 0;
    int screen_width = 0; // the application area, for the screen-wide fill and clips
    int screen_height = 0;
    bool text_unclipped = false; // the text may leave the label (up to 1024 x 768 from the screen's corner)
    bool text_shadow = false;    // drawn first one pixel down and right in colour 1
    bool image_colorize = false; // the picture is tinted always, not only when faded
    int image_red = 255;
    int image_green = 255;
    int image_blue = 255;
    bool crossfade = false;
    int crossfade_cel = 0;
    float crossfade_amount = 0.0f; // weight 0..1 of crossfade_cel
    bool image_nine_slice = false; // a nine-cel frame stretched over the whole label
    int text_x = 0;                // text offset; for a wrapped text the margin on each side
    int text_y = 0;
    Image* top_image = nullptr; // drawn in screen coordinates; not owned
    int top_image_x = 0;
    int top_image_y = 0;

private:
    void DrawPicture(Graphics* g);
    void DrawText(Graphics* g);
    // Clip = the whole application area, in the label's coordinates.
    void ClipToScreen(Graphics* g) const;
    void ClipToLabel(Graphics* g) const;
    [[nodiscard]] Color ScaledColor(int index) const;

    std::unique_ptr<Font> font;
};

} // namespace Kest
