#pragma once
// The application's command line: a Windows-style line (program name, then tokens name or name=value,
// double quotes grouping spaces) and the framework's own options. The application object feeds the
// tokens to its virtual option handler; these pieces are testable without it.

#include <functional>
#include <string>
#include <vector>

namespace Kest
{

// Builds the process command line from argv in the form the splitter reads: arguments holding a space
// are put in double quotes.
[[nodiscard]] std::string JoinCommandLine(const std::vector<std::string>& arguments);

// Strips the program name. Returns false when a quoted program name is not closed (the line is then
// ignored); arguments is empty when there are none.
bool StripProgramName(const std::string& line, std::string& arguments);

// Splits argument text into tokens and calls handler(name, value) for each; value is empty without "=".
// A quote toggles quoting and is dropped, closing a quote ends a token, "=" switches to the value and is
// always dropped. The handler returns false to stop (an unknown option ends the program).
void SplitCommandLineText(const std::string& text,
                          const std::function<bool(const std::string& name, const std::string& value)>& handler);

// Whether a demo file name is used as it is rather than under the data folder: a drive form ("C:..."),
// a name whose third character is "\", or a name starting with "/" (absolute on this system).
[[nodiscard]] bool IsAbsoluteDemoName(const std::string& name);

// The framework's options and the fields they set.
struct CommandLineState
{
    bool recordingDemo = false;
    bool playingDemo = false;
    std::string demoFileName;
    std::string demoPrefix = "kestapp";
    bool screenSaverMode = false;
    std::string programFolder;
    std::string dataFolder; // put in front of relative demo names; ends in "/" or is empty
};

enum class CommandLineOptionResult
{
    Handled,
    Crash,   // "-crash": the caller raises the crash
    Unknown, // no framework option of that name (case matters)
};

// Applies one framework option: -play, -recnum, -playnum, -record, -demofile, -crash, -screensaver,
// -changedir. Numbered demo files (-recnum, -playnum) are looked up, pruned and named in the data folder.
CommandLineOptionResult ApplyCommandLineOption(CommandLineState& state, const std::string& name,
                                               const std::string& value);

} // namespace Kest
