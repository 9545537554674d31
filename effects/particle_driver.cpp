/*
 * Keeps the particle library's process-wide state: the manager, owned here and made or dropped by
 * the init and destroy calls, plus two unowned pointers that callers set and read back.
 */
#include "effects/particle_driver.hpp"

#include "effects/particle_log.hpp"
#include "effects/particle_manager.hpp"

namespace ParticleQ
{
namespace
{

std::unique_ptr<ParticleManager> gManager;
ParticleDriverApp* gApp = nullptr;
Kest::Graphics* gGraphics = nullptr;

} // namespace

void InitParticleDriver()
{
    ParticleLog("Using EngineQ driver...");
    gManager = std::make_unique<ParticleManager>();
    gManager->SetMaxSystems(512);
    gManager->SetLayerCount(8);
}

void DestroyParticleDriver()
{
    // Dropping the pointer destroys the manager, and GetParticleManager returns null from then on.
    gManager.reset();
}

ParticleManager* GetParticleManager()
{
    return gManager.get();
}

void SetParticleDriverApp(ParticleDriverApp* app)
{
    gApp = app;
}

ParticleDriverApp* GetParticleDriverApp()
{
    return gApp;
}

void SetParticleDriverGraphics(Kest::Graphics* graphics)
{
    gGraphics = graphics;
}

Kest::Graphics* GetParticleDriverGraphics()
{
    return gGraphics;
}

} // namespace ParticleQ
