// Headless message boxes and the debugger output. A display backend installs its own box handler;
// until then every box is answered at once so that nothing ever waits for a person in tests or CI.
// A box shown through a handler covers part of the windows, which are repainted whole once it closes.
// Also the end asked by SIGTERM, SIGINT and SIGHUP, or by a display that was lost, which must not wait for a box
// that nobody answers (or that nobody can see).

#include "platform/display_local.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <signal.h>

namespace Platform
{
namespace
{

MessageBoxHandler gHandler = nullptr;
std::mutex gDebugMutex;
// Boxes open now (the main thread waits in the innermost), and the signal that asked for the end (0 for none).
// Lock-free atomics: the signal handler reads and writes them.
std::atomic<int> gOpenBoxes{0};
std::atomic<int> gTerminationSignal{0};
// Set by the display backend once the display's connection broke; never cleared.
std::atomic<bool> gDisplayLost{false};
// Whether a main loop asks TerminationRequested at every frame; until then nothing would ever ask.
std::atomic<bool> gLoopListens{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Ends the process by the signal's own default action, as if no handler had been installed.
void EndBySignal(int signal)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// While a box is open the main thread waits on the player and writes nothing, so the program can end at once
// with nothing half-written; so it can before the main loop runs (the start: every file it writes is written
// beside its target and renamed over it, so an end there loses nothing, and the start holds nothing of the
// player's yet). Otherwise the main loop is asked to end as a player's quit ends it (saving what it saves then).
// The same signal may come twice (a supervisor such as timeout sends it to the process and to its group): the
// end under way goes on.
void OnTermination(int signal)
{
    gTerminationSignal.store(signal);
    if (gOpenBoxes.load() > 0 || !gLoopListens.load())
        EndBySignal(signal);
}

void IgnoreSignal(int) {}

struct OpenBox
{
    OpenBox() { gOpenBoxes.fetch_add(1); }
    ~OpenBox() { gOpenBoxes.fetch_sub(1); }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

int DefaultAnswer(unsigned type)
{
    const std::string wanted = GetEnv("PEBBLY_MSGBOX_ANSWER");
    const unsigned buttons = type & 0x0F;
    if (wanted == "yes" && buttons == kMbYesNo)
        return kIdYes;
    if (wanted == "no" && buttons == kMbYesNo)
        return kIdNo;
    if (wanted == "retry" && buttons == kMbRetryCancel)
        return kIdRetry;
    if (wanted == "cancel" && (buttons == kMbRetryCancel || buttons == kMbOkCancel))
        return kIdCancel;
    if (wanted == "ok" && (buttons == kMbOk || buttons == kMbOkCancel))
        return kIdOk;
    switch (buttons)
    {
    case kMbYesNo:
        return kIdNo;
    case kMbRetryCancel:
    case kMbOkCancel:
        return kIdCancel;
    default:
        return kIdOk;
    }
}

int HeadlessBox(const std::string& text, const std::string& caption, unsigned type)
{
    const int answer = DefaultAnswer(type);
    std::fprintf(stderr, "[message box] %s: %s (answered %d)\n", caption.c_str(), text.c_str(), answer);
    return answer;
}

} // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    // Once the end was asked for, a box on the way out (a save that failed) is said on stderr and answered at
    // once: shown, it would hold the end until someone answered it. With the display gone it could not show.
    if (!gHandler || TerminationRequested())
        return HeadlessBox(text, caption, type);
    int answer = 0;
    {
        const OpenBox open;
        answer = gHandler(text, caption, type);
    }
    // The box lay over the program's windows, which lost that part of their picture: they show it whole
    // again at their next present, whether or not the window system reports them uncovered in time.
    RequestWindowRepaint();
    return answer;
}

std::string WrapMessageBoxText(const std::string& text, std::size_t columns)
{
    std::string out;
    out.reserve(text.size() + text.size() / std::max<std::size_t>(columns, 1));
    std::size_t lineStart = 0; // in out
    std::size_t lineCodePoints = 0;
    std::size_t lastBlank = std::string::npos; // in out, on the current line
    std::size_t codePointsAtBlank = 0;         // of the current line, up to and with that blank
    for (const char c : text)
    {
        out += c;
        if (c == '\n')
        {
            lineStart = out.size();
            lineCodePoints = 0;
            lastBlank = std::string::npos;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0u) == 0x80u)
            continue; // a continuation byte: part of the code point already counted
        ++lineCodePoints;
        if (c == ' ')
        {
            lastBlank = out.size() - 1;
            codePointsAtBlank = lineCodePoints;
        }
        if (lineCodePoints > columns && lastBlank != std::string::npos && lastBlank > lineStart)
        {
            out[lastBlank] = '\n';
            lineStart = lastBlank + 1;
            lineCodePoints -= codePointsAtBlank;
            lastBlank = std::string::npos;
        }
    }
    return out;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    gHandler = handler;
}

void DebugOutput(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gDebugMutex);
    const std::string file = GetEnv("PEBBLY_DEBUG_FILE");
    if (!file.empty())
    {
        if (std::FILE* f = OpenFile(file, "ab"))
        {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void InstallTerminationHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A write to a peer that is gone (the X server's socket, output piped into a closed terminal's program) fails
    // with EPIPE instead of ending the program before it saved: the display system then reports its connection
    // lost. A handler rather than SIG_IGN, which programs the game starts would inherit.
    action.sa_handler = IgnoreSignal;
    sigaction(SIGPIPE, &action, nullptr);
}

bool TerminationRequested()
{
    return gTerminationSignal.load() != 0 || gDisplayLost.load();
}

void SetLoopAsksForTermination()
{
    gLoopListens.store(true);
}

void ReportDisplayLost()
{
    gDisplayLost.store(true);
}

bool DisplayLost()
{
    return gDisplayLost.load();
}

} // namespace Platform
