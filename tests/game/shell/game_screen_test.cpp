/*
 * Tests the game screen through the GameScreenTest fixture. Each test writes the gui, game
 * settings and level XML files it needs, starts the game, then drives input, updates and drawing.
 * It checks the journal of calls the recording fields make (mJournal), the gui's group state and
 * the log. Settings are read when the game starts: with none written, StartGame logs the game XML
 * as invalid, so the Write calls must come first. The helpers below read and clear the fade flags
 * of every gui group, and RecordingEditor writes editor calls into the same journal, so their
 * order against the field's calls can be compared.
 */
#include "effects/spline.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/jumpout_messages.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/stand_in_field.hpp"
#include "tests/game/shell/game_test_support.hpp"

#include <set>

namespace
{

// The journal names fields by file name only, so calls read as "level_000.xml ...".
constexpr const char* kLevel0 = "content/level/level_000.xml";
constexpr const char* kLevel1 = "content/level/level_001.xml";

using GameScreen = GameScreenTest;

// The groups whose fade-in or fade-out has been started.
std::set<int> FadingIn(const gui& menus)
{
    // A set makes the comparison with a test's expected groups independent of the order the groups
    // were found in.
    std::set<int> groups;
    for (int g = 0; g < menus.get_group_count(); ++g)
        if (menus.get_group(g)->fading_in)
            groups.insert(g);
    return groups;
}

std::set<int> FadingOut(const gui& menus)
{
    std::set<int> groups;
    for (int g = 0; g < menus.get_group_count(); ++g)
        if (menus.get_group(g)->fading_out)
            groups.insert(g);
    return groups;
}

void ResetFades(gui& menus)
{
    for (int g = 0; g < menus.get_group_count(); ++g)
    {
        // get_group hands out a const pointer, so the flags are cleared through a const_cast to
        // let each case start with no fade pending.
        auto* group = const_cast<gui_group*>(menus.get_group(g));
        group->fading_in = false;
        group->fading_out = false;
    }
}

} // namespace

TEST_F(GameScreen, WindowPointsMapToFieldSpace)
{
    WriteGui();
    Kest::game& game = StartGame();
    struct Case
    {
        int x, y;
        float fx, fy;
    };
    // The 1024 x 768 window maps to field x from -1 to 1 and y from 0.75 down to -0.75, one field
    // unit per 512 pixels with y upward. For example, 256,192 gives (256 - 512) / 512 = -0.5 and
    // (384 - 192) / 512 = 0.375.
    const Case cases[] = {
        {0, 0, -1.0f, 0.75f},      {512, 384, 0.0f, 0.0f},    {1024, 768, 1.0f, -0.75f},
        {256, 192, -0.5f, 0.375f}, {768, 576, 0.5f, -0.375f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_FLOAT_EQ(game.FieldX(c.x), c.fx);
        EXPECT_FLOAT_EQ(game.FieldY(c.y), c.fy);
    }
}

TEST_F(GameScreen, TheFieldTakesTheMouseInPlayOrWhileTheTutorialHoldsThePlay)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::game& game = StartGame();
    // A click on the background with no level loaded changes nothing.
    game.OnMouseButtonDown(10, 10, 0, 1);
    // The level file is written before the game starts, but the field only exists after LoadLevel;
    // the journal is cleared so the checks see nothing from loading.
    game.OnMouseButtonUp(10, 10, 0, 1);
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    mJournal.calls.clear();

    Enter(0);
    game.OnMouseMove(512, 384);
    game.OnMouseButtonDown(512, 384, 0, 1);
    EXPECT_TRUE(mJournal.calls.empty()) << "the main menu keeps the mouse from the field";

    Enter(1);
    game.OnMouseMove(256, 192);
    // In play a drag reaches the field as a plain move, and the down and up calls pass on the two
    // trailing arguments unchanged (1 2, then 0 1).
    game.OnMouseDrag(768, 576);
    game.OnMouseButtonDown(0, 0, 1, 2);
    game.OnMouseButtonUp(1024, 768, 0, 1);
    const std::vector<std::string> expected = {"level_000.xml move -0.500,0.375", "level_000.xml move 0.500,-0.375",
                                               "level_000.xml down -1.000,0.750 1 2",
                                               "level_000.xml up 1.000,-0.750 0 1"};
    EXPECT_EQ(mJournal.calls, expected);
    // The gui keeps the x of the last plain move, 256, not that of the later drag (768) or the
    // clicks.
    EXPECT_EQ(game.GetGui()->get_mouse_x(), 256) << "the gui follows the pointer";

    // The tutorial window holds the play: the field takes the mouse outside group 1, and a release closes
    // the window and returns to play.
    Enter(25);
    // This journal flag makes the recording field report its tutorial as holding the play.
    mJournal.tutorial_modal = true;
    mJournal.calls.clear();
    game.OnMouseButtonUp(512, 384, 0, 1);
    EXPECT_EQ(mJournal.calls,
              (std::vector<std::string>{"level_000.xml up 0.000,0.000 0 1", "level_000.xml on_dialog_closed"}));
    EXPECT_EQ(game.GetGui()->get_current_group(), 1);
    // The dialog that follows is not shown at once; it waits as a pending continue.
    EXPECT_TRUE(game.IsDialogContinuePending());
}

