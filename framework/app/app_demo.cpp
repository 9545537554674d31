// KestAppBase: demo recording and playback, its pass-throughs and the playback controls.
#include "engine/log.hpp"
#include "engine/pak_wrappers.hpp"
#include "framework/app/app_base.hpp"
#include "framework/app/demo_controls.hpp"
#include "framework/app/demo_dialogs.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <cstdio>

namespace
{

// One pass of a playback control box's loop.
constexpr std::uint32_t kDemoDialogStepMs = 10;

// Record 17 for the process's HTTP transfers, on the main thread (PollStatus and its callers).
class AppHttpDemoHook final : public Kest::HTTPDemoHook
{
public:
    // The hook keeps references to the session and to the application's update counter, not
    // copies, so every call reads the count current at that moment; the hook must not outlive
    // either of them.
    AppHttpDemoHook(Kest::DemoSession& session, const int& updateCount) : mSession(session), mUpdateCount(updateCount)
    {
        // Installing replaces whatever hook was set before, so the most recently constructed hook
        // is the one HTTP transfers use.
        Kest::HTTPTransfer::SetDemoHook(this);
    }
    AppHttpDemoHook(const AppHttpDemoHook&) = delete;
    AppHttpDemoHook& operator=(const AppHttpDemoHook&) = delete;
    ~AppHttpDemoHook() override
    {
        // The hook is cleared only while it is still the installed one, so destroying an older
        // hook leaves a newer hook in place.
        if (Kest::HTTPTransfer::GetDemoHook() == this)
            Kest::HTTPTransfer::SetDemoHook(nullptr);
    }

    bool IsPlayingDemo() const override { return mSession.IsPlaying(); }
    bool IsRecordingDemo() const override { return mSession.IsRecording(); }

    // Playback supplies the result and the content through the out-parameters, and the session
    // gets the update count read at this call.
    bool ReplayResult(std::uint32_t transferId, int& result, std::string& content) override
    {
        return mSession.ReplayHttpResult(transferId, result, content, mUpdateCount);
    }

    void RecordResult(std::uint32_t transferId, int result, const std::string& content) override
    {
        mSession.RecordHttpResult(transferId, result, content, mUpdateCount);
    }

    void OnReplayMissing(std::uint32_t) override { mSession.OnHttpReplayMissing(); }

private:
    Kest::DemoSession& mSession;
    const int& mUpdateCount;
};

} // namespace

// The hook refers to mDemoSession and mUpdateCount, so the caller must destroy it before this
// application object.
std::unique_ptr<Kest::HTTPDemoHook> KestAppBase::MakeHttpDemoHook()
{
    return std::make_unique<AppHttpDemoHook>(mDemoSession, mUpdateCount);
}

// mPlayingDemo is cleared first: DemoPlaybackStep returns at once while it is false, so a loop
// step run while the error is reported replays no more records.
void KestAppBase::OnDemoDamaged()
{
    mPlayingDemo = false;
    ReportFatalError("Invalid demo file.");
    ExitProgram(0);
}

