// Every level the game ships, level_000 onwards, played to its win by its own mode's headless bot within ten
// minutes of game time: the chain levels by the chain bot, each mini-game by its mode's bot. The level is built
// as the game builds it after a level change into the same file (no slide-in), from the built content folder.
// A level whose mode has no bot in this build is skipped and named.

#include "effects/random_manager.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/game_field_kibu.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "tests/game/chain/chain_bot.hpp"
#include "tests/game/minigames/composition_bot.hpp"
#include "tests/game/minigames/hidden_object_bot.hpp"
#include "tests/game/minigames/jam_bot.hpp"
#include "tests/game/minigames/kibu_bot.hpp"
#include "tests/game/minigames/pattern_bot.hpp"
#include "tests/game/minigames/tornado_bot.hpp"
#include "tests/game/minigames/turn_catch_bot.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int kTenMinutes = 60000; // updates of one clock unit (1/100 s)
constexpr const char* kCommon = "content/level/common.xml";
constexpr int kChainClass = 3;

std::vector<std::string> ShippedLevels()
{
    std::vector<std::string> levels;
    const std::regex name("level_[0-9][0-9][0-9]\\.xml");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PW_CONTENT_DIR) + "/level", error))
        if (std::regex_match(entry.path().filename().string(), name))
            levels.push_back("content/level/" + entry.path().filename().string());
    std::sort(levels.begin(), levels.end());
    return levels;
}

int ClassType(const std::string& text)
{
    std::smatch found;
    return std::regex_search(text, found, std::regex("m_class_type=\"([0-9]+)\"")) ? std::stoi(found[1].str()) : -1;
}

class ShippedLevel : public LogFileTest, public testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
    }

    // The pictures the level and the common file name.
    static std::vector<std::string> Pictures(const std::string& text)
    {
        std::vector<std::string> pictures = TestSupport::NamedPictures(text);
        for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(kCommon)))
            pictures.push_back(name);
        return pictures;
    }
    static void WithPlayer(FieldDriver& driver)
    {
        driver.host.group = 1;
        driver.host.players = true;
        driver.host.player_score = 0;
    }

    // Builds the level as its mode, starts it and lets the mode's bot play it to the victory screen.
    template <class Mode>
    static void PlayWith(const std::string& file, const std::string& text, bool (*bot)(FieldDriver&, Mode&, int))
    {
        FieldDriver driver;
        driver.RegisterPictures(Pictures(text));
        driver.Seed(1);
        Mode* field = driver.BuildWith<Mode>(file, kCommon, true);
        ASSERT_NE(field, nullptr);
        field->start_level();
        WithPlayer(driver);
        EXPECT_TRUE(bot(driver, *field, kTenMinutes));
        // Some bots stop once the victory has started: the walk to the exit and the window follow.
        for (int i = 0; i < kTenMinutes && !driver.host.GroupShown(7); ++i)
        {
            driver.Step();
            field->check_victory();
        }
        EXPECT_TRUE(driver.host.GroupShown(7));
    }
};

TEST(ShippedLevels, RunFromLevel000ToTheLastLevel011)
{
    const std::vector<std::string> levels = ShippedLevels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), "content/level/level_000.xml");
    EXPECT_EQ(levels.back(), "content/level/level_011.xml");
    EXPECT_EQ(levels.size(), 12u) << "no gap in the numbering";
}

