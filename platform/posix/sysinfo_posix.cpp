/*
 * Reports the OS version, memory figures, CPU architecture and processor list of a Linux system
 * from uname, sysinfo, getrlimit, sysconf and the /proc files meminfo, self/statm and cpuinfo.
 * Each public function stands alone; the two helpers parse /proc text. Memory figures are byte
 * counts.
 */
#include "platform/sysinfo.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Platform
{
namespace
{

// Leading trim drops spaces and tabs only, trailing trim also drops CR and LF; an all-blank string
// gives an empty one.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "MemAvailable" is what a user would call free memory; fall back to MemFree on old kernels.
std::uint64_t MeminfoKb(const char* key)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    const std::size_t keyLen = std::strlen(key);
    while (std::getline(in, line))
    {
        // A key matches only when a colon follows it directly, so "MemFree" cannot match a longer
        // key; an absent key or unreadable file gives 0, which callers read as missing.
        if (line.compare(0, keyLen, key) == 0 && line.size() > keyLen && line[keyLen] == ':')
            return std::strtoull(line.c_str() + keyLen + 1, nullptr, 10);
    }
    return 0;
}

} // namespace

bool GetOsVersion(OsVersion& out)
{
    struct utsname u
    {
    };
    if (uname(&u) != 0)
        return false;
    out.name = u.sysname;
    out.release = u.release;
    out.major = 0;
    out.minor = 0;
    // A release such as "5.15.0-generic" gives major 5 and minor 15; fields sscanf cannot parse
    // stay 0.
    std::sscanf(u.release, "%d.%d", &out.major, &out.minor);
    out.build = u.version;
    return true;
}

bool GetMemoryStatus(MemoryStatus& out)
{
    struct sysinfo si
    {
    };
    if (sysinfo(&si) != 0)
        return false;
    // sysinfo counts are in units of mem_unit bytes; a unit of 0 is taken as 1 so the totals do
    // not collapse to zero.
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    out.physTotal = si.totalram * unit;
    const std::uint64_t availableKb = MeminfoKb("MemAvailable");
    // MemAvailable is in kB: 2048000 kB becomes 2097152000 bytes.
    out.physAvail = availableKb ? availableKb * 1024 : si.freeram * unit;
    if (out.physAvail > out.physTotal)
        out.physAvail = out.physTotal;
    out.swapTotal = si.totalswap * unit;
    out.swapAvail = si.freeswap * unit;
    // Example: 8 GiB total and 2 GiB available gives 100 - 25 = 75.
    out.loadPercent = out.physTotal ? static_cast<unsigned>(100 - (out.physAvail * 100) / out.physTotal) : 0;

    struct rlimit limit
    {
    };
    // The default address space is 2^47 bytes for 64-bit pointers and 2^32 otherwise, lowered to
    // the RLIMIT_AS soft limit when that is smaller.
    std::uint64_t space = (sizeof(void*) == 8) ? (1ULL << 47) : (1ULL << 32);
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < space)
        space = limit.rlim_cur;
    out.virtTotal = space;
    std::uint64_t used = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        unsigned long long pages = 0;
        // The first statm field is the process's total size in pages.
        if (std::fscanf(f, "%llu", &pages) == 1)
            used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    // Clamped to 0 when usage exceeds the space.
    out.virtAvail = used < space ? space - used : 0;
    return true;
}

std::string ArchitectureName()
{
    struct utsname u
    {
    };
    if (uname(&u) != 0)
        return "Unknown";
    const std::string machine = u.machine;
    if (machine == "x86_64" || machine == "amd64")
        return "AMD64";
    if (machine == "ia64")
        return "IA64";
    // Four-character names of the form 'i', any character, "86" match, such as i386 or i686.
    if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0)
        return "x86";
    return "Unknown";
}

int ProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to 1 when sysconf fails or reports no processors.
    return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<ProcessorInfo> GetProcessors()
{
    std::vector<ProcessorInfo> result;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // Each "processor" line starts a new entry; name and MHz lines before the first one are
        // ignored, and MHz is cut at the decimal point, so "2400.000" becomes "2400".
        if (key == "processor")
            result.emplace_back();
        else if (!result.empty() && key == "model name")
            result.back().name = value;
        else if (!result.empty() && key == "cpu MHz")
            result.back().mhz = value.substr(0, value.find('.'));
    }
    return result;
}

} // namespace Platform
