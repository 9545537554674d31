// The fill routines against the slow reference, pixel for pixel over the destination and its guard band,
// on a seeded table of triangles, textures, colours and destinations.
#include "framework/raster/tri_raster.hpp"
#include "framework/raster/tri_raster_fill_local.hpp"
#include "platform/cpu_isa.hpp"
#include "platform/guarded_buffer.hpp"
#include "tri_raster_reference.hpp"
#include "tri_raster_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

using namespace RasterTest;

// splitmix64: the same sequence on every platform and standard library.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : mState(seed) {}
    std::uint32_t Next()
    {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
    }
    int Range(int low, int high) // inclusive
    {
        return low + static_cast<int>(Next() % static_cast<std::uint32_t>(high - low + 1));
    }
    // A 16.16 value between low and high pixels, with a random fraction.
    std::int32_t Fixed(int low, int high)
    {
        return static_cast<std::int32_t>(Range(low, high - 1)) * 65536 + static_cast<std::int32_t>(Next() & 0xFFFF);
    }
    template <class T, std::size_t N> const T& Pick(const T (&items)[N]) { return items[Next() % N]; }

private:
    std::uint64_t mState;
};

const std::uint32_t kAlphas[] = {0, 255, 255, 1, 8, 9, 128, 239, 240, 241, 254};
// Pixel-format codes by layout group (index bits 5-6).
const int kFormats[] = {0x8888, 0x888, 0x565, 0x555};
const Kest::Color kWhite(255, 255, 255, 255);

std::uint32_t RandomAlpha(Rng& rng)
{
    return rng.Next() % 3 == 0 ? rng.Next() & 0xFF : rng.Pick(kAlphas);
}

std::uint32_t RandomPixel(Rng& rng)
{
    return (RandomAlpha(rng) << 24) | (rng.Next() & 0xFFFFFF);
}

// A screen of random pixels, 32-bit (their alpha forced to 255 where opaque) or 16-bit. With oneNotOpaqueARow,
// one pixel of each row, anywhere along it, then gets an alpha below 255.
Canvas RandomScreen(Rng& rng, int width, int height, bool wide, bool opaque, bool oneNotOpaqueARow = false)
{
    const std::uint32_t forced = opaque ? 0xFF000000u : 0u;
    Canvas screen(width, height, wide ? 4 : 2);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            screen.Set(x, y, wide ? RandomPixel(rng) | forced : rng.Next() & 0xFFFF);
        if (oneNotOpaqueARow)
            screen.Set(rng.Range(0, width - 1), y, RandomPixel(rng) & 0xFEFFFFFFu);
    }
    return screen;
}

struct TextureCase
{
    int width, height;
    std::vector<std::uint32_t> texels;
};

std::vector<TextureCase> MakeTextures(Rng& rng)
{
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {48, 16}, {256, 256}};
    std::vector<TextureCase> textures;
    for (const auto& size : sizes)
    {
        TextureCase t{size[0], size[1], {}};
        for (int i = 0; i < size[0] * size[1]; ++i)
            t.texels.push_back(RandomPixel(rng));
        textures.push_back(std::move(t));
    }
    return textures;
}

// Corner positions of several kinds: anywhere, tiny, slivers, and axis-aligned at whole, half and
// 1/65536 offsets.
void RandomTriangle(Rng& rng, int kind, TriRasterVertex (&tri)[3], int width, int height)
{
    for (TriRasterVertex& v : tri)
        v = TriRasterVertex{};
    switch (kind % 5)
    {
    case 0:
        for (TriRasterVertex& v : tri)
        {
            v.x = rng.Fixed(-10, width + 10);
            v.y = rng.Fixed(-10, height + 10);
        }
        break;
    case 1:
    {
        const std::int32_t cx = rng.Fixed(0, width), cy = rng.Fixed(0, height);
        for (TriRasterVertex& v : tri)
        {
            v.x = cx + rng.Range(-100000, 100000);
            v.y = cy + rng.Range(-100000, 100000);
        }
        break;
    }
    case 2:
    {
        // The middle corner within about 1/128 pixel of the long edge.
        tri[0].x = rng.Fixed(-5, width + 5);
        tri[0].y = rng.Fixed(-5, height / 2);
        tri[2].x = rng.Fixed(-5, width + 5);
        tri[2].y = rng.Fixed(height / 2, height + 5);
        const std::int64_t t = rng.Range(1, 1023);
        tri[1].x =
            static_cast<std::int32_t>(tri[0].x + (std::int64_t{tri[2].x} - tri[0].x) * t / 1024 + rng.Range(-512, 512));
        tri[1].y = static_cast<std::int32_t>(tri[0].y + (std::int64_t{tri[2].y} - tri[0].y) * t / 1024);
        break;
    }
    default:
    {
        const std::int32_t offsets[] = {0, 0x8000, 1, 0xFFFF};
        const std::int32_t off = rng.Pick(offsets);
        const std::int32_t x0 = rng.Range(-3, width) * 65536 + off, y0 = rng.Range(-3, height) * 65536 + off;
        const std::int32_t x1 = x0 + rng.Range(1, width) * 65536, y1 = y0 + rng.Range(1, height) * 65536;
        if (kind % 2 == 0)
        {
            tri[0].x = x0, tri[0].y = y0, tri[1].x = x1, tri[1].y = y0, tri[2].x = x0, tri[2].y = y1;
        }
        else
        {
            tri[0].x = x1, tri[0].y = y0, tri[1].x = x1, tri[1].y = y1, tri[2].x = x0, tri[2].y = y1;
        }
        break;
    }
    }
}

void RandomAttributes(Rng& rng, TriRasterVertex (&tri)[3], const TextureCase& texture)
{
    for (TriRasterVertex& v : tri)
    {
        v.alpha = static_cast<std::int32_t>(RandomAlpha(rng) << 16);
        v.red = rng.Range(0, 255) << 16;
        v.green = rng.Range(0, 255) << 16;
        v.blue = rng.Range(0, 255) << 16;
        if (rng.Next() % 8 == 0)
        {
            v.u = static_cast<std::int32_t>(rng.Next());
            v.v = static_cast<std::int32_t>(rng.Next());
        }
        else
        {
            v.u = rng.Fixed(-2, texture.width + 2);
            v.v = rng.Fixed(-2, texture.height + 2);
        }
    }
}

std::string Describe(const TriRasterVertex (&tri)[3])
{
    std::string text;
    char line[160];
    for (const TriRasterVertex& v : tri)
    {
        std::snprintf(line, sizeof line, "{x %d y %d a %d r %d g %d b %d u %d v %d} ", v.x, v.y, v.alpha, v.red,
                      v.green, v.blue, v.u, v.v);
        text += line;
    }
    return text;
}

// First differing pixel of two canvases, or an empty string.
std::string FirstDifference(const Canvas& got, const Canvas& want)
{
    if (got.Bytes() == want.Bytes())
        return {};
    for (int y = -1; y <= got.Height(); ++y)
        for (int x = -1; x <= got.Width(); ++x)
        {
            const bool inside = x >= 0 && y >= 0 && x < got.Width() && y < got.Height();
            if (!inside)
                continue;
            if (got.At(x, y) != want.At(x, y))
            {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %d,%d: got %08x want %08x", x, y, got.At(x, y), want.At(x, y));
                return text;
            }
        }
    return "outside the destination";
}

