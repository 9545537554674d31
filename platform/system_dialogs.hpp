#pragma once
// Message boxes a person answers, shown through the video system. They are used only where someone can see
// them: with SDL's video system running on a real driver (not "dummy" or "offscreen") and no automatic
// answer asked for through PEBBLY_MSGBOX_ANSWER. Everywhere else the headless boxes of platform/ui.hpp stay,
// so no test or CI run can block on a box.

namespace Platform
{

// Installs the system boxes as the message box handler when someone can see them; whether it did. Never
// in a program without the SDL backend (platform/sdl_backend.hpp).
bool InstallSystemMessageBoxes();
// Puts the headless boxes back when the system boxes were installed (the window system is going away).
void RemoveSystemMessageBoxes();

} // namespace Platform
