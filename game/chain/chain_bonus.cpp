// The chain levels' bonuses: the bonus file, the charging of the selected HUD slot's bonus by scored points,
// firing and arming from the slots, the armed pointer and the per-update bonus work. Charges live in the
// current player's profile (0..1 per table index, 1 full) and so carry over between levels; the HUD's slot s
// shows the s-th visible (not dont_gen) bonus. What a bonus does to the board is chain_bonus_effects.cpp's.

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "engine/log.hpp"
#include "framework/graphics/image.hpp"
#include "game/chain/chain_local.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/field/game_field_hud.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/missing_list_log.hpp"
#include "game/shell/player_profile.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using write_log_levels::log_error;
// This is the level passed to Log; write_log takes log_error instead.
constexpr int engine_log_error = 1;

// The order list is bounded: a broken quantity must not make the loader spin or allocate without end.
constexpr int max_bonus_kinds = 64;

// Coral parameters of the bonus places' program, by index.
constexpr int param_seed = 0;
constexpr int param_multiplier = 1;
constexpr int param_min = 2;
constexpr int param_max = 3;
// The program gets this as its max parameter, with 0 as its min, below.
constexpr int coral_max = 100;

constexpr int code_bonus_brick = 7;
constexpr int code_hammer = 10;

constexpr int full_charge_sound = 107;
constexpr int bonus_placed_sound = 120;
constexpr int tutorial_group = 25;
constexpr int first_brick_kind = 2;
constexpr float install_delay = 10.0f; // clock units before an installed bonus shows
// update_bonuses ignores its argument. This tiny step only makes the pending installs, the armed
// cursor and a pending slot change run right after a selection.
constexpr float reselect_dt = 0.0001f;
// charge_bonus restarts the selector spin only when the selector's angle is at or below this, that
// is, at rest.
constexpr float spin_rest_angle = 0.001f;
// Auto-activated bonuses and the whirlwind wait until path_alpha rises above this.
constexpr float path_shown_alpha = 0.95f;
// This is the smallest connected group that the group bonus highlights.
constexpr int min_group = 3;

// Codes armed by the slot and delivered by a click on the board.
bool is_targeted(int type)
{
    // In chain_bonus_fx.cpp these codes are the bonus brick, the hammer, Greed and the group
    // bonus.
    return type == code_bonus_brick || type == code_hammer || type == 14 || type == 15;
}

// Codes that act as soon as the slot is clicked.
bool fires_at_once(int type)
{
    // In chain_bonus_fx.cpp these codes are the ring blast, the new board, meteors and the jump
    // along the path.
    return type == 8 || type == 11 || type == 12 || type == 13;
}

} // namespace

