// One frame of the chain board at 1024 x 768: level_000 from the content built beside the game, started,
// at rest, with a chain of five bricks dragged and one brick hovered ("play"), and the same board half-way
// through a board wave, every brick flying out as a sprite while its new one falls in ("wave"). Drawn by
// the software path (an opaque memory image, like the display's screen image) or by the GL path (the
// display's screen image with the 3-D renderer on SDL's offscreen driver unless SDL_VIDEODRIVER names
// another; each frame ends with the present, which reads the picture back).
//
// The surface variant draws level_000 or level_002 (the level measured in the game: water under a lake of
// bricks) in play onto the screen image of the null display at 32 or 16 bits. That is the software path
// the game takes, and the one where the water is left undrawn under the opaque background (a memory image
// draws every pixel of it).
//
// Times are ms per frame; "sprites" counts the pictures a frame hands to the renderer (counted on the
// software path, reported on both), "draws" the GL path's draw calls. The software frame must stay within
// 5 ms, half the 10 ms update step.

#include "bench/bench_res_host.hpp"
#include "bench/gl_bench_display.hpp"
#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/res_manager.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The software screen, counting every picture drawn on it.
class CountingScreen : public Kest::MemoryImage
{
public:
    CountingScreen() : Kest::MemoryImage(nullptr)
    {
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
        SetBits(black.data(), kWidth, kHeight, true);
        ForceAlphaFlags(false, false); // opaque, as the display's screen image is
    }
    void BlitImage(Kest::Image* source, int x, int y, const Kest::Rect& src, const Kest::Color& color,
                   int drawMode) override
    {
        ++sprites;
        MemoryImage::BlitImage(source, x, y, src, color, drawMode);
    }
    void BlitImageFloat(Kest::Image* source, float x, float y, const Kest::Rect& src, const Kest::Rect& clip,
                        const Kest::Color& color, int drawMode) override
    {
        ++sprites;
        MemoryImage::BlitImageFloat(source, x, y, src, clip, color, drawMode);
    }
    void BlitImageRotated(Kest::Image* source, float x, float y, const Kest::Rect& src, const Kest::Rect& clip,
                          const Kest::Color& color, int drawMode, double angle, float cx, float cy) override
    {
        ++sprites;
        MemoryImage::BlitImageRotated(source, x, y, src, clip, color, drawMode, angle, cx, cy);
    }
    void BlitImageStretched(Kest::Image* source, const Kest::Rect& dest, const Kest::Rect& src, const Kest::Rect& clip,
                            const Kest::Color& color, int drawMode, bool nearest) override
    {
        ++sprites;
        MemoryImage::BlitImageStretched(source, dest, src, clip, color, drawMode, nearest);
    }
    void BlitImageMatrix(Kest::Image* source, float x, float y, const Matrix3& matrix, const Kest::Rect& clip,
                         const Kest::Color& color, int drawMode, const Kest::Rect& src, bool linear) override
    {
        ++sprites;
        MemoryImage::BlitImageMatrix(source, x, y, matrix, clip, color, drawMode, src, linear);
    }
    void BlitTexturedTriangles(Kest::Image* source, const Kest::TriangleVertex* vertices, int count,
                               const Kest::Rect& clip, const Kest::Color& color, int drawMode, float tx, float ty,
                               bool linear, const Kest::VisibleSpans* visible) override
    {
        sprites += count;
        MemoryImage::BlitTexturedTriangles(source, vertices, count, clip, color, drawMode, tx, ty, linear, visible);
    }

    long long sprites = 0;
};

enum class Moment
{
    play,
    wave,
};

// A level (level_000 unless named) started and brought to the moment, on the game's content.
class Scene
{
public:
    Scene(Moment moment, Kest::DDInterface* display, const std::string& level = "level_000") : mResourceHost(display)
    {
        std::filesystem::current_path(PW_GAME_DIR);
        CreateFileSystem(1);
        mCoding = GetCodingFlag();
        SetCodingFlag(true); // the authored content is plain
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        std::srand(7);
        mResources = std::make_unique<res_manager>(&mResourceHost, "content/resources.xml");
        mResources->register_on_demand("root/on_demand");
        mHost.res = mResources.get();
        mHost.width = kWidth;
        mHost.height = kHeight;
        mHost.clock = 1000.0f;
        mLevel.open(("content/level/" + level + ".xml").c_str());
        mCommon.open("content/level/common.xml");
        field = std::make_unique<game_field_chain>(nullptr, &mLevel, &mCommon, true, &mHost);
        field->start_level();
        Settle();
        if (moment == Moment::play)
            Drag();
        else
            StartWave();
    }
    ~Scene()
    {
        field.reset();
        mResources.reset();
        RandomQ::DestroyRandomDriver();
        SetCodingFlag(mCoding);
        DestroyFileSystem();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            mHost.clock += 1.0f;
            field->update(1.0f);
        }
    }

    std::unique_ptr<game_field_chain> field;

