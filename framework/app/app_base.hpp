#pragma once
// The application object: one per process, made by the program's entry as the game's own application
// class, started with Init, run with Start and deleted at the end. It owns the main window, the widget
// manager, the display, the built-in cursors, the single-instance lock, the queued window messages and the
// frame pacing.
//
// Input never acts where it arrives. The window procedure (WindowProc) queues input and window messages as
// Windows message records, and the main loop hands them to the widget manager one per loop step, on the
// main thread, between logical updates; so input lands in the same place as updates and a demo can record
// and replay it. The loop runs logical time in fixed steps (mFrameTime, 10 ms) and draws whenever no step
// is due, keeping a backlog of real time (at most 200 ms) that updates use up.
//
// Threads: everything runs on the main thread except RequestShutdown, which another thread may call (it
// then only raises a flag the loop polls). Every field another thread polls is atomic.
//
// Parts that other modules fill in later are reached through hooks with safe defaults: the settings store
// (ReadSettings, WriteSettings, the registry reads), the command line, demo recording and playback, the
// cursor and loading threads, dialogs, the developer overlays and keys, shared images.

#include "engine/buffer.hpp"
#include "engine/helpers.hpp"
#include "framework/app/app_registry.hpp"
#include "framework/app/crash_catcher.hpp"
#include "framework/app/cursor_state.hpp"
#include "framework/app/demo.hpp"
#include "framework/app/demo_session.hpp"
#include "framework/app/developer_tools.hpp"
#include "framework/app/dialog_table.hpp"
#include "framework/app/frame_pacer.hpp"
#include "framework/app/http_transfer.hpp"
#include "framework/app/properties.hpp"
#include "framework/app/thread_handle.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/display/shared_image.hpp"
#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/dialog_listener.hpp"
#include "platform/events.hpp"
#include "platform/instance.hpp"
#include "platform/window.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kest
{
class Dialog;
class DDImage;
class Image;
class MemoryImage;
class WidgetManager;
} // namespace Kest

