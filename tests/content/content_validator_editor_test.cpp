/*
 * Writes level.xml and common.xml to the current folder and runs CheckEditorLevel on them.
 * kFullLevel holds every attribute for bricks red and blue, so it passes. The tests then remove
 * attributes, or change which bricks are named, and compare the lines returned.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_editor.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Every attribute the editor's table edits, for bricks red and blue.
const std::string kFullLevel =
    R"(<root track="t.ogg" m_next_level="n.xml" m_prev_level="p.xml" m_last_level="0" bground_img="b.png" )"
    R"(current_time_of_day="0" m_perc_start="0" m_perc_end="0.1"><chain_match width="8" height="9" )"
    R"(gui_establish_sx="0" gui_establish_sy="0" fall_dir="3" core_whirlwind_switch_charge="50">)"
    R"(<brick_weight red="1" blue="2"/><bonus_dont_gen_override b0="0" b1="0" b2="0" b3="0" b4="0" b5="0" )"
    R"(b6="0"/></chain_match></root>)";

std::vector<std::string> Check(const std::string& level, const std::string& bricks)
{
    // The file system is created once and reused by later calls and tests.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    TestSupport::WriteFile("level.xml", "<?xml version=\"1.0\"?>\n" + level + "\n");
    TestSupport::WriteFile("common.xml",
                           "<?xml version=\"1.0\"?>\n<root><chain_match>" + bricks + "</chain_match></root>\n");
    const EngineQ::ConfigXML common("common.xml", GetFileSystem());
    const EngineQ::ConfigXML file("level.xml", GetFileSystem());
    return ContentCheck::CheckEditorLevel(file, &common, "level.xml");
}

const std::string kBricks = R"(<bricks qty="4"><brick_0/><brick_1 weight_pname="zero"/>)"
                            R"(<brick_2 weight_pname="red"/><brick_3 weight_pname="blue"/></bricks>)";

TEST(EditorContentCheck, EveryTableAttributeMustBeInTheLevel)
{
    EXPECT_EQ(Check(kFullLevel, kBricks), std::vector<std::string>{});

    std::string level = kFullLevel;
    // Removes fall_dir (13 characters with its trailing space) and the blue weight (9 characters
    // with its leading space). Each removal should give exactly one line.
    level.replace(level.find(R"(fall_dir="3" )"), 13, "");
    level.replace(level.find(R"( blue="2")"), 9, "");
    EXPECT_EQ(Check(level, kBricks),
              (std::vector<std::string>{
                  "level.xml: root/chain_match/brick_weight/blue: missing: the level editor shows \"can't load\" and "
                  "cannot save it",
                  "level.xml: root/chain_match/fall_dir: missing: the level editor shows \"can't load\" and cannot "
                  "save it"}));
}

// Only named bricks from 2 on have a weight row, so only they need a weight in the level.
TEST(EditorContentCheck, OnlyNamedBricksNeedAWeight)
{
    std::string level = kFullLevel;
    // 32 is the length of the original tag, which leaves only red's weight.
    level.replace(level.find(R"(<brick_weight red="1" blue="2"/>)"), 32, R"(<brick_weight red="1"/>)");
    const std::string unnamed_blue = R"(<bricks qty="4"><brick_1 weight_pname="blue"/><brick_2 weight_pname="red"/>)"
                                     R"(<brick_3/></bricks>)";
    // Here blue names brick 1 and brick 3 has no name, so the missing blue weight is not reported.
    // kBricks likewise names brick 1 "zero" with no weight in the level, and no line comes from
    // it.
    EXPECT_EQ(Check(level, unnamed_blue), std::vector<std::string>{});
    // kBricks names brick 3 blue, so the missing blue weight is the one line.
    EXPECT_EQ(Check(level, kBricks).size(), 1u) << "blue is named in the shipped common file";
}

} // namespace
