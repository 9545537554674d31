/*
 * Drives one particle effect. Update turns manager time into at most one program step, and Draw
 * puts every live particle on screen with the system's one texture. The rest moves, starts, stops
 * and fills the system. Particles live in a vector sized to the capacity: EmitParticle hands out
 * the next free entry, and programs fill the entries and remove them. LoadFromFile builds a
 * prototype from a file, and CopyFrom makes a running copy of one that shares its texture, which
 * only the loading system deletes.
 */
#include "effects/particle_system.hpp"

#include "effects/particle_driver.hpp"
#include "effects/particle_ini_file.hpp"
#include "effects/particle_log.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_program.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ParticleQ
{
namespace
{

// Whole steps dropped one by one give the same float remainder on every build; past this many (a shifted
// MoveTo adds 1000 s) the remainder is taken at once.
constexpr int kMaxStepSubtractions = 64;

} // namespace

// 128 entries, matching the default maxParticles_.
ParticleSystem::ParticleSystem(ParticleManager* manager) : owner(manager), particles(128) {}

ParticleSystem::~ParticleSystem()
{
    // Programs go first, while the texture and handle are still in place.
    programs.clear();
    DropTexture();
    if (handle != nullptr)
        *handle = nullptr;
}

void ParticleSystem::Update(float time, float dt)
{
    if (prototype)
        return;
    float step = dt;
    if (updateSpeed_ > 0.0f)
    {
        // Example with updateSpeed_ 0.05 and dt 0.12: the accumulator reaches 0.12 and drops to
        // 0.07, then to 0.02, and one step of 0.05 runs.
        stepAccumulator += dt;
        if (stepAccumulator < updateSpeed_)
            return;
        // One step at most: the surplus whole steps are dropped, so a slow frame slows the effect down.
        if (stepAccumulator >= updateSpeed_ * kMaxStepSubtractions)
            stepAccumulator = std::fmod(stepAccumulator, updateSpeed_);
        else
        {
            stepAccumulator -= updateSpeed_;
            while (stepAccumulator >= updateSpeed_)
                stepAccumulator -= updateSpeed_;
        }
        step = updateSpeed_;
    }
    // By index: a program may add programs while it runs.
    for (std::size_t i = 0; i < programs.size(); ++i)
        programs[i]->Update(time, step);
    // Only when a step ran: the early returns skip this, so in fixed-step mode previousPosition
    // spans every move since the last step.
    previousPosition = position;
}

void ParticleSystem::Draw()
{
    Kest::Graphics* graphics = GetParticleDriverGraphics();
    if (prototype || texture == nullptr || graphics == nullptr)
        return;
    // Blend 1 selects draw mode 1; every other value selects 0.
    graphics->SetDrawMode(blendFunc_ == 1 ? 1 : 0);
    Transform2D transform;
    for (int i = 0; i < particleCount; ++i)
    {
        const Particle& particle = particles[static_cast<std::size_t>(i)];
        graphics->SetColor(Kest::Color(particle.color[0], particle.color[1], particle.color[2], particle.color[3]));
        if (matrixTransform_)
        {
            // The 2-D part of the 4 x 4 matrix: rows and columns 0, 1 and 3 (z takes no part in drawing).
            static constexpr int kAxes[3] = {0, 1, 3};
            // The transform is reused, so each particle starts from a reset one.
            transform.Reset();
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    transform.mMatrix.m[row][column] = particle.matrix.m[kAxes[row]][kAxes[column]];
            transform.mComplex = true;
            transform.mDirty = false;
            graphics->DrawImageTransformFloat(texture, transform, particle.origin.x, particle.origin.y);
        }
        else
        {
            transform.Reset();
            // Rotation is applied before scale, both about the particle's position.
            transform.RotateDeg(particle.angle);
            transform.Scale(particle.scaleX, particle.scaleY);
            graphics->DrawImageTransformFloat(texture, transform, particle.position.x, particle.position.y);
        }
    }
}

void ParticleSystem::MoveTo(float x, float y, float z, bool shiftParticles)
{
    if (shiftParticles)
    {
        const float dx = x - position.x;
        const float dy = y - position.y;
        const float dz = z - position.z;
        for (int i = 0; i < particleCount; ++i)
        {
            Particle& particle = particles[static_cast<std::size_t>(i)];
            particle.position.x += dx;
            particle.position.y += dy;
            particle.position.z += dz;
            particle.origin.x += dx;
            particle.origin.y += dy;
            particle.origin.z += dz;
            // Entries 0 and 1 are the physics emitter's location x and y, so its particles shift
            // too.
            particle.motion[0] += dx;
            particle.motion[1] += dy;
        }
        stepAccumulator += 1000.0f; // a fixed-step system steps at once in its next update
        previousPosition.x += dx;
        previousPosition.y += dy;
        previousPosition.z += dz;
    }
    else
    {
        // A running system's emitters spread the next emission along the path of the move.
        previousPosition = running ? position : Vector3f{x, y, z};
    }
    position = Vector3f{x, y, z};
}

void ParticleSystem::Start()
{
    if (owner->IsLaunchBlocked())
        return;
    running = true;
    stepAccumulator = 0.0f;
    // Manager clock, the same time Update passes to programs for their lifetime checks.
    startTime = owner->GetClock();
    previousPosition = position;
}

void ParticleSystem::Stop(bool clear)
{
    running = false;
    stopped = true;
    // Clearing only zeroes the count; the entries stay allocated.
    if (clear)
        particleCount = 0;
}

bool ParticleSystem::EmitParticle()
{
    if (particleCount >= maxParticles_)
        return false;
    // The motion block is left as it was; the emitting program sets it.
    Particle& particle = particles[static_cast<std::size_t>(particleCount)];
    particle.position = position;
    particle.origin = position;
    particle.angle = 0.0f;
    particle.scaleX = 1.0f;
    particle.scaleY = 1.0f;
    std::fill(std::begin(particle.color), std::end(particle.color), std::uint8_t{255});
    particle.birthTime = owner->GetClock();
    particle.matrix.LoadIdentity(); // a matrix-mode program may read it before any program sets it
    ++particleCount;
    return true;
}

void ParticleSystem::SetTexture(const char* textureName)
{
    if (textureName == nullptr)
        return;
    // The old texture goes before loading, so a failed load leaves none, while textureFileName_
    // already holds the new name.
    DropTexture();
    textureFileName_ = textureName;
    ParticleDriverApp* app = GetParticleDriverApp();
    std::unique_ptr<Kest::Image> image = app != nullptr ? app->LoadDisplayImage(textureName) : nullptr;
    if (!image)
    {
        ParticleLogError(std::string("Can't load texture named: ") + textureName);
        return;
    }
    // Held as a raw pointer; ownsTexture marks it for DropTexture to delete.
    texture = image.release();
    ownsTexture = true;
}

void ParticleSystem::SetTextureImage(Kest::Image* image)
{
    // Without this check, DropTexture could delete the owned image that is being set again.
    if (image == texture)
        return;
    DropTexture();
    texture = image;
}

void ParticleSystem::SetLayer(int layer)
{
    if (layer < 0 || layer >= owner->GetLayerCount())
    {
        ParticleLogError("Layer " + std::to_string(layer) + " is outside 0.." +
                         std::to_string(owner->GetLayerCount() - 1) + "; the system stays in layer " +
                         std::to_string(layer_));
        return;
    }
    owner->MoveToLayer(this, layer);
}

void ParticleSystem::CopyFrom(const ParticleSystem& source)
{
    if (!source.prototype || &source == this)
        return;
    if (source.maxParticles_ > 0)
        SetMaxParticles(source.maxParticles_);
    // Drops and deletes this system's own texture before taking the prototype's.
    SetTextureImage(nullptr);
    texture = source.texture; // shared: the prototype keeps owning it
    blendFunc_ = source.blendFunc_;
    updateSpeed_ = source.updateSpeed_;
    matrixTransform_ = source.matrixTransform_;
    // Programs are appended to any already present, each made again by class name. A class the
    // factory cannot make is skipped together with its parameters.
    for (const std::unique_ptr<Program>& program : source.programs)
    {
        if (AddProgram(program->GetClassName().c_str()))
            program->CopyParametersTo(programs.back().get());
    }
}

void ParticleSystem::BindHandle(ParticleSystem** variable)
{
    // Only one variable is bound at a time; the old one stops pointing here.
    if (handle != nullptr)
        *handle = nullptr;
    handle = variable;
    if (handle != nullptr)
        *handle = this;
}

bool ParticleSystem::AddProgram(const char* className)
{
    return AddProgram(CreateParticleProgram(className));
}

bool ParticleSystem::AddProgram(std::unique_ptr<Program> program)
{
    if (!program)
        return false;
    program->SetOwner(this);
    programs.push_back(std::move(program));
    return true;
}

Program* ParticleSystem::GetProgram(int index) const
{
    if (index < 0 || index >= GetProgramCount())
        return nullptr;
    return programs[static_cast<std::size_t>(index)].get();
}

bool ParticleSystem::LoadFromFile(const char* name)
{
    if (name == nullptr)
        return false;
    programs.clear();
    // Reset before reading, so a file that fails to load leaves an empty prototype.
    particleCount = 0;
    running = false;
    stopped = false;
    position = Vector3f{};
    previousPosition = Vector3f{};
    startTime = 0.0f;

    ParticleIniFile file;
    file.Load(name);
    prototype = true;

    constexpr const char* kCommon = "ParticleSystemCommon";
    int capacity = file.GetInt(kCommon, "maxParticles_", 0); // 0 or less keeps the capacity
    // Example: 100000 in a file becomes 4096. A value of 0 or less leaves the capacity unchanged.
    if (capacity > kMaxFileParticles)
    {
        ParticleLogError("maxParticles_ " + std::to_string(capacity) + " in " + name + " is above " +
                         std::to_string(kMaxFileParticles) + "; the system holds " + std::to_string(kMaxFileParticles));
        capacity = kMaxFileParticles;
    }
    SetMaxParticles(capacity);
    if (const char* textureName = file.GetValue(kCommon, "textureFileName_"))
        SetTexture(textureName);
    // An out-of-range layer is logged by SetLayer, and the system stays in its current layer.
    SetLayer(file.GetInt(kCommon, "layer_", 0));
    blendFunc_ = file.GetInt(kCommon, "blendFunc_", 0);
    updateSpeed_ = file.GetFloat(kCommon, "updateSpeed_", 0.0f);
    matrixTransform_ = file.GetBool(kCommon, "matrixTransform_", false);
    const int programCount = file.GetCount(kCommon, "program_.size()");
    for (int n = 0; n < programCount; ++n)
    {
        char section[32];
        // Sections are Program0, Program1 and so on, up to the count in the common section.
        std::snprintf(section, sizeof section, "Program%i", n);
        // A section without a class adds nothing, silently; an unknown class is the factory's to log.
        if (!AddProgram(file.GetValue(section, "className_")))
            continue;
        Program* program = programs.back().get();
        const int parameterCount = program->GetParameterCount();
        for (int i = 0; i < parameterCount; ++i)
        {
            const char* value = file.GetValue(section, program->GetParameterName(i));
            // A parameter missing from the file keeps the program's default.
            if (value != nullptr)
                program->SetParameterText(i, value);
        }
    }
    fileName = name;
    ParticleLog(std::string("Loaded system from: ") + name);
    return true;
}

void ParticleSystem::SetMaxParticles(int count)
{
    if (count <= 0)
        return;
    maxParticles_ = count;
    particleCount = std::min(particleCount, count);
    // The vector's size tracks the capacity, so GetParticle may return any entry below it, live or
    // not.
    particles.resize(static_cast<std::size_t>(count));
}

void ParticleSystem::SetParticleCount(int count)
{
    // Example: with capacity 128, 200 gives 128 and -3 gives 0.
    particleCount = std::clamp(count, 0, maxParticles_);
}

Particle* ParticleSystem::GetParticle(int index)
{
    if (index < 0 || index >= maxParticles_)
        return nullptr;
    return &particles[static_cast<std::size_t>(index)];
}

void ParticleSystem::DropTexture()
{
    if (ownsTexture && texture != nullptr)
    {
        // The manager is told before the delete, so it drops its reference first.
        owner->ForgetTexture(texture, this);
        delete texture;
    }
    texture = nullptr;
    ownsTexture = false;
}

} // namespace ParticleQ
