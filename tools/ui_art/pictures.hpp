#pragma once
// Every picture of the game's menus, map and cursors, drawn into a content folder.

#include <string>

namespace UiArt
{

// Writes the pictures under <content>/gui, <content>/cursor and <content>/texture; false when one failed.
bool MakePictures(const std::string& contentFolder);

} // namespace UiArt
