// The Direct3D-7-shaped layer over GL: texture formats and read-back, pixel coverage of quads and lines
// (pixel centres on integer coordinates), blending, filtering, modulation, clears, 16- and 32-bit render
// surfaces, scene bracketing, refusals and failure injection. Runs on SDL's offscreen driver (Mesa's
// llvmpipe); where no GL context can be made at all the GL tests are skipped.

#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/picture_scale.hpp"
#include "tests/support/gl_required.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace Platform;

// Colours are 0xAARRGGBB. The full alpha byte makes both draw opaque under the SRCALPHA /
// INVSRCALPHA blend that MakeDevice sets. Many pixel comparisons below mask the read value with
// 0xFFFFFF, so a surface's unused top byte is left out of them.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Builds a pre-transformed, pre-lit vertex from a screen position, a 0xAARRGGBB diffuse colour and
// texture coordinates; the remaining D3DTLVertex fields keep their default-initialised values.
// Screen coordinates put pixel centres on integers, so x = 2.0 lies on the centre of column 2 and
// x = 2.5 half-way between columns 2 and 3.
D3DTLVertex Vertex(float x, float y, std::uint32_t diffuse, float u = 0.0f, float v = 0.0f)
{
    D3DTLVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = diffuse;
    vertex.tu = u;
    vertex.tv = v;
    return vertex;
}

// A strip over the corners (left, top) .. (right, bottom), in the order the renderer sends quads.
std::vector<D3DTLVertex> Quad(float left, float top, float right, float bottom, std::uint32_t diffuse, float u0 = 0.0f,
                              float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f)
{
    // The order is top-left, bottom-left, top-right, bottom-right, so a triangle strip makes the
    // triangles (TL, BL, TR) and (BL, TR, BR), which together fill the rectangle. Texture
    // coordinates run from (u0, v0) at the top-left to (u1, v1) at the bottom-right. Example:
    // Quad(1.5, 2.5, 4.5, 4.5, ...) has its edges half-way between pixel centres and covers
    // columns 2 to 4 of rows 3 and 4.
    return {Vertex(left, top, diffuse, u0, v0), Vertex(left, bottom, diffuse, u0, v1),
            Vertex(right, top, diffuse, u1, v0), Vertex(right, bottom, diffuse, u1, v1)};
}

// The texel pixel format of each offered format.
D3DPixelFormat TextureFormat(std::uint32_t bits, std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    // DDPF_ALPHAPIXELS is set just when an alpha mask is given, so kRgb565 carries DDPF_RGB alone.
    // The tests compare these descriptions with == against what the device enumerates and what
    // GetFormat returns, so flags and masks must match the device's own exactly.
    D3DPixelFormat f;
    f.flags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0u);
    f.rgbBitCount = bits;
    f.alphaMask = a;
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    return f;
}

// The three formats the device offers. TextureCreationChecksFormatAndSize expects
// EnumTextureFormats to list exactly these, in this order, unless a fault replaces the list.
const D3DPixelFormat kArgb8888 = TextureFormat(32, 0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu);
const D3DPixelFormat kArgb4444 = TextureFormat(16, 0xF000u, 0x0F00u, 0x00F0u, 0x000Fu);
const D3DPixelFormat kRgb565 = TextureFormat(16, 0, 0xF800u, 0x07E0u, 0x001Fu);

// Returns the largest absolute difference among the red, green and blue bytes (shifts 16, 8 and
// 0). The top byte is not compared, so alpha or an unused X byte cannot make two colours differ.
// Example: 0x80007F against 0x7F0080 differs by 1 in red and by 1 in blue, giving 1.
int ChannelDistance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Locks the whole surface read-only and copies the pixel's rgbBitCount / 8 bytes, found at y *
// pitch + x * bytes, into a zeroed 32-bit value. On a little-endian host a 16-bit pixel therefore
// comes back in the low half, and a 32-bit one comes back whole, top byte included. Each call is a
// separate Lock, which on a surface whose picture a device holds brings that picture back to
// memory; the transfer-count tests rely on this. EXPECT is used here because the function returns
// a value.
std::uint32_t SurfacePixel(Surface& surface, int x, int y)
{
    SurfaceDesc desc;
    EXPECT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                static_cast<std::size_t>(bytes));
    surface.Unlock();
    return value;
}

// Each test gets a new null display and a new Direct3D object. The helpers make 3-D surfaces,
// devices with the renderer's scene-start states, textures and flip chains, and they read or write
// single pixels through surface locks.
class D3D7Test : public testing::Test
{
protected:
    // Faults are cleared before anything is created, since a createDirect3D or createDevice fault
    // left by another test would make the fixture itself fail. Direct3D::Create returning
    // D3DERR_INITFAILED means no GL context could be made and skips the test; any other result
    // than D3D_OK fails it.
    void SetUp() override
    {
        ClearD3DFaults();
        ClearDisplayFaults();
        UseNullDisplay();
        ASSERT_EQ(CreateDisplayDevice(mDisplay), DD_OK);
        const HResult made = Direct3D::Create(mDisplay.get(), mD3D);
        // Read only for the skip message; an unset variable is reported as (unset) instead of
        // streaming a null pointer.
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        PW_SKIP_WITHOUT_GL(made != D3DERR_INITFAILED, "no OpenGL context can be made with SDL_VIDEODRIVER="
                                                          << (driver != nullptr ? driver : "(unset)")
                                                          << "; the GL tests need Mesa or a GPU driver");
        ASSERT_EQ(made, D3D_OK);
    }

    // Faults are cleared again on the way out. InjectedFaultsGiveTheirResults ends with faults
    // still set, and later tests in the process would otherwise inherit them.
    void TearDown() override
    {
        ClearD3DFaults();
        ClearDisplayFaults();
    }

    // Returns an empty pointer when the display refuses the description, so callers check the
    // result before use. The default caps include DDSCAPS_3DDEVICE so that a device can be made on
    // the surface. Tests pass DDSCAPS_OFFSCREENPLAIN alone for plain surfaces that receive copies.
    std::shared_ptr<Surface> MakeSurface(int width, int height, PixelLayout layout = PixelLayout::kXRGB8888,
                                         std::uint32_t caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)
    {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.caps = caps;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = PixelFormatFor(layout);
        std::shared_ptr<Surface> surface;
        EXPECT_EQ(mDisplay->CreateSurface(desc, surface), DD_OK);
        return surface;
    }

    // A device on the surface with the states the renderer sets at each scene start.
    std::shared_ptr<D3DDevice> MakeDevice(const std::shared_ptr<Surface>& surface)
    {
        // When CreateDevice fails, an empty pointer is returned and no state is set. Culling is
        // turned off so strips of either winding draw. SRCALPHA / INVSRCALPHA blending lets an
        // alpha of 0xFF overwrite the target and a lower alpha mix with it. Clamped addressing
        // keeps a linear filter at a texture's edge from wrapping to the opposite edge.
        std::shared_ptr<D3DDevice> device;
        EXPECT_EQ(mD3D->CreateDevice(surface, device), D3D_OK);
        if (!device)
            return device;
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), D3D_OK);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
        return device;
    }

    // The full-screen primary with its back buffer in a display mode of width x height at 32 bits, as the display
    // makes them for 3-D.
    void MakeFlipChain(int width, int height, std::shared_ptr<Surface>& primary, std::shared_ptr<Surface>& back)
    {
        // The exclusive full-screen level is set before the display mode, and the mode before the
        // primary is made, so the primary and its single back buffer take the 32-bit mode's size.
        // Being void, the function can use ASSERT; callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that a failure here stops the test.
        ASSERT_EQ(mDisplay->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(mDisplay->SetDisplayMode(width, height, 32), DD_OK);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = 1;
        desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        ASSERT_EQ(mDisplay->CreateSurface(desc, primary), DD_OK);
        ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    }

    // Draws with the TL vertex format and D3DDP_WAIT, taking the vertex count from the vector. The
    // result is passed back so that tests can assert both successes and refusals.
    static HResult Draw(D3DDevice& device, D3DPrimitiveType type, const std::vector<D3DTLVertex>& vertices)
    {
        return device.DrawPrimitive(type, D3DFVF_TLVERTEX, vertices.data(), static_cast<std::uint32_t>(vertices.size()),
                                    D3DDP_WAIT);
    }

    static std::uint32_t Pixel(Surface& surface, int x, int y) { return SurfacePixel(surface, x, y); }

    // Locks for writing, without DDLOCK_READONLY, and stores the low rgbBitCount / 8 bytes of
    // value at the pixel. The scenes-and-copies test shows such a write being loaded by the next
    // scene, so it counts as a change to the surface's memory.
    static void SetPixel(Surface& surface, int x, int y, std::uint32_t value)
    {
        SurfaceDesc desc;
        ASSERT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
        const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
        std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes, &value,
                    static_cast<std::size_t>(bytes));
        surface.Unlock();
    }

    // The pixels of a 32-bit surface that are not black.
    static std::set<std::pair<int, int>> LitPixels(Surface& surface)
    {
        // Each pixel is read with its own Lock through Pixel. The top byte is masked off so an X
        // byte does not count as lit; on a 16-bit surface the mask keeps the whole pixel. Results
        // are (x, y) pairs so they compare directly with a std::set of expected pixels.
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < surface.GetHeight(); ++y)
            for (int x = 0; x < surface.GetWidth(); ++x)
                if ((Pixel(surface, x, y) & 0xFFFFFFu) != 0)
                    lit.insert({x, y});
        return lit;
    }

    // Texels are given row-major as width * height values in the format's own bits. Each is copied
    // as rgbBitCount / 8 bytes, with the row offset taken from the lock's pitch since rows may be
    // padded. If creation fails, an empty pointer is returned without locking.
    std::shared_ptr<D3DTexture> MakeTexture(D3DDevice& device, int width, int height, const D3DPixelFormat& format,
                                            const std::vector<std::uint32_t>& texels)
    {
        std::shared_ptr<D3DTexture> texture;
        EXPECT_EQ(device.CreateTexture(width, height, format, texture), D3D_OK);
        if (!texture)
            return texture;
        SurfaceDesc desc;
        EXPECT_EQ(texture->Lock(desc, DDLOCK_WAIT | DDLOCK_WRITEONLY), D3D_OK);
        const int bytes = static_cast<int>(format.rgbBitCount / 8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                            &texels[static_cast<std::size_t>(y * width + x)], static_cast<std::size_t>(bytes));
        EXPECT_EQ(texture->Unlock(), D3D_OK);
        return texture;
    }

    // Both are made fresh in SetUp for each test: the display device on the null display, and the
    // Direct3D object created over it, which makes devices and palettes.
    std::shared_ptr<DisplayDevice> mDisplay;
    std::shared_ptr<Direct3D> mD3D;
};

// --- Textures ------------------------------------------------------------------------------------------

struct FormatCase
{
    // Shown by SCOPED_TRACE, so that a failure names the format being checked.
    const char* name;
    D3DPixelFormat format;
    std::vector<std::uint32_t> texels; // 3 x 2, in the texture's own format
    std::vector<std::uint32_t> drawn;  // 0xRRGGBB on black through SRCALPHA / INVSRCALPHA
    // The largest ChannelDistance allowed between a drawn pixel and its expected colour.
    int tolerance;
};

// For each offered format, creates a 3 x 2 texture and writes six texels through a lock. It checks
// that they read back bit for bit, then draws one screen pixel per texel on black and compares
// each with its expected blended colour.
TEST_F(D3D7Test, TexturesLockReadBackAndDrawInEachFormat)
{
    // The drawn colours follow from widening each channel to 8 bits and blending with alpha on
    // black. For A4R4G4B4 0x8F00, alpha 8 widens to 0x88 and red F to 0xFF, so red on black is
    // 0xFF * 0x88 / 255 = 0x88. In 0xF123 the values 1, 2 and 3 widen to 0x11, 0x22 and 0x33.
    // R5G6B5 0x0841 holds 1, 2 and 1 in its 5-, 6- and 5-bit fields, each widening to 0x08. A
    // texel with alpha 0 leaves black.
    const FormatCase cases[] = {
        {"A8R8G8B8",
         kArgb8888,
         {0xFF102030, 0xFFFFFFFF, 0x80FF0000, 0xFF00FF00, 0x00FFFFFF, 0xFF0000FF},
         {0x102030, 0xFFFFFF, 0x800000, 0x00FF00, 0x000000, 0x0000FF},
         1},
        {"A4R4G4B4",
         kArgb4444,
         {0xF123, 0xFFFF, 0x8F00, 0xF0F0, 0x0FFF, 0xF00F},
         {0x112233, 0xFFFFFF, 0x880000, 0x00FF00, 0x000000, 0x0000FF},
         1},
        // No alpha: every texel draws opaque.
        {"R5G6B5",
         kRgb565,
         {0x0841, 0xFFFF, 0xF800, 0x07E0, 0x0000, 0x001F},
         {0x080808, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x000000, 0x0000FF},
         1},
    };
    auto surface = MakeSurface(8, 6);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<D3DTexture> texture;
        // Three by two is not a power of two in either direction, yet the texture must still
        // report that size and the exact format it was made with.
        ASSERT_EQ(device->CreateTexture(3, 2, c.format, texture), D3D_OK);
        EXPECT_EQ(texture->GetWidth(), 3);
        EXPECT_EQ(texture->GetHeight(), 2);
        EXPECT_EQ(texture->GetFormat(), c.format);

        SurfaceDesc desc;
        // The lock must report a pitch of at least one row of texels. The copies below step rows
        // by pitch, not by width * bytes, in case rows are padded.
        ASSERT_EQ(texture->Lock(desc, DDLOCK_WAIT | DDLOCK_WRITEONLY), D3D_OK);
        const int bytes = static_cast<int>(c.format.rgbBitCount / 8);
        EXPECT_GE(desc.pitch, 3 * bytes);
        EXPECT_EQ(desc.pixelFormat.rgbBitCount, c.format.rgbBitCount);
        EXPECT_EQ(desc.pixelFormat.alphaMask, c.format.alphaMask);
        EXPECT_EQ(desc.pixelFormat.redMask, c.format.redMask);
        SurfaceDesc second;
        // A second lock while the first is held is refused with D3DERR_TEXTURE_LOCKED. The first
        // lock stays intact, so the writes through desc still reach the texels. Texel i sits in
        // row i / 3, column i % 3.
        EXPECT_EQ(texture->Lock(second, DDLOCK_WAIT), D3DERR_TEXTURE_LOCKED);
        for (int i = 0; i < 6; ++i)
            std::memcpy(static_cast<std::uint8_t*>(desc.surface) + (i / 3) * desc.pitch + (i % 3) * bytes, &c.texels[i],
                        static_cast<std::size_t>(bytes));
        ASSERT_EQ(texture->Unlock(), D3D_OK);
        // Unlocking a texture that is not locked is refused, not ignored.
        EXPECT_EQ(texture->Unlock(), D3DERR_TEXTURE_NOT_LOCKED);

        // Reading back must give the very bits that were written, for every texel, in the
        // texture's own format.
        ASSERT_EQ(texture->Lock(desc, DDLOCK_WAIT | DDLOCK_READONLY), D3D_OK);
        for (int i = 0; i < 6; ++i)
        {
            std::uint32_t back = 0;
            std::memcpy(&back, static_cast<const std::uint8_t*>(desc.surface) + (i / 3) * desc.pitch + (i % 3) * bytes,
                        static_cast<std::size_t>(bytes));
            EXPECT_EQ(back, c.texels[i]) << "texel " << i;
        }
        ASSERT_EQ(texture->Unlock(), D3D_OK);

        // One screen pixel per texel, point filtered, on black.
        ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture.get()), D3D_OK);
        // The quad's edges lie half-way between pixel centres, so it covers columns 2..4 of rows
        // 3..4. Pixel (2, 3) has centre x = 2.0, giving u = (2.0 - 1.5) / 3 = 1/6, which is the
        // centre of texel 0; the other pixels likewise land on texel centres, so each samples one
        // texel whatever the filter. White diffuse leaves the texel colour unchanged under
        // modulation.
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(1.5f, 2.5f, 4.5f, 4.5f, kWhite)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        for (int i = 0; i < 6; ++i)
            EXPECT_LE(ChannelDistance(Pixel(*surface, 2 + i % 3, 3 + i / 3), c.drawn[i]), c.tolerance)
                << "texel " << i << " drew " << std::hex << Pixel(*surface, 2 + i % 3, 3 + i / 3);
        // The pixels just left and right of the quad stay black, so the drawn texels are neither
        // shifted nor widened by a pixel.
        EXPECT_EQ(Pixel(*surface, 1, 3) & 0xFFFFFFu, 0u);
        EXPECT_EQ(Pixel(*surface, 5, 4) & 0xFFFFFFu, 0u);
    }
}

