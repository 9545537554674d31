/*
 * Tests crash handling: mapping signals to exception codes, installing and removing handlers, and
 * what child processes print and exit with when they fault. Each fault test runs in a forked child
 * through EXPECT_EXIT. The child installs a callback, faults, and is matched on its stderr line
 * and on an exit code of 128 plus the signal number.
 */
#include "platform/crash.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the sanitizer takes these signals first, so the tests that write through
// null skip themselves.
constexpr bool kSanitizerOwnsFaults = true;
#else
constexpr bool kSanitizerOwnsFaults = false;
#endif

#define SKIP_WHEN_SANITIZER_OWNS_FAULTS()                                                                              \
    if (kSanitizerOwnsFaults)                                                                                          \
    GTEST_SKIP() << "AddressSanitizer handles SIGSEGV, SIGBUS and SIGFPE in this build"

// The volatile pointer keeps the compiler from removing the null write, and noinline keeps the
// fault inside a frame of its own.
[[gnu::noinline]] void WriteThroughNull()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

[[gnu::noinline]] void ExecuteTrap()
{
    // Expected to raise SIGILL, which is the signal the trap tests check for.
    __builtin_trap();
}

// Prints what the handler gathered, for the parent to match; the child then ends through the handler.
void PrintInfo(const Platform::CrashInfo& info, void*)
{
    std::string registers;
    for (int i = 0; i < info.registerCount; ++i)
        registers += std::string(info.registers[i].name) + " ";
    const char* module = info.module != nullptr ? info.module : "(none)";
    const char* firstFrameModule = info.frameCount > 0 && info.frames[0].module ? info.frames[0].module : "(none)";
    // pcmatch is 1 only when the first frame's pc equals the fault address. The parent's regex
    // then checks the code in hex, the module, a non-zero frame count and at least one register
    // name.
    std::fprintf(stderr, "code=%x signal=%d module=%s frames=%d first=%s pcmatch=%d registers=%s\n",
                 static_cast<unsigned>(info.code), info.signal, module, info.frameCount, firstFrameModule,
                 info.frameCount > 0 && info.frames[0].pc == info.address ? 1 : 0, registers.c_str());
}

void AbortAgain(const Platform::CrashInfo&, void*)
{
    std::abort();
}

void Hang(const Platform::CrashInfo&, void*)
{
    // Arms the watchdog and then spins forever, so only the watchdog can end the report.
    Platform::SetCrashWatchdog(50);
    for (volatile bool forever = true; forever;)
    {
    }
}

// A distinct handler whose address the uninstall test looks for once the crash handlers are
// removed.
void IgnoreSignal(int) {}

} // namespace

TEST(CrashCode, SignalsMapToExceptionCodes)
{
    // A fixed stack pointer: faults just below or just above it count as stack overflow, but one
    // 0x20000 below does not.
    const std::uintptr_t sp = 0x7ffd00100000;
    struct Case
    {
        int signal;
        int signalCode;
        std::uintptr_t faultAddress;
        std::uint32_t expected;
    };
    // Signals with no matching exception code, such as integer overflow or abort, give the signal
    // number itself, for example 6 for SIGABRT.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, Platform::kCrashAccessViolation},
        {SIGSEGV, SEGV_ACCERR, 0x401000, Platform::kCrashAccessViolation},
        {SIGBUS, BUS_ADRERR, 0x12345678, Platform::kCrashAccessViolation},
        // The guard page below a used-up stack: just below or at the stack pointer.
        {SIGSEGV, SEGV_MAPERR, sp - 8, Platform::kCrashStackOverflow},
        {SIGSEGV, SEGV_ACCERR, sp + 0x100, Platform::kCrashStackOverflow},
        {SIGSEGV, SEGV_MAPERR, sp - 0x20000, Platform::kCrashAccessViolation},
        {SIGFPE, FPE_INTDIV, 0x401000, Platform::kCrashIntegerDivideByZero},
        {SIGFPE, FPE_FLTDIV, 0x401000, Platform::kCrashFloatDivideByZero},
        {SIGFPE, FPE_INTOVF, 0x401000, static_cast<std::uint32_t>(SIGFPE)},
        {SIGILL, ILL_ILLOPN, 0x401000, Platform::kCrashIllegalInstruction},
        {SIGABRT, 0, 0, static_cast<std::uint32_t>(SIGABRT)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " code " + std::to_string(c.signalCode));
        EXPECT_EQ(Platform::CrashCodeOf(c.signal, c.signalCode, c.faultAddress, sp), c.expected);
    }
}

