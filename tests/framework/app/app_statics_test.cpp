// The process-wide static objects, in a program of their own: built before main in their order with
// their first values, taken down after main in the reverse order (the leak report after the crash report
// transfer and while faults are still caught), and the crash catcher serving the application.

#include "engine/log.hpp"
#include "engine/matrix.hpp"
#include "engine/pak_interface.hpp"
#include "framework/app/app_statics.hpp"
#include "framework/app/crash_catcher.hpp"
#include "framework/app/developer_tools.hpp"
#include "framework/app/http_transfer.hpp"
#include "framework/devtools/allocation_tracker.hpp"
#include "framework/devtools/profiler.hpp"
#include "framework/graphics/image.hpp"
#include "platform/crash.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace AppTest
{
namespace
{

// The build order of the process statics, as recorded before main.
TEST(ProcessStatics, AreBuiltBeforeMainInTheirOrder)
{
    const std::vector<std::string> expected = {
        "empty image",           "crash catcher",      "frame-rate timer",     "pack reader",
        "font render pool lock", "font render pool",   "dialog button labels", "allocation tracker",
        "crash report transfer", "crash window texts", "particle transform",   "particle colour",
    };
    EXPECT_EQ(Kest::ProcessStaticsBuildOrder(), expected);
}

TEST(ProcessStatics, HoldTheirFirstValues)
{
    EXPECT_EQ(Kest::GetEmptyImage().GetWidth(), 0);
    EXPECT_EQ(Kest::GetEmptyImage().GetHeight(), 0);

    // The catcher is the process's and holds the fault handlers.
    EXPECT_EQ(Kest::CrashCatcher::Current(), &Kest::ProcessCrashCatcher());
    EXPECT_TRUE(Kest::ProcessCrashCatcher().IsInstalled());
    EXPECT_TRUE(Platform::CrashHandlersInstalled());
    // No report host is set at start.
    EXPECT_TRUE(Kest::ProcessCrashCatcher().GetReportHost().empty());

    EXPECT_EQ(Kest::FrameRateTimer().GetElapsedMs(), 0.0);
    EXPECT_EQ(GetPakInterface(), &Kest::ProcessPakReader());

    // try_lock succeeding shows that no one holds the lock at start; the unlock releases it again.
    ASSERT_TRUE(Kest::FontRenderPoolLock().try_lock());
    Kest::FontRenderPoolLock().unlock();
    int notBlack = 0;
    // Counts pool records whose colour is anything other than opaque black. All 4096 records must
    // start opaque black.
    for (const Kest::FontRenderCommand& record : Kest::GetFontRenderPool())
        notBlack +=
            record.color.mRed != 0 || record.color.mGreen != 0 || record.color.mBlue != 0 || record.color.mAlpha != 255;
    EXPECT_EQ(Kest::GetFontRenderPool().size(), 4096u);
    EXPECT_EQ(notBlack, 0);

    EXPECT_EQ(Kest::GetDialogButtonLabel(Kest::DialogButtonLabel::Yes), "YES");
    EXPECT_EQ(Kest::GetDialogButtonLabel(Kest::DialogButtonLabel::No), "NO");
    EXPECT_EQ(Kest::GetDialogButtonLabel(Kest::DialogButtonLabel::Ok), "OK");
    EXPECT_EQ(Kest::GetDialogButtonLabel(Kest::DialogButtonLabel::Cancel), "CANCEL");

    EXPECT_NE(ProcessAllocationTracker(), nullptr);

    EXPECT_EQ(Kest::CrashReportTransfer().GetResult(), Kest::HTTPTransfer::kResultIdle);
    EXPECT_FALSE(Kest::CrashReportTransfer().IsBusy());

    EXPECT_EQ(Kest::CrashWindowHeading(), L"An unexpected error has occured!");
    EXPECT_EQ(Kest::CrashDetailsHeading(),
              L"Please help out by providing as much information as you can about this crash.");
    EXPECT_EQ(Kest::CrashConnectFailedText(), L"Failed to connect to server.");

    const Transform2D& transform = Kest::ParticleTransform();
    EXPECT_FALSE(transform.mComplex);
    EXPECT_FALSE(transform.mRotated);
    EXPECT_FALSE(transform.mScaled);
    EXPECT_EQ(transform.mFirstX, 0.0f);
    EXPECT_EQ(transform.mFirstY, 0.0f);
    EXPECT_EQ(transform.mLastX, 0.0f);
    EXPECT_EQ(transform.mLastY, 0.0f);
    EXPECT_EQ(transform.mScaleX, 1.0f);
    EXPECT_EQ(transform.mScaleY, 1.0f);
    EXPECT_EQ(transform.mAngle, 0.0f);
    // The matrix pointer points into the particle transform's own matrix, not at a separate copy.
    EXPECT_EQ(Kest::ParticleTransformMatrix(), &Kest::ParticleTransform().mMatrix);

    const Kest::Color& colour = Kest::ParticleScratchColor();
    EXPECT_EQ(colour.mRed, 0);
    EXPECT_EQ(colour.mGreen, 0);
    EXPECT_EQ(colour.mBlue, 0);
    EXPECT_EQ(colour.mAlpha, 255);
}

// Written by the exit trace in a child process: each step with whether the leak report exists yet and
// whether the fault handlers are still installed.
std::FILE* gExitFile = nullptr;

// Writes one trace line for each teardown step: the step's name, whether mem_leaks.txt exists yet,
// and whether the crash handlers are still installed. Each line is flushed at once so that it
// survives the process ending.
void WriteExitStep(const char* name)
{
    std::fprintf(gExitFile, "%s leaks=%d handlers=%d\n", name, TestSupport::FileExists("mem_leaks.txt") ? 1 : 0,
                 Platform::CrashHandlersInstalled() ? 1 : 0);
    std::fflush(gExitFile);
}

TEST(ProcessStaticsDeathTest, ExitTakesThemDownInReverse)
{
    const std::string trace = TestSupport::TestDir() + "/exit.txt";
    // The block runs in a child process. If the trace file cannot be opened it ends with code 3,
    // which fails the check. The tracked allocation is never freed, so the leak report has an
    // entry, and std::exit(0) runs the static destructors.
    EXPECT_EXIT(
        {
            gExitFile = std::fopen(trace.c_str(), "w");
            if (gExitFile == nullptr)
                std::_Exit(3);
            Kest::SetProcessStaticsExitTrace(WriteExitStep);
            static int tracked = 0;
            TrackAllocation(&tracked, 24, "leak.cpp", 7);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Six teardown steps are traced, in the reverse of the build order. mem_leaks.txt first exists
    // after the allocation tracker step, and the handlers are gone only by the last step.
    EXPECT_EQ(TestSupport::ReadFile(trace), "crash report transfer leaks=0 handlers=1\n"
                                            "allocation tracker leaks=0 handlers=1\n"
                                            "font render pool lock leaks=1 handlers=1\n"
                                            "pack reader leaks=1 handlers=1\n"
                                            "crash catcher leaks=1 handlers=1\n"
                                            "empty image leaks=1 handlers=0\n");
    // The leak report names the file, line and size given to TrackAllocation.
    EXPECT_NE(TestSupport::ReadFile("mem_leaks.txt").find("leak.cpp(7) : Leak 24 bytes"), std::string::npos);
}

class StaticsAppTest : public AppFixture
{
protected:
    // The catcher is process-wide and outlives each test, so its log folder and crash-window flag
    // are put back along with the log.
    void TearDown() override
    {
        AppFixture::TearDown();
        DestroyLog();
        Kest::CrashCatcher::SetLogFolder("");
        Kest::ProcessCrashCatcher().SetShowCrashWindow(true);
    }

    // A made-up access violation fed to HandleCrash, so no real fault is needed.
    static Platform::CrashInfo AccessViolation()
    {
        Platform::CrashInfo info;
        info.code = Platform::kCrashAccessViolation;
        info.address = 0x1234;
        info.threadId = 0x42;
        return info;
    }
};

TEST_F(StaticsAppTest, ApplicationServesTheCrashCatcherWithItsLogFolder)
{
    Kest::CrashCatcher& catcher = Kest::ProcessCrashCatcher();
    // The crash window is turned off so that HandleCrash does not show a window during the test.
    catcher.SetShowCrashWindow(false);
    TestApp& app = MakeApp();
    app.Private().mProductVersion = "1.2.3";
    // The log starts after the application was made: Init tells the catcher where it is.
    const std::string logs = TestSupport::TestDir() + "/logs";
    CreateLog(logs, 1, false, 0, false);
    // Init passes the log folder to the catcher, even though the log was created after the app.
    app.Init();
    EXPECT_EQ(Kest::CrashCatcher::GetLogFolder(), logs);

    catcher.HandleCrash(AccessViolation());
    const std::string report = TestSupport::ReadFile(logs + "/crash.txt");
    // rfind with start 0 returning 0 checks that the report begins with this line.
    EXPECT_EQ(report.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << report;
    EXPECT_NE(report.find("\r\nProduct: TestProduct\r\nVersion: 1.2.3\r\nTime Loaded: 00:00:00\r\nFullscreen: No\r\n"),
              std::string::npos)
        << report;
    // The report goes to the log folder and not the working folder, and nothing is attached when
    // no demo is being recorded.
    EXPECT_FALSE(TestSupport::FileExists("crash.txt"));
    EXPECT_TRUE(catcher.GetAttachmentPath().empty());

    // Gone with the application: a later report has no program facts.
    mApp.reset();
    catcher.HandleCrash(AccessViolation());
    EXPECT_EQ(TestSupport::ReadFile(logs + "/crash.txt").find("Product:"), std::string::npos);
}

// A crash while recording saves the demo to its file and sets that file as the report's
// attachment. It also leaves the demo neither recording nor playing.
TEST_F(StaticsAppTest, CrashSavesTheDemoBeingRecorded)
{
    Kest::CrashCatcher& catcher = Kest::ProcessCrashCatcher();
    catcher.SetShowCrashWindow(false);
    TestApp& app = MakeApp();
    app.Init();
    app.Demo().SetFileName(TestSupport::TestDir() + "/crashing.dmo");
    app.Demo().SetRecording(true);
    app.Demo().Stream().SetMode(Kest::DemoStream::Mode::Recording);
    catcher.HandleCrash(AccessViolation());
    EXPECT_EQ(catcher.GetAttachmentPath(), app.Demo().FileName());
    EXPECT_TRUE(catcher.GetSendAttachment());
    EXPECT_TRUE(TestSupport::FileExists(app.Demo().FileName()));
    EXPECT_FALSE(app.Demo().IsRecording());
    EXPECT_FALSE(app.Demo().IsPlaying());
}

} // namespace
} // namespace AppTest
