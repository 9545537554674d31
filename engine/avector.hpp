#pragma once
// A vector whose element access never leaves its storage: a bad index is logged as an error and
// answered with a spare element kept beside the vector, so the caller reads or writes a harmless dummy.

#include "engine/log.hpp"

#include <string>
#include <typeinfo>
#include <vector>

namespace EngineQ
{

template <typename T> class AVector
{
public:
    AVector() = default;
    explicit AVector(std::size_t size) : mItems(size) {}

    T& operator[](std::size_t index)
    {
        if (index < mItems.size())
            return mItems[index];
        ReportBadIndex(index);
        return mSpare;
    }
    const T& operator[](std::size_t index) const
    {
        if (index < mItems.size())
            return mItems[index];
        ReportBadIndex(index);
        return mSpare;
    }

    [[nodiscard]] std::size_t size() const { return mItems.size(); }
    [[nodiscard]] bool empty() const { return mItems.empty(); }
    void resize(std::size_t size) { mItems.resize(size); }
    void clear() { mItems.clear(); }
    void push_back(const T& item) { mItems.push_back(item); }
    [[nodiscard]] T* data() { return mItems.data(); }
    [[nodiscard]] const T* data() const { return mItems.data(); }
    auto begin() { return mItems.begin(); }
    auto end() { return mItems.end(); }
    auto begin() const { return mItems.begin(); }
    auto end() const { return mItems.end(); }

private:
    void ReportBadIndex(std::size_t index) const
    {
        Log("Invalid index " + std::to_string(index) + " requested in Vector<" + typeid(T).name() + "> of size " +
                std::to_string(mItems.size()),
            1);
    }

    std::vector<T> mItems;
    mutable T mSpare{};
};

} // namespace EngineQ
