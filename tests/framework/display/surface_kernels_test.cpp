// The surface kernels on surfaces held in plain memory, in every layout they know (RGB565, RGB555, XRGB8888)
// and two they handle only through the masks (RGB444, 32-bit BGR). The expected pixels come from the
// one-pixel formulas written out here again; random inputs at many widths and offsets hold the vector
// loops to them. Every surface sits between guard bytes and has padded rows, so a write outside it shows.

#include "framework/display/surface_kernels.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"
#include "platform/cpu_isa.hpp"
#include "tests/support/rotated_sample.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::Rect;
using Kest::SurfaceTarget;

// One pixel layout: depth in bits, then mask, shift and width per channel in red, green, blue
// order. rgbOrder is false only for the BGR layout, whose red is the low byte.
struct LayoutSpec
{
    const char* name;
    int bits;
    std::uint32_t mask[3];
    int shift[3];
    int width[3];
    bool rgbOrder;
};

// The shifts and widths are those that SetFormat derives from the masks, as the format test
// checks. For example, 565's green mask 0x7E0 gives shift 5 and width 6.
const LayoutSpec kRGB565{"565", 16, {0xF800, 0x7E0, 0x1F}, {11, 5, 0}, {5, 6, 5}, true};
const LayoutSpec kRGB555{"555", 16, {0x7C00, 0x3E0, 0x1F}, {10, 5, 0}, {5, 5, 5}, true};
const LayoutSpec kXRGB8888{"8888", 32, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}, true};
// RGB444 and BGR8888 have no layout-specific paths. Several tests expect 444 to be refused: the
// anti-aliased line returns false and the rasterizer format is 0.
const LayoutSpec kRGB444{"444", 16, {0xF00, 0xF0, 0xF}, {8, 4, 0}, {4, 4, 4}, true};
const LayoutSpec kBGR8888{"bgr8888", 32, {0xFF, 0xFF00, 0xFF0000}, {0, 8, 16}, {8, 8, 8}, false};
const LayoutSpec* const kAllLayouts[] = {&kRGB565, &kRGB555, &kXRGB8888, &kRGB444, &kBGR8888};

// This value fills 64 bytes before and after each surface and every row's padding; Untouched fails
// as soon as any of those bytes differs.
constexpr std::uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

// A surface in memory with padded rows and guard bytes around it.
class TestSurface
{
public:
    // Copies are deleted because mTarget points into mMemory and mTables; a copy would still point
    // into the original's storage.
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
    // padding: bytes after each row.
    TestSurface(const LayoutSpec& layout, int width, int height, int padding = 12) : mLayout(layout)
    {
        mBytes = layout.bits / 8;
        // The pitch is the width times the bytes per pixel plus the padding; for example, 565 at
        // width 4 with the default 12 bytes of padding has a pitch of 20.
        mPitch = width * mBytes + padding;
        // One buffer holds the front guard, the height times full pitch rows, and the back guard,
        // all set to the guard value.
        mMemory.assign(static_cast<std::size_t>(kGuardBytes * 2 + mPitch * height), kGuard);
        for (int c = 0; c < 3; ++c)
            mTables[c] = Kest::SaturatingAddTable(layout.width[c]);
        // The target's pixels begin right after the front guard.
        mTarget = Kest::MakeSurfaceTarget(mMemory.data() + kGuardBytes, mPitch, width, height, layout.bits, layout.mask,
                                          layout.shift, layout.width, {&mTables[0], &mTables[1], &mTables[2]},
                                          layout.rgbOrder);
        // Only the pixels are zeroed; the padding at the end of each row keeps the guard value.
        Fill(0);
    }

    [[nodiscard]] const SurfaceTarget& Target() const { return mTarget; }
    [[nodiscard]] int Width() const { return mTarget.width; }
    [[nodiscard]] int Height() const { return mTarget.height; }

    [[nodiscard]] std::uint32_t Get(int x, int y) const
    {
        std::uint32_t v = 0;
        // Reads mBytes bytes into a zeroed word, so a 16-bit pixel comes back with its upper half
        // 0.
        std::memcpy(&v, mMemory.data() + kGuardBytes + y * mPitch + x * mBytes, static_cast<std::size_t>(mBytes));
        return v;
    }
    void Set(int x, int y, std::uint32_t v)
    {
        // Copies the first mBytes bytes of v's storage, the counterpart of Get.
        std::memcpy(mMemory.data() + kGuardBytes + y * mPitch + x * mBytes, &v, static_cast<std::size_t>(mBytes));
    }
    void Fill(std::uint32_t v)
    {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                Set(x, y, v);
    }
    void Randomize(std::mt19937& rng)
    {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                Set(x, y, mBytes == 2 ? rng() & 0xFFFF : rng());
    }
    [[nodiscard]] std::vector<std::uint32_t> Pixels() const
    {
        std::vector<std::uint32_t> out;
        // Pixels are listed row by row at index y * width + x, the indexing the tests use for
        // their before and want vectors.
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                out.push_back(Get(x, y));
        return out;
    }
    // The guards and the padding of every row are as they were made.
    [[nodiscard]] bool Untouched() const
    {
        // Both guard blocks are checked, walking in from each end of the buffer.
        for (int i = 0; i < kGuardBytes; ++i)
            if (mMemory[static_cast<std::size_t>(i)] != kGuard ||
                mMemory[mMemory.size() - 1 - static_cast<std::size_t>(i)] != kGuard)
                return false;
        // Then each row's padding is checked, from the end of its pixels up to the pitch.
        for (int y = 0; y < Height(); ++y)
            for (int b = Width() * mBytes; b < mPitch; ++b)
                if (mMemory[static_cast<std::size_t>(kGuardBytes + y * mPitch + b)] != kGuard)
                    return false;
        return true;
    }
    // The union of the three channel masks, used to keep a fill value inside the colour fields.
    [[nodiscard]] std::uint32_t ColorMask() const { return mLayout.mask[0] | mLayout.mask[1] | mLayout.mask[2]; }
    void CopyPixelsFrom(const TestSurface& other)
    {
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                Set(x, y, other.Get(x, y));
    }

private:
    // Held by reference, so the layout must outlive the surface; every caller passes one of the
    // global layouts.
    const LayoutSpec& mLayout;
    int mBytes = 0;
    int mPitch = 0;
    std::vector<std::uint8_t> mMemory;
    std::vector<int> mTables[3];
    SurfaceTarget mTarget;
};

Kest::NativeDisplay DisplayFor(const LayoutSpec& layout)
{
    Kest::NativeDisplay d;
    // The display's format is set from the layout's masks, so images build their native words for
    // that layout.
    d.SetFormat(layout.bits, layout.mask[0], layout.mask[1], layout.mask[2]);
    return d;
}

// ---- The one-pixel formulas.

std::uint32_t Spread(std::uint32_t p, std::uint32_t mask)
{
    // Copies a 16-bit pixel into both halves and keeps only the spread mask's bits. Green then
    // sits in the upper half and red and blue in the lower, with free bits above each field for a
    // multiply.
    p &= 0xFFFF;
    return (p | (p << 16)) & mask;
}

std::uint32_t Fold(std::uint32_t x)
{
    // ORs the halves back into one 16-bit pixel; this is used after a spread product has been
    // shifted down by 5 and masked.
    return (x | (x >> 16)) & 0xFFFF;
}

std::uint32_t SpreadMaskOf(const LayoutSpec& l)
{
    if (l.bits != 16)
        return 0;
    // 565 gives 0x7E0F81F: its green mask 0x7E0 moved up 16 bits, plus red and blue at 0xF81F; 555
    // gives 0x3E07C1F the same way. Any other layout gives 0, which the formulas read as having no
    // spread path. One field times a factor up to 31 grows by at most five bits: red 0xF800 × 31
    // stays under bit 21, where green starts.
    return l.mask[1] == 0x7E0 ? 0x7E0F81Fu : l.mask[1] == 0x3E0 ? 0x3E07C1Fu : 0;
}

int Channel(const Color& c, int i)
{
    // Channel 0 is red, 1 green and 2 blue, the order of LayoutSpec's arrays.
    return i == 0 ? c.mRed : i == 1 ? c.mGreen : c.mBlue;
}

std::uint32_t Narrow(const LayoutSpec& l, std::uint32_t v)
{
    // At 16 bits the upper half is dropped, where sums of fields can carry past the pixel.
    return l.bits == 16 ? v & 0xFFFF : v;
}

std::uint32_t RefFill(const LayoutSpec& l, std::uint32_t d, const Color& c)
{
    // The colour's alpha alone chooses the case: 0 leaves the pixel, 255 stores, anything else
    // blends.
    const auto a = static_cast<std::uint32_t>(c.mAlpha);
    if (a == 0)
        return d;
    std::uint32_t t = 0;
    if (a == 255)
    {
        for (int i = 0; i < 3; ++i)
        {
            const std::uint32_t m = l.mask[i];
            // Opaque: each field is the mask times the channel over 256, with one added to the
            // channel at 16 bits. At 16 bits, channel 255 gives 256 and so the full field. At 32
            // bits, (0xFF0000 × 255) >> 8 is 0xFE0100, masked to 0xFE0000: the 254 the opaque fill
            // test expects.
            const auto v = static_cast<std::uint32_t>(Channel(c, i) + (l.bits == 16 ? 1 : 0));
            t |= ((m * v) >> 8) & m;
        }
        return t;
    }
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::uint32_t m = l.mask[i];
        const auto cc = static_cast<std::uint32_t>(Channel(c, i));
        if (l.bits == 16)
        {
            // Partial at 16 bits: the channel is premultiplied by alpha with 128 for rounding,
            // raised by one and scaled into the field. The destination's field is weighed by 256 -
            // a, with the mask added for rounding.
            t += ((m * (((a * cc + 128) >> 8) + 1)) >> 8) & m;
            out += ((((d & m) * (256 - a)) + m) >> 8) & m;
        }
        else
        {
            // At 32 bits the premultiply rounds with 127 and the destination's term has no
            // rounding.
            t += ((m * (((a * cc + 127) >> 8) + 1)) >> 8) & m;
            out += (((d & m) * (256 - a)) >> 8) & m;
        }
    }
    // The colour and destination terms are added rather than ORed; Narrow trims any carry at 16
    // bits.
    return Narrow(l, out + t);
}

std::uint32_t RefAddFill(const LayoutSpec& l, std::uint32_t d, const Color& c)
{
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
    {
        // The channel is premultiplied by the colour's alpha over 255, then cut to the field's
        // width. For example, red 255 at alpha 255 in 565 is 255 >> 3 = 31.
        const std::uint32_t v = static_cast<std::uint32_t>(c.mAlpha * Channel(c, i) / 255) >> (8 - l.width[i]);
        const std::uint32_t max = (1u << l.width[i]) - 1;
        // Each field is added and clamped at its maximum, so a full red field plus 31 stays at 31.
        out |= std::min(((d & l.mask[i]) >> l.shift[i]) + v, max) << l.shift[i];
    }
    return out;
}

// A pixel of a blended-run blit (path B) or an opaque copy (path S).
std::uint32_t RefBlend(const LayoutSpec& l, std::uint32_t d, std::uint32_t n, const Color& c)
{
    // The native word's top byte is the pixel's alpha; 0 leaves the destination whatever the
    // colour.
    const std::uint32_t alpha = n >> 24;
    if (alpha == 0)
        return d;
    const std::uint32_t sm = SpreadMaskOf(l);
    // Only opaque white takes the untinted path; white at alpha 254 is tinted.
    const bool white = c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
    if (white)
    {
        // An opaque pixel replaces the destination; at 32 bits the whole native word is stored,
        // top byte included.
        if (alpha == 255)
            return Narrow(l, n);
        if (sm != 0)
            return (n + Fold(((Spread(d, sm) * ((256 - alpha) >> 3)) >> 5) & sm)) & 0xFFFF;
        if (l.bits == 32)
            return n + ((((d & 0xFF00FF) * (256 - alpha)) >> 8) & 0xFF00FF) +
                   ((((d & 0xFF00) * (256 - alpha)) >> 8) & 0xFF00);
        // Other 16-bit layouts scale each field of the destination separately.
        std::uint32_t out = n;
        for (int i = 0; i < 3; ++i)
            out += (((d & l.mask[i]) * (256 - alpha)) >> 8) & l.mask[i];
        return out & 0xFFFF;
    }
    const auto a = static_cast<std::uint32_t>(c.mAlpha);
    std::uint32_t t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = a * static_cast<std::uint32_t>(Channel(c, i)) / 255;
    const bool opaque = alpha == 255 && a == 255;
    const std::uint32_t keep = 256 - alpha * a / 255;
    // A grey tint, with all three t equal, on 565 or 555 uses the spread multiply with t >> 3. For
    // example, grey 128 at alpha 255 gives t = 128 and a factor of 16 of 32, halving every field.
    if (sm != 0 && t[0] == t[1] && t[1] == t[2])
    {
        if (opaque)
            return Fold(((Spread(n, sm) * (t[0] >> 3)) >> 5) & sm);
        return Fold(((Spread(n, sm) * (t[0] >> 3) + Spread(d, sm) * (keep >> 3)) >> 5) & sm);
    }
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::uint32_t m = l.mask[i];
        // Otherwise each field is N's field times t plus the destination's field times keep, over
        // 256; an opaque result drops the destination's term.
        out += opaque ? (((n & m) * t[i]) >> 8) & m : (((n & m) * t[i] + (d & m) * keep) >> 8) & m;
    }
    return Narrow(l, out);
}

