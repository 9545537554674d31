/*
 * Runs the physics emitter. Each Update first ages, moves and recolours the live particles from
 * their motion blocks, removing those past their lifetime. Then, while the system runs, it emits
 * the particles due this step and sets each one up with random values drawn from the bound ranges.
 * Both paths end in WriteDrawn, so the drawn fields follow the motion block. All randomness comes
 * from one linear congruential state per program, so the order of RandomBetween calls in
 * SetUpParticle fixes which value each field gets for a given seed.
 */
#include "effects/particle_program_hge.hpp"

#include "effects/particle_program_local.hpp"
#include "engine/random15.hpp"

#include <bit>
#include <cmath>

namespace ParticleQ
{
namespace
{

constexpr float kHalfPi = 1.5707963705062866f;

// d / |d| by the classic bit-level estimate and one Newton step (about 0.2 % off): no square root and no
// division on the per-particle path. A zero d stays zero.
inline void Normalise(float& x, float& y)
{
    const float squared = x * x + y * y;
    const std::int32_t bits = std::bit_cast<std::int32_t>(squared);
    float inverse = std::bit_cast<float>(0x5F3759DF - (bits >> 1));
    inverse *= 1.5f - 0.4999f * squared * inverse * inverse;
    x *= inverse;
    y *= inverse;
}

// Writes the drawn fields from the motion block.
inline void WriteDrawn(Particle& particle)
{
    const float* motion = particle.motion;
    particle.position.x = motion[ProgramHGE::kLocationX];
    particle.position.y = motion[ProgramHGE::kLocationY];
    // The drawn angle is age times spin, not an accumulated rotation: with spin 90 and age 0.5 it
    // draws at 45, while spin itself drifts by kSpinDelta each step.
    particle.angle = motion[ProgramHGE::kAge] * motion[ProgramHGE::kSpin];
    particle.scaleX = particle.scaleY = motion[ProgramHGE::kSize];
    // Channels become bytes through LowByte, which truncates, so 172.9 draws as 172.
    for (int channel = 0; channel < 4; ++channel)
        particle.color[channel] = LowByte(motion[ProgramHGE::kColor + channel]);
}

} // namespace

// The colour arrays are bound one channel at a time, so r, g, b and a are separate parameters. The
// generator is seeded only here, so its sequence runs on across every Update and emission.
ProgramHGE::ProgramHGE() : ParameterProgram("ProgramHGE"), randomState(static_cast<std::uint32_t>(EngineQ::Rand15()))
{
    Bind("fLifetime", fLifetime);
    Bind("nEmission", nEmission);
    Bind("fParticleLifeMin", fParticleLifeMin);
    Bind("fParticleLifeMax", fParticleLifeMax);
    Bind("fDirection", fDirection);
    Bind("fSpread", fSpread);
    Bind("bRelative", bRelative);
    Bind("fSpeedMin", fSpeedMin);
    Bind("fSpeedMax", fSpeedMax);
    Bind("fGravityMin", fGravityMin);
    Bind("fGravityMax", fGravityMax);
    Bind("fRadialAccelMin", fRadialAccelMin);
    Bind("fRadialAccelMax", fRadialAccelMax);
    Bind("fTangentialAccelMin", fTangentialAccelMin);
    Bind("fTangentialAccelMax", fTangentialAccelMax);
    Bind("fSizeStart", fSizeStart);
    Bind("fSizeEnd", fSizeEnd);
    Bind("fSizeVar", fSizeVar);
    Bind("fSpinStart", fSpinStart);
    Bind("fSpinEnd", fSpinEnd);
    Bind("fSpinVar", fSpinVar);
    Bind("colColorStart.r", colColorStart[0]);
    Bind("colColorStart.g", colColorStart[1]);
    Bind("colColorStart.b", colColorStart[2]);
    Bind("colColorStart.a", colColorStart[3]);
    Bind("colColorEnd.r", colColorEnd[0]);
    Bind("colColorEnd.g", colColorEnd[1]);
    Bind("colColorEnd.b", colColorEnd[2]);
    Bind("colColorEnd.a", colColorEnd[3]);
    Bind("fColorVar", fColorVar);
    Bind("fAlphaVar", fAlphaVar);
    Bind("dontStop_", dontStop_);
}

float ProgramHGE::RandomBetween(float a, float b)
{
    // Advances the state, then scales its high 16 bits into 0..1. For a = 0.25 and b = 0.65, a
    // unit of 0.5 gives 0.45. With a above b the result still lies between them.
    randomState = randomState * 214013u + 2531011u;
    const float unit = static_cast<float>(randomState >> 16) * 1.5259021893143654e-05f;
    return a + unit * (b - a);
}

void ProgramHGE::Update(float time, float dt)
{
    ParticleSystem& system = *owner;
    // Matrix mode belongs to other programs: here no particle moves and nothing is emitted.
    if (system.matrixTransform_)
        return;
    // previousPosition is the system's position at the end of the last step; new particles are
    // spread between it and the current centre.
    const float centerX = system.GetPosition().x;
    const float centerY = system.GetPosition().y;
    const float previousX = system.GetPreviousPosition().x;
    const float previousY = system.GetPreviousPosition().y;

    Particle* particles = system.GetParticle(0);
    int count = system.GetParticleCount();
    for (int i = 0; i < count;)
    {
        Particle& particle = particles[i];
        float* motion = particle.motion;
        // dt is the system's step, which is updateSpeed_ in fixed-step mode.
        motion[kAge] += dt;
        if (motion[kAge] >= motion[kLifetime])
        {
            // The loop reads index i again without advancing and counts one fewer live particle.
            RemoveParticle(system, i);
            --count;
            continue;
        }
        // Radial acceleration pushes along the unit vector from the centre to the particle (a
        // negative value pulls inward); tangential acceleration pushes along that vector turned a
        // quarter turn, (-ny, nx).
        float nx = motion[kLocationX] - centerX;
        float ny = motion[kLocationY] - centerY;
        Normalise(nx, ny);
        const float radial = motion[kRadialAccel];
        const float tangential = motion[kTangentialAccel];
        motion[kVelocityX] += (nx * radial - ny * tangential) * dt;
        motion[kVelocityY] += (ny * radial + nx * tangential) * dt;
        motion[kVelocityY] += motion[kGravity] * dt;
        // Velocity is added whole, not times dt, so a shorter step makes the same effect move
        // faster.
        motion[kLocationX] += motion[kVelocityX];
        motion[kLocationY] += motion[kVelocityY];
        motion[kSpin] += motion[kSpinDelta] * dt;
        motion[kSize] += motion[kSizeDelta] * dt;
        for (int channel = 0; channel < 4; ++channel)
            motion[kColor + channel] += motion[kColorDelta + channel] * dt;
        WriteDrawn(particle);
        ++i;
    }

    // Only emission and the lifetime check wait for the run state; the particles above keep moving
    // after a stop.
    if (!system.IsRunning())
        return;
    // Past fLifetime the system stops running but still emits this step's particles below. A
    // negative fLifetime never ends emission.
    if (fLifetime >= 0.0f && time - system.GetStartTime() >= fLifetime)
    {
        system.SetRunning(false);
        if (!dontStop_)
            system.SetStopped(true);
    }

    // Fractions carry over: at dt 0.016 and 120 a second, due is 1.92, so one particle goes out
    // and 0.92 remains; the next step has 2.84, emits two and keeps 0.84.
    const float due = dt * static_cast<float>(nEmission) + emissionResidue;
    const float whole = std::trunc(due);
    emissionResidue = due - whole;
    const float room = static_cast<float>(system.GetMaxParticles());
    // The cap is the full capacity. EmitParticle refusing at capacity ends the loop early, and the
    // residue is kept anyway. Each new particle is the last live entry.
    const int emit = whole >= room ? static_cast<int>(room) : static_cast<int>(whole);
    for (int n = 0; n < emit && system.EmitParticle(); ++n)
        SetUpParticle(*system.GetParticle(system.GetParticleCount() - 1), previousX, previousY, centerX, centerY);
}

void ProgramHGE::SetUpParticle(Particle& particle, float previousX, float previousY, float currentX, float currentY)
{
    float* motion = particle.motion;
    motion[kAge] = 0.0f;
    const float lifetime = RandomBetween(fParticleLifeMin, fParticleLifeMax);
    motion[kLifetime] = lifetime;

    // Spread along the system's last move, so a fast-moving system leaves a trail and not a string of beads.
    const float along = RandomBetween(0.0f, 1.0f);
    // Example: previous (0, 0), current (10, 0) and along 0.3 put x at 3, then jittered by up to 2
    // each way.
    motion[kLocationX] = previousX + (currentX - previousX) * along;
    motion[kLocationY] = previousY + (currentY - previousY) * along;
    motion[kLocationX] += RandomBetween(-2.0f, 2.0f);
    motion[kLocationY] += RandomBetween(-2.0f, 2.0f);

    // With fDirection 0 the angle is -pi/2, so cos and sin give a velocity toward -y. The random
    // part spans fSpread, centred on fDirection.
    float angle = RandomBetween(0.0f, fSpread) + fDirection - kHalfPi - fSpread / 2.0f;
    // Adds the angle from the current position back to the previous one plus a quarter turn, which
    // cancels the -pi/2 above. Moving toward +x gives atan2 = pi, so with fDirection 0 particles
    // head toward -x. An unmoved system gives atan2(0, 0) = 0.
    if (bRelative)
        angle += std::atan2(previousY - currentY, previousX - currentX) + kHalfPi;
    const float speed = RandomBetween(fSpeedMin, fSpeedMax);
    motion[kVelocityX] = std::cos(angle) * speed;
    motion[kVelocityY] = std::sin(angle) * speed;

    motion[kGravity] = RandomBetween(fGravityMin, fGravityMax);
    motion[kRadialAccel] = RandomBetween(fRadialAccelMin, fRadialAccelMax);
    motion[kTangentialAccel] = RandomBetween(fTangentialAccelMin, fTangentialAccelMax);

    // A lifetime of 0 dies in the first update anyway: its change rates are 0 rather than infinite.
    const auto rate = [lifetime](float end, float value) { return lifetime != 0.0f ? (end - value) / lifetime : 0.0f; };
    // The start is drawn between fSizeStart and a point fSizeVar of the way to fSizeEnd. With the
    // defaults the range is 0.15..0.145; a size of 0.15 with lifetime 0.5 changes by -0.2 a
    // second.
    const float size = RandomBetween(fSizeStart, fSizeStart + (fSizeEnd - fSizeStart) * fSizeVar);
    motion[kSize] = size;
    motion[kSizeDelta] = rate(fSizeEnd, size);
    const float spin = RandomBetween(fSpinStart, fSpinStart + (fSpinEnd - fSpinStart) * fSpinVar);
    motion[kSpin] = spin;
    motion[kSpinDelta] = rate(fSpinEnd, spin);
    for (int channel = 0; channel < 4; ++channel)
    {
        // Red, green and blue share fColorVar; alpha uses fAlphaVar.
        const float variation = channel < 3 ? fColorVar : fAlphaVar;
        const float from = colColorStart[channel];
        const float value = RandomBetween(from, from + (colColorEnd[channel] - from) * variation);
        motion[kColor + channel] = value;
        // Each channel reaches its end value exactly at the lifetime: alpha going from 255 to 0
        // over 0.5 s falls 510 a second.
        motion[kColorDelta + channel] = rate(colColorEnd[channel], value);
    }
    // Written at once, so a particle emitted this step draws at its start values before its first
    // move.
    WriteDrawn(particle);
}

} // namespace ParticleQ
