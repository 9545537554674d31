/*
 * Turns the playback keys into changes of a DemoControlState, formats the count-down demo clock,
 * and builds the texts of the "Marker List" and "Jump To Time" boxes. HandleDemoControlKey and
 * JumpTargetFromText both produce a jump target as an update number, which the caller copies back
 * into its own state. The last jump text lives in the settings store: SaveDemoJumpTime writes it
 * with a trailing NUL and LoadDemoJumpTime cuts at the first NUL.
 */
#include "framework/app/demo_controls.hpp"

#include "platform/settings.hpp"

#include <cstdio>
#include <cstdlib>

namespace Kest
{
namespace
{

// Each '+' multiplies the update rate by this and each '-' divides by it, so "+ -" returns to the
// same multiplier.
constexpr double kSpeedStep = 1.5;
constexpr std::size_t kMaxJumpText = 500;        // characters taken from the box
constexpr std::size_t kMaxStoredJumpText = 1000; // bytes read back from the store

// Any frame time of zero or less becomes 1, so that the divisions by it below never divide by
// zero.
int SafeFrameTime(int frameTime)
{
    return frameTime > 0 ? frameTime : 1;
}

} // namespace

DemoControlAction HandleDemoControlKey(int character, int demoLength, int updateCount, int frameTime,
                                       DemoControlState& state)
{
    const int frame = SafeFrameTime(frameTime);
    switch (character)
    {
    case '+':
        state.updateMultiplier *= kSpeedStep;
        return DemoControlAction::Handled;
    case '-':
        state.updateMultiplier /= kSpeedStep;
        return DemoControlAction::Handled;
    case '=':
        state.updateMultiplier = 1.0;
        return DemoControlAction::Handled;
    case '0':
        state.jumpTarget = demoLength;
        return DemoControlAction::Handled;
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    {
        static const int kBeforeEndMs[] = {120000, 90000, 60000, 30000, 10000, 5000};
        // The keys '4' to '9' index the table from 0 to 5; for example, '7' picks 30000 ms, and at
        // 10 ms per update the target is demoLength - 3000.
        state.jumpTarget = demoLength - kBeforeEndMs[character - '4'] / frame;
        return DemoControlAction::Handled;
    }
    case 'J':
    case 'j':
        return DemoControlAction::ShowJumpDialog;
    case 'L':
    case 'l':
        return DemoControlAction::ShowMarkerList;
    case 'M':
    case 'm':
        state.runToMarker = true;
        return DemoControlAction::Handled;
    case 'N':
    case 'n':
        // One update ahead, with a draw requested once it is reached, so that a paused demo
        // advances by a single step.
        state.jumpTarget = updateCount + 1;
        state.stepDraw = true;
        return DemoControlAction::Handled;
    case 'P':
    case 'p':
        state.paused = !state.paused;
        return DemoControlAction::ResetBacklog;
    default:
        return DemoControlAction::None;
    }
}

std::string FormatDemoClock(int demoLength, int update, int frameTime)
{
    // The product is taken in 64 bits; for example, demoLength 10000, update 4000 and frameTime 10
    // give 60000 ms, shown as "00:01:00". Hours are not wrapped.
    const long long ms = static_cast<long long>(demoLength - update) * frameTime;
    const long long seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

std::vector<DemoMarkerEntry> UpcomingMarkers(const std::vector<DemoMarker>& markers, int demoLength, int updateCount,
                                             int frameTime)
{
    std::vector<DemoMarkerEntry> entries;
    for (const DemoMarker& marker : markers)
    {
        // Markers at the current update or earlier are behind the playback and left out.
        if (marker.update <= updateCount)
            continue;
        entries.push_back(
            {marker.name + " (" + FormatDemoClock(demoLength, marker.update, frameTime) + ")", marker.update});
    }
    return entries;
}

bool JumpTargetFromText(const std::string& text, int demoLength, int updateCount, int frameTime, int& target)
{
    const std::string taken = text.substr(0, kMaxJumpText);
    // Seconds, capped so that absurd texts cannot overflow: a day is far beyond any demo.
    constexpr long long kMaxSeconds = 24LL * 3600 * 365;
    long long seconds = 0;
    std::size_t start = 0;
    // The loop runs once more after the last ':', so a trailing ':' adds an empty field read as 0
    // ("1:" is 60 seconds), and empty text gives 0 seconds.
    while (start <= taken.size())
    {
        std::size_t end = taken.find(':', start);
        if (end == std::string::npos)
            end = taken.size();
        const long long field = std::atoll(taken.substr(start, end - start).c_str());
        // Fields fold left to right: "1:30" gives 0×60+1 = 1, then 1×60+30 = 90 seconds.
        seconds = seconds * 60 + field;
        if (seconds > kMaxSeconds)
            seconds = kMaxSeconds;
        if (seconds < -kMaxSeconds)
            seconds = -kMaxSeconds;
        start = end + 1;
    }
    // One second is added before converting; for example, 90 seconds with 10 ms per update and
    // demoLength 100000 give 100000 - 91000/10 = 90900.
    const long long wanted = demoLength - (seconds + 1) * 1000 / SafeFrameTime(frameTime);
    if (wanted <= updateCount)
        return false;
    target = static_cast<int>(wanted);
    return true;
}

std::string LoadDemoJumpTime(const std::string& registryKey)
{
    std::string text;
    if (auto store = Platform::SettingsStore::Shared(registryKey))
        store->ReadString("", "DemoJumpTime", text);
    // The stored text is capped before the NUL search, and cutting at the first NUL drops the
    // terminator that SaveDemoJumpTime writes.
    if (text.size() > kMaxStoredJumpText)
        text.resize(kMaxStoredJumpText);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

void SaveDemoJumpTime(const std::string& registryKey, const std::string& text)
{
    if (auto store = Platform::SettingsStore::Shared(registryKey))
    {
        // Stored with its terminator, as the box has always written it.
        std::string stored = text.substr(0, kMaxJumpText);
        stored.push_back('\0');
        store->WriteString("", "DemoJumpTime", stored);
    }
}

} // namespace Kest
