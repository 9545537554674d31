// The Direct3D-7-shaped drawing layer over OpenGL 2.1 (fixed function): a device renders into a framebuffer object
// of its render surface's size. The framebuffer is loaded from the surface at BeginScene only when the surface's
// memory was written since the two last matched; after EndScene the surface holds its pixels in the framebuffer
// (HeldPixels), read back only when something reads or writes the memory. A blit of the whole surface onto the
// primary hands over a picture of the framebuffer (copied within GL when the device draws on) instead of the
// pixels, so a frame drawn only through the device moves no pixels between memory and GL unless the presenter
// reads them. A software blit that touches a small rectangle of the held picture (the drawn cursor, a sprite)
// reads back or writes into the framebuffer that rectangle alone. A stretching blit of the whole picture (a
// full-screen frame scaled onto a wider screen) is drawn within GL into a picture the destination keeps of its
// own, so that too moves no pixels. A scene is recorded and drawn when it is settled; one that would leave the
// framebuffer as it is (a still screen drawn again) is not drawn, and the picture handed out stays the same, so
// nothing is presented for it (see the scene record).
//
// The projection puts pixel centres on integer coordinates and the surface's top row in the framebuffer's first
// row (GL's y = 0). Rasterizers apply their fill and line rules in memory order, so with this orientation GL's
// rules give Direct3D's top-left ones; the picture is upside down in GL's window coordinates, which only culling
// has to know.

#include "platform/d3d7.hpp"
#include "platform/display_local.hpp"
#include "platform/gl/gl_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace Platform
{

namespace
{

D3DFaults gFaults;
int gDrawCalls = 0; // DrawPrimitive calls since the faults were set

constexpr int kMaxTextureSide = 1024;
constexpr int kTexturePitchPadding = 16; // bytes past each texture row, so pitch mistakes show

enum class TexelKind
{
    kA8R8G8B8,
    kA4R4G4B4,
    kR5G6B5,
    kPalette8,
};

D3DPixelFormat FormatFor(TexelKind kind)
{
    D3DPixelFormat f;
    switch (kind)
    {
    case TexelKind::kA8R8G8B8:
        f.flags = DDPF_RGB | DDPF_ALPHAPIXELS;
        f.rgbBitCount = 32;
        f.alphaMask = 0xFF000000u;
        f.redMask = 0xFF0000u;
        f.greenMask = 0xFF00u;
        f.blueMask = 0xFFu;
        break;
    case TexelKind::kA4R4G4B4:
        f.flags = DDPF_RGB | DDPF_ALPHAPIXELS;
        f.rgbBitCount = 16;
        f.alphaMask = 0xF000u;
        f.redMask = 0x0F00u;
        f.greenMask = 0x00F0u;
        f.blueMask = 0x000Fu;
        break;
    case TexelKind::kR5G6B5:
        f.flags = DDPF_RGB;
        f.rgbBitCount = 16;
        f.redMask = 0xF800u;
        f.greenMask = 0x07E0u;
        f.blueMask = 0x001Fu;
        break;
    case TexelKind::kPalette8:
        f.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        f.rgbBitCount = 8;
        break;
    }
    return f;
}

bool KindOf(const D3DPixelFormat& format, TexelKind& out)
{
    for (TexelKind kind : {TexelKind::kA8R8G8B8, TexelKind::kA4R4G4B4, TexelKind::kR5G6B5})
    {
        D3DPixelFormat known = FormatFor(kind);
        known.size = format.size;
        known.fourCC = format.fourCC;
        if (known == format)
        {
            out = kind;
            return true;
        }
    }
    if ((format.flags & DDPF_PALETTEINDEXED8) != 0 && format.rgbBitCount == 8)
    {
        out = TexelKind::kPalette8;
        return true;
    }
    return false;
}

int BytesPerTexel(TexelKind kind)
{
    switch (kind)
    {
    case TexelKind::kA8R8G8B8:
        return 4;
    case TexelKind::kA4R4G4B4:
    case TexelKind::kR5G6B5:
        return 2;
    case TexelKind::kPalette8:
        break;
    }
    return 1;
}

// --- Surface pixels <-> 0xAARRGGBB ---------------------------------------------------------------------

// 5- and 6-bit channels widen by repeating their top bits, so that truncating back gives the same value.
std::uint32_t SurfaceToArgb(std::uint32_t v, PixelLayout layout)
{
    switch (layout)
    {
    case PixelLayout::kRGB565:
    {
        const std::uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    case PixelLayout::kRGB555:
    {
        const std::uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    default:
        return 0xFF000000u | (v & 0xFFFFFFu);
    }
}

std::uint32_t ArgbToSurface(std::uint32_t c, PixelLayout layout)
{
    const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (layout)
    {
    case PixelLayout::kRGB565:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelLayout::kRGB555:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    default:
        return c & 0xFFFFFFu;
    }
}

bool IsRenderLayout(PixelLayout layout)
{
    return layout == PixelLayout::kRGB565 || layout == PixelLayout::kRGB555 || layout == PixelLayout::kXRGB8888;
}

HResult CheckRenderSurface(const std::shared_ptr<Surface>& surface)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    if ((surface->GetCaps() & DDSCAPS_3DDEVICE) == 0)
        return DDERR_INVALIDCAPS;
    if (!IsRenderLayout(LayoutOf(surface->GetPixelFormat())))
        return DDERR_INVALIDPIXELFORMAT;
    return D3D_OK;
}

// --- GL state shared by every device of the one context --------------------------------------------------

// What the context holds now, so a device sets only what differs (several devices share the context).
struct GlCache
{
    bool prepared = false;
    GLuint framebuffer = 0;
    int targetWidth = -1;
    int targetHeight = -1;
    std::array<int, 4> scissor{-1, -1, -1, -1};
    int blend = -1;
    GLenum srcFactor = GL_INVALID_ENUM; // not a factor: the first blending draw sets the function
    GLenum dstFactor = GL_INVALID_ENUM;
    std::uint32_t cull = 0;
    int texturing = -1;
    GLuint texture = 0;
    bool envValid = false;
    std::array<GLint, 10> env{};
};

GlCache gCache;

// The context made current and set up, or null, leaving any batched draws pending (see Gl()).
const GlFunctions* PreparedGl()
{
    const GlFunctions* gl = AcquireGlContext();
    if (gl == nullptr || gCache.prepared)
        return gl;
    gl->Disable(GL_DEPTH_TEST);
    gl->Disable(GL_LIGHTING);
    gl->Disable(GL_DITHER);
    gl->Disable(GL_ALPHA_TEST);
    gl->Disable(GL_CULL_FACE);
    gl->Enable(GL_SCISSOR_TEST);
    gl->ShadeModel(GL_SMOOTH);
    // The surfaces have no alpha: the target's alpha stays 1 so that destination-alpha factors read it.
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    gl->PointSize(1.0f);
    gl->LineWidth(1.0f);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->EnableClientState(GL_VERTEX_ARRAY);
    gl->EnableClientState(GL_COLOR_ARRAY);
    gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    gCache = GlCache{};
    gCache.prepared = true;
    return gl;
}

void FlushPendingDraws();

// The context made current and set up, or null. Whatever comes next may read or change what batched
// triangles draw into or with, so they are drawn first.
const GlFunctions* Gl()
{
    FlushPendingDraws();
    return PreparedGl();
}

} // namespace

void ForgetDeviceGlState()
{
    gCache.prepared = false;
}

namespace
{

void DrainErrors(const GlFunctions& gl)
{
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i)
    {
    }
}

// The GL errors of the step just done as a result: D3D_OK, or stepFailure (out of memory has its own).
HResult StepResult(const GlFunctions& gl, HResult stepFailure)
{
    HResult result = D3D_OK;
    for (int i = 0; i < 16; ++i)
    {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR)
            break;
        if (result == D3D_OK)
            result = error == GL_OUT_OF_MEMORY ? DDERR_OUTOFVIDEOMEMORY : stepFailure;
    }
    return result;
}

void BindTexture(const GlFunctions& gl, GLuint name)
{
    if (gCache.texture != name)
    {
        gl.BindTexture(GL_TEXTURE_2D, name);
        gCache.texture = name;
    }
}

void BindFramebuffer(const GlFunctions& gl, GLuint name)
{
    if (gCache.framebuffer != name)
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, name);
        gCache.framebuffer = name;
    }
}

} // namespace

// --- Texture ---------------------------------------------------------------------------------------------

struct D3DTexture::State
{
    // Devices hold this weakly, so a texture released while set draws as no texture instead of through a
    // dangling pointer.
    std::shared_ptr<State*> self;
    int width = 0;
    int height = 0;
    int pitch = 0;
    TexelKind kind = TexelKind::kA8R8G8B8;
    D3DPixelFormat format;
    std::vector<std::uint8_t> memory; // height rows, pitch bytes apart, in the texture's own format
    GLuint name = 0;
    bool locked = false;
    bool lockWrites = false;
    std::shared_ptr<D3DPalette> palette;
    // Sampler values last given to the GL texture.
    GLint minFilter = GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    GLint wrapS = GL_CLAMP_TO_EDGE;
    GLint wrapT = GL_CLAMP_TO_EDGE;
    // Which texture this is over the process's life and how often its texels were given to GL: a scene
    // that names the same texture at the same upload draws the same texels.
    std::uint64_t serial = 0;
    std::uint64_t uploads = 0;
    bool opaque = false; // every texel of the last upload had alpha 1
};

namespace
{

D3DTransferCounts gTransfers;

// Whether every texel of the memory copy (not palette-indexed) has alpha 1.
bool AllTexelsOpaque(const D3DTexture::State& t)
{
    if (t.kind == TexelKind::kR5G6B5)
        return true;
    for (int y = 0; y < t.height; ++y)
    {
        const std::uint8_t* row = t.memory.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.pitch);
        for (int x = 0; x < t.width; ++x)
        {
            const bool one = t.kind == TexelKind::kA8R8G8B8 ? row[4 * x + 3] == 0xFF : (row[2 * x + 1] & 0xF0) == 0xF0;
            if (!one)
                return false;
        }
    }
    return true;
}

// Brings the GL texture up to date with the memory copy.
HResult UploadTexture(const GlFunctions& gl, D3DTexture::State& t, HResult stepFailure)
{
    gTransfers.textureUploads += static_cast<std::uint64_t>(t.width) * static_cast<std::uint64_t>(t.height) *
                                 static_cast<std::uint64_t>(t.kind == TexelKind::kPalette8 ? 4 : BytesPerTexel(t.kind));
    ++t.uploads;
    DrainErrors(gl);
    BindTexture(gl, t.name);
    if (t.kind == TexelKind::kPalette8)
    {
        std::array<std::uint32_t, 256> lut{};
        if (t.palette)
        {
            const bool hasAlpha = (t.palette->GetCaps() & DDPCAPS_ALPHA) != 0;
            const auto& entries = t.palette->GetEntries();
            for (std::size_t i = 0; i < lut.size(); ++i)
            {
                const std::uint32_t alpha = hasAlpha ? entries[i].flags : 0xFFu;
                lut[i] = (alpha << 24) | (static_cast<std::uint32_t>(entries[i].red) << 16) |
                         (static_cast<std::uint32_t>(entries[i].green) << 8) | entries[i].blue;
            }
        }
        std::vector<std::uint32_t> expanded(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height));
        for (int y = 0; y < t.height; ++y)
        {
            const std::uint8_t* row = t.memory.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.pitch);
            std::uint32_t* out = expanded.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width);
            for (int x = 0; x < t.width; ++x)
                out[x] = lut[row[x]];
        }
        t.opaque = std::all_of(expanded.begin(), expanded.end(), [](std::uint32_t c) { return (c >> 24) == 0xFF; });
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         expanded.data());
    }
    else
    {
        t.opaque = AllTexelsOpaque(t);
        GLenum format = GL_BGRA;
        GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;
        if (t.kind == TexelKind::kA4R4G4B4)
            type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        else if (t.kind == TexelKind::kR5G6B5)
        {
            format = GL_RGB;
            type = GL_UNSIGNED_SHORT_5_6_5;
        }
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, t.pitch / BytesPerTexel(t.kind));
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, format, type, t.memory.data());
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    return StepResult(gl, stepFailure);
}

} // namespace

