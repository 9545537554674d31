/*
 * Drives loaded guis through their running calls and checks group state, widget flags and the
 * calls recorded by the test services. The calls covered are entering and leaving groups, showing
 * and hiding with fades, timed particles and sounds, automatic actions, message boxes and
 * finishing a group's animation. Most tests load labels-only groups through LoadGroups and advance
 * time with UpdateF or UpdateAt. Out-of-range group numbers are also fed in, to show that they
 * change nothing.
 */
#include "framework/widgets/label_widget.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

class GuiRuntime : public GuiTest
{
protected:
    // Groups 0 .. count - 1, each with one label of id 100 + n; extra attributes per group.
    gui& LoadGroups(int count, const std::string& root, const std::vector<std::string>& attributes = {})
    {
        std::string groups;
        for (int n = 0; n < count; ++n)
        {
            // When fewer attribute strings than groups are given, the remaining groups get no
            // extras.
            const std::string extra =
                static_cast<std::size_t>(n) < attributes.size() ? attributes[static_cast<std::size_t>(n)] : "";
            groups += Group(n, extra, {"type=\"7\" id=\"" + std::to_string(100 + n) + "\""});
        }
        // Root attributes follow groups_qty inside the root element.
        return Load(Xml("groups_qty=\"" + std::to_string(count) + "\" " + root, groups));
    }
};

} // namespace

TEST_F(GuiRuntime, EnteringAndLeaving)
{
    gui& g = LoadGroups(6, "start_group=\"5\"");
    EXPECT_EQ(g.get_current_group(), 5);
    EXPECT_FALSE(g.get_widget(105)->disabled);
    // Leaving group 3, which is not current, still clears the current group and records 5 as the
    // previous one.
    g.activate_group(3, true);
    EXPECT_EQ(g.get_current_group(), -1) << "leaving any group leaves none current";
    EXPECT_EQ(g.get_previous_group(), 5);
    EXPECT_TRUE(g.get_widget(103)->disabled);
    EXPECT_FALSE(g.get_widget(105)->disabled) << "only the left group's widgets stop taking input";

    // The activation time is copied from now; ticks are stored divided by ten and truncated: 98765
    // becomes 9876.
    mServices.now = 61234.0f;
    mServices.ticks = 98765;
    g.activate_group(2, false);
    EXPECT_EQ(g.get_current_group(), 2);
    EXPECT_FLOAT_EQ(g.get_group(2)->activation_time, 61234.0f);
    EXPECT_FLOAT_EQ(g.get_group(2)->activation_ticks, 9876.0f);
    EXPECT_FALSE(g.get_widget(102)->disabled);
    EXPECT_FALSE(g.get_widget(102)->visible) << "entering does not show";

    // Each out-of-range group number is ignored by every call; the getters return their defaults,
    // and current and previous stay as they were (checked below).
    for (int bad : {-1, 6, 1000})
    {
        g.activate_group(bad, false);
        g.activate_group(bad, true);
        g.show_group(bad, true);
        g.set_group_fade(bad, 0.3f);
        g.finish_group_animation(bad);
        EXPECT_FLOAT_EQ(g.get_group_fade(bad), 1.0f);
        EXPECT_FLOAT_EQ(g.get_fade_speed(bad), 0.0f);
        EXPECT_FALSE(g.is_group_shifting(bad));
        EXPECT_EQ(g.get_group_particle_count(bad), 0);
    }
    EXPECT_EQ(g.get_current_group(), 2);
    EXPECT_EQ(g.get_previous_group(), 5);
}

TEST_F(GuiRuntime, HidingFadesOutThenHidesAndShowingAgainTurnsBackWhereItStands)
{
    gui& g = LoadGroups(2, "start_group=\"1\" group_fade_speed=\"0.125\"");
    g.set_group_fade(0, 0.5f);
    g.set_group_widgets_visible(0, true);
    g.show_group(0, false);
    // Each 1.0 update lowers the fade by group_fade_speed 0.125 from 0.5: 0.375, 0.25, 0.125, 0.
    const float expected[] = {0.375f, 0.25f, 0.125f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i + 1);
        // The widgets stay visible for as long as the fade-out runs.
        EXPECT_TRUE(g.get_widget(100)->visible);
        g.UpdateF(1.0f);
        EXPECT_FLOAT_EQ(g.get_group_fade(0), expected[i]);
    }
    EXPECT_FALSE(g.get_widget(100)->visible) << "hidden in the update that reached 0";
    EXPECT_FALSE(g.get_group(0)->fading_out);

    g.set_group_fade(0, 0.5f);
    g.show_group(0, false);
    g.UpdateF(1.0f);
    g.UpdateF(1.0f);
    // After two steps the fade is at 0.25; showing reverses direction from there instead of
    // restarting, so the next step gives 0.375.
    g.show_group(0, true);
    g.UpdateF(1.0f);
    EXPECT_FLOAT_EQ(g.get_group_fade(0), 0.375f) << "back up from 0.25";
    // One large step overshoots, the fade is held at 1, and fading_in ends.
    g.UpdateF(20.0f);
    EXPECT_FLOAT_EQ(g.get_group_fade(0), 1.0f);
    EXPECT_FALSE(g.get_group(0)->fading_in);
}

