/*
 * Two thin wrappers put the library prefix before a message and pass it to the engine's plain or
 * levelled log.
 */
#include "effects/particle_log.hpp"

#include "engine/log.hpp"

namespace ParticleQ
{
namespace
{
constexpr const char* kPrefix = "ParticleQ: ";
}

void ParticleLog(const std::string& text)
{
    LogPlain(kPrefix + text);
}

void ParticleLogError(const std::string& text)
{
    Log(kPrefix + text, 1);
}

} // namespace ParticleQ
