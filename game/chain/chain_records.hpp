#pragma once
// The records of the chain board: one brick_cm per hexagonal cell and the kinds a level describes (bricks,
// special objects, characters with their special animations, the level's characters, bonuses), plus the
// Greed and meteor records of the bonuses.
//
// The records live in kx::g_array blocks that grow by one element through the counted allocator and are
// copied bytewise, so every record stays trivially copyable: the lists a record owns are held through plain
// pointers and freed by whoever frees the record's block (the chain field). Each member's default is the
// value the board gives a fresh record; positions and random values are filled in by the field.

#include "game/shell/counted_alloc.hpp"
#include "game/shell/kx_array.hpp"
#include "game/shell/res_manager.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <type_traits>

namespace kx
{
class g_string;
}

namespace ParticleQ
{
class ParticleCollection;
class ParticleSystem;
} // namespace ParticleQ

using int_list = kx::g_array<int>;
using int_list_list = kx::g_array<int_list*>;

// One cell of the board. Kind 0 holds a special object, 1 a character, 2 and up a brick of that kind.
// Times are game-clock units, positions and offsets screen pixels, angles degrees.
struct brick_cm
{
    int kind = 1;
    float base_x = 0.0f; // home centre
    float base_y = 0.0f;
    float x = 0.0f; // drawn centre, set by every board update
    float y = 0.0f;
    float bounce_dx = 0.0f; // a brick's bounce direction or a character's step vector
    float bounce_dy = 0.0f;
    float effect_level = 0.0f; // factor of that vector; above 0.001 the cell still moves
    float move_len = 1.0f;     // a character's step, in cell steps
    float walk_speed_factor = 1.0f;
    int_list* path = nullptr; // owned; cells of the walk in progress
    int walk_wait = 0;        // board updates before a walker's first step
    int walk_from_x = -1;
    int walk_from_y = -1;
    int walk_state = 0;
    int walk_dir = 0;
    unsigned char walk_pulled = 0;
    float angle = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    unsigned char hovered = 0;
    unsigned char under_pointer = 0;
    unsigned char in_chain = 0;
    int link_dir = 6; // direction 0..5 to the next chain cell, 6 none
    unsigned char destroy_pending = 0;
    unsigned char chain_destroyed = 0;
    unsigned char by_bonus = 0;
    unsigned char no_score = 0;
    float destroy_time = 0.0f;
    float phase = 0.0f; // animation phase, radians 0..pi
    unsigned char unscored = 0;
    unsigned char no_explosion = 0;
    unsigned char falling = 0;
    float fall_y = 0.0f;
    float fall_start_y = 0.0f;
    float delay = 0.0f;
    unsigned char overbright_on = 0;
    unsigned char overbright_peaked = 0;
    float overbright = 0.0f; // 0..1
    unsigned char action_pending = 0;
    unsigned char moving_b = 0;
    float alpha = 1.0f; // 0..1
    float fade = 1.0f;
    unsigned char part_dissolve = 0;
    float part_dissolve_alpha = 1.0f;
    unsigned char effect_on = 0;
    float effect_time = 0.0f;
    float effect_value = 0.0f;
    unsigned char disabled = 0;        // no cell here
    unsigned char partly_disabled = 0; // no grid, not playable
    int bonus = -1;
    float bonus_angle = 0.0f;
    int spec_item = -1;
    unsigned char spec_activated = 0;
    int npc = -1; // the id of the character standing here
    float npc_angle = 0.0f;
    float npc_target_angle = 0.0f;
    unsigned char npc_blocked = 0;
    int npc_anim = 0; // 1 idle, 2 walk, 3 cast, 4 special animation, else the plain image
    int npc_idle_index = 0;
    float idle_timer = 0.0f;
    int npc_action_mode = 0;
    int_list* npc_action_stages = nullptr; // owned
    int npc_action_index = 0;
    int_list_list* npc_paths = nullptr; // owned, with every path in it
    int npc_path_index = 0;
    unsigned char npc_stepping = 0;
    int npc_last_spec = -1;
    float nearest_npc_dist = 9999.0f;
    unsigned char charming = 0;
    float charm = 0.0f; // 0..1
    float charm_time = 0.0f;
    unsigned char charm_fades_shadow = 0;
    unsigned char bonus_pending = 0;
    int pending_bonus = -1;
    unsigned char walk_release = 0;
    unsigned char stone = 0;
    int chain_lock = 0; // chained-image frame + 1; 0 not chained
    unsigned char stone_hit = 0;
    int spec_fx_time = -1;
    int show_from = 0;
    float rock_dx = 0.0f;
    float rock_dy = 0.0f;
    float rock_phase_x = 0.0f; // radians
    float rock_phase_y = 0.0f;
    int chain_class = 1; // 1..4
    unsigned char bonus_target = 0;
    float long_chain_glow = 0.0f; // 0..1
    int long_chain_ps_0_time = 0;
    int long_chain_ps_1_time = 0;
    unsigned char long_chain_marked = 0;
};

