#pragma once
// The tornado mini-game (class type 6). The hero stands on an open scene without a board; tornadoes sweep
// along splines (a swing that slows at both ends, a steady loop, or a loop that eases in and out) and a
// click catches every tornado whose centre lies strictly within the catch radius of the pointer. A looped
// storm sound plays from construction until the last catch; the scene, dimmed to the over-brightness while
// the field slides in, brightens in step with the share of tornadoes caught. With none left the hero walks to
// the exit, along the exit spline when the level has one, and the frame's victory follows.
//
// Splines are read from files whose points have their origin at the screen centre and y up; a tornado's
// place is the spline point at its lap position, turned into screen pixels (before the board offset).
// Angles follow the frame: a walk faces GetVectorAngle of the way back (−dx, −dy with y up).
//
// Units: game-clock units (10 ms); pixels of the 1024 x 768 logical screen. Each tornado's particle copy
// belongs to the particle manager, which clears the record's pointer when it deletes the copy; the field
// only moves and stops it. Main thread only.

#include "game/minigames/game_field_minigame.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace ParticleQ
{
class ParticleCollection;
class ParticleSystem;
} // namespace ParticleQ

namespace SplineQ
{
class SplineNull;
}

class game_field_tornado : public game_field_minigame
{
public:
    static constexpr int class_type_constant = 6;
    static constexpr int storm_sound = 200; // looped from construction to the last catch
    static constexpr int catch_sound = 136;
    static constexpr int arrows_tutorial = 24; // the tutorial event whose arrows point at tornadoes

    enum move_mode_type
    {
        swing = 0,       // u = |sin(P t + phase pi)|: start to end and back, slowing at both ends
        steady_loop = 1, // one lap every P units at one speed, then back to the start
        eased_loop = 2,  // one lap every P units, S times the middle speed at both ends of the lap
    };

    // One path (level keys root/tornado/spline/spline_<i>/).
    struct tornado_spline_info
    {
        std::unique_ptr<SplineQ::SplineNull> spline; // never null once read; a missing file has no points
        int move_mode = swing;
        float move_speed = 0.0f;            // swing: radians per unit; loops: units per lap; never below 1e-5
        float move_speed_start_perc = 0.0f; // eased loop: end speed / middle speed; never within 0.001 of 1
        int gen_qty = 0;
        bool rand_gen_skip = false; // each tornado of the path is left out with a chance of 50 in 101
    };

    // One tornado, in generation order.
    struct tornado
    {
        int x = 512; // screen pixels; the screen centre until the first update places it
        int y = 384;
        int spline = 0;     // index into the splines
        float phase = 0.0f; // j / gen_qty for the j-th tornado of its path
        ParticleQ::ParticleSystem* particles = nullptr;
    };

    game_field_tornado(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                       field_host* host = nullptr);
    ~game_field_tornado() override;

    // Generates the tornadoes anew and puts the hero home, unless the victory walk has begun.
    void start_level() override;
    void mouse_move(float x, float y) override;
    // Catches every tornado within the radius (once established) and makes the hero cast in any case.
    void mouse_down(float x, float y, int button, int clicks) override;
    // The hero's place as drawn, the walk and the exit path included.
    bool get_npc_position(int id, int* x, int* y) const override;
    void apply_solved_state() override;
    void update_tutorials() override;

    // The lap position (0..1) of a tornado of that path at game time t; none for a mode that does not move.
    [[nodiscard]] static std::optional<float> lap_position(const tornado_spline_info& path, float phase, double t);
    // The screen point of a spline file's point (origin at the screen centre, y up).
    [[nodiscard]] static float spline_to_screen_x(float sx, int screen_w)
    {
        return static_cast<float>(screen_w) / 2.0f + sx;
    }
    [[nodiscard]] static float spline_to_screen_y(float sy, int screen_h)
    {
        return static_cast<float>(screen_h) - (static_cast<float>(screen_h) / 2.0f + sy);
    }

    [[nodiscard]] int get_initial_count() const { return initial_count; }
    [[nodiscard]] float get_over_brightness() const { return over_brightness; }
    [[nodiscard]] float get_catch_radius() const { return catch_radius; }
    [[nodiscard]] int get_storm_sound() const { return storm_handle; }
    // The scene brightness the field last set (1 before the first update).
    [[nodiscard]] float get_brightness() const { return brightness; }

    // In generation order; a catch removes one and closes the gap. Records live on the heap so that the
    // particle manager may clear a record's particle pointer at any time.
    std::vector<std::unique_ptr<tornado>> tornadoes;
    std::vector<tornado_spline_info> splines; // in the order of the level's keys

protected:
    void update_after_npcs(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override { return tornadoes.empty(); }
    void on_victory_start() override;
    void start_victory_walk() override;
    [[nodiscard]] bool dialog_rule_near(const dialog_acti_info& rule) override;

private:
    [[nodiscard]] static minigame_setup make_setup();
    void read_splines(config_handle& level);
    void move_tornadoes();
    void set_scene_brightness(float value);
    void stop_tornado_particles();
    void catch_tornado(std::size_t index);
    void place_tutorial_arrows(tutor_event& event) const;
    void draw_tornadoes(Kest::Graphics* g, const minigame_draw_frame& f);

    int mouse_x = 0; // screen pixels
    int mouse_y = 0;
    int home_x = 0; // the hero's place while the level is played
    int home_y = 0;
    res_handle tornado_image = nullptr;
    res_handle tornado_under_image = nullptr;
    ParticleQ::ParticleSystem* tornado_ps = nullptr;           // prototype, the particle manager's
    ParticleQ::ParticleCollection* tornado_catch_ps = nullptr; // the particle manager's
    float catch_radius = 0.0f;                                 // pixels
    int scores_per_catch = 0;
    int initial_count = 0; // tornadoes the last start_level generated
    float over_brightness = 1.0f;
    float brightness = 1.0f;
    int storm_handle = -1;
    // The arrows of the tutorial event as the level placed them, before any were moved to tornadoes.
    std::optional<std::vector<std::pair<int, int>>> level_arrows;
};
