/*
 * Writes one level file per case and runs CheckMapPageValueKeys on it. Each page's complete level
 * must pass, and each dropped key must be named, in the order the problems are reported. Level
 * assembles a root holding a chain_match element and one page section. Callers pass both sets of
 * attributes as raw text, so cases differ only in which attributes they leave out.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_map_pages.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Every call overwrites the same level.xml, so cases must run one after another.
std::vector<std::string> Check(const std::string& level)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    TestSupport::WriteFile("level.xml", "<?xml version=\"1.0\"?>\n" + level + "\n");
    const EngineQ::ConfigXML file("level.xml", GetFileSystem());
    return ContentCheck::CheckMapPageValueKeys(file, "level.xml");
}

// Only the brick, stone and preset maps; turn-catch cases spell out their two maps separately.
const std::string kMaps = R"(brick_map="b.png" stone_map="s.png" preset_map="p.png")";

// The board attributes go on chain_match and the mode attributes on the page's own section.
std::string Level(int class_type, const std::string& section, const std::string& board, const std::string& mode)
{
    return "<root m_class_type=\"" + std::to_string(class_type) + "\"><chain_match " + board + "/><" + section + " " +
           mode + "/></root>";
}

TEST(MapPageContentCheck, EachPageNeedsEveryKeyItWrites)
{
    const std::string centre = R"(center_sx="0" center_sy="-3" )";
    const std::string points = R"(gui_npc_x="1" gui_npc_y="2" exit_point_x="3" exit_point_y="4" )";
    struct Case
    {
        const char* name;
        std::string level;
        std::vector<std::string> missing; // keys named by the problem lines, in order
    };
    const std::vector<Case> cases = {
        {"pattern, whole", Level(8, "pattern", centre + kMaps, points + R"(brick_collect_image_num="2")"), {}},
        {"pattern without the collect kind",
         Level(8, "pattern", centre + kMaps, points),
         {"root/pattern/brick_collect_image_num"}},
        {"composition, whole", Level(10, "composition", centre + kMaps, points + R"(puzzle_pieces_qty="12")"), {}},
        {"composition without the NPC point and the centre's y",
         Level(10, "composition", R"(center_sx="0" )" + kMaps,
               R"(exit_point_x="3" exit_point_y="4" puzzle_pieces_qty="12")"),
         {"root/chain_match/center_sy", "root/composition/gui_npc_x", "root/composition/gui_npc_y"}},
        {"turn catch needs only the centre and two maps",
         Level(11, "turn_catch", centre + R"(brick_map="b.png" stone_map="s.png")", ""),
         {}},
        {"turn catch without the centre's y",
         Level(11, "turn_catch", R"(center_sx="0" brick_map="b.png" stone_map="s.png")", ""),
         {"root/chain_match/center_sy"}},
        {"a chain level is not these pages' business", Level(3, "pattern", "", ""), {}},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> problems = Check(c.level);
        // Stops on a count mismatch so the index loop below stays inside both vectors.
        ASSERT_EQ(problems.size(), c.missing.size()) << c.name;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_EQ(problems[i].rfind("level.xml: " + c.missing[i] + ": missing", 0), 0u)
                << c.name << ": " << problems[i];
    }
}

TEST(MapPageContentCheck, ACompositionHasFewerThan255Pieces)
{
    const std::string keys = R"(gui_npc_x="1" gui_npc_y="2" exit_point_x="3" exit_point_y="4" )";
    const std::string board = R"(center_sx="0" center_sy="0" )" + kMaps;
    // 254 is the largest count accepted and 255 the smallest refused, which pins the limit's exact
    // boundary.
    EXPECT_TRUE(Check(Level(10, "composition", board, keys + R"(puzzle_pieces_qty="254")")).empty());
    const std::vector<std::string> problems =
        Check(Level(10, "composition", board, keys + R"(puzzle_pieces_qty="255")"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("root/composition/puzzle_pieces_qty: 255"), std::string::npos) << problems[0];
}

} // namespace
