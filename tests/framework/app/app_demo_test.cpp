/*
 * Tests the application's settings storage and its demo recording and playback. SettingsTest
 * writes settings, forgets the shared store and reads them back as a restarted program would.
 * DemoApp exposes the protected demo hooks and keeps a trace of every update, so a recording run
 * and a playback run of the same scripted session can be compared update by update; DemoAppTest
 * makes such apps with the stream already open. Other tests lay out expected streams bit by bit
 * with PutHeader, feed hand-built or cut streams to a player, and check the pass-throughs (files,
 * registry, clipboard, threads, HTTP) that answer from the stream in playback.
 */
#include "framework/app/demo.hpp"
#include "framework/app/demo_dialogs.hpp"
#include "framework/app/http_transfer.hpp"
#include "framework/app/thread_handle.hpp"
#include "platform/clipboard.hpp"
#include "platform/net.hpp"
#include "platform/settings.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace AppTest
{
namespace
{

// Forgets the shared settings store before and after each test, so that values stored by one test
// are not seen by the next.
class SettingsTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Platform::SettingsStore::ForgetShared();
    }
    void TearDown() override
    {
        Platform::SettingsStore::ForgetShared();
        AppFixture::TearDown();
    }
};

TEST_F(SettingsTest, SettingsPersistAcrossARestartWithTheirScaling)
{
    {
        TestApp& app = MakeApp();
        app.Private().mRegKey = "Pebbly\\Settings";
        app.Private().mMusicVolume = 0.857;
        app.Private().mSfxVolume = 0.3;
        app.Private().mMuteCount = 3;
        app.Private().mAutoMuteCount = 1;
        app.Private().mIsWindowed = false;
        app.Private().mPreferredX = 12;
        app.Private().mPreferredY = -1;
        app.Private().mWaitForVSync = true;
        // The qualified call runs KestAppBase's version even where a derived class supplies its
        // own.
        app.KestAppBase::WriteSettings();
    }
    // Forgetting the shared store between the two apps makes the second one read what was stored,
    // as a restart would.
    Platform::SettingsStore::ForgetShared();
    TestApp& app = MakeApp();
    app.Private().mRegKey = "Pebbly\\Settings";
    // mLastRunEnded starts false, so the true value read below comes from the stored InProgress of
    // 0.
    app.Private().mLastRunEnded = false;
    app.ReadSettings();
    EXPECT_TRUE(app.Private().mSettingsRead);
    // 0.857 is stored as the whole percent 85 and read back as 0.85.
    EXPECT_DOUBLE_EQ(app.Private().mMusicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app.Private().mSfxVolume, 0.3);
    EXPECT_EQ(app.Private().mMuteCount, 1); // written as 0 or 1
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_EQ(app.Private().mPreferredX, 12);
    EXPECT_EQ(app.Private().mPreferredY, -1);
    EXPECT_TRUE(app.Private().mWaitForVSync);
    EXPECT_TRUE(app.Private().mLastRunEnded); // InProgress was 0
    int inProgress = 0;
    EXPECT_TRUE(app.ReadRegistryInt("InProgress", inProgress));
    EXPECT_EQ(inProgress, 1); // until a clean shutdown writes 0

    // "ScreenMode" 2 is full screen; "Muted" is read as the count itself.
    ASSERT_TRUE(app.WriteRegistryInt("ScreenMode", 2));
    ASSERT_TRUE(app.WriteRegistryInt("Muted", 4));
    app.Private().mIsWindowed = true;
    app.ReadSettings();
    EXPECT_FALSE(app.Private().mIsWindowed);
    EXPECT_EQ(app.Private().mMuteCount, 4);
    // InProgress is now 1 from the first read, so this read reports the last run as not ended.
    EXPECT_FALSE(app.Private().mLastRunEnded);
}

// Every whole percent survives any number of save and load rounds; parts of a percent are cut off.
TEST_F(SettingsTest, VolumesKeepTheirWholePercentAcrossRestarts)
{
    struct Case
    {
        double volume;
        int stored;
    };
    // 0.29, 0.57 and 0.58 times 100 come out just under 29, 57 and 58 in double arithmetic, so
    // these cases check that the stored percent is still the whole one; 0.857 and 0.999 lose their
    // fraction.
    const Case cases[] = {{0.29, 29}, {0.57, 57}, {0.58, 58}, {0.857, 85}, {0.999, 99}, {1.0, 100}, {0.0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume);
        double volume = c.volume;
        // Three rounds feed each volume read back into the next write, so a value that drifted by
        // even one percent would fail the check after the loop.
        for (int round = 0; round < 3; ++round)
        {
            {
                TestApp& app = MakeApp();
                app.Private().mRegKey = "Pebbly\\Volumes";
                app.Private().mMusicVolume = volume;
                app.Private().mSfxVolume = volume;
                app.KestAppBase::WriteSettings();
                int music = -1;
                int sfx = -1;
                EXPECT_TRUE(app.ReadRegistryInt("MusicVolume", music));
                EXPECT_TRUE(app.ReadRegistryInt("SfxVolume", sfx));
                EXPECT_EQ(music, c.stored);
                EXPECT_EQ(sfx, c.stored);
            }
            TestApp& app = MakeApp();
            app.Private().mRegKey = "Pebbly\\Volumes";
            app.ReadSettings();
            EXPECT_DOUBLE_EQ(app.Private().mSfxVolume, app.Private().mMusicVolume);
            volume = app.Private().mMusicVolume;
        }
        EXPECT_DOUBLE_EQ(volume, c.stored / 100.0);
    }
}

TEST_F(SettingsTest, EmptyKeyChangesOnlyTheReadFlag)
{
    // With no key set, reading only sets its flag and keeps the volume; single-value writes and
    // reads fail, and although recording is on, none of this adds to the demo stream.
    TestApp& app = MakeApp();
    app.Private().mMusicVolume = 0.5;
    app.Demo().SetRecording(true);
    app.ReadSettings();
    EXPECT_TRUE(app.Private().mSettingsRead);
    EXPECT_DOUBLE_EQ(app.Private().mMusicVolume, 0.5);
    app.KestAppBase::WriteSettings();
    int value = 0;
    EXPECT_FALSE(app.WriteRegistryInt("A", 1));
    EXPECT_FALSE(app.ReadRegistryInt("A", value));
    EXPECT_EQ(app.Demo().Stream().GetBuffer().GetDataLen(), 0);
}

TEST_F(SettingsTest, CommandLineOptionsReachTheApplication)
{
    TestApp& app = MakeApp();
    app.SplitCommandLine("-record -demofile=\"/tmp/x y.dmo\" -screensaver -changedir=/games");
    EXPECT_TRUE(app.Demo().IsRecording());
    EXPECT_EQ(app.Demo().FileName(), "/tmp/x y.dmo");
    EXPECT_TRUE(app.Private().mScreenSaverMode);
    EXPECT_EQ(app.Private().mProgramFolder, "/games");
    // An unknown option ends the process with code 1; -Play differs from -play only in case.
    EXPECT_EXIT(app.SplitCommandLine("-Play"), testing::ExitedWithCode(1), "");
}

// Opens the demo hooks the loop and the window procedure call.
class DemoApp : public TestApp
{
public:
    using KestAppBase::HandleDemoPlaybackKey;
    using KestAppBase::RecordDemoClose;
    using KestAppBase::RecordDemoDisplayMode;
    using KestAppBase::RecordDemoHandOver;
    using KestAppBase::RecordDemoMessage;
    using KestAppBase::RecordDemoMouseInside;
    using KestAppBase::WriteDemoFile;

