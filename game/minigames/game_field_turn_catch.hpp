#pragma once
// The turn-catch mini-game: on the staggered hexagon board one creature, the catch NPC, tries to reach the rim
// of the playing area (a playing cell next to a closed one). The player and the creature move in turns: each
// click puts an obstacle on a free cell, then the creature takes one cell along its shortest escape path. A
// creature left without any escape path is caught and the level is won; one that reaches the rim escapes, and
// after a delay the board is dealt anew with every character left where it stands.
//
// The escape search is not a graph search: from the creature's cell it draws the straight line to every free
// rim cell, walks around each blocked stretch of that line along the obstacle cluster's outside, both ways,
// keeps the shorter detour, then removes loops and takes straight shortcuts. Lines that run into the closed
// outside find no way round, even where a way exists; the creature's choices, and so the game's feel, follow
// from that.
//
// Files: turn_catch_board.cpp (construction, the cell tables, the start, the board's drawing, teardown),
// turn_catch_search.cpp (the escape search), turn_catch_play.cpp (turns, input, restart, victory, the
// characters' additions to the frame's rules).
//
// Units: times are game-clock units (10 ms), restart delays too; positions are pixels of the logical screen
// before the board offset; angles degrees. Main thread only.

#include "game/minigames/game_field_minigame.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace ParticleQ
{
class ParticleSystem;
} // namespace ParticleQ

// One cell of the board, made at construction in index order and never added or removed.
struct brick_tc
{
    float centre_x = 0.0f; // pixels, before the board offset (not truncated)
    float centre_y = 0.0f;
    unsigned char hovered = 0; // under the pointer and able to take an obstacle
    unsigned char stone = 0;
    unsigned char disabled = 0; // outside the playing area
    unsigned char obstacle = 0;
    float obstacle_rotation = 0.0f; // degrees
    float obstacle_alpha = 1.0f;    // 0 when placed, fading in to 1
    unsigned char edge = 0;         // a playing cell next to a closed one: where the creature escapes
    float edge_phase = 0.0f;        // radians added to the rim glow's wave

    [[nodiscard]] bool blocked() const { return obstacle != 0 || disabled != 0 || stone != 0; }
};

class game_field_turn_catch : public game_field_minigame
{
public:
    static constexpr int class_type_constant = 11;
    // Character states beyond the frame's: the walk-start picture played forwards, then backwards.
    static constexpr int walk_starting = 200;
    static constexpr int walk_stopping = 201;
    static constexpr int catch_walk_sound = 162;
    static constexpr int restart_sound = 163;
    static constexpr int obstacle_sound = 164;
    static constexpr int restart_hack = 128;
    static constexpr int final_group = 47;
    static constexpr int tutorial_event = 26;
    static constexpr const char* restart_collection = "content/particle/turn_catch_restart.col";

    game_field_turn_catch(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                          field_host* host = nullptr);
    ~game_field_turn_catch() override;

    void start_level() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    void mouse_up(float x, float y, int button, int clicks) override;
    void activate_hack(int hack) override;
    void apply_solved_state() override;
    void update_tutorials() override;
    void halt_npcs() override;

    // The neighbour of (x, y) in direction 0..5 (0 up two half rows, then clockwise); false, the cell left
    // unchanged, for a bad direction, a cell or neighbour off the board and, with skip_disabled, a closed
    // neighbour.
    bool neighbour(int direction, int& x, int& y, bool skip_disabled) const;
    // The same on a w x h board without its cells (the level checks use it).
    static bool board_neighbour(int direction, int& x, int& y, int w, int h);
    // The first cell in index order whose shape holds the screen point; the pointer's form skips closed cells
    // and stones. False when none.
    bool cell_at_point(float px, float py, bool pointer, int& x, int& y) const;
    // Rebuilds escape_paths from the cell (the catch cell). From a cell off the board the list is emptied and
    // the creature has no move (it is not caught by that).
    void find_escape_paths(int x, int y);
    // The straight line of cells from a to b by samples along the centres' line; false for an end off the
    // board.
    bool straight_line(int ax, int ay, int bx, int by, std::vector<int>& line) const;
    // The catch cell becomes (x, y) and the creature's resting point its centre, at once or by a walk.
    void place_catch_npc(int x, int y, bool walk);
    [[nodiscard]] bool catch_index_valid() const
    {
        return catch_npc_index >= 0 && catch_npc_index < static_cast<int>(npcs.size());
    }
    [[nodiscard]] brick_tc& cell(int x, int y) { return cells[static_cast<std::size_t>(x + width * y)]; }
    [[nodiscard]] const brick_tc& cell(int x, int y) const { return cells[static_cast<std::size_t>(x + width * y)]; }
    // The path the creature takes next: the fewest ints, the first on a tie; null when the list is empty.
    [[nodiscard]] const std::vector<int>* shortest_escape_path() const;

