/*
 * Tests the crash catcher, which turns a Platform::CrashInfo into a CRLF text report, writes it as
 * crash.txt in the log folder, shows a fatal-error box and drives the application's hooks. The
 * CrashInfo comes either hand-built, from AccessViolation, or from a real fault raised in a
 * death-test child process. FakeApp logs the order of its hook calls and can abort in one step to
 * fake a second fault. RecordBox replaces the message box so each box can be checked. The box
 * handler and the log folder are process-wide, so every fixture sets them in SetUp and resets them
 * in TearDown.
 */
#include "framework/app/crash_catcher.hpp"
#include "platform/crash.hpp"
#include "platform/ui.hpp"
#include "tests/framework/app/app_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer installs its own handlers for SIGSEGV, SIGBUS and SIGFPE, so fault cases marked
// sanitizerOwned are skipped in such builds.
constexpr bool kSanitizerOwnsFaults = true;
#else
constexpr bool kSanitizerOwnsFaults = false;
#endif

// Formats the value as upper-case hex, zero-padded to two digits per pointer byte, so expected
// text fits any pointer width; on a 64-bit build 0xABC gives "0000000000000ABC".
std::string Pointer(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                  static_cast<unsigned long long>(value));
    return text;
}

// The last message box shown, with a count, so a test can tell whether exactly one box appeared.
struct BoxRecord
{
    int count = 0;
    std::string text;
    std::string caption;
    unsigned type = 0;
};
// Global because the box handler is a plain function with no context; SetUp resets it before each
// test.
BoxRecord gBox;

// Stands in for the message box and answers with kIdOk, so the catcher carries on as though the
// user pressed OK.
int RecordBox(const std::string& text, const std::string& caption, unsigned type)
{
    ++gBox.count;
    gBox.text = text;
    gBox.caption = caption;
    gBox.type = type;
    return Platform::kIdOk;
}

// Each hook except GetExtraCrashInfo appends its step name to calls, which lets tests assert the
// order the catcher uses them in.
class FakeApp : public Kest::CrashAppHooks
{
public:
    void HideMainWindow() override
    {
        calls.push_back("hide");
        if (abortOn == "hide")
            std::abort();
    }
    std::string GetCrashInfoText() override
    {
        calls.push_back("info");
        if (abortOn == "info")
            std::abort();
        return facts;
    }
    void CopyToClipboard(const std::string& text) override
    {
        calls.push_back("clipboard");
        clipboard = text;
    }
    // An empty result means there is nothing to attach; when recording, the demo is written to the
    // working folder and its path is returned.
    std::string SaveRecordedDemo() override
    {
        calls.push_back("demo");
        if (!recording)
            return {};
        TestSupport::WriteFile(demoPath, "demo stream");
        return demoPath;
    }
    std::string GetExtraCrashInfo() override { return extra; }
    // Clears recording, so a test can check afterwards that the catcher stopped demos.
    void StopDemos() override
    {
        calls.push_back("stop");
        recording = false;
    }

    std::vector<std::string> calls;
    // The third argument is in milliseconds and truncated: 61000 shows as "Time Loaded: 00:01:01",
    // and 3723999 as 01:02:03. Passing true yields "Fullscreen: No".
    std::string facts = Kest::FormatCrashInfoText("Pebbly Wayfare", "1.0", 61000, true, 0x1A2B);
    std::string clipboard;
    bool recording = false;
    std::string demoPath = "kestapp.dmo";
    std::string extra;
    std::string abortOn; // the step that faults again: "hide" or "info"
};

class CrashCatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the previous test's box and routes boxes to RecordBox before any crash is
        // handled.
        gBox = BoxRecord{};
        Platform::SetMessageBoxHandler(RecordBox);
        // Points the crash file at the test folder, so CrashFile can find it.
        Kest::CrashCatcher::SetLogFolder(TestSupport::TestDir());
    }
    void TearDown() override
    {
        Platform::SetMessageBoxHandler(nullptr);
        Kest::CrashCatcher::SetLogFolder("");
    }

    // An access violation in a program's code, with one frame of each kind.
    static Platform::CrashInfo AccessViolation()
    {
        Platform::CrashInfo info;
        info.code = Platform::kCrashAccessViolation;
        info.signal = SIGSEGV;
        info.address = 0x7F00001234;
        info.threadId = 0x1A2B;
        info.module = "/opt/pebbly/bin/pebbly";
        info.moduleOffset = 0x1234;
        // Each register gets its position plus one as its value, from RAX = 1 to Flags = 13
        // (0x0D). The expected text shows the segment registers as four hex digits and Flags as
        // eight.
        const char* names[] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI",  "RIP",
                               "RSP", "RBP", "CS",  "FS",  "GS",  "Flags"};
        for (const char* name : names)
        {
            info.registers[info.registerCount] = {name, static_cast<std::uint64_t>(info.registerCount + 1)};
            ++info.registerCount;
        }
        // Frame 0 has a mangled symbol with offset 0x10, reported demangled as
        // "Kest::CrashCatcher::Install()+10". Frame 1 has a module but no symbol, so it gets a
        // logical address and the module name. Frame 2 has neither, so it gets "0000:" and a zero
        // stack value.
        info.frames[0] = {
            0x7F00001234, 0x7FFD00000100, "/opt/pebbly/bin/pebbly", 0x1234, "_ZN4Kest12CrashCatcher7InstallEv", 0x10};
        info.frames[1] = {0x7F00005678, 0x7FFD00000180, "/opt/pebbly/bin/pebbly", 0x5678, nullptr, 0};
        info.frames[2] = {0xABC, 0, nullptr, 0, nullptr, 0};
        info.frameCount = 3;
        return info;
    }

    static std::string CrashFile() { return TestSupport::ReadFile(TestSupport::TestDir() + "/crash.txt"); }
};

} // namespace

TEST_F(CrashCatcherTest, AccessViolationReportHasEveryPart)
{
    FakeApp app;
    Kest::CrashCatcher catcher;
    catcher.SetAppHooks(&app);
    catcher.HandleCrash(AccessViolation());

    // Every line ends in CRLF and blank lines split the parts. The file copy gains one trailing
    // "\n", while the clipboard copy and GetErrorText carry none.
    const std::string expected =
        "Exception: Access Violation (code 0xc0000005) at address " + Pointer(0x7F00001234) + " in thread 1A2B\r\n" +
        "Module: pebbly\r\n"
        "Logical Address: 0001:00001234\r\n"
        "\r\n" +
        Pointer(0x7FFD00000100) + " " + Pointer(0x7F00001234) + " Kest::CrashCatcher::Install()+10\r\n" +
        Pointer(0x7FFD00000180) + " " + Pointer(0x7F00005678) + " 0001:00005678 pebbly\r\n" + Pointer(0) + " " +
        Pointer(0xABC) + " 0000:00000ABC\r\n" +
        "\r\n"
        "RAX:" +
        Pointer(1) + " RBX:" + Pointer(2) + " RCX:" + Pointer(3) + " RDX:" + Pointer(4) + " RSI:" + Pointer(5) +
        " RDI:" + Pointer(6) + "\r\n" + "RIP:" + Pointer(7) + " RSP:" + Pointer(8) + "  RBP:" + Pointer(9) + "\r\n" +
        "CS:000A FS:000B GS:000C\r\n"
        "Flags:0000000D\r\n"
        "\r\n" +
        Kest::CrashCatcher::GetSystemVersionsText() + "\r\n" +
        "Product: Pebbly Wayfare\r\nVersion: 1.0\r\nTime Loaded: 00:01:01\r\nFullscreen: No\r\n"
        "Primary ThreadId: 1A2B\r\n";
    EXPECT_EQ(catcher.GetErrorText(), expected);
    EXPECT_EQ(CrashFile(), expected + "\n");
    EXPECT_EQ(app.clipboard, expected);
    // The title uses the logical address of the faulting module offset, not the raw address.
    EXPECT_EQ(catcher.GetErrorTitle(), "Exception at 0001:00001234");
    // The user's data before the window system, which may block.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"demo", "info", "hide", "clipboard", "stop"}));

    // Only closing is offered: nothing is ever sent.
    EXPECT_TRUE(catcher.GetReportHost().empty());
    // The box shows the report with a fixed lead-in and only LF line ends, because the box text
    // must contain no '\r'.
    EXPECT_EQ(gBox.count, 1);
    EXPECT_EQ(gBox.caption, "Fatal Error!");
    EXPECT_EQ(gBox.type, static_cast<unsigned>(Platform::kMbOk | Platform::kMbIconError));
    EXPECT_EQ(gBox.text.rfind("An unexpected error has occured!\n\nException: Access Violation", 0), 0u);
    EXPECT_EQ(gBox.text.find('\r'), std::string::npos);
}

