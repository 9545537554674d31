// The Direct3D renderer on the GL-backed device layer: a display started in 3-D on the null display
// backend, drawing into its draw surface. Skipped where no GL context can be made.

#include "engine/matrix.hpp"
#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/raster/tri_raster.hpp"
#include "tests/framework/display/d3d_reference_scene.hpp"
#include "tests/framework/display/display_test_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Platform;
using D3DTest::ReferenceScene;
using D3DTest::RendererHost;
using Kest::Color;
using Kest::D3DInterface;
using Kest::DDInterface;
using Kest::MemoryImage;
using Kest::Rect;
using Kest::TriangleVertex;

const char* const kRuntimeError = "Test3D\\RuntimeError";

class D3DRenderer : public DisplayTest::DisplayFixture
{
public:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        ClearD3DFaults();
        Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                      { return std::make_unique<D3DInterface>(); });
        Start();
    }
    void TearDown() override
    {
        mHost.reset();
        Kest::SetDisplayRendererMaker(nullptr);
        ClearD3DFaults();
        SetD3DDrawBatching(true);
        Kest::gD3DTrouble = false;
        Kest::gD3DErrorText.clear();
        DisplayFixture::TearDown();
    }

    // A windowed 640 x 480 display in 3-D; skips the test when the machine offers no GL.
    void Start()
    {
        mHost = std::make_unique<RendererHost>();
        Display().Is3D = true;
        const int result = Display().Init(nullptr, true);
        if (result == DDInterface::RESULT_3D_FAIL && Display().ErrorText.find("D3DERR_INITFAILED") != std::string::npos)
            GTEST_SKIP() << "no GL context: " << Display().ErrorText;
        ASSERT_EQ(result, DDInterface::RESULT_OK) << Display().ErrorText;
    }

    DDInterface& Display() { return mHost->Display(); }
    D3DInterface& Renderer() { return *static_cast<D3DInterface*>(Display().Renderer.get()); }
    Kest::DDImage& Screen() { return *Display().GetScreenImage(); }

    // An image registered with the host, filled by the function of (x, y).
    template <class F> std::unique_ptr<MemoryImage> MakeImage(int width, int height, F pixel)
    {
        auto image = std::make_unique<MemoryImage>(mHost.get());
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bits[static_cast<std::size_t>(y * width + x)] = pixel(x, y);
        image->SetBits(bits.data(), width, height, true);
        return image;
    }

    // The draw surface after the scene was written back, as 0xRRGGBB.
    std::uint32_t SurfacePixel(int x, int y)
    {
        Renderer().EndOpenScene();
        return DisplayTest::ReadPixel(*Display().DrawSurface, x, y) & 0xFFFFFF;
    }

    std::vector<std::uint32_t> SurfacePixels()
    {
        Renderer().EndOpenScene();
        Surface& surface = *Display().DrawSurface;
        SurfaceDesc desc;
        std::vector<std::uint32_t> pixels;
        if (surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY) < 0)
            return pixels;
        pixels.resize(static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height));
        const bool wide = desc.pixelFormat.rgbBitCount == 32;
        for (int y = 0; y < desc.height; ++y)
        {
            const auto* row =
                static_cast<const std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
            for (int x = 0; x < desc.width; ++x)
            {
                std::uint32_t p = 0;
                if (wide)
                {
                    std::memcpy(&p, row + x * 4, 4);
                }
                else
                {
                    // RGB565 with each channel's bits at the top of its byte.
                    std::uint16_t v = 0;
                    std::memcpy(&v, row + x * 2, 2);
                    p = ((v & 0xF800u) << 8) | ((v & 0x07E0u) << 5) | ((v & 0x001Fu) << 3);
                }
                pixels[static_cast<std::size_t>(y * desc.width + x)] = p & 0xFFFFFF;
            }
        }
        surface.Unlock();
        return pixels;
    }

    std::unique_ptr<RendererHost> mHost;
};

const Color kWhite(255, 255, 255, 255);

TEST(Direct3DInstall, DisplaysGetTheDirect3DRenderer)
{
    Kest::InstallDirect3D();
    {
        DisplayTest::Host host;
        EXPECT_NE(dynamic_cast<D3DInterface*>(host.Display().Renderer.get()), nullptr);
    }
    Kest::SetDisplayRendererMaker(nullptr);
    Kest::SetDisplayTesterMaker(nullptr);
}

// --- Start, limits and formats --------------------------------------------------------------------------

TEST_F(D3DRenderer, StartReadsTheDeviceLimitsAndFormats)
{
    ASSERT_EQ(Display().DrawSurface->GetPixelFormat().rgbBitCount, 32u);
    EXPECT_LE(Kest::gMaxTextureWidth, 1024);
    EXPECT_GE(Kest::gMaxTextureWidth, 256);
    EXPECT_EQ(Kest::gMinTextureWidth, 1);
    EXPECT_EQ(Kest::gMaxTextureAspect, 65536);
    EXPECT_EQ(Kest::gSupportedTextureFormats,
              Kest::kTextureFormatA8R8G8B8 | Kest::kTextureFormatA4R4G4B4 | Kest::kTextureFormatR5G6B5)
        << "no Palette8 without alpha palettes";
    EXPECT_EQ(Renderer().Viewport.width, 640u);
    EXPECT_EQ(Renderer().Viewport.height, 480u);
    EXPECT_TRUE(Renderer().GetErrorText().empty());
    EXPECT_EQ(SurfacePixel(320, 240), 0u) << "the target starts cleared to black";
}

TEST_F(D3DRenderer, CapsOverridesSetTheTiling)
{
    D3DFaults faults;
    faults.overrideCaps = true;
    faults.caps.maxTextureWidth = 256;
    faults.caps.maxTextureHeight = 256;
    faults.caps.minTextureWidth = 0;
    faults.caps.minTextureHeight = 0;
    faults.caps.maxTextureAspectRatio = 0;
    SetD3DFaults(faults);
    Start();
    EXPECT_EQ(Kest::gMaxTextureWidth, 256);
    EXPECT_EQ(Kest::gMinTextureWidth, 1) << "minimums below 1 become 1";
    EXPECT_EQ(Kest::gMaxTextureAspect, 65536) << "no aspect limit becomes 65536";
    {
        auto image = MakeImage(640, 480, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x ^ y); });
        ASSERT_TRUE(Renderer().GetImageTexture(image.get()));
        const Kest::TextureData* data = image->GetTextureData();
        EXPECT_EQ(data->Columns, 3);
        EXPECT_EQ(data->Rows, 2);
        EXPECT_EQ(data->Pieces.back().width, 128);
    }

    faults.caps.maxTextureWidth = 0; // the device reports no limits
    SetD3DFaults(faults);
    Start();
    EXPECT_EQ(Kest::gMaxTextureWidth, 64);
    EXPECT_EQ(Kest::gMinTextureHeight, 64);
    EXPECT_EQ(Kest::gMaxTextureAspect, 1);
}

