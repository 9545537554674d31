#pragma once
// Messages of the particle library go to the engine log with the "ParticleQ: " prefix: information lines
// without a level, errors at level 1.

#include <string>

namespace ParticleQ
{

void ParticleLog(const std::string& text);
void ParticleLogError(const std::string& text);

} // namespace ParticleQ
