// The application's side of its cursors (cursor_state.cpp): each change applies at once, and the cursor
// thread follows the pointer the pump notes, or in demo playback the replayed one.

#include "framework/app/app_base.hpp"
#include "framework/display/dd_interface.hpp"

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
