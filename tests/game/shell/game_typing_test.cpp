// Characters typed on the game screen: the cheat word and what it switches on, the developer keys of
// developer mode with the hero path edit mode, and the menus' Enter and space shortcuts.
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/shell/game_menu_test_support.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

using GameTyping = GameMenuTest;

// Character 13 is the carriage return, the same character that Type("\r") sends.
constexpr int enter = 13;
// Shift is passed as a key code to OnKeyPressed and OnKeyReleased, never typed as a character.
constexpr int shift_key = 16;

} // namespace

TEST_F(GameTyping, CheatWordSwitchesTheCheatsOnOnce)
{
    Start();
    Enter(0);
    const std::string word = Kest::game::CheatWord();
    // Checking the word's form makes the case test below meaningful: with eleven lowercase
    // letters, changing letter 3 to upper case always alters the word.
    ASSERT_EQ(word.size(), 11u);
    for (char c : word)
        ASSERT_TRUE(c >= 'a' && c <= 'z');

    // A '#' after the fifth letter breaks the sequence. The remaining six letters alone must not
    // complete the word.
    Type(word.substr(0, 5) + "#" + word.substr(5));
    EXPECT_FALSE(mGame->AreCheatsActive()) << "a wrong character in between starts the word over";
    std::string upper = word;
    upper[3] = static_cast<char>(upper[3] - 'a' + 'A');
    Type(upper);
    EXPECT_FALSE(mGame->AreCheatsActive()) << "case matters";
    EXPECT_EQ(Current(), 0);

    Type(word);
    EXPECT_TRUE(mGame->AreCheatsActive());
    // Group 31 is the gui file's one-button message group.
    EXPECT_EQ(Current(), 31);
    EXPECT_EQ(MessageText(true), "text of ID_TXT_CHEATS");
    EXPECT_TRUE(Shown(0)) << "the menu stays shown under the message";
    EXPECT_TRUE(Logged("cheats activated!"));
    EXPECT_FALSE(Logged(word)) << "typed characters are never logged";

    Type(" ");
    EXPECT_EQ(Current(), 0) << "space closes the one-button message";
    Type(word);
    EXPECT_EQ(Current(), 0) << "the word a second time does nothing";
}

TEST_F(GameTyping, TypingOnADetachedGameScreenIsHarmless)
{
    // No gui yet: the menu shortcuts and the message of the cheat word have nothing to act on.
    Start(two_players, "cheats=\"1\"");
    // Stop ends the started session, and the game rebuilt here has no services and is never
    // attached. Every cheat, shortcut and developer character, and drawing the edit info without
    // Graphics, must therefore pass without a gui.
    Stop();
    mApp = std::make_unique<MenuTestApp>(Kest::display_facts{});
    mGame = std::make_unique<Kest::game>(mApp.get(), "content/game.xml", nullptr, &mFactory);
    for (char c : std::string(Kest::game::CheatWord()) + "\r hHbB0y+-[]mi68qwerasdfct")
        mGame->OnCharTyped(c);
    mGame->DrawHeroPathEditInfo(nullptr);
    EXPECT_EQ(mGame->GetGui(), nullptr);
}

TEST_F(GameTyping, MenuShortcuts)
{
    Start();
    struct Case
    {
        const char* name;
        int group;
        int character;
        int reached;
    };
    // Each case gives the group entered, the character typed and the group expected afterwards.
    const std::vector<Case> cases = {
        {"space elsewhere does nothing", 0, ' ', 0},
        {"Enter elsewhere does nothing", 8, enter, 8},
        {"letters in a menu do nothing", 2, 'x', 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Enter(c.group);
        mGame->OnCharTyped(c.character);
        EXPECT_EQ(Current(), c.reached);
    }

    // Enter on the settings screen is its OK.
    Enter(0);
    Click(2);
    // The slider is moved before Enter, so the stored music volume of 0.125 proves that Enter
    // confirmed the change.
    mGame->OnSliderMoved(26, 0.125);
    Type("\r");
    EXPECT_EQ(Current(), 0);
    EXPECT_FLOAT_EQ(Player(0).mus_volume, 0.125f);

    // Enter and space close the one-button message.
    for (int character : {enter, static_cast<int>(' ')})
    {
        // The name "a-b" is refused, which opens the message in group 31. The loop checks that
        // each closing character then leads to group 9.
        Enter(8);
        Click(55);
        Widget<Kest::EditWidget>(63)->SetText("a-b", true);
        Type("\r");
        ASSERT_EQ(Current(), 31) << "the refused name's message, not closed by the same Enter";
        Type(std::string(1, static_cast<char>(character)));
        EXPECT_EQ(Current(), 9);
        Click(62);
    }
}

TEST_F(GameTyping, DeveloperKeysNeedDeveloperMode)
{
    // Developer mode comes from the cheats attribute of game.xml. With it set to 0, even the typed
    // cheat word followed by the click on 72011 leaves the hero path keys inactive.
    Start(two_players, "cheats=\"0\"");
    ASSERT_EQ(mEditor, nullptr) << "no editor outside developer mode";
    Enter(7);
    Type("y+");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0f) << "no hero path editing";
    Type(Kest::game::CheatWord());
    Click(72011);
    Type("y+");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0f) << "the typed word switches on no developer key";
}

