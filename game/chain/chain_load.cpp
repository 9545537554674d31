// Building the chain field from its level: the board and its geometry, the brick kinds with their weighted
// random program, the cells, and every key of the level and the common file in a fixed order (later steps
// rely on earlier ones: the cells on the geometry, the maps on the kinds, the water on the establishing
// offset). A level whose board would not fit the path search is refused before anything is allocated.

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "engine/log.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "game/chain/chain_local.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/field/brick_program.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/missing_list_log.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

using write_log_levels::log_error;
// Level passed to the engine Log when the brick random program cannot be created.
constexpr int engine_log_error = 1;

// A cell of the solved-state board: every field zero, only its lists real.
brick_cm zeroed_cell()
{
    brick_cm cell;
    cell.kind = 0;
    cell.move_len = 0.0f;
    cell.walk_speed_factor = 0.0f;
    cell.walk_from_x = 0;
    cell.walk_from_y = 0;
    cell.scale_x = 0.0f;
    cell.scale_y = 0.0f;
    cell.link_dir = 0;
    cell.alpha = 0.0f;
    cell.fade = 0.0f;
    cell.part_dissolve_alpha = 0.0f;
    cell.bonus = 0;
    cell.spec_item = 0;
    cell.npc = 0;
    cell.npc_last_spec = 0;
    cell.nearest_npc_dist = 0.0f;
    cell.pending_bonus = 0;
    cell.spec_fx_time = 0;
    cell.chain_class = 0;
    // Each solved cell gets its own fresh lists. No list is shared between cells, so each can be
    // freed with its cell.
    cell.path = new_int_list();
    cell.npc_action_stages = new_int_list();
    cell.npc_paths = new_int_list_list();
    return cell;
}

} // namespace

// Every step after the two early returns depends on the board keys. chain_constructed becomes true
// only when all steps have run, so a field that stopped early still reaches a destructor that
// tests each member.
game_field_chain::game_field_chain(Kest::app* application, config_handle* level, config_handle* common,
                                   bool skip_establishing, field_host* host)
    : game_field(application, level, common, skip_establishing, host)
{
    // The class type is set before any early return, so even a refused field reports the chain
    // type.
    m_class_type = chain_class_type;
    // Missing configs end construction at once, with nothing read or allocated.
    if (level == nullptr || common == nullptr)
    {
        write_log(log_error, "Trying create game_field with NULL xml config objects\r\n");
        return;
    }
    read_board_keys(*level, *common);
    // The product is taken in long long, so large dimensions cannot overflow int before the
    // comparison. For example, 70000 × 70000 is 4.9e9, which is kept exact and then compared with
    // max_cells. Negative sizes are refused as well.
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > max_cells)
    {
        write_log(log_error, "Chain board of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " cells refused: the board holds 0 to " + std::to_string(max_cells) + " cells\r\n");
        refuse_level(board_refusal(width, height, max_cells));
        return;
    }
    // The whirlwind prototype is looked up before the kinds are read, because read_brick_kinds
    // clones it once per kind.
    spec_fx_whirlwind_ps =
        this->host().find_particle_system(config_text(*common, "root/chain_match/whirlwind_fx/spec_fx_whirlwind_ps"));
    read_brick_kinds(*common);
    spec_fx_whirlwind_full_angle = common->get_float("root/chain_match/whirlwind_fx/spec_fx_whirlwind_full_angle");
    under_image = find_image(common->get_string("root/chain_match/bricks/under_image"),
                             "Can't find brick_under_image in game_field_chain: ");
    // The kinds must exist first: the random program sets one weight per kind, and the cells are
    // placed before the under mask reads their positions.
    create_brick_random_program(*level);
    build_cells();
    build_under_mask();

    link_image =
        find_image(common->get_string("root/chain_match/link_image"), "Can't find link_image in game_field_chain: ");
    chain = new_int_list();
    read_effect_keys(*common);
    brick_map =
        find_image(level->get_string("root/chain_match/brick_map"), "Can't find brick_map in game_field_chain: ");
    read_autohint_keys(*common);
    load_bonuses(level, common->get_string("root/chain_match/bonus_config"));
    read_long_chain_keys(*common);
    read_spec_kinds(*common);
    // read_level_npcs later uses the NPC kind count returned here.
    const int npc_count = read_npc_kinds(*level, *common);
    read_npc_speed_keys(*level, *common);
    spec_counts = new_int_list();
    read_refill_keys(*common);
    read_map_images(*level, *common);
    read_level_npcs(*level, npc_count);
    read_spec_effect_keys(*common);
    preset_map =
        find_image(level->get_string("root/chain_match/preset_map"), "Can't find preset_map in game_field_chain: ");
    // The establishing keys are read before the water is created.
    read_establishing_keys(*level, *common, skip_establishing);
    create_water(*level);
    read_grid_keys(*common);
    create_butterflies(*level, *common);

    // One zeroed cell per board cell. The earlier size check keeps width × height within int.
    solved_cells = new_table<brick_cm>();
    for (int i = 0; i < width * height; ++i)
        g_array_append(*solved_cells, zeroed_cell());

    read_dressing_keys(*level, *common);
    load_meteor_settings(common);
    load_greed_settings(common);
    chain_constructed = true;
}

