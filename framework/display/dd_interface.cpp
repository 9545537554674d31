// The display: start, present, cursor drawing and the bookkeeping around the display device.
//
// Every start begins from nothing (Cleanup) and builds, in order: the device, the 3-D test, the sizes and
// aspect, the primary (and back buffer in full screen), the draw surface, the clipper, the refresh rate,
// the cursor areas, the pixel format and the screen image. A failing step records its step text and the
// result's name in ErrorText and returns its result code; what was built stays until the next Cleanup.

#include "framework/display/dd_interface.hpp"

#include "engine/helpers.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/directx_errors.hpp"
#include "framework/display/surface_kernels.hpp"
#include "platform/clock.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace Kest
{

// Filled in by CreateSurface from the primary's masks: true when the blue mask lies below the
// green one and the green below the red. Every surface target built by LockedTarget passes it to
// MakeSurfaceTarget, so it has to be set before the kernels draw.
bool gDisplayRGBOrder = false;

namespace
{

using namespace Platform;

// Installed through SetDisplayRendererMaker and read only in the DDInterface constructor, so it
// must be set before an interface is made. While it is null, Renderer stays empty, and a 3-D start
// then ends with RESULT_3D_FAIL.
DisplayRendererMaker gRendererMaker = nullptr;
// Read by RunD3DTest. While it is null no 3-D test runs and Is3D keeps its value.
DisplayTesterMaker gTesterMaker = nullptr;

constexpr std::uint32_t kFullScreen32BitVideoMemory = 0x2300000; // more than 35 MB of video memory: 32 bits
// The present's blits onto the screen: a picture scaled there (a full-screen 3-D frame on a wider screen) is
// stretched smoothly, as the software path's full-screen scaler does; other blits keep the nearest stretch.
constexpr std::uint32_t kPresentBlt = DDBLT_WAIT | kBltSmoothStretch;

// Developer trace of each start, on the debugger output.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in printf style through VFormatString. The format attribute on the declaration lets the
// compiler check the arguments of each Trace call.
void Trace(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    const std::string text = VFormatString(format, values);
    va_end(values);
    DebugOutput(text);
}

// Turns position plus size into exclusive right and bottom edges. For example, Rect(10, 20, 30,
// 40) becomes left 10, top 20, right 40, bottom 60.
SurfaceRect ToSurfaceRect(const Rect& r)
{
    return {r.mX, r.mY, r.mX + r.mWidth, r.mY + r.mHeight};
}

// One 0xAARRGGBB pixel in a surface layout: each channel's top bits at the display's shift, under the
// surface's mask; alpha dropped.
std::uint32_t ToSurfacePixel(std::uint32_t p, const NativeDisplay& d, const PixelFormat& f)
{
    // Shifts each channel's top bits down to bit 0, then up to the display's shift. With a 5-6-5
    // layout, red is p >> 19 << 11, and green is p >> 10 << 5. The masks cut off the lower
    // channels and the alpha byte that ride along.
    return (((p >> (24 - d.RedBits)) << d.RedShift) & f.redMask) |
           (((p >> (16 - d.GreenBits)) << d.GreenShift) & f.greenMask) |
           (((p >> (8 - d.BlueBits)) << d.BlueShift) & f.blueMask);
}

void WriteSurfacePixel(std::uint8_t* p, int bytes, std::uint32_t value)
{
    // memcpy writes to addresses that may not be aligned. Any size other than 2 writes four bytes,
    // and CopyBitmapToSurface only calls it with 2 or 4.
    if (bytes == 2)
    {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(p, &v, 2);
        return;
    }
    std::memcpy(p, &value, 4);
}

} // namespace

// --- AspectRatio and the host -----------------------------------------------------------------------------

void AspectRatio::Set(int width, int height)
{
    // Reduces by the greatest common divisor (Euclid). For example, 1920 x 1080 gives gcd 120 and
    // so 16:9, and 800 x 600 gives 4:3. Only two zero sizes leave a zero divisor; the ratio then
    // keeps its previous terms.
    int a = width;
    int b = height;
    while (b != 0)
    {
        const int t = a % b;
        a = b;
        b = t;
    }
    if (a == 0)
        return;
    Numerator = width / a;
    Denominator = height / a;
}

bool AspectRatio::IsNarrowerThan(const AspectRatio& other) const
{
    // 64-bit products: the reduced terms of screen ratios never need more, so the result is the 32-bit one.
    const std::int64_t a = Numerator;
    const std::int64_t b = Denominator;
    const std::int64_t c = other.Numerator;
    const std::int64_t d = other.Denominator;
    if (b == 0 || d == 0)
        return false;
    // Compares a/b with c/d by integer division in both directions. For 4:3 against 16:9, 4*9/3 =
    // 12 < 16, so the result is true. For 16:9 against 4:3, 16*3/9 = 5 is not below 4, and 16 is
    // not below 4*9/3 = 12, so the result is false. A zero denominator on either side always gives
    // false.
    return (a * d) / b < c || a < (c * b) / d;
}

DisplayHost::~DisplayHost() = default;

const NativeDisplay* DisplayHost::GetNativeDisplay() const
{
    // Yields null while no interface exists or its BitsPerPixel is still zero, so callers never
    // get a display with no pixel format.
    return mDDInterface && mDDInterface->BitsPerPixel != 0 ? mDDInterface.get() : nullptr;
}

bool DisplayHost::Is3DAccelerated() const
{
    return mDDInterface && mDDInterface->Is3D;
}

void DisplayHost::DropImageTexture(MemoryImage* image)
{
    if (mDDInterface)
        mDDInterface->DropImageTexture(image);
}

bool DisplayHost::ReadBackTexture(MemoryImage* image)
{
    // False when there is no interface or no renderer, as well as when the renderer cannot read
    // the texture back.
    return mDDInterface && mDDInterface->Renderer && mDDInterface->Renderer->ReadBackTexture(image);
}

void SetDisplayRendererMaker(DisplayRendererMaker maker)
{
    gRendererMaker = maker;
}

void SetDisplayTesterMaker(DisplayTesterMaker maker)
{
    gTesterMaker = maker;
}

std::string DisplayResultToString(int result)
{
    // Only the codes listed here get their own name; any other value gives RESULT_UNKNOWN.
    switch (result)
    {
    case DDInterface::RESULT_OK:
        return "RESULT_OK";
    case DDInterface::RESULT_FAIL:
        return "RESULT_FAIL";
    case DDInterface::RESULT_DD_CREATE_FAIL:
        return "RESULT_DD_CREATE_FAIL";
    case DDInterface::RESULT_SURFACE_FAIL:
        return "RESULT_SURFACE_FAIL";
    case DDInterface::RESULT_EXCLUSIVE_FAIL:
        return "RESULT_EXCLUSIVE_FAIL";
    case DDInterface::RESULT_DISPCHANGE_FAIL:
        return "RESULT_DISPCHANGE_FAIL";
    case DDInterface::RESULT_INVALID_COLORDEPTH:
        return "RESULT_INVALID_COLORDEPTH";
    default:
        return "RESULT_UNKNOWN";
    }
}

// --- Construction -----------------------------------------------------------------------------------------

DDInterface::DDInterface(DisplayHost* app) : App(app)
{
    // The renderer is made once per interface. Cleanup only calls its Cleanup, so the same
    // renderer serves every later start.
    if (gRendererMaker != nullptr)
        Renderer = gRendererMaker();
}

DDInterface::~DDInterface()
{
    // Order matters here. Cleanup releases the surfaces and the device while Renderer still
    // exists, so the renderer's own Cleanup runs inside it. The image set is cleared last, under
    // the lock; this only forgets the registered pointers.
    RedAddTable.clear();
    GreenAddTable.clear();
    BlueAddTable.clear();
    Cleanup();
    Renderer.reset();
    Tester.reset();
    ErrorText.clear();
    std::lock_guard<std::recursive_mutex> guard(mLock);
    DDImageSet.clear();
}

bool DDInterface::CheckDXResult(HResult result, const char* step)
{
    // The sense is inverted: the result is true on failure. Success leaves ErrorText as it was, so
    // ErrorText holds the most recent failure of any step.
    if (result >= 0)
        return false;
    ErrorText = FormatString("%s: %s", step, GetDirectXErrorName(result).c_str());
    return true;
}

// --- Start ------------------------------------------------------------------------------------------------

HResult DDInterface::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Emptied first, so every failing return leaves out null.
    out.reset();
    // Prefers the newer interface. When only the older entry point exists, DirectDraw7 is null and
    // the older device is used.
    const std::shared_ptr<DisplayDevice>& device = DirectDraw7 ? DirectDraw7 : DirectDraw;
    if (!device)
        return DDERR_NOTINITIALIZED;
    const HResult result = device->CreateSurface(desc, out);
    if (result < 0)
        return result;
    // The check runs after every creation once a primary exists. When the primary itself is
    // created, out is PrimarySurface, so the check applies to it at once. A depth other than 16 or
    // 32 then resets it and returns DDERR_INVALIDPIXELFORMAT.
    if (PrimarySurface)
    {
        const PixelFormat& format = PrimarySurface->GetPixelFormat();
        gDisplayRGBOrder = format.blueMask < format.greenMask && format.greenMask < format.redMask;
        if (format.rgbBitCount != 16 && format.rgbBitCount != 32)
        {
            out.reset();
            return DDERR_INVALIDPIXELFORMAT;
        }
    }
    return result;
}

