/*
 * CursorState picks what the pointer looks like each time Apply runs: a system cursor, a custom or
 * built-in monochrome cursor built from the text art below, or an image the display draws itself
 * while the system cursor is hidden. It also holds the pointer position the main thread last
 * noted. The cursor thread reads that position through NotedPointer to move a drawn image. The
 * built-in cursors must be created before Apply can pick them; until then kinds 1 and 2 show the
 * arrow.
 */
#include "framework/app/cursor_state.hpp"

#include "framework/display/dd_interface.hpp"
#include "platform/clock.hpp"
#include "platform/events.hpp"

#include <vector>

using namespace Platform;

namespace
{

// The built-in cursors: 'X' black, '.' white, blank transparent; 32 x 32, rows not given are blank.
constexpr const char* kHandCursorArt[] = {
    "",
    "",
    "",
    "          XXX",
    "         X...X",
    "         X...X",
    "         X...X",
    "         X...X",
    "         X...XXX",
    "         X...X..XXX",
    "         X...X..X..XX",
    "     XX  X...X..X..X.X",
    "    X..X X...........X",
    "    X...XX...........X",
    "     X..XX...........X",
    "     X...X...........X",
    "      X..............X",
    "      X.............X",
    "       X............X",
    "       X...........X",
    "        X..........X",
    "        X.........X",
    "         X........X",
    "         XXXXXXXXXX",
};
constexpr const char* kDragCursorArt[] = {
    "",
    "",
    "",
    "               XX",
    "          XX  X..XXX",
    "         X..X X..X..X",
    "         X..X X..X..X XX",
    "          X..XX..X..XX..X",
    "          X..XX..X..XX..X",
    "           X..X..X..X..X",
    "     XX    X...........X",
    "    X..X   X...........X",
    "    X...X X...........X",
    "     X...XX...........X",
    "      X...............X",
    "       X.............X",
    "       X.............X",
    "        X...........X",
    "        X...........X",
    "         X.........X",
    "         X.........X",
    "         XXXXXXXXXXX",
};

// Each art character becomes one bit, most significant bit first, four bytes per 32-pixel row. 'X'
// sets the bit in both data and mask, '.' only in the mask, and any other character leaves both
// clear. Rows and columns past 32 are ignored.
template <std::size_t Rows> Platform::CursorHandle MakeCursor(const char* const (&art)[Rows], int hotX, int hotY)
{
    constexpr int kSide = 32;
    std::vector<std::uint8_t> data(kSide * kSide / 8, 0);
    std::vector<std::uint8_t> mask(kSide * kSide / 8, 0);
    for (std::size_t row = 0; row < Rows && row < kSide; ++row)
        for (int col = 0; art[row][col] != '\0' && col < kSide; ++col)
        {
            // Example: row 3, column 10 gives byte 3 * 4 + 1 = 13 and bit 0x80 >> 2 = 0x20.
            const std::size_t byte = row * (kSide / 8) + static_cast<std::size_t>(col / 8);
            const auto bit = static_cast<std::uint8_t>(0x80 >> (col % 8));
            if (art[row][col] == 'X')
            {
                data[byte] |= bit;
                mask[byte] |= bit;
            }
            else if (art[row][col] == '.')
                mask[byte] |= bit;
        }
    return Platform::CreateMonoCursor(data.data(), mask.data(), kSide, kSide, hotX, hotY);
}

} // namespace

