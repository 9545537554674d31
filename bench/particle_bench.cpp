// The particle manager under load: N systems of M particles, each driven by one ProgramHGE, advanced at
// 100 updates a second and drawn into a 1024 x 768 32-bit screen, by the software path (an opaque memory
// image, like the display's screen image) or by the GL path (the display's screen image with the 3-D
// renderer, on SDL's offscreen driver unless SDL_VIDEODRIVER names another; each frame ends with the
// present, which reads the picture back, so BM_DrawLayerGL/0/0 is the cost of an empty frame). Textures
// are 16 x 16 soft dots drawn spinning and shrinking from scale 1 to 0.5; half the systems draw
// additively. Each case runs two simulated seconds first so every system holds its full count, then
// times Update(0.01) or DrawLayer(0) alone.
//
// Times are in ms per call; the update of 20,000 particles should stay within 1 ms (a tenth of the
// step) and the software draw of 2,000 within 2 ms. The GL cases also count draw calls per frame: those the
// renderer makes (draws/frame) and those that reach GL after batching (gl/frame).

#include "bench/gl_bench_display.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_program.hpp"
#include "effects/particle_system.hpp"
#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/raster/tri_raster.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "tests/framework/display/d3d_reference_scene.hpp"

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

std::unique_ptr<Kest::MemoryImage> MakeSoftDot(Kest::MemoryImageHost* host)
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
    auto image = std::make_unique<Kest::MemoryImage>(host);
    image->SetBits(pixels.data(), kTextureSize, kTextureSize, true);
    return image;
}

// The driver with `systems` running effects of `particles` each, warmed up to their full counts, drawing
// into `target` (not owned) with textures made on `host` (null for plain memory images).
class Scene
{
public:
    Scene(int systems, int particles, Kest::Image* target, Kest::MemoryImageHost* host)
        : graphics(std::make_unique<Kest::Graphics>(target))
    {
        ParticleQ::InitParticleDriver();
        ParticleQ::SetParticleDriverGraphics(graphics.get());
        manager = ParticleQ::GetParticleManager();
        manager->SetMaxSystems(systems + 2); // room for the two prototypes beside a full pool
        texture = MakeSoftDot(host);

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

    std::unique_ptr<Kest::Graphics> graphics;
    std::unique_ptr<Kest::MemoryImage> texture; // shared by every system; outlives the driver
    ParticleQ::ParticleManager* manager = nullptr;
    std::vector<ParticleQ::ParticleSystem*> launched; // never stopped, so the manager keeps them all
};

// The software path's screen: an opaque memory image.
class SoftwareScreen
{
public:
    SoftwareScreen() : image(std::make_unique<Kest::MemoryImage>(nullptr))
    {
        std::vector<std::uint32_t> background(static_cast<std::size_t>(kWidth) * kHeight, 0xFF203040u);
        image->SetBits(background.data(), kWidth, kHeight, true);
        image->ForceAlphaFlags(false, false); // opaque, as the display's screen image is
    }

    std::unique_ptr<Kest::MemoryImage> image;
};

void Report(benchmark::State& state, const Scene& scene)
{
    state.counters["particles"] = static_cast<double>(scene.LiveParticles());
}

void BM_Update(benchmark::State& state)
{
    SoftwareScreen screen;
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), screen.image.get(), nullptr);
    for (auto _ : state)
        scene.manager->Update(kStep);
    Report(state, scene);
}

void BM_DrawLayer(benchmark::State& state)
{
    SoftwareScreen screen;
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), screen.image.get(), nullptr);
    for (auto _ : state)
    {
        scene.manager->DrawLayer(0);
        benchmark::ClobberMemory();
    }
    Report(state, scene);
}

// The GL path: the display started windowed on the null backend with the 3-D renderer; each frame draws
// the layer into the screen image and presents it.
void BM_DrawLayerGL(benchmark::State& state)
{
    RunOnGlDisplay(state, kWidth, kHeight,
                   [&state](D3DTest::RendererHost& host, Kest::DDInterface& display)
                   {
                       Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                   display.GetScreenImage(), &host);
                       const Platform::D3DTransferCounts before = Platform::GetD3DTransferCounts();
                       for (auto _ : state)
                       {
                           scene.manager->DrawLayer(0);
                           if (!display.Redraw())
                           {
                               state.SkipWithError(("present: " + Kest::gD3DErrorText).c_str());
                               break;
                           }
                       }
                       const Platform::D3DTransferCounts after = Platform::GetD3DTransferCounts();
                       state.counters["draws/frame"] =
                           benchmark::Counter(static_cast<double>(after.drawPrimitives - before.drawPrimitives),
                                              benchmark::Counter::kAvgIterations);
                       state.counters["gl/frame"] = benchmark::Counter(
                           static_cast<double>(after.glDraws - before.glDraws), benchmark::Counter::kAvgIterations);
                       Report(state, scene);
                   });
}

} // namespace

BENCHMARK(BM_Update)->Args({20, 100})->Args({200, 100})->Args({512, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLayer)->Args({20, 100})->Args({200, 100})->Args({512, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLayerGL)
    ->Args({0, 0})
    ->Args({20, 100})
    ->Args({200, 100})
    ->Args({512, 128})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
