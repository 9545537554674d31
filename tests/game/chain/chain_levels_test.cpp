// Every chain level the game ships, played to its win by a bot that drags only what a player could drag: at
// each rest it looks at the first brick (or stone) ahead of the hero on its path and drags the longest chain
// of like bricks through it; when there is none, a chain next to it (which breaks a stone or deals the cell's
// neighbours anew), and failing that the board's own hint. Dialogs are read and closed as they come. A level
// counts as won when the hero stands on the exit and the victory screen shows, within ten minutes of game time.

#include "tests/game/chain/chain_bot.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kTenMinutes = 60000; // updates of one clock unit (1/100 s)
constexpr const char* kCommon = "content/level/common.xml";

// The shipped levels of the chain mode (class type 3) that have a board, by file name relative to the program
// folder. (A level still being written may stand in the list as a stub without one.)
std::vector<std::string> ShippedChainLevels()
{
    std::vector<std::string> levels;
    const std::regex name("level_[0-9][0-9][0-9]\\.xml");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PW_CONTENT_DIR) + "/level", error))
    {
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, name) &&
            TestSupport::ReadFile(entry.path().string()).find("m_class_type=\"3\"") != std::string::npos &&
            TestSupport::ReadFile(entry.path().string()).find("<chain_match") != std::string::npos)
            levels.push_back("content/level/" + file);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

// A chain driver over the shipped content, for a table of cases of type Case.
template <class Case> class ShippedChainTest : public LogFileTest, public testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        mDriver = std::make_unique<ChainDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    std::unique_ptr<ChainDriver> mDriver;
};

using ShippedChainLevel = ShippedChainTest<std::string>;

TEST(ShippedChainLevels, AreTheLevelsOfTheChainMode)
{
    const std::vector<std::string> levels = ShippedChainLevels();
    for (const char* expected :
         {"content/level/level_000.xml", "content/level/level_001.xml", "content/level/level_002.xml",
          "content/level/level_003.xml", "content/level/level_004.xml"})
        EXPECT_NE(std::find(levels.begin(), levels.end(), expected), levels.end()) << expected;
}

TEST_P(ShippedChainLevel, BotWinsWithinTenMinutesOfGameTime)
{
    const std::string file = GetParam();
    const std::string text = TestSupport::ReadFile(file);
    std::vector<std::string> pictures = TestSupport::NamedPictures(text);
    for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(kCommon)))
        pictures.push_back(name);
    const bool last = text.find("m_last_level=\"1\"") != std::string::npos;
    const std::smatch next = [&]
    {
        std::smatch found;
        std::regex_search(text, found, std::regex("m_next_level=\"([^\"]*)\""));
        return found;
    }();
    const std::string next_level = next.size() > 1 ? next[1].str() : std::string();

    for (const std::uint32_t seed : {1u, 7u, 42u})
    {
        SCOPED_TRACE(file + " seed " + std::to_string(seed));
        mDriver.reset(); // the old driver takes its file system down with it
        mDriver = std::make_unique<ChainDriver>();
        mDriver->RegisterPictures(pictures);
        game_field_chain* chain = mDriver->BuildLevel(file, kCommon, seed);
        ASSERT_NE(chain, nullptr);
        play_special_animations_as_shipped(*chain,
                                           TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/resources.xml"));
        mDriver->host.group = 1;
        mDriver->host.players = true;
        mDriver->host.player_score = 0;
        int chains = 0;
        int steps = 0;
        const bool won = win_chain(*mDriver, *chain, kTenMinutes, &chains, &steps);
        ASSERT_TRUE(won) << "not won after " << chains << " chains in " << steps / 100 << " s:\n" << mDriver->Board();
        int x = 0;
        int y = 0;
        EXPECT_TRUE(chain->find_npc_cell(0, &x, &y) && x == chain->exit_x && y == chain->exit_y)
            << "the hero stands on the exit";
        // The victory's sweep has emptied the board by the time its sprites are gone and the screen shows:
        // no brick is left standing, nor one that was still falling in when the hero arrived.
        std::string left;
        for (int i = 0; i < chain->cell_count(); ++i)
        {
            const brick_cm& cell = chain->cells->data[i];
            if (cell.disabled == 0 && cell.kind != 1 && cell.stone == 0 && cell.scale_x > 0.0f)
                left += " " + std::to_string(i % chain->width) + "," + std::to_string(i / chain->width);
        }
        EXPECT_EQ(chain->count_flying_sprites(), 0);
        EXPECT_EQ(left, "") << "cells still showing a brick after the sweep:\n" << mDriver->Board();
        EXPECT_EQ(mDriver->host.GroupShown(21), last);
        EXPECT_EQ(mDriver->host.GroupShown(7), !last);
        const std::string record = "record " + next_level + " " + std::to_string(chain->get_level_score()) + " ";
        std::string records;
        for (const std::string& call : mDriver->host.calls)
            records += call.rfind("record ", 0) == 0 ? call + "\n" : "";
        EXPECT_EQ(records.rfind(record, 0), 0u) << "the next level and the score are written once:\n" << records;
        EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 1) << records;
        EXPECT_GT(chain->get_level_score(), 0);
        std::printf("%s seed %u: won with %d chains in %.1f s of game time\n", file.c_str(), seed, chains,
                    steps / 100.0);
    }
}

