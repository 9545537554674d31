// Sound hot paths on OpenAL Soft's silent device: the per-cycle update of every loaded sound and its
// programs (budget: under 0.5 ms at 300 sounds with two programs each), Ogg Vorbis decoding in stream
// chunks as a multiple of real time (at least 50x on one core), and one-shot copies played per second.

#include "engine/file_system.hpp"
#include "sound/sound_data_ogg.hpp"
#include "sound/sound_manager.hpp"
#include "sound/sound_program.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// A mono 16-bit tone as a WAV image.
std::string ToneWave(int frames, int rate)
{
    // Each frame is stored as two bytes, low byte first, as 16-bit PCM in a WAV file is
    // little-endian.
    std::string samples;
    for (int i = 0; i < frames; ++i)
    {
        // With an amplitude of 12000 the sine stays well inside the int16 range; at rate 22050 a
        // 440 Hz cycle spans about 50 frames.
        const auto v = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / rate)));
        samples += static_cast<char>(v & 0xff);
        samples += static_cast<char>((v >> 8) & 0xff);
    }
    // u32 and u16 encode header fields little-endian, byte by byte, whatever the host's byte
    // order.
    const auto u32 = [](std::uint32_t x)
    {
        return std::string{static_cast<char>(x & 0xff), static_cast<char>(x >> 8 & 0xff),
                           static_cast<char>(x >> 16 & 0xff), static_cast<char>(x >> 24 & 0xff)};
    };
    const auto u16 = [](std::uint16_t x) {
        return std::string{static_cast<char>(x & 0xff), static_cast<char>(x >> 8)};
    };
    // The fmt chunk is 16 bytes: PCM (1), one channel, the sample rate, the byte rate (rate × 2
    // for mono 16-bit, e.g. 22050 → 44100), block align 2 and 16 bits.
    const std::string fmt = "fmt " + u32(16) + u16(1) + u16(1) + u32(static_cast<std::uint32_t>(rate)) +
                            u32(static_cast<std::uint32_t>(rate * 2)) + u16(2) + u16(16);
    const std::string data = "data" + u32(static_cast<std::uint32_t>(samples.size())) + samples;
    // The RIFF size counts everything after itself: "WAVE" plus both chunks, which is the file
    // size minus 8.
    return "RIFF" + u32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

// A folder of bench files, made once per process.
const std::string& Folder()
{
    // A function-local static runs this lambda once, on the first call from any benchmark; later
    // calls return the same path.
    static const std::string folder = []
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pw_sound_bench";
        std::filesystem::create_directories(dir);
        // The click is 2205 frames at 22050 Hz, a tenth of a second; the music is 20 seconds at
        // 44100 Hz.
        std::ofstream(dir / "click.wav", std::ios::binary) << ToneWave(2205, 22050);
        std::ofstream(dir / "music.wav", std::ios::binary) << ToneWave(44100 * 20, 44100);
        // The exit status of oggenc is ignored; BM_OggStreamDecode checks whether music.ogg exists
        // instead.
        const std::string command =
            "oggenc -Q -o '" + (dir / "music.ogg").string() + "' '" + (dir / "music.wav").string() + "' 2>/dev/null";
        (void)std::system(command.c_str());
        // Being inside the once-only setup, the file system is created a single time, before the
        // first sound is loaded.
        CreateFileSystem(1);
        return dir.string();
    }();
    return folder;
}

void BM_UpdateLoadedSounds(benchmark::State& state)
{
    const std::string click = Folder() + "/click.wav";
    SoundQ::SoundManager sound;
    if (!sound.HasDevice())
    {
        state.SkipWithError("no audio device");
        return;
    }
    constexpr std::int32_t gain = 202;
    constexpr std::int32_t fade = 205;
    sound.CreateProgram(gain, "SoundProgramGainConst");
    sound.CreateProgram(fade, "SoundProgramGainFadeIn");
    const auto count = static_cast<std::int32_t>(state.range(0));
    for (std::int32_t id = 0; id < count; ++id)
    {
        // Both programs go on every sound, so at 300 sounds one Update serves 600 attached
        // programs.
        sound.LoadSound(click, id, id % 32, 0);
        sound.AttachProgram(gain, id, SoundQ::SoundManager::kAttachSound);
        sound.AttachProgram(fade, id, SoundQ::SoundManager::kAttachSound);
    }
    for (auto _ : state)
        sound.Update(10.0f);
    // Items are sounds, so the reported rate is sounds updated per second.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateLoadedSounds)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Reported as "real time x": seconds of sound decoded per second of work.
void BM_OggStreamDecode(benchmark::State& state)
{
    const std::string music = Folder() + "/music.ogg";
    if (!std::filesystem::exists(music))
    {
        state.SkipWithError("oggenc is not installed");
        return;
    }
    SoundQ::SoundManager sound; // makes the context that buffers need
    if (!sound.HasDevice())
    {
        state.SkipWithError("no audio device");
        return;
    }
    SoundQ::SoundDataOgg ogg(music, true);
    // One buffer is refilled by every chunk.
    const std::vector<std::uint32_t> buffers = SoundQ::GetSoundBackend().GenBuffers(1);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        const std::int64_t before = ogg.PcmPosition();
        ogg.StreamChunk(buffers[0], true);
        const std::int64_t after = ogg.PcmPosition();
        // A smaller position means the stream wrapped past the end of the 20-second file, so the
        // frames to its end are added to those after the restart: before 881000, after 1000 gives
        // 1000 + 1000 = 2000.
        frames += after >= before ? after - before : after + (20 * 44100 - before);
    }
    (void)SoundQ::GetSoundBackend().DeleteBuffers(buffers);
    // kIsRate divides the total by the elapsed time, giving seconds of sound decoded per second of
    // work.
    state.counters["real time x"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggStreamDecode)->Unit(benchmark::kMicrosecond);

// One play of a one-shot copy: copy, start on a fresh source, stop, release.
void BM_OneShotPlay(benchmark::State& state)
{
    const std::string click = Folder() + "/click.wav";
    SoundQ::SoundManager sound;
    if (!sound.HasDevice())
    {
        state.SkipWithError("no audio device");
        return;
    }
    if (!sound.LoadSound(click, 1, 0, 0))
    {
        state.SkipWithError("the bench sound did not load");
        return;
    }
    sound.CreateProgram(206, "SoundProgramAutoRelease");
    sound.AttachProgram(206, 1, SoundQ::SoundManager::kAttachSound);
    for (auto _ : state)
    {
        // A negative copy id means no copy was made; the loop stops rather than stop and update a
        // missing copy.
        const std::int32_t copy = sound.Play(1, false, false, 4);
        if (copy < 0)
        {
            state.SkipWithError("no copy was made");
            break;
        }
        sound.Update(10.0f);
        sound.Stop(copy);
        sound.Update(10.0f);
        sound.Update(10.0f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneShotPlay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // With the overwrite flag 0, a driver list already in the environment is kept; otherwise
    // OpenAL Soft uses its null device. This must come before any SoundManager is made.
    setenv("ALSOFT_DRIVERS", "null", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