TEST_F(GameScreen, EscapeActsOnTheCurrentGroup)
{
    WriteGui();
    Kest::game& game = StartGame();
    gui& menus = *game.GetGui();
    struct Case
    {
        int group;
        int current; // afterwards; -1 none
        std::set<int> fading_in;
        std::set<int> fading_out;
    };
    // Each row enters a group and presses escape (27). From play (1) the in-game menu (2) fades
    // in. From 2 play returns with 2 fading out. Groups 5, 8 and 16 go back to the main menu (0),
    // groups 17 and 24 go back to 16, and 3 and 49 stay as they are with no fade started.
    const Case cases[] = {
        {1, 2, {2}, {}},      {2, 1, {}, {2}},      {5, 0, {0}, {5}}, // opened from the main menu
        {8, 0, {0}, {8}},     {16, 0, {0}, {16}},                     // back to the main menu
        {17, 16, {16}, {17}}, {24, 16, {16}, {24}}, {3, 3, {}, {}},   // any other group: nothing
        {49, 49, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("group " + std::to_string(c.group));
        Enter(c.group);
        // The flags are cleared after Enter so only the fades started by this key press are
        // compared.
        ResetFades(menus);
        game.OnKeyPressed(27);
        EXPECT_EQ(menus.get_current_group(), c.current);
        EXPECT_EQ(FadingIn(menus), c.fading_in);
        EXPECT_EQ(FadingOut(menus), c.fading_out);
    }

    // The one-button message box closes and the group that opened it is current again.
    Enter(7);
    menus.show_message_box("note", true, false, -1);
    // The message box is shown as its own group, 31, on top of group 7.
    ASSERT_EQ(menus.get_current_group(), 31);
    game.OnKeyPressed(27);
    EXPECT_EQ(menus.get_current_group(), 7);
}

TEST_F(GameScreen, PausesNestAndStopUpdatesAndDrawing)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::app& application = StartApp();
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    Kest::Graphics g(&canvas);

    // Pauses are counted: two pauses and one resume still leave the count at 1, so the game stays
    // paused.
    game.SetPaused(true);
    game.SetPaused(true);
    game.SetPaused(false);
    EXPECT_EQ(game.GetPauseCount(), 1) << "two pauses need two resumes";
    mJournal.calls.clear();
    const float before = application.GetGameTime();
    // While paused an update neither advances the app's game time nor reaches the field, and Draw
    // draws no field.
    game.UpdateF(5.0f);
    game.Draw(&g);
    EXPECT_TRUE(mJournal.calls.empty());
    EXPECT_EQ(application.GetGameTime(), before);

    game.SetPaused(false);
    // The extra resume is clamped, so a later pause still needs only one resume.
    game.SetPaused(false);
    EXPECT_EQ(game.GetPauseCount(), 0) << "never below 0";
    game.UpdateF(5.0f);
    game.Draw(&g);
    EXPECT_EQ(application.GetGameTime(), before + 5.0f);
    EXPECT_TRUE(mJournal.Has("level_000.xml update 5"));
    EXPECT_TRUE(mJournal.Has("level_000.xml draw"));
}

TEST_F(GameScreen, GroupListsOfTheClocksAndTheFieldDrawing)
{
    struct Case
    {
        int group;
        bool advances;
        bool shifts;
        bool draws;
    };
    // Each row lists, for one group, whether the game clock advances in it, whether the level's
    // clock is shifted in it and whether the field is drawn in it. Group 9 does none of the three,
    // and neither does the main menu (0).
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, true},   {2, true, true, true},     {5, true, true, true},
        {7, true, true, true},    {11, true, false, true},  {18, false, false, true},  {25, true, true, true},
        {27, false, true, false}, {31, true, true, true},   {34, true, true, true},    {40, false, false, true},
        {47, true, false, false}, {48, true, false, false}, {49, false, false, false}, {53, true, true, true},
        {56, false, false, true}, {9, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("group " + std::to_string(c.group));
        EXPECT_EQ(Kest::game::AdvancesClockIn(c.group), c.advances);
        EXPECT_EQ(Kest::game::ShiftsLevelClockIn(c.group), c.shifts);
        // The last two arguments are groups that also draw the field; 31 and 34 are passed here,
        // and both rows are true.
        EXPECT_EQ(Kest::game::DrawsFieldIn(c.group, 31, 34), c.draws);
    }
    // A group equal to the second argument draws the field even though it is outside the lists; -1
    // for all three draws nothing.
    EXPECT_TRUE(Kest::game::DrawsFieldIn(60, 60, 34)) << "the gui's own message groups";
    EXPECT_FALSE(Kest::game::DrawsFieldIn(-1, -1, -1));
}

