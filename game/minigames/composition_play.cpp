// The composition field in play: the pointer hovers, clicks and drags pieces through the shared exchange
// rules, exchanged pieces slide home, the hint rises, holds and fades, and the picture made whole starts the
// victory. Every pointer operation first stores the pointer in screen pixels.

#include "effects/random_manager.hpp"
#include "game/minigames/game_field_composition.hpp"

namespace
{

using RandomQ::general_random;
// Button numbers as the pointer calls pass them: 0 is left, 2 is middle.
constexpr int left_button = 0;
constexpr int middle_button = 2;
constexpr float hint_shown = 0.001f; // a hint level above this is on screen

} // namespace

void game_field_composition::update_mode(float dt)
{
    update_pieces(dt);
    update_hint(dt);
}

void game_field_composition::update_pieces(float dt)
{
    // Recomputed each frame from the slides; victory_condition waits until it is false.
    piece_moving = false;
    for (brick_composition& c : cells)
    {
        if (c.empty)
            continue;
        if (hex_exchange::advance_slide(c, dt, exchange_speed))
            piece_moving = true;
    }
    // The drag ends on the first update after the left button is no longer held.
    if (!left_held)
        exchanger.release();
}

void game_field_composition::update_hint(float dt)
{
    const float now = host().now();
    if (hint_rising)
    {
        // The hint rises by dt * hint_speed, e.g. 0.2 a frame at speed 2 and dt 0.1; past 1 it is
        // clamped, held until now + hint_pause, then falls at the same rate to 0.
        hint_level += dt * hint_speed;
        if (hint_level > 1.0f)
        {
            hint_level = 1.0f;
            hint_rising = false;
            hint_hold_until = now + hint_pause;
        }
    }
    else if (hint_hold_until < now && hint_level > 0.0f)
    {
        hint_level = std::max(0.0f, hint_level - dt * hint_speed);
    }
}

void game_field_composition::store_pointer(float x, float y)
{
    mouse_px = hex_exchange::screen_x(x, host().screen_width());
    mouse_py = hex_exchange::screen_y(y, host().screen_height());
}

void game_field_composition::mouse_move(float x, float y)
{
    store_pointer(x, y);
    // Before the field is established the pointer is stored but moves nothing.
    if (!established)
        return;
    exchanger.pointer_moved(mouse_px, mouse_py, lead_finished_paths(), hit_mask, left_held);
}

void game_field_composition::mouse_down(float x, float y, int button, int /*clicks*/)
{
    store_pointer(x, y);
    if (!established)
        return;
    if (button == middle_button)
    {
        // The middle button toggles the debug numbers only with cheats on, and is consumed either
        // way.
        if (host().cheats_active())
            debug_view = !debug_view;
        return;
    }
    if (button != left_button)
        return;
    // Set before the click so a drag can start from this press.
    left_held = true;
    const int hovered = exchanger.hovered_index();
    // The index is turned back into a cell: index 13 with width 5 is column 3, row 2.
    if (hovered >= 0 && width > 0)
        click_piece(hovered % width, hovered / width);
}

void game_field_composition::mouse_up(float x, float y, int button, int /*clicks*/)
{
    store_pointer(x, y);
    if (established && button == left_button)
        left_held = false;
}

void game_field_composition::click_piece(int column, int row)
{
    if (!on_board(column, row) || !established || victory_started)
        return;
    exchanger.click(column, row);
}

void game_field_composition::exchange_pieces(int a, int b)
{
    exchanger.exchange(a, b);
}

bool game_field_composition::can_hover(int index) const
{
    const brick_composition& c = cells[static_cast<std::size_t>(index)];
    return !c.empty && !c.stone;
}

void game_field_composition::swap_pieces(int a, int b)
{
    brick_composition& first = cells[static_cast<std::size_t>(a)];
    brick_composition& second = cells[static_cast<std::size_t>(b)];
    // Every member of the two cells trades places, then the targets are swapped back.
    std::swap(first, second);
    std::swap(first.target, second.target); // the targets stay with their cells
}

void game_field_composition::piece_selected(int /*index*/)
{
    host().play_sound(select_sound, false);
}

void game_field_composition::pieces_exchanged(int /*a*/, int /*b*/)
{
    start_cast();
    host().play_sound(exchange_sound, false);
    // After a restart the level clock stands still until the player's first exchange.
    lower_clock_hold();
}

void game_field_composition::start_cast()
{
    minigame_npc* npc = lead_npc();
    // No new cast starts while the lead NPC is already casting.
    if (npc == nullptr || npc->state == minigame_npc::casting)
        return;
    npc_cast(*npc);
    const minigame_npc_kind* kind = npc_kind_of(*npc);
    if (kind != nullptr && kind->image_cast != nullptr)
        launch_player_npc_fx();
}

void game_field_composition::show_hint(int /*kind*/)
{
    // A hint is refused while one is shown or rising, after victory begins, or once an NPC has
    // arrived.
    if (hint_level > hint_shown || hint_rising || victory_started || npc_arrived)
        return;
    hint_rising = true;
    const int count = cell_count();
    // Starts at a random cell and scans forward, wrapping, for the first playable misplaced cell;
    // count 10 and start 8 check 8, 9, 0, 1 and so on. With none found the random cell is kept.
    hint_cell = RandomQ::RandomInt(general_random, 0, count - 1);
    for (int i = 0; i < count; ++i)
    {
        const int c = (hint_cell + i) % count;
        const brick_composition& cell = cells[static_cast<std::size_t>(c)];
        if (!cell.empty && !cell.stone && cell.piece != cell.target)
        {
            hint_cell = c;
            break;
        }
    }
    host().play_sound(hint_sound, false);
}

bool game_field_composition::picture_whole() const
{
    for (const brick_composition& c : cells)
        if (!c.empty && !c.stone && c.piece != c.target)
            return false;
    return true;
}

bool game_field_composition::victory_condition()
{
    // Victory waits until every slide has finished.
    return established && !piece_moving && picture_whole();
}

void game_field_composition::on_victory_start()
{
    if (victory_effect != nullptr)
        for (const brick_composition& c : cells)
            if (!c.empty && !c.stone)
                host().launch_collection(victory_effect, c.x, c.y);
    host().play_sound(victory_start_sound, false);
}
