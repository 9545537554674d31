/*
 * Implements the Direct3D renderer behind a display. Init takes the display's DirectDraw object,
 * window, size and draw surface, then InitDevice creates the device and turns its caps into the
 * global texture limits and the supported-format mask. Each draw call opens a scene on demand
 * through BeginSceneIfNeeded, sets blend and texture states, and sends vertices through
 * DrawVertices, whose step names let CheckBatchedDraws name a failure the device reports later.
 * Every device error goes through CheckD3DResult into gD3DErrorText. An image's TextureData is
 * owned by TextureImages under the display lock, and the image holds a raw pointer to it;
 * DropTexture and Cleanup release both sides together.
 */
#include "framework/display/d3d_interface.hpp"

#include "framework/display/d3d_tester.hpp"
#include "framework/display/directx_errors.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace Kest
{

// Set when the render target cannot be bound at a scene's start, cleared by the next start that
// binds it; it is never written into the error text.
bool gD3DTrouble = false;
// The last failure as "step: error name"; cleared by Init and ClearErrorText, overwritten by each
// later failure.
std::string gD3DErrorText;

namespace
{

using namespace Platform;

// Only the top byte is set: the colour the target is cleared to at device creation and at a
// frame's first scene.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
// Upper bound for the device's reported texture sides and for its minimum sides.
constexpr std::uint32_t kMaxSide = 1024;
// BlitTrianglesBatched sends at most this many triangles per call: 250 triangles go as 100, 100
// and 50.
constexpr int kTrianglesPerBatch = 100;

// Sets only position and colour; every other field keeps the default of D3DTLVertex.
D3DTLVertex Untextured(float x, float y, std::uint32_t diffuse)
{
    D3DTLVertex v;
    v.x = x;
    v.y = y;
    v.diffuse = diffuse;
    return v;
}

// The display lock, when the renderer runs for a display.
std::unique_lock<std::recursive_mutex> LockOf(DDInterface* display)
{
    // Without a display the lock is empty and holds nothing, so callers can keep a guard whether
    // or not a display exists.
    return display != nullptr ? std::unique_lock<std::recursive_mutex>(display->GetLock())
                              : std::unique_lock<std::recursive_mutex>();
}

} // namespace

D3DInterface::D3DInterface()
{
    // Default limits stand until InitDevice reads the device's caps.
    ResetTextureLimits();
}

D3DInterface::~D3DInterface()
{
    // Cleanup releases the textures under the display lock and frees the device; the clears that
    // follow run on members already emptied or never touched by it.
    Cleanup();
    TransformStack.clear();
    TextureImages.clear();
}

// --- Start and end ---------------------------------------------------------------------------------------

bool D3DInterface::Init(DDInterface* display)
{
    // Cleared first so that any text present after Init comes from this start.
    gD3DErrorText.clear();
    mDisplay = display;
    // A null display fails with no error text; mDisplay stays null, so later locks are empty and
    // nothing is written to the registry.
    if (display == nullptr)
        return false;
    DirectDraw7 = display->DirectDraw7;
    HWnd = display->HWnd;
    Width = display->Width;
    Height = display->Height;
    DrawSurface7 = display->DrawSurface;
    // A missing draw surface is reported as DDERR_INVALIDOBJECT so it gets error text like a
    // device failure.
    if (CheckD3DResult(DrawSurface7 ? DD_OK : DDERR_INVALIDOBJECT, "Query DrawSurface"))
        return false;
    return InitDevice();
}

bool D3DInterface::InitDevice()
{
    // Without a DirectDraw object the same invalid-object result stands in for a failed creation,
    // so both cases end at the same check.
    const HResult created = DirectDraw7 ? Platform::Direct3D::Create(DirectDraw7.get(), Direct3D) : DDERR_INVALIDOBJECT;
    if (CheckD3DResult(created, "QueryInterface IID_IDirect3D7"))
        return false;
    if (CheckD3DResult(Direct3D->CreateDevice(DrawSurface7, Device), "CreateDevice IID_IDirect3DHALDevice"))
        return false;
    D3DDeviceDesc desc;
    // With an empty step name the error text starts with ": ".
    if (CheckD3DResult(Device->GetCaps(desc), ""))
        return false;

    // SetLinearFilter trusts this cache, so a new device must start with it matching point
    // filtering.
    gLinearFilter = false;
    // A device reporting no maximum width keeps the default limits rather than a zero size.
    if (desc.maxTextureWidth == 0)
    {
        ResetTextureLimits();
    }
    else
    {
        // Caps are clamped to the renderer's range: a maximum of 2048 becomes 1024, a minimum of 0
        // becomes 1, and an aspect ratio of 0 is taken as 65536.
        gMaxTextureWidth = static_cast<int>(std::min(desc.maxTextureWidth, kMaxSide));
        gMaxTextureHeight = static_cast<int>(std::min(desc.maxTextureHeight, kMaxSide));
        gMinTextureWidth = static_cast<int>(std::clamp(desc.minTextureWidth, 1u, kMaxSide));
        gMinTextureHeight = static_cast<int>(std::clamp(desc.minTextureHeight, 1u, kMaxSide));
        gMaxTextureAspect =
            desc.maxTextureAspectRatio == 0 ? 65536 : static_cast<int>(std::min(desc.maxTextureAspectRatio, 65536u));
    }

    // One bit per format the device enumerates; palette-8 is removed when the device cannot use
    // alpha in a palette, since CreateTexturePalette always asks for an alpha palette.
    gSupportedTextureFormats = 0;
    std::vector<D3DPixelFormat> formats;
    Device->EnumTextureFormats(formats);
    for (const D3DPixelFormat& format : formats)
        gSupportedTextureFormats |= TextureFormatCode(format);
    if ((desc.textureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) == 0)
        gSupportedTextureFormats &= ~kTextureFormatPalette8;

    int clientWidth = 0;
    int clientHeight = 0;
    // The viewport covers the window's client area; a negative size ends as 0.
    if (!GetWindowClientSize(HWnd, clientWidth, clientHeight))
    {
        // No window to measure (a display started without one): the draw size.
        clientWidth = Width;
        clientHeight = Height;
    }
    Viewport = D3DViewport{};
    Viewport.width = static_cast<std::uint32_t>(std::max(clientWidth, 0));
    Viewport.height = static_cast<std::uint32_t>(std::max(clientHeight, 0));
    Viewport.minZ = 0.0f;
    Viewport.maxZ = 1.0f;
    Device->SetViewport(Viewport);
    // Clears the target once at creation, so the first frame starts from black.
    Device->Clear(D3DCLEAR_TARGET, kOpaqueBlack, 1.0f, 0);
    return true;
}

void D3DInterface::Cleanup()
{
    // The scene is closed while the device still exists; then each texture is released and its
    // image forgets the data before the map destroys it, so no image keeps a pointer to freed
    // data.
    EndFrame();
    {
        const auto guard = LockOf(mDisplay);
        for (auto& [image, data] : TextureImages)
        {
            data->ReleasePieces();
            image->SetTextureData(nullptr);
        }
        TextureImages.clear();
    }
    // Released in the reverse of the order Init and InitDevice obtained them: device, Direct3D,
    // draw surface, DirectDraw.
    Device.reset();
    Direct3D.reset();
    DrawSurface7.reset();
    DirectDraw7.reset();
}

void D3DInterface::ClearErrorText()
{
    gD3DErrorText.clear();
}

void D3DInterface::EndOpenScene()
{
    // Outside a scene nothing happens; inside one, InScene is cleared even when there is no
    // device.
    if (!InScene)
        return;
    // The scene's end writes the frame back into the draw surface: a failure there is a failed frame.
    if (Device)
    {
        // The return value is ignored: the failure shows only as error text, and InScene is still
        // cleared.
        CheckD3DResult(Device->EndScene(), "EndScene");
        CheckBatchedDraws(); // the scene's end draws what the device still held
    }
    InScene = false;
}

void D3DInterface::SettleDraws()
{
    // Makes the device draw what it still holds now rather than at the scene's end, then collects
    // any failure those draws reported.
    if (!Device)
        return;
    Device->DrawHeldTriangles();
    CheckBatchedDraws();
}

void D3DInterface::EndFrame()
{
    // Closing the frame lets the next scene clear the target again when ClearOnBeginScene is set.
    EndOpenScene();
    mFrameOpen = false;
}

// Returns true on failure (a negative result), so callers write "if (CheckD3DResult(...)) return".
// A failed "Lock Texture" with a given error gives "Lock Texture: " plus that error's name.
bool D3DInterface::CheckD3DResult(HResult result, const char* step)
{
    if (result >= 0)
        return false;
    gD3DErrorText = std::string(step) + ": " + GetDirectXErrorName(result);
    // The same text is kept under the application's registry key, only when the display has an
    // application.
    if (mDisplay != nullptr && mDisplay->App != nullptr)
        mDisplay->App->WriteRegistryString("Test3D\\RuntimeError", gD3DErrorText);
    return true;
}

// --- Scene and states ------------------------------------------------------------------------------------

bool D3DInterface::BeginSceneIfNeeded()
{
    // While a minimise is pending every draw call is refused here and draws nothing; inside an
    // open scene the states are left as they are.
    if (mDisplay != nullptr && mDisplay->App != nullptr && mDisplay->App->IsMinimizePending())
        return false;
    if (InScene)
        return true;
    if (!Device)
        return false;
    // A render target that cannot be bound marks gD3DTrouble and writes no error text.
    if (Device->SetRenderTarget(DrawSurface7) < 0)
    {
        gD3DTrouble = true;
        return false;
    }
    gD3DTrouble = false;
    // mFrameOpen stays true until EndFrame, so only a frame's first scene clears; later scenes of
    // the frame draw over the earlier ones.
    if (ClearOnBeginScene && !mFrameOpen)
        Device->Clear(D3DCLEAR_TARGET, kOpaqueBlack, 1.0f, 0);
    mFrameOpen = true;
    // The step list belongs to one scene; CheckBatchedDraws looks the device's call number up in
    // it.
    mSceneDrawSteps.clear();
    Device->BeginScene();
    // Each scene starts from the same states: source-alpha blending, no lighting, point filters
    // without mips, clamped addressing, no dithering, specular or depth, no culling. Draw order
    // alone decides what covers what, and triangles of either winding show.
    Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    Device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    Device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    Device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    InScene = true;
    // Matches the point filters just set, so the next SetLinearFilter call knows what to change.
    gLinearFilter = false;
    return true;
}

// Needs a device; callers reach it only after BeginSceneIfNeeded succeeded. A nonzero drawMode
// adds the source onto the target, zero blends by the source's alpha.
void D3DInterface::SetBlendMode(int drawMode)
{
    Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, drawMode != 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

void D3DInterface::SetLinearFilter(bool on)
{
    // The cached state skips repeated calls; on and off each write their own value into all three
    // filter stages.
    if (gLinearFilter == on)
        return;
    const char* step = on ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
    const std::uint32_t value = on ? 2 : 1;
    CheckD3DResult(Device->SetTextureStageState(0, D3DTSS_MINFILTER, value), step);
    CheckD3DResult(Device->SetTextureStageState(0, D3DTSS_MAGFILTER, value), step);
    CheckD3DResult(Device->SetTextureStageState(0, D3DTSS_MIPFILTER, value), step);
    gLinearFilter = on;
}

// --- Device steps of the texture data ---------------------------------------------------------------------

std::shared_ptr<D3DTexture> D3DInterface::CreateTexture(int width, int height, int format)
{
    // Stage 0 is unbound before a texture is made; a failed creation returns null without error
    // text.
    if (!Device || CheckD3DResult(Device->SetTexture(0, nullptr), "SetTexture NULL"))
        return nullptr;
    std::shared_ptr<D3DTexture> texture;
    if (Device->CreateTexture(width, height, TexturePixelFormat(format), texture) < 0)
        return nullptr;
    return texture;
}

// Reads exactly 256 colours. Each colour is split by shifts: 0x80FF0000 gives red 255, green 0,
// blue 0 and flags 0x80.
std::shared_ptr<D3DPalette> D3DInterface::CreateTexturePalette(const std::uint32_t* colours)
{
    if (!Direct3D || colours == nullptr)
        return nullptr;
    std::array<PaletteEntry, 256> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const std::uint32_t c = colours[i];
        entries[i].red = static_cast<std::uint8_t>(c >> 16);
        entries[i].green = static_cast<std::uint8_t>(c >> 8);
        entries[i].blue = static_cast<std::uint8_t>(c);
        entries[i].flags = static_cast<std::uint8_t>(c >> 24);
    }
    std::shared_ptr<D3DPalette> palette;
    if (Direct3D->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, palette) < 0)
        return nullptr;
    return palette;
}

