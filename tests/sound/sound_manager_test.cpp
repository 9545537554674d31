/*
 * Drives SoundManager end to end on OpenAL Soft's null device and checks the engine log and the
 * manager's public fields as sounds load, play, wait for sources, pause, reload and get released.
 * Each test builds its own manager after SetUp has chosen the null driver, opened a file system
 * and written a 0.1 s and a 2 s tone. The null device plays in real time, so tests sleep past a
 * sound's length and then call Update for the manager to see the stopped source. Many expectations
 * count Update passes, because starts, ends and releases each land in a later pass.
 */
#include "engine/file_system.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_builder.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace WaveBuilder;
using SoundQ::SoundManager;

namespace
{

// Runs on OpenAL Soft's "No Output" device (ALSOFT_DRIVERS=null), which plays in real time.
class SoundManagerTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        // The discovered tests do not get the whole test environment: pick the silent device here.
        setenv("ALSOFT_DRIVERS", "null", 1);
        // CreateFileSystem runs before any LoadSound in every test, and TearDown destroys it
        // before the log fixture's own teardown.
        CreateFileSystem(1);
        // 2205 frames at 22050 Hz is 0.1 s, so it ends well inside the 300 ms sleeps used below.
        TestSupport::WriteFile("short.wav", ToneWave(2205, 22050, 440.0, 0.5)); // 0.1 s
        // 44100 frames at 22050 Hz is 2 s, so it is still playing through every pass of these
        // tests.
        TestSupport::WriteFile("long.wav", ToneWave(44100, 22050, 440.0, 0.5)); // 2 s
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // A real-time wait lets the null device's mixer advance, but the manager only notices a
    // stopped source in a later Update.
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// With a backend that offers no device, every call must be harmless, and the manager's whole life
// may produce only one warning.
TEST_F(SoundManagerTest, NoDeviceWarnsOnceAndStaysSilent)
{
    // A default SoundBackend is installed through SetSoundBackend, and the test expects it to
    // report no device.
    SoundQ::SoundBackend silent;
    SoundQ::SetSoundBackend(&silent);
    {
        // The inner scope destroys the manager before the backend is reset and the log is counted,
        // so anything the destructor logs is counted too.
        SoundManager sound;
        EXPECT_FALSE(sound.HasDevice());
        EXPECT_FALSE(sound.LoadSound("short.wav", 1, 0, 0));
        EXPECT_EQ(sound.Play(1, true, false, 2), -1);
        EXPECT_EQ(sound.Play(1, true, false, 4), -1);
        EXPECT_FALSE(sound.IsPlaying(1));
        sound.Stop(1);
        sound.SetPaused(true);
        sound.SetPaused(false);
        sound.ReloadAll();
        sound.Update(10.0f);
    }
    // Resetting to nullptr before silent goes out of scope keeps the global from pointing at a
    // destroyed object.
    SoundQ::SetSoundBackend(nullptr);
    EXPECT_EQ(CountLogged("SoundQ: no audio device, sound disabled"), 1);
    // Counting every WARNING, not just the one message, shows that no other call added a warning
    // of its own.
    EXPECT_EQ(CountLogged("WARNING"), 1);
    EXPECT_FALSE(Logged("ERROR"));
}

// The pool size is only bounded here, but the logged count must match SourceCount exactly.
TEST_F(SoundManagerTest, OpensTheDeviceAndMakesTheSourcePool)
{
    SoundManager sound;
    ASSERT_TRUE(sound.HasDevice());
    EXPECT_GT(sound.SourceCount(), 0);
    EXPECT_LE(sound.SourceCount(), 255);
    EXPECT_TRUE(Logged("SoundQ: Initializing sound..."));
    EXPECT_TRUE(Logged("SoundQ: Using device....: "));
    EXPECT_TRUE(Logged("SoundQ: Created " + std::to_string(sound.SourceCount()) + " sources..."));
}

// Every case must fail. A case with a message must log it, and a case with a null message must
// leave the ERROR count as it was before the call.
TEST_F(SoundManagerTest, LoadSoundRefusals)
{
    struct Case
    {
        const char* file;
        std::int32_t id;
        std::int32_t group;
        std::int32_t type;
        const char* message; // null: refused without a message of the manager
    };
    SoundManager sound;
    // Id 3 is loaded first so the duplicate-id case has something to collide with.
    ASSERT_TRUE(sound.LoadSound("short.wav", 3, 0, 0));
    // Ids of 8192 and -1 are refused, and so are groups 32 and -1, while the closing load shows
    // group 31 is accepted. A wrong extension, an extension with no name, an upper-case name and a
    // missing file are all refused without a manager message.
    const Case cases[] = {
        {"short.wav", 8192, 0, 0, "Trying LoadSound short.wav with invalid id"},
        {"short.wav", -1, 0, 0, "Trying LoadSound short.wav with invalid id"},
        {"short.wav", 4, 0, 2, "Trying LoadSound short.wav with invalid type"},
        {"short.wav", 3, 0, 0, "Trying LoadSound short.wav with id already used by another sound"},
        {"short.wav", 4, 32, 0, "Trying LoadSound short.wav with invalid group number"},
        {"short.wav", 4, -1, 0, "Trying LoadSound short.wav with invalid group number"},
        {"click.mp3", 4, 0, 0, nullptr},
        {".ogg", 4, 0, 0, nullptr},
        {"SHORT.WAV", 4, 0, 0, nullptr},
        {"missing.wav", 4, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const int errors = CountLogged("ERROR");
        EXPECT_FALSE(sound.LoadSound(c.file, c.id, c.group, c.type)) << c.file << " " << c.id;
        if (c.message != nullptr)
            EXPECT_TRUE(Logged(c.message)) << c.message;
        else
            EXPECT_EQ(CountLogged("ERROR"), errors) << c.file;
    }
    // None of them kept id 4.
    EXPECT_TRUE(sound.LoadSound("short.wav", 4, 31, 0));
}

// Plain sounds (type 0) loaded from the same file share one data object counted by refCount_, but
// each stream (type 1) gets its own, even from the same file.
TEST_F(SoundManagerTest, PlainSoundsShareDataStreamsDoNot)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 0, 0));
    ASSERT_TRUE(sound.LoadSound("short.wav", 2, 1, 0));
    ASSERT_TRUE(sound.LoadSound("short.wav", 3, 0, 1));
    ASSERT_TRUE(sound.LoadSound("short.wav", 4, 0, 1));
    EXPECT_EQ(sound.GetSound(1)->data_, sound.GetSound(2)->data_);
    EXPECT_EQ(sound.GetSound(1)->data_->refCount_, 2);
    EXPECT_NE(sound.GetSound(3)->data_, sound.GetSound(4)->data_);
    EXPECT_NE(sound.GetSound(3)->data_, sound.GetSound(1)->data_);
    // A plain sound holds its file in one buffer, while a stream holds 32.
    EXPECT_EQ(sound.GetSound(1)->buffers_.size(), 1);
    EXPECT_EQ(sound.GetSound(3)->buffers_.size(), 32);
}

