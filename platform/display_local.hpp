#pragma once
// Inside the display device: what the memory device needs of a backend (desktop, windows, presenting),
// and the state of devices and surfaces. Only the display's own sources and the backends include this.

#include "platform/display.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform
{

class HeldPixels;

// Per row of a surface, the columns [left, right) where its pixels may differ from another picture (a row
// with left >= right does not): what the copies onto the screen's surfaces learn while they compare, so that
// presenting need not compare the whole picture again. A record that comes to cover the whole surface (a
// frame that changed everywhere, a write over all of it) keeps that as one flag: what is added to it then
// costs nothing, and its rows are written out only when someone asks for them all (Data).
class RowSpans
{
public:
    // Every row empty, for a surface `rows` high and `width` wide.
    void Reset(int rows, int width);
    // Spans are kept within the surface's sides: what lies past them is left out.
    void Add(int row, int left, int right);
    void AddRect(int left, int top, int right, int bottom);
    void AddAll(const RowSpans& other); // same number of rows
    // Every row spans the whole width.
    [[nodiscard]] bool Whole() const { return mWhole; }
    [[nodiscard]] int Rows() const { return mRows; }
    [[nodiscard]] int Left(int row) const { return mWhole ? 0 : mSpans[2 * static_cast<std::size_t>(row)]; }
    [[nodiscard]] int Right(int row) const { return mWhole ? mWidth : mSpans[2 * static_cast<std::size_t>(row) + 1]; }
    // Two per row, left then right.
    [[nodiscard]] const std::int32_t* Data();

private:
    std::vector<std::int32_t> mSpans; // as the rows stand, unless mWhole
    int mRows = 0;
    int mWidth = 0;
    bool mWhole = false;
};

// The picture handed to a backend: the primary's memory as it stands, or, when `held` is set, the pixels a
// 3-D device holds for it (the memory is then behind and `pixels` is null).
struct PresentFrame
{
    const std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    PixelFormat format;
    HeldPixels* held = nullptr;
    // This present's number, unique in the process (from 1), and, when the device knows where the pixels may
    // differ from those of its present numbered `since`, those rows' spans (two per row, left and right,
    // `height` rows); null when it does not. A backend that still shows present `since` may rewrite only
    // those spans.
    std::uint64_t serial = 0;
    std::uint64_t since = 0;
    const std::int32_t* changes = nullptr;
    // The window lost what it showed (uncovered, or a box over it closed): every pixel of the frame goes to
    // the screen again. `changes` still says where the frame differs from present `since`, which a backend
    // that kept its own picture of that frame brings up to date before sending all of it.
    bool whole = false;
};

// Shows frames in a window through the GL context the 3-D devices draw with, so that a frame whose pixels a
// device holds is shown from GL without reading them back. The GL library installs it when its first
// Direct3D object is made; the windowed backend offers it its windows. Main thread.
class GlWindowPresenter
{
public:
    virtual ~GlWindowPresenter() = default;
    // Shows the frame in the window and swaps; false (nothing shown) when the window cannot take GL, its
    // drawable is not the frame's size, or the held pixels are not in GL.
    virtual bool Present(WindowHandle window, const PresentFrame& frame) = 0;
    // The window is about to go: drop what presenting kept for it.
    virtual void Release(WindowHandle window) = 0;
};

// The presenter lives for the process; null removes it.
void InstallGlWindowPresenter(GlWindowPresenter* presenter);
[[nodiscard]] GlWindowPresenter* GetGlWindowPresenter();
// True unless the environment variable PEBBLY_GL_PRESENT is "0": windows are made for GL and frames held in GL
// are shown from there. With "0" every frame is presented from memory through SDL's renderer, its held pixels
// read back first (the way to tell a GL driver's fault from the program's).
[[nodiscard]] bool GlPresentingAllowed();

class DisplayBackend
{
public:
    virtual ~DisplayBackend() = default;

    [[nodiscard]] virtual DesktopInfo GetDesktop() = 0;
    virtual HResult GetMonitorFrequency(WindowHandle window, std::uint32_t& hz) = 0;
    // The desktop-sized full-screen window (on) or the normal window (off).
    virtual HResult SetFullScreen(WindowHandle window, bool on) = 0;

    virtual WindowHandle OpenWindow(const WindowOptions& options, std::string* error) = 0;
    virtual void CloseWindow(WindowHandle window) = 0;
    virtual bool GetClientSize(WindowHandle window, int& width, int& height) = 0;
    virtual bool GetClientOrigin(WindowHandle window, int& x, int& y) = 0;
    virtual void MoveClient(WindowHandle window, int x, int y, int width, int height) = 0;
    virtual void PumpEvents() = 0;

    // Shows the frame in the window, letterboxed at the frame's size. Main thread. A frame with held pixels
    // may be refused (false); the device then reads them back and presents the memory.
    virtual bool Present(WindowHandle window, const PresentFrame& frame) = 0;
    // The device presenting into the window is gone: drop what presenting kept for it.
    virtual void ReleasePresentation(WindowHandle window) = 0;

    // False for a backend that shows nothing and so never reads a frame's pixels: the present then leaves
    // pixels held by a 3-D device where they are (see HeldPixels).
    [[nodiscard]] virtual bool ReadsFramePixels() const { return true; }

    [[nodiscard]] virtual DeviceIdentifier Identify() = 0;
    [[nodiscard]] virtual std::uint32_t VideoMemoryBytes() const = 0;
    [[nodiscard]] virtual int PitchPadding() const = 0;

    std::atomic<std::uint64_t> mPresentCount{0};
};

// The headless backend (platform/null/display_null.cpp), the default; the windowed one is installed
// (backend_local.hpp).
[[nodiscard]] std::shared_ptr<DisplayBackend> MakeNullDisplayBackend(const NullDisplayConfig& config);

[[nodiscard]] std::shared_ptr<DisplayBackend> CurrentDisplayBackend();
[[nodiscard]] DisplayFaults CurrentDisplayFaults();

// Shared by a device and its surfaces; surfaces may outlive the device.
struct DisplayDevice::Core
{
    std::shared_ptr<DisplayBackend> backend;
    std::mutex mutex; // guards the fields below but `dirty`
    std::uint32_t videoBudget = 0;
    std::uint32_t videoUsed = 0;
    WindowHandle window = nullptr;
    bool exclusive = false;
    int modeWidth = 0; // 0: no full-screen mode set
    int modeHeight = 0;
    int modeBits = 0;
    PixelLayout forcedLayout = PixelLayout::kNone;
    Surface* primary = nullptr; // cleared by the primary's destructor
    int createSurfaceCalls = 0;
    std::atomic<bool> dirty{false};
    std::atomic<std::uint32_t> repaintsSeen{0}; // the repaint requests the last present answered
    std::uint64_t lastPresent = 0;              // the number of the last present the backend took; main thread
};

// The window system lost a window's picture (it was uncovered, or a box over it closed): the next
// PresentIfDirty of every device presents its whole frame, though its primary has not changed.
void RequestWindowRepaint();

// A surface's newest pixels when they are not in its memory: a 3-D device's target after a scene
// (d3d7_gl.cpp), or a whole-surface copy of such a target taken without reading it back. Main thread.
class HeldPixels
{
public:
    virtual ~HeldPixels() = default;
    // Writes the pixels into `into`, a surface of their size and pixel format; false when they could not
    // be read (the memory then keeps what it had).
    virtual bool Fetch(Surface::State& into) = 0;
    // The pixels as they are now, kept so when their holder draws on: what a blit of the whole surface
    // onto another of its size and format hands over instead of the pixels themselves.
    [[nodiscard]] virtual std::shared_ptr<HeldPixels> Picture() = 0;
    // False on a thread that cannot read them (only the GL thread reaches a device's pixels).
    [[nodiscard]] virtual bool Reachable() const { return true; }
    // Reads the rectangle `rect` of the pixels into `out` (rows `outPitch` bytes apart) in the pixel format of
    // `of`, the surface holding them, and leaves the hold as it is: what a small read (the pixels under the
    // cursor) takes instead of the whole picture. False when they cannot be read so; the caller then
    // fetches them whole.
    virtual bool ReadRect(const Surface::State& of, const SurfaceRect& rect, std::uint8_t* out, std::size_t outPitch)
    {
        (void)of;
        (void)rect;
        (void)out;
        (void)outPitch;
        return false;
    }
    // True when WriteRect can change the pixels where they are held.
    [[nodiscard]] virtual bool TakesWrites() const { return false; }
    // Replaces the rectangle `rect` of the pixels by `in` (rows `inPitch` bytes apart, in the pixel format of
    // `of`) where they are held, so a small write keeps the hold. False when nothing was written; the caller
    // then fetches the pixels whole and writes the memory.
    virtual bool WriteRect(const Surface::State& of, const SurfaceRect& rect, const std::uint8_t* in,
                           std::size_t inPitch)
    {
        (void)of;
        (void)rect;
        (void)in;
        (void)inPitch;
        return false;
    }
    // The GL texture that holds the pixels (row 0 the surface's top row) in the context presenting shares,
    // with its size; false when they are not held so. Main thread; valid until the holder draws again.
    virtual bool GlTextureOf(unsigned& texture, int& width, int& height)
    {
        (void)texture;
        (void)width;
        (void)height;
        return false;
    }
    // A blit of the whole of the pixels stretched onto `rect` of `into` (a surface of their pixel format and
    // another size), done where they are held and sampled bilinearly, edges repeating their outer pixels:
    // returns the hold `into` then has (its other pixels kept), which is the hold it had when that already
    // shows this picture there. Null when it cannot be done so; the caller then stretches in memory.
    virtual std::shared_ptr<HeldPixels> StretchInto(Surface::State& into, const SurfaceRect& rect)
    {
        (void)into;
        (void)rect;
        return nullptr;
    }
    // True when this hold and another one, `other`, are known to show the same pixels (both buffers of a flip
    // given the same picture stretched into the same place).
    [[nodiscard]] virtual bool ShowsTheSameAs(const HeldPixels& other) const
    {
        (void)other;
        return false;
    }
};

struct Surface::State
{
    std::shared_ptr<DisplayDevice::Core> core;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bytesPerPixel = 0;
    std::uint32_t caps = 0;
    PixelFormat format;
    std::vector<std::uint8_t> pixels; // height rows, pitch bytes apart
    bool hasColorKey = false;
    ColorKey colorKey;
    std::atomic<bool> locked{false};
    bool lockWrites = false;
    std::shared_ptr<Clipper> clipper;
    std::shared_ptr<Surface> backBuffer; // of a flipping primary
    bool isPrimary = false;
    bool isBackBuffer = false;
    // A back buffer's: its pixels are known to equal the front's while the two write counts are these (a
    // flip that found them equal sets them, a copy into the back buffer that changed nothing moves its own).
    std::uint64_t matchedWrites = ~std::uint64_t{0};
    std::uint64_t frontMatchedWrites = ~std::uint64_t{0};
    std::uint32_t videoCharge = 0;
    // Set while the newest pixels are held elsewhere: whatever reads or writes `pixels` calls FetchPixels
    // first.
    std::shared_ptr<HeldPixels> held;
    // Counts the writes into `pixels` (write locks, blits, fills, flips), so a copy of them elsewhere can
    // tell whether it is still the same picture.
    std::uint64_t writes = 0;

    // A primary's: where its pixels may differ from the picture of present number `shownPresent`,
    // known while `shownWrites` equals `writes` (every write since recorded itself here).
    RowSpans shown;
    std::uint64_t shownWrites = kUntracked;
    std::uint64_t shownPresent = 0;
    // A back buffer's: where its pixels may differ from the front's, known while `frontWrites` and
    // `frontsWrites` equal its own and the front's `writes`. A copy of a whole frame into it then compares the
    // frame with the front (the picture shown) and rewrites only what differs from either.
    RowSpans front;
    // The record the next whole frame copied into it builds, kept so that its room is not made anew each frame.
    RowSpans frontNext;
    std::uint64_t frontWrites = kUntracked;
    std::uint64_t frontsWrites = kUntracked;
    static constexpr std::uint64_t kUntracked = ~std::uint64_t{0};
    // This surface, among every surface of the process (from 1): what a copy record names.
    std::uint64_t id = 0;
    // Where its pixels may differ from what they were when they were last copied whole onto another surface
    // of their size (at write count `drawnBase`), known while `drawnWrites` equals `writes`: blits into it
    // record themselves here, and a drawer that knows where it drew says so (Surface::NoteWrittenSince).
    RowSpans drawn;
    std::uint64_t drawnBase = kUntracked;
    std::uint64_t drawnWrites = kUntracked;
    // A primary's or back buffer's: its pixels are those surface `copyOf` had at its write count `copyOfWrites`,
    // copied whole, but where `copyExcept` says (the cursor drawn over them), known while `copyWrites` equals
    // `writes`. With the source's `drawn` the next copy of that surface knows where the two can differ.
    std::uint64_t copyOf = 0;
    std::uint64_t copyOfWrites = kUntracked;
    RowSpans copyExcept;
    std::uint64_t copyWrites = kUntracked;
    // A primary's, while present checks are on (SetPresentChecks): its pixels (rows packed) as present number
    // `checkedPresent` handed them to the backend; 0 when none is kept.
    std::vector<std::uint8_t> checkedPicture;
    std::uint64_t checkedPresent = 0;
};

// Brings held pixels into the surface's memory; the hold ends either way. On a thread that cannot reach them
// (the cursor's, drawing on the primary) the hold stays and the memory is left as it is: what that thread
// draws there is replaced by the held picture, which the next present shows whole, instead of an old
// picture from the memory showing with it.
inline void FetchPixels(Surface::State& s)
{
    if (!s.held || !s.held->Reachable())
        return;
    const std::shared_ptr<HeldPixels> held = std::move(s.held);
    s.held.reset();
    // The memory changes without a write of its own: what was known of its differences is not.
    s.shownWrites = s.frontWrites = s.drawnWrites = s.copyWrites = Surface::State::kUntracked;
    if (s.backBuffer)
        s.backBuffer->GetState().frontWrites = Surface::State::kUntracked;
    held->Fetch(s);
}

} // namespace Platform