// The copied size is cut to the locked surface, so a rectangle larger than the texture writes only
// what fits; a failed lock copies nothing.
void D3DInterface::CopyImageToTexture(const TextureSource& source, D3DTexture& texture, int x, int y, int width,
                                      int height, int format)
{
    SurfaceDesc locked;
    if (CheckD3DResult(texture.Lock(locked, DDLOCK_WAIT | DDLOCK_WRITEONLY), "Lock Texture"))
        return;
    ConvertToTexels(source, x, y, std::min(width, locked.width), std::min(height, locked.height), format,
                    locked.surface, locked.pitch);
    CheckD3DResult(texture.Unlock(), "Texture Unlock");
}

void D3DInterface::SetStageTexture(D3DTexture* texture)
{
    CheckD3DResult(Device->SetTexture(0, texture), "SetTexture gTexture");
}

// A failure left over from earlier batched draws is collected first, so it carries the steps of
// those calls. A step is recorded only when this call answered success.
void D3DInterface::DrawVertices(D3DPrimitiveType type, const D3DTLVertex* vertices, int count, const char* step)
{
    CheckBatchedDraws();
    if (!CheckD3DResult(
            Device->DrawPrimitive(type, D3DFVF_TLVERTEX, vertices, static_cast<std::uint32_t>(count), D3DDP_WAIT),
            step))
        mSceneDrawSteps.push_back(step);
}

