/*
 * Checks the pixel kernels in the blend header against one-pixel formulas, worked expectations and
 * recorded hashes. Row kernels run over every source and destination alpha pair, then over random
 * rows with offsets and tails, and must match their scalar Blend formula bit for bit. Fills,
 * stores, line walks, rotated, stretched and matrix blits each get their own cases. Buffers with
 * canary margins catch writes outside an image, and a magenta source margin catches reads outside
 * a source. Every random input comes from a seeded std::mt19937, so a failure repeats with the
 * same pixels; the SSE2 checks compile only where __SSE2__ is defined.
 */
#include "engine/matrix.hpp"
#include "framework/graphics/blend_kernels.hpp"
#include "tests/support/rotated_sample.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using Kest::Color;
using Kest::DoubleRect;
using Kest::PixelSource;
using Kest::PixelTarget;
using Kest::Rect;

// Every (source alpha, destination alpha) pair once, with random colour bytes: pixel i has source alpha
// i & 255 and destination alpha i >> 8. The last 256 pixels have an opaque destination, so the kernels'
// opaque-destination shortcut runs too.
struct PixelPairs
{
    // Source pixels, one per alpha pair; index i here pairs with index i of dst.
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> dst;
};

// The seed fixes every colour, so a reported pixel index names the same pair on each run. Example:
// i = 0x12A7 gives source alpha 0xA7 and destination alpha 0x12. The two colour draws alternate,
// source then destination, so reordering them changes every pixel.
PixelPairs AllAlphaPairs(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    PixelPairs pairs;
    for (std::uint32_t i = 0; i < 65536; ++i)
    {
        pairs.src.push_back(((i & 255u) << 24) | (rng() & 0xFFFFFFu));
        pairs.dst.push_back(((i >> 8) << 24) | (rng() & 0xFFFFFFu));
    }
    return pairs;
}

// Random pixels with alphas drawn mostly from the edges (0, 255) where the fast paths branch.
std::vector<std::uint32_t> RandomPixels(std::mt19937& rng, std::size_t n)
{
    // n may be zero, giving an empty row. Each pixel takes two or three draws from the caller's
    // rng, so every later draw depends on n.
    std::vector<std::uint32_t> pixels(n);
    for (std::uint32_t& p : pixels)
    {
        const std::uint32_t pick = rng() % 4;
        // Picks 0 and 1 each give a quarter of the pixels an edge alpha; the other half draw any
        // alpha, which can itself be 0 or 255.
        const std::uint32_t alpha = pick == 0 ? 0u : pick == 1 ? 255u : rng() & 255u;
        p = (alpha << 24) | (rng() & 0xFFFFFFu);
    }
    return pixels;
}

// Random pixels in runs of one alpha class (transparent, opaque or partial) of 1 to 12 pixels, as sprites
// have them, so whole vector groups of one class occur.
std::vector<std::uint32_t> RunPixels(std::mt19937& rng, std::size_t n)
{
    std::vector<std::uint32_t> pixels(n);
    // kind is the class of the current run and left counts the pixels still owed to it; both start
    // at 0, so the first pixel opens a run.
    std::uint32_t kind = 0, left = 0;
    for (std::uint32_t& p : pixels)
    {
        if (left == 0)
        {
            // Runs are 1 to 12 pixels long, of class 0 (transparent), 1 (opaque) or 2 (alpha drawn
            // per pixel); the row's end may cut the last run short.
            left = 1 + rng() % 12;
            kind = rng() % 3;
        }
        --left;
        const std::uint32_t alpha = kind == 0 ? 0u : kind == 1 ? 255u : rng() & 255u;
        p = (alpha << 24) | (rng() & 0xFFFFFFu);
    }
    return pixels;
}

