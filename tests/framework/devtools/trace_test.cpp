/*
 * Tests the trace writer. TracePrintf and TraceWrite append to numbered files, starting with
 * trace1.txt, and switch to the other file once the characters written pass 100000. TraceOutput
 * goes only to the debugger output, which is redirected here into a file. Once a log exists, the
 * trace files go into its directory.
 */
#include "engine/log.hpp"
#include "framework/devtools/trace.hpp"
#include "platform/fs.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>

namespace
{

// The trace file stays open between calls; every test starts and ends with none open.
class Trace : public testing::Test
{
protected:
    void SetUp() override { TraceClose(); }
    void TearDown() override
    {
        TraceClose();
        Platform::SetEnv("PEBBLY_DEBUG_FILE", "");
    }
};

} // namespace

// Each write is 1000 characters. After 100 writes the count is exactly 100000, not past the limit;
// the 101st brings it to 101000 and file 1 closes after it, leaving 49 writes for file 2. Those
// 49000 plus 52 more writes reach 101000 on the 52nd, so the following write reopens file 1 from
// empty.
TEST_F(Trace, FilesRotatePastOneHundredThousandCharacters)
{
    const std::string first(1000, 'a');
    for (int i = 0; i < 150; ++i)
        TracePrintf("%s", first.c_str());
    // File 1 closes with the write that passes 100000 characters; the rest goes to file 2.
    EXPECT_EQ(TestSupport::ReadFile("trace1.txt"), std::string(101000, 'a'));
    EXPECT_EQ(TestSupport::ReadFile("trace2.txt"), std::string(49000, 'a'));

    const std::string second(1000, 'b');
    for (int i = 0; i < 52; ++i)
        TracePrintf("%s", second.c_str());
    EXPECT_EQ(TestSupport::ReadFile("trace2.txt"), std::string(49000, 'a') + std::string(52000, 'b'));

    // The next overflow file is file 1 again, emptied.
    TraceWrite("after");
    EXPECT_EQ(TestSupport::ReadFile("trace1.txt"), "after\n");
    EXPECT_FALSE(TestSupport::FileExists("trace3.txt"));
}

TEST_F(Trace, LineFeedsOfTraceWriteAreNotCounted)
{
    // 99999 plus 1 makes 100000 counted, so "b" pushes the count to 100001 and is the last write
    // into file 1, and "c" starts file 2.
    TraceWrite(std::string(99999, 'x'));
    TraceWrite("a"); // 100000 characters counted: not yet past the limit
    TraceWrite("b");
    TraceWrite("c");
    EXPECT_EQ(TestSupport::ReadFile("trace1.txt"), std::string(99999, 'x') + "\na\nb\n");
    EXPECT_EQ(TestSupport::ReadFile("trace2.txt"), "c\n");
}

TEST_F(Trace, OutputGoesToTheDebuggerNotToFiles)
{
    const std::string debugFile = TestSupport::TestDir() + "/debug.txt";
    Platform::SetEnv("PEBBLY_DEBUG_FILE", debugFile);
    // The format is applied as by printf, so %4lu pads 640 to " 640"; the 5000-character argument
    // comes through whole.
    TraceOutput("Window is            %4lu x %4lu [%2d:%2d]\n", 640ul, 480ul, 4, 3);
    const std::string longText(5000, 'q');
    TraceOutput("%s|", longText.c_str());
    EXPECT_EQ(TestSupport::ReadFile(debugFile), "Window is             640 x  480 [ 4: 3]\n" + longText + "|");
    EXPECT_FALSE(TestSupport::FileExists("trace1.txt"));
}

TEST_F(Trace, FilesGoBesideTheLogOnceThereIsOne)
{
    CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
    TraceWrite("beside the log");
    TraceClose();
    DestroyLog();
    EXPECT_EQ(TestSupport::ReadFile("logs/trace1.txt"), "beside the log\n");
    EXPECT_FALSE(TestSupport::FileExists("trace1.txt"));
}