// A success result writes nothing; a call number beyond the recorded steps is reported under
// "DrawPrimitive (Tri) 1".
void D3DInterface::CheckBatchedDraws()
{
    // The device draws a scene's calls later, after they answered success; a driver failure there reaches the
    // present as any failed draw does, under the step of the call whose draw failed.
    if (!Device)
        return;
    std::uint32_t call = 0;
    const HResult result = Device->TakeBatchedDrawResult(&call);
    const char* step = call < mSceneDrawSteps.size() ? mSceneDrawSteps[call] : "DrawPrimitive (Tri) 1";
    CheckD3DResult(result, step);
}

// Unbinding the texture makes the vertices' diffuse colour the only colour drawn.
void D3DInterface::DrawUntextured(D3DPrimitiveType type, const D3DTLVertex* vertices, int count, int drawMode,
                                  const char* step)
{
    SetBlendMode(drawMode);
    CheckD3DResult(Device->SetTexture(0, nullptr), "SetTexture NULL");
    DrawVertices(type, vertices, count, step);
}

// --- Textures of images -----------------------------------------------------------------------------------

bool D3DInterface::GetImageTexture(MemoryImage* image)
{
    // An image without pixels has nothing to tile; a renderer without device nothing to make textures on.
    if (image == nullptr || image->GetWidth() <= 0 || image->GetHeight() <= 0 || !Device)
        return false;
    // On first use the map takes ownership of new data under the display lock and the image gets a
    // raw pointer to it; a purge request is read only then.
    TextureData* data = image->GetTextureData();
    bool made = false;
    bool purge = false;
    if (data == nullptr)
    {
        auto owned = std::make_unique<TextureData>();
        data = owned.get();
        {
            const auto guard = LockOf(mDisplay);
            TextureImages[image] = std::move(owned);
        }
        image->SetTextureData(data);
        made = true;
        purge = image->IsPurgeRequested();
    }
    // Uploads again when the texture was never completed (Format 0) or the image's size, change
    // count or flags differ: a 64x64 image resized to 128x64 fails the width check and is rebuilt.
    if (data->Format == 0 || image->GetWidth() != data->ImageWidth || image->GetHeight() != data->ImageHeight ||
        image->GetChangeCount() != data->UploadedChangeCount || image->GetTextureFlags() != data->ImageFlags)
        data->Update(*image, *this);
    // Only textures that hold the pixels may become their only copy.
    if (made && purge && data->Format != 0)
        image->DropPixelBuffer();
    // Format 0 means no usable texture, and the caller draws nothing.
    return data->Format != 0;
}

