#pragma once
// Facts about the machine for the log's system block and crash reports.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

struct OsVersion
{
    std::string name;    // "Linux"
    std::string release; // kernel release, e.g. "6.1.0-18-amd64"
    int major = 0;
    int minor = 0;
    std::string build; // kernel version text
};
[[nodiscard]] bool GetOsVersion(OsVersion& out);

struct MemoryStatus
{
    unsigned loadPercent = 0;
    std::uint64_t physTotal = 0, physAvail = 0;
    std::uint64_t swapTotal = 0, swapAvail = 0;
    std::uint64_t virtTotal = 0, virtAvail = 0; // the process's address space
};
[[nodiscard]] bool GetMemoryStatus(MemoryStatus& out);

// "x86", "IA64", "AMD64" or "Unknown", named as Windows names processor architectures.
[[nodiscard]] std::string ArchitectureName();
[[nodiscard]] int ProcessorCount();

struct ProcessorInfo
{
    std::string name; // model name
    std::string mhz;  // clock in MHz as text
};
[[nodiscard]] std::vector<ProcessorInfo> GetProcessors();

} // namespace Platform