// The spare cell of a board answers bad indexes: it is given back its defaults on every bad access and keeps
// valid empty lists, so a caller that goes on with it never meets a null list. Its lists are freed with the
// board (free_brick_lists).
void reset_spare(brick_cm& spare);

// A brick kind; kinds 0 and 1 (object and character cells) have records too, for their images and angles.
struct brick_info_cm
{
    res_handle image = nullptr;
    res_handle lightmap_image = nullptr;
    int orientation_mode = 0; // chain_random_angle's mode
    float ini_angle = 0.0f;
    float sec2_angle = 0.0f;
    kx::g_string* weight_pname = nullptr;                  // owned; the level's name for the kind's weight
    ParticleQ::ParticleSystem* whirlwind_system = nullptr; // a prototype copy, owned by the particle manager
};

// A special-object kind; type 1 is the exit point.
struct spec_info_cm
{
    int type = 0;
    res_handle image = nullptr;
    res_handle image_act = nullptr;
    int act_type = 0;
    int act_sound = 0;
    ParticleQ::ParticleCollection* act_ps = nullptr; // owned by the particle manager
    bool disable_effect = false;
    int image_sx = 0; // pixels
    int image_sy = 0;
    bool overlay = false;
    bool earthquake = false;
};

// A special animation of a character kind.
struct npc_spec_animation_cm
{
    res_handle image = nullptr;
    bool keep_last_frame = false;
    float angle = 0.0f;
    int unused = 0;
    int act_type = 0;
    int act_param_0 = 0;
    int act_param_1 = 0;
    int act_param_2 = 0;
    int act_param_3 = 0;
    int act_param_4 = 0;
    int act_dialog_after = 0;
};

// A character kind.
struct npc_info_cm
{
    res_handle image = nullptr;
    kx::g_array<res_handle> idle_images; // block owned; null entries kept for missing pictures
    res_handle image_walk = nullptr;
    res_handle image_cast = nullptr;
    res_handle image_shadow = nullptr;
    int_list* valid_spec_ids = nullptr; // owned
    bool rotate_to_player = false;
    float add_angle = 0.0f;
    float radnom_angle = 0.0f;                                // above 0.001 in magnitude: start at a random angle
    kx::g_array<npc_spec_animation_cm>* spec_anims = nullptr; // owned
    int spec_anim_index = -1;
    int_list* idle_sounds = nullptr; // owned; sound ids
    float charmed_scale = 0.0f;
    res_handle image_charmed = nullptr;
    float charmed_delay = 0.0f;
    bool dont_anim_rotation = false;
};

// A character of the level.
struct npc_cm
{
    int id = 0; // its kind
    int x = 0;  // its cell
    int y = 0;
    int action_mode = 0;
    int_list* action_stages = nullptr; // owned
    int_list_list* paths = nullptr;    // owned; each path is x0, y0, x1, y1, ...
};