// Checks the reported caps, the enumerated formats, and which CreateTexture calls are refused.
TEST_F(D3D7Test, TextureCreationChecksFormatAndSize)
{
    auto device = MakeDevice(MakeSurface(4, 4));
    ASSERT_TRUE(device);
    D3DDeviceDesc caps;
    ASSERT_EQ(device->GetCaps(caps), D3D_OK);
    // Widths run from 1 up to a maximum between 64 and 1024. The aspect-ratio limit is far larger
    // than any ratio of allowed sizes, so it constrains nothing, and no alpha palettes are
    // claimed.
    EXPECT_EQ(caps.minTextureWidth, 1u);
    EXPECT_GE(caps.maxTextureWidth, 64u);
    EXPECT_LE(caps.maxTextureWidth, 1024u);
    EXPECT_EQ(caps.maxTextureAspectRatio, 65536u);
    EXPECT_EQ(caps.textureCaps & D3DPTEXTURECAPS_ALPHAPALETTE, 0u);

    std::vector<D3DPixelFormat> formats;
    ASSERT_EQ(device->EnumTextureFormats(formats), D3D_OK);
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0], kArgb8888);
    EXPECT_EQ(formats[1], kArgb4444);
    EXPECT_EQ(formats[2], kRgb565);

    std::shared_ptr<D3DTexture> texture;
    // A width of 0, and one past the reported maximum, are refused with D3DERR_TEXTURE_BADSIZE. A
    // 24-bit RGB format, which is not among the offered ones, is refused with
    // DDERR_INVALIDPIXELFORMAT.
    EXPECT_EQ(device->CreateTexture(0, 4, kArgb8888, texture), D3DERR_TEXTURE_BADSIZE);
    EXPECT_EQ(device->CreateTexture(static_cast<int>(caps.maxTextureWidth) + 1, 4, kArgb8888, texture),
              D3DERR_TEXTURE_BADSIZE);
    EXPECT_EQ(device->CreateTexture(4, 4, TextureFormat(24, 0, 0xFF0000u, 0xFF00u, 0xFFu), texture),
              DDERR_INVALIDPIXELFORMAT);
    // After three refusals the out pointer is still empty.
    EXPECT_EQ(texture, nullptr);
    // Sizes need not be powers of two.
    EXPECT_EQ(device->CreateTexture(static_cast<int>(caps.maxTextureWidth), 3, kRgb565, texture), D3D_OK);
}

// --- Coverage ------------------------------------------------------------------------------------------

TEST_F(D3D7Test, QuadsWithHalfPixelOffsetsCoverExactlyTheirPixels)
{
    struct Case
    {
        int x, y, w, h;
    };
    // Each case is a rectangle of w x h pixels at (x, y), drawn with its edges half a pixel
    // outside the pixel centres. {3, 2, 5, 4} has edges at 2.5..7.5 and 1.5..5.5 and must light
    // columns 3..7 of rows 2..5. {-3, -2, 6, 5} and {13, 8, 9, 9} run off the 16 x 12 surface and
    // test clipping: the first keeps columns 0..2 of rows 0..2, the second columns 13..15 of rows
    // 8..11.
    const Case cases[] = {{0, 0, 1, 1}, {3, 2, 5, 4}, {10, 0, 6, 12}, {0, 9, 16, 3}, {-3, -2, 6, 5}, {13, 8, 9, 9}};
    auto surface = MakeSurface(16, 12);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP,
                       Quad(c.x - 0.5f, c.y - 0.5f, c.x + c.w - 0.5f, c.y + c.h - 0.5f, kWhite)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        std::set<std::pair<int, int>> expected;
        // The expected set is the rectangle clipped to the surface. Comparing whole sets catches
        // both missing pixels and extra ones.
        for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, 12); ++y)
            for (int x = std::max(c.x, 0); x < std::min(c.x + c.w, 16); ++x)
                expected.insert({x, y});
        EXPECT_EQ(LitPixels(*surface), expected);
    }
}

TEST_F(D3D7Test, EdgesThroughPixelCentresFollowTheTopLeftRule)
{
    // Without the offset, pixel centres lie on the edges: the left and top ones are in, the right and
    // bottom ones out, so two quads that share an edge never overlap nor leave a gap.
    auto surface = MakeSurface(12, 12);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    // With ONE / ONE blending, a pixel drawn twice would read 0x800000 and a missed one would read
    // 0. A uniform 0x400000 therefore shows that the shared edge at x = 6 went to exactly one of
    // the two shapes.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The edges at x = 2 and 6 and at y = 3 and 7 pass through pixel centres; the top-left rule
    // keeps columns 2..5 and rows 3..6.
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(2, 3, 6, 7, 0xFF400000u)), D3D_OK);
    // The second shape is a fan from (6, 3) round to (6, 7), covering columns 6..8. It shares the
    // edge x = 6 with the strip and takes column 6, because there the edge is its left one.
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLEFAN,
                   {Vertex(6, 3, 0xFF400000u), Vertex(9, 3, 0xFF400000u), Vertex(9, 7, 0xFF400000u),
                    Vertex(6, 7, 0xFF400000u)}),
              D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Together the shapes cover columns 2..8 and rows 3..6. The right edge at 9 and the
            // bottom edge at 7 leave column 9 and row 7 dark.
            const bool inside = x >= 2 && x < 9 && y >= 3 && y < 7;
            EXPECT_EQ(Pixel(*surface, x, y) & 0xFFFFFFu, inside ? 0x400000u : 0u) << x << "," << y;
        }
}

TEST_F(D3D7Test, LineStripWithTheShortTailCoversItsEndPixel)
{
    struct Case
    {
        int x1, y1, x2, y2;
    };
    // Lines between integer points, so they run through pixel centres: horizontal in both
    // directions, vertical, both diagonals, and a zero-length line at the origin. Each must light
    // exactly the pixels from its start to its end inclusive.
    const Case cases[] = {{2, 3, 12, 3}, {12, 5, 2, 5}, {5, 1, 5, 9}, {1, 1, 8, 8}, {9, 9, 3, 3}, {0, 0, 0, 0}};
    auto surface = MakeSurface(14, 11);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        const auto x1 = static_cast<float>(c.x1), y1 = static_cast<float>(c.y1);
        const auto x2 = static_cast<float>(c.x2), y2 = static_cast<float>(c.y2);
        // The strip's third vertex adds a half-pixel tail past the end point. The test expects
        // this tail to light the end pixel and nothing beyond it.
        ASSERT_EQ(Draw(*device, D3DPT_LINESTRIP,
                       {Vertex(x1, y1, kWhite), Vertex(x2, y2, kWhite), Vertex(x2 + 0.5f, y2 + 0.5f, kWhite)}),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        std::set<std::pair<int, int>> expected;
        // One pixel per step along the longer axis, with steps = max(|dx|, |dy|). The integer
        // interpolation is exact for these axis-aligned and 45-degree lines: {1, 1, 8, 8} gives
        // steps 7 and pixels (1, 1)..(8, 8). A zero-length line gives steps 0 and the start pixel
        // alone; the steps == 0 test guards the division.
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        for (int i = 0; i <= steps; ++i)
            expected.insert({c.x1 + (steps == 0 ? 0 : (c.x2 - c.x1) * i / steps),
                             c.y1 + (steps == 0 ? 0 : (c.y2 - c.y1) * i / steps)});
        EXPECT_EQ(LitPixels(*surface), expected);
    }
}

TEST_F(D3D7Test, SlopedLinesDrawOnePixelPerStepWithoutGaps)
{
    // Lines passing half-way between pixel centres must still pick one pixel per step.
    struct Case
    {
        float x1, y1, x2, y2;
    };
    // Slopes that pass half-way between pixel centres, in both directions along each axis, plus a
    // case whose ends are not on integer coordinates.
    const Case cases[] = {{1, 1, 13, 4},   {13, 9, 1, 6}, {2, 10, 5, 0},
                          {12, 0, 10, 10}, {0, 2, 12, 8}, {1.5f, 3, 9.5f, 7}};
    auto surface = MakeSurface(14, 11);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(
            Draw(*device, D3DPT_LINESTRIP,
                 {Vertex(c.x1, c.y1, kWhite), Vertex(c.x2, c.y2, kWhite), Vertex(c.x2 + 0.5f, c.y2 + 0.5f, kWhite)}),
            D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // The major axis is the one with the larger extent, and ties count as x-major. Across the
        // major axis each lit pixel may be at most half a pixel from the ideal line, with 1e-6 of
        // slack for rounding.
        const bool xMajor = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
        const auto lit = LitPixels(*surface);
        std::multiset<int> steps;
        for (const auto& [x, y] : lit)
        {
            steps.insert(xMajor ? x : y);
            // Each pixel lies within half a pixel of the line across its major axis.
            const double t = xMajor ? (x - c.x1) / (c.x2 - c.x1) : (y - c.y1) / (c.y2 - c.y1);
            const double across = xMajor ? c.y1 + t * (c.y2 - c.y1) : c.x1 + t * (c.x2 - c.x1);
            EXPECT_LE(std::abs((xMajor ? y : x) - across), 0.5 + 1e-6) << x << "," << y;
        }
        const double from = xMajor ? std::min(c.x1, c.x2) : std::min(c.y1, c.y2);
        const double to = xMajor ? std::max(c.x1, c.x2) : std::max(c.y1, c.y2);
        // Every major-axis step from ceil(from - 0.5) to floor(to) must hold exactly one lit
        // pixel, so there are no gaps and no doubled steps. For (1.5, 3) -> (9.5, 7) that means
        // steps 1..9; for (1, 1) -> (13, 4) it means steps 1..13.
        for (int k = static_cast<int>(std::ceil(from - 0.5)); k <= static_cast<int>(std::floor(to)); ++k)
            EXPECT_EQ(steps.count(k), 1u) << "step " << k;
        EXPECT_EQ(steps.size(), lit.size());
        // The end point, truncated to integers, must be lit; for x = 9.5 that is column 9.
        EXPECT_TRUE(lit.count({static_cast<int>(c.x2), static_cast<int>(c.y2)})) << "end pixel";
    }
}

TEST_F(D3D7Test, PointsLightTheirPixel)
{
    auto surface = MakeSurface(6, 6);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A point at integer coordinates lies on a pixel centre and lights that pixel and no
    // neighbour, including a point in the surface's corner.
    ASSERT_EQ(Draw(*device, D3DPT_POINTLIST, {Vertex(0, 0, kWhite), Vertex(4, 2, kWhite)}), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(LitPixels(*surface), (std::set<std::pair<int, int>>{{0, 0}, {4, 2}}));
}

// --- Blending, filtering, modulation --------------------------------------------------------------------

TEST_F(D3D7Test, BlendModesGiveTheExpectedColours)
{
    struct Case
    {
        const char* name;
        bool enable;
        std::uint32_t src, dst;
        std::uint32_t under, over, expected;
    };
    // Expected values come from the blend formulas on channels in 0..255. Red at alpha 0x80 over
    // blue: red 255 * 128/255 = 0x80, blue 255 * 127/255 = 0x7F. White at 0x40 over 0x204080: 0x40
    // + 0x20 * 0xBF/255 = 0x57 or 0x58 in red, 0x70 in green, 0xA0 in blue. Additive white at 0x80
    // over 0x40 gives 0xC0. In the saturating case 0xFF + 0xC0 and 0x80 + 0x80 clamp to 0xFF.
    // DESTALPHA reads as one, so the under colour comes through. With blending off, the low alpha
    // is ignored.
    const Case cases[] = {
        {"alpha", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF0000FFu, 0x80FF0000u, 0x80007F},
        {"alpha quarter", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF204080u, 0x40FFFFFFu, 0x5770A0},
        {"additive", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFF404040u, 0x80FFFFFFu, 0xC0C0C0},
        {"additive saturates", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFFC08040u, 0xFFFF8080u, 0xFFFFC0},
        {"one one", true, D3DBLEND_ONE, D3DBLEND_ONE, 0xFF404040u, 0xFF404040u, 0x808080},
        {"destination alpha reads as one", true, D3DBLEND_ZERO, D3DBLEND_DESTALPHA, 0xFF336699u, 0x00FFFFFFu, 0x336699},
        {"off ignores alpha", false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF0000FFu, 0x10FF0000u, 0xFF0000},
    };
    auto surface = MakeSurface(8, 8);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Blending is switched off for the under quad so that it replaces whatever the previous
        // case left, over all 8 x 8 pixels; no Clear is needed between cases.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 7.5f, 7.5f, c.under)), D3D_OK);
        // The states change between two draws in one scene. The over quad, covering pixels 2..5,
        // must take the new states while the under quad keeps the earlier ones.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.enable ? 1u : 0u), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dst), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(1.5f, 1.5f, 5.5f, 5.5f, c.over)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Pixel (3, 3) lies under both quads and (0, 0) under the first alone, which must still
        // show the under colour exactly.
        EXPECT_LE(ChannelDistance(Pixel(*surface, 3, 3), c.expected), 1) << std::hex << Pixel(*surface, 3, 3);
        EXPECT_EQ(Pixel(*surface, 0, 0) & 0xFFFFFFu, c.under & 0xFFFFFFu);
    }
}

