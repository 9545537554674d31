#pragma once
// The base of every board mode: what a level has whatever its rules. It reads the keys every level shares
// (names and links, scores and time limit, ambient sound and music, font, the player character's effect),
// calls the loaders of the dialogs, tutorials, tooltips, flying sprites and HUD, owns the time of day and the
// environment effects placed on the screen (particle systems, lightmaps, overlays and sounds that may wait for
// the player's character), and answers the game screen's whole field interface. A level whose class type
// names no mode gets this class itself: an inert field that draws a blue screen naming its level file.
//
// Files: game_field.cpp (construction, destruction, the interface, level statistics), game_field_enviro.cpp
// (environment effects), game_field_time_of_day.cpp (time of day).
//
// Units: times are game-clock units (10 ms); positions of the environment effects are screen pixels; colour
// components of the time of day and of the player's effect are 0..1. Main thread only.

#include "engine/avector.hpp"
#include "game/field/field_host.hpp"
#include "game/field/game_field_hud.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/res_manager.hpp"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class config_handle;
class gui;

namespace Kest
{
class Graphics;
class Image;
} // namespace Kest

// One environment particle system (level keys root/enviro_particles/par_<i>/).
struct enviro_ps
{
    ParticleQ::ParticleSystem* prototype = nullptr; // owned by the particle manager; null when not loaded
    ParticleQ::ParticleSystem* system = nullptr;    // the launched copy; the manager clears it when it goes
    int x = 0;                                      // pixels
    int y = 0;
    float switch_range = 0.0f; // pixels
    // Waits for the player's character to come closer than switch_range (a range of 1 or more).
    bool switch_armed = false;
};

// One environment sound (level keys root/enviro_sound/snd_<i>/).
struct enviro_snd
{
    int ref_sound = 0;
    int instance = -1; // playing instance, -1 until started
    bool loop = false;
    int x = 0; // pixels
    int y = 0;
    float switch_range = 0.0f;
    bool switch_armed = false;
    bool fadein = false;
};

// One lightmap (root/enviro_lightmap/lm_<i>/) or overlay (root/enviro_overlay/ov_<i>/).
struct enviro_lm
{
    res_handle image_0 = nullptr; // shown; an item without it is never drawn
    res_handle image_1 = nullptr; // swapped in once the character comes close
    float x = 0.0f;               // centre, pixels
    float y = 0.0f;
    float swap_range = 0.0f;
    bool swap_armed = false;
    bool overlay = false;     // lightmaps: drawn in the second (overlay) pass
    bool under_layer = false; // overlays: drawn under the board
    bool earthquake = false;  // the swap shakes the screen
    bool tod_independent = false;
};

// A short-lived picture over the board (flying sprite); a charge sprite also moves and charges a bonus.
struct flying_sprite
{
    res_handle image = nullptr; // drawn at its animation's cel of the game time; released by the resource owner
    int end_x = 0;              // the centre at arrival, screen pixels
    int end_y = 0;
    int start_x = -1; // -1: the sprite stays at its end point
    int start_y = -1;
    int start_time = 0; // clock units; the motion begins here, after the delay
    int duration = 0;   // clock units from start_time to arrival
    float progress = 0.0f;
    float start_scale = 1.0f;
    float end_scale = 1.0f;
    float start_alpha = 1.0f; // 0..1
    float end_alpha = 1.0f;
    float angle = 0.0f; // degrees
    bool additive = false;
    bool hide_until_moving = false;
    float charge = -1.0f; // -1: charges nothing
    int bonus = -1;
    // The trail's copy, run by the particle manager, which clears this handle when it deletes the copy.
    ParticleQ::ParticleSystem* tail = nullptr;
};

// One time of day (common keys root/time_of_day/t_<n>/), or the field's current blended state.
struct time_of_day_info
{
    std::string name; // the registry's text of the name key
    float r = 0.0f;   // scene colour 0..1; in the current state after the light factor
    float g = 0.0f;
    float b = 0.0f;
    float base_r = 0.0f; // before the light factor
    float base_g = 0.0f;
    float base_b = 0.0f;
    float shadow_sx = 0.0f;
    float shadow_sy = 0.0f;
    bool supress_fish = false;
    bool show_lightmaps = false;
    std::string sky_mirror_texture;
    float lightmaps_alpha = 0.0f; // 0..1
};

class water_mesh;