// blackLeft: a black N leaves the pixel (the runs skip black); otherwise only N = 0 does (the nearest stretch).
std::uint32_t RefAdd(const LayoutSpec& l, std::uint32_t d, std::uint32_t n, const Color& c, bool blackLeft = true)
{
    // With blackLeft set, any N whose colour bits are zero leaves the destination whatever its
    // alpha; without it, only N = 0 does.
    if ((blackLeft ? n & 0xFFFFFF : n) == 0)
        return d;
    const bool white = c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::uint32_t m = l.mask[i];
        const int s = l.shift[i];
        const std::uint32_t max = (1u << l.width[i]) - 1;
        const std::uint32_t t = static_cast<std::uint32_t>(c.mAlpha * Channel(c, i) / 255);
        // Untinted, the two fields are added before shifting down. Tinted, N's field is scaled by
        // t over 256 and added to the destination's field. min then holds each field at its
        // width's maximum.
        const std::uint32_t index = white ? ((d & m) + (n & m)) >> s : ((d & m) >> s) + (t * ((n & m) >> s)) / 256;
        out |= std::min(index, max) << s;
    }
    return out;
}

// ---- Random sources: rows of runs of one alpha class and random lengths, so both long runs (the vector
// loops) and short ones (their tails) occur.

std::vector<std::uint32_t> RandomSprite(std::mt19937& rng, int width, int height, bool partial, bool transparent)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
    {
        int left = 0;
        int kind = 0;
        for (int x = 0; x < width; ++x)
        {
            if (left == 0)
            {
                // Each run is 1 to 23 pixels of one class: 0 transparent, 1 opaque, 2 partial. A
                // class that is not wanted falls back to opaque.
                left = 1 + static_cast<int>(rng() % 23);
                kind = static_cast<int>(rng() % 3);
                if ((kind == 0 && !transparent) || (kind == 2 && !partial))
                    kind = 1;
            }
            --left;
            std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254;
            // One partial pixel in eight takes one of the extremes, 1 or 254.
            if (kind == 2 && rng() % 8 == 0)
                alpha = rng() % 2 ? 1 : 254;
            std::uint32_t rgb = rng() & 0xFFFFFF;
            if (rng() % 16 == 0)
                rgb = 0; // black runs for the additive blits
            // An ARGB word: alpha in the top byte, colour below.
            pixels.push_back((alpha << 24) | rgb);
        }
    }
    return pixels;
}

struct Sprite
{
    Sprite(const LayoutSpec& layout, const std::vector<std::uint32_t>& pixels, int width, int height, bool palette)
        : display(DisplayFor(layout)), image(nullptr)
    {
        // The display is built before the image, by declaration order, so the image's native data
        // follows the layout's format.
        image.SetBits(pixels.data(), width, height, true);
        if (palette)
        {
            // Palettize can fail; the expectation reports the failure but the test goes on with
            // the full-colour image.
            EXPECT_TRUE(image.Palettize());
        }
    }

    Kest::SurfaceSource Source(bool additive)
    {
        Kest::SurfaceSource s;
        // The source bundles the native words with alpha, the run data (the additive kind built
        // against the display), any palette indices, the size and the transparency flag.
        s.native = image.GetNativeAlphaData(&display);
        s.runs = additive ? image.GetRLAdditiveData(&display) : image.GetRLAlphaData();
        s.indices = image.GetPaletteIndices();
        s.width = image.GetWidth();
        s.height = image.GetHeight();
        s.hasTrans = image.HasTrans();
        return s;
    }
    // The NativeAlpha word of a pixel.
    std::uint32_t Native(int x, int y)
    {
        const Kest::SurfaceSource s = Source(false);
        const auto i = static_cast<std::size_t>(y * s.width + x);
        // With a palette, the word is looked up through the pixel's index; otherwise it is read at
        // y * width + x.
        return s.indices ? s.native[s.indices[i]] : s.native[i];
    }

    Kest::NativeDisplay display;
    Kest::MemoryImage image;
};

std::string Trace(const LayoutSpec& l, int round)
{
    return std::string(l.name) + " round " + std::to_string(round);
}

// The copies of the vector kernels a test holds to the formulas: the SSE2 code every x86-64 processor runs, and
// AVX2's where the kernels' instruction set (this processor's, under PEBBLY_ISA's cap) reaches it.
struct KernelCopy
{
    const char* name;
    bool avx2;
    bool avx512 = false;
};

std::vector<KernelCopy> KernelCopies()
{
    // The sse2 copy is always listed. AVX2 is added only when built with SSE2 and allowed by the
    // kernels' instruction set.
    std::vector<KernelCopy> copies{{"sse2", false}};
#if defined(__SSE2__)
    if (Platform::KernelIsaAllows(Platform::Isa::Avx2))
        copies.push_back({"avx2", true});
#endif
    return copies;
}

// KernelCopies and, where the kernels' instruction set reaches them, the AVX-512 copies of the blended rotated blit at
// 32 bits (the shifted blend at a whole column and the turned blit; the other kernels have none, so only their tests
// take it).
std::vector<KernelCopy> RotatedCopies()
{
    // The avx512 entry also sets avx2, so its scope turns every AVX2 flag on as well.
    std::vector<KernelCopy> copies = KernelCopies();
#if defined(__SSE2__)
    if (Platform::KernelIsaAllows(Platform::Isa::Avx512))
        copies.push_back({"avx512", true, true});
#endif
    return copies;
}

// Chooses a copy for the kernels that have AVX2 ones, for the scope's lifetime.
class CopyScope
{
public:
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;
#if defined(__SSE2__)
    // The five current flags are saved in mOld, in the order the destructor writes them back.
    explicit CopyScope(const KernelCopy& copy)
        : mOld{Kest::gStoreRowsAvx2, Kest::gTintedRowsAvx2, Kest::gUnturnedRowsAvx2, Kest::gBlendRowsAvx2,
               Kest::gUnturnedRowsAvx512}
    {
        // All four AVX2 flags follow the copy together; the AVX-512 flag is set only for the
        // avx512 copy.
        Kest::gStoreRowsAvx2 = Kest::gTintedRowsAvx2 = Kest::gUnturnedRowsAvx2 = Kest::gBlendRowsAvx2 = copy.avx2;
        Kest::gUnturnedRowsAvx512 = copy.avx512;
    }
    // Restoring the flags means later tests see the selection that was in force before this scope.
    ~CopyScope()
    {
        Kest::gStoreRowsAvx2 = mOld[0];
        Kest::gTintedRowsAvx2 = mOld[1];
        Kest::gUnturnedRowsAvx2 = mOld[2];
        Kest::gBlendRowsAvx2 = mOld[3];
        Kest::gUnturnedRowsAvx512 = mOld[4];
    }

private:
    bool mOld[5];
#else
    // Without SSE2 there are no flags to switch, and only the sse2 entry is listed.
    explicit CopyScope(const KernelCopy&) {}
#endif
};

// ---- The examples.

// The display's format follows from its masks; the target builder leaves out the tables that are missing or
// empty, so the additive kernels draw nothing rather than read them.
TEST(SurfaceTarget, FormatFollowsTheMasksAndMissingTablesAreLeftOut)
{
    for (const LayoutSpec* layout : kAllLayouts)
    {
        SCOPED_TRACE(layout->name);
        Kest::NativeDisplay d;
        d.SetFormat(layout->bits, layout->mask[0], layout->mask[1], layout->mask[2]);
        // SetFormat must derive each channel's shift and width from its mask alone.
        const int shifts[3] = {d.RedShift, d.GreenShift, d.BlueShift};
        const int widths[3] = {d.RedBits, d.GreenBits, d.BlueBits};
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(shifts[c], layout->shift[c]);
            EXPECT_EQ(widths[c], layout->width[c]);
        }
    }
    Kest::NativeDisplay keep;
    keep.RedShift = 7;
    keep.RedBits = 3;
    // A zero red mask leaves RedShift and RedBits as they were set, here 7 and 3.
    keep.SetFormat(16, 0, 0x7E0, 0x1F);
    EXPECT_EQ(keep.RedShift, 7);
    EXPECT_EQ(keep.RedBits, 3);

    // 63 entries, one per sum of two 5-bit values from 0 to 62. 30 and 31 keep their values and 62
    // stops at 31.
    const std::vector<int> table = Kest::SaturatingAddTable(5);
    ASSERT_EQ(table.size(), 63u);
    EXPECT_EQ(table[30], 30);
    EXPECT_EQ(table[31], 31);
    EXPECT_EQ(table[62], 31);
    const std::vector<int> empty;
    std::uint16_t pixel = 0x1234;
    // Green's empty table and blue's null pointer both come out as a null table of size 0; red's
    // table keeps its data and its 63 entries.
    const SurfaceTarget t = Kest::MakeSurfaceTarget(&pixel, 2, 1, 1, 16, kRGB565.mask, kRGB565.shift, kRGB565.width,
                                                    {&table, &empty, nullptr}, true);
    EXPECT_EQ(t.addTable[0], table.data());
    EXPECT_EQ(t.addTableSize[0], 63);
    EXPECT_EQ(t.addTable[1], nullptr);
    EXPECT_EQ(t.addTable[2], nullptr);
    EXPECT_EQ(t.addTableSize[2], 0);
    // With any table left out, the additive fill returns false and the pixel keeps 0x1234.
    EXPECT_FALSE(Kest::SurfaceAdditiveFillRect(t, Rect(0, 0, 1, 1), Color(255, 255, 255, 255)));
    EXPECT_EQ(pixel, 0x1234);
}

TEST(SurfaceKernels, OpaqueWhiteFillFillsTheFieldsAt16BitsAnd254At32)
{
    TestSurface s565(kRGB565, 4, 3);
    // Rect(1, 1, 2, 1) covers only (1, 1) and (2, 1); the neighbours checked below stay 0.
    EXPECT_TRUE(Kest::SurfaceFillRect(s565.Target(), Rect(1, 1, 2, 1), Color(255, 255, 255, 255)));
    EXPECT_EQ(s565.Get(1, 1), 0xFFFFu);
    EXPECT_EQ(s565.Get(2, 1), 0xFFFFu);
    EXPECT_EQ(s565.Get(0, 1), 0u);
    EXPECT_EQ(s565.Get(1, 0), 0u);

    TestSurface s8888(kXRGB8888, 4, 3);
    // The pixels start with their top byte set, so the check below shows the fill overwrites it.
    s8888.Fill(0xFF000000);
    EXPECT_TRUE(Kest::SurfaceFillRect(s8888.Target(), Rect(0, 0, 4, 3), Color(255, 255, 255, 255)));
    EXPECT_EQ(s8888.Get(3, 2), 0x00FEFEFEu) << "no + 1 at 8 bits; the top byte is written as 0";
    EXPECT_TRUE(s565.Untouched());
    EXPECT_TRUE(s8888.Untouched());
}

TEST(SurfaceKernels, FillWithAlphaZeroDrawsNothing)
{
    TestSurface s(kRGB565, 3, 3);
    s.Fill(0x1234);
    // The fourth argument is alpha; at 0 the fill returns false and draws nothing.
    EXPECT_FALSE(Kest::SurfaceFillRect(s.Target(), Rect(0, 0, 3, 3), Color(255, 0, 0, 0)));
    EXPECT_EQ(s.Get(1, 1), 0x1234u);
}

TEST(SurfaceKernels, OpaqueWhiteLineIsOneStepShortOfTheTop)
{
    TestSurface s565(kRGB565, 8, 8);
    // Unlike the opaque fill above, which fills 565's fields completely, the opaque line stops one
    // short in each 16-bit field; at 32 bits it reaches the same 254 as the fill.
    EXPECT_TRUE(Kest::SurfaceDrawLine(s565.Target(), 1, 1, 6, 3, Color(255, 255, 255, 255)));
    EXPECT_EQ(s565.Get(1, 1), (30u << 11) | (62u << 5) | 30u) << "red 30, green 62, blue 30";
    TestSurface s8888(kXRGB8888, 8, 8);
    EXPECT_TRUE(Kest::SurfaceDrawLine(s8888.Target(), 1, 1, 6, 3, Color(255, 255, 255, 255)));
    EXPECT_EQ(s8888.Get(1, 1), 0xFEFEFEu);
}

