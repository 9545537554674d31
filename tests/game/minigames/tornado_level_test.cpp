// The shipped tornado level, from the built content folder, won by the bot that clicks on the first tornado.

#include "effects/spline.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/tornado_bot.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Passed to win_tornado as max_steps, so for each seed the bot gets at most 60000 driver updates
// to win before the expectation fails.
constexpr int kTenMinutes = 60000; // updates of one clock unit

using TestSupport::NamedPictures;

class ShippedTornadoLevel : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        // Links the built content folder as "content" in the working directory so the relative
        // level paths below resolve; std::filesystem throws if the link cannot be made.
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        mDriver = std::make_unique<FieldDriver>();
    }
    void TearDown() override
    {
        // The driver is released before the base class tears down, so the field it holds goes away
        // first.
        mDriver.reset();
        LogFileTest::TearDown();
    }

    std::unique_ptr<FieldDriver> mDriver;
};

TEST_F(ShippedTornadoLevel, Level007IsWonByClickingTheFirstTornado)
{
    const std::string level = "content/level/level_007.xml";
    const std::string common = "content/level/common.xml";
    // Every picture named by the level file or the common file is registered before any field is
    // built from them.
    std::vector<std::string> pictures = NamedPictures(TestSupport::ReadFile(level));
    for (const std::string& name : NamedPictures(TestSupport::ReadFile(common)))
        pictures.push_back(name);
    mDriver->RegisterPictures(pictures);
    // Each seed reseeds the driver and builds a fresh field, so the win must hold for both random
    // sequences.
    for (const std::uint32_t seed : {1u, 7u})
    {
        SCOPED_TRACE(seed);
        mDriver->Seed(seed);
        auto* field = mDriver->Build<game_field_tornado>(level, common);
        ASSERT_NE(field, nullptr);
        field->start_level();
        // Two swinging paths of two tornadoes each, caught within 60 pixels, the scene at 0.4 until then.
        ASSERT_EQ(field->splines.size(), 2u);
        for (const auto& path : field->splines)
        {
            EXPECT_EQ(path.move_mode, game_field_tornado::swing);
            EXPECT_EQ(path.gen_qty, 2);
            EXPECT_GT(path.spline->GetLength(), 0.0f);
        }
        EXPECT_EQ(field->tornadoes.size(), 4u);
        EXPECT_FLOAT_EQ(field->get_catch_radius(), 60.0f);
        EXPECT_FLOAT_EQ(field->get_over_brightness(), 0.4f);
        EXPECT_TRUE(win_tornado(*mDriver, *field, kTenMinutes));
        EXPECT_TRUE(field->tornadoes.empty());
        EXPECT_GT(field->get_level_score(), 0);
        EXPECT_NEAR(field->get_brightness(), 1.0f, 1e-5f);
    }
}

} // namespace
