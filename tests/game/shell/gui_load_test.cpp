/*
 * Writes gui descriptions with the GuiTest helpers, loads them into a gui and checks what the load
 * built: the groups with their particle and sound entries, the widget records and the widgets
 * placed in the root container. It also checks the problem text and log lines that bad input
 * leaves. Widgets are inspected in two ways: the record through get_widget_info and the widget
 * itself through get_widget. The services' call counts show which closing steps ran. Table-driven
 * tests loop over a Case array under SCOPED_TRACE, so a failure names its case.
 */
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/label_widget.hpp"
#include "tests/game/shell/gui_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace
{

class GuiLoad : public GuiTest
{
};

} // namespace

// A file that is missing, not XML, or read only up to a fault (cut short, a byte broken) builds no group at all:
// the groups before the fault would give a menu whose other screens are dead. The problem names the file and,
// for a file that is there, the reader's reason with the place of the fault.
TEST_F(GuiLoad, UnreadableFileLogsOnceAndLeavesAnEmptyGui)
{
    // One valid three-group description; the cut and broken cases are carved from it so that only
    // the fault differs between them.
    const std::string whole = Xml("groups_qty=\"3\" start_group=\"0\"",
                                  Group(0, "", {"type=\"1\" id=\"1\"", "type=\"7\" id=\"2\""}) +
                                      Group(1, "", {"type=\"1\" id=\"3\""}) + Group(2, "", {"type=\"1\" id=\"4\""}));
    std::string broken = whole;
    // Index 3 past the start of id="3" is the opening quote of the value, so group 1's attribute
    // turns malformed after group 0 has been read completely.
    broken[broken.find("id=\"3\"") + 3] = '<';
    struct Case
    {
        const char* name;
        // With no text, nothing is written and the loader is pointed at nowhere.xml, so a bad.xml
        // left by another case cannot be picked up.
        std::optional<std::string> text; // none: no file
        // A problem that ends in a space is only a prefix, because the offset that follows depends
        // on the parser; such cases must also contain " at offset ".
        std::string problem;             // what the start that needs the menus says, or its start
    };
    const Case cases[] = {
        {"missing", std::nullopt, "nowhere.xml is missing"},
        {"not xml", "this is not a gui description at all",
         "bad.xml can't be read: the file does not begin with <?xml version=\"1.0\": it is not an XML document"},
        {"empty", "", "bad.xml can't be read: the file is empty"},
        {"cut after the first group", whole.substr(0, whole.find("<group_1") + 30),
         "bad.xml can't be read: Error parsing start element tag at offset "},
        {"cut before its last 20 bytes", whole.substr(0, whole.size() - 20), "bad.xml can't be read: "},
        {"a broken byte", broken, "bad.xml can't be read: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log and the call counts keep growing across cases, so each case compares against its
        // own starting counts to require exactly one new error line.
        const int before = CountLogged("ERROR: gui::load  xml invalid!");
        const int profiles_before = mServices.Count("profiles");
        if (c.text)
            TestSupport::WriteFile("bad.xml", *c.text);
        gui& g = LoadFile(c.text ? "bad.xml" : "nowhere.xml");
        EXPECT_EQ(CountLogged("ERROR: gui::load  xml invalid!"), before + 1);
        EXPECT_EQ(g.get_group_count(), 0);
        // A trailing space selects a prefix match plus the offset check; otherwise the whole text
        // must match.
        if (c.problem.back() == ' ')
        {
            EXPECT_THAT(g.get_load_problem(), testing::StartsWith(c.problem));
            EXPECT_THAT(g.get_load_problem(), testing::HasSubstr(" at offset "));
        }
        else
        {
            EXPECT_EQ(g.get_load_problem(), c.problem);
        }
        // An empty gui has no current group, finds no widget and has added nothing to the root
        // container.
        EXPECT_EQ(g.get_current_group(), -1);
        EXPECT_EQ(g.get_widget(1), nullptr);
        EXPECT_EQ(mRoot.children.size(), 0u);
        // Every operation on the empty gui is harmless.
        g.show_group(0, true);
        g.activate_group(0, false);
        g.UpdateF(1.0f);
        g.show_message_box("x", true, true, 3);
        EXPECT_EQ(g.get_current_group(), -1);
        EXPECT_FLOAT_EQ(g.get_group_fade(-1), 1.0f);
        EXPECT_FLOAT_EQ(g.get_fade_speed(-1), 0.0f);
        // No profiles call means the load stopped at the error line; compare
        // NoGroupsStillRunsTheClosingSteps, where a readable file without groups still reaches
        // that step.
        EXPECT_EQ(mServices.Count("profiles"), profiles_before) << "nothing after the error line";
    }
}

TEST_F(GuiLoad, NoGroupsStillRunsTheClosingSteps)
{
    // A readable file with an empty body is not an error: the load goes on to its closing steps.
    // Start group 3 does not exist, so current stays -1, while the message box group numbers are
    // kept exactly as read.
    gui& g = Load(Xml("start_group=\"3\" mb_group_one_button=\"31\" mb_group_two_button=\"34\"", ""));
    EXPECT_EQ(g.get_group_count(), 0);
    EXPECT_EQ(g.get_load_problem(), "gui.xml has no groups (root/groups_qty)");
    EXPECT_EQ(g.get_current_group(), -1);
    EXPECT_EQ(g.get_one_button_group(), 31);
    EXPECT_EQ(g.get_two_button_group(), 34);
    EXPECT_EQ(mServices.Count("profiles"), 1);
    EXPECT_TRUE(Logged("Can't load gui mouse_ps!"));
    EXPECT_FALSE(Logged("ERROR")) << "an absent mouse particle is information only";
}

TEST_F(GuiLoad, GroupKeysAreNormalisedAndScaled)
{
    // The particle registry maps a path to a system, so a.ps resolves to System(1); none.ps is not
    // listed, which leaves that entry's prototype null and logs its index and group.
    mServices.particles = {{"content/particle/a.ps", 1}};
    const std::string group0 =
        "name=\"menu\" scale_overall_anim=\"1.5\" fade_speed_override=\"0.2\" fade_override_restrict=\"1\" "
        "ps_qty=\"2\" ps_0=\"content/particle/a.ps\" ps_0_x=\"10.9\" ps_0_y=\"-3.7\" ps_0_act_delay=\"3\" "
        "ps_0_act_once=\"1\" ps_0_auto_stop=\"1\" ps_0_auto_stop_delay=\"7\" ps_1=\"content/particle/none.ps\" "
        "track=\"music/menu.ogg\" auto_action_type=\"6\" auto_action_delay=\"10\" auto_action_param_0=\"1\" "
        "auto_action_param_1=\"2\" snd_qty=\"2\" snd_0_id=\"13\" snd_0_play_delay=\"5\" snd_1_id=\"14\" "
        "ambient_ref_id=\"0\"";
    gui& g = Load(Xml("groups_qty=\"2\" mouse_ps=\"content/particle/a.ps\"",
                      Group(0, group0, {}) + Group(1, "ambient_ref_id=\"5\" snd_qty=\"abc\"", {})));
    ASSERT_EQ(g.get_group_count(), 2);
    const gui_group& a = *g.get_group(0);
    EXPECT_EQ(a.name, "menu");
    // fade_speed_override 0.2 times scale_overall_anim 1.5 gives 0.3.
    EXPECT_FLOAT_EQ(a.fade_speed_override, 0.3f);
    EXPECT_TRUE(a.fade_override_restrict);
    ASSERT_EQ(a.particles.size(), 2u);
    EXPECT_EQ(a.particles[0].prototype, mServices.System(1));
    // Places are truncated toward zero: 10.9 gives 10 and -3.7 gives -3.
    EXPECT_EQ(a.particles[0].x, 10);
    EXPECT_EQ(a.particles[0].y, -3);
    EXPECT_EQ(a.particles[0].act_delay, 4) << "3 x 1.5, truncated";
    EXPECT_TRUE(a.particles[0].act_once);
    EXPECT_TRUE(a.particles[0].auto_stop);
    EXPECT_EQ(a.particles[0].auto_stop_delay, 7) << "not scaled";
    EXPECT_EQ(a.particles[1].prototype, nullptr);
    EXPECT_TRUE(Logged("Can't load ps 1  in gui group 0"));
    EXPECT_FALSE(Logged("Can't load gui mouse_ps!"));
    EXPECT_EQ(a.track, "music/menu.ogg");
    EXPECT_EQ(a.auto_action_type, 6);
    // 10 times scale_overall_anim 1.5 gives 15.
    EXPECT_FLOAT_EQ(a.auto_action_delay, 15.0f);
    EXPECT_EQ(a.auto_action_param_0, 1);
    EXPECT_EQ(a.auto_action_param_1, 2);
    ASSERT_EQ(a.sounds.size(), 2u);
    EXPECT_EQ(a.sounds[0].id, 13);
    EXPECT_EQ(a.sounds[0].play_delay, 5);
    EXPECT_EQ(a.ambient_ref_id, -1) << "0 means none";
    EXPECT_EQ(g.get_group(1)->ambient_ref_id, 5);
    // A snd_qty of "abc" is not a number, so the sound list is empty; group 1 also has no
    // automatic action.
    EXPECT_TRUE(g.get_group(1)->sounds.empty()) << "a count that is not a number reads as 0";
    EXPECT_EQ(g.get_group(1)->auto_action_type, 0);
    EXPECT_FLOAT_EQ(g.get_fade_speed(0), 1.0f) << "an absent group fade speed reads as 1";
}

TEST_F(GuiLoad, WidgetTimesAreScaledThenKeptAwayFromZero)
{
    // Each row pairs group-level scale keys and a widget's raw times with the times expected in
    // the widget record.
    struct Case
    {
        const char* group;
        const char* widget;
        float shift_time;
        float fade_delay;
        float restani_delay;
    };
    // Row three multiplies: shift 4 x 3 x 2 = 24, fade_delay 10 x 0.5 x 2 = 10, restani_delay 7 x
    // 2 = 14. Rows two and four show that a scaled result at or near zero is not kept: 0 comes out
    // as 1, and -6 scaled by 0.000001 comes out as -6.
    const Case cases[] = {
        {"scale_overall_anim=\"2\"", "shift_time=\"0.5\"", 1.0f, 0.0f, 0.0f},
        {"scale_overall_anim=\"2\"", "shift_time=\"0\"", 1.0f, 0.0f, 0.0f},
        {"scale_overall_anim=\"2\" scale_shift_time=\"3\" scale_fade_delay=\"0.5\"",
         "shift_time=\"4\" fade_delay=\"10\" restani_delay=\"7\"", 24.0f, 10.0f, 14.0f},
        {"scale_shift_time=\"0.000001\"", "shift_time=\"-6\"", -6.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.group) + " / " + c.widget);
        gui& g = Load(Xml("groups_qty=\"1\"", Group(0, c.group, {std::string("type=\"7\" id=\"9\" ") + c.widget})));
        const gui_widget* r = g.get_widget_info(9);
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->shift_time, c.shift_time);
        EXPECT_FLOAT_EQ(r->fade_delay, c.fade_delay);
        EXPECT_FLOAT_EQ(r->restani_delay, c.restani_delay);
        // fade_time and scale_out_time are absent in every row and read as 1.
        EXPECT_FLOAT_EQ(r->fade_time, 1.0f);
        EXPECT_FLOAT_EQ(r->scale_out_time, 1.0f);
        // The gui is released before the next case loads its own.
        mGui.reset();
    }
}

