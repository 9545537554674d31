// The pattern board in play: the pointer hovers and drags through the shared exchange, a click selects or
// exchanges, every frame the bricks slide home, calm down, grow in (or shrink away after the victory), and a
// collect brick off its target flashes now and then as a hint; the pattern is complete, one frame after the
// last slide, when every target holds a collect brick.

#include "effects/random_manager.hpp"
#include "game/minigames/game_field_pattern.hpp"

#include <algorithm>

namespace
{

using RandomQ::general_random;
constexpr float tutorial_panel_gone = 0.05f; // the tutorial group's fade below which a new panel may show

} // namespace

// The index is not checked here, so callers must pass a valid board index.
hex_exchange_cell& game_field_pattern::exchange_cell(int index)
{
    return cells[static_cast<std::size_t>(index)];
}

bool game_field_pattern::can_hover(int index) const
{
    const brick_pattern& cell = cells[static_cast<std::size_t>(index)];
    // Only bricks of kind 2 or above can be hovered; holes and stones never can.
    return !cell.hole && !cell.stone && cell.kind >= 2;
}

void game_field_pattern::swap_pieces(int a, int b)
{
    brick_pattern& first = cells[static_cast<std::size_t>(a)];
    brick_pattern& second = cells[static_cast<std::size_t>(b)];
    // Swapping the whole cells moves the bricks. Swapping target_kind and glow_phase back leaves
    // each target and its pulse with its board position, so a target at a stays at a while the
    // bricks change places.
    std::swap(first, second);
    std::swap(first.target_kind, second.target_kind);
    std::swap(first.glow_phase, second.glow_phase);
}

void game_field_pattern::piece_selected(int /*index*/)
{
    host().play_sound(select_sound, false);
}

void game_field_pattern::pieces_exchanged(int /*a*/, int /*b*/)
{
    // The lead starts a cast only if it is not already casting, and the player's effect starts
    // only when its kind has a cast image.
    if (minigame_npc* lead = lead_npc(); lead != nullptr && lead->state != minigame_npc::casting)
    {
        npc_cast(*lead);
        const minigame_npc_kind* kind = npc_kind_of(*lead);
        if (kind != nullptr && kind->image_cast != nullptr)
            launch_player_npc_fx();
    }
    host().play_sound(exchange_sound, false);
    // After a restart the level clock waits for the player's first exchange.
    if (established)
        lower_clock_hold();
}

bool game_field_pattern::input_gate_open() const
{
    return lead_finished_paths();
}

void game_field_pattern::mouse_move(float x, float y)
{
    mouse_x = hex_exchange::screen_x(x, host().screen_width());
    mouse_y = hex_exchange::screen_y(y, host().screen_height());
    // The pointer is copied to mouse_px and mouse_py, which face_pointer reads to turn the
    // player's record.
    mouse_px = mouse_x;
    mouse_py = mouse_y;
    swaps.pointer_moved(mouse_x, mouse_y, input_gate_open(), pick_mask, mouse_held);
}

void game_field_pattern::mouse_down(float x, float y, int button, int /*clicks*/)
{
    mouse_x = hex_exchange::screen_x(x, host().screen_width());
    mouse_y = hex_exchange::screen_y(y, host().screen_height());
    // Other buttons still update the pointer position but never select.
    if (button != 0)
        return;
    mouse_held = true;
    const int hovered = swaps.hovered_index();
    // The hovered index is split into a column and a row: index 13 on a board 5 wide gives x 3, y
    // 2. Checking width > 0 keeps the division safe.
    if (hovered >= 0 && width > 0)
        select_cell(hovered % width, hovered / width);
}

void game_field_pattern::mouse_up(float x, float y, int button, int /*clicks*/)
{
    mouse_x = hex_exchange::screen_x(x, host().screen_width());
    mouse_y = hex_exchange::screen_y(y, host().screen_height());
    if (button == 0)
        mouse_held = false;
}

void game_field_pattern::select_cell(int x, int y)
{
    if (!on_board(x, y) || !established)
        return;
    swaps.click(x, y);
}

void game_field_pattern::update(float dt)
{
    // The base update runs first, so on the frame it ends establishing the loop sound starts at
    // once.
    game_field_minigame::update(dt);
    // The level's loop starts with play, once.
    if (established && !level_sound_started)
    {
        level_sound_started = true;
        level_sound = host().play_ambient(level_loop_sound);
    }
}

void game_field_pattern::update_mode(float dt)
{
    update_bricks(dt);
}

