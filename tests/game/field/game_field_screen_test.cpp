// The field's windows under the real game screen, reached through the application's host: the gui's tutorial
// group, the map overlay, the current player's tutorial switch, the level clock's pause, and the player's
// record of a won level.

#include "framework/widgets/label_widget.hpp"
#include "game/field/game_field.hpp"
#include "tests/game/shell/game_menu_test_support.hpp"
#include "tests/game/shell/game_test_support.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr const char* kLevel = "content/level/level_000.xml";

// Fields built on the test's game screen, which the application does not own.
class FieldWindowsOnScreen : public GameScreenTest
{
protected:
    void UseGameFields()
    {
        mFactory.register_default(
            [this](Kest::app* application, config_handle& level, config_handle& common, bool skip)
            {
                mHost = std::make_unique<app_field_host>(application, mGame.get());
                return std::make_unique<game_field>(application, &level, &common, skip, mHost.get());
            });
    }

    // Outlives the fields: the fixture deletes the game screen, and with it its field, first.
    std::unique_ptr<app_field_host> mHost;
};

std::string Label(int index, int id)
{
    return "<widget_" + std::to_string(index) + " type=\"7\" id=\"" + std::to_string(id) +
           "\" x=\"0\" y=\"0\" w=\"10\" h=\"10\"/>";
}

} // namespace

// A chain of two dialogs that pause and resume the level clock, shown although the player switched tutorials
// off; closing the first window brings the second once the window has faded out, and the chain ends there.
TEST_F(FieldWindowsOnScreen, DialogChainRunsThroughTheGameScreen)
{
    std::string tutorial = "<group_25 widgets_qty=\"7\">";
    int i = 0;
    for (const int id : {25001, 25003, 25005, 25006, 25007, 25008})
        tutorial += Label(i++, id);
    tutorial += "<widget_6 type=\"1\" id=\"25002\" x=\"0\" y=\"0\" w=\"10\" h=\"10\"/></group_25>";
    WriteGui("<group_1 widgets_qty=\"1\">" + Label(0, 7) + "</group_1>" + tutorial);
    TestSupport::WriteFile("content/level/common.xml",
                           "<?xml version=\"1.0\"?>\n<root><tutorial m_tutor_group=\"25\" event_qty=\"2\">"
                           "<t0 w=\"300\" h=\"100\" itx=\"10\" ity=\"10\"/><t1 w=\"10\" h=\"10\"/></tutorial>"
                           "<dialog><dialogs qty=\"2\"><dial_0 id=\"100\" tut_num=\"0\" text=\"ID_HELLO\" "
                           "next_dialog_id=\"101\" def_x=\"40\" def_y=\"50\" w=\"300\" h=\"100\" "
                           "get_pos_from_field_npc_id=\"-1\" invert_time_pause=\"1\"/><dial_1 id=\"101\" "
                           "tut_num=\"0\" text=\"ID_BYE\" next_dialog_id=\"-1\" w=\"300\" h=\"100\" "
                           "get_pos_from_field_npc_id=\"-1\" invert_time_pause=\"1\"/></dialogs></dialog></root>\n");
    TestSupport::WriteFile("content/level/level_000.xml", "<?xml version=\"1.0\"?>\n<root m_class_type=\"1\">"
                                                          "<tutorial_flags t1=\"1\"/></root>\n");
    TestSupport::WriteFile("content/text.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<texts><ID_HELLO "
                                               "text=\"Hello there\"/><ID_BYE text=\"Farewell\"/></texts>\n");
    WritePlayers("<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" fullscreen=\"0\" "
                 "disable_tutorial=\"1\"/></root>");
    UseGameFields();
    StartApp();
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel, false));
    auto* field = dynamic_cast<game_field*>(game.GetField());
    ASSERT_NE(field, nullptr);
    Enter(1);
    gui* menus = game.GetGui();
    EXPECT_EQ(field->get_tooltip_group(), -1) << "no tooltip group without the key, rather than group 0";

    ASSERT_EQ(field->get_dialogs().size(), 2);
    ASSERT_EQ(field->get_tutor_events().size(), 2);
    field->show_tutorial(1, false);
    EXPECT_EQ(field->get_shown_tutorial(), -1) << "the player switched tutorials off";

    field->activate_dialog(100, -8192, -8192);
    EXPECT_EQ(menus->get_current_group(), 25);
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(menus->get_widget(25003))->label, "Hello there");
    EXPECT_EQ(menus->get_widget_info(25001)->x, 40);
    EXPECT_TRUE(game.IsLevelClockPaused());

    game.CloseTutorialGroup();
    for (int step = 0; step < 22; ++step)
        game.UpdateF(1.0f);
    EXPECT_EQ(menus->get_current_group(), 25) << "the next dialog followed";
    EXPECT_EQ(static_cast<Kest::LabelWidget*>(menus->get_widget(25003))->label, "Farewell");
    EXPECT_FALSE(game.IsLevelClockPaused());

    game.CloseTutorialGroup();
    for (int step = 0; step < 22; ++step)
        game.UpdateF(1.0f);
    EXPECT_EQ(menus->get_current_group(), 1) << "-1 ended the chain";
    EXPECT_EQ(field->get_current_dialog(), 1);
}

