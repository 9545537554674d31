#pragma once
// Developer timing: a stopwatch on the performance counter, the processor's time-stamp rate, and an
// instrumenting profiler of named code sections. All of it is meant for the main thread.
//
// The profiler keeps begin and end cheap: each only reads the time-stamp counter and appends an event.
// The events are turned into per-section statistics when the outermost section closes, and the time that
// takes is subtracted from the total as overhead. A section entered recursively counts every call but is
// timed over its outermost span only. Section names compare without regard to letter case; the first
// spelling seen is the one reported.

#include <cstdint>
#include <string>

// Milliseconds between Start and Stop (or now, while running), from the performance counter.
class PerfTimer
{
public:
    void Start();
    void Stop();
    double GetElapsedMs();
    void Measure();

private:
    std::uint64_t mStart = 0; // performance-counter ticks
    double mElapsedMs = 0.0;
    bool mRunning = false;
};

// Time-stamp ticks per second, measured on first use and cached (a measurement of 0 is kept as 1).
[[nodiscard]] std::int64_t GetCpuTicksPerSecond();
[[nodiscard]] std::int64_t GetCpuTicksPerMicrosecond();
// Counts time-stamp ticks over a 10 ms window of the performance counter; 0 without a counter.
[[nodiscard]] std::int64_t MeasureCpuClock();

// Empties the statistics and restarts the clock; starts recording unless resetOnly.
void ProfileStart(bool resetOnly);
// Stops recording and turns the statistics into milliseconds for ProfileReport.
void ProfileStop();
[[nodiscard]] bool IsProfiling();
// The name is kept by address until the outermost section closes: pass a literal or a text that lives
// that long.
void ProfileBegin(const char* name);
// An end for a section that is not open changes nothing.
void ProfileEnd(const char* name);
// "Total Time: ..." and one line per section in name order.
[[nodiscard]] std::string ProfileReport();

// Tests replace the time-stamp counter and its rate; nullptr restores the processor's.
using ProfileClockSource = std::uint64_t (*)();
void SetProfileClock(ProfileClockSource source, std::int64_t ticksPerSecond);
