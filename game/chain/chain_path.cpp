// The path overlay and the target hints. The shown path is the player character's current predefined path:
// one piece per cell (0 straight, 1 sharp bend, 2 wide bend, 3 end) turned by multiples of -60 degrees, which
// the draw lays over the board. It fades in while the previous one fades out; once it is fully shown the exit
// effect marks its end. Every spec_fx_activate_delay, while the path is shown, marks run along the path ahead
// of the player and the objects next to it that a character may take pulse.
//
// The mark collection's programs are set by index: system 0 program 0 parameter 0 and system 1 program 0
// parameter 0 take the mark's start delay (seconds), system 1 program 3 parameters 0 and 1 its angle
// (degrees).

#include "engine/matrix.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/chain/game_field_chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// Piece numbers stored in path_cels for the draw; piece_turn is the angle for each hex direction
// step.
constexpr int piece_straight = 0;
constexpr int piece_sharp = 1;
constexpr int piece_wide = 2;
constexpr int piece_end = 3;
constexpr float piece_turn = -60.0f;
constexpr float marks_from = 0.9f;     // path_alpha from which marks run
constexpr float tutorial_shown = 0.1f; // tutorial fade above which marks wait
// Fade of the tutorial group below which the path fades advance.
constexpr float tutorial_hidden = 0.001f;
constexpr int path_shown_sound = 114;
constexpr int marks_sound = 103;
constexpr int marks_sound_program = 103;
constexpr int pulse_sound = 100;
constexpr int pulse_sound_program = 100;
// Spec type left out of the target hints.
constexpr int exit_type = 1;

// The first j in 0..6 whose pair {j mod 6, (j + gap) mod 6} is {a, b}; -1 when none.
int bend_turn(int a, int b, int gap)
{
    // j = 6 repeats j = 0, so any result is in 0..5. E.g. a = 5, b = 1, gap 2: j = 5 gives {5, 1},
    // so 5. When a == b nothing matches, so -1.
    for (int j = 0; j <= 6; ++j)
    {
        const int p = j % 6;
        const int q = (j + gap) % 6;
        if ((p == a && q == b) || (p == b && q == a))
            return j;
    }
    return -1;
}

// Fixed notation with nine decimals for the collection parameters, e.g. 0.5 gives "0.500000000".
std::string parameter_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%0.9f", static_cast<double>(value));
    return text;
}

} // namespace

// Called when the player's character moves on to its next path. The shown path becomes the old
// one, and cells, pieces and angles are rebuilt from the new path's x, y pairs; a null path leaves
// the overlay empty.
void game_field_chain::set_path_overlay(const int_list* path)
{
    old_path_cells = path_cells;
    old_path_cels = path_cels;
    old_path_angles = path_angles;
    old_path_alpha = path_alpha;
    path_cells.clear();
    path_cels.clear();
    path_angles.clear();

    // An unpaired last value is dropped.
    if (path != nullptr)
        path_cells.assign(path->data, path->data + (path->count / 2) * 2);
    const int n = static_cast<int>(path_cells.size()) / 2;
    path_cels.assign(static_cast<std::size_t>(n), piece_straight);
    path_angles.assign(static_cast<std::size_t>(n), 0.0f);
    auto direction = [this](int from, int to)
    {
        // Cells that do not touch (a broken path) count as direction 0.
        return std::max(
            find_direction(path_cells[2 * from], path_cells[2 * from + 1], path_cells[2 * to], path_cells[2 * to + 1]),
            0);
    };
    // Each inner cell compares the direction to its previous cell (a) with the direction to its
    // next cell (b).
    for (int i = 1; i + 1 < n; ++i)
    {
        const int a = direction(i, i - 1);
        const int b = direction(i, i + 1);
        const int u = std::abs(a - b);
        const auto k = static_cast<std::size_t>(i);
        // Opposite directions make a straight piece turned by a. E.g. a = 1, b = 4 gives a
        // straight piece at -60 degrees.
        if (u == 3)
        {
            path_cels[k] = piece_straight;
            path_angles[k] = static_cast<float>(a) * piece_turn;
        }
        else
        {
            // A gap of 2 or 4 is a wide bend, and 1 or 5 a sharp one. E.g. a = 2, b = 3 is sharp:
            // bend_turn gives 2, so -120 degrees. A gap of 0 (a repeated or broken cell) finds no
            // turn and keeps angle 0.
            const bool wide = u % 2 == 0;
            path_cels[k] = wide ? piece_wide : piece_sharp;
            const int j = bend_turn(a, b, wide ? 2 : 1);
            path_angles[k] = j >= 0 ? static_cast<float>(j) * piece_turn : 0.0f;
        }
    }
    // The two ends face their neighbours; a single cell stays a straight piece at 0.
    if (n >= 2)
    {
        path_cels.front() = piece_end;
        path_angles.front() = static_cast<float>(direction(0, 1)) * piece_turn;
        path_cels.back() = piece_end;
        path_angles.back() = static_cast<float>(direction(n - 1, n - 2)) * piece_turn;
    }
    // The old path always starts fully shown and the new one hidden, so the cross-fade begins from
    // its ends.
    old_path_alpha = 1.0f;
    path_alpha = 0.0f;
}

