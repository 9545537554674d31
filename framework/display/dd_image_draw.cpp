// The surface kernels of the surface image: each makes sure the surface exists, locks it, hands the locked
// memory to the pixel arithmetic of surface_kernels and unlocks it again; the hardware blits go through the
// display device instead. Every kernel reports whether it drew, so the routing frees the memory copies
// only when the surface really is the current copy.

#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/display/surface_kernels.hpp"
#include "framework/raster/visible_spans.hpp"

#include <algorithm>

namespace Kest
{

namespace
{

using namespace Platform;

// One nesting level of the surface lock, held for a kernel's work.
class SurfaceLock
{
public:
    // take false holds nothing.
    explicit SurfaceLock(DDImage& image, bool take = true) : mImage(image), mLocked(take && image.LockSurface()) {}
    ~SurfaceLock()
    {
        if (mLocked)
            mImage.UnlockSurface();
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    explicit operator bool() const { return mLocked; }

private:
    DDImage& mImage;
    bool mLocked;
};

bool IsOpaqueWhite(const Color& c)
{
    return (c.mRed & 0xFF) == 255 && (c.mGreen & 0xFF) == 255 && (c.mBlue & 0xFF) == 255 && (c.mAlpha & 0xFF) == 255;
}

MemoryImage* AsMemoryImage(Image* image)
{
    return dynamic_cast<MemoryImage*>(image);
}

// The locked surface of the image in the display's pixel format.
SurfaceTarget LockedTarget(const DDImage& image)
{
    const SurfaceDesc& desc = image.LockedDesc;
    const PixelFormat& f = desc.pixelFormat;
    const int depth = static_cast<int>(f.rgbBitCount);
    const std::uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
    const DDInterface* d = image.Display;
    if (d == nullptr)
        return MakeSurfaceTarget(desc.surface, desc.pitch, desc.width, desc.height, depth, masks, {0, 0, 0}, {0, 0, 0},
                                 {nullptr, nullptr, nullptr}, gDisplayRGBOrder);
    return MakeSurfaceTarget(desc.surface, desc.pitch, desc.width, desc.height, depth, masks,
                             {d->RedShift, d->GreenShift, d->BlueShift}, {d->RedBits, d->GreenBits, d->BlueBits},
                             {&d->RedAddTable, &d->GreenAddTable, &d->BlueAddTable}, gDisplayRGBOrder);
}

// The pixels of a source as they are (palette form or bits), for the paths that read them unpremultiplied.
PixelSource PixelsOf(MemoryImage& source)
{
    PixelSource view;
    view.width = source.GetWidth();
    view.height = source.GetHeight();
    view.pitch = view.width;
    if (source.GetPalette() != nullptr)
    {
        view.palette = source.GetPalette();
        view.indices = source.GetPaletteIndices();
    }
    else
    {
        view.bits = source.GetBits();
    }
    return view;
}

// The source's NativeAlpha data with the run lengths of the kind asked for (RLAlpha or RLAdditive).
SurfaceSource NativeOf(MemoryImage& source, const DDInterface* display, bool additive)
{
    SurfaceSource s;
    s.native = source.GetNativeAlphaData(display);
    if (s.native == nullptr)
        return s;
    s.runs = additive ? source.GetRLAdditiveData(display) : source.GetRLAlphaData();
    // Only the 32-bit blend draws by stretches; at 16 bits the list would only take memory.
    if (!additive && display != nullptr && display->BitsPerPixel == 32)
    {
        const MemoryImage::AlphaStretches stretches = source.GetAlphaStretches();
        s.stretchRows = stretches.rowStart;
        s.stretches = stretches.spans;
    }
    s.indices = source.GetPaletteIndices();
    s.width = source.GetWidth();
    s.height = source.GetHeight();
    s.hasTrans = source.HasTrans();
    return s;
}

// A device blit from the source's surface onto the image's, stretching when the rectangles differ in size.
// A lock held by an outer caller is given up for the blit and taken again into LockedDesc, so that caller's
// description stays valid. True when the blit and the re-lock succeeded.
bool HardwareBlit(DDImage& image, DDImage& source, const SurfaceRect& from, const SurfaceRect& to)
{
    if (!image.Surface && !image.CreateSurface())
        return false;
    if (!source.Surface)
        return false;
    std::uint32_t flags = DDBLT_WAIT;
    ColorKey key;
    if (source.HasTrans() && source.Surface->GetColorKey(DDCKEY_SRCBLT, key) >= 0)
        flags |= DDBLT_KEYSRC;
    if (image.LockCount > 0)
        image.Surface->Unlock();
    const HResult result = image.Surface->Blt(&to, source.Surface.get(), &from, flags);
    bool relocked = true;
    if (image.LockCount > 0)
        relocked = image.Surface->Lock(nullptr, image.LockedDesc, DDLOCK_WAIT) >= 0;
    return result >= 0 && relocked;
}

// The same-size device blit of srcRect to (x, y), cut to both surfaces (the device refuses rectangles that
// leave either).
bool HardwareCopy(DDImage& image, DDImage& source, int x, int y, const Rect& srcRect)
{
    if ((!image.Surface && !image.CreateSurface()) || !source.Surface)
        return false;
    if (srcRect.mX < 0 || srcRect.mY < 0 || srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
        return false;
    std::int64_t sx = srcRect.mX, sy = srcRect.mY, dx = x, dy = y;
    std::int64_t w = std::min<std::int64_t>(srcRect.mWidth, std::int64_t{source.Surface->GetWidth()} - sx);
    std::int64_t h = std::min<std::int64_t>(srcRect.mHeight, std::int64_t{source.Surface->GetHeight()} - sy);
    if (dx < 0)
    {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0)
    {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    w = std::min<std::int64_t>(w, std::int64_t{image.Surface->GetWidth()} - dx);
    h = std::min<std::int64_t>(h, std::int64_t{image.Surface->GetHeight()} - dy);
    if (w <= 0 || h <= 0)
        return false;
    const SurfaceRect from{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sx + w),
                           static_cast<int>(sy + h)};
    const SurfaceRect to{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dx + w),
                         static_cast<int>(dy + h)};
    return HardwareBlit(image, source, from, to);
}

// Runs a kernel on the image's locked surface; true when it drew. A video-memory screen is hardware's alone
// unless the kernel draws what hardware cannot.
template <class Kernel> bool DrawLocked(DDImage& image, bool onVideoMemoryScreen, Kernel&& kernel)
{
    if (image.VideoMemoryScreen && !onVideoMemoryScreen)
        return false;
    SurfaceLock lock(image);
    return lock && kernel(LockedTarget(image));
}

// Runs draw(target, format, inside) of the triangle rasterizer on the locked surface, with its raster format
// and the clip cut to it; false when the rasterizer cannot draw there. The rasterizer trusts its clip to lie
// inside the buffer and steps rows downwards.
template <class Draw> bool DrawRasterized(DDImage& image, const Rect& clip, Draw&& draw)
{
    return DrawLocked(image, false,
                      [&](const SurfaceTarget& t)
                      {
                          const int format = SurfaceRasterFormat(t);
                          const Rect inside = clip.Intersection(Rect(0, 0, t.width, t.height));
                          if (format == 0 || inside.mWidth <= 0 || inside.mHeight <= 0 ||
                              t.pitch < t.width * (t.bitsPerPixel / 8))
                              return false;
                          draw(t, format, inside);
                          return true;
                      });
}

// A blit from the source's NativeAlpha data (with the run lengths of the kind the blit takes) through a
// kernel(target, native); true when it drew. The additive blits hold the lock while the data is made.
template <class Kernel> bool BlitNative(DDImage& image, Image* source, bool additive, Kernel&& kernel)
{
    MemoryImage* src = AsMemoryImage(source);
    if (src == nullptr)
        return false;
    src->mDrawn = true;
    if (image.VideoMemoryScreen)
        return false;
    SurfaceLock early(image, additive);
    if (additive && !early)
        return false;
    src->UpdateAlphaFlags();
    const SurfaceSource native = NativeOf(*src, image.Display, additive);
    if (!native.IsValid())
        return false;
    SurfaceLock lock(image);
    return lock && kernel(LockedTarget(image), native);
}

} // namespace

// --- Fills and lines --------------------------------------------------------------------------------------

bool DDImage::NormalFillRect(const Rect& rect, const Color& color)
{
    return DrawLocked(*this, false, [&](const SurfaceTarget& t) { return SurfaceFillRect(t, rect, color); });
}

bool DDImage::AdditiveFillRect(const Rect& rect, const Color& color)
{
    return DrawLocked(*this, false, [&](const SurfaceTarget& t) { return SurfaceAdditiveFillRect(t, rect, color); });
}

bool DDImage::NormalDrawLine(double x1, double y1, double x2, double y2, const Color& color)
{
    return DrawLocked(*this, false, [&](const SurfaceTarget& t) { return SurfaceDrawLine(t, x1, y1, x2, y2, color); });
}

bool DDImage::AdditiveDrawLine(double x1, double y1, double x2, double y2, const Color& color)
{
    return DrawLocked(*this, false,
                      [&](const SurfaceTarget& t) { return SurfaceAdditiveDrawLine(t, x1, y1, x2, y2, color); });
}

// Drawn on a video-memory screen too: the anti-aliased line is no hardware operation.
bool DDImage::NormalDrawLineAA(double x1, double y1, double x2, double y2, const Color& color)
{
    return DrawLocked(*this, true, [&](const SurfaceTarget& t) { return SurfaceDrawLineAA(t, x1, y1, x2, y2, color); });
}

bool DDImage::AdditiveDrawLineAA(double, double, double, double, const Color&)
{
    return false;
}

bool DDImage::SurfaceFillSpansWithCoverage(const Span* spans, int count, const Color& color,
                                           const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows)
{
    return DrawLocked(*this, true,
                      [&](const SurfaceTarget& t) {
                          return Kest::SurfaceFillSpansWithCoverage(t, spans, count, color, coverage, mapX, mapY,
                                                                    mapPitch, mapRows);
                      });
}

// --- Blits ------------------------------------------------------------------------------------------------

bool DDImage::NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    MemoryImage* src = AsMemoryImage(source);
    if (src == nullptr)
        return false;
    src->mDrawn = true;
    src->UpdateAlphaFlags();
    const bool white = IsOpaqueWhite(color);
    auto* surfaceSource = dynamic_cast<DDImage*>(src);
    const bool onSurface = surfaceSource != nullptr && surfaceSource->Surface != nullptr;