HResult DDInterface::CreatePlainSurface(int width, int height, std::uint32_t caps, std::shared_ptr<Surface>& out)
{
    SurfaceDesc desc;
    // Only caps, width and height are flagged, so the device picks the pixel format.
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.caps = caps;
    desc.width = width;
    desc.height = height;
    return CreateSurface(desc, out);
}

int DDInterface::Init(WindowHandle window, bool windowed)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Clears Initialized and tears everything down first. A start that fails at any later step
    // therefore leaves Redraw, PresentPending and SetCursorPos doing nothing.
    Initialized = false;
    Cleanup();
    if (App == nullptr)
        return RESULT_FAIL;

    HResult createResult = DD_OK;
    if (HasDisplayEntryPoint("DirectDrawCreateEx"))
    {
        // One device serves both interfaces, so the query for the older one cannot fail.
        if (CheckDXResult(CreateDisplayDevice(DirectDraw7), "DirectDrawCreateEx"))
            return RESULT_DD_CREATE_FAIL;
        // Both pointers name one device, so code that uses DirectDraw works whichever entry point
        // created it.
        DirectDraw = DirectDraw7;
    }
    else if (HasDisplayEntryPoint("DirectDrawCreate"))
        createResult = CreateDisplayDevice(DirectDraw);
    else
        createResult = DDERR_NODIRECTDRAWHW; // neither entry point: as a failed "DirectDrawCreate"

    // Runs before the missing-device check below, with DirectDraw7 possibly null. Because Tester
    // survives Cleanup, the test runs at most once per interface. The host only hears about a
    // first test.
    if (RunD3DTest(window) && Tester && Tester->IsFirstTest() && App != nullptr)
        App->OnNew3DTestResult();

    HWnd = window;
    // The sizes are filled in even when no device exists, before the failure is recorded below.
    // The start may later widen Width.
    Width = App->mWidth;
    Height = App->mHeight;
    DrawAspect.Set(Width, Height);
    const DesktopInfo desktop = GetDesktopInfo();
    DesktopWidth = desktop.width;
    DesktopHeight = desktop.height;
    DesktopAspect.Set(DesktopWidth, DesktopHeight);
    DisplayWidth = Width;
    DisplayHeight = Height;
    DisplayAspect = DrawAspect;
    AspectCorrected = false;
    PresentationRect = Rect(0, 0, Width, Height);
    App->mScreenRect = Rect(0, 0, Width, Height);
    // Copied so that the automatic choice in StartFullScreen (a negative value) leaves the host's
    // setting negative.
    FullscreenBits = App->mFullscreenBits;
    IsWindowed = windowed;
    CursorDrawn = false;
    Trace("Application requests %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(Width),
          static_cast<unsigned long>(Height), DrawAspect.Numerator, DrawAspect.Denominator);

    if (!DirectDraw)
    {
        // Records the stored create result under "DirectDrawCreate". If neither entry point
        // existed, this is DDERR_NODIRECTDRAWHW.
        CheckDXResult(createResult, "DirectDrawCreate");
        return RESULT_DD_CREATE_FAIL;
    }

    const int started = windowed ? StartWindowed() : StartFullScreen();
    if (started != RESULT_OK)
        return started;

    Trace("Draw buffer is       %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(Width),
          static_cast<unsigned long>(Height), DrawAspect.Numerator, DrawAspect.Denominator);

    // Keeps the rate within 60 to 100 Hz and marks vertical blank as broken when clamped or
    // unknown. For example, 144 Hz gives 100 and MillisPerRefresh 10, and 60 Hz gives 1000/60 = 16
    // by integer division.
    std::uint32_t hz = 0;
    if (DirectDraw->GetMonitorFrequency(hz) < 0 || hz < 60)
    {
        RefreshRate = 60;
        App->mVBlankBroken = true;
    }
    else if (hz > 100)
    {
        RefreshRate = 100;
        App->mVBlankBroken = true;
    }
    else
        RefreshRate = hz;
    MillisPerRefresh = 1000 / RefreshRate;

    // Both save-under areas live in system memory. The DDImage wrappers below let
    // DrawCursorImageAt draw the cursor picture into them through the image blit path, with both
    // alpha flags forced off.
    if (CheckDXResult(CreatePlainSurface(CursorAreaWidth, CursorAreaHeight,
                                         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, OldCursorArea),
                      "CreateSurface OldCursorArea"))
        return RESULT_SURFACE_FAIL;
    if (CheckDXResult(CreatePlainSurface(CursorAreaWidth, CursorAreaHeight,
                                         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, NewCursorArea),
                      "CreateSurface NewCursorArea"))
        return RESULT_SURFACE_FAIL;
    OldCursorAreaImage = std::make_unique<DDImage>(this);
    OldCursorAreaImage->SetSurface(OldCursorArea);
    OldCursorAreaImage->ForceAlphaFlags(false, false);
    NewCursorAreaImage = std::make_unique<DDImage>(this);
    NewCursorAreaImage->SetSurface(NewCursorArea);
    NewCursorAreaImage->ForceAlphaFlags(false, false);

    // The format is read from the primary after every surface exists. The add tables are built
    // from the channel widths, so BuildAddTables must follow ReadPixelFormat.
    SurfaceDesc primary;
    PrimarySurface->GetSurfaceDesc(primary);
    if (primary.pixelFormat.rgbBitCount != 16 && primary.pixelFormat.rgbBitCount != 32)
        return RESULT_INVALID_COLORDEPTH;
    ReadPixelFormat(primary);
    BuildAddTables();

    // Builds the screen image on the surface chosen by the current flag; the flag may be switched
    // off if no video-memory surface can be made.
    UseVideoMemoryScreen(ScreenInVideoMemory);

    // The renderer starts last, when every surface exists. Its failure text is kept with a prefix
    // in ErrorText.
    if (Is3D)
    {
        if (!Renderer || !Renderer->Init(this))
        {
            ErrorText = "3D init error: " + (Renderer ? Renderer->GetErrorText() : std::string("no 3-D renderer"));
            return RESULT_3D_FAIL;
        }
    }

    // Counts only the starts that reached the end.
    ++InitCount;
    Initialized = true;
    return RESULT_OK;
}

