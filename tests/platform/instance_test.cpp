// The single-instance lock: one holder per name, released with the holder, and the wake-up datagram.

#include "platform/fs.hpp"
#include "platform/instance.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

using namespace Platform;

TEST(InstanceLock, OneHolderPerName)
{
    std::unique_ptr<InstanceLock> first;
    ASSERT_EQ(AcquireInstanceLock("ProductMutex", first), InstanceResult::kAcquired);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<InstanceLock> second;
    EXPECT_EQ(AcquireInstanceLock("ProductMutex", second), InstanceResult::kAlreadyRunning);
    EXPECT_EQ(second, nullptr);
    std::unique_ptr<InstanceLock> other;
    EXPECT_EQ(AcquireInstanceLock("OtherMutex", other), InstanceResult::kAcquired);

    first.reset();
    EXPECT_EQ(AcquireInstanceLock("ProductMutex", second), InstanceResult::kAcquired);
}

TEST(InstanceLock, LockFileIsPrivateAndNamesAreMadeSafe)
{
    std::unique_ptr<InstanceLock> lock;
    ASSERT_EQ(AcquireInstanceLock("a/b\\c", lock), InstanceResult::kAcquired);
    const std::string path = RuntimeDir() + "/a_b_c.lock";
    ASSERT_TRUE(Exists(path));
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(InstanceLock, NotificationsReachTheHolderOnce)
{
    EXPECT_FALSE(NotifyInstance("ProductMutex"));
    std::unique_ptr<InstanceLock> lock;
    ASSERT_EQ(AcquireInstanceLock("ProductMutex", lock), InstanceResult::kAcquired);
    EXPECT_FALSE(lock->TakeNotification());
    EXPECT_TRUE(NotifyInstance("ProductMutex"));
    EXPECT_TRUE(NotifyInstance("ProductMutex"));
    EXPECT_TRUE(lock->TakeNotification());
    EXPECT_FALSE(lock->TakeNotification());
    lock.reset();
    EXPECT_FALSE(NotifyInstance("ProductMutex"));
}

TEST(InstanceLock, MissingRuntimeFolderIsMade)
{
    const std::string runtime = GetEnv("XDG_RUNTIME_DIR");
    SetEnv("XDG_RUNTIME_DIR", runtime + "/not/yet");
    std::unique_ptr<InstanceLock> lock;
    EXPECT_EQ(AcquireInstanceLock("ProductMutex", lock), InstanceResult::kAcquired);
    lock.reset();
    SetEnv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
