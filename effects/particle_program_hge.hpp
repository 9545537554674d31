#pragma once
// The all-in-one physics emitter. While its system runs it emits nEmission particles a second (the
// fraction carried to the next step), each with a random lifetime, start point near the system's last
// move, direction, speed, accelerations, size, spin and colour; every step it then moves and ages every
// particle itself, keeping the state in the particle's motion block and writing the drawn fields from it.
// Speeds are in units per step (the velocity is added once a step, not scaled by dt), accelerations and
// changes per second. In matrix mode it does nothing.
//
// After fLifetime seconds from the start (when not negative) it stops emitting and marks the system
// stopped, so the manager deletes it once the last particle dies; dontStop_ keeps the system alive.

#include "effects/particle_parameter_program.hpp"

#include <cstdint>

namespace ParticleQ
{

struct Particle;

class ProgramHGE : public ParameterProgram
{
public:
    // The private generator starts from the engine's 15-bit generator, so clones draw different sequences.
    ProgramHGE();
    void Update(float time, float dt) override;

    // The motion block of a particle, as this program lays it out.
    enum Motion
    {
        kLocationX,
        kLocationY,
        kVelocityX,
        kVelocityY,
        kGravity,
        kRadialAccel,
        kTangentialAccel,
        kSpin,
        kSpinDelta,
        kSize,
        kSizeDelta,
        kColor,                   // red, green, blue, alpha as floats 0..255
        kColorDelta = kColor + 4, // per second, same order
        kAge = kColorDelta + 4,
        kLifetime,
    };

private:
    // a + u x (b - a), u from the private generator, 0..1.
    float RandomBetween(float a, float b);
    void SetUpParticle(Particle& particle, float previousX, float previousY, float currentX, float currentY);

    float fLifetime = -1.0f; // seconds of emission after the start; below 0 forever
    int nEmission = 120;     // particles per second
    float fParticleLifeMin = 0.25f;
    float fParticleLifeMax = 0.65f;
    float fDirection = 0.0f; // radians; 0 points toward -y
    float fSpread = 360.0f;  // radians, the full width of the random cone
    bool bRelative = false;  // the direction turns with the system's last move
    float fSpeedMin = 0.0f;
    float fSpeedMax = 0.25f;
    float fGravityMin = 0.0f;
    float fGravityMax = 0.0f;
    float fRadialAccelMin = 0.0f;
    float fRadialAccelMax = 0.0f;
    float fTangentialAccelMin = 0.0f;
    float fTangentialAccelMax = 0.0f;
    float fSizeStart = 0.15f;
    float fSizeEnd = 0.05f;
    float fSizeVar = 0.05f;
    float fSpinStart = 0.0f; // degrees per second
    float fSpinEnd = 0.0f;
    float fSpinVar = 0.0f;
    float colColorStart[4] = {255.0f, 173.0f, 91.0f, 255.0f};
    float colColorEnd[4] = {255.0f, 215.0f, 0.0f, 0.0f};
    float fColorVar = 0.0f;
    float fAlphaVar = 0.0f;
    bool dontStop_ = false;

    std::uint32_t randomState;
    float emissionResidue = 0.0f; // the share of a particle carried to the next step
};

} // namespace ParticleQ
