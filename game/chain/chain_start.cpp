// The board start: every cell dealt and reset, then the level's maps, characters and targets laid on it, and a
// silent board wave bringing the first bricks in. Map pixels are 0xAARRGGBB words read as the picture stores
// them; pixel (x, y) belongs to cell (x, y) and anything outside the board is ignored. A cell position that
// comes from a file (a character, a map pixel) is tested before anything is written, so a bad level logs its
// line and never writes into the board's spare cell.

#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/chain/chain_hex.hpp"
#include "game/chain/game_field_chain.hpp"

#include <cmath>
#include <cstdlib>

namespace
{

// Takes bits 16 to 23 of a 0xAARRGGBB word, so 0xFF804020 gives 128.
int red(std::uint32_t word)
{
    return static_cast<int>((word >> 16) & 0xFF);
}

// Takes bits 8 to 15, so 0xFF804020 gives 64.
int green(std::uint32_t word)
{
    return static_cast<int>((word >> 8) & 0xFF);
}

// Compared with the whole word, so a near-white pixel or a white pixel with any transparency is
// not a stone.
constexpr std::uint32_t stone_word = 0xFFFFFFFFu; // opaque white, nothing else
// Delay before the first dead-board check. start_level adds it to the start time, and
// update_board_checks in chain_update.cpp waits for it.
constexpr int first_moves_check_delay = 1000;     // clock units
// Added to the start time and truncated into target_hint_time.
constexpr int target_hint_delay = 700;
// Used for both coordinates, so the restarted environment particles begin well away from the
// visible board.
constexpr int enviro_off_screen = -1024;

// An empty copy of a list of numbers, appended to.
void copy_numbers(const int_list* from, int_list& to)
{
    if (from == nullptr)
        return;
    for (int i = 0; i < from->count; ++i)
        g_array_append(to, from->data[i]);
}

} // namespace

// Returns false and leaves word unchanged when the handle, image or pixel buffer is missing, or
// when (x, y) lies outside the picture. Rows are read as packed with a stride of the image width,
// so pixel (3, 2) of a 10-wide picture is bits[23].
bool game_field_chain::read_map_pixel(res_handle map, int x, int y, std::uint32_t& word) const
{
    if (map == nullptr || !map->value.image)
        return false;
    Kest::DDImage* image = map->value.image.get();
    if (x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight())
        return false;
    const std::uint32_t* bits = image->GetBits();
    if (bits == nullptr)
        return false;
    word = bits[x + image->GetWidth() * y];
    return true;
}

// Does nothing without a cell array. The time is taken once at entry, so the hint, statistics and
// moves-check times all count from the same moment.
void game_field_chain::start_level()
{
    if (cells == nullptr)
        return;
    const float now = host().now();
    // Runs first because it deals every cell anew; the maps and characters that follow overwrite
    // those random kinds.
    reset_cells_for_start();
    apply_brick_and_object_maps();
    place_characters();
    apply_stone_and_lock_maps();

    // Chains are found on the board as the maps left it, and the pending flag lets
    // update_board_checks test for a dead board.
    find_possible_chains();
    moves_check_pending = true;
    board_busy = true;
    // Counted before the wave, from the object cells the map placed.
    count_targets();

    // Bonuses come from the green channel and are set before the wave; only the brick kinds need
    // applying again after it.
    apply_preset_map(false);
    host().block_sounds(true);
    start_board_wave(false, false);
    host().block_sounds(false);
    // Preset kinds come after the wave, which deals every brick anew.
    apply_preset_map(true);

    build_grid_image();
    // -1 marks that no HUD slot is pending.
    pending_hud_slot = -1;
    reset_score_and_clock();
    // Keeps the time limit held until update_removal releases it at the first removal.
    clock_held = true;
    target_hint_time = static_cast<int>(std::trunc(now + static_cast<float>(target_hint_delay)));
    m_stats_start_time = now;
    next_moves_check = now + static_cast<float>(first_moves_check_delay);
    restart_enviro_particles();
    move_enviro_particles(enviro_off_screen, enviro_off_screen);
    activate_hack(get_hack_activate_at_start());
}