TEST_F(D3DRenderer, FormatFollowsTheImageAndTheOfferedFormats)
{
    auto opaque = MakeImage(16, 16, [](int, int) { return 0xFF336699u; });
    auto alpha = MakeImage(16, 16, [](int x, int) { return static_cast<std::uint32_t>(x * 16) << 24 | 0x336699u; });
    ASSERT_TRUE(Renderer().GetImageTexture(opaque.get()));
    ASSERT_TRUE(Renderer().GetImageTexture(alpha.get()));
    EXPECT_EQ(opaque->GetTextureData()->Format, Kest::kTextureFormatR5G6B5);
    EXPECT_EQ(alpha->GetTextureData()->Format, Kest::kTextureFormatA8R8G8B8);
    EXPECT_EQ(alpha->GetTextureData()->TextureBytes, 16 * 16 * 4);

    opaque->SetTextureFlags(Kest::kTextureFlagNo565);
    ASSERT_TRUE(Renderer().GetImageTexture(opaque.get()));
    EXPECT_EQ(opaque->GetTextureData()->Format, Kest::kTextureFormatA8R8G8B8)
        << "changed flags lay the pieces out anew";
    opaque.reset();
    alpha.reset();

    D3DFaults faults;
    faults.offeredFormats = {Kest::TexturePixelFormat(Kest::kTextureFormatA4R4G4B4),
                             Kest::TexturePixelFormat(Kest::kTextureFormatR5G6B5)};
    SetD3DFaults(faults);
    Start();
    auto later = MakeImage(16, 16, [](int x, int) { return static_cast<std::uint32_t>(x * 16) << 24 | 0x336699u; });
    ASSERT_TRUE(Renderer().GetImageTexture(later.get()));
    EXPECT_EQ(later->GetTextureData()->Format, Kest::kTextureFormatA4R4G4B4);
    EXPECT_EQ(later->GetTextureData()->TextureBytes, 16 * 16 * 2);
}

TEST_F(D3DRenderer, PaletteImagesKeepTheirColoursAcrossUploads)
{
    D3DFaults faults;
    faults.overrideCaps = true;
    faults.caps.textureCaps = D3DPTEXTURECAPS_ALPHAPALETTE;
    faults.caps.minTextureWidth = 1;
    faults.caps.minTextureHeight = 1;
    faults.caps.maxTextureWidth = 1024;
    faults.caps.maxTextureHeight = 1024;
    for (const int code : {Kest::kTextureFormatA8R8G8B8, Kest::kTextureFormatA4R4G4B4, Kest::kTextureFormatR5G6B5,
                           Kest::kTextureFormatPalette8})
        faults.offeredFormats.push_back(Kest::TexturePixelFormat(code));
    SetD3DFaults(faults);
    Start();
    ASSERT_NE(Kest::gSupportedTextureFormats & Kest::kTextureFormatPalette8, 0);

    const auto twoColours = [](std::uint32_t left, std::uint32_t right)
    { return [=](int x, int) { return x < 8 ? left : right; }; };
    auto image = MakeImage(16, 8, twoColours(0xFFFF0000u, 0xFF00FF00u));
    ASSERT_TRUE(image->Palettize());
    Screen().BlitImage(image.get(), 0, 0, Rect(0, 0, 16, 8), kWhite, 0);
    ASSERT_EQ(image->GetTextureData()->Format, Kest::kTextureFormatPalette8);
    EXPECT_EQ(image->GetTextureData()->TextureBytes, 16 * 8 + 1024);
    EXPECT_EQ(SurfacePixel(2, 2), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(12, 2), 0x00FF00u);

    // New colours at the same indices: the textures stay, the new palette must reach them.
    std::vector<std::uint32_t> bits(16 * 8);
    for (int i = 0; i < 16 * 8; ++i)
        bits[static_cast<std::size_t>(i)] = i % 16 < 8 ? 0xFF0000FFu : 0xFFFFFF00u;
    image->SetBits(bits.data(), 16, 8, true);
    ASSERT_TRUE(image->Palettize());
    Screen().BlitImage(image.get(), 0, 0, Rect(0, 0, 16, 8), kWhite, 0);
    EXPECT_EQ(SurfacePixel(2, 2), 0x0000FFu);
    EXPECT_EQ(SurfacePixel(12, 2), 0xFFFF00u);
    EXPECT_EQ(image->GetTextureData()->TextureBytes, 16 * 8 + 1024) << "one palette is counted";

    ASSERT_TRUE(Renderer().ReadBackTexture(image.get()));
    EXPECT_EQ(image->GetBits()[2], 0xFF0000FFu);
    EXPECT_EQ(image->GetBits()[12], 0xFFFFFF00u);
}

// --- Textures: upload, read-back, drop -------------------------------------------------------------------

TEST_F(D3DRenderer, SmallImageTextureRepeatsItsEdge)
{
    auto image = MakeImage(100, 100, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x); });
    image->SetTextureFlags(Kest::kTextureFlagNo565);
    ASSERT_TRUE(Renderer().GetImageTexture(image.get()));
    const Kest::TextureData* data = image->GetTextureData();
    ASSERT_EQ(data->Pieces.size(), 1u);
    EXPECT_FLOAT_EQ(data->MaxU, 0.78125f);
    D3DTexture& texture = *data->Pieces[0].texture;
    ASSERT_EQ(texture.GetWidth(), 128);
    SurfaceDesc locked;
    ASSERT_GE(texture.Lock(locked, DDLOCK_WAIT | DDLOCK_READONLY), 0);
    const auto at = [&](int x, int y)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, static_cast<const std::uint8_t*>(locked.surface) + y * locked.pitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(at(10, 20), 0xFF00140Au);
    EXPECT_EQ(at(100, 20), at(99, 20));
    EXPECT_EQ(at(20, 100), at(20, 99));
    EXPECT_EQ(at(100, 100), at(99, 99));
    texture.Unlock();
}

