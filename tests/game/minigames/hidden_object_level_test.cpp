// The shipped hidden-object level played by the bot with the game's content: every object of level_009 is
// found by a click at its centre and the level is won within ten minutes of game time.

#include "game/minigames/game_field_hidden_object.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/minigames/hidden_object_bot.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

constexpr int kTenMinutes = 60000; // updates of one clock unit
const char* const kLevel = "content/level/level_009.xml";
const char* const kCommon = "content/level/common.xml";

class ShippedHiddenObjectLevel : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
    }
};

TEST_F(ShippedHiddenObjectLevel, BotFindsEveryObjectOfLevel009AndWins)
{
    std::vector<std::string> pictures = TestSupport::NamedPictures(TestSupport::ReadFile(kLevel));
    for (const std::string& name : TestSupport::NamedPictures(TestSupport::ReadFile(kCommon)))
        pictures.push_back(name);
    for (const std::uint32_t seed : {1u, 42u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        FieldDriver driver;
        driver.RegisterPictures(pictures);
        driver.Seed(seed);
        auto* field = driver.BuildWith<game_field_hidden_object>(kLevel, kCommon, false);
        ASSERT_NE(field, nullptr);
        field->start_level();
        driver.host.group = 1;
        driver.host.players = true;
        driver.host.player_score = 0;
        EXPECT_EQ(field->objects().size(), 12u);
        EXPECT_EQ(field->types().size(), 3u);
        EXPECT_EQ(field->npcs.size(), 2u);
        ASSERT_TRUE(win_hidden_object(driver, *field, kTenMinutes));
        for (std::size_t t = 0; t < field->types().size(); ++t)
            EXPECT_FLOAT_EQ(field->get_hud_slot_charge(static_cast<int>(t)), 1.0f) << "slot " << t;
        EXPECT_EQ(driver.host.SoundCount(game_field_hidden_object::find_sound), 12);
        EXPECT_EQ(driver.host.SoundCount(game_field_hidden_object::type_complete_sound), 3);
        EXPECT_TRUE(driver.host.GroupShown(game_field_minigame::victory_group));
    }
}

} // namespace
