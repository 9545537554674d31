// The driver itself: its fixture builds, its layouts read back, its pointer reaches cell centres in field
// space, and its clock runs at one unit per update.

#include "tests/game/chain/chain_driver.hpp"
#include "tests/support/log_file_fixture.hpp"

#include <gtest/gtest.h>

namespace
{

// The driver is made after the log and reset before the log's own teardown, because the driver
// writes to a log that must already exist.
class ChainDriverTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<ChainDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }
    std::unique_ptr<ChainDriver> mDriver;
};

} // namespace

TEST_F(ChainDriverTest, FixtureBuildsAPlacedBoardThatLayoutsReadBack)
{
    ChainFixture fixture;
    fixture.width = 4;
    fixture.height = 6;
    game_field_chain* chain = mDriver->BuildChain(fixture);
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->established);
    EXPECT_EQ(chain->cell_count(), 24);
    ASSERT_NE(chain->under_mask, nullptr) << "the fixture's hit picture was found";
    // Row 0 holds four brick kinds; row 1 has a hole, a stone, a kind-2 brick and the player's
    // character at column 3; row 2 starts with a special object. Board should give back each row
    // followed by a newline, and Cell(3, 1) must carry the player's character id.
    const std::vector<std::string> rows = {"2345", "#S2P", "O222", "2222", "3333", "4444"};
    mDriver->LayOut(rows);
    std::string expected;
    for (const std::string& row : rows)
        expected += row + "\n";
    EXPECT_EQ(mDriver->Board(), expected);
    EXPECT_EQ(mDriver->Cell(3, 1).npc, chain->player_npc_id);
}

TEST_F(ChainDriverTest, PointerAndClockUseFieldSpaceAndUnitSteps)
{
    ASSERT_NE(mDriver->BuildChain(ChainFixture{}), nullptr);
    // With a 1024 x 768 screen, x' = 2x/1024 - 1 maps 0 to -1 and 1024 to 1, and y' = 0.75 -
    // 1.5y/768 maps 0 to 0.75 and 768 to -0.75.
    EXPECT_FLOAT_EQ(mDriver->FieldX(0.0f), -1.0f);
    EXPECT_FLOAT_EQ(mDriver->FieldX(1024.0f), 1.0f);
    EXPECT_FLOAT_EQ(mDriver->FieldY(0.0f), 0.75f);
    EXPECT_FLOAT_EQ(mDriver->FieldY(768.0f), -0.75f);
    const auto [x, y] = mDriver->Centre(2, 3);
    // Default board: 6 columns of 96 give a left edge at 512 - 288. Column 2 adds 2 * 96 and a
    // half column of 48, and odd half row 3 adds 24 more. The 12 half rows of 28 give a top at 384
    // - 168, then 3 * 28 plus half a row.
    EXPECT_FLOAT_EQ(x, 512.0f - 288.0f + 2 * 96.0f + 48.0f + 24.0f) << "odd half rows sit right";
    EXPECT_FLOAT_EQ(y, 384.0f - 168.0f + 3 * 28.0f + 14.0f);
    const float before = mDriver->host.clock;
    mDriver->Step(25);
    EXPECT_FLOAT_EQ(mDriver->host.clock, before + 25.0f);
    int steps = 0;
    // The condition first holds on its 101st check, but only 10 steps are allowed, so RunUntil
    // reports false.
    EXPECT_FALSE(mDriver->RunUntil([&steps] { return ++steps > 100; }, 10));
}
