#pragma once
// The frame every mini-game mode stands on: construction from the level and the common file, the staggered
// hexagon board's geometry and its cell-map pictures, the player's character (one, or a list of records with
// kinds), the slide-in of a new board while the previous level slides out, the update and draw sequences
// that call the base's shared services, the dialog rules, the three-stage victory that ends every level with
// the character at the exit, the transition pictures and the teardown.
//
// A mode derives from game_field_minigame, passes its minigame_setup to the constructor, reads its own keys
// in its constructor and then calls finish_construction (water and butterflies come last); it overrides the
// hooks below for its board, its objects, its victory condition and its input. A mode that restarts its
// level calls raise_clock_hold in start_level and lower_clock_hold at the player's first action afterwards.
//
// Files: minigame_frame.cpp (construction, keys, cell maps, teardown), minigame_npc.cpp (walks, turning,
// idling, the record list's rules), minigame_update.cpp (update, slide-in, dialog rules),
// minigame_draw.cpp (draw, transition pictures), minigame_victory.cpp (victory).
//
// Units: times and durations are game-clock units (10 ms) and every speed is per unit; positions are pixels
// of the logical screen before the board offset and the shake; angles are degrees 0..360. Images are
// resource references, each released at teardown. Main thread only.

#include "effects/spline.hpp"
#include "game/field/butterfly_swarm.hpp"
#include "game/field/game_field.hpp"
#include "game/field/water_mesh.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kest
{
class Graphics;
class Image;
} // namespace Kest

namespace SplineQ
{
class SplineNull;
}

class missing_list_log;

// What a mode has of the frame; its constructor fills one and hands it to the frame's constructor.
struct minigame_setup
{
    enum class npc_start
    {
        cell,  // root/<mode>/gui_npc_cell_x, _y: the cell's centre (truncated) is the character's point
        point, // root/<mode>/gui_npc_x, _y, screen pixels
        list,  // records root/chain_match/npc/npc_<i>/ (id, x, y) with kinds npc_objects/npc_<id>/
    };
    enum class exit_place
    {
        none,
        cell,  // root/<mode>/exit_point_cell_x, _y
        point, // root/<mode>/exit_point_x, _y
    };

    int class_type = 0;
    std::string mode;             // key folder and log name: "jam" reads root/jam/..., logs "game_field_jam"
    int hint_button = 0;          // HUD hint button shown (1003, 1004, 1012, 1013); 0 none
    bool hud_bonus_slots = false; // the HUD keeps its seven bonus slots
    bool board = false;           // reads width and height (half rows) and sizes the cell maps
    bool centre = false;          // reads center_sx, center_sy
    std::string kern_folder = "root/chain_match"; // where kern_w and kern_h are read from
    bool kern_from_level = false;                 // kern keys from the level file instead of the common one
    bool brick_map = false;
    bool stone_map = false;
    bool preset_map = false;
    npc_start start = npc_start::point;
    exit_place exit = exit_place::point;
    bool turns_to_exit = true;           // turn_npc_to_exit faces the exit (false: the base's empty operation)
    bool idle_sounds = false;            // the record list plays a kind's idle sound when an idle animation starts
    bool snapshot_clip = true;           // the transition picture's context is clipped to the picture first
    bool moves_enviro_particles = false; // the update places the environment particles at the board offset
    // The record list's scripted walks (minigame_paths.cpp): each record walks its path splines
    // (root/chain_match/npc/npc_<i>/path/) once the board is in, the first record takes the exit spline named
    // by exit_spline_key on its victory walk, the player's record faces the pointer while it stands, and the
    // others face the first record when nearer than face_lead_within pixels (below 0: at any distance).
    bool record_paths = false;
    std::string exit_spline_key;
    float face_pointer_progress = 0.00001f; // the player's record faces the pointer at or below this progress
    float face_lead_within = -1.0f;
    // The records' lightmaps turn by angle - add_angle (the body by angle + add_angle).
    bool lightmap_less_add_angle = false;
    // Reads root/<section>/gui_npc_exit_spline, the path of the victory walk; empty: no exit spline.
    std::string exit_spline_section;
    bool draws_player_npc_fx = true; // draw step 8, the player's effect at the player's character
};

// The pictures and sounds of one kind of character (common keys root/chain_match/npc_objects/npc_<k>/).
struct minigame_npc_kind
{
    res_handle image = nullptr;          // standing
    std::vector<res_handle> idle_images; // an entry may be null (the name was unknown)
    std::vector<int> idle_sounds;        // one per idle animation; 0 none
    res_handle image_walk = nullptr;
    res_handle image_cast = nullptr;
    res_handle image_shadow = nullptr;
    float add_angle = 0.0f; // degrees added to the body's drawn angle
};

