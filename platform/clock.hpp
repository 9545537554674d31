#pragma once
// Clocks. TickMs is the system tick count of the Windows-born code: milliseconds as an unsigned 32-bit
// value that wraps after about 49.7 days; callers take differences as unsigned 32-bit values.

#include <cstdint>

namespace Platform
{

[[nodiscard]] std::uint32_t TickMs();           // monotonic milliseconds, wraps at 2^32
[[nodiscard]] std::uint64_t PerfCounter();      // monotonic nanoseconds
[[nodiscard]] std::uint64_t PerfFrequency();    // counts per second of PerfCounter (1e9)
[[nodiscard]] std::uint64_t TimeStampCounter(); // the processor's cycle counter where there is one
void SleepMs(std::uint32_t ms);                 // 0 yields the processor

// Tests replace the tick source; nullptr restores the real clock. Not thread-safe: set it before
// threads that read the clock start.
using TickSource = std::uint32_t (*)();
void SetTickSource(TickSource source);

} // namespace Platform
