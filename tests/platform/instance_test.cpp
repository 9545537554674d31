// The single-instance lock: one holder per folder and name, released with the holder, and the wake-up
// datagram.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using namespace Platform;

// The test's folders hold no quote, so the name passes the shell as it is.
bool MakeFifo(const std::string& path)
{
    return std::system(("mkfifo '" + path + "'").c_str()) == 0;
}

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

// Something other than a plain file under the lock's name (a link to a file, a dangling link, a link to a
// folder, an empty folder, a pipe) would have turned the guard off: it is removed, never opened through or
// written, and the lock is made in its place, so that a second start still finds the first.
TEST(InstanceLock, ANonPlainEntryGivesWayToTheLock)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string lock_path = folder + "/ProductMutex.lock";
    const std::string target = TestSupport::TestDir() + "/target.txt";
    const std::string target_folder = TestSupport::TestDir() + "/target_folder";
    const std::string planted = TestSupport::TestDir() + "/planted.lock";
    TestSupport::WriteFile(target, "keep me");
    TestSupport::WriteFile(target_folder + "/inside.txt", "keep me too");
    std::filesystem::create_directories(folder);

    struct Case
    {
        const char* what;
        void (*plant)(const std::string& lock, const std::string& target, const std::string& folder,
                      const std::string& planted);
    };
    const Case cases[] = {
        {"a link to a file", [](const std::string& lock, const std::string& file, const std::string&,
                                const std::string&) { std::filesystem::create_symlink(file, lock); }},
        {"a dangling link", [](const std::string& lock, const std::string&, const std::string&,
                               const std::string& dangling) { std::filesystem::create_symlink(dangling, lock); }},
        {"a link to a folder", [](const std::string& lock, const std::string&, const std::string& dir,
                                  const std::string&) { std::filesystem::create_directory_symlink(dir, lock); }},
        {"an empty folder", [](const std::string& lock, const std::string&, const std::string&, const std::string&)
         { std::filesystem::create_directory(lock); }},
        {"a pipe", [](const std::string& lock, const std::string&, const std::string&, const std::string&)
         { ASSERT_TRUE(MakeFifo(lock)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(lock_path);
        c.plant(lock_path, target, target_folder, planted);
        std::unique_ptr<InstanceLock> first;
        ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", first), InstanceResult::kAcquired);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock_path)));
        std::unique_ptr<InstanceLock> second;
        EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", second), InstanceResult::kAlreadyRunning);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(TestSupport::ReadFile(target), "keep me");
        EXPECT_EQ(TestSupport::ReadFile(target_folder + "/inside.txt"), "keep me too");
        EXPECT_EQ(std::filesystem::directory_iterator(target_folder)->path().filename(), "inside.txt");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(planted)));
    }
}

// A folder that holds anything stays as it is, what it holds untouched: no lock is made there.
TEST(InstanceLock, AFolderThatHoldsFilesIsLeftAlone)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string lock_path = folder + "/ProductMutex.lock";
    TestSupport::WriteFile(lock_path + "/notes.txt", "someone's");
    std::unique_ptr<InstanceLock> lock;
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kFailed);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(TestSupport::ReadFile(lock_path + "/notes.txt"), "someone's");
}

} // namespace
