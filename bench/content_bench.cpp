// How long the build's content generators take, each run as the build runs it, into a scratch folder.
// The whole generated set is meant to take well under 30 s on one core; the report's total is the sum of
// the per-generator means. Fonts are left out: fontgen runs once per font and is measured by font_bench.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

std::string Scratch(const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string("pw_content_bench_") + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "content");
    return folder.string();
}

// The program writes into content + subfolder; it is given content + argument (the folders exist first, as
// the build makes them).
void RunGenerator(benchmark::State& state, const char* name, const std::string& program, const char* argument,
                  const char* subfolder)
{
    const std::string folder = Scratch(name);
    const std::string command = program + " " + folder + "/content" + argument + " > " + folder + "/out.txt 2>&1";
    std::filesystem::create_directories(folder + "/content" + subfolder);
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError((std::string(name) + " failed; see " + folder + "/out.txt").c_str());
            break;
        }
    }
}

void BM_UiArt(benchmark::State& state)
{
    RunGenerator(state, "ui_art", PW_UI_ART, "", "");
}
void BM_TitleArt(benchmark::State& state)
{
    RunGenerator(state, "title_art", PW_TITLE_ART, "/title", "/title");
}
void BM_SfxGen(benchmark::State& state)
{
    RunGenerator(state, "sfxgen", PW_SFXGEN, "", "");
}
void BM_ParticleGen(benchmark::State& state)
{
    RunGenerator(state, "particlegen", PW_PARTICLEGEN, "", "/particle");
}

BENCHMARK(BM_UiArt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TitleArt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SfxGen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParticleGen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
