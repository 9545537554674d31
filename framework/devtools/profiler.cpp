/*
 * Times named code sections on a time-stamp clock and also keeps a stopwatch on the performance
 * counter. ProfileBegin and ProfileEnd only append events to the buffer in gProfiler. When the
 * overall depth falls back to zero, Flush replays the events through ProcessEvent into per-section
 * tick totals and adds the replay's own ticks to the overhead. ProfileStop then converts ticks to
 * milliseconds, using either the test clock's rate or the measured processor rate, and
 * ProfileReport formats the result. ProfileStart must run first, since it clears the state and
 * takes the start stamp.
 */
#include "framework/devtools/profiler.hpp"

#include "platform/clock.hpp"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

namespace
{

// Compares lower-cased bytes, so "Draw" and "draw" share one key; when one name is a prefix of the
// other the shorter sorts first, e.g. "ab" before "abc".
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

struct ProfileEvent
{
    const char* name;
    std::uint64_t stamp;
    bool begin;
};

struct ProfileSection
{
    std::string name; // first spelling seen
    int calls = 0;
    // Counts the nested open calls of this section alone, so only the end that brings it back to
    // zero adds a span to totalTicks.
    int depth = 0;
    std::uint64_t start = 0; // stamp of the outermost open call
    std::uint64_t totalTicks = 0;
    std::uint64_t longestTicks = 0;
    double totalMs = 0.0;
    double longestMs = 0.0;
};

struct ProfilerState
{
    bool recording = false;
    int depth = 0;
    std::uint64_t startStamp = 0;
    std::uint64_t overhead = 0; // ticks spent flushing
    double totalMs = 0.0;
    std::vector<ProfileEvent> events; // cleared after a flush; keeps its capacity
    std::map<std::string, ProfileSection, CaseInsensitiveLess> sections;
};

ProfilerState gProfiler;
ProfileClockSource gClockSource = nullptr;
std::int64_t gClockRate = 0;
std::atomic<std::int64_t> gCpuTicksPerSecond{0}; // 0 until measured

// Returns the test clock from SetProfileClock when one is set, otherwise the processor's counter;
// ProfileStop picks the matching rate the same way.
std::uint64_t Stamp()
{
    return gClockSource ? gClockSource() : Platform::TimeStampCounter();
}

// Example: begin "A" at 100, begin "a" at 150, end "a" at 180, end "A" at 200 gives one section
// with 2 calls and 100 ticks, because only the outer end closes depth to zero. An end for an
// unknown or closed section is dropped.
void ProcessEvent(const ProfileEvent& event)
{
    const std::string name = event.name ? event.name : "";
    if (event.begin)
    {
        ProfileSection& section = gProfiler.sections[name];
        if (section.calls == 0)
            section.name = name;
        ++section.calls;
        if (section.depth == 0)
            section.start = event.stamp;
        ++section.depth;
        return;
    }
    const auto found = gProfiler.sections.find(name);
    if (found == gProfiler.sections.end() || found->second.depth == 0)
        return;
    ProfileSection& section = found->second;
    if (--section.depth == 0)
    {
        const std::uint64_t ticks = event.stamp - section.start;
        section.totalTicks += ticks;
        if (ticks > section.longestTicks)
            section.longestTicks = ticks;
    }
}

// The replay is timed with the same clock as the events, so ProfileStop can subtract it from the
// total; clear keeps the vector's capacity for the next batch.
void Flush()
{
    const std::uint64_t begun = Stamp();
    for (const ProfileEvent& event : gProfiler.events)
        ProcessEvent(event);
    gProfiler.events.clear();
    gProfiler.overhead += Stamp() - begun;
}

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormat(std::string& out, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    va_list copy;
    va_copy(copy, values);
    // The length is measured on a copy because a va_list is read only once; the extra byte is room
    // for vsnprintf's terminator, which the second resize cuts off. A result of 0 or an error
    // appends nothing.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0)
    {
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(out.data() + old, static_cast<std::size_t>(needed) + 1, format, values);
        out.resize(old + static_cast<std::size_t>(needed));
    }
    va_end(values);
}

} // namespace

void PerfTimer::Start()
{
    mRunning = true;
    // Calling Start on a running timer moves its start and discards the span so far.
    mStart = Platform::PerfCounter();
}

void PerfTimer::Stop()
{
    if (!mRunning)
        return;
    Measure();
    mRunning = false;
}

double PerfTimer::GetElapsedMs()
{
    if (mRunning)
        Measure();
    return mElapsedMs;
}

