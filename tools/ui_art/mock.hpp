#pragma once
// A still of gui groups as the game would show them at rest, composed from the generated content: pictures,
// frames, button faces and texts in their fonts. Groups are drawn in order, so "0,34" shows the two-button
// message box over the main menu.

#include <string>

namespace UiArt
{

// root: the folder holding content/ (fonts, pictures, text.xml); groups: comma-separated group numbers,
// or "all" to write every group into outFile as a folder (group_<n>.png; dialogs over the main menu).
bool ComposeMock(const std::string& root, const std::string& groups, const std::string& outFile);

} // namespace UiArt
