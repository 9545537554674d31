// The memory side of the display device, shared by both backends: surfaces, blits, flips, the
// video-memory budget, the emulated full-screen mode, backend selection and failure injection. Only the
// desktop, windows and presenting differ between backends (display_local.hpp).
//
// What a frame changed. A still screen is drawn, copied and flipped every frame like a moving one, and must
// cost next to nothing; so five records follow what changed, each answering for the next one down:
//   1. the scene record of a 3-D device (d3d7_gl.cpp): a scene that draws what the last one drew leaves the
//      held picture (HeldPixels::Picture) as it was, and a copy of it onto a surface that holds it already
//      changes nothing;
//   2. the declared areas: a surface copied whole onto a screen surface of its size (the draw surface onto
//      the back buffer or the primary) keeps, from that copy on, where it was written since (State::drawn,
//      from its own blits and from what its drawer declares with Surface::NoteWrittenSince), and the screen
//      surface keeps that it holds that copy but where it was written over since (copyOf, copyExcept: the
//      cursor). The next whole copy between the two compares and copies only within those areas;
//   3. a back buffer's spans (State::front, where it differs from the front) and the flip's compare
//      (matchedWrites, or the spans, or the pixels): a flip that brings the picture shown into view again
//      leaves the primary clean;
//   4. the primary's shown spans (State::shown) with the number of the present they count from
//      (shownPresent, Core::lastPresent): what a present tells its backend (PresentFrame::changes);
//   5. the backend's written frame (the SDL backend's window picture, holding the frame of one present
//      number): rewritten only in the spans of a present that counts from that number.
// All of them rest on one rule: every write into a surface's `pixels` is counted (`writes` rises, which
// forgets every record keyed on the old count) or recorded (it adds exactly what it wrote to the spans it
// keeps current), and a write onto the primary that may change a pixel marks the device dirty. Memory that
// changes without a write of its own (FetchPixels) forgets its spans. A write that breaks the rule, such as
// a pointer written through after Unlock or under a read-only lock, makes a present tell less than changed,
// and the screen keeps old pixels there.
// The declared areas are the one record the device does not build from its own writes alone: a drawer that
// locked the surface (a kernel, a frame replayed from its journal) counted writes the device can't see into,
// and Surface::NoteWrittenSince takes its word for where they fell. It trusts the drawer that the write count
// it names was read before its drawing began, and that every write counted since was its own and fell within
// the areas it gives: a write through a lock by anyone else in between, or a pointer kept past Unlock, is
// not told apart. A blit into the surface in between, or a note that names a count the record did not stand
// at, leaves the record unknown, and so does a lock followed by no note: the next copy then compares
// everything, as without the record. A record that comes to cover a whole surface, as a frame that changed
// everywhere does, is kept as one flag (RowSpans::Whole), so such a frame pays for no list of spans; the
// compare that finds where a frame changed is the same with the record or without it.
// Builds with assertions, and any build run with PEBBLY_PRESENT_CHECKS=1, check the rule at every present
// (SetPresentChecks): against a copy of the picture last presented, nothing may differ outside the spans
// told, nor anywhere when a present is skipped as clean; and a whole copy that compares only within the
// declared areas first checks that nothing differs outside them (ReportUntoldWrite).
// The window system's own losses are not the device's: a window uncovered or a box closed over it changed
// nothing in memory, so RequestWindowRepaint makes the next present whole, every pixel going to the screen.