private:
    // Until the opening wave has landed and the board slid in.
    void Settle()
    {
        Step(600);
        field->established = true;
        field->gui_establish_sx = 0.0f;
        field->gui_establish_sy = 0.0f;
    }
    // A chain of five cells down the second column, linked cell to cell, and one hovered brick.
    void Drag()
    {
        for (int k = 0; k < 5; ++k)
        {
            brick_cm& cell = (*field->cells)[1 + field->width * (2 + 2 * k)];
            cell.in_chain = 1;
            cell.link_dir = k < 4 ? 3 : 6;
            cell.hovered = 1;
        }
        (*field->cells)[5 + field->width * 7].hovered = 1;
    }
    // Half-way: old bricks flying out, new ones falling in.
    void StartWave()
    {
        field->start_board_wave(true, false);
        Step(field->refill_brick_time / 2 + field->refill_wave_interval * 4);
    }

    RecordingFieldHost mHost;
    BenchResHost mResourceHost;
    std::unique_ptr<res_manager> mResources;
    config_handle mLevel;
    config_handle mCommon;
    bool mCoding = false;
};

void Draw(benchmark::State& state, Moment moment)
{
    CountingScreen screen;
    Scene scene(moment, nullptr);
    Kest::Graphics g(&screen);
    for (auto _ : state)
    {
        scene.field->draw(&g);
        benchmark::ClobberMemory();
    }
    state.counters["sprites"] =
        benchmark::Counter(static_cast<double>(screen.sprites), benchmark::Counter::kAvgIterations);
}

void BM_ChainDraw(benchmark::State& state)
{
    Draw(state, state.range(0) == 0 ? Moment::play : Moment::wave);
}

// The GL path: the display started windowed on the null backend with the 3-D renderer; each frame draws the
// board into the screen image and presents it.
void BM_ChainDrawGL(benchmark::State& state)
{
    const Moment moment = state.range(0) == 0 ? Moment::play : Moment::wave;
    RunOnGlDisplay(state, kWidth, kHeight,
                   [&state, moment](D3DTest::RendererHost& /*host*/, Kest::DDInterface& display)
                   {
                       Scene scene(moment, &display);
                       // The same frame once on a counting memory screen, for the sprite count.
                       CountingScreen counter;
                       Kest::Graphics counting(&counter);
                       scene.field->draw(&counting);
                       Kest::Graphics g(display.GetScreenImage());
                       const Platform::D3DTransferCounts before = Platform::GetD3DTransferCounts();
                       for (auto _ : state)
                       {
                           scene.field->draw(&g);
                           if (!display.Redraw())
                           {
                               state.SkipWithError(("present: " + Kest::gD3DErrorText).c_str());
                               break;
                           }
                       }
                       const Platform::D3DTransferCounts after = Platform::GetD3DTransferCounts();
                       state.counters["draws"] =
                           benchmark::Counter(static_cast<double>(after.drawPrimitives - before.drawPrimitives),
                                              benchmark::Counter::kAvgIterations);
                       state.counters["sprites"] = static_cast<double>(counter.sprites);
                   });
}

// The application's side of the null display: the image set.
class SurfaceHost : public Kest::DisplayHost
{
public:
    ~SurfaceHost() override { mDDInterface.reset(); }
    void AddMemoryImage(Kest::MemoryImage* image) override { mImages.insert(image); }
    void RemoveMemoryImage(Kest::MemoryImage* image) override { mImages.erase(image); }

private:
    std::set<Kest::MemoryImage*> mImages;
};

// Arguments: the level's number and the screen's bits per pixel.
void BM_ChainDrawSurface(benchmark::State& state)
{
    const std::string level = state.range(0) == 2 ? "level_002" : "level_000";
    const int bits = static_cast<int>(state.range(1));
    Platform::UseNullDisplay();
    Platform::SetForcedWindowedLayout(bits == 16 ? Platform::PixelLayout::kRGB565 : Platform::PixelLayout::kNone);
    {
        SurfaceHost host;
        host.mWidth = kWidth;
        host.mHeight = kHeight;
        host.mDDInterface = std::make_unique<Kest::DDInterface>(&host);
        Kest::MemoryImageHost::SetCurrent(&host);
        Kest::DDInterface& display = *host.mDDInterface;
        if (display.Init(nullptr, true) != Kest::DDInterface::RESULT_OK || display.BitsPerPixel != bits)
            state.SkipWithError(("display start: " + display.ErrorText).c_str());
        else
        {
            Scene scene(Moment::play, &display, level);
            Kest::Graphics g(display.GetScreenImage());
            for (auto _ : state)
            {
                scene.field->draw(&g);
                benchmark::ClobberMemory();
            }
        }
        Kest::MemoryImageHost::SetCurrent(nullptr);
    }
    Platform::SetForcedWindowedLayout(Platform::PixelLayout::kNone);
}

} // namespace

BENCHMARK(BM_ChainDrawSurface)
    ->ArgsProduct({{0, 2}, {32, 16}})
    ->ArgNames({"level", "bits"})
    ->Unit(benchmark::kMillisecond);
// Argument 0: play; 1: a board wave.
BENCHMARK(BM_ChainDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainDrawGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
