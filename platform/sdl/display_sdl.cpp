// The SDL display backend. A window's primary of 4-byte pixels is written by our own code straight into the
// window's picture, which then holds the last frame shown: at its own size only the pixels that differ from
// it are copied, scaled (full screen) only the rectangle a change reaches is scaled, and X is handed only
// that rectangle. Any other primary is uploaded into a streaming texture of the same pixel format and drawn
// letterboxed at the primary's size (SDL's logical size), black around it. Full screen is SDL's
// desktop-sized full-screen window, so the monitor mode never changes and the emulated mode is scaled into
// it. All SDL calls stay on the main thread.
//
// With GL presenting switched on (GlPresentingAllowed), windows are made for GL where the driver offers it. A frame
// whose pixels a 3-D device holds goes to the GL presenter (display_local.hpp), which shows them from GL without
// reading them back; once a window took such a frame, its memory frames go there too, so the window does not change
// hands every frame. Where the presenter refuses (no GL, a scaled picture) the frame is read back and shown through
// SDL's renderer.

#include "platform/picture_scale.hpp"
#include "platform/sdl/sdl_local.hpp"
#include "platform/sdl_backend.hpp"
#include "platform/ui.hpp"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

namespace Platform
{
namespace
{

std::function<void(const SdlWindowWrite&)> gWindowWrites; // main thread

// What presenting keeps per window; made on the first present, dropped with the device.
struct Presentation
{
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 textureFormat = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    bool textureScaled = false;
    bool oneToOne = false;  // the renderer was chosen for a picture shown at its own size
    bool throughGl = false; // the last frame went to the GL presenter
    // A picture copied or scaled by our own code straight into the window's picture (where SDL's renderer
    // would copy or scale it on the processor); the renderer then only maps the pointer into the picture.
    PictureScaler scaler;
    SDL_Surface* writtenInto = nullptr; // the window picture last written into, holding the last frame
    int writtenWidth = 0;
    int writtenHeight = 0;
    std::uint64_t writtenFrame = 0; // the number of the frame it holds (PresentFrame::serial), 0 if none
};

Uint32 SdlFormatOf(const PixelFormat& format)
{
    switch (LayoutOf(format))
    {
    case PixelLayout::kRGB565:
        return SDL_PIXELFORMAT_RGB565;
    case PixelLayout::kRGB555:
        return SDL_PIXELFORMAT_RGB555;
    case PixelLayout::kXRGB8888:
        return SDL_PIXELFORMAT_RGB888;
    case PixelLayout::kRGB888:
        return SDL_PIXELFORMAT_BGR24; // bytes blue, green, red in memory
    case PixelLayout::kNone:
        break;
    }
    return SDL_MasksToPixelFormatEnum(static_cast<int>(format.rgbBitCount), format.redMask, format.greenMask,
                                      format.blueMask, format.alphaMask);
}

PixelLayout LayoutOfSdlFormat(Uint32 format)
{
    switch (format)
    {
    case SDL_PIXELFORMAT_RGB565:
        return PixelLayout::kRGB565;
    case SDL_PIXELFORMAT_RGB555:
        return PixelLayout::kRGB555;
    default:
        break;
    }
    if (SDL_BYTESPERPIXEL(format) == 4)
        return PixelLayout::kXRGB8888;
    if (SDL_BYTESPERPIXEL(format) == 3)
        return PixelLayout::kRGB888;
    return PixelLayout::kNone;
}

// True when the renderer draws through a GL that runs on the processor (Mesa's llvmpipe and kin, no GPU):
// there a picture scaled as a textured quad costs the processor many times what SDL's software scaler does.
bool DrawsThroughSoftwareGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (name == nullptr)
        return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, software) != nullptr)
            return true;
    return false;
}

