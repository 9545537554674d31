// KestAppBase: demo recording and playback, its pass-throughs and the playback controls.
#include "framework/app/app_base.hpp"

#include "engine/log.hpp"
#include "engine/pak_wrappers.hpp"
#include "platform/fs.hpp"
#include "framework/app/demo_controls.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/ui.hpp"

#include <cstdio>

namespace
{

// The stream follows the application's switches, which the command line and tests set directly.
void SyncStreamMode(KestAppBase& app)
{
    app.mDemo.SetMode(!app.mDemoStreamOpen ? Kest::DemoStream::Mode::Off
                      : app.mPlayingDemo   ? Kest::DemoStream::Mode::Playing
                      : app.mRecordingDemo ? Kest::DemoStream::Mode::Recording
                                           : Kest::DemoStream::Mode::Off);
}

// Record 17 for the process's HTTP transfers, on the main thread (PollStatus and its callers).
class AppHttpDemoHook final : public Kest::HTTPDemoHook
{
public:
    explicit AppHttpDemoHook(KestAppBase& app) : mApp(app) { Kest::HTTPTransfer::SetDemoHook(this); }
    AppHttpDemoHook(const AppHttpDemoHook&) = delete;
    AppHttpDemoHook& operator=(const AppHttpDemoHook&) = delete;
    ~AppHttpDemoHook() override
    {
        if (Kest::HTTPTransfer::GetDemoHook() == this)
            Kest::HTTPTransfer::SetDemoHook(nullptr);
    }

    bool IsPlayingDemo() const override { return mApp.mPlayingDemo; }
    bool IsRecordingDemo() const override { return mApp.mRecordingDemo; }

    bool ReplayResult(std::uint32_t transferId, int& result, std::string& content) override
    {
        SyncStreamMode(mApp);
        return mApp.mDemo.PassThroughActive() &&
               mApp.mDemo.TakeHttpResult(mApp.mUpdateCount, transferId, result, content);
    }

    void RecordResult(std::uint32_t transferId, int result, const std::string& content) override
    {
        SyncStreamMode(mApp);
        if (mApp.mDemo.IsRecording())
            mApp.mDemo.WriteHttpResult(mApp.mUpdateCount, transferId, result, content);
    }

    void OnReplayMissing(std::uint32_t) override
    {
        SyncStreamMode(mApp);
        if (mApp.mDemo.PassThroughActive())
            mApp.mDemo.MarkDamaged(); // the next playback step ends with "Invalid demo file."
    }

private:
    KestAppBase& mApp;
};

int DemoThreadNumber(const std::map<const Kest::ThreadHandle*, int>& table, const Kest::ThreadHandle& thread)
{
    const auto found = table.find(&thread);
    return found == table.end() ? -1 : found->second;
}

} // namespace

void KestAppBase::SyncDemoMode()
{
    SyncStreamMode(*this);
}

std::unique_ptr<Kest::HTTPDemoHook> KestAppBase::MakeHttpDemoHook()
{
    return std::make_unique<AppHttpDemoHook>(*this);
}

void KestAppBase::OnDemoDamaged()
{
    mPlayingDemo = false;
    ReportFatalError("Invalid demo file.");
    ExitProgram(0);
}

void KestAppBase::ReplayDemoEvent(const Kest::DemoEvent& event)
{
    Kest::WidgetManager* manager = mWidgetManager.get();
    if (event.isShort)
    {
        if (event.code == Kest::kDemoShortMouseMove)
            manager->HandleMouseMoveOrDrag(event.a, event.b);
        else if (event.flag)
            manager->HandleMouseDown(mDemo.mLastDemoMouseX, mDemo.mLastDemoMouseY, event.a);
        else
            manager->HandleMouseUp(mDemo.mLastDemoMouseX, mDemo.mLastDemoMouseY, event.a);
        return;
    }
    switch (event.code)
    {
    case Kest::kDemoMouseAbsolute:
    case Kest::kDemoMouseWide:
        manager->HandleMouseMoveOrDrag(event.a, event.b);
        break;
    case Kest::kDemoActivate:
        mActive = event.flag;
        UpdateFocusState();
        if (mActive && !mIsWindowed)
            manager->InvalidateTree();
        if (mWatchingUrl && !mActive)
            OnUrlOpened(mWatchedUrl);
        break;
    case Kest::kDemoMinimize:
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
    case Kest::kDemoLoadingComplete:
        mDemoLoadingHandedOver = true;
        break;
    case Kest::kDemoMouseWheel:
        manager->HandleMouseWheel(event.a);
        break;
    case Kest::kDemoDisplayMode:
        mIsWindowed = event.flag;
        mRefreshRate = event.a;
        break;
    default:
        break;
    }
}

