// A level that can't be played, asked for from each place a player starts one (Play, Continue after a
// victory, the opening story's end, the map): one box names the level and says why, and the screen is left
// clean: no field, no play group and no HUD widget of a field that gave up, and the menu the player can go
// on from.
#include "game/shell/after_render.hpp"
#include "game/shell/content_files.hpp"
#include "platform/ui.hpp"
#include "tests/game/shell/game_menu_test_support.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr const char* kLevel = "content/level/level_003.xml"; // Ann's next level
constexpr const char* kCommon = "content/level/common.xml";
// Ann's next level as it should be (level 3 of the map), and the common file, whole.
constexpr const char* kPlayableLevel = "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\" m_perc_start=\"0.75\" "
                                       "m_next_level=\"content/level/level_004.xml\"/>\n";
constexpr const char* kWholeCommon = "<?xml version=\"1.0\"?>\n<root m_fnt=\"fonts/none.txt\" m_fscore_speed_x=\"1\" "
                                     "m_fscore_speed_y=\"2\"><hud hud_x=\"0\" hud_y=\"0\"/></root>\n";
// A spline a level names, whole.
constexpr const char* kSpline = "content/spline/level_003_walk.xml";
constexpr const char* kWholeSpline = "<?xml version=\"1.0\"?>\n<root point_qty=\"2\"><p0 x=\"0\" y=\"0\"/>"
                                     "<p1 x=\"100\" y=\"50\"/></root>\n";
constexpr int kRefusingClass = 77;
constexpr int kAutoplayClass = 78;
constexpr const char* kRefusal = "its board size, 9000 x 16 cells, is outside what a board can hold (0 to 2048 cells)";
// The last sentence of every box that says a level can't be played.
constexpr const char* kPlayedLevels = "The levels you have played can still be chosen on the map.";

std::vector<std::string> gBoxes; // the texts of the boxes shown, in order

int RecordBox(const std::string& text, const std::string& /*caption*/, unsigned /*type*/)
{
    gBoxes.push_back(text);
    return Platform::kIdOk;
}

// A field that gives up in its constructor after putting up what a real one puts up by then: the HUD's menu
// button, and the play group that the previous level's field showed.
class RefusingField : public level_field
{
public:
    RefusingField(Kest::app* application, gui& menus) : level_field(application)
    {
        menus.show_group(Kest::game::play_group, true);
        menus.set_group_fade(Kest::game::play_group, 1.0f);
        menus.set_widget_visible(gui::hud_menu_button_id, true);
    }
    [[nodiscard]] bool is_constructed() const override { return false; }
    [[nodiscard]] std::string get_refusal() const override { return kRefusal; }
};

// A level that plays itself, as the chain mode's autoplay does: once it is done, every check of its victory
// reports the level finished, and the game screen goes on to the level it names next; the players are saved as
// the field goes.
class AutoplayField : public level_field
{
public:
    AutoplayField(Kest::app* application, std::string next) : level_field(application), m_next(std::move(next)) {}
    [[nodiscard]] const char* get_next_level_name() const override { return m_next.c_str(); }
    void check_victory() override { m_finished = true; }
    [[nodiscard]] bool is_level_finished() const override { return m_finished; }

private:
    std::string m_next;
    bool m_finished = false;
};

// The reader's reason for the bytes, as a level or common file holding them gives it.
std::string ReadErrorOf(const std::string& bytes)
{
    TestSupport::WriteFile("scratch.xml", bytes);
    config_handle file;
    file.open("scratch.xml");
    const std::string error = file.read_error();
    EXPECT_NE(error.find(" at offset "), std::string::npos) << error;
    return error;
}

// The value quote nearest the middle becomes a '<'.
std::string BreakAByte(std::string text)
{
    const std::size_t at = text.find("=\"", text.size() / 2);
    text[(at != std::string::npos ? at : text.rfind("=\"")) + 1] = '<';
    return text;
}

class UnplayableLevel : public GameMenuTest
{
protected:
    void SetUp() override
    {
        GameMenuTest::SetUp();
        gBoxes.clear();
        Platform::SetMessageBoxHandler(RecordBox);
        mFactory.register_class(kRefusingClass, [this](Kest::app* application, config_handle&, config_handle&, bool)
                                { return std::make_unique<RefusingField>(application, Gui()); });
        mFactory.register_class(
            kAutoplayClass, [](Kest::app* application, config_handle& level, config_handle&, bool)
            { return std::make_unique<AutoplayField>(application, level.get_text("root/m_next_level")); });
    }