// Sets a flag of the fill routines for a scope and puts its value back after it.
class FlagScope
{
public:
    FlagScope(bool& flag, bool value) : mFlag(flag), mOld(flag) { flag = value; }
    ~FlagScope() { mFlag = mOld; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& mFlag;
    bool mOld;
};

// The copies of the plain point-sampled members' spans, each drawing the same pixels: AVX-512's sixteen-pixel
// rounds and AVX2's eight where the kernels' instruction set reaches them, and the plain loop.
struct OpaqueCopy
{
    const char* name;
    bool avx2, avx512;
};

std::vector<OpaqueCopy> OpaqueCopies()
{
    std::vector<OpaqueCopy> copies;
    if (Platform::KernelIsaAllows(Platform::Isa::Avx512))
        copies.push_back({"AVX-512", true, true});
    if (Platform::KernelIsaAllows(Platform::Isa::Avx2))
        copies.push_back({"AVX2", true, false});
    copies.push_back({"plain", false, false});
    return copies;
}

// Selects a copy for a scope.
class OpaqueCopyScope
{
public:
    explicit OpaqueCopyScope(const OpaqueCopy& copy)
        : mAvx2(TriRasterDetail::gOpaqueSpansAvx2, copy.avx2), mAvx512(TriRasterDetail::gOpaqueSpansAvx512, copy.avx512)
    {
    }

private:
    FlagScope mAvx2;
    FlagScope mAvx512;
};

// Texels that end right before a page the process may not read: a routine that reads even one texel past the
// last faults there and then, in every build, so a test that draws up to the texture's end catches an
// over-read without the sanitizer build or valgrind.
class GuardedTexels
{
public:
    explicit GuardedTexels(std::size_t count) : mBuffer(count * sizeof(std::uint32_t)), mCount(count) {}
    bool Guarded() const { return mBuffer.Guarded(); }
    std::uint32_t* data() const { return mBuffer.As<std::uint32_t>(); }
    std::uint32_t* begin() const { return data(); }
    std::uint32_t* end() const { return data() + mCount; }

private:
    Platform::GuardedBuffer mBuffer;
    std::size_t mCount;
};

// An unturned quad from x left to right and y top to bottom in white, its texture coordinates u0 to u1 across
// and v0 to v1 down (texture units), as a strip of four corners.
std::vector<Kest::TriangleVertex> WhiteQuad(float left, float right, float top, float bottom, double u0, double u1,
                                            double v0, double v1)
{
    std::vector<Kest::TriangleVertex> strip(4);
    for (int i = 0; i < 4; ++i)
    {
        Kest::TriangleVertex& v = strip[static_cast<std::size_t>(i)];
        v.x = (i & 1) != 0 ? right : left;
        v.y = (i & 2) != 0 ? bottom : top;
        v.u = static_cast<float>((i & 1) != 0 ? u1 : u0);
        v.v = static_cast<float>((i & 2) != 0 ? v1 : v0);
        v.color = 0xFFFFFFFFu;
    }
    return strip;
}

// Draws a strip over copies of screen through the fill routines and through the reference: the first pixel
// that differs, or an empty string when every pixel and the guard band agree.
std::string StripDifference(const std::vector<Kest::TriangleVertex>& strip, const Kest::RasterTexture& raster,
                            const Kest::Color& color, const Kest::Rect& clip, const Canvas& screen, int format,
                            bool filter, bool vertexColors)
{
    Canvas got = screen;
    Canvas want = screen;
    const int corners = static_cast<int>(strip.size());
    TriRasterDrawStrip(strip.data(), corners, &raster, color, 0, clip, got.Bits(), got.Pitch(), format, filter,
                       vertexColors);
    RasterReference::DrawStrip(strip.data(), corners, &raster, color, clip, want.Bits(), want.Pitch(), format, filter,
                               vertexColors);
    if (!got.GuardIntact())
        return "the guard band was written";
    return FirstDifference(got, want);
}

TEST(TriRasterReference, EveryMemberMatchesOnSeededTriangles)
{
    TriRasterInitTable();
    Rng rng(0x5EED0001);
    const std::vector<TextureCase> textures = MakeTextures(rng);
    constexpr int kWidth = 40, kHeight = 30;
    int mismatches = 0;
    for (int n = 0; n < 320 && mismatches < 5; ++n)
    {
        const TextureCase& texture = textures[static_cast<std::size_t>(n) % textures.size()];
        const TriRasterTexture descriptor = Descriptor(texture.texels, texture.width, texture.height);
        TriRasterVertex tri[3];
        RandomTriangle(rng, n, tri, kWidth, kHeight);
        RandomAttributes(rng, tri, texture);
        const TriRasterColor draw{static_cast<std::int32_t>(rng.Pick(kAlphas)), rng.Range(0, 255), rng.Range(0, 255),
                                  rng.Range(0, 255)};
        // Rows padded by 0 to 2 pixels.
        Canvas start(kWidth, kHeight, 4, 4, 4 * (n % 3));
        Canvas start16(kWidth, kHeight, 2, 4, 2 * (n % 3));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                start.Set(x, y, RandomPixel(rng));
                start16.Set(x, y, rng.Next() & 0xFFFF);
            }
        // Half the cases draw into a smaller bounds rectangle, so the row and span cut shows too.
        TriRasterBounds bounds = start.Bounds();
        if (n % 2 == 1)
            bounds = {rng.Range(0, 10), rng.Range(0, 8), rng.Range(20, kWidth), rng.Range(15, kHeight)};
        for (unsigned index = 0; index < kTriRasterFillCount; ++index)
        {
            const unsigned format = index >> 5;
            Canvas got = format >= 2 ? start16 : start;
            Canvas want = got;
            TriRasterCallFill(index & 0x10, index & 0x08, index & 0x04, index & 0x02, tri, got.Bits(), got.Pitch(),
                              &descriptor, &draw, kFormats[format], index & 0x01, &bounds);
            RasterReference::Fill(index, tri, want.Bits(), want.Pitch(), descriptor, draw, bounds);
            const std::string difference = FirstDifference(got, want);
            if (!difference.empty())
            {
                ++mismatches;
                ADD_FAILURE() << "case " << n << " member 0x" << std::hex << index << std::dec << ": " << difference
                              << "\n  " << Describe(tri) << " texture " << texture.width << "x" << texture.height
                              << " draw " << draw.alpha << "," << draw.red << "," << draw.green << "," << draw.blue;
            }
            ASSERT_TRUE(got.GuardIntact());
        }
    }
}

TEST(TriRasterReference, StripEntryMatchesOnSeededStrips)
{
    TriRasterInitTable();
    Rng rng(0x5EED0002);
    const std::vector<TextureCase> textures = MakeTextures(rng);
    constexpr int kWidth = 48, kHeight = 36;
    const Kest::Color colors[] = {Kest::Color(255, 255, 255, 255), Kest::Color(128, 255, 64, 200),
                                  Kest::Color(255, 255, 255, 0), Kest::Color(10, 20, 30, 241)};
    for (int n = 0; n < 400; ++n)
    {
        SCOPED_TRACE(n);
        const TextureCase& texture = textures[static_cast<std::size_t>(n) % textures.size()];
        const Kest::RasterTexture raster{texture.texels.data(), texture.width, texture.height, rng.Next() % 2 == 0,
                                         rng.Next() % 2 == 0};
        std::vector<Kest::TriangleVertex> strip(static_cast<std::size_t>(rng.Range(3, 7)));
        for (Kest::TriangleVertex& v : strip)
        {
            v.x = static_cast<float>(rng.Range(-200, 600)) / 8.0f + static_cast<float>(rng.Next() % 1000) / 997.0f;
            v.y = static_cast<float>(rng.Range(-200, 450)) / 8.0f + static_cast<float>(rng.Next() % 1000) / 991.0f;
            v.u = static_cast<float>(rng.Range(-20, 120)) / 100.0f;
            v.v = static_cast<float>(rng.Range(-20, 120)) / 100.0f;
            v.color = RandomPixel(rng);
        }
        const Kest::Rect clip(rng.Range(0, 10), rng.Range(0, 10), rng.Range(10, kWidth - 10),
                              rng.Range(10, kHeight - 10));
        const Kest::Color& color = rng.Pick(colors);
        const int format = kFormats[n % 4];
        const bool filter = rng.Next() % 2 == 0;
        const bool vertexColors = rng.Next() % 2 == 0;
        const bool textured = rng.Next() % 5 != 0;
        const bool wide = n % 4 < 2;
        Canvas got = RandomScreen(rng, kWidth, kHeight, wide, false);
        Canvas want = got;
        TriRasterDrawStrip(strip.data(), static_cast<int>(strip.size()), textured ? &raster : nullptr, color, 0, clip,
                           got.Bits(), got.Pitch(), format, filter, vertexColors);
        RasterReference::DrawStrip(strip.data(), static_cast<int>(strip.size()), textured ? &raster : nullptr, color,
                                   clip, want.Bits(), want.Pitch(), format, filter, vertexColors);
        ASSERT_EQ(FirstDifference(got, want), "");
    }
}

// Unturned quads that only scale their texture, as stretched blits and sprites draw them: each row then
// reads one texel row, which the point-sampled members draw in a loop of their own. Sizes from a sliver to
// past the destination, whole, half and odd sub-pixel corners, textures magnified, minified and mirrored,
// reaching past their edges (wrapping into other rows and reading as 0) or lying inside them, corner colours
// the same or not, clips that cut the quad, over random and over opaque destinations, for every member and
// layout: each must draw what the reference draws, pixel for pixel.
TEST(TriRasterReference, ScaledQuadsMatchTheReference)
{
    TriRasterInitTable();
    Rng rng(0x5EED0003);
    const std::vector<TextureCase> textures = MakeTextures(rng);
    constexpr int kWidth = 64, kHeight = 40;
    const Kest::Color colors[] = {Kest::Color(255, 255, 255, 255), Kest::Color(128, 255, 64, 200),
                                  Kest::Color(255, 255, 255, 0), Kest::Color(10, 20, 30, 241),
                                  Kest::Color(255, 255, 255, 128)};
    const float fractions[] = {0.0f, 0.5f, 0.25f, 1.0f / 65536.0f, 0.9999f, 0.3f};
    // Texture ranges: whole, inside, mirrored, past the edges.
    const float ranges[][2] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {1.0f, 0.0f}, {-0.2f, 1.3f}, {0.1f, 0.1001f}};
    for (int n = 0; n < 480; ++n)
    {
        SCOPED_TRACE(n);
        const TextureCase& texture = textures[static_cast<std::size_t>(n / 3) % textures.size()];
        const bool alphaFlags = n % 3 != 0;
        const Kest::RasterTexture raster{texture.texels.data(), texture.width, texture.height, alphaFlags,
                                         alphaFlags && rng.Next() % 2 == 0};
        const float left = static_cast<float>(rng.Range(-20, kWidth - 2)) + rng.Pick(fractions);
        const float top = static_cast<float>(rng.Range(-20, kHeight - 2)) + rng.Pick(fractions);
        const int sizes[] = {1, 2, 3, 7, 31, 64, 100};
        const float width = static_cast<float>(rng.Pick(sizes)) + rng.Pick(fractions);
        const float height = static_cast<float>(rng.Pick(sizes)) + rng.Pick(fractions);
        const auto& us = rng.Pick(ranges);
        const auto& vs = rng.Pick(ranges);
        const bool sameColors = rng.Next() % 4 != 0;
        const std::uint32_t color = RandomPixel(rng);
        std::vector<Kest::TriangleVertex> strip(4);
        for (int i = 0; i < 4; ++i)
        {
            Kest::TriangleVertex& v = strip[static_cast<std::size_t>(i)];
            v.x = left + ((i & 1) != 0 ? width : 0.0f);
            v.y = top + ((i & 2) != 0 ? height : 0.0f);
            v.u = us[i & 1];
            v.v = vs[(i >> 1) & 1];
            v.color = sameColors ? color : RandomPixel(rng);
        }
        const Kest::Rect clip = n % 4 == 0 ? Kest::Rect(0, 0, kWidth, kHeight)
                                           : Kest::Rect(rng.Range(0, 10), rng.Range(0, 10), rng.Range(10, kWidth - 10),
                                                        rng.Range(10, kHeight - 10));
        const Kest::Color& drawColor = rng.Pick(colors);
        const bool vertexColors = rng.Next() % 3 == 0;
        for (int format : kFormats)
            for (const bool filter : {false, true})
                for (const int destination : {0, 1, 2})
                {
                    SCOPED_TRACE(format);
                    SCOPED_TRACE(filter);
                    SCOPED_TRACE(destination);
                    const bool wide = format == 0x8888 || format == 0x888;
                    const bool opaqueDestination = destination != 0;
                    if (opaqueDestination && !wide)
                        continue;
                    // An opaque screen is what most draws land on, and the ARGB blend has a way of its own
                    // there (its combined alpha is 256); random pixels almost never have alpha 255. The third
                    // screen is opaque but for one pixel a row, anywhere along it: a span that tells the two
                    // apart by looking ahead must not miss it.
                    const Canvas screen = RandomScreen(rng, kWidth, kHeight, wide, opaqueDestination, destination == 2);
                    ASSERT_EQ(StripDifference(strip, raster, drawColor, clip, screen, format, filter, vertexColors),
                              "");
                }
    }
}

