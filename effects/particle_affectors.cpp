/*
 * Each constructor binds the affector's fields to the effect-file keys of the same names. Each
 * Update takes the clock time, ignores the step length, and reads or changes the system through
 * owner. Most affectors turn an age or an elapsed time into a share of a duration with Progress.
 * They then blend a start value toward an end value by that share.
 */
#include "effects/particle_affectors.hpp"

#include "effects/particle_program_local.hpp"

#include <algorithm>
#include <cmath>

namespace ParticleQ
{

AffectorTranslatorLinear::AffectorTranslatorLinear() : ParameterProgram("AffectorTranslatorLinear")
{
    Bind("startX_", startX_);
    Bind("startY_", startY_);
    Bind("startZ_", startZ_);
    Bind("endX_", endX_);
    Bind("endY_", endY_);
    Bind("endZ_", endZ_);
    BindLowerBound("translationTime_", translationTime_);
    Bind("moveParticles_", moveParticles_);
    Bind("pingpong_", pingpong_);
    Bind("translationDelay_", translationDelay_);
}

void AffectorTranslatorLinear::Update(float time, float)
{
    ParticleSystem& system = *owner;
    const float startTime = system.GetStartTime();
    // Until the delay has passed, the system is pinned to the start point rather than left
    // wherever it last was.
    if (startTime + translationDelay_ > time)
    {
        system.MoveTo(startX_, startY_, startZ_, moveParticles_);
        return;
    }
    float share = Progress(time - translationDelay_ - startTime, translationTime_);
    // Pingpong folds the share into a triangle. A share of 0.25 gives 0.5; 0.5 gives 1, the end
    // point; 0.75 gives 0.5; and 1 gives 0, back at the start.
    if (pingpong_)
        share = share < 0.5f ? 2.0f * share : 1.0f - 2.0f * (share - 0.5f);
    system.MoveTo(startX_ + (endX_ - startX_) * share, startY_ + (endY_ - startY_) * share,
                  startZ_ + (endZ_ - startZ_) * share, moveParticles_);
}

AffectorRotator::AffectorRotator() : ParameterProgram("AffectorRotator")
{
    Bind("startAngle_", startAngle_);
    Bind("endAngle_", endAngle_);
    Bind("radius_", radius_);
    Bind("rotationTime_", rotationTime_);
}

void AffectorRotator::Update(float time, float)
{
    ParticleSystem& system = *owner;
    if (!system.matrixTransform_)
        return;
    for (int i = 0; i < system.GetParticleCount(); ++i)
    {
        Particle& particle = *system.GetParticle(i);
        // The share comes from each particle's own age, so particles emitted at different times
        // sit at different radii and angles.
        const float share = Progress(time - particle.birthTime, rotationTime_);
        particle.matrix.Translate((1.0f - share) * radius_, 0.0f, 0.0f);
        particle.matrix.RotateZ(startAngle_ + (endAngle_ - startAngle_) * share);
    }
}

AffectorTimedRelease::AffectorTimedRelease() : ParameterProgram("AffectorTimedRelease")
{
    Bind("delay_", delay_);
}

void AffectorTimedRelease::Update(float time, float)
{
    ParticleSystem& system = *owner;
    // i advances only when the particle stays. After a removal, the count is read again and the
    // same index is tested once more.
    for (int i = 0; i < system.GetParticleCount();)
    {
        if (time - system.GetParticle(i)->birthTime >= delay_)
            RemoveParticle(system, i);
        else
            ++i;
    }
}

AffectorAlphaSawFader::AffectorAlphaSawFader() : ParameterProgram("AffectorAlphaSawFader")
{
    Bind("fadeTime_", fadeTime_);
    Bind("startAlpha_", startAlpha_);
    Bind("maxAlpha_", maxAlpha_);
    Bind("sepPerc_", sepPerc_);
    Bind("afterMultiplier_", afterMultiplier_);
}

void AffectorAlphaSawFader::Update(float time, float)
{
    ParticleSystem& system = *owner;
    for (int i = 0; i < system.GetParticleCount(); ++i)
    {
        Particle& particle = *system.GetParticle(i);
        // The share of fadeTime_ is split at sepPerc_. Below it, the share becomes the progress of
        // the rise; above it, one minus the progress of the fall.
        float share = Progress(time - particle.birthTime, fadeTime_);
        // A peak at 0 rises at once and one at 1 never falls: Quotient keeps both ends exact.
        if (share <= sepPerc_)
            share = Quotient(share, sepPerc_);
        else
            share = 1.0f - Quotient(share - sepPerc_, 1.0f - sepPerc_);
        share = std::clamp(share, 0.0f, 1.0f);
        // For example, startAlpha_ 0, maxAlpha_ 1, sepPerc_ 0.5 and a particle a quarter of the
        // way through fadeTime_ give share 0.5 and a value near 128. An afterMultiplier_ of 0.5
        // then leaves about 64.
        const float value = static_cast<float>(ClampedByte((startAlpha_ + (maxAlpha_ - startAlpha_) * share) * 255.0f));
        particle.color[3] = ClampedByte(value * afterMultiplier_);
    }
}

AffectorReset::AffectorReset() : ParameterProgram("AffectorReset") {}

void AffectorReset::Update(float, float)
{
    ParticleSystem& system = *owner;
    const bool matrixMode = system.matrixTransform_;
    for (int i = 0; i < system.GetParticleCount(); ++i)
    {
        Particle& particle = *system.GetParticle(i);
        // Restores every field the other affectors multiply or add onto, so running this one first
        // keeps their effects from compounding from step to step.
        particle.position = particle.origin;
        particle.angle = 0.0f;
        particle.scaleX = 1.0f;
        particle.scaleY = 1.0f;
        std::fill(std::begin(particle.color), std::end(particle.color), std::uint8_t{255});
        if (matrixMode)
            particle.matrix.LoadIdentity();
    }
}

AffectorRestart::AffectorRestart() : ParameterProgram("AffectorRestart")
{
    Bind("delay_", delay_);
    Bind("clear_", clear_);
    Bind("restartMode_", restartMode_);
    Bind("clearAtCantRestart_", clearAtCantRestart_);
    Bind("fadeoutAtStop_", fadeoutAtStop_);
    Bind("fadeoutMaxTime_", fadeoutMaxTime_);
}

void AffectorRestart::Update(float time, float)
{
    ParticleSystem& system = *owner;
    // The test is against the time since the last start. While a restart is refused, it keeps
    // passing on every later step, clearing again each time if clearAtCantRestart_ is set.
    if (delay_ <= time - system.GetStartTime())
    {
        bool mayRestart = true;
        // Mode 1 refuses only when the system is not running, has no particles, is not a prototype
        // and is stopped. Mode 2 refuses whenever the system is stopped.
        if (restartMode_ == 1)
            mayRestart =
                system.IsRunning() || system.GetParticleCount() > 0 || system.IsPrototype() || !system.IsStopped();
        else if (restartMode_ == 2)
            mayRestart = !system.IsStopped();
        if (clear_ || (clearAtCantRestart_ && !mayRestart))
            system.SetParticleCount(0);
        if (mayRestart)
            system.Start();
    }
    if (system.IsStopped() && stopSeenTime < 0.0f)
    {
        stopSeenTime = time;
        // The fade lasts until the next restart would have come, at most fadeoutMaxTime_.
        fadeDuration = std::min(system.GetStartTime() + delay_ - time, fadeoutMaxTime_);
    }
    if (fadeoutAtStop_ && system.IsStopped() && std::fabs(delay_) > 0.0001f)
    {
        // For example, a start at 10 s, delay_ 5 and a stop seen at 12 s give a 3 s fade, if
        // fadeoutMaxTime_ is at least 3. At 13 s, keep is about 0.67. Because the factor scales
        // the current alpha on every step, the fade compounds and falls faster than linearly.
        const float keep = std::clamp(1.0f - Quotient(time - stopSeenTime, fadeDuration), 0.0f, 1.0f);
        for (int i = 0; i < system.GetParticleCount(); ++i)
        {
            std::uint8_t& alpha = system.GetParticle(i)->color[3];
            alpha = static_cast<std::uint8_t>(static_cast<float>(alpha) * keep);
        }
    }
}

AffectorScale::AffectorScale() : ParameterProgram("AffectorScale")
{
    Bind("startScale_", startScale_);
    Bind("endScale_", endScale_);
    Bind("scaleTime_", scaleTime_);
}

void AffectorScale::Update(float time, float)
{
    ParticleSystem& system = *owner;
    const bool matrixMode = system.matrixTransform_;
    for (int i = 0; i < system.GetParticleCount(); ++i)
    {
        Particle& particle = *system.GetParticle(i);
        // In plain mode this multiplies onto the existing scale, so the scale compounds unless
        // something resets it each step.
        const float scale = startScale_ + (endScale_ - startScale_) * Progress(time - particle.birthTime, scaleTime_);
        if (matrixMode)
            particle.matrix.Scale(scale, scale, 1.0f);
        else
        {
            particle.scaleX *= scale;
            particle.scaleY *= scale;
        }
    }
}

AffectorColorFader::AffectorColorFader() : ParameterProgram("AffectorColorFader")
{
    BindLowerBound("fadeTime_", fadeTime_);
    Bind("fadeDelay_", fadeDelay_);
    Bind("startR_", start_[0]);
    Bind("startG_", start_[1]);
    Bind("startB_", start_[2]);
    Bind("startA_", start_[3]);
    Bind("endR_", end_[0]);
    Bind("endG_", end_[1]);
    Bind("endB_", end_[2]);
    Bind("endA_", end_[3]);
    Bind("activationDelay_", activationDelay_);
    Bind("multiplyColors_", multiplyColors_);
    Bind("perParticle_", perParticle_);
}

void AffectorColorFader::Update(float time, float)
{
    ParticleSystem& system = *owner;
    if (system.GetStartTime() + activationDelay_ > time)
        return;
    const float elapsed = time - system.GetStartTime();
    if (perParticle_)
    {
        for (int i = 0; i < system.GetParticleCount(); ++i)
        {
            Particle& particle = *system.GetParticle(i);
            const float age = time - particle.birthTime;
            // In per-particle mode only age counts, so a particle younger than fadeDelay_ keeps
            // its colour untouched.
            if (age >= fadeDelay_)
                Apply(particle, Progress(age - fadeDelay_, fadeTime_));
        }
        return;
    }
    // In global mode the fader waits for fadeDelay_ beyond activationDelay_, then applies one
    // shared progress to every particle.
    if (elapsed < activationDelay_ + fadeDelay_)
        return;
    const float progress = Progress(elapsed - activationDelay_ - fadeDelay_, fadeTime_);
    for (int i = 0; i < system.GetParticleCount(); ++i)
        Apply(*system.GetParticle(i), progress);
}

void AffectorColorFader::Apply(Particle& particle, float progress) const
{
    for (int channel = 0; channel < 4; ++channel)
    {
        const float from = static_cast<float>(start_[channel]);
        const float target = from + progress * (static_cast<float>(end_[channel]) - from);
        std::uint8_t& value = particle.color[channel];
        // Replacing writes the blended target. Multiplying scales the current value by target /
        // 255, so a value of 200 against a target of 127.5 gives 100.
        value = multiplyColors_ ? LowByte(static_cast<float>(value) * target / 255.0f) : LowByte(target);
    }
}

} // namespace ParticleQ
