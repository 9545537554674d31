#pragma once
// What the developer overlays of one application show and hold: the text image shared by the frame-rate and
// cursor-position overlays, the demo overlay's own image, and the frame-rate count. The images are surface
// images of the application's display, made on first use while a display runs and deleted with the
// application before its display. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

class PerfTimer;

namespace Kest
{

class DDImage;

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

} // namespace Kest
