#pragma once
// Hardware drawing in the shape the Direct3D-7-born renderer and its capability test expect: a device on a
// 3-D surface of the display, managed textures that can be locked and read back, render and texture-stage
// states, pre-transformed vertex primitives, a viewport, a clear and scene bracketing, all answering with
// DirectX 7 result codes so that error texts and the fall-back to 2-D keep working. It is not a COM clone:
// objects are plain C++ classes counted by std::shared_ptr.
//
// Underneath is OpenGL through SDL: one context on a hidden window of its own, made on the main thread at
// the first Direct3D::Create and kept for the process. A device draws into an off-screen target of its
// render surface's size. The render surface (a display Surface with DDSCAPS_3DDEVICE) stays the picture
// the rest of the display works with: BeginScene loads the surface's pixels into the target, EndScene
// writes the target back into the surface in the surface's own pixel layout. A Clear outside a scene
// writes the surface directly. Pixel centres lie at integer coordinates, as the callers' -0.5 vertex
// offsets assume, so a primitive covers the same pixels as the software rasterizer's.
//
// Threads: every call on the main thread. Surfaces handed to a device must not be locked by another thread
// while a scene begins or ends.

#include "platform/display.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{

// --- Result codes (DirectX 7 values) ---------------------------------------------------------------------

inline constexpr HResult D3D_OK = 0;
inline constexpr HResult D3DERR_INVALID_DEVICE = MakeDDResult(705);
inline constexpr HResult D3DERR_INITFAILED = MakeDDResult(706);
inline constexpr HResult D3DERR_TEXTURE_NO_SUPPORT = MakeDDResult(720);
inline constexpr HResult D3DERR_TEXTURE_CREATE_FAILED = MakeDDResult(721);
inline constexpr HResult D3DERR_TEXTURE_LOCK_FAILED = MakeDDResult(723);
inline constexpr HResult D3DERR_TEXTURE_UNLOCK_FAILED = MakeDDResult(724);
inline constexpr HResult D3DERR_TEXTURE_LOAD_FAILED = MakeDDResult(725);
inline constexpr HResult D3DERR_TEXTURE_LOCKED = MakeDDResult(727);
inline constexpr HResult D3DERR_TEXTURE_NOT_LOCKED = MakeDDResult(728);
inline constexpr HResult D3DERR_INVALIDPRIMITIVETYPE = MakeDDResult(736);
inline constexpr HResult D3DERR_INVALIDVERTEXTYPE = MakeDDResult(737);
inline constexpr HResult D3DERR_TEXTURE_BADSIZE = MakeDDResult(738);
inline constexpr HResult D3DERR_SCENE_IN_SCENE = MakeDDResult(760);
inline constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = MakeDDResult(761);
inline constexpr HResult D3DERR_SCENE_BEGIN_FAILED = MakeDDResult(762);
inline constexpr HResult D3DERR_SCENE_END_FAILED = MakeDDResult(763);
inline constexpr HResult D3DERR_WRONGTEXTUREFORMAT = MakeDDResult(2072);
inline constexpr HResult D3DERR_UNSUPPORTEDCOLOROPERATION = MakeDDResult(2073);
inline constexpr HResult D3DERR_UNSUPPORTEDCOLORARG = MakeDDResult(2074);
inline constexpr HResult D3DERR_UNSUPPORTEDALPHAOPERATION = MakeDDResult(2075);
inline constexpr HResult D3DERR_UNSUPPORTEDALPHAARG = MakeDDResult(2076);
inline constexpr HResult D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeDDResult(2082);

// A GL error raised by a call's own GL work fails that call with: GL_OUT_OF_MEMORY anywhere
// DDERR_OUTOFVIDEOMEMORY; otherwise CreateDevice and SetRenderTarget D3DERR_INITFAILED, BeginScene
// D3DERR_SCENE_BEGIN_FAILED, EndScene D3DERR_SCENE_END_FAILED, DrawPrimitive and Clear
// D3DERR_INVALID_DEVICE, CreateTexture D3DERR_TEXTURE_CREATE_FAILED, Unlock D3DERR_TEXTURE_UNLOCK_FAILED,
// SetPalette D3DERR_TEXTURE_LOAD_FAILED.

// --- Enumerations and flags (Direct3D 7 values) ----------------------------------------------------------

// Pixel-format flags.
inline constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr std::uint32_t DDPF_RGB = 0x40;

inline constexpr std::uint32_t DDSCAPS2_D3DTEXTUREMANAGE = 0x20000;