TEST_F(D3DRenderer, ReadBackRestoresPurgedPixels)
{
    const auto pattern = [](int x, int y) { return static_cast<std::uint32_t>((x * 9 + y) & 0xFF) << 24 | 0x80C040u; };
    auto image = MakeImage(70, 40, pattern);
    image->DropPixelBuffer(); // asks for the purge; done once the textures exist
    ASSERT_TRUE(Renderer().GetImageTexture(image.get()));
    EXPECT_FALSE(image->HasBits()) << "the textures are the only copy";
    const std::uint32_t* bits = image->GetBits();
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 70; x += 17)
            EXPECT_EQ(bits[y * 70 + x], pattern(x, y)) << x << "," << y;
}

TEST_F(D3DRenderer, ReadBackOf4444IsOpaqueAndRefusesAChangedImage)
{
    auto image = MakeImage(8, 8, [](int x, int) { return 0x80000000u | static_cast<std::uint32_t>(x * 0x112233); });
    image->SetTextureFlags(Kest::kTextureFlagPrefer4444);
    ASSERT_TRUE(Renderer().GetImageTexture(image.get()));
    ASSERT_EQ(image->GetTextureData()->Format, Kest::kTextureFormatA4R4G4B4);
    ASSERT_TRUE(Renderer().ReadBackTexture(image.get()));
    const std::uint32_t* bits = image->GetBits();
    EXPECT_EQ(bits[3], 0xFF306090u) << "4-bit channels, alpha 255";

    std::vector<std::uint32_t> fresh(64, 0x11223344u);
    image->SetBits(fresh.data(), 8, 8, true);
    EXPECT_FALSE(Renderer().ReadBackTexture(image.get())) << "the textures hold older pixels";
    EXPECT_EQ(image->GetBits()[3], 0x11223344u);
}

TEST_F(D3DRenderer, FailedTextureCreationKeepsThePixels)
{
    auto image = MakeImage(32, 32, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x + y); });
    image->DropPixelBuffer();
    D3DFaults faults;
    faults.createTexture = DDERR_OUTOFMEMORY;
    SetD3DFaults(faults);
    EXPECT_FALSE(Renderer().GetImageTexture(image.get()));
    EXPECT_EQ(image->GetTextureData()->Format, 0);
    EXPECT_TRUE(image->HasBits()) << "no textures hold the pixels: the purge must wait";
    EXPECT_TRUE(Renderer().GetErrorText().empty()) << "a failed creation is not recorded";

    ClearD3DFaults();
    EXPECT_TRUE(Renderer().GetImageTexture(image.get())) << "the next drawing tries again";
    EXPECT_EQ(image->GetBits()[33], 0xFF000002u);
}

TEST_F(D3DRenderer, DroppedAndCleanedUpImagesLoseTheirTextures)
{
    auto kept = MakeImage(20, 20, [](int, int) { return 0xFF0000FFu; });
    auto gone = MakeImage(20, 20, [](int, int) { return 0xFF00FF00u; });
    ASSERT_TRUE(Renderer().GetImageTexture(kept.get()));
    ASSERT_TRUE(Renderer().GetImageTexture(gone.get()));
    EXPECT_EQ(Renderer().TextureImages.size(), 2u);
    gone.reset();
    EXPECT_EQ(Renderer().TextureImages.size(), 1u);

    Renderer().DropTexture(kept.get());
    EXPECT_EQ(kept->GetTextureData(), nullptr);
    ASSERT_TRUE(Renderer().GetImageTexture(kept.get()));
    Display().Cleanup();
    EXPECT_EQ(kept->GetTextureData(), nullptr);
    EXPECT_TRUE(Renderer().TextureImages.empty());
    EXPECT_FALSE(Renderer().Device);
}

// --- Primitives -----------------------------------------------------------------------------------------