TEST_F(D3D7Test, PointFilterRepeatsTexelsAndLinearFilterBlendsThem)
{
    // A black and a white texel stretched over 8 pixels.
    auto surface = MakeSurface(8, 1);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    // Two texels, black then white, stretched over an 8 x 1 target, so each texel spans four
    // pixels.
    auto texture = MakeTexture(*device, 2, 1, kArgb8888, {0xFF000000u, 0xFFFFFFFFu});
    ASSERT_TRUE(texture);
    ASSERT_EQ(device->SetTexture(0, texture.get()), D3D_OK);
    for (bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "point");
        const std::uint32_t filter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, filter), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // The quad spans x = -0.5..7.5 with u = 0..1, so pixel x samples u = (x + 0.5) / 8, which
        // is texel coordinate u * 2 - 0.5.
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 7.5f, 0.5f, kWhite)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        for (int x = 0; x < 8; ++x)
        {
            // Pixel centre x samples texel coordinate (x + 0.5) / 4 - 0.5, clamped at the edges.
            const double t = std::clamp((x + 0.5) / 4.0 - 0.5, 0.0, 1.0);
            // Linear: x = 3 gives 3.5 / 4 - 0.5 = 0.375, so 0.375 * 255 = 96; x = 4 gives 0.625,
            // so 159; x = 0 gives -0.375, clamped to 0, black. Point filtering picks the texel
            // whose span holds u: black for x < 4 and white from 4 on, checked with no tolerance.
            // Linear is allowed 3 for rounding in the filter.
            const int expected = linear ? static_cast<int>(std::lround(t * 255.0)) : (x < 4 ? 0 : 255);
            const int got = static_cast<int>(Pixel(*surface, x, 0) & 0xFF);
            EXPECT_NEAR(got, expected, linear ? 3 : 0) << "x " << x;
        }
    }
}

TEST_F(D3D7Test, TextureIsModulatedByTheDiffuseColour)
{
    auto surface = MakeSurface(4, 4);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    auto texture = MakeTexture(*device, 1, 1, kArgb8888, {0xFFFF8040u});
    ASSERT_TRUE(texture);
    struct Case
    {
        const char* name;
        std::uint32_t colorOp;
        bool withTexture;
        std::uint32_t diffuse;
        std::uint32_t expected; // on black, blended by the product's alpha
    };
    // The texture is 0xFFFF8040. Modulating by 0x808080 halves each channel to 0x80, 0x40 and
    // 0x20. With diffuse 0x80FFFFFF the colour stays 0xFF8040 but blending on black halves it to
    // the same 0x804020, so the diffuse alpha reaches the blend. SELECTARG1 gives the texture,
    // SELECTARG2 the diffuse colour, and modulating with no texture set gives the diffuse colour.
    const Case cases[] = {
        {"modulate", D3DTOP_MODULATE, true, 0xFF808080u, 0x804020},
        {"modulate alpha", D3DTOP_MODULATE, true, 0x80FFFFFFu, 0x804020},
        {"texture alone", D3DTOP_SELECTARG1, true, 0xFF808080u, 0xFF8040},
        {"diffuse alone", D3DTOP_SELECTARG2, true, 0xFF336699u, 0x336699},
        {"no texture", D3DTOP_MODULATE, false, 0xFF336699u, 0x336699},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp), D3D_OK);
        // A null texture on stage 0 is accepted, and the stage then draws from the diffuse colour
        // alone.
        ASSERT_EQ(device->SetTexture(0, c.withTexture ? texture.get() : nullptr), D3D_OK);
        ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 3.5f, 3.5f, c.diffuse)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_LE(ChannelDistance(Pixel(*surface, 1, 1), c.expected), 1) << std::hex << Pixel(*surface, 1, 1);
    }
    // A colour operation value that the device does not handle is refused with
    // D3DERR_UNSUPPORTEDCOLOROPERATION.
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, 24), D3DERR_UNSUPPORTEDCOLOROPERATION);
}

TEST_F(D3D7Test, PaletteTextureDrawsThroughItsPalette)
{
    auto surface = MakeSurface(4, 1);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    // An 8-bit palette-indexed format carries no colour masks; each texel is a one-byte index into
    // the palette set on the texture.
    D3DPixelFormat palette8;
    palette8.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    palette8.rgbBitCount = 8;
    std::shared_ptr<D3DTexture> texture;
    ASSERT_EQ(device->CreateTexture(2, 1, palette8, texture), D3D_OK);
    SurfaceDesc desc;
    ASSERT_EQ(texture->Lock(desc, DDLOCK_WAIT | DDLOCK_WRITEONLY), D3D_OK);
    // The texture is 2 x 1, so both index bytes sit in the first row and no pitch is needed.
    static_cast<std::uint8_t*>(desc.surface)[0] = 1;
    static_cast<std::uint8_t*>(desc.surface)[1] = 2;
    ASSERT_EQ(texture->Unlock(), D3D_OK);
    std::array<PaletteEntry, 256> entries{};
    // The fourth value of an entry acts as its alpha here. Index 1 is opaque red; index 2 is green
    // with alpha 0, which leaves black on black.
    entries[1] = {0xFF, 0x00, 0x00, 0xFF};
    entries[2] = {0x00, 0xFF, 0x00, 0x00}; // transparent
    std::shared_ptr<D3DPalette> palette;
    // The palette is made by the Direct3D object, not by the device, and is attached to the
    // texture before the draw.
    ASSERT_EQ(mD3D->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, palette), D3D_OK);
    ASSERT_EQ(texture->SetPalette(palette), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture.get()), D3D_OK);
    // Pixels 0 and 1 of the 4 x 1 target each sample the centre of one texel.
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 1.5f, 0.5f, kWhite)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(*surface, 0, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(Pixel(*surface, 1, 0) & 0xFFFFFFu, 0u);

    std::shared_ptr<D3DTexture> plain;
    ASSERT_EQ(device->CreateTexture(2, 2, kArgb8888, plain), D3D_OK);
    // Attaching a palette to a texture that is not palette-indexed is refused with
    // DDERR_INVALIDPIXELFORMAT.
    EXPECT_EQ(plain->SetPalette(palette), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(D3D7Test, ReleasedTextureDrawsAsNoTexture)
{
    auto surface = MakeSurface(4, 4);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    auto texture = MakeTexture(*device, 1, 1, kArgb8888, {0xFF00FF00u});
    ASSERT_EQ(device->SetTexture(0, texture.get()), D3D_OK);
    // The test resets the one pointer it was given while the texture is still set on stage 0. The
    // draw that follows is expected to act as with no texture, showing the diffuse 0x336699 and
    // not the texture's green.
    texture.reset();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF336699u)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(*surface, 2, 2) & 0xFFFFFFu, 0x336699u);
}

TEST_F(D3D7Test, CullingFollowsTheWindingOnTheSurface)
{
    auto surface = MakeSurface(8, 8);
    std::shared_ptr<D3DDevice> device;
    // Made directly, not through MakeDevice, so that the first case sees the device's default cull
    // mode.
    ASSERT_EQ(mD3D->CreateDevice(surface, device), D3D_OK);
    // Clockwise on the surface (y down): top-left, top-right, bottom-left.
    const std::vector<D3DTLVertex> clockwise{Vertex(0, 0, kWhite), Vertex(8, 0, kWhite), Vertex(0, 8, kWhite)};
    // The same triangle with its second and third vertices swapped, so it winds the other way;
    // both windings cover pixel (1, 1).
    const std::vector<D3DTLVertex> counter{Vertex(0, 0, kWhite), Vertex(0, 8, kWhite), Vertex(8, 0, kWhite)};
    struct Case
    {
        std::uint32_t mode; // 0: the device default
        bool drawsClockwise, drawsCounter;
    };
    // The cases run in this order on one device. The default case has to come first, because
    // SetRenderState in the later cases changes the mode for the rest of the test. The default
    // culls counter-clockwise triangles, as Direct3D's D3DCULL_CCW default does; D3DCULL_CW culls
    // the other winding, and D3DCULL_NONE culls neither.
    for (const Case& c : {Case{0, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}})
    {
        SCOPED_TRACE(c.mode);
        if (c.mode != 0)
        {
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.mode), D3D_OK);
        }
        for (bool isClockwise : {true, false})
        {
            ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(Draw(*device, D3DPT_TRIANGLELIST, isClockwise ? clockwise : counter), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ((Pixel(*surface, 1, 1) & 0xFFFFFFu) != 0, isClockwise ? c.drawsClockwise : c.drawsCounter)
                << (isClockwise ? "clockwise" : "counter-clockwise");
        }
    }
}

// --- Clears, viewports and render surfaces ----------------------------------------------------------------

TEST_F(D3D7Test, ClearFillsTheViewportInsideAndOutsideAScene)
{
    auto surface = MakeSurface(10, 8);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    // Outside a scene the surface itself changes at once.
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0), D3D_OK);
    // The exact compare shows the top byte of the XRGB pixel written as 0, not as the colour's
    // 0xFF alpha.
    EXPECT_EQ(Pixel(*surface, 9, 7), 0x123456u);
    D3DViewport viewport;
    viewport.x = 2;
    viewport.y = 1;
    viewport.width = 3;
    viewport.height = 4;
    // A 3 x 4 viewport at (2, 1) covers columns 2..4 and rows 1..4. The clear must stop at its
    // right and bottom edges, which is checked at (5, 4) and (4, 5).
    ASSERT_EQ(device->SetViewport(viewport), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFFABCDEFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(*surface, 2, 1), 0xABCDEFu);
    EXPECT_EQ(Pixel(*surface, 4, 4), 0xABCDEFu);
    EXPECT_EQ(Pixel(*surface, 5, 4), 0x123456u);
    EXPECT_EQ(Pixel(*surface, 4, 5), 0x123456u);

    // Inside a scene the clear and the draws stay within the viewport.
    viewport = D3DViewport{0, 0, 4, 3, 0.0f, 1.0f};
    // Inside a scene the 4 x 3 viewport clips both the clear and the red quad. The quad from x =
    // 2.5 to 9.5 would cover columns 3..9, but only column 3 of rows 0..2 falls inside the
    // viewport. So (4, 2) and (3, 3) keep the earlier 0xABCDEF, and (9, 7) keeps the first clear.
    ASSERT_EQ(device->SetViewport(viewport), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(2.5f, -0.5f, 9.5f, 7.5f, 0xFFFF0000u)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(*surface, 0, 0), 0x00FF00u);
    EXPECT_EQ(Pixel(*surface, 3, 2), 0xFF0000u);
    EXPECT_EQ(Pixel(*surface, 4, 2), 0xABCDEFu);
    EXPECT_EQ(Pixel(*surface, 3, 3), 0xABCDEFu);
    EXPECT_EQ(Pixel(*surface, 9, 7), 0x123456u);

    // A viewport reaching past the surface keeps the part on it; one wholly off it is refused.
    viewport = D3DViewport{0, 0, 1920, 1080, 0.0f, 1.0f};
    // A viewport far larger than the surface is accepted and clipped to it, so the clear reaches
    // the far corner (9, 7).
    ASSERT_EQ(device->SetViewport(viewport), D3D_OK);
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(*surface, 9, 7), 0u);
    viewport = D3DViewport{10, 0, 4, 4, 0.0f, 1.0f};
    // A viewport starting at x = 10 on a surface 10 pixels wide holds no pixel of it, and is
    // refused with DDERR_INVALIDPARAMS.
    EXPECT_EQ(device->SetViewport(viewport), DDERR_INVALIDPARAMS);
}

struct LayoutCase
{
    PixelLayout layout;
    const char* name;
};

// Lets gtest print a case by its name instead of its bytes in failure messages.
void PrintTo(const LayoutCase& layoutCase, std::ostream* os)
{
    *os << layoutCase.name;
}

// Runs the render-surface test once per pixel layout, with the D3D7Test fixture's setup.
class D3D7RenderSurfaceTest : public D3D7Test, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P(D3D7RenderSurfaceTest, CpuPixelsSurviveAndDrawnPixelsTakeTheSurfaceLayout)
{
    const PixelLayout layout = GetParam().layout;
    auto surface = MakeSurface(6, 5, layout);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    // Turns a 0xRRGGBB colour into the surface's pixel by truncating each channel to the layout's
    // width, without rounding. 0x8844CC gives 0x8A39 in RGB565 (0x11 << 11 | 0x11 << 5 | 0x19) and
    // 0x4519 in RGB555; XRGB8888 keeps it with a zero top byte.
    const auto convert = [layout](std::uint32_t argb)
    {
        const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        if (layout == PixelLayout::kRGB565)
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        if (layout == PixelLayout::kRGB555)
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        return argb & 0xFFFFFFu;
    };
    // Every value a 16-bit pixel can hold must come back unchanged: a pattern over all channel bits.
    std::vector<std::uint32_t> written;
    // Each pixel gets a distinct value, written through the CPU before any scene. Pixel i = y * 6
    // + x takes 0x010203 * i * 7 at 32 bits, or 0x0841 * i + 0x1234 at 16 bits, so i = 1 gives
    // 0x1A75. The values step through the channel bits, so a conversion that dropped or moved a
    // bit would change some of them.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const std::uint32_t value = layout == PixelLayout::kXRGB8888
                                            ? 0x010203u * static_cast<std::uint32_t>(y * 6 + x) * 7u & 0xFFFFFFu
                                            : (0x0841u * static_cast<std::uint32_t>(y * 6 + x) + 0x1234u) & 0xFFFFu;
            // RGB555 does not use the top bit, so it is cleared before writing; the cleared value
            // is also what must come back.
            const std::uint32_t stored = layout == PixelLayout::kRGB555 ? value & 0x7FFFu : value;
            SetPixel(*surface, x, y, stored);
            written.push_back(stored);
        }
    // The scene starts from the CPU-written pixels. The 2 x 2 quad covers columns 2..3 of rows
    // 2..3, and the 1 x 1 quad covers pixel (4, 2); every other pixel must come back as written.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(1.5f, 1.5f, 3.5f, 3.5f, 0xFF8844CCu)), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(3.5f, 1.5f, 4.5f, 2.5f, 0xFFFFFFFFu)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
        {
            std::uint32_t expected = written[static_cast<std::size_t>(y * 6 + x)];
            // Drawn pixels are expected in the surface's layout with truncated channels, matching
            // convert. Untouched pixels must survive the trip through the device bit for bit.
            if (x >= 2 && x < 4 && y >= 2 && y < 4)
                expected = convert(0x8844CC);
            else if (x == 4 && y == 2)
                expected = convert(0xFFFFFF);
            EXPECT_EQ(Pixel(*surface, x, y), expected) << x << "," << y;
        }

    // A clear outside a scene writes the layout's value.
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, 0xFF8844CCu, 1.0f, 0), D3D_OK);
    // A clear outside the scene converts the colour to the layout just as drawing does; (5, 4) is
    // the far corner.
    EXPECT_EQ(Pixel(*surface, 5, 4), convert(0x8844CC));
}