TEST_P(ShippedLevel, IsWonByItsModesBotWithinTenMinutesOfGameTime)
{
    const std::string file = GetParam();
    const std::string text = TestSupport::ReadFile(file);
    const int class_type = ClassType(text);
    const bool last = text.find("m_last_level=\"1\"") != std::string::npos;
    SCOPED_TRACE(file + " class " + std::to_string(class_type));
    if (class_type == kChainClass)
    {
        ChainDriver driver;
        driver.RegisterPictures(Pictures(text));
        game_field_chain* chain = driver.BuildLevel(file, kCommon, 1);
        ASSERT_NE(chain, nullptr);
        play_special_animations_as_shipped(*chain,
                                           TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/resources.xml"));
        WithPlayer(driver);
        EXPECT_TRUE(win_chain(driver, *chain, kTenMinutes));
        return;
    }
    if (class_type == game_field_turn_catch::class_type_constant)
    {
        FieldDriver driver;
        driver.RegisterPictures(Pictures(text));
        driver.Seed(1);
        auto* field = driver.BuildWith<game_field_turn_catch>(file, kCommon, true);
        ASSERT_NE(field, nullptr);
        field->start_level();
        WithPlayer(driver);
        std::vector<std::pair<int, int>> clicks;
        EXPECT_TRUE(win_turn_catch(driver, *field, kTenMinutes, &clicks));
        EXPECT_EQ(driver.host.GroupShown(47), last);
        std::string played;
        for (const auto& [x, y] : clicks)
            played += " " + std::to_string(x) + "," + std::to_string(y);
        std::printf("%s: won with obstacles on%s\n", file.c_str(), played.c_str());
        return;
    }
    switch (class_type)
    {
    case game_field_jam::class_type_constant:
        return PlayWith<game_field_jam>(file, text, &win_jam);
    case game_field_tornado::class_type_constant:
        return PlayWith<game_field_tornado>(file, text, &win_tornado);
    case game_field_kibu::class_type_constant:
        return PlayWith<game_field_kibu>(file, text, &win_kibu);
    case game_field_pattern::class_type_constant:
        return PlayWith<game_field_pattern>(file, text, &win_pattern);
    case game_field_hidden_object::class_type_constant:
        return PlayWith<game_field_hidden_object>(file, text, &win_hidden_object);
    case game_field_composition::class_type_constant:
        return PlayWith<game_field_composition>(file, text, &win_composition);
    default:
        GTEST_SKIP() << "no bot for class " << class_type << " in this build";
    }
}

// The obstacles the X11 check replays on level_011 catch the frog there: each is clicked once the field takes
// a click, and the catch must follow the last.
TEST_F(ShippedLevel, TheX11ChecksObstaclesCatchTheFrogOfLevel011)
{
    const std::string file = "content/level/level_011.xml";
    std::vector<std::pair<int, int>> obstacles;
    std::istringstream lines(
        TestSupport::ReadFile(std::string(PW_SOURCE_DIR) + "/tests/game/minigames/turn_catch_level_011_clicks.txt"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            obstacles.emplace_back(std::stoi(line), std::stoi(line.substr(line.find(',') + 1)));
    ASSERT_FALSE(obstacles.empty());
    FieldDriver driver;
    driver.RegisterPictures(Pictures(TestSupport::ReadFile(file)));
    driver.Seed(1);
    auto* field = driver.BuildWith<game_field_turn_catch>(file, kCommon, true);
    ASSERT_NE(field, nullptr);
    field->start_level();
    WithPlayer(driver);
    std::size_t next = 0;
    for (int step = 0; step < kTenMinutes && !field->caught; ++step)
    {
        if (next < obstacles.size() && turn_catch_bot::takes_click(*field))
        {
            const auto [x, y] = obstacles[next++];
            ASSERT_FALSE(field->cell(x, y).blocked()) << "obstacle " << next << " on a blocked cell " << x << "," << y;
            const float px = field->cell(x, y).centre_x;
            const float py = field->cell(x, y).centre_y;
            driver.MoveTo(px, py);
            driver.Press(px, py);
            driver.Release(px, py);
            ASSERT_NE(field->cell(x, y).obstacle, 0) << "obstacle " << next << " not taken";
        }
        ASSERT_FALSE(field->restart_pending) << "the frog escaped after obstacle " << next;
        turn_catch_bot::cycle(driver, *field);
    }
    EXPECT_TRUE(field->caught);
    EXPECT_EQ(next, obstacles.size()) << "caught before the last obstacle";
}

// A frog that hops off level_011's pond opens the level's restart dialog, one window that says so and that the
// board starts again, whose hack brings the restart: the board is then dealt anew, the frog back on its cell.
// The player here sets every lily pad as far from the frog as the pond allows, so it runs straight out.
TEST_F(ShippedLevel, AnEscapeFromLevel011OpensItsRestartDialogAndTheBoardStartsAgain)
{
    const std::string file = "content/level/level_011.xml";
    FieldDriver driver;
    driver.RegisterPictures(Pictures(TestSupport::ReadFile(file)));
    driver.Seed(1);
    auto* field = driver.BuildWith<game_field_turn_catch>(file, kCommon, true);
    ASSERT_NE(field, nullptr);
    field->start_level();
    WithPlayer(driver);
    ASSERT_GE(field->level_restart_dialog_id, 0) << "an escape restarts the board without a word";
    const std::pair start{field->catch_x, field->catch_y};
    int pads = 0;
    for (int step = 0; step < kTenMinutes && !field->restart_pending; ++step)
    {
        if (turn_catch_bot::takes_click(*field))
        {
            int best = -1;
            int far_x = 0;
            int far_y = 0;
            for (int y = 0; y < field->height; ++y)
                for (int x = 0; x < field->width; ++x)
                {
                    const int d = std::abs(x - field->catch_x) * 2 + std::abs(y - field->catch_y);
                    if (!field->cell(x, y).blocked() && d > best)
                        std::tie(best, far_x, far_y) = std::tuple{d, x, y};
                }
            ASSERT_GE(best, 0) << "no free cell";
            const float px = field->cell(far_x, far_y).centre_x;
            const float py = field->cell(far_x, far_y).centre_y;
            driver.MoveTo(px, py);
            driver.Press(px, py);
            driver.Release(px, py);
            ++pads;
        }
        turn_catch_bot::cycle(driver, *field);
    }
    ASSERT_TRUE(field->restart_pending) << "the frog never got away, " << pads << " pads set";
    ASSERT_GE(field->get_current_dialog(), 0) << "the escape opened no dialog";
    const auto& dialog = field->get_dialogs()[field->get_current_dialog()];
    EXPECT_EQ(dialog.id, field->level_restart_dialog_id);
    EXPECT_FALSE(dialog.autoskip) << "no window";
    EXPECT_EQ(dialog.hack_activate, game_field_turn_catch::restart_hack) << "nothing would restart the board";
    ASSERT_GE(dialog.tut_num, 0);
    ASSERT_LT(dialog.tut_num, field->get_tutor_events().size());
    const auto& window = field->get_tutor_events()[dialog.tut_num];
    EXPECT_EQ(window.x + window.sx, dialog.def_x) << "the window stands where the level puts it";
    EXPECT_EQ(window.y + window.sy, dialog.def_y) << "the window stands where the level puts it";
    ASSERT_TRUE(driver.RunUntil([&] { return !field->restart_pending; }, 1000)) << "the board never started again";
    EXPECT_EQ(std::pair(field->catch_x, field->catch_y), start) << "the frog back on its cell";
    int left = 0;
    for (const auto& cell : field->cells)
        left += cell.obstacle != 0 ? 1 : 0;
    EXPECT_EQ(left, 0) << "lily pads left from before the escape";
}

// The first level of each mini-game mode (the lowest number of its class) opens its dialog under the mode's own
// rules as soon as the board is in place: built as after a level change into the same file, with the hero on
// its place, the dialog opens within the first second of play (not before the first update puts the board in
// place), shows a window and stands where the level gives it (def_x, def_y), also in the modes that open a
// dialog at their hero and move it by its window's offsets from there.
class FirstMinigameLevel : public ShippedLevel
{
protected:
    template <class Mode> static void ExpectOpeningDialog(const std::string& file, const std::string& text)
    {
        FieldDriver driver;
        driver.RegisterPictures(Pictures(text));
        driver.Seed(1);
        Mode* field = driver.BuildWith<Mode>(file, kCommon, true);
        ASSERT_NE(field, nullptr);
        field->start_level();
        WithPlayer(driver);
        EXPECT_LT(field->get_current_dialog(), 0) << "a dialog before the board is in place";
        ASSERT_TRUE(driver.RunUntil([&] { return field->get_current_dialog() >= 0; }, 100))
            << "no dialog in the first second of play";
        const auto& dialog = field->get_dialogs()[field->get_current_dialog()];
        EXPECT_FALSE(dialog.autoskip) << "no window";
        ASSERT_GE(dialog.tut_num, 0);
        ASSERT_LT(dialog.tut_num, field->get_tutor_events().size());
        const auto& window = field->get_tutor_events()[dialog.tut_num];
        EXPECT_EQ(window.x + window.sx, dialog.def_x);
        EXPECT_EQ(window.y + window.sy, dialog.def_y);
        EXPECT_EQ(window.w, dialog.w);
    }
};

std::vector<std::string> FirstMinigameLevels()
{
    std::vector<std::string> first;
    std::set<int> seen;
    for (const std::string& level : ShippedLevels())
    {
        const int class_type = ClassType(TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/level/" +
                                                               std::filesystem::path(level).filename().string()));
        if (class_type != kChainClass && seen.insert(class_type).second)
            first.push_back(level);
    }
    return first;
}

TEST_P(FirstMinigameLevel, OpensItsDialogAsTheBoardIsInPlace)
{
    const std::string file = GetParam();
    const std::string text = TestSupport::ReadFile(file);
    switch (ClassType(text))
    {
    case game_field_jam::class_type_constant:
        return ExpectOpeningDialog<game_field_jam>(file, text);
    case game_field_tornado::class_type_constant:
        return ExpectOpeningDialog<game_field_tornado>(file, text);
    case game_field_kibu::class_type_constant:
        return ExpectOpeningDialog<game_field_kibu>(file, text);
    case game_field_pattern::class_type_constant:
        return ExpectOpeningDialog<game_field_pattern>(file, text);
    case game_field_hidden_object::class_type_constant:
        return ExpectOpeningDialog<game_field_hidden_object>(file, text);
    case game_field_composition::class_type_constant:
        return ExpectOpeningDialog<game_field_composition>(file, text);
    case game_field_turn_catch::class_type_constant:
        return ExpectOpeningDialog<game_field_turn_catch>(file, text);
    default:
        FAIL() << file << " is of class " << ClassType(text) << ", no mini-game mode";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FirstMinigameLevel, testing::ValuesIn(FirstMinigameLevels()),
                         [](const testing::TestParamInfo<std::string>& level)
                         { return std::filesystem::path(level.param).stem().string(); });

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLevel, testing::ValuesIn(ShippedLevels()),
                         [](const testing::TestParamInfo<std::string>& level)
                         { return std::filesystem::path(level.param).stem().string(); });

} // namespace