// One character. The single-character modes have one record, the player's, of kind 0.
struct minigame_npc
{
    enum state_type
    {
        standing = 0,
        idle = 1,
        walking = 2,
        casting = 3,
    };

    int id = 0;   // its kind; the player's record is the one whose id is the player NPC id
    int kind = 0; // index into npc_kinds; -1: no pictures
    int cell_x = 0;
    int cell_y = 0;
    int x = 0; // the resting point (the walk's destination), pixels
    int y = 0;
    int walk_x = 0; // start minus destination of the current walk, pixels
    int walk_y = 0;
    float walk_progress = 0.0f; // 1 at the start of a walk, 0 arrived
    float walk_duration = 1.0f; // divisor of the walk speed for the current walk
    float angle = 0.0f;
    float target_angle = 0.0f;
    int state = standing;
    float idle_countdown = 0.0f; // units to the next idle animation
    int idle_index = 0;

    // Where it is drawn: on a spline where a scripted walk or a mode placed it this update, else the resting
    // point plus the walk still to go.
    [[nodiscard]] float drawn_x() const
    {
        if (placed)
            return placed_x;
        return on_path ? path_x : static_cast<float>(x) + static_cast<float>(walk_x) * walk_progress;
    }
    [[nodiscard]] float drawn_y() const
    {
        if (placed)
            return placed_y;
        return on_path ? path_y : static_cast<float>(y) + static_cast<float>(walk_y) * walk_progress;
    }

    // Scripted walks (record lists with paths). The splines are shared by copies of the record and never change.
    int home_x = 0; // the level's place for it, pixels; a restart puts it back here
    int home_y = 0;
    std::vector<std::shared_ptr<const SplineQ::SplineNull>> paths;
    int path_index = -1;                                    // the path being walked; -1 before the first
    std::shared_ptr<const SplineQ::SplineNull> exit_spline; // the first record's victory walk; may be empty
    bool placed = false;                                    // this update put it on a spline at (placed_x, placed_y)
    float placed_x = 0.0f;
    float placed_y = 0.0f;
    // A mode that walks the character along a spline (the exit spline) places it here each update; the walk
    // progress still runs the walk, the straight walk vector no longer places it.
    bool on_path = false;
    float path_x = 0.0f; // pixels, before the board offset
    float path_y = 0.0f;
};

// The values every step of one frame's drawing uses.
struct minigame_draw_frame
{
    int ox = 0; // origin: the shake plus the board offset, pixels
    int oy = 0;
    int tr = 255; // tint, 0..255: the time of day's colour, white in a transition picture
    int tg = 255;
    int tb = 255;
    float t = 0.0f; // the game clock
};

class game_field_minigame : public game_field
{
public:
    static constexpr int victory_group = 7;
    static constexpr int arrival_sound = 203;
    static constexpr int victory_sound = 175;
    static constexpr float walk_cone = 20.0f;    // degrees off its goal within which a character walks
    static constexpr int max_board_cells = 2048; // width x height a board may have

    // Construction steps 1 to 9 of the frame (the mode's own keys follow in the mode's constructor, which
    // ends with finish_construction). Null configurations leave the field unconstructed, logged.
    game_field_minigame(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                        const minigame_setup& setup, field_host* host = nullptr);
    ~game_field_minigame() override;

    [[nodiscard]] bool is_constructed() const override { return frame_constructed && game_field::is_constructed(); }

    // The field interface.
    void update(float dt) override;
    void draw(Kest::Graphics* g) override;
    void check_victory() override;
    void render_snapshot(Kest::Image* image) override;
    void render_snapshot_overlay(Kest::Image* image) override;
    bool get_npc_position(int id, int* x, int* y) const override;
    bool get_npc_angle(int id, float* angle) const override;
    [[nodiscard]] int get_player_npc_id() const override { return player_npc_id; }
    void carry_over_player_npc(int x, int y, float angle) override;
    void turn_npc_to_exit() override;
    void update_dialog_activations(float dt) override;

