#pragma once
// Rolling bricks: a chain of coloured bricks creeps along a path, pushed from behind by a character (the
// pusher). A launcher fixed on the screen (the station) holds the next brick; a click shoots it in a straight
// line, and where it meets the chain it is inserted between two bricks. Three or more like bricks in a row
// vanish and score once the chain has come to rest, and the bricks in front slide back to close the gap. When
// the last brick is gone the pusher walks to the end of the path, the closing dialog follows and the frame's
// victory sends the player's character along its exit spline. The front brick simply stops at the path's end:
// the mode never loses.
//
// Places along the path are fractions of its length (0 start, 1 end; negative: not yet on the path); the
// level gives speeds and the brick step in path pixels, which construction divides by the path's length.
// The path spline is centred on the screen with y up. Index 0 of the chain is the FRONT brick, the one
// farthest along; the last index is the REAR brick next to the pusher.
//
// Files: kibu_field.cpp (keys, kinds, the run search, teardown), kibu_play.cpp (the frame's rules, the
// pusher, shots, victory), kibu_draw.cpp (drawing).

#include "game/minigames/game_field_minigame.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ParticleQ
{
class ParticleSystem;
class ParticleCollection;
} // namespace ParticleQ

struct brick_kibu
{
    int kind = 0;
    float x = 0.0f; // screen pixels, recomputed every frame; -W while off the path
    float y = 0.0f;
    float place = 0.0f;      // fraction of the path
    float slide = 0.0f;      // shown at place + slide; decays to 0
    float draw_scale = 0.0f; // grow scale plus the pulse
    float grow_scale = 0.0f; // 0..1: an inserted brick grows from nothing
    std::uint8_t run_mark = 0;
    std::uint8_t dust_armed = 0; // set while the pulse is positive: one puff of dust per pulse
};

struct brick_info_kibu
{
    res_handle image = nullptr; // may be null
    res_handle lightmap = nullptr;
    std::string weight_pname; // the level's root/chain_match/brick_weight/<name> weighs the kind
};

class game_field_kibu : public game_field_minigame
{
public:
    static constexpr int class_type_constant = 7;
    static constexpr int brick_generator = 100;
    static constexpr int first_drawn_kind = 2; // kinds 0 and 1 of the common table are never drawn
    static constexpr int max_reroll_passes = 8;
    static constexpr int shot_sound = 127;
    static constexpr int insert_sound = 128;
    static constexpr int vanish_sound = 129;
    static constexpr int push_sound = 131;         // looped while the pusher pushes
    static constexpr int victory_walk_sound = 132; // looped on the pusher's walk to the path's end
    static constexpr int hint_sound = 213;
    static constexpr int hint_button = 1013;

    // Pusher states.
    enum pusher_state
    {
        pushing = 0,
        stopping = 1, // walk-begin backwards
        starting = 2, // walk-begin forwards
        victory_walk = 3,
    };

    game_field_kibu(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                    field_host* host = nullptr);
    ~game_field_kibu() override;

    void start_level() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    bool get_npc_position(int id, int* x, int* y) const override;
    void apply_solved_state() override;
    void show_hint(int kind) override;

    // One draw of the brick generator, kept within kinds 2 .. kind count - 1.
    [[nodiscard]] int random_kind();
    // Marks every run of three or more like bricks, front to rear; bricks marked already are passed over
    // without ending a run, and a run's marks are counted back from its end.
    static void mark_runs(std::vector<brick_kibu>& chain);
    // Up to eight passes giving the bricks of every run a new kind.
    void reroll_initial_runs();
    // The station's next kind: near the end of a level only kinds still on the path (see the thresholds).
    [[nodiscard]] int choose_next_kind();
    // No shot flies, or its point lies on the screen.
    [[nodiscard]] bool is_flight_on_screen() const;
    // The path's point at the place, in screen pixels.
    void path_point(float place, float& x, float& y) const;
    // The angle of the path at the place (the walk-angle convention: the way back along the path).
    [[nodiscard]] float path_angle(float place) const;
    [[nodiscard]] float path_length() const { return path != nullptr ? path->GetLength() : 0.0f; }
    // The aim line's length factor: 1, or the distance to the nearest brick lying within the aim radius of the
    // line from the station towards the pointer, in heights of the aim picture.
    [[nodiscard]] float aim_length_factor(float cel_height) const;

