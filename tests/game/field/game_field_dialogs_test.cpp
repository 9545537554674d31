// Dialogs: loading, the window a dialog fills and shows, its effects, and chains.

#include "tests/game/field/field_window_fixture.hpp"

#include <gtest/gtest.h>

namespace
{

// List("npc", "npc_", {"a=\"1\""}) gives <npc qty="1"><npc_0 a="1"/></npc>; an empty list still
// writes qty="0".
std::string List(const std::string& element, const std::string& item, const std::vector<std::string>& entries)
{
    std::string text = "<" + element + " qty=\"" + std::to_string(entries.size()) + "\">";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += "<" + item + std::to_string(i) + " " + entries[i] + "/>";
    return text + "</" + element + ">";
}

// The common file: speakers, shared dialogs, and a tutorial table of plain windows (event 3 with a 200 x 300
// picture and margins of 10).
std::string Common(const std::vector<std::string>& speakers, const std::vector<std::string>& dialogs)
{
    // Every window is 10 x 10 with text margins of 10; the text box sizes the tests expect come
    // from these margins.
    const std::string window = "w=\"10\" h=\"10\" itx=\"10\" ity=\"10\"";
    // Tutorial events 0 to 3 live in group 25, the tutorial group MakeGui builds.
    return "<dialog>" + List("npc", "npc_", speakers) + List("dialogs", "dial_", dialogs) +
           "</dialog><tutorial m_tutor_group=\"25\" event_qty=\"4\"><t0 " + window + "/><t1 " + window + "/><t2 " +
           window + "/><t3 image_name=\"pics/window.png\" " + window + "/></tutorial>";
}

std::string Level(const std::vector<std::string>& dialogs, const std::vector<std::string>& rules = {})
{
    std::string text = List("dialogs", "dial_", dialogs);
    // The rule list goes inside the dialogs element, right before its closing tag; with no rules
    // it is an empty list with qty 0.
    text.insert(text.size() - std::string("</dialogs>").size(), List("activates", "acti_", rules));
    return "<chain_match>" + text + "</chain_match>";
}

class Dialogs : public FieldWindowTest
{
protected:
    // Every test starts with the 200 x 300 window picture, an 8 x 8 portrait, a gui in group 1,
    // and three texts for ID_A, ID_B and ID_C.
    void SetUp() override
    {
        FieldWindowTest::SetUp();
        MakeResources({{"pics/window.png", 200, 300, 1}, {"pics/face.png", 8, 8, 1}});
        MakeGui();
        mWindowHost.texts = {{"ID_A", "Shared words"}, {"ID_B", "Level words"}, {"ID_C", "Next words"}};
    }
};

} // namespace

TEST_F(Dialogs, LoadsSpeakersDialogsAndRules)
{
    // The shared dialog sets every field to a value of its own, so each checked value below can
    // only come from the file.
    WriteCommon("", Common({"name=\"Pip\" image_name=\"pics/face.png\" sx=\"1\" sy=\"2\" text_x=\"30\" text_y=\"40\""},
                           {"id=\"5\" tut_num=\"1\" text=\"ID_A\" npc_id=\"0\" next_dialog_id=\"6\" def_x=\"7\" "
                            "def_y=\"8\" w=\"300\" h=\"100\" get_pos_from_field_npc_id=\"2\" invert_time_pause=\"1\" "
                            "win_level=\"1\" autoexpand_height=\"1\" hack_activate=\"9\" activate_sound=\"170\" "
                            "autoskip=\"1\" inventory_id=\"4\" dont_rotate_npc_after=\"1\""}));
    WriteLevel("", Level({"id=\"6\" text=\"ID_B\""},
                         {"dial_id=\"6\" type=\"2\" param_0=\"1\" param_1=\"2\" param_2=\"3\" param_3=\"4\" "
                          "param_4=\"-1\" inventory_id=\"11\" hack_activate=\"12\""}));
    WindowField& field = BuildWindowField();
    ASSERT_EQ(field.get_dialog_npcs().size(), 1);
    EXPECT_EQ(field.get_dialog_npcs()[0].image_name, "pics/face.png");
    EXPECT_EQ(field.get_dialog_npcs()[0].text_y, 40);
    ASSERT_EQ(field.get_dialogs().size(), 2);
    const auto& shared = field.get_dialogs()[0];
    EXPECT_EQ(shared.text, "Shared words");
    EXPECT_EQ((std::vector<int>{shared.id, shared.tut_num, shared.npc_id, shared.next_dialog_id, shared.def_x,
                                shared.def_y, shared.w, shared.h, shared.get_pos_from_field_npc_id,
                                shared.hack_activate, shared.activate_sound, shared.inventory_id}),
              (std::vector<int>{5, 1, 0, 6, 7, 8, 300, 100, 2, 9, 170, 4}));
    EXPECT_TRUE(shared.invert_time_pause && shared.win_level && shared.autoexpand_height && shared.autoskip &&
                shared.dont_rotate_npc_after);
    const auto& own = field.get_dialogs()[1];
    EXPECT_EQ(own.text, "Level words");
    EXPECT_EQ(own.next_dialog_id, 0) << "a missing next id reads 0";
    EXPECT_EQ(own.get_pos_from_field_npc_id, 0) << "so the window follows character 0";
    ASSERT_EQ(field.get_dialog_activations().size(), 1);
    const auto& rule = field.get_dialog_activations()[0];
    EXPECT_EQ((std::vector<int>{rule.dial_id, rule.type, rule.param_0, rule.param_1, rule.param_2, rule.param_3,
                                rule.param_4, rule.inventory_id, rule.hack_activate}),
              (std::vector<int>{6, 2, 1, 2, 3, 4, -1, 11, 12}));
    EXPECT_FALSE(rule.done);
    EXPECT_EQ(field.get_current_dialog(), -1);
    EXPECT_FALSE(field.has_next_dialog());
    EXPECT_FALSE(field.get_current_dialog_flag());
}