void game_field_chain::read_board_keys(config_handle& level, config_handle& common)
{
    set_time_limit(static_cast<float>(level.get_int("root/lose_time")));
    width = level.get_int("root/chain_match/width");
    height = level.get_int("root/chain_match/height");
    // The column step is 1.5 × kern_w and the row step is 0.5 × kern_h. With kern_w 40 and kern_h
    // 40 they are 60 and 20.
    col_step = 1.5f * common.get_float("root/chain_match/kern_w");
    row_step = 0.5f * common.get_float("root/chain_match/kern_h");
    center_sx = level.get_float("root/chain_match/center_sx");
    center_sy = level.get_float("root/chain_match/center_sy");

    fall_speed = common.get_float("root/chain_match/bricks/fall_speed");
    fall_shift = common.get_float("root/chain_match/bricks/fall_shift");
    brick_match_delay = common.get_float("root/chain_match/bricks/brick_match_delay");
    brick_match_delay_fx_amplitude = common.get_float("root/chain_match/bricks/brick_match_delay_fx_amplitude");
    brick_match_delay_fx_freq = common.get_float("root/chain_match/bricks/brick_match_delay_fx_freq");
    bouncing_max_amplitude = common.get_float("root/chain_match/bricks/bouncing_max_amplitude");
    // Points are whole: the key is a float truncated towards zero.
    brick_score = static_cast<int>(common.get_float("root/chain_match/bricks/brick_score"));
    brick_walk_speed = common.get_float("root/chain_match/bricks/brick_walk_speed");
    brick_part_dis_alpha = common.get_float("root/chain_match/bricks/brick_part_dis_alpha");
    brick_part_dis_alpha_speed = common.get_float("root/chain_match/bricks/brick_part_dis_alpha_speed");
    // Flags are stored as ints in the config, and any nonzero value means true.
    chained_bricks_can_walk = common.get_int("root/chain_match/bricks/chained_bricks_can_walk") != 0;

    water_rocking = level.get_int("root/chain_match/water_rocking") != 0;
    water_rocking_speed = level.get_float("root/chain_match/water_rocking_speed");
    water_rocking_amplitude = level.get_int("root/chain_match/water_rocking_amplitude");
}

void game_field_chain::read_brick_kinds(config_handle& common)
{
    brick_kinds = new_table<brick_info_cm>();
    // The kind count is read with most_list_entries as its bound. Images that are missing are
    // reported through one missing_list_log, with the kind's index as the entry.
    const int kind_count = common.get_count("root/chain_match/bricks/qty", most_list_entries);
    missing_list_log missing(common, "root/chain_match/bricks/qty");
    for (int i = 0; i < kind_count; ++i)
    {
        const std::string key = "root/chain_match/bricks/brick_" + std::to_string(i);
        brick_info_cm kind;
        const std::string image_name = config_text(common, key + "/image");
        kind.image = find_image(image_name.c_str(), "Can't find brick image in game_field_chain: ", missing, i);
        // The lightmap is optional: a null message means a missing lightmap is not logged.
        kind.lightmap_image = find_image(common.get_string((key + "/lightmap_image").c_str()), nullptr);
        kind.orientation_mode = common.get_int((key + "/orientation_mode").c_str());
        kind.ini_angle = common.get_float((key + "/ini_angle").c_str());
        kind.sec2_angle = common.get_float((key + "/sec2_angle").c_str());
        // This object is freed in the destructor by an explicit destructor call and counted_free,
        // matching this allocation.
        kind.weight_pname = new (counted_malloc(sizeof(kx::g_string))) kx::g_string();
        kind.weight_pname->append(config_text(common, key + "/weight_pname").c_str());
        // Brick pictures are also particle textures, loaded by file name.
        if (spec_fx_whirlwind_ps != nullptr)
            kind.whirlwind_system = host().clone_particle_prototype(spec_fx_whirlwind_ps, image_name);
        g_array_append(*brick_kinds, kind);
    }
}

// Returns with brick_random_id unchanged when there is no random manager or the program cannot be
// created.
void game_field_chain::create_brick_random_program(config_handle& level)
{
    if (RandomQ::GetRandomManager() == nullptr)
        return;
    if (!RandomQ::CreateRandomProgram("RandomProgramPseudoWeight", brick_random_program_id))
    {
        Log("Can't create brick random generator in game_field_chain", engine_log_error);
        return;
    }
    brick_random_id = brick_random_program_id;
    // A tick count above the int range is a negative seed, which the program stores as 0. Every brick kind's
    // weight is set, so a kind the level does not weigh never comes up.
    set_brick_kind_weights(brick_random_id, static_cast<std::int32_t>(tick_count()), brick_kinds->count,
                           [&](int kind)
                           {
                               // The weight key is the kind's weight_pname under brick_weight in
                               // the level. For example, a weight_pname of red reads
                               // root/chain_match/brick_weight/red.
                               const std::string key = std::string("root/chain_match/brick_weight/") +
                                                       (*brick_kinds)[kind].weight_pname->c_str();
                               return level.get_int(key.c_str());
                           });
}

