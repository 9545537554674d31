// One frame of the reference scene (fills, alpha and additive blits, a rotated image, tinted textured
// meshes, surface images and a system-font label blitted mid-frame, a clipped polygon, lines, stretched and
// matrix blits) at 640x480, drawn and presented through the 3-D path (GL device on the draw surface) and
// through the 2-D path (surface kernels), in 32 and 16 bits; and the part of it the device draws alone
// (whole:0). GL comes from SDL's offscreen driver unless SDL_VIDEODRIVER names another. With window:0 the
// display runs on the null backend, whose present reads no pixels; with window:1 it presents into a hidden
// SDL window made for GL, as the game does, which shows a frame the device holds straight from GL and reads
// nothing back (switched on here unless PEBBLY_GL_PRESENT is set; "0" gives the older way: read back, then
// SDL's renderer).
//
// Each run reports the bytes moved between memory and GL per frame: the draw surface loaded into the GL
// target, the target read back, texture uploads and memory frames uploaded by the window's presenter, after
// one frame drawn before the timing. The surface images and the system font's label are blitted in software
// onto the draw surface, so the whole frame moves their rectangles (read back where a colour key needs the
// pixels under them); a frame drawn only through the device moves no pixels of the surface at all. With
// cursor:1 the display draws its own cursor over each frame: the pixels under it are read back and its area
// written into the device's picture twice (with the cursor, then without), the rest of the frame stays in GL.

#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/raster/tri_raster.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"
#include "tests/framework/display/d3d_reference_scene.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

void BM_ReferenceScene(benchmark::State& state)
{
    const bool hardware = state.range(0) != 0;
    const int bits = static_cast<int>(state.range(1));
    const bool whole = state.range(2) != 0;
    const bool windowed = state.range(3) != 0;
    const bool cursor = state.range(4) != 0;
    if (Platform::GetEnv("SDL_VIDEODRIVER").empty())
        Platform::SetEnv("SDL_VIDEODRIVER", "offscreen");
    Platform::WindowHandle window = nullptr;
    Platform::UseNullDisplay();
    if (windowed)
    {
        std::string error;
        if (Platform::GetEnv("PEBBLY_GL_PRESENT").empty())
            Platform::SetEnv("PEBBLY_GL_PRESENT", "1");
        Platform::InstallSdlBackend();
        Platform::WindowOptions options;
        options.title = "d3d bench";
        options.visible = false;
        if (Platform::UseSdlDisplay(&error))
            window = Platform::OpenDisplayWindow(options, &error);
        if (window == nullptr)
        {
            state.SkipWithError(("no SDL window: " + error).c_str());
            Platform::UseNullDisplay();
            return;
        }
    }
    Platform::SetForcedWindowedLayout(bits == 16 ? Platform::PixelLayout::kRGB565 : Platform::PixelLayout::kNone);
    TriRasterInitTable();
    Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                  { return std::make_unique<Kest::D3DInterface>(); });
    {
        D3DTest::RendererHost host;
        Kest::DDInterface& display = host.Display();
        display.Is3D = hardware;
        const int result = display.Init(window, true);
        if (result != Kest::DDInterface::RESULT_OK || display.BitsPerPixel != bits)
        {
            state.SkipWithError(("display start: " + display.ErrorText).c_str());
        }
        else
        {
            // The game's own cursor (32 x 32, soft-edged), drawn over each frame in software as the display does.
            Kest::MemoryImage cursorImage(nullptr);
            if (cursor)
            {
                std::vector<std::uint32_t> pixels;
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        pixels.push_back((static_cast<std::uint32_t>(std::min(x, y) * 16 & 0xFF) << 24) | 0xE0C0A0u);
                cursorImage.SetBits(pixels.data(), 32, 32, true);
                display.SetCursorImage(&cursorImage);
                display.CursorX = 320;
                display.CursorY = 240;
            }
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
            state.counters["present_B/frame"] = perFrame(after.presentUploads - before.presentUploads);
            display.SetCursorImage(nullptr);
        }
    }
    Kest::SetDisplayRendererMaker(nullptr);
    Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
    if (window != nullptr)
    {
        Platform::CloseDisplayWindow(window);
        Platform::UseNullDisplay();
    }
}
BENCHMARK(BM_ReferenceScene)
    ->ArgNames({"3d", "bits", "whole", "window", "cursor"})
    ->ArgsProduct({{1, 0}, {32, 16}, {1, 0}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
