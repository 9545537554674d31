/*
 * Implements a message dialog made of a frame, a centred header, word-wrapped body lines, an
 * optional footer line and zero, one or two buttons. The dialog owns the buttons but registers
 * them in the widget manager as its siblings, so they are positioned in manager coordinates. The
 * buttons report through OnButtonDown and OnButtonClicked, which record the answer in a shared
 * wait state and forward it to the dialog listener. WaitForResult drives the manager's loop step
 * until that state shows an answer or the dialog's end, or the step returns false. A single-click
 * drag moves the dialog within a margin beyond the screen edges.
 */
#include "framework/widgets/dialog.hpp"

#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <algorithm>
#include <functional>

namespace Kest
{

namespace
{

const char* const kDefaultFace = "Arial Unicode MS";
constexpr int kHeaderPoints = 14;
constexpr int kLinesPoints = 12;
// The manager's cursor kinds.
constexpr int kCursorArrow = 0;
constexpr int kCursorDragging = 2;

// A null font clears the copy, so EnsureFonts later falls back to the default face.
std::unique_ptr<Font> CopyOf(const Font* font)
{
    return font != nullptr ? font->Duplicate() : nullptr;
}

} // namespace

Dialog::Dialog(Image* frameImage, Image* buttonImage, int dialogId, bool isModal, const std::string& headerText,
               const std::string& linesText, const std::string& footerText, int buttonMode)
    : frame_image(frameImage), header(headerText), footer(footerText), lines(linesText), button_mode(buttonMode),
      id(dialogId), modal(isModal)
{
    // Without an image, button_height keeps its default.
    if (buttonImage != nullptr)
        button_height = buttonImage->GetHeight();
    // Yes/No and OK/Cancel make two buttons with fixed labels. The single mode uses the footer
    // text as the button label, which is why the footer is not drawn in that mode. Any other mode
    // has no buttons.
    switch (buttonMode)
    {
    case kButtonModeYesNo:
    case kButtonModeOkCancel:
        yes_button = std::make_unique<DialogButton>(buttonImage, DialogListener::kYesButtonId, this);
        no_button = std::make_unique<DialogButton>(buttonImage, DialogListener::kNoButtonId, this);
        yes_button->label = buttonMode == kButtonModeYesNo ? kYesLabel : kOkLabel;
        no_button->label = buttonMode == kButtonModeYesNo ? kNoLabel : kCancelLabel;
        break;
    case kButtonModeSingle:
        yes_button = std::make_unique<DialogButton>(buttonImage, DialogListener::kYesButtonId, this);
        yes_button->label = footerText;
        break;
    default:
        break;
    }
    // A button answers the mouse only when nearly opaque; a dialog nobody can answer would block its
    // caller for good.
    opacity = 1.0f;
    for (DialogButton* button : {yes_button.get(), no_button.get()})
    {
        if (button != nullptr)
            button->opacity = 1.0f;
    }
    has_transparencies = true;
    has_alpha = true;
    priority = 1;
    // Labels are white over a button image and black without one.
    const int buttonLabel = buttonImage != nullptr ? 255 : 0;
    const Color table[7] = {Color(255, 255, 255, 255),
                            Color(255, 255, 0, 255),
                            Color(255, 255, 255, 255),
                            Color(buttonLabel, buttonLabel, buttonLabel, 255),
                            Color(buttonLabel, buttonLabel, buttonLabel, 255),
                            Color(80, 80, 80, 255),
                            Color(255, 255, 255, 255)};
    // This goes through the dialog's own SetColorAt, so the label colours also reach the buttons.
    for (int i = 0; i < 7; ++i)
        SetColorAt(i, table[i]);
}

Dialog::~Dialog()
{
    // WaitForResult holds its own reference to this state, so a wait that outlives the dialog sees
    // it end.
    mWaitState->alive = false;
}

void Dialog::SetColorAt(int index, const Color& color)
{
    Widget::SetColorAt(index, color);
    // Only the two label indices are mapped onto the buttons' own indices; the other colours stay
    // with the dialog.
    if (index != kColorButtonLabel && index != kColorButtonLabelHot)
        return;
    const int buttonIndex = index == kColorButtonLabel ? ButtonWidget::kColorLabel : ButtonWidget::kColorLabelHot;
    for (DialogButton* button : {yes_button.get(), no_button.get()})
    {
        if (button != nullptr)
            button->SetColorAt(buttonIndex, color);
    }
}

void Dialog::SetButtonFont(const Font* font)
{
    for (DialogButton* button : {yes_button.get(), no_button.get()})
    {
        if (button != nullptr)
            button->SetFont(font);
    }
}

void Dialog::SetHeaderFont(const Font* font)
{
    header_font = CopyOf(font);
}

void Dialog::SetLinesFont(const Font* font)
{
    lines_font = CopyOf(font);
}

// EnsureFonts is called before any font is read, in Draw and GetPreferredHeight, so both fonts are
// non-null afterwards. The app is null while the dialog is unattached.
void Dialog::EnsureFonts()
{
    KestAppBase* app = manager != nullptr ? manager->application : nullptr;
    if (!header_font)
        header_font =
            std::make_unique<SysFont>(app, kDefaultFace, kHeaderPoints, SysFont::kAnsiCharset, false, false, false);
    if (!lines_font)
        lines_font =
            std::make_unique<SysFont>(app, kDefaultFace, kLinesPoints, SysFont::kAnsiCharset, false, false, false);
}

// --- Tree and layout -----------------------------------------------------------------------------------------

void Dialog::OnAttachedToManager(WidgetManager* newManager)
{
    // The buttons become siblings in the manager on attach and leave with the dialog on detach.
    Widget::OnAttachedToManager(newManager);
    for (DialogButton* button : {yes_button.get(), no_button.get()})
    {
        if (button != nullptr)
            newManager->AddChild(button);
    }
}

void Dialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    for (DialogButton* button : {yes_button.get(), no_button.get()})
    {
        if (button != nullptr)
            oldManager->RemoveChild(button);
    }
}

