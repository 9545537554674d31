/*
 * Tests the minigame level tool. parse_layout reads a layout with a mode into a minigame_layout,
 * using common_facts for the kern size and the brick weight names. cell_centre maps grid cells to
 * screen points, map_pixels, level_tree and level_xml render the layout, and write_level writes
 * its pictures, splines and level file. Results are read back through the game's own config, image
 * and spline readers, which need CreateFileSystem called first.
 */
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using minigame_levels::point;

// kern 64 x 56: step x 96, step y 28.
minigame_levels::common_facts Common()
{
    // With a step of 96 x 28, cell_centre gives 536,398 for cell 0,0 before any centre offset; the
    // cases below build on that.
    minigame_levels::common_facts facts;
    facts.kern_w = 64.0f;
    facts.kern_h = 56.0f;
    // Each name becomes a brick_weight key: red takes the layout's 10, and blue, given no value,
    // is written as 0.
    facts.weight_names = {"red", "blue"};
    return facts;
}

// A 4 x 2 board: N0 at 0,0 places NPC 0, E at 2,1 is the exit, S and T0S make stone cells at 3,0
// and 3,1, and T2 is a preset at 0,1. NPC 1 stands at a given point and walks the splines stroll,
// then back.
const std::string kPattern = R"(# a small pattern level
level 12
mode pattern
key root/m_next_level content/level/level_013.xml
key root/chain_match/brick_weight/red 10
key root/chain_match/center_sx -100
cells
 N0  .   #   S
   T2  .   E   T0S
end
npc 0 kind=0
npc 1 kind=2 at=100,700 idle=1
path 1 stroll back
spline stroll 100,700 @0,1 300,650
spline back 300,650 100,700
spline out @2,1 1000,400
exit_spline out
)";

minigame_levels::minigame_layout Parsed(const std::string& text)
{
    // "t" is the file name that prefixes every error line.
    minigame_levels::parse_result parsed = minigame_levels::parse_layout(text, "t", Common());
    // The message after << is built only when the expectation fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    return parsed.layout;
}

TEST(MinigameLevels, CellCentresFollowTheStaggeredGrid)
{
    minigame_levels::minigame_layout layout;
    layout.mode = minigame_levels::find_mode("pattern");
    struct Case
    {
        int x, y;
        point centre;
    };
    // Even half rows a quarter step left, odd ones right; -1 is odd; truncated toward zero.
    const Case cases[] = {{0, 0, {536, 398}}, {1, 1, {680, 426}}, {2, 4, {728, 510}}, {0, -1, {584, 370}}};
    for (const Case& c : cases)
        EXPECT_EQ(minigame_levels::cell_centre(layout, Common(), c.x, c.y), c.centre) << c.x << "," << c.y;
    // The centre offset is added before truncation: 536 - 100.5 = 435.5 becomes 435, and 398 +
    // 0.75 = 398.75 becomes 398.
    layout.keys = {{"root/chain_match/center_sx", "-100.5"}, {"root/chain_match/center_sy", "0.75"}};
    EXPECT_EQ(minigame_levels::cell_centre(layout, Common(), 0, 0), (point{435, 398}));
    // Composition places its pieces by its own kern pair.
    layout.mode = minigame_levels::find_mode("composition");
    // Composition reads its kern pair under root/composition, not from common_facts.
    layout.keys = {{"root/composition/kern_w", "40"}, {"root/composition/kern_h", "40"}};
    EXPECT_EQ(minigame_levels::cell_centre(layout, Common(), 0, 0), (point{527, 394}));
}

