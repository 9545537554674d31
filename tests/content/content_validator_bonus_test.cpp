/*
 * Tests the bonus-table and whirlwind rules by writing small XML files into the current folder and
 * reading them back with the engine's config reader. CheckTable builds a table of count bonuses
 * and a common file that names it, and for a valid table also checks the collected uses;
 * CheckThreshold writes a level and a common file from the given attribute text. Both helpers
 * create a file system only when none exists, and each call overwrites the same file names.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_bonus.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A table of count bonuses, each full at full points, named by a common file with that multiplier.
std::vector<std::string> CheckTable(int count, int full, bool named = true)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    std::string order = "<true_order";
    std::string entries;
    for (int i = 0; i < count; ++i)
    {
        // Bonus i is stored as element b(10 + i) and named by the order entry's value, so the
        // check must follow the value: b0="10" leads to <b10>.
        order += " b" + std::to_string(i) + "=\"" + std::to_string(10 + i) + "\"";
        // Each bonus names only image_0 and one activation sound, so a valid table yields four
        // picture pairs and one sound per bonus.
        entries += "<b" + std::to_string(10 + i) + " type=\"12\" full_charge_scores=\"" + std::to_string(full) +
                   "\" image_0=\"e.png\" activation_sound=\"128\"/>";
    }
    TestSupport::WriteFile("bonuses.xml", "<?xml version=\"1.0\"?>\n<root qty=\"" + std::to_string(count) + "\">" +
                                              order + "/>" + entries + "</root>\n");
    TestSupport::WriteFile("common.xml", std::string("<?xml version=\"1.0\"?>\n<root><chain_match ") +
                                             (named ? "bonus_config=\"bonuses.xml\"" : "") + "/></root>\n");
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    ContentCheck::BonusTableUses uses;
    std::vector<std::string> lines = ContentCheck::CheckBonusTable(common, uses);
    // The uses are compared only for tables that load and stay within seven bonuses.
    if (count > 0 && count <= 7 && named)
    {
        EXPECT_EQ(uses.pictures.size(), static_cast<std::size_t>(count) * 4);
        EXPECT_EQ(uses.pictures.front(), (std::pair<std::string, std::string>{"e.png", "root/b10/image_0"}));
        EXPECT_EQ(uses.sounds.size(), static_cast<std::size_t>(count));
    }
    return lines;
}

std::vector<std::string> CheckThreshold(const char* threshold, const char* multiplier)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    TestSupport::WriteFile("level.xml",
                           std::string("<?xml version=\"1.0\"?>\n<root><chain_match ") + threshold + "/></root>\n");
    TestSupport::WriteFile("common.xml",
                           std::string("<?xml version=\"1.0\"?>\n<root><chain_match ") + multiplier + "/></root>\n");
    const EngineQ::ConfigXML level("level.xml", GetFileSystem());
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    return ContentCheck::CheckWhirlwindThreshold(level, &common, "level.xml");
}

} // namespace

TEST(BonusContentCheck, TheTableHoldsAtMostSevenBonusesWithAPointsFigure)
{
    EXPECT_TRUE(CheckTable(7, 300).empty());
    // Zero bonuses: the loop never runs and nothing is reported.
    EXPECT_TRUE(CheckTable(0, 300).empty());
    EXPECT_TRUE(CheckTable(3, 300, false).empty()) << "no table named, nothing to check";
    EXPECT_EQ(CheckTable(8, 300),
              (std::vector<std::string>{"bonuses.xml: root/qty: 8 bonuses; the player's profile keeps 7 charges"}));
    // A full-points figure of 0 fails for the first bonus, and the line names both its element and
    // the order entry.
    EXPECT_EQ(CheckTable(1, 0), (std::vector<std::string>{"bonuses.xml: root/b10/full_charge_scores: not above 0 "
                                                          "(root/true_order/b0 names it): the bonus is full at the "
                                                          "first points"}));
    // The line names the common path the check writes into its message, not this test's
    // common.xml; the file system comes from the CheckTable calls above.
    TestSupport::WriteFile("common.xml",
                           "<?xml version=\"1.0\"?>\n<root><chain_match bonus_config=\"none.xml\"/></root>\n");
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    ContentCheck::BonusTableUses uses;
    EXPECT_EQ(ContentCheck::CheckBonusTable(common, uses),
              (std::vector<std::string>{"content/level/common.xml: root/chain_match/bonus_config: none.xml cannot be "
                                        "read: no bonus charges"}));
}

TEST(BonusContentCheck, TheWhirlwindThresholdTimesTheMultiplierIsAtLeastOne)
{
    EXPECT_TRUE(
        CheckThreshold("core_whirlwind_switch_charge=\"500\"", "core_whirlwind_switch_charge_mltplr=\"1\"").empty());
    EXPECT_TRUE(
        CheckThreshold("core_whirlwind_switch_charge=\"2\"", "core_whirlwind_switch_charge_mltplr=\"0.5\"").empty());
    const std::string missing = "level.xml: root/chain_match/core_whirlwind_switch_charge: 0 times the common "
                                "multiplier is below 1: the level has no whirlwind gauge";
    // An empty attribute leaves the threshold at its default 0, and 0 times 1 is below 1.
    EXPECT_EQ(CheckThreshold("", "core_whirlwind_switch_charge_mltplr=\"1\""), (std::vector<std::string>{missing}));
    EXPECT_EQ(
        CheckThreshold("core_whirlwind_switch_charge=\"3\"", "core_whirlwind_switch_charge_mltplr=\"0.3\"").size(), 1u)
        << "0.9 truncates to 0";
}
