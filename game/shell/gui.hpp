#pragma once
// The gui: the game's screens, menus, message boxes and overlays, read from "content/gui.xml" as numbered
// groups of widgets. The current group's number is the game's state; the game screen and the play fields
// change it by showing, hiding, entering and leaving groups.
//
// The gui draws nothing. It builds every widget of the file as a sibling of itself in the container it was
// attached to, keeps a record per widget, and on every update cycle runs the groups' particles, timed
// sounds, automatic actions and fades and places and fades every widget from its record. Times are game-
// clock units (10 ms) counted from the activation of the widget's group; nothing animates from state of
// its own, so the same clock value always gives the same picture.
//
// Pictures: a hidden button or label holds no image reference; showing it fetches its images from the
// resource manager and hiding it gives them back, so a screen's pictures are in memory only while shown.
//
// Bad group numbers and unknown widget ids make every operation do nothing. Main thread only.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/raster/value_types.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/widget.hpp"
#include "game/shell/kx_list.hpp"
#include "game/shell/res_manager.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class config_handle;
class gui_game;
class missing_list_log;
class gui_services;

namespace ParticleQ
{
class ParticleSystem;
}

enum gui_widget_type : int
{
    gui_button = 1,
    gui_edit = 2,
    gui_checkbox = 3,
    gui_slider = 4,
    gui_list = 5,
    gui_unused = 6, // read like the others, builds nothing
    gui_label = 7,
};

// A group's particle system: started after its delay once the group is shown.
struct gui_ps
{
    const ParticleQ::ParticleSystem* prototype = nullptr; // null: the entry never starts
    ParticleQ::ParticleSystem* system = nullptr;          // the running copy, owned by the particle manager
    int x = 0;
    int y = 0;
    bool shown = false;
    int act_delay = 0;
    bool act_once = false; // start only once per showing
    bool started = false;
    bool auto_stop = false;
    int auto_stop_delay = 0; // not scaled by the group's factors
};

// A sound played once per showing, after its delay, while its group is current.
struct gui_snd
{
    int id = 0;
    int play_delay = 0;
    bool played = false;
};

// img_0 .. img_7 of a widget; a button's eighth picture is its disabled face.
constexpr int gui_image_count = 8;

// The gui's record of one widget. Play fields and the game screen may change the rest rectangle (x, y, w,
// h), alpha_scale, image_names (a label's picture, applied on its next show) and the sample ids; the
// animation applies the record to the widget on every update.
struct gui_widget
{
    std::unique_ptr<Kest::Widget> widget;
    int type = 0;
    int id = 0;
    int group = 0;
    res_handle font_res = nullptr;
    std::array<res_handle, gui_image_count> image_res{}; // held while loaded
    std::unique_ptr<Kest::ScrollbarWidget> scroll_bar;   // a list's
    bool hide_slider = false;
    // Names fetched on show: all eight for buttons, img_0 and img_1 for labels, empty otherwise.
    std::array<std::string, gui_image_count> image_names;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    // The description's m_skip_mouse_grab_on_move: what the widget's hit_excluded goes back to when a play
    // field that let presses through it for a while (a dynamic tutorial's arrows) takes that back.
    bool skips_mouse = false;
    bool force_clip = false;
    bool no_fade = false;
    float shift_delay = 0, shift_time = 0, sx = 0, sy = 0;
    bool shift_out = false;
    float shift_out_delay = 0, shift_out_time = 0;
    float scale_in_delay = 0, scale_in_time = 0, scale_in_w = 0, scale_in_h = 0;
    bool scale_out = false;
    float scale_out_delay = 0, scale_out_time = 0;
    bool fade_override = false;
    float fade_delay = 0, fade_time = 0;
    bool fadeout = false;
    float fadeout_delay = 0, fadeout_time = 0;
    bool fadeout_active = false; // the timed fade-out factor is below 0.999
    float alpha_scale = 1.0f;
    bool sin_alpha = false;
    float sin_alpha_speed = 0, sin_alpha_phase = 0;
    bool restani = false;
    float restani_delay = 0;
    bool overbright = false;
    int sample_id_0 = 0; // played by the menu logic on a click
    int sample_id_1 = 0; // played by the game screen when the pointer enters
    bool m_fade_anim = false;
    float m_fade_anim_perc_speed = 1.0f;
    bool m_rand_anim = false;
    bool button_rotate = false;
    float button_rotate_angle = 0, button_rotate_speed = 0;
    bool button_scale = false;
    float button_scale_final = 1.0f, button_scale_speed = 0;
    // A rotating or growing button's off-screen picture (record's w x h) and its drawing context.
    std::unique_ptr<Kest::Image> transform_image;
    std::unique_ptr<Kest::Graphics> transform_graphics;
};

