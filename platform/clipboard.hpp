#pragma once
// The system clipboard. The program's texts are Latin-1 bytes; the clipboard holds UTF-8, so texts are
// converted both ways. Without a video system (headless runs) the clipboard is a store inside the process.

#include <string>

namespace Platform
{

// Puts the Latin-1 text on the clipboard; false when the system refused it.
bool SetClipboardText(const std::string& latin1);
// The clipboard's text in Latin-1 (characters Latin-1 lacks become '?'); empty when it holds none.
[[nodiscard]] std::string GetClipboardText();

// The conversions the clipboard uses. Malformed UTF-8 sequences become one '?' per bad byte.
[[nodiscard]] std::string Latin1ToUtf8(const std::string& latin1);
[[nodiscard]] std::string Utf8ToLatin1(const std::string& utf8);

} // namespace Platform
