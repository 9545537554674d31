/*
 * Tests each check by writing level.xml and common.xml into the current folder, then loading both
 * as configs. Each level comes from a layout text through the fixture's level writer, after which
 * a case may change the written tree. The first test checks that unchanged levels of three modes
 * pass. The second checks that each broken rule gives a line beginning with the expected text. The
 * last test covers the opening dialog: passing cases must give no lines, and failing ones exactly
 * one line with the expected beginning.
 */
#include "engine/config.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_minigame.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Defines two NPC kinds and a kern_h of 56; KW is replaced per call with the kern width under
// test.
const std::string kCommonText = R"(<?xml version="1.0" encoding="utf-8"?>
<root><chain_match kern_w="KW" kern_h="56"><npc_objects qty="2"/></chain_match></root>
)";

// Writes a level from a layout through the level writer, lets the case change its tree, then checks it.
std::vector<std::string> Check(const std::string& layoutText,
                               const std::function<void(level_text::xml_element&)>& change,
                               const std::string& kernW = "64")
{
    ContentFixture::WriteLevel(layoutText, change);
    std::string common = kCommonText;
    // The default width of "64" gives a valid pitch; the "kern of 0" case passes "0".
    common.replace(common.find("KW"), 2, kernW);
    TestSupport::WriteFile("common.xml", common);
    const auto level = CreateConfig("level.xml");
    const auto commonConfig = CreateConfig("common.xml");
    // The common config is passed as a non-null pointer, so the rules that need the common file
    // all run.
    return ContentCheck::CheckMinigameLevel(*level, commonConfig.get(), "level.xml");
}

// The base for most broken-rule cases. Its maps load as 4 x 2 pictures, and it has two NPC
// records, the second with a path spline, plus an exit spline.
const std::string kPattern = R"(level 3
mode pattern
cells
 N0  .   T2  S
   .   .   E   .
end
npc 0
npc 1 kind=1 at=100,700
path 1 stroll
spline stroll 100,700 @1,1
spline out @2,1 1000,400
exit_spline out
)";

TEST(MinigameContentCheck, ALevelFromTheWriterPasses)
{
    // The three levels cover a board mode with NPC records (pattern), a cell-exit mode (jam) and a
    // point-exit mode (tornado).
    EXPECT_EQ(Check(kPattern, [](level_text::xml_element&) {}), std::vector<std::string>{});
    EXPECT_EQ(Check("level 4\nmode jam\ncells\nN0 . E\nend\nnpc 0\n", [](level_text::xml_element&) {}),
              std::vector<std::string>{});
    EXPECT_EQ(Check("level 6\nmode tornado\nnpc 0 at=100,600\nexit 900,600\n", [](level_text::xml_element&) {}),
              std::vector<std::string>{});
}

