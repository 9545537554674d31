#include "engine/timer.hpp"

#include "platform/clock.hpp"

#include <memory>
#include <new>
#include <vector>

namespace EngineQ
{

TimerGeneric::TimerGeneric() : mLastTick(Platform::TickMs()) {}

std::uint32_t TimerGeneric::Update()
{
    const std::uint32_t tick = Platform::TickMs();
    // Unsigned subtraction stays correct across the 2^32 wrap; one step is small enough for a float.
    mDelta = static_cast<float>(tick - mLastTick);
    mLastTick = tick;
    mTime += static_cast<double>(mSpeed * mDelta);
    return tick;
}

float TimerGeneric::GetTime() const
{
    return static_cast<float>(mTime);
}

float TimerGeneric::GetDelta() const
{
    return mSpeed * mDelta;
}

void TimerInterval::Init(const TimerGeneric* clock, float interval)
{
    mInterval = interval;
    mClock = clock;
    // Written so that a NaN interval also becomes 1: the progress divides by it.
    if (!(mInterval >= 1.0f))
        mInterval = 1.0f;
    ReadClock();
    mStart = mNow;
}

bool TimerInterval::IsElapsed()
{
    ReadClock();
    return mNow - mStart > static_cast<double>(mInterval);
}

float TimerInterval::GetProgress()
{
    ReadClock();
    const float p = static_cast<float>((mNow - mStart) / static_cast<double>(mInterval));
    if (p < 0.0f)
        return 0.0f;
    if (p > 1.0f)
        return 1.0f;
    return p;
}

void TimerInterval::Restart()
{
    ReadClock();
    mStart = mNow;
}

void TimerInterval::ReadClock()
{
    if (mClock)
        mNow = mClock->GetPreciseTime();
}

} // namespace EngineQ

namespace
{

// Main thread only. Clocks replaced by a later CreateTimer are parked here rather than deleted, because
// intervals bound to them keep plain pointers; they go at process exit.
std::unique_ptr<EngineQ::TimerGeneric> gGameClock;
std::vector<std::unique_ptr<EngineQ::TimerGeneric>> gReplacedClocks;

} // namespace

EngineQ::TimerGeneric* CreateTimer()
{
    try
    {
        if (gGameClock)
            gReplacedClocks.push_back(std::move(gGameClock));
        gGameClock = std::make_unique<EngineQ::TimerGeneric>();
    }
    catch (const std::bad_alloc&)
    {
        // Still set only when parking the old clock failed: leak it rather than leave intervals dangling.
        static_cast<void>(gGameClock.release());
    }
    return gGameClock.get();
}

void DestroyTimer()
{
    gGameClock.reset();
}

std::uint32_t UpdateTimer()
{
    return gGameClock ? gGameClock->Update() : 0;
}

float GetTime()
{
    return gGameClock ? gGameClock->GetTime() : 0.0f;
}

float GetTimeDelta()
{
    return gGameClock ? gGameClock->GetDelta() : 0.0f;
}

EngineQ::TimerGeneric* GetTimer()
{
    return gGameClock.get();
}