D3DTexture::D3DTexture(std::unique_ptr<State> state) : mState(std::move(state)) {}

D3DTexture::~D3DTexture()
{
    if (mState->name != 0 && MakeGlContextCurrent())
    {
        const GlFunctions* gl = Gl();
        if (gl != nullptr)
        {
            if (gCache.texture == mState->name)
                BindTexture(*gl, 0);
            gl->DeleteTextures(1, &mState->name);
        }
    }
}

HResult D3DTexture::Lock(SurfaceDesc& out, std::uint32_t flags)
{
    out = SurfaceDesc{};
    if (gFaults.lockTexture != D3D_OK)
        return gFaults.lockTexture;
    State& t = *mState;
    if (t.locked)
        return D3DERR_TEXTURE_LOCKED;
    t.locked = true;
    t.lockWrites = (flags & DDLOCK_READONLY) == 0;
    out.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    out.width = t.width;
    out.height = t.height;
    out.pitch = t.pitch;
    out.caps = DDSCAPS_TEXTURE;
    out.pixelFormat = {t.format.rgbBitCount, t.format.redMask, t.format.greenMask, t.format.blueMask,
                       t.format.alphaMask};
    out.surface = t.memory.data();
    return D3D_OK;
}

HResult D3DTexture::Unlock()
{
    State& t = *mState;
    if (!t.locked)
        return D3DERR_TEXTURE_NOT_LOCKED;
    t.locked = false;
    if (!t.lockWrites)
        return D3D_OK;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return D3DERR_TEXTURE_UNLOCK_FAILED;
    return UploadTexture(*gl, t, D3DERR_TEXTURE_UNLOCK_FAILED);
}

HResult D3DTexture::SetPalette(const std::shared_ptr<D3DPalette>& palette)
{
    State& t = *mState;
    if (t.kind != TexelKind::kPalette8)
        return DDERR_INVALIDPIXELFORMAT;
    t.palette = palette;
    if (t.locked)
        return D3D_OK; // the Unlock uploads
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return D3DERR_TEXTURE_LOAD_FAILED;
    return UploadTexture(*gl, t, D3DERR_TEXTURE_LOAD_FAILED);
}

int D3DTexture::GetWidth() const
{
    return mState->width;
}

int D3DTexture::GetHeight() const
{
    return mState->height;
}

const D3DPixelFormat& D3DTexture::GetFormat() const
{
    return mState->format;
}

// --- Device ----------------------------------------------------------------------------------------------

class GlPixels;

namespace
{

struct GlVertex
{
    float x;
    float y;
    float u;
    float v;
    std::uint8_t rgba[4];
};
static_assert(sizeof(GlVertex) == 20, "vertices are compared as bytes: no padding");

// Everything besides its vertices and the target's picture that decides what a draw leaves: the device's
// states at the call, and stage 0's texture by identity and upload.
struct DrawState
{
    bool blend = false;
    std::uint32_t srcBlend = 0;
    std::uint32_t dstBlend = 0;
    std::uint32_t cull = 0;
    std::uint32_t colorOp = 0;
    std::uint32_t colorArg1 = 0;
    std::uint32_t colorArg2 = 0;
    std::uint32_t alphaOp = 0;
    std::uint32_t alphaArg1 = 0;
    std::uint32_t alphaArg2 = 0;
    std::uint32_t addressU = 0;
    std::uint32_t addressV = 0;
    std::uint32_t magFilter = 0;
    std::uint32_t minFilter = 0;
    std::array<std::uint32_t, 4> viewport{};
    std::uint64_t texture = 0; // serial; 0 without a texture
    std::uint64_t textureUploads = 0;
    bool textureOpaque = false; // every texel has alpha 1 (a format without alpha)
    bool operator==(const DrawState&) const = default;
};

// A run of a scene: triangles or points drawn with one state, or a clear of the viewport.
struct RecordedRun
{
    enum class Kind : std::uint8_t
    {
        kTriangles,
        kPoints,
        kClear,
    };
    Kind kind = Kind::kTriangles;
    DrawState state;
    std::weak_ptr<D3DTexture::State*> texture; // what GL samples; named in state
    std::uint32_t colour = 0;                  // of a clear
    std::uint32_t first = 0;                   // vertices
    std::uint32_t count = 0;
    std::uint32_t call = 0;  // the scene's DrawPrimitive call that began the run (0 the first)
    bool raiseError = false; // an injected driver failure for the run's draw

    bool operator==(const RecordedRun& o) const
    {
        return kind == o.kind && state == o.state && colour == o.colour && count == o.count && !raiseError &&
               !o.raiseError;
    }
};

} // namespace

struct D3DDevice::State
{
    std::shared_ptr<Surface> target;
    PixelLayout layout = PixelLayout::kNone;
    GLuint framebuffer = 0;
    GLuint colour = 0; // the framebuffer's colour texture, RGBA8, rows in the surface's order
    int width = 0;
    int height = 0;
    D3DViewport viewport;
    bool inScene = false;

    bool blend = false;
    std::uint32_t srcBlend = D3DBLEND_ONE;
    std::uint32_t dstBlend = D3DBLEND_ZERO;
    std::uint32_t cull = D3DCULL_CCW;

    std::uint32_t colorOp = D3DTOP_MODULATE;
    std::uint32_t colorArg1 = D3DTA_TEXTURE;
    std::uint32_t colorArg2 = D3DTA_CURRENT;
    std::uint32_t alphaOp = D3DTOP_MODULATE;
    std::uint32_t alphaArg1 = D3DTA_TEXTURE;
    std::uint32_t alphaArg2 = D3DTA_CURRENT;
    std::uint32_t addressU = D3DTADDRESS_WRAP;
    std::uint32_t addressV = D3DTADDRESS_WRAP;
    std::uint32_t magFilter = D3DTFG_POINT;
    std::uint32_t minFilter = D3DTFN_POINT;
    std::uint32_t mipFilter = D3DTFP_NONE;
    std::weak_ptr<D3DTexture::State*> texture; // stage 0

    std::vector<std::uint32_t> pixels; // transfer buffer between surface and framebuffer

    // The framebuffer holds the target's picture as of the target's write count loadedWrites.
    bool loaded = false;
    std::uint64_t loadedWrites = 0;
    // What the device has handed out (see GlPixels): the target's hold while its memory is behind the
    // framebuffer, and the picture given to whole copies of it since the framebuffer last changed.
    std::shared_ptr<GlPixels> live;
    std::shared_ptr<GlPixels> shown;

    // The failure of batched triangles GL drew after their DrawPrimitive calls had returned, held until
    // TakeBatchedDrawResult hands it out (see the scene record below).
    HResult batchedResult = D3D_OK;
    std::uint32_t batchedCall = 0; // the scene's call that began the run that failed
    std::uint32_t sceneCalls = 0;  // DrawPrimitive calls recorded in the scene

    // The scene record: what the scene has drawn so far, in order, GL having drawn the runs before
    // executedRuns. broken: some of the scene was drawn as it came, so the record does not say all of it.
    std::vector<RecordedRun> runs;
    std::vector<GlVertex> vertices;
    std::size_t executedRuns = 0;
    // The first run of the runs that write every pixel of the target before anything of theirs reads it
    // (what came before cannot show); the record's size when there are none.
    std::size_t cover = 0;
    bool broken = false;
    bool checkFailed = false; // this scene was drawn to see whether it changes its picture, and it did
    // Counts the changes of the framebuffer's picture (draws, clears, loads, writes); startVersion is the
    // count when the scene began.
    std::uint64_t version = 0;
    std::uint64_t startVersion = 0;
    // The last scene: its record, the count it ended at, whether it ended on the picture it began with
    // (stable), and whether drawing it again was seen to change the picture (checkFailed).
    std::vector<RecordedRun> lastRuns;
    std::vector<GlVertex> lastVertices;
    std::size_t lastCover = 0;
    std::uint64_t lastEndVersion = ~std::uint64_t{0};
    bool lastStable = false;
    bool lastCheckFailed = false;
};

