// A level that can't be played, asked for from each place a player starts one (Play, Continue after a
// victory, the opening story's end, the map): one box names the level and says why, and the screen is left
// clean: no field, no play group and no HUD widget of a field that gave up, and the menu the player can go
// on from.
#include "game/shell/after_render.hpp"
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
constexpr int kRefusingClass = 77;
constexpr const char* kRefusal = "its board size, 9000 x 16 cells, is outside what a board can hold (0 to 2048 cells)";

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
    }

    // What makes the level unplayable, and the reason the box gives for it.
    struct Cause
    {
        const char* name;
        std::function<void()> apply;
        std::string reason;
    };
    static std::vector<Cause> Causes()
    {
        return {
            {"missing file", [] { std::filesystem::remove(kLevel); }, "its file is missing or is not an XML file"},
            {"not XML", [] { TestSupport::WriteFile(kLevel, "level 3, lost in a copy\n"); },
             "its file can't be read (the file does not begin with <?xml version=\"1.0\": it is not an XML "
             "document)"},
            {"no common file", [] { std::filesystem::remove(kCommon); },
             std::string("the file ") + kCommon + " that every level reads is missing or is not an XML file"},
            {"refused board", [] { WriteLevel(kLevel, "m_class_type=\"" + std::to_string(kRefusingClass) + "\""); },
             kRefusal},
        };
    }

    // The box of the cause, once; the field gone; and, once the fades are over, the screen the player goes on
    // from (menu) in full and none of the play group with its HUD, nor of the screens that were left.
    void ExpectSaidOnceAndClean(const Cause& cause, int menu, const std::vector<int>& left = {})
    {
        EXPECT_EQ(gBoxes, std::vector<std::string>{std::string("The level ") + kLevel +
                                                   " can't be played: " + cause.reason + "."});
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
        WriteCommon();
        WriteLevel(kLevel, "m_class_type=\"3\" m_perc_start=\"0.75\"");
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
    EXPECT_EQ(gBoxes, std::vector<std::string>{"The next level can't be played: no level file is named."});
    EXPECT_EQ(Current(), 0);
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

} // namespace