// Calls draw once for each copy of the filtered quads a processor may run: the one this processor takes,
// then with the eight-pixel rounds off, then the plain four-pixel copy; the choice is restored after.
template <class Draw> void ForEachFilteredQuadsCopy(const Draw& draw)
{
    struct Copy
    {
        bool octets, avx;
    };
    const Copy chosen{TriRasterDetail::gFilteredQuadsAvx2, TriRasterDetail::gFilteredQuadsAvx};
    for (const Copy copy : {chosen, Copy{false, chosen.avx}, Copy{false, false}})
    {
        const FlagScope octets(TriRasterDetail::gFilteredQuadsAvx2, copy.octets);
        const FlagScope avx(TriRasterDetail::gFilteredQuadsAvx, copy.avx);
        SCOPED_TRACE(copy.octets);
        SCOPED_TRACE(copy.avx);
        draw();
    }
}

// Filtered quads over a texture of column stripes: clear runs of every length from one to nine columns
// between columns whose alphas put the filtered sample's alpha on each side of the skip (8) and opaque
// (240) limits, at several magnifications (forward and mirrored) and sub-pixel offsets, so that runs of clear
// taps start and end at every place within a span's groups of pixels. Every layout, over random and over
// opaque destinations, with texture alpha or without: each pixel as the reference draws it.
TEST(TriRasterReference, FilteredQuadsMatchTheReferenceAcrossClearRunsAndAlphaLimits)
{
    TriRasterInitTable();
    Rng rng(0x5EED0005);
    const std::uint32_t edges[] = {9, 10, 11, 12, 13, 239, 240, 241, 242, 243, 244, 245, 255, 128, 1, 8};
    std::vector<std::uint32_t> columnAlphas;
    for (int run = 1; run <= 9; ++run)
    {
        columnAlphas.insert(columnAlphas.end(), static_cast<std::size_t>(run), 0u);
        for (int k = 0; k < 1 + run % 3; ++k)
            columnAlphas.push_back(rng.Pick(edges));
    }
    // Three times over, wide enough for the most minified span.
    const std::size_t stripes = columnAlphas.size();
    for (int copy = 0; copy < 2; ++copy)
        columnAlphas.insert(columnAlphas.end(), columnAlphas.begin(),
                            columnAlphas.begin() + static_cast<std::ptrdiff_t>(stripes));
    const int width = static_cast<int>(columnAlphas.size());
    constexpr int kTexHeight = 4;
    std::vector<std::uint32_t> texels;
    // The lower two rows have the stripes three columns further on, so that a sample's upper taps may be
    // clear where its lower ones are not.
    for (int y = 0; y < kTexHeight; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back((columnAlphas[static_cast<std::size_t>((x + (y >= 2 ? 3 : 0)) % width)] << 24) |
                             (rng.Next() & 0xFFFFFF));
    constexpr int kWidth = 96, kHeight = 6;
    // Texels a pixel: magnified, as drawn, either side of 6/7 (the most for which eight pixels' taps lie within
    // eight texels), minified, and mirrored.
    const double scales[] = {0.37, 0.64, 0.857, 0.858, 1.0, 1.55, -0.64, -1.2};
    ForEachFilteredQuadsCopy(
        [&]
        {
            for (const double scale : scales)
                for (int n = 0; n < 12; ++n)
                {
                    SCOPED_TRACE(scale);
                    SCOPED_TRACE(n);
                    const bool alphaFlags = n % 4 != 3;
                    const Kest::RasterTexture raster{texels.data(), width, kTexHeight, alphaFlags, alphaFlags};
                    const float left = static_cast<float>(n % 5) * 0.23f;
                    const double start = 0.5 + static_cast<double>(rng.Next() % 1000) / 1000.0;
                    const double first = scale > 0 ? start : width - start;
                    const double last = std::clamp(first + scale * (kWidth - 1), 0.5, width - 0.5);
                    // v on one texel row pair for the whole quad, or crossing rows.
                    const double top = 0.6 + static_cast<double>(n % 3);
                    const double bottom = top + (n % 2 == 0 ? 0.001 : 0.8);
                    const std::vector<Kest::TriangleVertex> strip =
                        WhiteQuad(left, left + static_cast<float>(kWidth), 0.0f, static_cast<float>(kHeight),
                                  first / width, last / width, top / kTexHeight, bottom / kTexHeight);
                    const Kest::Rect clip(0, 0, kWidth, kHeight);
                    for (int format : kFormats)
                        for (const bool opaqueDestination : {false, true})
                        {
                            SCOPED_TRACE(format);
                            SCOPED_TRACE(opaqueDestination);
                            const bool wide = format == 0x8888 || format == 0x888;
                            if (opaqueDestination && !wide)
                                continue;
                            const Canvas screen = RandomScreen(rng, kWidth, kHeight, wide, opaqueDestination);
                            ASSERT_EQ(StripDifference(strip, raster, kWhite, clip, screen, format, true, false), "");
                        }
                }
        });
}

// Filtered quads on a texture's last two rows up to its right edge, its texels ending at an unreadable page
// (a read past them faults): the eight-pixel rounds read texels ahead of the taps
// they use, and must read none past the last while drawing what the reference draws, wherever the rounds
// fall against the edge.
TEST(TriRasterReference, FilteredQuadsReadNothingPastTheTexture)
{
    TriRasterInitTable();
    Rng rng(0x5EED0006);
    constexpr int kTexWidth = 64, kTexHeight = 3;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t& texel : texels)
        texel = RandomPixel(rng);
    constexpr int kWidth = 48, kHeight = 3;
    const double scales[] = {0.37, 0.5, 0.64, 0.8, 0.857};
    ForEachFilteredQuadsCopy(
        [&]
        {
            for (const double scale : scales)
                for (int n = 0; n < 20; ++n)
                {
                    SCOPED_TRACE(scale);
                    SCOPED_TRACE(n);
                    const Kest::RasterTexture raster{texels.data(), kTexWidth, kTexHeight, n % 4 != 3, n % 4 != 3};
                    // The span's end from two texels before the edge to past it, where its taps would cross it.
                    const double last = kTexWidth - 2.0 + 0.1 * n;
                    const double first = last - scale * kWidth;
                    const float left = static_cast<float>(n % 5) * 0.23f;
                    const std::vector<Kest::TriangleVertex> strip =
                        WhiteQuad(left, left + static_cast<float>(kWidth), 0.0f, static_cast<float>(kHeight),
                                  first / kTexWidth, last / kTexWidth, 1.55 / kTexHeight, 2.45 / kTexHeight);
                    const Kest::Rect clip(0, 0, kWidth, kHeight);
                    for (int format : {0x8888, 0x888})
                        for (const bool opaqueDestination : {false, true})
                        {
                            SCOPED_TRACE(format);
                            SCOPED_TRACE(opaqueDestination);
                            const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, opaqueDestination);
                            ASSERT_EQ(StripDifference(strip, raster, kWhite, clip, screen, format, true, false), "");
                        }
                }
        });
}

// Point-sampled quads of a texture without alpha on the 32-bit layouts, from a fraction of a texel a pixel to
// a little over one, forward and mirrored, each drawing the texture's last row out to its last texel (a wide
// read there must stop at the texture's end; the texels end at an unreadable page, so a read past them faults):
// every pixel as the reference draws it, through the eight-pixel rounds and through the four-texel loop.
TEST(TriRasterReference, OpaqueQuadsAtEveryMagnificationUpToTheTexturesLastTexel)
{
    TriRasterInitTable();
    Rng rng(0x5EED0007);
    constexpr int kTexWidth = 37, kTexHeight = 3;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t& texel : texels)
        texel = rng.Next();
    const Kest::RasterTexture raster{texels.data(), kTexWidth, kTexHeight, false, false};
    constexpr int kWidth = 120, kHeight = 9;
    // Texels a pixel: magnified, exactly one, just over one (no longer within eight texels a round), shrunk.
    const double scales[] = {0.11, 0.37, 0.64, 0.999, 1.0, 1.02, 1.55};
    const bool chosen = TriRasterDetail::gOpaqueRowsAvx2;
    for (const OpaqueCopy& copy : OpaqueCopies())
        for (const bool avx2 : {chosen, false})
            for (const double scale : scales)
                for (const bool mirrored : {false, true})
                    for (int n = 0; n < 4; ++n)
                    {
                        const OpaqueCopyScope spans(copy);
                        const FlagScope rounds(TriRasterDetail::gOpaqueRowsAvx2, avx2);
                        SCOPED_TRACE(copy.name);
                        SCOPED_TRACE(avx2);
                        SCOPED_TRACE(scale);
                        SCOPED_TRACE(mirrored);
                        SCOPED_TRACE(n);
                        // The quad's right edge at a random fraction, its span ending on the last texel.
                        const float right = static_cast<float>(kWidth) - static_cast<float>(n) * 0.3f;
                        const float left = right - static_cast<float>(std::min(kWidth - 1.0, kTexWidth / scale));
                        const double far = (kTexWidth - 0.01) / kTexWidth;
                        const double near = std::max(0.0, far - (right - left) * scale / kTexWidth);
                        // The lower rows of pixels on the texture's last row.
                        const std::vector<Kest::TriangleVertex> strip =
                            WhiteQuad(left, right, 0.0f, static_cast<float>(kHeight), mirrored ? far : near,
                                      mirrored ? near : far, 0.2, 0.999);
                        const Kest::Rect clip(0, 0, kWidth, kHeight);
                        for (const int format : {0x8888, 0x888})
                        {
                            SCOPED_TRACE(format);
                            const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, false);
                            ASSERT_EQ(StripDifference(strip, raster, kWhite, clip, screen, format, false, false), "");
                        }
                    }
}

// The point-sampled members on the 32-bit layouts that draw spans on one texel row in rounds: those with
// texture alpha in rounds of four pixels and, where the processor has AVX2, of eight; those with a tint but
// no texture alpha in rounds of eight where their spans blend throughout, else in pairs.
const unsigned kPointRowMembers[] = {0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E,
                                     0x32, 0x34, 0x36, 0x38, 0x3A, 0x3C, 0x3E};

