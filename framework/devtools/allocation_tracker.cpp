#include "framework/devtools/allocation_tracker.hpp"

#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace
{

constexpr std::size_t kFileNameField = 260; // including the terminator of the original fixed field

std::atomic<AllocationTracker*> gProcessTracker{nullptr};
std::atomic<bool> gProcessTrackerGone{false};

// Publishes the process-wide tracker only while it is fully alive: the pointer is cleared before the
// tracker's own destructor writes its report, so late calls from other static destructors do nothing.
struct ProcessTrackerHolder
{
    AllocationTracker tracker;
    ProcessTrackerHolder() { gProcessTracker = &tracker; }
    ~ProcessTrackerHolder()
    {
        gProcessTrackerGone = true;
        gProcessTracker = nullptr;
    }
};

} // namespace

AllocationTracker* ProcessAllocationTracker()
{
    if (gProcessTrackerGone)
        return nullptr;
    // Built by the first call, so its place in the exit sequence is where that call came: the process's
    // static objects make it in their order.
    static ProcessTrackerHolder holder;
    return gProcessTracker;
}

AllocationTracker::AllocationTracker()
{
    mAlive = true;
}

AllocationTracker::~AllocationTracker()
{
    if (mUsed)
        WriteLeakReport();
    mAlive = false;
}

void AllocationTracker::Track(const void* address, int size, const char* file, int line)
{
    if (!mAlive)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    mUsed = true;
    Record& record = mRecords[address];
    record.size = size;
    record.file = file ? std::string(file).substr(0, kFileNameField - 1) : std::string();
    record.line = line;
}

void AllocationTracker::Untrack(const void* address)
{
    if (!mAlive)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    mRecords.erase(address);
}

void AllocationTracker::WriteLeakReport()
{
    if (!mAlive)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    std::FILE* file = Platform::OpenFile("mem_leaks.txt", "w");
    if (file == nullptr)
        return;

    auto emit = [file](const char* text)
    {
        std::fputs(text, file);
        Platform::DebugOutput(text);
    };
    char line[512];

    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    Platform::DebugOutput("\n");
    // asctime's text ends with its own line feed, so the title is followed by an empty line.
    std::snprintf(line, sizeof line, "Memory Leak Report for %s\n", local ? std::asctime(local) : "\n");
    emit(line);

    std::int64_t total = 0;
    for (const auto& [address, record] : mRecords)
    {
        std::snprintf(line, sizeof line, "%s(%d) : Leak %d byte%s\n", record.file.c_str(), record.line, record.size,
                      record.size > 1 ? "s" : "");
        emit(line);
        total += record.size;
    }
    emit("-----------------------------------------------------------\n");
    std::snprintf(line, sizeof line, "Total Unfreed: %lld bytes (%lldKB)\n\n", static_cast<long long>(total),
                  static_cast<long long>(total / 1024));
    emit(line);
    std::fclose(file);
}

void TrackAllocation(const void* address, int size, const char* file, int line)
{
    if (AllocationTracker* tracker = ProcessAllocationTracker())
        tracker->Track(address, size, file, line);
}

void UntrackAllocation(const void* address)
{
    if (AllocationTracker* tracker = ProcessAllocationTracker())
        tracker->Untrack(address);
}

void WriteLeakReport()
{
    if (AllocationTracker* tracker = ProcessAllocationTracker())
        tracker->WriteLeakReport();
}