TEST_F(D3DRenderer, LineDrawsItsEndPixel)
{
    Screen().DrawLine(0.0, 0.0, 10.0, 0.0, kWhite, 0);
    for (int x = 0; x <= 10; ++x)
        EXPECT_EQ(SurfacePixel(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(SurfacePixel(11, 0), 0u);
    EXPECT_EQ(SurfacePixel(5, 1), 0u);
}

TEST_F(D3DRenderer, FillsCoverTheirPixelsAndBlend)
{
    Screen().FillRect(Rect(10, 20, 5, 3), Color(255, 0, 0), 0);
    EXPECT_EQ(SurfacePixel(10, 20), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(14, 22), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(15, 22), 0u);
    EXPECT_EQ(SurfacePixel(14, 23), 0u);
    EXPECT_EQ(SurfacePixel(9, 20), 0u);

    Screen().FillRect(Rect(10, 20, 5, 3), Color(0, 0, 255, 128), 0);
    const std::uint32_t mixed = SurfacePixel(12, 21);
    EXPECT_NEAR(static_cast<int>(mixed >> 16), 127, 2);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
    Screen().FillRect(Rect(10, 20, 5, 3), Color(0, 255, 0, 255), 1);
    EXPECT_EQ((SurfacePixel(12, 21) >> 8) & 0xFF, 255u) << "additive";
}

TEST_F(D3DRenderer, PolygonNeedsThreePointsAndClips)
{
    D3DFaults faults;
    faults.failDrawPrimitiveAt = 0; // any draw would be recorded
    SetD3DFaults(faults);
    const Kest::Point two[2] = {{0, 0}, {10, 10}};
    EXPECT_FALSE(Renderer().FillPolygon(two, 2, nullptr, kWhite, 0, 0, 0));
    EXPECT_TRUE(Renderer().GetErrorText().empty());
    ClearD3DFaults();

    const Kest::Point square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    EXPECT_TRUE(Renderer().FillPolygon(square, 4, nullptr, Color(255, 0, 0), 0, 100, 200));
    EXPECT_EQ(SurfacePixel(100, 200), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(119, 219), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(120, 210), 0u);

    const Rect clip(5, 5, 10, 10);
    EXPECT_TRUE(Renderer().FillPolygon(square, 4, &clip, kWhite, 0, 0, 0));
    EXPECT_EQ(SurfacePixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixel(14, 14), 0xFFFFFFu);
    EXPECT_EQ(SurfacePixel(15, 10), 0u);
    EXPECT_EQ(SurfacePixel(4, 10), 0u);
}

TEST_F(D3DRenderer, TriangleAcrossTwoColumnsIsTwoClippedFans)
{
    // 768 wide: pieces of 512 and 256, MaxU 1.5. Left piece red, right piece blue.
    auto image = MakeImage(768, 32, [](int x, int) { return x < 512 ? 0xFFFF0000u : 0xFF0000FFu; });
    ASSERT_TRUE(Renderer().GetImageTexture(image.get()));
    ASSERT_EQ(image->GetTextureData()->Columns, 2);
    ASSERT_FLOAT_EQ(image->GetTextureData()->MaxU, 1.5f);
    // tu from 0.5 to 1.5: the seam (tu = 1) lies at x = 100 on the screen.
    const float u0 = 1.0f / 3.0f;
    const TriangleVertex triangle[3] = {{0, 0, u0, 0, 0}, {200, 0, 1, 0, 0}, {0, 100, u0, 1, 0}};

    D3DFaults faults;
    faults.failDrawPrimitiveAt = 1;
    SetD3DFaults(faults);
    Renderer().BlitTriangles(triangle, 1, kWhite, 0, image.get(), 10.0f, 10.0f, false);
    EXPECT_EQ(Renderer().GetErrorText(), "DrawPrimitive (Tri) 4: D3DERR_INVALIDPRIMITIVETYPE") << "a second fan";
    Renderer().ClearErrorText();
    faults.failDrawPrimitiveAt = 2;
    SetD3DFaults(faults);
    Renderer().BlitTriangles(triangle, 1, kWhite, 0, image.get(), 10.0f, 10.0f, false);
    EXPECT_TRUE(Renderer().GetErrorText().empty()) << "no third draw";
    ClearD3DFaults();

    EXPECT_EQ(SurfacePixel(12, 12), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(105, 12), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(115, 12), 0x0000FFu);
    EXPECT_EQ(SurfacePixel(195, 11), 0x0000FFu);
    EXPECT_EQ(SurfacePixel(12, 105), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(150, 100), 0u) << "outside the triangle";
}

// Textured triangles keep to the clip rectangle and light the same pixels as the software path (whose fill
// rule leaves the clip's last column and row out), for a texture in one piece and one cut into two
// columns.
TEST_F(D3DRenderer, TexturedTrianglesKeepToTheClip)
{
    TriRasterInitTable();
    const Rect clip(50, 50, 50, 50);
    const TriangleVertex square[6] = {{0, 0, 0, 0, 0},   {200, 0, 1, 0, 0},   {0, 200, 0, 1, 0},
                                      {200, 0, 1, 0, 0}, {200, 200, 1, 1, 0}, {0, 200, 0, 1, 0}};
    struct Case
    {
        int width;
        int height;
    };
    for (const Case& c : {Case{64, 64}, Case{768, 32}})
    {
        SCOPED_TRACE(c.width);
        auto image = MakeImage(c.width, c.height, [](int, int) { return 0xFFC0C0C0u; });
        const auto lit = [&]
        {
            std::vector<bool> mask;
            for (const std::uint32_t p : SurfacePixels())
                mask.push_back(p != 0);
            return mask;
        };
        const auto countLit = [](const std::vector<bool>& mask, bool insideClip, const Rect& r)
        {
            int n = 0;
            for (int i = 0; i < static_cast<int>(mask.size()); ++i)
            {
                const int x = i % 640;
                const int y = i / 640;
                const bool in = x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight;
                n += mask[static_cast<std::size_t>(i)] && in == insideClip ? 1 : 0;
            }
            return n;
        };

        Display().Is3D = true;
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
        Screen().BlitTexturedTriangles(image.get(), square, 2, clip, kWhite, 0, 20.0f, 20.0f, false);
        const std::vector<bool> hardware = lit();
        EXPECT_EQ(countLit(hardware, false, clip), 0) << "lit outside the clip";
        EXPECT_GE(countLit(hardware, true, clip), 49 * 49);

        Display().Is3D = false;
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
        Screen().BlitTexturedTriangles(image.get(), square, 2, clip, kWhite, 0, 20.0f, 20.0f, false);
        EXPECT_EQ(hardware, lit()) << "the same pixels as the software path";
    }
}

// An opaque and a colour-keyed surface image blitted onto the 3-D screen in the middle of a frame stay on
// it, between what was drawn before and after them.
TEST_F(D3DRenderer, SurfaceImagesBlittedMidFrameStay)
{
    for (const bool keyed : {false, true})
    {
        SCOPED_TRACE(keyed ? "colour-keyed" : "opaque");
        Display().Is3D = true;
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
        Kest::DDImage label(&Display());
        std::vector<std::uint32_t> bits(32 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                bits[static_cast<std::size_t>(y * 32 + x)] = keyed && x < 16 ? 0x00000000u : 0xFFFFFFFFu;
        label.SetBits(bits.data(), 32, 16, true);
        ASSERT_TRUE(label.CreateSurface());
        ASSERT_EQ(label.HasTrans(), keyed);

        Screen().FillRect(Rect(0, 0, 200, 100), Color(0, 0, 255), 0);
        Screen().BlitImage(&label, 40, 40, Rect(0, 0, 32, 16), kWhite, 0);
        Screen().FillRect(Rect(100, 0, 100, 100), Color(255, 0, 0), 0);
        EXPECT_EQ(SurfacePixel(60, 45), 0xFFFFFFu) << "the image's opaque part";
        EXPECT_EQ(SurfacePixel(44, 45), keyed ? 0x0000FFu : 0xFFFFFFu);
        EXPECT_EQ(SurfacePixel(10, 10), 0x0000FFu) << "drawn before the blit";
        EXPECT_EQ(SurfacePixel(150, 10), 0xFF0000u) << "drawn after the blit";
    }
}

// The drawn cursor over frames drawn through the device: only its area moves between memory and GL (read
// once for what lies under it, written once with the cursor and once without), nothing is presented from
// memory, and the primary ends up as the software path leaves it over the same picture, at 32 and 16 bits.
TEST_F(D3DRenderer, DrawnCursorOverDeviceFramesMovesOnlyItsAreaAndMatchesTheSoftwarePath)
{
    // Of no host: the display is started anew for each layout.
    MemoryImage cursor(nullptr);
    {
        std::vector<std::uint32_t> bits;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const auto alpha = static_cast<std::uint32_t>(x * 10 + y * 8 + 15) & 0xFFu;
                bits.push_back((alpha << 24) | (0x00F0E0D0u ^ static_cast<std::uint32_t>(x * 0x0B0907)));
            }
        cursor.SetBits(bits.data(), 24, 30, true);
    }
    const int cursorX = 200;
    const int cursorY = 150;
    const std::uint64_t area = 128u * 132u * 4u;
    const auto drawFrame = [&]
    {
        Screen().FillRect(Rect(0, 0, 640, 480), Color(0, 0, 255), 0);
        Screen().FillRect(Rect(190, 0, 30, 480), Color(255, 132, 0), 0); // under the cursor
        return Display().Redraw();
    };
    // A surface's rows of 640 pixels as stored (both paths' surfaces share the format).
    const auto rowsOf = [](Surface& surface)
    {
        SurfaceDesc desc;
        std::vector<std::uint8_t> rows;
        EXPECT_GE(surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY), 0);
        const std::size_t rowBytes = 640u * (desc.pixelFormat.rgbBitCount / 8);
        for (int y = 0; y < 480; ++y)
        {
            const auto* row =
                static_cast<const std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
            rows.insert(rows.end(), row, row + rowBytes);
        }
        surface.Unlock();
        return rows;
    };
    for (const PixelLayout layout : {PixelLayout::kXRGB8888, PixelLayout::kRGB565})
    {
        SCOPED_TRACE(layout == PixelLayout::kRGB565 ? "16 bits" : "32 bits");
        SetForcedWindowedLayout(layout);
        Start();
        if (IsSkipped())
            return;
        Display().SetCursorImage(&cursor);
        Display().CursorX = cursorX;
        Display().CursorY = cursorY;
        ASSERT_TRUE(drawFrame()) << "the first frame loads the new draw surface";
        for (int frame = 1; frame < 4; ++frame)
        {
            const D3DTransferCounts before = GetD3DTransferCounts();
            ASSERT_TRUE(drawFrame());
            const D3DTransferCounts after = GetD3DTransferCounts();
            EXPECT_EQ(after.targetStores - before.targetStores, area) << "frame " << frame;
            EXPECT_EQ(after.targetLoads - before.targetLoads, 2 * area) << "frame " << frame;
            EXPECT_EQ(after.presentUploads - before.presentUploads, 0u) << "frame " << frame;
        }
        const std::vector<std::uint8_t> hardware = rowsOf(*Display().PrimarySurface);
        const std::vector<std::uint8_t> picture = rowsOf(*Display().DrawSurface); // the cursor erased from it

        // The same picture on the display started without 3-D, presented with the cursor by the kernels.
        Display().Is3D = false;
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
        {
            Surface& draw = *Display().DrawSurface;
            SurfaceDesc desc;
            ASSERT_GE(draw.Lock(nullptr, desc, DDLOCK_WAIT), 0);
            const std::size_t rowBytes = picture.size() / 480;
            for (int y = 0; y < 480; ++y)
                std::memcpy(static_cast<std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch,
                            picture.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
            draw.Unlock();
        }
        ASSERT_TRUE(Display().Redraw());
        const std::vector<std::uint8_t> software = rowsOf(*Display().PrimarySurface);
        ASSERT_EQ(hardware.size(), software.size());
        // Colour bits only: the unused top byte of a 32-bit pixel does not survive GL.
        const std::size_t bytes = layout == PixelLayout::kRGB565 ? 2 : 4;
        int differing = 0;
        for (std::size_t i = 0; i < hardware.size(); ++i)
            differing += i % 4 != 3 || bytes == 2 ? (hardware[i] != software[i] ? 1 : 0) : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_NE(software, picture) << "the cursor is drawn";
        Display().SetCursorImage(nullptr);
    }
}

TEST_F(D3DRenderer, TransformStackMovesFillsAndBlits)
{
    Matrix3 move;
    move.Translate(100.0f, 50.0f);
    Renderer().PushTransform(move, false);
    Matrix3 more;
    more.Translate(10.0f, 0.0f);
    Renderer().PushTransform(more, true);
    EXPECT_TRUE(Renderer().HasTransforms());
    Screen().FillRect(Rect(0, 0, 4, 4), Color(0, 255, 0), 0);
    auto image = MakeImage(4, 4, [](int, int) { return 0xFFFF0000u; });
    Screen().BlitImage(image.get(), 0, 10, Rect(0, 0, 4, 4), kWhite, 0);
    Renderer().PopTransform();
    Renderer().PopTransform();
    Renderer().PopTransform(); // nothing left: no effect
    EXPECT_FALSE(Renderer().HasTransforms());

    EXPECT_EQ(SurfacePixel(110, 50), 0x00FF00u);
    EXPECT_EQ(SurfacePixel(113, 53), 0x00FF00u);
    EXPECT_EQ(SurfacePixel(109, 50), 0u);
    EXPECT_EQ(SurfacePixel(114, 53), 0u);
    EXPECT_EQ(SurfacePixel(110, 60), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(113, 63), 0xFF0000u);
    EXPECT_EQ(SurfacePixel(114, 63), 0u);
}

// A drawing context decides once, from its destination, whether fractional placements take the transformed
// path; only the image on the 3-D draw surface asks for it.
TEST_F(D3DRenderer, OnlyTheImageOnTheDrawSurfaceDrawsIn3D)
{
    EXPECT_TRUE(Screen().DrawsIn3D());
    EXPECT_TRUE(Kest::Graphics(&Screen()).mDrawsIn3D);

    Kest::DDImage offscreen(&Display());
    offscreen.Create(8, 8);
    ASSERT_TRUE(offscreen.CreateSurface());
    EXPECT_FALSE(offscreen.DrawsIn3D());
    EXPECT_FALSE(Kest::Graphics(&offscreen).mDrawsIn3D);

    auto memory = MakeImage(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    EXPECT_FALSE(Kest::Graphics(memory.get()).mDrawsIn3D);

    Display().Is3D = false;
    EXPECT_FALSE(Screen().DrawsIn3D());
    Display().Is3D = true;
}

// --- Scene, failures and the present ----------------------------------------------------------------------

TEST_F(D3DRenderer, MinimisedWindowDrawsNothingAndRecordsNothing)
{
    mHost->mMinimized = true;
    auto image = MakeImage(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    Screen().BlitImage(image.get(), 0, 0, Rect(0, 0, 8, 8), kWhite, 0);
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);
    EXPECT_FALSE(Renderer().InScene);
    EXPECT_EQ(image->GetTextureData(), nullptr);
    EXPECT_TRUE(Renderer().GetErrorText().empty());
    EXPECT_EQ(mHost->mSettingWrites, 0);
    EXPECT_EQ(SurfacePixel(2, 2), 0u);
}

TEST_F(D3DRenderer, UnselectableTargetMarksTroubleAndDrawsNothing)
{
    D3DFaults faults;
    faults.setRenderTarget = DDERR_SURFACELOST;
    SetD3DFaults(faults);
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);
    EXPECT_TRUE(Kest::gD3DTrouble);
    EXPECT_FALSE(Renderer().InScene);
    EXPECT_TRUE(Renderer().GetErrorText().empty());
    ClearD3DFaults();
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);
    EXPECT_FALSE(Kest::gD3DTrouble);
    EXPECT_EQ(SurfacePixel(2, 2), 0xFFFFFFu);
}

TEST_F(D3DRenderer, ClearOnBeginSceneBlanksTheTarget)
{
    DisplayTest::WritePixel(*Display().DrawSurface, 300, 300, 0x123456);
    Renderer().SetClearOnBeginScene(true);
    Screen().FillRect(Rect(0, 0, 2, 2), kWhite, 0);
    EXPECT_EQ(SurfacePixel(300, 300), 0u);
    EXPECT_EQ(SurfacePixel(1, 1), 0xFFFFFFu);
}

// A scene ended in the middle of a frame (here for a surface image's blit) opens again on the frame so
// far; only the frame's first scene is cleared.
TEST_F(D3DRenderer, ClearOnBeginSceneClearsOncePerFrame)
{
    Kest::DDImage image(&Display());
    std::vector<std::uint32_t> bits(8 * 8, 0xFF00FF00u);
    image.SetBits(bits.data(), 8, 8, true);
    ASSERT_TRUE(image.CreateSurface());
    Renderer().SetClearOnBeginScene(true);

    Screen().FillRect(Rect(0, 0, 4, 4), kWhite, 0);
    Screen().BlitImage(&image, 10, 10, Rect(0, 0, 8, 8), kWhite, 0);
    Screen().FillRect(Rect(20, 0, 4, 4), Color(255, 0, 0), 0);
    EXPECT_EQ(SurfacePixel(1, 1), 0xFFFFFFu) << "drawn before the blit";
    EXPECT_EQ(SurfacePixel(12, 12), 0x00FF00u);
    EXPECT_EQ(SurfacePixel(21, 1), 0xFF0000u);

    ASSERT_TRUE(Display().Redraw());
    Screen().FillRect(Rect(20, 0, 4, 4), Color(0, 0, 255), 0);
    EXPECT_EQ(SurfacePixel(1, 1), 0u) << "the next frame starts cleared";
    EXPECT_EQ(SurfacePixel(12, 12), 0u);
    EXPECT_EQ(SurfacePixel(21, 1), 0x0000FFu);
}

TEST_F(D3DRenderer, ErrorSurvivesTheSceneEndUntilThePresent)
{
    EXPECT_TRUE(Display().Redraw());
    D3DFaults faults;
    faults.failDrawPrimitiveAt = 0;
    SetD3DFaults(faults);
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);
    ClearD3DFaults();
    const std::string expected = "DrawPrimitive (Rect): D3DERR_INVALIDPRIMITIVETYPE";
    EXPECT_EQ(Renderer().GetErrorText(), expected);
    EXPECT_EQ(mHost->mSettings[kRuntimeError], expected);

    // The system-font drawing ends the scene in the middle of the frame; drawing goes on.
    Renderer().EndOpenScene();
    EXPECT_EQ(Renderer().GetErrorText(), expected);
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);

    EXPECT_FALSE(Display().Redraw()) << "the present sees the failure";
    EXPECT_FALSE(Display().Is3D);

    // The application starts the display again without 3-D.
    ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(Display().Redraw());
}