TEST_F(GameScreen, TheGameClockRunsByGroupAndMenusStopTheLevelClock)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::app& application = StartApp();
    Kest::game& game = StartGame();

    // Without a field the clock always runs.
    Enter(0);
    // No level is loaded yet, so even the main menu, which stops the clock once a field exists,
    // lets the 2 units through.
    float before = application.GetGameTime();
    game.UpdateF(2.0f);
    EXPECT_EQ(application.GetGameTime(), before + 2.0f);

    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    struct Case
    {
        int group;
        bool toggle;
        float advance;
        bool shifted;
    };
    const Case cases[] = {
        {0, false, 0.0f, false}, // the main menu stops the game clock
        {1, false, 3.0f, false}, // playing: both clocks run
        {2, false, 3.0f, true},  // the in-game menu: the level's start time moves with the clock
        {1, true, 3.0f, true},   // a dialog's time pause stops the level clock in play too
        {47, true, 3.0f, true},  {47, false, 3.0f, false}, {49, true, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("group " + std::to_string(c.group));
        Enter(c.group);
        // Toggling pauses the level clock while the game clock goes on, which the journal shows as
        // a shift of the level's start time by the update's 3 units.
        if (c.toggle)
            game.ToggleLevelClockPause();
        mJournal.calls.clear();
        before = application.GetGameTime();
        game.UpdateF(3.0f);
        EXPECT_EQ(application.GetGameTime(), before + c.advance);
        EXPECT_EQ(mJournal.Has("level_000.xml shift 3"), c.shifted);
        // Only groups 1 and 11 update the field; of the rows here that is group 1 alone.
        EXPECT_EQ(mJournal.Has("level_000.xml update 3"), c.group == 1 || c.group == 11);
        // The level clock pause is cleared so each row starts unpaused whatever the previous row
        // toggled.
        game.ClearLevelClockPause();
    }
}

TEST_F(GameScreen, HeroWalkReachesItsEndAndStays)
{
    WriteGui(
        "<group_7 widgets_qty=\"1\"><widget_0 type=\"7\" id=\"7005\" x=\"0\" y=\"0\" w=\"10\" h=\"10\"/></group_7>");
    WriteGameSettings(std::string("hero_speed=\"0.01\" hero_spline=\"") + kHeroSpline + "\"");
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    ASSERT_NE(game.GetGui()->get_widget_info(7005), nullptr);
    Enter(7);
    // The walk covers the path from fraction 0.25 to 0.75, and its own position runs from 0 to 1
    // over that stretch.
    game.StartHeroWalk(0.25f, 0.75f);
    for (int i = 0; i < 50; ++i)
        game.UpdateF(1.0f);
    // At hero_speed 0.01 per unit, 50 one-unit updates give walk position 0.5, and the path
    // fraction 0.25 + 0.5 * (0.75 - 0.25) = 0.5.
    EXPECT_NEAR(game.GetHeroWalkPosition(), 0.5f, 1e-4f);
    EXPECT_NEAR(game.GetHeroPathFraction(), 0.5f, 1e-4f);
    for (int i = 0; i < 150; ++i)
        game.UpdateF(1.0f);
    // Another 150 units would reach 2.0; the position stops at 1, which puts the path fraction at
    // the stretch's end, 0.75.
    EXPECT_EQ(game.GetHeroWalkPosition(), 1.0f) << "clamped at the end of its stretch";
    EXPECT_EQ(game.GetHeroPathFraction(), 0.75f);
    // 0.75 of the 800-pixel path from x -400: 200, centred on the 1024 x 768 screen.
    const gui_widget* marker = game.GetGui()->get_widget_info(7005);
    // 512, the screen's centre, plus the 200 pixels gives 712.
    EXPECT_EQ(marker->x, 712);
    EXPECT_EQ(marker->y, 384);
}

TEST_F(GameScreen, InvalidSettingsLeaveTheSharedObjectsInPlace)
{
    WriteGui();
    Kest::game& game = StartGame();
    // No game settings were written, so the settings file is logged as invalid and the checks
    // below show what the game still builds without it.
    EXPECT_TRUE(Logged("Game XML 'content/game.xml' invalid!"));
    ASSERT_NE(game.GetShake(), nullptr) << "fields shake the screen without testing";
    ASSERT_NE(game.GetJumpoutMessages(), nullptr);
    EXPECT_FALSE(game.HasJumpoutMessages());
    game.ShowJumpoutMessage(0, false);
    // ShowJumpoutMessage on this manager leaves HasJumpoutMessages false.
    EXPECT_FALSE(game.HasJumpoutMessages()) << "the shell's manager shows nothing";
    EXPECT_NE(game.GetHeroPath(), nullptr);
    EXPECT_FALSE(game.AreCheatsActive());
    EXPECT_EQ(game.GetEditor(), nullptr);
    Detach();
    // Destroying the game through the fixture's pointer runs its destructor, whose start and end
    // are both logged.
    mGame.reset();
    EXPECT_TRUE(Logged("game::~game() start"));
    EXPECT_TRUE(Logged("game::~game() end"));
}