namespace Kest
{

// The thread is stopped first because its pointer source calls NotedPointer on this object.
CursorState::~CursorState()
{
    mThread.Stop();
    DestroyBuiltInCursors();
}

// Valid kinds run from 0 to kLastKind; an out-of-range kind returns false and leaves every stored
// image unchanged.
bool CursorState::SetImage(int kind, MemoryImage* image)
{
    if (kind < 0 || kind > kLastKind)
        return false;
    mImages[static_cast<std::size_t>(kind)] = image;
    return true;
}

MemoryImage* CursorState::GetImage(int kind) const
{
    return kind >= 0 && kind <= kLastKind ? mImages[static_cast<std::size_t>(kind)] : nullptr;
}

// Only missing cursors are made, so a second call keeps the existing handles. The hot spots are in
// art coordinates.
void CursorState::CreateBuiltInCursors()
{
    if (mHandCursor == nullptr)
        mHandCursor = MakeCursor(kHandCursorArt, 11, 4);
    if (mDragCursor == nullptr)
        mDragCursor = MakeCursor(kDragCursorArt, 15, 10);
}

void CursorState::DestroyBuiltInCursors()
{
    Platform::DestroyCursor(mHandCursor);
    Platform::DestroyCursor(mDragCursor);
    mHandCursor = nullptr;
    mDragCursor = nullptr;
}

// A drawn image is used when the current kind has one and a demo is playing, custom images are
// enabled, or the kind is kLastKind. The result is true when the display's cursor image was set or
// cleared.
bool CursorState::Apply(DDInterface& display, const Situation& situation)
{
    MemoryImage* image = GetImage(mKind);
    CursorHandle cursor = GetSystemCursor(SystemCursor::kArrow);
    bool show = true;
    bool drawn = false;
    bool changed = false;
    if (situation.hidden || !situation.mouseIn)
    {
        // The arrow. A drawn image is taken away as well: the pointer is only followed inside the window,
        // so the image would stay behind at the edge.
    }
    else if (image != nullptr && (situation.playingDemo || mCustomImagesEnabled || mKind == kLastKind))
    {
        if (display.SetCursorImage(image))
            changed = true;
        drawn = true;
        show = false;
        // During playback the system cursor is shown on top of the drawn image.
        if (situation.playingDemo)
        {
            // The player must keep the mouse still: a pointer over the picture shows the forbidden sign.
            int x = 0;
            int y = 0;
            EventSource* source = GetEventSource();
            const bool over = source != nullptr && source->GetPointer(situation.window, x, y) && x >= 0 && y >= 0 &&
                              x < situation.width && y < situation.height;
            cursor = GetSystemCursor(over ? SystemCursor::kNo : SystemCursor::kArrow);
            show = true;
        }
    }
    else if (mCustomCursor != nullptr)
        cursor = mCustomCursor;
    else
    {
        // Kinds without a case, 0 included, keep the arrow.
        switch (mKind)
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
    // Every path that draws nothing clears an image left on the display. Switching from an image
    // kind to a system kind therefore removes the old picture.
    if (!drawn && display.CursorImage != nullptr && display.SetCursorImage(nullptr))
        changed = true;
    if (show)
        SetCursor(cursor);
    ShowCursor(show);
    // This follows whether an image is drawn, not whether the system cursor is visible: kinds 11
    // and 12 hide the cursor yet leave it true.
    mSystemCursorShown = !drawn;
    return changed;
}

// At most one thread runs. The thread clears mThreadRunning as it ends. The pointer source returns
// only positions noted here, so the thread never asks the window system itself.
void CursorState::StartThread(DDInterface& display, const std::atomic<int>* drawCount,
                              const std::atomic<std::uint32_t>* nextPresentTime, const std::atomic<bool>* shutdown)
{
    if (mThread.IsRunning())
        return;
    CursorThread::Inputs inputs;
    inputs.pointer = [this](int& x, int& y) { return NotedPointer(x, y); };
    inputs.drawCount = drawCount;
    inputs.nextPresentTime = nextPresentTime;
    inputs.shutdown = shutdown;
    inputs.running = &mThreadRunning;
    inputs.now = [] { return Platform::TickMs(); };
    mThread.Start(display, std::move(inputs));
}

// The window system is asked on the calling thread. With no source, no window, or a failed query,
// the position becomes unknown, and the cursor thread then stops moving the drawn image.
void CursorState::NotePointer(Platform::WindowHandle window)
{
    int x = 0;
    int y = 0;
    Platform::EventSource* source = Platform::GetEventSource();
    if (source != nullptr && window != nullptr && source->GetPointer(window, x, y))
        NotePointerAt(x, y);
    else
        mPointerKnown = false;
}

void CursorState::NotePointerAt(int x, int y)
{
    mPointerX = x;
    mPointerY = y;
    mPointerKnown = true;
}

bool CursorState::NotedPointer(int& x, int& y) const
{
    if (!mPointerKnown)
        return false;
    x = mPointerX;
    y = mPointerY;
    return true;
}

} // namespace Kest