namespace
{

GlVertex ToGl(const D3DTLVertex& in)
{
    GlVertex out;
    out.x = in.x;
    out.y = in.y;
    out.u = in.tu;
    out.v = in.tv;
    out.rgba[0] = static_cast<std::uint8_t>(in.diffuse >> 16);
    out.rgba[1] = static_cast<std::uint8_t>(in.diffuse >> 8);
    out.rgba[2] = static_cast<std::uint8_t>(in.diffuse);
    out.rgba[3] = static_cast<std::uint8_t>(in.diffuse >> 24);
    return out;
}

// Lines by the diamond-exit rule, as single-pixel points: a segment draws pixel (i, j) when it passes
// through the open diamond |x - i| + |y - j| < 1/2 and does not end inside it. GL drivers approximate
// this rule differently (llvmpipe drops the first pixel of some leftward lines), so it is done here.
void AddSegmentPixels(const GlVertex& a, const GlVertex& b, int width, int height, std::vector<GlVertex>& out)
{
    // A segment that only touches diamonds (passing half-way between two pixel centres) is moved by a
    // hair, left and far less up, so that it picks one of them as hardware does and leaves no gap.
    constexpr double kNudgeX = 1.0 / 4096.0;
    constexpr double kNudgeY = kNudgeX / (1 << 20);
    const double x0 = a.x - kNudgeX, y0 = a.y - kNudgeY;
    const double x1 = b.x - kNudgeX, y1 = b.y - kNudgeY;
    const double dx = x1 - x0, dy = y1 - y0;
    const double lengthSq = dx * dx + dy * dy;
    if (!(lengthSq > 0.0) || !std::isfinite(lengthSq))
        return;
    // The segment's smallest diamond distance to the pixel: the distance is convex and piecewise linear
    // along the segment, so its minimum lies at an end or where the segment crosses the pixel's row or column.
    const auto passesThrough = [&](int i, int j)
    {
        double best = std::abs(x0 - i) + std::abs(y0 - j);
        const auto consider = [&](double t)
        {
            if (t > 0.0 && t < 1.0)
                best = std::min(best, std::abs(x0 + t * dx - i) + std::abs(y0 + t * dy - j));
        };
        consider(dx != 0.0 ? (i - x0) / dx : -1.0);
        consider(dy != 0.0 ? (j - y0) / dy : -1.0);
        const double atEnd = std::abs(x1 - i) + std::abs(y1 - j);
        return std::min(best, atEnd) < 0.5 && atEnd >= 0.5;
    };
    const auto emit = [&](int i, int j)
    {
        const double t = std::clamp(((i - x0) * dx + (j - y0) * dy) / lengthSq, 0.0, 1.0);
        GlVertex p;
        p.x = static_cast<float>(i);
        p.y = static_cast<float>(j);
        p.u = static_cast<float>(a.u + t * (static_cast<double>(b.u) - a.u));
        p.v = static_cast<float>(a.v + t * (static_cast<double>(b.v) - a.v));
        for (int c = 0; c < 4; ++c)
            p.rgba[c] = static_cast<std::uint8_t>(std::lround(a.rgba[c] + t * (b.rgba[c] - a.rgba[c])));
        out.push_back(p);
    };
    // Walk the major axis over the pixels that can be on the target; test the nearest three across.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const double lo = xMajor ? std::min(x0, x1) : std::min(y0, y1);
    const double hi = xMajor ? std::max(x0, x1) : std::max(y0, y1);
    const int limit = xMajor ? width : height;
    const double first = std::max(std::ceil(lo - 0.5), -1.0), last = std::min(std::floor(hi + 0.5), double(limit));
    for (double k = first; k <= last; k += 1.0)
    {
        const double t = std::clamp((k - (xMajor ? x0 : y0)) / (xMajor ? dx : dy), 0.0, 1.0);
        const double across = std::round(xMajor ? y0 + t * dy : x0 + t * dx);
        for (double m = across - 1.0; m <= across + 1.0; m += 1.0)
        {
            const int i = static_cast<int>(xMajor ? k : m), j = static_cast<int>(xMajor ? m : k);
            if (passesThrough(i, j))
                emit(i, j);
        }
    }
}

void DeleteColourTarget(const GlFunctions& gl, GLuint& framebuffer, GLuint& colour)
{
    if (framebuffer != 0)
    {
        if (gCache.framebuffer == framebuffer)
            BindFramebuffer(gl, 0);
        gl.DeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
    if (colour != 0)
    {
        if (gCache.texture == colour)
            BindTexture(gl, 0);
        gl.DeleteTextures(1, &colour);
        colour = 0;
    }
}

// A framebuffer with an RGBA8 colour texture of width x height, left bound. On a GL error or an
// incomplete framebuffer nothing is kept and the result is stepFailure (or out of video memory).
HResult MakeColourTarget(const GlFunctions& gl, int width, int height, GLuint& framebuffer, GLuint& colour,
                         HResult stepFailure)
{
    DrainErrors(gl);
    gl.GenTextures(1, &colour);
    BindTexture(gl, colour);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.GenFramebuffers(1, &framebuffer);
    BindFramebuffer(gl, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    HResult result = StepResult(gl, stepFailure);
    if (result == D3D_OK && status != GL_FRAMEBUFFER_COMPLETE)
        result = stepFailure;
    if (result != D3D_OK)
        DeleteColourTarget(gl, framebuffer, colour);
    return result;
}

void ReleaseTarget(const GlFunctions& gl, D3DDevice::State& d)
{
    DeleteColourTarget(gl, d.framebuffer, d.colour);
    d.width = 0;
    d.height = 0;
}

std::array<std::uint32_t, 4> ViewportOf(const D3DDevice::State& d)
{
    return {d.viewport.x, d.viewport.y, d.viewport.width, d.viewport.height};
}

// Points the projection and viewport at the device's target, and the scissor at the viewport given.
void UseTarget(const GlFunctions& gl, const D3DDevice::State& d, const std::array<std::uint32_t, 4>& viewport)
{
    BindFramebuffer(gl, d.framebuffer);
    if (gCache.targetWidth != d.width || gCache.targetHeight != d.height)
    {
        gl.Viewport(0, 0, d.width, d.height);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        // Pixel (x, y) of the surface is centred on vertex coordinates (x, y), in framebuffer row y.
        gl.Ortho(-0.5, d.width - 0.5, -0.5, d.height - 0.5, -1.0, 1.0);
        gl.MatrixMode(GL_MODELVIEW);
        gCache.targetWidth = d.width;
        gCache.targetHeight = d.height;
    }
    const std::array<int, 4> scissor{static_cast<int>(viewport[0]), static_cast<int>(viewport[1]),
                                     static_cast<int>(viewport[2]), static_cast<int>(viewport[3])};
    if (gCache.scissor != scissor)
    {
        gl.Scissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        gCache.scissor = scissor;
    }
}

// Makes the target's framebuffer for a surface of this size (kept when the size is the same).
HResult MakeTarget(const GlFunctions& gl, D3DDevice::State& d, int width, int height)
{
    if (d.framebuffer != 0 && d.width == width && d.height == height)
        return D3D_OK;
    ReleaseTarget(gl, d);
    const HResult result = MakeColourTarget(gl, width, height, d.framebuffer, d.colour, D3DERR_INITFAILED);
    if (result != D3D_OK)
        return result;
    d.width = width;
    d.height = height;
    return D3D_OK;
}

// One row of surface pixels (2 or 4 bytes each) as framebuffer texels, and back (8-bit channels truncated to
// the layout's widths; 32-bit pixels lose their unused top byte).
void SurfaceRowToArgb(const std::uint8_t* row, int count, int bytesPerPixel, PixelLayout layout, std::uint32_t* out)
{
    if (bytesPerPixel == 2)
    {
        for (int x = 0; x < count; ++x)
        {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            out[x] = SurfaceToArgb(v, layout);
        }
        return;
    }
    for (int x = 0; x < count; ++x)
    {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        out[x] = 0xFF000000u | v;
    }
}

void ArgbRowToSurface(const std::uint32_t* in, int count, int bytesPerPixel, PixelLayout layout, std::uint8_t* row)
{
    if (bytesPerPixel == 2)
    {
        for (int x = 0; x < count; ++x)
        {
            const auto v = static_cast<std::uint16_t>(ArgbToSurface(in[x], layout));
            std::memcpy(row + 2 * x, &v, 2);
        }
        return;
    }
    for (int x = 0; x < count; ++x)
    {
        const std::uint32_t v = in[x] & 0xFFFFFFu;
        std::memcpy(row + 4 * x, &v, 4);
    }
}

// Writes `rect` of the colour texture from surface pixels (rows inPitch bytes apart), counted as a load.
// buffer is scratch space.
HResult WriteTextureRect(const GlFunctions& gl, GLuint texture, const SurfaceRect& rect, const std::uint8_t* in,
                         std::size_t inPitch, int bytesPerPixel, PixelLayout layout, std::vector<std::uint32_t>& buffer,
                         HResult stepFailure)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    buffer.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        SurfaceRowToArgb(in + static_cast<std::size_t>(y) * inPitch, w, bytesPerPixel, layout,
                         buffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    DrainErrors(gl);
    BindTexture(gl, texture);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, buffer.data());
    gTransfers.targetLoads += buffer.size() * sizeof(std::uint32_t);
    return StepResult(gl, stepFailure);
}

// Reads `rect` of a framebuffer into surface pixels (rows outPitch bytes apart), counted as a read-back.
// buffer is scratch space.
HResult ReadFramebufferRect(const GlFunctions& gl, GLuint framebuffer, const SurfaceRect& rect, std::uint8_t* out,
                            std::size_t outPitch, int bytesPerPixel, PixelLayout layout,
                            std::vector<std::uint32_t>& buffer)
{
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    buffer.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    DrainErrors(gl);
    BindFramebuffer(gl, framebuffer);
    gl.ReadPixels(rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, buffer.data());
    gTransfers.targetStores += buffer.size() * sizeof(std::uint32_t);
    const HResult result = StepResult(gl, D3DERR_SCENE_END_FAILED);
    if (result != D3D_OK)
        return result;
    for (int y = 0; y < h; ++y)
        ArgbRowToSurface(buffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w, bytesPerPixel,
                         layout, out + static_cast<std::size_t>(y) * outPitch);
    return D3D_OK;
}

// Loads the surface's pixels (their newest, wherever held) into the framebuffer, which then matches them.
HResult LoadTarget(const GlFunctions& gl, D3DDevice::State& d)
{
    ++d.version;
    Surface::State& s = d.target->GetState();
    FetchPixels(s);
    const HResult result = WriteTextureRect(gl, d.colour, SurfaceRect{0, 0, d.width, d.height}, s.pixels.data(),
                                            static_cast<std::size_t>(s.pitch), s.bytesPerPixel, d.layout, d.pixels,
                                            D3DERR_SCENE_BEGIN_FAILED);
    if (result == D3D_OK)
    {
        d.loaded = true;
        d.loadedWrites = s.writes;
    }
    return result;
}

// Reads framebuffer (width x height) into the memory of s, a surface at least that large, in the surface's
// layout. buffer is scratch space.
HResult ReadFramebuffer(const GlFunctions& gl, GLuint framebuffer, int w, int h, Surface::State& s,
                        std::vector<std::uint32_t>& buffer)
{
    if (s.width < w || s.height < h)
        return D3DERR_SCENE_END_FAILED;
    if (s.locked.load())
        return D3DERR_SCENE_END_FAILED; // someone else holds the memory; leave it alone
    const HResult result =
        ReadFramebufferRect(gl, framebuffer, SurfaceRect{0, 0, w, h}, s.pixels.data(),
                            static_cast<std::size_t>(s.pitch), s.bytesPerPixel, LayoutOf(s.format), buffer);
    if (result == D3D_OK && s.isPrimary && s.core)
        s.core->dirty = true;
    return result;
}

// Keys of stretch targets' bases that match no other (see GlPixels); hashes of pixels have the top bit set.
std::uint64_t gUniqueBase = 0; // main thread

// A key of a surface's pixels (rows of its width, not the padding), top bit set.
std::uint64_t HashPixels(const Surface::State& s)
{
    std::uint64_t hash = 0xCBF29CE484222325ull ^ (static_cast<std::uint64_t>(s.width) << 32) ^
                         static_cast<std::uint64_t>(s.height) ^ (static_cast<std::uint64_t>(s.bytesPerPixel) << 24);
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.bytesPerPixel);
    for (int y = 0; y < s.height; ++y)
    {
        const std::uint8_t* row = s.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.pitch);
        std::size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8)
        {
            std::uint64_t word;
            std::memcpy(&word, row + i, 8);
            hash = (hash ^ word) * 0x100000001B3ull;
        }
        for (; i < rowBytes; ++i)
            hash = (hash ^ row[i]) * 0x100000001B3ull;
    }
    return hash | (std::uint64_t{1} << 63);
}