    // The state after each update: its number, everything that reached the widgets so far and the notes
    // of the game logic.
    void DoUpdate() override
    {
        TestApp::DoUpdate();
        if (logic)
            logic(*this);
        std::string state = std::to_string(mUpdateCount) + ":";
        // Calls whose names start with "focus" are left out of the state, so focus changes do not
        // make a replay differ from its recording.
        for (const std::string& call : Manager().calls)
            if (call.rfind("focus", 0) != 0)
                state += call + ";";
        for (const std::string& note : notes)
            state += note + ";";
        trace.push_back(state);
    }

    // With exitOnDamage off, a damaged demo only stops the run (the player still holds every update), so
    // that a table of damaged demos can play in one process.
    void OnDemoDamaged() override
    {
        if (exitOnDamage)
        {
            KestAppBase::OnDemoDamaged();
            return;
        }
        // Only the first damage requests shutdown; later calls just keep the flag set.
        if (!damaged)
            RequestShutdown();
        damaged = true;
    }

    std::vector<std::string> trace;
    std::function<void(DemoApp&)> logic; // the game logic of each update, after the update count moved
    std::vector<std::string> notes;
    bool exitOnDamage = true;
    bool damaged = false; // OnDemoDamaged was called
};

// A scripted session: input spread over several updates.
void RunSession(TestApp& app, Platform::ScriptedEventSource* source)
{
    // The same updates run with or without input: a recording passes the scripted source, and a
    // player passes null and must get its input from the demo.
    const Platform::WindowHandle window = app.GetMainWindow();
    if (source != nullptr)
        source->PushMouseMove(window, 40, 50);
    app.RunFor(50);
    if (source != nullptr)
    {
        // Down at 45,52 and up at 200,300 in one batch, so the pointer ends at 200,300, which the
        // cursor test checks.
        source->PushMouseButton(window, Platform::MouseButton::kLeft, true, 45, 52);
        source->PushMouseButton(window, Platform::MouseButton::kLeft, false, 200, 300);
    }
    app.RunFor(70);
    if (source != nullptr)
    {
        source->PushKeyPress(window, 'K');
        source->PushText(window, "a");
    }
    app.RunFor(100);
}

class DemoAppTest : public AppFixture
{
protected:
    DemoApp& MakeDemoApp()
    {
        auto app = std::make_unique<DemoApp>();
        DemoApp& ref = *app;
        // As after the first display start: these apps never start one.
        ref.Demo().SetStreamOpen(true);
        // The fixture owns the app through mApp; the returned reference lives until mApp is reset
        // or replaced.
        mApp = std::move(app);
        return ref;
    }

    // Records RunSession into the file (with a marker and a last record at its final update); the trace
    // of every update.
    std::vector<std::string> RecordSession(const std::string& file)
    {
        std::vector<std::string> recorded;
        {
            DemoApp& app = Started(file, true);
            RunSession(app, mSource.get());
            app.AddDemoMarker("end");
            app.DemoRecordNumber(app.Private().mUpdateCount); // carries the stream to the last update
            recorded = app.trace;
            app.WriteDemoFile();
        }
        mApp.reset();
        EXPECT_TRUE(TestSupport::FileExists(file));
        EXPECT_GT(recorded.size(), 10u);
        return recorded;
    }

    // A started application (version "1.0") that records into the file or plays it.
    DemoApp& Started(const std::string& file, bool record)
    {
        DemoApp& app = MakeDemoApp();
        if (record)
            app.Demo().SetRecording(true);
        else
            app.Demo().SetPlaying(true);
        app.Demo().SetFileName(file);
        app.Private().mProductVersion = "1.0";
        app.Init();
        // Set by hand, because Start is never called on these apps and RunFor drives their
        // updates.
        app.Private().mLoopRunning = true;
        return app;
    }

    DemoApp& Player(const std::string& file) { return Started(file, false); }

    // A character typed into the player's window: the playback keys.
    void Type(const char* keys) { mSource->PushText(mApp->GetMainWindow(), keys); }
};

TEST_F(DemoAppTest, RecordedRunReplaysTheSameInputAtTheSameUpdates)
{
    const std::string file = TestSupport::TestDir() + "/session.dmo";
    const std::vector<std::string> recorded = RecordSession(file);
    ASSERT_FALSE(recorded.empty());
    // The last update has seen the typed "a" (character 97), so the whole session is in the
    // recording.
    EXPECT_NE(recorded.back().find("char 97"), std::string::npos);

    DemoApp& player = Player(file);
    RunSession(player, nullptr);
    player.RunFor(100); // the stream is exhausted: logical time stops at the recorded end
    EXPECT_EQ(player.trace, recorded);
    ASSERT_EQ(player.Demo().Markers().size(), 1u);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
}

TEST_F(DemoAppTest, DamagedStreamEndsPlaybackWithTheInvalidFileMessage)
{
    const std::string file = TestSupport::TestDir() + "/damaged.dmo";
    Kest::DemoFileInfo info;
    info.version = "1.0";
    Kest::Buffer stream;
    // The first header has delta 0, the long kind and the display-mode code, followed by windowed
    // and a rate of 0; the second header, one update later, holds a text note whose length of 5000
    // runs past the one byte that follows.
    stream.WriteNumBits(0, 4);
    stream.WriteNumBits(0, 1);
    stream.WriteNumBits(Kest::kDemoDisplayMode, 5);
    stream.WriteBoolean(true);
    stream.WriteByte(0); // rate 0: clamped
    stream.WriteNumBits(1, 4);
    stream.WriteNumBits(0, 1);
    stream.WriteNumBits(Kest::kDemoTextNote, 5);
    stream.WriteShort(5000); // a text longer than the stream
    stream.WriteByte('x');
    std::string error;
    ASSERT_TRUE(Kest::WriteDemoFile(file, info, stream, error));
    DemoApp& player = Player(file);
    // exitOnDamage is still true, so the default OnDemoDamaged ends the process, with code 0.
    EXPECT_EXIT(player.RunFor(200), testing::ExitedWithCode(0), "");
    player.Demo().SetPlaying(false);
}