TEST_F(GameScreen, SettingsNameTheJumpoutsTheCheatsAndTheEditor)
{
    WriteGui();
    WriteGameSettings("jumpout_msg_config=\"content/jumpout.xml\" cheats=\"1\" rf_enabled=\"1\"");
    std::string jumpout_config;
    int editors = 0;
    // The creators capture by reference, so the test sees the config path passed to the jumpout
    // creator and how often the editor creator ran.
    mFactory.set_jumpout_creator(
        [&](Kest::app* application, const std::string& config)
        {
            jumpout_config = config;
            return std::make_unique<jumpout_messages>(application, config);
        });
    mFactory.set_editor_creator(
        [&](Kest::app*)
        {
            ++editors;
            return std::make_unique<level_editor>();
        });
    Kest::game& game = StartGame();
    EXPECT_EQ(jumpout_config, "content/jumpout.xml");
    // The editor creator is called once, at start, from the settings alone and before any level
    // exists.
    EXPECT_EQ(editors, 1);
    EXPECT_NE(game.GetEditor(), nullptr);
    EXPECT_TRUE(game.AreCheatsActive());
    EXPECT_TRUE(game.IsDeveloperMode());
    ASSERT_NE(game.GetOverlay(), nullptr);
    EXPECT_TRUE(game.GetOverlay()->IsCornerTextVisible());
    EXPECT_NE(game.GetOverlay()->GetCornerText(), nullptr);
}

