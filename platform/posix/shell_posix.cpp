/*
 * Opens an http or https URL by spawning an opener program with the URL as its only argument.
 * IsOpenableUrl screens the URL first; the opener name is shared state behind a mutex, set by
 * SetUrlOpener and copied under the lock by OpenUrl. A detached thread reaps each spawned opener.
 */
#include "platform/shell.hpp"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Platform
{
namespace
{

std::mutex gOpenerLock;
std::string gOpener; // empty: xdg-open

// Only the text side is lowered, so the prefix must be written in lower case; text shorter than
// the prefix fails.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
    {
        if (i >= text.size())
            return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsOpenableUrl(const std::string& url)
{
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (StartsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    if (url.size() <= schemeLength)
        return false;
    for (const char c : url)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

OpenUrlResult OpenUrl(const std::string& url)
{
    if (!IsOpenableUrl(url))
        return OpenUrlResult::kRefused;
    std::string program;
    {
        std::lock_guard<std::mutex> guard(gOpenerLock);
        program = gOpener.empty() ? std::string("xdg-open") : gOpener;
    }
    std::string argument = url;
    // posix_spawnp takes mutable char pointers, so local copies are passed rather than pointers
    // into url or gOpener.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return OpenUrlResult::kFailed;
    // The browser may outlive the program; only the opener's own exit is collected, so no zombie is left.
    std::thread(
        [pid]
        {
            int status = 0;
            // Retries only when a signal interrupted the wait; any other error ends it.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return OpenUrlResult::kStarted;
}

void SetUrlOpener(const std::string& program)
{
    std::lock_guard<std::mutex> guard(gOpenerLock);
    gOpener = program;
}

} // namespace Platform