inline constexpr std::uint32_t DDPCAPS_8BIT = 0x4;
inline constexpr std::uint32_t DDPCAPS_ALLOW256 = 0x40;
inline constexpr std::uint32_t DDPCAPS_ALPHA = 0x400;

// D3DDeviceDesc::textureCaps.
inline constexpr std::uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;

enum D3DPrimitiveType : std::uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DRenderStateType : std::uint32_t
{
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_LIGHTING = 137,
};

enum D3DBlend : std::uint32_t
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7, // the render surfaces have no alpha: it reads as 1
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

// Render-state defaults are Direct3D 7's: blending off, SRCBLEND ONE, DESTBLEND ZERO, CULLMODE CCW
// (counter-clockwise triangles as seen on the surface are not drawn).
inline constexpr std::uint32_t D3DCULL_NONE = 1;
inline constexpr std::uint32_t D3DCULL_CW = 2;
inline constexpr std::uint32_t D3DCULL_CCW = 3;

enum D3DTextureStageStateType : std::uint32_t
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};

// Texture operations; MODULATE (texture times diffuse) is the stage-0 default for colour and alpha.
inline constexpr std::uint32_t D3DTOP_DISABLE = 1;
inline constexpr std::uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr std::uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr std::uint32_t D3DTOP_MODULATE = 4;
inline constexpr std::uint32_t D3DTOP_ADD = 7;

// Texture arguments; stage 0 defaults: COLORARG1 and ALPHAARG1 TEXTURE, COLORARG2 and ALPHAARG2 CURRENT
// (the diffuse colour on stage 0). Without a texture on stage 0 every operation gives the diffuse colour.
inline constexpr std::uint32_t D3DTA_DIFFUSE = 0x0;
inline constexpr std::uint32_t D3DTA_CURRENT = 0x1;
inline constexpr std::uint32_t D3DTA_TEXTURE = 0x2;
inline constexpr std::uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr std::uint32_t D3DTA_ALPHAREPLICATE = 0x20;

inline constexpr std::uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr std::uint32_t D3DTADDRESS_MIRROR = 2;
inline constexpr std::uint32_t D3DTADDRESS_CLAMP = 3;

// Filters: the magnification, minification and mip values share their numbers.
inline constexpr std::uint32_t D3DTFG_POINT = 1;
inline constexpr std::uint32_t D3DTFG_LINEAR = 2;
inline constexpr std::uint32_t D3DTFN_POINT = 1;
inline constexpr std::uint32_t D3DTFN_LINEAR = 2;
inline constexpr std::uint32_t D3DTFP_NONE = 1;
inline constexpr std::uint32_t D3DTFP_POINT = 2;

inline constexpr std::uint32_t D3DCLEAR_TARGET = 0x1;

// Vertex format of D3DTLVertex, the only one the devices accept.
inline constexpr std::uint32_t D3DFVF_XYZRHW = 0x4;
inline constexpr std::uint32_t D3DFVF_DIFFUSE = 0x40;
inline constexpr std::uint32_t D3DFVF_SPECULAR = 0x80;
inline constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr std::uint32_t D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline constexpr std::uint32_t D3DDP_WAIT = 0x1;

// --- Plain types -----------------------------------------------------------------------------------------

// A texture's pixel format as the format list and texture creation describe it.
struct D3DPixelFormat
{
    std::uint32_t size = 32;
    std::uint32_t flags = 0; // DDPF_*
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;

    bool operator==(const D3DPixelFormat& other) const = default;
};

struct D3DDeviceDesc
{
    std::uint32_t textureCaps = 0; // D3DPTEXTURECAPS_*
    std::uint32_t minTextureWidth = 0;
    std::uint32_t minTextureHeight = 0;
    std::uint32_t maxTextureWidth = 0; // 0: the device reports no limits
    std::uint32_t maxTextureHeight = 0;
    std::uint32_t maxTextureAspectRatio = 0;
};

struct D3DViewport
{
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// A pre-transformed, lit vertex (D3DFVF_TLVERTEX): x and y in pixels with pixel centres on integers;
// colours 0xAARRGGBB; z, rhw and specular are carried but do not change the picture.
struct D3DTLVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 1.0f;
    std::uint32_t diffuse = 0;
    std::uint32_t specular = 0;
    float tu = 0.0f;
    float tv = 0.0f;
};
static_assert(sizeof(D3DTLVertex) == 32);

struct PaletteEntry
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0; // the entry's alpha for DDPCAPS_ALPHA palettes
};

// --- Objects ---------------------------------------------------------------------------------------------

