// The message dialog: the buttons of each mode, the answer and its report, the preferred height, the button
// row and the buttons as top-level siblings, the drawn panel, dragging within the screen, and a wait for
// the answer that a scripted click ends.

#include "framework/graphics/image.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Kest::Dialog;

// One font file is used so the metrics come from a single known face; the height test asserts the
// face loaded.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Records what a dialog reports, and the dialog's result at that moment.
class Listener : public Kest::DialogListener
{
public:
    void OnDialogButtonDown(int dialogId, int buttonId) override
    {
        events.push_back("down " + std::to_string(dialogId) + " " + std::to_string(buttonId));
    }
    // The dialog's result is read at the moment of the click, which shows whether it was set
    // before the listener was told.
    void OnDialogButtonClicked(int dialogId, int buttonId) override
    {
        events.push_back("clicked " + std::to_string(dialogId) + " " + std::to_string(buttonId) + " result " +
                         std::to_string(watched != nullptr ? watched->result : 0));
    }
    std::vector<std::string> events;
    // When no dialog is watched, 0 is reported as the result.
    Dialog* watched = nullptr;
};

// Only the stored width and height are set, which is enough for the dialog to size its buttons
// from the image.
class SizedImage : public Kest::Image
{
public:
    SizedImage(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
};

// Mode 1 gives YES and NO, and mode 2 gives OK and CANCEL. Mode 3 gives one button labelled with
// the footer text. Any other mode, including 0, 4 and -1, gives no buttons.
TEST(Dialog, ButtonModesChooseButtonsAndLabels)
{
    struct Case
    {
        int mode;
        bool yes, no;
        const char* yesLabel;
        const char* noLabel;
    };
    const Case cases[] = {
        {1, true, true, "YES", "NO"},  {2, true, true, "OK", "CANCEL"},
        {3, true, false, "Close", ""}, // the single button carries the footer
        {0, false, false, "", ""},     {4, false, false, "", ""},
        {-1, false, false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Dialog dialog(nullptr, nullptr, 7, false, "Header", "Body", "Close", c.mode);
        EXPECT_EQ(dialog.HasYesButton(), c.yes);
        EXPECT_EQ(dialog.HasNoButton(), c.no);
        EXPECT_EQ(dialog.yes_button ? dialog.yes_button->label : "", c.yesLabel);
        EXPECT_EQ(dialog.no_button ? dialog.no_button->label : "", c.noLabel);
        for (const Kest::DialogButton* button : {dialog.yes_button.get(), dialog.no_button.get()})
        {
            if (button != nullptr)
            {
                EXPECT_EQ(button->opacity, 1.0f) << "a button below 0.75 opacity could never be clicked";
            }
        }
        EXPECT_EQ(dialog.opacity, 1.0f);
    }
}

// A new dialog has its id and modal flag, no result, zero width and no manager. SetBounds sets
// both position and size and marks the dialog dirty.
TEST(Dialog, StartsUnsizedWithoutAnAnswer)
{
    Dialog dialog(nullptr, nullptr, 12, true, "", "", "", 2);
    EXPECT_EQ(dialog.id, 12);
    EXPECT_TRUE(dialog.IsModal());
    EXPECT_EQ(dialog.result, Dialog::kNoResult);
    EXPECT_EQ(dialog.width, 0);
    EXPECT_EQ(dialog.manager, nullptr);
    dialog.SetBounds(10, 20, 300, 120);
    EXPECT_EQ(dialog.GetBounds().mX, 10);
    EXPECT_EQ(dialog.GetBounds().mY, 20);
    EXPECT_EQ(dialog.width, 300);
    EXPECT_EQ(dialog.height, 120);
    EXPECT_TRUE(dialog.dirty);
    EXPECT_FALSE(Dialog(nullptr, nullptr, 1, false, "", "", "", 1).IsModal());
}

// Only a down or a click on the dialog's own ids, 1000 and 1001, reaches the listener; id 1002, id
// 5 and a held button are ignored. The click's id is already the result when the listener hears
// it.
TEST(Dialog, ClicksBecomeTheResultBeforeTheListenerHears)
{
    Listener listener;
    Dialog dialog(nullptr, nullptr, 7, false, "", "", "", 1);
    listener.watched = &dialog;
    dialog.OnButtonDown(1001); // no listener yet: nothing to tell, nothing breaks
    dialog.dialog_listener = &listener;
    dialog.OnButtonDown(1000);
    dialog.OnButtonClicked(1001);
    dialog.OnButtonClicked(1002); // not a dialog button
    dialog.OnButtonDown(5);
    dialog.OnButtonHeld(1000);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"down 7 1000", "clicked 7 1001 result 1001"}));
    EXPECT_EQ(dialog.result, 1001);
}

