/*
 * Runs CheckCompositionLevel on levels built from a text layout. The layout has three pieces,
 * written as 4×4 PNG files under content/pc. One cell is swapped in per case, and an optional edit
 * is made to the XML root. A layout with targets 0, 1 and 2 passes. Each case then breaks one rule
 * and must produce a line holding the expected text.
 */
#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/content/content_level_fixture.hpp"
#include "tests/content/content_validator_composition.hpp"
#include "tests/support/test_files.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Three target cells, a stone and two empty cells; pieces content/pc/p_0.png .. p_2.png.
const std::string kLayout = R"(level 10
mode composition
key root/composition/kern_w 60
key root/composition/kern_h 52
key root/composition/puzzle_pieces_qty 3
key root/composition/puzzle_piece_prefix content/pc/p_
cells
 T0  T1  #
   TARGET2   S   #
end
npc 0 at=100,600
exit 900,600
)";

// Writes the pieces and the level to the current folder on every call. The pieces are rewritten
// each time, so a case cannot leave them changed.
std::vector<std::string> Check(const std::string& cell, const std::function<void(level_text::xml_element&)>& change)
{
    std::filesystem::create_directories("content/pc");
    for (int m = 0; m < 3; ++m)
    {
        auto image = ImageLib::Image::Create(4, 4);
        EXPECT_TRUE(ImageLib::WritePNG("content/pc/p_" + std::to_string(m) + ".png", *image));
    }
    std::string text = kLayout;
    // Replaces the placeholder with the case's marks; 7 is the length of "TARGET2". The expected
    // coordinates "0,1" show that this cell is (0, 1).
    text.replace(text.find("TARGET2"), 7, cell);
    ContentFixture::WriteLevel(text, change);
    const auto level = CreateConfig("level.xml");
    return ContentCheck::CheckCompositionLevel(*level, "level.xml");
}

TEST(CompositionContentCheck, ALevelWithAPermutationOfItsPiecesPasses)
{
    // With T2, the three cells want pieces 0, 1 and 2 of 3, so no line is expected.
    EXPECT_EQ(Check("T2", [](level_text::xml_element&) {}), std::vector<std::string>{});
}

TEST(CompositionContentCheck, EachBrokenRuleGivesItsLine)
{
    struct Case
    {
        const char* name;
        std::string cell; // the fourth cell's marks
        std::function<void(level_text::xml_element&)> change;
        std::string line;
    };
    const auto set = [](const char* path, const char* value)
    { return [=](level_text::xml_element& root) { root.set(path, value); }; };
    const auto none = [](level_text::xml_element&) {};
    // Each line only has to be contained in some result line, which is why some cases give just
    // its tail. "T3" names piece 3 of 3, which is out of range and so counts as no target. "T1"
    // repeats piece 1. Raising the count to 4 leaves 3 playable cells.
    const Case cases[] = {
        {"one piece", "T2", set("composition/puzzle_pieces_qty", "1"),
         "level.xml: root/composition/puzzle_pieces_qty: 1: a picture needs at least 2 pieces"},
        {"prefix outside content", "T2", set("composition/puzzle_piece_prefix", "content/../pc/p_"),
         "level.xml: root/composition/puzzle_piece_prefix: \"content/../pc/p_\" is not a relative path inside "
         "content/"},
        {"absolute prefix", "T2", set("composition/puzzle_piece_prefix", "/content/pc/p_"),
         "is not a relative path inside content/"},
        {"a piece that does not load", "T2", set("composition/puzzle_piece_prefix", "content/pc/q_"),
         "level.xml: root/composition/puzzle_piece_prefix: piece 0: content/pc/q_0.png does not load"},
        {"more pieces than playable cells", "T2", set("composition/puzzle_pieces_qty", "4"),
         "level.xml: root/chain_match/brick_map: 3 playable cells for 4 pieces: they must match"},
        {"a playable cell without a target", ".", none,
         "level.xml: root/chain_match/preset_map: playable cells without a target piece: 0,1"},
        {"a target beyond the pieces", "T3", none, "playable cells without a target piece: 0,1"},
        {"two cells want one piece", "T1", none,
         "level.xml: root/chain_match/preset_map: two playable cells want the same piece"},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> lines = Check(c.cell, c.change);
        // On failure, the message shows the case name and the first line returned.
        EXPECT_TRUE(ContentFixture::HasLineWith(lines, c.line))
            << c.name << ": " << (lines.empty() ? std::string("no line") : lines.front());
    }
}

} // namespace
