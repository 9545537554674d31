/*
 * Registers cheat words under unique ids, then advances each word's typed position as characters
 * arrive one at a time. IsMatched reads the flag that FeedChar sets when a word's last character
 * comes in.
 */
#include "game/shell/cheat_code_list.hpp"

#include <algorithm>

namespace EngineQ
{

CheatCodeList::~CheatCodeList()
{
    mCodes.clear();
}

bool CheatCodeList::AddCode(int id, const char* word)
{
    if (word == nullptr)
        return false;
    // Duplicate ids are refused, so each id finds at most one word in IsMatched.
    if (std::any_of(mCodes.begin(), mCodes.end(), [id](const CheatKind& code) { return code.id == id; }))
        return false;
    mCodes.push_back(CheatKind{id, word, false, 0});
    return true;
}

void CheatCodeList::FeedChar(char ch)
{
    for (CheatKind& code : mCodes)
    {
        const int length = static_cast<int>(code.word.size());
        if (length == 0 || code.position >= length)
            continue;
        if (static_cast<unsigned char>(code.word[static_cast<std::size_t>(code.position)]) !=
            static_cast<unsigned char>(ch))
        {
            // With the word "abc", typing "aabc" never matches. The second 'a' resets position 1
            // to 0 and is not tried again as a first letter, so 'b' and 'c' then fail at position
            // 0.
            code.position = 0;
            continue;
        }
        if (++code.position == length)
        {
            code.matched = true;
            // Position returns to 0 after a full match so the word can be typed again, while
            // matched stays true.
            code.position = 0;
        }
    }
}

bool CheatCodeList::IsMatched(int id) const
{
    const auto found =
        std::find_if(mCodes.begin(), mCodes.end(), [id](const CheatKind& code) { return code.id == id; });
    return found != mCodes.end() && found->matched;
}

} // namespace EngineQ
