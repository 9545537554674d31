// The application object's life: Init's folders and single-instance check, the missing display, dialog
// answers as button ids, shutdown, the destructor's hardware-acceleration question.

#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "platform/ui.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace AppTest
{
namespace
{

using namespace Platform;

class AppBaseTest : public AppFixture
{
protected:
    // Clears the message-box handler after every test, so that a handler set by one test, which
    // writes into that test's static vector, is not called by the boxes of the next test or of the
    // fixture's teardown.
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        AppFixture::TearDown();
    }
};

TEST_F(AppBaseTest, ConstructionSetsTheDefaults)
{
    TestApp& app = MakeApp();
    // Constructing the application registers it as the current one under both interfaces;
    // resetting mApp below must clear both again.
    EXPECT_EQ(KestAppBase::Current(), &app);
    EXPECT_EQ(Kest::MemoryImageHost::Current(), &app);
    EXPECT_EQ(app.mWidth, 640);
    EXPECT_EQ(app.mHeight, 480);
    EXPECT_EQ(app.mFullscreenBits, 16);
    // A refresh rate of 100 goes with a frame time of 10.
    EXPECT_EQ(app.Pacer().RefreshRate(), 100);
    EXPECT_EQ(app.Pacer().FrameTime(), 10);
    EXPECT_EQ(app.Demo().FileName(), "kestapp.dmo");
    EXPECT_EQ(app.GetString("DIALOG_BUTTON_OK", ""), "OK");
    EXPECT_EQ(app.GetString("NEW_VERSION_TITLE", ""), "New Version");
    // 512 entries cover any sum of two bytes, at most 255 + 255 = 510; each entry is that sum
    // capped at 255, so entry 300 holds 255 and entry 40 holds 40.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(app.Private().mAdd8BitMaxTable[static_cast<std::size_t>(i)], std::min(i, 255));
    mApp.reset();
    EXPECT_EQ(KestAppBase::Current(), nullptr);
    EXPECT_EQ(Kest::MemoryImageHost::Current(), nullptr);
}

TEST_F(AppBaseTest, InitSetsTheDataFolderAndPlacesTheDemoFile)
{
    // Each demo name, and whether Init leaves it as given instead of placing it in the data
    // folder.
    struct Case
    {
        const char* demoName;
        bool keptAsIs;
    };
    const Case cases[] = {
        {"kestapp.dmo", false}, {"C:\\demos\\a.dmo", true}, // a drive letter's colon
        {"ab\\c.dmo", true},                                // a backslash third
        {"/tmp/x.dmo", true},                               // absolute here
        {"x", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.demoName);
        TestApp& app = MakeApp();
        app.Private().mCompanyName = "Maker";
        app.Demo().SetFileName(c.demoName);
        app.Init();
        // The data folder is the data home, then the company name set above, then TestProduct,
        // with a closing slash; a plain name such as "x" becomes that folder plus "x".
        const std::string folder = DataHome() + "/Maker/TestProduct/";
        EXPECT_EQ(GetAppDataFolder(), folder);
        EXPECT_EQ(app.Demo().FileName(), c.keptAsIs ? std::string(c.demoName) : folder + c.demoName);
        mApp.reset();
    }
}

// Recording into a place that cannot be written is reported at start, in the log and in a box; a good
// place gets its file at once and no box.
TEST_F(AppBaseTest, RecordingIntoAnUnwritablePlaceIsReportedAtStart)
{
    // The handler lambda captures nothing, so what the boxes show is gathered in a static vector
    // that each case empties.
    static std::vector<std::string> seen;
    SetMessageBoxHandler(
        [](const std::string& text, const std::string&, unsigned type)
        {
            seen.push_back(text + "|" + std::to_string(type));
            return static_cast<int>(kIdOk);
        });
    // A file named blocker makes every path beneath it impossible to create, which the first two
    // cases rely on; the third case needs two folders created.
    TestSupport::WriteFile("blocker", "a file where a folder should be");
    const std::string dir = TestSupport::TestDir();
    const struct
    {
        std::string file;
        bool writable;
    } cases[] = {
        {dir + "/blocker/demo.dmo", false},
        {dir + "/blocker/deeper/demo.dmo", false},
        {dir + "/demos/new/demo.dmo", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        seen.clear();
        // Each case gets its own log, read back before DestroyLog so that it holds what this Init
        // reported.
        CreateLog(dir + "/logs", 1, false, 0, false);
        TestApp& app = MakeApp();
        app.Demo().SetRecording(true);
        app.Demo().SetFileName(c.file);
        app.Init();
        const std::string log = TestSupport::ReadFile(dir + "/logs/log_0.txt");
        DestroyLog();
        EXPECT_EQ(TestSupport::FileExists(c.file), c.writable);
        if (c.writable)
            EXPECT_TRUE(seen.empty());
        else
        {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_NE(seen[0].find(c.file + " cannot be written"), std::string::npos) << seen[0];
            EXPECT_EQ(seen[0].substr(seen[0].size() - 3), "|48");
            EXPECT_NE(log.find("Could not write demo file: " + c.file), std::string::npos) << log;
        }
        EXPECT_TRUE(app.Demo().IsRecording()); // the run goes on, recording in memory
        mApp.reset();
    }
}

TEST_F(AppBaseTest, SecondInstanceExitsWithCodeZero)
{
    std::unique_ptr<InstanceLock> first;
    ASSERT_EQ(AcquireInstanceLock(RuntimeDir(), "TestProductMutex", first), InstanceResult::kAcquired);
    // EXPECT_EXIT runs the block in a child process: Init of the second instance must end it with
    // code 0, and the exit with 5 would show if Init returned instead.
    EXPECT_EXIT(
        {
            TestApp second;
            second.Init();
            std::exit(5); // not reached
        },
        testing::ExitedWithCode(0), "");
    // The first instance heard the second one.
    EXPECT_TRUE(first->TakeNotification());
}

TEST_F(AppBaseTest, ScreenSaverModeRunsBesideAnotherInstance)
{
    std::unique_ptr<InstanceLock> first;
    ASSERT_EQ(AcquireInstanceLock(RuntimeDir(), "TestProductMutex", first), InstanceResult::kAcquired);
    TestApp& app = MakeApp();
    app.Private().mScreenSaverMode = true;
    app.Init();
    // With the screen-saver flag Init turns off the single-instance rule, finishes and holds no
    // mutex, although the first instance's lock is held.
    EXPECT_FALSE(app.Private().mEnforceSingleInstance);
    EXPECT_TRUE(app.Private().mInitDone);
    EXPECT_EQ(app.Private().mMutex, nullptr);
}

TEST_F(AppBaseTest, AnotherStartBringsTheWindowBack)
{
    TestApp& app = StartedApp();
    ASSERT_NE(app.Private().mMutex, nullptr);
    const WindowHandle window = app.GetMainWindow();
    // The window is minimized first so that the notification below has something to undo.
    mSource->PushWindowEvent(window, InputKind::kMinimized);
    Drain();
    ASSERT_TRUE(IsWindowMinimized(window));
    ASSERT_TRUE(NotifyInstance(RuntimeDir(), "TestProductMutex"));
    Drain();
    EXPECT_FALSE(IsWindowMinimized(window));
    EXPECT_TRUE(IsWindowActive(window));
}

TEST_F(AppBaseTest, MissingDisplayLibraryShowsTheMessageAndExitsWithFailure)
{
    DisplayFaults faults;
    faults.missingCreateEx = true;
    faults.missingCreate = true;
    SetDisplayFaults(faults);
    // The box is shown in the child process, so the handler prints caption, text and type to
    // stderr, which the pattern is matched against; the [^|]* lets the text go on after its
    // opening sentence.
    EXPECT_EXIT(
        {
            SetMessageBoxHandler(
                [](const std::string& text, const std::string& caption, unsigned type)
                {
                    std::fprintf(stderr, "[%s|%s|%u]", caption.c_str(), text.c_str(), type);
                    return static_cast<int>(kIdOk);
                });
            TestApp app;
            app.Init();
            std::exit(5);
        },
        testing::ExitedWithCode(1),
        "\\[No display available\\|This application needs a display and an OpenGL driver to run[^|]*\\|16\\]");
}

TEST_F(AppBaseTest, DialogAnswersArriveAsButtonIds)
{
    TestApp& app = MakeApp();
    // The answers 1000 and 1001 come out as 2000 and 3000 plus the dialog id, so dialog 7 gives
    // 2007 and 3007; 1002 and 5 add no event.
    app.OnDialogButtonClicked(7, 1000);
    app.OnDialogButtonClicked(7, 1001);
    app.OnDialogButtonDown(12, 1000);
    app.OnDialogButtonDown(12, 1001);
    app.OnDialogButtonClicked(7, 1002);
    app.OnDialogButtonDown(7, 5);
    const std::vector<std::string> expected = {"button-clicked 2007", "button-clicked 3007", "button-down 2012",
                                               "button-down 3012"};
    EXPECT_EQ(app.events, expected);
}

TEST_F(AppBaseTest, OnlyTheFirstShutdownRequestActs)
{
    TestApp& app = StartedApp();
    // mSettingsRead is set so that the shutdown writes the settings, which lets the count below
    // show that the second request does not write them again.
    app.Private().mSettingsRead = true;
    ShowAppWindow(app.GetMainWindow(), true);
    ASSERT_TRUE(IsWindowVisible(app.GetMainWindow()));
    app.RequestShutdown();
    app.RequestShutdown();
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "shutdown-requested"), 1);
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "write-settings"), 1);
    EXPECT_TRUE(app.Private().mExitLoop);
    EXPECT_FALSE(IsWindowVisible(app.GetMainWindow()));
    // A shut-down application does not start its loop.
    app.Start();
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), "main-loop-exited"), 0);
}