TEST(CrashHandlers, UninstallPutsBackThePreviousHandlers)
{
    // Installs known handlers first so the test can check that uninstalling puts these same ones
    // back.
    std::signal(SIGABRT, IgnoreSignal);
    std::signal(SIGILL, IgnoreSignal);
    ASSERT_TRUE(Platform::InstallCrashHandlers(PrintInfo, nullptr));
    EXPECT_TRUE(Platform::CrashHandlersInstalled());
    // A second install fails while a set is already in place.
    EXPECT_FALSE(Platform::InstallCrashHandlers(PrintInfo, nullptr)); // one set per process
    Platform::UninstallCrashHandlers();
    EXPECT_FALSE(Platform::CrashHandlersInstalled());
    // std::signal returns the handler it replaces, which must be the one set before install.
    EXPECT_EQ(std::signal(SIGABRT, SIG_DFL), &IgnoreSignal);
    EXPECT_EQ(std::signal(SIGILL, SIG_DFL), &IgnoreSignal);
    // A second round works: the signal stack was put back too.
    ASSERT_TRUE(Platform::InstallCrashHandlers(PrintInfo, nullptr));
    Platform::UninstallCrashHandlers();
}

TEST(CrashHandlers, InvalidAccessReachesTheCallbackWithModuleFramesAndRegisters)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    EXPECT_EXIT(
        {
            Platform::InstallCrashHandlers(PrintInfo, nullptr);
            WriteThroughNull();
        },
        testing::ExitedWithCode(128 + SIGSEGV),
        "code=c0000005 signal=11 module=[^ ]*platform_tests frames=[1-9][0-9]* first=[^ ]*platform_tests pcmatch=1 "
        "registers=.*(RIP|EIP|PC) ");
}

TEST(CrashHandlers, IllegalInstructionAndAbortAreCaught)
{
    // Neither signal belongs to the sanitizer, so these run in every build.
    EXPECT_EXIT(
        {
            Platform::InstallCrashHandlers(PrintInfo, nullptr);
            ExecuteTrap();
        },
        testing::ExitedWithCode(128 + SIGILL), "code=c000001d signal=4 module=[^ ]*platform_tests frames=[1-9]");
    // Abort reports code 6, the signal number, as the table above expects.
    EXPECT_EXIT(
        {
            Platform::InstallCrashHandlers(PrintInfo, nullptr);
            std::abort();
        },
        testing::ExitedWithCode(128 + SIGABRT), "code=6 signal=6 .*frames=[1-9]");
}

TEST(CrashHandlers, FaultInsideTheCallbackEndsTheProcessAtOnce)
{
    // The callback itself aborts, so the handler must end at once with the abort status and the
    // message.
    EXPECT_EXIT(
        {
            Platform::InstallCrashHandlers(AbortAgain, nullptr);
            ExecuteTrap();
        },
        testing::ExitedWithCode(128 + SIGABRT), "fault inside the crash handler");
}

TEST(CrashHandlers, WatchdogEndsAHangingReport)
{
    EXPECT_EXIT(
        {
            Platform::InstallCrashHandlers(Hang, nullptr);
            ExecuteTrap();
        },
        testing::ExitedWithCode(128 + SIGILL), "crash report timed out");
}

TEST(CrashFile, RawWriteCreatesAndEmptiesTheFile)
{
    const std::string path = "raw.txt";
    // The second, shorter write must truncate the file, leaving only "short" and none of the
    // earlier text.
    ASSERT_TRUE(Platform::WriteCrashFileRaw(path.c_str(), "a longer first text", 19));
    ASSERT_TRUE(Platform::WriteCrashFileRaw(path.c_str(), "short", 5));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, read), "short");
    // A write into a folder that does not exist fails and returns false.
    EXPECT_FALSE(Platform::WriteCrashFileRaw("no-such-folder/raw.txt", "x", 1));
}