TEST_F(CrashCatcherTest, ExceptionLineNamesTheCodeOrSaysUnknown)
{
    struct Case
    {
        std::uint32_t code;
        const char* line;
    };
    // A known code gets its name. An unknown one gets "Unknown exception:". Codes print in
    // lower-case hex without padding, so zero is "0x0".
    const Case cases[] = {
        {0xC0000094, "Exception: Integer Divide by Zero (code 0xc0000094) at address "},
        {0xC000008E, "Exception: Divide by Zero (code 0xc000008e) at address "},
        {0xC000001D, "Exception: Illegal Instruction (code 0xc000001d) at address "},
        {0xC00000FD, "Exception: Stack Overflow (code 0xc00000fd) at address "},
        {0x00000000, "Exception: Wait 0 (code 0x0) at address "},
        {0xC000013A, "Exception: Ctrl+C Exit (code 0xc000013a) at address "},
        {0x6, "Unknown exception: (code 0x6) at address "},
        {0xE06D7363, "Unknown exception: (code 0xe06d7363) at address "},
    };
    // One catcher handles every case. Each check is a prefix match, which holds only if each
    // HandleCrash rewrites crash.txt instead of appending to it.
    Kest::CrashCatcher catcher;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        Platform::CrashInfo info = AccessViolation();
        info.code = c.code;
        catcher.HandleCrash(info);
        EXPECT_EQ(CrashFile().rfind(std::string(c.line) + Pointer(0x7F00001234) + " in thread 1A2B\r\n", 0), 0u);
    }
}

// With no hooks and no module, the Module, Logical Address and product lines are dropped. A blank
// line then follows the exception line directly, and the title falls back to 0000:00000000.
TEST_F(CrashCatcherTest, WithoutApplicationOrModuleThoseLinesAreLeftOut)
{
    Kest::CrashCatcher catcher; // no application object
    Platform::CrashInfo info = AccessViolation();
    info.module = nullptr;
    catcher.HandleCrash(info);
    const std::string report = CrashFile();
    EXPECT_EQ(report.find("Module:"), std::string::npos);
    EXPECT_EQ(report.find("Logical Address:"), std::string::npos);
    EXPECT_EQ(report.find("Product:"), std::string::npos);
    EXPECT_NE(report.find(" in thread 1A2B\r\n\r\n" + Pointer(0x7FFD00000100)), std::string::npos);
    EXPECT_EQ(catcher.GetErrorTitle(), "Exception at 0000:00000000");
    EXPECT_TRUE(catcher.GetAttachmentPath().empty());
    EXPECT_FALSE(catcher.GetSendAttachment());
    EXPECT_EQ(gBox.count, 1);
}

TEST_F(CrashCatcherTest, RecordedDemoIsSavedAndExtraFileTakesItsPlace)
{
    struct Case
    {
        bool recording;
        std::string extra;
        std::string attachment;
        bool send;
    };
    // An extra file always takes the attachment slot, yet a running recording is still saved to
    // disk. An attachment is sent only when one path exists.
    const Case cases[] = {
        {false, "", "", false},
        {true, "", "kestapp.dmo", true},
        {false, "extra.txt", "extra.txt", true},
        {true, "extra.txt", "extra.txt", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("recording ") + (c.recording ? "yes" : "no") + ", extra '" + c.extra + "'");
        // Deletes the demo left by the previous case, so FileExists reflects this case alone.
        std::remove("kestapp.dmo");
        FakeApp app;
        app.recording = c.recording;
        app.extra = c.extra;
        Kest::CrashCatcher catcher;
        catcher.SetAppHooks(&app);
        catcher.HandleCrash(AccessViolation());
        EXPECT_EQ(catcher.GetAttachmentPath(), c.attachment);
        EXPECT_EQ(catcher.GetSendAttachment(), c.send);
        EXPECT_EQ(TestSupport::FileExists("kestapp.dmo"), c.recording);
        // StopDemos runs in every case, recording or not.
        EXPECT_FALSE(app.recording);
    }
}