// The alpha run lengths of a row as the memory image keeps them: for each pixel, the pixels from it to the
// end of its run of one class (transparent, opaque, partial), capped at 255.
std::vector<std::uint8_t> AlphaRuns(const std::uint32_t* row, int n)
{
    // Class 0 for alpha 0, 1 for alpha 255, 2 for anything between.
    auto classOf = [](std::uint32_t p) { return (p >> 24) == 0 ? 0 : (p >> 24) == 255 ? 1 : 2; };
    std::vector<std::uint8_t> runs(static_cast<std::size_t>(n));
    // Walking from the end lets each entry build on the one after it, which is already set.
    // Example: classes 0,0,1,2,2,2 give runs 2,1,1,3,2,1.
    for (int i = n - 1; i >= 0; --i)
    {
        // The last pixel, and any pixel whose next neighbour has another class, starts over at 1.
        // A run of 300 like pixels reads 255 for its first 46 pixels, then 254 down to 1.
        const bool continues = i + 1 < n && classOf(row[i]) == classOf(row[i + 1]);
        runs[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(continues ? std::min(255, runs[static_cast<std::size_t>(i + 1)] + 1) : 1);
    }
    return runs;
}

// Formats a pixel as eight upper-case hex digits for failure messages; the 16-byte buffer holds
// those and the terminator.
std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Compares a row kernel with its one-pixel formula over every alpha pair and over random rows (pixel by pixel
// and in runs of one alpha class) whose lengths and offsets leave every possible tail. destinationBits are set
// in every destination pixel (0xFF000000 for a kernel that takes an opaque destination).
void CheckRowKernel(const char* name, const std::function<void(std::uint32_t*, const std::uint32_t*, int)>& kernel,
                    const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& formula,
                    std::uint32_t destinationBits = 0)
{
    SCOPED_TRACE(name);
    // Every call uses the same seed, so all kernels see identical pairs. destinationBits is ORed
    // in afterwards, so with 0xFF000000 each source alpha meets an opaque destination 256 times.
    PixelPairs pairs = AllAlphaPairs(7);
    for (std::uint32_t& d : pairs.dst)
        d |= destinationBits;
    std::vector<std::uint32_t> out = pairs.dst;
    // The kernel runs once over the whole row, in place on out; pairs.dst stays unchanged as the
    // formula's input.
    kernel(out.data(), pairs.src.data(), static_cast<int>(out.size()));
    int failures = 0;
    // Reporting stops after five mismatches, so a kernel that is off everywhere shows a few pixels
    // rather than thousands.
    for (std::size_t i = 0; i < out.size() && failures < 5; ++i)
    {
        const std::uint32_t want = formula(pairs.dst[i], pairs.src[i]);
        if (out[i] != want)
        {
            ++failures;
            ADD_FAILURE() << "pixel " << i << ": s " << Hex(pairs.src[i]) << " d " << Hex(pairs.dst[i]) << " gives "
                          << Hex(out[i]) << ", formula " << Hex(want);
        }
    }
    std::mt19937 rng(11);
    // Random rows run only when the full pass matched, so the output shows the first kind of
    // mismatch found.
    for (int round = 0; round < 200 && failures == 0; ++round)
    {
        // n runs from 0 to 36 and offset from 0 to 3. Each buffer has offset pixels before the row
        // and one after it, so a write past either end shows as a difference from want.
        const int n = static_cast<int>(rng() % 37);
        const int offset = static_cast<int>(rng() % 4);
        // Half the rows with pixels picked one by one, half in runs.
        const std::vector<std::uint32_t> src = round < 100 ? RandomPixels(rng, static_cast<std::size_t>(n + offset + 1))
                                                           : RunPixels(rng, static_cast<std::size_t>(n + offset + 1));
        // Destinations are drawn after the source from the same rng, so every round's pixels
        // follow from seed 11.
        std::vector<std::uint32_t> dst = RandomPixels(rng, static_cast<std::size_t>(n + offset + 1));
        for (std::uint32_t& d : dst)
            d |= destinationBits;
        // want starts as a full copy, so the pixels before offset and the one after the row must
        // come back unchanged.
        std::vector<std::uint32_t> want = dst;
        for (int i = 0; i < n; ++i)
            want[static_cast<std::size_t>(offset + i)] =
                formula(dst[static_cast<std::size_t>(offset + i)], src[static_cast<std::size_t>(offset + i)]);
        kernel(dst.data() + offset, src.data() + offset, n);
        // The whole-buffer comparison catches wrong pixels and also writes outside [offset, offset
        // + n); with n = 0, all of dst must stay as it was.
        if (dst != want)
        {
            ++failures;
            ADD_FAILURE() << "random row " << round << " of length " << n << " differs";
        }
    }
}

// Untinted, grey tints (opaque and faded), colour tints, and a tint of alpha 0.
const Color kTints[] = {Color(255, 255, 255, 255), Color(128, 128, 128, 255), Color(255, 255, 255, 128),
                        Color(255, 0, 128, 255),   Color(13, 250, 99, 201),   Color(255, 255, 255, 0),
                        Color(255, 254, 255, 255)};

TEST(BlendKernels, SaturationTableClampsChannelSums)
{
    // Indices up to 511 cover any sum of two bytes, which is at most 510. Entries below 256 equal
    // their index and the rest clamp to 255; for example, entry 300 reads 255.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(Kest::kSaturationTable[static_cast<std::size_t>(i)], i < 256 ? i : 255) << i;
}

TEST(BlendKernels, RowKernelsGiveTheBitsOfTheirFormulas)
{
    // The over row must match the blue-split formula, weighted by the source pixel's own alpha.
    CheckRowKernel("over", Kest::OverRow,
                   [](std::uint32_t d, std::uint32_t s)
                   { return Kest::BlendOverBlueSplit(d, s, static_cast<int>(s >> 24)); });
    CheckRowKernel("onto opaque", Kest::OntoOpaqueRow, Kest::BlendOntoOpaque);
    CheckRowKernel("smooth", Kest::SmoothRow, Kest::BlendSmooth);
    // Three cases: alpha 0 keeps the destination, alpha 255 copies the source, and anything
    // between goes through BlendOntoOpaque.
    CheckRowKernel("opaque destination", Kest::OpaqueDestinationRow,
                   [](std::uint32_t d, std::uint32_t s) {
                       return (s >> 24) == 0 ? d : (s >> 24) == 255 ? s : Kest::BlendOntoOpaque(d, s);
                   });
    // Drawn text: the ink pixel of each source alpha taken as a coverage byte.
    constexpr std::uint32_t kInk = 0x3C8AF1u;
    // Coverage 0 gives a pixel of alpha 0, which the formula below leaves as the destination; any
    // other coverage byte becomes the alpha over the fixed ink colour.
    const auto ink = [](std::uint32_t s) { return (s >> 24) != 0 ? (s & 0xFF000000u) | kInk : 0u; };
    CheckRowKernel(
        "coverage ink",
        [](std::uint32_t* d, const std::uint32_t* s, int n)
        {
            // The kernel sees only the coverage bytes taken from the source alphas, so the random
            // source colours never reach it.
            std::vector<std::uint8_t> coverage(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                coverage[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s[i] >> 24);
            Kest::CoverageInkRow(d, coverage.data(), n, kInk);
        },
        [&](std::uint32_t d, std::uint32_t s)
        {
            const std::uint32_t p = ink(s);
            return (p >> 24) == 0 ? d : (p >> 24) == 255 ? p : Kest::BlendOntoOpaque(d, p);
        },
        0xFF000000u);
    // Each tint goes through the grey, colour, onto-opaque and additive kernels; the trace names
    // the tint's packed value.
    for (const Color& c : kTints)
    {
        SCOPED_TRACE(Hex(c.ToInt()));
        CheckRowKernel(
            "tinted grey", [&](std::uint32_t* d, const std::uint32_t* s, int n) { Kest::TintedGreyRow(d, s, n, c); },
            [&](std::uint32_t d, std::uint32_t s) { return Kest::BlendTintedGrey(d, s, c); });
        CheckRowKernel(
            "tinted", [&](std::uint32_t* d, const std::uint32_t* s, int n) { Kest::TintedRow(d, s, n, c); },
            [&](std::uint32_t d, std::uint32_t s) { return Kest::BlendTinted(d, s, c); });
        // A tint with equal red, green and blue takes the grey formula, and any other tint takes
        // the colour one. Four kTints entries are grey; Color(255, 254, 255, 255) differs only in
        // green, so it takes the colour formula.
        const bool grey = c.mRed == c.mGreen && c.mGreen == c.mBlue;
        CheckRowKernel(
            "tinted onto opaque",
            [&](std::uint32_t* d, const std::uint32_t* s, int n) { Kest::TintedOntoOpaqueRow(d, s, n, c); },
            [&](std::uint32_t d, std::uint32_t s)
            { return grey ? Kest::BlendTintedGrey(d, s, c) : Kest::BlendTinted(d, s, c); },
            0xFF000000u);
        // Same row again, now with the source's AlphaRuns lengths passed in; those lengths must
        // not change any result.
        CheckRowKernel(
            "tinted onto opaque by alpha runs",
            [&](std::uint32_t* d, const std::uint32_t* s, int n)
            { Kest::TintedOntoOpaqueRow(d, s, n, c, AlphaRuns(s, n).data()); },
            [&](std::uint32_t d, std::uint32_t s)
            { return grey ? Kest::BlendTintedGrey(d, s, c) : Kest::BlendTinted(d, s, c); },
            0xFF000000u);
        // Runs only for the tint whose packed value is 0xFFFFFFFF.
        if (c.ToInt() == 0xFFFFFFFFu)
            CheckRowKernel(
                "additive blit by alpha runs",
                [&](std::uint32_t* d, const std::uint32_t* s, int n)
                {
                    // A one-row source over the test row, with width and pitch n and height 1, so
                    // the blit of Rect(0, 0, n, 1) at (0, 0) covers exactly the n pixels the
                    // formula checks.
                    PixelSource source;
                    source.bits = s;
                    source.width = source.pitch = n;
                    source.height = 1;
                    // The true here matches the hasAlpha argument that the BlendAdditive formula
                    // below is given.
                    Kest::AdditiveBlitPixels(PixelTarget{d, n, 1, n}, 0, 0, source, Rect(0, 0, n, 1), c, true,
                                             AlphaRuns(s, n).data());
                },
                [&](std::uint32_t d, std::uint32_t s) { return Kest::BlendAdditive(d, s, true, c); });
        if (c.ToInt() == 0xFFFFFFFFu)
            CheckRowKernel(
                "additive shares",
                [&](std::uint32_t* d, const std::uint32_t* s, int n)
                {
                    // AdditiveSharesRow produces only the colour each source pixel adds. The loop
                    // below adds it to the destination itself, so this case checks the shares and
                    // not a blit.
                    std::vector<std::uint32_t> shares(static_cast<std::size_t>(n));
                    Kest::AdditiveSharesRow(shares.data(), s, n);
                    for (int i = 0; i < n; ++i)
                    {
                        // The destination alpha is kept. Each of the three low bytes becomes the
                        // destination byte plus the share byte, clamped to 255; for example, 200 +
                        // 100 stores 255.
                        std::uint32_t sum = d[i] & 0xFF000000u;
                        for (int shift = 0; shift < 24; shift += 8)
                            sum |= std::min(255u, (d[i] >> shift & 0xFFu) +
                                                      (shares[static_cast<std::size_t>(i)] >> shift & 0xFFu))
                                   << shift;
                        // Shares must leave the top byte clear, because the sum drops it and only
                        // the destination alpha survives.
                        ASSERT_EQ(shares[static_cast<std::size_t>(i)] >> 24, 0u);
                        d[i] = sum;
                    }
                },
                [&](std::uint32_t d, std::uint32_t s) { return Kest::BlendAdditive(d, s, true, c); });
        // hasAlpha false and true are separate cases; each must match BlendAdditive given the same
        // flag.
        for (const bool hasAlpha : {false, true})
        {
            SCOPED_TRACE(hasAlpha ? "source has alpha" : "source without partial alpha");
            CheckRowKernel(
                "additive",
                [&](std::uint32_t* d, const std::uint32_t* s, int n) { Kest::AdditiveRow(d, s, n, hasAlpha, c); },
                [&](std::uint32_t d, std::uint32_t s) { return Kest::BlendAdditive(d, s, hasAlpha, c); });
        }
    }
}

// FillOverRow must match the blue-split formula for every fill alpha, and CoverageRow must match
// BlendOverSingle for every tint.
TEST(BlendKernels, FillAndCoverageRowsGiveTheBitsOfTheirFormulas)
{
    std::mt19937 rng(5);
    // Every destination alpha under every fill alpha.
    for (int alpha = 0; alpha < 256; ++alpha)
    {
        // 259 pixels with destination alpha i % 256: every alpha once, then alphas 0, 1 and 2
        // again past the first 256.
        std::vector<std::uint32_t> dst(259);
        for (std::size_t i = 0; i < dst.size(); ++i)
            dst[i] = (static_cast<std::uint32_t>(i % 256) << 24) | (rng() & 0xFFFFFFu);
        // A whole random word, alpha byte included; the weight given to both FillOverRow and the
        // formula is the loop's alpha, not this byte.
        const std::uint32_t colour = rng();
        std::vector<std::uint32_t> out = dst;
        Kest::FillOverRow(out.data(), static_cast<int>(out.size()), colour, alpha);
        for (std::size_t i = 0; i < dst.size(); ++i)
            ASSERT_EQ(out[i], Kest::BlendOverBlueSplit(dst[i], colour, alpha)) << "alpha " << alpha << " pixel " << i;
    }
    for (const Color& c : kTints)
    {
        for (int round = 0; round < 64; ++round)
        {
            // Lengths from 1 to 300, with random coverage bytes over random destinations.
            const int n = 1 + static_cast<int>(rng() % 300);
            std::vector<std::uint8_t> coverage(static_cast<std::size_t>(n));
            for (std::uint8_t& k : coverage)
                k = static_cast<std::uint8_t>(rng());
            const std::vector<std::uint32_t> dst = RandomPixels(rng, static_cast<std::size_t>(n));
            std::vector<std::uint32_t> out = dst;
            Kest::CoverageRow(out.data(), coverage.data(), n, c);
            for (int i = 0; i < n; ++i)
            {
                const std::size_t at = static_cast<std::size_t>(i);
                // The weight is the tint alpha times (coverage + 1) / 256. Coverage 255 keeps an
                // alpha of 255 whole, coverage 0 gives 255 * 1 / 256 = 0, and a tint alpha of 128
                // under coverage 127 gives 64.
                ASSERT_EQ(out[at], Kest::BlendOverSingle(dst[at], c.ToInt(), c.mAlpha * (coverage[at] + 1) / 256))
                    << Hex(c.ToInt()) << " pixel " << i;
            }
        }
    }
}

// The opaque fill's rows store the value over exactly n pixels, whatever the start's place within a register
// and the length: lengths up to 40 and a few past the four-register rounds, from every 2- or 4-byte step of a
// 32-byte register, at 16 and 32 bits, in each copy (AVX2's where the processor has it, then SSE2's).
template <typename P> void ExpectRowsStored(const char* copy)
{
    // Before each store the whole buffer is set to the guard value; any element outside [start,
    // start + n) that loses it was written outside the row.
    constexpr P kGuard = static_cast<P>(0xA5A5A5A5u);
    // The 16-bit instance keeps only the low half of this constant after the cast.
    const auto value = static_cast<P>(0x1234FEDCu);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    // One below, at and one above 64 and 128 pixels, plus one long odd length.
    for (int n : {63, 64, 65, 127, 128, 129, 203})
        lengths.push_back(n);
    // Aligned to 32 bytes, so each start is a known place within a register.
    alignas(32) P buffer[32 / sizeof(P) + 220];
    // Starts run 0 to 7 for 32-bit pixels and 0 to 15 for 16-bit ones. The buffer's 220 spare
    // elements hold the longest row, 203, from the last start with room left over.
    for (int start = 0; start < static_cast<int>(32 / sizeof(P)); ++start)
        for (int n : lengths)
        {
            std::fill(std::begin(buffer), std::end(buffer), kGuard);
            if constexpr (sizeof(P) == 4)
                Kest::StoreRow32(buffer + start, static_cast<std::size_t>(n), value);
            else
                Kest::StoreRow16(buffer + start, static_cast<std::size_t>(n), value);
            // Every element is checked, so a store that ends short, runs long or begins early
            // fails here.
            for (int i = 0; i < static_cast<int>(std::size(buffer)); ++i)
                ASSERT_EQ(buffer[i], i >= start && i < start + n ? value : kGuard)
                    << copy << " " << sizeof(P) * 8 << " bits, start " << start << " length " << n << " pixel " << i;
        }
}

// An opaque fill of an image whose rows lie end to end (no padding): whole rows (one store of them all), rows
// cut at either side, and a rectangle reaching past the image.
void ExpectImageFilled(const char* copy)
{
    std::mt19937 rng(41);
    // Widths 1 to 20 against four rectangles: rows 1 to 3 whole; the whole image with room past
    // every edge; every row without its first column; row 2 without its last column. With w = 1
    // the last two have width 0 and must change nothing.
    for (int w = 1; w <= 20; ++w)
        for (const Rect& r : {Rect(0, 1, w, 3), Rect(-2, -1, w + 5, 9), Rect(1, 0, w - 1, 5), Rect(0, 2, w - 1, 1)})
        {
            constexpr int kHeight = 5;
            constexpr std::uint32_t kGuard = 0xA5A5A5A5u;
            const std::vector<std::uint32_t> pixels = RandomPixels(rng, static_cast<std::size_t>(w * kHeight));
            // Eight guard words on each side, with the image starting at buffer[8]. The pitch
            // equals the width, so the rows sit end to end.
            std::vector<std::uint32_t> buffer(pixels.size() + 16, kGuard);
            std::copy(pixels.begin(), pixels.end(), buffer.begin() + 8);
            const std::uint32_t colour = 0xFF000000u | (rng() & 0xFFFFFFu);
            Kest::FillRectPixels(PixelTarget{buffer.data() + 8, w, kHeight, w}, r, Color(colour));
            for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
            {
                // x and y of word i within the image; for i < 8 they are negative and unused,
                // since the guard branch below covers those words.
                const int x = (i - 8) % w, y = (i - 8) / w;
                std::uint32_t want = kGuard;
                // Words past the last row (y >= 5) are the trailing guard. Inside the image, a
                // pixel takes the fill colour exactly when the rectangle holds it and otherwise
                // keeps its random value.
                if (i >= 8 && y < kHeight)
                {
                    const bool inside = x >= r.mX && x < r.mX + r.mWidth && y >= r.mY && y < r.mY + r.mHeight;
                    want = inside ? colour : pixels[static_cast<std::size_t>(i - 8)];
                }
                ASSERT_EQ(buffer[static_cast<std::size_t>(i)], want)
                    << copy << " width " << w << " rectangle " << r.mX << "," << r.mY << " " << r.mWidth << "x"
                    << r.mHeight << " word " << i;
            }
        }
}

TEST(BlendKernels, OpaqueFillRowsStoreExactlyTheirPixels)
{
    ExpectRowsStored<std::uint32_t>("default");
    ExpectRowsStored<std::uint16_t>("default");
    ExpectImageFilled("default");
#if defined(__SSE2__)
    // The flag is saved so it can be restored for later tests. A failing ASSERT inside a helper
    // returns only from that helper, so the restore below still runs.
    const bool old = Kest::gStoreRowsAvx2;
    // With the flag cleared, the same checks run through the SSE2 copy.
    Kest::gStoreRowsAvx2 = false;
    ExpectRowsStored<std::uint32_t>("sse2");
    ExpectRowsStored<std::uint16_t>("sse2");
    ExpectImageFilled("sse2");
    Kest::gStoreRowsAvx2 = old;
#endif
}

// ---- Kernels never reach outside their images.

// A target window of w x h pixels inside a buffer with a margin of canary pixels on every side.
struct GuardedTarget
{
    // Eight pixels of margin on every side; the canary fills the whole buffer first, then the
    // window is painted over it.
    static constexpr int kMargin = 8;
    static constexpr std::uint32_t kCanary = 0x5A5A5A5Au;

    // buffer's size uses pitch, which works because members are built in declaration order and
    // pitch is declared before buffer.
    GuardedTarget(int w, int h, std::uint32_t fill)
        : width(w), height(h), pitch(w + 2 * kMargin),
          buffer(static_cast<std::size_t>(pitch * (h + 2 * kMargin)), kCanary)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                At(x, y) = fill;
    }
    // Maps window coordinates to the buffer; x and y may go down to -kMargin to reach the margin.
    std::uint32_t& At(int x, int y) { return buffer[static_cast<std::size_t>((y + kMargin) * pitch + x + kMargin)]; }
    // The target starts at the window's first pixel and uses the buffer's pitch, so a write past a
    // row's end lands in the margin, not in the next row.
    PixelTarget Target() { return PixelTarget{&At(0, 0), width, height, pitch}; }
    // Scans every buffer word outside the window for the canary; a single changed word returns
    // false.
    [[nodiscard]] bool MarginIntact() const
    {
        for (int y = 0; y < height + 2 * kMargin; ++y)
            for (int x = 0; x < pitch; ++x)
            {
                const bool inside = x >= kMargin && x < kMargin + width && y >= kMargin && y < kMargin + height;
                if (!inside && buffer[static_cast<std::size_t>(y * pitch + x)] != kCanary)
                    return false;
            }
        return true;
    }

    int width;
    int height;
    int pitch;
    // Row-major, pitch words per row, height + 16 rows.
    std::vector<std::uint32_t> buffer;
};

TEST(BlendKernels, NoKernelReachesOutsideItsImages)
{
    // The source window is opaque green, its margin opaque magenta, the destination opaque black: red or
    // blue in the destination means a read outside the source, a changed canary a write outside the
    // destination. The buffers are exact allocations, so the sanitizer build also catches any stray access.
    constexpr int kSrcW = 12, kSrcH = 10, kMargin = 3;
    const int srcPitch = kSrcW + 2 * kMargin;
    // An 18 by 16 source buffer, all opaque magenta; only the 12 by 10 window at (3, 3) is
    // overwritten below.
    std::vector<std::uint32_t> srcBuffer(static_cast<std::size_t>(srcPitch * (kSrcH + 2 * kMargin)), 0xFFFF00FFu);
    // A run of 1 at every pixel means no pixel shares a run with the next one, which holds for any
    // pixel content.
    std::vector<std::uint8_t> runs(srcBuffer.size(), 1);
    for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x)
        {
            const std::size_t at = static_cast<std::size_t>((y + kMargin) * srcPitch + x + kMargin);
            // Pixels where (x + y) % 3 == 0 are half-transparent green and the rest opaque green,
            // so the blits meet both partial and opaque pixels.
            srcBuffer[at] = (x + y) % 3 == 0 ? 0x8000FF00u : 0xFF00FF00u;
        }
    PixelSource source;
    // bits points at the window's first pixel inside the margin, so reads past the window's edges
    // land on magenta instead of leaving the buffer.
    source.bits = srcBuffer.data() + kMargin * srcPitch + kMargin;
    source.width = kSrcW;
    source.height = kSrcH;
    source.pitch = srcPitch;
    // Run bytes are indexed like the pixels, offset by the same margin and pitch.
    const std::uint8_t* srcRuns = runs.data() + kMargin * srcPitch + kMargin;

    const Color white(255, 255, 255, 255), tint(200, 100, 50, 180), grey(90, 90, 90, 255);
    const Kest::Span spans[] = {{-3, 0, 50}, {2, -20, 100}, {5, 14, 9}, {40, 0, 5}, {7, 3, -4}, {9, 1, 30}};
    // A 16 by 16 coverage buffer with 200 in every byte.
    std::vector<std::uint8_t> coverage(16 * 16, 200);

    struct Case
    {
        const char* name;
        std::function<void(const PixelTarget&)> draw;
    };
    const Case cases[] = {
        {"fill past every edge", [&](const PixelTarget& t) { Kest::FillRectPixels(t, Rect(-5, -5, 100, 100), tint); }},
        {"opaque fill", [&](const PixelTarget& t) { Kest::FillRectPixels(t, Rect(10, -3, 50, 9), white); }},
        {"clear", [&](const PixelTarget& t) { Kest::ClearRectPixels(t, Rect(-1, 4, 1000, 2)); }},
        {"blit with runs past the source's far edges", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, 2, 2, source, Rect(4, 2, 30, 30), white, srcRuns, true); }},
        {"blit of a negative source rectangle", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, 2, 2, source, Rect(-4, -2, 30, 30), white, srcRuns, true); }},
        {"blit over the far edges", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, 15, 13, source, Rect(3, 3, 40, 40), white, nullptr, false); }},
        {"blit at negative position", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, -7, -9, source, Rect(0, 0, 12, 10), grey, nullptr, false); }},
        {"tinted blit, source past its edge", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, 0, 0, source, Rect(10, 8, 5, 5), tint, nullptr, false); }},
        {"negative size blit", [&](const PixelTarget& t)
         { Kest::NormalBlitPixels(t, 0, 0, source, Rect(3, 3, -5, 4), white, nullptr, false); }},
        {"additive blit",
         [&](const PixelTarget& t) { Kest::AdditiveBlitPixels(t, -3, 5, source, Rect(-2, 1, 90, 90), tint, true); }},
        {"coverage spans", [&](const PixelTarget& t)
         { Kest::FillSpansWithCoveragePixels(t, spans, 6, tint, coverage.data(), -2, -1, 16, 16); }},
        {"line through", [&](const PixelTarget& t) { Kest::NormalDrawLinePixels(t, -30.5, -7, 50, 33.2, tint); }},
        {"steep additive line", [&](const PixelTarget& t) { Kest::AdditiveDrawLinePixels(t, 3, -100, 9, 100, white); }},
        {"far line", [&](const PixelTarget& t) { Kest::NormalDrawLinePixels(t, -1e12, 5, 1e12, 6, white); }},
        {"anti-aliased line",
         [&](const PixelTarget& t) { Kest::NormalDrawLineAAPixels(t, -10.3, 2.7, 40.9, 9.1, tint); }},
        {"steep anti-aliased line",
         [&](const PixelTarget& t) { Kest::NormalDrawLineAAPixels(t, 18.9, -5.5, 14.2, 30.6, white); }},
        {"anti-aliased line along an edge",
         [&](const PixelTarget& t) { Kest::NormalDrawLineAAPixels(t, 0.2, 0.9, 19.9, 14.1, white); }},
        {"rotated",
         [&](const PixelTarget& t) {
             Kest::RotatedBlitPixels(t, source, 4.5f, -3.25f, Rect(0, 0, 12, 10), Rect(-10, -10, 90, 90), white, 0, 0.7,
                                     6, 5);
         }},
        {"rotated, tinted, additive", [&](const PixelTarget& t)
         { Kest::RotatedBlitPixels(t, source, 10, 8, Rect(2, 1, 30, 30), Rect(0, 0, 20, 15), tint, 1, -2.5, 0, 0); }},
        {"rotated upside down",
         [&](const PixelTarget& t) {
             Kest::RotatedBlitPixels(t, source, 18.5f, 12.5f, Rect(0, 0, 12, 10), Rect(0, 0, 20, 15), white, 0, 3.14159,
                                     0, 0);
         }},
        {"rotated float blit",
         [&](const PixelTarget& t) {
             Kest::RotatedBlitPixels(t, source, 0.5f, 0.5f, Rect(0, 0, 12, 10), Rect(0, 0, 20, 15), white, 0, 0, 0, 0);
         }},
        {"nearest stretch past the source", [&](const PixelTarget& t)
         { Kest::StretchBlitNearestPixels(t, source, Rect(-5, -5, 40, 40), DoubleRect(-3, -3, 30, 30), white); }},
        {"smooth stretch, shrinking", [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(-2, 3, 7, 5), DoubleRect(0.5, 0.25, 11.5, 9.75)); }},
        {"smooth stretch, enlarging", [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(1, 1, 45, 33), DoubleRect(0.3, 0.6, 11.7, 9.4)); }},
        {"smooth stretch, source past the image", [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(0, 0, 20, 15), DoubleRect(-4, -4, 30, 30)); }},
        {"smooth stretch, thin source", [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(0, 0, 20, 15), DoubleRect(11.5, 9.5, 0.5, 0.5)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh 20 by 15 opaque black target, so no case sees another's pixels.
        GuardedTarget dst(20, 15, 0xFF000000u);
        c.draw(dst.Target());
        EXPECT_TRUE(dst.MarginIntact());
        // Fills and lines bring their own colour; only the blits must show no magenta.
        const std::string name = c.name;
        // Whether a case is a blit is read from its name; a new blit case must have one of these
        // words in its name to get the colour check.
        const bool blit = name.find("blit") != std::string::npos || name.find("rotated") != std::string::npos ||
                          name.find("stretch") != std::string::npos;
        for (int y = 0; blit && y < dst.height; ++y)
        {
            // Red and blue both zero in every window pixel means no magenta came through; green
            // and alpha may hold any value.
            for (int x = 0; x < dst.width; ++x)
                ASSERT_EQ(dst.At(x, y) & 0x00FF00FFu, 0u) << "pixel " << x << "," << y << " " << Hex(dst.At(x, y));
        }
    }
}