// Refused ids, BlockPlay nesting, and the rule that a sound already waiting or playing cannot be
// started or copied again.
TEST_F(SoundManagerTest, PlayRefusalsAndBlocking)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("long.wav", 1, 0, 0));
    EXPECT_EQ(sound.Play(2, false, false, 2), -1); // nothing loaded there
    EXPECT_EQ(sound.Play(8192, false, false, 2), -1);
    // BlockPlay counts: after two blocks and one unblock Play is still refused, and only the
    // second unblock lets it through.
    sound.BlockPlay(true);
    sound.BlockPlay(true);
    sound.BlockPlay(false);
    EXPECT_EQ(sound.Play(1, false, false, 2), -1);
    sound.BlockPlay(false);
    // On success Play returns the sound's own id.
    EXPECT_EQ(sound.Play(1, false, false, 2), 1);
    // Waiting to start, then playing: no second start and no copy of it.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The first pass checks the waiting state before any Update and the second checks the
        // started state; modes 2, 3 and 4 are refused in both.
        EXPECT_TRUE(sound.IsPlaying(1));
        EXPECT_EQ(sound.Play(1, false, false, 2), -1);
        EXPECT_EQ(sound.Play(1, false, false, 3), -1);
        EXPECT_EQ(sound.Play(1, false, false, 4), -1);
        sound.Update(10.0f);
    }
    EXPECT_TRUE(sound.GetSound(1)->playing_);
}

