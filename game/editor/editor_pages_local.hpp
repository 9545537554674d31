#pragma once
// What the pattern, composition and turn-catch map pages do alike, beyond the frame: the board read from the
// level file (size, steps, centre, cells at their layout positions), the NPC point and the exit point of
// the pattern and composition pages, their values written back, and the tool hint. Only the three pages'
// files include this.

#include "game/editor/editor_map.hpp"

#include <functional>
#include <string>

namespace Kest
{
class Graphics;
}

// Opens the common file and the level column's file; false (both closed) when either does not load.
bool open_page_files(editor_map_page& page, config_handle& common, config_handle& level);

// The background, the board size from the level FILE, the cell pitch from kern_w and kern_h under
// kern_folder of kern_file (whole parts: step x = whole part of 1.5 w, step y = whole part of 0.5 h), the
// centre (whole parts), one plain cell per board place at its layout position, row by row, and the brick
// kinds of the common file (the turn-catch and composition pages take them without drawing them). False,
// with a log line, for a board of no cells or more than a mini-game board may have.
bool read_page_board(editor_map_page& page, const config_handle& common, const config_handle& level,
                     const config_handle& kern_file, const std::string& kern_folder);

// The cell shape and its hit mask, the brick map (closed and partly closed cells), the stone picture and the
// stone map, in that order.
void read_page_cells(editor_map_page& page, const config_handle& common, const config_handle& level);

// A page's save: the level file's value keys, the brick map and the stone map, then the page's own keys and
// maps (own), then the level file written, and a log line naming the file and how many problems the report
// holds. A level file that does not open is reported and nothing is written.
void save_page(editor_map_page& page, map_save_report& report, const std::function<void(config_handle& level)>& own);

// The log line of a page opened: "Level editor: <kind> page of <file>, <width> x <height> cells<detail>".
void log_page_opened(const editor_map_page& page, const std::string& kind, const std::string& detail = {});
// The NPC object pictures, the NPC point and the exit point (pixels) with the exit picture, from
// root/<section>/gui_npc_x, _y, exit_point_image, exit_point_x, _y.
void read_page_points(editor_map_page& page, const config_handle& common, const config_handle& level,
                      const std::string& section);

// Sets the page's value keys of its class type (editor_map_page_written_keys) that the level file already has,
// in their order: the centre, then the NPC point and the exit point where the page has them.
void set_page_values(editor_map_page& page, config_handle& level);

// The hover test at (x, y); the first hovered cell, null when none.
editor_fake_brick* page_cell_under(editor_map_page& page, int x, int y);

// A left click of the pattern and composition pages on the hovered cell: Alt toggles disabled, Shift puts
// the exit point on the cell's centre; true when either applied.
bool apply_left_tool(editor_map_page& page, editor_fake_brick& cell);

// The blue line from the NPC point to the exit point, the first NPC picture and the exit picture.
void draw_page_points(editor_map_page& page, Kest::Graphics* g);

// The status line and the held tool key's hint strip (Alt: disable, Ctrl: stone; Shift has none). With
// npc_point and no key held the strip says that the NPC point is the editor's only: the fields start their
// characters from the level's NPC list.
void draw_page_texts(editor_map_page& page, Kest::Graphics* g, bool npc_point);
extern const char* const npc_point_hint;