// Gives every board cell a fresh random brick and new rocking values while keeping its place,
// phase and walk speed factor. All random draws for a cell are made before reset_spare runs.
void game_field_chain::reset_cells_for_start()
{
    const int amplitude = water_rocking_amplitude;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            brick_cm& cell = (*cells)[x + width * y];
            // Drawn in this order: the kind, its angle, the idle time, then the rocking on generator 0.
            const int kind = random_brick_kind();
            const float angle = random_kind_angle(kind);
            // A 15-bit draw is scaled to 0 to 200 and shifted by 200, giving 200 to 400; a draw of
            // half kRand15Max gives 300.
            const int idle = std::abs(EngineQ::Rand15()) * 200 / EngineQ::kRand15Max + 200;
            // Centres the draw on zero: with an amplitude of 3, a draw of 1 gives 2 and a draw of
            // 6 gives -3.
            const int rock_dx = amplitude - RandomQ::RandomInt(0, 0, 2 * amplitude);
            const int rock_dy = amplitude - RandomQ::RandomInt(0, 0, 2 * amplitude);
            // A draw out of 1000 scaled to a full turn in radians, so 500 gives about 3.14.
            const float rock_phase_x = static_cast<float>(RandomQ::RandomInt(0, 0, 1000)) * 6.2831855f / 1000.0f;
            const float rock_phase_y = static_cast<float>(RandomQ::RandomInt(0, 0, 1000)) * 6.2831855f / 1000.0f;

            // The spare's reset: every field as built, the lists kept and emptied.
            const brick_cm kept = cell;
            reset_spare(cell);
            cell.kind = kind;
            cell.base_x = kept.base_x;
            cell.base_y = kept.base_y;
            // The drawn position starts at the cell's place.
            cell.x = kept.base_x;
            cell.y = kept.base_y;
            cell.phase = kept.phase;
            cell.walk_speed_factor = kept.walk_speed_factor;
            cell.angle = angle;
            cell.idle_timer = static_cast<float>(idle);
            cell.rock_dx = static_cast<float>(rock_dx);
            cell.rock_dy = static_cast<float>(rock_dy);
            cell.rock_phase_x = rock_phase_x;
            cell.rock_phase_y = rock_phase_y;
        }
    }
}

// In the brick map, a pixel with red 0 disables its cell and green 0 partly disables it. Any
// nonzero channel clears that flag, and cells outside the picture keep the flags reset_spare left.
// For example, 0xFF00FF00 fully disables its cell but does not partly disable it.
void game_field_chain::apply_brick_and_object_maps()
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t word = 0;
            if (!read_map_pixel(brick_map, x, y, word))
                continue;
            brick_cm& cell = (*cells)[x + width * y];
            cell.disabled = red(word) == 0 ? 1 : 0;
            cell.partly_disabled = green(word) == 0 ? 1 : 0;
        }
    }
    // With no object map, the pass ends after the brick map.
    if (spec_item_map == nullptr || !spec_item_map->value.image)
        return;
    // Red r names object kind r-1, so red 0 means none and red 3 gives kind 2. A red past the kind
    // count is skipped, which also covers an empty kind list.
    const int kinds = spec_kinds != nullptr ? spec_kinds->count : 0;
    // x outer, y inner: of two exits the one met last in this order wins.
    for (int x = 0; x < spec_item_map->value.image->GetWidth(); ++x)
    {
        for (int y = 0; y < spec_item_map->value.image->GetHeight(); ++y)
        {
            std::uint32_t word = 0;
            // The picture may be larger than the board, so on_board is tested before the cell
            // index is formed.
            if (!chain_hex::on_board(x, y, width, height) || !read_map_pixel(spec_item_map, x, y, word))
                continue;
            const int r = red(word);
            if (r == 0 || r - 1 >= kinds)
                continue;
            brick_cm& cell = (*cells)[x + width * y];
            // Kind 0 marks an object cell; its angle is drawn as for kind 0.
            cell.kind = 0;
            cell.spec_item = r - 1;
            cell.angle = random_kind_angle(0);
            // Type 1 is the exit; its kind and place are remembered.
            if (spec_kinds->data[r - 1].type == 1)
            {
                exit_spec = r - 1;
                exit_x = x;
                exit_y = y;
            }
        }
    }
}