using gui_widget_node = kx::list<gui_widget>::node;

// One widget element of the description, read and normalised, as building takes it. The record part
// carries type, id, group, rectangle and animation settings; the rest goes to the framework widget.
struct gui_widget_desc
{
    Kest::WidgetContainer* container = nullptr;
    gui_widget record;
    std::string text; // looked up already
    std::array<std::string, gui_image_count> images;
    std::string font;
    std::array<Kest::Color, 11> colors{};
    int text_align = 0;
    bool text_wrap = false;
    bool text_wrap_hcentered = false;
    int text_wrap_justify = 0;
    int text_sx = 0;
    int text_sy = 0;
    bool do_finger = false;
    bool btn_no_draw = false;
    int max_chars = 0;
    int blink_delay = 0;
    int sb_width = 0;
    bool overdraw = false;
    bool additive = false;
    bool fill = false;
    bool fill_colorize = false;
    std::array<int, 4> fill_rgba{}; // each kept in 8 bits
    bool no_clip_text = false;
    bool text_shadowed = false;
    bool m_colorize_label = false;
    std::array<int, 3> m_colorize_rgb{};
    bool complex_background = false;
    int callout_x = 0;
    int callout_y = 0;
    bool m_center_rotated = false;
    bool m_skip_mouse_grab_on_move = false;
    int text_press_shift = 1; // stored plus one: 0 in the file is the button's default offset 1
};

struct gui_group
{
    std::string name;
    kx::list<gui_widget> widgets; // file order
    bool fading_in = false;
    bool fading_out = false;
    float fade = 0.0f; // 0 invisible .. 1 shown
    float fade_speed_override = 0.0f;
    bool fade_override_restrict = false;
    std::vector<gui_ps> particles;
    std::string track;
    float activation_time = 0.0f;
    float activation_ticks = 0.0f; // tick count / 10 at the last enter; kept for the game, not read here
    int auto_action_type = -1;
    float auto_action_delay = 0.0f;
    int auto_action_param_0 = 0;
    int auto_action_param_1 = 0;
    std::vector<gui_snd> sounds;
    int ambient_ref_id = -1; // -1 none
    int ambient_handle = -1; // the playing copy; -1 while none
};

class gui : public Kest::Widget
{
public:
    // Widget ids the gui itself addresses.
    static constexpr int one_button_text_id = 72012;
    static constexpr int two_button_text_id = 34012;
    static constexpr int hud_menu_button_id = 7;
    static constexpr int hud_score_id = 1001;
    static constexpr int hud_extra_id = 1002;
    static constexpr int play_group = 1;

    // Reads nothing yet: the description is read when the gui is attached. Neither pointer is owned; both
    // outlive the gui.
    gui(gui_services* services, gui_game* game, std::string path);
    ~gui() override;
    gui(const gui&) = delete;
    gui& operator=(const gui&) = delete;

    // Reads the description and builds its widgets into the parent the gui was attached to.
    void OnAttachedToManager(Kest::WidgetManager* newManager) override;
    // Leaves, hides and removes every group with its widgets.
    void OnDetachedFromManager(Kest::WidgetManager* oldManager) override;
    // Particles, sounds, automatic actions, fades and every widget's animation, for one cycle of amount
    // update units.
    void UpdateF(float amount) override;

    // Reads the description; built widgets are added to container. Nothing without container or path.
    void load(Kest::WidgetContainer* container, const char* path);

    [[nodiscard]] int get_current_group() const { return m_current_group; }
    [[nodiscard]] int get_previous_group() const { return m_previous_group; }
    [[nodiscard]] int get_group_count() const { return static_cast<int>(m_groups.size()); }
    // Why the last load built no group ("content/gui.xml is missing"); empty when it built some.
    [[nodiscard]] const std::string& get_load_problem() const { return m_load_problem; }
    // Null for a bad group.
    [[nodiscard]] const gui_group* get_group(int group) const;
    // Enter (leave false) or leave (leave true) the group. Leaving any group leaves no group current.
    void activate_group(int group, bool leave);
    // Starts the group's fade in or out; hiding keeps the widgets visible until the fade reaches 0.
    void show_group(int group, bool show);
    void set_group_widgets_visible(int group, bool show);
    // 1.0 for a bad group.
    [[nodiscard]] float get_group_fade(int group) const;
    void set_group_fade(int group, float fade);
    // 1.0 while no group is current.
    [[nodiscard]] float get_current_group_fade() const;
    // 0 for a bad group.
    [[nodiscard]] float get_fade_speed(int group) const;
    // Runs the group's timeline to its end at once (and every fade and button transform to theirs).
    void finish_group_animation(int group);
    // A button or label of the group has not finished sliding in.
    [[nodiscard]] bool is_group_shifting(int group) const;
    void stop_group_particle(int group, int index, bool clear);
    void stop_group_particles(int group, bool clear);
    void restart_group_particle(int group, int index);
    [[nodiscard]] int get_group_particle_count(int group) const;
    // Appends a fresh group; its number is the count before.
    int add_group(const std::string& name);
    // Frees the group with its widgets; the last group takes its number.
    void remove_group(int group, Kest::WidgetContainer* container);