// Opens the scene, makes sure the texture is current, then sets the blend; an image that is not a
// MemoryImage draws nothing.
const TextureData* D3DInterface::StartTexturedDraw(Image* image, int drawMode)
{
    if (!BeginSceneIfNeeded())
        return nullptr;
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    if (memoryImage == nullptr || !GetImageTexture(memoryImage))
        return nullptr;
    SetBlendMode(drawMode);
    return memoryImage->GetTextureData();
}

// Unknown or null images are ignored; otherwise the pieces are released, the data destroyed and
// the image's pointer cleared under one lock.
void D3DInterface::DropTexture(MemoryImage* image)
{
    if (image == nullptr)
        return;
    const auto guard = LockOf(mDisplay);
    auto it = TextureImages.find(image);
    if (it == TextureImages.end())
        return;
    it->second->ReleasePieces();
    TextureImages.erase(it);
    image->SetTextureData(nullptr);
}

// Copies the texels back into the image's pixels, only when the texture holds the image's current
// change count and size and every piece exists.
bool D3DInterface::ReadBackTexture(MemoryImage* image)
{
    if (image == nullptr)
        return false;
    const TextureData* data = image->GetTextureData();
    if (data == nullptr || data->UploadedChangeCount != image->GetChangeCount())
        return false;
    // Textures that were never completed, or laid out for another size, do not hold this image.
    if (data->Format == 0 || data->ImageWidth != image->GetWidth() || data->ImageHeight != image->GetHeight())
        return false;
    for (const TexturePiece& piece : data->Pieces)
        if (!piece.texture)
            return false;
    std::uint32_t* bits = image->GetBits();
    if (bits == nullptr)
        return false;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    // Only palette textures have one; other formats get null.
    const PaletteEntry* palette = data->Palette ? data->Palette->GetEntries().data() : nullptr;
    // Pieces lie in row-major order, each at (col * PieceWidth, row * PieceHeight). With pieces
    // 256 wide and an image 600 wide, the third column starts at 512 and copies at most 88
    // columns.
    for (int row = 0; row < data->Rows; ++row)
    {
        for (int col = 0; col < data->Columns; ++col)
        {
            const TexturePiece& piece = data->Pieces[static_cast<std::size_t>(row * data->Columns + col)];
            SurfaceDesc locked;
            if (CheckD3DResult(piece.texture->Lock(locked, DDLOCK_WAIT | DDLOCK_READONLY), "Lock Texture"))
                return false;
            const int x = col * data->PieceWidth;
            const int y = row * data->PieceHeight;
            const int w = std::min({width - x, piece.width, locked.width});
            const int h = std::min({height - y, piece.height, locked.height});
            if (w > 0 && h > 0)
                ConvertFromTexels(locked.surface, locked.pitch, data->Format, palette, w, h,
                                  bits + static_cast<std::ptrdiff_t>(y) * width + x, width);
            CheckD3DResult(piece.texture->Unlock(), "Texture Unlock");
        }
    }
    return true;
}

