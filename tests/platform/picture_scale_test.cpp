// The bilinear scaler a full-screen window shows the game's picture with: its pixels against a plain
// floating-point bilinear reference, and the rows it rescales when only part of a picture changed. Its copies
// (AVX2 where the processor has it, SSE2 on every x86-64) against the exact integer sums they all make, on the
// desktop sizes the game meets, odd sizes, and changed rectangles at every alignment and at the edges.

#include "platform/cpu_isa.hpp"
#include "platform/picture_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Platform::PictureScaler;

// Each copy of the scaler the kernels' instruction set reaches, by name, with the switch that selects it; the switch is
// put back after each.
struct Copy
{
    const char* name;
    bool avx2;
};

std::vector<Copy> Copies()
{
    std::vector<Copy> copies{{"sse2", false}};
    if (Platform::KernelIsaAllows(Platform::Isa::Avx2))
        copies.push_back({"avx2", true});
    return copies;
}

class UseCopy
{
public:
    explicit UseCopy(const Copy& copy) : mWas(Platform::gPictureScalerAvx2)
    {
        Platform::gPictureScalerAvx2 = copy.avx2;
    }
    ~UseCopy() { Platform::gPictureScalerAvx2 = mWas; }
    UseCopy(const UseCopy&) = delete;
    UseCopy& operator=(const UseCopy&) = delete;

private:
    bool mWas;
};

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

// Every channel of every pixel drawn at random.
Picture Random(int width, int height, std::uint32_t seed)
{
    Picture p(width, height);
    std::mt19937 random(seed);
    for (auto& pixel : p.pixels)
        pixel = static_cast<std::uint32_t>(random());
    return p;
}

// The scaler's arithmetic written out pixel by pixel: a destination sample's place among the source samples
// (centres lined up) in 1/256 of a pixel, rounded half up and held inside the picture, its left or upper
// neighbour and the weight of the next; each source row weighed across and rounded to 8 bits, then the two
// rows around a destination row weighed and rounded again.
struct Tap
{
    int index;
    int weight;
};

Tap Place(int d, int source, int dest)
{
    // 256 * ((d + 1/2) * source / dest - 1/2) + 1/2, floored.
    const std::int64_t numerator = 256 * ((2 * static_cast<std::int64_t>(d) + 1) * source - dest) + dest;
    const std::int64_t denominator = 2 * static_cast<std::int64_t>(dest);
    std::int64_t at = numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
    at = std::max<std::int64_t>(at, 0);
    if (at >= 256 * static_cast<std::int64_t>(source - 1))
        return {source - 1, 0};
    return {static_cast<int>(at / 256), static_cast<int>(at % 256)};
}

