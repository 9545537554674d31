/*
 * Tests MemoryImage, a 32-bit pixel buffer that ends in a guard word and builds several things
 * from its pixels: alpha flags, premultiplied display-format data, run-length alpha and additive
 * data, per-row alpha stretches and an 8-bit palette form. FakeHost plays the MemoryImageHost. It
 * records which images register and unregister, hands out an 8888 display, a 565 display or none,
 * says whether rendering is 3-D, and fakes texture read-back by filling the pixels with
 * textureFill. Fixture tests build images through Make, which registers each one with mHost. Many
 * tests check that reading the bits after a purge or palette conversion rebuilds them from
 * whichever copy remains.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/graphics/native_display.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using Kest::MemoryImage;
using Kest::MemoryImageHost;
using Kest::NativeDisplay;

// A 32-bit layout with eight bits per channel: red in bits 16 to 23, green in 8 to 15 and blue in
// 0 to 7. It is the fake host's default display.
NativeDisplay MakeDisplay8888()
{
    NativeDisplay display;
    display.BitsPerPixel = 32;
    display.RedMask = 0xFF0000;
    display.GreenMask = 0xFF00;
    display.BlueMask = 0xFF;
    display.RedBits = display.GreenBits = display.BlueBits = 8;
    display.RedShift = 16;
    display.GreenShift = 8;
    display.BlueShift = 0;
    return display;
}

// A 16-bit 5-6-5 layout where each channel keeps its top bits: 0xFF, 0x80, 0x40 become 31 << 11,
// 32 << 5 and 8, which is 0xFC08.
NativeDisplay MakeDisplay565()
{
    NativeDisplay display;
    display.BitsPerPixel = 16;
    display.RedMask = 0xF800;
    display.GreenMask = 0x07E0;
    display.BlueMask = 0x001F;
    display.RedBits = 5;
    display.GreenBits = 6;
    display.BlueBits = 5;
    display.RedShift = 11;
    display.GreenShift = 5;
    display.BlueShift = 0;
    return display;
}

// Stands in for the application: keeps the image set and plays the display and the 3-D renderer.
class FakeHost : public MemoryImageHost
{
public:
    // The image constructor calls this; ImagesRegisterWithTheirApplication and the copy test
    // inspect the resulting list.
    void AddMemoryImage(MemoryImage* image) override { images.push_back(image); }
    void RemoveMemoryImage(MemoryImage* image) override
    {
        // Erase-remove takes out every entry for the image, and removed counts the calls so a test
        // can see exactly one unregistration.
        images.erase(std::remove(images.begin(), images.end(), image), images.end());
        ++removed;
    }
    // Returning null when hasDisplay is false is how tests reach the paths that have no display
    // layout to convert into.
    const NativeDisplay* GetNativeDisplay() const override { return hasDisplay ? &display : nullptr; }
    bool Is3DAccelerated() const override { return is3D; }
    void DropImageTexture(MemoryImage* image) override
    {
        // Clearing the image's texture pointer makes the image see no texture afterwards;
        // textureDrops lets DropExtraBuffers be checked.
        ++textureDrops;
        image->SetTextureData(nullptr);
    }
    bool ReadBackTexture(MemoryImage* image) override
    {
        // A textureFill of zero reports a failed read-back, which StaleTextureReadsBackAsZeros
        // relies on. Otherwise every pixel, but not the guard word after them, gets the fill
        // colour, and readBacks shows how often the image asked.
        ++readBacks;
        if (textureFill == 0)
            return false;
        std::uint32_t* bits = image->GetBits();
        std::fill(bits, bits + image->GetWidth() * image->GetHeight(), textureFill);
        return true;
    }

    std::vector<MemoryImage*> images;
    int removed = 0;
    // Tests that need 565 replace this before making their images, so the purge converts into that
    // layout.
    NativeDisplay display = MakeDisplay8888();
    bool hasDisplay = true;
    // Only the 3-D tests turn this on; with it off, a purge keeps the pixels as NativeAlpha data,
    // as DropPixelBufferIn2DKeepsThePixelsAsNativeAlpha shows.
    bool is3D = false;
    int textureDrops = 0;
    int readBacks = 0;
    std::uint32_t textureFill = 0; // 0: the read-back fails
};

// The renderer's record is opaque to the image; any address stands for one.
Kest::TextureData* FakeTexture()
{
    // A function-local static gives the same non-null address on every call, valid for the whole
    // run.
    static int record = 0;
    return reinterpret_cast<Kest::TextureData*>(&record);
}

std::vector<std::uint32_t> Pixels(MemoryImage& image)
{
    // Copies width times height words, leaving out the guard word. Calling GetBits here is what
    // makes a purged or palette-form image rebuild its pixels in the tests below.
    const std::uint32_t* bits = image.GetBits();
    return std::vector<std::uint32_t>(bits, bits + image.GetWidth() * image.GetHeight());
}

std::vector<std::uint8_t> Bytes(const std::uint8_t* data, std::size_t count)
{
    // A null pointer yields an empty vector, so a missing buffer fails the comparison instead of
    // being read.
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + count);
}

class MemoryImageTest : public testing::Test
{
protected:
    // SetCurrent is static, so resetting it keeps a pointer to this fixture's mHost from outliving
    // the fixture and reaching a later test's default-constructed images.
    void TearDown() override { MemoryImageHost::SetCurrent(nullptr); }

    // An image of the given pixels, registered with the fake host.
    std::unique_ptr<MemoryImage> Make(const std::vector<std::uint32_t>& pixels, int width, int height)
    {
        // Constructing with &mHost registers the image; mHost is a fixture member and so outlives
        // every image a test body makes.
        auto image = std::make_unique<MemoryImage>(&mHost);
        image->SetBits(pixels.data(), width, height, true);
        return image;
    }

    FakeHost mHost;
};

TEST_F(MemoryImageTest, BitsEndWithTheGuardWord)
{
    MemoryImage image(&mHost);
    const std::vector<std::uint32_t> pixels = {1, 2, 3, 4, 5, 6};
    image.SetBits(pixels.data(), 3, 2, false);
    // The guard word sits right after the last pixel. Six pixels put it at index 6, the 2 by 2
    // resize below moves it to index 4, and Create(4, 4) zero-fills 16 words with it at index 16.
    EXPECT_EQ(image.GetBits()[6], MemoryImage::kGuardWord);
    // Pins the guard value itself, so a change to the constant is noticed.
    EXPECT_EQ(MemoryImage::kGuardWord, 0x4BEEFADEu);
    EXPECT_EQ(Pixels(image), pixels);

    image.SetBits(pixels.data(), 2, 2, false);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetBits()[4], MemoryImage::kGuardWord);

    image.Create(4, 4);
    // After Create, HasBits reports false although GetBits still returns a zeroed buffer.
    EXPECT_FALSE(image.HasBits());
    const std::uint32_t* bits = image.GetBits();
    EXPECT_EQ(std::count(bits, bits + 16, 0u), 16);
    EXPECT_EQ(bits[16], MemoryImage::kGuardWord);
}

TEST_F(MemoryImageTest, AlphaFlagsFollowThePixels)
{
    struct Case
    {
        std::vector<std::uint32_t> pixels;
        bool hasTrans, hasAlpha;
    };
    // HasTrans follows any pixel with alpha 0, and HasAlpha any alpha strictly between 0 and 255.
    // In the last case 0x01 and 0xFE count as partial and 0x00 as transparent, so both flags are
    // set.
    const Case cases[] = {
        {{0xFF000000, 0xFFFFFFFF, 0xFF123456}, false, false},
        {{0xFF000000, 0x00FFFFFF, 0xFF123456}, true, false},
        {{0xFF000000, 0x80FFFFFF, 0xFF123456}, false, true},
        {{0x01000000, 0xFE000000, 0x00000000}, true, true},
    };
    for (const Case& c : cases)
    {
        // The middle pixel differs in every case, so printing it names the failing case.
        SCOPED_TRACE(testing::Message() << std::hex << c.pixels[1]);
        auto image = Make(c.pixels, 3, 1);
        EXPECT_EQ(image->HasTrans(), c.hasTrans);
        EXPECT_EQ(image->HasAlpha(), c.hasAlpha);
        // Make sets pixels through SetBits, which leaves the flags freshly computed rather than
        // stale.
        EXPECT_FALSE(image->AlphaFlagsStale());
    }
}

TEST_F(MemoryImageTest, ForcedAlphaFlagsAreNotRecomputed)
{
    MemoryImage image(&mHost);
    image.ForceAlphaFlags(false, false);
    const std::vector<std::uint32_t> pixels = {0x00000000, 0x80FFFFFF};
    image.SetBits(pixels.data(), 2, 1, true);
    // Forcing before the pixels arrive wins over both SetBits and an explicit UpdateAlphaFlags,
    // even with an alpha-0 pixel and a partial one present.
    image.UpdateAlphaFlags();
    EXPECT_FALSE(image.HasTrans());
    EXPECT_FALSE(image.HasAlpha());
    // With neither flag set the raster format is X888; setting the transparency flag alone
    // switches it to ARGB8888.
    EXPECT_EQ(image.GetRasterFormatCode(), Kest::kRasterFormatX888);

    image.ForceAlphaFlags(true, false);
    EXPECT_EQ(image.GetRasterFormatCode(), Kest::kRasterFormatARGB8888);
}

TEST_F(MemoryImageTest, CreateSetsBothFlagsUntilRecomputed)
{
    MemoryImage image(&mHost);
    image.Create(4, 4);
    // Create reports both flags before any scan. The recompute sees only zero pixels, which have
    // alpha 0, so transparency stays and partial alpha goes.
    EXPECT_TRUE(image.HasTrans());
    EXPECT_TRUE(image.HasAlpha());
    image.UpdateAlphaFlags();
    EXPECT_TRUE(image.HasTrans());
    EXPECT_FALSE(image.HasAlpha());
}

TEST_F(MemoryImageTest, ChangeBookkeepingDropsDerivedData)
{
    // The alpha classes are opaque, transparent, partial, opaque, so every run is one pixel long
    // and the run data is 1, 1, 1, 1.
    auto image = Make({0xFF000000, 0x00000000, 0x80000000, 0xFF000000}, 4, 1);
    const int count = image->GetChangeCount();
    // Building the NativeAlpha and RLAdditive data first gives OnPixelsChanged something to drop.
    ASSERT_NE(image->GetNativeAlphaData(&mHost.display), nullptr);
    ASSERT_NE(image->GetRLAdditiveData(&mHost.display), nullptr);
    EXPECT_EQ(Bytes(image->GetRLAlphaData(), 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));

    std::uint32_t* bits = image->GetBits();
    bits[1] = 0xFF000000;
    bits[2] = 0xFF000000;
    // The image does not see edits made through GetBits until OnPixelsChanged. That call bumps the
    // change count, marks the alpha flags stale and drops the derived data. All four pixels are
    // now opaque, so the rebuilt run counts down 4, 3, 2, 1.
    image->OnPixelsChanged();
    EXPECT_EQ(image->GetChangeCount(), count + 1);
    EXPECT_TRUE(image->AlphaFlagsStale());
    EXPECT_FALSE(image->HasNativeAlphaData());
    EXPECT_EQ(Bytes(image->GetRLAlphaData(), 4), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_FALSE(image->HasTrans()); // the run data brought the flags up to date

    // Clear counts as one change and zeroes every pixel.
    image->Clear();
    EXPECT_EQ(image->GetChangeCount(), count + 2);
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>(4, 0)));

    // Handing the image its own bits changes nothing.
    image->SetBits(image->GetBits(), 4, 1, true);
    EXPECT_EQ(image->GetChangeCount(), count + 2);
}

TEST_F(MemoryImageTest, SetBitsWithoutPixelsGivesZeros)
{
    MemoryImage image(&mHost);
    // A null source gives width times height zero pixels. A negative width leaves width 0 with the
    // guard word at index 0, so the buffer holds only the guard.
    image.SetBits(nullptr, 2, 2, true);
    EXPECT_EQ(Pixels(image), (std::vector<std::uint32_t>(4, 0)));
    image.SetBits(nullptr, -3, 5, true);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetBits()[0], MemoryImage::kGuardWord);
}

TEST_F(MemoryImageTest, RLAlphaRunsCountDownToTheEndOfEachRun)
{
    // Classes: alpha 0, alpha 255, partial.
    auto row = Make({0x00000000, 0x00FFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0x80000000}, 6, 1);
    // Each byte counts the pixels left in the run of its class, itself included. Two transparent
    // pixels give 2, 1, three opaque ones 3, 2, 1, and the lone partial pixel 1. Colour does not
    // matter, so alpha-0 white joins alpha-0 black.
    EXPECT_EQ(Bytes(row->GetRLAlphaData(), 6), (std::vector<std::uint8_t>{2, 1, 3, 2, 1, 1}));

    // Runs end at the end of each row.
    auto twoRows = Make({0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}, 2, 2);
    // Four opaque pixels in a 2 by 2 image give 2, 1, 2, 1 because a run never carries over into
    // the next row.
    EXPECT_EQ(Bytes(twoRows->GetRLAlphaData(), 4), (std::vector<std::uint8_t>{2, 1, 2, 1}));

    auto column = Make({0xFF000000, 0xFF000000, 0x00000000}, 1, 3);
    // With width 1 every run is one pixel long, even for the two opaque pixels stacked in the
    // column.
    EXPECT_EQ(Bytes(column->GetRLAlphaData(), 3), (std::vector<std::uint8_t>{1, 1, 1}));
}

// Each row's stretches of pixels that are not transparent: partial and opaque runs join, a stretch longer than
// a run's 255 stays one, rows end their stretches, and a palette picture lists the same; changed pixels give
// new stretches.
TEST_F(MemoryImageTest, AlphaStretchesListEachRowsPixelsThatAreNotTransparent)
{
    // Spans come as start and end pairs, with the end exclusive. rowStart has height plus one
    // offsets, so row y's pairs lie between rowStart[y] and rowStart[y + 1]. Null spans give no
    // rows at all.
    const auto listed = [](MemoryImage& image)
    {
        const MemoryImage::AlphaStretches s = image.GetAlphaStretches();
        std::vector<std::vector<std::int32_t>> rows;
        if (s.spans == nullptr)
            return rows;
        for (int y = 0; y < image.GetHeight(); ++y)
            rows.emplace_back(s.spans + s.rowStart[y], s.spans + s.rowStart[y + 1]);
        return rows;
    };
    using Rows = std::vector<std::vector<std::int32_t>>;
    auto row = Make({0x00000000, 0x80FFFFFF, 0xFF000000, 0x00FFFFFF, 0x00000000, 0x01000000, 0x10000000}, 7, 1);
    // Pixels 0, 3 and 4 are transparent, pixel 1 is partial, 2 is opaque, and 5 and 6 are partial
    // with alpha 0x01 and 0x10. That gives the stretches [1, 3) and [5, 7).
    EXPECT_EQ(listed(*row), (Rows{{1, 3, 5, 7}}));

    std::vector<std::uint32_t> pixels(600, 0xFF00FF00);
    pixels[0] = pixels[299] = 0; // row 0: a stretch of 298 over two runs; row 1 starts transparent
    pixels[300] = 0x40000000;
    for (int x = 310; x < 600; ++x)
        pixels[static_cast<std::size_t>(x)] = 0;
    auto wide = Make(pixels, 300, 2);
    // In row 1, x 0 to 9 are not transparent: the partial pixel at index 300 plus the opaque ones
    // after it, up to where 310 onward turns transparent. That gives [0, 10), while row 0's
    // 298-pixel stretch stays one pair.
    EXPECT_EQ(listed(*wide), (Rows{{1, 299}, {0, 10}}));

    auto clear = Make({0, 0, 0, 0}, 2, 2);
    // An all-transparent image still has a row list with each row empty, unlike the null-spans
    // case.
    EXPECT_EQ(listed(*clear), (Rows{{}, {}}));

    auto palette = Make({0x00000000, 0xFF102030, 0xFF102030, 0x00000000, 0x80102030, 0x00000000}, 3, 2);
    // The palette form gives the same stretches as the bits would: [1, 3) in row 0, and only the
    // partial pixel, [1, 2), in row 1.
    ASSERT_TRUE(palette->Palettize());
    EXPECT_EQ(listed(*palette), (Rows{{1, 3}, {1, 2}}));

    std::uint32_t* bits = row->GetBits();
    bits[3] = 0xFF000000;
    bits[6] = 0;
    row->OnPixelsChanged();
    // Pixel 3 is now opaque and pixel 6 transparent, and OnPixelsChanged makes the next call
    // rebuild. Pixels 1 to 3 join into [1, 4), and only pixel 5 is left in the second stretch.
    EXPECT_EQ(listed(*row), (Rows{{1, 4, 5, 6}}));
}

TEST_F(MemoryImageTest, LongRunsAreCappedAt255)
{
    auto image = Make(std::vector<std::uint32_t>(300, 0xFF00FF00), 300, 1);
    // A run of 300 counts down from 300, but no byte exceeds 255. Pixels 0 to 45 have 300 down to
    // 255 left and store 255, which is 46 bytes; then 254 down to 1 follow.
    std::vector<std::uint8_t> expected(46, 255);
    for (int n = 254; n >= 1; --n)
        expected.push_back(static_cast<std::uint8_t>(n));
    ASSERT_EQ(expected.size(), 300u);
    EXPECT_EQ(Bytes(image->GetRLAlphaData(), 300), expected);
}

TEST_F(MemoryImageTest, NativeAlphaPremultipliesIntoTheDisplayLayout)
{
    struct Case
    {
        NativeDisplay display;
        std::uint32_t pixel;
        std::uint32_t native;
    };
    // Every case fits channel times (alpha plus 1), shifted right by 8. Alpha 0x80 gives 255 * 129
    // >> 8 = 128, 0x40 to 0x20 and 0x20 to 0x10; alpha 1 takes 255 to 1, and alpha 0 takes
    // everything to 0. The 565 cases then keep each channel's top bits: 128, 64, 32 give 16 << 11,
    // 16 << 5 and 4, which is 0x8204, with alpha left in the top byte.
    const Case cases[] = {
        {MakeDisplay8888(), 0xFF123456, 0xFF123456},
        {MakeDisplay8888(), 0x80FF4020, 0x80802010}, // (c * 129) >> 8
        {MakeDisplay8888(), 0x00FFFFFF, 0x00000000},
        {MakeDisplay8888(), 0x01FFFFFF, 0x01010101},
        {MakeDisplay565(), 0xFFFF8040, 0xFF00FC08},
        {MakeDisplay565(), 0x80FF8040, 0x80008204}, // 128, 64, 32 before the cut to 5-6-5 bits
    };
    for (const Case& c : cases)
    {
        // Printing the hex pixel with the bit depth tells the two display layouts apart in a
        // failure message.
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel << " at " << std::dec << c.display.BitsPerPixel);
        auto image = Make({c.pixel}, 1, 1);
        const std::uint32_t* native = image->GetNativeAlphaData(&c.display);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native[0], c.native);
    }
}

TEST_F(MemoryImageTest, NativeAlphaNeedsADisplay)
{
    auto image = Make({0xFF000000}, 1, 1);
    // Both display-dependent forms return null when no display layout is given.
    EXPECT_EQ(image->GetNativeAlphaData(nullptr), nullptr);
    EXPECT_EQ(image->GetRLAdditiveData(nullptr), nullptr);
}

TEST_F(MemoryImageTest, RLAdditiveSeparatesBlackFromColour)
{
    // A transparent white premultiplies to black.
    auto image = Make({0xFF000000, 0x80000000, 0x00FFFFFF, 0xFF010000, 0xFF000001}, 5, 1);
    // Premultiplied black and coloured pixels form separate runs. 0xFF000000, half-alpha black and
    // alpha-0 white are all black, giving 3, 2, 1. The two pixels with one channel at 1 make a
    // coloured run, 2, 1.
    EXPECT_EQ(Bytes(image->GetRLAdditiveData(&mHost.display), 5), (std::vector<std::uint8_t>{3, 2, 1, 2, 1}));
}

TEST_F(MemoryImageTest, DropPixelBufferIn2DKeepsThePixelsAsNativeAlpha)
{
    const std::vector<std::uint32_t> pixels = {0xFF123456, 0x80FF4020, 0x00000000, 0xFFFFFFFF};
    auto image = Make(pixels, 2, 2);
    // In 2-D with a display, the purge converts the pixels to NativeAlpha data, frees the bits and
    // records the request.
    image->DropPixelBuffer();
    EXPECT_TRUE(image->IsPurgeRequested());
    EXPECT_FALSE(image->HasBits());
    EXPECT_TRUE(image->HasNativeAlphaData());

    // The run data comes from the NativeAlpha data; the bits stay dropped.
    EXPECT_EQ(Bytes(image->GetRLAlphaData(), 4), (std::vector<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_FALSE(image->HasBits());

    // Premultiplying loses precision on partial alpha only.
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFF123456, 0x80FE3F1F, 0x00000000, 0xFFFFFFFF}));
    // Rebuilding from the premultiplied copy puts the guard word back after the four pixels.
    EXPECT_EQ(image->GetBits()[4], MemoryImage::kGuardWord);
}

TEST_F(MemoryImageTest, DropPixelBufferKeepsOnlyTheBitsTheDisplayKeeps)
{
    mHost.display = MakeDisplay565();
    auto image = Make({0xFFFF8040, 0xFF0F0F0F}, 2, 1);
    image->DropPixelBuffer();
    EXPECT_FALSE(image->HasBits());
    // Rebuilt pixels keep only the bits the 5-6-5 layout stores. 0xFF, 0x80, 0x40 keep their top
    // 5, 6 and 5 bits as 0xF8, 0x80, 0x40, and 0x0F in each channel becomes 0x08, 0x0C, 0x08.
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFFF88040, 0xFF080C08}));
}

TEST_F(MemoryImageTest, DropPixelBufferWithoutDisplayKeepsTheBits)
{
    mHost.hasDisplay = false;
    auto image = Make({0xFF123456}, 1, 1);
    // With no display the request is still recorded even though the bits stay, which lets
    // Reinitialize carry it out later.
    image->DropPixelBuffer();
    EXPECT_TRUE(image->IsPurgeRequested());
    EXPECT_TRUE(image->HasBits());

    // An image with no host cannot convert either, so it keeps its pixels unchanged.
    MemoryImage orphan(nullptr);
    orphan.SetBits(std::vector<std::uint32_t>{0xFF654321}.data(), 1, 1, true);
    orphan.DropPixelBuffer();
    EXPECT_TRUE(orphan.HasBits());
    EXPECT_EQ(Pixels(orphan), (std::vector<std::uint32_t>{0xFF654321}));

    // Once a display exists, a display change repeats the purge.
    mHost.hasDisplay = true;
    // Reinitialize acts on the recorded request now that the host has a display. 0xFF123456 is
    // fully opaque, so the round trip through NativeAlpha data returns it exactly.
    image->Reinitialize();
    EXPECT_FALSE(image->HasBits());
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFF123456}));
}

TEST_F(MemoryImageTest, DropPixelBufferIn3DLeavesTheTextureAsTheOnlyCopy)
{
    mHost.is3D = true;
    auto image = Make({0xFF010203, 0xFF040506}, 2, 1);
    image->DropPixelBuffer(); // no texture yet: the bits stay
    EXPECT_TRUE(image->HasBits());

    // Palettizing first shows that the 3-D purge frees the palette form too.
    ASSERT_TRUE(image->Palettize());
    image->SetTextureData(FakeTexture());
    // With a texture set, the purge frees the bits and the palette, leaving the texture as the
    // only copy.
    image->DropPixelBuffer();
    EXPECT_FALSE(image->HasBits());
    EXPECT_EQ(image->GetPalette(), nullptr);

    mHost.textureFill = 0xFFABCDEF;
    // Reading the pixels calls ReadBackTexture once and takes whatever it fills in.
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFFABCDEF, 0xFFABCDEF}));
    EXPECT_EQ(mHost.readBacks, 1);
    // The guard word is restored after the read-back pixels as well.
    EXPECT_EQ(image->GetBits()[2], MemoryImage::kGuardWord);
}

TEST_F(MemoryImageTest, StaleTextureReadsBackAsZeros)
{
    mHost.is3D = true;
    auto image = Make({0xFF010203}, 1, 1);
    image->SetTextureData(FakeTexture());
    image->DropPixelBuffer();
    // The fake reports failure because textureFill is 0, and the image then yields zeroed pixels;
    // the read-back is still attempted once.
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(mHost.readBacks, 1);
}

TEST_F(MemoryImageTest, PaletteSizedNativeDataIsNotReadAsPixels)
{
    // 400 pixels in palette form: the NativeAlpha data has one entry a palette entry, 256 in all.
    std::vector<std::uint32_t> pixels(400, 0xFF102030);
    pixels[7] = 0xFF405060;
    auto image = Make(pixels, 20, 20);
    ASSERT_TRUE(image->Palettize());
    ASSERT_NE(image->GetNativeAlphaData(&mHost.display), nullptr);

    // In 3-D the purge frees the palette form and leaves the texture as the only copy.
    mHost.is3D = true;
    image->SetTextureData(FakeTexture());
    // The rebuilt 400 pixels come from the texture read-back, not from the 256 palette-sized
    // NativeAlpha entries.
    image->DropPixelBuffer();
    ASSERT_EQ(image->GetPalette(), nullptr);
    mHost.textureFill = 0xFF405060;
    EXPECT_EQ(Pixels(*image), std::vector<std::uint32_t>(400, 0xFF405060));
    EXPECT_EQ(mHost.readBacks, 1);
}

TEST_F(MemoryImageTest, PalettizeKeepsColoursInOrderOfFirstAppearance)
{
    const std::vector<std::uint32_t> pixels = {0xFF000005, 0xFF000003, 0xFF000005, 0xFF000009, 0xFF000001, 0xFF000003};
    auto image = Make(pixels, 3, 2);
    ASSERT_TRUE(image->Palettize());
    EXPECT_TRUE(image->IsPalettized());
    EXPECT_FALSE(image->HasBits());
    const std::uint32_t* palette = image->GetPalette();
    ASSERT_NE(palette, nullptr);
    // Colours enter the palette in the order first seen, 5, 3, 9, 1, and each pixel stores its
    // colour's position: 0, 1, 0, 2, 3, 1.
    EXPECT_EQ(std::vector<std::uint32_t>(palette, palette + 4),
              (std::vector<std::uint32_t>{0xFF000005, 0xFF000003, 0xFF000009, 0xFF000001}));
    EXPECT_EQ(Bytes(image->GetPaletteIndices(), 6), (std::vector<std::uint8_t>{0, 1, 0, 2, 3, 1}));
    EXPECT_TRUE(image->Palettize()); // already in palette form

    // Reading the bits leaves the palette form; the palettized mark stays for the next display change.
    EXPECT_EQ(Pixels(*image), pixels);
    EXPECT_EQ(image->GetPalette(), nullptr);
    EXPECT_TRUE(image->IsPalettized());
}

TEST_F(MemoryImageTest, PalettizeStopsPast256Colours)
{
    std::vector<std::uint32_t> pixels;
    // Descending, with the top bit set on some, so the sorted table is filled out of order.
    for (std::uint32_t i = 0; i < 256; ++i)
        pixels.push_back(((i * 37u) % 256u) << 24 | (255u - i));
    // Multiplying by 37, an odd number, permutes 0 to 255. So all 256 alphas, and hence all 256
    // pixels, differ and the palette is exactly full.
    auto image256 = Make(pixels, 16, 16);
    ASSERT_TRUE(image256->Palettize());
    const std::uint32_t* palette = image256->GetPalette();
    // The palette holds the 256 colours in the pixels' own order.
    EXPECT_EQ(std::vector<std::uint32_t>(palette, palette + 256), pixels);
    EXPECT_EQ(Pixels(*image256), pixels);

    pixels.push_back(0x12345678);
    // 257 distinct colours is one too many; the last colour is repeated over the rest of the 257
    // by 2 buffer.
    pixels.resize(257 * 2, 0x12345678);
    auto image257 = Make(pixels, 257, 2);
    const int count = image257->GetChangeCount();
    // A failed conversion changes nothing: no palette, no palettized mark, and the bits and change
    // count stay as before.
    EXPECT_FALSE(image257->Palettize());
    EXPECT_FALSE(image257->IsPalettized());
    EXPECT_EQ(image257->GetPalette(), nullptr);
    EXPECT_TRUE(image257->HasBits());
    EXPECT_EQ(Pixels(*image257), pixels);
    EXPECT_EQ(image257->GetChangeCount(), count);
}

TEST(ConvertToPalette8, MapsEveryPixelBackToItsColour)
{
    // At most 256 candidates, many with the top bit set, in scrambled order.
    std::vector<std::uint32_t> pixels;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i)
    {
        // This linear congruential step yields a high nibble of (seed >> 16) % 16 and a low nibble
        // of seed >> 28, with zeros between. So at most 16 * 16 = 256 colours can occur.
        seed = seed * 1103515245u + 12345u;
        pixels.push_back(((seed >> 16) % 16u) * 0x10000000u + (seed >> 28));
    }
    std::vector<std::uint32_t> distinct;
    for (std::uint32_t p : pixels)
        if (std::find(distinct.begin(), distinct.end(), p) == distinct.end())
            distinct.push_back(p);
    // Fewer than 256 distinct colours leaves at least one palette entry unused, which the check
    // after the loop needs.
    ASSERT_LT(distinct.size(), 256u);

    std::vector<std::uint8_t> indices(pixels.size());
    // The fill value marks entries the conversion never writes.
    std::vector<std::uint32_t> palette(256, 0xDEADBEEF);
    ASSERT_TRUE(ConvertToPalette8(pixels.data(), 1000, 1, indices.data(), palette.data()));
    // Every index must lead back to its pixel's exact colour, and the first entries must be the
    // distinct colours in first-seen order.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(palette[indices[i]], pixels[i]);
    EXPECT_EQ(std::vector<std::uint32_t>(palette.begin(), palette.begin() + static_cast<long>(distinct.size())),
              distinct);
    EXPECT_EQ(palette[distinct.size()], 0xDEADBEEFu); // entries past the count are not written

    // An empty input with null buffers still reports success.
    EXPECT_TRUE(ConvertToPalette8(nullptr, 0, 0, nullptr, nullptr));
}

TEST_F(MemoryImageTest, PaletteFormFeedsAlphaFlagsAndRunData)
{
    // The pixels run transparent, transparent, opaque, opaque, opaque, partial. Their run data, 2,
    // 1, 3, 2, 1, 1, comes from the palette form without restoring the bits.
    auto image = Make({0x00000000, 0x00000000, 0xFF000000, 0xFF000000, 0xFF000000, 0x80000000}, 6, 1);
    ASSERT_TRUE(image->Palettize());
    EXPECT_EQ(Bytes(image->GetRLAlphaData(), 6), (std::vector<std::uint8_t>{2, 1, 3, 2, 1, 1}));
    EXPECT_FALSE(image->HasBits());

    // 256 entries of NativeAlpha data, one a palette entry; the run data goes through the indices.
    const std::uint32_t* native = image->GetNativeAlphaData(&mHost.display);
    ASSERT_NE(native, nullptr);
    // Entry 2 is the third colour seen, 0x80000000, whose black premultiplies to itself.
    EXPECT_EQ(native[2], 0x80000000u);
    // All six pixels are black after premultiplying, so one run counts down from 6 to 1.
    EXPECT_EQ(Bytes(image->GetRLAdditiveData(&mHost.display), 6), (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));

    // Without bits the alpha scan reads the whole palette; unused entries do not count as transparent.
    auto opaque = Make({0xFF102030, 0xFF405060}, 2, 1);
    ASSERT_TRUE(opaque->Palettize());
    // Marking the pixels changed makes UpdateAlphaFlags rescan, and since Palettize dropped the
    // bits, the rescan has only the palette form to read.
    opaque->OnPixelsChanged();
    opaque->UpdateAlphaFlags();
    EXPECT_FALSE(opaque->HasTrans());
    EXPECT_FALSE(opaque->HasAlpha());
}

TEST_F(MemoryImageTest, ReinitializeRepeatsPalettizeAndPurge)
{
    auto image = Make({0xFF000001, 0xFF000002}, 2, 1);
    ASSERT_TRUE(image->Palettize());
    image->DropPixelBuffer();
    // New pixels leave the palette form, but the requests stand.
    const std::vector<std::uint32_t> next = {0xFF000003, 0xFF000004};
    // New pixels discard the palette form that the earlier Palettize built.
    image->SetBits(next.data(), 2, 1, true);
    EXPECT_EQ(image->GetPalette(), nullptr);
    // Reinitialize repeats the conversion on the new pixels, with 0xFF000004 landing at index 1 as
    // the second colour seen. It then repeats the purge to NativeAlpha data.
    image->Reinitialize();
    ASSERT_NE(image->GetPalette(), nullptr);
    EXPECT_EQ(image->GetPalette()[1], 0xFF000004u);
    EXPECT_TRUE(image->HasNativeAlphaData());
    EXPECT_FALSE(image->HasBits());
    // Both new pixels are fully opaque, so rebuilding them returns them exactly.
    EXPECT_EQ(Pixels(*image), next);
}

TEST_F(MemoryImageTest, DropOperationsRebuildBitsFirst)
{
    auto image = Make({0xFF112233, 0x00000000}, 2, 1);
    // After the purge the bits are gone, and the run and additive data below are built from the
    // NativeAlpha copy.
    image->DropPixelBuffer();
    ASSERT_FALSE(image->HasBits());
    ASSERT_NE(image->GetRLAlphaData(), nullptr);
    ASSERT_NE(image->GetRLAdditiveData(&mHost.display), nullptr);

    // The RLAlpha data outlives a display change; the display-dependent data does not.
    image->DropNativeData();
    // DropNativeData first rebuilds the bits from the NativeAlpha copy, then frees that copy.
    EXPECT_TRUE(image->HasBits());
    EXPECT_FALSE(image->HasNativeAlphaData());
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFF112233, 0x00000000}));

    image->DropPixelBuffer();
    // DropExtraBuffers likewise rebuilds the bits before freeing the purged copy, and asks the
    // host to drop the texture, counted once.
    image->DropExtraBuffers();
    EXPECT_TRUE(image->HasBits());
    EXPECT_FALSE(image->HasNativeAlphaData());
    EXPECT_EQ(mHost.textureDrops, 1);
    EXPECT_EQ(Pixels(*image), (std::vector<std::uint32_t>{0xFF112233, 0x00000000}));
}

TEST_F(MemoryImageTest, ImagesRegisterWithTheirApplication)
{
    {
        MemoryImage image(&mHost);
        // Construction with a host adds the image to its list, and leaving the scope removes it
        // exactly once.
        EXPECT_EQ(mHost.images, (std::vector<MemoryImage*>{&image}));
        EXPECT_EQ(image.GetApp(), &mHost);
    }
    EXPECT_TRUE(mHost.images.empty());
    EXPECT_EQ(mHost.removed, 1);

    MemoryImageHost::SetCurrent(&mHost);
    // The default constructor registers with whatever host SetCurrent last set.
    MemoryImage byDefault;
    EXPECT_EQ(byDefault.GetApp(), &mHost);
    EXPECT_EQ(mHost.images.size(), 1u);
    MemoryImageHost::SetCurrent(nullptr);
    // With no current host the image has no application.
    MemoryImage orphan;
    EXPECT_EQ(orphan.GetApp(), nullptr);
    orphan.DropTexture(); // no application: nothing to ask
}

TEST_F(MemoryImageTest, CopyTakesPixelsInTheirFormAndRegisters)
{
    auto source = Make({0xFF000001, 0x80000002, 0xFF000001, 0x00000000}, 2, 2);
    // mNumCols is a public field, set directly so the copy can be checked to carry it.
    source->mNumCols = 2;
    source->SetVolatile(true);
    source->SetTextureFlags(5);
    source->SetTextureData(FakeTexture());
    source->ForceAlphaFlags(true, true);

    // Copying registers the new image with the same host, bringing the list to two.
    MemoryImage copy(*source);
    EXPECT_EQ(mHost.images.size(), 2u);
    EXPECT_EQ(copy.GetApp(), &mHost);
    EXPECT_EQ(copy.mNumCols, 2);
    EXPECT_EQ(copy.GetChangeCount(), source->GetChangeCount());
    EXPECT_TRUE(copy.IsVolatile());
    EXPECT_EQ(copy.GetTextureFlags(), 5);
    // The copy takes the change count, volatile mark and texture flags, but not the texture record
    // or the forced-flags mark. Its flags come from its pixels, which include alpha 0.
    EXPECT_EQ(copy.GetTextureData(), nullptr);
    EXPECT_FALSE(copy.AlphaFlagsForced());
    EXPECT_TRUE(copy.HasTrans());
    EXPECT_EQ(copy.GetBits()[4], MemoryImage::kGuardWord);
    EXPECT_EQ(Pixels(copy), Pixels(*source));

    source->SetTextureData(nullptr);
    ASSERT_TRUE(source->Palettize());
    // A palette-form source yields a palette-form copy with no bits, its own palette buffer and
    // equal indices.
    MemoryImage paletteCopy(*source);
    EXPECT_FALSE(paletteCopy.HasBits());
    ASSERT_NE(paletteCopy.GetPalette(), nullptr);
    EXPECT_NE(paletteCopy.GetPalette(), source->GetPalette());
    EXPECT_EQ(Bytes(paletteCopy.GetPaletteIndices(), 4), Bytes(source->GetPaletteIndices(), 4));
    EXPECT_TRUE(paletteCopy.IsPalettized());
}

TEST_F(MemoryImageTest, CopyOfAPurgedImageLeavesTheSourcePurged)
{
    auto source = Make({0xFF445566, 0xFF778899}, 2, 1);
    source->DropPixelBuffer();
    ASSERT_FALSE(source->HasBits());

    // Copying a purged source gives the copy rebuilt bits plus its own NativeAlpha data, while the
    // source stays purged.
    MemoryImage copy(*source);
    EXPECT_TRUE(copy.HasBits());
    EXPECT_TRUE(copy.HasNativeAlphaData());
    EXPECT_EQ(Pixels(copy), (std::vector<std::uint32_t>{0xFF445566, 0xFF778899}));
    EXPECT_FALSE(source->HasBits());
    EXPECT_TRUE(source->HasNativeAlphaData());
}

TEST_F(MemoryImageTest, RasterTextureAndDrawingContext)
{
    auto image = Make({0xFF000000, 0x80000000, 0, 0xFF000000, 0xFF000000, 0xFF000000}, 3, 2);
    // After the flags go stale, the raster texture still reports them recomputed from the pixels:
    // the partial pixel and the zero pixel set both.
    image->OnPixelsChanged();
    const Kest::RasterTexture texture = image->GetRasterTexture();
    EXPECT_EQ(texture.bits, image->GetBits());
    EXPECT_EQ(texture.width, 3);
    EXPECT_EQ(texture.height, 2);
    EXPECT_TRUE(texture.hasAlpha);
    EXPECT_TRUE(texture.hasTrans);
    EXPECT_EQ(image->GetRasterFormatCode(), Kest::kRasterFormatARGB8888);

    // The drawing context targets this image, with a clip rectangle covering its full 3 by 2 size.
    const std::unique_ptr<Kest::Graphics> graphics = image->CreateGraphics();
    EXPECT_EQ(graphics->mDestImage, image.get());
    EXPECT_EQ(graphics->GetClipRect(), Kest::Rect(0, 0, 3, 2));
}

} // namespace
