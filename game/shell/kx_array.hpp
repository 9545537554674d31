#pragma once
// The game's index-testing array. Its owners allocate, grow and free data through the counted allocator and
// keep count themselves; the array only tests indexes. A bad index is logged with the element type's name
// and answered with the array's own spare element, so reads give a default and writes land in the spare.

#include <string>
#include <typeinfo>

namespace kx
{

// The readable name of a type ("bool", "float", "my_record").
[[nodiscard]] std::string type_name(const std::type_info& type);
// Logs the bad-index message of an array of that element type.
void report_bad_array_index(int index, int count, const std::type_info& type);

template <typename T> class g_array
{
public:
    T& operator[](int index)
    {
        if (index >= 0 && index < count)
            return data[index];
        report_bad_array_index(index, count, typeid(T));
        return dummy;
    }

    T dummy{};
    T* data = nullptr; // owned by whoever fills the array
    int count = 0;
};

} // namespace kx