void game_field_chain::load_bonuses(config_handle* level, const char* file_name)
{
    // The table is created before the file is read. If the file can't be read, the table exists
    // but is empty.
    bonuses = new_table<bonus_cm>();
    config_handle file;
    if (file_name != nullptr && file_name[0] != '\0')
        file.open(file_name);
    if (file.is_valid())
    {
        std::vector<int> order;
        // The count is bounded by max_bonus_kinds. Each true_order entry names the definition
        // number for that table position. For example, true_order/b0 = 3 makes table entry 0 read
        // root/b3/.
        const int count = file.get_count("root/qty", max_bonus_kinds);
        for (int i = 0; i < count; ++i)
            order.push_back(file.get_int(("root/true_order/b" + std::to_string(i)).c_str()));
        // This collects the images that can't be found; find_image gets the table entry index
        // along with it.
        missing_list_log missing(file, "root/qty");
        for (std::size_t entry = 0; entry < order.size(); ++entry)
        {
            const int n = order[entry];
            const std::string base = "root/b" + std::to_string(n) + "/";
            const auto number = [&](const char* key) { return file.get_int((base + key).c_str()); };
            bonus_cm bonus;
            bonus.type = number("type");
            bonus.param_0 = number("param_0");
            bonus.param_1 = number("param_1");
            bonus.param_2 = number("param_2");
            for (const auto& [key, image] :
                 {std::pair{"image_0", &bonus.image_0}, std::pair{"image_1", &bonus.image_1},
                  std::pair{"image_2", &bonus.image_2}, std::pair{"image_4", &bonus.image_4}})
            {
                const std::string message = std::string("Can't find bonus ") + key + " in game_field_chain: ";
                *image = find_image(file.get_string((base + key).c_str()), message, missing, static_cast<int>(entry));
            }
            bonus.ps = host().find_particle_collection(config_text(file, base + "ps"));
            bonus.ps_cursor = host().find_particle_collection(config_text(file, base + "ps_cursor"));
            // The file's flag is cut to 0 or 1. The level's override is read only when the file
            // says 0, so a level can hide a bonus but never show one the file hides.
            bonus.dont_gen = number("dont_gen") != 0 ? 1 : 0;
            if (bonus.dont_gen == 0 && level != nullptr)
            {
                const std::string override_key = "root/chain_match/bonus_dont_gen_override/b" + std::to_string(n);
                bonus.dont_gen = level->get_int(override_key.c_str()) != 0 ? 1 : 0;
            }
            bonus.realize_by_mouse = number("realize_by_mouse") != 0 ? 1 : 0;
            bonus.gen_region_size = number("gen_region_size");
            bonus.bonus_angle_mode = number("bonus_angle_mode");
            bonus.full_charge_scores = number("full_charge_scores");
            bonus.charge_by_brick_type = number("charge_by_brick_type");
            bonus.auto_activate = number("auto_activate") != 0 ? 1 : 0;
            bonus.activation_sound = number("activation_sound");
            bonus.select_target_sound = number("select_target_sound");
            // -1 means no looping selection sound is playing, and no brick kind has been targeted
            // yet.
            bonus.select_sound_instance = -1;
            bonus.select_target_sound_2 = number("select_target_sound_2");
            bonus.target_kind = -1;
            // The bonus is appended by value into the table.
            g_array_append(*bonuses, bonus);
        }
        // The handles stay the bonuses' own: the HUD only draws them. A player keeps a charge for the first
        // bonus_charge_count kinds only; a kind past them gets no slot, said once here rather than by a failed
        // charge look-up on every frame the HUD draws.
        if (bonuses->count > bonus_charge_count)
            write_log(log_error, std::string(file_name) + ": " + std::to_string(bonuses->count) +
                                     " bonus kinds, but the HUD has " + std::to_string(bonus_charge_count) +
                                     " slots; the kinds from " + std::to_string(bonus_charge_count) +
                                     " on are not shown\r\n");
        // Each visible kind adds three entries: image_0, image_1 and a null. Slot s therefore owns
        // entries 3s to 3s+2. If kinds 0 and 2 are visible and kind 1 is dont_gen, slots 0 and 1
        // show kinds 0 and 2.
        for (int i = 0; i < bonuses->count && i < bonus_charge_count; ++i)
        {
            const bonus_cm& bonus = bonuses->data[i];
            if (bonus.dont_gen != 0)
                continue;
            m_hud_slot_table.push_back(bonus.image_0);
            m_hud_slot_table.push_back(bonus.image_1);
            m_hud_slot_table.push_back(nullptr);
        }
    }
    if (RandomQ::GetRandomManager() != nullptr)
    {
        // The id is stored even when creating the program fails. GetGenerator is only asked for it
        // after a successful creation.
        bonus_random_id = bonus_random_program_id;
        if (!RandomQ::CreateRandomProgram("RandomProgramCoral", bonus_random_program_id))
            Log("Can't create brick random generator in game_field_chain", engine_log_error);
        else if (RandomQ::RandomProgramNull* program = RandomQ::GetRandomManager()->GetGenerator(bonus_random_id))
        {
            // A tick count above the int range is a negative seed, which the program stores as 0.
            program->SetParameterByIndex(param_seed, static_cast<std::int32_t>(tick_count()));
            program->SetParameterByIndex(param_multiplier, 1);
            program->SetParameterByIndex(param_min, 0);
            program->SetParameterByIndex(param_max, coral_max);
        }
    }
    // ultimate_fx_ps is looked up only from a file that could be read.
    if (file.is_valid())
        ultimate_fx_ps = host().find_particle_collection(config_text(file, "root/ultimate_fx_ps"));
    else if (file_name != nullptr && file_name[0] != '\0')
        // The level plays on with an empty bonus bar; the log is where a player or tester learns why.
        write_log(log_error, std::string("Bonus file ") + file_name +
                                 " can't be read: it is missing, unreadable or not an XML file starting with its "
                                 "declaration; the level has no bonuses\r\n");
    file.close();
}

// The slot is the number of visible kinds before this one. With kind 1 hidden, kind 2 gets slot 1.
// Hidden or invalid kinds give -1.
int game_field_chain::get_bonus_hud_slot(int bonus) const
{
    if (!is_valid_bonus(bonus) || bonuses->data[bonus].dont_gen != 0)
        return -1;
    int slot = 0;
    for (int i = 0; i < bonus; ++i)
        slot += bonuses->data[i].dont_gen == 0 ? 1 : 0;
    return slot;
}

