/*
 * Tests SoundQ's sound data objects against a RecordingBackend, which keeps every buffer upload in
 * place of the audio library. ParseRiff is checked on RIFF images built in memory. SoundDataWav is
 * checked on wave files, both plain and streamed. SoundDataOgg is checked on files that the oggenc
 * command encodes at test time, and those tests skip when the encoder does not run. Each fixture
 * test gets a fresh file system and a backend whose only valid buffer names are 1, 2 and 3, so any
 * other name is refused.
 */
#include "engine/file_system.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_data_ogg.hpp"
#include "tests/sound/recording_backend.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_builder.hpp"

#include <cstdlib>
#include <memory>

using namespace WaveBuilder;
using SoundQ::SoundDataOgg;
using SoundQ::SoundDataWav;

namespace
{

class SoundDataTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        CreateFileSystem(1);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // An Ogg Vorbis file encoded from a mono 16-bit tone; empty when the encoder is not installed.
    static std::string MakeOgg(const std::string& name, int frames, int rate = 44100)
    {
        // The encoder runs through the shell on a tone written to tone.wav; a nonzero exit status
        // or a missing output file both count as the encoder not being installed.
        TestSupport::WriteFile("tone.wav", ToneWave(frames, rate, 440.0, 0.5));
        const std::string command = "oggenc -Q -o '" + name + "' tone.wav 2>/dev/null";
        if (std::system(command.c_str()) != 0 || !TestSupport::FileExists(name))
            return {};
        return TestSupport::ReadFile(name);
    }

    // Built with the fixture, so it is the installed backend for the whole test and is uninstalled
    // when the fixture is destroyed.
    RecordingBackend backend;
};

// Six sample bytes that every accepted parse or upload must pass through unchanged.
const std::string kSamples = "\x01\x02\x03\x04\x05\x06";

TEST(WaveParse, ChunkCases)
{
    struct Case
    {
        const char* what;
        std::string image;
        bool found;
        int format;
        int frequency;
        std::string block;
    };
    const std::string odd = Chunk("LIST", "abc"); // odd size, with its pad byte
    // A refused or damaged fmt clears what an earlier fmt set, so found is false while format and
    // rate keep the earlier values; a good fmt after a refused one is still taken. With nothing
    // found, 0x1101 and 22050 come back. Rate -22051 lands in the unsigned field as 4294945245,
    // which is above the int range and is refused.
    const Case cases[] = {
        {"mono 16", Riff(Fmt(1, 44100, 16) + Chunk("data", kSamples)), true, 0x1101, 44100, kSamples},
        {"mono 8", Riff(Fmt(1, 8000, 8) + Chunk("data", kSamples)), true, 0x1100, 8000, kSamples},
        {"stereo 8", Riff(Fmt(2, 11025, 8) + Chunk("data", kSamples)), true, 0x1102, 11025, kSamples},
        {"stereo 16", Riff(Fmt(2, 48000, 16) + Chunk("data", kSamples)), true, 0x1103, 48000, kSamples},
        {"6 channels 24 bits", Riff(Fmt(6, 48000, 24) + Chunk("data", kSamples)), false, 0x1101, 22050, ""},
        {"refused fmt ends an earlier one", Riff(Fmt(1, 8000, 8) + Fmt(2, 44100, 24) + Chunk("data", kSamples)), false,
         0x1100, 8000, ""},
        {"taken fmt after a refused one", Riff(Fmt(3, 44100, 16) + Fmt(2, 11025, 8) + Chunk("data", kSamples)), true,
         0x1102, 11025, kSamples},
        {"other tags at 0 and 8", Riff(Fmt(1, 22050, 16) + Chunk("data", kSamples), "XXXX", "YYYY"), true, 0x1101,
         22050, kSamples},
        {"odd chunk before data", Riff(Fmt(1, 22050, 16) + odd + Chunk("data", kSamples)), true, 0x1101, 22050,
         kSamples},
        {"odd data", Riff(Fmt(1, 22050, 8) + Chunk("data", "abc")), true, 0x1100, 22050, "abc"},
        {"last data wins", Riff(Fmt(1, 22050, 16) + Chunk("data", "zz") + Chunk("data", kSamples)), true, 0x1101, 22050,
         kSamples},
        {"data before fmt", Riff(Chunk("data", kSamples) + Fmt(1, 22050, 16)), false, 0x1101, 22050, ""},
        {"no fmt", Riff(Chunk("data", kSamples)), false, 0x1101, 22050, ""},
        {"fmt tag 3", Riff(Fmt(1, 22050, 32, 3) + Chunk("data", kSamples)), false, 0x1101, 22050, ""},
        {"rate 0", Riff(Fmt(1, 0, 16) + Chunk("data", kSamples)), false, 0x1101, 22050, ""},
        {"rate past the int range", Riff(Fmt(1, -22051, 16) + Chunk("data", kSamples)), false, 0x1101, 22050, ""},
        {"damaged fmt ends an earlier one", Riff(Fmt(1, 8000, 8) + Fmt(2, 0, 16) + Chunk("data", kSamples)), false,
         0x1100, 8000, ""},
        {"data past the end", Riff(Fmt(1, 22050, 16) + Chunk("data", kSamples)).substr(0, 40), false, 0x1101, 22050,
         ""},
        {"header only", "RIFF", false, 0x1101, 22050, ""},
        {"empty", "", false, 0x1101, 22050, ""},
    };
    for (const Case& c : cases)
    {
        // ParseRiff reads only bytes in memory and returns found, format, frequency and the data
        // block together.
        const SoundQ::WaveSamples out = SoundDataWav::ParseRiff(c.image.data(), c.image.size());
        EXPECT_EQ(out.found, c.found) << c.what;
        EXPECT_EQ(out.format, c.format) << c.what;
        EXPECT_EQ(out.frequency, c.frequency) << c.what;
        EXPECT_EQ(std::string(out.block.begin(), out.block.end()), c.block) << c.what;
    }
}