// ---- Lines.

std::vector<std::uint32_t> DrawOn(int w, int h, const std::function<void(const PixelTarget&)>& draw)
{
    // The pitch equals the width; every pixel starts opaque black, which Lit treats as unlit.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h), 0xFF000000u);
    draw(PixelTarget{pixels.data(), w, h, w});
    return pixels;
}

// Lists, in row-major order, the (x, y) of every pixel that differs from opaque black.
std::vector<std::pair<int, int>> Lit(const std::vector<std::uint32_t>& pixels, int w)
{
    std::vector<std::pair<int, int>> lit;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != 0xFF000000u)
            lit.emplace_back(static_cast<int>(i) % w, static_cast<int>(i) / w);
    return lit;
}

TEST(BlendKernels, MidpointLineWalksFromTheSmallerMajorEnd)
{
    using Pixels = std::vector<std::pair<int, int>>;
    struct Case
    {
        double x1, y1, x2, y2;
        Pixels pixels; // row by row
    };
    // The first two cases are one line drawn both ways and must light the same pixels. The steep
    // third lights column 1, rows 0 to 3, from endpoints (1.9, 0.7) and (1.2, 3.9). The last,
    // shorter than a pixel, lights one pixel.
    const Case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {1.9, 0.7, 1.2, 3.9, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {0, 3, 3, 0, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {4, 4, 4.6, 4.2, {{4, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        const auto pixels = DrawOn(8, 8,
                                   [&](const PixelTarget& t) {
                                       Kest::NormalDrawLinePixels(t, c.x1, c.y1, c.x2, c.y2, Color(255, 255, 255, 255));
                                   });
        EXPECT_EQ(Lit(pixels, 8), c.pixels);
        // White at full alpha over opaque black gives 0xFFFEFEFE, not pure white, so this also
        // pins the kernel's exact arithmetic.
        for (const auto& [x, y] : c.pixels)
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 8 + x)], 0xFFFEFEFEu);
    }
}

TEST(BlendKernels, LinesCutAtTheImageEdgeDrawTheSamePixels)
{
    // A line drawn into a small image must light exactly the pixels that the same line, moved into the
    // middle of a large image, lights there: the walk's start is computed, not stepped, past the edges.
    std::mt19937 rng(3);
    const Color colour(250, 120, 30, 200);
    for (int round = 0; round < 120; ++round)
    {
        // Integer endpoints from -50 to 69, so many lines cross the 20 by 20 image or lie outside
        // it.
        const double x1 = static_cast<int>(rng() % 120) - 50, y1 = static_cast<int>(rng() % 120) - 50;
        const double x2 = static_cast<int>(rng() % 120) - 50, y2 = static_cast<int>(rng() % 120) - 50;
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " to " << x2 << "," << y2);
        // Plain, additive and anti-aliased lines each get the same endpoints.
        for (int kind = 0; kind < 3; ++kind)
        {
            auto draw = [&](const PixelTarget& t, double shift)
            {
                if (kind == 0)
                    Kest::NormalDrawLinePixels(t, x1 + shift, y1 + shift, x2 + shift, y2 + shift, colour);
                else if (kind == 1)
                    Kest::AdditiveDrawLinePixels(t, x1 + shift, y1 + shift, x2 + shift, y2 + shift, colour);
                else
                    Kest::NormalDrawLineAAPixels(t, x1 + shift, y1 + shift, x2 + shift, y2 + shift, colour);
            };
            const auto small = DrawOn(20, 20, [&](const PixelTarget& t) { draw(t, 0); });
            // Shifted by 60, every endpoint lands between 10 and 129, so the whole line lies
            // inside the 140 by 140 image; pixel (x, y) of the small image must equal pixel (x +
            // 60, y + 60) of the large one.
            const auto large = DrawOn(140, 140, [&](const PixelTarget& t) { draw(t, 60); });
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(small[static_cast<std::size_t>(y * 20 + x)],
                              large[static_cast<std::size_t>((y + 60) * 140 + x + 60)])
                        << "kind " << kind << " pixel " << x << "," << y;
        }
    }
}