class D3DPalette
{
public:
    explicit D3DPalette(const std::array<PaletteEntry, 256>& entries,
                        std::uint32_t caps = DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA)
        : mEntries(entries), mCaps(caps)
    {
    }
    [[nodiscard]] const std::array<PaletteEntry, 256>& GetEntries() const { return mEntries; }
    // DDPCAPS_*: without DDPCAPS_ALPHA the entries are opaque whatever their flags hold.
    [[nodiscard]] std::uint32_t GetCaps() const { return mCaps; }

private:
    std::array<PaletteEntry, 256> mEntries;
    std::uint32_t mCaps;
};

class D3DDevice;

// A managed texture: the pixels live in a memory copy in the texture's own format (the copy a Lock hands
// out) and in the GL texture, which an Unlock that may have written brings up to date. Read-only locks
// read the copy, so a texture can always be read back.
class D3DTexture
{
public:
    struct State; // defined by the implementation
    explicit D3DTexture(std::unique_ptr<State> state);
    ~D3DTexture();
    D3DTexture(const D3DTexture&) = delete;
    D3DTexture& operator=(const D3DTexture&) = delete;

    // The whole texture: out gets width, height, pitch, pixel format (DDSD_PIXELFORMAT fields as
    // PixelFormat) and the first texel's address. DDLOCK_READONLY / DDLOCK_WRITEONLY as given. A locked
    // texture refuses a second lock (D3DERR_TEXTURE_LOCKED).
    HResult Lock(SurfaceDesc& out, std::uint32_t flags);
    HResult Unlock();
    HResult SetPalette(const std::shared_ptr<D3DPalette>& palette);
    [[nodiscard]] int GetWidth() const;
    [[nodiscard]] int GetHeight() const;
    [[nodiscard]] const D3DPixelFormat& GetFormat() const;

    [[nodiscard]] State& GetState() { return *mState; }

private:
    std::unique_ptr<State> mState;
};

class D3DDevice
{
public:
    struct State; // defined by the implementation
    explicit D3DDevice(std::unique_ptr<State> state);
    ~D3DDevice();
    D3DDevice(const D3DDevice&) = delete;
    D3DDevice& operator=(const D3DDevice&) = delete;

    // Limits: maximum texture sides min(GL limit, 1024), minimum 1, aspect 65536; no alpha palettes.
    HResult GetCaps(D3DDeviceDesc& out);
    // The texture formats offered: A8R8G8B8, A4R4G4B4 and R5G6B5.
    HResult EnumTextureFormats(std::vector<D3DPixelFormat>& out);
    // A managed texture of exactly this size and one of the offered formats. Rows are padded past
    // width x bytes per texel: use the pitch Lock gives. 8-bit palette textures (DDPF_PALETTEINDEXED8)
    // can be made too, for format-list overrides; they draw through the palette of SetPalette (none:
    // transparent black).
    HResult CreateTexture(int width, int height, const D3DPixelFormat& format, std::shared_ptr<D3DTexture>& out);

    // Selects the surface (16 or 32 bits, DDSCAPS_3DDEVICE) as the target of the following scenes.
    // Inside a scene the old surface gets the picture so far and the new one goes on from its pixels. A
    // target of another size resets the viewport to the whole surface.
    HResult SetRenderTarget(const std::shared_ptr<Surface>& surface);
    // Draws and clears are clipped to the viewport; vertices stay in surface pixels. A viewport that
    // reaches past the surface keeps the part on it; one wholly off it is refused.
    HResult SetViewport(const D3DViewport& viewport);
    // D3DCLEAR_TARGET over the viewport to the colour (0xAARRGGBB); z and stencil are ignored.
    HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil);
    HResult BeginScene();
    HResult EndScene();
    HResult SetRenderState(D3DRenderStateType state, std::uint32_t value);
    HResult SetTextureStageState(std::uint32_t stage, D3DTextureStageStateType type, std::uint32_t value);
    // Stage 0 only; null removes the texture (primitives then take the diffuse colour alone).
    HResult SetTexture(std::uint32_t stage, D3DTexture* texture);
    // vertexFormat must be D3DFVF_TLVERTEX. Inside a scene only. Triangles follow the top-left fill
    // rule; lines the diamond-exit rule (a segment draws each pixel whose diamond |x - i| + |y - j| < 1/2
    // it leaves, so its first pixel and not its last; one running half-way between two pixel centres
    // takes the left or upper one); points light the pixel they are centred on.
    // With batching on (the default) a scene's draws and clears are drawn later, when something else needs
    // GL or the scene is settled (DrawHeldTriangles, EndScene): a call then answers D3D_OK at once, and
    // consecutive triangle calls of one state are drawn together. A scene that repeats the last one on the
    // picture that one left unchanged is not drawn again: the picture stays as it is.
    HResult DrawPrimitive(D3DPrimitiveType type, std::uint32_t vertexFormat, const D3DTLVertex* vertices,
                          std::uint32_t count, std::uint32_t flags);
    // Settles the scene so far: draws what is held back from earlier calls (or finds it need not be drawn).
    void DrawHeldTriangles();
    // The failure of draws made later than their DrawPrimitive call answered, once: the first since the
    // last take, D3D_OK when they all drew. call (when given) gets which of the scene's calls that answered
    // D3D_OK made the failed draw (0 the first since BeginScene).
    HResult TakeBatchedDrawResult(std::uint32_t* call = nullptr);

    [[nodiscard]] State& GetState() { return *mState; }

