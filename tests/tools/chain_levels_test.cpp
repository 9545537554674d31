/*
 * Tests the chain level layout tool. parse_layout reads a text layout (level number, keys, a cell
 * grid, then npc, path and stage lines) into a level_layout plus a list of errors. map_pixels
 * turns the layout into one 32-bit word per cell for a named map, and level_xml writes the level
 * file. The first test walks a good layout through all three; the second holds each fault to its
 * exact message, prefixed with the file name and the line where the fault is found.
 */
#include "tools/chain_levels/level_layout.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A 4 x 3 board: cells are split by whitespace, so the indented second row is still four cells
// wide. The C0 cell at column 2, row 1 is the one that "npc 0" binds to, and "path 0" starts from
// it.
const std::string kGood = R"(# a small level
level 7
key root/m_next_level content/level/level_008.xml
key root/m_prev_level
key root/chain_match/fall_dir 3
cells
 .   #   ~   S
   L2  O0  C0  K3B1
 O1  .   .   .
end
npc 0 action_mode=1
path 0 2,1 3,0
stage 0 1 0
)";

TEST(ChainLevels, LayoutBecomesKeysAndMaps)
{
    const chain_levels::parse_result parsed = chain_levels::parse_layout(kGood, "good.txt");
    // The message after << is built only when the assertion fails, so front() is never called on
    // an empty list.
    ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    const chain_levels::level_layout& layout = parsed.layout;
    EXPECT_EQ(layout.number, 7);
    EXPECT_EQ(layout.width, 4);
    EXPECT_EQ(layout.height, 3);
    ASSERT_EQ(layout.npcs.size(), 1u);
    // The character's place comes from its C0 cell in the grid, not from its npc line.
    EXPECT_EQ(std::make_pair(layout.npcs[0].x, layout.npcs[0].y), std::make_pair(2, 1));

    // Words exactly as the game reads them, row by row.
    struct Case
    {
        const char* map;
        std::vector<std::uint32_t> words;
    };
    const std::uint32_t W = 0xFFFFFFFFu;
    // Words are row-major, index y * 4 + x. For example, "#" at 1,0 gives 0xFF000000 at index 1,
    // and O0 at 1,1 and O1 at 0,2 give red bytes 1 and 2 at indexes 5 and 8, one above each mark's
    // number.
    const Case cases[] = {
        {"brick_map", {W, 0xFF000000u, 0xFFFF0000u, W, W, W, W, W, W, W, W, W}},
        {"stone_map", {0, 0, 0, W, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"chained_map", {0, 0, 0, 0, 0xFF020000u, 0, 0, 0, 0, 0, 0, 0}},
        {"spec_item_map", {0, 0, 0, 0, 0, 0xFF010000u, 0, 0, 0xFF020000u, 0, 0, 0}},
        {"preset_map", {0, 0, 0, 0, 0, 0, 0, 0xFF040200u, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        // The whole vector is compared, so its length must also be width x height.
        EXPECT_EQ(chain_levels::map_pixels(layout, c.map), c.words);
    }

    const std::string xml = chain_levels::level_xml(layout);
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"", 0), 0u);
    // Each fragment must appear verbatim, so attribute order and spacing are part of the expected
    // output. The path and stage fragments count their values: "path 0 2,1 3,0" gives qty 2, and
    // "stage 0 1 0" gives qty 2 with i0 1 and i1 0.
    for (const char* part :
         {"<root m_next_level=\"content/level/level_008.xml\" m_prev_level=\"\" m_last_level=\"0\">",
          "<chain_match fall_dir=\"3\" width=\"4\" height=\"3\" brick_map=\"content/level/level_007_brick_map.png\"",
          // Every key of the level editor's table is written, with the game's reading of a missing one.
          "preset_map=\"content/level/level_007_preset_map.png\" gui_establish_sx=\"0\" gui_establish_sy=\"0\">",
          "<npc_0 id=\"0\" x=\"2\" y=\"1\" action_mode=\"1\">", "<action_stage qty=\"2\" i0=\"1\" i1=\"0\" />",
          "<path_0 qty=\"2\" x0=\"2\" y0=\"1\" x1=\"3\" y1=\"0\" />",
          "<bonus_dont_gen_override b0=\"0\" b1=\"0\" b2=\"0\" b3=\"0\" b4=\"0\" b5=\"0\" b6=\"0\" />"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(ChainLevels, FaultsNameTheirLine)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> errors;
    };
    // Each line number is the line where the parser notices the fault: a C2 cell with no npc line
    // is reported at the "end" line, 4, and a ragged grid at the row that differs.
    const Case cases[] = {
        {"unknown mark", "level 1\ncells\n. Q\nend\n", {"t:3: \"Q\": unknown mark 'Q'"}},
        {"preset kind of a character cell",
         "level 1\ncells\n. K1\nend\n",
         {"t:3: \"K1\": K needs a brick kind of 2 or more"}},
        {"no locks", "level 1\ncells\nL0 .\nend\n", {"t:3: \"L0\": L needs a lock count of 1 or more"}},
        {"ragged rows", "level 1\ncells\n. .\n. . .\nend\n", {"t:4: row 1 has 3 cells, row 0 has 2"}},
        {"unknown directive", "level 1\nboard 3\ncells\n.\nend\n", {"t:2: unknown directive \"board\""}},
        {"no level", "cells\n. .\nend\n", {"t:3: no \"level\" line"}},
        {"open grid", "level 1\ncells\n. .\n", {"t:3: \"cells\" without \"end\""}},
        {"character without its line", "level 1\ncells\n. C2\nend\n", {"t:4: cell 1,0: C2 has no \"npc 2\" line"}},
        {"character line without its cell",
         "level 1\ncells\n. .\nend\nnpc 0\n",
         {"t:5: character kind 0 has no C0 cell in the grid"}},
        {"path before its character",
         "level 1\ncells\n. C0\nend\npath 0 1,0\nnpc 0\n",
         {"t:5: no \"npc 0\" line before this one"}},
        {"path off the board",
         "level 1\ncells\n. C0\nend\nnpc 0\npath 0 1,0 2,0\n",
         {"t:6: character kind 0: path cell 2,0 is off the board"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Whole vectors are compared, so each faulty text must give exactly this one message.
        EXPECT_EQ(chain_levels::parse_layout(c.text, "t").errors, c.errors);
    }
    // 64 x 33 cells: one row more than the search allows.
    std::string rows = "level 1\ncells\n";
    for (int y = 0; y < 33; ++y)
    {
        for (int x = 0; x < 64; ++x)
            rows += ". ";
        rows += "\n";
    }
    rows += "end\n";
    EXPECT_EQ(chain_levels::parse_layout(rows, "t").errors,
              std::vector<std::string>{"t:36: a board of 64 x 33 cells: it needs 1 to 2048"});
}

} // namespace
