/*
 * Keeps one process-wide RandomManager and the free driver functions that reach its programs by
 * id. Each program is owned by the programs vector and pointed to from slots[id] for lookup, and
 * its id is marked busy in the IDManager; creation and release keep the three in step. Every
 * driver function goes through gManager, so before InitRandomDriver and after DestroyRandomDriver
 * they return their silent defaults.
 */
#include "effects/random_manager.hpp"

#include "effects/random_program.hpp"
#include "platform/clock.hpp"

#include <algorithm>

namespace RandomQ
{
namespace
{

std::unique_ptr<RandomManager> gManager;

void LogIdError(const char* text)
{
    RandomLog(text);
}

RandomProgramNull* FindProgram(std::int32_t id)
{
    return gManager ? gManager->GetGenerator(id) : nullptr;
}

} // namespace

RandomManager::RandomManager() : ids(&LogIdError), slots(kSlotCount, nullptr)
{
    ids.Reset();
}

RandomManager::~RandomManager()
{
    // Releases every program and its id while ids and slots still exist.
    ReleaseAll();
}

bool RandomManager::CreateGeterator(const std::string& className, std::int32_t id)
{
    if (!IsValidId(id))
    {
        RandomLog("Trying RandomManager::CreateGeterator " + className + " with invalid id");
        return false;
    }
    if (slots[id] != nullptr)
    {
        RandomLog("Trying RandomManager::CreateGeterator " + className + " with id already used by another generator");
        return false;
    }
    if (!ids.BusyID(id))
    {
        RandomLog("Can't retreive ID in RandomManager::CreateGeterator " + className);
        return false;
    }
    std::unique_ptr<RandomProgramNull> program = CreateRandomProgramByClass(className.c_str());
    if (!program)
    {
        // The id was marked busy above; without this it would stay taken with no program under it.
        ids.ReleaseID(id);
        return false;
    }
    program->id = id;
    // slots holds a non-owning pointer to what programs owns; ReleaseGenerator clears both.
    slots[id] = program.get();
    programs.push_back(std::move(program));
    return true;
}

void RandomManager::ReleaseGenerator(std::int32_t id)
{
    if (!IsValidId(id) || slots[id] == nullptr)
        return;
    RandomProgramNull* program = slots[id];
    // Cleared before erase destroys the program, so the slot never points at a freed one.
    slots[id] = nullptr;
    std::erase_if(programs,
                  [program](const std::unique_ptr<RandomProgramNull>& held) { return held.get() == program; });
    ids.ReleaseID(id);
}

void RandomManager::ReleaseAll()
{
    // Each ReleaseGenerator call erases the front program, so the loop ends.
    while (!programs.empty())
        ReleaseGenerator(programs.front()->id);
}

RandomProgramNull* RandomManager::GetGenerator(std::int32_t id) const
{
    return IsValidId(id) ? slots[id] : nullptr;
}

void InitRandomDriver()
{
    gManager = std::make_unique<RandomManager>();
}

void DestroyRandomDriver()
{
    gManager.reset();
}

RandomManager* GetRandomManager()
{
    return gManager.get();
}

bool CreateRandomProgram(std::string className, std::int32_t id)
{
    if (!gManager)
        return false;
    // The result is ignored: success is whether the slot holds a program afterwards, so an id
    // already in use counts as true.
    gManager->CreateGeterator(className, id);
    return gManager->GetGenerator(id) != nullptr;
}

void ReleaseRandomProgram(std::int32_t id)
{
    if (gManager)
        gManager->ReleaseGenerator(id);
}

void SetRandomSeed(std::int32_t id, std::int32_t seed)
{
    if (RandomProgramNull* program = FindProgram(id))
        program->SetParameterByIndex(0, seed);
}

std::int32_t RandomNext(std::int32_t id)
{
    RandomProgramNull* program = FindProgram(id);
    return program != nullptr ? program->Next() : 0;
}

std::int32_t RandomInt(std::int32_t id, std::int32_t a, std::int32_t b)
{
    RandomProgramNull* program = FindProgram(id);
    return program != nullptr ? program->GetIntInRange(a, b) : a;
}

float RandomFloat(std::int32_t id, float a, float b)
{
    RandomProgramNull* program = FindProgram(id);
    return program != nullptr ? program->GetFloatInRange(a, b) : a;
}

std::int32_t SystemTickSeed()
{
    return static_cast<std::int32_t>(Platform::TickMs());
}

} // namespace RandomQ