// The 32-bit FNV-1a hash over each pixel's four bytes, low byte first; changing the byte order
// would change every recorded hash.
std::uint32_t Fnv1a(const std::vector<std::uint32_t>& pixels)
{
    std::uint32_t hash = 2166136261u;
    for (const std::uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((p >> shift) & 0xFF)) * 16777619u;
    return hash;
}

// A small picture with every alpha class and distinct colours per pixel.
std::vector<std::uint32_t> Fixture(int w, int h)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Alpha is 0 where (x + 2y) % 5 == 0, else 255 where x * y % 3 == 0, else 60 + 25x.
            // For example, (3, 1) gives 0 and (2, 1) gives 110. The last case fits in a byte only
            // up to x = 7, which the 7-wide fixture keeps.
            const std::uint32_t alpha = (x + 2 * y) % 5 == 0 ? 0u
                                        : (x * y) % 3 == 0   ? 255u
                                                             : 60u + 25u * static_cast<std::uint32_t>(x);
            // Red, green and blue step by 37 per column, 53 per row and 29 per column-plus-row,
            // each modulo 256.
            pixels.push_back((alpha << 24) | (static_cast<std::uint32_t>(x * 37 % 256) << 16) |
                             (static_cast<std::uint32_t>(y * 53 % 256) << 8) |
                             static_cast<std::uint32_t>((x + y) * 29 % 256));
        }
    return pixels;
}