    // Volatile pixels change every frame: blended straight from them, without building derived data.
    if (src->IsVolatile() && !onSurface && !VideoMemoryScreen && white)
    {
        const PixelSource pixels = PixelsOf(*src);
        return DrawLocked(*this, false,
                          [&](const SurfaceTarget& t)
                          { return pixels.IsValid() && SurfaceDirectBlit(t, x, y, pixels, srcRect); });
    }
    // A video-memory source onto a system-memory destination would be read back over the bus: done in
    // software instead.
    if (!src->HasAlpha() && white && onSurface && !(!UseVideoMemory && surfaceSource->UseVideoMemory))
        return HardwareCopy(*this, *surfaceSource, x, y, srcRect);
    const bool copy = !src->HasAlpha() && white;
    return BlitNative(*this, source, false,
                      [&](const SurfaceTarget& t, const SurfaceSource& native)
                      {
                          return copy ? SurfaceCopyBlit(t, x, y, native, srcRect)
                                      : SurfaceBlendBlit(t, x, y, native, srcRect, color, false);
                      });
}

bool DDImage::AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    return BlitNative(*this, source, true,
                      [&](const SurfaceTarget& t, const SurfaceSource& native)
                      { return SurfaceAdditiveBlit(t, x, y, native, srcRect, color, false); });
}