TEST(MinigameLevels, LayoutBecomesMapsAndEveryKeyTheGameAndEditorRead)
{
    const minigame_levels::minigame_layout layout = Parsed(kPattern);
    ASSERT_EQ(layout.width, 4);
    ASSERT_EQ(layout.height, 2);
    // Every cell but "#" is open in the brick map, and only S cells are white in the stone map
    // (indexes 3 and 7).
    const std::uint32_t open = 0xFFFFFF00u;
    const std::uint32_t black = 0xFF000000u;
    EXPECT_EQ(minigame_levels::map_pixels(layout, "brick_map"),
              (std::vector<std::uint32_t>{open, open, black, open, open, open, open, open}));
    EXPECT_EQ(minigame_levels::map_pixels(layout, "stone_map"),
              (std::vector<std::uint32_t>{black, black, black, 0xFFFFFFFFu, black, black, black, 0xFFFFFFFFu}));
    // A T preset stores its kind plus one in the red byte: T2 at index 4 gives 3, and T0S at index
    // 7 gives 1. So "T needs a kind from 0 to 254" keeps the stored byte within 255.
    EXPECT_EQ(minigame_levels::map_pixels(layout, "preset_map"),
              (std::vector<std::uint32_t>{black, black, black, black, 0xFF030000u, black, black, 0xFF010000u}));

    // The grid's points are cell centres with the layout's centre offset; "@" points too.
    ASSERT_EQ(layout.npcs.size(), 2u);
    // N0 at cell 0,0 gives 536 - 100 = 436, 398.
    EXPECT_EQ(layout.npcs[0].at, (point{436, 398}));
    // E at cell 2,1 gives 536 + 48 + 2 x 96 - 100 = 676, and y 398 + 28 = 426.
    EXPECT_EQ(*layout.exit, (point{676, 426}));
    // "@0,1" in the stroll spline gives 584 - 100 = 484, 426.
    EXPECT_EQ(layout.splines[0].points[1], (point{484, 426}));

    const level_text::xml_element root = minigame_levels::level_tree(layout, Common());
    struct Key
    {
        const char* path;
        const char* value;
    };
    // Keys absent from the layout are still written, with values such as 0 or an empty string. NPC
    // 1's id 2 comes from kind=2, and its path qty 2 from the two splines on its path line.
    const Key keys[] = {
        {"m_class_type", "8"},
        {"m_next_level", "content/level/level_013.xml"},
        {"m_prev_level", ""},
        {"track", ""},
        {"m_last_level", "0"},
        {"bground_img", ""},
        {"lose_time", "0"},
        {"current_time_of_day", "0"},
        {"m_perc_start", "0"},
        {"m_perc_end", "0"},
        {"chain_match/width", "4"},
        {"chain_match/height", "2"},
        {"chain_match/center_sx", "-100"},
        {"chain_match/center_sy", "0"},
        {"chain_match/gui_establish_sx", "1024"},
        {"chain_match/gui_establish_sy", "0"},
        {"chain_match/fall_dir", "0"},
        {"chain_match/core_whirlwind_switch_charge", "0"},
        {"chain_match/brick_weight/red", "10"},
        {"chain_match/brick_weight/blue", "0"},
        {"chain_match/bonus_dont_gen_override/b0", "1"},
        {"chain_match/bonus_dont_gen_override/b6", "1"},
        {"chain_match/dialogs/activates/qty", "0"},
        {"chain_match/water/water_on", "0"},
        {"butterfly/butterfly_on", "0"},
        {"chain_match/brick_map", "content/level/level_012_brick_map.png"},
        {"chain_match/stone_map", "content/level/level_012_stone_map.png"},
        {"chain_match/preset_map", "content/level/level_012_preset_map.png"},
        {"chain_match/npc/qty", "2"},
        {"chain_match/npc/npc_0/id", "0"},
        {"chain_match/npc/npc_0/x", "436"},
        {"chain_match/npc/npc_0/path/qty", "0"},
        {"chain_match/npc/npc_1/id", "2"},
        {"chain_match/npc/npc_1/y", "700"},
        {"chain_match/npc/npc_1/idle", "1"},
        {"chain_match/npc/npc_1/path/qty", "2"},
        {"chain_match/npc/npc_1/path/spline_1", "content/spline/level_012_back.xml"},
        {"pattern/exit_point_x", "676"},
        {"pattern/exit_point_y", "426"},
        {"pattern/exit_point_image", "content/texture/minigame/exit.png"},
        {"pattern/gui_npc_exit_spline", "content/spline/level_012_out.xml"},
        {"pattern/gui_npc_x", "436"},
        {"pattern/gui_npc_y", "398"},
    };
    const std::string text = minigame_levels::level_xml(layout, Common());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u);
    // Through the game's own configuration reader.
    TestSupport::WriteFile("level.xml", text);
    // The config reader needs the file system made first; level.xml is read from the working
    // folder.
    CreateFileSystem(1);
    const auto config = CreateConfig("level.xml");
    for (const Key& key : keys)
    {
        const std::string path = std::string("root/") + key.path;
        // GetStringDef returns "<missing>" for an absent key, so a key left out fails differently
        // from one written empty.
        EXPECT_STREQ(config->GetStringDef(path, "<missing>"), key.value) << path << "\n" << text;
    }
    // No mode's keys but the level's own: the other modes' elements stay out.
    EXPECT_FALSE(root.has("jam/exit_point_cell_x"));
}

