#pragma once
// The display device: surfaces in memory, blits, a primary surface with an optional back buffer, and
// presenting the primary into a window. It offers what the DirectDraw-born display code asks of a device
// and keeps that API's result codes (DirectX 7 values), flag values and rectangle conventions, so error
// texts and result paths stay as the callers wrote them. It is not a COM clone: objects are plain C++
// classes counted by std::shared_ptr.
//
// Surfaces are memory in the RGB565, RGB555 or XRGB8888 layout (any other bit count only models a desktop
// the program cannot use). "Video" and "system" memory are both RAM; video surfaces, the primary and its
// back buffer are charged to the device's video-memory budget. A windowed primary is the window's client
// area, so window-relative and primary coordinates are the same; a full-screen primary has the size and
// depth of the emulated display mode, and the monitor's real mode is never changed.
//
// Two backends, chosen process-wide: the null backend (memory only, a fake desktop and windows; for tests)
// and the SDL backend, which uploads the primary into a streaming texture of the same format and draws it
// letterboxed into the window at the primary's size. Full screen is the desktop-sized full-screen window.
//
// Threads: SDL is called only on the thread that chose the backend, opens windows and creates devices (the
// main thread): window calls, SetCooperativeLevel and Present. Surface calls (Lock, Blt, Flip) only touch
// memory and may come from another thread (the cursor thread) as long as the callers serialise them; they
// mark the primary dirty and the main thread presents it with PresentIfDirty.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform
{

// --- Result codes ---------------------------------------------------------------------------------------

// A DirectX 7 HRESULT: negative values are failures.
using HResult = std::int32_t;

[[nodiscard]] constexpr HResult MakeDDResult(std::uint32_t code)
{
    return static_cast<HResult>(0x88760000u | code);
}

inline constexpr HResult DD_OK = 0;
inline constexpr HResult DDERR_GENERIC = static_cast<HResult>(0x80004005u);
inline constexpr HResult DDERR_UNSUPPORTED = static_cast<HResult>(0x80004001u);
inline constexpr HResult DDERR_NOTINITIALIZED = static_cast<HResult>(0x800401F0u);
inline constexpr HResult DDERR_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult DDERR_INVALIDPARAMS = static_cast<HResult>(0x80070057u);
inline constexpr HResult DDERR_INVALIDCAPS = MakeDDResult(100);
inline constexpr HResult DDERR_INVALIDMODE = MakeDDResult(120);
inline constexpr HResult DDERR_INVALIDOBJECT = MakeDDResult(130);
inline constexpr HResult DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
inline constexpr HResult DDERR_INVALIDRECT = MakeDDResult(150);
inline constexpr HResult DDERR_NOCOLORKEY = MakeDDResult(215);
inline constexpr HResult DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
inline constexpr HResult DDERR_NOTFOUND = MakeDDResult(255);
inline constexpr HResult DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
inline constexpr HResult DDERR_SURFACEBUSY = MakeDDResult(430);
inline constexpr HResult DDERR_SURFACELOST = MakeDDResult(450);
inline constexpr HResult DDERR_VERTICALBLANKINPROGRESS = MakeDDResult(537);
inline constexpr HResult DDERR_WASSTILLDRAWING = MakeDDResult(540);
inline constexpr HResult DDERR_NODIRECTDRAWHW = MakeDDResult(563);
inline constexpr HResult DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDResult(564);
inline constexpr HResult DDERR_NOHWND = MakeDDResult(569);
inline constexpr HResult DDERR_NOTFLIPPABLE = MakeDDResult(582);
inline constexpr HResult DDERR_NOTLOCKED = MakeDDResult(584);
inline constexpr HResult DDERR_UNSUPPORTEDMODE = MakeDDResult(590);

// --- Flags (DirectX 7 values) ----------------------------------------------------------------------------

// SurfaceDesc::flags: which fields of a description are given.
inline constexpr std::uint32_t DDSD_CAPS = 0x1;
inline constexpr std::uint32_t DDSD_HEIGHT = 0x2;
inline constexpr std::uint32_t DDSD_WIDTH = 0x4;
inline constexpr std::uint32_t DDSD_PITCH = 0x8;
inline constexpr std::uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr std::uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr std::uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr std::uint32_t DDSD_CKSRCBLT = 0x10000;

// Surface capabilities.
inline constexpr std::uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr std::uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr std::uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr std::uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr std::uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr std::uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr std::uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr std::uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr std::uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

inline constexpr std::uint32_t DDLOCK_WAIT = 0x1;
inline constexpr std::uint32_t DDLOCK_READONLY = 0x10;
inline constexpr std::uint32_t DDLOCK_WRITEONLY = 0x20;

inline constexpr std::uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr std::uint32_t DDBLT_KEYSRC = 0x8000;
inline constexpr std::uint32_t DDBLT_WAIT = 0x1000000;
// Not a DirectX flag (DirectX leaves this bit unused): a stretch may be sampled bilinearly where a 3-D device
// holds the whole source picture, as the present of a full-screen 3-D frame onto a wider screen asks. Every
// other stretch takes the nearest source pixel.
inline constexpr std::uint32_t kBltSmoothStretch = 0x80000000u;

inline constexpr std::uint32_t DDCKEY_SRCBLT = 0x8;

inline constexpr std::uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr std::uint32_t DDSCL_NORMAL = 0x8;
inline constexpr std::uint32_t DDSCL_EXCLUSIVE = 0x10;

inline constexpr std::uint32_t DDFLIP_WAIT = 0x1;
inline constexpr std::uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

// --- Plain types -----------------------------------------------------------------------------------------

enum class PixelLayout
{
    kNone,     // not one of the layouts below
    kRGB565,   // 16 bits: F800 07E0 001F
    kRGB555,   // 16 bits: 7C00 03E0 001F
    kXRGB8888, // 32 bits: 00FF0000 0000FF00 000000FF, top byte unused
    kRGB888,   // 24 bits, packed; only models a desktop depth the program refuses
};

struct PixelFormat
{
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;

    bool operator==(const PixelFormat& other) const = default;
};

[[nodiscard]] PixelFormat PixelFormatFor(PixelLayout layout);
[[nodiscard]] PixelLayout LayoutOf(const PixelFormat& format);

// A rectangle as blits take it: right and bottom are exclusive.
struct SurfaceRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const SurfaceRect& other) const = default;
};

