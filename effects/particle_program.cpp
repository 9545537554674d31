/*
 * Supplies the do-nothing defaults of Program, the factory by class name, the shared random
 * generator and the particle removal helper. The factory scans a fixed table that pairs each name
 * with a function making a fresh instance, then falls back to the registry before logging a
 * failure. SetParameterByName uses only the virtual name and text operations, so it works for any
 * subclass that overrides them.
 */
#include "effects/particle_program.hpp"

#include "effects/particle_affectors.hpp"
#include "effects/particle_emitters.hpp"
#include "effects/particle_log.hpp"
#include "effects/particle_program_hge.hpp"
#include "effects/particle_program_registry.hpp"
#include "effects/particle_system.hpp"
#include "effects/random_program.hpp"

#include <cstring>

namespace ParticleQ
{
namespace
{

// Advanced by every ParticleRandom call in the process, so any extra draw shifts every later one.
std::int32_t gRandomSeed = 0;

template <class T> std::unique_ptr<Program> Make()
{
    return std::make_unique<T>();
}

struct Maker
{
    const char* name;
    std::unique_ptr<Program> (*make)();
};

// The first match wins, so a duplicate name later in the table is never made.
constexpr Maker kMakers[] = {
    {"Program", Make<Program>},
    {"EmitterSingle", Make<EmitterSingle>},
    {"AffectorScale", Make<AffectorScale>},
    {"AffectorTimedRelease", Make<AffectorTimedRelease>},
    {"AffectorReset", Make<AffectorReset>},
    {"ProgramHGE", Make<ProgramHGE>},
    {"AffectorRotator", Make<AffectorRotator>},
    {"AffectorColorFader", Make<AffectorColorFader>},
    {"AffectorAlphaSawFader", Make<AffectorAlphaSawFader>},
    {"ProgramSTShines", Make<ProgramSTShines>},
    {"EmitterDelayStop", Make<EmitterDelayStop>},
    {"AffectorTranslatorLinear", Make<AffectorTranslatorLinear>},
    {"AffectorRestart", Make<AffectorRestart>},
};

} // namespace

void Program::Update(float, float) {}

int Program::GetParameterCount() const
{
    return 0;
}

const char* Program::GetParameterName(int)
{
    return nullptr;
}

const char* Program::GetParameterText(int)
{
    return nullptr;
}

void Program::SetParameterText(int, const char*) {}

void Program::CopyParametersTo(Program*) const {}

void Program::SetParameterByName(const char* name, const char* text)
{
    if (name == nullptr || text == nullptr)
        return;
    const int count = GetParameterCount();
    for (int i = 0; i < count; ++i)
    {
        const char* candidate = GetParameterName(i);
        if (candidate != nullptr && std::strcmp(candidate, name) == 0)
        {
            SetParameterText(i, text);
            return;
        }
    }
}

std::unique_ptr<Program> CreateParticleProgram(const char* className)
{
    if (className == nullptr)
        return nullptr;
    for (const Maker& maker : kMakers)
        if (std::strcmp(className, maker.name) == 0)
            return maker.make();
    // Classes a test registers for itself.
    if (std::unique_ptr<Program> registered = CreateRegisteredParticleProgram(className))
        return registered;
    ParticleLogError(std::string("Factory can't create requested object with ID ") + className);
    return nullptr;
}

int ParticleRandom()
{
    // The step result is scaled toward 0..10000, and anything above 10000 is cut down to it.
    const int value = RandomQ::StepSeed(gRandomSeed) * 10001 / 32767;
    return value > 10000 ? 10000 : value;
}

void SeedParticleRandom(std::uint32_t seed)
{
    gRandomSeed = static_cast<std::int32_t>(seed);
}

float ParticleRandomFloat(float a, float b)
{
    float share = static_cast<float>(ParticleRandom()) / 10000.0f;
    share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
    // For a = 1, b = 3: a share of 0.5 gives 1 + 3 x 0.5 = 2.5; a share of 1 gives 4, held back to
    // 3.
    float value = a + (b - a + 1.0f) * share;
    if (value < a)
        value = a;
    if (value > b)
        value = b;
    return value;
}

void RemoveParticle(ParticleSystem& system, int index)
{
    const int last = system.GetParticleCount() - 1;
    if (index < 0 || index > last)
        return;
    // Skipped for the last index, where the copy would be a self-assignment.
    if (index != last)
        *system.GetParticle(index) = *system.GetParticle(last);
    // Lowering the count by one drops the last slot, which now holds a duplicate or the removed
    // particle.
    system.SetParticleCount(last);
}

} // namespace ParticleQ