TEST_F(D3DRenderer, FailedSceneEndReachesTheNextPresent)
{
    Screen().FillRect(Rect(0, 0, 8, 8), kWhite, 0);
    // Someone holds the draw surface while the present ends the scene: the frame cannot be written back.
    SurfaceDesc locked;
    ASSERT_GE(Display().DrawSurface->Lock(nullptr, locked, DDLOCK_WAIT), 0);
    Display().Redraw();
    Display().DrawSurface->Unlock();
    EXPECT_EQ(mHost->mSettings[kRuntimeError], "EndScene: D3DERR_SCENE_END_FAILED");
    EXPECT_TRUE(Display().Is3D);
    EXPECT_FALSE(Display().Redraw());
    EXPECT_FALSE(Display().Is3D);
}

TEST_F(D3DRenderer, InjectedGLFailureFallsBackTo2D)
{
    auto image = MakeImage(16, 16, [](int, int) { return 0xFF808080u; });
    D3DFaults faults;
    faults.raiseGLErrorOnDraw = true;
    SetD3DFaults(faults);
    Screen().BlitImage(image.get(), 4, 4, Rect(0, 0, 16, 16), kWhite, 0);
    Screen().FillRect(Rect(40, 40, 8, 8), kWhite, 0);
    EXPECT_FALSE(Display().Redraw());
    EXPECT_EQ(mHost->mSettings[kRuntimeError], "DrawPrimitive (Tri) 1: D3DERR_INVALID_DEVICE");
    EXPECT_FALSE(Display().Is3D);
    ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
    Screen().BlitImage(image.get(), 4, 4, Rect(0, 0, 16, 16), kWhite, 0);
    EXPECT_TRUE(Display().Redraw());
    EXPECT_EQ(DisplayTest::ReadPixel(*Display().DrawSurface, 8, 8) & 0xFFFFFF, 0x808080u) << "drawn in 2-D";
}