INSTANTIATE_TEST_SUITE_P(Layouts, D3D7RenderSurfaceTest,
                         testing::Values(LayoutCase{PixelLayout::kRGB565, "RGB565"},
                                         LayoutCase{PixelLayout::kRGB555, "RGB555"},
                                         LayoutCase{PixelLayout::kXRGB8888, "XRGB8888"}),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

TEST_F(D3D7Test, DevicesOfDifferentSizesKeepTheirOwnPictures)
{
    // Two devices on surfaces of different sizes and layouts, with their scenes open at the same
    // time and their draws interleaved. Each must keep drawing in its own surface's size, and the
    // scenes end in the reverse order of their start.
    auto small = MakeSurface(4, 4);
    auto large = MakeSurface(20, 10, PixelLayout::kRGB565);
    auto a = MakeDevice(small);
    auto b = MakeDevice(large);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->BeginScene(), D3D_OK);
    ASSERT_EQ(b->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*a, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 1.5f, 1.5f, kWhite)), D3D_OK);
    ASSERT_EQ(Draw(*b, D3DPT_TRIANGLESTRIP, Quad(14.5f, 4.5f, 19.5f, 9.5f, kWhite)), D3D_OK);
    ASSERT_EQ(Draw(*a, D3DPT_TRIANGLESTRIP, Quad(2.5f, 2.5f, 3.5f, 3.5f, 0xFFFF0000u)), D3D_OK);
    ASSERT_EQ(b->EndScene(), D3D_OK);
    ASSERT_EQ(a->EndScene(), D3D_OK);
    // The small surface holds its 2 x 2 white square at the top left and the red pixel at (3, 3),
    // with nothing from the large surface.
    EXPECT_EQ(LitPixels(*small), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {3, 3}}));
    EXPECT_EQ(Pixel(*small, 3, 3), 0xFF0000u);
    // On the RGB565 surface white is 0xFFFF. The quad from 14.5 to 19.5 lights columns 15..19, so
    // column 14 stays dark.
    EXPECT_EQ(Pixel(*large, 15, 5), 0xFFFFu);
    EXPECT_EQ(Pixel(*large, 14, 5), 0u);
    EXPECT_EQ(Pixel(*large, 19, 9), 0xFFFFu);

    // Switching a device to the other surface keeps drawing in that surface's coordinates.
    ASSERT_EQ(a->SetRenderTarget(large), D3D_OK);
    // After SetRenderTarget, device a draws on the large surface in that surface's coordinates.
    // The quad 9.5..10.5 by 0.5..1.5 lights (10, 1), and blue is 0x1F in RGB565. Device b's
    // earlier white at (15, 5) is kept, so the switch started from the large surface's picture.
    ASSERT_EQ(a->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*a, D3DPT_TRIANGLESTRIP, Quad(9.5f, 0.5f, 10.5f, 1.5f, 0xFF0000FFu)), D3D_OK);
    ASSERT_EQ(a->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(*large, 10, 1), 0x1Fu);
    EXPECT_EQ(Pixel(*large, 15, 5), 0xFFFFu);
}

// --- Where the pixels are between scenes ---------------------------------------------------------------------

// Bytes moved between memory and GL since `before`: loads of the target and read-backs.
std::pair<std::uint64_t, std::uint64_t> MovedSince(const D3DTransferCounts& before)
{
    // The counters are process-wide, so the difference includes every device's and surface's
    // traffic since before was taken. The first value is bytes loaded into GL, the second bytes
    // read back.
    const D3DTransferCounts now = GetD3DTransferCounts();
    return {now.targetLoads - before.targetLoads, now.targetStores - before.targetStores};
}

// Follows one 8 x 6 surface through scenes, whole copies onto a larger plain surface, CPU reads
// and writes, another thread, and the release of its device. The transfer counters show when the
// picture moves between memory and GL.
TEST_F(D3D7Test, ScenesAndWholeCopiesMoveNoPixelsUntilTheMemoryIsUsed)
{
    auto surface = MakeSurface(8, 6);
    auto screen = MakeSurface(20, 12, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device && screen);
    SetPixel(*screen, 0, 0, 0x123456u);
    // The bytes in one whole 8 x 6 picture at four bytes per pixel: 192.
    const std::uint64_t picture = 8 * 6 * 4;

    // The first scene loads the surface; later ones go on from the framebuffer.
    D3DTransferCounts before = GetD3DTransferCounts();
    // Two scenes in a row. The first loads the surface's 192 bytes, the second draws on what is
    // already in GL, and nothing is read back.
    for (const std::uint32_t colour : {0xFFFF0000u, 0xFF00FF00u})
    {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 1.5f, 1.5f, colour)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    EXPECT_EQ(MovedSince(before), std::make_pair(picture, std::uint64_t{0}));

    // A whole copy onto a larger surface, placed, hands over the picture; the next scene draws on without
    // changing what the copy shows.
    before = GetD3DTransferCounts();
    // An 8 x 6 rectangle on the 20 x 12 surface, the same size as the source, so the copy is
    // unscaled and covers columns 10..17 of rows 4..9.
    const SurfaceRect place{10, 4, 18, 10};
    ASSERT_EQ(screen->Blt(&place, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF0000FFu)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Neither the copy nor the following scene moves a byte, yet later reads of the screen still
    // show the picture as it was at the copy.
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));

    // Reading either surface brings its picture back, once.
    EXPECT_EQ(Pixel(*screen, 10, 4), 0x00FF00u);
    // (10, 4) and (11, 5) take the surface's (0, 0) and (1, 1), which were green at the time of
    // the copy, not the later blue. (12, 4) maps to (2, 0), which was never drawn and is black.
    EXPECT_EQ(Pixel(*screen, 11, 5), 0x00FF00u);
    EXPECT_EQ(Pixel(*screen, 12, 4), 0u);
    EXPECT_EQ(Pixel(*screen, 0, 0), 0x123456u) << "outside the copy the memory stays";
    EXPECT_EQ(Pixel(*surface, 0, 0), 0x0000FFu);
    EXPECT_EQ(Pixel(*surface, 1, 1), 0x00FF00u);
    // Two read-backs of 192 bytes, one for each surface; reading the same surface again adds
    // nothing.
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{0}, 2 * picture));

    // A write into the memory is loaded by the next scene; without one the scene loads nothing.
    before = GetD3DTransferCounts();
    // The memory is current after the reads above, so this write changes it directly. The first
    // scene after it loads the 192 bytes, the second loads nothing, and the read after them brings
    // the picture back once more, giving (192, 192).
    SetPixel(*surface, 7, 5, 0xABCDEFu);
    for (int scene = 0; scene < 2; ++scene)
    {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }
    EXPECT_EQ(Pixel(*surface, 7, 5), 0xABCDEFu);
    EXPECT_EQ(MovedSince(before), std::make_pair(picture, picture));

    // Another thread cannot reach GL: reading a copy there finds the memory as it was, and what it writes
    // there gives way to the held picture, which stays for this thread to read.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // An empty scene, so that the device holds the picture again, followed by a copy handed to the
    // screen.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(screen->Blt(&place, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    std::uint32_t seenElsewhere = 0;
    // The other thread's read finds the screen's memory as the earlier read-back left it: its (17,
    // 9) came from surface pixel (7, 5) while that pixel was still black. Its write there does not
    // last. Back on this thread, the read returns the held picture, with the 0xABCDEF written
    // earlier.
    std::thread(
        [&]
        {
            seenElsewhere = Pixel(*screen, 17, 9);
            SetPixel(*screen, 17, 9, 0x111111u);
        })
        .join();
    EXPECT_EQ(seenElsewhere, 0u);
    EXPECT_EQ(Pixel(*screen, 17, 9), 0xABCDEFu);

    // A device that goes leaves its last picture in the surface's memory and in the copies of it.
    ASSERT_EQ(screen->Blt(&place, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(6.5f, 4.5f, 7.5f, 5.5f, kWhite)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Releasing the device puts its last picture, with the white pixel at (7, 5), into the
    // surface's memory. The screen keeps the copy made before that scene.
    device.reset();
    EXPECT_EQ(Pixel(*surface, 7, 5), 0xFFFFFFu);
    EXPECT_EQ(Pixel(*screen, 17, 9), 0xABCDEFu);
}

TEST_F(D3D7Test, AFlipCarriesAHeldPictureWithoutReadingIt)
{
    // Hands a device's picture to the back buffer of a flip chain by a whole copy, then flips. The
    // chain is made without DDSCAPS_3DDEVICE, and the device draws on its own 8 x 6 surface of the
    // same size.
    ASSERT_EQ(mDisplay->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(mDisplay->SetDisplayMode(8, 6, 32), DD_OK);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.backBufferCount = 1;
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    std::shared_ptr<Surface> primary;
    ASSERT_EQ(mDisplay->CreateSurface(desc, primary), DD_OK);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    auto surface = MakeSurface(8, 6);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 7.5f, 5.5f, 0xFF00FF00u)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const D3DTransferCounts before = GetD3DTransferCounts();
    // Counts start after the first scene, which loaded the surface. Then comes an unscaled whole
    // copy into the back buffer, and a flip.
    ASSERT_EQ(back->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // The device draws on; what was flipped into view keeps the picture it had.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 7.5f, 5.5f, 0xFF0000FFu)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The copy, the flip and the next scene move nothing. Reading afterwards shows the primary
    // with the green that was copied, and the device's surface with its later blue.
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_EQ(Pixel(*primary, 3, 3), 0x00FF00u);
    EXPECT_EQ(Pixel(*surface, 3, 3), 0x0000FFu);
    // Leaves the exclusive full-screen level before the test ends.
    ASSERT_EQ(mDisplay->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
}

// Every pixel of a surface, row by row (reading brings a held picture back).
std::vector<std::uint32_t> AllPixels(Surface& surface)
{
    // Reads the whole surface under one lock into a row-major vector of width * height values,
    // each holding the pixel's bytes in its low bits. On a held picture this brings the picture
    // back to memory.
    SurfaceDesc desc;
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < desc.height; ++y)
        for (int x = 0; x < desc.width; ++x)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, static_cast<const std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes,
                        static_cast<std::size_t>(bytes));
            pixels.push_back(value);
        }
    surface.Unlock();
    return pixels;
}

// Writes a pattern that differs from pixel to pixel: seed + (y * 977 + x * 131) * 0x10101, masked
// to 16 bits for 2-byte pixels and to 24 bits for wider ones. For x = 1, y = 0 and seed 0x204060
// that is 0x838383 + 0x204060 = 0xA3C3E3.
void FillWith(Surface& surface, std::uint32_t seed)
{
    SurfaceDesc desc;
    ASSERT_EQ(surface.Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    const std::uint32_t mask = bytes == 2 ? 0xFFFFu : 0xFFFFFFu;
    for (int y = 0; y < desc.height; ++y)
        for (int x = 0; x < desc.width; ++x)
        {
            const std::uint32_t value = (seed + static_cast<std::uint32_t>(y * 977 + x * 131) * 0x10101u) & mask;
            std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + x * bytes, &value,
                        static_cast<std::size_t>(bytes));
        }
    surface.Unlock();
}

