#pragma once
// The content check's rules for log jam levels (class type 5). Lines come in the content check's form,
// "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the level's layout file, brick map and the common file's cell picture from the current folder:
//  - the common file has log kinds of a length above 0, a glide speed and a trail step above 0 and a cell
//    picture (without it the way has no cells and every level is won at once);
//  - the layout file loads, and every entry of its start and solved layouts names a kind and places (no
//    overlap, not on the character's or the exit's cell, first cell on the board and open);
//  - the straight way from the character to the exit has cells, all open, and a start log lies on it;
//  - the solved layout leaves the way free, and a search over the start cells the logs may take clears it.
[[nodiscard]] std::vector<std::string> CheckJamLevel(const EngineQ::ConfigNull& level,
                                                     const EngineQ::ConfigNull* common, const std::string& file);

// The layout file of every jam level of the list (level files, read from the current folder) is neither
// common.xml nor a level file, which the jam page's save would wipe. Presence, the write rule and sharing are
// the map pages' rules (content_validator_map_page.hpp).
[[nodiscard]] std::vector<std::string> CheckJamPageFiles(const std::vector<std::string>& level_files);

} // namespace ContentCheck
