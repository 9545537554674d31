#pragma once
// The few process-wide entry points through which the particle library meets the rest of the program:
// the manager singleton, the application that loads textures and the drawing context.

#include <memory>
#include <string>

namespace Kest
{
class Graphics;
class Image;
} // namespace Kest

namespace ParticleQ
{

class ParticleManager;

// What the library needs of the application; the game shell implements it over its display images.
class ParticleDriverApp
{
public:
    virtual ~ParticleDriverApp() = default;
    // A new image loaded from the file, owned by the caller, or null when it cannot be loaded.
    [[nodiscard]] virtual std::unique_ptr<Kest::Image> LoadDisplayImage(const std::string& fileName) = 0;
};

// Logs "Using EngineQ driver..." and makes the manager with 512 systems and 8 layers.
void InitParticleDriver();
void DestroyParticleDriver();
// Null before InitParticleDriver and after DestroyParticleDriver.
[[nodiscard]] ParticleManager* GetParticleManager();
// Not owned; null: textures cannot load.
void SetParticleDriverApp(ParticleDriverApp* app);
[[nodiscard]] ParticleDriverApp* GetParticleDriverApp();
// Not owned; every caller of DrawLayer sets its own context first. Null: nothing draws.
void SetParticleDriverGraphics(Kest::Graphics* graphics);
[[nodiscard]] Kest::Graphics* GetParticleDriverGraphics();

} // namespace ParticleQ
