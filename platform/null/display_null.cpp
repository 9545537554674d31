// The null display backend: a configured desktop, windows that are only a rectangle, and presents that
// count frames without showing them. Unit tests run the whole display on it.

#include "platform/display_local.hpp"

#include <list>

namespace Platform
{
namespace
{

// Answers desktop queries from a copy of the NullDisplayConfig taken at construction and keeps
// each window as a record in a list, with the record's address serving as its handle; Find maps a
// handle back to its record by a linear scan. Full screen is only a flag on the record, which
// makes size and origin queries report the whole desktop. Present hands a description of each
// frame to the config's watchPresents callback when one is set and otherwise does nothing.
// MakeNullDisplayBackend builds the backend behind a shared_ptr.
struct NullWindow
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullScreen = false;
};

class NullBackend final : public DisplayBackend
{
public:
    // The config is held by value, so later changes to the caller's config do not reach this
    // backend.
    explicit NullBackend(const NullDisplayConfig& config) : mConfig(config) {}

    DesktopInfo GetDesktop() override
    {
        DesktopInfo info;
        info.width = mConfig.desktopWidth;
        info.height = mConfig.desktopHeight;
        info.layout = mConfig.desktopLayout;
        // Bits per pixel come from the pixel format of the configured layout, not from a separate
        // setting.
        const PixelFormat format = PixelFormatFor(mConfig.desktopLayout);
        info.bitsPerPixel = static_cast<int>(format.rgbBitCount);
        return info;
    }

    HResult GetMonitorFrequency(WindowHandle, std::uint32_t& hz) override
    {
        hz = mConfig.monitorHz;
        // A configured rate of 0 is reported as DDERR_UNSUPPORTED, with hz still written as 0.
        return hz == 0 ? DDERR_UNSUPPORTED : DD_OK;
    }

    HResult SetFullScreen(WindowHandle window, bool on) override
    {
        // An unknown handle is ignored and still reported as DD_OK.
        if (NullWindow* w = Find(window))
            w->fullScreen = on;
        return DD_OK;
    }

    WindowHandle OpenWindow(const WindowOptions& options, std::string* error) override
    {
        if (options.clientWidth <= 0 || options.clientHeight <= 0)
        {
            if (error != nullptr)
                *error = "window size must be positive";
            return nullptr;
        }
        // A std::list element keeps its address until it is removed, so the record's address can
        // be handed out as the handle.
        NullWindow& w = mWindows.emplace_back();
        w.width = options.clientWidth;
        w.height = options.clientHeight;
        // A negative position centres the window: a 1920-wide desktop and an 800-wide window give
        // x = (1920 - 800) / 2 = 560.
        w.x = options.x >= 0 ? options.x : (mConfig.desktopWidth - w.width) / 2;
        w.y = options.y >= 0 ? options.y : (mConfig.desktopHeight - w.height) / 2;
        return &w;
    }

    void CloseWindow(WindowHandle window) override
    {
        mWindows.remove_if([window](const NullWindow& w) { return &w == window; });
    }

    bool GetClientSize(WindowHandle window, int& width, int& height) override
    {
        const NullWindow* w = Find(window);
        if (w == nullptr)
            return false;
        // The stored size is kept while full screen, so the windowed size returns when the flag is
        // cleared.
        if (w->fullScreen)
        {
            width = mConfig.desktopWidth;
            height = mConfig.desktopHeight;
        }
        else
        {
            width = w->width;
            height = w->height;
        }
        return true;
    }

    bool GetClientOrigin(WindowHandle window, int& x, int& y) override
    {
        const NullWindow* w = Find(window);
        if (w == nullptr)
            return false;
        x = w->fullScreen ? 0 : w->x;
        y = w->fullScreen ? 0 : w->y;
        return true;
    }

    // While fullScreen is set, the new rectangle is stored but not reported by GetClientSize or
    // GetClientOrigin.
    void MoveClient(WindowHandle window, int x, int y, int width, int height) override
    {
        if (NullWindow* w = Find(window))
        {
            w->x = x;
            w->y = y;
            w->width = width;
            w->height = height;
        }
    }

    void PumpEvents() override {}

    bool Present(WindowHandle, const PresentFrame& frame) override
    {
        if (mConfig.watchPresents)
        {
            PresentedFrame seen;
            seen.pixels = frame.pixels;
            seen.pitch = frame.pitch;
            seen.width = frame.width;
            seen.height = frame.height;
            // A 32-bit format gives 32 / 8 = 4 bytes per pixel.
            seen.bytesPerPixel = static_cast<int>(frame.format.rgbBitCount / 8);
            seen.number = frame.serial;
            seen.since = frame.since;
            seen.changes = frame.changes;
            seen.whole = frame.whole;
            mConfig.watchPresents(seen);
        }
        // Presenting always succeeds, whether or not a watcher is set.
        return true;
    }
    [[nodiscard]] bool ReadsFramePixels() const override { return false; }
    void ReleasePresentation(WindowHandle) override {}

    DeviceIdentifier Identify() override
    {
        DeviceIdentifier id;
        id.driver = "null";
        id.description = "Null display (memory only)";
        return id;
    }

    std::uint32_t VideoMemoryBytes() const override { return mConfig.videoMemoryBytes; }
    // A negative configured padding is clamped to 0.
    int PitchPadding() const override { return mConfig.pitchPadding < 0 ? 0 : mConfig.pitchPadding; }

private:
    NullWindow* Find(WindowHandle window)
    {
        for (NullWindow& w : mWindows)
            if (&w == window)
                return &w;
        return nullptr;
    }

    NullDisplayConfig mConfig;
    std::list<NullWindow> mWindows; // stable addresses: they are the handles
};

} // namespace

std::shared_ptr<DisplayBackend> MakeNullDisplayBackend(const NullDisplayConfig& config)
{
    return std::make_shared<NullBackend>(config);
}

} // namespace Platform
