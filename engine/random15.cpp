#include "engine/random15.hpp"

#include <atomic>

namespace EngineQ
{
namespace
{

std::atomic<std::uint32_t> gState{1};

} // namespace

void SeedRand15(std::uint32_t seed)
{
    gState.store(seed, std::memory_order_relaxed);
}

int Rand15()
{
    // Compare-and-swap so two threads never draw the same value or lose a step.
    std::uint32_t old = gState.load(std::memory_order_relaxed);
    std::uint32_t next;
    do
        next = old * 214013u + 2531011u;
    while (!gState.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

} // namespace EngineQ