// Charges are stored in the current player's profile. The result is false for an invalid bonus or
// when the profile gives no charge.
bool game_field_chain::get_bonus_charge(int bonus, float& charge)
{
    return is_valid_bonus(bonus) && host().current_player_bonus_charge(bonus, charge);
}

void game_field_chain::set_bonus_charge(int bonus, float charge)
{
    if (is_valid_bonus(bonus))
        host().set_current_player_bonus_charge(bonus, charge);
}

// Slots are stacked downward, each one picture-height plus hud_bonus_kern_y apart. With h = 64,
// kern 8, hud_bonus_y 100, slot 2 is centred at y = 72 * 2 + 32 + 100 = 276. A slot that is not
// shown reports (0, 0) and false.
bool game_field_chain::hud_slot_centre(int slot, int* x, int* y) const
{
    int cx = 0;
    int cy = 0;
    const bool shown = get_hud_slot_bonus(slot) >= 0 && slot < get_hud_slot_count();
    if (shown)
    {
        // The slot's first entry, image_0, gives the size that is used for the layout.
        const Kest::Image* picture = hud_picture(m_hud_slot_table[static_cast<std::int64_t>(slot) * 3]);
        const int w = picture != nullptr ? picture->GetWidth() : 0;
        const int h = picture != nullptr ? picture->GetHeight() : 0;
        const hud_layout& layout = get_hud_layout();
        cx = w / 2 + layout.hud_bonus_x;
        cy = (h + layout.hud_bonus_kern_y) * slot + h / 2 + layout.hud_bonus_y;
    }
    if (x != nullptr)
        *x = cx;
    if (y != nullptr)
        *y = cy;
    return shown;
}

void game_field_chain::add_score(int points, bool no_charge, int brick_kind)
{
    // The base class always gets false for no_charge; this method handles the charging itself
    // below.
    game_field::add_score(points, false, brick_kind);
    // The point a charge flies from belongs to this scoring alone.
    const int from_x = last_score_x;
    const int from_y = last_score_y;
    // The point is cleared, so a later scoring that sets no point does not send a charge from this
    // one.
    last_score_x = -1;
    last_score_y = -1;
    float difficulty = 1.0f;
    // With no_charge, or no difficulty for the current player, the points are scored but charge
    // nothing.
    if (no_charge || !host().current_player_difficulty(difficulty))
        return;
    // Difficulty scales the charge. 150 points at difficulty 1.5 give 225, and with
    // full_charge_scores 900 that is a charge of 0.25.
    const float scaled = static_cast<float>(points) * difficulty;
    // Without a threshold there is no gauge to fill.
    if (core_whirlwind_switch_charge > 0)
        progress_charge += static_cast<int>(std::trunc(scaled));

    const int bonus = get_hud_slot_bonus(get_selected_hud_slot());
    if (bonus < 0)
        return;
    const bonus_cm& kind = bonuses->data[bonus];
    // A negative charge_by_brick_type accepts any brick kind; otherwise only that kind charges the
    // bonus.
    if (kind.charge_by_brick_type >= 0 && kind.charge_by_brick_type != brick_kind)
        return;
    // A bonus without a points figure is full at the first points.
    const float charge = kind.full_charge_scores > 0 ? scaled / static_cast<float>(kind.full_charge_scores) : 1.0f;
    if (from_x >= 0 && from_y >= 0)
    {
        int slot_x = 0;
        int slot_y = 0;
        hud_slot_centre(get_selected_hud_slot(), &slot_x, &slot_y);
        // When the scoring came with a point, the charge travels as a sprite from that point to
        // the slot centre. The amount and the bonus go with the sprite, and the stored charge is
        // not touched here.
        start_charge_sprite(brick_soul_image, slot_x, slot_y, from_x, from_y, 1.0f, 1.0f, 1.0f, 1.0f,
                            static_cast<int>(std::trunc(brick_soul_fly_time)), 0, 0.0f, true, false, charge, bonus);
        return;
    }
    float old = 0.0f;
    if (!get_bonus_charge(bonus, old))
        return;
    // The selector spins only while the bonus is short of full.
    if (old < 1.0f)
        spin_bonus_selector();
    add_bonus_charge(bonus, old, charge);
}