    // What makes the level unplayable, the reason the box gives for it, word for word, and what the log holds
    // besides (the reader's reason, with where the file broke; empty: nothing more).
    struct Cause
    {
        const char* name;
        std::function<void()> apply;
        std::string reason;
        std::string logged;
    };
    // A file read only up to a fault is refused as damaged, as a file that is not a level at all (another of the
    // game's files, a document of blanks) holds no level: played, it would be a board of whatever it held. The box
    // names the file in a player's words and what mends it; the reader's reason and offset go to the log.
    static std::vector<Cause> Causes()
    {
        const std::string level(kPlayableLevel);
        const std::string common(kWholeCommon);
        const std::string cut_level = level.substr(0, level.size() / 2);
        const std::string short_level = level.substr(0, level.size() - 20);
        const std::string broken_level = BreakAByte(level);
        const std::string cut_common = common.substr(0, common.size() / 2);
        const std::string broken_common = BreakAByte(common);
        const std::string every_level_reads = std::string("the file ") + kCommon + " that every level reads";
        const std::string cut_spline = std::string(kWholeSpline).substr(0, std::string(kWholeSpline).size() / 2);
        const std::string mends = "; reinstalling the game should mend this";
        return {
            {"missing file", [] { std::filesystem::remove(kLevel); }, "its file is missing" + mends, ""},
            {"empty file", [] { TestSupport::WriteFile(kLevel, ""); }, "its file is empty" + mends, ""},
            {"not XML", [] { TestSupport::WriteFile(kLevel, "level 3, lost in a copy\n"); },
             "its file is damaged" + mends, "it is not an XML document"},
            {"cut at half", [=] { TestSupport::WriteFile(kLevel, cut_level); }, "its file is damaged" + mends,
             ReadErrorOf(cut_level)},
            {"cut before its last 20 bytes", [=] { TestSupport::WriteFile(kLevel, short_level); },
             "its file is damaged" + mends, ReadErrorOf(short_level)},
            {"a broken byte", [=] { TestSupport::WriteFile(kLevel, broken_level); }, "its file is damaged" + mends,
             ReadErrorOf(broken_level)},
            {"the game's settings in its place", [] { WriteLevel(kLevel, "cheats=\"0\" hero_speed=\"0.01\""); },
             "its file holds no level" + mends, "gives no root/m_class_type"},
            {"a root of blanks",
             [] {
                 TestSupport::WriteFile(kLevel,
                                        "<?xml version=\"1.0\"?>\n<root>" + std::string(1 << 20, ' ') + "</root>\n");
             },
             "its file holds no level" + mends, "gives no root/m_class_type"},
            {"no common file", [] { std::filesystem::remove(kCommon); }, every_level_reads + " is missing" + mends, ""},
            {"common file cut at half", [=] { TestSupport::WriteFile(kCommon, cut_common); },
             every_level_reads + " is damaged" + mends, ReadErrorOf(cut_common)},
            {"common file with a broken byte", [=] { TestSupport::WriteFile(kCommon, broken_common); },
             every_level_reads + " is damaged" + mends, ReadErrorOf(broken_common)},
            {"refused board", [] { WriteLevel(kLevel, "m_class_type=\"" + std::to_string(kRefusingClass) + "\""); },
             kRefusal, ""},
            {"a spline it names missing",
             []
             {
                 WriteLevel(kLevel, std::string("m_class_type=\"3\" spline_0=\"") + kSpline + "\"");
                 std::filesystem::remove(kSpline);
             },
             std::string("the file ") + kSpline + " it needs is missing" + mends, ""},
            {"a spline it names cut",
             [=]
             {
                 WriteLevel(kLevel, std::string("m_class_type=\"3\" spline_0=\"") + kSpline + "\"");
                 TestSupport::WriteFile(kSpline, cut_spline);
             },
             std::string("the file ") + kSpline + " it needs is damaged" + mends, ReadErrorOf(cut_spline)},
            {"a cell map it names empty",
             []
             {
                 TestSupport::WriteFile(kLevel, "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\"><chain_match "
                                                "brick_map=\"content/level/level_003_brick_map.png\"/></root>\n");
                 TestSupport::WriteFile("content/level/level_003_brick_map.png", "");
             },
             "the file content/level/level_003_brick_map.png it needs is empty" + mends, ""},
            {"a cell map it names no picture",
             []
             {
                 TestSupport::WriteFile(kLevel, "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\"><chain_match "
                                                "brick_map=\"content/level/level_003_brick_map.png\"/></root>\n");
                 TestSupport::WriteFile("content/level/level_003_brick_map.png", "\x89PNG cut short");
             },
             "the file content/level/level_003_brick_map.png it needs is damaged" + mends,
             "it is no whole PNG picture"},
            {"its file a link out of the content folder",
             []
             {
                 TestSupport::WriteFile("elsewhere/level_003.xml", kPlayableLevel);
                 std::filesystem::remove(kLevel);
                 std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/level_003.xml"), kLevel);
             },
             "its name leaves the content folder", ""},
        };
    }

