#pragma once
// The guarded array: a bad index costs one error line in the owner's log and yields a spare element kept
// beside the array, never a crash. A write through a bad index lands in the spare, which keeps whatever was
// last written into it. Owner supplies the array's name in the message and the error log:
//     struct Owner { static constexpr const char* kArrayName = "SoundVectorAdapter";
//                    static void LogError(const std::string& text); };

#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace EngineQ
{

namespace GuardedVectorDetail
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

} // namespace GuardedVectorDetail

template <typename T, typename Owner> class GuardedVector
{
public:
    GuardedVector() = default;
    explicit GuardedVector(std::size_t size) : mItems(size) {}
    GuardedVector(std::size_t size, const T& fill) : mItems(size, fill) {}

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
    void reserve(std::size_t size) { mItems.reserve(size); }
    void resize(std::size_t size) { mItems.resize(size); }
    void resize(std::size_t size, const T& fill) { mItems.resize(size, fill); }
    void assign(std::size_t size, const T& fill) { mItems.assign(size, fill); }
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
        static const std::string typeName = GuardedVectorDetail::ReadableTypeName(typeid(T).name());
        Owner::LogError("Invalid index " + std::to_string(index) + " requested in " + Owner::kArrayName + "<" +
                        typeName + "> of size " + std::to_string(mItems.size()));
    }

    std::vector<T> mItems;
    T mDefault{};
};

} // namespace EngineQ
