// A program that never installs the SDL backend (it links only the core): asking for SDL's display is
// refused with a reason, and windows, the clipboard and message boxes carry on headless.

#include "platform/clipboard.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/system_dialogs.hpp"
#include "platform/ui.hpp"
#include "platform/window.hpp"

#include <gtest/gtest.h>

namespace
{

using namespace Platform;

TEST(WithoutSdlBackend, SdlDisplayIsRefusedAndTheNullOneStays)
{
    std::string error;
    EXPECT_FALSE(UseSdlDisplay(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(UseSdlDisplay()); // no reason asked for
    EXPECT_FALSE(IsSdlDisplay());

    AppWindowOptions options;
    options.title = "headless";
    options.clientWidth = 320;
    options.clientHeight = 200;
    options.visible = true;
    WindowHandle window = CreateAppWindow(options, &error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_TRUE(IsWindowVisible(window));
    std::shared_ptr<DisplayDevice> device;
    ASSERT_EQ(CreateDisplayDevice(device), DD_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    device.reset();
    DestroyAppWindow(window);
    EXPECT_FALSE(IsAppWindow(window));
}

TEST(WithoutSdlBackend, ClipboardAndBoxesStayInTheProcess)
{
    ASSERT_TRUE(SetClipboardText("na\xEFve \xA9"));
    EXPECT_EQ(GetClipboardText(), "na\xEFve \xA9");

    EXPECT_FALSE(InstallSystemMessageBoxes());
    RemoveSystemMessageBoxes();
    const std::string answer = GetEnv("PEBBLY_MSGBOX_ANSWER");
    SetEnv("PEBBLY_MSGBOX_ANSWER", "");
    EXPECT_EQ(ShowMessageBox("Switch?", "Question", kMbYesNo | kMbIconQuestion), kIdNo);
    SetEnv("PEBBLY_MSGBOX_ANSWER", answer);
}

} // namespace
