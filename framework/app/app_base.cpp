// The application object's life: construction, Init, shutdown and destruction, the single-instance check,
// deferred deletion, dialog answers as button ids, message boxes and fatal errors, and the hooks of the
// parts built later. The window and its messages are in app_window.cpp, the loop in app_loop.cpp.

#include "framework/app/app_base.hpp"

#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "engine/pak_wrappers.hpp"
#include "engine/random15.hpp"
#include "framework/display/d3d_interface.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/crash.hpp"
#include "platform/fs.hpp"
#include "platform/system_dialogs.hpp"
#include "platform/ui.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{

std::atomic<KestAppBase*> gCurrentApp{nullptr};

// The error log is emptied by the first write of the process.
std::atomic<bool> gErrorLogFirstWrite{true};

// A demo file name that already names its folder: "X:..." or "X:\..." as written on the original system,
// or an absolute path here.
bool DemoNameHasFolder(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    return name.size() >= 2 && (name[1] == ':' || (name.size() >= 3 && name[2] == '\\'));
}

} // namespace

// --- Construction --------------------------------------------------------------------------------------------

KestAppBase::KestAppBase() : mProperties(this)
{
    for (std::size_t i = 0; i < mAdd8BitMaxTable.size(); ++i)
        mAdd8BitMaxTable[i] = static_cast<std::uint8_t>(i < 256 ? i : 255);
    ImageLib::LoadJ2KCodecLibrary();
    Kest::InstallDirect3D();
    const std::string program = Platform::ProgramPath();
    mProductVersion = GetProductVersion(program);
    mProgramFolder = GetFileDir(program, false);
    mConstructTick = Platform::TickMs();
    mNextPresentTime = mConstructTick;
    mAllowFlip = !Platform::IsTabletPC();
    mWidgetManager = std::make_unique<Kest::WidgetManager>(this);
    ConnectWidgetManager();
    MemoryImageHost::SetCurrent(this);
    gCurrentApp = this;
    RegisterWithCrashCatcher(true);
    // Fatal errors can come long before the window (the game's properties, the command line, the demo
    // file): a user who started the program from a launcher sees no terminal, only boxes.
    Platform::InstallSystemMessageBoxes();
}

KestAppBase* KestAppBase::Current()
{
    return gCurrentApp.load();
}

void KestAppBase::ConnectWidgetManager()
{
    mWidgetManager->cursor_kind_handler = [this](int kind) { SetCursorKind(kind); };
    mWidgetManager->is_3d_query = [this]() { return Is3DAccelerated(); };
    mWidgetManager->loop_step_handler = [this]() { return LoopStep(nullptr); };
    mWidgetManager->remove_dialog_handler = [this](int id) { RemoveDialogById(id); };
    mWidgetManager->clipboard_copy = [this](const std::string& text) { CopyToClipboard(text); };
    mWidgetManager->clipboard_text = [this]() { return GetClipboardText(); };
}

KestAppBase::~KestAppBase()
{
    RequestShutdown();

    bool askedFirstQuestion = false;
    const std::string caption = mCaptionPrefix + " " + GetString(Kest::FrameworkText::kHardwareAccelConfirmation);
    if (mIs3DChangedThisSession)
    {
        bool stored = false;
        const bool exists = ReadRegistryBool("Is3D", stored);
        if (!exists && !Is3DRendererFullyReady())
        {
            if (Is3DAccelerated())
            {
                askedFirstQuestion = true;
                const int answer = Platform::ShowMessageBox(GetString(Kest::FrameworkText::kHardwareAccelSwitchedOn),
                                                            caption, Platform::kMbYesNo | Platform::kMbIconQuestion);
                if (answer == Platform::kIdYes)
                    WriteRegistryValue("Is3D", 1);
                else if (mDDInterface)
                    mDDInterface->Is3D = false;
            }
        }
        else
            WriteRegistryValue("Is3D", Is3DAccelerated() ? 1 : 0);
    }
    if (!askedFirstQuestion && Kest::gD3DTrouble && !mScreenSaverMode)
    {
        const int answer = Platform::ShowMessageBox(GetString(Kest::FrameworkText::kHardwareAccelNotWorking), caption,
                                                    Platform::kMbYesNo | Platform::kMbIconQuestion);
        if (answer == Platform::kIdNo)
            WriteRegistryValue("Is3D", 0);
    }

    RemoveAllDialogs();
    mWidgetManager.reset();
    mDeveloperTools.ReleaseOverlay();
    ReleaseSharedImages();
    // The display goes first: its images leave the image set as they are destroyed.
    mDDInterface.reset();
    if (mHWnd != nullptr)
    {
        Platform::SetWindowUserData(mHWnd, nullptr);
        Platform::DestroyAppWindow(mHWnd);
        mHWnd = nullptr;
    }
    Platform::RemoveSystemMessageBoxes();

    WaitForLoadingThread();
    mCursor.DestroyBuiltInCursors();
    if (MemoryImageHost::Current() == this)
        MemoryImageHost::SetCurrent(nullptr);
    KestAppBase* self = this;
    gCurrentApp.compare_exchange_strong(self, nullptr);
    RegisterWithCrashCatcher(false);

    if (mRecordingDemo)
        WriteDemoFile();
    mMutex.reset();
    mDeleteLaterList.clear();
}

