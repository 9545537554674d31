#include "platform/clipboard.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/system_dialogs.hpp"
#include "platform/ui.hpp"

#include <gtest/gtest.h>

namespace
{

using namespace Platform;

// SDL's video system on its dummy driver: nobody can see a box there, so boxes stay headless and never
// block; the clipboard goes through SDL.
class SdlDummyVideo : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string driver = GetEnv("SDL_VIDEODRIVER");
        SetEnv("SDL_VIDEODRIVER", "dummy");
        std::string error;
        mStarted = UseSdlDisplay(&error);
        SetEnv("SDL_VIDEODRIVER", driver);
        if (!mStarted)
            GTEST_SKIP() << "no SDL video: " << error;
    }
    void TearDown() override
    {
        RemoveSystemMessageBoxes();
        UseNullDisplay();
    }
    bool mStarted = false;
};

TEST_F(SdlDummyVideo, BoxesStayHeadlessWhereNobodyCanSeeThem)
{
    const std::string answer = GetEnv("PEBBLY_MSGBOX_ANSWER");
    SetEnv("PEBBLY_MSGBOX_ANSWER", "");
    EXPECT_FALSE(InstallSystemMessageBoxes());
    EXPECT_EQ(ShowMessageBox("Switch?", "Question", kMbYesNo | kMbIconQuestion), kIdNo);
    SetEnv("PEBBLY_MSGBOX_ANSWER", answer);
}

TEST_F(SdlDummyVideo, ClipboardRoundTripConvertsTheByteSet)
{
    ASSERT_TRUE(SetClipboardText("na\xEFve \xA9\x80"));
    EXPECT_EQ(GetClipboardText(), "na\xEFve \xA9\x80");
}

TEST(SystemMessageBoxes, NotInstalledWithoutVideo)
{
    EXPECT_FALSE(InstallSystemMessageBoxes());
    RemoveSystemMessageBoxes(); // harmless when nothing was installed
    const int expected = GetEnv("PEBBLY_MSGBOX_ANSWER") == "retry" ? kIdRetry : kIdCancel;
    EXPECT_EQ(ShowMessageBox("Retry?", "Question", kMbRetryCancel), expected);
}

} // namespace