    // The staggered hexagon grid: centres of cell (x, y) before the board offset and the shake; y counts half
    // rows, even half rows sit a quarter step left, odd ones a quarter step right (-1 is odd).
    [[nodiscard]] float cell_centre_x(int x, int y) const;
    [[nodiscard]] float cell_centre_y(int y) const;
    [[nodiscard]] bool on_board(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Cell-map decodings of one 0xAARRGGBB pixel.
    [[nodiscard]] static bool brick_pixel_open(std::uint32_t pixel) { return ((pixel >> 16) & 0xFFu) != 0; }
    [[nodiscard]] static bool stone_pixel(std::uint32_t pixel) { return pixel == 0xFFFFFFFFu; }
    // The preset kind (red - 1); -1 for red 0.
    [[nodiscard]] static int preset_pixel_kind(std::uint32_t pixel)
    {
        return static_cast<int>((pixel >> 16) & 0xFFu) - 1;
    }
    // Decodes the fetched maps into cell_open, cell_stone and cell_preset (defaults where no pixel covers a
    // cell: open, no stone, no preset); kinds at or above kind_count are left out (0: any kind).
    void decode_cell_maps(int kind_count = 0);

    // Character motion (minigame_npc.cpp).
    // Starts a walk from (sx, sy) to (dx, dy); a walk of no length or of no finite duration has arrived.
    void start_npc_walk(minigame_npc& npc, int sx, int sy, int dx, int dy) const;
    // The target angle that faces the point from the character's resting point.
    void face_point(minigame_npc& npc, float px, float py) const;
    // One update of one record: standing, idling, walking, turning (the single form, or the list's rules).
    void update_npc(minigame_npc& npc, float dt);
    [[nodiscard]] static bool npc_stands(const minigame_npc& npc);
    // The record whose id is that id; null when none.
    [[nodiscard]] minigame_npc* find_npc(int id);
    [[nodiscard]] const minigame_npc* find_npc(int id) const;
    // The record the walk-in, the turn to the exit and the victory act on; null without records.
    [[nodiscard]] minigame_npc* lead_npc() { return npcs.empty() ? nullptr : &npcs.front(); }
    [[nodiscard]] const minigame_npc* lead_npc() const { return npcs.empty() ? nullptr : &npcs.front(); }
    [[nodiscard]] const minigame_npc_kind* npc_kind_of(const minigame_npc& npc) const;
    // Every record standing, the walking loop stopped.
    virtual void halt_npcs();
    // The casting animation from now (the player's record).
    void npc_cast(minigame_npc& npc);

    // Scripted walks of the record list (minigame_paths.cpp).
    // The first record exists and has walked its last path: the player may act.
    [[nodiscard]] bool lead_finished_paths() const;
    // Every record at its home place, its walk over and its paths not begun (a restart).
    void reset_npc_records();

    // The clock hold: while raised in play the level's elapsed time stands still.
    void raise_clock_hold() { clock_hold = true; }
    void lower_clock_hold() { clock_hold = false; }

    // Settings read at construction.
    minigame_setup setup;
    bool frame_constructed = false;
    int width = 0;  // cells across
    int height = 0; // half rows down
    float kern_w = 0.0f;
    float kern_h = 0.0f;
    float step_x = 0.0f; // 1.5 * kern_w
    float step_y = 0.0f; // 0.5 * kern_h
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float shift_speed = 0.0f; // pixels per unit
    float board_x = 0.0f;     // current board offset, pixels; runs from the start offset to 0
    float board_y = 0.0f;
    float establish_sx = 0.0f;
    float establish_sy = 0.0f;
    bool established = false;
    bool snapshot_mode = false;
    bool clock_hold = true;
    int player_npc_id = -1;
    float npc_walk_speed = 0.0f;
    float npc_angle_speed = 0.0f;
    int npc_idle_delay = 0;

    // Characters.
    std::vector<minigame_npc_kind> npc_kinds;
    std::vector<int> npc_kind_ids; // the kind id each entry of npc_kinds was read for
    std::vector<minigame_npc> npcs;
    res_handle npc_lightmap = nullptr;

    // Exit and cell maps.
    int exit_x = 0; // pixels
    int exit_y = 0;
    int exit_cell_x = 0;
    int exit_cell_y = 0;
    res_handle exit_image = nullptr;
    res_handle brick_map_image = nullptr;
    res_handle stone_map_image = nullptr;
    res_handle preset_map_image = nullptr;
    std::vector<unsigned char> cell_open; // width * height, index x + width * y
    std::vector<unsigned char> cell_stone;
    std::vector<int> cell_preset;

    // Victory.
    bool victory_started = false;
    bool npc_arrived = false;
    bool victory_done = false;
    bool last_win_forced = false;

    std::unique_ptr<water_mesh> water;
    std::unique_ptr<butterfly_swarm> butterflies;
    res_handle water_img = nullptr;
    res_handle water_bump_img = nullptr;
    res_handle water_fish_img = nullptr;

protected:
    // Steps 10 and 11 of construction (water, butterflies); the mode's constructor calls it last. Marks the
    // frame constructed.
    void finish_construction(config_handle& level, config_handle& common);
    // The resource of that name with one reference taken; null, and "Can't find <what> in game_field_<mode>:
    // <name>" logged, when the manager has none.
    [[nodiscard]] res_handle find_image(const char* name, const char* what);
    // The same for a picture of entry `entry` of a list: the line goes to the list's log.
    [[nodiscard]] res_handle find_image(const char* name, const std::string& what, missing_list_log& list, int entry);

    // Hooks of the modes.
    // The mode's per-frame work in play (update step 4), before the base's services.
    virtual void update_mode(float /*dt*/) {}
    // The slide-in has just ended (after the frame's own steps).
    virtual void on_established() {}
    // The board and the mode's objects at the origin (draw step 6); the stub draws the exit picture here.
    virtual void draw_board(Kest::Graphics* /*g*/, const minigame_draw_frame& /*f*/) {}
    // The characters (draw step 7): every record, without bodies in a transition picture.
    virtual void draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f);
    // The lightmaps of the characters (draw step 9).
    virtual void draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f);
    // The shared overlays in the mode's order (draw step 11).
    virtual void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f);
    // The exit picture at the exit point until the character has arrived.
    void draw_exit_image(Kest::Graphics* g, const minigame_draw_frame& f);
    // The mode's victory condition (the forced win is the frame's).
    [[nodiscard]] virtual bool victory_condition() { return false; }
    // The mode's steps at the start of victory (the butterflies' fly-out is the frame's).
    virtual void on_victory_start() {}
    // The lead record's way to the exit; the spline modes walk their exit spline instead.
    virtual void start_victory_walk();
    // Whatever else stage 3 waits for (a walk back); true by default.
    [[nodiscard]] virtual bool victory_walk_done() { return true; }
    // Rule type 2: a character near (param_1, param_2); by default the player's drawn position within step y.
    [[nodiscard]] virtual bool dialog_rule_near(const dialog_acti_info& rule);
    // Narrows a rule (jam: time rules only while the character stands); true by default.
    [[nodiscard]] virtual bool dialog_rule_allowed(const dialog_acti_info& /*rule*/) { return true; }
    // Right after the characters moved in every update, in either phase (the spline modes place the walker on
    // its path here).
    virtual void update_after_npcs(float /*dt*/) {}
    // The characters' motion in either phase (update step 3): update_npc for every record by default.
    virtual void update_npcs(float dt);
    // The lead record has reached the exit (victory stage 2), just before the exit picture swells away: sound
    // 203 by default; the modes add their own steps (the jam's walk back) or leave the sound out.
    virtual void on_lead_arrived();
    // Stage 3's window once the win is written: the victory group with its counter blend and sound 175 by
    // default.
    virtual void show_victory_screen();

