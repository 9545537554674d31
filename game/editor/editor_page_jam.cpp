// The jam level's map page on the frame: set-up from the level, common and layout files, saving (level keys,
// brick map, layout file), drawing, the mouse and the keys.

#include "game/editor/editor_page_jam.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/editor/editor.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"

#include <cmath>

namespace
{

// Key codes that key_down compares against; a code outside kFirstKey..kLastKey (9..119) returns at
// once, before even MapMoveCentre is asked.
constexpr int kKeyTab = 9;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kFirstKey = 9;
constexpr int kLastKey = 119;

// Button numbers as mouse_up receives them; any other number falls to the switch's default and
// does nothing.
constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;
constexpr int kButtonMiddle = 2;

// A board larger than this is a broken level: the page shows none rather than allocating it.
constexpr long long kMostCells = 1 << 20;

// The layout file name is read with get_file_name at init and checked by map_file_target at save;
// the brick map is read with read_brick_map_pixel and written with brick_map_pixel.
constexpr const char* kLayoutKey = "root/jam/log_config_filename";
constexpr const char* kBrickMapKey = "root/chain_match/brick_map";

// Matches the upper-case letter or its lower-case twin: for 'I' (73) the key 105, 'i', passes too.
// Lower-case 'i' and 'l' both lie inside the 9..119 range key_down accepts.
bool is_letter(int key, char upper)
{
    return key == upper || key == upper + ('a' - 'A');
}

} // namespace

std::unique_ptr<map_page_kind> make_jam_map_page()
{
    return std::make_unique<jam_map_page>();
}

// Snapshots the page's current steps, centre, size and screen into the value the logs lay
// themselves out by; it is taken anew at each call, so a moved centre is always seen.
jam_board_place jam_map_page::place_of(const editor_map_page& page)
{
    jam_board_place place;
    place.step_x = page.cell_step_x;
    place.step_y = page.cell_step_y;
    place.centre_x = page.map_center_x;
    place.centre_y = page.map_center_y;
    place.width = page.map_width;
    place.height = page.map_height;
    place.screen_w = page.screen_width();
    place.screen_h = page.screen_height();
    return place;
}

