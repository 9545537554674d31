/*
 * Loads small chain-level XML files from disk and checks which keys CheckMapPageLevel and
 * CheckSharedMapFiles report. ChainLevel builds a complete level, and each case breaks one part of
 * it with Replaced. Keys cuts each problem line down to its key, so the cases compare keys without
 * depending on the wording. Load writes the text to a file before reading it as configuration, so
 * the check sees real parsed XML.
 */
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/content/content_validator_map_page.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A chain level with every key its map page writes; maps named content/level/<prefix>_<which>.png.
std::string ChainLevel(const std::string& prefix, const std::string& npc_children = "<path qty=\"0\"/>",
                       const std::string& chain_attributes = R"( center_sx="0" center_sy="0")")
{
    // Each map name embeds the prefix, so levels built with different prefixes never share a file.
    std::string maps;
    for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
        maps += std::string(" ") + which + "_map=\"content/level/" + prefix + "_" + which + ".png\"";
    // Two characters are written, so the per-character x/y keys cover both npc_0 and npc_1.
    return R"(<root m_class_type="3"><chain_match)" + chain_attributes + maps +
           R"(><npc qty="2"><npc_0 x="1" y="2" id="0">)" + npc_children +
           R"(</npc_0><npc_1 x="3" y="4" id="1"/></npc></chain_match></root>)";
}

std::unique_ptr<EngineQ::ConfigXML> Load(const std::string& name, const std::string& xml)
{
    // The file system is created only once, so repeated loads in one run reuse it.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    TestSupport::WriteFile(name, "<?xml version=\"1.0\"?>\n" + xml + "\n");
    return std::make_unique<EngineQ::ConfigXML>(name, GetFileSystem());
}

// text with its first from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // Fails the test if the text to replace is absent, so a stale case cannot pass silently
    // against an unchanged level.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The lines' keys, "<file>: <key>: ..." -> "<key>".
std::vector<std::string> Keys(const std::vector<std::string>& lines)
{
    std::vector<std::string> keys;
    for (const std::string& line : lines)
    {
        const std::size_t first = line.find(": ");
        // Takes the text between the first and second ": ", e.g. "x.xml: root/k: missing" gives
        // "root/k".
        keys.push_back(line.substr(first + 2, line.find(": ", first + 2) - first - 2));
    }
    return keys;
}

TEST(MapPageContentCheck, AChainLevelNeedsEveryKeyItsPageWritesAndAllowedMapNames)
{
    // An unbroken chain level must produce no lines at all.
    EXPECT_EQ(ContentCheck::CheckMapPageLevel(*Load("a.xml", ChainLevel("a")), "a.xml"), std::vector<std::string>{});

    struct level_case
    {
        const char* what;
        std::string xml;
        std::vector<std::string> keys;
    };
    // A path leaving the content folder must be refused by map_file_refusal.
    const std::string escaping = Replaced(ChainLevel("b"), "content/level/b_stone.png", "../b_stone.png");
    const std::string unnamed = Replaced(ChainLevel("c"), R"( chained_map="content/level/c_chained.png")", "");
    const level_case cases[] = {
        {"a map outside content", escaping, {"root/chain_match/stone_map"}},
        {"a map key missing", unnamed, {"root/chain_match/chained_map"}},
        {"no walk-path element", ChainLevel("d", ""), {"root/chain_match/npc/npc_0/path/qty"}},
        {"no centre",
         ChainLevel("e", "<path qty=\"0\"/>", ""),
         {"root/chain_match/center_sx", "root/chain_match/center_sy"}},
    };
    for (const level_case& c : cases)
        EXPECT_EQ(Keys(ContentCheck::CheckMapPageLevel(*Load("x.xml", c.xml), "x.xml")), c.keys) << c.what;

    // Dropping npc_1's y must name exactly that key, showing the loop reads npc/qty rather than
    // stopping at npc_0.
    const std::string lost_npc = Replaced(ChainLevel("f"), R"( x="3" y="4")", R"( x="3")");
    EXPECT_EQ(Keys(ContentCheck::CheckMapPageLevel(*Load("f.xml", lost_npc), "f.xml")),
              std::vector<std::string>{"root/chain_match/npc/npc_1/y"});
    EXPECT_EQ(ContentCheck::CheckMapPageLevel(*Load("g.xml", R"(<root m_class_type="6"/>)"), "g.xml"),
              std::vector<std::string>{})
        << "a level without a map page has nothing to hold";
}

TEST(MapPageContentCheck, NoTwoMapKeysNameOneFile)
{
    const auto first = Load("l0.xml", ChainLevel("l0"));
    const auto second = Load("l1.xml", ChainLevel("l1"));
    // Names l0's preset map with backslashes and other case, so the match depends on SameFile.
    const auto third =
        Load("l2.xml", Replaced(ChainLevel("l2"), "content/level/l2_preset.png", R"(Content\Level\L0_Preset.png)"));
    // Points l3's stone map at its own brick map, a clash within one level.
    const auto fourth =
        Load("l3.xml", Replaced(ChainLevel("l3"), "content/level/l3_stone.png", "content/level/l3_brick.png"));

    EXPECT_EQ(ContentCheck::CheckSharedMapFiles({{"l0.xml", first.get()}, {"l1.xml", second.get()}}),
              std::vector<std::string>{});
    const std::vector<std::string> lines = ContentCheck::CheckSharedMapFiles(
        {{"l0.xml", first.get()}, {"l1.xml", second.get()}, {"l2.xml", third.get()}, {"l3.xml", fourth.get()}});
    // Expects one line for l2 against l0 and one for l3 against itself. Lines follow level order.
    ASSERT_EQ(lines.size(), 2u);
    // rfind(prefix, 0) == 0 is a starts-with test on the line.
    EXPECT_EQ(lines[0].rfind("l2.xml: root/chain_match/preset_map: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("l0.xml: root/chain_match/preset_map"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("l3.xml: root/chain_match/stone_map: ", 0), 0u) << lines[1];
}

} // namespace
