#pragma once
// Hands out and takes back the numbers 0 to 8191 of a library's numbered table (the sound library's sounds
// and programs, the random library's generators). Fresh ids come from the top of a stack (8191 first); a
// released id goes to the bottom, so it returns only after every id above it has been used again. Errors go
// through the owning library's error log, which adds its own prefix ("SoundQ: ", "RandomQ: ").

#include <cstdint>
#include <string>
#include <vector>

namespace EngineQ
{

class IDManager
{
public:
    using LogFunction = void (*)(const char* text);

    static constexpr std::int32_t kIdCount = 8192;

    // ownerLog must not be null; it receives each error line without a prefix.
    explicit IDManager(LogFunction ownerLog);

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
    [[nodiscard]] bool InRange(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < busy.size(); }
    void LogError(const std::string& text) const;

    LogFunction logError;
    std::vector<std::int32_t> busy; // 1 while the id is held
    std::vector<std::int32_t> free; // a stack: the last element is the top
    std::int32_t defaultId = -1;
};

} // namespace EngineQ