// Draws the colour texture `texture` (its whole picture) stretched onto `rect` of `framebuffer` (width x
// height), sampled bilinearly with edges repeating their outer texels. Leaves the context for PreparedGl
// to set up again.
HResult DrawStretched(const GlFunctions& gl, GLuint texture, GLuint framebuffer, int width, int height,
                      const SurfaceRect& rect)
{
    DrainErrors(gl);
    BindFramebuffer(gl, framebuffer);
    gl.Viewport(0, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Framebuffer row y is the surface's row y, as the devices draw.
    gl.Ortho(0.0, width, 0.0, height, -1.0, 1.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.Enable(GL_TEXTURE_2D);
    BindTexture(gl, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const auto l = static_cast<float>(rect.left);
    const auto t = static_cast<float>(rect.top);
    const auto r = static_cast<float>(rect.right);
    const auto b = static_cast<float>(rect.bottom);
    const float corners[4][4] = {{l, t, 0, 0}, {l, b, 0, 1}, {r, t, 1, 0}, {r, b, 1, 1}};
    gl.DisableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, sizeof(corners[0]), &corners[0][0]);
    gl.TexCoordPointer(2, GL_FLOAT, sizeof(corners[0]), &corners[0][2]);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gTransfers.glDraws += 1;
    // Every other sampler of the texture reads it texel by texel.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const HResult result = StepResult(gl, D3DERR_SCENE_END_FAILED);
    gl.EnableClientState(GL_COLOR_ARRAY);
    BindTexture(gl, 0);
    BindFramebuffer(gl, 0);
    ForgetDeviceGlState();
    return result;
}

// Frozen pictures (GlPixels) dropped off the GL thread, to be deleted on it: (framebuffer, colour texture).
std::mutex gOrphanMutex;
std::vector<std::pair<GLuint, GLuint>> gOrphans;

// Writes the framebuffer back into the target surface.
HResult StoreTarget(const GlFunctions& gl, D3DDevice::State& d)
{
    return ReadFramebuffer(gl, d.framebuffer, d.width, d.height, d.target->GetState(), d.pixels);
}

} // namespace

// Pixels a device holds for a surface. The live hold is the target's own: it reads the framebuffer, which
// stays the target's for as long as the hold lasts. A picture (Picture of the live hold) stands for the
// framebuffer as it was when handed out: it reads the framebuffer while the device leaves it alone, and
// is frozen into a copy of its own, made within GL, when the device is about to draw on or let go.
class GlPixels final : public HeldPixels, public std::enable_shared_from_this<GlPixels>
{
public:
    GlPixels(D3DDevice::State* device, bool live) : mDevice(device), mLive(live) {}
    ~GlPixels() override
    {
        if (mFramebuffer == 0 && mColour == 0)
            return;
        if (!OnGlContextThread())
        {
            // Dropped by another thread: the GL thread deletes the copy at its next scene.
            const std::lock_guard<std::mutex> guard(gOrphanMutex);
            gOrphans.emplace_back(mFramebuffer, mColour);
            return;
        }
        if (MakeGlContextCurrent())
        {
            if (const GlFunctions* gl = Gl())
                DeleteColourTarget(*gl, mFramebuffer, mColour);
        }
    }
    GlPixels(const GlPixels&) = delete;
    GlPixels& operator=(const GlPixels&) = delete;

    bool Fetch(Surface::State& into) override
    {
        if (!OnGlContextThread())
            return false;
        const GlFunctions* gl = Gl();
        if (gl == nullptr)
            return false;
        if (mFramebuffer != 0)
            return ReadFramebuffer(*gl, mFramebuffer, mWidth, mHeight, into, mBuffer) == D3D_OK;
        if (mDevice == nullptr || mDevice->framebuffer == 0)
            return false;
        return ReadFramebuffer(*gl, mDevice->framebuffer, mDevice->width, mDevice->height, into, mDevice->pixels) ==
               D3D_OK;
    }

    [[nodiscard]] bool Reachable() const override { return OnGlContextThread(); }

    bool ReadRect(const Surface::State& of, const SurfaceRect& rect, std::uint8_t* out, std::size_t outPitch) override
    {
        if (!OnGlContextThread())
            return false;
        const GlFunctions* gl = Gl();
        if (gl == nullptr)
            return false;
        GLuint framebuffer = mFramebuffer;
        int width = mWidth;
        int height = mHeight;
        std::vector<std::uint32_t>* buffer = &mBuffer;
        if (framebuffer == 0)
        {
            if (mDevice == nullptr || mDevice->framebuffer == 0)
                return false;
            framebuffer = mDevice->framebuffer;
            width = mDevice->width;
            height = mDevice->height;
            buffer = &mDevice->pixels;
        }
        if (rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height || rect.right <= rect.left ||
            rect.bottom <= rect.top)
            return false;
        return ReadFramebufferRect(*gl, framebuffer, rect, out, outPitch, of.bytesPerPixel, LayoutOf(of.format),
                                   *buffer) == D3D_OK;
    }

    // The target's own hold between scenes: what is written goes into the framebuffer, which stays the
    // surface's newest picture, so the next scene goes on from it without a load. A picture held by one
    // surface alone (the back buffer the cursor is drawn on) is that surface's to change, in a copy of its
    // own once the device's framebuffer would show the change.
    [[nodiscard]] bool TakesWrites() const override
    {
        if (!OnGlContextThread())
            return false;
        if (mLive)
            return mDevice != nullptr && mDevice->colour != 0 && !mDevice->inScene;
        const long holders = weak_from_this().use_count();
        if (mFramebuffer != 0)
            return holders == 1;
        return mDevice != nullptr && mDevice->colour != 0 && mDevice->shown.get() == this && holders == 2;
    }

    bool WriteRect(const Surface::State& of, const SurfaceRect& rect, const std::uint8_t* in,
                   std::size_t inPitch) override;

    std::shared_ptr<HeldPixels> StretchInto(Surface::State& into, const SurfaceRect& rect) override;
    [[nodiscard]] bool ShowsTheSameAs(const HeldPixels& other) const override;

    bool GlTextureOf(unsigned& texture, int& width, int& height) override
    {
        if (!OnGlContextThread())
            return false;
        FlushPendingDraws();
        if (mFramebuffer != 0)
        {
            texture = mColour;
            width = mWidth;
            height = mHeight;
            return true;
        }
        if (mDevice == nullptr || mDevice->colour == 0)
            return false;
        texture = mDevice->colour;
        width = mDevice->width;
        height = mDevice->height;
        return true;
    }

    std::shared_ptr<HeldPixels> Picture() override
    {
        if (!mLive)
            return shared_from_this();
        if (mDevice == nullptr)
            return nullptr;
        if (!mDevice->shown)
            mDevice->shown = std::make_shared<GlPixels>(mDevice, false);
        return mDevice->shown;
    }

    // Copies the device's framebuffer (GPU to GPU) so that it may change; a copy that fails leaves the
    // picture unreadable.
    void Freeze()
    {
        if (mFramebuffer != 0 || mDevice == nullptr || mDevice->framebuffer == 0)
            return;
        const GlFunctions* gl = Gl();
        // Drawing a held-back scene first may already have left this picture with a copy of its own.
        if (gl == nullptr || mFramebuffer != 0 || mDevice == nullptr || mDevice->framebuffer == 0)
            return;
        mWidth = mDevice->width;
        mHeight = mDevice->height;
        if (MakeColourTarget(*gl, mWidth, mHeight, mFramebuffer, mColour, D3DERR_SCENE_BEGIN_FAILED) != D3D_OK)
            return;
        BindFramebuffer(*gl, mDevice->framebuffer);
        BindTexture(*gl, mColour);
        gl->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, mWidth, mHeight);
        if (StepResult(*gl, D3DERR_SCENE_BEGIN_FAILED) != D3D_OK)
            DeleteColourTarget(*gl, mFramebuffer, mColour);
    }

    // Makes the picture a copy of its own holding argb (the device's size, rows as ReadArgb gives them): what
    // the framebuffer showed before the device drew on it.
    void FreezeFrom(const GlFunctions& gl, const std::vector<std::uint32_t>& argb)
    {
        if (mFramebuffer != 0 || mDevice == nullptr || mDevice->framebuffer == 0)
            return;
        mWidth = mDevice->width;
        mHeight = mDevice->height;
        if (argb.size() != static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight) ||
            MakeColourTarget(gl, mWidth, mHeight, mFramebuffer, mColour, D3DERR_SCENE_END_FAILED) != D3D_OK)
            return;
        BindTexture(gl, mColour);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        if (StepResult(gl, D3DERR_SCENE_END_FAILED) != D3D_OK)
            DeleteColourTarget(gl, mFramebuffer, mColour);
    }

    void Detach() { mDevice = nullptr; }

private:
    // Whether this is a stretch target that shows its base with its last stretch over it, nothing else.
    [[nodiscard]] bool ShowsItsStretch() const { return mDevice == nullptr && mFramebuffer != 0 && !mWritten; }

    D3DDevice::State* mDevice;
    bool mLive;
    GLuint mFramebuffer = 0; // the frozen copy, or the stretch target's own picture
    GLuint mColour = 0;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint32_t> mBuffer;
    // A stretch target (a surface's picture of its own, see StretchInto) shows its base with mStretched drawn
    // bilinearly over mStretchRect, unless mWritten (written to since). The base names what lies outside
    // that rectangle: the hash of the surface's pixels it was made from, or a unique key once anything else
    // reached there.
    std::uint64_t mBase = 0;
    std::weak_ptr<HeldPixels> mStretched;
    SurfaceRect mStretchRect{};
    bool mWritten = true;
};

namespace
{

void DeleteOrphans(const GlFunctions& gl)
{
    const std::lock_guard<std::mutex> guard(gOrphanMutex);
    for (auto& [framebuffer, colour] : gOrphans)
        DeleteColourTarget(gl, framebuffer, colour);
    gOrphans.clear();
}

// The framebuffer is about to change: a picture still held elsewhere keeps what it showed.
void LeavePicture(D3DDevice::State& d)
{
    if (!d.shown)
        return;
    if (d.shown.use_count() > 1)
        d.shown->Freeze();
    d.shown->Detach();
    d.shown.reset();
}

// The framebuffer changed from argb (as ReadArgb read it): a picture still held elsewhere keeps that.
void LeavePictureAs(const GlFunctions& gl, D3DDevice::State& d, const std::vector<std::uint32_t>& argb)
{
    if (!d.shown)
        return;
    if (d.shown.use_count() > 1)
        d.shown->FreezeFrom(gl, argb);
    d.shown->Detach();
    d.shown.reset();
}

// The framebuffer is about to stop being the target's: a target whose memory is behind gets the picture.
void SettleTarget(D3DDevice::State& d)
{
    LeavePicture(d);
    if (d.live)
    {
        if (d.target && d.target->GetState().held == d.live)
            FetchPixels(d.target->GetState());
        d.live->Detach();
        d.live.reset();
    }
    d.loaded = false;
}

HResult AttachTarget(D3DDevice::State& d, const std::shared_ptr<Surface>& surface)
{
    const HResult check = CheckRenderSurface(surface);
    if (check != D3D_OK)
        return check;
    if (surface == d.target && d.framebuffer != 0)
        return D3D_OK;
    if (surface->GetState().locked.load())
        return DDERR_SURFACEBUSY;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return D3DERR_INITFAILED;
    // Inside a scene the old target gets its picture and the new one is loaded, as if the scene went on.
    if (d.target)
    {
        if (d.inScene)
        {
            d.target->GetState().held.reset(); // the scene's picture is the newest
            const HResult stored = StoreTarget(*gl, d);
            if (stored != D3D_OK)
                return stored;
        }
        SettleTarget(d);
    }
    const bool sizeChanged = surface->GetWidth() != d.width || surface->GetHeight() != d.height;
    const HResult made = MakeTarget(*gl, d, surface->GetWidth(), surface->GetHeight());
    if (made != D3D_OK)
    {
        d.target.reset();
        d.inScene = false;
        return made;
    }
    d.target = surface;
    d.layout = LayoutOf(surface->GetPixelFormat());
    if (sizeChanged)
        d.viewport =
            D3DViewport{0, 0, static_cast<std::uint32_t>(d.width), static_cast<std::uint32_t>(d.height), 0.0f, 1.0f};
    if (d.inScene)
        return LoadTarget(*gl, d);
    return D3D_OK;
}

GLenum BlendFactor(std::uint32_t blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_INVALID_ENUM;
    }
}

