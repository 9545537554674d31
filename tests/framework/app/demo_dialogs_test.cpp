// The playback controls' two boxes under real input: the key that opens each arrives through the window,
// the box runs until a scripted click or key answers it, and the answer moves the demo's jump target.

#include "framework/app/demo_dialogs.hpp"
#include "framework/widgets/button_widget.hpp"
#include "platform/settings.hpp"
#include "tests/framework/widgets/widget_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace WidgetTest
{
namespace
{

using Kest::DemoJumpToTimeDialog;
using Kest::DemoMarkerListDialog;

// 3 minutes of demo left at 10 ms per update.
constexpr int kLength = 50000;
constexpr int kNow = kLength - 18000;
const char* const kRegKey = "PebblyTest\\DemoDialogs";

class DemoDialogTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Platform::SettingsStore::ForgetShared();
        mApp->Private().mRegKey = kRegKey;
        mApp->Private().mFrameTime = 10;
        mApp->Private().mUpdateCount = kNow;
        mApp->Demo().SetLength(kLength);
        mApp->Demo().SetMarkers({{"Passed", kNow - 10}, {"Boss", kNow + 600}, {"Finale", kNow + 12000}});
        mApp->Demo().SetPlaying(true);
    }

    void TearDown() override
    {
        mApp->Demo().SetPlaying(false);
        Platform::SettingsStore::ForgetShared();
        InputTest::TearDown();
    }

    // What of the window's input reached the game's own manager hooks (the test application's manager
    // records every call), since the last look.
    std::vector<std::string> GameHeard()
    {
        std::vector<std::string> heard;
        for (const std::string& call : mApp->Manager().calls)
            if (call.rfind("focus", 0) != 0)
                heard.push_back(call);
        mApp->Manager().calls.clear();
        return heard;
    }

    void SetJumpTarget(int target)
    {
        Kest::DemoControlState state = mApp->Demo().Controls(1.0);
        state.jumpTarget = target;
        mApp->Demo().ApplyControls(state);
    }

    // The playback key that opens a box; everything queued after it reaches the box's own loop.
    void OpenWith(const char* key) { mSource->PushText(Window(), key); }
    void QueueClick(int px, int py, int clicks = 1)
    {
        mSource->PushMouseMove(Window(), px, py);
        mSource->PushMouseButton(Window(), Platform::MouseButton::kLeft, true, px, py, clicks);
        mSource->PushMouseButton(Window(), Platform::MouseButton::kLeft, false, px, py);
    }
    void QueueClickOn(const Kest::Widget& widget)
    {
        QueueClick(widget.x + widget.width / 2, widget.y + widget.height / 2);
    }
};

TEST_F(DemoDialogTest, MarkerListShowsOnlyMarkersAheadWithTheirClock)
{
    DemoMarkerListDialog box(mApp.get(), Kest::UpcomingMarkers(mApp->Demo().Markers(), kLength, kNow, 10));
    ASSERT_EQ(box.List().GetLineCount(), 2);
    EXPECT_EQ(box.List().GetLine(0), "Boss (00:02:54)");
    EXPECT_EQ(box.List().GetLine(1), "Finale (00:01:00)");
    EXPECT_EQ(box.List().opacity, 1.0f);
    EXPECT_EQ(box.yes_button->opacity, 1.0f);
}

