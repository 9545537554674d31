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
    common.replace(common.find("KW"), 2, kernW);
    TestSupport::WriteFile("common.xml", common);
    const auto level = CreateConfig("level.xml");
    const auto commonConfig = CreateConfig("common.xml");
    return ContentCheck::CheckMinigameLevel(*level, commonConfig.get(), "level.xml");
}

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
        std::string kernW = "64";
    };
    const auto set = [](const char* path, const char* value)
    { return [=](level_text::xml_element& root) { root.set(path, value); }; };
    const std::string jam = "level 4\nmode jam\ncells\nN0 . E\nend\nnpc 0\n";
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
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const std::string& line : lines)
            found = found || line.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found) << c.line << "\nbut got: " << lines.front();
    }
}

} // namespace
