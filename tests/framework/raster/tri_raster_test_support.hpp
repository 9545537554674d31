#pragma once
// Helpers shared by the rasterizer tests: a destination surrounded by canary pixels, and record builders.

#include "framework/raster/tri_raster.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace RasterTest
{

constexpr std::uint32_t kCanary = 0xA5C3E1F7u;

// A width x height destination of 32- or 16-bit pixels inside a guard band of `guard` pixels (and a few
// spare bytes at the end of each row) filled with canaries, so any write outside it shows.
class Canvas
{
public:
    Canvas(int width, int height, int pixelSize = 4, int guard = 8, int extraPitchBytes = 0)
        : mWidth(width), mHeight(height), mPixelSize(pixelSize), mGuard(guard),
          mPitch((width + 2 * guard) * pixelSize + extraPitchBytes),
          mBytes(static_cast<std::size_t>(mPitch) * static_cast<std::size_t>(height + 2 * guard))
    {
        for (std::size_t i = 0; i + 4 <= mBytes.size(); i += 4)
            std::memcpy(&mBytes[i], &kCanary, 4);
        Fill(0);
    }

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Pitch() const { return mPitch; }
    void* Bits() { return &mBytes[Offset(0, 0)]; }
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }

    std::uint32_t At(int x, int y) const
    {
        std::uint32_t value = 0;
        std::memcpy(&value, &mBytes[Offset(x, y)], static_cast<std::size_t>(mPixelSize));
        return value;
    }
    void Set(int x, int y, std::uint32_t value)
    {
        std::memcpy(&mBytes[Offset(x, y)], &value, static_cast<std::size_t>(mPixelSize));
    }
    void Fill(std::uint32_t value)
    {
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                Set(x, y, value);
    }

    // True when every byte outside the width x height pixels still holds its canary.
    bool GuardIntact() const
    {
        std::vector<std::uint8_t> inside(mBytes.size(), 0);
        for (int y = 0; y < mHeight; ++y)
            std::memset(&inside[Offset(0, y)], 1, static_cast<std::size_t>(mWidth * mPixelSize));
        for (std::size_t i = 0; i < mBytes.size(); ++i)
        {
            if (inside[i] != 0)
                continue;
            const std::uint8_t expected = static_cast<std::uint8_t>(kCanary >> (8 * (i % 4)));
            if (mBytes[i] != expected)
                return false;
        }
        return true;
    }

    TriRasterBounds Bounds() const { return {0, 0, mWidth, mHeight}; }
    Kest::Rect Clip() const { return Kest::Rect(0, 0, mWidth, mHeight); }

private:
    std::size_t Offset(int x, int y) const
    {
        return static_cast<std::size_t>(mPitch) * static_cast<std::size_t>(y + mGuard) +
               static_cast<std::size_t>((x + mGuard) * mPixelSize);
    }

    int mWidth;
    int mHeight;
    int mPixelSize;
    int mGuard;
    int mPitch;
    std::vector<std::uint8_t> mBytes;
};

inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A fixed-point record at a position in pixels, with texture coordinates in texels and an ARGB colour.
inline TriRasterVertex Record(double x, double y, double u = 0, double v = 0, std::uint32_t color = 0)
{
    TriRasterVertex r{};
    r.x = static_cast<std::int32_t>(x * 65536.0);
    r.y = static_cast<std::int32_t>(y * 65536.0);
    r.u = static_cast<std::int32_t>(u * 65536.0);
    r.v = static_cast<std::int32_t>(v * 65536.0);
    r.alpha = static_cast<std::int32_t>((color >> 24) << 16);
    r.red = static_cast<std::int32_t>(((color >> 16) & 0xFF) << 16);
    r.green = static_cast<std::int32_t>(((color >> 8) & 0xFF) << 16);
    r.blue = static_cast<std::int32_t>((color & 0xFF) << 16);
    return r;
}

inline Kest::TriangleVertex Vertex(float x, float y, float u = 0, float v = 0, std::uint32_t color = 0xFFFFFFFFu)
{
    Kest::TriangleVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    vertex.color = color;
    return vertex;
}

inline TriRasterTexture Descriptor(const std::vector<std::uint32_t>& texels, int width, int height)
{
    TriRasterTexture texture{};
    texture.texels = texels.data();
    texture.width = width;
    texture.height = height;
    texture.texelCount = width * height;
    return texture;
}

// Calls member `index` of the table directly.
inline void CallMember(unsigned index, const TriRasterVertex* vertices, Canvas& canvas,
                       const TriRasterTexture* texture = nullptr, TriRasterColor color = {255, 255, 255, 255})
{
    static const TriRasterTexture kNone{};
    const TriRasterBounds bounds = canvas.Bounds();
    const unsigned format = index >> 5;
    TriRasterCallFill(index & 0x10, index & 0x08, index & 0x04, index & 0x02, vertices, canvas.Bits(), canvas.Pitch(),
                      texture ? texture : &kNone, &color,
                      format == 1   ? 0x888
                      : format == 2 ? 0x565
                      : format == 3 ? 0x555
                                    : 0x8888,
                      index & 0x01, &bounds);
}

} // namespace RasterTest
