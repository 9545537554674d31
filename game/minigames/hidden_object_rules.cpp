// The hidden-object scene's rules: finding an object by the pixel under the pointer, the charge sprite that
// fills the type's slot when it lands, the hint, the dialog rule of a character near a point, the tutorial
// that waits for the first character's paths, and the condition of victory (every object found).

#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "game/shell/game_math.hpp"

#include <cmath>
#include <numbers>

namespace
{

constexpr float presence_fall = 0.01f; // per unit: a found object is gone 100 units after its click
constexpr int opaque_alpha = 128;      // a pixel with alpha above this is part of the object
constexpr float panel_gone_fade = 0.05f;
using RandomQ::general_random;
constexpr int primary_button = 0;

} // namespace

// Scale of a found object as its presence falls from 1 to 0. The sine's argument runs from pi/4 to
// pi, so the factor starts near 0.85, peaks at 1.2 at presence 2/3 (argument pi/2) and reaches 0
// at presence 0, times the object's own scale.
float game_field_hidden_object::draw_scale(float presence, float ini_scale)
{
    constexpr float pi = std::numbers::pi_v<float>;
    return std::sin((1.0f - presence) * 0.75f * pi + pi / 4.0f) * 1.2f * ini_scale;
}

void game_field_hidden_object::update_mode(float dt)
{
    // This is recomputed on every update, so it is true only when no object is still unfound, and
    // also when the list is empty.
    m_all_found = true;
    for (hidden_object_ho& object : m_objects)
    {
        if (object.found)
            object.presence = std::max(0.0f, object.presence - presence_fall * dt);
        else
            m_all_found = false;
    }
}

// Returns the first unfound object, in list order, whose scaled box holds the point strictly and
// whose pixel there has alpha above opaque_alpha; otherwise -1. ox and oy shift board coordinates
// to the screen, and dividing by the scale maps back to picture pixels: at scale 0.5, a point 10
// pixels right of the box's edge reads column 20.
int game_field_hidden_object::object_at(int px, int py, int ox, int oy) const
{
    for (std::size_t i = 0; i < m_objects.size(); ++i)
    {
        const hidden_object_ho& object = m_objects[i];
        Kest::DDImage* picture = object.image != nullptr ? object.image->value.image.get() : nullptr;
        if (object.found || picture == nullptr)
            continue;
        const float s = object.ini_scale;
        const float w = static_cast<float>(picture->GetCelWidth()) * s;
        const float h = static_cast<float>(picture->GetCelHeight()) * s;
        const int left = trunc_to_int(object.x - w * 0.5f + static_cast<float>(ox));
        const int top = trunc_to_int(object.y - h * 0.5f + static_cast<float>(oy));
        const auto mx = static_cast<float>(px);
        const auto my = static_cast<float>(py);
        if (!(static_cast<float>(left) < mx && mx < static_cast<float>(left) + w && static_cast<float>(top) < my &&
              my < static_cast<float>(top) + h))
            continue;
        // Rows of the whole picture, as its pixels are stored; an index past them is a miss, not a read.
        const long long column = trunc_to_int(static_cast<float>(px - left) / s);
        const long long row = trunc_to_int(static_cast<float>(py - top) / s);
        const long long index = row * picture->GetWidth() + column;
        const long long size = static_cast<long long>(picture->GetWidth()) * picture->GetHeight();
        if (index < 0 || index >= size)
            continue;
        const std::uint32_t* bits = picture->GetBits();
        if (bits != nullptr && static_cast<int>(bits[index] >> 24) > opaque_alpha)
            return static_cast<int>(i);
    }
    return -1;
}

void game_field_hidden_object::mouse_down(float x, float y, int button, int /*clicks*/)
{
    mouse_move(x, y);
    restart_blink_clock();
    // Every click restarts the blink clock. Only the primary button finds objects, and only after
    // the lead character has finished its paths and while the pointer is off the environment
    // overlay.
    if (button != primary_button || !lead_finished_paths() || hit_enviro_overlay(mouse_px, mouse_py, 0, 0))
        return;
    const int index = object_at(mouse_px, mouse_py, host().shake_dx() + trunc_to_int(board_x),
                                host().shake_dy() + trunc_to_int(board_y));
    if (index >= 0)
        find_object(index);
}

