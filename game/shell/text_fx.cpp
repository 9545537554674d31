/*
 * Builds a text effect image over a copy of a 32-bit picture whose top byte is alpha and whose
 * lower bytes are red, green and blue. Fill, Tint, Glow, BlendTiled and SetDarkAlpha all work on
 * the result buffer, so the order of calls is the order of the layers. Tint and Glow scale the
 * source by a colour and composite it at an offset; Glow first spreads it by repeated diagonal
 * averaging. BlendTiled paints a repeated tile only where the source has alpha. The source is
 * never changed after construction.
 */
#include "game/shell/text_fx.hpp"

#include <algorithm>

namespace
{

std::uint32_t Alpha(std::uint32_t pixel)
{
    return pixel >> 24;
}
std::uint32_t Red(std::uint32_t pixel)
{
    return (pixel >> 16) & 0xFFu;
}
std::uint32_t Green(std::uint32_t pixel)
{
    return (pixel >> 8) & 0xFFu;
}
std::uint32_t Blue(std::uint32_t pixel)
{
    return pixel & 0xFFu;
}
std::uint32_t Pack(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}
std::uint32_t Saturate(std::uint32_t value)
{
    return std::min(value, 255u);
}
std::uint32_t Factor(int value)
{
    return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

// The channel of target under a layer channel of weight (alpha) w.
std::uint32_t Over(std::uint32_t target, std::uint32_t layer, std::uint32_t w)
{
    // Target 100, layer 200, weight 128 gives 100*127/255 = 49 plus 200*128/255 = 100, so 149. At
    // weight 255 the layer replaces the target.
    return Saturate(target * (255 - w) / 255 + layer * w / 255);
}

} // namespace

TextFX::TextFX(const std::uint32_t* pixels, int width, int height)
{
    if (width > 0 && height > 0)
    {
        mWidth = width;
        mHeight = height;
        // A zero or negative side leaves the sizes as initialised, and the buffers below take that
        // many pixels.
        mPixelCount = width * height;
    }
    mSource.assign(static_cast<std::size_t>(mPixelCount), 0u);
    if (pixels != nullptr)
        std::copy(pixels, pixels + mPixelCount, mSource.begin());
    // The result starts all zero, transparent black, until a fill or a layer is drawn over it.
    mResult.assign(static_cast<std::size_t>(mPixelCount), 0u);
}

TextFX::~TextFX() = default;

void TextFX::Fill(int red, int green, int blue, int alpha)
{
    std::fill(mResult.begin(), mResult.end(),
              Pack(static_cast<std::uint32_t>(alpha), static_cast<std::uint32_t>(red),
                   static_cast<std::uint32_t>(green), static_cast<std::uint32_t>(blue)));
}

TextFX::Buffer TextFX::Scaled(int red, int green, int blue, int alpha) const
{
    // Factors are clamped to 0..255 and act as fractions of 255: alpha 200 under factor 128
    // becomes 200*128/255 = 100.
    const std::uint32_t r = Factor(red), g = Factor(green), b = Factor(blue), a = Factor(alpha);
    Buffer scaled(mSource.size());
    std::transform(mSource.begin(), mSource.end(), scaled.begin(),
                   [&](std::uint32_t p)
                   { return Pack(Alpha(p) * a / 255, Red(p) * r / 255, Green(p) * g / 255, Blue(p) * b / 255); });
    return scaled;
}

// Calls blend(target pixel, layer pixel) for every layer pixel with alpha whose position shifted by
// (dx, dy) lies inside the picture.
template <typename Blend>
void TextFX::ForEachShifted(Buffer& target, const Buffer& layer, int dx, int dy, Blend blend) const
{
    // A shift as wide as the picture leaves nothing inside it; stopping here also keeps x + dx in the int range.
    if (dx <= -mWidth || dx >= mWidth || dy <= -mHeight || dy >= mHeight)
        return;
    for (int y = 0; y < mHeight; ++y)
    {
        const int ty = y + dy;
        if (ty < 0 || ty >= mHeight)
            continue;
        for (int x = 0; x < mWidth; ++x)
        {
            const int tx = x + dx;
            const std::uint32_t l = layer[static_cast<std::size_t>(y * mWidth + x)];
            if (Alpha(l) != 0 && tx >= 0 && tx < mWidth)
                blend(target[static_cast<std::size_t>(ty * mWidth + tx)], l);
        }
    }
}

void TextFX::Composite(Buffer& target, const Buffer& layer, int dx, int dy) const
{
    ForEachShifted(target, layer, dx, dy,
                   [](std::uint32_t& t, std::uint32_t l)
                   {
                       const std::uint32_t e = Alpha(l);
                       // Alpha accumulates, capped at 255, while colour moves toward the layer's
                       // colour by the layer's alpha.
                       t = Pack(Saturate(Alpha(t) + e), Over(Red(t), Red(l), e), Over(Green(t), Green(l), e),
                                Over(Blue(t), Blue(l), e));
                   });
}

void TextFX::ShiftAverage(Buffer& target, const Buffer& layer, int dx, int dy) const
{
    ForEachShifted(target, layer, dx, dy,
                   [](std::uint32_t& t, std::uint32_t l)
                   {
                       // Colour is the plain mean of layer and target, whatever their alphas.
                       // Alpha adds up, so repeated passes thicken the glow.
                       t = Pack(Saturate(Alpha(l) + Alpha(t)), (Red(l) + Red(t)) / 2, (Green(l) + Green(t)) / 2,
                                (Blue(l) + Blue(t)) / 2);
                   });
}

void TextFX::Tint(int red, int green, int blue, int alpha, int dx, int dy)
{
    mTint = Scaled(red, green, blue, alpha);
    Composite(mResult, mTint, dx, dy);
}

void TextFX::Glow(int passes, int red, int green, int blue, int alpha, int dx, int dy)
{
    // With no pass, the result and the glow buffers stay as they were.
    if (passes <= 0)
        return;
    // The glow starts transparent but already in the glow colour, so averaging into it keeps the
    // hue.
    mGlow.assign(mSource.size(), Pack(0, Factor(red), Factor(green), Factor(blue)));
    mSpread = Scaled(red, green, blue, alpha);
    for (std::uint32_t& p : mSpread)
        p = Pack(Alpha(p) >> 2, Red(p), Green(p), Blue(p));
    static constexpr int diagonals[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    for (int pass = 0; pass < passes; ++pass)
    {
        for (const auto& offset : diagonals)
            ShiftAverage(mGlow, mSpread, offset[0], offset[1]);
        // The next pass spreads from what this pass made, so the glow grows one pixel farther
        // along each diagonal.
        mSpread = mGlow;
    }
    Composite(mResult, mGlow, dx, dy);
}

void TextFX::BlendTiled(const std::uint32_t* tile, int tileWidth, int tileHeight, int red, int green, int blue,
                        int alpha)
{
    if (tile == nullptr || tileWidth <= 0 || tileHeight <= 0)
        return;
    const std::uint32_t r = Factor(red), g = Factor(green), b = Factor(blue), a = Factor(alpha);

    // One tile centred on the picture and whole tiles around it out to the edges, the same on both sides.
    int x0 = mWidth / 2 - tileWidth / 2;
    // Steps left one tile at a time, adding two columns per step (one on each side), until the
    // grid starts at or left of 0. Width 100 with tile 30 starts at 35, then 5, then -25, giving 5
    // columns that cover -25..124.
    int columns = 1;
    while (x0 > 0)
    {
        x0 -= tileWidth;
        columns += 2;
    }
    int y0 = mHeight / 2 - tileHeight / 2;
    int rows = 1;
    while (y0 > 0)
    {
        y0 -= tileHeight;
        rows += 2;
    }

    for (int k = 0; k < rows; ++k)
        for (int c = 0; c < columns; ++c)
            for (int v = 0; v < tileHeight; ++v)
            {
                const int y = y0 + k * tileHeight + v;
                if (y < 0 || y >= mHeight)
                    continue;
                for (int u = 0; u < tileWidth; ++u)
                {
                    const int x = x0 + c * tileWidth + u;
                    if (x < 0 || x >= mWidth)
                        continue;
                    const std::size_t at = static_cast<std::size_t>(y * mWidth + x);
                    const std::uint32_t t = tile[static_cast<std::size_t>(v * tileWidth + u)];
                    // The weight is the product of three alphas over 255 squared: factor 255,
                    // source 255 and tile 128 give 128. Nothing is painted where the source is
                    // transparent.
                    const std::uint32_t w = Saturate(a * Alpha(mSource[at]) * Alpha(t) / 65025);
                    if (w == 0)
                        continue;
                    std::uint32_t& p = mResult[at];
                    p = Pack(Saturate(Alpha(p) + w), Over(Red(p), Red(t) * r / 255, w),
                             Over(Green(p), Green(t) * g / 255, w), Over(Blue(p), Blue(t) * b / 255, w));
                }
            }
}

void TextFX::SetDarkAlpha(int alpha)
{
    const std::uint32_t a = Factor(alpha);
    // Only pixels with all three channels below 128 take the new alpha; their colour stays.
    for (std::uint32_t& p : mResult)
        if (Red(p) < 128 && Green(p) < 128 && Blue(p) < 128)
            p = Pack(a, Red(p), Green(p), Blue(p));
}
