// The cursor thread's start and the pointer position it follows.

#include "framework/app/app_base.hpp"

#include "platform/clock.hpp"
#include "platform/events.hpp"

void KestAppBase::StartCursorThread()
{
    if (!mDDInterface || mCursorThread.IsRunning())
        return;
    Kest::CursorThread::Inputs inputs;
    inputs.pointer = [this](int& x, int& y) {
        if (!mPointerKnown)
            return false;
        x = mPointerX;
        y = mPointerY;
        return true;
    };
    inputs.drawCount = &mDrawCount;
    inputs.nextPresentTime = &mNextPresentTime;
    inputs.shutdown = &mShutdown;
    inputs.running = &mCursorThreadRunning;
    inputs.now = [] { return Platform::TickMs(); };
    mCursorThread.Start(*mDDInterface, std::move(inputs));
}

void KestAppBase::NotePointerForCursorThread()
{
    int x = 0;
    int y = 0;
    Platform::EventSource* source = Platform::GetEventSource();
    const bool known = source != nullptr && mHWnd != nullptr && source->GetPointer(mHWnd, x, y);
    mPointerX = x;
    mPointerY = y;
    mPointerKnown = known;
}
