#pragma once
// The content check's rule for the level editor: it edits only attributes a level file already has, so
// every shipped level must hold every attribute of the editor's table (none shows "can't load"), a weight
// for each named brick of common.xml included.
// Lines come in the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// common may be null: the weight rows are then left out.
[[nodiscard]] std::vector<std::string> CheckEditorLevel(const EngineQ::ConfigNull& level,
                                                        const EngineQ::ConfigNull* common, const std::string& file);

} // namespace ContentCheck
