// The menu logic, scripted button by button through a real gui: the groups each button reaches, the
// message boxes with their texts and values and what yes and no do, the profile screens with the name rule
// and the player cap, the settings screen with its volumes and check boxes, and the score tables. Settings
// are checked once more after a restart, by reading the players file back.
#include "game/shell/after_render.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "sound/sound_program.hpp"
#include "tests/game/shell/game_menu_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using GameMenu = GameMenuTest;

} // namespace

// Walks a table of buttons through one started menu. Each case first makes its own group current,
// clicks one button, then checks the group reached and which groups are visible. The last case,
// button 999 from group 0, shows that an id no group handles leaves the menu on group 0.
TEST_F(GameMenu, EachButtonReachesItsGroup)
{
    struct Case
    {
        int from;
        int id;
        int reached;
        std::vector<int> shown; // groups fading in afterwards, besides the one reached
        // Groups that must be invisible after the click. For example, {5, 526, 40, {}, {5, 0}}
        // means button 526 on group 5 reaches group 40 and hides both group 5 and group 0 under
        // it.
        std::vector<int> hidden;
    };
    const std::vector<Case> cases = {
        {0, 2, 5, {}, {}},         {0, 3, 3, {}, {}},         {0, 4, 49, {}, {}},        {0, 5, 8, {}, {}},
        {1, 7, 2, {}, {}},         {2, 10, 1, {}, {2}},       {2, 11, 3, {}, {2}},       {2, 12, 5, {}, {2}},
        {3, 17, 4, {}, {3}},       {4, 4002, 51, {}, {4}},    {4, 4003, 3, {}, {4}},     {51, 51002, 52, {}, {51}},
        {52, 52002, 53, {}, {52}}, {53, 53002, 54, {}, {53}}, {54, 54002, 55, {}, {54}}, {51, 51003, 4, {}, {51}},
        {52, 52003, 51, {}, {52}}, {53, 53003, 52, {}, {53}}, {54, 54003, 53, {}, {54}}, {55, 55003, 54, {}, {55}},
        {8, 51, 0, {}, {8}},       {5, 526, 40, {}, {5, 0}},  {40, 40001, 5, {0}, {40}}, {6, 6002, 1, {}, {6}},
        {7, 7003, 20, {}, {7, 1}}, {11, 11008, 12, {}, {}},   {13, 13010, 14, {}, {}},   {47, 47010, 48, {}, {}},
        {58, 58010, 59, {}, {}},   {22, 22010, 23, {}, {}},   {41, 41010, 42, {}, {}},   {43, 43010, 44, {}, {}},
        {45, 45010, 46, {}, {}},   {16, 16870, 49, {}, {}},   {21, 21001, 0, {}, {21}},  {49, 49003, 50, {}, {49}},
        {60, 60001, 0, {}, {60}},  {0, 999, 0, {}, {}},
    };
    // One Start serves the whole table, so a case may only rely on what Enter and its own click
    // set up.
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE("button " + std::to_string(c.id) + " from group " + std::to_string(c.from));
        Enter(c.from);
        Click(c.id);
        EXPECT_EQ(Current(), c.reached);
        if (c.reached != 1) // play is entered under the menus, not shown again
        {
            EXPECT_TRUE(Shown(c.reached));
        }
        for (int group : c.shown)
            EXPECT_TRUE(Shown(group)) << group;
        for (int group : c.hidden)
            EXPECT_FALSE(Shown(group)) << group;
    }
}

