#include "engine/file_system.hpp"
#include "engine/text_registry.hpp"
#include "tests/content/content_validator.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(ShippedContent, PassesTheContentCheck)
{
    const std::string folder = PW_PROGRAM_FOLDER;
    if (!std::filesystem::exists(folder + "/content/gui.xml"))
        GTEST_SKIP() << folder << "/content/gui.xml does not exist yet: the menu content has not been built";
    const std::vector<std::string> problems = ContentCheck::ValidateContent(folder);
    std::string lines;
    for (const std::string& line : problems)
        lines += "  " + line + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems in " << folder << ":\n" << lines;
}

// Texts whose key names one situation and that are shown in another say what the player meets there.
TEST(ShippedContent, TextsSayWhatThePlayerMeets)
{
    std::filesystem::create_directories("content");
    TestSupport::WriteFile("content/text.xml", TestSupport::ReadFile(std::string(PW_SOURCE_DIR) + "/content/text.xml"));
    CreateFileSystem(1);
    TextRegistry texts;
    texts.Load("content/text.xml");
    DestroyFileSystem();

    // The welcome label greets whoever is current, the player just made at the first start ("New Player")
    // as well as one coming back.
    const std::string welcome = texts.GetText("ID_WELCOME");
    ASSERT_FALSE(welcome.empty());
    EXPECT_EQ(welcome.find("back"), std::string::npos) << welcome;

    // Shown when the player unticks Full screen on a display that cannot show the game in a window: the
    // game stays in full screen, and the text says why.
    const std::string refusal = texts.GetText("ID_TXT_FULLSCREEN_UNAVAIL");
    EXPECT_NE(refusal.find("window"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("Full screen is not available"), std::string::npos) << refusal;
}

} // namespace
