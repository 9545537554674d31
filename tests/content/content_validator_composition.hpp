#pragma once
// The content check's rules for a composition level (class type 10), beside the mini-game rules every mode
// has. Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the cell maps and the piece pictures the level names as files from the current folder (the program
// folder):
//  - at least two pieces (root/composition/puzzle_pieces_qty): with one the picture is whole at once;
//  - the piece prefix is a relative path inside content/ and every piece prefix + m + ".png" loads;
//  - exactly n cells are playable (open in the brick map, no stone) and their preset targets are a
//    permutation of 0..n-1, so the picture can be made whole.
[[nodiscard]] std::vector<std::string> CheckCompositionLevel(const EngineQ::ConfigNull& level, const std::string& file);

} // namespace ContentCheck
