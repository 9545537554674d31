// The single-instance lock: one holder per folder and name, released with the holder, and the wake-up
// datagram.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using namespace Platform;

TEST(InstanceLock, OneHolderPerName)
{
    const std::string folder = RuntimeDir();
    std::unique_ptr<InstanceLock> first;
    ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", first), InstanceResult::kAcquired);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<InstanceLock> second;
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", second), InstanceResult::kAlreadyRunning);
    EXPECT_EQ(second, nullptr);
    std::unique_ptr<InstanceLock> other;
    EXPECT_EQ(AcquireInstanceLock(folder, "OtherMutex", other), InstanceResult::kAcquired);

    first.reset();
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", second), InstanceResult::kAcquired);
}

TEST(InstanceLock, LockFileIsPrivateAndNamesAreMadeSafe)
{
    std::unique_ptr<InstanceLock> lock;
    ASSERT_EQ(AcquireInstanceLock(RuntimeDir(), "a/b\\c", lock), InstanceResult::kAcquired);
    const std::string path = RuntimeDir() + "/a_b_c.lock";
    ASSERT_TRUE(Exists(path));
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(InstanceLock, NotificationsReachTheHolderOnce)
{
    const std::string folder = RuntimeDir();
    EXPECT_FALSE(NotifyInstance(folder, "ProductMutex"));
    std::unique_ptr<InstanceLock> lock;
    ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kAcquired);
    EXPECT_FALSE(lock->TakeNotification());
    EXPECT_TRUE(NotifyInstance(folder, "ProductMutex"));
    EXPECT_TRUE(NotifyInstance(folder, "ProductMutex"));
    EXPECT_TRUE(lock->TakeNotification());
    EXPECT_FALSE(lock->TakeNotification());
    lock.reset();
    EXPECT_FALSE(NotifyInstance(folder, "ProductMutex"));
}

TEST(InstanceLock, MissingFolderIsMade)
{
    std::unique_ptr<InstanceLock> lock;
    EXPECT_EQ(AcquireInstanceLock(RuntimeDir() + "/not/yet", "ProductMutex", lock), InstanceResult::kAcquired);
    EXPECT_TRUE(IsDirectory(RuntimeDir() + "/not/yet"));
}

// The folder, not the runtime folder nor the path it is named by, decides: a second start with another
// runtime folder, another working folder and a path through a link finds the lock taken and wakes the holder.
// A folder path too long for a socket address still carries the wake-up.
TEST(InstanceLock, OneHolderPerFolderHoweverItIsReached)
{
    const std::string data = TestSupport::TestDir() + "/data";
    const std::string deep = data + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    for (const std::string& folder : {data, deep})
    {
        SCOPED_TRACE(folder.size());
        std::unique_ptr<InstanceLock> first;
        ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", first), InstanceResult::kAcquired);

        const std::string runtime = GetEnv("XDG_RUNTIME_DIR");
        SetEnv("XDG_RUNTIME_DIR", TestSupport::TestDir() + "/other-runtime");
        const std::string link = TestSupport::TestDir() + "/link";
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(folder, link);
        std::filesystem::create_directories("elsewhere");
        const std::string cwd = CurrentDirectory();
        ASSERT_TRUE(ChangeDirectory("elsewhere"));
        std::unique_ptr<InstanceLock> second;
        EXPECT_EQ(AcquireInstanceLock(link, "ProductMutex", second), InstanceResult::kAlreadyRunning);
        EXPECT_EQ(AcquireInstanceLock("../link", "ProductMutex", second), InstanceResult::kAlreadyRunning);
        EXPECT_TRUE(NotifyInstance(link, "ProductMutex"));
        EXPECT_TRUE(first->TakeNotification());
        // Another folder is another program's data: its lock is free.
        EXPECT_EQ(AcquireInstanceLock(RuntimeDir(), "ProductMutex", second), InstanceResult::kAcquired);
        second.reset();
        ASSERT_TRUE(ChangeDirectory(cwd));
        SetEnv("XDG_RUNTIME_DIR", runtime);

        // The socket goes with the holder, the lock file stays for the next start.
        first.reset();
        EXPECT_FALSE(Exists(folder + "/ProductMutex.sock"));
        EXPECT_TRUE(Exists(folder + "/ProductMutex.lock"));
        EXPECT_FALSE(NotifyInstance(folder, "ProductMutex"));
    }
}

// Something other than a plain file under the lock's name is never opened through, written or taken as the
// lock: the start runs on without one.
TEST(InstanceLock, OnlyAPlainFileIsTakenAsTheLock)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string lock_path = folder + "/ProductMutex.lock";
    const std::string target = TestSupport::TestDir() + "/target.txt";
    TestSupport::WriteFile(target, "keep me");
    std::filesystem::create_directories(folder);

    std::filesystem::create_symlink(target, lock_path);
    std::unique_ptr<InstanceLock> lock;
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kFailed);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(TestSupport::ReadFile(target), "keep me");
    std::filesystem::remove(lock_path);

    std::filesystem::create_directory(lock_path);
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kFailed);
    std::filesystem::remove(lock_path);

    // A dangling link would have the lock made wherever it points.
    const std::string planted = TestSupport::TestDir() + "/planted.lock";
    std::filesystem::create_symlink(planted, lock_path);
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kFailed);
    EXPECT_FALSE(Exists(planted));
}

} // namespace