// Both fades freeze while a wave runs, and while the tutorial group is visible unless it is modal.
// Both move at the same speed.
void game_field_chain::update_path_overlay(float dt)
{
    const bool tutorial_out = host().group_fade(tutorial_group) < tutorial_hidden || tutorial_modal();
    if (!tutorial_out || wave_running)
        return;
    if (path_alpha < 1.0f)
    {
        path_alpha += predef_path_alpha_speed * dt;
        // Reached once per path, since set_path_overlay resets path_alpha to 0. The exit effect
        // goes on the last cell, offset like the established board, and the path sound plays;
        // autoplay skips both.
        if (path_alpha > 1.0f)
        {
            path_alpha = 1.0f;
            if (path_cells.size() >= 2 && !autoplay)
            {
                const int x = path_cells[path_cells.size() - 2];
                const int y = path_cells.back();
                if (exit_point_ps != nullptr)
                    host().launch_collection(exit_point_ps, cell_centre_x(x, y) + gui_establish_sx,
                                             cell_centre_y(y) + gui_establish_sy);
                host().play_sound(path_shown_sound, false);
            }
        }
    }
    if (old_path_alpha > 0.0f)
        old_path_alpha = std::max(old_path_alpha - predef_path_alpha_speed * dt, 0.0f);
}

void game_field_chain::update_target_hints()
{
    const float now = host().now();
    // While the path is less than 0.9 shown or the tutorial is visible, the next run keeps being
    // pushed spec_fx_activate_delay ahead. Marks start only once both conditions have held for
    // that long, then repeat at that interval.
    if (path_alpha < marks_from || host().group_fade(tutorial_group) > tutorial_shown)
        target_hint_time = static_cast<int>(now + static_cast<float>(spec_fx_activate_delay));
    if (!(now > static_cast<float>(target_hint_time)) || cells == nullptr)
        return;
    target_hint_time = static_cast<int>(now + static_cast<float>(spec_fx_activate_delay));
    // The marks' spread sets the delay of every pulse below.
    const float delay = mark_path_targets();
    // For every character cell, each object whose spec the character's kind lists is pulsed,
    // unless it is an exit or has disable_effect. An object that two characters take is pulsed
    // twice, and show_target_object drops objects away from the path.
    for (int r = 0; r < cells->count; ++r)
    {
        if (cells->data[r].kind != 1)
            continue;
        for (int k = 0; k < cells->count; ++k)
        {
            const brick_cm& object = cells->data[k];
            if (object.kind != 0 || spec_kinds == nullptr || object.spec_item < 0 ||
                object.spec_item >= spec_kinds->count)
                continue;
            const spec_info_cm& kind = spec_kinds->data[object.spec_item];
            const int npc = cells->data[r].npc;
            bool takes = false;
            if (npc_kinds != nullptr && npc >= 0 && npc < npc_kinds->count)
            {
                const int_list* valid = npc_kinds->data[npc].valid_spec_ids;
                for (int i = 0; valid != nullptr && i < valid->count && !takes; ++i)
                    takes = valid->data[i] == object.spec_item;
            }
            if (takes && kind.type != exit_type && !kind.disable_effect)
                show_target_object(k, delay);
        }
    }
}