TEST(MinigameLevels, SingleNpcModesWriteTheirOwnPlaces)
{
    // A 3 x 2 jam board with N0 at 0,0 and E at 2,0: this mode writes cell numbers
    // (exit_point_cell_x 2) instead of screen points.
    const minigame_levels::minigame_layout jam = Parsed("level 5\nmode jam\ncells\n N0 . E\n   . . .\nend\nnpc 0\n");
    const level_text::xml_element jam_root = minigame_levels::level_tree(jam, Common());
    const std::string jam_text = minigame_levels::level_xml(jam, Common());
    for (const char* part : {"gui_npc_cell_x=\"0\"", "gui_npc_cell_y=\"0\"", "exit_point_cell_x=\"2\"",
                             "brick_map=\"content/level/level_005_brick_map.png\""})
        EXPECT_NE(jam_text.find(part), std::string::npos) << part << "\n" << jam_text;
    // Jam writes no stone map and no NPC list, although its brick map is still written.
    EXPECT_FALSE(jam_root.has("chain_match/stone_map"));
    EXPECT_FALSE(jam_root.has("chain_match/npc/qty"));

    const minigame_levels::minigame_layout tornado =
        Parsed("level 6\nmode tornado\nnpc 0 at=200,600\nexit 900,600\nspline out 900,600 1000,500\nexit_spline out\n");
    const std::string tornado_text = minigame_levels::level_xml(tornado, Common());
    for (const char* part : {"m_class_type=\"6\"", "width=\"0\"", "gui_npc_x=\"200\"", "exit_point_x=\"900\"",
                             "gui_npc_exit_spline=\"content/spline/level_006_out.xml\""})
        EXPECT_NE(tornado_text.find(part), std::string::npos) << part << "\n" << tornado_text;

    // Turn catch reads its exit spline under the pattern element.
    const minigame_levels::minigame_layout catcher =
        Parsed("level 11\nmode turn_catch\ncells\n N0 E\nend\nnpc 0\nspline out @1,0 1000,10\nexit_spline out\n");
    // The exit spline lands under "pattern" even though the mode is turn_catch.
    EXPECT_TRUE(minigame_levels::level_tree(catcher, Common()).has("pattern/gui_npc_exit_spline"));
}