TEST(SurfaceKernels, AdditiveFillSaturatesPerChannel)
{
    for (const LayoutSpec* l : kAllLayouts)
    {
        SCOPED_TRACE(l->name);
        TestSurface s(*l, 2, 1);
        // The red field at its maximum, blue holding 5 and green 0, so only a saturated red and
        // untouched green and blue can come back equal.
        const std::uint32_t fullRed = l->mask[0] | (l->mask[2] & (0x5u << l->shift[2]));
        s.Set(0, 0, fullRed);
        // Red 255 at alpha 255 adds a full channel; in 565 that is 31 onto 31, clamped to 31.
        EXPECT_TRUE(Kest::SurfaceAdditiveFillRect(s.Target(), Rect(0, 0, 1, 1), Color(255, 0, 0, 255)));
        EXPECT_EQ(s.Get(0, 0), fullRed) << "red stays at its maximum; green and blue unchanged";
    }
}

TEST(SurfaceKernels, PartialPixelOverRGB565ScalesTheDestinationByHalf)
{
    TestSurface s(kRGB565, 1, 1);
    // Destination fields: red 20, green 40, blue 10.
    const std::uint32_t d = (20u << 11) | (40u << 5) | 10u;
    s.Set(0, 0, d);
    // N has alpha 128 and small fields that the halved destination fields can take without
    // carrying.
    const std::uint32_t n = (128u << 24) | (3u << 11) | (5u << 5) | 7u;
    const std::uint8_t run = 1;
    // A one-pixel source built by hand around the native word n and a single run byte of 1.
    Kest::SurfaceSource source{&n, nullptr, &run, 1, 1, false};
    EXPECT_TRUE(Kest::SurfaceBlendBlit(s.Target(), 0, 0, source, Rect(0, 0, 1, 1), Color(255, 255, 255, 255), false));
    // (256 - 128) >> 3 = 16: each field halved, then N's colour added.
    EXPECT_EQ(s.Get(0, 0), ((10u + 3) << 11) | ((20u + 5) << 5) | (5u + 7));
}

TEST(SurfaceKernels, GreyTintScalesAnOpaquePixelBySixteenThirtySeconds)
{
    TestSurface s(kRGB565, 1, 1);
    // An all-ones destination shows that the opaque result drops it completely.
    s.Set(0, 0, 0xFFFF);
    const std::uint32_t n = 0xFF000000u | (30u << 11) | (60u << 5) | 20u;
    const std::uint8_t run = 1;
    Kest::SurfaceSource source{&n, nullptr, &run, 1, 1, false};
    EXPECT_TRUE(Kest::SurfaceBlendBlit(s.Target(), 0, 0, source, Rect(0, 0, 1, 1), Color(128, 128, 128, 255), false));
    // t = 255 × 128 / 255 = 128, so the factor is 128 >> 3 = 16 of 32. N's fields (30, 60, 20)
    // halve to (15, 30, 10), and the destination is dropped.
    EXPECT_EQ(s.Get(0, 0), (15u << 11) | (30u << 5) | 10u);
}

TEST(SurfaceKernels, CoverageZeroLeavesAndFullCoverageWeighs255)
{
    TestSurface s(kXRGB8888, 3, 1);
    s.Fill(0x00102030);
    // One span of three pixels from (0, 0), with coverage 0, 255 and 128 across it.
    const std::uint8_t map[3] = {0, 255, 128};
    const Kest::Span span{0, 0, 3};
    EXPECT_TRUE(Kest::SurfaceFillSpansWithCoverage(s.Target(), &span, 1, Color(200, 100, 50, 255), map, 0, 0, 3, 1));
    // Coverage 0 leaves the first pixel as it was.
    EXPECT_EQ(s.Get(0, 0), 0x00102030u);
    // Weight 255: (d x 1 + C x 255) >> 8 per channel, C = the colour scaled by its mask.
    auto mix = [](std::uint32_t d, std::uint32_t c, std::uint32_t a) { return (d * (256 - a) + c * a) >> 8; };
    EXPECT_EQ(s.Get(1, 0), (mix(0x10, 199, 255) << 16) | (mix(0x20, 99, 255) << 8) | mix(0x30, 49, 255));
    EXPECT_EQ(s.Get(2, 0), (mix(0x10, 199, 128) << 16) | (mix(0x20, 99, 128) << 8) | mix(0x30, 49, 128));
}

TEST(SurfaceKernels, AntiAliasedLineWithinOnePixelBlendsThatPixelTwice)
{
    TestSurface s(kXRGB8888, 4, 4);
    EXPECT_TRUE(Kest::SurfaceDrawLineAA(s.Target(), 1.25, 1.5, 1.75, 1.0, Color(255, 255, 255, 255)));
    // Start weight 255 - ((0.5 x 0.25 x 65536) >> 8) = 223, then the end pixel again with the same weight;
    // white scaled by its 8-bit masks is 254.
    const std::uint32_t once = (254u * 223) >> 8;
    const std::uint32_t twice = (254u * 223 + once * 33) >> 8;
    EXPECT_EQ(s.Get(1, 1), (twice << 16) | (twice << 8) | twice);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            if (x != 1 || y != 1)
            {
                EXPECT_EQ(s.Get(x, y), 0u) << x << "," << y;
            }
        }
}

TEST(SurfaceKernels, AntiAliasedLineBlendsNoNeighbourOffTheSurface)
{
    for (const LayoutSpec* l : {&kRGB565, &kRGB555, &kXRGB8888})
    {
        SCOPED_TRACE(l->name);
        TestSurface right(*l, 6, 12);
        // Lines that end inside the last column or row, where an anti-aliased neighbour would fall
        // one pixel past the surface.
        EXPECT_TRUE(Kest::SurfaceDrawLineAA(right.Target(), 5.0, 0.0, 5.9, 11.5, Color(255, 255, 255, 255)));
        EXPECT_TRUE(right.Untouched());
        TestSurface bottom(*l, 12, 6);
        EXPECT_TRUE(Kest::SurfaceDrawLineAA(bottom.Target(), 0.0, 5.0, 11.0, 5.9, Color(255, 255, 255, 255)));
        EXPECT_TRUE(bottom.Untouched());
    }
    TestSurface other(kRGB444, 4, 4);
    // Among the 16-bit layouts, only 565 and 555 are drawn.
    EXPECT_FALSE(Kest::SurfaceDrawLineAA(other.Target(), 0, 0, 3, 2, Color(255, 255, 255, 255)))
        << "other 16-bit layouts are not drawn";
}

TEST(SurfaceKernels, OpaqueCopyLeavesTransparentPixelsAndCarriesTheAlphaByte)
{
    for (const LayoutSpec* l : {&kRGB565, &kXRGB8888})
    {
        SCOPED_TRACE(l->name);
        TestSurface s(*l, 4, 1);
        // Any change to these fill values shows where the copy wrote.
        s.Fill(l->bits == 16 ? 0x1111 : 0x00222222);
        // Opaque colour, transparent black, transparent white and opaque white.
        Sprite sprite(*l, {0xFF102030, 0x00000000, 0x00FFFFFF, 0xFFFFFFFF}, 4, 1, false);
        EXPECT_TRUE(Kest::SurfaceCopyBlit(s.Target(), 0, 0, sprite.Source(false), Rect(0, 0, 4, 1)));
        // An opaque pixel becomes its native word, trimmed to 16 bits where needed.
        EXPECT_EQ(s.Get(0, 0), Narrow(*l, sprite.Native(0, 0)));
        // Transparent pixels leave the destination, whether their colour is black or white.
        EXPECT_EQ(s.Get(1, 0), l->bits == 16 ? 0x1111u : 0x00222222u);
        EXPECT_EQ(s.Get(2, 0), l->bits == 16 ? 0x1111u : 0x00222222u);
        if (l->bits == 32)
        {
            EXPECT_EQ(s.Get(3, 0), 0xFFFFFFFFu) << "the alpha byte goes into the top byte";
        }
    }
}

TEST(SurfaceKernels, MirrorOfOneColumnDrawsLikeThePlainBlit)
{
    for (const LayoutSpec* l : kAllLayouts)
    {
        SCOPED_TRACE(l->name);
        std::mt19937 rng(7);
        // A 5 by 4 sprite with transparent, opaque and partial runs; a one-column source rectangle
        // reads the same pixels mirrored or not.
        Sprite sprite(*l, RandomSprite(rng, 5, 4, true, true), 5, 4, false);
        TestSurface plain(*l, 6, 6), mirrored(*l, 6, 6);
        plain.Randomize(rng);
        // Both surfaces start from the same random pixels.
        mirrored.CopyPixelsFrom(plain);
        const Color tint(90, 200, 30, 180);
        for (const Color& c : {Color(255, 255, 255, 255), tint})
        {
            // For each colour, a blend and then an add are drawn onto both surfaces, so any
            // difference builds up and shows in the final comparison.
            EXPECT_TRUE(Kest::SurfaceBlendBlit(plain.Target(), 2, 1, sprite.Source(false), Rect(3, 0, 1, 4), c, false));
            EXPECT_TRUE(
                Kest::SurfaceBlendBlit(mirrored.Target(), 2, 1, sprite.Source(false), Rect(3, 0, 1, 4), c, true));
            EXPECT_TRUE(
                Kest::SurfaceAdditiveBlit(plain.Target(), 1, 1, sprite.Source(true), Rect(2, 0, 1, 4), c, false));
            EXPECT_TRUE(
                Kest::SurfaceAdditiveBlit(mirrored.Target(), 1, 1, sprite.Source(true), Rect(2, 0, 1, 4), c, true));
        }
        EXPECT_EQ(plain.Pixels(), mirrored.Pixels());
    }
}

// A rotated sample whose four texels are all transparent has no weight: the pixel under it keeps every
// bit, the top byte of a 32-bit pixel included, in both modes, tinted or not.
TEST(SurfaceKernels, RotatedBlitLeavesPixelsUnderTransparentSource)
{
    // Three transparent columns, then three opaque ones.
    std::vector<std::uint32_t> bits;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            bits.push_back(x < 3 ? 0x00FFFFFFu : 0xFF8040C0u);
    Kest::PixelSource pixels;
    pixels.bits = bits.data();
    // Six columns, four rows, with the pitch equal to the width.
    pixels.width = pixels.pitch = 6;
    pixels.height = 4;
    for (const LayoutSpec* l : kAllLayouts)
        for (int mode : {0, 1})
            for (const Color& c : {Color(255, 255, 255, 255), Color(90, 200, 30, 180)})
            {
                SCOPED_TRACE(std::string(l->name) + " mode " + std::to_string(mode) + " tint " +
                             std::to_string(c.mRed));
                TestSurface s(*l, 8, 6);
                const std::uint32_t before = l->bits == 16 ? 0x1234u : 0xAB112233u;
                s.Fill(before);
                // Drawn at (0, 0) unturned with the whole source, the whole surface as clip and
                // the pivot at the origin.
                EXPECT_TRUE(Kest::SurfaceRotatedBlit(s.Target(), pixels, 0.0f, 0.0f, Rect(0, 0, 6, 4), Rect(0, 0, 8, 6),
                                                     c, mode, 0.0, 0.0f, 0.0f));
                for (int y = 1; y <= 2; ++y)
                {
                    // Column 1's texels lie in the transparent columns and column 4's in the
                    // opaque ones, for rows whose texels stay inside the source.
                    EXPECT_EQ(s.Get(1, y), before) << "row " << y << ": all four texels transparent";
                    EXPECT_NE(s.Get(4, y), before) << "row " << y << ": all four texels opaque";
                }
            }
}

TEST(SurfaceKernels, RasterFormatsOfTheLayouts)
{
    EXPECT_EQ(Kest::SurfaceRasterFormat(TestSurface(kRGB565, 1, 1).Target()), Kest::kRasterFormatRGB565);
    EXPECT_EQ(Kest::SurfaceRasterFormat(TestSurface(kRGB555, 1, 1).Target()), Kest::kRasterFormatRGB555);
    EXPECT_EQ(Kest::SurfaceRasterFormat(TestSurface(kXRGB8888, 1, 1).Target()), Kest::kRasterFormatX888);
    // 32-bit BGR shares the X888 raster format with XRGB8888.
    EXPECT_EQ(Kest::SurfaceRasterFormat(TestSurface(kBGR8888, 1, 1).Target()), Kest::kRasterFormatX888);
    EXPECT_EQ(Kest::SurfaceRasterFormat(TestSurface(kRGB444, 1, 1).Target()), 0) << "not drawn by the rasterizer";
}

// ---- Random inputs against the formulas.