int DDInterface::StartWindowed()
{
    Trace("Hack aspect is                   [%2d:%2d]\n", App->mTargetAspect.Numerator, App->mTargetAspect.Denominator);
    // For example, take an 800 x 600 (4:3) draw buffer with a 16:9 target. DisplayWidth becomes
    // 16*600/9 = 1066, and the window moves left by (1066-800)/2 = 133 so the client area stays
    // centred. With mWidenDrawBuffer, Width becomes 1066 and the picture fills the window.
    // Otherwise the picture is shown at Rect(133, 0, 800, 600).
    if (App->mEnforceAspect && DrawAspect.IsNarrowerThan(App->mTargetAspect))
    {
        AspectCorrected = true;
        DisplayHeight = Height;
        DisplayWidth = App->mTargetAspect.Numerator * Height / App->mTargetAspect.Denominator;
        DisplayAspect = App->mTargetAspect;
        // Widen the window around its client area; the frame has no size of its own here.
        int left = 0;
        int top = 0;
        if (GetWindowClientOrigin(HWnd, left, top))
        {
            left -= (DisplayWidth - Width) / 2;
            top -= (DisplayHeight - Height) / 2;
            MoveWindowClient(HWnd, std::max(left, 0), std::max(top, 0), DisplayWidth, DisplayHeight);
        }
        if (App->mWidenDrawBuffer)
        {
            Width = DisplayWidth;
            DrawAspect = DisplayAspect;
            PresentationRect = Rect(0, 0, DisplayWidth, DisplayHeight);
        }
        else
            PresentationRect = Rect((DisplayWidth - Width) / 2, 0, Width, Height);
    }
    Trace("Window is            %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(DisplayWidth),
          static_cast<unsigned long>(DisplayHeight), DisplayAspect.Numerator, DisplayAspect.Denominator);

    // The result is ignored. A windowed start goes on even if the level cannot be set.
    DirectDraw->SetCooperativeLevel(HWnd, DDSCL_NORMAL);

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE | (Is3D ? DDSCAPS_3DDEVICE : 0);
    // A primary without a size. The clipper bound to the window below is what keeps the present's
    // blits inside the client area. If SetHWnd fails, the primary stays without a clipper.
    const HResult primary = CreateSurface(desc, PrimarySurface);
    if (primary == DDERR_INVALIDPIXELFORMAT)
        return RESULT_INVALID_COLORDEPTH;
    if (CheckDXResult(primary, "CreateSurface Windowed Primary"))
        return RESULT_SURFACE_FAIL;

    // In 3-D the draw surface sits in video memory with device caps, so the renderer can draw into
    // it. Otherwise it sits in system memory, where the software kernels lock and write it.
    const std::uint32_t drawCaps = Is3D ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY
                                        : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (CheckDXResult(CreatePlainSurface(Width, Height, drawCaps, DrawSurface), "CreateSurface Windowed DrawSurface"))
        return RESULT_SURFACE_FAIL;

    std::shared_ptr<Clipper> clipper;
    if (CheckDXResult(DirectDraw->CreateClipper(0, clipper), "CreateClipper Windowed"))
        return RESULT_FAIL;
    if (clipper->SetHWnd(0, HWnd) >= 0)
        PrimarySurface->SetClipper(clipper);
    return RESULT_OK;
}

