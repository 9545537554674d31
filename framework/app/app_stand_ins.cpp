// Stand-ins for the operations other modules of the framework provide: the behaviour of a program without
// them. Each goes when its module brings the real one.

#include "framework/app/app_base.hpp"

void KestAppBase::StartCursorThread() {}

// The base loading work is empty: the thread would end at once, so it counts as done without running.
void KestAppBase::StartLoadingThread()
{
    if (mLoadingThreadStarted)
        return;
    mLoadingThrottle = true;
    mLoadingThreadStarted = true;
    mLoadingThreadDone = true;
}

void KestAppBase::SweepSharedImages() {}

void KestAppBase::ReleaseSharedImages() {}

bool KestAppBase::OpenUrl(const std::string& url, bool)
{
    // Opening pages comes with the shell service; until then every request counts as ignored.
    OnUrlOpenIgnored(url);
    return false;
}

Kest::Dialog* KestAppBase::CreateDialogObject(int, bool, const std::string&, const std::string&, const std::string&,
                                              int)
{
    return nullptr;
}

bool KestAppBase::ReadRegistryBool(const std::string&, bool& value)
{
    value = false;
    return false;
}

bool KestAppBase::WriteRegistryValue(const std::string&, int)
{
    return false;
}

bool KestAppBase::RegistryDeleteValue(const std::string&)
{
    return false;
}