void game_field_chain::charge_bonus(float amount, int bonus)
{
    float old = 0.0f;
    if (!get_bonus_charge(bonus, old))
        return;
    // Unlike add_score, this spin starts only when the selector is at rest, so repeated calls do
    // not restart a running spin.
    if (old < 1.0f && get_selector_spin_angle() <= spin_rest_angle)
        spin_bonus_selector();
    add_bonus_charge(bonus, old, amount);
}

// The stored charge is capped at 1. Going from 0.8 with 0.3 stores 1.0 and runs the full-charge
// effects. A bonus already at 1.0 stays there with no effects, so the flash and sound come only on
// the crossing.
void game_field_chain::add_bonus_charge(int bonus, float old, float amount)
{
    const float charge = old + amount;
    if (charge < 1.0f)
    {
        set_bonus_charge(bonus, charge);
        return;
    }
    set_bonus_charge(bonus, 1.0f);
    if (old >= 1.0f)
        return;
    show_full_charge();
    // Only filling the selected slot's bonus moves the selection onward.
    if (bonus == get_hud_slot_bonus(get_selected_hud_slot()))
        advance_selection(bonus);
}

void game_field_chain::show_full_charge()
{
    hud_bonus_full = true;
    full_bonus_slot = get_selected_hud_slot();
    int x = 0;
    int y = 0;
    hud_slot_centre(get_selected_hud_slot(), &x, &y);
    host().launch_particle(spec_fx_whirlwind_flash_ps, static_cast<float>(x), static_cast<float>(y), nullptr);
    if (bonus_full_charge_ps != nullptr)
        host().launch_collection(bonus_full_charge_ps, static_cast<float>(x), static_cast<float>(y));
    host().play_sound(full_charge_sound, false);
}

// This walks the kinds after bonus cyclically, advancing the slot once per visible kind and
// wrapping past the last slot. The first one not full becomes pending_hud_slot, which
// update_bonuses applies. With 3 slots and slot 2 filled, the next visible kind is slot 0. If
// every visible kind is full, the selection stays.
void game_field_chain::advance_selection(int bonus)
{
    const int slots = get_hud_slot_count();
    int slot = get_selected_hud_slot();
    for (int step = 1; step <= bonuses->count; ++step)
    {
        const int next = (bonus + step) % bonuses->count;
        if (bonuses->data[next].dont_gen != 0)
            continue;
        if (++slot >= slots)
            slot = 0;
        float charge = 0.0f;
        if (get_bonus_charge(next, charge) && charge < 1.0f)
        {
            pending_hud_slot = slot;
            return;
        }
    }
}

void game_field_chain::select_hud_slot(int slot)
{
    // While a bonus is armed, slot clicks are ignored until apply_bonus_at_cursor disarms it.
    if (is_valid_bonus(armed_bonus))
        return;
    // A full slot is activated instead of being selected. Only a slot that is not full goes to the
    // base selection.
    if (!activate_bonus(slot))
        game_field::select_hud_slot(slot);
    update_bonuses(reselect_dt);
}

bool game_field_chain::activate_bonus(int slot)
{
    const int bonus = get_hud_slot_bonus(slot);
    float charge = 0.0f;
    // Only a full charge activates. The result is false for an empty slot, an unknown charge or
    // one below 1.
    if (bonus < 0 || !get_bonus_charge(bonus, charge) || charge < 1.0f)
        return false;
    const bonus_cm& kind = bonuses->data[bonus];
    const bool targeted = is_targeted(kind.type);
    const bool armed_before = armed_bonus == bonus;
    // A click, or an auto-activation, on a targeted bonus that is already armed neither casts
    // again nor replays the sound.
    if (!(armed_before && targeted))
        player_npc_cast();
    if (targeted)
    {
        // The charge stays until the bonus is delivered on the board.
        if (!armed_before)
            host().play_sound(kind.activation_sound, false);
        armed_bonus = bonus;
    }
    else if (fires_at_once(kind.type))
    {
        // The charge is cleared before the effect runs. These types use it up at once.
        set_bonus_charge(bonus, 0.0f);
        fire_bonus(bonus);
        host().play_sound(kind.activation_sound, false);
    }
    // A full bonus of a type that is neither targeted nor fired at once still counts as handled,
    // so the slot is not selected.
    return true;
}

