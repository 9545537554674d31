#include "platform/command_line.hpp"

#include <gtest/gtest.h>

TEST(ProcessArguments, SystemLineThenOverride)
{
    const std::vector<std::string> system = Platform::ProcessArguments();
    ASSERT_FALSE(system.empty());
    EXPECT_NE(system[0].find("platform_tests"), std::string::npos);
    Platform::SetProcessArguments({"game", "-play"});
    EXPECT_EQ(Platform::ProcessArguments(), (std::vector<std::string>{"game", "-play"}));
    Platform::SetProcessArguments(system);
}