TEST_F(GameTyping, HeroPathEditMode)
{
    Start(two_players, "cheats=\"1\"");
    ASSERT_NE(mEditor, nullptr);
    EXPECT_TRUE(mGame->AreCheatsActive()) << "developer mode has the cheats on from the start";
    Enter(0);
    Type("y+");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0f) << "the edit mode opens on the victory screen only";

    Enter(7);
    Type("y");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkPosition(), 1.0f) << "the marker stands at the edited position";
    // Each '+' moves the start by 0.0005, so two give 0.001.
    Type("++");
    EXPECT_NEAR(mGame->GetHeroWalkStart(), 0.001, 1e-7);
    mGame->OnKeyPressed(shift_key);
    // With Shift held, one '+' adds 0.00005: 0.001 + 0.00005 = 0.00105.
    Type("+");
    EXPECT_NEAR(mGame->GetHeroWalkStart(), 0.00105, 1e-7) << "Shift gives the fine step";
    mGame->OnKeyReleased(shift_key);
    // Four steps of 0.0005 would go below zero from 0.00105, so the value stops at 0.
    Type("----");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0f) << "held at 0";
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkEnd(), 0.0f);
    // 2001 steps of 0.0005 would reach 1.0005, so the value stops at 1.
    for (int i = 0; i < 2001; ++i)
        mGame->OnCharTyped('+');
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 1.0f) << "held at 1";

    // The asserts trace three levels, starting at 0, 0.25 and 0.5.
    Type("]");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.25f) << "level 1's start";
    Type("[[");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.5f) << "below level 0 the last level follows";
    Type("]");
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0f) << "after the last level the first";
    // One '+' from level 0's start gives 0.0005. The expected calls show that m stores the current
    // value and moves on without reloading it, so levels 0, 1 and 2 each get 0.0005, and level 2
    // gets it twice.
    Type("+m");
    Type("m");
    Type("m");
    Type("mi");
    EXPECT_EQ(mEditor->calls, (std::vector<std::string>{
                                  "set 0 " + std::to_string(0.0005f), "set 1 " + std::to_string(0.0005f),
                                  "set 2 " + std::to_string(0.0005f), "set 2 " + std::to_string(0.0005f), "save"}))
        << "m stores and moves on, staying at the last level; i saves";

    Type("y");
    Type("+");
    // After y closes the mode, '+' no longer changes anything, so the start stays at the last
    // edited 0.0005.
    EXPECT_FLOAT_EQ(mGame->GetHeroWalkStart(), 0.0005f) << "y closes the edit mode";
}

TEST_F(GameTyping, HeroPathEditBarIsDrawnOnlyInEditMode)
{
    Start(two_players, "cheats=\"1\"");
    Kest::MemoryImage target(nullptr);
    target.Create(1024, 768);
    Kest::Graphics g(&target);
    const auto paint = [&]
    {
        g.SetColor(Kest::Color(255, 255, 255, 255));
        g.FillRect(0, 0, 1024, 768);
        mGame->DrawHeroPathEditInfo(&g);
    };
    paint();
    // Pixels are indexed as row * 1024 + column, so row 767 is the bottom line of the 768-line
    // target.
    EXPECT_EQ(target.GetBits()[767 * 1024 + 10], 0xFFFFFFFFu) << "nothing while the mode is off";

    Enter(7);
    Type("y");
    paint();
    const std::uint32_t shaded = target.GetBits()[767 * 1024 + 10];
    // The bar is drawn over white: a translucent black lowers the low byte below 0xFF but keeps it
    // above 0x80.
    EXPECT_LT(shaded & 0xFFu, 0xFFu) << "the bottom 60 lines are shaded";
    EXPECT_GT(shaded & 0xFFu, 0x80u) << "by a translucent black";
    // 768 - 60 = 708 is the bar's first row, so row 707 stays white and row 708 matches the bottom
    // row.
    EXPECT_EQ(target.GetBits()[707 * 1024 + 10], 0xFFFFFFFFu) << "nothing above the bar";
    EXPECT_EQ(target.GetBits()[708 * 1024 + 10], shaded);
    // Once the mode is on, a call with no Graphics must still return without drawing.
    mGame->DrawHeroPathEditInfo(nullptr);
}

