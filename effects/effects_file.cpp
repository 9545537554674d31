/*
 * Reads a named file whole through the engine's file system. It checks the reported size against
 * zero and kMaxEffectFileBytes, reads that many bytes in one call, and closes the handle on every
 * path once the open has succeeded.
 */
#include "effects/effects_file_local.hpp"
#include "engine/file_system.hpp"

namespace EffectsFile
{

WholeFile ReadWholeFile(const std::string& fileName)
{
    WholeFile result;
    EngineQ::FileSystemHandle* file = FileOpen(fileName, false);
    if (file == nullptr)
        return result;
    const int size = FileGetSize(file);
    if (size == 0)
        result.status = ReadStatus::Empty;
    else if (size < 0 || size > kMaxEffectFileBytes)
        result.status = ReadStatus::Unreadable;
    else
    {
        result.bytes.resize(static_cast<std::size_t>(size));
        if (FileRead(file, result.bytes.data(), size) == size)
            result.status = ReadStatus::Ok;
        else
        {
            result.status = ReadStatus::Unreadable;
            result.bytes.clear();
        }
    }
    FileClose(file);
    return result;
}

} // namespace EffectsFile
