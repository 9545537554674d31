#include "game/shell/counted_alloc.hpp"

#include "engine/log.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace
{

// A block counts as its size plus a 4-byte header. The header sits just before the block, inside a prefix
// as large as the strictest fundamental alignment, so a block holds doubles and pointers as aligned as
// the C heap's own blocks do.
constexpr int kHeaderSize = 4;
constexpr int kPrefixSize = static_cast<int>(alignof(std::max_align_t));
static_assert(kPrefixSize >= kHeaderSize);

std::int32_t s_live_bytes = 0;

std::int32_t header_of(const void* block)
{
    std::int32_t total = 0;
    std::memcpy(&total, static_cast<const unsigned char*>(block) - kHeaderSize, sizeof total);
    return total;
}

// The counted total a caller's size needs, or throws when the heap block would not fit an int.
std::int32_t total_for(int size)
{
    if (size > std::numeric_limits<std::int32_t>::max() - kPrefixSize)
        throw std::bad_alloc();
    return size + kHeaderSize;
}

std::size_t raw_size(std::int32_t total)
{
    return static_cast<std::size_t>(total - kHeaderSize + kPrefixSize);
}

unsigned char* raw_of(void* block)
{
    return static_cast<unsigned char*>(block) - kPrefixSize;
}

void* finish_block(void* raw, std::int32_t total)
{
    if (raw == nullptr)
        throw std::bad_alloc();
    unsigned char* block = static_cast<unsigned char*>(raw) + kPrefixSize;
    std::memcpy(block - kHeaderSize, &total, sizeof total);
    s_live_bytes += total;
    return block;
}

} // namespace

void* counted_malloc(int size)
{
    if (size <= 0)
        return nullptr;
    const std::int32_t total = total_for(size);
    return finish_block(std::malloc(raw_size(total)), total);
}

void counted_free(void* block)
{
    if (block == nullptr)
        return;
    s_live_bytes -= header_of(block);
    std::free(raw_of(block));
}

void* counted_realloc(void* block, int size)
{
    if (size <= 0)
    {
        counted_free(block);
        return nullptr;
    }
    if (block == nullptr)
        return counted_malloc(size);
    const std::int32_t total = total_for(size);
    const std::int32_t old_total = header_of(block);
    void* raw = std::realloc(raw_of(block), raw_size(total));
    if (raw == nullptr)
        throw std::bad_alloc(); // the old block stays valid and counted
    s_live_bytes -= old_total;
    return finish_block(raw, total);
}

int counted_size(const void* block)
{
    return block != nullptr ? header_of(block) - kHeaderSize : 0;
}

void checked_memmove(void* destination, const void* source, int length)
{
    if (destination == nullptr || source == nullptr || length <= 0)
        return;
    std::memmove(destination, source, static_cast<std::size_t>(length));
}

std::int32_t counted_live_bytes()
{
    return s_live_bytes;
}

void set_counted_live_bytes(std::int32_t bytes)
{
    s_live_bytes = bytes;
}

void write_log(int level, const std::string& text)
{
    LogChannelLevel(0, text, level - 1);
}