bool IsSupportedOp(std::uint32_t op)
{
    return op == D3DTOP_DISABLE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE ||
           op == D3DTOP_ADD;
}

bool IsSupportedArg(std::uint32_t arg)
{
    const std::uint32_t source = arg & 0xF;
    return (arg & ~(0xFu | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0 &&
           (source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE);
}

GLint ArgSource(std::uint32_t arg)
{
    switch (arg & 0xF)
    {
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    default:
        return GL_PRIMARY_COLOR; // diffuse; on stage 0 the current colour is the diffuse too
    }
}

GLint ArgOperand(std::uint32_t arg, bool alpha)
{
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE) != 0)
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One combiner (colour or alpha) of stage 0 as texture-environment values.
void Combiner(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, bool alpha, GLint* out)
{
    GLint mode = GL_MODULATE;
    std::uint32_t first = arg1;
    std::uint32_t second = arg2;
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        mode = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        first = arg2;
        break;
    case D3DTOP_ADD:
        mode = GL_ADD;
        break;
    case D3DTOP_DISABLE:
        mode = GL_REPLACE;
        first = D3DTA_DIFFUSE;
        break;
    default:
        break;
    }
    out[0] = mode;
    out[1] = ArgSource(first);
    out[2] = ArgOperand(first, alpha);
    out[3] = ArgSource(second);
    out[4] = ArgOperand(second, alpha);
}

GLint WrapOf(std::uint32_t address)
{
    switch (address)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case 4: // border
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// The draw state of the device now, with the texture GL is to sample.
DrawState SnapshotOf(const D3DDevice::State& d, std::weak_ptr<D3DTexture::State*>& texture)
{
    DrawState state;
    state.blend = d.blend;
    state.srcBlend = d.srcBlend;
    state.dstBlend = d.dstBlend;
    state.cull = d.cull;
    state.colorOp = d.colorOp;
    state.colorArg1 = d.colorArg1;
    state.colorArg2 = d.colorArg2;
    state.alphaOp = d.alphaOp;
    state.alphaArg1 = d.alphaArg1;
    state.alphaArg2 = d.alphaArg2;
    state.addressU = d.addressU;
    state.addressV = d.addressV;
    state.magFilter = d.magFilter;
    state.minFilter = d.minFilter;
    state.viewport = ViewportOf(d);
    texture.reset();
    if (d.colorOp != D3DTOP_DISABLE)
    {
        if (const auto alive = d.texture.lock())
        {
            texture = d.texture;
            state.texture = (*alive)->serial;
            state.textureUploads = (*alive)->uploads;
            state.textureOpaque = (*alive)->opaque;
        }
    }
    return state;
}

void ApplyDrawState(const GlFunctions& gl, const D3DDevice::State& d, const DrawState& state,
                    const std::weak_ptr<D3DTexture::State*>& sampled)
{
    UseTarget(gl, d, state.viewport);

    const int blend = state.blend ? 1 : 0;
    if (gCache.blend != blend)
    {
        if (state.blend)
            gl.Enable(GL_BLEND);
        else
            gl.Disable(GL_BLEND);
        gCache.blend = blend;
    }
    const GLenum src = BlendFactor(state.srcBlend), dst = BlendFactor(state.dstBlend);
    if (state.blend && (gCache.srcFactor != src || gCache.dstFactor != dst))
    {
        gl.BlendFunc(src, dst);
        gCache.srcFactor = src;
        gCache.dstFactor = dst;
    }

    if (gCache.cull != state.cull)
    {
        // GL's window shows the surface upside down: counter-clockwise on the surface is clockwise there.
        if (state.cull == D3DCULL_NONE)
            gl.Disable(GL_CULL_FACE);
        else
        {
            gl.Enable(GL_CULL_FACE);
            gl.FrontFace(GL_CCW);
            gl.CullFace(state.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
        }
        gCache.cull = state.cull;
    }

    D3DTexture::State* texture = nullptr;
    if (state.colorOp != D3DTOP_DISABLE)
    {
        if (const auto alive = sampled.lock())
            texture = *alive;
    }
    const int texturing = texture != nullptr ? 1 : 0;
    if (gCache.texturing != texturing)
    {
        if (texture != nullptr)
            gl.Enable(GL_TEXTURE_2D);
        else
            gl.Disable(GL_TEXTURE_2D);
        gCache.texturing = texturing;
    }
    if (texture == nullptr)
        return;

    BindTexture(gl, texture->name);
    const GLint minFilter = state.minFilter == D3DTFN_POINT ? GL_NEAREST : GL_LINEAR;
    const GLint magFilter = state.magFilter == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
    const GLint wrapS = WrapOf(state.addressU), wrapT = WrapOf(state.addressV);
    if (texture->minFilter != minFilter)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, texture->minFilter = minFilter);
    if (texture->magFilter != magFilter)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture->magFilter = magFilter);
    if (texture->wrapS != wrapS)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture->wrapS = wrapS);
    if (texture->wrapT != wrapT)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture->wrapT = wrapT);

    std::array<GLint, 10> env{};
    Combiner(state.colorOp, state.colorArg1, state.colorArg2, false, env.data());
    Combiner(state.alphaOp, state.alphaArg1, state.alphaArg2, true, env.data() + 5);
    if (!gCache.envValid || gCache.env != env)
    {
        gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, env[0]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, env[1]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, env[2]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, env[3]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, env[4]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, env[5]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, env[6]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, env[7]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, env[8]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, env[9]);
        gCache.env = env;
        gCache.envValid = true;
    }
}

// A scene is recorded, not drawn as it comes: each DrawPrimitive and Clear adds a run (triangles, points or a
// clear, with the states it is drawn with), and GL draws the record when the scene is settled (DrawHeldTriangles,
// EndScene) or earlier, when something else needs GL (Gl()). Consecutive triangle calls of one state make one
// run, drawn as one triangle list: a driver spends far more on a call than on a small triangle, and a particle
// effect draws thousands of two-triangle quads a frame. The list keeps every call's triangles in their order,
// each with its corners in the order GL takes them from a strip or a fan (the odd triangles of a strip turned
// back), so the rasterizer sees the same triangles one after another as without it.
// A still screen is drawn again every frame with the same calls. When a scene records what the last one did,
// starts on the picture that one left, and that one left the picture it started on, drawing it would change
// nothing: GL draws nothing, the framebuffer keeps its picture and the picture handed out stays the one shown,
// so nothing is presented again. Whether a scene drawn again leaves its picture is seen once, by drawing it
// and comparing, the second time the same scene comes.
// Their calls have returned when GL draws them, so a GL error of a run is held by the device until its owner
// asks (TakeBatchedDrawResult), which keeps a failing driver from going unnoticed.
D3DDevice::State* gRecording = nullptr; // the device whose record has runs GL has not drawn
bool gBatching = true;
// A scene this long is drawn before it grows further, so a frame of many effects holds no large buffer.
constexpr std::size_t kMaxPendingVertices = 3 * 32768;

void DrawVertexArray(const GlFunctions& gl, GLenum mode, const GlVertex* vertices, std::size_t count)
{
    if (count == 0)
        return;
    const GLsizei stride = sizeof(GlVertex);
    gl.VertexPointer(2, GL_FLOAT, stride, &vertices[0].x);
    gl.TexCoordPointer(2, GL_FLOAT, stride, &vertices[0].u);
    gl.ColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices[0].rgba);
    gl.DrawArrays(mode, 0, static_cast<GLsizei>(count));
    ++gTransfers.glDraws;
}

