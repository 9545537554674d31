#pragma once
// Typed-word detector for the game's cheat words. Each word keeps how many of its characters were typed in
// a row; a character that does not continue a word sets that word back to its start and is not taken as a
// new first letter, so a word counts only when typed straight through. Letters compare as bytes (case
// matters). Once a word was typed completely it stays matched. Main thread only.

#include "engine/avector.hpp"

#include <string>

namespace EngineQ
{

struct CheatKind
{
    int id = 0;
    std::string word;
    bool matched = false;
    int position = 0; // characters of the word typed so far
};

class CheatCodeList
{
public:
    CheatCodeList() = default;
    ~CheatCodeList();
    CheatCodeList(const CheatCodeList&) = delete;
    CheatCodeList& operator=(const CheatCodeList&) = delete;

    // False for a null word and for an id already registered.
    bool AddCode(int id, const char* word);
    // One typed character, offered to every word.
    void FeedChar(char ch);
    // False for an unknown id.
    [[nodiscard]] bool IsMatched(int id) const;

private:
    AVector<CheatKind> mCodes;
};

} // namespace EngineQ
