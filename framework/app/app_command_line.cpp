/*
 * Turns argv back into one command line, strips the program name, splits the remaining text into
 * name or name=value tokens for a handler, and applies the framework's own options to a
 * CommandLineState. Numbered demo options ask PruneDemoFiles for the highest existing number under
 * the data folder and build the file name from it. Relative demo names get the data folder in
 * front; absolute ones are kept as given.
 */
#include "framework/app/app_command_line.hpp"

#include "framework/app/demo.hpp"

#include <cstdlib>

namespace Kest
{
namespace
{

// Used when the -recnum value is missing, not a number, or not positive.
constexpr int kDefaultDemoKeep = 5;

// Numbered demo files live in the data folder, where recordings are written.
std::string NumberedDemoName(const std::string& base, int number)
{
    return base + std::to_string(number) + ".dmo";
}

std::string UnderDataFolder(const CommandLineState& state, const std::string& name)
{
    return IsAbsoluteDemoName(name) ? name : state.dataFolder + name;
}

// The C library's decimal conversion: text that is not a number counts as 0; values beyond int are
// clamped rather than wrapped.
int DecimalValue(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // For example, "99999999999" becomes 2147483647 instead of a wrapped value.
    if (value > 0x7fffffffL)
        return 0x7fffffff;
    if (value < -0x7fffffffL)
        return -0x7fffffff;
    return static_cast<int>(value);
}

} // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
    {
        if (!line.empty())
            line += ' ';
        // Quoting keeps spaces inside one token, and an empty argument still appears in the line
        // as "".
        if (argument.find(' ') != std::string::npos || argument.empty())
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

bool StripProgramName(const std::string& line, std::string& arguments)
{
    arguments.clear();
    std::size_t start = 0;
    // A quoted program name may hold spaces, so the search for the separating space starts after
    // the closing quote. For example, "C:\My App\a.exe" -play leaves "-play".
    if (!line.empty() && line[0] == '"')
    {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos)
            return false;
        start = close + 1;
    }
    const std::size_t space = line.find(' ', start);
    if (space != std::string::npos)
        arguments = line.substr(space + 1);
    return true;
}

void SplitCommandLineText(const std::string& text,
                          const std::function<bool(const std::string& name, const std::string& value)>& handler)
{
    std::string name;
    std::string value;
    bool inQuotes = false;
    bool valueMode = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        bool ended = false;
        if (c == '"')
        {
            inQuotes = !inQuotes;
            // Only a closing quote ends a token; an opening quote just starts grouping.
            ended = !inQuotes;
        }
        else if (c == ' ' && !inQuotes)
            ended = true;
        else if (c == '=')
            valueMode = true;
        else if (valueMode)
            value += c;
        else
            name += c;

        // The last character also ends a token. A token with an empty name, such as one from
        // repeated spaces, is never passed to the handler.
        if ((ended || i + 1 == text.size()) && !name.empty())
        {
            if (!handler(name, value))
                return;
            name.clear();
            value.clear();
            valueMode = false;
        }
    }
}

bool IsAbsoluteDemoName(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    // Index 1 checks for a drive colon; index 2 checks for a backslash.
    return name.size() >= 2 && (name[1] == ':' || (name.size() >= 3 && name[2] == '\\'));
}

CommandLineOptionResult ApplyCommandLineOption(CommandLineState& state, const std::string& name,
                                               const std::string& value)
{
    if (name == "-play")
    {
        state.playingDemo = true;
        state.recordingDemo = false;
    }
    else if (name == "-recnum")
    {
        const int n = DecimalValue(value);
        const int keep = n > 0 ? n : kDefaultDemoKeep;
        const std::string base = UnderDataFolder(state, state.demoPrefix);
        // The new recording takes the number after the highest one. For example, with a highest of
        // 7 it is written to kestapp8.dmo in the data folder.
        const int highest = PruneDemoFiles(base, keep, true);
        state.demoFileName = NumberedDemoName(base, highest + 1);
        state.recordingDemo = true;
        state.playingDemo = false;
    }
    else if (name == "-playnum")
    {
        // A value of 1, 0 or none plays the highest number. With 3 and a highest of 8, file 6 is
        // played.
        int back = DecimalValue(value) - 1;
        if (back < 0)
            back = 0;
        const std::string base = UnderDataFolder(state, state.demoPrefix);
        const int highest = PruneDemoFiles(base, 0, false);
        state.demoFileName = NumberedDemoName(base, highest - back);
        state.playingDemo = true;
        state.recordingDemo = false;
    }
    else if (name == "-record")
    {
        state.recordingDemo = true;
        state.playingDemo = false;
    }
    else if (name == "-demofile")
        state.demoFileName = UnderDataFolder(state, value);
    else if (name == "-crash")
        return CommandLineOptionResult::Crash;
    else if (name == "-screensaver")
        state.screenSaverMode = true;
    else if (name == "-changedir")
        state.programFolder = value;
    else
        return CommandLineOptionResult::Unknown;
    return CommandLineOptionResult::Handled;
}

} // namespace Kest
