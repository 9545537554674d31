// The turn-catch board: its keys and pictures, the cell table, the neighbour and hit tests, the start that
// deals the board anew (maps, rim, random obstacles, the creature's cell) and the board's drawing. The cell
// maps are read at every start, not at construction, so that a restart sees the level's own board again.

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "game/minigames/minigame_draw_local.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using minigame_draw::additive_mode;
using minigame_draw::clamp_byte;
using minigame_draw::normal_mode;
using minigame_draw::picture;
using RandomQ::general_random;
using write_log_levels::log_error;
// Alpha, out of 255, of the white additive cell shape that draw_board lays over the hovered cell.
constexpr int hover_alpha = 55;
constexpr float max_rotation = 30.0f; // degrees an obstacle lies turned by at most

// Neighbour steps (dx, dy) by direction for even and odd half rows.
constexpr int step_even[6][2] = {{0, -2}, {0, -1}, {0, 1}, {0, 2}, {-1, 1}, {-1, -1}};
// Directions 0 to 5 run around the cell from straight up, and d and d+3 are opposites. A dy of 2
// keeps the column, and a dy of 1 reaches a diagonal neighbour in the next half row. The tables
// imply that odd half rows lie half a column right of even ones. Example: from even (3,4),
// direction 1 gives (3,3); from odd (3,3), direction 4 leads back to (3,4).
constexpr int step_odd[6][2] = {{0, -2}, {1, -1}, {1, 1}, {0, 2}, {0, 1}, {0, -1}};

// A colour key below 0 or above 255 is read as full.
int colour_byte(int value)
{
    return value < 0 || value > 255 ? 255 : value;
}

// Centres cel 0 of the picture on (x, y), and a handle with no picture draws nothing. The cel size
// is halved in integers first, so a cel 33 wide has its left edge 16 pixels left of x, not 16.5.
void draw_centred(Kest::Graphics* g, res_handle handle, float x, float y)
{
    Kest::Image* image = picture(handle);
    if (image == nullptr)
        return;
    const Kest::Rect source = image->GetCelRect(0);
    g->DrawImageFloatSub(image, x - static_cast<float>(image->GetCelWidth() / 2),
                         y - static_cast<float>(image->GetCelHeight() / 2), source);
}

} // namespace

// These flags tell the shared frame how this mode behaves. The result goes to the base constructor
// before any of this class's own keys are read.
minigame_setup game_field_turn_catch::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "turn_catch";
    setup.board = true;
    setup.centre = true;
    // The maps are the mode's own: read at every start.
    setup.start = minigame_setup::npc_start::list;
    setup.exit = minigame_setup::exit_place::point;
    setup.idle_sounds = true;
    // The frame reads and walks the records' path splines and the hero's exit spline.
    setup.record_paths = true;
    setup.exit_spline_key = "root/pattern/gui_npc_exit_spline";
    return setup;
}