TEST_F(GuiRuntime, CurrentGroupsSpeedOverrideAndItsRestriction)
{
    // Group 2 starts current with an override of 0.1 x 2 = 0.2; group 1 carries the restriction
    // flag, and the base speed is 0.05.
    gui& g = LoadGroups(4, "start_group=\"2\" group_fade_speed=\"0.05\"",
                        {"", "fade_override_restrict=\"1\"", "fade_speed_override=\"0.1\" scale_overall_anim=\"2\""});
    // Resets group 0 to fade 0, shows it and runs one 1.0 update, so the returned fade equals one
    // step's speed.
    const auto step_of_group_0 = [&]
    {
        g.set_group_fade(0, 0.0f);
        g.show_group(0, true);
        g.UpdateF(1.0f);
        return g.get_group_fade(0);
    };
    EXPECT_FLOAT_EQ(step_of_group_0(), 0.2f) << "the current group's override (0.1 x 2) moves every group";

    g.activate_group(1, false);
    EXPECT_FLOAT_EQ(step_of_group_0(), 0.05f);
    // After leaving restricting group 1, even the overriding group 2 moves fades at the base
    // speed.
    g.activate_group(1, true);
    g.activate_group(2, false);
    EXPECT_FLOAT_EQ(step_of_group_0(), 0.05f) << "suspended after leaving a restricting group";
    // Leaving group 3, which has no flag, lifts the restriction, and group 2's override applies
    // again.
    g.activate_group(3, true);
    g.activate_group(2, false);
    EXPECT_FLOAT_EQ(step_of_group_0(), 0.2f) << "back once a group without the flag was left";
}

