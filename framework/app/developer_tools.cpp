// The developer tools' work: the key map, the overlays, the video statistics, screenshots and the image dump.
//
// Screenshots and the dump go to the per-user data folder ("_screenshots/image<N>.png", "_dump/"), never
// the working folder. The overlay fonts are made on first use and live until the exit sequence; the
// overlay images belong to the tools and go before the display they were made on. Main thread only.

#include "framework/app/developer_tools.hpp"

#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "framework/devtools/profiler.hpp"
#include "framework/display/d3d_texture.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/sys_font.hpp"
#include "platform/clock.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace
{

// Every overlay image is this many pixels wide, whatever its text; text longer than that is cut
// off at the right edge.
constexpr const char* kOverlayFace = "Tahoma";
constexpr int kOverlayPoints = 8;
constexpr int kOverlayWidth = 50;
constexpr int kThumbnailSide = 64;

// Function-key codes are taken as offsets from F1, so F2 is F1 plus 1 and F11 is F1 plus 10; this
// relies on the platform's function keys having consecutive codes.
constexpr int kKeyF2 = Platform::VK_F1 + 1;
constexpr int kKeyF3 = Platform::VK_F1 + 2;
constexpr int kKeyF8 = Platform::VK_F1 + 7;
constexpr int kKeyF11 = Platform::VK_F1 + 10;

// Being constinit, the timer is set up before any dynamic initialisation, so FrameRateTimer can be
// called from anywhere without a startup-order problem.
constinit PerfTimer gFrameRateTimer;

// One font per overlay, made by its first draw and destroyed in the exit sequence.
Kest::SysFont& FrameRateFont()
{
    static Kest::SysFont font(kOverlayFace, kOverlayPoints);
    return font;
}

Kest::SysFont& CursorPosFont()
{
    static Kest::SysFont font(kOverlayFace, kOverlayPoints);
    return font;
}

Kest::SysFont& DemoFont()
{
    static Kest::SysFont font(kOverlayFace, kOverlayPoints);
    return font;
}

// Makes the overlay image on first use: black and opaque, so its surface needs no colour key and every
// redraw can fill it in place. False without a display to make it on.
bool EnsureOverlayImage(std::unique_ptr<Kest::DDImage>& image, Kest::DDInterface* display, Kest::SysFont& font)
{
    if (image)
        return true;
    if (display == nullptr)
        return false;
    // The height is the font's height plus 4. For a 13-pixel font the image is 50 by 17, so 850
    // pixels are filled.
    image = std::make_unique<Kest::DDImage>(display);
    image->Create(kOverlayWidth, font.GetHeight() + 4);
    if (std::uint32_t* bits = image->GetBits())
        std::fill(bits, bits + static_cast<std::size_t>(image->GetWidth()) * image->GetHeight(), 0xFF000000u);
    // Pixels were written straight into the bits, so the image is told they changed before
    // anything else reads it.
    image->OnPixelsChanged();
    return true;
}

// White text at x 2 on the font's ascent, over black.
void RedrawOverlayImage(Kest::DDImage& image, Kest::SysFont& font, const std::string& text)
{
    Kest::Graphics g(&image);
    g.SetColor(Kest::Color(0, 0, 0));
    // The whole image is blacked out first, so a shorter text never leaves pieces of the longer
    // one drawn before it.
    g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
    g.SetFont(&font);
    g.SetColor(Kest::Color(255, 255, 255));
    g.DrawString(text, 2, font.GetAscent());
}

// A developer folder under the data folder, ending in "/"; empty while the data folder is unknown (the
// working folder is never used instead).
std::string DeveloperFolder(const char* name)
{
    const std::string base = GetAppDataFolder();
    if (base.empty())
        return {};
    // Callers append file names directly to the result, so it always ends in "/" when it is not
    // empty.
    return base + name + "/";
}

// The highest N of the "image<N>.png" files in the folder; 0 when there is none. Numbers that would leave
// no next number are skipped, so the next file never overwrites one that is there.
int HighestScreenshotNumber(const std::string& folder)
{
    int highest = 0;
    Platform::FindData found;
    // Only ".png" files are listed, and only names starting with "image" are counted.
    Platform::FindHandle search = Platform::FindFirst(folder + "*.png", found);
    if (search == nullptr)
        return highest;
    do
    {
        const std::string& name = found.name;
        if (name.compare(0, 5, "image") != 0)
            continue;
        const char* digits = name.c_str() + 5;
        char* end = nullptr;
        // The digits are read up to the first non-digit, so "image7_old.png" counts as 7. A name
        // with no digits after "image" sets end back to digits and is skipped.
        const long long number = std::strtoll(digits, &end, 10);
        // A number at or above INT_MAX is skipped, so adding 1 to the result can never overflow.
        if (end == digits || number >= INT_MAX)
            continue;
        // A negative number such as "image-5" is clamped into int range and can never lower the
        // result below 0. For example, image3, image12 and image2147483647 give 12, so the next
        // file is image13.png.
        highest = std::max(highest, static_cast<int>(std::max<long long>(number, INT_MIN)));
    } while (Platform::FindNext(search, found));
    Platform::FindClose(search);
    return highest;
}

// Only &, < and > are escaped, which is enough for the table-cell text the names go into.
std::string HtmlText(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The texture formats in the order the reports list them.
constexpr int kTextureFormats[] = {Kest::kTextureFormatA8R8G8B8, Kest::kTextureFormatA4R4G4B4,
                                   Kest::kTextureFormatR5G6B5, Kest::kTextureFormatPalette8};
// Index-aligned with kTextureFormats; the two arrays must be kept in the same order.
constexpr const char* kTextureFormatNames[] = {"A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8"};

const char* TextureFormatName(int format)
{
    for (std::size_t i = 0; i < std::size(kTextureFormats); ++i)
    {
        if (kTextureFormats[i] == format)
            return kTextureFormatNames[i];
    }
    // A format outside the four listed gets an empty name.
    return "";
}

struct TextureUse
{
    long long bytes = 0;
    // Default-constructed, this means no texture data: 0 bytes and format 0.
    int format = 0; // 0: no valid textures
};

// What the 3-D renderer's record of the image holds; nothing while it has none (2-D, or not drawn yet).
TextureUse TextureUseOf(const Kest::MemoryImage& image)
{
    const Kest::TextureData* data = image.GetTextureData();
    if (data == nullptr)
        return {};
    return {data->TextureBytes, data->Format};
}

// What one registered image takes, by kind of data, in bytes.
struct ImageUse
{
    Kest::MemoryImage* image = nullptr;
    long long bits = 0;
    long long palette = 0;
    long long surface = 0;
    long long texture = 0;
    int textureFormat = 0;
    long long nativeAlpha = 0;
    long long rlAlpha = 0;
    long long rlAdditive = 0;
    long long total = 0;
};

ImageUse MeasureImage(Kest::MemoryImage* image)
{
    ImageUse use;
    use.image = image;
    // For example, a palettized 100 by 50 image has n = 5000, so its palette entry is 6024 bytes
    // and its native alpha is a flat 1024.
    const long long n = static_cast<long long>(image->GetWidth()) * image->GetHeight();
    const bool palettized = image->GetPalette() != nullptr;
    if (image->HasBits())
        use.bits = 4 * n;
    // Surface bytes are counted only for DDImage instances that currently hold a surface, at 4
    // bytes per pixel.
    if (const auto* surfaceImage = dynamic_cast<const Kest::DDImage*>(image); surfaceImage && surfaceImage->Surface)
        use.surface = 4 * n;
    if (palettized)
        use.palette = n + 1024;
    if (image->HasNativeAlphaData())
        use.nativeAlpha = palettized ? 1024 : 4 * n;
    if (image->HasRLAlphaData())
        use.rlAlpha = n;
    if (image->HasRLAdditiveData())
        use.rlAdditive = n;
    const TextureUse texture = TextureUseOf(*image);
    use.texture = texture.bytes;
    use.textureFormat = texture.format;
    // The total is the sum of every kind of data. An unpalettized 100 by 50 image with both bits
    // and a surface comes to 40000 bytes before alpha and texture.
    use.total = use.bits + use.surface + use.palette + use.nativeAlpha + use.rlAlpha + use.rlAdditive + use.texture;
    return use;
}

void Put(std::FILE* file, const std::string& text)
{
    std::fputs(text.c_str(), file);
}

// "<TD>label<BR>size</TD>" for data that is there, else an empty cell.
std::string SizeCell(const char* label, long long bytes)
{
    // Zero or negative sizes give a blank cell, so every row keeps the same number of columns.
    return bytes > 0 ? "<TD>" + std::string(label) + "<BR>" + CommaSeparate(bytes) + "</TD>" : "<TD>&nbsp;</TD>";
}

std::string FlagCell(const char* label, bool set)
{
    return set ? "<TD>" + std::string(label) + "</TD>" : "<TD>&nbsp;</TD>";
}

// The picture as the writers take it; null when it has no pixels to give.
std::unique_ptr<ImageLib::Image> PictureOf(Kest::MemoryImage& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // An empty or negative size returns null before any pixel is touched.
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::uint32_t* bits = image.GetBits();
    // An image without CPU-side bits also yields null. Otherwise width times height pixels are
    // copied into a new picture.
    std::unique_ptr<ImageLib::Image> picture = bits ? ImageLib::Image::Create(width, height) : nullptr;
    if (picture)
        std::copy(bits, bits + static_cast<std::size_t>(width) * height, picture->GetBits());
    return picture;
}

// Pixel (x, y) of the thumbnail is the source pixel at column trunc((x + 0.5) * width) / 64 and row
// trunc((y + 0.5) * height) / 64.
std::unique_ptr<ImageLib::Image> ThumbnailOf(const ImageLib::Image& picture)
{
    std::unique_ptr<ImageLib::Image> thumbnail = ImageLib::Image::Create(kThumbnailSide, kThumbnailSide);
    if (!thumbnail)
        return nullptr;
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    for (int y = 0; y < kThumbnailSide; ++y)
    {
        // Because (y + 0.5) times height stays below 64 times height, the row always lies within
        // the picture. With a height of 100, y 63 gives 6350 / 64 = row 99.
        const auto row = static_cast<long long>((y + 0.5) * height) / kThumbnailSide;
        for (int x = 0; x < kThumbnailSide; ++x)
        {
            // With a width of 200, x 0 gives 100 / 64 = column 1 and x 63 gives 12700 / 64 =
            // column 198. A picture narrower than 64 repeats its columns instead.
            const auto column = static_cast<long long>((x + 0.5) * width) / kThumbnailSide;
            thumbnail->GetBits()[y * kThumbnailSide + x] = picture.GetBits()[row * width + column];
        }
    }
    return thumbnail;
}

} // namespace

namespace Kest
{

DeveloperOverlay::DeveloperOverlay() = default;
DeveloperOverlay::~DeveloperOverlay() = default;

PerfTimer& FrameRateTimer()
{
    return gFrameRateTimer;
}

// --- Keys ----------------------------------------------------------------------------------------------------

DebugKeyCommand DeveloperTools::DecodeKey(int key, bool shift, bool control, bool alt)
{
    // The second value of each command is true only for F8, F10 and F11.
    switch (key)
    {
    case 'R':
        // R does nothing unless Alt is held.
        return {alt ? DebugKeyAction::kReloadTuning : DebugKeyAction::kNone, false};
    case kKeyF2:
        return {DebugKeyAction::kProfiler, false};
    case kKeyF3:
        return {shift ? DebugKeyAction::kNextOverlay : DebugKeyAction::kSwitchOverlay, false};
    case kKeyF8:
        return {shift ? DebugKeyAction::kSwitch3D : DebugKeyAction::kVideoStats, true};
    case Platform::VK_F10:
        // Control takes precedence over Shift on F10.
        if (control)
            return {DebugKeyAction::kSlowMotion, true};
        return {shift ? DebugKeyAction::kRunFreely : DebugKeyAction::kStepOnce, true};
    case kKeyF11:
        return {shift ? DebugKeyAction::kDumpImages : DebugKeyAction::kScreenshot, true};
    default:
        return {DebugKeyAction::kNone, false};
    }
}

// --- Overlays ------------------------------------------------------------------------------------------------

DeveloperTools::DeveloperTools() = default;
DeveloperTools::~DeveloperTools() = default;

bool DeveloperTools::SwitchOverlay(bool nextKind)
{
    if (nextKind)
    {
        mShowOverlay = true;
        // The kind cycles 0, 1, 0. Asking for the next kind always shows the overlay, while the
        // plain key only toggles it.
        mOverlayKind = mOverlayKind + 1 >= 2 ? 0 : mOverlayKind + 1;
    }
    else
        mShowOverlay = !mShowOverlay;
    if (mShowOverlay)
    {
        DeveloperOverlay& overlay = Overlay();
        // Showing the overlay restarts the frame count, and the restart flag makes the next FPS
        // draw show 0 at once instead of waiting a second.
        FrameRateTimer().Start();
        overlay.frames = 0;
        overlay.lastRate = 0;
        overlay.restart = true;
    }
    return mShowOverlay;
}

DeveloperOverlay& DeveloperTools::Overlay()
{
    // The overlay state is created on first use and kept for the tools' lifetime.
    if (!mOverlay)
        mOverlay = std::make_unique<DeveloperOverlay>();
    return *mOverlay;
}

void DeveloperTools::DrawFpsOverlay(DDInterface* display)
{
    DeveloperOverlay& overlay = Overlay();
    // Every call counts a frame, but the text and image change only when a redraw is due.
    ++overlay.frames;
    PerfTimer& timer = FrameRateTimer();
    const double elapsed = timer.GetElapsedMs();
    // An overlay switched on without the key (its image not made yet) starts a count as the key does.
    const bool restart = overlay.restart || !overlay.image;
    // Without a restart, the image is rebuilt only once at least a second has passed.
    if (!restart && elapsed < 1000.0)
        return;
    overlay.restart = false;
    // The rate is rounded to the nearest whole number: 59 frames over 1003 ms gives 58.8 + 0.5, so
    // 59.
    overlay.lastRate = restart ? 0 : static_cast<int>(std::trunc(overlay.frames * 1000.0 / elapsed + 0.5));
    timer.Start();
    overlay.frames = 0;
    overlay.text = FormatString("FPS: %d", overlay.lastRate);
    SysFont& font = FrameRateFont();
    // With no display, the image stays null, so every following call is treated as a restart until
    // a display exists.
    if (EnsureOverlayImage(overlay.image, display, font))
        RedrawOverlayImage(*overlay.image, font, overlay.text);
}

void DeveloperTools::DrawCursorPosOverlay(DDInterface* display, int x, int y)
{
    DeveloperOverlay& overlay = Overlay();
    // This shares the FPS overlay's image and text and is redrawn on every call. Both fonts have
    // the same face and size, so the image height fits either one.
    overlay.text = FormatString("%d,%d", x, y);
    SysFont& font = CursorPosFont();
    if (EnsureOverlayImage(overlay.image, display, font))
        RedrawOverlayImage(*overlay.image, font, overlay.text);
}

void DeveloperTools::DrawDemoOverlay(DDInterface* display, double speed, long long remainingMs)
{
    DeveloperOverlay& overlay = Overlay();
    const std::uint32_t now = Platform::TickMs();
    // At most once per second of demo time; with the speed at 0 only the first draw happens.
    if (overlay.demoDrawn && (speed <= 0.0 || static_cast<double>(now - overlay.demoDrawTime) < 1000.0 / speed))
        return;
    overlay.demoDrawn = true;
    overlay.demoDrawTime = now;
    // The remaining time is shown as hours, minutes and seconds: 3725000 ms shows as 01:02:05.
    overlay.demoText = FormatString("%02d:%02d:%02d", static_cast<int>(remainingMs / 3600000),
                                    static_cast<int>((remainingMs / 60000) % 60),
                                    static_cast<int>(remainingMs / 1000 - (remainingMs / 60000) * 60));
    SysFont& font = DemoFont();
    if (EnsureOverlayImage(overlay.demoImage, display, font))
        RedrawOverlayImage(*overlay.demoImage, font, overlay.demoText);
}

void DeveloperTools::PlaceOverlay(Image& screen, int width, int height, bool playingDemo) const
{
    if (!mOverlay)
        return;
    Graphics g(&screen);
    int firstHeight = 0;
    if (DDImage* image = mOverlay->image.get())
    {
        // The main overlay sits 10 pixels in from the bottom-right corner.
        g.DrawImage(image, width - image->GetWidth() - 10, height - image->GetHeight() - 10);
        firstHeight = image->GetHeight();
    }
    if (DDImage* demo = mOverlay->demoImage.get(); demo != nullptr && playingDemo)
        g.DrawImage(demo, width - demo->GetWidth() - 10, height - demo->GetHeight() - firstHeight - 15);
}

// --- Reports -------------------------------------------------------------------------------------------------

std::string DeveloperTools::VideoStatsText(DDInterface* display, const std::vector<MemoryImage*>& images, bool is3D,
                                           int width, int height, int fullscreenBits)
{
    std::uint32_t total = 0;
    std::uint32_t available = 0;
    if (display != nullptr && display->DirectDraw)
        display->DirectDraw->GetAvailableVidMem(Platform::DDSCAPS_VIDEOMEMORY, &total, &available);

    int formatCount[4] = {};
    long long formatBytes[4] = {};
    long long textureBytes = 0;
    for (MemoryImage* image : images)
    {
        const TextureUse texture = TextureUseOf(*image);
        // Images with no texture record are left out of every texture figure. A texture whose
        // format is not among the four counts toward the total only.
        if (texture.format == 0)
            continue;
        textureBytes += texture.bytes;
        for (int i = 0; i < 4; ++i)
        {
            if (kTextureFormats[i] == texture.format)
            {
                ++formatCount[i];
                formatBytes[i] += texture.bytes;
            }
        }
    }

    const DisplayTester* tester = display != nullptr ? display->Tester.get() : nullptr;
    const char* support = "Unsupported";
    // No tester or a failure reason gives "Unsupported", a warning gives "Supported", and neither
    // gives "Recommended".
    if (tester != nullptr && !tester->HasFailureReason())
        support = tester->HasWarning() ? "Supported" : "Recommended";
    const int depth = display != nullptr ? display->BitsPerPixel : 0;

    std::string text = FormatString("3D-Mode is %s (3D is %s on this system)\r\n\r\n", is3D ? "On" : "Off", support);
    text += FormatString("Video mode is: %dx%dx%d bit ", width, height, depth);
    // A negative fullscreenBits means the depth was detected rather than set in the configuration.
    text += fullscreenBits < 0 ? "(depth autodetected)\r\n" : "(depth forced from config)\r\n";
    text += FormatString("Num Images: %d\r\n", static_cast<int>(images.size()));
    // The byte counts are shifted right by 10 to give KB, so 268435456 bytes reads as 262,144 KB.
    text += "Video Memory: " + CommaSeparate((total - available) >> 10) + "/" + CommaSeparate(total >> 10) + " KB\r\n";
    text += "Texture Memory: " + CommaSeparate(textureBytes >> 10) + " KB\r\n";
    for (int i = 0; i < 4; ++i)
        text += FormatString("%s: %d - ", kTextureFormatNames[i], formatCount[i]) +
                CommaSeparate(formatBytes[i] >> 10) + " KB\r\n";
    return text;
}

bool DeveloperTools::SaveScreenshot(DDInterface* display)
{
    DDImage* screen = display != nullptr ? display->GetScreenImage() : nullptr;
    // A screen image exists only when display is non-null, so display can be dereferenced after
    // this check.
    if (screen == nullptr || !screen->Surface)
        return false;
    const std::string folder = DeveloperFolder("_screenshots");
    if (folder.empty())
    {
        Log("Can't save a screenshot: the data folder is not known", 1);
        return false;
    }
    MakeDirectories(folder);
    // The new file is numbered one past the highest existing image<N>.png, so no existing
    // screenshot is overwritten.
    const std::string path = folder + FormatString("image%d.png", HighestScreenshotNumber(folder) + 1);
    // The display lends its screen surface to a temporary image for the read-back.
    std::lock_guard<std::recursive_mutex> displayLock(display->GetLock());
    // shot is declared after the lock, so it is destroyed and gives up the shared surface before
    // the lock is released.
    DDImage shot(display);
    shot.SetSurface(screen->Surface);
    if (std::unique_ptr<ImageLib::Image> picture = PictureOf(shot))
    {
        if (!ImageLib::WritePNG(path, *picture))
            Log("Can't write the screenshot " + path, 1);
    }
    // Once the surface and folder are found, the result is true even if no picture was made or the
    // write failed; the failed write is only logged.
    return true;
}

void DeveloperTools::DumpImages(DDInterface* display, const std::set<MemoryImage*>& images,
                                std::recursive_mutex& imagesLock)
{
    const std::string folder = DeveloperFolder("_dump");
    if (folder.empty())
    {
        Log("Can't dump the images: the data folder is not known", 1);
        return;
    }
    // A dump replaces the previous one whole. Links inside are removed, never followed.
    const std::string dump = folder.substr(0, folder.size() - 1);
    DeleteTree(dump);
    MakeDirectories(dump);
    // The index is opened only if the folder really exists after being recreated.
    std::FILE* index = Platform::IsDirectory(dump) ? Platform::OpenFile(folder + "imagelist.html", "w") : nullptr;
    if (index == nullptr)
    {
        Log("Can't write the image dump in " + dump, 1);
        return;
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Put(index, "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>");
    // asctime's text ends in a newline, which HTML ignores.
    Put(index, std::asctime(&local));
    Put(index, "</B></FONT><BR>");

    // The cursor thread draws into the display's images under the display's lock: hold it while their
    // pixels are read.
    std::unique_lock<std::recursive_mutex> displayLock;
    // The display lock is taken before imagesLock and held until the function returns, through
    // every file written below.
    if (display != nullptr)
        displayLock = std::unique_lock<std::recursive_mutex>(display->GetLock());
    std::vector<ImageUse> uses;
    {
        std::lock_guard<std::recursive_mutex> guard(imagesLock);
        for (MemoryImage* image : images)
            uses.push_back(MeasureImage(image));
    }
    // Images are ordered largest first, and images with equal totals keep the set's order.
    std::stable_sort(uses.begin(), uses.end(), [](const ImageUse& a, const ImageUse& b) { return a.total > b.total; });

    ImageUse totals;
    for (const ImageUse& use : uses)
    {
        totals.total += use.total;
        totals.bits += use.bits;
        totals.palette += use.palette;
        totals.surface += use.surface;
        totals.texture += use.texture;
        totals.nativeAlpha += use.nativeAlpha;
        totals.rlAlpha += use.rlAlpha;
        totals.rlAdditive += use.rlAdditive;
    }
    Put(index, "Total Image Allocation: " + CommaSeparate(totals.total) + " bytes<BR>");
    Put(index, "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>");

    int number = 0;
    for (const ImageUse& use : uses)
    {
        MemoryImage& image = *use.image;
        std::string row = "<TR>\n";
        // The number is padded to four digits and grows wider after 9999. The thumbnail and the
        // full image share it, which is how the row links them.
        row += FormatString("<TD><A HREF=img%04d.png><IMG SRC=thumb%04d.jpg WIDTH=%d HEIGHT=%d></A></TD>", number,
                            number, kThumbnailSide, kThumbnailSide);
        row += FormatString("<TD ALIGN=RIGHT>%d x %d<BR>", image.GetWidth(), image.GetHeight()) +
               CommaSeparate(use.total) + " bytes</TD>";
        row += SizeCell("mBits", use.bits);
        row += SizeCell("Palletized", use.palette);
        row += SizeCell("DDSurface", use.surface);
        row += use.texture > 0 ? "<TD>Texture<BR>" + std::string(TextureFormatName(use.textureFormat)) + "<BR>" +
                                     CommaSeparate(use.texture) + "</TD>"
                               : "<TD>&nbsp;</TD>";
        row += FlagCell("Volatile", image.IsVolatile());
        row += FlagCell("Forced", image.AlphaFlagsForced());
        row += FlagCell("HasAlpha", image.HasAlpha());
        row += FlagCell("HasTrans", image.HasTrans());
        row += SizeCell("NativeAlpha", use.nativeAlpha);
        row += SizeCell("RLAlpha", use.rlAlpha);
        row += SizeCell("RLAdditive", use.rlAdditive);
        row += image.mName.empty() ? "<TD>&nbsp;</TD>" : "<TD>" + HtmlText(image.mName) + "</TD>";
        row += "\n</TR>";
        Put(index, row);

        // A row is written for every image, but image files are written only for images that have
        // pixels.
        if (std::unique_ptr<ImageLib::Image> picture = PictureOf(image))
        {
            if (std::unique_ptr<ImageLib::Image> thumbnail = ThumbnailOf(*picture))
                ImageLib::WriteJPEG(folder + FormatString("thumb%04d.jpg", number), *thumbnail);
            ImageLib::WritePNG(folder + FormatString("img%04d.png", number), *picture);
        }
        ++number;
    }

    std::string last = "<TD>Totals</TD>";
    for (const long long value : {totals.total, totals.bits, totals.palette, totals.surface, totals.texture})
        last += "<TD>" + CommaSeparate(value) + "</TD>";
    // These four blanks sit under the Volatile, Forced, HasAlpha and HasTrans columns, and the
    // last blank sits under the name. This gives the totals row the same 14 cells as each image
    // row.
    last += "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>";
    for (const long long value : {totals.nativeAlpha, totals.rlAlpha, totals.rlAdditive})
        last += "<TD>" + CommaSeparate(value) + "</TD>";
    last += "<TD>&nbsp;</TD>";
    last += "</TABLE></CENTER></BODY></HTML>";
    Put(index, last);
    std::fclose(index);
}
} // namespace Kest