bool DDImage::NormalBlitMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    return BlitNative(*this, source, false,
                      [&](const SurfaceTarget& t, const SurfaceSource& native)
                      { return SurfaceBlendBlit(t, x, y, native, srcRect, color, true); });
}

bool DDImage::AdditiveBlitMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color)
{
    return BlitNative(*this, source, true,
                      [&](const SurfaceTarget& t, const SurfaceSource& native)
                      { return SurfaceAdditiveBlit(t, x, y, native, srcRect, color, true); });
}

bool DDImage::HardwareBlitTo3DSurface(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                                      int drawMode)
{
    auto* surfaceSource = dynamic_cast<DDImage*>(source);
    if (surfaceSource == nullptr || !surfaceSource->Surface || drawMode != 0 || !IsOpaqueWhite(color))
        return false;
    if (Display != nullptr && Display->Renderer && Display->Renderer->HasTransforms())
        return false;
    surfaceSource->UpdateAlphaFlags();
    if (surfaceSource->HasAlpha())
        return false;
    // While a scene is open the frame lives in the device and the scene's end writes it over the surface:
    // end it first, so the blit lands on the frame so far; the next drawing opens a scene on the result.
    if (Display != nullptr && Display->Renderer)
        Display->Renderer->EndOpenScene();
    HardwareCopy(*this, *surfaceSource, x, y, srcRect);
    return true;
}

