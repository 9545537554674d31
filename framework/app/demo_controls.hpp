#pragma once
// Developer controls of demo playback: the speed, pause, single-step and jump keys, the demo clock, and
// the contents of the "Marker List" and "Jump To Time" boxes. Jumps only go forward: the main loop runs
// updates back to back while the update count is below the jump target. Main thread.

#include "framework/app/demo.hpp"

#include <string>
#include <vector>

namespace Kest
{

// The playback state the keys change; the application copies it in and out of its own fields.
struct DemoControlState
{
    double updateMultiplier = 1.0;
    int jumpTarget = 0;
    bool runToMarker = false;
    bool stepDraw = false;
    bool paused = false;
};

enum class DemoControlAction
{
    None,           // not a control key
    Handled,        // the state changed
    ResetBacklog,   // pause toggled: the caller drops its time backlog
    ShowJumpDialog, // "J"
    ShowMarkerList, // "L"
};

// One character typed during playback. frameTime: milliseconds per update.
DemoControlAction HandleDemoControlKey(int character, int demoLength, int updateCount, int frameTime,
                                       DemoControlState& state);

// The demo clock of update u, counting down to the end: (demoLength - u) × frameTime ms as "HH:MM:SS".
[[nodiscard]] std::string FormatDemoClock(int demoLength, int update, int frameTime);

struct DemoMarkerEntry
{
    std::string text; // "name (HH:MM:SS)"
    int update = 0;
};
// The markers still ahead of updateCount, in list order.
[[nodiscard]] std::vector<DemoMarkerEntry> UpcomingMarkers(const std::vector<DemoMarker>& markers, int demoLength,
                                                           int updateCount, int frameTime);

// The "Jump To Time" text ("1:30", "45", "1:02:03"): the time before the end, fields folded by 60.
// Returns false (target untouched) when the target is not ahead of updateCount.
bool JumpTargetFromText(const std::string& text, int demoLength, int updateCount, int frameTime, int& target);

// The last "Jump To Time" text, kept under the application key as "DemoJumpTime" outside any demo.
[[nodiscard]] std::string LoadDemoJumpTime(const std::string& registryKey);
void SaveDemoJumpTime(const std::string& registryKey, const std::string& text);

} // namespace Kest