// Points at the vector's storage without copying, with pitch equal to width; the vector must
// outlive the source and keep its size.
PixelSource SourceOf(const std::vector<std::uint32_t>& pixels, int w, int h)
{
    PixelSource s;
    s.bits = pixels.data();
    s.width = w;
    s.height = h;
    s.pitch = w;
    return s;
}

// Opaque over opaque takes a shortcut of its own: every pair of channel bytes, both pixels opaque, through
// the over row and the nearest stretch of an opaque source (which samples it in fours).
TEST(BlendKernels, OpaqueOverOpaqueGivesTheBitsOfTheFormula)
{
    std::vector<std::uint32_t> src, dst;
    for (std::uint32_t i = 0; i < 65536; ++i)
    {
        // The low byte of i is the source key and the high byte the destination key. Each key sets
        // red to itself, green to 7 times it and blue to 13 times it, modulo 256, so all 65536 red
        // pairs occur.
        const std::uint32_t s = i & 255u, d = i >> 8;
        src.push_back(0xFF000000u | s << 16 | ((s * 7) & 255u) << 8 | ((s * 13) & 255u));
        dst.push_back(0xFF000000u | d << 16 | ((d * 7) & 255u) << 8 | ((d * 13) & 255u));
    }
    std::vector<std::uint32_t> out = dst;
    Kest::OverRow(out.data(), src.data(), static_cast<int>(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], Kest::BlendOverBlueSplit(dst[i], src[i], 255)) << "s " << Hex(src[i]) << " d " << Hex(dst[i]);

    // A 256 x 256 source stretched by 1.5 onto a 384 x 384 destination of the same pixels.
    const PixelSource source = SourceOf(src, 256, 256);
    // Destination pixels are taken from dst at stride 31 modulo 65536, spreading the keys across
    // the picture.
    std::vector<std::uint32_t> picture(384 * 384);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = dst[(i * 31) % dst.size()];
    std::vector<std::uint32_t> stretched = picture;
    Kest::StretchBlitNearestPixels(PixelTarget{stretched.data(), 384, 384, 384}, source, Rect(0, 0, 384, 384),
                                   DoubleRect(0, 0, 256, 256), Color(255, 255, 255, 255));
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 384; ++x)
        {
            const auto i = static_cast<std::size_t>(y * 384 + x);
            // Nearest sampling at scale 1.5 must read source x * 2 / 3 by integer division:
            // destination columns 0, 1, 2 and 3 read source columns 0, 0, 1 and 2.
            const std::uint32_t s = src[static_cast<std::size_t>((y * 2 / 3) * 256 + x * 2 / 3)];
            ASSERT_EQ(stretched[i], Kest::BlendOverBlueSplit(picture[i], s, 255)) << x << "," << y;
        }
}