    // The box of the cause, once, word for word, with nothing of the reader's in it, which the log has instead;
    // the field gone; and, once the fades are over, the screen the player goes on from (menu) in full and none
    // of the play group with its HUD, nor of the screens that were left.
    void ExpectSaidOnceAndClean(const Cause& cause, int menu, const std::vector<int>& left = {})
    {
        EXPECT_EQ(gBoxes, std::vector<std::string>{std::string("The level ") + kLevel +
                                                   " can't be played: " + cause.reason + ".\n" + kPlayedLevels});
        for (const std::string& box : gBoxes)
            for (const char* reader_word : {"offset", "pars", "XML", "<?xml", "root/"})
                EXPECT_EQ(box.find(reader_word), std::string::npos) << reader_word << " in: " << box;
        if (!cause.logged.empty())
        {
            EXPECT_GE(CountLogged(cause.logged), 1) << "the reader's reason is in the log";
        }
        EXPECT_EQ(mGame->GetField(), nullptr);
        for (int i = 0; i < 40; ++i)
            Gui().UpdateF(1.0f);
        EXPECT_EQ(Current(), menu);
        EXPECT_EQ(Gui().get_group_fade(menu), 1.0f);
        EXPECT_EQ(Gui().get_group_fade(Kest::game::play_group), 0.0f);
        for (int group : left)
            EXPECT_EQ(Gui().get_group_fade(group), 0.0f) << group;
        for (int id : {gui::hud_menu_button_id, 1003, 1005})
            EXPECT_FALSE(Gui().get_widget(id)->visible) << id;
    }

    // Ann's next level as it should be (level 3 of the map), before a cause spoils it.
    void MakePlayable()
    {
        TestSupport::WriteFile(kCommon, kWholeCommon);
        std::filesystem::remove(kLevel);
        TestSupport::WriteFile(kLevel, kPlayableLevel);
        TestSupport::WriteFile(kSpline, kWholeSpline);
        mGame->DestroyField();
        gBoxes.clear();
    }
};

TEST_F(UnplayableLevel, PlayStaysOnTheMainMenu)
{
    Start();
    for (const Cause& cause : Causes())
    {
        SCOPED_TRACE(cause.name);
        MakePlayable();
        cause.apply();
        Enter(0);
        Click(6);
        ExpectSaidOnceAndClean(cause, 0);
    }

    MakePlayable();
    Player(0).next_level->clear(); // a record that names no next level
    Enter(0);
    Click(6);
    EXPECT_EQ(gBoxes, std::vector<std::string>{
                          std::string("The next level can't be played: no level file is named.\n") + kPlayedLevels});
    EXPECT_EQ(Current(), 0);

    // A name that leaves the content folder is not even opened.
    MakePlayable();
    Player(0).next_level->clear();
    Player(0).next_level->append("../../etc/passwd");
    Click(6);
    EXPECT_EQ(gBoxes,
              std::vector<std::string>{
                  std::string("The level ../../etc/passwd can't be played: its name leaves the content folder.\n") +
                  kPlayedLevels});
    EXPECT_EQ(Current(), 0);

    // Fifty megabytes of blanks in the root are no level either, and say so as fast.
    MakePlayable();
    Player(0).next_level->clear();
    Player(0).next_level->append(kLevel);
    TestSupport::WriteFile(kLevel, "<?xml version=\"1.0\"?>\n<root>" + std::string(50 << 20, ' ') + "</root>\n");
    Click(6);
    EXPECT_EQ(gBoxes, std::vector<std::string>{std::string("The level ") + kLevel +
                                               " can't be played: its file holds no level; reinstalling the game "
                                               "should mend this.\n" +
                                               kPlayedLevels});
    EXPECT_EQ(Current(), 0);
    std::filesystem::remove(kLevel);
}

