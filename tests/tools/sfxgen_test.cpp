// The sound generator: how it closes loops, its note lists, and the files the build made with it (the
// loops run into their own start without a click, in the WAV and in the Ogg Vorbis decoded by the game's
// sound code; one-shots start and end in silence below full scale; levels stay together).

#include "engine/file_system.hpp"
#include "sound/sound_data_ogg.hpp"
#include "tests/sound/recording_backend.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_reader.hpp"
#include "tools/sfxgen/music.hpp"
#include "tools/sfxgen/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using SfxGen::Audio;
using WaveReader::MeasureSeam;
using WaveReader::Twice;

constexpr int kRate = 44100;
// The seam of a loop may be as steep as the ordinary steps around it, not beyond: at most one and a half
// times the largest step of the millisecond on either side.
constexpr double kSeamFactor = 1.5;
constexpr std::size_t kSeamRadius = kRate / 1000;

// A 233 Hz note struck 0.7 s into a 1 s loop, ringing for a second and a half past the loop's end.
Audio RingingNote()
{
    Audio audio(kRate, 1, static_cast<std::size_t>(2.5 * kRate));
    for (std::size_t i = audio.At(0.7); i < audio.Frames(); ++i)
    {
        const double t = static_cast<double>(i) / kRate - 0.7;
        audio.channels[0][i] = static_cast<float>(std::min(1.0, t / 0.003) * std::exp(-t / 0.3) *
                                                  std::sin(2.0 * SfxGen::kPi * 233.0 * t) * 0.5);
    }
    return audio;
}

double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(SfxgenLoops, FoldedLoopRunsIntoItsStartWhereACutLoopClicks)
{
    const Audio rendered = RingingNote();
    Audio cut = rendered;
    cut.channels[0].resize(cut.At(1.0));
    const WaveReader::Seam cutSeam = MeasureSeam(Twice(cut.channels[0]), cut.Frames(), kSeamRadius);
    EXPECT_GT(cutSeam.step, 5.0 * cutSeam.neighbours);

    Audio folded = rendered;
    SfxGen::FoldLoop(folded, folded.At(1.0));
    ASSERT_EQ(folded.Frames(), folded.At(1.0));
    const WaveReader::Seam seam = MeasureSeam(Twice(folded.channels[0]), folded.Frames(), kSeamRadius);
    EXPECT_LE(seam.step, kSeamFactor * seam.neighbours);
    // The ring-out is heard at the loop's start, where the next pass would hear it.
    EXPECT_GT(Rms(folded.channels[0], 0, folded.At(0.3)), 0.05);
}

TEST(SfxgenLoops, CrossfadedLoopKeepsASteadyLevelAcrossItsSeam)
{
    Audio wind(kRate, 1, static_cast<std::size_t>(2.5 * kRate));
    SfxGen::Rng rng(7);
    SfxGen::LowPass filter;
    for (float& v : wind.channels[0])
        v = filter.Run(rng.Noise(), 400.0, kRate);
    SfxGen::CrossfadeLoop(wind, wind.At(2.0), wind.At(0.5));
    ASSERT_EQ(wind.Frames(), wind.At(2.0));
    const WaveReader::Seam seam = MeasureSeam(Twice(wind.channels[0]), wind.Frames(), kSeamRadius);
    EXPECT_LE(seam.step, kSeamFactor * seam.neighbours);
    // Two unrelated noises faded with equal power: the crossfade is neither a dip nor a bump (a plain
    // sum would be 3 dB up).
    const double crossing = Rms(wind.channels[0], 0, wind.At(0.5));
    const double steady = Rms(wind.channels[0], wind.At(1.0), wind.At(1.5));
    EXPECT_NEAR(20.0 * std::log10(crossing / steady), 0.0, 1.0);
}

