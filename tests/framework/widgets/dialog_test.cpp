// The message dialog's own part: the buttons of each mode, the answer and its report, the preferred height
// from the frame, the gaps and the button row.

#include "framework/graphics/image.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Kest::Dialog;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Records what a dialog reports, and the dialog's result at that moment.
class Listener : public Kest::DialogListener
{
public:
    void OnDialogButtonDown(int dialogId, int buttonId) override
    {
        events.push_back("down " + std::to_string(dialogId) + " " + std::to_string(buttonId));
    }
    void OnDialogButtonClicked(int dialogId, int buttonId) override
    {
        events.push_back("clicked " + std::to_string(dialogId) + " " + std::to_string(buttonId) + " result " +
                         std::to_string(watched != nullptr ? watched->result : 0));
    }
    std::vector<std::string> events;
    Dialog* watched = nullptr;
};

class SizedImage : public Kest::Image
{
public:
    SizedImage(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
};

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
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Dialog dialog(nullptr, nullptr, 1, false, c.header, c.lines, c.footer, c.mode);
        dialog.SetHeaderFont(headerFont.get());
        dialog.SetLinesFont(linesFont.get());
        EXPECT_EQ(dialog.GetPreferredHeight(320), c.height);
    }
    SizedImage button(90, 30);
    Dialog withImage(nullptr, &button, 1, false, "", "", "", 1);
    EXPECT_EQ(withImage.button_height, 30);
    EXPECT_EQ(withImage.GetPreferredHeight(320), 48 + 30 + 8);
}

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