// Puts each character from the level on its cell as kind 1, replacing what was there. Characters
// off the board are logged and skipped. When two characters share a cell, the later one wins.
void game_field_chain::place_characters()
{
    if (npcs == nullptr)
        return;
    for (int n = 0; n < npcs->count; ++n)
    {
        const npc_cm& npc = npcs->data[n];
        if (!chain_hex::on_board(npc.x, npc.y, width, height))
        {
            write_log(2, "Character " + std::to_string(n) + " (kind " + std::to_string(npc.id) + ") stands at (" +
                             std::to_string(npc.x) + ", " + std::to_string(npc.y) +
                             "), off the board: not placed in game_field_chain\r\n");
            continue;
        }
        brick_cm& cell = (*cells)[npc.x + width * npc.y];
        cell.kind = 1;
        cell.npc = npc.id;
        // The npc id is range-checked before npc_kinds is indexed; without a valid kind the angle
        // is 0.
        const bool random_angle = npc_kinds != nullptr && npc.id >= 0 && npc.id < npc_kinds->count &&
                                  std::fabs(npc_kinds->data[npc.id].radnom_angle) > 0.001f;
        cell.npc_angle =
            random_angle ? static_cast<float>(std::abs(EngineQ::Rand15()) * 360 / EngineQ::kRand15Max) : 0.0f;
        cell.npc_target_angle = cell.npc_angle;
        cell.npc_action_mode = npc.action_mode;
        // The stage list is emptied before copying, because copy_numbers appends.
        g_array_free(*cell.npc_action_stages);
        copy_numbers(npc.action_stages, *cell.npc_action_stages);
        // Each old path list is freed before the array of them is emptied; then every path from
        // the level is copied into a new list.
        for (int i = 0; i < cell.npc_paths->count; ++i)
            free_int_list(cell.npc_paths->data[i]);
        g_array_free(*cell.npc_paths);
        for (int k = 0; npc.paths != nullptr && k < npc.paths->count; ++k)
        {
            int_list* path = new_int_list();
            copy_numbers(npc.paths->data[k], *path);
            g_array_append(*cell.npc_paths, path);
        }
        // Only the player character's first path is shown as the overlay.
        if (cell.npc == player_npc_id && cell.npc_paths->count > 0)
            set_path_overlay(cell.npc_paths->data[0]);
    }
}

void game_field_chain::apply_stone_and_lock_maps()
{
    // The allowed lock count is rows × columns of the lock picture, each taken as at least 1, so 2
    // rows by 3 columns allow red 1 to 6. With no picture the count is 0 and the lock map is
    // ignored.
    const int lock_frames =
        chained_image != nullptr && chained_image->value.image
            ? std::max(1, chained_image->value.image->mNumRows) * std::max(1, chained_image->value.image->mNumCols)
            : 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            brick_cm& cell = (*cells)[x + width * y];
            std::uint32_t word = 0;
            // A cell becomes a stone only on exact opaque white; other pixels leave its stone flag
            // as it was.
            if (read_map_pixel(stone_map, x, y, word) && word == stone_word)
                cell.stone = 1;
            // Red gives the number of locks, and update_removal takes one off per hit.
            if (lock_frames > 0 && read_map_pixel(chained_map, x, y, word) && red(word) >= 1 &&
                red(word) <= lock_frames)
                cell.chain_lock = red(word);
        }
    }
}

// Each object kind starts at -1. The first cell of a kind makes its count 1 and each further cell
// adds one, so three cells of kind 2 give 3, while a kind with no cells stays -1. Exit kinds are
// never counted. Does nothing without a count list.
void game_field_chain::count_targets()
{
    if (spec_counts == nullptr)
        return;
    g_array_free(*spec_counts);
    const int kinds = spec_kinds != nullptr ? spec_kinds->count : 0;
    for (int k = 0; k < kinds; ++k)
        g_array_append(*spec_counts, -1);
    for (int i = 0; i < width * height; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.kind != 0 || cell.spec_item < 0 || cell.spec_item >= kinds ||
            spec_kinds->data[cell.spec_item].type == 1)
            continue;
        int& count = spec_counts->data[cell.spec_item];
        count = count < 0 ? 1 : count + 1;
    }
}

