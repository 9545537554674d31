// Surface images: the one-current-copy bookkeeping between the memory copies and the surface, the filling
// and read-back of surfaces, nested surface locks and the routing of every drawing operation.

#include "framework/display/dd_image.hpp"

#include "framework/display/dd_interface.hpp"
#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Kest
{
namespace
{

using namespace Platform;

// Returns the display of the current host. It is null when the current host is not a DisplayHost
// (dynamic_cast yields null) or when that host has no DD interface.
DDInterface* ProcessDisplay()
{
    auto* host = dynamic_cast<DisplayHost*>(MemoryImageHost::Current());
    return host != nullptr ? host->mDDInterface.get() : nullptr;
}

// One 0xAARRGGBB pixel in the surface layout: each channel's top n bits at the display's shift, under the
// surface's mask. Alpha is dropped.
struct SurfaceConverter
{
    // Each channel is shifted down so that its top n bits sit at bit 0, shifted up to the
    // display's position, and then masked. For example, with 5-bit red at shift 11 under mask
    // 0xF800, redDown is 19, and pixel 0xFF804020 gives (0xFF804020 >> 19) = 0x1FF0. Shifted left
    // by 11 and masked, that is 0x8000. Alpha and the other channels' bits land outside the mask
    // and are cut off.
    SurfaceConverter(const NativeDisplay& d, const PixelFormat& f)
        : redDown(24 - d.RedBits), greenDown(16 - d.GreenBits), blueDown(8 - d.BlueBits), redUp(d.RedShift),
          greenUp(d.GreenShift), blueUp(d.BlueShift), redMask(f.redMask), greenMask(f.greenMask), blueMask(f.blueMask)
    {
    }

    [[nodiscard]] std::uint32_t operator()(std::uint32_t p) const
    {
        return (((p >> redDown) << redUp) & redMask) | (((p >> greenDown) << greenUp) & greenMask) |
               (((p >> blueDown) << blueUp) & blueMask);
    }

    // The down shifts bring a channel's kept bits to the bottom; the up shifts place them where
    // the display's format wants them.
    int redDown, greenDown, blueDown, redUp, greenUp, blueUp;
    std::uint32_t redMask, greenMask, blueMask;
};

// Returns the byte address of row y. Pitch is the surface's row length in bytes and may exceed
// width times pixel size. The product is formed in ptrdiff_t, not int.
std::uint8_t* RowOf(const SurfaceDesc& desc, int y)
{
    return static_cast<std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
}

// The lowest value below `limit` that the set does not hold; limit itself when every value is taken.
std::uint32_t LowestFree(const std::vector<bool>& used, std::uint32_t limit)
{
    // This is a linear scan, so used must have at least limit entries. For example, used = {0, 1,
    // 3} with limit 65535 gives 2.
    for (std::uint32_t v = 0; v < limit; ++v)
        if (!used[v])
            return v;
    return limit;
}

} // namespace

// The MemoryImage base gets the display's App, or null without a display. The image registers
// itself with the display here, and the destructor deregisters it.
DDImage::DDImage(DDInterface* display) : MemoryImage(display != nullptr ? display->App : nullptr), Display(display)
{
    if (Display != nullptr)
        Display->AddDDImage(this);
}

// Takes the current host's display, which may be null. Without a display, CreateSurface always
// fails and most drawing takes the software path.
DDImage::DDImage() : DDImage(ProcessDisplay()) {}

DDImage::~DDImage()
{
    // The surface is unlocked and released before the image leaves the display's list.
    ReleaseSurface();
    if (Display != nullptr)
        Display->RemoveDDImage(this);
}

bool DDImage::IsDisplay3DSurface() const
{
    // Only the display's own draw surface in 3-D mode qualifies. Such an image is drawn by the
    // renderer, and LockSurface and UnlockSurface refuse it.
    return Display != nullptr && Display->Is3D && Surface && Surface == Display->DrawSurface;
}

bool DDImage::DrawsIn3D() const
{
    return IsDisplay3DSurface();
}

bool DDImage::IsCursorAreaImage() const
{
    return Display != nullptr &&
           (this == Display->OldCursorAreaImage.get() || this == Display->NewCursorAreaImage.get());
}

void DDImage::ReleaseSurface()
{
    // Nested LockSurface calls hold only one real lock (taken at count 0), so a single Unlock
    // balances any depth.
    if (Surface && LockCount > 0)
        Surface->Unlock();
    LockCount = 0;
    Surface.reset();
}

// --- Surface life -----------------------------------------------------------------------------------------

bool DDImage::CreateSurface()
{
    // An existing surface counts as success, so callers may call this repeatedly.
    if (Surface)
        return true;
    if (Display == nullptr)
        return false;
    // The alpha flags must be current before they are tested: images with alpha never get a
    // surface.
    UpdateAlphaFlags();
    if (mHasAlpha)
        return false;
    // Set only once a display exists and the image has no alpha, even when the size check below
    // fails. DropPixelBuffer and Reinitialize use this flag to make the surface again later.
    WantsSurface = true;
    if (mWidth <= 0 || mHeight <= 0)
        return false;
    // The surface is filled from the bits: rebuild them when the pixels live only in the palette form or in
    // derived data, so such an image never gets a blank surface.
    if (mBits.empty())
        MemoryImage::GetBits();

    // The display's lock is held through creation, lock, fill and unlock.
    std::lock_guard<std::recursive_mutex> guard(Display->GetLock());
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // UseVideoMemory picks the memory; ChooseVideoMemory changes it by dropping the surface so
    // that it is remade here.
    desc.caps = UseVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    desc.width = mWidth;
    desc.height = mHeight;
    // A negative result is failure; the pointer is reset so that no half-made surface stays.
    if (Display->CreateSurface(desc, Surface) < 0)
    {
        Surface.reset();
        return false;
    }
    // The surface exists now, so this locks it directly and LockCount goes from 0 to 1. On failure
    // the count stays 0, so no Unlock is owed.
    if (!LockSurface())
    {
        Surface.reset();
        return false;
    }
    // The fill writes through LockedDesc, which is valid only while locked. The unlock comes
    // before any release.
    const bool filled = FillSurfaceFromBits();
    UnlockSurface();
    if (!filled)
    {
        // The fill refuses pixel depths other than 16 and 32 bits. The unfilled surface is
        // dropped, so it never becomes the image's copy.
        ReleaseSurface();
        return false;
    }
    return true;
}

bool DDImage::FillSurfaceFromBits()
{
    // This needs a locked surface (LockedDesc filled) and mBits holding PixelCount pixels. Pixels
    // with alpha 255 get their converted colour; with transparency, every other pixel gets the
    // colour key.
    const int depth = static_cast<int>(LockedDesc.pixelFormat.rgbBitCount);
    if ((depth != 16 && depth != 32) || Display == nullptr)
        return false;
    const SurfaceConverter convert(*Display, LockedDesc.pixelFormat);
    const std::uint32_t* bits = mBits.data();
    const std::size_t count = PixelCount();
    const auto width = static_cast<std::size_t>(mWidth);

    if (depth == 16)
    {
        std::vector<std::uint16_t> converted(count);
        std::uint16_t key = 0;
        bool keyFound = false;
        for (std::size_t i = 0; i < count; ++i)
        {
            converted[i] = static_cast<std::uint16_t>(convert(bits[i]));
            // The key candidate is the converted colour of the first pixel that is not fully
            // opaque.
            if (!keyFound && (bits[i] >> 24) < 255)
            {
                key = converted[i];
                keyFound = true;
            }
        }
        if (mHasTrans)
        {
            bool clash = false;
            // An opaque pixel that converts to the key would vanish in a keyed blit, so such a
            // clash forces a new key.
            for (std::size_t i = 0; i < count && !clash; ++i)
                clash = (bits[i] >> 24) == 255 && converted[i] == key;
            if (clash)
            {
                // There is one entry per 16-bit value. Pixels with alpha 0 are not counted, since
                // they become the key anyway.
                std::vector<bool> used(65536, false);
                for (std::size_t i = 0; i < count; ++i)
                    if ((bits[i] >> 24) > 0)
                        used[converted[i]] = true;
                // The key becomes the lowest value that no counted pixel converts to, or 65535
                // when every lower value is taken.
                key = static_cast<std::uint16_t>(LowestFree(used, 65535));
            }
            for (int y = 0; y < mHeight; ++y)
            {
                auto* row = reinterpret_cast<std::uint16_t*>(RowOf(LockedDesc, y));
                const std::size_t base = static_cast<std::size_t>(y) * width;
                for (std::size_t x = 0; x < width; ++x)
                    row[x] = (bits[base + x] >> 24) == 255 ? converted[base + x] : key;
            }
            // Low and high are the same, so exactly one colour is transparent when this surface is
            // the source of a blit.
            const ColorKey colorKey{key, key};
            Surface->SetColorKey(DDCKEY_SRCBLT, &colorKey);
        }
        else
        {
            // Without transparency, converted rows are copied whole, width times 2 bytes each, one
            // row a pitch apart.
            for (int y = 0; y < mHeight; ++y)
                std::memcpy(RowOf(LockedDesc, y), converted.data() + static_cast<std::size_t>(y) * width,
                            width * sizeof(std::uint16_t));
        }
        return true;
    }

    // At 32 bits the key candidate is the first non-opaque pixel's raw value. The clash test below
    // compares only the low 24 bits.
    if (mHasTrans)
    {
        std::uint32_t key = 0;
        for (std::size_t i = 0; i < count; ++i)
            if ((bits[i] >> 24) < 255)
            {
                key = bits[i];
                break;
            }
        bool clash = false;
        for (std::size_t i = 0; i < count && !clash; ++i)
            clash = (bits[i] >> 24) == 255 && (bits[i] & 0xFFFFFFu) == (key & 0xFFFFFFu);
        if (clash)
        {
            // There is one entry per 24-bit colour.
            std::vector<bool> used(1u << 24, false);
            for (std::size_t i = 0; i < count; ++i)
                if ((bits[i] >> 24) > 0)
                    used[bits[i] & 0xFFFFFFu] = true;
            // The search limit is 0xFFFFFF, the largest 24-bit value.
            key = LowestFree(used, 0xFFFFFFu);
        }
        for (int y = 0; y < mHeight; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*>(RowOf(LockedDesc, y));
            const std::size_t base = static_cast<std::size_t>(y) * width;
            for (std::size_t x = 0; x < width; ++x)
                row[x] = (bits[base + x] >> 24) == 255 ? convert(bits[base + x]) : key;
        }
        const ColorKey colorKey{key, key};
        Surface->SetColorKey(DDCKEY_SRCBLT, &colorKey);
        return true;
    }
    // For an image without transparency, every pixel is converted and its alpha is dropped.
    for (int y = 0; y < mHeight; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(RowOf(LockedDesc, y));
        const std::size_t base = static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            row[x] = convert(bits[base + x]);
    }
    return true;
}

const std::shared_ptr<Platform::Surface>& DDImage::GetSurface()
{
    // The surface is made lazily. The returned pointer stays null when creation fails.
    if (!Surface)
        CreateSurface();
    return Surface;
}

void DDImage::DeleteSurface()
{
    if (!Surface)
        return;
    // Before the surface goes, the pixels are read back into bits, unless bits, the palette form
    // or texture data already hold them. This way the image never loses its only copy.
    if (mBits.empty() && !InPaletteForm() && mTextureData == nullptr)
        GetBits();
    ReleaseSurface();
}

void DDImage::DeleteAllBuffers()
{
    // Every memory copy is cleared, leaving the surface as the only copy of the pixels; the size
    // is kept.
    mBits.clear();
    mNativeAlphaData.clear();
    mRLAdditiveData.clear();
    mRLAlphaData.clear();
    mAlphaStretches.clear();
    mPalette.clear();
    mPaletteIndices.clear();
}

void DDImage::OnSurfaceDrawn()
{
    // After a surface kernel has drawn, the memory copies are stale. The change count rises so
    // that anything compared against it sees new pixels.
    DeleteAllBuffers();
    ++mChangeCount;
}

std::uint64_t DDImage::SurfaceWriteCount() const
{
    // Returns 0 when there is no surface.
    return Surface ? Surface->GetWriteCount() : 0;
}

void DDImage::NoteDrawnSince(std::uint64_t since, const std::vector<Rect>& areas)
{
    if (!Surface)
        return;
    std::vector<SurfaceRect> rects;
    rects.reserve(areas.size());
    for (const Rect& area : areas)
        rects.push_back(SurfaceRect{area.mX, area.mY, area.mX + area.mWidth, area.mY + area.mHeight});
    Surface->NoteWrittenSince(since, rects.data(), static_cast<int>(rects.size()));
}

void DDImage::ChooseVideoMemory(bool useVideoMemory)
{
    // Choosing the current memory again changes nothing. Otherwise the surface is read into bits
    // before release, and the next CreateSurface makes it in the other memory.
    if (useVideoMemory == UseVideoMemory)
        return;
    UseVideoMemory = useVideoMemory;
    GetBits();
    ReleaseSurface();
}

bool DDImage::CreateSurfaceFromPixels()
{
    return CreateSurface();
}

bool DDImage::LockSurface()
{
    // Locks nest. Only the outermost call really locks, and only then is LockedDesc reset, so
    // nested callers share one description.
    if (IsDisplay3DSurface())
        return false;
    if (LockCount == 0)
    {
        LockedDesc = SurfaceDesc{};
        // When no surface exists, CreateSurface makes, fills and unlocks one, bringing the count
        // back to 0. The Lock below then takes the real lock.
        if (!Surface && !CreateSurface())
            return false;
        // DDLOCK_WAIT waits while the surface is busy. On failure LockCount stays 0.
        if (!Surface || Surface->Lock(nullptr, LockedDesc, DDLOCK_WAIT) < 0)
            return false;
    }
    ++LockCount;
    return true;
}

bool DDImage::UnlockSurface()
{
    if (IsDisplay3DSurface())
        return false;
    // An unlock without its lock would unbalance the count; it changes nothing.
    if (LockCount <= 0)
        return false;
    // The real Unlock happens only when the outermost lock ends.
    if (--LockCount == 0 && Surface)
        Surface->Unlock();
    return true;
}

void DDImage::SetSurface(const std::shared_ptr<Platform::Surface>& surface)
{
    // An adopted surface replaces any own one. From here on, the drop and purge methods leave the
    // image alone.
    ReleaseSurface();
    SurfaceAdopted = true;
    Surface = surface;
    // A surface of another size redefines the image: its size becomes the image's.
    if (Surface && (Surface->GetWidth() != mWidth || Surface->GetHeight() != mHeight))
    {
        // Memory copies of another size would be read at the new one: the surface is the pixels now.
        DeleteAllBuffers();
        mWidth = Surface->GetWidth();
        mHeight = Surface->GetHeight();
    }
    VideoMemoryScreen = false;
}

// --- Memory-image operations ------------------------------------------------------------------------------

std::uint32_t* DDImage::GetBits()
{
    if (!mBits.empty())
        return mBits.data();
    // Without a surface, the base class supplies the bits. With one, the surface is read back,
    // unless the image is a video-memory screen, has no display, or cannot be locked; in those
    // cases null is returned.
    if (!Surface)
        return MemoryImage::GetBits();
    if (VideoMemoryScreen || Display == nullptr || !LockSurface())
        return nullptr;

    AllocateBits();
    const int depth = static_cast<int>(LockedDesc.pixelFormat.rgbBitCount);
    if (depth == 16 || depth == 32)
    {
        const NativeDisplay& d = *Display;
        // The key comparison below uses only the colour bits.
        const std::uint32_t rgbMask =
            LockedDesc.pixelFormat.redMask | LockedDesc.pixelFormat.greenMask | LockedDesc.pixelFormat.blueMask;
        ColorKey key;
        // When the surface has no source colour key, every pixel comes back opaque.
        const bool keyed = Surface->GetColorKey(DDCKEY_SRCBLT, key) >= 0;
        const auto width = static_cast<std::size_t>(mWidth);
        // An image resized away from its surface reads only what the surface has; the rest stays 0.
        const std::size_t columns = std::min(width, static_cast<std::size_t>(std::max(LockedDesc.width, 0)));
        const int rows = std::min(mHeight, LockedDesc.height);
        for (int y = 0; y < rows; ++y)
        {
            const std::uint8_t* row = RowOf(LockedDesc, y);
            std::uint32_t* out = mBits.data() + static_cast<std::size_t>(y) * width;
            for (std::size_t x = 0; x < columns; ++x)
            {
                std::uint32_t s;
                if (depth == 16)
                {
                    std::uint16_t v;
                    std::memcpy(&v, row + x * 2, 2);
                    s = v;
                }
                else
                    std::memcpy(&s, row + x * 4, 4);
                // Shifting right and then left by 8 minus the bit count puts the channel's top
                // bits at the top of a byte; & 255 removes neighbouring channels. For example,
                // 5-bit red at shift 11 with s = 0xF800 gives 0x1F << 3 = 0xF8. For 6-bit green at
                // shift 5, the red bits above land past bit 7 and are masked off.
                const std::uint32_t r = ((s >> d.RedShift) << (8 - d.RedBits)) & 255;
                const std::uint32_t g = ((s >> d.GreenShift) << (8 - d.GreenBits)) & 255;
                const std::uint32_t b = ((s >> d.BlueShift) << (8 - d.BlueBits)) & 255;
                // Pixels carrying the colour key were transparent when the surface was filled; they come
                // back transparent, so a read-back never turns a sprite's hole into a coloured box.
                const std::uint32_t colour = s & rgbMask;
                // A pixel is transparent when its colour lies within the key's low..high range,
                // after both are masked.
                const bool transparent = keyed && colour >= (key.low & rgbMask) && colour <= (key.high & rgbMask);
                out[x] = (transparent ? 0u : 0xFF000000u) | (r << 16) | (g << 8) | b;
            }
        }
    }
    // Balances the lock above. The bits now sit beside the surface as a second copy.
    UnlockSurface();
    return mBits.data();
}

void DDImage::DropPixelBuffer()
{
    // An adopted surface is what the display shows, so its image keeps every copy.
    if (SurfaceAdopted)
        return;
    mPurgeRequested = true;
    UpdateAlphaFlags();
    // The 3-D case is taken from the display, or from the app when there is no display.
    const bool in3D = Display != nullptr ? Display->Is3D : (mApp != nullptr && mApp->Is3DAccelerated());
    if (in3D)
    {
        // In 3-D, surfaces are not kept: the pixels are read into bits first and then the surface
        // is released.
        if (Surface)
        {
            GetBits();
            ReleaseSurface();
        }
        MemoryImage::DropPixelBuffer();
        return;
    }
    // CreateSurface also returns true for an existing surface. Either way, that surface then holds
    // the pixels.
    if (WantsSurface && CreateSurface())
    {
        // The surface is the only copy now.
        mBits.clear();
        mPaletteIndices.clear();
        mPalette.clear();
        return;
    }
    MemoryImage::DropPixelBuffer();
}

void DDImage::DropExtraBuffers()
{
    if (SurfaceAdopted)
        return;
    MemoryImage::DropExtraBuffers();
    // DeleteSurface reads the surface back first when no other copy is left.
    DeleteSurface();
}

void DDImage::Reinitialize()
{
    MemoryImage::Reinitialize();
    // A surface wanted before is made again from the reinitialized pixels.
    if (WantsSurface)
        CreateSurface();
}

void DDImage::OnPixelsChanged()
{
    // The base class handles its own bookkeeping first. What follows depends on whether the
    // surface is the image's own or adopted.
    MemoryImage::OnPixelsChanged();
    if (!Surface)
        return;
    if (!SurfaceAdopted)
    {
        // Dropping an own surface makes the next CreateSurface refill it from the changed bits.
        ReleaseSurface(); // the bits are the current copy
        return;
    }
    // An adopted surface is what the display shows: software drawing goes into it, and it stays the only
    // copy (the display writes into it behind the image's back, so kept bits would go stale).
    if (!mBits.empty() && Surface->GetWidth() == mWidth && Surface->GetHeight() == mHeight && LockSurface())
    {
        const bool hadTrans = mHasTrans;
        // Transparency is switched off for the fill, so every pixel is written with its colour and
        // no colour key is set on the display's surface.
        mHasTrans = false;
        FillSurfaceFromBits();
        mHasTrans = hadTrans;
        UnlockSurface();
        // Runs only when the sizes match and the lock succeeds; otherwise the bits stay as they
        // are.
        DeleteAllBuffers();
    }
}

void DDImage::UpdateAlphaFlags()
{
    // While a surface exists, the flags keep the values they had before it was made.
    if (Surface)
        return;
    MemoryImage::UpdateAlphaFlags();
}

void DDImage::DropNativeData()
{
    // Adopted surfaces and their buffers are left untouched.
    if (SurfaceAdopted)
        return;
    MemoryImage::DropNativeData();
    DeleteSurface();
}

void DDImage::Create(int width, int height)
{
    // Create(-5, 10), for example, gives a 0 x 10 image with no pixels. OnPixelsChanged then drops
    // an own surface, while an adopted one, with no bits to copy, is kept.
    mBits.clear();
    // A palette form of the old size would be read with the new one.
    mPalette.clear();
    mPaletteIndices.clear();
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    OnPixelsChanged();
}

bool DDImage::Palettize()
{
    // On success the surface goes. DeleteSurface reads nothing back while bits or the palette form
    // hold the pixels.
    const bool result = MemoryImage::Palettize();
    if (result)
        DeleteSurface();
    return result;
}

// --- Routing ----------------------------------------------------------------------------------------------

bool DDImage::CanDrawInSoftware()
{
    // Software drawing needs bits. For a surface image, this reads the surface back, which can
    // fail.
    return GetBits() != nullptr;
}

bool DDImage::SurfaceUnsuitable() const
{
    // Surface kernels take only images without alpha or transparency on a 2-D display; any of
    // these conditions sends drawing to software.
    return Display == nullptr || mHasAlpha || mHasTrans || Display->Is3D;
}

template <class In3D, class Software, class OnSurface>
bool DDImage::Route(In3D&& in3D, bool inSoftware, Software&& software, OnSurface&& onSurface)
{
    // There are three ways to draw. The display's 3-D surface goes to the renderer, and only this
    // way returns true. Software is chosen by inSoftware and runs only when bits can be had.
    // Otherwise the surface kernel runs.
    if (IsDisplay3DSurface())
    {
        if (Display->Renderer)
            in3D(*Display->Renderer);
        return true;
    }
    if (inSoftware)
    {
        if (CanDrawInSoftware())
            software();
        return false;
    }
    // A kernel returning true means the surface changed, so the memory copies are dropped. When it
    // returns false, for example for a draw mode it does not handle, the copies stay.
    if (onSurface())
        OnSurfaceDrawn();
    return false;
}

template <class In3D, class OnSurface> bool DDImage::Route(In3D&& in3D, OnSurface&& onSurface)
{
    // This form never takes the software path: off the 3-D surface, the surface kernel is always
    // tried.
    return Route(
        std::forward<In3D>(in3D), false, [] {}, std::forward<OnSurface>(onSurface));
}

bool DDImage::FillPolygonAccelerated(const Point* points, int count, const Rect& clip, const Color& color, int drawMode,
                                     int tx, int ty, bool convex)
{
    // The surface step draws nothing, so false tells the caller that only a 3-D surface was drawn.
    return Route([&](DisplayRenderer& r) { r.FillPolygon(points, count, clip, color, drawMode, tx, ty, convex); },
                 [] { return false; });
}

void DDImage::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    // The flags must be current before SurfaceUnsuitable is evaluated as an argument.
    UpdateAlphaFlags();
    // The surface kernels cover draw mode 0 (normal) and mode 1 (additive); any other mode draws
    // nothing on a surface.
    Route([&](DisplayRenderer& r) { r.FillRect(rect, color, drawMode); }, SurfaceUnsuitable(),
          [&] { MemoryImage::FillRect(rect, color, drawMode); },
          [&] { return drawMode == 0 ? NormalFillRect(rect, color) : drawMode == 1 && AdditiveFillRect(rect, color); });
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    Route([&](DisplayRenderer& r) { r.DrawLine(x1, y1, x2, y2, color, drawMode); }, SurfaceUnsuitable(),
          [&] { MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode); },
          [&]
          {
              // Straight lines are rectangles; FillRect routes them itself.
              if (y1 == y2)
              {
                  // For example, (5, 3) to (1, 3) becomes Rect(1, 3, 5, 1). Coordinates are
                  // truncated toward zero.
                  const double left = std::min(x1, x2);
                  const double right = std::max(x1, x2);
                  FillRect(Rect(static_cast<int>(left), static_cast<int>(y1),
                                static_cast<int>(right) - static_cast<int>(left) + 1, static_cast<int>(y2 - y1 + 1)),
                           color, drawMode);
                  // FillRect has already done its own routing and bookkeeping, so false keeps
                  // OnSurfaceDrawn from running a second time.
                  return false;
              }
              if (x1 == x2)
              {
                  // For example, (2, 7) to (2, 4) becomes Rect(2, 4, 1, 4).
                  const double top = std::min(y1, y2);
                  const double bottom = std::max(y1, y2);
                  FillRect(Rect(static_cast<int>(x1), static_cast<int>(top), static_cast<int>(x2 - x1 + 1),
                                static_cast<int>(bottom) - static_cast<int>(top) + 1),
                           color, drawMode);
                  return false;
              }
              // The flags are refreshed before the surface line kernels run.
              UpdateAlphaFlags();
              return drawMode == 0 ? NormalDrawLine(x1, y1, x2, y2, color)
                                   : drawMode == 1 && AdditiveDrawLine(x1, y1, x2, y2, color);
          });
}

