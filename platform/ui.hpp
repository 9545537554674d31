#pragma once
// Message boxes and the debugger output. Message boxes keep the Windows type and answer numbers, since
// callers and demo streams speak them. Without a display (tests, CI) a box never blocks: its text goes to
// stderr and it answers the default of PEBBLY_MSGBOX_ANSWER ("yes", "no", "ok", "cancel", "retry"),
// else IDOK for OK boxes and IDNO / IDCANCEL for questions.

#include <cstddef>
#include <string>

namespace Platform
{

enum MessageBoxType : unsigned
{
    kMbOk = 0,
    kMbOkCancel = 1,
    kMbYesNo = 4,
    kMbRetryCancel = 5,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
};
enum MessageBoxAnswer : int
{
    kIdOk = 1,
    kIdCancel = 2,
    kIdRetry = 4,
    kIdYes = 6,
    kIdNo = 7,
};

// Shows a box and waits for the answer; the text is UTF-8.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type);

// The text with every line longer than columns characters (UTF-8 code points) broken at its last blank that
// keeps it within them, for a system box that shows each line whole however wide (SDL's own). A word longer
// than a line stays whole on a line of its own; line breaks already in the text stay.
[[nodiscard]] std::string WrapMessageBoxText(const std::string& text, std::size_t columns);

// A box answerer that tests (and a display backend) install; nullptr restores the headless one.
using MessageBoxHandler = int (*)(const std::string& text, const std::string& caption, unsigned type);
void SetMessageBoxHandler(MessageBoxHandler handler);

// SIGTERM, SIGINT and SIGHUP (a desktop ending its session, Ctrl+C, the terminal that started the program
// closing) end the program at any time. While a message box is open, and before a main loop runs, the program
// ends at once by the signal, as nothing is being written then that an end could break; once
// SetLoopAsksForTermination was called TerminationRequested turns true instead, for the main loop to end as a
// player's quit ends it (a box on that way out is answered at once, as headless). Installed before the display
// starts, the display system keeps them. SIGPIPE ends nothing either: the write fails with EPIPE.
void InstallTerminationHandlers();
[[nodiscard]] bool TerminationRequested();
// Said by a main loop that asks TerminationRequested at every frame from now on, to the end of the program.
void SetLoopAsksForTermination();

// Said by the display backend when the display's connection broke (the X server ended, a remote session
// dropped): TerminationRequested turns true, so the program ends as a quit does, whenever the loop asks (a
// start not yet at its loop goes on to it and ends there). No box shows from then on: each is answered at once,
// as headless. Safe from any thread and from within the display system's own calls.
void ReportDisplayLost();
[[nodiscard]] bool DisplayLost();

// The debugger output: stderr, or the file named by PEBBLY_DEBUG_FILE (appended) when it is set.
void DebugOutput(const std::string& text);

} // namespace Platform