TEST(Dialog, PreferredHeightCountsTheFrameTheGapsAndTheButtonRow)
{
    // Fonts from one file, so the text's share is the face's metrics and not the machine's catalogue.
    auto headerFont = Kest::SysFont::FromFontFile(kDejaVuSans, 14);
    auto linesFont = Kest::SysFont::FromFontFile(kDejaVuSans, 12);
    ASSERT_TRUE(headerFont->HasFace() && linesFont->HasFace());
    // A header line is the font height less its ascent padding. Body lines use the lines font's
    // spacing, and the footer uses the header font's spacing.
    const int headerLine = headerFont->GetHeight() - headerFont->GetAscentPadding();
    const int bodyLine = linesFont->GetLineSpacing();
    const int footerLine = headerFont->GetLineSpacing();
    struct Case
    {
        const char* what;
        const char* header;
        const char* lines;
        const char* footer;
        int mode;
        int height;
    };
    // Insets 24 above and below; gaps: 10 under the header, 8 before the footer and before the buttons;
    // the button row 24 high with 8 under it.
    const Case cases[] = {
        {"empty, no buttons", "", "", "", 0, 48},
        {"buttons only", "", "", "", 1, 48 + 24 + 8},
        {"header and buttons", "H", "", "", 2, 48 + headerLine + 8 + 24 + 8},
        {"everything", "H", "Body", "F", 1, 48 + headerLine + 10 + bodyLine + 8 + footerLine + 8 + 24 + 8},
        {"body only", "", "Body", "", 0, 48 + bodyLine},
        {"two body lines", "", "Body\nmore", "", 0, 48 + 2 * bodyLine},
        {"single button: the footer is its label", "H", "", "Close", 3, 48 + headerLine + 8 + 24 + 8},
    };
    // For "everything" the sum is 48 for the insets, plus the header line, 10, one body line, 8,
    // the footer line, 8, and the 24-high row with 8 under it. In mode 3 the footer is not counted
    // because it becomes the button label.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Dialog dialog(nullptr, nullptr, 1, false, c.header, c.lines, c.footer, c.mode);
        dialog.SetHeaderFont(headerFont.get());
        dialog.SetLinesFont(linesFont.get());
        EXPECT_EQ(dialog.GetPreferredHeight(320), c.height);
    }
    SizedImage button(90, 30);
    // With a button image, the row height is the image's 30 instead of 24.
    Dialog withImage(nullptr, &button, 1, false, "", "", "", 1);
    EXPECT_EQ(withImage.button_height, 30);
    EXPECT_EQ(withImage.GetPreferredHeight(320), 48 + 30 + 8);
}

// Removing a modal dialog clears its manager and the manager's modal widget. A later PopModal
// still empties the modal stack.
TEST(Dialog, LeavesItsManagerWithTheModalLayer)
{
    Kest::WidgetManager manager(nullptr);
    Dialog dialog(nullptr, nullptr, 3, true, "", "", "", 1);
    manager.AddChild(&dialog);
    manager.PushModalDefault(&dialog);
    EXPECT_EQ(dialog.manager, &manager);
    EXPECT_EQ(manager.modal_widget, &dialog);
    manager.RemoveChild(&dialog);
    EXPECT_EQ(dialog.manager, nullptr);
    EXPECT_EQ(manager.modal_widget, nullptr) << "the manager forgets a widget that leaves";
    manager.PopModal(&dialog);
    EXPECT_TRUE(manager.modal_stack.empty());
}

} // namespace

