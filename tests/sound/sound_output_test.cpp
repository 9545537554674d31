// Plays through OpenAL Soft's wave-file writer, which mixes in real time into a WAV file, and checks what
// was written. A program of its own: the audio library reads its configuration once per process.

#include "engine/file_system.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_builder.hpp"
#include "tests/sound/wave_reader.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace WaveBuilder;
using SoundQ::SoundManager;

namespace
{

constexpr float kCentreGain = 0.596f;

class SoundOutputTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        CreateFileSystem(1);
        // The output file is relative: each test writes into its own working folder.
        TestSupport::WriteFile("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = out.wav\n");
        setenv("ALSOFT_CONF", (TestSupport::TestDir() + "/alsoft.conf").c_str(), 0);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override
    {
        DestroySoundDriver(); // also after a failed assertion in a test of the driver
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // Updates every 10 ms for the given time, as the game loop does. The writer mixes on its own thread
    // and loses what it has not mixed when the device closes, so every run leaves a long quiet tail for a
    // writer that falls behind on a busy machine.
    // Updates about every 10 ms with the time that really passed, so the programs' time keeps pace with the
    // device's output even when a loaded machine oversleeps.
    static void Run(SoundManager& sound, int ms)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        while (last - start < std::chrono::milliseconds(ms))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const Clock::time_point now = Clock::now();
            sound.Update(std::chrono::duration<float, std::milli>(now - last).count());
            last = now;
        }
    }

    // The first channel of the written file as floats in [-1, 1]; empty when nothing was written.
    static std::vector<float> Written(int& rate)
    {
        WaveReader::Wave wave = WaveReader::Parse(TestSupport::ReadFile("out.wav"));
        rate = wave.rate;
        return wave.channels.empty() ? std::vector<float>() : std::move(wave.channels[0]);
    }

    // First and last sample louder than the threshold; -1 when none is.
    static std::pair<long, long> SoundingSpan(const std::vector<float>& samples, float threshold)
    {
        long first = -1, last = -1;
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            if (std::fabs(samples[i]) > threshold)
            {
                if (first < 0)
                    first = static_cast<long>(i);
                last = static_cast<long>(i);
            }
        }
        return {first, last};
    }

    // Sign changes per second between two sample indexes.
    static double Crossings(const std::vector<float>& samples, long from, long to, int rate)
    {
        int count = 0;
        for (long i = std::max(1l, from); i < std::min<long>(to, static_cast<long>(samples.size())); ++i)
        {
            if ((samples[static_cast<std::size_t>(i - 1)] < 0.0f) != (samples[static_cast<std::size_t>(i)] < 0.0f))
                ++count;
        }
        return static_cast<double>(count) * rate / static_cast<double>(to - from);
    }

    static float Peak(const std::vector<float>& samples, long from, long to)
    {
        float peak = 0.0f;
        for (long i = std::max(0l, from); i < std::min<long>(to, static_cast<long>(samples.size())); ++i)
            peak = std::max(peak, std::fabs(samples[static_cast<std::size_t>(i)]));
        return peak;
    }
};

TEST_F(SoundOutputTest, GeneratedToneIsWrittenWithItsLevelAndLength)
{
    TestSupport::WriteFile("tone.wav", ToneWave(6615, 22050, 440.0, 0.5)); // 0.3 s
    {
        SoundManager sound;
        if (!sound.HasDevice())
            GTEST_SKIP() << "no wave-file device";
        ASSERT_TRUE(sound.LoadSound("tone.wav", 1, 0, 0));
        ASSERT_EQ(sound.Play(1, false, false, 2), 1);
        Run(sound, 1500);
        EXPECT_FALSE(sound.IsPlaying(1));
    }
    int rate = 0;
    const std::vector<float> out = Written(rate);
    ASSERT_GT(rate, 0);
    ASSERT_FALSE(out.empty());
    const auto [first, last] = SoundingSpan(out, 0.02f);
    ASSERT_GE(first, 0);
    const double seconds = static_cast<double>(last - first) / rate;
    EXPECT_NEAR(seconds, 0.3, 0.02);
    // The mixer spreads a mono source at the listener over both channels at about 0.6 of its level.
    EXPECT_NEAR(Peak(out, first, last), 0.5f * kCentreGain, 0.03f);
}

TEST_F(SoundOutputTest, FadeOutLowersTheLevelAndEndsTheSound)
{
    TestSupport::WriteFile("tone.wav", ToneWave(22050, 22050, 440.0, 0.5)); // 1 s, looped
    {
        SoundManager sound;
        if (!sound.HasDevice())
            GTEST_SKIP() << "no wave-file device";
        ASSERT_TRUE(sound.LoadSound("tone.wav", 1, 0, 0));
        ASSERT_TRUE(sound.CreateProgram(7, "SoundProgramGainFadeOutStop"));
        sound.SetProgramParameter(7, 1, 400.0f);
        sound.AttachProgram(7, 1, SoundManager::kAttachSound);
        ASSERT_EQ(sound.Play(1, false, true, 2), 1);
        Run(sound, 1500);
        EXPECT_FALSE(sound.IsPlaying(1));
    }
    int rate = 0;
    const std::vector<float> out = Written(rate);
    ASSERT_GT(rate, 0);
    const auto [first, last] = SoundingSpan(out, 0.01f);
    ASSERT_GE(first, 0);
    const long tenth = rate / 10;
    const float early = Peak(out, first, first + tenth / 2);
    const float late = Peak(out, first + 3 * tenth, first + 7 * tenth / 2);
    EXPECT_NEAR(early, 0.5f * kCentreGain, 0.03f);
    EXPECT_LT(late, early * 0.5f);
    // Stopped once the fade was over: well before the looped second would have ended.
    EXPECT_LT(static_cast<double>(last - first) / rate, 0.55);
}

