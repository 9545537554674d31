#pragma once
// The affectors: programs that move the system, or reset, transform, colour, fade and remove its
// particles, or restart it. A particle's age is the time since its emission, "elapsed" the time since the
// system's last Start, both in seconds of the manager's clock. Affectors act whatever the run state.
// Durations of 0 read from a file count as already over: the progress is at its end, never NaN.

#include "effects/particle_parameter_program.hpp"

namespace ParticleQ
{

struct Particle;

// Moves the system from the start point to the end point over translationTime_, after translationDelay_
// (holding it at the start until then); with pingpong_ it goes out to the end in the first half and back in
// the second. With moveParticles_ the live particles move along.
class AffectorTranslatorLinear : public ParameterProgram
{
public:
    AffectorTranslatorLinear();
    void Update(float time, float dt) override;

private:
    float startX_ = 0.0f;
    float startY_ = 0.0f;
    float startZ_ = 0.0f;
    float endX_ = 0.0f;
    float endY_ = 0.0f;
    float endZ_ = 0.0f;
    float translationTime_ = 1.0f;
    bool moveParticles_ = false;
    bool pingpong_ = false;
    float translationDelay_ = 0.0f;
};

// Matrix mode only: each particle circles its origin at a radius shrinking from radius_ to 0 while its
// angle (degrees) runs from startAngle_ to endAngle_ over rotationTime_ of its age.
class AffectorRotator : public ParameterProgram
{
public:
    AffectorRotator();
    void Update(float time, float dt) override;

private:
    float startAngle_ = 0.0f;
    float endAngle_ = 360.0f;
    float radius_ = 100.0f;
    float rotationTime_ = 3.0f;
};

// Removes every particle whose age has reached delay_.
class AffectorTimedRelease : public ParameterProgram
{
public:
    AffectorTimedRelease();
    void Update(float time, float dt) override;

private:
    float delay_ = 0.0f;
};

// Alpha rises from startAlpha_ to maxAlpha_ (shares of 255) over the first sepPerc_ of fadeTime_, falls
// back over the rest, and is then multiplied by afterMultiplier_.
class AffectorAlphaSawFader : public ParameterProgram
{
public:
    AffectorAlphaSawFader();
    void Update(float time, float dt) override;

private:
    float fadeTime_ = 3.0f;
    float startAlpha_ = 0.0f;
    float maxAlpha_ = 1.0f;
    float sepPerc_ = 0.5f;
    float afterMultiplier_ = 1.0f;
};

// Puts every particle back to a clean state each step (at its origin, unrotated, unscaled, white; in matrix
// mode an identity matrix), so the affectors after it build the step's look afresh.
class AffectorReset : public ParameterProgram
{
public:
    AffectorReset();
    void Update(float time, float dt) override;
};

// Restarts the system once delay_ has elapsed (so every delay_ seconds when delay_ is above 0), as far as
// restartMode_ allows: 1 not once the system has finished, 2 not once it was stopped, anything else always.
// Can clear the particles at each restart, or when a restart is refused, and fade them out after a stop.
class AffectorRestart : public ParameterProgram
{
public:
    AffectorRestart();
    void Update(float time, float dt) override;

private:
    float delay_ = 0.0f;
    bool clear_ = false;
    int restartMode_ = 0;
    bool clearAtCantRestart_ = false;
    bool fadeoutAtStop_ = false;
    float fadeoutMaxTime_ = 0.0f;

    float stopSeenTime = -1.0f; // when the stop was first seen; below 0 until then
    float fadeDuration = 0.0f;
};

// Scales each particle from startScale_ to endScale_ over scaleTime_ of its age: multiplies the plain
// scale, or pre-multiplies the matrix in matrix mode.
class AffectorScale : public ParameterProgram
{
public:
    AffectorScale();
    void Update(float time, float dt) override;

private:
    float startScale_ = 0.0f;
    float endScale_ = 1.0f;
    float scaleTime_ = 100.0f;
};

// Fades the colour channels from the start values to the end values (0..255) over fadeTime_, after
// fadeDelay_, once activationDelay_ has elapsed: per particle by its age, or for all by the elapsed time.
// With multiplyColors_ the target modulates the particle's colour instead of replacing it.
class AffectorColorFader : public ParameterProgram
{
public:
    AffectorColorFader();
    void Update(float time, float dt) override;

private:
    // Moves the particle's colour to the target at progress (0..1).
    void Apply(Particle& particle, float progress) const;

    float fadeTime_ = 1.0f;
    float fadeDelay_ = 0.0f;
    int start_[4] = {255, 255, 255, 255}; // red, green, blue, alpha
    int end_[4] = {0, 0, 0, 0};
    float activationDelay_ = 0.0f;
    bool multiplyColors_ = false;
    bool perParticle_ = true;
};

} // namespace ParticleQ