// Each case opens a screen from its opener, clicks the path inside it, closes it, and expects the
// opener back. For example, help from the main menu: 3 opens group 3, 17 moves to 4, 4002 to 51,
// 51002 to 52, and 52001 returns to 0.
TEST_F(GameMenu, ScreensGoBackToTheirOpener)
{
    Start();
    struct Case
    {
        const char* name;
        int opener;
        int open;
        std::vector<int> path; // buttons clicked inside before closing
        int close;
        // Groups that must be visible after closing. Opened from the in-game menu, group 1 stays
        // visible under it as well.
        std::vector<int> shown;
    };
    const std::vector<Case> cases = {
        {"help from the main menu", 0, 3, {17, 4002, 51002}, 52001, {0}},
        {"help from the in-game menu: the level shows through", 2, 11, {17}, 4001, {2, 1}},
        {"settings from the main menu, cancelled", 0, 2, {}, 511, {0}},
        {"settings from the in-game menu, confirmed", 2, 12, {}, 524, {2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enter(c.opener);
        Click(c.open);
        for (int id : c.path)
            Click(id);
        Click(c.close);
        EXPECT_EQ(Current(), c.opener);
        for (int group : c.shown)
            EXPECT_TRUE(Shown(group)) << group;
        // Every help page and the settings group 5 must be hidden after closing, whichever path
        // the case took.
        for (int group : {3, 4, 51, 52, 53, 54, 55, 5})
            EXPECT_FALSE(Shown(group)) << group;
    }
}

// The click gate lies between the fade values 0.7 and 0.75: at 0.7 the click is dropped together
// with its sound 10, and at 0.75 it counts once.
TEST_F(GameMenu, ClicksWaitForTheGroupToFadeInAndPlayTheButtonsSounds)
{
    Start();
    Enter(0);
    Gui().set_group_fade(0, 0.7f);
    // Calls the game's handler directly, so the fade of group 0 set just above is what the click
    // meets.
    mGame->OnButtonClicked(3);
    EXPECT_EQ(Current(), 0) << "a group still fading in takes no clicks";
    EXPECT_EQ(mServices.Count("sound 10"), 0) << "not even the click sound";
    Gui().set_group_fade(0, 0.75f);
    mGame->OnButtonClicked(3);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(mServices.Count("sound 10"), 1);

    mGame->OnButtonHoverEnter(17);
    EXPECT_EQ(mServices.Count("sound 11"), 1) << "hovering plays the second sample";
    // An id that no widget has (424242) plays no hover sound, so the count stays at one.
    mGame->OnButtonHoverEnter(424242);
    EXPECT_EQ(mServices.Count("sound 11"), 1);

    Enter(0);
    // Only the calls made by the next click are collected. rfind at position 0 is a starts-with
    // test on "sound ".
    mServices.calls.clear();
    Click(4);
    std::vector<std::string> sounds;
    for (const std::string& call : mServices.calls)
        if (call.rfind("sound ", 0) == 0)
            sounds.push_back(call);
    // The order counts: the click sound 10 comes before the map's sound 175.
    EXPECT_EQ(sounds, (std::vector<std::string>{"sound 10", "sound 175"})) << "the map opens with its sound";
}

// Widget 526 is enabled when settings open from the main menu (group 0, button 2) and disabled
// when they open from the in-game menu (group 2, button 12). Button 511 cancels back to group 0
// between the two.
TEST_F(GameMenu, SettingsButtonOfTheSettingsScreenFollowsTheOpener)
{
    Start();
    Enter(0);
    Click(2);
    EXPECT_FALSE(Gui().get_widget(526)->disabled);
    EXPECT_TRUE(Gui().get_widget(526)->visible);
    Click(511);
    Enter(2);
    Click(12);
    EXPECT_TRUE(Gui().get_widget(526)->disabled) << "the second settings page is only for the main menu";
}

// Each button opens the two-button box (group 34) or the one-button box (group 31). The box's
// value is the id of the button that opened it, which the yes handling below acts on.
// hides_current says whether the opener disappears under the box.
TEST_F(GameMenu, MessageBoxesShowTheirTextAndValue)
{
    struct Case
    {
        int from;
        int id;
        const char* text;
        bool one_button;
        bool hides_current;
        int value;
    };
    const std::vector<Case> cases = {
        {0, 1, "ID_TXT_ARE_YOU_SURE_EXIT", false, false, 1},
        {2, 14, "ID_TXT_ARE_YOU_SURE_EXIT", false, false, 14},
        {2, 13, "ID_TXT_ARE_YOU_SURE_EXIT_MENU", false, true, 13},
        {6, 6003, "ID_TXT_ARE_YOU_SURE_EXIT_MENU", false, false, 6003},
        {8, 54, "ID_CONFIRM_PROFILE_DELETE", false, true, 54},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE("button " + std::to_string(c.id));
        Enter(c.from);
        Click(c.id);
        // No case here sets one_button, so each one expects group 34.
        EXPECT_EQ(Current(), c.one_button ? 31 : 34);
        EXPECT_EQ(MessageText(c.one_button), std::string("text of ") + c.text);
        EXPECT_EQ(Gui().get_message_value(), c.value);
        EXPECT_EQ(Shown(c.from), !c.hides_current);
        // Button 34013 answers no. The opener comes back and no shutdown is requested.
        Click(34013);
        EXPECT_EQ(Current(), c.from) << "no closes the box and changes nothing";
        EXPECT_TRUE(Shown(c.from));
        EXPECT_EQ(mMenuApp->shutdown_requests, 0);
    }
    // No box was answered yes, not even the profile deletion opened by 54, so both players of the
    // default file remain.
    EXPECT_EQ(Players().get_player_count(), 2);
}

// Yes (34011) acts on the box's value. Values 1 and 14 each request a shutdown, so the running
// count reads 1 and then 2. Values 13 and 6003 return to the main menu and hide play.
TEST_F(GameMenu, YesAnswersActByTheMessageValue)
{
    Start();
    for (int id : {1, 14})
    {
        Enter(id == 1 ? 0 : 2);
        Click(id);
        Click(34011);
        EXPECT_EQ(mMenuApp->shutdown_requests, id == 1 ? 1 : 2) << "the program ends";
    }

    Enter(2);
    // Play's group 1 is shown by hand so that the return to the main menu can be seen hiding it.
    Gui().show_group(1, true);
    Click(13);
    Click(34011);
    EXPECT_EQ(Current(), 0) << "from the in-game menu to the main menu";
    EXPECT_FALSE(Shown(1));
    EXPECT_FALSE(Shown(2));
    EXPECT_TRUE(Shown(0));

    Enter(6);
    Gui().show_group(1, true);
    Click(6003);
    Click(34011);
    EXPECT_EQ(Current(), 0) << "from the restart offer to the main menu";
    EXPECT_FALSE(Shown(1));
    EXPECT_FALSE(Shown(6));
}

// With the third Start argument the app reports full screen as forced, as asserted next. Unticking
// full screen then raises the one-button box instead of storing anything.
TEST_F(GameMenu, OneButtonBoxClosesWithOk)
{
    Start(two_players, "cheats=\"0\"", 1024);
    ASSERT_TRUE(mApp->IsFullScreenForced()) << "the window is as large as the screen";
    Enter(0);
    Click(2);
    // A pending music change is made first, so the refused box can be seen storing none of the
    // screen's values.
    mGame->OnSliderMoved(26, 0.25);
    auto* full_screen = Widget<Kest::Checkbox>(24);
    full_screen->SetChecked(false, true);
    EXPECT_EQ(Current(), 31);
    EXPECT_EQ(MessageText(true), "text of ID_TXT_FULLSCREEN_UNAVAIL");
    EXPECT_TRUE(Shown(5)) << "the settings stay shown under the box";
    EXPECT_TRUE(full_screen->IsChecked()) << "the box is ticked again";
    EXPECT_FLOAT_EQ(Player(0).mus_volume, 0.5f) << "nothing was stored";
    // Button 72011 closes the one-button box and returns to the settings group 5.
    Click(72011);
    EXPECT_EQ(Current(), 5);
}

// Button 55 adds the player at once, before any name is given: the count is already 3, the box
// reads "New Player", and the next level is level_000. Button 61 commits the name, button 56
// chooses the player, and the welcome label 65535 names them.
TEST_F(GameMenu, NewProfileIsNamedAndChosen)
{
    Start();
    Enter(0);
    Click(5);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"Ann", "Bo"}));
    Click(55);
    EXPECT_EQ(Current(), 9);
    EXPECT_EQ(Players().get_player_count(), 3);
    EXPECT_EQ(Widget<Kest::EditWidget>(63)->text, "New Player");
    EXPECT_EQ(Focus(), Gui().get_widget(63));
    EXPECT_EQ(Player(2).next_level->c_str(), std::string("content/level/level_000.xml"));

    Widget<Kest::EditWidget>(63)->SetText("Cy 3", true);
    Click(61);
    EXPECT_EQ(Current(), 8);
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"Ann", "Bo", "Cy 3"}));
    // The new line, index 2, is selected, and the keyboard goes back to the game screen.
    EXPECT_EQ(Widget<Kest::ListWidget>(52)->selection, 2);
    EXPECT_EQ(Focus(), mGame.get());

    Click(56);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Players().get_current_index(), 2);
    EXPECT_EQ(LabelText(65535), "Welcome, Cy 3");

    // Restart gives the players as read back from the saved file, so the count, the current index
    // and the name must all have been written.
    const auto saved = Restart();
    ASSERT_EQ(saved->get_player_count(), 3);
    EXPECT_EQ(saved->get_current_index(), 2);
    EXPECT_STREQ(saved->get_player(2)->value.name->c_str(), "Cy 3");
}

