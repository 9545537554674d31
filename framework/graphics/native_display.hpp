#pragma once
// The pixel format of a display: what the memory image needs to premultiply its pixels into the layout of
// the display's surfaces. The display proper derives from it.

#include <cstdint>

namespace Kest
{

class NativeDisplay
{
public:
    virtual ~NativeDisplay() = default;

    int BitsPerPixel = 0; // 16 or 32 once a display has started; 0 before
    std::uint32_t RedMask = 0;
    std::uint32_t GreenMask = 0;
    std::uint32_t BlueMask = 0;
    int RedBits = 0; // channel widths in bits
    int GreenBits = 0;
    int BlueBits = 0;
    int RedShift = 0; // index of the lowest bit of each mask
    int GreenShift = 0;
    int BlueShift = 0;
};

} // namespace Kest