class KestAppBase : public Kest::ButtonListener,
                    public Kest::DialogListener,
                    public Kest::DisplayHost,
                    public Kest::PropertiesHost,
                    public Kest::CrashAppHooks
{
public:
    // An object the main loop deletes later, with the deleter of its own type.
    using LaterObject = std::unique_ptr<void, void (*)(void*)>;
    template <class T> [[nodiscard]] static LaterObject MakeLaterObject(T* object)
    {
        return LaterObject(object, [](void* p) { delete static_cast<T*>(p); });
    }

    // Click codes the widget manager takes.
    static constexpr int kClickLeft = 1;
    static constexpr int kClickLeftDouble = 2;
    static constexpr int kClickMiddle = 3;
    static constexpr int kClickRight = -1;
    static constexpr int kClickRightDouble = -2;
    // The window timer that drives the pointer check and the URL watch.
    static constexpr std::uintptr_t kWindowTimerId = 100;

    // The defaults of every field; the string table's constructor texts; the widget manager. Makes this
    // the process's application.
    KestAppBase();
    KestAppBase(const KestAppBase&) = delete;
    KestAppBase& operator=(const KestAppBase&) = delete;

    // The process's application, or null.
    [[nodiscard]] static KestAppBase* Current();

    // The cursor the game asks for (0..12; others are the arrow), a custom image per kind (kinds above 12
    // are ignored; the image is not owned) and whether the display draws the custom images. Each applies
    // at once.
    void SetCursorKind(int kind);
    [[nodiscard]] int GetCursorKind() const { return mCursor.GetKind(); }
    void SetCursorImage(int kind, Kest::MemoryImage* image);
    void EnableCustomCursors(bool enabled);

    // --- The virtual operations, in table order ------------------------------------------------------------

    // The pacing step; false when it would have to sleep but may not.
    virtual bool AdvanceFrame(bool maySleep);
    // One logical step.
    virtual void DoUpdate();
    // DoUpdate unless updates are suspended or the demo player holds them; whether it ran.
    virtual bool DoUpdateChecked();
    // The per-cycle pass with the cycle's number of logical steps.
    virtual void DoUpdateF(float steps);
    // (Re)creates the main window for the current mode and starts the display on it.
    virtual void CreateMainWindow();
    virtual void RefreshCursor();
    virtual void ReinitializeAllImages();
    virtual void DropAllNativeData();
    virtual void DropAllExtraBuffers();
    // The loading thread's work was handed over to the main thread.
    virtual void OnLoadingComplete() {}
    // Shuts down, asks about hardware acceleration when it was switched, and frees everything.
    ~KestAppBase() override;
    // The last call of Init.
    virtual void OnInitDone() {}
    // The first effect of RequestShutdown.
    virtual void OnShutdownRequested() {}
    // Called by Start after the loop.
    virtual void OnMainLoopExited() {}
    // The loading thread's work, run on that thread; it may count its tasks in mNumLoadingThreadTasks and
    // mCompletedLoadingThreadTasks. Empty in the base: the game loads on the main thread instead.
    virtual void LoadingThreadWork() {}
    // The settings store; nothing is stored until it exists.
    virtual void WriteSettings();
    virtual void ReadSettings();
    // The dialog factory: a message dialog without frame or button images, answering to this application.
    virtual std::unique_ptr<Kest::Dialog> CreateDialogObject(int id, bool modal, const std::string& header,
                                                             const std::string& lines, const std::string& footer,
                                                             int buttonMode);
    // In Init before the display mode is chosen.
    virtual void OnBeforeDisplaySetup() {}
    // Marks a system window as up: the window procedure stops queueing.
    virtual void PrepareForSystemDialog();
    // After anything that blocked the loop: timing, key states and held buttons reset.
    virtual void RecoverFromSystemDialog();
    virtual int ShowMessageBoxWide(const WString& text, const WString& caption, int type);
    // A system box owned by the main window; Platform::MessageBoxType values and answers.
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, int type);
    virtual void ReportFatalErrorWide(const WString& text);
    // The fatal-error box; it does not end the program (callers do).
    void ReportFatalError(const std::string& text) override;
    virtual void AppendErrorLog(const std::string& text);
    // Queues the object; the main loop deletes it at the loop depth where it was queued.
    virtual void DeleteLater(LaterObject object);
    virtual void OnUrlOpenIgnored(const std::string& url);
    virtual void OnUrlOpened(const std::string& url);
    // No web page is opened yet: reported as ignored.
    virtual bool OpenUrl(const std::string& url, bool shutdownWhenOpened);
    // The product version of a program file; the game sets mProductVersion from its configuration.
    virtual std::string GetProductVersion(const std::string& fileName);
    virtual void HideMainWindow();
    // Product, version, time since construction, full screen or not, main thread.
    std::string GetCrashInfoText() override;
    // Form fields of a sent report, by name; no report is ever sent, so nothing asks for them.
    virtual void AddCrashReportFields(std::map<std::string, std::string>& /*fields*/) {}
    // Stops the loop, restores the display mode, hides the window, writes the settings; only the first
    // call acts. From another thread it only asks the loop to call it.
    virtual void RequestShutdown();
    virtual void ReadCommandLine();
    virtual void SplitCommandLine(const std::string& text);
    // An unknown name shows the fatal-error box and ends the program.
    virtual bool HandleCommandLineOption(const std::string& option, const std::string& value);
    // Another start of the program asked for this one: wParam 0 brings the window back to the front.
    virtual void OnOtherInstanceNotified(std::uintptr_t wParam, std::intptr_t lParam);
    // With single-instance enforcement: wake the first instance and end with code 0.
    virtual void OnAlreadyRunning();
    // The folder whose data one running copy owns: the single-instance lock and its wake-up socket live there,
    // so that two starts on it give one program whatever else their environments say. The user's runtime
    // folder, unless the program keeps its data in a folder of its own.
    [[nodiscard]] virtual std::string GetInstanceFolder() const;
    // Runs the main loop until shutdown; returns when it ended.
    virtual void Start();
    virtual void Init();
    // Called at the start of every main-loop pass (the game loads its resources here).
    virtual void LoadResourcesInMainThread() {}
    virtual void OnBeforeDisplayInit() {}
    virtual void OnAfterDisplayInit() {}
    // True keeps the working folder; else Init changes to the program's folder.
    virtual bool SkipChangeDirectory(const std::string& /*folder*/) { return false; }
    // 0..1; 1 after the hand-over.
    virtual double GetLoadingProgress();
    virtual void SetScreenMode(bool windowed, bool is3D, bool force);
    virtual void SetWindowed(bool windowed);
    virtual void ResetScreenMode();
    virtual void SetOffscreenDrawing(bool on);
    // The dialog table (mDialogs) owns its dialogs; one dialog per id.
    // Replaces the dialog under the id by a new one from CreateDialogObject and shows it.
    virtual Kest::Dialog* ShowDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                     const std::string& footer, int buttonMode);
    [[nodiscard]] virtual Kest::Dialog* FindDialog(int id);
    // Takes the dialog under its own id.
    virtual void AddDialog(std::unique_ptr<Kest::Dialog> dialog);
    // Takes the dialog under the id (the dialog there before is removed) as a top-level widget, a modal
    // one as the modal layer. A dialog of width 0 gets half the logical width, its preferred height, and
    // a place centred across and a fifth of the height down.
    virtual void AddDialogWithId(int id, std::unique_ptr<Kest::Dialog> dialog);
    // RemoveDialogById with the dialog's own id (whatever id it was added under).
    virtual void RemoveDialogObject(Kest::Dialog* dialog);
    // Removes the dialog from the table and the widget manager and deletes it later.
    virtual void RemoveDialogById(int id);
    // Takes the dialog out of the table; out of the widget manager too when removeWidget or deleteIt. With
    // deleteIt it is deleted at the next deferred-deletion pass of this loop depth (a caller waiting for
    // its answer in a nested loop still holds it); without, the caller owns it again. False for an
    // unknown id.
    virtual bool RemoveDialog(int id, bool removeWidget, bool deleteIt);
    [[nodiscard]] virtual int GetDialogCount();
    [[nodiscard]] const Kest::DialogTable& GetDialogTable() const { return mDialogs; }
    virtual void OnModalDialogOpened() {}
    virtual void OnModalDialogClosed() {}
    // Now active and not minimised / now inactive or minimised.
    virtual void OnBecameActive() {}
    virtual void OnBecameInactive() {}
    // True for carriage return and for r in either case (Alt+Enter and Alt+R are the program's keys).
    virtual bool SwallowsSystemChar(int character);
    // The developer keys (app_developer.cpp): whether the key was taken (then the widgets do not get it).
    virtual bool HandleDebugKey(int key);
    // Lets the application take a key press before it is queued.
    virtual bool InterceptKeyDown(int /*key*/, bool /*ctrl*/, bool /*alt*/) { return false; }
    virtual void OnCloseRequested() {}
    void OnNew3DTestResult() override {}
    virtual std::string GetExtraCrashInfo() { return {}; }
    bool CheckPropertiesSignature(const Kest::Buffer& /*contents*/, const std::string& /*path*/) override
    {
        return false;
    }
    // Redraws what is dirty and presents it when due; whether it drew.
    virtual bool DrawFrame();
    // Shows the drawn screen (a part when a rectangle is given); recovers a lost display.
    virtual void PresentFrame(const Kest::Rect* rect);
    virtual void OnInitStart() {}
    virtual void MainLoop();
    // One pass of the loop's state machine; false only when the current loop must end (mExitLoop).
    // Modal waits call it in their own loop.
    virtual bool LoopStep(bool* updated = nullptr);
    // LoopStep until an update happened (true) or a step returned false (false).
    virtual bool RunUntilUpdated();
    virtual bool AllowRestore() { return !mWindowDisabled; }

    // The sleeps of the main loop. Tests advance their fake clock here instead.
    virtual void PauseMs(std::uint32_t ms);

    // --- Dialog buttons as button ids -----------------------------------------------------------------------

    // Button 1000 (yes, ok) becomes dialog id + 2000, 1001 (no, cancel) dialog id + 3000; others are dropped.
    void OnDialogButtonDown(int dialogId, int buttonId) override;
    void OnDialogButtonClicked(int dialogId, int buttonId) override;

    // --- Other operations -----------------------------------------------------------------------------------

    // The window procedure of the main window: finds the application through the window's user data.
    static std::intptr_t WindowProcedure(const Platform::WindowMessage& message);
    std::intptr_t WindowProc(const Platform::WindowMessage& message);
    // Takes queued messages from the front and handles them, one or all; whether messages are left.
    bool HandleQueuedMessages(bool onlyOne);
    void UpdateFocusState();
    // Clears the widget manager's key table and the Control and Alt flags.
    void ClearKeyStates();
    bool TakeMousePressedFlag();
    bool TakeMouseReleasedFlag();
    void BlockAltEnterToggle(bool blocked) { mAltEnterBlocked = blocked; }

    // Resets the time backlog; with hold, each finished cycle drops its backlog for the next 1000 ms.
    void ResetTiming(bool hold);
    void ProcessDeleteLaterList();
    template <class T> void DeleteLaterObject(T* object) { DeleteLater(MakeLaterObject(object)); }

    // Starts the display on the main window in its physical mode; 0 or a display result.
    int InitDisplay();
    void SetHardwareAcceleration(bool on, bool reinitialize);
    // The display's refresh rate into mRefreshRate.
    void RecordDisplayMode();
    // Puts back a display mode the program changed.
    void RestoreDisplayMode();
    // In demo playback true without touching the file; else whether deleting it worked.
    bool DeleteFileChecked(const std::string& fileName);
    [[nodiscard]] bool IsScreenSaverMode() const { return mScreenSaverMode; }
    // What the display's 3-D renderer and capability test read of the application.
    [[nodiscard]] std::string GetRegistryKey() const override { return mRegKey; }
    [[nodiscard]] bool IsPlayingDemo() const override { return mPlayingDemo; }
    [[nodiscard]] bool IsMinimizePending() const override { return mMinimizePending; }
    // The 3-D renderer clears its target to black at each scene start while the flag is set (the game
    // sets it while paused).
    void SetRendererFlag(bool flag);
    // The 3-D capability test ran and found nothing that rules the 3-D path out; fully: not even a warning.
    [[nodiscard]] bool Is3DRendererReady() const;
    [[nodiscard]] bool Is3DRendererFullyReady() const;
    // Bytes of video memory the display reports in all; 0 before the display exists or when it cannot say.
    [[nodiscard]] int GetVideoMemory() const;

    // The image set (memory and surface images register themselves).
    void AddMemoryImage(Kest::MemoryImage* image) override;
    void RemoveMemoryImage(Kest::MemoryImage* image) override;

    // The string table and the property tables.
    [[nodiscard]] std::string GetString(const std::string& key, const std::string& defaultText) const
    {
        return mProperties.GetString(key, defaultText);
    }
    [[nodiscard]] std::string GetString(const Kest::StringTableText& text) const { return mProperties.GetString(text); }
    [[nodiscard]] bool GetBoolean(const std::string& key, bool defaultValue) const
    {
        return mProperties.GetBoolean(key, defaultValue);
    }
    [[nodiscard]] int GetInteger(const std::string& key, int defaultValue) const
    {
        return mProperties.GetInteger(key, defaultValue);
    }
    [[nodiscard]] double GetDouble(const std::string& key, double defaultValue) const
    {
        return mProperties.GetDouble(key, defaultValue);
    }
    // The key's value, or the type's zero (empty, false, 0, 0.0) when the key has none.
    [[nodiscard]] std::string GetString(const std::string& key) const { return mProperties.GetString(key); }
    [[nodiscard]] bool GetBoolean(const std::string& key) const { return mProperties.GetBoolean(key); }
    [[nodiscard]] int GetInteger(const std::string& key) const { return mProperties.GetInteger(key); }
    [[nodiscard]] double GetDouble(const std::string& key) const { return mProperties.GetDouble(key); }
    [[nodiscard]] std::vector<std::string> GetStringVector(const std::string& key) const
    {
        return mProperties.GetStringVector(key);
    }
    // Insert the entry or replace the value of an existing key.
    void SetPropertyString(const std::string& key, const WString& value) { mProperties.SetPropertyString(key, value); }
    void SetPropertyBool(const std::string& key, bool value) { mProperties.SetPropertyBool(key, value); }
    void SetPropertyInt(const std::string& key, int value) { mProperties.SetPropertyInt(key, value); }
    void SetPropertyDouble(const std::string& key, double value) { mProperties.SetPropertyDouble(key, value); }
    // See PropertyTables: a failure shows the fatal-error box and gives false; the caller decides whether
    // to go on.
    bool LoadPropertiesFile(const std::string& path, bool required, bool checkSignature)
    {
        return mProperties.LoadPropertiesFile(path, required, checkSignature);
    }
    bool LoadDefaultProperties() { return mProperties.LoadDefaultProperties(); }
    [[nodiscard]] Kest::PropertyTables& GetProperties() { return mProperties; }
    bool ReadBufferFromFile(const std::string& path, Kest::Buffer& buffer, bool keepOutOfDemo) override;

    // Registry settings under mRegKey; each call except RegistryDeleteValue is a demo pass-through.
    bool WriteRegistryValue(const std::string& name, std::uint32_t type, const std::uint8_t* data, std::uint32_t count);
    bool WriteRegistryValue(const std::string& name, int value); // REG_DWORD
    bool WriteRegistryString(const std::string& name, const std::string& text) override;
    bool WriteRegistryInt(const std::string& name, int value);
    bool WriteRegistryBool(const std::string& name, bool value);
    bool WriteRegistryData(const std::string& name, const std::uint8_t* data, std::uint32_t count);
    bool ReadRegistryValue(const std::string& name, std::uint32_t& type, std::uint8_t* buffer, std::uint32_t& count);
    bool ReadRegistryString(const std::string& name, std::string& text);
    bool ReadRegistryInt(const std::string& name, int& value);
    bool ReadRegistryBool(const std::string& name, bool& value);
    bool ReadRegistryData(const std::string& name, std::uint8_t* buffer, std::uint32_t& count);
    bool RegistryDeleteKey(const std::string& keyPath);
    bool RegistryDeleteValue(const std::string& name);
    bool RegistryListKeys(const std::string& keyPath, std::vector<std::string>& names);

    // Demo pass-throughs and notes (recorded while recording, answered from the demo while playing).
    void DemoPassBuffer(Kest::Buffer& buffer);
    void DemoPassInt(int& value);
    // A boolean byte (0 or 1): a recorded 5 comes back as 1, in the recording run as in playback.
    void DemoPassByte(bool& value) override;
    void DemoPassByte(unsigned char& value);
    void DemoPassString(std::string& text) override;
    void DemoRecordText(const std::string& text);
    void DemoRecordNumber(int number);
    void AddDemoMarker(const std::string& name);
    // Whether the file opens through the pack-aware wrappers; record 14.
    bool FileExists(const std::string& path);
    // Creates the folders of the path and writes the file; record 16. Nothing is written in playback.
    bool WriteFileData(const std::string& path, const std::uint8_t* data, std::size_t count);
    // ReadBufferFromFile as a demo pass-through (record 15).
    bool DemoReadBufferFromFile(const std::string& path, Kest::Buffer& buffer);
    // The thread table of demos (record 22): while a demo records or plays, registered threads are
    // numbered in registration order, and the update at which the game saw a thread end is recorded
    // and replayed. Main thread.
    void RegisterThread(Kest::ThreadHandle& thread);
    // Waits without limit for the thread to end and drops it from the table.
    void WaitForThread(Kest::ThreadHandle& thread);
    // Whether the thread has ended; in playback, whether the demo says it ended at this update (then
    // waiting for it if it is slower this time).
    bool CheckThreadDone(Kest::ThreadHandle& thread);
    // The frame pacing and the demo session, for the loop's owners and tests.
    [[nodiscard]] Kest::FramePacer& Pacer() { return mPacer; }
    [[nodiscard]] Kest::DemoSession& Demo() { return mDemoSession; }

    [[nodiscard]] Kest::WidgetManager* GetWidgetManager() const { return mWidgetManager.get(); }
    // Gives the widget manager the pointer shapes, the 3-D mode and the loop step and dialog removal a
    // waiting dialog runs; again after replacing the manager.
    void ConnectWidgetManager();
    [[nodiscard]] Platform::WindowHandle GetMainWindow() const { return mHWnd; }
    [[nodiscard]] int GetLoopDepth() const { return mLoopDepth; }
    // Whether MainLoop is running (from its start until it returns).
    [[nodiscard]] bool IsLoopRunning() const { return mLoopRunning; }

    // Shared pictures (app_shared_images.cpp): the handle on the entry of a file name and variant, made and
    // filled on first use; *isNew tells the one caller that prepares the picture.
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string& variant,
                                                  bool* isNew = nullptr);
    // A display image of a picture file, with its alpha companion unless lookForCompanion is false (for a
    // caller that merges an alpha picture of its own); null when the file cannot be read.
    [[nodiscard]] std::unique_ptr<Kest::DDImage> LoadDisplayImage(const std::string& fileName, bool commit,
                                                                  bool lookForCompanion = true);
    // A new image holding a copy of the whole image; null without an image.
    [[nodiscard]] std::unique_ptr<Kest::DDImage> DuplicateImage(Kest::Image* image);
    // The clipboard (app_dialogs.cpp), Windows-1252 texts. In demo playback nothing is copied and the text read
    // is the recorded one (record 18).
    void CopyToClipboard(const std::string& text) override;
    [[nodiscard]] std::string GetClipboardText();
    // Ends and joins the cursor thread (the fatal exit, before the static objects go).
    void StopCursorThread() { mCursor.StopThread(); }
    // The cursor part; what is changed through it shows at the next RefreshCursor.
    [[nodiscard]] Kest::CursorState& GetCursorState() { return mCursor; }

    // Developer tools. The overlays redraw their text images; DrawFrame places them.
    void DrawFpsOverlay();
    void DrawCursorPosOverlay(int x, int y);
    void DrawDemoOverlay();
    // Builds the video statistics and shows them in a box.
    void GetVideoStatsText();
    // The screen as "_screenshots/image<N>.png" in the data folder, N one above the highest there.
    void SaveScreenshot();
    // Every registered image, a thumbnail of each and an HTML index into "_dump" in the data folder.
    void DumpImages();
    // Re-reads the tuned constants; true when a watched source file changed (always false outside
    // developer builds).
    bool ReloadTuningValues();
    // The crash report's demo steps: ends and writes a demo being recorded (its path, or "");
    // stops recording and playing.
    std::string SaveRecordedDemo() override;
    [[nodiscard]] Kest::DeveloperTools& GetDeveloperTools() { return mDeveloperTools; }
    void StopDemos() override;

    // --- Data -----------------------------------------------------------------------------------------------