// Every way LoadLevel can go, with what it logs, which fields exist afterwards and whether the transition
// pictures reached the new field or were freed.
TEST_F(GameScreen, LoadLevelPaths)
{
    WriteGui();
    // level_000 (class 5) names level_001 as its next level, and level_001 (class 3) names
    // level_000 as its previous one.
    WriteLevel(kLevel0, "m_class_type=\"5\" m_next_level=\"content/level/level_001.xml\"");
    WriteLevel(kLevel1, "m_class_type=\"3\" m_prev_level=\"content/level/level_000.xml\"");
    // no_prev names no previous level, lost_prev names one whose file is never written, quiet asks
    // to skip establishing, and broken.xml is an unclosed tag.
    WriteLevel("content/level/no_prev.xml", "m_class_type=\"4\"");
    WriteLevel("content/level/lost_prev.xml", "m_class_type=\"4\" m_prev_level=\"content/level/gone.xml\"");
    WriteLevel("content/level/quiet.xml", "m_class_type=\"4\" skip_gui_establishing=\"1\"");
    TestSupport::WriteFile("content/level/broken.xml", "<root");
    Kest::game& game = StartGame();

    // A null path and an unparsable file both fail without creating a field.
    EXPECT_FALSE(game.LoadLevel(nullptr, false));
    EXPECT_FALSE(game.LoadLevel("content/level/broken.xml", false));
    EXPECT_TRUE(Logged("Level XML 'content/level/broken.xml' invalid!"));
    EXPECT_EQ(game.GetField(), nullptr);

    // From the menus: the previous level is built silently in its solved look, painted and deleted; the
    // new one gets its pictures, the character and the carried value.
    mJournal.npc_x = 300;
    mJournal.npc_y = 200;
    mJournal.npc_angle = 90.0f;
    mJournal.carried = 7;
    ASSERT_TRUE(game.LoadLevel(kLevel1, false));
    EXPECT_TRUE(Logged("creating previous game field of class: 5"));
    EXPECT_TRUE(Logged("creating game field of class: 3"));
    // The previous level is built with skip=1, started, put in its solved state and snapshotted
    // twice before being deleted. Only then is the new field built, started and handed the two
    // pictures (A B), the character's 300,200 at 90 and the carried 7.
    const std::vector<std::string> switched = {"level_000.xml built skip=1",     "level_000.xml clear_tutorial_pending",
                                               "level_000.xml start_level",      "level_000.xml apply_solved_state",
                                               "level_000.xml snapshot",         "level_000.xml snapshot_overlay",
                                               "level_000.xml deleted",          "level_001.xml built skip=0",
                                               "level_001.xml start_level",      "level_001.xml transition A B",
                                               "level_001.xml carry 300,200,90", "level_001.xml carried 7"};
    EXPECT_EQ(mJournal.calls, switched);
    EXPECT_EQ(mJournal.shaken, (std::vector<std::string>{kLevel1}))
        << "the previous level is built with the shake blocked";
    // Only one recording field is alive at the end: the previous one is gone.
    EXPECT_EQ(mJournal.live, 1);
    EXPECT_EQ(Kest::game::LiveSnapshotImages(), 2) << "held by the new field";
    EXPECT_TRUE(game.IsDialogContinuePending());
    // The first dialog waits as a pending continue with time 0.
    EXPECT_EQ(game.GetDialogContinueTime(), 0);

    struct Case
    {
        const char* name;
        const char* level;
        bool reload;
        bool common_broken;
        bool construct;
        bool result;
        const char* log;
        const char* built; // the new field's construction call, null when none is built
        bool transition;
        int snapshots; // transition pictures in existence afterwards
    };
    // The rows run in order on one game, each starting from the field the previous row left.
    // Same-level loads and skip requests build with skip=1 and free the pictures. A plain change
    // from quiet.xml to level_001 builds level_000 behind it again and passes 2 pictures. A broken
    // common file fails before anything is built, so the old field keeps its 2. A field that gives
    // up leaves no field and no pictures.
    const Case cases[] = {
        {"the same level skips establishing and drops the pictures", kLevel1, false, false, true, true, nullptr,
         "level_001.xml built skip=1", false, 0},
        {"a reload does the same", kLevel0, true, false, true, true, nullptr, "level_000.xml built skip=1", false, 0},
        {"a level asking to skip establishing", "content/level/quiet.xml", false, false, true, true, nullptr,
         "quiet.xml built skip=1", false, 0},
        {"a plain change", kLevel1, false, false, true, true, nullptr, "level_001.xml built skip=0", true, 2},
        {"a broken common file changes nothing", kLevel0, false, true, true, false,
         "Common level XML 'content/level/common.xml' invalid!", nullptr, false, 2},
        {"a field that gives up leaves none", kLevel0, false, false, false, false, nullptr,
         "level_000.xml built skip=0", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rows that leave no field would give the next row nothing to change from, so no_prev is
        // loaded first.
        if (game.GetField() == nullptr)
        {
            ASSERT_TRUE(game.LoadLevel("content/level/no_prev.xml", false));
        }
        if (c.common_broken)
            TestSupport::WriteFile("content/level/common.xml", "<root");
        mJournal.construct = c.construct;
        mJournal.calls.clear();
        level_field* before = game.GetField();
        EXPECT_EQ(game.LoadLevel(c.level, c.reload), c.result);
        if (c.log != nullptr)
        {
            EXPECT_TRUE(Logged(c.log));
        }
        if (c.built != nullptr)
        {
            EXPECT_TRUE(mJournal.Has(c.built));
        }
        else
        {
            EXPECT_EQ(game.GetField(), before) << "the old field stays";
        }
        // A transition is recognised by the new field's last call being the carried one, as at the
        // end of the first switch above.
        EXPECT_EQ(mJournal.calls.size() >= 1 && mJournal.calls.back().find("carried") != std::string::npos,
                  c.transition);
        EXPECT_EQ(Kest::game::LiveSnapshotImages(), c.snapshots) << "no picture is lost";
        // Exactly one recording field lives while the game holds a field, and none otherwise, so
        // no field leaks on any path.
        EXPECT_EQ(mJournal.live, game.GetField() != nullptr ? 1 : 0);
        // The common file is written again and construction re-enabled so a broken file or a
        // failed build does not leak into the next row.
        WriteCommon();
        mJournal.construct = true;
    }

    // A level without a previous one (the first), started from the menus, starts without transition and
    // without an error: there is nothing to stand behind it.
    game.DestroyField();
    mJournal.calls.clear();
    ASSERT_TRUE(game.LoadLevel("content/level/no_prev.xml", false));
    // The log is searched for the start of the previous-level message, so any form of that message
    // would fail this check.
    EXPECT_FALSE(Logged("Previous level XML"));
    EXPECT_EQ(mJournal.calls, (std::vector<std::string>{"no_prev.xml built skip=0", "no_prev.xml start_level"}));
    EXPECT_EQ(Kest::game::LiveSnapshotImages(), 0);
    // One that names a previous level which is not there is a fault of the level files, and says so.
    game.DestroyField();
    ASSERT_TRUE(game.LoadLevel("content/level/lost_prev.xml", false));
    EXPECT_TRUE(Logged("Previous level XML 'content/level/gone.xml' invalid!"));

    // A creator that runs out of memory: no field, and the pictures taken from the old one are freed.
    mFactory.register_class(4, [](Kest::app*, config_handle&, config_handle&, bool) { return nullptr; });
    EXPECT_FALSE(game.LoadLevel("content/level/no_prev.xml", false));
    EXPECT_EQ(game.GetField(), nullptr);
    EXPECT_EQ(Kest::game::LiveSnapshotImages(), 0);
}

TEST_F(GameScreen, FieldsComeFromTheirClassOrTheStandIn)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"9\" m_next_level=\"content/level/level_001.xml\"");
    Kest::game& game = StartGame();
    // With every creator removed, the level's class 9 has no creator and the shell builds a
    // stand_in_field instead.
    mFactory.clear();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    auto* stand_in = dynamic_cast<stand_in_field*>(game.GetField());
    ASSERT_NE(stand_in, nullptr) << "nothing registered: the shell's stand-in";
    EXPECT_STREQ(stand_in->get_level_name(), kLevel0);
    EXPECT_STREQ(stand_in->get_next_level_name(), kLevel1);
    EXPECT_EQ(stand_in->get_field_kind(), 9);
    EXPECT_FALSE(stand_in->is_level_finished());
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    Kest::Graphics g(&canvas);
    stand_in->draw(&g);
    // The alpha byte is masked off, so only the colour of the first pixel is compared.
    EXPECT_EQ(canvas.GetBits()[0] & 0xFFFFFFu, 0x101840u) << "a dark blue screen";

    std::vector<int> built;
    mFactory.register_class(9,
                            [&](Kest::app* application, config_handle& level, config_handle&, bool skip)
                            {
                                built.push_back(9);
                                return std::make_unique<RecordingField>(application, level, skip, &mJournal);
                            });
    mFactory.register_default(
        [&](Kest::app* application, config_handle& level, config_handle&, bool skip)
        {
            built.push_back(-1);
            return std::make_unique<RecordingField>(application, level, skip, &mJournal);
        });
    // Both reloads go through the factory again. Class 9 now has its own creator; class 12,
    // written after the game started, has none and uses the default, giving the order 9 then -1.
    ASSERT_TRUE(game.LoadLevel(kLevel0, true));
    WriteLevel(kLevel0, "m_class_type=\"12\"");
    ASSERT_TRUE(game.LoadLevel(kLevel0, true));
    EXPECT_EQ(built, (std::vector<int>{9, -1}));
}