TEST_F(SoundOutputTest, LoopedStreamCrossesItsLoopPointWithoutAGap)
{
    // 441 Hz at 44.1 kHz: 100 samples a cycle, and the file holds exactly 110 cycles.
    TestSupport::WriteFile("loop.wav", ToneWave(11000, 44100, 441.0, 0.35));
    if (std::system("oggenc -Q -o loop.ogg loop.wav 2>/dev/null") != 0)
        GTEST_SKIP() << "oggenc is not installed";
    {
        SoundManager sound;
        if (!sound.HasDevice())
            GTEST_SKIP() << "no wave-file device";
        ASSERT_TRUE(sound.LoadSound("loop.ogg", 1, 0, 1));
        ASSERT_EQ(sound.Play(1, false, true, 2), 1);
        Run(sound, 1200);
        EXPECT_TRUE(sound.IsPlaying(1));
    }
    int rate = 0;
    const std::vector<float> out = Written(rate);
    ASSERT_GT(rate, 0);
    const auto [first, last] = SoundingSpan(out, 0.02f);
    ASSERT_GE(first, 0);
    // At least two loop points (0.25 s each) inside the sounding part.
    ASSERT_GT(static_cast<double>(last - first) / rate, 0.6);
    // No gap: the sine never rests near zero; no click: no step far beyond the sine's own slope.
    const float slope = 0.35f * kCentreGain * 2.0f * 3.14159265f * 441.0f / static_cast<float>(rate);
    int quiet = 0, longestQuiet = 0;
    float biggestStep = 0.0f;
    for (long i = first + 1; i < last; ++i)
    {
        const float v = out[static_cast<std::size_t>(i)];
        quiet = std::fabs(v) < 0.01f ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
        biggestStep = std::max(biggestStep, std::fabs(v - out[static_cast<std::size_t>(i - 1)]));
    }
    EXPECT_LT(longestQuiet, 5);
    EXPECT_LT(biggestStep, 2.0f * slope);
}

TEST_F(SoundOutputTest, PlaylistPlaysItsNextTrackAfterTheFirstEnds)
{
    // Two tracks of one second each, told apart by their pitch; each is two decoded chunks long.
    TestSupport::WriteFile("a.wav", ToneWave(22050, 22050, 300.0, 0.4));
    TestSupport::WriteFile("b.wav", ToneWave(22050, 22050, 900.0, 0.4));
    if (std::system("oggenc -Q -o a.ogg a.wav 2>/dev/null") != 0 ||
        std::system("oggenc -Q -o b.ogg b.wav 2>/dev/null") != 0)
        GTEST_SKIP() << "oggenc is not installed";
    TestSupport::WriteFile("list.xml", "<?xml version=\"1.0\"?><playlist a=\"a.ogg\"><next b=\"b.ogg\"/></playlist>");
    InitSoundDriver("no_sound_config.xml");
    if (!GetSoundManager()->HasDevice())
    {
        DestroySoundDriver();
        GTEST_SKIP() << "no wave-file device";
    }
    LoadMusicPlaylist("list.xml");
    ASSERT_GE(GetCurrentMusicId(), 0);
    for (int elapsed = 0; elapsed < 2800; elapsed += 10)
    {
        UpdateSoundDriver(10.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DestroySoundDriver();

    int rate = 0;
    const std::vector<float> out = Written(rate);
    ASSERT_GT(rate, 0);
    const auto [first, last] = SoundingSpan(out, 0.02f);
    ASSERT_GE(first, 0);
    ASSERT_GT(static_cast<double>(last - first) / rate, 2.0); // a, b, and a again
    // Zero crossings: twice the pitch. The first track, then the second right after it.
    const long second = rate;
    EXPECT_NEAR(Crossings(out, first + second / 10, first + 9 * second / 10, rate), 600.0, 30.0);
    EXPECT_NEAR(Crossings(out, first + 11 * second / 10, first + 19 * second / 10, rate), 1800.0, 60.0);
    // No gap where the tracks meet.
    int quiet = 0, longestQuiet = 0;
    for (long i = first + second / 2; i < first + 3 * second / 2; ++i)
    {
        quiet = std::fabs(out[static_cast<std::size_t>(i)]) < 0.01f ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LT(longestQuiet, rate / 200); // below 5 ms
}

} // namespace
