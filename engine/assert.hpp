#pragma once
// Programmer errors: conditions the calling code guarantees, such as a bit count in range, a handle that
// is still open, or a pointer behind a non-empty span. Bad data from files or the user is never asserted
// on; it gets a logged error and a safe default instead.
//
// KEST_ASSERT checks its condition in every build. A failure goes to the installed handler; when the
// handler returns, the code after the assertion still takes its safe path (the one it took before the
// assertion existed), so a build that continues past a failure does not crash on it either.
// Code that runs under the log's lock (engine/log.cpp) must not assert: the default handler logs.

namespace Kest
{

// condition: the asserted expression as written; message: what the caller got wrong.
using AssertHandler = void (*)(const char* condition, const char* message, const char* file, int line);

// Installs handler for the whole process (null brings back the default) and returns the one it replaces,
// so a test can catch failures and put the old handler back.
AssertHandler SetAssertHandler(AssertHandler handler);

// Called by KEST_ASSERT on a failure: passes it to the installed handler.
void AssertFailed(const char* condition, const char* message, const char* file, int line);

} // namespace Kest

#define KEST_ASSERT(condition, message)                                                                                \
    ((condition) ? static_cast<void>(0) : ::Kest::AssertFailed(#condition, message, __FILE__, __LINE__))
