// The end asked from outside: the termination signals, a write to a peer that is gone, and a lost display. Each
// case runs in a child of its own, since what it sets lasts for the rest of the process.

#include "platform/ui.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

using namespace Platform;

// Ends the child when called: a box that must not be shown.
int NeverShown(const std::string&, const std::string&, unsigned)
{
    std::_Exit(4);
}

// Boxes must not be shown; the headless answer is the default one.
void NoBoxes()
{
    ::unsetenv("PEBBLY_MSGBOX_ANSWER");
    SetMessageBoxHandler(&NeverShown);
}

TEST(Termination, SignalsEndTheLoopAsAQuitOnceItListensAndTheProgramBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                InstallTerminationHandlers();
                SetLoopAsksForTermination();
                if (TerminationRequested())
                    std::_Exit(2);
                std::raise(signal);
                // Asked for, not ended: the loop ends as a quit does, and no box holds that end.
                NoBoxes();
                const int answer = ShowMessageBox("Saving failed.", "Pebbly Wayfare", kMbRetryCancel);
                std::_Exit(TerminationRequested() && answer == kIdCancel ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EXIT(
            {
                InstallTerminationHandlers();
                std::raise(signal);
                std::_Exit(0);
            },
            testing::KilledBySignal(signal), "");
    }
}

// SIGPIPE comes with a write to a peer that is gone (the X server's socket, a closed terminal's reader): the write
// fails with EPIPE and the program goes on to its own end.
TEST(Termination, AWriteToAPeerThatIsGoneEndsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallTerminationHandlers();
            std::raise(SIGPIPE);
            std::_Exit(TerminationRequested() ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Termination, ALostDisplayEndsTheLoopAsAQuitWithNoBoxShown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (DisplayLost() || TerminationRequested())
                std::_Exit(2);
            ReportDisplayLost();
            NoBoxes();
            const int answer = ShowMessageBox("Keep this?", "Pebbly Wayfare", kMbYesNo);
            std::_Exit(DisplayLost() && TerminationRequested() && answer == kIdNo ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