class game_field : public level_field
{
public:
    static constexpr int base_class_type = 1;
    static constexpr float day_in_units = 8640000.0f;
    static constexpr int play_group = 1;
    static constexpr int tutorial_group = 25;
    static constexpr int walk_loop_sound = 116;
    static constexpr int environment_end_program = 105;
    static constexpr int fade_in_program = 106;
    static constexpr int loop_end_program = 204;
    static constexpr const char* common_file = "content/level/common.xml";

    // level and common: the open level file and "content/level/common.xml" (null: not constructed, logged).
    // host: where the field reaches the rest of the game (null: the application's; not owned).
    game_field(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
               field_host* host = nullptr);
    ~game_field() override;
    game_field(const game_field&) = delete;
    game_field& operator=(const game_field&) = delete;

    // The field interface, in the order the modes know it. Destruction is the virtual destructor.
    virtual void update_tutorials();
    void update(float dt) override;
    virtual void update_walk_sound();
    // The game screen's name for the per-cycle walking-loop step.
    void update_ambient_sound() override { update_walk_sound(); }
    void draw(Kest::Graphics* g) override;
    void start_level() override {}
    void debug_hotkey_8() override {}
    virtual void start_board_wave(bool /*show_fx*/, bool /*forced*/) {}
    void start_board_wave(int show_fx, int forced) override { start_board_wave(show_fx != 0, forced != 0); }
    [[nodiscard]] const char* get_level_name() const override;
    [[nodiscard]] const char* get_next_level_name() const override { return m_next_level.c_str(); }
    void mouse_move(float /*x*/, float /*y*/) override {}
    void mouse_down(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/) override {}
    void mouse_up(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/) override {}
    [[nodiscard]] int count_field_combs() override { return 0; }
    [[nodiscard]] bool holds_gui_fade() const override { return false; }
    void stop_scripted_events() override {}
    virtual void show_tutorial(int index, bool force);
    virtual void reset_tutorial_clock();
    virtual void activate_dialog(int dialog_id, int x, int y);
    void check_victory() override {}
    virtual void add_score(int points, bool /*no_charge*/, int /*brick_kind*/) { m_level_score += points; }
    [[nodiscard]] virtual bool has_pending_removal() const { return false; }
    virtual void charge_bonus(float /*amount*/, int /*bonus*/) {}
    void render_snapshot(Kest::Image* /*image*/) override {}
    void render_snapshot_overlay(Kest::Image* /*image*/) override {}
    bool get_npc_position(int /*id*/, int* /*x*/, int* /*y*/) const override { return false; }
    bool get_npc_angle(int /*id*/, float* /*angle*/) const override { return false; }
    [[nodiscard]] int get_player_npc_id() const override { return -1; }
    void carry_over_player_npc(int /*x*/, int /*y*/, float /*angle*/) override {}
    virtual void update_dialog_activations(float /*dt*/) {}
    [[nodiscard]] bool is_level_finished() const override { return m_level_finished; }
    void apply_solved_state() override {}
    virtual void win_level_by_dialog() {}
    void select_hud_slot(int slot) override;
    [[nodiscard]] virtual float get_hud_slot_charge(int slot);
    [[nodiscard]] int get_hud_slot_bonus(int /*slot*/) const override { return -1; }
    virtual void turn_npc_to_exit() {}
    [[nodiscard]] virtual float get_level_progress() { return 0.0f; }
    [[nodiscard]] virtual float get_progress_scale() { return 1.0f; }
    virtual void update_npc_actions() {}
    virtual void activate_hack(int /*hack*/) {}
    void show_hint(int /*kind*/) override {}
    void on_dialog_closed() override {}
    void debug_hotkey_b() override {}
    void debug_hotkey_c() override {}
    void debug_hotkey_i() override {}
    void debug_tune_up(int /*which*/) override {}
    void debug_tune_down(int /*which*/) override {}
    void key_down(int /*key*/) override {}

