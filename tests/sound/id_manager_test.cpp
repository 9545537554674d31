/*
 * Tests SoundQ's id pool. Ids 0 to 8191 are handed out from a stack starting at the top, BusyID
 * reserves a given id, and ReleaseID puts an id back below every free one. Reaching the limit, ids
 * out of range and releasing an id twice are each logged with the default -1. The same file checks
 * the index adapters, which log an out-of-range read and return a default value, and the three log
 * levels.
 */
#include "sound/id_manager.hpp"
#include "sound/sound_vector_adapter.hpp"
#include "tests/sound/sound_log_fixture.hpp"

#include <set>

using SoundQ::IDManager;

using IdManagerTest = SoundLogTest;

TEST_F(IdManagerTest, HandsOutFromTheTopAndReturnsReleasedIdsLast)
{
    IDManager ids;
    // A fresh pool yields its highest id first and then counts down.
    EXPECT_EQ(ids.RequestID(), 8191);
    EXPECT_EQ(ids.RequestID(), 8190);
    // A released id goes below the ids that are still free, so the next request carries on the
    // count down.
    ids.ReleaseID(8191);
    EXPECT_EQ(ids.RequestID(), 8189);
    // 8191 now sits at the bottom: it comes back only after every other id.
    std::int32_t last = -2;
    // 8190 requests: the 8189 free ids from 8188 down to 0, then 8191 last.
    for (int i = 0; i < 8190; ++i)
        last = ids.RequestID();
    EXPECT_EQ(last, 8191);
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(IdManagerTest, BusyIdIsNeverHandedOutAndTheLimitGivesMinusOne)
{
    IDManager ids;
    // Marking 5 busy takes it out of the pool, leaving 8191 of the 8192 ids to hand out.
    ASSERT_TRUE(ids.BusyID(5));
    std::set<std::int32_t> seen;
    for (int i = 0; i < 8191; ++i)
        seen.insert(ids.RequestID());
    EXPECT_EQ(seen.size(), 8191u);
    EXPECT_EQ(seen.count(5), 0u);
    EXPECT_EQ(seen.count(-1), 0u);
    EXPECT_FALSE(Logged("limit reached"));
    // Only the request past the limit logs anything, and it returns -1.
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_TRUE(Logged("SoundQ: Request ID when limit reached in IDManager that returns default ID -1"));
}

TEST_F(IdManagerTest, BusyIdRefusals)
{
    struct Case
    {
        std::int32_t id;
        bool logged;
    };
    IDManager ids;
    ASSERT_TRUE(ids.BusyID(7));
    // 7 is already busy and is refused without a log line; ids outside 0..8191 are refused with
    // one.
    for (const Case c : {Case{7, false}, Case{8192, true}, Case{-1, true}})
    {
        const int before = CountLogged("Trying BusyID with invalid parameter");
        EXPECT_FALSE(ids.BusyID(c.id)) << c.id;
        EXPECT_EQ(CountLogged("Trying BusyID with invalid parameter") - before, c.logged ? 1 : 0) << c.id;
    }
    EXPECT_TRUE(Logged("Trying BusyID with invalid parameter 8192 in IDManager that returns default ID -1"));
    EXPECT_TRUE(Logged("Trying BusyID with invalid parameter -1 in IDManager that returns default ID -1"));
}

TEST_F(IdManagerTest, BadReleasesAreLoggedAndChangeNothing)
{
    IDManager ids;
    ids.ReleaseID(8192);
    ids.ReleaseID(-3);
    EXPECT_TRUE(Logged("Trying ReleaseID with invalid parameter 8192 in IDManager that returns default ID -1"));
    EXPECT_TRUE(Logged("Trying ReleaseID with invalid parameter -3"));

    // A second release of one id must not put it on the stack twice: two owners would get it.
    const std::int32_t id = ids.RequestID();
    ids.ReleaseID(id);
    ids.ReleaseID(id);
    EXPECT_TRUE(Logged("Trying ReleaseID of id 8191 that is not in use"));
    std::set<std::int32_t> seen;
    // After the double release, all 8192 ids come back exactly once and none is -1.
    for (int i = 0; i < 8192; ++i)
        seen.insert(ids.RequestID());
    EXPECT_EQ(seen.size(), 8192u);
    EXPECT_EQ(seen.count(-1), 0u);
}

TEST_F(IdManagerTest, ClearEmptiesAndResetRefills)
{
    IDManager ids;
    // Clear leaves no free id: requests hit the limit and BusyID refuses even 0.
    ids.Clear();
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_TRUE(Logged("limit reached"));
    EXPECT_FALSE(ids.BusyID(0));
    // Reset refills the whole pool in its first order.
    ids.Reset();
    EXPECT_EQ(ids.RequestID(), 8191);
    EXPECT_TRUE(ids.BusyID(0));
    EXPECT_TRUE(ids.IsBusy(0));
}

TEST_F(IdManagerTest, AdaptersLogBadIndexesAndYieldDefaults)
{
    // Index 3 of a 3-slot table and index -1 are both out of range; each read logs the type and
    // size and yields a null pointer.
    SoundQ::SoundVectorAdapter<int*> table(3);
    int value = 1;
    table[2] = &value;
    EXPECT_EQ(table[2], &value);
    EXPECT_EQ(table[3], nullptr);
    EXPECT_TRUE(Logged("SoundQ: Invalid index 3 requested in SoundVectorAdapter<int*> of size 3"));
    EXPECT_EQ(table[-1], nullptr);
    EXPECT_TRUE(Logged("Invalid index -1 requested in SoundVectorAdapter<int*> of size 3"));

    const SoundQ::SoundVectorAdapter<std::uint32_t> names;
    EXPECT_EQ(names[0], 0u);
    EXPECT_TRUE(Logged("Invalid index 0 requested in SoundVectorAdapter<unsigned int> of size 0"));

    const SoundQ::SoundStringAdapter empty;
    EXPECT_EQ(empty[0], '\0');
    EXPECT_TRUE(Logged("Invalid index 0 requested in SoundStringAdapter of size 0"));
    const SoundQ::SoundStringAdapter word("ogg");
    // The string adapter's size is the text length: index 3 of "ogg" is past the end and yields
    // the null character.
    EXPECT_EQ(word[1], 'g');
    EXPECT_EQ(word[3], '\0');
}

TEST_F(IdManagerTest, LogLevelsAndNullText)
{
    SoundQ::SoundLogInfo("plain line");
    SoundQ::SoundLogWarning("careful");
    SoundQ::SoundLogError("broken");
    // A null text is passed straight to SoundLogError, and the test goes on.
    SoundQ::SoundLogError(static_cast<const char*>(nullptr));
    const std::string log = LogText();
    EXPECT_NE(log.find("SoundQ: plain line"), std::string::npos);
    EXPECT_NE(log.find("SoundQ: careful"), std::string::npos);
    EXPECT_NE(log.find("SoundQ: broken"), std::string::npos);
    EXPECT_NE(log.find("WARNING"), std::string::npos);
    EXPECT_NE(log.find("ERROR"), std::string::npos);
}