TEST(WaveParse, RiffLengthEndsTheChunks)
{
    // The RIFF length covers only the fmt chunk: the data after it is not part of the image.
    const std::string fmt = Fmt(1, 22050, 16);
    // The length 4 + fmt size counts the WAVE tag and the fmt chunk and nothing else, so the data
    // chunk lies outside the declared image.
    std::string image = "RIFF" + U32(static_cast<std::uint32_t>(4 + fmt.size())) + "WAVE" + fmt + Chunk("data", "ab");
    EXPECT_FALSE(SoundDataWav::ParseRiff(image.data(), image.size()).found);
    // A declared length of 4 GiB does not run the parse past the bytes.
    image = "RIFF" + U32(0xffffffffu) + "WAVE" + fmt + Chunk("data", "ab") + "junk";
    // The huge declared length is bounded by the bytes actually given: the data chunk is still
    // found, and the short junk after it does not fail the parse.
    EXPECT_TRUE(SoundDataWav::ParseRiff(image.data(), image.size()).found);
}

TEST_F(SoundDataTest, WaveFillsOneBufferWithTheWholeSound)
{
    TestSupport::WriteFile("click.wav", Riff(Fmt(2, 11025, 8) + Chunk("data", kSamples)));
    // Plain, not streamed; HasData only reports that the file was read.
    SoundDataWav wav("click.wav", false);
    EXPECT_TRUE(wav.HasData());
    EXPECT_FALSE(wav.FillBuffer(99)); // not a buffer
    ASSERT_TRUE(wav.FillBuffer(2));
    // A single FillBuffer uploads the whole data block once, using the fmt's format code and rate.
    ASSERT_EQ(backend.uploads.size(), 1u);
    EXPECT_EQ(backend.uploads[0].buffer, 2u);
    EXPECT_EQ(backend.uploads[0].format, 0x1102);
    EXPECT_EQ(backend.uploads[0].bytes, kSamples);
    EXPECT_EQ(backend.uploads[0].frequency, 11025);
    EXPECT_FALSE(Logged("ERROR"));
    EXPECT_FALSE(Logged("WARNING"));
}