Picture Exact(const Picture& from, int destWidth, int destHeight)
{
    const auto weigh = [](int a, int b, int w) { return (a * (256 - w) + b * w + 128) >> 8; };
    Picture to(destWidth, destHeight);
    for (int y = 0; y < destHeight; ++y)
    {
        const Tap row = Place(y, from.height, destHeight);
        const int lower = std::min(row.index + 1, from.height - 1);
        for (int x = 0; x < destWidth; ++x)
        {
            const Tap column = Place(x, from.width, destWidth);
            const int right = std::min(column.index + 1, from.width - 1);
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
            {
                const auto ch = [&](int px, int py) { return static_cast<int>((from.at(px, py) >> (8 * c)) & 255); };
                const int upper = weigh(ch(column.index, row.index), ch(right, row.index), column.weight);
                const int below = weigh(ch(column.index, lower), ch(right, lower), column.weight);
                pixel |= static_cast<std::uint32_t>(weigh(upper, below, row.weight)) << (8 * c);
            }
            to.at(x, y) = pixel;
        }
    }
    return to;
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

// A caller that knows where each frame changed hands the scaler those spans instead of a comparison: the
// destination comes out exactly as the comparing scaler makes it, frame after frame, whether the spans are
// tight or wider than the change; a frame without them after such frames is scaled whole.
TEST(PictureScaler, ScalesWhatTheCallersSpansSayChanged)
{
    const int width = 40, height = 30, destWidth = 57, destHeight = 43;
    Picture source = Random(width, height, 11);
    Picture told(destWidth, destHeight);
    Picture compared(destWidth, destHeight);
    PictureScaler telling;
    PictureScaler comparing;
    telling.Scale(source.bytes(), width, height, source.pitch(), told.bytes(), destWidth, destHeight, told.pitch(),
                  true, nullptr);
    comparing.Scale(source.bytes(), width, height, source.pitch(), compared.bytes(), destWidth, destHeight,
                    compared.pitch(), true);
    std::mt19937 rng(3);
    std::vector<std::int32_t> spans(2 * static_cast<std::size_t>(height));
    for (int frame = 0; frame < 60; ++frame)
    {
        SCOPED_TRACE(frame);
        std::fill(spans.begin(), spans.end(), 0);
        const int changes = static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i)
        {
            const int x = static_cast<int>(rng() % width);
            const int y = static_cast<int>(rng() % height);
            source.at(x, y) ^= 0x01000000u << (rng() % 8);
            // Spans as a caller records them: at least the pixel, sometimes the whole row.
            const bool wide = rng() % 3 == 0;
            std::int32_t& left = spans[2 * static_cast<std::size_t>(y)];
            std::int32_t& right = spans[2 * static_cast<std::size_t>(y) + 1];
            const int from = wide ? 0 : x;
            const int to = wide ? width : x + 1;
            left = left < right ? std::min(left, from) : from;
            right = std::max<std::int32_t>(right, to);
        }
        const PictureScaler::Rows fromSpans = telling.Scale(source.bytes(), width, height, source.pitch(), told.bytes(),
                                                            destWidth, destHeight, told.pitch(), false, spans.data());
        const PictureScaler::Rows fromComparison =
            comparing.Scale(source.bytes(), width, height, source.pitch(), compared.bytes(), destWidth, destHeight,
                            compared.pitch(), false);
        ASSERT_EQ(told.pixels, compared.pixels);
        if (fromComparison.bottom > fromComparison.top)
        {
            EXPECT_LE(fromSpans.top, fromComparison.top);
            EXPECT_GE(fromSpans.bottom, fromComparison.bottom);
        }
        if (changes == 0)
        {
            EXPECT_GE(fromSpans.top, fromSpans.bottom) << "no span, nothing scaled";
        }
    }
    Picture whole(destWidth, destHeight, 0x12345678);
    const PictureScaler::Rows rows = telling.Scale(source.bytes(), width, height, source.pitch(), whole.bytes(),
                                                   destWidth, destHeight, whole.pitch(), false);
    EXPECT_EQ(rows.bottom - rows.top, destHeight);
    EXPECT_EQ(rows.right - rows.left, destWidth);
    EXPECT_EQ(whole.pixels, compared.pixels);
}

