/*
 * Tests AllocationTracker's leak report. Blocks are recorded with Track and dropped with Untrack,
 * then listed by address in mem_leaks.txt and echoed to the debugger output, which the fixture
 * redirects into a file through PEBBLY_DEBUG_FILE. A report comes from WriteLeakReport or from the
 * destructor of a tracker that was used. Each report opens with a date line that changes per run,
 * so tests compare only what follows it.
 */
#include "framework/devtools/allocation_tracker.hpp"
#include "platform/fs.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The rule of 59 dashes that separates the leak lines from the total.
const std::string kRule(59, '-');

class AllocationTrackerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mDebugFile = TestSupport::TestDir() + "/debug.txt";
        Platform::SetEnv("PEBBLY_DEBUG_FILE", mDebugFile);
    }
    void TearDown() override { Platform::SetEnv("PEBBLY_DEBUG_FILE", ""); }

    // The report after its dated title line, which is checked and cut off.
    static std::string BodyAfterTitle(const std::string& report)
    {
        static const std::regex title("Memory Leak Report for [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n");
        std::smatch match;
        // Only the shape of the date is checked, and position 0 ensures the title opens the report
        // with nothing before it.
        if (!std::regex_search(report, match, title) || match.position(0) != 0)
        {
            ADD_FAILURE() << "no title in: " << report;
            return report;
        }
        return match.suffix();
    }

    std::string mDebugFile;
};

} // namespace

// Records come out in address order, not call order: a.cpp at blocks[0] precedes b.cpp though it
// was tracked second. The second Track at blocks[2] replaces its record, so old.cpp and its 999
// bytes vanish, and file names are cut to 259 characters. The total is 1 + 2 + 3000 = 3003 bytes,
// shown as 2KB because 3003 / 1024 rounds down to 2; one byte is written "1 byte".
TEST_F(AllocationTrackerTest, LeakReportListsLiveBlocksInAddressOrder)
{
    char blocks[4];
    const std::string longName(300, 'n');
    AllocationTracker tracker;
    tracker.Track(&blocks[1], 2, "b.cpp", 20);
    tracker.Track(&blocks[0], 1, "a.cpp", 10);
    tracker.Track(&blocks[2], 999, "old.cpp", 1);
    tracker.Track(&blocks[2], 3000, longName.c_str(), 5); // replaces the record
    tracker.Track(&blocks[3], 8, "freed.cpp", 30);
    tracker.Untrack(&blocks[3]);
    tracker.Untrack(&blocks[3] + 1); // unknown address: nothing
    tracker.WriteLeakReport();

    const std::string report = TestSupport::ReadFile("mem_leaks.txt");
    EXPECT_EQ(BodyAfterTitle(report), "a.cpp(10) : Leak 1 byte\n"
                                      "b.cpp(20) : Leak 2 bytes\n" +
                                          longName.substr(0, 259) + "(5) : Leak 3000 bytes\n" + kRule +
                                          "\n"
                                          "Total Unfreed: 3003 bytes (2KB)\n\n");
    // The debugger output gets the same lines after an empty one.
    EXPECT_EQ(TestSupport::ReadFile(mDebugFile), "\n" + report);
}

// A tracker that never saw a Track writes no file when destroyed. One that tracked and then
// untracked everything still writes a report whose total is 0.
TEST_F(AllocationTrackerTest, DestructorReportsOnlyWhenSomethingWasTracked)
{
    {
        AllocationTracker unused;
    }
    EXPECT_FALSE(TestSupport::FileExists("mem_leaks.txt"));

    int block = 0;
    {
        AllocationTracker tracker;
        tracker.Track(&block, 4, "x.cpp", 1);
        tracker.Untrack(&block);
        EXPECT_TRUE(tracker.WasUsed());
    }
    EXPECT_EQ(BodyAfterTitle(TestSupport::ReadFile("mem_leaks.txt")), kRule + "\nTotal Unfreed: 0 bytes (0KB)\n\n");
}

TEST_F(AllocationTrackerTest, UnopenableReportFileWritesNothing)
{
    // A directory in the report's place makes the file unopenable, and the debugger output then
    // stays empty too.
    std::filesystem::create_directory("mem_leaks.txt");
    int block = 0;
    AllocationTracker tracker;
    tracker.Track(&block, 4, "x.cpp", 1);
    tracker.WriteLeakReport();
    EXPECT_EQ(TestSupport::ReadFile(mDebugFile), "");
    tracker.Untrack(&block);
}

// Each of 4 threads tracks 500 two-byte blocks and untracks all but its first 10. That leaves 4 ×
// 10 × 2 = 80 bytes, which is 0KB after dividing by 1024.
TEST_F(AllocationTrackerTest, TracksFromManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 500;
    std::vector<std::vector<char>> blocks(kThreads, std::vector<char>(kBlocks));
    AllocationTracker tracker;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&tracker, &blocks, t]
            {
                for (int i = 0; i < kBlocks; ++i)
                    tracker.Track(&blocks[t][i], 2, "thread.cpp", i);
                for (int i = 10; i < kBlocks; ++i)
                    tracker.Untrack(&blocks[t][i]);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    tracker.WriteLeakReport();
    const std::string report = TestSupport::ReadFile("mem_leaks.txt");
    EXPECT_NE(report.find("Total Unfreed: 80 bytes (0KB)\n"), std::string::npos) << report;
}

TEST_F(AllocationTrackerTest, ProcessTrackerIsAlive)
{
    // Tracking through the process-wide tracker would leave a report behind at exit; its report alone
    // proves it is alive.
    WriteLeakReport();
    // The free WriteLeakReport reports the process-wide tracker, and the test expects it to hold
    // no blocks.
    EXPECT_EQ(BodyAfterTitle(TestSupport::ReadFile("mem_leaks.txt")), kRule + "\nTotal Unfreed: 0 bytes (0KB)\n\n");
}
