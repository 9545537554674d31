// The default handler writes the failure to stderr and to the log. Debugging builds then stop, so the
// mistake is seen where it happened. Release builds go on: every assertion stands before a safe path, and
// losing a player's session to a programmer error that the code can step around is worse than one
// wrong frame or an ignored call; the log line still tells us where to look.

#include "engine/assert.hpp"

#include "engine/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void DefaultAssertHandler(const char* condition, const char* message, const char* file, int line)
{
    const std::string text =
        std::string("Assertion failed: ") + message + " (" + condition + ") at " + file + ":" + std::to_string(line);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    Log(text, 1);
#ifndef NDEBUG
    std::abort();
#endif
}

// Read by whichever thread fails an assertion; replaced by tests on the main thread.
std::atomic<Kest::AssertHandler> gAssertHandler{DefaultAssertHandler};

} // namespace

namespace Kest
{

AssertHandler SetAssertHandler(AssertHandler handler)
{
    return gAssertHandler.exchange(handler ? handler : DefaultAssertHandler);
}

void AssertFailed(const char* condition, const char* message, const char* file, int line)
{
    gAssertHandler.load()(condition, message, file, line);
}

} // namespace Kest
