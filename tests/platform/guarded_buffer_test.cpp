#include "platform/guarded_buffer.hpp"

#include <cstdint>
#include <gtest/gtest.h>

namespace
{

[[gnu::noinline]] std::uint8_t ReadAt(const volatile std::uint8_t* bytes, std::size_t index)
{
    return bytes[index];
}

// Every byte of the buffer can be written and read back, at sizes below, at and across a page; the first
// byte past the end faults, whatever the size, so a read one element too far ends the program.
TEST(GuardedBuffer, EveryByteIsUsableAndTheFirstPastTheEndFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::size_t size : {std::size_t{1}, std::size_t{4} * 37 * 3, std::size_t{4096}, std::size_t{9000}})
    {
        SCOPED_TRACE(size);
        Platform::GuardedBuffer buffer(size);
        ASSERT_TRUE(buffer.Guarded());
        ASSERT_EQ(buffer.Size(), size);
        auto* bytes = buffer.As<std::uint8_t>();
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(bytes[i], 0u);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::uint32_t sum = 0, want = 0;
        for (std::size_t i = 0; i < size; ++i)
        {
            sum += ReadAt(bytes, i);
            want += static_cast<std::uint8_t>(i * 7 + 1);
        }
        EXPECT_EQ(sum, want);
        // The start keeps the alignment of the size: four-byte values stay aligned.
        if (size % 4 == 0)
        {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 4, 0u);
        }
        EXPECT_DEATH(ReadAt(bytes, size), "");
    }
}

} // namespace