TEST_F(GuiLoad, WidgetKeysWrongTypesAndUnknownKeys)
{
    gui& g = Load(Xml("groups_qty=\"1\"",
                      Group(0, "",
                            {"type=\"1\" id=\"1\" x=\"abc\" y=\"12\" w=\"40\" h=\"20\" scale_out=\"0.5\" "
                             "text_press_shift=\"2\" sample_id_0=\"10\" sample_id_1=\"11\" colour=\"red\" "
                             "button_scale_final=\"0.5\" m_fade_anim_perc_speed=\"0\" flying=\"yes\"",
                             "type=\"1\" id=\"2\" scale_out=\"0\"",
                             "type=\"7\" id=\"4\" text=\"ID_UNKNOWN\" fill=\"1\" fill_r=\"300\" fill_a=\"-1\""})));
    const gui_widget* a = g.get_widget_info(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 0) << "a number that does not parse reads as 0";
    EXPECT_EQ(a->y, 12);
    // A scale_out of 0.5 counts as set, and 0 counts as not set.
    EXPECT_TRUE(a->scale_out);
    EXPECT_FALSE(g.get_widget_info(2)->scale_out);
    // The pressed offset is text_press_shift plus one: 2 gives 3, and a missing key gives 1.
    EXPECT_EQ(static_cast<Kest::ButtonWidget*>(a->widget.get())->pressed_label_offset, 3);
    EXPECT_EQ(static_cast<Kest::ButtonWidget*>(g.get_widget(2))->pressed_label_offset, 1);
    EXPECT_EQ(a->sample_id_0, 10);
    EXPECT_EQ(a->sample_id_1, 11);
    // Neither of these keys changes the record; both values stay at 1.
    EXPECT_FLOAT_EQ(a->button_scale_final, 1.0f);
    EXPECT_FLOAT_EQ(a->m_fade_anim_perc_speed, 1.0f);
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(4))->label, "") << "unknown key: the fallback text";
    const auto* dim = static_cast<Kest::LabelWidget*>(g.get_widget(4));
    EXPECT_TRUE(dim->dim_screen);
    // Fill colours keep their low byte: 300 becomes 44, and -1 becomes 0xFF.
    EXPECT_EQ(dim->dim_red, 300 & 0xFF);
    EXPECT_EQ(dim->dim_alpha, 0xFF);
    // None of the malformed or unknown values is reported as an error.
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(GuiLoad, TextsComeFromTheRegistry)
{
    // The text attribute is a key into the services' text registry, and it is resolved the same
    // way for buttons and labels.
    mServices.texts["ID_PLAY"] = "Play";
    gui& g = Load(Xml("groups_qty=\"1\"",
                      Group(0, "", {"type=\"1\" id=\"6\" text=\"ID_PLAY\"", "type=\"7\" id=\"7\" text=\"ID_PLAY\""})));
    EXPECT_EQ(static_cast<Kest::ButtonWidget*>(g.get_widget(6))->label, "Play");
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(7))->label, "Play");
}

