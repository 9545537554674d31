// Every chain level the game ships, played to its win by a bot that drags only what a player could drag: at
// each rest it looks at the first brick (or stone) ahead of the hero on its path and drags the longest chain
// of like bricks through it; when there is none, a chain next to it (which breaks a stone or deals the cell's
// neighbours anew), and failing that the board's own hint. Dialogs are read and closed as they come. A level
// counts as won when the hero stands on the exit and the victory screen shows, within ten minutes of game time.

#include "game/chain/chain_hex.hpp"
#include "tests/game/chain/chain_driver.hpp"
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

using Cells = std::vector<std::pair<int, int>>;

constexpr int kTenMinutes = 60000; // updates of one clock unit (1/100 s)
constexpr int kLongestChain = 7;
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

using TestSupport::NamedPictures;

class LevelBot
{
public:
    LevelBot(ChainDriver& driver, game_field_chain& chain) : mDriver(driver), mChain(chain) {}

    // Plays until the victory screen shows; false when ten minutes of game time pass first.
    bool Play()
    {
        while (mSteps < kTenMinutes && !mChain.victory_started)
        {
            if (!Settle())
                break;
            if (mChain.victory_started)
                break;
            const Cells chain = ChooseChain();
            if (chain.empty())
            {
                // Nothing to drag: the board deals itself anew, or the hero is still on its way.
                Run(50);
                continue;
            }
            mDriver.Drag(chain);
            ++mChains;
            Run(5);
        }
        while (mSteps < kTenMinutes && !Closed())
            Cycle();
        return Closed();
    }

    [[nodiscard]] int Steps() const { return mSteps; }
    [[nodiscard]] int Chains() const { return mChains; }

private:
    // One cycle of the game screen: the field's update, then its victory check. A dialog window that leads to
    // another is closed at once, as a player reading quickly would, and the screen opens the next one.
    void Cycle()
    {
        mDriver.Step(1);
        mChain.check_victory();
        if (mChain.dialog_pending())
        {
            mChain.on_dialog_closed();
            mChain.show_next_dialog();
        }
        ++mSteps;
    }
    void Run(int count)
    {
        for (int i = 0; i < count && mSteps < kTenMinutes; ++i)
            Cycle();
    }
    bool Settle()
    {
        while (!mDriver.AtRest() && !mChain.victory_started)
        {
            if (mSteps >= kTenMinutes)
                return false;
            Cycle();
        }
        return true;
    }
    [[nodiscard]] bool Closed() const { return mDriver.host.GroupShown(7) || mDriver.host.GroupShown(21); }

    [[nodiscard]] bool Brick(int x, int y) const
    {
        const brick_cm& cell = mChain.cell_at(x, y);
        return mChain.on_board(x, y) && cell.disabled == 0 && cell.kind >= 2 && cell.stone == 0;
    }

    // The first cell ahead of the hero on its current path that still blocks the way: a brick or a stone.
    bool Blocker(int& bx, int& by) const
    {
        int x = 0;
        int y = 0;
        if (!mChain.find_npc_cell(0, &x, &y))
            return false;
        const brick_cm& hero = mChain.cell_at(x, y);
        if (hero.npc_paths == nullptr || hero.npc_path_index < 0 || hero.npc_path_index >= hero.npc_paths->count)
            return false;
        const int_list& path = *hero.npc_paths->data[hero.npc_path_index];
        bool past = false;
        for (int i = 0; i + 1 < path.count; i += 2)
        {
            const int px = path.data[i];
            const int py = path.data[i + 1];
            const brick_cm& cell = mChain.cell_at(px, py);
            if (past && (cell.stone != 0 || cell.kind >= 2))
            {
                bx = px;
                by = py;
                return true;
            }
            past = past || (px == x && py == y);
        }
        return false;
    }