void KestAppBase::DemoPlaybackStep()
{
    if (!mPlayingDemo)
        return;
    SyncDemoMode();
    while (!mShutdown)
    {
        // Only a new header can be missing at the end: a header already read whose payload was cut off
        // is a damaged record, not the end of the stream.
        if (mDemo.mLastDemoUpdate != mUpdateCount || (mDemo.mDemoNeedsHeader && mDemo.AtStreamEnd()) ||
            mDemo.IsDamaged())
            break;
        if (!mDemo.ReadCommandHeader(mUpdateCount))
            continue;
        if (mDemo.IsDamaged())
            break;
        mDemo.mDemoNeedsHeader = true;
        Kest::DemoEvent event;
        if (!Kest::ReadDemoEvent(mDemo, event))
            break;
        if (event.replay)
            ReplayDemoEvent(event);
    }
    if (mDemo.IsDamaged())
        OnDemoDamaged();
}

bool KestAppBase::DemoHoldsUpdate()
{
    return mDemo.IsDamaged() || mDemo.mLastDemoUpdate == mUpdateCount;
}

void KestAppBase::RecordDemoMessage(const Platform::WindowMessage& message)
{
    if (message.message == Platform::WM_CLOSE)
        return; // recorded by RecordDemoClose
    SyncDemoMode();
    Kest::RecordDemoWindowMessage(mDemo, mUpdateCount, message.message, message.wParam, message.lParam,
                                  message.window == mHWnd);
}

void KestAppBase::RecordDemoMouseInside(bool inside)
{
    SyncDemoMode();
    if (mDemo.IsRecording())
        mDemo.WriteLongHeader(mUpdateCount, inside ? Kest::kDemoMouseEnter : Kest::kDemoMouseLeave);
}

void KestAppBase::RecordDemoClose()
{
    SyncDemoMode();
    if (mDemo.IsRecording() && !mShutdown)
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoClose);
    mDemo.SetClosed(true);
}

void KestAppBase::RecordDemoHandOver()
{
    SyncDemoMode();
    if (mDemo.IsRecording())
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoLoadingComplete);
}

void KestAppBase::RecordDemoDisplayMode()
{
    mDemoStreamOpen = true;
    SyncDemoMode();
    if (!mDemo.IsRecording())
        return;
    mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoDisplayMode);
    mDemo.GetBuffer().WriteBoolean(mIsWindowed);
    mDemo.GetBuffer().WriteByte(mRefreshRate);
}

bool KestAppBase::ReadDemoFile(std::string& error)
{
    Kest::DemoFileInfo info;
    std::vector<std::uint8_t> stream;
    if (!Kest::ReadDemoFile(mDemoFileName, mProductVersion, info, stream, error))
        return false;
    mTimeLoaded = info.startTick;
    mDemoMarkerList = info.markers;
    mDemoLength = info.demoLength;
    mDemo.SetStream(stream);
    SyncDemoMode();
    return true;
}

void KestAppBase::WriteDemoFile()
{
    if (!mRecordingDemo)
        return;
    Kest::DemoFileInfo info;
    info.startTick = mTimeLoaded;
    info.version = mProductVersion;
    info.markers = mDemoMarkerList;
    info.demoLength = mUpdateCount;
    std::string error;
    // The recording is kept in memory; a file that cannot be written loses it, so say so.
    if (!Kest::WriteDemoFile(mDemoFileName, info, mDemo.GetBuffer(), error))
        Log("Warning: " + error, 2);
}

void KestAppBase::AddDemoMarker(const std::string& name)
{
    if (mRecordingDemo)
        mDemoMarkerList.push_back({name, mUpdateCount});
    else if (mPlayingDemo)
        mDemoRunToEnd = false;
}