int DDInterface::StartFullScreen()
{
    Trace("Desktop is           %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(DesktopWidth),
          static_cast<unsigned long>(DesktopHeight), DesktopAspect.Numerator, DesktopAspect.Denominator);
    // Full screen corrects the aspect only for 3-D. For example, take 800 x 600 on a 1920 x 1080
    // desktop. Widened, Width becomes 16*600/9 = 1066. Otherwise the picture is scaled to
    // 800*1080/600 = 1440 wide at Rect(240, 0, 1440, 1080).
    if (Is3D && DrawAspect.IsNarrowerThan(DesktopAspect))
    {
        AspectCorrected = true;
        DisplayWidth = DesktopWidth;
        DisplayHeight = DesktopHeight;
        DisplayAspect = DesktopAspect;
        if (App->mWidenDrawBuffer)
        {
            DrawAspect = DesktopAspect;
            Width = DesktopAspect.Numerator * Height / DesktopAspect.Denominator;
            PresentationRect = Rect(0, 0, DisplayWidth, DisplayHeight);
        }
        else
        {
            // The picture keeps its shape, scaled to the screen height and centred between black bars.
            const int width = Width * DisplayHeight / Height;
            PresentationRect = Rect((DisplayWidth - width) / 2, 0, width, DisplayHeight);
        }
    }
    Trace("Display is           %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(DisplayWidth),
          static_cast<unsigned long>(DisplayHeight), DisplayAspect.Numerator, DisplayAspect.Denominator);

    if (CheckDXResult(DirectDraw->SetCooperativeLevel(HWnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
                      "SetCooperativeLevel FullScreen"))
        return RESULT_EXCLUSIVE_FAIL;

    // A negative depth asks for an automatic choice from the total video memory. Without
    // DirectDraw7, or if the query fails, the negative value goes to SetDisplayMode unchanged.
    if (FullscreenBits < 0 && DirectDraw7)
    {
        std::uint32_t total = 0;
        std::uint32_t free = 0;
        if (DirectDraw7->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free) >= 0)
            FullscreenBits = total > kFullScreen32BitVideoMemory ? 32 : 16;
    }
    if (CheckDXResult(DirectDraw->SetDisplayMode(DisplayWidth, DisplayHeight, FullscreenBits),
                      "SetDisplayMode FullScreen"))
        return RESULT_DISPCHANGE_FAIL;

    // A flipping primary with one back buffer, which becomes SecondarySurface.
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.backBufferCount = 1;
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (Is3D ? DDSCAPS_3DDEVICE : 0);
    if (CheckDXResult(CreateSurface(desc, PrimarySurface), "CreateSurface FullScreen Primary"))
        return RESULT_SURFACE_FAIL;
    if (CheckDXResult(PrimarySurface->GetAttachedSurface(DDSCAPS_BACKBUFFER, SecondarySurface), "GetAttachedSurface"))
        return RESULT_SURFACE_FAIL;
    // Only the corrected layout leaves bars outside PresentationRect, so only then are both
    // buffers blanked to zero.
    if (AspectCorrected)
    {
        ClearSurface(PrimarySurface.get());
        ClearSurface(SecondarySurface.get());
    }

    const std::uint32_t drawCaps = Is3D ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY
                                        : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (CheckDXResult(CreatePlainSurface(Width, Height, drawCaps, DrawSurface), "CreateSurface FullScreen DrawSurface"))
        return RESULT_SURFACE_FAIL;
    std::shared_ptr<Clipper> clipper;
    if (CheckDXResult(DirectDraw->CreateClipper(0, clipper), "CreateClipper FullScreen"))
        return RESULT_FAIL;
    if (clipper->SetHWnd(0, HWnd) >= 0)
        PrimarySurface->SetClipper(clipper);

    // Without flipping, the GDI surface stays visible and Redraw blits straight onto the primary.
    if (!App->mAllowFlip)
        DirectDraw->FlipToGDISurface();
    return RESULT_OK;
}

void DDInterface::ReadPixelFormat(const SurfaceDesc& desc)
{
    const PixelFormat& f = desc.pixelFormat;
    SetFormat(static_cast<int>(f.rgbBitCount), f.redMask, f.greenMask, f.blueMask);
}

void DDInterface::BuildAddTables()
{
    // One saturating table per channel width. LockedTarget hands out the addresses of these tables
    // to the additive kernels, so they must outlive every drawing image; the destructor clears
    // them first.
    RedAddTable = SaturatingAddTable(RedBits);
    GreenAddTable = SaturatingAddTable(GreenBits);
    BlueAddTable = SaturatingAddTable(BlueBits);
}

// In a window no back buffer exists, so a video-memory surface of draw size is made. If that
// fails, the screen falls back to DrawSurface. In full screen the back buffer itself becomes the
// screen.
void DDInterface::UseVideoMemoryScreen(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    ScreenInVideoMemory = on;
    if (!SecondarySurface)
    {
        if (CreatePlainSurface(Width, Height, DDSCAPS_VIDEOMEMORY, SecondarySurface) < 0)
            ScreenInVideoMemory = false;
    }
    // The screen image is replaced on every call, so any pointer kept to the previous ScreenImage
    // no longer holds.
    ScreenImage.reset();
    ScreenImage = std::make_unique<DDImage>(this);
    ScreenImage->SetSurface(ScreenInVideoMemory ? SecondarySurface : DrawSurface);
    ScreenImage->VideoMemoryScreen = ScreenInVideoMemory;
    ScreenImage->UseVideoMemory = ScreenInVideoMemory;
    ScreenImage->ForceAlphaFlags(false, false);
}

