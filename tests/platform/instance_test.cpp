// The single-instance lock: one holder per folder and name, released with the holder, and the wake-up
// datagram.

#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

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

// Two starts that find the same planted link, the other start acting between this one's finding the link and its
// turn to remove it: whatever the other did there, one of the two holds the lock, on the file that stands under
// the lock's name, the other finds it taken, and no plain file either made is taken away.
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
    const auto seam = [](InstanceLockStep step)
    {
        if (step != InstanceLockStep::kTakeOver)
            return;
        SetInstanceLockSeam(nullptr); // the other start runs without a seam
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
        SetInstanceLockSeam(seam);
        std::unique_ptr<InstanceLock> mine;
        const InstanceResult result = AcquireInstanceLock(folder, "ProductMutex", mine);
        SetInstanceLockSeam(nullptr);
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

// A lock file replaced by something outside the game between a start's lock and its look at the name (a backup
// tool putting an old copy back): the start lets go of the file no later start would meet and locks the new one.
TEST(InstanceLock, AStartWhoseFileWasReplacedLocksTheOneAtTheName)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    static std::string lock_path;
    lock_path = folder + "/ProductMutex.lock";
    TestSupport::WriteFile(lock_path, "");
    TestSupport::WriteFile(TestSupport::TestDir() + "/copy.lock", "");
    SetInstanceLockSeam(
        [](InstanceLockStep step)
        {
            if (step != InstanceLockStep::kCheck)
                return;
            SetInstanceLockSeam(nullptr);
            std::filesystem::rename(TestSupport::TestDir() + "/copy.lock", lock_path);
        });
    std::unique_ptr<InstanceLock> mine;
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", mine), InstanceResult::kAcquired);
    SetInstanceLockSeam(nullptr);
    EXPECT_FALSE(std::filesystem::exists(TestSupport::TestDir() + "/copy.lock"));
    std::unique_ptr<InstanceLock> later;
    EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", later), InstanceResult::kAlreadyRunning);
}

// Starts on threads that take turns one step of the take-over at a time: at each step the running start hands
// over to a start the schedule picks (itself included), so a seeded schedule interleaves the starts' steps in its
// own reproducible way. A start told that another has the folder's take-over turn is not picked again until some
// start has made a step, so that a schedule never spins on it.
class StepScheduler
{
public:
    StepScheduler(unsigned seed, int starts) : mRandom(seed), mDone(starts), mWaiting(starts), mStarts(starts) {}

    // Runs start(i) for every start, each on its own thread, and returns once all have ended.
    void Run(const std::function<void(int)>& start)
    {
        {
            const std::lock_guard hold(mMutex);
            mCurrent = Pick();
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < mStarts; ++i)
            threads.emplace_back(
                [this, i, &start]
                {
                    sCurrent = this;
                    sIndex = i;
                    {
                        std::unique_lock hold(mMutex);
                        mTurn.wait(hold, [&] { return mCurrent == i; });
                    }
                    start(i);
                    const std::lock_guard hold(mMutex);
                    mDone[i] = true;
                    mCurrent = Pick();
                    mTurn.notify_all();
                });
        for (std::thread& thread : threads)
            thread.join();
    }

    // The seam of the starts this scheduler runs.
    static void AtStep(InstanceLockStep step) { sCurrent->Step(step); }

    // The steps taken, as "start:step" words, to tell which schedule failed.
    [[nodiscard]] const std::string& Trace() const { return mTrace; }
    // How many times, at each step, another start was handed the turn.
    [[nodiscard]] const std::map<InstanceLockStep, int>& HandOvers() const { return mHandOvers; }

private:
    void Step(InstanceLockStep step)
    {
        std::unique_lock hold(mMutex);
        const int me = sIndex;
        mTrace += std::to_string(me) + ":" + std::to_string(static_cast<int>(step)) + " ";
        const bool busy = step == InstanceLockStep::kTakeOverBusy;
        if (!busy)
            std::fill(mWaiting.begin(), mWaiting.end(), false);
        mWaiting[me] = busy;
        mCurrent = Pick();
        if (mCurrent != me)
            ++mHandOvers[step];
        mTurn.notify_all();
        mTurn.wait(hold, [&] { return mCurrent == me; });
    }