private:
    // The pacing state and switches; the demo being recorded or played and its playback controls.
    Kest::FramePacer mPacer;
    Kest::DemoSession mDemoSession;

protected:
    // The game's names for the switches the pacer and the demo session own.
    int& mFrameTime{mPacer.mFrameTime};
    int& mRefreshRate{mPacer.mRefreshRate};
    bool& mPaceByRefresh{mPacer.mPaceByRefresh};
    double& mUpdateMultiplier{mPacer.mUpdateMultiplier};
    bool& mRecordingDemo{mDemoSession.mRecordingDemo};
    bool& mPlayingDemo{mDemoSession.mPlayingDemo};

private:
    // The loop (the pacing state lives in mPacer, the display's own switches in DisplayHost).
    bool mExitLoop = false; // ends the current loop step at once
    bool mLoopRunning = false;
    Kest::AppRegistry mRegistry;
    bool mIs3DChangedThisSession = false;
    int mLoopDepth = 0; // loop steps running inside each other
    bool mDrawing = false;
    bool mLastDrawSkipped = false;
    std::uint32_t mLastDisplayChangeTime = 0;
    Kest::Dialog* mDemoDialog = nullptr; // the playback control box taking the window's input
    std::uint32_t mLastInputTime = 0;
    int mSleepCount = 0;
    std::atomic<int> mDrawCount{0}; // read by the cursor thread
    int mStepMode = 0;              // 0 off, 1 one step to run, 2 frozen
    std::uint32_t mLastPresentTime = 0;
    std::atomic<std::uint32_t> mNextPresentTime{0}; // read by the cursor thread
    int mTotalDrawTime = 0;
    int mPresentCount = 0;
    int mDirtyUpdateCount = 0;
    int mFpsDrawTime = 0;
    int mFpsDrawCount = 0;
    int mLastPresentDuration = 0;

