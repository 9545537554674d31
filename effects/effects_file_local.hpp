#pragma once
// Whole-file reads for the effect and spline files, through the process-wide file system (pack-aware when
// the pack file system is current). A file is taken only in whole: one larger than kMaxEffectFileBytes or
// one whose read comes back short counts as unreadable, never as a shorter file.

#include <string>

namespace EffectsFile
{

// Effect and spline files are a few kilobytes; anything past this is damaged data, not content.
constexpr int kMaxEffectFileBytes = 16 * 1024 * 1024;

enum class ReadStatus
{
    Ok,
    Missing,   // the file system could not open it
    Empty,     // opened, 0 bytes
    Unreadable // too large, size unknown or the read came back short
};

struct WholeFile
{
    ReadStatus status = ReadStatus::Missing;
    std::string bytes; // the whole file when Ok, else empty
};

[[nodiscard]] WholeFile ReadWholeFile(const std::string& fileName);

} // namespace EffectsFile