TEST_F(CrashCatcherTest, RegistersOfOtherProcessorsGoFourToALineBeforeTheFlags)
{
    Platform::CrashInfo info = AccessViolation();
    info.registerCount = 0;
    const char* names[] = {"X0", "X1", "X2", "X3", "X4", "SP", "PC", "Flags"};
    for (const char* name : names)
    {
        // Values run from 0x10 upward, so Flags ends up as 0x17 and prints as eight digits on its
        // own line.
        info.registers[info.registerCount] = {name, 0x10u + static_cast<unsigned>(info.registerCount)};
        ++info.registerCount;
    }
    Kest::CrashCatcher catcher;
    catcher.HandleCrash(info);
    const std::string block = "X0:" + Pointer(0x10) + " X1:" + Pointer(0x11) + " X2:" + Pointer(0x12) +
                              " X3:" + Pointer(0x13) + "\r\nX4:" + Pointer(0x14) + " SP:" + Pointer(0x15) +
                              " PC:" + Pointer(0x16) + "\r\nFlags:00000017\r\n\r\n";
    EXPECT_NE(CrashFile().find("\r\n\r\n" + block), std::string::npos) << CrashFile();
}

TEST_F(CrashCatcherTest, LogFolderHoldsTheCrashFile)
{
    const std::string folder = TestSupport::TestDir() + "/logs";
    Kest::CrashCatcher::SetLogFolder(folder);
    // LogFilePath joins the folder and the name with '/'.
    EXPECT_EQ(Kest::CrashCatcher::LogFilePath("ScrError.txt"), folder + "/ScrError.txt");
    Kest::CrashCatcher catcher;
    catcher.HandleCrash(AccessViolation());
    EXPECT_TRUE(TestSupport::FileExists(folder + "/crash.txt"));
    // The crash file goes only to the named folder, not to the working folder as well.
    EXPECT_FALSE(TestSupport::FileExists("crash.txt"));

    // Until a folder is named, the working folder.
    Kest::CrashCatcher::SetLogFolder("");
    // An empty folder leaves the bare name, which resolves against the working folder.
    EXPECT_EQ(Kest::CrashCatcher::LogFilePath("ScrError.txt"), "ScrError.txt");
    catcher.HandleCrash(AccessViolation());
    EXPECT_TRUE(TestSupport::FileExists("crash.txt"));
}

TEST(CrashCatcherText, ProgramFactsAndFileNames)
{
    // 3723999 ms truncates to 01:02:03, and false gives "Fullscreen: Yes".
    EXPECT_EQ(Kest::FormatCrashInfoText("Pebbly Wayfare", "1.2.3", 3723999, false, 0xBEEF),
              "Product: Pebbly Wayfare\r\nVersion: 1.2.3\r\nTime Loaded: 01:02:03\r\nFullscreen: Yes\r\n"
              "Primary ThreadId: BEEF\r\n");
    // The part after the last '/' or '\\' is kept, so a path ending in a separator yields "".
    const std::pair<const char*, const char*> names[] = {
        {"/usr/games/pebbly", "pebbly"}, {"c:\\games\\tamrel.exe", "tamrel.exe"}, {"plain", "plain"}, {"dir/", ""}};
    for (const auto& [path, part] : names)
        EXPECT_EQ(Kest::CrashCatcher::FileNamePart(path), part) << path;
}

