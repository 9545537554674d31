#include "framework/app/crash_catcher.hpp"

#include "engine/helpers.hpp"
#include "platform/crash.hpp"
#include "platform/fs.hpp"
#include "platform/sysinfo.hpp"
#include "platform/ui.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>

namespace Kest
{
namespace
{

constexpr std::size_t kSafeReportSize = 64 * 1024;
constexpr int kPointerDigits = static_cast<int>(sizeof(void*) * 2);

CrashCatcher* gCurrent = nullptr;

// The log folder, and the crash file's path ready for the signal handler in one of two buffers: a new
// folder is written into the one not in use, then published, so the handler never reads a half-written
// path.
std::mutex gFolderMutex;
std::string gLogFolder;
char gCrashPaths[2][4096] = {"crash.txt", "crash.txt"};
std::atomic<int> gCrashPathIndex{0};

struct ExceptionName
{
    std::uint32_t code;
    const char* name;
};

// Searched in this order.
constexpr ExceptionName kExceptionNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// Report text into a fixed buffer: the first pass runs right after the fault and may not allocate.
// Text past the end is dropped.
class FixedSink
{
public:
    FixedSink(char* data, std::size_t capacity) : mData(data), mCapacity(capacity) {}
    void Put(const char* text, std::size_t size)
    {
        const std::size_t room = mCapacity - mSize;
        const std::size_t n = size < room ? size : room;
        std::memcpy(mData + mSize, text, n);
        mSize += n;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    // Symbol names stay as the loader has them: demangling allocates.
    void PutSymbol(const char* raw) { Put(raw); }
    [[nodiscard]] const char* Data() const { return mData; }
    [[nodiscard]] std::size_t Size() const { return mSize; }

private:
    char* mData;
    std::size_t mCapacity;
    std::size_t mSize = 0;
};

class StringSink
{
public:
    void Put(const char* part, std::size_t size) { text.append(part, size); }
    void Put(const char* part) { text.append(part); }
    void PutSymbol(const char* raw)
    {
        int status = -1;
        std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                          &std::free);
        text.append(status == 0 && plain ? plain.get() : raw);
    }
    std::string text;
};

template <class Sink> void PutHex(Sink& out, std::uint64_t value, int minDigits, bool upper = true)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    int n = 0;
    do
    {
        text[15 - n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (; n < minDigits && n < 16; ++n)
        text[15 - n] = '0';
    out.Put(text + 16 - n, static_cast<std::size_t>(n));
}

const char* FileNamePartOf(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p != '\0'; ++p)
    {
        if (*p == '/' || *p == '\\')
            part = p + 1;
    }
    return part;
}

bool IsSegmentRegister(const char* name)
{
    static const char* const kSegments[] = {"CS", "SS", "DS", "ES", "FS", "GS"};
    for (const char* segment : kSegments)
    {
        if (std::strcmp(name, segment) == 0)
            return true;
    }
    return false;
}

// The register lines keep the classic x86 shape: general registers, instruction/stack/frame pointers,
// segments, and the flags last; each register set's names are tried in order and missing ones are
// skipped. Registers of other processors go before the flags, four to a line.
template <class Sink> void PutRegisters(Sink& out, const Platform::CrashInfo& info)
{
    static const char* const kLines[][8] = {
        {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI"},
        {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI"},
        {"R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"},
        {"EIP", "ESP", "EBP"},
        {"RIP", "RSP", "RBP"},
        {"CS", "SS", "DS", "ES", "FS", "GS"},
    };
    static const char* const kFlags = "Flags";
    bool used[Platform::kCrashMaxRegisters] = {};
    const int count =
        info.registerCount < Platform::kCrashMaxRegisters ? info.registerCount : Platform::kCrashMaxRegisters;
    auto putOne = [&out](const Platform::CrashRegister& reg)
    {
        out.Put(reg.name);
        out.Put(":");
        const int digits = std::strcmp(reg.name, kFlags) == 0 ? 8 : IsSegmentRegister(reg.name) ? 4 : kPointerDigits;
        PutHex(out, reg.value, digits);
    };
    // The first unused register of that name, or -1.
    auto find = [&info, &used, count](const char* name)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!used[i] && info.registers[i].name != nullptr && std::strcmp(info.registers[i].name, name) == 0)
                return i;
        }
        return -1;
    };
    for (const auto& line : kLines)
    {
        int onLine = 0;
        for (const char* name : line)
        {
            if (name == nullptr)
                break;
            const int i = find(name);
            if (i < 0)
                continue;
            if (onLine > 0)
                out.Put(std::strcmp(name, "EBP") == 0 || std::strcmp(name, "RBP") == 0 ? "  " : " ");
            putOne(info.registers[i]);
            used[i] = true;
            ++onLine;
        }
        if (onLine > 0)
            out.Put("\r\n");
    }
    int onLine = 0;
    for (int i = 0; i < count; ++i)
    {
        if (used[i] || info.registers[i].name == nullptr || std::strcmp(info.registers[i].name, kFlags) == 0)
            continue;
        if (onLine > 0)
            out.Put(" ");
        putOne(info.registers[i]);
        used[i] = true;
        if (++onLine == 4)
        {
            out.Put("\r\n");
            onLine = 0;
        }
    }
    if (onLine > 0)
        out.Put("\r\n");
    const int flags = find(kFlags);
    if (flags >= 0)
    {
        putOne(info.registers[flags]);
        out.Put("\r\n");
    }
}

// Everything of the report that the fault itself tells: exception, module, stack, registers, and the
// system text gathered beforehand.
template <class Sink> void PutReport(Sink& out, const Platform::CrashInfo& info, const std::string& systemText)
{
    if (const char* name = CrashCatcher::GetExceptionName(info.code))
    {
        out.Put("Exception: ");
        out.Put(name);
        out.Put(" (code 0x");
    }
    else
        out.Put("Unknown exception: (code 0x");
    PutHex(out, info.code, 1, false);
    out.Put(") at address ");
    PutHex(out, info.address, kPointerDigits);
    out.Put(" in thread ");
    PutHex(out, info.threadId, 1);
    out.Put("\r\n");

    // A module's code counts as its one section, with offsets from its load address.
    if (info.module != nullptr)
    {
        out.Put("Module: ");
        out.Put(FileNamePartOf(info.module));
        out.Put("\r\nLogical Address: 0001:");
        PutHex(out, info.moduleOffset, 8);
        out.Put("\r\n");
    }
    out.Put("\r\n");

    const int frames = info.frameCount < Platform::kCrashMaxFrames ? info.frameCount : Platform::kCrashMaxFrames;
    for (int i = 0; i < frames; ++i)
    {
        const Platform::CrashFrame& frame = info.frames[i];
        PutHex(out, frame.frame, kPointerDigits);
        out.Put(" ");
        PutHex(out, frame.pc, kPointerDigits);
        out.Put(" ");
        if (frame.symbol != nullptr && frame.symbol[0] != '\0')
        {
            out.PutSymbol(frame.symbol);
            out.Put("+");
            PutHex(out, frame.symbolOffset, 1);
        }
        else if (frame.module != nullptr)
        {
            out.Put("0001:");
            PutHex(out, frame.moduleOffset, 8);
            out.Put(" ");
            out.Put(FileNamePartOf(frame.module));
        }
        else
        {
            out.Put("0000:");
            PutHex(out, frame.pc, 8);
        }
        out.Put("\r\n");
    }
    out.Put("\r\n");

    PutRegisters(out, info);
    out.Put("\r\n");
    out.Put(systemText.c_str());
}

const char* CrashFilePath()
{
    return gCrashPaths[gCrashPathIndex.load(std::memory_order_acquire)];
}

std::string WithoutCarriageReturns(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text)
    {
        if (c != '\r')
            plain += c;
    }
    return plain;
}

} // namespace