// --- Init ----------------------------------------------------------------------------------------------------

void KestAppBase::Init()
{
    mMainThreadId = std::this_thread::get_id();
    mMainKernelThreadId = Platform::CurrentThreadId();
    if (mShutdown)
        return;
    // Again, for a program that chose its display only after making the application.
    Platform::InstallSystemMessageBoxes();

    // The display library is the display backend's entry points; without them nothing can be shown.
    if (!Platform::HasDisplayEntryPoint("DirectDrawCreateEx") && !Platform::HasDisplayEntryPoint("DirectDrawCreate"))
    {
        Platform::ShowMessageBox(GetString(Kest::FrameworkText::kAppRequiresDirectX),
                                 GetString(Kest::FrameworkText::kYouNeedDirectX),
                                 Platform::kMbOk | Platform::kMbIconError);
        ExitProgram(1);
    }

    OnInitStart();
    RegisterWithCrashCatcher(true); // the log folder is known by now
    ReadSettings();

    if (IsVistaOrLater())
    {
        std::string folder = Platform::DataHome() + "/";
        if (!mCompanyName.empty())
            folder += mCompanyName + "/";
        folder += mProdName + "/";
        SetAppDataFolder(folder);
        if (!DemoNameHasFolder(mDemoSession.FileName()))
            mDemoSession.SetFileName(GetAppDataFolder() + mDemoSession.FileName());
    }

    if (!mSkipCommandLine)
        ReadCommandLine();
    if (mScreenSaverMode)
        mEnforceSingleInstance = false;
    if (!SkipChangeDirectory(mProgramFolder))
        Platform::ChangeDirectory(mProgramFolder);
    if (PakInterface* pak = GetPakInterface())
        pak->OpenPack("main.pak");

    mNotifyMessage = Platform::RegisterWindowMessage(mProdName + "Notify");
    // Where no lock can be made in the program's own folder, the runtime folder's lock still keeps two starts
    // in one session apart; where none can be made at all, the program runs unguarded.
    mInstanceFolder = GetInstanceFolder();
    Platform::InstanceResult locked = Platform::AcquireInstanceLock(mInstanceFolder, mProdName + "Mutex", mMutex);
    if (locked == Platform::InstanceResult::kFailed && mInstanceFolder != Platform::RuntimeDir())
    {
        LogPlain("No single-instance lock can be made in " + mInstanceFolder + ": taking the one in " +
                 Platform::RuntimeDir() + " instead");
        mInstanceFolder = Platform::RuntimeDir();
        locked = Platform::AcquireInstanceLock(mInstanceFolder, mProdName + "Mutex", mMutex);
    }
    if (locked == Platform::InstanceResult::kFailed)
        LogPlain("No single-instance lock can be made: another start of the game may run beside this one");
    if (locked == Platform::InstanceResult::kAlreadyRunning)
        OnAlreadyRunning();
    mTimeLoaded = Platform::TickMs();

    if (mPlayingDemo)
    {
        std::string error;
        if (!ReadDemoFile(error))
        {
            mPlayingDemo = false;
            ReportFatalError(error);
            ExitProgram(1);
        }
    }
    // The recording lives in memory until the end of the run: a file that cannot be written is found now,
    // while the user can still choose another folder, not silently at exit.
    else if (mRecordingDemo && !mDemoSession.WriteFile(mTimeLoaded, mProductVersion, mUpdateCount))
    {
        ShowMessageBox("This session cannot be recorded: the demo file " + mDemoSession.FileName() +
                           " cannot be written.",
                       mTitle, Platform::kMbOk | Platform::kMbIconWarning);
    }

    EngineQ::SeedRand15(Platform::TickMs());
    mUnicodeWindowProc = false;
    mCursor.CreateBuiltInCursors();

    OnBeforeDisplaySetup();
    mWidgetManager->SetScaling(Kest::Rect(0, 0, mWidth, mHeight), Kest::Rect(0, 0, mWidth, mHeight));

    if (mIsWindowed && !mDisplayModeChanged)
    {
        const Platform::DesktopInfo desktop = Platform::GetDesktopInfo();
        if (mWidth >= desktop.width || mHeight >= desktop.height)
        {
            mIsWindowed = false;
            mFullScreenForced = true;
        }
    }
    // A desktop mode change is emulated: the monitor's mode never changes, the display scales the picture
    // into the full-screen window instead, so the change always "succeeds" and windowed mode is dropped.

    CreateMainWindow();

    if (mScreenSaverMode)
    {
        SetCursorKind(11);
    }
    OnInitDone();
    mInitDone = true;
}