// Mode 4 plays a copy under a new id taken from the top of the range, and the parent stays idle.
TEST_F(SoundManagerTest, ModeFourMakesOneCopyPerPass)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 5, 0));
    // The first copy gets id 8191.
    const std::int32_t copy = sound.Play(1, false, false, 4);
    EXPECT_EQ(copy, 8191);
    // A second mode 4 request in the same pass is refused, but mode 3 still copies and takes 8190.
    EXPECT_EQ(sound.Play(1, false, false, 4), -1);
    EXPECT_EQ(sound.Play(1, false, false, 3), 8190); // mode 3 has no such limit
    // After the pass, mode 4 may copy again and gets the next id down, 8189.
    sound.Update(10.0f);
    EXPECT_EQ(sound.Play(1, false, false, 4), 8189);
    ASSERT_NE(sound.GetSound(copy), nullptr);
    // The copy keeps the parent's group and shares its data object.
    EXPECT_EQ(sound.GetSound(copy)->group_, 5);
    EXPECT_EQ(sound.GetSound(copy)->data_, sound.GetSound(1)->data_);
    EXPECT_TRUE(sound.GetSound(copy)->playing_);
    EXPECT_FALSE(sound.IsPlaying(1)); // the parent itself does not play
}

// A sound counts as ended only after Update observes that its source has stopped.
TEST_F(SoundManagerTest, PlainSoundEndsInThePassAfterItsSourceStops)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 0, 0));
    ASSERT_TRUE(sound.LoadSound("short.wav", 2, 0, 0));
    ASSERT_EQ(sound.Play(1, false, false, 2), 1);
    // Sound 2 is looped, so it outlives its 0.1 s file.
    ASSERT_EQ(sound.Play(2, false, true, 2), 2);
    // The first Update starts both sounds. The 300 ms sleep then lets the 0.1 s sound finish on
    // the device, so the next Update marks it stopped.
    sound.Update(10.0f);
    EXPECT_TRUE(sound.GetSound(1)->playing_);
    Sleep(300);
    sound.Update(10.0f);
    EXPECT_FALSE(sound.IsPlaying(1));
    EXPECT_TRUE(sound.GetSound(1)->stopped_);
    EXPECT_TRUE(sound.IsPlaying(2)); // looped
    sound.Stop(2);
    EXPECT_FALSE(sound.IsPlaying(2));
    // Stopping an empty slot or an out-of-range id is ignored and logs no error.
    sound.Stop(77);   // nothing there
    sound.Stop(9000); // out of range
    EXPECT_FALSE(Logged("ERROR"));
}

// Pending sounds with no free source: one that may not wait is dropped, and one that may wait
// starts once a source frees.
TEST_F(SoundManagerTest, WaitingStartsWhenASourceFrees)
{
    SoundManager sound;
    const int pool = sound.SourceCount();
    // Each source in the pool gets a looped 2 s sound, so none is free afterwards.
    for (int i = 0; i < pool; ++i)
    {
        ASSERT_TRUE(sound.LoadSound("long.wav", i, 0, 0));
        ASSERT_EQ(sound.Play(i, false, true, 2), i);
    }
    ASSERT_TRUE(sound.LoadSound("short.wav", 1000, 0, 0));
    ASSERT_TRUE(sound.LoadSound("short.wav", 1001, 0, 0));
    sound.Update(10.0f);
    // With no source free, Play still accepts both sounds and returns their ids. At the next
    // Update, 1000 (wait flag false) is dropped, while 1001 (wait flag true) stays pending and not
    // playing.
    EXPECT_EQ(sound.Play(1000, false, false, 2), 1000);
    EXPECT_EQ(sound.Play(1001, true, false, 2), 1001);
    sound.Update(10.0f);
    EXPECT_FALSE(sound.IsPlaying(1000)); // dropped
    EXPECT_TRUE(sound.IsPlaying(1001));  // still waiting
    EXPECT_FALSE(sound.GetSound(1001)->playing_);
    // Stopping sound 0 frees its source, and the waiting sound takes it in the next pass.
    sound.Stop(0);
    sound.Update(10.0f);
    EXPECT_TRUE(sound.GetSound(1001)->playing_);
}