// When the level or common file is null, only the base construction runs and finish_construction
// is skipped. edge_phase_shift_max must be read before read_cells, because read_cells draws each
// cell's glow phase from 0 up to it. Board looks come from the common file; the creature's start,
// deviation, restart and obstacle count come from the level file.
game_field_turn_catch::game_field_turn_catch(Kest::app* application, config_handle* level, config_handle* common,
                                             bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host)
{
    if (level == nullptr || common == nullptr)
        return;
    edge_phase_shift_max = common->get_float("root/turn_catch/edge_phase_shift_max");
    read_cells(*common);
    stone_image = find_image(common->get_string("root/chain_match/bricks/stone_image"), "stone_image");
    stone_map_image = find_image(level->get_string("root/chain_match/stone_map"), "stone_map");
    brick_map_image = find_image(level->get_string("root/chain_match/brick_map"), "brick_map");
    obstacle_image = find_image(common->get_string("root/turn_catch/obstacle_image"), "obstacle_image");
    if (const char* flash = common->get_string("root/chain_match/whirlwind_fx/spec_fx_whirlwind_flash_ps"))
        obstacle_flash = this->host().find_particle_system(flash);
    obstacle_alpha_speed = common->get_float("root/turn_catch/obstacle_alpha_speed");
    edge_fx_alpha_speed = common->get_float("root/turn_catch/edge_fx_alpha_speed");
    const char* const under_keys[4] = {"root/turn_catch/obstacle_under_r", "root/turn_catch/obstacle_under_g",
                                       "root/turn_catch/obstacle_under_b", "root/turn_catch/obstacle_under_a"};
    for (int i = 0; i < 4; ++i)
        under_colour[i] = colour_byte(common->get_int(under_keys[i]));
    cell_shape_image = find_image(common->get_string("root/chain_match/bricks/under_image"), "brick_under_image");
    // The hit mask is built from the first cell_shape_w times cell_shape_h pixels of the shape
    // picture, read as rows of cel width. A pixel whose top byte is nonzero gives 1. If the
    // picture holds fewer pixels, or has no bits, the mask stays empty and cell_at_point then
    // finds no cell at all.
    if (Kest::DDImage* shape = cell_shape_image != nullptr ? cell_shape_image->value.image.get() : nullptr)
    {
        cell_shape_w = shape->GetCelWidth();
        cell_shape_h = shape->GetCelHeight();
        const std::uint32_t* bits = shape->GetBits();
        const long long available = static_cast<long long>(shape->GetWidth()) * shape->GetHeight();
        const long long wanted = static_cast<long long>(cell_shape_w) * cell_shape_h;
        if (bits != nullptr && wanted > 0 && wanted <= available)
        {
            cell_shape_mask.resize(static_cast<std::size_t>(wanted));
            for (long long i = 0; i < wanted; ++i)
                cell_shape_mask[static_cast<std::size_t>(i)] = bits[i] >= 0x01000000u ? 1 : 0;
        }
    }
    edge_glow_image = find_image(common->get_string("root/chain_match/autohint_image"), "autohint_image");
    read_walk_starts(*common);
    npc_catch_x = level->get_int("root/turn_catch/npc_catch_x");
    npc_catch_y = level->get_int("root/turn_catch/npc_catch_y");
    npc_catch_x_deviation = level->get_int("root/turn_catch/npc_catch_x_deviation");
    npc_catch_y_deviation = level->get_int("root/turn_catch/npc_catch_y_deviation");
    catch_npc_index = level->get_int("root/turn_catch/npc_catch_index");
    level_restart_delay = level->get_int("root/turn_catch/level_restart_delay");
    level_restart_dialog_id = level->get_int("root/turn_catch/level_restart_dialog_id");
    // Capped at max_board_cells, since there can be no more obstacles than there are cells.
    gen_random_obstacle_at_start_qty =
        level->get_count("root/turn_catch/gen_random_obstacle_at_start_qty", max_board_cells);
    finish_construction(*level, *common);
}

// Sizes the table to width times height and gives each cell its centre, a random obstacle turn
// from 0 to max_rotation and a random glow phase. These last for the object's life, because
// start_level clears only the cell flags. The common file is not read here.
void game_field_turn_catch::read_cells(config_handle& /*common*/)
{
    cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            brick_tc& c = cell(x, y);
            c.centre_x = cell_centre_x(x, y);
            c.centre_y = cell_centre_y(y);
            c.obstacle_rotation = RandomQ::RandomFloat(general_random, 0.0f, max_rotation);
            c.edge_phase = RandomQ::RandomFloat(general_random, 0.0f, edge_phase_shift_max);
        }
}

// Keeps one entry per id in npc_kind_ids, in the same order, so a record's kind indexes it; a kind
// with no picture gets null. Every record starts with walk_progress 1 and a random facing that is
// also its target, so it does not turn at first.
void game_field_turn_catch::read_walk_starts(config_handle& common)
{
    walk_start_images.clear();
    for (int id : npc_kind_ids)
    {
        const std::string name = "root/chain_match/npc_objects/npc_" + std::to_string(id) + "/image_walk_start";
        // A kind without a walk-start picture (the hero) starts and stops its walks without one; only a
        // picture that is named and missing is a fault.
        const char* picture = common.get_string(name.c_str());
        const bool named = picture != nullptr && picture[0] != '\0';
        walk_start_images.push_back(named ? find_image(picture, "npc image_walk_start") : nullptr);
    }
    for (minigame_npc& npc : npcs)
    {
        npc.walk_progress = 1.0f;
        npc.angle = RandomQ::RandomFloat(general_random, 0.0f, 360.0f);
        npc.target_angle = npc.angle;
    }
}

// Gives back the pictures this mode found itself and stops the creature's walk loop if one plays;
// -1 marks that no sound is held.
game_field_turn_catch::~game_field_turn_catch()
{
    release_image(stone_image);
    release_image(obstacle_image);
    release_image(cell_shape_image);
    release_image(edge_glow_image);
    for (res_handle& image : walk_start_images)
        release_image(image);
    if (catch_sound != -1)
        host().stop_sound(catch_sound);
    catch_sound = -1;
}