// Given per row the columns that changed, the scaler writes each destination row over just the columns reaching
// the changed columns of the source rows it reads: from the first to the last changed in either row (a
// destination column reaches its left source column and, weighed, the one right of it). Frames of random spans
// per row (none, one pixel, against either edge, the whole row and past it, and rows whose neighbours changed
// far to the other side), every pixel inside them changed: the destination, holding the last frame's scaling,
// comes out as a whole scaling of the new picture; what the spans do not reach keeps a marker it was given, and
// none of it reads a changed pixel; the rectangle returned is the one around what they reach. Every copy, on
// the game's sizes, odd ones and ones scaled down.
TEST(PictureScaler, ScalesEachRowOnlyWhereItsSourceRowsChanged)
{
    const struct
    {
        int width, height, destWidth, destHeight, frames;
    } sizes[] = {{1024, 768, 1440, 1080, 3}, {800, 600, 1440, 1080, 3}, {61, 37, 97, 52, 24},
                 {37, 23, 50, 41, 24},       {101, 67, 43, 29, 24},     {97, 61, 45, 130, 24}};
    constexpr std::uint32_t kUnreached = 0x5A5A5A5Au;
    for (const Copy& copy : Copies())
    {
        const UseCopy use(copy);
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(testing::Message() << copy.name << " " << size.width << "x" << size.height << " -> "
                                            << size.destWidth << "x" << size.destHeight);
            std::mt19937 rng(static_cast<std::uint32_t>(size.width * 7 + size.destHeight));
            Picture source = Random(size.width, size.height, static_cast<std::uint32_t>(size.destWidth));
            PictureScaler scaler;
            Picture last(size.destWidth, size.destHeight);
            scaler.Scale(source.bytes(), size.width, size.height, source.pitch(), last.bytes(), size.destWidth,
                         size.destHeight, last.pitch(), true, nullptr);
            std::vector<Tap> columns;
            for (int x = 0; x < size.destWidth; ++x)
                columns.push_back(Place(x, size.width, size.destWidth));
            std::vector<std::int32_t> spans(2 * static_cast<std::size_t>(size.height));
            for (int frame = 0; frame < size.frames; ++frame)
            {
                SCOPED_TRACE(frame);
                // The spans; the first frame changes nothing.
                const auto random = [&](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
                for (int y = 0; y < size.height; ++y)
                {
                    int left = 0, right = 0;
                    const int before = y > 0 ? spans[2 * static_cast<std::size_t>(y) - 2] : 0;
                    const int beforeEnd = y > 0 ? spans[2 * static_cast<std::size_t>(y) - 1] : 0;
                    switch (frame == 0 ? 0 : random(9))
                    {
                    case 0:
                    case 1:
                        break;
                    case 2:
                        left = random(size.width);
                        right = left + 1;
                        break;
                    case 3:
                        right = 1 + random(size.width);
                        break;
                    case 4:
                        left = random(size.width);
                        right = size.width;
                        break;
                    case 5:
                        left = -random(4);
                        right = size.width + random(4);
                        break;
                    case 6:
                        left = random(size.width);
                        right = left + 1 + random(size.width - left);
                        break;
                    default: // on the other side of the row above's
                        if (before < beforeEnd && beforeEnd + 1 < size.width)
                        {
                            left = beforeEnd + 1 + random(size.width - beforeEnd - 1);
                            right = left + 1 + random(size.width - left);
                        }
                        else if (before < beforeEnd && before > 1)
                        {
                            right = 1 + random(before - 1);
                            left = random(right);
                        }
                        break;
                    }
                    spans[2 * static_cast<std::size_t>(y)] = left;
                    spans[2 * static_cast<std::size_t>(y) + 1] = right;
                }
                const auto span = [&](int y)
                {
                    return std::pair{std::max(spans[2 * static_cast<std::size_t>(y)], 0),
                                     std::min(spans[2 * static_cast<std::size_t>(y) + 1], size.width)};
                };
                for (int y = 0; y < size.height; ++y)
                    for (int x = span(y).first; x < span(y).second; ++x)
                        source.at(x, y) ^= static_cast<std::uint32_t>(rng()) | 1u;
                // What the spans reach, row by row, and the rectangle around it.
                Picture into = last;
                std::vector<std::uint8_t> reached(last.pixels.size(), 0);
                PictureScaler::Rows around{size.destHeight, 0, size.destWidth, 0};
                for (int y = 0; y < size.destHeight; ++y)
                {
                    const Tap row = Place(y, size.height, size.destHeight);
                    int first = size.width, end = 0;
                    for (int r = row.index; r <= row.index + (row.weight != 0 ? 1 : 0); ++r)
                        if (span(r).first < span(r).second)
                        {
                            first = std::min(first, span(r).first);
                            end = std::max(end, span(r).second);
                        }
                    for (int x = 0; x < size.destWidth; ++x)
                    {
                        const Tap& column = columns[static_cast<std::size_t>(x)];
                        const bool reaches = column.index < end && column.index + (column.weight != 0 ? 1 : 0) >= first;
                        reached[static_cast<std::size_t>(y * size.destWidth + x)] = reaches ? 1 : 0;
                        if (!reaches)
                            into.at(x, y) = kUnreached;
                        else
                            around = {std::min(around.top, y), y + 1, std::min(around.left, x),
                                      std::max(around.right, x + 1)};
                    }
                }
                const PictureScaler::Rows rows =
                    scaler.Scale(source.bytes(), size.width, size.height, source.pitch(), into.bytes(), size.destWidth,
                                 size.destHeight, into.pitch(), false, spans.data());
                Picture fresh(size.destWidth, size.destHeight);
                PictureScaler().Scale(source.bytes(), size.width, size.height, source.pitch(), fresh.bytes(),
                                      size.destWidth, size.destHeight, fresh.pitch(), true);
                int wrong = 0;
                for (int y = 0; y < size.destHeight; ++y)
                    for (int x = 0; x < size.destWidth; ++x)
                    {
                        const bool reaches = reached[static_cast<std::size_t>(y * size.destWidth + x)] != 0;
                        if (into.at(x, y) != (reaches ? fresh.at(x, y) : kUnreached) && wrong++ < 5)
                            ADD_FAILURE() << (reaches ? "not the new scaling" : "written though not reached") << " at "
                                          << x << "," << y;
                        if (!reaches && last.at(x, y) != fresh.at(x, y) && wrong++ < 5)
                            ADD_FAILURE() << "reads a changed pixel, not reached, at " << x << "," << y;
                    }
                ASSERT_EQ(wrong, 0);
                if (around.bottom <= around.top)
                {
                    EXPECT_GE(rows.top, rows.bottom) << "nothing reached, nothing written";
                }
                else
                {
                    EXPECT_EQ(rows.top, around.top);
                    EXPECT_EQ(rows.bottom, around.bottom);
                    EXPECT_EQ(rows.left, around.left);
                    EXPECT_EQ(rows.right, around.right);
                }
                last = fresh;
            }
        }
    }
}

