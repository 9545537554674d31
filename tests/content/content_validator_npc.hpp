#pragma once
// The content check's rules for the effects the chain board drives by index: the path-mark collection named
// by root/chain_match/target_fx/target_fx_ps of the common file. Lines come in the content check's form,
// "<file>: <key>: <what is wrong>".

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// Reads the collection and its systems from the current folder (the program folder). The board sets the
// start delay of both marks as parameter 0 of program 0 of systems 0 and 1, and the arrow's angle as
// parameters 0 and 1 of program 3 of system 1, so:
//  - the collection holds at least two systems;
//  - program 0 of systems 0 and 1 is an EmitterSingle;
//  - program 3 of system 1 is an AffectorRotator, in a system that turns its particles (matrixTransform_ 1;
//    without it the rotator moves nothing).
// A common file without the key has no marks and no line.
[[nodiscard]] std::vector<std::string> CheckPathMarks(const EngineQ::ConfigNull& common, const std::string& file);

} // namespace ContentCheck
