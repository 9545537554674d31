#pragma once
// A worker thread the application can ask about without blocking: whether its work has returned, and a
// join. The application's thread table (RegisterThread, CheckThreadDone, WaitForThread) keys on these
// handles so that a demo can record the update at which a thread was seen to end.
//
// Threads: Start, IsDone and Join are for the owning (main) thread; the worker only raises the done flag
// when its work returns. The destructor joins.

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace Kest
{

class ThreadHandle
{
public:
    ThreadHandle() = default;
    explicit ThreadHandle(std::function<void()> work) { Start(std::move(work)); }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    ~ThreadHandle() { Join(); }

    // Runs the work on a new thread; false when this handle has a thread already.
    bool Start(std::function<void()> work)
    {
        if (mThread.joinable())
            return false;
        mDone.store(false, std::memory_order_release);
        mThread = std::thread(
            [this, task = std::move(work)]
            {
                if (task)
                    task();
                mDone.store(true, std::memory_order_release);
            });
        return true;
    }

    // The work has returned (a handle that never ran counts as ended): a wait of 0 ms.
    [[nodiscard]] bool IsDone() const { return mDone.load(std::memory_order_acquire); }

    // Waits without limit for the work to return.
    void Join()
    {
        if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
            mThread.join();
    }

private:
    std::thread mThread;
    std::atomic<bool> mDone{true};
};

} // namespace Kest
