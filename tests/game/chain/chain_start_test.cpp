/*
 * Lays a 6 x 8 chain board from PNG maps, level XML and common XML, then checks what start_level
 * derives from them. This covers holes, stones, locks, objects and the exit, characters, preset
 * kinds and bonuses set around a quiet wave, timers, and the cell grid. BuildMapped writes every
 * file, registers the pictures and constructs the field. start_level must then be called before
 * any cell state is checked. The field's on_wave hook and the host's call log let tests see the
 * order of work inside start_level.
 */
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tests/game/chain/chain_board_fixture.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Pixels = std::map<std::pair<int, int>, std::uint32_t>;

// An opaque word with the red byte in bits 16 to 23, so Red(3) is 0xFF030000.
constexpr std::uint32_t Red(int r)
{
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16;
}
// An opaque word with the green byte in bits 8 to 15.
constexpr std::uint32_t Green(int g)
{
    return 0xFF000000u | static_cast<std::uint32_t>(g) << 8;
}

class ChainStart : public ChainBoardTest
{
protected:
    // Each map is a picture of size w x h (the board's or larger) with the given pixels on a background.
    static void Map(const std::string& name, int w, int h, const Pixels& pixels, std::uint32_t background)
    {
        auto image = ImageLib::Image::Create(w, h);
        for (int i = 0; i < w * h; ++i)
            image->GetBits()[i] = background;
        for (const auto& [cell, word] : pixels)
            image->GetBits()[cell.first + w * cell.second] = word;
        std::filesystem::create_directories("maps");
        ASSERT_TRUE(ImageLib::WritePNG(name, *image));
    }

    // A 6 x 8 board with maps two pixels larger than it, three object kinds (0 the exit, 1 and 2 collectables),
    // a chained picture of three cels and two characters, the second standing off the board.
    RecordingChainField& BuildMapped(const Pixels& bricks, const Pixels& stones, const Pixels& chains,
                                     const Pixels& objects, const Pixels& preset)
    {
        // Maps are 8 x 10 against the 6 x 8 board, so a pixel at x 6 or 7 or y 8 or 9 lies off the
        // board. Only the brick map's background is opaque white; the others are all zero.
        Map("maps/bricks.png", 8, 10, bricks, 0xFFFFFFFFu);
        Map("maps/stones.png", 8, 10, stones, 0);
        Map("maps/chains.png", 8, 10, chains, 0);
        Map("maps/objects.png", 8, 10, objects, 0);
        Map("maps/preset.png", 8, 10, preset, 0);
        WritePng("pics/chained.png", 12, 4, 0xFF808080u);
        WritePng("pics/bg.png", 1024, 768, 0xFF000000u);
        RegisterPictures({{"maps/bricks.png", 1},
                          {"maps/stones.png", 1},
                          {"maps/chains.png", 1},
                          {"maps/objects.png", 1},
                          {"maps/preset.png", 1},
                          {"pics/chained.png", 3},
                          {"pics/bg.png", 1}});
        // npc_0 stands on the board at (2, 3) with two stages and two paths. npc_1 at (9, 1) lies
        // off the board, to be refused.
        WriteLevel("m_class_type=\"3\" bground_img=\"pics/bg.png\"",
                   "<chain_match width=\"6\" height=\"8\" center_sx=\"-288\" center_sy=\"-112\" fall_dir=\"3\" "
                   "brick_map=\"maps/bricks.png\" stone_map=\"maps/stones.png\" chained_map=\"maps/chains.png\" "
                   "spec_item_map=\"maps/objects.png\" preset_map=\"maps/preset.png\">"
                   "<npc qty=\"2\"><npc_0 id=\"0\" x=\"2\" y=\"3\" action_mode=\"1\">"
                   "<action_stage qty=\"2\" i0=\"1\" i1=\"0\"/>"
                   "<path qty=\"2\"><path_0 qty=\"2\" x0=\"2\" y0=\"3\" x1=\"2\" y1=\"1\"/>"
                   "<path_1 qty=\"1\" x0=\"4\" y0=\"1\"/></path></npc_0>"
                   "<npc_1 id=\"3\" x=\"9\" y=\"1\"/></npc></chain_match>");
        WriteCommon("", "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_npc_id=\"0\" grid_on=\"1\" "
                        "grid_r=\"255\" grid_g=\"255\" grid_b=\"255\" grid_a=\"255\">"
                        "<bricks qty=\"6\" chained_image=\"pics/chained.png\"/>"
                        "<spec_objects qty=\"3\"><spec_obj_0 type=\"1\"/><spec_obj_1 type=\"0\"/>"
                        "<spec_obj_2 type=\"2\"/></spec_objects></chain_match>");
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        mChain = std::make_unique<RecordingChainField>(nullptr, &mLevel, &mCommon, false, &mHost);
        bonus_cm bonus;
        // Two bonus entries: green 1 and 2 on the preset map name indices 0 and 1, while green 9
        // names none.
        SetBonuses({bonus, bonus});
        return *mChain;
    }
};

