/*
 * Allocates memory whose last byte sits just before a page with no access, so any read or write
 * past the end faults at once. When mapping or protecting fails, it warns on stderr and falls back
 * to zeroed heap memory. The destructor unmaps or frees, depending on which kind was made.
 */
#include "platform/guarded_buffer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform
{

GuardedBuffer::GuardedBuffer(std::size_t bytes) : mSize(bytes)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
    // Whole pages for the bytes, then one more for the guard. Anonymous mappings come zeroed.
    const std::size_t dataPages = (bytes + page - 1) / page;
    const std::size_t length = (dataPages + 1) * page;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED)
    {
        char* guard = static_cast<char*>(mapping) + dataPages * page;
        if (mprotect(guard, page, PROT_NONE) == 0)
        {
            mMapping = mapping;
            mMappingSize = length;
            // The data ends flush against the guard: 100 bytes with 4096-byte pages map 8192
            // bytes, put the guard at 4096 and start the data at 3996.
            mData = guard - bytes;
            return;
        }
        munmap(mapping, length);
    }
    std::fprintf(stderr, "GuardedBuffer: no guarded mapping of %zu bytes (%s); using unguarded memory\n", bytes,
                 std::strerror(errno));
    mData = std::calloc(bytes > 0 ? bytes : 1, 1);
}

GuardedBuffer::~GuardedBuffer()
{
    if (mMapping != nullptr)
        munmap(mMapping, mMappingSize);
    else
        std::free(mData);
}

} // namespace Platform
