#pragma once
// The game clock and interval timers. Game time is in milliseconds and advances only when the clock is
// updated (once per logic cycle), by the progress of the system tick count times a speed factor.
//
// Tick counts are unsigned 32-bit milliseconds that wrap after about 49.7 days, so steps are taken as
// unsigned differences and never come out negative. Game time accumulates in double precision: the float
// getters round a value that stays exact, instead of a float sum that coarsens to 2, 4, 8... ms steps
// after hours of uptime.

#include <cstdint>

namespace EngineQ
{

class TimerGeneric
{
public:
    // Starts at time 0, speed 1, counting from the current tick count.
    TimerGeneric();
    virtual ~TimerGeneric() = default;

    // Advances time by speed x (ticks since the last update); returns the tick count now stored.
    std::uint32_t Update();

    // Game time in milliseconds.
    [[nodiscard]] float GetTime() const;
    // The same time without float rounding, for long-running clocks.
    [[nodiscard]] double GetPreciseTime() const { return mTime; }
    // The last step in game milliseconds: speed x the unscaled delta.
    [[nodiscard]] float GetDelta() const;
    // The last step in real milliseconds, before the speed factor.
    [[nodiscard]] float GetUnscaledDelta() const { return mDelta; }

    // Applies to later updates only.
    void SetSpeed(float speed) { mSpeed = speed; }
    [[nodiscard]] float GetSpeed() const { return mSpeed; }

private:
    double mTime = 0.0;          // game milliseconds
    float mDelta = 0.0f;         // real milliseconds between the last two updates
    std::uint32_t mLastTick = 0; // tick count at the last update (wraps)
    float mSpeed = 1.0f;
};

// Measures an interval against a clock, or against a "now" set by hand when there is no clock.
// Times are kept in double so that intervals stay exact however far the clock has run; values set by
// hand come in as float.
class TimerInterval
{
public:
    TimerInterval() = default;
    virtual ~TimerInterval() = default;

    // clock may be null (then the owner drives now with SetNow); it is not owned and must outlive this
    // timer. An interval below 1 ms becomes 1. Starts the interval at the current now.
    void Init(const TimerGeneric* clock, float interval);

    // True once strictly more than the interval has passed since the start.
    [[nodiscard]] bool IsElapsed();
    // Elapsed part of the interval, clamped to 0..1.
    [[nodiscard]] float GetProgress();
    void Restart();
    void SetNow(float time) { mNow = time; }

    [[nodiscard]] float GetInterval() const { return mInterval; }

private:
    void ReadClock();

    const TimerGeneric* mClock = nullptr; // not owned
    float mInterval = 0.0f;               // milliseconds of the clock; >= 1 after Init
    double mStart = 0.0;
    double mNow = 0.0;
};

} // namespace EngineQ

// The process-wide game clock. Every function answers 0 (or null) while there is none.

// Creates a clock and makes it the game clock; null when it cannot be allocated. A clock made by an
// earlier call is kept alive (intervals may still point at it) but no longer updated.
EngineQ::TimerGeneric* CreateTimer();
void DestroyTimer();
// Advances the game clock; returns the tick count it stored.
std::uint32_t UpdateTimer();
[[nodiscard]] float GetTime();
[[nodiscard]] float GetTimeDelta();
[[nodiscard]] EngineQ::TimerGeneric* GetTimer();