// A bonus kind of the bonus file.
struct bonus_cm
{
    int type = 0;
    int param_0 = 0;
    int param_1 = 0;
    int param_2 = 0;
    res_handle image_0 = nullptr;                       // HUD slot empty
    res_handle image_1 = nullptr;                       // HUD slot charged
    res_handle image_2 = nullptr;                       // a brick carrying the bonus
    res_handle image_4 = nullptr;                       // pointer while armed
    ParticleQ::ParticleCollection* ps = nullptr;        // owned by the particle manager
    ParticleQ::ParticleCollection* ps_cursor = nullptr; // owned by the particle manager
    unsigned char dont_gen = 0;                         // hidden: no HUD slot
    unsigned char realize_by_mouse = 0;
    int gen_region_size = 0;
    int bonus_angle_mode = 0;
    int full_charge_scores = 0;
    int charge_by_brick_type = 0; // negative: every kind
    unsigned char auto_activate = 0;
    int activation_sound = 0;
    int select_target_sound = 0;
    int select_sound_instance = -1;
    int select_target_sound_2 = 0;
    int target_kind = -1;
};

// A brick on its way into the Greed vortex.
struct greed_brick_cm
{
    res_handle image = nullptr;
    res_handle lightmap_image = nullptr;
    float angle = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
};

struct meteor_cm
{
    float x = 0.0f;
    float y = 0.0f;
    int cell_x = 0;
    int cell_y = 0;
    float distance = 0.0f;
    ParticleQ::ParticleCollection* tail = nullptr; // owned by the record
};

// Growing and freeing the chain's blocks and lists. Every block comes from the counted allocator.
// A full block doubles (the room it has is what its counted header records), so a table read entry by entry
// costs copies in proportion to its length, not to its square: a file that asks for thousands of entries would
// otherwise have a gigabyte copied (and, under a sanitizer that keeps freed blocks, held) on the way.
template <typename T> void g_array_append(kx::g_array<T>& array, const T& element)
{
    static_assert(std::is_trivially_copyable_v<T>, "blocks are moved bytewise when they grow");
    const long long needed = static_cast<long long>(sizeof(T)) * (static_cast<long long>(array.count) + 1);
    const long long room = counted_size(array.data);
    if (needed > room)
    {
        constexpr long long most = std::numeric_limits<int>::max();
        if (needed > most)
            throw std::bad_alloc();
        const int grown = static_cast<int>(std::min(most, std::max(needed, 2 * room)));
        array.data = static_cast<T*>(counted_realloc(array.data, grown));
    }
    array.data[array.count] = element;
    ++array.count;
}

// The block only: elements that own storage are freed first by the caller.
template <typename T> void g_array_free(kx::g_array<T>& array)
{
    counted_free(array.data);
    array.data = nullptr;
    array.count = 0;
}

// A new empty table; free_table frees its block (not what its elements own) and the table, and nulls the
// pointer (null is ignored).
template <typename T> [[nodiscard]] kx::g_array<T>* new_table()
{
    return new (counted_malloc(static_cast<int>(sizeof(kx::g_array<T>)))) kx::g_array<T>();
}

template <typename T> void free_table(kx::g_array<T>*& table)
{
    if (table == nullptr)
        return;
    g_array_free(*table);
    table->~g_array<T>();
    counted_free(table);
    table = nullptr;
}

// A new empty list; free_int_list frees its block and the list and nulls the pointer (null is ignored).
[[nodiscard]] int_list* new_int_list();
void free_int_list(int_list*& list);
[[nodiscard]] int_list_list* new_int_list_list();
// Frees every list in it, then the list of lists.
void free_int_list_list(int_list_list*& lists);
// The cell's three lists, nulled.
void free_brick_lists(brick_cm& cell);
