// Memory running out while the player file is read or saved, at every point along the way: the game never ends
// for it (nothing escapes the profile manager, its destructor neither), and nothing of the file is lost: either
// the file is still as it was, or it is kept whole beside the new one. A program of its own, since it replaces
// the allocation functions of the whole program: each allocation is counted, and from a chosen one on (or only
// that one) the allocation fails as it does when the system has no more memory to give.

#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/profile_manager.hpp"
#include "tests/game/shell/profile_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace
{

// Allocations still to go before the first that fails; -1: none fails. once: only that one fails, the later
// ones are given again (memory that came free meanwhile).
long gAllocationsLeft = -1;
bool gFailOnce = false;
long gAllocations = 0; // counted while no failure is armed, to size the sweeps

void* Allocate(std::size_t size)
{
    if (gAllocationsLeft < 0)
        ++gAllocations;
    else if (gAllocationsLeft == 0)
    {
        if (gFailOnce)
            gAllocationsLeft = -1;
        return nullptr;
    }
    else
        --gAllocationsLeft;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

// The blocks these give back are the C library's, from Allocate: free is their match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

#pragma GCC diagnostic pop

namespace
{

// Arms the failure for the life of the object.
class FailingAllocations
{
public:
    FailingAllocations(long after, bool once)
    {
        gFailOnce = once;
        gAllocationsLeft = after;
    }
    ~FailingAllocations() { gAllocationsLeft = -1; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// The allocations fn makes with nothing failing.
template <typename Fn> long AllocationsOf(Fn&& fn)
{
    const long before = gAllocations;
    fn();
    return gAllocations - before;
}

class ProfileMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_counted_live_bytes(0);
        CreateFileSystem(1);
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
        std::filesystem::create_directories(save_folder);
    }
    void TearDown() override
    {
        DestroyLog();
        DestroyFileSystem();
    }

    // The files of the save folder that hold exactly bytes.
    [[nodiscard]] int files_holding(const std::string& bytes) const
    {
        int holding = 0;
        for (const auto& entry : std::filesystem::directory_iterator(save_folder))
            holding += TestSupport::ReadFile(entry.path().string()) == bytes ? 1 : 0;
        return holding;
    }
    void reset_folder(const std::string& bytes) const
    {
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        TestSupport::WriteFile(user_file, bytes);
    }

    const std::string save_folder = TestSupport::TestDir() + "/data/save";
    const std::string user_file = save_folder + "/user.xml";
};

// Steps through about most of count allocations, every one when there are few.
long Stride(long count, long most)
{
    return count / most + 1;
}

// A whole file and a damaged one (a broken quote: the players come from its bytes and it is copied aside), read
// with the allocations failing from each point on and failing once at each point: the reading ends without an
// exception; when it could not finish, what it read is dropped and the file is kept whole; the exit after it
// saves without an exception, and every byte of the file is still there, in user.xml or in a kept copy.
TEST_F(ProfileMemory, AReadThatRunsOutOfMemoryLosesNothingOfTheFile)
{
    write_three_players(user_file);
    const std::string whole = TestSupport::ReadFile(user_file);
    std::string damaged = whole;
    damaged[damaged.find("scores=\"") + 7] = '<';
    for (const std::string& bytes : {whole, damaged})
    {
        SCOPED_TRACE(bytes == whole ? "whole" : "damaged");
        reset_folder(bytes);
        auto reference = std::make_unique<profile_manager>(nullptr, user_file.c_str(), 1.0f, 1.0f);
        const long count = AllocationsOf([&] { reference->restore(); });
        reference.reset();
        ASSERT_GT(count, 100);
        int failed_reads = 0;
        for (const bool once : {false, true})
            for (long after = 0; after < count; after += Stride(count, 100))
            {
                SCOPED_TRACE(std::to_string(after) + (once ? " once" : " on"));
                reset_folder(bytes);
                // Made on an empty folder, so that only the reading runs with the failures armed.
                std::filesystem::rename(user_file, user_file + ".wait");
                auto profiles = std::make_unique<profile_manager>(nullptr, user_file.c_str(), 1.0f, 1.0f);
                std::filesystem::rename(user_file + ".wait", user_file);
                {
                    const FailingAllocations failing(after, once);
                    EXPECT_NO_THROW(profiles->restore());
                }
                const int players = profiles->get_player_count();
                EXPECT_TRUE(players == 0 || players == 3) << players;
                failed_reads += players == 0 ? 1 : 0;
                {
                    const FailingAllocations failing(after, once);
                    EXPECT_NO_THROW(profiles.reset());
                }
                EXPECT_GE(files_holding(bytes), 1) << "the file as it was is gone";
                // What the exit wrote, if anything, is a whole file.
                if (TestSupport::FileExists(user_file) && TestSupport::ReadFile(user_file) != bytes)
                {
                    EXPECT_NE(TestSupport::ReadFile(user_file).find("</root>"), std::string::npos);
                }
            }
        EXPECT_GT(failed_reads, 0) << "some reads ran out of memory";
    }
}

// A save, and the destructor's save, with the allocations failing from each point on and once at each point:
// no exception leaves them, a save that fails says so (false), and the file is then as it was or the whole new
// one; the next save, with memory again, goes through.
TEST_F(ProfileMemory, ASaveThatRunsOutOfMemoryFailsAndLeavesTheFile)
{
    write_three_players(user_file);
    const std::string before = TestSupport::ReadFile(user_file);
    long count = 0;
    {
        profile_manager reference(nullptr, user_file.c_str(), 1.0f, 1.0f);
        reference.add_player("Dee", "");
        count = AllocationsOf([&] { EXPECT_TRUE(reference.save()); });
    }
    ASSERT_GT(count, 100);
    int failed_saves = 0;
    for (const bool once : {false, true})
        for (long after = 0; after < count; after += Stride(count, 100))
        {
            SCOPED_TRACE(std::to_string(after) + (once ? " once" : " on"));
            reset_folder(before);
            auto profiles = std::make_unique<profile_manager>(nullptr, user_file.c_str(), 1.0f, 1.0f);
            profiles->add_player("Dee", "");
            bool saved = true;
            {
                const FailingAllocations failing(after, once);
                EXPECT_NO_THROW(saved = profiles->save());
            }
            failed_saves += saved ? 0 : 1;
            const std::string now = TestSupport::ReadFile(user_file);
            if (!saved)
                EXPECT_EQ(now, before) << "a failed save left the file changed";
            else
                EXPECT_NE(now.find("name=\"Dee\""), std::string::npos);
            EXPECT_TRUE(profiles->save()) << "with memory again";
            // The destructor's save runs out of memory too: nothing leaves it.
            {
                const FailingAllocations failing(after, once);
                EXPECT_NO_THROW(profiles.reset());
            }
            EXPECT_NE(TestSupport::ReadFile(user_file).find("name=\"Dee\""), std::string::npos);
        }
    EXPECT_GT(failed_saves, 0);
}

} // namespace
