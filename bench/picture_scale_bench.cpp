// The full-screen scaler: the game's 1024 x 768 picture scaled into the picture a full-screen window shows
// (1440 x 1080 on a 1920 x 1080 desktop, 1280 x 960 on 1280 x 1024, 1600 x 1200 on 1920 x 1200), written
// at its place in a desktop-sized window picture as the present path does; and the first at a quarter of the
// size, held in the caches. Three frames:
//  Whole   - every destination pixel written (a fresh window picture);
//  Changed - each frame differs from the last in every row between columns 64 and 704 (water moving over
//            most of the screen), so the comparison with the last picture (both ends of each row searched)
//            and the rescale of most of it are both paid;
//  Still   - the same picture again: only the comparison;
//  Blob    - the caller hands the scaler per row the columns that changed (no comparison), shaped like the
//            water of the busiest level: an ellipse over about 50 % of the picture whose bounding rectangle
//            covers about 64 % (80 % of the width by 80 % of the height), the pixels inside it new each frame.
// Rates count destination pixels (Mpix/s = items_per_second / 1e6). Scale runs the copy the processor
// chooses (AVX2 where it has it), ScaleSse2 the SSE2 copy every x86-64 runs.

#include "platform/picture_scale.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using Platform::PictureScaler;

struct Size
{
    int sourceW, sourceH; // the game's picture
    int width, height;    // the window picture
    int placeW, placeH;   // the scaled picture inside it, centred
};

// The last is the first at a quarter of the size each way, small enough for the caches to hold every picture:
// the scaler's own work without the wait for memory.
constexpr Size kSizes[] = {{1024, 768, 1920, 1080, 1440, 1080},
                           {1024, 768, 1280, 1024, 1280, 960},
                           {1024, 768, 1920, 1200, 1600, 1200},
                           {256, 192, 480, 270, 360, 270}};

// Random pixels; the second picture differs from the first only in the columns from 1/16 to 11/16 of the
// width (64 to 704 of 1024) of every row.
std::vector<std::uint32_t> Picture(const Size& size, std::uint32_t seed,
                                   const std::vector<std::uint32_t>* like = nullptr)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.sourceW) * size.sourceH);
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        s = s * 1664525u + 1013904223u;
        const int x = static_cast<int>(i % static_cast<std::size_t>(size.sourceW));
        pixels[i] = like != nullptr && (x < size.sourceW / 16 || x >= size.sourceW * 11 / 16) ? (*like)[i] : s;
    }
    return pixels;
}

enum class Frame
{
    kWhole,
    kChanged,
    kStill,
    kBlob
};

// Per source row the columns [left, right) inside the centred ellipse of 80 % of the width by 80 % of the
// height; rows above and below it empty.
std::vector<std::int32_t> BlobSpans(const Size& size)
{
    std::vector<std::int32_t> spans(2 * static_cast<std::size_t>(size.sourceH), 0);
    const double cx = size.sourceW / 2.0;
    const double cy = size.sourceH / 2.0;
    const double rx = size.sourceW * 0.4;
    const double ry = size.sourceH * 0.4;
    for (int y = 0; y < size.sourceH; ++y)
    {
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy >= 1)
            continue;
        const double half = rx * std::sqrt(1 - dy * dy);
        spans[2 * static_cast<std::size_t>(y)] = static_cast<std::int32_t>(std::lround(cx - half));
        spans[2 * static_cast<std::size_t>(y) + 1] = static_cast<std::int32_t>(std::lround(cx + half));
    }
    return spans;
}

// The second picture with the first's pixels outside the spans: what a frame of the blob leaves alone.
std::vector<std::uint32_t> OutsideLike(const Size& size, std::vector<std::uint32_t> pixels,
                                       const std::vector<std::uint32_t>& like, const std::vector<std::int32_t>& spans)
{
    for (int y = 0; y < size.sourceH; ++y)
        for (int x = 0; x < size.sourceW; ++x)
        {
            const std::size_t i = static_cast<std::size_t>(y) * size.sourceW + x;
            if (x < spans[2 * static_cast<std::size_t>(y)] || x >= spans[2 * static_cast<std::size_t>(y) + 1])
                pixels[i] = like[i];
        }
    return pixels;
}

void Scale(benchmark::State& state, Frame frame, bool avx2)
{
    const bool was = Platform::gPictureScalerAvx2;
    Platform::gPictureScalerAvx2 = avx2 && was;
    const Size size = kSizes[state.range(0)];
    const std::vector<std::uint32_t> first = Picture(size, 1);
    const std::vector<std::int32_t> spans = BlobSpans(size);
    const std::vector<std::uint32_t> pictures[2] = {
        first, frame == Frame::kBlob ? OutsideLike(size, Picture(size, 2), first, spans) : Picture(size, 2, &first)};
    std::vector<std::uint32_t> window(static_cast<std::size_t>(size.width) * size.height);
    const std::size_t pitch = static_cast<std::size_t>(size.width) * 4;
    auto* into = reinterpret_cast<std::uint8_t*>(window.data()) +
                 static_cast<std::size_t>((size.height - size.placeH) / 2) * pitch +
                 static_cast<std::size_t>((size.width - size.placeW) / 2) * 4;
    PictureScaler scaler;
    const auto scale = [&](int which, bool whole)
    {
        return scaler.Scale(reinterpret_cast<const std::uint8_t*>(pictures[which].data()), size.sourceW, size.sourceH,
                            static_cast<std::size_t>(size.sourceW) * 4, into, size.placeW, size.placeH, pitch, whole,
                            frame == Frame::kBlob && !whole ? spans.data() : nullptr);
    };
    scale(0, true);
    int which = 0;
    for (auto _ : state)
    {
        if (frame == Frame::kChanged || frame == Frame::kBlob)
            which ^= 1;
        const PictureScaler::Rows rows = scale(which, frame == Frame::kWhole);
        benchmark::DoNotOptimize(rows);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size.placeW) * size.placeH);
    state.SetLabel(std::to_string(size.placeW) + "x" + std::to_string(size.placeH));
    Platform::gPictureScalerAvx2 = was;
}

void Scale(benchmark::State& state, Frame frame)
{
    Scale(state, frame, true);
}
void ScaleSse2(benchmark::State& state, Frame frame)
{
    Scale(state, frame, false);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Scale, Whole, Frame::kWhole)->Apply(Sizes);
BENCHMARK_CAPTURE(Scale, Changed, Frame::kChanged)->Apply(Sizes);
BENCHMARK_CAPTURE(Scale, Still, Frame::kStill)->Apply(Sizes);
BENCHMARK_CAPTURE(Scale, Blob, Frame::kBlob)->Apply(Sizes);
BENCHMARK_CAPTURE(ScaleSse2, Whole, Frame::kWhole)->Apply(Sizes);
BENCHMARK_CAPTURE(ScaleSse2, Changed, Frame::kChanged)->Apply(Sizes);
BENCHMARK_CAPTURE(ScaleSse2, Blob, Frame::kBlob)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