// Samples the audio library cannot take as they are would play as noise: they are refused with the reason.
// The extensible header (as 24-bit and multi-channel files are written) is taken or refused as the plain
// one is.
TEST_F(SoundDataTest, WaveSampleFormatsOutsideEightAndSixteenBitsInOneOrTwoChannelsAreRefused)
{
    struct Case
    {
        int channels;
        int bits;
        int format; // 0: refused
    };
    // Only 1 or 2 channels of 8 or 16 bits map to a format code; every other pair is refused, 0
    // channels included.
    const Case cases[] = {
        {1, 8, 0x1100}, {1, 16, 0x1101}, {2, 8, 0x1102}, {2, 16, 0x1103}, {1, 24, 0}, {2, 24, 0}, {2, 32, 0},
        {1, 4, 0},      {2, 12, 0},      {3, 16, 0},     {6, 16, 0},      {4, 8, 0},  {6, 24, 0}, {0, 16, 0},
    };
    // Each case runs once with the plain header and once with the extensible one; the x suffix
    // keeps the two files apart.
    for (const bool extensible : {false, true})
        for (const Case& c : cases)
        {
            const std::string what =
                std::to_string(c.bits) + " bits a sample in " + std::to_string(c.channels) + " channels";
            SCOPED_TRACE(what + (extensible ? ", extensible header" : ", plain header"));
            const std::string name =
                std::to_string(c.channels) + "x" + std::to_string(c.bits) + (extensible ? "x.wav" : ".wav");
            const std::string fmt =
                extensible ? FmtExtensible(c.channels, 44100, c.bits) : Fmt(c.channels, 44100, c.bits);
            TestSupport::WriteFile(name, Riff(fmt + Chunk("data", kSamples)));
            SoundDataWav wav(name, false);
            // Cleared for each case, so the upload checks see this case alone.
            backend.uploads.clear();
            const bool filled = wav.FillBuffer(1);
            // The refusal line names the file, the bits per sample and the channel count.
            const std::string refusal =
                "SoundQ: Can't extract wave sound data from " + name + ": PCM of " + what + " is not supported";
            if (c.format != 0)
            {
                EXPECT_TRUE(filled);
                ASSERT_EQ(backend.uploads.size(), 1u);
                EXPECT_EQ(backend.uploads[0].format, c.format);
                EXPECT_EQ(backend.uploads[0].bytes, kSamples);
                EXPECT_FALSE(Logged("Can't extract wave sound data from " + name));
            }
            else
            {
                EXPECT_FALSE(filled);
                EXPECT_TRUE(backend.uploads.empty());
                EXPECT_TRUE(Logged(refusal));
            }
        }
    // An extensible header whose sub-format is not PCM (here IEEE float) is not taken, as the plain tag 3.
    TestSupport::WriteFile("float.wav", Riff(FmtExtensible(2, 44100, 32, 3) + Chunk("data", kSamples)));
    SoundDataWav floats("float.wav", false);
    EXPECT_FALSE(floats.FillBuffer(1));
    EXPECT_TRUE(Logged("SoundQ: Can't extract wave sound data from float.wav"));
}

TEST_F(SoundDataTest, WaveStreamChunkIsTheWholeFileAndEndsWithoutLoop)
{
    TestSupport::WriteFile("loop.wav", ToneWave(100, 22050, 440.0, 0.5));
    // Streamed wave: each StreamChunk uploads the samples of the whole file; 100 mono 16-bit
    // frames × 2 bytes = 200 bytes.
    SoundDataWav wav("loop.wav", true);
    // With loop set, reaching the end of the data does not set endOfData_.
    EXPECT_TRUE(wav.StreamChunk(1, true));
    EXPECT_FALSE(wav.endOfData_);
    EXPECT_TRUE(wav.StreamChunk(1, false));
    EXPECT_TRUE(wav.endOfData_);
    EXPECT_EQ(backend.uploads.size(), 2u);
    EXPECT_EQ(backend.uploads[1].bytes.size(), 200u);
    // Rewind clears the end flag again.
    wav.Rewind();
    EXPECT_FALSE(wav.endOfData_);
}

