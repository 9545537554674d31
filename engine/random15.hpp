#pragma once
// The program's own stand-in for the C library's rand()/srand(). Formulas throughout the game scale a value
// by 32767 ("|r| x N / 32767"), so they need a generator whose values never exceed 32767; glibc's rand()
// goes up to 2^31 - 1. This one is the linear congruential generator of the Windows C run time (state x
// 214013 + 2531011, bits 16..30 of the new state), so a seed gives the same sequence the original program
// drew. One process-wide state, safe to call from any thread.

#include <cstdint>

namespace EngineQ
{

inline constexpr int kRand15Max = 32767;

// Sets the state; the start-up seeds it with the tick count. Before any seed the state is 1, as in C.
void SeedRand15(std::uint32_t seed);
// The next value, 0..32767.
[[nodiscard]] int Rand15();

} // namespace EngineQ