TEST_F(GameTyping, CheatAndDeveloperKeysReachTheField)
{
    struct Case
    {
        const char* keys;
        // What the field receives after the cheat word in a game without developer mode; the
        // developer column applies when the game starts with cheats="1".
        std::vector<std::string> word_only; // cheats from the typed word
        std::vector<std::string> developer;
    };
    const std::vector<Case> cases = {
        {"cC", {"c", "c"}, {"c", "c"}},
        {"tT", {"force victory", "force victory"}, {"force victory", "force victory"}},
        {"bB", {}, {"b", "b"}},
        {"68i", {}, {"wave 1 0", "8", "i"}},
        {"qead", {}, {"up 0", "up 1", "up 2", "up 3"}},
        {"wrsf", {}, {"down 0", "down 1", "down 2", "down 3"}},
        {"QEWIhH", {}, {}}, // upper case tuning keys are not keys; h only shows the debug text
    };
    for (bool developer : {false, true})
    {
        SCOPED_TRACE(developer ? "developer mode" : "typed word");
        Start(two_players, developer ? "cheats=\"1\"" : "cheats=\"0\"");
        Enter(1);
        if (!developer)
        {
            // The field is loaded before the word, so "ct" is typed with a field present and must
            // still reach nothing.
            LoadField(3);
            Type("ct");
            EXPECT_TRUE(mFieldLog.empty()) << "no cheat keys before the word";
            Type(Kest::game::CheatWord());
            Click(72011);
        }
        else
            LoadField(3);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.keys);
            // The log is cleared for each case, so each comparison sees only that case's keys.
            mFieldLog.clear();
            Type(c.keys);
            EXPECT_EQ(mFieldLog, developer ? c.developer : c.word_only);
        }
        // Each pass stops its session, so the second pass's Start begins from a fresh game.
        Stop();
    }
}

// While the editor is open it has every key and letter to itself: the level behind it is not retuned, won or
// moved (w, a, s, d tune the board, t wins, End and Delete are the field's own keys). Backspace still closes
// the editor, and from then on the keys reach the field again.
TEST_F(GameTyping, WhileTheEditorIsOpenTheFieldGetsNoKeyOrLetter)
{
    constexpr int backspace = 8;
    constexpr int end_key = 35;
    constexpr int delete_key = 46;
    Start(two_players, "cheats=\"1\"");
    Enter(1);
    LoadField(3);
    auto* field = dynamic_cast<MenuField*>(mGame->GetField());
    ASSERT_NE(field, nullptr);
    // The first Backspace opens the editor, as the assert after it shows.
    mGame->OnKeyPressed(backspace);
    ASSERT_TRUE(mEditor->open);
    field->keys.clear();
    mFieldLog.clear();
    Type("wasdtcb6qh");
    // Upper-case letters here are key codes passed to OnKeyPressed, not typed characters.
    for (const int key : {end_key, delete_key, int{'W'}, int{'T'}})
        mGame->OnKeyPressed(key);
    EXPECT_TRUE(mFieldLog.empty()) << mFieldLog.front();
    EXPECT_TRUE(field->keys.empty());

    mGame->OnKeyPressed(backspace);
    ASSERT_FALSE(mEditor->open) << "Backspace closes the editor";
    field->keys.clear();
    // After the editor closes, w reaches the field as "down 0" and t as "force victory", and End
    // reaches its key list again.
    Type("wt");
    mGame->OnKeyPressed(end_key);
    EXPECT_EQ(mFieldLog, (std::vector<std::string>{"down 0", "force victory"}));
    EXPECT_EQ(field->keys, std::vector<int>{end_key});
}
