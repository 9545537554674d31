#pragma once
// The pixel format of a display: what the memory image needs to premultiply its pixels into the layout of
// the display's surfaces. The display proper derives from it.

#include <bit>
#include <cstdint>

namespace Kest
{

class NativeDisplay
{
public:
    virtual ~NativeDisplay() = default;

    // Takes the depth and the channel masks of the display's surfaces. Each channel's shift (lowest set bit)
    // and width (lowest to highest set bit) follow from its mask; a zero mask leaves them as they were.
    void SetFormat(int bitsPerPixel, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        BitsPerPixel = bitsPerPixel;
        RedMask = red;
        GreenMask = green;
        BlueMask = blue;
        ChannelOf(red, RedShift, RedBits);
        ChannelOf(green, GreenShift, GreenBits);
        ChannelOf(blue, BlueShift, BlueBits);
    }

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

private:
    static void ChannelOf(std::uint32_t mask, int& shift, int& bits)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        bits = static_cast<int>(std::bit_width(mask >> shift));
    }
};

} // namespace Kest