// The shared dialog wins over a level dialog of the same id; the window shows forced (tutorials off), with
// the speaker's portrait and text box, and the effects follow in order.
TEST_F(Dialogs, SharedDialogWinsAndFillsItsWindowWithTheSpeaker)
{
    // Both files define dialog 5; the level one would use event 2 and ID_B, so event 1 and "Shared
    // words" prove the shared dialog is used.
    WriteCommon("", Common({"image_name=\"pics/face.png\" sx=\"1\" sy=\"2\" text_x=\"30\" text_y=\"40\""},
                           {"id=\"5\" tut_num=\"1\" text=\"ID_A\" w=\"300\" h=\"100\" def_x=\"10\" def_y=\"20\" "
                            "hack_activate=\"9\" activate_sound=\"170\""}));
    WriteLevel("", Level({"id=\"5\" tut_num=\"2\" text=\"ID_B\""}));
    WindowField& field = BuildWindowField();
    mWindowHost.tutorials_off = true;
    mWindowHost.calls.clear();
    // -8192 is below -2047 on both axes, so the window goes to the dialog's own place 10, 20.
    field.activate_dialog(5, -8192, -8192);

    EXPECT_EQ(field.get_shown_tutorial(), 1);
    EXPECT_EQ(LabelText(25003), "Shared words");
    const auto& e = field.get_tutor_events()[1];
    EXPECT_EQ(e.icon_image_name, "pics/face.png");
    EXPECT_EQ((std::vector<int>{e.x, e.y, e.w, e.h, e.icon_sx, e.icon_sy}), (std::vector<int>{10, 20, 300, 100, 1, 2}));
    EXPECT_EQ((std::vector<int>{e.text_x, e.text_y, e.text_w, e.text_h}), (std::vector<int>{30, 40, 260, 50}))
        << "width 300 - 30 - itx 10, height 100 - 40 - ity 10";
    EXPECT_EQ(Widget(25005).image_names[0], "pics/face.png");
    EXPECT_EQ(mGui->get_current_group(), 25);
    EXPECT_EQ(field.hacks, (std::vector<int>{9}));
    EXPECT_EQ(field.wins, 0);
    EXPECT_EQ(mWindowHost.Count("play 170"), 1);
    EXPECT_EQ(field.get_current_dialog(), 0);
    EXPECT_EQ(mWindowHost.pause_toggles, 0);
}