// Stores the span since Start without stopping the timer; with a frequency of 0 the previous value
// stays. Example: 5000 ticks at 1000000 per second gives 5 ms.
void PerfTimer::Measure()
{
    const std::uint64_t frequency = Platform::PerfFrequency();
    if (frequency == 0)
        return;
    mElapsedMs = static_cast<double>(Platform::PerfCounter() - mStart) * 1000.0 / static_cast<double>(frequency);
}

std::int64_t MeasureCpuClock()
{
    // Thread priorities are not raised here: the 10 ms window is short and the result is only a
    // developer's estimate.
    const std::uint64_t frequency = Platform::PerfFrequency();
    if (frequency == 0)
        return 0;
    // frequency / 100 is a 10 ms window, so the tick count times 100 is ticks per second; 30000000
    // counted gives 3000000000.
    const std::uint64_t target = Platform::PerfCounter() + frequency / 100;
    const std::uint64_t first = Platform::TimeStampCounter();
    while (Platform::PerfCounter() < target)
    {
    }
    const std::uint64_t last = Platform::TimeStampCounter();
    return static_cast<std::int64_t>(last - first) * 100;
}

std::int64_t GetCpuTicksPerSecond()
{
    std::int64_t rate = gCpuTicksPerSecond;
    if (rate == 0)
    {
        // A result of 0 or less is stored as 1, which fills the cache for good and keeps later
        // divisions by the rate away from zero.
        rate = MeasureCpuClock();
        if (rate <= 0)
            rate = 1;
        gCpuTicksPerSecond = rate;
    }
    return rate;
}

std::int64_t GetCpuTicksPerMicrosecond()
{
    // Integer division: any rate under 1000000 per second gives 0.
    return GetCpuTicksPerSecond() / 1000000;
}

void ProfileStart(bool resetOnly)
{
    gProfiler.sections.clear();
    gProfiler.events.clear();
    gProfiler.depth = 0;
    gProfiler.overhead = 0;
    // With resetOnly the recording flag is left as it was, so a reset during recording keeps
    // recording.
    if (!resetOnly)
        gProfiler.recording = true;
    gProfiler.startStamp = Stamp();
}

void ProfileStop()
{
    const std::uint64_t stopStamp = Stamp();
    Flush();
    gProfiler.recording = false;

    // Example: 3000000 ticks at 3000000000 per second give 1 ms; a rate of 0 or less is replaced
    // by 1 before dividing.
    std::int64_t rate = gClockSource ? gClockRate : GetCpuTicksPerSecond();
    if (rate <= 0)
        rate = 1;
    const auto toMs = [rate](double ticks) { return ticks * 1000.0 / static_cast<double>(rate); };
    gProfiler.totalMs =
        toMs(static_cast<double>(stopStamp - gProfiler.startStamp) - static_cast<double>(gProfiler.overhead));
    for (auto& [key, section] : gProfiler.sections)
    {
        section.totalMs = toMs(static_cast<double>(section.totalTicks));
        section.longestMs = toMs(static_cast<double>(section.longestTicks));
    }
}

bool IsProfiling()
{
    return gProfiler.recording;
}

void ProfileBegin(const char* name)
{
    if (!gProfiler.recording)
        return;
    // Unlike ProfileSection::depth, this depth counts every open section together and only decides
    // when the buffered events are replayed.
    ++gProfiler.depth;
    gProfiler.events.push_back({name, Stamp(), true});
}

void ProfileEnd(const char* name)
{
    if (!gProfiler.recording)
        return;
    gProfiler.events.push_back({name, Stamp(), false});
    // A stray end at the top level must not push the depth below zero, or no flush would come again.
    if (gProfiler.depth > 0)
        --gProfiler.depth;
    if (gProfiler.depth == 0)
        Flush();
}

std::string ProfileReport()
{
    std::string report;
    AppendFormat(report, "Total Time: %.2f\n", gProfiler.totalMs);
    for (const auto& [key, section] : gProfiler.sections)
    {
        // A run too short to measure has no share rather than a division by zero.
        const double share = gProfiler.totalMs > 0.0 ? section.totalMs / gProfiler.totalMs * 100.0 : 0.0;
        // "%%" prints a literal percent sign before the share; the average divides by calls, which
        // is at least 1 for every section because only a begin creates one.
        AppendFormat(report, "%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", section.name.c_str(),
                     section.calls, share, section.totalMs, section.totalMs / section.calls, section.longestMs);
    }
    return report;
}

void SetProfileClock(ProfileClockSource source, std::int64_t ticksPerSecond)
{
    // The rate is used only while a source is set; with nullptr ProfileStop falls back to
    // GetCpuTicksPerSecond.
    gClockSource = source;
    gClockRate = ticksPerSecond;
}