TEST(SurfaceKernels, FillsMatchTheFormulasOnRandomInputs)
{
    std::mt19937 rng(11);
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        SCOPED_TRACE(copy.name);
        for (const LayoutSpec* l : kAllLayouts)
            for (int round = 0; round < 40; ++round)
            {
                SCOPED_TRACE(Trace(*l, round));
                TestSurface s(*l, 45, 5);
                s.Randomize(rng);
                const std::vector<std::uint32_t> before = s.Pixels();
                // By round, the alpha cycles through 255, 254, 1, 128 and a random one, so each
                // extreme meets each layout and copy.
                const int alphas[] = {255, 254, 1, 128, static_cast<int>(rng() % 256)};
                const Color c(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                              static_cast<int>(rng() % 256), alphas[round % 5]);
                // Columns 0 to 8 and widths 1 to 40 may run past the 45-pixel width. The reference
                // walks every surface pixel, so any clipping error shows.
                const Rect r(static_cast<int>(rng() % 9), 1, 1 + static_cast<int>(rng() % 40), 3);
                const bool additive = round % 2 == 1;
                // The plain fill's return goes unchecked because a random alpha of 0 makes it
                // return false.
                if (additive)
                    EXPECT_TRUE(Kest::SurfaceAdditiveFillRect(s.Target(), r, c));
                else
                    Kest::SurfaceFillRect(s.Target(), r, c);
                for (int y = 0; y < s.Height(); ++y)
                    for (int x = 0; x < s.Width(); ++x)
                    {
                        const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                        const bool inside = x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
                        // Pixels outside the rectangle must equal their value before the fill.
                        const std::uint32_t want = !inside ? d : additive ? RefAddFill(*l, d, c) : RefFill(*l, d, c);
                        ASSERT_EQ(s.Get(x, y), want) << x << "," << y << " colour " << c.mRed << " " << c.mGreen << " "
                                                     << c.mBlue << " " << c.mAlpha;
                    }
                EXPECT_TRUE(s.Untouched());
            }
    }
}

TEST(SurfaceKernels, BlitsMatchTheFormulasOnRandomInputs)
{
    std::mt19937 rng(5);
    // Opaque white takes the untinted path and grey at 255 the spread path; then come a
    // translucent grey, an opaque colour, a translucent colour, and white at 254, which is tinted.
    const Color colours[] = {Color(255, 255, 255, 255), Color(128, 128, 128, 255), Color(200, 200, 200, 100),
                             Color(255, 100, 30, 255),  Color(20, 240, 90, 77),    Color(255, 255, 255, 254)};
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        SCOPED_TRACE(copy.name);
        for (const LayoutSpec* l : kAllLayouts)
            for (int round = 0; round < 48; ++round)
            {
                SCOPED_TRACE(Trace(*l, round));
                const int w = 20 + static_cast<int>(rng() % 50);
                const int h = 3 + static_cast<int>(rng() % 4);
                const int kind = round % 4; // 0 blended, 1 additive, 2 opaque copy, 3 opaque copy without holes
                // round % 8 == 5 always falls on kind 1, so here the palette sprite is drawn only
                // by the additive blit.
                const bool palette = round % 8 == 5;
                // Partial pixels only for the blended and additive kinds; kind 3 also has no
                // transparent pixels.
                Sprite sprite(*l, RandomSprite(rng, w, h, kind < 2, kind != 3), w, h, false);
                if (palette)
                {
                    // A palette image of a few colours of the same sprite.
                    std::vector<std::uint32_t> few = RandomSprite(rng, w, h, kind < 2, kind != 3);
                    for (std::uint32_t& p : few)
                    {
                        const std::uint32_t a = p >> 24;
                        // Alphas become 0, 85, 170 or 255, and colours one of four greys from the
                        // low two bits (0x404040 times 0 to 3), leaving few distinct words.
                        const std::uint32_t q = a == 0 || a == 255 ? a : a < 128 ? 85 : 170;
                        p = (q << 24) | ((p & 0x3u) * 0x404040u);
                    }
                    sprite.image.SetBits(few.data(), w, h, true);
                    ASSERT_TRUE(sprite.image.Palettize());
                }
                TestSurface s(*l, w + 6, h + 4);
                s.Randomize(rng);
                const std::vector<std::uint32_t> before = s.Pixels();
                // The copies take no colour, so they are checked against opaque white.
                const Color& c = kind >= 2 ? colours[0] : colours[static_cast<std::size_t>(round / 4) % 6];
                // A source rectangle three columns and one row smaller than the sprite, placed at
                // column 0 to 2 and row 0 to 1, so it stays inside.
                const Rect src(static_cast<int>(rng() % 3), static_cast<int>(rng() % 2), w - 3, h - 1);
                // dx from -2 to 4 and dy from -1 to 3 put the sprite partly off the left or top
                // edge in some rounds, on a surface 6 wider and 4 taller.
                const int dx = static_cast<int>(rng() % 7) - 2;
                const int dy = static_cast<int>(rng() % 5) - 1;
                const bool mirror = kind < 2 && round % 3 == 0;
                bool drew = false;
                if (kind == 0)
                    drew = Kest::SurfaceBlendBlit(s.Target(), dx, dy, sprite.Source(false), src, c, mirror);
                else if (kind == 1)
                    drew = Kest::SurfaceAdditiveBlit(s.Target(), dx, dy, sprite.Source(true), src, c, mirror);
                else
                    drew = Kest::SurfaceCopyBlit(s.Target(), dx, dy, sprite.Source(false), src);
                EXPECT_TRUE(drew);
                for (int y = 0; y < s.Height(); ++y)
                    for (int x = 0; x < s.Width(); ++x)
                    {
                        const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                        // Source column for surface column x: x - dx unmirrored; mirrored, the
                        // last column lands at dx, so i = dx + width - 1 - x.
                        const int i = mirror ? dx + src.mWidth - 1 - x : x - dx;
                        const int j = y - dy;
                        std::uint32_t want = d;
                        if (i >= 0 && i < src.mWidth && j >= 0 && j < src.mHeight)
                        {
                            const std::uint32_t n = sprite.Native(src.mX + i, src.mY + j);
                            // Copies are checked with RefBlend and opaque white: with alphas only
                            // 0 and 255, that gives either the destination or N.
                            want = kind == 1 ? RefAdd(*l, d, n, c) : RefBlend(*l, d, n, c);
                        }
                        ASSERT_EQ(s.Get(x, y), want) << x << "," << y << " kind " << kind << " mirror " << mirror;
                    }
                EXPECT_TRUE(s.Untouched());
            }
    }
}

// A palette picture (a font's glyph strip) reads its words through the indices only where it draws; the
// result is the blend of the same picture held in full colour, tinted or not, mirrored or not, and cut
// anywhere.
TEST(SurfaceKernels, PaletteSpritesBlendAsTheirFullColourCopies)
{
    std::mt19937 rng(11);
    const Color colours[] = {Color(255, 255, 255, 255), Color(128, 128, 128, 255), Color(20, 240, 90, 77),
                             Color(255, 100, 30, 255)};
    for (const LayoutSpec* l : kAllLayouts)
        for (int round = 0; round < 32; ++round)
        {
            SCOPED_TRACE(Trace(*l, round));
            const int w = 20 + static_cast<int>(rng() % 50);
            const int h = 3 + static_cast<int>(rng() % 4);
            std::vector<std::uint32_t> few = RandomSprite(rng, w, h, true, true);
            for (std::uint32_t& p : few)
            {
                const std::uint32_t a = p >> 24;
                const std::uint32_t q = a == 0 || a == 255 ? a : a < 128 ? 85 : 170;
                p = (q << 24) | ((p & 0x3u) * 0x404040u);
            }
            Sprite full(*l, few, w, h, false);
            // The same pixels, once held as full-colour words and once palettized, drawn by the
            // same blit onto identical surfaces.
            Sprite palette(*l, few, w, h, true);
            ASSERT_NE(palette.Source(false).indices, nullptr);
            TestSurface fromFull(*l, w + 6, h + 4);
            TestSurface fromPalette(*l, w + 6, h + 4);
            fromFull.Randomize(rng);
            fromPalette.CopyPixelsFrom(fromFull);
            const Color& c = colours[static_cast<std::size_t>(round) % 4];
            const Rect src(static_cast<int>(rng() % 3), static_cast<int>(rng() % 2), w - 3, h - 1);
            const int dx = static_cast<int>(rng() % 7) - 2;
            const int dy = static_cast<int>(rng() % 5) - 1;
            const bool mirror = round % 3 == 0;
            EXPECT_TRUE(Kest::SurfaceBlendBlit(fromFull.Target(), dx, dy, full.Source(false), src, c, mirror));
            EXPECT_TRUE(Kest::SurfaceBlendBlit(fromPalette.Target(), dx, dy, palette.Source(false), src, c, mirror));
            EXPECT_EQ(fromPalette.Pixels(), fromFull.Pixels());
            EXPECT_TRUE(fromPalette.Untouched());
        }
}

// A pixel of the nearest stretch: normal mode takes the over row of other layouts at every depth (an opaque
// N stores N) and, tinted, the tinted row for other pixels even for opaque pixels; additive as the blit.
std::uint32_t RefStretch(const LayoutSpec& l, std::uint32_t d, std::uint32_t n, const Color& c, int mode)
{
    if (mode == 1)
        return RefAdd(l, d, n, c, false);
    const std::uint32_t alpha = n >> 24;
    if (alpha == 0)
        return d;
    const bool white = c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
    const auto a = static_cast<std::uint32_t>(c.mAlpha);
    const std::uint32_t keep = white ? 256 - alpha : 256 - alpha * a / 255;
    std::uint32_t out = white ? n : 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::uint32_t m = l.mask[i];
        const std::uint32_t t = a * static_cast<std::uint32_t>(Channel(c, i)) / 255;
        out += white ? (((d & m) * keep) >> 8) & m : (((n & m) * t + (d & m) * keep) >> 8) & m;
    }
    return Narrow(l, out);
}

TEST(SurfaceKernels, NearestStretchMatchesTheFormulas)
{
    std::mt19937 rng(11);
    const Color colours[] = {Color(255, 255, 255, 255), Color(255, 100, 30, 255), Color(20, 240, 90, 77),
                             Color(128, 128, 128, 255)};
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        SCOPED_TRACE(copy.name);
        for (const LayoutSpec* l : kAllLayouts)
            for (int round = 0; round < 32; ++round)
            {
                SCOPED_TRACE(Trace(*l, round));
                const int w = 8 + static_cast<int>(rng() % 30);
                const int h = 3 + static_cast<int>(rng() % 5);
                // Every fourth round is additive; the rest use normal mode.
                const int mode = round % 4 == 3 ? 1 : 0;
                // Partial pixels only in even rounds; a palette at round % 8 == 6, always a
                // normal-mode round.
                Sprite sprite(*l, RandomSprite(rng, w, h, round % 2 == 0, true), w, h, round % 8 == 6);
                // A source rectangle with a fractional origin, 0.25 into a column and 0.5 into a
                // row, and a fractional width.
                const Kest::DoubleRect src(rng() % 3 + 0.25, rng() % 2 + 0.5, w - 3.5, h - 2.0);
                const Rect dst(static_cast<int>(rng() % 3), static_cast<int>(rng() % 3),
                               5 + static_cast<int>(rng() % 40), 2 + static_cast<int>(rng() % 9));
                // The surface is two columns wider and one row taller than the destination
                // reaches, so writes past it show.
                TestSurface s(*l, dst.mX + dst.mWidth + 2, dst.mY + dst.mHeight + 1);
                s.Randomize(rng);
                const std::vector<std::uint32_t> before = s.Pixels();
                const Color& c = colours[static_cast<std::size_t>(round / 4) % 4];
                const bool mirror = round % 5 == 1;
                EXPECT_TRUE(Kest::SurfaceStretchBlit(s.Target(), sprite.Source(mode == 1), dst, src, c, mode, mirror));
                // Steps are in 16.16 fixed point, truncated. For example, a source 6.5 wide on a
                // 13-wide destination steps 32768: half a texel per pixel.
                const auto xStep = static_cast<std::int64_t>(src.mWidth * 65536.0 / dst.mWidth);
                const auto yStep = static_cast<std::int64_t>(src.mHeight * 65536.0 / dst.mHeight);
                for (int y = 0; y < s.Height(); ++y)
                    for (int x = 0; x < s.Width(); ++x)
                    {
                        const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                        std::uint32_t want = d;
                        if (x >= dst.mX && x < dst.mX + dst.mWidth && y >= dst.mY && y < dst.mY + dst.mHeight)
                        {
                            const int k = mirror ? dst.mX + dst.mWidth - 1 - x : x - dst.mX;
                            // The source origin in 16.16 plus k steps, shifted down. With origin
                            // 0.25 and that step, k = 3 gives (16384 + 98304) >> 16 = 1.
                            const auto sx =
                                static_cast<int>((static_cast<std::int64_t>(src.mX * 65536.0) + k * xStep) >> 16);
                            const auto sy = static_cast<int>(
                                (static_cast<std::int64_t>(src.mY * 65536.0) + (y - dst.mY) * yStep) >> 16);
                            want = RefStretch(*l, d, sprite.Native(sx, sy), c, mode);
                        }
                        ASSERT_EQ(s.Get(x, y), want) << x << "," << y << " mode " << mode << " mirror " << mirror;
                    }
                EXPECT_TRUE(s.Untouched());
            }
    }
}

