// The floor of the GL path's particle frames: a frame like particle_bench's BM_DrawLayerGL (systems of 16 x 16
// soft dots spinning and shrinking from 16 to 8 pixels, every other system additive, one list of triangles
// and one draw call a system) drawn by the plainest GL on the process's context: one texture, client vertex
// arrays made once, nothing but the blend changed between the calls, into a 1024 x 768 framebuffer. No
// renderer, no vertex conversion, no per-particle work of ours: what is left is the driver's own cost of those
// triangles. Each frame ends by reading one pixel back, which waits for the drawing. Prints ms per frame and
// the pixels the particles cover; on a software driver (llvmpipe) set beside BM_DrawLayer and
// BM_DrawLayerGL of particle_bench.

#include "platform/gl/gl_context.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kDot = 16;

struct Vertex
{
    float x, y, u, v;
    std::uint8_t rgba[4];
};

// Each system's triangles: particles spread below and around the system's place, as a second of emission
// under gravity leaves them, each a quad turned by its own angle, fading as it shrinks.
std::vector<std::vector<Vertex>> MakeSystems(int systems, int particles, double& covered)
{
    std::vector<std::vector<Vertex>> lists(static_cast<std::size_t>(systems));
    std::uint32_t seed = 1;
    auto random = [&]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    covered = 0;
    for (int s = 0; s < systems; ++s)
    {
        const float sx = 40.0f + static_cast<float>((s * 197) % (kWidth - 80));
        const float sy = 40.0f + static_cast<float>((s * 131) % (kHeight - 80));
        for (int p = 0; p < particles; ++p)
        {
            const float age = random();
            const float angle = random() * 6.2832f;
            const float cx = sx + 60.0f * age * std::cos(angle);
            const float cy = sy + 60.0f * age * std::sin(angle) + 40.0f * age * age;
            const float half = 8.0f * (1.0f - 0.5f * age);
            const float spin = random() * 6.2832f;
            covered += 4.0 * half * half;
            const float c = std::cos(spin) * half, si = std::sin(spin) * half;
            const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
            Vertex quad[4];
            for (int k = 0; k < 4; ++k)
                quad[k] = {cx + c * corners[k][0] - si * corners[k][1],
                           cy + si * corners[k][0] + c * corners[k][1],
                           corners[k][2],
                           corners[k][3],
                           {255, 255, 255, static_cast<std::uint8_t>(255.0f * (1.0f - age))}};
            for (int k : {0, 1, 2, 0, 2, 3})
                lists[static_cast<std::size_t>(s)].push_back(quad[k]);
        }
    }
    return lists;
}

void BM_GlParticleFloor(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    const Platform::GlFunctions* found = Platform::AcquireGlContext(&error);
    if (found == nullptr)
    {
        state.SkipWithError(("GL context: " + error).c_str());
        return;
    }
    const Platform::GlFunctions& gl = *found;
    GLuint target = 0, framebuffer = 0, dot = 0;
    gl.GenTextures(1, &target);
    gl.BindTexture(GL_TEXTURE_2D, target);
    const std::vector<std::uint32_t> background(static_cast<std::size_t>(kWidth) * kHeight, 0xFF203040u);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  background.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kDot; ++y)
        for (int x = 0; x < kDot; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f - kDot / 2.0f) / (kDot / 2.0f);
            const float dy = (static_cast<float>(y) + 0.5f - kDot / 2.0f) / (kDot / 2.0f);
            const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            pixels.push_back(static_cast<std::uint32_t>(fall * 255.0f) << 24 | 0xFFFFFFu);
        }
    gl.GenTextures(1, &dot);
    gl.BindTexture(GL_TEXTURE_2D, dot);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDot, kDot, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    // Point sampling, as the 3-D renderer draws.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);

    double covered = 0;
    const std::vector<std::vector<Vertex>> systems =
        MakeSystems(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), covered);
    std::uint32_t readBack = 0;
    for (auto _ : state)
    {
        for (std::size_t s = 0; s < systems.size(); ++s)
        {
            gl.BlendFunc(GL_SRC_ALPHA, s % 2 != 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            const Vertex* v = systems[s].data();
            gl.VertexPointer(2, GL_FLOAT, sizeof(Vertex), &v->x);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v->u);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), v->rgba);
            gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(systems[s].size()));
        }
        gl.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &readBack);
        benchmark::DoNotOptimize(readBack);
    }
    state.counters["covered px"] = covered;
    state.counters["gl/frame"] = static_cast<double>(systems.size());
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(1, &target);
    gl.DeleteTextures(1, &dot);
}

} // namespace

BENCHMARK(BM_GlParticleFloor)->Args({20, 100})->Args({200, 100})->Args({512, 128})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
