// Fatal-fault handlers. Everything the handler itself does is async-signal-safe or, for the loader and
// unwinder look-ups, lock-free or recursive on the glibc this runs on: it fills one preallocated CrashInfo
// and hands it to the callback. All state lives in static storage so that nothing is allocated after a
// fault; the install side (main thread, outside any fault) prepares it.

#include "platform/crash.hpp"
#include "platform/fs.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#if defined(__SANITIZE_ADDRESS__)
#define PW_CRASH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PW_CRASH_SANITIZER 1
#endif
#endif

namespace Platform
{
namespace
{

#if defined(PW_CRASH_SANITIZER)
// The sanitizer reports invalid accesses and arithmetic faults itself.
constexpr int kSignals[] = {SIGILL, SIGABRT};
#else
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
constexpr int kSignalCount = static_cast<int>(sizeof(kSignals) / sizeof(kSignals[0]));

// The handler's own stack: large enough for the report steps after the raw write (text formatting, the
// message box), with a guard page below it so that running out of it faults instead of overwriting.
constexpr std::size_t kAltStackSize = 1024 * 1024;
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;

CrashCallback gCallback = nullptr;
void* gContext = nullptr;
bool gInstalled = false;
struct sigaction gOldActions[kSignalCount];
bool gTaken[kSignalCount] = {};
stack_t gOldStack{};
bool gOwnStack = false;
void* gStackMapping = nullptr;
std::size_t gStackMappingSize = 0;
char gProgramPath[4096] = {};

// Kernel id of the thread whose fault is being reported; 0 while none is.
std::atomic<int> gHandlingThread{0};
std::atomic<int> gExitCode{128 + SIGALRM};
CrashInfo gInfo;

void WriteStderr(const char* text)
{
    const std::size_t size = std::strlen(text);
    const ssize_t ignored = write(STDERR_FILENO, text, size);
    (void)ignored;
}

void OnWatchdog(int)
{
    WriteStderr("crash report timed out\n");
    _exit(gExitCode.load());
}

void SetRegisters(const ucontext_t* uc, std::uintptr_t& pc, std::uintptr_t& sp)
{
    int n = 0;
    auto add = [&n](const char* name, std::uint64_t value)
    {
        if (n < kCrashMaxRegisters)
            gInfo.registers[n++] = CrashRegister{name, value};
    };
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    add("RAX", static_cast<std::uint64_t>(g[REG_RAX]));
    add("RBX", static_cast<std::uint64_t>(g[REG_RBX]));
    add("RCX", static_cast<std::uint64_t>(g[REG_RCX]));
    add("RDX", static_cast<std::uint64_t>(g[REG_RDX]));
    add("RSI", static_cast<std::uint64_t>(g[REG_RSI]));
    add("RDI", static_cast<std::uint64_t>(g[REG_RDI]));
    add("RIP", static_cast<std::uint64_t>(g[REG_RIP]));
    add("RSP", static_cast<std::uint64_t>(g[REG_RSP]));
    add("RBP", static_cast<std::uint64_t>(g[REG_RBP]));
    add("R8", static_cast<std::uint64_t>(g[REG_R8]));
    add("R9", static_cast<std::uint64_t>(g[REG_R9]));
    add("R10", static_cast<std::uint64_t>(g[REG_R10]));
    add("R11", static_cast<std::uint64_t>(g[REG_R11]));
    add("R12", static_cast<std::uint64_t>(g[REG_R12]));
    add("R13", static_cast<std::uint64_t>(g[REG_R13]));
    add("R14", static_cast<std::uint64_t>(g[REG_R14]));
    add("R15", static_cast<std::uint64_t>(g[REG_R15]));
    // CS, GS and FS are packed in one word, 16 bits each from the low end.
    const auto segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    add("CS", segments & 0xFFFF);
    add("FS", (segments >> 32) & 0xFFFF);
    add("GS", (segments >> 16) & 0xFFFF);
    add("Flags", static_cast<std::uint64_t>(g[REG_EFL]));
    pc = static_cast<std::uintptr_t>(g[REG_RIP]);
    sp = static_cast<std::uintptr_t>(g[REG_RSP]);
#elif defined(__i386__)
    const greg_t* g = uc->uc_mcontext.gregs;
    add("EAX", static_cast<std::uint32_t>(g[REG_EAX]));
    add("EBX", static_cast<std::uint32_t>(g[REG_EBX]));
    add("ECX", static_cast<std::uint32_t>(g[REG_ECX]));
    add("EDX", static_cast<std::uint32_t>(g[REG_EDX]));
    add("ESI", static_cast<std::uint32_t>(g[REG_ESI]));
    add("EDI", static_cast<std::uint32_t>(g[REG_EDI]));
    add("EIP", static_cast<std::uint32_t>(g[REG_EIP]));
    add("ESP", static_cast<std::uint32_t>(g[REG_UESP]));
    add("EBP", static_cast<std::uint32_t>(g[REG_EBP]));
    add("CS", static_cast<std::uint32_t>(g[REG_CS]) & 0xFFFF);
    add("SS", static_cast<std::uint32_t>(g[REG_SS]) & 0xFFFF);
    add("DS", static_cast<std::uint32_t>(g[REG_DS]) & 0xFFFF);
    add("ES", static_cast<std::uint32_t>(g[REG_ES]) & 0xFFFF);
    add("FS", static_cast<std::uint32_t>(g[REG_FS]) & 0xFFFF);
    add("GS", static_cast<std::uint32_t>(g[REG_GS]) & 0xFFFF);
    add("Flags", static_cast<std::uint32_t>(g[REG_EFL]));
    pc = static_cast<std::uintptr_t>(g[REG_EIP]);
    sp = static_cast<std::uintptr_t>(g[REG_UESP]);
#elif defined(__aarch64__)
    static const char* const kNames[31] = {"X0",  "X1",  "X2",  "X3",  "X4",  "X5",  "X6",  "X7",  "X8",  "X9",  "X10",
                                           "X11", "X12", "X13", "X14", "X15", "X16", "X17", "X18", "X19", "X20", "X21",
                                           "X22", "X23", "X24", "X25", "X26", "X27", "X28", "X29", "X30"};
    for (int i = 0; i < 31; ++i)
        add(kNames[i], uc->uc_mcontext.regs[i]);
    add("SP", uc->uc_mcontext.sp);
    add("PC", uc->uc_mcontext.pc);
    add("Flags", uc->uc_mcontext.pstate);
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
    sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    (void)add;
    pc = 0;
    sp = 0;
#endif
    gInfo.registerCount = n;
}

// The module's path and load address for a code address; the main program's path when the loader
// knows it by no name.
bool LookUp(std::uintptr_t address, const char*& module, std::uintptr_t& base, const char*& symbol,
            std::uintptr_t& symbolAddress)
{
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0)
        return false;
    module = (info.dli_fname != nullptr && info.dli_fname[0] != '\0') ? info.dli_fname : gProgramPath;
    base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    symbol = info.dli_sname;
    symbolAddress = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    return true;
}

struct Walk
{
    std::uintptr_t faultPc = 0;
    bool started = false;
};

// Records the frames from the one the signal interrupted outwards; the handler's own frames and the
// signal trampoline come first in the unwinder's order and are left out.
_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* argument)
{
    auto* walk = static_cast<Walk*>(argument);
    int beforeInstruction = 0;
    const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIPInfo(context, &beforeInstruction));
    if (!walk->started)
    {
        if (beforeInstruction == 0 && ip != walk->faultPc)
            return _URC_NO_REASON;
        walk->started = true;
    }
    else if (ip == 0)
        return _URC_END_OF_STACK;
    CrashFrame& frame = gInfo.frames[gInfo.frameCount++];
    frame = CrashFrame{};
    frame.pc = ip;
    frame.frame = static_cast<std::uintptr_t>(_Unwind_GetCFA(context));
    // A return address points after its call, which may already be the next function.
    const std::uintptr_t lookup = (beforeInstruction != 0 || ip == 0) ? ip : ip - 1;
    std::uintptr_t base = 0;
    std::uintptr_t symbolAddress = 0;
    if (LookUp(lookup, frame.module, base, frame.symbol, symbolAddress))
    {
        frame.moduleOffset = ip - base;
        if (frame.symbol != nullptr)
            frame.symbolOffset = ip - symbolAddress;
    }
    return gInfo.frameCount < kCrashMaxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