TEST(SurfaceKernels, DirectBlitMatchesTheFormulas)
{
    std::mt19937 rng(3);
    for (const LayoutSpec* l : kAllLayouts)
    {
        SCOPED_TRACE(l->name);
        const int w = 19, h = 4;
        const std::vector<std::uint32_t> pixels = RandomSprite(rng, w, h, true, true);
        Kest::PixelSource source;
        source.bits = pixels.data();
        source.width = w;
        source.height = h;
        source.pitch = w;
        TestSurface s(*l, w, h);
        s.Randomize(rng);
        const std::vector<std::uint32_t> before = s.Pixels();
        // The direct blit reads straight ARGB words, not native ones, and takes no colour.
        EXPECT_TRUE(Kest::SurfaceDirectBlit(s.Target(), 0, 0, source, Rect(0, 0, w, h)));
        const std::uint32_t sm = SpreadMaskOf(*l);
        for (int i = 0; i < w * h; ++i)
        {
            const std::uint32_t p = pixels[static_cast<std::size_t>(i)];
            const std::uint32_t d = before[static_cast<std::size_t>(i)];
            const std::uint32_t a = p >> 24;
            std::uint32_t want = 0;
            if (sm != 0)
            {
                // The 8-bit channels cut to 565 or 555 fields.
                const std::uint32_t packed = l->mask[1] == 0x7E0
                                                 ? ((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F)
                                                 : ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
                // The destination plus the difference to the packed pixel, scaled by (a >> 3) /
                // 32, computed in spread form.
                want = Fold((Spread(d, sm) + (((Spread(packed, sm) - Spread(d, sm)) * (a >> 3)) >> 5)) & sm);
            }
            else if (l->bits == 32 && l->rgbOrder)
            {
                // 32-bit RGB order: the destination plus (p - d) times a over 256, for the
                // red-blue pair and then for green.
                want = (((((p & 0xFF00FF) - (d & 0xFF00FF)) * a >> 8) + (d & 0xFF00FF)) & 0xFF00FF) |
                       (((((p & 0xFF00) - (d & 0xFF00)) * a >> 8) + (d & 0xFF00)) & 0xFF00);
            }
            else
            {
                std::uint64_t sum = 0;
                for (int k = 0; k < 3; ++k)
                {
                    const std::uint64_t m = l->mask[k];
                    // Other layouts take channel k from p at bits 16 - 8k, so red comes from bits
                    // 16 to 23. A 64-bit sum is used because mask × channel × alpha reaches
                    // 0xFF0000 × 255 × 255, past 32 bits.
                    const std::uint64_t channel = (p >> (16 - 8 * k)) & 0xFF;
                    sum += (((d & m) * (256 - a) + (m * channel * a) / 256 + (m >> 1)) >> 8) & m;
                }
                want = static_cast<std::uint32_t>(sum);
            }
            ASSERT_EQ(s.Get(i % w, i / w), want) << i;
        }
    }
}

// A picture mostly of alpha 0 with small islands: single pixels, pairs and a block, opaque or partial, some
// black, so that runs of nothing lie beside pixels that only one texel of their sample reaches.
std::vector<std::uint32_t> IslandSprite(std::mt19937& rng, int width, int height)
{
    // Every pixel starts as one random colour at alpha 0.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      0x00FFFFFFu & rng());
    for (std::uint32_t& p : pixels)
    {
        const std::uint32_t roll = rng() % 100;
        // Rolls under 3 give opaque pixels, 3 to 7 partial ones, and 8 and 9 black at alpha 255 or
        // 1.
        if (roll < 8)
            p = (roll < 3 ? 0xFF000000u : static_cast<std::uint32_t>(1 + rng() % 254) << 24) | (rng() & 0xFFFFFF);
        else if (roll < 10)
            p = (rng() % 2 ? 0xFF000000u : 0x01000000u); // black, or the faintest alpha
    }
    // A 4 by 6 opaque block from (width / 2, height / 3), cut to the picture.
    for (int y = height / 3; y < height / 3 + 4 && y < height; ++y)
        for (int x = width / 2; x < width / 2 + 6 && x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] = 0xFF000000u | (rng() & 0xFFFFFF);
    return pixels;
}

// What the blended rotated blit at 32 bits draws on a width x height surface whose pixels are `want`: each
// sample's weighted channel sums (tinted or not), written into the fields, plus each field of the destination
// scaled by what the sample leaves; a pixel whose sample weighs nothing is left whole, top byte included.
// False when the walk does not start. clip: the blit's clip, if not the whole surface.
bool RotatedBlendReference(const LayoutSpec& l, const Kest::PixelSource& source, const Rect& src, float x, float y,
                           double angle, float cx, float cy, const Color& c, std::vector<std::uint32_t>& want,
                           int width, int height, const Rect* clip = nullptr)
{
    Kest::RotatedWalk walk;
    // The walk runs over the clip if one is given, otherwise the whole surface.
    if (!Kest::StartRotatedWalk(x, y, src, clip ? *clip : Rect(0, 0, width, height), angle, cx, cy, walk))
        return false;
    const bool tinted = !(c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255);
    // The callback gets each destination pixel's row and column and its source coordinates u and
    // v.
    Kest::WalkRotatedRows(walk,
                          [&](std::int64_t row, std::int64_t column, std::int64_t u, std::int64_t v)
                          {
                              const TestSupport::RotatedSample sample =
                                  TestSupport::SampleRotated(source, src.mX, src.mY, u, v, tinted, c.mAlpha);
                              const std::uint64_t weight = sample.weight;
                              if (weight == 0)
                                  return;
                              std::uint32_t& d = want[static_cast<std::size_t>(row * width + column)];
                              std::uint64_t out = 0;
                              for (int k = 0; k < 3; ++k)
                              {
                                  // The sums over 256 give the channel; a tint scales it by
                                  // (channel + 1) / 256, so tint channel 255 leaves it unchanged.
                                  std::uint64_t channel = sample.sum[k] / 256;
                                  if (tinted)
                                      channel = channel * static_cast<std::uint64_t>(Channel(c, k) + 1) / 256;
                                  const std::uint64_t m = l.mask[k];
                                  // Each field is the shifted channel plus the destination's field
                                  // times (256 - weight) / 256. Only masked fields are summed, so
                                  // a drawn pixel's top byte ends 0.
                                  out += ((channel << l.shift[k]) & m) + (((d & m) * (256 - weight)) / 256 & m);
                              }
                              d = static_cast<std::uint32_t>(out);
                          });
    return true;
}

TEST(SurfaceKernels, RotatedBlendMatchesTheFormulaAt32Bits)
{
    std::mt19937 rng(17);
    struct Picture
    {
        const char* name;
        std::vector<std::uint32_t> pixels;
        int width, height, pitch;
        Rect src;
    };
    // Random runs, drawn whole; and islands in a wider row pitch, drawn from an inner rectangle.
    const int iw = 37, ih = 13, ipitch = 41;
    // Rows of 41 words, whose last four past the 37 pixels hold a filler word.
    std::vector<std::uint32_t> islands(static_cast<std::size_t>(ipitch) * ih, 0x12345678u);
    {
        const std::vector<std::uint32_t> packed = IslandSprite(rng, iw, ih);
        for (int y = 0; y < ih; ++y)
            std::copy_n(packed.begin() + y * iw, iw, islands.begin() + y * ipitch);
    }
    const Picture pictures[] = {{"runs", RandomSprite(rng, 21, 15, true, true), 21, 15, 21, Rect(0, 0, 21, 15)},
                                {"islands", islands, iw, ih, ipitch, Rect(2, 1, 34, 11)}};
    struct Turn
    {
        float x, y;
        double angle;
        float cx, cy;
    };
    // Unturned at a fraction (every sample with the same weights), at whole pixels (the right and lower texels
    // weigh nothing), partly off the surface, and a quarter turn (the same weights down each column).
    const Turn turns[] = {{6.5f, 4.25f, 0.5, 10.5f, 7.5f},
                          {30.0f, 2.0f, 2.2, 0.0f, 0.0f},
                          {3.7f, 9.1f, 0.0, 0.0f, 0.0f},
                          {5.0f, 3.0f, 0.0, 0.0f, 0.0f},
                          {-4.6f, -2.3f, 0.0, 0.0f, 0.0f},
                          {11.3f, 25.6f, 0.0, 0.0f, 0.0f},
                          {20.0f, 8.6f, 1.5707963267948966, 10.25f, 7.0f}};
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        SCOPED_TRACE(copy.name);
        for (const Picture& picture : pictures)
        {
            Kest::PixelSource source;
            source.bits = picture.pixels.data();
            source.width = picture.width;
            source.height = picture.height;
            source.pitch = picture.pitch;
            // Only 32-bit layouts; BGR covers the order with red low.
            for (const LayoutSpec* l : {&kXRGB8888, &kBGR8888})
                for (const Color& c : {Color(255, 255, 255, 255), Color(90, 200, 30, 180), Color(128, 128, 128, 255),
                                       Color(255, 255, 255, 77)})
                    for (const Turn& turn : turns)
                    {
                        SCOPED_TRACE(std::string(picture.name) + " " + l->name + " tint " + std::to_string(c.mRed) +
                                     "," + std::to_string(c.mAlpha) + " at " + std::to_string(turn.x) + "," +
                                     std::to_string(turn.y) + " angle " + std::to_string(turn.angle));
                        TestSurface s(*l, 40, 32);
                        s.Randomize(rng);
                        std::vector<std::uint32_t> want = s.Pixels();
                        const Rect& src = picture.src;
                        // The reference must start its walk, or the comparison below would test
                        // nothing.
                        ASSERT_TRUE(RotatedBlendReference(*l, source, src, turn.x, turn.y, turn.angle, turn.cx, turn.cy,
                                                          c, want, 40, 32));
                        EXPECT_TRUE(Kest::SurfaceRotatedBlit(s.Target(), source, turn.x, turn.y, src,
                                                             Rect(0, 0, 40, 32), c, 0, turn.angle, turn.cx, turn.cy));
                        const std::vector<std::uint32_t> got = s.Pixels();
                        for (std::size_t i = 0; i < got.size(); ++i)
                            ASSERT_EQ(got[i], want[i]) << "pixel " << i % 40 << "," << i / 40;
                        EXPECT_TRUE(s.Untouched());
                    }
        }
    }
}

// ---- Each copy of the kernels that have AVX2 ones, at every row length up to 40 (and a few long ones), from
// starts at every position within a register and over every alpha: the formulas' pixels, nothing outside.

TEST(SurfaceKernels, EachCopyFillsOpaqueRowsOfEveryLengthFromEveryStart)
{
    std::mt19937 rng(23);
    std::vector<int> lengths;
    // Every length from 0 to 40, then lengths around 64 and 128 and one of 203.
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : {63, 64, 65, 127, 128, 129, 203})
        lengths.push_back(n);
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : kAllLayouts)
            for (int start = 0; start <= 16; ++start)
                for (int n : lengths)
                {
                    SCOPED_TRACE(std::string(copy.name) + " " + l->name + " start " + std::to_string(start) +
                                 " length " + std::to_string(n));
                    // Room for the start, the length and three more columns; only row 1 of three
                    // is filled.
                    TestSurface s(*l, start + n + 3, 3);
                    s.Randomize(rng);
                    const std::vector<std::uint32_t> before = s.Pixels();
                    const Color c(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                  static_cast<int>(rng() % 256), 255);
                    // The fill reports drawing only when the length is above 0.
                    EXPECT_EQ(Kest::SurfaceFillRect(s.Target(), Rect(start, 1, n, 1), c), n > 0);
                    for (int x = 0; x < s.Width(); ++x)
                        for (int y = 0; y < s.Height(); ++y)
                        {
                            const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                            const bool inside = y == 1 && x >= start && x < start + n;
                            ASSERT_EQ(s.Get(x, y), inside ? RefFill(*l, d, c) : d) << x << "," << y;
                        }
                    ASSERT_TRUE(s.Untouched());
                }
        // Rows without padding lie end to end, so a fill of whole rows is one store.
        for (const LayoutSpec* l : kAllLayouts)
            for (int w = 1; w <= 20; ++w)
                for (const Rect& r : {Rect(0, 1, w, 3), Rect(-2, -1, w + 5, 9), Rect(0, 0, w, 1), Rect(0, 1, w - 1, 3)})
                {
                    SCOPED_TRACE(std::string(copy.name) + " " + l->name + " unpadded, width " + std::to_string(w) +
                                 " rectangle " + std::to_string(r.mX) + "," + std::to_string(r.mY) + " " +
                                 std::to_string(r.mWidth) + "x" + std::to_string(r.mHeight));
                    // Padding 0 puts each row right after the one before.
                    TestSurface s(*l, w, 5, 0);
                    s.Randomize(rng);
                    const std::vector<std::uint32_t> before = s.Pixels();
                    const Color c(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                                  static_cast<int>(rng() % 256), 255);
                    Kest::SurfaceFillRect(s.Target(), r, c);
                    for (int x = 0; x < s.Width(); ++x)
                        for (int y = 0; y < s.Height(); ++y)
                        {
                            const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                            const bool inside = x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
                            ASSERT_EQ(s.Get(x, y), inside ? RefFill(*l, d, c) : d) << x << "," << y;
                        }
                    ASSERT_TRUE(s.Untouched());
                }
    }
}

