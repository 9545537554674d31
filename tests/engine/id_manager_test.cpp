/*
 * These tests drive IDManager, which hands out ids 0 to 8191 from the top down, lets BusyID claim
 * a given id out of turn and puts released ids behind every id still free. Each manager is given
 * CaptureLine, so its error lines land in gLines. SetUp empties gLines, so each test reads only
 * the lines its own calls wrote. A test either compares gLines whole or looks for single lines
 * with Logged.
 */
#include "engine/id_manager.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using EngineQ::IDManager;

namespace
{

// The owner's error log: the lines the allocator wrote, without any library prefix.
std::vector<std::string> gLines;

// Its address is passed to each IDManager, so the tests compare the exact text the manager reports
// rather than output it prints.
void CaptureLine(const char* text)
{
    gLines.emplace_back(text);
}

class IdManagerTest : public testing::Test
{
protected:
    // gLines is one global shared by every test, so it is emptied before each test or lines from
    // an earlier test would be counted here.
    void SetUp() override { gLines.clear(); }

    // True when any captured line equals the given text exactly; used where other lines or their
    // order may also be present.
    static bool Logged(const std::string& line)
    {
        for (const std::string& logged : gLines)
            if (logged == line)
                return true;
        return false;
    }
};

TEST_F(IdManagerTest, HandsOutFromTheTopAndReturnsReleasedIdsLast)
{
    IDManager ids(&CaptureLine);
    EXPECT_EQ(ids.RequestID(), 8191);
    EXPECT_EQ(ids.RequestID(), 8190);
    ids.ReleaseID(8191);
    // Releasing 8191 does not make it the next id: 8189 still comes before it.
    EXPECT_EQ(ids.RequestID(), 8189);
    // 8191 now sits at the bottom: it comes back only after every other id.
    std::int32_t last = -2;
    // Free now are 0 to 8188 (8189 ids) plus the released 8191, so 8190 requests run 8188 down to
    // 0 and end on 8191.
    for (int i = 0; i < 8190; ++i)
        last = ids.RequestID();
    EXPECT_EQ(last, 8191);
    EXPECT_TRUE(gLines.empty());
}

TEST_F(IdManagerTest, ClaimedIdIsSkippedAndReleasedIdsComeLast)
{
    IDManager ids(&CaptureLine);
    EXPECT_EQ(ids.RequestID(), 8191);
    // Claiming 8190 out of turn makes the next request skip it; a second claim of the same id is
    // refused with false.
    EXPECT_TRUE(ids.BusyID(8190));
    EXPECT_EQ(ids.RequestID(), 8189);
    EXPECT_FALSE(ids.BusyID(8190));
    ids.ReleaseID(8190);
    std::int32_t id = -2;
    for (int i = 0; i < 8189; ++i) // 8188 down to 0 all go before the released 8190
    {
        id = ids.RequestID();
        ASSERT_NE(id, 8190) << "after " << i << " requests";
    }
    EXPECT_EQ(ids.RequestID(), 8190);
    EXPECT_TRUE(gLines.empty());
}

TEST_F(IdManagerTest, BusyIdIsNeverHandedOutAndTheLimitGivesMinusOne)
{
    IDManager ids(&CaptureLine);
    ASSERT_TRUE(ids.BusyID(5));
    std::set<std::int32_t> seen;
    // With 5 claimed, 8191 of the 8192 ids are left, so 8191 requests give distinct ids, none of
    // them 5 and none -1, and no line is logged until the next request.
    for (int i = 0; i < 8191; ++i)
        seen.insert(ids.RequestID());
    EXPECT_EQ(seen.size(), 8191u);
    EXPECT_EQ(seen.count(5), 0u);
    EXPECT_EQ(seen.count(-1), 0u);
    EXPECT_TRUE(gLines.empty());
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_EQ(gLines,
              std::vector<std::string>{"Request ID when limit reached in IDManager that returns default ID -1"});
}

TEST_F(IdManagerTest, TheRequestAfterAllIdsLogsAndGivesMinusOne)
{
    IDManager ids(&CaptureLine);
    // All 8192 ids, 8191 down to 0, are served before the first -1.
    for (int i = 0; i < 8192; ++i)
        ASSERT_NE(ids.RequestID(), -1) << i;
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_EQ(gLines,
              std::vector<std::string>{"Request ID when limit reached in IDManager that returns default ID -1"});
}

TEST_F(IdManagerTest, BusyIdRefusals)
{
    struct Case
    {
        std::int32_t id;
        const char* line; // null: refused silently
    };
    IDManager ids(&CaptureLine);
    ASSERT_TRUE(ids.BusyID(7));
    // gLines is cleared before each case: an id already taken is refused with no line, while ids
    // outside 0 to 8191 are refused and logged with their value.
    for (const Case c :
         {Case{7, nullptr},
          Case{8192, "Trying BusyID with invalid parameter 8192 in IDManager that returns default ID -1"},
          Case{-1, "Trying BusyID with invalid parameter -1 in IDManager that returns default ID -1"}})
    {
        gLines.clear();
        EXPECT_FALSE(ids.BusyID(c.id)) << c.id;
        if (c.line == nullptr)
            EXPECT_TRUE(gLines.empty()) << c.id;
        else
            EXPECT_EQ(gLines, std::vector<std::string>{c.line}) << c.id;
    }
}

TEST_F(IdManagerTest, BadReleasesAreLoggedAndChangeNothing)
{
    IDManager ids(&CaptureLine);
    ids.ReleaseID(8192);
    ids.ReleaseID(-3);
    EXPECT_TRUE(Logged("Trying ReleaseID with invalid parameter 8192 in IDManager that returns default ID -1"));
    EXPECT_TRUE(Logged("Trying ReleaseID with invalid parameter -3 in IDManager that returns default ID -1"));

    // A second release of one id, or the release of an id never handed out, must not put it on the stack
    // twice: two owners would get it.
    const std::int32_t id = ids.RequestID();
    // 8191 goes back once; the second release and the release of 100, which was never handed out,
    // are logged and ignored.
    ids.ReleaseID(id);
    ids.ReleaseID(id);
    ids.ReleaseID(100);
    EXPECT_TRUE(Logged("Trying ReleaseID of id 8191 that is not in use in IDManager"));
    EXPECT_TRUE(Logged("Trying ReleaseID of id 100 that is not in use in IDManager"));
    // If any bad release had pushed an id twice, 8192 requests would repeat an id and the set
    // would hold fewer than 8192.
    std::set<std::int32_t> seen;
    for (int i = 0; i < 8192; ++i)
        seen.insert(ids.RequestID());
    EXPECT_EQ(seen.size(), 8192u);
    EXPECT_EQ(seen.count(-1), 0u);
    EXPECT_EQ(ids.RequestID(), -1);
}

TEST_F(IdManagerTest, ClearEmptiesAndResetRefills)
{
    IDManager ids(&CaptureLine);
    // Clear leaves no free id: the request gives -1 and logs the limit line, and BusyID(0) is
    // refused.
    ids.Clear();
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_TRUE(Logged("Request ID when limit reached in IDManager that returns default ID -1"));
    EXPECT_FALSE(ids.BusyID(0));
    // Reset refills every id, so the top id 8191 comes first again and 0 can be claimed.
    ids.Reset();
    EXPECT_EQ(ids.RequestID(), 8191);
    EXPECT_TRUE(ids.BusyID(0));
    EXPECT_TRUE(ids.IsBusy(0));
    // IsBusy is true only for an id in use: 1 was never handed out and -1 is out of range.
    EXPECT_FALSE(ids.IsBusy(1));
    EXPECT_FALSE(ids.IsBusy(-1));
}

} // namespace