TEST(MinigameContentCheck, EachBrokenRuleGivesItsLine)
{
    struct Case
    {
        const char* name;
        std::string layout;
        std::function<void(level_text::xml_element&)> change;
        std::string line;
        // The kern width given to the common file for this case.
        std::string kernW = "64";
    };
    // Builds a change that sets a single path in the written tree to a value.
    const auto set = [](const char* path, const char* value)
    { return [=](level_text::xml_element& root) { root.set(path, value); }; };
    const std::string jam = "level 4\nmode jam\ncells\nN0 . E\nend\nnpc 0\n";
    // Worked boundaries: x = 1030 is at or past the width, kind 2 is outside kinds 0 to 1, y = -4
    // is below 0, and a turn catch index of 1 needs 2 records where the level has 1.
    const Case cases[] = {
        {"kern of 0", kPattern, set("m_class_type", "8"),
         "content/level/common.xml: root/chain_match/kern_w: not above 0", "0"},
        {"composition's own kern",
         "level 5\nmode composition\nkey root/composition/kern_w 60\nkey root/composition/kern_h 52\ncells\nN0 "
         "E\nend\nnpc 0\n",
         set("composition/kern_h", "0"), "level.xml: root/composition/kern_h: not above 0"},
        {"maps of another size", kPattern, set("chain_match/width", "5"),
         "level.xml: root/chain_match/brick_map: content/level/level_003_brick_map.png is 4 x 2, the board 5 x 2"},
        {"missing map", kPattern, set("chain_match/stone_map", ""), "level.xml: root/chain_match/stone_map: missing"},
        {"exit off the screen", kPattern, set("pattern/exit_point_x", "1030"),
         "level.xml: root/pattern/exit_point_x: the exit 1030,426 is off the screen"},
        {"no exit picture", kPattern, set("pattern/exit_point_image", ""),
         "level.xml: root/pattern/exit_point_image: missing"},
        {"jam exit off the board", jam, set("jam/exit_point_cell_x", "3"),
         "level.xml: root/jam/exit_point_cell_x: the exit cell 3,0 is off the board"},
        {"jam cell centre off the screen", jam, set("chain_match/center_sx", "400"),
         "level.xml: root/jam/exit_point_cell_x: the exit cell's centre 1128,398 is off the screen"},
        {"no NPC record", kPattern, set("chain_match/npc/qty", "0"),
         "level.xml: root/chain_match/npc/qty: 0: this mode needs 1 NPC record(s)"},
        {"turn catch up to its catch index", "level 7\nmode turn_catch\ncells\nN0 E\nend\nnpc 0\n",
         set("turn_catch/npc_catch_index", "1"), "level.xml: root/chain_match/npc/qty: 1: this mode needs 2"},
        {"unknown NPC kind", kPattern, set("chain_match/npc/npc_1/id", "2"),
         "level.xml: root/chain_match/npc/npc_1/id: kind 2 is not one of the 2 NPC kinds"},
        {"NPC off the screen", kPattern, set("chain_match/npc/npc_0/y", "-4"),
         "level.xml: root/chain_match/npc/npc_0/x: the NPC"},
        {"spline without a file", kPattern, set("chain_match/npc/npc_1/path/spline_0", "content/spline/none.xml"),
         "level.xml: root/chain_match/npc/npc_1/path/spline_0: content/spline/none.xml has no length"},
        {"path spline not named", kPattern, set("chain_match/npc/npc_1/path/qty", "2"),
         "level.xml: root/chain_match/npc/npc_1/path/spline_1: missing"},
        {"spline of one point", kPattern,
         [](level_text::xml_element& root)
         {
             // Two equal points give a spline with no length, which falls below the one-pixel
             // minimum.
             TestSupport::WriteFile("dot.xml",
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                                    "<spline_params type=\"points_array\"/><points><p x=\"5\" y=\"5\" z=\"0\"/>"
                                    "<p x=\"5\" y=\"5\" z=\"0\"/></points></spline></spline_editor>");
             root.set("pattern/gui_npc_exit_spline", "dot.xml");
         },
         "level.xml: root/pattern/gui_npc_exit_spline: dot.xml has no length"},
        {"spline leaving the screen", kPattern,
         [](level_text::xml_element& root)
         {
             // The end point 0,500 maps to the screen point 512,-116, which is above the top edge.
             TestSupport::WriteFile("far.xml",
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                                    "<spline_params type=\"points_array\"/><points><p x=\"0\" y=\"0\" z=\"0\"/>"
                                    "<p x=\"0\" y=\"500\" z=\"0\"/></points></spline></spline_editor>");
             root.set("pattern/gui_npc_exit_spline", "far.xml");
         },
         "level.xml: root/pattern/gui_npc_exit_spline: far.xml leaves the screen at 512,"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Check(c.layout, c.change, c.kernW);
        // Every broken case must give at least one line; the check may report more than one.
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const std::string& line : lines)
            found = found || line.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found) << c.line << "\nbut got: " << lines.front();
    }
}

// The common file of the opening dialogs' cases: two speakers and one shared dialog, 100.
const std::string kDialogCommon = R"(<?xml version="1.0" encoding="utf-8"?>
<root><chain_match kern_w="64" kern_h="56"><npc_objects qty="2"/></chain_match>
<dialog><npc qty="2"><npc_0/><npc_1/></npc><dialogs qty="1"><dial_0 id="100" tut_num="0" text="ID_SHARED" npc_id="0"/>
</dialogs></dialog></root>
)";

// A level dialog, 200, opened by rule 0 as the board is in place.
const std::string kOpening = R"(key root/chain_match/dialogs/qty 1
key root/chain_match/dialogs/dial_0/id 200
key root/chain_match/dialogs/dial_0/tut_num 0
key root/chain_match/dialogs/dial_0/text ID_SAID
key root/chain_match/dialogs/dial_0/npc_id 1
key root/chain_match/dialogs/dial_0/next_dialog_id -1
key root/chain_match/dialogs/activates/qty 1
key root/chain_match/dialogs/activates/acti_0/dial_id 200
key root/chain_match/dialogs/activates/acti_0/type 0
key root/chain_match/dialogs/activates/acti_0/param_0 0
)";

// hasText knows only ID_SAID and ID_SHARED, so any other text key counts as missing.
std::vector<std::string> CheckOpening(const std::string& layoutText,
                                      const std::function<void(level_text::xml_element&)>& change)
{
    ContentFixture::WriteLevel(layoutText, change);
    TestSupport::WriteFile("common.xml", kDialogCommon);
    const auto level = CreateConfig("level.xml");
    const auto common = CreateConfig("common.xml");
    return ContentCheck::CheckOpeningDialog(
        *level, *common, [](const std::string& key) { return key == "ID_SAID" || key == "ID_SHARED"; }, "level.xml");
}

