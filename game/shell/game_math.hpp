#pragma once
// Number helpers of the game's animation code.

#include <cmath>
#include <limits>

// The value truncated toward zero, held inside the int range; NaN gives 0. Animation times and offsets
// come from data and clocks, so a float far outside the int range must not make the conversion undefined.
[[nodiscard]] inline int trunc_to_int(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