TEST_F(GameScreen, AFinishedLevelLoadsTheNextOrGoesBackToTheMainMenu)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    WriteLevel(kLevel1, "m_class_type=\"3\"");
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    // With these journal settings the recording field reports its level as finished and names the
    // next level to load.
    mJournal.finish_levels = true;
    mJournal.next_level = "content/level/missing.xml";
    game.UpdateF(1.0f);
    EXPECT_EQ(game.GetField(), nullptr) << "a next level that cannot be loaded ends the level";
    EXPECT_EQ(game.GetGui()->get_current_group(), Kest::game::main_menu_group);
    EXPECT_TRUE(Logged("Level XML 'content/level/missing.xml' invalid!"));
    // Once the level ends no victory check is made on the finished field in that cycle.
    EXPECT_FALSE(mJournal.Has("level_000.xml check_victory"));

    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    mJournal.next_level = kLevel1;
    mJournal.calls.clear();
    game.UpdateF(1.0f);
    // The finished field is replaced by level_001 within the same update.
    EXPECT_STREQ(game.GetField()->get_level_name(), kLevel1);
    // The new field goes on in the same cycle and is asked for its first dialog.
    EXPECT_TRUE(mJournal.Has("level_001.xml check_victory"));
    EXPECT_TRUE(mJournal.Has("level_001.xml show_next_dialog"));
    // The new field's first dialog is asked for directly instead of waiting as a pending continue.
    EXPECT_FALSE(game.IsDialogContinuePending());
}

TEST_F(GameScreen, ClosingTheTutorialWindowLetsTheNextDialogFollowOnceItHasFaded)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::app& application = StartApp();
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    // This update lets the field show its first dialog before the tutorial group is entered.
    game.UpdateF(1.0f); // the level's first dialog
    Enter(25);
    mJournal.calls.clear();
    game.CloseTutorialGroup();
    EXPECT_EQ(game.GetGui()->get_current_group(), 1);
    // Fade speed 0.05 a unit: 20 units to fade out.
    EXPECT_EQ(game.GetDialogContinueTime(), static_cast<int>(application.GetGameTime() + 20.0f));
    for (int i = 0; i < 19; ++i)
        game.UpdateF(1.0f);
    EXPECT_FALSE(mJournal.Has("level_000.xml show_next_dialog"));
    game.UpdateF(1.0f);
    game.UpdateF(1.0f);
    // After 19 units the dialog has not followed; two more updates bring exactly one
    // show_next_dialog, so it does not repeat once shown.
    EXPECT_EQ(mJournal.Count("level_000.xml show_next_dialog"), 1);
}

TEST_F(GameScreen, AFreshInstallationNamesItsFirstProfileAndEscapeTakesItBack)
{
    WriteGui();
    WritePlayers("<root user_qty=\"0\"/>");
    Kest::app& application = StartApp();
    Kest::game& game = StartGame();
    profile_manager& profiles = *application.GetProfiles();
    ASSERT_EQ(profiles.get_player_count(), 0);
    Enter(0);
    // With no players, an update on the main menu creates one named "New Player", starting at
    // level_000, and opens group 9.
    game.UpdateF(1.0f);
    ASSERT_EQ(profiles.get_player_count(), 1);
    EXPECT_STREQ(profiles.get_player(0)->value.name->c_str(), "New Player");
    EXPECT_STREQ(profiles.get_player(0)->value.next_level->c_str(), kLevel0);
    EXPECT_EQ(game.GetGui()->get_current_group(), 9);
    game.UpdateF(1.0f);
    // A second update in group 9 does not add another player.
    EXPECT_EQ(profiles.get_player_count(), 1) << "not again while the name is asked for";

    game.OnKeyPressed(27);
    // Escape in group 9 removes the new player and returns to the main menu, so the next update
    // creates one again.
    EXPECT_EQ(profiles.get_player_count(), 0);
    EXPECT_EQ(game.GetGui()->get_current_group(), 0);
    game.UpdateF(1.0f);
    EXPECT_EQ(profiles.get_player_count(), 1) << "the next cycle creates it anew";
}

TEST_F(GameScreen, DropsItsFieldOnceTheMainMenuHasFadedIn)
{
    WriteGui();
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    WriteOnePlayer();
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    // The drop is only requested here; it waits for the main menu's fade.
    game.DropFieldOnMainMenu();
    Enter(0);
    game.GetGui()->set_group_fade(0, 0.5f);
    // At fade 0.5 the field is still kept; at 1.0 it is destroyed and no recording field remains
    // alive.
    game.UpdateF(1.0f);
    EXPECT_NE(game.GetField(), nullptr);
    game.GetGui()->set_group_fade(0, 1.0f);
    game.UpdateF(1.0f);
    EXPECT_EQ(game.GetField(), nullptr);
    EXPECT_EQ(mJournal.live, 0);
}

