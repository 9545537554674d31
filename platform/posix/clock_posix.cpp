/*
 * Supplies a millisecond tick, a nanosecond performance counter with its fixed frequency, a raw
 * cycle counter and a sleep, built on the monotonic clock. A function passed to SetTickSource
 * replaces the monotonic millisecond tick until null is set again.
 */
#include "platform/clock.hpp"

#include <sched.h>
#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Platform
{
namespace
{

TickSource gTickSource = nullptr;

std::uint64_t MonotonicNs()
{
    struct timespec ts
    {
    };
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace

std::uint32_t TickMs()
{
    if (gTickSource)
        return gTickSource();
    // Truncated to 32 bits, so the tick wraps after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(MonotonicNs() / 1000000ULL);
}

std::uint64_t PerfCounter()
{
    return MonotonicNs();
}

std::uint64_t PerfFrequency()
{
    return 1000000000ULL;
}

std::uint64_t TimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return MonotonicNs();
#endif
}

void SleepMs(std::uint32_t ms)
{
    // Zero yields the processor instead of sleeping.
    if (ms == 0)
    {
        sched_yield();
        return;
    }
    struct timespec ts
    {
        static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
    };
    // nanosleep writes the time still left back into ts, so an interrupted sleep resumes with the
    // remainder; 1500 ms starts as 1 s plus 500000000 ns.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

void SetTickSource(TickSource source)
{
    gTickSource = source;
}

} // namespace Platform