    // Common operations of every field.
    // A field that refused its level is never constructed, whatever its constructor went on to read.
    [[nodiscard]] bool is_constructed() const override { return m_constructed && m_refusal.empty(); }
    [[nodiscard]] std::string get_refusal() const override { return m_refusal; }
    [[nodiscard]] int get_field_kind() const override { return m_class_type; }
    [[nodiscard]] int get_comics_group_after_victory() const override { return m_comics_group_after_victory; }
    // level_score 0 and the time limit counted from now.
    void reset_score_and_clock();
    void set_time_limit(float units) { m_time_limit = units; }
    // The game screen's hold (menus, dialogs, panels, its time pause): the time limit stands still and the
    // victory's time leaves it out.
    void shift_clock(float units) override
    {
        m_clock_start += units;
        m_stats_start_time += units;
    }
    // Negative once the limit has passed.
    [[nodiscard]] float get_time_to_fail() const override;
    void force_victory() override { m_force_win = true; }
    void set_transition_images(std::unique_ptr<Kest::Image> image, std::unique_ptr<Kest::Image> overlay) override;
    // The level statistics texts of the victory screens (labels 7007..7009, 19007..19009, 20007..20009).
    void fill_level_stats();
    // The level file's position in the map overlay's list; -1 when it is not there (so that no victory
    // marks a level it does not know as completed).
    [[nodiscard]] int find_level_index();
    // The player's effect collection at the player's character.
    void launch_player_npc_fx();
    // Degrees between two vectors, 0..180.
    [[nodiscard]] static float angle_between_deg(float ax, float ay, float bx, float by);

    // Environment effects (game_field_enviro.cpp). The dt arguments are accepted for the modes' uniform
    // update calls and unused.
    void update_enviro_particles(float dt);
    void restart_enviro_particles();
    void stop_enviro_particles();
    void move_enviro_particles(int dx, int dy);
    void update_enviro_lightmaps(float dt);
    void update_enviro_overlays(float dt);
    void draw_enviro_lightmaps(Kest::Graphics* g, int ox, int oy, bool overlay_pass);
    void draw_enviro_overlays(Kest::Graphics* g, int ox, int oy, bool under_layer);
    // Both environment overlay layers into a level-change picture, untinted by the time of day.
    void draw_snapshot_overlays(Kest::Image* image);
    // The water under the board from the level's root/chain_match/water keys, when it is on and the graphics
    // are rich, offset by the board's (x, y) and coloured by the current light; the pictures stay the caller's.
    // Null when the level has none or the mesh refuses its keys: the background is then made opaque, since
    // nothing may show through it.
    std::unique_ptr<water_mesh> create_level_water(config_handle& level, res_handle image, res_handle bump,
                                                   res_handle fish, res_handle fish_mask, int offset_x, int offset_y);
    // Gives a resource reference back to the manager; the handle becomes null. Null is ignored.
    void release_image(res_handle& image);
    // Whether the point (pixels) lies on an overlay pixel with alpha above 128.
    [[nodiscard]] bool hit_enviro_overlay(int px, int py, int ox, int oy);
    void update_enviro_sounds(float dt);
    void stop_enviro_sounds();
    void draw_mouse_lightmap(Kest::Graphics* g, float x, float y);
    // Overlay item swaps its pictures now, without waiting for the character or shaking; false when the item
    // is missing, has no second picture or has swapped already.
    bool swap_enviro_overlay(int item);
    // Starts the environment before the character comes near: the overlay swap of item overlay, the particle
    // items first_particle and the one after it (only when both exist), and sound item sound; items already
    // started or missing are skipped.
    void start_environment_early(int overlay, int first_particle, int sound);

    // Time of day (game_field_time_of_day.cpp).
    void load_times_of_day(config_handle* level, config_handle* common);
    void update_time_of_day(float dt);
    [[nodiscard]] int get_current_time_of_day() const override { return m_current_time_of_day; }
    void set_previous_time_of_day(int index) override;
    // Clamped to 0..1.
    void set_light_factor(float factor);
    [[nodiscard]] const time_of_day_info& get_time_of_day_state() const { return m_tod_state; }

    // Dialogs, tutorials and tooltips (game_field_dialogs.cpp, game_field_tutorials.cpp,
    // game_field_tooltips.cpp). All three are windows of the gui: the tutorial group (25) shows one tutorial
    // event at a time, and a dialog borrows an event, fills it with its speaker and text and shows it; the
    // tooltip group (57) shows one tooltip next to a HUD widget. Positions are screen pixels.