bool DDInterface::RunD3DTest(WindowHandle window)
{
    // Returns true only when a test actually ran. It never runs while a Tester exists or unless
    // the host decided on, or auto-enables, 3-D.
    if (Tester || App == nullptr || !(App->mIs3DDecided || App->mAutoEnable3D))
        return false;
    if (gTesterMaker == nullptr)
        return false; // no 3-D module: Is3D keeps the application's choice
    Tester = gTesterMaker();
    if (!Tester)
        return false;
    Tester->SetHost(App);
    Tester->SetVidMemoryLimits(App->mMinVidMemory, App->mRecVidMemory);
    Tester->TestD3D(window, DirectDraw7.get());
    const bool failed = Tester->HasFailureReason();
    const bool warned = Tester->HasWarning();
    // Auto-enable with a clean result turns 3-D on, and any failure turns it off. A warning turns
    // it off only on the first test. A later warning, or a clean result without auto-enable, keeps
    // Is3D as it was.
    if (App->mAutoEnable3D && !failed && !warned)
        Is3D = true;
    else if (failed)
        Is3D = false;
    else if (Tester->IsFirstTest() && warned)
        Is3D = false;
    return true;
}

void DDInterface::Cleanup()
{
    // Order: the renderer lets go first. The cursor images and screen image go before the surfaces
    // they wrap, and the back buffer before its primary. The normal cooperative level is restored
    // before the device is dropped. Renderer and Tester stay.
    std::lock_guard<std::recursive_mutex> guard(mLock);
    Initialized = false;
    if (Renderer)
        Renderer->Cleanup();
    OldCursorAreaImage.reset();
    NewCursorAreaImage.reset();
    OldCursorArea.reset();
    NewCursorArea.reset();
    ScreenImage.reset();
    DrawSurface.reset();
    SecondarySurface.reset();
    PrimarySurface.reset();
    if (DirectDraw)
        DirectDraw->SetCooperativeLevel(HWnd, DDSCL_NORMAL);
    DirectDraw.reset();
    DirectDraw7.reset();
}

void DDInterface::ClearSurface(Surface* surface)
{
    if (surface == nullptr)
        return;
    SurfaceDesc desc;
    if (surface->Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_WRITEONLY) < 0)
        return;
    // Only width times bytes per pixel are zeroed on each row; any pitch padding is left as it is.
    // A failed lock leaves the surface unchanged.
    const std::size_t rowBytes =
        static_cast<std::size_t>(desc.pixelFormat.rgbBitCount / 8) * static_cast<std::size_t>(desc.width);
    auto* row = static_cast<std::uint8_t*>(desc.surface);
    for (int y = 0; y < desc.height; ++y, row += desc.pitch)
        std::memset(row, 0, rowBytes);
    surface->Unlock();
}

// --- Presenting -------------------------------------------------------------------------------------------

bool DDInterface::Redraw(const Rect* rect)
{
    // Holds the recursive lock for the whole present, so another thread's PresentPending or cursor
    // move waits. A re-entry on this thread sees InRedraw instead.
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!Initialized)
        return false;
    InRedraw = true;
    if (Is3D)
    {
        if (Renderer)
            Renderer->SettleDraws();
        // A renderer error switches this interface to software drawing (Is3D false) and skips this
        // present.
        if (Renderer && !Renderer->GetErrorText().empty())
        {
            InRedraw = false;
            Is3D = false;
            return false;
        }
        if (Renderer)
        {
            // Seen: cleared before the scene ends, so a failure of the scene end itself stays for the
            // next present.
            Renderer->ClearErrorText();
            Renderer->EndFrame();
        }
    }

    // The primary is the client area (or the whole screen), so destinations need no move to the screen.
    SurfaceRect source{0, 0, Width, Height};
    SurfaceRect dest = ToSurfaceRect(PresentationRect);
    // A partial rectangle is used only without aspect correction; only then do draw-buffer and
    // screen coordinates coincide.
    if (rect != nullptr && !AspectCorrected)
        source = dest = ToSurfaceRect(*rect);

    // Waits for the draw surface. A 3-D frame's pixels stay with the device: the blits below take them
    // from there, so no lock reads them back.
    SurfaceDesc locked;
    // Locking and unlocking at once waits for pending writes to the draw surface before the blits
    // read it.
    if (!Is3D && DrawSurface->Lock(nullptr, locked, DDLOCK_WAIT | DDLOCK_READONLY) >= 0)
        DrawSurface->Unlock();

    HResult result = DD_OK;
    const char* step = "Redraw Windowed";
    const bool vsync = App->mWaitForVSync && !App->mNoWindowedVSync;
    // Four paths. A windowed video-memory screen gets the cursor on the secondary, then a blit. A
    // windowed system-memory screen gets the cursor on DrawSurface, a blit (tear-free under
    // vsync), then the cursor is erased again. Full screen in a dialog or without flipping gets a
    // plain blit with no cursor. Otherwise the picture is copied into the back buffer unless it
    // was drawn there already, the cursor is added, and the buffers flip.
    if (IsWindowed && ScreenInVideoMemory)
    {
        if (vsync)
            DirectDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
        // Takes the latest position set by SetCursorPos, so the saved background and the drawn
        // cursor agree on one place.
        CursorDrawnX = CursorX.load();
        CursorDrawnY = CursorY.load();
        DrawCursor(SecondarySurface.get(), false);
        result = PrimarySurface->Blt(&dest, SecondarySurface.get(), &source, kPresentBlt);
    }
    else if (IsWindowed)
    {
        CursorDrawnX = CursorX.load();
        CursorDrawnY = CursorY.load();
        DrawCursor(DrawSurface.get(), false);
        if (vsync)
            result = TearFreeBlit(dest, source);
        else
            result = PrimarySurface->Blt(&dest, DrawSurface.get(), &source, kPresentBlt);
        if (CursorDrawn)
        {
            // The cursor stays on the screen; OldCursorArea keeps what lies under it there.
            EraseCursor(DrawSurface.get(), false);
            // EraseCursor clears the flag. Setting it again makes the next SetCursorPos move the
            // cursor that is still on the primary rather than draw a second one.
            CursorDrawn = true;
        }
    }
    else if (App->mInSystemDialog || !App->mAllowFlip)
    {
        step = "Redraw FullScreen Blt";
        result = PrimarySurface->Blt(&dest, DrawSurface.get(), &source, kPresentBlt);
    }
    else
    {
        step = "Redraw FullScreen Flip";
        if (!ScreenInVideoMemory)
            SecondarySurface->Blt(&dest, DrawSurface.get(), &source, kPresentBlt);
        CursorDrawnX = CursorX.load();
        CursorDrawnY = CursorY.load();
        DrawCursor(SecondarySurface.get(), true);
        result = PrimarySurface->Flip(nullptr, DDFLIP_WAIT);
    }

    InRedraw = false;
    CheckDXResult(result, step);
    // Pending device work is only pushed after a present that succeeded.
    if (result >= 0)
        DirectDraw->PresentIfDirty();
    return result >= 0;
}