// The menu button's tooltip shows after its delay while the pointer rests on the button, and goes as soon as the
// screen under it changes: the in-game menu opened by the button or by Escape, and the settings opened from the
// menu, never show it, though the pointer stays where the button was. Back in play it waits for its delay again.
TEST_F(FieldWindowsOnScreen, TheMenuButtonsTooltipGoesWhenThePauseMenuOpens)
{
    std::string tips;
    for (int i = 0; i < 8; ++i)
        tips += "<t" + std::to_string(i) +
                " w=\"120\" h=\"60\" sx=\"-130\" sy=\"-30\" tx=\"10\" ty=\"5\" "
                "tw=\"100\" th=\"50\"/>";
    TestSupport::WriteFile("content/level/common.xml",
                           "<?xml version=\"1.0\"?>\n<root><tooltip m_tooltip_group=\"57\" m_tooltip_delay=\"5\" "
                           "qty=\"8\">" +
                               tips + "</tooltip></root>\n");
    TestSupport::WriteFile("content/level/level_000.xml", "<?xml version=\"1.0\"?>\n<root m_class_type=\"1\"/>\n");
    WriteGui("<group_1 widgets_qty=\"1\">" + Label(0, 7) + "</group_1><group_2 widgets_qty=\"1\">" + Label(0, 2001) +
             "</group_2><group_57 widgets_qty=\"3\">" + Label(0, 57001) + Label(1, 57003) + Label(2, 57005) +
             "</group_57>");
    UseGameFields();
    StartApp();
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel, false));
    auto* field = dynamic_cast<game_field*>(game.GetField());
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->get_tooltip_group(), 57);
    gui* menus = game.GetGui();
    const auto shown = [&] { return menus->get_group_fade(57) > 0.0f && menus->get_widget(57001)->IsVisible(); };
    Kest::Widget* button = menus->get_widget(7);
    ASSERT_NE(button, nullptr);

    const struct
    {
        const char* name;
        std::function<void()> open;
    } openings[] = {
        {"the menu button", [&] { game.OnButtonClicked(7); }},
        {"Escape", [&] { game.OnKeyPressed(Kest::game::escape_key); }},
    };
    for (const auto& opening : openings)
    {
        SCOPED_TRACE(opening.name);
        Enter(Kest::game::play_group);
        button->is_over = true;
        for (int step = 0; step < 10 && !shown(); ++step)
            game.UpdateF(1.0f);
        ASSERT_TRUE(shown()) << "the pointer rests on the menu button";
        EXPECT_EQ(field->get_tooltip_current(), 7);

        opening.open();
        ASSERT_EQ(menus->get_current_group(), Kest::game::in_game_menu_group);
        EXPECT_FALSE(shown()) << "gone before the menu's first frame";
        EXPECT_EQ(menus->get_group_fade(57), 0.0f);
        EXPECT_EQ(field->get_tooltip_current(), -1);
        for (int step = 0; step < 20; ++step)
            game.UpdateF(1.0f);
        EXPECT_FALSE(shown()) << "the pointer still where the button was, under the menu";

        game.OnButtonClicked(12); // Settings, from the in-game menu
        for (int step = 0; step < 20; ++step)
            game.UpdateF(1.0f);
        EXPECT_NE(menus->get_current_group(), Kest::game::play_group);
        EXPECT_FALSE(shown()) << "nor over the settings";
    }

    // Back in play the tooltip waits for its delay again before it shows.
    Enter(Kest::game::play_group);
    game.UpdateF(1.0f);
    EXPECT_FALSE(shown());
    for (int step = 0; step < 10 && !shown(); ++step)
        game.UpdateF(1.0f);
    EXPECT_TRUE(shown());
}

// A won level adds its score to the player's total; a total near the limit, as a damaged player file may hold,
// stays at the limit instead of wrapping round.
TEST_F(FieldWindowsOnScreen, AWonLevelsScoreAddsToThePlayersTotalWithoutWrapping)
{
    const struct
    {
        const char* stored;
        int won;
        int total;
    } cases[] = {
        {"40", 60, 100},
        {"2000000000", 500000000, std::numeric_limits<int>::max()},
        {"-2147483000", -1000, std::numeric_limits<int>::min()},
    };
    WriteLevel("content/level/level_002.xml", "m_class_type=\"3\"");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        WritePlayers(std::string("<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" scores=\"") + c.stored +
                     "\"/></root>");
        Kest::app& application = StartApp();
        app_field_host host(&application);
        ASSERT_TRUE(host.record_victory("content/level/level_002.xml", c.won, 1));
        const player_profile& ann = application.GetProfiles()->get_first_player()->value;
        EXPECT_EQ(ann.score, c.total);
        EXPECT_STREQ(ann.next_level->c_str(), "content/level/level_002.xml");
        EXPECT_TRUE(ann.completed_levels->data[1]);
        mApp.reset();
    }
}

