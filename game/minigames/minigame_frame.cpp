// Construction and teardown of the mini-game frame. The keys are read in a fixed order (time limit, board,
// geometry, the characters' pictures, the slide-in, the characters, the exit and the cell maps; water and
// butterflies once the mode has read its own keys), each missing key reading 0 or null. Every picture taken
// here is a resource reference given back by the destructor, which also runs for a field whose construction
// stopped early, so every member is tested before use.

#include "effects/spline_file.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/missing_list_log.hpp"

#include <cmath>

namespace
{

using write_log_levels::log_error;

// Joins a folder and a name with a slash, so "root/x" and "kern_w" give "root/x/kern_w".
std::string key(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

} // namespace

game_field_minigame::game_field_minigame(Kest::app* application, config_handle* level, config_handle* common,
                                         bool skip_establishing, const minigame_setup& mode_setup, field_host* host)
    : game_field(application, level, common, skip_establishing, host), setup(mode_setup)
{
    // The class type is set before the null check, so even a field refused for a missing config
    // reports its mode's type; past the early return, every other member keeps its initial value.
    m_class_type = setup.class_type;
    if (level == nullptr || common == nullptr)
    {
        write_log(log_error, "Trying create game_field_glimfall with NULL xml config objects\r\n");
        return;
    }
    // Only these four hint buttons turn on a HUD widget, one flag each; any other value leaves all
    // four off.
    switch (setup.hint_button)
    {
    case 1003:
        m_show_hud_widget_1003 = true;
        break;
    case 1004:
        m_show_hud_widget_1004 = true;
        break;
    case 1012:
        m_show_hud_widget_1012 = true;
        break;
    case 1013:
        m_show_hud_widget_1013 = true;
        break;
    default:
        break;
    }
    m_hide_hud_bonuses = !setup.hud_bonus_slots;
    m_hide_hud_progress = true; // the HUD's disc shows the chain board's charge, which no mini-game has

    // The limit is read as a whole number and widened to float.
    set_time_limit(static_cast<float>(level->get_int("root/lose_time")));
    if (setup.board)
    {
        // A negative size reads as 0, so the cell product below is never negative.
        width = std::max(0, level->get_int("root/chain_match/width"));
        height = std::max(0, level->get_int("root/chain_match/height"));
        // Cell arrays and per-cell scans are sized by the board: a level asking for more is refused. The mode
        // still reads its keys over an empty board, so that teardown finds every member in a known state.
        if (static_cast<long long>(width) * height > max_board_cells)
        {
            // The product is taken in long long so that a board such as 70000 x 70000 is compared
            // whole instead of overflowing int.
            write_log(log_error, "Board of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " cells refused in game_field_" + setup.mode + ": it holds 0 to " +
                                     std::to_string(max_board_cells) + " cells\r\n");
            // After the refusal, width and height of 0 size every cell array below to zero
            // entries, and the map decoding scans nothing.
            refuse_level(board_refusal(width, height, max_board_cells));
            width = 0;
            height = 0;
        }
    }
    if (setup.centre)
    {
        // These offsets are added to the screen centre by cell_centre_x and cell_centre_y.
        centre_x = level->get_float("root/chain_match/center_sx");
        centre_y = level->get_float("root/chain_match/center_sy");
    }
    // The pitch comes from the level or the common file, under the mode's own folder.
    config_handle& kern_file = setup.kern_from_level ? *level : *common;
    kern_w = kern_file.get_float(key(setup.kern_folder, "kern_w").c_str());
    kern_h = kern_file.get_float(key(setup.kern_folder, "kern_h").c_str());
    // Walks measure themselves in cell steps: without a pitch every walk arrives at once.
    if (!(kern_w > 0.0f) || !(kern_h > 0.0f))
        write_log(log_error, "Cell pitch kern_w/kern_h not above 0 in game_field_" + setup.mode + "\r\n");
    // A column step is one and a half cells wide and a row step half a cell high: kern_w 40 and
    // kern_h 40 give step_x 60 and step_y 20, and the rows overlap by alternating their horizontal
    // offset.
    step_x = 1.5f * kern_w;
    step_y = 0.5f * kern_h;
    const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Cells start open, without stone and with preset -1; the maps overwrite only the cells they
    // cover.
    cell_open.assign(cells, 1);
    cell_stone.assign(cells, 0);
    cell_preset.assign(cells, -1);

    // The characters are read after the centre and the pitch because a cell start is placed
    // through cell_centre_x and cell_centre_y, which use both.
    read_npc_keys(*level, *common);
    // Skipping the slide-in leaves shift_speed, the establish point and board_x and board_y at
    // their initial values.
    if (!skip_establishing)
    {
        shift_speed = common->get_float("root/chain_match/gui_establish_shift_speed");
        establish_sx = level->get_float("root/chain_match/gui_establish_sx");
        establish_sy = level->get_float("root/chain_match/gui_establish_sy");
        board_x = establish_sx;
        board_y = establish_sy;
    }
    player_npc_id = common->get_int("root/chain_match/gui_establish_npc_id");
    npc_walk_speed = common->get_float("root/chain_match/npc_objects/npc_walk_speed");
    npc_angle_speed = common->get_float("root/chain_match/npc_objects/npc_angle_speed");
    npc_idle_delay = common->get_int("root/chain_match/npc_objects/npc_idle_rand_delay");
    // Read last, so that an exit cell is placed with the pitch and the maps decode into the arrays
    // sized above.
    read_exit_and_maps(*level);
}

// Reads one character kind under npc_<id>/ of the common file and appends it; its index in
// npc_kinds matches its id's index in npc_kind_ids.
void game_field_minigame::read_npc_kind(config_handle& common, int id)
{
    const std::string folder = "root/chain_match/npc_objects/npc_" + std::to_string(id) + "/";
    const auto name = [&](const std::string& item) { return common.get_string((folder + item).c_str()); };
    minigame_npc_kind kind;
    kind.image = find_image(name("image"), "npc_image");
    const std::string idle_count_key = folder + "image_idle_qty";
    // The idle count is capped at most_list_entries; missing idle pictures are gathered in one
    // list log instead of a line each.
    const int idles = common.get_count(idle_count_key.c_str(), most_list_entries);
    missing_list_log missing(common, idle_count_key);
    for (int i = 0; i < idles; ++i)
    {
        const std::string index = std::to_string(i);
        // A missing picture still pushes a null handle, and every image is pushed together with
        // its sound, so idle_images and idle_sounds always have the same length and share an
        // index.
        kind.idle_images.push_back(find_image(name("image_idle_" + index), "npc_image_idle", missing, i));
        kind.idle_sounds.push_back(common.get_int((folder + "sound_idle_" + index).c_str()));
    }
    kind.image_walk = find_image(name("image_walk"), "npc_image_walk");
    kind.image_cast = find_image(name("image_cast"), "npc_image_cast");
    kind.image_shadow = find_image(name("image_shadow"), "npc_image_shadow");
    kind.add_angle = common.get_float((folder + "add_angle").c_str());
    npc_kinds.push_back(std::move(kind));
}

void game_field_minigame::read_npc_keys(config_handle& level, config_handle& common)
{
    // The lightmap is optional: only a named one that is missing is worth a line.
    const char* lightmap = common.get_string("root/chain_match/bricks/brick_1/lightmap_image");
    // With no lightmap named, the label is null and the lookup stays silent.
    npc_lightmap = find_image(lightmap, lightmap != nullptr ? "npc_lightmap" : nullptr);
    if (!list_mode())
    {
        // A single-character mode always uses kind 0 and one record, placed by cell or by point
        // under root/<mode>/.
        read_npc_kind(common, 0);
        npc_kind_ids.push_back(0);
        minigame_npc npc;
        const std::string folder = "root/" + setup.mode + "/";
        if (setup.start == minigame_setup::npc_start::cell)
        {
            npc.cell_x = level.get_int((folder + "gui_npc_cell_x").c_str());
            npc.cell_y = level.get_int((folder + "gui_npc_cell_y").c_str());
            // The cell centre is truncated to whole pixels.
            npc.x = trunc_to_int(cell_centre_x(npc.cell_x, npc.cell_y));
            npc.y = trunc_to_int(cell_centre_y(npc.cell_y));
        }
        else
        {
            npc.x = level.get_int((folder + "gui_npc_x").c_str());
            npc.y = level.get_int((folder + "gui_npc_y").c_str());
        }
        npcs.push_back(npc);
        return;
    }
    // In list mode npc_kind_ids starts empty, so a kind is read once per distinct id: ids 3, 3, 5
    // read two kinds and give kinds 0, 0, 1.
    const int count = level.get_count("root/chain_match/npc/qty", most_list_entries);
    for (int i = 0; i < count; ++i)
    {
        const std::string folder = "root/chain_match/npc/npc_" + std::to_string(i) + "/";
        minigame_npc npc;
        npc.id = level.get_int((folder + "id").c_str());
        npc.x = level.get_int((folder + "x").c_str());
        npc.y = level.get_int((folder + "y").c_str());
        // The start point is kept as the record's home.
        npc.home_x = npc.x;
        npc.home_y = npc.y;
        npc.kind = -1;
        for (std::size_t k = 0; k < npc_kind_ids.size() && npc.kind < 0; ++k)
            if (npc_kind_ids[k] == npc.id)
                npc.kind = static_cast<int>(k);
        // A negative id reads no kind and keeps kind -1, which npc_kind_of turns into null.
        if (npc.kind < 0 && npc.id >= 0)
        {
            read_npc_kind(common, npc.id);
            npc_kind_ids.push_back(npc.id);
            npc.kind = static_cast<int>(npc_kinds.size()) - 1;
        }
        npcs.push_back(npc);
    }
    if (setup.record_paths)
        read_npc_paths(level);
}

void game_field_minigame::read_exit_and_maps(config_handle& level)
{
    const std::string folder = "root/" + setup.mode + "/";
    // With exit_place none, no exit point or image is read and the exit keeps its initial
    // position.
    if (setup.exit == minigame_setup::exit_place::cell)
    {
        exit_cell_x = level.get_int((folder + "exit_point_cell_x").c_str());
        exit_cell_y = level.get_int((folder + "exit_point_cell_y").c_str());
        exit_x = trunc_to_int(cell_centre_x(exit_cell_x, exit_cell_y));
        exit_y = trunc_to_int(cell_centre_y(exit_cell_y));
    }
    else if (setup.exit == minigame_setup::exit_place::point)
    {
        exit_x = level.get_int((folder + "exit_point_x").c_str());
        exit_y = level.get_int((folder + "exit_point_y").c_str());
    }
    if (setup.exit != minigame_setup::exit_place::none)
        exit_image = find_image(level.get_string((folder + "exit_point_image").c_str()), "exit_point_image");
    if (!setup.exit_spline_section.empty())
        exit_spline = SplineQ::CreateSplineFromFile(
            level.get_string(("root/" + setup.exit_spline_section + "/gui_npc_exit_spline").c_str()));
    // When no section is named or the file gives no spline, a null spline takes its place, so
    // exit_spline is never null after construction.
    if (!exit_spline)
        exit_spline = std::make_unique<SplineQ::SplineNull>();
    if (setup.brick_map)
        brick_map_image = find_image(level.get_string("root/chain_match/brick_map"), "brick_map");
    if (setup.stone_map)
        stone_map_image = find_image(level.get_string("root/chain_match/stone_map"), "stone_map");
    if (setup.preset_map)
        preset_map_image = find_image(level.get_string("root/chain_match/preset_map"), "preset_map");
    // Decoding comes after all three maps are looked up; a map not wanted by the setup stays null
    // and is skipped.
    decode_cell_maps();
}

void game_field_minigame::finish_construction(config_handle& level, config_handle& common)
{
    // Water pictures are optional: a missing one logs nothing.
    water_img = find_image(level.get_string("root/chain_match/water/water_img"), nullptr);
    water_bump_img = find_image(level.get_string("root/chain_match/water/water_bump_img"), nullptr);
    water_fish_img = find_image(level.get_string("root/chain_match/water/water_fish_img"), nullptr);
    res_handle fish_mask = find_image(level.get_string("root/chain_match/water/water_fish_gen_mask_img"), nullptr);
    water = create_level_water(level, water_img, water_bump_img, water_fish_img, fish_mask, trunc_to_int(board_x),
                               trunc_to_int(board_y));
    // The fish mask is only given to the water's creation and is given back at once.
    release_image(fish_mask);
    butterflies = butterfly_swarm::create(&host(), &level, &common, get_current_time_of_day(), host().rich_graphics());
    // Set last, so it stays false for a field whose construction never reached this point.
    frame_constructed = true;
}

float game_field_minigame::cell_centre_x(int x, int y) const
{
    // Odd rows shift a quarter step right and even rows a quarter step left: with screen width
    // 800, centre_x 0 and step_x 60, cell (2, 1) is at 400 + 120 + 30 + 15 = 565 and cell (2, 0)
    // at 535.
    const bool odd = (y % 2) != 0; // the remainder of -1 is -1: odd, as the grid wants
    return static_cast<float>(host().screen_width()) / 2.0f + centre_x + static_cast<float>(x) * step_x +
           step_x / 2.0f + (odd ? step_x / 4.0f : -step_x / 4.0f);
}

float game_field_minigame::cell_centre_y(int y) const
{
    // With screen height 600, centre_y 0 and step_y 20, row 3 is at 300 + 60 + 10 = 370.
    return static_cast<float>(host().screen_height()) / 2.0f + centre_y + static_cast<float>(y) * step_y +
           step_y / 2.0f;
}

void game_field_minigame::decode_cell_maps(int kind_count)
{
    // Scans only where the map and the board overlap: a smaller map leaves the other cells at
    // their defaults and a larger one is clipped. The cell index steps by the board's width and
    // the pixel index by the image's.
    const auto decode = [&](res_handle map, auto&& apply)
    {
        if (map == nullptr || !map->value.image)
            return;
        Kest::DDImage& image = *map->value.image;
        const std::uint32_t* bits = image.GetBits();
        if (bits == nullptr)
            return;
        const int w = std::min(width, image.GetWidth());
        const int h = std::min(height, image.GetHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                apply(static_cast<std::size_t>(x + width * y),
                      bits[static_cast<std::size_t>(x) + static_cast<std::size_t>(image.GetWidth()) * y]);
    };
    decode(brick_map_image, [&](std::size_t cell, std::uint32_t pixel) { cell_open[cell] = brick_pixel_open(pixel); });
    decode(stone_map_image, [&](std::size_t cell, std::uint32_t pixel) { cell_stone[cell] = stone_pixel(pixel); });
    decode(preset_map_image,
           [&](std::size_t cell, std::uint32_t pixel)
           {
               const int kind = preset_pixel_kind(pixel);
               // A kind_count of 0 or below accepts any non-negative kind; otherwise kinds at or
               // past kind_count keep the cell's -1.
               if (kind >= 0 && (kind_count <= 0 || kind < kind_count))
                   cell_preset[cell] = kind;
           });
}

// A null label makes the lookup silent.
res_handle game_field_minigame::find_image(const char* name, const char* what)
{
    res_handle image = find_image_quietly(name);
    if (image == nullptr && what != nullptr)
        write_log(log_error, missing_image_line(name, what));
    return image;
}

// Every miss is written to the list, with its entry index.
res_handle game_field_minigame::find_image(const char* name, const std::string& what, missing_list_log& list, int entry)
{
    res_handle image = find_image_quietly(name);
    if (image == nullptr)
        list.write(entry, missing_image_line(name, what));
    return image;
}

res_handle game_field_minigame::find_image_quietly(const char* name)
{
    res_manager* resources = host().resources();
    // A null resource manager or a null or empty name gives null without asking the manager.
    return resources != nullptr && name != nullptr && name[0] != '\0' ? resources->get(name) : nullptr;
}

std::string game_field_minigame::missing_image_line(const char* name, const std::string& what) const
{
    // A null name is printed as empty.
    return "Can't find " + what + " in game_field_" + setup.mode + ": " + (name != nullptr ? name : "") + "\r\n";
}

game_field_minigame::~game_field_minigame()
{
    m_transition_image.reset();
    // The walk loop is stopped only if it is playing.
    if (m_walk_sound_on)
        stop_walk_loop();
    for (minigame_npc_kind& kind : npc_kinds)
    {
        release_image(kind.image);
        for (res_handle& idle : kind.idle_images)
            release_image(idle);
        release_image(kind.image_walk);
        release_image(kind.image_cast);
        release_image(kind.image_shadow);
    }
    npc_kinds.clear();
    release_image(npc_lightmap);
    release_image(exit_image);
    release_image(brick_map_image);
    release_image(stone_map_image);
    release_image(preset_map_image);
    // Water and butterflies are destroyed before the water pictures they were created with are
    // given back.
    if (water)
        water->destroy();
    water.reset();
    if (butterflies)
        butterflies->destroy();
    butterflies.reset();
    release_image(water_img);
    release_image(water_bump_img);
    release_image(water_fish_img);
    // The base's destructor runs next and saves the players.
}