protected:
    // Logical updates run since the start; the game reads it, the loop and the demo player count it.
    int mUpdateCount = 0;
    // What the game sets before Init (its identity and the window it starts in) and may read later.
    std::string mCompanyName; // folder level above the product's data folder
    std::string mProdName = "Product";
    std::string mTitle = "KestApp";
    std::string mRegKey;
    std::string mProductVersion;
    std::unique_ptr<Kest::WidgetManager> mWidgetManager;
    bool mIsWindowed = true;     // asked for
    bool mIsPhysWindowed = true; // the window that exists now
    bool mDisplayModeChanged = false;
    bool mFullScreenForced = false;
    bool mDebugKeysEnabled = false;

    // Progress of the loading work, which sets them from its thread: GetLoadingProgress is completed / total.
    std::atomic<int> mNumLoadingThreadTasks{0};
    std::atomic<int> mCompletedLoadingThreadTasks{0};

    // The hooks of parts built later: each is the behaviour of a program without them.
    // The cursor thread: follows the pointer position the pump notes.
    virtual void StartCursorThread();
    // Loading thread (once): runs LoadingThreadWork, prints the time since construction and marks itself
    // done; the main thread hands over at its next guarded update. The main loop is throttled until then.
    virtual void StartLoadingThread();
    // Returns once the loading work has returned (the thread is joined); at once when it never started.
    void WaitForLoadingThread();
    // Demo playback: one step of the player; whether the player holds the next update.
    virtual void DemoPlaybackStep();
    [[nodiscard]] virtual bool DemoHoldsUpdate();
    // Demo recording of a handled message, a mouse enter or leave, a close, the hand-over.
    virtual void RecordDemoMessage(const Platform::WindowMessage& message);
    virtual void RecordDemoMouseInside(bool inside);
    virtual void RecordDemoClose();
    virtual void RecordDemoHandOver();
    // Record 23 of every display (re)initialisation.
    void RecordDemoDisplayMode();
    // A damaged demo: "Invalid demo file." and the end of the program.
    virtual void OnDemoDamaged();
    // The HTTP transfers' demo side (record 17), installed for the application's life; it answers from
    // mRecordingDemo and mPlayingDemo.
    std::unique_ptr<Kest::HTTPDemoHook> MakeHttpDemoHook();
    std::unique_ptr<Kest::HTTPDemoHook> mHttpDemoHook{MakeHttpDemoHook()};
    void ReplayDemoEvent(const Kest::DemoEvent& event);
    Kest::AppRegistry& Registry();
    // Reads the demo file for playback; false with a message when it cannot.
    virtual bool ReadDemoFile(std::string& error);
    virtual void WriteDemoFile();
    // The keys the demo player takes while it plays (characters) and the developer overlay.
    virtual void HandleDemoPlaybackKey(int character);
    // The playback controls' two boxes, each shown over the window until answered; they return the box's
    // answer (Kest::Dialog::kNoResult when the box was closed some other way or the program ends).
    virtual int ShowMarkerListDialog();
    virtual int ShowJumpToTimeDialog();
    // Runs a box of the playback controls to its answer: the demo stands still meanwhile (no updates, no
    // replayed records) and the window's own input reaches the box, as with a system dialog over the window.
    // The dialog stays in the table for the caller to read and remove.
    int RunDemoControlDialog(Kest::Dialog* dialog);
    virtual void DrawDeveloperOverlay();
    // Puts the overlay's text image onto the screen image of a frame about to be presented.
    virtual void PlaceDeveloperOverlay();
    // Makes this application the crash catcher's (or lets go of it) and tells the catcher the log folder.
    void RegisterWithCrashCatcher(bool registered);
    // The shared-image sweep after each update and the table's release at the end.
    virtual void SweepSharedImages();
    virtual void ReleaseSharedImages();

    // Once a second from DrawFrame: suspends updates while the user is idle past the screen saver's time.
    void IdlePoll();

    Kest::PropertyTables mProperties;