TEST_F(GuiLoad, DuplicateIdIsRefusedWithItsLine)
{
    // Group 5 gets labels 501 to 504 at indices 0 to 3 and, at index 4, a button reusing id 100,
    // which group 2's label already holds.
    std::vector<std::string> five(5, "type=\"7\" id=\"500\"");
    for (int i = 0; i < 4; ++i)
        five[static_cast<std::size_t>(i)] = "type=\"7\" id=\"" + std::to_string(501 + i) + "\"";
    five[4] = "type=\"1\" id=\"100\"";
    gui& g = Load(Xml("groups_qty=\"6\"", Group(2, "", {"type=\"7\" id=\"100\""}) + Group(5, "", five)));
    EXPECT_TRUE(Logged("ERROR: Duplicate id 100 for widget 4 in group 5"));
    const gui_widget* first = g.get_widget_info(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->group, 2);
    EXPECT_EQ(first->type, gui_label);
    // Only the refused widget is missing; the first holder of id 100 keeps it.
    EXPECT_EQ(g.get_group(5)->widgets.count, 4);
    // groups_qty 6 with elements only for groups 2 and 5 still gives six groups; groups 0, 1, 3
    // and 4 are empty.
    EXPECT_EQ(g.get_group_count(), 6) << "groups without an element are empty groups";
}

