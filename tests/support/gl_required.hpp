#pragma once
// Tests that need a GL context skip, saying why, on a machine where none can be made (no Mesa, no GPU
// driver). A run that knows a context exists sets PW_REQUIRE_GL=1 (the X lane's runs of them under a
// virtual X server, tests/support/run_gtest_x11.sh): there a missing context fails the test, so a skip
// never passes for a run of the GL path.

#include "platform/fs.hpp"

#include <gtest/gtest.h>

namespace TestSupport
{

inline bool GlRequired()
{
    return Platform::GetEnv("PW_REQUIRE_GL") == "1";
}

} // namespace TestSupport

// Ends the test (or its fixture's SetUp) unless made: skipped with the reason, or failed where a context is
// required. reason is streamed, so it may be a chain of << operands.
#define PW_SKIP_WITHOUT_GL(made, reason)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(made))                                                                                                   \
        {                                                                                                              \
            if (::TestSupport::GlRequired())                                                                           \
                GTEST_FAIL() << "this run requires a GL context (PW_REQUIRE_GL=1): " << reason;                        \
            GTEST_SKIP() << reason;                                                                                    \
        }                                                                                                              \
    } while (false)
