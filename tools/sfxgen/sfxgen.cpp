// sfxgen: synthesizes the game's sound effects and music into a content folder, each as a 16-bit WAV and
// as an Ogg Vorbis file: CONTENT/sound/<effect>.wav|.ogg and CONTENT/music/<song>.wav|.ogg.
//
//   sfxgen [-v] CONTENT_FOLDER
//
// -v prints the length, peak and RMS level of every file. Nothing is read: the same files come out of
// every run.

#include "tools/sfxgen/audio_file.hpp"
#include "tools/sfxgen/effects.hpp"
#include "tools/sfxgen/music.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

constexpr int kRate = 44100;
constexpr float kOggQuality = 0.3f;

bool Write(const std::string& stem, const SfxGen::Audio& audio, bool verbose)
{
    if (!SfxGen::WriteWav(stem + ".wav", audio) || !SfxGen::WriteOgg(stem + ".ogg", audio, kOggQuality))
    {
        std::fprintf(stderr, "sfxgen: cannot write %s.wav or .ogg\n", stem.c_str());
        return false;
    }
    if (verbose)
    {
        const SfxGen::Levels levels = SfxGen::Measure(audio);
        std::printf("%-28s %d ch %7.3f s  peak %6.1f dBFS  rms %6.1f dBFS\n", stem.c_str(), audio.ChannelCount(),
                    static_cast<double>(audio.Frames()) / audio.rate, SfxGen::ToDecibels(levels.peak),
                    SfxGen::ToDecibels(levels.rms));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-v")
            verbose = true;
        else
            folder = arg;
    }
    if (folder.empty())
    {
        std::fprintf(stderr, "usage: sfxgen [-v] CONTENT_FOLDER\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::error_code error;
    std::filesystem::create_directories(folder + "/sound", error);
    std::filesystem::create_directories(folder + "/music", error);

    bool ok = true;
    for (const SfxGen::Effect& effect : SfxGen::GameEffects())
        ok = Write(folder + "/sound/" + effect.name, SfxGen::RenderEffect(effect, kRate), verbose) && ok;
    for (const SfxGen::Song& song : SfxGen::GameSongs())
        ok = Write(folder + "/music/" + song.name, SfxGen::RenderSong(song, kRate), verbose) && ok;
    if (verbose)
        std::printf("sfxgen: %.2f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ok ? 0 : 1;
}