void Dialog::OnZOrderChanged()
{
    if (manager == nullptr)
        return;
    // No first, so that the order they were added in, yes then no, comes back.
    for (DialogButton* button : {no_button.get(), yes_button.get()})
    {
        if (button != nullptr)
            manager->PlaceAbove(button, this);
    }
}

void Dialog::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    // The buttons are laid out again on every bounds change so that they follow moves and resizes.
    LayoutButtons();
}

void Dialog::LayoutButtons()
{
    if (!yes_button)
        return;
    // x and y are added because the buttons are siblings placed in manager coordinates, not
    // children of the dialog.
    const int left = x + frame_insets.left + content_insets.left;
    const int rowY = y + height - content_insets.bottom - frame_insets.bottom - button_height;
    const int inner = width - content_insets.right - frame_insets.right - frame_insets.left - content_insets.left;
    if (!no_button)
    {
        yes_button->SetBounds(left, rowY, inner, button_height);
        return;
    }
    // With inner 300, inset 10 and spacing 20, each button is (300 - 20 - 20) / 2 = 130 wide. Yes
    // starts at left + 10, and No starts at left + 160 and ends at left + 290. An odd remainder is
    // dropped.
    const int buttonWidth = (inner - 2 * button_inset - button_spacing) / 2;
    const int yesX = left + button_inset;
    yes_button->SetBounds(yesX, rowY, buttonWidth, button_height);
    no_button->SetBounds(yesX + buttonWidth + button_spacing, rowY, buttonWidth, button_height);
}

int Dialog::GetPreferredHeight(int forWidth)
{
    EnsureFonts();
    int h = content_insets.bottom + content_insets.top + frame_insets.bottom + frame_insets.top;
    bool any = false;
    if (!header.empty())
    {
        // The header adds its font height less the ascent padding, which matches the advance Draw
        // gives the header.
        h += header_font->GetHeight() - header_font->GetAscentPadding();
        any = true;
    }
    if (!lines.empty())
    {
        if (any)
            h += header_spacing;
        const int wrapWidth =
            forWidth - content_insets.right - content_insets.left - frame_insets.right - frame_insets.left - 4;
        // This Graphics serves only to measure text; nothing is drawn with it.
        Graphics measure(nullptr);
        measure.SetFont(lines_font.get());
        h += MeasureWrappedHeight(&measure, wrapWidth, lines, lines_font->GetLineSpacing() + line_spacing_extra);
        any = true;
    }
    if (!footer.empty() && button_mode != kButtonModeSingle)
    {
        // The footer adds one header-font line plus an 8-pixel gap when anything precedes it.
        h += (any ? 8 : 0) + header_font->GetLineSpacing();
        any = true;
    }
    if (yes_button)
        h += (any ? 8 : 0) + button_height + 8;
    return h;
}

// --- Drawing -------------------------------------------------------------------------------------------------