// The tinted runs draw each stretch between transparent pixels at once: rows without alpha 0 (every other
// alpha along them), one with transparent pixels every few, cut at every start and length and placed at every
// start within a register.
TEST(SurfaceKernels, EachCopyTintsRunsOfEveryLengthStartAndAlpha)
{
    std::mt19937 rng(29);
    constexpr int kWidth = 56;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Row 0's alphas run through 1 to 255 by the formula, never 0. Row 1 is opaque except
            // every fifth column. Row 2 has alpha 0 at every seventh column from column 3.
            std::uint32_t alpha = 1 + static_cast<std::uint32_t>(x * 37 + y * 101) % 255;
            if (y == 1 && x % 5 != 0)
                alpha = 255;
            if (y == 2 && x % 7 == 3)
                alpha = 0;
            pixels.push_back((alpha << 24) | (rng() & 0xFFFFFF));
        }
    // Tints at alpha 160, 255, 254 and 1; grey at 255, which takes the spread path at 16 bits; and
    // white at 77.
    const Color tints[] = {Color(255, 200, 100, 160), Color(90, 200, 30, 255),   Color(255, 255, 255, 254),
                           Color(20, 240, 90, 1),     Color(128, 128, 128, 255), Color(255, 255, 255, 77)};
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : kAllLayouts)
        {
            Sprite sprite(*l, pixels, kWidth, 3, false);
            const Kest::SurfaceSource source = sprite.Source(false);
            for (const Color& c : tints)
                for (int row = 0; row < 3; ++row)
                    for (int sx = 0; sx < 8; ++sx)
                        for (int n = 0; n <= 40; ++n)
                        {
                            // The destination start moves with the source start and the length, so
                            // each meets many offsets within a register.
                            const int dx = (sx + n) % 8;
                            SCOPED_TRACE(std::string(copy.name) + " " + l->name + " tint alpha " +
                                         std::to_string(c.mAlpha) + " row " + std::to_string(row) + " from " +
                                         std::to_string(sx) + " length " + std::to_string(n) + " at " +
                                         std::to_string(dx));
                            TestSurface s(*l, 50, 1);
                            s.Randomize(rng);
                            const std::vector<std::uint32_t> before = s.Pixels();
                            // The return goes unchecked; a length of 0 draws nothing.
                            Kest::SurfaceBlendBlit(s.Target(), dx, 0, source, Rect(sx, row, n, 1), c, false);
                            for (int x = 0; x < s.Width(); ++x)
                            {
                                const std::uint32_t d = before[static_cast<std::size_t>(x)];
                                const bool inside = x >= dx && x < dx + n;
                                ASSERT_EQ(s.Get(x, 0), inside ? RefBlend(*l, d, sprite.Native(sx + x - dx, row), c) : d)
                                    << x;
                            }
                            ASSERT_TRUE(s.Untouched());
                        }
        }
    }
}

// The unturned blit at a fractional position (the water's shifted blend): source rectangles of every width up to
// 42 from every start within a register, over texels of every alpha with transparent stretches and islands.
TEST(SurfaceKernels, EachCopyDrawsTheShiftedBlendOfEveryWidthAndStart)
{
    std::mt19937 rng(31);
    constexpr int kWidth = 52, kHeight = 4;
    std::vector<std::uint32_t> pixels = IslandSprite(rng, kWidth, kHeight);
    // The upper two rows outside columns 20 to 30 take alphas (37x + 101y) % 256, 0 and 255 among
    // them; columns 20 to 30 keep the island content.
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < 2; ++y)
            if (x < 20 || x > 30) // a transparent stretch in the middle of the upper rows
                pixels[static_cast<std::size_t>(y * kWidth + x)] =
                    (static_cast<std::uint32_t>(x * 37 + y * 101) % 256 << 24) | (rng() & 0xFFFFFF);
    Kest::PixelSource source;
    source.bits = pixels.data();
    source.width = source.pitch = kWidth;
    source.height = kHeight;
    const Color tints[] = {Color(255, 255, 255, 255), Color(90, 200, 30, 180), Color(255, 255, 255, 77),
                           Color(128, 128, 128, 255)};
    // Fractions both ways, and whole columns (the two-texel rows) below a fractional or a whole row.
    const float positions[][2] = {{2.375f, 0.625f}, {5.5f, 1.25f}, {0.0625f, 0.9375f}, {3.0f, 0.625f}, {1.0f, 1.0f}};
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : {&kXRGB8888, &kBGR8888})
            for (const Color& c : tints)
                for (int sx = 0; sx < 8; ++sx)
                    for (int w = 1; w <= 42; ++w)
                    {
                        // The position follows (sx + w) % 5, so each position meets many widths
                        // and starts.
                        const float* at = positions[static_cast<std::size_t>(sx + w) % std::size(positions)];
                        SCOPED_TRACE(std::string(copy.name) + " " + l->name + " tint " + std::to_string(c.mRed) + "," +
                                     std::to_string(c.mAlpha) + " from " + std::to_string(sx) + " width " +
                                     std::to_string(w) + " at " + std::to_string(at[0]));
                        const Rect src(sx, 0, w, kHeight);
                        TestSurface s(*l, 56, 6);
                        s.Randomize(rng);
                        std::vector<std::uint32_t> want = s.Pixels();
                        ASSERT_TRUE(
                            RotatedBlendReference(*l, source, src, at[0], at[1], 0.0, 0.0f, 0.0f, c, want, 56, 6));
                        // The reference alone sets what is expected, so the return goes unchecked.
                        Kest::SurfaceRotatedBlit(s.Target(), source, at[0], at[1], src, Rect(0, 0, 56, 6), c, 0, 0.0,
                                                 0.0f, 0.0f);
                        const std::vector<std::uint32_t> got = s.Pixels();
                        for (std::size_t i = 0; i < got.size(); ++i)
                            ASSERT_EQ(got[i], want[i]) << "pixel " << i % 56 << "," << i / 56;
                        ASSERT_TRUE(s.Untouched());
                    }
    }
}

// Rows of a blit source whose alphas come from a table (0, 1, 254, 255 and random ones) in runs of every
// length from 1 to 9, so that runs of each class lie beside runs of every other, at every offset within a
// register: the untinted and tinted additive runs walk them run by run, the blended runs stretch by stretch.
std::vector<std::uint32_t> AlphaTableSprite(std::mt19937& rng, int width, int height)
{
    // 0 and 255 appear twice, weighting runs toward them; 128 marks a run whose alpha is random.
    const std::uint32_t alphas[] = {0, 1, 254, 255, 0, 255, 128, 255};
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
    {
        int left = 0;
        std::uint32_t alpha = 0;
        for (int x = 0; x < width; ++x)
        {
            if (left == 0)
            {
                // Runs of 1 + (7x + 3y) % 9 pixels, from 1 to 9, with lengths shifting from row to
                // row.
                left = 1 + (x * 7 + y * 3) % 9;
                alpha = alphas[static_cast<std::size_t>(rng() % 8)];
                if (alpha == 128)
                    alpha = 1 + rng() % 254;
            }
            --left;
            // Each pixel of a partial run has an alpha of its own, as a soft edge does.
            const std::uint32_t a = alpha == 0 || alpha == 255 || rng() % 2 ? alpha : 1 + rng() % 254;
            // One pixel in sixteen is black.
            pixels.push_back((a << 24) | (rng() % 16 == 0 ? 0 : rng() & 0xFFFFFF));
        }
    }
    return pixels;
}

// The untinted blended runs (at 32 bits one stretch up to the next transparent run, found from the runs or
// listed, at 16 bits run by run): every source start within a register, every width up to 40, every destination
// offset, in every layout, from full colour and palette sources, and each copy of the vector code: the
// formula's pixels and nothing outside.
TEST(SurfaceKernels, EachCopyBlendsStretchesOfEveryWidthStartAndAlpha)
{
    std::mt19937 rng(37);
    constexpr int kWidth = 56, kHeight = 4;
    const std::vector<std::uint32_t> pixels = AlphaTableSprite(rng, kWidth, kHeight);
    for (const KernelCopy& copy : KernelCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : kAllLayouts)
            for (const bool palette : {false, true})
                for (const bool listed : {false, true})
                {
                    Sprite sprite(*l, pixels, kWidth, kHeight, palette);
                    Kest::SurfaceSource source = sprite.Source(false);
                    ASSERT_EQ(source.indices != nullptr, palette);
                    if (listed)
                    {
                        // The image's listed stretches are handed to the kernel in place of
                        // finding them from the runs.
                        const Kest::MemoryImage::AlphaStretches stretches = sprite.image.GetAlphaStretches();
                        ASSERT_NE(stretches.spans, nullptr);
                        source.stretchRows = stretches.rowStart;
                        source.stretches = stretches.spans;
                    }
                    for (int sx = 0; sx < 8; ++sx)
                        for (int w = 1; w <= 40; ++w)
                        {
                            // The destination offset varies with start and width across the eight
                            // positions.
                            const int dx = (sx * 3 + w) % 8;
                            SCOPED_TRACE(std::string(copy.name) + " " + l->name + (palette ? " palette" : "") +
                                         (listed ? " listed" : "") + " from " + std::to_string(sx) + " width " +
                                         std::to_string(w) + " at " + std::to_string(dx));
                            // One spare row above and one below the drawn rows.
                            TestSurface s(*l, 50, kHeight + 2);
                            s.Randomize(rng);
                            const std::vector<std::uint32_t> before = s.Pixels();
                            EXPECT_TRUE(Kest::SurfaceBlendBlit(s.Target(), dx, 1, source, Rect(sx, 0, w, kHeight),
                                                               Color(255, 255, 255, 255), false));
                            for (int y = 0; y < s.Height(); ++y)
                                for (int x = 0; x < s.Width(); ++x)
                                {
                                    const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                                    const bool inside = x >= dx && x < dx + w && y >= 1 && y <= kHeight;
                                    const std::uint32_t want = inside
                                                                   ? RefBlend(*l, d, sprite.Native(sx + x - dx, y - 1),
                                                                              Color(255, 255, 255, 255))
                                                                   : d;
                                    ASSERT_EQ(s.Get(x, y), want) << x << "," << y;
                                }
                            ASSERT_TRUE(s.Untouched());
                        }
                }
    }
}

// The tinted additive runs, whose XRGB8888 rows are a vector loop: tints of alpha 0, 1, 254, 255 and between,
// every source start within a register and width up to 40, in every layout.
TEST(SurfaceKernels, TintedAdditiveRunsOfEveryWidthStartAndTintAlpha)
{
    std::mt19937 rng(41);
    constexpr int kWidth = 56, kHeight = 3;
    const std::vector<std::uint32_t> pixels = AlphaTableSprite(rng, kWidth, kHeight);
    // Tint alphas 0, 1, 254, 254, 255 and 131, with white among them at 1 and 254.
    const Color tints[] = {Color(255, 230, 160, 0),   Color(255, 255, 255, 1), Color(90, 200, 30, 254),
                           Color(255, 255, 255, 254), Color(20, 240, 90, 255), Color(200, 100, 255, 131)};
    for (const LayoutSpec* l : kAllLayouts)
    {
        Sprite sprite(*l, pixels, kWidth, kHeight, false);
        const Kest::SurfaceSource source = sprite.Source(true);
        for (const Color& c : tints)
            for (int sx = 0; sx < 8; ++sx)
                for (int w = 1; w <= 40; ++w)
                {
                    // The destination offset cycles with start and width.
                    const int dx = (sx + w) % 8;
                    SCOPED_TRACE(std::string(l->name) + " tint " + std::to_string(c.mRed) + "," +
                                 std::to_string(c.mAlpha) + " from " + std::to_string(sx) + " width " +
                                 std::to_string(w) + " at " + std::to_string(dx));
                    TestSurface s(*l, 50, kHeight);
                    s.Randomize(rng);
                    const std::vector<std::uint32_t> before = s.Pixels();
                    EXPECT_TRUE(
                        Kest::SurfaceAdditiveBlit(s.Target(), dx, 0, source, Rect(sx, 0, w, kHeight), c, false));
                    for (int y = 0; y < s.Height(); ++y)
                        for (int x = 0; x < s.Width(); ++x)
                        {
                            const std::uint32_t d = before[static_cast<std::size_t>(y * s.Width() + x)];
                            const bool inside = x >= dx && x < dx + w;
                            ASSERT_EQ(s.Get(x, y), inside ? RefAdd(*l, d, sprite.Native(sx + x - dx, y), c) : d)
                                << x << "," << y;
                        }
                    ASSERT_TRUE(s.Untouched());
                }
    }
}

