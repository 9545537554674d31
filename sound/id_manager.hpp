#pragma once
// Hands out and takes back the numbers 0 to 8191 of the sound and program tables. Fresh ids come from
// the top of a stack (8191 first); a released id goes to the bottom, so it returns only after every id
// above it has been used again.

#include "sound/sound_vector_adapter.hpp"

#include <cstdint>

namespace SoundQ
{

class IDManager
{
public:
    static constexpr std::int32_t kIdCount = 8192;

    IDManager();

    // All ids free again; defaultId is kept.
    void Reset();
    // Holds no id at all afterwards: every request fails.
    void Clear();
    // The top free id, or defaultId (-1) with an error line when none is left.
    [[nodiscard]] std::int32_t RequestID();
    // Takes this particular id; false when it is already taken (silently) or out of range (logged).
    bool BusyID(std::int32_t id);
    // Gives an id back. Releasing an id that is not taken is logged and ignored: putting it on the stack
    // twice would later hand one id to two owners.
    void ReleaseID(std::int32_t id);

    [[nodiscard]] bool IsBusy(std::int32_t id) const;

private:
    [[nodiscard]] bool InRange(std::int32_t id) const { return id >= 0 && id < busy.size(); }

    SoundVectorAdapter<std::int32_t> busy;
    SoundVectorAdapter<std::int32_t> free; // a stack: the last element is the top
    std::int32_t defaultId = -1;
};

} // namespace SoundQ
