// The display device on the null backend (memory surfaces, blits, flips, budget, faults), a smoke test of the
// SDL backend, and what the SDL backend hands the window system on SDL's offscreen driver.

#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"
#include "platform/ui.hpp"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace Platform;

class DisplayDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearDisplayFaults();
        SetForcedWindowedLayout(PixelLayout::kNone);
        UseNullDisplay(Config());
        ASSERT_EQ(CreateDisplayDevice(mDevice), DD_OK);
    }

    void TearDown() override
    {
        mDevice.reset();
        ClearDisplayFaults();
        SetForcedWindowedLayout(PixelLayout::kNone);
        UseNullDisplay();
    }

    virtual NullDisplayConfig Config() { return {}; }

    // A 64 x 48 window and the windowed primary presenting into it.
    void MakeWindowedPrimary(WindowHandle& window, std::shared_ptr<Surface>& primary)
    {
        WindowOptions options;
        options.clientWidth = 64;
        options.clientHeight = 48;
        window = OpenDisplayWindow(options);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(mDevice->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(mDevice->CreateSurface(desc, primary), DD_OK);
    }

    // The primary of a full-screen flip chain with one back buffer, and that back buffer.
    void MakeFlipChain(std::shared_ptr<Surface>& primary, std::shared_ptr<Surface>& back)
    {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = 1;
        desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        ASSERT_EQ(mDevice->CreateSurface(desc, primary), DD_OK);
        ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    }

    std::shared_ptr<Surface> Make(int width, int height, std::uint32_t caps = DDSCAPS_OFFSCREENPLAIN)
    {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.caps = caps;
        desc.width = width;
        desc.height = height;
        std::shared_ptr<Surface> surface;
        EXPECT_EQ(mDevice->CreateSurface(desc, surface), DD_OK);
        return surface;
    }

    // Every pixel of a 32-bit surface set to a value made from its position.
    static void Fill(Surface& surface, std::uint32_t seed)
    {
        SurfaceDesc desc;
        ASSERT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        for (int y = 0; y < desc.height; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch);
            for (int x = 0; x < desc.width; ++x)
                row[x] = seed + static_cast<std::uint32_t>(y * 1000 + x);
        }
        surface.Unlock();
    }

    static std::uint32_t Pixel(Surface& surface, int x, int y)
    {
        SurfaceDesc desc;
        EXPECT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
        const auto* p = static_cast<const std::uint8_t*>(desc.surface) + y * desc.pitch +
                        x * static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
        std::uint32_t value = 0;
        std::memcpy(&value, p, desc.pixelFormat.rgbBitCount / 8);
        surface.Unlock();
        return value;
    }

    std::shared_ptr<DisplayDevice> mDevice;
};

TEST(DisplayFormats, LayoutsRoundTrip)
{
    const PixelLayout layouts[] = {PixelLayout::kRGB565, PixelLayout::kRGB555, PixelLayout::kXRGB8888,
                                   PixelLayout::kRGB888};
    for (PixelLayout layout : layouts)
        EXPECT_EQ(LayoutOf(PixelFormatFor(layout)), layout);
    EXPECT_EQ(PixelFormatFor(PixelLayout::kRGB565).greenMask, 0x07E0u);
    EXPECT_EQ(PixelFormatFor(PixelLayout::kRGB555).redMask, 0x7C00u);
    EXPECT_EQ(LayoutOf(PixelFormat{16, 0xF00, 0xF0, 0xF, 0xF000}), PixelLayout::kNone);
}

TEST_F(DisplayDeviceTest, SurfaceDescribesItselfWithPaddedPitch)
{
    auto surface = Make(10, 7);
    SurfaceDesc desc;
    ASSERT_EQ(surface->GetSurfaceDesc(desc), DD_OK);
    EXPECT_EQ(desc.width, 10);
    EXPECT_EQ(desc.height, 7);
    EXPECT_GT(desc.pitch, 40) << "rows are padded so code that ignores the pitch shows up";
    EXPECT_EQ(desc.pixelFormat, PixelFormatFor(PixelLayout::kXRGB8888));
    EXPECT_NE(desc.caps & DDSCAPS_SYSTEMMEMORY, 0u);

    SurfaceDesc missingSize;
    missingSize.flags = DDSD_CAPS;
    std::shared_ptr<Surface> none;
    EXPECT_EQ(mDevice->CreateSurface(missingSize, none), DDERR_INVALIDPARAMS);
    EXPECT_EQ(none, nullptr);
}