// Moves (x, y) one step in a direction from 0 to 5 on a w by h board. It returns false, leaving x
// and y unchanged, for a bad direction, a start off the board or a step off it. Example: on a 10
// by 20 board, direction 0 from (0,0) would reach y -2, so it fails.
bool game_field_turn_catch::board_neighbour(int direction, int& x, int& y, int w, int h)
{
    const auto inside = [&](int cx, int cy) { return cx >= 0 && cy >= 0 && cx < w && cy < h; };
    if (direction < 0 || direction > 5 || !inside(x, y))
        return false;
    const int(&step)[6][2] = (y % 2 != 0) ? step_odd : step_even;
    const int nx = x + step[direction][0];
    const int ny = y + step[direction][1];
    if (!inside(nx, ny))
        return false;
    x = nx;
    y = ny;
    return true;
}

// The same step on this board. It is also refused when skip_disabled is set and the neighbour is
// disabled, and x and y change only when it succeeds.
bool game_field_turn_catch::neighbour(int direction, int& x, int& y, bool skip_disabled) const
{
    int nx = x;
    int ny = y;
    if (!board_neighbour(direction, nx, ny, width, height) || (skip_disabled && cell(nx, ny).disabled != 0))
        return false;
    x = nx;
    y = ny;
    return true;
}

// A cell is hit only when the point lies strictly inside its cel-sized box and on a mask pixel of
// 1. With pointer set, disabled and stone cells are passed over, so the point can land on a later
// cell whose box overlaps theirs. An empty mask, an empty board or a step that is not positive
// gives false.
bool game_field_turn_catch::cell_at_point(float px, float py, bool pointer, int& x, int& y) const
{
    if (cell_shape_mask.empty() || width <= 0 || height <= 0 || !(step_y > 0.0f) || !(step_x > 0.0f))
        return false;
    const int half_w = cell_shape_w / 2;
    const int half_h = cell_shape_h / 2;
    // Only cells whose box can hold the point are tried, in index order (rows first), which finds the same
    // first hit as trying every cell.
    const float row0 = cell_centre_y(0);
    // Row range from floor and ceil of the box reach over step_y, clamped to the board. Example:
    // row0 100, step_y 20, half_h 24 and py 150 give rows floor(26/20)=1 to ceil(74/20)=4.
    const int y_lo = std::max(0, static_cast<int>(std::floor((py - row0 - static_cast<float>(half_h)) / step_y)));
    const int y_hi =
        std::min(height - 1, static_cast<int>(std::ceil((py - row0 + static_cast<float>(half_h)) / step_y)));
    const float col0 = cell_centre_x(0, 0) + step_x / 4.0f; // the column centre without the row's quarter step
    for (int cy = y_lo; cy <= y_hi; ++cy)
    {
        // The quarter step added to the half width covers the half rows' shift, so one column
        // range serves every row.
        const float reach = static_cast<float>(half_w) + step_x / 4.0f;
        const int x_lo = std::max(0, static_cast<int>(std::floor((px - col0 - reach) / step_x)));
        const int x_hi = std::min(width - 1, static_cast<int>(std::ceil((px - col0 + reach) / step_x)));
        for (int cx = x_lo; cx <= x_hi; ++cx)
        {
            const brick_tc& c = cell(cx, cy);
            if (pointer && (c.disabled != 0 || c.stone != 0))
                continue;
            const float left = c.centre_x - static_cast<float>(half_w);
            const float top = c.centre_y - static_cast<float>(half_h);
            if (!(left < px && px < c.centre_x + static_cast<float>(half_w) && top < py &&
                  py < c.centre_y + static_cast<float>(half_h)))
                continue;
            // Pixel offset into the mask, in rows of cell_shape_w, counted from the box's top left
            // corner.
            const long long index =
                static_cast<long long>(cell_shape_w) * trunc_to_int(py - top) + trunc_to_int(px - left);
            if (index < 0 || index >= static_cast<long long>(cell_shape_mask.size()) ||
                cell_shape_mask[static_cast<std::size_t>(index)] != 1)
                continue;
            x = cx;
            y = cy;
            return true;
        }
    }
    return false;
}

// Records the creature's cell even when catch_npc_index names no record. If it names one, the
// record either starts a walk from where it stands to the cell centre, truncated to whole pixels,
// or is put there at once. update_mode watches that walk's progress to end the creature's turn.
void game_field_turn_catch::place_catch_npc(int x, int y, bool walk)
{
    catch_x = x;
    catch_y = y;
    if (!catch_index_valid())
        return;
    minigame_npc& npc = npcs[static_cast<std::size_t>(catch_npc_index)];
    const int dx = trunc_to_int(cell_centre_x(x, y));
    const int dy = trunc_to_int(cell_centre_y(y));
    if (walk)
    {
        start_npc_walk(npc, npc.x, npc.y, dx, dy);
        return;
    }
    npc.x = dx;
    npc.y = dy;
}