// A member's draw of a triangle against the reference's, over a screen of random pixels (opaque ones, or
// opaque but for one a row).
void ExpectMemberMatches(unsigned member, const TriRasterVertex (&tri)[3], const TriRasterTexture& texture,
                         const TriRasterColor& draw, const Canvas& screen)
{
    Canvas got = screen;
    Canvas want = screen;
    const TriRasterBounds bounds = got.Bounds();
    TriRasterCallFill(true, (member & 0x08) != 0, (member & 0x04) != 0, (member & 0x02) != 0, tri, got.Bits(),
                      got.Pitch(), &texture, &draw, kFormats[member >> 5], false, &bounds);
    RasterReference::Fill(member, tri, want.Bits(), want.Pitch(), texture, draw, bounds);
    EXPECT_EQ(FirstDifference(got, want), "")
        << "member 0x" << std::hex << member << std::dec << "\n  " << Describe(tri);
    EXPECT_TRUE(got.GuardIntact());
}

// Spans on one texel row over a texture of column runs, clear, opaque and partly clear, of every length from
// one to nine, at u steps below, at and above a texel a pixel, forwards and mirrored, from random starting
// columns; each triangle's rows shorten by about a pixel each, so spans of every length and remainder start
// at every place in a run. Every such member on both layouts, with tints that reach the opaque limit or stay
// below it or are faint enough to blend at a = 0, over random, opaque and opaque-but-one screens, in the
// eight-pixel rounds (where the processor has them) and in the four-pixel ones alone.
TEST(TriRasterReference, PointRowsMatchTheReferenceInBothRoundWidths)
{
    TriRasterInitTable();
    Rng rng(0x5EED0006);
    const std::uint32_t clear[] = {0, 8, 3};
    const std::uint32_t opaque[] = {255, 240, 241};
    const std::uint32_t partial[] = {9, 10, 128, 239, 1, 200};
    constexpr int kTexWidth = 256, kTexHeight = 3;
    std::vector<std::uint32_t> alphas;
    for (int run = 1; alphas.size() < std::size_t{kTexWidth}; run = run % 9 + 1)
    {
        for (int k = 0; k < run; ++k)
            alphas.push_back(rng.Pick(clear));
        for (int k = 0; k < run; ++k)
            alphas.push_back(rng.Pick(opaque));
        for (int k = 0; k < 1 + run % 3; ++k)
            alphas.push_back(rng.Pick(partial));
    }
    std::vector<std::uint32_t> texels;
    for (int y = 0; y < kTexHeight; ++y)
        for (int x = 0; x < kTexWidth; ++x)
            texels.push_back((alphas[static_cast<std::size_t>((x + 4 * y) % kTexWidth)] << 24) |
                             (rng.Next() & 0xFFFFFF));
    const TriRasterTexture texture = Descriptor(texels, kTexWidth, kTexHeight);
    // u steps in 16.16 texels a pixel: the eight-pixel rounds read a round's texels in one go up to one texel a
    // pixel either way, and one by one past that.
    const std::int32_t steps[] = {0x4000,  0xA3D7,  0xFFFF,   0x10000,  0x10001, 0x18CCD,
                                  0x30000, -0xA3D7, -0x10000, -0x10001, -0x18CCD};
    const TriRasterColor draws[] = {{255, 255, 255, 255}, {220, 255, 200, 160}, {241, 10, 20, 30},
                                    {240, 128, 255, 64},  {28, 255, 255, 255},  {29, 90, 180, 250}};
    const std::uint32_t vertexColors[] = {0xFFFFFFFFu, 0xF0C0E0A0u, 0x1C80FF40u, 0x80FFFFFFu};
    constexpr int kSpan = 64, kWidth = kSpan + 8, kHeight = 64;
    const bool chosen = TriRasterDetail::gRowQuadsAvx2;
    for (const std::int32_t step : steps)
        for (int n = 0; n < 4; ++n)
        {
            SCOPED_TRACE(step);
            SCOPED_TRACE(n);
            // Columns the span covers, kept a column inside the texture at both ends.
            const std::int64_t reach = std::int64_t{kSpan} * std::abs(step);
            const std::int64_t room = std::int64_t{kTexWidth - 2} * 65536 - reach;
            const std::int64_t from = 65536 + rng.Next() % static_cast<std::uint32_t>(room);
            std::int32_t u0 = static_cast<std::int32_t>(step > 0 ? from : from + reach);
            // Half the spans start on a pixel centre within seven 65536ths of the end of a column (of its
            // start, mirrored), where a step just past a texel a pixel carries a round's last pixel eight
            // columns on.
            if (n % 2 == 1)
                u0 = (u0 & ~0xFFFF) | ((step > 0 ? 0xFFF9 : 0) + static_cast<std::int32_t>(rng.Next() % 7));
            const std::int32_t u1 = u0 + kSpan * step;
            const std::uint32_t color = rng.Pick(vertexColors);
            const double left = n % 2 == 1 ? 1.0 : 1.25 + 0.25 * (n / 2);
            TriRasterVertex tri[3] = {Record(left, 0, 0, 0.2, color), Record(left + kSpan, 0, 0, 0.2, color),
                                      Record(left, kHeight, 0, kTexHeight - 0.1, color)};
            tri[0].u = u0;
            tri[1].u = u1;
            tri[2].u = u0;
            const TriRasterColor& draw = rng.Pick(draws);
            const Canvas screens[] = {RandomScreen(rng, kWidth, kHeight, true, false),
                                      RandomScreen(rng, kWidth, kHeight, true, true),
                                      RandomScreen(rng, kWidth, kHeight, true, true, true)};
            for (const bool eight : {chosen, false})
            {
                SCOPED_TRACE(eight);
                const FlagScope rounds(TriRasterDetail::gRowQuadsAvx2, eight);
                for (const unsigned member : kPointRowMembers)
                    for (const Canvas& screen : screens)
                        ExpectMemberMatches(member, tri, texture, draw, screen);
            }
        }
}

// Spans that read the texture's last row up to its last column, the texels ending at an unreadable page: rounds that
// read neighbouring columns in one go must stop short of the end, and every pixel is drawn as the reference draws it.
// The triangles' rows end at the same place and start a pixel later each, so every round ends at every distance from
// the last column; mirrored spans start at the last column.
TEST(TriRasterReference, PointRowsEndingAtTheTextureEndReadNothingPastIt)
{
    TriRasterInitTable();
    Rng rng(0x5EED0007);
    constexpr int kTexWidth = 37, kTexHeight = 3;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t& texel : texels)
        texel = RandomPixel(rng);
    TriRasterTexture texture{};
    texture.texels = texels.data();
    texture.width = kTexWidth;
    texture.height = kTexHeight;
    texture.texelCount = kTexWidth * kTexHeight;
    const std::int32_t steps[] = {0x4000, 0xA3D7, 0xFFFF, 0x10000, -0xA3D7, -0x10000};
    constexpr int kSpan = 32, kWidth = kSpan + 4, kHeight = 32;
    constexpr std::int32_t kLastU = kTexWidth * 65536 - 1;
    const bool chosen = TriRasterDetail::gRowQuadsAvx2;
    for (const std::int32_t step : steps)
        for (const double left : {0.0, 0.25, 0.5})
        {
            SCOPED_TRACE(step);
            SCOPED_TRACE(left);
            // u at the right edge is just below the end of the last column, or (mirrored) at the left edge.
            const std::int32_t right = step > 0 ? kLastU : kLastU + kSpan * step;
            TriRasterVertex tri[3] = {Record(left, 0, 0, kTexHeight - 0.9),
                                      Record(left + kSpan, 0, 0, kTexHeight - 0.9),
                                      Record(left + kSpan, kHeight, 0, kTexHeight - 0.1)};
            tri[0].u = right - kSpan * step;
            tri[1].u = right;
            tri[2].u = right;
            const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, true);
            for (const bool eight : {chosen, false})
            {
                SCOPED_TRACE(eight);
                const FlagScope rounds(TriRasterDetail::gRowQuadsAvx2, eight);
                for (const unsigned member : kPointRowMembers)
                    ExpectMemberMatches(member, tri, texture, {255, 255, 255, 255}, screen);
            }
        }
}