TEST_F(GuiLoad, SkippedTypesLeaveNoRecordAndFreeTheirId)
{
    // All eight entries share id 1; no duplicate is logged, so only the type 2 entry claims the id
    // and every other type leaves neither a record nor a claim.
    gui& g = Load(Xml("groups_qty=\"1\"", Group(0, "",
                                                {"type=\"0\" id=\"1\"", "type=\"8\" id=\"1\"", "id=\"1\"",
                                                 "type=\"6\" id=\"1\"", "type=\"3\" id=\"1\"", "type=\"4\" id=\"1\"",
                                                 "type=\"5\" id=\"1\"", "type=\"2\" id=\"1\""})));
    EXPECT_FALSE(Logged("Duplicate id"));
    ASSERT_EQ(g.get_group(0)->widgets.count, 1);
    EXPECT_EQ(g.get_widget_info(1)->type, gui_edit) << "no resources: only the edit box builds";
    EXPECT_EQ(mRoot.children.size(), 1u);
}

TEST_F(GuiLoad, StartGroupIsShownAndEnteredOthersHiddenAndDisabled)
{
    gui& g = Load(Xml("groups_qty=\"2\" start_group=\"1\"",
                      Group(0, "", {"type=\"1\" id=\"1\""}) + Group(1, "track=\"menu.ogg\"", {"type=\"1\" id=\"2\""})));
    EXPECT_EQ(g.get_current_group(), 1);
    EXPECT_EQ(g.get_previous_group(), -1);
    // The start group begins fading in with its widgets visible and enabled, while every other
    // group's widgets start hidden and disabled.
    EXPECT_TRUE(g.get_group(1)->fading_in);
    EXPECT_FALSE(g.get_widget(1)->visible);
    EXPECT_TRUE(g.get_widget(1)->disabled);
    EXPECT_TRUE(g.get_widget(2)->visible);
    EXPECT_FALSE(g.get_widget(2)->disabled);
    // Entering the start group hands its track to the music service exactly once.
    EXPECT_EQ(mServices.Count("music menu.ogg"), 1);
    EXPECT_EQ(mServices.calls.back(), "profiles") << "the players' settings apply last";
}

