// The application's dialog table, shared pictures, web pages, clipboard, cursor and loading threads, fatal exit.

#include "engine/log.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/dialog.hpp"
#include "platform/fs.hpp"
#include "platform/shell.hpp"
#include "platform/ui.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace AppTest
{
namespace
{

// Fixture for the service tests; it only adds a helper that writes small picture files into the
// working folder.
class AppServicesTest : public AppFixture
{
protected:
    // A 4 x 3 picture file in the test folder.
    static void WritePicture(const std::string& name, std::uint32_t color)
    {
        // 4 x 3 is 12 pixels, so the loop fills every one with the same colour.
        auto picture = ImageLib::Image::Create(4, 3);
        for (int i = 0; i < 12; ++i)
            picture->GetBits()[i] = color;
        ASSERT_TRUE(ImageLib::WritePNG(name, *picture));
    }
};

// --- Dialog table ----------------------------------------------------------------------------------------

// A dialog that counts its deletions; the count outlives the application, which deletes the last ones.
class CountedDialog : public Kest::Dialog
{
public:
    // Header "H" and body "Body" are fixed whatever the factory was asked for; the counter is
    // shared, so it can be read after the dialog and the application are gone.
    CountedDialog(int dialogId, bool isModal, std::shared_ptr<int> deleted)
        : Dialog(nullptr, nullptr, dialogId, isModal, "H", "Body", "", 1), mDeleted(std::move(deleted))
    {
    }
    // Each destruction bumps the shared counter, which is how the tests count deferred and final
    // deletions.
    ~CountedDialog() override { ++*mDeleted; }

private:
    std::shared_ptr<int> mDeleted;
};

// A game that makes its own dialog class and watches the modal hooks.
class DialogApp : public TestApp
{
public:
    // Ignores the header, text and button arguments and always returns a CountedDialog tied to
    // this application's counter.
    std::unique_ptr<Kest::Dialog> CreateDialogObject(int id, bool modal, const std::string&, const std::string&,
                                                     const std::string&, int) override
    {
        return std::make_unique<CountedDialog>(id, modal, deleted);
    }
    // Both hooks only log, so a test can check how many modal layers opened and closed, and in
    // what order.
    void OnModalDialogOpened() override { events.push_back("modal-opened"); }
    void OnModalDialogClosed() override { events.push_back("modal-closed"); }

    // Held by shared_ptr so a test can keep a copy (see the copy taken before mApp.reset) and read
    // it once the application is destroyed.
    std::shared_ptr<int> deleted = std::make_shared<int>(0);
};

class DialogTableTest : public AppFixture
{
protected:
    // Ownership passes to the fixture's mApp before Init, so the fixture tears the application
    // down; the returned reference lives as long as mApp. Clearing events leaves only what the
    // test itself causes.
    DialogApp& App()
    {
        auto app = std::make_unique<DialogApp>();
        DialogApp& ref = *app;
        mApp = std::move(app);
        ref.Init();
        ref.events.clear();
        return ref;
    }
};

// ShowDialog goes through the base factory here, since StartedApp builds a plain TestApp whose
// factory is not overridden; TestApp records the button events the dialog passes on.
TEST_F(DialogTableTest, BaseFactoryMakesAMessageDialogThatAnswersAsButtons)
{
    TestApp& app = StartedApp();
    app.events.clear();
    Kest::Dialog* dialog = app.ShowDialog(7, false, "Quit?", "Really?", "", 1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->id, 7);
    EXPECT_EQ(dialog->header, "Quit?");
    EXPECT_EQ(dialog->lines, "Really?");
    ASSERT_NE(dialog->yes_button, nullptr);
    EXPECT_EQ(dialog->yes_button->label, "YES");
    EXPECT_EQ(dialog->frame_image, nullptr);
    EXPECT_EQ(app.FindDialog(7), dialog);
    EXPECT_EQ(app.GetDialogCount(), 1);
    EXPECT_EQ(dialog->manager, app.GetWidgetManager());

    // Dialog 7's yes arrives as button 2007, its no as 3007.
    dialog->OnButtonDown(1000);
    dialog->OnButtonClicked(1000);
    dialog->OnButtonClicked(1001);
    EXPECT_EQ(app.events, (std::vector<std::string>{"button-down 2007", "button-clicked 2007", "button-clicked 3007"}));
    EXPECT_EQ(dialog->result, 1001);
}

// Worked numbers: width 801 / 2 = 400, x = (801 - 400) / 2 = 200, y = 603 / 5 = 120; the height
// comes from the dialog's preferred height at that width.
TEST_F(DialogTableTest, UnsizedDialogsAreCentredInTheUpperPart)
{
    DialogApp& app = App();
    app.mWidth = 801; // odd, so the integer divisions show
    app.mHeight = 603;
    Kest::Dialog* dialog = app.ShowDialog(1, false, "", "", "", 2);
    const int w = 801 / 2;
    EXPECT_EQ(dialog->width, w);
    EXPECT_EQ(dialog->height, dialog->GetPreferredHeight(w));
    EXPECT_EQ(dialog->x, (801 - w) / 2);
    EXPECT_EQ(dialog->y, 603 / 5);

    // A dialog the game sized keeps its own bounds.
    auto deleted = std::make_shared<int>(0);
    // Built outside the factory, with bounds set before it joins the table, to show AddDialog
    // leaves them alone.
    auto sized = std::make_unique<CountedDialog>(2, false, deleted);
    sized->SetBounds(5, 6, 200, 90);
    Kest::Dialog* kept = sized.get();
    app.AddDialog(std::move(sized));
    EXPECT_EQ(app.FindDialog(2), kept);
    EXPECT_EQ(kept->GetBounds().mX, 5);
    EXPECT_EQ(kept->GetBounds().mY, 6);
    EXPECT_EQ(kept->width, 200);
    EXPECT_EQ(kept->height, 90);
    EXPECT_EQ(kept->dialog_listener, &app) << "the table answers for dialogs made elsewhere";
    // Copy taken first, because app.deleted dies with the application on the next line.
    const std::shared_ptr<int> shown = app.deleted;
    // Destroying the application deletes every dialog still in its table, the shown one and the
    // added one, at once rather than through the deferred list.
    mApp.reset();
    EXPECT_EQ(*deleted, 1) << "the table's dialogs go with the application";
    EXPECT_EQ(*shown, 1);
}

TEST_F(DialogTableTest, ShowingUnderAnOpenIdReplacesAndDeletesLater)
{
    DialogApp& app = App();
    Kest::Dialog* first = app.ShowDialog(5, false, "", "", "", 1);
    // The same id again: the first dialog is taken off the screen and queued for deletion, and the
    // table keeps one entry.
    Kest::Dialog* second = app.ShowDialog(5, false, "", "", "", 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.FindDialog(5), second);
    EXPECT_EQ(app.GetDialogCount(), 1);
    EXPECT_EQ(app.GetDialogTable().GetDialogs(), (std::vector<Kest::Dialog*>{second}));
    Kest::WidgetManager& manager = *app.GetWidgetManager();
    EXPECT_FALSE(manager.HasChild(first)) << "off the screen at once";
    EXPECT_TRUE(manager.HasChild(second));
    EXPECT_EQ(*app.deleted, 0) << "deleted only at the next deferred-deletion pass";
    app.ProcessDeleteLaterList();
    EXPECT_EQ(*app.deleted, 1);

    // An unknown id reports false and queues nothing.
    EXPECT_FALSE(app.RemoveDialog(99, true, true));
    app.RemoveDialogObject(second);
    EXPECT_EQ(app.GetDialogCount(), 0);
    EXPECT_EQ(app.FindDialog(5), nullptr);
    app.ProcessDeleteLaterList();
    EXPECT_EQ(*app.deleted, 2);
}

TEST_F(DialogTableTest, RemovalWithoutDeleteHandsTheDialogBack)
{
    DialogApp& app = App();
    Kest::WidgetManager& manager = *app.GetWidgetManager();
    Kest::Dialog* dialog = app.ShowDialog(3, false, "", "", "", 1);

    // Out of the table only: it stays on the screen.
    EXPECT_TRUE(app.RemoveDialog(3, false, false));
    EXPECT_EQ(app.GetDialogCount(), 0);
    EXPECT_TRUE(manager.HasChild(dialog));
    app.ProcessDeleteLaterList();
    EXPECT_EQ(*app.deleted, 0);

    // The caller owns it again and may give it back under another id.
    manager.RemoveChild(dialog);
    // Safe to wrap in a unique_ptr because the earlier removal neither deleted nor queued it.
    app.AddDialogWithId(30, std::unique_ptr<Kest::Dialog>(dialog));
    EXPECT_EQ(app.FindDialog(30), dialog);
    EXPECT_TRUE(manager.HasChild(dialog));
    // Its own id is still 3: removal by the object looks under 3 and finds nothing.
    app.RemoveDialogObject(dialog);
    EXPECT_EQ(app.FindDialog(30), dialog);
    // Removal by id finds it under 30, takes it off the screen and queues it, so the next pass
    // deletes it.
    app.RemoveDialogById(30);
    EXPECT_FALSE(manager.HasChild(dialog));
    app.ProcessDeleteLaterList();
    EXPECT_EQ(*app.deleted, 1);
}

TEST_F(DialogTableTest, ModalDialogsStackTheirLayers)
{
    DialogApp& app = App();
    Kest::WidgetManager& manager = *app.GetWidgetManager();
    Kest::Dialog* lower = app.ShowDialog(1, true, "", "", "", 1);
    EXPECT_EQ(manager.modal_widget, lower);
    // While a modal dialog is up, widgets beneath it lose mouse and focus.
    EXPECT_EQ(manager.below_modal_flags.remove_flags, Kest::WidgetFlags::ALLOW_MOUSE | Kest::WidgetFlags::ALLOW_FOCUS);
    Kest::Dialog* plain = app.ShowDialog(2, false, "", "", "", 1);
    EXPECT_EQ(manager.modal_widget, lower) << "a modeless dialog takes no layer";
    Kest::Dialog* upper = app.ShowDialog(3, true, "", "", "", 1);
    EXPECT_EQ(manager.modal_widget, upper);
    // The modeless dialog fires no hook: two modal dialogs, two openings.
    EXPECT_EQ(app.events, (std::vector<std::string>{"modal-opened", "modal-opened"}));

    app.RemoveDialogById(2);
    EXPECT_EQ(manager.modal_widget, upper);
    app.RemoveDialogById(3);
    EXPECT_EQ(manager.modal_widget, lower) << "the layer beneath comes back";
    app.RemoveDialogById(1);
    EXPECT_EQ(manager.modal_widget, nullptr);
    EXPECT_TRUE(manager.modal_stack.empty());
    EXPECT_EQ(app.events, (std::vector<std::string>{"modal-opened", "modal-opened", "modal-closed", "modal-closed"}));
    (void)plain;
    app.ProcessDeleteLaterList();
    // All three removals were deferred, so one pass deletes all three.
    EXPECT_EQ(*app.deleted, 3);
}

// A factory that returns nothing still clears what the id held before: ShowDialog removes dialog 4
// and returns null, and adding a null dialog leaves the table empty.
TEST_F(DialogTableTest, AFactoryThatMakesNothingLeavesTheIdEmpty)
{
    class EmptyFactory : public TestApp
    {
    public:
        std::unique_ptr<Kest::Dialog> CreateDialogObject(int, bool, const std::string&, const std::string&,
                                                         const std::string&, int) override
        {
            return nullptr;
        }
    };
    auto owned = std::make_unique<EmptyFactory>();
    EmptyFactory& app = *owned;
    mApp = std::move(owned);
    app.AddDialogWithId(4, std::make_unique<Kest::Dialog>(nullptr, nullptr, 4, false, "", "", "", 1));
    ASSERT_NE(app.FindDialog(4), nullptr);
    EXPECT_EQ(app.ShowDialog(4, false, "", "", "", 1), nullptr);
    EXPECT_EQ(app.FindDialog(4), nullptr);
    EXPECT_EQ(app.GetDialogCount(), 0);
    app.AddDialog(nullptr);
    EXPECT_EQ(app.GetDialogCount(), 0);
}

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

    // Lookup ignores case: the upper-case name finds the same entry, so nothing is loaded again.
    Kest::SharedImageHandle second = app.FindOrMakeSharedImage("GLYPHS.PNG", "", &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(second.GetEntry(), first.GetEntry());

    first.Release();
    second.Release();
    // A handle with no holders survives until the sweep that DoUpdate runs.
    app.FindOrMakeSharedImage("glyphs.png", "", &isNew).Release();
    EXPECT_FALSE(isNew) << "released within the step: still there";
    app.DoUpdate();
    Kest::SharedImageHandle again = app.FindOrMakeSharedImage("glyphs.png", "", &isNew);
    EXPECT_TRUE(isNew) << "the update's sweep removed it";

    // A file that cannot be read still makes an entry, marked new, whose image is null.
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

    // Only web addresses are handed on; a file address is refused before anything runs.
    EXPECT_FALSE(app.OpenUrl("file:///etc/passwd", false));
    EXPECT_FALSE(app.Private().mWatchingUrl) << "a refused address is not watched";
    EXPECT_TRUE(app.OpenUrl("https://example.com/", false));
    EXPECT_TRUE(app.Private().mWatchingUrl);
    // A second call for the address being watched returns true without starting the opener again,
    // so the log must hold a single line.
    EXPECT_TRUE(app.OpenUrl("https://example.com/", false)) << "already being watched";
    // Polls up to 2 s of real time for the opener, then waits 30 ms more so a second, unwanted
    // write would show up.
    for (int i = 0; i < 400 && TestSupport::ReadFile(log).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(TestSupport::ReadFile(log), "https://example.com/\n");

    // An opener that cannot be run makes OpenUrl fail, and nothing is left being watched.
    Platform::SetUrlOpener(TestSupport::TestDir() + "/missing-opener");
    EXPECT_FALSE(app.OpenUrl("http://other.example/", true));
    EXPECT_FALSE(app.Private().mWatchingUrl);
    Platform::SetUrlOpener("");
}

TEST_F(AppServicesTest, ClipboardIsLeftAloneInDemoPlayback)
{
    TestApp& app = StartedApp();
    app.CopyToClipboard("caf\xE9");
    EXPECT_EQ(app.GetClipboardText(), "caf\xE9");
    // While a demo plays back, reads give empty text and writes are dropped; the real clipboard is
    // untouched, so its text is back once playback stops.
    app.Demo().SetPlaying(true);
    app.CopyToClipboard("ignored");
    EXPECT_EQ(app.GetClipboardText(), "");
    app.Demo().SetPlaying(false);
    EXPECT_EQ(app.GetClipboardText(), "caf\xE9");
}

TEST_F(AppServicesTest, CursorThreadFollowsThePointerThePumpNotes)
{
    TestApp& app = StartedApp();
    app.StartThreads();
    EXPECT_TRUE(app.GetCursorState().IsThreadRunning());
    mSource->PushMouseMove(app.GetMainWindow(), 30, 40);
    Drain(3);
    // The cursor thread runs on real time, so this polls for up to about a second.
    for (int i = 0; i < 1000 && app.mDDInterface->CursorX != 30; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(app.mDDInterface->CursorX, 30);
    EXPECT_EQ(app.mDDInterface->CursorY, 40);
    app.RequestShutdown();
    // RequestShutdown joins the cursor thread before it returns.
    EXPECT_FALSE(app.GetCursorState().IsThreadRunning()) << "shutdown waits for the thread";
}

// A game that loads on the loading thread: four tasks counted, three of them completed, each step let
// through by the test. The work never reads the fake clock while it waits.
class LoadingApp : public TestApp
{
public:
    // Opening every gate first lets the work run through instead of blocking the join forever.
    ~LoadingApp() override
    {
        // The work is this object's: it ends and is joined before the object goes.
        allowed = kAllGates;
        WaitForLoadingThread();
    }

    // Step by step: gate 1 sets four tasks and reached 1; gates 2, 3 and 4 each complete one task
    // and set reached to the gate; gate 5 only ends the work, so reached never goes past 4.
    void LoadingThreadWork() override
    {
        workThread = std::this_thread::get_id();
        PassGate(1);
        mNumLoadingThreadTasks = 4;
        reached = 1;
        for (int task = 0; task < 3; ++task)
        {
            PassGate(task + 2);
            ++mCompletedLoadingThreadTasks;
            reached = task + 2;
        }
        PassGate(5);
    }
    void OnLoadingComplete() override
    {
        completeThread = std::this_thread::get_id();
        ++completions;
    }

    void StartLoading() { StartLoadingThread(); }
    void JoinLoading() { WaitForLoadingThread(); }
    // Lets the work past the gate and waits until it has done the step behind it.
    void Step(int gate)
    {
        allowed = gate;
        for (int i = 0; i < 10000 && reached < gate; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(reached, gate);
    }

    // Larger than the last gate (5), so setting allowed to it releases every gate.
    static constexpr int kAllGates = 100;
    // Atomic because the loading thread and the test thread both read and write them; the thread
    // ids and completions are only read once the work has been joined.
    std::atomic<int> allowed{0};
    std::atomic<int> reached{0};
    std::thread::id workThread;
    std::thread::id completeThread;
    int completions = 0;

private:
    // Spins on real sleeps, never on the fake clock, so the test alone decides when the work moves
    // on.
    void PassGate(int gate)
    {
        while (allowed < gate)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(AppServicesTest, LoadingThreadRunsTheWorkAndHandsOverOnTheMainThread)
{
    const std::string debugFile = TestSupport::TestDir() + "/debug.txt";
    const std::string oldDebugFile = Platform::GetEnv("PEBBLY_DEBUG_FILE");
    Platform::SetEnv("PEBBLY_DEBUG_FILE", debugFile);
    // Kept to work out the loading time, in fake-clock milliseconds, that the debug file should
    // report.
    const std::uint32_t constructed = gNow;
    auto* app = new LoadingApp;
    mApp.reset(app);
    app->Init();
    app->Private().mLoopRunning = true;
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.0); // not started

    app->StartLoading();
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.0); // no tasks counted yet
    app->Step(1);
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.0);
    app->Step(2);
    // Progress is completed over counted tasks: 1 / 4 = 0.25 here, 3 / 4 = 0.75 after gate 4.
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.25);

    // The loop goes on while the work runs; nothing is handed over yet.
    app->RunFor(300);
    EXPECT_GT(app->Private().mUpdateCount, 0);
    EXPECT_FALSE(app->Private().mLoadingHandedOver);
    EXPECT_EQ(app->completions, 0);

    app->Step(3);
    app->Step(4);
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 0.75);
    // Everything the fake clock moved since construction, including the 300 ms run, counts as
    // loading time.
    const std::uint32_t loadingMs = gNow - constructed;
    // Set by hand rather than by Step, since reached never becomes 5 and Step(5) would fail.
    app->allowed = 5;
    app->JoinLoading();
    EXPECT_NE(app->workThread, std::this_thread::get_id());
    EXPECT_NE(TestSupport::ReadFile(debugFile).find("Resource Loading Time: " + std::to_string(loadingMs) + "\r\n"),
              std::string::npos)
        << TestSupport::ReadFile(debugFile);
    // The work has ended, but the hand-over is the main thread's, at its next update.
    EXPECT_FALSE(app->Private().mLoadingHandedOver);
    EXPECT_EQ(app->completions, 0);

    app->RunFor(50);
    EXPECT_TRUE(app->Private().mLoadingHandedOver);
    EXPECT_EQ(app->completions, 1);
    EXPECT_EQ(app->completeThread, std::this_thread::get_id());
    // Once handed over, progress reads 1.0 whatever the task counts say.
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0); // though only three of four tasks were counted
    Platform::SetEnv("PEBBLY_DEBUG_FILE", oldDebugFile);
}

TEST_F(AppServicesTest, ScreenSaverErrorsGoToTheLogFolder)
{
    TestApp& app = StartedApp();
    app.Private().mScreenSaverMode = true;
    CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
    // In screen-saver mode the box is not shown: it answers OK even though yes or no was asked,
    // and the text goes into the log folder.
    EXPECT_EQ(app.ShowMessageBox("first text", "Caption", Platform::kMbYesNo), Platform::kIdOk);
    app.ReportFatalError("second text");
    DestroyLog();
    const std::string text = TestSupport::ReadFile(TestSupport::TestDir() + "/logs/ScrError.txt");
    // The first message opens the file and the second follows it on a new line; nothing goes to
    // the working folder.
    EXPECT_EQ(text.rfind("first text ", 0), 0U) << text;
    EXPECT_NE(text.find("\nsecond text "), std::string::npos) << text;
    EXPECT_FALSE(TestSupport::FileExists("ScrError.txt"));
}

TEST_F(AppServicesTest, FatalErrorEndsTheProgramWithItsCode)
{
    // The threadsafe style re-runs the test in a fresh process, needed because the statement
    // starts threads before it exits.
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
