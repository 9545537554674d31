// Opens a real window through the display, draws a test frame into the draw surface, presents it, then a
// change to it (a row and a corner pixel, which the window is handed alone), takes a screenshot of the screen
// with ImageMagick's `import` and compares the window's pixels with the frame.
// Meant to run under a virtual X server (see run_under_xvfb.sh). Exit 0: the window shows the frame;
// 1: it does not, or the display failed; 77: no screenshot tool.
//
// With --3d the display runs the 3-D renderer and every frame is drawn through it alone (a textured image
// and a translucent fill): after the first frame no pixels may move between the draw surface's memory and
// GL, since the window shows the device's picture from GL; the draw surface read back afterwards (what a
// screenshot of the game takes) must hold what the window shows.
//
// With --cursor the display draws its own cursor (a soft-edged image) over each frame: the window must show
// the primary as the display composed it, which differs from the draw surface under the cursor's image
// alone; in 3-D each frame after the first moves the cursor's area alone (read once, written twice).
//
//   display_check --bits 32|16 [--3d] [--cursor] [--keep]    (--keep leaves shot.ppm and expected.ppm in the
//   working folder)

#include "framework/display/d3d_interface.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/memory_image.hpp"
#include "platform/clock.hpp"
#include "platform/d3d7.hpp"
#include "platform/display.hpp"
#include "platform/sdl_backend.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The drawn cursor: its image, where it is put, and the area the display saves under it.
constexpr int kCursorSide = 32;
constexpr int kCursorX = 160;
constexpr int kCursorY = 120;
constexpr std::uint64_t kCursorAreaBytes = 128u * 132u * 4u;

class CheckHost : public Kest::DisplayHost
{
public:
    // The display goes first: its images leave the image set as they are destroyed.
    ~CheckHost() override { mDDInterface.reset(); }
    void AddMemoryImage(Kest::MemoryImage* image) override { mImages.insert(image); }
    void RemoveMemoryImage(Kest::MemoryImage* image) override
    {
        mImages.erase(image);
        DropImageTexture(image);
    }

private:
    std::set<Kest::MemoryImage*> mImages;
};

// The test frame: gradients in red and green, a checker in blue, and a white frame line, so a shift, a
// swapped channel or a scaled picture all show.
std::uint32_t FrameColor(int x, int y)
{
    if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1)
        return 0xFFFFFF;
    const auto r = static_cast<std::uint32_t>(x * 255 / (kWidth - 1));
    const auto g = static_cast<std::uint32_t>(y * 255 / (kHeight - 1));
    const std::uint32_t b = ((x / 8 + y / 8) % 2) != 0 ? 0xC0 : 0x30;
    return (r << 16) | (g << 8) | b;
}

// The test frame after a change the window is handed alone: one row and the bottom-right pixel in other
// colours. A window shown only a changed rectangle too small keeps the old bottom-right pixel.
std::uint32_t ChangedFrameColor(int x, int y)
{
    const bool changed = y == kHeight / 8 || (x == kWidth - 1 && y == kHeight - 1);
    return changed ? FrameColor(x, y) ^ 0x808080u : FrameColor(x, y);
}

// A screen colour cut to the display's channel widths, as (r << 16 | g << 8 | b) of those widths.
std::uint32_t Reduced(std::uint32_t rgb, const Kest::NativeDisplay& d)
{
    const std::uint32_t r = ((rgb >> 16) & 0xFF) >> (8 - d.RedBits);
    const std::uint32_t g = ((rgb >> 8) & 0xFF) >> (8 - d.GreenBits);
    const std::uint32_t b = (rgb & 0xFF) >> (8 - d.BlueBits);
    return (r << 16) | (g << 8) | b;
}

// A draw-surface pixel in the same form: its channels as stored.
std::uint32_t Channels(std::uint32_t pixel, const Kest::NativeDisplay& d)
{
    return (((pixel & d.RedMask) >> d.RedShift) << 16) | (((pixel & d.GreenMask) >> d.GreenShift) << 8) |
           ((pixel & d.BlueMask) >> d.BlueShift);
}

