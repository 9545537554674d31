#pragma once
// Memory whose end is followed by a page that may be neither read nor written: a routine that reads or writes
// even one byte past the end stops with a fault at once, in every build, without a sanitizer or valgrind.
// Tests hand such a buffer to routines that read near the end of their input (wide loads, reads ahead), so
// that an over-read fails the test instead of reading a neighbour's bytes unseen.

#include <cstddef>

namespace Platform
{

class GuardedBuffer
{
public:
    // bytes zeroed bytes, the last one right before the guard page. The start is aligned only as far as
    // bytes is: a buffer for n values of a type T takes n * sizeof(T) bytes and holds them aligned.
    explicit GuardedBuffer(std::size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    [[nodiscard]] void* Data() const { return mData; }
    [[nodiscard]] std::size_t Size() const { return mSize; }
    // False when the system gave no guarded mapping; the buffer is then plain heap memory of the same size
    // (an error is logged), so a caller still runs, unguarded.
    [[nodiscard]] bool Guarded() const { return mMapping != nullptr; }

    template <class T> [[nodiscard]] T* As() const { return static_cast<T*>(mData); }

private:
    void* mMapping = nullptr;
    std::size_t mMappingSize = 0;
    void* mData = nullptr;
    std::size_t mSize = 0;
};

} // namespace Platform