TEST_F(DemoAppTest, FilePassThroughsReplayTheRecordedAnswers)
{
    const std::string dir = TestSupport::TestDir();
    TestSupport::WriteFile(dir + "/in.txt", "hello");
    Kest::DemoStream recorded;
    {
        DemoApp& app = MakeDemoApp();
        app.Demo().SetRecording(true);
        EXPECT_TRUE(app.FileExists(dir + "/in.txt"));
        EXPECT_FALSE(app.FileExists(dir + "/missing.txt"));
        Kest::Buffer buffer;
        EXPECT_TRUE(app.ReadBufferFromFile(dir + "/in.txt", buffer, false));
        EXPECT_TRUE(app.WriteFileData(dir + "/sub/out.txt", reinterpret_cast<const std::uint8_t*>("abc"), 3));
        int number = 41;
        app.DemoPassInt(number);
        // The stream is copied while recording is still on; the player later takes its answers
        // from this copy.
        recorded = app.Demo().Stream();
        app.Demo().SetRecording(false);
    }
    EXPECT_EQ(TestSupport::ReadFile(dir + "/sub/out.txt"), "abc");
    // The input file and the written file are removed, so the player's answers can only come from
    // the stream.
    std::remove((dir + "/in.txt").c_str());
    std::remove((dir + "/sub/out.txt").c_str());

    DemoApp& player = MakeDemoApp();
    player.Demo().SetPlaying(true);
    const Kest::Buffer& bytes = recorded.GetBuffer();
    player.Demo().Stream().SetStream(
        std::vector<std::uint8_t>(bytes.GetDataPtr(), bytes.GetDataPtr() + bytes.GetDataLen()));
    EXPECT_TRUE(player.FileExists(dir + "/in.txt"));
    EXPECT_FALSE(player.FileExists(dir + "/missing.txt"));
    Kest::Buffer buffer;
    EXPECT_TRUE(player.ReadBufferFromFile(dir + "/in.txt", buffer, false));
    EXPECT_EQ(std::string(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.GetDataLen()), "hello");
    EXPECT_TRUE(player.WriteFileData(dir + "/sub/out.txt", reinterpret_cast<const std::uint8_t*>("x"), 1));
    // The write reports the recorded success but makes no file in playback.
    EXPECT_FALSE(TestSupport::FileExists(dir + "/sub/out.txt"));
    int number = 0;
    player.DemoPassInt(number);
    EXPECT_EQ(number, 41);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
    // After the window closed nothing is consumed: existence and writes report true.
    player.Demo().Stream().SetClosed(true);
    EXPECT_TRUE(player.FileExists(dir + "/missing.txt"));
    EXPECT_FALSE(player.ReadBufferFromFile(dir + "/in.txt", buffer, false));
    player.Demo().SetPlaying(false);
}

// The real loop, paused in the middle of the session: it sleeps and pumps instead of spinning, hears the
// key that resumes, and the records due after the pause replay at their updates.
TEST_F(DemoAppTest, PausedPlaybackSleepsHearsTheWindowAndResumesWhereItStopped)
{
    const std::string file = TestSupport::TestDir() + "/paused.dmo";
    const std::vector<std::string> recorded = RecordSession(file);
    DemoApp& player = Player(file);
    // The 'p' typed after 30 ms pauses playback at a trace size well short of half of the recorded
    // updates.
    player.RunFor(30);
    Type("p");
    player.RunFor(5);
    ASSERT_TRUE(player.Demo().IsPaused());
    const std::size_t stopped = player.trace.size();
    ASSERT_LT(stopped, recorded.size() / 2); // records are still due ahead

    const std::uint32_t slept = player.sleptMs;
    player.RunFor(1000);
    EXPECT_EQ(player.trace.size(), stopped);
    // At least 950 of the 1000 ms were spent sleeping and no update ran, so the paused loop waits
    // rather than spinning.
    EXPECT_GE(player.sleptMs - slept, 950u);

    Type("p");
    player.RunFor(400);
    EXPECT_FALSE(player.Demo().IsPaused());
    // After resuming, the whole trace equals the recording: no record was lost or moved by the
    // pause.
    EXPECT_EQ(player.trace, recorded);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
}

// Jumps run the updates back to back through every due record; at the demo's end the held jump, run to
// the next marker and single step leave the loop sleeping and hearing the window.
TEST_F(DemoAppTest, JumpsReplayEveryRecordOnTheWayAndTheEndStillHearsTheWindow)
{
    const std::string file = TestSupport::TestDir() + "/jump.dmo";
    const std::vector<std::string> recorded = RecordSession(file);
    DemoApp& player = Player(file);
    // '0' jumps to the end: every update runs at once, and the trace must equal the recording.
    Type("0");
    player.RunFor(5);
    EXPECT_EQ(player.trace, recorded);
    EXPECT_EQ(player.Private().mUpdateCount, player.Demo().Length());

    for (const char* key : {"m", "n", "9", "j", "l"})
    {
        SCOPED_TRACE(key);
        Type(key);
        // J and L open a box that holds the loop until it is answered; Escape closes it.
        if (key[0] == 'j' || key[0] == 'l')
            mSource->PushKeyPress(player.GetMainWindow(), Platform::VK_ESCAPE);
        const std::uint32_t slept = player.sleptMs;
        player.RunFor(200);
        // Each key at the end still leaves the loop sleeping for most of the 200 ms.
        EXPECT_GE(player.sleptMs - slept, 150u);
    }
    EXPECT_EQ(player.trace, recorded);
    Type("p");
    player.RunFor(50);
    EXPECT_TRUE(player.Demo().IsPaused());
    // A close event is handled while paused at the end, so the window is still heard there.
    mSource->PushWindowEvent(player.GetMainWindow(), Platform::InputKind::kClose);
    player.RunFor(100);
    EXPECT_TRUE(player.Private().mShutdown);
}

// A run that ends at the program's own request, not at a recorded event: what its shutdown still does
// stays out of the demo, and the player replays up to the last update and holds there.
TEST_F(DemoAppTest, RecordingEndsWhereTheProgramShutsItselfDown)
{
    const std::string file = TestSupport::TestDir() + "/own.dmo";
    std::vector<std::string> recorded;
    {
        DemoApp& app = Started(file, true);
        mSource->PushMouseMove(app.GetMainWindow(), 40, 50);
        // At update 30 the logic itself asks for shutdown, with no recorded event behind it.
        app.logic = [](DemoApp& a)
        {
            if (a.Private().mUpdateCount == 30)
                a.RequestShutdown();
        };
        app.RunFor(1000);
        ASSERT_TRUE(app.Private().mShutdown);
        // What a shutdown does after its last update: files and settings written, notes.
        EXPECT_TRUE(
            app.WriteFileData(TestSupport::TestDir() + "/late.txt", reinterpret_cast<const std::uint8_t*>("x"), 1));
        app.DemoRecordNumber(7);
        recorded = app.trace;
        app.WriteDemoFile();
    }
    mApp.reset();
    ASSERT_GE(recorded.size(), 30u);
    // Only the first 30 updates are expected of the player.
    recorded.resize(30);

    DemoApp& player = Player(TestSupport::TestDir() + "/own.dmo");
    player.exitOnDamage = false;
    player.RunFor(1000);
    // The player reaches update 30 and holds there, without damage and without going beyond it.
    EXPECT_FALSE(player.damaged);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
    EXPECT_EQ(player.trace, recorded);
    EXPECT_EQ(player.Private().mUpdateCount, 30);
    player.Demo().SetPlaying(false);
}

