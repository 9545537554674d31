#pragma once
// Guarded containers of the sound library: a bad index logs one error and yields a default element, so
// a wrong sound or buffer number costs a log line, never a crash.

#include "engine/avector.hpp"
#include "sound/sound_log.hpp"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

namespace SoundQ
{

template <typename T> class SoundVectorAdapter
{
public:
    SoundVectorAdapter() = default;
    explicit SoundVectorAdapter(std::size_t size, const T& fill = T()) : mItems(size, fill) {}

    // Indexes are signed so that a caller's -1 is reported as -1, not as a huge number.
    T& operator[](std::int64_t index)
    {
        if (index >= 0 && static_cast<std::uint64_t>(index) < mItems.size())
            return mItems[static_cast<std::size_t>(index)];
        ReportBadIndex(index);
        return mDefault;
    }
    const T& operator[](std::int64_t index) const
    {
        if (index >= 0 && static_cast<std::uint64_t>(index) < mItems.size())
            return mItems[static_cast<std::size_t>(index)];
        ReportBadIndex(index);
        return mDefault;
    }

    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(mItems.size()); }
    [[nodiscard]] bool empty() const { return mItems.empty(); }
    void push_back(const T& item) { mItems.push_back(item); }
    void resize(std::size_t size, const T& fill = T()) { mItems.resize(size, fill); }
    void clear() { mItems.clear(); }
    void erase(std::int64_t index)
    {
        if (index >= 0 && index < size())
            mItems.erase(mItems.begin() + index);
        else
            ReportBadIndex(index);
    }
    void insert(std::int64_t index, const T& item)
    {
        if (index >= 0 && index <= size())
            mItems.insert(mItems.begin() + index, item);
        else
            ReportBadIndex(index);
    }
    [[nodiscard]] T* data() { return mItems.data(); }
    [[nodiscard]] const T* data() const { return mItems.data(); }
    auto begin() { return mItems.begin(); }
    auto end() { return mItems.end(); }
    auto begin() const { return mItems.begin(); }
    auto end() const { return mItems.end(); }

private:
    void ReportBadIndex(std::int64_t index) const
    {
        static const std::string typeName = EngineQ::AVectorDetail::ReadableTypeName(typeid(T).name());
        SoundLogError("Invalid index " + std::to_string(index) + " requested in SoundVectorAdapter<" + typeName +
                      "> of size " + std::to_string(mItems.size()));
    }

    std::vector<T> mItems;
    T mDefault{};
};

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
