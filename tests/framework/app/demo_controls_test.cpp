/*
 * Drives the playback key handler, the countdown clock, the upcoming-marker list, the time-text
 * parser and the saved jump text. Update counts turn into time at the given milliseconds per
 * update, and clocks count down to the demo's end rather than up from its start.
 */
#include "framework/app/demo_controls.hpp"
#include "platform/settings.hpp"

#include <gtest/gtest.h>

using Kest::DemoControlAction;
using Kest::DemoControlState;

TEST(DemoControls, SpeedKeys)
{
    DemoControlState state;
    // '+' multiplies the speed by 1.5 and '-' divides by 1.5: 1 goes to 1.5 and then 2.25, and '-'
    // brings it back to 1.5; '=' returns it to 1.
    EXPECT_EQ(Kest::HandleDemoControlKey('+', 0, 0, 10, state), DemoControlAction::Handled);
    Kest::HandleDemoControlKey('+', 0, 0, 10, state);
    EXPECT_DOUBLE_EQ(state.updateMultiplier, 2.25);
    Kest::HandleDemoControlKey('-', 0, 0, 10, state);
    EXPECT_DOUBLE_EQ(state.updateMultiplier, 1.5);
    Kest::HandleDemoControlKey('=', 0, 0, 10, state);
    EXPECT_DOUBLE_EQ(state.updateMultiplier, 1.0);
    EXPECT_EQ(Kest::HandleDemoControlKey('x', 0, 0, 10, state), DemoControlAction::None);
}

TEST(DemoControls, JumpPauseAndStepKeys)
{
    // 3 minutes left at 10 ms per update.
    const int length = 50000;
    // 18000 updates at 10 ms are 180 seconds; keys 4 to 9 aim 120, 90, 60, 30, 10 and 5 seconds
    // before the end, '0' aims at the end and 'n' one update ahead.
    const int now = length - 18000;
    struct Case
    {
        int key;
        int target;
    };
    const Case cases[] = {{'0', length},        {'4', length - 12000}, {'5', length - 9000}, {'6', length - 6000},
                          {'7', length - 3000}, {'8', length - 1000},  {'9', length - 500},  {'n', now + 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<char>(c.key));
        DemoControlState state;
        EXPECT_EQ(Kest::HandleDemoControlKey(c.key, length, now, 10, state), DemoControlAction::Handled);
        EXPECT_EQ(state.jumpTarget, c.target);
    }
    DemoControlState state;
    Kest::HandleDemoControlKey('N', length, now, 10, state);
    EXPECT_TRUE(state.stepDraw);
    Kest::HandleDemoControlKey('M', length, now, 10, state);
    EXPECT_TRUE(state.runToMarker);
    EXPECT_EQ(Kest::HandleDemoControlKey('p', length, now, 10, state), DemoControlAction::ResetBacklog);
    EXPECT_TRUE(state.paused);
    Kest::HandleDemoControlKey('P', length, now, 10, state);
    EXPECT_FALSE(state.paused);
    EXPECT_EQ(Kest::HandleDemoControlKey('j', length, now, 10, state), DemoControlAction::ShowJumpDialog);
    EXPECT_EQ(Kest::HandleDemoControlKey('L', length, now, 10, state), DemoControlAction::ShowMarkerList);
    // Key 9 with under 5 seconds left sets a target behind the update count: nothing runs.
    DemoControlState late;
    // '9' gives length - 500, which is behind now at length - 100.
    Kest::HandleDemoControlKey('9', length, length - 100, 10, late);
    EXPECT_LT(late.jumpTarget, length - 100);
}

TEST(DemoControls, ClockAndMarkersCountDown)
{
    // 370000 updates at 10 ms are 3700 s, that is 1 h 1 min 40 s; at the end itself the clock
    // reads zero.
    EXPECT_EQ(Kest::FormatDemoClock(370100, 100, 10), "01:01:40");
    EXPECT_EQ(Kest::FormatDemoClock(100, 100, 10), "00:00:00");
    const std::vector<Kest::DemoMarker> markers = {{"Passed", 10}, {"Now", 50}, {"Boss", 6050}};
    // Markers at or before now are dropped; Boss shows the time left from its own update: (12050 -
    // 6050) * 10 ms = 60 s.
    const auto entries = Kest::UpcomingMarkers(markers, 12050, 50, 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Boss (00:01:00)");
    EXPECT_EQ(entries[0].update, 6050);
}

TEST(DemoControls, JumpToTimeText)
{
    int target = -7;
    // Typed times count one second more than written: 90 s becomes 9100 updates, and 3600 s
    // becomes 360100.
    EXPECT_TRUE(Kest::JumpTargetFromText("1:30", 50000, 0, 10, target));
    EXPECT_EQ(target, 50000 - 9100); // 91 seconds before the end
    EXPECT_TRUE(Kest::JumpTargetFromText("1:00:00", 400000, 0, 10, target));
    EXPECT_EQ(target, 400000 - 360100);
    target = -7;
    // 11 s is 1100 updates, more than the 1000 in the demo, so the call fails and target keeps its
    // value; overflowing text fails the same way.
    EXPECT_FALSE(Kest::JumpTargetFromText("10", 1000, 0, 10, target)); // before the start: nothing
    EXPECT_FALSE(Kest::JumpTargetFromText("99999999999:99999999999", 1000, 0, 10, target));
    EXPECT_EQ(target, -7);
    // 0 s plus the extra second is 100 updates, so the target is 1000 - 100.
    EXPECT_TRUE(Kest::JumpTargetFromText("abc", 1000, 0, 10, target)); // text counts as 0 seconds
    EXPECT_EQ(target, 900);
}

TEST(DemoControls, JumpTimeTextIsKeptUnderTheApplicationKey)
{
    // Dropping the shared store between save and load checks that the text reaches a fresh store.
    Platform::SettingsStore::ForgetShared();
    EXPECT_EQ(Kest::LoadDemoJumpTime("Demo\\Key"), "");
    Kest::SaveDemoJumpTime("Demo\\Key", "2:15");
    Platform::SettingsStore::ForgetShared();
    EXPECT_EQ(Kest::LoadDemoJumpTime("Demo\\Key"), "2:15");
    Kest::SaveDemoJumpTime("", "x"); // no key: nothing, no crash
    Platform::SettingsStore::ForgetShared();
}
