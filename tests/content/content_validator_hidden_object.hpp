#pragma once
// The content check's rules for hidden-object levels (class type 9). Lines come in the content check's form,
// "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the pictures the level names from the current folder (the program folder).
//  - there is at least one NPC record (clicks wait for the first one) and at least one object;
//  - every type names both slot pictures, and every object names a picture and a type the level has;
//  - every object's picture is opaque (alpha above 128) at its centre pixel, so a click there finds it, and
//    that centre lies on the screen and under no overlay pixel of the upper layer (which would swallow it).
[[nodiscard]] std::vector<std::string> CheckHiddenObjectLevel(const EngineQ::ConfigNull& level,
                                                              const std::string& file);

} // namespace ContentCheck
