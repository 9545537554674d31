/*
 * Connects the application's demo recording and playback to the demo stream, keeping the stream's
 * mode in line with the session flags by calling SyncMode before it acts. In recording, each
 * Record or Pass call writes a header with the update count and its payload. In playback, the same
 * calls read the recorded payload back in the same order and use it in place of the live value.
 * Thread completions, HTTP results, file reads and window events are replayed this way, and the
 * session also holds the playback controls: jump target, run to marker, step draw and pause.
 */
#include "framework/app/demo_session.hpp"

#include "engine/log.hpp"
#include "framework/app/thread_handle.hpp"

#include <utility>

namespace Kest
{
namespace
{

// The largest block a pass-through replays: a count beyond it is damage, not an allocation.
constexpr std::size_t kMaxReplayedBlock = std::size_t{1} << 30;

int ThreadNumber(const std::map<const ThreadHandle*, int>& table, const ThreadHandle& thread)
{
    const auto found = table.find(&thread);
    // Threads never registered get -1.
    return found == table.end() ? -1 : found->second;
}

void TakeBlock(Buffer& buffer, const std::vector<std::uint8_t>& bytes)
{
    // The buffer's own contents are replaced by the recorded bytes and read from the front.
    buffer.Clear();
    buffer.SetData(bytes);
    buffer.SeekFront();
}

} // namespace

void DemoSession::SyncMode()
{
    // A recording ends with the run: what the shutdown does (settings written, threads joined) comes after
    // every replayable event and could only be met out of place by the player.
    mDemo.SetMode(!mDemoStreamOpen                      ? DemoStream::Mode::Off
                  : mPlayingDemo                        ? DemoStream::Mode::Playing
                  : mRecordingDemo && !mDemo.IsClosed() ? DemoStream::Mode::Recording
                                                        : DemoStream::Mode::Off);
}

bool DemoSession::ReadFile(const std::string& productVersion, std::uint32_t& startTick, std::string& error)
{
    DemoFileInfo info;
    std::vector<std::uint8_t> stream;
    if (!ReadDemoFile(mDemoFileName, productVersion, info, stream, error))
        return false;
    // startTick, the markers and the length are set only when the file was read without error.
    startTick = info.startTick;
    mDemoMarkerList = info.markers;
    mDemoLength = info.demoLength;
    mDemo.SetStream(stream);
    SyncMode();
    return true;
}

bool DemoSession::WriteFile(std::uint32_t startTick, const std::string& productVersion, int updateCount)
{
    // Outside a recording there is nothing to write, which counts as success.
    if (!mRecordingDemo)
        return true;
    DemoFileInfo info;
    info.startTick = startTick;
    info.version = productVersion;
    info.markers = mDemoMarkerList;
    info.demoLength = updateCount;
    std::string error;
    // The recording is kept in memory; a file that cannot be written loses it, so say so.
    if (WriteDemoFile(mDemoFileName, info, mDemo.GetBuffer(), error))
        return true;
    Log("Warning: " + error, 2);
    return false;
}

void DemoSession::AddMarker(const std::string& name, int updateCount)
{
    if (mRecordingDemo)
        mDemoMarkerList.push_back({name, updateCount});
    else if (mPlayingDemo)
        mDemoRunToEnd = false;
}

void DemoSession::PassBuffer(Buffer& buffer, int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(updateCount, kDemoData);
        mDemo.WriteBlock(buffer.GetDataPtr(), static_cast<std::size_t>(buffer.GetDataLen()));
    }
    else if (mDemo.PassThroughActive())
    {
        std::vector<std::uint8_t> bytes;
        // When the pass-through cannot read a block, the buffer keeps the live contents written
        // into it.
        if (mDemo.BeginPassThrough(updateCount) && mDemo.ReadBlock(bytes, kMaxReplayedBlock))
            TakeBlock(buffer, bytes);
    }
}

// The wrappers read back exactly what they wrote; in playback a recorded block of another size or form
// is a demo that does not belong to this run.
template <class T, class Write, class Read>
void DemoSession::PassValue(T& value, Write write, Read read, int updateCount)
{
    // In recording the value reads back unchanged; in playback it is replaced by the recorded one,
    // and a damaged read leaves the value as it was.
    Buffer buffer;
    write(buffer, value);
    PassBuffer(buffer, updateCount);
    buffer.SeekFront();
    T passed = read(buffer);
    if (buffer.IsOverrun() || !buffer.AtEnd())
        mDemo.MarkDamaged();
    else
        value = std::move(passed);
}