// A software blit that touches a small rectangle of a surface whose picture a device holds (the cursor, a
// sprite) moves that rectangle alone, the next scene goes on without a load, and every pixel comes out as
// on a surface whose picture is in memory. A read of more than a quarter of the picture brings it back whole.
TEST_F(D3D7Test, SmallBlitsOnAHeldPictureMoveOnlyTheirRectangle)
{
    // The kinds of software blit: a colour fill into the rectangle, a plain and a colour-keyed
    // copy from the sprite surface, a 12-to-36-pixel stretch within the surface, and a small and a
    // large copy out of it.
    enum class Op
    {
        kFill,
        kCopyIn,
        kKeyedCopyIn,
        kStretchWithin,
        kCopyOut,
        kLargeCopyOut,
    };
    struct Case
    {
        const char* name;
        Op op;
        std::uint64_t loadedTexels;
        std::uint64_t readTexels;
    };
    // The sprite rectangle lies inside the region the scene draws over (columns 3..11, rows 2..8),
    // so blits there touch drawn pixels.
    const SurfaceRect sprite{5, 4, 9, 7};      // 4 x 3, the size of the sprite
    const SurfaceRect stretchFrom{0, 0, 4, 3}; // 12 pixels...
    const SurfaceRect stretchTo{8, 6, 14, 12}; // ...onto 36
    const SurfaceRect largePart{0, 0, 10, 8};  // 80 of the 192 pixels
    // Expected transfers, in texels, for the held surface's blit. A fill or plain copy into the
    // rectangle loads its 12 texels; a keyed copy also reads the 12 underneath. The stretch reads
    // its 12 source pixels and loads its 36, and a small copy out reads 12. The large copy out
    // reads 80 of the 192 pixels, more than a quarter (48), so the whole 16 x 12 picture is read
    // back.
    const Case cases[] = {
        {"fill", Op::kFill, 12, 0},
        {"copy in", Op::kCopyIn, 12, 0},
        {"keyed copy in", Op::kKeyedCopyIn, 12, 12},
        {"stretch within", Op::kStretchWithin, 36, 12},
        {"copy out", Op::kCopyOut, 0, 12},
        {"large copy out", Op::kLargeCopyOut, 0, 16 * 12},
    };
    for (const PixelLayout layout : {PixelLayout::kXRGB8888, PixelLayout::kRGB565})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (layout == PixelLayout::kRGB565 ? " at 16 bits" : " at 32 bits"));
            // Each case starts afresh. held gets the device, mirror gets the same picture in
            // memory, and the two Out surfaces receive copies out of each. All share one layout,
            // so their pixel values compare directly.
            auto held = MakeSurface(16, 12, layout);
            auto mirror = MakeSurface(16, 12, layout, DDSCAPS_OFFSCREENPLAIN);
            auto spriteSurface = MakeSurface(4, 3, layout, DDSCAPS_OFFSCREENPLAIN);
            auto heldOut = MakeSurface(10, 8, layout, DDSCAPS_OFFSCREENPLAIN);
            auto mirrorOut = MakeSurface(10, 8, layout, DDSCAPS_OFFSCREENPLAIN);
            auto device = MakeDevice(held);
            ASSERT_TRUE(device && mirror && spriteSurface && heldOut && mirrorOut);
            FillWith(*held, 0x204060u);
            FillWith(*spriteSurface, 0x0A0B0Cu);
            // The key is one exact value, the sprite's pixel (1, 1), so a keyed copy skips sprite
            // pixels equal to it and keeps the target's pixels there.
            const ColorKey key{Pixel(*spriteSurface, 1, 1), Pixel(*spriteSurface, 1, 1)};
            ASSERT_EQ(spriteSurface->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            // Draws over columns 3..11 and rows 2..8, leaving the filled pattern around it, so the
            // held picture mixes drawn pixels with CPU-written ones.
            ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(2.5f, 1.5f, 11.5f, 8.5f, 0xFF3366CCu)), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            // The same picture in memory: a whole copy of the held one, read.
            ASSERT_EQ(mirror->Blt(nullptr, held.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
            (void)AllPixels(*mirror);

            // Counts from here cover the held surface's blit. held comes first in the loop, so the
            // check made right after its blit sees held's transfers alone.
            const D3DTransferCounts before = GetD3DTransferCounts();
            for (Surface* target : {held.get(), mirror.get()})
            {
                Surface* out = target == held.get() ? heldOut.get() : mirrorOut.get();
                switch (c.op)
                {
                case Op::kFill:
                    // A fill value that fits both 16- and 32-bit pixels.
                    ASSERT_EQ(target->Blt(&sprite, nullptr, nullptr, DDBLT_COLORFILL, 0x1234u), DD_OK);
                    break;
                case Op::kCopyIn:
                    ASSERT_EQ(target->Blt(&sprite, spriteSurface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
                    break;
                case Op::kKeyedCopyIn:
                    ASSERT_EQ(target->Blt(&sprite, spriteSurface.get(), nullptr, DDBLT_WAIT | DDBLT_KEYSRC, 0), DD_OK);
                    break;
                case Op::kStretchWithin:
                    // The surface's own 4 x 3 top-left is stretched onto the 6 x 6 at (8, 6),
                    // within one surface.
                    ASSERT_EQ(target->Blt(&stretchTo, target, &stretchFrom, DDBLT_WAIT, 0), DD_OK);
                    break;
                case Op::kCopyOut:
                    // The sprite rectangle is copied out, unscaled, into the 4 x 3 top-left of the
                    // output surface.
                    ASSERT_EQ(out->Blt(&stretchFrom, target, &sprite, DDBLT_WAIT, 0), DD_OK);
                    break;
                case Op::kLargeCopyOut:
                    // With a null destination the 10 x 8 part fills the 10 x 8 output whole,
                    // unscaled.
                    ASSERT_EQ(out->Blt(nullptr, target, &largePart, DDBLT_WAIT, 0), DD_OK);
                    break;
                }
                if (target == held.get())
                {
                    // The expected byte counts are four per texel at both layouts.
                    EXPECT_EQ(MovedSince(before), std::make_pair(c.loadedTexels * 4, c.readTexels * 4));
                }
            }
            // An empty scene right after the blit must load nothing and read nothing, because the
            // blit left GL's picture current for the device.
            const D3DTransferCounts afterOp = GetD3DTransferCounts();
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            EXPECT_EQ(MovedSince(afterOp), std::make_pair(std::uint64_t{0}, std::uint64_t{0}))
                << "the next scene goes on from the framebuffer";
            // Pixel for pixel, the held surface and its output must match the memory surface and
            // its output, at both 16 and 32 bits.
            EXPECT_EQ(AllPixels(*held), AllPixels(*mirror));
            EXPECT_EQ(AllPixels(*heldOut), AllPixels(*mirrorOut));
        }
    }
}

// A picture handed to one surface alone (a back buffer the cursor is drawn on) takes a small write where it
// is, and the device's own picture does not change with it; a picture two surfaces share is brought back
// into the one written to, and the other keeps it unchanged.
TEST_F(D3D7Test, AWriteIntoAHandedOverPictureStaysWithTheSurfaceWrittenTo)
{
    // An 8 x 6 device surface, two plain surfaces that receive whole copies, and a 2 x 2 sprite
    // filled with 0xABCDEF, which on a 32-bit surface is the pixel value itself.
    auto surface = MakeSurface(8, 6);
    auto back = MakeSurface(8, 6, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
    auto other = MakeSurface(8, 6, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
    auto sprite = MakeSurface(2, 2, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device && back && other && sprite);
    ASSERT_EQ(sprite->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0xABCDEFu), DD_OK);
    // The sprite's 2 x 2 destination: columns 3..4 of rows 2..3.
    const SurfaceRect place{3, 2, 5, 4};
    // The whole surface in a colour, or only its top left pixel.
    const auto scene = [&](std::uint32_t colour, bool whole = true)
    {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        const float right = whole ? 7.5f : 0.5f;
        const float bottom = whole ? 5.5f : 0.5f;
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, right, bottom, colour)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };

    // First case: the picture is handed to back alone. The sprite blit loads just its 16 bytes
    // into the handed-over picture. The scene after it draws only pixel (0, 0) and loads nothing
    // and reads nothing.
    scene(0xFF00FF00u);
    ASSERT_EQ(back->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    D3DTransferCounts before = GetD3DTransferCounts();
    ASSERT_EQ(back->Blt(&place, sprite.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    scene(0xFF0000FFu, false);
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{2 * 2 * 4}, std::uint64_t{0}));
    EXPECT_EQ(Pixel(*back, 3, 2), 0xABCDEFu);
    EXPECT_EQ(Pixel(*back, 4, 3), 0xABCDEFu);
    // back shows the sprite in its rectangle and the copy's green elsewhere, including (0, 0),
    // which the later blue scene did not reach. The device's surface shows no sprite and has the
    // blue pixel.
    EXPECT_EQ(Pixel(*back, 5, 3), 0x00FF00u);
    EXPECT_EQ(Pixel(*back, 0, 0), 0x00FF00u);
    EXPECT_EQ(Pixel(*surface, 3, 2), 0x00FF00u);
    EXPECT_EQ(Pixel(*surface, 0, 0), 0x0000FFu);

    // Second case: the same picture is handed to both back and other. The sprite blit into back
    // reads the whole 8 x 6 picture (192 bytes) into back's memory, loads nothing, and writes
    // there. other and the device's surface keep their green.
    scene(0xFF00FF00u);
    ASSERT_EQ(back->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    ASSERT_EQ(other->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    before = GetD3DTransferCounts();
    ASSERT_EQ(back->Blt(&place, sprite.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{0}, std::uint64_t{8 * 6 * 4}));
    EXPECT_EQ(Pixel(*back, 3, 2), 0xABCDEFu);
    EXPECT_EQ(Pixel(*other, 3, 2), 0x00FF00u);
    EXPECT_EQ(Pixel(*surface, 3, 2), 0x00FF00u);
}

// --- Presenting into a GL window --------------------------------------------------------------------------

// The SDL backend on SDL's offscreen driver: a window made for GL, a windowed primary and a 3-D draw surface
// of the window's size, as the display sets them up, at 32 bits and at 16 (forced layout).
class D3D7WindowTest : public testing::TestWithParam<PixelLayout>
{
protected:
    // The window's client size. The primary must take this size, and the draw surface is made to
    // match so that a whole copy needs no stretch.
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 24;

    void SetUp() override
    {
        ClearD3DFaults();
        ClearDisplayFaults();
        // The variable's earlier value is kept for TearDown. It is set only when empty, so a value
        // given from outside is left to take effect.
        mGlPresent = GetEnv("PEBBLY_GL_PRESENT");
        if (mGlPresent.empty())
            SetEnv("PEBBLY_GL_PRESENT", "1"); // "0" set from outside shows the older way failing these
        std::string error;
        // The test skips rather than fails when SDL has no video.
        if (!UseSdlDisplay(&error))
            GTEST_SKIP() << "no SDL video: " << error;
        // Forces the windowed surfaces' pixel layout to the parameter (XRGB8888, RGB565 or
        // RGB555); TearDown sets it back to PixelLayout::kNone.
        SetForcedWindowedLayout(GetParam());
        WindowOptions options;
        options.title = "d3d7 window test";
        options.clientWidth = kWidth;
        options.clientHeight = kHeight;
        options.visible = false;
        // The window is hidden; the error string is printed if no window comes back.
        mWindow = OpenDisplayWindow(options, &error);
        ASSERT_NE(mWindow, nullptr) << error;
        ASSERT_EQ(CreateDisplayDevice(mDisplay), DD_OK);
        ASSERT_EQ(mDisplay->SetCooperativeLevel(mWindow, DDSCL_NORMAL), DD_OK);
        // Direct3D is created after the display is bound to the window; without a GL context the
        // test skips.
        PW_SKIP_WITHOUT_GL(Direct3D::Create(mDisplay.get(), mD3D) != D3DERR_INITFAILED, "no OpenGL context");
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        // A windowed primary with DDSCAPS_3DDEVICE, its size taken from the window.
        desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
        ASSERT_EQ(mDisplay->CreateSurface(desc, mPrimary), DD_OK);
        ASSERT_EQ(mPrimary->GetWidth(), kWidth);
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        // The draw surface is given a width and height but no pixel format. The tests compare its
        // pixels through SurfaceValue, in the forced layout.
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        desc.width = kWidth;
        desc.height = kHeight;
        ASSERT_EQ(mDisplay->CreateSurface(desc, mDraw), DD_OK);
        // The device is made directly, with culling off. The other states keep the device's
        // defaults, and the still-scene test sets its blend states in each scene.
        ASSERT_EQ(mD3D->CreateDevice(mDraw, mDevice), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
        // One whole picture in bytes, counted at four per pixel even at the 16-bit layouts: 32 *
        // 24 * 4 = 3072.
        mPicture = std::uint64_t{kWidth} * kHeight * 4;
    }

    void TearDown() override
    {
        // Released in order: device, then the Direct3D object, surfaces, display and window, each
        // before what it was made from. The null display, the layout and the environment variable
        // are then restored for later tests.
        mDevice.reset();
        mD3D.reset();
        mDraw.reset();
        mPrimary.reset();
        mDisplay.reset();
        if (mWindow != nullptr)
            CloseDisplayWindow(mWindow);
        UseNullDisplay();
        SetForcedWindowedLayout(PixelLayout::kNone);
        SetEnv("PEBBLY_GL_PRESENT", mGlPresent);
    }

    // One scene: the whole surface in a colour (0xRRGGBB, whose channels every layout keeps).
    void DrawScene(std::uint32_t colour)
    {
        // The colour's alpha is forced to 0xFF, so the quad covers all 32 x 24 pixels opaquely.
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        const std::vector<D3DTLVertex> quad = Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0xFF000000u | colour);
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad.data(), 4, D3DDP_WAIT), D3D_OK);
        ASSERT_EQ(mDevice->EndScene(), D3D_OK);
    }

    // The windowed present of the display: the draw surface onto the primary, then into the window.
    void PresentFrame()
    {
        // A whole copy of the draw surface onto the primary, then PresentIfDirty, which must
        // report a present and raise the present count by exactly one.
        ASSERT_EQ(mPrimary->Blt(nullptr, mDraw.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
        const std::uint64_t presents = GetPresentCount();
        ASSERT_TRUE(mDisplay->PresentIfDirty());
        EXPECT_EQ(GetPresentCount(), presents + 1);
    }

    // A colour as a pixel of the surfaces.
    static std::uint32_t SurfaceValue(std::uint32_t rgb)
    {
        // The same truncation as the render-surface test's convert; XRGB8888 keeps the 0xRRGGBB
        // value as it is. Example: 0x00FF00 gives 0x07E0 in RGB565 and 0x03E0 in RGB555.
        const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        switch (GetParam())
        {
        case PixelLayout::kRGB565:
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case PixelLayout::kRGB555:
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        default:
            return rgb;
        }
    }

    static std::uint32_t Pixel(Surface& surface, int x, int y) { return SurfacePixel(surface, x, y); }

    WindowHandle mWindow = nullptr;
    std::shared_ptr<DisplayDevice> mDisplay;
    std::shared_ptr<Direct3D> mD3D;
    std::shared_ptr<Surface> mPrimary;
    std::shared_ptr<Surface> mDraw;
    std::shared_ptr<D3DDevice> mDevice;
    std::uint64_t mPicture = 0;
    std::string mGlPresent;
};

TEST_P(D3D7WindowTest, FramesDrawnOnlyThroughTheDeviceMoveNoPixelsAfterTheFirst)
{
    // Four frames of different colours, each drawn through the device alone and then presented.
    const std::uint32_t colours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    for (std::size_t frame = 0; frame < std::size(colours); ++frame)
    {
        const D3DTransferCounts before = GetD3DTransferCounts();
        DrawScene(colours[frame]);
        PresentFrame();
        // The first scene loads the new surface; nothing is read back, so the window showed the GL picture.
        const std::uint64_t load = frame == 0 ? mPicture : 0;
        // Only the first frame loads, 3072 bytes into the new surface. No frame reads back, so the
        // window was shown from the GL picture without a read.
        EXPECT_EQ(MovedSince(before), std::make_pair(load, std::uint64_t{0})) << "frame " << frame;
    }
    // What a screenshot reads: the surfaces' memory, brought back from GL once.
    const D3DTransferCounts before = GetD3DTransferCounts();
    // Reading the draw surface and the primary after the frames brings each back once: two
    // pictures of 3072 bytes.
    EXPECT_EQ(Pixel(*mDraw, 0, 0), SurfaceValue(0xFFFFFFu));
    EXPECT_EQ(Pixel(*mPrimary, kWidth - 1, kHeight - 1), SurfaceValue(0xFFFFFFu));
    EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{0}, 2 * mPicture));
}

TEST_P(D3D7WindowTest, SoftwareDrawingAfterAScenePaintsOverTheScenesPixels)
{
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // A 4 x 4 system-memory sprite, filled with green in the surfaces' layout, to be blitted by
    // software onto the draw surface after each scene.
    desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.width = 4;
    desc.height = 4;
    std::shared_ptr<Surface> sprite;
    ASSERT_EQ(mDisplay->CreateSurface(desc, sprite), DD_OK);
    ASSERT_EQ(sprite->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, SurfaceValue(0x00FF00u)), DD_OK);

    // A frame through the device alone first, so the window is presented through GL from then on.
    DrawScene(0x0000FFu);
    // The first frame loads the draw surface; the frames in the loop then start from GL's picture.
    PresentFrame();
    for (int frame = 0; frame < 3; ++frame)
    {
        const D3DTransferCounts before = GetD3DTransferCounts();
        DrawScene(frame % 2 == 0 ? 0xFF0000u : 0xFFFFFFu);
        const SurfaceRect place{10, 10, 14, 14};
        // The sprite goes into columns 10..13 of rows 10..13 of the draw surface, after the scene
        // and before the present.
        ASSERT_EQ(mDraw->Blt(&place, sprite.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
        PresentFrame();
        // The software blit wrote its rectangle into the device's picture: nothing else moved, nothing was
        // read back, and the window was shown from GL.
        EXPECT_EQ(MovedSince(before), std::make_pair(std::uint64_t{4 * 4 * 4}, std::uint64_t{0})) << "frame " << frame;
        // The blit's 64 bytes (4 x 4 pixels at four bytes each) are the frame's only load, and the
        // present uploads nothing: presentUploads stays as it was.
        EXPECT_EQ(GetD3DTransferCounts().presentUploads, before.presentUploads) << "frame " << frame;
        // These reads come after the counts, because reading brings the pictures back. The sprite
        // shows on the draw surface and, through the present's copy, on the primary at (13, 13),
        // with the scene at (14, 14) just outside it.
        const std::uint32_t scene = SurfaceValue(frame % 2 == 0 ? 0xFF0000u : 0xFFFFFFu);
        EXPECT_EQ(Pixel(*mDraw, 0, 0), scene);
        EXPECT_EQ(Pixel(*mDraw, 9, 9), scene);
        EXPECT_EQ(Pixel(*mDraw, 10, 10), SurfaceValue(0x00FF00u));
        EXPECT_EQ(Pixel(*mPrimary, 13, 13), SurfaceValue(0x00FF00u));
        EXPECT_EQ(Pixel(*mPrimary, 14, 14), scene);
    }
}

// A still 3-D screen: an effect hidden under an opaque background (drawn first, so it cannot show), the
// background, and a translucent sprite. Frames that change no pixel are neither drawn by GL again nor
// presented again; a frame that differs in one vertex, one state, one texel, or 2-D content written onto the
// draw surface is drawn and presented, and so is a window that lost its picture.
TEST_P(D3D7WindowTest, AStillSceneIsDrawnAndPresentedOnceAndEveryChangeAgain)
{
    // Makes a 4 x 4 A8R8G8B8 texture with every texel set to the given colour, four bytes per
    // texel, stepping rows by pitch.
    const auto makeTexture = [&](std::uint32_t argb)
    {
        std::shared_ptr<D3DTexture> texture;
        EXPECT_EQ(mDevice->CreateTexture(4, 4, kArgb8888, texture), D3D_OK);
        SurfaceDesc desc;
        EXPECT_EQ(texture->Lock(desc, DDLOCK_WAIT | DDLOCK_WRITEONLY), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(static_cast<std::uint8_t*>(desc.surface) + y * desc.pitch + 4 * x, &argb, 4);
        EXPECT_EQ(texture->Unlock(), D3D_OK);
        return texture;
    };
    // An opaque background texture and a half-transparent white sprite texture.
    const std::shared_ptr<D3DTexture> background = makeTexture(0xFF204060u);
    const std::shared_ptr<D3DTexture> sprite = makeTexture(0x80FFFFFFu);
    ASSERT_TRUE(background && sprite);

    struct Frame
    {
        // Frame parameters, with the defaults each case starts from; a case changes one of them or
        // something outside them.
        float hiddenX = 2.0f;
        float spriteX = 8.0f;
        std::uint32_t spriteColour = 0xFFFFFFFFu;
        std::uint32_t spriteBlend = D3DBLEND_INVSRCALPHA;
    };
    // Three draws per scene. First the hidden effect, additive and untextured, over columns
    // hiddenX..hiddenX + 2 and rows 2..4. Then the opaque textured background over the whole 32 x
    // 24 target, which covers the effect. Then the sprite, blended with spriteBlend, over columns
    // spriteX..spriteX + 7 and rows 4..11.
    const auto draw = [&](const Frame& f)
    {
        ASSERT_EQ(mDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), D3D_OK);
        ASSERT_EQ(mDevice->SetTexture(0, nullptr), D3D_OK);
        const auto hidden = Quad(f.hiddenX, 2.0f, f.hiddenX + 3.0f, 5.0f, 0x80FFFFFFu);
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, hidden.data(), 4, D3DDP_WAIT), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        ASSERT_EQ(mDevice->SetTexture(0, background.get()), D3D_OK);
        const auto whole = Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0xFFFFFFFFu);
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, whole.data(), 4, D3DDP_WAIT), D3D_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, f.spriteBlend), D3D_OK);
        ASSERT_EQ(mDevice->SetTexture(0, sprite.get()), D3D_OK);
        const auto over = Quad(f.spriteX - 0.5f, 3.5f, f.spriteX + 7.5f, 11.5f, f.spriteColour);
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, over.data(), 4, D3DDP_WAIT), D3D_OK);
        ASSERT_EQ(mDevice->EndScene(), D3D_OK);
    };
    // The display's windowed present; true when the window was presented.
    const auto present = [&]
    {
        // Copies the draw surface onto the primary, asks for a present, and reports whether the
        // present count rose; it is false when the frame shows nothing new.
        const std::uint64_t presents = GetPresentCount();
        EXPECT_EQ(mPrimary->Blt(nullptr, mDraw.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
        mDisplay->PresentIfDirty();
        return GetPresentCount() != presents;
    };

    struct Case
    {
        const char* name;
        std::function<void(Frame&)> change; // of the frame drawn next
        std::function<void()> between;      // done before that frame is presented
        // What the primary shows at (21, 17), outside the sprite: the background, unless the case
        // fills that spot on the draw surface.
        std::uint32_t shownAt21x17 = 0x204060u;
    };
    // The cases alter, in turn, one vertex, one vertex colour, one blend state, one texel, the
    // draw surface's 2-D content, and the window's state. Each must lead to the next frame being
    // presented, and the first four must also make GL draw again. The texel change stays in the
    // sprite texture for the cases after it.
    const Case cases[] = {
        {"one vertex of the sprite", [](Frame& f) { f.spriteX = 9.0f; }, nullptr},
        {"one vertex colour", [](Frame& f) { f.spriteColour = 0xFFFF00FFu; }, nullptr},
        {"one blend state", [](Frame& f) { f.spriteBlend = D3DBLEND_ONE; }, nullptr},
        {"one texel of the sprite",
         [&](Frame&)
         {
             // Flips the first byte of one texel, one row down and four bytes in, through a lock.
             SurfaceDesc desc;
             ASSERT_EQ(sprite->Lock(desc, DDLOCK_WAIT), D3D_OK);
             static_cast<std::uint8_t*>(desc.surface)[desc.pitch + 4] ^= 0xFF; // texel (1, 1), blue
             ASSERT_EQ(sprite->Unlock(), D3D_OK);
         },
         nullptr},
        {"2-D content on the draw surface", nullptr,
         [&]
         {
             // Fills columns 20..21 of rows 16..17 of the draw surface after the scene with green
             // in the surfaces' layout, so (21, 17) shows green.
             const SurfaceRect place{20, 16, 22, 18};
             ASSERT_EQ(mDraw->Blt(&place, nullptr, nullptr, DDBLT_COLORFILL, SurfaceValue(0x00FF00u)), DD_OK);
         },
         0x00FF00u},
        {"the window lost its picture", nullptr,
         []
         {
             // The exposed event is passed through TranslateInputEvent. The messages it yields are
             // not used; what the test checks is its effect on the display's next present.
             InputEvent exposed;
             exposed.kind = InputKind::kExposed;
             std::vector<WindowMessage> messages;
             TranslateInputEvent(exposed, messages);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh Frame for each case restores the defaults. The first draw and present bring the
        // window to this picture, whatever the previous case left.
        Frame frame;
        draw(frame);
        present();
        const std::uint32_t shown = Pixel(*mDraw, 10, 6);
        // The same frame twice more, its hidden effect moved: nothing new to draw or to present.
        for (int again = 0; again < 2; ++again)
        {
            // Moving the hidden effect changes the commands but not a single pixel, since the
            // background covers it. The scene must be neither drawn by GL again nor presented.
            frame.hiddenX += 1.0f;
            draw(frame);
            const std::uint64_t glDraws = GetD3DTransferCounts().glDraws;
            EXPECT_FALSE(present()) << "again " << again;
            EXPECT_EQ(GetD3DTransferCounts().glDraws, glDraws);
        }
        EXPECT_EQ(Pixel(*mDraw, 10, 6), shown);
        EXPECT_EQ(Pixel(*mPrimary, 10, 6), shown);

        // GL's draw count before the changed frame, used to check that the frame is drawn again.
        const std::uint64_t glDraws = GetD3DTransferCounts().glDraws;
        if (c.change)
            c.change(frame);
        draw(frame);
        if (c.between)
            c.between();
        EXPECT_TRUE(present());
        // Each case's frame must be presented, and the primary must show the expected colour at
        // (21, 17) in the surfaces' layout.
        EXPECT_EQ(Pixel(*mPrimary, 21, 17), SurfaceValue(c.shownAt21x17));
        if (c.change)
        {
            EXPECT_GT(GetD3DTransferCounts().glDraws, glDraws) << "drawn again";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, D3D7WindowTest,
                         testing::Values(PixelLayout::kXRGB8888, PixelLayout::kRGB565, PixelLayout::kRGB555),
                         [](const testing::TestParamInfo<PixelLayout>& layout)
                         {
                             // Test names by layout, for readable output.
                             switch (layout.param)
                             {
                             case PixelLayout::kRGB565:
                                 return std::string("Rgb565");
                             case PixelLayout::kRGB555:
                                 return std::string("Rgb555");
                             default:
                                 return std::string("Xrgb8888");
                             }
                         });

// --- Bracketing, refusals and faults ----------------------------------------------------------------------

// A scene that does not cover the whole target depends on the picture it starts on. Drawn again it is
// drawn by GL until drawing it was seen to leave the picture as it was; one that changes the picture every
// time (an additive glow building up) is drawn every time.
TEST_F(D3D7Test, AScenesRepeatIsLeftUndrawnOnlyWhenItLeavesThePicture)
{
    struct Case
    {
        const char* name;
        std::uint32_t destBlend;
        std::uint32_t colour;
        std::vector<std::uint32_t> centre; // the pixel after each of five scenes
        std::vector<bool> drawn;           // whether GL drew each scene
    };
    // An 8 x 8 target with a 4 x 4 square over columns 2..5 of rows 2..5. Drawn opaque, the square
    // gives the same picture each time: scenes 0 and 1 are drawn by GL, and once scene 1 is seen
    // to leave the picture unchanged, scenes 2 to 4 are not. Drawn additive (0x20 at full alpha
    // with ONE), it adds 0x20 per scene, giving 0x20, 0x40 and so on up to 0xA0, so each scene
    // must be drawn.
    const Case cases[] = {
        {"an opaque square over part of the target",
         D3DBLEND_INVSRCALPHA,
         0xFF0080FFu,
         {0x0080FF, 0x0080FF, 0x0080FF, 0x0080FF, 0x0080FF},
         {true, true, false, false, false}},
        {"an additive glow",
         D3DBLEND_ONE,
         0xFF202020u,
         {0x202020, 0x404040, 0x606060, 0x808080, 0xA0A0A0},
         {true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = MakeSurface(8, 8);
        auto device = MakeDevice(surface);
        ASSERT_TRUE(device);
        // SRCBLEND stays SRCALPHA from MakeDevice; only the destination factor differs between the
        // cases.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.destBlend), D3D_OK);
        const auto square = Quad(1.5f, 1.5f, 5.5f, 5.5f, c.colour);
        for (std::size_t scene = 0; scene < c.centre.size(); ++scene)
        {
            const std::uint64_t glDraws = GetD3DTransferCounts().glDraws;
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, square), D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);
            // Whether GL drew the scene is judged by the glDraws counter rising.
            EXPECT_EQ(GetD3DTransferCounts().glDraws != glDraws, c.drawn[scene]) << "scene " << scene;
            // Read through a whole copy, as a present does: the surface's own memory stays behind the device.
            auto copy = MakeSurface(8, 8, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
            // A new plain surface each scene, so the read goes through a whole copy and leaves the
            // device surface's memory behind the device, as a present does. (0, 0), outside the
            // square, stays black.
            ASSERT_EQ(copy->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
            EXPECT_EQ(Pixel(*copy, 3, 3) & 0xFFFFFFu, c.centre[scene]) << "scene " << scene;
            EXPECT_EQ(Pixel(*copy, 0, 0) & 0xFFFFFFu, 0u) << "scene " << scene;
        }
    }
}

// A scene is left undrawn when what it draws from its cover on (the last runs that write every pixel
// outright) repeats the last scene's. Under a background that leaves one column or row of the target
// uncovered, an additive glow on the cleared target that changes every frame shows there, so each frame
// must be drawn: a cover rule that
// judged such a background one column or row too wide would leave the old glow showing. Edges through
// pixel centres follow the top-left rule: the first column and row are covered, the last ones are not.
TEST_F(D3D7Test, ABackgroundThatMissesAColumnOrRowIsNoCover)
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 12;
    struct Piece
    {
        float left, top, right, bottom;
    };
    struct Case
    {
        const char* name;
        std::vector<Piece> background;
        D3DViewport viewport; // of the background
        int probeX, probeY;
        bool exposed; // the probe shows the glow; else the background, and a repeat is not drawn again
    };
    // The full 16 x 12 viewport, used for the clear and the glow in each frame.
    const D3DViewport whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    // Each case gives a background, the viewport it is drawn in, a probe pixel, and whether that
    // pixel is left uncovered. Edges at 0.0 pass through the first column's and row's centres and
    // cover them. A right edge at 15.0 or a bottom edge at 11.0 passes through the last column's
    // or row's centres and leaves them out. Pieces ending at 6.5 and starting at 7.5 leave column
    // 7 uncovered, and a viewport one column narrower or one row shorter clips the last column or
    // row.
    const Case cases[] = {
        {"the whole target", {{-0.5f, -0.5f, 15.5f, 11.5f}}, whole, 15, 11, false},
        {"edges through the first column's and row's centres", {{0.0f, 0.0f, 15.5f, 11.5f}}, whole, 0, 0, false},
        {"one column short on the right", {{-0.5f, -0.5f, 14.5f, 11.5f}}, whole, 15, 5, true},
        {"right edge through the last column's centres", {{-0.5f, -0.5f, 15.0f, 11.5f}}, whole, 15, 5, true},
        {"one column short on the left", {{0.5f, -0.5f, 15.5f, 11.5f}}, whole, 0, 5, true},
        {"one row short at the bottom", {{-0.5f, -0.5f, 15.5f, 10.5f}}, whole, 5, 11, true},
        {"bottom edge through the last row's centres", {{-0.5f, -0.5f, 15.5f, 11.0f}}, whole, 5, 11, true},
        {"one row short at the top", {{-0.5f, 0.5f, 15.5f, 11.5f}}, whole, 5, 0, true},
        {"two pieces a column apart", {{-0.5f, -0.5f, 6.5f, 11.5f}, {7.5f, -0.5f, 15.5f, 11.5f}}, whole, 7, 5, true},
        {"a viewport one column narrower",
         {{-0.5f, -0.5f, 15.5f, 11.5f}},
         D3DViewport{0, 0, kWidth - 1, kHeight, 0.0f, 1.0f},
         15,
         5,
         true},
        {"a viewport one row shorter",
         {{-0.5f, -0.5f, 15.5f, 11.5f}},
         D3DViewport{0, 0, kWidth, kHeight - 1, 0.0f, 1.0f},
         5,
         11,
         true},
    };
    // The glow alternates red and green at half alpha, so each frame's full picture differs from
    // the last while the background's part of it repeats.
    const std::uint32_t glows[] = {0x80FF0000u, 0x8000FF00u, 0x80FF0000u, 0x8000FF00u};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = MakeSurface(kWidth, kHeight);
        auto device = MakeDevice(surface);
        ASSERT_TRUE(device);
        std::vector<std::uint32_t> shown;
        for (std::size_t frame = 0; frame < std::size(glows); ++frame)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const std::uint64_t glDraws = GetD3DTransferCounts().glDraws;
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            // The viewport is reset to whole before the clear, because the previous frame left the
            // case's viewport set.
            ASSERT_EQ(device->SetViewport(whole), D3D_OK);
            ASSERT_EQ(device->Clear(D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), D3D_OK);
            // The glow is added over the cleared black target: red at alpha 0x80 adds about 0x80
            // of red.
            ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 15.5f, 11.5f, glows[frame])), D3D_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
            // The background is drawn opaque in the case's viewport; where it covers a pixel,
            // nothing drawn before it shows there.
            ASSERT_EQ(device->SetViewport(c.viewport), D3D_OK);
            for (const Piece& p : c.background)
            {
                ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(p.left, p.top, p.right, p.bottom, 0xFF204060u)),
                          D3D_OK);
            }
            ASSERT_EQ(device->EndScene(), D3D_OK);
            // Frame 0 is drawn in every case. From frame 1 on, the scene must be left undrawn
            // exactly when the background covers the whole target.
            if (frame > 0)
            {
                EXPECT_EQ(GetD3DTransferCounts().glDraws != glDraws, c.exposed);
            }
            // Read through a whole copy, as a present does.
            auto copy = MakeSurface(kWidth, kHeight, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
            ASSERT_EQ(copy->Blt(nullptr, surface.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
            shown.push_back(Pixel(*copy, c.probeX, c.probeY) & 0xFFFFFFu);
            // (3, 3) lies under the background in every case.
            EXPECT_EQ(Pixel(*copy, 3, 3) & 0xFFFFFFu, 0x204060u);
        }
        if (c.exposed)
        {
            // Half the glow on black: a red and a green, each shown again in its frame.
            EXPECT_NE(shown[0], shown[1]);
            // The uncovered probe must show the glow of its own frame: red with no green in frames
            // 0 and 2, green with no red in frames 1 and 3. A stale glow from a skipped scene
            // would break this alternation.
            EXPECT_EQ(shown[0] & 0x00FF00u, 0u);
            EXPECT_EQ(shown[1] & 0xFF0000u, 0u);
            EXPECT_EQ(shown[2], shown[0]);
            EXPECT_EQ(shown[3], shown[1]);
        }
        else
            EXPECT_EQ(shown, std::vector<std::uint32_t>(std::size(glows), 0x204060u));
    }
}

// Full screen, each 3-D frame is copied whole into the back buffer and flipped: a flip that brings the
// picture already shown (a still scene, its hidden part moving) is not presented; a changed one is.
TEST_F(D3D7Test, AStillSceneFlippedAgainIsPresentedOnce)
{
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    // A 16 x 12 full-screen flip chain at 32 bits, with a draw surface of the same size for the
    // device.
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(16, 12, primary, back));
    auto draw = MakeSurface(16, 12);
    auto device = MakeDevice(draw);
    ASSERT_TRUE(device);
    // Presents anything left pending from setting up the chain, so the count taken below starts
    // from a shown screen.
    mDisplay->PresentIfDirty();

    // The hidden additive quad moves under an opaque background, so the second, third and fifth
    // frames show the same picture as the frame before and are not presented; the first picture
    // and the change of colour are presented. In the fifth frame the back buffer still held the
    // first colour before the copy, yet the flip brings the picture already shown.
    const struct
    {
        const char* what;
        float hiddenX;
        std::uint32_t colour;
        bool presented;
    } frames[] = {
        {"the first picture", 1, 0xFF336699u, true},
        {"its hidden part moved", 2, 0xFF336699u, false},
        {"the same again", 3, 0xFF336699u, false},
        {"another colour", 3, 0xFF996633u, true},
        {"that one again, the back buffer older", 4, 0xFF996633u, false},
    };
    const std::uint64_t presents = GetPresentCount();
    std::uint64_t expected = presents;
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), D3D_OK);
        const auto hidden = Quad(f.hiddenX, 1.0f, f.hiddenX + 2.0f, 3.0f, 0x80FFFFFFu);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, hidden), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        const auto whole = Quad(-0.5f, -0.5f, 15.5f, 11.5f, f.colour);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, whole), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // The whole 16 x 12 picture is copied unscaled into the back buffer, and the chain is
        // flipped before PresentIfDirty.
        ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        mDisplay->PresentIfDirty();
        expected += f.presented ? 1 : 0;
        EXPECT_EQ(GetPresentCount(), expected);
    }
    // The primary ends showing the second colour, at (5, 2) too. That pixel lies inside the last
    // hidden quad's columns 4..5 and rows 1..2, which the background covers.
    EXPECT_EQ(Pixel(*primary, 0, 0) & 0xFFFFFFu, 0x996633u);
    EXPECT_EQ(Pixel(*primary, 5, 2) & 0xFFFFFFu, 0x996633u);
}

