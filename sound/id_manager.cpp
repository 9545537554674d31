/*
 * Keeps a busy flag for each id and a stack of free ids. Requests pop the top of the stack, BusyID
 * takes a chosen id out of it by linear search, and releases push onto the bottom. The two arrays
 * must stay in step: an id is on the stack exactly when its flag is 0.
 */
#include "sound/id_manager.hpp"

#include <string>

namespace SoundQ
{

IDManager::IDManager()
{
    Reset();
}

void IDManager::Reset()
{
    busy.clear();
    busy.resize(kIdCount, 0);
    free.clear();
    // The ids are pushed in ascending order, so the first request gets 8191, the last element.
    for (std::int32_t id = 0; id < kIdCount; ++id)
        free.push_back(id);
}

void IDManager::Clear()
{
    busy.clear();
    free.clear();
    defaultId = -1;
}

std::int32_t IDManager::RequestID()
{
    if (free.empty())
    {
        SoundLogError("Request ID when limit reached in IDManager that returns default ID " +
                      std::to_string(defaultId));
        return defaultId;
    }
    const std::int32_t id = free[free.size() - 1];
    free.erase(free.size() - 1);
    busy[id] = 1;
    return id;
}

bool IDManager::BusyID(std::int32_t id)
{
    if (!InRange(id))
    {
        SoundLogError("Trying BusyID with invalid parameter " + std::to_string(id) +
                      " in IDManager that returns default ID " + std::to_string(defaultId));
        return false;
    }
    if (busy[id] != 0)
        return false;
    busy[id] = 1;
    for (std::int64_t i = 0; i < free.size(); ++i)
    {
        if (free[i] == id)
        {
            free.erase(i);
            break;
        }
    }
    return true;
}

void IDManager::ReleaseID(std::int32_t id)
{
    if (!InRange(id))
    {
        SoundLogError("Trying ReleaseID with invalid parameter " + std::to_string(id) +
                      " in IDManager that returns default ID " + std::to_string(defaultId));
        return;
    }
    if (busy[id] == 0)
    {
        SoundLogError("Trying ReleaseID of id " + std::to_string(id) + " that is not in use in IDManager");
        return;
    }
    busy[id] = 0;
    // Index 0 puts the id under every other free id. After Reset, requesting 8191 and releasing
    // it, the next request gets 8190.
    free.insert(0, id);
}

bool IDManager::IsBusy(std::int32_t id) const
{
    return InRange(id) && busy[id] != 0;
}

} // namespace SoundQ