// Without a speaker the text box takes the event's margins. The window goes where the character stands,
// else at the caller's point, else (below -2047) at the dialog's own place.
TEST_F(Dialogs, WindowPlaceAndTextBoxWithoutSpeaker)
{
    // No speakers are listed, so npc_id 3 finds none and the text box falls back to the event's
    // margins: 300 - 2 * 10 by 100 - 2 * 10.
    WriteCommon("", Common({}, {"id=\"7\" tut_num=\"1\" npc_id=\"3\" w=\"300\" h=\"100\" def_x=\"10\" def_y=\"20\" "
                                "get_pos_from_field_npc_id=\"0\""}));
    WriteLevel("");
    // Each axis is judged on its own: in the third case x -2047 counts as a point while y -2048
    // falls back to def_y 20.
    const struct
    {
        const char* name;
        bool character;
        int x, y;
        int expected_x, expected_y;
    } cases[] = {
        {"caller's point", false, 100, 200, 100, 200},
        {"own place", false, -8192, -8192, 10, 20},
        {"-2047 is a point", false, -2047, -2048, -2047, 20},
        {"character's place", true, 100, 200, 412, 300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new gui each round, so every case starts in group 1 with unmoved widgets.
        MakeGui();
        WindowField& field = BuildWindowField();
        field.has_npc = c.character;
        field.npc_x = 412;
        field.npc_y = 300;
        field.activate_dialog(7, c.x, c.y);
        const auto& e = field.get_tutor_events()[1];
        EXPECT_EQ((std::vector<int>{e.x, e.y}), (std::vector<int>{c.expected_x, c.expected_y}));
        EXPECT_EQ((std::vector<int>{Widget(25001).x, Widget(25001).y}), (std::vector<int>{c.expected_x, c.expected_y}));
        EXPECT_EQ(e.icon_image_name, "");
        EXPECT_EQ((std::vector<int>{e.text_x, e.text_y, e.text_w, e.text_h}), (std::vector<int>{10, 10, 280, 80}));
        // The field goes before the next round's MakeGui replaces the gui it uses.
        mWindowField.reset();
    }
}

// A one-line text in a window whose picture cel is 300 high with the text at y 40: the text box becomes
// 2 * (300 - 40) = 520 high (and 2 * (200 - 30) = 340 wide), and the window grows by as much.
TEST_F(Dialogs, AutoexpandRaisesTheWindowToItsPicture)
{
    WriteCommon("", Common({"text_x=\"30\" text_y=\"40\""},
                           {"id=\"1\" tut_num=\"3\" text=\"ID_A\" w=\"300\" h=\"100\" autoexpand_height=\"1\"",
                            "id=\"2\" tut_num=\"3\" text=\"ID_A\" w=\"300\" h=\"100\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    field.activate_dialog(1, 0, 0);
    const auto& e = field.get_tutor_events()[3];
    // Width 300 grows by 340 - 260 = 80 and height 100 by 520 - 50 = 470, the change in the text
    // box from its unexpanded size.
    EXPECT_EQ((std::vector<int>{e.text_w, e.text_h, e.w, e.h}), (std::vector<int>{340, 520, 300 + 80, 100 + 470}));
    EXPECT_EQ((std::vector<int>{Widget(25001).w, Widget(25001).h}), (std::vector<int>{380, 570}));

    // Back to group 1 so the next window can open; e refers to event 3 itself, so it shows the
    // second dialog's values.
    mGui->activate_group(1, false);
    field.activate_dialog(2, 0, 0);
    EXPECT_EQ((std::vector<int>{e.text_w, e.text_h, e.w, e.h}), (std::vector<int>{260, 50, 300, 100}))
        << "not asked for";
}

// Two dialogs that invert the time pause: the first pauses the time limit, the second resumes it.
TEST_F(Dialogs, InvertTimePauseToggles)
{
    WriteCommon("", Common({}, {"id=\"1\" tut_num=\"1\" invert_time_pause=\"1\" next_dialog_id=\"2\"",
                                "id=\"2\" tut_num=\"2\" invert_time_pause=\"1\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    field.activate_dialog(1, -8192, -8192);
    EXPECT_TRUE(mWindowHost.paused);
    // Leaving the tutorial group first lets the next dialog's window open.
    mGui->activate_group(1, false);
    field.show_next_dialog();
    EXPECT_EQ(field.get_shown_tutorial(), 2);
    EXPECT_FALSE(mWindowHost.paused);
    EXPECT_EQ(mWindowHost.pause_toggles, 2);
}

// An autoskip dialog that wins: no window, the level is won, and the chain goes on from it. A dialog whose
// event number names no tutorial event has no window either, and the rest of its effects still happen.
TEST_F(Dialogs, DialogsWithoutWindowStillActAndMoveTheCurrentDialog)
{
    // Dialog 1 skips its window but still wins, plays, and runs hack 3; dialog 2 is a plain
    // window; dialog 3 names event 9, which the four-event table lacks.
    WriteCommon("", Common({}, {"id=\"1\" tut_num=\"1\" autoskip=\"1\" win_level=\"1\" next_dialog_id=\"2\" "
                                "hack_activate=\"3\" activate_sound=\"171\" dont_rotate_npc_after=\"1\"",
                                "id=\"2\" tut_num=\"2\"",
                                "id=\"3\" tut_num=\"9\" win_level=\"1\" hack_activate=\"4\" activate_sound=\"172\" "
                                "invert_time_pause=\"1\" inventory_id=\"9\""}));
    WriteLevel("");
    WindowField& field = BuildWindowField();
    field.activate_dialog(1, -8192, -8192);
    EXPECT_EQ(field.get_shown_tutorial(), -1);
    EXPECT_FALSE(field.get_tutor_events()[1].pending);
    EXPECT_EQ(mGui->get_current_group(), 1);
    EXPECT_EQ(field.wins, 1);
    EXPECT_EQ(field.get_current_dialog(), 0);
    EXPECT_TRUE(field.get_current_dialog_flag());
    EXPECT_TRUE(field.has_next_dialog());
    field.show_next_dialog();
    EXPECT_EQ(field.get_shown_tutorial(), 2);
    EXPECT_EQ(field.get_current_dialog(), 1);
    EXPECT_FALSE(field.get_current_dialog_flag());

    mGui->activate_group(1, false);
    field.activate_dialog(3, -8192, -8192);
    EXPECT_TRUE(Logged("Dialog 3 names no tutorial event 9\r\n"));
    EXPECT_EQ(field.get_shown_tutorial(), 2);
    EXPECT_EQ(mGui->get_current_group(), 1);
    EXPECT_EQ(mWindowHost.pause_toggles, 0) << "no window, so nothing to resume the pause later";
    EXPECT_EQ(field.wins, 2);
    // The 0 comes from dialog 2, which has no hack_activate key, so a missing key still runs hack
    // 0.
    EXPECT_EQ(field.hacks, (std::vector<int>{3, 0, 4}));
    EXPECT_EQ(mWindowHost.Count("play 172"), 1);
    EXPECT_EQ(mWindowHost.Count("play 205"), 1) << "the dialog hands over item 9, which this level lacks";
    EXPECT_EQ(field.get_current_dialog(), 2);

    field.activate_dialog(42, 0, 0);
    EXPECT_EQ(field.get_current_dialog(), 2) << "an unknown id changes nothing";
}

// A chain ends on an id that no dialog has (-1 in the content, or the 0 of a missing key); a dialog that
// names itself ends it too instead of reopening forever. A dialog 0 does follow a missing key.
TEST_F(Dialogs, ChainsEndOnUnknownAndOwnIds)
{
    const struct
    {
        const char* name;
        std::vector<std::string> dialogs;
        int next_shown; // tutorial event of the next window, -1 none
    } cases[] = {
        {"next id", {"id=\"1\" tut_num=\"1\" next_dialog_id=\"2\"", "id=\"2\" tut_num=\"2\""}, 2},
        {"-1 ends", {"id=\"1\" tut_num=\"1\" next_dialog_id=\"-1\"", "id=\"2\" tut_num=\"2\""}, -1},
        {"missing key, no dialog 0", {"id=\"1\" tut_num=\"1\"", "id=\"2\" tut_num=\"2\""}, -1},
        {"missing key, dialog 0", {"id=\"1\" tut_num=\"1\"", "id=\"0\" tut_num=\"2\""}, 2},
        {"own id", {"id=\"1\" tut_num=\"1\" next_dialog_id=\"1\""}, -1},
        {"own id 0", {"id=\"0\" tut_num=\"1\""}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteCommon("", Common({}, c.dialogs));
        WriteLevel("");
        MakeGui();
        WindowField& field = BuildWindowField();
        // A first dialog string starting with id="0" starts the chain at 0; every other case
        // starts at 1.
        const int first = c.dialogs[0].find("id=\"0\"") == 0 ? 0 : 1;
        field.activate_dialog(first, -8192, -8192);
        // Every chain starts from a window on event 1, so a next window can only be told apart by
        // its event number.
        ASSERT_EQ(field.get_shown_tutorial(), 1);
        mGui->activate_group(1, false);
        EXPECT_EQ(field.has_next_dialog(), c.next_shown >= 0);
        field.show_next_dialog();
        // When the chain ends nothing new opens: event 1 stays the shown one and the gui stays in
        // group 1, where the test put it.
        EXPECT_EQ(field.get_shown_tutorial(), c.next_shown >= 0 ? c.next_shown : 1);
        EXPECT_EQ(mGui->get_current_group(), c.next_shown >= 0 ? 25 : 1);
        mWindowField.reset();
    }
}
