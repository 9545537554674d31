// The log jam's data: the keys of the level and the common file, the log kinds and their four pictures, the
// board's occupancy, the straight way to the exit (its target cells, found once through the cell mask) and
// the two layouts of the layout file. Placement follows one rule everywhere (load, grab limits, snap): the
// first cell must be on the board and free, and each further cell free until the log leaves the board.

#include "effects/random_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/missing_list_log.hpp"

#include <cmath>
#include <utility>

namespace
{

using RandomQ::general_random;
using write_log_levels::log_error;
constexpr float sample_step = 0.4f; // of a half row, between two samples of the way to the exit
// Compared against whole pixels, so a pixel counts as part of a cell whenever its top byte, the
// alpha, is at least 1.
constexpr std::uint32_t opaque_alpha = 0x01000000u;
// A way across the screen takes a few hundred samples; far-off points of a broken level are cut here.
constexpr long long max_way_samples = 4096;

// One of the four variants of a picture: mirrored left to right and/or top to bottom.
std::unique_ptr<Kest::DDImage> mirrored(Kest::DDImage& source, bool across, bool down)
{
    // Copies the pixels into a new image of the same size, reading each one from the mirrored
    // position. If the source has no pixels, the new image is all zero.
    const int w = source.GetWidth();
    const int h = source.GetHeight();
    const std::uint32_t* bits = source.GetBits();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    if (bits != nullptr)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(w) * y] =
                    bits[static_cast<std::size_t>(across ? w - 1 - x : x) +
                         static_cast<std::size_t>(w) * (down ? h - 1 - y : y)];
    auto image = std::make_unique<Kest::DDImage>();
    image->SetBits(pixels.data(), w, h, true);
    return image;
}

} // namespace

minigame_setup game_field_jam::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "jam";
    setup.hint_button = hint_button;
    setup.board = true;
    setup.centre = true;
    setup.brick_map = true;
    setup.start = minigame_setup::npc_start::cell;
    setup.exit = minigame_setup::exit_place::cell;
    setup.snapshot_clip = false;
    setup.moves_enviro_particles = true;
    return setup;
}

// The order matters here. The cell mask must exist before the target cells are found, because that
// search maps points to cells through the mask. Occupancy is built last, from the cells, the exit
// and the character's cell. Without both config handles, nothing is read and finish_construction
// is not called.
game_field_jam::game_field_jam(Kest::app* application, config_handle* level, config_handle* common,
                               bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host)
{
    if (level == nullptr || common == nullptr)
        return;
    reverse_walk = level->get_int("root/jam/npc_reverse_walk_cv") != 0;
    read_log_kinds(*common);
    smooth_speed = common->get_float("root/jam/smooth_log_move_speed");
    layout_file = level->get_text("root/jam/log_config_filename");
    under_image = find_image(common->get_string("root/chain_match/bricks/under_image"), "brick_under_image");
    make_cell_mask();
    find_target_cells();
    trail_fx = host_collection(common->get_string("root/chain_match/target_fx/target_fx_ps"));
    trail_step = common->get_float("root/chain_match/target_fx/target_fx_step");
    trail_delay = common->get_float("root/chain_match/target_fx/target_fx_delay");
    score_factor = common->get_int("root/jam/scores_coeff_n");
    erase_fx = host_collection(common->get_string("root/jam/log_erase_pscol"));
    rebuild_occupancy();
    finish_construction(*level, *common);
}

game_field_jam::~game_field_jam()
{
    // The log kinds own their own mirrored images, so only the under-image handle needs releasing.
    release_image(under_image);
    log_kinds.clear();
    trail_fx = nullptr;
    erase_fx = nullptr;
}

ParticleQ::ParticleCollection* game_field_jam::host_collection(const char* name)
{
    // A null or empty name skips the lookup and yields no collection.
    return name != nullptr && name[0] != '\0' ? host().find_particle_collection(name) : nullptr;
}

void game_field_jam::read_log_kinds(config_handle& common)
{
    // The number of kinds is read with most_list_entries as its second argument.
    const int count = common.get_count("root/jam/images_qty", most_list_entries);
    missing_list_log missing(common, "root/jam/images_qty");
    for (int i = 0; i < count; ++i)
    {
        const std::string index = std::to_string(i);
        wooden_log_info kind;
        kind.length = common.get_int(("root/jam/log_length_" + index).c_str());
        res_handle source =
            find_image(common.get_string(("root/jam/log_image_" + index).c_str()), "log_image", missing, i);
        Kest::DDImage* image = source != nullptr ? source->value.image.get() : nullptr;
        if (image != nullptr)
        {
            // Variant numbers are fixed by this order: 0 is the picture as is, 1 is mirrored left
            // to right, 2 is mirrored top to bottom, and 3 is both.
            for (const auto& [across, down] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}})
                kind.variants.push_back(mirrored(*image, across, down));
        }
        else
        {
            // A kind without a picture keeps one null variant. load_layout then picks variant 0,
            // picture_of returns null, and the log is not drawn.
            kind.variants.emplace_back();
        }
        // Released only after the variants have been built from it.
        release_image(source);
        log_kinds.push_back(std::move(kind));
    }
}