HResult DDInterface::TearFreeBlit(const SurfaceRect& dest, const SurfaceRect& source)
{
    // After three splits in a row fail, it no longer polls the beam and simply waits for vertical
    // blank. One successful split resets the count.
    if (ScanLineFailures < 3)
    {
        // For example, with a 600-row buffer at top 0, mid is 300. Once the beam has been seen
        // above row 300 and then leaves that half, the top half is copied behind it.
        const int half = App->mHeight / 2;
        const int mid = dest.top + half;
        const int bottom = dest.top + Height;
        const int screenHeight = DesktopHeight;
        bool seen = false;
        const std::uint32_t start = TickMs();
        bool split = false;
        std::uint32_t line = 0;
        for (;;)
        {
            const HResult polled = DirectDraw->GetScanLine(line);
            // A blank period counts as having left the top half, so a beam seen above mid that
            // then enters blank also triggers the split.
            const bool inBlank = polled == DDERR_VERTICALBLANKINPROGRESS;
            if (polled < 0 && !inBlank)
                break;
            const int l = static_cast<int>(line);
            if (!inBlank && l < mid && l < screenHeight)
                seen = true;
            else if (seen)
            {
                split = true;
                break;
            }
            // Gives up after 200 ms of polling; that counts as a failed split.
            if (TickMs() - start >= 200)
                break;
        }
        if (split)
        {
            // The beam has left the top half: copy it, then the bottom half once the beam is past it.
            const int splitLine = static_cast<int>(line);
            SurfaceRect topDest{dest.left, dest.top, dest.right, mid};
            SurfaceRect topSource{source.left, source.top, source.right, source.top + half};
            PrimarySurface->Blt(&topDest, DrawSurface.get(), &topSource, DDBLT_WAIT);
            ScanLineFailures = 0;
            const std::uint32_t waitStart = TickMs();
            for (;;)
            {
                // The bottom half follows once the beam is at or below the buffer's bottom row, or
                // has wrapped back above where it was at the split.
                if (DirectDraw->GetScanLine(line) >= 0 &&
                    (static_cast<int>(line) >= bottom || static_cast<int>(line) < splitLine))
                    break;
                if (TickMs() - waitStart >= 200)
                    break; // a beam that stops being reported must not hang the present
            }
            SurfaceRect bottomDest{dest.left, mid, dest.right, dest.bottom};
            SurfaceRect bottomSource{source.left, source.top + half, source.right, source.bottom};
            return PrimarySurface->Blt(&bottomDest, DrawSurface.get(), &bottomSource, DDBLT_WAIT);
        }
        ++ScanLineFailures;
    }
    DirectDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
    return PrimarySurface->Blt(&dest, DrawSurface.get(), &source, kPresentBlt);
}

bool DDInterface::PresentPending()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Skipped during Redraw, which presents dirty work itself after a successful present.
    if (!Initialized || !DirectDraw || InRedraw)
        return false;
    return DirectDraw->PresentIfDirty();
}

// --- Cursor -----------------------------------------------------------------------------------------------

Rect DDInterface::CursorArea(int x, int y) const
{
    // Centres the area on the point. For a 64 x 64 area at (100, 100), this gives Rect(68, 68, 64,
    // 64).
    return Rect(x - CursorAreaWidth / 2, y - CursorAreaHeight / 2, CursorAreaWidth, CursorAreaHeight);
}

void DDInterface::DrawCursorImageAt(DDImage* destination, int x, int y)
{
    if (destination == nullptr || CursorImage == nullptr)
        return;
    const Rect placed(x, y, CursorImage->GetWidth(), CursorImage->GetHeight());
    // Only the visible part is blitted, with the source shifted to match. For example, a cursor
    // placed at x = -5 is drawn from its column 5 at x = 0.
    const Rect clipped = placed.Intersection(Rect(0, 0, destination->GetWidth(), destination->GetHeight()));
    if (clipped.mWidth <= 0 || clipped.mHeight <= 0)
        return;
    const Rect source(clipped.mX - x, clipped.mY - y, clipped.mWidth, clipped.mHeight);
    destination->BlitImage(CursorImage, clipped.mX, clipped.mY, source, kOpaqueWhite, 0);
}

bool DDInterface::SaveUnderCursor(Surface* target, Rect& onTarget, Rect& inArea, Surface* area)
{
    // The area's own position on the target, kept so that inArea can be worked out again after
    // trimming.
    const Rect areaRect(onTarget.mX - inArea.mX, onTarget.mY - inArea.mY, CursorAreaWidth, CursorAreaHeight);
    SurfaceRect from = ToSurfaceRect(onTarget);
    SurfaceRect to = ToSurfaceRect(inArea);
    if (area->Blt(&to, target, &from, DDBLT_WAIT) >= 0)
        return true;
    // Retry with the part that lies on the primary.
    onTarget = onTarget.Intersection(Rect(0, 0, PrimarySurface->GetWidth(), PrimarySurface->GetHeight()));
    inArea = Rect(onTarget.mX - areaRect.mX, onTarget.mY - areaRect.mY, onTarget.mWidth, onTarget.mHeight);
    from = ToSurfaceRect(onTarget);
    to = ToSurfaceRect(inArea);
    return area->Blt(&to, target, &from, DDBLT_WAIT) >= 0;
}