private:
    std::unique_ptr<State> mState;
};

// The Direct3D object of a display device (the "IID_IDirect3D7" query). The first one makes the GL
// context; without GL (a driver that offers none) creation fails with D3DERR_INITFAILED.
class Direct3D
{
public:
    struct State; // defined by the implementation
    explicit Direct3D(std::unique_ptr<State> state);
    ~Direct3D();
    Direct3D(const Direct3D&) = delete;
    Direct3D& operator=(const Direct3D&) = delete;

    static HResult Create(DisplayDevice* device, std::shared_ptr<Direct3D>& out);
    // The hardware device on a 3-D surface of the display device ("IID_IDirect3DHALDevice").
    HResult CreateDevice(const std::shared_ptr<Surface>& renderTarget, std::shared_ptr<D3DDevice>& out);
    HResult CreatePalette(std::uint32_t caps, const std::array<PaletteEntry, 256>& entries,
                          std::shared_ptr<D3DPalette>& out);

    [[nodiscard]] State& GetState() { return *mState; }

private:
    std::unique_ptr<State> mState;
};

// The graphics adapter as GL names it: description = the GL renderer string, driver = the path of the
// loaded GL driver library, guid = a hash of both. False when no GL context can be made.
[[nodiscard]] bool GetGLAdapterIdentity(DeviceIdentifier& out);

// Bytes moved between memory and GL since the process started, by kind: the render surface loaded into a
// device's target, the target written back into its surface, texture uploads, and frames from memory that a
// GL window was given to show; and the draw calls made.
// Main thread only, like the calls that move them; for measuring (the benchmarks print them per frame).
struct D3DTransferCounts
{
    std::uint64_t targetLoads = 0;
    std::uint64_t targetStores = 0;
    std::uint64_t textureUploads = 0;
    std::uint64_t presentUploads = 0;
    std::uint64_t drawPrimitives = 0; // DrawPrimitive calls that reached the device
    std::uint64_t glDraws = 0;        // draw calls made to GL for them
    std::uint64_t sceneChecks = 0;    // bytes read to see whether a scene drawn again changed its picture
};
[[nodiscard]] D3DTransferCounts GetD3DTransferCounts();

// A scene's draws are recorded and drawn when it is settled, consecutive triangle draws with the same state
// by one GL call (on by default); off, each DrawPrimitive and Clear draws at once and no scene is left
// undrawn. The picture is the same either way.
void SetD3DDrawBatching(bool on);

// Failure injection and capability overrides for tests. Process-wide; set before the calls they affect.
struct D3DFaults
{
    HResult createDirect3D = D3D_OK;
    HResult createDevice = D3D_OK;
    HResult setRenderTarget = D3D_OK;
    HResult createTexture = D3D_OK;
    HResult lockTexture = D3D_OK;
    // DrawPrimitive fails with drawPrimitive from its failDrawPrimitiveAt-th call on (0-based, counted
    // over all devices since the faults were set); -1 never.
    int failDrawPrimitiveAt = -1;
    HResult drawPrimitive = D3DERR_INVALIDPRIMITIVETYPE;
    // When set, the GL error state is raised after the next draw reaches GL (a batched draw with the others
    // of its batch), as a driver failure would.
    bool raiseGLErrorOnDraw = false;
    // Non-empty: the formats EnumTextureFormats offers instead of the real list.
    std::vector<D3DPixelFormat> offeredFormats;
    // When set, GetCaps answers this description.
    bool overrideCaps = false;
    D3DDeviceDesc caps;
};
void SetD3DFaults(const D3DFaults& faults);
void ClearD3DFaults();

} // namespace Platform