void DDImage::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    // The software path draws the plain line: the anti-aliased one is a surface kernel only.
    Route([&](DisplayRenderer& r) { r.DrawLine(x1, y1, x2, y2, color, drawMode); }, SurfaceUnsuitable(),
          [&] { MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode); },
          [&]
          {
              if (y1 == y2 || x1 == x2)
              {
                  // Horizontal and vertical lines go through DrawLine, which fills them as
                  // rectangles without anti-aliasing.
                  DrawLine(x1, y1, x2, y2, color, drawMode);
                  return false;
              }
              UpdateAlphaFlags();
              return drawMode == 0 ? NormalDrawLineAA(x1, y1, x2, y2, color)
                                   : drawMode == 1 && AdditiveDrawLineAA(x1, y1, x2, y2, color);
          });
}

void DDImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                                    const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows)
{
    // An empty span list or a null one draws nothing.
    if (count <= 0 || spans == nullptr)
        return;
    auto in3D = [&](DisplayRenderer&)
    {
        // Drawn into a temporary image over the spans' bounding box, which is then blitted.
        int left = spans[0].x;
        // Each span covers one row, so only y bounds the box vertically. For example, spans (10,
        // 5, width 4) and (8, 6, width 3) give left 8, right 13, top 5, bottom 6, which is a 6 x 2
        // box.
        int top = spans[0].y;
        int right = spans[0].x + spans[0].width - 1;
        int bottom = spans[0].y;
        for (int i = 1; i < count; ++i)
        {
            left = std::min(left, spans[i].x);
            top = std::min(top, spans[i].y);
            right = std::max(right, spans[i].x + spans[i].width - 1);
            bottom = std::max(bottom, spans[i].y);
        }
        // The spans and the coverage map's origin are moved by the same offset, so that coverage
        // stays aligned with the box.
        std::vector<Span> local(spans, spans + count);
        for (Span& span : local)
        {
            span.x -= left;
            span.y -= top;
        }
        MemoryImage box(mApp);
        box.Create(right - left + 1, bottom - top + 1);
        box.Clear();
        box.FillSpansWithCoverage(local.data(), count, color, drawMode, coverage, mapX - left, mapY - top, mapPitch,
                                  mapRows);
        // The box's colour was applied when filling, so the blit uses opaque white and the same
        // draw mode.
        BlitImage(&box, left, top, Rect(0, 0, box.GetWidth(), box.GetHeight()), kOpaqueWhite, drawMode);
    };
    // Software is used only without a display. Otherwise the surface kernel draws even with alpha
    // present.
    Route(
        in3D, Display == nullptr,
        [&]
        { MemoryImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, mapX, mapY, mapPitch, mapRows); },
        [&] { return SurfaceFillSpansWithCoverage(spans, count, color, coverage, mapX, mapY, mapPitch, mapRows); });
}