// The opening of the first two levels as a newcomer meets it: the level's greeting waits until the board is
// dealt in whole and the hero stands at its start (also when the hero walks in from where the previous level
// left it), and on the very first board a panel then shows which stones to drag, within a few seconds.
struct Opening
{
    const char* level;
    int first_dialog;
    int second_dialog;
    int panel;    // the tutorial event shown once the dialogs have closed, -1 for none checked here
    bool carried; // the hero walks in from mid-board, as after Continue from the previous level's win
};

using ShippedChainOpening = ShippedChainTest<Opening>;

TEST_P(ShippedChainOpening, GreetingWaitsForTheDealtBoardAndTheFirstBoardShowsWhatToDrag)
{
    const Opening& opening = GetParam();
    const std::string file = std::string("content/level/") + opening.level + ".xml";
    std::vector<std::string> pictures = TestSupport::NamedPictures(TestSupport::ReadFile(file));
    for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(kCommon)))
        pictures.push_back(name);
    for (const std::uint32_t seed : {1u, 7u, 42u})
    {
        SCOPED_TRACE(file + " seed " + std::to_string(seed));
        mDriver.reset();
        mDriver = std::make_unique<ChainDriver>();
        mDriver->RegisterPictures(pictures);
        // As the game screen starts a level: built, started and (after Continue) handed the hero's old place;
        // the board then slides in and deals itself.
        game_field_chain* chain = mDriver->Build<game_field_chain>(file, kCommon);
        ASSERT_NE(chain, nullptr);
        mDriver->Seed(seed);
        chain->start_level();
        int hx = 0;
        int hy = 0;
        ASSERT_TRUE(chain->find_npc_cell(0, &hx, &hy));
        if (opening.carried)
        {
            const brick_cm& mid = chain->cell_at(3, 6);
            chain->carry_over_player_npc(static_cast<int>(mid.base_x), static_cast<int>(mid.base_y), 90.0f);
        }
        mDriver->host.group = 1;
        const auto dialog_id = [&]
        {
            const int current = chain->get_current_dialog();
            return current >= 0 && current < chain->get_dialogs().size() ? chain->get_dialogs()[current].id : -1;
        };
        const auto panel_waits = [&]
        { return opening.panel < 0 || chain->get_tutor_events()[opening.panel].auto_activate; };
        // No panel of the level may open before the greeting: it would hold the greeting's window back.
        std::vector<int> panels;
        for (int n = 0; n < chain->get_tutor_events().size(); ++n)
            if (chain->get_tutor_events()[n].pending && chain->get_tutor_events()[n].auto_activate)
                panels.push_back(n);
        if (opening.panel >= 0)
        {
            ASSERT_NE(std::find(panels.begin(), panels.end(), opening.panel), panels.end()) << "the panel is set";
        }
        const auto shown_panel = [&]
        {
            for (int n : panels)
                if (!chain->get_tutor_events()[n].auto_activate)
                    return n;
            return -1;
        };

        int steps = 0;
        while (dialog_id() < 0 && steps < 3000)
        {
            mDriver->Step();
            ++steps;
            ASSERT_EQ(shown_panel(), -1) << "a panel came before the greeting, after " << steps << " updates";
        }
        ASSERT_EQ(dialog_id(), opening.first_dialog) << "no greeting after " << steps << " updates";
        EXPECT_FALSE(chain->any_brick_falling()) << "the greeting came over a board still being dealt";
        std::string empty;
        for (int i = 0; i < chain->cell_count(); ++i)
        {
            const brick_cm& cell = chain->cells->data[i];
            if (cell.disabled == 0 && cell.kind >= 2 && cell.scale_x < 0.999f)
                empty += " " + std::to_string(i % chain->width) + "," + std::to_string(i / chain->width);
        }
        EXPECT_EQ(empty, "") << "cells without their brick under the greeting:\n" << mDriver->Board();
        const brick_cm& hero = chain->cell_at(hx, hy);
        EXPECT_EQ(hero.kind, 1);
        EXPECT_LE(hero.effect_level, 0.00001f) << "the hero is still on its way to its start";

        // The player reads and closes the greeting, then the reply; the game screen shows the next one.
        chain->on_dialog_closed();
        chain->show_next_dialog();
        EXPECT_EQ(dialog_id(), opening.second_dialog);
        EXPECT_TRUE(panel_waits());
        chain->on_dialog_closed();
        chain->show_next_dialog();
        if (opening.panel < 0)
            continue;
        const int closed = steps;
        while (panel_waits() && steps < closed + 3000)
        {
            mDriver->Step();
            ++steps;
        }
        EXPECT_FALSE(panel_waits()) << "no panel on what to drag";
        EXPECT_LE(steps - closed, 300) << "the panel came " << (steps - closed) / 100.0 << " s after the dialogs";
        std::printf("%s seed %u: greeting after %.2f s, panel %.2f s after the dialogs\n", file.c_str(), seed,
                    closed / 100.0, (steps - closed) / 100.0);
    }
}