    // A speaker (common keys root/dialog/npc/npc_<i>/).
    struct dialog_npc_info
    {
        std::string name;       // kept for the data's readers; nothing shows it
        std::string image_name; // the portrait's resource
        int sx = 0;             // portrait position inside the window
        int sy = 0;
        int text_x = 0; // top-left of the text inside the window
        int text_y = 0;
    };
    // A dialog (common root/dialog/dialogs/dial_<i>/, then the level's root/chain_match/dialogs/dial_<i>/).
    struct dialog_info
    {
        int id = 0;
        int tut_num = 0;  // the tutorial event that shows the window
        std::string text; // the registry's text, not the id
        int npc_id = 0;   // speaker index; outside the list: no speaker
        int next_dialog_id = 0;
        int def_x = 0; // window position when neither a character nor the caller places it
        int def_y = 0;
        int w = 0;
        int h = 0;
        int get_pos_from_field_npc_id = 0; // the field's character whose position places the window
        bool invert_time_pause = false;
        bool win_level = false;
        bool autoexpand_height = false;
        int hack_activate = 0;
        int activate_sound = 0;
        bool autoskip = false; // the effects happen without a window
        int inventory_id = 0;
        bool dont_rotate_npc_after = false;
    };
    // A rule that starts a dialog (level keys root/chain_match/dialogs/activates/acti_<i>/); the modes
    // decide what type and the parameters mean and set done once it fired.
    struct dialog_acti_info
    {
        int dial_id = 0;
        int type = 0;
        int param_0 = 0;
        int param_1 = 0;
        int param_2 = 0;
        int param_3 = 0;
        int param_4 = 0;
        bool done = false;
        int inventory_id = 0;
        int hack_activate = 0;
    };
    // One arrow of a tutorial panel, relative to the panel.
    struct tutor_arrow
    {
        std::string image_name;
        int x = 0;
        int y = 0;
        float angle = 0.0f; // radians, never below 0.001
    };
    // A tutorial event (common keys root/tutorial/t<n>/; pending from the level's root/tutorial_flags/t<n>).
    struct tutor_event
    {
        std::string name;
        std::string image_name; // the panel picture
        std::string text;       // the registry's text, not the id
        bool auto_activate = false;
        float auto_delay = 0.0f; // clock units after the tutorial clock
        int x = 0;
        int y = 0;
        int sx = 0; // added to every part of the panel
        int sy = 0;
        int w = 0;
        int h = 0;
        bool corr_sx = false; // shift by the picture's width minus w
        bool corr_sy = false;
        bool pending = false; // may be shown; showing clears it
        int itx = 0;          // text margins
        int ity = 0;
        int text_x = 0; // text box relative to the panel
        int text_y = 0;
        int text_w = 0;
        int text_h = 0;
        std::string icon_image_name;
        int icon_sx = 0;
        int icon_sy = 0;
        tutor_arrow arrows[3];
        bool dynamic = false; // play goes on under the panel
    };
    // A tooltip (common keys root/tooltip/t<n>/); its index is a bonus table index, or 7 for HUD widget 7.
    struct tooltip_desc
    {
        std::string name;
        std::string text; // the registry's text, not the id
        int w = 0;
        int h = 0;
        int sx = 0; // box top-left relative to the anchor
        int sy = 0;
        int tx = 0; // text top-left relative to the box
        int ty = 0;
        int tw = 0;
        int th = 0;
        int conn_sx = 0; // connector relative to the anchor
        int conn_sy = 0;
    };

    // x or y below this stands for the dialog's own position (callers pass -8192).
    static constexpr int dialog_own_position = -2047;
    static constexpr int dynamic_hud_tutorial = 31; // a dynamic event that leaves the HUD buttons usable