void DDImage::BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (source == nullptr)
        return;
    // The source is marked as drawn before any routing.
    source->mDrawn = true;
    UpdateAlphaFlags();
    // A hardware blit is tried first on the 3-D surface. If it reports false, Route hands the blit
    // to the renderer.
    if (IsDisplay3DSurface() && HardwareBlitTo3DSurface(source, x, y, srcRect, color, drawMode))
        return;
    // Cursor-area images keep surface kernels even on a 3-D display; other images there draw in
    // software.
    Route([&](DisplayRenderer& r)
          { r.Blit(source, static_cast<float>(x), static_cast<float>(y), srcRect, color, drawMode, false); },
          Display == nullptr || mHasAlpha || mHasTrans || (Display->Is3D && !IsCursorAreaImage()),
          [&] { MemoryImage::BlitImage(source, x, y, srcRect, color, drawMode); },
          [&]
          {
              return drawMode == 0 ? NormalBlit(source, x, y, srcRect, color)
                                   : drawMode == 1 && AdditiveBlit(source, x, y, srcRect, color);
          });
}

void DDImage::BlitImageMirror(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (source == nullptr)
        return;
    UpdateAlphaFlags();
    // This blit never takes the software path.
    Route([&](DisplayRenderer& r)
          { r.BlitMirror(source, static_cast<float>(x), static_cast<float>(y), srcRect, color, drawMode, false); },
          [&]
          {
              return drawMode == 0 ? NormalBlitMirror(source, x, y, srcRect, color)
                                   : drawMode == 1 && AdditiveBlitMirror(source, x, y, srcRect, color);
          });
}

