// The map pages' own values: the preset-map pixels of the pattern and composition pages, read and written,
// and the pattern page's brick choice.

#include "game/editor/editor_map_values.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace
{

// Each case is checked both ways. pattern_preset_pixel puts the kind plus one into the red byte
// with full alpha, and pattern_preset_kind, given 256 kinds, reads it back. For example, kind 4
// writes red 5, which is pixel 0xFF050000. Kinds 255 and -1 do not fit in the byte, so they give
// pixel 0.
TEST(EditorMapValues, PatternPresetPixelsRoundTripAndRefuseWhatDoesNotFit)
{
    struct Case
    {
        bool preset;
        int kind;
        std::uint32_t pixel;
    };
    // The case {false, 4, 0u} shows that a cell that is not preset writes pixel 0, whatever kind
    // it holds.
    const std::vector<Case> cases = {
        {true, 0, 0xFF010000u},   {true, 4, 0xFF050000u}, {false, 4, 0u},
        {true, 254, 0xFFFF0000u}, {true, 255, 0u},        {true, -1, 0u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(pattern_preset_pixel(c.preset, c.kind), c.pixel) << c.preset << " " << c.kind;
        // A pixel of 0 is not read back, because red 0 means no preset rather than some kind.
        if (c.pixel != 0)
        {
            EXPECT_EQ(pattern_preset_kind(c.pixel, 256), c.kind);
        }
    }
    // Red 0 is no preset; red past the kinds leaves the cell alone; green and alpha play no part.
    EXPECT_EQ(pattern_preset_kind(0xFF00FF00u, 6), -1);
    // With 6 kinds, red 6 reads as kind 5, the last one accepted; red 7 would be kind 6, past the
    // end, so it gives -1.
    EXPECT_EQ(pattern_preset_kind(0xFF060000u, 6), 5);
    EXPECT_EQ(pattern_preset_kind(0xFF070000u, 6), -1);
    // Alpha 0 and a full green byte change nothing here: red 3 still reads as kind 2.
    EXPECT_EQ(pattern_preset_kind(0x0003FF00u, 6), 2);
}

// With 6 kinds: 3 -> 4 -> 5 -> 6 ("Random") -> 2; only 2..5 recolour the presets.
TEST(EditorMapValues, TheBrickChoiceCyclesThroughRandomBackToTwo)
{
    std::vector<int> seen;
    int selected = 3;
    for (int i = 0; i < 5; ++i)
    {
        // Each result is fed back in as the next selection, so the five calls walk the whole cycle
        // and end back at the start value of 3.
        selected = pattern_next_brick(selected, 6);
        seen.push_back(selected);
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 5, 6, 2, 3}));
    // The "Random" entry, numbered the same as the count of kinds, and any number below 2 are not
    // kinds, so they do not recolour presets.
    EXPECT_FALSE(pattern_brick_is_kind(6, 6));
    EXPECT_FALSE(pattern_brick_is_kind(1, 6));
    EXPECT_TRUE(pattern_brick_is_kind(2, 6));
    EXPECT_TRUE(pattern_brick_is_kind(5, 6));
}

TEST(EditorMapValues, CompositionPresetPixelsHoldThePiecePlusOneInRed)
{
    // The start value is arbitrary, so the checks show that the whole pixel is replaced, alpha
    // included.
    std::uint32_t pixel = 0x12345678u;
    ASSERT_TRUE(composition_preset_pixel(0, pixel));
    EXPECT_EQ(pixel, 0xFF010000u) << "a cell without a victory piece wants piece 0";
    ASSERT_TRUE(composition_preset_pixel(11, pixel));
    EXPECT_EQ(pixel, 0xFF0C0000u);
    ASSERT_TRUE(composition_preset_pixel(254, pixel));
    EXPECT_EQ(pixel, 0xFFFF0000u);
    // Piece 255 would need red 256 and piece -1 would need red 0, so both are refused and leave
    // the pixel as it was.
    EXPECT_FALSE(composition_preset_pixel(255, pixel));
    EXPECT_FALSE(composition_preset_pixel(-1, pixel));
    EXPECT_EQ(pixel, 0xFFFF0000u) << "a refused piece leaves the pixel";

    // Red 0x0C minus one is piece 11, inside 12 kinds; red 0x0D would be piece 12, which is
    // refused; red 0 names no piece; alpha 0 is still accepted.
    EXPECT_EQ(composition_victory_kind(0xFF0C0000u, 12), 11);
    EXPECT_EQ(composition_victory_kind(0xFF0D0000u, 12), -1);
    EXPECT_EQ(composition_victory_kind(0xFF000000u, 12), -1);
    EXPECT_EQ(composition_victory_kind(0x00010000u, 12), 0);
}

TEST(EditorMapValues, ThePagesWriteTheirKeysInSaveOrder)
{
    const editor_map_page_keys pattern = editor_map_page_written_keys(editor_pattern_class_type);
    // The lists are compared in full because their order is the order the page saves in.
    EXPECT_EQ(pattern.values,
              (std::vector<std::string>{"root/chain_match/center_sx", "root/chain_match/center_sy",
                                        "root/pattern/gui_npc_x", "root/pattern/gui_npc_y", "root/pattern/exit_point_x",
                                        "root/pattern/exit_point_y", "root/pattern/brick_collect_image_num"}));
    EXPECT_EQ(pattern.maps, (std::vector<std::string>{"root/chain_match/brick_map", "root/chain_match/stone_map",
                                                      "root/chain_match/preset_map"}));
    const editor_map_page_keys composition = editor_map_page_written_keys(editor_composition_class_type);
    // Index 2 is the first key of the composition page's own, after the same two centre keys the
    // pattern page writes.
    EXPECT_EQ(composition.values[2], "root/composition/gui_npc_x");
    EXPECT_EQ(composition.maps, pattern.maps);
    const editor_map_page_keys turn = editor_map_page_written_keys(editor_turn_catch_class_type);
    EXPECT_EQ(turn.values, (std::vector<std::string>{"root/chain_match/center_sx", "root/chain_match/center_sy"}));
    EXPECT_EQ(turn.maps.size(), 2u);
    // Class type 3 names no map page, so it writes no keys.
    EXPECT_TRUE(editor_map_page_written_keys(3).values.empty());
}

} // namespace
