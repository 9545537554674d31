#pragma once
// Catching the process's fatal faults. While installed, a fault (invalid memory access, bus error,
// arithmetic fault, illegal instruction, abort) runs one handler on a stack of its own, so even a stack
// overflow is caught. The handler gathers what can be read about the fault into a preallocated CrashInfo
// and passes it to the installed callback on the faulting thread; when the callback returns, the previous
// handlers are put back and the process ends at once with exit code 128 + the signal number, without the
// system's core dump.
//
// Rules for the callback: it runs inside a signal handler. Until it has saved what matters it should use
// only async-signal-safe calls (WriteCrashFileRaw is one). A second fault on the handling thread ends the
// process at once; a fault on another thread while a report is under way waits for that report to end
// the process. A watchdog (SetCrashWatchdog) ends a report that hangs, e.g. on a lock the faulting code
// held.
//
// In a build with AddressSanitizer the sanitizer keeps SIGSEGV, SIGBUS and SIGFPE for its own reports.

#include <cstddef>
#include <cstdint>

namespace Platform
{

// Exception codes of the report, in the numbering the crash report has always used.
constexpr std::uint32_t kCrashAccessViolation = 0xC0000005;
constexpr std::uint32_t kCrashIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kCrashFloatDivideByZero = 0xC000008E;
constexpr std::uint32_t kCrashIntegerDivideByZero = 0xC0000094;
constexpr std::uint32_t kCrashStackOverflow = 0xC00000FD;

constexpr int kCrashMaxRegisters = 40;
constexpr int kCrashMaxFrames = 64;

struct CrashRegister
{
    const char* name = nullptr; // "RAX", "RIP", "CS", "Flags" ... (static text)
    std::uint64_t value = 0;
};

// One frame of the faulting thread's call stack, innermost first. The texts point into the dynamic
// loader's data and stay valid while the module is loaded; null when unknown.
struct CrashFrame
{
    std::uintptr_t pc = 0;           // code address (a return address for the outer frames)
    std::uintptr_t frame = 0;        // the frame's canonical address (stack pointer at the call), 0 when unknown
    const char* module = nullptr;    // path of the module that holds pc
    std::uintptr_t moduleOffset = 0; // pc - the module's load address
    const char* symbol = nullptr;    // raw (possibly mangled) name of the nearest exported symbol
    std::uintptr_t symbolOffset = 0; // pc - that symbol's address
};

struct CrashInfo
{
    // One of the kCrash... codes, or the signal number itself when the fault has no code of its own.
    std::uint32_t code = 0;
    int signal = 0;
    int signalCode = 0;              // the kernel's si_code
    std::uintptr_t address = 0;      // address of the faulting instruction
    std::uintptr_t faultAddress = 0; // the memory address the fault is about (si_addr)
    std::uint64_t threadId = 0;      // the kernel's id of the faulting thread
    const char* module = nullptr;    // path of the module that holds address, null when none does
    std::uintptr_t moduleOffset = 0;
    CrashRegister registers[kCrashMaxRegisters];
    int registerCount = 0;
    CrashFrame frames[kCrashMaxFrames];
    int frameCount = 0;
};

using CrashCallback = void (*)(const CrashInfo& info, void* context);

// Installs the handlers and an alternate signal stack for the calling thread (install and uninstall on
// the main thread; other threads' faults are caught too, on their own stacks). False when handlers are
// installed already or the system refused.
bool InstallCrashHandlers(CrashCallback callback, void* context);
// Puts back the handlers and the signal stack that were there before InstallCrashHandlers.
void UninstallCrashHandlers();
[[nodiscard]] bool CrashHandlersInstalled();

// The code a fault gets: SIGSEGV/SIGBUS are access violations, unless the faulting address lies within
// 64 KiB of the stack pointer, where the stack's guard page is hit once the stack is used up (stack
// overflow); SIGFPE with an integer or float division by zero; SIGILL. Anything else: the signal number.
[[nodiscard]] std::uint32_t CrashCodeOf(int signal, int signalCode, std::uintptr_t faultAddress,
                                        std::uintptr_t stackPointer);

// The kernel's id of the calling thread: the id CrashInfo::threadId gives a faulting thread.
[[nodiscard]] std::uint64_t CurrentThreadId();

// Creates or empties the file and writes the bytes; async-signal-safe (open, write, close). Mode 0600.
bool WriteCrashFileRaw(const char* path, const char* data, std::size_t size);

// Inside the handler: ends the process after this many milliseconds unless it has ended already;
// 0 stops the watchdog (before waiting for a person). The handler starts it at 20 s on entry.
void SetCrashWatchdog(unsigned milliseconds);
constexpr unsigned kCrashWatchdogDefaultMs = 20000;

} // namespace Platform