// Turned quads, whose spans step u and v both, so that a span's texels lie on several rows: every point-sampled
// member on the 32-bit layouts that may blend, at angles all round, from a fifth of a texel a pixel to three,
// mirrored or not, lying inside the texture or reaching past its edges (reading 0 there, or wrapping into the
// neighbouring rows), over runs of clear, opaque and partly clear texels with alphas either side of the skip and
// opaque limits. Tints that reach the opaque limit, stay below it or are faint enough to blend at a = 0; vertex
// colours the same at every corner (a factor for the whole span) or not; random, opaque and opaque-but-one
// screens; the eight-pixel rounds (where the processor has them) and the four-pixel ones alone. The texels end
// at an unreadable page, so a read past the last one faults.
TEST(TriRasterReference, TurnedQuadsMatchTheReferenceInBothRoundWidths)
{
    TriRasterInitTable();
    Rng rng(0x5EED0008);
    const std::uint32_t alphaRuns[][3] = {{0, 8, 3}, {255, 240, 241}, {9, 128, 239}};
    constexpr int kTexWidth = 37, kTexHeight = 23;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t* texel = texels.begin(); texel != texels.end();)
    {
        const auto& kind = rng.Pick(alphaRuns);
        for (int k = rng.Range(1, 9); k > 0 && texel != texels.end(); --k)
            *texel++ = (rng.Pick(kind) << 24) | (rng.Next() & 0xFFFFFF);
    }
    TriRasterTexture texture{};
    texture.texels = texels.data();
    texture.width = kTexWidth;
    texture.height = kTexHeight;
    texture.texelCount = kTexWidth * kTexHeight;
    const TriRasterColor draws[] = {{255, 255, 255, 255}, {220, 255, 200, 160}, {241, 10, 20, 30},
                                    {240, 128, 255, 64},  {28, 255, 255, 255},  {29, 90, 180, 250}};
    const std::uint32_t vertexColors[] = {0xFFFFFFFFu, 0xF0C0E0A0u, 0x1C80FF40u, 0x80FFFFFFu};
    // Texture ranges in texels: inside, the whole, mirrored, past both edges.
    const double ranges[][2] = {{3.3, 30.1}, {0.0, 1.0}, {1.0, 0.0}, {-0.3, 1.4}};
    const double kEndRanges[2][2] = {{0.5, 1.3}, {0.5, 1.05}};
    constexpr int kWidth = 72, kHeight = 56;
    const bool chosen = TriRasterDetail::gRowQuadsAvx2;
    int failures = 0;
    for (int n = 0; n < 48 && failures < 5; ++n)
    {
        const double angle = rng.Range(0, 359) * 3.14159265358979 / 180.0 + rng.Range(1, 99) / 1000.0;
        const double c = std::cos(angle), s = std::sin(angle);
        // Every fourth quad covers the texture's last texel and reaches past its right edge and past its last row,
        // a texel a pixel or less, so that some pixel's texel is the last one and some pixel's place is the one
        // right after it (the last row, one column past the edge).
        const bool atTheEnd = n % 4 == 1;
        // Texels a pixel across and down, from a fifth to three, and the quad's size on the screen from that.
        const int mostScale = atTheEnd ? 100 : 300;
        const double scaleU = rng.Range(20, mostScale) / 100.0, scaleV = rng.Range(20, mostScale) / 100.0;
        const auto& us = atTheEnd ? kEndRanges[0] : rng.Pick(ranges);
        const auto& vs = atTheEnd ? kEndRanges[1] : rng.Pick(ranges);
        const bool wholeTexture = us[1] - us[0] < 2.0;
        const double u0 = wholeTexture ? us[0] * kTexWidth : us[0], u1 = wholeTexture ? us[1] * kTexWidth : us[1];
        const double v0 = vs[1] - vs[0] < 2.0 ? vs[0] * kTexHeight : vs[0] * kTexHeight / kTexWidth;
        const double v1 = vs[1] - vs[0] < 2.0 ? vs[1] * kTexHeight : vs[1] * kTexHeight / kTexWidth;
        const double w = std::min(90.0, std::abs(u1 - u0) / scaleU), h = std::min(90.0, std::abs(v1 - v0) / scaleV);
        const double cx = kWidth / 2.0 + rng.Range(-8, 8) + rng.Range(0, 99) / 100.0;
        const double cy = kHeight / 2.0 + rng.Range(-8, 8) + rng.Range(0, 99) / 100.0;
        // A third of the quads have corner colours that differ, in one channel (any of the four) or in all.
        const int differing = n % 3 == 0 ? rng.Range(0, 4) : -1;
        std::uint32_t colors[4];
        colors[0] = rng.Pick(vertexColors);
        for (int i = 1; i < 4; ++i)
        {
            const std::uint32_t channel = differing == 4 ? 0xFFFFFFFFu : differing >= 0 ? 0xFFu << (8 * differing) : 0u;
            colors[i] = (colors[0] & ~channel) | (rng.Next() & channel);
        }
        TriRasterVertex corners[4];
        for (int i = 0; i < 4; ++i)
        {
            const double x = ((i & 1) != 0 ? 0.5 : -0.5) * w, y = ((i & 2) != 0 ? 0.5 : -0.5) * h;
            corners[i] = Record(cx + c * x - s * y, cy + s * x + c * y, (i & 1) != 0 ? u1 : u0, (i & 2) != 0 ? v1 : v0,
                                colors[i]);
        }
        const TriRasterVertex triangles[2][3] = {{corners[0], corners[1], corners[2]},
                                                 {corners[1], corners[3], corners[2]}};
        const TriRasterColor& draw = rng.Pick(draws);
        const Canvas screens[] = {RandomScreen(rng, kWidth, kHeight, true, false),
                                  RandomScreen(rng, kWidth, kHeight, true, true),
                                  RandomScreen(rng, kWidth, kHeight, true, true, true)};
        for (const bool eight : {chosen, false})
        {
            const FlagScope rounds(TriRasterDetail::gRowQuadsAvx2, eight);
            for (const unsigned member : kPointRowMembers)
                for (const Canvas& screen : screens)
                {
                    Canvas got = screen;
                    Canvas want = screen;
                    const TriRasterBounds bounds = got.Bounds();
                    for (const auto& tri : triangles)
                    {
                        TriRasterCallFill(true, (member & 0x08) != 0, (member & 0x04) != 0, (member & 0x02) != 0, tri,
                                          got.Bits(), got.Pitch(), &texture, &draw, kFormats[member >> 5], false,
                                          &bounds);
                        RasterReference::Fill(member, tri, want.Bits(), want.Pitch(), texture, draw, bounds);
                    }
                    const std::string difference = got.GuardIntact() ? FirstDifference(got, want) : "the guard band";
                    if (!difference.empty() && ++failures <= 5)
                        ADD_FAILURE() << "quad " << n << " member 0x" << std::hex << member << std::dec
                                      << (eight ? " eight" : " four") << ": " << difference << "\n  "
                                      << Describe(triangles[0]) << "\n  " << Describe(triangles[1]);
                }
        }
    }
}

// A swaying water-style mesh: cells of a grid over the rectangle from (left, top), size w x h, its inner
// points moved by up to sway pixels each way, the texture's u0..u1 across and v0..v1 down, as the triangles
// the water draws (two a cell, three corners each).
std::vector<Kest::TriangleVertex> SwayingMesh(Rng& rng, int columns, int rows, double left, double top, double w,
                                              double h, double sway, double u0, double u1, double v0, double v1)
{
    std::vector<Kest::TriangleVertex> points;
    for (int row = 0; row <= rows; ++row)
        for (int col = 0; col <= columns; ++col)
        {
            const bool border = row == 0 || row == rows || col == 0 || col == columns;
            const double dx = border ? 0.0 : sway * (rng.Range(-1000, 1000) / 1000.0);
            const double dy = border ? 0.0 : sway * (rng.Range(-1000, 1000) / 1000.0);
            Kest::TriangleVertex p;
            p.x = static_cast<float>(left + w * col / columns + dx);
            p.y = static_cast<float>(top + h * row / rows + dy);
            p.u = static_cast<float>(u0 + (u1 - u0) * col / columns);
            p.v = static_cast<float>(v0 + (v1 - v0) * row / rows);
            p.color = 0;
            points.push_back(p);
        }
    std::vector<Kest::TriangleVertex> triangles;
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const int upper = r * stride + c, lower = upper + stride;
            for (const int i : {upper, lower, upper + 1, upper + 1, lower, lower + 1})
                triangles.push_back(points[static_cast<std::size_t>(i)]);
        }
    return triangles;
}

// Swaying meshes of small cells from an opaque texture, point-sampled, on both 32-bit layouts, one entry call a
// triangle as the triangle blit makes them: every pixel as the reference draws it, in the AVX2 rounds (where the
// processor has them) and in the plain loop. The table runs the cases whose spans take different ways: the
// texture magnified (two texel windows a round), about a texel a pixel, shrunk past one (each texel gathered),
// a sway steep enough that a round's v crosses more than one texel row, mirrored u, whole-pixel, half-pixel and
// 1/65536 placements, meshes reaching the texture's last texel and past its right edge and last row (the
// texels end at an unreadable page, so a read past them faults), and clips that cut the mesh on every side.
TEST(TriRasterReference, SwayingMeshesOfOpaqueCellsMatchTheReference)
{
    TriRasterInitTable();
    Rng rng(0x5EED0009);
    constexpr int kTexWidth = 29, kTexHeight = 19;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t& texel : texels)
        texel = rng.Next();
    // hasAlpha and hasTrans false: the texture counts as opaque whatever its alpha bytes.
    const Kest::RasterTexture raster{texels.data(), kTexWidth, kTexHeight, false, false};
    constexpr int kWidth = 64, kHeight = 48;
    struct MeshCase
    {
        const char* what;
        int columns, rows;
        double w, h; // mesh size in pixels
        double sway; // pixels
        double u0, u1, v0, v1;
    };
    const MeshCase cases[] = {
        {"magnified about four times", 8, 6, 56.0, 40.0, 2.0, 0.0, 0.5, 0.0, 0.5},
        {"magnified, swaying most", 6, 5, 60.0, 44.0, 4.9, 0.1, 0.6, 0.2, 0.8},
        {"about a texel a pixel", 4, 3, 29.0, 19.0, 1.5, 0.0, 1.0, 0.0, 1.0},
        {"shrunk past a texel a pixel", 5, 4, 20.0, 12.0, 1.0, 0.0, 1.0, 0.0, 1.0},
        {"steep sway across rows", 3, 3, 24.0, 30.0, 3.9, 0.0, 0.9, 0.0, 0.99},
        {"mirrored across", 6, 4, 50.0, 36.0, 2.5, 0.9, 0.1, 0.0, 0.7},
        {"up to the last texel", 7, 5, 58.0, 42.0, 2.0, 0.3, 0.999, 0.4, 0.999},
        {"past the right edge and last row", 7, 5, 58.0, 42.0, 2.0, 0.5, 1.0, 0.5, 1.0},
    };
    const double offsets[] = {0.0, 0.5, 1.0 / 65536.0, 0.25, 0.999};
    const Kest::Rect clips[] = {Kest::Rect(0, 0, kWidth, kHeight), Kest::Rect(5, 4, 41, 30), Kest::Rect(9, 0, 55, 21)};
    int failures = 0;
    for (const MeshCase& c : cases)
        for (const double offset : offsets)
        {
            const double left = 2.0 + rng.Range(0, 3) + offset, top = 1.0 + rng.Range(0, 3) + offset;
            const std::vector<Kest::TriangleVertex> mesh =
                SwayingMesh(rng, c.columns, c.rows, left, top, c.w, c.h, c.sway, c.u0, c.u1, c.v0, c.v1);
            for (const Kest::Rect& clip : clips)
                for (const int format : {0x888, 0x8888})
                {
                    const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, false);
                    for (const OpaqueCopy& copy : OpaqueCopies())
                    {
                        const OpaqueCopyScope spans(copy);
                        Canvas got = screen;
                        Canvas want = screen;
                        for (std::size_t i = 0; i + 3 <= mesh.size(); i += 3)
                        {
                            TriRasterDrawStrip(&mesh[i], 3, &raster, kWhite, 0, clip, got.Bits(), got.Pitch(), format,
                                               false, false);
                            RasterReference::DrawStrip(&mesh[i], 3, &raster, kWhite, clip, want.Bits(), want.Pitch(),
                                                       format, false, false);
                        }
                        const std::string difference =
                            got.GuardIntact() ? FirstDifference(got, want) : "the guard band";
                        if (!difference.empty() && ++failures <= 5)
                            ADD_FAILURE() << c.what << ", offset " << offset << ", clip " << clip.mX << "," << clip.mY
                                          << " " << clip.mWidth << "x" << clip.mHeight << ", format " << std::hex
                                          << format << std::dec << ", " << copy.name << ": " << difference;
                    }
                }
        }
}