private:
    // Tests set up and check private state through their fixture's accessor.
    friend class KestAppBaseTestAccess;

    // In screen-saver mode the filter sees every message first; true when it handled it (with result).
    bool ScreenSaverFilter(const Platform::WindowMessage& message, std::intptr_t& result);
    void HandleMessage(const Platform::WindowMessage& message);
    void HandleMouseMessage(const Platform::WindowMessage& message);
    void HandleTimerMessage();
    void QueueMessage(const Platform::WindowMessage& message);
    void PumpWindowMessages();
    // The application as the pacer's host (app_loop.cpp).
    class PacerLink;
    void DoHandOver();
    void RemoveAllDialogs();
    // Keeps the pointer position for the cursor thread; on the main thread, after each pump.
    void NotePointerForCursorThread();
    // Before a system box: the pointer leaves the picture for the box, so the drawn cursor leaves the screen.
    void TakeCursorOffScreen();

    // Identity and configuration.
    std::uint32_t mTimeLoaded = 0; // tick count after the single-instance check
    std::string mCaptionPrefix;    // before the captions of the hardware-acceleration questions
    std::string mProgramFolder;
    int mPreferredX = -1; // windowed top-left; -1 centres the window
    int mPreferredY = -1;
    // The windowed window was placed before a window manager framed it, so without the frame's size: the
    // first move message with the frame known checks the place again (PlaceFramedWindow). mPlaceX, mPlaceY:
    // the frame's corner asked for.
    bool mPlacePending = false;
    int mPlaceX = 0;
    int mPlaceY = 0;
    void PlaceFramedWindow();
    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    bool mSkipCommandLine = false;
    std::unique_ptr<Platform::InstanceLock> mMutex; // the single-instance lock; null when another runs
    std::string mInstanceFolder;                    // where the lock was asked for (the runtime folder's fallback)
    bool mEnforceSingleInstance = true;
    std::uint32_t mNotifyMessage = 0; // the message a second start sends
    // Entry i is min(i, 255) for i below 512: the additive kernels index it with channel sums.
    std::array<std::uint8_t, 512> mAdd8BitMaxTable{};

    // Life, window and messages.
    std::thread::id mMainThreadId;
    std::uint64_t mMainKernelThreadId = 0; // the same thread as the crash report names threads
    bool mHidden = false;
    std::atomic<bool> mShutdown{false}; // polled by the cursor and loading threads
    bool mFullScreenFailed = false;
    bool mInitDone = false;
    std::uint32_t mConstructTick = 0;
    Platform::WindowHandle mHWnd = nullptr;
    // Only received close messages on the original system; none is made here, so it stays null.
    Platform::WindowHandle mInvisHWnd = nullptr;
    bool mScreenSaverMode = false;
    bool mAllowMonitorPowerOff = true;
    std::list<Platform::WindowMessage> mMessageQueue;
    bool mOffscreenDrawing = false;
    bool mSettingsRead = false;
    bool mWatchingUrl = false;
    bool mShutdownOnUrlOpened = false;
    std::string mWatchedUrl;
    std::uint32_t mUrlOpenTime = 0;
    std::uint32_t mLastTimerTick = 0; // the last timer message handled
    std::uint32_t mTimerRunStart = 0; // start of the current run of timer ticks without a gap over 500 ms
    std::set<Kest::MemoryImage*> mMemoryImageSet;
    std::list<std::pair<int, LaterObject>> mDeleteLaterList; // (loop depth, object)

    // Input and focus.
    bool mMouseIn = false;
    bool mActive = true;
    bool mMinimized = false;
    bool mMinimizePending = false;
    bool mWindowDisabled = false;
    bool mHasFocus = true;
    bool mMousePressedFlag = false;
    bool mMouseReleasedFlag = false;
    bool mAltEnterBlocked = true;
    bool mCtrlDown = false;
    bool mAltDown = false;

    // Loading thread and shutdown. The flags another thread writes or polls are atomic.
    bool mUseLoadingThread = true;
    std::atomic<bool> mLoadingThreadStarted{false};
    std::atomic<bool> mLoadingThreadDone{false};
    bool mLoadingHandedOver = false;
    bool mLoadingThrottle = false;
    std::atomic<bool> mShutdownFromOtherThread{false};
    bool mForcePresent = false;
    bool mUnicodeWindowProc = false;

    // Settings.
    int mMuteCount = 0;
    int mAutoMuteCount = 0;
    bool mWaitForVSync = false;
    bool mLastRunEnded = true; // the previous run shut down cleanly
    bool mAllowMaximize = false;

    // Suspension by the idle poll, the lost display, the monitor-power command.
    bool mSuspended = false;
    bool mDisplayLost = false;
    std::uint32_t mLastRecoveryAttempt = 0;
    std::uint32_t mLastIdlePoll = 0;
    std::uint32_t mLastIdleSettingsRead = 0;
    std::uint32_t mIdleLimitMs = 60000;
    bool mScreenSaverActive = true;
    std::uint32_t mLastMonitorPowerTime = 0;

    // Parts with their own files; the application's members of the same names forward to them.
    Kest::DialogTable mDialogs;
    Kest::DeveloperTools mDeveloperTools;
    // Guards mMemoryImageSet when no display exists to lend its lock.
    std::recursive_mutex mImageSetLock;
    Kest::SharedImageTable mSharedImageTable; // guarded by the display's lock
    // Declared after every field its thread reads, so the thread ends before they go.
    Kest::CursorState mCursor;
    Kest::ThreadHandle mLoadingThread;
    // The screen-saver filter: busy for good once it closed the window; pointer moves seen.
    bool mSaverFilterBusy = false;
    bool mSaverPointerKnown = false;
    int mSaverLastX = 0;
    int mSaverLastY = 0;
    int mSaverMoveCount = 0;
};

// Puts back a display mode the program changed and ends the process with the code; the static objects'
// destructors still run. Fatal paths of the framework leave through it.
[[noreturn]] void ExitProgram(int exitCode);