// While paused, Update does not advance GetTime: two 10 ms updates with a pause between read 10,
// and one more after resuming reads 20.
TEST_F(SoundManagerTest, PauseFreezesTheClockAndTheSources)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 0, 0));
    ASSERT_EQ(sound.Play(1, false, true, 2), 1);
    sound.Update(10.0f);
    // Pausing twice in a row is accepted and changes nothing more.
    sound.SetPaused(true);
    sound.SetPaused(true);
    sound.Update(10.0f);
    EXPECT_FLOAT_EQ(sound.GetTime(), 10.0f);
    EXPECT_TRUE(sound.IsPlaying(1));
    sound.SetPaused(false);
    sound.Update(10.0f);
    EXPECT_FLOAT_EQ(sound.GetTime(), 20.0f);
    EXPECT_TRUE(sound.IsPlaying(1));
}

// A short wave streamed as type 1 fits in one queued buffer, so it starts in the first Update.
// After the sleep, the test gives it two passes before expecting it to have ended.
TEST_F(SoundManagerTest, StreamedWaveQueuesTheFileOnceAndStartsAtOnce)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 0, 1));
    ASSERT_EQ(sound.Play(1, false, false, 2), 1);
    sound.Update(10.0f);
    EXPECT_TRUE(sound.GetSound(1)->streamStarted_);
    EXPECT_EQ(sound.GetSound(1)->queuedBuffers_, 1);
    Sleep(300);
    sound.Update(10.0f);
    sound.Update(10.0f);
    EXPECT_FALSE(sound.IsPlaying(1));
}

// Each pass queues 4 buffers, so filling all 32 takes 8 passes: streamStarted_ stays false through
// pass 8 and turns true in the ninth.
TEST_F(SoundManagerTest, LongStreamStartsInItsNinthPass)
{
    // 40 chunks of 16,384 mono frames: more than the 32 buffers hold.
    TestSupport::WriteFile("music.wav", ToneWave(40 * 16384, 44100, 220.0, 0.3));
    // The Ogg file is made with the external oggenc tool, and the test is skipped when that fails.
    if (std::system("oggenc -Q -o music.ogg music.wav 2>/dev/null") != 0)
        GTEST_SKIP() << "oggenc is not installed";
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("music.ogg", 1, 0, 1));
    ASSERT_EQ(sound.Play(1, false, true, 2), 1);
    // queuedBuffers_ grows by 4 per pass: 4, 8, ... 32.
    for (int pass = 1; pass <= 8; ++pass)
    {
        sound.Update(10.0f);
        EXPECT_FALSE(sound.GetSound(1)->streamStarted_) << pass;
        EXPECT_EQ(sound.GetSound(1)->queuedBuffers_, 4 * pass);
    }
    sound.Update(10.0f);
    EXPECT_TRUE(sound.GetSound(1)->streamStarted_);
    EXPECT_TRUE(sound.IsPlaying(1));
}

// A mode 4 copy and a mode 3 copy are made, and the manager is destroyed while the 2 s files are
// still playing. Its teardown must free their buffers and data without either logged complaint.
TEST_F(SoundManagerTest, PlayedCopiesGiveTheirBuffersBack)
{
    {
        SoundManager sound;
        ASSERT_TRUE(sound.LoadSound("long.wav", 1, 0, 0));
        ASSERT_TRUE(sound.LoadSound("long.wav", 2, 0, 1));
        ASSERT_NE(sound.Play(1, false, false, 4), -1);
        ASSERT_NE(sound.Play(2, false, false, 3), -1);
        sound.Update(10.0f);
        sound.Update(10.0f);
    }
    // Logged reads the whole log, so checking after the scope closes covers messages from the
    // destructor.
    EXPECT_FALSE(Logged("Can't delete the buffers"));
    EXPECT_FALSE(Logged("Trying destroy SoundDataNull"));
}

} // namespace