#include "platform/backend_local.hpp"
#include "platform/display_local.hpp"
#include "platform/picture_scale.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace Platform
{
namespace
{

std::mutex gSelectMutex;
std::shared_ptr<DisplayBackend> gBackend; // guarded by gSelectMutex; made on first use when none was chosen
bool gBackendIsSdl = false;
DisplayFaults gFaults;
PixelLayout gForcedLayout = PixelLayout::kNone;

constexpr int kMaxSurfaceSide = 16384;

void ReadForcedLayoutFromEnvironment()
{
    const char* value = std::getenv("PEBBLY_DISPLAY_FORMAT");
    if (value == nullptr)
        return;
    if (std::strcmp(value, "565") == 0)
        gForcedLayout = PixelLayout::kRGB565;
    else if (std::strcmp(value, "555") == 0)
        gForcedLayout = PixelLayout::kRGB555;
}

std::uint32_t ReadPixel(const std::uint8_t* p, int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1:
        return p[0];
    case 2:
    {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16);
    default:
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void WritePixel(std::uint8_t* p, int bytesPerPixel, std::uint32_t value)
{
    switch (bytesPerPixel)
    {
    case 1:
        p[0] = static_cast<std::uint8_t>(value);
        break;
    case 2:
    {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
        p[2] = static_cast<std::uint8_t>(value >> 16);
        break;
    default:
        std::memcpy(p, &value, 4);
        break;
    }
}

SurfaceRect WholeOf(const Surface::State& s)
{
    return {0, 0, s.width, s.height};
}

bool EqualRects(const SurfaceRect& a, const SurfaceRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsEmpty(const SurfaceRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool LiesInside(const SurfaceRect& r, const Surface::State& s)
{
    return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height;
}

SurfaceRect Intersect(const SurfaceRect& a, const SurfaceRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// A picture held elsewhere (HeldPixels) standing for a rectangle of a surface whose other pixels are in
// its memory: what a same-size blit of a held picture leaves in its destination.
class PlacedPixels final : public HeldPixels
{
public:
    PlacedPixels(std::shared_ptr<HeldPixels> picture, const SurfaceRect& rect)
        : mPicture(std::move(picture)), mRect(rect)
    {
    }

    bool Fetch(Surface::State& into) override
    {
        Surface::State part;
        part.width = mRect.right - mRect.left;
        part.height = mRect.bottom - mRect.top;
        part.bytesPerPixel = into.bytesPerPixel;
        part.pitch = part.width * part.bytesPerPixel;
        part.format = into.format;
        part.pixels.resize(static_cast<std::size_t>(part.pitch) * static_cast<std::size_t>(part.height));
        if (!mPicture->Fetch(part))
            return false;
        for (int y = 0; y < part.height; ++y)
            std::memcpy(into.pixels.data() +
                            static_cast<std::size_t>(mRect.top + y) * static_cast<std::size_t>(into.pitch) +
                            static_cast<std::size_t>(mRect.left) * static_cast<std::size_t>(into.bytesPerPixel),
                        part.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(part.pitch),
                        static_cast<std::size_t>(part.pitch));
        return true;
    }

    // Copies of it read the memory (what they take is only a part of it).
    [[nodiscard]] std::shared_ptr<HeldPixels> Picture() override { return nullptr; }
    [[nodiscard]] bool Reachable() const override { return mPicture->Reachable(); }

    // The memory's rows, with the part the picture covers read from it.
    bool ReadRect(const Surface::State& of, const SurfaceRect& rect, std::uint8_t* out, std::size_t outPitch) override
    {
        const std::size_t bpp = static_cast<std::size_t>(of.bytesPerPixel);
        const SurfaceRect inner = Intersect(rect, mRect);
        if (!IsEmpty(inner))
        {
            const SurfaceRect there{inner.left - mRect.left, inner.top - mRect.top, inner.right - mRect.left,
                                    inner.bottom - mRect.top};
            std::uint8_t* at = out + static_cast<std::size_t>(inner.top - rect.top) * outPitch +
                               static_cast<std::size_t>(inner.left - rect.left) * bpp;
            if (!mPicture->ReadRect(of, there, at, outPitch))
                return false;
        }
        for (int y = rect.top; y < rect.bottom; ++y)
        {
            const std::uint8_t* row =
                of.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(of.pitch);
            std::uint8_t* to = out + static_cast<std::size_t>(y - rect.top) * outPitch;
            const bool crosses = !IsEmpty(inner) && y >= inner.top && y < inner.bottom;
            // Left of the picture, then right of it (the whole row where the picture does not reach it).
            const int leftEnd = crosses ? inner.left : rect.right;
            std::memcpy(to, row + static_cast<std::size_t>(rect.left) * bpp,
                        static_cast<std::size_t>(leftEnd - rect.left) * bpp);
            if (crosses)
                std::memcpy(to + static_cast<std::size_t>(inner.right - rect.left) * bpp,
                            row + static_cast<std::size_t>(inner.right) * bpp,
                            static_cast<std::size_t>(rect.right - inner.right) * bpp);
        }
        return true;
    }

    [[nodiscard]] bool LiesWithin(const SurfaceRect& r) const
    {
        return mRect.left >= r.left && mRect.top >= r.top && mRect.right <= r.right && mRect.bottom <= r.bottom;
    }

private:
    std::shared_ptr<HeldPixels> mPicture;
    SurfaceRect mRect;
};

std::uint32_t ColorBits(const PixelFormat& format)
{
    const std::uint32_t rgb = format.redMask | format.greenMask | format.blueMask;
    if (rgb != 0)
        return rgb;
    return format.rgbBitCount >= 32 ? 0xFFFFFFFFu : ((1u << format.rgbBitCount) - 1u);
}

void DescribeInto(const Surface::State& s, SurfaceDesc& out)
{
    out = SurfaceDesc{};
    out.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    out.width = s.width;
    out.height = s.height;
    out.pitch = s.pitch;
    out.caps = s.caps;
    out.pixelFormat = s.format;
    if (s.backBuffer)
    {
        out.flags |= DDSD_BACKBUFFERCOUNT;
        out.backBufferCount = 1;
    }
    if (s.hasColorKey)
    {
        out.flags |= DDSD_CKSRCBLT;
        out.srcColorKey = s.colorKey;
    }
}

bool IsSupportedBitCount(std::uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

// --- Formats ---------------------------------------------------------------------------------------------

PixelFormat PixelFormatFor(PixelLayout layout)
{
    switch (layout)
    {
    case PixelLayout::kRGB565:
        return {16, 0xF800, 0x07E0, 0x001F, 0};
    case PixelLayout::kRGB555:
        return {16, 0x7C00, 0x03E0, 0x001F, 0};
    case PixelLayout::kXRGB8888:
        return {32, 0xFF0000, 0xFF00, 0xFF, 0};
    case PixelLayout::kRGB888:
        return {24, 0xFF0000, 0xFF00, 0xFF, 0};
    case PixelLayout::kNone:
        break;
    }
    return {};
}

PixelLayout LayoutOf(const PixelFormat& format)
{
    for (PixelLayout layout :
         {PixelLayout::kRGB565, PixelLayout::kRGB555, PixelLayout::kXRGB8888, PixelLayout::kRGB888})
    {
        const PixelFormat known = PixelFormatFor(layout);
        if (known.rgbBitCount == format.rgbBitCount && known.redMask == format.redMask &&
            known.greenMask == format.greenMask && known.blueMask == format.blueMask)
            return layout;
    }
    return PixelLayout::kNone;
}

// --- Selection and switches ------------------------------------------------------------------------------

std::shared_ptr<DisplayBackend> CurrentDisplayBackend()
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    if (!gBackend)
    {
        ReadForcedLayoutFromEnvironment();
        gBackend = MakeNullDisplayBackend(NullDisplayConfig{});
        gBackendIsSdl = false;
    }
    return gBackend;
}

void UseNullDisplay(const NullDisplayConfig& config)
{
    auto backend = MakeNullDisplayBackend(config);
    std::shared_ptr<DisplayBackend> old;
    {
        std::lock_guard<std::mutex> guard(gSelectMutex);
        ReadForcedLayoutFromEnvironment();
        old = std::move(gBackend);
        gBackend = std::move(backend);
        gBackendIsSdl = false;
    }
    // The old backend goes here, outside the lock (the SDL one shuts its subsystem down).
}

bool UseSdlDisplay(std::string* error)
{
    const WindowedBackend* windowed = GetWindowedBackend();
    if (windowed == nullptr)
    {
        if (error != nullptr)
            *error = "this program has no SDL backend installed";
        return false;
    }
    auto backend = windowed->makeDisplay(error);
    if (!backend)
        return false;
    std::shared_ptr<DisplayBackend> old;
    {
        std::lock_guard<std::mutex> guard(gSelectMutex);
        ReadForcedLayoutFromEnvironment();
        old = std::move(gBackend);
        gBackend = std::move(backend);
        gBackendIsSdl = true;
    }
    return true;
}

bool IsSdlDisplay()
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    return gBackend && gBackendIsSdl;
}

DesktopInfo GetDesktopInfo()
{
    return CurrentDisplayBackend()->GetDesktop();
}

void SetForcedWindowedLayout(PixelLayout layout)
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    gForcedLayout = layout == PixelLayout::kRGB565 || layout == PixelLayout::kRGB555 ? layout : PixelLayout::kNone;
}

PixelLayout GetForcedWindowedLayout()
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    return gForcedLayout;
}

void SetDisplayFaults(const DisplayFaults& faults)
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    gFaults = faults;
}

void ClearDisplayFaults()
{
    SetDisplayFaults(DisplayFaults{});
}

DisplayFaults CurrentDisplayFaults()
{
    std::lock_guard<std::mutex> guard(gSelectMutex);
    return gFaults;
}

bool HasDisplayEntryPoint(const std::string& name)
{
    const DisplayFaults faults = CurrentDisplayFaults();
    if (name == "DirectDrawCreateEx")
        return !faults.missingCreateEx;
    if (name == "DirectDrawCreate")
        return !faults.missingCreate;
    return false;
}

std::uint64_t GetPresentCount()
{
    return CurrentDisplayBackend()->mPresentCount.load();
}

// --- Windows ---------------------------------------------------------------------------------------------

WindowHandle OpenDisplayWindow(const WindowOptions& options, std::string* error)
{
    return CurrentDisplayBackend()->OpenWindow(options, error);
}

void CloseDisplayWindow(WindowHandle window)
{
    if (window != nullptr)
        CurrentDisplayBackend()->CloseWindow(window);
}

bool GetWindowClientSize(WindowHandle window, int& width, int& height)
{
    return window != nullptr && CurrentDisplayBackend()->GetClientSize(window, width, height);
}

bool GetWindowClientOrigin(WindowHandle window, int& x, int& y)
{
    return window != nullptr && CurrentDisplayBackend()->GetClientOrigin(window, x, y);
}

void MoveWindowClient(WindowHandle window, int x, int y, int width, int height)
{
    if (window != nullptr)
        CurrentDisplayBackend()->MoveClient(window, x, y, width, height);
}

void PumpDisplayEvents()
{
    CurrentDisplayBackend()->PumpEvents();
}

HResult Clipper::SetHWnd(std::uint32_t, WindowHandle window)
{
    mWindow = window;
    return DD_OK;
}

// --- Surfaces --------------------------------------------------------------------------------------------

namespace
{
std::atomic<std::uint64_t> gSurfaceIds{0};

std::uint64_t NextSurfaceId()
{
    return gSurfaceIds.fetch_add(1) + 1;
}

// A drawer said less than it drew (Surface::NoteWrittenSince): say where, and stop there, before the screen
// misses it.
[[noreturn]] void ReportUntoldWrite(int x, int y)
{
    std::fprintf(stderr,
                 "Display: pixel %d,%d of a surface copied onto the screen changed outside the places its drawer "
                 "told\n",
                 x, y);
    std::fflush(stderr);
    std::abort();
}

// Where the whole of `from` (same size as the copy) may differ from the screen surface `to`, which holds a
// whole copy of it taken earlier: its columns [left, right) per row, the union of what `from` drew since
// and what `to` had written over its copy since. False when that is not known.
bool KnownCopyDifferences(const Surface::State& from, const Surface::State& to)
{
    return from.id != 0 && from.drawnWrites == from.writes && from.drawn.Rows() == from.height &&
           to.copyWrites == to.writes && to.copyOf == from.id && to.copyOfWrites == from.drawnBase &&
           to.copyExcept.Rows() == to.height && to.height == from.height && to.width == from.width && !from.held &&
           !to.held;
}

void CopyDifferenceSpan(const Surface::State& from, const Surface::State& to, int row, int& left, int& right)
{
    left = from.width;
    right = 0;
    for (const RowSpans* spans : {&from.drawn, &to.copyExcept})
        if (spans->Left(row) < spans->Right(row))
        {
            left = std::min(left, std::max(spans->Left(row), 0));
            right = std::max(right, std::min(spans->Right(row), from.width));
        }
}

// Under the present checks: the rows `frame` and `shown` of a known copy may differ only in [left, right).
void CheckCopyRow(const std::uint8_t* frame, const std::uint8_t* shown, int width, int bpp, int row, int left,
                  int right)
{
    if (left >= right)
        left = right = width;
    const auto bytes = [bpp](int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(bpp); };
    for (const auto& [from, to] : {std::pair<int, int>{0, left}, std::pair<int, int>{right, width}})
    {
        if (from >= to || std::memcmp(frame + bytes(from), shown + bytes(from), bytes(to - from)) == 0)
            continue;
        for (int x = from; x < to; ++x)
            if (std::memcmp(frame + bytes(x), shown + bytes(x), bytes(1)) != 0)
                ReportUntoldWrite(x, row);
    }
}

// The whole of `from` has been copied onto `to`: the two are the same picture from here on.
void RecordWholeCopy(Surface::State& from, Surface::State& to)
{
    to.copyOf = from.id;
    to.copyOfWrites = from.writes;
    to.copyExcept.Reset(to.height, to.width);
    to.copyWrites = to.writes;
    from.drawn.Reset(from.height, from.width);
    from.drawnBase = from.writes;
    from.drawnWrites = from.writes;
}

// Whether the two buffers of a flip hold the same pixels, where it is known that they can differ only in
// `differ`'s spans.
bool SameWithinSpans(const Surface::State& a, const Surface::State& b, const RowSpans& differ)
{
    const auto bpp = static_cast<std::size_t>(a.bytesPerPixel);
    for (int y = 0; y < a.height; ++y)
    {
        const int left = std::max(differ.Left(y), 0);
        const int right = std::min(differ.Right(y), a.width);
        if (left >= right)
            continue;
        const std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(a.pitch) + static_cast<std::size_t>(left) * bpp;
        if (std::memcmp(a.pixels.data() + at, b.pixels.data() + at, static_cast<std::size_t>(right - left) * bpp) != 0)
            return false;
    }
    return true;
}

// The front of a flip chain whose back buffer is `back`, or null.
Surface::State* FrontOf(Surface::State& back)
{
    if (!back.isBackBuffer || !back.core)
        return nullptr;
    std::lock_guard<std::mutex> guard(back.core->mutex);
    Surface* primary = back.core->primary;
    if (primary == nullptr || !primary->GetState().backBuffer || &primary->GetState().backBuffer->GetState() != &back)
        return nullptr;
    return &primary->GetState();
}
} // namespace

void RowSpans::Reset(int rows, int width)
{
    mRows = std::max(rows, 0);
    mWidth = std::max(width, 0);
    mWhole = false;
    mSpans.assign(2 * static_cast<std::size_t>(mRows), 0);
}

void RowSpans::Add(int row, int left, int right)
{
    left = std::max(left, 0);
    right = std::min(right, mWidth);
    if (mWhole || left >= right || row < 0 || row >= mRows)
        return;
    std::int32_t* span = mSpans.data() + 2 * static_cast<std::size_t>(row);
    if (span[0] >= span[1])
    {
        span[0] = left;
        span[1] = right;
        return;
    }
    span[0] = std::min(span[0], left);
    span[1] = std::max(span[1], right);
}

void RowSpans::AddRect(int left, int top, int right, int bottom)
{
    if (mRows > 0 && mWidth > 0 && left <= 0 && right >= mWidth && top <= 0 && bottom >= mRows)
    {
        // The whole surface: one flag instead of a walk over its rows.
        mWhole = true;
        return;
    }
    if (mWhole)
        return;
    for (int y = std::max(top, 0); y < std::min(bottom, mRows); ++y)
        Add(y, left, right);
}

void RowSpans::AddAll(const RowSpans& other)
{
    if (other.mWhole && other.mRows >= mRows)
    {
        AddRect(0, 0, other.mWidth, mRows);
        return;
    }
    for (int y = 0; y < std::min(mRows, other.mRows); ++y)
        Add(y, other.Left(y), other.Right(y));
}

const std::int32_t* RowSpans::Data()
{
    if (mWhole)
    {
        for (std::size_t i = 0; i < mSpans.size(); i += 2)
        {
            mSpans[i] = 0;
            mSpans[i + 1] = mWidth;
        }
        mWhole = false;
    }
    return mSpans.data();
}

Surface::Surface(std::unique_ptr<State> state) : mState(std::move(state)) {}

Surface::~Surface()
{
    if (!mState->core)
        return;
    std::lock_guard<std::mutex> guard(mState->core->mutex);
    mState->core->videoUsed -= mState->videoCharge;
    if (mState->core->primary == this)
        mState->core->primary = nullptr;
}

int Surface::GetWidth() const
{
    return mState->width;
}

int Surface::GetHeight() const
{
    return mState->height;
}

std::uint32_t Surface::GetCaps() const
{
    return mState->caps;
}

const PixelFormat& Surface::GetPixelFormat() const
{
    return mState->format;
}

bool Surface::IsLocked() const
{
    return mState->locked.load();
}

std::uint64_t Surface::GetWriteCount() const
{
    return mState->writes;
}

void Surface::NoteWrittenSince(std::uint64_t since, const SurfaceRect* rects, int count)
{
    State& s = *mState;
    if (s.drawnWrites != since || s.held || s.locked.load() || s.drawn.Rows() != s.height)
    {
        s.drawnWrites = State::kUntracked;
        return;
    }
    for (int i = 0; rects != nullptr && i < count; ++i)
        s.drawn.AddRect(std::max(rects[i].left, 0), rects[i].top, std::min(rects[i].right, s.width), rects[i].bottom);
    s.drawnWrites = s.writes;
}

HResult Surface::GetSurfaceDesc(SurfaceDesc& out) const
{
    DescribeInto(*mState, out);
    return DD_OK;
}

HResult Surface::Lock(const SurfaceRect* rect, SurfaceDesc& out, std::uint32_t flags)
{
    State& s = *mState;
    if (s.locked.load())
        return DDERR_SURFACEBUSY;
    if (const HResult fault = CurrentDisplayFaults().lock; fault != DD_OK)
        return fault;
    const SurfaceRect r = rect != nullptr ? *rect : WholeOf(s);
    if (IsEmpty(r) || !LiesInside(r, s))
        return DDERR_INVALIDRECT;
    FetchPixels(s);
    s.locked.store(true);
    s.lockWrites = (flags & DDLOCK_READONLY) == 0;
    DescribeInto(s, out);
    out.flags |= DDSD_LPSURFACE;
    out.surface = s.pixels.data() + static_cast<std::size_t>(r.top) * static_cast<std::size_t>(s.pitch) +
                  static_cast<std::size_t>(r.left) * static_cast<std::size_t>(s.bytesPerPixel);
    return DD_OK;
}

HResult Surface::Unlock()
{
    State& s = *mState;
    if (!s.locked.load())
        return DDERR_NOTLOCKED;
    s.locked.store(false);
    if (s.lockWrites)
        ++s.writes;
    if (s.lockWrites && s.isPrimary && s.core)
        s.core->dirty.store(true);
    return DD_OK;
}

HResult Surface::SetColorKey(std::uint32_t flags, const ColorKey* key)
{
    if ((flags & DDCKEY_SRCBLT) == 0)
        return DDERR_INVALIDPARAMS;
    mState->hasColorKey = key != nullptr;
    mState->colorKey = key != nullptr ? *key : ColorKey{};
    return DD_OK;
}

HResult Surface::GetColorKey(std::uint32_t flags, ColorKey& out) const
{
    if ((flags & DDCKEY_SRCBLT) == 0)
        return DDERR_INVALIDPARAMS;
    if (!mState->hasColorKey)
        return DDERR_NOCOLORKEY;
    out = mState->colorKey;
    return DD_OK;
}

HResult Surface::SetClipper(const std::shared_ptr<Clipper>& clipper)
{
    mState->clipper = clipper;
    return DD_OK;
}

HResult Surface::GetAttachedSurface(std::uint32_t caps, std::shared_ptr<Surface>& out)
{
    out.reset();
    if ((caps & DDSCAPS_BACKBUFFER) == 0 || !mState->backBuffer)
        return DDERR_NOTFOUND;
    if (const HResult fault = CurrentDisplayFaults().getAttachedSurface; fault != DD_OK)
        return fault;
    out = mState->backBuffer;
    return DD_OK;
}

HResult Surface::Flip(Surface* targetOverride, std::uint32_t)
{
    State& s = *mState;
    if (!s.isPrimary || !s.backBuffer || (targetOverride != nullptr && targetOverride != s.backBuffer.get()))
        return DDERR_NOTFLIPPABLE;
    if (s.locked.load() || s.backBuffer->mState->locked.load())
        return DDERR_SURFACEBUSY;
    if (const HResult fault = CurrentDisplayFaults().flip; fault != DD_OK)
        return fault;
    State& back = *s.backBuffer->mState;
    // Held pictures move with the memory; a hold that follows its holder's drawing is read first.
    for (State* side : {&s, &back})
    {
        if (side->held && side->held->Picture() != side->held)
            FetchPixels(*side);
    }
    // A still screen is drawn into the back buffer and flipped every frame like a moving one: when the
    // picture coming into view is the one already shown, the window has nothing new to present. (A check of
    // the copy into the back buffer could not tell: that buffer holds the frame before the one shown.)
    // A back buffer known to equal the front (the last flip found them equal and nothing was written
    // since but copies that left every pixel as it was) needs no comparison.
    // Both holding one whole picture (a still 3-D frame), or each the same picture stretched into the same
    // place, are the same too.
    const bool known = back.matchedWrites == back.writes && back.frontMatchedWrites == s.writes;
    // Where the back buffer differs from the front, when known (the copies into it record it).
    const bool spansKnown = !s.held && !back.held && back.frontWrites == back.writes && back.frontsWrites == s.writes &&
                            back.front.Rows() == back.height;
    const bool shownKnown = !s.held && s.shownWrites == s.writes && s.shown.Rows() == s.height;
    const bool samePicture =
        s.held && back.held &&
        ((s.held == back.held && s.held->Picture() == s.held) || s.held->ShowsTheSameAs(*back.held));
    const bool same =
        samePicture ||
        (!s.held && !back.held && s.pixels.size() == back.pixels.size() &&
         (known || (spansKnown ? SameWithinSpans(s, back, back.front)
                               : std::memcmp(s.pixels.data(), back.pixels.data(), s.pixels.size()) == 0)));
    const bool frontCopyKnown = s.copyWrites == s.writes;
    const bool backCopyKnown = back.copyWrites == back.writes;
    std::swap(s.pixels, back.pixels);
    std::swap(s.held, back.held);
    ++s.writes;
    ++back.writes;
    // What each buffer's pixels are a copy of goes with them.
    std::swap(s.copyOf, back.copyOf);
    std::swap(s.copyOfWrites, back.copyOfWrites);
    std::swap(s.copyExcept, back.copyExcept);
    s.copyWrites = backCopyKnown && !s.held ? s.writes : State::kUntracked;
    back.copyWrites = frontCopyKnown && !back.held ? back.writes : State::kUntracked;
    s.drawnWrites = back.drawnWrites = State::kUntracked;
    if (same) // equal buffers stay equal when they change places
    {
        back.matchedWrites = back.writes;
        back.frontMatchedWrites = s.writes;
    }
    // The picture coming into view differs from the one shown where the front did and where the back buffer
    // differed from the front; the two buffers still differ where they did.
    if (shownKnown && (spansKnown || (same && !samePicture)))
    {
        if (spansKnown)
            s.shown.AddAll(back.front);
        s.shownWrites = s.writes;
    }
    else
        s.shownWrites = State::kUntracked;
    if (spansKnown || (same && !samePicture))
    {
        if (!spansKnown)
            back.front.Reset(back.height, back.width);
        back.frontWrites = back.writes;
        back.frontsWrites = s.writes;
    }
    else
        back.frontWrites = State::kUntracked;
    if (s.core && !same)
        s.core->dirty.store(true);
    return DD_OK;
}

namespace
{
std::size_t Bytes(int n, int scale)
{
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(scale);
}

// One blit's write into its destination's clipped rectangle, and what it keeps of the records.
// The destination's pixels are written into its memory or, while they are held elsewhere by a holder that
// takes writes, into a patch of the clipped rectangle handed to the holder afterwards: a small write (the
// cursor, a sprite) then moves only its own rectangle.
struct BltWrite
{
    BltWrite(Surface::State& dest, const SurfaceRect& rect)
        : d(dest), clipped(rect), bpp(dest.bytesPerPixel), writesBefore(dest.writes),
          shownKnown(dest.isPrimary && dest.shownWrites == writesBefore && !dest.held &&
                     dest.shown.Rows() == dest.height),
          front(dest.isBackBuffer ? FrontOf(dest) : nullptr),
          frontKnown(front != nullptr && dest.frontWrites == writesBefore && dest.frontsWrites == front->writes &&
                     !dest.held && !front->held && dest.front.Rows() == dest.height),
          back(dest.isPrimary && dest.backBuffer ? &dest.backBuffer->GetState() : nullptr),
          backKnown(back != nullptr && back->frontWrites == back->writes && back->frontsWrites == writesBefore &&
                    !back->held && back->front.Rows() == back->height),
          patchPitch(Bytes(std::max(rect.right - rect.left, 0), dest.bytesPerPixel))
    {
    }

    // Where pixel x, y of the destination is written.
    std::uint8_t* Pixel(int x, int y)
    {
        if (intoPatch)
            return patch.data() + Bytes(y - clipped.top, 1) * patchPitch + Bytes(x - clipped.left, bpp);
        return d.pixels.data() + Bytes(y, d.pitch) + Bytes(x, bpp);
    }

    // writesEvery: every pixel of the clipped rectangle is written, so a patch needs no read first.
    void Begin(bool writesEvery)
    {
        if (d.held && d.held->TakesWrites() && !IsEmpty(clipped))
        {
            patch.resize(patchPitch * static_cast<std::size_t>(clipped.bottom - clipped.top));
            intoPatch = writesEvery || d.held->ReadRect(d, clipped, patch.data(), patchPitch);
        }
        if (!intoPatch)
        {
            FetchPixels(d);
            ++d.writes;
        }
    }

    // A patch the holder refuses goes into the memory, once the rest of the picture is back there. Then each
    // record of the destination takes the write in, or, when it can't, is forgotten.
    void End()
    {
        constexpr std::uint64_t kUntracked = Surface::State::kUntracked;
        if (intoPatch && !d.held->WriteRect(d, clipped, patch.data(), patchPitch))
        {
            FetchPixels(d);
            ++d.writes;
            for (int y = clipped.top; y < clipped.bottom; ++y)
                std::memcpy(d.pixels.data() + Bytes(y, d.pitch) + Bytes(clipped.left, bpp),
                            patch.data() + Bytes(y - clipped.top, 1) * patchPitch, patchPitch);
        }
        if (d.isPrimary && !IsEmpty(clipped) && d.core && changed)
            d.core->dirty.store(true);
        const bool inMemory = !d.held;
        // What it drew since its last whole copy out, and what was written over the whole copy it holds.
        if (d.drawnWrites == writesBefore && inMemory)
        {
            d.drawn.AddRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
            d.drawnWrites = d.writes;
        }
        else
            d.drawnWrites = kUntracked;
        if (d.copyWrites == writesBefore && inMemory)
        {
            d.copyExcept.AddRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
            d.copyWrites = d.writes;
        }
        else
            d.copyWrites = kUntracked;
        if (d.isPrimary)
        {
            if (shownKnown && inMemory)
            {
                if (!spansRecorded)
                    d.shown.AddRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
                d.shownWrites = d.writes;
            }
            else
                d.shownWrites = kUntracked;
            if (backKnown && inMemory)
            {
                if (!spansRecorded)
                    back->front.AddRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
                back->frontsWrites = d.writes;
            }
        }
        if (front != nullptr)
        {
            if ((frontKnown || spansRecorded) && inMemory)
            {
                if (!spansRecorded)
                    d.front.AddRect(clipped.left, clipped.top, clipped.right, clipped.bottom);
                d.frontWrites = d.writes;
                d.frontsWrites = front->writes;
            }
            else
                d.frontWrites = kUntracked;
        }
    }

    Surface::State& d;
    const SurfaceRect clipped;
    const int bpp;
    const std::uint64_t writesBefore;
    // What is known before this write of where the destination differs from the picture shown (a primary) or
    // from the front (a back buffer), and of where a primary's back buffer differs from it. Writes that keep
    // them record what they change; any other write leaves them unknown.
    const bool shownKnown;
    Surface::State* const front;
    const bool frontKnown;
    Surface::State* const back;
    const bool backKnown;
    // The copy recorded exactly what it changed in `shown`, `front` or the back buffer's `front`.
    bool spansRecorded = false;
    // Whether the write changed a pixel: a copy onto the primary that leaves every pixel as it was (a still
    // picture presented again) has nothing new to show, and the window is not presented for it.
    bool changed = true;
    // The pixels go to a patch, not to the memory (Begin).
    bool intoPatch = false;
    std::vector<std::uint8_t> patch;
    const std::size_t patchPitch;
};

// The rows of a blit's source rectangle: from the memory or from a copy of the rectangle. A blit within one
// surface may overlap itself, and of a picture held elsewhere a small part is read alone (bringing the whole
// back would move far more than the blit uses).
class BltSource
{
public:
    BltSource(Surface::State& s, const SurfaceRect& sr, bool self)
        : mState(s), mRect(sr), mRowBytes(Bytes(sr.right - sr.left, s.bytesPerPixel))
    {
        const int sw = sr.right - sr.left;
        const int sh = sr.bottom - sr.top;
        if (s.held && static_cast<std::int64_t>(sw) * sh * 4 <= static_cast<std::int64_t>(s.width) * s.height)
        {
            mCopy.resize(mRowBytes * static_cast<std::size_t>(sh));
            mFromCopy = s.held->ReadRect(s, sr, mCopy.data(), mRowBytes);
        }
        if (!mFromCopy)
        {
            FetchPixels(s);
            if (self)
            {
                mCopy.resize(mRowBytes * static_cast<std::size_t>(sh));
                for (int y = 0; y < sh; ++y)
                    std::memcpy(mCopy.data() + mRowBytes * static_cast<std::size_t>(y),
                                s.pixels.data() + Bytes(sr.top + y, s.pitch) + Bytes(sr.left, s.bytesPerPixel),
                                mRowBytes);
                mFromCopy = true;
            }
        }
    }

    // Row y of the source rectangle.
    [[nodiscard]] const std::uint8_t* Row(int y) const
    {
        if (mFromCopy)
            return mCopy.data() + mRowBytes * static_cast<std::size_t>(y);
        return mState.pixels.data() + Bytes(mRect.top + y, mState.pitch) + Bytes(mRect.left, mState.bytesPerPixel);
    }

private:
    const Surface::State& mState;
    const SurfaceRect mRect;
    const std::size_t mRowBytes;
    std::vector<std::uint8_t> mCopy;
    bool mFromCopy = false;
};

// Every pixel of the clipped rectangle takes `value`.
void FillRect(BltWrite& w, std::uint32_t value)
{
    Surface::State& d = w.d;
    if (EqualRects(w.clipped, WholeOf(d)))
        d.held.reset(); // every pixel is written: what was held elsewhere is not needed
    w.Begin(true);
    for (int y = w.clipped.top; y < w.clipped.bottom; ++y)
        for (int x = w.clipped.left; x < w.clipped.right; ++x)
            WritePixel(w.Pixel(x, y), w.bpp, value);
    w.End();
}

// A copy of the whole of a picture held by a 3-D device (`s` is held, and `dr` its size, unclipped): the
// destination holds the same picture in that rectangle, read only when someone needs the pixels. A hold the
// copy covers is dropped unread. False when the holder can't give the picture.
bool CopyHeldPicture(Surface::State& d, const Surface::State& s, const SurfaceRect& dr)
{
    std::shared_ptr<HeldPixels> picture = s.held->Picture();
    if (!picture)
        return false;
    // The picture the destination already shows whole (a still 3-D frame copied again): nothing changes.
    if (picture == d.held && EqualRects(dr, WholeOf(d)))
        return true;
    const auto* placed = dynamic_cast<const PlacedPixels*>(d.held.get());
    if (EqualRects(dr, WholeOf(d)) || (placed != nullptr && placed->LiesWithin(dr)))
        d.held.reset();
    FetchPixels(d);
    if (EqualRects(dr, WholeOf(d)))
        d.held = std::move(picture);
    else
        d.held = std::make_shared<PlacedPixels>(std::move(picture), dr);
    ++d.writes;
    if (d.isPrimary && d.core)
        d.core->dirty.store(true);
    return true;
}

// The whole of a picture held by a 3-D device stretched smoothly (a full-screen 3-D frame scaled onto a wider
// screen): done where it is held, the destination holding the result, so no pixels come to memory. The
// stretch there is bilinear, so only a caller that asked for that gets it. False when the holder can't.
bool StretchHeldPicture(Surface::State& d, const Surface::State& s, const SurfaceRect& dr)
{
    std::shared_ptr<HeldPixels> stretched = s.held->StretchInto(d, dr);
    if (!stretched)
        return false;
    if (stretched == d.held)
        return true; // that picture is there already
    d.held = std::move(stretched);
    ++d.writes;
    if (d.isPrimary && d.core)
        d.core->dirty.store(true);
    return true;
}

// A whole frame into a back buffer (same size, 32 bits, in memory, the front in memory too): it is compared
// with the front, the picture shown, and only where the back buffer may differ from the frame (where it
// differed from the front, or everywhere when that is not known, and where the frame differs from the front)
// is written. What the frame changes on the screen is then known exactly.
// Where the front holds a whole copy of this source taken earlier, they can differ only where the source was
// drawn since and where the front was written over: only that is compared.
void CopyFrameIntoBackBuffer(BltWrite& w, Surface::State& s, const BltSource& rows, const SurfaceRect& sr,
                             const SurfaceRect& dr, bool matched)
{
    Surface::State& d = w.d;
    const Surface::State& front = *w.front;
    const int bpp = w.bpp;
    const bool wholeSource = &s != &d && EqualRects(sr, WholeOf(s)) && EqualRects(dr, WholeOf(d));
    const bool known = wholeSource && KnownCopyDifferences(s, front);
    const bool check = known && PresentChecksOn();
    RowSpans& next = d.frontNext;
    next.Reset(d.height, d.width);
    for (int y = 0; y < d.height; ++y)
    {
        const std::uint8_t* row = rows.Row(y - dr.top) + Bytes(w.clipped.left - dr.left, bpp);
        const std::uint8_t* shown = front.pixels.data() + Bytes(y, front.pitch);
        int from = 0;
        int to = 0;
        if (known)
        {
            int left = 0;
            int right = 0;
            CopyDifferenceSpan(s, front, y, left, right);
            if (check)
                CheckCopyRow(row, shown, d.width, bpp, y, left, right);
            if (left < right &&
                PictureScaler::DifferingSpan(row + Bytes(left, bpp), shown + Bytes(left, bpp), right - left, from, to))
                next.Add(y, left + from, left + to);
        }
        else if (PictureScaler::DifferingSpan(row, shown, d.width, from, to))
            next.Add(y, from, to);
        int left = w.frontKnown ? d.front.Left(y) : 0;
        int right = w.frontKnown ? d.front.Right(y) : d.width;
        if (next.Left(y) < next.Right(y))
        {
            left = left < right ? std::min(left, next.Left(y)) : next.Left(y);
            right = std::max(right, next.Right(y));
        }
        if (left >= right)
            continue;
        w.changed = true;
        std::memcpy(w.Pixel(left, y), row + Bytes(left, bpp), Bytes(right - left, bpp));
    }
    std::swap(d.front, d.frontNext);
    w.spansRecorded = true;
    w.End();
    if (matched && !w.changed)
        d.matchedWrites = d.writes;
    if (wholeSource && !d.held)
        RecordWholeCopy(s, d);
}

// Onto the primary (32 bits, in memory, its spans shown known): compared with what it holds, the picture shown
// since the last present with the changes recorded since, so each row's changed span is copied and recorded.
// As into a back buffer: a primary holding a whole copy of this source is compared only where the two can
// differ.
void CopyOntoPrimary(BltWrite& w, Surface::State& s, const BltSource& rows, const SurfaceRect& sr,
                     const SurfaceRect& dr)
{
    Surface::State& d = w.d;
    const SurfaceRect& clipped = w.clipped;
    const int bpp = w.bpp;
    const bool wholeSource =
        &s != &d && EqualRects(sr, WholeOf(s)) && EqualRects(dr, WholeOf(d)) && EqualRects(clipped, dr);
    const bool known = wholeSource && KnownCopyDifferences(s, d);
    const bool check = known && PresentChecksOn();
    for (int y = clipped.top; y < clipped.bottom; ++y)
    {
        const std::uint8_t* row = rows.Row(y - dr.top) + Bytes(clipped.left - dr.left, bpp);
        std::uint8_t* out = w.Pixel(clipped.left, y);
        int from = 0;
        int to = 0;
        int left = 0;
        int right = clipped.right - clipped.left;
        if (known)
        {
            CopyDifferenceSpan(s, d, y, left, right);
            if (check)
                CheckCopyRow(row, out, d.width, bpp, y, left, right);
            if (left >= right)
                continue;
        }
        if (!PictureScaler::DifferingSpan(row + Bytes(left, bpp), out + Bytes(left, bpp), right - left, from, to))
            continue;
        from += left;
        to += left;
        w.changed = true;
        std::memcpy(out + Bytes(from, bpp), row + Bytes(from, bpp), Bytes(to - from, bpp));
        d.shown.Add(y, clipped.left + from, clipped.left + to);
        if (w.backKnown)
            w.back->front.Add(y, clipped.left + from, clipped.left + to);
    }
    w.spansRecorded = true;
    w.End();
    if (wholeSource && !d.held)
        RecordWholeCopy(s, d);
}

// Any other copy: row by row, stretched by nearest neighbour when the sizes differ, and leaving out the
// source's key colours when keyed. `compare`: a copy that leaves every pixel as it was says so (w.changed).
void CopyRows(BltWrite& w, const Surface::State& s, const BltSource& rows, const SurfaceRect& sr, const SurfaceRect& dr,
              bool keyed, bool compare)
{
    const int bpp = w.bpp;
    const int sw = sr.right - sr.left;
    const int sh = sr.bottom - sr.top;
    const int dw = dr.right - dr.left;
    const int dh = dr.bottom - dr.top;
    const bool sameSize = sw == dw && sh == dh;
    const std::uint32_t colorBits = ColorBits(s.format);
    const std::uint32_t keyLow = s.colorKey.low & colorBits;
    const std::uint32_t keyHigh = s.colorKey.high & colorBits;
    for (int y = w.clipped.top; y < w.clipped.bottom; ++y)
    {
        const int sy = sameSize ? y - dr.top : static_cast<int>(static_cast<std::int64_t>(y - dr.top) * sh / dh);
        const std::uint8_t* row = rows.Row(sy);
        std::uint8_t* out = w.Pixel(w.clipped.left, y);
        if (sameSize && !keyed)
        {
            const std::uint8_t* from = row + Bytes(w.clipped.left - dr.left, bpp);
            const std::size_t bytes = Bytes(w.clipped.right - w.clipped.left, bpp);
            if (compare && !w.changed && std::memcmp(out, from, bytes) == 0)
                continue;
            w.changed = true;
            std::memcpy(out, from, bytes);
            continue;
        }
        for (int x = w.clipped.left; x < w.clipped.right; ++x, out += bpp)
        {
            const int sx = sameSize ? x - dr.left : static_cast<int>(static_cast<std::int64_t>(x - dr.left) * sw / dw);
            const std::uint32_t value = ReadPixel(row + Bytes(sx, bpp), bpp);
            if (keyed)
            {
                const std::uint32_t colour = value & colorBits;
                if (colour >= keyLow && colour <= keyHigh)
                    continue;
            }
            WritePixel(out, bpp, value);
        }
    }
    w.End();
}
} // namespace

HResult Surface::Blt(const SurfaceRect* destRect, Surface* source, const SurfaceRect* sourceRect, std::uint32_t flags,
                     std::uint32_t fillValue)
{
    State& d = *mState;
    if (d.locked.load())
        return DDERR_SURFACEBUSY;
    if (d.isPrimary || d.isBackBuffer)
    {
        if (const HResult fault = CurrentDisplayFaults().bltToPrimary; fault != DD_OK)
            return fault;
    }
    const SurfaceRect dr = destRect != nullptr ? *destRect : WholeOf(d);
    if (IsEmpty(dr))
        return DDERR_INVALIDRECT;
    SurfaceRect clipped = dr;
    if (d.clipper)
        clipped = Intersect(dr, WholeOf(d));
    else if (!LiesInside(dr, d))
        return DDERR_INVALIDRECT;
    BltWrite write(d, clipped);

    if ((flags & DDBLT_COLORFILL) != 0)
    {
        FillRect(write, fillValue);
        return DD_OK;
    }

    if (source == nullptr)
        return DDERR_INVALIDPARAMS;
    State& s = *source->mState;
    const bool self = source == this;
    if (!self && s.locked.load())
        return DDERR_SURFACEBUSY;
    if (!(s.format == d.format))
        return DDERR_INVALIDPIXELFORMAT;
    const SurfaceRect sr = sourceRect != nullptr ? *sourceRect : WholeOf(s);
    if (IsEmpty(sr) || !LiesInside(sr, s))
        return DDERR_INVALIDRECT;
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !s.hasColorKey)
        return DDERR_NOCOLORKEY;
    if (IsEmpty(clipped))
        return DD_OK;

    const int sw = sr.right - sr.left;
    const int sh = sr.bottom - sr.top;
    const int dw = dr.right - dr.left;
    const int dh = dr.bottom - dr.top;
    const bool wholeHeldSource = s.held && !self && !keyed && EqualRects(sr, WholeOf(s)) && EqualRects(clipped, dr);
    if (wholeHeldSource && dw == s.width && dh == s.height && CopyHeldPicture(d, s, dr))
        return DD_OK;
    if (wholeHeldSource && (flags & kBltSmoothStretch) != 0 && (dw != sw || dh != sh) && StretchHeldPicture(d, s, dr))
        return DD_OK;

    const BltSource rows(s, sr, self);
    if (!self && !keyed && EqualRects(clipped, WholeOf(d)))
        d.held.reset(); // every pixel is written: what was held elsewhere is not needed
    write.Begin(!keyed);

    const bool sameSize = sw == dw && sh == dh;
    // Onto a back buffer too: a copy that leaves it as it was keeps it known equal to the front.
    const bool compare = (d.isPrimary || d.isBackBuffer) && sameSize && !keyed && !write.intoPatch;
    const bool matched = d.isBackBuffer && d.matchedWrites == write.writesBefore;
    if (compare)
        write.changed = false;
    const bool plainCopy = sameSize && !keyed && !write.intoPatch && d.bytesPerPixel == 4 && !self;
    if (plainCopy && write.front != nullptr && !write.front->held && EqualRects(clipped, WholeOf(d)) &&
        write.front->pitch == d.pitch && write.front->width == d.width && write.front->height == d.height)
        CopyFrameIntoBackBuffer(write, s, rows, sr, dr, matched);
    else if (plainCopy && write.shownKnown)
        CopyOntoPrimary(write, s, rows, sr, dr);
    else
    {
        CopyRows(write, s, rows, sr, dr, keyed, compare);
        if (matched && !write.changed)
            d.matchedWrites = d.writes; // still equal to the front
    }
    return DD_OK;
}

// --- Device ----------------------------------------------------------------------------------------------

DisplayDevice::DisplayDevice(std::shared_ptr<DisplayBackend> backend, std::shared_ptr<Core> core)
    : mBackend(std::move(backend)), mCore(std::move(core))
{
}

DisplayDevice::~DisplayDevice()
{
    WindowHandle window;
    bool exclusive;
    {
        std::lock_guard<std::mutex> guard(mCore->mutex);
        window = mCore->window;
        exclusive = mCore->exclusive;
        mCore->exclusive = false;
        mCore->modeWidth = mCore->modeHeight = mCore->modeBits = 0;
    }
    if (exclusive)
        mBackend->SetFullScreen(window, false);
    if (window != nullptr)
        mBackend->ReleasePresentation(window);
}

HResult DisplayDevice::SetCooperativeLevel(WindowHandle window, std::uint32_t flags)
{
    if ((flags & DDSCL_NORMAL) != 0)
    {
        if ((flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) != 0)
            return DDERR_INVALIDPARAMS;
        bool wasExclusive;
        WindowHandle oldWindow;
        {
            std::lock_guard<std::mutex> guard(mCore->mutex);
            wasExclusive = mCore->exclusive;
            oldWindow = mCore->window;
            mCore->exclusive = false;
            mCore->modeWidth = mCore->modeHeight = mCore->modeBits = 0;
            mCore->window = window;
        }
        if (wasExclusive)
            mBackend->SetFullScreen(oldWindow, false);
        return DD_OK;
    }
    if ((flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) != (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))
        return DDERR_INVALIDPARAMS;
    if (const HResult fault = CurrentDisplayFaults().setCooperativeLevel; fault != DD_OK)
        return fault;
    if (const HResult result = mBackend->SetFullScreen(window, true); result != DD_OK)
        return result;
    std::lock_guard<std::mutex> guard(mCore->mutex);
    mCore->exclusive = true;
    mCore->window = window;
    return DD_OK;
}

HResult DisplayDevice::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    if (const HResult fault = CurrentDisplayFaults().setDisplayMode; fault != DD_OK)
        return fault;
    std::lock_guard<std::mutex> guard(mCore->mutex);
    if (!mCore->exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return DDERR_INVALIDMODE;
    if (bitsPerPixel != 16 && bitsPerPixel != 32)
        return DDERR_UNSUPPORTEDMODE;
    mCore->modeWidth = width;
    mCore->modeHeight = height;
    mCore->modeBits = bitsPerPixel;
    return DD_OK;
}

HResult DisplayDevice::RestoreDisplayMode()
{
    std::lock_guard<std::mutex> guard(mCore->mutex);
    mCore->modeWidth = mCore->modeHeight = mCore->modeBits = 0;
    return DD_OK;
}

HResult DisplayDevice::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out)
{
    out.reset();
    const DisplayFaults faults = CurrentDisplayFaults();
    const std::uint32_t caps = (desc.flags & DDSD_CAPS) != 0 ? desc.caps : 0;
    std::lock_guard<std::mutex> guard(mCore->mutex);
    const int callIndex = mCore->createSurfaceCalls++;
    if (callIndex == faults.failCreateSurfaceAt ||
        (faults.failCreateSurfaceCaps != 0 && (caps & faults.failCreateSurfaceCaps) == faults.failCreateSurfaceCaps))
        return faults.createSurface;

    // The format of surfaces that do not name one: the emulated mode's in full screen, else the windowed
    // primary's (the forced test layout or the desktop's).
    PixelFormat displayFormat;
    if (mCore->exclusive && mCore->modeBits != 0)
        displayFormat = PixelFormatFor(mCore->modeBits == 16 ? PixelLayout::kRGB565 : PixelLayout::kXRGB8888);
    else if (mCore->forcedLayout != PixelLayout::kNone)
        displayFormat = PixelFormatFor(mCore->forcedLayout);
    else
    {
        const DesktopInfo desktop = mBackend->GetDesktop();
        displayFormat = desktop.layout != PixelLayout::kNone ? PixelFormatFor(desktop.layout)
                                                             : PixelFormatFor(PixelLayout::kXRGB8888);
    }

    auto state = std::make_unique<Surface::State>();
    state->core = mCore;
    state->id = NextSurfaceId();
    bool flipping = false;
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0)
    {
        if (mCore->primary != nullptr)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        flipping = (caps & DDSCAPS_FLIP) != 0 || ((desc.flags & DDSD_BACKBUFFERCOUNT) != 0 && desc.backBufferCount > 0);
        if (flipping && !mCore->exclusive)
            return DDERR_NOEXCLUSIVEMODE;
        int width = 0;
        int height = 0;
        if (mCore->exclusive)
        {
            const DesktopInfo desktop = mBackend->GetDesktop();
            width = mCore->modeWidth != 0 ? mCore->modeWidth : desktop.width;
            height = mCore->modeHeight != 0 ? mCore->modeHeight : desktop.height;
        }
        else if (mCore->window == nullptr || !mBackend->GetClientSize(mCore->window, width, height))
        {
            const DesktopInfo desktop = mBackend->GetDesktop();
            width = desktop.width;
            height = desktop.height;
        }
        state->width = width;
        state->height = height;
        state->format = displayFormat;
        state->caps = caps | DDSCAPS_VIDEOMEMORY | (flipping ? DDSCAPS_FRONTBUFFER : 0);
        state->isPrimary = true;
    }
    else
    {
        if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        state->width = desc.width;
        state->height = desc.height;
        state->format = (desc.flags & DDSD_PIXELFORMAT) != 0 ? desc.pixelFormat : displayFormat;
        state->caps = caps;
        if ((caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) == 0)
            state->caps |= DDSCAPS_SYSTEMMEMORY;
    }
    if (state->width <= 0 || state->height <= 0 || state->width > kMaxSurfaceSide || state->height > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    if (!IsSupportedBitCount(state->format.rgbBitCount))
        return DDERR_INVALIDPIXELFORMAT;
    state->bytesPerPixel = static_cast<int>(state->format.rgbBitCount / 8);
    const int rowBytes = state->width * state->bytesPerPixel;
    state->pitch = ((rowBytes + 15) & ~15) + mBackend->PitchPadding();
    const std::uint64_t bytes = static_cast<std::uint64_t>(state->pitch) * static_cast<std::uint64_t>(state->height);

    const bool inVideo = (state->caps & DDSCAPS_VIDEOMEMORY) != 0;
    const std::uint64_t charge = inVideo ? bytes * (flipping ? 2u : 1u) : 0u;
    if (charge > static_cast<std::uint64_t>(mCore->videoBudget - mCore->videoUsed))
        return DDERR_OUTOFVIDEOMEMORY;
    state->pixels.assign(bytes, 0);
    if ((desc.flags & DDSD_CKSRCBLT) != 0)
    {
        state->hasColorKey = true;
        state->colorKey = desc.srcColorKey;
    }
    if (flipping)
    {
        auto back = std::make_unique<Surface::State>();
        back->core = mCore;
        back->id = NextSurfaceId();
        back->width = state->width;
        back->height = state->height;
        back->pitch = state->pitch;
        back->bytesPerPixel = state->bytesPerPixel;
        back->format = state->format;
        back->caps = DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY | (caps & DDSCAPS_3DDEVICE);
        back->pixels.assign(bytes, 0);
        back->isBackBuffer = true;
        back->videoCharge = static_cast<std::uint32_t>(bytes);
        state->backBuffer = std::make_shared<Surface>(std::move(back));
        state->videoCharge = static_cast<std::uint32_t>(charge - bytes);
    }
    else
        state->videoCharge = static_cast<std::uint32_t>(charge);
    mCore->videoUsed += static_cast<std::uint32_t>(charge);
    out = std::make_shared<Surface>(std::move(state));
    if (out->GetState().isPrimary)
    {
        mCore->primary = out.get();
        mCore->dirty.store(true);
    }
    return DD_OK;
}

HResult DisplayDevice::CreateClipper(std::uint32_t, std::shared_ptr<Clipper>& out)
{
    out.reset();
    if (const HResult fault = CurrentDisplayFaults().createClipper; fault != DD_OK)
        return fault;
    out = std::make_shared<Clipper>();
    return DD_OK;
}

HResult DisplayDevice::GetAvailableVidMem(std::uint32_t, std::uint32_t* total, std::uint32_t* free)
{
    if (const HResult fault = CurrentDisplayFaults().getAvailableVidMem; fault != DD_OK)
        return fault;
    std::lock_guard<std::mutex> guard(mCore->mutex);
    if (total != nullptr)
        *total = mCore->videoBudget;
    if (free != nullptr)
        *free = mCore->videoBudget - mCore->videoUsed;
    return DD_OK;
}

HResult DisplayDevice::GetMonitorFrequency(std::uint32_t& hz)
{
    hz = 0;
    if (const HResult fault = CurrentDisplayFaults().getMonitorFrequency; fault != DD_OK)
        return fault;
    return mBackend->GetMonitorFrequency(GetWindow(), hz);
}

HResult DisplayDevice::GetScanLine(std::uint32_t& line)
{
    line = 0;
    return DDERR_UNSUPPORTED;
}

HResult DisplayDevice::WaitForVerticalBlank(std::uint32_t)
{
    return DD_OK;
}

HResult DisplayDevice::FlipToGDISurface()
{
    return DD_OK;
}

HResult DisplayDevice::GetDeviceIdentifier(DeviceIdentifier& out)
{
    out = mBackend->Identify();
    return DD_OK;
}

bool DisplayDevice::IsFullScreen() const
{
    std::lock_guard<std::mutex> guard(mCore->mutex);
    return mCore->exclusive;
}

WindowHandle DisplayDevice::GetWindow() const
{
    std::lock_guard<std::mutex> guard(mCore->mutex);
    return mCore->window;
}

namespace
{
// Raised by every repaint request: a window shows its picture again though the primary has not changed.
std::atomic<std::uint32_t> gRepaintRequests{0};
// Numbers presents across devices, so a window's backend never takes one device's frame for another's.
std::atomic<std::uint64_t> gPresentNumbers{0};

// On in builds with assertions; PEBBLY_PRESENT_CHECKS=1 turns them on in any build (CI's runs set it, so the
// optimized code the players get is what the checks watch), =0 off.
bool PresentChecksByDefault()
{
    if (const char* value = std::getenv("PEBBLY_PRESENT_CHECKS"); value != nullptr && value[0] != '\0')
        return std::strcmp(value, "0") != 0;
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}
std::atomic<bool> gPresentChecks{PresentChecksByDefault()};

// A write broke the rule the present's bookkeeping rests on (see the top of this file): say where, and stop
// there, before the screen shows the result.
[[noreturn]] void ReportUnrecordedWrite(int x, int y, std::uint64_t present, bool skipped)
{
    std::fprintf(stderr,
                 "Display: pixel %d,%d of the primary changed since present %llu without being counted or "
                 "recorded%s\n",
                 x, y, static_cast<unsigned long long>(present),
                 skipped ? " (the present was skipped as clean)" : " (outside the changes the present told)");
    std::fflush(stderr);
    std::abort();
}

// The primary against the picture of the last present: the memory may differ from it only within the row
// spans of `changes` (none when null). Nothing to check while the pixels are held elsewhere or locked, or
// when no copy of that present is kept.
void CheckAgainstLastPresent(const Surface::State& s, std::uint64_t lastPresent, const std::int32_t* changes)
{
    if (s.checkedPresent == 0 || s.checkedPresent != lastPresent || s.held || s.locked.load())
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.bytesPerPixel);
    if (s.checkedPicture.size() != rowBytes * static_cast<std::size_t>(s.height))
        return;
    const auto bpp = static_cast<std::size_t>(s.bytesPerPixel);
    for (int y = 0; y < s.height; ++y)
    {
        const std::uint8_t* now = s.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.pitch);
        const std::uint8_t* then = s.checkedPicture.data() + static_cast<std::size_t>(y) * rowBytes;
        int left = changes != nullptr ? std::clamp(changes[2 * y], 0, s.width) : 0;
        int right = changes != nullptr ? std::clamp(changes[2 * y + 1], 0, s.width) : 0;
        if (left >= right)
            left = right = s.width;
        const auto differsIn = [&](int from, int to)
        {
            for (int x = from; x < to; ++x)
                if (std::memcmp(now + static_cast<std::size_t>(x) * bpp, then + static_cast<std::size_t>(x) * bpp,
                                bpp) != 0)
                    ReportUnrecordedWrite(x, y, lastPresent, changes == nullptr);
        };
        if (std::memcmp(now, then, static_cast<std::size_t>(left) * bpp) != 0)
            differsIn(0, left);
        if (std::memcmp(now + static_cast<std::size_t>(right) * bpp, then + static_cast<std::size_t>(right) * bpp,
                        static_cast<std::size_t>(s.width - right) * bpp) != 0)
            differsIn(right, s.width);
    }
}