    // The dialog after the current one exists; a dialog naming itself has none.
    [[nodiscard]] bool has_next_dialog() const;
    void show_next_dialog() override;
    // The current dialog's wish that the characters keep their facing after it closes.
    [[nodiscard]] bool get_current_dialog_flag() const;
    // List index of the last activated dialog; -1 before any.
    [[nodiscard]] int get_current_dialog() const { return m_current_dialog; }
    [[nodiscard]] bool is_tutorial_modal() const override;
    void clear_tutorial_pending() override;
    // index -1 (or beyond the table): no tooltip; x, y: the anchor.
    void show_tooltip(int index, int x, int y) override;
    [[nodiscard]] const EngineQ::AVector<dialog_npc_info>& get_dialog_npcs() const { return m_dialog_npcs; }
    [[nodiscard]] const EngineQ::AVector<dialog_info>& get_dialogs() const { return m_dialogs; }
    [[nodiscard]] const EngineQ::AVector<dialog_acti_info>& get_dialog_activations() const
    {
        return m_dialog_activations;
    }
    [[nodiscard]] const EngineQ::AVector<tutor_event>& get_tutor_events() const { return m_tutor_events; }
    [[nodiscard]] int get_tutor_group() const { return m_tutor_group; }
    [[nodiscard]] int get_tutorial_clock() const { return m_tutorial_clock; }
    [[nodiscard]] int get_shown_tutorial() const { return m_shown_tutorial; }
    [[nodiscard]] const EngineQ::AVector<tooltip_desc>& get_tooltips() const { return m_tooltips; }
    [[nodiscard]] int get_tooltip_group() const { return m_tooltip_group; }
    [[nodiscard]] int get_tooltip_current() const { return m_tooltip_current; }

protected:
    EngineQ::AVector<dialog_npc_info> m_dialog_npcs;
    EngineQ::AVector<dialog_info> m_dialogs;
    EngineQ::AVector<dialog_acti_info> m_dialog_activations;
    int m_current_dialog = -1;
    EngineQ::AVector<tutor_event> m_tutor_events;
    int m_tutor_group = -1;   // -1 before loading
    int m_tutorial_clock = 0; // game time (whole units) at which play began
    int m_shown_tutorial = -1;
    bool m_shown_tutorial_dynamic = false;
    EngineQ::AVector<tooltip_desc> m_tooltips;
    int m_tooltip_delay = 0;    // units the pointer rests before the tooltip shows
    int m_tooltip_since = 0;    // game time (whole units) at which the wanted tooltip changed
    int m_tooltip_current = -1; // the tooltip wanted last; -1 none

private:
    // A text measured word-wrapped with a gui label's font and raised to the cels of a picture.
    struct fitted_text
    {
        int width = 0;
        int height = 0;
    };
    // The text wrapped at wrap_width with the font of label font_label, its height at least
    // 2 * (cel height - margin_y) and its widest line at least 2 * (cel width - margin_x) of the picture;
    // nothing when the font or the picture is missing.
    [[nodiscard]] std::optional<fitted_text> fit_text(const std::string& text, int wrap_width, int font_label,
                                                      const std::string& picture, int margin_x, int margin_y) const;
    // Puts the tutorial group's close button on the top right corner of a panel at (panel_x, panel_y).
    void place_close_button(gui& g, int panel_x, int panel_y, int panel_w) const;
    [[nodiscard]] dialog_info read_dialog(config_handle& config, const std::string& key) const;
    // Fills and shows the tutorial event of a dialog that has a window.
    void show_dialog_window(const dialog_info& dialog, int x, int y);
    [[nodiscard]] tutor_event read_tutor_event(config_handle& level, config_handle& common, int n) const;

public:
    // Loaders of the parts the field shares with every mode; each does nothing unless its configurations
    // are given.
    void load_tutorials(config_handle* level, config_handle* common);
    void load_dialogs(config_handle* level, config_handle* common);
    void load_tooltips(config_handle* level, config_handle* common);
    void init_flying_sprites(config_handle* common);
    void init_screen_flash(config_handle* common);

    // Flying sprites and charge sprites (game_field_sprites.cpp). Positions are screen pixels, durations and
    // delays clock units; a negative duration means the common default (root/m_fs_img_time). A null image
    // starts nothing, except that a charge sprite then hands its charge over at once, so that no charge is
    // lost for want of a picture.
    void start_flying_sprite(res_handle image, int x, int y, float start_scale, float end_scale, float start_alpha,
                             float end_alpha, int duration, int delay, float angle, bool additive,
                             bool hide_until_moving);
    // Flies from (start_x, start_y) to (end_x, end_y) at speed pixels per clock unit (1 unit when speed <= 0)
    // with the common trail behind it; with a negative start coordinate speed is the duration itself. On
    // arrival charge goes to bonus through charge_bonus, unless either is negative.
    void start_charge_sprite(res_handle image, int end_x, int end_y, int start_x, int start_y, float start_scale,
                             float end_scale, float start_alpha, float end_alpha, int speed, int delay, float angle,
                             bool additive, bool hide_until_moving, float charge, int bonus);
    void update_flying_sprites(float dt);
    // red, green, blue: the scene colour, 0..255.
    void draw_flying_sprites(Kest::Graphics* g, int red, int green, int blue);
    [[nodiscard]] int count_flying_sprites() const { return static_cast<int>(m_flying_sprites.size()); }
    // Ends every sprite at once; trails stop and their particles run out.
    void clear_flying_sprites();
    // As clear_flying_sprites, and the trail prototype is forgotten (destruction).
    void release_flying_sprites();
    [[nodiscard]] const std::list<flying_sprite>& get_flying_sprites() const { return m_flying_sprites; }
    void load_hud(config_handle* level, config_handle* common);

