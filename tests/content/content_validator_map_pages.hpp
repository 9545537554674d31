#pragma once
// The content check's rules for the levels the editor's pattern, composition and turn-catch map pages
// save, in the content check's line form "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// For a level of class type 8, 10 or 11 (nothing for others):
//  - the level holds every value key its page sets (a page save never creates a key, so a missing one
//    would silently stay unsaved); the map keys are the map-page rules' own (content_validator_map_page);
//  - a composition level has fewer than 255 pieces: the preset map keeps a victory piece plus one in its red
//    byte.
[[nodiscard]] std::vector<std::string> CheckMapPageValueKeys(const EngineQ::ConfigNull& level, const std::string& file);

} // namespace ContentCheck