// Binds only the image's first piece; null unbinds stage 0.
void D3DInterface::SetTexture(MemoryImage* image)
{
    if (!Device)
        return;
    if (image == nullptr)
    {
        CheckD3DResult(Device->SetTexture(0, nullptr), "SetTexture NULL");
        return;
    }
    if (GetImageTexture(image) && !image->GetTextureData()->Pieces.empty())
        SetStageTexture(image->GetTextureData()->Pieces.front().texture.get());
}

// --- Transform stack --------------------------------------------------------------------------------------

void D3DInterface::PushTransform(const Matrix3& matrix, bool concatenate)
{
    // Concatenation pushes the product of the current top and the new matrix; on an empty stack,
    // or without concatenation, the matrix goes on as given.
    if (concatenate && !TransformStack.empty())
    {
        Matrix3 product;
        TransformStack.back().Multiply(product, matrix);
        TransformStack.push_back(product);
        return;
    }
    TransformStack.push_back(matrix);
}

// Popping an empty stack does nothing.
void D3DInterface::PopTransform()
{
    if (!TransformStack.empty())
        TransformStack.pop_back();
}

// --- Untextured primitives --------------------------------------------------------------------------------

void D3DInterface::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    // Corners are moved half a pixel up and left and ordered top-left, bottom-left, top-right,
    // bottom-right for a two-triangle strip: a rectangle at (10, 20) sized 5x5 spans 9.5 to 14.5
    // across.
    if (!BeginSceneIfNeeded())
        return;
    const std::uint32_t diffuse = DiffuseOf(color);
    const auto x = static_cast<float>(rect.mX);
    const auto y = static_cast<float>(rect.mY);
    const auto w = static_cast<float>(rect.mWidth);
    const auto h = static_cast<float>(rect.mHeight);
    D3DTLVertex quad[4] = {
        Untextured(x - 0.5f, y - 0.5f, diffuse),
        Untextured(x - 0.5f, y + h - 0.5f, diffuse),
        Untextured(x + w - 0.5f, y - 0.5f, diffuse),
        Untextured(x + w - 0.5f, y + h - 0.5f, diffuse),
    };
    if (!TransformStack.empty())
    {
        // The corners themselves go through the transform; the half-pixel offset applies once, after it,
        // as for the transformed blits.
        for (D3DTLVertex& v : quad)
        {
            Vector2f out;
            // Adding 0.5 restores the pixel corner before transforming; the offset is taken off
            // again afterwards.
            TransformStack.back().TransformPoint(out, Vector2f{v.x + 0.5f, v.y + 0.5f});
            v.x = out.x - 0.5f;
            v.y = out.y - 0.5f;
        }
    }
    DrawUntextured(D3DPT_TRIANGLESTRIP, quad, 4, drawMode, "DrawPrimitive (Rect)");
}

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (!BeginSceneIfNeeded())
        return;
    // Endpoints are transformed without a half-pixel offset.
    Vector2f from{static_cast<float>(x1), static_cast<float>(y1)};
    Vector2f to{static_cast<float>(x2), static_cast<float>(y2)};
    if (!TransformStack.empty())
    {
        Vector2f out;
        from = TransformStack.back().TransformPoint(out, from);
        to = TransformStack.back().TransformPoint(out, to);
    }
    const std::uint32_t diffuse = DiffuseOf(color);
    // The short last segment makes the end pixel drawn, which a line leaves out.
    const D3DTLVertex line[3] = {
        Untextured(from.x, from.y, diffuse),
        Untextured(to.x, to.y, diffuse),
        Untextured(to.x + 0.5f, to.y + 0.5f, diffuse),
    };
    // Three vertices make a two-segment strip.
    DrawUntextured(D3DPT_LINESTRIP, line, 3, drawMode, "DrawPrimitive (Line)");
}

