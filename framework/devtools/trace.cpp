/*
 * Writes developer text either to a pair of rotating files or to the debugger output. TraceAppend
 * opens the next file lazily on the first write after a close, writes and flushes each piece, and
 * closes the file once its character count passes the limit. TraceClose resets the numbering so
 * "trace1.txt" is the next file.
 */
#include "framework/devtools/trace.hpp"

#include "engine/log.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <cstdarg>
#include <cstdio>

namespace
{

constexpr std::size_t kTraceRotateChars = 100000;

std::FILE* gTraceFile = nullptr;
int gTraceNumber = 2;        // number of the last file opened; toggled before each open, so 1 comes first
std::size_t gTraceCount = 0; // characters written to the open file, line feeds of TraceWrite not counted

// Formats into a 256-byte stack buffer and allocates only when the text is longer; the first pass
// reads a copy so that values can be read again. A format error gives an empty string.
std::string VFormat(const char* format, va_list values)
{
    char small[256];
    va_list copy;
    va_copy(copy, values);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<std::size_t>(needed) < sizeof small)
        return std::string(small, static_cast<std::size_t>(needed));
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, values);
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

void TraceAppend(const std::string& text, bool lineFeed)
{
    if (gTraceFile == nullptr)
    {
        // Starting from 2, the opens go trace1, trace2, trace1 and so on; opening with "w" empties
        // the file being reused.
        gTraceNumber = gTraceNumber == 1 ? 2 : 1;
        char name[32];
        std::snprintf(name, sizeof name, "trace%d.txt", gTraceNumber);
        // Beside the log when there is one: the program's own folder may not be writable.
        const std::string folder = GetLogFolder();
        gTraceFile = Platform::OpenFile(folder.empty() ? std::string(name) : folder + "/" + name, "w");
        // When the open fails the text is dropped, and the next write tries the other number.
        if (gTraceFile == nullptr)
            return;
    }
    std::fwrite(text.data(), 1, text.size(), gTraceFile);
    if (lineFeed)
        std::fputc('\n', gTraceFile);
    // Flushing each write leaves everything written so far in the file even if TraceClose never
    // runs.
    std::fflush(gTraceFile);
    gTraceCount += text.size();
    // The check comes after the write, so a file passes the limit by at most the length of its
    // last write.
    if (gTraceCount > kTraceRotateChars)
    {
        std::fclose(gTraceFile);
        gTraceFile = nullptr;
        gTraceCount = 0;
    }
}

} // namespace

void TraceWrite(const std::string& text)
{
    TraceAppend(text, true);
}

void TracePrintf(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    const std::string text = VFormat(format, values);
    va_end(values);
    TraceAppend(text, false);
}

void TraceOutput(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    const std::string text = VFormat(format, values);
    va_end(values);
    Platform::DebugOutput(text);
}

void TraceClose()
{
    if (gTraceFile != nullptr)
        std::fclose(gTraceFile);
    gTraceFile = nullptr;
    gTraceCount = 0;
    gTraceNumber = 2;
}