// Full screen in 3-D on a screen wider than the picture: the 16 x 12 frame is stretched onto the middle
// 24 x 18 of a 32 x 18 back buffer and flipped. The stretch is done in GL, bilinear as the software path's
// full-screen scaler, black bars beside it; after the first two frames (one picture of its own per buffer,
// made from its memory) no pixels move between memory and GL. A still frame is presented once; a changed
// one, a cursor drawn over the stretch and then gone, and buffers that differ outside it are presented again.
TEST_F(D3D7Test, AFrameStretchedOntoAWiderScreenIsScaledInGlAndPresentedWhenItChanges)
{
    constexpr int kWidth = 16;
    constexpr int kHeight = 12;
    // The stretch target is columns 4..27 by rows 0..17 of the 32 x 18 buffers: 24 x 18 for the 16
    // x 12 picture, one and a half times in each direction, leaving bars four columns wide on each
    // side.
    const SurfaceRect place{4, 0, 28, 18};
    std::shared_ptr<Surface> primary;
    std::shared_ptr<Surface> back;
    ASSERT_NO_FATAL_FAILURE(MakeFlipChain(32, 18, primary, back));
    // Both buffers start black, so the bars are black.
    for (Surface* buffer : {primary.get(), back.get()})
        ASSERT_EQ(buffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
    auto draw = MakeSurface(kWidth, kHeight);
    auto device = MakeDevice(draw);
    ASSERT_TRUE(device);
    mDisplay->PresentIfDirty();

    const struct
    {
        const char* what;
        float hiddenX;
        std::uint32_t right; // the colour of the picture's right part
        SurfaceRect mark;    // a 2 x 2 mark drawn onto the back buffer after the stretch, when not empty
        bool presented;
        // The first two frames each give a buffer a picture of its own, made from its memory, and
        // are not checked for transfers. Later frames must move nothing apart from a 2 x 2 mark's
        // 16 bytes. The cursor mark is presented, and so is its removal. A mark in a bar stays in
        // the one buffer it was drawn on, so flipping between the marked and unmarked buffers
        // changes the screen each time.
        bool movesNothing; // no pixels between memory and GL (the mark's own 2 x 2 aside)
    } frames[] = {
        {"the first picture", 1, 0xFF2080C0u, {}, true, false},
        {"its hidden part moved, into the other buffer", 2, 0xFF2080C0u, {}, false, false},
        {"the same again", 3, 0xFF2080C0u, {}, false, true},
        {"another colour", 3, 0xFFC08020u, {}, true, true},
        {"a cursor over it", 3, 0xFFC08020u, {10, 8, 12, 10}, true, true},
        {"the cursor gone", 4, 0xFFC08020u, {}, true, true},
        {"still", 5, 0xFFC08020u, {}, false, true},
        // A mark in a bar stays in its buffer, which the stretch does not reach: the two buffers differ.
        {"a mark in the bar of one buffer", 5, 0xFFC08020u, {0, 0, 2, 2}, true, true},
        {"the other buffer, unmarked", 5, 0xFFC08020u, {}, true, true},
        {"the marked buffer again", 5, 0xFFC08020u, {}, true, true},
    };
    const std::uint64_t presents = GetPresentCount();
    std::uint64_t expected = presents;
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.what);
        const D3DTransferCounts before = GetD3DTransferCounts();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(f.hiddenX, 1.0f, f.hiddenX + 2.0f, 3.0f, 0x80FFFFFFu)),
                  D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
        // A picture with edges to scale: a dark left part, the coloured right part, a white bar across.
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 6.5f, 11.5f, 0xFF102030u)), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(6.5f, -0.5f, 15.5f, 11.5f, f.right)), D3D_OK);
        ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(2.5f, 4.5f, 12.5f, 6.5f, kWhite)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // kBltSmoothStretch asks for the bilinear stretch, which is done in GL on the held
        // picture.
        ASSERT_EQ(back->Blt(&place, draw.get(), nullptr, DDBLT_WAIT | kBltSmoothStretch, 0), DD_OK);
        // A default SurfaceRect has right equal to left, so an empty mark draws nothing.
        const bool marked = f.mark.right > f.mark.left;
        if (marked)
        {
            ASSERT_EQ(back->Blt(&f.mark, nullptr, nullptr, DDBLT_COLORFILL, 0x00FF00u), DD_OK);
        }
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        mDisplay->PresentIfDirty();
        expected += f.presented ? 1 : 0;
        EXPECT_EQ(GetPresentCount(), expected);
        if (f.movesNothing)
        {
            // The mark's 2 x 2 pixels, at four bytes each, are the only load allowed.
            const std::uint64_t mark = marked ? 2 * 2 * 4 : 0;
            EXPECT_EQ(MovedSince(before), std::make_pair(mark, std::uint64_t{0}));
        }
    }

    // What the software path's scaler makes of the device's picture.
    auto frame = MakeSurface(kWidth, kHeight, PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN);
    // The reference is the device's last picture, read into memory through a whole copy and then
    // scaled to 24 x 18 by PictureScaler.
    ASSERT_EQ(frame->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
    std::vector<std::uint32_t> source(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            source[static_cast<std::size_t>(y * kWidth + x)] = Pixel(*frame, x, y);
    const int w = place.right - place.left;
    const int h = place.bottom - place.top;
    std::vector<std::uint32_t> scaled(static_cast<std::size_t>(w * h));
    PictureScaler scaler;
    // Source and destination pitches are width * 4, since the vectors hold 32-bit pixels back to
    // back.
    scaler.Scale(reinterpret_cast<const std::uint8_t*>(source.data()), kWidth, kHeight, kWidth * 4,
                 reinterpret_cast<std::uint8_t*>(scaled.data()), w, h, static_cast<std::size_t>(w) * 4, true);
    int worst = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const std::uint32_t shown = Pixel(*primary, x, y) & 0xFFFFFFu;
            // Outside the stretch only the mark may show, at columns 0..1 of rows 0..1, because
            // the last frame flipped in the marked buffer; everywhere else the bars must be
            // exactly black.
            if (x < place.left || x >= place.right)
            {
                const std::uint32_t bar = x < 2 && y < 2 ? 0x00FF00u : 0u; // the last frame's buffer is marked
                EXPECT_EQ(shown, bar) << "bar at " << x << "," << y;
                continue;
            }
            const std::uint32_t reference = scaled[static_cast<std::size_t>((y - place.top) * w + x - place.left)];
            worst = std::max(worst, ChannelDistance(shown, reference));
        }
    // Inside the stretch the GL result must match the software scaler within 2 per channel.
    EXPECT_LE(worst, 2);
}

