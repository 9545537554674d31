#pragma once
// The framework's message dialog: a movable panel with a header line, a word-wrapped body, a footer line
// and up to two buttons, shown through the application's dialog table. Its buttons report to the dialog
// (it is their ButtonListener), and the dialog reports to its DialogListener, the application, with its
// own id and the button's: 1000 for yes, ok or the single button, 1001 for no or cancel.
//
// Button modes: 1 yes / no, 2 ok / cancel, 3 one button labelled with the footer (the footer line itself is
// then not shown), anything else no button.
//
// The buttons are not the dialog's children: once the dialog is in a manager they are top-level widgets
// placed directly above it, so that a modal layer pushed for the dialog leaves them the mouse. The dialog
// and its buttons are fully opaque, since a button ignores the mouse below three quarters of opacity. The
// dialog can be dragged at most 8 pixels past an edge of the screen. Main thread only.

#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/dialog_listener.hpp"
#include "framework/widgets/widget.hpp"

#include <climits>
#include <memory>
#include <string>

namespace Kest
{

class DialogButton;
class Font;
class Graphics;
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
    // Colour table indices.
    static constexpr int kColorHeader = 0;
    static constexpr int kColorBody = 1;
    static constexpr int kColorFooter = 2;
    static constexpr int kColorButtonLabel = 3;    // the buttons' colour 0
    static constexpr int kColorButtonLabelHot = 4; // the buttons' colour 1
    static constexpr int kColorPanel = 5;
    static constexpr int kColorOutline = 6;
    // How far the dialog may be dragged past an edge of the screen, and how far inside the dialog the grab
    // point stays.
    static constexpr int kDragMargin = 8;

    // No frame image: drawn as a box; no button image: box buttons 24 high. Neither is owned.
    Dialog(Image* frameImage, Image* buttonImage, int dialogId, bool isModal, const std::string& headerText,
           const std::string& linesText, const std::string& footerText, int buttonMode);
    ~Dialog() override;

    // Each button keeps a copy of the font.
    virtual void SetButtonFont(const Font* font);
    // The dialog keeps a copy; null brings the default back at the next use.
    virtual void SetHeaderFont(const Font* font);
    virtual void SetLinesFont(const Font* font);
    // The height the dialog wants at the given width.
    [[nodiscard]] virtual int GetPreferredHeight(int forWidth);
    [[nodiscard]] virtual bool IsModal() { return modal; }
    // Runs the application's main loop until a button is clicked, the dialog leaves its manager or the
    // loop ends; then, when remove, takes the dialog out of the application's table (which deletes it, so
    // the caller must not use the dialog afterwards). Returns the clicked button's id, or kNoResult.
    virtual int WaitForResult(bool remove);

    [[nodiscard]] bool HasYesButton() const { return yes_button != nullptr; }
    [[nodiscard]] bool HasNoButton() const { return no_button != nullptr; }

    // The buttons join the manager as top-level widgets above the dialog, and leave it with the dialog.
    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Draw(Graphics* g) override;
    void OnZOrderChanged() override;
    // Colours 3 and 4 also become both buttons' colours 0 and 1.
    void SetColorAt(int index, const Color& color) override;
    // The buttons follow: they lie in the manager's coordinates.
    void SetBounds(int newX, int newY, int newWidth, int newHeight) override;
    void OnMouseButtonDown(int mx, int my, int button, int clicks) override;
    void OnMouseButtonUp(int mx, int my, int button, int clicks) override;
    void OnMouseDrag(int mx, int my) override;

    // From the dialog's own buttons: 1000 and 1001 go on to the listener; a click also becomes the result
    // first, so a listener may remove the dialog at once. Other ids are ignored.
    void OnButtonDown(int buttonId) override;
    void OnButtonClicked(int buttonId) override;
    void OnButtonHeld(int /*buttonId*/) override {}

    DialogListener* dialog_listener = nullptr; // the application's dialog table sets it
    Image* frame_image = nullptr;              // nine-slice of the panel
    std::unique_ptr<DialogButton> yes_button;  // id 1000
    std::unique_ptr<DialogButton> no_button;   // id 1001
    std::string header;
    std::string footer;
    std::string lines;
    int button_mode = 0;
    std::unique_ptr<Font> header_font; // header and footer
    std::unique_ptr<Font> lines_font;
    int lines_justify = 0;
    int line_spacing_extra = 0;
    int button_height = 24; // the button image's height when there is one
    Margins frame_insets;   // where the panel lies inside the bounds
    Margins content_insets{24, 24, 24, 24};
    int header_spacing = 10;
    bool dragging = false;
    int grab_x = 0; // the pointer inside the dialog while it moves
    int grab_y = 0;
    int id = 0;
    bool modal = false;
    int result = kNoResult;
    int button_spacing = 8;
    int button_inset = 0;

private:
    // What a waiting caller reads after the loop step, which may have deleted the dialog.
    struct WaitState
    {
        bool alive = true;
        int result = kNoResult;
    };

    void EnsureFonts();
    void LayoutButtons();

    std::shared_ptr<WaitState> mWaitState = std::make_shared<WaitState>();
};

} // namespace Kest
