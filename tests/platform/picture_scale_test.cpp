// The bilinear scaler a full-screen window shows the game's picture with: its pixels against a plain
// floating-point bilinear reference, and the rows it rescales when only part of a picture changed.

#include "platform/picture_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using Platform::PictureScaler;

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Picture(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill)
    {
    }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    [[nodiscard]] std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
    [[nodiscard]] std::size_t pitch() const { return static_cast<std::size_t>(width) * 4; }
};

// Channels that differ from pixel to pixel and from channel to channel, the top byte too.
Picture Pattern(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = static_cast<std::uint32_t>(((x * 37 + y * 11) & 255) | (((x * 5 + y * 29) & 255) << 8) |
                                                    (((x * y + 3) & 255) << 16) | (((255 - x * 7 + y) & 255) << 24));
    return p;
}

// Channel c of the bilinear sample at destination pixel (x, y), centres lined up and edges repeated.
double Reference(const Picture& from, int destWidth, int destHeight, int x, int y, int c)
{
    const auto axis = [](int d, int source, int dest, int& i0, int& i1, double& f)
    {
        const double at = std::clamp((d + 0.5) * source / dest - 0.5, 0.0, static_cast<double>(source - 1));
        i0 = static_cast<int>(std::floor(at));
        i1 = std::min(i0 + 1, source - 1);
        f = at - i0;
    };
    int x0, x1, y0, y1;
    double fx, fy;
    axis(x, from.width, destWidth, x0, x1, fx);
    axis(y, from.height, destHeight, y0, y1, fy);
    const auto ch = [&](int px, int py) { return static_cast<double>((from.at(px, py) >> (8 * c)) & 255); };
    const double top = ch(x0, y0) * (1 - fx) + ch(x1, y0) * fx;
    const double bottom = ch(x0, y1) * (1 - fx) + ch(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Every size the game meets (its picture fitted to a wider or a taller screen) and odd ones whose rows do
// not end on a whole step of the vector loops; the same size is a plain copy. Two passes, each rounded to
// 8 bits with weights in 1/256: within 2 levels of the exact sample.
TEST(PictureScaler, MatchesBilinearSamplingWithinTwoLevels)
{
    const struct
    {
        int width, height, destWidth, destHeight;
    } cases[] = {
        {1024, 768, 1440, 1080}, {64, 48, 64, 48}, {64, 48, 90, 67}, {7, 5, 23, 9},
        {13, 11, 5, 4},          {1, 1, 6, 3},     {9, 1, 31, 2},    {33, 17, 33, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.destWidth << "x" << c.destHeight);
        Picture source = Pattern(c.width, c.height);
        Picture dest(c.destWidth, c.destHeight, 0xDEADBEEF);
        PictureScaler scaler;
        const PictureScaler::Rows rows = scaler.Scale(source.bytes(), c.width, c.height, source.pitch(), dest.bytes(),
                                                      c.destWidth, c.destHeight, dest.pitch(), false);
        EXPECT_EQ(rows.top, 0);
        EXPECT_EQ(rows.bottom, c.destHeight);
        EXPECT_EQ(rows.left, 0);
        EXPECT_EQ(rows.right, c.destWidth);
        const bool same = c.width == c.destWidth && c.height == c.destHeight;
        int worst = 0;
        for (int y = 0; y < c.destHeight; ++y)
            for (int x = 0; x < c.destWidth; ++x)
                for (int ch = 0; ch < 4; ++ch)
                {
                    const int got = static_cast<int>((dest.at(x, y) >> (8 * ch)) & 255);
                    const double want = Reference(source, c.destWidth, c.destHeight, x, y, ch);
                    const int off = static_cast<int>(std::ceil(std::fabs(got - want) - 1e-9));
                    worst = std::max(worst, same ? std::abs(got - static_cast<int>(want)) : off);
                }
        EXPECT_LE(worst, same ? 0 : 2);
    }
}

// A frame that changed in a few pixels rescales only the destination rectangle that reaches them, and that
// rectangle comes out as a whole rescale of the new picture gives it; a frame that did not change writes
// nothing. Changes at each edge and corner, inside, and two far apart (the rectangle spans both).
TEST(PictureScaler, RescalesOnlyTheRectangleAChangeReaches)
{
    const int width = 40, height = 30, destWidth = 57, destHeight = 43;
    Picture source = Pattern(width, height);
    Picture dest(destWidth, destHeight);
    PictureScaler scaler;
    const auto scale = [&](Picture& into, bool whole)
    {
        return scaler.Scale(source.bytes(), width, height, source.pitch(), into.bytes(), destWidth, destHeight,
                            into.pitch(), whole);
    };
    scale(dest, false);

    Picture untouched(destWidth, destHeight, 0x12345678);
    PictureScaler::Rows rows = scale(untouched, false);
    EXPECT_GE(rows.top, rows.bottom) << "nothing changed";
    EXPECT_EQ(untouched.pixels, Picture(destWidth, destHeight, 0x12345678).pixels);

    struct Pixel
    {
        int x, y;
    };
    const struct
    {
        std::vector<Pixel> changes;
        int maxRows, maxColumns; // a pixel of 40 x 30 reaches at most 3 or 4 of 57 x 43 either way
    } cases[] = {
        {{{width - 1, 0}}, 4, 4}, {{{0, 13}}, 4, 4}, {{{17, height - 1}}, 4, 4},
        {{{0, 0}}, 4, 4},         {{{21, 9}}, 4, 4}, {{{3, 5}, {36, 24}}, destHeight, destWidth},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.changes.front().x << "," << c.changes.front().y << " and "
                                        << c.changes.size() - 1 << " more");
        for (const Pixel& change : c.changes)
            source.at(change.x, change.y) ^= 0x00FF00FFu;
        Picture after(destWidth, destHeight, 0x12345678);
        rows = scale(after, false);
        ASSERT_LT(rows.top, rows.bottom);
        ASSERT_LT(rows.left, rows.right);
        EXPECT_LE(rows.bottom - rows.top, c.maxRows);
        EXPECT_LE(rows.right - rows.left, c.maxColumns);
        // What a fresh scaler makes of the whole new picture.
        Picture fresh(destWidth, destHeight);
        PictureScaler().Scale(source.bytes(), width, height, source.pitch(), fresh.bytes(), destWidth, destHeight,
                              fresh.pitch(), true);
        for (int y = 0; y < destHeight; ++y)
            for (int x = 0; x < destWidth; ++x)
            {
                const bool inside = y >= rows.top && y < rows.bottom && x >= rows.left && x < rows.right;
                // Inside is written as a whole rescale writes it; outside is left alone and already right.
                ASSERT_EQ(after.at(x, y), inside ? fresh.at(x, y) : 0x12345678u) << x << "," << y;
                if (!inside)
                {
                    ASSERT_EQ(dest.at(x, y), fresh.at(x, y)) << x << "," << y;
                }
            }
        // Each changed pixel's own destination pixels are among those rewritten.
        for (const Pixel& change : c.changes)
        {
            const int row = static_cast<int>((change.y + 0.5) * destHeight / height);
            const int column = static_cast<int>((change.x + 0.5) * destWidth / width);
            EXPECT_TRUE(row >= rows.top && row < rows.bottom);
            EXPECT_TRUE(column >= rows.left && column < rows.right);
        }
        dest = fresh;
    }

    // A destination whose pixels were lost asks for every pixel, changed or not.
    Picture lost(destWidth, destHeight);
    rows = scale(lost, true);
    EXPECT_EQ(rows.top, 0);
    EXPECT_EQ(rows.bottom, destHeight);
    EXPECT_EQ(rows.left, 0);
    EXPECT_EQ(rows.right, destWidth);
    EXPECT_EQ(lost.pixels, dest.pixels);
}

} // namespace
