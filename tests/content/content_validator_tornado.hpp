#pragma once
// The content check's rules for tornado levels (class type 6), in the content check's form "<file>: <key>:
// <what is wrong>":
//  - every tornado path (root/tornado/spline/spline_<i>/filename) is longer than 0 and runs on the screen;
//  - a level with tornadoes has a catch radius (root/tornado/tornado_catch_radius) above 0, else no tornado
//    can ever be caught and only the cheat wins the level.
// Levels of other classes give no lines. Spline files are read from the current folder (the program folder).

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

inline constexpr int kTornadoClassType = 6;

[[nodiscard]] std::vector<std::string> CheckTornadoLevel(const EngineQ::ConfigNull& level, const std::string& file);

} // namespace ContentCheck