void KestAppBase::DemoPassBuffer(Kest::Buffer& buffer)
{
    SyncDemoMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoData);
        mDemo.WriteBlock(buffer.GetDataPtr(), static_cast<std::size_t>(buffer.GetDataLen()));
    }
    else if (mDemo.PassThroughActive())
    {
        std::vector<std::uint8_t> bytes;
        if (mDemo.BeginPassThrough(mUpdateCount) && mDemo.ReadBlock(bytes, 1u << 30))
        {
            buffer.Clear();
            buffer.SetData(bytes);
            buffer.SeekFront();
        }
    }
}

// The pass-through wrappers read back exactly what they wrote; in playback a recorded block of another
// size or form is a demo that does not belong to this run.
void KestAppBase::DemoPassInt(int& value)
{
    Kest::Buffer buffer;
    buffer.WriteLong(value);
    DemoPassBuffer(buffer);
    buffer.SeekFront();
    const int passed = buffer.ReadLong();
    if (buffer.IsOverrun() || !buffer.AtEnd())
        mDemo.MarkDamaged();
    else
        value = passed;
}

void KestAppBase::DemoPassByte(bool& value)
{
    Kest::Buffer buffer;
    buffer.WriteBoolean(value);
    DemoPassBuffer(buffer);
    buffer.SeekFront();
    const bool passed = buffer.ReadBoolean();
    if (buffer.IsOverrun() || !buffer.AtEnd())
        mDemo.MarkDamaged();
    else
        value = passed;
}

void KestAppBase::DemoPassByte(unsigned char& value)
{
    bool flag = value != 0;
    DemoPassByte(flag);
    value = flag ? 1 : 0;
}

void KestAppBase::DemoPassString(std::string& text)
{
    Kest::Buffer buffer;
    buffer.WriteString(text);
    DemoPassBuffer(buffer);
    buffer.SeekFront();
    std::string passed = buffer.ReadString();
    if (buffer.IsOverrun() || !buffer.AtEnd())
        mDemo.MarkDamaged();
    else
        text = std::move(passed);
}

void KestAppBase::DemoRecordText(const std::string& text)
{
    SyncDemoMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoTextNote);
        mDemo.GetBuffer().WriteString(text);
    }
    else if (mDemo.PassThroughActive())
    {
        std::string dropped;
        if (mDemo.BeginPassThrough(mUpdateCount))
            mDemo.ReadText(dropped);
    }
}

void KestAppBase::DemoRecordNumber(int number)
{
    SyncDemoMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoNumberNote);
        mDemo.GetBuffer().WriteLong(number);
    }
    else if (mDemo.PassThroughActive())
    {
        int dropped = 0;
        if (mDemo.BeginPassThrough(mUpdateCount))
            mDemo.ReadInt(dropped);
    }
}

// The marker list and jump-to-time boxes are minimal until the widget toolkit has list and edit
// controls: the list jumps to the next marker ahead and writes the list to the debugger output; the
// jump box applies the last text the box kept under "DemoJumpTime".
void KestAppBase::HandleDemoPlaybackKey(int character)
{
    Kest::DemoControlState state;
    state.updateMultiplier = mUpdateMultiplier;
    state.jumpTarget = mDemoJumpUpdate;
    state.runToMarker = mDemoRunToEnd;
    state.stepDraw = mDemoStepDrawPending;
    state.paused = mPaused;
    const Kest::DemoControlAction action =
        Kest::HandleDemoControlKey(character, mDemoLength, mUpdateCount, mFrameTime, state);
    switch (action)
    {
    case Kest::DemoControlAction::ResetBacklog:
        mBacklog = 0;
        mLastBacklogTime = Platform::TickMs();
        break;
    case Kest::DemoControlAction::ShowMarkerList:
    {
        const auto entries = Kest::UpcomingMarkers(mDemoMarkerList, mDemoLength, mUpdateCount, mFrameTime);
        for (const auto& entry : entries)
            Platform::DebugOutput("Marker List: " + entry.text + "\n");
        if (!entries.empty())
            state.jumpTarget = entries.front().update;
        mLastDisplayChangeTime = Platform::TickMs();
        break;
    }
    case Kest::DemoControlAction::ShowJumpDialog:
    {
        const std::string text = Kest::LoadDemoJumpTime(mRegKey);
        if (!text.empty())
        {
            Kest::SaveDemoJumpTime(mRegKey, text);
            Kest::JumpTargetFromText(text, mDemoLength, mUpdateCount, mFrameTime, state.jumpTarget);
        }
        mLastDisplayChangeTime = Platform::TickMs();
        break;
    }
    default:
        break;
    }
    mUpdateMultiplier = state.updateMultiplier;
    mDemoJumpUpdate = state.jumpTarget;
    mDemoRunToEnd = state.runToMarker;
    mDemoStepDrawPending = state.stepDraw;
    mPaused = state.paused;
}