namespace
{

std::vector<std::string> gBoxes; // the texts of the boxes shown, in order

int RecordBox(const std::string& text, const std::string& /*caption*/, unsigned /*type*/)
{
    gBoxes.push_back(text);
    return Platform::kIdOk;
}

// The menus' game screen with the application's host, as a won level reaches the player's record.
class WinOnTheMenus : public GameMenuTest
{
protected:
    void SetUp() override
    {
        GameMenuTest::SetUp();
        gBoxes.clear();
        Platform::SetMessageBoxHandler(RecordBox);
    }
};

} // namespace

// A won level stores as the player's place only a next level that can be played: named as the game's levels are,
// read whole and giving its class type. Any other keeps the place (here the level just won), the score and the
// completed flag still count, and Continue says why the next level can't be played and goes back to the main
// menu, where Play goes on from the place kept; so does the place in the player file.
TEST_F(WinOnTheMenus, AWinOverANextLevelThatCantBePlayedKeepsThePlayersPlace)
{
    constexpr const char* kPlace = "content/level/level_003.xml"; // Ann's place, the level she wins
    constexpr const char* kNext = "content/level/level_004.xml";
    const std::string whole = "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\" m_perc_start=\"0.5\"/>\n";
    const std::string cut = whole.substr(0, whole.size() / 2);
    const std::string unnamed = "it is not named as the game's levels are (content/level/level_ and three or four "
                                "digits, .xml)";
    Start();
    WriteLevel(kPlace, "m_class_type=\"3\"");
    WriteLevel(kNext, "m_class_type=\"3\"");
    std::filesystem::create_directories("content/level/level_009.xml");
    TestSupport::WriteFile("content/level/level_008.xml", TestSupport::ReadFile("content/game.xml"));
    TestSupport::WriteFile("content/level/level_011.xml", cut);
    config_handle cut_file;
    cut_file.open("content/level/level_011.xml");
    ASSERT_NE(cut_file.read_error(), "");
    gBoxes.clear();
    const struct
    {
        const char* next;
        std::string why;
    } cases[] = {
        {"", "the level won names none"},
        {"../../etc/passwd", "its name leaves the content folder"},
        {"/etc/passwd", "its name leaves the content folder"},
        {"content/level", unnamed},
        {"content/game.xml", unnamed},
        {"content/level/level_009.xml", "its name is a folder's"},
        {"content/level/level_008.xml", "its file holds no level; reinstalling the game should mend this"},
        {"content/level/level_010.xml", "its file is missing; reinstalling the game should mend this"},
        {"content/level/level_011.xml", "its file is damaged; reinstalling the game should mend this"},
    };
    app_field_host host(mApp.get(), mGame.get());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.next);
        LoadField(3, -1, kPlace);
        const int score = Player(0).score;
        ASSERT_TRUE(host.record_victory(c.next, 100, 3));
        EXPECT_STREQ(Player(0).next_level->c_str(), kPlace);
        EXPECT_EQ(Player(0).score, score + 100);
        EXPECT_TRUE(Player(0).completed_levels->data[3]);
        EXPECT_TRUE(gBoxes.empty()) << "said when the player goes on";

        Enter(7);
        Click(7002);
        const std::string next = c.next[0] == '\0' ? "" : std::string(" ") + c.next;
        EXPECT_EQ(gBoxes, std::vector<std::string>{"The next level" + next + " can't be played: " + c.why + ".\n" +
                                                   Kest::game::played_levels_advice});
        EXPECT_EQ(mGame->GetField(), nullptr);
        EXPECT_EQ(Current(), 0);

        gBoxes.clear();
        Click(6);
        EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
        ASSERT_NE(mGame->GetField(), nullptr);
        EXPECT_EQ(Current(), Kest::game::play_group);
        gBoxes.clear();
    }

    // After the comics of a level the pages' end is where the refusal is said.
    LoadField(3, 22, kPlace);
    ASSERT_TRUE(host.record_victory("/etc/passwd", 100, 3));
    Enter(7);
    Click(7002);
    EXPECT_EQ(Current(), 22);
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_FALSE(mGame->LoadCurrentPlayerLevel());
    EXPECT_EQ(gBoxes, std::vector<std::string>{std::string("The next level /etc/passwd can't be played: its name "
                                                           "leaves the content folder.\n") +
                                               Kest::game::played_levels_advice});
    EXPECT_EQ(mGame->GetField(), nullptr);

    // A next level that can be played becomes the place, and Continue plays it.
    gBoxes.clear();
    LoadField(3, -1, kPlace);
    ASSERT_TRUE(host.record_victory(kNext, 100, 3));
    EXPECT_STREQ(Player(0).next_level->c_str(), kNext);
    Enter(7);
    Click(7002);
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(Current(), 19);
    EXPECT_NE(mGame->GetField(), nullptr);

    // The place kept by a refused win is the one the player file keeps.
    LoadField(3, -1, kNext);
    ASSERT_TRUE(host.record_victory("../../etc/passwd", 100, 4));
    const std::unique_ptr<profile_manager> read_back = Restart();
    EXPECT_STREQ(read_back->get_player(0)->value.next_level->c_str(), kNext);
}
