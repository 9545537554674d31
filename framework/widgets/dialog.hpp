#pragma once
// The framework's message dialog: a movable panel with a header line, a body text, a footer line and up to
// two buttons, shown through the application's dialog table. Its buttons report to the dialog (it is their
// ButtonListener), and the dialog reports to its DialogListener, the application, with its own id and the
// button's: 1000 for yes, ok or the single button, 1001 for no or cancel.
//
// Button modes: 1 yes / no, 2 ok / cancel, 3 one button labelled with the footer (the footer line itself is
// then not shown), anything else no button.
//
// This form holds the dialog's data, its button choice, its answer and its preferred height from the frame,
// the gaps and the button row; the text block's share of the height, the drawing and the dragging come with
// the fonts and the button widgets.

#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/dialog_listener.hpp"
#include "framework/widgets/widget.hpp"

#include <climits>
#include <string>

namespace Kest
{

class Image;

class Dialog : public Widget, public ButtonListener
{
public:
    static constexpr int kNoResult = INT_MAX; // result while no button was clicked
    static constexpr int kButtonModeYesNo = 1;
    static constexpr int kButtonModeOkCancel = 2;
    static constexpr int kButtonModeSingle = 3;
    // The process-wide button labels.
    static constexpr const char* kYesLabel = "YES";
    static constexpr const char* kNoLabel = "NO";
    static constexpr const char* kOkLabel = "OK";
    static constexpr const char* kCancelLabel = "CANCEL";

    // No frame image: drawn as a box; no button image: buttons of the default height. Neither is owned.
    Dialog(Image* frameImage, Image* buttonImage, int dialogId, bool isModal, const std::string& headerText,
           const std::string& linesText, const std::string& footerText, int buttonMode);

    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    // The height the dialog wants at the given width.
    [[nodiscard]] virtual int GetPreferredHeight(int forWidth);
    [[nodiscard]] virtual bool IsModal() { return modal; }

    [[nodiscard]] bool HasYesButton() const { return has_yes_button; }
    [[nodiscard]] bool HasNoButton() const { return has_no_button; }

    // From the dialog's own buttons: 1000 and 1001 go on to the listener; a click also becomes the result
    // first, so a listener may remove the dialog at once. Other ids are ignored.
    void OnButtonDown(int buttonId) override;
    void OnButtonClicked(int buttonId) override;
    void OnButtonHeld(int) override {}

    DialogListener* dialog_listener = nullptr; // the application's dialog table sets it
    Image* frame_image = nullptr;
    bool has_yes_button = false; // id 1000
    bool has_no_button = false;  // id 1001
    std::string yes_label;
    std::string no_label;
    std::string header;
    std::string footer;
    std::string lines;
    int button_mode = 0;
    int lines_justify = 0;
    int line_spacing_extra = 0;
    int button_height = 24; // the button image's height when there is one
    Margins frame_insets;   // where the panel lies inside the bounds
    Margins content_insets{24, 24, 24, 24};
    int header_spacing = 10;
    int id = 0;
    bool modal = false;
    int result = kNoResult;
    int button_spacing = 8;
    int button_inset = 0;
};

} // namespace Kest
