// The PEBBLY_ISA cap reaches every kernel with wider copies, and every cap draws the portable pixels. The
// switches are set once, as the program starts, so each cap runs in a program of its own: the test starts
// this test program again under each cap the processor allows, has it draw the same scenes through the
// rasterizer, the memory image's and the surfaces' kernels and the full-screen scaler, and holds each scene's
// hash to the one the portable cap drew.

#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"
#include "framework/raster/tri_raster.hpp"
#include "platform/cpu_isa.hpp"
#include "platform/picture_scale.hpp"
#include "tests/support/test_files.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Rect;
using Platform::Isa;

// Names the file a started copy of this program writes its hashes to; unset in the copy the test runner starts.
constexpr const char* kProbeVariable = "PW_KERNEL_ISA_PROBE";

std::uint64_t Fnv(const void* data, std::size_t bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

template <typename T> std::uint64_t Fnv(const std::vector<T>& v)
{
    return Fnv(v.data(), v.size() * sizeof(T));
}

// Pixels in runs of transparent, opaque and partial alpha, as sprites have them.
std::vector<std::uint32_t> Sprite(int width, int height, std::mt19937& rng)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    int left = 0;
    std::uint32_t kind = 0;
    for (std::uint32_t& p : pixels)
    {
        if (left-- == 0)
        {
            left = 1 + static_cast<int>(rng() % 40);
            kind = rng() % 3;
        }
        const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
        p = (alpha << 24) | (rng() & 0xFFFFFF);
    }
    return pixels;
}

std::vector<std::uint32_t> Noise(std::size_t count, std::mt19937& rng, std::uint32_t orMask = 0)
{
    std::vector<std::uint32_t> v(count);
    for (std::uint32_t& p : v)
        p = rng() | orMask;
    return v;
}

// A quad of w x h pixels about (cx, cy), turned by `angle` radians, over the whole texture.
std::vector<Kest::TriangleVertex> Quad(float cx, float cy, float w, float h, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    std::vector<Kest::TriangleVertex> q;
    const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    for (const auto& k : corners)
    {
        const float x = k[0] * w / 2, y = k[1] * h / 2;
        q.push_back({cx + x * c - y * s, cy + x * s + y * c, k[2], k[3], 0xFFFFFFFFu});
    }
    return q;
}

