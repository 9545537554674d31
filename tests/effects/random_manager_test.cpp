/*
 * Tests the random driver's table of generator programs, keyed by id, through the free functions
 * and one directly built RandomManager. It covers creating a program by class name under an id,
 * refusing taken or out-of-table ids, neutral draws where no program exists, releasing and reusing
 * ids, and seeding from the platform tick. Every test runs between InitRandomDriver in SetUp and
 * DestroyRandomDriver in TearDown. The log-file fixture lets each test count the RandomQ lines
 * that were written. The tick test swaps in FixedTick over gTick, and TearDown clears it again.
 */
#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "platform/clock.hpp"
#include "tests/support/log_file_fixture.hpp"

#include <cstdint>
#include <string>

using namespace RandomQ;

namespace
{

class RandomManagerTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        InitRandomDriver();
    }
    // Teardown runs in the reverse order of SetUp: the driver and the tick source are dropped
    // before the log fixture shuts down.
    void TearDown() override
    {
        DestroyRandomDriver();
        // Clears the source installed by the tick test so that later tests never read gTick.
        Platform::SetTickSource(nullptr);
        LogFileTest::TearDown();
    }
};

// A second creation under a taken id still returns true, but it logs and leaves the first program
// in the slot.
TEST_F(RandomManagerTest, SecondCreationUnderAnIdLogsAndStillSucceeds)
{
    ASSERT_TRUE(CreateRandomProgram("RandomProgramStd", 5));
    RandomProgramNull* first = GetRandomManager()->GetGenerator(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 5);
    EXPECT_TRUE(CreateRandomProgram("RandomProgramCoral", 5));
    EXPECT_TRUE(Logged("RandomQ: Trying RandomManager::CreateGeterator RandomProgramCoral with id already used by "
                       "another generator"));
    // The same pointer comes back, so the Coral program never replaced the Std one.
    EXPECT_EQ(GetRandomManager()->GetGenerator(5), first);
    EXPECT_EQ(RandomNext(5), 0); // still the Std program from seed 0
}

// A failed factory lookup returns false and leaves slot 7 empty, so a later creation there
// succeeds without the allocator's retrieval error.
TEST_F(RandomManagerTest, UnknownClassGivesTheIdBack)
{
    EXPECT_FALSE(CreateRandomProgram("RandomProgramMissing", 7));
    EXPECT_TRUE(Logged("RandomQ: Factory can't create requested object with ID RandomProgramMissing"));
    EXPECT_EQ(GetRandomManager()->GetGenerator(7), nullptr);
    EXPECT_TRUE(CreateRandomProgram("RandomProgramStd", 7));
    EXPECT_FALSE(Logged("Can't retreive ID"));
}

// 8191 is accepted in ReleaseAllEmptiesEverySlot, so 8192 is the first id past the table. Each
// refused id logs exactly one invalid-id line and never an index error.
TEST_F(RandomManagerTest, IdsOutsideTheTableAreRefused)
{
    for (const std::int32_t id : {8192, -1, 100000})
    {
        // The count is taken first because every iteration logs the same text, and only the one
        // new line must be checked.
        const int before =
            CountLogged("RandomQ: Trying RandomManager::CreateGeterator RandomProgramStd with invalid id");
        EXPECT_FALSE(CreateRandomProgram("RandomProgramStd", id)) << id;
        EXPECT_EQ(CountLogged("RandomQ: Trying RandomManager::CreateGeterator RandomProgramStd with invalid id"),
                  before + 1)
            << id;
        EXPECT_EQ(GetRandomManager()->GetGenerator(id), nullptr) << id;
    }
    EXPECT_FALSE(Logged("Invalid index"));
}

// Draws from a missing program answer a neutral value and never log.
TEST_F(RandomManagerTest, DrawsWithoutAProgramGiveNeutralValuesSilently)
{
    struct Case
    {
        const char* what;
        std::int32_t id;
    };
    for (const Case c : {Case{"empty slot", 3}, Case{"id 8192", 8192}, Case{"id -1", -1}})
    {
        // The neutral answer is the lower bound for range draws and 0 for Next.
        EXPECT_EQ(RandomInt(c.id, 10, 20), 10) << c.what;
        EXPECT_EQ(RandomNext(c.id), 0) << c.what;
        EXPECT_EQ(RandomFloat(c.id, 0.5f, 1.0f), 0.5f) << c.what;
        // Seeding and releasing where no program exists must also do nothing and log nothing.
        SetRandomSeed(c.id, 5);
        ReleaseRandomProgram(c.id);
    }
    // Once the driver is destroyed, creation fails and draws stay neutral. TearDown destroys the
    // driver a second time afterwards.
    DestroyRandomDriver();
    EXPECT_FALSE(CreateRandomProgram("RandomProgramStd", 0));
    EXPECT_EQ(RandomInt(0, 10, 20), 10);
    EXPECT_EQ(RandomNext(0), 0);
    EXPECT_EQ(RandomFloat(0, 0.5f, 1.0f), 0.5f);
    EXPECT_EQ(LogText().find("RandomQ"), std::string::npos);
}