// Every copy writes exactly the integer sums above, for random pictures (every channel, the top byte too) at
// the sizes a 1024 x 768 picture takes on 1920 x 1080, 1280 x 1024 and 1920 x 1200 desktops and the same size,
// other ratios up and down, and widths and heights that end a vector step early, leave no whole step, or
// leave source pixels too few for the wide loads; each written into a larger picture at an odd place, whose
// pixels around it stay untouched.
TEST(PictureScaler, EveryCopyWritesTheExactSums)
{
    const struct
    {
        int width, height, destWidth, destHeight;
    } cases[] = {
        {1024, 768, 1440, 1080}, {1024, 768, 1280, 960}, {1024, 768, 1600, 1200},
        {1024, 768, 1024, 768},  {640, 480, 1440, 1080}, {320, 200, 1441, 901},
        {1024, 768, 800, 600},   {1024, 768, 333, 250},  {101, 67, 143, 95},
        {64, 48, 65, 49},        {7, 5, 23, 9},          {4, 4, 9, 9},
        {3, 2, 50, 40},          {2, 3, 1, 7},           {1, 1, 6, 3},
        {9, 1, 31, 2},
    };
    constexpr std::uint32_t kAround = 0xA5C3E1F7u;
    for (const Copy& copy : Copies())
    {
        const UseCopy use(copy);
        std::uint32_t seed = 1;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << copy.name << " " << c.width << "x" << c.height << " -> " << c.destWidth
                                            << "x" << c.destHeight);
            const Picture source = Random(c.width, c.height, seed++);
            Picture copyOfSource = source;
            const Picture want = Exact(source, c.destWidth, c.destHeight);
            // Placed 3 pixels in and 2 down in a picture 7 pixels wider and 4 taller.
            Picture window(c.destWidth + 7, c.destHeight + 4, kAround);
            auto* into = window.bytes() + 2 * window.pitch() + 3 * 4;
            PictureScaler scaler;
            scaler.Scale(copyOfSource.bytes(), c.width, c.height, source.pitch(), into, c.destWidth, c.destHeight,
                         window.pitch(), false);
            int wrong = 0;
            for (int y = 0; y < window.height; ++y)
                for (int x = 0; x < window.width; ++x)
                {
                    const bool inside = x >= 3 && x < 3 + c.destWidth && y >= 2 && y < 2 + c.destHeight;
                    const std::uint32_t expected = inside ? want.at(x - 3, y - 2) : kAround;
                    if (window.at(x, y) != expected && wrong++ < 5)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << window.at(x, y) << " not "
                                      << expected;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(copyOfSource.pixels, source.pixels) << "the source is only read";
        }
    }
}

