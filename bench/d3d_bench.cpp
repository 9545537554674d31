// One frame of the reference scene (fills, alpha and additive blits, a rotated image, tinted textured
// meshes, surface images and a system-font label blitted mid-frame, a clipped polygon, lines, stretched and
// matrix blits) at 640x480, drawn and presented through the 3-D path (GL device on the draw surface) and
// through the 2-D path (surface kernels), in 32 and 16 bits; and the part of it the device draws alone
// (whole:0). The display runs on the null backend, whose present reads no pixels; GL comes from SDL's
// offscreen driver unless SDL_VIDEODRIVER names another. Each run reports the bytes moved between memory
// and GL per frame: the draw surface loaded into the GL target, the target read back, and texture
// uploads, after one frame drawn before the timing. The surface images and the system font's label are
// drawn in software on the draw surface, so the whole frame reads the target back for them and loads it
// again after; a frame drawn only through the device moves no pixels of the surface at all.

#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/raster/tri_raster.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "tests/framework/display/d3d_reference_scene.hpp"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace
{

void BM_ReferenceScene(benchmark::State& state)
{
    const bool hardware = state.range(0) != 0;
    const int bits = static_cast<int>(state.range(1));
    const bool whole = state.range(2) != 0;
    if (Platform::GetEnv("SDL_VIDEODRIVER").empty())
        Platform::SetEnv("SDL_VIDEODRIVER", "offscreen");
    Platform::UseNullDisplay();
    Platform::SetForcedWindowedLayout(bits == 16 ? Platform::PixelLayout::kRGB565 : Platform::PixelLayout::kNone);
    TriRasterInitTable();
    Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                  { return std::make_unique<Kest::D3DInterface>(); });
    {
        D3DTest::RendererHost host;
        Kest::DDInterface& display = host.Display();
        display.Is3D = hardware;
        const int result = display.Init(nullptr, true);
        if (result != Kest::DDInterface::RESULT_OK || display.BitsPerPixel != bits)
        {
            state.SkipWithError(("display start: " + display.ErrorText).c_str());
        }
        else
        {
            D3DTest::ReferenceScene scene(&host);
            // Bytes per frame once running: the first frame's load of the new draw surface is left out.
            scene.DrawThroughDevice(*display.GetScreenImage());
            display.Redraw();
            const Platform::D3DTransferCounts before = Platform::GetD3DTransferCounts();
            for (auto _ : state)
            {
                if (whole)
                    scene.Draw(*display.GetScreenImage());
                else
                    scene.DrawThroughDevice(*display.GetScreenImage());
                if (!display.Redraw())
                {
                    state.SkipWithError(("present: " + Kest::gD3DErrorText).c_str());
                    break;
                }
            }
            state.SetItemsProcessed(state.iterations());
            const Platform::D3DTransferCounts after = Platform::GetD3DTransferCounts();
            const auto perFrame = [&state](std::uint64_t bytes)
            { return benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations); };
            state.counters["load_B/frame"] = perFrame(after.targetLoads - before.targetLoads);
            state.counters["readback_B/frame"] = perFrame(after.targetStores - before.targetStores);
            state.counters["texture_B/frame"] = perFrame(after.textureUploads - before.textureUploads);
        }
    }
    Kest::SetDisplayRendererMaker(nullptr);
    Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
}
BENCHMARK(BM_ReferenceScene)
    ->ArgNames({"3d", "bits", "whole"})
    ->Args({1, 32, 1})
    ->Args({0, 32, 1})
    ->Args({1, 16, 1})
    ->Args({0, 16, 1})
    ->Args({1, 32, 0})
    ->Args({0, 32, 0})
    ->Args({1, 16, 0})
    ->Args({0, 16, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