// A strip drawn with visible spans: every pixel they let show comes out as the strip without them draws it,
// and every other pixel is left as it was. Each member kind the water and the other layers reach (point
// sampled opaque, with its AVX2 rounds and without, modulated, texture alpha, filtered, vertex colours,
// untextured) at every destination layout, with a cover that has rows hidden whole, rows open whole and
// runs of both, placed partly off the screen, its spans reaching past the picture's sides; and with covers
// hidden all over but for one small window, at each of several columns and rows, so that many triangles lie
// wholly under the cover (and are left out whole) and some reach the window by a single column or row. Each cover
// is also placed at the screen's left edge with the strip cut to its columns, where a row that shows in one piece
// there (or in none) is cut to it without walking the spans.
TEST(TriRasterReference, VisibleSpansLeaveOnlyHiddenPixelsUndrawn)
{
    TriRasterInitTable();
    Rng rng(0x5EED0077);
    constexpr int kTexWidth = 16, kTexHeight = 16;
    std::vector<std::uint32_t> texels(std::size_t{kTexWidth} * kTexHeight);
    for (std::uint32_t& texel : texels)
        texel = rng.Next();
    constexpr int kWidth = 64, kHeight = 48;
    // The cover: 50 x 40 pixels, drawn at (-6, 12), so its left columns and lower rows lie off the screen.
    constexpr int kCoverWidth = 50, kCoverHeight = 40, kCoverX = -6, kCoverY = 12;
    // Cover 0 is the patterned one; the others hide everything but one window: 8 x 12 pixels at (14 + k, 6)
    // for k = 1 to 8, then 20 x 3 pixels at (6, k - 1) for k = 9 to 16.
    constexpr int kWindowCovers = 16;
    for (int cover = 0; cover <= kWindowCovers; ++cover)
    {
        SCOPED_TRACE("cover " + std::to_string(cover));
        std::vector<std::uint8_t> hidden(std::size_t{kCoverWidth} * kCoverHeight);
        for (int y = 0; y < kCoverHeight; ++y)
            for (int x = 0; x < kCoverWidth; ++x)
            {
                std::uint8_t& h = hidden[static_cast<std::size_t>(y * kCoverWidth + x)];
                if (cover == 0)
                    h = y % 7 == 0 ? 1 : y % 7 == 1 ? 0 : static_cast<std::uint8_t>(((x / (1 + y % 5)) + y) % 3 != 0);
                else
                {
                    const bool across = cover <= kWindowCovers / 2;
                    const int left = across ? 14 + cover : 6, right = across ? left + 8 : 26;
                    const int top = across ? 6 : cover - 1, bottom = across ? 18 : top + 3;
                    h = static_cast<std::uint8_t>(x < left || x >= right || y < top || y >= bottom);
                }
            }
        Kest::VisibleSpanList list;
        list.Reset(kCoverWidth);
        for (int y = 0; y < kCoverHeight; ++y)
            list.AddRow(&hidden[static_cast<std::size_t>(y * kCoverWidth)]);
        for (const bool atEdge : {false, true})
        {
            SCOPED_TRACE(atEdge ? "at the left edge, cut to its columns" : "partly off the screen");
            const int coverX = atEdge ? 0 : kCoverX;
            const Kest::VisibleSpans visible = list.At(coverX, kCoverY);
            const Kest::Rect clip =
                atEdge ? Kest::Rect(0, 0, kCoverWidth - 3, kHeight) : Kest::Rect(0, 0, kWidth, kHeight);
            const auto shows = [&](int x, int y)
            {
                const int cx = x - coverX, cy = y - kCoverY;
                return cx < 0 || cy < 0 || cx >= kCoverWidth || cy >= kCoverHeight ||
                       hidden[static_cast<std::size_t>(cy * kCoverWidth + cx)] == 0;
            };

            struct Kind
            {
                std::string what;
                bool textured, alpha, filter, vertexColors;
                Kest::Color color;
                OpaqueCopy copy;
            };
            const OpaqueCopy plain{"plain", false, false};
            std::vector<Kind> kinds;
            for (const OpaqueCopy& copy : OpaqueCopies())
                kinds.push_back({std::string("opaque, ") + copy.name, true, false, false, false, kWhite, copy});
            for (const Kind& kind : {
                     Kind{"modulated", true, false, false, false, Kest::Color(200, 150, 90, 255), plain},
                     Kind{"texture alpha", true, true, false, false, kWhite, plain},
                     Kind{"filtered", true, false, true, false, Kest::Color(255, 255, 255, 180), plain},
                     Kind{"vertex colours", true, false, false, true, kWhite, plain},
                     Kind{"untextured", false, false, false, true, kWhite, plain},
                 })
                kinds.push_back(kind);
            const std::vector<Kest::TriangleVertex> mesh =
                SwayingMesh(rng, 6, 5, 3.25, 2.5, 56.0, 42.0, 3.0, 0.0, 1.0, 0.0, 1.0);
            for (const Kind& kind : kinds)
                for (const int format : {0x8888, 0x888, 0x565, 0x555})
                {
                    SCOPED_TRACE(kind.what + ", format " + std::to_string(format));
                    const OpaqueCopyScope spans(kind.copy);
                    const Kest::RasterTexture raster{texels.data(), kTexWidth, kTexHeight, kind.alpha, false};
                    const bool wide = format == 0x8888 || format == 0x888;
                    const Canvas screen = RandomScreen(rng, kWidth, kHeight, wide, false);
                    Canvas got = screen;
                    Canvas want = screen;
                    std::vector<Kest::TriangleVertex> coloured = mesh;
                    for (Kest::TriangleVertex& vertex : coloured)
                        vertex.color = kind.vertexColors ? rng.Next() | 0x80000000u : 0u;
                    for (std::size_t i = 0; i + 3 <= coloured.size(); i += 3)
                    {
                        const Kest::RasterTexture* texture = kind.textured ? &raster : nullptr;
                        TriRasterDrawStrip(&coloured[i], 3, texture, kind.color, 0, clip, got.Bits(), got.Pitch(),
                                           format, kind.filter, kind.vertexColors, &visible);
                        TriRasterDrawStrip(&coloured[i], 3, texture, kind.color, 0, clip, want.Bits(), want.Pitch(),
                                           format, kind.filter, kind.vertexColors);
                    }
                    ASSERT_TRUE(got.GuardIntact());
                    int drawn = 0, left = 0;
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 0; x < kWidth; ++x)
                        {
                            const bool show = shows(x, y);
                            const std::uint32_t expected = show ? want.At(x, y) : screen.At(x, y);
                            ASSERT_EQ(got.At(x, y), expected)
                                << "pixel " << x << "," << y << (show ? " shows" : " hidden");
                            drawn += show && want.At(x, y) != screen.At(x, y);
                            left += !show && want.At(x, y) != screen.At(x, y);
                        }
                    // The mesh drew on both sides of the cover's edges.
                    EXPECT_GT(drawn, cover == 0 ? 500 : 10);
                    EXPECT_GT(left, 500);
                }
        }
    }
}

// Rows of every length from one pixel to seventy, from triangles with one edge upright and the other slanted
// (either side), point-sampled from an opaque texture whose texels end at an unreadable page, through each copy
// of the spans: every pixel as the reference draws it. The table of texel steps a pixel runs the rounds' ways:
// the texture magnified (a round on one texel row or two), v stepping far enough that a round reaches over
// three or four rows either way, u stepping exactly a texel a pixel either way, just past it and two, v stepping
// half a texel a pixel, and rows reaching the texture's last texel, past its right edge (on its last row too,
// where the texels end) and last row, and before its first column and row (at either end of a row). Each triangle is
// drawn whole, cut by bounds on every side, and under visible spans that cut its rows into pieces (the pixels they hide
// left as they were).
TEST(TriRasterReference, OpaqueRowsOfEveryLengthMatchTheReference)
{
    TriRasterInitTable();
    Rng rng(0x5EED0010);
    constexpr int kTexWidth = 160, kTexHeight = 40;
    const GuardedTexels texels(std::size_t{kTexWidth} * kTexHeight);
    ASSERT_TRUE(texels.Guarded());
    for (std::uint32_t& texel : texels)
        texel = rng.Next();
    TriRasterTexture texture{};
    texture.texels = texels.data();
    texture.width = kTexWidth;
    texture.height = kTexHeight;
    texture.texelCount = kTexWidth * kTexHeight;
    constexpr int kWidth = 80, kHeight = 72;
    constexpr double kLeft = 3.3, kTop = 2.6, kSpan = 70.0, kRise = 66.0;
    struct StepCase
    {
        const char* what;
        double du, dv;         // texels a pixel across
        double duDown, dvDown; // texels a pixel down
        double u0, v0;         // at the corner of the upright edge's top
    };
    constexpr double kLastU = kTexWidth - 0.01, kLastV = kTexHeight - 0.01;
    const StepCase cases[] = {
        {"magnified", 0.25, 0.02, 0.01, 0.3, 1.0, 1.0},
        {"three rows a round", 0.25, 0.14, 0.0, 0.2, 1.0, 1.0},
        {"four rows a round, v falling", 0.3, -0.2, 0.02, 0.1, 3.0, 16.0},
        {"a texel a pixel", 1.0, 0.03, 0.0, 0.2, 2.0, 3.0},
        {"a texel a pixel back", -1.0, 0.03, 0.0, 0.2, 150.0, 3.0},
        {"just past a texel a pixel", 1.0 + 1.0 / 4096, 0.0, 0.0, 0.25, 2.0, 3.0},
        {"two texels a pixel", 2.0, 0.02, 0.0, 0.2, 2.0, 3.0},
        {"half a texel down a pixel", 0.0, 0.5, 0.1, 0.05, 5.0, 0.5},
        {"up to the last texel", 0.25, 0.05, 0.02, 0.2, kLastU - 17.5 - 1.32, kLastV - 3.5 - 13.2},
        {"past the right edge and last row", 0.25, 0.05, 0.02, 0.2, kLastU - 16.0, kLastV - 15.0},
        {"past the right edge on the last row", 0.25, 0.0, 0.0, 0.0, kLastU - 12.0, kLastV},
        {"before the first column and row", 0.25, 0.05, 0.02, 0.2, -1.5, -0.75},
        {"before the first column, u falling", -0.5, 0.02, 0.05, 0.3, 20.0, 2.0},
        {"before the first row, v falling", 0.2, -0.25, 0.0, 0.05, 2.0, 12.0},
    };
    const TriRasterBounds cuts[] = {{0, 0, kWidth, kHeight}, {9, 7, 61, 50}};
    // Stripes hidden across the rows, moving along them from row to row, and every ninth row hidden whole.
    std::vector<std::uint8_t> hidden(std::size_t{kWidth} * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            hidden[static_cast<std::size_t>(y * kWidth + x)] = y % 9 == 4 || (x + 3 * y) % 23 < 5;
    Kest::VisibleSpanList cover;
    cover.Reset(kWidth);
    for (int y = 0; y < kHeight; ++y)
        cover.AddRow(&hidden[static_cast<std::size_t>(y * kWidth)]);
    const Kest::VisibleSpans visible = cover.At(0, 0);
    const TriRasterColor white{255, 255, 255, 255};
    int failures = 0;
    for (const StepCase& c : cases)
        for (const bool uprightLeft : {true, false})
        {
            // The upright edge from (x, kTop) down; the slanted one from its top to the far bottom corner.
            const double x = uprightLeft ? kLeft : kLeft + kSpan, across = uprightLeft ? kSpan : -kSpan;
            const auto corner = [&](double dx, double dy)
            { return Record(x + dx, kTop + dy, c.u0 + c.du * dx + c.duDown * dy, c.v0 + c.dv * dx + c.dvDown * dy); };
            const TriRasterVertex tri[3] = {corner(0, 0), corner(0, kRise), corner(across, kRise)};
            for (const TriRasterBounds& cut : cuts)
                for (const int format : {0x888, 0x8888})
                {
                    const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, false);
                    Canvas want = screen;
                    RasterReference::Fill(format == 0x888 ? 0x30u : 0x10u, tri, want.Bits(), want.Pitch(), texture,
                                          white, cut);
                    for (const bool covered : {false, true})
                        for (const OpaqueCopy& copy : OpaqueCopies())
                        {
                            const OpaqueCopyScope spans(copy);
                            Canvas got = screen;
                            TriRasterBounds bounds = cut;
                            bounds.visible = covered ? &visible : nullptr;
                            TriRasterCallFill(true, false, false, false, tri, got.Bits(), got.Pitch(), &texture, &white,
                                              format, false, &bounds);
                            std::string difference = got.GuardIntact() ? "" : "the guard band";
                            for (int py = 0; py < kHeight && difference.empty(); ++py)
                                for (int px = 0; px < kWidth && difference.empty(); ++px)
                                {
                                    const bool shows =
                                        !covered || hidden[static_cast<std::size_t>(py * kWidth + px)] == 0;
                                    const std::uint32_t expected = shows ? want.At(px, py) : screen.At(px, py);
                                    if (got.At(px, py) != expected)
                                        difference = "pixel " + std::to_string(px) + "," + std::to_string(py) +
                                                     (shows ? " (shows)" : " (hidden)");
                                }
                            if (!difference.empty() && ++failures <= 5)
                                ADD_FAILURE()
                                    << c.what << (uprightLeft ? ", upright left" : ", upright right") << ", bounds "
                                    << cut.left << "," << cut.top << " to " << cut.right << "," << cut.bottom
                                    << ", format " << std::hex << format << std::dec << (covered ? ", covered, " : ", ")
                                    << copy.name << ": " << difference << "\n  " << Describe(tri);
                        }
                }
        }
}

