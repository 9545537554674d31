#pragma once
// The content check's rules for the chain levels' bonus table and the whirlwind gauge. Lines come in the
// content check's form, "<file>: <key>: <what is wrong>".

#include <string>
#include <utility>
#include <vector>

namespace EngineQ
{
class ConfigNull;
}

namespace ContentCheck
{

// What the bonus table names, for the content check's resource, sound and particle lists: (name or id, key).
struct BonusTableUses
{
    std::string file;
    std::vector<std::pair<std::string, std::string>> pictures;
    std::vector<std::pair<int, std::string>> sounds;
    std::vector<std::pair<std::string, std::string>> particles;
};

// The table named by the common file's root/chain_match/bonus_config (none named: nothing to check), read
// from the current folder:
//  - it can be read;
//  - at most seven bonuses: the player's profile keeps seven charges;
//  - every order entry names a bonus with full_charge_scores above 0 (the points of a full charge).
[[nodiscard]] std::vector<std::string> CheckBonusTable(const EngineQ::ConfigNull& common, BonusTableUses& uses);

// The level's whirlwind threshold times the common multiplier, truncated, is at least 1: the HUD's disc
// shows the gauge's progress against it.
[[nodiscard]] std::vector<std::string>
CheckWhirlwindThreshold(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common, const std::string& file);

} // namespace ContentCheck