TEST(MinigameLevels, FaultsNameTheirLine)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::string head = "level 1\nmode pattern\n";
    // Expected texts are matched as substrings, so cases whose line number is not checked leave
    // out the "t:N:" prefix.
    const Case cases[] = {
        {"unknown mode", "level 1\nmode chess\n", "t:2: \"mode\" takes one of jam, tornado"},
        {"no mode", "level 1\n", "t:1: no \"mode\" line"},
        {"stone where no stone map is read", "level 1\nmode jam\ncells\nS N0 E\nend\n",
         "t:4: \"S\": this mode reads no stone map"},
        {"preset beyond a byte", head + "cells\nT255\nend\n", "t:4: \"T255\": T needs a kind from 0 to 254"},
        {"board without a grid", head + "npc 0 at=1,1\nexit 2,2\n", "t:4: no board"},
        {"grid in a mode without a board", "level 1\nmode tornado\ncells\n.\nend\n", "t:5: tornado has no board"},
        {"records out of order", head + "cells\n.\nend\nnpc 1\n", "t:6: \"npc\" takes the next record number, 0"},
        {"list mode without records", head + "cells\nE .\nend\n", "t:5: no \"npc\" line"},
        {"no exit", head + "cells\nN0 .\nend\nnpc 0\n", "t:6: no exit"},
        {"exit off the screen", head + "cells\nN0 .\nend\nnpc 0\nexit 1024,10\n",
         "t:7: the exit 1024,10 is off the screen"},
        {"NPC off the screen", head + "cells\nE .\nend\nnpc 0 at=-1,5\n", "NPC record 0 at -1,5 is off the screen"},
        {"NPC placed twice", head + "cells\nN0 E\nend\nnpc 0 at=5,5\n", "NPC record 0 is placed twice"},
        {"exit on a stone", head + "cells\nES N0\nend\nnpc 0\n", "cell 0,0: an NPC or the exit on a hole or a stone"},
        {"jam exit given as a point", "level 1\nmode jam\ncells\nN0 .\nend\nnpc 0\nexit 5,5\n",
         "the exit of this mode is a cell"},
        {"jam NPC given as a point", "level 1\nmode jam\ncells\nE .\nend\nnpc 0 at=5,5\n",
         "NPC record 0: the NPC of this mode stands on a cell, mark it N0"},
        {"a second NPC in a single-NPC mode", "level 1\nmode kibu\nnpc 0 at=5,5\nnpc 1 at=6,6\nexit 9,9\n",
         "kibu has one NPC only"},
        {"spline without length", head + "cells\nN0 E\nend\nnpc 0\nspline s 5,5 5,5\nexit_spline s\n",
         "t:7: spline \"s\" has no length"},
        {"spline of one point", head + "cells\nN0 E\nend\nnpc 0\nspline s 5,5\n", "spline \"s\" has no length"},
        {"spline off the screen", head + "cells\nN0 E\nend\nnpc 0\nspline s 5,5 5,800\n",
         "t:7: spline \"s\": 5,800 is off the screen"},
        {"spline cell off the board", head + "cells\nN0 E\nend\nnpc 0\nspline s 5,5 @3,0\n",
         "t:7: @3,0 is not a cell of the board"},
        {"path to an unknown spline", head + "cells\nN0 E\nend\nnpc 0\npath 0 walk\n",
         "NPC record 0: no spline \"walk\""},
        {"exit spline in a mode without one",
         "level 1\nmode jam\ncells\nN0 E\nend\nnpc 0\nspline s 5,5 6,6\nexit_spline s\n", "jam walks no exit spline"},
        {"spline name that is no file name", head + "spline ../x 1,1 2,2\n", "t:3: spline name \"../x\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A faulty text may give several errors; the case passes when any one of them holds the
        // expected text.
        const std::vector<std::string> errors = minigame_levels::parse_layout(c.text, "t", Common()).errors;
        ASSERT_FALSE(errors.empty());
        bool found = false;
        for (const std::string& error : errors)
            found = found || error.find(c.error) != std::string::npos;
        // errors.front() is defined here because the ASSERT above stopped the case on an empty
        // list.
        EXPECT_TRUE(found) << c.error << "\nbut got: " << errors.front();
    }
}

TEST(MinigameLevels, WrittenFilesReadBackThroughTheGameReaders)
{
    const minigame_levels::minigame_layout layout = Parsed(kPattern);
    CreateFileSystem(1);
    // Writing is allowed only around write_level and switched off again before the files are read
    // back.
    FileSystemSetWritable(true);
    // "." is the test's temporary working folder, so the level lands under ./content there.
    ASSERT_TRUE(minigame_levels::write_level(layout, Common(), "."));
    FileSystemSetWritable(false);

    const auto stones = ImageLib::LoadImage("content/level/level_012_stone_map.png", false);
    ASSERT_TRUE(stones);
    ASSERT_EQ(stones->GetWidth(), 4);
    ASSERT_EQ(stones->GetHeight(), 2);
    // Index 3 is cell 3,0, the S cell, so it is white, while cell 0,0 is black.
    EXPECT_EQ(stones->GetBits()[3], 0xFFFFFFFFu);
    EXPECT_EQ(stones->GetBits()[0], 0xFF000000u);
    // No .tmp file may be left beside the brick map once writing is done.
    EXPECT_FALSE(TestSupport::FileExists("content/level/level_012_brick_map.png.tmp"));

    // Splines are centred on the screen with y up.
    const auto spline = SplineQ::CreateSplineFromFile("content/spline/level_012_stroll.xml");
    ASSERT_EQ(spline->GetValueCount(), 9);
    EXPECT_GT(spline->GetLength(), 0.0f);
    const auto& values = dynamic_cast<const SplineQ::SplineLinear&>(*spline).GetValues();
    // x is shifted by 512 and y is flipped around 384: the first point, 100,700, becomes -412,
    // -316.
    EXPECT_EQ(values[0], 100.0f - 512.0f);
    EXPECT_EQ(values[1], 384.0f - 700.0f);

    const auto level = CreateConfig("content/level/level_012.xml");
    EXPECT_EQ(level->GetInt("root/m_class_type"), 8);
    // spline_0 is stroll, the first name on NPC 1's path line, and spline_1 is back.
    EXPECT_STREQ(level->GetString("root/chain_match/npc/npc_1/path/spline_0"), "content/spline/level_012_stroll.xml");
}

} // namespace