// A chain level's water as raster_bench draws it: a 32 x 24 grid of cells over a 1024 x 768 x888 screen, its inner
// points swaying up to 7 pixels each way, from a 256 x 256 opaque texture, one entry call a triangle, in two poses
// of the sway. White (the plain point-sampled member, through each copy of its spans), white under the frame a
// level's background covers (the pixels it hides left as they were), and tinted (the modulated member): every
// pixel as the reference draws it.
TEST(TriRasterReference, TheWaterMeshMatchesTheReference)
{
    TriRasterInitTable();
    Rng rng(0x5EED0011);
    constexpr int kColumns = 32, kRows = 24, kWidth = 1024, kHeight = 768, kTexture = 256;
    std::vector<std::uint32_t> texels(std::size_t{kTexture} * kTexture);
    for (std::uint32_t& texel : texels)
        texel = rng.Next() | 0xFF000000u;
    const Kest::RasterTexture raster{texels.data(), kTexture, kTexture, false, false};
    const auto pose = [&](double time)
    {
        std::vector<Kest::TriangleVertex> points;
        std::uint32_t seed = 777;
        for (int row = 0; row <= kRows; ++row)
            for (int col = 0; col <= kColumns; ++col)
            {
                seed = seed * 1664525u + 1013904223u;
                const double phase = (seed >> 8) % 628 / 100.0;
                const bool border = row == 0 || row == kRows || col == 0 || col == kColumns;
                Kest::TriangleVertex p;
                p.x = static_cast<float>(col * kWidth / kColumns + (border ? 0.0 : 7.0 * std::sin(1.4 * time + phase)));
                p.y = static_cast<float>(row * kHeight / kRows +
                                         (border ? 0.0 : 7.0 * std::cos(1.4 * time + phase * 1.7)));
                p.u = static_cast<float>(col) / kColumns;
                p.v = static_cast<float>(row) / kRows;
                p.color = 0;
                points.push_back(p);
            }
        std::vector<Kest::TriangleVertex> triangles;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
            {
                const int upper = r * (kColumns + 1) + c, lower = upper + kColumns + 1;
                for (const int i : {upper, lower, upper + 1, upper + 1, lower, lower + 1})
                    triangles.push_back(points[static_cast<std::size_t>(i)]);
            }
        return triangles;
    };
    // The frame: 100 rows at the top, 150 at the bottom, 110 columns on the left and 140 on the right.
    std::vector<std::uint8_t> hidden(std::size_t{kWidth} * kHeight);
    Kest::VisibleSpanList cover;
    cover.Reset(kWidth);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
            hidden[static_cast<std::size_t>(y * kWidth + x)] =
                y < 100 || y >= kHeight - 150 || x < 110 || x >= kWidth - 140;
        cover.AddRow(&hidden[static_cast<std::size_t>(y * kWidth)]);
    }
    const Kest::VisibleSpans visible = cover.At(0, 0);
    const Kest::Rect clip(0, 0, kWidth, kHeight);
    const Canvas screen = RandomScreen(rng, kWidth, kHeight, true, true);
    const auto draw = [&](Canvas& canvas, const std::vector<Kest::TriangleVertex>& mesh, const Kest::Color& color,
                          const Kest::VisibleSpans* spans)
    {
        for (std::size_t i = 0; i + 3 <= mesh.size(); i += 3)
            TriRasterDrawStrip(&mesh[i], 3, &raster, color, 0, clip, canvas.Bits(), canvas.Pitch(), 0x888, false, false,
                               spans);
    };
    for (const double time : {0.37, 2.22})
    {
        const std::vector<Kest::TriangleVertex> mesh = pose(time);
        for (const Kest::Color& color : {kWhite, Kest::Color(230, 210, 190, 255)})
        {
            Canvas want = screen;
            for (std::size_t i = 0; i + 3 <= mesh.size(); i += 3)
                RasterReference::DrawStrip(&mesh[i], 3, &raster, color, clip, want.Bits(), want.Pitch(), 0x888, false,
                                           false);
            const bool white = color == kWhite;
            for (const OpaqueCopy& copy : white ? OpaqueCopies() : std::vector<OpaqueCopy>{{"tinted", true, true}})
                for (const bool covered : {false, true})
                {
                    if (covered && !white)
                        continue;
                    SCOPED_TRACE(std::string(copy.name) + (covered ? ", covered" : "") + ", time " +
                                 std::to_string(time));
                    const OpaqueCopyScope spans(copy);
                    Canvas got = screen;
                    draw(got, mesh, color, covered ? &visible : nullptr);
                    ASSERT_TRUE(got.GuardIntact());
                    if (!covered)
                    {
                        ASSERT_EQ(FirstDifference(got, want), "");
                        continue;
                    }
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 0; x < kWidth; ++x)
                        {
                            const bool shows = hidden[static_cast<std::size_t>(y * kWidth + x)] == 0;
                            ASSERT_EQ(got.At(x, y), shows ? want.At(x, y) : screen.At(x, y))
                                << "pixel " << x << "," << y << (shows ? " shows" : " hidden");
                        }
                }
        }
    }
}

// The ARGB blend divides by the combined alpha E for every destination alpha and source alpha; the
// routine's quotient must be the exact one for all of them, with the largest numerators included.
TEST(TriRasterReference, ArgbBlendQuotientsForEveryAlphaPair)
{
    TriRasterInitTable();
    // Texel row r has alpha 9 + r; destination column x has alpha x.
    constexpr int kRows = 231;
    const std::uint32_t pairs[][2] = {{255, 255}, {255, 0}, {0, 255}, {128, 77}, {1, 254}};
    for (const auto& pair : pairs)
    {
        const std::uint32_t s = pair[0], d = pair[1];
        std::vector<std::uint32_t> texels;
        for (int r = 0; r < kRows; ++r)
            texels.push_back(Argb(static_cast<std::uint32_t>(9 + r), s, s, s));
        const TriRasterTexture texture = Descriptor(texels, 1, kRows);
        Canvas canvas(256, kRows, 4, 1);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 256; ++x)
                canvas.Set(x, y, Argb(static_cast<std::uint32_t>(x), d, d, d));
        const TriRasterVertex quad[4] = {Record(0, 0, 0.5, 0.5), Record(256, 0, 0.5, 0.5),
                                         Record(0, kRows, 0.5, kRows + 0.5), Record(256, kRows, 0.5, kRows + 0.5)};
        const TriRasterVertex second[3] = {quad[1], quad[3], quad[2]};
        CallMember(0x18, quad, canvas, &texture);
        CallMember(0x18, second, canvas, &texture);
        for (int y = 0; y < kRows; ++y)
            for (std::uint32_t da = 0; da < 256; ++da)
            {
                const std::uint32_t a = static_cast<std::uint32_t>(9 + y);
                std::uint32_t expected;
                if (a >= 240)
                    expected = Argb(255, s, s, s);
                else
                {
                    const std::uint32_t e = 256 - (((256 - da) * (256 - a)) >> 8);
                    const std::uint32_t x = ((s * a) >> 8) * 256 + ((d * da) >> 8) * (256 - a);
                    const std::uint32_t c = std::min(x / e, 255u);
                    expected = Argb(e - 1, c, c, c);
                }
                ASSERT_EQ(canvas.At(static_cast<int>(da), y), expected) << "a " << a << " da " << da << " s " << s;
            }
    }
}

