/*
 * Checks that out-of-range indexes into the sound vector and string adapters yield the element
 * type's default value and log a message carrying the adapter's type and size. It also checks that
 * an ID manager given the sound error logger adds the "SoundQ:" prefix to its errors, and that
 * each log level writes its text. Logged and LogText read the fixture's log back while the test
 * runs.
 */
#include "engine/id_manager.hpp"
#include "sound/sound_log.hpp"
#include "sound/sound_vector_adapter.hpp"
#include "tests/sound/sound_log_fixture.hpp"

using SoundAdapterTest = SoundLogTest;

TEST_F(SoundAdapterTest, AdaptersLogBadIndexesAndYieldDefaults)
{
    // Size 3 allows indexes 0 to 2, so 3 is one past the end and -1 is negative, and both yield
    // nullptr.
    SoundQ::SoundVectorAdapter<int*> table(3);
    int value = 1;
    table[2] = &value;
    EXPECT_EQ(table[2], &value);
    EXPECT_EQ(table[3], nullptr);
    EXPECT_TRUE(Logged("SoundQ: Invalid index 3 requested in SoundVectorAdapter<int*> of size 3"));
    EXPECT_EQ(table[-1], nullptr);
    EXPECT_TRUE(Logged("Invalid index -1 requested in SoundVectorAdapter<int*> of size 3"));

    // A default-constructed adapter has size 0, so even index 0 is invalid and yields 0u.
    const SoundQ::SoundVectorAdapter<std::uint32_t> names;
    EXPECT_EQ(names[0], 0u);
    // The element type is logged as "unsigned int", not as std::uint32_t.
    EXPECT_TRUE(Logged("Invalid index 0 requested in SoundVectorAdapter<unsigned int> of size 0"));

    const SoundQ::SoundStringAdapter empty;
    EXPECT_EQ(empty[0], '\0');
    EXPECT_TRUE(Logged("Invalid index 0 requested in SoundStringAdapter of size 0"));
    // "ogg" has size 3, so index 1 is 'g' and index 3 is past the end, yielding '\0'.
    const SoundQ::SoundStringAdapter word("ogg");
    EXPECT_EQ(word[1], 'g');
    EXPECT_EQ(word[3], '\0');
}

// The sound tables' allocators report through the sound log.
TEST_F(SoundAdapterTest, IdAllocatorErrorsCarryTheSoundPrefix)
{
    EngineQ::IDManager ids(&SoundQ::SoundLogError);
    // The test expects that after Clear no ID is left, so RequestID returns the default -1.
    ids.Clear();
    EXPECT_EQ(ids.RequestID(), -1);
    EXPECT_TRUE(Logged("SoundQ: Request ID when limit reached in IDManager that returns default ID -1"));
    ids.ReleaseID(-3);
    EXPECT_TRUE(Logged("SoundQ: Trying ReleaseID with invalid parameter -3 in IDManager that returns default ID -1"));
}

TEST_F(SoundAdapterTest, LogLevelsAndNullText)
{
    SoundQ::SoundLogInfo("plain line");
    SoundQ::SoundLogWarning("careful");
    SoundQ::SoundLogError("broken");
    // A null text must be accepted, and the lines logged before it must still be found.
    SoundQ::SoundLogError(static_cast<const char*>(nullptr));
    const std::string log = LogText();
    EXPECT_NE(log.find("SoundQ: plain line"), std::string::npos);
    EXPECT_NE(log.find("SoundQ: careful"), std::string::npos);
    EXPECT_NE(log.find("SoundQ: broken"), std::string::npos);
    EXPECT_NE(log.find("WARNING"), std::string::npos);
    EXPECT_NE(log.find("ERROR"), std::string::npos);
}
