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

class ShippedChainLevel : public LogFileTest, public testing::WithParamInterface<std::string>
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

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChainLevel, testing::ValuesIn(ShippedChainLevels()),
                         [](const testing::TestParamInfo<std::string>& level)
                         { return std::filesystem::path(level.param).stem().string(); });

} // namespace