void DDImage::BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                             int drawMode)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    auto in3D = [&](DisplayRenderer& r)
    {
        // The placed rectangle is intersected with the clip. For example, x = 10.5 with a 20 x 10
        // source and clip (0, 0, 25, 100) leaves width 25 - 10.5 = 14.5, which is under 20, so the
        // clipped BlitFloat is used. An unclipped placement is a plain Blit, and an empty one
        // draws nothing.
        const DoubleRect placed(x, y, srcRect.mWidth, srcRect.mHeight);
        const DoubleRect clipD(clip.mX, clip.mY, clip.mWidth, clip.mHeight);
        const double left = std::max(placed.mX, clipD.mX);
        const double top = std::max(placed.mY, clipD.mY);
        const double width = std::min(placed.mX + placed.mWidth, clipD.mX + clipD.mWidth) - left;
        const double height = std::min(placed.mY + placed.mHeight, clipD.mY + clipD.mHeight) - top;
        if (width <= 0.0 || height <= 0.0)
            return;
        if (width == placed.mWidth && height == placed.mHeight)
            r.Blit(source, x, y, srcRect, color, drawMode, true);
        else
            r.BlitFloat(source, x, y, srcRect, clip, color, drawMode);
    };
    // Off the 3-D surface a fractional placement is a rotated blit by no angle, which routes itself.
    Route(in3D,
          [&]
          {
              // Angle 0 keeps the image unrotated, and BlitImageRotated does its own software or
              // surface routing.
              BlitImageRotated(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
              return false;
          });
}

