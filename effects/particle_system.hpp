#pragma once
// One particle effect: a fixed-capacity array of particles, one texture drawn for every particle and an
// ordered list of programs that create, move, colour and remove them. The system keeps the clock, the
// position, the run state and the storage, and draws. Systems loaded from files are prototypes: never
// updated or drawn, only cloned. Every system belongs to the ParticleManager, which alone makes and
// deletes them. Main thread only.

#include "engine/matrix.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{
class Image;
}

namespace ParticleQ
{

class ParticleManager;
class Program;

struct Particle
{
    static constexpr int kMotionSize = 21;

    Vector3f position;  // where it draws without matrix transforms
    float angle = 0.0f; // degrees
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::uint8_t color[4] = {255, 255, 255, 255}; // red, green, blue, alpha
    float birthTime = 0.0f;                       // manager clock at emission, seconds
    Vector3f origin;                              // system position at emission; the anchor in matrix mode
    // State of the physics emitter: location x, y, velocity x, y, gravity, radial and tangential
    // acceleration, spin and its change, size and its change, colour r g b a and their changes, age, lifetime.
    float motion[kMotionSize] = {};
    Matrix4 matrix; // the drawn texture's transform in matrix mode; programs pre-multiply it
};

class ParticleSystem
{
public:
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;
    // Frees the particles and programs, deletes the texture only when this system loaded it (systems still
    // sharing it lose it and draw nothing), and clears a bound handle.
    ~ParticleSystem();

    // One manager update: nothing for a prototype; otherwise at most one step (of updateSpeed_ when it is
    // above 0, else of dt) in which every program runs, whatever the run state.
    void Update(float time, float dt);
    // Every live particle in array order, with the driver's drawing context; nothing for a prototype or
    // without a texture.
    void Draw();
    // With shift, live particles move along and a fixed-step system steps at once in its next update.
    void MoveTo(float x, float y, float z, bool shiftParticles);
    // Nothing while the manager blocks launches; keeps `stopped`.
    void Start();
    void Stop(bool clear);
    // False at capacity.
    bool EmitParticle();
    // Loads the texture through the driver's application; a null name does nothing. The previous texture is
    // deleted only when this system loaded it, so a clone never deletes its prototype's; clones still sharing
    // a deleted texture lose it.
    void SetTexture(const char* textureName);
    // Uses an image the caller keeps owning (or none) without loading anything.
    void SetTextureImage(Kest::Image* image);
    // A layer outside the manager's layers is refused with an error line. Otherwise the system moves to
    // the end of that layer's draw order and of the manager's update order.
    void SetLayer(int layer);
    void SetPrototype(bool flag) { prototype = flag; }
    // Makes this fresh copy run like the prototype: capacity, shared texture, blend, step, matrix mode and a
    // copy of every program with its parameters. Nothing when the source is not a prototype.
    void CopyFrom(const ParticleSystem& source);
    // The variable receives this system and is cleared when it is deleted; the previous one is cleared now.
    void BindHandle(ParticleSystem** variable);
    // A program made by class name; false when the factory knows no such class.
    bool AddProgram(const char* className);
    // Takes a made program (null is refused).
    bool AddProgram(std::unique_ptr<Program> program);
    [[nodiscard]] int GetProgramCount() const { return static_cast<int>(programs.size()); }
    // Null outside 0..count - 1.
    [[nodiscard]] Program* GetProgram(int index) const;
    // Reads a ".ps" file into this system and makes it a prototype, also when the file cannot be read (it then
    // keeps the default settings and has no programs). Programs and run state are reset first; a program
    // class the factory does not know is logged and skipped. A capacity above kMaxFileParticles is logged
    // and taken as that limit. False only for a null name.
    bool LoadFromFile(const char* fileName);
    // The particle array is allocated whole (about 200 bytes a particle): a damaged file must not ask for
    // gigabytes. The shipped systems use at most 64.
    static constexpr int kMaxFileParticles = 4096;
    // A capacity of 0 or less is ignored; live particles beyond the new capacity go.
    void SetMaxParticles(int count);

    [[nodiscard]] ParticleManager* GetOwner() const { return owner; }
    [[nodiscard]] int GetMaxParticles() const { return maxParticles_; }
    [[nodiscard]] int GetParticleCount() const { return particleCount; }
    void SetParticleCount(int count);
    // Entries 0..count - 1 are live; null outside the capacity.
    [[nodiscard]] Particle* GetParticle(int index);
    [[nodiscard]] Kest::Image* GetTexture() const { return texture; }
    [[nodiscard]] bool OwnsTexture() const { return ownsTexture; }
    [[nodiscard]] const std::string& GetTextureFileName() const { return textureFileName_; }
    [[nodiscard]] int GetLayer() const { return layer_; }
    [[nodiscard]] bool IsPrototype() const { return prototype; }
    [[nodiscard]] bool IsRunning() const { return running; }
    [[nodiscard]] bool IsStopped() const { return stopped; }
    // Programs steer the run state with these.
    void SetRunning(bool flag) { running = flag; }
    void SetStopped(bool flag) { stopped = flag; }
    [[nodiscard]] const Vector3f& GetPosition() const { return position; }
    [[nodiscard]] const Vector3f& GetPreviousPosition() const { return previousPosition; }
    [[nodiscard]] float GetStartTime() const { return startTime; }
    [[nodiscard]] float GetStepAccumulator() const { return stepAccumulator; }
    [[nodiscard]] const std::string& GetFileName() const { return fileName; }
    void SetFileName(std::string name) { fileName = std::move(name); }

    int blendFunc_ = 0;            // 1 additive, anything else normal alpha blending
    float updateSpeed_ = 0.0f;     // fixed step in seconds; 0 or less: one step of dt per update
    bool matrixTransform_ = false; // particles draw through their matrix

private:
    friend class ParticleManager;
    explicit ParticleSystem(ParticleManager* manager);

    // Deletes the texture when this system loaded it; leaves none.
    void DropTexture();

    ParticleManager* owner;
    int maxParticles_ = 128;
    int particleCount = 0;
    std::vector<Particle> particles; // maxParticles_ entries
    std::vector<std::unique_ptr<Program>> programs;
    Kest::Image* texture = nullptr;
    bool ownsTexture = false; // loaded by SetTexture of this system
    std::string textureFileName_;
    int layer_ = 0;
    bool prototype = false;
    Vector3f position;
    Vector3f previousPosition; // at the end of the last step; emitters spread emission between the two
    bool running = false;
    bool stopped = false; // a stop was asked; once idle and empty the manager deletes the system
    float startTime = 0.0f;
    float stepAccumulator = 0.0f; // time gathered toward the next fixed step
    ParticleSystem** handle = nullptr;
    std::string fileName; // the file a prototype was loaded from
};

} // namespace ParticleQ
