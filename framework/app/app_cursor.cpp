// The cursor kinds and their system or drawn images, the cursor thread's start and the pointer position
// it follows. The cursor thread calls neither SDL nor GL: it reads the position the main thread notes
// after each pump and moves the display's drawn cursor in memory; the main thread presents it.

#include "framework/app/app_base.hpp"

#include "framework/display/dd_interface.hpp"
#include "platform/clock.hpp"
#include "platform/events.hpp"
#include "platform/window.hpp"

using namespace Platform;

void KestAppBase::SetCursorKind(int kind)
{
    mCursorKind = kind;
    RefreshCursor();
}

void KestAppBase::SetCursorImage(int kind, Kest::MemoryImage* image)
{
    if (kind < 0 || kind > 12)
        return;
    mCursorImages[static_cast<std::size_t>(kind)] = image;
    RefreshCursor();
}

void KestAppBase::EnableCustomCursors(bool enabled)
{
    mCustomCursorsEnabled = enabled;
    RefreshCursor();
}

void KestAppBase::RefreshCursor()
{
    if (!mDDInterface)
        return;
    const bool kindInRange = mCursorKind >= 0 && mCursorKind <= 12;
    Kest::MemoryImage* image = kindInRange ? mCursorImages[static_cast<std::size_t>(mCursorKind)] : nullptr;
    CursorHandle cursor = GetSystemCursor(SystemCursor::kArrow);
    bool show = true;
    bool drawn = false;
    if (mHidden || !mMouseIn)
    {
        // The arrow. A drawn image is taken away as well: the pointer is only followed inside the window,
        // so the image would stay behind at the edge.
    }
    else if (image != nullptr && (mPlayingDemo || mCustomCursorsEnabled || mCursorKind == 12))
    {
        if (mDDInterface->SetCursorImage(image))
            mForcePresent = true;
        drawn = true;
        show = false;
        if (mPlayingDemo)
        {
            // The player must keep the mouse still: a pointer over the picture shows the forbidden sign.
            int x = 0;
            int y = 0;
            EventSource* source = GetEventSource();
            const bool over =
                source != nullptr && source->GetPointer(mHWnd, x, y) && x >= 0 && y >= 0 && x < mWidth && y < mHeight;
            cursor = GetSystemCursor(over ? SystemCursor::kNo : SystemCursor::kArrow);
            show = true;
        }
    }
    else if (mCustomHCursor != nullptr)
        cursor = mCustomHCursor;
    else
    {
        switch (mCursorKind)
        {
        case 1:
            cursor = mHandCursor != nullptr ? mHandCursor : cursor;
            break;
        case 2:
            cursor = mDragCursor != nullptr ? mDragCursor : cursor;
            break;
        case 3:
            cursor = GetSystemCursor(SystemCursor::kIBeam);
            break;
        case 4:
            cursor = GetSystemCursor(SystemCursor::kNo);
            break;
        case 5:
            cursor = GetSystemCursor(SystemCursor::kSizeAll);
            break;
        case 6:
            cursor = GetSystemCursor(SystemCursor::kSizeNESW);
            break;
        case 7:
            cursor = GetSystemCursor(SystemCursor::kSizeNS);
            break;
        case 8:
            cursor = GetSystemCursor(SystemCursor::kSizeNWSE);
            break;
        case 9:
            cursor = GetSystemCursor(SystemCursor::kSizeWE);
            break;
        case 10:
            cursor = GetSystemCursor(SystemCursor::kWait);
            break;
        case 11:
        case 12:
            show = false; // no cursor at all
            break;
        default:
            break;
        }
    }
    if (!drawn && mDDInterface->CursorImage != nullptr && mDDInterface->SetCursorImage(nullptr))
        mForcePresent = true;
    if (show)
        SetCursor(cursor);
    ShowCursor(show);
    mSystemCursorShown = !drawn;
}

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
