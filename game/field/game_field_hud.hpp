#pragma once
// The records of the head-up display every board mode shows above its board: its layout as the common file
// gives it (keys under root/hud/), the inventory's items and its fireflies. game_field owns one of each and
// draws them (game_field_hud.cpp, game_field_inventory.cpp).
//
// Units: positions are screen pixels added to the HUD's origin; times are game-clock units (10 ms); speeds are
// per clock unit. Pictures are resource handles held by the field; null when the resource manager lacks the
// name.

#include "game/shell/res_manager.hpp"

namespace ParticleQ
{
class ParticleSystem;
}

namespace Kest
{
class Image;
}

// The picture of an image resource; null for a null handle or a resource without an image.
[[nodiscard]] Kest::Image* hud_picture(res_handle handle);

struct hud_layout
{
    res_handle hud_base_texture = nullptr;
    int hud_base_x = 0;
    int hud_base_y = 0;
    res_handle hud_timer_glare = nullptr;
    int hud_timer_glare_x = 0;
    int hud_timer_glare_y = 0;
    res_handle hud_timer = nullptr; // revealed as a pie by the level's progress
    int hud_timer_x = 0;
    int hud_timer_y = 0;
    res_handle hud_timer_smooth = nullptr;
    res_handle hud_decor_frame = nullptr;
    int hud_decor_frame_x = 0;
    int hud_decor_frame_y = 0;
    res_handle hud_bonus_base_texture = nullptr;
    int hud_bonus_base_x = 0;
    int hud_bonus_base_y = 0;
    res_handle hud_bonus_frame_texture = nullptr; // also the picture of the frame flash
    int hud_bonus_frame_texture_x = 0;
    int hud_bonus_frame_texture_y = 0;
    int hud_bonus_x = 0; // slot 0's top-left
    int hud_bonus_y = 0;
    int hud_bonus_kern_y = 0;
    res_handle hud_bonus_select = nullptr;
    res_handle hud_bonus_charge_selector = nullptr; // animated
    res_handle hud_bonus_charge_selector_lightmap = nullptr;
    int hud_bonus_charge_selector_sx = 0;
    int hud_bonus_charge_selector_sy = 0;
    float hud_bonus_charge_selector_angle_speed = 0.0f; // degrees per unit
    float hud_bonus_under_scale = 0.0f;                 // kept for the modes; the HUD draws nothing with it
    float hud_charge_shift_speed = 0.0f;                // pixels per unit
    float hud_fullcharge_alpha = 0.0f;                  // 0..255, truncated before use
    float hud_fullcharge_speed = 0.0f;                  // radians per unit
    res_handle hud_score_bg_texture = nullptr;          // cels 0, 1, 2: left cap, stretched middle, right cap
    int hud_score_bg_sx = 0;
    int hud_out_shift_y = 0;
    float hud_out_shift_time = 0.0f;
    float hud_frame_ob_length = 0.0f;
    int hud_frame_ob_r = 0;
    int hud_frame_ob_g = 0;
    int hud_frame_ob_b = 0;
    int hud_frame_ob_a = 0;
};

// One inventory item: its picture and private prototype copies of the arriving and leaving effects, textured
// with that picture. The copies are owned by the field and destroyed with the HUD.
struct inventory_item
{
    res_handle image = nullptr;
    ParticleQ::ParticleSystem* ps_on = nullptr;
    ParticleQ::ParticleSystem* ps_off = nullptr;
};

// One firefly: its swing amplitudes from the shown item's centre, pixels, and whether it swings on a line
// instead of around an ellipse.
struct hud_inventory_ff
{
    float dx = 0.0f;
    float dy = 0.0f;
    bool straight = false;
};

struct hud_inventory_layout
{
    res_handle hud_inventory_base = nullptr;
    // Box top: dy_0 bonus column alone, dy_1 nothing beside it, dy_2 a mode widget without bonuses, dy_3 the
    // bonus column with widget 1004.
    int hud_inventory_dy[4] = {0, 0, 0, 0};
    int hud_inventory_item_sx = 0; // the item's centre inside the box
    int hud_inventory_item_sy = 0;
    int hud_inventory_item_show_delay = 0; // units
    res_handle hud_inventory_firefly_image = nullptr;
    res_handle hud_inventory_firefly_flare_image = nullptr;
    float hud_inventory_gen_radius = 0.0f;       // pixels
    float hud_inventory_firefly_speed = 0.0f;    // radians per unit
    float hud_inventory_flare_alpha_step = 0.0f; // opacity 0..1 per firefly
};
