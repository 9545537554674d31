// The application's side of the dialog table (dialog_table.cpp), web pages and the clipboard.

#include "engine/log.hpp"
#include "framework/app/app_base.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/shell.hpp"

// --- Dialog table --------------------------------------------------------------------------------------------

std::unique_ptr<Kest::Dialog> KestAppBase::CreateDialogObject(int id, bool modal, const std::string& header,
                                                              const std::string& lines, const std::string& footer,
                                                              int buttonMode)
{
    auto dialog = std::make_unique<Kest::Dialog>(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
    // Every dialog made here reports to the application as its listener.
    dialog->dialog_listener = this;
    return dialog;
}

// Any dialog already under the id is replaced. The returned pointer is not owned and is only valid
// while the table holds the dialog.
Kest::Dialog* KestAppBase::ShowDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                      const std::string& footer, int buttonMode)
{
    RemoveDialogById(id);
    std::unique_ptr<Kest::Dialog> dialog = CreateDialogObject(id, modal, header, lines, footer, buttonMode);
    Kest::Dialog* shown = dialog.get();
    AddDialogWithId(id, std::move(dialog));
    return shown;
}

Kest::Dialog* KestAppBase::FindDialog(int id)
{
    return mDialogs.Find(id);
}

int KestAppBase::GetDialogCount()
{
    return mDialogs.GetCount();
}

void KestAppBase::AddDialog(std::unique_ptr<Kest::Dialog> dialog)
{
    // A null dialog is dropped silently here, and no id is cleared.
    if (!dialog)
        return;
    const int id = dialog->id;
    AddDialogWithId(id, std::move(dialog));
}

void KestAppBase::AddDialogWithId(int id, std::unique_ptr<Kest::Dialog> dialog)
{
    // The removal happens before the null check, so adding nothing under an id still clears that
    // id.
    RemoveDialogById(id);
    if (!dialog)
    {
        // A game's factory may make nothing; the table then has no dialog under the id.
        Log("KestAppBase::AddDialogWithId No dialog for id " + std::to_string(id), 0);
        return;
    }
    // A listener set by the dialog's maker is kept.
    if (dialog->dialog_listener == nullptr)
        dialog->dialog_listener = this;
    // The modal-open hook runs only when the table's Add reports true.
    if (mDialogs.Add(id, std::move(dialog), *mWidgetManager, mWidth, mHeight))
        OnModalDialogOpened();
}

void KestAppBase::RemoveDialogObject(Kest::Dialog* dialog)
{
    if (dialog != nullptr)
        RemoveDialogById(dialog->id);
}

void KestAppBase::RemoveDialogById(int id)
{
    RemoveDialog(id, true, true);
}

bool KestAppBase::RemoveDialog(int id, bool removeWidget, bool deleteIt)
{
    // Taking the dialog out of the table comes first; an unknown id returns false and nothing else
    // changes.
    std::unique_ptr<Kest::Dialog> dialog = mDialogs.Take(id);
    if (!dialog)
        return false;
    // Deleting always detaches the widget, even when removeWidget is false.
    if (removeWidget || deleteIt)
        mWidgetManager->RemoveChild(dialog.get());
    if (dialog->IsModal())
    {
        OnModalDialogClosed();
        mWidgetManager->PopModal(dialog.get());
    }
    if (deleteIt)
        DeleteLater(MakeLaterObject(dialog.release()));
    else
        (void)dialog.release(); // the caller owns it again
    return true;
}

void KestAppBase::RemoveAllDialogs()
{
    mDialogs.RemoveAll(mWidgetManager.get());
}

// --- Web pages and the clipboard -----------------------------------------------------------------------------

bool KestAppBase::OpenUrl(const std::string& url, bool shutdownWhenOpened)
{
    // Asking again for the URL already being watched opens nothing and reports success.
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
    // After a refusal or a failure to start, mWatchingUrl stays set to this URL.
    OnUrlOpenIgnored(url);
    return false;
}

void KestAppBase::CopyToClipboard(const std::string& text)
{
    // During playback the system clipboard is left untouched.
    if (mPlayingDemo)
        return;
    Platform::SetClipboardText(text);
}

std::string KestAppBase::GetClipboardText()
{
    // Playback answers with what the recording run read (and the recording run goes on with the text as
    // the demo keeps it).
    std::string text;
    if (!mPlayingDemo)
        text = Platform::GetClipboardText();
    DemoPassString(text);
    return text;
}