// Called twice by start_level. With false it sets bonuses from green, green g giving bonus g-1.
// With true it sets brick kinds from red, red r giving kind r-1, so red 5 gives kind 4. Zero or
// out-of-range values change nothing.
void game_field_chain::apply_preset_map(bool kinds)
{
    const int bonus_kinds = bonuses != nullptr ? bonuses->count : 0;
    const int brick_kind_count = brick_kinds != nullptr ? brick_kinds->count : 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t word = 0;
            if (!read_map_pixel(preset_map, x, y, word))
                continue;
            brick_cm& cell = (*cells)[x + width * y];
            if (!kinds)
            {
                const int g = green(word);
                if (g != 0 && g - 1 < bonus_kinds)
                    cell.bonus = g - 1;
                continue;
            }
            const int r = red(word);
            if (r == 1 || r == 2)
                // Kinds 0 and 1 are object and character cells: such a brick would be a dead cell.
                write_log(2, "Preset map red " + std::to_string(r) + " at (" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") names no brick kind: ignored in game_field_chain\r\n");
            else if (r != 0 && r - 1 < brick_kind_count)
                cell.kind = r - 1;
        }
    }
}

// Runs at most once. grid_built is set before the background is checked, so a missing background
// is not tried again.
void game_field_chain::build_grid_image()
{
    if (!grid_on || grid_built)
        return;
    grid_built = true;
    res_handle background = get_background();
    if (background == nullptr || !background->value.image)
        return;
    Kest::DDImage* picture = background->value.image.get();
    // The lines are drawn in white into a cleared picture of the background's size, then tinted
    // with the grid colour as they are drawn onto the background.
    Kest::MemoryImage lines(nullptr);
    lines.Create(picture->GetWidth(), picture->GetHeight());
    lines.Clear();
    {
        Kest::Graphics g(&lines);
        g.SetColor(Kest::Color(255, 255, 255, 255));
        g.SetDrawMode(grid_additive ? 1 : 0);
        // Four offsets make the lines two pixels wide.
        draw_cell_grid(&g, -1, -1);
        draw_cell_grid(&g, -1, 0);
        draw_cell_grid(&g, 0, -1);
        draw_cell_grid(&g, 0, 0);
    }
    Kest::Graphics g(picture);
    g.SetColor(Kest::Color(grid_r, grid_g, grid_b, grid_a));
    g.SetTintImages(true);
    g.DrawImage(&lines, 0, 0);
}

// Traces six edges per cell around its drawn position plus the offset. Fully and partly disabled
// cells get no outline.
void game_field_chain::draw_cell_grid(Kest::Graphics* g, int dx, int dy)
{
    if (g == nullptr || cells == nullptr)
        return;
    // Half the cell's width, half its height and half its top edge: a flat-topped hexagon.
    const float c = col_step / 1.5f * 0.5f;
    const float d = row_step;
    const float e = std::sqrt(std::max(0.0f, c * c - d * d));
    for (int i = 0; i < width * height; ++i)
    {
        const brick_cm& cell = cells->data[i];
        if (cell.disabled != 0 || cell.partly_disabled != 0)
            continue;
        const float x = cell.x + static_cast<float>(dx);
        const float y = cell.y + static_cast<float>(dy);
        const auto line = [g](float x1, float y1, float x2, float y2)
        { g->DrawLine(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)); };
        // Top and bottom edges first, then the two left and two right slanted edges meeting at the
        // side points (x ± c, y).
        line(x - e, y - d, x + e, y - d);
        line(x - e, y + d, x + e, y + d);
        line(x - c, y, x - e, y - d);
        line(x - c, y, x - e, y + d);
        line(x + c, y, x + e, y - d);
        line(x + c, y, x + e, y + d);
    }
}
