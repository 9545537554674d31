#pragma once
// The content check's rules for a turn-catch level (class type 11), beside the mini-game rules every mode has.
// Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the brick and stone maps the level names as files from the current folder (the program folder):
//  - closed cells ring the playing area: no playing cell on the board's border (a border cell with every
//    neighbour open is no rim cell, so the creature would run off there unseen, or not at all), and at least
//    one rim cell exists (without one the creature is caught before the first move);
//  - the catch cell, moved by any amount its deviations allow, stays on a playing cell that is no stone;
//  - the catch index names one of the level's characters.
[[nodiscard]] std::vector<std::string> CheckTurnCatchLevel(const EngineQ::ConfigNull& level, const std::string& file);

} // namespace ContentCheck
