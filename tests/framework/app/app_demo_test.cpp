#include "framework/app/demo.hpp"
#include "platform/settings.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <cstdio>

namespace AppTest
{
namespace
{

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
        app.mRegKey = "Pebbly\\Settings";
        app.mMusicVolume = 0.857;
        app.mSfxVolume = 0.3;
        app.mMuteCount = 3;
        app.mAutoMuteCount = 1;
        app.mIsWindowed = false;
        app.mPreferredX = 12;
        app.mPreferredY = -1;
        app.mWaitForVSync = true;
        app.KestAppBase::WriteSettings();
    }
    Platform::SettingsStore::ForgetShared();
    TestApp& app = MakeApp();
    app.mRegKey = "Pebbly\\Settings";
    app.mLastRunEnded = false;
    app.ReadSettings();
    EXPECT_TRUE(app.mSettingsRead);
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app.mSfxVolume, 0.3);
    EXPECT_EQ(app.mMuteCount, 1); // written as 0 or 1
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_EQ(app.mPreferredX, 12);
    EXPECT_EQ(app.mPreferredY, -1);
    EXPECT_TRUE(app.mWaitForVSync);
    EXPECT_TRUE(app.mLastRunEnded); // InProgress was 0
    int inProgress = 0;
    EXPECT_TRUE(app.ReadRegistryInt("InProgress", inProgress));
    EXPECT_EQ(inProgress, 1); // until a clean shutdown writes 0

    // "ScreenMode" 2 is full screen; "Muted" is read as the count itself.
    ASSERT_TRUE(app.WriteRegistryInt("ScreenMode", 2));
    ASSERT_TRUE(app.WriteRegistryInt("Muted", 4));
    app.mIsWindowed = true;
    app.ReadSettings();
    EXPECT_FALSE(app.mIsWindowed);
    EXPECT_EQ(app.mMuteCount, 4);
    EXPECT_FALSE(app.mLastRunEnded);
}

TEST_F(SettingsTest, EmptyKeyChangesOnlyTheReadFlag)
{
    TestApp& app = MakeApp();
    app.mMusicVolume = 0.5;
    app.mRecordingDemo = true;
    app.ReadSettings();
    EXPECT_TRUE(app.mSettingsRead);
    EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.5);
    app.KestAppBase::WriteSettings();
    int value = 0;
    EXPECT_FALSE(app.WriteRegistryInt("A", 1));
    EXPECT_FALSE(app.ReadRegistryInt("A", value));
    EXPECT_EQ(app.mDemo.GetBuffer().GetDataLen(), 0);
}

TEST_F(SettingsTest, CommandLineOptionsReachTheApplication)
{
    TestApp& app = MakeApp();
    app.SplitCommandLine("-record -demofile=\"/tmp/x y.dmo\" -screensaver -changedir=/games");
    EXPECT_TRUE(app.mRecordingDemo);
    EXPECT_EQ(app.mDemoFileName, "/tmp/x y.dmo");
    EXPECT_TRUE(app.mScreenSaverMode);
    EXPECT_EQ(app.mProgramFolder, "/games");
    EXPECT_EXIT(app.SplitCommandLine("-Play"), testing::ExitedWithCode(0), "");
}

// Opens the demo hooks the loop and the window procedure call.
class DemoApp : public TestApp
{
public:
    using KestAppBase::HandleDemoPlaybackKey;
    using KestAppBase::WriteDemoFile;

    // The state after each update: its number and everything that reached the widgets so far.
    void DoUpdate() override
    {
        TestApp::DoUpdate();
        std::string state = std::to_string(mUpdateCount) + ":";
        for (const std::string& call : Manager().calls)
            if (call.rfind("focus", 0) != 0)
                state += call + ";";
        trace.push_back(state);
    }
    std::vector<std::string> trace;
};

class DemoAppTest : public AppFixture
{
protected:
    DemoApp& MakeDemoApp()
    {
        auto app = std::make_unique<DemoApp>();
        DemoApp& ref = *app;
        mApp = std::move(app);
        return ref;
    }
};

