// The particle manager under load: N systems of M particles, each driven by one ProgramHGE, advanced at
// 100 updates a second and drawn by the software path into an opaque 1024 x 768 32-bit image, like the
// display's screen image. Textures are 16 x 16 soft dots drawn spinning and shrinking from scale 1 to 0.5;
// half the systems draw additively. Each case runs two simulated seconds first so every system holds its
// full count, then times Update(0.01) or DrawLayer(0) alone.
//
// Times are in ms per call; the update of 20,000 particles should stay within 1 ms (a tenth of the
// step) and the software draw of 2,000 within 2 ms.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_program.hpp"
#include "effects/particle_system.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kTextureSize = 16;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kStep = 0.01f;

std::unique_ptr<Kest::MemoryImage> MakeSoftDot()
{
    std::vector<std::uint32_t> pixels;
    const float half = kTextureSize / 2.0f;
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto alpha = static_cast<std::uint32_t>(fall * 255.0f);
            pixels.push_back(alpha << 24 | 0xFFFFFFu);
        }
    auto image = std::make_unique<Kest::MemoryImage>(nullptr);
    image->SetBits(pixels.data(), kTextureSize, kTextureSize, true);
    return image;
}

// The driver with `systems` running effects of `particles` each, warmed up to their full counts.
class Scene
{
public:
    Scene(int systems, int particles) : target(std::make_unique<Kest::MemoryImage>(nullptr)), graphics(nullptr)
    {
        std::vector<std::uint32_t> background(static_cast<std::size_t>(kWidth) * kHeight, 0xFF203040u);
        target->SetBits(background.data(), kWidth, kHeight, true);
        target->ForceAlphaFlags(false, false); // opaque, as the display's screen image is
        graphics = std::make_unique<Kest::Graphics>(target.get());
        ParticleQ::InitParticleDriver();
        ParticleQ::SetParticleDriverGraphics(graphics.get());
        manager = ParticleQ::GetParticleManager();
        manager->SetMaxSystems(systems + 2); // room for the two prototypes beside a full pool
        texture = MakeSoftDot();

        ParticleQ::ParticleSystem* prototypes[2];
        for (int blend = 0; blend < 2; ++blend)
        {
            ParticleQ::ParticleSystem* prototype = manager->CreateSystem(0);
            prototype->SetMaxParticles(particles);
            prototype->SetTextureImage(texture.get());
            prototype->blendFunc_ = blend;
            prototype->SetPrototype(true);
            prototype->AddProgram("ProgramHGE");
            ParticleQ::Program* hge = prototype->GetProgram(0);
            // Twice the capacity a second for one-second lives keeps every system full.
            hge->SetParameterByName("nEmission", std::to_string(2 * particles).c_str());
            hge->SetParameterByName("fParticleLifeMin", "0.8");
            hge->SetParameterByName("fParticleLifeMax", "1.2");
            hge->SetParameterByName("fSpeedMin", "0.2");
            hge->SetParameterByName("fSpeedMax", "1.5");
            hge->SetParameterByName("fGravityMin", "1");
            hge->SetParameterByName("fGravityMax", "3");
            hge->SetParameterByName("fRadialAccelMin", "-2");
            hge->SetParameterByName("fRadialAccelMax", "2");
            hge->SetParameterByName("fSizeStart", "1");
            hge->SetParameterByName("fSizeEnd", "0.5");
            hge->SetParameterByName("fSpinStart", "90");
            prototypes[blend] = prototype;
        }
        for (int i = 0; i < systems; ++i)
        {
            const float x = 40.0f + static_cast<float>((i * 197) % (kWidth - 80));
            const float y = 40.0f + static_cast<float>((i * 131) % (kHeight - 80));
            launched.push_back(manager->LaunchSystem(prototypes[i % 2], x, y, 0.0f));
        }
        for (int i = 0; i < 200; ++i)
            manager->Update(kStep);
    }
    ~Scene()
    {
        ParticleQ::DestroyParticleDriver();
        ParticleQ::SetParticleDriverGraphics(nullptr);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] int LiveParticles() const
    {
        int count = 0;
        for (const ParticleQ::ParticleSystem* system : launched)
            count += system->GetParticleCount();
        return count;
    }

    std::unique_ptr<Kest::MemoryImage> target;
    std::unique_ptr<Kest::Graphics> graphics;
    std::unique_ptr<Kest::MemoryImage> texture; // shared by every system; outlives the driver
    ParticleQ::ParticleManager* manager = nullptr;
    std::vector<ParticleQ::ParticleSystem*> launched; // never stopped, so the manager keeps them all
};

void Report(benchmark::State& state, const Scene& scene)
{
    state.counters["particles"] = static_cast<double>(scene.LiveParticles());
}

void BM_Update(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        scene.manager->Update(kStep);
    Report(state, scene);
}

void BM_DrawLayer(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        scene.manager->DrawLayer(0);
        benchmark::ClobberMemory();
    }
    Report(state, scene);
}

} // namespace

BENCHMARK(BM_Update)->Args({20, 100})->Args({200, 100})->Args({512, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLayer)->Args({20, 100})->Args({200, 100})->Args({512, 128})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