void KestAppBase::OnAlreadyRunning()
{
    if (!mEnforceSingleInstance)
        return;
    Platform::NotifyInstance(mInstanceFolder.empty() ? GetInstanceFolder() : mInstanceFolder, mProdName + "Mutex");
    ExitProgram(0);
}

std::string KestAppBase::GetInstanceFolder() const
{
    return Platform::RuntimeDir();
}

void KestAppBase::OnOtherInstanceNotified(std::uintptr_t wParam, std::intptr_t)
{
    if (wParam != 0 || mHWnd == nullptr)
        return;
    if (Platform::IsWindowMinimized(mHWnd))
        Platform::RestoreAppWindow(mHWnd);
    Platform::ShowAppWindow(mHWnd, true);
}

// --- Shutdown ------------------------------------------------------------------------------------------------

void KestAppBase::RequestShutdown()
{
    if (mMainThreadId != std::thread::id() && std::this_thread::get_id() != mMainThreadId)
    {
        mShutdownFromOtherThread = true;
        return;
    }
    if (mShutdown)
        return;
    mExitLoop = true;
    mShutdown = true;
    // The demo ends here: a player replaying the same shutdown stops consuming at the same point.
    mDemoSession.RecordClose(true, mUpdateCount);
    OnShutdownRequested();
    while (mCursor.IsThreadRunning())
        PauseMs(10);
    if (!mIsPhysWindowed && mDDInterface && mDDInterface->DirectDraw)
        mDDInterface->DirectDraw->RestoreDisplayMode();
    if (mHWnd != nullptr)
        Platform::HideAppWindow(mHWnd);
    if (mDisplayModeChanged)
        RestoreDisplayMode();
    if (mSettingsRead)
        WriteSettings();
    ImageLib::FreeJ2KCodecLibrary();
}

void KestAppBase::RestoreDisplayMode()
{
    // The monitor's mode was never changed (see Init): only the mark goes.
    mDisplayModeChanged = false;
}

void ExitProgram(int exitCode)
{
    if (KestAppBase* app = KestAppBase::Current())
    {
        app->RestoreDisplayMode();
        app->StopCursorThread();
    }
    std::exit(exitCode);
}

// --- Deferred deletion ---------------------------------------------------------------------------------------

void KestAppBase::DeleteLater(LaterObject object)
{
    mDeleteLaterList.emplace_back(mLoopDepth, std::move(object));
}

void KestAppBase::ProcessDeleteLaterList()
{
    // Taken out first: a destructor may queue more objects.
    std::vector<LaterObject> doomed;
    for (auto it = mDeleteLaterList.begin(); it != mDeleteLaterList.end();)
    {
        if (it->first >= mLoopDepth)
        {
            doomed.push_back(std::move(it->second));
            it = mDeleteLaterList.erase(it);
        }
        else
            ++it;
    }
    doomed.clear();
}

// --- Dialogs -------------------------------------------------------------------------------------------------

void KestAppBase::OnDialogButtonDown(int dialogId, int buttonId)
{
    if (buttonId == kYesButtonId)
        OnButtonDown(dialogId + 2000);
    else if (buttonId == kNoButtonId)
        OnButtonDown(dialogId + 3000);
}

void KestAppBase::OnDialogButtonClicked(int dialogId, int buttonId)
{
    if (buttonId == kYesButtonId)
        OnButtonClicked(dialogId + 2000);
    else if (buttonId == kNoButtonId)
        OnButtonClicked(dialogId + 3000);
}

// --- Message boxes and errors --------------------------------------------------------------------------------

void KestAppBase::PrepareForSystemDialog()
{
    TakeCursorOffScreen();
    if (!mIsPhysWindowed && mDDInterface && mDDInterface->DirectDraw)
    {
        mDDInterface->DirectDraw->FlipToGDISurface();
        mInSystemDialog = true;
    }
}

int KestAppBase::ShowMessageBox(const std::string& text, const std::string& caption, int type)
{
    if (mScreenSaverMode)
    {
        AppendErrorLog(text);
        return Platform::kIdOk;
    }
    PrepareForSystemDialog();
    const int answer = Platform::ShowMessageBox(text, caption, static_cast<unsigned>(type));
    RecoverFromSystemDialog();
    return answer;
}

int KestAppBase::ShowMessageBoxWide(const WString& text, const WString& caption, int type)
{
    return ShowMessageBox(WStringToString(text), WStringToString(caption), type);
}