TEST_F(GuiRuntime, ParticleEntriesStartStopAndRestart)
{
    mServices.particles = {{"a.ps", 1}, {"mouse.ps", 2}};
    // The mouse particle is placed at the mouse position shifted by (3, -4). Group 1 has a delayed
    // repeating auto-stop entry, an act-once auto-stop entry and an entry with no prototype.
    gui& g = LoadGroups(2, "start_group=\"1\" mouse_ps=\"mouse.ps\" mouse_ps_sx=\"3\" mouse_ps_sy=\"-4\"",
                        {"ps_qty=\"1\" ps_0=\"a.ps\" ps_0_x=\"5\" ps_0_y=\"6\" ps_0_act_delay=\"10\"",
                         "ps_qty=\"3\" ps_0=\"a.ps\" ps_0_act_delay=\"10\" ps_0_auto_stop=\"1\" "
                         "ps_0_auto_stop_delay=\"20\" ps_1=\"a.ps\" ps_1_act_once=\"1\" ps_1_auto_stop=\"1\" "
                         "ps_1_auto_stop_delay=\"20\" ps_2=\"gone.ps\""});
    const gui_group& one = *g.get_group(1);
    // At 10 entry 0 has not started yet (it needs more than its delay of 10), while entry 1, which
    // has no delay, is already running.
    UpdateAt(1, 10.0f);
    EXPECT_EQ(one.particles[0].system, nullptr) << "starts only once its delay has passed";
    EXPECT_NE(one.particles[1].system, nullptr);
    UpdateAt(1, 11.0f);
    EXPECT_NE(one.particles[0].system, nullptr);
    EXPECT_EQ(one.particles[2].system, nullptr) << "no prototype: never starts";

    // Past the auto-stop time the repeating entry is stopped and started on alternate updates; the
    // act-once entry stays stopped.
    UpdateAt(1, 21.0f);
    EXPECT_EQ(one.particles[0].system, nullptr);
    EXPECT_EQ(one.particles[1].system, nullptr);
    UpdateAt(1, 22.0f);
    EXPECT_NE(one.particles[0].system, nullptr);
    EXPECT_EQ(one.particles[1].system, nullptr);
    UpdateAt(1, 23.0f);
    EXPECT_EQ(one.particles[0].system, nullptr);

    // Group 0 is hidden: its entry never starts; shown, it starts at its position.
    EXPECT_EQ(g.get_group(0)->particles[0].system, nullptr);
    g.show_group(0, true);
    g.activate_group(0, false);
    // Group 0's entry launches at its ps_0_x and ps_0_y of 5 and 6.
    UpdateAt(0, 11.0f);
    EXPECT_NE(g.get_group(0)->particles[0].system, nullptr);
    EXPECT_EQ(mServices.Count("launch 5,6"), 1);
    g.show_group(0, false);
    // Even an update of zero time stops the systems of a group that is hidden.
    g.UpdateF(0.0f);
    EXPECT_EQ(g.get_group(0)->particles[0].system, nullptr) << "a hidden group's systems stop";

    // A restart launches the entry at once, whether or not its delay has passed.
    g.restart_group_particle(0, 0);
    EXPECT_NE(g.get_group(0)->particles[0].system, nullptr);
    // Stopping with true asks the system to clear, and the entry's system is dropped.
    g.stop_group_particles(0, true);
    EXPECT_EQ(mServices.calls.back(), "stop clear");
    EXPECT_EQ(g.get_group(0)->particles[0].system, nullptr);
    g.restart_group_particle(0, 5);
    g.stop_group_particle(0, -1, true);

    // Position (100, 200) plus the mouse offsets (3, -4) gives the launch at (103, 196).
    g.set_mouse_position(100, 200);
    EXPECT_NE(g.launch_mouse_particle(true), nullptr);
    EXPECT_EQ(mServices.calls.back(), "launch 103,196");
    EXPECT_EQ(g.launch_mouse_particle(false), nullptr);
}

TEST_F(GuiRuntime, TimedSoundsPlayOncePerShowingWhileCurrentAndTheMusicFollowsTheEnteredGroup)
{
    // Group 0 has an undelayed sound 14, sound 13 delayed by 5, a track and ambient 9; group 1 has
    // one undelayed sound 15.
    gui& g = LoadGroups(2, "start_group=\"0\"",
                        {"track=\"menu.ogg\" snd_qty=\"2\" snd_0_id=\"13\" snd_0_play_delay=\"5\" snd_1_id=\"14\" "
                         "ambient_ref_id=\"9\"",
                         "snd_qty=\"1\" snd_0_id=\"15\""});
    EXPECT_EQ(mServices.Count("music menu.ogg"), 1);
    EXPECT_EQ(mServices.Count("ambient in 9"), 1) << "the ambient sound starts with the shown widgets";
    // At 1 only sound 14 has played; sound 13 waits for its delay of 5.
    UpdateAt(0, 1.0f);
    EXPECT_EQ(mServices.Count("sound 14"), 1);
    EXPECT_EQ(mServices.Count("sound 13"), 0);
    // Later updates play each sound at most once per showing.
    UpdateAt(0, 6.0f);
    UpdateAt(0, 60.0f);
    EXPECT_EQ(mServices.Count("sound 13"), 1);
    EXPECT_EQ(mServices.Count("sound 14"), 1);
    // Group 1 is shown but not current, so its sound never plays.
    g.show_group(1, true);
    UpdateAt(1, 60.0f);
    EXPECT_EQ(mServices.Count("sound 15"), 0) << "only the current group plays";

    // Showing group 0 again lets its timed sounds play once more; the ambient sound that is
    // already running is not started a second time.
    g.show_group(0, true);
    UpdateAt(0, 60.0f);
    EXPECT_EQ(mServices.Count("sound 13"), 2) << "showing again plays again";
    EXPECT_EQ(mServices.Count("ambient in 9"), 1) << "still running";

    // Entering a group hands over its track even when it is empty, recorded as "music ".
    g.activate_group(1, false);
    EXPECT_EQ(mServices.Count("music "), 1) << "an empty track is handed over too";
    g.show_group(0, false);
    g.UpdateF(1.0f);
    // Once the hidden group's update stops the ambient sound, its handle is cleared to -1.
    EXPECT_EQ(mServices.Count("ambient out 1009"), 1);
    EXPECT_EQ(g.get_group(0)->ambient_handle, -1);
}