// The turned blit at 32 bits draws four pixels a round, each pair's texels and weights side by side (eight or
// sixteen where wider registers take them): source rectangles of every width up to 40 turned by angles that make
// rows of every length, from bits and from a palette, under tints of every kind of alpha; the formula's pixels and
// nothing outside.
TEST(SurfaceKernels, TurnedBlendOfEveryWidthMatchesTheFormula)
{
    std::mt19937 rng(43);
    constexpr int kWidth = 44, kHeight = 9;
    std::vector<std::uint32_t> pixels = AlphaTableSprite(rng, kWidth, kHeight);
    // A transparent block, so that rounds whose sixteen texels are all clear occur.
    for (int y = 2; y < 7; ++y)
        for (int x = 10; x < 26; ++x)
            pixels[static_cast<std::size_t>(y * kWidth + x)] = rng() & 0xFFFFFF;
    Kest::MemoryImage paletteImage(nullptr);
    {
        std::vector<std::uint32_t> few = pixels;
        for (std::uint32_t& p : few)
            p = (p & 0xFF000000u) | ((p & 0x3u) * 0x404040u);
        paletteImage.SetBits(few.data(), kWidth, kHeight, true);
        ASSERT_TRUE(paletteImage.Palettize());
    }
    Kest::PixelSource bitsSource;
    bitsSource.bits = pixels.data();
    bitsSource.width = bitsSource.pitch = kWidth;
    bitsSource.height = kHeight;
    Kest::PixelSource paletteSource;
    paletteSource.palette = paletteImage.GetPalette();
    paletteSource.indices = paletteImage.GetPaletteIndices();
    paletteSource.width = paletteSource.pitch = kWidth;
    paletteSource.height = kHeight;
    // A source given only a palette and indices, without bits, must count as valid.
    ASSERT_TRUE(paletteSource.IsValid());
    const Color tints[] = {Color(255, 255, 255, 255), Color(255, 255, 255, 254), Color(90, 200, 30, 1),
                           Color(200, 120, 60, 170)};
    const double angles[] = {-4.189, 0.31, 2.6, -1.5707963267948966};
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : {&kXRGB8888, &kBGR8888})
            for (const Kest::PixelSource* source : {&bitsSource, &paletteSource})
                for (int w = 1; w <= 40; ++w)
                {
                    // Tint, angle and source start all change with the width: tint by w % 4, angle
                    // every four widths, start at w % 4.
                    const Color& c = tints[static_cast<std::size_t>(w) % 4];
                    const double angle = angles[static_cast<std::size_t>(w / 4) % 4];
                    const Rect src(w % 4, 0, w, kHeight);
                    SCOPED_TRACE(std::string(copy.name) + " " + l->name + (source == &paletteSource ? " palette" : "") +
                                 " width " + std::to_string(w) + " tint alpha " + std::to_string(c.mAlpha) + " angle " +
                                 std::to_string(angle));
                    TestSurface s(*l, 64, 64);
                    s.Randomize(rng);
                    std::vector<std::uint32_t> want = s.Pixels();
                    ASSERT_TRUE(
                        RotatedBlendReference(*l, *source, src, 30.3f, 29.6f, angle, w / 2.0f, 4.5f, c, want, 64, 64));
                    EXPECT_TRUE(Kest::SurfaceRotatedBlit(s.Target(), *source, 30.3f, 29.6f, src, Rect(0, 0, 64, 64), c,
                                                         0, angle, w / 2.0f, 4.5f));
                    const std::vector<std::uint32_t> got = s.Pixels();
                    for (std::size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << "pixel " << i % 64 << "," << i / 64;
                    ASSERT_TRUE(s.Untouched());
                }
    }
}

// The wider copies of the turned blit gather eight or sixteen pixels' texels a round, each lane with its own
// fractions: a sprite with soft, partly transparent corners and a clear block (so rounds with no texel of alpha
// above 0 lie beside rounds with some) turned just off none and just off a quarter turn either way and into every
// quadrant, at fractional positions, under clips that start rows at odd columns and cut them to odd lengths, tinted
// or not; and rows longer than a wide copy takes in one call. Every copy draws the formula's pixels and nothing
// else.
TEST(SurfaceKernels, TurnedBlendInWideRoundsMatchesTheFormula)
{
    std::mt19937 rng(53);
    constexpr int kSize = 48;
    constexpr int kSurface = 80;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const double dx = x - (kSize - 1) / 2.0, dy = y - (kSize - 1) / 2.0;
            // Alpha is (24 - distance from centre) × 40, clamped: 255 within radius 17.625 (24 -
            // 255 / 40), fading to 0 at 24. The corners are clear.
            const double rim = (kSize / 2.0 - std::sqrt(dx * dx + dy * dy)) * 40.0;
            auto alpha = static_cast<std::uint32_t>(std::clamp(rim, 0.0, 255.0));
            // A clear block over columns 30 to 41 and rows 14 to 29.
            if (x >= 30 && x < 42 && y >= 14 && y < 30)
                alpha = 0;
            pixels[static_cast<std::size_t>(y * kSize + x)] = (alpha << 24) | (rng() & 0xFFFFFF);
        }
    Kest::PixelSource source;
    source.bits = pixels.data();
    source.width = source.height = source.pitch = kSize;
    // Angles just off none, near a quarter turn either way, and in every quadrant, up to just off
    // a half turn.
    const double angles[] = {0.0013, -0.0021, 0.37, -0.52, 1.5697, 1.5719, -1.5702, 2.31, -2.77, 3.1405, 4.7131};
    const Color tints[] = {Color(255, 255, 255, 255), Color(90, 200, 30, 180), Color(255, 255, 255, 1)};
    // The whole surface, and clips that start rows at columns 13 and 27 and cut them to 37 and 21.
    const Rect clips[] = {Rect(0, 0, kSurface, kSurface), Rect(13, 5, 37, 70), Rect(27, 0, 21, kSurface)};
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : {&kXRGB8888, &kBGR8888})
            for (std::size_t a = 0; a < std::size(angles); ++a)
                for (const Color& c : tints)
                    for (const Rect& clip : clips)
                    {
                        // The position moves with each angle, so the fractions differ.
                        const float x = 16.37f + 0.29f * static_cast<float>(a);
                        const float y = 15.81f - 0.17f * static_cast<float>(a);
                        SCOPED_TRACE(std::string(copy.name) + " " + l->name + " angle " + std::to_string(angles[a]) +
                                     " tint " + std::to_string(c.mRed) + "," + std::to_string(c.mAlpha) + " clip " +
                                     std::to_string(clip.mX) + "," + std::to_string(clip.mWidth));
                        TestSurface s(*l, kSurface, kSurface);
                        s.Randomize(rng);
                        std::vector<std::uint32_t> want = s.Pixels();
                        ASSERT_TRUE(RotatedBlendReference(*l, source, Rect(0, 0, kSize, kSize), x, y, angles[a],
                                                          kSize / 2.0f, kSize / 2.0f, c, want, kSurface, kSurface,
                                                          &clip));
                        EXPECT_TRUE(Kest::SurfaceRotatedBlit(s.Target(), source, x, y, Rect(0, 0, kSize, kSize), clip,
                                                             c, 0, angles[a], kSize / 2.0f, kSize / 2.0f));
                        const std::vector<std::uint32_t> got = s.Pixels();
                        for (std::size_t i = 0; i < got.size(); ++i)
                            ASSERT_EQ(got[i], want[i]) << "pixel " << i % kSurface << "," << i / kSurface;
                        ASSERT_TRUE(s.Untouched());
                    }
    }

    // A long strip turned by a hair: its rows run past what one call of a wide copy takes.
    constexpr int kLong = 16500;
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(kLong) * 4);
    for (std::uint32_t& p : texels)
        p = rng() % 8 == 0 ? rng() & 0xFFFFFF : rng() | 0x01000000u;
    Kest::PixelSource strip;
    strip.bits = texels.data();
    strip.width = strip.pitch = kLong;
    strip.height = 4;
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        for (const Color& c : {Color(255, 255, 255, 255), Color(90, 200, 30, 180)})
        {
            SCOPED_TRACE(std::string(copy.name) + " long rows, tint " + std::to_string(c.mRed));
            TestSurface s(kXRGB8888, kLong, 6);
            s.Randomize(rng);
            const std::vector<std::uint32_t> before = s.Pixels();
            std::vector<std::uint32_t> want = before;
            // At 0.00004, a row drifts about 0.66 pixel over 16500 columns.
            ASSERT_TRUE(RotatedBlendReference(kXRGB8888, strip, Rect(0, 0, kLong, 4), 0.5f, 1.25f, 0.00004, 0.0f, 0.0f,
                                              c, want, kLong, 6));
            EXPECT_TRUE(Kest::SurfaceRotatedBlit(s.Target(), strip, 0.5f, 1.25f, Rect(0, 0, kLong, 4),
                                                 Rect(0, 0, kLong, 6), c, 0, 0.00004, 0.0f, 0.0f));
            const std::vector<std::uint32_t> got = s.Pixels();
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << "pixel " << i % kLong << "," << i / kLong;
            ASSERT_TRUE(s.Untouched());
            // A row is drawn nearly from end to end, in one run.
            std::size_t longest = 0;
            for (std::size_t row = 0; row < 6; ++row)
            {
                std::size_t changed = 0;
                for (std::size_t i = row * kLong; i < (row + 1) * kLong; ++i)
                    changed += got[i] != before[i] ? 1 : 0;
                longest = std::max(longest, changed);
            }
            // At least one row must change in more than 16400 of its pixels.
            EXPECT_GT(longest, std::size_t{kLong - 100});
        }
    }
}

// A colour of alpha 0 weighs every texel of a rotated blit 0, blended or added, turned or not: nothing is
// drawn, and the blit says so, so its caller keeps the memory copies of the image.
TEST(SurfaceKernels, RotatedBlitOfColourAlphaZeroDrawsNothing)
{
    std::mt19937 rng(47);
    constexpr int kSize = 20;
    const std::vector<std::uint32_t> pixels = AlphaTableSprite(rng, kSize, kSize);
    Kest::PixelSource source;
    source.bits = pixels.data();
    source.width = source.height = source.pitch = kSize;
    for (const LayoutSpec* l : kAllLayouts)
        for (const int mode : {0, 1})
            for (const double angle : {0.0, 0.7})
            {
                SCOPED_TRACE(std::string(l->name) + " mode " + std::to_string(mode) + " angle " +
                             std::to_string(angle));
                TestSurface s(*l, 32, 32);
                s.Randomize(rng);
                const std::vector<std::uint32_t> before = s.Pixels();
                // At colour alpha 0 both modes, turned or not, return false and leave every pixel.
                EXPECT_FALSE(Kest::SurfaceRotatedBlit(s.Target(), source, 5.5f, 6.25f, Rect(0, 0, kSize, kSize),
                                                      Rect(0, 0, 32, 32), Color(255, 230, 160, 0), mode, angle, 10.0f,
                                                      10.0f));
                EXPECT_EQ(s.Pixels(), before);
                EXPECT_TRUE(s.Untouched());
            }
}