// The player that 55 added provisionally is removed again, both by the cancel button 62 and by
// Escape in the edit box. The count returns to 2 and the list to its two names.
TEST_F(GameMenu, LeavingTheNameEntryOfANewProfileDropsIt)
{
    Start();
    struct Case
    {
        const char* name;
        bool escape; // Escape in the edit box, else the cancel button
    };
    for (const Case c : {Case{"cancel", false}, Case{"escape", true}})
    {
        SCOPED_TRACE(c.name);
        Enter(0);
        Click(5);
        Widget<Kest::ListWidget>(52)->SetSelection(1);
        Click(55);
        ASSERT_EQ(Players().get_player_count(), 3);
        if (c.escape)
            PressKey(Platform::VK_ESCAPE);
        else
            Click(62);
        EXPECT_EQ(Current(), 8);
        EXPECT_EQ(Players().get_player_count(), 2);
        EXPECT_EQ(ListLines(), (std::vector<std::string>{"Ann", "Bo"}));
        EXPECT_EQ(Focus(), mGame.get());
    }
    // After the cancelled entries, edit box 63 still accepts an ordinary letter.
    EXPECT_TRUE(mGame->AllowEditKey(63, 'a'));
}

// The Escape that cancels a name entry is the edit box's key press alone: the player's next Escape acts on
// whatever screen comes next, in play too.
TEST_F(GameMenu, EscapeAfterANameEntryWasCancelledActsAtOnce)
{
    struct Case
    {
        const char* name;
        int entry_button; // 55 new player, 53 rename, 0 the first-run entry
        int next_group;   // where the next Escape is pressed
        int reached;
    };
    // For example, "rename, then play": renaming Bo is cancelled with Escape back to group 8, and
    // the next Escape, pressed in play (group 1), reaches the in-game menu (group 2).
    const Case cases[] = {
        {"new player, then the profile list", 55, 8, 0}, {"rename, then play", 53, 1, 2},
        {"new player, then the in-game menu", 55, 2, 1}, {"first-run entry, then the profile list", 0, 8, 0},
        {"first-run entry, then play", 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first-run cases start from a file with no players. Their name entry is opened by the
        // menu itself, not by a button.
        Start(c.entry_button == 0 ? "<?xml version=\"1.0\"?>\n<root user_qty=\"0\"/>\n" : two_players);
        const int players = Players().get_player_count();
        if (c.entry_button == 0)
        {
            Enter(0);
            // One update of the main menu with an empty player list opens the first-run entry with
            // one provisional player.
            mGame->UpdateF(1.0f);
            ASSERT_EQ(Players().get_player_count(), 1);
        }
        else
        {
            Enter(8);
            Widget<Kest::ListWidget>(52)->SetSelection(1);
            Click(c.entry_button);
        }
        ASSERT_EQ(Current(), 9);
        ASSERT_EQ(Focus(), Gui().get_widget(63));
        PressKey(Platform::VK_ESCAPE);
        // A cancelled first-run entry returns to group 0, the others to group 8. The count is back
        // to the value read before the entry, which is zero for the first-run file, so the
        // provisional player is dropped there too.
        EXPECT_EQ(Current(), c.entry_button == 0 ? 0 : 8);
        EXPECT_EQ(Players().get_player_count(), players);
        ASSERT_EQ(Focus(), mGame.get());

        Enter(c.next_group);
        PressKey(Platform::VK_ESCAPE);
        EXPECT_EQ(Current(), c.reached) << "the first Escape after the cancelled entry";
        // Stop ends this run, so the next case starts over with its own players file.
        Stop();
    }
}

// Enter in the name box on a name that is refused shows why and keeps the entry open; the character the
// same Return sends to the game screen, which has the keyboard once the box reported the name, does not
// close the message: the next Return does.
TEST_F(GameMenu, EnterOnARefusedNameShowsTheMessageUntilTheNextReturn)
{
    struct Case
    {
        const char* name;
        int entry_button; // 55 new player, 53 rename of Bo
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"rename to another's name", 53, "A nn", "ID_TXT_NAME_UNIQUE"},
        {"rename to spaces only", 53, "   ", "ID_ONLY_SPACES"},
        {"rename with a symbol", 53, "B-o", "ID_TXT_DEPR_NAME_SYMBOLS"},
        {"new player with another's name", 55, "Bo", "ID_TXT_NAME_UNIQUE"},
        {"new player with spaces only", 55, "  ", "ID_ONLY_SPACES"},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enter(8);
        Widget<Kest::ListWidget>(52)->SetSelection(1);
        Click(c.entry_button);
        const int players = Players().get_player_count();
        // For a rename the last player is Bo; for a new player it is the provisional line just
        // added. Either name must survive the refusal.
        const std::string kept = Player(players - 1).name->c_str();
        ASSERT_EQ(Focus(), Gui().get_widget(63));
        Widget<Kest::EditWidget>(63)->SetText(c.typed, true);

        // The first Return raises the refusal in the one-button group 31 and leaves it up.
        PressKey(Platform::VK_RETURN);
        EXPECT_EQ(Current(), 31) << "the message stays up after the Return that raised it";
        EXPECT_EQ(MessageText(true), std::string("text of ") + c.refusal);
        EXPECT_STREQ(Player(players - 1).name->c_str(), kept.c_str()) << "the refused name is not stored";
        EXPECT_STREQ(Player(0).name->c_str(), "Ann");

        // Only the next Return closes the message, back to the name entry. Any provisional player
        // is still there until the cancel button 62 below drops it.
        PressKey(Platform::VK_RETURN);
        EXPECT_EQ(Current(), 9) << "the next Return closes the message, back to the name entry";
        EXPECT_EQ(Players().get_player_count(), players);
        Click(62);
        ASSERT_EQ(Current(), 8);
    }

    // An accepted name through the same keys: the character that follows changes nothing on the list.
    Click(53);
    Widget<Kest::EditWidget>(63)->SetText("Cy", true);
    PressKey(Platform::VK_RETURN);
    EXPECT_EQ(Current(), 8);
    EXPECT_STREQ(Player(1).name->c_str(), "Cy");
    EXPECT_EQ(Focus(), mGame.get());
}

