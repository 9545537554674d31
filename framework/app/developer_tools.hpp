#pragma once
// The developer tools of the application: the function keys of developer builds, the frame-rate,
// cursor-position and demo overlays, the video statistics, screenshots and the image dump. The application
// owns one DeveloperTools and decides what the keys do to it (speed, stepping, the display mode); the
// tools hold the overlays and do the work that needs no more of the application than it passes in.
// Main thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PerfTimer;

namespace Kest
{

class DDImage;
class DDInterface;
class Image;
class MemoryImage;

// What the developer overlays show and hold: the text image shared by the frame-rate and cursor-position
// overlays, the demo overlay's own image, and the frame-rate count. The images are surface images of the
// application's display, made on first use while a display runs and released before that display goes.
struct DeveloperOverlay
{
    DeveloperOverlay();
    ~DeveloperOverlay();
    DeveloperOverlay(const DeveloperOverlay&) = delete;
    DeveloperOverlay& operator=(const DeveloperOverlay&) = delete;

    std::unique_ptr<DDImage> image;     // frame rate or cursor position; 50 x (font height + 4)
    std::unique_ptr<DDImage> demoImage; // remaining playback time; the same size
    std::string text;                   // what image shows
    std::string demoText;               // what demoImage shows

    int frames = 0;       // frames drawn since the last rate was taken
    int lastRate = 0;     // frames per second
    bool restart = false; // the next frame-rate draw shows 0 and starts a new count
    bool demoDrawn = false;
    std::uint32_t demoDrawTime = 0; // tick count of the last demo-overlay redraw
};

// The frame-rate overlay's timer: one for the process, cleared (not running, 0 ms) before main starts.
[[nodiscard]] PerfTimer& FrameRateTimer();

// What a developer key asks for.
enum class DebugKeyAction
{
    kNone,
    kReloadTuning,  // Alt+R
    kProfiler,      // F2: start, or stop and report
    kSwitchOverlay, // F3: on or off
    kNextOverlay,   // Shift+F3: on, with the next kind
    kVideoStats,    // F8
    kSwitch3D,      // Shift+F8
    kSlowMotion,    // Ctrl+F10: quarter speed or back
    kStepOnce,      // F10: run one update, then freeze
    kRunFreely,     // Shift+F10: leave stepping
    kScreenshot,    // F11
    kDumpImages,    // Shift+F11
};

struct DebugKeyCommand
{
    DebugKeyAction action = DebugKeyAction::kNone;
    bool taken = false; // the widgets do not get the key
};

class DeveloperTools
{
public:
    DeveloperTools();
    ~DeveloperTools();
    DeveloperTools(const DeveloperTools&) = delete;
    DeveloperTools& operator=(const DeveloperTools&) = delete;

    // The key's action with these modifiers held.
    [[nodiscard]] static DebugKeyCommand DecodeKey(int key, bool shift, bool control, bool alt);

    // Switches the overlay (nextKind: on, with the next of its two kinds); a shown overlay starts a new
    // frame-rate count. Whether it is shown now.
    bool SwitchOverlay(bool nextKind);
    [[nodiscard]] bool IsOverlayShown() const { return mShowOverlay; }
    [[nodiscard]] int GetOverlayKind() const { return mOverlayKind; } // 0 frame rate, 1 cursor position
    // Null until the first overlay draw or switch.
    [[nodiscard]] DeveloperOverlay* GetOverlay() const { return mOverlay.get(); }
    // Drops the overlay images (before the display they were made on goes); a later draw makes them again.
    void ReleaseOverlay() { mOverlay.reset(); }

    // Each redraws its text image when due; without a display only the text changes.
    void DrawFpsOverlay(DDInterface* display);
    void DrawCursorPosOverlay(DDInterface* display, int x, int y);
    // speed: logical time per real time; remainingMs: playback time left.
    void DrawDemoOverlay(DDInterface* display, double speed, long long remainingMs);
    // Puts the overlay images onto the screen image of a frame about to be presented, 10 pixels from the
    // lower right corner; the demo image above the first, while a demo plays.
    void PlaceOverlay(Image& screen, int width, int height, bool playingDemo) const;

    // The video statistics box's text for the registered images.
    [[nodiscard]] static std::string VideoStatsText(DDInterface* display, const std::vector<MemoryImage*>& images,
                                                    bool is3D, int width, int height, int fullscreenBits);
    // The screen as "_screenshots/image<N>.png" in the data folder, N one above the highest there. False
    // when there was nothing to take (no display or no data folder).
    static bool SaveScreenshot(DDInterface* display);
    // Every registered image, a thumbnail of each and an HTML index into "_dump" in the data folder. The
    // set is read under its lock, the pixels under the display's.
    static void DumpImages(DDInterface* display, const std::set<MemoryImage*>& images,
                           std::recursive_mutex& imagesLock);

private:
    DeveloperOverlay& Overlay();

    bool mShowOverlay = false;
    int mOverlayKind = 0;
    std::unique_ptr<DeveloperOverlay> mOverlay; // made on first use
};

} // namespace Kest