// The scenes' hashes by name: the kernels of each library that have copies in wider registers.
std::map<std::string, std::uint64_t> DrawScenes()
{
    std::map<std::string, std::uint64_t> hashes;
    std::mt19937 rng(94);
    constexpr int kW = 320, kH = 240;

    // The rasterizer: point-sampled opaque and blended spans, turned and unturned, and filtered quads, at 32 and
    // 16 bits.
    const std::vector<std::uint32_t> opaqueTexels = Noise(64 * 64, rng, 0xFF000000u);
    const std::vector<std::uint32_t> alphaTexels = Sprite(64, 64, rng);
    const Kest::RasterTexture opaque{opaqueTexels.data(), 64, 64, false, false};
    const Kest::RasterTexture blended{alphaTexels.data(), 64, 64, true, true};
    struct RasterCase
    {
        const char* name;
        const Kest::RasterTexture* texture;
        float angle;
        bool filter;
        int format;
    };
    const RasterCase rasterCases[] = {
        {"raster opaque turned", &opaque, 0.5f, false, Kest::kRasterFormatARGB8888},
        {"raster opaque unturned", &opaque, 0.0f, false, Kest::kRasterFormatX888},
        {"raster blended turned", &blended, 0.3f, false, Kest::kRasterFormatARGB8888},
        {"raster blended unturned", &blended, 0.0f, false, Kest::kRasterFormatARGB8888},
        {"raster filtered turned", &blended, 0.4f, true, Kest::kRasterFormatARGB8888},
        {"raster filtered opaque", &opaque, 0.2f, true, Kest::kRasterFormatX888},
        {"raster opaque 565", &opaque, 0.5f, false, Kest::kRasterFormatRGB565},
    };
    for (const RasterCase& c : rasterCases)
    {
        std::vector<std::uint32_t> frame = Noise(static_cast<std::size_t>(kW) * kH, rng);
        const std::vector<Kest::TriangleVertex> quad = Quad(161.3f, 118.7f, 290.0f, 170.0f, c.angle);
        TriRasterDrawStrip(quad.data(), 4, c.texture, Color(255, 255, 255, 255), 0, Rect(0, 0, kW, kH), frame.data(),
                           kW * 4, c.format, c.filter, false);
        hashes[c.name] = Fnv(frame);
    }

    // The memory image's kernels: the opaque fill's rows, blended and tinted blits, the rotated blit.
    const std::vector<std::uint32_t> spritePixels = Sprite(128, 96, rng);
    const Kest::PixelSource sprite{spritePixels.data(), nullptr, nullptr, 128, 96, 128};
    {
        std::vector<std::uint32_t> image = Noise(static_cast<std::size_t>(kW) * kH, rng);
        const Kest::PixelTarget target{image.data(), kW, kH, kW};
        Kest::FillRectPixels(target, Rect(3, 5, 301, 200), Color(12, 200, 77, 255));
        Kest::NormalBlitPixels(target, 20, 30, sprite, Rect(0, 0, 128, 96), Color(255, 255, 255, 255), nullptr, false);
        Kest::NormalBlitPixels(target, 150, 100, sprite, Rect(0, 0, 128, 96), Color(200, 90, 255, 180), nullptr, false);
        Kest::RotatedBlitPixels(target, sprite, 40.25f, 60.5f, Rect(0, 0, 128, 96), Rect(0, 0, kW, kH),
                                Color(255, 255, 255, 255), 0, 0.7, 64.0f, 48.0f);
        hashes["image kernels"] = Fnv(image);
    }

    // The surfaces' kernels at XRGB8888: tinted and untinted blended runs, the nearest stretch, the shifted blend
    // (a turned blit at angle 0 and a fractional position, and at a whole column) and the turned blit, plain and
    // tinted.
    {
        Kest::NativeDisplay display;
        display.SetFormat(32, 0xFF0000, 0xFF00, 0xFF);
        Kest::MemoryImage picture(nullptr);
        picture.SetBits(spritePixels.data(), 128, 96, true);
        Kest::SurfaceSource source;
        source.native = picture.GetNativeAlphaData(&display);
        source.runs = picture.GetRLAlphaData();
        source.width = 128;
        source.height = 96;
        source.hasTrans = picture.HasTrans();

        std::vector<std::uint32_t> surface = Noise(static_cast<std::size_t>(kW) * kH, rng);
        const std::vector<int> tables[3] = {Kest::SaturatingAddTable(8), Kest::SaturatingAddTable(8),
                                            Kest::SaturatingAddTable(8)};
        const std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
        const int shifts[3] = {16, 8, 0}, widths[3] = {8, 8, 8};
        const Kest::SurfaceTarget target = Kest::MakeSurfaceTarget(surface.data(), kW * 4, kW, kH, 32, masks, shifts,
                                                                   widths, {&tables[0], &tables[1], &tables[2]}, true);
        const Rect all(0, 0, 128, 96);
        const Rect clip(0, 0, kW, kH);
        Kest::SurfaceBlendBlit(target, 10, 12, source, all, Color(255, 255, 255, 255), false);
        Kest::SurfaceBlendBlit(target, 170, 20, source, all, Color(90, 255, 30, 200), true);
        Kest::SurfaceStretchBlit(target, source, Rect(30, 120, 250, 110), Kest::DoubleRect(0, 0, 128, 96),
                                 Color(255, 255, 255, 255), 0, false);
        Kest::SurfaceRotatedBlit(target, sprite, 60.375f, 40.625f, all, clip, Color(255, 255, 255, 255), 0, 0.0, 0.0f,
                                 0.0f);
        Kest::SurfaceRotatedBlit(target, sprite, 180.0f, 10.5f, all, clip, Color(255, 120, 60, 220), 0, 0.0, 0.0f,
                                 0.0f);
        Kest::SurfaceRotatedBlit(target, sprite, 150.0f, 130.0f, all, clip, Color(255, 255, 255, 255), 0, 2.2, 64.0f,
                                 48.0f);
        Kest::SurfaceRotatedBlit(target, sprite, 100.0f, 150.0f, all, clip, Color(120, 255, 255, 160), 0, -0.6, 64.0f,
                                 48.0f);
        hashes["surface kernels"] = Fnv(surface);
    }

    // The full-screen scaler, up and down.
    {
        const std::vector<std::uint32_t> picture = Noise(static_cast<std::size_t>(kW) * kH, rng);
        for (const auto& [w, h] : {std::pair{1000, 750}, std::pair{203, 151}})
        {
            std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
            Platform::PictureScaler scaler;
            (void)scaler.Scale(reinterpret_cast<const std::uint8_t*>(picture.data()), kW, kH, kW * 4u,
                               reinterpret_cast<std::uint8_t*>(out.data()), w, h, w * 4u, true);
            hashes["scaler " + std::to_string(w)] = Fnv(out);
        }
    }
    return hashes;
}