// A frame that changed in a band of columns (or a band of rows) rescales a rectangle whose every pixel is the
// exact sum for the new picture and which holds every destination pixel the change alters; nothing outside it
// is written. The bands start and end at every alignment of the vector steps and at the picture's edges, so the
// narrow and wide loops and the plain one each take the rectangle's ends; every copy on the game's
// 1024 x 768 -> 1440 x 1080 ratio (here 128 x 96 -> 180 x 135) and on an odd one.
TEST(PictureScaler, EveryCopyRescalesChangedRectanglesExactly)
{
    const struct
    {
        int width, height, destWidth, destHeight;
    } sizes[] = {{128, 96, 180, 135}, {61, 37, 97, 52}};
    constexpr std::uint32_t kUnwritten = 0x5A5A5A5Au;
    for (const Copy& copy : Copies())
    {
        const UseCopy use(copy);
        for (const auto& size : sizes)
        {
            Picture source = Random(size.width, size.height, 7);
            PictureScaler scaler;
            Picture dest(size.destWidth, size.destHeight);
            scaler.Scale(source.bytes(), size.width, size.height, source.pitch(), dest.bytes(), size.destWidth,
                         size.destHeight, dest.pitch(), false);
            Picture before = Exact(source, size.destWidth, size.destHeight);
            std::vector<std::pair<int, int>> columnBands, rowBands;
            for (int from = 0; from < 19; ++from)
                for (int length : {1, 2, 3, 4, 5, 8, 9, 16, 17})
                {
                    columnBands.emplace_back(from, from + length);
                    columnBands.emplace_back(size.width - from - length, size.width - from);
                }
            for (int from : {0, 1, 2, size.height / 2, size.height - 3, size.height - 2})
                rowBands.emplace_back(from, from + 2);
            const auto check = [&](int x0, int x1, int y0, int y1)
            {
                SCOPED_TRACE(testing::Message() << copy.name << " " << size.width << "x" << size.height << " columns "
                                                << x0 << "-" << x1 << " rows " << y0 << "-" << y1);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        source.at(x, y) = ~source.at(x, y) ^ static_cast<std::uint32_t>(x * 977 + y * 131);
                const Picture after = Exact(source, size.destWidth, size.destHeight);
                Picture written(size.destWidth, size.destHeight, kUnwritten);
                const PictureScaler::Rows rows =
                    scaler.Scale(source.bytes(), size.width, size.height, source.pitch(), written.bytes(),
                                 size.destWidth, size.destHeight, written.pitch(), false);
                ASSERT_LT(rows.top, rows.bottom);
                ASSERT_LT(rows.left, rows.right);
                for (int y = 0; y < size.destHeight; ++y)
                    for (int x = 0; x < size.destWidth; ++x)
                    {
                        const bool inside = y >= rows.top && y < rows.bottom && x >= rows.left && x < rows.right;
                        ASSERT_EQ(written.at(x, y), inside ? after.at(x, y) : kUnwritten) << x << "," << y;
                        if (!inside)
                        {
                            ASSERT_EQ(before.at(x, y), after.at(x, y)) << "changed outside at " << x << "," << y;
                        }
                    }
                before = after;
            };
            for (const auto& [x0, x1] : columnBands)
                check(x0, x1, 0, size.height);
            for (const auto& [y0, y1] : rowBands)
                check(0, size.width, y0, y1);
            // A small block, each corner.
            for (const auto& [x0, y0] : {std::pair{0, 0}, std::pair{size.width - 3, 0}, std::pair{0, size.height - 3},
                                         std::pair{size.width - 3, size.height - 3}})
                check(x0, x0 + 3, y0, y0 + 3);
        }
    }
}

