#pragma once
// A vector whose element access never leaves its storage: a bad index is logged as an error and
// answered with a spare element kept beside the vector, so the caller reads or writes a harmless dummy
// and the program goes on. The spare keeps whatever a caller last wrote into it.

#include "engine/log.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace EngineQ
{

namespace AVectorDetail
{

// "int", "std::pair<int, float>" rather than the compiler's mangled "i"; the mangled text when the
// run-time library cannot demangle it.
inline std::string ReadableTypeName(const char* mangled)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

} // namespace AVectorDetail

template <typename T> class AVector
{
public:
    AVector() = default;
    explicit AVector(std::size_t size) : mItems(size) {}

    // An index not below size() logs "Invalid index ..." at level 1 ("ERROR") and yields the spare.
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
        static const std::string typeName = AVectorDetail::ReadableTypeName(typeid(T).name());
        Log("Invalid index " + std::to_string(index) + " requested in Vector<" + typeName + "> of size " +
                std::to_string(mItems.size()),
            1);
    }

    std::vector<T> mItems;
    mutable T mSpare{}; // handed out for bad indexes, also through const access
};

} // namespace EngineQ