int game_field_chain::find_bonus_target_cell(bool allow_stone) const
{
    if (cells == nullptr)
        return -1;
    // The scan runs column by column and takes the first enabled brick (kind 2 or more) under the
    // pointer. Stones count only when allow_stone is set, which the hammer uses.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            const brick_cm& cell = cells->data[x + width * y];
            if (cell.under_pointer != 0 && cell.disabled == 0 && cell.partly_disabled == 0 &&
                cell.kind >= first_brick_kind && (allow_stone || cell.stone == 0))
                return x + width * y;
        }
    return -1;
}

void game_field_chain::apply_bonus_at_cursor()
{
    const int bonus = armed_bonus;
    const int type = is_valid_bonus(bonus) ? bonuses->data[bonus].type : -1;
    bool keep_armed = false;
    if (is_targeted(type))
    {
        const int target = find_bonus_target_cell(type == code_hammer);
        // A failed delivery keeps the charge, because the charge is cleared only on success.
        const bool delivered = target >= 0 && deliver_bonus(bonus, target);
        if (delivered)
        {
            reset_all_cells(true);
            set_bonus_charge(bonus, 0.0f);
        }
        // A group bonus waits for a group large enough.
        keep_armed = type == 15 && !delivered;
    }
    if (keep_armed)
        return;
    armed_bonus = -1;
    // Disarming restores the host's normal cursors.
    apply_cursor_set();
}

void game_field_chain::apply_cursor_set()
{
    host().restore_cursors();
}

void game_field_chain::stop_bonus_cursors()
{
    if (bonuses == nullptr)
        return;
    // Every kind's cursor particles and looping selection sound are stopped, and the sound handle
    // is reset to -1.
    for (int i = 0; i < bonuses->count; ++i)
    {
        bonus_cm& bonus = bonuses->data[i];
        if (bonus.ps_cursor != nullptr && host().is_collection_playing(bonus.ps_cursor))
            host().stop_collection(bonus.ps_cursor);
        if (bonus.select_sound_instance >= 0)
            host().stop_sound(bonus.select_sound_instance);
        bonus.select_sound_instance = -1;
    }
}

// This is a depth-first flood over the six neighbours from start. It collects cells of start's
// kind that are enabled, not moving, and free of bonus and stone. The start cell itself is checked
// only for its kind.
void game_field_chain::find_bonus_group(int start, std::vector<int>& group, std::vector<int>& depths)
{
    group.clear();
    depths.clear();
    if (cells == nullptr || start < 0 || start >= cell_count())
        return;
    const int kind = cells->data[start].kind;
    std::vector<unsigned char> taken(static_cast<std::size_t>(cell_count()), 0);
    // The walk's stack: each cell with the next direction to try; a cell found is at the stack's depth.
    std::vector<std::pair<int, int>> stack{{start, 0}};
    taken[static_cast<std::size_t>(start)] = 1;
    group.push_back(start);
    // depths holds the stack depth minus one at discovery. For start, then A next to it, then B
    // next to A, the depths are 0, 0, 1. deliver_bonus staggers the destruction by these depths.
    depths.push_back(0);
    while (!stack.empty())
    {
        auto& [from, direction] = stack.back();
        if (direction >= 6)
        {
            stack.pop_back();
            continue;
        }
        int nx = 0;
        int ny = 0;
        // direction is advanced before emplace_back below, because that push can move the stack
        // and leave from and direction dangling.
        const int d = direction++;
        if (!get_neighbour(d, from % width, from / width, &nx, &ny, false))
            continue;
        const int index = nx + width * ny;
        const brick_cm& cell = cells->data[index];
        if (taken[static_cast<std::size_t>(index)] != 0 || cell.kind != kind || cell.disabled != 0 ||
            cell.partly_disabled != 0 || is_cell_moving(cell) || cell.bonus >= 0 || cell.stone != 0)
            continue;
        taken[static_cast<std::size_t>(index)] = 1;
        group.push_back(index);
        depths.push_back(static_cast<int>(stack.size()) - 1);
        stack.emplace_back(index, 0);
    }
}