// Clears the viewport (x, y, width, height) of the device's target to colour (0xAARRGGBB, alpha ignored).
void ClearViewport(const GlFunctions& gl, const D3DDevice::State& d, const std::array<std::uint32_t, 4>& viewport,
                   std::uint32_t colour)
{
    UseTarget(gl, d, viewport);
    gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

// Draws runs [from, end) of the device's record; the first failure is kept for the owner.
void DrawRuns(const GlFunctions& gl, D3DDevice::State& d, std::size_t from)
{
    for (std::size_t i = from; i < d.runs.size(); ++i)
    {
        const RecordedRun& run = d.runs[i];
        DrainErrors(gl);
        if (run.kind == RecordedRun::Kind::kClear)
            ClearViewport(gl, d, run.state.viewport, run.colour);
        else
        {
            ApplyDrawState(gl, d, run.state, run.texture);
            DrawVertexArray(gl, run.kind == RecordedRun::Kind::kPoints ? GL_POINTS : GL_TRIANGLES,
                            d.vertices.data() + run.first, run.count);
        }
        if (run.raiseError)
            gl.Enable(GL_INVALID_ENUM); // an enum no capability has: GL_INVALID_ENUM, as a failing driver gives
        const HResult result = StepResult(gl, D3DERR_INVALID_DEVICE);
        if (result != D3D_OK && d.batchedResult == D3D_OK)
        {
            d.batchedResult = result;
            d.batchedCall = run.call;
        }
    }
    d.executedRuns = d.runs.size();
}

// The framebuffer (width x height) as 0xAARRGGBB texels, rows bottom to top as GL keeps them.
bool ReadArgb(const GlFunctions& gl, GLuint framebuffer, int width, int height, std::vector<std::uint32_t>& out)
{
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    DrainErrors(gl);
    BindFramebuffer(gl, framebuffer);
    gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    gTransfers.sceneChecks += out.size() * sizeof(std::uint32_t);
    return StepResult(gl, D3DERR_SCENE_END_FAILED) == D3D_OK;
}

// Whether runs [from, end) of the scene so far record what runs [lastFrom, end) of the last scene did.
bool Repeats(const D3DDevice::State& d, std::size_t from, std::size_t lastFrom)
{
    if (d.broken || from > d.runs.size() || lastFrom > d.lastRuns.size() ||
        d.runs.size() - from != d.lastRuns.size() - lastFrom ||
        !std::equal(d.runs.begin() + static_cast<std::ptrdiff_t>(from), d.runs.end(),
                    d.lastRuns.begin() + static_cast<std::ptrdiff_t>(lastFrom)))
        return false;
    // Runs of equal counts: their vertices lie alike from the first run on.
    const std::size_t at = from < d.runs.size() ? d.runs[from].first : d.vertices.size();
    const std::size_t lastAt = lastFrom < d.lastRuns.size() ? d.lastRuns[lastFrom].first : d.lastVertices.size();
    const std::size_t count = d.vertices.size() - at;
    return d.lastVertices.size() - lastAt == count &&
           (count == 0 ||
            std::memcmp(d.vertices.data() + at, d.lastVertices.data() + lastAt, count * sizeof(GlVertex)) == 0);
}

// Pixel centres [x0, x1) x [y0, y1).
struct PixelRect
{
    int x0;
    int y0;
    int x1;
    int y1;
};

// Two triangles that make one axis-aligned rectangle, split along a diagonal: the pixel centres the two fill
// between them.
bool QuadOf(const GlVertex* corners, PixelRect& out)
{
    float xs[2] = {corners[0].x, corners[0].x};
    float ys[2] = {corners[0].y, corners[0].y};
    for (int i = 1; i < 6; ++i)
    {
        xs[0] = std::min(xs[0], corners[i].x);
        xs[1] = std::max(xs[1], corners[i].x);
        ys[0] = std::min(ys[0], corners[i].y);
        ys[1] = std::max(ys[1], corners[i].y);
    }
    if (!(xs[0] < xs[1]) || !(ys[0] < ys[1]) || !std::isfinite(xs[0]) || !std::isfinite(xs[1]) ||
        !std::isfinite(ys[0]) || !std::isfinite(ys[1]))
        return false;
    // Each triangle holds three different corners; the corner one lacks is opposite the one the other lacks.
    int missing[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        int seen = 0;
        for (int i = 0; i < 3; ++i)
        {
            const GlVertex& v = corners[3 * t + i];
            if ((v.x != xs[0] && v.x != xs[1]) || (v.y != ys[0] && v.y != ys[1]))
                return false;
            seen |= 1 << ((v.x == xs[1] ? 1 : 0) | (v.y == ys[1] ? 2 : 0));
        }
        if (seen == 0xF || __builtin_popcount(static_cast<unsigned>(seen)) != 3)
            return false;
        missing[t] = __builtin_ctz(static_cast<unsigned>(~seen & 0xF));
    }
    if ((missing[0] ^ missing[1]) != 3)
        return false;
    // Rasterizers place vertices on a grid of 1/256 pixel; a centre on the left or top edge is inside, on the
    // right or bottom edge outside.
    const auto firstInside = [](float edge)
    { return static_cast<int>(std::clamp(std::ceil(std::round(edge * 256.0f) / 256.0f), -1.0f, 65536.0f)); };
    out = {firstInside(xs[0]), firstInside(ys[0]), firstInside(xs[1]), firstInside(ys[1])};
    return true;
}

// Whether the rectangles cover [0, width) x [0, height).
bool CoverTarget(const std::vector<PixelRect>& rects, int width, int height)
{
    std::vector<int> edges{0, height};
    for (const PixelRect& r : rects)
    {
        edges.push_back(std::clamp(r.y0, 0, height));
        edges.push_back(std::clamp(r.y1, 0, height));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (std::size_t band = 0; band + 1 < edges.size(); ++band)
    {
        spans.clear();
        for (const PixelRect& r : rects)
        {
            if (r.y0 <= edges[band] && r.y1 >= edges[band + 1] && r.x0 < r.x1)
                spans.emplace_back(r.x0, r.x1);
        }
        std::sort(spans.begin(), spans.end());
        int reached = 0;
        for (const auto& [x0, x1] : spans)
        {
            if (x0 > reached)
                break;
            reached = std::max(reached, x1);
        }
        if (reached < width)
            return false;
    }
    return true;
}

// Whether a run writes the pixels it reaches outright, with what it draws alone and alpha 1.
bool WritesOver(const D3DDevice::State& d, const RecordedRun& run)
{
    const DrawState& s = run.state;
    if (run.kind == RecordedRun::Kind::kClear)
        return true;
    if (run.kind != RecordedRun::Kind::kTriangles || s.cull != D3DCULL_NONE)
        return false;
    if (!s.blend || (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_ZERO))
        return true;
    if (s.srcBlend != D3DBLEND_SRCALPHA || s.dstBlend != D3DBLEND_INVSRCALPHA)
        return false;
    // Source alpha 1 keeps the source alone.
    bool diffuseOne = true;
    for (std::uint32_t i = 0; i < run.count && diffuseOne; ++i)
        diffuseOne = d.vertices[run.first + i].rgba[3] == 0xFF;
    if (s.texture == 0)
        return diffuseOne;
    if (run.texture.expired())
        return false;
    const auto one = [&](std::uint32_t arg)
    {
        if ((arg & D3DTA_COMPLEMENT) != 0)
            return false;
        return (arg & 0xF) == D3DTA_TEXTURE ? s.textureOpaque : diffuseOne;
    };
    switch (s.alphaOp)
    {
    case D3DTOP_MODULATE:
        return one(s.alphaArg1) && one(s.alphaArg2);
    case D3DTOP_SELECTARG1:
        return one(s.alphaArg1);
    case D3DTOP_SELECTARG2:
        return one(s.alphaArg2);
    case D3DTOP_ADD:
        return one(s.alphaArg1) || one(s.alphaArg2);
    default:
        return diffuseOne;
    }
}

// The first run of the last runs of the record that cover the whole target with pixels written outright (see
// cover); the record's size when no such runs are found.
std::size_t CoverStart(const D3DDevice::State& d)
{
    constexpr std::size_t kMostRectangles = 32; // a picture's background is a few pieces
    std::vector<PixelRect> rects;
    for (std::size_t i = d.runs.size(); i-- > 0;)
    {
        const RecordedRun& run = d.runs[i];
        if (!WritesOver(d, run))
            continue;
        const std::size_t before = rects.size();
        const auto& v = run.state.viewport;
        const PixelRect scissor{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                                static_cast<int>(v[1] + v[3])};
        if (run.kind == RecordedRun::Kind::kClear)
            rects.push_back(scissor);
        else
        {
            for (std::uint32_t t = 0; t + 6 <= run.count && rects.size() <= kMostRectangles;)
            {
                PixelRect r;
                if (QuadOf(d.vertices.data() + run.first + t, r))
                {
                    rects.push_back({std::max(r.x0, scissor.x0), std::max(r.y0, scissor.y0), std::min(r.x1, scissor.x1),
                                     std::min(r.y1, scissor.y1)});
                    t += 6;
                }
                else
                    t += 3;
            }
        }
        if (rects.size() > kMostRectangles)
            break;
        if (rects.size() != before && CoverTarget(rects, d.width, d.height))
            return i;
    }
    return d.runs.size();
}

// Has GL draw the runs of the record it has not drawn. Settling (the scene's own decision) may leave a scene
// that repeats a stable one undrawn; drawn for anything else, the record no longer tells the whole scene.
void DrawRecord(D3DDevice::State& d, bool settling)
{
    if (gRecording == &d)
        gRecording = nullptr;
    const std::size_t from = d.executedRuns;
    if (from >= d.runs.size())
        return;
    const GlFunctions* gl = PreparedGl();
    if (gl == nullptr)
        return;
    const bool whole = settling && from == 0 && !d.broken;
    d.cover = whole ? CoverStart(d) : d.runs.size();
    const bool untouched = whole && d.version == d.startVersion && d.startVersion == d.lastEndVersion;
    // A scene whose visible part (from its cover on) repeats the last one's gives the picture that one left,
    // whatever it starts on.
    const bool covered = d.cover < d.runs.size() && d.lastCover < d.lastRuns.size();
    if (untouched && covered && Repeats(d, d.cover, d.lastCover))
    {
        d.executedRuns = d.runs.size(); // the framebuffer already holds what the scene draws
        return;
    }
    const bool repeats = untouched && Repeats(d, 0, 0);
    if (repeats && d.lastStable)
    {
        d.executedRuns = d.runs.size();
        return;
    }
    if (repeats && !d.lastCheckFailed)
    {
        // The same scene on the picture it left: draw it and see whether the picture changes. The picture
        // handed out keeps reading the framebuffer while it does not.
        std::vector<std::uint32_t> before;
        std::vector<std::uint32_t> after;
        const bool read = ReadArgb(*gl, d.framebuffer, d.width, d.height, before);
        DrawRuns(*gl, d, from);
        if (read && ReadArgb(*gl, d.framebuffer, d.width, d.height, after) && before == after)
            return;
        d.checkFailed = true;
        if (read)
            LeavePictureAs(*gl, d, before);
        else
            LeavePicture(d); // unknown picture: whoever holds it reads the new one
        ++d.version;
        return;
    }
    LeavePicture(d);
    ++d.version;
    if (!settling)
        d.broken = true;
    DrawRuns(*gl, d, from);
    if (d.broken)
    {
        // What was drawn is not needed again: only a whole record is compared.
        d.runs.clear();
        d.vertices.clear();
        d.executedRuns = 0;
    }
}

void FlushPendingDraws()
{
    if (gRecording != nullptr)
        DrawRecord(*gRecording, false);
}

// GL, for a draw made at once (batching off): the scene's record so far is drawn first, and the record no
// longer tells the whole scene.
const GlFunctions* DrawingNow(D3DDevice::State& d)
{
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return nullptr;
    LeavePicture(d);
    ++d.version;
    d.broken = true;
    return gl;
}

// Adds a run of this kind with the device's draw state, extending the last run when it is of the same kind
// and state (a clear always starts its own); returns it.
RecordedRun& AddRun(D3DDevice::State& d, RecordedRun::Kind kind)
{
    if (gRecording != &d)
    {
        FlushPendingDraws(); // another device's record: drawn first, in the order of the calls
        gRecording = &d;
    }
    std::weak_ptr<D3DTexture::State*> texture;
    const DrawState state = SnapshotOf(d, texture);
    if (kind != RecordedRun::Kind::kClear && d.runs.size() > d.executedRuns)
    {
        RecordedRun& last = d.runs.back();
        if (last.kind == kind && last.state == state && !last.raiseError)
            return last;
    }
    RecordedRun run;
    run.kind = kind;
    run.call = d.sceneCalls;
    run.state = state;
    run.texture = std::move(texture);
    run.first = static_cast<std::uint32_t>(d.vertices.size());
    d.runs.push_back(std::move(run));
    return d.runs.back();
}

// Appends the triangles of a list, strip or fan, as GL would take them from it.
void AppendTriangles(GLenum mode, const D3DTLVertex* vertices, std::uint32_t count, std::vector<GlVertex>& out)
{
    if (count < 3)
        return;
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        out.push_back(ToGl(vertices[a]));
        out.push_back(ToGl(vertices[b]));
        out.push_back(ToGl(vertices[c]));
    };
    if (mode == GL_TRIANGLES)
    {
        for (std::uint32_t i = 0; i + 2 < count; i += 3)
            add(i, i + 1, i + 2);
    }
    else if (mode == GL_TRIANGLE_STRIP)
    {
        for (std::uint32_t i = 0; i + 2 < count; ++i)
        {
            if ((i & 1u) != 0)
                add(i + 1, i, i + 2);
            else
                add(i, i + 1, i + 2);
        }
    }
    else
    {
        for (std::uint32_t i = 1; i + 1 < count; ++i)
            add(0, i, i + 1);
    }
}

} // namespace