TEST(BlendKernels, DrawingsMatchTheirRecordedPictures)
{
    // Golden hashes of small drawings (the destination is a grey gradient with varying alpha). A change
    // here is a change of the pixels every game frame shows: check it on purpose, then update the value.
    const std::vector<std::uint32_t> picture = Fixture(7, 6);
    const PixelSource source = SourceOf(picture, 7, 6);
    struct Case
    {
        const char* name;
        std::uint32_t hash;
        std::function<void(const PixelTarget&)> draw;
    };
    const Color white(255, 255, 255, 255), tint(250, 180, 40, 170);
    const Case cases[] = {
        {"rotated 30 degrees", 0x9378097Au,
         [&](const PixelTarget& t)
         {
             Kest::RotatedBlitPixels(t, source, 3.5f, 2.25f, Rect(0, 0, 7, 6), Rect(0, 0, 16, 12), white, 0,
                                     0.5235987755982988, 3.5f, 3.0f);
         }},
        {"rotated, tinted", 0xBE26A09Bu,
         [&](const PixelTarget& t)
         { Kest::RotatedBlitPixels(t, source, 5, 1, Rect(1, 0, 6, 6), Rect(0, 0, 16, 12), tint, 0, -1.2, 0, 0); }},
        {"rotated, additive", 0x625DB74Fu,
         [&](const PixelTarget& t) {
             Kest::RotatedBlitPixels(t, source, 8.2f, 4.9f, Rect(0, 0, 7, 6), Rect(0, 0, 16, 12), white, 1, 2.0, 3, 3);
         }},
        {"rotated, additive tinted", 0x65F58B48u,
         [&](const PixelTarget& t)
         { Kest::RotatedBlitPixels(t, source, 2, 2, Rect(0, 0, 7, 6), Rect(2, 1, 12, 10), tint, 1, 0.3, 1, 1); }},
        {"float position", 0x8FB1162Au,
         [&](const PixelTarget& t) {
             Kest::RotatedBlitPixels(t, source, 4.25f, 3.75f, Rect(0, 0, 7, 6), Rect(0, 0, 16, 12), white, 0, 0.0, 0,
                                     0);
         }},
        {"smooth shrink", 0xE705142Au,
         [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(2, 3, 4, 3), DoubleRect(0, 0, 7, 6)); }},
        {"smooth shrink, fractional source", 0xD941BA13u,
         [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(1, 1, 5, 4), DoubleRect(0.4, 0.7, 6.1, 5.2)); }},
        {"smooth enlarge", 0xE2144873u,
         [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(0, 0, 16, 12), DoubleRect(0, 0, 7, 6)); }},
        {"smooth enlarge, one column", 0xD8845E8Fu,
         [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(3, 0, 1, 12), DoubleRect(2, 0, 3, 6)); }},
        {"smooth mixed", 0x6E38EF69u,
         [&](const PixelTarget& t)
         { Kest::StretchBlitSmoothPixels(t, source, Rect(0, 2, 15, 3), DoubleRect(1.5, 0.5, 5, 5.5)); }},
        {"nearest", 0x74D54B5Au,
         [&](const PixelTarget& t)
         { Kest::StretchBlitNearestPixels(t, source, Rect(1, 1, 13, 9), DoubleRect(0.5, 0, 6.5, 6), white); }},
        {"anti-aliased lines", 0xA315DAC8u,
         [&](const PixelTarget& t)
         {
             Kest::NormalDrawLineAAPixels(t, 0.5, 0.25, 15.75, 6.5, white);
             Kest::NormalDrawLineAAPixels(t, 12.3, 0.1, 3.6, 11.8, tint);
             Kest::NormalDrawLineAAPixels(t, 1.1, 11.2, 14.9, 10.1, Color(20, 200, 90, 255));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels;
        // Destination alpha is x * 16 + 15, from 15 in column 0 to 255 in column 15, and every
        // colour byte is the grey y * 20, from 0 to 220.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.push_back((static_cast<std::uint32_t>(x * 16 + 15) << 24) |
                                 0x010101u * static_cast<std::uint32_t>(y * 20));
        c.draw(PixelTarget{pixels.data(), 16, 12, 16});
        // On a mismatch the message prints the new hash, for updating the case once the change is
        // meant.
        EXPECT_EQ(Fnv1a(pixels), c.hash) << "new hash 0x" << Hex(Fnv1a(pixels));
    }
}

TEST(BlendKernels, FractionalPositionBlendsFourSourcePixels)
{
    // Four distinct opaque colours around (1, 1); placed half a pixel right and down, destination pixel
    // (2, 2) samples the middle of them with equal weights.
    std::vector<std::uint32_t> picture(9, 0xFF000000u);
    picture[4] = 0xFFC80000u; // (1, 1) red
    picture[5] = 0xFF00C800u; // (2, 1) green
    picture[7] = 0xFF0000C8u; // (1, 2) blue
    picture[8] = 0xFFC8C8C8u; // (2, 2) grey
    const PixelSource source = SourceOf(picture, 3, 3);
    std::vector<std::uint32_t> pixels(16, 0xFF000000u);
    // Untinted, mode 0, angle 0 and no centre offset: a plain placement at (0.5, 0.5).
    Kest::RotatedBlitPixels(PixelTarget{pixels.data(), 4, 4, 4}, source, 0.5f, 0.5f, Rect(0, 0, 3, 3), Rect(0, 0, 4, 4),
                            Color(255, 255, 255, 255), 0, 0.0, 0.0f, 0.0f);
    const std::uint32_t mixed = pixels[2 * 4 + 2];
    // All four sampled texels are opaque, so the mix is opaque too.
    EXPECT_EQ(mixed >> 24, 0xFFu);
    for (const int shift : {16, 8, 0})
    {
        const int channel = static_cast<int>((mixed >> shift) & 0xFF);
        // Half of 200 from two of the four texels, less what the weights lose to truncation.
        EXPECT_EQ(channel, 98) << "shift " << shift;
    }
    // The first column and row sample at fraction 0.5 outside the source: they stay as they were.
    EXPECT_EQ(pixels[0], 0xFF000000u);
}

