#pragma once
// The table of numbered random generators (ids 0..8191) and the driver functions through which the game
// draws from them. Id 0 is the game's general generator ("RandomProgramStd", made at start-up); the play
// fields make their special generators under fixed ids and release them when they go.

#include "effects/random_log.hpp"
#include "engine/id_manager.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RandomQ
{

// The id of the general generator.
inline constexpr std::int32_t general_random = 0;

class RandomProgramNull;

class RandomManager
{
public:
    static constexpr std::int32_t kSlotCount = EngineQ::IDManager::kIdCount;

    RandomManager();
    RandomManager(const RandomManager&) = delete;
    RandomManager& operator=(const RandomManager&) = delete;
    virtual ~RandomManager();

    // Makes a program of the class under this id. False, with an error line, for an id outside 0..8191, an
    // id already holding a program (that program stays), an id the allocator refuses or a class the
    // factory does not know (the id is given back).
    bool CreateGeterator(const std::string& className, std::int32_t id);
    // Destroys the program under the id and frees the id; nothing for a bad or empty id.
    void ReleaseGenerator(std::int32_t id);
    // Every program, in creation order.
    void ReleaseAll();
    // Null for a bad or empty id.
    [[nodiscard]] RandomProgramNull* GetGenerator(std::int32_t id) const;

private:
    [[nodiscard]] static bool IsValidId(std::int32_t id) { return id >= 0 && id < kSlotCount; }

    EngineQ::IDManager ids;
    std::vector<std::unique_ptr<RandomProgramNull>> programs; // creation order; owns every program
    RandomVectorAdapter<RandomProgramNull*> slots;            // slot i: the program with id i, or null
};

// The process-wide manager. Init writes no log line.
void InitRandomDriver();
void DestroyRandomDriver();
[[nodiscard]] RandomManager* GetRandomManager();

// True when the id is valid and holds a program afterwards, also when it held one already.
bool CreateRandomProgram(std::string className, std::int32_t id);
void ReleaseRandomProgram(std::int32_t id);
// Parameter 0 ("i_seed") of the program under the id; a negative seed is stored as 0.
void SetRandomSeed(std::int32_t id, std::int32_t seed);
// Without a manager or a program under the id these give 0, a and a, silently.
[[nodiscard]] std::int32_t RandomNext(std::int32_t id);
[[nodiscard]] std::int32_t RandomInt(std::int32_t id, std::int32_t a, std::int32_t b);
[[nodiscard]] float RandomFloat(std::int32_t id, float a, float b);

// The seed the fields take from "the system tick count": the platform's 32-bit millisecond tick read as a
// signed integer, so a tick above 2147483647 is negative and a generator stores it as 0.
[[nodiscard]] std::int32_t SystemTickSeed();

} // namespace RandomQ