TEST_F(ChainStart, MapsCharactersAndTargetsLayTheBoard)
{
    // The expected hint time, 61934, is the clock plus 699.5, and the next moves check is the
    // clock plus 1000.
    mHost.clock = 61234.5f;
    RecordingChainField& field =
        BuildMapped({{{0, 0}, 0xFF00FF00u}, {{1, 0}, 0xFF000000u}, {{2, 0}, 0xFFFF00FFu}},
                    {{{0, 2}, 0xFFFFFFFFu}, {{1, 2}, 0xFFFFFFFEu}, {{2, 2}, 0x00FFFFFFu}, {{7, 9}, 0xFFFFFFFFu}},
                    {{{0, 4}, Red(1)}, {{1, 4}, Red(3)}, {{2, 4}, Red(4)}, {{3, 4}, 0xFF00FFFFu}},
                    // Two exits: (3, 6) first, (4, 1) last in the x-outer scan. Three collectables of kind 1,
                    // none of kind 2, a kind beyond the table and a pixel off the board.
                    {{{3, 6}, Red(1)},
                     {{4, 1}, Red(1)},
                     {{0, 6}, Red(2)},
                     {{1, 6}, Red(2)},
                     {{5, 7}, Red(2)},
                     {{5, 0}, Red(9)},
                     {{6, 9}, Red(2)}},
                    {{{2, 6}, Red(4)},
                     {{0, 7}, Red(3)},
                     {{3, 5}, Red(2)},
                     {{4, 5}, Red(1)},
                     {{5, 5}, Green(2)},
                     {{5, 4}, Green(9)},
                     {{2, 7}, Red(4) | Green(1)}});
    ASSERT_NE(field.cells, nullptr);
    std::vector<std::string> atWave;
    // At the wave, the hook records the host's last call, the bonuses of (5, 5) and (2, 7) (index
    // x + 6 * y), and the kind of (2, 6). These show that bonuses are already set while kinds are
    // not.
    field.on_wave = [&](RecordingChainField& f)
    {
        atWave.push_back(mHost.calls.empty() ? "" : mHost.calls.back());
        atWave.push_back("bonus " + std::to_string(f.cells->data[5 + 6 * 5].bonus) + ", " +
                         std::to_string(f.cells->data[2 + 6 * 7].bonus));
        atWave.push_back("kind " + std::to_string(f.cells->data[2 + 6 * 6].kind));
    };
    field.start_level();

    // Brick map: red 0 takes the cell away whatever the green; green 0 alone leaves it partly disabled.
    const auto flags = [this](int x)
    { return std::make_pair<int, int>(Cell(x, 0).disabled, Cell(x, 0).partly_disabled); };
    EXPECT_EQ(flags(0), std::make_pair(1, 0));
    EXPECT_EQ(flags(1), std::make_pair(1, 1));
    EXPECT_EQ(flags(2), std::make_pair(0, 1));
    EXPECT_EQ(Cell(3, 0).disabled + Cell(3, 0).partly_disabled, 0);
    // Stones: only the opaque white word.
    EXPECT_EQ(Cell(0, 2).stone, 1);
    EXPECT_EQ(Cell(1, 2).stone, 0);
    EXPECT_EQ(Cell(2, 2).stone, 0);
    // Locks: red 1..3 for three cels.
    EXPECT_EQ(Cell(0, 4).chain_lock, 1);
    EXPECT_EQ(Cell(1, 4).chain_lock, 3);
    EXPECT_EQ(Cell(2, 4).chain_lock, 0);
    EXPECT_EQ(Cell(3, 4).chain_lock, 0);
    // Objects, the exit met last, the counters.
    EXPECT_EQ(std::make_pair(Cell(3, 6).kind, Cell(3, 6).spec_item), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(Cell(0, 6).kind, Cell(0, 6).spec_item), std::make_pair(0, 1));
    EXPECT_EQ(Cell(5, 0).spec_item, -1);
    EXPECT_GE(Cell(5, 0).kind, 2);
    EXPECT_EQ(std::make_tuple(field.exit_spec, field.exit_x, field.exit_y), std::make_tuple(0, 4, 1));
    ASSERT_NE(field.spec_counts, nullptr);
    // Object 1 counts three, (0, 6), (1, 6) and (5, 7); the pixel at (6, 9) is off the board and
    // not counted.
    EXPECT_EQ(std::vector<int>(field.spec_counts->data, field.spec_counts->data + field.spec_counts->count),
              (std::vector<int>{-1, 3, -1}));

    // The character: its cell, a copy of its stages and paths; the one off the board is refused with its line.
    EXPECT_EQ(std::make_tuple(Cell(2, 3).kind, Cell(2, 3).npc, Cell(2, 3).npc_action_mode), std::make_tuple(1, 0, 1));
    EXPECT_EQ(std::vector<int>(Cell(2, 3).npc_action_stages->data,
                               Cell(2, 3).npc_action_stages->data + Cell(2, 3).npc_action_stages->count),
              (std::vector<int>{1, 0}));
    ASSERT_EQ(Cell(2, 3).npc_paths->count, 2);
    const int_list* first = Cell(2, 3).npc_paths->data[0];
    EXPECT_EQ(std::vector<int>(first->data, first->data + first->count), (std::vector<int>{2, 3, 2, 1}));
    EXPECT_NE(first, field.npcs->data[0].paths->data[0]) << "a copy, not the level's list";
    EXPECT_TRUE(Logged("Character 1 (kind 3) stands at (9, 1), off the board: not placed in game_field_chain"));
    EXPECT_FALSE(Logged("ivalid index"));

    // Preset: bonuses before the silent wave, kinds after it; red 1 and 2 refused with their lines.
    EXPECT_EQ(field.wave_calls, std::vector<std::string>{"quiet"});
    // At the wave, green 2 has made bonus 1 and green 1 bonus 0, while (2, 6) still holds kind 2.
    // Afterwards red 4 gives kind 3 and red 3 kind 2, i.e. red r becomes kind r - 1.
    EXPECT_EQ(atWave, (std::vector<std::string>{"block sounds", "bonus 1, 0", "kind 2"}));
    const auto blocked = std::find(mHost.calls.begin(), mHost.calls.end(), "block sounds");
    // Sounds blocked for the wave are unblocked later in the host's call log.
    EXPECT_NE(std::find(blocked, mHost.calls.end(), "unblock sounds"), mHost.calls.end());
    EXPECT_EQ(Cell(2, 6).kind, 3);
    EXPECT_EQ(Cell(0, 7).kind, 2);
    EXPECT_EQ(Cell(5, 4).bonus, -1);
    EXPECT_EQ(std::make_pair(Cell(2, 7).kind, Cell(2, 7).bonus), std::make_pair(3, 0));
    // Red 2 and red 1 would give kinds 1 and 0, character and object, so the cells keep a dealt
    // brick kind of 2 or more.
    EXPECT_TRUE(Logged("Preset map red 2 at (3, 5) names no brick kind: ignored in game_field_chain"));
    EXPECT_TRUE(Logged("Preset map red 1 at (4, 5) names no brick kind: ignored in game_field_chain"));
    EXPECT_GE(Cell(3, 5).kind, 2);

    // Clocks and checks.
    EXPECT_TRUE(field.moves_check_pending);
    EXPECT_TRUE(field.board_busy);
    EXPECT_TRUE(field.clock_held);
    EXPECT_EQ(field.next_moves_check, 61234.5f + 1000.0f);
    EXPECT_EQ(field.target_hint_time, 61934);
    EXPECT_EQ(field.pending_hud_slot, -1);
    EXPECT_FALSE(field.hint_chains.count == 0) << "a board of one kind has chains";
    EXPECT_TRUE(field.grid_built);
}