TEST_F(RandomManagerTest, DriverDrawsGoToTheProgramUnderTheId)
{
    ASSERT_TRUE(CreateRandomProgram("RandomProgramStd", 0));
    // The two range draws come from the same raw values 0 and 21469 that Next gives after the
    // reseed to 0.
    EXPECT_EQ(RandomInt(0, 0, 9), 0);
    EXPECT_EQ(RandomInt(0, 0, 9), 6);
    SetRandomSeed(0, 0);
    EXPECT_EQ(RandomNext(0), 0);
    EXPECT_EQ(RandomNext(0), 21469);
    // The negative seed is stored as 0, as the parameter check on the next line shows.
    SetRandomSeed(0, -12);
    EXPECT_EQ(GetRandomManager()->GetGenerator(0)->GetParameter(0).value, 0);
    EXPECT_EQ(RandomFloat(0, 1.0f, 1.0f), 1.0f);
}

TEST_F(RandomManagerTest, ReleasedIdsCanBeCreatedAgain)
{
    ASSERT_TRUE(CreateRandomProgram("RandomProgramPseudoWeight", 100));
    ReleaseRandomProgram(100);
    EXPECT_EQ(GetRandomManager()->GetGenerator(100), nullptr);
    ReleaseRandomProgram(100); // empty now: nothing happens
    EXPECT_TRUE(CreateRandomProgram("RandomProgramCoral", 100));
    // The cast proves the slot now holds the Coral program and not the released PseudoWeight one.
    EXPECT_NE(dynamic_cast<RandomProgramCoral*>(GetRandomManager()->GetGenerator(100)), nullptr);
    EXPECT_FALSE(Logged("RandomQ"));
}

TEST_F(RandomManagerTest, ReleaseAllEmptiesEverySlot)
{
    // This is a standalone manager, not the driver's; the ids include both ends of the table, 0
    // and 8191.
    RandomManager manager;
    for (const std::int32_t id : {0, 100, 101, 8191})
        ASSERT_TRUE(manager.CreateGeterator("RandomProgramStd", id));
    manager.ReleaseAll();
    for (const std::int32_t id : {0, 100, 101, 8191})
    {
        EXPECT_EQ(manager.GetGenerator(id), nullptr);
        // Creating again after ReleaseAll proves that each slot was actually freed, not just
        // hidden from lookup.
        EXPECT_TRUE(manager.CreateGeterator("RandomProgramNull", id)) << id;
    }
    EXPECT_FALSE(Logged("RandomQ"));
}

// The allocator writes through the random library's log.
TEST_F(RandomManagerTest, AllocatorErrorsCarryTheRandomPrefix)
{
    // The allocator is given RandomLog as its log function. After Clear, RequestID answers -1 and
    // logs the limit line.
    EngineQ::IDManager ids(&RandomLog);
    ids.Clear();
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_TRUE(Logged("RandomQ: Request ID when limit reached in IDManager that returns default ID -1"));
    // A null message adds nothing, so only the one line from RequestID carries the prefix.
    RandomLog(static_cast<const char*>(nullptr));
    EXPECT_EQ(CountLogged("RandomQ:"), 1);
}

// Read by FixedTick, which the tick test installs as the platform tick source so that
// SystemTickSeed sees a chosen value.
std::uint32_t gTick = 0;

std::uint32_t FixedTick()
{
    return gTick;
}

// The fields seed from the 32-bit millisecond tick; one above 2147483647 is negative and stored as 0.
TEST_F(RandomManagerTest, TickSeedsAboveTheSignedRangeStoreZero)
{
    struct Case
    {
        std::uint32_t tick;
        std::int32_t stored;
    };
    Platform::SetTickSource(&FixedTick);
    ASSERT_TRUE(CreateRandomProgram("RandomProgramCoral", 101));
    for (const Case c :
         {Case{12345u, 12345}, Case{2147483647u, 2147483647}, Case{2147483648u, 0}, Case{4294967295u, 0}})
    {
        gTick = c.tick;
        // The tick goes through the index setter's clamp: 2147483648u becomes -2147483648 and
        // 4294967295u becomes -1 as int32, and both are stored as 0.
        GetRandomManager()->GetGenerator(101)->SetParameterByIndex(0, SystemTickSeed());
        EXPECT_EQ(GetRandomManager()->GetGenerator(101)->GetParameter(0).value, c.stored) << c.tick;
    }
}

} // namespace
