// The shared field decorations on the software path: the water mesh's update and draw over the 1024 x 768
// screen at the usual grid (32 x 24 cells) and at the capped one (40 x 40 cells, 2048 triangles), and a swarm
// of 20 butterflies. Times are per frame; one frame of the game has 10 ms.

#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/field/butterfly_swarm.hpp"
#include "game/field/field_host.hpp"
#include "game/field/water_mesh.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Pictures held as resource entries, as the resource manager hands them out.
class Pictures
{
public:
    // Fills a width x height image row-major from `pixel`, splits it into `cols` frames across,
    // and wraps it with an animation. It returns the list's tail after the push, so the handle
    // stays usable while this Pictures lives.
    res_handle Add(int width, int height, int cols, std::uint32_t (*pixel)(int x, int y))
    {
        auto image = std::make_unique<Kest::DDImage>(nullptr);
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bits[static_cast<std::size_t>(y * width + x)] = pixel(x, y);
        image->SetBits(bits.data(), width, height, true);
        image->mNumCols = cols;
        res_info info;
        info.image = std::move(image);
        info.animation = std::make_unique<frame_anim>();
        info.animation->init(info.image.get());
        info.animation->set_mode(1);
        info.animation->set_speed(0.2f);
        m_list.push_back(std::move(info));
        return m_list.tail;
    }

private:
    kx::list<res_info> m_list;
};

// For example, x = 1 and y = 2 give red 0x33 (from 3), green 0x85 (from 5) and blue 0xA0, so
// 0xFF3385A0.
std::uint32_t Ripples(int x, int y)
{
    return 0xFF000000u | static_cast<std::uint32_t>(0x30 + (x ^ y) % 32) << 16 |
           static_cast<std::uint32_t>(0x80 + (x * 3 + y) % 64) << 8 | 0xA0u;
}

// Paints an opaque disc of squared radius under 200 centred at (16, 16) in each 32-pixel-wide
// frame; the rest is fully transparent.
std::uint32_t Wings(int x, int y)
{
    return (x % 32 - 16) * (x % 32 - 16) + (y - 16) * (y - 16) < 200 ? 0xFFE08020u : 0u;
}

// A full-screen mask with every pixel opaque black.
std::uint32_t Opaque(int, int)
{
    return 0xFF000000u;
}

struct WaterScene
{
    explicit WaterScene(int cols, int rows) : screen(nullptr)
    {
        screen.Create(kScreenWidth, kScreenHeight);
        // A 256 x 256 ripple texture for the mesh, added as one frame.
        texture = pictures.Add(256, 256, 1, Ripples);
        (void)water.init(&host, texture, cols, rows, 0, 0, kScreenWidth, kScreenHeight, 8, 8, 1.5f, nullptr, 0.0f,
                         nullptr, 0.0f, nullptr, -1);
        // The mesh's own clock is fixed at 0; the benchmarks pass time to update directly.
        water.set_clock([] { return 0.0f; });
    }

    // host and pictures are declared before water, so water is destroyed before the texture it
    // uses.
    app_field_host host{nullptr};
    Pictures pictures;
    res_handle texture = nullptr;
    water_mesh water;
    Kest::MemoryImage screen;
};

void WaterUpdate(benchmark::State& state)
{
    WaterScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    float time = 0.0f;
    for (auto _ : state)
    {
        // Advances 0.01 per frame so each update sees new time.
        time += 0.01f;
        scene.water.update(time, 1.0f);
    }
}
BENCHMARK(WaterUpdate)->Args({32, 24})->Args({40, 40})->Unit(benchmark::kMillisecond);

void WaterDraw(benchmark::State& state)
{
    WaterScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // One update before the loop so the draws have mesh positions to use.
    scene.water.update(0.5f, 1.0f);
    for (auto _ : state)
    {
        Kest::Graphics g(&scene.screen);
        scene.water.draw(&g, false);
    }
    state.counters["triangles"] = scene.water.drawn_triangles();
}
BENCHMARK(WaterDraw)->Args({32, 24})->Args({40, 40})->Unit(benchmark::kMillisecond);

void TwentyButterflies(benchmark::State& state)
{
    // The random driver and program are created before the swarm and destroyed only after the
    // inner block has destroyed it.
    RandomQ::InitRandomDriver();
    (void)RandomQ::CreateRandomProgram("RandomProgramStd", 0);
    app_field_host host(nullptr);
    Pictures pictures;
    Kest::MemoryImage screen(nullptr);
    screen.Create(kScreenWidth, kScreenHeight);
    {
        butterfly_swarm swarm;
        float now = 0.0f;
        swarm.init(&host, 0.6f, 4.0f, 2.0f, 0.3f, 0.1f, 20, 0, 80, 60, 100.0f);
        // The clock reads `now`, which the loop advances by 1.0 per frame.
        swarm.set_clock([&now] { return now; });
        swarm.add_image(pictures.Add(128, 32, 4, Wings));
        swarm.set_mask(pictures.Add(kScreenWidth, kScreenHeight, 1, Opaque));
        for (int i = 0; i < 20; ++i)
            (void)swarm.spawn(100.0f + static_cast<float>(i * 40), 200.0f + static_cast<float>((i % 5) * 80));
        for (auto _ : state)
        {
            now += 1.0f;
            swarm.update(0.0f, 1.0f);
            Kest::Graphics g(&screen);
            swarm.draw(&g);
        }
        // Reports the number of butterflies left after the run.
        state.counters["butterflies"] = static_cast<double>(swarm.butterflies().size());
    }
    RandomQ::DestroyRandomDriver();
}
BENCHMARK(TwentyButterflies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
