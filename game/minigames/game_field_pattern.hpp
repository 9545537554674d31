#pragma once
// The pattern board (class type 8): a staggered board of bricks of several kinds, some cells marked as
// targets that all want the collect kind. The player swaps neighbouring bricks (click one then the other, or
// drag one over the other); the player's character casts with every swap. When every target that is
// neither hole nor stone holds a collect brick, the lead character walks to the exit and the frame's victory
// follows.
//
// Files: pattern_setup.cpp (construction, start_level, teardown), pattern_play.cpp (input, per-frame
// rules, victory, tutorial arrows), pattern_draw.cpp (the board's drawing). The exchange itself is
// hex_exchange's, shared with the composition.
//
// Units: the frame's (game-clock units of 10 ms, pixels of the logical screen, degrees). Kinds 0 and 1 are
// never drawn by the random program and never picked. Main thread only.

#include "game/minigames/game_field_minigame.hpp"
#include "game/minigames/hex_exchange.hpp"

#include <string>
#include <vector>

namespace ParticleQ
{
class ParticleCollection;
}

// One brick kind (common keys root/chain_match/bricks/brick_<i>/).
struct brick_info_pattern
{
    res_handle image = nullptr; // may be animated
    res_handle lightmap = nullptr;
    std::string weight_name; // names the level's root/chain_match/brick_weight/<name>
    int orientation_mode = 0;
    float ini_angle = 0.0f; // degrees
    float sec2_angle = 0.0f;
};

// One board cell and the brick it holds. The centre (hex_exchange_cell), the target kind and the glow phase
// belong to the cell; everything else travels with the brick.
struct brick_pattern : hex_exchange_cell
{
    int kind = 2;
    float scale = 1.0f;        // 0..1: grows in after a start, shrinks away on victory
    float angle = 0.0f;        // degrees
    bool stone = false;        // a fixed block: only the stone picture, never picked
    bool hole = false;         // nothing at all
    float calm_alpha = 1.0f;   // 0 while sliding, rises back; scales the target glow
    float autohint_due = 0.0f; // clock time of the next flash of a collect brick off its target
    // The cell's.
    int target_kind = -1; // the kind this cell wants; -1 not a target
    float glow_phase = 0.0f;
};

// The fixed angle of a new brick by the kind's orientation rule: 1 any whole degree, 2/3/4 a multiple of
// 90/60/30, 5 a whole degree between the two angles (brought into 0..359), otherwise the first angle.
[[nodiscard]] float pattern_random_angle(int mode, float first, float second);

class game_field_pattern : public game_field_minigame, private hex_exchange_board
{
public:
    static constexpr int class_type_constant = 8;
    static constexpr int brick_program_id = 100;
    static constexpr int select_sound = 157;
    static constexpr int exchange_sound = 158;
    static constexpr int level_loop_sound = 201;
    static constexpr int arrow_tutorial = 15;

    game_field_pattern(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                       field_host* host = nullptr);
    ~game_field_pattern() override;

    void start_level() override;
    void update(float dt) override;
    void update_tutorials() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    void mouse_up(float x, float y, int button, int clicks) override;
    void apply_solved_state() override;

    // The click rule on cell (x, y): nothing off the board or before the board is in place.
    void select_cell(int x, int y);
    // Exchanges two bricks; refused for a bad index, the same cell or a busy one.
    bool exchange(int a, int b) { return swaps.exchange(a, b); }
    [[nodiscard]] bool is_cell_busy(int x, int y) const { return swaps.busy(x, y); }
    [[nodiscard]] bool neighbours(int a, int b) const { return swaps.neighbours(a, b); }
    [[nodiscard]] float neighbour_distance() const { return swaps.distance(); }
    // Open once the lead record has walked its last path; never without records.
    [[nodiscard]] bool input_gate_open() const;
    // Every target that is neither hole nor stone holds its kind.
    [[nodiscard]] bool pattern_complete() const;

    // The board, for the mode's tools and tests.
    std::vector<brick_info_pattern> kinds;
    std::vector<brick_pattern> cells; // width * height, index x + width * y
    hex_pick_mask pick_mask;
    int collect_kind = 0;
    int brick_program = -1; // the weighted program's id, -1 until made
    bool sliding = false;   // a brick slid in this frame's update
    bool mouse_held = false;
    int mouse_x = 0; // pixels
    int mouse_y = 0;

    // Tuning (common keys root/pattern/...).
    float exchange_speed = 0.0f; // pixels per unit
    int match_fx_alpha = 0;
    float match_fx_speed = 0.0f; // radians per unit
    float match_fx_phase_max = 0.0f;
    float brick_busy_alpha_speed = 0.0f;
    float collect_fx_time_mid = 0.0f; // units
    float brick_scale_speed = 0.0f;
    res_handle stone_image = nullptr;
    res_handle under_image = nullptr;
    res_handle autohint_image = nullptr;
    ParticleQ::ParticleCollection* autohint_effect = nullptr; // the particle manager's
    int autohint_sounds[3] = {-1, -1, -1};
    int level_sound = -1; // the playing loop; -1 none

protected:
    void update_mode(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override;
    void on_victory_start() override;

private:
    // hex_exchange_board
    [[nodiscard]] int exchange_width() const override { return width; }
    [[nodiscard]] int exchange_height() const override { return height; }
    [[nodiscard]] hex_exchange_cell& exchange_cell(int index) override;
    [[nodiscard]] bool can_hover(int index) const override;
    void swap_pieces(int a, int b) override;
    void piece_selected(int index) override;
    void pieces_exchanged(int a, int b) override;

    void read_kinds(config_handle& common);
    void create_brick_program(config_handle& level);
    [[nodiscard]] int random_kind() const;
    void place_collect_quota();
    void update_bricks(float dt);
    void place_tutorial_arrows(tutor_event& event) const;
    void draw_bricks(Kest::Graphics* g, const minigame_draw_frame& f);

    hex_exchange swaps;
    bool level_sound_started = false;
};