bool DDImage::SurfaceBlitRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode, double angle, float centerX, float centerY)
{
    if (drawMode != 0 && drawMode != 1)
        return false;
    DoubleRect box;
    if (!MemoryImage::GetRotatedBounds(x, y, srcRect, clip, angle, box, centerX, centerY))
        return false;
    MemoryImage* src = AsMemoryImage(source);
    if (src == nullptr)
        return false;
    src->UpdateAlphaFlags();
    PixelSource pixels = PixelsOf(*src);
    // The run lengths let a turned walk skip what can only read transparent texels (a path step's cel is mostly
    // transparent); pixels that change every frame would rebuild them every frame. An unturned walk already
    // passes over transparent texels eight at a time, and finding the box of a large picture (the water's
    // bumps, 512 x 768, six times a frame) would cost more than the walk it saves.
    if (src->HasTrans() && !src->IsVolatile() && angle != 0.0)
        pixels.runs = src->GetRLAlphaData();
    return pixels.IsValid() && DrawLocked(*this, true,
                                          [&](const SurfaceTarget& t) {
                                              return SurfaceRotatedBlit(t, pixels, x, y, srcRect, clip, color, drawMode,
                                                                        angle, centerX, centerY);
                                          });
}

bool DDImage::SurfaceBlitStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                   const Color& color, int drawMode, bool nearest, bool mirror)
{
    if (drawMode != 0 && drawMode != 1)
        return false;
    DoubleRect from;
    Rect to;
    if (mirror ? !MemoryImage::ClipStretchRectsMirrored(srcRect, clip, destRect, from, to)
               : !MemoryImage::ClipStretchRects(srcRect, clip, destRect, from, to))
        return false;
    const bool white = IsOpaqueWhite(color);

    if (!mirror && nearest)
    {
        auto* surfaceSource = dynamic_cast<DDImage*>(source);
        if (surfaceSource != nullptr && white && drawMode == 0)
        {
            surfaceSource->UpdateAlphaFlags();
            if (!surfaceSource->HasAlpha() && surfaceSource->GetSurface())
            {
                const SurfaceRect sourceRect{static_cast<int>(from.mX), static_cast<int>(from.mY),
                                             static_cast<int>(from.mX + from.mWidth),
                                             static_cast<int>(from.mY + from.mHeight)};
                const SurfaceRect destination{to.mX, to.mY, to.mX + to.mWidth, to.mY + to.mHeight};
                return HardwareBlit(*this, *surfaceSource, sourceRect, destination);
            }
        }
    }
    MemoryImage* src = AsMemoryImage(source);
    if (src == nullptr)
        return false;

    if (!mirror && !nearest)
    {
        // Filtered into a transparent copy of the clipped size first, which is then blitted with the colour:
        // the colour acts once, on the copy. The blit does its own bookkeeping, and a blit that could not
        // draw must leave the memory copies, so nothing is reported here.
        MemoryImage copy(mApp);
        copy.Create(to.mWidth, to.mHeight);
        copy.StretchBlitSmooth(source, Rect(0, 0, to.mWidth, to.mHeight), from, color, drawMode);
        BlitImage(&copy, to.mX, to.mY, Rect(0, 0, to.mWidth, to.mHeight), color, drawMode);
        return false;
    }

    return BlitNative(*this, src, false,
                      [&](const SurfaceTarget& t, const SurfaceSource& native)
                      { return SurfaceStretchBlit(t, native, to, from, color, drawMode, mirror); });
}

bool DDImage::SurfaceBlitMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                const Color& color, int drawMode, const Rect& srcRect, bool linearFilter)
{
    return AsMemoryImage(source) != nullptr &&
           DrawRasterized(*this, clip,
                          [&](const SurfaceTarget& t, int format, const Rect& inside) {
                              BlitMatrixCore(source, x, y, matrix, inside, color, drawMode, srcRect, t.pixels, t.pitch,
                                             format, linearFilter);
                          });
}

bool DDImage::SurfaceBlitTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                                   const Color& color, int drawMode, float tx, float ty, bool linearFilter,
                                   const VisibleSpans* visible)
{
    // Hidden pixels are left only where the pictures drawn over them take the surface kernels, which store an
    // opaque pixel as it is; the memory kernels that draw on an unsuitable surface blend it with what lay under.
    const bool covered = !SurfaceUnsuitable();
    return AsMemoryImage(source) != nullptr && vertices != nullptr && triangleCount > 0 &&
           DrawRasterized(*this, clip,
                          [&](const SurfaceTarget& t, int format, const Rect& inside)
                          {
                              BlitTrianglesCore(source, vertices, triangleCount, inside, color, drawMode, t.pixels,
                                                t.pitch, format, tx, ty, linearFilter,
                                                covered || (visible != nullptr && visible->window) ? visible : nullptr);
                          });
}

} // namespace Kest