bool GlPixels::WriteRect(const Surface::State& of, const SurfaceRect& rect, const std::uint8_t* in, std::size_t inPitch)
{
    if (!TakesWrites())
        return false;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return false;
    // Pictures handed out keep what they showed; a picture written to leaves the device with a copy.
    if (mDevice != nullptr)
        LeavePicture(*mDevice);
    GLuint texture = mColour;
    int width = mWidth;
    int height = mHeight;
    std::vector<std::uint32_t>* buffer = &mBuffer;
    if (mLive)
    {
        ++mDevice->version;
        texture = mDevice->colour;
        width = mDevice->width;
        height = mDevice->height;
        buffer = &mDevice->pixels;
    }
    if (texture == 0 || rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height ||
        rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    // A stretch target's next stretch into the same place covers a write inside it; one outside changes its base.
    mWritten = true;
    if (rect.left < mStretchRect.left || rect.top < mStretchRect.top || rect.right > mStretchRect.right ||
        rect.bottom > mStretchRect.bottom)
        mBase = ++gUniqueBase;
    return WriteTextureRect(*gl, texture, rect, in, inPitch, of.bytesPerPixel, LayoutOf(of.format), *buffer,
                            D3DERR_SCENE_BEGIN_FAILED) == D3D_OK;
}

// A stretching blit of this picture: the destination gets (or keeps) a picture of its own in GL of its size,
// made once from its memory, and the stretch is drawn there. Flipping buffers each keep theirs, so after the
// first two frames nothing moves between memory and GL.
std::shared_ptr<HeldPixels> GlPixels::StretchInto(Surface::State& into, const SurfaceRect& rect)
{
    unsigned texture = 0;
    int width = 0;
    int height = 0;
    if (!OnGlContextThread() || !GlTextureOf(texture, width, height))
        return nullptr;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return nullptr;
    const std::shared_ptr<HeldPixels> picture = Picture();
    // The destination's picture in GL when it is its own alone (held by no one else) and of its size.
    std::shared_ptr<GlPixels> target;
    const auto* own = dynamic_cast<const GlPixels*>(into.held.get());
    if (own != nullptr && own->mDevice == nullptr && own->mFramebuffer != 0 && own->mWidth == into.width &&
        own->mHeight == into.height && own->TakesWrites())
        target = std::static_pointer_cast<GlPixels>(into.held);
    if (target && target->ShowsItsStretch() && picture && target->mStretched.lock() == picture &&
        target->mStretchRect == rect)
        return target;
    if (!target)
    {
        FetchPixels(into);
        auto made = std::make_shared<GlPixels>(nullptr, false);
        if (MakeColourTarget(*gl, into.width, into.height, made->mFramebuffer, made->mColour,
                             D3DERR_SCENE_END_FAILED) != D3D_OK)
            return nullptr;
        made->mWidth = into.width;
        made->mHeight = into.height;
        if (WriteTextureRect(*gl, made->mColour, SurfaceRect{0, 0, into.width, into.height}, into.pixels.data(),
                             static_cast<std::size_t>(into.pitch), into.bytesPerPixel, LayoutOf(into.format),
                             made->mBuffer, D3DERR_SCENE_END_FAILED) != D3D_OK)
            return nullptr;
        made->mBase = HashPixels(into);
        target = std::move(made);
    }
    else if (target->mStretchRect != rect)
        target->mBase = ++gUniqueBase; // the last stretch's pixels outside the new place stay
    if (DrawStretched(*gl, texture, target->mFramebuffer, target->mWidth, target->mHeight, rect) != D3D_OK)
        return nullptr;
    target->mStretched = picture;
    target->mStretchRect = rect;
    target->mWritten = false;
    return target;
}

bool GlPixels::ShowsTheSameAs(const HeldPixels& other) const
{
    const auto* o = dynamic_cast<const GlPixels*>(&other);
    if (o == nullptr || !ShowsItsStretch() || !o->ShowsItsStretch() || mBase != o->mBase || mWidth != o->mWidth ||
        mHeight != o->mHeight || mStretchRect != o->mStretchRect)
        return false;
    const std::shared_ptr<HeldPixels> stretched = mStretched.lock();
    return stretched != nullptr && stretched == o->mStretched.lock();
}

D3DDevice::D3DDevice(std::unique_ptr<State> state) : mState(std::move(state)) {}

D3DDevice::~D3DDevice()
{
    if (gRecording == mState.get())
    {
        if (MakeGlContextCurrent())
            FlushPendingDraws();
        gRecording = nullptr;
    }
    if ((mState->framebuffer != 0 || mState->colour != 0) && MakeGlContextCurrent())
    {
        const GlFunctions* gl = Gl();
        if (gl != nullptr)
        {
            SettleTarget(*mState);
            ReleaseTarget(*gl, *mState);
        }
    }
    // Without GL what the device handed out can no longer be read.
    for (std::shared_ptr<GlPixels>* held : {&mState->live, &mState->shown})
    {
        if (*held)
            (*held)->Detach();
    }
}

HResult D3DDevice::GetCaps(D3DDeviceDesc& out)
{
    if (gFaults.overrideCaps)
    {
        out = gFaults.caps;
        return D3D_OK;
    }
    out = D3DDeviceDesc{};
    const int glMax = GetGlInfo().maxTextureSize;
    const auto side = static_cast<std::uint32_t>(glMax > 0 ? std::min(glMax, kMaxTextureSide) : 64);
    out.textureCaps = 0;
    out.minTextureWidth = 1;
    out.minTextureHeight = 1;
    out.maxTextureWidth = side;
    out.maxTextureHeight = side;
    out.maxTextureAspectRatio = 65536;
    return D3D_OK;
}

HResult D3DDevice::EnumTextureFormats(std::vector<D3DPixelFormat>& out)
{
    if (!gFaults.offeredFormats.empty())
    {
        out = gFaults.offeredFormats;
        return D3D_OK;
    }
    out = {FormatFor(TexelKind::kA8R8G8B8), FormatFor(TexelKind::kA4R4G4B4), FormatFor(TexelKind::kR5G6B5)};
    return D3D_OK;
}

HResult D3DDevice::CreateTexture(int width, int height, const D3DPixelFormat& format, std::shared_ptr<D3DTexture>& out)
{
    out.reset();
    if (gFaults.createTexture != D3D_OK)
        return gFaults.createTexture;
    TexelKind kind;
    if (!KindOf(format, kind))
        return DDERR_INVALIDPIXELFORMAT;
    const int glMax = GetGlInfo().maxTextureSize;
    const int maxSide = glMax > 0 ? std::min(glMax, kMaxTextureSide) : kMaxTextureSide;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return D3DERR_TEXTURE_BADSIZE;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return D3DERR_TEXTURE_CREATE_FAILED;

    static std::uint64_t textures = 0;
    auto state = std::make_unique<D3DTexture::State>();
    state->serial = ++textures;
    state->width = width;
    state->height = height;
    state->kind = kind;
    state->format = kind == TexelKind::kPalette8 ? format : FormatFor(kind);
    state->format.size = 32;
    state->pitch = ((width * BytesPerTexel(kind) + 3) & ~3) + kTexturePitchPadding;
    state->memory.assign(static_cast<std::size_t>(state->pitch) * static_cast<std::size_t>(height), 0);

    DrainErrors(*gl);
    gl->GenTextures(1, &state->name);
    BindTexture(*gl, state->name);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, state->minFilter);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, state->magFilter);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, state->wrapS);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, state->wrapT);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const GLint internal = kind == TexelKind::kR5G6B5 ? GL_RGB8 : GL_RGBA8;
    gl->TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    HResult result = StepResult(*gl, D3DERR_TEXTURE_CREATE_FAILED);
    if (result == D3D_OK)
        result = UploadTexture(*gl, *state, D3DERR_TEXTURE_CREATE_FAILED);
    if (result != D3D_OK)
    {
        if (gCache.texture == state->name)
            BindTexture(*gl, 0);
        gl->DeleteTextures(1, &state->name);
        return result;
    }
    state->self = std::make_shared<D3DTexture::State*>(state.get());
    out = std::make_shared<D3DTexture>(std::move(state));
    return D3D_OK;
}

HResult D3DDevice::SetRenderTarget(const std::shared_ptr<Surface>& surface)
{
    if (gFaults.setRenderTarget != D3D_OK)
        return gFaults.setRenderTarget;
    return AttachTarget(*mState, surface);
}

HResult D3DDevice::SetViewport(const D3DViewport& viewport)
{
    State& d = *mState;
    // A viewport reaching past the target keeps the part on it (a full-screen window can be larger than
    // the draw surface).
    const auto right =
        std::min<std::uint64_t>(std::uint64_t{viewport.x} + viewport.width, static_cast<std::uint64_t>(d.width));
    const auto bottom =
        std::min<std::uint64_t>(std::uint64_t{viewport.y} + viewport.height, static_cast<std::uint64_t>(d.height));
    if (viewport.x >= right || viewport.y >= bottom)
        return DDERR_INVALIDPARAMS;
    d.viewport = viewport;
    d.viewport.width = static_cast<std::uint32_t>(right - viewport.x);
    d.viewport.height = static_cast<std::uint32_t>(bottom - viewport.y);
    return D3D_OK;
}

HResult D3DDevice::Clear(std::uint32_t flags, std::uint32_t color, float, std::uint32_t)
{
    State& d = *mState;
    if ((flags & D3DCLEAR_TARGET) == 0)
        return D3D_OK;
    if (!d.target)
        return D3DERR_INVALID_DEVICE;
    const D3DViewport& v = d.viewport;
    if (!d.inScene)
    {
        Surface::State& s = d.target->GetState();
        if (s.locked.load())
            return DDERR_SURFACEBUSY;
        FetchPixels(s);
        ++s.writes;
        const std::uint32_t value = ArgbToSurface(color, d.layout);
        for (std::uint32_t y = v.y; y < v.y + v.height; ++y)
        {
            std::uint8_t* row = s.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.pitch);
            for (std::uint32_t x = v.x; x < v.x + v.width; ++x)
            {
                if (s.bytesPerPixel == 2)
                {
                    const auto v16 = static_cast<std::uint16_t>(value);
                    std::memcpy(row + 2 * x, &v16, 2);
                }
                else
                    std::memcpy(row + 4 * x, &value, 4);
            }
        }
        if (s.isPrimary && s.core)
            s.core->dirty = true;
        return D3D_OK;
    }
    if (gBatching)
    {
        AddRun(d, RecordedRun::Kind::kClear).colour = color;
        return D3D_OK;
    }
    const GlFunctions* gl = DrawingNow(d);
    if (gl == nullptr)
        return D3DERR_INVALID_DEVICE;
    DrainErrors(*gl);
    ClearViewport(*gl, d, ViewportOf(d), color);
    return StepResult(*gl, D3DERR_INVALID_DEVICE);
}

HResult D3DDevice::BeginScene()
{
    State& d = *mState;
    if (d.inScene)
        return D3DERR_SCENE_IN_SCENE;
    if (!d.target || d.framebuffer == 0)
        return D3DERR_SCENE_BEGIN_FAILED;
    Surface::State& s = d.target->GetState();
    if (s.locked.load())
        return D3DERR_SCENE_BEGIN_FAILED;
    const GlFunctions* gl = Gl();
    if (gl == nullptr)
        return D3DERR_SCENE_BEGIN_FAILED;
    DeleteOrphans(*gl);
    // The framebuffer still holds the surface's picture unless the memory was written since they matched.
    if (!d.loaded || s.writes != d.loadedWrites || (s.held && s.held != d.live))
    {
        LeavePicture(d);
        const HResult result = LoadTarget(*gl, d);
        if (result != D3D_OK)
            return result;
    }
    d.runs.clear();
    d.vertices.clear();
    d.executedRuns = 0;
    d.cover = 0;
    d.broken = false;
    d.checkFailed = false;
    d.sceneCalls = 0;
    d.startVersion = d.version;
    d.inScene = true;
    return D3D_OK;
}