class SdlBackend final : public DisplayBackend
{
public:
    bool Start(std::string* error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            if (error != nullptr)
                *error = SDL_GetError();
            return false;
        }
        mStarted = true;
        return true;
    }

    ~SdlBackend() override
    {
        for (auto& entry : mPresentations)
            Destroy(entry.second);
        mPresentations.clear();
        // A lost display is not closed: the process is ending (see x11_session_sdl.cpp).
        if (mStarted && !DisplayLost())
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    DesktopInfo GetDesktop() override
    {
        DesktopInfo info;
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return info;
        info.width = mode.w;
        info.height = mode.h;
        info.layout = LayoutOfSdlFormat(mode.format);
        // SDL counts the colour bits of a 4-byte pixel (24); the program counts the pixel's bytes.
        const int bytes = SDL_BYTESPERPIXEL(mode.format);
        info.bitsPerPixel = bytes == 4 ? 32 : bytes == 2 ? 16 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        return info;
    }

    HResult GetMonitorFrequency(WindowHandle window, std::uint32_t& hz) override
    {
        hz = 0;
        int index = 0;
        if (window != nullptr)
            index = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
        SDL_DisplayMode mode;
        if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0)
            return DDERR_UNSUPPORTED;
        hz = static_cast<std::uint32_t>(mode.refresh_rate);
        return DD_OK;
    }

    HResult SetFullScreen(WindowHandle window, bool on) override
    {
        if (window == nullptr)
            return on ? DDERR_NOHWND : DD_OK;
        auto* w = static_cast<SDL_Window*>(window);
        // A desktop that would not make the window its own size leaves it as it is: the emulated mode is then
        // shown in the window the game has, at its own size or scaled to fit, as the window's size says.
        const bool granted = !on || DesktopGrantsFullScreen(w);
        if (SDL_SetWindowFullscreen(w, on && granted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            return on ? DDERR_NOEXCLUSIVEMODE : DDERR_GENERIC;
        return DD_OK;
    }

    WindowHandle OpenWindow(const WindowOptions& options, std::string* error) override
    {
        const int x = options.x >= 0 ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        const int y = options.y >= 0 ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        const Uint32 flags = options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        SDL_Window* window =
            CreateWindowForPresenting(options.title.c_str(), x, y, options.clientWidth, options.clientHeight, flags);
        if (window == nullptr && error != nullptr)
            *error = SDL_GetError();
        return window;
    }

    void CloseWindow(WindowHandle window) override
    {
        ReleasePresentation(window);
        // SDL hides a window before destroying it, and on X waits for the server to say it is hidden, which a
        // lost server never says; the process is ending then, and its windows go with the connection.
        if (!DisplayLost())
            SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    }

    bool GetClientSize(WindowHandle window, int& width, int& height) override
    {
        SDL_GetWindowSize(static_cast<SDL_Window*>(window), &width, &height);
        return width > 0 && height > 0;
    }

    bool GetClientOrigin(WindowHandle window, int& x, int& y) override
    {
        SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &x, &y);
        return true;
    }

    void MoveClient(WindowHandle window, int x, int y, int width, int height) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        SDL_SetWindowSize(w, width, height);
        SDL_SetWindowPosition(w, x, y);
    }

    void PumpEvents() override
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
        }
    }

    bool Present(WindowHandle window, const PresentFrame& frame) override
    {
        if (window == nullptr)
            return false;
        auto* w = static_cast<SDL_Window*>(window);
        Presentation& p = mPresentations[window];
        GlWindowPresenter* gl = mGlAllowed ? GetGlWindowPresenter() : nullptr;
        if (gl != nullptr && (frame.held != nullptr || p.throughGl))
        {
            const bool wasThroughGl = p.throughGl;
            p.throughGl = gl->Present(window, frame);
            if (p.throughGl)
            {
                p.writtenInto = nullptr;
                p.writtenFrame = 0;
                // GL shows the picture at 1:1: pointer positions are the window's own, not scaled by the
                // renderer's last logical size.
                if (!wasThroughGl && p.renderer != nullptr)
                    SDL_RenderSetLogicalSize(p.renderer, 0, 0);
                if (!wasThroughGl)
                    NotePictureRemapped(w);
                return true;
            }
        }
        if (frame.held != nullptr || frame.pixels == nullptr)
            return false;
        // A frame from memory shown at its own size is copied into the window's picture by SDL's software
        // renderer: a GPU would only be handed the same copy, and where GL itself runs on the processor (no
        // GPU) drawing the frame as a textured quad costs several times that copy. A frame scaled into the
        // window goes to the first renderer SDL offers, which scales on the GPU where there is one; where
        // that renderer is GL on the processor, the frame is scaled by our own scaler instead.
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(w, &windowWidth, &windowHeight);
        const bool oneToOne = windowWidth == frame.width && windowHeight == frame.height;
        if (p.renderer != nullptr && p.oneToOne != oneToOne)
        {
            Destroy(p);
            p.throughGl = false;
        }
        if (p.renderer == nullptr)
        {
            if (!oneToOne)
                p.renderer = SDL_CreateRenderer(w, -1, 0);
            if (p.renderer != nullptr && DrawsThroughSoftwareGl(p.renderer))
            {
                SDL_DestroyRenderer(p.renderer);
                p.renderer = nullptr;
            }
            if (p.renderer == nullptr)
            {
                // The software renderer draws into the window's picture, which SDL on X11 would otherwise keep
                // in a GL texture of its own: X's shared memory takes the copy with no GL in between.
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
                p.renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
            }
            if (p.renderer == nullptr)
            {
                mPresentations.erase(window);
                return false;
            }
            p.oneToOne = oneToOne;
        }
        // The place SDL's logical size gives the picture, so the pointer maps into what is shown.
        int logicalWidth = 0;
        int logicalHeight = 0;
        SDL_RenderGetLogicalSize(p.renderer, &logicalWidth, &logicalHeight);
        if (logicalWidth != frame.width || logicalHeight != frame.height)
        {
            SDL_RenderSetLogicalSize(p.renderer, frame.width, frame.height);
            NotePictureRemapped(w);
        }
        if (oneToOne ? CopyIntoWindow(w, p, frame) : ScaleIntoWindow(w, p, frame))
        {
            p.writtenFrame = frame.serial;
            return true;
        }
        p.writtenInto = nullptr; // the renderer draws over what our own code left
        p.writtenFrame = 0;
        int outputWidth = 0;
        int outputHeight = 0;
        if (SDL_GetRendererOutputSize(p.renderer, &outputWidth, &outputHeight) != 0)
            return false;
        // Sampled smoothly only when the picture is scaled; at 1:1 every pixel arrives unchanged.
        const bool scaled = outputWidth != frame.width || outputHeight != frame.height;
        const Uint32 format = SdlFormatOf(frame.format);
        if (p.texture == nullptr || p.textureFormat != format || p.textureWidth != frame.width ||
            p.textureHeight != frame.height || p.textureScaled != scaled)
        {
            if (p.texture != nullptr)
                SDL_DestroyTexture(p.texture);
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, scaled ? "linear" : "nearest");
            p.texture = SDL_CreateTexture(p.renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (p.texture == nullptr)
                return false;
            // The frame replaces what the window showed; a format with alpha would blend it instead.
            SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_NONE);
            p.textureFormat = format;
            p.textureWidth = frame.width;
            p.textureHeight = frame.height;
            p.textureScaled = scaled;
        }
        if (SDL_UpdateTexture(p.texture, nullptr, frame.pixels, frame.pitch) != 0)
            return false;
        // At 1:1 the frame covers the whole output: only a scaled one leaves bars to clear.
        if (scaled)
        {
            SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
            SDL_RenderClear(p.renderer);
        }
        if (SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr) != 0)
            return false;
        SDL_RenderPresent(p.renderer);
        return true;
    }

    // The window's picture, when our own code may write the frame into it: the window's renderer is SDL's
    // software one (which draws into that picture too) and the picture's pixels are the frame's 4 bytes.
    // Null otherwise; the renderer shows the frame then.
    static SDL_Surface* WritableWindowPicture(SDL_Window* w, const Presentation& p, const PresentFrame& frame)
    {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(p.renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0 ||
            frame.format.rgbBitCount != 32)
            return nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(w);
        if (surface == nullptr || surface->format->BytesPerPixel != 4 ||
            surface->format->format != SdlFormatOf(frame.format))
            return nullptr;
        return surface;
    }

    // Whether the window's picture is new to our own code (made anew when the window changed size, or drawn
    // over by the renderer since) and so holds no frame of ours; from now on it is the one written into.
    static bool TakeWindowPicture(Presentation& p, SDL_Surface* surface)
    {
        const bool fresh = p.writtenInto != surface || p.writtenWidth != surface->w || p.writtenHeight != surface->h;
        p.writtenInto = surface;
        p.writtenWidth = surface->w;
        p.writtenHeight = surface->h;
        return fresh;
    }

    // The frame's spans of where it may differ from the frame the window's picture holds, or null when the
    // device does not know them for that frame (the picture holds another one, or none).
    static const std::int32_t* ChangesSinceWritten(const Presentation& p, const PresentFrame& frame, bool fresh)
    {
        if (fresh || frame.changes == nullptr || p.writtenFrame == 0 || frame.since != p.writtenFrame)
            return nullptr;
        return frame.changes;
    }

    // Hands X the rectangle of the window's picture that changed, at (x, y) in the window. A new picture
    // goes whole, and so does every pixel when the window lost what it showed (`whole`), however little of
    // the frame changed, and a frame with no changed pixel, which is presented for no other reason.
    // `searched`: the frame was compared with the window's picture to find the rows.
    static bool ShowChanged(SDL_Window* w, bool whole, const PictureScaler::Rows& rows, int x, int y, bool searched)
    {
        if (whole || rows.bottom <= rows.top)
        {
            if (gWindowWrites)
            {
                SdlWindowWrite write;
                SDL_GetWindowSize(w, &write.width, &write.height);
                write.whole = true;
                write.searched = searched;
                gWindowWrites(write);
            }
            return SDL_UpdateWindowSurface(w) == 0;
        }
        const SDL_Rect changed{x + rows.left, y + rows.top, rows.right - rows.left, rows.bottom - rows.top};
        if (gWindowWrites)
            gWindowWrites(SdlWindowWrite{changed.x, changed.y, changed.w, changed.h, false, searched});
        return SDL_UpdateWindowSurfaceRects(w, &changed, 1) == 0;
    }

    // Shows a frame of 4-byte pixels at its own size, where the window's picture is the frame's size: the
    // picture holds the last frame shown, so only each row's span that differs from it is copied, and only
    // the rectangle of those spans goes to X. A still screen costs a comparison; a new picture takes every
    // pixel that differs and goes to X whole. False when it cannot; the renderer shows the frame then.
    static bool CopyIntoWindow(SDL_Window* w, Presentation& p, const PresentFrame& frame)
    {
        SDL_Surface* surface = WritableWindowPicture(w, p, frame);
        if (surface == nullptr || surface->w != frame.width || surface->h != frame.height)
            return false;
        const bool fresh = TakeWindowPicture(p, surface);
        const std::int32_t* changes = ChangesSinceWritten(p, frame, fresh);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return false;
        const auto* from = frame.pixels;
        auto* into = static_cast<std::uint8_t*>(surface->pixels);
        PictureScaler::Rows rows;
        if (changes != nullptr)
        {
            // The device knows what changed since the frame the picture holds: only that is copied.
            rows = {frame.height, 0, frame.width, 0};
            for (int y = 0; y < frame.height; ++y)
            {
                const int left = std::max(changes[2 * y], 0);
                const int right = std::min(changes[2 * y + 1], frame.width);
                if (left >= right)
                    continue;
                std::memcpy(into + static_cast<std::size_t>(y) * surface->pitch + static_cast<std::size_t>(left) * 4,
                            from + static_cast<std::size_t>(y) * frame.pitch + static_cast<std::size_t>(left) * 4,
                            static_cast<std::size_t>(right - left) * 4);
                rows.top = std::min(rows.top, y);
                rows.bottom = y + 1;
                rows.left = std::min(rows.left, left);
                rows.right = std::max(rows.right, right);
            }
            if (rows.bottom <= rows.top)
                rows = {};
        }
        else
            rows = PictureScaler::CopyChanged(from, static_cast<std::size_t>(frame.pitch), into,
                                              static_cast<std::size_t>(surface->pitch), frame.width, frame.height);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        return ShowChanged(w, fresh || frame.whole, rows, 0, 0, changes == nullptr);
    }

    // Shows a frame of 4-byte pixels scaled to fit the window, centred between black bars: our scaler writes
    // straight into the window's picture, and only the rectangle that changed since the last frame is scaled
    // and handed to X. False when it cannot; the renderer shows the frame then.
    static bool ScaleIntoWindow(SDL_Window* w, Presentation& p, const PresentFrame& frame)
    {
        SDL_Surface* surface = WritableWindowPicture(w, p, frame);
        if (surface == nullptr)
            return false;
        SDL_Rect place{0, 0, surface->w, surface->h};
        if (static_cast<std::int64_t>(surface->w) * frame.height > static_cast<std::int64_t>(surface->h) * frame.width)
        {
            place.w = static_cast<int>(static_cast<std::int64_t>(frame.width) * surface->h / frame.height);
            place.x = (surface->w - place.w) / 2;
        }
        else
        {
            place.h = static_cast<int>(static_cast<std::int64_t>(frame.height) * surface->w / frame.width);
            place.y = (surface->h - place.h) / 2;
        }
        if (place.w <= 0 || place.h <= 0)
            return false;
        // A new window picture starts black around the frame.
        const bool fresh = TakeWindowPicture(p, surface);
        if (fresh)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return false;
        auto* into = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(place.y) * surface->pitch +
                     static_cast<std::size_t>(place.x) * 4;
        const std::int32_t* changes = ChangesSinceWritten(p, frame, fresh);
        const PictureScaler::Rows rows =
            p.scaler.Scale(frame.pixels, frame.width, frame.height, static_cast<std::size_t>(frame.pitch), into,
                           place.w, place.h, static_cast<std::size_t>(surface->pitch), fresh, changes);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        // The bars too: the window's picture holds them black, but the screen lost them with the rest.
        return ShowChanged(w, fresh || frame.whole, rows, place.x, place.y, !fresh && changes == nullptr);
    }

    void ReleasePresentation(WindowHandle window) override
    {
        if (GlWindowPresenter* gl = GetGlWindowPresenter())
            gl->Release(window);
        auto it = mPresentations.find(window);
        if (it == mPresentations.end())
            return;
        Destroy(it->second);
        mPresentations.erase(it);
    }

    DeviceIdentifier Identify() override
    {
        DeviceIdentifier id;
        SDL_version version;
        SDL_GetVersion(&version);
        id.driver = "SDL " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
        const char* videoDriver = SDL_GetCurrentVideoDriver();
        id.description = std::string("SDL display (") + (videoDriver != nullptr ? videoDriver : "none") + ")";
        // A stable identity made from the two texts (FNV-1a, spread over the 16 bytes).
        std::uint64_t hash = 1469598103934665603ull;
        for (const std::string* text : {&id.driver, &id.description})
            for (unsigned char c : *text)
                hash = (hash ^ c) * 1099511628211ull;
        for (std::size_t i = 0; i < id.guid.size(); ++i)
        {
            id.guid[i] = static_cast<std::uint8_t>(hash >> (8 * (i % 8)));
            if (i == 7)
                hash = (hash ^ 0x9E3779B97F4A7C15ull) * 1099511628211ull;
        }
        return id;
    }

    std::uint32_t VideoMemoryBytes() const override { return 256u << 20; }
    int PitchPadding() const override { return 0; }

private:
    static void Destroy(Presentation& p)
    {
        if (p.texture != nullptr)
            SDL_DestroyTexture(p.texture);
        if (p.renderer != nullptr)
            SDL_DestroyRenderer(p.renderer);
        p = Presentation{};
    }

    bool mStarted = false;
    const bool mGlAllowed = GlPresentingAllowed();
    std::map<WindowHandle, Presentation> mPresentations;
};

} // namespace

SDL_Window* CreateWindowForPresenting(const char* title, int x, int y, int width, int height, std::uint32_t flags)
{
    SDL_Window* window = nullptr;
    if (GlPresentingAllowed())
        window = SDL_CreateWindow(title, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (window == nullptr)
        window = SDL_CreateWindow(title, x, y, width, height, flags);
    WatchForLostDisplay(window);
    return window;
}

void WatchSdlWindowWrites(std::function<void(const SdlWindowWrite&)> watcher)
{
    gWindowWrites = std::move(watcher);
}

std::shared_ptr<DisplayBackend> MakeSdlDisplayBackend(std::string* error)
{
    auto backend = std::make_shared<SdlBackend>();
    if (!backend->Start(error))
        return nullptr;
    return backend;
}

} // namespace Platform
