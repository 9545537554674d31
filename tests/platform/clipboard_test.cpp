/*
 * Tests the clipboard's text round trip and the conversions between UTF-8, the single-byte set and
 * Unicode characters. The clipboard test writes and reads bytes back, while the charset tests
 * trace fixed tables, every byte value and a spread of code points through each pair of
 * conversions.
 */
#include "platform/charset.hpp"
#include "platform/clipboard.hpp"

#include <gtest/gtest.h>

namespace
{

TEST(Clipboard, EveryByteSurvivesTheRoundTrip)
{
    // Holds every byte value from 1 through 255 in order, 255 bytes in all; byte 0 is left out.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    ASSERT_TRUE(Platform::SetClipboardText(all));
    EXPECT_EQ(Platform::GetClipboardText(), all);
    // A second, shorter text with high bytes must fully replace the first on the clipboard.
    ASSERT_TRUE(Platform::SetClipboardText("Caf\xE9 \x80"));
    EXPECT_EQ(Platform::GetClipboardText(), "Caf\xE9 \x80");
}

TEST(Charset, Utf8ToCp1252ReplacesWhatTheSetLacks)
{
    struct Case
    {
        const char* utf8;
        const char* bytes;
    };
    // Each row pairs UTF-8 input with the single-byte output. A valid character the set lacks
    // gives one '?' even when it takes four bytes, while a malformed sequence gives one '?' per
    // byte it spans. The byte that breaks a sequence, such as the '(' after a lone lead byte, is
    // read again as its own character.
    const Case cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"\xC3\xBF", "\xFF"},
        {"1\xE2\x82\xAC", "1\x80"},                 // the euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"}, // typographic quotes
        {"\xC2\x81", "\x81"},                       // an open code keeps its number
        {"\xC2\x80", "?"},                          // a C1 control the set puts a sign in place of
        {"\xC4\x80", "?"},                          // Latin Extended-A
        {"\xF0\x9F\x98\x80!", "?!"},                // outside the basic plane
        {"a\xC3", "a?"},                            // cut short
        {"\xC0\xAF", "??"},                         // overlong '/'
        {"\xE0\x80\xAF", "???"},                    // overlong '/' in three bytes
        {"\xED\xA0\x80", "???"},                    // a surrogate
        {"\x80x", "?x"},                            // a stray continuation byte
        {"\xC3(", "?("},                            // a lead byte without its continuation
        {"\xFF\xFE", "??"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Platform::Utf8ToCp1252(c.utf8), c.bytes);
    }
    // Going back, each byte above 0x7F grows to two or three UTF-8 bytes: 0xE9 and 0xA9 take two
    // each, 0x80 takes three.
    EXPECT_EQ(Platform::Cp1252ToUtf8("Caf\xE9 \xA9\x80"), "Caf\xC3\xA9 \xC2\xA9\xE2\x82\xAC");
}

TEST(Charset, BytesAndCharactersMapBothWays)
{
    // All 256 bytes, open codes included, must map to a character and back to the same byte, so
    // the mapping is one to one.
    for (int byte = 0; byte < 256; ++byte)
    {
        SCOPED_TRACE(byte);
        EXPECT_EQ(Platform::UnicodeToCp1252(Platform::Cp1252ToUnicode(static_cast<unsigned char>(byte))), byte);
    }
    EXPECT_EQ(Platform::Cp1252ToUnicode(0x80), u'\u20AC');
    EXPECT_EQ(Platform::Cp1252ToUnicode(0x9F), u'\u0178');
    EXPECT_EQ(Platform::UnicodeToCp1252(0x0100), -1);
}

TEST(Charset, Utf8CodePointsBothWays)
{
    // The values span the one-, two-, three- and four-byte UTF-8 lengths, up to the highest code
    // point 0x10FFFF.
    for (const std::uint32_t code : {0x41u, 0xE9u, 0x20ACu, 0xFFFDu, 0x1F600u, 0x10FFFFu})
    {
        SCOPED_TRACE(code);
        std::string utf8;
        Platform::AppendUtf8(utf8, code);
        std::size_t at = 0;
        EXPECT_EQ(Platform::NextUtf8CodePoint(utf8, at), static_cast<std::int32_t>(code));
        // The reader must advance exactly past the bytes the writer appended.
        EXPECT_EQ(at, utf8.size());
    }
}

} // namespace