// The game draws with batching on: a scene's blits reach GL when the present settles it, after their calls
// have answered. A driver failure there is recorded under a draw of the failed run, also when draws of
// another state followed it, and the present falls back to 2-D.
TEST_F(D3DRenderer, FailedBatchedDrawFallsBackTo2D)
{
    auto image = MakeImage(16, 16, [](int, int) { return 0xFF808080u; });
    for (const bool laterDraw : {true, false})
    {
        SCOPED_TRACE(laterDraw ? "followed by a draw of another state" : "the last draw");
        mHost->mSettings.erase(kRuntimeError);
        Screen().BlitImage(image.get(), 0, 0, Rect(0, 0, 16, 16), kWhite, 0); // the texture is made before
        const std::uint64_t drawsBefore = GetD3DTransferCounts().glDraws;
        D3DFaults faults;
        faults.raiseGLErrorOnDraw = true;
        SetD3DFaults(faults);
        for (int i = 1; i <= 3; ++i)
            Screen().BlitImage(image.get(), 20 * i, 4, Rect(0, 0, 16, 16), kWhite, 0);
        EXPECT_EQ(GetD3DTransferCounts().glDraws, drawsBefore) << "the blits wait in one batch";
        EXPECT_EQ(mHost->mSettings.count(kRuntimeError), 0u) << "their calls answered success";
        if (laterDraw)
        {
            Screen().FillRect(Rect(100, 100, 8, 8), kWhite, 0);
            EXPECT_EQ(mHost->mSettings.count(kRuntimeError), 0u) << "drawn with the rest of the scene";
        }
        EXPECT_FALSE(Display().Redraw()) << "the present sees the failure";
        EXPECT_EQ(mHost->mSettings[kRuntimeError], "DrawPrimitive (Tri) 1: D3DERR_INVALID_DEVICE");
        EXPECT_FALSE(Display().Is3D);
        ClearD3DFaults();

        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK);
        Screen().BlitImage(image.get(), 4, 4, Rect(0, 0, 16, 16), kWhite, 0);
        EXPECT_TRUE(Display().Redraw());
        EXPECT_EQ(DisplayTest::ReadPixel(*Display().DrawSurface, 8, 8) & 0xFFFFFF, 0x808080u) << "drawn in 2-D";
        Display().Is3D = true; // back in 3-D for the next case
        ASSERT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_OK) << Display().ErrorText;
    }
}