TEST_F(GameScreen, HudButtonsUnderThePointerShowTheirTooltips)
{
    // Slot 2 (widget 1007) and the menu button (7) as labels of the play group.
    WriteGui("<group_1 widgets_qty=\"2\"><widget_0 type=\"7\" id=\"1007\" x=\"100\" y=\"700\" w=\"40\" "
             "h=\"41\"/><widget_1 type=\"7\" id=\"7\" x=\"900\" y=\"20\" w=\"60\" h=\"30\"/></group_1>");
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    Kest::Widget* slot = game.GetGui()->get_widget(1007);
    Kest::Widget* menu = game.GetGui()->get_widget(7);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(menu, nullptr);
    struct Case
    {
        bool over_slot;
        bool over_menu;
        std::vector<std::string> tooltips;
    };
    // A tooltip with -1 at 0,0 is asked for when the pointer is over neither button. The slot
    // reports 12 at the middle of its left edge: y 700 + 41 / 2 = 720 in integer division. The
    // menu button at 900,20 with height 30 gives 900,35. When both are under the pointer the slot
    // comes first.
    const Case cases[] = {
        {false, false, {"level_000.xml tooltip -1 0,0"}},
        {true, false, {"level_000.xml tooltip 12 100,720"}}, // the slot's bonus, at its left edge's middle
        {false, true, {"level_000.xml tooltip 7 900,35"}},
        {true, true, {"level_000.xml tooltip 12 100,720", "level_000.xml tooltip 7 900,35"}},
    };
    for (const Case& c : cases)
    {
        // Setting is_over directly puts the pointer over a button without any mouse events.
        slot->is_over = c.over_slot;
        menu->is_over = c.over_menu;
        mJournal.calls.clear();
        game.UpdateF(1.0f);
        std::vector<std::string> tooltips;
        for (const std::string& call : mJournal.calls)
            if (call.find("tooltip") != std::string::npos)
                tooltips.push_back(call);
        EXPECT_EQ(tooltips, c.tooltips);
    }
    // Outside play no tooltip is asked for, though the pointer is still over both: the one up is taken down.
    for (const int group : {2, 5, 7, 11, 25})
    {
        SCOPED_TRACE(group);
        Enter(group);
        mJournal.calls.clear();
        game.UpdateF(1.0f);
        std::vector<std::string> tooltips;
        for (const std::string& call : mJournal.calls)
            if (call.find("tooltip") != std::string::npos)
                tooltips.push_back(call);
        // Each group outside play asks only for the -1 tooltip, which takes down the one shown in
        // play.
        EXPECT_EQ(tooltips, std::vector<std::string>{"level_000.xml tooltip -1 0,0"});
    }
}

TEST_F(GameScreen, TheMainMenuDecorationBlinksInAFixedRhythmWithoutARandomProgram)
{
    WriteGui("<group_0 widgets_qty=\"1\"><widget_0 type=\"7\" id=\"88803\" x=\"0\" y=\"0\" w=\"10\" "
             "h=\"10\"/></group_0>");
    // The decoration widget 88803 of the main menu blinks under these two settings.
    WriteGameSettings("main_menu_blink_delay_max=\"30\" main_menu_blink_time=\"10\"");
    Kest::game& game = StartGame();
    Enter(0);
    const Kest::Widget* decoration = game.GetGui()->get_widget(88803);
    ASSERT_NE(decoration, nullptr);
    // On for the blink time, off for the longest pause, from the first cycle on.
    std::string seen;
    for (int i = 0; i < 90; ++i)
    {
        game.UpdateF(1.0f);
        seen += decoration->visible ? '#' : '.';
    }
    // Each phase lasts one cycle longer than its setting: 11 on for the blink time of 10, then 31
    // off for the pause of 30. That is a period of 42, so 90 cycles are 42 + 42 + 6 and end 6
    // cycles into the third blink.
    EXPECT_EQ(seen, std::string(11, '#') + std::string(31, '.') + std::string(11, '#') + std::string(31, '.') +
                        std::string(6, '#'));

    // Nothing blinks while the main menu is faded out.
    game.GetGui()->set_group_fade(0, 0.2f);
    const bool shown = decoration->visible;
    for (int i = 0; i < 40; ++i)
        game.UpdateF(1.0f);
    EXPECT_EQ(decoration->visible, shown);
}

namespace
{

// Logs every editor call into the given journal; IsOpen reports the public open flag, so a test
// opens and closes the editor by setting it.
class RecordingEditor : public level_editor
{
public:
    explicit RecordingEditor(std::vector<std::string>* calls) : m_calls(calls) {}
    bool IsOpen() const override { return open; }
    void Draw(Kest::Graphics*) override { m_calls->push_back("editor draw"); }
    void KeyDown(int key) override { m_calls->push_back("editor key " + std::to_string(key)); }
    void MouseMove(int x, int y) override { m_calls->push_back("editor move " + Point(x, y)); }
    void MouseDrag(int x, int y) override { m_calls->push_back("editor drag " + Point(x, y)); }
    void MouseDown(int x, int y, int, int) override { m_calls->push_back("editor down " + Point(x, y)); }
    void MouseUp(int x, int y, int, int) override { m_calls->push_back("editor up " + Point(x, y)); }
    void MouseWheel(int steps) override { m_calls->push_back("editor wheel " + std::to_string(steps)); }

