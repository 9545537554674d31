#pragma once
// What the pattern, composition and turn-catch map pages write, apart from the page frame: the keys each
// page sets in its level file, the map keys it writes pictures to, and the preset-map pixel values of the
// pattern and composition pages. The content check holds every shipped level to the same key lists, so a
// page save changes each key rather than skipping a missing one.
//
// Pixels are 0xAARRGGBB; a preset map's red byte carries the cell's kind or victory piece plus one.

#include <cstdint>
#include <string>
#include <vector>

// The keys a map page of a class type writes: values (set in this order, each only where the file has it)
// and the cell maps (written to the file each key names). Empty lists for a class type without such a page.
struct editor_map_page_keys
{
    std::vector<std::string> values;
    std::vector<std::string> maps;
};
[[nodiscard]] editor_map_page_keys editor_map_page_written_keys(int class_type);

// The class types of the three pages.
constexpr int editor_pattern_class_type = 8;
constexpr int editor_composition_class_type = 10;
constexpr int editor_turn_catch_class_type = 11;

// A preset map's red byte holds at most this value; the piece or kind it stands for is one less.
constexpr int editor_preset_red_max = 255;

// Pattern page: a preset cell is 0xFF000000 + (kind + 1) << 16, any other cell 0 (a kind whose red byte
// does not fit is written as no preset).
[[nodiscard]] std::uint32_t pattern_preset_pixel(bool preset, int kind);
// The preset kind a pixel gives on a board of `kinds` brick kinds: red - 1 when red > 0 and red - 1 < kinds;
// else -1 (the cell keeps what it has).
[[nodiscard]] int pattern_preset_kind(std::uint32_t pixel, int kinds);
// The brick tool's choice after the key C: the next kind, back to 2 past `kinds` (`kinds` itself is
// "Random").
[[nodiscard]] int pattern_next_brick(int selected, int kinds);
// Whether the choice is a kind that preset cells take (2 .. kinds - 1).
[[nodiscard]] bool pattern_brick_is_kind(int selected, int kinds);

// Composition page: every cell is (victory_kind + 1) << 16 with an opaque alpha byte. False when the piece
// does not fit the red byte (below 0, or 255 and above); pixel is then left unchanged.
[[nodiscard]] bool composition_preset_pixel(int victory_kind, std::uint32_t& pixel);
// The victory piece a pixel gives with `pieces` pieces: red - 1 for 1 <= red <= pieces, else -1 (the cell
// keeps what it has).
[[nodiscard]] int composition_victory_kind(std::uint32_t pixel, int pieces);
