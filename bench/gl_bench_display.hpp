#pragma once
// The benchmarks' GL path: the display started windowed on the null backend with the 3-D renderer (on SDL's
// offscreen driver unless SDL_VIDEODRIVER names another), handed to the body with its host, and the renderer
// maker put back afterwards. A display that does not start skips the benchmark with its error.

#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/raster/tri_raster.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "tests/framework/display/d3d_reference_scene.hpp"

#include <benchmark/benchmark.h>
#include <memory>

// body(D3DTest::RendererHost& host, Kest::DDInterface& display), with a width x height screen.
template <typename Body> void RunOnGlDisplay(benchmark::State& state, int width, int height, Body body)
{
    if (Platform::GetEnv("SDL_VIDEODRIVER").empty())
        Platform::SetEnv("SDL_VIDEODRIVER", "offscreen");
    Platform::UseNullDisplay();
    TriRasterInitTable();
    Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                  { return std::make_unique<Kest::D3DInterface>(); });
    {
        D3DTest::RendererHost host;
        host.mWidth = width;
        host.mHeight = height;
        Kest::DDInterface& display = host.Display();
        display.Is3D = true;
        if (display.Init(nullptr, true) != Kest::DDInterface::RESULT_OK || !display.Is3D)
            state.SkipWithError(("display start: " + display.ErrorText).c_str());
        else
            body(host, display);
    }
    Kest::SetDisplayRendererMaker(nullptr);
}
