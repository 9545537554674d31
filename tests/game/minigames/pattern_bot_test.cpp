// The pattern bot wins boards with holes, stones and a shape of targets within ten simulated minutes, for
// several deals.

#include "tests/game/minigames/pattern_bot.hpp"
#include "tests/game/minigames/pattern_driver.hpp"

#include <gtest/gtest.h>

namespace
{

class PatternBotTest : public LogFileTest
{
};

// 6 x 10: holes in two corners, three stones, four targets in a zigzag down the middle, a target under a
// stone that does not count.
PatternFixture ShapedBoard()
{
    PatternFixture fixture;
    fixture.collect_weight = 3;
    fixture.npc_path = true;
    fixture.npcs = 2;
    fixture.brick_map.assign(60, 0xFFFF0000);
    fixture.stone_map.assign(60, 0);
    fixture.preset_map.assign(60, 0);
    for (const int hole : {0, 5, 54, 59})
        fixture.brick_map[hole] = 0xFF000000;
    for (const int stone : {14, 33, 40})
        fixture.stone_map[stone] = 0xFFFFFFFF;
    for (const int target : {26, 32, 38, 44, 40})
        fixture.preset_map[target] = 0xFF030000;
    return fixture;
}

} // namespace

TEST_F(PatternBotTest, WinsTheShapedBoardForSeveralDeals)
{
    for (const std::uint32_t seed : {1u, 5u, 42u})
    {
        PatternDriver driver;
        game_field_pattern* field = driver.BuildPattern(ShapedBoard(), seed);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(win_pattern(driver, *field, 60000)) << "seed " << seed;
        EXPECT_TRUE(driver.host.GroupShown(game_field_minigame::victory_group));
        EXPECT_TRUE(field->pattern_complete());
        EXPECT_GE(driver.host.SoundCount(game_field_pattern::exchange_sound), 1);
    }
}

TEST_F(PatternBotTest, PathsRunOverNeighboursAroundStonesAndSatisfiedTargets)
{
    PatternDriver driver;
    game_field_pattern& field = *driver.BuildPattern(ShapedBoard(), 3);
    ASSERT_TRUE(driver.Play());
    const std::vector<int> way = pattern_next_path(field);
    ASSERT_GE(way.size(), 2u);
    EXPECT_EQ(field.cells[static_cast<std::size_t>(way.front())].kind, field.collect_kind);
    EXPECT_GE(field.cells[static_cast<std::size_t>(way.back())].target_kind, 0);
    for (std::size_t i = 1; i < way.size(); ++i)
    {
        EXPECT_TRUE(field.neighbours(way[i - 1], way[i]));
        const brick_pattern& cell = field.cells[static_cast<std::size_t>(way[i])];
        EXPECT_FALSE(cell.stone || cell.hole);
    }
}
