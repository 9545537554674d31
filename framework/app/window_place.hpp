#pragma once
// Where the windowed main window goes on the desktop: a remembered place kept inside the work area, or
// the middle of it (a little above) when there is none.

#include "platform/window.hpp"

namespace Kest
{

struct WindowPlace
{
    int x = 0;
    int y = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The top-left of the window's frame, outerWidth x outerHeight (the client area and the frame around it).
// preferredX -1 centres it in the work area, 38.2 % of the room left above it. A remembered place is moved
// to at least the work area's left and top + 4, then left and up so that the window ends before its
// right and bottom - 4. A work area that could not be read (empty) keeps the remembered place as it is,
// and (64, 64) without one.
[[nodiscard]] WindowPlace PlaceMainWindow(int preferredX, int preferredY, int outerWidth, int outerHeight,
                                          const Platform::DesktopRect& work);

} // namespace Kest