std::map<std::string, std::uint64_t> ReadHashes(const std::string& path)
{
    std::map<std::string, std::uint64_t> hashes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            hashes[line.substr(0, tab)] = std::stoull(line.substr(tab + 1), nullptr, 16);
    }
    return hashes;
}

// In a copy started under a cap: the cap took, every switch follows it, and the scenes' hashes go to the file.
void Probe(const char* path)
{
    const char* cap = std::getenv("PEBBLY_ISA");
    ASSERT_NE(cap, nullptr);
    const std::optional<Isa> isa = Platform::IsaFromName(cap);
    ASSERT_TRUE(isa.has_value()) << cap;
    ASSERT_EQ(Platform::KernelIsa(), *isa) << cap;
#if defined(__SSE2__)
    const bool avx2 = *isa >= Isa::Avx2;
    EXPECT_EQ(Kest::gStoreRowsAvx2, avx2);
    EXPECT_EQ(Kest::gTintedRowsAvx2, avx2);
    EXPECT_EQ(Kest::gUnturnedRowsAvx2, avx2);
    EXPECT_EQ(Kest::gBlendRowsAvx2, avx2);
    EXPECT_EQ(Kest::gUnturnedRowsAvx512, *isa >= Isa::Avx512);
    EXPECT_EQ(Platform::gPictureScalerAvx2, avx2);
#endif
    std::ofstream out(path);
    for (const auto& [name, hash] : DrawScenes())
        out << name << '\t' << std::hex << hash << '\n';
}

TEST(KernelIsa, EveryCapDrawsThePortablePixels)
{
    if (const char* path = std::getenv(kProbeVariable))
    {
        Probe(path);
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
    std::map<std::string, std::uint64_t> portable;
    for (const Isa isa : {Isa::Portable, Isa::Avx, Isa::Avx2, Isa::Avx512})
    {
        if (isa > Platform::ProcessorIsa())
            break;
        const std::string name = Platform::IsaName(isa);
        SCOPED_TRACE("PEBBLY_ISA=" + name);
        const std::string hashes = TestSupport::TestDir() + "/" + name + ".txt";
        const std::string log = TestSupport::TestDir() + "/" + name + ".log";
        const std::string command = "PEBBLY_ISA=" + name + " " + kProbeVariable + "='" + hashes + "' '" + self +
                                    "' --gtest_filter=" + filter + " >'" + log + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << TestSupport::ReadFile(log);
        const std::map<std::string, std::uint64_t> drawn = ReadHashes(hashes);
        ASSERT_FALSE(drawn.empty()) << TestSupport::ReadFile(log);
        if (isa == Isa::Portable)
        {
            portable = drawn;
            continue;
        }
        for (const auto& [scene, hash] : portable)
        {
            const auto it = drawn.find(scene);
            ASSERT_NE(it, drawn.end()) << scene;
            EXPECT_EQ(it->second, hash) << scene << " differs from the portable pixels";
        }
    }
}

} // namespace