TEST_F(DisplayDeviceTest, LockIsExclusiveAndPaired)
{
    auto surface = Make(4, 4);
    SurfaceDesc desc;
    ASSERT_EQ(surface->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
    EXPECT_NE(desc.surface, nullptr);
    SurfaceDesc again;
    EXPECT_EQ(surface->Lock(nullptr, again, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    auto other = Make(4, 4);
    EXPECT_EQ(other->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(), DD_OK);
    EXPECT_EQ(surface->Unlock(), DDERR_NOTLOCKED);

    const SurfaceRect part{1, 2, 3, 4};
    ASSERT_EQ(surface->Lock(&part, desc, DDLOCK_WAIT), DD_OK);
    *static_cast<std::uint32_t*>(desc.surface) = 0xABCDEF;
    surface->Unlock();
    EXPECT_EQ(Pixel(*surface, 1, 2), 0xABCDEFu);
    const SurfaceRect outside{2, 2, 5, 3};
    EXPECT_EQ(surface->Lock(&outside, desc, DDLOCK_WAIT), DDERR_INVALIDRECT);
}

TEST_F(DisplayDeviceTest, BltCopiesStretchesAndSkipsTheSourceKey)
{
    auto source = Make(4, 2);
    Fill(*source, 0x100);
    auto dest = Make(8, 4);

    const SurfaceRect to{2, 1, 6, 3};
    ASSERT_EQ(dest->Blt(&to, source.get(), nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(Pixel(*dest, 2, 1), 0x100u);
    EXPECT_EQ(Pixel(*dest, 5, 2), 0x100u + 1003);
    EXPECT_EQ(Pixel(*dest, 1, 1), 0u);

    const SurfaceRect whole{0, 0, 8, 4};
    ASSERT_EQ(dest->Blt(&whole, source.get(), nullptr, DDBLT_WAIT), DD_OK); // 2x nearest stretch
    EXPECT_EQ(Pixel(*dest, 0, 0), 0x100u);
    EXPECT_EQ(Pixel(*dest, 1, 1), 0x100u);
    EXPECT_EQ(Pixel(*dest, 7, 3), 0x100u + 1003);

    // The key is compared on the colour bits only: the unused top byte does not count.
    const ColorKey key{0x101, 0x101};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    dest->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0xEE);
    const SurfaceRect same{0, 0, 4, 2};
    ASSERT_EQ(dest->Blt(&same, source.get(), nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DD_OK);
    EXPECT_EQ(Pixel(*dest, 0, 0), 0x100u);
    EXPECT_EQ(Pixel(*dest, 1, 0), 0xEEu) << "the keyed pixel is skipped";
    EXPECT_EQ(Pixel(*dest, 2, 0), 0x102u);

    auto unkeyed = Make(2, 2);
    EXPECT_EQ(dest->Blt(nullptr, unkeyed.get(), nullptr, DDBLT_KEYSRC), DDERR_NOCOLORKEY);
}

TEST_F(DisplayDeviceTest, RectanglesOutsideFailUnlessAClipperClips)
{
    auto source = Make(4, 4);
    Fill(*source, 7);
    auto dest = Make(4, 4);
    const SurfaceRect hanging{2, 2, 6, 6};
    const SurfaceRect all{0, 0, 4, 4};
    EXPECT_EQ(dest->Blt(&hanging, source.get(), &all, DDBLT_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(dest->Blt(&all, source.get(), &hanging, DDBLT_WAIT), DDERR_INVALIDRECT);
    const SurfaceRect empty{1, 1, 1, 3};
    EXPECT_EQ(dest->Blt(&empty, source.get(), &all, DDBLT_WAIT), DDERR_INVALIDRECT);

    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(mDevice->CreateClipper(0, clipper), DD_OK);
    dest->SetClipper(clipper);
    ASSERT_EQ(dest->Blt(&hanging, source.get(), &all, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(Pixel(*dest, 2, 2), 7u);
    EXPECT_EQ(Pixel(*dest, 3, 3), 7u + 1001) << "the source is cut in step with the destination";
    EXPECT_EQ(Pixel(*dest, 1, 1), 0u);
}

TEST_F(DisplayDeviceTest, OverlappingBltWithinOneSurfaceReadsTheOldPixels)
{
    auto surface = Make(6, 1);
    Fill(*surface, 0);
    const SurfaceRect from{0, 0, 4, 1};
    const SurfaceRect to{2, 0, 6, 1};
    ASSERT_EQ(surface->Blt(&to, surface.get(), &from, DDBLT_WAIT), DD_OK);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Pixel(*surface, x, 0), static_cast<std::uint32_t>(x < 2 ? x : x - 2)) << x;
}

TEST_F(DisplayDeviceTest, BltBetweenFormatsIsRefused)
{
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = desc.height = 2;
    desc.pixelFormat = PixelFormatFor(PixelLayout::kRGB565);
    std::shared_ptr<Surface> small;
    ASSERT_EQ(mDevice->CreateSurface(desc, small), DD_OK);
    auto big = Make(2, 2);
    EXPECT_EQ(big->Blt(nullptr, small.get(), nullptr, DDBLT_WAIT), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(DisplayDeviceTest, WindowedPrimaryIsTheClientAreaInTheDesktopFormat)
{
    WindowOptions options;
    options.clientWidth = 320;
    options.clientHeight = 200;
    WindowHandle window = OpenDisplayWindow(options);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(mDevice->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    std::shared_ptr<Surface> primary;
    ASSERT_EQ(mDevice->CreateSurface(desc, primary), DD_OK);
    EXPECT_EQ(primary->GetWidth(), 320);
    EXPECT_EQ(primary->GetHeight(), 200);
    EXPECT_EQ(LayoutOf(primary->GetPixelFormat()), PixelLayout::kXRGB8888);
    std::shared_ptr<Surface> second;
    EXPECT_EQ(mDevice->CreateSurface(desc, second), DDERR_PRIMARYSURFACEALREADYEXISTS);

    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    primary.reset();
    EXPECT_EQ(mDevice->CreateSurface(desc, primary), DDERR_NOEXCLUSIVEMODE) << "flipping needs full screen";
    CloseDisplayWindow(window);
}

// A still picture copied onto the primary again has nothing new for the window: only a copy that changes a
// pixel, or a window that lost its picture, is presented.
TEST_F(DisplayDeviceTest, UnchangedCopyToThePrimaryPresentsNothing)
{
    WindowHandle window = nullptr;
    std::shared_ptr<Surface> primary;
    ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
    std::shared_ptr<Surface> draw = Make(64, 48);
    Fill(*draw, 7);
    mDevice->PresentIfDirty();

    const auto copyWhole = [&] { ASSERT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK); };
    const std::uint64_t presents = GetPresentCount();
    copyWhole();
    EXPECT_TRUE(mDevice->PresentIfDirty()) << "a new picture";
    copyWhole();
    EXPECT_FALSE(mDevice->PresentIfDirty()) << "the same picture again";
    const SurfaceRect part{10, 20, 30, 40};
    ASSERT_EQ(primary->Blt(&part, draw.get(), &part, DDBLT_WAIT), DD_OK);
    EXPECT_FALSE(mDevice->PresentIfDirty()) << "the same part again";

    // One pixel in the last row of the part: the rows before it are equal, and the change is still seen.
    SurfaceDesc locked;
    ASSERT_EQ(draw->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.surface) + 39 * locked.pitch)[29] ^= 1;
    draw->Unlock();
    ASSERT_EQ(primary->Blt(&part, draw.get(), &part, DDBLT_WAIT), DD_OK);
    EXPECT_TRUE(mDevice->PresentIfDirty()) << "one pixel changed";
    EXPECT_EQ(Pixel(*primary, 29, 39), Pixel(*draw, 29, 39));
    copyWhole();
    EXPECT_FALSE(mDevice->PresentIfDirty());

    // Uncovered, the window shows the unchanged picture again, once.
    InputEvent exposed;
    exposed.kind = InputKind::kExposed;
    std::vector<WindowMessage> messages;
    TranslateInputEvent(exposed, messages);
    copyWhole();
    EXPECT_TRUE(mDevice->PresentIfDirty()) << "the window lost its picture";
    EXPECT_FALSE(mDevice->PresentIfDirty());

    // Other writes onto the primary (a fill, a lock) are presented as before.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, Pixel(*primary, 0, 0)), DD_OK);
    EXPECT_TRUE(mDevice->PresentIfDirty());
    EXPECT_EQ(GetPresentCount(), presents + 4);
    CloseDisplayWindow(window);
}

TEST_F(DisplayDeviceTest, ForcedLayoutAppliesToWindowedSurfacesOnly)
{
    for (PixelLayout layout : {PixelLayout::kRGB565, PixelLayout::kRGB555})
    {
        SetForcedWindowedLayout(layout);
        std::shared_ptr<DisplayDevice> device;
        ASSERT_EQ(CreateDisplayDevice(device), DD_OK);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE;
        std::shared_ptr<Surface> primary;
        ASSERT_EQ(device->CreateSurface(desc, primary), DD_OK);
        EXPECT_EQ(LayoutOf(primary->GetPixelFormat()), layout);
        EXPECT_EQ(primary->GetWidth(), 1280) << "without a window the primary is the desktop";

        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(device->SetDisplayMode(640, 480, 32), DD_OK);
        SurfaceDesc plain;
        plain.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        plain.width = plain.height = 8;
        std::shared_ptr<Surface> surface;
        ASSERT_EQ(device->CreateSurface(plain, surface), DD_OK);
        EXPECT_EQ(LayoutOf(surface->GetPixelFormat()), PixelLayout::kXRGB8888);
    }
}

TEST_F(DisplayDeviceTest, FullScreenModeFlipsTheBackBufferIntoView)
{
    EXPECT_EQ(mDevice->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(mDevice->SetDisplayMode(640, 480, 24), DDERR_UNSUPPORTEDMODE);
    ASSERT_EQ(mDevice->SetDisplayMode(640, 480, 16), DD_OK);

    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    EXPECT_EQ(primary->GetWidth(), 640);
    EXPECT_EQ(LayoutOf(primary->GetPixelFormat()), PixelLayout::kRGB565);
    EXPECT_EQ(back->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);

    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x1234);
    const std::uint64_t presents = GetPresentCount();
    mDevice->PresentIfDirty();
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(Pixel(*primary, 5, 5), 0x1234u);
    EXPECT_EQ(Pixel(*back, 5, 5), 0u);
    EXPECT_TRUE(mDevice->PresentIfDirty());
    EXPECT_FALSE(mDevice->PresentIfDirty()) << "nothing changed since";
    EXPECT_EQ(GetPresentCount(), presents + 2);
}

// Full screen, every frame is copied into the back buffer and flipped, still or not: only a flip that
// brings a different picture into view is presented. The back buffer holds the frame before the one shown,
// so a picture that comes back after another one (A, B, A) is new on the screen though not in that buffer.
TEST_F(DisplayDeviceTest, FlippingTheShownPictureAgainPresentsNothing)
{
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    std::shared_ptr<Surface> a = Make(64, 48);
    std::shared_ptr<Surface> b = Make(64, 48);
    Fill(*a, 7);
    Fill(*b, 7);
    // b differs from a in one pixel of the last row only.
    SurfaceDesc locked;
    ASSERT_EQ(b->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.surface) + 47 * locked.pitch)[63] ^= 1;
    b->Unlock();
    mDevice->PresentIfDirty();

    const std::uint64_t presents = GetPresentCount();
    const struct
    {
        Surface* frame;
        bool presented;
        const char* what;
    } frames[] = {
        {a.get(), true, "the first picture"},
        {a.get(), false, "the same picture, the back buffer still black"},
        {a.get(), false, "the same picture again"},
        {b.get(), true, "one pixel changed"},
        {b.get(), false, "still"},
        {a.get(), true, "back to the first picture"},
        {b.get(), true, "the picture the back buffer already holds, not the one shown"},
        {b.get(), false, "still again"},
    };
    int shown = 0;
    for (const auto& frame : frames)
    {
        ASSERT_EQ(back->Blt(nullptr, frame.frame, nullptr, DDBLT_WAIT), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        EXPECT_EQ(Pixel(*primary, 63, 47), Pixel(*frame.frame, 63, 47)) << frame.what;
        EXPECT_EQ(mDevice->PresentIfDirty(), frame.presented) << frame.what;
        shown += frame.presented ? 1 : 0;
    }
    // A write onto the shown picture itself is presented whatever the flips found.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
    EXPECT_TRUE(mDevice->PresentIfDirty());
    EXPECT_EQ(GetPresentCount(), presents + static_cast<std::uint64_t>(shown) + 1);
}

// What a present tells the backend of where its picture changed: every pixel that differs from the picture
// of the present it counts from lies in that row's span. Frames are made of whole copies, parts, keyed
// sprites, fills and locked writes, windowed and through a flip chain, in random order.
// The device's own checks of its bookkeeping (SetPresentChecks) are on throughout, whatever the build.
class PresentChangesTest : public DisplayDeviceTest
{
protected:
    void SetUp() override
    {
        mChecksWereOn = PresentChecksOn();
        SetPresentChecks(true);
        DisplayDeviceTest::SetUp();
    }

    void TearDown() override
    {
        DisplayDeviceTest::TearDown();
        SetPresentChecks(mChecksWereOn);
    }

    NullDisplayConfig Config() override
    {
        NullDisplayConfig config;
        config.watchPresents = [this](const PresentedFrame& frame) { Check(frame); };
        return config;
    }

    void Check(const PresentedFrame& frame)
    {
        ASSERT_NE(frame.pixels, nullptr);
        ASSERT_EQ(frame.bytesPerPixel, 4);
        mLastWhole = frame.whole;
        mLastTold = frame.changes != nullptr;
        const auto row = [&](int y) { return frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch; };
        if (frame.changes != nullptr)
        {
            ++mTold;
            EXPECT_EQ(frame.since, mLastNumber) << "counted from a present the backend did not see last";
            for (int y = 0; y < frame.height; ++y)
            {
                const int left = frame.changes[2 * y];
                const int right = frame.changes[2 * y + 1];
                mToldPixels += right > left ? right - left : 0;
                for (int x = 0; x < frame.width; ++x)
                    if (std::memcmp(row(y) + x * 4, mLast.data() + (y * frame.width + x) * 4, 4) != 0 &&
                        (x < left || x >= right))
                        ADD_FAILURE() << "pixel " << x << "," << y << " changed outside " << left << "-" << right
                                      << " in present " << frame.number;
            }
        }
        mLast.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(mLast.data() + static_cast<std::size_t>(y) * frame.width * 4, row(y),
                        static_cast<std::size_t>(frame.width) * 4);
        mLastNumber = frame.number;
    }

    // Changes a few pixels of the draw surface, or none.
    void Scribble(Surface& surface, std::mt19937& rng)
    {
        SurfaceDesc desc;
        ASSERT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        const int count = static_cast<int>(rng() % 4);
        for (int i = 0; i < count; ++i)
        {
            const int x = static_cast<int>(rng() % static_cast<unsigned>(desc.width));
            const int y = static_cast<int>(rng() % static_cast<unsigned>(desc.height));
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch)[x] ^=
                1u + rng() % 0xFFFFFFu;
        }
        surface.Unlock();
    }

    // One write onto `onto` other than a whole copy: a part of the draw surface, a keyed sprite, a fill, or a
    // pixel written through a lock.
    void OtherWrite(Surface& onto, Surface& draw, Surface& sprite, std::mt19937& rng)
    {
        const auto coordinate = [&](int limit) { return static_cast<int>(rng() % static_cast<unsigned>(limit)); };
        const int x = coordinate(56);
        const int y = coordinate(40);
        const SurfaceRect part{x, y, x + 1 + coordinate(8), y + 1 + coordinate(8)};
        switch (rng() % 4)
        {
        case 0:
            ASSERT_EQ(onto.Blt(&part, &draw, &part, DDBLT_WAIT), DD_OK);
            break;
        case 1:
        {
            const SurfaceRect at{x, y, x + 8, y + 8};
            ASSERT_EQ(onto.Blt(&at, &sprite, nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DD_OK);
            break;
        }
        case 2:
            ASSERT_EQ(onto.Blt(&part, nullptr, nullptr, DDBLT_COLORFILL, static_cast<std::uint32_t>(rng())), DD_OK);
            break;
        default:
        {
            SurfaceDesc desc;
            ASSERT_EQ(onto.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch)[x] = rng();
            onto.Unlock();
        }
        }
    }

    std::shared_ptr<Surface> Sprite()
    {
        std::shared_ptr<Surface> sprite = Make(8, 8);
        Fill(*sprite, 3);
        ColorKey key;
        key.low = key.high = 3 + 2000; // its pixel (0, 2) is left out
        EXPECT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        return sprite;
    }

    static bool SamePixels(Surface& a, Surface& b)
    {
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                if (Pixel(a, x, y) != Pixel(b, x, y))
                    return false;
        return true;
    }

    std::vector<std::uint8_t> mLast;
    std::uint64_t mLastNumber = 0;
    int mTold = 0;
    long mToldPixels = 0;
    bool mLastWhole = false; // of the last present
    bool mLastTold = false;  // the last present told its changes
    bool mChecksWereOn = false;
};

TEST_F(PresentChangesTest, AWindowedPrimaryTellsWhereEachFrameChanged)
{
    WindowHandle window = nullptr;
    std::shared_ptr<Surface> primary;
    ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
    std::shared_ptr<Surface> draw = Make(64, 48);
    std::shared_ptr<Surface> sprite = Sprite();
    Fill(*draw, 7);
    std::mt19937 rng(5);
    for (int frame = 0; frame < 400; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_NO_FATAL_FAILURE(Scribble(*draw, rng));
        const unsigned roll = rng() % 8;
        if (roll < 6)
        {
            ASSERT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        }
        if (roll >= 5)
        {
            ASSERT_NO_FATAL_FAILURE(OtherWrite(*primary, *draw, *sprite, rng));
        }
        mDevice->PresentIfDirty();
        if (roll < 5)
        {
            ASSERT_TRUE(SamePixels(*primary, *draw)) << "a whole copy shows the whole frame";
        }
    }
    EXPECT_GT(mTold, 100) << "whole copies onto the primary say where they changed it";

    // A frame that changed one pixel says that pixel alone.
    mDevice->Present();
    SurfaceDesc locked;
    ASSERT_EQ(draw->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.surface) + 30 * locked.pitch)[17] ^= 1;
    draw->Unlock();
    mToldPixels = 0;
    const int told = mTold;
    ASSERT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_TRUE(mDevice->PresentIfDirty());
    EXPECT_EQ(mTold, told + 1);
    EXPECT_EQ(mToldPixels, 1);
    CloseDisplayWindow(window);
}

TEST_F(PresentChangesTest, AFlipChainTellsWhereEachFrameChanged)
{
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    std::shared_ptr<Surface> draw = Make(64, 48);
    std::shared_ptr<Surface> sprite = Sprite();
    Fill(*draw, 7);
    std::mt19937 rng(9);
    for (int frame = 0; frame < 400; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_NO_FATAL_FAILURE(Scribble(*draw, rng));
        const unsigned roll = rng() % 10;
        if (roll < 8)
        {
            ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        }
        if (roll >= 6)
        {
            ASSERT_NO_FATAL_FAILURE(OtherWrite(roll % 2 == 0 ? *back : *primary, *draw, *sprite, rng));
        }
        if (roll != 9)
        {
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        }
        mDevice->PresentIfDirty();
        if (roll < 6)
        {
            ASSERT_TRUE(SamePixels(*primary, *draw)) << "a whole frame flipped into view shows whole";
        }
    }
    EXPECT_GT(mTold, 100) << "whole frames copied into the back buffer say where the screen changed";

    // Two frames in a row that each changed one pixel of the one before say that pixel alone.
    for (const int x : {17, 40})
    {
        SurfaceDesc locked;
        ASSERT_EQ(draw->Lock(nullptr, locked, DDLOCK_WAIT), DD_OK);
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.surface) + 30 * locked.pitch)[x] ^= 1;
        draw->Unlock();
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        mToldPixels = 0;
        const int told = mTold;
        EXPECT_TRUE(mDevice->PresentIfDirty());
        EXPECT_EQ(mTold, told + 1);
        EXPECT_EQ(mToldPixels, 1) << "changing column " << x;
    }
}

// A draw surface whose drawer tells where it drew (a frame played only where it changed) is compared with the
// screen only there, windowed and through a flip chain, whatever else writes the screen meanwhile (the cursor,
// other copies): every whole copy still shows the whole frame. A pixel changed where the drawer did not say is
// caught by the checks; without them it would not reach the screen, which is what the comparison saves.
TEST_F(PresentChangesTest, ADrawSurfaceThatTellsWhereItDrewIsComparedOnlyThere)
{
    const auto told = [](Surface& draw, std::mt19937& rng)
    {
        const std::uint64_t since = draw.GetWriteCount();
        SurfaceDesc desc;
        ASSERT_EQ(draw.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        std::vector<SurfaceRect> places;
        for (int i = static_cast<int>(rng() % 4); i > 0; --i)
        {
            const int x = static_cast<int>(rng() % static_cast<unsigned>(desc.width));
            const int y = static_cast<int>(rng() % static_cast<unsigned>(desc.height));
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch)[x] ^=
                1u + rng() % 0xFFFFFFu;
            places.push_back(SurfaceRect{x, y, x + 1, y + 1});
        }
        draw.Unlock();
        draw.NoteWrittenSince(since, places.data(), static_cast<int>(places.size()));
    };
    std::shared_ptr<Surface> draw = Make(64, 48);
    std::shared_ptr<Surface> sprite = Sprite();
    Fill(*draw, 7);
    {
        WindowHandle window = nullptr;
        std::shared_ptr<Surface> primary;
        ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
        std::mt19937 rng(3);
        for (int frame = 0; frame < 300; ++frame)
        {
            SCOPED_TRACE(frame);
            ASSERT_NO_FATAL_FAILURE(told(*draw, rng));
            const unsigned roll = rng() % 8;
            if (roll >= 6)
            {
                ASSERT_NO_FATAL_FAILURE(OtherWrite(roll == 6 ? *primary : *draw, *draw, *sprite, rng));
            }
            ASSERT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
            mDevice->PresentIfDirty();
            ASSERT_TRUE(SamePixels(*primary, *draw)) << "a whole copy shows the whole frame";
        }
        primary.reset();
        CloseDisplayWindow(window);
    }
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    std::mt19937 rng(4);
    for (int frame = 0; frame < 300; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_NO_FATAL_FAILURE(told(*draw, rng));
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        const unsigned roll = rng() % 8;
        const bool other = roll >= 5;
        if (other)
        {
            ASSERT_NO_FATAL_FAILURE(OtherWrite(roll % 2 == 0 ? *back : *primary, *draw, *sprite, rng));
        }
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        mDevice->PresentIfDirty();
        if (!other)
        {
            ASSERT_TRUE(SamePixels(*primary, *draw)) << "a whole frame flipped into view shows whole";
        }
    }

    // Two frames told, so the front holds a copy of the draw surface as it was told from.
    for (int frame = 0; frame < 2; ++frame)
    {
        std::mt19937 quiet(frame);
        ASSERT_NO_FATAL_FAILURE(told(*draw, quiet));
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        mDevice->PresentIfDirty();
    }
    const auto untold = [&]
    {
        const std::uint64_t since = draw->GetWriteCount();
        SurfaceDesc desc;
        ASSERT_EQ(draw->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + 9 * desc.pitch)[33] ^= 0xFF;
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + 20 * desc.pitch)[3] ^= 0xFF;
        draw->Unlock();
        const SurfaceRect place{3, 20, 4, 21};
        draw->NoteWrittenSince(since, &place, 1);
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(untold(), "pixel 33,9 of a surface copied onto the screen changed outside the places its drawer told");
    SetPresentChecks(false);
    ASSERT_NO_FATAL_FAILURE(untold());
    EXPECT_EQ(Pixel(*back, 3, 20), Pixel(*draw, 3, 20));
    EXPECT_NE(Pixel(*back, 33, 9), Pixel(*draw, 33, 9)) << "only what the drawer told is compared";
}

// A frame that changed everywhere is kept as the whole surface (a flag, not a span for each row), and the
// record starts afresh after it: its present tells every pixel, and the next frame, which changes one pixel,
// tells that pixel alone. The whole change comes as the drawer's word, as a fill of the whole draw surface, and
// as a fill of the whole screen surface; windowed and through a flip chain.
TEST_F(PresentChangesTest, AFrameThatChangedEverywhereIsToldWholeAndTheNextOnlyWhereItChanged)
{
    constexpr long kEvery = 64 * 48;
    std::shared_ptr<Surface> draw = Make(64, 48);
    Fill(*draw, 7);
    const SurfaceRect whole{0, 0, 64, 48};
    const auto run = [&](Surface& onto, Surface& filled, auto show)
    {
        const auto presentTells = [&](long pixels, const char* what)
        {
            show();
            mToldPixels = 0;
            const int told = mTold;
            EXPECT_TRUE(mDevice->PresentIfDirty()) << what;
            EXPECT_EQ(mTold, told + 1) << what;
            EXPECT_EQ(mToldPixels, pixels) << what;
        };
        const auto copyTells = [&](long pixels, const char* what)
        {
            ASSERT_EQ(onto.Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
            presentTells(pixels, what);
            EXPECT_TRUE(SamePixels(filled, *draw)) << what;
        };
        const auto drawnOne = [&](int x, int y)
        {
            const std::uint64_t since = draw->GetWriteCount();
            SurfaceDesc desc;
            ASSERT_EQ(draw->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch)[x] ^= 0xFF;
            draw->Unlock();
            const SurfaceRect place{x, y, x + 1, y + 1};
            draw->NoteWrittenSince(since, &place, 1);
        };
        for (int frame = 0; frame < 3; ++frame)
        {
            ASSERT_EQ(onto.Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
            show();
            mDevice->PresentIfDirty();
        }
        const std::uint64_t since = draw->GetWriteCount();
        Fill(*draw, 100000);
        draw->NoteWrittenSince(since, &whole, 1);
        ASSERT_NO_FATAL_FAILURE(copyTells(kEvery, "the drawer says it drew everywhere"));
        ASSERT_NO_FATAL_FAILURE(drawnOne(5, 6));
        ASSERT_NO_FATAL_FAILURE(copyTells(1, "one pixel told after a whole frame"));
        ASSERT_EQ(draw->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x123456), DD_OK);
        ASSERT_NO_FATAL_FAILURE(copyTells(kEvery, "the draw surface filled whole"));
        const SurfaceRect dot{60, 40, 61, 41};
        ASSERT_EQ(draw->Blt(&dot, nullptr, nullptr, DDBLT_COLORFILL, 0x654321), DD_OK);
        ASSERT_NO_FATAL_FAILURE(copyTells(1, "one pixel blitted after a whole frame"));
        ASSERT_EQ(onto.Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x111111), DD_OK);
        ASSERT_NO_FATAL_FAILURE(presentTells(kEvery, "the screen surface filled whole"));
        ASSERT_NO_FATAL_FAILURE(copyTells(kEvery, "the frame over the filled screen"));
        ASSERT_NO_FATAL_FAILURE(drawnOne(0, 47));
        ASSERT_NO_FATAL_FAILURE(copyTells(1, "one pixel after the screen was filled"));
    };
    {
        WindowHandle window = nullptr;
        std::shared_ptr<Surface> primary;
        ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
        SCOPED_TRACE("windowed");
        run(*primary, *primary, [] {});
        primary.reset();
        CloseDisplayWindow(window);
    }
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    SCOPED_TRACE("flip chain");
    run(*back, *primary, [&] { ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK); });
}

int AnswerOk(const std::string&, const std::string&, unsigned)
{
    return kIdOk;
}

// The window system lost what a window showed: uncovered, or a box shown over it closed. The primary did not
// change, or changed only a little meanwhile, but the next present goes whole, so the part uncovered is shown
// again however little the frame changed there; once. It is still told where the frame changed, so a backend
// that keeps its own picture of the last frame brings it up to date without comparing the two. A box answered without
// being shown (no display) covered nothing. Windowed and through a flip chain.
TEST_F(PresentChangesTest, AWindowThatLostItsPictureIsPresentedWhole)
{
    const auto expose = []
    {
        InputEvent exposed;
        exposed.kind = InputKind::kExposed;
        std::vector<WindowMessage> messages;
        TranslateInputEvent(exposed, messages);
        EXPECT_EQ(messages.size(), 1u);
    };
    const auto closeABox = []
    {
        SetMessageBoxHandler(&AnswerOk);
        EXPECT_EQ(ShowMessageBox("The level can't be played.", "Pebbly Wayfare", kMbOk), kIdOk);
        SetMessageBoxHandler(nullptr);
    };
    const struct
    {
        const char* what;
        bool flipping;
        std::function<void()> loss;
    } cases[] = {
        {"windowed, exposed", false, expose},
        {"windowed, a box closed", false, closeABox},
        {"full screen, exposed", true, expose},
        {"full screen, a box closed", true, closeABox},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mDevice.reset();
        ASSERT_EQ(CreateDisplayDevice(mDevice), DD_OK);
        WindowHandle window = nullptr;
        std::shared_ptr<Surface> primary;
        std::shared_ptr<Surface> back;
        if (c.flipping)
        {
            ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
            ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
            ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
        }
        else
            ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
        std::shared_ptr<Surface> draw = Make(64, 48);
        Fill(*draw, 7);
        // One frame as the display presents it; true when the window was presented.
        const auto present = [&]
        {
            if (c.flipping)
            {
                EXPECT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
                EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
            }
            else
                EXPECT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
            return mDevice->PresentIfDirty();
        };
        const auto changeOnePixel = [&]
        {
            const SurfaceRect pixel{17, 30, 18, 31};
            ASSERT_EQ(draw->Blt(&pixel, nullptr, nullptr, DDBLT_COLORFILL, Pixel(*draw, 17, 30) ^ 1), DD_OK);
        };
        for (int frame = 0; frame < 3; ++frame)
            present();
        ASSERT_FALSE(present()) << "a still screen";

        // The still screen loses its picture: presented whole, once, told that nothing changed.
        c.loss();
        mToldPixels = 0;
        EXPECT_TRUE(present());
        EXPECT_TRUE(mLastWhole);
        EXPECT_TRUE(mLastTold);
        EXPECT_EQ(mToldPixels, 0);
        EXPECT_FALSE(present());

        // A pixel changed by the frame that follows the loss: the whole picture, told that one pixel.
        ASSERT_NO_FATAL_FAILURE(changeOnePixel());
        c.loss();
        mToldPixels = 0;
        EXPECT_TRUE(present());
        EXPECT_TRUE(mLastWhole);
        EXPECT_TRUE(mLastTold);
        EXPECT_EQ(mToldPixels, 1);
        EXPECT_FALSE(present());

        // Afterwards a change is told as before.
        ASSERT_NO_FATAL_FAILURE(changeOnePixel());
        mToldPixels = 0;
        EXPECT_TRUE(present());
        EXPECT_FALSE(mLastWhole);
        EXPECT_TRUE(mLastTold);
        EXPECT_EQ(mToldPixels, 1);

        // A box answered where nobody sees one (no display) covered nothing.
        EXPECT_EQ(ShowMessageBox("Nobody sees this.", "Pebbly Wayfare", kMbOk), kIdOk);
        EXPECT_FALSE(present());
        primary.reset();
        back.reset();
        if (window != nullptr)
            CloseDisplayWindow(window);
    }
}

// The device checks at every present that nothing it did not count or record changed the primary: here a pixel
// written through a read-only lock, which no record follows. A present that tells another change, a present
// skipped as clean, and a flip that finds the back buffer (written so) equal to the front each stop the program
// and say where.
TEST_F(PresentChangesTest, AnUnrecordedWriteStopsTheProgramAtThePresent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto writeUnrecorded = [](Surface& surface, int x, int y)
    {
        SurfaceDesc desc;
        ASSERT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch)[x] ^= 0xFF;
        surface.Unlock();
    };
    std::shared_ptr<Surface> draw = Make(64, 48);
    Fill(*draw, 7);
    const std::string said = "pixel 5,6 of the primary changed since present [0-9]+ without being counted";
    {
        WindowHandle window = nullptr;
        std::shared_ptr<Surface> primary;
        ASSERT_NO_FATAL_FAILURE(MakeWindowedPrimary(window, primary));
        ASSERT_EQ(primary->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        ASSERT_TRUE(mDevice->PresentIfDirty());
        const auto withAnotherChange = [&]
        {
            writeUnrecorded(*primary, 5, 6);
            const SurfaceRect other{40, 30, 42, 31};
            (void)primary->Blt(&other, nullptr, nullptr, DDBLT_COLORFILL, 0);
            (void)mDevice->PresentIfDirty();
        };
        EXPECT_DEATH(withAnotherChange(), said + ".*outside the changes the present told");
        EXPECT_DEATH(
            {
                writeUnrecorded(*primary, 5, 6);
                (void)mDevice->PresentIfDirty();
            },
            said + ".*skipped as clean");
        // Written through the lock it asked for, the same pixel is presented.
        SurfaceDesc desc;
        ASSERT_EQ(primary->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(desc.surface) + 6 * desc.pitch)[5] ^= 0xFF;
        primary->Unlock();
        EXPECT_TRUE(mDevice->PresentIfDirty());
        EXPECT_FALSE(mDevice->PresentIfDirty());
        primary.reset();
        CloseDisplayWindow(window);
    }
    ASSERT_EQ(mDevice->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDevice->SetDisplayMode(64, 48, 32), DD_OK);
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(primary, back));
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        (void)mDevice->PresentIfDirty();
    }
    EXPECT_DEATH(
        {
            writeUnrecorded(*back, 5, 6);
            (void)primary->Flip(nullptr, DDFLIP_WAIT);
            (void)mDevice->PresentIfDirty();
        },
        said);
}

// The checks are switched by the environment a program starts with, in any build: CI runs its optimized build
// with them on. Each case starts this program again with the variable so (a death test's child) and reads the
// switch there; unset or empty leaves the build's default.
TEST(PresentChecksSwitch, TheEnvironmentTurnsThemOnOrOffInAnyBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef NDEBUG
    constexpr bool kBuildDefault = false;
#else
    constexpr bool kBuildDefault = true;
#endif
    const char* const variable = "PEBBLY_PRESENT_CHECKS";
    const char* const was = std::getenv(variable);
    const std::string before = was != nullptr ? was : "";
    struct Case
    {
        const char* value; // nullptr: unset
        bool on;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", kBuildDefault}, Case{nullptr, kBuildDefault}})
    {
        if (c.value != nullptr)
            setenv(variable, c.value, 1);
        else
            unsetenv(variable);
        EXPECT_EXIT(std::exit(PresentChecksOn() ? 3 : 4), testing::ExitedWithCode(c.on ? 3 : 4), "")
            << variable << "=" << (c.value != nullptr ? c.value : "(unset)");
    }
    if (was != nullptr)
        setenv(variable, before.c_str(), 1);
    else
        unsetenv(variable);
}

class SmallVideoMemory : public DisplayDeviceTest
{
protected:
    NullDisplayConfig Config() override
    {
        NullDisplayConfig config;
        config.videoMemoryBytes = 64 * 1024;
        return config;
    }
};

TEST_F(SmallVideoMemory, VideoSurfacesAreChargedToTheBudget)
{
    std::uint32_t total = 0;
    std::uint32_t free = 0;
    ASSERT_EQ(mDevice->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free), DD_OK);
    EXPECT_EQ(total, 64u * 1024);
    EXPECT_EQ(free, total);
    auto video = Make(32, 32, DDSCAPS_VIDEOMEMORY);
    ASSERT_NE(video, nullptr);
    mDevice->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free);
    EXPECT_LT(free, total);
    auto system = Make(256, 256, DDSCAPS_SYSTEMMEMORY);
    EXPECT_NE(system, nullptr) << "system memory is not charged";

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.caps = DDSCAPS_VIDEOMEMORY;
    desc.width = desc.height = 256;
    std::shared_ptr<Surface> tooBig;
    EXPECT_EQ(mDevice->CreateSurface(desc, tooBig), DDERR_OUTOFVIDEOMEMORY);
    video.reset();
    mDevice->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free);
    EXPECT_EQ(free, total);
}

TEST_F(DisplayDeviceTest, FaultsFailTheChosenCalls)
{
    DisplayFaults faults;
    faults.failCreateSurfaceAt = 1;
    faults.createSurface = DDERR_OUTOFVIDEOMEMORY;
    SetDisplayFaults(faults);
    EXPECT_NE(Make(2, 2), nullptr);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = 2;
    std::shared_ptr<Surface> surface;
    EXPECT_EQ(mDevice->CreateSurface(desc, surface), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(mDevice->CreateSurface(desc, surface), DD_OK);

    faults = DisplayFaults{};
    faults.lock = DDERR_SURFACELOST;
    faults.getMonitorFrequency = DDERR_UNSUPPORTED;
    faults.missingCreateEx = true;
    SetDisplayFaults(faults);
    SurfaceDesc locked;
    EXPECT_EQ(surface->Lock(nullptr, locked, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_FALSE(surface->IsLocked());
    std::uint32_t hz = 1;
    EXPECT_EQ(mDevice->GetMonitorFrequency(hz), DDERR_UNSUPPORTED);
    EXPECT_FALSE(HasDisplayEntryPoint("DirectDrawCreateEx"));
    EXPECT_TRUE(HasDisplayEntryPoint("DirectDrawCreate"));
}

TEST_F(DisplayDeviceTest, DesktopAndMonitorComeFromTheBackend)
{
    NullDisplayConfig config;
    config.desktopWidth = 800;
    config.desktopHeight = 600;
    config.desktopLayout = PixelLayout::kRGB888;
    config.monitorHz = 0;
    UseNullDisplay(config);
    const DesktopInfo desktop = GetDesktopInfo();
    EXPECT_EQ(desktop.width, 800);
    EXPECT_EQ(desktop.bitsPerPixel, 24);
    std::shared_ptr<DisplayDevice> device;
    ASSERT_EQ(CreateDisplayDevice(device), DD_OK);
    std::uint32_t hz = 5;
    EXPECT_LT(device->GetMonitorFrequency(hz), 0);
    std::uint32_t line = 0;
    EXPECT_EQ(device->GetScanLine(line), DDERR_UNSUPPORTED);
}

// The real backend: a window, a windowed primary and a present that reaches SDL. It runs on SDL's dummy
// driver: the offscreen one loads the system's EGL stack, whose allocations the leak checker of the
// sanitizer build reports once the driver is unloaded.
TEST(SdlDisplay, PresentsAWindowedPrimary)
{
    const std::string driver = GetEnv("SDL_VIDEODRIVER");
    SetEnv("SDL_VIDEODRIVER", "dummy");
    std::string error;
    const bool started = UseSdlDisplay(&error);
    SetEnv("SDL_VIDEODRIVER", driver);
    if (!started)
        GTEST_SKIP() << "no SDL video: " << error;
    EXPECT_TRUE(IsSdlDisplay());
    const DesktopInfo desktop = GetDesktopInfo();
    EXPECT_TRUE(desktop.bitsPerPixel == 16 || desktop.bitsPerPixel == 32) << desktop.bitsPerPixel;

    WindowOptions options;
    options.title = "display test";
    options.clientWidth = 64;
    options.clientHeight = 48;
    options.visible = false;
    WindowHandle window = OpenDisplayWindow(options, &error);
    ASSERT_NE(window, nullptr) << error;
    {
        std::shared_ptr<DisplayDevice> device;
        ASSERT_EQ(CreateDisplayDevice(device), DD_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE;
        std::shared_ptr<Surface> primary;
        ASSERT_EQ(device->CreateSurface(desc, primary), DD_OK);
        EXPECT_EQ(primary->GetWidth(), 64);
        primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00FF00);
        const std::uint64_t before = GetPresentCount();
        EXPECT_TRUE(device->PresentIfDirty());
        EXPECT_EQ(GetPresentCount(), before + 1);
        DeviceIdentifier id;
        ASSERT_EQ(device->GetDeviceIdentifier(id), DD_OK);
        EXPECT_NE(id.description.find("SDL"), std::string::npos);
    }
    CloseDisplayWindow(window);
    UseNullDisplay();
}

// On SDL's offscreen driver, a frame from memory at the window's size: a present sends the window system only
// the rectangle that changed, found from what the display told, not by comparing pictures. Once the window
// lost its picture (uncovered, or a box closed over it) the next present sends the whole window, however little
// changed, and still compares nothing; the one after is small again.
TEST(SdlDisplay, AWindowThatLostItsPictureIsSentWholeWithoutASearch)
{
    const std::string driver = GetEnv("SDL_VIDEODRIVER");
    const std::string glPresent = GetEnv("PEBBLY_GL_PRESENT");
    SetEnv("SDL_VIDEODRIVER", "offscreen");
    SetEnv("PEBBLY_GL_PRESENT", "0"); // a window for SDL's own renderer: the frames are in memory
    std::string error;
    const bool started = UseSdlDisplay(&error);
    SetEnv("SDL_VIDEODRIVER", driver);
    if (!started)
    {
        SetEnv("PEBBLY_GL_PRESENT", glPresent);
        GTEST_SKIP() << "no SDL video: " << error;
    }
    std::vector<SdlWindowWrite> writes;
    WatchSdlWindowWrites([&writes](const SdlWindowWrite& write) { writes.push_back(write); });

    WindowOptions options;
    options.title = "display test";
    options.clientWidth = 64;
    options.clientHeight = 48;
    options.visible = false;
    WindowHandle window = OpenDisplayWindow(options, &error);
    ASSERT_NE(window, nullptr) << error;
    {
        std::shared_ptr<DisplayDevice> device;
        ASSERT_EQ(CreateDisplayDevice(device), DD_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE;
        std::shared_ptr<Surface> primary;
        ASSERT_EQ(device->CreateSurface(desc, primary), DD_OK);
        ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x203040), DD_OK);
        ASSERT_TRUE(device->PresentIfDirty());
        std::uint32_t colour = 0x00FF00;
        // Four pixels of the frame change (a drawn cursor, a button lit) and the frame is presented.
        const auto changeAndPresent = [&](int x, int y)
        {
            writes.clear();
            const SurfaceRect square{x, y, x + 2, y + 2};
            EXPECT_EQ(primary->Blt(&square, nullptr, nullptr, DDBLT_COLORFILL, colour++), DD_OK);
            EXPECT_TRUE(device->PresentIfDirty());
            return writes;
        };
        const auto small = [](int x, int y) { return SdlWindowWrite{x, y, 2, 2, false, false}; };
        const auto whole = SdlWindowWrite{0, 0, 64, 48, true, false};
        const auto same = [](const std::vector<SdlWindowWrite>& seen, const SdlWindowWrite& expected)
        {
            return seen.size() == 1 && seen[0].x == expected.x && seen[0].y == expected.y &&
                   seen[0].width == expected.width && seen[0].height == expected.height &&
                   seen[0].whole == expected.whole && seen[0].searched == expected.searched;
        };
        ASSERT_TRUE(same(changeAndPresent(10, 12), small(10, 12))) << "the frame goes into the window's picture";

        const struct
        {
            const char* what;
            std::function<void()> loss;
        } losses[] = {
            {"exposed",
             []
             {
                 InputEvent exposed;
                 exposed.kind = InputKind::kExposed;
                 std::vector<WindowMessage> messages;
                 TranslateInputEvent(exposed, messages);
             }},
            {"a box closed",
             []
             {
                 SetMessageBoxHandler(&AnswerOk);
                 EXPECT_EQ(ShowMessageBox("The level can't be played.", "Pebbly Wayfare", kMbOk), kIdOk);
                 SetMessageBoxHandler(nullptr);
             }},
        };
        for (const auto& c : losses)
        {
            SCOPED_TRACE(c.what);
            c.loss();
            EXPECT_TRUE(same(changeAndPresent(30, 20), whole));
            EXPECT_TRUE(same(changeAndPresent(40, 8), small(40, 8))) << "afterwards only what changed";
        }
    }
    WatchSdlWindowWrites(nullptr);
    CloseDisplayWindow(window);
    UseNullDisplay();
    SetEnv("PEBBLY_GL_PRESENT", glPresent);
}

} // namespace
