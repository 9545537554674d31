#pragma once
// The value types every drawing operation passes around: colour, rectangle and textured-triangle vertex.
// They live at the bottom of the graphics stack because the software rasterizer takes them too.

#include <cstdint>

namespace Kest
{

struct Color
{
    int mRed = 0;
    int mGreen = 0;
    int mBlue = 0;
    int mAlpha = 255;

    Color() = default;
    Color(int red, int green, int blue) : mRed(red), mGreen(green), mBlue(blue) {}
    Color(int red, int green, int blue, int alpha) : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
    // A packed value below 0x1000000 has no alpha byte of its own: it is opaque.
    explicit Color(std::uint32_t packed)
        : mRed(static_cast<int>((packed >> 16) & 0xFF)), mGreen(static_cast<int>((packed >> 8) & 0xFF)),
          mBlue(static_cast<int>(packed & 0xFF)), mAlpha(packed < 0x1000000u ? 255 : static_cast<int>(packed >> 24))
    {
    }
    // A packed 0xRRGGBB and a separate alpha.
    Color(int rgb, int alpha) : mRed((rgb >> 16) & 0xFF), mGreen((rgb >> 8) & 0xFF), mBlue(rgb & 0xFF), mAlpha(alpha) {}
    struct Opaque
    {
    };
    Color(const Color& other, Opaque) : mRed(other.mRed), mGreen(other.mGreen), mBlue(other.mBlue) {}

    // Memory order of a 32-bit pixel: blue, green, red, alpha.
    [[nodiscard]] static Color FromPixelBytes(const std::uint8_t* bytes)
    {
        return Color(bytes[2], bytes[1], bytes[0], bytes[3]);
    }
    [[nodiscard]] static Color FromRGBBytes(const std::uint8_t* bytes) { return Color(bytes[0], bytes[1], bytes[2]); }

    [[nodiscard]] int GetRed() const { return mRed; }
    [[nodiscard]] int GetGreen() const { return mGreen; }
    [[nodiscard]] int GetBlue() const { return mBlue; }
    [[nodiscard]] int GetAlpha() const { return mAlpha; }

    // 0 red, 1 green, 2 blue, 3 alpha; any other index reads 0.
    [[nodiscard]] int operator[](int index) const
    {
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
            return 0;
        }
    }
    // Writable component by the same index; any other index refers to a process-wide scratch integer.
    int& ComponentRef(int index);

    // Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7, shifted as the values stand (no masking).
    [[nodiscard]] std::uint32_t ToInt() const
    {
        return (static_cast<std::uint32_t>(mAlpha) << 24) | (static_cast<std::uint32_t>(mRed) << 16) |
               (static_cast<std::uint32_t>(mGreen) << 8) | static_cast<std::uint32_t>(mBlue);
    }
    void ToPixelBytes(std::uint8_t* bytes) const
    {
        bytes[0] = static_cast<std::uint8_t>(mBlue);
        bytes[1] = static_cast<std::uint8_t>(mGreen);
        bytes[2] = static_cast<std::uint8_t>(mRed);
        bytes[3] = static_cast<std::uint8_t>(mAlpha);
    }

    bool operator==(const Color& other) const
    {
        return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue && mAlpha == other.mAlpha;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }
};

// Image draws with tinting off use this colour; kernels compare against it to pick their untinted paths.
extern const Color kOpaqueWhite;

struct Rect
{
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;

    Rect() = default;
    Rect(int x, int y, int width, int height) : mX(x), mY(y), mWidth(width), mHeight(height) {}

    // The overlap; a negative width or height makes the all-zero rectangle, a zero one keeps the position.
    [[nodiscard]] Rect Intersection(const Rect& other) const;

    bool operator==(const Rect& other) const
    {
        return mX == other.mX && mY == other.mY && mWidth == other.mWidth && mHeight == other.mHeight;
    }
    bool operator!=(const Rect& other) const { return !(*this == other); }
};

// A rectangle with fractional position and size: the clipped source rectangles of the stretched and
// rotated blits.
struct DoubleRect
{
    double mX = 0.0;
    double mY = 0.0;
    double mWidth = 0.0;
    double mHeight = 0.0;

    DoubleRect() = default;
    DoubleRect(double x, double y, double width, double height) : mX(x), mY(y), mWidth(width), mHeight(height) {}
};

// One corner of a polygon given to the drawing context; 8 bytes, passed in arrays.
struct Point
{
    int mX = 0;
    int mY = 0;
};

// One vertex of a textured triangle: position in destination pixels, texture coordinates normalised to
// the texture's size (0..1), and a packed ARGB colour (0: no colour of its own). 20 bytes, in arrays.
struct TriangleVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t color = 0;
};
static_assert(sizeof(TriangleVertex) == 20, "vertex arrays are handed to the rasterizer as 5 words each");

} // namespace Kest