TEST_F(DemoDialogTest, MarkerListDoubleClickJumpsAndClosesTheList)
{
    // Where the box will stand: a twin laid out the same way.
    DemoMarkerListDialog twin(mApp.get(), Kest::UpcomingMarkers(mApp->Demo().Markers(), kLength, kNow, 10));
    const Kest::ListWidget& list = twin.List();
    const int lineX = twin.x + list.x + 20;
    const auto lineY = [&](int line)
    { return twin.y + list.y + Kest::ListWidget::kInset + line * list.GetLineHeight() + list.GetLineHeight() / 2; };
    struct Case
    {
        const char* name;
        int line;   // -1: the Close button
        int clicks; // on the line
        int target; // the jump target afterwards
    };
    const int before = kNow + 1;
    const Case cases[] = {
        {"a single click only highlights; Close ends the box", 1, 1, before},
        {"a double click on a line past the last does nothing; Close ends the box", 3, 2, before},
        {"a double click on the second line jumps to its marker", 1, 2, kNow + 12000},
        {"a double click on the first line", 0, 2, kNow + 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetJumpTarget(before);
        OpenWith("l");
        QueueClick(lineX, lineY(c.line), c.clicks);
        if (c.target == before)
            QueueClickOn(*twin.yes_button);
        GameHeard();
        Drain();
        EXPECT_EQ(mApp->Demo().JumpTarget(), c.target);
        EXPECT_EQ(GameHeard(), std::vector<std::string>{});
        EXPECT_EQ(mApp->FindDialog(DemoMarkerListDialog::kDialogId), nullptr);
        EXPECT_EQ(manager->modal_widget, nullptr);
        EXPECT_EQ(mApp->Private().mDemoDialog, nullptr);
        mApp->ProcessDeleteLaterList();
    }
}

TEST_F(DemoDialogTest, JumpToTimeTakesTheTypedTimeBeforeTheEndAndKeepsTheText)
{
    const DemoJumpToTimeDialog twin("");
    struct Case
    {
        const char* name;
        const char* typed;
        bool enter;  // Enter instead of a button
        bool cancel; // the Cancel button
        int target;
        const char* kept;
    };
    const int before = kNow + 1;
    const Case cases[] = {
        {"1:30 and Ok: 91 seconds before the end", "1:30", false, false, kLength - 9100, "1:30"},
        {"Enter answers as Ok", "2:00", true, false, kLength - 12100, "2:00"},
        {"Cancel keeps target and text", "0:05", false, true, before, "2:00"},
        {"a time already passed changes nothing but is kept", "5:00", false, false, before, "5:00"},
    };
    Kest::SaveDemoJumpTime(kRegKey, "7");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetJumpTarget(before);
        // The box opens with the kept text selected, so the typing replaces it; "0", "4" and "5" are
        // playback keys, and the box must keep them from jumping.
        OpenWith("j");
        mSource->PushText(Window(), c.typed);
        if (c.enter)
            mSource->PushKeyPress(Window(), Platform::VK_RETURN);
        else
            QueueClickOn(c.cancel ? *twin.no_button : *twin.yes_button);
        GameHeard();
        Drain();
        EXPECT_EQ(mApp->Demo().JumpTarget(), c.target);
        EXPECT_EQ(Kest::LoadDemoJumpTime(kRegKey), c.kept);
        EXPECT_EQ(GameHeard(), std::vector<std::string>{}) << "the box's typing and clicks stay out of the game";
        EXPECT_EQ(mApp->FindDialog(DemoJumpToTimeDialog::kDialogId), nullptr);
        EXPECT_DOUBLE_EQ(mApp->Pacer().UpdateMultiplier(), 1.0);
        mApp->ProcessDeleteLaterList();
    }
}

TEST_F(DemoDialogTest, EscapeClosesEitherBoxWithoutAJump)
{
    const int before = mApp->Demo().JumpTarget();
    for (const char* key : {"l", "j"})
    {
        SCOPED_TRACE(key);
        OpenWith(key);
        mSource->PushText(Window(), "9");
        mSource->PushKeyPress(Window(), Platform::VK_ESCAPE);
        Drain();
        EXPECT_EQ(mApp->Demo().JumpTarget(), before) << "neither the box nor the typed 9 jumped";
        EXPECT_EQ(mApp->FindDialog(DemoMarkerListDialog::kDialogId), nullptr);
        EXPECT_EQ(mApp->FindDialog(DemoJumpToTimeDialog::kDialogId), nullptr);
        EXPECT_EQ(mApp->Private().mDemoDialog, nullptr);
        mApp->ProcessDeleteLaterList();
    }
}

TEST_F(DemoDialogTest, AClosedWindowEndsAnOpenBox)
{
    OpenWith("j");
    mSource->PushWindowEvent(Window(), Platform::InputKind::kClose);
    Drain();
    EXPECT_TRUE(mApp->Private().mShutdown);
    EXPECT_EQ(mApp->Private().mDemoDialog, nullptr);
}

} // namespace
} // namespace WidgetTest