HResult D3DDevice::EndScene()
{
    State& d = *mState;
    if (!d.inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    d.inScene = false;
    if (PreparedGl() == nullptr || !d.target)
        return D3DERR_SCENE_END_FAILED;
    DrawRecord(d, true);
    // The scene becomes the last one, for the next to compare itself with.
    d.lastCheckFailed = d.checkFailed || (d.lastCheckFailed && Repeats(d, 0, 0));
    d.lastCover = d.broken ? d.runs.size() : d.cover;
    d.lastStable = !d.broken && d.version == d.startVersion;
    d.lastEndVersion = d.version;
    std::swap(d.runs, d.lastRuns);
    std::swap(d.vertices, d.lastVertices);
    d.runs.clear();
    d.vertices.clear();
    d.executedRuns = 0;
    if (Gl() == nullptr)
        return D3DERR_SCENE_END_FAILED;
    Surface::State& s = d.target->GetState();
    if (s.locked.load())
    {
        // Someone else holds the memory: the scene is lost and the next one starts from the memory.
        d.loaded = false;
        return D3DERR_SCENE_END_FAILED;
    }
    if (!d.live)
        d.live = std::make_shared<GlPixels>(&d, true);
    const bool newHold = s.held != d.live;
    s.held = d.live;
    d.loadedWrites = s.writes;
    // A primary drawn on shows something new, unless the scene left the picture it already held.
    if (s.isPrimary && s.core && (newHold || d.version != d.startVersion))
        s.core->dirty = true;
    return D3D_OK;
}

HResult D3DDevice::SetRenderState(D3DRenderStateType state, std::uint32_t value)
{
    State& d = *mState;
    switch (state)
    {
    case D3DRENDERSTATE_ALPHABLENDENABLE:
        d.blend = value != 0;
        break;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
    {
        if (BlendFactor(value) == GL_INVALID_ENUM)
            return DDERR_INVALIDPARAMS;
        std::uint32_t& factor = state == D3DRENDERSTATE_SRCBLEND ? d.srcBlend : d.dstBlend;
        factor = value;
        break;
    }
    case D3DRENDERSTATE_CULLMODE:
        if (value != D3DCULL_NONE && value != D3DCULL_CW && value != D3DCULL_CCW)
            return DDERR_INVALIDPARAMS;
        d.cull = value;
        break;
    default:
        // Depth, dithering, specular and lighting do not change pre-lit, pre-transformed 2-D pictures.
        break;
    }
    return D3D_OK;
}

HResult D3DDevice::SetTextureStageState(std::uint32_t stage, D3DTextureStageStateType type, std::uint32_t value)
{
    State& d = *mState;
    if (stage >= 8)
        return DDERR_INVALIDPARAMS;
    if (stage != 0)
    {
        // Only stage 0 draws: later stages may be switched off and nothing else.
        if ((type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP) && value != D3DTOP_DISABLE)
            return type == D3DTSS_COLOROP ? D3DERR_UNSUPPORTEDCOLOROPERATION : D3DERR_UNSUPPORTEDALPHAOPERATION;
        return D3D_OK;
    }
    switch (type)
    {
    case D3DTSS_COLOROP:
        if (!IsSupportedOp(value))
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        d.colorOp = value;
        break;
    case D3DTSS_ALPHAOP:
        if (!IsSupportedOp(value))
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        d.alphaOp = value;
        break;
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    {
        if (!IsSupportedArg(value))
            return D3DERR_UNSUPPORTEDCOLORARG;
        std::uint32_t& arg = type == D3DTSS_COLORARG1 ? d.colorArg1 : d.colorArg2;
        arg = value;
        break;
    }
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    {
        if (!IsSupportedArg(value))
            return D3DERR_UNSUPPORTEDALPHAARG;
        std::uint32_t& arg = type == D3DTSS_ALPHAARG1 ? d.alphaArg1 : d.alphaArg2;
        arg = value;
        break;
    }
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    {
        if (value < D3DTADDRESS_WRAP || value > 4)
            return DDERR_INVALIDPARAMS;
        std::uint32_t& address = type == D3DTSS_ADDRESSU ? d.addressU : d.addressV;
        address = value;
        break;
    }
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    {
        // Point and linear; the better filters of some cards draw as linear.
        if (value < 1 || value > 5)
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        std::uint32_t& filter = type == D3DTSS_MAGFILTER ? d.magFilter : d.minFilter;
        filter = value;
        break;
    }
    case D3DTSS_MIPFILTER:
        // Textures have one level, so every mip filter samples it.
        if (value < 1 || value > 3)
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        d.mipFilter = value;
        break;
    default:
        return DDERR_INVALIDPARAMS;
    }
    return D3D_OK;
}

HResult D3DDevice::SetTexture(std::uint32_t stage, D3DTexture* texture)
{
    if (stage >= 8)
        return DDERR_INVALIDPARAMS;
    if (stage != 0)
        return texture == nullptr ? D3D_OK : DDERR_INVALIDPARAMS;
    std::weak_ptr<D3DTexture::State*> next = texture != nullptr
                                                 ? std::weak_ptr<D3DTexture::State*>(texture->GetState().self)
                                                 : std::weak_ptr<D3DTexture::State*>();
    mState->texture = std::move(next);
    return D3D_OK;
}

HResult D3DDevice::DrawPrimitive(D3DPrimitiveType type, std::uint32_t vertexFormat, const D3DTLVertex* vertices,
                                 std::uint32_t count, std::uint32_t)
{
    const int call = gDrawCalls++;
    if (gFaults.failDrawPrimitiveAt >= 0 && call >= gFaults.failDrawPrimitiveAt)
        return gFaults.drawPrimitive;
    ++gTransfers.drawPrimitives;
    State& d = *mState;
    if (vertexFormat != D3DFVF_TLVERTEX)
        return D3DERR_INVALIDVERTEXTYPE;
    if (!d.inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    GLenum mode = GL_TRIANGLES;
    switch (type)
    {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        break;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        break;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        break;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        break;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        break;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        break;
    default:
        return D3DERR_INVALIDPRIMITIVETYPE;
    }
    if (vertices == nullptr || count == 0)
        return DDERR_INVALIDPARAMS;
    const GlFunctions* gl = PreparedGl();
    if (gl == nullptr)
        return D3DERR_INVALID_DEVICE;
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    if (gBatching)
    {
        if (d.vertices.size() >= kMaxPendingVertices)
            FlushPendingDraws();
        RecordedRun& run = AddRun(d, triangles ? RecordedRun::Kind::kTriangles : RecordedRun::Kind::kPoints);
        const std::size_t before = d.vertices.size();
        if (triangles)
            AppendTriangles(mode, vertices, count, d.vertices);
        else if (mode == GL_POINTS)
        {
            for (std::uint32_t i = 0; i < count; ++i)
                d.vertices.push_back(ToGl(vertices[i]));
        }
        else
        {
            const std::uint32_t step = mode == GL_LINES ? 2 : 1;
            for (std::uint32_t i = 0; i + 1 < count; i += step)
                AddSegmentPixels(ToGl(vertices[i]), ToGl(vertices[i + 1]), d.width, d.height, d.vertices);
        }
        run.count += static_cast<std::uint32_t>(d.vertices.size() - before);
        run.raiseError = run.raiseError || std::exchange(gFaults.raiseGLErrorOnDraw, false);
        ++d.sceneCalls;
        return D3D_OK;
    }

    thread_local std::vector<GlVertex> converted;
    converted.clear();
    if (mode == GL_LINES || mode == GL_LINE_STRIP)
    {
        const std::uint32_t step = mode == GL_LINES ? 2 : 1;
        for (std::uint32_t i = 0; i + 1 < count; i += step)
            AddSegmentPixels(ToGl(vertices[i]), ToGl(vertices[i + 1]), d.width, d.height, converted);
        mode = GL_POINTS;
    }
    else
    {
        converted.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            converted[i] = ToGl(vertices[i]);
    }
    gl = DrawingNow(d);
    if (gl == nullptr)
        return D3DERR_INVALID_DEVICE;
    DrainErrors(*gl);
    std::weak_ptr<D3DTexture::State*> sampled;
    ApplyDrawState(*gl, d, SnapshotOf(d, sampled), sampled);
    DrawVertexArray(*gl, mode, converted.data(), converted.size());
    if (gFaults.raiseGLErrorOnDraw)
    {
        gFaults.raiseGLErrorOnDraw = false;
        gl->Enable(GL_INVALID_ENUM); // an enum no capability has: GL_INVALID_ENUM, as a failing driver gives
    }
    const HResult result = StepResult(*gl, D3DERR_INVALID_DEVICE);
    if (result == D3D_OK)
        ++d.sceneCalls;
    return result;
}

void D3DDevice::DrawHeldTriangles()
{
    if (gRecording == mState.get())
        DrawRecord(*mState, true);
}

HResult D3DDevice::TakeBatchedDrawResult(std::uint32_t* call)
{
    if (call != nullptr)
        *call = mState->batchedCall;
    return std::exchange(mState->batchedResult, D3D_OK);
}

// --- Direct3D --------------------------------------------------------------------------------------------

struct Direct3D::State
{
    DisplayDevice* display = nullptr;
};

Direct3D::Direct3D(std::unique_ptr<State> state) : mState(std::move(state)) {}

Direct3D::~Direct3D() = default;

HResult Direct3D::Create(DisplayDevice* device, std::shared_ptr<Direct3D>& out)
{
    out.reset();
    if (gFaults.createDirect3D != D3D_OK)
        return gFaults.createDirect3D;
    if (Gl() == nullptr)
        return D3DERR_INITFAILED;
    // From now on frames held in GL can be shown from GL.
    InstallGlWindowPresenter(&TheGlWindowPresenter());
    auto state = std::make_unique<State>();
    state->display = device;
    out = std::make_shared<Direct3D>(std::move(state));
    return D3D_OK;
}

HResult Direct3D::CreateDevice(const std::shared_ptr<Surface>& renderTarget, std::shared_ptr<D3DDevice>& out)
{
    out.reset();
    if (gFaults.createDevice != D3D_OK)
        return gFaults.createDevice;
    auto state = std::make_unique<D3DDevice::State>();
    const HResult result = AttachTarget(*state, renderTarget);
    if (result != D3D_OK)
    {
        if (const GlFunctions* gl = Gl())
            ReleaseTarget(*gl, *state);
        return result;
    }
    out = std::make_shared<D3DDevice>(std::move(state));
    return D3D_OK;
}

HResult Direct3D::CreatePalette(std::uint32_t caps, const std::array<PaletteEntry, 256>& entries,
                                std::shared_ptr<D3DPalette>& out)
{
    out.reset();
    if ((caps & DDPCAPS_8BIT) == 0)
        return DDERR_INVALIDPARAMS;
    out = std::make_shared<D3DPalette>(entries, caps);
    return D3D_OK;
}

// --- Adapter identity and faults -------------------------------------------------------------------------

bool GetGLAdapterIdentity(DeviceIdentifier& out)
{
    if (Gl() == nullptr)
        return false;
    const GlInfo& info = GetGlInfo();
    out = DeviceIdentifier{};
    out.description = info.renderer;
    out.driver = info.driverPath;
    // A stable identity made from the two texts (FNV-1a, spread over the 16 bytes).
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::string* text : {&out.description, &out.driver})
    {
        for (unsigned char c : *text)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xFFu) * 1099511628211ull; // keeps ("ab", "c") apart from ("a", "bc")
    }
    for (std::size_t i = 0; i < out.guid.size(); ++i)
    {
        out.guid[i] = static_cast<std::uint8_t>(hash >> (8 * (i % 8)));
        if (i == 7)
            hash = (hash ^ 0x9E3779B97F4A7C15ull) * 1099511628211ull;
    }
    return true;
}

void SetD3DFaults(const D3DFaults& faults)
{
    gFaults = faults;
    gDrawCalls = 0;
}

void ClearD3DFaults()
{
    SetD3DFaults(D3DFaults{});
}

void CountPresentUpload(std::uint64_t bytes)
{
    gTransfers.presentUploads += bytes;
}

void SetD3DDrawBatching(bool on)
{
    if (!on && OnGlContextThread())
        FlushPendingDraws();
    gBatching = on;
}

D3DTransferCounts GetD3DTransferCounts()
{
    return gTransfers;
}

} // namespace Platform
