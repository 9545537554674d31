#pragma once
// The crash catcher: while installed, a fatal fault anywhere in the process produces a plain-text crash
// report (exception, module and logical address, call stack, registers, system versions, program facts),
// written to "crash.txt" in the log folder, put on the clipboard, and shown in a "Fatal Error!" box; a
// demo being recorded is saved first. Then the process ends.
//
// The report is written twice: first from a preallocated buffer with async-signal-safe calls only, so a
// report exists even when the faulting code left the heap or a lock broken; then in full (demangled
// names, the application's facts) once the risky steps have worked. The report is never sent anywhere:
// the report host is empty, so the box offers only closing.

#include <cstdint>
#include <memory>
#include <string>

namespace Platform
{
struct CrashInfo;
}

namespace Kest
{

// What the crash report asks of the application object. The application registers itself with
// CrashCatcher::SetAppHooks while it exists; without it the report leaves the application's parts out.
class CrashAppHooks
{
public:
    virtual ~CrashAppHooks() = default;

    virtual void HideMainWindow() = 0;
    // Program facts appended to the report; FormatCrashInfoText gives the usual form.
    virtual std::string GetCrashInfoText() = 0;
    virtual void CopyToClipboard(const std::string& text) = 0;
    // When a demo is being recorded: ends it with a filler record and writes the demo file. The file's
    // path, or "" when nothing was being recorded.
    virtual std::string SaveRecordedDemo() = 0;
    // A file to attach to the report instead of the demo, or "".
    virtual std::string GetExtraCrashInfo() = 0;
    // Clears the recording and playing flags: no demo step may run after the crash.
    virtual void StopDemos() = 0;
};

class CrashCatcher
{
public:
    static constexpr const char* kCrashFileName = "crash.txt";
    static constexpr const char* kWindowTitle = "Fatal Error!";
    static constexpr const char* kHeading = "An unexpected error has occured!";

    // The newest catcher becomes Current(); installing is a separate step.
    CrashCatcher();
    // Uninstalls: the handlers that were there before are back.
    ~CrashCatcher();
    CrashCatcher(const CrashCatcher&) = delete;
    CrashCatcher& operator=(const CrashCatcher&) = delete;

    [[nodiscard]] static CrashCatcher* Current();

    // Takes over the process's fault handlers; false when another catcher holds them.
    bool Install();
    void Uninstall();
    [[nodiscard]] bool IsInstalled() const { return mInstalled; }

    // The application object, or null when there is none (it must outlive its registration).
    void SetAppHooks(CrashAppHooks* hooks) { mHooks = hooks; }
    void SetShowCrashWindow(bool show) { mShowCrashWindow = show; }

    // The whole crash path for one fault; runs on the faulting thread inside the signal handler.
    void HandleCrash(const Platform::CrashInfo& info);

    // The last report: "Exception at SSSS:OOOOOOOO" and the report text.
    [[nodiscard]] const std::string& GetErrorTitle() const { return mErrorTitle; }
    [[nodiscard]] const std::string& GetErrorText() const { return mErrorText; }
    // The file that would go with the report (the saved demo, or the application's extra file).
    [[nodiscard]] const std::string& GetAttachmentPath() const { return mAttachmentPath; }
    [[nodiscard]] bool GetSendAttachment() const { return mSendAttachment; }
    // Where reports would be sent; empty, so none is.
    [[nodiscard]] const std::string& GetReportHost() const { return mReportHost; }

    // The exception's name, or null for a code without one.
    [[nodiscard]] static const char* GetExceptionName(std::uint32_t code);
    // The part after the last "/" or "\".
    [[nodiscard]] static std::string FileNamePart(const std::string& path);
    // "<system> Ver: <major>.<minor> <release> Build <build>" and its line end.
    [[nodiscard]] static std::string GetSystemVersionsText();

    // The folder of the files written for a person to find after a failure ("crash.txt", "ScrError.txt");
    // the working folder until the application names its log folder. Created (one level) when missing.
    static void SetLogFolder(const std::string& folder);
    [[nodiscard]] static std::string GetLogFolder();
    [[nodiscard]] static std::string LogFilePath(const std::string& fileName);

private:
    static void OnCrash(const Platform::CrashInfo& info, void* context);
    void FinishReport(const Platform::CrashInfo& info);
    void ShowCrashWindow(const std::string& text);

    CrashAppHooks* mHooks = nullptr; // the application object; not owned
    bool mInstalled = false;
    bool mShowCrashWindow = true;
    std::string mSystemText;             // gathered at Install: nothing may be asked of the system later
    std::unique_ptr<char[]> mSafeReport; // the first pass's buffer, allocated before any fault
    std::string mErrorTitle;
    std::string mErrorText;
    std::string mAttachmentPath;
    bool mSendAttachment = false;
    std::string mReportHost;
};

// The program facts of the crash report: product, version, time since the application was made
// ("%02d:%02d:%02d"), whether it runs full screen, and its main thread's id.
[[nodiscard]] std::string FormatCrashInfoText(const std::string& prodName, const std::string& productVersion,
                                              std::uint32_t loadedMs, bool isWindowed, std::uint64_t mainThreadId);

} // namespace Kest
