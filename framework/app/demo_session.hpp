#pragma once
// One run's demo session: whether it records or plays, the command stream, the demo file's name, markers
// and length, the thread table, and the playback controls (jump, run to the end, single-step draw).
//
// The stream takes and gives records only once it is open (the first display start opens it, since a
// demo's first record is the display mode): what happens before, in recording and playback alike, uses
// the live system. Its mode follows the switches before each use, because the command line and the
// crash path flip them directly. Every record is stamped with the caller's update count. Main thread.

#include "engine/buffer.hpp"
#include "framework/app/demo.hpp"
#include "framework/app/demo_controls.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KestAppBase;

namespace Kest
{

class ThreadHandle;

class DemoSession
{
public:
    [[nodiscard]] bool IsRecording() const { return mRecordingDemo; }
    void SetRecording(bool on) { mRecordingDemo = on; }
    [[nodiscard]] bool IsPlaying() const { return mPlayingDemo; }
    void SetPlaying(bool on) { mPlayingDemo = on; }

    [[nodiscard]] bool IsStreamOpen() const { return mDemoStreamOpen; }
    void SetStreamOpen(bool open) { mDemoStreamOpen = open; }
    // The command stream as it stands; the session's own operations bring its mode in line first.
    [[nodiscard]] DemoStream& Stream() { return mDemo; }
    [[nodiscard]] const DemoStream& Stream() const { return mDemo; }

    // Base of numbered demo files ("kestapp") and the file written at exit or read at start.
    [[nodiscard]] const std::string& BaseName() const { return mDemoBaseName; }
    [[nodiscard]] const std::string& FileName() const { return mDemoFileName; }
    void SetFileName(const std::string& name) { mDemoFileName = name; }

    [[nodiscard]] const std::vector<DemoMarker>& Markers() const { return mDemoMarkerList; }
    void SetMarkers(std::vector<DemoMarker> markers) { mDemoMarkerList = std::move(markers); }
    // The update count stored in the demo being played.
    [[nodiscard]] int Length() const { return mDemoLength; }
    void SetLength(int updates) { mDemoLength = updates; }

    // Reads FileName for playback: markers, length, stream; the recording run's start tick into
    // startTick. false with the message in error.
    bool ReadFile(const std::string& productVersion, std::uint32_t& startTick, std::string& error);
    // While recording, writes FileName; a file that cannot be written is logged (the recording is lost).
    // False (and logged) when recording and the file cannot be written.
    bool WriteFile(std::uint32_t startTick, const std::string& productVersion, int updateCount);

    // Recording a marker; in playback a marker ends a run to the end.
    void AddMarker(const std::string& name, int updateCount);

    // The value passes through the stream: written while recording, replaced by the recorded one while
    // playing. In playback a recorded block of another size or form damages the stream.
    void PassBuffer(Buffer& buffer, int updateCount);
    void PassInt(int& value, int updateCount);
    // A boolean byte (0 or 1): a recorded 5 comes back as 1.
    void PassByte(bool& value, int updateCount);
    void PassString(std::string& text, int updateCount);
    // Notes that only keep recording and playback in step.
    void RecordText(const std::string& text, int updateCount);
    void RecordNumber(int number, int updateCount);

    // The pass-throughs of outside results (file reads, existence checks, writes): in playback the
    // recorded answers replace the calls. Whether this run replays them.
    [[nodiscard]] bool ReplaysResults();
    // The recorded result bit; true without touching the stream once pass-throughs stopped.
    bool ReplayResultFlag(int updateCount);
    // The recorded file contents; false when the read failed then or the record is missing.
    bool ReplayFileRead(int updateCount, Buffer& buffer);
    void RecordResultFlag(int code, bool result, int updateCount);
    void RecordFileRead(bool result, const Buffer& buffer, int updateCount);

    // Recording of outside events.
    void RecordWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, bool mainWindow,
                             int updateCount);
    void RecordMouseInside(bool inside, int updateCount);
    // shuttingDown: the close is the program's own, not a recorded event (a filler marks the last update
    // instead). Either way the stream is closed: a recording takes nothing more, playback's pass-throughs
    // stop consuming.
    void RecordClose(bool shuttingDown, int updateCount);
    void RecordHandOver(int updateCount);
    // Opens the stream and records the display mode.
    void RecordDisplayMode(bool windowed, int refreshRate, int updateCount);