void game_field_jam::make_cell_mask()
{
    Kest::DDImage* image = under_image != nullptr ? under_image->value.image.get() : nullptr;
    const std::uint32_t* bits = image != nullptr ? image->GetBits() : nullptr;
    // Without pixels the mask stays empty, and cell_at_point then finds no cell at all.
    if (bits == nullptr)
        return;
    mask_w = image->GetWidth();
    mask_h = image->GetHeight();
    cell_mask.resize(static_cast<std::size_t>(mask_w) * static_cast<std::size_t>(mask_h));
    for (std::size_t i = 0; i < cell_mask.size(); ++i)
        cell_mask[i] = bits[i] >= opaque_alpha ? 1 : 0;
}

void game_field_jam::find_target_cells()
{
    const minigame_npc& home = npc();
    const jam_grid::cell_finder cell_at = [this](int px, int py, int& x, int& y)
    { return cell_at_point(px, py, x, y); };
    // The way is sampled every 0.4 of step_y. With step_y 50 and the exit 400 pixels away, the
    // step is 20 and samples are taken at t = 0, 1/20, … 1, which is 21 points.
    const float step = sample_step * step_y;
    const float dx = static_cast<float>(exit_x - home.x);
    const float dy = static_cast<float>(exit_y - home.y);
    // A pitch of 0 or the character on the exit would sample without end (or divide by zero).
    if (!(step > 0.0f) || (dx == 0.0f && dy == 0.0f))
    {
        write_log(log_error, "No way to the exit in game_field_jam: the character stands on the exit or the cell "
                             "pitch is 0\r\n");
        return;
    }
    if (std::sqrt(dx * dx + dy * dy) / step > static_cast<float>(max_way_samples))
        write_log(log_error, "The way to the exit is too long in game_field_jam: only its start is sampled\r\n");
    // The exit cell and the character's own cell are left out of the way.
    target_cells = jam_grid::way_cells(home.x, home.y, exit_x, exit_y, step, cell_at,
                                       {{exit_cell_x, exit_cell_y}, {home.cell_x, home.cell_y}}, max_way_samples);
}

// A cell off the board counts as occupied.
bool game_field_jam::occupied(int x, int y) const
{
    return board_cells.occupied(x, y);
}

// Returns false both at the board's edge and, with free_only, on a taken cell. In either case nx
// and ny are left equal to x and y.
bool game_field_jam::neighbour_cell(int direction, int x, int y, int& nx, int& ny, bool free_only) const
{
    if (!jam_grid::neighbour(board_cells, direction, x, y, nx, ny))
        return false;
    if (free_only && occupied(nx, ny))
    {
        nx = x;
        ny = y;
        return false;
    }
    return true;
}

int game_field_jam::forward_direction(int angle_num)
{
    return jam_grid::forward_direction(angle_num);
}

int game_field_jam::back_direction(int angle_num)
{
    return jam_grid::back_direction(angle_num);
}

float game_field_jam::angle_of(int angle_num)
{
    return jam_grid::angle_of(angle_num);
}

bool game_field_jam::can_place_log(int cell_x, int cell_y, int angle_num, int length) const
{
    return jam_grid::can_place(board_cells, cell_x, cell_y, angle_num, length);
}

void game_field_jam::mark_log_cells(int index, unsigned char value)
{
    if (!valid_log(index))
        return;
    const wooden_log& log = logs[static_cast<std::size_t>(index)];
    const wooden_log_info* kind = kind_of(log);
    // A log of unknown kind marks only its first cell.
    jam_grid::mark(board_cells, log.cell_x, log.cell_y, log.angle_num, kind != nullptr ? kind->length : 1, value);
}

// Scans the cells column by column and returns the first cell whose mask, centred on the cell's
// truncated centre, is set under the point. The bounds are strict: with a 64 by 56 mask, dx runs
// from -31 to 31, which reads mask columns 1 to 63. This always fails while the mask is empty.
bool game_field_jam::cell_at_point(int px, int py, int& x, int& y) const
{
    if (cell_mask.empty())
        return false;
    const int half_w = mask_w / 2;
    const int half_h = mask_h / 2;
    for (int cx = 0; cx < width; ++cx)
        for (int cy = 0; cy < height; ++cy)
        {
            const int dx = px - trunc_to_int(cell_centre_x(cx, cy));
            const int dy = py - trunc_to_int(cell_centre_y(cy));
            if (std::abs(dx) >= half_w || std::abs(dy) >= half_h)
                continue;
            const auto column = static_cast<std::size_t>(dx + half_w);
            const auto row = static_cast<std::size_t>(dy + half_h);
            if (cell_mask[column + static_cast<std::size_t>(mask_w) * row] == 1)
            {
                x = cx;
                y = cy;
                return true;
            }
        }
    return false;
}

const wooden_log_info* game_field_jam::kind_of(const wooden_log& log) const
{
    // An out-of-range type gives no kind, so callers treat the log as having no length or picture.
    if (log.type < 0 || log.type >= static_cast<int>(log_kinds.size()))
        return nullptr;
    return &log_kinds[static_cast<std::size_t>(log.type)];
}

