#pragma once
// The simple emitters: one particle per start, random shines around the system, and a delayed run of a
// fixed length. The physics emitter has its own file (particle_program_hge.hpp). Every time is in seconds
// of the manager's clock; "elapsed" is the time since the system's last Start.

#include "effects/particle_parameter_program.hpp"

namespace ParticleQ
{

// Emits one particle once `delay_` has passed after each start of a running system, at the earliest in
// the second step after the start (the first one records the start). With `forceStop_` the system is then
// stopped without clearing; with `emitUniquie_` only the first start in the program's life emits.
class EmitterSingle : public ParameterProgram
{
public:
    EmitterSingle();
    void Update(float time, float dt) override;

private:
    float delay_ = 0.0f;
    bool forceStop_ = true;
    bool emitUniquie_ = false;

    bool emitted = false;
    float lastStartTime = 0.0f;
};

// While the system runs, emits a shine every genDelay_ to 2 x genDelay_ seconds at a random point within
// genRadius_ of the system, and scales each shine from startScale_ to endScale_ over scaleTime_, removing
// it after that. Does nothing at all in matrix mode.
class ProgramSTShines : public ParameterProgram
{
public:
    ProgramSTShines();
    void Update(float time, float dt) override;

private:
    float genDelay_ = 0.25f;
    float genRadius_ = 100.0f;
    float startScale_ = 0.0f;
    float endScale_ = 0.5f;
    float scaleTime_ = 1.0f;

    float nextEmissionTime = 0.0f;
};

// Holds a started system back for startDelay_ (idle and empty), restarts it, and stops it stopDelay_
// after that restart. The phases run once in the program's life.
class EmitterDelayStop : public ParameterProgram
{
public:
    EmitterDelayStop();
    void Update(float time, float dt) override;

private:
    float startDelay_ = 5.0f;
    float stopDelay_ = 10.0f;

    int phase = 0; // 0 waits for the first start, 1 holds back, 2 runs until the stop
};

} // namespace ParticleQ