    // Opens the one- or two-button box with the text; value comes back through get_message_value. Nothing
    // while a box is current.
    void show_message_box(const char* text, bool one_button, bool hide_current, int value);
    void close_message_box(bool one_button);
    [[nodiscard]] int get_one_button_group() const { return m_one_button_group; }
    [[nodiscard]] int get_two_button_group() const { return m_two_button_group; }
    [[nodiscard]] int get_message_value() const { return m_message_value; }

    [[nodiscard]] Kest::Widget* get_widget(int id) const;
    [[nodiscard]] gui_widget* get_widget_info(int id) const;
    [[nodiscard]] bool has_widget_id(int id) const;
    // Shows or hides one widget; buttons and labels fetch their images on show and give them back on hide.
    void set_widget_visible(int id, bool show);
    void set_widget_disabled(int id, bool disable);
    // Labels only; nothing is redrawn.
    void set_label_text(int id, const char* text);
    // Builds the widget and its record; nothing for a bad group, without container, or when a required
    // picture or font is missing.
    void build_widget(gui_widget_desc& desc);
    void remove_widget(gui_widget_node* node, Kest::WidgetContainer* container);

    void set_mouse_position(int mx, int my)
    {
        m_mouse_x = mx;
        m_mouse_y = my;
    }
    [[nodiscard]] int get_mouse_x() const { return m_mouse_x; }
    [[nodiscard]] int get_mouse_y() const { return m_mouse_y; }
    // Starts the mouse particle at the stored position plus the file's offsets; null when none started.
    ParticleQ::ParticleSystem* launch_mouse_particle(bool launch);

private:
    [[nodiscard]] gui_group* group_at(int group) const;
    [[nodiscard]] bool valid_group(int group) const { return group >= 0 && group < get_group_count(); }
    void read_globals(config_handle& config);
    // missing_particles: the file's list of groups, through which each group's particle entries that name no
    // loaded system are logged (the first, then a count of the rest).
    void read_group(config_handle& config, int n, Kest::WidgetContainer* container,
                    missing_list_log& missing_particles);
    void read_widget(config_handle& config, int n, int i, gui_group& group, const float* scales,
                     Kest::WidgetContainer* container);
    void fit_label(gui_widget_desc& desc) const;
    void update_group(int j, float amount, float speed);
    void run_auto_action(int j);
    void hide_and_leave(int group);
    void show_and_enter(int group);
    void drop_group(int group);
    // ticks: the system tick count / 10, in double so that the pulses stay smooth after days of uptime.
    void animate_widget(const gui_group& group, gui_widget& record, float now, float amount, double ticks);
    void show_button_images(gui_widget& record, bool show);
    void show_label_images(gui_widget& record, bool show);
    [[nodiscard]] res_handle fetch(const std::string& name) const;
    void give_back(res_handle& handle) const;

    gui_services* m_services;
    gui_game* m_game;
    std::string m_gui_xml_path;
    std::string m_load_problem;
    Kest::WidgetContainer* m_container = nullptr; // where the widgets live; the gui's parent while attached
    std::vector<std::unique_ptr<gui_group>> m_groups;
    std::map<int, gui_widget_node*> m_widgets_by_id;
    int m_current_group = -1;
    int m_previous_group = -1;
    float m_fade_speed = 1.0f;
    int m_start_group = 0;
    int m_message_return_group = 0;
    int m_one_button_group = -1;
    int m_two_button_group = -1;
    int m_message_value = -1;
    bool m_override_restricted = false;
    const ParticleQ::ParticleSystem* m_mouse_particle = nullptr;
    int m_mouse_ps_sx = 0;
    int m_mouse_ps_sy = 0;
    int m_mouse_x = 0;
    int m_mouse_y = 0;
    float m_overbright_speed = 0.0f;
    float m_overbright_max = 1.0f;
    float m_overbright_delay = 1.0f;
};