// Returns false only when the common or level file fails to open; a bad board size is logged and
// becomes a 0 x 0 board instead.
bool jam_map_page::init(editor_map_page& page)
{
    config_handle common;
    common.open(Editor::common_file);
    config_handle level;
    level.open(page.level_file().c_str());
    if (!common.is_valid() || !level.is_valid())
        return false;

    page.map_background = page.take_image(level.get_string("root/bground_img"));
    // The board's size as saved: unsaved table edits do not count here.
    page.map_width = level.get_int("root/chain_match/width");
    page.map_height = level.get_int("root/chain_match/height");
    // The product is taken in long long so a huge width times height cannot overflow int: 2000 x
    // 1000 = 2,000,000 exceeds 1 << 20 = 1,048,576 and is refused, while 1024 x 1024 is exactly
    // the limit and kept.
    if (page.map_width <= 0 || page.map_height <= 0 ||
        static_cast<long long>(page.map_width) * page.map_height > kMostCells)
    {
        write_log(2, "Level editor: " + page.level_file() + " has a board of " + std::to_string(page.map_width) +
                         " x " + std::to_string(page.map_height) + " cells; the jam page shows none\r\n");
        // With both sizes zero, map_cells is assigned no cells below and every board loop runs no
        // times.
        page.map_width = page.map_height = 0;
    }
    // The kern sizes are truncated to int before scaling, and the scaled step again: kern_w 40.9
    // gives 40 and a step of 60; kern_h 45 gives 22 (22.5 truncated).
    const int kern_w = static_cast<int>(common.get_float("root/chain_match/kern_w"));
    const int kern_h = static_cast<int>(common.get_float("root/chain_match/kern_h"));
    page.cell_step_x = static_cast<int>(1.5f * static_cast<float>(kern_w));
    page.cell_step_y = static_cast<int>(0.5f * static_cast<float>(kern_h));
    page.map_center_x = static_cast<int>(level.get_float("root/chain_match/center_sx"));
    page.map_center_y = static_cast<int>(level.get_float("root/chain_match/center_sy"));

    const int kinds = common.get_count("root/jam/images_qty", most_list_entries);
    for (int i = 0; i < kinds; ++i)
    {
        const std::string index = std::to_string(i);
        WoodenLogInfo kind;
        kind.image = page.take_image(common.get_string(("root/jam/log_image_" + index).c_str()));
        kind.length = common.get_int(("root/jam/log_length_" + index).c_str());
        // Width and height come from the loaded picture; a kind with no picture keeps
        // WoodenLogInfo's defaults.
        if (const Kest::DDImage* image = kind.image != nullptr ? kind.image->value.image.get() : nullptr)
        {
            kind.width = image->GetWidth();
            kind.height = image->GetHeight();
        }
        logs.log_kinds.push_back(kind);
    }

    // The kind Insert adds is kept from one opening of a page to the next.
    logs.current_log_kind = page.current_log_kind;
    // Taken only after the steps, centre and size above are set, so the layouts are read against
    // this geometry.
    const jam_board_place place = place_of(page);
    // A level without a layout file shows empty layouts; saving then says the file was skipped.
    logs.read_layouts(level.get_file_name(kLayoutKey), place);

    // The cells are created fresh, one per board position, before MapLayoutCells and the brick map
    // reading act on them; on a refused board the vector is empty.
    page.map_cells.assign(static_cast<std::size_t>(page.map_width) * static_cast<std::size_t>(page.map_height), {});
    page.MapLayoutCells();
    page.read_cell_map(level.get_string(kBrickMapKey), read_brick_map_pixel);

    page.cell_image = page.take_image(common.get_string("root/chain_match/bricks/under_image"));
    page.build_hit_mask();
    const int npc_kinds = common.get_count("root/chain_match/npc_objects/qty", most_list_entries);
    for (int i = 0; i < npc_kinds; ++i)
        page.npc_images.push_back(page.take_image(
            common.get_string(("root/chain_match/npc_objects/npc_" + std::to_string(i) + "/image").c_str())));

    // Points are cell coordinates; off-board values are kept as read, and draw checks on_board
    // before using them.
    page.npc_point_x = level.get_int("root/jam/gui_npc_cell_x");
    page.npc_point_y = level.get_int("root/jam/gui_npc_cell_y");
    page.exit_image = page.take_image(level.get_string("root/jam/exit_point_image"));
    page.exit_point_x = level.get_int("root/jam/exit_point_cell_x");
    page.exit_point_y = level.get_int("root/jam/exit_point_cell_y");
    // The page's geometry, for scripted checks that click its cells.
    write_log(0, "Level editor: jam page of " + page.level_file() + ", " + std::to_string(page.map_width) + " x " +
                     std::to_string(page.map_height) + " cells, steps " + std::to_string(page.cell_step_x) + " x " +
                     std::to_string(page.cell_step_y) + ", centre " + std::to_string(page.map_center_x) + ", " +
                     std::to_string(page.map_center_y) + ", " + std::to_string(logs.initial_logs.size()) +
                     " start logs\r\n");
    return true;
}

void jam_map_page::save(editor_map_page& page, map_save_report& report)
{
    logs.store_shown();
    config_handle level;
    level.open(page.level_file().c_str());
    if (!level.is_valid())
    {
        // Nothing is written when the level file cannot be opened; the report gets the read
        // failure instead.
        report.add(page.level_file() + ": " + map_read_failure(page.level_file()));
        return;
    }
    // Existing keys only: a key the level lacks is not created.
    level.set_int("root/chain_match/center_sx", page.map_center_x);
    level.set_int("root/chain_match/center_sy", page.map_center_y);
    level.set_int("root/jam/gui_npc_cell_x", page.npc_point_x);
    level.set_int("root/jam/gui_npc_cell_y", page.npc_point_y);
    level.set_int("root/jam/exit_point_cell_x", page.exit_point_x);
    level.set_int("root/jam/exit_point_cell_y", page.exit_point_y);

    page.write_map(level, kBrickMapKey, brick_map_pixel, report);

    // The layout is handled only when map_file_target yields a name; a problem string left empty
    // means success, so exactly one of report.wrote or report.add runs for it.
    if (const std::optional<std::string> target = map_file_target(level, kLayoutKey, ".xml", report))
    {
        std::vector<std::string> level_files;
        for (const Editor::LevelColumn& column : page.editor().GetLevels())
            level_files.push_back(column.file_name);
        // The target name is checked against the file names of the editor's levels before any
        // layout is written.
        std::string problem = jam_page::layout_name_problem(*target, level_files);
        if (problem.empty())
            problem = logs.write_layouts(*target);
        if (problem.empty())
        {
            write_log(0, "Level editor: jam layout " + *target + " saved, " + std::to_string(logs.initial_logs.size()) +
                             " start logs and " + std::to_string(logs.victory_logs.size()) + " victory logs\r\n");
            report.wrote(*target);
        }
        if (!problem.empty())
        {
            write_log(2, "Level editor: the log layout '" + *target + "' was not written: " + problem + "\r\n");
            report.add(std::string(kLayoutKey) + " = \"" + *target + "\": отказано (" + problem + ")");
        }
    }
    // Runs whatever the layout's outcome, so the keys set above and the brick map are kept even
    // when the layout is refused.
    save_map_config(level, report);
}

void jam_map_page::draw(editor_map_page& page, Kest::Graphics* g)
{
    page.draw_page_start(g);
    // Cell marks are drawn only when the under-cell image was loaded.
    if (page.cell_image != nullptr)
        for (int x = 0; x < page.map_width; ++x)
            for (int y = 0; y < page.map_height; ++y)
            {
                const editor_fake_brick& cell = *page.cell_at(x, y);
                if (cell.disabled)
                    page.draw_cell_mark(g, cell, 255, 0, 0, 100);
                if (cell.hover)
                    page.draw_cell_mark(g, cell, 50, 50, 50, 255, true);
            }

    for (const WoodenLog& log : logs.shown_logs)
    {
        const WoodenLogInfo* kind = logs.drawn_kind(log);
        Kest::DDImage* image = kind != nullptr ? kind->image->value.image.get() : nullptr;
        if (image == nullptr || kind->length <= 0)
            continue;
        // Turned about the centre of its first segment, which lies on the anchor cell.
        const int w = kind->width;
        // h is half of one segment's height: a 40 x 300 picture of length 3 gives 300 / 3 / 2 =
        // 50, so drawing at (x - 20, y - 50) and turning about (20, 50) puts the first segment's
        // centre on the log's point. The angle goes from degrees to radians: 90 gives about
        // 1.5708.
        const int h = kind->height / kind->length / 2;
        const double angle = static_cast<double>(log.angle) * 3.1415927 / 180.0;
        const auto draw_log = [&](int mode, const Kest::Color& colour)
        {
            g->SetDrawMode(mode);
            g->SetColor(colour);
            g->DrawImageRotatedAbout(image, static_cast<float>(log.x - w / 2), static_cast<float>(log.y - h), angle,
                                     static_cast<float>(w / 2), static_cast<float>(h));
        };
        // Every log is drawn plainly first; a selected one gets a yellow overlay in mode 1, else a
        // hovered one a faint white one, and the mode is reset to 0 after.
        draw_log(0, Kest::Color(255, 255, 255, 255));
        if (log.selected)
            draw_log(1, Kest::Color(255, 255, 0, 200));
        else if (log.hovered)
            draw_log(1, Kest::Color(255, 255, 255, 25));
        g->SetDrawMode(0);
    }

    // The NPC and exit are drawn only when on the board; the line between them needs both, and the
    // NPC uses the first NPC picture.
    const editor_fake_brick* home =
        page.on_board(page.npc_point_x, page.npc_point_y) ? page.cell_at(page.npc_point_x, page.npc_point_y) : nullptr;
    const editor_fake_brick* exit = page.on_board(page.exit_point_x, page.exit_point_y)
                                        ? page.cell_at(page.exit_point_x, page.exit_point_y)
                                        : nullptr;
    if (home != nullptr && exit != nullptr)
    {
        g->SetDrawMode(0);
        g->SetColor(Kest::Color(0, 0, 255, 255));
        g->DrawLineAA(home->x, home->y, exit->x, exit->y);
    }
    if (home != nullptr && !page.npc_images.empty())
        page.draw_image(g, page.npc_images.front(), static_cast<float>(home->x), static_cast<float>(home->y), 255, 255,
                        255, 255);
    if (exit != nullptr)
        page.draw_image(g, page.exit_image, static_cast<float>(exit->x), static_cast<float>(exit->y), 255, 255, 255,
                        255);

    // Without a font no kind panel, hint or status text is drawn.
    if (page.font() == nullptr)
        return;
    g->SetDrawMode(0);
    g->SetColor(Kest::Color(0, 0, 0, 100));
    g->FillRect(998, 603, 26, 165);
    // The current kind's picture is shown only for a valid index, so -1 or one past the list shows
    // none.
    if (logs.current_log_kind >= 0 && logs.current_log_kind < static_cast<int>(logs.log_kinds.size()))
        page.draw_image(g, logs.log_kinds[static_cast<std::size_t>(logs.current_log_kind)].image, 1011.0f, 686.0f, 255,
                        255, 255, 255, 0.0f, 0.5f);
    page.draw_text(g, "L", 998, 613);
    // Alt is tested before shift, the same order mouse_up uses, so the hint matches what a left
    // click will do.
    if (page.alt_held())
        page.draw_hint(g, 250, "Brick disable/enable(LClick)");
    else if (page.shift_held())
        page.draw_hint(g, 250, "Set exit point(LClick)");
    page.draw_status(g,
                     logs.victory_view ? "Victory combo(TAB - change, I - sync)  " : "Initial combo(TAB - change)  ");
}

void jam_map_page::mouse_move(editor_map_page& page, int x, int y)
{
    // The logs' hover is updated before the cell hover, and mouse_up runs this first so a click
    // acts on what is under the pointer now.
    logs.hover(x, y);
    page.MapHoverCell(x, y);
}

void jam_map_page::mouse_up(editor_map_page& page, int x, int y, int button, int /*clicks*/)
{
    mouse_move(page, x, y);
    switch (button)
    {
    case kButtonRight:
        logs.select_hovered();
        break;
    case kButtonMiddle:
        // The target cell may be off the board's playing cells: the developer decides.
        logs.move_selected(page.hover_x, page.hover_y, place_of(page));
        break;
    case kButtonLeft:
    {
        const int hovered = page.hovered_cell();
        // A negative index means no cell is under the pointer, and the click does nothing.
        if (hovered < 0)
            break;
        // With both alt and shift held, alt wins and the cell's disabled flag is toggled.
        if (page.alt_held())
        {
            editor_fake_brick& cell = page.map_cells[static_cast<std::size_t>(hovered)];
            cell.disabled = !cell.disabled;
        }
        else if (page.shift_held())
        {
            page.exit_point_x = page.hover_x;
            page.exit_point_y = page.hover_y;
        }
        else
        {
            page.npc_point_x = page.hover_x;
            page.npc_point_y = page.hover_y;
        }
        break;
    }
    default:
        break;
    }
}

void jam_map_page::key_down(editor_map_page& page, int key)
{
    if (key < kFirstKey || key > kLastKey)
        return;
    // A key that moves the centre only relays the logs against the new geometry; no other action
    // runs for it.
    if (page.MapMoveCentre(key))
    {
        logs.relayout(place_of(page));
        return;
    }
    switch (key)
    {
    case kKeyTab:
        logs.toggle_view();
        return;
    // Left turns the selected log by +1 and Right by -1.
    case kKeyLeft:
        logs.turn_selected(+1);
        return;
    case kKeyRight:
        logs.turn_selected(-1);
        return;
    case kKeyUp:
    case kKeyDown:
        // Down passes true and Up false; neighbours are found through the page's own cell
        // neighbour rule.
        logs.step_selected(
            key == kKeyDown,
            [&page](int d, int x, int y, int& nx, int& ny) { return page.MapCellNeighbour(d, x, y, &nx, &ny); },
            place_of(page));
        return;
    case kKeyInsert:
        logs.insert_log(place_of(page));
        return;
    case kKeyDelete:
        logs.remove_selected();
        return;
    default:
        break;
    }
    // Letters are tested only after the switch; L cycles the Insert kind and copies it to the
    // page, which keeps it for the next opening.
    if (is_letter(key, 'I'))
        logs.sync_victory();
    else if (is_letter(key, 'L'))
    {
        logs.next_kind();
        page.current_log_kind = logs.current_log_kind;
    }
}

// Only the log layouts are emptied; the board, points and brick map are left as they are.
void jam_map_page::randomize(editor_map_page& /*page*/)
{
    logs.clear_layouts();
}