void DemoSession::PassInt(int& value, int updateCount)
{
    PassValue(
        value, [](Buffer& buffer, int v) { buffer.WriteLong(v); }, [](Buffer& buffer) { return buffer.ReadLong(); },
        updateCount);
}

void DemoSession::PassByte(bool& value, int updateCount)
{
    PassValue(
        value, [](Buffer& buffer, bool v) { buffer.WriteBoolean(v); },
        [](Buffer& buffer) { return buffer.ReadBoolean(); }, updateCount);
}

void DemoSession::PassString(std::string& text, int updateCount)
{
    PassValue(
        text, [](Buffer& buffer, const std::string& v) { buffer.WriteString(v); },
        [](Buffer& buffer) { return buffer.ReadString(); }, updateCount);
}

void DemoSession::RecordText(const std::string& text, int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(updateCount, kDemoTextNote);
        mDemo.GetBuffer().WriteString(text);
    }
    else if (mDemo.PassThroughActive())
    {
        std::string dropped;
        // The recorded note is read and discarded to keep the stream in step.
        if (mDemo.BeginPassThrough(updateCount))
            mDemo.ReadText(dropped);
    }
}

void DemoSession::RecordNumber(int number, int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
    {
        mDemo.WriteLongHeader(updateCount, kDemoNumberNote);
        mDemo.GetBuffer().WriteLong(number);
    }
    else if (mDemo.PassThroughActive())
    {
        int dropped = 0;
        if (mDemo.BeginPassThrough(updateCount))
            mDemo.ReadInt(dropped);
    }
}

bool DemoSession::ReplaysResults()
{
    SyncMode();
    return mDemo.IsPlaying();
}

bool DemoSession::ReplayResultFlag(int updateCount)
{
    // After the window closed, or on a damaged stream, the calls of the recording run are not there.
    if (!mDemo.PassThroughActive())
        return true;
    bool result = false;
    if (mDemo.BeginPassThrough(updateCount))
        mDemo.ReadFlag(result);
    return result;
}

bool DemoSession::ReplayFileRead(int updateCount, Buffer& buffer)
{
    bool result = false;
    std::vector<std::uint8_t> bytes;
    // Each step depends on the one before; a recorded failure yields false without reading a
    // block, matching RecordFileRead.
    if (!mDemo.PassThroughActive() || !mDemo.BeginPassThrough(updateCount) || !mDemo.ReadFlag(result) || !result ||
        !mDemo.ReadBlock(bytes, kMaxReplayedBlock))
        return false;
    TakeBlock(buffer, bytes);
    return true;
}

void DemoSession::RecordResultFlag(int code, bool result, int updateCount)
{
    if (!mDemo.IsRecording())
        return;
    mDemo.WriteLongHeader(updateCount, code);
    // The flag takes a single bit.
    mDemo.GetBuffer().WriteNumBits(result ? 1 : 0, 1);
}

void DemoSession::RecordFileRead(bool result, const Buffer& buffer, int updateCount)
{
    if (!mDemo.IsRecording())
        return;
    RecordResultFlag(kDemoFileRead, result, updateCount);
    // The block follows only a successful read, the order ReplayFileRead reads it in.
    if (result)
        mDemo.WriteBlock(buffer.GetDataPtr(), static_cast<std::size_t>(buffer.GetDataLen()));
}

void DemoSession::RecordWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                      bool mainWindow, int updateCount)
{
    SyncMode();
    RecordDemoWindowMessage(mDemo, updateCount, message, wParam, lParam, mainWindow);
}

void DemoSession::RecordMouseInside(bool inside, int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
        mDemo.WriteLongHeader(updateCount, inside ? kDemoMouseEnter : kDemoMouseLeave);
}

void DemoSession::RecordClose(bool shuttingDown, int updateCount)
{
    SyncMode();
    // The last record: the player replays up to the update where the run ended, then holds there.
    if (mDemo.IsRecording())
        mDemo.WriteLongHeader(updateCount, shuttingDown ? kDemoFiller : kDemoClose);
    // Once closed, SyncMode turns recording off, so nothing more is written.
    mDemo.SetClosed(true);
    SyncMode(); // for the users of the stream itself (the registry)
}

void DemoSession::RecordHandOver(int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
        mDemo.WriteLongHeader(updateCount, kDemoLoadingComplete);
}

void DemoSession::RecordDisplayMode(bool windowed, int refreshRate, int updateCount)
{
    // The stream opens here; before the first display mode every Record call writes nothing.
    mDemoStreamOpen = true;
    SyncMode();
    if (!mDemo.IsRecording())
        return;
    mDemo.WriteLongHeader(updateCount, kDemoDisplayMode);
    mDemo.GetBuffer().WriteBoolean(windowed);
    // The refresh rate is stored as a single byte.
    mDemo.GetBuffer().WriteByte(refreshRate);
}

