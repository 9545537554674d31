/*
 * Builds a turn-catch level from a text layout, replacing ROWS with two half rows, and writes it
 * through ContentFixture::WriteLevel. An optional change is applied to the XML root, and then the
 * check runs on level.xml. The fully ringed layout must give no lines. Each broken case only needs
 * some line containing its text, so several expected texts are tails of the full message.
 */
#include "engine/config.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_turn_catch.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A 5 x 9 board: a 3-cell-wide playing area inside a ring of closed cells, a stone at (2, 3), the catch cell
// (2, 4) in the middle; ROWS stands for half rows 4 and 5, which the cases change.
const std::string kLayout = R"(level 11
mode turn_catch
key root/turn_catch/npc_catch_index 1
key root/turn_catch/npc_catch_x 2
key root/turn_catch/npc_catch_y 4
cells
 #   #   #   #   #
   #   #   #   #   #
 #   .   .   .   #
   #   .   S   .   #
ROWS
 #   .   .   .   #
   #   #   #   #   #
 #   #   #   #   #
end
npc 0 at=100,600
npc 1 kind=1 at=300,300
exit 900,600
)";

// The change receives the level's XML root, so the cases' paths leave out the leading "root/".
std::vector<std::string> Check(const std::string& rows, const std::function<void(level_text::xml_element&)>& change)
{
    std::string text = kLayout;
    // The 4 is the length of "ROWS".
    text.replace(text.find("ROWS"), 4, rows);
    ContentFixture::WriteLevel(text, change);
    const auto level = CreateConfig("level.xml");
    return ContentCheck::CheckTurnCatchLevel(*level, "level.xml");
}

// Closes both half rows at each end around three playing cells each.
const std::string kRing = " #   .   .   .   #\n   #   .   .   .   #";

TEST(TurnCatchContentCheck, ARingedBoardWithTheCreatureOnAPlayingCellPasses)
{
    EXPECT_EQ(Check(kRing, [](level_text::xml_element&) {}), std::vector<std::string>{});
}

TEST(TurnCatchContentCheck, EachBrokenRuleGivesItsLine)
{
    struct Case
    {
        const char* name;
        std::string rows; // half rows 4 and 5
        std::function<void(level_text::xml_element&)> change;
        std::string line;
    };
    // Copies path and value into the returned lambda so it outlives this call.
    const auto set = [](const char* path, const char* value)
    { return [=](level_text::xml_element& root) { root.set(path, value); }; };
    const auto none = [](level_text::xml_element&) {};
    // The catch cell (2, 4) and index 1 pass in the base layout. Moving y to 3 puts the creature
    // on the stone at (2, 3), and y 12 lies past the board's 9 rows. Index 2 fails because the
    // layout has only npc 0 and npc 1.
    const Case cases[] = {
        {"the ring open on the left", " .   .   .   .   #\n   #   .   .   .   #", none,
         "level.xml: root/chain_match/brick_map: playing cells on the board's border, outside the ring of closed "
         "cells: 0,4"},
        // An even half row's last cell has no neighbour further right: only the odd rows reach the border there.
        {"the ring open on the right", " #   .   .   .   #\n   #   .   .   .   .", none,
         "outside the ring of closed cells: 4,5"},
        {"the creature on a stone", kRing, set("turn_catch/npc_catch_y", "3"),
         "level.xml: root/turn_catch/npc_catch_x: the catch cell, with its deviations, reaches cells that are no "
         "playing cell: 2,3"},
        {"the creature on a closed cell", " #   .   #   .   #\n   #   .   .   .   #", none,
         "that are no playing cell: 2,4"},
        {"a deviation into the ring", kRing, set("turn_catch/npc_catch_x_deviation", "2"),
         "that are no playing cell: 0,4 4,4"},
        {"the creature off the board", kRing, set("turn_catch/npc_catch_y", "12"), "that are no playing cell: 2,12"},
        {"a catch index beyond the characters", kRing, set("turn_catch/npc_catch_index", "2"),
         "level.xml: root/turn_catch/npc_catch_index: 2 names none of the level's 2 characters"},
        {"no brick map", kRing, set("chain_match/brick_map", "missing.png"),
         "level.xml: root/chain_match/brick_map: \"missing.png\" does not load"},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> lines = Check(c.rows, c.change);
        // On failure it prints only the first line returned, or "no line".
        EXPECT_TRUE(ContentFixture::HasLineWith(lines, c.line))
            << c.name << ": " << (lines.empty() ? std::string("no line") : lines.front());
    }
}

} // namespace
