#pragma once
// The content check's rules for the board of a chain level (class type 3): its size, its cell maps and its
// characters. Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the maps the level names as files from the current folder (the program folder). common may be null.
//  - width x height at most 2048 (the path search's bound), neither negative;
//  - every playable cell (no hole, stone, object or character) reaches a board edge by steps against the
//    fall direction and its two sides through playable cells, so that its gaps can be refilled;
//  - characters stand on the board; their paths are chains of adjacent board cells starting at the
//    character, and the last one ends on the exit (the last map cell, x outer, y inner, whose object kind
//    has type 1 in the common file);
//  - preset-map red is 0 or at least 3 (1 and 2 would be object and character kinds without either).
[[nodiscard]] std::vector<std::string> CheckChainBoard(const EngineQ::ConfigNull& level,
                                                       const EngineQ::ConfigNull* common, const std::string& file);

// The kind pictures a chain level's start looks up by name and logs when it finds none, each named in the
// common file: every object kind's image and image_act; every character kind's image, image_walk, image_cast,
// image_shadow, image_charmed and idle pictures. (Whether a named picture is listed is the resource rule's.)
[[nodiscard]] std::vector<std::string> CheckChainKindPictures(const EngineQ::ConfigNull& common,
                                                              const std::string& file);

} // namespace ContentCheck
