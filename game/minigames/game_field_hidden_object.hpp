#pragma once
// The hidden-object scene (class type 9): pictures of objects hidden in a background, each of one object type
// with its own HUD slot. A left click on an opaque pixel of an object (alpha above 128, not under an overlay)
// finds it: the first character casts, a sprite flies from the object to its type's slot and fills it on
// arrival, and the object swells and shrinks away. Once every object is found the first character walks to
// the exit. Clicks wait until the first character has walked its scripted paths. The hint button marks one
// object not yet found with an effect drawn from the object's own picture.
//
// Object types are read in file order; a type without both slot pictures is left out (logged) and the types
// after it keep their place through a map from file index to kept index, so that an object of a left-out type
// is dropped (logged) rather than counted in another type's slot.
//
// Files: hidden_object_field.cpp (keys, set-up, restart, teardown), hidden_object_rules.cpp (finding, hints,
// dialog rules, tutorials, victory), hidden_object_draw.cpp (drawing).
//
// Units: positions are screen pixels before the slide-in and the shake; times are game-clock units.

#include "game/minigames/game_field_minigame.hpp"

#include <vector>

namespace ParticleQ
{
class ParticleSystem;
}

// One object type: one HUD slot.
struct hidden_object_tyme_ho
{
    res_handle image_place = nullptr;    // the slot while incomplete
    res_handle image_complete = nullptr; // the slot once complete
    int total = 0;                       // objects of the type (counted by start_level)
    int found = 0;                       // objects whose charge sprite has arrived
};

// One hidden object.
struct hidden_object_ho
{
    int type = 0; // index into the kept types
    res_handle image = nullptr;
    float x = 0.0f; // centre, pixels
    float y = 0.0f;
    float presence = 1.0f; // 1 while hidden; once found it falls by 0.01 a unit to 0 (the vanishing)
    float ini_scale = 1.0f;
    bool found = false;
};

class game_field_hidden_object : public game_field_minigame
{
public:
    static constexpr int class_type_constant = 9;
    static constexpr int find_sound = 134;
    static constexpr int type_complete_sound = 135;
    static constexpr int hint_sound = 218;
    static constexpr int hint_button = 1004;
    // The tutorial event that waits until the first character has walked its paths.
    static constexpr int paths_tutorial = 14;
    static constexpr const char* hint_system_file = "content/particle/ho_hint_sys_1.ps";
    // Larger counts are broken data: the rest is left out with a log line.
    static constexpr int max_types = 64;
    static constexpr int max_objects = 4096;

    game_field_hidden_object(Kest::app* application, config_handle* level, config_handle* common,
                             bool skip_establishing, field_host* host = nullptr);
    ~game_field_hidden_object() override;

    void start_level() override;
    void mouse_move(float x, float y) override;
    void mouse_down(float x, float y, int button, int clicks) override;
    // A charge sprite arrived: index is the object's; the amount is not used.
    void charge_bonus(float amount, int index) override;
    void show_hint(int kind) override;
    void update_tutorials() override;
    void apply_solved_state() override;
    // found / total of the type, 0..1; 0 outside the types, without a current player or without objects.
    [[nodiscard]] float get_hud_slot_charge(int slot) override;

    // The first object, in array order, that is not found and has an opaque pixel (alpha above 128) under the
    // screen point (px, py), the scene drawn at (ox, oy); -1 when none. Overlays are not looked at.
    [[nodiscard]] int object_at(int px, int py, int ox, int oy) const;
    // The drawing scale of an object: sin((1 - presence) x 0.75 pi + pi / 4) x 1.2 x ini_scale, so 0.8485 x
    // ini_scale while hidden, 1.2 x at presence 2/3 and 0 at presence 0.
    [[nodiscard]] static float draw_scale(float presence, float ini_scale);

    [[nodiscard]] const std::vector<hidden_object_tyme_ho>& types() const { return m_types; }
    [[nodiscard]] const std::vector<hidden_object_ho>& objects() const { return m_objects; }
    [[nodiscard]] bool all_found() const { return m_all_found; }
    [[nodiscard]] bool solved_look() const { return m_solved_look; }
    [[nodiscard]] res_handle charge_image() const { return m_charge_image; }

protected:
    void update_mode(float dt) override;
    void draw_board(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_npcs(Kest::Graphics* g, const minigame_draw_frame& f) override;
    void draw_overlays(Kest::Graphics* g, const minigame_draw_frame& f) override;
    [[nodiscard]] bool victory_condition() override { return m_all_found; }
    [[nodiscard]] bool dialog_rule_near(const dialog_acti_info& rule) override;

private:
    [[nodiscard]] static minigame_setup make_setup();
    void read_types(config_handle& level, std::vector<int>& kept_index);
    void read_objects(config_handle& level, const std::vector<int>& kept_index);
    void find_object(int index);
    void launch_hint(int index);

    std::vector<hidden_object_tyme_ho> m_types;
    std::vector<hidden_object_ho> m_objects;
    bool m_all_found = false; // recomputed every frame in play
    bool m_solved_look = false;
    float m_rotate_to_player_distance = 0.0f;              // pixels; 0: never
    ParticleQ::ParticleSystem* m_hint_prototype = nullptr; // owned by the particle manager; may be null
    // Private copies of the hint prototype textured with an object's picture, by object; made on the first hint
    // at the object and destroyed with the field.
    std::vector<ParticleQ::ParticleSystem*> m_hint_copies;
    res_handle m_charge_image = nullptr;
    int m_charge_fly = 0; // the charge sprite's speed, pixels a unit (the common value truncated)
};