// The rename box is filled with the current name "Bo". Cancel 62 leaves the stored name alone, and
// OK 61 stores it and updates the list line.
TEST_F(GameMenu, RenamingKeepsThePlayerAndCancelKeepsTheName)
{
    Start();
    Enter(0);
    Click(5);
    Widget<Kest::ListWidget>(52)->SetSelection(1);
    Click(53);
    EXPECT_EQ(Current(), 9);
    EXPECT_EQ(Widget<Kest::EditWidget>(63)->text, "Bo");
    Widget<Kest::EditWidget>(63)->SetText("Bob", true);
    Click(62);
    EXPECT_EQ(Current(), 8);
    EXPECT_STREQ(Player(1).name->c_str(), "Bo") << "cancel keeps the name";
    EXPECT_EQ(Players().get_player_count(), 2) << "renaming adds nobody, cancelling removes nobody";

    Click(53);
    Widget<Kest::EditWidget>(63)->SetText("Bob", true);
    Click(61);
    EXPECT_STREQ(Player(1).name->c_str(), "Bob");
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"Ann", "Bob"}));
}

// Every name is tried with each of the three triggers, always as a rename of Bo. The case list
// shows that blanks are removed before the uniqueness check, and that a player may keep their own
// name.
TEST_F(GameMenu, NameRule)
{
    struct Case
    {
        const char* name;
        const char* refusal; // null: accepted
    };
    const std::vector<Case> cases = {
        {"Zed 42", nullptr},
        {"a-b", "ID_TXT_DEPR_NAME_SYMBOLS"},
        {"Zo\xC3\xAB", "ID_TXT_DEPR_NAME_SYMBOLS"},
        {"   ", "ID_ONLY_SPACES"},
        {"", "ID_ONLY_SPACES"},
        {"A nn", "ID_TXT_NAME_UNIQUE"}, // Ann once the blanks are out
        {"Bo", nullptr},                // the player's own name
    };
    // The three ways to commit a name: the OK button, Enter in the edit box, Enter on the game screen.
    enum class Trigger
    {
        button,
        edit_enter,
        typed_enter
    };
    Start();
    for (Trigger trigger : {Trigger::button, Trigger::edit_enter, Trigger::typed_enter})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " by trigger " + std::to_string(static_cast<int>(trigger)));
            Enter(8);
            Widget<Kest::ListWidget>(52)->SetSelection(1);
            Click(53);
            Widget<Kest::EditWidget>(63)->SetText(c.name, true);
            if (trigger == Trigger::button)
                Click(61);
            else if (trigger == Trigger::edit_enter)
                mGame->OnEditEntered(63, c.name);
            else
                Type("\r");
            if (c.refusal == nullptr)
            {
                EXPECT_EQ(Current(), 8);
                EXPECT_STREQ(Player(1).name->c_str(), c.name);
            }
            else
            {
                EXPECT_EQ(Current(), 31);
                EXPECT_EQ(MessageText(true), std::string("text of ") + c.refusal);
                EXPECT_FALSE(Shown(9)) << "the name entry hides under the message";
                Click(72011);
                EXPECT_EQ(Current(), 9) << "back to the name entry";
                // Only a not-unique refusal committed through the edit handler puts the stored
                // name back in the box. Every other refusal leaves the typed text in place.
                const bool restored = trigger == Trigger::edit_enter && std::string(c.refusal) == "ID_TXT_NAME_UNIQUE";
                EXPECT_EQ(Widget<Kest::EditWidget>(63)->text, restored ? Player(1).name->c_str() : c.name);
                Click(62);
            }
            // Back to Bo for the next case.
            Player(1).name->clear();
            Player(1).name->append("Bo");
        }
}

