#include "platform/clipboard.hpp"

#include <gtest/gtest.h>

namespace
{

TEST(Clipboard, Latin1TextSurvivesTheRoundTrip)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    ASSERT_TRUE(Platform::SetClipboardText(all));
    EXPECT_EQ(Platform::GetClipboardText(), all);
    ASSERT_TRUE(Platform::SetClipboardText("Caf\xE9"));
    EXPECT_EQ(Platform::GetClipboardText(), "Caf\xE9");
}

TEST(Clipboard, Utf8ToLatin1ReplacesWhatLatin1Lacks)
{
    struct Case
    {
        const char* utf8;
        const char* latin1;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"\xC3\xBF", "\xFF"},
        {"1\xE2\x82\xAC", "1?"},     // the euro sign
        {"\xF0\x9F\x98\x80!", "?!"}, // outside the basic plane
        {"a\xC3", "a?"},             // cut short
        {"\xC0\xAF", "??"},          // overlong '/'
        {"\xE0\x80\xAF", "???"},     // overlong '/' in three bytes
        {"\x80x", "?x"},             // a stray continuation byte
        {"\xC3(", "?("},             // a lead byte without its continuation
        {"\xFF\xFE", "??"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Platform::Utf8ToLatin1(c.utf8), c.latin1);
    }
    EXPECT_EQ(Platform::Latin1ToUtf8("Caf\xE9 \xA9"), "Caf\xC3\xA9 \xC2\xA9");
}

} // namespace