TEST_F(ChainStart, CellsAreDealtAfresh)
{
    RecordingChainField& field = BuildMapped({}, {}, {}, {}, {});
    for (int i = 0; i < field.cells->count; ++i)
    {
        // Every cell is dirtied first, so each reset below must come from start_level itself.
        brick_cm& cell = field.cells->data[i];
        cell.stone = 1;
        cell.bonus = 4;
        cell.scale_x = 0.2f;
        cell.link_dir = 2;
        g_array_append(*cell.path, 7);
        cell.x = -5.0f;
    }
    const float phase = Cell(3, 3).phase;
    field.start_level();
    for (int i = 0; i < field.cells->count; ++i)
    {
        SCOPED_TRACE(i);
        const brick_cm& cell = field.cells->data[i];
        EXPECT_EQ(cell.stone, 0);
        EXPECT_EQ(cell.bonus, -1);
        EXPECT_EQ(cell.scale_x, 1.0f);
        EXPECT_EQ(cell.link_dir, 6);
        ASSERT_NE(cell.path, nullptr);
        EXPECT_EQ(cell.path->count, 0);
        EXPECT_EQ(cell.x, cell.base_x);
        EXPECT_GE(cell.idle_timer, 200.0f);
        EXPECT_LE(cell.idle_timer, 400.0f);
    }
    // The phase of a cell is left as it was.
    EXPECT_EQ(Cell(3, 3).phase, phase);
}