// The file holds ten players, P0 to P9. Button 55 then shows the cap message and adds nobody, so
// ten is the largest count the menu reaches.
TEST_F(GameMenu, TenPlayersAreTheMenusCap)
{
    std::string players = "<?xml version=\"1.0\"?>\n<root user_qty=\"10\" last_user=\"0\">";
    for (int i = 0; i < 10; ++i)
        players += "<user_" + std::to_string(i) + " name=\"P" + std::to_string(i) + "\"/>";
    players += "</root>\n";
    Start(players.c_str());
    Enter(8);
    Click(55);
    EXPECT_EQ(Current(), 31);
    EXPECT_EQ(MessageText(true), "text of ID_MAX_PLAYERS_REACHED");
    EXPECT_EQ(Players().get_player_count(), 10) << "nobody was added";
    Click(72011);
    EXPECT_EQ(Current(), 8);
}

TEST_F(GameMenu, DeletingAProfileSelectsTheLineAbove)
{
    std::string players = "<?xml version=\"1.0\"?>\n<root user_qty=\"3\" last_user=\"2\">"
                          "<user_0 name=\"A\"/><user_1 name=\"B\"/><user_2 name=\"C\"/></root>\n";
    Start(players.c_str());
    struct Case
    {
        int line;
        std::vector<std::string> left;
        int selected;
    };
    for (const Case& c : {Case{2, {"A", "B"}, 1}, Case{0, {"B"}, 0}})
    {
        SCOPED_TRACE(c.line);
        Enter(0);
        Click(5);
        Widget<Kest::ListWidget>(52)->SetSelection(c.line);
        Click(54);
        Click(34011);
        EXPECT_EQ(Current(), 8);
        EXPECT_EQ(ListLines(), c.left);
        EXPECT_EQ(Widget<Kest::ListWidget>(52)->selection, c.selected);
        EXPECT_EQ(Players().get_current_index(), c.selected);
        EXPECT_EQ(LabelText(65535), "Welcome, " + c.left[static_cast<std::size_t>(c.selected)]);
    }
}

// The third argument of OnListItemClicked is the click count. One click only selects, two choose
// the player and return to group 0, and clicks on list 99 change nothing.
TEST_F(GameMenu, ListClicksSelectAndDoubleClicksChoose)
{
    Start();
    Enter(0);
    Click(5);
    mGame->OnListItemClicked(52, 1, 1);
    EXPECT_EQ(Widget<Kest::ListWidget>(52)->selection, 1);
    EXPECT_EQ(Players().get_current_index(), 0) << "one click only selects the line";
    EXPECT_EQ(Current(), 8);
    mGame->OnListItemClicked(52, 1, 2);
    EXPECT_EQ(Players().get_current_index(), 1);
    EXPECT_EQ(Current(), 0);
    mGame->OnListItemClicked(99, 0, 2);
    EXPECT_EQ(Players().get_current_index(), 1) << "other lists are not the profile list";
}

// The cases share one player and run in order, so each first resets music to 0.5 and difficulty to
// 1.0. Apply (525) stays on group 5, while OK and cancel return to 0.
TEST_F(GameMenu, SettingsAreKeptByOkAndApplyAndDroppedByCancel)
{
    Start();
    struct Case
    {
        const char* name;
        int close; // 524 OK, 525 apply, 511 cancel
        bool kept;
    };
    for (const Case& c : {Case{"cancel", 511, false}, Case{"apply", 525, true}, Case{"ok", 524, true}})
    {
        SCOPED_TRACE(c.name);
        Player(0).mus_volume = 0.5f;
        Player(0).difficulty = 1.0f;
        Enter(0);
        Click(2);
        EXPECT_DOUBLE_EQ(Widget<Kest::Slider>(26)->value, 0.5) << "the sliders show the player's settings";
        // The difficulty slider shows (2.0 - d) / 1.9. For d = 1.0 that is 1 / 1.9, written here
        // as 1 - 0.9 / 1.9, about 0.526.
        EXPECT_NEAR(Widget<Kest::Slider>(5091)->value, 1.0 - 0.9 / 1.9, 1e-6);
        mGame->OnSliderMoved(26, 0.25);
        mGame->OnSliderMoved(5091, 0.0);
        EXPECT_FLOAT_EQ(Player(0).mus_volume, 0.5f) << "moving a slider stores nothing yet";
        Click(c.close);
        EXPECT_EQ(Current(), c.close == 525 ? 5 : 0);
        EXPECT_FLOAT_EQ(Player(0).mus_volume, c.kept ? 0.25f : 0.5f);
        EXPECT_FLOAT_EQ(Player(0).difficulty, c.kept ? 2.0f : 1.0f) << "slider 0 is the hardest";
        // After apply, cancel closes the screen. The values applied are already stored, so this
        // does not undo them.
        if (c.close == 525)
            Click(511);
    }
    // The OK case ran last, so the saved file holds music 0.25 and difficulty 2.0.
    const auto saved = Restart();
    EXPECT_FLOAT_EQ(saved->get_player(0)->value.mus_volume, 0.25f);
    EXPECT_FLOAT_EQ(saved->get_player(0)->value.difficulty, 2.0f);
}