// A source colour key: pixels whose value lies in [low, high] are not copied by a keyed blit.
struct ColorKey
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct SurfaceDesc
{
    std::uint32_t flags = 0; // DDSD_*: the fields given
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    int backBufferCount = 0;
    std::uint32_t caps = 0; // DDSCAPS_*
    PixelFormat pixelFormat;
    ColorKey srcColorKey;    // with DDSD_CKSRCBLT
    void* surface = nullptr; // first pixel (of the locked rectangle), set by Lock
};

struct DeviceIdentifier
{
    std::string driver;
    std::string description;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::array<std::uint8_t, 16> guid{};
};

struct DesktopInfo
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // 32 for 4-byte pixels (SDL calls them 24-bit), 16 for RGB565 and RGB555
    PixelLayout layout = PixelLayout::kNone;
};

// A window the display presents into: the SDL backend's SDL_Window pointer, opaque to callers; the null
// backend's own record. A null handle stands for "no window" (the desktop size is used).
using WindowHandle = void*;

// --- Backends and test switches --------------------------------------------------------------------------

// A frame as the null backend is handed it, for tests of what presenting is told: the primary's pixels
// (null when a 3-D device holds them), and, when the device knows where they may differ from those of
// present number `since`, per row the columns [left, right) (`changes`, two numbers a row). `whole`: the
// window lost what it showed (uncovered, or a box over it closed), so every pixel goes to the screen again;
// the changes are told as for any present.
struct PresentedFrame
{
    const std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::uint64_t number = 0;
    std::uint64_t since = 0;
    const std::int32_t* changes = nullptr;
    bool whole = false;
};

struct NullDisplayConfig
{
    int desktopWidth = 1280;
    int desktopHeight = 1024;
    PixelLayout desktopLayout = PixelLayout::kXRGB8888;
    std::uint32_t monitorHz = 60;                             // 0: the frequency cannot be read
    std::uint32_t videoMemoryBytes = 256u << 20;              // budget of video surfaces
    int pitchPadding = 24;                                    // bytes past each row, so pitch bugs show
    std::function<void(const PresentedFrame&)> watchPresents; // called at every present when set
};

// Chooses the null backend (the default) for devices and windows made from now on. Choosing a backend
// ends the previous one once its devices are gone: close its windows first.
void UseNullDisplay(const NullDisplayConfig& config = {});
// Chooses the SDL backend and initialises SDL's video subsystem; false (with the reason) when it cannot or
// when the program did not install the backend (platform/sdl_backend.hpp).
[[nodiscard]] bool UseSdlDisplay(std::string* error = nullptr);
[[nodiscard]] bool IsSdlDisplay();

// The desktop as the current backend sees it.
[[nodiscard]] DesktopInfo GetDesktopInfo();