    // The board and its pictures.
    std::vector<brick_tc> cells;
    res_handle stone_image = nullptr;
    res_handle obstacle_image = nullptr;
    res_handle cell_shape_image = nullptr;
    res_handle edge_glow_image = nullptr;
    ParticleQ::ParticleSystem* obstacle_flash = nullptr; // the particle manager's prototype
    float edge_phase_shift_max = 0.0f;
    float obstacle_alpha_speed = 0.0f; // per unit
    float edge_fx_alpha_speed = 0.0f;  // radians per unit
    int under_colour[4] = {0, 0, 0, 0};
    std::vector<unsigned char> cell_shape_mask; // 1 where the cell shape's pixel has any alpha
    int cell_shape_w = 0;
    int cell_shape_h = 0;

    // Walk-start pictures by kind (index into npc_kinds).
    std::vector<res_handle> walk_start_images;

    // Each path runs from its rim cell back to the creature's next step (the creature's own cell left out),
    // in increasing index of the rim cell.
    std::vector<std::vector<int>> escape_paths;

    int pointer_x = 0; // pixels
    int pointer_y = 0;
    int catch_x = 0; // the cell the creature stands on or walks to
    int catch_y = 0;
    int npc_catch_x = 0;
    int npc_catch_y = 0;
    int npc_catch_x_deviation = 0;
    int npc_catch_y_deviation = 0;
    int catch_npc_index = -1;
    bool caught = false;
    bool restart_pending = false;
    int catch_sound = -1;
    bool catch_sound_playing = false;
    int restart_time = 0; // game clock, whole units
    int level_restart_delay = 0;
    int level_restart_dialog_id = -1;
    int gen_random_obstacle_at_start_qty = 0;
    bool player_turn = false;
    bool npc_moving = false;

protected:
    void update_mode(float dt) override;
    void update_npcs(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override { return caught; }
    void start_victory_walk() override;
    void on_lead_arrived() override {}
    void show_victory_screen() override;
    [[nodiscard]] bool dialog_rule_near(const dialog_acti_info& rule) override;

private:
    static minigame_setup make_setup();
    void read_cells(config_handle& common);
    void read_walk_starts(config_handle& common);
    void apply_maps();
    void mark_edges();
    void deal_random_obstacles();
    void keep_catch_cell_on_board();
    void store_pointer(float x, float y);
    void npc_turn();
    void escape();
    void update_record(std::size_t index, float dt);
    void halt_record(std::size_t index);
    void stop_catch_sound();
    void stop_record_sound(std::size_t index);
    // Calls visit(index) for each cell of the straight line from a to b after its first (a itself), by cell
    // index (x + width * y), until visit answers false; the ends are on the board.
    template <class Visit> void walk_line(int ax, int ay, int bx, int by, Visit&& visit) const;
    // The index of the cell taking the sample point; -1 for none.
    [[nodiscard]] int sample_cell(float px, float py) const;

    void build_pick_map() const;

    mutable bool m_line_step_logged = false; // the missing cell height is told once
    // The search's hit test as a picture: for each whole pixel of the board's box, the first cell in index
    // order whose shape holds it (closed cells too), -1 for none. The shapes never change after construction,
    // and the search samples whole pixels only, so the lookup answers exactly as the test would.
    mutable std::vector<std::int16_t> m_pick_map;
    mutable int m_pick_left = 0;
    mutable int m_pick_top = 0;
    mutable int m_pick_w = 0;
    mutable int m_pick_h = 0;
    mutable bool m_pick_built = false;
    // What the escape search looks up and keeps between its steps, held from one search to the next so that a
    // warm search allocates nothing.
    struct search_scratch;
    std::shared_ptr<search_scratch> m_search;
};