TEST_F(SoundDataTest, DamagedOrMissingFilesGiveNoData)
{
    SoundDataWav missing("missing.wav", false);
    EXPECT_FALSE(missing.HasData());
    EXPECT_FALSE(missing.FillBuffer(1));
    EXPECT_FALSE(Logged("SoundQ:")); // the file system reports the missing file itself

    // An empty file gives no data and is logged at warning level.
    TestSupport::WriteFile("empty.wav", "");
    SoundDataWav empty("empty.wav", false);
    EXPECT_FALSE(empty.HasData());
    EXPECT_TRUE(Logged("WARNING"));
    EXPECT_TRUE(Logged("SoundQ: Can't read wave data from file empty.wav"));

    // With data before fmt the file reads, so HasData is true, yet every FillBuffer fails and logs
    // again.
    TestSupport::WriteFile("nofmt.wav", Riff(Chunk("data", kSamples) + Fmt(1, 22050, 16)));
    SoundDataWav noFormat("nofmt.wav", false);
    EXPECT_TRUE(noFormat.HasData());
    EXPECT_FALSE(noFormat.FillBuffer(1));
    EXPECT_FALSE(noFormat.FillBuffer(1));
    EXPECT_EQ(CountLogged("Can't extract wave sound data from nofmt.wav"), 2);
    EXPECT_TRUE(backend.uploads.empty());

    TestSupport::WriteFile("empty.ogg", "");
    SoundDataOgg emptyOgg("empty.ogg", false);
    EXPECT_FALSE(emptyOgg.HasData());
    EXPECT_TRUE(Logged("SoundQ: Can't read ogg data from file empty.ogg"));

    // 5000 bytes that are not Ogg still read as data, but the decoder fails to open, so neither
    // the plain nor the streamed upload works.
    TestSupport::WriteFile("noise.ogg", std::string(5000, 'x'));
    SoundDataOgg noise("noise.ogg", false);
    EXPECT_TRUE(noise.HasData());
    EXPECT_FALSE(noise.DecoderOpen());
    EXPECT_FALSE(noise.FillBuffer(1));
    EXPECT_FALSE(noise.StreamChunk(1, true));
    EXPECT_TRUE(Logged("SoundQ: ov_open_callbacks failed when opens file noise.ogg"));
}

TEST_F(SoundDataTest, WaveReloadAndCloneReadTheFileAgain)
{
    // Built from the 10-frame file, which is then rewritten with 20 frames before anything is
    // filled.
    TestSupport::WriteFile("a.wav", ToneWave(10, 22050, 440.0, 0.5));
    SoundDataWav wav("a.wav", true);
    TestSupport::WriteFile("a.wav", ToneWave(20, 22050, 440.0, 0.5));
    // Clone keeps the name and the streamed flag and reads the file again.
    std::unique_ptr<SoundQ::SoundDataNull> clone(wav.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->streamed_);
    EXPECT_EQ(clone->GetFileName(), "a.wav");
    ASSERT_TRUE(wav.FillBuffer(1));
    ASSERT_TRUE(clone->FillBuffer(1));
    wav.Reload();
    ASSERT_TRUE(wav.FillBuffer(1));
    ASSERT_EQ(backend.uploads.size(), 3u);
    // The original still uploads the 10 frames (20 bytes) it read at construction; the clone and
    // the reloaded original see the 20-frame file (40 bytes).
    EXPECT_EQ(backend.uploads[0].bytes.size(), 20u);
    EXPECT_EQ(backend.uploads[1].bytes.size(), 40u);
    EXPECT_EQ(backend.uploads[2].bytes.size(), 40u);
}

TEST_F(SoundDataTest, DestroyingAStillSharedObjectIsLogged)
{
    // With refCount_ at 3 the destructor logs the value 2; a freshly made object deletes without a
    // log line.
    auto* data = new SoundQ::SoundDataNull("x.wav", false);
    data->refCount_ = 3;
    delete data;
    EXPECT_TRUE(Logged("SoundQ: Trying destroy SoundDataNull with refCount_ = 2"));
    delete new SoundQ::SoundDataNull("y.wav", false);
    EXPECT_EQ(CountLogged("Trying destroy"), 1);
}

TEST_F(SoundDataTest, OggPlainSoundIsDecodedOnceAndCached)
{
    // 50000 mono 16-bit frames decode to 100000 bytes in one upload, which leaves the decoder at
    // frame 50000.
    const int frames = 50000;
    if (MakeOgg("tone.ogg", frames).empty())
        GTEST_SKIP() << "oggenc is not installed";
    SoundDataOgg ogg("tone.ogg", false);
    ASSERT_TRUE(ogg.DecoderOpen());
    ASSERT_TRUE(ogg.FillBuffer(1));
    ASSERT_EQ(backend.uploads.size(), 1u);
    EXPECT_EQ(backend.uploads[0].format, 0x1101);
    EXPECT_EQ(backend.uploads[0].frequency, 44100);
    EXPECT_EQ(backend.uploads[0].bytes.size(), static_cast<std::size_t>(frames * 2));
    EXPECT_EQ(ogg.PcmPosition(), frames);
    // The cache answers from now on, whatever the position.
    ASSERT_TRUE(ogg.FillBuffer(2));
    EXPECT_EQ(backend.uploads[1].bytes, backend.uploads[0].bytes);
    // The tone is really there: a 0.5 sine peaks near 16384.
    int peak = 0;
    const std::string& pcm = backend.uploads[0].bytes;
    // Each little-endian 16-bit sample is rebuilt from its byte pair and its magnitude kept at the
    // maximum; 0.5 × 32768 = 16384, and the bounds allow for the encoder's error.
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                  static_cast<unsigned char>(pcm[i]) | static_cast<unsigned char>(pcm[i + 1]) << 8))));
    EXPECT_GT(peak, 14000);
    EXPECT_LT(peak, 19000);
}

