// The shipped rolling-bricks level played headless by the bot: built from the game's own content folder with
// its pictures registered, won within ten minutes of game time for several seeds.

#include "effects/random_manager.hpp"
#include "tests/game/minigames/kibu_bot.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kTenMinutes = 60000; // updates of one clock unit
constexpr const char* kCommon = "content/level/common.xml";
constexpr const char* kLevel = "content/level/level_006.xml";

// Every existing picture file the content files name, each once.
std::vector<std::string> NamedPictures(const std::vector<std::string>& files)
{
    std::set<std::string> names;
    for (const std::string& file : files)
        for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(file)))
            names.insert(name);
    return {names.begin(), names.end()};
}

class ShippedKibuLevel : public LogFileTest, public testing::WithParamInterface<std::uint32_t>
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        mDriver = std::make_unique<FieldDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    std::unique_ptr<FieldDriver> mDriver;
};

TEST_P(ShippedKibuLevel, BotWinsByShootingAtThePathEnd)
{
    mDriver->RegisterPictures(NamedPictures({kCommon, kLevel}));
    game_field_kibu* field = mDriver->BuildWith<game_field_kibu>(kLevel, kCommon, false);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->get_field_kind(), game_field_kibu::class_type_constant);
    mDriver->Seed(GetParam());
    RandomQ::SetRandomSeed(field->generator_id, static_cast<std::int32_t>(GetParam()));
    field->start_level();
    ASSERT_GT(field->path->GetValueCount(), 0);
    ASSERT_TRUE(win_kibu(*mDriver, *field, kTenMinutes));
    EXPECT_TRUE(field->chain.empty());
    EXPECT_GT(field->get_level_score(), 0);
    EXPECT_TRUE(mDriver->host.GroupShown(7));
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShippedKibuLevel, testing::Values(1U, 2U, 3U));

} // namespace
