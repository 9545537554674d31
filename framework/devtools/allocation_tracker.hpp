#pragma once
// A developer's record of live allocations and the leak report built from it. The process-wide tracker
// exists from its first use (in a program: among the static objects, in their order) to the static
// destructors; when anything was tracked during the run, its destruction writes "mem_leaks.txt" into the
// working folder (and the same lines to the debugger output). After it is gone, the free functions do
// nothing. Track and Untrack may come from any thread.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class AllocationTracker
{
public:
    AllocationTracker();
    // Writes the leak report when an allocation was ever tracked, then stops tracking.
    ~AllocationTracker();
    AllocationTracker(const AllocationTracker&) = delete;
    AllocationTracker& operator=(const AllocationTracker&) = delete;

    // Adds or replaces the record of a block; file names longer than 259 characters are cut.
    void Track(const void* address, int size, const char* file, int line);
    void Untrack(const void* address);
    // "mem_leaks.txt": a dated title, one line per live block in address order, a rule and the total.
    // Nothing at all when the file cannot be opened.
    void WriteLeakReport();
    [[nodiscard]] bool WasUsed() const { return mUsed; }

private:
    struct Record
    {
        int size = 0;
        std::string file;
        int line = 0;
    };

    std::mutex mLock; // guards mRecords and the report file
    std::map<const void*, Record> mRecords;
    std::atomic<bool> mAlive{false};
    std::atomic<bool> mUsed{false}; // set by the first Track; decides whether the destructor reports
};

// The process-wide tracker, built by the first call; null once the exit sequence has taken it down.
[[nodiscard]] AllocationTracker* ProcessAllocationTracker();
// These go to the process-wide tracker.
void TrackAllocation(const void* address, int size, const char* file, int line);
void UntrackAllocation(const void* address);
void WriteLeakReport();