    // Playback: the next record due at updateCount; false when none is due, the stream ended or it is
    // damaged.
    bool NextDueEvent(int updateCount, DemoEvent& event);
    // The player holds the update: its next record is due first, or the stream is damaged.
    [[nodiscard]] bool HoldsUpdate(int updateCount) const;
    [[nodiscard]] bool IsDamaged() const { return mDemo.IsDamaged(); }
    // An exhausted or damaged stream: the player holds for good.
    [[nodiscard]] bool IsExhausted() const { return mDemo.IsDamaged() || mDemo.AtStreamEnd(); }
    // The recording run handed the loading work over (record 9 replayed).
    [[nodiscard]] bool RecordedHandOver() const { return mDemoLoadingHandedOver; }
    void NoteRecordedHandOver() { mDemoLoadingHandedOver = true; }

    // HTTP results (record 17), on the main thread.
    bool ReplayHttpResult(std::uint32_t transferId, int& result, std::string& content, int updateCount);
    void RecordHttpResult(std::uint32_t transferId, int result, const std::string& content, int updateCount);
    // A result the transfer expected was not recorded: the demo does not belong to this run.
    void OnHttpReplayMissing();

    // The thread table (record 22): while a demo records or plays, threads are numbered in registration
    // order.
    void RegisterThread(const ThreadHandle& thread);
    // Joins the thread and drops it from the table.
    void WaitForThread(ThreadHandle& thread);
    // Whether the thread has ended; in playback, whether the demo says it ended at this update (then
    // joining it if it is slower this time). An ended thread is joined and leaves the table.
    bool CheckThreadDone(ThreadHandle& thread, int updateCount);
    [[nodiscard]] std::size_t RegisteredThreadCount() const { return mDemoThreadMap.size(); }

    // Playback controls: the keys' state in and out (the speed is the pacer's).
    [[nodiscard]] DemoControlState Controls(double updateMultiplier) const;
    void ApplyControls(const DemoControlState& state);
    // Playback paused: no timed updates.
    [[nodiscard]] bool IsPaused() const { return mPaused; }
    [[nodiscard]] int JumpTarget() const { return mDemoJumpUpdate; }
    [[nodiscard]] bool StepDrawPending() const { return mDemoStepDrawPending; }

    // Fast-forward: while playing below the jump target or running to the end, updates run back to back.
    [[nodiscard]] bool FastForwardDue(int updateCount) const;
    // Marks a fast-forward running (unless a single-step draw is pending) and takes the draw clock once.
    void BeginFastForward(std::uint32_t now);
    // A frame is shown once a second, and after a single step; true when one is due now (then noted).
    bool FastForwardDrawDue(std::uint32_t now);
    void EndFastForward() { mDemoFastForward = false; }

    // Brings the stream's mode in line with the switches (the session's operations do it themselves).
    void SyncMode();

private:
    template <class T, class Write, class Read> void PassValue(T& value, Write write, Read read, int updateCount);

    // The application lends these two to the game under its own member names.
    friend class ::KestAppBase;
    bool mRecordingDemo = false;
    bool mPlayingDemo = false;

    bool mDemoStreamOpen = false;
    std::string mDemoBaseName = "kestapp";
    std::string mDemoFileName = "kestapp.dmo";
    DemoStream mDemo; // the command stream being recorded or played
    std::vector<DemoMarker> mDemoMarkerList;
    int mDemoLength = 0;
    std::map<const ThreadHandle*, int> mDemoThreadMap; // thread -> thread number
    int mNextDemoThreadId = 0;
    int mDemoJumpUpdate = -1;      // fast-forward until the update count reaches it
    bool mDemoRunToEnd = false;    // fast-forward to the end
    bool mDemoFastForward = false; // a fast-forward is running
    bool mDemoStepDrawPending = false;
    bool mPaused = false;
    bool mDemoLoadingHandedOver = false;
    bool mFastForwardClockTaken = false;
    std::uint32_t mLastFastForwardDraw = 0;
};

} // namespace Kest
