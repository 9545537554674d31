/*
 * Keeps a table from name to maker for program classes added at run time, and builds programs from
 * it on request.
 */
#include "effects/particle_program_registry.hpp"

#include "effects/particle_program.hpp"

#include <map>
#include <string>

namespace ParticleQ
{
namespace
{

std::map<std::string, ParticleProgramMaker>& Registry()
{
    // A function-local static is built on first use, so registering during another file's static
    // initialisation finds the map ready.
    static std::map<std::string, ParticleProgramMaker> registry;
    return registry;
}

} // namespace

void RegisterParticleProgramClass(const char* className, ParticleProgramMaker maker)
{
    if (className == nullptr)
        return;
    // Erasing an unknown name does nothing; an existing name is overwritten.
    if (maker == nullptr)
        Registry().erase(className);
    else
        Registry()[className] = maker;
}

std::unique_ptr<Program> CreateRegisteredParticleProgram(const char* className)
{
    if (className == nullptr)
        return nullptr;
    const auto found = Registry().find(className);
    // The maker's result is returned as it is, so a maker that returns null gives null too.
    return found != Registry().end() ? found->second() : nullptr;
}

} // namespace ParticleQ
