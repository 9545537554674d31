#pragma once
// Counts every heap block the benchmark program takes: malloc, calloc and realloc are replaced by versions
// that count and hand on to the C library's own, so the count sees operator new and the counted allocator
// alike. Include it in exactly one file of a benchmark program.

#include <cstddef>
#include <cstdlib> // the library's declarations first: the definitions below must match them

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

// Blocks taken since the program started.
inline long gAllocations = 0;

extern "C" void* malloc(std::size_t size)
{
    ++gAllocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    ++gAllocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    ++gAllocations;
    return __libc_realloc(block, size);
}
