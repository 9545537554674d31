#pragma once
// The content check's rules for a chain level's script: its dialog rules and tutorial flags. Lines come in
// the content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// - every rule's type is 0..5 (any other never fires);
// - rules of types 2, 4 and 5 wait on a cell of the board (root/chain_match/width x height);
// - every tutorial flag root/tutorial_flags/t<n> that is set names an event of the common file's table.
// common may be null (then the flags are not checked).
[[nodiscard]] std::vector<std::string> CheckChainScript(const EngineQ::ConfigNull& level,
                                                        const EngineQ::ConfigNull* common, const std::string& file);

} // namespace ContentCheck
