#pragma once
// Program classes added at run time by name, for tests and tools that bring their own programs; the
// factory consults them after its built-in classes. Main thread only, like the rest of the library.

#include <memory>

namespace ParticleQ
{

class Program;

using ParticleProgramMaker = std::unique_ptr<Program> (*)();

// Adds or replaces a class; a null maker removes it. A null name is ignored.
void RegisterParticleProgramClass(const char* className, ParticleProgramMaker maker);
// A new program of a registered class, or null (nothing is logged here).
[[nodiscard]] std::unique_ptr<Program> CreateRegisteredParticleProgram(const char* className);

} // namespace ParticleQ