// The trailing bool is not used.
bool D3DInterface::FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int drawMode,
                               int offsetX, int offsetY, bool)
{
    return FillPolygon(points, count, &clip, color, drawMode, offsetX, offsetY);
}

bool D3DInterface::FillPolygon(const Point* points, int count, const Rect* clip, const Color& color, int drawMode,
                               int offsetX, int offsetY)
{
    // Fewer than three points draw nothing and return false; after a clip that leaves two vertices
    // or fewer nothing is drawn, but the result is still true.
    if (points == nullptr || count < 3)
        return false;
    if (!BeginSceneIfNeeded())
        return false;
    const std::uint32_t diffuse = DiffuseOf(color);
    VertexList polygon;
    for (int i = 0; i < count; ++i)
    {
        // The offset is added before the transform, so it moves the polygon in untransformed
        // space.
        Vector2f p{static_cast<float>(points[i].mX + offsetX), static_cast<float>(points[i].mY + offsetY)};
        if (!TransformStack.empty())
        {
            Vector2f out;
            p = TransformStack.back().TransformPoint(out, p);
        }
        polygon.Add(Untextured(p.x, p.y, diffuse));
    }
    SetBlendMode(drawMode);
    CheckD3DResult(Device->SetTexture(0, nullptr), "SetTexture NULL");
    if (clip != nullptr)
    {
        VertexList scratch;
        ClipPolygonToRect(polygon, scratch, *clip);
        if (polygon.Size() > 2)
            DrawVertices(D3DPT_TRIANGLEFAN, polygon.Data(), polygon.Size(), "DrawPrimitive (Tri) 2");
    }
    else
    {
        DrawVertices(D3DPT_TRIANGLEFAN, polygon.Data(), polygon.Size(), "DrawPrimitive (FillPoly)");
    }
    return true;
}

