/*
 * Turns the map pages' cell choices into preset-map pixels and back, and lists the value keys and
 * map files each page class writes. Both encoders put the value plus one into the red byte under
 * an opaque alpha byte. Both decoders subtract one and return -1 when red is 0 or out of range, so
 * a zero pixel always reads as nothing set.
 */
#include "game/editor/editor_map_values.hpp"

namespace
{

int red_of(std::uint32_t pixel)
{
    return static_cast<int>((pixel >> 16) & 0xFFu);
}

std::uint32_t red_pixel(int red)
{
    // Every caller here passes red at most 255, so the shift stays inside the red byte; e.g. kind
    // 4 gives red 5 and the pixel 0xFF050000.
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16;
}

} // namespace

editor_map_page_keys editor_map_page_written_keys(int class_type)
{
    const auto values_of = [](const std::string& section) -> std::vector<std::string>
    {
        // Each page with a section writes the centre first and then its section's NPC and
        // exit-point coordinates, in this order.
        return {"root/chain_match/center_sx", "root/chain_match/center_sy", section + "/gui_npc_x",
                section + "/gui_npc_y",       section + "/exit_point_x",    section + "/exit_point_y"};
    };
    const std::vector<std::string> three_maps = {"root/chain_match/brick_map", "root/chain_match/stone_map",
                                                 "root/chain_match/preset_map"};
    switch (class_type)
    {
    case editor_pattern_class_type:
    {
        editor_map_page_keys keys{values_of("root/pattern"), three_maps};
        // Written only while the board has a preset cell.
        keys.values.emplace_back("root/pattern/brick_collect_image_num");
        return keys;
    }
    case editor_composition_class_type:
        return {values_of("root/composition"), three_maps};
    case editor_turn_catch_class_type:
        return {{"root/chain_match/center_sx", "root/chain_match/center_sy"},
                {"root/chain_match/brick_map", "root/chain_match/stone_map"}};
    default:
        return {};
    }
}

std::uint32_t pattern_preset_pixel(bool preset, int kind)
{
    if (!preset || kind < 0 || kind + 1 > editor_preset_red_max)
        return 0;
    return red_pixel(kind + 1);
}

int pattern_preset_kind(std::uint32_t pixel, int kinds)
{
    const int red = red_of(pixel);
    // E.g. red 3 with 5 kinds gives kind 2; red 6 with 5 kinds fails red - 1 < kinds and gives -1.
    return red > 0 && red - 1 < kinds ? red - 1 : -1;
}

int pattern_next_brick(int selected, int kinds)
{
    // Past `kinds` the choice wraps to 2, not 0; e.g. with kinds 6, selected 5 becomes 6
    // ("Random") and selected 6 becomes 2.
    return selected + 1 > kinds ? 2 : selected + 1;
}

bool pattern_brick_is_kind(int selected, int kinds)
{
    return selected >= 2 && selected < kinds;
}

bool composition_preset_pixel(int victory_kind, std::uint32_t& pixel)
{
    if (victory_kind < 0 || victory_kind + 1 > editor_preset_red_max)
        return false;
    pixel = red_pixel(victory_kind + 1);
    return true;
}

int composition_victory_kind(std::uint32_t pixel, int pieces)
{
    const int red = red_of(pixel);
    return red >= 1 && red <= pieces ? red - 1 : -1;
}
