// Particle files as the particle manager loads them, textures absent: the bytes are written both as
// "input.ps" and "input.col" in the scratch folder (the current folder, so names inside resolve there),
// precached as a list, loaded as a collection and as a system, then every prototype and collection is
// launched and the manager advanced over a few seconds. One file can hold all three roles: a
// [PrecacheList] naming input.col and input.ps, a [Collection] naming input.ps, and the system's sections.

#include "effects/particle_collection.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "engine/file_system.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = []
    {
        CreateFileSystem(1);
        ParticleQ::InitParticleDriver();
        // Every system may hold the largest capacity a file can ask for: 32 of them stay well inside the
        // memory limit of a run.
        ParticleQ::GetParticleManager()->SetMaxSystems(32);
        std::filesystem::current_path(Fuzz::ScratchDir());
        return true;
    }();
    (void)ready;
    (void)Fuzz::WriteScratchFile("input.ps", data, size);
    (void)Fuzz::WriteScratchFile("input.col", data, size);
    ParticleQ::ParticleManager& manager = *ParticleQ::GetParticleManager();
    manager.PrecacheFromFile("input.ps");
    manager.CreateCollection()->LoadFromFile("input.col");
    if (ParticleQ::ParticleSystem* system = manager.CreateSystem(0))
        system->LoadFromFile("input.ps");

    if (const ParticleQ::ParticleSystem* prototype = manager.FindSystem("input.ps"))
        (void)manager.LaunchSystem(prototype, 100.0f, 200.0f, 0.0f);
    if (ParticleQ::ParticleCollection* collection = manager.FindCollection("input.col"))
        collection->Launch(300.0f, 100.0f, 0.0f);
    for (int step = 0; step < 40; ++step)
        manager.Update(0.05f);
    manager.Clear();
    return 0;
}
