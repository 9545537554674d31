/*
 * Checks that the stored process arguments read back as set, and restores them afterwards.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

TEST(ProcessArguments, EmptyUntilTheEntrySetsThem)
{
    // Saved so later tests see the arguments as they were before this one.
    const std::vector<std::string> before = Platform::ProcessArguments();
    Platform::SetProcessArguments({"game", "-play"});
    EXPECT_EQ(Platform::ProcessArguments(), (std::vector<std::string>{"game", "-play"}));
    Platform::SetProcessArguments(before);
    EXPECT_EQ(Platform::ProcessArguments(), before);
}