    // The longest chain of like bricks from (x, y) (a cell a chain may start at), never through avoid, by a
    // depth-first walk over the joinable neighbours.
    Cells LongestFrom(int x, int y, std::pair<int, int> avoid)
    {
        if (!Brick(x, y) || !mChain.can_start_chain(x, y))
            return {};
        const int kind = mChain.cell_at(x, y).kind;
        Cells best;
        Cells walk = {{x, y}};
        const std::function<void()> extend = [&]
        {
            if (walk.size() > best.size())
                best = walk;
            if (static_cast<int>(walk.size()) >= kLongestChain)
                return;
            const auto [cx, cy] = walk.back();
            for (int d = 0; d < 6; ++d)
            {
                int nx = 0;
                int ny = 0;
                chain_hex::step(d, cx, cy, nx, ny);
                const std::pair<int, int> next{nx, ny};
                if (next == avoid || !Brick(nx, ny) || mChain.cell_at(nx, ny).kind != kind ||
                    !mChain.can_join_chain(nx, ny, kind) || std::find(walk.begin(), walk.end(), next) != walk.end())
                    continue;
                walk.push_back(next);
                extend();
                walk.pop_back();
            }
        };
        extend();
        return best.size() >= 3 ? best : Cells{};
    }

    // Pixels between two cells' centres.
    float Distance(std::pair<int, int> a, std::pair<int, int> b) const
    {
        const brick_cm& p = mChain.cell_at(a.first, a.second);
        const brick_cm& q = mChain.cell_at(b.first, b.second);
        return std::hypot(p.base_x - q.base_x, p.base_y - q.base_y);
    }

    Cells ChooseChain()
    {
        int bx = 0;
        int by = 0;
        if (!Blocker(bx, by))
            return Hint();
        if (Cells through = LongestFrom(bx, by, {-1, -1}); !through.empty())
            return through;
        // Else the chain nearest to it: beside it a stone breaks, and any gap near it deals its neighbours
        // anew or pulls it down the fall direction, making room for a new brick.
        Cells best;
        float nearest = 1e9f;
        for (int y = 0; y < mChain.height; ++y)
        {
            for (int x = 0; x < mChain.width; ++x)
            {
                const Cells chain = LongestFrom(x, y, {bx, by});
                float distance = 1e9f;
                for (const auto& cell : chain)
                    distance = std::min(distance, Distance(cell, {bx, by}));
                if (!chain.empty() && (distance < nearest || (distance == nearest && chain.size() > best.size())))
                {
                    best = chain;
                    nearest = distance;
                }
            }
        }
        return best.empty() ? Hint() : best;
    }

    // The board's own hint, when no chain of three is in reach of the hero's way.
    Cells Hint()
    {
        mChain.find_possible_chains();
        Cells hint;
        if (mChain.hint_chains.head != nullptr && mChain.hint_chains.head->value != nullptr)
        {
            const int_list& cells = *mChain.hint_chains.head->value;
            for (int i = 0; i + 1 < cells.count; i += 2)
                hint.emplace_back(cells.data[i], cells.data[i + 1]);
        }
        mChain.clear_hint_chains();
        return hint.size() >= 3 ? hint : Cells{};
    }

    ChainDriver& mDriver;
    game_field_chain& mChain;
    int mSteps = 0;
    int mChains = 0;
};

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
    std::vector<std::string> pictures = NamedPictures(text);
    for (const std::string& name : NamedPictures(TestSupport::ReadFile(kCommon)))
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
        mDriver->host.group = 1;
        mDriver->host.players = true;
        mDriver->host.player_score = 0;
        LevelBot bot(*mDriver, *chain);
        const bool won = bot.Play();
        ASSERT_TRUE(won) << "not won after " << bot.Chains() << " chains in " << bot.Steps() / 100 << " s:\n"
                         << mDriver->Board();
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
        std::printf("%s seed %u: won with %d chains in %.1f s of game time\n", file.c_str(), seed, bot.Chains(),
                    bot.Steps() / 100.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChainLevel, testing::ValuesIn(ShippedChainLevels()),
                         [](const testing::TestParamInfo<std::string>& level)
                         { return std::filesystem::path(level.param).stem().string(); });

} // namespace