CrashCatcher::CrashCatcher() : mSafeReport(std::make_unique<char[]>(kSafeReportSize))
{
    gCurrent = this;
}

CrashCatcher::~CrashCatcher()
{
    Uninstall();
    if (gCurrent == this)
        gCurrent = nullptr;
}

CrashCatcher* CrashCatcher::Current()
{
    return gCurrent;
}

bool CrashCatcher::Install()
{
    if (mInstalled)
        return true;
    mSystemText = GetSystemVersionsText();
    mInstalled = Platform::InstallCrashHandlers(&CrashCatcher::OnCrash, this);
    return mInstalled;
}

void CrashCatcher::Uninstall()
{
    if (!mInstalled)
        return;
    Platform::UninstallCrashHandlers();
    mInstalled = false;
}

void CrashCatcher::OnCrash(const Platform::CrashInfo& info, void* context)
{
    static_cast<CrashCatcher*>(context)->HandleCrash(info);
}

void CrashCatcher::HandleCrash(const Platform::CrashInfo& info)
{
    // First pass: the preallocated buffer and raw writes only.
    FixedSink safe(mSafeReport.get(), kSafeReportSize - 1);
    PutReport(safe, info, mSystemText);
    safe.Put("\n");
    Platform::WriteCrashFileRaw(CrashFilePath(), safe.Data(), safe.Size());

    // Anything thrown from here on would leave the signal handler: the first pass's file stands instead.
    try
    {
        FinishReport(info);
    }
    catch (...)
    {
    }
}