// A newcomer on level_000 reads the greeting, the reply and the first-chain panel for half a minute each: the
// game screen holds the level's clock while each is up (it stops the board under a dialog; the first-chain
// panel lets the board play on), and the victory screen's time shows the time played without them.
using ShippedLevel000 = ShippedChainTest<int>;

TEST_F(ShippedLevel000, VictoryTimeLeavesOutTheDialogsAndThePanel)
{
    constexpr int kReading = 3000; // updates of one clock unit: 30 s a window
    const std::string file = "content/level/level_000.xml";
    std::vector<std::string> pictures = TestSupport::NamedPictures(TestSupport::ReadFile(file));
    for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(kCommon)))
        pictures.push_back(name);
    mDriver->RegisterPictures(pictures);
    game_field_chain* chain = mDriver->BuildLevel(file, kCommon, 7);
    ASSERT_NE(chain, nullptr);
    chain->reset_tutorial_clock(); // play begins: the panel's delay counts from here
    mDriver->host.group = 1;
    mDriver->host.players = true;
    mDriver->host.player_score = 0;
    mDriver->host.texts = {
        {"ID_LEVEL_STATS_TIME", "Time"}, {"ID_TXT_VICTORY_MIN", " min"}, {"ID_TXT_VICTORY_SEC", " s"}};
    const float start = mDriver->host.clock;
    int held = 0;
    // The game screen's cycles while a window is up: the game clock runs and the level's clock is shifted by
    // as much; the field is updated only under a panel that lets play go on.
    const auto hold = [&](bool board_plays)
    {
        for (int i = 0; i < kReading; ++i)
        {
            if (board_plays)
                mDriver->Step();
            else
                mDriver->host.clock += FieldDriver::kStep;
            chain->shift_clock(FieldDriver::kStep);
            ++held;
        }
    };

    ASSERT_TRUE(mDriver->RunUntil([&] { return chain->get_current_dialog() >= 0; }, 3000)) << "no greeting";
    hold(false);
    chain->on_dialog_closed();
    chain->show_next_dialog();
    hold(false); // the reply
    chain->on_dialog_closed();
    chain->show_next_dialog();
    ASSERT_TRUE(mDriver->RunUntil([&] { return !chain->get_tutor_events()[8].auto_activate; }, 3000))
        << "no first-chain panel";
    hold(true);
    ASSERT_TRUE(win_chain(*mDriver, *chain, kTenMinutes)) << mDriver->Board();

    const float played = (mDriver->host.clock - start - static_cast<float>(held)) / 100.0f;
    std::smatch shown;
    const std::string time = mDriver->host.labels[7007];
    ASSERT_TRUE(std::regex_match(time, shown, std::regex("Time (?:([0-9]+) min )?([0-9]+) s"))) << time;
    const int seconds = (shown[1].matched ? 60 * std::stoi(shown[1].str()) : 0) + std::stoi(shown[2].str());
    EXPECT_NEAR(seconds, played, 1.0) << time << " after " << played << " s of play and " << held / 100
                                      << " s of windows";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChainOpening,
                         testing::Values(Opening{"level_000", 100, 101, 8, false},
                                         Opening{"level_001", 200, 201, -1, false},
                                         Opening{"level_001", 200, 201, -1, true}),
                         [](const testing::TestParamInfo<Opening>& opening)
                         { return std::string(opening.param.level) + (opening.param.carried ? "_carried" : ""); });

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChainLevel, testing::ValuesIn(ShippedChainLevels()),
                         [](const testing::TestParamInfo<std::string>& level)
                         { return std::filesystem::path(level.param).stem().string(); });

} // namespace