// Each box stores its setting the moment it changes and plays sound 13. Box 5026 is inverted:
// unticking it sets sound_muted, because ticked means sound on.
TEST_F(GameMenu, CheckBoxesStoreTheirSettingAtOnce)
{
    Start();
    Enter(0);
    Click(2);
    struct Case
    {
        int id;
        bool checked;
        // A pointer to the profile's bool member, read through .* for each case.
        bool player_profile::*setting;
        bool expected;
    };
    const std::vector<Case> cases = {
        {80003, true, &player_profile::simple_cur, true}, // the simple cursor box stores its setting
        {80003, false, &player_profile::simple_cur, false},     {73002, false, &player_profile::custom_cur, false},
        {80001, true, &player_profile::disable_tutorial, true}, {5026, false, &player_profile::sound_muted, true},
        {5026, true, &player_profile::sound_muted, false},      {24, true, &player_profile::fullscreen, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        mServices.calls.clear();
        Widget<Kest::Checkbox>(c.id)->SetChecked(c.checked, true);
        EXPECT_EQ(Player(0).*c.setting, c.expected);
        EXPECT_EQ(mServices.Count("sound 13"), 1) << "every toggle ticks";
    }
    // cursor_sets counts the cursor updates the game asks for. Ticking 80003 once more adds
    // exactly one.
    const int cursor_sets = mServices.cursor_sets;
    Widget<Kest::Checkbox>(80003)->SetChecked(true, true);
    EXPECT_EQ(mServices.cursor_sets, cursor_sets + 1) << "the cursors follow at once";

    // The saved file has simple_cur true from the last tick above, the tutorial switched off, and
    // custom_cur false.
    const auto saved = Restart();
    EXPECT_TRUE(saved->get_player(0)->value.simple_cur);
    EXPECT_TRUE(saved->get_player(0)->value.disable_tutorial);
    EXPECT_FALSE(saved->get_player(0)->value.custom_cur);
}

// Opening settings copies the profile into the widgets. simple_cur ticks 80003, a muted player
// leaves 5026 unticked, and the effects slider 25 shows 0.5.
TEST_F(GameMenu, OpeningSettingsShowsThePlayerWithoutStoringAnything)
{
    Start();
    Player(0).simple_cur = true;
    Player(0).sound_muted = true;
    Enter(0);
    Click(2);
    EXPECT_TRUE(Widget<Kest::Checkbox>(80003)->IsChecked());
    EXPECT_FALSE(Widget<Kest::Checkbox>(5026)->IsChecked()) << "ticked means sound on";
    EXPECT_TRUE(Widget<Kest::Checkbox>(73002)->IsChecked());
    EXPECT_DOUBLE_EQ(Widget<Kest::Slider>(25)->value, 0.5);

    // Refreshing the widgets again shows the options kept so far and stores none of them, although every
    // box reports its new state.
    Player(0).simple_cur = false;
    Player(0).mus_volume = 0.9f;
    mServices.calls.clear();
    // Box 80003 stays ticked although simple_cur was just cleared, and nothing is written back.
    // Five sounds come from the five boxes in the table above.
    mGame->RefreshOptionWidgets();
    EXPECT_TRUE(Widget<Kest::Checkbox>(80003)->IsChecked());
    EXPECT_FALSE(Player(0).simple_cur);
    EXPECT_FLOAT_EQ(Player(0).mus_volume, 0.9f);
    EXPECT_EQ(mServices.Count("sound 13"), 5) << "each box ticks";
}

// The effects slider plays sound 13 when the tick count is a multiple of ten, or when the step
// from the previous move exceeds 0.15. The step is measured from the previous move, sampled or
// not: 0.85 to 0.999 is 0.149, so no sample.
TEST_F(GameMenu, EffectsSliderSamplesOnEveryTenthTickOrALargeStep)
{
    Start();
    Enter(0);
    Click(2);
    struct Case
    {
        std::uint32_t ticks;
        double value;
        bool sample;
    };
    const std::vector<Case> cases = {
        {11, 0.55, false},                     // from 0.5: a small step between samples
        {20, 0.56, true},                      // a tick count ending in 0
        {21, 0.75, true},                      // a step larger than 0.15
        {22, 0.85, false}, {23, 0.999, false}, // 0.149: not larger
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        mServices.calls.clear();
        // Sets the tick count that the game reads for this move.
        mServices.ticks = c.ticks;
        mGame->OnSliderMoved(25, c.value);
        EXPECT_EQ(mServices.Count("sound 13"), c.sample ? 1 : 0);
    }
}

TEST_F(GameMenu, DifficultyMapsBothWays)
{
    Start();
    struct Case
    {
        double slider;
        float difficulty;
    };
    for (const Case& c : {Case{0.0, 2.0f}, Case{1.0, 0.1f}, Case{0.5, 1.05f}})
    {
        SCOPED_TRACE(c.slider);
        Enter(0);
        Click(2);
        mGame->OnSliderMoved(5091, c.slider);
        Click(524);
        EXPECT_NEAR(Player(0).difficulty, c.difficulty, 1e-6);
        Click(2);
        EXPECT_NEAR(Widget<Kest::Slider>(5091)->value, c.slider, 1e-6) << "and shown back";
        Click(511);
    }

    // The difficulty screen a chain level opens, and its OK.
    Player(0).difficulty = 0.1f;
    Enter(7);
    mGame->ShowDifficultyScreen();
    EXPECT_EQ(Current(), 56);
    EXPECT_NEAR(Widget<Kest::Slider>(56008)->value, 1.0, 1e-6);
    mGame->OnSliderMoved(56008, 0.0);
    Click(56001);
    EXPECT_FLOAT_EQ(Player(0).difficulty, 2.0f);
    EXPECT_EQ(Current(), 7) << "back to the group that opened it";
}

TEST_F(GameMenu, ScoreTablesShowTheLocalLinesAndTheRemoteDefaults)
{
    Start("<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\"/>"
          "<local_scores name_0=\"Ann\" score_0=\"1500\" name_2=\"Bo\" score_2=\"70\"/></root>\n");
    Enter(16);
    mGame->FillScoreTables();
    EXPECT_EQ(LabelText(16050), "Ann");
    EXPECT_EQ(LabelText(16150), "1500");
    EXPECT_EQ(LabelText(16060), "") << "a line without a name is left as it is";
    EXPECT_EQ(LabelText(16070), "Bo");
    EXPECT_EQ(LabelText(16170), "70");
    EXPECT_EQ(Widget<Kest::LabelWidget>(16050)->GetColorAt(0).mAlpha, 255);
    EXPECT_EQ(LabelText(17050), "Remote Zorby") << "the remote table shows its defaults";
    EXPECT_EQ(LabelText(17150), "100000");
    EXPECT_EQ(LabelText(17050 + 90), "Remote Zorby");
    EXPECT_EQ(LabelText(17150 + 90), "10000");

    // Button 16030 clears only the local table, to "--empty--" with a score of 0. The remote
    // labels are unchanged, and the cleared table is also saved.
    Click(16030);
    EXPECT_EQ(LabelText(16050), "--empty--") << "the local table is cleared";
    EXPECT_EQ(LabelText(16150), "0");
    EXPECT_EQ(LabelText(16060), "--empty--");
    EXPECT_EQ(LabelText(17050), "Remote Zorby");

    const auto saved = Restart();
    EXPECT_STREQ(saved->get_local_score(0)->name->c_str(), "--empty--");
}

// The sound driver's own manager carries two constant-gain programs: the music slider 26 drives
// 203 and the effects slider 25 drives 202. Moving a slider sets the gain at once, a mute sets it
// to 0, and cancel sets the stored 0.5 again.
TEST_F(GameMenu, VolumeSlidersReachTheSoundProgramsAtOnce)
{
    InitSoundDriver("no_sound_config.xml");
    struct DriverScope
    {
        // Destroys the driver however the test leaves, including through a failed ASSERT.
        ~DriverScope() { DestroySoundDriver(); }
    } driver_scope;
    SoundQ::SoundManager* sounds = GetSoundManager();
    ASSERT_TRUE(sounds->CreateProgram(202, "SoundProgramGainConst"));
    ASSERT_TRUE(sounds->CreateProgram(203, "SoundProgramGainConst"));
    // A program's volume is read as its first parameter, as a float.
    const auto volume = [&](int program) { return sounds->GetProgram(program)->parameters_[0].AsFloat(); };
    Start();
    Enter(0);
    Click(2);
    mGame->OnSliderMoved(26, 0.3);
    mGame->OnSliderMoved(25, 0.2);
    EXPECT_FLOAT_EQ(volume(203), 0.3f);
    EXPECT_FLOAT_EQ(volume(202), 0.2f);
    Player(0).sound_muted = true;
    mGame->OnSliderMoved(26, 0.4);
    mGame->OnSliderMoved(25, 0.4);
    EXPECT_FLOAT_EQ(volume(203), 0.0f) << "a muted player hears nothing while moving the sliders";
    EXPECT_FLOAT_EQ(volume(202), 0.0f);
    Player(0).sound_muted = false;
    Click(511);
    EXPECT_FLOAT_EQ(volume(203), 0.5f) << "cancel brings the stored volumes back";
    EXPECT_FLOAT_EQ(volume(202), 0.5f);
}

// Each play button is clicked on a field of kind 3, and the calls the field receives are logged.
// Each of the four hint buttons gives "hint 0", 1005 and 1011 reach slots 0 and 6, and 6002 on the
// restart offer restarts and returns to play.
TEST_F(GameMenu, PlayButtonsDriveTheField)
{
    Start();
    LoadField(3);
    struct Case
    {
        int from;
        int id;
        std::vector<std::string> field;
        int reached;
    };
    const std::vector<Case> cases = {
        {1, 1003, {"hint 0"}, 1}, {1, 1004, {"hint 0"}, 1}, {1, 1012, {"hint 0"}, 1}, {1, 1013, {"hint 0"}, 1},
        {1, 1005, {"slot 0"}, 1}, {1, 1011, {"slot 6"}, 1}, {6, 6002, {"start"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Enter(c.from);
        mFieldLog.clear();
        Click(c.id);
        EXPECT_EQ(mFieldLog, c.field);
        EXPECT_EQ(Current(), c.reached);
    }
}

// The three Play presses show three outcomes. Ann loads a level, so play is reached with a field.
// Bo, not yet played, gets the story group 11 and no field. A next level with no file on disk
// leaves the main menu current.
TEST_F(GameMenu, PlayStartsTheStoryOnAFreshProfileAndTheNextLevelOtherwise)
{
    Start();
    // The level folder, a common file and level 3 are written before Play is pressed for the first
    // player.
    std::filesystem::create_directories("content/level");
    TestSupport::WriteFile("content/level/common.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
    TestSupport::WriteFile("content/level/level_003.xml", "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\"/>\n");
    Enter(0);
    Click(6);
    EXPECT_EQ(Current(), 1) << "Ann plays her next level";
    EXPECT_NE(mGame->GetField(), nullptr);
    EXPECT_FALSE(Shown(0));

    mGame->DestroyField();
    Players().select_player(1, true);
    Enter(0);
    Click(6);
    EXPECT_EQ(Current(), 11) << "Bo has not played yet: the opening story first";
    EXPECT_EQ(mGame->GetField(), nullptr);

    Player(1).next_level->clear();
    Player(1).next_level->append("content/level/level_009.xml");
    Enter(0);
    Click(6);
    EXPECT_EQ(Current(), 0) << "a level that cannot be loaded leaves the menu where it is";
}

// Leaving for the main menu deletes the field, from the in-game menu and from the restart offer
// alike. Hint widgets 1003 and 1004 are hidden after a kind-3 field and left visible after a
// kind-5 field.
TEST_F(GameMenu, LeavingALevelForTheMainMenuDeletesItsField)
{
    Start();
    struct Case
    {
        int kind;
        bool hints_stay;
    };
    for (const Case& c : {Case{3, false}, Case{5, true}})
    {
        SCOPED_TRACE(c.kind);
        LoadField(c.kind);
        for (int hint : {1003, 1004})
            Gui().set_widget_visible(hint, true);
        Enter(2);
        Click(13);
        Click(34011);
        EXPECT_EQ(mGame->GetField(), nullptr);
        EXPECT_EQ(mFieldLog, std::vector<std::string>{"deleted"});
        EXPECT_EQ(Gui().get_widget(1003)->visible, c.hints_stay);
        EXPECT_EQ(Gui().get_widget(1004)->visible, c.hints_stay);
    }
    LoadField(3);
    Enter(6);
    Click(6003);
    Click(34011);
    EXPECT_EQ(mGame->GetField(), nullptr) << "leaving the restart offer too";
    EXPECT_EQ(Current(), 0);
}

// LoadField's second argument gives the field's comics group. With 22, continuing shows group 22
// and drops the field. With -1, the old field is deleted, the next level starts, and group 19 is
// reached.
TEST_F(GameMenu, ContinueAfterVictoryShowsTheComicsOrLoadsTheNextLevel)
{
    Start();
    LoadField(3, 22);
    Enter(7);
    Click(7002);
    EXPECT_EQ(Current(), 22) << "the field's comics group";
    EXPECT_EQ(mGame->GetField(), nullptr);

    LoadField(3, -1);
    Enter(7);
    Click(7002);
    EXPECT_EQ(Current(), 19);
    EXPECT_EQ(mFieldLog, (std::vector<std::string>{"deleted", "start"})) << "Ann's next level replaced the field";
    EXPECT_NE(mGame->GetField(), nullptr);
}

// Three levels are written with start fractions 0, 0.25 and 0.5, for a player who has completed
// levels 0 and 1. Play (49002) stays disabled until a marker on the map is picked.
TEST_F(GameMenu, TheMapPlaysTheSelectedLevel)
{
    for (int i = 0; i < 3; ++i)
        WriteLevel(Kest::after_render::LevelFileName(i),
                   "m_class_type=\"3\" m_perc_start=\"" + std::to_string(0.25 * i) + "\"");
    Start("<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" "
          "completed_level_0=\"1\" completed_level_1=\"1\"/></root>\n",
          std::string("cheats=\"0\" hero_spline=\"") + kHeroSpline + "\"");
    // Runs a one-second update first, so Play's enabled state reflects the current pick before it
    // is read.
    const auto play_is_off = [&]
    {
        mGame->UpdateF(1.0f);
        return Gui().get_widget(49002)->disabled;
    };
    Enter(49);
    EXPECT_TRUE(play_is_off()) << "entering the map turned Play on, but nothing is picked";
    Click(49002);
    EXPECT_EQ(Current(), 49) << "nothing is selected yet";
    EXPECT_EQ(mGame->GetField(), nullptr);

    mGame->GetOverlay()->OnMapClick(312, 384, 0, 1); // the marker of level 1 on the straight test path
    ASSERT_STREQ(mGame->GetOverlay()->GetSelectedLevelFile(), "content/level/level_001.xml");
    EXPECT_FALSE(play_is_off()) << "a pick turns Play on";
    mGame->GetOverlay()->OnMapClick(700, 100, 0, 1); // away from every marker
    EXPECT_TRUE(play_is_off()) << "a click that drops the pick turns Play off again";
    mGame->GetOverlay()->OnMapClick(312, 384, 0, 1);
    Enter(0);
    Enter(49);
    EXPECT_FALSE(play_is_off()) << "the pick outlasts leaving the map";
    // Group 16 is shown by hand, so Play can be seen hiding it along with the map and the main
    // menu.
    Gui().show_group(16, true);
    Click(49002);
    EXPECT_EQ(Current(), 1);
    ASSERT_NE(mGame->GetField(), nullptr);
    EXPECT_EQ(mFieldLog, std::vector<std::string>{"start"});
    for (int group : {49, 0, 16})
        EXPECT_FALSE(Shown(group)) << group;
}
