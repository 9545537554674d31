/*
 * Keeps the busy flags and the free stack in step, so an id is either flagged or on the stack.
 * RequestID pops the top, BusyID claims a chosen id and removes it from the stack, and ReleaseID
 * clears the flag and puts the id at the bottom. The constructor runs Reset, so the manager is
 * usable at once.
 */
#include "engine/id_manager.hpp"

#include "engine/assert.hpp"

#include <algorithm>
#include <string>

namespace EngineQ
{

IDManager::IDManager(LogFunction ownerLog) : logError(ownerLog)
{
    KEST_ASSERT(logError != nullptr, "IDManager needs its owner's error log");
    busy.reserve(kIdCount);
    free.reserve(kIdCount);
    Reset();
}

void IDManager::Reset()
{
    // Filling the stack in ascending order leaves 8191 on top, so RequestID returns 8191 first,
    // then 8190.
    busy.assign(kIdCount, 0);
    free.clear();
    for (std::int32_t id = 0; id < kIdCount; ++id)
        free.push_back(id);
}

void IDManager::Clear()
{
    // With busy empty, InRange fails for every id, so BusyID and ReleaseID log and refuse until
    // Reset.
    busy.clear();
    free.clear();
    defaultId = -1;
}

std::int32_t IDManager::RequestID()
{
    if (free.empty())
    {
        LogError("Request ID when limit reached in IDManager that returns default ID " + std::to_string(defaultId));
        return defaultId;
    }
    const std::int32_t id = free.back();
    free.pop_back();
    busy[static_cast<std::size_t>(id)] = 1;
    return id;
}

bool IDManager::BusyID(std::int32_t id)
{
    if (!InRange(id))
    {
        LogError("Trying BusyID with invalid parameter " + std::to_string(id) +
                 " in IDManager that returns default ID " + std::to_string(defaultId));
        return false;
    }
    if (busy[static_cast<std::size_t>(id)] != 0)
        return false;
    busy[static_cast<std::size_t>(id)] = 1;
    // A linear search over up to 8192 entries.
    const auto at = std::find(free.begin(), free.end(), id);
    if (at != free.end())
        free.erase(at);
    return true;
}

void IDManager::ReleaseID(std::int32_t id)
{
    if (!InRange(id))
    {
        LogError("Trying ReleaseID with invalid parameter " + std::to_string(id) +
                 " in IDManager that returns default ID " + std::to_string(defaultId));
        return;
    }
    if (busy[static_cast<std::size_t>(id)] == 0)
    {
        LogError("Trying ReleaseID of id " + std::to_string(id) + " that is not in use in IDManager");
        return;
    }
    busy[static_cast<std::size_t>(id)] = 0;
    // The front is the stack's bottom, so after one request, releasing 8191 places it below 0 to
    // 8190.
    free.insert(free.begin(), id);
}

bool IDManager::IsBusy(std::int32_t id) const
{
    return InRange(id) && busy[static_cast<std::size_t>(id)] != 0;
}

void IDManager::LogError(const std::string& text) const
{
    if (logError != nullptr)
        logError(text.c_str());
}

} // namespace EngineQ