// The search for what changed finds a row's first and last changed pixels wherever they are, a change in one
// byte of a pixel too: at the same size the rectangle is exactly the changed pixels. Every pair of first and
// last column on a row of 37 (four steps of eight and a rest), on one row or in the last.
TEST(PictureScaler, FindsTheFirstAndLastChangedPixelOfARow)
{
    const int width = 37, height = 4;
    for (const Copy& copy : Copies())
    {
        const UseCopy use(copy);
        Picture source = Random(width, height, 3);
        Picture dest(width, height);
        PictureScaler scaler;
        scaler.Scale(source.bytes(), width, height, source.pitch(), dest.bytes(), width, height, dest.pitch(), false);
        for (int row : {1, height - 1})
            for (int first = 0; first < width; ++first)
                for (int last = first; last < width; ++last)
                {
                    SCOPED_TRACE(testing::Message() << copy.name << " row " << row << " " << first << "-" << last);
                    // One byte of the first pixel (a different one each time) and all of the last.
                    source.bytes()[static_cast<std::size_t>(row) * source.pitch() + first * 4 + (last % 4)] ^= 0x10;
                    source.at(last, row) ^= 0x01010101u;
                    const PictureScaler::Rows rows = scaler.Scale(source.bytes(), width, height, source.pitch(),
                                                                  dest.bytes(), width, height, dest.pitch(), false);
                    ASSERT_EQ(rows.top, row);
                    ASSERT_EQ(rows.bottom, row + 1);
                    ASSERT_EQ(rows.left, first);
                    ASSERT_EQ(rows.right, last + 1);
                    ASSERT_EQ(dest.pixels, source.pixels);
                }
    }
}

// The span from the first to the last differing pixel of two rows, for every row length up to 70 (the searches
// go sixteen, eight and one pixels a step) with no difference, one anywhere, and two at every pair of places
// around the steps' edges, differing in any one byte: the same span in each copy of the searches.
TEST(PictureScaler, DifferingSpanFindsTheFirstAndLastDifferenceInEachCopy)
{
    std::mt19937 rng(5);
    for (const Copy& copy : Copies())
    {
        const UseCopy use(copy);
        for (int width = 0; width <= 70; ++width)
        {
            std::vector<std::uint32_t> a(static_cast<std::size_t>(width) + 4);
            for (std::uint32_t& p : a)
                p = static_cast<std::uint32_t>(rng());
            std::vector<std::pair<int, int>> places{{-1, -1}};
            for (int x = 0; x < width; ++x)
                places.emplace_back(x, x);
            for (const int first : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33})
                for (const int last : {first + 1, width - 17, width - 16, width - 9, width - 8, width - 1})
                    if (first < width && last > first && last < width)
                        places.emplace_back(first, last);
            for (const auto& [first, last] : places)
            {
                SCOPED_TRACE(std::string(copy.name) + " width " + std::to_string(width) + " first " +
                             std::to_string(first) + " last " + std::to_string(last));
                std::vector<std::uint32_t> b = a;
                // Past the row the two may differ: nothing there is looked at.
                b[static_cast<std::size_t>(width)] ^= 1u;
                const auto change = [&](int x) { b[static_cast<std::size_t>(x)] ^= 0xFFu << (8 * (rng() % 4)); };
                if (first >= 0)
                    change(first);
                if (last != first)
                    change(last);
                int from = -5, to = -5;
                const bool differs =
                    PictureScaler::DifferingSpan(reinterpret_cast<const std::uint8_t*>(a.data()),
                                                 reinterpret_cast<const std::uint8_t*>(b.data()), width, from, to);
                ASSERT_EQ(differs, first >= 0);
                if (differs)
                {
                    ASSERT_EQ(from, first);
                    ASSERT_EQ(to, last + 1);
                }
            }
        }
    }
}

