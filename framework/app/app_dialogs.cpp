// Web pages and the clipboard.

#include "framework/app/app_base.hpp"

#include "engine/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/shell.hpp"

bool KestAppBase::OpenUrl(const std::string& url, bool shutdownWhenOpened)
{
    if (mWatchingUrl && url == mWatchedUrl)
        return true;
    mShutdownOnUrlOpened = shutdownWhenOpened;
    mWatchingUrl = true;
    mWatchedUrl = url;
    mUrlOpenTime = Platform::TickMs();
    const Platform::OpenUrlResult result = Platform::OpenUrl(url);
    if (result == Platform::OpenUrlResult::kStarted)
        return true;
    if (result == Platform::OpenUrlResult::kRefused)
        Log("KestAppBase::OpenUrl Refused to open a non-web address: " + url, 1);
    else
        Log("KestAppBase::OpenUrl Can't start the browser for " + url, 1);
    OnUrlOpenIgnored(url);
    return false;
}

void KestAppBase::CopyToClipboard(const std::string& text)
{
    if (mPlayingDemo)
        return;
    Platform::SetClipboardText(text);
}

std::string KestAppBase::GetClipboardText()
{
    if (mPlayingDemo)
        return {};
    return Platform::GetClipboardText();
}