void KestAppBase::ReportFatalError(const std::string& text)
{
    if (mScreenSaverMode)
    {
        AppendErrorLog(text);
        return;
    }
    PrepareForSystemDialog();
    if (!mShutdown)
        Platform::ShowMessageBox(text, GetString(Kest::FrameworkText::kFatalError),
                                 Platform::kMbOk | Platform::kMbIconError);
    RecoverFromSystemDialog();
}

void KestAppBase::ReportFatalErrorWide(const WString& text)
{
    ReportFatalError(WStringToString(text));
}

void KestAppBase::AppendErrorLog(const std::string& text)
{
    const bool first = gErrorLogFirstWrite.exchange(false);
    // The working folder may not be writable here: the file goes with the logs when they exist.
    const std::string folder = GetLogFolder();
    const std::string path = folder.empty() ? std::string("ScrError.txt") : folder + "/ScrError.txt";
    std::FILE* file = Platform::OpenFile(path, first ? "w" : "a");
    if (file == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof(clock), "%H:%M:%S", &local);
    std::fprintf(file, "%s %s %u\n", text.c_str(), clock, static_cast<unsigned>(Platform::TickMs()));
    std::fclose(file);
}

void KestAppBase::OnUrlOpenIgnored(const std::string&)
{
    mWatchingUrl = false;
}

void KestAppBase::OnUrlOpened(const std::string&)
{
    mWatchingUrl = false;
    if (mShutdownOnUrlOpened)
        RequestShutdown();
}

std::string KestAppBase::GetProductVersion(const std::string&)
{
    // Program files here carry no version resource.
    return {};
}

bool KestAppBase::DeleteFileChecked(const std::string& fileName)
{
    if (mPlayingDemo)
        return true;
    return Platform::RemoveFile(fileName);
}

// --- Files, settings -----------------------------------------------------------------------------------------

bool KestAppBase::ReadBufferFromFile(const std::string& path, Kest::Buffer& buffer, bool keepOutOfDemo)
{
    if (!keepOutOfDemo && (mPlayingDemo || mRecordingDemo))
        return DemoReadBufferFromFile(path, buffer);
    PakFileHandle* file = PakFOpen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    PakFSeek(file, 0, SEEK_END);
    const int size = PakFTell(file);
    PakFSeek(file, 0, SEEK_SET);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
    const std::size_t got = bytes.empty() ? 0 : PakFRead(bytes.data(), 1, size, file);
    PakFClose(file);
    bytes.resize(got);
    buffer.SetData(bytes);
    return true;
}

// --- Images --------------------------------------------------------------------------------------------------

void KestAppBase::AddMemoryImage(Kest::MemoryImage* image)
{
    std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
    mMemoryImageSet.insert(image);
}

void KestAppBase::RemoveMemoryImage(Kest::MemoryImage* image)
{
    {
        std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
        mMemoryImageSet.erase(image);
    }
    DropImageTexture(image);
}

void KestAppBase::ReinitializeAllImages()
{
    std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
    const std::vector<Kest::MemoryImage*> images(mMemoryImageSet.begin(), mMemoryImageSet.end());
    for (Kest::MemoryImage* image : images)
        image->Reinitialize();
}

void KestAppBase::DropAllNativeData()
{
    std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
    const std::vector<Kest::MemoryImage*> images(mMemoryImageSet.begin(), mMemoryImageSet.end());
    for (Kest::MemoryImage* image : images)
        image->DropNativeData();
}

void KestAppBase::DropAllExtraBuffers()
{
    std::lock_guard<std::recursive_mutex> guard(mImageSetLock);
    const std::vector<Kest::MemoryImage*> images(mMemoryImageSet.begin(), mMemoryImageSet.end());
    for (Kest::MemoryImage* image : images)
        image->DropExtraBuffers();
}

// --- Loading thread -----------------------------------------------------------------------------------------

void KestAppBase::StartLoadingThread()
{
    if (mLoadingThreadStarted)
        return;
    mLoadingThrottle = true;
    mLoadingThreadStarted = true;
    mLoadingThread.Start(
        [this]
        {
            LoadingThreadWork();
            Platform::DebugOutput(
                FormatString("Resource Loading Time: %d\r\n", static_cast<int>(Platform::TickMs() - mConstructTick)));
            mLoadingThreadDone = true;
        });
}

void KestAppBase::WaitForLoadingThread()
{
    if (mLoadingThreadStarted)
        mLoadingThread.Join();
}

double KestAppBase::GetLoadingProgress()
{
    if (mLoadingHandedOver)
        return 1.0;
    if (!mLoadingThreadStarted)
        return 0.0;
    const int total = mNumLoadingThreadTasks;
    if (total <= 0)
        return 0.0;
    const double progress = static_cast<double>(mCompletedLoadingThreadTasks) / total;
    return progress > 1.0 ? 1.0 : progress;
}

void KestAppBase::PauseMs(std::uint32_t ms)
{
    Platform::SleepMs(ms);
}