namespace
{

// An auto-release program attached to a parent ends the parent's mode 4 copy after it plays, frees
// the copy's id, and keeps the parent, which never played.
TEST_F(SoundManagerTest, OneShotCopyIsReleasedAfterItsPlay)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("short.wav", 1, 0, 0));
    constexpr std::int32_t release = 206;
    constexpr std::int32_t half = 202;
    // Programs are created by kind name under chosen ids and then attached. Attaching an unknown
    // program id adds nothing, and attaching to an empty sound slot does not fail, so sound 1 ends
    // up with exactly two programs.
    ASSERT_TRUE(sound.CreateProgram(release, "SoundProgramAutoRelease"));
    ASSERT_TRUE(sound.CreateProgram(half, "SoundProgramGainConst"));
    sound.AttachProgram(release, 1, SoundManager::kAttachSound);
    sound.AttachProgram(half, 1, SoundManager::kAttachSound);
    sound.AttachProgram(4000, 1, SoundManager::kAttachSound);    // no such program
    sound.AttachProgram(release, 2, SoundManager::kAttachSound); // no such sound: recorded only
    ASSERT_EQ(sound.GetSound(1)->programs_.size(), 2u);

    // The copy runs the programs attached to its parent, which is why it is the copy that gets
    // released.
    const std::int32_t copy = sound.Play(1, false, false, 4);
    ASSERT_EQ(copy, 8191);
    sound.Update(10.0f);
    ASSERT_TRUE(sound.GetSound(copy)->playing_);
    EXPECT_FLOAT_EQ(sound.GetSound(copy)->gain_, 1.0f); // the half-volume program has its default 1
    // After the sleep the copy takes three passes to vanish: one marks it stopped, one lets the
    // program request the release, and one more removes it.
    Sleep(300);
    sound.Update(10.0f); // the source has stopped: the sound ends
    EXPECT_TRUE(sound.GetSound(copy)->stopped_);
    sound.Update(10.0f); // the program asks for the release
    ASSERT_NE(sound.GetSound(copy), nullptr);
    EXPECT_TRUE(sound.GetSound(copy)->releaseRequested_);
    sound.Update(10.0f); // updated once more, then gone
    EXPECT_EQ(sound.GetSound(copy), nullptr);
    EXPECT_NE(sound.GetSound(1), nullptr); // the parent never played: kept
    // The freed id can be loaded again straight away.
    EXPECT_TRUE(sound.LoadSound("long.wav", copy, 0, 0));
    EXPECT_FALSE(Logged("Can't delete the buffers"));
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace

namespace
{

// SetPaused reaches the device: the backend's own source state goes from Playing to Paused and
// back.
TEST_F(SoundManagerTest, PauseHoldsTheSourceAndResumeRestartsIt)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("long.wav", 1, 0, 0));
    ASSERT_EQ(sound.Play(1, false, false, 2), 1);
    sound.Update(10.0f);
    const std::uint32_t source = sound.GetSound(1)->source_;
    SoundQ::SoundBackend& al = SoundQ::GetSoundBackend();
    ASSERT_EQ(al.GetSourceState(source), SoundQ::SourceState::Playing);
    // The state is read right after the call, with no Update in between.
    sound.SetPaused(true);
    EXPECT_EQ(al.GetSourceState(source), SoundQ::SourceState::Paused);
    sound.SetPaused(false);
    EXPECT_EQ(al.GetSourceState(source), SoundQ::SourceState::Playing);
}

// Only a sound that was playing is re-requested after ReloadAll, and an idle sound stays idle.
TEST_F(SoundManagerTest, ReloadAllReadsFilesAgainAndRestartsPlayingSounds)
{
    SoundManager sound;
    ASSERT_TRUE(sound.LoadSound("long.wav", 1, 0, 0));
    ASSERT_TRUE(sound.LoadSound("short.wav", 2, 0, 0));
    ASSERT_EQ(sound.Play(1, false, true, 2), 1);
    sound.Update(10.0f);
    // ReloadAll is called while sound 1 plays looped, so its loop flag must survive the restart.
    sound.ReloadAll();
    // The playing sound was stopped and asked to start again, with its loop and the wait flag.
    EXPECT_TRUE(sound.GetSound(1)->startRequested_);
    EXPECT_TRUE(sound.GetSound(1)->waitForSource_);
    EXPECT_TRUE(sound.GetSound(1)->loop_);
    EXPECT_FALSE(sound.IsPlaying(2));
    // One Update is enough to bring the reloaded sound back to playing.
    sound.Update(10.0f);
    EXPECT_TRUE(sound.GetSound(1)->playing_);
    EXPECT_FALSE(Logged("ERROR"));
}

} // namespace
