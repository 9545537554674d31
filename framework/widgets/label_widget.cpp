/*
 * Draws a label in up to three layers: an optional darkening fill over the whole application area,
 * the picture (nine-slice frame, tiled block, turned, or stretched with an optional cross-fade,
 * then an optional top image), and the text, either placed on one line by text_align or
 * word-wrapped inside margins. Draw is the entry point; DrawPicture and DrawText leave their
 * colour, font and clip on the Graphics, and DrawPicture turns tinting off and, after an additive
 * picture, puts the draw mode back to 0. ClipToScreen and ClipToLabel switch the clip between the
 * application area and the label's own rectangle. Every alpha is multiplied by opacity and
 * truncated.
 */
#include "framework/widgets/label_widget.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <cmath>

namespace Kest
{

namespace
{

// The text reaches past the label by up to this area from the screen's corner when unclipped.
constexpr int kUnclippedWidth = 1024;
constexpr int kUnclippedHeight = 768;
// Darkening alpha of the default dim colour at full opacity.
constexpr float kDefaultDimAlpha = 160.0f;

} // namespace

LabelWidget::LabelWidget(int labelId) : id(labelId) {}

LabelWidget::~LabelWidget() = default;

void LabelWidget::SetFont(const Font* newFont)
{
    // The label keeps its own duplicate rather than the caller's font. Null clears the font, so
    // the next draw of a non-empty label makes the system font again.
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
}

void LabelWidget::SetText(const char* text)
{
    // An equal text is skipped, so an unchanged label does not go through SetDrawn.
    if (text != nullptr && label != text)
        SetDrawn(label, std::string(text));
}

void LabelWidget::SetDisabled(bool disable)
{
    Widget::SetDisabled(disable);
    Invalidate();
}

bool LabelWidget::CoversBounds() const
{
    // Anything that leaves label pixels unpainted or blended rules out full cover: opacity below
    // 0.999, tinting, additive mode, a frame or tiled block, a cross-fade, an offset position, or
    // a turn of more than 0.001 radians.
    if (!visible || image == nullptr || width <= 0 || height <= 0 || opacity < 0.999f || image_colorize ||
        image_additive || image_nine_slice || image_tiled || crossfade || image_x != 0 || image_y != 0 ||
        std::fabs(image_angle) > 0.001f)
        return false;
    // Only an in-memory image can be checked for see-through pixels; any other image kind counts
    // as not covering.
    auto* pixels = dynamic_cast<MemoryImage*>(image);
    if (pixels == nullptr)
        return false;
    pixels->UpdateAlphaFlags();
    return !pixels->HasTrans() && !pixels->HasAlpha();
}

void LabelWidget::ClipToScreen(Graphics* g) const
{
    g->ClearClipRect();
    // The label draws with its top-left corner as origin, so the screen's corner is at (-x, -y): a
    // label at (100, 50) on an 800 x 600 area gets the clip (-100, -50, 800, 600).
    g->SetClipRect(-x, -y, screen_width, screen_height);
}

void LabelWidget::ClipToLabel(Graphics* g) const
{
    g->ClearClipRect();
    g->SetClipRect(0, 0, width, height);
}

Color LabelWidget::ScaledColor(int index) const
{
    Color color = GetColorAt(index);
    // Truncation: alpha 255 at opacity 0.5 gives 127.
    color.mAlpha = static_cast<int>(static_cast<float>(color.mAlpha) * opacity);
    return color;
}

void LabelWidget::Draw(Graphics* g)
{
    if (dim_screen)
    {
        ClipToScreen(g);
        // The custom colour uses dim_alpha times opacity. The default is black at 160 times
        // opacity, so opacity 0.5 gives alpha 80.
        if (dim_custom_color)
            g->SetColor(Color(dim_red, dim_green, dim_blue, static_cast<int>(static_cast<float>(dim_alpha) * opacity)));
        else
            g->SetColor(Color(0, 0, 0, static_cast<int>(opacity * kDefaultDimAlpha)));
        // This fill comes before the picture and text so that both stay on top of it.
        g->FillRect(-x, -y, screen_width, screen_height);
    }
    if (image != nullptr)
        DrawPicture(g);
    DrawText(g);
}

void LabelWidget::DrawPicture(Graphics* g)
{
    // A grid with 0 rows or columns counts them as 1, so the count is at least 1 and the clamp
    // range is never empty. With 4 columns and 0 rows, image_cel 7 is stored back as 3.
    const int celCount = std::max(image->mNumCols, 1) * std::max(image->mNumRows, 1);
    image_cel = std::clamp(image_cel, 0, celCount - 1);

    // The colour set next reaches the picture only while tinting is on; an opaque, uncolourised
    // picture is drawn without it.
    if (opacity < 0.999f || image_colorize)
        g->SetTintImages(true);
    const int alpha = static_cast<int>(opacity * 255.0f);
    g->SetColor(Color(image_red, image_green, image_blue, alpha));
    if (image_additive)
        g->SetDrawMode(1);

    const Rect source = image->GetCelRect(image_cel);
    const int cw = image->GetCelWidth();
    const int ch = image->GetCelHeight();
    // Cels run row by row: 1 and 7 are the top and bottom edges, 3 and 5 the sides, 4 the centre.
    // The corners, drawn by column and row, are cels 0, 2, 6 and 8. With 16-pixel cels on a label
    // 100 wide, the top edge fills x 16 to 84. Fewer than nine cels fall through to the other
    // modes. image_cel and the picture position are ignored here.
    if (image_nine_slice && celCount >= 9)
    {
        // Edges and centre stretched, corners as they are.
        g->DrawImageStretched(image, Rect(cw, 0, width - 2 * cw, ch), image->GetCelRect(1));
        g->DrawImageStretched(image, Rect(cw, height - ch, width - 2 * cw, ch), image->GetCelRect(7));
        g->DrawImageStretched(image, Rect(0, ch, cw, height - 2 * ch), image->GetCelRect(3));
        g->DrawImageStretched(image, Rect(width - cw, ch, cw, height - 2 * ch), image->GetCelRect(5));
        g->DrawImageStretched(image, Rect(cw, ch, width - 2 * cw, height - 2 * ch), image->GetCelRect(4));
        g->DrawCel(image, 0, 0, 0, 0);
        g->DrawCel(image, width - cw, 0, 2, 0);
        g->DrawCel(image, 0, height - ch, 0, 2);
        g->DrawCel(image, width - cw, height - ch, 2, 2);
    }
    else if (image_tiled)
    {
        // Nine copies one cel apart around the position, each turned about the same centre: with
        // 32-pixel cels the columns start at image_x - 32, image_x and image_x + 32.
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                g->DrawImageRotatedAbout(image, image_x + cw * (i - 1), image_y + ch * (j - 1),
                                         static_cast<double>(image_angle), static_cast<int>(image_center_x),
                                         static_cast<int>(image_center_y), &source);
        }
    }
    else if (std::fabs(image_angle) > 0.001f)
    {
        // A turned picture may reach outside the label.
        ClipToScreen(g);
        if (rotate_about_middle)
        {
            // The whole picture's size is used, not a cel's: a 64 x 32 picture is drawn at
            // (image_x - 32, image_y - 16) and turned about (32 + centre x, 16 + centre y).
            const int w2 = image->GetWidth() / 2;
            const int h2 = image->GetHeight() / 2;
            g->DrawImageRotatedAbout(image, image_x - w2, image_y - h2, static_cast<double>(image_angle),
                                     w2 + static_cast<int>(image_center_x), static_cast<int>(image_center_y) + h2,
                                     &source);
        }
        else
        {
            g->DrawImageRotatedAbout(image, image_x, image_y, static_cast<double>(image_angle),
                                     static_cast<int>(image_center_x), static_cast<int>(image_center_y), &source);
        }
        ClipToLabel(g);
    }
    else
    {
        const Rect destination(image_x, image_y, width, height);
        // The cross-fade cel is drawn first with weight crossfade_amount, then the current cel
        // with the rest. At amount 0.25 and full opacity the alphas are 63 and 191. Tinting is
        // forced on so both alphas apply.
        if (crossfade)
        {
            g->SetTintImages(true);
            g->SetColor(
                Color(image_red, image_green, image_blue, static_cast<int>(opacity * 255.0f * crossfade_amount)));
            g->DrawImageStretched(image, destination, image->GetCelRect(crossfade_cel));
            g->SetColor(Color(image_red, image_green, image_blue,
                              static_cast<int>((1.0f - crossfade_amount) * opacity * 255.0f)));
        }
        // The cel is stretched to the label's full size at the picture offset.
        g->DrawImageStretched(image, destination, source);
    }

