/*
 * Builds small chain levels and common files on disk, runs the chain board and kind-picture rules
 * on them, and compares the exact lines each gives. ChainLevel holds a good board, and each case
 * of the first test changes one thing in it. Check writes the four cell maps as PNGs and the two
 * XML files into the current folder, reads them back through the configuration reader and passes
 * them to CheckChainBoard. The second test writes one object kind and one character kind, drops
 * one picture key per case and expects that key's line alone.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/content/content_validator_chain.hpp"
#include "tests/support/test_files.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A white word in the stone map marks a stone; the case with 0xFFFFFFFE shows that a word just
// below it does not.
constexpr std::uint32_t kStone = 0xFFFFFFFFu;
// Opaque black in the brick map makes a hole, which closes a cell just as a stone does.
constexpr std::uint32_t kHole = 0xFF000000u;
// Puts r in bits 16 to 23 over full alpha. In the spec map red r gives object kind r - 1, so
// Red(1) is exit kind 0, Red(2) the collectable and Red(3) kind 2, which the common file lacks.
constexpr std::uint32_t Red(int r)
{
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16;
}

// A board and what the level and common files say about it; each case changes one thing of a good level.
struct ChainLevel
{
    int width = 6;
    int height = 12;
    // The cases show that 3 falls down and 0 falls up.
    int fallDir = 3;
    // Only the cells that differ from a map's background, keyed by (x, y); a map left empty is
    // written all background.
    std::map<std::pair<int, int>, std::uint32_t> brick, stone, spec, preset;
    // One character at 2,10 with one path 2,10, 2,8, 2,6, which starts on its cell and ends on the
    // exit at 2,6; the good-level case shows the check accepts it.
    std::string npcs = R"(<npc qty="1"><npc_0 id="0" x="2" y="10"><path qty="1">)"
                       R"(<path_0 qty="3" x0="2" y0="10" x1="2" y1="8" x2="2" y2="6"/></path></npc_0></npc>)";
    int objectKinds = 2; // kind 0 the exit (type 1), kind 1 a collectable

    // The exit that the default path ends on.
    ChainLevel() { spec[{2, 6}] = Red(1); }
};

// Returns void because ASSERT_TRUE returns from the enclosing function on failure, which gtest
// allows only in void functions.
void Map(const std::string& name, const ChainLevel& level, const std::map<std::pair<int, int>, std::uint32_t>& cells,
         std::uint32_t background)
{
    const auto image = ImageLib::Image::Create(level.width, level.height);
    // Fills every pixel first, so the brick map starts as all bricks (white) and the other maps
    // start as all zero.
    for (int i = 0; i < level.width * level.height; ++i)
        image->GetBits()[i] = background;
    for (const auto& [cell, word] : cells)
        image->GetBits()[cell.first + level.width * cell.second] = word;
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

std::vector<std::string> Check(const ChainLevel& level)
{
    // The file system is made on the first call and kept for all later calls and for the second
    // test.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    // Maps are written only for a positive size of at most 4096 cells. So 64 x 33 (2112 cells)
    // gets its maps and still meets the size rule, while 6 x -4 gets none.
    const bool maps = level.width > 0 && level.height > 0 && level.width * level.height <= 4096;
    if (maps)
    {
        Map("brick.png", level, level.brick, 0xFFFFFFFFu);
        Map("stone.png", level, level.stone, 0);
        Map("spec.png", level, level.spec, 0);
        Map("preset.png", level, level.preset, 0);
    }
    // The map names in the level are the files just written; CheckChainBoard reads them from the
    // current folder.
    TestSupport::WriteFile(
        "level.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root m_class_type=\"3\"><chain_match width=\"" +
                         std::to_string(level.width) + "\" height=\"" + std::to_string(level.height) +
                         "\" fall_dir=\"" + std::to_string(level.fallDir) +
                         "\" brick_map=\"brick.png\" stone_map=\"stone.png\" spec_item_map=\"spec.png\" "
                         "preset_map=\"preset.png\">" +
                         level.npcs + "</chain_match></root>\n");
    // Kind 0 has type 1 (the exit) and kind 1 has type 0; qty decides how many of the two kinds
    // count.
    TestSupport::WriteFile("common.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><chain_match><spec_objects "
                                         "qty=\"" +
                                             std::to_string(level.objectKinds) +
                                             "\"><spec_obj_0 type=\"1\"/><spec_obj_1 type=\"0\"/></spec_objects>"
                                             "</chain_match></root>\n");
    const EngineQ::ConfigXML levelFile("level.xml", GetFileSystem());
    const EngineQ::ConfigXML commonFile("common.xml", GetFileSystem());
    // The lines carry the name given here as their file.
    return ContentCheck::CheckChainBoard(levelFile, &commonFile, "level.xml");
}

// Puts each problem on its own line, so a failed comparison prints readably.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(ChainContentCheck, EachBrokenRuleGivesItsLine)
{
    struct Case
    {
        const char* name;
        void (*change)(ChainLevel&);
        std::vector<std::string> expected;
    };
    // Each case starts from a fresh ChainLevel, so a change holds for its own case only. The
    // expected lines must match in number and order.
    const Case cases[] = {
        {"a good level", [](ChainLevel&) {}, {}},
        {"board beyond 2048 cells",
         [](ChainLevel& l) { l.width = 64, l.height = 33; },
         {"level.xml: root/chain_match/width, root/chain_match/height: 64 x 33: a chain board has at most 2048 cells; "
          "the game refuses the level"}},
        {"negative height",
         [](ChainLevel& l) { l.height = -4; },
         {"level.xml: root/chain_match/width, root/chain_match/height: 6 x -4: a chain board has at most 2048 cells; "
          "the game refuses the level"}},
        {"exactly 2048 cells", [](ChainLevel& l) { l.width = 32, l.height = 64; }, {}},
        // Falling down (up = 0), the cell (2, 5) takes its bricks from (2, 3), (2, 4) and (3, 4).
        {"a cell closed in against the fall",
         [](ChainLevel& l) {
             // With all three sources of (2,5) made stone and fall direction 3, nothing can feed
             // that cell, so it gets the line.
             l.stone = {{{2, 3}, kStone}, {{2, 4}, kStone}, {{3, 4}, kStone}};
         },
         {"level.xml: root/chain_match/brick_map: cell 2,5: no way against fall direction 3 to an edge: a gap here "
          "is never refilled"}},
        {"two of its three sources closed leave the third",
         [](ChainLevel& l)
         {
             // Leaving (3,4) open keeps one way up from (2,5), so no line comes.
             l.stone = {{{2, 3}, kStone}, {{2, 4}, kStone}};
             l.brick = {{{3, 4}, 0xFFFF0000u}}; // partly disabled still holds a brick
         },
         {}},
        {"a stone-map word just below white is no stone",
         [](ChainLevel& l) {
             // Only the exact white word is a stone, so (3,4) stays open.
             l.stone = {{{2, 3}, kStone}, {{2, 4}, kStone}, {{3, 4}, 0xFFFFFFFEu}};
         },
         {}},
        {"holes close a cell as stones do",
         [](ChainLevel& l) {
             l.brick = {{{2, 3}, kHole}, {{2, 4}, kHole}, {{3, 4}, kHole}};
         },
         {"level.xml: root/chain_match/brick_map: cell 2,5: no way against fall direction 3 to an edge: a gap here "
          "is never refilled"}},
        {"falling up the same cells reach the bottom edge",
         [](ChainLevel& l)
         {
             // Falling up, the stones above (2,5) no longer block it: its way now runs down to the
             // bottom edge.
             l.fallDir = 0;
             l.stone = {{{2, 3}, kStone}, {{2, 4}, kStone}, {{3, 4}, kStone}};
         },
         {}},
        {"preset red 1 and 2 are refused, 3 is a brick",
         [](ChainLevel& l) {
             // Red 3 passes, while 1 and 2 each give their own line, in cell order.
             l.preset = {{{0, 0}, Red(1)}, {{1, 0}, Red(2)}, {{2, 0}, Red(3)}};
         },
         {"level.xml: root/chain_match/preset_map: cell 0,0: red 1 would make an object or character cell without "
          "either; use 0 or 3 and up",
          "level.xml: root/chain_match/preset_map: cell 1,0: red 2 would make an object or character cell without "
          "either; use 0 or 3 and up"}},
        {"character off the board",
         [](ChainLevel& l) { l.npcs = R"(<npc qty="1"><npc_0 id="0" x="6" y="10"/></npc>)"; },
         {"level.xml: root/chain_match/npc/npc_0/x, y: cell 6,10 is off the board: the character is never placed"}},
        {"a path that jumps a cell",
         [](ChainLevel& l)
         {
             // The step from 2,10 to 2,6 is refused, while the default step from 2,10 to 2,8
             // passes.
             l.npcs = R"(<npc qty="1"><npc_0 id="0" x="2" y="10"><path qty="1">)"
                      R"(<path_0 qty="2" x0="2" y0="10" x1="2" y1="6"/></path></npc_0></npc>)";
         },
         {"level.xml: root/chain_match/npc/npc_0/path/path_0/x1: cell 2,6 does not touch the cell before it, cell "
          "2,10"}},
        {"a path away from the character, ending off the exit",
         [](ChainLevel& l)
         {
             // This path neither passes the character's cell nor ends on the exit, so both lines
             // come, in that order.
             l.npcs = R"(<npc qty="1"><npc_0 id="0" x="2" y="10"><path qty="1">)"
                      R"(<path_0 qty="2" x0="4" y0="4" x1="4" y1="2"/></path></npc_0></npc>)";
         },
         {"level.xml: root/chain_match/npc/npc_0/path/path_0/qty: the first path does not pass the character's cell "
          "2,10",
          "level.xml: root/chain_match/npc/npc_0/path/path_0/qty: the last path ends at cell 4,2, not on the exit's "
          "cell 2,6"}},
        {"the last of two exits counts (x outer, y inner)",
         [](ChainLevel& l) {
             // Scanning with x outer and y inner reaches (2,6) before (3,2), so (3,2) is the exit
             // and the default path, which ends at 2,6, misses it.
             l.spec[{3, 2}] = Red(1);
         },
         {"level.xml: root/chain_match/npc/npc_0/path/path_0/qty: the last path ends at cell 2,6, not on the exit's "
          "cell 3,2"}},
        {"a collectable is no exit",
         [](ChainLevel& l) {
             // Only a collectable is left; kind 1 has type 0, so the level has no exit.
             l.spec = {{{2, 6}, Red(2)}};
         },
         {"level.xml: root/chain_match/npc/npc_0/path/path_0/qty: the level has no exit to end on"}},
        {"an object kind the common file lacks",
         [](ChainLevel& l) {
             // Red(3) is kind 2, past the qty of 2, and gives only that line.
             l.spec[{0, 0}] = Red(3);
         },
         {"level.xml: root/chain_match/spec_item_map: cell 0,0: object kind 2 is beyond the 2 kinds of "
          "content/level/common.xml: the cell stays a brick"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainLevel level;
        c.change(level);
        const std::vector<std::string> problems = Check(level);
        EXPECT_EQ(problems, c.expected) << Lines(problems);
    }
}

// A common file whose one object kind and one character kind name every picture the level start looks up,
// each case leaving out one name (an empty value counts as left out).
TEST(ChainContentCheck, EveryKindPictureTheLevelStartLogsMustBeNamed)
{
    // The full key sets the check accepts; each case below removes one key from them.
    const std::string object = R"(image="a.png" image_act="b.png")";
    const std::string character =
        R"(image="c.png" image_walk="d.png" image_cast="e.png" image_shadow="f.png" )"
        R"(image_charmed="g.png" image_idle_qty="2" image_idle_0="h.png" image_idle_1="i.png")";
    // The characters argument sets the qty of npc_objects, while npc_0 is always written, so 0
    // leaves it unread. The file is kinds.xml, but the lines name common.xml, as passed.
    const auto check = [](const std::string& objectKeys, const std::string& characterKeys, int characters)
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        TestSupport::WriteFile("kinds.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><chain_match>"
                                            "<spec_objects qty=\"1\"><spec_obj_0 type=\"1\" " +
                                                objectKeys + "/></spec_objects><npc_objects qty=\"" +
                                                std::to_string(characters) + "\"><npc_0 " + characterKeys +
                                                "/></npc_objects></chain_match></root>\n");
        const EngineQ::ConfigXML common("kinds.xml", GetFileSystem());
        return ContentCheck::CheckChainKindPictures(common, "common.xml");
    };
    EXPECT_TRUE(check(object, character, 1).empty());
    // Every missing-picture line is the key's path followed by this text.
    const std::string line = ": missing: every chain level logs it at its start";
    const std::string objects = "common.xml: root/chain_match/spec_objects/spec_obj_0/";
    const std::string characters = "common.xml: root/chain_match/npc_objects/npc_0/";
    const struct
    {
        const char* name;
        std::string from, to; // the first `from` of the kinds' keys becomes `to`
        std::string expected;
    } cases[] = {
        {"no lit object picture", R"( image_act="b.png")", "", objects + "image_act" + line},
        {"no object picture", R"(image="a.png" )", "", objects + "image" + line},
        {"no charmed picture", R"(image_charmed="g.png" )", "", characters + "image_charmed" + line},
        {"an empty charmed name", R"(image_charmed="g.png")", R"(image_charmed="")",
         characters + "image_charmed" + line},
        {"no shadow", R"(image_shadow="f.png" )", "", characters + "image_shadow" + line},
        {"the second idle picture missing", R"( image_idle_1="i.png")", "", characters + "image_idle_1" + line},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Joins both key strings at '|', so one find and replace covers either kind and the split
        // restores them. Each from keeps its space, so removing it leaves the attributes apart.
        std::string keys = object + "|" + character;
        const std::size_t at = keys.find(c.from);
        // Stops the case when its from text is not in the keys.
        ASSERT_NE(at, std::string::npos);
        keys.replace(at, c.from.size(), c.to);
        const std::size_t bar = keys.find('|');
        EXPECT_EQ(check(keys.substr(0, bar), keys.substr(bar + 1), 1), std::vector<std::string>{c.expected});
    }
    // Only the kinds the count admits are read: a kind past qty is not asked for; a counted kind that names
    // nothing lacks its five fixed pictures (and has no idle ones).
    EXPECT_TRUE(check(object, "", 0).empty());
    // These are five: image, image_walk, image_cast, image_shadow and image_charmed. With no
    // image_idle_qty, no idle picture is asked for.
    EXPECT_EQ(check(object, "", 1).size(), 5u);
}

} // namespace
