#include "engine/file_system.hpp"
#include "engine/text_registry.hpp"
#include "tests/content/content_validator.hpp"
#include "tests/support/test_files.hpp"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The texts of the source tree, read as the game reads them.
void LoadShippedTexts(TextRegistry& texts)
{
    std::filesystem::create_directories("content");
    TestSupport::WriteFile("content/text.xml", TestSupport::ReadFile(std::string(PW_SOURCE_DIR) + "/content/text.xml"));
    CreateFileSystem(1);
    texts.Load("content/text.xml");
    DestroyFileSystem();
}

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
    TextRegistry texts;
    LoadShippedTexts(texts);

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

// The help pages and the map's hint promise only what the game has: a chain links three stones or more; every
// chain charges the chosen bonus slot; each puzzle stop is told by its move (the log jam's drag along a log, the
// rolling stones' throw, the tornadoes' click, the swap of neighbours, the hidden things' click, the picture's
// pieces, the frog's lily pads); the light bulb hint button comes with some puzzle levels (the log jam, the
// rolling bricks, the hidden objects, the picture puzzle), while the pebble chains, left alone a while, light up
// a chain that can be linked on their own (no button, and never "no hints"); the map picks
// only the levels a player has cleared, by the stones that fly a flag, and keeps no score of its own.
TEST(ShippedContent, HelpPagesPromiseOnlyWhatTheGameHas)
{
    TextRegistry texts;
    LoadShippedTexts(texts);

    struct Claim
    {
        const char* key;
        std::vector<std::string> says;  // each, in any case
        std::vector<std::string> never; // none of these
    };
    const Claim claims[] = {
        {"ID_HELP_TEXT_2", {"three"}, {}},
        {"ID_HELP_TEXT_3", {"every chain"}, {"big chains"}},
        {"ID_HELP_TEXT_4", {"drag each log along", "throw a stone", "click right on each tornado"}, {}},
        {"ID_HELP_TEXT_5", {"swap neighbours", "acorn", "neighbouring pieces", "lily pads", "frog"}, {}},
        {"ID_HELP_TEXT_6", {"light bulb", "puzzle", "pebble chains", "chain you could link"}, {"no hint"}},
        {"ID_HELP_TEXT_7", {"flag", "cleared"}, {"reached", "score"}},
        {"ID_TXT_MAP_HINT", {"stone", "flag"}, {"reached"}},
    };
    const auto lower = [](std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const Claim& claim : claims)
    {
        const std::string text = lower(texts.GetText(claim.key));
        ASSERT_FALSE(text.empty()) << claim.key;
        for (const std::string& word : claim.says)
            EXPECT_NE(text.find(word), std::string::npos) << claim.key << " does not say \"" << word << "\": " << text;
        for (const std::string& word : claim.never)
            EXPECT_EQ(text.find(word), std::string::npos) << claim.key << " says \"" << word << "\": " << text;
    }
}

} // namespace
