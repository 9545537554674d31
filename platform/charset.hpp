#pragma once
// The program's one byte character set. Texts typed, pasted, copied and drawn with system fonts are bytes
// of Windows-1252, the Western "ANSI" set: Latin-1 with printable signs in 0x80..0x9F (the euro sign,
// typographic quotes, dashes). Everything that crosses into or out of the program in Unicode (typed text,
// the clipboard, glyph lookup) converts through these functions, so the three agree on every byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform
{

// The Unicode character of a byte. The five codes the set leaves open (0x81, 0x8D, 0x8F, 0x90, 0x9D) map
// to the control characters of the same number, as Windows maps them, so every byte survives a round trip.
[[nodiscard]] char16_t Cp1252ToUnicode(unsigned char byte);
// The byte of a Unicode character; -1 when the set lacks it.
[[nodiscard]] int UnicodeToCp1252(std::uint32_t code);

// The next code point of a UTF-8 text from position i, which moves past it. A malformed byte (a stray
// continuation, a cut-off or overlong sequence, a surrogate, a lead byte of no sequence) gives -1 and
// moves i by that one byte only.
[[nodiscard]] std::int32_t NextUtf8CodePoint(std::string_view utf8, std::size_t& i);

// Appends the UTF-8 form of a code point (up to 0x10FFFF).
void AppendUtf8(std::string& out, std::uint32_t code);

[[nodiscard]] std::string Cp1252ToUtf8(std::string_view text);
// Characters the set lacks, and each malformed byte, become '?'.
[[nodiscard]] std::string Utf8ToCp1252(std::string_view utf8);

} // namespace Platform