// The bonus table the common file names is the chain match's alone: damaged, it keeps the chain's levels from
// play and no other mode's, whose levels never read it.
TEST_F(UnplayableLevel, ADamagedBonusTableKeepsOnlyChainLevelsFromPlay)
{
    constexpr const char* kBonuses = "content/level/bonuses.xml";
    const std::string whole_bonuses = "<?xml version=\"1.0\"?>\n<root qty=\"1\"><b0 name=\"hammer\"/></root>\n";
    Start();
    MakePlayable();
    TestSupport::WriteFile(kCommon, "<?xml version=\"1.0\"?>\n<root m_fnt=\"fonts/none.txt\"><hud hud_x=\"0\" "
                                    "hud_y=\"0\"/><chain_match bonus_config=\"content/level/bonuses.xml\"/></root>\n");
    TestSupport::WriteFile(kBonuses, whole_bonuses.substr(0, whole_bonuses.size() / 2));
    const auto needs_bonuses = []
    {
        for (const content_file& file : level_needs(kLevel))
            if (file.name == kBonuses)
                return true;
        return false;
    };
    for (const int class_type : {3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 90})
    {
        SCOPED_TRACE(class_type);
        WriteLevel(kLevel, "m_class_type=\"" + std::to_string(class_type) + "\"");
        mGame->DestroyField();
        const bool chain = class_type == 3;
        EXPECT_EQ(needs_bonuses(), chain);
        EXPECT_EQ(mGame->LoadLevel(kLevel, false), !chain) << mGame->GetLevelRefusal();
        if (chain)
        {
            EXPECT_EQ(mGame->GetLevelRefusal(), std::string("the file ") + kBonuses +
                                                    " it needs is damaged; reinstalling the game should mend this");
        }
    }
    // Whole again, the chain level plays.
    TestSupport::WriteFile(kBonuses, whole_bonuses);
    WriteLevel(kLevel, "m_class_type=\"3\"");
    mGame->DestroyField();
    EXPECT_TRUE(mGame->LoadLevel(kLevel, false)) << mGame->GetLevelRefusal();
}