TEST_F(GuiLoad, WidgetsAreAddedToTheContainerInFileOrder)
{
    gui& g = Load(Xml("groups_qty=\"2\"", Group(0, "", {"type=\"7\" id=\"1\"", "type=\"1\" id=\"2\""}) +
                                              Group(1, "", {"type=\"7\" id=\"3\""})));
    // Widgets from different groups reach the root container in one sequence, in the order they
    // appear in the file.
    ASSERT_EQ(mRoot.children.size(), 3u);
    auto it = mRoot.children.begin();
    EXPECT_EQ(*it++, g.get_widget(1));
    EXPECT_EQ(*it++, g.get_widget(2));
    EXPECT_EQ(*it++, g.get_widget(3));
}

// The frame picture is the lower bound of a fitted label (the test font is empty, so the text adds nothing);
// a callout inside the width moves to the new bottom edge. Nothing stays loaded for the measuring.
TEST_F(GuiLoad, FramedLabelFitsToItsPictureAndMovesItsCallout)
{
    MakeResources();
    // The attributes shared by the three labels; each entry then adds its id and whether it has a
    // font, the fit request and a callout.
    const std::string framed = "type=\"7\" x=\"10\" y=\"10\" w=\"100\" h=\"10\" text_sx=\"2\" text_sy=\"3\" "
                               "img_0=\"gui/panel.png\" complex_background=\"1\" force_clip=\"1\" ";
    gui& g = Load(Xml("groups_qty=\"1\" start_group=\"5\"",
                      Group(0, "",
                            {framed + "id=\"1\" fnt=\"fonts/none.txt\" complex_background_preautoexpand_height=\"1\" "
                                      "callout_x=\"5\" callout_y=\"1\"",
                             framed + "id=\"2\" complex_background_preautoexpand_height=\"1\"",
                             framed + "id=\"3\" fnt=\"fonts/none.txt\" callout_x=\"5\" callout_y=\"1\""})));
    const gui_widget* fitted = g.get_widget_info(1);
    // With an empty font the fit shrinks the 100 by 10 box down to the picture's lower bound of 40
    // by 20.
    EXPECT_EQ(fitted->w, 40);
    EXPECT_EQ(fitted->h, 20);
    // The callout at x 5 lies inside the new width of 40, so it moves to the new bottom edge:
    // height 20 minus 1 gives 19.
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(fitted->widget.get())->top_image_y, 19);
    EXPECT_EQ(g.get_widget_info(2)->w, 100) << "no font: no fitting";
    EXPECT_EQ(g.get_widget_info(3)->h, 10) << "not asked for";
    // Label 3 is not fitted, so its callout keeps the y of 1 it was given.
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(g.get_widget(3))->top_image_y, 1);
    EXPECT_EQ(LoadedImages(), 1) << "only the labels' font, held by their records";
}

