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

// A system box that shows each line whole gets lines it can show on a screen: broken at blanks, code points
// counted rather than bytes, long words and the text's own breaks kept.
TEST(SystemMessageBoxes, LongLinesAreBrokenAtBlanks)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t columns;
        std::string wrapped;
    };
    const std::string path = "content/level/a_folder_name_longer_than_any_line.xml";
    const Case cases[] = {
        {"short stays", "The level can't be played.", 40, "The level can't be played."},
        {"exactly the width stays", "aaaa bbbb", 9, "aaaa bbbb"},
        {"one past breaks", "aaaa bbbbb", 9, "aaaa\nbbbbb"},
        {"breaks at the last blank that fits", "aa bb cc dd ee", 8, "aa bb cc\ndd ee"},
        {"own breaks start a line anew", "aaaa\nbbbb cccc", 9, "aaaa\nbbbb cccc"},
        {"a long word stays whole", "at " + path + " now", 10, "at\n" + path + "\nnow"},
        {"code points, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", 7,
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9"},
        {"a leading blank is no break", " aaaaaaaaaa", 4, " aaaaaaaaaa"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapMessageBoxText(c.text, c.columns), c.wrapped);
    }
}

} // namespace