// Whether a level's name leaves the content folder is judged on where it leads: ".." that comes back into the
// folder is no escape, one that climbs out of it is, and so is a link on the way that points out of it.
TEST_F(UnplayableLevel, ANameLeavesTheContentFolderOnlyWhereItLeads)
{
    Start();
    MakePlayable();
    TestSupport::WriteFile("elsewhere/level/level_003.xml", kPlayableLevel);
    std::filesystem::create_directory_symlink(std::filesystem::absolute("elsewhere/level"), "content/outside");
    const struct
    {
        const char* name;
        bool leaves;
    } cases[] = {
        {"content/level/../level/level_003.xml", false},   {"content/./level//level_003.xml", false},
        {"content/../content/level/level_003.xml", false}, {"content/level/../../content/level/level_003.xml", false},
        {"content/level/../../game_app.xml", true},        {"content/../../elsewhere/level/level_003.xml", true},
        {"../elsewhere/level/level_003.xml", true},        {"content/outside/level_003.xml", true},
        {"content/outside/../level/level_003.xml", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mGame->DestroyField();
        const bool loaded = mGame->LoadLevel(c.name, false);
        EXPECT_EQ(loaded, !c.leaves) << mGame->GetLevelRefusal();
        if (c.leaves)
        {
            EXPECT_EQ(mGame->GetLevelRefusal(), "its name leaves the content folder");
        }
    }
}

// A name of any length from the player file or a level is quoted in the box and the log cut to 80 characters.
TEST_F(UnplayableLevel, ALongNameIsQuotedCut)
{
    Start();
    MakePlayable();
    const std::string name = "content/level/" + std::string(300, 'x') + ".xml";
    Player(0).next_level->clear();
    Player(0).next_level->append(name.c_str());
    Enter(0);
    Click(6);
    const std::string quoted = name.substr(0, 77) + "...";
    EXPECT_EQ(gBoxes, std::vector<std::string>{"The level " + quoted +
                                               " can't be played: its file is missing; reinstalling the game should "
                                               "mend this.\n" +
                                               kPlayedLevels});
    EXPECT_EQ(CountLogged("Level XML '" + quoted + "' invalid!"), 1);
    EXPECT_EQ(CountLogged("Level XML '" + name.substr(0, 78)), 0);
}

TEST_F(UnplayableLevel, ContinueAfterAVictoryGoesBackToTheMainMenu)
{
    Start();
    for (const Cause& cause : Causes())
    {
        SCOPED_TRACE(cause.name);
        MakePlayable();
        LoadField(3);
        Enter(7);
        cause.apply();
        Click(7002);
        ExpectSaidOnceAndClean(cause, 0, {7, 19});
    }
}

TEST_F(UnplayableLevel, TheOpeningStorysEndGoesBackToTheMainMenu)
{
    Start();
    for (const Cause& cause : Causes())
    {
        SCOPED_TRACE(cause.name);
        MakePlayable();
        cause.apply();
        Enter(11);
        EXPECT_FALSE(mGame->LoadCurrentPlayerLevel()) << "the story's pages stay as the game screen left them";
        ExpectSaidOnceAndClean(cause, 0, {11});
    }
}

TEST_F(UnplayableLevel, TheMapStaysOpenForAnotherChoice)
{
    // Only levels played before can be chosen on the map: Ann has played all four.
    for (int i = 0; i < 4; ++i)
        WriteLevel(Kest::after_render::LevelFileName(i),
                   "m_class_type=\"3\" m_perc_start=\"" + std::to_string(0.25 * i) + "\"");
    Start("<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\" "
          "completed_level_0=\"1\" completed_level_1=\"1\" completed_level_2=\"1\" completed_level_3=\"1\" "
          "next_level=\"content/level/level_003.xml\"/></root>\n",
          std::string("cheats=\"0\" hero_spline=\"") + kHeroSpline + "\"");
    for (const Cause& cause : Causes())
    {
        SCOPED_TRACE(cause.name);
        MakePlayable();
        Enter(49);
        mGame->GetOverlay()->OnMapClick(712, 384, 0, 1); // the marker of level 3 on the straight test path
        ASSERT_STREQ(mGame->GetOverlay()->GetSelectedLevelFile(), kLevel);
        cause.apply();
        Click(49002);
        ExpectSaidOnceAndClean(cause, 49);
    }
}

// A level that plays itself on into one that can't be played says so once, goes back to the main menu and saves
// the players once, as its field goes, instead of asking for the level, logging and saving every cycle.
TEST_F(UnplayableLevel, AnAutoplayedLevelIntoOneThatCantBePlayedIsSaidOnceAndSavedOnce)
{
    constexpr const char* kAutoplayed = "content/level/level_002.xml";
    const std::string cut = std::string(kPlayableLevel).substr(0, 40);
    const struct
    {
        const char* name;
        std::string next;
        std::function<void()> apply;
        std::string box;
    } cases[] = {
        {"no next level", "", [] {}, "The next level can't be played: no level file is named."},
        {"outside the content folder", "/etc/passwd", [] {},
         "The level /etc/passwd can't be played: its name leaves the content folder."},
        {"missing", kLevel, [] { std::filesystem::remove(kLevel); },
         std::string("The level ") + kLevel +
             " can't be played: its file is missing; reinstalling the game should mend this."},
        {"cut", kLevel, [=] { TestSupport::WriteFile(kLevel, cut); },
         std::string("The level ") + kLevel +
             " can't be played: its file is damaged; reinstalling the game should mend this."},
        {"not a level", kLevel, [] { WriteLevel(kLevel, "cheats=\"0\""); },
         std::string("The level ") + kLevel +
             " can't be played: its file holds no level; reinstalling the game should mend this."},
    };
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakePlayable();
        WriteLevel(kAutoplayed,
                   "m_class_type=\"" + std::to_string(kAutoplayClass) + "\" m_next_level=\"" + c.next + "\"");
        ASSERT_TRUE(mGame->LoadLevel(kAutoplayed, false));
        Enter(Kest::game::play_group);
        c.apply();
        const int saves = CountLogged("Saving user profiles");
        mGame->UpdateF(1.0f); // the level closes: its last check of victory finishes it
        ASSERT_EQ(mGame->GetField()->is_level_finished(), true);
        const int refusals = CountLogged("Level XML '" + c.next + "' invalid!");
        for (int i = 0; i < 60; ++i)
            mGame->UpdateF(1.0f);
        EXPECT_EQ(gBoxes, std::vector<std::string>{c.box + "\n" + kPlayedLevels});
        EXPECT_EQ(CountLogged("Saving user profiles"), saves + 1) << "once from the close on, as the field goes";
        EXPECT_EQ(CountLogged("Level XML '" + c.next + "' invalid!"), refusals + 1);
        EXPECT_EQ(mGame->GetField(), nullptr);
        EXPECT_EQ(Current(), 0);
        for (int i = 0; i < 40; ++i)
            Gui().UpdateF(1.0f);
        EXPECT_EQ(Gui().get_group_fade(0), 1.0f);
        EXPECT_EQ(Gui().get_group_fade(Kest::game::play_group), 0.0f);
        EXPECT_STREQ(Player(0).next_level->c_str(), kLevel) << "a level that plays itself leaves the place as it was";
    }
}

} // namespace
