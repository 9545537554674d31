/*
 * Tests of the platform's URL opening: a table pins which addresses IsOpenableUrl accepts, and a
 * fixture installs a small shell script as the process-wide opener so OpenUrl's outcome can be
 * read back from the file the script writes. SetUrlOpener changes state shared by every test, so
 * each fixture test restores it on teardown.
 */
#include "platform/shell.hpp"
#include "tests/support/test_files.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Each row pairs an address with whether it may be opened; SCOPED_TRACE names the failing address.
TEST(OpenUrl, OnlyHttpAndHttpsAddressesAreOpenable)
{
    struct Case
    {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a?b=c&d", true},
        {"https://x", true},
        {"https://", false},
        {"http:/example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"ftp://example.com", false},
        {"", false},
        {" http://example.com", false},
        {"http://example.com/\nsecond", false},
        {"http://example.com/\x7f", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Platform::IsOpenableUrl(c.url), c.openable);
    }
}

class OpenUrlRun : public testing::Test
{
protected:
    void SetUp() override
    {
        mScript = TestSupport::TestDir() + "/opener.sh";
        mOutput = TestSupport::TestDir() + "/opened.txt";
        // Writes its arguments one per line, then renames, so the test never reads a half-written file.
        TestSupport::WriteFile(mScript, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + mOutput +
                                            ".tmp\"\nmv \"" + mOutput + ".tmp\" \"" + mOutput + "\"\n");
        // The script must be executable or launching it would fail and every run test would see
        // kFailed.
        std::filesystem::permissions(mScript, std::filesystem::perms::owner_all);
        Platform::SetUrlOpener(mScript);
    }
    // An empty opener keeps later tests from launching the script.
    void TearDown() override { Platform::SetUrlOpener(""); }

    std::string WaitForOutput()
    {
        // Polls up to 400 × 5 ms, about two seconds, then reads whatever exists.
        for (int i = 0; i < 400 && !TestSupport::FileExists(mOutput); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TestSupport::ReadFile(mOutput);
    }

    std::string mScript;
    std::string mOutput;
};

TEST_F(OpenUrlRun, AddressIsPassedAsOneArgumentWithoutAShell)
{
    // Blanks, quotes and shell syntax must reach the opener as one unchanged argument.
    const std::string url = "https://example.com/a b;touch pwned$(id)'\"";
    ASSERT_EQ(Platform::OpenUrl(url), Platform::OpenUrlResult::kStarted);
    EXPECT_EQ(WaitForOutput(), url + "\n");
    EXPECT_FALSE(TestSupport::FileExists(TestSupport::TestDir() + "/pwned"));
}

TEST_F(OpenUrlRun, RefusedAddressStartsNothing)
{
    EXPECT_EQ(Platform::OpenUrl("file:///etc/passwd"), Platform::OpenUrlResult::kRefused);
    // Leaves time for a wrongly started opener to write its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(TestSupport::FileExists(mOutput));
}

TEST_F(OpenUrlRun, MissingOpenerIsAFailure)
{
    Platform::SetUrlOpener(TestSupport::TestDir() + "/no-such-opener");
    EXPECT_EQ(Platform::OpenUrl("http://example.com"), Platform::OpenUrlResult::kFailed);
}

} // namespace