_Unwind_Reason_Code StopAtOnce(_Unwind_Context*, void*)
{
    return _URC_END_OF_STACK;
}

void Collect(int signal, const siginfo_t* si, const ucontext_t* uc, int thread)
{
    gInfo.signal = signal;
    gInfo.signalCode = si != nullptr ? si->si_code : 0;
    gInfo.faultAddress = si != nullptr ? reinterpret_cast<std::uintptr_t>(si->si_addr) : 0;
    gInfo.threadId = static_cast<std::uint64_t>(thread);
    std::uintptr_t pc = 0;
    std::uintptr_t sp = 0;
    gInfo.registerCount = 0;
    if (uc != nullptr)
        SetRegisters(uc, pc, sp);
    gInfo.address = pc;
    gInfo.code = CrashCodeOf(signal, gInfo.signalCode, gInfo.faultAddress, sp);

    gInfo.module = nullptr;
    gInfo.moduleOffset = 0;
    std::uintptr_t base = 0;
    const char* symbol = nullptr;
    std::uintptr_t symbolAddress = 0;
    if (LookUp(pc, gInfo.module, base, symbol, symbolAddress))
        gInfo.moduleOffset = pc - base;

    gInfo.frameCount = 0;
    Walk walk;
    walk.faultPc = pc;
    _Unwind_Backtrace(OnFrame, &walk);
    if (!walk.started)
    {
        // The interrupted frame was not recognised: keep the whole walk rather than nothing.
        walk.started = true;
        _Unwind_Backtrace(OnFrame, &walk);
    }
}

