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

// The files the editor's jam page writes, over every jam level of the list (level files, read from the current
// folder): each level names its brick map and layout file, the page may write to both (under content/, the
// right extension, no ".." part or link, the layout neither common.xml nor a level file), and no two levels name
// the same layout file or brick map, which a page save would rewrite for both.
[[nodiscard]] std::vector<std::string> CheckJamPageFiles(const std::vector<std::string>& level_files);

} // namespace ContentCheck