    // The HUD (game_field_hud.cpp): slide-in, the widgets it places (7, 1001, 1003, 1004, 1012, 1013 and the
    // slot buttons 1005..1011), the progress pie, the bonus slots, the selector, the frame flash and the score
    // background; and its inventory (game_field_inventory.cpp). Every mode's update calls update_hud_slide and
    // its draw calls draw_hud after the board.
    void update_hud_slide(float dt) override;
    // Restarts the slide-in from hud_out_shift_y.
    void stamp_hud_clock();
    void set_hud_offset(int x, int y);
    // The game screen's name for it: the victory screen's anchor, or one screen up.
    void set_gui_anchor(int x, int y) override { set_hud_offset(x, y); }
    [[nodiscard]] bool is_hud_in_place() const { return m_hud_offset_x == 0 && m_hud_offset_y == 0; }
    void draw_hud(Kest::Graphics* g);
    // One more full turn of the selector, at most one per slide step (sound 214).
    void spin_bonus_selector();
    // Starts a frame flash unless one is running.
    void restart_blink_clock();
    void release_hud();
    // Item 0 does nothing; a valid item arrives with its effects and sound 204 after the show delay, any other
    // plays sound 205 and shows nothing.
    void show_inventory_item(int item);
    void add_inventory_firefly();
    [[nodiscard]] int get_hud_slot_count() const { return static_cast<int>(m_hud_slot_table.size() / 3); }
    [[nodiscard]] int get_selected_hud_slot() const { return m_selected_hud_slot; }
    [[nodiscard]] float get_selector_shift() const { return m_selector_shift; }
    [[nodiscard]] float get_selector_spin_angle() const { return m_selector_spin_angle; }
    [[nodiscard]] int get_hud_offset_y() const { return m_hud_offset_y; }
    [[nodiscard]] const hud_layout& get_hud_layout() const { return m_hud; }
    [[nodiscard]] int get_selected_inventory_item() const { return m_selected_inventory_item; }
    [[nodiscard]] int get_inventory_show_time() const { return m_inventory_show_time; }
    [[nodiscard]] const EngineQ::AVector<inventory_item>& get_inventory_items() const { return m_inventory_items; }
    [[nodiscard]] const EngineQ::AVector<hud_inventory_ff>& get_hud_fireflies() const { return m_hud_fireflies; }

protected:
    // Mode flags, set by a mode's constructor.
    bool m_show_hud_widget_1003 = false;
    bool m_show_hud_widget_1004 = false;
    bool m_show_hud_widget_1012 = false;
    bool m_show_hud_widget_1013 = false;
    bool m_hide_hud_bonuses = false; // no bonus column: slots, frame, flash and selector go, buttons park off screen
    // No level progress to show (the mode answers none): the disc and the plate it sits in go.
    bool m_hide_hud_progress = false;
    bool m_hud_selector_locked = false;
    bool m_hud_hidden = false; // drawn one screen higher (a level playing by itself)
    // Three handles a slot (empty picture, charged picture, one the HUD does not read); the chain mode fills
    // it from its bonus table and keeps owning the handles.
    EngineQ::AVector<res_handle> m_hud_slot_table;

private:
    void read_hud_layout(config_handle& common);
    void load_inventory(config_handle& level, config_handle& common);
    void place_hud_widgets(int base_x, int base_y);
    void draw_hud_pie(Kest::Graphics* g, int ox, int oy);
    void draw_hud_slots(Kest::Graphics* g, int ox, int oy);
    void draw_hud_selector(Kest::Graphics* g, int ox, int oy);
    void draw_score_background(Kest::Graphics* g);
    void draw_inventory(Kest::Graphics* g, int ox, int oy);
    // Top-left of the inventory box before the HUD's origin; (0, 0) without a box picture.
    void inventory_box_position(int& x, int& y) const;
    [[nodiscard]] res_handle get_hud_image(config_handle& common, const char* key);
    void release_inventory();

