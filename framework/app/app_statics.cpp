// The process-wide static objects, in one file so that their order is the order of the definitions below:
// within a file, static initialisation follows the text and the exit sequence runs backwards. Objects that
// live beside their owners (the empty image, the timer, the tracker) are built here by their first use.
// Each object is followed by a step marker; being built after the object, the marker is taken down just
// before it, which is where the exit trace reports it.

#include "framework/app/app_statics.hpp"

#include "engine/matrix.hpp"
#include "engine/pak_interface.hpp"
#include "framework/app/crash_catcher.hpp"
#include "framework/app/developer_tools.hpp"
#include "framework/app/http_transfer.hpp"
#include "framework/devtools/allocation_tracker.hpp"
#include "framework/devtools/profiler.hpp"
#include "framework/graphics/image.hpp"

#include <atomic>

namespace
{

// Filled during static initialisation (main thread, before main); read by tests afterwards.
constexpr int kMaxSteps = 16;
const char* gBuilt[kMaxSteps] = {};
int gBuiltCount = 0;
std::atomic<Kest::ProcessStaticsExitTrace> gExitTrace{nullptr};

class StaticsStep
{
public:
    // tracedAtExit: the object has clean-up of its own, so the exit sequence has a step for it.
    StaticsStep(const char* name, bool tracedAtExit) : mName(name), mTracedAtExit(tracedAtExit)
    {
        if (gBuiltCount < kMaxSteps)
            gBuilt[gBuiltCount++] = name;
    }
    ~StaticsStep()
    {
        if (!mTracedAtExit)
            return;
        if (const Kest::ProcessStaticsExitTrace trace = gExitTrace.load())
            trace(mName);
    }
    StaticsStep(const StaticsStep&) = delete;
    StaticsStep& operator=(const StaticsStep&) = delete;

private:
    const char* mName;
    bool mTracedAtExit;
};

// The catcher takes over the fault handlers as soon as it exists; its destructor gives them back.
struct InstalledCrashCatcher
{
    Kest::CrashCatcher catcher;
    InstalledCrashCatcher() { catcher.Install(); }
};

Kest::Image& gEmptyImage = Kest::GetEmptyImage();
StaticsStep gEmptyImageStep("empty image", true);

InstalledCrashCatcher gCrashCatcher;
StaticsStep gCrashCatcherStep("crash catcher", true);

PerfTimer& gFrameRateTimer = Kest::FrameRateTimer();
StaticsStep gFrameRateTimerStep("frame-rate timer", false);

PakInterface gPakReader;
StaticsStep gPakReaderStep("pack reader", true);

std::mutex gFontRenderPoolLock;
StaticsStep gFontRenderPoolLockStep("font render pool lock", true);

Kest::FontRenderPool gFontRenderPool;
StaticsStep gFontRenderPoolStep("font render pool", false);

const std::string gDialogButtonLabels[] = {"YES", "NO", "OK", "CANCEL"};
StaticsStep gDialogButtonLabelsStep("dialog button labels", false);

AllocationTracker* const gAllocationTracker = ProcessAllocationTracker();
StaticsStep gAllocationTrackerStep("allocation tracker", true);

Kest::HTTPTransfer gCrashReportTransfer;
StaticsStep gCrashReportTransferStep("crash report transfer", true);

const WString gCrashWindowHeading = L"An unexpected error has occured!";
const WString gCrashDetailsHeading = L"Please help out by providing as much information as you can about this crash.";
const WString gCrashConnectFailedText = L"Failed to connect to server.";
StaticsStep gCrashTextsStep("crash window texts", false);

Transform2D gParticleTransform;
Matrix3* const gParticleTransformMatrix = &gParticleTransform.mMatrix;
StaticsStep gParticleTransformStep("particle transform", false);

Kest::Color gParticleScratchColor(0, 0, 0, 255);
StaticsStep gParticleScratchColorStep("particle colour", false);

} // namespace

namespace Kest
{

CrashCatcher& ProcessCrashCatcher()
{
    return gCrashCatcher.catcher;
}

PakInterface& ProcessPakReader()
{
    return gPakReader;
}

std::mutex& FontRenderPoolLock()
{
    return gFontRenderPoolLock;
}

FontRenderPool& GetFontRenderPool()
{
    return gFontRenderPool;
}

const std::string& GetDialogButtonLabel(DialogButtonLabel label)
{
    return gDialogButtonLabels[static_cast<int>(label)];
}

HTTPTransfer& CrashReportTransfer()
{
    return gCrashReportTransfer;
}

const WString& CrashWindowHeading()
{
    return gCrashWindowHeading;
}

const WString& CrashDetailsHeading()
{
    return gCrashDetailsHeading;
}

const WString& CrashConnectFailedText()
{
    return gCrashConnectFailedText;
}

Transform2D& ParticleTransform()
{
    return gParticleTransform;
}

Matrix3* ParticleTransformMatrix()
{
    return gParticleTransformMatrix;
}

Color& ParticleScratchColor()
{
    return gParticleScratchColor;
}

std::vector<std::string> ProcessStaticsBuildOrder()
{
    return std::vector<std::string>(gBuilt, gBuilt + gBuiltCount);
}

void SetProcessStaticsExitTrace(ProcessStaticsExitTrace trace)
{
    gExitTrace = trace;
}

} // namespace Kest