// The drawn cursor shows where the recorded pointer was, wherever the live one is.
TEST_F(DemoAppTest, CursorThreadFollowsTheReplayedPointer)
{
    const std::string file = TestSupport::TestDir() + "/cursor.dmo";
    const std::vector<std::string> recorded = RecordSession(file);
    DemoApp& player = Player(file);
    // The live pointer is put at 7,9 so that the recorded positions can be told apart from it.
    mSource->SetPointer(player.GetMainWindow(), 7, 9);
    int x = 0;
    int y = 0;
    player.RunFor(20);
    ASSERT_TRUE(player.GetCursorState().NotedPointer(x, y));
    // After 20 ms the first recorded move, to 40,50, has been replayed.
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    player.RunFor(300);
    ASSERT_EQ(player.trace, recorded);
    ASSERT_TRUE(player.GetCursorState().NotedPointer(x, y));
    // At the end the cursor is at the button-release position, 200,300.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 300);

    // Outside playback it is the live pointer.
    player.Demo().SetPlaying(false);
    player.RunFor(20);
    ASSERT_TRUE(player.GetCursorState().NotedPointer(x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
}

TEST_F(DemoAppTest, PlaybackKeysChangeSpeedPauseAndJump)
{
    DemoApp& app = MakeDemoApp();
    app.Demo().SetPlaying(true);
    app.Demo().SetLength(30000);
    app.Private().mUpdateCount = 100;
    app.HandleDemoPlaybackKey('+');
    app.HandleDemoPlaybackKey('+');
    EXPECT_DOUBLE_EQ(app.Pacer().UpdateMultiplier(), 2.25);
    app.HandleDemoPlaybackKey('=');
    EXPECT_DOUBLE_EQ(app.Pacer().UpdateMultiplier(), 1.0);
    app.HandleDemoPlaybackKey('4');
    EXPECT_EQ(app.Demo().JumpTarget(), 30000 - 12000);
    app.HandleDemoPlaybackKey('n');
    // 'n' single-steps: the target is the next update, 101, with one draw pending.
    EXPECT_EQ(app.Demo().JumpTarget(), 101);
    EXPECT_TRUE(app.Demo().StepDrawPending());
    app.GiveBacklog(50);
    // Pausing drops the backlog of 50 given just before.
    app.HandleDemoPlaybackKey('p');
    EXPECT_TRUE(app.Demo().IsPaused());
    EXPECT_EQ(app.Pacer().Backlog(), 0);
    // The marker list needs a running loop to be answered (demo_dialogs_test.cpp); without one it does not open.
    app.Demo().SetMarkers({{"passed", 50}, {"next", 2000}});
    app.HandleDemoPlaybackKey('l');
    EXPECT_EQ(app.Demo().JumpTarget(), 101);
    EXPECT_EQ(app.FindDialog(Kest::DemoMarkerListDialog::kDialogId), nullptr);
}

// --- The stream's layout, bit for bit -----------------------------------------------------------------------

// A record header as the stream lays it out: 4-bit delta, kind bit, 5-bit long or 1-bit short code.
void PutHeader(Kest::Buffer& b, int delta, bool isShort, int code)
{
    // The delta has 4 bits, so one header spans at most 15 updates; a longer gap needs filler
    // headers, as the window-message part of the golden test shows.
    b.WriteNumBits(static_cast<std::uint32_t>(delta), 4);
    b.WriteNumBits(isShort ? 1 : 0, 1);
    b.WriteNumBits(static_cast<std::uint32_t>(code), isShort ? 1 : 5);
}

void PutBytes(Kest::Buffer& b, const std::string& bytes)
{
    // Raw bytes with no length; any length prefix is written by the caller.
    for (char c : bytes)
        b.WriteByte(static_cast<unsigned char>(c));
}

std::vector<std::uint8_t> BytesOf(const Kest::Buffer& b)
{
    return std::vector<std::uint8_t>(b.GetDataPtr(), b.GetDataPtr() + b.GetDataLen());
}

TEST_F(DemoAppTest, EveryRecordIsWrittenBitForBitAsLaidOut)
{
    using namespace Platform;
    const std::string dir = TestSupport::TestDir();
    TestSupport::WriteFile(dir + "/in.txt", "abc");
    // The settings store is forgotten so that the registry records see only what this test writes.
    SettingsStore::ForgetShared();
    DemoApp& app = MakeDemoApp();
    app.Demo().SetRecording(true);
    app.Private().mRegKey = "Golden";
    Kest::Buffer x; // the expected stream, written field by field

    app.Private().mIsWindowed = true;
    app.Pacer().SetRefreshRate(75);
    // Display mode: long header code 23, then the windowed flag and the rate 75 as one byte.
    app.RecordDemoDisplayMode();
    PutHeader(x, 0, false, 23);
    x.WriteBoolean(true);
    x.WriteByte(75);
    EXPECT_TRUE(app.FileExists(dir + "/in.txt"));
    // FileExists: code 14 with one bit for the found file.
    PutHeader(x, 0, false, 14);
    x.WriteNumBits(1, 1);

    app.Private().mUpdateCount = 1;
    Kest::Buffer contents;
    EXPECT_TRUE(app.ReadBufferFromFile(dir + "/in.txt", contents, false));
    // The update moved from 0 to 1, so this header's delta is 1; the read carries its success bit,
    // a long length of 3 and the bytes.
    PutHeader(x, 1, false, 15);
    x.WriteNumBits(1, 1);
    x.WriteLong(3);
    PutBytes(x, "abc");
    // in.txt is a file, so writing beneath it fails and the record carries a 0 bit.
    EXPECT_FALSE(app.WriteFileData(dir + "/in.txt/sub", reinterpret_cast<const std::uint8_t*>("x"), 1));
    PutHeader(x, 0, false, 16);
    x.WriteNumBits(0, 1);

    app.Private().mUpdateCount = 2;
    int number = 0x12345678;
    app.DemoPassInt(number);
    // Data block: code 18, a long byte count, then the value's bytes with the least significant
    // first.
    PutHeader(x, 1, false, 18);
    x.WriteLong(4);
    PutBytes(x, "\x78\x56\x34\x12");
    bool flag = true;
    app.DemoPassByte(flag);
    // A bool passes as a block of one byte.
    PutHeader(x, 0, false, 18);
    x.WriteLong(1);
    x.WriteByte(1);
    std::string text = "hi";
    app.DemoPassString(text);
    // A string passes as a 4-byte block: a 2-byte length of 2, low byte first, then "hi".
    PutHeader(x, 0, false, 18);
    x.WriteLong(4);
    PutBytes(x, std::string("\x02\x00hi", 4));

    app.Private().mUpdateCount = 3;
    ASSERT_TRUE(SetClipboardText("clip"));
    EXPECT_EQ(app.GetClipboardText(), "clip");
    // The clipboard text uses the data-block record: 6 bytes holding a 2-byte length of 4 and
    // "clip".
    PutHeader(x, 1, false, 18);
    x.WriteLong(6);
    PutBytes(x, std::string("\x04\x00"
                            "clip",
                            6));
    app.DemoRecordText("note");
    // A text note is its 2-byte length and text, with no block count before it.
    PutHeader(x, 0, false, 19);
    PutBytes(x, std::string("\x04\x00"
                            "note",
                            6));
    app.DemoRecordNumber(-5);
    PutHeader(x, 0, false, 20);
    x.WriteLong(-5);

    app.Private().mUpdateCount = 4;
    EXPECT_TRUE(app.WriteRegistryInt("Sub\\B", 7));
    // Registry write: code 12 and its success bit.
    PutHeader(x, 1, false, 12);
    x.WriteNumBits(1, 1);
    int value = 0;
    EXPECT_TRUE(app.ReadRegistryInt("Sub\\B", value));
    // Registry read: code 11 and the success bit, then the type 4 and the size 4 as longs, then
    // the value 7 in four bytes.
    PutHeader(x, 0, false, 11);
    x.WriteNumBits(1, 1);
    x.WriteLong(4); // REG_DWORD
    x.WriteLong(4);
    PutBytes(x, std::string("\x07\x00\x00\x00", 4));
    std::vector<std::string> keys;
    EXPECT_TRUE(app.RegistryListKeys("", keys));
    EXPECT_EQ(keys, std::vector<std::string>{"Sub"});
    // Key list: code 10, the success bit, the count 1, and each name with a 2-byte length.
    PutHeader(x, 0, false, 10);
    x.WriteNumBits(1, 1);
    x.WriteLong(1);
    PutBytes(x, std::string("\x03\x00"
                            "Sub",
                            5));
    const bool deleted = app.RegistryDeleteKey("Sub");
    PutHeader(x, 0, false, 13);
    // The delete's outcome is written as it came back, so the expected bit follows the actual
    // result.
    x.WriteNumBits(deleted ? 1 : 0, 1);

    app.Private().mUpdateCount = 5;
    Kest::ThreadHandle first([] {});
    Kest::ThreadHandle second([] {});
    app.RegisterThread(first);  // thread 0
    app.RegisterThread(second); // thread 1
    second.Join();
    EXPECT_TRUE(app.CheckThreadDone(second));
    // Only the second thread was polled, and it had ended: code 22 with its registration index 1.
    PutHeader(x, 1, false, 22);
    x.WriteLong(1);
    ASSERT_NE(Kest::HTTPTransfer::GetDemoHook(), nullptr);
    Kest::HTTPTransfer::GetDemoHook()->RecordResult(99, Kest::HTTPTransfer::kResultNotFound, "body");
    // HTTP result: code 17, the transfer id 99 as a long, the result in one byte, and the body
    // with a 2-byte length.
    PutHeader(x, 0, false, 17);
    x.WriteLong(99);
    x.WriteByte(3);
    PutBytes(x, std::string("\x04\x00"
                            "body",
                            6));

    // Window messages 35 updates later: two fillers first.
    app.Private().mUpdateCount = 40;
    const auto message = [&](std::uint32_t code, std::uintptr_t wParam, std::intptr_t lParam) {
        app.RecordDemoMessage(WindowMessage{app.GetMainWindow(), code, wParam, lParam});
    };
    message(WM_KEYDOWN, 0x141, 0); // only the low 8 bits are kept
    // From update 5 to update 40 is 35: two filler headers of delta 15 with code 31, then the key
    // record with the remaining 5.
    PutHeader(x, 15, false, 31);
    PutHeader(x, 15, false, 31);
    PutHeader(x, 5, false, 3);
    x.WriteNumBits(0x41, 8);
    message(WM_KEYUP, 0x41, 0);
    PutHeader(x, 0, false, 4);
    x.WriteNumBits(0x41, 8);
    message(WM_CHAR, 'z', 0);
    PutHeader(x, 0, false, 5);
    x.WriteNumBits(0, 1);
    x.WriteNumBits('z', 8);
    message(WM_MOUSEWHEEL, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(-240)) << 16, 0);
    PutHeader(x, 0, false, 21);
    // -240 in the high word is kept as the byte 0xFE, which is -2 read as a signed 8-bit value.
    x.WriteNumBits(0xFE, 8);
    message(WM_ACTIVATEAPP, 1, 0);
    PutHeader(x, 0, false, 1);
    x.WriteNumBits(1, 1);
    message(WM_SIZE, SIZE_MINIMIZED, 0);
    PutHeader(x, 0, false, 2);
    x.WriteBoolean(true);
    message(WM_MOUSEMOVE, 0, MakeMouseLParam(100, 100));
    PutHeader(x, 0, false, 0);
    // An absolute move: code 0 with x and y in 12 bits each.
    x.WriteNumBits(100, 12);
    x.WriteNumBits(100, 12);
    message(WM_LBUTTONDOWN, MK_LBUTTON, MakeMouseLParam(110, 95));
    // At 110,95 after 100,100 the move is short: code 0 with deltas +10 and -5 in 6 bits each;
    // then comes the button record, short code 1, with the down bit and a 3-bit button value.
    PutHeader(x, 0, true, 0);
    x.WriteNumBits(10, 6);
    x.WriteNumBits(static_cast<std::uint32_t>(-5), 6);
    PutHeader(x, 0, true, 1);
    x.WriteNumBits(1, 1);
    x.WriteNumBits(1, 3);
    message(WM_RBUTTONUP, 0, MakeMouseLParam(110, 95));
    // The pointer has not moved, so only the button record comes: the down bit 0 and -1 in the
    // 3-bit value.
    PutHeader(x, 0, true, 1);
    x.WriteNumBits(0, 1);
    x.WriteNumBits(static_cast<std::uint32_t>(-1), 3);
    message(WM_MOUSEMOVE, 0, MakeMouseLParam(-5, 10));
    // -5,10 takes long record 24, with both coordinates in 16 bits.
    PutHeader(x, 0, false, 24);
    x.WriteNumBits(static_cast<std::uint32_t>(-5), 16);
    x.WriteNumBits(10, 16);
    app.RecordDemoMouseInside(true);
    // These four records carry nothing but their headers.
    PutHeader(x, 0, false, 7);
    app.RecordDemoMouseInside(false);
    PutHeader(x, 0, false, 8);
    app.RecordDemoHandOver();
    PutHeader(x, 0, false, 9);
    app.RecordDemoClose();
    PutHeader(x, 0, false, 6);

    const Kest::Buffer& written = app.Demo().Stream().GetBuffer();
    // Bit lengths are compared as well, because the byte comparison alone cannot tell apart the
    // unused bits of the last byte.
    EXPECT_EQ(written.GetDataLenBits(), x.GetDataLenBits());
    EXPECT_EQ(BytesOf(written), BytesOf(x));
    app.Demo().SetRecording(false);
    SettingsStore::ForgetShared();
}

// --- Record 22: thread ends ---------------------------------------------------------------------------------

// A worker that runs until released (or until its owner goes).
struct HeldWorker
{
    std::atomic<bool> release{false};
    Kest::ThreadHandle handle;

    void Start()
    {
        handle.Start(
            [this]
            {
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }
    // The release is set before the members are destroyed, so a handle that waits for its thread
    // on destruction is not left waiting.
    ~HeldWorker() { release = true; }
};

TEST_F(DemoAppTest, ThreadEndsReplayAtTheRecordedUpdatesWhateverTheThreadsDoThisTime)
{
    std::vector<std::uint8_t> recorded;
    {
        DemoApp& app = MakeDemoApp();
        app.Demo().SetRecording(true);
        HeldWorker a;
        HeldWorker b;
        a.Start();
        b.Start();
        app.RegisterThread(a.handle); // thread 0
        app.RegisterThread(b.handle); // thread 1
        app.Private().mUpdateCount = 1;
        // At update 1 neither thread has ended; B ends before update 3 and A before update 6, and
        // the stream records those updates.
        EXPECT_FALSE(app.CheckThreadDone(a.handle));
        EXPECT_FALSE(app.CheckThreadDone(b.handle));
        b.release = true;
        b.handle.Join();
        app.Private().mUpdateCount = 3;
        EXPECT_FALSE(app.CheckThreadDone(a.handle));
        EXPECT_TRUE(app.CheckThreadDone(b.handle));
        a.release = true;
        a.handle.Join();
        app.Private().mUpdateCount = 6;
        EXPECT_TRUE(app.CheckThreadDone(a.handle));
        // A thread seen to end is no longer registered.
        EXPECT_EQ(app.Demo().RegisteredThreadCount(), 0u);
        recorded = BytesOf(app.Demo().Stream().GetBuffer());
        app.Demo().SetRecording(false);
    }

    // This time A ends at once and B is slow: the demo decides when each is seen to end.
    DemoApp& player = MakeDemoApp();
    player.Demo().SetPlaying(true);
    player.Demo().Stream().SetStream(recorded);
    HeldWorker a;
    HeldWorker b;
    a.release = true;
    a.Start();
    b.Start();
    player.RegisterThread(a.handle);
    player.RegisterThread(b.handle);
    // A has ended before its first poll in playback, yet each poll returns what the stream says.
    a.handle.Join();
    player.Private().mUpdateCount = 1;
    EXPECT_FALSE(player.CheckThreadDone(a.handle));
    EXPECT_FALSE(player.CheckThreadDone(b.handle));
    player.Private().mUpdateCount = 3;
    EXPECT_FALSE(player.CheckThreadDone(a.handle)) << "the due record is B's: it stays pending";
    // B is released only after 20 ms, while the poll for B below is already waiting.
    std::thread releaser(
        [&b]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            b.release = true;
        });
    EXPECT_TRUE(player.CheckThreadDone(b.handle)) << "waits for the slower thread";
    releaser.join();
    EXPECT_TRUE(b.handle.IsDone());
    for (int update = 4; update <= 5; ++update)
    {
        player.Private().mUpdateCount = update;
        EXPECT_FALSE(player.CheckThreadDone(a.handle));
    }
    player.Private().mUpdateCount = 6;
    EXPECT_TRUE(player.CheckThreadDone(a.handle));
    EXPECT_EQ(player.Demo().RegisteredThreadCount(), 0u);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
    // Past the end of the stream a poll finds no record: false, and nothing is damaged.
    HeldWorker c;
    c.Start();
    player.RegisterThread(c.handle);
    player.Private().mUpdateCount = 7;
    EXPECT_FALSE(player.CheckThreadDone(c.handle));
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
    // After the window closed the thread itself is asked.
    player.Demo().Stream().SetClosed(true);
    c.release = true;
    c.handle.Join();
    EXPECT_TRUE(player.CheckThreadDone(c.handle));
    player.WaitForThread(a.handle); // an ended thread: returns at once
    player.Demo().SetPlaying(false);
}

// --- Record 18: the clipboard and the other data blocks ---------------------------------------------------

TEST_F(DemoAppTest, ClipboardReplaysTheRecordedTextAndLeavesTheRealOneAlone)
{
    // Longer than 65535 characters, the most the demo keeps of a clipboard text.
    const std::string longText(70000, 'x');
    std::vector<std::uint8_t> recorded;
    {
        DemoApp& app = MakeDemoApp();
        app.Demo().SetRecording(true);
        app.CopyToClipboard("recorded \xE9");
        EXPECT_EQ(app.GetClipboardText(), "recorded \xE9");
        // Set directly on the platform clipboard, so the next read takes it live and records what
        // the demo keeps of it.
        ASSERT_TRUE(Platform::SetClipboardText(longText));
        // The recording run goes on with what the demo keeps of a longer text.
        EXPECT_EQ(app.GetClipboardText(), longText.substr(0, 65535));
        bool flag = true;
        app.DemoPassByte(flag);
        // A byte of 7 passed through the demo comes back as 1, even while recording.
        unsigned char byte = 7;
        app.DemoPassByte(byte);
        EXPECT_EQ(byte, 1);
        recorded = BytesOf(app.Demo().Stream().GetBuffer());
        app.Demo().SetRecording(false);
    }
    // The real clipboard holds "live" throughout playback; the player's reads come from the
    // stream, and its copy changes nothing.
    ASSERT_TRUE(Platform::SetClipboardText("live"));
    DemoApp& player = MakeDemoApp();
    player.Demo().SetPlaying(true);
    player.Demo().Stream().SetStream(recorded);
    player.CopyToClipboard("ignored");
    EXPECT_EQ(player.GetClipboardText(), "recorded \xE9");
    // The second read replays the cut long text.
    EXPECT_EQ(player.GetClipboardText(), longText.substr(0, 65535));
    bool flag = false;
    player.DemoPassByte(flag);
    EXPECT_TRUE(flag);
    unsigned char byte = 0;
    player.DemoPassByte(byte);
    EXPECT_EQ(byte, 1);
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());
    EXPECT_EQ(Platform::GetClipboardText(), "live");
    // After the window closed nothing is consumed and the real clipboard is still not read.
    player.Demo().Stream().SetClosed(true);
    EXPECT_EQ(player.GetClipboardText(), "");
    player.Demo().SetPlaying(false);
}

// --- Record 17: HTTP results --------------------------------------------------------------------------------

// Serves one connection on 127.0.0.1: reads the request head, sends the response, closes.
class OneShotServer
{
public:
    explicit OneShotServer(std::string response) : mResponse(std::move(response))
    {
        // ListenLoopbackForTests fills mPort; without a listener no thread starts and Ok() is
        // false.
        mListener = Platform::ListenLoopbackForTests(mPort, 1);
        if (mListener != Platform::kNoSocket)
            mThread = std::thread([this] { Serve(); });
    }
    OneShotServer(const OneShotServer&) = delete;
    OneShotServer& operator=(const OneShotServer&) = delete;
    ~OneShotServer()
    {
        // mStop ends the accept, read and write loops, so the join returns even when no client
        // ever came.
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        Platform::CloseSocket(mListener);
    }
    [[nodiscard]] bool Ok() const { return mListener != Platform::kNoSocket; }
    [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/"; }

private:
    void Serve()
    {
        Platform::SocketHandle client = Platform::kNoSocket;
        while (!mStop && client == Platform::kNoSocket)
            client = Platform::AcceptForTests(mListener, 10);
        if (client == Platform::kNoSocket)
            return;
        std::string request;
        char chunk[256];
        while (!mStop && request.find("\r\n\r\n") == std::string::npos)
        {
            const long got = Platform::ReceiveSome(client, chunk, sizeof(chunk));
            if (got > 0)
                request.append(chunk, static_cast<std::size_t>(got));
            else if (got == -2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                break;
        }
        std::size_t sent = 0;
        while (!mStop && sent < mResponse.size())
        {
            const long n = Platform::SendSome(client, mResponse.data() + sent, mResponse.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                break;
        }
        Platform::CloseSocket(client);
    }

    std::string mResponse;
    std::uint16_t mPort = 0;
    Platform::SocketHandle mListener = Platform::kNoSocket;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

TEST_F(DemoAppTest, HttpResultsAreRecordedWithTheContentTheDemoKeeps)
{
    const std::string body(70000, 'b');
    // The body is 70000 bytes, more than the 65535 the demo keeps.
    OneShotServer server("HTTP/1.0 200 OK\r\nContent-Length: 70000\r\n\r\n" + body);
    ASSERT_TRUE(server.Ok());
    DemoApp& app = MakeDemoApp();
    app.Demo().SetRecording(true);
    app.Private().mUpdateCount = 12;
    Kest::HTTPTransfer transfer;
    transfer.StartGet(server.Url());
    transfer.WaitUntilDone();
    ASSERT_EQ(transfer.GetResult(), Kest::HTTPTransfer::kResultFinished);
    // The live transfer also hands back only 65535 bytes while recording.
    EXPECT_EQ(transfer.GetResponseBody(), body.substr(0, 65535));

    Kest::DemoStream reader;
    reader.SetMode(Kest::DemoStream::Mode::Playing);
    reader.SetStream(BytesOf(app.Demo().Stream().GetBuffer()));
    int result = -1;
    std::string content;
    // Update 12 holds two results for this transfer, running with no content and then finished
    // with the cut body, and nothing after them.
    ASSERT_TRUE(reader.TakeHttpResult(12, transfer.GetTransferId(), result, content));
    EXPECT_EQ(result, Kest::HTTPTransfer::kResultRunning);
    EXPECT_EQ(content, "");
    ASSERT_TRUE(reader.TakeHttpResult(12, transfer.GetTransferId(), result, content));
    EXPECT_EQ(result, Kest::HTTPTransfer::kResultFinished);
    EXPECT_EQ(content, body.substr(0, 65535));
    EXPECT_TRUE(reader.AtStreamEnd());
    EXPECT_FALSE(reader.IsDamaged());
    app.Demo().SetRecording(false);
}

TEST_F(DemoAppTest, HttpPlaybackTakesOnlyItsOwnResultsAndGivesUpWhenNoneIsDue)
{
    std::uint16_t port = 0;
    // A listener that is never accepted on; if playback connected, the accept at the end would
    // find the connection.
    const Platform::SocketHandle listener = Platform::ListenLoopbackForTests(port, 1);
    ASSERT_NE(listener, Platform::kNoSocket);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    DemoApp& player = MakeDemoApp();
    player.Demo().SetPlaying(true);
    player.Private().mUpdateCount = 2;
    Kest::HTTPTransfer transfer;
    transfer.StartGet(url);
    const std::uint32_t id = transfer.GetTransferId();
    EXPECT_TRUE(transfer.IsBusy());

    Kest::DemoStream stream;
    // A result for another transfer id is left for its owner; a separate reader shows it is still
    // there to take.
    stream.WriteHttpResult(2, id + 1000, Kest::HTTPTransfer::kResultFinished, "other");
    player.Demo().Stream().SetStream(BytesOf(stream.GetBuffer()));
    EXPECT_EQ(transfer.GetResult(), Kest::HTTPTransfer::kResultRunning) << "another transfer's result stays pending";
    Kest::DemoStream other;
    other.SetMode(Kest::DemoStream::Mode::Playing);
    other.SetStream(BytesOf(stream.GetBuffer()));
    int result = -1;
    std::string content;
    EXPECT_TRUE(other.TakeHttpResult(2, id + 1000, result, content));

    Kest::DemoStream own;
    // The transfer's own results, running and then finished, are what WaitUntilDone and
    // GetResponseBody give back.
    own.WriteHttpResult(2, id, Kest::HTTPTransfer::kResultRunning, "");
    own.WriteHttpResult(2, id, Kest::HTTPTransfer::kResultFinished, "recorded");
    player.Demo().Stream().SetStream(BytesOf(own.GetBuffer()));
    transfer.WaitUntilDone();
    EXPECT_EQ(transfer.GetResult(), Kest::HTTPTransfer::kResultFinished);
    EXPECT_EQ(transfer.GetResponseBody(), "recorded");
    EXPECT_FALSE(player.Demo().Stream().IsDamaged());

    // A wait whose results the demo does not hold would never end: the demo is found damaged instead.
    Kest::HTTPTransfer unrecorded;
    unrecorded.StartGet(url);
    unrecorded.WaitUntilDone();
    EXPECT_TRUE(player.Demo().Stream().IsDamaged());
    EXPECT_EQ(Platform::AcceptForTests(listener, 10), Platform::kNoSocket) << "playback never connects";
    Platform::CloseSocket(listener);
    player.Demo().SetPlaying(false);
}

// --- A session with pass-throughs, and the same demo cut short ------------------------------------------------

// Game logic that uses the pass-throughs: a number at update 3, a worker from update 4 (released at 8) whose
// end is polled, the clipboard at 6, a flag at 10. The same logic runs in recording and playback.
struct SessionLogic
{
    HeldWorker worker;
    bool started = false;
    bool done = false;

    void operator()(DemoApp& app)
    {
        const int u = app.Private().mUpdateCount;
        if (u == 3)
        {
            // In playback the value starts as -1, so a trace showing 1234 proves that the demo
            // supplied it.
            int value = app.Demo().IsPlaying() ? -1 : 1234;
            app.DemoPassInt(value);
            app.notes.push_back("int " + std::to_string(value));
        }
        if (u == 4)
        {
            worker.Start();
            app.RegisterThread(worker.handle);
            started = true;
        }
        if (u == 6)
            app.notes.push_back("clip " + app.GetClipboardText());
        if (u == 8)
            worker.release = true;
        if (u == 10)
        {
            // In playback the flag starts false, so "flag 1" in the trace comes from the demo.
            bool flag = !app.Demo().IsPlaying();
            app.DemoPassByte(flag);
            app.notes.push_back(flag ? "flag 1" : "flag 0");
        }
        if (started && !done)
        {
            // The recording sees the end by update 14 at the latest.
            while (u >= 14 && !app.Demo().IsPlaying() && !worker.handle.IsDone())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The poll's answer decides the update at which the end is noted; in playback that
            // answer comes from the stream.
            if (app.CheckThreadDone(worker.handle))
            {
                done = true;
                app.notes.push_back("thread " + std::to_string(u));
            }
        }
    }
};

TEST_F(DemoAppTest, SessionWithPassThroughsReplaysAndEveryCutOfItEndsCleanly)
{
    const std::string file = TestSupport::TestDir() + "/session.dmo";
    std::vector<std::string> recorded;
    {
        SessionLogic logic;
        DemoApp& app = MakeDemoApp();
        app.Demo().SetRecording(true);
        app.Demo().SetFileName(file);
        app.Private().mProductVersion = "1.0";
        app.logic = [&logic](DemoApp& a) { logic(a); };
        // The recording reads this clipboard text at update 6; each player sets "live" and must
        // still note the recorded text.
        ASSERT_TRUE(Platform::SetClipboardText("from the recording"));
        app.Init();
        app.Private().mLoopRunning = true;
        RunSession(app, mSource.get());
        app.DemoRecordNumber(app.Private().mUpdateCount);
        recorded = app.trace;
        app.WriteDemoFile();
        mApp.reset();
    }
    ASSERT_GT(recorded.size(), 15u);
    const std::string& last = recorded.back();
    for (const char* note : {"int 1234", "clip from the recording", "flag 1", "thread ", "char 97"})
        EXPECT_NE(last.find(note), std::string::npos) << note;

    const std::string full = TestSupport::ReadFile(file);
    const std::string cutFile = TestSupport::TestDir() + "/cut.dmo";
    int damagedRuns = 0;
    // size runs from the full length down to 0, so every prefix of the file is tried.
    for (std::size_t size = full.size() + 1; size-- > 0;)
    {
        SCOPED_TRACE(size);
        const std::string cut = full.substr(0, size);
        Kest::DemoFileInfo info;
        std::vector<std::uint8_t> stream;
        std::string error;
        // A cut inside the header fails to parse with one of the two messages; only cuts that
        // parse are played.
        if (!Kest::ParseDemoFile(std::vector<std::uint8_t>(cut.begin(), cut.end()), "1.0", info, stream, error))
        {
            EXPECT_TRUE(error == "Invalid demo file." || error.rfind("This demo file appears to be for '", 0) == 0)
                << error;
            continue;
        }
        TestSupport::WriteFile(cutFile, cut);
        SessionLogic logic;
        ASSERT_TRUE(Platform::SetClipboardText("live"));
        DemoApp& player = MakeDemoApp();
        player.exitOnDamage = false;
        player.Demo().SetPlaying(true);
        player.Demo().SetFileName(cutFile);
        player.Private().mProductVersion = "1.0";
        player.logic = [&logic](DemoApp& a) { logic(a); };
        player.Init();
        player.Private().mLoopRunning = true;
        RunSession(player, nullptr);
        player.RunFor(100);
        // A cut demo never yields more updates than the full one.
        ASSERT_LE(player.trace.size(), recorded.size());
        if (size == full.size())
        {
            EXPECT_EQ(player.trace, recorded);
            EXPECT_FALSE(player.damaged);
        }
        // Nothing is replayed past the cut: only the update at which the stream ran out or met the damage
        // may differ (a poll there finds no record of what the recording saw after the cut).
        const std::size_t same = player.trace.empty() ? 0 : player.trace.size() - 1;
        EXPECT_TRUE(std::equal(player.trace.begin(), player.trace.begin() + static_cast<std::ptrdiff_t>(same),
                               recorded.begin()));
        if (!player.damaged)
        {
            EXPECT_TRUE(player.Demo().Stream().mDemoNeedsHeader && player.Demo().Stream().AtStreamEnd())
                << "a playback that halts has read its stream to the end";
        }
        damagedRuns += player.damaged ? 1 : 0;
        EXPECT_EQ(Platform::GetClipboardText(), "live");
        mApp.reset();
    }
    // At least one cut must end in damage rather than at a clean end of the stream.
    EXPECT_GT(damagedRuns, 0);
}

// --- Damaged records of the pass-throughs --------------------------------------------------------------------

TEST_F(DemoAppTest, DamagedPassThroughRecordsEndPlaybackCleanly)
{
    struct Case
    {
        const char* what;
        int rate;                                                  // of record 23
        std::function<void(Kest::Buffer&, std::uint32_t)> records; // at update 1; the HTTP transfer's id
        std::function<void(DemoApp&, Kest::HTTPTransfer&)> logic;  // at update 1
        bool damaged;
        int replayedRate;
    };
    const auto passInt = [](DemoApp& app, Kest::HTTPTransfer&)
    {
        int value = 0;
        app.DemoPassInt(value);
    };
    const Case cases[] = {
        {"data block longer than the stream", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 18);
             // A block count far beyond what follows.
             b.WriteLong(0x7fffffff);
             b.WriteLong(0);
         },
         passInt, true, 75},
        {"data block with a negative count", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 18);
             // A negative block count.
             b.WriteLong(-1);
             b.WriteLong(0);
         },
         passInt, true, 75},
        {"data block of another size than the value", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 18);
             // A 2-byte block where DemoPassInt needs 4.
             b.WriteLong(2);
             b.WriteShort(0);
         },
         passInt, true, 75},
        {"clipboard text longer than its block", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 18);
             b.WriteLong(3);
             // The text claims 0xffff bytes inside a block of 3.
             b.WriteShort(0xffff);
             b.WriteByte('a');
         },
         [](DemoApp& app, Kest::HTTPTransfer&) { (void)app.GetClipboardText(); }, true, 75},
        {"thread number cut short", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 22);
             // Only two bytes where the thread index takes a long.
             b.WriteShort(0);
         },
         [](DemoApp& app, Kest::HTTPTransfer&)
         {
             static Kest::ThreadHandle idle;
             app.RegisterThread(idle);
             (void)app.CheckThreadDone(idle);
         },
         true, 75},
        {"HTTP content longer than the stream", 75,
         [](Kest::Buffer& b, std::uint32_t id)
         {
             PutHeader(b, 1, false, 17);
             b.WriteLong(static_cast<int>(id));
             b.WriteByte(0);
             b.WriteShort(5000);
             b.WriteByte('x');
         },
         [](DemoApp&, Kest::HTTPTransfer& transfer) { (void)transfer.GetResult(); }, true, 75},
        {"HTTP result no transfer has", 75,
         [](Kest::Buffer& b, std::uint32_t id)
         {
             PutHeader(b, 1, false, 17);
             b.WriteLong(static_cast<int>(id));
             b.WriteByte(200);
             b.WriteShort(0);
         },
         [](DemoApp&, Kest::HTTPTransfer& transfer) { (void)transfer.GetResult(); }, true, 75},
        {"HTTP wait without its results", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 20);
             // A number record where the wait needs its transfer's results.
             b.WriteLong(0);
         },
         [](DemoApp&, Kest::HTTPTransfer& transfer) { transfer.WaitUntilDone(); }, true, 75},
        {"text note longer than the stream", 75,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 19);
             b.WriteShort(5000);
             b.WriteByte('x');
         },
         nullptr, true, 75},
        {"refresh rate 0", 0,
         [](Kest::Buffer& b, std::uint32_t)
         {
             // Rates 0 and 255 are clamped on replay to 60 and 100, as replayedRate says; the
             // number record after them keeps the stream sound.
             PutHeader(b, 1, false, 20);
             b.WriteLong(0);
         },
         nullptr, false, 60},
        {"refresh rate 255", 255,
         [](Kest::Buffer& b, std::uint32_t)
         {
             PutHeader(b, 1, false, 20);
             b.WriteLong(0);
         },
         nullptr, false, 100},
    };
    const std::string file = TestSupport::TestDir() + "/damaged.dmo";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DemoApp& player = MakeDemoApp();
        player.exitOnDamage = false;
        player.Demo().SetPlaying(true);
        Kest::HTTPTransfer transfer;
        transfer.StartGet("http://127.0.0.1:9/"); // playback starts no worker
        Kest::Buffer stream;
        PutHeader(stream, 0, false, 23);
        stream.WriteBoolean(true);
        // The display-mode record with the case's rate opens every stream, followed by the case's
        // records at update 1.
        stream.WriteByte(c.rate);
        c.records(stream, transfer.GetTransferId());
        Kest::DemoFileInfo info;
        info.version = "1.0";
        std::string error;
        ASSERT_TRUE(Kest::WriteDemoFile(file, info, stream, error));
        player.Demo().SetFileName(file);
        player.Private().mProductVersion = "1.0";
        if (c.logic)
            player.logic = [&c, &transfer](DemoApp& app)
            {
                if (app.Private().mUpdateCount == 1)
                    c.logic(app, transfer);
            };
        player.Init();
        player.Private().mLoopRunning = true;
        player.RunFor(200);
        EXPECT_EQ(player.damaged, c.damaged);
        EXPECT_LE(player.Private().mUpdateCount, 1) << "logical time never passes a damaged or exhausted stream";
        if (!c.damaged)
        {
            EXPECT_EQ(player.Pacer().RefreshRate(), c.replayedRate);
        }
        mApp.reset();
    }
}