TEST_F(D3DRenderer, DeviceStartFailuresAreNamed)
{
    D3DFaults faults;
    faults.createDevice = D3DERR_INVALID_DEVICE;
    SetD3DFaults(faults);
    mHost = std::make_unique<RendererHost>();
    Display().Is3D = true;
    EXPECT_EQ(Display().Init(nullptr, true), DDInterface::RESULT_3D_FAIL);
    EXPECT_EQ(Display().ErrorText, "3D init error: CreateDevice IID_IDirect3DHALDevice: D3DERR_INVALID_DEVICE");
    EXPECT_EQ(mHost->mSettings[kRuntimeError], "CreateDevice IID_IDirect3DHALDevice: D3DERR_INVALID_DEVICE");
}

// --- The reference scene on both paths ----------------------------------------------------------------------

// Tolerance of the two paths. Blending rounds differently (8-bit GL arithmetic against the software
// kernels' shifts), and opaque images are R5G6B5 textures in 3-D (5 bits of red and blue): unscaled fills
// and blits may differ by up to 8 a channel, every pixel. Scaled, rotated and filtered texels are sampled a
// little differently (fixed-point stepping in software; GL clamps at a texture's edge where the software
// filter fades), and slanted lines and polygon edges step differently: up to 12 a channel, except for at
// most 0.5% of the frame, the one-pixel rims of the rotated and matrix-drawn images and of the filtered
// meshes, and the steps of the slanted line and polygon edges.
constexpr int kUnscaledTolerance = 8;
constexpr int kChannelTolerance = 12;
constexpr double kMaxShareBeyondTolerance = 0.005;
// At 16 bits the software kernels blend in the surface's 5 and 6 bits, the GL path in 8 bits before it
// truncates: a sampled pixel may land one more 5-bit step away.
constexpr int kUnscaledTolerance16 = 8;
constexpr int kChannelTolerance16 = 16;