private:
    void read_npc_keys(config_handle& level, config_handle& common);
    void read_npc_kind(config_handle& common, int id);
    void read_exit_and_maps(config_handle& level);
    [[nodiscard]] res_handle find_image_quietly(const char* name);
    [[nodiscard]] std::string missing_image_line(const char* name, const std::string& what) const;
    void update_establishing(float dt);
    void end_establishing();
    void draw_transition(Kest::Graphics* g, Kest::Image* picture);
    void draw_npc_fx(Kest::Graphics* g, const minigame_draw_frame& f);
    [[nodiscard]] bool list_mode() const { return setup.start == minigame_setup::npc_start::list; }
    [[nodiscard]] bool is_player(const minigame_npc& npc) const;

public:
    // The pointer in screen pixels, kept by the modes whose player's record faces it.
    int mouse_px = 0;
    int mouse_py = 0;

private:
    void read_npc_paths(config_handle& level);
    // The player's record turns to the pointer (before its motion).
    void face_pointer(minigame_npc& npc);
    // The next path begun, the record put on its path or the exit spline, then turned to the first record
    // (after its motion).
    void walk_record_paths(minigame_npc& npc);
    void place_on_spline(minigame_npc& npc, const SplineQ::SplineNull& spline);

public:
    // The victory walk along the exit spline: once the victory started and while the spline has points, the
    // character stands at the spline's point length x (1 - walk progress) from its start (on_path), faces back
    // along the step it is on (the walk-angle convention) and walks the whole length in cell steps.
    void follow_exit_spline(minigame_npc& npc) const;
    // Turns the character's target towards the pointer (pixels) once it is off by more than walk_cone.
    static void face_pointer(minigame_npc& npc, int px, int py);

    // Never null after construction: a spline without points when the level names none.
    std::unique_ptr<SplineQ::SplineNull> exit_spline;
    // While raised, a character that starts to move keeps its state: no walk animation, no walking loop.
    bool npc_walk_state_held = false;

protected:
    // One update's turn towards the target angle, the shorter way at npc_angle_speed per unit, snapping to it
    // once the rest is below one unit's turn (minigame_npc.cpp).
    void turn_npc(minigame_npc& npc, float dt) const;
    // walk_record_paths without the turn to the first record: the next path begun, the record put on its path
    // or the exit spline (minigame_paths.cpp).
    void walk_record_splines(minigame_npc& npc);
};