void CrashCatcher::FinishReport(const Platform::CrashInfo& info)
{
    // The user's data first: the demo being recorded is saved before anything that talks to the window
    // system, which may block or fault on state the crash left behind.
    if (mHooks != nullptr)
    {
        mAttachmentPath = mHooks->SaveRecordedDemo();
        mSendAttachment = !mAttachmentPath.empty();
        const std::string extra = mHooks->GetExtraCrashInfo();
        if (!extra.empty())
        {
            mAttachmentPath = extra;
            mSendAttachment = true;
        }
    }
    if (mSystemText.empty())
        mSystemText = GetSystemVersionsText();

    StringSink report;
    PutReport(report, info, mSystemText);
    std::string& text = report.text;
    const std::uint64_t offset = info.module != nullptr ? info.moduleOffset : 0;
    const std::string title = FormatString("Exception at %04X:%08llX", info.module != nullptr ? 1u : 0u,
                                           static_cast<unsigned long long>(offset));
    if (mHooks != nullptr)
    {
        const std::string facts = mHooks->GetCrashInfoText();
        if (!facts.empty())
            text += "\r\n" + facts;
    }

    // The full report replaces the first pass's one in a single step, so a fault while writing it loses
    // nothing.
    const std::string file = text + "\n";
    Platform::WriteFileAtomic(CrashFilePath(), file.data(), file.size());
    mErrorTitle = title;
    mErrorText = text;

    // Then the window system: these may wait on a display connection (the watchdog ends a wait that
    // never returns). The clipboard copy happens while a played demo still counts as playing, so a
    // playback crash leaves the clipboard alone.
    if (mHooks != nullptr)
    {
        mHooks->HideMainWindow();
        mHooks->CopyToClipboard(text);
        mHooks->StopDemos();
    }

    // From here on a person may take their time.
    Platform::SetCrashWatchdog(0);
    if (mShowCrashWindow)
        ShowCrashWindow(text);
}

void CrashCatcher::ShowCrashWindow(const std::string& text)
{
    // With no report host there is nothing to send: the only choice is to close.
    Platform::ShowMessageBox(std::string(kHeading) + "\n\n" + WithoutCarriageReturns(text), kWindowTitle,
                             Platform::kMbOk | Platform::kMbIconError);
}

const char* CrashCatcher::GetExceptionName(std::uint32_t code)
{
    for (const ExceptionName& entry : kExceptionNames)
    {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

std::string CrashCatcher::FileNamePart(const std::string& path)
{
    return FileNamePartOf(path.c_str());
}

std::string CrashCatcher::GetSystemVersionsText()
{
    Platform::OsVersion os;
    if (!Platform::GetOsVersion(os))
        return {};
    return os.name + " Ver: " + FormatString("%d.%d", os.major, os.minor) + " " + os.release + " Build " + os.build +
           "\r\n";
}

void CrashCatcher::SetLogFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    std::string path = kCrashFileName;
    if (!folder.empty())
    {
        if (!Platform::IsDirectory(folder))
            Platform::MakeDirectory(folder);
        path = Platform::NativePath(folder);
        if (path.back() != '/')
            path += '/';
        path += kCrashFileName;
    }
    if (path.size() >= sizeof(gCrashPaths[0]))
        return; // a folder the system could not open anyway; keep the one that works
    gLogFolder = folder;
    const int next = 1 - gCrashPathIndex.load(std::memory_order_relaxed);
    std::memcpy(gCrashPaths[next], path.c_str(), path.size() + 1);
    gCrashPathIndex.store(next, std::memory_order_release);
}

std::string CrashCatcher::GetLogFolder()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    return gLogFolder;
}

std::string CrashCatcher::LogFilePath(const std::string& fileName)
{
    const std::string folder = GetLogFolder();
    if (folder.empty())
        return fileName;
    std::string path = Platform::NativePath(folder);
    if (path.back() != '/')
        path += '/';
    return path + fileName;
}

std::string FormatCrashInfoText(const std::string& prodName, const std::string& productVersion, std::uint32_t loadedMs,
                                bool isWindowed, std::uint64_t mainThreadId)
{
    const unsigned seconds = loadedMs / 1000;
    return "Product: " + prodName + "\r\n" + "Version: " + productVersion + "\r\n" +
           "Time Loaded: " + FormatString("%02u:%02u:%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60) +
           "\r\nFullscreen: " + (isWindowed ? "No" : "Yes") +
           "\r\nPrimary ThreadId: " + FormatString("%llX", static_cast<unsigned long long>(mainThreadId)) + "\r\n";
}

} // namespace Kest