// Test switch: windowed primaries use this layout (kRGB565 or kRGB555) whatever the desktop has, so every
// 16-bit path runs on any machine. kNone (the default) follows the desktop. The environment variable
// PEBBLY_DISPLAY_FORMAT ("565" or "555") sets it when a backend is chosen.
void SetForcedWindowedLayout(PixelLayout layout);
[[nodiscard]] PixelLayout GetForcedWindowedLayout();

// Failure injection for tests: a non-zero result makes that call fail with it. Process-wide; set before
// the calls it should affect.
struct DisplayFaults
{
    bool missingCreateEx = false; // the version-7 entry point is not offered
    bool missingCreate = false;   // the older entry point is not offered
    HResult createDevice = DD_OK;
    HResult setCooperativeLevel = DD_OK; // exclusive full-screen requests only
    HResult setDisplayMode = DD_OK;
    HResult createClipper = DD_OK;
    HResult getAttachedSurface = DD_OK;
    HResult getMonitorFrequency = DD_OK;
    HResult getAvailableVidMem = DD_OK;
    HResult lock = DD_OK;
    HResult bltToPrimary = DD_OK; // blits whose destination is a primary or its back buffer
    HResult flip = DD_OK;
    // CreateSurface fails with createSurface for the failCreateSurfaceAt-th call on a device (0-based),
    // and for every call whose caps hold all of failCreateSurfaceCaps (when non-zero).
    int failCreateSurfaceAt = -1;
    std::uint32_t failCreateSurfaceCaps = 0;
    HResult createSurface = DDERR_OUTOFMEMORY;
};
void SetDisplayFaults(const DisplayFaults& faults);
void ClearDisplayFaults();

// Checks of the rule every present's bookkeeping rests on (see display_memory.cpp): at each present that tells
// its backend where the picture changed, no pixel of the primary changed elsewhere, and a present skipped for
// nothing new finds the picture last presented. A broken check writes where to stderr and stops the program.
// On by default in builds with assertions (NDEBUG not defined), and in any build whose environment holds
// PEBBLY_PRESENT_CHECKS=1 (=0 turns them off); the check reads the whole primary each time.
void SetPresentChecks(bool on);
[[nodiscard]] bool PresentChecksOn();

// Whether an entry point of the device library exists: "DirectDrawCreateEx" or "DirectDrawCreate".
[[nodiscard]] bool HasDisplayEntryPoint(const std::string& name);

// Presents done by the current backend since it was chosen (both backends count).
[[nodiscard]] std::uint64_t GetPresentCount();

// --- Windows ---------------------------------------------------------------------------------------------

struct WindowOptions
{
    std::string title;
    int clientWidth = 640;
    int clientHeight = 480;
    int x = -1; // client area's top-left on the desktop; -1 centres
    int y = -1;
    bool visible = true;
};

// A top-level window with a client area of the given size. The application's window module may create
// its window itself and hand that handle to the display instead.
[[nodiscard]] WindowHandle OpenDisplayWindow(const WindowOptions& options, std::string* error = nullptr);
void CloseDisplayWindow(WindowHandle window);
[[nodiscard]] bool GetWindowClientSize(WindowHandle window, int& width, int& height);
// Top-left corner of the client area on the desktop.
[[nodiscard]] bool GetWindowClientOrigin(WindowHandle window, int& x, int& y);
// Moves and sizes the client area (the frame is not counted).
void MoveWindowClient(WindowHandle window, int x, int y, int width, int height);
// Drains pending window events, for programs without an event pump of their own (tools).
void PumpDisplayEvents();

// --- Objects ---------------------------------------------------------------------------------------------

class Clipper
{
public:
    HResult SetHWnd(std::uint32_t flags, WindowHandle window);
    [[nodiscard]] WindowHandle GetHWnd() const { return mWindow; }

private:
    WindowHandle mWindow = nullptr;
};

class DisplayDevice;

