/*
 * Writes one valid rolling-bricks level through the level writer, with a common file that holds
 * two weighted brick kinds and a 40-pixel brick step, and runs CheckKibuLevel on it. Each case
 * edits one piece of the layout text and expects exactly one problem line containing the case's
 * words, which shows that each rule fires on its own.
 */
#include "engine/config.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_kibu.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Kinds 2 and 3 carry the weight names red and blue that the layout weighs. brick_step 40 makes
// the shot test look for path points within 20 pixels of the shot.
const std::string kCommonText = R"(<?xml version="1.0" encoding="utf-8"?>
<root><chain_match kern_w="64" kern_h="56"><bricks qty="4"><brick_2 weight_pname="red"/>
<brick_3 weight_pname="blue"/></bricks></chain_match>
<kibu brick_step="40" teleport_scale_speed="0.05"/></root>
)";

// A level whose path comes in at the left edge and ends pointing down at the station (512, 690).
const std::string kLayout = R"(level 6
mode kibu
key root/kibu/spline content/spline/level_006_path.xml
key root/kibu/brick_speed 0.6
key root/kibu/brick_perc_speed 5
key root/kibu/bricks_qty 20
key root/kibu/teleport_brick_x 512
key root/kibu/teleport_brick_y 690
key root/kibu/teleport_speed 22
key root/kibu/pusher_victory_speed 2
key root/kibu/last_victory_dialog_id -1
key root/chain_match/brick_weight/red 10
key root/chain_match/brick_weight/blue 10
npc 0 at=840,640
exit 990,560
spline path 0,200 512,100 512,450
)";

// Writes the level through the level writer, lets the case change the layout text, then checks it.
std::vector<std::string> Check(const std::function<void(std::string&)>& change)
{
    std::string text = kLayout;
    change(text);
    // WriteLayout places the level at content/level/level_006.xml, the path read back below. The
    // check is given the shorter name, which is the one the problem lines begin with.
    ContentFixture::WriteLayout(text);
    TestSupport::WriteFile("common.xml", kCommonText);
    const auto level = CreateConfig("content/level/level_006.xml");
    const auto common = CreateConfig("common.xml");
    return ContentCheck::CheckKibuLevel(*level, common.get(), "level_006.xml");
}

// Replaces only the first occurrence. A failed ASSERT_NE returns from Replace alone, so the
// failure is recorded and the check still runs on the unchanged text.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST(KibuContentCheck, ShippedShapeOfLevelPasses)
{
    EXPECT_EQ(Check([](std::string&) {}), std::vector<std::string>{});
}

TEST(KibuContentCheck, EachRuleNamesItsKey)
{
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
        std::string expected; // a part of the one line reported
    };
    // The path case moves the start 40 in from the left edge. The crossing case adds a leg along y
    // = 600 in front of the path, which the shot from the station crosses. The dialog case names
    // id 3 in a layout that has no dialogs.
    const std::vector<Case> cases = {
        {"path starts inside the screen", "spline path 0,200", "spline path 40,200", "starts inside the screen"},
        {"one weighted kind", "brick_weight/blue 10", "brick_weight/blue 0", "fewer than two kinds"},
        {"shot crosses the path", "spline path 0,200 512,100 512,450", "spline path 0,600 700,600 512,100 512,450",
         "crosses the path"},
        {"no slide", "brick_perc_speed 5", "brick_perc_speed 0", "root/kibu/brick_perc_speed: not above 0"},
        {"no bricks", "bricks_qty 20", "bricks_qty 0", "root/kibu/bricks_qty: not above 0"},
        {"closing dialog that does not exist", "last_victory_dialog_id -1", "last_victory_dialog_id 3",
         "names no dialog"},
        {"station off the screen", "teleport_brick_y 690", "teleport_brick_y 800", "off the screen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems = Check([&](std::string& text) { Replace(text, c.from, c.to); });
        // Exactly one line is expected, so each edit has to trip only its own rule.
        ASSERT_EQ(problems.size(), 1U) << (problems.empty() ? "" : problems.front());
        EXPECT_NE(problems.front().find(c.expected), std::string::npos) << problems.front();
    }
}

} // namespace
