#pragma once
// Frame pacing: decides, one loop step at a time, whether a logical step is due, the cycle must be
// finished, the loop should draw, or it may sleep. Logical time runs in steps of T ms (mFrameTime); real
// time not yet used by updates is the backlog (at most 200 ms, so a stall is never caught up by more than
// 20 steps). With refresh pacing a cycle follows the display's refresh rate R and runs 1000 / (T x R)
// steps (1.667 at 60 Hz), the fraction carried over to later cycles.
//
// The pacer owns the pacing state and switches; the application supplies the clock, the updates, the
// draws and the sleeps through PacerHost. All times are tick-clock milliseconds, wrapping at 2^32
// (differences are unsigned 32-bit). Main thread only.

#include <cstdint>

class KestAppBase;

namespace Kest
{

// Where the loop's state machine stands.
enum class LoopState
{
    Messages,    // handle queued messages, one per step
    UpdateDue,   // an update may be due
    FinishCycle, // run the rest of the cycle (its fractional steps)
    CycleOver,   // becomes Messages at the next step
};

// What a pacing step asks of the application.
class PacerHost
{
public:
    virtual ~PacerHost() = default;

    [[nodiscard]] virtual std::uint32_t Now() = 0;
    // A guarded update; whether it ran.
    virtual bool Update() = 0;
    // The per-cycle pass with the cycle's number of logical steps.
    virtual void UpdateCycle(float steps) = 0;
    virtual void Draw() = 0;
    // idle: the loop has nothing to do until the next step is due (counted in the statistics); otherwise
    // the loading throttle.
    virtual void Sleep(std::uint32_t ms, bool idle) = 0;
    // Deletes what was queued for deletion at this loop depth.
    virtual void ProcessDeferred() = 0;
    // The demo player's step before each extra update of a cycle.
    virtual void PlaybackStep() = 0;
    // Read after the step's update: the hand-over of the loading work ends the throttle.
    [[nodiscard]] virtual bool LoadingThrottled() = 0;
    // The vertical-blank check found that presents do not wait for the refresh.
    virtual void OnRefreshUnreliable() = 0;
};

// The step length and cycle size of the current switches.
struct PaceStep
{
    double speed = 1.0;      // S, taken once per step
    float stepMs = 0.0f;     // P
    float cycleSteps = 1.0f; // U
};

// What the application knows of one pacing step.
struct PaceConditions
{
    bool vblank = false; // presents wait for the refresh, so the loop may lean on them for its timing
    bool playingDemo = false;
    bool paused = false;
    bool loadingHandedOver = false;
};

class FramePacer
{
public:
    [[nodiscard]] int FrameTime() const { return mFrameTime; }
    void SetFrameTime(int ms) { mFrameTime = ms; }
    [[nodiscard]] int RefreshRate() const { return mRefreshRate; }
    void SetRefreshRate(int hz) { mRefreshRate = hz; }
    [[nodiscard]] bool PacesByRefresh() const { return mPaceByRefresh; }
    void SetPaceByRefresh(bool on) { mPaceByRefresh = on; }
    [[nodiscard]] double UpdateMultiplier() const { return mUpdateMultiplier; }
    void SetUpdateMultiplier(double speed) { mUpdateMultiplier = speed; }

    [[nodiscard]] LoopState GetLoopState() const { return mLoopState; }
    void SetLoopState(LoopState state) { mLoopState = state; }

    // P and U of the current switches. A refresh rate of 0 (only a damaged demo can bring one) counts as
    // 60 Hz, a frame time below 1 ms as 1 ms; at speed 0 or below P is 0.
    [[nodiscard]] PaceStep ComputeStep() const;

    // States UpdateDue and FinishCycle of one loop step, then the loading throttle. While paused or at
    // speed 0 or below logical time stands still: the cycle ends, drawing what the last update left or
    // else sleeping one step (T ms), and no backlog builds up. false when it would have to sleep but may not.
    bool Advance(PacerHost& host, const PaceStep& step, const PaceConditions& conditions, bool maySleep);
    // The rest of a cycle after its first update: the whole steps the fraction has gathered (each after a
    // demo playback step; counted as steps since the last draw with countSteps), then the cycle pass.
    void FinishCycle(PacerHost& host, float cycleSteps, bool countSteps);

    // Adds the real time since the last measurement to the backlog, at most up to 200 ms, and counts down
    // the hold. The first measurement only notes the time.
    void UpdateBacklog(std::uint32_t now);
    // Drops the backlog; with hold, each finished cycle drops its backlog for the next 1000 ms.
    void ResetTiming(std::uint32_t now, bool hold);
    [[nodiscard]] double Backlog() const { return mBacklog; }
    [[nodiscard]] std::uint32_t LastBacklogTime() const { return mLastBacklogTime; }
    [[nodiscard]] int BacklogHoldMs() const { return mBacklogHoldMs; }

    // A draw pass ran, whether or not it drew: the next update waits for its due time again.
    void OnDrawPass() { mUpdatedSinceDraw = false; }
    [[nodiscard]] int StepsSinceCheck() const { return mStepsSinceCheck; }

private:
    bool StandStill(PacerHost& host, bool maySleep);
    // Counts an update at normal speed; true when three checkpoints in a row came within 800 ms each.
    bool VBlankCheck(std::uint32_t now);

    // The application lends these four to the game under its own member names.
    friend class ::KestAppBase;
    int mFrameTime = 10;            // T, ms per logical step
    int mRefreshRate = 100;         // R, Hz; the display's after each start, a demo's in playback
    bool mPaceByRefresh = false;    // the game sets it
    double mUpdateMultiplier = 1.0; // S, speed of logical time; at 0 or below it stands still

    LoopState mLoopState = LoopState::Messages;
    double mUpdateFraction = 0.0; // F, whole steps still owed to later cycles
    double mBacklog = 0.0;        // A, ms of real time not yet used by updates
    std::uint32_t mLastBacklogTime = 0;
    int mBacklogHoldMs = 0;
    int mStepsSinceDraw = 0;
    bool mUpdatedSinceDraw = true;
    int mVBlankCheckCount = 0;
    std::uint32_t mVBlankCheckTime = 0;
    int mStepsSinceCheck = 0;
};

} // namespace Kest