// Applies one map pixel per cell, only where the map and the board overlap. Cells past a smaller
// map keep the flags start_level cleared, so they stay open and without stones. A map with no
// pixels changes nothing.
void game_field_turn_catch::apply_maps()
{
    const auto pixels = [&](res_handle map, auto&& apply)
    {
        Kest::DDImage* image = map != nullptr ? map->value.image.get() : nullptr;
        const std::uint32_t* bits = image != nullptr ? image->GetBits() : nullptr;
        if (bits == nullptr)
            return;
        const int w = std::min(width, image->GetWidth());
        const int h = std::min(height, image->GetHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                apply(cell(x, y), bits[static_cast<std::size_t>(x) + static_cast<std::size_t>(image->GetWidth()) * y]);
    };
    pixels(brick_map_image, [](brick_tc& c, std::uint32_t pixel) { c.disabled = brick_pixel_open(pixel) ? 0 : 1; });
    pixels(stone_map_image, [](brick_tc& c, std::uint32_t pixel) { c.stone = stone_pixel(pixel) ? 1 : 0; });
}

// A rim cell is open, has no stone and has at least one disabled neighbour. A step off the board
// does not count, so a border cell is rim only through a disabled neighbour. This needs apply_maps
// first, and update_mode treats the creature reaching a rim cell as an escape.
void game_field_turn_catch::mark_edges()
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            brick_tc& c = cell(x, y);
            if (c.disabled != 0 || c.stone != 0)
                continue;
            for (int d = 0; d < 6 && c.edge == 0; ++d)
            {
                int nx = x;
                int ny = y;
                if (neighbour(d, nx, ny, false) && cell(nx, ny).disabled != 0)
                    c.edge = 1;
            }
        }
}

// Looks for the nearest open, stoneless cell by straight distance from the centre the bad cell
// would have. Only a strictly smaller distance replaces the best, so ties go to the first in row
// order. With no such cell, the log names -1,-1 and the catch cell is left as it was.
void game_field_turn_catch::keep_catch_cell_on_board()
{
    if (on_board(catch_x, catch_y) && cell(catch_x, catch_y).disabled == 0 && cell(catch_x, catch_y).stone == 0)
        return;
    // Level data that puts the creature off the playing area: the nearest playing cell by centre distance.
    const float tx = cell_centre_x(catch_x, catch_y);
    const float ty = cell_centre_y(catch_y);
    float nearest = std::numeric_limits<float>::max();
    int bx = -1;
    int by = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const brick_tc& c = cell(x, y);
            const float d = std::hypot(c.centre_x - tx, c.centre_y - ty);
            if (c.disabled == 0 && c.stone == 0 && d < nearest)
            {
                nearest = d;
                bx = x;
                by = y;
            }
        }
    write_log(log_error, "Catch cell " + std::to_string(catch_x) + "," + std::to_string(catch_y) +
                             " is not a playing cell in game_field_turn_catch; moved to " + std::to_string(bx) + "," +
                             std::to_string(by) + "\r\n");
    if (bx >= 0)
    {
        catch_x = bx;
        catch_y = by;
    }
}

// Each obstacle starts at a random index and walks forward through the flat table, wrapping from
// the last cell to 0. It stops at the first cell that is open, stoneless, free of obstacles and
// not the creature's cell. If count probes find none, that obstacle is dropped. Example: count
// 100, draw 98, with 98 and 99 taken: the probes are 98, 99, then 0.
void game_field_turn_catch::deal_random_obstacles()
{
    const int count = static_cast<int>(cells.size());
    for (int n = 0; n < gen_random_obstacle_at_start_qty && count > 0; ++n)
    {
        int h = RandomQ::RandomInt(general_random, 0, count - 1);
        for (int probe = 0; probe < count; ++probe)
        {
            brick_tc& c = cells[static_cast<std::size_t>(h)];
            const bool catch_cell = h == catch_x + width * catch_y;
            if (c.obstacle != 0 || c.disabled != 0 || c.stone != 0 || catch_cell)
            {
                h = h + 1 >= count ? 0 : h + 1;
                continue;
            }
            c.obstacle = 1;
            break;
        }
    }
}

