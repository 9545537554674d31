// The cheat-word detector: a word counts only when typed straight through, a wrong character starts it over
// without being taken as a first letter, and case matters.
#include "game/shell/cheat_code_list.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

void Type(EngineQ::CheatCodeList& list, const std::string& text)
{
    for (char ch : text)
        list.FeedChar(ch);
}

} // namespace

TEST(CheatCodeList, WordMatchesOnlyWhenTypedStraightThrough)
{
    struct Case
    {
        const char* typed;
        bool matched;
    };
    const std::vector<Case> cases = {
        {"abcab", true},     {"xxabcabyy", true}, {"abcxab", false}, // the x sets the word back to its start
        {"aabcab", false},                    // the second a is wrong after the first and is not a new first letter
        {"aaabcab", true},                    // ... so the third a starts the word again
        {"abcaab", false},                    // the same inside the word
        {"ABCAB", false},                     // case matters
        {"abcAb", false},    {"abca", false}, // not finished
        {"abcaBabcab", true}                  // a broken try and then the word
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        EngineQ::CheatCodeList list;
        ASSERT_TRUE(list.AddCode(0, "abcab"));
        Type(list, c.typed);
        EXPECT_EQ(list.IsMatched(0), c.matched);
    }
}

TEST(CheatCodeList, OneCharacterAdvancesEveryWordAndMatchedWordsStayMatched)
{
    EngineQ::CheatCodeList list;
    ASSERT_TRUE(list.AddCode(1, "abc"));
    ASSERT_TRUE(list.AddCode(2, "bcd"));
    Type(list, "abc");
    EXPECT_TRUE(list.IsMatched(1));
    EXPECT_FALSE(list.IsMatched(2)) << "the a set the second word back; b and c advanced it";
    Type(list, "d");
    EXPECT_TRUE(list.IsMatched(2)) << "each word keeps its own progress through the same characters";
    Type(list, "zzz");
    EXPECT_TRUE(list.IsMatched(1)) << "a matched word stays matched";
    EXPECT_TRUE(list.IsMatched(2));
}

TEST(CheatCodeList, RegistrationRules)
{
    EngineQ::CheatCodeList list;
    EXPECT_FALSE(list.AddCode(0, nullptr));
    EXPECT_TRUE(list.AddCode(0, "ab"));
    EXPECT_FALSE(list.AddCode(0, "cd")) << "one word per id";
    EXPECT_TRUE(list.AddCode(3, ""));
    Type(list, "cd");
    EXPECT_FALSE(list.IsMatched(0)) << "the second word for id 0 was not kept";
    EXPECT_FALSE(list.IsMatched(3)) << "an empty word never matches";
    EXPECT_FALSE(list.IsMatched(7)) << "unknown id";
    const char high[] = {static_cast<char>(0xE9), 'x', 0};
    EXPECT_TRUE(list.AddCode(4, high));
    list.FeedChar(static_cast<char>(0xE9));
    list.FeedChar('x');
    EXPECT_TRUE(list.IsMatched(4)) << "bytes above 127 compare as bytes";
}
