// The byte character set and UTF-8, both ways.

#include "platform/charset.hpp"

namespace Platform
{
namespace
{

// 0x80..0x9F; the rest of the set is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// Picks the length from the code's range and splits its bits over lead and continuation bytes; for
// example, 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char16_t Cp1252ToUnicode(unsigned char byte)
{
    // Only 0x80..0x9F go through the table; any other byte is its own code point, so 0xE9 gives
    // U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

int UnicodeToCp1252(std::uint32_t code)
{
    // Codes that Cp1252ToUnicode returns unchanged map straight back; the rest are searched for
    // among the 32 table entries, and a code with no byte gives -1.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<int>(code);
    for (int i = 0; i < 32; ++i)
    {
        if (kHigh[i] == code)
            return 0x80 + i;
    }
    return -1;
}

std::int32_t NextUtf8CodePoint(std::string_view utf8, std::size_t& i)
{
    // The caller must keep i below utf8.size(), since this read is unchecked.
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        code = lead & 0x1Fu;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        code = lead & 0x0Fu;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        code = lead & 0x07u;
    }
    // A length of 0 means a continuation byte or a byte from 0xF8 up was in the lead position; a
    // sequence running past the end is invalid too.
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(utf8[i + k]);
        if ((next & 0xC0) != 0x80)
            valid = false;
        else
            code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms would smuggle ASCII past a check on the lead byte.
    static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, which is below kSmallest[2] = 0x80, so it is rejected.
    if (valid && (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
        valid = false;
    if (!valid)
    {
        // Stepping a single byte lets decoding resume at the next byte.
        ++i;
        return -1;
    }
    i += length;
    return static_cast<std::int32_t>(code);
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    // Each input byte yields 1 to 3 UTF-8 bytes, so the input size is a lower bound.
    out.reserve(text.size());
    for (const char c : text)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size())
    {
        const std::int32_t code = NextUtf8CodePoint(utf8, i);
        const int byte = code < 0 ? -1 : UnicodeToCp1252(static_cast<std::uint32_t>(code));
        // Each -1 costs one byte, so a broken sequence can yield several '?' characters, while a
        // valid but unmappable code point yields one.
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

} // namespace Platform
