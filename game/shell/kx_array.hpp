#pragma once
// The game's index-testing array. Its owners allocate, grow and free data through the counted allocator and
// keep count themselves; the array only tests indexes. A bad index is logged with the element type's name
// and answered with the array's own spare element, given back its default first: reads after a bad write
// still see the default, and writes land in the spare.

#include <string>
#include <typeinfo>

namespace kx
{

// The readable name of a type ("bool", "float", "my_record").
[[nodiscard]] std::string type_name(const std::type_info& type);
// Logs the bad-index message of an array of that element type.
void report_bad_array_index(int index, int count, const std::type_info& type);

// Puts the spare back to its default. An element type whose default needs more than its initialisers (a
// record that owns lists) declares its own reset_spare next to it, found by argument-dependent lookup.
template <typename T> void reset_spare(T& spare)
{
    spare = T{};
}

template <typename T> class g_array
{
public:
    T& operator[](int index)
    {
        if (index >= 0 && index < count)
            return data[index];
        report_bad_array_index(index, count, typeid(T));
        reset_spare(dummy);
        return dummy;
    }

    T dummy{};
    T* data = nullptr; // owned by whoever fills the array
    int count = 0;
};

} // namespace kx