    static constexpr int hud_widget_count = 6;
    hud_layout m_hud;
    hud_inventory_layout m_inventory;
    bool m_hud_loaded = false;
    bool m_hud_widget_known[hud_widget_count] = {};
    int m_hud_widget_home_x[hud_widget_count] = {};
    int m_hud_widget_home_y[hud_widget_count] = {};
    float m_selector_spin_angle = 0.0f; // degrees still to turn
    bool m_selector_spin_started = false;
    int m_selected_hud_slot = 0;
    float m_selector_shift = 0.0f; // pixels still to glide
    float m_hud_clock = 0.0f;
    float m_frame_flash_clock = 0.0f;
    EngineQ::AVector<inventory_item> m_inventory_items;
    int m_inventory_show_time = 0;
    int m_selected_inventory_item = -1;
    EngineQ::AVector<hud_inventory_ff> m_hud_fireflies;

public:
    // Floating score texts, screen flashes and the inventory's drifting sprites: no operation adds to
    // these lists, so their per-frame steps have nothing to do.
    void update_flying_scores(float /*dt*/) {}
    void draw_flying_scores(Kest::Graphics* /*g*/) {}
    void update_inventory_fireflies(float /*dt*/) {}
    void draw_inventory_fireflies(Kest::Graphics* /*g*/) {}

    // Read access for the modes and tests.
    [[nodiscard]] bool is_establishing() const { return m_establishing; }
    [[nodiscard]] const std::string& get_prev_level_name() const { return m_prev_level; }
    [[nodiscard]] bool is_last_level() const { return m_last_level; }
    [[nodiscard]] int get_ambient_sound() const { return m_ambient_sound; }
    [[nodiscard]] float get_perc_start() const { return m_perc_start; }
    [[nodiscard]] float get_perc_end() const { return m_perc_end; }
    [[nodiscard]] res_handle get_font() const { return m_font; }
    [[nodiscard]] res_handle get_background() const { return m_bground_img; }
    [[nodiscard]] int get_level_score() const { return m_level_score; }
    [[nodiscard]] float get_time_limit() const { return m_time_limit; }
    [[nodiscard]] bool is_force_win() const { return m_force_win; }
    [[nodiscard]] int get_npc_move_sound_id() const { return m_npc_move_sound_id; }
    [[nodiscard]] int get_walk_sound() const { return m_walk_sound; }
    [[nodiscard]] bool is_npc_0_lm_switched() const { return m_npc_0_lm_switched; }
    [[nodiscard]] int get_npc_0_switch_lm_size_mode() const { return m_npc_0_switch_lm_size_mode; }
    [[nodiscard]] float get_npc_0_switch_lm_size() const { return m_npc_0_switch_lm_size; }
    [[nodiscard]] int get_hack_activate_at_start() const { return m_hack_activate_at_start; }
    // r, g, b, a 0..1.
    [[nodiscard]] float get_player_npc_fx(int component) const;
    [[nodiscard]] bool is_player_npc_fx_double() const { return m_player_npc_fx_double; }
    [[nodiscard]] res_handle get_player_npc_fx_image() const { return m_player_npc_fx_image; }
    [[nodiscard]] const EngineQ::AVector<enviro_ps>& get_enviro_particles() const { return m_enviro_particles; }
    [[nodiscard]] const EngineQ::AVector<enviro_snd>& get_enviro_sounds() const { return m_enviro_sounds; }
    [[nodiscard]] const EngineQ::AVector<enviro_lm>& get_enviro_lightmaps() const { return m_enviro_lightmaps; }
    [[nodiscard]] const EngineQ::AVector<enviro_lm>& get_enviro_overlays() const { return m_enviro_overlays; }
    [[nodiscard]] const EngineQ::AVector<time_of_day_info>& get_times_of_day() const { return m_times_of_day; }
    [[nodiscard]] float get_tod_blend() const { return m_tod_blend; }
    [[nodiscard]] bool is_tod_blending() const { return m_tod_blending; }

protected:
    [[nodiscard]] field_host& host() const { return *m_host; }
    // A mode's own hold of the time limit (while its board slides in, until the first removal): the player is
    // playing, so the victory's time still counts it.
    void hold_time_limit(float units) { m_clock_start += units; }
    // The player's character (character 0) and its distance in whole pixels to (x, y); false when the field
    // has no such character.
    [[nodiscard]] bool npc_0_distance(float x, float y, float& distance) const;

    // The walking loop of the player's character: started with the mode's sound, or stopped with its wish.
    void start_walk_loop(int sound)
    {
        m_walk_sound = m_host->play_sound(sound, true);
        m_walk_sound_on = true;
    }
    void stop_walk_loop()
    {
        if (m_walk_sound != -1)
            m_host->stop_sound(m_walk_sound);
        m_walk_sound = -1;
        m_walk_sound_on = false;
    }

