#pragma once
// The log jam: a sliding-block puzzle on the frame's hexagon board. Wooden logs of a few lengths lie in three
// directions (straight down, towards the lower right, towards the upper right); the player drags a log along
// its own axis as far as free cells allow, and on release it snaps to the nearest cell it may start on and
// glides there. The character stands on its home cell and wins once every cell on the straight line to the
// exit cell is free. The hint button erases a random log; every 7 seconds a trail of effects shows the way.
//
// A level names a layout file (root/jam/log_config_filename) with the start layout (root/log_<n>/) and the
// solved one (root/victory/log_<n>/), each entry a kind, a first cell and a direction number (0 down, 1 lower
// right, 2 upper right). Entries of unknown kinds, overlapping earlier logs, or on the character's or the
// exit's cell are dropped.
//
// Files: jam_board.cpp (keys, cells, placement, layouts), jam_play.cpp (pointer, hint, trail, victory),
// jam_draw.cpp (drawing). Units as the frame's: game-clock units, screen pixels before the board offset,
// degrees. Main thread only.

#include "game/minigames/game_field_minigame.hpp"
#include "game/minigames/jam_grid.hpp"

#include <memory>
#include <string>
#include <vector>

class config_handle;

namespace Kest
{
class DDImage;
}

namespace ParticleQ
{
class ParticleCollection;
}

// One kind of log: its pictures (drawn upright, first cell on top, length x kern_h high) and its length.
struct wooden_log_info
{
    // Made from the kind's picture at construction and owned here: 0 a copy, 1 mirrored left to right, 2 top
    // to bottom, 3 both. One null entry when the picture is missing.
    std::vector<std::unique_ptr<Kest::DDImage>> variants;
    int length = 0; // cells covered
};

// One log on the board.
struct wooden_log
{
    int type = 0;    // index into the kinds
    int variant = 0; // which of the kind's pictures it shows
    // Screen point of the centre of its first cell; while dragged, the dragged point.
    float x = 0.0f;
    float y = 0.0f;
    // The glide home after a release: drawn at (x, y) + direction * offset while the offset runs to 0.
    float slide_dx = 0.0f;
    float slide_dy = 0.0f;
    float slide_offset = 0.0f;
    int cell_x = 0; // first cell
    int cell_y = 0;
    float angle = 0.0f; // degrees: 0, 60 or 120
    int angle_num = 0;  // as read: 1 lower right, 2 upper right, anything else straight down
    bool highlighted = false;
};

class game_field_jam : public game_field_minigame
{
public:
    static constexpr int class_type_constant = 5;
    static constexpr int hint_button = 1003;
    static constexpr int drag_sound = 115;
    static constexpr int trail_sound = 103;
    static constexpr int erase_sound = 195;
    static constexpr float trail_period = 700.0f; // units between two exit trails
    // Entries a layout file may hold; a larger count is cut with a log line.
    static constexpr int max_layout_entries = 4096;

    game_field_jam(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                   field_host* host = nullptr);
    ~game_field_jam() override;

    // The field interface.
    void start_level() override;
    void apply_solved_state() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    void mouse_up(float x, float y, int button, int clicks) override;
    void show_hint(int kind) override;

