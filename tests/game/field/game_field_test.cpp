/*
 * Tests how the base field is built from level and common XML files: the defaults for missing
 * keys, the time limit and victory clock, the level statistics labels, the walking sound loop,
 * level lookup, the generic screen and the angle helper. FieldTest writes the files, builds a
 * TestField through Build() and records in mHost what the field asks of its host, so each test
 * checks host calls, labels and log lines alongside the field's getters. TestMode follows the
 * order a mode is built in: the base constructor first, then its own kind and time limit.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <gtest/gtest.h>

namespace
{

// The exact line the constructor logs when either configuration handle is null, CRLF included.
constexpr const char* kNullConfig = "Trying create game_field with NULL xml config objects\r\n";

// A mode as every mode's constructor makes it: the base construction, then its own time limit.
class TestMode : public TestField
{
public:
    TestMode(config_handle* level, config_handle* common, field_host* host)
        : TestField(nullptr, level, common, false, host)
    {
        // Kind 3 is what get_field_kind then reports for this mode.
        m_class_type = 3;
        // A missing root/lose_time reads as 0, which gives the mode a time limit of 0.
        set_time_limit(static_cast<float>(level->get_int("root/lose_time")));
    }
};

} // namespace

TEST_F(FieldTest, MissingConfigurationIsLoggedAndLeavesTheFieldUnconstructed)
{
    WriteLevel("m_ambient_sound=\"300\"");
    WriteCommon("");
    mLevel.open("level.xml");
    mCommon.open("common.xml");
    const struct
    {
        const char* name;
        config_handle* level;
        config_handle* common;
    } cases[] = {
        {"no level", nullptr, &mCommon},
        {"no common file", &mLevel, nullptr},
        {"neither", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Counted before and after, since the log keeps lines from earlier cases.
        const int before = CountLogged(kNullConfig);
        // Cleared so the check after destruction sees only calls made by this field.
        mHost.calls.clear();
        auto field = std::make_unique<TestField>(nullptr, c.level, c.common, false, &mHost);
        EXPECT_FALSE(field->is_constructed());
        EXPECT_EQ(CountLogged(kNullConfig), before + 1);
        // An unconstructed field reports a null level name.
        EXPECT_EQ(field->get_level_name(), nullptr);
        field.reset();
        EXPECT_TRUE(mHost.calls.empty()) << "nothing was started, so nothing is ended: " << mHost.calls.front();
    }
}

TEST_F(FieldTest, LevelWithoutKeysGetsTheDefaults)
{
    WriteLevel("");
    WriteCommon("");
    TestField& field = Build();
    ASSERT_TRUE(field.is_constructed());
    EXPECT_STREQ(field.get_level_name(), "level.xml");
    ASSERT_NE(field.get_next_level_name(), nullptr) << "an empty text, not null";
    EXPECT_STREQ(field.get_next_level_name(), "");
    EXPECT_EQ(field.get_prev_level_name(), "");
    EXPECT_FALSE(field.is_last_level());
    EXPECT_EQ(field.get_font(), nullptr);
    EXPECT_EQ(field.get_background(), nullptr);
    // The base field's time limit when nothing sets one.
    EXPECT_FLOAT_EQ(field.get_time_limit(), 8640000.0f);
    EXPECT_EQ(field.get_field_kind(), 1);
    EXPECT_EQ(field.get_comics_group_after_victory(), 0);
    EXPECT_EQ(field.get_hack_activate_at_start(), 0);
    EXPECT_EQ(field.get_debug_bonus_index(), 0);
    EXPECT_EQ(field.get_debug_color_index(), 2);
    EXPECT_TRUE(field.is_establishing());
    EXPECT_FALSE(field.is_level_finished());
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(field.get_player_npc_fx(i), 1.0f) << "component " << i;
    EXPECT_EQ(field.get_enviro_particles().size(), 0);
    EXPECT_EQ(field.get_enviro_sounds().size(), 0);
    EXPECT_EQ(field.get_enviro_lightmaps().size(), 0);
    EXPECT_EQ(field.get_enviro_overlays().size(), 0);
    // The missing font and effect image are each logged with an empty name after the colon.
    EXPECT_TRUE(Logged("Can't find font in game_field_match3: \r\n"));
    EXPECT_TRUE(Logged("Can't find player_npc_fx_image in game_field (generic): \r\n"));
    // No playlist: the music that plays goes on. The ambient sound id 0 names no sound.
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"clear jumpouts", "ambient 0"}));
    // No sound instance took the place of the id, so -1 is reported.
    EXPECT_EQ(field.get_ambient_sound(), -1);

    // Built on the same open files after the field, showing that the mode's own time limit
    // replaces the base value.
    TestMode mode(&mLevel, &mCommon, &mHost);
    EXPECT_FLOAT_EQ(mode.get_time_limit(), 0.0f) << "a mode without root/lose_time has no time";
    EXPECT_EQ(mode.get_field_kind(), 3);
}

TEST_F(FieldTest, ReadsTheCommonLevelKeys)
{
    WritePng("pics/bg.png", 4, 4, 0xFF102030);
    WritePng("pics/fx.png", 4, 4, 0xFFFFFFFF);
    RegisterPictures({{"pics/bg.png", 1}, {"pics/fx.png", 1}});
    // lose_time is present yet, as the later check shows, the base field ignores it.
    WriteLevel("m_next_level=\"content/level/level_003.xml\" m_prev_level=\"content/level/level_001.xml\" "
               "m_last_level=\"1\" m_ambient_sound=\"300\" m_perc_start=\"0.25\" m_perc_end=\"0.5\" "
               "m_activate_comics_group_after_victory=\"44\" track=\"music/list.xml\" bground_img=\"pics/bg.png\" "
               "hack_activate_at_start=\"6\" lose_time=\"900\"",
               "<chain_match><npc npc_0_switch_lm_size_mode=\"1\"/></chain_match>");
    WriteCommon("m_fscore_speed_x=\"1.5\" player_npc_fx_ps=\"fx/cast.col\"",
                "<chain_match player_npc_fx_image=\"pics/fx.png\"><npc_objects npc_0_switch_lm_size=\"1.75\"/>"
                "</chain_match>");
    // The host finds only collections listed here, so the effect can be launched.
    mHost.collections.insert("fx/cast.col");
    TestField& field = Build();
    ASSERT_TRUE(field.is_constructed());
    EXPECT_STREQ(field.get_next_level_name(), "content/level/level_003.xml");
    EXPECT_EQ(field.get_prev_level_name(), "content/level/level_001.xml");
    EXPECT_TRUE(field.is_last_level());
    EXPECT_FLOAT_EQ(field.get_perc_start(), 0.25f);
    EXPECT_FLOAT_EQ(field.get_perc_end(), 0.5f);
    EXPECT_EQ(field.get_comics_group_after_victory(), 44);
    EXPECT_EQ(field.get_hack_activate_at_start(), 6);
    EXPECT_FLOAT_EQ(field.get_time_limit(), 8640000.0f) << "only the modes read root/lose_time";
    ASSERT_NE(field.get_background(), nullptr);
    EXPECT_EQ(field.get_background()->value.name, "pics/bg.png");
    ASSERT_NE(field.get_player_npc_fx_image(), nullptr);
    EXPECT_TRUE(field.is_npc_0_lm_switched()) << "mode 1 switches at construction";
    EXPECT_FLOAT_EQ(field.get_npc_0_switch_lm_size(), 1.75f);
    EXPECT_EQ(mHost.Count("playlist music/list.xml"), 1);
    EXPECT_EQ(mHost.Count("ambient 300"), 1);
    EXPECT_EQ(field.get_ambient_sound(), 800) << "the playing instance replaces the id";

    // Setting the npc state by hand gives the effect a position, and the collection is launched at
    // (40, 60).
    field.has_npc = true;
    field.npc_x = 40;
    field.npc_y = 60;
    field.launch_player_npc_fx();
    EXPECT_EQ(mHost.Count("collection 40,60"), 1);

    // Destroying the field ends the ambient loop through the host and returns both pictures.
    mField.reset();
    EXPECT_EQ(mHost.Count("attach 204 to 800"), 1) << "the ambient loop is ended";
    EXPECT_EQ(LoadedPictures(), 0) << "every picture went back";
}

TEST_F(FieldTest, PlayerEffectColourIsWhiteOnlyWhenEveryComponentIsDark)
{
    const struct
    {
        const char* attributes;
        float r, g, b, a;
    } cases[] = {
        {"", 1, 1, 1, 1},
        {"player_npc_fx_a=\"0.5\"", 0, 0, 0, 0.5f},
        {"player_npc_fx_r=\"0.005\" player_npc_fx_b=\"0.009\"", 1, 1, 1, 1},
        {"player_npc_fx_r=\"2\" player_npc_fx_g=\"-1\"", 2, -1, 0, 0},
        {"player_npc_fx_r=\"0.2\" player_npc_fx_g=\"0.4\" player_npc_fx_b=\"0.6\" player_npc_fx_a=\"0.8\"", 0.2f, 0.4f,
         0.6f, 0.8f},
    };
    WriteCommon("");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Each case rewrites only the level, and Build() makes a fresh field from it.
        WriteLevel(c.attributes);
        const TestField& field = Build();
        EXPECT_FLOAT_EQ(field.get_player_npc_fx(0), c.r);
        EXPECT_FLOAT_EQ(field.get_player_npc_fx(1), c.g);
        EXPECT_FLOAT_EQ(field.get_player_npc_fx(2), c.b);
        EXPECT_FLOAT_EQ(field.get_player_npc_fx(3), c.a);
    }
}

TEST_F(FieldTest, WalkSoundIdComesFromTheLevelAndFallsBackToTheCommonFile)
{
    const struct
    {
        const char* level;
        const char* common;
        int expected;
    } cases[] = {
        {"7.9", "4", 7},
        {"-3", "4", 4},
        {nullptr, "5.5", 5},
        {"0", "0", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level != nullptr ? c.level : "none");
        WriteLevel("", c.level != nullptr ? std::string("<chain_match npc_move_sound_id=\"") + c.level + "\"/>" : "");
        WriteCommon("",
                    std::string("<chain_match><npc_objects npc_move_sound_id=\"") + c.common + "\"/></chain_match>");
        EXPECT_EQ(Build().get_npc_move_sound_id(), c.expected);
    }
}

TEST_F(FieldTest, ShiftClockMovesTheTimeLimit)
{
    WriteLevel("");
    WriteCommon("");
    TestField& field = Build();
    mHost.clock = 70000.0f;
    // Resetting at clock 70000 leaves the full limit to go.
    field.reset_score_and_clock();
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), 8640000.0f);
    mHost.clock += 300.0f;
    const float before = field.get_time_to_fail();
    // 300 units later the time left has dropped by 300.
    EXPECT_FLOAT_EQ(before, 8640000.0f - 300.0f);
    // shift_clock adds its amount to the time left, as if that span had not passed.
    field.shift_clock(500.0f);
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), before + 500.0f);

    field.set_time_limit(100.0f);
    // set_time_limit replaces the limit but keeps the elapsed 300 and the shift of 500: 100 - 300
    // + 500 = 300.
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), 100.0f - 300.0f + 500.0f);
    mHost.clock += 1000.0f;
    // 1000 more units take it to -700; it is not clamped at 0.
    EXPECT_LT(field.get_time_to_fail(), 0.0f) << "negative once the limit has passed";
}

// The victory's time counts play only: what the game screen held (menus, dialogs, tutorial panels) is left
// out, while the mode's own hold before the first removal is play; neither runs the time limit down.
TEST_F(FieldTest, VictoryTimeLeavesOutWhatTheGameScreenHeld)
{
    WriteLevel("");
    WriteCommon("");
    mHost.texts = {{"ID_LEVEL_STATS_TIME", "Time:"}, {"ID_TXT_VICTORY_MIN", "m"}, {"ID_TXT_VICTORY_SEC", "s"}};
    TestField& field = Build();
    mHost.clock = 70000.0f;
    field.reset_score_and_clock();
    field.SetStatsStart(mHost.clock);
    mHost.clock += 3000.0f; // 30 s of play
    mHost.clock += 11000.0f;
    field.shift_clock(11000.0f); // 110 s of dialogs and panels
    mHost.clock += 2000.0f;
    field.hold_time_limit(2000.0f); // 20 s looking at the board before the first removal
    mHost.clock += 1500.0f;         // 15 s of play
    // Elapsed is 17500; less the 11000 shifted, play is 6500 units, at 100 per second 65 s, shown
    // as 1m 5s. The time to fail also leaves out the 2000 held, losing 4500.
    field.fill_level_stats();
    EXPECT_EQ(mHost.labels[7007], "Time: 1m 5s");
    EXPECT_FLOAT_EQ(field.get_time_to_fail(), 8640000.0f - 4500.0f);
}

TEST_F(FieldTest, LevelStatisticsTexts)
{
    WriteLevel("");
    WriteCommon("");
    const std::map<std::string, std::string> texts = {{"ID_LEVEL_STATS_TIME", "Time:"},
                                                      {"ID_TXT_VICTORY_MIN", "m"},
                                                      {"ID_TXT_VICTORY_SEC", "s"},
                                                      {"ID_LEVEL_STATS_LEVEL_SCORE", "Score:"},
                                                      {"ID_LEVEL_STATS_LEVEL_TOTAL_SCORE", "Total:"}};
    const struct
    {
        const char* name;
        float elapsed;
        bool registry;
        int player_score;
        const char* time;
        const char* total; // null: the total labels keep their text
    } cases[] = {
        {"125.5 s", 12550.0f, true, 1200, "Time: 2m 5s", "Total: 1200"},
        {"59 s: one blank, no minutes", 5900.0f, true, 7, "Time: 59s", "Total: 7"},
        {"exactly one minute", 6000.0f, true, 0, "Time: 1m 0s", "Total: 0"},
        {"no current player", 100.0f, true, -1, "Time: 1s", nullptr},
        {"texts the registry lacks add nothing", 12550.0f, false, 3, " 2 5", " 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without registry texts each lookup adds empty text, leaving only the blanks and numbers,
        // as in " 2 5".
        mHost.texts = c.registry ? texts : std::map<std::string, std::string>{};
        // Preset labels show which ones fill_level_stats overwrites; with no current player (-1)
        // the total labels keep "kept".
        mHost.labels = {{7009, "kept"}, {19009, "kept"}, {20009, "kept"}};
        mHost.player_score = c.player_score;
        TestField& field = Build();
        // 30 + 12 make the level score of 42 that both cases expect, whatever the other two
        // arguments.
        field.add_score(30, false, 2);
        field.add_score(12, true, 0);
        field.SetStatsStart(mHost.clock - c.elapsed);
        field.fill_level_stats();
        const std::string score = c.registry ? "Score: 42" : " 42";
        // The same time, score and total labels are written at each of three base offsets.
        for (const int offset : {7000, 19000, 20000})
        {
            EXPECT_EQ(mHost.labels[offset + 7], c.time);
            EXPECT_EQ(mHost.labels[offset + 8], score);
            EXPECT_EQ(mHost.labels[offset + 9], c.total != nullptr ? c.total : "kept");
        }
    }
}

TEST_F(FieldTest, FirstUpdateShowsThePlayGroupOnce)
{
    WriteLevel("");
    WriteCommon("");
    for (const bool screen : {true, false})
    {
        SCOPED_TRACE(screen ? "with a game screen" : "without one");
        mHost.game_screen = screen;
        TestField& field = Build();
        mHost.calls.clear();
        // Two updates: the play group is shown on the first only, and only when the host has a
        // game screen.
        field.update(1.0f);
        field.update(1.0f);
        EXPECT_FALSE(field.is_establishing());
        EXPECT_EQ(mHost.Count("show 1"), screen ? 1 : 0);
    }
}

TEST_F(FieldTest, WalkLoopFollowsThePlayGroup)
{
    WriteLevel("");
    WriteCommon("");
    TestField& field = Build();
    mHost.calls.clear();
    const struct
    {
        int group;
        bool wish;
        std::vector<std::string> calls;
        int walk_sound;
    } steps[] = {
        {1, false, {}, -1}, {1, true, {"play 116 loop"}, 1}, {1, true, {}, 1},  {2, true, {"stop sound 1"}, -1},
        {2, true, {}, -1},  {1, true, {"play 116 loop"}, 2}, {5, false, {}, 2},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE("step " + std::to_string(step++));
        mHost.calls.clear();
        mHost.group = s.group;
        field.SetWalkWish(s.wish);
        field.update_ambient_sound();
        EXPECT_EQ(mHost.calls, s.calls);
        EXPECT_EQ(field.get_walk_sound(), s.walk_sound);
    }
    mHost.calls.clear();
    mField.reset();
    EXPECT_EQ(mHost.Count("stop sound 2"), 1) << "the destructor ends a playing loop";
}

TEST_F(FieldTest, FindLevelIndexAnswersMinusOneForAnUnlistedLevel)
{
    WriteLevel("");
    WriteCommon("");
    TestField& field = Build();
    // The index is the position of the field's own level name in the host's list.
    mHost.levels = {"content/level/level_000.xml", "level.xml"};
    EXPECT_EQ(field.find_level_index(), 1);
    mHost.levels = {"content/level/level_000.xml", "LEVEL.xml", "level.xml.bak"};
    EXPECT_EQ(field.find_level_index(), -1) << "names compare whole and exactly";
    mHost.levels.clear();
    EXPECT_EQ(field.find_level_index(), -1);
}

TEST_F(FieldTest, GenericScreenIsBlue)
{
    WriteLevel("");
    WriteCommon("");
    mHost.width = 32;
    mHost.height = 24;
    TestField& field = Build();
    Kest::MemoryImage target(nullptr);
    target.Create(32, 24);
    // Cleared first so every checked pixel must come from draw.
    target.Clear();
    Kest::Graphics g(&target);
    field.draw(&g);
    // First pixel, end of row 0, row 12 column 16, and last pixel of the 32x24 screen.
    for (const int at : {0, 31, 12 * 32 + 16, 24 * 32 - 1})
        EXPECT_EQ(target.GetBits()[at], 0xFF0000FFu) << "pixel " << at;
}

TEST_F(FieldTest, AngleBetweenVectors)
{
    const struct
    {
        float ax, ay, bx, by, degrees;
    } cases[] = {
        {1, 0, 0, 1, 90}, {1, 0, -3, 0, 180}, {1, 0, 2, 0, 0}, {1, 1, 0, 5, 45}, {0, 0, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(game_field::angle_between_deg(c.ax, c.ay, c.bx, c.by), c.degrees, 1e-3)
            << c.ax << "," << c.ay << " and " << c.bx << "," << c.by;
}