void Dialog::Draw(Graphics* g)
{
    EnsureFonts();
    if (frame_image != nullptr)
    {
        const Rect panel(frame_insets.left, frame_insets.top, width - frame_insets.right - frame_insets.left,
                         height - frame_insets.bottom - frame_insets.top);
        g->DrawNineSliceWhole(panel, frame_image);
    }
    else
    {
        // Without a frame image, a 12-pixel margin surrounds the panel. The shadow strips fill
        // that margin on the right and bottom, starting 12 pixels in from the panel's top and
        // left.
        g->SetColor(GetColorAt(kColorOutline));
        g->DrawRect(12, 12, width - 25, height - 25);
        g->SetColor(GetColorAt(kColorPanel));
        g->FillRect(13, 13, width - 26, height - 26);
        g->SetColor(Color(0, 0, 0, 128)); // drop shadow
        g->FillRect(width - 12, 24, 12, height - 36);
        g->FillRect(24, height - 12, width - 24, 12);
    }

    int textY = content_insets.top + frame_insets.top;
    if (!header.empty())
    {
        const int ascent = header_font->GetAscent();
        // For example, textY 10, padding 2, ascent 15 and height 20 give baseline 23. The next
        // textY is then 23 - 15 + 20 = 28 plus header_spacing.
        const int baseline = textY - header_font->GetAscentPadding() + ascent;
        g->SetFont(header_font.get());
        g->SetColor(GetColorAt(kColorHeader));
        DrawCenteredLine(g, baseline, header);
        textY = baseline - ascent + header_font->GetHeight() + header_spacing;
    }

    g->SetFont(lines_font.get());
    g->SetColor(GetColorAt(kColorBody));
    const int bodyLeft = frame_insets.left + content_insets.left + 2;
    const int bodyWidth =
        width - content_insets.right - frame_insets.left - content_insets.left - frame_insets.right - 4;
    // DrawWrappedText returns the height it used, which moves textY below the body.
    textY += DrawWrappedText(g, Rect(bodyLeft, textY, bodyWidth, 0), lines,
                             lines_font->GetLineSpacing() + line_spacing_extra, lines_justify);

    // In single mode, the footer text is already the button label.
    if (!footer.empty() && button_mode != kButtonModeSingle)
    {
        textY += header_font->GetLineSpacing() + 8;
        g->SetFont(header_font.get());
        g->SetColor(GetColorAt(kColorFooter));
        DrawCenteredLine(g, textY, footer);
    }
}

// --- Mouse ---------------------------------------------------------------------------------------------------

void Dialog::OnMouseButtonDown(int mx, int my, int button, int clicks)
{
    // Only a single click starts a move; a double click would otherwise jerk the dialog.
    if (clicks == 1)
    {
        SetCursorKind(kCursorDragging);
        dragging = true;
        // The grab point is kept in the dialog's local coordinates.
        grab_x = mx;
        grab_y = my;
    }
    // The base handler still runs, so the press reaches the widget as usual.
    Widget::OnMouseButtonDown(mx, my, button, clicks);
}

void Dialog::OnMouseButtonUp(int mx, int my, int button, int clicks)
{
    if (dragging)
    {
        SetCursorKind(kCursorArrow);
        dragging = false;
    }
    Widget::OnMouseButtonUp(mx, my, button, clicks);
}

void Dialog::OnMouseDrag(int mx, int my)
{
    if (!dragging || manager == nullptr)
        return;
    const int screenWidth = manager->width;
    const int screenHeight = manager->height;
    // With a screen 800 wide, a dialog 300 wide and margin 10, nx stays within -10 to 510.
    const int nx = std::max(std::min(x + mx - grab_x, screenWidth + kDragMargin - width), -kDragMargin);
    const int ny = std::max(std::min(y + my - grab_y, screenHeight + kDragMargin - height), -kDragMargin);
    // The grab point takes up what the clamp held back, so the pointer stays on the dialog.
    grab_x = std::clamp(mx + x - nx, kDragMargin, std::max(kDragMargin, width - kDragMargin - 1));
    grab_y = std::clamp(my + y - ny, kDragMargin, std::max(kDragMargin, height - kDragMargin - 1));
    MoveTo(nx, ny);
}

// --- Buttons and the answer ----------------------------------------------------------------------------------

void Dialog::OnButtonDown(int buttonId)
{
    // Other ids neither record an answer nor reach the listener.
    if (buttonId != DialogListener::kYesButtonId && buttonId != DialogListener::kNoButtonId)
        return;
    if (dialog_listener != nullptr)
        dialog_listener->OnDialogButtonDown(id, buttonId);
}

void Dialog::OnButtonClicked(int buttonId)
{
    if (buttonId != DialogListener::kYesButtonId && buttonId != DialogListener::kNoButtonId)
        return;
    result = buttonId;
    // WaitForResult reads the answer from the shared state, which stays readable even after the
    // dialog is deleted.
    mWaitState->result = buttonId;
    if (dialog_listener != nullptr)
        dialog_listener->OnDialogButtonClicked(id, buttonId);
}

int Dialog::WaitForResult(bool remove)
{
    // An unattached dialog cannot be pumped, so the current result comes back at once.
    if (manager == nullptr)
        return result;
    // Copied first: a loop step may take the dialog out of the manager or delete it.
    const std::function<bool()> step = manager->loop_step_handler;
    const std::function<void(int)> removeDialog = manager->remove_dialog_handler;
    const std::shared_ptr<WaitState> state = mWaitState;
    const int dialogId = id;
    if (!step)
        return result;
    // The loop stops when the dialog is destroyed or detached, when an answer arrives, or when the
    // step reports false.
    while (state->alive && manager != nullptr && state->result == kNoResult && step())
    {
    }
    // When none of the buttons was clicked, this stays kNoResult.
    const int answer = state->result;
    // The handler copy and the id copy are used here because the dialog itself may already be
    // gone.
    if (remove && removeDialog)
        removeDialog(dialogId);
    return answer;
}

} // namespace Kest