    // The neighbour of (x, y) in direction 0..5 (clockwise from up; y counts half rows). False, and (nx, ny)
    // left at (x, y), for a bad direction, a cell or neighbour off the board, or, with free_only, an occupied
    // neighbour.
    bool neighbour_cell(int direction, int x, int y, int& nx, int& ny, bool free_only = false) const;
    // Whether a log of that length and direction may start on the cell: the first cell on the board and free,
    // each further cell free until the log leaves the board (a tail beyond the edge is allowed).
    [[nodiscard]] bool can_place_log(int cell_x, int cell_y, int angle_num, int length) const;
    // Writes value (1 occupied, 0 free) into every on-board cell of the log; nothing for a bad index.
    void mark_log_cells(int index, unsigned char value);
    // The first cell (by x, then y) whose mask, centred on the cell's centre, covers the screen point.
    bool cell_at_point(int px, int py, int& x, int& y) const;
    // Directions a log of that number runs in, forwards and backwards.
    [[nodiscard]] static int forward_direction(int angle_num);
    [[nodiscard]] static int back_direction(int angle_num);
    [[nodiscard]] static float angle_of(int angle_num);
    [[nodiscard]] bool occupied(int x, int y) const;
    // The log's kind and its picture; null when the type or the variant has none.
    [[nodiscard]] const wooden_log_info* kind_of(const wooden_log& log) const;
    [[nodiscard]] Kest::DDImage* picture_of(const wooden_log& log) const;
    // Whether the screen point lies on the log's turned picture.
    [[nodiscard]] bool log_hit(const wooden_log& log, float px, float py) const;
    // The character casts (unless it does) with the player's effect.
    void start_npc_cast();
    // The effects along the way from the character to the exit, with sound 103.
    void show_exit_trail();
    // Loads a layout of the layout file: root/log_ (start) or root/victory/log_ (solved).
    void load_layout(bool solved);

    // Keys and made data.
    bool reverse_walk = false;
    jam_grid::grid board_cells;           // taken: closed cells, the character's, the exit's and the logs'
    std::vector<unsigned char> cell_mask; // one byte per pixel of the under picture: 1 where it is opaque
    int mask_w = 0;
    int mask_h = 0;
    using cell = jam_grid::cell;
    std::vector<cell> target_cells; // the cells the way to the exit crosses, in order, without its ends
    std::vector<wooden_log_info> log_kinds;
    std::vector<wooden_log> logs;
    std::string layout_file;
    res_handle under_image = nullptr;
    float smooth_speed = 0.0f;                         // pixels per unit of a released log's glide
    ParticleQ::ParticleCollection* trail_fx = nullptr; // the particle manager's
    float trail_step = 0.0f;                           // pixels between two trail effects
    float trail_delay = 0.0f;                          // thousandths of a second between two trail effects
    float next_trail_time = 0.0f;
    int score_factor = 0; // points per unit of play
    ParticleQ::ParticleCollection* erase_fx = nullptr;
    bool no_score = false; // built for a transition picture: never scores

    // The grab.
    bool dragging = false;
    int grabbed_log = -1;
    int press_x = 0;
    int press_y = 0;
    float back_limit = 0.0f; // pixels the grabbed log may go back and forwards along its axis
    float forward_limit = 0.0f;
    bool drag_sound_started = false;

protected:
    void update_mode(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override;
    void on_victory_start() override;
    void on_lead_arrived() override;
    [[nodiscard]] bool victory_walk_done() override;
    [[nodiscard]] bool dialog_rule_allowed(const dialog_acti_info& rule) override;

private:
    [[nodiscard]] static minigame_setup make_setup();
    void read_log_kinds(config_handle& common);
    void make_cell_mask();
    void find_target_cells();
    void rebuild_occupancy();
    [[nodiscard]] ParticleQ::ParticleCollection* host_collection(const char* name);
    [[nodiscard]] bool valid_log(int index) const { return index >= 0 && index < static_cast<int>(logs.size()); }
    // How far (pixels) the log may move in that direction: from its first cell over every start cell it may
    // take in a row; the cells themselves go to cells when given.
    float walk_limit(const wooden_log& log, int direction, std::vector<cell>* cells) const;
    void drag_to(int px, int py);
    void release_grab();
    [[nodiscard]] minigame_npc& npc() { return npcs.front(); }
    [[nodiscard]] float centre_x(const cell& c) const { return cell_centre_x(c.x, c.y); }
    [[nodiscard]] float centre_y(const cell& c) const { return cell_centre_y(c.y); }

    bool trail_error_logged = false;
};