// The cursor image: an opaque triangle whose slanted edge is half covered, fading towards its bottom.
std::uint32_t CursorColor(int x, int y)
{
    if (x > y)
        return 0;
    const auto alpha = static_cast<std::uint32_t>(x == y ? 128 : 255 - 4 * y);
    return (alpha << 24) | 0xFF2080u;
}

// The pixels of a surface (the draw surface or the primary), locked at the surface itself (the screen image of
// the 3-D renderer takes no locks): after 3-D frames this reads the device's picture back.
std::vector<std::uint32_t> ReadSurface(Kest::DDInterface& display, Platform::Surface* surface)
{
    std::vector<std::uint32_t> pixels;
    Platform::SurfaceDesc desc;
    if (surface == nullptr || surface->Lock(nullptr, desc, Platform::DDLOCK_WAIT) < 0)
        return pixels;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < kHeight; ++y)
    {
        const auto* row = static_cast<const std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
        for (int x = 0; x < kWidth; ++x)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, row + x * bytes, static_cast<std::size_t>(bytes));
            pixels.push_back(Channels(value, display));
        }
    }
    surface->Unlock();
    return pixels;
}

bool DrawFrame(Kest::DDInterface& display, std::uint32_t (*color)(int, int))
{
    Kest::DDImage* screen = display.GetScreenImage();
    if (screen == nullptr || !screen->LockSurface())
        return false;
    const Platform::SurfaceDesc& desc = screen->LockedDesc;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < kHeight; ++y)
    {
        auto* row = static_cast<std::uint8_t*>(desc.surface) + static_cast<std::ptrdiff_t>(y) * desc.pitch;
        for (int x = 0; x < kWidth; ++x)
        {
            const std::uint32_t value = display.ColorToSurfacePixel(color(x, y));
            std::memcpy(row + x * bytes, &value, static_cast<std::size_t>(bytes));
        }
    }
    screen->UnlockSurface();
    return true;
}

