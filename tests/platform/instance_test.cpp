// The single-instance lock: one holder per folder and name, released with the holder, and the wake-up
// datagram.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "tests/support/test_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Two starts that find the same planted link, the other start acting between this one's look at the link and its
// removal (at the removal seam): whatever the other did there, one of the two holds the lock, on the file that
// stands under the lock's name, the other finds it taken, and no plain file either made is taken away.
TEST(InstanceLock, TwoStartsOverOnePlantedEntryGiveOneHolder)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string lock_path = folder + "/ProductMutex.lock";
    const std::string target = TestSupport::TestDir() + "/target.txt";
    TestSupport::WriteFile(target, "keep me");
    std::filesystem::create_directories(folder);

    // What the other start did at the seam; other_lock holds what it acquired there, other_file a plain file it
    // made there and still has open, not yet locked.
    static std::function<void()> other_acts;
    std::unique_ptr<InstanceLock> other_lock;
    std::FILE* other_file = nullptr;
    const auto seam = []
    {
        SetInstanceLockRemovalSeam(nullptr); // the other start's own removal runs without a seam
        other_acts();
    };
    struct Case
    {
        const char* what;
        std::function<void()> act;
        InstanceResult expected; // this start's
    };
    const Case cases[] = {
        // Its removal came first: this one's finds nothing left to remove, which is no failure.
        {"removed the link", [&] { std::filesystem::remove(lock_path); }, InstanceResult::kAcquired},
        // Its whole start ran: it removed the link, made the lock file and locked it; this one leaves that file.
        {"took the lock",
         [&] { ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", other_lock), InstanceResult::kAcquired); },
         InstanceResult::kAlreadyRunning},
        // It removed the link and made the plain file, not yet locked: this one locks that very file, not a new one.
        {"made the plain file",
         [&]
         {
             std::filesystem::remove(lock_path);
             other_file = std::fopen(lock_path.c_str(), "a");
             ASSERT_NE(other_file, nullptr);
         },
         InstanceResult::kAcquired},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(lock_path);
        std::filesystem::create_symlink(target, lock_path);
        other_acts = c.act;
        SetInstanceLockRemovalSeam(seam);
        std::unique_ptr<InstanceLock> mine;
        const InstanceResult result = AcquireInstanceLock(folder, "ProductMutex", mine);
        SetInstanceLockRemovalSeam(nullptr);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(mine != nullptr, c.expected == InstanceResult::kAcquired);
        EXPECT_EQ(mine != nullptr, other_lock == nullptr)
            << "one holder, not " << (mine ? 1 : 0) + (other_lock ? 1 : 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lock_path)));
        EXPECT_EQ(TestSupport::ReadFile(target), "keep me");
        // The file under the name is the one held: a later start finds it taken until the holder lets go.
        std::unique_ptr<InstanceLock> later;
        EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", later), InstanceResult::kAlreadyRunning);
        if (other_file != nullptr)
        {
            // The plain file the other start made is the one locked: its own lock on it is refused.
            std::unique_ptr<InstanceLock> others_turn;
            EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", others_turn), InstanceResult::kAlreadyRunning);
            std::fputs("x", other_file);
            std::fflush(other_file);
            EXPECT_EQ(TestSupport::ReadFile(lock_path), "x") << "the file the other start made was replaced";
            std::fclose(other_file);
            other_file = nullptr;
        }
        mine.reset();
        other_lock.reset();
        EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", later), InstanceResult::kAcquired);
        later.reset();
        // Nothing moved aside while removing is left in the folder.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>({"ProductMutex.lock"}));
    }
}

// Whether this process has a descriptor open on that file.
bool HasOpen(const std::string& path)
{
    std::error_code error;
    const auto wanted = std::filesystem::canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted)
            return true;
    }
    return false;
}

// A child forked without exec (as a library forks the copy that shows its message box) shares the program's open
// files; it would keep the lock and a log's hold for as long as it lived. It starts without them.
TEST(InstanceLock, AChildForkedWithoutExecHoldsNoLock)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string log = TestSupport::TestDir() + "/log_0.html";
    std::unique_ptr<InstanceLock> lock;
    ASSERT_EQ(AcquireInstanceLock(folder, "ProductMutex", lock), InstanceResult::kAcquired);
    std::FILE* file = nullptr;
    ASSERT_EQ(OpenOwnedFile(log, file), OwnedFileResult::kOpened);
    ASSERT_TRUE(HasOpen(folder + "/ProductMutex.lock"));
    ASSERT_TRUE(HasOpen(log));
    GTEST_FLAG_SET(death_test_style, "fast"); // a plain fork, as the library's
    EXPECT_EXIT(std::_Exit(HasOpen(folder + "/ProductMutex.lock") || HasOpen(log) ? 1 : 0), testing::ExitedWithCode(0),
                "");
    // The program's own stay.
    EXPECT_TRUE(HasOpen(folder + "/ProductMutex.lock"));
    EXPECT_TRUE(HasOpen(log));
    CloseOwnedFile(file);
}

// A file one process writes at a time (a running copy's log): a second opener finds it in use and changes
// nothing, not even its length; once the first closes it, the next opener empties it and writes it.
TEST(OwnedFile, AFileInUseIsLeftAsItIs)
{
    const std::string path = TestSupport::TestDir() + "/log_0.html";
    TestSupport::WriteFile(path, "an old run's log");
    std::FILE* first = nullptr;
    ASSERT_EQ(OpenOwnedFile(path, first), OwnedFileResult::kOpened);
    EXPECT_EQ(TestSupport::ReadFile(path), "");
    std::fputs("the running copy's log", first);
    std::fflush(first);

    std::FILE* second = nullptr;
    EXPECT_EQ(OpenOwnedFile(path, second), OwnedFileResult::kInUse);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(TestSupport::ReadFile(path), "the running copy's log");
    std::fputs(", written on", first);
    std::fflush(first);
    EXPECT_EQ(TestSupport::ReadFile(path), "the running copy's log, written on");

    CloseOwnedFile(first);
    ASSERT_EQ(OpenOwnedFile(path, second), OwnedFileResult::kOpened);
    std::fputs("next", second);
    CloseOwnedFile(second);
    EXPECT_EQ(TestSupport::ReadFile(path), "next");
    CloseOwnedFile(nullptr);
}

TEST(OwnedFile, NoPlainFileNoHold)
{
    const std::string pipe = TestSupport::TestDir() + "/pipe";
    ASSERT_TRUE(MakeFifo(pipe));
    std::FILE* file = nullptr;
    EXPECT_EQ(OpenOwnedFile(pipe, file), OwnedFileResult::kFailed); // and does not wait for a reader
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(OpenOwnedFile(TestSupport::TestDir() + "/no/such/folder/log", file), OwnedFileResult::kFailed);
}

} // namespace