void game_field_pattern::update_bricks(float dt)
{
    const float now = host().now();
    // Cleared each frame and set again if any cell advanced its slide; victory_condition reads it.
    sliding = false;
    for (brick_pattern& cell : cells)
    {
        if (cell.hole)
            continue;
        if (hex_exchange::advance_slide(cell, dt, exchange_speed))
            sliding = true;
        const bool busy = cell.sliding();

        // Glow strength drops to 0 while the brick slides or after victory, then climbs back at
        // brick_busy_alpha_speed per second, capped at 1.
        if (busy || victory_started)
            cell.calm_alpha = 0.0f;
        else if (cell.calm_alpha < 1.0f)
            cell.calm_alpha = std::clamp(cell.calm_alpha + dt * brick_busy_alpha_speed, 0.0f, 1.0f);

        if (!mouse_held)
            cell.pressed = false;

        if (cell.kind == collect_kind && cell.target_kind != collect_kind)
        {
            // A stone holding the collect kind keeps full size and skips the hint and the scale
            // step.
            if (cell.stone)
            {
                cell.scale = 1.0f;
                continue;
            }
            if (now > cell.autohint_due && !victory_started && !busy)
            {
                if (autohint_effect != nullptr)
                    host().launch_collection(autohint_effect, cell.x, cell.y);
                // The next hint falls between collect_fx_time_mid and twice that after now: with a
                // mid of 3, somewhere from 3 to 6 later.
                cell.autohint_due =
                    now + collect_fx_time_mid + RandomQ::RandomFloat(general_random, 0.0f, collect_fx_time_mid);
                const int sound = autohint_sounds[RandomQ::RandomInt(general_random, 0, 2)];
                // A negative sound entry gives the hint with no sound.
                if (sound >= 0)
                    host().play_sound(sound, false);
            }
        }

        // Bricks grow toward 1 before victory and shrink toward 0 after it; stones always stay at
        // 1.
        if (cell.stone)
            cell.scale = 1.0f;
        else if (!victory_started && cell.scale < 1.0f)
            cell.scale = std::clamp(cell.scale + dt * brick_scale_speed, 0.0f, 1.0f);
        else if (victory_started && cell.scale > 0.0f)
            cell.scale = std::clamp(cell.scale - dt * brick_scale_speed, 0.0f, 1.0f);
    }
}

bool game_field_pattern::pattern_complete() const
{
    // Cells with no target are ignored, so a board without targets counts as complete.
    return std::none_of(cells.begin(), cells.end(),
                        [](const brick_pattern& cell) {
                            return !cell.hole && !cell.stone && cell.target_kind >= 0 && cell.kind != cell.target_kind;
                        });
}

bool game_field_pattern::victory_condition()
{
    return established && !sliding && pattern_complete();
}

void game_field_pattern::on_victory_start()
{
    // The loop is handed to its ending program and the handle is dropped, so a second call
    // attaches nothing.
    if (level_sound >= 0)
        host().attach_sound_program(loop_end_program, level_sound);
    level_sound = -1;
}

void game_field_pattern::apply_solved_state()
{
    minigame_npc* lead = lead_npc();
    // Once victory has started, the lead's exit walk is left alone.
    if (lead == nullptr || victory_started)
        return;
    lead->x = exit_x;
    lead->y = exit_y;
    lead->walk_x = 0;
    lead->walk_y = 0;
    lead->walk_progress = 0.0f;
    // Clearing placed and the walk leaves the lead at the exit with nothing left to walk.
    lead->placed = false;
}

void game_field_pattern::update_tutorials()
{
    // No new panel is shown while the tutorial group is still visible.
    if (host().group_fade(tutorial_group) >= tutorial_panel_gone)
        return;
    const float elapsed = host().now() - static_cast<float>(get_tutorial_clock());
    // At most one panel is shown per frame: the first pending, auto-activating event whose delay
    // has passed.
    for (int i = 0; i < m_tutor_events.size(); ++i)
    {
        tutor_event& event = m_tutor_events[i];
        if (!event.pending || !event.auto_activate || !(event.auto_delay < elapsed))
            continue;
        // Skipping the arrow event here lets later events show first; it stays pending until the
        // gate opens.
        if (i == arrow_tutorial && !npcs.empty())
        {
            // The panel points at the board: it waits until the board can be played.
            if (!input_gate_open())
                continue;
            place_tutorial_arrows(event);
        }
        event.auto_activate = false;
        show_tutorial(i, false);
        return;
    }
}

void game_field_pattern::place_tutorial_arrows(tutor_event& event) const
{
    // Arrow 0 from the left of the first collect brick, arrow 1 from the right of the first target.
    const auto collect =
        std::find_if(cells.begin(), cells.end(), [&](const brick_pattern& cell) { return cell.kind == collect_kind; });
    if (collect != cells.end())
    {
        // Arrow positions are relative to the event's own position, shifted half a step to the
        // left of the collect brick and to the right of the target.
        event.arrows[0].x = static_cast<int>(collect->x - static_cast<float>(event.x) - 0.5f * step_x);
        event.arrows[0].y = static_cast<int>(collect->y - static_cast<float>(event.y));
    }
    const auto target =
        std::find_if(cells.begin(), cells.end(), [](const brick_pattern& cell) { return cell.target_kind >= 0; });
    if (target != cells.end())
    {
        event.arrows[1].x = static_cast<int>(target->x - static_cast<float>(event.x) + 0.5f * step_x);
        event.arrows[1].y = static_cast<int>(target->y - static_cast<float>(event.y));
    }
}
