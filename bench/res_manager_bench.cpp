// Resource loading speed: a group of 200 generated 256 x 256 PNG images, each with an alpha picture of its
// own ("_" file whose blue channel becomes the alpha), loaded through the resource manager, next to
// libpng's own decode of the same 400 files in the same run. Reported per image and per megapixel (of the
// images loaded); the resource manager's counter "vs_libpng" is its time over libpng's, which must stay
// at or below 1.5. The files are made at start in a temporary folder and removed at the end.

#include "bench/bench_res_host.hpp"
#include "engine/file_system.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "game/shell/res_manager.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <png.h>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kImages = 200;
constexpr int kSide = 256;
constexpr double kMegapixels = kImages * double{kSide} * kSide / 1e6;

std::filesystem::path gFolder;
double gLibpngSeconds = 0; // one decode of all 400 files, from the libpng benchmark

std::string ImageName(int i)
{
    return (gFolder / ("img" + std::to_string(i) + ".png")).string();
}

std::string AlphaName(int i)
{
    return (gFolder / ("_img" + std::to_string(i) + ".png")).string();
}

// Art-like pictures: smooth gradients with noise, so the files compress about as real art does.
void MakeFiles()
{
    gFolder = std::filesystem::temp_directory_path() / ("pebbly-res-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(gFolder);
    std::mt19937 random(7);
    auto picture = ImageLib::Image::Create(kSide, kSide);
    auto alpha = ImageLib::Image::Create(kSide, kSide);
    std::string description = "<?xml version=\"1.0\"?>\n<root><game resource_qty=\"" + std::to_string(kImages) + "\">";
    for (int i = 0; i < kImages; ++i)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const std::uint32_t noise = random() & 0x0F;
                const std::uint32_t r = (x + i) & 0xFF;
                const std::uint32_t g = (y * 2 + noise) & 0xFF;
                const std::uint32_t b = ((x ^ y) + noise) & 0xFF;
                picture->GetBits()[y * kSide + x] = 0xFF000000u | r << 16 | g << 8 | b;
                const std::uint32_t a = (x * y / kSide + noise) & 0xFF;
                alpha->GetBits()[y * kSide + x] = 0xFF000000u | a << 16 | a << 8 | a;
            }
        ImageLib::WritePNG(ImageName(i), *picture);
        ImageLib::WritePNG(AlphaName(i), *alpha);
        description += "<r" + std::to_string(i) + " name=\"" + ImageName(i) + "\" type=\"1\" alpha_image=\"" +
                       AlphaName(i) + "\"/>";
    }
    description += "</game></root>\n";
    std::ofstream((gFolder / "resources.xml").string()) << description;
}

bool DecodeWithLibpng(const std::string& name, std::vector<std::uint32_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, name.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(image) / 4);
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// Milliseconds per image and per megapixel of the images loaded, from the seconds of all iterations.
void SetCounters(benchmark::State& state, double seconds)
{
    const double perIteration =
        seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_image"] = perIteration * 1e3 / kImages;
    state.counters["ms_per_megapixel"] = perIteration * 1e3 / kMegapixels;
}

// libpng's decode of the image and its alpha picture, into BGRA like the program's pixels.
void BM_LibpngDecode(benchmark::State& state)
{
    std::vector<std::uint32_t> pixels;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kImages; ++i)
        {
            if (!DecodeWithLibpng(ImageName(i), pixels) || !DecodeWithLibpng(AlphaName(i), pixels))
                state.SkipWithError("libpng could not read a file");
            benchmark::DoNotOptimize(pixels.data());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gLibpngSeconds = seconds / static_cast<double>(state.iterations());
    SetCounters(state, seconds);
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The program's picture loader alone on the same files: the part of the resource manager's time that is
// decoding.
void BM_ImageLibLoad(benchmark::State& state)
{
    CreateFileSystem(1);
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kImages; ++i)
        {
            benchmark::DoNotOptimize(ImageLib::LoadImage(ImageName(i), false));
            benchmark::DoNotOptimize(ImageLib::LoadImage(AlphaName(i), false));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SetCounters(state, seconds);
    DestroyFileSystem();
}
BENCHMARK(BM_ImageLibLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The whole group through the resource manager: load, alpha merge, cel grid, animation player.
void BM_ResManagerLoadGroup(benchmark::State& state)
{
    CreateFileSystem(1);
    BenchResHost host;
    const std::string description = (gFolder / "resources.xml").string();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        res_manager resources(&host, description.c_str());
        resources.load_group("root/game");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (resources.loaded().count != kImages)
            state.SkipWithError("not every image loaded");
        // Freeing is not loading: it runs outside the measured time.
        resources.destroy_all();
    }
    SetCounters(state, seconds);
    if (gLibpngSeconds > 0)
        state.counters["vs_libpng"] = seconds / static_cast<double>(state.iterations()) / gLibpngSeconds;
    DestroyFileSystem();
}
BENCHMARK(BM_ResManagerLoadGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MakeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