float game_field_chain::mark_path_targets()
{
    // Marks need a collection with a second system, unlocked input and character 0 on a valid
    // path; otherwise there are no marks and the delay is 0.
    if (target_fx_ps == nullptr || host().collection_system_count(target_fx_ps) <= 1 || input_lock != 0)
        return 0.0f;
    int x = 0;
    int y = 0;
    if (!find_npc_cell(0, &x, &y))
        return 0.0f;
    const brick_cm& player = (*cells)[x + width * y];
    if (player.npc_paths == nullptr || player.npc_path_index < 0 || player.npc_path_index >= player.npc_paths->count)
        return 0.0f;

    const int pairs = static_cast<int>(path_cells.size()) / 2;
    int from = 0;
    // Marks start at the cell after the character's own on the shown path.
    while (from < pairs && (path_cells[2 * from] != x || path_cells[2 * from + 1] != y))
        ++from;
    ++from;
    float a = 0.0f;
    int marked = 0;
    for (int c = from; c < pairs; ++c, ++marked)
    {
        const int cx = path_cells[2 * c];
        const int cy = path_cells[2 * c + 1];
        const float px = cell_centre_x(cx, cy);
        const float py = cell_centre_y(cy);
        // Each mark points at the next cell, turned 90 degrees; the last cell keeps the previous
        // cell's angle.
        if (c + 1 < pairs)
        {
            const int nx = path_cells[2 * c + 2];
            const int ny = path_cells[2 * c + 3];
            a = GetVectorAngle(cell_centre_x(nx, ny) - px, py - cell_centre_y(ny)) + 90.0f;
        }
        // Start delays step by target_fx_delay milliseconds, beginning one step before zero: with
        // 100, the marks start at -0.1, 0, 0.1 s and so on.
        const float t = static_cast<float>(marked - 1) * target_fx_delay / 1000.0f;
        host().set_collection_parameter(target_fx_ps, 0, 0, 0, parameter_text(t));
        host().set_collection_parameter(target_fx_ps, 1, 0, 0, parameter_text(t));
        host().set_collection_parameter(target_fx_ps, 1, 3, 0, parameter_text(a));
        host().set_collection_parameter(target_fx_ps, 1, 3, 1, parameter_text(a));
        host().launch_collection(target_fx_ps, px, py);
    }
    // With 5 marks and target_fx_delay 100 the spread is 300. It goes to the marks sound, and 30
    // is returned as the pulse delay.
    const float spread = static_cast<float>(marked - 2) * target_fx_delay;
    host().set_sound_program_parameter(marks_sound_program, 2, spread);
    host().play_sound(marks_sound, false);
    launch_player_npc_fx();
    return spread / 10.0f;
}

void game_field_chain::show_target_object(int cell, float delay)
{
    if (cells == nullptr || cell < 0 || cell >= cells->count)
        return;
    const int kx = cell % width;
    const int ky = cell / width;
    bool near_path = false;
    // Only cells next to a cell of the shown path are pulsed, cells already passed included.
    for (int i = static_cast<int>(path_cells.size()) / 2 - 1; i >= 0 && !near_path; --i)
    {
        for (int d = 0; d < chain_hex::direction_count && !near_path; ++d)
        {
            int nx = 0;
            int ny = 0;
            near_path = chain_hex::step(d, path_cells[2 * i], path_cells[2 * i + 1], nx, ny) && nx == kx && ny == ky;
        }
    }
    if (!near_path)
        return;
    brick_cm& object = (*cells)[cell];
    res_handle image = spec_kinds != nullptr && object.spec_item >= 0 && object.spec_item < spec_kinds->count
                           ? spec_kinds->data[object.spec_item].image
                           : nullptr;
    const int x = static_cast<int>(object.base_x);
    const int y = static_cast<int>(object.base_y);
    // The delay is cut to a whole number and offsets all four sprites.
    const int d = static_cast<int>(delay);
    // The pulse: fade in, brighten, swell a little, then swell out and fade away.
    start_flying_sprite(image, x, y, 1.0f, 1.0f, 0.0f, 0.66f, 40, d, object.angle, true, true);
    // Each sprite starts as the one before it ends: at 40, 60 and 80 after the delay, and the last
    // one lasts 95.
    start_flying_sprite(image, x, y, 1.0f, 1.0f, 0.66f, 0.9f, 20, d + 40, object.angle, true, true);
    start_flying_sprite(image, x, y, 1.0f, 1.05f, 0.9f, 1.0f, 20, d + 60, object.angle, true, true);
    start_flying_sprite(image, x, y, 1.05f, 1.5f, 1.0f, 0.0f, 95, d + 80, object.angle, true, true);
    object.spec_fx_time = static_cast<int>(host().now() + delay + 60.0f);
    // The pulse sound's parameter is the delay times ten. With delay 30 that is 300, the spread
    // mark_path_targets gave the marks sound.
    host().set_sound_program_parameter(pulse_sound_program, 0, delay * 10.0f);
    host().play_sound(pulse_sound, false);
}