    // The victory's switch of the player character's lightmap size.
    void toggle_npc_0_lm_switched() { m_npc_0_lm_switched = !m_npc_0_lm_switched; }
    // The field can't play its level, for that reason (said to the player; the log has the details).
    void refuse_level(std::string reason) { m_refusal = std::move(reason); }
    // The words of refuse_level for a board outside 0..most cells.
    [[nodiscard]] static std::string board_refusal(int width, int height, int most);

    // Modes set these.
    int m_class_type = base_class_type;
    float m_stats_start_time = 0.0f;
    bool m_level_finished = false;
    bool m_force_win = false;
    bool m_walk_sound_on = false;
    bool m_walk_sound_muted = false;
    float m_fscore_speed_x = 0.0f;
    float m_fscore_speed_y = 0.0f;
    float m_fscore_speed_a = 0.0f;
    int m_fs_img_time = 0;
    int m_scr_flash_time = 0;
    int m_hud_offset_x = 0;
    int m_hud_offset_y = 0;
    int m_tooltip_group = -1; // the tooltips' gui group; -1 before loading and without the key
    std::unique_ptr<Kest::Image> m_transition_image;
    std::unique_ptr<Kest::Image> m_transition_overlay_image;

private:
    void read_level_keys(config_handle& level, config_handle& common);
    void read_enviro_lists(config_handle& level);
    void read_player_keys(config_handle& level, config_handle& common);
    [[nodiscard]] res_handle get_resource(const char* name) const;
    void release_resource(res_handle& handle) const;
    void release_enviro();
    // The current cel of an animated resource picture at the game time.
    [[nodiscard]] int current_cel(res_handle image) const;
    void draw_centred_cel(Kest::Graphics* g, res_handle image, float x, float y, int ox, int oy) const;
    void swap_by_distance(EngineQ::AVector<enviro_lm>& items);
    // An armed item started: the particle copy launched, the sound played with its programs.
    void switch_on(enviro_ps& item);
    void switch_on(enviro_snd& item);

    std::unique_ptr<field_host> m_own_host; // the application's, when the caller gave none
    field_host* m_host = nullptr;
    bool m_establishing = true;
    bool m_constructed = false;
    std::string m_refusal; // empty unless the level was refused
    std::string m_level_file_name;
    std::string m_next_level; // as the level file writes it, unchecked; empty for none
    std::string m_prev_level;
    bool m_last_level = false;
    int m_ambient_sound = -1;
    float m_perc_start = 0.0f;
    float m_perc_end = 0.0f;
    int m_comics_group_after_victory = -1;
    res_handle m_font = nullptr;
    int m_level_score = 0;
    float m_time_limit = 60000.0f;
    float m_clock_start = 0.0f;

    EngineQ::AVector<time_of_day_info> m_times_of_day;
    int m_current_time_of_day = 0;
    int m_previous_time_of_day = -1;
    time_of_day_info m_tod_state;
    float m_tod_blend = 0.0f;
    float m_tod_speed = 0.0f;
    bool m_tod_blending = true;
    float m_light_factor = 1.0f;

    res_handle m_bground_img = nullptr;
    EngineQ::AVector<enviro_ps> m_enviro_particles;
    EngineQ::AVector<enviro_lm> m_enviro_lightmaps;
    EngineQ::AVector<enviro_lm> m_enviro_overlays;
    res_handle m_mouse_lightmap = nullptr;
    EngineQ::AVector<enviro_snd> m_enviro_sounds;
    int m_npc_move_sound_id = -1;
    int m_walk_sound = -1;
    int m_npc_0_switch_lm_size_mode = 0;
    float m_npc_0_switch_lm_size = 1.0f;
    bool m_npc_0_lm_switched = false;
    int m_hack_activate_at_start = -1;
    res_handle m_player_npc_fx_image = nullptr;
    float m_player_npc_fx[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // r, g, b, a
    bool m_player_npc_fx_double = false;
    ParticleQ::ParticleCollection* m_player_npc_fx_ps = nullptr; // owned by the particle manager

    // Flying sprites: in start order; a list, because each trail's handle is bound to its sprite's address.
    std::list<flying_sprite> m_flying_sprites;
    const ParticleQ::ParticleSystem* m_fsi_tail_ps = nullptr; // trail prototype, owned by the particle manager

public:
    // The level's ambient loop is brought to its end (program 204) and forgotten, so that the destructor does
    // not end it twice.
    void end_ambient_sound();
};
