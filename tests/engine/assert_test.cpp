/*
 * Checks that KEST_ASSERT hands a failure to whatever handler is installed, and that misused
 * Buffer calls reach that handler. SetAssertHandler returns the handler it replaces, so each test
 * keeps that value and puts it back before ending. The recording handler writes into one global
 * record, so a test resets the record before relying on it. Release and debugging builds compile
 * different tests for the default handler: one reads the log file, the other expects the process
 * to die.
 */
#include "engine/assert.hpp"
#include "engine/buffer.hpp"
#include "engine/log.hpp"
#include "tests/support/assert_catcher.hpp"
#include "tests/support/test_files.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using TestSupport::AssertCatcher;

namespace
{

// What the recording handler saw: calls counts its runs, and the other fields hold the arguments
// of the latest run.
struct Failure
{
    int calls = 0;
    std::string condition;
    std::string message;
    std::string file;
    int line = 0;
};

// The handler is a free function, so its record lives at namespace scope and is shared by every
// test that installs it.
Failure gFailure;

void RecordFailure(const char* condition, const char* message, const char* file, int line)
{
    ++gFailure.calls;
    gFailure.condition = condition;
    gFailure.message = message;
    gFailure.file = file;
    gFailure.line = line;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size check runs first so the subtraction can't wrap: a 3-character text against a
    // 15-character tail returns false before compare is reached.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(KestAssert, ReplacedHandlerSeesTheFailureAndTheOldOneComesBack)
{
    gFailure = Failure{};
    const Kest::AssertHandler previous = Kest::SetAssertHandler(&RecordFailure);
    int evaluations = 0;
    KEST_ASSERT(++evaluations == 1, "never fails");
    EXPECT_EQ(gFailure.calls, 0);
    // The failing assertion sits on the next line, and the handler must report that line.
    const int line = __LINE__ + 1;
    KEST_ASSERT(++evaluations == 5, "counted wrong");
    EXPECT_EQ(evaluations, 2); // each condition is evaluated once
    EXPECT_EQ(gFailure.calls, 1);
    EXPECT_EQ(gFailure.condition, "++evaluations == 5");
    EXPECT_EQ(gFailure.message, "counted wrong");
    EXPECT_TRUE(EndsWith(gFailure.file, "assert_test.cpp")) << gFailure.file;
    EXPECT_EQ(gFailure.line, line);

    // Putting previous back returns RecordFailure, the handler it replaces; setting previous again
    // then returns previous itself.
    EXPECT_EQ(Kest::SetAssertHandler(previous), &RecordFailure);
    EXPECT_EQ(Kest::SetAssertHandler(previous), previous);
}

#ifdef NDEBUG
// Release builds log the failure with its place and go on.
TEST(KestAssert, DefaultHandlerLogsFileAndLineAndReleaseBuildsGoOn)
{
    const std::string folder = TestSupport::TestDir() + "/logs";
    CreateLog(folder, 1, false, 0, false);
    const Kest::AssertHandler previous = Kest::SetAssertHandler(nullptr); // the default
    const int line = __LINE__ + 1;
    KEST_ASSERT(1 + 1 == 3, "arithmetic broke");
    Kest::SetAssertHandler(previous);
    DestroyLog();
    const std::string log = TestSupport::ReadFile(folder + "/log_0.txt");
    EXPECT_NE(log.find("ERROR: Assertion failed: arithmetic broke (1 + 1 == 3) at "), std::string::npos) << log;
    EXPECT_NE(log.find("assert_test.cpp:" + std::to_string(line)), std::string::npos) << log;
}
#else
// Debugging builds stop at the failure, after saying where it was.
TEST(KestAssertDeathTest, DefaultHandlerStopsDebuggingBuilds)
{
    const Kest::AssertHandler previous = Kest::SetAssertHandler(nullptr);
    // The expected text is a regular expression, so the parentheses and plus sign of the condition
    // are escaped, and .* takes in the directory before the file name.
    EXPECT_DEATH(KEST_ASSERT(1 + 1 == 3, "arithmetic broke"),
                 "Assertion failed: arithmetic broke \\(1 \\+ 1 == 3\\) at .*assert_test.cpp:");
    Kest::SetAssertHandler(previous);
}
#endif

// Calls that break what the caller guarantees: each reaches the handler once and still gets the safe
// answer it got before the assertion existed.
TEST(KestAssert, BufferMisuseIsAssertedAndAnsweredSafely)
{
    // Each case pairs a contract break with the bit length the one-byte buffer must have
    // afterwards. A 33-bit write is cut to 32 bits, giving 8 + 32. A read past the data still
    // returns the one byte 0xA5. SetData from null leaves the buffer empty.
    const struct
    {
        const char* what;
        std::function<void(Kest::Buffer&)> call;
        std::int64_t bitLength; // after the call, on a buffer holding one byte 0xA5
    } cases[] = {
        {"write 33 bits", [](Kest::Buffer& b) { b.WriteNumBits(0xFFFFFFFFu, 33); }, 8 + 32},
        {"write -1 bits", [](Kest::Buffer& b) { b.WriteNumBits(1, -1); }, 8},
        {"read 40 bits", [](Kest::Buffer& b) { EXPECT_EQ(b.ReadNumBits(40, false), 0xA5); }, 8},
        {"read -3 bits", [](Kest::Buffer& b) { EXPECT_EQ(b.ReadNumBits(-3, true), 0); }, 8},
        {"write from null", [](Kest::Buffer& b) { b.WriteBytes(nullptr, 3); }, 8},
        {"read into null", [](Kest::Buffer& b) { b.ReadBytes(nullptr, 1); }, 8},
        {"set data from null", [](Kest::Buffer& b) { b.SetData(nullptr, 4); }, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AssertCatcher catcher;
        Kest::Buffer buffer;
        buffer.WriteByte(0xA5);
        c.call(buffer);
        // A catcher is built in each pass, so it sees only this case's failure, and each misuse
        // must report exactly once.
        EXPECT_EQ(catcher.Failures().size(), 1u);
        EXPECT_EQ(buffer.GetDataLenBits(), c.bitLength);
    }

    // The same calls within their contract assert nothing.
    AssertCatcher catcher;
    Kest::Buffer buffer;
    // A full 32-bit write, zero-length writes and a null pointer with no bytes are the edges of
    // each contract and must not reach the handler.
    buffer.WriteNumBits(0, 32);
    buffer.WriteNumBits(0, 0);
    buffer.WriteBytes(nullptr, 0);
    buffer.SetData(nullptr, 0);
    EXPECT_TRUE(catcher.Failures().empty());
}