TEST_F(AppBaseTest, FatalErrorBoxUsesTheStringTable)
{
    static std::vector<std::string> seen;
    seen.clear();
    SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned type)
        {
            seen.push_back(caption + "|" + text + "|" + std::to_string(type));
            return static_cast<int>(kIdOk);
        });
    TestApp& app = StartedApp();
    // Until FATAL_ERROR is set the caption is the default "FATAL ERROR"; after shutdown no box is
    // shown, so only two entries are expected.
    app.ReportFatalError("boom");
    app.SetPropertyString("FATAL_ERROR", StringToWString("Oops"));
    app.ReportFatalError("again");
    app.RequestShutdown();
    app.ReportFatalError("after shutdown");
    EXPECT_EQ(seen, (std::vector<std::string>{"FATAL ERROR|boom|16", "Oops|again|16"}));
}

// Hardware acceleration switched on during the run, with no stored choice and no capability test: the
// end of the run asks whether to keep it; switched off, nothing is asked.
TEST_F(AppBaseTest, SwitchedAccelerationIsQuestionedAtTheEnd)
{
    static std::vector<std::string> seen;
    seen.clear();
    SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned type)
        {
            // Only the first 58 characters of the text are kept, so the comparison below checks
            // the opening sentence; the handler answers No.
            seen.push_back(caption + "|" + text.substr(0, 58) + "|" + std::to_string(type));
            return static_cast<int>(kIdNo);
        });
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on);
        seen.clear();
        TestApp& app = StartedApp();
        app.Private().mCaptionPrefix = "Game";
        // The destructor run by mApp.reset() is what asks, and it asks only when Is3D is on.
        app.Private().mIs3DChangedThisSession = true;
        app.mDDInterface->Is3D = on;
        mApp.reset();
        if (!on)
        {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], "Game Hardware Acceleration Confirmation|Hardware Acceleration was switched on during "
                           "this session.|36");
    }
}

} // namespace
} // namespace AppTest