// A rotated blit given the image's run lengths walks only the pixels whose taps reach a texel of alpha above 0:
// every pixel comes out as without them, for an island of such texels touching each edge of a cel, a single
// texel, or none, turned or not, at whole and fractional positions, tinted or not, blended or added, clipped.
// The cel sits between two cels of ink, as a path step does in its strip.
TEST(SurfaceKernels, RotatedBlitWithRunsDrawsAsTheWholeCel)
{
    std::mt19937 rng(91);
    constexpr int kCelWidth = 20;
    constexpr int kCelHeight = 16;
    constexpr int kStripWidth = kCelWidth * 3;
    // Islands touching the left, right, top and bottom edges of the cel, a centre texel, two
    // corner texels, and none.
    const Rect islands[] = {Rect(0, 5, 2, 3),  Rect(18, 4, 2, 4),  Rect(7, 0, 3, 2), Rect(9, 14, 4, 2),
                            Rect(10, 7, 1, 1), Rect(19, 15, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 0, 0)};
    const double angles[] = {0.0, 1.0471975511965976, 2.3911010752322315};
    const float positions[][2] = {{30.0f, 25.0f}, {30.37f, 24.81f}};
    const Rect clips[] = {Rect(0, 0, 64, 56), Rect(28, 20, 14, 13)};
    for (const Rect& island : islands)
    {
        std::vector<std::uint32_t> strip(static_cast<std::size_t>(kStripWidth * kCelHeight));
        for (int y = 0; y < kCelHeight; ++y)
            for (int x = 0; x < kStripWidth; ++x)
            {
                const int i = x - kCelWidth;
                // The cels either side are fully inked; inside the cel only the island is.
                const bool inked = i < 0 || i >= kCelWidth ||
                                   (i >= island.mX && i < island.mX + island.mWidth && y >= island.mY &&
                                    y < island.mY + island.mHeight);
                // Transparent texels keep a colour, which must weigh nothing.
                strip[static_cast<std::size_t>(y * kStripWidth + x)] =
                    inked ? (rng() | 0x01000000u) : (rng() & 0x00FFFFFFu);
            }
        Kest::MemoryImage image(nullptr);
        image.SetBits(strip.data(), kStripWidth, kCelHeight, true);
        Kest::PixelSource whole;
        whole.bits = strip.data();
        whole.width = whole.pitch = kStripWidth;
        whole.height = kCelHeight;
        Kest::PixelSource reached = whole;
        // Only the second source carries the run lengths; the first is drawn with every texel.
        reached.runs = image.GetRLAlphaData();
        ASSERT_NE(reached.runs, nullptr);
        // The cel is the middle third of the strip.
        const Rect cel(kCelWidth, 0, kCelWidth, kCelHeight);
        for (const KernelCopy& copy : RotatedCopies())
        {
            const CopyScope scope(copy);
            for (const LayoutSpec* l : {&kXRGB8888, &kRGB565})
                for (const int mode : {0, 1})
                    for (const Color& c : {Color(255, 255, 255, 255), Color(200, 120, 60, 170)})
                        for (const double angle : angles)
                            for (const auto& at : positions)
                                for (const Rect& clip : clips)
                                {
                                    SCOPED_TRACE(std::string(copy.name) + " " + l->name + " island " +
                                                 std::to_string(island.mX) + "," + std::to_string(island.mY) + " " +
                                                 std::to_string(island.mWidth) + "x" + std::to_string(island.mHeight) +
                                                 " mode " + std::to_string(mode) + " tint " + std::to_string(c.mAlpha) +
                                                 " angle " + std::to_string(angle) + " x " + std::to_string(at[0]) +
                                                 " clip " + std::to_string(clip.mWidth));
                                    TestSurface want(*l, 64, 56);
                                    want.Randomize(rng);
                                    TestSurface got(*l, 64, 56);
                                    got.CopyPixelsFrom(want);
                                    // The draw without runs sets what is expected.
                                    Kest::SurfaceRotatedBlit(want.Target(), whole, at[0], at[1], cel, clip, c, mode,
                                                             angle, 10.0f, 8.0f);
                                    Kest::SurfaceRotatedBlit(got.Target(), reached, at[0], at[1], cel, clip, c, mode,
                                                             angle, 10.0f, 8.0f);
                                    const std::vector<std::uint32_t> a = got.Pixels(), b = want.Pixels();
                                    for (std::size_t i = 0; i < a.size(); ++i)
                                        ASSERT_EQ(a[i], b[i]) << "pixel " << i % 64 << "," << i / 64;
                                    ASSERT_TRUE(got.Untouched());
                                }
        }
    }
}

// An unturned blit at a whole column (a fractional row or a whole one) draws every pixel inside a smaller clip
// exactly as with the whole surface as its clip, in every copy of the kernels, tinted or not: a caller may cut
// the clip to what will be seen.
TEST(SurfaceKernels, WholeColumnBlitDrawsEachPixelAlikeUnderAnyClip)
{
    std::mt19937 rng(77);
    constexpr int kSize = 24;
    const std::vector<std::uint32_t> pixels = AlphaTableSprite(rng, kSize, kSize);
    Kest::PixelSource source;
    source.bits = pixels.data();
    source.width = source.height = source.pitch = kSize;
    const Rect clips[] = {Rect(9, 4, 13, 11), Rect(0, 12, 40, 3), Rect(17, 0, 2, 40)};
    for (const KernelCopy& copy : RotatedCopies())
    {
        const CopyScope scope(copy);
        for (const LayoutSpec* l : {&kXRGB8888, &kRGB565})
            for (const Color& c : {Color(255, 255, 255, 255), Color(90, 200, 30, 180)})
                for (const float y : {3.375f, 2.0f, -1.5f})
                    for (const Rect& clip : clips)
                    {
                        SCOPED_TRACE(std::string(copy.name) + " " + l->name + " tint " + std::to_string(c.mRed) +
                                     " row " + std::to_string(y) + " clip " + std::to_string(clip.mX) + "," +
                                     std::to_string(clip.mY));
                        TestSurface whole(*l, 40, 32);
                        whole.Randomize(rng);
                        TestSurface cut(*l, 40, 32);
                        // Both surfaces start with the same random pixels.
                        for (int j = 0; j < 32; ++j)
                            for (int i = 0; i < 40; ++i)
                                cut.Set(i, j, whole.Get(i, j));
                        // The unturned blit at column 7.0 is drawn with the whole surface as its
                        // clip.
                        Kest::SurfaceRotatedBlit(whole.Target(), source, 7.0f, y, Rect(0, 0, kSize, kSize),
                                                 Rect(0, 0, 40, 32), c, 0, 0.0, 0.0f, 0.0f);
                        const std::vector<std::uint32_t> before = cut.Pixels();
                        Kest::SurfaceRotatedBlit(cut.Target(), source, 7.0f, y, Rect(0, 0, kSize, kSize), clip, c, 0,
                                                 0.0, 0.0f, 0.0f);
                        const std::vector<std::uint32_t> got = cut.Pixels();
                        const std::vector<std::uint32_t> want = whole.Pixels();
                        for (int j = 0; j < 32; ++j)
                            for (int i = 0; i < 40; ++i)
                            {
                                const bool inside = i >= clip.mX && i < clip.mX + clip.mWidth && j >= clip.mY &&
                                                    j < clip.mY + clip.mHeight;
                                const std::size_t k = static_cast<std::size_t>(j * 40 + i);
                                // Inside the clip, each pixel must match the whole-surface draw;
                                // outside, it must keep its value.
                                ASSERT_EQ(got[k], inside ? want[k] : before[k]) << i << "," << j;
                            }
                        ASSERT_TRUE(cut.Untouched());
                    }
    }
}

TEST(SurfaceKernels, LinesFollowTheStepsAndBlendFormulas)
{
    // A shallow and a steep line; each plotted pixel gets the blend, the others stay.
    for (const LayoutSpec* l : kAllLayouts)
    {
        SCOPED_TRACE(l->name);
        const Color c(180, 60, 250, 100);
        TestSurface s(*l, 12, 12);
        // Only colour-field bits are kept, so every pixel starts at the same d with nothing
        // outside the fields.
        s.Fill(0x6B5A4C3Du & s.ColorMask());
        const std::uint32_t d = s.Get(0, 0);
        EXPECT_TRUE(Kest::SurfaceDrawLine(s.Target(), 1.0, 2.0, 9.0, 5.0, c));
        std::uint32_t blended = 0;
        for (int i = 0; i < 3; ++i)
        {
            const std::uint32_t m = l->mask[i];
            const auto cc = static_cast<std::uint32_t>(Channel(c, i));
            // The colour term premultiplies by 100 with 128 for rounding and scales into the mask
            // with m >> 1 for rounding. The destination is weighed by 156 = 256 - 100.
            blended += ((m * ((100 * cc + 128) >> 8) + (m >> 1)) >> 8) & m;
            blended += (((d & m) * 156 + (m >> 1)) >> 8) & m;
        }
        // x-major from (1, 2): e starts at 2 x 3 - 8 = -2; rows step where e turns positive.
        const int rows[] = {2, 2, 3, 3, 3, 4, 4, 5, 5};
        for (int x = 1; x <= 9; ++x)
            EXPECT_EQ(s.Get(x, rows[x - 1]), Narrow(*l, blended)) << x;
        int changed = 0;
        for (std::uint32_t p : s.Pixels())
            changed += p != d;
        // Only the nine plotted pixels differ from d.
        EXPECT_EQ(changed, 9);
    }
}

// ---- Never outside the surface.

TEST(SurfaceKernels, NothingIsWrittenOutsideTheSurface)
{
    std::mt19937 rng(9);
    for (const LayoutSpec* l : kAllLayouts)
    {
        SCOPED_TRACE(l->name);
        TestSurface s(*l, 10, 7);
        Sprite sprite(*l, RandomSprite(rng, 12, 12, true, true), 12, 12, false);
        const Color colours[] = {Color(255, 255, 255, 255), Color(10, 200, 30, 140)};
        // Rectangles overhanging every side, starting at the bottom-right and running far past it,
        // lying far off the left, and of width 0.
        const Rect rects[] = {Rect(-5, -5, 30, 30), Rect(8, 5, 40, 40), Rect(-100, 3, 50, 2), Rect(0, 0, 0, 5)};
        for (const Color& c : colours)
        {
            for (const Rect& r : rects)
            {
                Kest::SurfaceFillRect(s.Target(), r, c);
                Kest::SurfaceAdditiveFillRect(s.Target(), r, c);
                for (bool mirror : {false, true})
                {
                    Kest::SurfaceBlendBlit(s.Target(), r.mX, r.mY, sprite.Source(false), Rect(0, 0, 12, 12), c, mirror);
                    Kest::SurfaceAdditiveBlit(s.Target(), r.mX, r.mY, sprite.Source(true), Rect(2, 2, 30, 30), c,
                                              mirror);
                    Kest::SurfaceStretchBlit(s.Target(), sprite.Source(false), r, Kest::DoubleRect(-3, -2, 40, 50), c,
                                             0, mirror);
                    Kest::SurfaceStretchBlit(s.Target(), sprite.Source(true), r, Kest::DoubleRect(5, 5, 20, 1), c, 1,
                                             mirror);
                }
                Kest::SurfaceCopyBlit(s.Target(), r.mX, r.mY, sprite.Source(false), Rect(1, 1, 20, 20));
                Kest::PixelSource pixels;
                pixels.bits = sprite.image.GetBits();
                pixels.width = pixels.height = pixels.pitch = 12;
                Kest::SurfaceDirectBlit(s.Target(), r.mX, r.mY, pixels, Rect(0, 0, 12, 12));
                Kest::SurfaceRotatedBlit(s.Target(), pixels, static_cast<float>(r.mX), static_cast<float>(r.mY),
                                         Rect(0, 0, 12, 12), Rect(-50, -50, 200, 200), c, 0, 0.7, 6.0f, 6.0f);
                Kest::SurfaceRotatedBlit(s.Target(), pixels, static_cast<float>(r.mX), static_cast<float>(r.mY),
                                         Rect(0, 0, 12, 12), Rect(-50, -50, 200, 200), c, 1, -2.1, 1.0f, 0.0f);
            }
            Kest::SurfaceDrawLine(s.Target(), -20, -3, 40, 11, c);
            Kest::SurfaceAdditiveDrawLine(s.Target(), 5, -30, 6, 40, c);
            Kest::SurfaceDrawLineAA(s.Target(), -20.5, -3.2, 40.1, 11.7, c);
            Kest::SurfaceDrawLineAA(s.Target(), 9.9, -30, -6, 40, c);
            // Huge and NaN coordinates must not lead to writes outside the surface.
            Kest::SurfaceDrawLine(s.Target(), 1e6, std::nan(""), -1e6, 2, c);
            Kest::SurfaceDrawLineAA(s.Target(), 3, 1e6, std::nan(""), -1e6, c);
            const std::vector<std::uint8_t> map(40 * 10, 200);
            // Spans with negative values and lengths running past the surface.
            const Kest::Span spans[] = {{-1, 0, 50}, {3, -20, 100}, {6, 8, 5}, {40, 0, 3}};
            Kest::SurfaceFillSpansWithCoverage(s.Target(), spans, 4, c, map.data(), -10, 0, 40, 10);
        }
        EXPECT_TRUE(s.Untouched());
    }
}

TEST(SurfaceKernels, UnusableSurfacesDrawNothing)
{
    TestSurface s(kRGB565, 4, 4);
    SurfaceTarget deep = s.Target();
    // A 24-bit depth is refused.
    deep.bitsPerPixel = 24;
    EXPECT_FALSE(Kest::SurfaceFillRect(deep, Rect(0, 0, 4, 4), Color(1, 2, 3, 255)));
    SurfaceTarget narrow = s.Target();
    narrow.pitch = 4; // two pixels a row: rows would overlap
    EXPECT_FALSE(Kest::SurfaceFillRect(narrow, Rect(0, 0, 4, 4), Color(1, 2, 3, 255)));
    SurfaceTarget noTables = s.Target();
    // Without green's table the additive fill returns false.
    noTables.addTable[1] = nullptr;
    EXPECT_FALSE(Kest::SurfaceAdditiveFillRect(noTables, Rect(0, 0, 4, 4), Color(1, 2, 3, 255)));
    SurfaceTarget shortTables = s.Target();
    shortTables.addTableSize[0] = 40; // a full channel (31) plus a full amount (31) reads past it
    // Red 255 at alpha 255 adds a full channel to a full field, needing entries up to 62.
    EXPECT_FALSE(Kest::SurfaceAdditiveFillRect(shortTables, Rect(0, 0, 4, 4), Color(255, 2, 3, 255)));
    // The pixels still hold the 0 they got when the surface was built.
    for (std::uint32_t p : s.Pixels())
        EXPECT_EQ(p, 0u);
}

} // namespace