TEST_F(GuiRuntime, AutomaticActions)
{
    struct Case
    {
        int type;
        int current;     // afterwards
        bool p0_shown;   // P0 (group 3, or the play group 1) fades in
        bool p1_dropped; // P1 (group 4) vanished at once
        int level_loads;
        int field_destroys;
        bool play_group_left;
    };
    // Types 1 to 7 each end in group 3 (param_0) and differ in level loads, field destroys,
    // dropping group 4 (param_1) and leaving play group 1. Only type 1 sets the time scale to 1.
    // Types 0 and 8 do nothing.
    const Case cases[] = {
        {1, 3, true, false, 0, 0, false}, {2, 3, false, false, 1, 0, false}, {3, 3, true, false, 0, 0, false},
        {4, 3, true, false, 0, 1, true},  {5, 3, true, true, 1, 0, false},   {6, 3, true, true, 0, 0, false},
        {7, 3, true, true, 0, 1, true},   {0, 2, false, false, 0, 0, false}, {8, 2, false, false, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Each case starts with a fresh game and an empty call log, so its counts are its own.
        mGame = RecordingGame();
        mServices.calls.clear();
        gui& g = LoadGroups(5, "start_group=\"2\"",
                            {"", "",
                             "auto_action_type=\"" + std::to_string(c.type) +
                                 "\" auto_action_delay=\"30\" auto_action_param_0=\"3\" auto_action_param_1=\"4\""});
        // Groups 4 and 1 are up, and 4 is at full fade so a drop can be told apart; re-entering
        // group 2 stamps its activation so the delay of 30 runs from here.
        g.show_group(4, true);
        g.show_group(1, true);
        g.set_group_fade(4, 1.0f);
        g.activate_group(2, false);
        UpdateAt(2, 30.0f);
        EXPECT_EQ(g.get_current_group(), 2) << "not before its delay";
        UpdateAt(2, 31.0f);
        EXPECT_EQ(g.get_current_group(), c.current);
        // Types without an action leave nothing further to check.
        if (c.current == 2)
            continue;
        EXPECT_TRUE(g.get_group(2)->fading_out || !g.get_widget(102)->visible) << "hidden: its fade was 0 already";
        EXPECT_EQ(g.get_group(3)->fading_in || g.get_group_fade(3) > 0.0f, c.p0_shown);
        EXPECT_EQ(!g.get_widget(104)->visible && g.get_group_fade(4) == 0.0f, c.p1_dropped);
        EXPECT_EQ(mGame.level_loads, c.level_loads);
        EXPECT_EQ(mGame.field_destroys, c.field_destroys);
        EXPECT_EQ(g.get_group(1)->fading_out, c.play_group_left);
        EXPECT_EQ(mServices.Count("time_scale 1.000000"), c.type == 1 ? 1 : 0);
    }
}

// The actions that start the player's level do nothing more when the game screen could not start it: it has
// put its own groups up (its main menu), which the action must not undo.
TEST_F(GuiRuntime, AutomaticActionsLeaveTheGroupsToAGameThatCouldNotStartTheLevel)
{
    for (const int type : {2, 5})
    {
        SCOPED_TRACE(type);
        mGame = RecordingGame();
        // The game refuses the level, so after the load attempt the action must leave the current
        // group, group 3 and group 4 as they were.
        mGame.level_playable = false;
        gui& g = LoadGroups(5, "start_group=\"2\"",
                            {"", "",
                             "auto_action_type=\"" + std::to_string(type) +
                                 "\" auto_action_delay=\"30\" auto_action_param_0=\"3\" auto_action_param_1=\"4\""});
        g.show_group(4, true);
        g.set_group_fade(4, 1.0f);
        g.activate_group(2, false);
        UpdateAt(2, 31.0f);
        EXPECT_EQ(mGame.level_loads, 1);
        EXPECT_EQ(g.get_current_group(), 2);
        EXPECT_FALSE(g.get_group(3)->fading_in);
        EXPECT_EQ(g.get_group_fade(4), 1.0f) << "not dropped";
    }
}

TEST_F(GuiRuntime, ShowUnlessPlayEntersThePlayGroupWithoutShowingIt)
{
    // With no delay, type 6 fires on the first update and enters group 1 (param_0) without fading
    // it in or showing its widget.
    gui& g = LoadGroups(3, "start_group=\"2\"",
                        {"", "", "auto_action_type=\"6\" auto_action_param_0=\"1\" auto_action_param_1=\"0\""});
    UpdateAt(2, 1.0f);
    EXPECT_EQ(g.get_current_group(), 1);
    EXPECT_FALSE(g.get_group(1)->fading_in);
    EXPECT_FALSE(g.get_widget(101)->visible);
}

TEST_F(GuiRuntime, MessageBoxes)
{
    std::string groups;
    // Thirty-five empty groups; groups 31 and 34 are then swapped for groups with a label (and in
    // group 31 a button) so the boxes have somewhere to put their text.
    for (int n = 0; n < 35; ++n)
        groups += Group(n, "", {});
    groups.replace(groups.find("<group_31  widgets_qty=\"0\"></group_31>"),
                   std::string("<group_31  widgets_qty=\"0\"></group_31>").size(),
                   Group(31, "", {"type=\"7\" id=\"72012\"", "type=\"1\" id=\"72011\""}));
    groups.replace(groups.find("<group_34  widgets_qty=\"0\"></group_34>"),
                   std::string("<group_34  widgets_qty=\"0\"></group_34>").size(),
                   Group(34, "", {"type=\"7\" id=\"34012\""}));
    gui& g =
        Load(Xml("groups_qty=\"35\" start_group=\"5\" mb_group_one_button=\"31\" mb_group_two_button=\"34\"", groups));
    // The first flag false picks the two-button group 34, the second flag true fades out the
    // screen below, and 77 becomes the message value.
    g.show_message_box("Really?", false, true, 77);
    EXPECT_EQ(g.get_current_group(), 34);
    EXPECT_EQ(g.get_message_value(), 77);
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(34012))->label, "Really?");
    EXPECT_TRUE(g.get_group(5)->fading_out);
    EXPECT_EQ(g.get_previous_group(), 5);

    // While a box is open another request is ignored, keeping its group and value.
    g.show_message_box("Other", true, true, 12);
    EXPECT_EQ(g.get_current_group(), 34) << "a box is open: nothing changes";
    EXPECT_EQ(g.get_message_value(), 77);

    // Closing returns to the previous group, 5, which fades in while the box fades out.
    g.close_message_box(false);
    EXPECT_EQ(g.get_current_group(), 5);
    EXPECT_TRUE(g.get_group(5)->fading_in);
    EXPECT_TRUE(g.get_group(34)->fading_out);

    // The first flag true picks the one-button group 31; the second flag false leaves group 5 as
    // it is.
    g.show_message_box("Note", true, false, 3);
    EXPECT_EQ(g.get_current_group(), 31);
    EXPECT_FALSE(g.get_group(5)->fading_out) << "the screen below stays";
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(72012))->label, "Note");
}