// The hero of the log jam stands on cell 0,0 (its centre at 536,398 on the screen); the tornado's at 100,600.
const std::string kJam = "level 4\nmode jam\ncells\nN0 . E\nend\nnpc 0\n" + kOpening;
// The tornado's hero stands at 100,600, its first NPC record.
const std::string kTornado = "level 6\nmode tornado\nnpc 0 at=100,600\nexit 900,600\n" + kOpening;

TEST(MinigameContentCheck, TheFirstLevelOpensWithADialogThatShowsItsText)
{
    // Builds a change that sets several paths at once; an empty list leaves the level as written.
    const auto set = [](std::vector<std::pair<const char*, const char*>> keys)
    {
        return [=](level_text::xml_element& root)
        {
            for (const auto& [path, value] : keys)
                root.set(path, value);
        };
    };
    const std::string rule = "chain_match/dialogs/activates/acti_0/";
    const auto key = [&](const char* name) { return (rule + name); };
    // The keys of rule 0, the only rule kOpening writes.
    const std::string p0 = key("param_0"), p1 = key("param_1"), p2 = key("param_2"), p3 = key("param_3"),
                      type = key("type"), dial = key("dial_id");
    struct Case
    {
        const char* name;
        // Refers to kJam or kTornado, which live for the whole program.
        const std::string& layout;
        std::function<void(level_text::xml_element&)> change;
        std::string line; // empty: the level passes
    };
    // Worked boundaries: param_0 of 100 passes and 101 fails. With kern_h 56 the reach is 28, so
    // 110,620 (about 22.4 from 100,600) passes and 100,630 (30 away) fails. Type 1 is neither type
    // 0 nor type 2. param_0 of 1 and param_3 of 1 each rule out type 2. npc_id 2 lies outside
    // speakers 0 to 1.
    const Case cases[] = {
        {"a level dialog as the board is in place", kJam, set({}), ""},
        {"within the first second", kJam, set({{p0.c_str(), "100"}}), ""},
        {"a shared dialog", kJam, set({{dial.c_str(), "100"}}), ""},
        {"the hero arriving at its place", kTornado,
         set({{type.c_str(), "2"}, {p1.c_str(), "110"}, {p2.c_str(), "620"}}), ""},
        {"the jam's hero arriving at its cell", kJam,
         set({{type.c_str(), "2"}, {p1.c_str(), "536"}, {p2.c_str(), "398"}}), ""},
        {"no rule", kJam, set({{"chain_match/dialogs/activates/qty", "0"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule opens a dialog as play starts (type 0 within 100 "
         "units, or type 2 on the hero at 536,398): the first jam level does not say what to do"},
        {"later than the first second", kJam, set({{p0.c_str(), "101"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule"},
        {"on the time left", kJam, set({{type.c_str(), "1"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule"},
        {"at a place the hero reaches later", kTornado,
         set({{type.c_str(), "2"}, {p1.c_str(), "100"}, {p2.c_str(), "630"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule"},
        {"on another character", kTornado,
         set({{type.c_str(), "2"}, {p0.c_str(), "1"}, {p1.c_str(), "100"}, {p2.c_str(), "600"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule"},
        {"only after the victory walk", kTornado,
         set({{type.c_str(), "2"}, {p3.c_str(), "1"}, {p1.c_str(), "100"}, {p2.c_str(), "600"}}),
         "level.xml: root/chain_match/dialogs/activates/qty: no rule"},
        {"a dialog nobody has", kJam, set({{dial.c_str(), "300"}}),
         "level.xml: root/chain_match/dialogs/activates/acti_0/dial_id: 300 names no dialog: the first jam level does "
         "not say what to do"},
        {"no window", kJam, set({{"chain_match/dialogs/dial_0/autoskip", "1"}}),
         "level.xml: root/chain_match/dialogs/dial_0/autoskip: set: no window shows (the opening dialog of the first "
         "jam level)"},
        {"nobody speaks", kJam, set({{"chain_match/dialogs/dial_0/npc_id", "2"}}),
         "level.xml: root/chain_match/dialogs/dial_0/npc_id: 2 is not one of the 2 speakers of "
         "content/level/common.xml: nobody speaks"},
        {"a text the registry lacks", kJam, set({{"chain_match/dialogs/dial_0/text", "ID_UNSAID"}}),
         "level.xml: root/chain_match/dialogs/dial_0/text: \"ID_UNSAID\" has no text in content/text.xml: the window "
         "stays empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = CheckOpening(c.layout, c.change);
        if (c.line.empty())
        {
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        // Each failing case must give exactly one line, so a single change cannot trigger more
        // than one fault unnoticed.
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_EQ(lines.front().rfind(c.line, 0), 0u) << c.line << "\nbut got: " << lines.front();
    }
}

} // namespace