TEST(SfxgenSequence, NotesAndRestsFollowEachOther)
{
    struct Case
    {
        const char* text;
        int pitch;
    };
    const Case pitches[] = {{"c4", 60}, {"a4", 69}, {"bb4", 70}, {"f#5", 78}, {"b3", 59}, {"C5", 72}, {"eb2", 39}};
    for (const Case& c : pitches)
    {
        const std::vector<SfxGen::Note> notes = SfxGen::Sequence(c.text);
        ASSERT_EQ(notes.size(), 1u) << c.text;
        EXPECT_EQ(notes[0].pitch, c.pitch) << c.text;
    }

    // Not notes: they take their time like rests.
    for (const char* text : {"h4", "cx", "c#", "r", "5"})
        EXPECT_TRUE(SfxGen::Sequence(text).empty()) << text;

    const std::vector<SfxGen::Note> notes = SfxGen::Sequence("e5:1 r:.5 c4+e4+g4:2 g5", 4.0);
    ASSERT_EQ(notes.size(), 5u);
    const double beats[] = {4.0, 5.5, 5.5, 5.5, 7.5};
    const double lengths[] = {1.0, 2.0, 2.0, 2.0, 1.0};
    const int chord[] = {76, 60, 64, 67, 79};
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(notes[i].beat, beats[i]) << i;
        EXPECT_DOUBLE_EQ(notes[i].beats, lengths[i]) << i;
        EXPECT_EQ(notes[i].pitch, chord[i]) << i;
    }
}

// The files the build generated into the content folder.
class SfxgenFiles : public SoundLogTest
{
protected:
    struct Loop
    {
        const char* name; // under the content folder, without extension
        double shortest;  // seconds
        double longest;
        int channels;
    };
    static constexpr Loop kLoops[] = {
        {"sound/walk_loop", 0.5, 3.0, 1},       {"sound/ambient_birds", 8.0, 20.0, 2},
        {"music/menu", 20.0, 40.0, 2},          {"music/map", 20.0, 40.0, 2},
        {"music/level_a", 20.0, 40.0, 2},       {"music/level_b", 20.0, 40.0, 2},
        {"sound/long_chain_loop", 0.5, 3.0, 1}, {"sound/long_chain_loop_2", 0.5, 3.0, 1},
        {"sound/rocking_water", 6.0, 12.0, 2},  {"sound/crickets", 4.0, 8.0, 2},
    };
    static constexpr const char* kOneShots[] = {
        "click",        "hover",        "whoosh",       "tick",         "pop",          "victory",        "failure",
        "chime",        "chain_link",   "chain_pop",    "chain_grow",   "chain_grand",  "lock_crack",     "board_wave",
        "hint_show",    "brick_step_0", "brick_step_1", "brick_step_2", "brick_step_3", "brick_step_4",   "map_open",
        "map_select",   "map_hover",    "fish_splash",  "exit_arrive",  "frog_croak",   "frog_ribbit",    "duck_quack",
        "duck_flutter", "hammer",       "greed",        "group_bonus",  "whirlwind",    "ultimate_chain", "exit_chime"};