Kest::DDImage* game_field_jam::picture_of(const wooden_log& log) const
{
    const wooden_log_info* kind = kind_of(log);
    // The variant must index into the kind's variant list; otherwise there is no picture.
    if (kind == nullptr || log.variant < 0 || log.variant >= static_cast<int>(kind->variants.size()))
        return nullptr;
    return kind->variants[static_cast<std::size_t>(log.variant)].get();
}

void game_field_jam::rebuild_occupancy()
{
    board_cells.width = width;
    board_cells.height = height;
    // Open cells start free and every other cell starts taken. Cells beyond the end of cell_open
    // stay free.
    board_cells.taken.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (std::size_t i = 0; i < board_cells.taken.size() && i < cell_open.size(); ++i)
        board_cells.taken[i] = cell_open[i] != 0 ? 0 : 1;
    // The exit cell and the character's cell are taken, so no log can be placed on either of them.
    for (const cell& c : {cell{exit_cell_x, exit_cell_y}, cell{npc().cell_x, npc().cell_y}})
        if (on_board(c.x, c.y))
            board_cells.taken[static_cast<std::size_t>(c.x + width * c.y)] = 1;
}

void game_field_jam::load_layout(bool solved)
{
    // The old logs are kept only for their variants. Clearing gives the moved-from vector a known
    // empty state before the board is refilled.
    const std::vector<wooden_log> previous = std::move(logs);
    logs.clear();
    rebuild_occupancy();
    // With no layout file, or one that cannot be opened, the board is left without any logs.
    if (layout_file.empty())
        return;
    config_handle file;
    file.open(layout_file.c_str());
    if (!file.is_valid())
    {
        write_log(log_error, "Can't find log_config in game_field_jam: " + layout_file + "\r\n");
        return;
    }
    const std::string prefix = solved ? "root/victory/log_" : "root/log_";
    const int count = file.get_count(solved ? "root/victory/logs_qty" : "root/logs_qty", max_layout_entries);
    // An entry of unknown kind, or one that does not fit the current board, is skipped. Marking
    // each placed log straight away makes any later entry that overlaps it fail to fit.
    for (int n = 0; n < count; ++n)
    {
        const std::string entry = prefix + std::to_string(n) + "/";
        const auto read = [&](const char* name) { return file.get_int((entry + name).c_str()); };
        wooden_log log;
        log.type = read("type");
        const wooden_log_info* kind = kind_of(log);
        if (kind == nullptr)
            continue;
        // A restart keeps the pictures: the k-th log placed takes the k-th log's variant of before.
        const std::size_t placed = logs.size();
        // A skipped entry does not use up an old variant, because the index is the count of logs
        // placed so far.
        log.variant = placed < previous.size()
                          ? previous[placed].variant
                          : RandomQ::RandomInt(general_random, 0, static_cast<int>(kind->variants.size()) - 1);
        log.cell_x = read("cell_x");
        log.cell_y = read("cell_y");
        log.angle_num = read("angle_num");
        log.x = cell_centre_x(log.cell_x, log.cell_y);
        log.y = cell_centre_y(log.cell_y);
        log.angle = angle_of(log.angle_num);
        if (!can_place_log(log.cell_x, log.cell_y, log.angle_num, kind->length))
            continue;
        logs.push_back(log);
        mark_log_cells(static_cast<int>(logs.size()) - 1, 1);
    }
    file.close();
    write_log(0, std::string("Log jam ") + (solved ? "solved" : "start") + " layout of " + layout_file + ": " +
                     std::to_string(logs.size()) + " logs placed\r\n");
}

// Ignored once the victory has started. Otherwise it reloads the starting layout, returns the
// character to its cell centre with no walk in progress, resets the score and clock, and raises
// the clock hold.
void game_field_jam::start_level()
{
    if (victory_started)
        return;
    load_layout(false);
    minigame_npc& home = npc();
    home.x = trunc_to_int(cell_centre_x(home.cell_x, home.cell_y));
    home.y = trunc_to_int(cell_centre_y(home.cell_y));
    home.walk_progress = 0.0f;
    home.walk_x = 0;
    home.walk_y = 0;
    reset_score_and_clock();
    m_stats_start_time = host().now();
    raise_clock_hold();
    next_trail_time = host().now() + trail_period;
    restart_enviro_particles();
    move_enviro_particles(-1024, -1024); // the next update places them
}

// Ignored once the victory has started. Loads the solved layout with scoring off. The character
// stands on its own cell if reverse_walk is set, and on the exit otherwise.
void game_field_jam::apply_solved_state()
{
    if (victory_started)
        return;
    no_score = true;
    load_layout(true);
    minigame_npc& home = npc();
    home.walk_progress = 0.0f;
    home.walk_x = 0;
    home.walk_y = 0;
    if (reverse_walk)
    {
        home.x = trunc_to_int(cell_centre_x(home.cell_x, home.cell_y));
        home.y = trunc_to_int(cell_centre_y(home.cell_y));
    }
    else
    {
        home.x = exit_x;
        home.y = exit_y;
    }
}