bool DemoSession::NextDueEvent(int updateCount, DemoEvent& event)
{
    SyncMode();
    for (;;)
    {
        // Only a new header can be missing at the end: a header already read whose payload was cut off
        // is a damaged record, not the end of the stream.
        if (mDemo.mLastDemoUpdate != updateCount || (mDemo.mDemoNeedsHeader && mDemo.AtStreamEnd()) ||
            mDemo.IsDamaged())
            return false;
        if (!mDemo.ReadCommandHeader(updateCount))
            continue;
        if (mDemo.IsDamaged())
            return false;
        // The next call starts from a fresh header.
        mDemo.mDemoNeedsHeader = true;
        event = DemoEvent{};
        return ReadDemoEvent(mDemo, event);
    }
}

bool DemoSession::HoldsUpdate(int updateCount) const
{
    return mDemo.IsDamaged() || mDemo.mLastDemoUpdate == updateCount;
}

bool DemoSession::ReplayHttpResult(std::uint32_t transferId, int& result, std::string& content, int updateCount)
{
    SyncMode();
    return mDemo.PassThroughActive() && mDemo.TakeHttpResult(updateCount, transferId, result, content);
}

void DemoSession::RecordHttpResult(std::uint32_t transferId, int result, const std::string& content, int updateCount)
{
    SyncMode();
    if (mDemo.IsRecording())
        mDemo.WriteHttpResult(updateCount, transferId, result, content);
}

void DemoSession::OnHttpReplayMissing()
{
    SyncMode();
    if (mDemo.PassThroughActive())
        mDemo.MarkDamaged(); // the next playback step ends with "Invalid demo file."
}

void DemoSession::RegisterThread(const ThreadHandle& thread)
{
    // Threads are numbered in registration order, so playback matches them only when the run
    // creates them in the order the recording did.
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap[&thread] = mNextDemoThreadId++;
}

void DemoSession::WaitForThread(ThreadHandle& thread)
{
    thread.Join();
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap.erase(&thread);
}

bool DemoSession::CheckThreadDone(ThreadHandle& thread, int updateCount)
{
    SyncMode();
    // After the window closed, or on a damaged stream, playback polls the thread itself.
    if (mDemo.PassThroughActive())
    {
        // The recorded answer decides; the join then waits on the real thread if it has not
        // finished yet.
        if (!mDemo.TakeThreadDone(updateCount, ThreadNumber(mDemoThreadMap, thread)))
            return false;
        thread.Join();
        mDemoThreadMap.erase(&thread);
        return true;
    }
    if (!thread.IsDone())
        return false;
    thread.Join();
    if (mDemo.IsRecording())
        mDemo.WriteThreadDone(updateCount, ThreadNumber(mDemoThreadMap, thread));
    if (mRecordingDemo || mPlayingDemo)
        mDemoThreadMap.erase(&thread);
    return true;
}

DemoControlState DemoSession::Controls(double updateMultiplier) const
{
    return {updateMultiplier, mDemoJumpUpdate, mDemoRunToEnd, mDemoStepDrawPending, mPaused};
}

void DemoSession::ApplyControls(const DemoControlState& state)
{
    mDemoJumpUpdate = state.jumpTarget;
    mDemoRunToEnd = state.runToMarker;
    mDemoStepDrawPending = state.stepDraw;
    mPaused = state.paused;
}

bool DemoSession::FastForwardDue(int updateCount) const
{
    return mPlayingDemo && (updateCount < mDemoJumpUpdate || mDemoRunToEnd);
}

void DemoSession::BeginFastForward(std::uint32_t now)
{
    // No fast-forward is started while a single-step draw is pending.
    if (!mDemoFastForward && !mDemoStepDrawPending)
        mDemoFastForward = true;
    if (!mFastForwardClockTaken)
    {
        mFastForwardClockTaken = true;
        mLastFastForwardDraw = now;
    }
}

bool DemoSession::FastForwardDrawDue(std::uint32_t now)
{
    // The unsigned difference stays right across a wrap of the tick count; a pending step draw is
    // always drawn at once.
    if (now - mLastFastForwardDraw < 1000 && !mDemoStepDrawPending)
        return false;
    mDemoStepDrawPending = false;
    mLastFastForwardDraw = now;
    return true;
}

} // namespace Kest
