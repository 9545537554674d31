#include "framework/raster/value_types.hpp"

#include <algorithm>

namespace Kest
{

const Color kOpaqueWhite(255, 255, 255, 255);

int& Color::ComponentRef(int index)
{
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
    Rect result;
    result.mX = std::max(mX, other.mX);
    result.mWidth = std::min(mX + mWidth, other.mX + other.mWidth) - result.mX;
    result.mY = std::max(mY, other.mY);
    result.mHeight = std::min(mY + mHeight, other.mY + other.mHeight) - result.mY;
    if (result.mWidth < 0 || result.mHeight < 0)
        return Rect();
    return result;
}

} // namespace Kest
