// The application's shared pictures, web pages, clipboard, cursor thread and fatal exit.

#include "tests/framework/app/app_test_support.hpp"

#include "engine/log.hpp"
#include "framework/graphics/image_lib.hpp"
#include "platform/shell.hpp"
#include "platform/ui.hpp"
#include "tests/support/test_files.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

namespace AppTest
{
namespace
{

class AppServicesTest : public AppFixture
{
protected:
    // A 4 x 3 picture file in the test folder.
    static void WritePicture(const std::string& name, std::uint32_t color)
    {
        auto picture = ImageLib::Image::Create(4, 3);
        for (int i = 0; i < 12; ++i)
            picture->GetBits()[i] = color;
        ASSERT_TRUE(ImageLib::WritePNG(name, *picture));
    }
};

TEST_F(AppServicesTest, SharedPicturesAreLoadedOnceAndSweptAfterAnUpdate)
{
    TestApp& app = StartedApp();
    WritePicture("glyphs.png", 0xFF102030);
    bool isNew = false;
    Kest::SharedImageHandle first = app.FindOrMakeSharedImage("glyphs.png", "", &isNew);
    EXPECT_TRUE(isNew);
    ASSERT_NE(first.GetEntry(), nullptr);
    EXPECT_EQ(first->GetWidth(), 4);
    EXPECT_EQ(first->GetBits()[5], 0xFF102030u);
    EXPECT_EQ(first.GetEntry()->mName, "glyphs.png");

    Kest::SharedImageHandle second = app.FindOrMakeSharedImage("GLYPHS.PNG", "", &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(second.GetEntry(), first.GetEntry());

    first.Release();
    second.Release();
    app.FindOrMakeSharedImage("glyphs.png", "", &isNew).Release();
    EXPECT_FALSE(isNew) << "released within the step: still there";
    app.DoUpdate();
    Kest::SharedImageHandle again = app.FindOrMakeSharedImage("glyphs.png", "", &isNew);
    EXPECT_TRUE(isNew) << "the update's sweep removed it";

    Kest::SharedImageHandle missing = app.FindOrMakeSharedImage("missing.png", "", &isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(static_cast<Kest::MemoryImage*>(missing), nullptr);
    // The handles outlive the application here: the table hands them their entries.
    mApp.reset();
}

TEST_F(AppServicesTest, WebPagesOpenOnceAndOnlyForWebAddresses)
{
    TestApp& app = StartedApp();
    const std::string script = TestSupport::TestDir() + "/opener.sh";
    const std::string log = TestSupport::TestDir() + "/opened.txt";
    TestSupport::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Platform::SetUrlOpener(script);

    EXPECT_FALSE(app.OpenUrl("file:///etc/passwd", false));
    EXPECT_FALSE(app.mWatchingUrl) << "a refused address is not watched";
    EXPECT_TRUE(app.OpenUrl("https://example.com/", false));
    EXPECT_TRUE(app.mWatchingUrl);
    EXPECT_TRUE(app.OpenUrl("https://example.com/", false)) << "already being watched";
    for (int i = 0; i < 400 && TestSupport::ReadFile(log).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(TestSupport::ReadFile(log), "https://example.com/\n");

    Platform::SetUrlOpener(TestSupport::TestDir() + "/missing-opener");
    EXPECT_FALSE(app.OpenUrl("http://other.example/", true));
    EXPECT_FALSE(app.mWatchingUrl);
    Platform::SetUrlOpener("");
}

TEST_F(AppServicesTest, ClipboardIsLeftAloneInDemoPlayback)
{
    TestApp& app = StartedApp();
    app.CopyToClipboard("caf\xE9");
    EXPECT_EQ(app.GetClipboardText(), "caf\xE9");
    app.mPlayingDemo = true;
    app.CopyToClipboard("ignored");
    EXPECT_EQ(app.GetClipboardText(), "");
    app.mPlayingDemo = false;
    EXPECT_EQ(app.GetClipboardText(), "caf\xE9");
}

TEST_F(AppServicesTest, CursorThreadFollowsThePointerThePumpNotes)
{
    TestApp& app = StartedApp();
    app.StartThreads();
    EXPECT_TRUE(app.mCursorThreadRunning);
    mSource->PushMouseMove(app.GetMainWindow(), 30, 40);
    Drain(3);
    for (int i = 0; i < 1000 && app.mDDInterface->CursorX != 30; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(app.mDDInterface->CursorX, 30);
    EXPECT_EQ(app.mDDInterface->CursorY, 40);
    app.RequestShutdown();
    EXPECT_FALSE(app.mCursorThreadRunning) << "shutdown waits for the thread";
}

TEST_F(AppServicesTest, ScreenSaverErrorsGoToTheLogFolder)
{
    TestApp& app = StartedApp();
    app.mScreenSaverMode = true;
    CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
    EXPECT_EQ(app.ShowMessageBox("first text", "Caption", Platform::kMbYesNo), Platform::kIdOk);
    app.ReportFatalError("second text");
    DestroyLog();
    const std::string text = TestSupport::ReadFile(TestSupport::TestDir() + "/logs/ScrError.txt");
    EXPECT_EQ(text.rfind("first text ", 0), 0U) << text;
    EXPECT_NE(text.find("\nsecond text "), std::string::npos) << text;
    EXPECT_FALSE(TestSupport::FileExists("ScrError.txt"));
}

TEST_F(AppServicesTest, FatalErrorEndsTheProgramWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestApp& app = StartedApp();
            app.StartThreads();
            app.ReportFatalError("Failed to initialize DirectDraw: test");
            ExitProgram(3);
        },
        testing::ExitedWithCode(3), "FATAL ERROR.*Failed to initialize DirectDraw: test");
}

} // namespace
} // namespace AppTest