#if defined(__SSE2__)
TEST(BlendKernels, BilinearSumsMatchWideArithmetic)
{
    // The 16-bit lanes of the rotated blits' sample against the same sums taken in 64 bits, over random
    // texels (alphas mostly 0 or 255) and positions, untinted and with every tint alpha.
    std::mt19937 rng(31);
    int failures = 0;
    // 200000 rounds, ending early after five mismatches.
    for (int round = 0; round < 200000 && failures < 5; ++round)
    {
        const std::vector<std::uint32_t> t = RandomPixels(rng, 4);
        // u and v lie below 2^25; both sides use the same BilinearWeights, so only the sums are
        // under test.
        const auto u = static_cast<std::int64_t>(rng() % 0x2000000u), v = static_cast<std::int64_t>(rng() % 0x2000000u);
        const int tintAlpha = static_cast<int>(rng() & 255u);
        const bool tinted = (round & 1) != 0;
        const std::array<std::uint64_t, 4> bilinear = Kest::BilinearWeights(u, v);
        std::uint32_t want[4] = {0, 0, 0, 0}; // blue, green, red, weight
        for (int i = 0; i < 4; ++i)
        {
            // Each texel's weight is its bilinear weight times its alpha, shifted down 16 bits;
            // when tinted, it is further scaled by tintAlpha / 256, truncating.
            std::uint64_t w = (bilinear[static_cast<std::size_t>(i)] * (t[static_cast<std::size_t>(i)] >> 24)) >> 16;
            if (tinted)
                w = static_cast<std::uint64_t>(tintAlpha) * w / 256;
            // k = 0, 1 and 2 take bits 0–7, 8–15 and 16–23, so want holds blue, green, red and
            // then the total weight.
            for (int k = 0; k < 3; ++k)
                want[k] += static_cast<std::uint32_t>(w * ((t[static_cast<std::size_t>(i)] >> (8 * k)) & 0xFF));
            want[3] += static_cast<std::uint32_t>(w);
        }
        // _mm_set_epi32 lists lanes from high to low, so t[0] sits in the lowest lane with t[1]
        // above it; t[2] and t[3] fill bottom the same way.
        const __m128i top = _mm_set_epi32(0, 0, static_cast<int>(t[1]), static_cast<int>(t[0]));
        const __m128i bottom = _mm_set_epi32(0, 0, static_cast<int>(t[3]), static_cast<int>(t[2]));
        const __m128i alpha = _mm_set1_epi16(static_cast<std::int16_t>(tintAlpha));
        const __m128i sums = tinted ? Kest::BilinearSumsSse2<true>(top, bottom, u, v, alpha)
                                    : Kest::BilinearSumsSse2<false>(top, bottom, u, v, alpha);
        // The first four 16-bit lanes read back zero-extended, so a match also requires each wide
        // sum to fit in 16 bits.
        const std::uint32_t got[4] = {static_cast<std::uint32_t>(_mm_extract_epi16(sums, 0)),
                                      static_cast<std::uint32_t>(_mm_extract_epi16(sums, 1)),
                                      static_cast<std::uint32_t>(_mm_extract_epi16(sums, 2)),
                                      static_cast<std::uint32_t>(_mm_extract_epi16(sums, 3))};
        if (!std::equal(got, got + 4, want))
        {
            ++failures;
            ADD_FAILURE() << "round " << round << " u " << u << " v " << v << " tint alpha " << tintAlpha << ": weight "
                          << got[3] << " want " << want[3] << ", blue " << got[0] << " want " << want[0];
        }
    }
}
#endif

TEST(BlendKernels, RotatedBlitGivesTheBitsOfItsPixelFormula)
{
    // Random sources (as pixels and through a palette) turned onto random destinations (alphas mostly 0 or
    // 255, so the opaque-destination shortcut runs), against the blend of each sample written out whole.
    std::mt19937 rng(43);
    // A 13 by 11 picture, plus a 256-entry palette with random indices, give two sources of the
    // same size.
    const std::vector<std::uint32_t> picture = RandomPixels(rng, 13 * 11);
    std::vector<std::uint32_t> palette = RandomPixels(rng, 256);
    std::vector<std::uint8_t> indices(picture.size());
    for (std::uint8_t& i : indices)
        i = static_cast<std::uint8_t>(rng());
    PixelSource paletted;
    paletted.indices = indices.data();
    paletted.palette = palette.data();
    paletted.width = 13;
    paletted.height = 11;
    paletted.pitch = 13;
    struct Turn
    {
        float x, y;
        double angle;
        float cx, cy;
    };
    const Turn turns[] = {{9.5f, 6.25f, 0.5, 6.5f, 5.5f},
                          {20.0f, 3.0f, 2.7, 0.0f, 0.0f},
                          {-3.3f, 12.8f, -1.1, 4.0f, 2.0f},
                          {7.25f, 8.75f, 0.0, 0.0f, 0.0f}};
    for (const bool usePalette : {false, true})
        for (const int mode : {0, 1})
            for (const Color& c : kTints)
                for (const Turn& turn : turns)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "palette " << usePalette << " mode " << mode << " tint " << c.mRed << ","
                                 << c.mGreen << "," << c.mBlue << "," << c.mAlpha << " angle " << turn.angle);
                    const PixelSource source = usePalette ? paletted : SourceOf(picture, 13, 11);
                    const Rect src(1, 1, 12, 10);
                    // A fresh random 40 by 30 destination for each combination; want is its copy,
                    // which the pixel formula rewrites.
                    std::vector<std::uint32_t> dst = RandomPixels(rng, 40 * 30);
                    std::vector<std::uint32_t> want = dst;
                    Kest::RotatedWalk walk;
                    // Each turn must reach the destination; otherwise the walk would yield no rows
                    // to compare.
                    ASSERT_TRUE(Kest::StartRotatedWalk(turn.x, turn.y, src, Rect(0, 0, 40, 30), turn.angle, turn.cx,
                                                       turn.cy, walk));
                    // Only the colour with all four channels at 255 counts as untinted; every
                    // other kTints entry, including the tint of alpha 0, takes the tinted path.
                    const bool tinted = !(c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255);
                    // The walk hands over each destination pixel it reaches, together with its
                    // source coordinates. Only those pixels of want are rewritten, so any pixel
                    // the blit changes outside the walk shows as a difference.
                    Kest::WalkRotatedRows(
                        walk,
                        [&](std::int64_t row, std::int64_t column, std::int64_t u, std::int64_t v)
                        {
                            const TestSupport::RotatedSample sample =
                                TestSupport::SampleRotated(source, src.mX, src.mY, u, v, tinted, c.mAlpha);
                            const int a = static_cast<int>(sample.weight);
                            int sum[3];
                            for (int k = 0; k < 3; ++k)
                                sum[k] = static_cast<int>(sample.sum[k]);
                            // Tint channels scale a sum by (c + 1) / 256, truncating: a channel of
                            // 255 keeps the sum whole, and a channel of 0 keeps 1/256 of it.
                            const int tint[3] = {c.mRed + 1, c.mGreen + 1, c.mBlue + 1};
                            if (tinted)
                                for (int k = 0; k < 3; ++k)
                                    sum[k] = sum[k] * tint[k] / 256;
                            std::uint32_t& d = want[static_cast<std::size_t>(row * 40 + column)];
                            // k = 0 reads bits 16–23, k = 1 bits 8–15 and k = 2 bits 0–7: red,
                            // green and blue, the order pack writes them in.
                            auto channel = [&](int k) { return static_cast<int>((d >> (16 - 8 * k)) & 0xFF); };
                            auto pack = [](int alpha, int r, int g, int b)
                            {
                                return (static_cast<std::uint32_t>(alpha) << 24) |
                                       (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                                       static_cast<std::uint32_t>(b);
                            };
                            // Mode 1 adds each sum / 256 to the destination byte, clamped at 255,
                            // and keeps the destination alpha, whatever the sample's weight.
                            if (mode == 1)
                            {
                                d = pack(static_cast<int>(d >> 24), std::min(255, channel(0) + sum[0] / 256),
                                         std::min(255, channel(1) + sum[1] / 256),
                                         std::min(255, channel(2) + sum[2] / 256));
                                return;
                            }
                            if (a == 0)
                                return;
                            // A weight of 251 or more writes the sample as opaque, replacing the
                            // destination.
                            if (a >= 251)
                            {
                                d = pack(255, sum[0] / 256, sum[1] / 256, sum[2] / 256);
                                return;
                            }
                            const int dA = static_cast<int>(d >> 24);
                            // The combined alpha on a 1-to-256 scale. For example, a = 128 over dA
                            // = 255 gives 256 - 128 * 1 / 256 = 256, stored as 255; over dA = 0 it
                            // gives 128, stored as 127.
                            const int outA = 256 - (256 - a) * (256 - dA) / 256;
                            int out[3];
                            for (int k = 0; k < 3; ++k)
                                out[k] = std::min(255, (sum[k] + (channel(k) * dA / 256) * (256 - a)) / outA);
                            d = pack(outA - 1, out[0], out[1], out[2]);
                        });
                    Kest::RotatedBlitPixels(PixelTarget{dst.data(), 40, 30, 40}, source, turn.x, turn.y, src,
                                            Rect(0, 0, 40, 30), c, mode, turn.angle, turn.cx, turn.cy);
                    int shown = 0;
                    // At most three differing pixels are reported per combination.
                    for (std::size_t i = 0; i < dst.size() && shown < 3; ++i)
                        if (dst[i] != want[i])
                        {
                            ++shown;
                            ADD_FAILURE() << "pixel " << i % 40 << "," << i / 40 << " gives " << Hex(dst[i])
                                          << ", formula " << Hex(want[i]);
                        }
                }
}

