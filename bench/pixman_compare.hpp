#pragma once
// What the benchmarks against pixman share: the sprite and the scene they draw, pixman's forms of our
// pixels and colours, and the reporter that prints each of ours as a ratio of its pixel rate to pixman's.

#include "framework/raster/value_types.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <pixman.h>
#include <string>
#include <utility>
#include <vector>

namespace PixmanCompare
{

// A 256 x 256 sprite drawn at (384, 256) onto a 1024 x 768 destination.
constexpr int kSpriteSize = 256;
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;
constexpr int kSpriteX = 384;
constexpr int kSpriteY = 256;
constexpr std::int64_t kSpritePixels = std::int64_t{kSpriteSize} * kSpriteSize;

// A superellipse |x|^4 + |y|^4 <= r^4: opaque inside r = 103, a linear alpha ramp out to 119 (about 20 %
// of the square) and transparent beyond; opaque everywhere when solid. 0xAARRGGBB, row by row.
inline std::vector<std::uint32_t> MakeSprite(bool solid = false)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(kSpritePixels));
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x)
        {
            const double dx = x - 127.5, dy = y - 127.5;
            const double r = std::pow(dx * dx * dx * dx + dy * dy * dy * dy, 0.25);
            const double t = (119.0 - r) / (119.0 - 103.0);
            int alpha = t >= 1.0 ? 255 : t <= 0.0 ? 0 : std::clamp(static_cast<int>(t * 255.0), 1, 254);
            if (solid)
                alpha = 255;
            const std::uint32_t rgb = (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) |
                                      static_cast<std::uint32_t>((x ^ y) & 0xFF);
            pixels.push_back((static_cast<std::uint32_t>(alpha) << 24) | rgb);
        }
    return pixels;
}

// pixman's a8r8g8b8 form of a pixel: premultiplied, rounded.
inline std::uint32_t Premultiply(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
}

// pixman's form of a fill colour: premultiplied, 16 bits a channel.
inline pixman_color_t PixmanColour(const Kest::Color& c)
{
    const int a = c.mAlpha;
    return {static_cast<std::uint16_t>(c.mRed * a / 255 * 257), static_cast<std::uint16_t>(c.mGreen * a / 255 * 257),
            static_cast<std::uint16_t>(c.mBlue * a / 255 * 257), static_cast<std::uint16_t>(a * 257)};
}

// A view of pixman bits drawn scaled by `scale` (destination size over source size) with the filter.
inline pixman_image_t* ScaledView(std::uint32_t* bits, pixman_format_code_t format, int size, double scale,
                                  pixman_filter_t filter)
{
    pixman_image_t* image = pixman_image_create_bits(format, size, size, bits, size * 4);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale));
    pixman_image_set_transform(image, &transform);
    pixman_image_set_filter(image, filter, nullptr, 0);
    return image;
}

// The rotated blit of the benchmarks: the sprite turned by kRotation radians about its centre, placed at
// (kSpriteX, kSpriteY).
constexpr double kRotation = 0.5;

// The destination box the rotated sprite covers, as whole pixels.
inline pixman_box32_t RotatedBox()
{
    const double half = kSpriteSize / 2.0;
    const double extent = half * (std::fabs(std::cos(kRotation)) + std::fabs(std::sin(kRotation)));
    const double cx = kSpriteX + half, cy = kSpriteY + half;
    return {static_cast<int>(std::floor(cx - extent)), static_cast<int>(std::floor(cy - extent)),
            static_cast<int>(std::ceil(cx + extent)), static_cast<int>(std::ceil(cy + extent))};
}

// A view of sprite-sized pixman bits that, composited onto RotatedBox() with the box's corner as both
// source and destination origin, draws the rotated sprite through a bilinear filter (transparent outside).
inline pixman_image_t* RotatedView(std::uint32_t* bits, pixman_format_code_t format)
{
    pixman_image_t* image = pixman_image_create_bits(format, kSpriteSize, kSpriteSize, bits, kSpriteSize * 4);
    // Destination point p maps to R(-angle) (p - centre) + sprite centre, as our rotated blit samples.
    const double c = std::cos(kRotation), s = std::sin(kRotation), half = kSpriteSize / 2.0;
    const double px = kSpriteX + half, py = kSpriteY + half;
    pixman_transform_t t;
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(-s);
    t.matrix[0][2] = pixman_double_to_fixed(half - c * px + s * py);
    t.matrix[1][0] = pixman_double_to_fixed(s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(half - s * px - c * py);
    t.matrix[2][0] = 0;
    t.matrix[2][1] = 0;
    t.matrix[2][2] = pixman_fixed_1;
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    return image;
}

// The console output plus each benchmark's CPU time per iteration (the machine may be shared, so time spent
// descheduled is left out); with --benchmark_repetitions the median of the repetitions. At the end, for each
// pair of (ours, pixman's) benchmark names that both ran, pixman's time over ours.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : mPairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                mTimes[name] = run.GetAdjustedCPUTime();
                mMedians[name] = true;
            }
            else if (run.run_type == Run::RT_Iteration && !mMedians[name])
                mTimes[name] = run.GetAdjustedCPUTime();
        }
    }

    void PrintRatios() const
    {
        std::printf("\nRate relative to pixman (1.00 = parity, higher is faster; CPU time, median of the "
                    "repetitions when repeated):\n");
        for (const auto& [ours, theirs] : mPairs)
        {
            const auto a = mTimes.find(ours);
            const auto b = mTimes.find(theirs);
            if (a == mTimes.end() || b == mTimes.end() || a->second <= 0)
                continue;
            std::printf("  %-36s vs %-36s %6.2f\n", ours.c_str(), theirs.c_str(), b->second / a->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> mPairs;
    std::map<std::string, double> mTimes;
    std::map<std::string, bool> mMedians;
};

// The benchmark program's main: runs what the command line selects, then prints the ratios of the pairs.
inline int RunAndPrintRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace PixmanCompare