// Only a blit that asks for the smooth stretch (the present's) is stretched where the picture is held, bilinearly;
// any other stretching blit of a held picture (an image drawn scaled) takes each pixel's nearest source pixel, as
// the same blit from memory does, whatever it is stretched onto.
TEST_F(D3D7Test, AStretchOfAHeldPictureStaysNearestUnlessSmoothIsAsked)
{
    constexpr int kWidth = 4;
    constexpr int kHeight = 2;
    // A 4 x 2 device surface, small enough that every pixel has an edge next to it.
    auto draw = MakeSurface(kWidth, kHeight);
    auto device = MakeDevice(draw);
    ASSERT_TRUE(device);
    // Hard edges everywhere: a checkerboard of black and white pixels, drawn again before each blit, so that
    // the device holds it (a blit that reads it into memory ends the hold).
    const auto drawScene = [&]
    {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Each pixel is its own one-pixel quad with edges half-way between centres: black
                // where x + y is even, white elsewhere.
                const std::uint32_t colour = (x + y) % 2 == 0 ? kBlack : kWhite;
                const auto fx = static_cast<float>(x);
                const auto fy = static_cast<float>(y);
                ASSERT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, Quad(fx - 0.5f, fy - 0.5f, fx + 0.5f, fy + 0.5f, colour)),
                          D3D_OK);
            }
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };

    const struct
    {
        const char* what;
        int width, height;
        std::uint32_t caps;
    } targets[] = {
        {"enlarged onto a plain surface", 10, 5, DDSCAPS_OFFSCREENPLAIN},
        {"enlarged onto another device's surface", 9, 7, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE},
        {"narrowed and heightened", 3, 6, DDSCAPS_OFFSCREENPLAIN},
    };
    // The targets are enlarged to 10 x 5, enlarged onto a surface with DDSCAPS_3DDEVICE, and
    // narrowed in width while heightened.
    for (const auto& t : targets)
    {
        SCOPED_TRACE(t.what);
        auto target = MakeSurface(t.width, t.height, PixelLayout::kXRGB8888, t.caps);
        ASSERT_NO_FATAL_FAILURE(drawScene());
        ASSERT_EQ(target->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT, 0), DD_OK);
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
            {
                // The nearest source pixel by integer scaling. For a 10 x 5 target, x = 3 gives sx
                // = 12 / 10 = 1 and y = 2 gives sy = 4 / 5 = 0; 1 + 0 is odd, so the pixel must be
                // white.
                const int sx = x * kWidth / t.width;
                const int sy = y * kHeight / t.height;
                const std::uint32_t nearest = (sx + sy) % 2 == 0 ? 0u : 0xFFFFFFu;
                EXPECT_EQ(Pixel(*target, x, y) & 0xFFFFFFu, nearest) << "at " << x << "," << y;
            }

        // Asked for, the smooth stretch blends across the edges.
        ASSERT_NO_FATAL_FAILURE(drawScene());
        // With kBltSmoothStretch the same copy must blend: more than half the pixels must be
        // neither black nor white.
        ASSERT_EQ(target->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT | kBltSmoothStretch, 0), DD_OK);
        int blended = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
            {
                const std::uint32_t shown = Pixel(*target, x, y) & 0xFFFFFFu;
                blended += shown != 0u && shown != 0xFFFFFFu ? 1 : 0;
            }
        EXPECT_GT(blended, t.width * t.height / 2);
    }
}

