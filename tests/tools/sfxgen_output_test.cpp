// The generated music played by the game's sound driver through OpenAL Soft's wave-file writer, which mixes
// in real time into a WAV file: what was written sounds, and runs across the loop point without a click.
// A program of its own: the audio library reads its configuration once per process.

#include "engine/file_system.hpp"
#include "sound/sound_data_ogg.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/recording_backend.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_reader.hpp"
#include "tools/sfxgen/audio_file.hpp"
#include "tools/sfxgen/music.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{

class MusicOutput : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        CreateFileSystem(1);
        // The output file is relative: the test writes into its own working folder.
        // At the music's own rate, so that its samples reach the file without resampling.
        TestSupport::WriteFile("alsoft.conf", "[general]\ndrivers = wave\nfrequency = 44100\n[wave]\nfile = out.wav\n");
        setenv("ALSOFT_CONF", (TestSupport::TestDir() + "/alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override
    {
        DestroySoundDriver();
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }
};

// Where in the written samples the loop's start lies, searched within reach samples of a guess: the
// offset whose following samples match the loop's first ones best (largest correlation).
std::size_t FindLoopStart(const std::vector<float>& written, const std::vector<float>& loop, std::size_t guess,
                          std::size_t reach)
{
    const std::size_t length = std::min<std::size_t>(4096, loop.size());
    std::size_t best = guess;
    double bestScore = -1e30;
    for (std::size_t at = guess > reach ? guess - reach : 0; at <= guess + reach && at + length <= written.size(); ++at)
    {
        double score = 0.0;
        for (std::size_t i = 0; i < length; ++i)
            score += static_cast<double>(written[at + i]) * loop[i];
        if (score > bestScore)
        {
            bestScore = score;
            best = at;
        }
    }
    return best;
}

// The samples the Ogg file decodes to, one vector per channel, through the sound library's own decoder.
std::vector<std::vector<float>> Decode(const std::string& file, int channels)
{
    RecordingBackend backend;
    SoundQ::SoundDataOgg ogg(file, false);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
    if (!ogg.FillBuffer(1) || backend.uploads.empty())
        return out;
    const std::string& bytes = backend.uploads[0].bytes;
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2)
    {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        out[at / 2 % out.size()].push_back(static_cast<float>(v) / 32768.0f);
    }
    return out;
}

// How far one written channel strays, within reach samples of the seam, from the decoded loop played twice:
// the written channel is fitted as a mix a * left + b * right of the loop's channels (the mixer may spread
// them), and the energy of what the fit leaves over is given relative to the written energy.
double StrayFromLoop(const std::vector<float>& written, std::size_t seam, const std::vector<std::vector<float>>& loop,
                     std::size_t reach)
{
    const std::size_t frames = loop[0].size();
    double ll = 0, lr = 0, rr = 0, wl = 0, wr = 0, ww = 0;
    for (std::size_t k = 0; k < 2 * reach; ++k)
    {
        const std::size_t i = (frames - reach + k) % frames;
        const double l = loop[0][i], r = loop[1][i], w = written[seam - reach + k];
        ll += l * l, lr += l * r, rr += r * r, wl += w * l, wr += w * r, ww += w * w;
    }
    const double det = ll * rr - lr * lr;
    const double a = (wl * rr - wr * lr) / det, b = (wr * ll - wl * lr) / det;
    double rest = 0.0;
    for (std::size_t k = 0; k < 2 * reach; ++k)
    {
        const std::size_t i = (frames - reach + k) % frames;
        const double d = written[seam - reach + k] - a * loop[0][i] - b * loop[1][i];
        rest += d * d;
    }
    return rest / std::max(ww, 1e-12);
}

TEST_F(MusicOutput, MenuMusicLoopsWithoutAClickThroughTheWaveWriter)
{
    // The device plays in real time and a whole track would keep the test waiting half a minute: the menu
    // song's first bar at double speed, a loop made exactly as the shipped tracks are.
    const std::vector<SfxGen::Song> songs = SfxGen::GameSongs();
    const auto menu = std::find_if(songs.begin(), songs.end(), [](const SfxGen::Song& s) { return s.name == "menu"; });
    ASSERT_NE(menu, songs.end());
    SfxGen::Song song = *menu;
    song.bpm *= 2.0;
    const SfxGen::Audio loop = SfxGen::RenderSong(song, 44100, 1);
    const double loopSeconds = static_cast<double>(loop.Frames()) / loop.rate;
    ASSERT_TRUE(SfxGen::WriteOgg("menu_bar.ogg", loop, 0.3f));

    InitSoundDriver("content/sound.xml");
    if (!GetSoundManager()->HasDevice())
        GTEST_SKIP() << "no wave-file device";
    PlayMusicFile("menu_bar.ogg");
    ASSERT_GE(GetCurrentMusicId(), 0);
    // The game's pacing: an update about every 10 ms with the time that really passed.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    while (last - start < std::chrono::duration<double>(loopSeconds * 1.6))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point now = Clock::now();
        UpdateSoundDriver(std::chrono::duration<float, std::milli>(now - last).count());
        last = now;
    }
    EXPECT_TRUE(GetSoundManager()->IsPlaying(GetCurrentMusicId()));
    DestroySoundDriver();

    const WaveReader::Wave out = WaveReader::Parse(TestSupport::ReadFile("out.wav"));
    ASSERT_EQ(out.rate, loop.rate);
    ASSERT_EQ(out.channels.size(), 2u);
    const std::vector<float>& left = out.channels[0];
    // The music fades in from silence (program 205): its first audible sample is near its start, and the
    // samples after that match the loop's beginning.
    const auto audible = static_cast<std::size_t>(
        std::find_if(left.begin(), left.end(), [](float v) { return std::fabs(v) > 1e-3f; }) - left.begin());
    const std::size_t reach = static_cast<std::size_t>(out.rate) * 30 / 1000;
    const std::size_t seamGuess = audible + loop.Frames();
    ASSERT_LT(seamGuess + 2 * reach + 4096, left.size()) << "the writer fell behind";
    // Past the fade-in, the second pass of the loop starts where the written samples match the loop's start.
    const std::size_t seam = FindLoopStart(left, loop.channels[0], seamGuess, reach);

    const std::vector<std::vector<float>> decoded = Decode("menu_bar.ogg", 2);
    ASSERT_EQ(decoded[0].size(), loop.Frames());
    for (std::size_t c = 0; c < out.channels.size(); ++c)
    {
        const std::vector<float>& samples = out.channels[c];
        // Signal: as loud as a soft music track.
        double sum = 0.0;
        for (std::size_t i = seam - loop.Frames() / 4; i < seam + loop.Frames() / 4; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        EXPECT_GT(std::sqrt(sum / static_cast<double>(loop.Frames() / 2)), 0.01) << c;
        // No click: the step across the loop point is no steeper than the ordinary steps right around it.
        const WaveReader::Seam step = WaveReader::MeasureSeam(samples, seam, static_cast<std::size_t>(out.rate) / 1000);
        EXPECT_LE(step.step, 1.5 * step.neighbours) << c;
        // Played through: 50 ms on either side of the loop point are the loop's end and its start again,
        // nothing lost, repeated or added where the stream went back to its first frame.
        EXPECT_LT(StrayFromLoop(samples, seam, decoded, static_cast<std::size_t>(out.rate) / 20), 1e-3) << c;
    }
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace
