// The board set-up, points, values and texts the pattern, composition and turn-catch pages share.

#include "framework/graphics/graphics.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map_values.hpp"
#include "game/editor/editor_pages_local.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <cmath>
#include <string>

namespace
{

using write_log_levels::log_error;
// Width handed to draw_hint for the Alt and Ctrl hint strips; the NPC point hint below needs the
// wider strip.
constexpr int hint_width = 250;
constexpr int npc_hint_width = 400;

} // namespace

// Declared extern in editor_pages_local.hpp; draw_page_texts draws it with npc_hint_width.
const char* const npc_point_hint = "NPC point(LClick): editor only, the level starts its NPCs from its NPC list";

namespace
{

// Truncates toward zero, as the cast does, but turns NaN, infinities and any magnitude of 1e9 or
// more into 0, so a damaged float in a config file never reaches an out-of-range float-to-int
// conversion: 37.9 gives 37, -2.5 gives -2, 3e9 gives 0.
int whole(float value)
{
    return std::isfinite(value) && std::fabs(value) < 1.0e9f ? static_cast<int>(value) : 0;
}

} // namespace

// Both files are opened before either is checked, so the error line names the common file whenever
// it failed and the level file only when the common file loaded; both handles are closed on
// failure, so a caller never holds one open handle.
bool open_page_files(editor_map_page& page, config_handle& common, config_handle& level)
{
    common.open(Editor::common_file);
    level.open(page.level_file().c_str());
    if (common.is_valid() && level.is_valid())
        return true;
    write_log(log_error, "Level editor: can't load " +
                             std::string(common.is_valid() ? page.level_file() : Editor::common_file) +
                             " for the map page\r\n");
    common.close();
    level.close();
    return false;
}

bool read_page_board(editor_map_page& page, const config_handle& common, const config_handle& level,
                     const config_handle& kern_file, const std::string& kern_folder)
{
    page.map_background = page.take_image(level.get_string("root/bground_img"));
    page.map_width = level.get_int("root/chain_match/width");
    page.map_height = level.get_int("root/chain_match/height");
    // The limit is tested as width > limit / height rather than width * height > limit, so the
    // product is never formed and cannot overflow; with a limit of 1000 and a height of 30, 1000 /
    // 30 = 33, so a width of 33 (990 cells) passes and 34 fails.
    if (page.map_width <= 0 || page.map_height <= 0 ||
        page.map_width > game_field_minigame::max_board_cells / page.map_height)
    {
        write_log(log_error, "Level editor: " + page.level_file() + ": a board of " + std::to_string(page.map_width) +
                                 " x " + std::to_string(page.map_height) + " cells has no map page\r\n");
        // Only a positive board that is too large sets the init problem shown to the user; a zero
        // or negative size only logs.
        if (page.map_width > 0 && page.map_height > 0)
            page.set_init_problem("Поле уровня слишком велико: " + std::to_string(page.map_width) + " x " +
                                  std::to_string(page.map_height) + " клеток, а страница карты показывает не больше " +
                                  std::to_string(game_field_minigame::max_board_cells) + " клеток.");
        // The refused size is zeroed so that nothing drawing or saving later walks a board with no
        // cells behind it.
        page.map_width = 0;
        page.map_height = 0;
        return false;
    }
    const int kern_w = whole(kern_file.get_float((kern_folder + "/kern_w").c_str()));
    const int kern_h = whole(kern_file.get_float((kern_folder + "/kern_h").c_str()));
    // kern_w and kern_h are truncated before the steps are derived: kern_w 41.7 gives 41, then 41
    // * 1.5 = 61.5 gives a step x of 61; kern_h 45 gives a step y of 22.
    page.cell_step_x = whole(static_cast<float>(kern_w) * 0.5f + static_cast<float>(kern_w));
    page.cell_step_y = whole(static_cast<float>(kern_h) * 0.5f);
    page.map_center_x = whole(level.get_float("root/chain_match/center_sx"));
    page.map_center_y = whole(level.get_float("root/chain_match/center_sy"));
    // The size is multiplied in size_t and is already bounded by the check above; the cells must
    // exist before MapLayoutCells places them.
    page.map_cells.assign(static_cast<std::size_t>(page.map_width) * static_cast<std::size_t>(page.map_height),
                          editor_fake_brick{});
    page.MapLayoutCells();
    page.load_brick_kinds(common);
    return true;
}

void read_page_cells(editor_map_page& page, const config_handle& common, const config_handle& level)
{
    // The hit mask is built only after the cell picture is taken, and both maps are read into the
    // cells read_page_board made, so read_page_board must succeed first.
    page.cell_image = page.take_image(common.get_string("root/chain_match/bricks/under_image"));
    page.build_hit_mask();
    page.read_cell_map(level.get_string("root/chain_match/brick_map"), read_brick_map_pixel);
    page.stone_image = page.take_image(common.get_string("root/chain_match/bricks/stone_image"));
    page.read_cell_map(level.get_string("root/chain_match/stone_map"), read_stone_map_pixel);
}

void save_page(editor_map_page& page, map_save_report& report, const std::function<void(config_handle& level)>& own)
{
    // Save opens its own handle on the level file instead of reusing the one init read.
    config_handle level;
    level.open(page.level_file().c_str());
    if (!level.is_valid())
    {
        // Nothing is written when the level file does not open; the only trace is this report
        // line.
        report.add(page.level_file() + ": " + map_read_failure(page.level_file()));
        return;
    }
    set_page_values(page, level);
    page.write_map(level, "root/chain_match/brick_map", brick_map_pixel, report);
    page.write_map(level, "root/chain_match/stone_map", stone_map_pixel, report);
    // The callback is optional; the turn-catch page passes nullptr.
    if (own)
        own(level);
    save_map_config(level, report);
    level.close();
    // The count covers every line the report holds, including any it held before this call.
    write_log(0, "Level editor: map page of " + page.level_file() + " saved, " + std::to_string(report.lines().size()) +
                     " problems\r\n");
}

void log_page_opened(const editor_map_page& page, const std::string& kind, const std::string& detail)
{
    write_log(0, "Level editor: " + kind + " page of " + page.level_file() + ", " + std::to_string(page.map_width) +
                     " x " + std::to_string(page.map_height) + " cells" + detail + "\r\n");
}

void read_page_points(editor_map_page& page, const config_handle& common, const config_handle& level,
                      const std::string& section)
{
    // The NPC kind count comes through get_count bounded by most_list_entries; every kind's
    // picture is kept in order, but draw_page_points draws only the first.
    const int kind_count = common.get_count("root/chain_match/npc_objects/qty", most_list_entries);
    for (int i = 0; i < kind_count; ++i)
        page.npc_images.push_back(page.take_image(
            common.get_string(("root/chain_match/npc_objects/npc_" + std::to_string(i) + "/image").c_str())));
    page.npc_point_x = level.get_int((section + "/gui_npc_x").c_str());
    page.npc_point_y = level.get_int((section + "/gui_npc_y").c_str());
    page.exit_image = page.take_image(level.get_string((section + "/exit_point_image").c_str()));
    page.exit_point_x = level.get_int((section + "/exit_point_x").c_str());
    page.exit_point_y = level.get_int((section + "/exit_point_y").c_str());
}

void set_page_values(editor_map_page& page, config_handle& level)
{
    // This order must match the key order of editor_map_page_written_keys: centre x and y, NPC x
    // and y, exit x and y.
    const int values[] = {page.map_center_x, page.map_center_y, page.npc_point_x,
                          page.npc_point_y,  page.exit_point_x, page.exit_point_y};
    const editor_map_page_keys keys = editor_map_page_written_keys(page.class_type());
    // The loop stops at the shorter list, so a class type with two keys writes only the centre; a
    // key the file lacks (get_string gives null) is skipped, so saving never adds keys.
    for (std::size_t i = 0; i < keys.values.size() && i < std::size(values); ++i)
        if (level.get_string(keys.values[i].c_str()) != nullptr)
            level.set_int(keys.values[i].c_str(), values[i]);
}

editor_fake_brick* page_cell_under(editor_map_page& page, int x, int y)
{
    page.MapHoverCell(x, y);
    const int index = page.hovered_cell();
    // A negative index from hovered_cell means no cell is under the mouse.
    return index >= 0 ? &page.map_cells[static_cast<std::size_t>(index)] : nullptr;
}

bool apply_left_tool(editor_map_page& page, editor_fake_brick& cell)
{
    // Alt is tested first, so with Alt and Shift both held only disabled toggles and the exit
    // point stays.
    if (page.alt_held())
    {
        cell.disabled = !cell.disabled;
        return true;
    }
    if (page.shift_held())
    {
        // The exit point takes the cell's x and y as they stand.
        page.exit_point_x = cell.x;
        page.exit_point_y = cell.y;
        return true;
    }
    return false;
}

void draw_page_points(editor_map_page& page, Kest::Graphics* g)
{
    g->SetDrawMode(0);
    g->SetColor(Kest::Color(0, 0, 255, 255));
    g->DrawLineAA(page.npc_point_x, page.npc_point_y, page.exit_point_x, page.exit_point_y);
    // The colour is set back to opaque white after the blue line and before the pictures; with no
    // NPC pictures only the line and the exit picture appear.
    g->SetColor(Kest::Color(255, 255, 255, 255));
    if (!page.npc_images.empty())
        page.draw_image(g, page.npc_images.front(), static_cast<float>(page.npc_point_x),
                        static_cast<float>(page.npc_point_y), 255, 255, 255, 255);
    page.draw_image(g, page.exit_image, static_cast<float>(page.exit_point_x), static_cast<float>(page.exit_point_y),
                    255, 255, 255, 255);
}

void draw_page_texts(editor_map_page& page, Kest::Graphics* g, bool npc_point)
{
    page.draw_status(g);
    // Alt's hint wins over Ctrl's; the NPC hint shows only when the page asks for it and none of
    // Alt, Ctrl or Shift is held.
    if (page.alt_held())
        page.draw_hint(g, hint_width, "Brick disable/enable(LClick)");
    else if (page.ctrl_held())
        page.draw_hint(g, hint_width, "Set/unset stone(RClick)");
    else if (npc_point && !page.shift_held())
        page.draw_hint(g, npc_hint_width, npc_point_hint);
}