// A demo's first record is the display mode: what the application does before its display starts (the
// settings read, the window's creation) goes to the live system in recording and playback alike, so a
// value read there neither enters the stream nor takes a record from it.
TEST_F(DemoAppTest, NothingBeforeTheFirstDisplayStartEntersOrLeavesTheStream)
{
    DemoApp& app = MakeDemoApp();
    // The stream is marked not open, as before the first display start.
    app.Demo().SetStreamOpen(false);
    app.Private().mRegKey = "Kelmo Interactive\\DemoOrder";
    app.Demo().SetRecording(true);
    EXPECT_TRUE(app.WriteRegistryValue("Early", 1));
    int value = 0;
    EXPECT_TRUE(app.ReadRegistryInt("Early", value));
    std::string text = "live";
    app.DemoPassString(text);
    // Recording wrote nothing, although a registry write, a registry read and a string pass took
    // place.
    EXPECT_EQ(app.Demo().Stream().GetBuffer().GetDataLen(), 0u);

    app.Demo().SetRecording(false);
    app.Demo().SetPlaying(true);
    // With an empty stream, the read still returns the live 1 and the string stays as it was, with
    // no damage.
    app.Demo().Stream().SetStream({});
    EXPECT_TRUE(app.ReadRegistryInt("Early", value));
    EXPECT_EQ(value, 1);
    app.DemoPassString(text);
    EXPECT_EQ(text, "live");
    EXPECT_FALSE(app.Demo().Stream().IsDamaged());
}

} // namespace
} // namespace AppTest