void OnFault(int signal, siginfo_t* si, void* rawContext)
{
    const int thread = static_cast<int>(CurrentThreadId());
    int expected = 0;
    if (!gHandlingThread.compare_exchange_strong(expected, thread))
    {
        if (expected == thread)
        {
            WriteStderr("fault inside the crash handler\n");
            _exit(128 + signal);
        }
        // Another thread is writing its report and will end the process.
        for (;;)
            pause();
    }
    gExitCode.store(128 + signal);
    SetCrashWatchdog(kCrashWatchdogDefaultMs);
    Collect(signal, si, static_cast<const ucontext_t*>(rawContext), thread);
    if (gCallback != nullptr)
        gCallback(gInfo, gContext);
    _exit(gExitCode.load());
}

bool SetAltStack()
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const std::size_t size = kAltStackSize + guard;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    mprotect(mapping, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, &gOldStack) != 0)
    {
        munmap(mapping, size);
        return false;
    }
    gStackMapping = mapping;
    gStackMappingSize = size;
    gOwnStack = true;
    return true;
}

void RestoreAltStack()
{
    if (!gOwnStack)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK) != 0)
        return; // never pull the stack from under a running handler
    if ((gOldStack.ss_flags & SS_DISABLE) != 0)
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    else
        sigaltstack(&gOldStack, nullptr);
    munmap(gStackMapping, gStackMappingSize);
    gStackMapping = nullptr;
    gOwnStack = false;
}

} // namespace

std::uint32_t CrashCodeOf(int signal, int signalCode, std::uintptr_t faultAddress, std::uintptr_t stackPointer)
{
    switch (signal)
    {
    case SIGSEGV:
    case SIGBUS:
    {
        const std::uintptr_t distance =
            faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
        if (faultAddress != 0 && stackPointer != 0 && distance < kStackOverflowReach)
            return kCrashStackOverflow;
        return kCrashAccessViolation;
    }
    case SIGFPE:
        if (signalCode == FPE_INTDIV)
            return kCrashIntegerDivideByZero;
        if (signalCode == FPE_FLTDIV)
            return kCrashFloatDivideByZero;
        break;
    case SIGILL:
        return kCrashIllegalInstruction;
    default:
        break;
    }
    return static_cast<std::uint32_t>(signal);
}

bool InstallCrashHandlers(CrashCallback callback, void* context)
{
    if (gInstalled || callback == nullptr)
        return false;
    const std::string program = ProgramPath();
    const std::size_t length = program.size() < sizeof(gProgramPath) - 1 ? program.size() : sizeof(gProgramPath) - 1;
    std::memcpy(gProgramPath, program.data(), length);
    gProgramPath[length] = '\0';

    // Both may load code or take first-use locks: do that now, not after a fault.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&InstallCrashHandlers), &info);
    _Unwind_Backtrace(StopAtOnce, nullptr);

    if (!SetAltStack())
        return false;
    gCallback = callback;
    gContext = context;
    for (int i = 0; i < kSignalCount; ++i)
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = OnFault;
        sigemptyset(&action.sa_mask);
        // NODEFER: a fault inside the handler enters it again and ends the process at once, instead of the
        // kernel killing it with a blocked signal.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        gTaken[i] = sigaction(kSignals[i], &action, &gOldActions[i]) == 0;
    }
    gInstalled = true;
    return true;
}

void UninstallCrashHandlers()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kSignalCount; ++i)
    {
        if (gTaken[i])
            sigaction(kSignals[i], &gOldActions[i], nullptr);
        gTaken[i] = false;
    }
    RestoreAltStack();
    gCallback = nullptr;
    gContext = nullptr;
    gInstalled = false;
}

bool CrashHandlersInstalled()
{
    return gInstalled;
}

std::uint64_t CurrentThreadId()
{
    return static_cast<std::uint64_t>(gettid());
}

bool WriteCrashFileRaw(const char* path, const char* data, std::size_t size)
{
    // Without waiting at a named pipe planted under the name (an open for writing waits there for a reader), and
    // only into a regular file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return false;
    }
    bool ok = true;
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ok = false;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return close(fd) == 0 && ok;
}

void SetCrashWatchdog(unsigned milliseconds)
{
    if (gHandlingThread.load() == 0)
        return;
    itimerval timer{};
    if (milliseconds != 0)
    {
        struct sigaction action
        {
        };
        action.sa_handler = OnWatchdog;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(SIGALRM, &action, nullptr);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
        timer.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    }
    setitimer(ITIMER_REAL, &timer, nullptr);
}

} // namespace Platform