// Keeps the primary's pixels as present `number` handed them over, for the checks of the presents after it;
// `changes` (when not null) says where they may differ from the copy kept of present `since`.
void KeepPresentedPicture(Surface::State& s, std::uint64_t number, std::uint64_t since, const std::int32_t* changes)
{
    // Held pixels are not in the memory; a locked primary's memory may be half written.
    if (s.held || s.locked.load())
    {
        s.checkedPresent = 0;
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.bytesPerPixel);
    const bool spansOnly = changes != nullptr && s.checkedPresent != 0 && s.checkedPresent == since &&
                           s.checkedPicture.size() == rowBytes * static_cast<std::size_t>(s.height);
    s.checkedPicture.resize(rowBytes * static_cast<std::size_t>(s.height));
    const auto bpp = static_cast<std::size_t>(s.bytesPerPixel);
    for (int y = 0; y < s.height; ++y)
    {
        int left = 0;
        int right = s.width;
        if (spansOnly)
        {
            left = std::clamp(changes[2 * y], 0, s.width);
            right = std::clamp(changes[2 * y + 1], 0, s.width);
            if (left >= right)
                continue;
        }
        std::memcpy(s.checkedPicture.data() + static_cast<std::size_t>(y) * rowBytes +
                        static_cast<std::size_t>(left) * bpp,
                    s.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.pitch) +
                        static_cast<std::size_t>(left) * bpp,
                    static_cast<std::size_t>(right - left) * bpp);
    }
    s.checkedPresent = number;
}
} // namespace

