/*
 * Checks the chain levels' bonus table and whirlwind threshold, in the content check's line form.
 * CheckBonusTable follows the common file's bonus_config to the table, reports its faults and
 * fills BonusTableUses with the names and ids the table holds for the caller's own lists;
 * CheckWhirlwindThreshold is one arithmetic rule on two values.
 */
#include "tests/content/content_validator_bonus.hpp"

#include "engine/config.hpp"
#include "engine/file_system.hpp"

#include <cmath>
#include <memory>

namespace ContentCheck
{
namespace
{

// The profile's number of bonus charges.
constexpr int kMaxBonuses = 7;
constexpr const char* kCommon = "content/level/common.xml";

std::string Text(const EngineQ::ConfigNull& config, const std::string& path)
{
    const char* value = config.GetStringDef(path, nullptr);
    return value != nullptr ? value : "";
}

} // namespace

std::vector<std::string> CheckBonusTable(const EngineQ::ConfigNull& common, BonusTableUses& uses)
{
    std::vector<std::string> lines;
    const std::string key = "root/chain_match/bonus_config";
    // The file name is stored before the table is read, so the caller keeps it even when loading
    // fails; no name means no table and no lines.
    uses.file = Text(common, key);
    if (uses.file.empty())
        return lines;
    const auto table = std::make_unique<EngineQ::ConfigXML>(uses.file, GetFileSystem());
    if (!table->IsLoaded())
    {
        lines.push_back(std::string(kCommon) + ": " + key + ": " + uses.file + " cannot be read: no bonus charges");
        return lines;
    }
    const std::string& file = uses.file;
    const int count = table->GetIntDef("root/qty", 0);
    // A count above seven is reported once, and the loop stops at seven, so later bonuses are not
    // inspected.
    if (count > kMaxBonuses)
        lines.push_back(file + ": root/qty: " + std::to_string(count) + " bonuses; the player's profile keeps " +
                        std::to_string(kMaxBonuses) + " charges");
    for (int i = 0; i < count && i < kMaxBonuses; ++i)
    {
        const std::string entry = "root/true_order/b" + std::to_string(i);
        // The order entry holds a bonus number, not a position: b0="10" gives the base
        // "root/b10/"; a missing entry reads 0 and points at root/b0/.
        const std::string base = "root/b" + std::to_string(table->GetIntDef(entry, 0)) + "/";
        if (table->GetIntDef(base + "full_charge_scores", 0) <= 0)
            lines.push_back(file + ": " + base + "full_charge_scores: not above 0 (" + entry +
                            " names it): the bonus is full at the first points");
        // Picture and particle names are recorded even when empty, each with its key; sounds only
        // for ids above 0.
        for (const char* picture : {"image_0", "image_1", "image_2", "image_4"})
            uses.pictures.emplace_back(Text(*table, base + picture), base + picture);
        for (const char* sound : {"activation_sound", "select_target_sound", "select_target_sound_2"})
            if (const int id = table->GetIntDef(base + sound, 0); id > 0)
                uses.sounds.emplace_back(id, base + sound);
        for (const char* particle : {"ps", "ps_cursor"})
            uses.particles.emplace_back(Text(*table, base + particle), base + particle);
    }
    // The ultimate effect's particle is recorded once, even for a table of zero bonuses.
    uses.particles.emplace_back(Text(*table, "root/ultimate_fx_ps"), "root/ultimate_fx_ps");
    return lines;
}

std::vector<std::string> CheckWhirlwindThreshold(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                                 const std::string& file)
{
    std::vector<std::string> lines;
    const float multiplier =
        common != nullptr ? common->GetFloatDef("root/chain_match/core_whirlwind_switch_charge_mltplr", 0.0f) : 0.0f;
    const int threshold = level.GetIntDef("root/chain_match/core_whirlwind_switch_charge", 0);
    // 2 × 0.5 = 1 passes, 3 × 0.3 = 0.9 truncates to 0 and fails; with no common file the
    // multiplier is 0, so every level fails.
    if (std::trunc(static_cast<float>(threshold) * multiplier) < 1.0f)
        lines.push_back(file + ": root/chain_match/core_whirlwind_switch_charge: " + std::to_string(threshold) +
                        " times the common multiplier is below 1: the level has no whirlwind gauge");
    return lines;
}

} // namespace ContentCheck
