#pragma once
// The system clipboard. The program's texts are Windows-1252 bytes (platform/charset.hpp); the clipboard
// holds UTF-8, so texts are converted both ways. Without a video system (headless runs) the clipboard is a
// store inside the process.

#include <string>

namespace Platform
{

// Puts the text on the clipboard; false when the system refused it.
bool SetClipboardText(const std::string& text);
// The clipboard's text in Windows-1252 (characters the set lacks become '?'); empty when it holds none.
[[nodiscard]] std::string GetClipboardText();

} // namespace Platform