    // Settings (construction).
    float pusher_victory_speed = 0.0f;   // path fraction per unit
    int closing_dialog_id = 0;           // root/kibu/last_victory_dialog_id
    bool closing_dialog_awaited = false; // the id is 0 or more and names a dialog of the level
    int initial_bricks = 0;              // root/kibu/bricks_qty: every start lays out this many
    int home_x = 0;                      // the player's character's point, pixels
    int home_y = 0;
    float brick_speed = 0.0f; // fractions of the path (per unit where a speed)
    float slide_speed = 0.0f;
    float step = 0.0f;
    float pulse_amplitude = 0.0f;
    float pulse_phase_shift = 0.0f; // radians per brick index
    float pulse_speed = 0.0f;       // radians per unit
    float aim_radius = 0.0f;        // pixels
    int brick_score = 0;
    float speed_multiplier = 1.0f;
    float multiplier_decay = 0.0f;
    int station_x = 0; // pixels
    int station_y = 0;
    float teleport_speed = 0.0f;      // pixels per unit
    float station_scale_speed = 0.0f; // per unit; also an inserted brick's growth
    int correction_threshold_0 = 0;
    int correction_threshold_1 = 0;
    int generator_id = -1; // the weighted kind program, once made
    std::vector<brick_info_kibu> kinds;
    std::unique_ptr<SplineQ::SplineNull> path; // never null after construction

    // Pictures and effects (resource references; particle prototypes belong to the particle manager).
    res_handle pusher_walk = nullptr;
    res_handle pusher_walk_begin = nullptr;
    res_handle pusher_walk_2 = nullptr;
    res_handle pusher_shadow = nullptr;
    res_handle aim_image = nullptr;
    res_handle arrival_image = nullptr;
    ParticleQ::ParticleSystem* pusher_dust = nullptr; // prototype
    ParticleQ::ParticleSystem* dust_live = nullptr;   // the running copy; the host clears it when it dies
    ParticleQ::ParticleSystem* brick_dust = nullptr;  // prototype
    ParticleQ::ParticleCollection* explosion = nullptr;
    ParticleQ::ParticleCollection* teleport = nullptr;

    // Play state.
    std::vector<brick_kibu> chain;
    int pusher = pushing;
    float pusher_x = 0.0f; // screen pixels
    float pusher_y = 0.0f;
    float pusher_place = 0.0f;
    float pusher_angle = 0.0f;
    float pusher_target = 0.0f;
    int end_stage = -1; // -1 bricks remain; 1 chain empty; 2 pusher at the path's end; 3 closing dialog
    int push_sound_instance = -1;
    bool hold = false; // the rear brick vanished: the chain waits until it is at rest
    int next_kind = 0;
    bool flying = false;
    int previous_index = -1; // where the shot lands: behind this brick
    int insert_index = -1;   // at this index
    int target_x = -10000000;
    int target_y = -10000000;
    float shot_x = 0.0f;
    float shot_y = 0.0f;
    float flight_progress = 0.0f;
    float flight_rate = 0.0f; // progress per unit
    float station_scale = 0.0f;
    int mouse_x = 0; // pixels
    int mouse_y = 0;
    bool run_check_pending = false;
    float aim_visibility = 0.0f; // 0..1
    float last_step = 0.0f;      // the last update's dt: the draw's frame time

protected:
    [[nodiscard]] bool victory_condition() override;
    void update_after_npcs(float dt) override;
    void on_victory_start() override;
    void update_mode(float dt) override;
    void on_established() override;
    [[nodiscard]] bool dialog_rule_near(const dialog_acti_info& rule) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_npc_lightmaps(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f) override;

private:
    [[nodiscard]] static minigame_setup make_setup();
    void read_kinds(config_handle& level, config_handle& common);
    void create_generator(config_handle& level);
    // The frame's steps (kibu_play.cpp); each returns what the later steps need to know.
    struct chain_report
    {
        bool changed = false; // a slide moved or a brick vanished
        bool grew = false;
        bool vanished = false;
    };
    chain_report step_chain(float dt);
    void step_pusher(float dt, bool grew);
    void step_pusher_empty(float dt);
    void turn_pusher(float dt);
    void step_shot(float dt);
    void land_shot();
    void step_station(float dt);
    [[nodiscard]] bool closing_dialog_current() const;
    void stop_push_sound();
    void stop_dust();
    // The pusher's dust stands at its feet: launched when none runs, else moved there.
    void dust_follows_pusher();
    void restart_arrival();
    [[nodiscard]] bool on_overlay(float x, float y);
};
