#pragma once
// A text log in the test folder, read back while the test runs: library code reports through it.

#include "engine/log.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>

class LogFileTest : public testing::Test
{
protected:
    void SetUp() override { CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false); }
    void TearDown() override { DestroyLog(); }

    static std::string LogText() { return TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt"); }
    static bool Logged(const std::string& part) { return LogText().find(part) != std::string::npos; }
    static int CountLogged(const std::string& part)
    {
        const std::string text = LogText();
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }
};
