// Stand-ins for the operations other modules of the framework provide: the behaviour of a program without
// them. Each goes when its module brings the real one.

#include "framework/app/app_base.hpp"

// The base loading work is empty: the thread would end at once, so it counts as done without running.
void KestAppBase::StartLoadingThread()
{
    if (mLoadingThreadStarted)
        return;
    mLoadingThrottle = true;
    mLoadingThreadStarted = true;
    mLoadingThreadDone = true;
}
