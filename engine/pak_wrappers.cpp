// The wrappers ask for the published reader on every call, so a reader published later (or withdrawn by
// a test) takes effect at once. Handles made here without a reader and handles of the reader share one
// layout, so either side can close them.

#include "engine/pak_wrappers.hpp"

#include "engine/assert.hpp"
#include "engine/file_system.hpp"

#include <algorithm>
#include <vector>

namespace
{

constexpr int kEof = -1;

// The coding transform in place: whole content files pass through here.
void Decode(void* buffer, std::size_t bytes)
{
    auto* data = static_cast<std::uint8_t*>(buffer);
    XorBytes(data, data, bytes, kCodingTransformKey);
}

} // namespace

PakFileHandle* PakFOpen(const char* name, const char* mode)
{
    if (PakInterface* reader = GetPakInterface())
        return reader->FOpen(name, mode);
    return EngineQ::LooseFileOpen(name, mode);
}

int PakFClose(PakFileHandle* file)
{
    if (PakInterface* reader = GetPakInterface())
        return reader->FClose(file);
    return EngineQ::LooseFileClose(file);
}

int PakFSeek(PakFileHandle* file, long offset, int origin)
{
    if (PakInterface* reader = GetPakInterface())
        return reader->FSeek(file, offset, origin);
    return EngineQ::LooseFileSeek(file, offset, origin);
}

int PakFTell(PakFileHandle* file)
{
    if (PakInterface* reader = GetPakInterface())
        return reader->FTell(file);
    return EngineQ::LooseFileTell(file);
}

std::size_t PakFRead(void* buffer, int elementSize, int count, PakFileHandle* file)
{
    PakInterface* reader = GetPakInterface();
    if (!reader)
        return EngineQ::LooseFileRead(buffer, elementSize, count, file);
    const int before = file && file->record ? file->position : 0;
    const std::size_t elements = reader->FRead(buffer, elementSize, count, file);
    if (!GetCodingFlag() && buffer)
    {
        // Only the bytes that arrived: the rest of the caller's buffer stays as it was. A record knows its
        // exact count, also the bytes of a last partial element.
        const std::size_t bytes = file && file->record ? static_cast<std::size_t>(file->position - before)
                                                       : elements * static_cast<std::size_t>(std::max(elementSize, 1));
        Decode(buffer, bytes);
    }
    return elements;
}

int PakFGetC(PakFileHandle* file)
{
    if (GetCodingFlag())
    {
        if (PakInterface* reader = GetPakInterface())
            return reader->FGetC(file);
        return EngineQ::LooseFileGetC(file);
    }
    std::uint8_t byte = 0;
    return PakFRead(&byte, 1, 1, file) == 1 ? byte : kEof;
}

int PakUnGetC(int character, PakFileHandle* file)
{
    PakInterface* reader = GetPakInterface();
    // Only a published reader decodes what PakFRead returns, so only then is a pushed-back byte encoded
    // again; without one the byte goes back as it was read. EOF pushes nothing back.
    if (!reader)
        return EngineQ::LooseFileUnGetC(character, file);
    if (!GetCodingFlag() && character != kEof)
        character = CodingTransformInverse(static_cast<std::uint8_t>(character & 0xFF));
    return reader->UnGetC(character, file);
}

bool PakFEof(PakFileHandle* file)
{
    if (PakInterface* reader = GetPakInterface())
        return reader->FEof(file);
    return EngineQ::LooseFileEof(file);
}

std::size_t PakFWrite(const void* bytes, int elementSize, int count, PakFileHandle* file)
{
    KEST_ASSERT(bytes || count <= 0, "PakFWrite: no bytes behind a positive count");
    if (!file || !file->stream || !bytes || elementSize <= 0 || count <= 0)
        return 0;
    if (GetCodingFlag())
        return EngineQ::LooseFileWrite(bytes, elementSize, count, file);
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    std::vector<std::uint8_t> coded(from,
                                    from + static_cast<std::size_t>(elementSize) * static_cast<std::size_t>(count));
    for (std::uint8_t& b : coded)
        b = CodingTransformInverse(b);
    return EngineQ::LooseFileWrite(coded.data(), elementSize, count, file);
}

bool PakFSync(PakFileHandle* file)
{
    return EngineQ::LooseFileSync(file);
}