    // A start that has not ended and is not waiting for the take-over turn; -1 once all have ended.
    int Pick()
    {
        std::vector<int> ready;
        for (int i = 0; i < mStarts; ++i)
            if (!mDone[i] && !mWaiting[i])
                ready.push_back(i);
        if (ready.empty())
            for (int i = 0; i < mStarts; ++i)
                if (!mDone[i])
                    ready.push_back(i);
        if (ready.empty())
            return -1;
        return ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(mRandom)];
    }

    static thread_local StepScheduler* sCurrent;
    static thread_local int sIndex;
    std::mutex mMutex;
    std::condition_variable mTurn;
    std::mt19937 mRandom;
    std::vector<bool> mDone;
    std::vector<bool> mWaiting;
    int mStarts;
    int mCurrent = -1;
    std::string mTrace;
    std::map<InstanceLockStep, int> mHandOvers;
};
thread_local StepScheduler* StepScheduler::sCurrent = nullptr;
thread_local int StepScheduler::sIndex = -1;

// What stands in the folder, by name.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Three starts at once over an entry planted under the lock's name (or none), their steps interleaved by many
// schedules, every step of each start handing over to the others in some of them: each time exactly one start
// holds the lock, on the file under the name, the other two find it taken, and the folder holds the lock file and
// the holder's socket, nothing moved aside.
TEST(InstanceLock, ThreeStartsGiveOneHolderHoweverTheirStepsInterleave)
{
    const std::string folder = TestSupport::TestDir() + "/save";
    const std::string lock_path = folder + "/ProductMutex.lock";
    std::filesystem::create_directories(folder);
    const std::string pipe = TestSupport::TestDir() + "/pipe";
    ASSERT_TRUE(MakeFifo(pipe));
    // A socket file no one listens on: another name's socket, kept after its holder is gone.
    const std::string socket = TestSupport::TestDir() + "/socket";
    {
        std::unique_ptr<InstanceLock> other;
        ASSERT_EQ(AcquireInstanceLock(TestSupport::TestDir(), "Plant", other), InstanceResult::kAcquired);
        std::filesystem::rename(TestSupport::TestDir() + "/Plant.sock", socket);
    }
    struct Plant
    {
        const char* what;
        std::function<void()> plant;
    };
    const Plant plants[] = {
        {"nothing", [] {}},
        // Made once each and linked under the name for every schedule: quicker than a new one each time.
        {"a pipe", [&] { std::filesystem::create_hard_link(pipe, lock_path); }},
        {"a dangling link",
         [&] { std::filesystem::create_symlink(TestSupport::TestDir() + "/no-such-file", lock_path); }},
        {"an empty folder", [&] { std::filesystem::create_directory(lock_path); }},
        {"a socket", [&] { std::filesystem::create_hard_link(socket, lock_path); }},
    };
    constexpr int kSchedules = 300;
    std::map<InstanceLockStep, int> hand_overs;
    for (const Plant& plant : plants)
    {
        for (unsigned seed = 0; seed < kSchedules && !HasFailure(); ++seed)
        {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            plant.plant();
            std::unique_ptr<InstanceLock> locks[3];
            InstanceResult results[3]{};
            StepScheduler scheduler(seed, 3);
            SetInstanceLockSeam(&StepScheduler::AtStep);
            scheduler.Run([&](int i) { results[i] = AcquireInstanceLock(folder, "ProductMutex", locks[i]); });
            SetInstanceLockSeam(nullptr);
            for (const auto& [step, count] : scheduler.HandOvers())
                hand_overs[step] += count;

            SCOPED_TRACE(std::string(plant.what) + ", schedule " + std::to_string(seed) + ": " + scheduler.Trace());
            const auto acquired = std::count(results, results + 3, InstanceResult::kAcquired);
            EXPECT_EQ(acquired, 1) << "holders";
            EXPECT_EQ(std::count(results, results + 3, InstanceResult::kAlreadyRunning), 2);
            EXPECT_EQ(Names(folder), std::vector<std::string>({"ProductMutex.lock", "ProductMutex.sock"}));
            std::unique_ptr<InstanceLock> later;
            EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", later), InstanceResult::kAlreadyRunning);
            for (auto& lock : locks)
                lock.reset();
            EXPECT_EQ(AcquireInstanceLock(folder, "ProductMutex", later), InstanceResult::kAcquired);
        }
    }
    // Every step of the take-over handed over to another start in some schedule.
    for (const InstanceLockStep step :
         {InstanceLockStep::kOpen, InstanceLockStep::kLock, InstanceLockStep::kCheck, InstanceLockStep::kTakeOver,
          InstanceLockStep::kTakeOverBusy, InstanceLockStep::kRemove, InstanceLockStep::kRemoved})
        EXPECT_GT(hand_overs[step], 0) << "step " << static_cast<int>(step);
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