// A scripted session: input spread over several updates.
void RunSession(TestApp& app, Platform::ScriptedEventSource* source)
{
    const Platform::WindowHandle window = app.GetMainWindow();
    if (source != nullptr)
        source->PushMouseMove(window, 40, 50);
    app.RunFor(50);
    if (source != nullptr)
    {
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

TEST_F(DemoAppTest, RecordedRunReplaysTheSameInputAtTheSameUpdates)
{
    const std::string file = TestSupport::TestDir() + "/session.dmo";
    std::vector<std::string> recorded;
    {
        DemoApp& app = MakeDemoApp();
        app.mRecordingDemo = true;
        app.mDemoFileName = file;
        app.mProductVersion = "1.0";
        app.Init();
        app.mLoopRunning = true;
        RunSession(app, mSource.get());
        app.AddDemoMarker("end");
        app.DemoRecordNumber(app.mUpdateCount); // carries the stream to the last update
        recorded = app.trace;
        app.WriteDemoFile();
    }
    mApp.reset();
    ASSERT_TRUE(TestSupport::FileExists(file));
    ASSERT_GT(recorded.size(), 10u);
    EXPECT_NE(recorded.back().find("char 97"), std::string::npos);

    DemoApp& player = MakeDemoApp();
    player.mPlayingDemo = true;
    player.mDemoFileName = file;
    player.mProductVersion = "1.0";
    player.Init();
    player.mLoopRunning = true;
    RunSession(player, nullptr);
    player.RunFor(100); // the stream is exhausted: logical time stops at the recorded end
    EXPECT_EQ(player.trace, recorded);
    ASSERT_EQ(player.mDemoMarkerList.size(), 1u);
    EXPECT_FALSE(player.mDemo.IsDamaged());
}

TEST_F(DemoAppTest, DamagedStreamEndsPlaybackWithTheInvalidFileMessage)
{
    const std::string file = TestSupport::TestDir() + "/damaged.dmo";
    Kest::DemoFileInfo info;
    info.version = "1.0";
    Kest::Buffer stream;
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
    DemoApp& player = MakeDemoApp();
    player.mPlayingDemo = true;
    player.mDemoFileName = file;
    player.mProductVersion = "1.0";
    player.Init();
    player.mLoopRunning = true;
    EXPECT_EXIT(player.RunFor(200), testing::ExitedWithCode(0), "");
    player.mPlayingDemo = false;
}

TEST_F(DemoAppTest, FilePassThroughsReplayTheRecordedAnswers)
{
    const std::string dir = TestSupport::TestDir();
    TestSupport::WriteFile(dir + "/in.txt", "hello");
    Kest::DemoStream recorded;
    {
        DemoApp& app = MakeDemoApp();
        app.mRecordingDemo = true;
        EXPECT_TRUE(app.FileExists(dir + "/in.txt"));
        EXPECT_FALSE(app.FileExists(dir + "/missing.txt"));
        Kest::Buffer buffer;
        EXPECT_TRUE(app.ReadBufferFromFile(dir + "/in.txt", buffer, false));
        EXPECT_TRUE(app.WriteFileData(dir + "/sub/out.txt", reinterpret_cast<const std::uint8_t*>("abc"), 3));
        int number = 41;
        app.DemoPassInt(number);
        recorded = app.mDemo;
        app.mRecordingDemo = false;
    }
    EXPECT_EQ(TestSupport::ReadFile(dir + "/sub/out.txt"), "abc");
    std::remove((dir + "/in.txt").c_str());
    std::remove((dir + "/sub/out.txt").c_str());

    DemoApp& player = MakeDemoApp();
    player.mPlayingDemo = true;
    const Kest::Buffer& bytes = recorded.GetBuffer();
    player.mDemo.SetStream(std::vector<std::uint8_t>(bytes.GetDataPtr(), bytes.GetDataPtr() + bytes.GetDataLen()));
    EXPECT_TRUE(player.FileExists(dir + "/in.txt"));
    EXPECT_FALSE(player.FileExists(dir + "/missing.txt"));
    Kest::Buffer buffer;
    EXPECT_TRUE(player.ReadBufferFromFile(dir + "/in.txt", buffer, false));
    EXPECT_EQ(std::string(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.GetDataLen()), "hello");
    EXPECT_TRUE(player.WriteFileData(dir + "/sub/out.txt", reinterpret_cast<const std::uint8_t*>("x"), 1));
    EXPECT_FALSE(TestSupport::FileExists(dir + "/sub/out.txt"));
    int number = 0;
    player.DemoPassInt(number);
    EXPECT_EQ(number, 41);
    EXPECT_FALSE(player.mDemo.IsDamaged());
    // After the window closed nothing is consumed: existence and writes report true.
    player.mDemo.SetClosed(true);
    EXPECT_TRUE(player.FileExists(dir + "/missing.txt"));
    EXPECT_FALSE(player.ReadBufferFromFile(dir + "/in.txt", buffer, false));
    player.mPlayingDemo = false;
}

TEST_F(DemoAppTest, PlaybackKeysChangeSpeedPauseAndJump)
{
    DemoApp& app = MakeDemoApp();
    app.mPlayingDemo = true;
    app.mDemoLength = 30000;
    app.mUpdateCount = 100;
    app.HandleDemoPlaybackKey('+');
    app.HandleDemoPlaybackKey('+');
    EXPECT_DOUBLE_EQ(app.mUpdateMultiplier, 2.25);
    app.HandleDemoPlaybackKey('=');
    EXPECT_DOUBLE_EQ(app.mUpdateMultiplier, 1.0);
    app.HandleDemoPlaybackKey('4');
    EXPECT_EQ(app.mDemoJumpUpdate, 30000 - 12000);
    app.HandleDemoPlaybackKey('n');
    EXPECT_EQ(app.mDemoJumpUpdate, 101);
    EXPECT_TRUE(app.mDemoStepDrawPending);
    app.mBacklog = 50;
    app.HandleDemoPlaybackKey('p');
    EXPECT_TRUE(app.mPaused);
    EXPECT_EQ(app.mBacklog, 0);
    app.mDemoMarkerList = {{"passed", 50}, {"next", 2000}};
    app.HandleDemoPlaybackKey('l');
    EXPECT_EQ(app.mDemoJumpUpdate, 2000);
}

} // namespace
} // namespace AppTest
