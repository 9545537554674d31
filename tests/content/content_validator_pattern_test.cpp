// The pattern-board level rules on levels written by the level writer from small layouts.

#include "engine/config.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_pattern.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// drop_records: the written level's record list is emptied (the writer itself insists on record 0).
std::vector<std::string> Check(const std::string& cells, int collect, bool drop_records)
{
    // Builds a level-writer script for a class-8 pattern level with NPC record 0 and an exit, so
    // only the rule a case breaks should fail.
    const std::string text = "level 8\nmode pattern\nkey root/pattern/brick_collect_image_num " +
                             std::to_string(collect) + "\ncells\n" + cells + "end\nnpc 0 at=100,700\nexit 100,100\n";
    std::string document = level_text::level_document(
        minigame_levels::level_tree(ContentFixture::WriteLayout(text), ContentFixture::Facts()), "the test");
    // Replaces the 14 characters of the qty attribute's "1" form with qty 0. If the text is
    // absent, find gives npos and replace throws std::out_of_range.
    if (drop_records)
        document.replace(document.find("<npc qty=\"1\""), 14, "<npc qty=\"0\"");
    TestSupport::WriteFile("level.xml", document);
    // kern_w 64 and kern_h 56 set the neighbour reach. With 6 brick kinds, collect 6 is out of
    // range.
    TestSupport::WriteFile("common.xml", "<?xml version=\"1.0\"?>\n<root><chain_match kern_w=\"64\" kern_h=\"56\">"
                                         "<bricks qty=\"6\"/></chain_match></root>\n");
    const auto level = CreateConfig("level.xml");
    const auto common = CreateConfig("common.xml");
    return ContentCheck::CheckPatternLevel(*level, common.get(), "level.xml");
}

// Three rows of four cells: two kind-2 targets, one stone and one hole, with both targets in one
// region.
const std::string kGood = " .   T2  .   .\n"
                          "   .   T2  S   .\n"
                          " #   .   .   .\n";

// Column 2 is all holes: the targets left and right of it can never be joined.
const std::string kSplit = " .   T2  #   T2\n"
                           "   .   .   #   .\n"
                           " .   .   #   .\n"
                           "   .   .   #   .\n";

struct Case
{
    const char* name;
    std::string cells;
    int collect;
    bool drop_records;
    std::string expected; // a part of the only line; empty: no line
};

} // namespace

TEST(PatternLevelRules, Table)
{
    const Case cases[] = {
        {"a good board", kGood, 2, false, ""},
        {"collect kind of a plate", kGood, 1, false, "kinds 0 and 1 can never be picked"},
        {"collect kind beyond the kinds", kGood, 6, false, "is no brick kind"},
        {"no record 0", kGood, 2, true, "no record 0"},
        {"a target on a hole", " #T2 T2  .   .\n", 2, false, "target cell 0,0 is a hole"},
        {"a target on a stone", " ST2 T2  .   .\n", 2, false, "target cell 0,0 is a stone"},
        {"targets in two regions", kSplit, 2, false, "target cell 3,0 lies in another region"},
    };
    for (const Case& c : cases)
    {
        // Adds the case name to every failure raised in this iteration.
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Check(c.cells, c.collect, c.drop_records);
        if (c.expected.empty())
        {
            // gtest evaluates the streamed message only when the expectation fails, so front()
            // runs only on a non-empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // A wrong count ends the whole test here, so the lines below never read an empty list.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front());
        EXPECT_NE(lines.front().find(c.expected), std::string::npos) << lines.front();
        // rfind at position 0 tests the prefix: the line must start with the level file and a
        // root/ key.
        EXPECT_EQ(lines.front().rfind("level.xml: root/", 0), 0u) << lines.front();
    }
}
