#pragma once
// The base of the programs a particle system runs once per step, in list order: emitters add particles,
// affectors move, colour and remove them or steer the system. Programs are made by class name and tuned
// through named text parameters (the names the particle files use).

#include <cstdint>
#include <memory>
#include <string>

namespace ParticleQ
{

class ParticleSystem;

class Program
{
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    virtual ~Program() = default;

    // time: the manager's clock, dt: this step; both in seconds.
    virtual void Update(float time, float dt);
    [[nodiscard]] virtual int GetParameterCount() const;
    // Null outside 0..count - 1. A returned text stays valid until the next call of the same operation.
    [[nodiscard]] virtual const char* GetParameterName(int index);
    [[nodiscard]] virtual const char* GetParameterText(int index);
    // A null text or a bad index changes nothing.
    virtual void SetParameterText(int index, const char* text);
    // Copies the parameters, not the run state, into a program of the same class; nothing otherwise.
    virtual void CopyParametersTo(Program* other) const;

    // SetParameterText of the first parameter with exactly this name; nothing for an unknown name or a null.
    void SetParameterByName(const char* name, const char* text);

    [[nodiscard]] const std::string& GetClassName() const { return className; }
    [[nodiscard]] ParticleSystem* GetOwner() const { return owner; }
    // Set once by the system that takes the program.
    void SetOwner(ParticleSystem* system) { owner = system; }

protected:
    explicit Program(std::string name) : className(std::move(name)) {}

    std::string className = "Program";
    ParticleSystem* owner = nullptr;
};

// A new program of the named class, or null: a null name silently, an unknown name with an error line.
// Names are the class names without the namespace, compared exactly.
[[nodiscard]] std::unique_ptr<Program> CreateParticleProgram(const char* className);

// The programs' shared generator: one process-wide seed, 0 at start, so every run draws the same
// sequence. 0..10000.
[[nodiscard]] int ParticleRandom();
// Restarts the sequence from a seed (tests and replays).
void SeedParticleRandom(std::uint32_t seed);
// a + (b - a + 1) x ParticleRandom / 10000, then held to a..b: the width is one more than the range, so b
// comes out for about 1 / (b - a + 1) of the draws (half of them for a range of width 1). With a > b the
// result is b.
[[nodiscard]] float ParticleRandomFloat(float a, float b);

// Removes the live particle at index: the last live one takes its place, so the caller examines the same
// index again. Nothing for an index outside the live particles.
void RemoveParticle(ParticleSystem& system, int index);

} // namespace ParticleQ
