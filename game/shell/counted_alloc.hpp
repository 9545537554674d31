#pragma once
// The game's memory and log primitives. Counted blocks carry a 4-byte header with their total size, so a
// process-wide counter knows how many bytes the game holds: start-up sets it to 0 and shutdown reports what
// is left as a leak. Counted and plain heap blocks are never mixed. Main thread only: the counter has no lock.

#include <cstdint>
#include <string>

// A block of size bytes (not initialised); null for a size of 0 or less. When the heap cannot supply it,
// std::bad_alloc is thrown: callers expect a usable block.
[[nodiscard]] void* counted_malloc(int size);
// Null is ignored.
void counted_free(void* block);
// Resizes p (contents kept up to the smaller size), allocates when p is null, frees and gives null when
// size is 0 or less.
[[nodiscard]] void* counted_realloc(void* block, int size);
// The size a block was last given (what its header records, less the header); 0 for null.
[[nodiscard]] int counted_size(const void* block);
// Copies length bytes (overlap allowed) only when both pointers are set and length > 0.
void checked_memmove(void* destination, const void* source, int length);

// Bytes of all live counted blocks, headers included.
[[nodiscard]] std::int32_t counted_live_bytes();
void set_counted_live_bytes(std::int32_t bytes);

// Writes to log channel 0: level 0 a plain line, 1 a warning, 2 an error. Texts carry their own "\r\n".
// Nothing happens before the log exists.
void write_log(int level, const std::string& text);
// The error level of write_log by name, for a using-declaration in a file's anonymous namespace.
namespace write_log_levels
{
inline constexpr int log_error = 2;
}
