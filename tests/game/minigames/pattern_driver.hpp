#pragma once
// The pattern board for tests and its bot: a fixture level and common file written from a few settings
// (solid-colour brick pictures, a full-box pick outline, cell maps given pixel by pixel), the board built,
// put in place and played through the field driver, and pointer helpers that click and drag at cell centres.

#include "game/minigames/game_field_pattern.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct PatternFixture
{
    int width = 6;
    int height = 10;
    float center_sx = -288.0f;
    float center_sy = -168.0f;
    int kinds = 6;   // 0 and 1 plates, 2.. bricks
    int collect = 2; // root/pattern/brick_collect_image_num
    int collect_weight = 10;
    // Cell maps, width * height pixels row by row; empty: the level names no such map.
    std::vector<std::uint32_t> brick_map;
    std::vector<std::uint32_t> stone_map;
    std::vector<std::uint32_t> preset_map;
    int map_width = 0;     // the maps' width when not the board's (their height follows from the pixels)
    int npcs = 1;          // records 0.. (id i, kind 0) standing in a row at the lower left
    bool npc_path = false; // record 0 walks a short path spline first
    float exchange_speed = 8.0f;
    float scale_speed = 0.05f;
    float busy_alpha_speed = 0.05f;
    int match_fx_alpha = 200;
    float collect_fx_time_mid = 100.0f;
    bool lightmaps = false;          // kinds 2.. carry a lightmap picture
    std::string level_root_children; // tutorial flags, ...
    std::string common_root_children;
};

// Colours of the fixture's pictures.
namespace pattern_colours
{
inline constexpr std::uint32_t kinds[] = {0xFF606060, 0xFF303030, 0xFFE02020, 0xFF20C020,
                                          0xFF2040E0, 0xFFE0C020, 0xFFC020C0, 0xFF20C0C0};
inline constexpr std::uint32_t stone = 0xFF806040;
inline constexpr std::uint32_t background = 0xFF000000;
} // namespace pattern_colours

class PatternDriver : public FieldDriver
{
public:
    static constexpr int brick_size = 40; // brick pictures, pixels square
    static constexpr int glow_size = 56;

    // Writes "pattern_level.xml", "pattern_common.xml" and the pictures.
    void WriteFixture(const PatternFixture& fixture);
    // Builds the fixture's field (no slide-in), seeds it and deals the board; null when it did not construct.
    game_field_pattern* BuildPattern(const PatternFixture& fixture, std::uint32_t seed = 7);
    // Steps until the board is established and the lead record has walked in (false when it never does).
    bool Play(int max_steps = 2000);
    // Steps until no brick slides any more.
    bool Settle(int max_steps = 2000);

    [[nodiscard]] game_field_pattern& pattern() const { return *mPattern; }
    [[nodiscard]] brick_pattern& Cell(int x, int y) const;
    [[nodiscard]] int Index(int x, int y) const { return x + mPattern->width * y; }
    // Every brick's kind from rows of text, one string per half row, one character per column: '0'..'9' a
    // kind, '#' a hole, 'S' a stone (on a brick of kind 2). Targets stay as they are (SetTargets).
    void LayOut(const std::vector<std::string>& rows);
    // Only these cells are targets (of the collect kind).
    void SetTargets(const std::vector<int>& indices);

    // Pointer at a cell's centre (screen pixels, board offset 0).
    void MoveToCell(int index);
    void ClickCell(int index);
    // Press on from, a small move inside it, then over each cell of the way (waiting for the slides between
    // steps when settle is set), then release over the last.
    void DragAlong(const std::vector<int>& way, bool settle = true);

private:
    game_field_pattern* mPattern = nullptr;
};
