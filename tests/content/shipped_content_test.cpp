#include "tests/content/content_validator.hpp"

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

} // namespace
