#pragma once
// The composition mini-game (class type 10): a picture cut into hexagonal pieces lies dealt out of order
// over the board, one piece per playable cell; the player exchanges neighbouring pieces (a click on each, or
// a drag that carries one piece on from cell to cell) until every playable cell holds the piece its target
// names. The hint button dims the screen and shows one missing piece at its cell. The characters are a
// record list: the first walks its path in before any piece can be touched, and walks its exit spline (or
// straight to the exit) once the picture is whole.
//
// Level keys (besides the frame's): root/composition/kern_w, kern_h (this mode's own cell pitch),
// puzzle_pieces_qty, puzzle_piece_prefix (pictures prefix + m + ".png", m from 0, loaded outside the resource
// list and owned here; the prefix must stay inside content/), gui_npc_exit_spline, exit_point_image,
// exit_point_x, _y. Common keys:
// root/pattern/brick_exchange_speed, root/composition/victory_ps, hint_perc_speed, hint_show_pause.
//
// Files: composition_field.cpp (construction, the deal, the characters' paths, teardown),
// composition_play.cpp (pointer, exchanges through the shared exchange rules, hint, victory),
// composition_draw.cpp (pieces, highlights, debug numbers, hint overlay).
//
// Units: positions are pixels of the logical screen before the board offset; times and speeds are
// game-clock units (10 ms). Main thread only.

#include "game/minigames/game_field_minigame.hpp"
#include "game/minigames/hex_exchange.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kest
{
class DDImage;
}
namespace ParticleQ
{
class ParticleCollection;
}

// One cell of the board: the exchange's cell (centre; the piece's drawn position, flags and slide) and the
// picture's fields. The target belongs to the cell; the piece, stone and empty flags go with the piece.
struct brick_composition : hex_exchange_cell
{
    int piece = 0;      // index into the piece pictures
    bool stone = false; // never moves, never picked, never counted
    bool empty = false; // holds nothing
    int target = -1;    // the piece this cell wants; -1 none (never in place)
};

class game_field_composition : public game_field_minigame, private hex_exchange_board
{
public:
    static constexpr int class_type_constant = 10;
    static constexpr int select_sound = 157;
    static constexpr int exchange_sound = 158;
    static constexpr int hint_sound = 196;
    static constexpr int victory_start_sound = 182;
    static constexpr int hint_button = 1012;
    static constexpr int gated_tutorial = 25;

    game_field_composition(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                           field_host* host = nullptr);
    ~game_field_composition() override;

    void start_level() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    void mouse_up(float x, float y, int button, int clicks) override;
    void show_hint(int kind) override;
    void update_tutorials() override;
    void apply_solved_state() override;

    // The play rules (composition_play.cpp).
    void click_piece(int column, int row);
    void exchange_pieces(int a, int b);
    [[nodiscard]] bool is_cell_busy(int column, int row) const { return exchanger.busy(column, row); }
    [[nodiscard]] bool are_neighbours(int a, int b) const { return exchanger.neighbours(a, b); }
    // Every piece that is neither empty nor a stone holds its target.
    [[nodiscard]] bool picture_whole() const;
    [[nodiscard]] int cell_count() const { return static_cast<int>(cells.size()); }
    [[nodiscard]] brick_composition& cell(int x, int y) { return cells[static_cast<std::size_t>(x + width * y)]; }

    // The board.
    std::vector<brick_composition> cells; // index x + width * y
    float exchange_speed = 0.0f;          // pixels per unit
    bool piece_moving = false;            // some piece slid in the last update
    int pieces_wanted = 0;                // root/composition/puzzle_pieces_qty, at most max_pieces
    // Entry m shows piece m; an entry may be null (the file did not load): its pieces play undrawn.
    std::vector<std::unique_ptr<Kest::DDImage>> piece_images;
    res_handle stone_image = nullptr;
    res_handle under_image = nullptr;
    res_handle marker_image = nullptr;
    hex_pick_mask hit_mask; // the under image's outline
    hex_exchange exchanger; // the click, drag and slide rules over cells

    bool left_held = false;                                  // the left button went down in play and is not up yet
    ParticleQ::ParticleCollection* victory_effect = nullptr; // the particle manager's

    // Hint: rises to 1, holds for the pause, fades.
    bool hint_rising = false;
    float hint_level = 0.0f;
    float hint_speed = 0.0f; // level per unit
    float hint_pause = 0.0f; // units
    float hint_hold_until = 0.0f;
    int hint_cell = -1;

    bool debug_view = false; // piece and target numbers over every piece (cheats only)

    // The deal, shared with the editor's page: the k-th playable cell in index order gets piece (first + k)
    // mod pieces; playable cells beyond the pieces-th get -1 (they are to hold nothing); other cells keep
    // -1. first is in [1, pieces - 1] (0 with fewer than two pieces).
    [[nodiscard]] static std::vector<int> deal(const std::vector<bool>& playable, int pieces, int first);
    // A piece prefix names a relative place under content/ with no ".." part (either separator).
    [[nodiscard]] static bool piece_prefix_allowed(std::string_view prefix);
    // The most pieces a level can have: a cell's victory piece is its preset map's red value minus one, so
    // pieces 0..254 are all a map can place. A larger count is cut to this, with a log line.
    static constexpr int max_pieces = 255;
    // puzzle_pieces_qty of the level as the field and the editor's page use it: 0 to max_pieces, with the
    // count's log line when the level asks for more or fewer.
    [[nodiscard]] static int wanted_pieces(const config_handle& level);

protected:
    void update_mode(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override;
    void on_victory_start() override;
    [[nodiscard]] bool dialog_rule_near(const dialog_acti_info& rule) override;

private:
    // The board as the exchange sees it.
    [[nodiscard]] int exchange_width() const override { return width; }
    [[nodiscard]] int exchange_height() const override { return height; }
    [[nodiscard]] hex_exchange_cell& exchange_cell(int index) override
    {
        return cells[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] bool can_hover(int index) const override;
    void swap_pieces(int a, int b) override;
    void piece_selected(int index) override;
    void pieces_exchanged(int a, int b) override;

    [[nodiscard]] static minigame_setup make_setup();
    void read_pieces(config_handle& level);
    void start_cast();
    void update_pieces(float dt);
    void update_hint(float dt);
    void draw_hint(Kest::Graphics* g, const minigame_draw_frame& f);
    void store_pointer(float x, float y);
};