// Draws the reference scene through the 3-D path, then on the same display started without 3-D, and
// compares the two frames.
void CompareReferenceScene(D3DRenderer& fixture, int unscaledTolerance, int channelTolerance, double maxShare,
                           const std::string& dumpName)
{
    TriRasterInitTable(); // the application's start fills the software rasterizer's routine table
    ReferenceScene scene(fixture.mHost.get());
    EXPECT_TRUE(scene.HasText()) << "the label carries system-font text";
    scene.Draw(fixture.Screen());
    const std::vector<std::uint32_t> hardware = fixture.SurfacePixels();
    ASSERT_EQ(hardware.size(), 640u * 480u);
    EXPECT_TRUE(fixture.Renderer().GetErrorText().empty()) << fixture.Renderer().GetErrorText();

    // The same display started without 3-D: the screen image draws with the surface kernels.
    fixture.Display().Is3D = false;
    ASSERT_EQ(fixture.Display().Init(nullptr, true), DDInterface::RESULT_OK);
    scene.Draw(fixture.Screen());
    const std::vector<std::uint32_t> software = fixture.SurfacePixels();
    ASSERT_EQ(software.size(), hardware.size());
    const std::uint32_t* soft = software.data();

    // Where only fills, straight lines and unscaled blits (the surface images and the label among them)
    // land.
    const Rect unscaled[] = {Rect(0, 0, 640, 170), Rect(310, 390, 320, 80)};
    const auto inUnscaled = [&](int x, int y)
    {
        for (const Rect& r : unscaled)
            if (x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight)
                return true;
        return false;
    };
    int beyond = 0;
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    int worstUnscaled = 0;
    for (int y = 0; y < 480; ++y)
    {
        for (int x = 0; x < 640; ++x)
        {
            const std::uint32_t a = hardware[static_cast<std::size_t>(y * 640 + x)];
            const std::uint32_t b = soft[y * 640 + x];
            int diff = 0;
            for (int shift = 0; shift < 24; shift += 8)
                diff = std::max(
                    diff, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
            if (diff > channelTolerance)
                ++beyond;
            if (inUnscaled(x, y))
                worstUnscaled = std::max(worstUnscaled, diff);
            if (diff > worst)
            {
                worst = diff;
                worstX = x;
                worstY = y;
            }
        }
    }
    if (const char* dump = std::getenv("PEBBLY_D3D_DUMP"))
    {
        for (int which = 0; which < 2; ++which)
        {
            std::FILE* f =
                std::fopen((std::string(dump) + dumpName + (which == 0 ? "-hw.ppm" : "-sw.ppm")).c_str(), "wb");
            if (f == nullptr)
                continue;
            std::fprintf(f, "P6 640 480 255\n");
            for (int i = 0; i < 640 * 480; ++i)
            {
                const std::uint32_t p = which == 0 ? hardware[static_cast<std::size_t>(i)] : soft[i];
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }
    const double share = static_cast<double>(beyond) / (640.0 * 480.0);
    std::printf("reference scene %s: %d pixels beyond %d (%.3f%%), worst %d at %d,%d; unscaled parts within %d\n",
                dumpName.c_str(), beyond, channelTolerance, share * 100.0, worst, worstX, worstY, worstUnscaled);
    EXPECT_LE(worstUnscaled, unscaledTolerance);
    EXPECT_LE(share, maxShare);
}

// A frame as a particle effect draws it: hundreds of small turned, scaled and tinted sprites, two textures
// and both blend modes taking turns in runs, some reaching past the screen's edges (clipped into fans), over
// the reference scene's fills, blits, lines and meshes. Drawn once with each GL call made at once and once
// with runs of the same state batched, the frames must match to the bit while the GL calls fall.
TEST_F(D3DRenderer, BatchedDrawsGiveTheUnbatchedFrameWithFewerGLCalls)
{
    TriRasterInitTable();
    ReferenceScene scene(mHost.get());
    const auto dot = MakeImage(16, 16,
                               [](int x, int y)
                               {
                                   const int dx = 2 * x - 15;
                                   const int dy = 2 * y - 15;
                                   const int fall = std::max(0, 255 - (dx * dx + dy * dy));
                                   return static_cast<std::uint32_t>(fall) << 24 | 0xFFFFFFu;
                               });
    const auto spark = MakeImage(8, 8,
                                 [](int x, int y) {
                                     return static_cast<std::uint32_t>(128 + 16 * x) << 24 |
                                            static_cast<std::uint32_t>(40 * y) << 8 | 0xFF0000u;
                                 });
    const auto drawFrame = [&]
    {
        Screen().FillRect(Rect(0, 0, 640, 480), Color(20, 30, 40), 0);
        scene.Draw(Screen());
        Kest::Graphics g(&Screen());
        for (int i = 0; i < 600; ++i)
        {
            // Runs of 40 particles per effect, as systems draw one after another.
            const int effect = i / 40;
            g.SetDrawMode(effect % 2);
            g.SetColor(Color(255 - (i * 7) % 120, 128 + (i * 13) % 128, (i * 29) % 256, 60 + (i * 11) % 196));
            Transform2D transform;
            transform.RotateDeg(static_cast<float>(i * 17 % 360));
            transform.Scale(0.5f + static_cast<float>(i % 5) * 0.3f, 0.5f + static_cast<float>(i % 3) * 0.4f);
            const float x = static_cast<float>((i * 97) % 680) - 20.0f + static_cast<float>(i % 7) * 0.25f;
            const float y = static_cast<float>((i * 61) % 520) - 20.0f + static_cast<float>(i % 3) * 0.3f;
            g.DrawImageTransformFloat(effect % 3 == 2 ? spark.get() : dot.get(), transform, x, y);
        }
    };

    SetD3DDrawBatching(false);
    D3DTransferCounts before = GetD3DTransferCounts();
    drawFrame();
    const std::vector<std::uint32_t> unbatched = SurfacePixels();
    const std::uint64_t unbatchedCalls = GetD3DTransferCounts().glDraws - before.glDraws;
    ASSERT_EQ(unbatched.size(), 640u * 480u);

    SetD3DDrawBatching(true);
    before = GetD3DTransferCounts();
    drawFrame();
    const std::vector<std::uint32_t> batched = SurfacePixels();
    const std::uint64_t batchedCalls = GetD3DTransferCounts().glDraws - before.glDraws;
    EXPECT_TRUE(Renderer().GetErrorText().empty()) << Renderer().GetErrorText();

    ASSERT_EQ(batched.size(), unbatched.size());
    int differing = 0;
    int firstX = -1;
    int firstY = -1;
    for (std::size_t i = 0; i < batched.size(); ++i)
    {
        if (batched[i] != unbatched[i] && differing++ == 0)
        {
            firstX = static_cast<int>(i % 640);
            firstY = static_cast<int>(i / 640);
        }
    }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    // One a particle on the screen (a few lie wholly past its edges).
    EXPECT_GE(unbatchedCalls, 500u);
    // About one call per run of particles, plus the scene's own changes of state.
    EXPECT_LT(batchedCalls * 8, unbatchedCalls) << batchedCalls << " against " << unbatchedCalls;
}

TEST_F(D3DRenderer, ReferenceSceneMatchesTheSoftwarePath)
{
    CompareReferenceScene(*this, kUnscaledTolerance, kChannelTolerance, kMaxShareBeyondTolerance, "32");
}

TEST_F(D3DRenderer, ReferenceSceneMatchesAt16Bits)
{
    SetForcedWindowedLayout(PixelLayout::kRGB565);
    Start();
    ASSERT_EQ(Display().DrawSurface->GetPixelFormat().rgbBitCount, 16u);
    CompareReferenceScene(*this, kUnscaledTolerance16, kChannelTolerance16, kMaxShareBeyondTolerance, "16");
}

} // namespace