void DDImage::BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                               const Color& color, int drawMode, double angle, float centerX, float centerY)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    // On a video-memory screen nothing is drawn; the source is still marked as drawn.
    if (VideoMemoryScreen)
        return;
    UpdateAlphaFlags();
    Route([&](DisplayRenderer& r)
          { r.BlitRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY); },
          SurfaceUnsuitable(),
          [&] { MemoryImage::BlitImageRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY); },
          [&] { return SurfaceBlitRotated(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY); });
}

void DDImage::BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode, bool nearest)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    UpdateAlphaFlags();
    // Nearest-neighbour stretching may use the surface kernel despite alpha or transparency.
    // Filtered stretching goes to software when the surface is unsuitable, and a missing display
    // always means software.
    Route([&](DisplayRenderer& r)
          { r.BlitStretched(source, destRect, srcRect, clip, color, drawMode, nearest, false); },
          Display == nullptr || (!nearest && SurfaceUnsuitable()),
          [&] { MemoryImage::BlitImageStretched(source, destRect, srcRect, clip, color, drawMode, nearest); },
          [&] { return SurfaceBlitStretched(source, destRect, srcRect, clip, color, drawMode, nearest, false); });
}

void DDImage::BlitImageStretchedMirror(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                       const Color& color, int drawMode, bool nearest)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    UpdateAlphaFlags();
    // The last argument, true, mirrors the image, both in 3-D and on the surface. There is no
    // software path.
    Route([&](DisplayRenderer& r) { r.BlitStretched(source, destRect, srcRect, clip, color, drawMode, nearest, true); },
          [&] { return SurfaceBlitStretched(source, destRect, srcRect, clip, color, drawMode, nearest, true); });
}