// Short events carry mouse moves and button presses. For a move, a and b are the position. For a
// press or release, a is the button and the position is the stream's last demo mouse position, so
// a button record depends on the move records replayed before it.
void KestAppBase::ReplayDemoEvent(const Kest::DemoEvent& event)
{
    Kest::WidgetManager* manager = mWidgetManager.get();
    const Kest::DemoStream& stream = mDemoSession.Stream();
    if (event.isShort)
    {
        if (event.code == Kest::kDemoShortMouseMove)
            manager->HandleMouseMoveOrDrag(event.a, event.b);
        else if (event.flag)
            manager->HandleMouseDown(stream.mLastDemoMouseX, stream.mLastDemoMouseY, event.a);
        else
            manager->HandleMouseUp(stream.mLastDemoMouseX, stream.mLastDemoMouseY, event.a);
        return;
    }
    switch (event.code)
    {
    case Kest::kDemoMouseAbsolute:
    case Kest::kDemoMouseWide:
        manager->HandleMouseMoveOrDrag(event.a, event.b);
        break;
    // Becoming active in full screen invalidates the whole tree so the screen is redrawn. Losing
    // activation while a URL is watched counts that URL as opened.
    case Kest::kDemoActivate:
        mActive = event.flag;
        UpdateFocusState();
        if (mActive && !mIsWindowed)
            manager->InvalidateTree();
        if (mWatchingUrl && !mActive)
            OnUrlOpened(mWatchedUrl);
        break;
    case Kest::kDemoMinimize:
        // A minimize record is ignored once shutdown has begun. Only a real change of state is
        // applied, and only a restore invalidates the tree, but the focus state is refreshed in
        // every other case.
        if (mShutdown)
            break;
        if (event.flag != mMinimized)
        {
            mMinimized = event.flag;
            if (!mMinimized)
                manager->InvalidateTree();
        }
        UpdateFocusState();
        break;
    case Kest::kDemoKeyDown:
        manager->HandleKeyDown(event.a);
        break;
    case Kest::kDemoKeyUp:
        manager->HandleKeyUp(event.a);
        break;
    case Kest::kDemoChar:
        manager->HandleKeyChar(static_cast<char>(event.a));
        break;
    case Kest::kDemoClose:
        RequestShutdown();
        break;
    case Kest::kDemoMouseEnter:
        mMouseIn = true;
        RefreshCursor();
        break;
    case Kest::kDemoMouseLeave:
        manager->HandleMouseExit();
        mMouseIn = false;
        RefreshCursor();
        break;
    // The recorded hand-over is what DoUpdateChecked compares with mLoadingHandedOver before it
    // lets an update run during playback.
    case Kest::kDemoLoadingComplete:
        mDemoSession.NoteRecordedHandOver();
        break;
    case Kest::kDemoMouseWheel:
        manager->HandleMouseWheel(event.a);
        break;
    // Restores what RecordDemoDisplayMode stored: the windowed flag, and the refresh rate in a.
    case Kest::kDemoDisplayMode:
        mIsWindowed = event.flag;
        mRefreshRate = event.a;
        break;
    default:
        break;
    }
}

// Replays every event the session reports as due at the current update count. Events with replay
// false are consumed but not acted on. The damage check runs only after the loop has ended.
void KestAppBase::DemoPlaybackStep()
{
    if (!mPlayingDemo)
        return;
    mDemoSession.SyncMode();
    Kest::DemoEvent event;
    // mShutdown is checked before each event, so a replayed close that begins shutdown leaves any
    // later records unread.
    while (!mShutdown && mDemoSession.NextDueEvent(mUpdateCount, event))
        if (event.replay)
            ReplayDemoEvent(event);
    NotePointerForCursorThread();
    if (mDemoSession.IsDamaged())
        OnDemoDamaged();
}

// DoUpdateChecked refuses the update while this is true, which keeps playback from running ahead
// of the recorded stream.
bool KestAppBase::DemoHoldsUpdate()
{
    return mDemoSession.HoldsUpdate(mUpdateCount);
}

void KestAppBase::RecordDemoMessage(const Platform::WindowMessage& message)
{
    if (message.message == Platform::WM_CLOSE)
        return; // recorded by RecordDemoClose
    // The last argument records whether the message was addressed to the main window rather than
    // to another window.
    mDemoSession.RecordWindowMessage(message.message, message.wParam, message.lParam, message.window == mHWnd,
                                     mUpdateCount);
}

void KestAppBase::RecordDemoMouseInside(bool inside)
{
    mDemoSession.RecordMouseInside(inside, mUpdateCount);
}

void KestAppBase::RecordDemoClose()
{
    mDemoSession.RecordClose(mShutdown, mUpdateCount);
}

void KestAppBase::RecordDemoHandOver()
{
    mDemoSession.RecordHandOver(mUpdateCount);
}

void KestAppBase::RecordDemoDisplayMode()
{
    mDemoSession.RecordDisplayMode(mIsWindowed, mRefreshRate, mUpdateCount);
}

bool KestAppBase::ReadDemoFile(std::string& error)
{
    return mDemoSession.ReadFile(mProductVersion, mTimeLoaded, error);
}

void KestAppBase::WriteDemoFile()
{
    mDemoSession.WriteFile(mTimeLoaded, mProductVersion, mUpdateCount);
}

void KestAppBase::AddDemoMarker(const std::string& name)
{
    mDemoSession.AddMarker(name, mUpdateCount);
}