// Cells are appended row by row, so cell (x, y) is at index y × width + x. Each cell starts at
// rest at its computed centre.
void game_field_chain::build_cells()
{
    cells = new_table<brick_cm>();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            brick_cm cell;
            cell.base_x = cell_centre_x(x, y);
            cell.base_y = cell_centre_y(y);
            cell.x = cell.base_x;
            cell.y = cell.base_y;
            cell.path = new_int_list();
            cell.npc_action_stages = new_int_list();
            cell.npc_paths = new_int_list_list();
            // Integer steps first, then the scale to radians, so the phases match the original's spread.
            const int phase_milli = std::abs(EngineQ::Rand15()) * 1000;
            // A draw of 16383 gives 16383000 / 32767 ≈ 499.98, which times π / 1000 is about 1.57.
            // Draws from 0 to 32767 therefore spread the phase over 0 to π.
            cell.phase = static_cast<float>(phase_milli) / 32767.0f * 3.1415927f / 1000.0f;
            // Integer arithmetic gives 200 to 400. A draw of 16383 gives 16383 × 200 / 32767 = 99,
            // plus 200, so 299.
            cell.idle_timer = static_cast<float>(std::abs(EngineQ::Rand15()) * 200 / 32767 + 200);
            const int amplitude = water_rocking_amplitude;
            // A draw between 0 and 2 × amplitude gives an offset from amplitude down to
            // −amplitude. With amplitude 5, a draw of 7 gives −2.
            cell.rock_dx = static_cast<float>(amplitude - RandomQ::RandomInt(0, 0, 2 * amplitude));
            cell.rock_dy = static_cast<float>(amplitude - RandomQ::RandomInt(0, 0, 2 * amplitude));
            // A draw of 0 to 1000 is scaled to 0 to 2π: 500 gives π.
            cell.rock_phase_x = static_cast<float>(RandomQ::RandomInt(0, 0, 1000)) * 6.2831855f / 1000.0f;
            cell.rock_phase_y = static_cast<float>(RandomQ::RandomInt(0, 0, 1000)) * 6.2831855f / 1000.0f;
            g_array_append(*cells, cell);
        }
}

void game_field_chain::build_under_mask()
{
    // Cells (0, 0) and (0, 1): on a board without them the index test logs and the distance is 0.
    const brick_cm& first = (*cells)[0];
    const brick_cm& second = (*cells)[width];
    const float dx = first.base_x - second.base_x;
    const float dy = first.base_y - second.base_y;
    neighbour_distance = (width > 0 && height > 1) ? std::sqrt(dx * dx + dy * dy) : 0.0f;

    // The mask table is created even when there is no image, so it is never null after this step
    // and the destructor can free it.
    under_mask = new_table<unsigned char>();
    Kest::DDImage* image = under_image != nullptr ? under_image->value.image.get() : nullptr;
    if (image == nullptr)
        return;
    under_mask_w = image->GetCelWidth();
    under_mask_h = image->GetCelHeight();
    const std::uint32_t* bits = image->GetBits();
    const long long available = static_cast<long long>(image->GetWidth()) * image->GetHeight();
    const long long wanted = static_cast<long long>(under_mask_w) * under_mask_h;
    // The mask stays empty when the image has no pixels, the cel has no area or the cel is larger
    // than the whole image.
    if (bits == nullptr || wanted <= 0 || wanted > available)
        return;
    under_mask->data = static_cast<unsigned char*>(counted_malloc(static_cast<int>(wanted)));
    under_mask->count = static_cast<int>(wanted);
    // A pixel counts as covered when its top byte, the alpha in 0xAARRGGBB order, is nonzero.
    // 0x80FFFFFF gives 1 and 0x00FFFFFF gives 0.
    for (long long i = 0; i < wanted; ++i)
        under_mask->data[i] = (bits[i] >> 24) != 0 ? 1 : 0;
}

// Returns null when there is no resource manager or the name is not found. A miss is logged only
// when a message is given, and a null name is logged as empty.
res_handle game_field_chain::find_image(const char* name, const char* message)
{
    res_manager* resources = host().resources();
    res_handle image = resources != nullptr ? resources->get(name) : nullptr;
    if (image == nullptr && message != nullptr)
        write_log(log_error, std::string(message) + (name != nullptr ? name : "") + "\r\n");
    return image;
}

// Same lookup, but a miss is written to the shared missing list under the given entry index
// instead of to the error log.
res_handle game_field_chain::find_image(const char* name, const std::string& message, missing_list_log& list, int entry)
{
    res_handle image = find_image(name, nullptr);
    if (image == nullptr)
        list.write(entry, message + (name != nullptr ? name : "") + "\r\n");
    return image;
}