void DDImage::BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                              const Color& color, int drawMode, const Rect& srcRect, bool linearFilter)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    // Surface kernels are always tried off the 3-D surface; the alpha flags are not refreshed
    // here.
    Route([&](DisplayRenderer& r)
          { r.BlitMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, linearFilter, true); },
          [&] { return SurfaceBlitMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, linearFilter); });
}

void DDImage::BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                                    const Color& color, int drawMode, float tx, float ty, bool linearFilter,
                                    const VisibleSpans* visible)
{
    if (source == nullptr)
        return;
    source->mDrawn = true;
    Route([&](DisplayRenderer& r)
          { r.BlitTriangles(source, vertices, triangleCount, clip, color, drawMode, tx, ty, linearFilter); },
          [&]
          {
              // The visible spans reach only the surface kernel; the renderer call does not take
              // them.
              return SurfaceBlitTriangles(source, vertices, triangleCount, clip, color, drawMode, tx, ty, linearFilter,
                                          visible);
          });
}

std::unique_ptr<DDImage> LoadDDImageFile(DDInterface* display, const std::string& fileName, bool commit,
                                         bool lookForCompanion)
{
    // Returns null when the file cannot be loaded. The display may be null, giving an image that
    // draws in software.
    std::unique_ptr<ImageLib::Image> file = ImageLib::LoadImage(fileName, lookForCompanion);
    if (!file)
        return nullptr;
    auto image = std::make_unique<DDImage>(display);
    image->mName = fileName;
    // The image takes the file's pixels and size, and commit is passed through to SetBits.
    image->SetBits(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
    return image;
}

} // namespace Kest
