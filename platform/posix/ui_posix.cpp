// Headless message boxes and the debugger output. A display backend installs its own box handler;
// until then every box is answered at once so that nothing ever waits for a person in tests or CI.
// A box shown through a handler covers part of the windows, which are repainted whole once it closes.

#include "platform/display_local.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Platform
{
namespace
{

MessageBoxHandler gHandler = nullptr;
std::mutex gDebugMutex;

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
    if (!gHandler)
        return HeadlessBox(text, caption, type);
    const int answer = gHandler(text, caption, type);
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

} // namespace Platform