// The 16-bit blends against their per-field closed form, for every destination field value, every colour
// byte and every blending alpha: field = ((f * k) >> 5) + (((c * a) >> 8) >> (8 - width)), k = (255 - a) >> 3.
// The sums never pass the field's maximum, so the two parts add without a carry.
struct Layout16Case
{
    unsigned group; // 0x40 or 0x60
    int greenBits;
};
const Layout16Case kLayouts16[] = {{0x40, 6}, {0x60, 5}};

// The sanitizer build checks memory, not arithmetic, and runs these loops some twenty times slower: there
// they take every seventh destination value or byte instead of all.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kExhaustiveStep = 7;
#else
constexpr std::uint32_t kExhaustiveStep = 1;
#endif

std::uint32_t Field16(std::uint32_t pixel, int shift, int bits)
{
    return (pixel >> shift) & ((1u << bits) - 1u);
}

std::uint32_t Pixel16(const Layout16Case& layout, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r << (5 + layout.greenBits)) | (g << 5) | b;
}

// Destination pixel number v: red and blue run through their 32 values, green through all of its own.
std::uint32_t Destination16(const Layout16Case& layout, std::uint32_t v)
{
    return Pixel16(layout, v & 31u, v, 31u - (v & 31u));
}

// A 256 x 256 texture whose texel (c, row) has alpha row and the bytes c, 255 - c and c ^ 0x5A.
std::vector<std::uint32_t> EveryByteAndAlphaTexels()
{
    std::vector<std::uint32_t> texels;
    for (std::uint32_t row = 0; row < 256; ++row)
        for (std::uint32_t c = 0; c < 256; ++c)
            texels.push_back(Argb(row, c, 255 - c, c ^ 0x5Au));
    return texels;
}

TEST(TriRasterReference, SixteenBitTexturedBlendForEveryFieldByteAndAlpha)
{
    TriRasterInitTable();
    // Pixel (x, y) samples texel (x, y).
    const std::vector<std::uint32_t> texels = EveryByteAndAlphaTexels();
    const TriRasterTexture texture = Descriptor(texels, 256, 256);
    const TriRasterVertex quad[4] = {Record(0, 0, 0.5, 0.5), Record(256, 0, 256.5, 0.5), Record(0, 256, 0.5, 256.5),
                                     Record(256, 256, 256.5, 256.5)};
    const TriRasterVertex second[3] = {quad[1], quad[3], quad[2]};
    for (const Layout16Case& layout : kLayouts16)
    {
        SCOPED_TRACE(layout.group);
        const int gb = layout.greenBits;
        Canvas canvas(256, 256, 2, 1);
        for (std::uint32_t v = 0; v < (1u << gb); v += kExhaustiveStep)
        {
            const std::uint32_t d = Destination16(layout, v);
            canvas.Fill(d);
            CallMember(layout.group + 0x18, quad, canvas, &texture);
            CallMember(layout.group + 0x18, second, canvas, &texture);
            ASSERT_TRUE(canvas.GuardIntact());
            const int widths[3] = {5, gb, 5};
            const int shifts[3] = {5 + gb, 5, 0};
            for (std::uint32_t a = 0; a < 256; ++a)
                for (std::uint32_t c = 0; c < 256; ++c)
                {
                    const std::uint32_t bytes[3] = {c, 255 - c, c ^ 0x5Au};
                    std::uint32_t expected = 0;
                    bool carry = false;
                    for (int i = 0; i < 3; ++i)
                    {
                        std::uint32_t field;
                        if (a <= 8)
                            field = Field16(d, shifts[i], widths[i]);
                        else if (a >= 240)
                            field = bytes[i] >> (8 - widths[i]);
                        else
                            field = ((Field16(d, shifts[i], widths[i]) * ((255 - a) >> 3)) >> 5) +
                                    (((bytes[i] * a) >> 8) >> (8 - widths[i]));
                        carry = carry || field >= (1u << widths[i]);
                        expected |= field << shifts[i];
                    }
                    const std::uint32_t got = canvas.At(static_cast<int>(c), static_cast<int>(a));
                    if (carry || got != expected)
                        FAIL() << "destination " << d << " alpha " << a << " byte " << c << ": got " << got << " want "
                               << expected << (carry ? " (a field carries)" : "");
                }
        }
    }
}

// The same blend with a tint, from the draw colour or from vertex colours the same at every corner: the
// texel's bytes and alpha are scaled by the tint's first, each as (byte * part) >> 8, and the pixel is
// skipped on the texel's own alpha. The tints reach opaque writes from a scaled alpha of 240 on, blends
// only, and blends of a scaled alpha near 0 that are not skipped.
TEST(TriRasterReference, SixteenBitTintedBlendForEveryFieldByteAndAlpha)
{
    TriRasterInitTable();
    const std::vector<std::uint32_t> texels = EveryByteAndAlphaTexels();
    const TriRasterTexture texture = Descriptor(texels, 256, 256);
    const TriRasterColor tints[] = {{255, 255, 254, 129}, {200, 37, 255, 200}, {9, 128, 1, 0}};
    // Texture alpha with the draw colour, and with vertex colours.
    const unsigned members[] = {0x1A, 0x1C};
    for (const Layout16Case& layout : kLayouts16)
        for (const TriRasterColor& tint : tints)
            for (const unsigned member : members)
            {
                SCOPED_TRACE(layout.group);
                SCOPED_TRACE(tint.alpha);
                SCOPED_TRACE(member);
                const std::uint32_t color =
                    Argb(static_cast<std::uint32_t>(tint.alpha), static_cast<std::uint32_t>(tint.red),
                         static_cast<std::uint32_t>(tint.green), static_cast<std::uint32_t>(tint.blue));
                const TriRasterVertex quad[4] = {Record(0, 0, 0.5, 0.5, color), Record(256, 0, 256.5, 0.5, color),
                                                 Record(0, 256, 0.5, 256.5, color),
                                                 Record(256, 256, 256.5, 256.5, color)};
                const TriRasterVertex second[3] = {quad[1], quad[3], quad[2]};
                const int gb = layout.greenBits;
                const int widths[3] = {5, gb, 5};
                const int shifts[3] = {5 + gb, 5, 0};
                const std::uint32_t parts[3] = {static_cast<std::uint32_t>(tint.red),
                                                static_cast<std::uint32_t>(tint.green),
                                                static_cast<std::uint32_t>(tint.blue)};
                Canvas canvas(256, 256, 2, 1);
                for (std::uint32_t v = 0; v < (1u << gb); v += kExhaustiveStep)
                {
                    const std::uint32_t d = Destination16(layout, v);
                    canvas.Fill(d);
                    CallMember(layout.group + member, quad, canvas, &texture, tint);
                    CallMember(layout.group + member, second, canvas, &texture, tint);
                    ASSERT_TRUE(canvas.GuardIntact());
                    for (std::uint32_t row = 0; row < 256; ++row)
                    {
                        const std::uint32_t a = (static_cast<std::uint32_t>(tint.alpha) * row) >> 8;
                        for (std::uint32_t c = 0; c < 256; ++c)
                        {
                            const std::uint32_t bytes[3] = {c, 255 - c, c ^ 0x5Au};
                            std::uint32_t expected = 0;
                            for (int i = 0; i < 3; ++i)
                            {
                                const std::uint32_t scaled = (bytes[i] * parts[i]) >> 8;
                                std::uint32_t field;
                                if (row <= 8)
                                    field = Field16(d, shifts[i], widths[i]);
                                else if (a >= 240)
                                    field = scaled >> (8 - widths[i]);
                                else
                                    field = ((Field16(d, shifts[i], widths[i]) * ((255 - a) >> 3)) >> 5) +
                                            (((scaled * a) >> 8) >> (8 - widths[i]));
                                expected |= field << shifts[i];
                            }
                            const std::uint32_t got = canvas.At(static_cast<int>(c), static_cast<int>(row));
                            if (got != expected)
                                FAIL() << "destination " << d << " texel alpha " << row << " byte " << c << ": got "
                                       << got << " want " << expected;
                        }
                    }
                }
            }
}

TEST(TriRasterReference, SixteenBitShadedBlendForEveryFieldByteAndAlpha)
{
    TriRasterInitTable();
    for (const Layout16Case& layout : kLayouts16)
    {
        SCOPED_TRACE(layout.group);
        const int gb = layout.greenBits;
        const int width = 1 << gb;
        Canvas canvas(width, 1, 2, 1);
        for (std::uint32_t a = 9; a <= 240; ++a)
            for (std::uint32_t c = 0; c < 256; c += kExhaustiveStep)
            {
                const std::uint32_t bytes[3] = {c, 255 - c, c ^ 0x5Au};
                TriRasterVertex tri[3] = {Record(-1, -1), Record(200, -1), Record(-1, 200)};
                for (TriRasterVertex& vertex : tri)
                {
                    vertex.alpha = static_cast<std::int32_t>(a << 16);
                    vertex.red = static_cast<std::int32_t>(bytes[0] << 16);
                    vertex.green = static_cast<std::int32_t>(bytes[1] << 16);
                    vertex.blue = static_cast<std::int32_t>(bytes[2] << 16);
                }
                for (int x = 0; x < width; ++x)
                    canvas.Set(x, 0, Destination16(layout, static_cast<std::uint32_t>(x)));
                CallMember(layout.group + 0x04, tri, canvas);
                const std::uint32_t k = (255 - a) >> 3;
                for (int x = 0; x < width; ++x)
                {
                    const std::uint32_t d = Destination16(layout, static_cast<std::uint32_t>(x));
                    const std::uint32_t r = ((Field16(d, 5 + gb, 5) * k) >> 5) + ((bytes[0] * a) >> 11);
                    const std::uint32_t g = ((Field16(d, 5, gb) * k) >> 5) + ((bytes[1] * a) >> (16 - gb));
                    const std::uint32_t b = ((Field16(d, 0, 5) * k) >> 5) + ((bytes[2] * a) >> 11);
                    const bool carry = r >= 32 || g >= (1u << gb) || b >= 32;
                    if (carry || canvas.At(x, 0) != Pixel16(layout, r, g, b))
                        FAIL() << "alpha " << a << " byte " << c << " destination " << d << ": got " << canvas.At(x, 0)
                               << (carry ? " (a field carries)" : "");
                }
            }
    }
}

} // namespace
