// Presenting one frame: the draw surface blitted to the window's primary and the primary uploaded and drawn
// through SDL (streaming texture, letterboxed), at 800x600 in 16 and 32 bits. Runs on SDL's offscreen
// driver unless SDL_VIDEODRIVER names another; 16 bits use the forced RGB565 windowed layout.

#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "platform/display.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <benchmark/benchmark.h>
#include <set>
#include <string>

namespace
{

// Times one present per iteration at 800 x 600: a host owns the DDInterface, Scribble changes a
// few bytes of the draw surface, and Redraw pushes the frame through the SDL window. BM_Present
// installs the SDL backend, forces the pixel layout and opens the window before Init, then closes
// the window, clears the layout and returns to the null display only after the host's block has
// ended, so the display is destroyed before its window. A run whose display starts in another
// depth than the bits argument is skipped, not timed.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Keeps the set of memory images the display registers; the destructor resets mDDInterface in its
// body, while mImages still exists, so any RemoveMemoryImage call made during the display's
// teardown still finds the set alive.
class BenchHost : public Kest::DisplayHost
{
public:
    ~BenchHost() override { mDDInterface.reset(); }
    void AddMemoryImage(Kest::MemoryImage* image) override { mImages.insert(image); }
    void RemoveMemoryImage(Kest::MemoryImage* image) override { mImages.erase(image); }

private:
    std::set<Kest::MemoryImage*> mImages;
};

// Fills the draw surface with a changing pattern, so every present uploads fresh pixels.
void Scribble(Kest::DDInterface& display, std::uint32_t seed)
{
    Kest::DDImage* screen = display.GetScreenImage();
    // If the lock fails the frame is left as it was and the present still runs.
    if (!screen->LockSurface())
        return;
    const Platform::SurfaceDesc& desc = screen->LockedDesc;
    auto* row = static_cast<std::uint8_t*>(desc.surface);
    // Changes one byte in every seventh row, at a column shifted by the seed modulo the pitch:
    // with seed 3 and a pitch of 1600, row 14 gets byte 17 flipped. That is enough to make every
    // frame differ without the cost of a full fill.
    for (int y = 0; y < kHeight; y += 7, row += 7 * desc.pitch)
        row[(seed + static_cast<std::uint32_t>(y)) % static_cast<std::uint32_t>(desc.pitch)] ^= 0x5A;
    screen->UnlockSurface();
}

void BM_Present(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    if (Platform::GetEnv("SDL_VIDEODRIVER").empty())
        Platform::SetEnv("SDL_VIDEODRIVER", "offscreen");
    Platform::InstallSdlBackend();
    std::string error;
    if (!Platform::UseSdlDisplay(&error))
    {
        state.SkipWithError(("no SDL video: " + error).c_str());
        return;
    }
    // Set before Init so that 16 bits start in RGB565; kNone for 32 bits leaves the layout
    // unforced.
    Platform::SetForcedWindowedLayout(bits == 16 ? Platform::PixelLayout::kRGB565 : Platform::PixelLayout::kNone);
    Platform::WindowOptions options;
    options.title = "display bench";
    options.clientWidth = kWidth;
    options.clientHeight = kHeight;
    Platform::WindowHandle window = Platform::OpenDisplayWindow(options, &error);
    if (window == nullptr)
    {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    {
        BenchHost host;
        host.mWidth = kWidth;
        host.mHeight = kHeight;
        host.mDDInterface = std::make_unique<Kest::DDInterface>(&host);
        Kest::DDInterface& display = *host.mDDInterface;
        const int result = display.Init(window, true);
        if (result != Kest::DDInterface::RESULT_OK || display.BitsPerPixel != bits)
            state.SkipWithError(("display start: " + display.ErrorText).c_str());
        else
        {
            std::uint32_t seed = 0;
            for (auto _ : state)
            {
                Scribble(display, ++seed);
                // A failed present ends the loop, so no later frames are timed against a broken
                // display.
                if (!display.Redraw())
                {
                    state.SkipWithError(display.ErrorText.c_str());
                    break;
                }
            }
            state.SetItemsProcessed(state.iterations());
            // Computed from the surface size, not measured: 800 x 600 x 2 = 960000 bytes at 16
            // bits and 1920000 at 32.
            state.counters["bytes_per_frame"] = static_cast<double>(kWidth) * kHeight * static_cast<double>(bits / 8);
        }
    }
    // Reached only after the host's block has ended, so the display no longer uses the window when
    // it closes.
    Platform::CloseDisplayWindow(window);
    Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
    Platform::UseNullDisplay();
}
BENCHMARK(BM_Present)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
