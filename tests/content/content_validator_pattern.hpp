#pragma once
// The content check's rules for pattern-board levels (class type 8), in the content check's line form
// "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the level's cell maps as files from the current folder. common may be null (the rules that need the
// brick kinds or the cell pitch are then skipped).
//  - the collect kind is a brick kind of 2 or more (plates 0 and 1 can never be picked);
//  - NPC record 0 exists (without it the board never takes input);
//  - every target cell (preset red 1 .. number of kinds) is neither hole nor stone, and all targets lie in
//    one region of free cells joined by neighbour steps, so collect bricks can reach every one of them.
[[nodiscard]] std::vector<std::string> CheckPatternLevel(const EngineQ::ConfigNull& level,
                                                         const EngineQ::ConfigNull* common, const std::string& file);

} // namespace ContentCheck