namespace WidgetTest
{
namespace
{

using Strings = std::vector<std::string>;

// Content width is 400 - 48 = 352. Two buttons split it less twice the inset and an 8 gap: (352 -
// 8) / 2 = 172 at inset 0, and (352 - 20 - 8) / 2 = 162 at inset 10. The single button of mode 3
// takes all 352 and there is no NO button.
TEST(DialogLayout, TwoButtonsShareTheRowAndOneButtonTakesIt)
{
    struct Case
    {
        int mode, inset;
        int yesX, yesWidth, noX;
    };
    // A 400-wide dialog at (100, 50): content from x 124, row from y 50 + 200 - 24 - 24 = 202.
    const Case cases[] = {
        {1, 0, 124, 172, 124 + 180},
        {2, 10, 134, 162, 134 + 170},
        {3, 0, 124, 352, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Dialog dialog(nullptr, nullptr, 1, false, "H", "Body", "Close", c.mode);
        dialog.button_inset = c.inset;
        dialog.SetBounds(100, 50, 400, 200);
        ASSERT_NE(dialog.yes_button, nullptr);
        EXPECT_EQ(dialog.yes_button->GetBounds(), Kest::Rect(c.yesX, 202, c.yesWidth, 24));
        if (dialog.no_button)
        {
            EXPECT_EQ(dialog.no_button->GetBounds(), Kest::Rect(c.noX, 202, c.yesWidth, 24));
        }
    }
}

// Adding the dialog puts its buttons directly after it in the manager's children. Raising the
// dialog keeps them directly above it, and removing it takes them out too and clears their
// manager.
TEST(DialogLayout, ButtonsAreTopLevelSiblingsAboveTheDialog)
{
    Kest::WidgetManager manager(nullptr);
    Kest::Widget below;
    manager.AddChild(&below);
    Dialog dialog(nullptr, nullptr, 3, true, "", "", "", 2);
    manager.AddChild(&dialog);
    using Kest::WidgetContainer;
    EXPECT_EQ(manager.children,
              (WidgetContainer::ChildList{&below, &dialog, dialog.yes_button.get(), dialog.no_button.get()}));
    manager.RaiseToTop(&below);
    manager.RaiseToTop(&dialog);
    EXPECT_EQ(manager.children,
              (WidgetContainer::ChildList{&below, &dialog, dialog.yes_button.get(), dialog.no_button.get()}))
        << "the buttons follow the dialog up";
    manager.RemoveChild(&dialog);
    EXPECT_EQ(manager.children, (WidgetContainer::ChildList{&below}));
    EXPECT_EQ(dialog.yes_button->manager, nullptr);
    manager.RemoveChild(&below);
}

TEST(DialogLayout, ColoursThreeAndFourLabelTheButtons)
{
    SizedImage button(90, 30);
    Dialog boxButtons(nullptr, nullptr, 1, false, "", "", "", 1);
    Dialog imageButtons(nullptr, &button, 1, false, "", "", "", 1);
    // Box buttons default to a black colour 0, and image buttons to a white colour 1.
    EXPECT_EQ(boxButtons.yes_button->GetColorAt(0), Kest::Color(0, 0, 0, 255));
    EXPECT_EQ(imageButtons.yes_button->GetColorAt(1), Kest::Color(255, 255, 255, 255));
    // Setting the dialog's colour 4 sets colour 1 of the NO button.
    boxButtons.SetColorAt(4, Kest::Color(9, 8, 7, 255));
    EXPECT_EQ(boxButtons.no_button->GetColorAt(1), Kest::Color(9, 8, 7, 255));
    EXPECT_EQ(boxButtons.GetColorAt(5), Kest::Color(80, 80, 80, 255));
}

// A 200x100 dialog leaves a dark margin, draws a white outline from (12, 12) to (187, 87) around a
// 0x505050 panel, and casts a half-dark shadow on the right that starts 24 pixels down. A white
// canvas is used so the shadow shows.
TEST(DialogLook, BoxPanelWithOutlineAndShadow)
{
    Dialog dialog(nullptr, nullptr, 1, false, "", "", "", 0);
    dialog.SetBounds(0, 0, 200, 100);
    Canvas canvas(200, 100, 0xFF000000u);
    dialog.Draw(canvas.graphics.get());
    EXPECT_EQ(canvas.RGB(5, 5), 0x000000u) << "the margin outside the panel";
    EXPECT_EQ(canvas.RGB(12, 12), 0xFFFFFFu) << "outline";
    EXPECT_EQ(canvas.RGB(12 + 175, 12 + 75), 0xFFFFFFu) << "outline, far corner";
    EXPECT_EQ(canvas.RGB(100, 50), 0x505050u) << "panel";
    Canvas light(200, 100, 0xFFFFFFFFu);
    dialog.Draw(light.graphics.get());
    EXPECT_NEAR(static_cast<int>(light.RGB(195, 50) & 0xFF), 127, 2) << "half-dark shadow at the right";
    EXPECT_EQ(light.RGB(195, 15), 0xFFFFFFu) << "the shadow starts 24 down";
}

// A dialog shown by the application, answered through the mouse.
class DialogInputTest : public InputTest
{
};

TEST_F(DialogInputTest, WaitForResultReturnsTheScriptedClick)
{
    struct Case
    {
        const char* name;
        int mode;
        bool clickNo;
        int result;
        Strings events;
    };
    const Case cases[] = {
        {"no in a yes / no dialog", 1, true, 1001, {"button-down 3009", "button-clicked 3009"}},
        {"ok in an ok / cancel dialog", 2, false, 1000, {"button-down 2009", "button-clicked 2009"}},
        {"the single button", 3, false, 1000, {"button-down 2009", "button-clicked 2009"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mApp->events.clear();
        Dialog* dialog = mApp->ShowDialog(9, true, "Quit?", "Really quit the game?", "Bye", c.mode);
        ASSERT_NE(dialog, nullptr);
        // The click lands at the centre of the chosen button, read from its bounds after
        // ShowDialog has laid it out.
        const Kest::ButtonWidget* target = c.clickNo ? dialog->no_button.get() : dialog->yes_button.get();
        const int px = target->x + target->width / 2;
        const int py = target->y + target->height / 2;
        // Queued now, delivered by the loop steps the dialog runs while it waits.
        mSource->PushMouseMove(Window(), px, py);
        mSource->PushMouseButton(Window(), Platform::MouseButton::kLeft, true, px, py);
        mSource->PushMouseButton(Window(), Platform::MouseButton::kLeft, false, px, py);
        // WaitForResult returns the clicked button's id, removes the dialog from the application
        // and clears the modal widget.
        EXPECT_EQ(dialog->WaitForResult(true), c.result);
        EXPECT_EQ(mApp->FindDialog(9), nullptr) << "removed after the answer";
        EXPECT_EQ(mApp->events, c.events);
        EXPECT_EQ(manager->modal_widget, nullptr);
        // Removed dialogs are freed here so the next case starts without them.
        mApp->ProcessDeleteLaterList();
    }
}

TEST_F(DialogInputTest, WaitForResultEndsWithoutAnAnswer)
{
    // The dialog leaves the manager: its owner closed it.
    Dialog* dialog = mApp->ShowDialog(4, false, "H", "", "", 1);
    // The dialog is taken out of the manager before waiting, so the wait returns no result; the
    // application still lists it and it is removed by id below.
    manager->RemoveChild(dialog);
    EXPECT_EQ(dialog->WaitForResult(false), Dialog::kNoResult);
    mApp->RemoveDialogById(4);

    // The main loop ends.
    dialog = mApp->ShowDialog(5, false, "H", "", "", 1);
    // With the loop's exit flag set, the wait returns no result and the dialog is gone from the
    // application. The flag is reset afterwards so later tests can run the loop.
    mApp->Private().mExitLoop = true;
    EXPECT_EQ(dialog->WaitForResult(true), Dialog::kNoResult);
    EXPECT_EQ(mApp->FindDialog(5), nullptr);
    mApp->Private().mExitLoop = false;
}

TEST_F(DialogInputTest, DraggingStopsEightPixelsPastTheScreenEdge)
{
    Dialog* dialog = mApp->ShowDialog(3, false, "H", "Body", "", 0);
    dialog->SetBounds(100, 100, 200, 120);
    // The dialog may move at most 8 pixels past each screen edge, so x ranges from -8 to
    // screenWidth + 8 - 200, and y likewise with height 120.
    const int screenWidth = manager->width;
    struct Case
    {
        const char* name;
        int toX, toY;
        int x, y;
    };
    const Case cases[] = {
        {"free move", 150, 130, 120, 110},
        {"far left and up", -300, -300, -8, -8},
        {"far right and down", 5000, 5000, screenWidth + 8 - 200, manager->height + 8 - 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialog->SetBounds(100, 100, 200, 120);
        // Grabbing 30, 20 inside the dialog means moving to (150, 130) places it at (120, 110).
        MoveTo(130, 120); // 30, 20 inside the dialog
        Press(130, 120);
        EXPECT_TRUE(dialog->dragging);
        MoveTo(c.toX, c.toY);
        EXPECT_EQ(dialog->x, c.x);
        EXPECT_EQ(dialog->y, c.y);
        // The grab offset stays at least 8 pixels inside the dialog on each side while the dialog
        // is clamped.
        EXPECT_GE(dialog->grab_x, 8);
        EXPECT_LE(dialog->grab_x, 200 - 9);
        Release(c.toX, c.toY);
        EXPECT_FALSE(dialog->dragging);
    }
    // A double click does not start a move.
    dialog->SetBounds(100, 100, 200, 120);
    MoveTo(130, 120);
    // A press with click count 2 is a double click and does not start a drag.
    Press(130, 120, 2);
    EXPECT_FALSE(dialog->dragging);
    Release(130, 120);
    mApp->RemoveDialogById(3);
}

} // namespace
} // namespace WidgetTest