// Real faults in a child process: each must leave a full report, save the demo, answer the box and end
// with 128 + the signal number.
namespace
{

// noinline keeps the faulting instruction in this program's own code, which the Module check
// needs. The volatile pointer stops the compiler from dropping or reasoning away the write.
[[gnu::noinline]] void WriteThroughNull()
{
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

[[gnu::noinline]] void DivideByZero()
{
    volatile int numerator = 7;
    volatile int zero = 0;
    volatile int result = numerator / zero;
    (void)result;
}

[[gnu::noinline]] void DivideFloatByZero()
{
    // Unmasks the divide-by-zero trap, so 1.0 / 0.0 raises SIGFPE instead of producing infinity.
    // This case is listed only for x86.
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    (void)result;
}

[[gnu::noinline]] void ExecuteTrap()
{
    __builtin_trap();
}

[[gnu::noinline]] void Abort()
{
    std::abort();
}

// Each frame holds a 512-byte block, and the call result is used after the return, so the call
// cannot become a loop. Depth only climbs, so recursion goes on until the stack runs out.
[[gnu::noinline]] int Recurse(volatile int* depth)
{
    volatile char block[512];
    block[*depth % 512] = static_cast<char>(*depth);
    *depth = *depth + 1;
    if (*depth > 0)
        return Recurse(depth) + block[0];
    return block[1];
}

[[gnu::noinline]] void OverflowStack()
{
    volatile int depth = 0;
    Recurse(&depth);
}

struct FaultCase
{
    const char* name;
    void (*fault)();
    int signal;
    const char* firstLine;
    // When false, the test checks only that a Module line exists, since the fault lands in a
    // library (abort).
    bool faultInTestCode; // the faulting instruction is in this program, not in a library
    // Marks signals that AddressSanitizer takes over; see kSanitizerOwnsFaults.
    bool sanitizerOwned;
};

const FaultCase kFaults[] = {
    {"NullWrite", WriteThroughNull, SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address ", true, true},
    {"IntegerDivide", DivideByZero, SIGFPE, "Exception: Integer Divide by Zero (code 0xc0000094) at address ", true,
     true},
#if defined(__x86_64__) || defined(__i386__)
    {"FloatDivide", DivideFloatByZero, SIGFPE, "Exception: Divide by Zero (code 0xc000008e) at address ", true, true},
#endif
    {"IllegalInstruction", ExecuteTrap, SIGILL, "Exception: Illegal Instruction (code 0xc000001d) at address ", true,
     false},
    {"Abort", Abort, SIGABRT, "Unknown exception: (code 0x6) at address ", false, false},
    {"StackOverflow", OverflowStack, SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address ", true, true},
};

class CrashCatcherFault : public testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override { Kest::CrashCatcher::SetLogFolder(TestSupport::TestDir()); }
    void TearDown() override { Kest::CrashCatcher::SetLogFolder(""); }
};

} // namespace

TEST_P(CrashCatcherFault, LeavesAReportAndEnds)
{
    const FaultCase& c = GetParam();
    if (kSanitizerOwnsFaults && c.sanitizerOwned)
        GTEST_SKIP() << "AddressSanitizer handles SIGSEGV, SIGBUS and SIGFPE in this build";
    // The block runs in a child process. The catcher must end it with 128 + the signal number and
    // print the box text on stderr, because no box handler is set in this fixture.
    EXPECT_EXIT(
        {
            FakeApp app;
            app.recording = true;
            Kest::CrashCatcher catcher;
            catcher.SetAppHooks(&app);
            catcher.Install();
            c.fault();
        },
        testing::ExitedWithCode(128 + c.signal), "\\[message box\\] Fatal Error!: An unexpected error has occured!");

    // The parent reads the files the child wrote before exiting.
    const std::string report = TestSupport::ReadFile(TestSupport::TestDir() + "/crash.txt");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.rfind(c.firstLine, 0), 0u) << report;
    if (c.faultInTestCode)
        EXPECT_NE(report.find("\r\nModule: app_tests\r\nLogical Address: 0001:"), std::string::npos) << report;
    else
        EXPECT_NE(report.find("\r\nModule: "), std::string::npos) << report;
#if defined(__x86_64__)
    EXPECT_NE(report.find("\r\nRIP:"), std::string::npos) << report;
#endif
    EXPECT_NE(report.find(Kest::CrashCatcher::GetSystemVersionsText()), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nProduct: Pebbly Wayfare\r\n"), std::string::npos) << report;
    // The file version of the report ends in the extra "\n".
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(TestSupport::ReadFile(TestSupport::TestDir() + "/kestapp.dmo"), "demo stream");
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashCatcherFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A second fault while finishing ends the process at once; the demo was saved before either step, and
// the report is the first pass's or, once written, the full one.
TEST_F(CrashCatcherTest, FaultWhileFinishingKeepsTheSavedDemoAndTheReportSoFar)
{
    struct Case
    {
        const char* step;
        bool fullReport;
    };
    // The demo, info and hide steps run in that order. Aborting in info leaves only the first-pass
    // report without product lines, while aborting in hide comes after the full report is written.
    const Case cases[] = {{"info", false}, {"hide", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        // Deletes both outputs first, so files from the previous case cannot satisfy this one's
        // checks.
        std::remove("kestapp.dmo");
        std::remove((TestSupport::TestDir() + "/crash.txt").c_str());
        // The second fault must end the child at once with the SIGABRT exit code and a note on
        // stderr, not start another report.
        EXPECT_EXIT(
            {
                FakeApp app;
                app.recording = true;
                app.abortOn = c.step;
                Kest::CrashCatcher catcher;
                catcher.SetAppHooks(&app);
                catcher.Install();
                ExecuteTrap();
            },
            testing::ExitedWithCode(128 + SIGABRT), "fault inside the crash handler");
        const std::string report = CrashFile();
        // The first pass, written before any hook runs, already holds the exception line and the
        // system versions.
        EXPECT_EQ(report.rfind("Exception: Illegal Instruction (code 0xc000001d) at address ", 0), 0u) << report;
        EXPECT_NE(report.find(Kest::CrashCatcher::GetSystemVersionsText()), std::string::npos) << report;
        EXPECT_EQ(report.find("Product:") != std::string::npos, c.fullReport) << report;
        EXPECT_EQ(TestSupport::ReadFile("kestapp.dmo"), "demo stream");
    }
}

TEST_F(CrashCatcherTest, UninstallLeavesFaultsToThePreviousHandler)
{
    {
        Kest::CrashCatcher catcher;
        ASSERT_TRUE(catcher.Install());
        EXPECT_EQ(Kest::CrashCatcher::Current(), &catcher);
        Kest::CrashCatcher second;
        // Only one catcher may hold the handlers at a time, so a second Install fails and leaves
        // Current unchanged.
        EXPECT_FALSE(second.Install()); // the first one holds the handlers
    }
    // Destroying the installed catcher clears Current and removes the handlers.
    EXPECT_EQ(Kest::CrashCatcher::Current(), nullptr);
    EXPECT_FALSE(Platform::CrashHandlersInstalled());
    // After Uninstall, abort must reach the default action and kill the child by the signal, not
    // exit with a code.
    EXPECT_EXIT(
        {
            Kest::CrashCatcher catcher;
            catcher.Install();
            catcher.Uninstall();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_FALSE(TestSupport::FileExists("crash.txt"));
}

namespace
{

// The text between prefix and the next line end, or "" when the report has no such line.
std::string LineValue(const std::string& report, const std::string& prefix)
{
    const std::size_t start = report.find(prefix);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + prefix.size();
    // With no CRLF after the prefix, find gives npos, so substr takes the rest of the report.
    return report.substr(from, report.find("\r\n", from) - from);
}

class CrashReportOfTheApplication : public AppTest::AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Kest::CrashCatcher::SetLogFolder(TestSupport::TestDir());
    }
    void TearDown() override
    {
        Kest::CrashCatcher::SetLogFolder("");
        AppFixture::TearDown();
    }
};

} // namespace

// A fault on the main thread names the same thread twice: in the exception line and as the primary thread.
TEST_F(CrashReportOfTheApplication, PrimaryThreadIdIsTheFaultingMainThreadsId)
{
    // Here the fault follows a real application's Init, not a FakeApp.
    EXPECT_EXIT(
        {
            Kest::CrashCatcher catcher;
            catcher.Install();
            MakeApp().Init();
            ExecuteTrap();
        },
        testing::ExitedWithCode(128 + SIGILL), "Fatal Error!");
    const std::string report = TestSupport::ReadFile(TestSupport::TestDir() + "/crash.txt");
    const std::string faulting = LineValue(report, ") at address ");
    const std::size_t thread = faulting.find(" in thread ");
    ASSERT_NE(thread, std::string::npos) << report;
    const std::string primary = LineValue(report, "\r\nPrimary ThreadId: ");
    ASSERT_FALSE(primary.empty()) << report;
    // 11 is the length of " in thread ", so the substring is the faulting thread's id.
    EXPECT_EQ(primary, faulting.substr(thread + 11)) << report;
}