    // Closed by default, so the editor starts out letting the field have drawing and the mouse.
    bool open = false;

private:
    static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    // Not owned; the vector must outlive the editor, here the fixture's journal.
    std::vector<std::string>* m_calls;
};

} // namespace

// In developer mode the editor sees the input first; while it is open it takes drawing, moves, releases and
// the wheel from the field.
TEST_F(GameScreen, TheOpenEditorTakesDrawingAndTheMouse)
{
    WriteGui();
    WriteGameSettings("cheats=\"1\"");
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    RecordingEditor* editor = nullptr;
    mFactory.set_editor_creator(
        [&](Kest::app*)
        {
            auto made = std::make_unique<RecordingEditor>(&mJournal.calls);
            editor = made.get();
            return made;
        });
    Kest::game& game = StartGame();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(1);
    Kest::MemoryImage canvas;
    canvas.Create(1024, 768);
    Kest::Graphics g(&canvas);

    mJournal.calls.clear();
    game.OnMouseMove(512, 384);
    game.OnMouseButtonDown(512, 384, 0, 1);
    game.OnMouseButtonUp(512, 384, 0, 1);
    game.OnMouseWheel(2);
    game.OnKeyPressed(66);
    game.Draw(&g);
    // While closed the editor sees only the press and the key. The move, release and draw go to
    // the field, and the wheel reaches neither, so nothing is logged for it.
    EXPECT_EQ(mJournal.calls,
              (std::vector<std::string>{"level_000.xml move 0.000,0.000", "editor down 512,384",
                                        "level_000.xml down 0.000,0.000 0 1", "level_000.xml up 0.000,0.000 0 1",
                                        "editor key 66", "level_000.xml draw"}));

    editor->open = true;
    mJournal.calls.clear();
    game.OnMouseMove(10, 20);
    game.OnMouseDrag(11, 21);
    game.OnMouseButtonUp(12, 22, 0, 1);
    game.OnMouseWheel(-1);
    game.Draw(&g);
    // While open the editor sees each call first; moves and drags still reach the field as moves,
    // for example 10,20 as (10 - 512) / 512 = -0.980 and (384 - 20) / 512 = 0.711. The release,
    // wheel and draw stop at the editor.
    EXPECT_EQ(mJournal.calls, (std::vector<std::string>{"editor move 10,20", "level_000.xml move -0.980,0.711",
                                                        "editor drag 11,21", "level_000.xml move -0.979,0.709",
                                                        "editor up 12,22", "editor wheel -1", "editor draw"}));
}

TEST_F(GameScreen, TheCurrentPlayerFollowsTheWindowMode)
{
    WriteGui();
    Kest::app& application = StartApp();
    Kest::game& game = StartGame();
    profile_manager& profiles = *application.GetProfiles();
    ASSERT_TRUE(application.is_windowed());
    game.UpdateF(1.0f);
    // The game starts windowed, and the first update leaves player 0 marked as windowed.
    EXPECT_FALSE(profiles.get_player(0)->value.fullscreen) << "the saved windowed player stays windowed";

    application.set_screen_mode(false, false);
    ASSERT_FALSE(application.is_windowed());
    // After the switch to full screen the next update marks player 0 as full screen and sets the
    // game's options to match.
    game.UpdateF(1.0f);
    EXPECT_TRUE(profiles.get_player(0)->value.fullscreen);
    EXPECT_TRUE(game.GetOptions().full_screen);
}

TEST_F(GameScreen, TheHeroWaitsWhileTheVictoryScreenSlidesIn)
{
    // Widget 7100 slides into group 7 over 30 units from 200 pixels to the left, and the hero walk
    // waits for that slide.
    WriteGui("<group_7 widgets_qty=\"1\"><widget_0 type=\"7\" id=\"7100\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" "
             "shift_time=\"30\" sx=\"-200\"/></group_7>");
    WriteGameSettings(std::string("hero_speed=\"0.01\" hero_spline=\"") + kHeroSpline + "\"");
    WriteLevel(kLevel0, "m_class_type=\"3\"");
    Kest::game& game = StartGame();
    ASSERT_TRUE(game.LoadLevel(kLevel0, false));
    Enter(7);
    game.StartHeroWalk(0.0f, 1.0f);
    for (int i = 0; i < 29; ++i)
        game.UpdateF(1.0f);
    // 29 updates lie within the 30-unit slide, so the walk has not moved.
    EXPECT_EQ(game.GetHeroWalkPosition(), 0.0f) << "still sliding in";
    for (int i = 0; i < 12; ++i)
        game.UpdateF(1.0f);
    EXPECT_GT(game.GetHeroWalkPosition(), 0.05f);
    // Of the 41 updates in all, only those after the slide move the walk at 0.01 a unit, roughly
    // 0.11, hence the range 0.05 to 0.13.
    EXPECT_LT(game.GetHeroWalkPosition(), 0.13f);
}
