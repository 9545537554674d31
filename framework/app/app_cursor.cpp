// The application's side of its cursors (cursor_state.cpp): each change applies at once, and the cursor
// thread follows the pointer the pump notes, or in demo playback the replayed one.

#include "framework/app/app_base.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/widgets/widget_manager.hpp"

void KestAppBase::SetCursorKind(int kind)
{
    mCursor.SetKind(kind);
    RefreshCursor();
}

void KestAppBase::SetCursorImage(int kind, Kest::MemoryImage* image)
{
    if (mCursor.SetImage(kind, image))
        RefreshCursor();
}

void KestAppBase::EnableCustomCursors(bool enabled)
{
    mCursor.EnableCustomImages(enabled);
    RefreshCursor();
}

void KestAppBase::RefreshCursor()
{
    if (!mDDInterface)
        return;
    Kest::CursorState::Situation situation;
    situation.window = mHWnd;
    situation.width = mWidth;
    situation.height = mHeight;
    situation.hidden = mHidden;
    situation.mouseIn = mMouseIn;
    situation.playingDemo = mPlayingDemo;
    if (mCursor.Apply(*mDDInterface, situation))
        mForcePresent = true;
}

void KestAppBase::StartCursorThread()
{
    if (mDDInterface)
        mCursor.StartThread(*mDDInterface, &mDrawCount, &mNextPresentTime, &mShutdown);
}

void KestAppBase::NotePointerForCursorThread()
{
    // In playback the drawn cursor shows the recorded pointer; the live one only picks the system cursor
    // over the picture (RefreshCursor).
    if (mPlayingDemo)
    {
        const Kest::DemoStream& stream = mDemoSession.Stream();
        mCursor.NotePointerAt(stream.mLastDemoMouseX, stream.mLastDemoMouseY);
    }
    else
        mCursor.NotePointer(mHWnd);
}

void KestAppBase::TakeCursorOffScreen()
{
    // A box is a window of its own: the pointer that answers it is not over the picture, and the loop that
    // follows the pointer waits for the answer, so a drawn cursor would stay on the screen where the pointer
    // last was. It is taken off as when the pointer leaves, and the frame without it is shown before the box
    // comes up; the pointer's return afterwards brings it back under the pointer.
    if (!mMouseIn || mHidden || mPlayingDemo)
        return;
    if (mRecordingDemo)
        RecordDemoMouseInside(false);
    mWidgetManager->HandleMouseExit();
    mMouseIn = false;
    RefreshCursor();
    if (mForcePresent && mInitDone)
    {
        PresentFrame(nullptr);
        mForcePresent = false;
    }
}