bool KestAppBase::DemoReadBufferFromFile(const std::string& path, Kest::Buffer& buffer)
{
    SyncDemoMode();
    if (mDemo.IsPlaying())
    {
        bool result = false;
        std::vector<std::uint8_t> bytes;
        if (!mDemo.PassThroughActive() || !mDemo.BeginPassThrough(mUpdateCount) || !mDemo.ReadFlag(result) ||
            !result || !mDemo.ReadBlock(bytes, 1u << 30))
            return false;
        buffer.Clear();
        buffer.SetData(bytes);
        buffer.SeekFront();
        return true;
    }
    const bool result = ReadBufferFromFile(path, buffer, true);
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoFileRead);
        mDemo.GetBuffer().WriteNumBits(result ? 1 : 0, 1);
        if (result)
            mDemo.WriteBlock(buffer.GetDataPtr(), static_cast<std::size_t>(buffer.GetDataLen()));
    }
    return result;
}

bool KestAppBase::FileExists(const std::string& path)
{
    SyncDemoMode();
    if (mDemo.IsPlaying())
    {
        if (!mDemo.PassThroughActive())
            return true;
        bool result = false;
        if (mDemo.BeginPassThrough(mUpdateCount))
            mDemo.ReadFlag(result);
        return result;
    }
    PakFileHandle* file = PakFOpen(path.c_str(), "rb");
    const bool result = file != nullptr;
    if (file != nullptr)
        PakFClose(file);
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoFileExists);
        mDemo.GetBuffer().WriteNumBits(result ? 1 : 0, 1);
    }
    return result;
}

bool KestAppBase::WriteFileData(const std::string& path, const std::uint8_t* data, std::size_t count)
{
    SyncDemoMode();
    if (mDemo.IsPlaying())
    {
        if (!mDemo.PassThroughActive())
            return true;
        bool result = false;
        if (mDemo.BeginPassThrough(mUpdateCount))
            mDemo.ReadFlag(result);
        return result;
    }
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos)
        MakeDirectories(path.substr(0, slash + 1));
    bool result = false;
    if (std::FILE* file = Platform::OpenFile(path, "w+b"))
    {
        result = (count == 0 || std::fwrite(data, 1, count, file) == count);
        result = std::fclose(file) == 0 && result;
    }
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(mUpdateCount, Kest::kDemoFileWrite);
        mDemo.GetBuffer().WriteNumBits(result ? 1 : 0, 1);
    }
    return result;
}

void KestAppBase::RegisterThread(Kest::ThreadHandle& thread)
{
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap[&thread] = mNextDemoThreadId++;
}

void KestAppBase::WaitForThread(Kest::ThreadHandle& thread)
{
    thread.Join();
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap.erase(&thread);
}

bool KestAppBase::CheckThreadDone(Kest::ThreadHandle& thread)
{
    SyncDemoMode();
    // After the window closed, or on a damaged stream, playback polls the thread itself.
    if (mDemo.PassThroughActive())
    {
        if (!mDemo.TakeThreadDone(mUpdateCount, DemoThreadNumber(mDemoThreadMap, thread)))
            return false;
        thread.Join();
        mDemoThreadMap.erase(&thread);
        return true;
    }
    if (!thread.IsDone())
        return false;
    thread.Join();
    if (mDemo.IsRecording())
        mDemo.WriteThreadDone(mUpdateCount, DemoThreadNumber(mDemoThreadMap, thread));
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap.erase(&thread);
    return true;
}
