#pragma once
// The level's play field as the game screen drives it. Every board mode (the base field of the play layer,
// the chain mode, the mini-games) derives from level_field and overrides what it needs; every operation has
// a harmless default, so a field that knows nothing of a call simply ignores it.
//
// Construction contract: every field class is built by the level switch with (application, level
// configuration, common configuration, skip establishing) and reports through is_constructed whether its
// constructor finished; the game screen deletes a field for which it is false. See field_factory.hpp.
//
// Deleting a field (any class) saves the players' profiles and clears the game screen's level-clock pause
// toggle; level_field's destructor does both, so the derived classes need not.
//
// Coordinates handed to the mouse operations are in field space: x from -1 at the left edge to 1 at the
// right, y from 0.75 at the top to -0.75 at the bottom. Times are game-clock units of 10 ms.
// Main thread only.

#include <memory>
#include <string>

class config_handle;

namespace Kest
{
class app;
class Graphics;
class Image;
} // namespace Kest

class level_field
{
public:
    // application may be null (tests): then nothing is saved on deletion.
    explicit level_field(Kest::app* application) : m_app(application) {}
    virtual ~level_field();
    level_field(const level_field&) = delete;
    level_field& operator=(const level_field&) = delete;

    // The constructor finished; a field that gave up answers false and is deleted unused.
    [[nodiscard]] virtual bool is_constructed() const { return true; }
    // Why a field that gave up could not play its level, in words for the player ("its board size, 9000 x 16
    // cells, is outside ..."); empty when it did not say.
    [[nodiscard]] virtual std::string get_refusal() const { return {}; }

    virtual void update(float /*dt*/) {}
    virtual void update_ambient_sound() {}
    virtual void draw(Kest::Graphics* /*g*/) {}
    virtual void start_level() {}
    virtual void start_board_wave(int /*order*/, int /*mode*/) {}
    // The level file the field was built from; null when unknown.
    [[nodiscard]] virtual const char* get_level_name() const { return nullptr; }
    // The level that follows this one, as its file names it (the level switch checks it); null when none.
    [[nodiscard]] virtual const char* get_next_level_name() const { return nullptr; }

    virtual void mouse_move(float /*x*/, float /*y*/) {}
    virtual void mouse_down(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/) {}
    virtual void mouse_up(float /*x*/, float /*y*/, int /*button*/, int /*clicks*/) {}
    virtual void key_down(int /*key*/) {}

    [[nodiscard]] virtual int count_field_combs() { return 0; }
    virtual void stop_scripted_events() {}
    virtual void check_victory() {}
    // Raises the forced-win flag that every check_victory accepts.
    virtual void force_victory() {}
    [[nodiscard]] virtual bool is_level_finished() const { return false; }
    // Puts the field into its finished look (a previous level built only for its transition picture).
    virtual void apply_solved_state() {}
    // The gui group to show after victory; -1 none.
    [[nodiscard]] virtual int get_comics_group_after_victory() const { return -1; }
    // The field's kind number (the level's class type).
    [[nodiscard]] virtual int get_field_kind() const { return 0; }
    // Time limit minus the time played, in game-clock units.
    [[nodiscard]] virtual float get_time_to_fail() const { return 0.0f; }
    // Adds dt to the level's start time and to the start of its played time, so that time spent in menus,
    // dialogs and tutorial panels counts neither against the limit nor in the victory's time.
    virtual void shift_clock(float /*dt*/) {}

    // The level change: the outgoing field paints itself into the two screen-sized images and reports its
    // player character; the incoming one takes the images over and walks the character on.
    virtual void render_snapshot(Kest::Image* /*image*/) {}
    virtual void render_snapshot_overlay(Kest::Image* /*image*/) {}
    virtual void set_transition_images(std::unique_ptr<Kest::Image> /*image*/, std::unique_ptr<Kest::Image> /*overlay*/)
    {
    }
    // -1: no player character.
    [[nodiscard]] virtual int get_player_npc_id() const { return -1; }
    // False (outputs untouched) when the character is unknown.
    virtual bool get_npc_position(int /*id*/, int* /*x*/, int* /*y*/) const { return false; }
    virtual bool get_npc_angle(int /*id*/, float* /*angle*/) const { return false; }
    virtual void carry_over_player_npc(int /*x*/, int /*y*/, float /*angle*/) {}
    // A value the next level receives from this one; -1 none.
    [[nodiscard]] virtual int get_carried_value() const { return -1; }
    virtual void set_carried_value(int /*value*/) {}
    // The level's time-of-day index; -1 none. The next field blends from it.
    [[nodiscard]] virtual int get_current_time_of_day() const { return -1; }
    virtual void set_previous_time_of_day(int /*index*/) {}

    // Tutorials and dialogs.
    virtual void clear_tutorial_pending() {}
    // True while the tutorial window (gui group 25) is visible and shows a dynamic event: the field then
    // takes input outside the play group.
    [[nodiscard]] virtual bool is_tutorial_modal() const { return false; }
    virtual void show_next_dialog() {}
    virtual void on_dialog_closed() {}
    // The field keeps a gui group from fading in while it answers true.
    [[nodiscard]] virtual bool holds_gui_fade() const { return false; }

    // HUD.
    virtual void set_gui_anchor(int /*x*/, int /*y*/) {}
    virtual void update_hud_slide(float /*dt*/) {}
    virtual void select_hud_slot(int /*slot*/) {}
    // -1: the slot holds no bonus.
    [[nodiscard]] virtual int get_hud_slot_bonus(int /*slot*/) const { return -1; }
    // index of the field's tooltip table at x, y; -1 hides the tooltip.
    virtual void show_tooltip(int /*index*/, int /*x*/, int /*y*/) {}
    virtual void show_hint(int /*kind*/) {}

    // Developer and cheat keys.
    virtual void debug_hotkey_8() {}
    virtual void debug_hotkey_b() {}
    virtual void debug_hotkey_c() {}
    virtual void debug_hotkey_i() {}
    virtual void debug_tune_up(int /*which*/) {}
    virtual void debug_tune_down(int /*which*/) {}
    // Printed by the game screen's debug text; cycled by the chain field's debug keys.
    [[nodiscard]] int get_debug_bonus_index() const { return m_debug_bonus_index; }
    [[nodiscard]] int get_debug_color_index() const { return m_debug_color_index; }

protected:
    [[nodiscard]] Kest::app* get_app() const { return m_app; }

    int m_debug_bonus_index = 0;
    int m_debug_color_index = 0;

private:
    Kest::app* m_app; // not owned; outlives every field
};