TEST_F(SoundDataTest, OggStreamsInChunksAndLoopsFromFrameZero)
{
    const int frames = 40000; // 80,000 bytes: two full chunks and a tail of 14,464
    if (MakeOgg("tone.ogg", frames).empty())
        GTEST_SKIP() << "oggenc is not installed";
    SoundDataOgg ogg("tone.ogg", true);
    // A chunk is 32768 bytes, or 16384 frames. The third chunk gets the 14464-byte tail, and with
    // loop set it goes back to frame 0 without setting the end flag.
    ASSERT_TRUE(ogg.StreamChunk(1, true));
    EXPECT_EQ(ogg.PcmPosition(), 16384);
    ASSERT_TRUE(ogg.StreamChunk(1, true));
    ASSERT_TRUE(ogg.StreamChunk(1, true));
    ASSERT_EQ(backend.uploads.size(), 3u);
    EXPECT_EQ(backend.uploads[0].bytes.size(), 32768u);
    EXPECT_EQ(backend.uploads[2].bytes.size(), 80000u - 2 * 32768u);
    EXPECT_EQ(ogg.PcmPosition(), 0);
    EXPECT_FALSE(ogg.endOfData_);
    // After the loop point the first chunk comes again, sample for sample.
    ASSERT_TRUE(ogg.StreamChunk(1, false));
    EXPECT_EQ(backend.uploads[3].bytes, backend.uploads[0].bytes);

    // Without loop the end sets the flag; a request after the end is a full chunk of silence.
    ASSERT_TRUE(ogg.StreamChunk(1, false));
    ASSERT_TRUE(ogg.StreamChunk(1, false));
    EXPECT_TRUE(ogg.endOfData_);
    ASSERT_TRUE(ogg.StreamChunk(1, false));
    EXPECT_EQ(backend.uploads.back().bytes, std::string(32768, '\0'));
}

TEST_F(SoundDataTest, OggClonesStreamIndependently)
{
    if (MakeOgg("tone.ogg", 40000).empty())
        GTEST_SKIP() << "oggenc is not installed";
    SoundDataOgg ogg("tone.ogg", true);
    // The clone opens its own decoder at frame 0, so its first chunk equals the original's while
    // the original stays at frame 16384.
    ASSERT_TRUE(ogg.StreamChunk(1, false));
    std::unique_ptr<SoundQ::SoundDataNull> clone(ogg.Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->StreamChunk(1, false));
    EXPECT_EQ(backend.uploads[1].bytes, backend.uploads[0].bytes);
    EXPECT_EQ(ogg.PcmPosition(), 16384);
    // Reload reopens the decoder at frame 0.
    ogg.Reload();
    EXPECT_TRUE(ogg.DecoderOpen());
    EXPECT_EQ(ogg.PcmPosition(), 0);
}

TEST_F(SoundDataTest, TruncatedOggNeverCrashes)
{
    const std::string whole = MakeOgg("tone.ogg", 40000);
    if (whole.empty())
        GTEST_SKIP() << "oggenc is not installed";
    // Cuts at 10 bytes, at 200 bytes and at half the file; each cut goes through four streamed
    // chunks and one plain fill, and the results are ignored because the test asserts only that
    // nothing crashes.
    for (const std::size_t keep : {std::size_t{10}, std::size_t{200}, whole.size() / 2})
    {
        TestSupport::WriteFile("cut.ogg", whole.substr(0, keep));
        SoundDataOgg cut("cut.ogg", true);
        for (int i = 0; i < 4; ++i)
            (void)cut.StreamChunk(1, false);
        SoundDataOgg plain("cut.ogg", false);
        (void)plain.FillBuffer(1);
    }
    SUCCEED();
}

} // namespace