TEST_F(GuiRuntime, FinishingAGroupRunsItsTimelineToTheEnd)
{
    // The slow fade and the long delays keep the shift, the sound at 400 and the action at 500 all
    // pending when finish is called.
    gui& g = Load(Xml("groups_qty=\"3\" start_group=\"0\" group_fade_speed=\"0.01\"",
                      Group(0,
                            "auto_action_type=\"1\" auto_action_delay=\"500\" auto_action_param_0=\"2\" "
                            "snd_qty=\"1\" snd_0_id=\"4\" snd_0_play_delay=\"400\"",
                            {"type=\"7\" id=\"1\" x=\"10\" y=\"20\" w=\"30\" h=\"40\" sx=\"-400\" shift_delay=\"50\" "
                             "shift_time=\"100\""}) +
                          Group(1, "", {}) + Group(2, "", {})));
    g.UpdateF(0.0f);
    EXPECT_TRUE(g.is_group_shifting(0));
    // The widget starts at x 10 shifted by sx -400, that is -390.
    EXPECT_EQ(g.get_widget(1)->x, -390);
    // Finishing jumps to the end of the timeline: the widget lands at x 10, the pending sound
    // plays and the automatic action enters group 2.
    g.finish_group_animation(0);
    EXPECT_EQ(g.get_widget(1)->x, 10);
    EXPECT_FALSE(g.is_group_shifting(0));
    EXPECT_EQ(mServices.Count("sound 4"), 1);
    EXPECT_EQ(g.get_current_group(), 2) << "the automatic action fired";
}
