/*
 * Defines the opaque white constant, the writable component lookup of Color and the overlap of two
 * rectangles, whose edges are worked out in 64 bits.
 */
#include "framework/raster/value_types.hpp"

#include <algorithm>
#include <limits>

namespace Kest
{

const Color kOpaqueWhite(255, 255, 255, 255);

int& Color::ComponentRef(int index)
{
    // One integer shared by every Color and every call: writes through an index outside 0 to 3
    // land here and change no component.
    static int scratch = 0;
    switch (index)
    {
    case 0:
        return mRed;
    case 1:
        return mGreen;
    case 2:
        return mBlue;
    case 3:
        return mAlpha;
    default:
        return scratch;
    }
}

Rect Rect::Intersection(const Rect& other) const
{
    // Edges in 64 bits: x + width may pass the int range for rectangles that stand for "everything".
    const std::int64_t x = std::max(mX, other.mX);
    const std::int64_t y = std::max(mY, other.mY);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{mX} + mWidth, std::int64_t{other.mX} + other.mWidth);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{mY} + mHeight, std::int64_t{other.mY} + other.mHeight);
    // Touching edges pass this test: {0,0,10,10} with {10,0,5,5} gives x = right = 10, a
    // zero-width rectangle at column 10.
    if (right < x || bottom < y)
        return Rect();
    // A 64-bit span can pass the int range: x = INT_MIN and right = INT_MAX differ by 2^32 - 1, so
    // the width is held at INT_MAX.
    const std::int64_t maxInt = std::numeric_limits<int>::max();
    return Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::min(right - x, maxInt)),
                static_cast<int>(std::min(bottom - y, maxInt)));
}

} // namespace Kest