TEST_F(D3D7Test, ScenesAreBracketedAndDrawingNeedsOne)
{
    auto surface = MakeSurface(4, 4);
    auto device = MakeDevice(surface);
    ASSERT_TRUE(device);
    const auto quad = Quad(-0.5f, -0.5f, 3.5f, 3.5f, kWhite);
    // Outside a scene, drawing and EndScene are refused with D3DERR_SCENE_NOT_IN_SCENE. Inside
    // one, a second BeginScene is refused with D3DERR_SCENE_IN_SCENE.
    EXPECT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, quad), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    // Vertices declared with position and diffuse colour but without the full TL format are
    // refused with D3DERR_INVALIDVERTEXTYPE. A primitive type of 9 is refused with
    // D3DERR_INVALIDPRIMITIVETYPE, and null vertices with DDERR_INVALIDPARAMS.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, quad.data(), 4, 0),
              D3DERR_INVALIDVERTEXTYPE);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPrimitiveType>(9), D3DFVF_TLVERTEX, quad.data(), 4, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, nullptr, 4, 0), DDERR_INVALIDPARAMS);
    // Stage 1 accepts a null texture and D3DTOP_DISABLE but refuses D3DTOP_MODULATE.
    EXPECT_EQ(device->SetTexture(1, nullptr), D3D_OK);
    EXPECT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    EXPECT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_UNSUPPORTEDCOLOROPERATION);
    // The refused calls leave the scene open, so EndScene still succeeds.
    EXPECT_EQ(device->EndScene(), D3D_OK);

    // A surface locked by its owner cannot start a scene.
    SurfaceDesc desc;
    // While the surface is locked through its own Lock, BeginScene fails with
    // D3DERR_SCENE_BEGIN_FAILED. The lock is released afterwards.
    ASSERT_EQ(surface->Lock(nullptr, desc, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_BEGIN_FAILED);
    surface->Unlock();
}

TEST_F(D3D7Test, DevicesNeedA16Or32Bit3DSurface)
{
    struct Case
    {
        const char* name;
        PixelLayout layout;
        std::uint32_t caps;
        HResult expected;
    };
    // A 24-bit target is refused for its pixel format, and a surface without DDSCAPS_3DDEVICE for
    // its caps.
    const Case cases[] = {
        {"24-bit", PixelLayout::kRGB888, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, DDERR_INVALIDPIXELFORMAT},
        {"no 3-D caps", PixelLayout::kXRGB8888, DDSCAPS_OFFSCREENPLAIN, DDERR_INVALIDCAPS},
    };
    auto good = MakeSurface(4, 4);
    std::shared_ptr<D3DDevice> device;
    // A working device, made directly, to check that SetRenderTarget refuses the same surfaces
    // with the same results.
    ASSERT_EQ(mD3D->CreateDevice(good, device), D3D_OK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto surface = MakeSurface(4, 4, c.layout, c.caps);
        std::shared_ptr<D3DDevice> refused;
        EXPECT_EQ(mD3D->CreateDevice(surface, refused), c.expected);
        EXPECT_EQ(refused, nullptr);
        // The out pointer stays empty on refusal, and SetRenderTarget reports the same code as
        // CreateDevice.
        EXPECT_EQ(device->SetRenderTarget(surface), c.expected);
    }
    std::shared_ptr<D3DDevice> none;
    // A null surface is refused with DDERR_INVALIDPARAMS.
    EXPECT_EQ(mD3D->CreateDevice(nullptr, none), DDERR_INVALIDPARAMS);
}

TEST_F(D3D7Test, InjectedFaultsGiveTheirResults)
{
    auto surface = MakeSurface(4, 4);
    std::shared_ptr<D3DDevice> device;

    D3DFaults faults;
    // SetD3DFaults replaces the whole set each time, and the test relies on this: a fault stops
    // applying once a fresh D3DFaults is set.
    faults.createDevice = D3DERR_INITFAILED;
    SetD3DFaults(faults);
    EXPECT_EQ(mD3D->CreateDevice(surface, device), D3DERR_INITFAILED);
    EXPECT_EQ(device, nullptr);

    faults = D3DFaults{};
    faults.setRenderTarget = DDERR_SURFACELOST;
    faults.createTexture = D3DERR_TEXTURE_CREATE_FAILED;
    SetD3DFaults(faults);
    // Two faults are set at once. Device creation is unaffected, while SetRenderTarget and
    // CreateTexture return the injected results.
    ASSERT_EQ(mD3D->CreateDevice(surface, device), D3D_OK) << "the fault is for SetRenderTarget only";
    EXPECT_EQ(device->SetRenderTarget(surface), DDERR_SURFACELOST);
    std::shared_ptr<D3DTexture> texture;
    EXPECT_EQ(device->CreateTexture(4, 4, kArgb8888, texture), D3DERR_TEXTURE_CREATE_FAILED);

    faults = D3DFaults{};
    faults.lockTexture = D3DERR_TEXTURE_LOCK_FAILED;
    SetD3DFaults(faults);
    // CreateTexture succeeds again because the new set has no createTexture fault; Lock returns
    // the injected result.
    ASSERT_EQ(device->CreateTexture(4, 4, kArgb8888, texture), D3D_OK);
    SurfaceDesc desc;
    EXPECT_EQ(texture->Lock(desc, DDLOCK_WAIT), D3DERR_TEXTURE_LOCK_FAILED);

    faults = D3DFaults{};
    // Direct3D::Create itself can be made to fail, leaving its out pointer empty.
    faults.createDirect3D = DDERR_NODIRECTDRAWHW;
    SetD3DFaults(faults);
    std::shared_ptr<Direct3D> d3d;
    EXPECT_EQ(Direct3D::Create(mDisplay.get(), d3d), DDERR_NODIRECTDRAWHW);
    EXPECT_EQ(d3d, nullptr);

    // Draw failures count over every device from the moment the faults are set.
    auto second = MakeDevice(MakeSurface(4, 4));
    ASSERT_TRUE(second);
    faults = D3DFaults{};
    // failDrawPrimitiveAt counts draws from the moment the faults are set, over both devices
    // together. The first two draws succeed, and the third and fourth, one on each device, fail
    // with the injected result.
    faults.failDrawPrimitiveAt = 2;
    faults.drawPrimitive = DDERR_SURFACELOST;
    SetD3DFaults(faults);
    const auto quad = Quad(-0.5f, -0.5f, 3.5f, 3.5f, kWhite);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(second->BeginScene(), D3D_OK);
    // The draws alternate between the devices; each counts once toward the fault.
    EXPECT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, quad), D3D_OK);
    EXPECT_EQ(Draw(*second, D3DPT_TRIANGLESTRIP, quad), D3D_OK);
    EXPECT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, quad), DDERR_SURFACELOST);
    EXPECT_EQ(Draw(*second, D3DPT_TRIANGLESTRIP, quad), DDERR_SURFACELOST);

    // A GL error raised by the driver fails that draw only: at once when it is drawn at once, through the
    // device's batched result, once, when it waited in a batch drawn later.
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // Both modes in turn. Unbatched, the raised GL error fails the draw itself with
    // D3DERR_INVALID_DEVICE. Batched, the draw returns D3D_OK and its triangles wait;
    // DrawHeldTriangles draws them, TakeBatchedDrawResult reports the error once, and after that
    // it reads D3D_OK again.
    for (const bool batching : {false, true})
    {
        SCOPED_TRACE(batching ? "batched" : "unbatched");
        SetD3DDrawBatching(batching);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        faults = D3DFaults{};
        faults.raiseGLErrorOnDraw = true;
        SetD3DFaults(faults);
        EXPECT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, quad), batching ? D3D_OK : D3DERR_INVALID_DEVICE);
        EXPECT_EQ(device->TakeBatchedDrawResult(), D3D_OK) << "not drawn yet";
        // Draws the held triangles at this point, not at EndScene, so the batched result can be
        // taken before the scene ends.
        device->DrawHeldTriangles();
        EXPECT_EQ(device->TakeBatchedDrawResult(), batching ? D3DERR_INVALID_DEVICE : D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->TakeBatchedDrawResult(), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // With the fault still set, a draw in the next scene succeeds and no result is pending:
        // the raised error failed one draw only.
        EXPECT_EQ(Draw(*device, D3DPT_TRIANGLESTRIP, quad), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->TakeBatchedDrawResult(), D3D_OK);
    }
    // Batching is left on for the tests that follow.
    SetD3DDrawBatching(true);
    EXPECT_EQ(second->EndScene(), D3D_OK);

    faults = D3DFaults{};
    // Faults can also replace the offered formats and the caps. With overrideCaps the caps
    // structure comes from faults.caps, so minTextureWidth reads the 0 it was left at.
    faults.offeredFormats = {kRgb565};
    faults.overrideCaps = true;
    faults.caps.maxTextureWidth = 256;
    SetD3DFaults(faults);
    std::vector<D3DPixelFormat> formats;
    ASSERT_EQ(device->EnumTextureFormats(formats), D3D_OK);
    EXPECT_EQ(formats, std::vector<D3DPixelFormat>{kRgb565});
    D3DDeviceDesc caps;
    ASSERT_EQ(device->GetCaps(caps), D3D_OK);
    EXPECT_EQ(caps.maxTextureWidth, 256u);
    EXPECT_EQ(caps.minTextureWidth, 0u);
}

TEST_F(D3D7Test, AdapterIdentityNamesTheRendererAndItsDriver)
{
    DeviceIdentifier first;
    // The adapter identity comes from the GL context: the description and driver path are not
    // empty, and the driver file exists. A second query gives the same description and guid.
    ASSERT_TRUE(GetGLAdapterIdentity(first));
    EXPECT_FALSE(first.description.empty());
    EXPECT_FALSE(first.driver.empty());
    EXPECT_TRUE(std::filesystem::exists(first.driver)) << first.driver;
    EXPECT_NE(first.guid, (std::array<std::uint8_t, 16>{}));
    DeviceIdentifier second;
    ASSERT_TRUE(GetGLAdapterIdentity(second));
    EXPECT_EQ(second.guid, first.guid);
    EXPECT_EQ(second.description, first.description);
}

TEST(D3D7NoGl, CreationFailsCleanlyWithoutAGlDriver)
{
    // A fresh process: the context, once made, is kept for the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the threadsafe style, gtest runs the statement in a new run of the test binary, so the
    // child starts without the GL context the parent may already hold. There, with SDL's dummy
    // video driver, Direct3D::Create must fail with D3DERR_INITFAILED and leave an empty pointer,
    // and no adapter identity must be found. The child then exits with 0; otherwise it exits with
    // 1, or with 3 if the display device cannot be made.
    EXPECT_EXIT(
        {
            Platform::SetEnv("SDL_VIDEODRIVER", "dummy");
            UseNullDisplay();
            std::shared_ptr<DisplayDevice> display;
            if (CreateDisplayDevice(display) != DD_OK)
                std::exit(3);
            std::shared_ptr<Direct3D> d3d;
            const HResult made = Direct3D::Create(display.get(), d3d);
            DeviceIdentifier id;
            const bool identified = GetGLAdapterIdentity(id);
            std::exit(made == D3DERR_INITFAILED && d3d == nullptr && !identified ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
