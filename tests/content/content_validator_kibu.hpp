#pragma once
// The content check's rules for a rolling-bricks level (class type 7), in the content check's form
// "<file>: <key>: <what is wrong>". Splines are read through the current file system, from the program folder.
//  - the path is named and has a length, and it starts on or beyond a screen edge, so the chain rolls in from
//    off the screen;
//  - at least two brick kinds (2 and up of the common table) have a weight above 0 in the level;
//  - the chain has bricks, rolls, slides back and flies: bricks_qty, brick_speed, brick_perc_speed,
//    teleport_speed, pusher_victory_speed (level) and brick_step, teleport_scale_speed (common) above 0;
//  - the station stands on the screen, and a straight shot from it to the path's end passes no other part of
//    the path (no part farther than one brick step back along the path comes within half a step of it);
//  - the closing dialog is -1 or a dialog of the level (else the victory never waits for anything).

#include <string>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

[[nodiscard]] std::vector<std::string> CheckKibuLevel(const EngineQ::ConfigNull& level,
                                                      const EngineQ::ConfigNull* common, const std::string& file);

} // namespace ContentCheck