// Nothing happens once victory has started. The order matters: the rim and the off-board check
// both need the maps, and obstacles need the final catch cell so they never land on it. The
// creature is then put in place without a walk.
void game_field_turn_catch::start_level()
{
    if (victory_started)
        return;
    for (brick_tc& c : cells)
    {
        c.hovered = 0;
        c.stone = 0;
        c.disabled = 0;
        c.obstacle = 0;
        c.edge = 0;
        c.obstacle_alpha = 1.0f;
    }
    apply_maps();
    mark_edges();
    // A pending restart, the escape's, keeps the records as they are; only other starts reset
    // them.
    if (!restart_pending)
        reset_npc_records();
    catch_x = npc_catch_x;
    catch_y = npc_catch_y;
    // Reseeds the shared general stream from the clock, so each start deals a different deviation
    // and different obstacles.
    RandomQ::SetRandomSeed(general_random, static_cast<std::int32_t>(host().now()));
    catch_x += RandomQ::RandomInt(general_random, -npc_catch_x_deviation, npc_catch_x_deviation);
    catch_y += RandomQ::RandomInt(general_random, -npc_catch_y_deviation, npc_catch_y_deviation);
    keep_catch_cell_on_board();
    deal_random_obstacles();
    place_catch_npc(catch_x, catch_y, false);
    player_turn = true;
    npc_moving = false;
    caught = false;
    restart_pending = false;
    reset_score_and_clock();
    m_stats_start_time = host().now();
    raise_clock_hold();
}

// Draws in layers: the exit, then stones on open cells, then for each playing cell the rim glow
// (only without an obstacle), the obstacle over its additive under-shape, and the hover highlight.
// Each additive step goes back to normal mode and the frame's tint.
void game_field_turn_catch::draw_board(Kest::Graphics* g, const minigame_draw_frame& f)
{
    draw_exit_image(g, f);
    const float ox = static_cast<float>(f.ox);
    const float oy = static_cast<float>(f.oy);
    const Kest::Color tint(f.tr, f.tg, f.tb, 255);
    for (const brick_tc& c : cells)
        if (c.stone != 0 && c.disabled == 0)
            draw_centred(g, stone_image, c.centre_x + ox, c.centre_y + oy);
    Kest::Image* obstacle = picture(obstacle_image);
    for (const brick_tc& c : cells)
    {
        if (c.disabled != 0 || c.stone != 0)
            continue;
        const float x = c.centre_x + ox;
        const float y = c.centre_y + oy;
        if (c.edge != 0 && c.obstacle == 0 && edge_glow_image != nullptr)
        {
            // edge_phase, drawn for each cell at construction, staggers the cells' pulses, and
            // edge_fx_alpha_speed sets their rate against frame time.
            const int alpha = clamp_byte(std::sin(edge_fx_alpha_speed * f.t + c.edge_phase) * 255.0f);
            g->SetDrawMode(additive_mode);
            g->SetColor(Kest::Color(255, 255, 255, alpha));
            draw_centred(g, edge_glow_image, x, y);
            g->SetDrawMode(normal_mode);
            g->SetColor(tint);
        }
        if (c.obstacle != 0 && obstacle != nullptr && cell_shape_image != nullptr)
        {
            g->SetDrawMode(additive_mode);
            // The under-shape's alpha scales with obstacle_alpha, which update_mode raises from 0
            // after a placement, so a new obstacle fades in together with its shape.
            g->SetColor(Kest::Color(under_colour[0], under_colour[1], under_colour[2],
                                    clamp_byte(static_cast<float>(under_colour[3]) * c.obstacle_alpha)));
            draw_centred(g, cell_shape_image, x, y);
            g->SetDrawMode(normal_mode);
            g->SetColor(Kest::Color(255, 255, 255, clamp_byte(c.obstacle_alpha * 255.0f)));
            const Kest::Rect source = obstacle->GetCelRect(0);
            g->DrawImageRotatedFloat(obstacle, x - static_cast<float>(obstacle->GetCelWidth() / 2),
                                     y - static_cast<float>(obstacle->GetCelHeight() / 2),
                                     DegreesToRadians(c.obstacle_rotation), &source);
            g->SetColor(tint);
        }
        if (c.hovered != 0 && cell_shape_image != nullptr)
        {
            g->SetDrawMode(additive_mode);
            g->SetColor(Kest::Color(255, 255, 255, hover_alpha));
            draw_centred(g, cell_shape_image, x, y);
            g->SetDrawMode(normal_mode);
            g->SetColor(tint);
        }
    }
}