    void SetUp() override
    {
        SoundLogTest::SetUp();
        std::filesystem::create_directory_symlink(PW_CONTENT_DIR, "content");
        CreateFileSystem(1);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    static WaveReader::Wave Wav(const std::string& name)
    {
        return WaveReader::Parse(TestSupport::ReadFile("content/" + name + ".wav"));
    }
    static double Db(double level) { return 20.0 * std::log10(std::max(level, 1e-9)); }
    static double RmsDb(const WaveReader::Wave& wave)
    {
        double sum = 0.0;
        for (const std::vector<float>& channel : wave.channels)
            sum += std::pow(Rms(channel, 0, channel.size()), 2.0);
        return Db(std::sqrt(sum / static_cast<double>(wave.channels.size())));
    }
};

TEST_F(SfxgenFiles, LoopsRunIntoTheirStartWithoutAClick)
{
    for (const Loop& loop : kLoops)
    {
        const WaveReader::Wave wave = Wav(loop.name);
        ASSERT_EQ(wave.channels.size(), static_cast<std::size_t>(loop.channels)) << loop.name;
        EXPECT_EQ(wave.rate, kRate) << loop.name;
        const double seconds = static_cast<double>(wave.Frames()) / wave.rate;
        EXPECT_GE(seconds, loop.shortest) << loop.name;
        EXPECT_LE(seconds, loop.longest) << loop.name;
        for (const std::vector<float>& channel : wave.channels)
        {
            const WaveReader::Seam seam = MeasureSeam(Twice(channel), channel.size(), kSeamRadius);
            EXPECT_GT(seam.neighbours, 0.0) << loop.name << ": silent at its seam";
            EXPECT_LE(seam.step, kSeamFactor * seam.neighbours) << loop.name;
        }
    }
}

TEST_F(SfxgenFiles, LoopsDecodedFromOggKeepTheirLengthAndSeam)
{
    RecordingBackend backend;
    for (const Loop& loop : kLoops)
    {
        const WaveReader::Wave wave = Wav(loop.name);
        const std::size_t channels = wave.channels.size();
        ASSERT_GT(wave.Frames(), 0u) << loop.name;
        // Streamed as the game streams its music: chunk after chunk, looping at the end. The chunk in which
        // the stream ends holds only its tail; the next one starts again at the first frame.
        SoundQ::SoundDataOgg ogg("content/" + std::string(loop.name) + ".ogg", true);
        ASSERT_TRUE(ogg.DecoderOpen()) << loop.name;
        std::vector<std::int16_t> decoded;
        std::size_t loopFrames = 0;
        while (loopFrames == 0 || decoded.size() / channels < loopFrames + kSeamRadius)
        {
            backend.uploads.clear();
            ASSERT_TRUE(ogg.StreamChunk(1, true)) << loop.name;
            ASSERT_EQ(backend.uploads.size(), 1u);
            const std::string& bytes = backend.uploads[0].bytes;
            const std::size_t before = decoded.size();
            decoded.resize(before + bytes.size() / 2);
            std::memcpy(decoded.data() + before, bytes.data(), bytes.size() / 2 * 2);
            if (loopFrames == 0 && ogg.PcmPosition() == 0)
                loopFrames = decoded.size() / channels;
            ASSERT_LT(decoded.size() / channels, 2 * wave.Frames() + 65536) << loop.name << ": never ends";
        }
        EXPECT_EQ(loopFrames, wave.Frames()) << loop.name;
        for (std::size_t c = 0; c < channels; ++c)
        {
            std::vector<float> channel;
            for (std::size_t i = c; i < decoded.size(); i += channels)
                channel.push_back(static_cast<float>(decoded[i]) / 32768.0f);
            const WaveReader::Seam seam = MeasureSeam(channel, loopFrames, kSeamRadius);
            EXPECT_LE(seam.step, kSeamFactor * seam.neighbours) << loop.name << " channel " << c;
            // The same sound as the WAV, up to the coding noise.
            double signal = 0.0, noise = 0.0;
            for (std::size_t i = 0; i < loopFrames; ++i)
            {
                const double want = wave.channels[c][i];
                signal += want * want;
                noise += (channel[i] - want) * (channel[i] - want);
            }
            EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1e-12)), 12.0) << loop.name << " channel " << c;
        }
    }
    EXPECT_FALSE(Logged("ERROR"));
}

TEST_F(SfxgenFiles, OneShotsStartAndEndInSilenceBelowFullScale)
{
    for (const char* name : kOneShots)
    {
        const WaveReader::Wave wave = Wav(std::string("sound/") + name);
        ASSERT_EQ(wave.channels.size(), 1u) << name;
        const std::vector<float>& samples = wave.channels[0];
        const double seconds = static_cast<double>(samples.size()) / wave.rate;
        EXPECT_GT(seconds, 0.02) << name;
        EXPECT_LT(seconds, 3.0) << name;
        float peak = 0.0f;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LT(Db(peak), -0.5) << name;
        EXPECT_GT(Db(peak), -15.0) << name;
        EXPECT_LT(std::fabs(samples.front()), 1e-3f) << name;
        EXPECT_LT(std::fabs(samples.back()), 1e-3f) << name;
        // No step anywhere near a jump from full scale: the sounds have soft edges.
        float steepest = 0.0f;
        for (std::size_t i = 1; i < samples.size(); ++i)
            steepest = std::max(steepest, std::fabs(samples[i] - samples[i - 1]));
        EXPECT_LT(steepest, 0.5f) << name;
    }
}

TEST_F(SfxgenFiles, LevelsStayTogetherAndTheMusicSitsBelowTheEffects)
{
    std::vector<double> effects;
    for (const char* name : kOneShots)
    {
        const double rms = RmsDb(Wav(std::string("sound/") + name));
        EXPECT_GE(rms, -24.0) << name;
        EXPECT_LE(rms, -12.0) << name;
        effects.push_back(rms);
    }
    std::sort(effects.begin(), effects.end());
    const double median = effects[effects.size() / 2];
    for (const char* name : {"music/menu", "music/map", "music/level_a", "music/level_b"})
    {
        const double rms = RmsDb(Wav(name));
        EXPECT_GE(rms, -26.0) << name;
        EXPECT_LT(rms, median - 3.0) << name;
    }
}

} // namespace
