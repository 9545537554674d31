#include "framework/widgets/dialog.hpp"

#include "framework/graphics/image.hpp"

namespace Kest
{

Dialog::Dialog(Image* frameImage, Image* buttonImage, int dialogId, bool isModal, const std::string& headerText,
               const std::string& linesText, const std::string& footerText, int buttonMode)
    : frame_image(frameImage), header(headerText), footer(footerText), lines(linesText), button_mode(buttonMode),
      id(dialogId), modal(isModal)
{
    if (buttonImage != nullptr)
        button_height = buttonImage->GetHeight();
    switch (buttonMode)
    {
    case kButtonModeYesNo:
        has_yes_button = has_no_button = true;
        yes_label = kYesLabel;
        no_label = kNoLabel;
        break;
    case kButtonModeOkCancel:
        has_yes_button = has_no_button = true;
        yes_label = kOkLabel;
        no_label = kCancelLabel;
        break;
    case kButtonModeSingle:
        has_yes_button = true;
        yes_label = footerText;
        break;
    default:
        break;
    }
}

void Dialog::SetBounds(int newX, int newY, int newWidth, int newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
}

int Dialog::GetPreferredHeight(int forWidth)
{
    // The text lines add their fonts' heights to the gaps counted here once the dialog measures text.
    (void)forWidth;
    int h = content_insets.bottom + content_insets.top + frame_insets.bottom + frame_insets.top;
    bool any = false;
    if (!header.empty())
        any = true;
    if (!lines.empty())
    {
        if (any)
            h += header_spacing;
        any = true;
    }
    if (!footer.empty() && button_mode != kButtonModeSingle)
    {
        if (any)
            h += 8;
        any = true;
    }
    if (has_yes_button)
        h += (any ? 8 : 0) + button_height + 8;
    return h;
}

void Dialog::OnButtonDown(int buttonId)
{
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
    if (dialog_listener != nullptr)
        dialog_listener->OnDialogButtonClicked(id, buttonId);
}

} // namespace Kest
