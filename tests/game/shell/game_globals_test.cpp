#include "effects/particle_driver.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/game_globals.hpp"
#include "platform/fs.hpp"
#include "sound/sound_driver.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

const std::string kTemplate = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root user_qty=\"0\" last_user=\"0\"/>\n";

std::string ProductFolder()
{
    return Platform::DataHome() + "/Kelmo Interactive/Pebbly Wayfare";
}

// A run's start and shutdown of the globals in the test's folder, as the program's entry does them with
// its content folder current.
class GameGlobals : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("content");
        TestSupport::WriteFile("content/game_app.xml",
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root mProdName=\"Test\" />\n");
        std::filesystem::create_directories("save");
        TestSupport::WriteFile("save/user.xml", kTemplate);
    }
    void TearDown() override { set_game_folders("./save", "./log"); }

    // The log of a finished run in that folder.
    static std::string Log(const std::string& folder) { return TestSupport::ReadFile(folder + "/log_0.html"); }
};

TEST_F(GameGlobals, FirstRunMakesTheFoldersAndCopiesTheTemplateOnce)
{
    start_game_globals(Platform::DataHome());
    const std::string save = ProductFolder() + "/save";
    const std::string log = ProductFolder() + "/log";
    EXPECT_EQ(std::string(get_save_folder()), save);
    EXPECT_EQ(std::string(get_log_folder()), log);
    EXPECT_TRUE(Platform::IsDirectory(save));
    EXPECT_TRUE(Platform::IsDirectory(log));
    EXPECT_EQ(TestSupport::ReadFile(save + "/user.xml"), kTemplate);
    EXPECT_NE(GetSoundManager(), nullptr);
    EXPECT_NE(ParticleQ::GetParticleManager(), nullptr);
    EXPECT_NE(RandomQ::GetRandomManager(), nullptr);
    EXPECT_NE(GetFileSystem(), nullptr);
    shutdown_game_globals();
    // The libraries start in their order: the particle driver, then the spline driver.
    const std::string started = Log(log);
    const auto particles = started.find("ParticleQ: Using EngineQ driver...");
    const auto splines = started.find("SplineQ: Using EngineQ driver...");
    ASSERT_NE(particles, std::string::npos);
    ASSERT_NE(splines, std::string::npos);
    EXPECT_LT(particles, splines);
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_EQ(ParticleQ::GetParticleManager(), nullptr);
    EXPECT_EQ(std::string(get_save_folder()), "./save");
    EXPECT_EQ(Log(log).find("Detected unreleased memory"), std::string::npos);

    // A later run keeps the player's file.
    const std::string played = "<?xml version=\"1.0\"?>\n<root user_qty=\"1\"/>\n";
    TestSupport::WriteFile(save + "/user.xml", played);
    start_game_globals(Platform::DataHome());
    shutdown_game_globals();
    EXPECT_EQ(TestSupport::ReadFile(save + "/user.xml"), played);
}

TEST_F(GameGlobals, LeakLineOnlyWhenCountedBlocksAreLive)
{
    start_game_globals(Platform::DataHome());
    void* kept = counted_malloc(10);
    shutdown_game_globals();
    EXPECT_NE(Log(ProductFolder() + "/log").find("Detected unreleased memory 14 bytes"), std::string::npos);
    counted_free(kept);
}

// A folder that cannot be made leaves its default, and the message about it reaches the log made after it.
TEST_F(GameGlobals, FolderFailuresFallBackAndAreLoggedOnceTheLogExists)
{
    std::filesystem::create_directories(ProductFolder());
    TestSupport::WriteFile(ProductFolder() + "/log", "a file where the folder should be");
    start_game_globals(Platform::DataHome());
    EXPECT_EQ(std::string(get_save_folder()), ProductFolder() + "/save");
    EXPECT_EQ(std::string(get_log_folder()), "./log");
    shutdown_game_globals();
    EXPECT_NE(Log("./log").find("Can't create directory '" + ProductFolder() + "/log'"), std::string::npos);
}

// The fallback folders are relative to the content folder the program made current: the player is told
// where that is, not "./save", which would name the folder their shell happens to be in.
TEST_F(GameGlobals, UnwritableDataFolderNamesTheFolderProgressGoesTo)
{
    TestSupport::WriteFile("blocker", "a file where the data folder should be");
    const game_folder_result result = settle_game_folders("blocker/share");
    EXPECT_EQ(result.save, "./save");
    const std::string here = std::filesystem::current_path().string();
    EXPECT_NE(result.problem.find("can't write its data folder '" + here +
                                  "/blocker/share/Kelmo Interactive/Pebbly "
                                  "Wayfare'"),
              std::string::npos)
        << result.problem;
    EXPECT_NE(result.problem.find("progress is saved in '" + here + "/save'"), std::string::npos) << result.problem;
    EXPECT_EQ(result.problem.find("./"), std::string::npos) << result.problem;
}

TEST_F(GameGlobals, FolderChecksLeaveTheCurrentFolderAlone)
{
    const auto before = std::filesystem::current_path();
    EXPECT_TRUE(directory_exists("save"));
    EXPECT_FALSE(directory_exists("save/user.xml"));
    EXPECT_FALSE(directory_exists("missing"));
    EXPECT_FALSE(directory_exists(nullptr));
    EXPECT_EQ(std::filesystem::current_path(), before);

    // A data folder that does not exist yet is made.
    const game_folder_result fresh = settle_game_folders("fresh/share");
    EXPECT_EQ(fresh.save, "fresh/share/Kelmo Interactive/Pebbly Wayfare/save");
    EXPECT_EQ(fresh.log, "fresh/share/Kelmo Interactive/Pebbly Wayfare/log");
    EXPECT_TRUE(fresh.messages.empty());
    EXPECT_EQ(TestSupport::ReadFile(fresh.save + "/user.xml"), kTemplate);

    const game_folder_result none = settle_game_folders("");
    EXPECT_EQ(none.save, "./save");
    EXPECT_EQ(none.log, "./log");
    EXPECT_TRUE(none.messages.empty());
}

} // namespace
