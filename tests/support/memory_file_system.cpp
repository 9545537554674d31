/*
 * Open makes a Handle owned by mHandles. A reader gets a copy of the file's bytes, and a writer
 * starts with no bytes. The written bytes replace the entry in mFiles only at Close, and only when
 * neither a close fault nor a short write occurred. Every other call resolves its handle through
 * Find, so a closed or unknown handle gets a failure value instead of a dangling access. The fault
 * switches are read on each call, so a test can turn them on between calls.
 */
#include "tests/support/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

namespace TestSupport
{

// Handed out as EngineQ::FileSystemHandle* by pointer conversion only: that type belongs to the
// file-backed kinds and is never defined here.
struct MemoryFileSystem::Handle
{
    std::string name;
    bool forWriting = false;
    std::string bytes; // a copy when reading; the pending content when writing
    // This is the cursor for both reading and writing, and it never exceeds bytes.size().
    std::size_t position = 0;
    bool writeFailed = false; // a short write: Close must not use the incomplete replacement
};

MemoryFileSystem::MemoryFileSystem()
{
    SetWritable(true);
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::string MemoryFileSystem::GetFile(const std::string& name) const
{
    const auto found = mFiles.find(name);
    return found == mFiles.end() ? std::string() : found->second;
}

// Pointers are compared only as addresses, so a handle that was never handed out, or was already
// closed, is never dereferenced.
MemoryFileSystem::Handle* MemoryFileSystem::Find(EngineQ::FileSystemHandle* handle) const
{
    const auto* wanted = reinterpret_cast<Handle*>(handle);
    for (const auto& open : mHandles)
        if (open.get() == wanted)
            return open.get();
    return nullptr;
}

// A writer starts empty, so writing replaces the whole file rather than appending to it.
EngineQ::FileSystemHandle* MemoryFileSystem::Open(std::string name, bool forWriting)
{
    auto handle = std::make_unique<Handle>();
    handle->name = name;
    handle->forWriting = forWriting;
    if (forWriting)
    {
        // This is checked before the handle is stored, so a refused open leaves OpenHandleCount
        // unchanged.
        if (!IsWritable() || mOpenForWritingFails)
            return nullptr;
    }
    else
    {
        const auto found = mFiles.find(name);
        if (found == mFiles.end())
            return nullptr;
        handle->bytes = found->second;
    }
    mHandles.push_back(std::move(handle));
    return reinterpret_cast<EngineQ::FileSystemHandle*>(mHandles.back().get());
}

bool MemoryFileSystem::Close(EngineQ::FileSystemHandle* handle)
{
    Handle* open = Find(handle);
    if (!open)
        return false;
    bool result = true;
    if (open->forWriting)
    {
        // The target keeps its old bytes, but the handle is still released below.
        if (mCloseFails || open->writeFailed)
            result = false;
        else
        {
            mFiles[open->name] = open->bytes;
            ++mCommits;
        }
    }
    // Find has already proved the handle is present, so find_if cannot return end.
    mHandles.erase(std::find_if(mHandles.begin(), mHandles.end(), [open](const auto& h) { return h.get() == open; }));
    return result;
}

int MemoryFileSystem::GetSize(EngineQ::FileSystemHandle* handle)
{
    const Handle* open = Find(handle);
    return open ? static_cast<int>(open->bytes.size()) : -1;
}

int MemoryFileSystem::Tell(EngineQ::FileSystemHandle* handle)
{
    const Handle* open = Find(handle);
    return open ? static_cast<int>(open->position) : -1;
}

int MemoryFileSystem::Seek(EngineQ::FileSystemHandle* handle, int offset)
{
    Handle* open = Find(handle);
    if (!open || offset < 0)
        return -1;
    // An offset past the end clamps: 10 on a 4-byte file sets position 4, and a later Read returns
    // 0.
    open->position = std::min(static_cast<std::size_t>(offset), open->bytes.size());
    return 0;
}

int MemoryFileSystem::Read(EngineQ::FileSystemHandle* handle, void* buffer, int count)
{
    Handle* open = Find(handle);
    if (!open || count <= 0 || mReadFails)
        return 0;
    // With 5 bytes and position 3, a count of 10 copies 2 bytes.
    const std::size_t n = std::min(static_cast<std::size_t>(count), open->bytes.size() - open->position);
    std::memcpy(buffer, open->bytes.data() + open->position, n);
    open->position += n;
    return static_cast<int>(n);
}

int MemoryFileSystem::Write(EngineQ::FileSystemHandle* handle, const void* bytes, int count)
{
    Handle* open = Find(handle);
    if (!open || !open->forWriting || count <= 0)
        return 0;
    // A limit of 4 with a count of 10 stores 4 bytes, returns 4 and marks the handle failed. A
    // limit of 0 stores nothing.
    const int n = mWriteLimit >= 0 ? std::min(count, mWriteLimit) : count;
    if (n < count)
        open->writeFailed = true;
    // This overwrites bytes from the cursor and grows the string where the write runs past its
    // end.
    open->bytes.replace(open->position, static_cast<std::size_t>(n), static_cast<const char*>(bytes),
                        static_cast<std::size_t>(n));
    open->position += static_cast<std::size_t>(n);
    return n;
}

} // namespace TestSupport