// Marks the object found, starts the lead character's cast unless it is already casting, and flies
// a charge sprite from the object to its type's HUD slot.
void game_field_hidden_object::find_object(int index)
{
    minigame_npc& lead = *lead_npc();
    if (lead.state != minigame_npc::casting)
    {
        npc_cast(lead);
        launch_player_npc_fx();
    }
    host().play_sound(find_sound, false);
    hidden_object_ho& object = m_objects[static_cast<std::size_t>(index)];
    object.found = true;
    // After a restart the clock stands until the player acts again.
    if (established)
        lower_clock_hold();

    const int type = object.type;
    // The slot table holds three entries per type, and the first one's picture sizes the slot. A
    // type outside the table, or one without that picture, is still found but sends no sprite.
    if (type < 0 || static_cast<std::int64_t>(type) * 3 >= m_hud_slot_table.size())
        return;
    Kest::DDImage* place = m_hud_slot_table[static_cast<std::int64_t>(type) * 3] != nullptr
                               ? m_hud_slot_table[static_cast<std::int64_t>(type) * 3]->value.image.get()
                               : nullptr;
    if (place == nullptr)
        return;
    const hud_layout& hud = get_hud_layout();
    const int to_x = place->GetWidth() / 2 + hud.hud_bonus_x;
    // Slots stack downward. With a 40-pixel picture, a kern of 10 and type 2, to_y is 50 * 2 + 20
    // + hud_bonus_y.
    const int to_y = (place->GetHeight() + hud.hud_bonus_kern_y) * type + place->GetHeight() / 2 + hud.hud_bonus_y;
    start_charge_sprite(m_charge_image, to_x, to_y, trunc_to_int(object.x), trunc_to_int(object.y), 1.0f, 1.0f, 1.0f,
                        1.0f, m_charge_fly, 0, 0.0f, true, false, 0.0f, index);
}

// Adds one find to the object's type. The sound plays when the count equals the total exactly, so
// it plays once per type.
void game_field_hidden_object::charge_bonus(float /*amount*/, int index)
{
    if (index < 0 || index >= static_cast<int>(m_objects.size()))
        return;
    hidden_object_tyme_ho& type = m_types[static_cast<std::size_t>(m_objects[static_cast<std::size_t>(index)].type)];
    ++type.found;
    if (type.found == type.total)
        host().play_sound(type_complete_sound, false);
}

void game_field_hidden_object::show_hint(int /*kind*/)
{
    const int count = static_cast<int>(m_types.size());
    if (count == 0)
        return;
    // Types are tried cyclically from a random start, for example 2, 3, 0, 1 with four types. The
    // first type that is not complete is chosen, and nothing happens if all of them are.
    const int first = host().random_int(general_random, 0, count - 1);
    int type = -1;
    for (int k = 0; k < count && type < 0; ++k)
    {
        const int t = (first + k) % count;
        if (m_types[static_cast<std::size_t>(t)].found < m_types[static_cast<std::size_t>(t)].total)
            type = t;
    }
    if (type < 0)
        return;
    for (std::size_t i = 0; i < m_objects.size(); ++i)
    {
        const hidden_object_ho& object = m_objects[i];
        // Only an object whose image has a name can be hinted, because that name picks the clone
        // of the prototype.
        if (object.type == type && !object.found && object.image != nullptr && !object.image->value.name.empty())
        {
            launch_hint(static_cast<int>(i));
            return;
        }
    }
}

void game_field_hidden_object::launch_hint(int index)
{
    const hidden_object_ho& object = m_objects[static_cast<std::size_t>(index)];
    host().launch_particle(host().find_particle_system(hint_system_file), 0.0f, 0.0f, nullptr);
    if (m_hint_prototype != nullptr)
    {
        // Each object's clone is made on its first hint and reused by later hints at the same
        // index.
        ParticleQ::ParticleSystem*& copy = m_hint_copies[static_cast<std::size_t>(index)];
        if (copy == nullptr)
            copy = host().clone_particle_prototype(m_hint_prototype, object.image->value.name);
        host().launch_particle(copy, object.x, object.y, nullptr);
    }
    host().play_sound(hint_sound, false);
}

// True when the character named by param_0 is closer than step_y to the point (param_1, param_2).
// A param_3 of 1 or more also requires the victory to have started. An unknown character gives
// false.
bool game_field_hidden_object::dialog_rule_near(const dialog_acti_info& rule)
{
    const minigame_npc* npc = find_npc(rule.param_0);
    if (npc == nullptr || (rule.param_3 >= 1 && !victory_started))
        return false;
    const float dx = npc->drawn_x() - static_cast<float>(rule.param_1);
    const float dy = npc->drawn_y() - static_cast<float>(rule.param_2);
    return std::sqrt(dx * dx + dy * dy) < step_y;
}

void game_field_hidden_object::update_tutorials()
{
    // Runs only once the tutorial group has nearly faded out. It shows at most one tutorial per
    // call, and clearing auto_activate keeps that tutorial from showing automatically again.
    if (host().group_fade(tutorial_group) >= panel_gone_fade)
        return;
    const float elapsed = host().now() - static_cast<float>(get_tutorial_clock());
    // With no lead character there are no paths to wait for.
    const bool paths_walked = lead_npc() == nullptr || lead_finished_paths();
    for (int i = 0; i < m_tutor_events.size(); ++i)
    {
        tutor_event& e = m_tutor_events[i];
        // The tutorial about finding waits until finding is possible; the ones after it need not.
        if (i == paths_tutorial && !paths_walked)
            continue;
        if (e.pending && e.auto_activate && e.auto_delay < elapsed)
        {
            e.auto_activate = false;
            show_tutorial(i, false);
            return;
        }
    }
}