TEST_F(ChainStart, GridOutlinesSkipMissingCells)
{
    // (1, 0) is black, a hole that is also partly disabled, and (3, 0) is only partly disabled.
    // (2, 0) keeps the white background and stays whole.
    RecordingChainField& field = BuildMapped({{{1, 0}, 0xFF000000u}, {{3, 0}, 0xFFFF00FFu}}, {}, {}, {}, {});
    field.start_level();
    ASSERT_TRUE(field.grid_built);
    Kest::MemoryImage lines(nullptr);
    lines.Create(1024, 768);
    lines.Clear();
    Kest::Graphics g(&lines);
    g.SetColor(Kest::Color(255, 255, 255, 255));
    field.draw_cell_grid(&g, 0, 0);
    // The top edge of a cell of the first row belongs to it alone: drawn for (2, 0), not for the hole (1, 0)
    // nor the partly disabled (3, 0).
    const auto top = [&](int x)
    {
        const brick_cm& c = Cell(x, 0);
        // The pixel one row step above a first-row cell's position lies on its top edge.
        return lines.GetBits()[static_cast<int>(c.x) + 1024 * static_cast<int>(c.y - field.row_step)];
    };
    EXPECT_EQ(top(2), 0xFFFFFFFFu);
    EXPECT_EQ(top(1), 0u);
    EXPECT_EQ(top(3), 0u);
    // The background got the same lines once, at start.
    Kest::DDImage* background = field.get_background()->value.image.get();
    const brick_cm& c = Cell(2, 0);
    // A black pixel there would mean no grid line had been drawn into the background at start.
    EXPECT_NE(background->GetBits()[static_cast<int>(c.x) + 1024 * static_cast<int>(c.y - field.row_step)],
              0xFF000000u);
}

} // namespace