// A vertex colour of zero takes the call's colour instead.
bool D3DInterface::DrawTriangle(const TriangleVertex* vertices, const Color& color, int drawMode)
{
    if (vertices == nullptr || !BeginSceneIfNeeded())
        return false;
    const std::uint32_t diffuse = DiffuseOf(color);
    D3DTLVertex triangle[3];
    for (int i = 0; i < 3; ++i)
        triangle[i] = Untextured(vertices[i].x, vertices[i].y, vertices[i].color != 0 ? vertices[i].color : diffuse);
    DrawUntextured(D3DPT_TRIANGLESTRIP, triangle, 3, drawMode, "DrawPrimitive (Tri) 5");
    return true;
}

// --- Blits ------------------------------------------------------------------------------------------------

void D3DInterface::Blit(Image* image, float x, float y, const Rect& source, const Color& color, int drawMode,
                        bool linear)
{
    // With a transform stack the blit goes through BlitMatrix, where linear filtering is always
    // used and the linear argument has no effect.
    if (!TransformStack.empty())
    {
        // BlitFloat without a clip rectangle.
        Matrix3 matrix;
        matrix.Translate(x, y);
        BlitMatrix(image, nullptr, color, drawMode, source, matrix, true, 0.0f, 0.0f, false);
        return;
    }
    const TextureData* data = StartTexturedDraw(image, drawMode);
    if (data == nullptr)
        return;
    SetLinearFilter(linear);
    data->DrawPieces(*this, source, x, y, DiffuseOf(color));
}

void D3DInterface::BlitFloat(Image* image, float x, float y, const Rect& source, const Rect& clip, const Color& color,
                             int drawMode)
{
    Matrix3 matrix;
    matrix.Translate(x, y);
    BlitMatrix(image, &clip, color, drawMode, source, matrix, true, 0.0f, 0.0f, false);
}

void D3DInterface::BlitMirror(Image* image, float x, float y, const Rect& source, const Color& color, int drawMode,
                              bool linear)
{
    // The steps apply in call order, as in BlitRotated: the source is shifted left by its width,
    // flipped, then placed, so source column 0 lands at x + width and the last column next to x.
    Matrix3 matrix;
    matrix.Translate(-static_cast<float>(source.mWidth), 0.0f);
    matrix.Scale(-1.0f, 1.0f);
    matrix.Translate(x, y);
    BlitMatrix(image, nullptr, color, drawMode, source, matrix, linear, 0.0f, 0.0f, false);
}

void D3DInterface::BlitStretched(Image* image, const Rect& dest, const Rect& source, const Rect& clip,
                                 const Color& color, int drawMode, bool nearest, bool mirror)
{
    // An empty source has no scale.
    if (source.mWidth <= 0 || source.mHeight <= 0)
        return;
    // Scales map the source onto the destination: a 50x50 source into 200x100 gives sx 4 and sy 2;
    // mirroring shifts by the source width and negates sx.
    float sx = static_cast<float>(dest.mWidth) / static_cast<float>(source.mWidth);
    const float sy = static_cast<float>(dest.mHeight) / static_cast<float>(source.mHeight);
    Matrix3 matrix;
    if (mirror)
    {
        matrix.Translate(-static_cast<float>(source.mWidth), 0.0f);
        sx = -sx;
    }
    matrix.Scale(sx, sy);
    matrix.Translate(static_cast<float>(dest.mX), static_cast<float>(dest.mY));
    BlitMatrix(image, &clip, color, drawMode, source, matrix, !nearest, 0.0f, 0.0f, false);
}