// A damaged count would read (and keep) billions of empty entries: each list stops at 256, logged once; a
// negative one reads as none, logged once too.
TEST_F(GuiLoad, CountsAboveTheLimitReadAsTheLimit)
{
    // widgets_qty is huge, but only elements 255 and 256 exist; 255 is the last index a 256-entry
    // limit reads.
    std::string group = "ps_qty=\"2000000000\" snd_qty=\"257\" widgets_qty=\"2147483647\"";
    std::string widgets;
    for (const int i : {255, 256})
        widgets += "<widget_" + std::to_string(i) + " type=\"7\" id=\"" + std::to_string(1000 + i) + "\"/>";
    gui& g = Load(Xml("groups_qty=\"99999999\"", "<group_0 " + group + ">" + widgets + "</group_0>"));
    // groups_qty 99999999 is held at 256 groups.
    EXPECT_EQ(g.get_group_count(), 256);
    EXPECT_EQ(g.get_group(0)->particles.size(), 256u);
    EXPECT_EQ(g.get_group(0)->sounds.size(), 256u);
    EXPECT_NE(g.get_widget(1255), nullptr) << "the last entry inside the limit";
    EXPECT_EQ(g.get_widget(1256), nullptr);
    // Every oversized count logs one line naming its key path and the value as written.
    for (const char* key : {"root/groups_qty is 99999999", "root/group_0/ps_qty is 2000000000",
                            "root/group_0/snd_qty is 257", "root/group_0/widgets_qty is 2147483647"})
        EXPECT_EQ(CountLogged(std::string(key) + "; only the first 256 are read"), 1) << key;
    // Exactly four limit lines in total, one per oversized count.
    EXPECT_EQ(CountLogged("only the first 256 are read"), 4);

    // Negative counts read as no entries and log a line of their own.
    gui& negative = Load(Xml("groups_qty=\"1\"", "<group_0 ps_qty=\"-1\" widgets_qty=\"-2000000000\"/>"));
    EXPECT_EQ(negative.get_group(0)->particles.size(), 0u);
    EXPECT_EQ(CountLogged("root/group_0/ps_qty is -1; read as 0 (at most 256)"), 1);
    EXPECT_EQ(CountLogged("root/group_0/widgets_qty is -2000000000; read as 0 (at most 256)"), 1);
}

TEST_F(GuiLoad, ParticlePlacesFarOutsideTheIntRangeHoldAtItsLimits)
{
    gui& g = Load(Xml("groups_qty=\"1\"", Group(0,
                                                "ps_qty=\"1\" ps_0_x=\"1e20\" ps_0_y=\"-1e20\" ps_0_act_delay=\"5\" "
                                                "scale_overall_anim=\"1e38\"",
                                                {})));
    ASSERT_EQ(g.get_group(0)->particles.size(), 1u);
    const gui_ps& entry = g.get_group(0)->particles[0];
    // 1e20 does not fit an int, so it holds at INT_MAX; -1e20 holds at INT_MIN.
    EXPECT_EQ(entry.x, std::numeric_limits<int>::max());
    EXPECT_EQ(entry.y, std::numeric_limits<int>::min());
    // The act delay, 5 scaled by 1e38, overflows an int and holds at INT_MAX.
    EXPECT_EQ(entry.act_delay, std::numeric_limits<int>::max()) << "5 x 1e38";
}