// The Pass calls take their values by reference. GetClipboardText relies on playback replacing the
// value with the recorded one.
void KestAppBase::DemoPassBuffer(Kest::Buffer& buffer)
{
    mDemoSession.PassBuffer(buffer, mUpdateCount);
}

void KestAppBase::DemoPassInt(int& value)
{
    mDemoSession.PassInt(value, mUpdateCount);
}

void KestAppBase::DemoPassByte(bool& value)
{
    mDemoSession.PassByte(value, mUpdateCount);
}

void KestAppBase::DemoPassByte(unsigned char& value)
{
    // Any nonzero byte becomes 1 whether or not a demo is running: for example, 7 passes as true
    // and comes back as 1.
    bool flag = value != 0;
    DemoPassByte(flag);
    value = flag ? 1 : 0;
}

void KestAppBase::DemoPassString(std::string& text)
{
    mDemoSession.PassString(text, mUpdateCount);
}

void KestAppBase::DemoRecordText(const std::string& text)
{
    mDemoSession.RecordText(text, mUpdateCount);
}

void KestAppBase::DemoRecordNumber(int number)
{
    mDemoSession.RecordNumber(number, mUpdateCount);
}

void KestAppBase::HandleDemoPlaybackKey(int character)
{
    // The control state is copied out, edited by the key handler, and then written back. The
    // multiplier is stored on the application and the rest is applied to the session.
    Kest::DemoControlState state = mDemoSession.Controls(mUpdateMultiplier);
    const Kest::DemoControlAction action =
        Kest::HandleDemoControlKey(character, mDemoSession.Length(), mUpdateCount, mFrameTime, state);
    if (action == Kest::DemoControlAction::ResetBacklog)
        ResetTiming(false);
    mUpdateMultiplier = state.updateMultiplier;
    mDemoSession.ApplyControls(state);
    // The boxes change the jump target themselves, after the key's own change is in.
    if (action == Kest::DemoControlAction::ShowMarkerList)
        ShowMarkerListDialog();
    else if (action == Kest::DemoControlAction::ShowJumpDialog)
        ShowJumpToTimeDialog();
}

// Runs a modal loop of its own that keeps the window and the box alive while the game's updates
// stand still. It ends on shutdown, on an exit request, when a result is set, or when the box is
// no longer the dialog under its id.
int KestAppBase::RunDemoControlDialog(Kest::Dialog* dialog)
{
    // Without a running loop (no window yet, or shutting down) nobody could answer the box.
    if (!IsLoopRunning())
        return Kest::Dialog::kNoResult;
    const int id = dialog->id;
    // The test compares pointers, so a different dialog added under the same id counts as the box
    // being gone.
    const auto stillShown = [this, dialog, id] { return FindDialog(id) == dialog; };
    mDemoDialog = dialog;
    while (!mShutdown && !mExitLoop && stillShown() && dialog->result == Kest::Dialog::kNoResult)
    {
        // A shutdown asked for from another thread is turned into a normal request here, because
        // the main loop that would do it is not running.
        if (mShutdownFromOtherThread)
        {
            RequestShutdown();
            break;
        }
        PumpWindowMessages();
        HandleQueuedMessages(false);
        // Handling the messages may have removed the box, so the check is repeated before the box
        // is touched.
        if (!stillShown())
            break;
        // Only the box's own widgets step (the caret's blink): the game's stand still with the demo.
        Kest::FlagsContext context;
        dialog->UpdateTree(context);
        // The whole tree is invalidated on each pass, so each frame redraws everything beneath the
        // box too.
        mWidgetManager->InvalidateTree();
        DrawFrame();
        PauseMs(kDemoDialogStepMs);
    }
    mDemoDialog = nullptr;
    // Time spent in the box is not owed to the game afterwards.
    ResetTiming(false);
    mLastDisplayChangeTime = Platform::TickMs();
    // The result is read only while the box is still the dialog under its id; a box that was
    // removed answers kNoResult.
    return stillShown() ? dialog->result : Kest::Dialog::kNoResult;
}