void D3DInterface::BlitRotated(Image* image, float x, float y, const Rect& source, const Rect& clip, const Color& color,
                               int drawMode, double angle, float centerX, float centerY)
{
    // Rotates about (centerX, centerY) in source space, then moves that point to (centerX + x,
    // centerY + y).
    Matrix3 matrix;
    matrix.Translate(-centerX, -centerY);
    matrix.RotateRad(static_cast<float>(angle));
    matrix.Translate(centerX + x, centerY + y);
    BlitMatrix(image, &clip, color, drawMode, source, matrix, true, 0.0f, 0.0f, false);
}

void D3DInterface::BlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clip,
                              const Color& color, int drawMode, const Rect& source, bool linear, bool centred)
{
    // Only reorders the arguments for the pointer-clip form.
    BlitMatrix(image, &clip, color, drawMode, source, matrix, linear, x, y, centred);
}

void D3DInterface::BlitMatrix(Image* image, const Rect* clip, const Color& color, int drawMode, const Rect& source,
                              const Matrix3& matrix, bool linear, float x, float y, bool centred)
{
    // With a transform stack filtering is always linear, and a nonzero offset is folded into the
    // matrix (with half the source size when centred), then the stack's top is applied; x, y and
    // centred are then zeroed so DrawTransformed does not apply them twice.
    const TextureData* data = StartTexturedDraw(image, drawMode);
    if (data == nullptr)
        return;
    Matrix3 m = matrix;
    if (!TransformStack.empty())
    {
        SetLinearFilter(true);
        if (x != 0.0f || y != 0.0f)
        {
            Matrix3 centring;
            if (centred)
                centring.Translate(-static_cast<float>(source.mWidth) / 2.0f,
                                   -static_cast<float>(source.mHeight) / 2.0f);
            Matrix3 folded;
            matrix.Multiply(folded, centring);
            folded.Translate(x, y);
            m = folded;
            x = 0.0f;
            y = 0.0f;
            centred = false;
        }
        Matrix3 withStack;
        TransformStack.back().Multiply(withStack, m);
        m = withStack;
    }
    else
    {
        SetLinearFilter(linear);
    }
    data->DrawTransformed(*this, source, m, x, y, centred, clip, DiffuseOf(color));
}

void D3DInterface::BlitTriangles(Image* image, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                                 const Color& color, int drawMode, float x, float y, bool linear)
{
    BlitTriangles(vertices, triangleCount, color, drawMode, image, x, y, linear, &clip);
}

void D3DInterface::BlitTriangles(const TriangleVertex* vertices, int triangleCount, const Color& color, int drawMode,
                                 Image* image, float x, float y, bool linear, const Rect* clip)
{
    // Opens the scene, readies the texture and sets the blend before the triangles are drawn.
    const TextureData* data = StartTexturedDraw(image, drawMode);
    if (data == nullptr)
        return;
    SetLinearFilter(linear);
    data->DrawTriangleList(*this, vertices, triangleCount, x, y, DiffuseOf(color), clip);
}

void D3DInterface::BlitTrianglesBatched(const TriangleVertex* vertices, int triangleCount, const Color& color,
                                        int drawMode, Image* image, float x, float y, bool linear)
{
    // Each batch starts three vertices per triangle further on; a count of zero or less sends
    // nothing.
    if (vertices == nullptr)
        return;
    for (int first = 0; first < triangleCount; first += kTrianglesPerBatch)
        BlitTriangles(vertices + static_cast<std::ptrdiff_t>(first) * 3,
                      std::min(kTrianglesPerBatch, triangleCount - first), color, drawMode, image, x, y, linear);
}

void D3DInterface::BlitTriangle(const TriangleVertex* vertices, const Color& color, int drawMode, Image* image,
                                bool offsetX)
{
    // The bool moves the triangle one pixel right; filtering is always linear.
    BlitTriangles(vertices, 1, color, drawMode, image, offsetX ? 1.0f : 0.0f, 0.0f, true);
}

// --- Installation -----------------------------------------------------------------------------------------

void InstallDirect3D()
{
    // Registers the makers through which displays create this renderer and its tester.
    SetDisplayRendererMaker([]() -> std::unique_ptr<DisplayRenderer> { return std::make_unique<D3DInterface>(); });
    SetDisplayTesterMaker(&MakeD3DTester);
}

} // namespace Kest