void RequestWindowRepaint()
{
    gRepaintRequests.fetch_add(1);
}

void SetPresentChecks(bool on)
{
    gPresentChecks.store(on);
}

bool PresentChecksOn()
{
    return gPresentChecks.load();
}

bool DisplayDevice::PresentIfDirty()
{
    const std::uint32_t repaints = gRepaintRequests.load();
    const bool repaint = repaints != mCore->repaintsSeen.load();
    if (!mCore->dirty.load() && !repaint)
    {
        if (gPresentChecks.load())
        {
            std::lock_guard<std::mutex> guard(mCore->mutex);
            if (mCore->primary != nullptr)
                CheckAgainstLastPresent(mCore->primary->GetState(), mCore->lastPresent, nullptr);
        }
        return false;
    }
    mCore->repaintsSeen.store(repaints);
    return PresentPrimary(repaint);
}

bool DisplayDevice::Present()
{
    return PresentPrimary(false);
}

bool DisplayDevice::PresentPrimary(bool whole)
{
    Surface* primary;
    WindowHandle window;
    {
        std::lock_guard<std::mutex> guard(mCore->mutex);
        primary = mCore->primary;
        window = mCore->window;
    }
    mCore->dirty.store(false);
    if (primary == nullptr)
        return false;
    Surface::State& s = primary->GetState();
    PresentFrame frame;
    frame.width = s.width;
    frame.height = s.height;
    frame.format = s.format;
    frame.serial = gPresentNumbers.fetch_add(1) + 1;
    frame.whole = whole;
    // Where the frame differs from the last one presented, when every write since recorded it. A window that
    // lost its picture is told them too: the screen lost what it showed, but the picture a backend keeps of
    // the last frame did not, so it brings that picture up to date from the spans and sends it whole
    // without comparing the frame with it.
    const std::int32_t* changes = nullptr;
    if (!s.held && s.shownWrites == s.writes && s.shownPresent == mCore->lastPresent && mCore->lastPresent != 0 &&
        s.shown.Rows() == s.height)
        changes = s.shown.Data();
    const std::uint64_t since = changes != nullptr ? mCore->lastPresent : 0;
    if (changes != nullptr)
    {
        frame.since = since;
        frame.changes = changes;
    }
    const bool checks = gPresentChecks.load();
    if (checks && changes != nullptr)
        CheckAgainstLastPresent(s, mCore->lastPresent, changes);
    // The primary's pixels are now the picture shown: differences are counted from here.
    const auto presented = [&]
    {
        mBackend->mPresentCount.fetch_add(1);
        mCore->lastPresent = frame.serial;
        if (checks)
            KeepPresentedPicture(s, frame.serial, since, changes);
        if (s.held)
        {
            s.shownWrites = Surface::State::kUntracked;
            return;
        }
        s.shown.Reset(s.height, s.width);
        s.shownWrites = s.writes;
        s.shownPresent = frame.serial;
    };
    if (s.held && mBackend->ReadsFramePixels())
    {
        // The backend may show held pixels where they are; otherwise they are read back.
        frame.held = s.held.get();
        if (mBackend->Present(window, frame))
        {
            presented();
            return true;
        }
        frame.held = nullptr;
        // The memory gets the picture for the backend, and a whole picture stays held: a flip or a copy that
        // brings the same picture again then shows nothing new, and is not presented again.
        if (s.held->Reachable() && s.held->Picture() == s.held)
            s.held->Fetch(s);
        else
            FetchPixels(s);
    }
    frame.pixels = s.pixels.data();
    frame.pitch = s.pitch;
    if (!mBackend->Present(window, frame))
    {
        // The picture the checks keep is still the last present's, but the device is clean without having
        // shown this one: a skipped present may find it differing.
        s.checkedPresent = 0;
        return false;
    }
    presented();
    return true;
}

namespace
{
GlWindowPresenter* gGlPresenter = nullptr; // main thread
} // namespace

void InstallGlWindowPresenter(GlWindowPresenter* presenter)
{
    gGlPresenter = presenter;
}

GlWindowPresenter* GetGlWindowPresenter()
{
    return gGlPresenter;
}

bool GlPresentingAllowed()
{
    const char* value = std::getenv("PEBBLY_GL_PRESENT");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

HResult CreateDisplayDevice(std::shared_ptr<DisplayDevice>& out)
{
    out.reset();
    const DisplayFaults faults = CurrentDisplayFaults();
    if (faults.missingCreate && faults.missingCreateEx)
        return DDERR_NODIRECTDRAWHW;
    if (faults.createDevice != DD_OK)
        return faults.createDevice;
    auto backend = CurrentDisplayBackend();
    auto core = std::make_shared<DisplayDevice::Core>();
    core->backend = backend;
    core->videoBudget = backend->VideoMemoryBytes();
    core->forcedLayout = GetForcedWindowedLayout();
    out = std::make_shared<DisplayDevice>(backend, std::move(core));
    return DD_OK;
}

} // namespace Platform