void DDInterface::DrawCursor(Surface* target, bool)
{
    // The second argument is ignored. Nothing is drawn unless every cursor surface and the target
    // exist; without a cursor picture it only clears CursorDrawn.
    if (!OldCursorArea || !NewCursorArea || !PrimarySurface || !SecondarySurface || !DrawSurface || target == nullptr)
        return;
    if (CursorImage == nullptr)
    {
        CursorDrawn = false;
        return;
    }
    const int drawnX = CursorDrawnX.load();
    const int drawnY = CursorDrawnY.load();
    const Rect area = CursorArea(drawnX, drawnY);
    Rect onTarget = area.Intersection(PresentationRect);
    Rect inArea(onTarget.mX - area.mX, onTarget.mY - area.mY, onTarget.mWidth, onTarget.mHeight);
    // CursorDrawn records only whether the background could be saved.
    CursorDrawn = SaveUnderCursor(target, onTarget, inArea, OldCursorArea.get());

    const int placeX = (CursorAreaWidth - CursorImage->GetWidth()) / 2;
    const int placeY = (CursorAreaHeight - CursorImage->GetHeight()) / 2;
    // On any other surface, or in 3-D, the cursor is built in NewCursorArea: first the saved
    // background, then the picture centred, and the result is blitted onto the target.
    if (target != DrawSurface.get() || Is3D)
    {
        const SurfaceRect part = ToSurfaceRect(inArea);
        const SurfaceRect shown = ToSurfaceRect(onTarget);
        NewCursorArea->Blt(&part, OldCursorArea.get(), &part, DDBLT_WAIT);
        DrawCursorImageAt(NewCursorAreaImage.get(), placeX, placeY);
        target->Blt(&shown, NewCursorArea.get(), &part, DDBLT_WAIT);
    }
    else
    {
        // The cursor lands inside its area: the screen still knows where it changed since it was last shown.
        const std::uint64_t since = ScreenImage->SurfaceWriteCount();
        // Area origin plus the centring offset. For example, a 64-wide area at drawnX 100 with a
        // 32-wide picture puts the picture at 16 + 100 - 32 = 84.
        DrawCursorImageAt(ScreenImage.get(), placeX + drawnX - CursorAreaWidth / 2,
                          placeY + drawnY - CursorAreaHeight / 2);
        ScreenImage->NoteDrawnSince(since, {area});
    }
}

void DDInterface::EraseCursor(Surface* target, bool)
{
    if (!OldCursorArea || !NewCursorArea || !PrimarySurface || !SecondarySurface || !DrawSurface || target == nullptr)
        return;
    if (!CursorDrawn)
        return;
    const Rect area = CursorArea(CursorDrawnX.load(), CursorDrawnY.load());
    // Clipped to the draw buffer's size, not to PresentationRect as in DrawCursor and MoveCursor.
    const Rect onTarget = area.Intersection(Rect(0, 0, Width, Height));
    const SurfaceRect shown = ToSurfaceRect(onTarget);
    const SurfaceRect part =
        ToSurfaceRect(Rect(onTarget.mX - area.mX, onTarget.mY - area.mY, onTarget.mWidth, onTarget.mHeight));
    target->Blt(&shown, OldCursorArea.get(), &part, DDBLT_WAIT);
    CursorDrawn = false;
}

void DDInterface::MoveCursor(Surface* target, bool, int x, int y)
{
    // The second argument is ignored. Order matters: the new background is saved while the old
    // cursor is still shown, so where the areas overlap it is patched from the old area. The old
    // spot is restored, the old area takes the new background, and the cursor is drawn over a copy
    // of that background.
    if (!OldCursorArea || !NewCursorArea || !PrimarySurface || !SecondarySurface || !DrawSurface || target == nullptr)
        return;
    if (CursorImage == nullptr)
    {
        CursorDrawn = false;
        return;
    }
    const int drawnX = CursorDrawnX.load();
    const int drawnY = CursorDrawnY.load();
    const Rect oldArea = CursorArea(drawnX, drawnY);
    const Rect oldOnTarget = oldArea.Intersection(PresentationRect);
    const Rect oldInArea(oldOnTarget.mX - oldArea.mX, oldOnTarget.mY - oldArea.mY, oldOnTarget.mWidth,
                         oldOnTarget.mHeight);
    const Rect newArea = CursorArea(x, y);
    Rect newOnTarget = newArea.Intersection(PresentationRect);
    Rect newInArea(newOnTarget.mX - newArea.mX, newOnTarget.mY - newArea.mY, newOnTarget.mWidth, newOnTarget.mHeight);

    // The pixels under the new place.
    SaveUnderCursor(target, newOnTarget, newInArea, NewCursorArea.get());

    const int placeX = (CursorAreaWidth - CursorImage->GetWidth()) / 2;
    const int placeY = (CursorAreaHeight - CursorImage->GetHeight()) / 2;
    // The new area expressed in old-area coordinates. For example, a move by (10, 0) with a
    // 64-wide area gives an overlap of Rect(10, 0, 54, 64), which is copied to (0, 0) of the new
    // area.
    const Rect overlap = Rect(x - drawnX, y - drawnY, CursorAreaWidth, CursorAreaHeight)
                             .Intersection(Rect(0, 0, CursorAreaWidth, CursorAreaHeight));
    if (overlap.mWidth > 0 || overlap.mHeight > 0)
    {
        // Where the areas overlap, the new save-under must hold the true background (kept in the old
        // area), and the old area must already show the new cursor.
        const SurfaceRect from = ToSurfaceRect(overlap);
        const SurfaceRect to =
            ToSurfaceRect(Rect(overlap.mX + drawnX - x, overlap.mY + drawnY - y, overlap.mWidth, overlap.mHeight));
        NewCursorArea->Blt(&to, OldCursorArea.get(), &from, DDBLT_WAIT);
        // Drawing the new cursor into the old area means that restoring it at the old spot leaves
        // the overlapping part of the new cursor in place.
        DrawCursorImageAt(OldCursorAreaImage.get(), placeX + x - drawnX, placeY + y - drawnY);
    }

    const SurfaceRect oldShown = ToSurfaceRect(oldOnTarget);
    const SurfaceRect oldPart = ToSurfaceRect(oldInArea);
    target->Blt(&oldShown, OldCursorArea.get(), &oldPart, DDBLT_WAIT);
    // The whole new area, still free of the cursor, becomes the background for the next move or
    // erase.
    OldCursorArea->Blt(nullptr, NewCursorArea.get(), nullptr, DDBLT_WAIT);
    DrawCursorImageAt(NewCursorAreaImage.get(), placeX, placeY);
    const SurfaceRect newShown = ToSurfaceRect(newOnTarget);
    const SurfaceRect newPart = ToSurfaceRect(newInArea);
    target->Blt(&newShown, NewCursorArea.get(), &newPart, DDBLT_WAIT);
    CursorDrawnX = x;
    CursorDrawnY = y;
}