// The order is: install pending bonuses, update the armed cursor, then auto-activate or fire the
// whirlwind, and last apply a pending slot. A slot queued by a charge made in this update
// therefore takes effect before it returns.
void game_field_chain::update_bonuses(float /*dt*/)
{
    if (cells == nullptr || bonuses == nullptr)
        return;
    install_pending_bonuses();
    update_armed_bonus();

    // Nothing fires while input is locked, a character animation or the victory runs, the tutorial
    // group is visible, or the path is not yet shown.
    const bool free_to_fire = input_lock == 0 && !npc_spec_anim_running && !victory_started &&
                              host().group_fade(tutorial_group) < 0.001f && path_alpha > path_shown_alpha;
    if (free_to_fire)
    {
        // A threshold of 0 or less is no gauge at all: it would release the whirlwind in every update.
        if (core_whirlwind_switch_charge <= 0 || progress_charge < core_whirlwind_switch_charge)
        {
            // Each visible auto_activate kind is tried. activate_bonus acts only on a full charge,
            // so empty ones pass by.
            for (int i = 0; i < bonuses->count; ++i)
                if (bonuses->data[i].dont_gen == 0 && bonuses->data[i].auto_activate != 0)
                    activate_bonus(get_bonus_hud_slot(i));
        }
        else
        {
            // In an update where the gauge is full, the whirlwind fires instead of the
            // auto-activations, and the gauge starts over at 0.
            fire_whirlwind();
            progress_charge = 0;
        }
    }
    if (pending_hud_slot >= 0)
    {
        // The base selection is used so that a full bonus in the pending slot is not activated by
        // this move.
        game_field::select_hud_slot(pending_hud_slot);
        pending_hud_slot = -1;
    }
}

void game_field_chain::install_pending_bonuses()
{
    bool any_pending = false;
    for (int i = 0; i < cell_count() && !any_pending; ++i)
        any_pending = cells->data[i].bonus_pending != 0;
    // Installation waits until no removal is pending and no cell effect runs.
    if (!any_pending || has_pending_removal() || any_cell_effect_running())
        return;
    const float now = host().now();
    for (int i = 0; i < cell_count(); ++i)
    {
        brick_cm& cell = cells->data[i];
        if (cell.bonus_pending == 0)
            continue;
        // Only a brick (kind above 1) that is not chain-locked receives its bonus. On other cells
        // the pending bonus is dropped, because the flags below are cleared either way.
        if (cell.kind > 1 && cell.chain_lock < 1)
        {
            cell.bonus = cell.pending_bonus;
            if (is_valid_bonus(cell.bonus))
            {
                const bonus_cm& bonus = bonuses->data[cell.bonus];
                // The bonus's own angle mode is passed with a and b of 0, so mode 5 and unknown
                // modes give 0.
                cell.bonus_angle = chain_random_angle(bonus.bonus_angle_mode, 0.0f, 0.0f);
                // The bonus shows install_delay clock units later. With now 250.4 it is 260.
                cell.show_from = static_cast<int>(std::trunc(now + install_delay));
                host().launch_particle(spec_fx_whirlwind_flash_ps, cell.base_x, cell.base_y, nullptr);
                if (bonus.type == code_bonus_brick)
                    host().play_sound(bonus_placed_sound, false);
            }
        }
        cell.bonus_pending = 0;
        cell.pending_bonus = -1;
    }
}

void game_field_chain::update_armed_bonus()
{
    // With no bonus armed, the cursor effects of every kind are stopped on each update.
    if (!is_valid_bonus(armed_bonus))
    {
        stop_bonus_cursors();
        return;
    }
    bonus_cm& bonus = bonuses->data[armed_bonus];
    if (!is_targeted(bonus.type))
        return;
    // A targeted bonus shows image_4 as the pointer picture while armed.
    if (!host().is_pointer_picture_shown())
        host().show_pointer_picture(bonus.image_4);
    // Only the group bonus follows the mouse with particles and highlights groups.
    if (bonus.type != 15)
        return;
    if (bonus.ps_cursor != nullptr)
    {
        if (!host().is_collection_playing(bonus.ps_cursor))
            host().launch_collection(bonus.ps_cursor, mouse_x, mouse_y);
        host().move_collection_source(bonus.ps_cursor, mouse_x, mouse_y);
    }
    if (bonus.select_sound_instance < 0)
        bonus.select_sound_instance = host().play_sound(bonus.select_target_sound, true);
    const int target = find_bonus_target_cell(false);
    if (target < 0)
        return;
    std::vector<int> group;
    std::vector<int> depths;
    find_bonus_group(target, group, depths);
    if (static_cast<int>(group.size()) < min_group)
    {
        // Below min_group the target kind is forgotten, so the next group large enough plays
        // select_target_sound_2 again.
        bonus.target_kind = -1;
        return;
    }
    const int kind = cells->data[group.front()].kind;
    if (bonus.target_kind != kind)
    {
        bonus.target_kind = kind;
        host().play_sound(bonus.select_target_sound_2, false);
    }
    // The highlight is set on the group's cells here; this method does not clear it.
    for (const int index : group)
        cells->data[index].bonus_target = 1;
}
