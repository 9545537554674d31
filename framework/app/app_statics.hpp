#pragma once
// The process-wide objects that the framework and its libraries use without owning them. Static
// initialisation builds them before main, in this order:
//    1 the empty image: the destination of a drawing context made without one, and of system-font scratch
//    2 the crash catcher, installed: a fault in anything built after it already gets a crash report
//    3 the frame-rate overlay's timer, cleared
//    4 the pack reader, published for the file wrappers
//    5 the lock of the bitmap-font render pool, and 6 the pool: 4096 records, each opaque black
//    7 the dialog button labels "YES", "NO", "OK" and "CANCEL"
//    8 the allocation tracker
//    9 the crash report transfer, idle
//   10 the texts of the crash windows
//   11 the particle drawing's transform (and the address of its matrix), and 12 its scratch colour
// The exit sequence (after main returns, or from std::exit) runs in the reverse order: first the objects
// made on first use (the overlay fonts, the tuning table), then the transfer (which waits for its worker),
// the tracker (which writes its leak report while faults are still caught), the pool's lock, the pack
// reader, the crash catcher (the handlers before it are back) and last the empty image. The others need
// no clean-up. A crash runs none of it.
//
// The objects exist only in a program that links the kest_app_statics object library. Test programs
// other than their own leave them out: an installed catcher and a published pack reader change the whole
// process. Library code reaches the objects it needs through their owners (GetEmptyImage,
// CrashCatcher::Current, GetPakInterface, FrameRateTimer, ProcessAllocationTracker), which work without
// them; the accessors below are for programs that link them.

#include "engine/helpers.hpp"
#include "framework/raster/value_types.hpp"

#include <array>
#include <mutex>
#include <string>
#include <vector>

class Matrix3;
class PakInterface;
class Transform2D;

namespace Kest
{

class CrashCatcher;
class HTTPTransfer;

// One record of the bitmap-font render pool. The image font that fills the records is not built yet; the
// colour is the part every record starts with.
struct FontRenderCommand
{
    Color color; // opaque black at start
};
constexpr int kFontRenderPoolSize = 4096;
using FontRenderPool = std::array<FontRenderCommand, kFontRenderPoolSize>;

enum class DialogButtonLabel
{
    Yes,
    No,
    Ok,
    Cancel,
};

[[nodiscard]] CrashCatcher& ProcessCrashCatcher();
[[nodiscard]] PakInterface& ProcessPakReader();
// A font draw holds the lock for its whole call while it fills records from index 0.
[[nodiscard]] std::mutex& FontRenderPoolLock();
[[nodiscard]] FontRenderPool& GetFontRenderPool();
// The message dialog's button texts: "YES" and "NO" for yes/no dialogs, "OK" and "CANCEL" otherwise.
[[nodiscard]] const std::string& GetDialogButtonLabel(DialogButtonLabel label);
[[nodiscard]] HTTPTransfer& CrashReportTransfer();
// The crash window's heading, the details window's heading, and the failed-send box's text.
[[nodiscard]] const WString& CrashWindowHeading();
[[nodiscard]] const WString& CrashDetailsHeading();
[[nodiscard]] const WString& CrashConnectFailedText();
// Particle drawing sets rotation, scale and translation on the transform, or copies a matrix into it,
// before it draws an image with it; main thread only.
[[nodiscard]] Transform2D& ParticleTransform();
[[nodiscard]] Matrix3* ParticleTransformMatrix();
[[nodiscard]] Color& ParticleScratchColor();

// The names of the objects in the order they were built.
[[nodiscard]] std::vector<std::string> ProcessStaticsBuildOrder();
// Called with an object's name just before the exit sequence takes it down (the objects with clean-up
// only); null stops the calls.
using ProcessStaticsExitTrace = void (*)(const char* name);
void SetProcessStaticsExitTrace(ProcessStaticsExitTrace trace);

} // namespace Kest