class Surface
{
public:
    struct State; // defined by the implementation
    explicit Surface(std::unique_ptr<State> state);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HResult GetSurfaceDesc(SurfaceDesc& out) const;
    // Locks the whole surface (rect null) or a rectangle of it; out gets the description with the first
    // pixel's address. A locked surface refuses another lock and every blit (DDERR_SURFACEBUSY).
    HResult Lock(const SurfaceRect* rect, SurfaceDesc& out, std::uint32_t flags);
    HResult Unlock();
    [[nodiscard]] bool IsLocked() const;
    // How many writes its pixels have had (write locks, blits, fills, flips).
    [[nodiscard]] std::uint64_t GetWriteCount() const;
    // Every pixel changed since the write count was `since` lies within `rects` (rectangles of this surface):
    // a drawer that knows where it drew (a frame played only where it changed) says so, and a copy of the
    // whole surface onto the screen then compares and copies only there. Nothing is kept when the surface did
    // not know its changes at `since`. The present checks hold the drawer to it (SetPresentChecks).
    void NoteWrittenSince(std::uint64_t since, const SurfaceRect* rects, int count);
    // DDCKEY_SRCBLT with a key sets it, with nullptr removes it.
    HResult SetColorKey(std::uint32_t flags, const ColorKey* key);
    HResult GetColorKey(std::uint32_t flags, ColorKey& out) const;
    // Copies source's sourceRect onto destRect of this surface (null: the whole surface), stretching by
    // nearest neighbour when the sizes differ (bilinearly with kBltSmoothStretch, where the 3-D device holding
    // the whole source picture stretches it). DDBLT_KEYSRC skips source pixels that match the source's
    // colour key. With a clipper attached the destination is clipped to this surface; otherwise rectangles
    // that leave either surface fail with DDERR_INVALIDRECT. Both surfaces must have the same format.
    // DDBLT_COLORFILL fills destRect with fillValue instead (source unused).
    HResult Blt(const SurfaceRect* destRect, Surface* source, const SurfaceRect* sourceRect, std::uint32_t flags,
                std::uint32_t fillValue = 0);
    // Shows the back buffer: a primary with a back buffer swaps their memory.
    HResult Flip(Surface* targetOverride, std::uint32_t flags);
    // DDSCAPS_BACKBUFFER gives the back buffer of a flipping primary.
    HResult GetAttachedSurface(std::uint32_t caps, std::shared_ptr<Surface>& out);
    HResult SetClipper(const std::shared_ptr<Clipper>& clipper);
    // Memory surfaces are never lost.
    [[nodiscard]] HResult IsLost() const { return DD_OK; }
    HResult Restore() { return DD_OK; }

    [[nodiscard]] int GetWidth() const;
    [[nodiscard]] int GetHeight() const;
    [[nodiscard]] std::uint32_t GetCaps() const;
    [[nodiscard]] const PixelFormat& GetPixelFormat() const;

    [[nodiscard]] State& GetState() { return *mState; }

private:
    std::unique_ptr<State> mState;
};

class DisplayBackend;

class DisplayDevice
{
public:
    struct Core; // state shared with the device's surfaces
    DisplayDevice(std::shared_ptr<DisplayBackend> backend, std::shared_ptr<Core> core);
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // DDSCL_NORMAL: windowed (leaves full screen and restores the mode); DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN:
    // the window becomes the desktop-sized full-screen window. The window is the one presented into.
    HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags);
    // The emulated full-screen mode: 16 (RGB565) or 32 (XRGB8888) bits; needs exclusive mode.
    HResult SetDisplayMode(int width, int height, int bitsPerPixel);
    HResult RestoreDisplayMode();
    HResult CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out);
    HResult CreateClipper(std::uint32_t flags, std::shared_ptr<Clipper>& out);
    // Bytes of the video-memory budget: total and not yet used by video surfaces.
    HResult GetAvailableVidMem(std::uint32_t caps, std::uint32_t* total, std::uint32_t* free);
    HResult GetMonitorFrequency(std::uint32_t& hz);
    // No beam position is known: DDERR_UNSUPPORTED.
    HResult GetScanLine(std::uint32_t& line);
    // Returns at once: presents are not tied to the beam.
    HResult WaitForVerticalBlank(std::uint32_t flags);
    HResult FlipToGDISurface();
    HResult GetDeviceIdentifier(DeviceIdentifier& out);

    // Presents the primary when a blit, a flip or a write lock changed it since the last present, or whole
    // when a window lost its picture since (RequestWindowRepaint). Main thread. False when there was nothing
    // to present or no window to present into.
    bool PresentIfDirty();
    bool Present();

    [[nodiscard]] bool IsFullScreen() const;
    [[nodiscard]] WindowHandle GetWindow() const;

private:
    // whole: every pixel goes to the screen, not only what changed since the last present.
    bool PresentPrimary(bool whole);

    std::shared_ptr<DisplayBackend> mBackend;
    std::shared_ptr<Core> mCore;
};

// Makes a device on the current backend ("DirectDrawCreateEx" / "DirectDrawCreate").
HResult CreateDisplayDevice(std::shared_ptr<DisplayDevice>& out);

} // namespace Platform
