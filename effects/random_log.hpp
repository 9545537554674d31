#pragma once
// Every message of the random library is an error line in the engine log with the "RandomQ: " prefix; none
// stops the program.

#include "engine/guarded_vector.hpp"

#include <string>

namespace RandomQ
{

// A null text writes nothing.
void RandomLog(const char* text);

inline void RandomLog(const std::string& text)
{
    RandomLog(text.c_str());
}

struct RandomArrayOwner
{
    static constexpr const char* kArrayName = "RandomVectorAdapter";
    static void LogError(const std::string& text) { RandomLog(text); }
};

// The library's guarded array: a bad index logs "Invalid index ..." and yields a spare element.
template <typename T> using RandomVectorAdapter = EngineQ::GuardedVector<T, RandomArrayOwner>;

} // namespace RandomQ