void DDInterface::SetCursorPos(int x, int y)
{
    // Stored before any check, so even a move that is skipped during Redraw is picked up by that
    // present. InRedraw is tested again under the lock.
    CursorX = x;
    CursorY = y;
    if (InRedraw)
        return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!Initialized || InRedraw)
        return;
    // Draws straight onto the primary: a cursor that is already shown is moved, otherwise it is
    // drawn at the new place.
    if (CursorDrawn)
        MoveCursor(PrimarySurface.get(), true, x, y);
    else
    {
        CursorDrawnX = x;
        CursorDrawnY = y;
        DrawCursor(PrimarySurface.get(), true);
    }
}

bool DDInterface::SetCursorImage(MemoryImage* image)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Returns false for the same picture. The pointer is not owned, and nothing is redrawn here.
    if (CursorImage == image)
        return false;
    CursorImage = image;
    return true;
}

// --- Bookkeeping and offered conversions ------------------------------------------------------------------

void DDInterface::AddDDImage(DDImage* image)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Raw pointers, guarded by the lock. The destructor only forgets them.
    DDImageSet.insert(image);
}

void DDInterface::RemoveDDImage(DDImage* image)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    DDImageSet.erase(image);
}

void DDInterface::DropImageTexture(MemoryImage* image)
{
    if (Renderer)
        Renderer->DropTexture(image);
}

void DDInterface::WindowToBufferCoords(int* x, int* y) const
{
    // Maps a window point into the draw buffer. For example, with PresentationRect(240, 0, 1440,
    // 1080) and Width 800, window x 960 gives (960-240)*800/1440 = 400. Before a start, both
    // values are left as they are.
    if (!Initialized || PresentationRect.mWidth == 0 || PresentationRect.mHeight == 0)
        return;
    *x = (*x - PresentationRect.mX) * Width / PresentationRect.mWidth;
    *y = (*y - PresentationRect.mY) * Height / PresentationRect.mHeight;
}

std::uint32_t DDInterface::ColorToSurfacePixel(std::uint32_t rgb) const
{
    std::uint32_t masks[3] = {RedMask, GreenMask, BlueMask};
    if (PrimarySurface)
    {
        const PixelFormat& format = PrimarySurface->GetPixelFormat();
        masks[0] = format.redMask;
        masks[1] = format.greenMask;
        masks[2] = format.blueMask;
    }
    // Scales each 8-bit channel to the full mask value, then masks it. For example, with red mask
    // 0xF800, 255 gives 0xF800, and 128 gives 0x7C7C masked to 0x7800. The primary's masks are
    // preferred over the stored ones.
    const std::uint32_t values[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    std::uint32_t pixel = 0;
    for (int i = 0; i < 3; ++i)
        pixel |= masks[i] & static_cast<std::uint32_t>(static_cast<std::uint64_t>(values[i]) * masks[i] / 255);
    return pixel;
}

bool DDInterface::CopyBitmapToSurface(Surface* surface, MemoryImage* bitmap, int x, int y, int width, int height)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (surface == nullptr || bitmap == nullptr)
        return false;
    // Restored before the lock. A width or height of zero means the bitmap's own size.
    surface->Restore();
    if (width == 0)
        width = bitmap->GetWidth();
    if (height == 0)
        height = bitmap->GetHeight();
    const std::uint32_t* bits = bitmap->GetBits();
    SurfaceDesc desc;
    if (bits == nullptr || BitsPerPixel == 0 || surface->Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_WRITEONLY) < 0)
        return false;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    if (bytes != 2 && bytes != 4)
    {
        surface->Unlock();
        return false;
    }
    // The same size copies the bitmap's part to the surface's corner; any other size is stretched over the
    // whole surface. Pixels outside the bitmap are not read.
    const bool sameSize = width == desc.width && height == desc.height;
    const int outWidth = sameSize ? width : desc.width;
    const int outHeight = sameSize ? height : desc.height;
    for (int row = 0; row < outHeight; ++row)
    {
        // For a stretch, each row reads a nearest source row. For example, a 400 x 300 part onto
        // 800 x 600 reads row y + 10*300/600 = y + 5 for output row 10. Source rows or columns
        // outside the bitmap leave those surface pixels untouched.
        const int sy = y + (sameSize ? row : static_cast<int>(static_cast<std::int64_t>(row) * height / outHeight));
        if (sy < 0 || sy >= bitmap->GetHeight())
            continue;
        auto* out = static_cast<std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(row) * desc.pitch;
        for (int col = 0; col < outWidth; ++col)
        {
            const int sx = x + (sameSize ? col : static_cast<int>(static_cast<std::int64_t>(col) * width / outWidth));
            if (sx < 0 || sx >= bitmap->GetWidth())
                continue;
            const std::uint32_t p = bits[static_cast<std::size_t>(sy) * static_cast<std::size_t>(bitmap->GetWidth()) +
                                         static_cast<std::size_t>(sx)];
            WriteSurfacePixel(out + col * bytes, bytes, ToSurfacePixel(p, *this, desc.pixelFormat));
        }
    }
    surface->Unlock();
    return true;
}

} // namespace Kest
