#pragma once
// The engine's vector whose element access never leaves its storage: a bad index is logged as an error
// ("Invalid index 5 requested in Vector<int> of size 3", level 1) and answered with a spare element, so
// the caller reads or writes a harmless dummy and the program goes on.

#include "engine/guarded_vector.hpp"
#include "engine/log.hpp"

#include <string>

namespace EngineQ
{

struct EngineArrayOwner
{
    static constexpr const char* kArrayName = "Vector";
    static void LogError(const std::string& text) { Log(text, 1); }
};

template <typename T> using AVector = GuardedVector<T, EngineArrayOwner>;

} // namespace EngineQ