// A binary PPM (P6, maxval 255) as 0xRRGGBB values.
bool ReadPpm(const char* path, int& width, int& height, std::vector<std::uint32_t>& pixels)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    int maxval = 0;
    const bool header = std::fscanf(file, "P6 %d %d %d", &width, &height, &maxval) == 3 && std::fgetc(file) != EOF;
    bool ok = header && maxval == 255 && width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (ok)
    {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        pixels.resize(bytes.size() / 3);
        for (std::size_t i = 0; ok && i < pixels.size(); ++i)
            pixels[i] = (static_cast<std::uint32_t>(bytes[3 * i]) << 16) |
                        (static_cast<std::uint32_t>(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
    }
    std::fclose(file);
    return ok;
}

void WritePpm(const char* path, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (std::uint32_t p : pixels)
    {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

// The frame through the 3-D renderer: the test frame as a texture, half-covered by a translucent white fill
// whose blend gives colours between the texture's levels.
void DrawFrame3D(Kest::DDInterface& display, Kest::MemoryImage& frame)
{
    Kest::DDImage* screen = display.GetScreenImage();
    screen->BlitImage(&frame, 0, 0, Kest::Rect(0, 0, kWidth, kHeight), Kest::kOpaqueWhite, 0);
    screen->FillRect(Kest::Rect(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2), Kest::Color(255, 255, 255, 100), 0);
}

std::uint64_t SurfaceBytesMoved()
{
    const Platform::D3DTransferCounts counts = Platform::GetD3DTransferCounts();
    return counts.targetLoads + counts.targetStores;
}

// Presents for a while; a 3-D frame is drawn anew before each present, as the game does. After the first 3-D
// frame each may move `perFrame` bytes of the draw surface (the drawn cursor's area), no more.
bool Settle(Kest::DDInterface& display, int ms, Kest::MemoryImage* frame3D, std::uint64_t perFrame)
{
    const std::uint32_t start = Platform::TickMs();
    std::uint64_t movedAfterFirst = 0;
    std::uint64_t framesAfterFirst = 0;
    bool first = true;
    while (Platform::TickMs() - start < static_cast<std::uint32_t>(ms))
    {
        Platform::PumpDisplayEvents();
        const std::uint64_t before = SurfaceBytesMoved();
        if (frame3D != nullptr)
            DrawFrame3D(display, *frame3D);
        if (!display.Redraw())
        {
            std::printf("display_check: present failed (%s)\n", display.ErrorText.c_str());
            return false;
        }
        if (!first)
        {
            movedAfterFirst += SurfaceBytesMoved() - before;
            ++framesAfterFirst;
        }
        first = false;
        Platform::SleepMs(20);
    }
    if (frame3D != nullptr)
    {
        std::printf("display_check: %llu bytes of the draw surface moved to or from GL in %llu 3-D frames after the "
                    "first (%llu allowed each)\n",
                    static_cast<unsigned long long>(movedAfterFirst), static_cast<unsigned long long>(framesAfterFirst),
                    static_cast<unsigned long long>(perFrame));
        if (movedAfterFirst != framesAfterFirst * perFrame)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Platform::InstallSdlBackend();
    int bits = 32;
    bool keep = false;
    bool hardware = false;
    bool cursor = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--bits") == 0 && i + 1 < argc)
            bits = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--3d") == 0)
            hardware = true;
        else if (std::strcmp(argv[i], "--cursor") == 0)
            cursor = true;
    }
    if (std::system("command -v import >/dev/null 2>&1") != 0)
    {
        std::printf("display_check: no ImageMagick import; skipped\n");
        return 77;
    }

    std::string error;
    if (!Platform::UseSdlDisplay(&error))
    {
        std::printf("display_check: SDL video does not start: %s\n", error.c_str());
        return 1;
    }
    const Platform::DesktopInfo desktop = Platform::GetDesktopInfo();
    std::printf("display_check: desktop %dx%d at %d bits\n", desktop.width, desktop.height, desktop.bitsPerPixel);

    Platform::WindowOptions options;
    options.title = "display check";
    options.clientWidth = kWidth;
    options.clientHeight = kHeight;
    options.x = 0;
    options.y = 0;
    Platform::WindowHandle window = Platform::OpenDisplayWindow(options, &error);
    if (window == nullptr)
    {
        std::printf("display_check: no window: %s\n", error.c_str());
        return 1;
    }

    int status = 1;
    if (hardware)
        Kest::SetDisplayRendererMaker([]() -> std::unique_ptr<Kest::DisplayRenderer>
                                      { return std::make_unique<Kest::D3DInterface>(); });
    {
        CheckHost host;
        host.mWidth = kWidth;
        host.mHeight = kHeight;
        host.mDDInterface = std::make_unique<Kest::DDInterface>(&host);
        Kest::DDInterface& display = *host.mDDInterface;
        display.Is3D = hardware;
        Kest::MemoryImage frame3D(&host);
        std::vector<std::uint32_t> framePixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                framePixels.push_back(0xFF000000u | FrameColor(x, y));
        frame3D.SetBits(framePixels.data(), kWidth, kHeight, true);
        Kest::MemoryImage cursorImage(&host);
        std::vector<std::uint32_t> cursorPixels;
        for (int y = 0; y < kCursorSide; ++y)
            for (int x = 0; x < kCursorSide; ++x)
                cursorPixels.push_back(CursorColor(x, y));
        cursorImage.SetBits(cursorPixels.data(), kCursorSide, kCursorSide, true);
        const int result = display.Init(window, true);
        if (cursor)
        {
            display.SetCursorImage(&cursorImage);
            display.CursorX = kCursorX;
            display.CursorY = kCursorY;
        }
        if (result != Kest::DDInterface::RESULT_OK)
            std::printf("display_check: Init gave %s (%s)\n", Kest::DisplayResultToString(result).c_str(),
                        display.ErrorText.c_str());
        else if (display.BitsPerPixel != bits)
            std::printf("display_check: the display runs at %d bits, %d expected\n", display.BitsPerPixel, bits);
        else if (hardware && !display.Is3D)
            std::printf("display_check: the 3-D renderer did not start\n");
        else if (!hardware && !DrawFrame(display, FrameColor))
            std::printf("display_check: the draw surface cannot be locked\n");
        else if (!Settle(display, 500, hardware ? &frame3D : nullptr, cursor ? 3 * kCursorAreaBytes : 0))
            std::printf("display_check: presenting failed\n");
        // The changed frame is presented once; the presents after it find nothing new and present nothing.
        else if (!hardware && (!DrawFrame(display, ChangedFrameColor) || !Settle(display, 200, nullptr, 0)))
            std::printf("display_check: presenting a changed frame failed\n");
        else
        {
            int x = 0;
            int y = 0;
            if (!Platform::GetWindowClientOrigin(window, x, y))
                x = y = 0;
            const std::string command = "import -window root -crop " + std::to_string(kWidth) + "x" +
                                        std::to_string(kHeight) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                        " +repage -depth 8 shot.ppm";
            int width = 0;
            int height = 0;
            std::vector<std::uint32_t> shot;
            if (std::system(command.c_str()) != 0 || !ReadPpm("shot.ppm", width, height, shot))
                std::printf("display_check: no screenshot (%s)\n", command.c_str());
            else if (width != kWidth || height != kHeight)
                std::printf("display_check: screenshot is %dx%d\n", width, height);
            else
            {
                // What the window must show: the primary, where the display composed the cursor.
                const std::vector<std::uint32_t> drawn = ReadSurface(display, display.PrimarySurface.get());
                if (drawn.size() != shot.size())
                    std::printf("display_check: the primary cannot be read\n");
                std::vector<std::uint32_t> expected(shot.size());
                int wrong = drawn.size() == shot.size() ? 0 : kWidth * kHeight;
                for (int py = 0; py < kHeight && drawn.size() == shot.size(); ++py)
                    for (int px = 0; px < kWidth; ++px)
                    {
                        const std::size_t i = static_cast<std::size_t>(py) * kWidth + static_cast<std::size_t>(px);
                        expected[i] = hardware ? FrameColor(px, py) : ChangedFrameColor(px, py);
                        if (Reduced(shot[i], display) != drawn[i])
                        {
                            if (wrong < 5)
                                std::printf("display_check: (%d, %d) shows %06x, the primary holds %06x\n", px, py,
                                            Reduced(shot[i], display), drawn[i]);
                            ++wrong;
                        }
                    }
                std::printf("display_check: %d of %d pixels differ at %d bits\n", wrong, kWidth * kHeight, bits);
                // The primary is the draw surface but for the cursor's image, drawn there when asked for.
                const std::vector<std::uint32_t> picture =
                    ReadSurface(display, display.GetScreenImage()->Surface.get());
                int underCursor = 0;
                int elsewhere = 0;
                for (int py = 0; py < kHeight && picture.size() == drawn.size(); ++py)
                    for (int px = 0; px < kWidth; ++px)
                    {
                        const std::size_t i = static_cast<std::size_t>(py) * kWidth + static_cast<std::size_t>(px);
                        const int cx = px - (kCursorX - 64 + (128 - kCursorSide) / 2);
                        const int cy = py - (kCursorY - 66 + (132 - kCursorSide) / 2);
                        const bool onImage = cx >= 0 && cy >= 0 && cx < kCursorSide && cy < kCursorSide &&
                                             (CursorColor(cx, cy) >> 24) != 0;
                        if (picture[i] != drawn[i])
                            ++(onImage ? underCursor : elsewhere);
                    }
                std::printf("display_check: the primary differs from the draw surface at %d pixels under the "
                            "cursor's image and %d elsewhere\n",
                            underCursor, elsewhere);
                if (picture.size() != drawn.size() || elsewhere != 0 || (cursor != (underCursor > 0)))
                    wrong += 1;
                if (wrong == 0)
                    status = 0;
                if (keep || wrong != 0)
                    WritePpm("expected.ppm", kWidth, kHeight, expected);
            }
            if (!keep && status == 0)
                std::remove("shot.ppm");
        }
    }
    Kest::SetDisplayRendererMaker(nullptr);
    Platform::CloseDisplayWindow(window);
    Platform::UseNullDisplay();
    return status;
}
