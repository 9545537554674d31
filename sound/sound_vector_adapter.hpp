#pragma once
// Guarded containers of the sound library: a bad index logs one error and yields a default element, so
// a wrong sound or buffer number costs a log line, never a crash.

#include "engine/guarded_vector.hpp"
#include "sound/sound_log.hpp"

#include <cstdint>
#include <string>

namespace SoundQ
{

struct SoundArrayOwner
{
    static constexpr const char* kArrayName = "SoundVectorAdapter";
    static void LogError(const std::string& text) { SoundLogError(text); }
};

template <typename T> using SoundVectorAdapter = EngineQ::GuardedVector<T, SoundArrayOwner>;

class SoundStringAdapter
{
public:
    SoundStringAdapter() = default;
    SoundStringAdapter(std::string text) : mText(std::move(text)) {}

    // Outside the string: one error line and NUL.
    [[nodiscard]] char operator[](std::int64_t position) const
    {
        if (position >= 0 && static_cast<std::uint64_t>(position) < mText.size())
            return mText[static_cast<std::size_t>(position)];
        SoundLogError("Invalid index " + std::to_string(position) + " requested in SoundStringAdapter of size " +
                      std::to_string(mText.size()));
        return '\0';
    }

    [[nodiscard]] const std::string& str() const { return mText; }
    [[nodiscard]] std::size_t size() const { return mText.size(); }

private:
    std::string mText;
};

} // namespace SoundQ