int KestAppBase::ShowMarkerListDialog()
{
    auto owned = std::make_unique<Kest::DemoMarkerListDialog>(
        this, Kest::UpcomingMarkers(mDemoSession.Markers(), mDemoSession.Length(), mUpdateCount, mFrameTime));
    Kest::DemoMarkerListDialog* dialog = owned.get();
    AddDialogWithId(dialog->id, std::move(owned));
    const int answer = RunDemoControlDialog(dialog);
    // Only a marker later than the current update becomes the jump target, so the jump goes
    // forward only. For example, at update 500, picking update 300 changes nothing.
    if (answer == Kest::DemoMarkerListDialog::kPickedResult && dialog->PickedUpdate() > mUpdateCount)
    {
        Kest::DemoControlState state = mDemoSession.Controls(mUpdateMultiplier);
        state.jumpTarget = dialog->PickedUpdate();
        mDemoSession.ApplyControls(state);
    }
    // The box is removed under its class's fixed id, although it was added under dialog->id.
    RemoveDialogById(Kest::DemoMarkerListDialog::kDialogId);
    return answer;
}

int KestAppBase::ShowJumpToTimeDialog()
{
    auto owned = std::make_unique<Kest::DemoJumpToTimeDialog>(Kest::LoadDemoJumpTime(mRegKey));
    Kest::DemoJumpToTimeDialog* dialog = owned.get();
    AddDialogWithId(dialog->id, std::move(owned));
    const int answer = RunDemoControlDialog(dialog);
    // The typed text is saved whenever Yes is pressed, even if it does not parse; the jump is
    // applied only when JumpTargetFromText accepts it.
    if (answer == Kest::DialogListener::kYesButtonId)
    {
        const std::string text = dialog->Text();
        Kest::SaveDemoJumpTime(mRegKey, text);
        Kest::DemoControlState state = mDemoSession.Controls(mUpdateMultiplier);
        if (Kest::JumpTargetFromText(text, mDemoSession.Length(), mUpdateCount, mFrameTime, state.jumpTarget))
            mDemoSession.ApplyControls(state);
    }
    RemoveDialogById(Kest::DemoJumpToTimeDialog::kDialogId);
    return answer;
}

bool KestAppBase::DemoReadBufferFromFile(const std::string& path, Kest::Buffer& buffer)
{
    // While results are replayed, the file is never read; the buffer and the answer come from the
    // stream at the current update.
    if (mDemoSession.ReplaysResults())
        return mDemoSession.ReplayFileRead(mUpdateCount, buffer);
    const bool result = ReadBufferFromFile(path, buffer, true);
    mDemoSession.RecordFileRead(result, buffer, mUpdateCount);
    return result;
}

bool KestAppBase::FileExists(const std::string& path)
{
    if (mDemoSession.ReplaysResults())
        return mDemoSession.ReplayResultFlag(mUpdateCount);
    // Existence is tested by opening and closing the file through the pak layer, so a file found
    // only inside a pak also counts.
    PakFileHandle* file = PakFOpen(path.c_str(), "rb");
    const bool result = file != nullptr;
    if (file != nullptr)
        PakFClose(file);
    mDemoSession.RecordResultFlag(Kest::kDemoFileExists, result, mUpdateCount);
    return result;
}

bool KestAppBase::WriteFileData(const std::string& path, const std::uint8_t* data, std::size_t count)
{
    if (mDemoSession.ReplaysResults())
        return mDemoSession.ReplayResultFlag(mUpdateCount);
    // Folders are made from the path up to and including its last slash, either kind. For example,
    // "a/b/c.dat" makes "a/b/".
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos)
        MakeDirectories(path.substr(0, slash + 1));
    bool result = false;
    if (std::FILE* file = Platform::OpenFile(path, "w+b"))
    {
        // A zero count skips the write and leaves an empty file. A failed close also makes the
        // result false.
        result = (count == 0 || std::fwrite(data, 1, count, file) == count);
        result = std::fclose(file) == 0 && result;
    }
    // The outcome is recorded even when the open failed, so playback gives the same false answer.
    mDemoSession.RecordResultFlag(Kest::kDemoFileWrite, result, mUpdateCount);
    return result;
}

void KestAppBase::RegisterThread(Kest::ThreadHandle& thread)
{
    mDemoSession.RegisterThread(thread);
}

void KestAppBase::WaitForThread(Kest::ThreadHandle& thread)
{
    mDemoSession.WaitForThread(thread);
}

bool KestAppBase::CheckThreadDone(Kest::ThreadHandle& thread)
{
    return mDemoSession.CheckThreadDone(thread, mUpdateCount);
}