TEST(BlendKernels, StretchClippingCutsTheSourceInProportion)
{
    DoubleRect src;
    Rect dst;
    // The clip cuts the destination's left 5 of 80 columns. At a source-to-destination ratio of 40
    // / 80, that takes 2.5 off the source's left: x becomes 12.5 and width 75 * 0.5 = 37.5. Rows
    // 10 to 70 lie inside the clip, so the height stays 30.
    ASSERT_TRUE(Kest::ClipStretchRects(Rect(10, 20, 40, 30), Rect(5, 0, 100, 100), Rect(0, 10, 80, 60), src, dst));
    EXPECT_EQ(dst, Rect(5, 10, 75, 60));
    EXPECT_DOUBLE_EQ(src.mX, 12.5);
    EXPECT_DOUBLE_EQ(src.mY, 20);
    EXPECT_DOUBLE_EQ(src.mWidth, 37.5);
    EXPECT_DOUBLE_EQ(src.mHeight, 30);
    // Mirrored: the part cut on the left of the destination comes off the right of the source.
    ASSERT_TRUE(
        Kest::ClipStretchRectsMirrored(Rect(10, 20, 40, 30), Rect(5, 0, 100, 100), Rect(0, 10, 80, 60), src, dst));
    EXPECT_DOUBLE_EQ(src.mX, 10);
    EXPECT_DOUBLE_EQ(src.mWidth, 37.5);
    // A clip ending at 60 cuts 20 columns off the destination's right. Mirrored, these come off
    // the source's left as 10 pixels, leaving x 20 and width 30.
    ASSERT_TRUE(
        Kest::ClipStretchRectsMirrored(Rect(10, 20, 40, 30), Rect(0, 0, 60, 100), Rect(0, 10, 80, 60), src, dst));
    EXPECT_DOUBLE_EQ(src.mX, 20);
    EXPECT_DOUBLE_EQ(src.mWidth, 30);

    struct Refused
    {
        const char* name;
        Rect src, clip, dst;
    };
    // Each of these makes the clip return false: no overlap, a zero or negative destination side,
    // a negative source x, or a negative source size.
    const Refused refused[] = {
        {"clipped away", Rect(0, 0, 4, 4), Rect(100, 100, 5, 5), Rect(0, 0, 10, 10)},
        {"empty destination", Rect(0, 0, 4, 4), Rect(0, 0, 50, 50), Rect(0, 0, 0, 10)},
        {"negative destination", Rect(0, 0, 4, 4), Rect(0, 0, 50, 50), Rect(0, 0, 10, -3)},
        {"negative source x", Rect(-1, 0, 4, 4), Rect(0, 0, 50, 50), Rect(0, 0, 10, 10)},
        {"negative source size", Rect(0, 0, -4, 4), Rect(0, 0, 50, 50), Rect(0, 0, 10, 10)},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Kest::ClipStretchRects(r.src, r.clip, r.dst, src, dst));
    }
}

TEST(BlendKernels, RotatedBoundsAreTheClippedBoxOfTheTurnedCorners)
{
    DoubleRect box;
    // With angle 0 and centre offset (0, 0), the box is the source size placed at the given
    // position.
    ASSERT_TRUE(Kest::GetRotatedBounds(10, 20, Rect(0, 0, 8, 4), Rect(0, 0, 100, 100), 0.0, box, 0, 0));
    EXPECT_DOUBLE_EQ(box.mX, 10);
    EXPECT_DOUBLE_EQ(box.mY, 20);
    EXPECT_DOUBLE_EQ(box.mWidth, 8);
    EXPECT_DOUBLE_EQ(box.mHeight, 4);
    // A quarter turn about the centre swaps the extents around it.
    ASSERT_TRUE(Kest::GetRotatedBounds(10, 20, Rect(0, 0, 8, 4), Rect(0, 0, 100, 100), 1.5707963267948966, box, 4, 2));
    EXPECT_NEAR(box.mX, 12, 1e-5);
    EXPECT_NEAR(box.mY, 18, 1e-5);
    EXPECT_NEAR(box.mWidth, 4, 1e-5);
    EXPECT_NEAR(box.mHeight, 8, 1e-5);
    // Cut by the clip; nothing when the clip misses it.
    ASSERT_TRUE(Kest::GetRotatedBounds(-2.5f, 1, Rect(0, 0, 8, 4), Rect(0, 0, 100, 100), 0.0, box, 0, 0));
    EXPECT_DOUBLE_EQ(box.mX, 0);
    EXPECT_DOUBLE_EQ(box.mWidth, 5.5);
    // At (50, 50) the box lies wholly past a 40 by 40 clip, so the call returns false.
    EXPECT_FALSE(Kest::GetRotatedBounds(50, 50, Rect(0, 0, 8, 4), Rect(0, 0, 40, 40), 0.0, box, 0, 0));
}

TEST(BlendKernels, MatrixStripPlacesTheSourceCornersAboutItsCentre)
{
    Matrix3 matrix;
    matrix.Scale(2.0f, 3.0f);
    // A 10 by 6 source rectangle at (4, 8) of a 20 by 16 texture, scaled 2 by 3 about (100, 50).
    const auto strip = Kest::MatrixBlitStrip(Rect(4, 8, 10, 6), 20, 16, matrix, 100.0f, 50.0f);
    struct Expected
    {
        float x, y, u, v;
    };
    // Half-extents 5 by 3, scaled to 10 by 9, give corners at x 90 and 110 and y 41 and 59, each
    // less half a pixel. u and v are the rectangle's edges over the texture size: 4 / 20 = 0.2, 14
    // / 20 = 0.7, 8 / 16 = 0.5, 14 / 16 = 0.875. The order is top left, top right, bottom left,
    // bottom right.
    const Expected expected[4] = {{89.5f, 40.5f, 0.2f, 0.5f},
                                  {109.5f, 40.5f, 0.7f, 0.5f},
                                  {89.5f, 58.5f, 0.2f, 0.875f},
                                  {109.5f, 58.5f, 0.7f, 0.875f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(strip[static_cast<std::size_t>(i)].x, expected[i].x);
        EXPECT_FLOAT_EQ(strip[static_cast<std::size_t>(i)].y, expected[i].y);
        EXPECT_FLOAT_EQ(strip[static_cast<std::size_t>(i)].u, expected[i].u);
        EXPECT_FLOAT_EQ(strip[static_cast<std::size_t>(i)].v, expected[i].v);
        EXPECT_EQ(strip[static_cast<std::size_t>(i)].color, 0xFFFFFFFFu);
    }
}

} // namespace
