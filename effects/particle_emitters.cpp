/*
 * Emitter programs that decide, from the clock and the system's start time, when the owning system
 * emits, starts and stops. One emits a single particle per start. One emits at random intervals
 * and grows and retires its particles. One holds back a run and ends it later.
 */
#include "effects/particle_emitters.hpp"

#include "effects/particle_program_local.hpp"

#include <cmath>

namespace ParticleQ
{

EmitterSingle::EmitterSingle() : ParameterProgram("EmitterSingle")
{
    Bind("delay_", delay_);
    Bind("forceStop_", forceStop_);
    // The misspelling is the name the effect files use.
    Bind("emitUniquie_", emitUniquie_);
}

void EmitterSingle::Update(float time, float)
{
    ParticleSystem& system = *owner;
    if (!system.IsRunning())
        return;
    const float startTime = system.GetStartTime();
    // A start time that differs from the one last seen means a restart. The emitter re-arms,
    // unless emitUniquie_ limits it to one emission ever, and emits on a later step once delay_
    // has passed.
    if (delay_ > time - startTime || std::fabs(lastStartTime - startTime) > 0.0001f)
    {
        if (!emitUniquie_)
            emitted = false;
        lastStartTime = startTime;
        return;
    }
    if (emitted)
        return;
    system.EmitParticle();
    emitted = true; // also when the system was full: one try per start
    if (forceStop_)
    {
        system.SetRunning(false);
        system.SetStopped(true);
    }
}

ProgramSTShines::ProgramSTShines() : ParameterProgram("ProgramSTShines")
{
    Bind("genDelay_", genDelay_);
    Bind("genRadius_", genRadius_);
    Bind("startScale_", startScale_);
    Bind("endScale_", endScale_);
    Bind("scaleTime_", scaleTime_);
}

void ProgramSTShines::Update(float time, float)
{
    ParticleSystem& system = *owner;
    if (system.matrixTransform_)
        return;
    if (system.IsRunning() && nextEmissionTime <= time)
    {
        // The next emission waits genDelay_ plus a random extra drawn between 0 and genDelay_.
        nextEmissionTime = time + genDelay_ + ParticleRandomFloat(0.0f, genDelay_);
        if (system.EmitParticle())
        {
            float offset[3];
            for (float& axis : offset)
                axis = genRadius_ - ParticleRandomFloat(0.0f, 2.0f * genRadius_);
            const float length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
            // Each axis is drawn within ±genRadius_, and a point outside the sphere is pulled onto
            // it. For example, (10, 10, 0) with a radius of 10 has length 14.14 and becomes about
            // (7.07, 7.07, 0).
            if (length > genRadius_ && length > 0.0f)
            {
                const float scale = genRadius_ / length;
                for (float& axis : offset)
                    axis *= scale;
            }
            // The origin stays at the system: only the drawn position scatters.
            Particle& shine = *system.GetParticle(system.GetParticleCount() - 1);
            shine.position.x += offset[0];
            shine.position.y += offset[1];
            shine.position.z += offset[2];
        }
    }
    for (int i = 0; i < system.GetParticleCount();)
    {
        Particle& particle = *system.GetParticle(i);
        float share = Quotient(time - particle.birthTime, scaleTime_);
        // A particle older than scaleTime_ is removed, and i is not advanced after a removal.
        if (share > 1.0f)
        {
            RemoveParticle(system, i);
            continue;
        }
        if (share < 0.0f)
            share = 0.0f;
        particle.scaleX = particle.scaleY = startScale_ + (endScale_ - startScale_) * share;
        ++i;
    }
}

EmitterDelayStop::EmitterDelayStop() : ParameterProgram("EmitterDelayStop")
{
    Bind("startDelay_", startDelay_);
    Bind("stopDelay_", stopDelay_);
}

void EmitterDelayStop::Update(float time, float)
{
    ParticleSystem& system = *owner;
    switch (phase)
    {
    // Phase 0 waits for the first run, then halts it and clears the particles.
    case 0:
        if (system.IsRunning())
        {
            system.SetRunning(false);
            system.SetParticleCount(0);
            phase = 1;
        }
        break;
    case 1:
        // Phase 1 keeps the system empty until startDelay_ has passed since the start time, then
        // starts it.
        if (startDelay_ <= time - system.GetStartTime())
        {
            system.Start();
            phase = 2;
        }
        else
            system.SetParticleCount(0);
        break;
    default:
        // The last phase ends the run once stopDelay_ has passed since that start.
        if (time - system.GetStartTime() >= stopDelay_)
        {
            system.SetRunning(false);
            system.SetStopped(true);
        }
        break;
    }
}

} // namespace ParticleQ
