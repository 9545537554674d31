/*
 * Writes small mini-game levels for the content checks' tests through the game's own layout parser
 * and level writer. WriteLayout parses and writes a layout, WriteLevel builds a level tree from
 * it, lets the case edit the tree and saves it as level.xml, and HasLineWith searches a check's
 * result lines for a substring.
 */
#include "tests/content/content_level_fixture.hpp"

#include "engine/file_system.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

namespace ContentFixture
{

minigame_levels::common_facts Facts()
{
    minigame_levels::common_facts facts;
    facts.kern_w = 64.0f;
    facts.kern_h = 56.0f;
    return facts;
}

minigame_levels::minigame_layout WriteLayout(const std::string& layoutText, const minigame_levels::common_facts& facts)
{
    CreateFileSystem(1);
    FileSystemSetWritable(true);
    minigame_levels::parse_result parsed = minigame_levels::parse_layout(layoutText, "t", facts);
    // Only the first parse error is streamed, so a failing case shows its first cause without the
    // whole list.
    EXPECT_TRUE(parsed.errors.empty()) << (parsed.errors.empty() ? "" : parsed.errors.front());
    EXPECT_TRUE(minigame_levels::write_level(parsed.layout, facts, "."));
    return std::move(parsed.layout);
}

void WriteLevel(const std::string& layoutText, const std::function<void(level_text::xml_element&)>& change,
                const minigame_levels::common_facts& facts)
{
    level_text::xml_element root = minigame_levels::level_tree(WriteLayout(layoutText, facts), facts);
    if (change)
        change(root);
    TestSupport::WriteFile("level.xml", level_text::level_document(root, "the test"));
}

bool HasLineWith(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace ContentFixture