// A window picture brought to each new frame by copying only what differs: after every frame it holds exactly
// the frame, the pixels right of the frame in its wider rows stay untouched, and the rectangle named is
// exactly the one around every pixel that differed (empty when none did), the rows flagged the rows that did.
// The frames follow one another as a window shows them: a new picture holding something else, then changes.
TEST(PictureScaler, CopyChangedBringsAPictureToTheFrameAndNamesWhatDiffered)
{
    const int width = 37, height = 23, padding = 3; // a row of four steps of eight and a rest
    Picture frame = Random(width, height, 7);
    Picture window(width + padding, height, 0x12345678);
    struct Pixel
    {
        int x, y;
    };
    const auto row = [&](int y)
    {
        std::vector<Pixel> pixels;
        for (int x = 0; x < width; ++x)
            pixels.push_back({x, y});
        return pixels;
    };
    const auto column = [&](int x)
    {
        std::vector<Pixel> pixels;
        for (int y = 0; y < height; ++y)
            pixels.push_back({x, y});
        return pixels;
    };
    const struct
    {
        const char* name;
        std::vector<Pixel> changes;
    } cases[] = {
        {"a new window picture", {}},
        {"nothing changed", {}},
        {"top left pixel", {{0, 0}}},
        {"bottom right pixel", {{width - 1, height - 1}}},
        {"top right and bottom left pixels", {{width - 1, 0}, {0, height - 1}}},
        {"a row", row(11)},
        {"the last row", row(height - 1)},
        {"the last column", column(width - 1)},
        {"two pixels far apart", {{2, 3}, {30, 20}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const Pixel& change : c.changes)
            frame.at(change.x, change.y) ^= 0x00010000u << (change.x % 8);
        // What differs between the frame and what the window shows before the copy, and around it.
        PictureScaler::Rows around{height, 0, width, 0};
        std::vector<std::uint8_t> differs(static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (frame.at(x, y) != window.at(x, y))
                {
                    differs[static_cast<std::size_t>(y)] = 1;
                    around = {std::min(around.top, y), y + 1, std::min(around.left, x), std::max(around.right, x + 1)};
                }
        std::vector<std::uint8_t> flagged(static_cast<std::size_t>(height), 2);
        const PictureScaler::Rows rows = PictureScaler::CopyChanged(frame.bytes(), frame.pitch(), window.bytes(),
                                                                    window.pitch(), width, height, flagged.data());
        if (around.bottom <= around.top)
        {
            EXPECT_GE(rows.top, rows.bottom);
        }
        else
        {
            EXPECT_EQ(rows.top, around.top);
            EXPECT_EQ(rows.bottom, around.bottom);
            EXPECT_EQ(rows.left, around.left);
            EXPECT_EQ(rows.right, around.right);
        }
        EXPECT_EQ(flagged, differs);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(window.at(x, y), frame.at(x, y)) << x << "," << y;
            for (int x = width; x < width + padding; ++x)
                ASSERT_EQ(window.at(x, y), 0x12345678u) << x << "," << y;
        }
    }
}

} // namespace