    if (top_image != nullptr)
    {
        // The clip is widened so the top image may extend past the label, then set back to the
        // label.
        ClipToScreen(g);
        g->DrawImage(top_image, top_image_x, top_image_y);
        ClipToLabel(g);
    }
    // Both settings are reset here so the text draws untinted and in the normal mode.
    g->SetTintImages(false);
    if (image_additive)
        g->SetDrawMode(0);
}

void LabelWidget::DrawText(Graphics* g)
{
    // The system font is made only when there is text to draw; a label without a manager passes no
    // application.
    if (!font && !label.empty())
        font = std::make_unique<SysFont>(manager != nullptr ? manager->application : nullptr, "Arial Unicode MS", 10,
                                         SysFont::kAnsiCharset, false, false, false);
    if (!font)
        return;

    const int a = font->GetAscent();
    const int sw = font->StringWidth(label);
    int tx = 0;
    int baseline = 0;
    // With ascent 12, height 40, width 200 and text width 80, centred gives x 60 and baseline (12
    // + 40 - 2 - 1) / 2 = 24. Top gives baseline 15 and bottom gives 37. An unknown value leaves x
    // and the baseline at 0, which puts the text above the top edge.
    switch (text_align)
    {
    case kAlignTopLeft:
        baseline = a + a / 4;
        break;
    case kAlignBottomLeft:
        baseline = height - a / 4;
        break;
    case kAlignTopRight:
        tx = width - sw;
        baseline = a + a / 4;
        break;
    case kAlignBottomRight:
        tx = width - sw;
        baseline = height - a / 4;
        break;
    case kAlignCenter:
        tx = (width - sw) / 2;
        baseline = (a + height - a / 6 - 1) / 2;
        break;
    case kAlignBelow:
        tx = (width - sw) / 2;
        baseline = a + height + 10;
        break;
    default:
        break;
    }

    if (text_unclipped)
        g->SetClipRect(-x, -y, kUnclippedWidth, kUnclippedHeight);
    g->SetColor(ScaledColor(0));
    g->SetFont(font.get());

    if (!text_wrapped)
    {
        // The shadow goes first, one pixel down and right, so the main text covers it where they
        // overlap.
        if (text_shadow)
        {
            g->SetColor(ScaledColor(1));
            g->DrawString(label, text_x + tx + 1, text_y + baseline + 1);
        }
        g->SetColor(ScaledColor(0));
        g->DrawString(label, text_x + tx, text_y + baseline);
        return;
    }

    // text_x and text_y are margins on both sides: width 200 with text_x 10 gives an area at x 10
    // that is 180 wide.
    const Rect area(text_x, text_y, width - 2 * text_x, height - 2 * text_y);
    int dy = 0;
    if (text_center_vertically)
    {
        // Measured by drawing in the fully transparent colour, so the layout is the drawn one.
        g->SetColor(Color(0, 0, 0, 0));
        const int used = DrawWrappedText(g, area, label, -1, wrap_justify);
        // The offset is taken from the label's height, not the area's, and is added to text_y.
        // With height 100 and 40 pixels used, the block starts at text_y + 30.
        dy = (height - used) / 2;
    }
    if (text_shadow)
    {
        g->SetColor(ScaledColor(1));
        DrawWrappedText(g, Rect(area.mX + 1, area.mY + dy + 1, area.mWidth, area.mHeight), label, -1, wrap_justify);
    }
    g->SetColor(ScaledColor(0));
    DrawWrappedText(g, Rect(area.mX, area.mY + dy, area.mWidth, area.mHeight), label, -1, wrap_justify);
}

} // namespace Kest
